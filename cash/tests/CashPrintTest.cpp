// Printing a check of the cash desk through the stand-in register and terminal: one register check
// per basis and tax type in order, the print state kept around every device step, a device failing
// at each entry point, the results of one print never reaching the next, and the journal itself.
// Through the window: the print state dropped with its check, the kept terminal receipt and its
// dialog, a print or a payment that never answered, the print command and the delay between groups.
#include "cash/tests/CashDeskFixture.h"

#include "cash/CashCloseFeature.h"
#include "cash/CashCommands.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPrint.h"
#include "cash/CashPrintCardDialog.h"
#include "cash/CashPrintDoubtDialog.h"
#include "cash/CashUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/ScriptedQuestions.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Drives printing through a real TCashForm. SetUp registers the features, seeds the bases 601, 603
// and 605 and opens an empty check, after which a test adds rows and calls print(), which asks the
// registered ICashCheckPrinter to print the desk built from the form. The journal on disk, read
// back by state(), is how a test sees what would survive a restart.
class CashPrintWindowTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        RegisterCashPrintFeature();
        RegisterCashCommandsFeature();
        AppIniFile().SetCurrentStorage(11);
        // Zero delay keeps checks of several groups from waiting between register calls; the delay
        // test sets its own value.
        AppIniFile().SetCashPrintDelay(0);
        // The ids are cleared first so that the inserts below do not collide with rows left by an
        // earlier run.
        exec("delete from doc_reasons where id between 601 and 605");
        for (const char* sql : {"insert into doc_reasons (id, code, name) values (601, 'N', 'Наличные')",
                                "insert into doc_reasons (id, code, name) values (603, 'K', 'Карта')",
                                "insert into doc_reasons (id, code, name) values (605, 'A', 'Аптека')"})
            exec(sql);
        TMyDBIniFile shared(nullptr, &db());
        // 601 becomes the default basis, so a row added with basis 0 is printed under 601: row(91,
        // 100, 0, 0) shows up in the journal as group "601/0".
        shared.WriteString(QStringLiteral("common"), QStringLiteral("Defaultosnov"), QStringLiteral("601"));
        shared.WriteString(QStringLiteral("common"), QStringLiteral("BN1osnov"), QStringLiteral("603"));
        form = std::make_unique<TCashForm>();
        // Set before NewOpen so that a check left in the stored session does not come back into a
        // test that expects an empty one. The test of a cancelled check turns it off again to see
        // the restore.
        form->SetStopRestoreCashSession(true);
        form->NewOpen();
        form->SetCashAutonomous(false);
        // The name is derived from the form's session, so it can be taken only once the form
        // exists. Tests use it to check, overwrite or damage the journal directly.
        stateFile = CashPrintStateFileName(*form->Session());
    }
    void TearDown() override
    {
        // The form has to go before the base fixture tears down, because it was built on what that
        // fixture set up.
        form.reset();
        CashTest::TearDown();
    }

    // A row of a basis (0: none) and tax type.
    void row(qint64 batch, double price, qint64 basis, int tax)
    {
        addCloseRow(*form->Check(), batch, price, basis, tax);
    }
    TCashDesk& desk()
    {
        // The desk is rebuilt from the form on every call and kept in a member, since the returned
        // reference must outlive this function.
        printDesk = CashDeskOf(*form);
        return printDesk;
    }
    TCashDesk printDesk;
    bool print() { return Registered<ICashCheckPrinter>()->PrintCash(desk(), nullptr); }
    // Reads the file afresh each time instead of the window's memory, so a check on it proves that
    // the step was really written.
    TCashPrintState state() const { return TCashPrintState::Load(stateFile); }
    static QString hints() { return HintTexts().join(u'\n'); }
    // Pay by card through the terminal.
    void byCard()
    {
        form->SetCardsAutonomous(false);
        // Triggering goes the way of the cashier's button. The ASSERT that follows leaves just
        // this helper when it fails, not the calling test, so the test would run on without card
        // payment.
        CashAction(*form, "ActionKredit")->trigger();
        ASSERT_TRUE(CashAction(*form, "ActionKredit")->isChecked());
    }

    TCashPayTypesFeatureScope payTypes;
    std::unique_ptr<TCashForm> form;
    QString stateFile;
};

