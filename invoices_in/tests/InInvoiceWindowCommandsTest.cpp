// Commands of the incoming invoice window reached through its own buttons, actions and menus on a
// real database: "Отменить", "Открыть", the number button's register picker, "Товары" and the goods
// cells' «…», the grid menu's settings kept between windows and the VAT pick lists.
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/SelectDocUnit.h"

#include "core/ScopedValue.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/RefBooksRegistration.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Drives the incoming invoice window through its own buttons, actions, menus and key events, then
// checks the window, the database, the notices and the settings file. SetUp registers the forms
// and stores invoices whose dates and storages the searches must tell apart. newForm creates
// windows that the fixture owns, so that TearDown can destroy them before the base class winds up.
// Dialogs are answered by callbacks: a TModalAnswers in a block supplies the replies for that
// block, and the fixture's own answerer cancels otherwise. Notices accumulate, so a test calls
// CloseHints before the step whose notices it compares.
class InInvoiceWindowCommandsTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // newForm creates the window by its class name, so both registrations must be done before
        // a test asks for one.
        RegisterRefBooks();
        RegisterInvoicesIn();
        // The tests count on these tables holding only what is inserted below. The cancel test,
        // for one, expects just 4 rows in in_invoices.
        ConnectDM({"OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_ADV_VALUES", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES",
                   "GOODS_REGISTRIES", "GOODS", "DOC_REASONS", "ORGS"});
        // 1001 and 1002 are storages and 1003 is the supplier that every invoice made by invoice()
        // refers to.
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_storage) values (1002, 'Склад Б', 1)");
        exec("insert into orgs (id, name, is_in_orgs) values (1003, 'Поставщик', 1)");
        // Reason 6 is used by no invoice. The "Открыть" test needs such a reason, to see a search
        // fail on the reason alone.
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (6, '02', 'Приход по договору', 0)");
        exec("insert into goods (id, code, name, nds) values (11, '0011', 'Аспирин', 10)");
        exec("insert into goods (id, code, name, nds) values (12, '0012', 'Бинт', 20)");
        // Dates are counted from today because the picker's period is too. 103 and 104 share
        // number "9" and yesterday's date and differ by storage. 102 lies 100 days back, outside
        // the picker's usual three days.
        invoice(101, "7", QDate::currentDate(), 1001, 5);
        invoice(103, "9", QDate::currentDate().addDays(-1), 1001, 5);
        invoice(104, "9", QDate::currentDate().addDays(-1), 1002, 5);
        invoice(102, "8", QDate::currentDate().addDays(-100), 1001, 5);
    }
    void TearDown() override
    {
        // Windows are destroyed before the base class tears down, while their data module is still
        // in place. Entries already reset are skipped.
        for (auto& f : forms)
            if (f) {
                f->SetNoDialog(true);
                f.reset();
            }
        CloseHints();
        RefDMTest::TearDown();
        // The settings file is let go after the windows, since a window writes its settings when
        // it is destroyed.
        FreeAppIniFile();
    }
    // Stores one invoice with doc_status 1 and derives the supplier's number and the sum from the
    // id: 101 gives "П-101" and 1010. Tests compare the editor with that "П-<id>" text to see
    // whether the stored invoice was read again.
    static void invoice(int ID, const char* Number, const QDate& Date, int Storage, int Reason)
    {
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status, "
             "number_doc_orgs, summary_price) values (?, ?, ?, ?, 1003, ?, 1, ?, ?)",
             {ID, QString::fromLatin1(Number), Date, Storage, Reason, QStringLiteral("П-%1").arg(ID), ID * 10});
    }
    // The returned pointer is borrowed: forms owns the window. Adding another window may move the
    // unique_ptrs but not the windows themselves, so pointers handed out earlier stay valid until
    // forms is cleared. The cast is unchecked and relies on the class registered under this name.
    TInInvoiceForm* newForm()
    {
        forms.emplace_back(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
        return forms.back().get();
    }
    static QToolButton* button(TInInvoiceForm* f, const char* Name)
    {
        // Gives null when no tool button has this object name, so callers assert the result before
        // clicking.
        return f->findChild<QToolButton*>(QLatin1String(Name));
    }
    // The text typed over the editor's own, key by key.
    static void type(QLineEdit* Edit, const QString& Text)
    {
        // With the whole text selected, the first key replaces it and the rest append. An empty
        // Text sends no key and so leaves the old text in place.
        Edit->setFocus();
        Edit->selectAll();
        for (QChar ch : Text) {
            // The key code is 0 and the character travels in the event's text, which is how
            // Cyrillic letters get in without a key of their own.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(Edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(Edit, &release);
        }
    }

    // Must stay above exeName, whose initializer uses its path. Members are destroyed in reverse
    // order, so the folder also outlives that setting.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    // A dialog the test does not answer is cancelled.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [](QDialog*) { return int(QDialog::Rejected); }};
    // Declared last and so destroyed first: windows still here when the fixture goes are freed
    // while the dialog answerer and the exe name are still set.
    std::vector<std::unique_ptr<TInInvoiceForm>> forms;
};

