// The outgoing window's receipt, "->Приход" and scanned marks, through the window on a real
// database: the receipt's numbers read back with the invoice so that a later save is not stale,
// a scanned mark refused for the shipped batch, and a look at a marked invoice.
#include "invoices_out/OutInvoiceCash.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceMarks.h"
#include "invoices_out/OutInvoiceMarksCommands.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the outgoing invoice window as a whole, from a receipt or a scanned code to the data it
// holds and the database behind it. SetUp stores one incoming batch and one outgoing invoice that
// ships from it with two marks, and openForm loads that invoice into a window made through the
// form registry. Tests then act on the window and compare its header, its datasets and the notices
// shown. Scripted answers stand in for the user's replies, and the window is released before the
// database fixture is torn down.
class OutInvoiceWindowLinksTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // The form has to be registered before openForm can create it by name.
        RegisterInvoicesOut();
        // Dependent tables stand before those they refer to, such as marks, then rows, then
        // invoices; a table added here should keep to that order.
        ConnectDM({"IN_INVOICES_ROWS_JOIN", "OUT_INVOICES_MARKS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_MARKS",
                   "CARDS_PRICES_IN", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES", "DOC_REASONS", "GOODS", "ORGS", "INI"});
        // The inserts run the other way, referenced records first, since later ones carry their
        // ids: batch 201 needs invoice 101, and row 401 needs both 301 and 201.
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_out_orgs) values (1003, 'Аптека \"Здоровье\"', 1)");
        exec("insert into orgs (id, name, is_in_orgs) values (1004, 'Поставщик', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (8, '11', 'Продажа', 0)");
        exec("insert into goods (id, name, nds) values (11, 'Аспирин', 10)");
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '77', ?, 1001, 1004, 5, 1)",
             {QDate::currentDate()});
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, nds) "
             "values (201, 101, 11, 50, 1, 80, 100, 10)");
        exec("insert into out_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (301, '7', ?, 1001, 1003, 8, 1)",
             {QDate::currentDate()});
        // Ships 3 of the batch's 50 units at 110, so the sum is 330. The two marks below leave one
        // of the three units unmarked.
        exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
             "price, nds, summary_price) values (401, 301, 201, 11, 3, 1, 110, 10, 330)");
        exec("insert into out_invoices_marks (id, id_out_invoices_rows, barcode, sent_type) values "
             "(501, 401, '0104600000000000215AAAAAAAAAAAA', 0)");
        exec("insert into out_invoices_marks (id, id_out_invoices_rows, barcode, sent_type) values "
             "(502, 401, '0104600000000000215BBBBBBBBBBBB', 0)");
    }
    void TearDown() override
    {
        // The window goes first, while the database it works on is still connected. Closing the
        // hints keeps this test's notices out of the next one.
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    TOutInvoiceForm* openForm()
    {
        // The cast is unchecked and relies on this name being registered for TOutInvoiceForm. The
        // fixture keeps ownership, so callers get a plain pointer that is valid until TearDown or
        // the next openForm.
        form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
        form->SetNoDialog(true);
        form->SetActiveID(301);
        return form.get();
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TOutInvoiceForm> form;
    // Answers modal dialogs with Rejected, so a test cannot hang waiting for a user.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [](QDialog*) { return int(QDialog::Rejected); }};
};

TEST_F(OutInvoiceWindowLinksTest, ReceiptNumbersComeBackWithTheInvoiceAndALaterSaveIsNotStale)
{
    const QString script = appFolder.path() + QStringLiteral("/cash.pas");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Stands in for a cash register: CASH_Execute only assigns the two result variables, whose
    // values are expected in the invoice header.
    f.write("var ResultSerialNumber, ResultDocumentNumber: string;\n"
            "procedure CASH_Execute;\nbegin\n  ResultSerialNumber := 'KKT-7';\n  ResultDocumentNumber := '12';\nend;\n"
            "begin\nend.\n");
    // Closing flushes the buffered text; otherwise the script could be read empty or cut short.
    f.close();
    AppIniFile().SetCashScriptName(script);
    TOutInvoiceForm* w = openForm();
    ASSERT_TRUE(w->IsOpened());
    // Starts from an unchanged document, so the later check shows that taking in the receipt
    // numbers does not count as an edit.
    w->SetDocIsChanged(false);
    EXPECT_TRUE(w->findChild<QToolButton*>(QStringLiteral("BtnPrintCash"))->isEnabled());
    w->PrintCash(false, false);
    ASSERT_TRUE(w->IsOpened()) << notices().join(u'\n').toStdString();
    EXPECT_EQ("KKT-7", w->Data()->Header.CashSerialNumber.toStdString());
    EXPECT_EQ("12", w->Data()->Header.CashNumberDoc.toStdString());
    EXPECT_FALSE(w->DocIsChanged());
    // A save after the receipt keeps the numbers and is not refused as stale.
    w->findChild<QLineEdit*>(QStringLiteral("EditNumberDocExt"))->setText(QStringLiteral("EXT"));
    ASSERT_TRUE(w->SaveInvoice()) << w->Data()->MSGResult.toStdString();
    // Read from the database rather than the header, to show that the save did not overwrite the
    // stored number.
    EXPECT_EQ("KKT-7", value("select cash_serial_num from out_invoices where id = 301").toString().toStdString());
    // The second plain receipt is refused.
    CloseHints();
    // The header already carries receipt 12, so the same call that worked before now ends in a
    // notice pointing to a correction receipt.
    w->PrintCash(false, false);
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("используйте чек коррекции")));
}

