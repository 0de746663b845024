// The outgoing invoice's state without a window: what the window enables by the invoice and the
// rights, when an edit marks it changed, when the print commands are enabled, the header values
// bound to the window, the paired incoming invoice after a save, the basis a window begins with,
// and the window's look-ups of the stored invoice.
#include "invoices_out/OutInvoiceState.h"

#include "invoices_out/tests/OutInvoiceTestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

// The fixture joins a real invoice document on a temporary database to the state object under
// test. Rights and the administrator flag come from plain members, so a test changes them and asks
// again without any user being set up.
class OutInvoiceStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The module is opened on the database file before the books are seeded; the ids in books
        // are needed by the tests that begin an invoice.
        OpenOutModule(dm, base.path());
        books = SeedOutBooks(base.db());
        // The lambdas capture the fixture, not a copy of the set, so a later assignment to rights
        // or admin is seen by the next question. Keys are compared whole: holding
        // OPER:OUT_INVOICES:EDIT does not grant OPER:OUT_INVOICES:EDIT:HEADER.
        state.HasRight = [this](const QString& Key) { return rights.contains(Key); };
        state.IsAdmin = [this] { return admin; };
    }

    // A stored invoice of one row, open.
    void OpenStored()
    {
        BeginOutNew(data, books);
        AddOutRow(data, books, 1, 110.0);
        // A failed ASSERT leaves only this helper, not the test that called it; the calling test
        // then goes on with what it has.
        ASSERT_TRUE(data.SaveInvoice()) << data.MSGResult.toStdString();
        ASSERT_NE(data.ActiveID(), 0);
        // Loading by the new id makes the document a stored one read back from the database, not
        // the one just typed in.
        data.Load(data.ActiveID());
    }

    // The declaration order matters: dm is opened on base, data holds a pointer to dm and state
    // works on data. Destruction runs the other way, so each object goes before the one it depends
    // on.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TOutTestBase books;
    TOutInvoiceData data{&dm};
    TOutInvoiceState state{data};
    QSet<QString> rights;
    bool admin = false;
};

namespace {
const QString headerRight = QStringLiteral("OPER:OUT_INVOICES:EDIT:HEADER");
const QString bodyRight = QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY");
const QString saveRight = QStringLiteral("OPER:OUT_INVOICES:EDIT");
const QString printRight = QStringLiteral("OPER:OUT_INVOICES:PRINT");
const QString settingsPrintRight = QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ");
} // namespace

TEST_F(OutInvoiceStateTest, AClosedInvoiceEnablesOnlyTheStorageUnlessItIsFixed)
{
    // Every right used here and the administrator flag are granted, so the closed invoice is the
    // only thing left that can switch the flags off.
    rights = {headerRight, bodyRight, saveRight, printRight, settingsPrintRight};
    admin = true;
    const TOutInvoiceEnabling free = state.Enabling(false);
    EXPECT_FALSE(free.Opened || free.HeaderFields || free.OrgAndBasis || free.Body || free.Join || free.Export
                 || free.Kart || free.DivideInvoice || free.PrintOther || free.Save);
    EXPECT_TRUE(free.Storage);
    // The argument says that the storage is fixed for the window; it takes away the one choice a
    // closed invoice still offers.
    EXPECT_FALSE(state.Enabling(true).Storage);
    EXPECT_FALSE(state.BodyEditable());
}

