// The register and terminal scripts: the kept cash script's life, the register's numbers, the
// result variables emptied before each call, the device a script keeps, the service entry points
// with and without the optional ones, a device failing at each entry point, the card terminal's
// reports, the script functions and the outgoing invoice printing through the kept script.
#include "cash/CashRegistration.h"
#include "cash/tests/CashDeviceFixture.h"
#include "cash/tests/CashFixture.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "invoices_out/OutInvoiceCash.h"
#include "invoices_out/OutInvoiceCashScripts.h"
#include "platform/script/fsStringList.h"
#include "scripting/FastScriptUnit.h"
#include "services/LogFileUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/ScriptedQuestions.h"

#include <QDoubleSpinBox>

#include <QTemporaryDir>

// Runs the register and terminal code against small script files and judges it by three traces:
// the calls that reach the recorder, the hints left open, and what ends up in the database. The
// device tests start with a TDeviceScripts, which frees the kept scripts, empties the recorder and
// only then names the script files; loading waits for the first use, so a script's main block
// shows up in the record at that point. The recorder and the kept scripts are shared by the whole
// process, so expected call lists depend on the order of calls within a test. This registration
// makes the recording functions known to the scripts that call them.
FS_REGISTER_RTTI_MODULE(TFunctions_DeviceStandIn)

namespace {

class CashDeviceTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        RegisterCash();
    }
    // Joins the texts of all open hints, so a search doesn't depend on their order. Hints of
    // earlier steps count too until CloseHints is called.
    static QString hints() { return HintTexts().join(u'\n'); }
    // Compares the whole message, not a part of it. A call that doesn't throw is recorded as a
    // failure but the test goes on.
    template <typename F>
    static void expectThrows(F&& Call, const char* Text)
    {
        try {
            Call();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(ExceptionMessage(e), QString::fromUtf8(Text));
        }
    }
};

} // namespace

TEST_F(CashDeviceTest, MainScriptIsKeptUntilFreedAndRunsItsMainBlockOnce)
{
    // An empty name clears the setting, so there is no script to load.
    TDeviceScripts scripts("");
    // The same missing setting is an exception from GetMainCashScript but only a hint from
    // InitMainCashScript, which doesn't throw.
    expectThrows([] { GetMainCashScript(); }, "Не указан скрипт для работы с кассой");
    InitMainCashScript();
    EXPECT_TRUE(hints().contains(QStringLiteral("Ошибка загрузки драйвера кассы: не указан скрипт"))) << hints().toStdString();

    AppIniFile().SetCashScriptName(DeviceScript("cash_device.pas"));
    TMyFastScript* first = GetMainCashScript();
    EXPECT_EQ(GetMainCashScript(), first);
    // A changed setting reaches the script only once it is freed.
    AppIniFile().SetCashScriptName(DeviceScript("cash_plain.pas"));
    // The setting already names cash_plain.pas, which has no CASH_GetNumbers; finding the function
    // proves the old script still answers.
    EXPECT_TRUE(GetMainCashScript()->FindLocal(QStringLiteral("CASH_GetNumbers")));
    // Three gets so far and one "main": the main block runs at loading, not at each get.
    EXPECT_EQ(scripts.Recorder().Entries(), QStringList{"main"});
    // After the release the next get reads the setting again and loads cash_plain.pas, whose own
    // main block adds the second "main".
    ReleaseMainCashScript();
    EXPECT_FALSE(GetMainCashScript()->FindLocal(QStringLiteral("CASH_GetNumbers")));
    EXPECT_EQ(scripts.Recorder().Entries(), QStringList({"main", "main"}));

    // A script that does not compile raises its error and stays kept until freed.
    QTemporaryDir dir;
    // NoSuchThing is declared nowhere, so this script fails at compilation, before any of its code
    // runs.
    const QString broken = dir.path() + QStringLiteral("/broken.pas");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("procedure CASH_Execute;\nbegin\n  NoSuchThing;\nend;\nbegin\nend.\n");
    // Closing flushes the text to disk; the script is read back by its path.
    f.close();
    AppIniFile().SetCashScriptName(broken);
    // Without this the plain script would still be kept and the broken one never loaded.
    FreeMainCashScript();
    EXPECT_THROW(GetMainCashScript(), MyScriptCompilerException);
    // The failed script object is already kept, so the second get hands it back without compiling
    // again and nothing is thrown.
    EXPECT_NO_THROW(GetMainCashScript());
    FreeMainCashScript();
    // Freed once more, the script is compiled anew, and this time the compile error ends as a
    // hint.
    InitMainCashScript();
    EXPECT_TRUE(hints().contains(QStringLiteral("Ошибка инициализации кассы"))) << hints().toStdString();
}

