#include "datamodule/DBMainUnit.h"
#include "grid/kmBookMark.h"
#include "grid/kmFindUnit.h"
#include "grid/kmdbTableSaver.h"
#include "grid/tests/GridTestKit.h"
#include "gui/kmConfirmUnit.h"
#include "services/NoticeHook.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>

namespace {

// The find dialog of the grid, with its text and options.
TkmFindDialogForm* OpenFinder(TkmDBGrid* Grid, const QString& Text, bool Whole = false, bool MatchCase = false,
                              bool OneColumn = false)
{
    Grid->Finder()->Execute();
    TkmFindDialogForm* dlg = Grid->Finder()->Dialog();
    dlg->EditText->setText(Text);
    dlg->CheckWholeWordsOnly->setChecked(Whole);
    dlg->CheckMatchCase->setChecked(MatchCase);
    dlg->CheckOneColumn->setChecked(OneColumn);
    return dlg;
}

// Answers every confirmation with Answer and counts them.
struct Answers
{
    explicit Answers(int Answer)
    {
        SetModalAnswerer([this, Answer](QDialog*) {
            ++Asked;
            return Answer;
        });
    }
    ~Answers() { SetModalAnswerer(nullptr); }
    int Asked = 0;
};

} // namespace

TEST_F(GridTest, FinderWrapsAroundAtTheEndOfTheTable)
{
    auto ds = MakeDataSet(10);
    TkmDBGrid* grid = MakeGrid(ds.get());
    ds->SetRecNo(6);
    grid->SetSelectedIndex(0);
    TkmFindDialogForm* dlg = OpenFinder(grid, QStringLiteral("Товар 3"), true);
    {
        Answers ok(mrOk);
        EXPECT_TRUE(dlg->ExecuteFind());
        EXPECT_EQ(1, ok.Asked);
    }
    EXPECT_EQ(3, ds->RecNo());
    EXPECT_EQ(1, grid->SelectedIndex());
    EXPECT_FALSE(dlg->InExecProc());
    EXPECT_TRUE(dlg->EditText->isEnabled());

    // Declining the question leaves the table at its end, nothing found.
    ds->SetRecNo(6);
    grid->SetSelectedIndex(0);
    {
        Answers no(mrCancel);
        EXPECT_FALSE(dlg->ExecuteFind());
        EXPECT_EQ(1, no.Asked);
    }
    EXPECT_EQ(10, ds->RecNo());

    // Upwards the question is the start's.
    ds->SetRecNo(2);
    grid->SetSelectedIndex(0);
    dlg->SetDirection(0);
    dlg->EditText->setText(QStringLiteral("Товар 9"));
    {
        Answers ok(mrOk);
        EXPECT_TRUE(dlg->ExecuteFind());
        EXPECT_EQ(1, ok.Asked);
    }
    EXPECT_EQ(9, ds->RecNo());
}