// Takes "Отменить" through four states: a changed stored invoice with the answer no, the same with
// yes, a new unsaved invoice, and no invoice at all.
TEST_F(InInvoiceWindowCommandsTest, CancelAsksToDropTheEditsAndReadsTheInvoiceAgain)
{
    TInInvoiceForm* f = newForm();
    QToolButton* cancel = button(f, "SpButtonCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->toolTip(), QStringLiteral("Отменить изменения в накладной"));
    f->SetActiveID(101);
    // Keys are sent instead of calling setText, because QLineEdit reports textEdited only for a
    // user's input.
    type(InControl<QLineEdit>(f, "EditNumberDocOrg"), QStringLiteral("ПРАВКА"));
    ASSERT_TRUE(f->DocIsChanged());

    QStringList asked;
    // Builds an answerer that notes the dialog's non-empty label texts in asked and then returns
    // the given answer. It holds asked by reference, so asked has to outlive every use.
    auto confirm = [&](int Answer) {
        return [&asked, Answer](QDialog* d) {
            for (QLabel* l : d->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    asked << l->text();
            return Answer;
        };
    };
    {
        // "Нет" keeps the edits.
        TModalAnswers answers({confirm(2)});
        cancel->click();
    }
    // Compared here, after the first question only, because the later presses append their texts
    // to the same list.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Отменить изменения в накладной?")});
    EXPECT_TRUE(f->DocIsChanged());
    EXPECT_EQ(InControl<QLineEdit>(f, "EditNumberDocOrg")->text(), QStringLiteral("ПРАВКА"));
    {
        // "Да" drops them: nothing is written, the stored invoice is read again.
        TModalAnswers answers({confirm(1)});
        cancel->click();
        EXPECT_EQ(answers.Asked, 1);
    }
    EXPECT_FALSE(f->DocIsChanged());
    EXPECT_EQ(f->GetActiveID(), 101);
    EXPECT_EQ(InControl<QLineEdit>(f, "EditNumberDocOrg")->text(), QStringLiteral("П-101"));
    // Editor and table both hold "П-101". Had the edit been saved before the reading, both would
    // hold "ПРАВКА".
    EXPECT_EQ(value("select number_doc_orgs from in_invoices where id = 101").toString(), QStringLiteral("П-101"));

    // A new invoice never saved begins afresh, empty and unchanged.
    f->SetActiveID(0);
    // The storage is given before NewOpen, and the goods after it, since SetIDGoods adds its row
    // to the invoice that is open.
    f->SetIDStorage(1001);
    ASSERT_TRUE(f->NewOpen());
    f->SetIDGoods(11);
    ASSERT_EQ(f->Data()->TaThis()->RecordCount(), 1);
    ASSERT_TRUE(f->DocIsChanged());
    {
        TModalAnswers answers({confirm(1)});
        cancel->click();
    }
    // A new invoice is open with id 0, so the id alone does not tell it from a window with no
    // invoice. IsOpened does.
    EXPECT_TRUE(f->IsOpened());
    EXPECT_EQ(f->GetActiveID(), 0);
    EXPECT_EQ(f->Data()->TaThis()->RecordCount(), 0);
    EXPECT_FALSE(f->DocIsChanged());
    // Still the four invoices of SetUp: neither starting the new one nor cancelling it stored
    // anything.
    EXPECT_EQ(value("select count(*) from in_invoices").toInt(), 4);

    // With no invoice open there is nothing to cancel.
    f->SetActiveID(0);
    CloseHints();
    {
        TModalAnswers none({});
        // The signal is emitted directly because click() does nothing on a disabled button. This
        // way the handler itself is tested for having no invoice.
        emit cancel->clicked();
        EXPECT_EQ(none.Asked, 0);
    }
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Внимание|Накладная не открыта")});
}

// Each case fills the date, number, storage and reason of an empty window, presses "Открыть" and
// compares the invoice opened and the notice shown.
TEST_F(InInvoiceWindowCommandsTest, OpenFindsTheStoredInvoiceByItsDateNumberStorageAndReason)
{
    TInInvoiceForm* f = newForm();
    QToolButton* open = button(f, "SpButtonOpen");
    ASSERT_NE(open, nullptr);
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // Opened 0 means that nothing opens, and an empty Notice that none is shown. " 9 " with reason
    // 0 finds 103: spaces are ignored and 0 means any reason. Reason 6 makes the same number fail,
    // and the message then names the reason too. "0" and "девять" count as no number, so the
    // search is refused as incomplete.
    const struct
    {
        QDate Date;
        QString Number;
        qint64 Storage, Reason;
        qint64 Opened;
        QString Notice;
    } cases[] = {
        {yesterday, QStringLiteral("9"), 1002, 5, 104, {}},
        {yesterday, QStringLiteral(" 9 "), 1001, 0, 103, {}},
        {yesterday, QStringLiteral("9"), 1001, 6, 0, QStringLiteral("Внимание|Не найден документ с указанными датой,номером, складом, основанием")},
        {yesterday, QStringLiteral("10"), 1001, 0, 0, QStringLiteral("Внимание|Не найден документ с указанными датой,номером, складом")},
        {yesterday, QStringLiteral("0"), 1001, 5, 0, QStringLiteral("Ошибка|Нельзя найти накладную без указания даты, номера, склада")},
        {yesterday, QStringLiteral("девять"), 1001, 5, 0, QStringLiteral("Ошибка|Нельзя найти накладную без указания даты, номера, склада")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Number.toStdString() + " " + std::to_string(c.Storage));
        // The window is emptied first so that the invoice opened by the previous case does not
        // remain. Only then are notices cleared, which leaves the list to this case's own.
        f->SetActiveID(0);
        CloseHints();
        f->SetDateDoc(c.Date);
        f->State().SetText(TInHeaderText::NumberDoc, c.Number);
        f->SetIDStorage(c.Storage);
        f->SetIDDocReason(c.Reason);
        open->click();
        EXPECT_EQ(f->GetActiveID(), c.Opened);
        EXPECT_EQ(notices(), c.Notice.isEmpty() ? QStringList() : QStringList{c.Notice});
    }
    // On a stored invoice "Открыть" reads it again.
    f->SetActiveID(101);
    type(InControl<QLineEdit>(f, "EditNumberDocOrg"), QStringLiteral("ПРАВКА"));
    {
        // The answer 2 ends with the stored text back in the editor, whereas for "Отменить" the
        // same answer keeps the edits.
        TModalAnswers no({[](QDialog*) { return 2; }});
        open->click();
    }
    EXPECT_EQ(f->GetActiveID(), 101);
    EXPECT_EQ(InControl<QLineEdit>(f, "EditNumberDocOrg")->text(), QStringLiteral("П-101"));
}

// Opens the picker from the number button four times: cancelled, accepted on another storage's
// invoice, opened from an old invoice, and accepted on an empty list.
TEST_F(InInvoiceWindowCommandsTest, TheNumberButtonChoosesAnInvoiceInTheRegisterPicker)
{
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    QString caption;
    QStringList listed;
    qint64 standingOn = 0;
    bool storageFilterOn = false;
    // An answerer that records what the picker shows and always cancels. The outer variables are
    // overwritten on each run, so they have to be checked before the next one.
    auto look = [&](QDialog* d) {
        auto* picker = qobject_cast<TSelectDocForm*>(d);
        EXPECT_NE(picker, nullptr);
        // EXPECT_NE does not stop the function, so a dialog of another class has to be left here
        // before it is used.
        if (!picker)
            return int(QDialog::Rejected);
        caption = picker->windowTitle();
        // Read before the loop below, which moves the same dataset's cursor through to the end.
        standingOn = picker->CurrentID();
        storageFilterOn = picker->CheckCurrStorage->isChecked();
        TDataSet* rows = picker->ThisGrid->DataSet();
        listed.clear();
        for (rows->First(); !rows->Eof(); rows->Next())
            listed << rows->FieldByName(QStringLiteral("NUMBER_DOC"))->AsString() + u'/'
                          + rows->FieldByName(QStringLiteral("NUMBER_DOC1"))->AsString() + u'/'
                          + rows->FieldByName(QStringLiteral("NAME_STORAGE"))->AsString();
        // Pictures are taken only when OST_SHOTS_DIR is set. The condition given to PumpUntil
        // never holds, so it runs the full time and lets the window paint.
        if (!listed.isEmpty() && !qEnvironmentVariable("OST_SHOTS_DIR").isEmpty()) {
            rows->First();
            picker->show();
            PumpUntil([] { return false; }, 300);
            saveShot(picker, "invcmds-select-doc.png");
            picker->hide();
        }
        return int(QDialog::Rejected);
    };
    {
        // Cancelled: the window keeps its invoice.
        TModalAnswers answers({look});
        InControl<TkmComboEdit>(f, "EditNumberDoc")->Button()->click();
    }
    EXPECT_EQ(caption, QStringLiteral("Реестр приходных накладных"));
    EXPECT_TRUE(storageFilterOn);
    // The storage's invoices of the last three days, the newest first, standing on the open one.
    EXPECT_EQ(listed, QStringList({QStringLiteral("7/П-101/Склад А"), QStringLiteral("9/П-103/Склад А")}));
    EXPECT_EQ(standingOn, 101);
    EXPECT_EQ(f->GetActiveID(), 101);
    {
        // "Все склады", then the user stands on the other storage's invoice and takes it.
        TModalAnswers answers({[&](QDialog* d) {
            auto* picker = static_cast<TSelectDocForm*>(d);
            picker->CheckAllStorages->setChecked(true);
            // 101, 103 and 104. Lifting the storage filter leaves the period as it was, so 102 is
            // still absent.
            EXPECT_EQ(picker->ThisGrid->DataSet()->RecordCount(), 3);
            // Locate moves the picker's cursor, and the row under the cursor is what accepting
            // takes.
            EXPECT_TRUE(picker->ThisGrid->DataSet()->Locate(QStringLiteral("ID"), 104));
            return int(QDialog::Accepted);
        }});
        InControl<TkmComboEdit>(f, "EditNumberDoc")->Button()->click();
    }
    EXPECT_EQ(f->GetActiveID(), 104);

    // An invoice dated back widens the period to its date; an empty list is refused until cancelled.
    f->SetActiveID(102);
    {
        TModalAnswers answers({look});
        InControl<TkmComboEdit>(f, "EditNumberDoc")->Button()->click();
    }
    EXPECT_EQ(standingOn, 102);
    // 101, 103 and 102, all of storage 1001. With 104 there would be four, so the "Все склады" set
    // in the previous picker has not carried over.
    EXPECT_EQ(listed.size(), 3);
    f->SetActiveID(0);
    f->SetIDStorage(1002);
    f->SetDateDoc(QDate::currentDate());
    // 104 was the only invoice of storage 1002, so the picker now has nothing to list.
    exec("delete from in_invoices where id = 104");
    CloseHints();
    {
        // Accepting the empty list brings the notice and the picker again, which look then
        // cancels. That makes two questions from one click.
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); }, look});
        InControl<TkmComboEdit>(f, "EditNumberDoc")->Button()->click();
        EXPECT_EQ(answers.Asked, 2);
    }
    EXPECT_TRUE(listed.isEmpty());
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Внимание|Таблица пуста")});
    EXPECT_FALSE(f->IsOpened());
}

