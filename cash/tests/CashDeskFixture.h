// A check closed without a window: the check with its unsaved-check file, the session, the desk
// state, the data module, the desk's pay modes and pricing, the closer with the stand-in register's
// printer, and a host whose answers are the cashier's. Bases for cash (601), payment card (603) and a
// row basis (605), a client payment (501), the check split by basis when stored.
#ifndef CASH_TESTS_CASHDESKFIXTURE_H
#define CASH_TESTS_CASHDESKFIXTURE_H

#include "cash/tests/CashDeviceFixture.h"
#include "cash/tests/CashFixture.h"

#include "cash/CashClose.h"
#include "cash/CashCloseState.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPricing.h"
#include "cash/CashPrint.h"
#include "cash/CashRowFill.h"
#include "cash/CashSession.h"
#include "gui/kmWaitUnit1.h"
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"

#include <QDir>

// The cashier's answers and what the close asked of the window.
class TCashTestHost : public ICashCloseHost
{
public:
    TCashCheck* Check = nullptr;
    int DividePayType = -1;
    qint64 TopUpPayment = 0;
    Currency TopUpRest;
    QStringList Asked;
    int NewChecks = 0, Focused = 0;
    bool Running = false;
    Currency StoredTotal;
    QDateTime Time{QDate(2026, 12, 16), QTime(12, 0)};
    // The close gets a wait window (else none); the last one opened.
    bool ShowWait = false;
    TMyWait* Wait = nullptr;

    std::unique_ptr<TMyWait> OpenWait(const QString& Caption) override
    {
        Asked << QStringLiteral("wait: ") + Caption;
        auto wait = ShowWait ? std::make_unique<TMyWait>(Caption) : nullptr;
        Wait = wait.get();
        return wait;
    }
    bool CloseAllowed() override { return !Running; }
    void SetCloseRunning(bool Value) override { Running = Value; }
    QDateTime Now() override { return Time; }
    void CloseEnded(QList<TCashNotice>*) override {}
    int AskDividePayType(const TCashModes&) override
    {
        Asked << QStringLiteral("divide");
        return DividePayType;
    }
    qint64 AskTopUp(qint64, Currency Rest) override
    {
        Asked << QStringLiteral("top-up");
        TopUpRest = Rest;
        return TopUpPayment;
    }
    int AskMessages(TDM&, TDataSet&, qint64) override
    {
        Asked << QStringLiteral("messages");
        return 0;
    }
    int AskKeptReceipt(const QString&, bool) override
    {
        Asked << QStringLiteral("kept receipt");
        return 2;
    }
    int AskDoubt(int, Currency, const QDateTime&) override
    {
        Asked << QStringLiteral("doubt");
        return 0;
    }
    void InputsChanged() override {}
    void FocusGrid() override { ++Focused; }
    void CheckStored(Currency Total) override { StoredTotal = Total; }
    void NewCheck() override
    {
        ++NewChecks;
        Check->Close();
        Check->OpenEmpty();
    }
};

// The books of a desk on a database of its own: pharmacy 11, supplier 23, aspirin 71 with its
// batch 91 of 10 packages (bought at 80, sold at 100), and cash (601) as the default basis.
inline void SeedServerDeskBooks(TFbDatabase& Db)
{
    for (const char* sql :
         {"insert into orgs (id, name, is_storage) values (11, 'Аптека 1', 1)",
          "insert into orgs (id, name, is_supplier) values (23, 'Поставщик', 1)",
          "insert into goods (id, code, name, nds) values (71, '1201', 'Аспирин', 10)",
          "insert into in_invoices (id, date_doc, id_storage, id_orgs, doc_status) values (81, '2024-02-20', 11, 23, 1)",
          "insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, nds, "
          "nds_out) values (91, 81, 71, 10, 1, 80, 100, 10, 10)",
          "insert into doc_reasons (id, code, name) values (601, 'N', 'Наличные')",
          "update or insert into ini (fsection, ident, fvalue) values ('COMMON', 'DEFAULTOSNOV', '601') "
          "matching (fsection, ident)"})
        FibExecSQL(QString::fromUtf8(sql), {}, &Db);
}

