#include "mdlp/tests/MDLPOutcomeSchemesFixture.h"

#include "datamodule/DBMainUnitLocks.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "core/kmStringUtilsCodePage.h"
#include "mdlp/MdlpRegistration.h"
#include "scripting/FastScriptUnit.h"
#include "services/LogFileUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QDir>

using namespace TMDLPUtils;

// Adds a second organisation with its own storage to the base fixture, so that runs can be limited
// to one organisation or cover both.
class MDLPOutcomeAuto : public MDLPOutcomeSchemesTest
{
protected:
    static constexpr qint64 Org2 = 502;
    static constexpr qint64 Storage20 = 620;  // PLACE-20, parent 502

    void SetUp() override
    {
        // Registration comes before the base set-up, and the inserts below come after it because
        // they copy from organisation 501, which must exist by then.
        RegisterMdlp();
        MDLPOutcomeSchemesTest::SetUp();
        dm.ExecSQL(QStringLiteral("insert into orgs (id, name, mdlp_sys_id, mdlp_storage_id, mdlp_client_id, mdlp_client_secret) "
                                  "select 502, 'Аптека 2', 'SYS-2', 'STORE-2', mdlp_client_id, mdlp_client_secret from orgs where id = 501"),
                   {});
        dm.ExecSQL(QStringLiteral("insert into orgs (id, name, id_parent_org, mdlp_storage_id) values (620, 'Склад 20', 502, 'PLACE-20')"), {});
        // The second organisation reuses the test key's thumbprint and, through the insert above,
        // the client id and secret of 501, so both sign in with the same credentials.
        AppIniFile().SetMDLPThumbPrint(Org2, MDLPTestKey().Thumb);
    }

    // An incoming invoice with the given id and one row of marks.
    qint64 due(qint64 Id, const QList<TMarkSpec>& Marks, TIn I = {}, qint64 Goods = Tracked)
    {
        const qint64 inv = inInvoice(I);
        // The invoice is renumbered before its row is added, so the row is attached to the chosen
        // id. Fixed ids let the tests state the expected order and find "Документ: 11" in the log.
        dm.ExecSQL(QStringLiteral("update in_invoices set id = ? where id = ?"), QVariantList{Id, inv});
        const qint64 row = inRow(Id, Goods);
        for (const TMarkSpec& m : Marks)
            inMark(row, m);
        return Id;
    }
    // The invoices of the 416 events in the order they were recorded.
    QList<qint64> sentInvoices()
    {
        // Events lead back to invoices through the mark and its row; io.id gives the order of
        // recording.
        const auto rows = dm.ReadQuery(QStringLiteral("select r.id_in_invoices from in_invoices_marks_io io join in_invoices_marks m "
                                                      "on m.id = io.id_in_invoices_marks join in_invoices_rows r on r.id = m.id_in_invoices_rows "
                                                      "where io.doc_type = '416' order by io.id"),
                                       QVariantList{});
        // Neighbouring events of the same invoice are folded into one entry, since an invoice with
        // several marks has several events. An invoice that came up again after another one would
        // be listed twice.
        QList<qint64> r;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (r.isEmpty() || r.last() != rows->Fields(0)->AsLargeInt())
                r << rows->Fields(0)->AsLargeInt();
        return r;
    }
    // Joins the files whose names begin with Name, so the caller need not know what follows it in
    // the file name.
    static QString logText(const QString& Name)
    {
        QString all;
        const QDir dir(GetLogFilesDir());
        for (const QString& f : dir.entryList({Name + u'*'}, QDir::Files))
            all += QString::fromUtf8(readFile(dir.filePath(f)));
        return all;
    }
    // Reads the texts of the alerts that are on the hint stack at the moment of the call, so it
    // must be called after the run being checked.
    static QStringList notices()
    {
        QStringList r;
        for (TDesktopAlert* a : HintStack()->Alerts())
            r << a->MessageText();
        return r;
    }
};