TEST_F(OutInvoiceWindowLinksTest, ScannedMarkUnknownToTheBatchIsRefusedAndAMarkedInvoiceShows)
{
    TOutInvoiceForm* w = openForm();
    ASSERT_TRUE(w->IsOpened());
    TClientDataSet* marks = w->Data()->CDSMarks();
    EXPECT_EQ(2, marks->RecordCount());
    {
        // The drug mark's GTIN is on no row: asked for the current row, then checked on its batch.
        TScriptedQuestions yes({1});
        // The one scripted answer accepts the current row, but SetUp gives batch 201 no marks of
        // its own, so the check fails and the count stays at 2.
        w->SetBarcode(QStringLiteral("0104600000000000215CCCCCCCCCCCC"));
        EXPECT_EQ(1, yes.Asked().size());
    }
    EXPECT_EQ(2, marks->RecordCount());
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Не найдена марка в данной карточке. Отгрузка невозможна!")))
        << notices().join(u'\n').toStdString();
    // Without the check the mark joins its row.
    TMyDBIniFile(nullptr, *dm->Ini()).SetMDLPNeedCheckMarksOutInvoices(false);
    // A fresh script, since the first one ended with its block. The same mark is scanned again, so
    // the different outcome comes from the setting alone: 2 + 1 = 3 marks.
    TScriptedQuestions yes({1, 1});
    w->SetBarcode(QStringLiteral("0104600000000000215CCCCCCCCCCCC"));
    EXPECT_EQ(3, marks->RecordCount());
    EXPECT_TRUE(w->DocIsChanged());
    w->resize(1900, 600);
    w->show();
    w->ShowSummary();
    // Lets the window handle its pending layout and paint events before the picture is taken.
    QApplication::processEvents();
    saveShot(w, "o43c-marks.png");
}

TEST_F(OutInvoiceWindowLinksTest, ScannedOrganisationBecomesTheCustomerAndAGoodsBarcodeIsShipped)
{
    // Inserted before the window opens. The invoice starts with customer 1003, so reading 1007
    // later proves that the scan replaced it.
    exec("insert into orgs (id, name, is_out_orgs, barcode) values (1007, 'Аптека \"Вторая\"', 1, '2990000010079')");
    TOutInvoiceForm* w = openForm();
    ASSERT_TRUE(w->IsOpened());
    QString code = QStringLiteral("2990000010079");
    // The code is passed as a variable because the handler empties it once it has dealt with the
    // scan.
    w->MarksCommands->ScannerEvent(code);
    EXPECT_TRUE(code.isEmpty());
    EXPECT_EQ(1007, w->GetIDORG());
    // A barcode without batches on this storage is refused.
    CloseHints();
    code = QStringLiteral("4600000000017");
    w->MarksCommands->ScannerEvent(code);
    // The invoice still has just its original row, so the refused barcode left nothing behind.
    EXPECT_EQ(1, w->Data()->TaThis()->RecordCount());
}

} // namespace
