// The incoming invoice window's split, marks and quality commands on a real database: the split
// dialog answered as a user would, the refusals before it, the new invoice in a window of its own;
// the marks commands without the marks editor; the reconciliation mode's report on leaving it.
#include "invoices_in/DivNaklDialogUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/Field.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The rejected-series search window of a higher library, as the invoice window reaches it: by its
// class name, with the arguments of ShowSearchInBadSeries recorded.
class TSearchInBadSeriesForm : public TForm
{
    Q_OBJECT
public:
    explicit TSearchInBadSeriesForm(QWidget* Owner = nullptr) : TForm(Owner) {}
    // Q_INVOKABLE puts the method in the meta-object, so a caller that does not know this class
    // can call it by name. The argument types have to stay as they are for such a call to match.
    Q_INVOKABLE void ShowSearchInBadSeries(bool ShowForm, bool Overwrite, const QString& Seria, qint64 IDGoods,
                                           qint64 IDProducer)
    {
        // Flags print as 1 or 0, and an empty series leaves two spaces in a row, which the
        // expected strings below rely on.
        Calls << QStringLiteral("%1 %2 %3 %4 %5").arg(ShowForm).arg(Overwrite).arg(Seria).arg(IDGoods).arg(IDProducer);
    }
    QStringList Calls;
};

// Each test starts from one saved invoice with two rows of the same goods: series A, which carries
// the single mark, and series B, which has none. Tests tell the rows apart by SERIA, since the
// goods are equal.
class InInvoiceExtrasFormTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Open creates the window by its class name, so the registration has to come first.
        RegisterInvoicesIn();
        ConnectDM({"IN_INVOICES_MARKS", "CARDS_PRICES_IN", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES", "DOC_REASONS",
                   "GOODS", "ORGS"});
        books.Storage = FibExecSQL(QStringLiteral("insert into orgs (name, is_storage) values ('Склад', 1) returning id"), {}, &db()).toLongLong();
        books.Org = FibExecSQL(QStringLiteral("insert into orgs (name, is_in_orgs) values ('Поставщик', 1) returning id"), {}, &db()).toLongLong();
        books.Reason = FibExecSQL(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('01', 'Приход', 0) returning id"),
                                  {}, &db()).toLongLong();
        books.Goods = FibExecSQL(QStringLiteral("insert into goods (name) values ('Аспирин') returning id"), {}, &db()).toLongLong();
        // The invoice is written through a data object of its own that dies with SetUp. The window
        // under test therefore reads it back from the database by id.
        TInInvoiceData d(dm.get());
        BeginNew(d, books);
        AddRow(d, books.Goods, 4, QStringLiteral("A"), {}, 1);
        AddRow(d, books.Goods, 6, QStringLiteral("B"));
        // A fatal failure here keeps the test body from running, so no test works with an id of 0.
        ASSERT_TRUE(d.SaveInvoice()) << d.MSGResult.toStdString();
        id = d.ActiveID();
    }
    void TearDown() override
    {
        // Deleting one window may destroy another. QPointer turns null in that case, and deleting
        // null does nothing, where a plain pointer would be deleted twice.
        QList<QPointer<QWidget>> forms;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TInInvoiceForm*>(w))
                forms << w;
        for (const QPointer<QWidget>& w : forms)
            delete w.data();
        CloseHints();
        // The windows are gone by now: they work on the database that the base fixture holds.
        RefDMTest::TearDown();
        // Settings written by a test, such as DivNaklItemIndex, should not reach the next one,
        // which has a folder of its own.
        FreeAppIniFile();
    }
    TInInvoiceForm* Open()
    {
        // The cast is unchecked and relies on the name being registered for exactly this class.
        // The caller does not delete the window; TearDown finds it among the top-level widgets.
        auto* f = static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm")));
        f->SetNoDialog(true);
        // An expectation, not an assertion: a failed opening is reported, but the window is still
        // returned and the test goes on.
        EXPECT_TRUE(f->OpenInvoice(id, 0));
        return f;
    }
    // Whether a notice reads "header|text".
    static bool hasNotice(const QString& Notice) { return notices().contains(Notice); }
    // Whether a notice reads the text under any header.
    static bool hasText(const QString& Text)
    {
        // section from index 1 returns all that follows the first bar, so a text with bars of its
        // own stays whole: "h|a|b" gives "a|b".
        for (const QString& n : notices())
            if (n.section(u'|', 1) == Text)
                return true;
        return false;
    }

    // Members are built in the order of declaration and destroyed in reverse. The folder must
    // stand before exeName, which takes its path from it.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    TInTestBase books;
    qint64 id = 0;
    // Each modal dialog is handed to this answerer (rejected without one).
    std::function<int(QDialog*)> answerer;
    // The lambda looks at answerer on every call, so a test can change its answers halfway by
    // assigning a new function. The check is needed because calling an empty std::function throws.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   return answerer ? answerer(d) : int(QDialog::Rejected);
                                               }};
};