TEST_F(GridTest, FinderRulesOfColumnsWordsAndCase)
{
    auto ds = MakeDataSet(12);
    TkmDBGrid* grid = MakeGrid(ds.get());
    Answers no(mrCancel);
    struct Case
    {
        const char* name;
        int startRec, startCol;
        QString text;
        bool whole, matchCase, oneColumn;
        bool found;
        int rec, col;
    };
    const Case cases[] = {
        // Whole words without case: "Товар 1" but not "Товар 10".
        {"whole, any case", 2, 1, QStringLiteral("товар 1"), true, false, false, false, 12, -1},
        {"part, any case", 2, 1, QStringLiteral("товар 1"), false, false, false, true, 10, 1},
        {"whole with case misses", 2, 1, QStringLiteral("товар 11"), true, true, false, false, 12, -1},
        {"whole with case", 2, 1, QStringLiteral("Товар 11"), true, true, false, true, 11, 1},
        // A column right of the current one in the starting record comes first.
        {"right of the current column", 2, 0, QStringLiteral("Товар 2"), false, false, false, true, 2, 1},
        // Columns left of it are not looked at in the starting record.
        {"left of the current column", 2, 3, QStringLiteral("Товар 2"), false, false, false, false, 12, -1},
        // One column: the starting record is left out.
        {"one column skips the start", 3, 1, QStringLiteral("Товар 3"), false, false, true, false, 12, -1},
        {"one column", 3, 1, QStringLiteral("Товар"), false, false, true, true, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds->SetRecNo(c.startRec);
        grid->SetSelectedIndex(c.startCol);
        TkmFindDialogForm* dlg = OpenFinder(grid, c.text, c.whole, c.matchCase, c.oneColumn);
        EXPECT_EQ(c.found, dlg->ExecuteFind());
        EXPECT_EQ(c.rec, ds->RecNo());
        if (c.col >= 0)
            EXPECT_EQ(c.col, grid->SelectedIndex());
    }
}

TEST_F(GridTest, FinderCloseDuringSearchStopsIt)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    TkmFindDialogForm* dlg = OpenFinder(grid, QStringLiteral("нет такого"));
    const QPointer<TkmFindDialogForm> alive(dlg);
    // At the end of the table the close button is pressed instead of answering: the search stops
    // and the dialog stays; a second press closes it.
    SetModalAnswerer([dlg](QDialog*) {
        dlg->BitBtnCloseClick();
        EXPECT_TRUE(dlg->NeedStop);
        return mrOk;
    });
    EXPECT_FALSE(dlg->ExecuteFind());
    SetModalAnswerer(nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(alive);
    dlg->BitBtnCloseClick();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(nullptr, grid->Finder()->Dialog());
}

TEST_F(GridTest, BookmarksRememberAndReturn)
{
    auto ds = MakeDataSet(10);
    TkmDBGrid* grid = MakeGrid(ds.get());
    TkmBookMark* marks = grid->BookMark();
    // The commands are found by their short cuts.
    QAction* set3 = nullptr;
    QAction* go3 = nullptr;
    for (QAction* a : grid->actions()) {
        if (a->shortcut() == QKeySequence(QStringLiteral("Alt+3")))
            set3 = a;
        if (a->shortcut() == QKeySequence(QStringLiteral("Ctrl+3")))
            go3 = a;
    }
    ASSERT_NE(nullptr, set3);
    ASSERT_NE(nullptr, go3);
    ds->SetRecNo(5);
    go3->trigger();   // nothing set yet
    EXPECT_EQ(5, ds->RecNo());
    ds->SetRecNo(7);
    set3->trigger();
    ds->First();
    go3->trigger();
    EXPECT_EQ(7, ds->RecNo());
    // A deleted record's bookmark is ignored.
    ds->Delete();
    ds->First();
    marks->GotoBookmarkNo(3);
    EXPECT_EQ(1, ds->RecNo());
}

TEST_F(GridTest, RowCopyKeepsEmptyValues)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("A"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("B"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("C"), ftString, 10);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("1"), QVariant(), QStringLiteral("3")});
    ds.First();
    TkmDBGrid* grid = MakeGrid(&ds);
    QStringList notices;
    const NoticeFunc old = SetNoticeFunc([&](const QString& m, const QString& h, int, int) { notices << h + u'|' + m; });
    grid->TableSaver()->SaveRowToClipboard();
    EXPECT_EQ(QStringLiteral("1;;3"), QApplication::clipboard()->text());
    EXPECT_EQ(QStringLiteral("Строка сохранена в буфере обмена|1;;3"), notices.value(0));
    EXPECT_EQ(QStringLiteral("A = 1\nB = Null\nC = 3"), grid->TableSaver()->RowWithNamesText());
    // An empty text (not null) ends its line in " = ".
    ds.Edit();
    ds.FieldByName(QStringLiteral("B"))->SetAsString(QString());
    ds.FieldByName(QStringLiteral("B"))->SetValue(QVariant(QString()));
    ds.Post();
    if (!ds.FieldByName(QStringLiteral("B"))->IsNull())
        EXPECT_EQ(QStringLiteral("A = 1\nB = \nC = 3"), grid->TableSaver()->RowWithNamesText());
    // Ctrl+C copies the current field.
    grid->SetSelectedIndex(2);
    grid->TableSaver()->SaveFieldToClipboard();
    EXPECT_EQ(QStringLiteral("3"), QApplication::clipboard()->text());
    SetNoticeFunc(old);
}

TEST_F(GridTest, TableSaverCommandsFollowTheExportRight)
{
    auto ds = MakeDataSet(2);
    SetTableExportAllowed(false);
    TkmDBGrid* grid = MakeGrid(ds.get());
    SetTableExportAllowed(true);
    const QList<QAction*> actions = grid->PopupMenu()->actions();
    for (QAction* a : actions)
        EXPECT_NE(QStringLiteral("Сохранить.."), a->text());
    EXPECT_EQ(3, actions.size());

    // Without the editor right the layout editor is not offered either.
    DMAccessFlags().GridEditor = false;
    TkmDBGrid* noEditor = MakeGrid(ds.get());
    DMAccessFlags().GridEditor = true;
    QStringList texts;
    for (QAction* a : noEditor->PopupMenu()->actions())
        texts << a->text();
    EXPECT_FALSE(texts.contains(QStringLiteral("Редактор таблицы"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Сохранить.."))) << texts.join(u'|').toStdString();
}