// Goods reach the rows in three ways: the "Товары" action, the name cell's button, and the id
// cell's editor with its nested chooser.
TEST_F(InInvoiceWindowCommandsTest, TheGoodsListGivesItsGoodsToTheWindowThatOpenedIt)
{
    // Two invoices open; the second one's "Товары" opens the list, whose "Выбрать" fills that one.
    TInInvoiceForm* first = newForm();
    first->SetActiveID(103);
    TInInvoiceForm* second = newForm();
    second->SetActiveID(101);
    first->show();
    second->resize(1200, 500);
    second->show();
    QAction* goods = second->findChild<QAction*>(QStringLiteral("ActionSpTovar"));
    ASSERT_NE(goods, nullptr);
    EXPECT_EQ(goods->shortcut(), QKeySequence(Qt::Key_F6));
    goods->trigger();
    // The list is a window of its own, found by class. The unique_ptr takes it over, and it is
    // reset before the next step so that the later search cannot find this one.
    std::unique_ptr<tR7RefGoodsForm> list(FindFormByClass<tR7RefGoodsForm>());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible());
    // Both invoices belong to storage 1001, so this does not tell which window opened the list.
    // The row counts below do.
    EXPECT_EQ(list->StorageID(), 1001);
    if (!list->Table()->Active())
        list->Open();
    // Locate is repeated while events are processed, because the goods may not be there at once.
    // It also leaves the cursor on 12, the row that ActionOk takes.
    ASSERT_TRUE(PumpUntil([&] { return list->Table()->Active() && list->Table()->Locate(QStringLiteral("ID"), 12); }, 10000));
    list->ActionOk->trigger();
    EXPECT_EQ(first->Data()->TaThis()->RecordCount(), 0);
    ASSERT_EQ(second->Data()->TaThis()->RecordCount(), 1);
    EXPECT_EQ(second->GetIDGoods(), 12);
    EXPECT_TRUE(second->DocIsChanged());
    list.reset();

    // The goods name cell's «…» opens the same list.
    TkmDBGrid* grid = InControl<TkmDBGrid>(second, "Grid");
    // Selects the column bound to the field, whatever the case of its name. It returns false when
    // there is none, which the callers assert.
    auto select = [grid](const char* Field) {
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns().Items(i)->FieldName().compare(QLatin1String(Field), Qt::CaseInsensitive) == 0) {
                grid->SetSelectedIndex(i);
                grid->viewport()->update();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(select("NAME"));
    TInInvoiceRowsView* view = second->RowsView();
    // The cell's button may be missing or hidden right after the selection, so the pointer is
    // tested as well as its visibility.
    ASSERT_TRUE(PumpUntil([view] { return view->EllipsisButton && view->EllipsisButton->isVisible(); }, 10000));
    QToolButton* ellipsis = view->EllipsisButton;
    const QPoint at = ellipsis->rect().center();
    // The press and the release are sent as separate mouse events, so a handler on either of them
    // runs as it would for a user.
    QMouseEvent down(QEvent::MouseButtonPress, at, ellipsis->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, ellipsis->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(ellipsis, &down);
    QApplication::sendEvent(ellipsis, &up);
    list.reset(FindFormByClass<tR7RefGoodsForm>());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->StorageID(), 1001);
    list.reset();

    // The goods id cell's editor: its «…» chooses in the goods book, the id typed becomes a row.
    ASSERT_TRUE(select("ID_GOODS"));
    QString offered;
    {
        // The two answerers nest: the first clicks the editor's button, and the second answers the
        // chooser before that click returns.
        TModalAnswers answers({[&](QDialog* d) {
                                   auto* editor = qobject_cast<TGetValStringForm*>(d);
                                   if (!editor || !editor->ButtonVisible())
                                       return int(QDialog::Rejected);
                                   editor->Edit->Button()->click();
                                   // Read after the chooser has closed. The editor was opened by
                                   // typing 5 and now holds "11", the id chosen.
                                   offered = editor->Edit->text();
                                   QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                                   QApplication::sendEvent(editor->Edit, &enter);
                                   return editor->result();
                               },
                               [](QDialog* d) {
                                   // This time the list sits inside a dialog as its child, so it
                                   // is looked up there and not cast from the dialog.
                                   auto* chooser = d->findChild<tR7RefGoodsForm*>();
                                   if (!chooser)
                                       return int(QDialog::Rejected);
                                   if (!PumpUntil([&] { return chooser->Table()->Active()
                                                          && chooser->Table()->Locate(QStringLiteral("ID"), 11); }, 10000))
                                       return int(QDialog::Rejected);
                                   chooser->ActionSelect->trigger();
                                   return d->result();
                               }});
        // A digit typed in the grid's id cell is what opens the editor.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
        QApplication::sendEvent(grid, &key);
        EXPECT_EQ(answers.Asked, 2);
    }
    EXPECT_EQ(offered, QStringLiteral("11"));
    // Goods 12 from the first part and 11 from the editor: the choice adds a row and does not
    // replace the current one.
    EXPECT_EQ(second->Data()->TaThis()->RecordCount(), 2);
    EXPECT_EQ(second->GetIDGoods(), 11);
}