TEST_F(InInvoiceExtrasFormTest, TheSplitDialogRefusesThenMovesTheSelectedRowsIntoANewWindow)
{
    TInInvoiceForm* f = Open();
    // Sets the changed state without touching a row, which is enough for the split to be refused
    // before its dialog opens.
    f->SetInvoiceChanged();
    InControl<QToolButton>(f, "SpButtonDivNakl")->click();
    EXPECT_TRUE(hasNotice(QStringLiteral("Внимание|Сначала накладную необходимо сохранить"))) << notices().join(u'\n').toStdString();
    // Opening the same invoice again drops the changed state, so the next click gets as far as the
    // dialog.
    ASSERT_TRUE(f->OpenInvoice(id, 0));
    EXPECT_EQ(InControl<QToolButton>(f, "SpButtonDivNakl")->toolTip(), QStringLiteral("Раздробить накладную на несколько"));

    int shown = 0;
    // Captured by reference: switching it between clicks changes which option the same answerer
    // picks.
    bool withSelect = false;
    answerer = [&](QDialog* d) {
        auto* dialog = qobject_cast<TDivNaklDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        ++shown;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Дробление накладной"));
        // isVisibleTo tells whether the panel would appear if the dialog were shown. Plain
        // isVisible is false for everything in a dialog not yet on screen and would prove nothing.
        EXPECT_FALSE(dialog->PanelOsnov->isVisibleTo(dialog)) << "no bases in the incoming window";
        EXPECT_FALSE(dialog->CheckOsnov->isVisibleTo(dialog));
        // Checked at all three openings: with nothing stored, with 5 stored, and after the user
        // picked this option.
        EXPECT_TRUE(dialog->CheckSelect->isChecked());
        // A picture is saved only when the variable names a folder. Each opening writes the same
        // file, so the last one remains.
        const QString shots = qEnvironmentVariable("OST_SHOT_DIR");
        if (!shots.isEmpty()) {
            dialog->show();
            QApplication::processEvents();
            dialog->grab().save(QDir(shots).filePath(QStringLiteral("i47b-split-dialog.png")));
        }
        if (withSelect)
            dialog->CheckSelect->setChecked(true);
        else
            dialog->CheckLiveNeed->setChecked(true);
        // Accepted even when the choice cannot be carried out, so the refusals come from the
        // window after the dialog closes.
        return int(QDialog::Accepted);
    };
    // No vital drugs: refused, nothing made, the invoice as it was.
    InControl<QToolButton>(f, "SpButtonDivNakl")->click();
    EXPECT_TRUE(hasNotice(QStringLiteral("Дробление накладной|Нет позиций, которые можно выделить в отдельную накладную. "
                                     "Новая накладная не создана.")));
    EXPECT_EQ(value(QStringLiteral("select count(*) from in_invoices")).toInt(), 1);
    // The choice of CheckLiveNeed is remembered as 2 even though the split was refused. The
    // default of 0 makes a missing key fail the check.
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TInInvoiceForm"), QStringLiteral("DivNaklItemIndex"), 0), 2);
    // Nothing selected.
    withSelect = true;
    // Replaces the remembered 2; the answerer then checks that the dialog still opens with
    // CheckSelect on.
    AppIniFile().WriteInteger(QStringLiteral("TInInvoiceForm"), QStringLiteral("DivNaklItemIndex"), 5);
    InControl<QToolButton>(f, "SpButtonDivNakl")->click();
    EXPECT_TRUE(hasNotice(QStringLiteral("Ошибка|Не выделено ни одной позиции в накладной")));
    // The row with the mark selected: it moves with its mark into a new window.
    ASSERT_TRUE(f->Data()->TaThis()->Locate(QStringLiteral("SERIA"), QStringLiteral("A")));
    // The selection holds IDPRIMARY values, not row positions. The Locate above makes A the
    // current row, so its key is the one read.
    f->Data()->Rows()->Selection.insert(f->Data()->TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    InControl<QToolButton>(f, "SpButtonDivNakl")->click();
    // Three dialogs for four clicks: the first click was refused before the dialog.
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(f->GetActiveID(), id);
    EXPECT_EQ(f->Data()->TaThis()->RecordCount(), 1) << "the old invoice is read again";
    TInInvoiceForm* other = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TInInvoiceForm*>(w); form && form != f)
            other = form;
    ASSERT_TRUE(other);
    EXPECT_NE(other->GetActiveID(), id);
    EXPECT_EQ(other->Data()->TaThis()->RecordCount(), 1);
    EXPECT_EQ(other->Data()->CDSMarks()->RecordCount(), 1);
    // The new window opens without unsaved changes, although the user has not pressed save in it.
    EXPECT_FALSE(other->DocIsChanged());
}