TEST_F(CashDeviceTest, RegisterNumbersAndResultsAreEmptiedBeforeEveryCall)
{
    TDeviceScripts scripts("cash_device.pas");
    TCashAnswer numbers;
    // With true the answer is false with document number 1, and the script is not even loaded: the
    // record lacks its "main".
    EXPECT_FALSE(GetCashSerialNumberAndSession(true, numbers));
    EXPECT_EQ(numbers.NumberDoc, 1);
    EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());
    ASSERT_TRUE(GetCashSerialNumberAndSession(false, numbers));
    // CASH_GetNumbers leaves the last two fields empty; only CASH_Execute below fills them, with
    // 501 and SIGN-1, and moves the document number from 1 to 101.
    EXPECT_EQ(numbers, (TCashAnswer{"KKT-7", "12", 1, "FN-7", "RN-7", "", ""}));

    TMyFastScript& s = *GetMainCashScript();
    const TCashAnswer printed = EvaluateCashAnswer(s, QStringLiteral("CASH_Execute"));
    EXPECT_EQ(printed, (TCashAnswer{"KKT-7", "12", 101, "FN-7", "RN-7", "501", "SIGN-1"}));
    // A call that sets nothing hands back nothing, not the answer before.
    scripts.Recorder().Silent << QStringLiteral("CASH_Execute");
    // The silent script sets none of its result variables. An empty answer is possible only if
    // they were cleared before the call, otherwise 101 and SIGN-1 would come back.
    EXPECT_EQ(EvaluateCashAnswer(s, QStringLiteral("CASH_Execute")), TCashAnswer());

    // Without CASH_GetNumbers: false with its warning.
    TDeviceScripts plain("cash_plain.pas");
    // Setting up the plain script has freed the one s refers to, so s must not be used from here
    // on. It has emptied the recorder as well, including the silent entry.
    EXPECT_FALSE(GetCashSerialNumberAndSession(false, numbers));
    EXPECT_TRUE(hints().contains(QStringLiteral(
        "Функция запроса рег.номера кассы, номера сессии и документа CASH_GetNumbers не прописана в скрипте, работающем с кассой")));
    EXPECT_TRUE(QFile::exists(GetLogFilesDir() + SaveCashLogFileName()));
}

