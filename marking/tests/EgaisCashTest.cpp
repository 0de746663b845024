// EGAIS at the cash desk against the stand-in transport module: the sale cheque of a check's
// bottles, the return cheque after a failed print, a refusal, the counts of EGAIS goods, the
// register of EGAIS goods and the QR script.
#include "marking/EgaisCash.h"
#include "marking/tests/EgaisOutTestSupport.h"

#include "cash/CashGisMT.h"
#include "cash/CashUnit.h"
#include "core/kmStringUtilsCodePage.h"
#include "gui/kmShowHintAlert.h"
#include "platform/dataset/DataSet.h"
#include "services/LogFileUnit.h"

#include <QCheckBox>
#include <memory>

namespace {

// Fixture that gives each test one storage, three goods and an open empty check on its own
// register form. Tests fill the check with Row and then call the cash functions directly on
// form->Check().
class EgaisCashTest : public EgaisOutTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, because the settings and inserts
        // below work on what it prepares.
        EgaisOutTest::SetUp();
        // The goods below are coded to fit these masks: ALC1 matches ALC%, BEER1 matches BEER%,
        // and B1 matches neither, so bread is the row that must stay out of every EGAIS count and
        // cheque.
        Ini().SetFilterNNEgais(QStringLiteral("ALC%"));
        Ini().SetFilterNNEgaisBeer(QStringLiteral("BEER%"));
        Ini().SetEgaisRTL(true);
        storage = Exec("insert into orgs (name, is_storage, inn, kpp, address) values ('Магазин', 1, '7700000002', '770002001', "
                       "'Москва') returning id");
        vodka = Exec("insert into goods (name, code) values ('Водка', 'ALC1') returning id");
        beer = Exec("insert into goods (name, code) values ('Пиво', 'BEER1') returning id");
        bread = Exec("insert into goods (name, code) values ('Хлеб', 'B1') returning id");
        form = std::make_unique<TCashForm>();
        form->SetCurrStorage(storage);
        form->Check()->OpenEmpty();
    }
    void TearDown() override
    {
        // The form is destroyed here by hand. Left to the member's own destructor it would outlive
        // the base TearDown.
        form.reset();
        EgaisOutTest::TearDown();
    }
    // Appends one sold unit straight into the check's dataset. Name is read as UTF-8 because it
    // holds Cyrillic, while Mark and Barcode go through Latin-1 and so must be plain ASCII. Goods
    // without a mark pass an empty string, not null.
    void Row(qint64 Goods, const char* Name, double Price, const char* Mark, const char* Barcode, double Litres)
    {
        TDataSet* rows = form->TaThis();
        rows->Append();
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(Goods);
        rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8(Name));
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(Price));
        rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(QString::fromLatin1(Mark));
        rows->FieldByName(QStringLiteral("BARCODE"))->SetAsString(QString::fromLatin1(Barcode));
        rows->FieldByName(QStringLiteral("LITRES"))->SetAsFloat(Litres);
        rows->Post();
    }
    // Reads the whole step log and drops empty parts, so last() is the latest written line even
    // when the file ends in a line break. A log that cannot be opened gives an empty list, and
    // last() must not be called on that.
    static QStringList StepLog()
    {
        QFile f(TLogFile(QStringLiteral("savecashlog.log")).Filename());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                           : QStringList();
    }
    // Joins header and message with ": " so that one string can be compared with the whole text of
    // an alert.
    static QStringList HintTexts()
    {
        QStringList shown;
        for (TDesktopAlert* a : HintStack()->Alerts())
            shown << a->HeaderText() + QStringLiteral(": ") + a->MessageText();
        return shown;
    }

    qint64 storage = 0, vodka = 0, beer = 0, bread = 0;
    TEgaisCashRegistration registration;
    std::unique_ptr<TCashForm> form;
};

} // namespace