TEST_F(InInvoiceExtrasFormTest, MarksCommandsWithoutTheEditorAndLeavingReconciliation)
{
    TInInvoiceForm* f = Open();
    f->findChild<QAction*>(QStringLiteral("ActionMarks"))->trigger();
    EXPECT_TRUE(hasText(QStringLiteral("Функция недоступна в данном проекте."))) << notices().join(u'\n').toStdString();
    f->findChild<QAction*>(QStringLiteral("ActionLoadMarksFromLaterInvoices"))->trigger();
    EXPECT_TRUE(hasText(QStringLiteral("Новых марок, которые можно было бы добавить сюда, не найдено!")));
    f->findChild<QAction*>(QStringLiteral("ActionMarksFromBuf"))->trigger();
    EXPECT_TRUE(hasNotice(QStringLiteral("Поиск марок из буфера|Марок для вставки не найдено")));
    // None of the three commands found anything to add, so the invoice must not count as changed.
    EXPECT_FALSE(f->DocIsChanged());

    // Leaving the reconciliation with differences: "СТОП" keeps it on, "Выйти из сверки" leaves it.
    InControl<QAction>(f, "ActionCheckQNT")->trigger();
    ASSERT_TRUE(InControl<QAction>(f, "ActionCheckQNT")->isChecked());
    QStringList asked;
    // Answers are used in order: 2 stays in the mode, 1 leaves it. A third dialog would find the
    // list empty.
    QList<int> answers{2, 1};
    answerer = [&](QDialog* d) {
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isVisibleTo(d))
                texts << b->text();
        // Recorded as title, then label texts, then captions of visible buttons, all joined by
        // bars; the checks below depend on this order.
        asked << d->windowTitle() + u'|' + texts.join(u'|');
        return answers.takeFirst();
    };
    InControl<QAction>(f, "ActionCheckQNT")->trigger();
    // Triggering a checkable action flips it first, so after the answer 2 the window has to have
    // set it back.
    EXPECT_TRUE(InControl<QAction>(f, "ActionCheckQNT")->isChecked());
    InControl<QAction>(f, "ActionCheckQNT")->trigger();
    EXPECT_FALSE(InControl<QAction>(f, "ActionCheckQNT")->isChecked());
    // Must stop the test on a mismatch, because asked[0] is read next.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Режим сверки накладной|Обнаружены различия в количествах, строк: 2")))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Выйти из сверки")) && asked[0].contains(QStringLiteral("СТОП")));

    // Deleting all marks marks the invoice changed.
    answerer = [](QDialog*) { return 1; };
    f->findChild<QAction*>(QStringLiteral("NClearMarks"))->trigger();
    EXPECT_EQ(f->Data()->CDSMarks()->RecordCount(), 0);
    EXPECT_TRUE(f->DocIsChanged());
}