TEST_F(CashDeviceTest, DeviceOfTheScriptAndServiceEntryPoints)
{
    {
        // The block ends this script's life before the plain one is set up.
        TDeviceScripts scripts("cash_device.pas");
        EXPECT_EQ(GetMainCashDevice().toString(), QStringLiteral("KKT-7"));
        EXPECT_TRUE(CallCashService(QStringLiteral("CASH_OpenDrawer")));
        CashCheckShiftState(true, true);
        QStringList names, values;
        // The first function runs before the entry point and prepares its variables, the second
        // runs after it and reads the results.
        EXPECT_TRUE(CallCashService(
            QStringLiteral("Cash_RegistersReport"), QString(),
            [](TMyFastScript& s) {
                // The script gets ready list objects to fill, since the report comes back through
                // variables and not as a result.
                s.SetVariable(QStringLiteral("ResultRegisterListNames"), QStringLiteral("TStrings"),
                              QVariant::fromValue<QObject*>(new TfsStringList(&s)));
                s.SetVariable(QStringLiteral("ResultRegisterListValues"), QStringLiteral("TSTrings"),
                              QVariant::fromValue<QObject*>(new TfsStringList(&s)));
            },
            [&](TMyFastScript& s) {
                // The variable holds the list as an object pointer; its lines are copied out so
                // that they can be compared after the call.
                const auto list = [&s](const char* Name) {
                    const TStringList& l = qobject_cast<TfsStringList*>(qvariant_cast<QObject*>(s.GetVariable(QString::fromLatin1(Name))))->List;
                    QStringList out;
                    for (int i = 0; i < l.Count(); ++i)
                        out << l[i];
                    return out;
                };
                names = list("ResultRegisterListNames");
                values = list("ResultRegisterListValues");
            }));
        EXPECT_EQ(names, QStringList{"Cash"});
        EXPECT_EQ(values, QStringList{"1500.00"});
        TfsStringList text;
        text.List.Add(QStringLiteral("Slip"));
        CashPrintText(&text, true, 2, false, true, QStringLiteral("---"));
        // CASH_CheckDevice appears once although several services follow, so the device is asked
        // for once and then kept. In the last entry the line break comes from the string list,
        // which ends each line with one, and 2 and --- are arguments of the print call.
        EXPECT_EQ(scripts.Recorder().Entries(),
                  QStringList({"main", "CASH_CheckDevice", "CASH_OpenDrawer", "Cash_CheckShiftState True True",
                               "Cash_RegistersReport", "CASH_PrintText Slip\r\n2 ---"}));

        // A device failing: the error notice of the service pattern.
        scripts.Recorder().Fails << QStringLiteral("CASH_XReport");
        EXPECT_FALSE(CallCashService(QStringLiteral("CASH_XReport")));
        EXPECT_TRUE(hints().contains(QStringLiteral("KKT refused CASH_XReport"))) << hints().toStdString();
    }
    TDeviceScripts plain("cash_plain.pas");
    // The plain script keeps no device, which gives an invalid variant and not an error.
    EXPECT_FALSE(GetMainCashDevice().isValid());
    // Drops the hint of the refused X report, so that the texts below can come only from the next
    // call.
    CloseHints();
    EXPECT_FALSE(CallCashService(QStringLiteral("CASH_OpenDrawer")));
    // A missing entry point is named in its own warning, and the service still reports the general
    // failure after it.
    EXPECT_TRUE(hints().contains(QStringLiteral("Функция открытия ящика CASH_OpenDrawer не прописана в скрипте, работающем с кассой")));
    EXPECT_TRUE(hints().contains(QStringLiteral("Ошибка выполнения функции"))) << hints().toStdString();
    CloseHints();
    CallCashService(QStringLiteral("Cash_ShowProperties"));
    EXPECT_TRUE(hints().contains(QStringLiteral("Функция настроек Cash_ShowProperties не прописана в скрипте, работающем с кассой")));
    TDeviceScripts none("");
    CloseHints();
    EXPECT_FALSE(CallCashService(QStringLiteral("CASH_OpenDrawer")));
    // With no script at all there is exactly one hint: the failure to load isn't reported a second
    // time as a failed function.
    EXPECT_EQ(HintTexts().size(), 1);
    EXPECT_TRUE(hints().contains(QStringLiteral("Не указан скрипт для работы с кассой")));
}

TEST_F(CashDeviceTest, ScriptFunctionsReachTheKeptScript)
{
    TDeviceScripts scripts("cash_device.pas");
    TMyFastScript other;
    // A separate script object that reaches the kept script only through the registered functions.
    // CloseMainCashScript comes first, while nothing is loaded; GetMainCashDevice then loads the
    // script, and FreeMainCashScript drops it at the end.
    other.Lines = QStringList{"var Device: Variant; Same: Boolean;",
                              "begin",
                              "  CloseMainCashScript(True);",
                              "  Device := GetMainCashDevice;",
                              "  Same := GetMainCashScript <> nil;",
                              "  FreeMainCashScript;",
                              "end."};
    ASSERT_TRUE(other.Compile()) << other.ErrorMsg.toStdString();
    other.Execute();
    EXPECT_TRUE(other.ErrorMsg.isEmpty()) << other.ErrorMsg.toStdString();
    EXPECT_EQ(other.GetVariable(QStringLiteral("Device")).toString(), QStringLiteral("KKT-7"));
    EXPECT_TRUE(other.GetVariable(QStringLiteral("Same")).toBool());
    // Freed by the script: the next use loads it again.
    GetMainCashScript();
    // One load by the script above and one by the get just made. The close at the start loaded
    // nothing, or there would be three.
    EXPECT_EQ(scripts.Recorder().CallsOf(QStringLiteral("main")).size(), 2);
}

