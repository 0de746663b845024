// Returns at the cash desk against a real database and the stand-in register and terminal: the
// cap at sold less returned (a second return refused, a return stored meanwhile caught in the
// storing transaction), a card refund done and a failing print retried without a second refund,
// the reserve journal one record a line, and the return window.
#include "cash/tests/CashDeviceFixture.h"
#include "cash/tests/CashFixture.h"

#include "cash/CashReturn.h"
#include "cash/CashReturnForm.h"
#include "cash/CashReserveJournal.h"
#include "cash/CashReturnPrint.h"
#include "core/kmStringUtilsCodePage.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>

namespace {

// Takes a return check from filling to storing. NewCheck opens it, SetRowFromOutJournalGoods fills
// it from sold rows, PrintReturnCheck may refund and print it, and StoreInvoice writes it; the
// last test goes the same way through the window. The arithmetic mostly starts from sold row 301,
// three packages at 95. storeReturn runs a whole second return beside the one under test, and
// count reads the tables directly to see what was really stored.
class CashReturnTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        for (const char* table : {"IN_INVOICES_MARKS", "IN_INVOICES_ROWS_JOIN", "DOC_REASONS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        exec("insert into doc_reasons (id, name) values (41, 'Возврат от покупателя')");
        // The stored header takes its id_doc_reasons from these settings. Pay type 1 must stay
        // without a basis, since one test expects storing to fail there.
        TMyDBIniFile(nullptr, *DM->Ini()).SetDocReasonReturnFor(QStringLiteral("Default"), 41);
        TMyDBIniFile(nullptr, *DM->Ini()).SetDocReasonReturnFor(QStringLiteral("BN1"), 41);
        exec("insert into out_invoices (id, date_doc, id_storage) values (201, current_date, 11)");
        // Three packages of the first batch sold at 95.
        exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, "
             "quantity_dnmr, price, nds) values (301, 201, 91, 71, 3, 1, 95, 10)");
        AppIniFile().SetCurrentStorage(11);
    }

    static qint64 count(const char* sql) { return FIBQueryValue(QString::fromUtf8(sql), {}, &db()).toLongLong(); }

    // A stored return of Quantity packages of the sold row.
    qint64 storeReturn(qint64 quantity)
    {
        TCashReturn r(dm.get());
        // Mode 0 writes no journal record; the journal test relies on this to find just one record
        // after two returns.
        r.JournalMode = 0;
        r.NewCheck();
        r.SetRowFromOutJournalGoods(301, TRational(quantity));
        return r.StoreInvoice();
    }
};

TEST_F(CashReturnTest, RowsAreCompletedFromTheSoldRowAndCappedAtSoldLessReturned)
{
    TCashReturn r(dm.get());
    r.JournalMode = 0;
    r.NewCheck();
    r.SetRowFromOutJournalGoods(301, TRational(2));
    TDataSet* rows = r.TableMain();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин"));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt(), 91);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), Currency::fromInt(100));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("QUANTITY_STRING"))->AsString(), QStringLiteral("2"));
    // The refund uses the price of the sold row, 2 x 95 = 190, while PRICE_OUT of 100 gives 200.
    // The 10 between them is what the card test expects as DiscountSummary.
    EXPECT_EQ(r.Summary, Currency::fromInt(190));
    EXPECT_EQ(r.SummaryOut, Currency::fromInt(200));
    // Two of three are in the check: a second row of two is refused, one more is not.
    EXPECT_THROW(r.SetRowFromOutJournalGoods(301, TRational(2)), Exception);
    // The refused row must leave nothing in the check: 3 sold less 2 held leaves 1, and taking it
    // brings the remainder to 0, so the next one fails.
    r.SetRowFromOutJournalGoods(301, TRational(1));
    EXPECT_THROW(r.SetRowFromOutJournalGoods(301, TRational(1)), Exception);
    EXPECT_THROW(r.SetRowFromOutJournalGoods(999, TRational(1)), Exception);

    const qint64 header = r.StoreInvoice();
    // Two additions of the same sold row stay two rows, of 2 and 1, each with its own join.
    EXPECT_EQ(count("select count(*) from in_invoices_rows_join where id_out_invoices_rows = 301"), 2);
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select doc_status from in_invoices where id = ?"), {header}, &db()).toInt(), 1);
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select id_doc_reasons from in_invoices where id = ?"), {header}, &db())
                  .toLongLong(),
              41);

    // Everything sold went back: a second return of the sale is refused.
    TCashReturn again(dm.get());
    again.NewCheck();
    // This check holds no rows yet, so the zero comes from what was stored: 3 sold less 3
    // returned.
    EXPECT_EQ(again.ReturnableQuantity(301), TRational(0, 1));
    EXPECT_THROW(again.SetRowFromOutJournalGoods(301, TRational(1)), Exception);
}

