// The outgoing invoice window on a real database, driven through its interfaces.
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/ConfirmOstatUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InInvoiceOutDoc.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "invoices_in/SelectDocUnit.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Drives the outgoing invoice window against a seeded database: the tests open stored invoice 301
// or start a new one, work the window through its setters and named child widgets, then check what
// it shows, what its data set holds or what was stored. SetUp lays down one small stock picture
// that the expected sums and quantities derive from. Windows come from newForm, which keeps the
// current one in the fixture, and modal dialogs are answered by onModal or, without it, by the
// answers queue. Rights (user) and settings (the application ini and the data module's shared one)
// are set before the window that has to obey them is built.
class OutInvoiceFormTest : public RefDMTest
{
protected:
    // Registration comes before the fixture inserts anything, and parents are inserted before the
    // rows that refer to them: organisations, bases and goods, then the incoming invoice with its
    // batch, then the outgoing invoice with its row and mark.
    void SetUp() override
    {
        RegisterInvoicesIn();
        RegisterInvoicesOut();
        ConnectDM({"OUT_INVOICES_MARKS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_MARKS", "CARDS_PRICES_IN", "CARDS",
                   "IN_INVOICES_ROWS", "IN_INVOICES", "DOC_REASONS", "GOODS", "ORGS", "GOODS_REGISTRIES"});
        // Three organisations tell the roles apart by flag: 1001 is the storage of both invoices,
        // 1003 the customer and 1004 the supplier.
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_out_orgs) values (1003, 'Аптека \"Здоровье\"', 1)");
        exec("insert into orgs (id, name, is_in_orgs) values (1004, 'Поставщик', 1)");
        // Two bases of the same invoice_type 0: 5 stands on the incoming invoice and 8 on the
        // outgoing one, so a test can see which basis a window took over.
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (8, '11', 'Продажа', 0)");
        exec("insert into goods (id, name, nds) values (11, 'Аспирин', 10)");
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '77', ?, 1001, 1004, 5, 1)",
             {QDate::currentDate()});
        // Batch 201 holds 50/1 with a purchase price of 80 and a selling price of 100. Its balance
        // equals its quantity, so the 3 units of outgoing row 401 are not deducted from it; tests
        // that ship the whole balance expect 50, not 47.
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, nds, "
             "balance, balance_dnmr) values (201, 101, 11, 50, 1, 80, 100, 10, 50, 1)");
        // The batch's goods have what is left of it, on the storage and in all.
        exec("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (11, 1001, 50, 1)");
        // The row with a null storage is the total over all storages; with one storage in play it
        // repeats the 50 of storage 1001.
        exec("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (11, null, 50, 1)");
        exec("insert into out_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (301, '7', ?, 1001, 1003, 8, 1)",
             {QDate::currentDate()});
        // Row 401 takes 3 from batch 201 at 110, hence the summary price 330 that the totals panel
        // has to show.
        exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, price, nds, summary_price) "
             "values (401, 301, 201, 11, 3, 1, 110, 10, 330)");
        exec("insert into out_invoices_marks (id, id_out_invoices_rows, barcode, sent_type) values (501, 401, '0104600000000000215AA', 0)");
    }
    // Order matters: the windows go while the data module they read from still exists, then the
    // hints, then the base fixture, and the application ini is released last.
    void TearDown() override
    {
        // The fixture's own window is destroyed here and not left to the member's destructor,
        // which would run only after the base TearDown.
        form.reset();
        // Windows a test made on its way (the paired incoming invoice of a saved transfer) go with
        // the data module they use.
        for (TForm* f : AllForms())
            if (qobject_cast<TInInvoiceForm*>(f))
                delete f;
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // Builds the window through the form registry, as the program does. The argument of reset is
    // evaluated before the old window is deleted, so the two exist together for a moment.
    // Afterwards a pointer from an earlier call is dangling, which is why the loops fetch f anew
    // on each pass.
    TOutInvoiceForm* newForm()
    {
        form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
        return form.get();
    }
    // Looks for an action before a widget, because names such as ActionSave or NDelRecord may
    // belong to a QAction, which is not a QWidget. A name found as neither fails the test and
    // returns false, so a misspelt name cannot pass as a disabled control.
    static bool enabled(QWidget* Form, const QString& Name)
    {
        if (auto* a = Form->findChild<QAction*>(Name))
            return a->isEnabled();
        auto* w = Form->findChild<QWidget*>(Name);
        EXPECT_TRUE(w) << Name.toStdString();
        return w && w->isEnabled();
    }

    // Declared before exeName, whose initializer uses its path; members are destroyed in reverse
    // order, so the folder also outlives that setting.
    QTemporaryDir appFolder;
    // Places the program's executable name inside the temporary folder, so that files located
    // relative to it stay out of the real installation.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TOutInvoiceForm> form;
    // Dialog results handed out in order, one per modal dialog, and consulted only while onModal
    // is empty.
    QList<int> answers;
    // When set, it answers every modal dialog and leaves the answers queue untouched. Handlers
    // here cast the dialog to the type they expect and reject anything else.
    std::function<int(QDialog*)> onModal;
    // Declared last because its lambda reads onModal and answers through this: it is destroyed
    // before them. A dialog nobody prepared for is rejected, so it cannot hang the run waiting for
    // a user.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   if (onModal)
                                                       return onModal(d);
                                                   // takeFirst consumes the answer, so a test that
                                                   // expects two dialogs has to queue two results.
                                                   return answers.isEmpty() ? int(QDialog::Rejected) : answers.takeFirst();
                                               }};
};

} // namespace

