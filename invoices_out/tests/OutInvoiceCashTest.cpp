// The cash receipt of an outgoing invoice through a cash script written by the test (it records
// what it was given and answers with register numbers), and the invoice's cash receipt order.
#include "invoices_out/OutInvoiceCash.h"

#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "dbkit/kmFib.h"
#include "scripting/FastScriptUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/DatabaseSqlTest.h"
#include "testkit/ScriptedQuestions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the cash register. The variables are script globals: the Seen ones copy what the
// host passed in, the Result ones carry the register's answers back to PrintCash. The names read
// but not declared here, such as DOC_TYPE_CLOSE or CurrentSection, must be supplied by the host.
// The closing main block sets Calls to 0 and CASH_Execute adds 1 per receipt, so a count of 2
// shows that the same loaded script served both receipts.
const char* const cashScript = R"(var Calls: Integer;
var SeenKind, SeenSection: Integer;
var SeenClient: Int64;
var SeenSummary: Double;
var SeenCorrection: Boolean;
var SeenSerial, SeenReason: string;
var ResultSerialNumber, ResultSessionNumber, ResultDocumentNumber, ResultSerialNumberFN: string;
var ResultRegNumberFN, ResultDocumentNumberFN, ResultDocumentSignFN: string;

procedure CASH_Execute;
begin
  Calls := Calls + 1;
  SeenKind := DOC_TYPE_CLOSE;
  SeenSection := CurrentSection;
  SeenClient := ClientID;
  SeenSummary := Summary;
  SeenCorrection := IsCorrection;
  SeenSerial := CORRECTION_SERIAL_NUMBER;
  SeenReason := NAME_DOC_REASONS;
  ResultSerialNumber := 'KKT-1';
  ResultSessionNumber := '12';
  ResultDocumentNumber := '345';
  ResultSerialNumberFN := 'FN-9';
  ResultRegNumberFN := 'RN-8';
  ResultDocumentNumberFN := '77';
  ResultDocumentSignFN := 'SIGN';
end;

begin
  Calls := 0;
end.
)";

