// The first incoming invoice of a new database: it saves with the basis the books start with, and
// its «Накладная» and «Счет-фактура» print their standard forms from the file store through the
// program's report manager, exported to PDF as a user does it from the choice window.
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "reports/FR3ManagerUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PdfExport.h"
#include "testkit/TestUser.h"
#include "invoices_in/InInvoiceState.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Drives the real invoice window on the reference books' test database. SetUp registers the module
// and adds a storage, a supplier and two goods whose names and tax numbers are later looked for in
// the printed text. printToPdf() runs a print command through its dialogs and returns the text of
// the PDF, so the checks compare what a user would read on paper.
class InInvoiceStandardFormsTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // The test creates the window by its class name, so the module has to be registered first.
        RegisterInvoicesIn();
        ConnectDM();
        exec("insert into orgs (id, name, is_storage, inn, kpp, address) values (92001, 'Аптека \"Здоровье\"', 1, "
             "'7702000002', '770201001', 'г. Москва, ул. Садовая, 1')");
        exec("insert into orgs (id, name, is_in_orgs, inn, kpp, address) values (92002, 'ООО \"Фармсклад\"', 1, "
             "'7701234567', '770101001', 'г. Москва, ул. Лесная, 5')");
        exec("insert into goods (id, name, units) values (92011, 'Аспирин Кардио таб. п/о 100мг №28', 'уп')");
        exec("insert into goods (id, name, units) values (92012, 'Бинт марлевый стерильный 7м х 14см', 'шт')");
    }
    void TearDown() override
    {
        // The window is destroyed here, while the database connection is still up. Left to the
        // member's destructor, it would outlive RefDMTest::TearDown().
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }

    // A PDF of the print command's standard form.
    QString printToPdf(QAction* Command, const QString& Name, QStringList& Variants)
    {
        const QString pdf = pdfFolder.filePath(Name + QStringLiteral(".pdf"));
        // The answers are prepared before the command is triggered, because trigger() does not
        // return until the modal dialogs are closed. The first answer picks the variant and notes
        // the ones offered, the second names the file.
        TModalAnswers answers({ChooseVariantAndExport(QStringLiteral("По умолчанию"), &Variants), SaveAs(pdf)});
        Command->trigger();
        // Two questions mean that both the choice of variant and the file dialog really appeared.
        EXPECT_EQ(2, answers.Asked) << qPrintable(Name);
        EXPECT_TRUE(QFileInfo::exists(pdf)) << qPrintable(Name) << qPrintable(notices().join(u'\n'));
        return PdfText(pdf);
    }

    QTemporaryDir appFolder;
    // Declared after appFolder, whose path it uses, and before the user and the window, so they
    // already see the program as placed in the temporary folder.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    const TFR3RunnerRegistration fastReport;
    QTemporaryDir pdfFolder;
    std::unique_ptr<TInInvoiceForm> form;
};