// Other windows reach this one through its interfaces, found by qobject_cast, so dropping one from
// the class would break them without a compile error; the loop at the top guards against that.
TEST_F(OutInvoiceFormTest, RegisteredWithInterfacesRightsAndCaptions)
{
    TOutInvoiceForm* f = newForm();
    ASSERT_TRUE(f);
    for (bool has : {qobject_cast<IInterfaceID*>(f) != nullptr, qobject_cast<IInterfaceOpen*>(f) != nullptr,
                     qobject_cast<IInterfaceNumberDoc*>(f) != nullptr, qobject_cast<IInterfaceIDInInvoicesRows*>(f) != nullptr,
                     qobject_cast<IInterfaceOutInvoiceTarget*>(f) != nullptr, qobject_cast<IInterfaceRefGoodsDestination*>(f) != nullptr})
        EXPECT_TRUE(has);
    EXPECT_EQ(QStringLiteral("Расходная накладная: "), f->windowTitle());
    // The rights are looked up by key after registration. The key and both texts are compared
    // literally, so rewording a right has to be matched here.
    const auto right = FindAccessRight(QStringLiteral("OPER:OUT_INVOICES:PRINTCASH"));
    ASSERT_TRUE(right);
    EXPECT_EQ(QStringLiteral("Печать кассового чека"), right->MSG);
    EXPECT_EQ(QStringLiteral("Доступ к кнопке \"печать кассового чека\" в расходной накладной"), right->HINT);
    EXPECT_EQ(QStringLiteral("Разрешить нулевую и отрицательную наценки в накладной"),
              FindAccessRight(QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:NEGATIVE_PERCENT"))->HINT);

    // Opening by id is the path most tests here use: it loads the rows and marks, fills the header
    // and builds the caption from date, number and storage id.
    f->SetActiveID(301);
    ASSERT_TRUE(f->IsOpened());
    EXPECT_EQ(QStringLiteral("Расходная накладная:  от %1 № 7 Склад: 1001").arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))),
              f->windowTitle());
    EXPECT_EQ(1, f->Data()->TaThis()->RecordCount());
    EXPECT_EQ(1, f->Data()->CDSMarks()->RecordCount());
    // 3 pieces at 110 make 330, shown with a decimal comma and two digits.
    EXPECT_EQ(QStringLiteral("330,00"), f->findChild<TOutInvoiceTotalsPanel*>()->LabSumma->text());
    EXPECT_EQ(QStringLiteral("Аптека \"Здоровье\""), f->findChild<QLineEdit*>(QStringLiteral("EditOrg"))->text());
    // Id 0 closes the invoice. The caption returns to its bare prefix and the sum becomes empty
    // text, not a zero amount.
    f->SetActiveID(0);
    EXPECT_FALSE(f->IsOpened());
    EXPECT_EQ(QStringLiteral("Расходная накладная: "), f->windowTitle());
    EXPECT_TRUE(f->findChild<TOutInvoiceTotalsPanel*>()->LabSumma->text().isEmpty());
}

// An empty or non-numeric number reads as 0, as in the incoming window, instead of raising.
TEST_F(OutInvoiceFormTest, NumberDocOfAnEmptyOrNonNumericTextIsZero)
{
    // No invoice is opened: the number is read straight from the editor's text.
    TOutInvoiceForm* f = newForm();
    const struct
    {
        // The whole text has to be a number once outer spaces are dropped: \"12x\" gives 0, not
        // 12, while \" 16 \" gives 16.
        const char* Text;
        int Number;
    } cases[] = {{"", 0}, {"абв", 0}, {"12x", 0}, {"15", 15}, {" 16 ", 16}};
    for (const auto& c : cases) {
        f->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->setText(QString::fromUtf8(c.Text));
        EXPECT_EQ(c.Number, f->GetNumberDoc()) << c.Text;
    }
}