// Switches the grid menu's settings in one window, destroys it, checks the settings file and
// expects a second window to start with the same settings.
TEST_F(InInvoiceWindowCommandsTest, GridMenuSettingsAreKeptAndTheVatColumnsOfferTheRates)
{
    // Any existing list is removed first, so the rates offered can come only from the row inserted
    // next.
    exec("delete from enums where name = 'nds'");
    exec("insert into enums (name, fvalues) values ('nds', '0,10,20')");
    TInInvoiceForm* f = newForm();
    TInInvoiceRowsView* view = f->RowsView();
    QMenu* autoFill = InControl<QMenu>(f, "PopupMenuNaklForm")->findChild<QMenu*>(QStringLiteral("N19"));
    ASSERT_NE(autoFill, nullptr);
    EXPECT_EQ(autoFill->title(), QStringLiteral("Автоматически заполнять поля"));
    QStringList items;
    for (QAction* a : autoFill->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Производитель", "Сертифицирующий орган", "Анализирующий орган"}));
    TInInvoiceGoodsEntry* entry = f->Data()->Rows()->GoodsEntry;
    EXPECT_FALSE(entry->InsProducer);
    // Triggering toggles a setting that starts off. The certifying body is left alone, to show
    // that each item changes only its own flag.
    view->NInsProducer->trigger();
    view->NInsAnalize->trigger();
    EXPECT_TRUE(entry->InsProducer);
    EXPECT_FALSE(entry->InsSertif);
    EXPECT_TRUE(entry->InsAnalize);
    InControl<QMenu>(f, "PopupMenuNaklForm")->findChild<QAction*>(QStringLiteral("NAutoFields"))->trigger();
    EXPECT_TRUE(view->AutoFields);
    // The fourth sort item. Its zero-based position, 3, is what the settings file is expected to
    // hold below.
    view->NSort->actions().at(3)->trigger();

    // The VAT columns offer the enumeration's rates.
    for (int i = 0; i < InControl<TkmDBGrid>(f, "Grid")->Columns().Count(); ++i) {
        TkmColumn* column = InControl<TkmDBGrid>(f, "Grid")->Columns().Items(i);
        const QString field = column->FieldName().toUpper();
        if (field == u"NDS" || field == u"NDS_OUT") {
            EXPECT_EQ(column->PickList, QStringList({"0", "10", "20"})) << field.toStdString();
        }
    }

    // Destroying the window is what writes the settings. From here f, view and entry point to
    // freed objects and must not be used.
    forms.clear();
    const QString section = QStringLiteral("TInInvoiceForm");
    // Each default passed here and below is the opposite of the value expected, so a key that was
    // never written fails its check.
    EXPECT_TRUE(AppIniFile().ReadBool(section, QStringLiteral("CheckInsProducer"), false));
    EXPECT_FALSE(AppIniFile().ReadBool(section, QStringLiteral("CheckInsSertif"), true));
    EXPECT_TRUE(AppIniFile().ReadBool(section, QStringLiteral("CheckInsAnalize"), false));
    EXPECT_TRUE(AppIniFile().ReadBool(section, QStringLiteral("AutoFields"), false));
    EXPECT_EQ(AppIniFile().ReadInteger(section, QStringLiteral("SORTEDINDEX"), 0), 3);

    // The next window starts as the last one was left, and keeps its order through every opening.
    TInInvoiceForm* next = newForm();
    EXPECT_TRUE(next->RowsView()->NInsProducer->isChecked());
    EXPECT_TRUE(next->Data()->Rows()->GoodsEntry->InsProducer);
    EXPECT_TRUE(next->Data()->Rows()->GoodsEntry->InsAnalize);
    EXPECT_TRUE(next->RowsView()->AutoFields);
    EXPECT_TRUE(next->RowsView()->NSort->actions().at(3)->isChecked());
    next->SetIDStorage(1001);
    ASSERT_TRUE(next->NewOpen());
    // "Бинт" (12) is added before "Аспирин" (11). Only sorting by name puts 11 first, as the order
    // of adding would leave 12 there.
    next->SetIDGoods(12);
    next->SetIDGoods(11);
    TClientDataSet* rows = next->Data()->TaThis();
    rows->First();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 11) << "sorted by name";
    for (const char* key : {"CheckInsProducer", "CheckInsAnalize", "AutoFields"})
        AppIniFile().WriteBool(section, QLatin1String(key), false);
    AppIniFile().WriteInteger(section, QStringLiteral("SORTEDINDEX"), 0);
}

} // namespace
