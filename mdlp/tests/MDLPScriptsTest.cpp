// The MDLP routines from scripts of both dialects: var parameters written back, defaults, nil wait
// windows, the scheme's count of foreign marks, a ticket waited for.
#include "mdlp/tests/MDLPOutcomeFixture.h"

#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "mdlp/MdlpRegistration.h"
#include "scripting/FastScriptUnit.h"

#include <thread>

using namespace TMDLPUtils;

namespace {

struct TDialect
{
    const char* Syntax;
    QString Text;
};

// Runs the script and returns its variable "r"; a compile or run failure fails the test.
QString runScript(const TDialect& D)
{
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(D.Syntax);
    script.Lines = D.Text.split(u'\n');
    // A script that does not compile is never executed. The null string returned here keeps the
    // caller going, so the remaining dialects of a loop still run.
    if (!script.Compile()) {
        ADD_FAILURE() << D.Syntax << ": " << script.GetErrorString().toStdString();
        return {};
    }
    script.Execute();
    // A script without a variable "r" can still be run for its side effects, as the journal test
    // does by ignoring this result.
    return script.GetVariable(QStringLiteral("r")).toString();
}

} // namespace

class MDLPScripts : public MDLPOutcomeTest
{
    void SetUp() override
    {
        MDLPOutcomeTest::SetUp();
        RegisterMdlp();
    }
};

TEST_F(MDLPScripts, DecodeMarkMedWritesItsVarParametersBack)
{
    // Both marks hold 01, a 14-digit GTIN, 21 and a serial. The serial here has 10 characters,
    // ABCDEFGHIJ, and the one in "full" has 13, which is the only difference between the two.
    const QString cut = QStringLiteral("010460123456789021ABCDEFGHIJ");
    const QString full = QStringLiteral("010460123456789021ABCDEFGHIJKLM");
    // JScript has no var parameters, so each one is passed as an object whose "value" field the
    // routine fills. The two-argument arg() replaces both markers in one pass, including each
    // repeated %2.
    const TDialect dialects[] = {
        {"PascalScript", QStringLiteral("var r, g, s, b, e: string; ok: boolean;\nbegin\n"
                                        "  g := 'old'; s := 'old'; b := 'old'; e := 'old';\n"
                                        "  ok := MDLPDecodeMarkMed('%1', g, s, b, e);\n"
                                        "  if ok then r := 'T' else r := 'F';\n"
                                        "  r := r + '|' + g + '|' + s + '|' + b + '|' + e;\n"
                                        "  ok := MDLPDecodeMarkMed('%2', g, s, b, e);\n"
                                        "  if ok then r := r + '/T' else r := r + '/F';\n"
                                        "  r := r + '|' + g + '|' + s + '|' + MDLPExtractSGTIN('%2') + '|' + MDLPExtractSSCC('%2');\n"
                                        "end.")
                             .arg(cut, full)},
        {"JScript", QStringLiteral("var G = {value: 'old'}, S = {value: 'old'}, B = {value: 'old'}, E = {value: 'old'};\n"
                                   "var r = (MDLPDecodeMarkMed('%1', G, S, B, E) ? 'T' : 'F') + '|' + G.value + '|' + S.value\n"
                                   "  + '|' + B.value + '|' + E.value;\n"
                                   "r = r + (MDLPDecodeMarkMed('%2', G, S, B, E) ? '/T' : '/F') + '|' + G.value + '|' + S.value\n"
                                   "  + '|' + MDLPExtractSGTIN('%2') + '|' + MDLPExtractSSCC('%2');\n")
                        .arg(cut, full)},
    };
    // The short mark yields F, yet its GTIN is written and the other three parameters are emptied,
    // so none of them keeps 'old'. The full mark yields T with the 13-character serial. The last
    // two parts come from the C++ functions, so the script's extractors must agree with them.
    const QString expected = QStringLiteral("F|04601234567890|||/T|04601234567890|ABCDEFGHIJKLM|") + ExtractSGTIN(full) + u'|'
                             + ExtractSSCC(full);
    for (const TDialect& d : dialects)
        EXPECT_EQ(expected, runScript(d)) << d.Syntax;
}