TEST_F(CashReturnTest, PartsOfAPackageAreCappedInTheirOwnFractions)
{
    // Five tenths of a package sold.
    exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, "
         "quantity_dnmr, price, nds) values (302, 201, 91, 71, 5, 10, 10, 10)");
    TCashReturn r(dm.get());
    r.JournalMode = 0;
    r.NewCheck();
    r.SetRowFromOutJournalGoods(302, TRational(3, 10));
    EXPECT_EQ(r.TableMain()->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger(), 10);
    // The price is for a whole package: 3/10 x 10 = 3.
    EXPECT_EQ(r.Summary, Currency::fromInt(3));
    // 3/10 held plus 3/10 more is 6/10, above the 5/10 sold. A whole package fails too, while 2/10
    // fills the cap exactly.
    EXPECT_THROW(r.SetRowFromOutJournalGoods(302, TRational(3, 10)), Exception);
    EXPECT_THROW(r.SetRowFromOutJournalGoods(302, TRational(1)), Exception);
    r.SetRowFromOutJournalGoods(302, TRational(2, 10));
    r.StoreInvoice();
    // An equal fraction is not enough: 2/10 must be stored as 2 over 10, not 1 over 5, or the
    // quantity_dnmr filter would drop it and the sum would be 3 instead of 5.
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select sum(quantity) from in_invoices_rows r join in_invoices_rows_join j on "
                                           "j.id_in_invoices_rows = r.id where j.id_out_invoices_rows = 302 and "
                                           "r.quantity_dnmr = 10"),
                            {}, &db())
                  .toLongLong(),
              5);
}

TEST_F(CashReturnTest, AReturnStoredMeanwhileIsCaughtInTheStoringTransaction)
{
    TCashReturn r(dm.get());
    r.JournalMode = 0;
    r.NewCheck();
    r.SetRowFromOutJournalGoods(301, TRational(2));
    // Another workstation takes two back before this one stores.
    storeReturn(2);
    // Counted after the other return is stored, so a difference could come only from the failed
    // one.
    const qint64 headers = count("select count(*) from in_invoices");
    // All three packages were free when the row was added, so the cap held then. Now one is left
    // and the check asks for two; StoreInvoice has to count again and leave no header behind when
    // it refuses.
    EXPECT_THROW(r.StoreInvoice(), Exception);
    EXPECT_EQ(count("select count(*) from in_invoices"), headers);
    EXPECT_EQ(count("select count(*) from in_invoices_rows_join"), 1);
}

TEST_F(CashReturnTest, StoringErrorsLeaveNothingBehind)
{
    TCashReturn r(dm.get());
    EXPECT_THROW(r.StoreInvoice(), Exception);   // not open
    r.NewCheck();
    try {
        r.StoreInvoice();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Чек пуст!"));
    }
    r.SetRowFromOutJournalGoods(301, TRational(1));
    r.PayType = 1;   // no basis for cashless returns
    EXPECT_THROW(r.StoreInvoice(), Exception);
    EXPECT_EQ(count("select count(*) from in_invoices where id_doc_reasons = 41"), 0);
}

TEST_F(CashReturnTest, ADoneCardRefundIsNotRepeatedWhenThePrintFailsAndIsRetried)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    AppIniFile().SetRTLCreditCardMode(1);
    scripts.Recorder().Watched = {QStringLiteral("IsReturn"), QStringLiteral("Summary"),
                                  QStringLiteral("DiscountSummary")};
    TCashReturn r(dm.get());
    r.JournalMode = 0;
    r.NewCheck();
    r.SetRowFromOutJournalGoods(301, TRational(2));
    r.PayType = 2;
    // The refund runs before the print, so failing the print alone leaves the money returned and
    // no receipt. The retry must start from that state, which CardRefundDone records.
    scripts.Recorder().Fails << QStringLiteral("CASH_Execute");

    EXPECT_FALSE(PrintReturnCheck(r, false));
    EXPECT_TRUE(r.CardRefundDone);
    EXPECT_FALSE(r.ReturnPrinted);
    EXPECT_TRUE(r.OrgAdvInfo.contains(QStringLiteral("4276****1234:MIR")));
    // The rows of a refunded check stay as they are.
    EXPECT_THROW(r.SetRowFromOutJournalGoods(301, TRational(1)), Exception);

    scripts.Recorder().Fails.clear();
    EXPECT_TRUE(PrintReturnCheck(r, false));
    const QList<TDeviceCall> refunds = scripts.Recorder().CallsOf(QStringLiteral("RTLCC_ExecuteReturn"));
    ASSERT_EQ(refunds.size(), 1);
    EXPECT_DOUBLE_EQ(refunds[0].Vars.value(QStringLiteral("DiscountSummary")).toDouble(), 10);
    const QList<TDeviceCall> prints = scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute"));
    // The failed call is recorded as well, so two prints mean one failure and one retry.
    ASSERT_EQ(prints.size(), 2);
    EXPECT_TRUE(prints.last().Vars.value(QStringLiteral("IsReturn")).toBool());
    EXPECT_DOUBLE_EQ(prints.last().Vars.value(QStringLiteral("Summary")).toDouble(), 190);
    EXPECT_EQ(r.Answer.NumberDoc, 101);

    // A printed return is not printed again when its storing is tried again.
    EXPECT_TRUE(PrintReturnCheck(r, false));
    EXPECT_EQ(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size(), 2);
    // The document number answered by the register at printing must reach the stored header.
    const qint64 header = r.StoreInvoice();
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select cash_number_doc from in_invoices where id = ?"), {header}, &db())
                  .toInt(),
              101);
}

