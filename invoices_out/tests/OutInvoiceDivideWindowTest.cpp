// The outgoing window's commands on a real database: the split by three bases of the shipped
// batches into three invoices in three windows, the contract and account fields through their
// pickers, MDLP enabled by its client and sending for the window's invoice, and an export script
// that asks for a reload.
#include "invoices_out/OutInvoiceContract.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceDivide.h"
#include "invoices_out/OutInvoiceEgais.h"
#include "invoices_out/OutInvoiceEgaisDocParams.h"
#include "invoices_out/OutInvoiceJoin.h"
#include "invoices_out/OutInvoiceMdlp.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "invoices_out/OutInvoiceRowsDocument.h"
#include "invoices_out/OutInvoiceRows.h"

#include "invoices_in/DivNaklDialogUnit.h"
#include "invoices_in/InInvoiceSplit.h"
#include "invoices_in/InvoiceStateClients.h"

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/Printers.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class OutInvoiceWindowCommands : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Open creates the window by its registered name, so the registration has to come before
        // any test body.
        RegisterInvoicesOut();
        ConnectDM({"OUT_INVOICES_MARKS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_ROWS", "IN_INVOICES", "GOODS_REGISTRIES", "DOC_REASONS",
                   "GOODS", "ORGS", "OUT_ORGS_CONTRACTS", "ORGS_ACCOUNTS"});
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_out_orgs, mdlp_sent_type) values (1003, 'Аптека', 1, 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (8, '11', 'Продажа', 0)");
        exec("insert into goods (id, name) values (11, 'Аспирин')");
        // Three incoming invoices under three bases, a batch of each, each shipped in invoice 301.
        for (int i = 0; i < 3; ++i) {
            // The bases get ids 20, 21, 22 and codes "00", "01", "02". They differ from basis 8 of
            // the outgoing invoice, so a split can tell a batch's basis from the invoice's own.
            exec("insert into doc_reasons (id, code, name, invoice_type) values (?, ?, ?, 0)",
                 {20 + i, QStringLiteral("0%1").arg(i), QStringLiteral("Приход %1").arg(i)});
            exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_doc_reasons, doc_status) values (?, ?, ?, 1001, ?, 1)",
                 {101 + i, QString::number(i), QDate::currentDate(), 20 + i});
            // Batch 201 + i belongs to incoming invoice 101 + i, which is how an outgoing row
            // reaches its basis: row 402 to batch 202, to invoice 102, to basis 21.
            exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, "
                 "balance, balance_dnmr) values (?, ?, 11, 50, 1, 80, 100, 50, 1)",
                 {201 + i, 101 + i});
        }
        // What is left of the goods, on the storage and in all.
        exec("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (11, 1001, 150, 1)");
        // The row with a null storage is the total. Both figures are 150 because the three batches
        // hold 50 each; change the batches and these have to follow.
        exec("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (11, null, 150, 1)");
        exec("insert into out_invoices (id, number_doc, number_fact, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (301, '7', '7', ?, 1001, 1003, 8, 1)",
             {QDate::currentDate()});
        // The quantities 1, 2, 3 differ on purpose of telling the rows apart, while each row takes
        // exactly one batch.
        for (int i = 0; i < 3; ++i)
            exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
                 "price, summary_price) values (?, 301, ?, 11, ?, 1, 110, 110)",
                 {401 + i, 201 + i, i + 1});
        // The only mark belongs to row 401, so it shows whether marks travel with their row when
        // the row changes invoice.
        exec("insert into out_invoices_marks (id, id_out_invoices_rows, barcode) values (501, 401, '0104600000000000215AA')");
    }
    void TearDown() override
    {
        // The windows are collected first and deleted afterwards. If deleting one also destroys
        // another, its QPointer turns null and the delete does nothing instead of freeing it
        // twice.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TOutInvoiceForm*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        // The windows are gone before the base fixture ends and before the settings object is
        // freed, so neither is pulled from under an open window.
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // Each call makes a new window, even for an invoice that is already open; tests use this to
    // check what a fresh load shows. TearDown deletes the windows. A failed load is reported with
    // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    TOutInvoiceForm* Open(qint64 ID = 301)
    {
        auto* f = static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm")));
        f->SetNoDialog(true);
        EXPECT_TRUE(f->OpenInvoice(ID, 0));
        return f;
    }
    // Counts the rows the window holds in memory, which may differ from the table until the
    // invoice is saved or loaded again.
    static int Rows(TOutInvoiceForm* F) { return F->Data()->TaThis()->RecordCount(); }

    QTemporaryDir appFolder;
    // Must stay below appFolder: members are built in order of declaration and this one reads the
    // folder's path. Destruction runs the other way, so the setting ends before the folder is
    // removed.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    // Plays the user in a modal dialog and returns the dialog's result. A test may replace it
    // between clicks, since it is looked up at the moment a dialog runs.
    std::function<int(QDialog*)> onModal;
    // With no handler set, a dialog is answered as rejected, so an unexpected one cancels its
    // command rather than waiting for a user.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   return onModal ? onModal(d) : int(QDialog::Rejected);
                                               }};
};