TEST_F(MDLPScripts, Outcome416ReturnsTheCountOfForeignMarks)
{
    standIn->SetHandler([](const TStandInRequest& q, httplib::Response& a) {
        if (!q.Path.endsWith(QLatin1String("/reestr/sgtin/public/sgtins-by-list")))
            return false;
        QJsonArray entries;
        // Each SGTIN asked about gets an entry with a branch_id of FOREIGN, which is what makes it
        // a foreign mark for the scheme.
        for (const QJsonValue& v : MDLPStandIn::Object(q.Body)[QStringLiteral("filter")][QStringLiteral("sgtins")].toArray())
            entries << QJsonObject{{"sgtin", v.toString()}, {"prod_name", "П"}, {"sell_name", "Т"}, {"prod_d_name", "Д"},
                                   {"prod_form_name", "Ф"}, {"reg_number", "Р"}, {"drug_code", 1}, {"reg_holder", "В"},
                                   {"reg_date", "2020-01-01"}, {"status", "in_circulation"}, {"emission_type", 1},
                                   {"branch_id", "FOREIGN"}};
        a.set_content(MDLPStandIn::Json({{QStringLiteral("entries"), entries}}).toStdString(), "application/json");
        return true;
    });
    for (const char* syntax : {"PascalScript", "JScript"}) {
        // Each dialect gets its own invoice with two single marks and one box, so the second run
        // does not depend on what the first did to its rows.
        const qint64 inv = inInvoice({});
        const qint64 row = inRow(inv);
        inMark(row, {.Sgtin = sgtin(1)});
        inMark(row, {.Sgtin = sgtin(2)});
        inMark(row, {.Box = box(1)});
        // The count is taken just before the script, because documents sent for the previous
        // dialect are already in it.
        const int sent = sentCount();
        // The date and the wait window left out: the operation date rule, no window.
        const TDialect d = QLatin1String(syntax) == QLatin1String("JScript")
                               ? TDialect{syntax, QStringLiteral("var C = {value: -1};\n"
                                                                 "MDLPOutcome416(%1, true, false, false, false, 1, C);\n"
                                                                 "var r = C.value;\n")
                                                      .arg(inv)}
                               : TDialect{syntax, QStringLiteral("var r: integer;\nbegin\n  r := -1;\n"
                                                                 "  MDLPOutcome416(%1, True, False, False, False, 1, r, 0, nil);\n"
                                                                 "end.")
                                                      .arg(inv)};
        // Two of the three marks are foreign: both SGTINs count and the box does not. One document
        // still goes out, holding the box and leaving out the first SGTIN.
        EXPECT_EQ(QStringLiteral("2"), runScript(d)) << syntax;
        EXPECT_EQ(sent + 1, sentCount()) << syntax;
        EXPECT_TRUE(lastSent().contains(box(1))) << syntax;
        EXPECT_FALSE(lastSent().contains(sgtin(1))) << syntax;
    }
}

TEST_F(MDLPScripts, GetTicketWaitsForATicketMadeLater)
{
    const QByteArray ticket = "<documents><result><operation_result>Accepted</operation_result></result></documents>";
    const TDialect dialects[] = {
        {"PascalScript", QStringLiteral("var r: string; t: TStringStream;\nbegin\n"
                                        "  r := MDLPGetTicket(%1, 'T-PAS', nil, 30, True);\n"
                                        "  t := TStringStream.Create('', 65001);\n"
                                        "  MDLPGetTicket1(%1, 'T-PAS', t);\n"
                                        "  t.Position := 0;\n"
                                        "  if t.ReadString(t.Size) <> r then r := 'stream differs';\n"
                                        "  t.Free;\n"
                                        "end.")
                             .arg(Org)},
        {"JScript", QStringLiteral("var r = MDLPGetTicket(%1, 'T-JS', null, 30, true);\n").arg(Org)},
    };
    for (const TDialect& d : dialects) {
        // Each dialect waits for its own id. With a shared one, the ticket stored for Pascal would
        // already be there when JScript starts, and nothing would be waited for.
        const QString id = QLatin1String(d.Syntax) == QLatin1String("JScript") ? QStringLiteral("T-JS") : QStringLiteral("T-PAS");
        // The ticket appears about 400 ms after the thread starts, while the script is already
        // asking, so the first request normally gets a 404. The id and the ticket are captured by
        // value.
        std::thread later([this, id, ticket] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            standIn->PutTicket(id, ticket);
        });
        const QString r = runScript(d);
        // The thread must be joined before it goes out of scope, since destroying a joinable
        // std::thread ends the process.
        later.join();
        EXPECT_EQ(QString::fromUtf8(ticket), r) << d.Syntax;
        // At least two ticket requests mean that JScript's single call asked again after a
        // refusal. In Pascal the MDLPGetTicket1 call adds a request of its own, so there the wait
        // is shown by the returned text.
        EXPECT_GE(standIn->Count(QStringLiteral("documents/") + id + QStringLiteral("/ticket")), 2) << d.Syntax;
    }
}