TEST_F(CashReturnTest, CardModeDecidesWhetherTheTerminalIsUsed)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    AppIniFile().SetRTLCreditCardMode(0);
    TCashReturn r(dm.get());
    r.JournalMode = 0;
    r.NewCheck();
    r.SetRowFromOutJournalGoods(301, TRational(1));
    r.PayType = 2;
    // Pay type 2 alone does not bring in the terminal: with card mode 0 the check is still
    // printed, but no refund is sent.
    EXPECT_TRUE(PrintReturnCheck(r, false));
    EXPECT_TRUE(scripts.Recorder().CallsOf(QStringLiteral("RTLCC_ExecuteReturn")).isEmpty());
    EXPECT_EQ(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size(), 1);
}

TEST_F(CashReturnTest, TheReserveJournalKeepsOneRecordALine)
{
    TCashReturn r(dm.get());
    r.JournalMode = 1;
    r.NewCheck();
    r.SetRowFromOutJournalGoods(301, TRational(1));
    r.TableMain()->Edit();
    r.TableMain()->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(QStringLiteral("010460000000001121AAA\r\n010460000000001121BBB"));
    r.TableMain()->Post();
    r.StoreInvoice();
    storeReturn(1);

    QFile file(RosnJournalFileName(QDate::currentDate()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = AnsiToString(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);   // the header and the first return's row (the second writes none)
    EXPECT_EQ(lines[0], RosnJournalHeader());
    const QStringList values = lines[1].split(u'\t');
    // Columns count from 0. Index 9 holds the sold price, 95 and not 100; 14 holds the sold row,
    // and 15 is 0 for a return.
    ASSERT_EQ(values.size(), 18);
    EXPECT_EQ(values[6], QStringLiteral("71"));
    EXPECT_EQ(values[9], QStringLiteral("95.00"));
    EXPECT_EQ(values[10], QStringLiteral("Аспирин"));
    EXPECT_EQ(values[14], QStringLiteral("301"));
    EXPECT_EQ(values[15], QStringLiteral("0"));
    EXPECT_EQ(values[16], QStringLiteral("010460000000001121AAA<ENTERSEPARATOR>010460000000001121BBB"));
    // The journal joins both marks into one value, while the database gets a row for each.
    EXPECT_EQ(count("select count(*) from in_invoices_marks"), 2);
}

TEST_F(CashReturnTest, TheWindowStoresWithAnAutonomousRegisterAndKeepsAFailedCheck)
{
    TDeviceScripts scripts("", "");
    TCashReturnForm form;
    form.Return()->JournalMode = 0;
    form.SetCurrStorage(11);
    form.NewOpen();
    EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Чек возврата (")));
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(", Склад: Аптека 1")));
    // With this box checked, saving leaves the devices alone, which the empty call list at the end
    // confirms.
    form.CheckNotKassa->setChecked(true);

    // The window turns the storing error into a hint and a false result, so the same check can be
    // filled and saved afterwards.
    EXPECT_FALSE(form.ActionSaveExecute());
    EXPECT_TRUE(HintTexts().join(u'|').contains(QStringLiteral("Ошибка при сохранении накладной!\rЧек пуст!")));

    TRational two(2);
    form.SetRowFromOutJournalGoods(301, two);
    form.EditOrgAdvInfo->setText(QStringLiteral("Иванов И.И."));
    form.show();
    saveShot(&form, "c49d-return.png");
    EXPECT_TRUE(form.ActionSaveExecute());
    EXPECT_EQ(count("select count(*) from in_invoices_rows_join where id_out_invoices_rows = 301"), 1);
    // Rows left over here could be stored a second time by the next save, so a good save has to
    // open an empty check.
    EXPECT_TRUE(form.Return()->TableMain()->IsEmpty());   // a new check
    EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());
}

} // namespace