// Calls the printer directly on the fixture's desk, with no window between. Tests here set modes,
// inputs and state by hand, which allows cases such as clearing the remembered receipt without
// closing a check.
class CashPrintTest : public CashDeskFixture
{
protected:
    void SetUp() override
    {
        CashDeskFixture::SetUp();
        stateFile = CashPrintStateFileName(session);
    }
    bool print() { return printer.PrintCash(desk, nullptr); }
    TCashPrintState printState() const { return TCashPrintState::Load(stateFile); }
    static QString hints() { return HintTexts().join(u'\n'); }
    // Pay by card through the terminal.
    void byCard()
    {
        check->Inputs.CardsOff = false;
        payBy(TTypeClose::tcKredit);
    }
    void payBy(TTypeClose Type)
    {
        // The pay type is held in two places, the modes and the check's inputs. Both must be set
        // together, or the print would see two different ways of paying.
        modes->PayType = Type;
        check->Inputs.PayType = Type;
    }

    QString stateFile;
};

// Flattens the journal's groups to "basis/tax state" in their stored order, so one string
// comparison covers both order and progress. "601/1 2,601/2 0" means that the first group is
// printed (2) and the second has been started without an answer (0).
QString groupStates(const TCashPrintState& S)
{
    QStringList list;
    for (const TCashGroupState& g : S.Groups)
        list << QStringLiteral("%1/%2 %3").arg(g.Basis).arg(g.TaxType).arg(int(g.State));
    return list.join(u',');
}

} // namespace

TEST_F(CashPrintTest, GroupsPrintInOrderOfBasisAndTaxTypeWithTheirStateKept)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    r.Watched = {"ID_DOC_REASONS", "ID_DOC_REASONS_FILTERED", "NAME_DOC_REASONS_FILTERED", "CODE_DOC_REASONS_FILTERED",
                 "NAME_DOC_REASONS", "CODE_DOC_REASONS", "TAXTYPE", "Summary", "DOC_TYPE_CLOSE", "IsReturn", "STORAGE_ID"};
    // Evaluated while a device call is being entered and stored as that call's State. It joins the
    // row count the script would see with the journal on disk at that moment, which can't be
    // checked after print() has returned.
    r.Probe = [this] { return QString::number(check->MainDS()->RowCount()) + u' ' + groupStates(printState()); };
    // The rows are added out of order on purpose, and basis 605 with tax type 2 occurs twice. Five
    // rows must therefore give four register checks, the last one summing 50 + 20 = 70.
    row(92, 50, 605, 2);
    row(91, 100, 601, 1);
    row(92, 40, 605, 1);
    row(91, 30, 601, 2);
    row(92, 20, 605, 2);
    ASSERT_TRUE(print()) << hints().toStdString();

    const QList<TDeviceCall> calls = r.CallsOf(QStringLiteral("CASH_Execute"));
    ASSERT_EQ(calls.size(), 4);
    // The last column is the probe's text. For the fourth check "2 601/1 2,601/2 2,605/1 2,605/2
    // 0" says that two rows pass the filter, three groups are already printed and the fourth was
    // journalled as started before the register was called.
    const struct { const char* basis; const char* name; const char* code; int tax; double summary; const char* seen; } expected[] = {
        {"601", "Наличные", "N", 1, 100, "1 601/1 0"},
        {"601", "Наличные", "N", 2, 30, "1 601/1 2,601/2 0"},
        {"605", "Аптека", "A", 1, 40, "1 601/1 2,601/2 2,605/1 0"},
        {"605", "Аптека", "A", 2, 70, "2 601/1 2,601/2 2,605/1 2,605/2 0"}};
    for (int i = 0; i < 4; ++i) {
        const TDeviceCall& c = calls[i];
        EXPECT_EQ(c.Vars.value("ID_DOC_REASONS_FILTERED").toString(), QString::fromLatin1(expected[i].basis)) << i;
        EXPECT_EQ(c.Vars.value("NAME_DOC_REASONS_FILTERED").toString(), QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(c.Vars.value("CODE_DOC_REASONS_FILTERED").toString(), QString::fromLatin1(expected[i].code)) << i;
        // The pay type's basis beside each group's own.
        EXPECT_EQ(c.Vars.value("ID_DOC_REASONS").toString(), QStringLiteral("601")) << i;
        EXPECT_EQ(c.Vars.value("NAME_DOC_REASONS").toString(), QStringLiteral("Наличные")) << i;
        EXPECT_EQ(c.Vars.value("CODE_DOC_REASONS").toString(), QStringLiteral("N")) << i;
        EXPECT_EQ(c.Vars.value("TAXTYPE").toInt(), expected[i].tax) << i;
        EXPECT_DOUBLE_EQ(c.Vars.value("Summary").toDouble(), expected[i].summary) << i;
        EXPECT_EQ(c.Vars.value("STORAGE_ID").toLongLong(), 11) << i;
        EXPECT_FALSE(c.Vars.value("IsReturn").toBool()) << i;
        // The register was asked with the group's rows only, and the file said "printing" meanwhile.
        EXPECT_EQ(c.State, QString::fromLatin1(expected[i].seen)) << i;
    }
    const TCashPrintState s = printState();
    EXPECT_EQ(groupStates(s), QStringLiteral("601/1 2,601/2 2,605/1 2,605/2 2"));
    EXPECT_EQ(s.Groups[3].Answer, (TCashAnswer{"KKT-7", "12", 104, "FN-7", "RN-7", "504", "SIGN-4"}));
    EXPECT_EQ(s.Groups[1].Summary, Currency::fromInt(30));
    EXPECT_FALSE(s.CheckGuid.isEmpty());
    EXPECT_EQ(CashCheckGuid(session), s.CheckGuid);
    // The desk itself remembers just one document number, that of the last group printed.
    EXPECT_EQ(state.CashNumberDoc, 104);
    // The filter that narrowed the rows to one group has to be lifted after printing; otherwise
    // the cashier would see two rows in place of five.
    EXPECT_EQ(check->MainDS()->RowCount(), 5);
    EXPECT_EQ(state.FCashPrinting, 0);

    // Pressed again: nothing is printed twice.
    r.Calls.clear();
    // A second print succeeds without calling the register, because the journal already marks the
    // four groups as printed.
    EXPECT_TRUE(print());
    EXPECT_TRUE(r.CallsOf(QStringLiteral("CASH_Execute")).isEmpty());
}