TEST_F(EgaisCashTest, CountsOfAlcoholAndBeer)
{
    // The last argument decides whether beer counts: with beer alone the result is 0 without it
    // and 1 with it. After vodka and bread are added it becomes 1 and 2, as bread never counts.
    Row(beer, "Пиво", 90, "", "4600000000017", 0.5);
    EXPECT_EQ(0, GoodsEgaisCnt(*form->Dm(), *form->Check(), false));
    EXPECT_EQ(1, GoodsEgaisCnt(*form->Dm(), *form->Check(), true));
    EXPECT_FALSE(CashEgaisChequeNeeded(*form->Dm(), *form->Check())) << "beer alone sends no cheque";
    Row(vodka, "Водка", 350, "22N-1", "460123456789", 0.5);
    Row(bread, "Хлеб", 40, "", "", 0);
    EXPECT_EQ(1, GoodsEgaisCnt(*form->Dm(), *form->Check(), false));
    EXPECT_EQ(2, GoodsEgaisCnt(*form->Dm(), *form->Check(), true));
    EXPECT_TRUE(CashEgaisChequeNeeded(*form->Dm(), *form->Check()));
    // The rows stay the same and only the switch changes, so the false result comes from the
    // setting and not from the check's contents.
    Ini().SetEgaisRTL(false);
    EXPECT_FALSE(CashEgaisChequeNeeded(*form->Dm(), *form->Check()));
    // A closed check must count as zero goods rather than raise an error.
    form->Check()->Close();
    EXPECT_EQ(0, GoodsEgaisCnt(*form->Dm(), *form->Check(), true));
}

TEST_F(EgaisCashTest, SaleChequeThenTheReturnAfterAFailedPrint)
{
    Row(vodka, "Водка", 350, "22N-1", "460123456789", 0.5);
    Row(bread, "Хлеб", 40, "", "", 0);
    // The structure works both ways: the test fills the register, shift, number and time, and the
    // call fills Sign, Url, ResultText and ChequeData.
    TCashEgaisCheque sale;
    sale.Kassa = QStringLiteral("KKT-01");
    sale.Shift = QStringLiteral("12");
    sale.Number = 345;
    // The cheque carries this time as day, month, two-digit year, hour and minute: 15 12 26 09 05
    // gives 1512260905. The 7 seconds are dropped.
    sale.ChequeTime = QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7));
    ASSERT_TRUE(CashEgaisSendSale(*form->Check(), sale)) << sale.ResultText.toStdString();
    EXPECT_EQ(QStringLiteral("5A1B2C"), sale.Sign);
    EXPECT_EQ(module.LastTransportId(), sale.Url);
    const QString sent = QString::fromUtf8(Sent().Data);
    EXPECT_EQ(sent, sale.ChequeData);
    EXPECT_TRUE(sent.contains(QStringLiteral("price=\"350.00\""))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("barcode=\"22N-1\"")));
    EXPECT_TRUE(sent.contains(QStringLiteral("volume=\"0.5000\"")));
    EXPECT_TRUE(sent.contains(QStringLiteral("datetime=\"1512260905\"")));
    // Two rows were sold but only the vodka makes a Bottle element.
    EXPECT_EQ(1, sent.count(QStringLiteral("<Bottle")));

    // The print failed: the same rows go back with the same numbers and time.
    ASSERT_TRUE(CashEgaisSendReturn(*form->Check(), sale));
    // Sent() now yields the second upload. What marks it as a return is the negative price;
    // number, time and register repeat the sale because the same structure is passed in again.
    const QString back = QString::fromUtf8(Sent().Data);
    EXPECT_TRUE(back.contains(QStringLiteral("price=\"-350.00\""))) << back.toStdString();
    EXPECT_TRUE(back.contains(QStringLiteral("number=\"345\"")));
    EXPECT_TRUE(back.contains(QStringLiteral("datetime=\"1512260905\"")));
    EXPECT_TRUE(back.contains(QStringLiteral("kassa=\"KKT-01\"")));
    EXPECT_EQ(2, module.Uploads().size());

    CashEgaisKeepAnswer(form->Check()->Inputs.Egais, sale);
    EXPECT_EQ(sale.Url, form->Check()->Inputs.Egais.URL);
    EXPECT_EQ(345, form->Check()->Inputs.Egais.CashNumberDoc);
    EXPECT_EQ(QStringLiteral("KKT-01"), form->Check()->Inputs.Egais.CashSerialNumber);
    // Clearing sets the document number back to 1, not to 0.
    CashEgaisClearAnswer(form->Check()->Inputs.Egais);
    EXPECT_EQ(1, form->Check()->Inputs.Egais.CashNumberDoc);
    EXPECT_EQ(QString(), form->Check()->Inputs.Egais.URL);
}