class OutInvoiceCashTest : public DatabaseSqlTest
{
protected:
    // Tables are cleared children first, links before orders and rows before invoices, so that no
    // row is left pointing at a deleted one. doc_reasons is not emptied: just the range 900 to 999
    // is removed, which the inserts below use.
    void SetUp() override
    {
        clear({"IN_PAYMENT_JOINS", "IN_PAYMENTS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "INI"});
        exec("delete from doc_reasons where id between 900 and 999");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (901, '91', 'Продажа', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (902, '92', 'Безнал', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (903, '93', 'Нигде', 0)");
        exec("insert into out_invoices (id, number_doc, date_doc) values (501, '15', ?)", {QDate(2026, 3, 2)});
        // Quantities are fractions, quantity over quantity_dnmr. This row is worth 3/1 * 10.01 =
        // 30.03 and the next 1/3 * 10 = 3.33, together the 33.36 that the receipt order test
        // writes.
        exec("insert into out_invoices_rows (id, id_out_invoices, quantity, quantity_dnmr, price) values (601, 501, 3, 1, 10.01)");
        exec("insert into out_invoices_rows (id, id_out_invoices, quantity, quantity_dnmr, price) values (602, 501, 1, 3, 10)");
        scriptPath = folder.path() + QStringLiteral("/cash.pas");
        QFile f(scriptPath);
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // script file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cashScript);
        f.close();
        // Works on the test's own connection, so the shared settings live in the INI table cleared
        // above. The cash script's name goes to the local settings instead.
        shared = std::make_unique<TMyDBIniFile>(nullptr, &db());
        AppIniFile().SetCashScriptName(scriptPath);
    }
    // Runs before the members are destroyed, so the shared settings go while the connection is
    // there, and the global local settings go while the temporary folder and the substituted exe
    // name still exist.
    void TearDown() override
    {
        shared.reset();
        FreeAppIniFile();
    }
    // A receipt request for invoice 501. The sum of 40 differs on purpose from the rows' 33.36: a
    // script that sees 40 got the request's sum, not one worked out from the rows. ClientID does
    // not fit in 32 bits.
    TCashReceipt receipt(qint64 Basis = 901, double Sum = 40.0) const
    {
        TCashReceipt r;
        r.InvoiceID = 501;
        r.DateDoc = QDate(2026, 3, 2);
        r.Basis = Basis;
        r.Summary = Currency::fromDouble(Sum);
        r.Summary1 = r.Summary;
        r.ClientName = QStringLiteral("Иванов");
        r.ClientID = 5000000000LL;
        return r;
    }
    // Reads a script global after a run. MainCashScript() is dereferenced unchecked, so call this
    // after a PrintCash that reached the script.
    QVariant seen(TOutInvoiceCash& Cash, const char* Name)
    {
        return Cash.MainCashScript()->GetVariable(QString::fromLatin1(Name));
    }

    // Must stay declared before exeName, whose initializer takes the folder's path. Members are
    // destroyed in reverse, so the folder outlives the setting too.
    QTemporaryDir folder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, folder.path() + QStringLiteral("/shop")};
    QString scriptPath;
    std::unique_ptr<TMyDBIniFile> shared;
    // Declared before noticeHook because the hook appends to it through this; the hook is then
    // destroyed first.
    QStringList shown;
    // Notices are recorded instead of shown, as header, bar, text. Tests can therefore check the
    // header with startsWith and the text with contains.
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& Text, const QString& Header, int, int) {
                                                    shown << Header + u'|' + Text;
                                                }};
};

// Checks each row twice: by calling the two rule functions directly, and through PrintCash by what
// the script saw. A rule that is right but not passed on to the script would fail the second half.
TEST_F(OutInvoiceCashTest, PayKindAndSectionFollowTheConfiguredBases)
{
    struct TCase
    {
        const char* Key;   // shared key holding 902
        const char* Otdel; // local section key set to 4 ("" none)
        qint64 Basis;
        int Kind;
        int Section;
    };
    // In the third row, 902 is stored under DiskontosnovBN and the local OtdelDiskontBN is 4, so
    // basis 902 gives kind 1 and section 4. In the last row the key also holds 902 but the receipt
    // has 903, so no key matches: kind falls to 0 and the section comes from OtdelDefault.
    const TCase cases[] = {
        {"BNosnov", "", 902, 1, 1},               // no section anywhere: 1
        {"BNosnov", "OtdelBN", 902, 1, 4},
        {"DiskontosnovBN", "OtdelDiskontBN", 902, 1, 4},
        {"BN1osnov", "", 902, 2, 1},
        {"PreqosnovSert", "", 902, 3, 1},
        {"Defaultosnov", "OtdelDefault", 902, 0, 4},
        {"BNosnov", "OtdelDefault", 903, 0, 4},   // configured nowhere: cash and the default section
    };
    for (const TCase& c : cases) {
        // The delete goes straight to the table, past the settings object, so ClearCash follows to
        // make it drop values kept from the previous row.
        exec(QStringLiteral("delete from ini"));
        shared->ClearCash();
        // Local settings are not in the INI table and survive the delete, so they are reset by
        // hand. A section of 0 counts as not set: the first row leaves the three at 0 and expects
        // section 1.
        for (const char* k : {"OtdelBN", "OtdelDiskontBN", "OtdelDefault"})
            AppIniFile().WriteInteger(QStringLiteral("common"), QString::fromLatin1(k), 0);
        shared->WriteString(QStringLiteral("common"), QString::fromLatin1(c.Key), QStringLiteral("902"));
        if (*c.Otdel)
            AppIniFile().WriteInteger(QStringLiteral("common"), QString::fromLatin1(c.Otdel), 4);
        SCOPED_TRACE(std::string(c.Key) + " / " + c.Otdel);
        EXPECT_EQ(c.Kind, CashTypeClose(c.Basis, *shared));
        EXPECT_EQ(c.Section, CashSection(c.Basis, 0, *shared, AppIniFile()));
        TOutInvoiceCash cash(&db());
        // The previous row's receipt left its numbers on the invoice, and a plain receipt is
        // refused while they are there.
        exec(QStringLiteral("update out_invoices set cash_serial_num = null, cash_number_doc = null"));
        TCashNumbers n;
        ASSERT_TRUE(cash.PrintCash(receipt(c.Basis), false, false, n)) << shown.join(u'\n').toStdString();
        EXPECT_EQ(c.Kind, seen(cash, "SeenKind").toInt());
        EXPECT_EQ(c.Section, seen(cash, "SeenSection").toInt());
    }
}

// Basis 903 is stored under no key here, so its section depends on the discount percent, the
// second argument of CashSection.
TEST_F(OutInvoiceCashTest, BasisInTwoPairsTakesTheFirstKindAndDiscountPercentPicksItsSection)
{
    shared->WriteString(QStringLiteral("common"), QStringLiteral("BNosnov"), QStringLiteral("902"));
    shared->WriteString(QStringLiteral("common"), QStringLiteral("DiskontosnovBN"), QStringLiteral("902"));
    // Stored with a minus, yet it is the discount of 5 that matches it and gives section 7.
    // Discounts of 3 and 0 do not match and fall back to OtdelDefault, 2.
    shared->WriteString(QStringLiteral("common"), QStringLiteral("DefaultSkProcent"), QStringLiteral("-5"));
    AppIniFile().WriteInteger(QStringLiteral("common"), QStringLiteral("OtdeldefaultSk"), 7);
    AppIniFile().WriteInteger(QStringLiteral("common"), QStringLiteral("OtdelDefault"), 2);
    EXPECT_EQ(1, CashTypeClose(902, *shared));
    EXPECT_EQ(7, CashSection(903, 5, *shared, AppIniFile()));
    EXPECT_EQ(2, CashSection(903, 3, *shared, AppIniFile()));
    EXPECT_EQ(2, CashSection(903, 0, *shared, AppIniFile()));
}

// Follows one invoice through three calls on the same object: a first receipt, a refused repeat
// and a correction. The script's call counter tells which of them reached the register.
TEST_F(OutInvoiceCashTest, PlainReceiptStoresTheAnswersAtOnceAndASecondIsRefused)
{
    TOutInvoiceCash cash(&db());
    TCashNumbers n;
    ASSERT_TRUE(cash.PrintCash(receipt(), false, false, n)) << shown.join(u'\n').toStdString();
    // Filled by position: serial, session and document number, then the four FN values, in the
    // order in which the script sets them.
    const TCashNumbers expected{QStringLiteral("KKT-1"), QStringLiteral("12"), QStringLiteral("345"),
                                QStringLiteral("FN-9"), QStringLiteral("RN-8"), QStringLiteral("77"),
                                QStringLiteral("SIGN")};
    EXPECT_EQ(expected, n);
    // Stored without a save of the invoice, by a second reader.
    EXPECT_EQ(expected, TOutInvoiceCash(&db()).StoredNumbers(501));
    // Cut to 32 bits, 5000000000 would arrive as 705032704.
    EXPECT_EQ(5000000000LL, seen(cash, "SeenClient").toLongLong());
    EXPECT_DOUBLE_EQ(40.0, seen(cash, "SeenSummary").toDouble());
    // The request carries just the basis id 901; the name comes from doc_reasons.
    EXPECT_EQ("Продажа", seen(cash, "SeenReason").toString().toStdString());

    shown.clear();
    EXPECT_FALSE(cash.PrintCash(receipt(), false, false, n));
    // Still 1: the repeat was refused before CASH_Execute was called.
    EXPECT_EQ(1, seen(cash, "Calls").toInt());
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].contains(QStringLiteral("используйте чек коррекции"))) << shown[0].toStdString();

    // A correction runs and leaves the stored numbers as they were.
    ASSERT_TRUE(cash.PrintCash(receipt(), false, true, n));
    EXPECT_EQ(2, seen(cash, "Calls").toInt());
    EXPECT_TRUE(seen(cash, "SeenCorrection").toBool());
    // The request holds no serial number, so the script's correction serial comes from the numbers
    // stored by the first receipt.
    EXPECT_EQ("KKT-1", seen(cash, "SeenSerial").toString().toStdString());
    EXPECT_EQ(expected, cash.StoredNumbers(501));
}

