// "Печать" of the cash window prints the standard copy of the open check that a new database
// holds, through the program's report manager, exported to PDF from the choice window.
#include "cash/CashCheck.h"
#include "cash/CashPrint.h"
#include "cash/CashUnit.h"
#include "cash/tests/CashFixture.h"
#include "reports/FR3ManagerUnit.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PdfExport.h"

#include <QAction>
#include <QTemporaryDir>

// Prints a two-row check through the print action of the cash window and looks for the expected
// texts in the resulting PDF. The fixture keeps the report runner registration and the output
// folder alive for the whole test. TModalAnswers stands in for the user at the modal windows, so
// it has to exist before the action is triggered.
class CashStandardFormTest : public CashTest
{
protected:
    const TFR3RunnerRegistration fastReport;
    QTemporaryDir pdfFolder;
};

TEST_F(CashStandardFormTest, PrintMakesTheCopyOfTheCheck)
{
    RegisterCashPrintFeature();
    exec("update orgs set inn = '7702000002', address = 'г. Москва, ул. Садовая, 1' where id = 11");
    AppIniFile().SetCurrentStorage(11);
    TCashForm form;
    form.SetStopRestoreCashSession(true);
    form.NewOpen();
    addRow(*form.Check(), 91, 71, "1201", 100, 100, 2);
    addRow(*form.Check(), 92, 72, "2001", 50, 50, 3);
    auto* print = form.findChild<QAction*>(QStringLiteral("ActionPrint"));
    ASSERT_NE(print, nullptr);
    const QString pdf = pdfFolder.filePath(QStringLiteral("cash_check.pdf"));
    {
        // The answers follow the order of the windows: first the variant and its export, then the
        // file name. Asked must reach 2, which shows that both windows came up.
        TModalAnswers answers({ChooseVariantAndExport(QStringLiteral("По умолчанию")), SaveAs(pdf)});
        print->trigger();
        EXPECT_EQ(2, answers.Asked);
    }
    const QString text = PdfText(pdf);
    // The sums follow from the rows: 2 x 100 = 200,00 and 3 x 50 = 150,00, together 350,00.
    for (const QString& part : {QStringLiteral("Аптека 1"), QStringLiteral("ИНН 7702000002"),
                                QStringLiteral("ТОВАРНЫЙ ЧЕК (копия чека)"), QStringLiteral("Товар 1201"),
                                QStringLiteral("Товар 2001"), QStringLiteral("200,00"), QStringLiteral("150,00"),
                                QStringLiteral("Итого: 350,00"), QStringLiteral("Продавец")})
        EXPECT_TRUE(text.contains(part)) << qPrintable(part) << "\n" << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Unknown"))) << qPrintable(text);
}