// Follows a split from the dialog to the database: three rows with three bases must become three
// invoices of one row, each in its own window, with invoice 301 left in place.
TEST_F(OutInvoiceWindowCommands, ThreeBasesGiveThreeInvoicesInThreeWindows)
{
    TOutInvoiceForm* f = Open();
    ASSERT_EQ(Rows(f), 3);
    // The dialog offers the rows' bases; all three checked, one invoice each.
    onModal = [](QDialog* d) {
        // The handler returns an int, so it can't use ASSERT. A wrong dialog is recorded as a
        // failure and then rejected, before the pointer is used.
        auto* dialog = qobject_cast<TDivNaklDialog*>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        auto* tree = dialog->findChild<TTreeViewHelperDocReasons*>();
        // Nodes without a check box are passed over. Basis 8 must be disabled although it is the
        // invoice's own: the dialog goes by the bases of the batches behind the rows. If the tree
        // lacked 20 to 22 the loop would check nothing, and the count of new windows would catch
        // it.
        for (TTreeNode* n : dialog->ListDocReasons->AllNodes())
            if (n->CheckType != TCheckType::ctNone && n->Data.ID >= 20 && n->Data.ID <= 22) {
                EXPECT_FALSE(n->isDisabled()) << n->Data.ID;
                tree->SetChecked(n->Data.ID, Qt::Checked);
            } else if (n->Data.ID == 8) {
                EXPECT_TRUE(n->isDisabled()) << "a basis of no row";
            }
        // The first box chooses the split by basis, the second asks for a separate invoice per
        // checked basis.
        dialog->CheckOsnov->setChecked(true);
        dialog->CheckManyNakl->setChecked(true);
        return int(QDialog::Accepted);
    };
    // The dialog is answered inside the click, so the new windows already exist when it returns.
    f->findChild<QToolButton*>(QStringLiteral("SpButtonDivNakl"))->click();
    QList<TOutInvoiceForm*> made;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* o = qobject_cast<TOutInvoiceForm*>(w); o && o != f)
            made << o;
    ASSERT_EQ(made.size(), 3);
    // A set drops duplicates, so a size of 3 proves that the windows show three different invoices
    // and not one of them twice.
    QSet<qint64> ids;
    for (TOutInvoiceForm* o : made) {
        EXPECT_EQ(Rows(o), 1);
        EXPECT_TRUE(o->IsOpened());
        ids << o->GetActiveID();
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains(301));
    // The old invoice was loaded again, empty now.
    EXPECT_EQ(f->GetActiveID(), 301);
    EXPECT_EQ(Rows(f), 0);
    // Asks the database, not the windows. Mark 501 must now hang on a row outside invoice 301,
    // which means it moved together with row 401.
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select count(*) from out_invoices_marks where id_out_invoices_rows in "
                                           "(select id from out_invoices_rows where id_out_invoices <> 301)"),
                            {}, &db())
                  .toInt(),
              1);
    // The dialog's choice is kept in the application settings for the next time. The default of 0
    // makes a missing key fail the check.
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TOutInvoiceForm"), QStringLiteral("DivNaklItemIndex"), 0), 5);
}