// Each row sets up one reason to refuse and expects exactly one notice, so a refusal must end the
// call and not go on to the next check.
TEST_F(OutInvoiceCashTest, RefusalsComeBeforeTheScriptRuns)
{
    struct TCase
    {
        const char* Name;
        bool Correction;
        double Sum;
        bool Stored;
        bool WithScript;
        const char* Text;
    };
    // The zero total of a correction has stored numbers, otherwise the missing numbers would be a
    // second reason to refuse. The second plain receipt needs them for the opposite reason: there
    // they are what blocks it.
    const TCase cases[] = {
        {"correction without numbers", true, 40, false, true, "Печать чека коррекции невозможна"},
        {"zero total", false, 0, false, true, "Попытка сохранить пустой чек с нулевой суммой. Операция невозможна."},
        {"zero total of a correction", true, 0, true, true, "Попытка сохранить пустой чек с нулевой суммой."},
        {"second plain receipt", false, 40, true, true, "Повторная печать чека невозможна"},
        {"no script", false, 40, false, false, "Не указан скрипт для работы с кассой"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        exec(c.Stored ? QStringLiteral("update out_invoices set cash_serial_num = 'S', cash_number_doc = 'N'")
                      : QStringLiteral("update out_invoices set cash_serial_num = null, cash_number_doc = null"));
        AppIniFile().SetCashScriptName(c.WithScript ? scriptPath : QString());
        // A new object for each row, so that no script compiled earlier can be mistaken for one
        // compiled here.
        TOutInvoiceCash cash(&db());
        shown.clear();
        TCashNumbers n;
        EXPECT_FALSE(cash.PrintCash(receipt(901, c.Sum), false, c.Correction, n));
        ASSERT_EQ(1, shown.size());
        EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.Text))) << shown[0].toStdString();
        // Passes when there is no script object as well as when there is one that has not been
        // compiled; the pointer is tested first.
        EXPECT_FALSE(cash.MainCashScript() && cash.MainCashScript()->IsCompiled());
    }
    // The question answered no: nothing at all.
    AppIniFile().SetCashScriptName(scriptPath);
    exec(QStringLiteral("update out_invoices set cash_serial_num = null, cash_number_doc = null"));
    // Answers the one expected question with 2, which is no. PrintCash asks because its second
    // argument is true here.
    TScriptedQuestions no({2});
    TOutInvoiceCash cash(&db());
    TCashNumbers n;
    EXPECT_FALSE(cash.PrintCash(receipt(), true, false, n));
    EXPECT_EQ(QStringList{QStringLiteral("Распечатать кассовый чек?")}, no.Asked());
    EXPECT_TRUE(cash.StoredNumbers(501).SerialNumber.isEmpty());
}