TEST_F(InInvoiceStandardFormsTest, FirstInvoiceSavesWithTheStarterBasisAndPrintsItsStandardForms)
{
    // Looked up by code, since the id comes from the starter data and is not fixed by the test.
    const qint64 delivery = value("select id from doc_reasons where code = 'ПОСТУПЛЕНИЕ'").toLongLong();
    ASSERT_NE(0, delivery);
    form.reset(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
    TInInvoiceForm* f = form.get();
    EXPECT_EQ(delivery, f->GetIDDocReason()) << "a new workstation starts with the supplier's delivery";
    // The storage is chosen before the invoice is opened, because an open invoice keeps its
    // storage; the supplier can still be set afterwards.
    f->SetIDStorage(92001);
    ASSERT_TRUE(f->NewOpen());
    f->SetIDORG(92002);
    f->SetNoDialog(true);
    AddRow(*f->Data(), 92011, 3, QStringLiteral("A2301"));
    AddRow(*f->Data(), 92012, 10, QStringLiteral("B77"));
    TClientDataSet* rows = f->Data()->TaThis();
    // The sums agree with the quantities: 3 × 215.40 = 646.20 and 10 × 38.15 = 381.50, together
    // the 1 027,70 expected on both forms.
    const double prices[] = {215.40, 38.15};
    const double sums[] = {646.20, 381.50};
    int i = 0;
    // Prices are matched to rows by position, so the dataset must keep the order in which the rows
    // were added.
    for (rows->First(); !rows->Eof(); rows->Next(), ++i) {
        rows->Edit();
        rows->FieldByName(QStringLiteral("PRICE"))->SetValue(prices[i]);
        rows->FieldByName(QStringLiteral("NDS"))->SetValue(10);
        rows->FieldByName(QStringLiteral("SUMMARY"))->SetValue(sums[i]);
        rows->Post();
    }
    // The rows were filled through the dataset and not through the window's controls, so the
    // window is told of the change before the save.
    f->SetInvoiceChanged();
    ASSERT_TRUE(f->Save()) << qPrintable(f->MSGResult());
    // The test never enters a number; the one the invoice has after the save is looked for in the
    // printed heading.
    const QString number = f->State().Text(TInHeaderText::NumberDoc);
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(delivery, value("select id_doc_reasons from in_invoices where id = ?", {f->GetActiveID()}).toLongLong());
    CloseHints();

    QAction* facture = InControl<QMenu>(f, "MenuPrint")->findChild<QAction*>(QStringLiteral("NFactura"));
    ASSERT_TRUE(facture);
    // Both commands are checked after the save, because unsaved edits keep printing disabled.
    EXPECT_TRUE(InControl<QAction>(f, "ActionPrintNaklad")->isEnabled());
    EXPECT_TRUE(facture->isEnabled());

    QStringList variants;
    const QString invoice = printToPdf(InControl<QAction>(f, "ActionPrintNaklad"), QStringLiteral("in_invoice"), variants);
    EXPECT_EQ(QStringList{QStringLiteral("По умолчанию")}, variants);
    // Compared without regard to case, so a sentence such as the total in words may begin with a
    // capital letter.
    for (const QString& text : {QStringLiteral("ПРИХОДНАЯ НАКЛАДНАЯ № ") + number, QStringLiteral("ООО \"Фармсклад\""),
                                QStringLiteral("ИНН 7701234567"), QStringLiteral("Аптека \"Здоровье\""),
                                QStringLiteral("Поступление от поставщика"), QStringLiteral("Аспирин Кардио"),
                                QStringLiteral("Бинт марлевый"), QStringLiteral("646,20"), QStringLiteral("381,50"),
                                QStringLiteral("1 027,70"), QStringLiteral("одна тысяча двадцать семь рублей"),
                                QStringLiteral("Принял")})
        EXPECT_TRUE(invoice.contains(text, Qt::CaseInsensitive)) << qPrintable(text) << "\n" << qPrintable(invoice);
    EXPECT_FALSE(invoice.contains(QStringLiteral("Unknown"))) << qPrintable(invoice);

    // Emptied because the same list is handed to the second print.
    variants.clear();
    const QString sf = printToPdf(facture, QStringLiteral("in_facture"), variants);
    // The supplier's two tax numbers from SetUp are expected joined by a slash.
    for (const QString& text : {QStringLiteral("СЧЕТ-ФАКТУРА"), QStringLiteral("Продавец: ООО \"Фармсклад\""),
                                QStringLiteral("7701234567/770101001"), QStringLiteral("Покупатель: Аптека \"Здоровье\""),
                                QStringLiteral("Аспирин Кардио"), QStringLiteral("778"), QStringLiteral("796"),
                                QStringLiteral("1 027,70"), QStringLiteral("Всего к оплате"),
                                QStringLiteral("Главный бухгалтер")})
        EXPECT_TRUE(sf.contains(text)) << qPrintable(text) << "\n" << qPrintable(sf);
    EXPECT_FALSE(sf.contains(QStringLiteral("Unknown"))) << qPrintable(sf);
    // Covers both prints: neither may have left a notice for the user.
    EXPECT_TRUE(notices().isEmpty()) << qPrintable(notices().join(u'\n'));
}