// The rows selected in the grid are the rows of a split by selection.
TEST_F(OutInvoiceWindowCommands, SelectedRowsGoToTheNewInvoice)
{
    TOutInvoiceForm* f = Open();
    ASSERT_EQ(Rows(f), 3);
    f->Data()->TaThis()->First();
    // First puts the cursor on one record and ToggleSelect selects it, so exactly one of the three
    // rows is offered to the split.
    f->RowsUnits().Rows->ToggleSelect();
    onModal = [](QDialog* d) {
        auto* dialog = qobject_cast<TDivNaklDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        // The kind of split is set directly, so no basis has to be checked in the tree.
        dialog->SetItemIndex(TInInvoiceSplit::dtSelect);
        return int(QDialog::Accepted);
    };
    f->findChild<QToolButton*>(QStringLiteral("SpButtonDivNakl"))->click();
    QList<TOutInvoiceForm*> made;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* o = qobject_cast<TOutInvoiceForm*>(w); o && o != f)
            made << o;
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(Rows(made.first()), 1);
    // The selected row left and the other two stayed: 3 = 1 + 2.
    EXPECT_EQ(Rows(f), 2);
}

// An invoice with unsaved changes must be refused before the dialog appears, not after it has been
// answered.
TEST_F(OutInvoiceWindowCommands, ChangedInvoiceIsNotSplit)
{
    TOutInvoiceForm* f = Open();
    f->SetInvoiceChanged();
    int shown = 0;
    // The handler would accept, so if the refusal were lost the test would see a dialog counted.
    onModal = [&](QDialog*) { return ++shown, int(QDialog::Accepted); };
    f->findChild<QToolButton*>(QStringLiteral("SpButtonDivNakl"))->click();
    EXPECT_EQ(shown, 0);
    // Only the seeded invoice 301 is in the table; a split would have added to it.
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select count(*) from out_invoices"), {}, &db()).toInt(), 1);
}

// Stands in for the contract list: returns the id put into Choice and keeps the organization it
// was asked about. The first argument is ignored.
class StandInContracts : public IOutInvoiceContractPicker
{
public:
    qint64 GetContractOutID(qint64, qint64 OrgID) override
    {
        Org = OrgID;
        return Choice;
    }
    qint64 Choice = 0, Org = 0;
};