TEST_F(InInvoiceExtrasFormTest, RejectedSeriesMenuFiltersByTypeAndScans)
{
    TInInvoiceForm* f = Open();
    QMenu* menu = InControl<QToolButton>(f, "BtnBadSeries")->menu();
    ASSERT_TRUE(menu);
    auto item = [f](const QString& Name) { return f->findChild<QAction*>(Name); };
    ASSERT_TRUE(item(QStringLiteral("BadSeriaItem8")));
    EXPECT_EQ(item(QStringLiteral("BadSeriaItem1"))->text(), QStringLiteral("Код товара, код производителя и серия в браке"));
    TClientDataSet* rows = f->Data()->TaThis();
    // One row gets the first type of the menu and the other the last, so switching off a single
    // item separates them.
    for (const auto& [seria, type] : {std::pair{"A", 1}, std::pair{"B", 8}}) {
        ASSERT_TRUE(rows->Locate(QStringLiteral("SERIA"), QString::fromLatin1(seria)));
        rows->Edit();
        rows->FieldByName(QStringLiteral("type_bs"))->SetValue(type);
        rows->Post();
    }
    item(QStringLiteral("NFilterAll"))->trigger();
    for (int t = 1; t <= 8; ++t)
        EXPECT_TRUE(item(QStringLiteral("BadSeriaItem%1").arg(t))->isChecked()) << t;
    EXPECT_EQ(rows->RecordCount(), 2);
    // The item was checked, so this unchecks it: row A of type 1 disappears and B of type 8 stays.
    // With one type off, the "all" item can no longer be checked.
    item(QStringLiteral("BadSeriaItem1"))->trigger();
    EXPECT_FALSE(item(QStringLiteral("NFilterAll"))->isChecked());
    EXPECT_TRUE(item(QStringLiteral("BadSeriaItem8"))->isChecked());
    ASSERT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("SERIA"))->AsString(), QStringLiteral("B"));
    // The scan takes the filter off; an empty book gives the information box.
    QStringList boxes;
    answerer = [&](QDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                boxes << l->text();
        return int(QDialog::Accepted);
    };
    item(QStringLiteral("ActionBadSeriesAll"))->trigger();
    // The record count follows the filter, so 2 shows that the filter is off.
    EXPECT_EQ(rows->RecordCount(), 2);
    EXPECT_FALSE(item(QStringLiteral("BadSeriaItem8"))->isChecked());
    EXPECT_TRUE(boxes.contains(QStringLiteral("Забракованных серий не найдено"))) << boxes.join(u'|').toStdString();
    // The search window is a higher library's, not in this program.
    item(QStringLiteral("ActionBadSEriesToNN"))->trigger();
    EXPECT_TRUE(hasText(QStringLiteral("Функция недоступна в данном проекте.")));
}

} // namespace

// The search command hands the row's goods (and series) over; scrolling only refreshes an open
// search window, overwriting nothing.
TEST_F(InInvoiceExtrasFormTest, TheRejectedSeriesSearchGetsTheRowsGoods)
{
    // The registration holds for the whole process. The list is kept to be put back at the end,
    // since the test above expects the search window to be unavailable.
    const QList<TFormClass> registry = FormClasses();
    RegisterFormClass<TSearchInBadSeriesForm>();
    TInInvoiceForm* f = Open();
    f->show();
    TClientDataSet* rows = f->Data()->TaThis();
    ASSERT_TRUE(rows->Locate(QStringLiteral("SERIA"), QStringLiteral("A")));
    f->findChild<QAction*>(QStringLiteral("ActionBadSEriesToNN"))->trigger();
    auto* search = qobject_cast<TSearchInBadSeriesForm*>(FindFormByClassName(QStringLiteral("TSearchInBadSeriesForm")));
    ASSERT_TRUE(search);
    // With goods 7 this reads "1 1  7 0": show, overwrite, empty series, goods, producer 0.
    EXPECT_EQ(search->Calls, QStringList{QStringLiteral("1 1  %1 0").arg(books.Goods)});
    // Moving to the row is itself the action under test; no command is triggered before the next
    // call is checked.
    ASSERT_TRUE(rows->Locate(QStringLiteral("SERIA"), QStringLiteral("B")));
    EXPECT_EQ(search->Calls.value(search->Calls.size() - 1), QStringLiteral("0 0 B %1 0").arg(books.Goods));
    // TearDown deletes only invoice windows, so this one has to go here.
    delete search;
    SetFormClasses(registry);
}

#include "InInvoiceExtrasFormTest.moc"