TEST_F(OutInvoiceStateTest, TheRightsDecideWhatAnOpenInvoiceEnables)
{
    // The expected flags stand in the order of the checks in the loop. Each case names just the
    // rights it needs, so a flag that follows the wrong right shows up as a failure in that row.
    struct Case
    {
        const char* Name;
        bool Stored;
        bool Admin;
        QSet<QString> Rights;
        bool Header, OrgAndBasis, Body, Join, Export, Kart, Divide, PrintOther, Save;
    };
    const Case cases[] = {
        {"new, no rights: the customer and basis still chosen", false, false, {}, false, true, false, false, false,
         false, false, false, false},
        {"stored, no rights: the customer and basis locked", true, false, {}, false, false, false, false, false, false,
         false, false, false},
        {"stored, header only", true, false, {headerRight}, true, true, false, false, false, false, false, false, false},
        {"stored, body and save", true, false, {bodyRight, saveRight}, false, false, true, false, false, false, false,
         false, true},
        {"joining is the administrator's", true, true, {}, false, false, false, true, false, false, false, false, false},
        {"export, cards and dividing by their rights", true, false,
         {QStringLiteral("OPER:OUT_INVOICES:EXPORT"), QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:CARDS"),
          QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:DIVIDEINVOICE")},
         false, false, false, false, true, true, true, false, false},
        {"other print forms need the print right too", true, false, {settingsPrintRight}, false, false, false, false,
         false, false, false, false, false},
        {"other print forms with both rights", true, false, {settingsPrintRight, printRight}, false, false, false,
         false, false, false, false, true, false},
    };
    OpenStored();
    // The id is kept here because the cases for a new invoice close the stored one, and later
    // cases have to load it again.
    const qint64 stored = data.ActiveID();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Stored)
            data.Load(stored);
        else {
            // The open document is closed first, so that the new invoice does not start on top of
            // the stored one.
            data.Close();
            BeginOutNew(data, books);
        }
        rights = c.Rights;
        admin = c.Admin;
        // For example, a stored invoice with the header right alone gives HeaderFields and
        // OrgAndBasis and nothing else, while a new invoice gives OrgAndBasis even with no rights
        // at all.
        const TOutInvoiceEnabling e = state.Enabling(false);
        EXPECT_TRUE(e.Opened);
        EXPECT_EQ(e.HeaderFields, c.Header);
        EXPECT_EQ(e.OrgAndBasis, c.OrgAndBasis);
        EXPECT_EQ(e.Body, c.Body);
        // BodyEditable is a second way to ask the same question and has to agree with the Body
        // flag in every case.
        EXPECT_EQ(state.BodyEditable(), c.Body);
        EXPECT_EQ(e.Join, c.Join);
        EXPECT_EQ(e.Export, c.Export);
        EXPECT_EQ(e.Kart, c.Kart);
        EXPECT_EQ(e.DivideInvoice, c.Divide);
        EXPECT_EQ(e.PrintOther, c.PrintOther);
        EXPECT_EQ(e.Save, c.Save);
        EXPECT_FALSE(e.Storage) << "an open invoice keeps its storage";
    }
}