TEST_F(EgaisCashTest, ARefusedChequeStopsWithItsReason)
{
    Row(vodka, "Водка", 350, "22N-1", "460123456789", 0.5);
    // The module answers with an error element in place of a signature. This answer stays set, so
    // the return at the end of the test is refused too.
    module.SetUploadAnswer(QByteArray("<?xml version=\"1.0\"?><A><error>Неверная подпись</error></A>"));
    TCashEgaisCheque sale;
    sale.Kassa = QStringLiteral("KKT-01");
    sale.ChequeTime = QDateTime::currentDateTime();
    EXPECT_FALSE(CashEgaisSendSale(*form->Check(), sale));
    EXPECT_TRUE(sale.ResultText.contains(QStringLiteral("Неверная подпись"))) << sale.ResultText.toStdString();
    // The same text must reach both the cashier's alert and the step log. The log is compared by
    // its ending, which leaves room for anything written before the message.
    EXPECT_TRUE(HintTexts().contains(QStringLiteral("Ошибка при работе с модулем ЕГАИС (сохранение чека): ") + sale.ResultText))
        << HintTexts().join(u'|').toStdString();
    EXPECT_TRUE(StepLog().last().trimmed().endsWith(QStringLiteral("Ошибка при работе с модулем ЕГАИС (сохранение чека): ")
                                          + sale.ResultText))
        << StepLog().last().toStdString();
    // A refused return also reports false, but its log line has its own wording, which tells the
    // two operations apart.
    EXPECT_FALSE(CashEgaisSendReturn(*form->Check(), sale));
    EXPECT_TRUE(StepLog().last().contains(QStringLiteral("Ошибка при работе с модулем ЕГАИС (отмена чека(1)): ")));
}

TEST_F(EgaisCashTest, TheRegisterOfEgaisGoodsAndTheQRScript)
{
    // Masks are separated by semicolons, so WINE is a second, exact entry beside ALC%.
    Ini().SetFilterNNEgais(QStringLiteral("ALC%;WINE"));
    EXPECT_EQ(-1, GetEgaisDeviceNumber(*form->Dm()));
    // Group 0 lists only B1, which no EGAIS mask covers, so its device 3 must not be picked and
    // the result stays -1.
    AppIniFile().SetCashCheckDeviceGroup(0, QStringLiteral("B1"));
    AppIniFile().SetCashDeviceGroup(0, 3);
    EXPECT_EQ(-1, GetEgaisDeviceNumber(*form->Dm()));
    // The group list is split at commas and the spaces around an entry are ignored: " WINE , Z"
    // still matches WINE and selects device 7.
    AppIniFile().SetCashCheckDeviceGroup(1, QStringLiteral(" WINE , Z"));
    AppIniFile().SetCashDeviceGroup(1, 7);
    EXPECT_EQ(7, GetEgaisDeviceNumber(*form->Dm()));

    // The script checks what it is given.
    const QString script = path(QStringLiteral("qr.pas"));
    // Each check raises its own text, so a failure shows whether the device number, the address or
    // the row count was passed wrongly.
    writeFile(script, "begin\n  if VARDeviceNumber <> 7 then RaiseException('device');\n"
                      "  if VAREgaisURL <> 'TID-9' then RaiseException('url ' + VAREgaisURL);\n"
                      "  if Dataset.RecordCount <> 1 then RaiseException('rows');\nend.\n");
    AppIniFile().SetEgaisQRPrintScript(script);
    Row(vodka, "Водка", 350, "22N-1", "460123456789", 0.5);
    form->SetCashAutonomous(false);
    form->Check()->Inputs.Egais.URL = QStringLiteral("TID-9");
    EXPECT_NO_THROW(EgaisPrintBarcode(*form->Dm(), *form->Check()));
    // A value the script rejects proves that the script really runs and that it receives the URL
    // held in the check.
    form->Check()->Inputs.Egais.URL = QStringLiteral("TID-10");
    try {
        EgaisPrintBarcode(*form->Dm(), *form->Check());
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_TRUE(ExceptionMessage(e).contains(QStringLiteral("url TID-10"))) << ExceptionMessage(e).toStdString();
    }
    // The check still holds TID-10, which the script rejects, so passing without an exception
    // means the script was not run at all.
    form->SetCashAutonomous(true);
    EXPECT_NO_THROW(EgaisPrintBarcode(*form->Dm(), *form->Check())) << "an autonomous register prints no QR receipt";
    // Autonomous mode is switched off again so that it cannot be the reason for the next call's
    // silence.
    form->SetCashAutonomous(false);
    AppIniFile().SetEgaisQRPrintScript(QString());
    EXPECT_NO_THROW(EgaisPrintBarcode(*form->Dm(), *form->Check()));
}