TEST_F(CashPrintTest, DeviceFailingAtEachEntryPointPrintsNothingTwice)
{
    // The columns follow the order of the steps. A failure up to and including the payment leaves
    // nothing behind. Once the terminal has charged, a failing register leaves the receipt kept
    // but no group printed. A failing commit comes after the register, so the group counts as
    // printed although print() returns false.
    const struct { const char* failing; bool printed; const char* header; bool kept; } cases[] = {
        {"CASH_CheckDevice", false, "Ошибка исполнения скрипта работы с кассой", false},
        {"CASH_GetNumbers", false, "Ошибка исполнения скрипта работы с кассой", false},
        {"RTLCC_Execute", false, "Ошибка исполнения скрипта работы с картой", false},
        {"CASH_Execute", false, "Ошибка исполнения скрипта работы с кассой", true},
        {"RTLCC_Commit", true, "Ошибка подтверждения оплаты по платежной карте", true},
    };
    row(91, 100, 0, 0);
    byCard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        CloseHints();
        // Memory and journal are both cleared, since a receipt left in either would change the
        // next case. The scripts are also created anew per case, which is why the receipt is "CARD
        // PAYMENT 1" each time and the register number is 101.
        state.FLastCreditCardChequeString.clear();
        ClearCashPrintState(session);
        TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
        TDeviceRecorder& r = scripts.Recorder();
        r.Fails << QString::fromLatin1(c.failing);
        EXPECT_FALSE(print());
        EXPECT_TRUE(hints().contains(QString::fromUtf8(c.header))) << hints().toStdString();
        EXPECT_TRUE(hints().contains(QStringLiteral("refused ") + QString::fromLatin1(c.failing))) << hints().toStdString();
        EXPECT_EQ(printState().PrintedGroups().size(), c.printed ? 1 : 0);
        EXPECT_EQ(state.FLastCreditCardChequeString, c.kept ? QStringLiteral("CARD PAYMENT 1") : QString());
        EXPECT_EQ(printState().KeptChequeString, state.FLastCreditCardChequeString);
        // The retry below is meant for the commit failure alone: there the register check exists,
        // so a second print must neither charge nor print, just confirm the payment.
        if (!c.printed)
            continue;
        // Once the device works again only the commit is left.
        r.Fails.clear();
        r.Calls.clear();
        EXPECT_TRUE(print());
        EXPECT_EQ(r.Entries(), QStringList{"RTLCC_Commit"});
        EXPECT_TRUE(state.FLastCreditCardChequeString.isEmpty());
        EXPECT_EQ(state.CashNumberDoc, 101);
    }
}