// Both failures go through the same object, which must pick up the changed script name on the
// second call. Each is reported by a single notice.
TEST_F(OutInvoiceCashTest, ScriptWithoutCashExecuteOrFailingStoresNothing)
{
    // Replaces the script written by SetUp; this has to happen before the first PrintCash loads
    // it.
    QFile f(scriptPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("procedure Other;\nbegin\nend;\nbegin\nend.\n");
    f.close();
    TOutInvoiceCash cash(&db());
    TCashNumbers n;
    EXPECT_FALSE(cash.PrintCash(receipt(), false, false, n));
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].contains(QStringLiteral("CASH_Execute не прописана"))) << shown[0].toStdString();

    const QString broken = folder.path() + QStringLiteral("/broken.pas");
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("procedure CASH_Execute;\nbegin\n  ResultSerialNumber := 1 div 0;\nend;\nbegin\nend.\n");
    b.close();
    AppIniFile().SetCashScriptName(broken);
    shown.clear();
    EXPECT_FALSE(cash.PrintCash(receipt(), false, false, n));
    ASSERT_EQ(1, shown.size());
    // The notice is stored with its header first, so this checks the header and leaves the error's
    // own text open.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Ошибка исполнения скрипта работы с кассой|"))) << shown[0].toStdString();
    EXPECT_TRUE(cash.StoredNumbers(501).SerialNumber.isEmpty());
}