// Takes the two fields through picking, clearing, saving and loading. Choosing a contract also
// touches the account field, so the order of the clicks matters.
TEST_F(OutInvoiceWindowCommands, ContractAndAccountThroughTheirPickers)
{
    exec("insert into orgs_accounts (id, id_orgs, account, comments) values (61, 1003, '123', 'основной')");
    exec("insert into orgs_accounts (id, id_orgs, account) values (62, 1003, '456')");
    // The contract names account 61, and that link is what lets the choice of a contract fill in
    // the account.
    exec("insert into out_orgs_contracts (id, id_orgs, number_doc, date_doc, comments, id_orgs_accounts) "
         "values (71, 1003, '15', '2024-02-01', 'поставка 2', 61)");
    StandInContracts contracts;
    contracts.Choice = 71;
    // Registered before the window opens and declared after the picker, so on leaving the test the
    // registration ends before the picker it points to.
    const TRegistration<IOutInvoiceContractPicker> registration(&contracts);
    TOutInvoiceForm* f = Open();
    f->findChild<TkmComboEdit*>(QStringLiteral("EditContracts"))->DoClick();
    EXPECT_EQ(contracts.Org, 1003);
    EXPECT_EQ(f->State().ContractID, 71);
    // The text is the number, the comment in brackets and then what follows "от ", which is left
    // unchecked here.
    EXPECT_TRUE(f->findChild<TkmComboEdit*>(QStringLiteral("EditContracts"))->text().startsWith(QStringLiteral("15 (поставка 2) от ")));
    // The contract's account filled the empty field.
    EXPECT_EQ(f->State().OrgsAccountID, 61);
    // An account with a comment is shown as comment and number; account 62 below has no comment
    // and shows its number alone.
    EXPECT_EQ(f->findChild<TkmComboEdit*>(QStringLiteral("EditOrgsAccounts"))->text(), QStringLiteral("основной : 123"));
    EXPECT_TRUE(f->DocIsChanged());
    // The account picker: the second account, then "Без выбора".
    onModal = [](QDialog* d) {
        auto* p = qobject_cast<TGetOrgAccountForm*>(d);
        EXPECT_NE(p, nullptr);
        if (!p)
            return int(QDialog::Rejected);
        // Both accounts of organization 1003 must be offered, not just the one in the field.
        EXPECT_EQ(p->GridSheta->rowCount(), 2);
        p->Locate(62);
        return int(QDialog::Accepted);
    };
    f->findChild<TkmComboEdit*>(QStringLiteral("EditOrgsAccounts"))->DoClick();
    EXPECT_EQ(f->State().OrgsAccountID, 62);
    EXPECT_EQ(f->findChild<TkmComboEdit*>(QStringLiteral("EditOrgsAccounts"))->text(), QStringLiteral("456"));
    // The form has its own result for "no choice", separate from a rejected dialog. It clears the
    // account to 0.
    onModal = [](QDialog*) { return int(TGetOrgAccountForm::mrNo); };
    f->findChild<TkmComboEdit*>(QStringLiteral("EditOrgsAccounts"))->DoClick();
    EXPECT_EQ(f->State().OrgsAccountID, 0);
    EXPECT_TRUE(f->findChild<TkmComboEdit*>(QStringLiteral("EditOrgsAccounts"))->text().isEmpty());
    // Saved with the header and shown again on loading.
    f->findChild<TkmComboEdit*>(QStringLiteral("EditContracts"))->DoClick();
    // The contract was picked again just before, while the account was empty, so account 61 came
    // back with it. That is the pair being saved.
    ASSERT_TRUE(f->SaveInvoice()) << f->Data()->MSGResult.toStdString();
    // A second window reads the invoice from the database, so the check can't be met by what the
    // first one still holds in memory.
    TOutInvoiceForm* g = Open();
    EXPECT_EQ(g->State().ContractID, 71);
    EXPECT_EQ(g->findChild<TkmComboEdit*>(QStringLiteral("EditOrgsAccounts"))->text(), QStringLiteral("основной : 123"));
}

// With the block on differing requests set, goods of request 16 don't fit a window marked 15,
// goods of 15 do, and goods with no request at all are let in.
TEST_F(OutInvoiceWindowCommands, RequestMarkOfTheWindow)
{
    // The setting is written through the data module's own settings before the window opens.
    TMyDBIniFile(nullptr, *dm->Ini()).SetBlockDifferentInfoPreq(true);
    TOutInvoiceForm* f = Open();
    f->findChild<QLineEdit*>(QStringLiteral("EditInfoPreq"))->setText(QStringLiteral("15"));
    EXPECT_FALSE(OutInvoiceCheckInfoPreq(f, QStringLiteral("16"), QStringLiteral("Аспирин"), false));
    EXPECT_TRUE(OutInvoiceCheckInfoPreq(f, QStringLiteral("15"), QStringLiteral("Аспирин"), false));
    EXPECT_TRUE(OutInvoiceCheckInfoPreq(f, QString(), QStringLiteral("Аспирин"), false));
    // The save asks the same rules of every row.
    TClientDataSet* rows = f->Data()->TaThis();
    // Row 402 is edited straight in the dataset, past the window's own commands, so the
    // conflicting request is met only by the save.
    ASSERT_TRUE(rows->Locate(QStringLiteral("ID"), 402));
    rows->Edit();
    rows->FieldByName(QStringLiteral("INFO_PREQ"))->SetValue(QStringLiteral("16"));
    rows->Post();
    // The window is told about the change explicitly, because the edit didn't go through its
    // controls.
    f->SetInvoiceChanged();
    EXPECT_FALSE(f->SaveInvoice());
    // A refused save returns false and leaves its reason in MSGResult.
    EXPECT_TRUE(f->Data()->MSGResult.contains(QStringLiteral("Проверка интернет-заявки"))) << f->Data()->MSGResult.toStdString();
}