TEST_F(CashPrintTest, CardPaymentRunsAroundTheRegisterCheckAndResultsNeverCarryOver)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    r.Watched = {"Summary", "TAXTYPE", "ADDINFO", "VarDevice", "VarActionKredit", "DOC_TYPE_CLOSE", "EMAIL", "ClientID"};
    // With a two-step terminal the payment is held until the commit, so no receipt is kept for
    // reuse. The one-step terminal of the other tests does keep it.
    r.TwoSteps = true;
    row(91, 100, 0, 0);
    byCard();
    // The id is larger than a 32-bit integer can hold (4294967295), so a narrowing anywhere on the
    // way to the scripts would show up in the checks below.
    modes->ClientId = 5000000001LL;
    check->Inputs.AddInfo = QStringLiteral("Заказ 5");
    // The blanks around the address tell the two devices apart: the terminal receives the text as
    // entered, the register receives it trimmed.
    check->Inputs.EMail = QStringLiteral(" a@b.ru ");
    ASSERT_TRUE(print()) << hints().toStdString();
    // The order matters. The register's numbers are read before the payment because the terminal
    // is given the register's KKT-7, the payment precedes the register check so that an unpaid
    // check is not printed, and the commit comes last so that a payment is confirmed only for a
    // check that was printed.
    EXPECT_EQ(r.Entries(), QStringList({"main", "CASH_CheckDevice", "CASH_GetNumbers", "card main", "CASH_CheckDevice",
                                        "RTLCC_Execute", "CASH_Execute", "RTLCC_Commit"}));
    const TDeviceCall pay = r.CallsOf(QStringLiteral("RTLCC_Execute")).value(0);
    EXPECT_EQ(pay.Vars.value("VarDevice").toString(), QStringLiteral("KKT-7"));
    EXPECT_EQ(pay.Vars.value("EMAIL").toString(), QStringLiteral(" a@b.ru "));
    EXPECT_EQ(pay.Vars.value("ClientID").toLongLong(), 5000000001LL);
    const TDeviceCall reg = r.CallsOf(QStringLiteral("CASH_Execute")).value(0);
    // The cashier's text comes first, then a semicolon and the details the terminal returned for
    // this payment.
    EXPECT_EQ(reg.Vars.value("ADDINFO").toString(), QStringLiteral("Заказ 5;4276****1234:MIR:T-01:701:3"));
    EXPECT_EQ(reg.Vars.value("EMAIL").toString(), QStringLiteral("a@b.ru"));
    EXPECT_TRUE(reg.Vars.value("VarActionKredit").toBool());
    EXPECT_EQ(reg.Vars.value("DOC_TYPE_CLOSE").toInt(), 2);
    EXPECT_EQ(reg.Vars.value("ClientID").toLongLong(), 5000000001LL);
    // Two steps: the terminal holds the payment, nothing is kept.
    EXPECT_TRUE(state.FLastCreditCardChequeString.isEmpty());
    EXPECT_EQ(state.CashSignDocFN, QStringLiteral("SIGN-1"));

    // The next check: a register that answers nothing leaves nothing of the check before.
    check->Close();
    check->OpenEmpty();
    row(92, 60, 0, 0);
    payBy(TTypeClose::tcNal);
    // The register runs without error but sets no results. If the printer did not clear them
    // beforehand, the number 101 and SIGN-1 of the card check would be taken for this one.
    r.Silent << QStringLiteral("CASH_Execute");
    ASSERT_TRUE(print());
    EXPECT_EQ(state.CashNumberDoc, 0);
    EXPECT_TRUE(state.CashSignDocFN.isEmpty() && state.CashSerialNumber.isEmpty());
}

TEST_F(CashPrintTest, JournalKeepsTheLastWholeLineAndReadsTheOldFile)
{
    TCashPrintState s;
    s.CheckGuid = QStringLiteral("G-1");
    s.CardPaying = true;
    s.CardSummary = Currency::fromInt(100);
    // A state written as bare JSON under the old name must still be loaded while there is no
    // journal; the first Save then moves to the journal and removes the old file.
    const QString old = TCashPrintState::OldFileNameFor(stateFile);
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(s.ToJson());
    }
    EXPECT_TRUE(TCashPrintState::Load(stateFile).CardPaying);
    s.CardPaying = false;
    s.KeptChequeString = QStringLiteral("CARD PAYMENT 1");
    s.Save(stateFile);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_EQ(TCashPrintState::Load(stateFile).KeptChequeString, QStringLiteral("CARD PAYMENT 1"));
    // A crash halfway through the next line.
    TCashGroupState g;
    g.Basis = 601;
    s.Put(g);
    // Built by hand with the same function that Save uses, so that half of a genuine line can be
    // appended, as a crash during the write would leave it.
    const QByteArray next = TCashPrintState::JournalLine(s.ToJson());
    {
        QFile f(stateFile);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(next.left(next.size() / 2));
    }
    EXPECT_TRUE(TCashPrintState::Load(stateFile).Groups.isEmpty());
    // Save must close off the torn piece before writing. Appended straight after it, the new line
    // would become part of the broken one and be lost at the next Load.
    s.Save(stateFile);
    const TCashPrintState back = TCashPrintState::Load(stateFile);
    EXPECT_EQ(groupStates(back), QStringLiteral("601/0 0"));
    EXPECT_EQ(back.KeptChequeString, QStringLiteral("CARD PAYMENT 1"));
    QFile f(stateFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Three line ends: the first saved line, the torn half that was closed off, and the new whole
    // line.
    EXPECT_EQ(f.readAll().count('\n'), 3);
    f.close();
    // A torn first line is no state at all; a long journal is rewritten as its last line.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening with WriteOnly truncates the file, so these ten bytes are its whole content and
    // there is no earlier line to fall back on.
    f.write(next.left(10));
    f.close();
    EXPECT_TRUE(TCashPrintState::Load(stateFile).IsEmpty());
    // Enough saves to pass 300 KB if nothing were trimmed. With a line of 200 bytes, for example,
    // 307200 / 200 + 1 = 1537 saves. A file still below the limit afterwards must have been
    // rewritten on the way, and its state must have survived that.
    const int lines = int(300 * 1024 / TCashPrintState::JournalLine(s.ToJson()).size()) + 1;
    for (int i = 0; i < lines; ++i)
        s.Save(stateFile);
    EXPECT_LT(QFileInfo(stateFile).size(), 300 * 1024);
    EXPECT_EQ(groupStates(TCashPrintState::Load(stateFile)), QStringLiteral("601/0 0"));
}