TEST_F(CashDeviceTest, CardAnswerAndTerminalReports)
{
    TDeviceScripts scripts("", "card_terminal.pas");
    scripts.Recorder().Watched = {QStringLiteral("USER_NAME"), QStringLiteral("VarDevice")};
    // False asks for the X report and true for the Z report. The terminal script has no
    // RTLCC_ZReport, and here that is an exception, not a hint.
    CardTerminalReport(false);
    EXPECT_EQ(scripts.Recorder().Entries(), QStringList({"card main", "RTLCC_XReport"}));
    expectThrows([] { CardTerminalReport(true); }, "Не найдена функция RTLCC_ZReport");

    TMyFastScript& card = *GetRtlCreditCardScript();
    card.Evaluate(QStringLiteral("RTLCC_Execute"));
    TCardAnswer a = ReadCardAnswer(card);
    EXPECT_EQ(a.ChequeString, QStringLiteral("CARD PAYMENT 1"));
    // The card details are joined with colons and put after the given text with a semicolon; with
    // an empty text the semicolon is left out too.
    EXPECT_EQ(AddCardInfo(QStringLiteral("Заказ 5"), a), QStringLiteral("Заказ 5;4276****1234:MIR:T-01:701:3"));
    EXPECT_EQ(AddCardInfo(QString(), a), QStringLiteral("4276****1234:MIR:T-01:701:3"));
    // The script keeps its variables between calls, so the answer just read would be read again if
    // it weren't cleared.
    ClearCardAnswer(card);
    a = ReadCardAnswer(card);
    EXPECT_TRUE(a.ChequeString.isEmpty() && a.MerchantTSN.isEmpty() && !a.TwoSteps);

    // Which pay type goes through the terminal.
    struct Case { int Mode; bool Kredit, Beznal, Autonomous, Wanted; };
    // Mode 1 sends Kredit to the terminal and mode 0 sends Beznal, each refusing the other; mode 2
    // refuses Kredit. Autonomous overrides the mode: the last case differs from the first only in
    // it and is refused.
    for (const Case c : {Case{1, true, false, false, true}, Case{1, false, true, false, false}, Case{0, false, true, false, true},
                         Case{0, true, false, false, false}, Case{2, true, false, false, false}, Case{1, true, false, true, false}}) {
        AppIniFile().SetRTLCreditCardMode(c.Mode);
        EXPECT_EQ(CardPaymentWanted(c.Kredit, c.Beznal, c.Autonomous), c.Wanted) << c.Mode << c.Kredit << c.Autonomous;
    }
}

TEST_F(CashDeviceTest, OutgoingInvoicePrintsThroughTheKeptScript)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    r.Watched = {QStringLiteral("VarDevice"), QStringLiteral("IsInvoice")};
    RegisterCashDeviceScripts();
    ICashDeviceScripts* kept = Registered<ICashDeviceScripts>();
    ASSERT_NE(kept, nullptr);
    // Removes a basis left under this fixed id, so that the insert can't collide with it.
    exec("delete from doc_reasons where id = 901");
    exec("insert into doc_reasons (id, code, name) values (901, '91', 'Продажа')");
    for (int id : {501, 502})
        exec(QStringLiteral("insert into out_invoices (id, number_doc, date_doc) values (%1, '15', current_date)").arg(id));
    TOutInvoiceCash cash(&db());
    // Invoice printing must share the one kept script and not load its own; this get is also the
    // load behind the single "main" checked below.
    EXPECT_EQ(cash.MainCashScript(), GetMainCashScript());
    TCashReceipt receipt;
    receipt.InvoiceID = 501;
    receipt.Basis = 901;
    receipt.Summary = Currency::fromInt(40);
    TCashNumbers numbers;
    ASSERT_TRUE(cash.PrintCash(receipt, false, false, numbers));
    EXPECT_EQ(numbers.NumberDoc, QStringLiteral("101"));
    EXPECT_EQ(cash.StoredNumbers(501).SignDocFN, QStringLiteral("SIGN-1"));
    // Taking value(0) gives an empty call when nothing was recorded, so the checks below fail
    // instead of reading past the end.
    const TDeviceCall call = r.CallsOf(QStringLiteral("CASH_Execute")).value(0);
    EXPECT_EQ(call.Vars.value("VarDevice").toString(), QStringLiteral("KKT-7"));
    EXPECT_TRUE(call.Vars.value("IsInvoice").toBool());
    EXPECT_EQ(r.CallsOf(QStringLiteral("main")).size(), 1);

    // A receipt the register answers nothing for stores nothing of the one before.
    r.Silent << QStringLiteral("CASH_Execute");
    receipt.InvoiceID = 502;
    // Silence of the register is not a failure: printing still succeeds, and invoice 502 must get
    // empty numbers, not the 101 and SIGN-1 of invoice 501.
    ASSERT_TRUE(cash.PrintCash(receipt, false, false, numbers));
    EXPECT_EQ(cash.StoredNumbers(502), TCashNumbers());
}

