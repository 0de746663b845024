/*
 * Runs the column editor of a grid without a user and compares three things: the editor's table,
 * the grid's columns and options, and the saved layout text. DoEditor() opens the form, and the
 * modal answerer runs a lambda on it that edits cells and calls the button handlers. Accepting
 * changes the grid and writes the layout, which the tests read back line by line. The answerer
 * must be set before each DoEditor() call, and expectations inside the lambda run while the form
 * is open.
 */
#include "grid/kmColumsEditor.h"
#include "grid/tests/GridTestKit.h"
#include "services/NoticeHook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Answers the editor with Action and any field chooser with Field.
TModalAnswerer Answer(const std::function<void(TColEditForm*)>& Action, const QString& Field = QString())
{
    // Captured by value, because the returned function is called after Action and Field have gone
    // out of scope.
    return [=](QDialog* d) {
        if (auto* editor = qobject_cast<TColEditForm*>(d)) {
            Action(editor);
            // The result comes from the form itself: a lambda that calls BitBtnOkClick() gets
            // Accepted if the form took the input, and one that never does leaves it at Rejected.
            return editor->result();
        }
        if (auto* chooser = qobject_cast<TNewFieldForm*>(d)) {
            // With a name that is not offered findText() gives -1, and the box is left with no
            // choice.
            chooser->ComboBox1->setCurrentIndex(chooser->ComboBox1->findText(Field));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
}

// Gives what follows the "=" of one column line, with its leading space and without the line end,
// or an empty string when the line is missing. The number is padded to three digits, so 4 looks
// for "Column004=".
QString ColumnLineOf(const QString& layout, int nomer)
{
    const QString key = QStringLiteral("Column%1=").arg(nomer, 3, 10, QChar(u'0'));
    QString line = layout.contains(key) ? layout.section(key, 1).section(u'\n', 0, 0) : QString();
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

TEST_F(GridTest, EditorAcceptWithoutChangesRewritesTheSameLines)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    // Moving index 3 to 1 turns ID, NAME, PRICE, QTY into ID, QTY, NAME, PRICE, so index 2 on the
    // next line is NAME.
    grid->Columns().Move(3, 1);
    // The comma in the caption matters: commas also separate the parts of a column line, so the
    // caption must not break the line when it is written and read again.
    grid->Columns()[2]->Title().SetCaption(QStringLiteral("Имя, полное"));
    CloseForm();
    // Lines of two columns that are gone.
    WriteLayout(ReadLayout() + QStringLiteral("Column004= Field=OLD,ID=9\nColumn005= Field=OLDER,ID=10\n"));

    auto ds2 = MakeDataSet(3);
    grid = MakeGrid(ds2.get());
    SetModalAnswerer(Answer([](TColEditForm* e) {
        // Four rows and not six: the lines for OLD and OLDER have no field in the dataset and are
        // not shown.
        EXPECT_EQ(4, e->SGFields->rowCount());
        e->BitBtnOkClick();
    }));
    EXPECT_EQ(int(QDialog::Accepted), grid->Saver()->DoEditor());
    const QString edited = ReadLayout();
    EXPECT_TRUE(ColumnLineOf(edited, 4).isEmpty());
    EXPECT_TRUE(ColumnLineOf(edited, 5).isEmpty());
    EXPECT_EQ(QStringList({"ID", "QTY", "NAME", "PRICE"}),
              QStringList({grid->Columns()[0]->FieldName(), grid->Columns()[1]->FieldName(),
                           grid->Columns()[2]->FieldName(), grid->Columns()[3]->FieldName()}));
    CloseForm();
    // The editor wrote the lines a save writes.
    const QString saved = ReadLayout();
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(ColumnLineOf(saved, n), ColumnLineOf(edited, n)) << n;
}

TEST_F(GridTest, EditorInsertsAndDeletesColumns)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    // Takes QTY out of the grid, which leaves it free to be picked in the field chooser below.
    grid->Columns().Delete(3);
    SetModalAnswerer(Answer(
        [](TColEditForm* e) {
            e->BitBtnInsertClick();
            ASSERT_EQ(4, e->SGFields->rowCount());
            // A row added in the editor carries -1 as its ID until it is accepted; the saved line
            // further down has ID=0.
            EXPECT_EQ(QStringLiteral("-1"), e->SGFields->item(3, TColEditForm::colID)->text());
            EXPECT_EQ(QStringLiteral("QTY"), e->SGFields->item(3, TColEditForm::colCaption)->text());
            EXPECT_TRUE(e->BitBtnDelete->isEnabled());
            // Row 0 is a column that was not inserted, so it can't be deleted. The handler is then
            // called directly, past the disabled button, and must still leave all four rows.
            e->SGFieldsSelectCell(0);
            EXPECT_FALSE(e->BitBtnDelete->isEnabled());
            e->BitBtnDeleteClick();
            EXPECT_EQ(4, e->SGFields->rowCount());
            e->BitBtnOkClick();
        },
        QStringLiteral("QTY")));
    grid->Saver()->DoEditor();
    ASSERT_EQ(4, grid->Columns().Count());
    const TkmColumn* qty = grid->Columns()[3];
    EXPECT_EQ(QStringLiteral("QTY"), qty->FieldName());
    EXPECT_NE(nullptr, qty->Field());
    EXPECT_TRUE(grid->Saver()->IsInserted(qty->ID()));
    const QString line = ColumnLineOf(ReadLayout(), 3);
    EXPECT_TRUE(line.startsWith(QStringLiteral(" Field=QTY,ID=0,"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(",Inserted=1"))) << line.toStdString();

    // An inserted column can be deleted later.
    SetModalAnswerer(Answer([](TColEditForm* e) {
        // Row 3 is the inserted QTY column. Its mark was saved as Inserted=1, and that is what
        // enables the button for this row.
        e->SGFields->setCurrentCell(3, 1);
        e->SGFieldsSelectCell(3);
        EXPECT_TRUE(e->BitBtnDelete->isEnabled());
        e->BitBtnDeleteClick();
        e->BitBtnOkClick();
    }));
    grid->Saver()->DoEditor();
    EXPECT_EQ(3, grid->Columns().Count());
    EXPECT_TRUE(ColumnLineOf(ReadLayout(), 3).isEmpty());
    // A saver that cannot add columns leaves the button disabled.
    grid->SetSaverCannotAddColumns(true);
    SetModalAnswerer(Answer([](TColEditForm* e) {
        EXPECT_FALSE(e->BitBtnInsert->isEnabled());
        // Calling the handler in spite of the disabled button shows that it checks the condition
        // itself: the count stays at 3.
        e->BitBtnInsertClick();
        EXPECT_EQ(3, e->SGFields->rowCount());
    }));
    grid->Saver()->DoEditor();
}

TEST_F(GridTest, EditorOptionsAndGlobalOptions)
{
    // With the drawing style set globally, the editor locks its own field for it and the layout
    // gets no DrawingStyle line.
    GlobalGridOptions().IsGlobalDrawingStyle = true;
    GlobalGridOptions().GlobalDrawingStyle = 2;
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    SetModalAnswerer(Answer([](TColEditForm* e) {
        EXPECT_FALSE(e->EditDrawingStyle->isEnabled());
        EXPECT_TRUE(e->EditGradientStartColor->isEnabled());
        EXPECT_FALSE(e->EditLineColor->isEnabled());
        e->CBStrippedRows->setChecked(true);
        e->EditStrippedRows->setValue(4);
        e->EditCellHeights->setValue(140);
        // The editor's number is a thousandth of the grid's: 7 here becomes 7000 in HintInterval()
        // and in the layout.
        e->EditHintInterval->setValue(7);
        e->BitBtnOkClick();
    }));
    grid->Saver()->DoEditor();
    EXPECT_EQ(4, grid->StrippedRows());
    EXPECT_EQ(140, grid->CellHeights());
    EXPECT_EQ(7000, grid->HintInterval());
    const QString layout = ReadLayout();
    EXPECT_FALSE(layout.contains(QStringLiteral("DrawingStyle=")));
    EXPECT_TRUE(layout.contains(QStringLiteral("StrippedRows=4")));
    EXPECT_TRUE(layout.contains(QStringLiteral("HintInterval=7000")));
    EXPECT_TRUE(layout.contains(QStringLiteral("CELLHeights=140")));
}

TEST_F(GridTest, EditorFontSizesAndWidthCheck)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    TGridFont tiny = grid->Font();
    // Size 1 is the lower limit. Decreasing leaves both the content font and the column font at 1,
    // and increasing then gives 2.
    tiny.Size = 1;
    grid->SetFont(tiny);
    QStringList notices;
    const TScopedSetting<NoticeFunc> noticeHook(SetNoticeFunc, [&](const QString& msg, const QString&, int, int) { notices << msg; });
    SetModalAnswerer(Answer([&](TColEditForm* e) {
        e->SpeedButtonDecFontClick();
        EXPECT_EQ(1, e->ContentFont().Size);
        EXPECT_EQ(1, e->RowObject(0).Font.Size);
        e->SpeedButtonIncFontClick();
        EXPECT_EQ(2, e->ContentFont().Size);
        // Changing the cell text is enough to run the check, so the notice is there before any
        // button is pressed.
        e->SGFields->item(0, TColEditForm::colWidth)->setText(QStringLiteral("широко"));
        EXPECT_EQ(QStringList({QStringLiteral("Что это за число?")}), notices);
        // The bad width makes accepting throw, so the form never reaches Accepted and DoEditor()
        // returns Rejected.
        EXPECT_THROW(e->BitBtnOkClick(), std::exception);
    }));
    EXPECT_EQ(int(QDialog::Rejected), grid->Saver()->DoEditor());
}