// The print state goes with the window's check, unless the devices worked on it: a check
// cancelled after its print comes back, printed, with the notice that it may have been paid.
TEST_F(CashPrintWindowTest, ThePrintStateGoesWithTheCheckUnlessTheDevicesWorkedOnIt)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 0, 0);
    // Asking for the check's guid is enough to create the state file, though no device has worked
    // on the check. Closing the check may then drop the file.
    CashCheckGuid(*form->Session());
    ASSERT_TRUE(QFile::exists(stateFile));
    form->CloseNaklad();
    EXPECT_FALSE(QFile::exists(stateFile));

    form->NewOpen();
    row(91, 100, 0, 0);
    ASSERT_TRUE(print()) << hints().toStdString();
    // From here the window may restore a check, which is what cancelling relies on to bring the
    // printed one back.
    form->SetStopRestoreCashSession(false);
    CloseHints();
    CashAction(*form, "ActionCancel")->trigger();
    EXPECT_TRUE(QFile::exists(stateFile));
    EXPECT_EQ(form->Check()->RowCount(), 1);
    EXPECT_TRUE(hints().contains(QStringLiteral("он уже мог быть оплачен или напечатан"))) << hints().toStdString();
    r.Calls.clear();
    // The restored check still matches its journal, so printing it again succeeds without a second
    // register check.
    EXPECT_TRUE(print());
    EXPECT_TRUE(r.CallsOf(QStringLiteral("CASH_Execute")).isEmpty());
}

TEST_F(CashPrintWindowTest, KeptTerminalReceiptIsOfferedBeforeASecondPayment)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 0, 0);
    byCard();
    // The terminal charges before the register is called, so this failure leaves a paid receipt
    // for 100 with no register check to go with it.
    r.Fails << QStringLiteral("CASH_Execute");
    EXPECT_FALSE(print());
    EXPECT_EQ(form->DeskState.FLastCreditCardChequeSummary, Currency::fromInt(100));
    r.Fails.clear();

    // The total changed: the payment cannot be reused; "СТОП!" stops before any device.
    TDataSet* rows = form->MainDS();
    rows->First();
    // Lowering the price to 80 makes the total differ from the 100 already charged, so the dialog
    // must warn and disable both buttons that would reuse the payment.
    rows->Edit();
    rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromInt(80));
    rows->Post();
    r.Calls.clear();
    QString memo;
    bool warned = false, reusable = true;
    {
        TModalAnswers answers({[&](QDialog* d) {
            auto* f = qobject_cast<TConfirmCreditCardChequeStringForm*>(d);
            memo = f->MemoChequeString->toPlainText();
            warned = !f->LabWARNING->isHidden();
            reusable = f->Btn1->isEnabled() || f->Btn2->isEnabled();
            return int(TConfirmCreditCardChequeStringForm::mrStop);
        }});
        EXPECT_FALSE(print());
        EXPECT_EQ(answers.Asked, 1);
    }
    EXPECT_EQ(memo, QStringLiteral("CARD PAYMENT 1"));
    EXPECT_TRUE(warned);
    EXPECT_FALSE(reusable);
    EXPECT_TRUE(hints().contains(QStringLiteral("Операция остановлена пользователем")));
    EXPECT_TRUE(r.CallsOf(QStringLiteral("CASH_Execute")).isEmpty());

    // The same total again, and the window reopened: the kept payment comes from the file and is
    // printed and reused.
    rows->Edit();
    rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromInt(100));
    rows->Post();
    // Emptying the window's memory stands for a restart. The receipt and its sum can now come from
    // the journal alone.
    form->DeskState.FLastCreditCardChequeString.clear();
    form->DeskState.FLastCreditCardChequeSummary = Currency();
    r.Calls.clear();
    {
        TModalAnswers answers({[&](QDialog* d) {
            reusable = qobject_cast<TConfirmCreditCardChequeStringForm*>(d)->Btn1->isEnabled();
            return int(TConfirmCreditCardChequeStringForm::mrPrintAndGo);
        }});
        EXPECT_TRUE(print()) << hints().toStdString();
    }
    EXPECT_TRUE(reusable);
    QStringList entries = r.Entries();
    // The device check may run more than once in a print, so it is taken out and the comparison
    // covers the steps that matter: the kept receipt is printed and RTLCC_Execute is absent,
    // meaning the card is not charged again.
    entries.removeAll(QStringLiteral("CASH_CheckDevice"));
    EXPECT_EQ(entries, QStringList({"CASH_GetNumbers", "RTLCC_PrintCheque False CARD PAYMENT 1", "CASH_Execute", "RTLCC_Commit"}));
    EXPECT_TRUE(form->DeskState.FLastCreditCardChequeString.isEmpty());
    EXPECT_TRUE(state().KeptChequeString.isEmpty());
}