TEST_F(MDLPScripts, CheckMarkStatusSecondaryWritesItsCountsBack)
{
    TMyFastScript script;
    // Both counts start at -1, so "0/0" proves that the routine wrote zeros and did not leave its
    // parameters alone. SyntaxType is not set here, so the script runs in the default syntax.
    script.Lines = QStringLiteral("var c, h: integer; r: string;\nbegin\n  c := -1; h := -1;\n"
                                  "  MDLPCheckMarkStatusSecondary(c, h);\n  r := IntToStr(c) + '/' + IntToStr(h);\nend.")
                       .split(u'\n');
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    script.Execute();
    EXPECT_EQ(QStringLiteral("0/0"), script.GetVariable(QStringLiteral("r")).toString());
}

TEST_F(MDLPScripts, RefusalFailureReachesTheScriptUnchanged)
{
    QString expected;
    try {
        // The direct call supplies the expected text, so the test follows the routine's wording
        // without repeating it. Pascal then leaves out the date and the window, and JScript passes
        // 0 and null for them.
        Outcome252(987654, QStringLiteral("Брак"), {}, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        expected = e.message();
    }
    const TDialect dialects[] = {
        {"PascalScript", QStringLiteral("var r: string;\nbegin\n  try\n    MDLPOutcome252(987654, 'Брак');\n    r := 'none';\n"
                                        "  except\n    on E: Exception do r := E.Message;\n  end;\nend.")},
        {"JScript", QStringLiteral("var r = 'none';\ntry { MDLPOutcome252(987654, 'Брак', 0, null); } catch (e) { r = e.message; }\n")},
    };
    for (const TDialect& d : dialects)
        EXPECT_EQ(expected, runScript(d)) << d.Syntax;
}

TEST_F(MDLPScripts, LoadOutcomeJournalTakesItsKindByName)
{
    const struct
    {
        TDialect Script;
        const char* Kind;
    } cases[] = {
        {{"PascalScript", QStringLiteral("begin\n  MDLPLoadOutcomeJournal;\nend.")}, "(без чеков ТЗ)"},
        {{"PascalScript", QStringLiteral("begin\n  MDLPLoadOutcomeJournal(odtCash);\nend.")}, "(чеки ТЗ)"},
        {{"JScript", QStringLiteral("MDLPLoadOutcomeJournal(odtCash);\n")}, "(чеки ТЗ)"},
        {{"JScript", QStringLiteral("MDLPLoadOutcomeJournal();\n")}, "(без чеков ТЗ)"},
    };
    for (const auto& c : cases) {
        const qsizetype before = HintStack()->Alerts().size();
        runScript(c.Script);
        const QList<TDesktopAlert*> alerts = HintStack()->Alerts();
        // The last alert is this call's own only if the stack has grown, so the header is read
        // after that check. A failed ASSERT also ends the remaining cases.
        ASSERT_GT(alerts.size(), before) << c.Script.Syntax;
        EXPECT_TRUE(alerts.last()->HeaderText().contains(QString::fromUtf8(c.Kind)))
            << c.Script.Syntax << ": " << alerts.last()->HeaderText().toStdString();
    }
}

// Each outgoing scheme of the scripts reaches its own routine: a document that does not exist is
// refused by that scheme with its own text.
TEST_F(MDLPScripts, EverySchemeOfTheScriptsReachesItsRoutine)
{
    const struct
    {
        const char* Call;
        std::function<void()> Direct;
    } cases[] = {
        {"MDLPOutcome701In(987654, true, false, false, false)",
         [] { Outcome701In(987654, true, false, false, false, {}, nullptr); }},
        {"MDLPOutcome701Out(987654, true, false, false, false, false)",
         [] { Outcome701Out(987654, true, false, false, false, false, {}, nullptr); }},
        {"MDLPOutcome431(987654, true, true, false, false, false)",
         [] { Outcome431(987654, true, true, false, false, false, {}, nullptr); }},
        {"MDLPOutcome415(987654, true, false, false, false)",
         [] { Outcome415(987654, true, false, false, false, {}, nullptr); }},
        {"MDLPOutcome417(987654, true, false, false, false)",
         [] { Outcome417(987654, true, false, false, false, {}, nullptr); }},
        {"MDLPUnpack912(987654, '000000000000000001', false)",
         [] { Unpack912(987654, QStringLiteral("000000000000000001"), false, {}, nullptr); }},
    };
    for (const auto& c : cases) {
        QString expected;
        try {
            c.Direct();
            ADD_FAILURE() << c.Call << ": no exception";
        } catch (const Exception& e) {
            expected = e.message();
        }
        // The call is pasted as it stands into a Pascal try block. If it raises nothing, "r"
        // becomes 'none' and differs from the expected message.
        const TDialect pascal{"PascalScript", QStringLiteral("var r: string;\nbegin\n  try\n    ") + QString::fromUtf8(c.Call) +
                                                  QStringLiteral(";\n    r := 'none';\n  except\n    on E: Exception do "
                                                                 "r := E.Message;\n  end;\nend.")};
        EXPECT_EQ(expected, runScript(pascal)) << c.Call;
    }
}