// Writes each call down as scheme and invoice, such as "415:301", and returns an empty string in
// place of a message.
class RecordingClient : public IInvoiceMdlpClient
{
public:
    QString SendScheme(int Scheme, qint64 ID, TMyWait*) override
    {
        Sent << QStringLiteral("%1:%2").arg(Scheme).arg(ID);
        return QString();
    }
    QStringList Sent;
};

// The first window is opened with no client registered and has the command disabled; the second is
// opened after the registration and has it enabled.
TEST_F(OutInvoiceWindowCommands, MdlpWaitsForItsClientAndSendsTheWindowsInvoice)
{
    TOutInvoiceForm* f = Open();
    EXPECT_FALSE(f->ActionMDLP->isEnabled());
    RecordingClient client;
    const TRegistration<IInvoiceMdlpClient> registration(&client);
    TOutInvoiceForm* g = Open();
    ASSERT_TRUE(g->ActionMDLP->isEnabled());
    // The marks are gathered from the window's invoice: one mark, 501, from the seeded row 401.
    const TInvoiceMdlpState state = OutInvoiceMdlpState(g);
    EXPECT_EQ(state.MarksCount, 1);
    EXPECT_EQ(state.MarkIDs, QList<qint64>{501});
    // One scripted answer for one question. The list of questions is compared whole, so an extra
    // one would fail the test.
    TScriptedQuestions answers({1});
    g->ActionMDLP->trigger();
    EXPECT_EQ(answers.Asked(), QStringList{QStringLiteral("Отправить данные по маркам в МДЛП прямым акцептом (схема 415)?")});
    EXPECT_EQ(client.Sent, QStringList{QStringLiteral("415:301")});
}

// Keeps the three ways of exporting in one list, so a test can check their order and number as
// well as their arguments. DB has to be set before ExportScript is called, since that method also
// writes to the database.
class RecordingExports : public IOutInvoiceExports
{
public:
    QString AutoExport(const QList<qint64>& IDs) override
    {
        // value(0) gives 0 for an empty list, where indexing would be out of range.
        Calls << QStringLiteral("auto %1").arg(IDs.value(0));
        return QString();
    }
    bool ExportWithSettings(bool Ostrel, qint64 ID, QWidget*) override
    {
        Calls << QStringLiteral("%1 %2").arg(Ostrel ? QStringLiteral("ostrel") : QStringLiteral("1c")).arg(ID);
        return true;
    }
    QString ExportScript(qint64 ID, const QString& File, const QString& Name, TDataSet* Rows, bool& NeedReopen) override
    {
        // A missing dataset is written as -1, so it can't be mistaken for an empty one.
        Calls << QStringLiteral("script %1 %2 %3 rows %4").arg(ID).arg(File, Name).arg(Rows ? Rows->RecordCount() : -1);
        // The script changes the invoice and asks for it to be shown again.
        FibExecSQL(QStringLiteral("update out_invoices_rows set quantity = 9 where id = 401"), {}, DB);
        // Tells the caller, through the reference, that the rows it holds are out of date.
        NeedReopen = true;
        return QString();
    }
    QStringList Calls;
    TFbDatabase* DB = nullptr;
};