// A kept receipt printed on its own ("print and stop") or skipped is kept with the sale it paid
// for until the register prints it: the next "ЧЕК", also after a restart (the window's memory
// gone, the journal left), neither asks about it again nor charges again.
TEST_F(CashPrintWindowTest, KeptReceiptSettledOnceIsNeitherAskedNorChargedAgain)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 0, 0);
    byCard();
    const auto forget = [this] {
        form->DeskState.FLastCreditCardChequeString.clear();
        form->DeskState.FLastCreditCardChequeSummary = Currency();
    };
    // Both answers must lead to the same settled state, by different ways: one prints the slip and
    // stops, the other skips the slip and goes on to the register, which still refuses.
    for (const int answer : {int(TConfirmCreditCardChequeStringForm::mrPrintAndStop),
                             int(TConfirmCreditCardChequeStringForm::mrSkipAndGo)}) {
        SCOPED_TRACE(answer);
        ClearCashPrintState(*form->Session());
        forget();
        r.Calls.clear();
        r.Fails << QStringLiteral("CASH_Execute");
        EXPECT_FALSE(print());
        const QString receipt = state().KeptChequeString;
        // The scripts live through both passes and the terminal charges in each, so just the start
        // of the receipt text is fixed, not its number.
        ASSERT_TRUE(receipt.startsWith(QStringLiteral("CARD PAYMENT ")));
        {
            TModalAnswers answers({[answer](QDialog*) { return answer; }});
            EXPECT_FALSE(print());
            EXPECT_EQ(answers.Asked, 1);
        }
        r.Fails.clear();
        // The slip is expected for "print and stop" alone. In both cases the receipt stays in the
        // journal, now marked as done, because the register has not yet printed the sale it paid
        // for.
        const bool slip = answer == TConfirmCreditCardChequeStringForm::mrPrintAndStop;
        EXPECT_EQ(r.Entries().contains(QStringLiteral("RTLCC_PrintCheque True ") + receipt), slip);
        EXPECT_EQ(state().KeptChequeString, receipt);
        EXPECT_TRUE(state().KeptChequeDone);
        forget();
        r.Calls.clear();
        {
            // No answers are supplied and Asked must stay 0, which proves that the done mark, read
            // back from the journal, suppresses the question.
            TModalAnswers none({});
            EXPECT_TRUE(print()) << hints().toStdString();
            EXPECT_EQ(none.Asked, 0);
        }
        QStringList entries = r.Entries();
        entries.removeAll(QStringLiteral("CASH_CheckDevice"));
        EXPECT_EQ(entries, QStringList({"CASH_GetNumbers", "CASH_Execute", "RTLCC_Commit"}));
        EXPECT_TRUE(state().KeptChequeString.isEmpty());
        // The next pass needs a check of its own, as this one is now printed and would not reach
        // the register again.
        form->CloseNaklad();
        form->NewOpen();
        row(91, 100, 0, 0);
        byCard();
    }
}