// The script is named in the shared settings and gets the invoice through VAR globals. What it
// leaves in VARNeedChangeParams becomes the result of CashAfterPrint.
TEST_F(OutInvoiceCashTest, ScriptAfterTheReceiptSeesTheInvoiceAndMayAskForChanges)
{
    const QString after = folder.path() + QStringLiteral("/after.pas");
    QFile f(after);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The id is above 32 bits, so a shortened one would fail the comparison. The document number
    // is passed as the text 15 and compared with a number here.
    f.write("begin\n  if (VARID = 5000000001) and (VARNUMBER_DOC = 15) then VARNeedChangeParams := True;\nend.\n");
    f.close();
    TCashAfterPrint p;
    p.DateDoc = QDate(2026, 3, 2);
    p.NumberDoc = QStringLiteral("15");
    p.ID = 5000000001LL;
    EXPECT_FALSE(CashAfterPrint(&db(), p)); // no script named
    shared->WriteString(QStringLiteral("invoice"), QStringLiteral("scriptafterprintcash"), after);
    EXPECT_TRUE(CashAfterPrint(&db(), p));
    // The same script with another id leaves the flag unset, so the true of the previous call must
    // not carry over.
    p.ID = 1;
    EXPECT_FALSE(CashAfterPrint(&db(), p));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
}

// Writes an order, finds it through the invoice and writes it again under the found id with
// another sum and no number.
TEST_F(OutInvoiceCashTest, ReceiptOrderPrintedTwiceLeavesOneOrderWithItsLinks)
{
    EXPECT_EQ(0, FindReceiptOrder(&db(), 501).ID);
    TReceiptOrderData d;
    d.InvoiceID = 501;
    d.Storage = 0;
    d.StorageName = QStringLiteral("Склад");
    d.Org = 0; // a private person: Null, the name instead
    d.OrgName = QStringLiteral("Петров");
    d.NumberDoc = QStringLiteral("ПКО-1");
    d.DateDoc = QDate(2026, 3, 2);
    d.Summary = Currency::fromDouble(33.36);
    d.Nds = Currency::fromDouble(3.03);
    d.DocReasonExt = ReceiptOrderReason(QStringLiteral("15"), QStringLiteral("Ф-1"), d.DateDoc);
    const QString date = DateToStr(d.DateDoc);
    EXPECT_EQ(QStringLiteral("Накладная N 15 от %1\rСчет-фактура N Ф-1 от %1").arg(date).toStdString(), d.DocReasonExt.toStdString());
    // An id of 0 asks for a new order; the returned id is the one later calls must pass to rewrite
    // it.
    const qint64 id = WriteReceiptOrder(&db(), 0, d);
    ASSERT_NE(0, id);
    const TReceiptOrder found = FindReceiptOrder(&db(), 501);
    EXPECT_EQ(id, found.ID);
    EXPECT_EQ("ПКО-1", found.NumberDoc.toStdString());

    d.Summary = Currency::fromDouble(50);
    d.NumberDoc.clear();
    EXPECT_EQ(id, WriteReceiptOrder(&db(), found.ID, d));
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from in_payments"), {}, &db()).toInt());
    // The cleared number is written as null, not as an empty text.
    EXPECT_TRUE(FIBQueryValue(QStringLiteral("select number_doc from in_payments"), {}, &db()).isNull());
    EXPECT_TRUE(FIBQueryValue(QStringLiteral("select id_orgs from in_payments"), {}, &db()).isNull());
    EXPECT_EQ("Петров", FIBQueryValue(QStringLiteral("select nm_org from in_payments"), {}, &db()).toString().toStdString());
    // One link for each of the two invoice rows. Four would mean that the second write added its
    // links without removing the first ones.
    EXPECT_EQ(2, FIBQueryValue(QStringLiteral("select count(*) from in_payment_joins where id_in_payments = ?"), {id}, &db()).toInt());
    EXPECT_DOUBLE_EQ(50.0, FIBQueryValue(QStringLiteral("select sum(summary) from in_payment_joins"), {}, &db()).toDouble());
    // The links add up to the order's 50, not to the rows' 33.36. Row 601 keeps its own 30.03,
    // which leaves 50 - 30.03 = 19.97 for row 602, whose own amount is 3.33.
    EXPECT_DOUBLE_EQ(30.03, FIBQueryValue(QStringLiteral("select summary from in_payment_joins where id_out_invoices_rows = 601"),
                                          {}, &db()).toDouble());
}

} // namespace