// An edit marks the invoice changed only if one is open, nothing is being loaded and it is not
// marked already. The first half breaks these conditions one at a time; the second half checks
// that the mark then holds back the print commands.
TEST_F(OutInvoiceStateTest, AnEditMarksOnlyAnOpenUnchangedInvoiceAndPrintingWaitsForTheSave)
{
    const QString print = QStringLiteral("OPER:OUT_INVOICES:PRINT:INVOICE");
    const QString pay = QStringLiteral("MONEYS:PAY");
    const QString inPrint = QStringLiteral("OPER:IN_INVOICES:PRINT");
    const QString cash = QStringLiteral("OPER:OUT_INVOICES:PRINTCASH");
    EXPECT_FALSE(state.EditMarksChanged()) << "nothing open";
    BeginOutNew(data, books);
    EXPECT_TRUE(state.EditMarksChanged());
    // Filling the window sets the same values a user would, so the loading counter is what tells
    // the two apart.
    state.Loading = 1;
    EXPECT_FALSE(state.EditMarksChanged()) << "loading is not the user's edit";
    state.Loading = 0;
    state.Changed = true;
    EXPECT_FALSE(state.EditMarksChanged()) << "already changed";

    struct Case
    {
        const char* Name;
        bool Open, Changed, CashScript;
        QSet<QString> Rights;
        bool Print, ReceiptOrder, Cash;
    };
    // The receipt order asks for both the payment right and the incoming print right, and the cash
    // receipt for its right and a script. An unsaved change or a closed invoice turns all three
    // off whatever the rights are.
    const Case cases[] = {
        {"every right, saved", true, false, true, {print, pay, inPrint, cash}, true, true, true},
        {"nothing open", false, false, true, {print, pay, inPrint, cash}, false, false, false},
        {"unsaved edits are not printed", true, true, true, {print, pay, inPrint, cash}, false, false, false},
        {"the receipt order needs both rights", true, false, true, {print, pay, cash}, true, false, true},
        {"no cash script, no receipt", true, false, false, {print, pay, inPrint, cash}, true, true, false},
        {"without their rights", true, false, true, {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        data.Close();
        if (c.Open)
            BeginOutNew(data, books);
        // Set for each case after the document is opened, which also clears the mark left by the
        // checks above or by the previous case.
        state.Changed = c.Changed;
        rights = c.Rights;
        EXPECT_EQ(state.PrintEnabled(print), c.Print);
        EXPECT_EQ(state.PrintReceiptOrderEnabled(), c.ReceiptOrder);
        EXPECT_EQ(state.PrintCashEnabled(c.CashScript), c.Cash);
    }
}

// Setting a value answers whether it differed from the one held. Only then is it written to the
// header and the window told to show it, which keeps a value bound in both directions from going
// round in circles.
TEST_F(OutInvoiceStateTest, AHeaderValueSetThatDiffersIsShownOnceAndWrittenToTheDocument)
{
    // The callbacks write down which value was shown, in order. Six sets follow, two of them with
    // the value already held, so four entries are expected at the end.
    QStringList shown;
    state.ShowText = [&](TOutHeaderText Which) { shown << QStringLiteral("text%1").arg(int(Which)); };
    state.ShowDate = [&](TOutHeaderDate Which) { shown << QStringLiteral("date%1").arg(int(Which)); };
    EXPECT_TRUE(state.SetText(TOutHeaderText::InfoPreq, QStringLiteral("З-17")));
    EXPECT_FALSE(state.SetText(TOutHeaderText::InfoPreq, QStringLiteral("З-17")));
    EXPECT_EQ(data.Header.InfoPreq, QStringLiteral("З-17"));
    EXPECT_TRUE(state.SetText(TOutHeaderText::NumberFact, QStringLiteral("F-9")));
    EXPECT_EQ(data.Header.NumberFact, QStringLiteral("F-9"));
    // A neighbouring text that was not set must stay empty, which catches a value written to the
    // wrong header field.
    EXPECT_TRUE(data.Header.NumberDocExt.isEmpty());
    const QDate day(2026, 3, 9);
    EXPECT_TRUE(state.SetDate(TOutHeaderDate::DateDoc, day));
    EXPECT_EQ(data.Header.DateDoc, day);
    EXPECT_TRUE(data.Header.PayDeadline.isNull());
    // 30 February is no date, so the held 9 March is replaced by a null date. That is a change and
    // is shown; setting an empty date after it is not.
    EXPECT_TRUE(state.SetDate(TOutHeaderDate::DateDoc, QDate(2026, 2, 30))) << "an invalid date clears it";
    EXPECT_TRUE(state.Date(TOutHeaderDate::DateDoc).isNull());
    EXPECT_FALSE(state.SetDate(TOutHeaderDate::DateDoc, QDate()));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("text%1").arg(int(TOutHeaderText::InfoPreq)),
                                  QStringLiteral("text%1").arg(int(TOutHeaderText::NumberFact)),
                                  QStringLiteral("date%1").arg(int(TOutHeaderDate::DateDoc)),
                                  QStringLiteral("date%1").arg(int(TOutHeaderDate::DateDoc))}));

    // Spaces around the number and leading zeros are accepted, and zeros do not make it octal. A
    // text that is not wholly a number gives 0, the same as an empty one: "12a" is 0, not 12.
    const std::pair<const char*, int> numbers[] = {{"42", 42}, {" 0042 ", 42}, {"", 0}, {"12a", 0}, {"-3", -3}};
    for (const auto& [text, number] : numbers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TOutInvoiceState::NumberDoc(QString::fromLatin1(text)), number);
    }
}