TEST_F(CashPrintWindowTest, PrintThatNeverAnsweredIsSettledByTheCashier)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 0, 0);
    // What the journal holds while the register prints is what a crash leaves.
    TCashPrintState inDoubt;
    // The snapshot is overwritten at each probed call, so the one left at the end was taken as the
    // register was entered, with the group started but not answered.
    r.Probe = [&] {
        inDoubt = state();
        return QString();
    };
    ASSERT_TRUE(print());
    r.Probe = nullptr;
    ASSERT_EQ(groupStates(inDoubt), QStringLiteral("601/0 0"));
    // "Later" leaves the doubt in the journal and prints nothing, "happened" marks the group as
    // printed without calling the register, and "not happened" sends it to the register once more.
    const struct { int answer; bool result; int prints; const char* after; } cases[] = {
        {TCashDeviceDoubtForm::mrLater, false, 0, "601/0 0"},
        {TCashDeviceDoubtForm::mrHappened, true, 0, "601/0 2"},
        {TCashDeviceDoubtForm::mrNotHappened, true, 1, "601/0 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ClearCashPrintState(*form->Session());
        // Putting the snapshot back after the clear recreates the crash for each answer, since the
        // answer before it may have settled the group.
        inDoubt.Save(stateFile);
        r.Calls.clear();
        QString info;
        {
            TModalAnswers answers({[&](QDialog* d) {
                auto* f = qobject_cast<TCashDeviceDoubtForm*>(d);
                EXPECT_TRUE(f && f->Kind() == TCashDeviceDoubtForm::Print);
                info = f ? f->LabInfo->text() : QString();
                return c.answer;
            }});
            EXPECT_EQ(print(), c.result);
            EXPECT_EQ(answers.Asked, 1);
        }
        EXPECT_TRUE(info.contains(QStringLiteral("100.00"))) << info.toStdString();
        EXPECT_EQ(r.CallsOf(QStringLiteral("CASH_Execute")).size(), c.prints);
        EXPECT_EQ(groupStates(state()), QString::fromLatin1(c.after));
    }
    // "Printed" by the cashier's word: the register's answer is not known.
    ClearCashPrintState(*form->Session());
    inDoubt.Save(stateFile);
    TModalAnswers printed({[](QDialog*) { return int(TCashDeviceDoubtForm::mrHappened); }});
    ASSERT_TRUE(print());
    // The cashier can confirm that the check was printed but not its number, so the number stays
    // 0, while the group keeps the time at which its printing was started.
    EXPECT_EQ(form->DeskState.CashNumberDoc, 0);
    EXPECT_EQ(state().PrintedGroups().value(0).Time, inDoubt.Groups.value(0).Time);
}

// The journal: every step one synced line; the last whole line is the state, a torn one is passed
// over and the next line starts on its own; the file of earlier versions is read and then dropped.
TEST_F(CashPrintWindowTest, NothingReachesTheRegisterWhenItCannotPrint)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 0, 0);
    // On an autonomous desk print() returns false silently: the empty hint list shows that this is
    // not reported as an error.
    form->SetCashAutonomous(true);
    CloseHints();
    EXPECT_FALSE(print());
    EXPECT_TRUE(HintTexts().isEmpty());
    form->SetCashAutonomous(false);

    TDataSet* rows = form->MainDS();
    rows->Edit();
    // A zero total is refused before the register is called, and unlike the autonomous case the
    // cashier is told why.
    rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency());
    rows->Post();
    EXPECT_FALSE(print());
    EXPECT_TRUE(hints().contains(QStringLiteral("Попытка сохранить пустой чек с нулевой суммой. Операция невозможна.")));

    EXPECT_TRUE(r.CallsOf(QStringLiteral("CASH_Execute")).isEmpty());

    // A plain register without the optional entry points prints a check without a card.
    TDeviceScripts plain("cash_plain.pas", "card_plain.pas");
    // From here the plain scripts answer in place of the first pair, and the price is put back
    // above zero so that the check can be printed.
    rows->Edit();
    rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromInt(10));
    rows->Post();
    EXPECT_TRUE(print()) << hints().toStdString();
    EXPECT_EQ(form->DeskState.CashSerialNumber, QStringLiteral("PLAIN-1"));
    EXPECT_EQ(form->DeskState.CashNumberDoc, 9);
    // By card the terminal needs the register's numbers, which this register cannot give.
    form->CloseNaklad();
    form->NewOpen();
    row(91, 10, 0, 0);
    byCard();
    CloseHints();
    EXPECT_FALSE(print());
    EXPECT_TRUE(hints().contains(QStringLiteral("CASH_GetNumbers не прописана"))) << hints().toStdString();
    // The missing entry point has to be noticed before the payment. Found out later, it would
    // leave the card charged for a check that cannot be completed.
    EXPECT_FALSE(plain.Recorder().Entries().contains(QStringLiteral("RTLCC_Execute")));
}

