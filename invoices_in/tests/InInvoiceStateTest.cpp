// The incoming invoice's state without a window: what the window enables by the invoice and the
// rights, when an edit marks it changed, the header values bound to the window, the number, dates
// and pickers that reach the header at the save, the default without shipping and the basis a
// window begins with.
#include "invoices_in/InInvoiceState.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>

// Tests TInInvoiceState directly over a TInInvoiceData, with no window. The rights are a plain set
// that each test fills, and the Show callbacks record what a window would be told to display. Some
// header values go straight to data.Header, while others wait in the state until StoreHeader(),
// and several tests turn on that difference.
class InInvoiceStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
        // Reads the set at the moment of the question, so a test can change rights at any point
        // and the next call to the state follows it.
        state.HasRight = [this](const QString& Key) { return rights.contains(Key); };
    }

    // A stored invoice of one row, open.
    void OpenStored()
    {
        BeginNew(data, books);
        AddRow(data, books.Goods, 1, QStringLiteral("S1"));
        ASSERT_TRUE(data.SaveInvoice()) << data.MSGResult.toStdString();
        ASSERT_NE(data.ActiveID(), 0);
        // Loads the invoice back by its id, so the test continues with a stored document and not
        // with the new one that was just saved.
        data.Load(data.ActiveID());
    }

    // Adds the returning clause itself, so the statement passed in must be an insert without one.
    qint64 Insert(const QString& sql) { return FibExecSQL(sql + QStringLiteral(" returning id"), {}, &base.db()).toLongLong(); }

    // The order matters: state refers to data, and data to dm, so each is built after what it uses
    // and destroyed before it.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    TInInvoiceData data{&dm};
    TInInvoiceState state{data};
    QSet<QString> rights;
};

namespace {
const QString headerRight = QStringLiteral("OPER:IN_INVOICES:EDIT:HEADER");
const QString bodyRight = QStringLiteral("OPER:IN_INVOICES:EDIT:BODY");
const QString acceptedRight = QStringLiteral("OPER:IN_INVOICES:EDIT:DT_ACCEPTED");
const QString priceRight = QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:PRICE_IMPORTED");
} // namespace

TEST_F(InInvoiceStateTest, AClosedInvoiceEnablesOnlyTheStorageUnlessItIsFixed)
{
    // The editing rights are granted, so whatever stays disabled is disabled because no invoice is
    // open.
    rights = {headerRight, bodyRight, acceptedRight, QStringLiteral("OPER:IN_INVOICES:EDIT")};
    const TInInvoiceEnabling free = state.Enabling(false);
    EXPECT_FALSE(free.Opened || free.HeaderFields || free.OrgAndBasis || free.Accepted || free.Body || free.Save);
    // These two flags run the other way round: true means locked.
    EXPECT_TRUE(free.PriceLocked && free.PriceFirstLocked);
    EXPECT_TRUE(free.Storage);
    // With true passed, the storage counts as fixed and cannot be chosen even while the invoice is
    // closed.
    EXPECT_FALSE(state.Enabling(true).Storage);
    EXPECT_FALSE(state.BodyEditable());
}

TEST_F(InInvoiceStateTest, TheRightsDecideWhatAnOpenInvoiceEnables)
{
    struct Case
    {
        const char* Name;
        // Decides whether the case loads the saved invoice or begins a new one. It matters for the
        // supplier and basis, which a new invoice leaves open without rights and a stored one
        // locks.
        bool Stored;
        bool Imported;
        QSet<QString> Rights;
        // For an ordinary invoice the body right unlocks both prices. An imported one needs more:
        // with bodyRight alone both stay locked, and adding priceRight gives PriceLocked false but
        // PriceFirstLocked still true.
        bool Header, OrgAndBasis, Accepted, Body, PriceLocked, PriceFirstLocked;
    };
    const Case cases[] = {
        {"new, no rights: the supplier and basis still chosen", false, false, {}, false, true, false, false, true, true},
        {"stored, no rights: the supplier and basis locked", true, false, {}, false, false, false, false, true, true},
        {"stored, header only", true, false, {headerRight}, true, true, false, false, true, true},
        {"accepted needs the header's right too", true, false, {acceptedRight, bodyRight}, false, false, false, true,
         false, false},
        {"header and accepted", true, false, {headerRight, acceptedRight}, true, true, true, false, true, true},
        {"imported: prices locked without their rights", true, true, {bodyRight}, false, false, false, true, true, true},
        {"imported: the price's right opens only the price", true, true, {bodyRight, priceRight}, false, false, false,
         true, false, true},
    };
    OpenStored();
    // Kept aside because the cases for a new invoice replace the active one.
    const qint64 stored = data.ActiveID();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Stored)
            data.Load(stored);
        else {
            data.Close();
            BeginNew(data, books);
        }
        // Set after the invoice is loaded or begun, since that fills the header. The 5 is just a
        // nonzero id; zero means not imported.
        data.Header.IdImportInvoice = c.Imported ? 5 : 0;
        rights = c.Rights;
        const TInInvoiceEnabling e = state.Enabling(true);
        EXPECT_TRUE(e.Opened);
        EXPECT_EQ(e.HeaderFields, c.Header);
        EXPECT_EQ(e.OrgAndBasis, c.OrgAndBasis);
        EXPECT_EQ(e.Accepted, c.Accepted);
        EXPECT_EQ(e.Body, c.Body);
        // The separate question must agree with the flag, or the window could show a body as
        // editable that the state refuses.
        EXPECT_EQ(state.BodyEditable(), c.Body);
        EXPECT_EQ(e.PriceLocked, c.PriceLocked);
        EXPECT_EQ(e.PriceFirstLocked, c.PriceFirstLocked);
        EXPECT_FALSE(e.Storage) << "an open invoice keeps its storage";
    }
}