TEST_F(MDLPOutcomeAuto, OrganisationsTakeTurnsAndSentInvoicesAreDone)
{
    due(10, {{.Sgtin = sgtin(10)}});
    due(12, {{.Sgtin = sgtin(12)}});
    due(14, {{.Box = box(14)}});
    due(11, {{.Sgtin = sgtin(11)}}, {.Storage = Storage20});
    // The counters start at -1, a value no run should return, so a counter the run failed to set
    // would show up. The same is done throughout.
    int cnt = -1, total = -1, err = -1;
    Outcome416Auto(0, cnt, total, err, nullptr);
    EXPECT_EQ((QList<int>{4, 4, 0}), (QList<int>{cnt, total, err}));
    // 11 belongs to the second organisation and the rest to the first. The turns go 10, 11, 12,
    // and with nothing left for the second organisation 14 follows.
    EXPECT_EQ((QList<qint64>{10, 11, 12, 14}), sentInvoices());
    const QString log = logText(QStringLiteral("MDLPOutcome416Auto"));
    EXPECT_TRUE(log.contains(QStringLiteral("Документ: 11"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("   - завершено."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Обработано документов: 4 из 4, ошибок: 0"))) << log.toStdString();

    // Sent marks are done; a run of the other organisation only finds nothing either.
    Outcome416Auto(0, cnt, total, err, nullptr);
    EXPECT_EQ((QList<int>{0, 0, 0}), (QList<int>{cnt, total, err}));
    due(16, {{.Sgtin = sgtin(16)}}, {.Storage = Storage20});
    // Invoice 16 lies in the second organisation's storage: a run limited to the first does not
    // even count it, and the next run finds and sends it.
    Outcome416Auto(Org, cnt, total, err, nullptr);
    EXPECT_EQ(0, total);
    Outcome416Auto(Org2, cnt, total, err, nullptr);
    EXPECT_EQ((QList<int>{1, 1, 0}), (QList<int>{cnt, total, err}));
}

TEST_F(MDLPOutcomeAuto, SkipRules)
{
    // Make builds one invoice under the id it is given; Sent says whether the 416 run should then
    // find and send it.
    struct TCase
    {
        const char* Name;
        std::function<void(qint64)> Make;
        bool Sent;
    };
    const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0));
    const TCase cases[] = {
        {"storage without a place", [&](qint64 Id) { due(Id, {{.Sgtin = sgtin(Id)}}, {.Storage = StorageNoPlace}); }, false},
        {"SGTIN of 26", [&](qint64 Id) { due(Id, {{.Sgtin = sgtin(Id).left(26)}}); }, false},
        {"SGTIN of 26 beside a good one", [&](qint64 Id) { due(Id, {{.Sgtin = sgtin(Id).left(26)}, {.Sgtin = sgtin(Id)}}); }, true},
        {"box not of 18 digits", [&](qint64 Id) { due(Id, {{.Box = box(Id).left(17) + u'A'}}); }, false},
        {"box of 17 digits", [&](qint64 Id) { due(Id, {{.Box = box(Id).left(17)}}); }, false},
        {"latest event a 416", [&](qint64 Id) {
             // The mark gets a known id, ten times the invoice's, so that events can be attached
             // to it: invoice 106 has mark 1060.
             due(Id, {{.Sgtin = sgtin(Id), .Id = Id * 10}});
             event(false, Id * 10, QStringLiteral("601"), t0);
             event(false, Id * 10, QStringLiteral("416"), t0.addSecs(60));
         }, false},
        {"latest event a 702", [&](qint64 Id) {
             due(Id, {{.Sgtin = sgtin(Id), .Id = Id * 10}});
             event(false, Id * 10, QStringLiteral("702"), t0);
         }, false},
        {"a 416 before a later event", [&](qint64 Id) {
             due(Id, {{.Sgtin = sgtin(Id), .Id = Id * 10}});
             // The 601 is inserted first but dated 60 seconds after the 416. The invoice is still
             // sent, so the latest event is chosen by document date and not by order of insertion.
             event(false, Id * 10, QStringLiteral("601"), t0.addSecs(60));
             event(false, Id * 10, QStringLiteral("416"), t0);
         }, true},
        {"return basis", [&](qint64 Id) { due(Id, {{.Sgtin = sgtin(Id)}}, {.Reason = ReasonReturn}); }, false},
        {"goods not tracked", [&](qint64 Id) { due(Id, {{.Sgtin = sgtin(Id)}}, {}, Untracked); }, false},
        {"both SGTIN and box", [&](qint64 Id) { due(Id, {{.Sgtin = sgtin(Id), .Box = box(Id)}}); }, false},
    };
    qint64 id = 100;
    // Earlier invoices remain in the database. Those skipped must be skipped again and those sent
    // must stay done, so a total of 1 can only mean the invoice just made. A case that leaves
    // something due would upset the ones after it.
    for (const TCase& c : cases) {
        c.Make(++id);
        int cnt = -1, total = -1, err = -1;
        Outcome416Auto(0, cnt, total, err, nullptr);
        EXPECT_EQ(c.Sent ? 1 : 0, total) << c.Name;
        EXPECT_EQ(c.Sent ? 1 : 0, cnt) << c.Name;
        EXPECT_EQ(0, err) << c.Name;
    }
}

TEST_F(MDLPOutcomeAuto, FailingDocumentIsCountedAndTheRunGoesOn)
{
    due(20, {{.Sgtin = sgtin(20)}});
    due(21, {{.Sgtin = sgtin(21)}});
    due(22, {{.Sgtin = sgtin(22)}});
    // One refusal is queued, and the first send takes it. Invoice 20 therefore fails with status
    // 400, while 21 and 22 get the usual answer: 2 sent, 3 found, 1 failed.
    standIn->Script(QStringLiteral("documents/send"), {{400, MDLPStandIn::Json({{QStringLiteral("error_description"), QStringLiteral("Плохо")}})}});
    int cnt = -1, total = -1, err = -1;
    Outcome416Auto(0, cnt, total, err, nullptr);
    EXPECT_EQ((QList<int>{2, 3, 1}), (QList<int>{cnt, total, err}));
    EXPECT_EQ(cnt + err, total);
    EXPECT_EQ((QList<qint64>{21, 22}), sentInvoices());
    const QString log = logText(QStringLiteral("MDLPOutcome416Auto"));
    EXPECT_TRUE(log.contains(QStringLiteral(", ID док.=20"))) << log.toStdString();
    // The failed invoice is due again.
    Outcome416Auto(0, cnt, total, err, nullptr);
    EXPECT_EQ((QList<int>{1, 1, 0}), (QList<int>{cnt, total, err}));
}

TEST_F(MDLPOutcomeAuto, BusyLockAndOutcomeDocsGoingOn)
{
    due(30, {{.Sgtin = sgtin(30)}});
    // The lock is taken through a separate connection, as another workstation would hold it. The
    // name must match the one that Outcome416Auto asks for.
    auto other = base.connect();
    TDMLocks second(other.get());
    ASSERT_TRUE(second.LockParam(QStringLiteral("MDLPOutcome416Auto")));
    int cnt = -1, total = -1, err = -1;
    // Called directly, the run reports the busy lock as an exception, and the check after it shows
    // that nothing had been sent by then.
    try {
        Outcome416Auto(0, cnt, total, err, nullptr);
        ADD_FAILURE();
    } catch (const EMDLP& e) {
        EXPECT_EQ(QStringLiteral("Процедура автогенерации запросов по обратной схеме (416) в данный момент уже выполняется (MDLPOutcome416auto)"),
                  e.message());
    }
    EXPECT_EQ(0, sentCount());

    // The other steps still run: an outgoing transfer of our own places is sent by 431.
    TMyDBIniFile(nullptr, *dm.Ini()).SetMDLP431DefaultIn(false);
    const qint64 out = outInvoice({.Buyer = Storage2, .Reason = ReasonTransfer});
    outMark(outRow(out), {.Sgtin = sgtin(31)});
    // Here the same busy lock does not stop the caller: its message turns up among the notices,
    // and the later steps go on to report their own totals.
    OutcomeDocs();
    const QStringList shown = notices();
    auto has = [&](const QString& Text) { return shown.contains(Text); };
    EXPECT_TRUE(has(QStringLiteral("Процедура автогенерации запросов по обратной схеме (416) в данный момент уже выполняется (MDLPOutcome416auto)")))
        << shown.join(u'\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("Отправка обратных акцептов завершена\rДокументов: 0 из 0, ошибок: 0"))) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("Отправка внутренних перемещений завершена\rДокументов: 1 из всего: 1, ошибок: 0")))
        << shown.join(u'\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("Отправка подтверждений прямых акцептов завершена\rДокументов: 0 из всего: 0, ошибок: 0")))
        << shown.join(u'\n').toStdString();
    // The one document sent is the transfer; invoice 30 is still waiting for the lock.
    EXPECT_EQ(1, sentCount());
    const QString log = logText(QStringLiteral("CheckOutcomeDocs"));
    EXPECT_TRUE(log.contains(QStringLiteral("Подтверждения прямых акцептов: документов: 0 из 0, ошибок: 0"))) << log.toStdString();
    second.UnLockparam(QStringLiteral("MDLPOutcome416Auto"), false);

    // Released: the 416 run goes ahead.
    Outcome416Auto(0, cnt, total, err, nullptr);
    // Invoice 30 was kept due all the while, so the first run after the release finds exactly one
    // document.
    EXPECT_EQ((QList<int>{1, 1, 0}), (QList<int>{cnt, total, err}));
}

TEST_F(MDLPOutcomeAuto, EachRunSendsItsDueDocumentOnce)
{
    using TRun = std::function<void(qint64, int&, int&, int&)>;
    // Run hides the differing signatures of the procedures behind one form: an organisation or
    // storage id, then the sent, found and failed counters.
    struct TCase
    {
        const char* Name;
        std::function<void()> Make;
        TRun Run;
    };
    dm.ExecSQL(QStringLiteral("update orgs set mdlp_auto_answer_to_415 = 1 where id = ?"), QVariantList{Supplier});
    const TCase cases[] = {
        {"701 direct", [&] { setMark(false, inMark(inRow(inInvoice({})), {.Sgtin = sgtin(40), .IOStatus = 1}), QStringLiteral("sent_type = 0")); },
         [](qint64 O, int& a, int& b, int& c) { Outcome701InAuto(O, a, b, c, nullptr); }},
        {"701 reverse", [&] { setMark(true, outMark(outRow(outInvoice({})), {.Sgtin = sgtin(41), .IOStatus = 1}), QStringLiteral("sent_type = 1")); },
         [](qint64 O, int& a, int& b, int& c) { Outcome701OutAuto(O, false, a, b, c, nullptr); }},
        {"431 incoming", [&] { inMark(inRow(inInvoice({.Supplier = Storage2, .Reason = ReasonTransfer})), {.Sgtin = sgtin(42)}); },
         [](qint64 O, int& a, int& b, int& c) { Outcome431Auto(O, a, b, c, true, nullptr); }},
        {"702", [&] {
             // The 702 case needs a mark already at status 2 with a dated 416 event behind it.
             const qint64 m = inMark(inRow(inInvoice({})), {.Sgtin = sgtin(43), .IOStatus = 2});
             event(false, m, QStringLiteral("416"), QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
         },
         [](qint64 O, int& a, int& b, int& c) { Outcome702Auto(O, QDateTime(), a, b, c, nullptr); }},
        {"912", [&] {
             // The 912 case needs both a box mark at status 5 and known contents for that box,
             // here a single SGTIN.
             inMark(inRow(inInvoice({})), {.Box = box(44), .IOStatus = 5});
             boxContent(box(44), {}, {sgtin(45)});
         },
         [](qint64 O, int& a, int& b, int& c) { Unpack912Auto(O, a, b, c, nullptr); }},
    };
    for (const TCase& c : cases) {
        c.Make();
        int cnt = -1, total = -1, err = -1;
        // The 701 and 912 runs take storages whose parent is the organisation, the others the storage itself too.
        // Nothing is due for another organisation or, for the first, for the storage.
        const bool ownToo = std::string(c.Name) == "431 incoming" || std::string(c.Name) == "702";
        // The first call uses an id that must not match. The 701 and 912 runs get the storage
        // where they expect its parent; the other two get the second organisation.
        c.Run(ownToo ? Org2 : Storage, cnt, total, err);
        EXPECT_EQ(0, total) << c.Name;
        // With the matching id the document is sent once. The call with 0 below covers every
        // organisation and finds nothing, so the document is really done and not just outside the
        // filter.
        c.Run(ownToo ? Storage : Org, cnt, total, err);
        EXPECT_EQ((QList<int>{1, 1, 0}), (QList<int>{cnt, total, err})) << c.Name;
        c.Run(0, cnt, total, err);
        EXPECT_EQ(0, total) << c.Name;
    }
}

TEST_F(MDLPOutcomeAuto, StopEndsTheRunWithItsEndLine)
{
    due(50, {{.Sgtin = sgtin(50)}});
    due(51, {{.Sgtin = sgtin(51)}});
    TMyWait wait(QString(), nullptr, nullptr, true);
    // The stop is set before the run begins, which makes the outcome the same each time.
    wait.SetStopped(true);
    int cnt = -1, total = -1, err = -1;
    Outcome416Auto(0, cnt, total, err, &wait);
    // Both invoices are counted as found, yet just one is dealt with. The stop thus takes effect
    // after a document and not before the first.
    EXPECT_EQ(2, total);
    EXPECT_EQ(1, cnt + err);
    const QString log = logText(QStringLiteral("MDLPOutcome416Auto"));
    EXPECT_FALSE(log.contains(QStringLiteral("Документ: 51"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Обработано документов: %1 из 2, ошибок: %2").arg(cnt).arg(err))) << log.toStdString();
    // The lock is free again; what was not sent is still due.
    const int failed = err;
    wait.SetStopped(false);
    Outcome416Auto(0, cnt, total, err, nullptr);
    EXPECT_EQ(1 + failed, total);
}

// From scripts of both dialects, with its defaults (incoming invoices, no wait window): the due
// transfer is sent and the counters come back through the var parameters.
TEST_F(MDLPOutcomeAuto, TransferRunFromScriptsWithItsDefaults)
{
    // Both scripts end with the same four variables, rc, rt, re and rm, so one loop can read them.
    // JScript passes objects with a value field in place of var parameters and copies them out
    // afterwards.
    const struct
    {
        const char* Syntax;
        QString Text;
    } scripts[] = {
        {"PascalScript", QStringLiteral("var rc, rt, re, rm: integer;\nbegin\n  rc := -1; rt := -1; re := -1; rm := 7;\n"
                                        "  MDLPOutcome431Auto(%1, rc, rt, re, rm);\nend.")},
        {"JScript", QStringLiteral("var c = {value: -1}, t = {value: -1}, e = {value: -1}, m = {value: 7};\n"
                                   "MDLPOutcome431Auto(%1, c, t, e, m);\n"
                                   "var rc = c.value, rt = t.value, re = e.value, rm = m.value;\n")},
    };
    int n = 50;
    for (const auto& s : scripts) {
        // Each script needs a transfer of its own, because the first script's is already sent when
        // the second one runs. The counter n keeps their SGTINs different.
        inMark(inRow(inInvoice({.Supplier = Storage2, .Reason = ReasonTransfer})), {.Sgtin = sgtin(n++)});
        TMyFastScript script;
        script.SyntaxType = QString::fromLatin1(s.Syntax);
        // The storage id replaces %1 before the text is cut into lines.
        script.Lines = s.Text.arg(Storage).split(u'\n');
        ASSERT_TRUE(script.Compile()) << s.Syntax << ": " << script.GetErrorString().toStdString();
        script.Execute();
        QList<int> counters;
        for (const char* v : {"rc", "rt", "re", "rm"})
            counters << script.GetVariable(QString::fromLatin1(v)).toInt();
        // One sent, one found, none failed. The fourth variable went in as 7 and must come back as
        // 7, which shows that this run leaves that parameter as it was.
        EXPECT_EQ((QList<int>{1, 1, 0, 7}), counters) << s.Syntax;
    }
}