TEST_F(CashPrintWindowTest, PrintCommandShowsTheCheckAsAReportOnly)
{
    TDeviceScripts scripts("cash_device.pas");
    auto* action = form->findChild<QAction*>(QStringLiteral("ActionPrint"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Печать"));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Распечатать чек"));
    row(91, 100, 0, 0);
    {
        // Rejecting closes the report's dialog. Asked being 1 shows that the action did open it.
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Rejected); }});
        action->trigger();
        EXPECT_EQ(answers.Asked, 1);
    }
    // The report touches neither the devices nor the journal, so showing it can't make an
    // unprinted check look started.
    EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());
    EXPECT_FALSE(QFile::exists(stateFile));
    form->CloseNaklad();
    CloseHints();
    action->trigger();
    EXPECT_TRUE(hints().contains(QStringLiteral("Данные не открыты")));
}

TEST_F(CashPrintWindowTest, CardPaymentThatNeverAnsweredIsSettledByTheCashier)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 0, 0);
    byCard();
    // What the journal holds while the terminal pays is what a crash leaves; once it answered, the
    // payment's end and its receipt are one line.
    TCashPrintState inDoubt, answered;
    // Two moments are caught by the entry point being called: entering the terminal shows the
    // payment in doubt, and entering the register shows what was written once the terminal had
    // answered.
    r.Probe = [&] {
        if (r.Entering == u"RTLCC_Execute")
            inDoubt = state();
        if (r.Entering == u"CASH_Execute")
            answered = state();
        return QString();
    };
    r.Fails << QStringLiteral("CASH_Execute");
    EXPECT_FALSE(print());
    r.Probe = nullptr;
    r.Fails.clear();
    ASSERT_TRUE(inDoubt.CardPaying);
    EXPECT_EQ(inDoubt.CardSummary, Currency::fromInt(100));
    EXPECT_FALSE(answered.CardPaying);
    EXPECT_EQ(answered.KeptChequeString, QStringLiteral("CARD PAYMENT 1"));
    // "Happened" goes on to the register without a charge, "not happened" charges once and then
    // prints, and "later" calls neither.
    const struct { int answer; bool result; int charges; int prints; } cases[] = {
        {TCashDeviceDoubtForm::mrLater, false, 0, 0},
        {TCashDeviceDoubtForm::mrHappened, true, 0, 1},
        {TCashDeviceDoubtForm::mrNotHappened, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ClearCashPrintState(*form->Session());
        // The receipt kept in memory by the failed print above would otherwise answer the question
        // of payment before the journal's doubt is looked at.
        form->DeskState.FLastCreditCardChequeString.clear();
        inDoubt.Save(stateFile);
        r.Calls.clear();
        {
            TModalAnswers answers({[&](QDialog* d) {
                auto* f = qobject_cast<TCashDeviceDoubtForm*>(d);
                EXPECT_TRUE(f && f->Kind() == TCashDeviceDoubtForm::Card);
                return c.answer;
            }});
            EXPECT_EQ(print(), c.result);
            EXPECT_EQ(answers.Asked, 1);
        }
        EXPECT_EQ(r.CallsOf(QStringLiteral("RTLCC_Execute")).size(), c.charges);
        EXPECT_EQ(r.CallsOf(QStringLiteral("CASH_Execute")).size(), c.prints);
        // Commits match prints: a payment accepted on the cashier's word is confirmed at the
        // terminal too, once the register has printed.
        EXPECT_EQ(r.CallsOf(QStringLiteral("RTLCC_Commit")).size(), c.prints);
        // The doubt stays in the journal just for "later", so the next print will ask again.
        EXPECT_EQ(state().CardPaying, !c.result);
        EXPECT_TRUE(form->DeskState.FLastCreditCardChequeString.isEmpty() || !c.result);
    }
}

TEST_F(CashPrintWindowTest, SecondGroupWaitsTheConfiguredDelay)
{
    TDeviceScripts scripts("cash_device.pas");
    // The setting is in seconds: 1 here is checked as 1000 milliseconds below. It overrides the
    // zero from SetUp.
    AppIniFile().SetCashPrintDelay(1);
    // Same basis but different tax types, which is enough to split the check into two groups and
    // so to have a delay between them.
    row(91, 100, 601, 1);
    row(92, 40, 601, 2);
    // The register is called for each group; the second call comes at least the delay after the
    // first (no upper bound: a busy machine may take longer).
    QElapsedTimer clock;
    clock.start();
    QList<qint64> printedAt;
    scripts.Recorder().Probe = [&] {
        // Other entry points run the probe too, so the time is noted for the register's print call
        // alone; the size check before the subtraction guards the two indexes.
        if (scripts.Recorder().Entering == QLatin1String("CASH_Execute"))
            printedAt << clock.elapsed();
        return QString();
    };
    ASSERT_TRUE(print());
    ASSERT_EQ(printedAt.size(), 2);
    EXPECT_GE(printedAt[1] - printedAt[0], 1000);
    EXPECT_EQ(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size(), 2);
}