TEST_F(InInvoiceStateTest, AnEditMarksOnlyAnOpenUnchangedInvoiceAndPrintingWaitsForTheSave)
{
    const QString print = QStringLiteral("OPER:IN_INVOICES:PRINT:INVOICE");
    rights = {print};
    EXPECT_FALSE(state.EditMarksChanged()) << "nothing open";
    EXPECT_FALSE(state.PrintEnabled(print));
    BeginNew(data, books);
    // The call only answers whether the edit should mark the invoice; it does not set Changed
    // itself, as the print check that follows still passes.
    EXPECT_TRUE(state.EditMarksChanged());
    // A new invoice with no edits may be printed: it is Changed that blocks printing.
    EXPECT_TRUE(state.PrintEnabled(print));
    EXPECT_FALSE(state.PrintEnabled(QStringLiteral("OPER:IN_INVOICES:PRINT:FACTURA"))) << "without its right";
    // Values put into the window while it is being filled arrive as edits too, and a nonzero
    // Loading keeps them from marking the invoice.
    state.Loading = 1;
    EXPECT_FALSE(state.EditMarksChanged()) << "loading is not the user's edit";
    state.Loading = 0;
    state.Changed = true;
    EXPECT_FALSE(state.EditMarksChanged()) << "already changed";
    EXPECT_FALSE(state.PrintEnabled(print)) << "unsaved edits are not printed";
}

TEST_F(InInvoiceStateTest, AHeaderValueSetThatDiffersIsShownOnceAndWrittenToTheDocument)
{
    QStringList shown;
    // Stand in for the window and record each request to show a value, in order.
    state.ShowText = [&](TInHeaderText Which) { shown << QStringLiteral("text%1").arg(int(Which)); };
    state.ShowDate = [&](TInHeaderDate Which) { shown << QStringLiteral("date%1").arg(int(Which)); };
    EXPECT_TRUE(state.SetText(TInHeaderText::InfoPreq, QStringLiteral("З-17")));
    EXPECT_FALSE(state.SetText(TInHeaderText::InfoPreq, QStringLiteral("З-17")));
    // This text is in the header at once, with no StoreHeader() call, unlike the document's
    // number.
    EXPECT_EQ(data.Header.InfoPreq, QStringLiteral("З-17"));
    EXPECT_TRUE(state.SetText(TInHeaderText::InfoReason, QStringLiteral("по договору")));
    EXPECT_EQ(data.Header.InfoReason, QStringLiteral("по договору"));
    EXPECT_TRUE(data.Header.InfoOrg.isEmpty());
    const QDate day(2026, 3, 9);
    EXPECT_TRUE(state.SetDate(TInHeaderDate::PayDeadline, day));
    EXPECT_EQ(data.Header.PayDeadline, day);
    // February 2026 has 28 days, so this QDate is invalid. Going from 9 March to no date is a
    // change, hence true; clearing again two lines below changes nothing and returns false.
    EXPECT_TRUE(state.SetDate(TInHeaderDate::PayDeadline, QDate(2026, 2, 30))) << "an invalid date clears it";
    EXPECT_TRUE(state.Date(TInHeaderDate::PayDeadline).isNull());
    EXPECT_FALSE(state.SetDate(TInHeaderDate::PayDeadline, QDate()));
    // Six values were set and four of them differed, so four requests are expected; the repeated
    // text and the second clearing leave no entry.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("text%1").arg(int(TInHeaderText::InfoPreq)),
                                  QStringLiteral("text%1").arg(int(TInHeaderText::InfoReason)),
                                  QStringLiteral("date%1").arg(int(TInHeaderDate::PayDeadline)),
                                  QStringLiteral("date%1").arg(int(TInHeaderDate::PayDeadline))}));
}