// A sale of a desk on its own data module, as a new check of the window: its unsaved-check file
// Name, the check on storage 11 with the register and terminal autonomous (nothing to print), the
// pay modes, pricing and closer. With the window's row fill, the close checks the balances
// through it.
struct TServerDeskSale
{
    TServerDeskSale(TDM& Dm, TMyDBIniFile& Shared, const QString& Name, bool WithFill)
        : Session(Name), Modes(Shared, AppIniFile(), Check), Pricing(Modes, Shared, &Dm.Discounts())
    {
        Check.SetSession(&Session);
        Check.CurrStorage = 11;
        Check.OpenEmpty();
        Check.Inputs.KassaOff = true;
        Check.Inputs.CardsOff = true;
        Host.Check = &Check;
        if (WithFill) {
            Fill = std::make_unique<TCashRowFill>(Dm, Check);
            Fill->Settings = TCashRowFillSettings::Read(Shared, &AppIniFile());
        }
        Desk.Check = &Check;
        Desk.Session = &Session;
        Desk.State = &State;
        Desk.Dm = &Dm;
        Desk.Host = &Host;
        Desk.Modes = &Modes;
        Desk.Pricing = &Pricing;
        Desk.Fill = Fill.get();
        Closer = std::make_unique<TCashCloser>(Desk, nullptr);
    }
    TCashSession Session;
    TCashCheck Check;
    TCashDeskState State;
    TCashTestHost Host;
    TCashModes Modes;
    TCashPricing Pricing;
    std::unique_ptr<TCashRowFill> Fill;
    TCashDesk Desk;
    std::unique_ptr<TCashCloser> Closer;
};

class CashDeskFixture : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        // No unsaved check, print state or sale header of an earlier run.
        QDir(GetAppLocalDataFolder() + QStringLiteral("cashtmp")).removeRecursively();
        RegisterCashDeviceScripts();
        AppIniFile().SetCashPrintDelay(0);
        seedCloseBases();
        shared = std::make_unique<TMyDBIniFile>(nullptr, *dm->Ini());
        shared->WriteString(QStringLiteral("common"), QStringLiteral("Defaultosnov"), QStringLiteral("601"));
        shared->WriteString(QStringLiteral("common"), QStringLiteral("BN1osnov"), QStringLiteral("603"));
        shared->WriteString(QStringLiteral("cash"), QStringLiteral("rosndividebyosn"), QStringLiteral("1"));
        check = std::make_unique<TCashCheck>();
        check->SetSession(&session);
        check->CurrStorage = 11;
        check->OpenEmpty();
        check->Inputs.KassaOff = false;
        host.Check = check.get();
        modes = std::make_unique<TCashModes>(*shared, AppIniFile(), *check);
        pricing = std::make_unique<TCashPricing>(*modes, *shared, &dm->Discounts());
        desk = TCashDesk{};
        desk.Check = check.get();
        desk.Session = &session;
        desk.State = &state;
        desk.Dm = dm.get();
        desk.Host = &host;
        desk.Modes = modes.get();
        desk.Pricing = pricing.get();
        closer = std::make_unique<TCashCloser>(desk, &printer);
    }
    void TearDown() override
    {
        closer.reset();
        pricing.reset();
        modes.reset();
        check.reset();
        shared.reset();
        CashTest::TearDown();
    }
    // An empty new check on an autonomous register and terminal, paid in cash: the close stores
    // without printing.
    void autonomousCheck()
    {
        check->Close();
        check->OpenEmpty();
        check->Inputs = TCashCheckInputs{};
        check->Inputs.KassaOff = true;
        check->Inputs.CardsOff = true;
        check->FDSC_CP_ID_USED = 0;
        check->CurrStorage = 11;
        modes->PayType = TTypeClose::tcNal;
        modes->Mode = TClientMode::cmNone;
    }
    // The certificate as the pay type, with no client payment taken.
    void certificate()
    {
        modes->PayType = TTypeClose::tcSert;
        check->Inputs.PayType = TTypeClose::tcSert;
        check->FID_Payment = 0;
        check->FSummary_Payment = Currency();
        check->FSummary_Payment_Balance = Currency();
        check->Inputs.Paid = Currency();
    }
    // A row of batch 91 (goods 71) or 92 (goods 72) at Price, with its basis and tax type when given.
    void row(qint64 batch, double price, qint64 basis = 0, int tax = 0)
    {
        addCloseRow(*check, batch, price, basis, tax);
    }
    TCashCloseResult close() { return closer->CloseCheck(); }
    static qint64 count(const char* sql) { return FIBQueryValue(QString::fromUtf8(sql), QVariantList{}, &db()).toLongLong(); }
    static QString texts(const TCashCloseResult& R)
    {
        QStringList t;
        for (const TCashNotice& n : R.Notices)
            t << n.Header + QStringLiteral(": ") + n.Text;
        return t.join(u'\n');
    }

    TCashTestHost host;
    TCashDesk desk;
    TCashSession session{QStringLiteral("CashDeskTest")};
    TCashDeskState state;
    TCashCheckPrinter printer;
    std::unique_ptr<TMyDBIniFile> shared;
    std::unique_ptr<TCashCheck> check;
    std::unique_ptr<TCashModes> modes;
    std::unique_ptr<TCashPricing> pricing;
    std::unique_ptr<TCashCloser> closer;
};

#endif // CASH_TESTS_CASHDESKFIXTURE_H