// The answer is to create nothing, to ask or to create at once. For a transfer the number in the
// facts decides: 0 is None, 1 is Ask and 2 is Auto, as long as the command is not disabled. For a
// sale that number does not decide: both last flags must be set, and the answer is then a
// question.
TEST_F(OutInvoiceStateTest, ThePairedIncomingInvoiceFollowsTheBasisAndTheSettings)
{
    struct Case
    {
        const char* Name;
        bool Open, DisableP2p;
        TOutPairedFacts Facts;
        TOutPairedIncoming Expected;
    };
    using P = TOutPairedIncoming;
    const Case cases[] = {
        {"transfer, with a question", true, false, {true, true, 1, false, false}, P::Ask},
        {"transfer, without one", true, false, {true, true, 2, false, false}, P::Auto},
        {"transfer, none by the settings", true, false, {true, true, 0, true, true}, P::None},
        {"transfer, the command disabled", true, false, {true, false, 2, false, false}, P::None},
        {"transfer, disabled for this window", true, true, {true, true, 2, false, false}, P::None},
        {"sale to a storage of the firm", true, false, {false, false, 0, true, true}, P::Ask},
        {"sale to a storage, not generated", true, false, {false, false, 2, false, true}, P::None},
        {"sale to a customer", true, false, {false, false, 2, true, false}, P::None},
        {"nothing open", false, false, {true, true, 2, false, false}, P::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        data.Close();
        if (c.Open)
            BeginOutNew(data, books);
        // This switch belongs to the state and not to the facts, so it has to be set afresh for
        // every case.
        state.DisableP2p = c.DisableP2p;
        EXPECT_EQ(state.PairedIncoming(c.Facts), c.Expected);
    }
}

TEST_F(OutInvoiceStateTest, AWindowBeginsWithTheLastBasisUnlessTheSettingsWantNone)
{
    // The first argument is the setting that wants no basis, and it wins over the remembered one.
    // A remembered basis of 0 stays 0, meaning none.
    EXPECT_EQ(TOutInvoiceState::StartBasis(false, books.Sale), books.Sale);
    EXPECT_EQ(TOutInvoiceState::StartBasis(false, 0), 0);
    EXPECT_EQ(TOutInvoiceState::StartBasis(true, books.Sale), 0);
}

TEST_F(OutInvoiceStateTest, TheWindowFindsAStoredInvoiceByDateNumberStorageAndBasis)
{
    OpenStored();
    const qint64 stored = data.ActiveID();
    const QDate today = QDate::currentDate();
    struct Case
    {
        const char* Name;
        QDate Date;
        qint64 Number, Storage, Reason, Found;
    };
    // Each miss differs from the stored invoice in one value only, so every part of the search is
    // shown to count. A basis of 0 leaves the basis out of the search. The number 7 is the default
    // that BeginOutNew gives the document as text.
    const Case cases[] = {
        {"without a basis", today, 7, books.Storage, 0, stored},
        {"with its basis", today, 7, books.Storage, books.Sale, stored},
        {"another basis", today, 7, books.Storage, books.Return, 0},
        {"another number", today, 8, books.Storage, 0, 0},
        {"another day", today.addDays(-1), 7, books.Storage, 0, 0},
        {"another storage", today, 7, books.Customer, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(data.FindStored(c.Date, c.Number, c.Storage, c.Reason), c.Found);
    }
    EXPECT_EQ(data.DocReasonCode(books.Transfer), QStringLiteral("13"));
}
