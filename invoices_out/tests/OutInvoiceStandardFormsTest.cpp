// «Накладная» and «Счет-фактура» of an outgoing invoice print the standard forms that a new
// database holds, through the program's report manager, exported to PDF from the choice window.
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "reports/FR3ManagerUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PdfExport.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The fixture puts one stored invoice into the database and opens it in the real window, so the
// test goes the whole way from tables to PDF text. The ids from 93001 up are written out by hand
// because later inserts and the test itself refer to them.
class OutInvoiceStandardFormsTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterInvoicesOut();
        // The connection must stand before the inserts below, which in turn go from the referenced
        // rows to the rows that refer to them: firms and goods, then the invoice, then its rows.
        ConnectDM();
        exec("insert into orgs (id, name, is_storage, inn, kpp, address) values (93001, 'Аптека \"Здоровье\"', 1, "
             "'7702000002', '770201001', 'г. Москва, ул. Садовая, 1')");
        exec("insert into orgs (id, name, is_out_orgs, inn, kpp, address) values (93002, 'ГБУЗ \"Поликлиника № 2\"', 1, "
             "'7703000003', '770301001', 'г. Москва, ул. Полевая, 9')");
        exec("insert into goods (id, name, units) values (93011, 'Нурофен таб. п/о 200мг №10', 'уп')");
        exec("insert into goods (id, name, units) values (93012, 'Шприц 5мл 3-х комп.', 'шт')");
        // The basis is looked up by its code, since its id is whatever the new database gave it.
        // The date is bound as a parameter and is expected back on paper as 15.12.2026.
        exec("insert into out_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (93101, '58', ?, 93001, 93002, (select id from doc_reasons where code = 'ОТГРУЗКА'), 1)",
             {QDate(2026, 12, 15)});
        exec("insert into out_invoices_rows (id_out_invoices, id_goods, quantity, quantity_dnmr, price, nds) "
             "values (93101, 93011, 4, 1, 145.2, 10)");
        exec("insert into out_invoices_rows (id_out_invoices, id_goods, quantity, quantity_dnmr, price, nds) "
             "values (93101, 93012, 20, 1, 9.35, 10)");
    }
    void TearDown() override
    {
        // The window goes first, while the base fixture it was opened under is still standing; the
        // settings file is released last.
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    QString printToPdf(QAction* Command, const QString& Name)
    {
        const QString pdf = pdfFolder.filePath(Name + QStringLiteral(".pdf"));
        // The answers are queued before the command is triggered and are used in turn: first the
        // choice of the variant, then the file name for the PDF.
        TModalAnswers answers({ChooseVariantAndExport(QStringLiteral("По умолчанию")), SaveAs(pdf)});
        Command->trigger();
        EXPECT_EQ(2, answers.Asked) << qPrintable(Name);
        // EXPECT is used because gtest allows ASSERT only in functions that return void; the
        // notices are added to explain a missing file.
        EXPECT_TRUE(QFileInfo::exists(pdf)) << qPrintable(Name) << qPrintable(notices().join(u'\n'));
        return PdfText(pdf);
    }

    QTemporaryDir appFolder;
    // The initialiser reads appFolder, so this member must stay declared after it.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    const TFR3RunnerRegistration fastReport;
    QTemporaryDir pdfFolder;
    std::unique_ptr<TOutInvoiceForm> form;
};

TEST_F(OutInvoiceStandardFormsTest, InvoiceAndFacturePrintTheirStandardForms)
{
    form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
    form->SetNoDialog(true);
    form->SetActiveID(93101);
    ASSERT_TRUE(form->IsOpened()) << qPrintable(notices().join(u'\n'));
    // Printing is refused for an invoice with unsaved changes, so the mark is cleared before the
    // two commands are checked.
    form->SetDocIsChanged(false);
    QAction* facture = form->findChild<QAction*>(QStringLiteral("NFactura"));
    ASSERT_TRUE(facture);
    EXPECT_TRUE(form->ActionPrintNaklad->isEnabled());
    EXPECT_TRUE(facture->isEnabled());

    const QString invoice = printToPdf(form->ActionPrintNaklad, QStringLiteral("out_invoice"));
    // The sums follow from the seeded rows: 4 × 145.20 = 580.80 and 20 × 9.35 = 187.00, together
    // 767.80, printed with a decimal comma. The syringe is matched by the beginning of its name
    // only, so the place of the rest does not matter.
    for (const QString& text : {QStringLiteral("РАСХОДНАЯ НАКЛАДНАЯ № 58 от 15.12.2026"), QStringLiteral("Аптека \"Здоровье\""),
                                QStringLiteral("Покупатель: ГБУЗ \"Поликлиника № 2\""), QStringLiteral("Отгрузка покупателю"),
                                QStringLiteral("Нурофен таб. п/о 200мг №10"), QStringLiteral("Шприц 5мл"),
                                QStringLiteral("580,80"), QStringLiteral("187,00"), QStringLiteral("767,80"),
                                QStringLiteral("Получил")})
        EXPECT_TRUE(invoice.contains(text)) << qPrintable(text) << "\n" << qPrintable(invoice);
    EXPECT_FALSE(invoice.contains(QStringLiteral("Unknown"))) << qPrintable(invoice);

    const QString sf = printToPdf(facture, QStringLiteral("out_facture"));
    for (const QString& text : {QStringLiteral("СЧЕТ-ФАКТУРА № 58 от 15.12.2026"),
                                QStringLiteral("Продавец: Аптека \"Здоровье\""), QStringLiteral("7702000002/770201001"),
                                QStringLiteral("Покупатель: ГБУЗ \"Поликлиника № 2\""), QStringLiteral("Нурофен"),
                                QStringLiteral("767,80"), QStringLiteral("Всего к оплате")})
        EXPECT_TRUE(sf.contains(text)) << qPrintable(text) << "\n" << qPrintable(sf);
    EXPECT_FALSE(sf.contains(QStringLiteral("Unknown"))) << qPrintable(sf);
    // Checked once at the end, so a notice raised by either print fails the test.
    EXPECT_TRUE(notices().isEmpty()) << qPrintable(notices().join(u'\n'));
}