TEST_F(CashDeviceTest, SoldRowsGetTheirSumsAndACheckGuidIsStoredOnce)
{
    exec("insert into out_invoices (id, check_guid) values (511, 'A-1')");
    // The database itself refuses a second invoice with the same check_guid. Invoices without one
    // don't collide, as the next two inserts show.
    EXPECT_THROW(exec("insert into out_invoices (id, check_guid) values (512, 'A-1')"), std::exception);
    exec("insert into out_invoices (id) values (513)");
    exec("insert into out_invoices (id) values (514)");
    // One third of a package at 100 gives 33.33, and the 20 percent tax is contained in that sum:
    // 33.33 * 20 / 120 is 5.56 rounded.
    exec("insert into out_invoices_rows (id, id_out_invoices, quantity, quantity_dnmr, price, nds) values (611, 511, 1, 3, 100, 20)");
    // Sums given in the insert are kept: 19 stays, though 2 * 10 would be 20.
    exec("insert into out_invoices_rows (id, id_out_invoices, quantity, quantity_dnmr, price, nds, summary_price, summary_nds) "
         "values (612, 511, 2, 1, 10, 10, 19, 1)");
    // Without quantity_dnmr the quantity counts as whole packages, 2 * 12.5 = 25, and without nds
    // the tax is 0, not null.
    exec("insert into out_invoices_rows (id, id_out_invoices, quantity, price) values (613, 511, 2, 12.5)");
    const auto sums = [](int id) {
        const QVariantList v = FIBQueryValues(QStringLiteral("select summary_price, summary_nds from out_invoices_rows where id = :id"),
                                              {id}, &db());
        return QStringLiteral("%1 %2").arg(v.value(0).toDouble()).arg(v.value(1).toDouble());
    };
    EXPECT_EQ(sums(611), QStringLiteral("33.33 5.56"));
    EXPECT_EQ(sums(612), QStringLiteral("19 1"));
    EXPECT_EQ(sums(613), QStringLiteral("25 0"));
}

TEST_F(CashDeviceTest, MoneyInAndOutAndTheReportsOfRegisterAndTerminal)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    r.Watched = {QStringLiteral("Summary")};
    // Builds an answer to the sum dialog that types Value into its spin box and accepts.
    const auto sum = [](double Value) {
        return [Value](QDialog* d) {
            d->findChild<QDoubleSpinBox*>()->setValue(Value);
            return int(QDialog::Accepted);
        };
    };
    {
        // Three dialogs in turn: 150 accepted, 0 accepted, and one cancelled. Only the first may
        // reach the register.
        TModalAnswers answers({sum(150), sum(0), [](QDialog*) { return int(QDialog::Rejected); }});
        CashMoneyInOut(true);
        CashMoneyInOut(true);
        CashMoneyInOut(true);
    }
    // Stops the test here if the call is missing, because the next line takes element 0.
    ASSERT_EQ(r.CallsOf(QStringLiteral("Cash_DoSummaryIn")).size(), 1);
    EXPECT_DOUBLE_EQ(r.CallsOf(QStringLiteral("Cash_DoSummaryIn"))[0].Vars.value("Summary").toDouble(), 150);

    r.Calls.clear();
    CashXZReport(false);
    // The register comes before the terminal. Its script was loaded by the money operations, so
    // only the terminal's main block appears here.
    EXPECT_EQ(r.Entries(), QStringList({"CASH_XReport", "card main", "RTLCC_XReport"}));
    r.Calls.clear();
    {
        // The inner block ends this registration, so that the later questions are answered by the
        // other one.
        TScriptedQuestions no({2});
        TRegistration<IQuestions> asked(&no);
        CashXZReport(true);
    }
    // A declined Z report calls neither the register nor the terminal.
    EXPECT_TRUE(r.Calls.isEmpty());
    CloseHints();
    TScriptedQuestions yes({1});
    TRegistration<IQuestions> asked(&yes);
    // Neither script has its Z report function. Both hints appear, so trouble with the register
    // doesn't keep the terminal from being asked, and the terminal's exception is turned into a
    // hint here.
    CashXZReport(true);
    EXPECT_TRUE(hints().contains(QStringLiteral("Функция открытия ящика CASH_ZReport не прописана"))) << hints().toStdString();
    EXPECT_TRUE(hints().contains(QStringLiteral("Не найдена функция RTLCC_ZReport"))) << hints().toStdString();
}