TEST_F(InInvoiceStateTest, ANewInvoiceGoesWithoutShippingByTheStorageAndTheBasisIdOrCode)
{
    // One storage that carries the mark, to set against the seeded one that does not.
    const qint64 marked = Insert(QStringLiteral("insert into orgs (name, is_storage, is_notshipping_in_docs) values ('Склад 2', 1, 1)"));
    const qint64 transfer = Insert(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('ПР7', 'Перемещение', 0)"));
    const QString byId = QString::number(books.Reason);
    struct Case
    {
        const char* Name;
        // In order: whether the default is on, whether it is limited to marked storages, and the
        // list of bases it applies to. The list may mix ids and codes, separated by a comma or a
        // semicolon with spaces around, and "пр7" matches the code "ПР7".
        TInNotShippingSettings Settings;
        qint64 Storage, Reason;
        bool Without;
    };
    const Case cases[] = {
        {"off", {false, false, QString()}, marked, books.Reason, false},
        {"on, every basis", {true, false, QString()}, books.Storage, books.Reason, true},
        {"only marked storages: not marked", {true, true, QString()}, books.Storage, books.Reason, false},
        {"only marked storages: marked", {true, true, QString()}, marked, books.Reason, true},
        {"the basis by id among others", {true, false, QStringLiteral("999; ") + byId}, books.Storage, books.Reason, true},
        {"the basis by its code, any case", {true, false, QStringLiteral("01,пр7")}, books.Storage, transfer, true},
        {"a basis not listed", {true, false, QStringLiteral("01")}, books.Storage, transfer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Storage and basis are passed in as ids, so no invoice has to be open.
        EXPECT_EQ(state.NewWithoutShipping(c.Settings, c.Storage, c.Reason), c.Without);
    }
}

TEST_F(InInvoiceStateTest, AWindowBeginsWithTheLastBasisElseTheFirstActiveIncomingOne)
{
    // Takes the seeded bases out of the running, so that just the rows inserted below can be found
    // as incoming.
    FibExecSQL(QStringLiteral("update doc_reasons set is_in = 0"), {}, &base.db());
    // The first two come earlier by code but must be passed over: this one is disabled, and the
    // next has invoice_type 2. That leaves 12 ahead of 13.
    Insert(QStringLiteral("insert into doc_reasons (code, name, is_in, isdisabled) values ('10', 'Отключённое', 1, 1)"));
    Insert(QStringLiteral("insert into doc_reasons (code, name, is_in, invoice_type) values ('11', 'Возврат', 1, 2)"));
    const qint64 active = Insert(QStringLiteral("insert into doc_reasons (code, name, is_in) values ('12', 'Закупка', 1)"));
    Insert(QStringLiteral("insert into doc_reasons (code, name, is_in) values ('13', 'Закупка 2', 1)"));
    EXPECT_EQ(state.StartBasis(false, 0), active);
    // The last basis is used as it is, although the update above has cleared its is_in; the search
    // is just for when there is none.
    EXPECT_EQ(state.StartBasis(false, books.Reason), books.Reason);
    // With true as the first argument no basis is given, even though a last one is known.
    EXPECT_EQ(state.StartBasis(true, books.Reason), 0);
}

TEST_F(InInvoiceStateTest, TheNumberDatesPickersAndContractReachTheHeaderOnlyAtTheSave)
{
    BeginNew(data, books);
    const TInInvoiceHeader loaded = data.Header;
    // Three days before the loaded date, so the check before the save cannot pass by coincidence.
    const QDate day = loaded.DateDoc.addDays(-3);
    using THeader = const TInInvoiceHeader&;
    struct Case
    {
        const char* Name;
        std::function<void()> Set;
        std::function<bool(THeader)> Stored;
    };
    // Builds the setter for one picker. The 77 need not exist as a record, because the header is
    // filled but never saved to the database.
    const auto pick = [this](TInHeaderPick Which) { return [this, Which] { state.SetPick(Which, 77); }; };
    const Case cases[] = {
        {"number, trimmed", [&] { state.SetText(TInHeaderText::NumberDoc, QStringLiteral(" 42 ")); },
         [](THeader h) { return h.NumberDoc == QStringLiteral("42"); }},
        {"date", [&] { state.SetDate(TInHeaderDate::DateDoc, day); }, [&](THeader h) { return h.DateDoc == day; }},
        {"shipping", [&] { state.SetDate(TInHeaderDate::DateShipping, day); }, [&](THeader h) { return h.DateShipping == day; }},
        {"supplier", pick(TInHeaderPick::Org), [](THeader h) { return h.IdOrgs == 77; }},
        {"storage", pick(TInHeaderPick::Storage), [](THeader h) { return h.IdStorage == 77; }},
        {"basis", pick(TInHeaderPick::DocReason), [](THeader h) { return h.IdDocReasons == 77; }},
        {"consignor", pick(TInHeaderPick::Consignor), [](THeader h) { return h.IdOrgsConsignor == 77; }},
        {"manager", pick(TInHeaderPick::Manager), [](THeader h) { return h.IdOrgsAgent == 77; }},
        {"source of finance", pick(TInHeaderPick::Finance), [](THeader h) { return h.IdOrgsSourceOfFinance == 77; }},
        {"contract", [&] { state.ContractID = 77; }, [](THeader h) { return h.IdContracts == 77; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Undoes what StoreHeader() wrote for the previous case. The state itself keeps its
        // earlier picks, so each case looks at its own field and no other.
        data.Header = loaded;
        c.Set();
        EXPECT_FALSE(c.Stored(data.Header)) << "the rows read the invoice as loaded until the save";
        state.StoreHeader();
        EXPECT_TRUE(c.Stored(data.Header));
    }
}

TEST_F(InInvoiceStateTest, APickOrNumberSetThatDiffersIsShownOnce)
{
    QStringList shown;
    state.ShowPick = [&](TInHeaderPick Which) { shown << QStringLiteral("pick%1").arg(int(Which)); };
    state.ShowText = [&](TInHeaderText Which) { shown << QStringLiteral("text%1").arg(int(Which)); };
    EXPECT_TRUE(state.SetPick(TInHeaderPick::Storage, books.Storage));
    EXPECT_FALSE(state.SetPick(TInHeaderPick::Storage, books.Storage));
    EXPECT_EQ(state.Pick(TInHeaderPick::Storage), books.Storage);
    // Zero is the value of a picker that has not been set.
    EXPECT_EQ(state.Pick(TInHeaderPick::Org), 0) << "the other pickers untouched";
    EXPECT_TRUE(state.SetText(TInHeaderText::NumberDoc, QStringLiteral("15")));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("pick%1").arg(int(TInHeaderPick::Storage)),
                                  QStringLiteral("text%1").arg(int(TInHeaderText::NumberDoc))}));
    // Spaces around the number are accepted, but the rest must be a number as a whole: "12a" gives
    // 0, not 12.
    const struct
    {
        const char* Text;
        int Value;
    } numbers[] = {{"15", 15}, {" 7 ", 7}, {"", 0}, {"abc", 0}, {"12a", 0}};
    for (const auto& n : numbers) {
        state.SetText(TInHeaderText::NumberDoc, QString::fromUtf8(n.Text));
        EXPECT_EQ(state.NumberDocValue(), n.Value) << n.Text;
    }
}

TEST_F(InInvoiceStateTest, TheAcceptanceKeepsItsTimeWhileItsDateIsKept)
{
    BeginNew(data, books);
    const QDate day(2026, 5, 14);
    const struct
    {
        const char* Name;
        QDate Accepted;
        // The window sets a date without a time. With 14 May 10:30 in the header, choosing 14 May
        // keeps 10:30, while 15 May is stored as 00:00.
        QDateTime Stored;
    } cases[] = {
        {"the same date keeps the time", day, QDateTime(day, QTime(10, 30))},
        {"another date begins the day", day.addDays(1), QDateTime(day.addDays(1), QTime(0, 0))},
        {"none clears it", QDate(), QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set again for each case, because StoreHeader() takes the time to keep from the header
        // and also overwrites it.
        data.Header.DTAccepted = QDateTime(day, QTime(10, 30));
        state.SetDate(TInHeaderDate::Accepted, c.Accepted);
        state.StoreHeader();
        EXPECT_EQ(data.Header.DTAccepted, c.Stored);
    }
}