// Each case refuses one right and names controls that have to stay enabled as well as those that
// have to go dark, so a right that switches off too much fails too. Refusing the header right, for
// instance, darkens EditDateDoc but leaves ActionSave and NacenkaButton usable.
TEST_F(OutInvoiceFormTest, RightsEnableTheControls)
{
    const struct
    {
        // The key of the single right withheld in this case; the opening case withholds none of
        // the named ones and so gives the baseline.
        const char* Refused;
        QStringList Enabled;
        // In the baseline EditStorage is listed here although no right is refused: the storage of
        // a stored invoice stays fixed.
        QStringList Disabled;
    } cases[] = {
        {"",
         {"EditDateDoc", "EditManager", "EditConsignee", "CheckShipping", "EditDateShipping", "NacenkaButton", "ActionSave",
          "SpButtonExport", "ActionKart", "SpButtonDivNakl", "SpButtonPrintOtherDoc", "SpButtonDoPeres", "BtnBadSeries"},
         {"EditStorage", "NJoinOther", "BtnPrintCash"}},
        {"OPER:OUT_INVOICES:EDIT:HEADER",
         {"CheckShipping", "NacenkaButton", "ActionSave", "EditOrgAdv", "EditStorageAdv"},
         {"EditDateShipping", "EditDateDoc", "EditManager", "EditConsignee", "EditOrg", "EditDocReason", "SROKEdit",
          "EditNumberFact", "SpButtonPlusFactura", "EditContracts", "EditOrgsAccounts", "LabDateShipping"}},
        {"OPER:OUT_INVOICES:EDIT:BODY", {"EditDateDoc", "ActionSave"}, {"NacenkaButton", "NDelRecord", "NDoubleStr"}},
        {"OPER:OUT_INVOICES:EDIT", {"EditDateDoc"}, {"ActionSave"}},
        {"OPER:OUT_INVOICES:EXPORT", {"NacenkaButton"}, {"SpButtonExport"}},
        {"OPER:OUT_INVOICES:EDIT:BODY:CARDS", {"SpButtonExport"}, {"ActionKart"}},
        {"OPER:OUT_INVOICES:EDIT:BODY:DIVIDEINVOICE", {"ActionKart"}, {"SpButtonDivNakl"}},
        {"OPER:OUT_INVOICES:PRINT", {"SpButtonDivNakl"}, {"SpButtonPrintOtherDoc"}},
        {"УСТАНОВКИ:ПЕЧАТЬ", {"SpButtonDivNakl"}, {"SpButtonPrintOtherDoc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refused);
        // Set before the window is created, so the case holds whether the window reads its rights
        // while being built or while opening the invoice. The conversion from UTF-8 matters for
        // the key written in Cyrillic.
        user.Refused = QStringList{QString::fromUtf8(c.Refused)};
        TOutInvoiceForm* f = newForm();
        f->SetActiveID(301);
        ASSERT_TRUE(f->IsOpened());
        for (const QString& n : c.Enabled)
            EXPECT_TRUE(enabled(f, n)) << n.toStdString();
        for (const QString& n : c.Disabled)
            EXPECT_FALSE(enabled(f, n)) << n.toStdString();
        // Only the body right makes the grid read-only; refusing OPER:OUT_INVOICES:EDIT disables
        // ActionSave but leaves the grid as it was. Wrapping the key in QByteArray compares the
        // text, where two plain char pointers would compare addresses.
        EXPECT_EQ(QByteArray(c.Refused) == "OPER:OUT_INVOICES:EDIT:BODY", f->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->ReadOnly());
    }
    // No invoice open: the header's editors wait, the number and date stay usable.
    user.Refused.clear();
    // The refusals were cleared just above, since the last case would otherwise carry over; what
    // is disabled now is so only because nothing is open.
    TOutInvoiceForm* f = newForm();
    for (const char* n : {"EditDateDoc", "EditNumberDoc", "BtnAddDAy"})
        EXPECT_TRUE(enabled(f, QString::fromLatin1(n))) << n;
    // These controls act on an open invoice, so full rights do not enable them here.
    for (const char* n : {"Grid", "CheckShipping", "EditOrg", "ActionSave", "BtnPrintCash", "SpButtonExport", "ActionKart",
                          "ActionMDLP", "ActionGisMTCheck"})
        EXPECT_FALSE(enabled(f, QString::fromLatin1(n))) << n;
    // The administrator joins cards.
    user.Admin = true;
    // Needs a fresh window after the switch to administrator. The baseline case shows the same
    // action disabled for an ordinary user with nothing refused.
    f = newForm();
    f->SetActiveID(301);
    EXPECT_TRUE(enabled(f, QStringLiteral("NJoinOther")));
}

// One case has all three conditions met and each of the others breaks exactly one, so a condition
// that is no longer checked shows up as a button enabled by mistake.
TEST_F(OutInvoiceFormTest, TheReceiptButtonNeedsACashScriptTheRightAndAnUnchangedInvoice)
{
    const struct
    {
        // Only the script's name goes into the settings; the test creates no such file, so the
        // button's state follows the name alone.
        const char* Script;
        const char* Refused;
        bool Changed;
        bool Enabled;
    } cases[] = {
        {"", "", false, false},
        {"cash.pas", "", false, true},
        {"cash.pas", "OPER:OUT_INVOICES:PRINTCASH", false, false},
        {"cash.pas", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Script << " " << c.Refused << " " << c.Changed);
        // Written in every pass, also when empty, because the ini lives through the whole test and
        // would keep the name from the pass before.
        AppIniFile().WriteString(QStringLiteral("common"), QStringLiteral("cashscriptname"), QString::fromLatin1(c.Script));
        user.Refused = QStringList{QString::fromUtf8(c.Refused)};
        TOutInvoiceForm* f = newForm();
        f->SetActiveID(301);
        if (c.Changed) {
            // Editing a header field marks the invoice as changed, which has to switch the button
            // off in the window that is already open, not just at the next opening.
            f->findChild<QLineEdit*>(QStringLiteral("EditNumberDocExt"))->setText(QStringLiteral("15"));
            EXPECT_TRUE(f->DocIsChanged());
        }
        EXPECT_EQ(c.Enabled, f->findChild<QToolButton*>(QStringLiteral("BtnPrintCash"))->isEnabled());
    }
    // The receipt order needs the payments right and the incoming invoices' print right.
    AppIniFile().WriteString(QStringLiteral("common"), QStringLiteral("cashscriptname"), QString());
    for (const char* refused : {"MONEYS:PAY", "OPER:IN_INVOICES:PRINT", "OPER:OUT_INVOICES:PRINT"}) {
        user.Refused = QStringList{QString::fromUtf8(refused)};
        TOutInvoiceForm* f = newForm();
        f->SetActiveID(301);
        // The third right is the control case: refusing the outgoing print right leaves the
        // receipt order enabled, so the expectation is true for that key alone.
        EXPECT_EQ(QByteArray(refused) == "OPER:OUT_INVOICES:PRINT", f->NPrintPrihOrd->isEnabled()) << refused;
    }
}

// The whole life of a new invoice: header values, opening, a row from a batch, saving, and the
// trace it leaves for the next window.
TEST_F(OutInvoiceFormTest, ANewInvoiceTakesABatchRowAndSavesThroughTheWindow)
{
    TOutInvoiceForm* f = newForm();
    f->SetNoDialog(true);
    // Storage, basis and customer are set before NewOpen, so the new invoice starts with its
    // header already chosen.
    f->SetIDStorage(1001);
    f->SetIDDocReason(8);
    f->SetIDORG(1003);
    ASSERT_TRUE(f->NewOpen());
    // The number is drawn on opening; the test never types one.
    EXPECT_FALSE(f->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->text().isEmpty());
    TRational quantity(4, 1);
    // 4 pieces of batch 201 at 125 give the 500,00 checked below. The price passed in is the one
    // used, not the batch's own selling price of 100.
    f->AddIDInInvoicesRows(201, quantity, Currency::fromDouble(125));
    EXPECT_TRUE(f->DocIsChanged());
    EXPECT_EQ(QStringLiteral("500,00"), f->findChild<TOutInvoiceTotalsPanel*>()->LabSumma->text());
    ASSERT_TRUE(f->Save()) << f->Data()->MSGResult.toStdString();
    // The id is known only after a successful save; a new invoice has 0 until then, as
    // FindingAndCancelling also checks.
    const qint64 id = f->GetActiveID();
    ASSERT_NE(0, id);
    // Read back from the database and not from the window, so these two lines prove what was
    // stored: the quantity and the link to the batch.
    EXPECT_EQ(4, value("select quantity from out_invoices_rows where id_out_invoices = ?", {id}).toLongLong());
    EXPECT_EQ(201, value("select id_in_invoices_rows from out_invoices_rows where id_out_invoices = ?", {id}).toLongLong());
    // The basis is remembered as text under the form's own section of the application ini.
    EXPECT_EQ(QStringLiteral("8"), AppIniFile().ReadString(QStringLiteral("TOutInvoiceForm"), QStringLiteral("LastOsnov"), QString()));
    // The next window starts on the last basis.
    TOutInvoiceForm* g = newForm();
    // This window was given no basis, so 8 can only come from the remembered value. The pointer f
    // is no longer valid here, because newForm replaced its window.
    EXPECT_EQ(8, g->GetIDDocReason());
}

// A saved incoming invoice shipped on through "->Расход" lands in a new outgoing window.
TEST_F(OutInvoiceFormTest, TheIncomingWindowsShipmentLandsInANewOutgoingWindow)
{
    // Owned by the test itself, since the fixture's form member holds only outgoing windows.
    std::unique_ptr<TInInvoiceForm> in(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
    ASSERT_TRUE(in);
    in->SetNoDialog(true);
    in->SetActiveID(101);
    ASSERT_TRUE(in->IsOpened());
    // Put into the window's state and never saved by the test, so finding it in the outgoing
    // window later shows that the header travels from window to window.
    in->State().SetText(TInHeaderText::InfoPreq, QStringLiteral("заявка 9"));
    // Clears the changed flag the edit may have raised, so the shipment starts from an invoice
    // that counts as saved.
    in->SetDocIsChanged(false);
    // Plays the user in the balance dialog: take all rows and ask for a new outgoing invoice.
    onModal = [](QDialog* d) {
        auto* q = qobject_cast<TConfirmOstatForm*>(d);
        if (!q)
            return int(QDialog::Rejected);
        q->CheckALL->setChecked(true);
        q->CheckNewNakl->setChecked(true);
        return int(QDialog::Accepted);
    };
    in->findChild<QToolButton*>(QStringLiteral("SpButtonDoPeres"))->click();
    QPointer<TOutInvoiceForm> out;
    // The click returns no window, so the new one is searched for among the application's
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* o = qobject_cast<TOutInvoiceForm*>(w))
            out = o;
    ASSERT_TRUE(out) << notices().join(u'\n').toStdString();
    // Takes ownership as soon as the window is known to exist, so a later failed assertion still
    // destroys it.
    std::unique_ptr<TOutInvoiceForm> owned(out.data());
    EXPECT_TRUE(out->IsOpened());
    EXPECT_EQ(1001, out->GetIDStorage());
    // Basis 5 is the incoming invoice's own; it is carried over and not replaced by a default.
    EXPECT_EQ(5, out->GetIDDocReason());
    EXPECT_EQ(QStringLiteral("заявка 9"), out->findChild<QLineEdit*>(QStringLiteral("EditInfoPreq"))->text());
    // The incoming number 77 arrives as the external number, not as the number of the new invoice.
    EXPECT_EQ(QStringLiteral("77"), out->findChild<QLineEdit*>(QStringLiteral("EditNumberDocExt"))->text());
    TClientDataSet* rows = out->Data()->TaThis();
    ASSERT_EQ(1, rows->RecordCount());
    rows->First();
    EXPECT_EQ(201, rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt());
    // Taking all means the batch's full balance, 50/1.
    EXPECT_EQ(50, rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt());
    // The rows are only in the window so far; nothing is stored until the user saves.
    EXPECT_TRUE(out->DocIsChanged());
    EXPECT_FALSE(out->findChild<TOutInvoiceTotalsPanel*>()->LabSumma->text().isEmpty());
}

// A look at the window with an open invoice (saved when OST_SHOTS_DIR names a folder).
TEST_F(OutInvoiceFormTest, WindowWithAnOpenInvoice)
{
    TOutInvoiceForm* f = newForm();
    f->resize(1280, 720);
    f->SetActiveID(301);
    ASSERT_TRUE(f->IsOpened());
    f->show();
    // Lets the pending layout and paint events run, so the picture shows a finished window.
    QApplication::processEvents();
    saveShot(f, "o43a-window.png");
}

TEST_F(OutInvoiceFormTest, ANewInvoiceTakesTheDefaultBasisAndItsFactureNumber)
{
    // These settings are shared ones reached through the data module, unlike LastOsnov, which
    // lives in the application ini.
    TMyDBIniFile shared(nullptr, *dm->Ini());
    shared.WriteString(QStringLiteral("common"), QStringLiteral("Defaultosnov"), QStringLiteral("8"));
    const struct
    {
        bool AutoGen, DisableGens, Parallel;
        // The facture number appears only with AutoGen on and DisableGens off. Parallel does not
        // decide whether there is one, only where it comes from.
        bool HasFacture;
    } cases[] = {
        {false, false, false, false},
        {true, false, false, true},
        {true, true, false, false},
        {true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.AutoGen << c.DisableGens << c.Parallel);
        shared.WriteBool(QStringLiteral("common"), QStringLiteral("AutoGenFactura"), c.AutoGen);
        shared.WriteBool(QStringLiteral("common"), QStringLiteral("DisableGensInDocs"), c.DisableGens);
        shared.WriteBool(QStringLiteral("common"), QStringLiteral("ParallelFactura"), c.Parallel);
        TOutInvoiceForm* f = newForm();
        // Clears whatever basis the window started with; NewOpen then has to fill in the default
        // 8.
        f->SetIDDocReason(0);
        f->SetIDStorage(1001);
        ASSERT_TRUE(f->NewOpen());
        EXPECT_EQ(8, f->GetIDDocReason());
        EXPECT_EQ(c.HasFacture, !f->findChild<QLineEdit*>(QStringLiteral("EditNumberFact"))->text().isEmpty()) << f->findChild<QLineEdit*>(QStringLiteral("EditNumberFact"))->text().toStdString();
        // With ParallelFactura no separate number is drawn: the facture repeats the invoice's
        // number.
        if (c.Parallel)
            EXPECT_EQ(f->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->text(), f->findChild<QLineEdit*>(QStringLiteral("EditNumberFact"))->text());
        EXPECT_TRUE(f->findChild<QLineEdit*>(QStringLiteral("EditInfoPreq"))->text().isEmpty());
        // Values the window fills in by itself are not edits, so an untouched new invoice can be
        // closed without counting as changed.
        EXPECT_FALSE(f->DocIsChanged());
    }
    // The button draws a number whatever the settings; with ParallelFactura it is the invoice's.
    TOutInvoiceForm* f = newForm();
    f->SetIDStorage(1001);
    ASSERT_TRUE(f->NewOpen());
    // The loop left ParallelFactura on, so opening already copied the drawn number. Typing 321
    // afterwards makes the two differ, and the match below then shows that the button reads the
    // number as it stands now.
    f->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->setText(QStringLiteral("321"));
    f->findChild<QToolButton*>(QStringLiteral("SpButtonPlusFactura"))->click();
    EXPECT_EQ(QStringLiteral("321"), f->findChild<QLineEdit*>(QStringLiteral("EditNumberFact"))->text());
}

// Choosing a blocked customer warns, also on a stored invoice, and keeps the choice.
TEST_F(OutInvoiceFormTest, ABlockedCustomerIsWarnedOfAndStaysChosen)
{
    // Marks the customer as blocked before the window opens an invoice that already has this
    // customer.
    dm->Orgs().SetOrgAdvVal(1003, QStringLiteral("FilterShippingBlocked"), QStringLiteral("1"));
    TOutInvoiceForm* f = newForm();
    f->SetActiveID(301);
    // Notices from opening are cleared away, so the one examined below belongs to the choice.
    CloseHints();
    f->SetIDORG(1003);
    // SetIDORG only puts the customer in; this call runs what follows a choice made by the user,
    // and the warning is expected from it.
    f->EditOrgUserVibor();
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().contains(
        QStringLiteral("Запрещена отгрузка данному контрагенту, накладная не может быть сохранена с данным контрагентом")))
        << notices().last().toStdString();
    EXPECT_EQ(1003, f->GetIDORG());
}

// After a saved transfer the paired incoming invoice is asked for by P2PType; a sale to a storage
// of the firm by GenerateInInvoicesForExternalDocReasons.
TEST_F(OutInvoiceFormTest, ASavedTransferAsksForItsPairedIncomingInvoice)
{
    // The receiver of the transfer is itself a storage, which is what gives a paired incoming
    // invoice a place to arrive.
    exec("insert into orgs (id, name, is_storage) values (1002, 'Склад Б', 1)");
    exec("insert into doc_reasons (id, code, name, invoice_type) values (9, 'PR', 'Перемещение', 1)");
    TMyDBIniFile shared(nullptr, *dm->Ini());
    const struct
    {
        qint64 Basis;
        int P2P;
        bool External;
        bool DisableP2p;
        int Emitted;
        // False means the paired invoice is made without a question. The sale case expects true
        // although P2PType is p2pAUTO: a sale goes through the external setting and asks.
        bool Ask;
    } cases[] = {
        {9, p2pAUTO, false, false, 1, false},
        {9, p2pConfirm, false, false, 1, true},
        {9, p2pNone, false, false, 0, false},
        {9, p2pAUTO, false, true, 0, false},
        {8, p2pAUTO, false, false, 0, false},
        {8, p2pAUTO, true, false, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Basis << " " << c.P2P << " " << c.External << " " << c.DisableP2p);
        // Both settings are written on every pass, since a value left from the previous case would
        // change the outcome of this one.
        shared.WriteInteger(QStringLiteral("common"), QStringLiteral("P2PType"), c.P2P);
        shared.WriteBool(QStringLiteral("common"), QStringLiteral("GenerateInInvoicesForExternalDocReasons"), c.External);
        TOutInvoiceForm* f = newForm();
        f->SetNoDialog(true);
        // A switch of this one window: it silences the request even where p2pAUTO would raise it,
        // as the fourth case shows.
        f->State().DisableP2p = c.DisableP2p;
        int emitted = 0;
        bool ask = false;
        // Counts the signals and keeps the last argument, so a request sent twice fails as well as
        // one not sent.
        QObject::connect(f, &TOutInvoiceForm::pairedIncomingNeeded, f, [&](bool Ask) { ++emitted, ask = Ask; });
        f->SetIDStorage(1001);
        f->SetIDDocReason(c.Basis);
        f->SetIDORG(1002);
        ASSERT_TRUE(f->NewOpen());
        TRational quantity(1, 1);
        // One piece per case, six over the whole table, stays far below the batch's 50, so no case
        // is disturbed by a short balance.
        f->AddIDInInvoicesRows(201, quantity, Currency::fromDouble(100));
        f->ActionSaveExecute();
        // The action returns no result, so the cleared changed flag is what tells that the save
        // went through; otherwise an absent signal would prove nothing.
        ASSERT_FALSE(f->DocIsChanged()) << f->Data()->MSGResult.toStdString();
        EXPECT_EQ(c.Emitted, emitted);
        EXPECT_EQ(c.Ask, ask);
    }
}

// "Открыть" finds the invoice of the date, number and storage shown (and basis, when chosen);
// "Отменить" drops the edits and reads the invoice again.
TEST_F(OutInvoiceFormTest, FindingAndCancelling)
{
    TOutInvoiceForm* f = newForm();
    f->SetNoDialog(true);
    f->SetIDStorage(1001);
    f->SetDateDoc(QDate::currentDate());
    f->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->setText(QStringLiteral("7"));
    // Date, number and storage all match invoice 301, whose basis is 8. Only the basis differs, so
    // a miss shows that a chosen basis takes part in the search.
    f->SetIDDocReason(5);
    CloseHints();
    f->findChild<QToolButton*>(QStringLiteral("SpButtonOpen"))->click();
    EXPECT_FALSE(f->IsOpened()) << "another basis";
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Не найден документ с указанными датой,номером, складом, основанием")))
        << notices().last().toStdString();
    // A number of 0 counts as not given, which is refused with its own message before any search.
    f->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->setText(QStringLiteral("0"));
    f->findChild<QToolButton*>(QStringLiteral("SpButtonOpen"))->click();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Нельзя найти накладную без указания даты, номера, склада")))
        << notices().last().toStdString();
    f->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->setText(QStringLiteral("7"));
    f->SetIDDocReason(8);
    f->findChild<QToolButton*>(QStringLiteral("SpButtonOpen"))->click();
    ASSERT_TRUE(f->IsOpened());
    EXPECT_EQ(301, f->GetActiveID());

    // Two kinds of edit, a header text and a deleted row, so the cancel has to restore both the
    // header and the rows.
    f->findChild<QLineEdit*>(QStringLiteral("EditNumberDocExt"))->setText(QStringLiteral("правка"));
    f->Data()->DeleteCurrentRow();
    EXPECT_TRUE(f->DocIsChanged());
    f->findChild<QToolButton*>(QStringLiteral("SpButtonCancel"))->click();
    // The same invoice stays open after the cancel; its single row is back because it was read
    // again from the database.
    EXPECT_EQ(301, f->GetActiveID());
    EXPECT_FALSE(f->DocIsChanged());
    EXPECT_TRUE(f->findChild<QLineEdit*>(QStringLiteral("EditNumberDocExt"))->text().isEmpty());
    EXPECT_EQ(1, f->Data()->TaThis()->RecordCount());
    // A new invoice never saved begins afresh; with none open there is nothing to cancel.
    ASSERT_TRUE(f->NewOpen());
    // A new invoice has nothing stored to go back to: the cancel leaves an invoice open with id 0
    // and empty fields.
    f->findChild<QLineEdit*>(QStringLiteral("EditNumberDocExt"))->setText(QStringLiteral("правка"));
    f->findChild<QToolButton*>(QStringLiteral("SpButtonCancel"))->click();
    EXPECT_TRUE(f->IsOpened());
    EXPECT_EQ(0, f->GetActiveID());
    EXPECT_TRUE(f->findChild<QLineEdit*>(QStringLiteral("EditNumberDocExt"))->text().isEmpty());
    f->CloseInvoice(true);
    EXPECT_FALSE(f->findChild<QToolButton*>(QStringLiteral("SpButtonCancel"))->isEnabled());
    // Called directly because click() does nothing on a disabled button; the handler has its own
    // check and answers with a notice.
    f->SpButtonCancelClick();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Накладная не открыта"))) << notices().last().toStdString();
}

// The number button lists the storage's outgoing invoices; the one taken there opens in the window.
TEST_F(OutInvoiceFormTest, TheNumberButtonOpensAnInvoiceOfTheRegister)
{
    // Dated yesterday on the same storage, so the list has to reach beyond the date of the open
    // invoice to show both.
    exec("insert into out_invoices (id, number_doc, number_doc_ext, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
         "values (302, '8', 'В-8', ?, 1001, 1003, 8, 1)",
         {QDate::currentDate().addDays(-1)});
    TOutInvoiceForm* f = newForm();
    f->SetActiveID(301);
    QString caption;
    qint64 standingOn = 0;
    int listed = 0;
    // The handler only records what the picker shows and the checks come after the click, when the
    // dialog has ended.
    onModal = [&](QDialog* d) {
        auto* picker = qobject_cast<TSelectDocForm*>(d);
        if (!picker)
            return int(QDialog::Rejected);
        caption = picker->windowTitle();
        standingOn = picker->CurrentID();
        listed = picker->ThisGrid->DataSet()->RecordCount();
        // Moves the list to the other invoice; if it is not there the dialog is rejected and the
        // id check below fails instead of the run hanging.
        if (!picker->ThisGrid->DataSet()->Locate(QStringLiteral("ID"), 302))
            return int(QDialog::Rejected);
        picker->BitBtnOk->click();
        return picker->result();
    };
    f->findChild<TkmComboEdit*>(QStringLiteral("EditNumberDoc"))->Button()->click();
    EXPECT_EQ(caption, QStringLiteral("Реестр расходных накладных"));
    // The picker starts on the invoice open in the window, not on the top of its list.
    EXPECT_EQ(standingOn, 301);
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(f->GetActiveID(), 302);
    EXPECT_EQ(f->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->text(), QStringLiteral("8"));
    // The handler refers to this test's local variables, so it is removed before they go out of
    // scope; TearDown still runs with the answerer in place.
    onModal = nullptr;
}

// Categories are data, so the columns follow the table's contents: category 71 has to give a field
// goods_groups_71 and a grid column bound to it.
TEST_F(OutInvoiceFormTest, GoodsGroupCategoriesBecomeColumns)
{
    // Leaves 71 as the only category, and both statements run before the window is built, as the
    // field is expected before any invoice is opened.
    exec("delete from goods_groups_cat");
    exec("insert into goods_groups_cat (id, name) values (71, 'Форма')");
    TOutInvoiceForm* f = newForm();
    EXPECT_TRUE(f->Data()->TaThis()->FindField(QStringLiteral("goods_groups_71")));
    bool found = false;
    for (int i = 0; i < f->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->Columns().Count(); ++i)
        found = found || f->findChild<TkmDBGrid*>(QStringLiteral("Grid"))->Columns()[i]->FieldName() == QStringLiteral("goods_groups_71");
    EXPECT_TRUE(found);
    // An invoice still has to load with the extra field in its data set.
    f->SetActiveID(301);
    EXPECT_TRUE(f->IsOpened());
}

// The pricing dialog's percent stands before the computed mark-up and is kept with the invoice.
TEST_F(OutInvoiceFormTest, TheDialogsPercentIsShownAndKept)
{
    TOutInvoiceForm* f = newForm();
    f->SetNoDialog(true);
    f->SetActiveID(301);
    // Row 401 sells 3 pieces at 110 that cost 80 in batch 201: 3 × 30 = 90 of mark-up on a cost of
    // 240, which is 37,5%.
    EXPECT_EQ(QStringLiteral(" =37,5%"), f->findChild<TOutInvoiceTotalsPanel*>()->LabSummaNacenPerc->text());
    EXPECT_EQ(QStringLiteral("90,00"), f->findChild<TOutInvoiceTotalsPanel*>()->LabSummaNacen->text());
    f->State().InvoicePercent = 10;
    // Assigning the percent to the state does not redraw the panel by itself. The computed 37,5%
    // stays as it was, since no price changed; the dialog's 10% is only put before it.
    f->ShowSummary();
    EXPECT_EQ(QStringLiteral("10%:  =37,5%"), f->findChild<TOutInvoiceTotalsPanel*>()->LabSummaNacenPerc->text());
    // Nothing else in this test edits the invoice, so it is marked as changed explicitly before
    // the save.
    f->SetInvoiceChanged();
    ASSERT_TRUE(f->Save()) << f->Data()->MSGResult.toStdString();
    EXPECT_EQ(10.0, value("select discount_percent from out_invoices where id = 301").toDouble());
    // Closing in between makes the second opening read the percent from the database instead of
    // finding it in the window's state.
    f->SetActiveID(0);
    f->SetActiveID(301);
    EXPECT_EQ(10.0, f->State().InvoicePercent);
}

// An open, shown outgoing invoice of the same storage takes the rows instead of a new window.
TEST_F(OutInvoiceFormTest, TheIncomingWindowsShipmentJoinsAnOpenOutgoingInvoice)
{
    TOutInvoiceForm* target = newForm();
    target->SetActiveID(301);
    target->show();
    std::unique_ptr<TInInvoiceForm> in(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
    in->SetNoDialog(true);
    in->SetActiveID(101);
    ASSERT_TRUE(in->IsOpened());
    bool existEnabled = false;
    onModal = [&](QDialog* d) {
        auto* q = qobject_cast<TConfirmOstatForm*>(d);
        if (!q)
            return int(QDialog::Rejected);
        // Read before the box is ticked: the choice of an existing invoice is offered only because
        // a fitting window is open.
        existEnabled = q->CheckExistNakl->isEnabled();
        q->CheckALL->setChecked(true);
        q->CheckExistNakl->setChecked(true);
        return int(QDialog::Accepted);
    };
    in->findChild<QToolButton*>(QStringLiteral("SpButtonDoPeres"))->click();
    EXPECT_TRUE(existEnabled);
    // The stored row and the shipped one stay separate although both come from batch 201.
    EXPECT_EQ(2, target->Data()->TaThis()->RecordCount());
    EXPECT_TRUE(target->DocIsChanged());
    // Looks through all top-level widgets, hidden ones included, so a second window that was
    // created but never shown is caught too.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TOutInvoiceForm*>(w) && w != target) << "no second window";
}