TEST_F(OutInvoiceWindowCommands, ExportScriptThatAsksForAReloadShowsTheInvoiceAgain)
{
    // The setting's key becomes the menu item's text and its value the script's path. It is
    // written before the window opens, and the menu is searched afterwards.
    TMyDBIniFile(nullptr, *dm->Ini()).WriteString(QStringLiteral("export_invoice_scripts"), QStringLiteral("В бухгалтерию"),
                                                    QStringLiteral("scripts\\export.pas"));
    RecordingExports exports;
    exports.DB = &db();
    const TRegistration<IOutInvoiceExports> registration(&exports);
    TOutInvoiceForm* f = Open();
    QAction* item = nullptr;
    for (QAction* a : f->findChild<QMenu*>(QStringLiteral("ExportPopup"))->actions())
        // The shared settings keep their key names in capitals.
        if (a->text().compare(QStringLiteral("В бухгалтерию"), Qt::CaseInsensitive) == 0)
            item = a;
    // Gathered only for the failure message below, to show what the menu did hold if the item is
    // not there.
    QStringList texts;
    for (QAction* a : f->findChild<QMenu*>(QStringLiteral("ExportPopup"))->actions())
        texts << a->text();
    ASSERT_NE(item, nullptr) << texts.join(u'|').toStdString();
    item->trigger();
    // The script gets the path as stored, the name in capitals and the window's own three rows.
    EXPECT_EQ(exports.Calls, QStringList{QStringLiteral("script 301 scripts\\export.pas В БУХГАЛТЕРИЮ rows 3")});
    ASSERT_TRUE(f->Data()->TaThis()->Locate(QStringLiteral("ID"), 401));
    // The row was seeded with quantity 1 and the script wrote 9 to the table alone, so 9 in the
    // window's dataset proves the reload.
    EXPECT_EQ(f->Data()->TaThis()->FieldByName(QStringLiteral("QUANTITY"))->AsInteger(), 9);
    // The manual export becomes the button's command; an unsaved invoice is refused.
    f->N1C1->trigger();
    EXPECT_EQ(exports.Calls.last(), QStringLiteral("1c 301"));
    EXPECT_EQ(f->findChild<QMenu*>(QStringLiteral("ExportPopup"))->defaultAction(), f->N1C1);
    f->SetInvoiceChanged();
    f->NExportAuto->trigger();
    // Still the script and the 1C export: the automatic one was stopped by the unsaved change
    // before it reached the exporter.
    EXPECT_EQ(exports.Calls.size(), 2);
}

// Notes the storage and goods it was asked about, then offers batch 203 and reports success.
class StandInJoinPicker : public IOutInvoiceJoinPicker
{
public:
    bool PickJoinBatch(qint64 Storage, qint64 Goods, TJoinBatch& Batch, bool& AllRequired) override
    {
        Asked << QStringLiteral("%1:%2").arg(Storage).arg(Goods);
        Batch = {203, 0, {50, 1}, 0};
        AllRequired = false;
        return true;
    }
    QStringList Asked;
};

// Re-links a row to another batch, then checks that an open EGAIS window keeps up when its owner
// loads a different invoice.
TEST_F(OutInvoiceWindowCommands, CardsReLinkedAndTheEgaisWindowFollowsTheInvoice)
{
    StandInJoinPicker picker;
    const TRegistration<IOutInvoiceJoinPicker> registration(&picker);
    // The administrator joins cards.
    user.Admin = true;
    TOutInvoiceForm* f = Open();
    ASSERT_TRUE(f->Data()->TaThis()->Locate(QStringLiteral("ID"), 401));
    f->NJoinOther->trigger();
    // The storage comes from the invoice and the goods from the current row, so the cursor has to
    // stand on the right row before the command runs.
    EXPECT_EQ(picker.Asked, QStringList{QStringLiteral("1001:11")});
    // Row 401 was seeded with batch 201; the picker's batch has taken its place.
    EXPECT_EQ(f->Data()->TaThis()->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt(), 203);
    // The re-linked row has no database id any more, and the invoice counts as changed.
    EXPECT_EQ(f->Data()->TaThis()->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 0);
    EXPECT_TRUE(f->DocIsChanged());

    exec("insert into out_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
         "values (302, '8', ?, 1001, 1003, 8, 1)",
         {QDate::currentDate()});
    // The EGAIS record shares its id with the invoice, and 301 deliberately has none.
    exec("insert into out_invoices_egais (id, sign, url) values (302, 'SIG-302', 'https://check.egais.ru/302')");
    TOutInvoiceForm* g = Open();
    // "Чек в ЕГАИС" (shown with the EGAIS goods filters set).
    TShowEgaisDocParamsForm* view = OutInvoiceShowEgaisDocParams(g, true);
    ASSERT_NE(view, nullptr);
    // The window opens even without a record and then reports invoice 0.
    EXPECT_EQ(view->ID_INVOICE(), 0) << "invoice 301 has no EGAIS record";
    // The same window loads another invoice. Nothing asks for the EGAIS window again, so it must
    // follow through the loading itself.
    ASSERT_TRUE(g->OpenInvoice(302, 0));
    EXPECT_EQ(view->ID_INVOICE(), 302);
    EXPECT_EQ(view->EditSIGN->text(), QStringLiteral("SIG-302"));
}

} // namespace