// The receipt order's dialog: proposed number or, unnumbered, empty boxes; found again by its links.
#include "invoices_out/OutInvoiceCashOrder.h"
#include "gui/Forms.h"
#include "refbooks/tests/RefDMTest.h"

#include <QDateEdit>
#include <QLineEdit>

namespace {

// Runs the order through its real dialog, with the modal answerer acting as the user: it notes
// what the boxes held on opening and accepts.
class OutInvoiceCashOrderTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"IN_PAYMENT_JOINS", "IN_PAYMENTS", "OUT_INVOICES_ROWS", "OUT_INVOICES"});
        exec("insert into out_invoices (id, number_doc, date_doc) values (501, '15', ?)", {QDate(2026, 3, 2)});
        exec("insert into out_invoices_rows (id, id_out_invoices, quantity, quantity_dnmr, price) values (601, 501, 1, 1, 10)");
    }
    // The sum of 10 equals the single row's 1/1 * 10, and the order's date is the invoice's.
    TReceiptOrderData data() const
    {
        TReceiptOrderData d;
        d.InvoiceID = 501;
        d.OrgName = QStringLiteral("Петров");
        d.DateDoc = QDate(2026, 3, 2);
        d.Summary = Currency::fromInt(10);
        return d;
    }
    QStringList seen;
    // Dialogs of another type are rejected, so an unexpected one cannot be accepted by accident.
    // An invalid date turns into empty text, so empty boxes are recorded as a lone bar.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   auto* f = qobject_cast<TNewPrihOrdForm*>(d);
                                                   if (!f)
                                                       return int(QDialog::Rejected);
                                                   seen << f->Date().toString(Qt::ISODate) + u'|' + f->EditNomer->text();
                                                   return int(QDialog::Accepted);
                                               }};
};

TEST_F(OutInvoiceCashOrderTest, UnnumberedOrderOpensEmptyIsWrittenWithNullNumberAndFoundAgain)
{
    const qint64 id = RunReceiptOrder(dm.get(), data(), 0, true);
    ASSERT_NE(0, id);
    EXPECT_EQ(QStringList{QStringLiteral("|")}, seen);
    EXPECT_TRUE(value("select number_doc from in_payments where id = ?", {id}).isNull());
    // The 0 is passed again, yet the first order's id comes back: the order is found through its
    // link to the invoice, with no number to go by.
    EXPECT_EQ(id, RunReceiptOrder(dm.get(), data(), 0, true));
    EXPECT_EQ(2, seen.size());
    EXPECT_EQ(1, value("select count(*) from in_payments").toInt());
    EXPECT_EQ(1, value("select count(*) from in_payment_joins").toInt());
}

TEST_F(OutInvoiceCashOrderTest, NumberedOrderProposesTheInvoiceDateAndANumber)
{
    const qint64 id = RunReceiptOrder(dm.get(), data(), 0, false);
    ASSERT_EQ(1, seen.size());
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("2026-03-02|"))) << seen[0].toStdString();
    // Together with the check above, this proves that some number was proposed, without fixing
    // which one.
    EXPECT_NE(QStringLiteral("2026-03-02|"), seen[0]);
    // Takes what follows the first bar, the proposed number, which must reach the table unchanged.
    EXPECT_EQ(seen[0].section(u'|', 1), value("select number_doc from in_payments where id = ?", {id}).toString());
}

} // namespace
