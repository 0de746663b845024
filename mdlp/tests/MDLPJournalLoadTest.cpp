#include "mdlp/tests/MDLPStandIn.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnitLocks.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "mdlp/LoadJournalDialogUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <atomic>

using namespace TMDLPUtils;

namespace {

// An entry dated N minutes after a fixed moment, so a larger N is newer.
QJsonObject entry(const QString& Id, int N, const QString& Type = QStringLiteral("601"),
                  const QString& Status = QStringLiteral("PROCESSED_DOCUMENT"))
{
    // The date decides the order in which entries are loaded: N = 101 gives 2026-03-01 01:41:00.
    // The request id follows from the document id, and the repair of request ids in the reload
    // test counts on that.
    return {{QStringLiteral("document_id"), Id},
            {QStringLiteral("request_id"), QStringLiteral("REQ-") + Id},
            {QStringLiteral("date"), QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addSecs(60 * N).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
            {QStringLiteral("sys_id"), QStringLiteral("SYS-1")},
            {QStringLiteral("sender"), QStringLiteral("STORE-9")},
            {QStringLiteral("receiver"), QStringLiteral("STORE-1")},
            {QStringLiteral("version"), QStringLiteral("1.38")},
            {QStringLiteral("doc_type"), Type},
            {QStringLiteral("doc_status"), Status}};
}

} // namespace

// Helpers for whole-journal loads. The loads called through them get no wait window, and failures
// come out as exceptions, so a test that needs the counts of a broken load calls it directly.
class MDLPJournalLoad : public MDLPTest
{
protected:
    struct TCounts
    {
        // Starting at -1 makes a count that the load never wrote differ from an expected 0.
        int All = -1, Add = -1, Edit = -1;
        QList<int> List() const { return {All, Add, Edit}; }
    };

    // Puts a journal entry with its texts.
    void put(bool Income, const QJsonObject& E)
    {
        const QString id = E.value(QStringLiteral("document_id")).toString();
        standIn->PutJournalEntry(Income, E);
        // The text carries the document's own id, so texts of two documents differ. Outgoing
        // entries get a ticket as well, because a row without one is asked for again by the
        // completion pass and would disturb the counts.
        standIn->PutDocument(id, "<documents>" + id.toUtf8() + "</documents>");
        if (!Income)
            standIn->PutTicket(id, "<result><operation_result>Accepted</operation_result></result>");
    }
    // Each call starts from fresh counts, so the result belongs to this one load. If the load
    // throws, the counts are lost with the exception.
    TCounts income()
    {
        TCounts c;
        LoadIncomeJournal(Org, c.All, c.Add, c.Edit, nullptr);
        return c;
    }
    TCounts outcome(TOutDocType Kind)
    {
        TCounts c;
        LoadOutcomeJournal(Org, c.All, c.Add, c.Edit, Kind, nullptr);
        return c;
    }
    // The name must end with an underscore, as the organisation's number is appended directly.
    // Outgoing markers have a further suffix for the kind, so the tests build those names
    // themselves.
    QString marker(const QString& Name) { return dm.GetDBGenerator(Name + QString::number(Org), false); }
    // Document ids of the journal in the order their rows were inserted.
    QStringList inserted(const QString& Table)
    {
        // Sorting by id shows the order of insertion as long as ids grow with each new row.
        QStringList r;
        for (const QVariant& v : dm.QueryValuesRows(QStringLiteral("select document_id from ") + Table + QStringLiteral(" order by id")))
            r << v.toString();
        return r;
    }
    // Our organisation is a main one: a storage with a branch.
    void makeMain()
    {
        // The branch takes the id Org + 1, so a second call in the same test would insert that id
        // again.
        dm.ExecSQL(QStringLiteral("update orgs set is_storage = 1 where id = ?"), QVariantList{Org});
        dm.ExecSQL(QStringLiteral("insert into orgs (id, name, id_parent_org) values (?, 'Филиал', ?)"), QVariantList{Org + 1, Org});
    }
    static QStringList notices()
    {
        // An alert becomes "header|message". Looking for this in the list needs the whole alert to
        // match, while looking in the joined text accepts a part of it.
        QStringList r;
        for (TDesktopAlert* a : HintStack()->Alerts())
            r << a->HeaderText() + u'|' + a->MessageText();
        return r;
    }
    int listPages(bool Income)
    {
        // Requests of the completion pass go to the same address as the pages and are counted too.
        // Call ClearRequests first to count a single load.
        return Count(Income ? QStringLiteral("documents/income") : QStringLiteral("documents/outcome"));
    }
};

TEST_F(MDLPJournalLoad, IncomingOldestFirstDownToTheMarkerThenTheCompletionPass)
{
    // 101 entries: two pages, loaded oldest first; the marker ends at the newest.
    QStringList expected;
    for (int n = 1; n <= 101; ++n) {
        put(true, entry(QStringLiteral("A%1").arg(n), n));
        expected << QStringLiteral("A%1").arg(n);
    }
    // All entries are finished and got their texts, so the completion pass adds nothing to the
    // 101.
    EXPECT_EQ((QList<int>{101, 101, 0}), income().List());
    EXPECT_EQ(expected, inserted(QStringLiteral("mdlp_income_docs")));
    EXPECT_EQ(QStringLiteral("A101"), marker(QStringLiteral("MDLP_LAST_INCOME_DOC_")));

    // Nothing new: one page read down to the marker, nothing loaded.
    standIn->ClearRequests();
    EXPECT_EQ((QList<int>{0, 0, 0}), income().List());
    // A single request proves two things: the reading stopped at A101 on the first page, and the
    // completion pass had nothing to ask for.
    EXPECT_EQ(1, listPages(true));

    // Two new entries, one of them still being processed: both inserted; the next load finds the
    // marker at once and asks for the unfinished one again by its id.
    put(true, entry(QStringLiteral("A102"), 102));
    put(true, entry(QStringLiteral("A103"), 103, QStringLiteral("601"), QStringLiteral("PROCESSING_DOCUMENT")));
    EXPECT_EQ((QList<int>{3, 2, 0}), income().List()); // A103 once more by the completion pass
    // The marker moves on to A103 although that document is unfinished. From then on the journal
    // reading stops there, and only the completion pass can bring its final status.
    EXPECT_EQ(QStringLiteral("A103"), marker(QStringLiteral("MDLP_LAST_INCOME_DOC_")));
    put(true, entry(QStringLiteral("A103"), 103));
    // The list gives nothing above the marker; the one entry counted is A103, asked for by id and
    // edited because its status changed.
    EXPECT_EQ((QList<int>{1, 0, 1}), income().List());
    EXPECT_EQ(QStringLiteral("PROCESSED_DOCUMENT"),
              dm.QueryValue(QStringLiteral("select doc_status from mdlp_income_docs where document_id = 'A103'")).toString());

    // Old rows: one unfinished is asked for again, one finished without text is not.
    for (const QString& row : {QStringLiteral("'OLD1', 'PROCESSING_DOCUMENT'"), QStringLiteral("'OLD2', 'PROCESSED_DOCUMENT'")})
        dm.ExecSQL(QStringLiteral("insert into mdlp_income_docs (id_orgs, document_id, doc_status, regdt_created) values (")
                   + QString::number(Org) + QStringLiteral(", ") + row + QStringLiteral(", dateadd(-2 year to current_timestamp))"),
                   QVariantList{});
    standIn->ClearRequests();
    // (A103's rewrite by the pass before left it without text: it is fetched again.)
    EXPECT_EQ((QList<int>{2, 0, 1}), income().List());
    // The bodies of the requests carry the id filter, so an id found here was asked for by name.
    QByteArray asked;
    for (const TStandInRequest& r : standIn->Requests(QStringLiteral("documents/income")))
        asked += r.Body;
    EXPECT_TRUE(asked.contains("OLD1"));
    EXPECT_FALSE(asked.contains("OLD2"));
    // A103 now has its text and drops out. OLD1 is still unfinished and is asked for once more.
    EXPECT_EQ((QList<int>{1, 0, 0}), income().List());
}

TEST_F(MDLPJournalLoad, OutgoingKindsKeepTheirOwnMarkers)
{
    // The two kinds alternate in time, so the load of one kind has to pass over entries of the
    // other to reach its own: 415 and 431 are ordinary documents, 10511 and 10531 cash ones.
    put(false, entry(QStringLiteral("O1"), 1, QStringLiteral("415")));
    put(false, entry(QStringLiteral("C1"), 2, QStringLiteral("10511")));
    put(false, entry(QStringLiteral("O2"), 3, QStringLiteral("431")));
    put(false, entry(QStringLiteral("C2"), 4, QStringLiteral("10531")));
    // The skipped cash entries are not in the first count either: 2 stands for O1 and O2.
    EXPECT_EQ((QList<int>{2, 2, 0}), outcome(TOutDocType::odtAllExceptCash).List());
    EXPECT_EQ((QStringList{QStringLiteral("O1"), QStringLiteral("O2")}), inserted(QStringLiteral("mdlp_outcome_docs")));
    EXPECT_EQ((QList<int>{2, 2, 0}), outcome(TOutDocType::odtCash).List());
    // The suffix is 0 for everything except cash and 1 for cash. With one common marker, the load
    // of one kind could hide unread entries of the other.
    EXPECT_EQ(QStringLiteral("O2"), dm.GetDBGenerator(QStringLiteral("MDLP_LAST_OUTCOME_DOC_%1_0").arg(Org), false));
    EXPECT_EQ(QStringLiteral("C2"), dm.GetDBGenerator(QStringLiteral("MDLP_LAST_OUTCOME_DOC_%1_1").arg(Org), false));

    // An entry of the other kind never stops the reading, even when it is the marker.
    dm.SetDBGenerator(QStringLiteral("MDLP_LAST_OUTCOME_DOC_%1_0").arg(Org), QStringLiteral("C1"));
    put(false, entry(QStringLiteral("O3"), 5, QStringLiteral("415")));
    // C1 as the marker is passed over like other cash entries, so the reading goes through to the
    // start: O1, O2 and O3 are counted, O3 is added, and the two known rows are unchanged.
    EXPECT_EQ((QList<int>{3, 1, 0}), outcome(TOutDocType::odtAllExceptCash).List());
    EXPECT_EQ(QStringLiteral("O3"), dm.GetDBGenerator(QStringLiteral("MDLP_LAST_OUTCOME_DOC_%1_0").arg(Org), false));

    // A row without its ticket is fetched again by the completion pass of its kind only.
    dm.ExecSQL(QStringLiteral("update mdlp_outcome_docs set ticket_data = null where document_id in ('O1', 'C1')"), QVariantList{});
    // Both tickets are missing, but the cash load repairs C1 alone; O1 waits for the load of its
    // own kind on the next line.
    EXPECT_EQ((QList<int>{1, 0, 1}), outcome(TOutDocType::odtCash).List());
    EXPECT_EQ((QList<int>{1, 0, 1}), outcome(TOutDocType::odtAllExceptCash).List());
    EXPECT_EQ(0, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from mdlp_outcome_docs where ticket_data is null"))));
}

TEST_F(MDLPJournalLoad, LockHeldElsewhereAndStopKeepingCommittedRows)
{
    put(true, entry(QStringLiteral("A1"), 1));
    // The lock has to be held by another connection to stand for a second running program.
    auto other = base.connect();
    TDMLocks second(other.get());
    struct TCase
    {
        QString Lock, Expected;
        std::function<void()> Run;
    };
    int all = 0, add = 0, edit = 0;
    // The plain load and the reload of the incoming journal share one lock, so neither can run
    // beside the other. The messages differ: the reload and the outgoing load put their own prefix
    // before the text of the lock.
    const QList<TCase> cases{
        {QStringLiteral("LoadIncomeJournal"), QStringLiteral("Операция уже проводится"),
         [&] { LoadIncomeJournal(Org, all, add, edit, nullptr); }},
        {QStringLiteral("LoadIncomeJournal"), QStringLiteral("Ошибка в LoadIncomeJournal: Операция уже проводится"),
         [&] { ReLoadIncomeJournal(Org, all, add, edit, false, nullptr); }},
        {QStringLiteral("LoadOutcomeJournal"), QStringLiteral("Ошибка в MDLPLoadOutcomeJournal: Операция уже проводится"),
         [&] { LoadOutcomeJournal(Org, all, add, edit, TOutDocType::odtCash, nullptr); }},
    };
    for (const TCase& c : cases) {
        // Without the lock in place the load would simply succeed, so a failure here ends the
        // test.
        ASSERT_TRUE(second.LockParam(c.Lock));
        try {
            c.Run();
            ADD_FAILURE() << qPrintable(c.Expected);
        } catch (const ELockParam& e) {
            EXPECT_EQ(c.Expected, e.message());
        }
        // Released in each round, since the second case takes the same lock name again.
        second.UnLockparam(c.Lock, false);
    }
    // A1 was waiting on the server all along; no row means that a refused load wrote nothing.
    EXPECT_EQ(0, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from mdlp_income_docs"))));

    // A stop while the second entry is fetched: the first stays with the marker; the next load
    // carries on from there.
    put(true, entry(QStringLiteral("A2"), 2));
    put(true, entry(QStringLiteral("A3"), 3));
    std::atomic<bool> asked{false};
    standIn->SetHandler([&](const TStandInRequest& q, httplib::Response&) {
        if (q.Path.endsWith(QLatin1String("download/A2"))) {
            asked = true;
            QThread::msleep(1500);
        }
        return false;
    });
    {
        TMyWait wait(QStringLiteral("МДЛП"), nullptr, nullptr, true);
        // The timer fires only if the load keeps handling events while it waits for the server, so
        // this also checks that a stop can get through during a request.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (asked)
                wait.SetStopped(true);
        });
        poll.start(20);
        TCounts c;
        // The counts are passed by reference and stay readable after EAbort: A1 was finished
        // before the stop, A2 was not counted.
        EXPECT_THROW(LoadIncomeJournal(Org, c.All, c.Add, c.Edit, &wait), EAbort);
        EXPECT_EQ((QList<int>{1, 1, 0}), c.List());
    }
    // Takes away the delay, so that the next load fetches A2 at normal speed.
    standIn->SetHandler({});
    EXPECT_EQ(QStringList{QStringLiteral("A1")}, inserted(QStringLiteral("mdlp_income_docs")));
    EXPECT_EQ(QStringLiteral("A1"), marker(QStringLiteral("MDLP_LAST_INCOME_DOC_")));
    // A2 and A3 are read above the marker A1. Had the marker moved before the row was committed,
    // A2 would be lost here.
    EXPECT_EQ((QList<int>{2, 2, 0}), income().List());
    EXPECT_EQ(QStringLiteral("A3"), marker(QStringLiteral("MDLP_LAST_INCOME_DOC_")));
}

TEST_F(MDLPJournalLoad, ReloadWalksEveryEntryAndLeavesTheMarker)
{
    for (int n = 1; n <= 3; ++n)
        put(true, entry(QStringLiteral("R%1").arg(n), n));
    TCounts c;
    // The flag before the wait window says whether stored texts are fetched again. This first
    // reload finds no rows, so it inserts all three.
    ReLoadIncomeJournal(Org, c.All, c.Add, c.Edit, false, nullptr);
    EXPECT_EQ((QList<int>{3, 3, 0}), c.List());
    // Still empty after three inserts: a reload leaves the marker alone, and the next ordinary
    // load does not take these entries as its stopping point.
    EXPECT_TRUE(marker(QStringLiteral("MDLP_LAST_INCOME_DOC_")).isEmpty());
    // Texts fetched again only when asked for.
    standIn->ClearRequests();
    ReLoadIncomeJournal(Org, c.All, c.Add, c.Edit, false, nullptr);
    EXPECT_EQ((QList<int>{3, 0, 0}), c.List());
    EXPECT_EQ(0, Count(QStringLiteral("documents/download/")));
    standIn->PutDocument(QStringLiteral("R2"), "<documents>changed</documents>");
    ReLoadIncomeJournal(Org, c.All, c.Add, c.Edit, true, nullptr);
    // With the flag set, all three texts are fetched, but only R2 differs from its stored text and
    // counts as an edit.
    EXPECT_EQ((QList<int>{3, 0, 1}), c.List());
    EXPECT_EQ(3, Count(QStringLiteral("documents/download/")));

    // Request ids repaired from the list; an entry without a row counts as repaired as well.
    makeMain();
    dm.ExecSQL(QStringLiteral("update mdlp_income_docs set request_id = 'WRONG' where document_id = 'R1'"), QVariantList{});
    put(true, entry(QStringLiteral("R4"), 4));
    // The repair takes no organisation as an argument, so the test has set up a main one before
    // it. The 2 reported for incoming documents are R1, whose id was spoiled above, and R4, which
    // has no row.
    CheckRequestID();
    EXPECT_EQ(QStringLiteral("REQ-R1"),
              dm.QueryValue(QStringLiteral("select request_id from mdlp_income_docs where document_id = 'R1'")).toString());
    EXPECT_TRUE(notices().contains(QStringLiteral("Входящие|Исправлено: 2"))) << qPrintable(notices().join(u'\n'));
    EXPECT_TRUE(notices().contains(QStringLiteral("Исходящие|Исправлено: 0")));
}

TEST_F(MDLPJournalLoad, LoadAndParseDocsRunsEveryStep)
{
    makeMain();
    put(true, entry(QStringLiteral("N1"), 1, QStringLiteral("607")));
    put(true, entry(QStringLiteral("N2"), 2, QStringLiteral("415")));
    put(false, entry(QStringLiteral("S1"), 3, QStringLiteral("415")));
    put(false, entry(QStringLiteral("K1"), 4, QStringLiteral("10511")));
    LoadAndParseDocs();
    QStringList shown = notices();
    // Joined so that the checks below can look for a part of an alert. The expected texts must
    // match to the character, including the double space and the space before the carriage return.
    const QString all = shown.join(u'\n');
    for (const QString& expected :
         {QStringLiteral("Импорт журнала входящих документов завершен\rВсего: 2"),
          QStringLiteral("Процедура обработки входящих документов завершена \rВсего: 1, обработано: 0, ошибок: 1"),
          QStringLiteral("Процедура обработки исходящих документов  завершена \rВсего: 0, обработано: 0, ошибок: 0"),
          QStringLiteral("Процедура обработки исходящих тикетов завершена \rВсего: 0, обработано: 0, ошибок: 0")})
        EXPECT_TRUE(all.contains(expected)) << qPrintable(expected) << "\n" << qPrintable(all);
    // The cash import is off until its setting is written below, so its alert must not appear yet.
    EXPECT_FALSE(all.contains(QStringLiteral("чеки тз")));
    EXPECT_EQ(2, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from mdlp_income_docs"))));
    // The query joins all ids into one string, so a plain S1 also proves that K1 was not loaded.
    EXPECT_EQ(QStringLiteral("S1"), dm.QueryValue(QStringLiteral("select list(document_id) from mdlp_outcome_docs")).toString());

    // With the cash journal switched on its step runs too; a journal held elsewhere is reported
    // and the run goes on.
    TMyDBIniFile(nullptr, *dm.Ini()).WriteBool(QStringLiteral("mdlp"), QStringLiteral("LoadOutDocCashAuto"), true);
    auto other = base.connect();
    TDMLocks second(other.get());
    // Taken on the other connection, so the incoming step of the next run is refused while the
    // outgoing steps remain free.
    ASSERT_TRUE(second.LockParam(QStringLiteral("LoadIncomeJournal")));
    LoadAndParseDocs();
    shown = notices();
    EXPECT_TRUE(shown.contains(QStringLiteral("Операция уже проводится|Операция уже проводится"))) << qPrintable(shown.join(u'\n'));
    // The cash step comes through with K1 although the incoming import failed in the same run.
    EXPECT_TRUE(shown.join(u'\n').contains(QStringLiteral("Импорт журнала исходящих документов (чеки тз) завершен\rВсего: 1")));
    EXPECT_EQ(QStringLiteral("K1"), dm.GetDBGenerator(QStringLiteral("MDLP_LAST_OUTCOME_DOC_%1_1").arg(Org), false));

    // The command reports the lock with the counts.
    LoadIncomeJournal();
    EXPECT_TRUE(notices().contains(QStringLiteral("Чтение журнала входящих документов|Операция уже проводится\r\n"
                                                  "Прочитано: 0, Добавлено: 0, Исправлено: 0")))
        << qPrintable(notices().join(u'\n'));
    second.UnLockparam(QStringLiteral("LoadIncomeJournal"), false);
    // With the lock free the header says finished; the counts stay 0 because N1 and N2 are already
    // stored.
    LoadIncomeJournal();
    EXPECT_TRUE(notices().contains(QStringLiteral("Чтение журнала входящих документов завершено|"
                                                  "Прочитано: 0, Добавлено: 0, Исправлено: 0")));
}

TEST_F(MDLPJournalLoad, ReloadDialog)
{
    TLoadJournalDialogForm dialog;
    EXPECT_EQ(QStringLiteral("Запрос параметров чтения:"), dialog.windowTitle());
    EXPECT_TRUE(dialog.CheckAll->isChecked());
    EXPECT_FALSE(dialog.CheckAllWithReloadDocs->isChecked());
    EXPECT_TRUE(dialog.ButtonOK->isDefault());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    dialog.show();
    // The picture is written only when the variable names a folder, so an ordinary run leaves no
    // file behind.
    const QString shot = qEnvironmentVariable("OST_SHOT_DIR");
    if (!shot.isEmpty())
        dialog.grab().save(shot + QStringLiteral("/m44c-load-journal.png"));
    // A reload command cancelled at its dialog runs nothing.
    QTimer::singleShot(0, [] {
        // The timer must be set before the command, because the command blocks in its modal dialog
        // and the callback runs inside that dialog's event loop. The form shown above is visible
        // too; asking for a modal one picks the command's own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TLoadJournalDialogForm*>(w); d && d->isVisible() && d->isModal())
                d->ButtonCancel->click();
    });
    ReLoadIncomeJournal();
    EXPECT_EQ(0, Count(QStringLiteral("documents/income")));
}

TEST(MDLPJournalTotal, NumberOrItsText)
{
    // The first part goes into the JSON unchanged, so the escaped quotes make the value a string:
    // " 7 " with its spaces still reads as 7. The last value lies just below the smallest 64-bit
    // integer, about -9.22e18.
    const QList<QPair<QString, qint64>> cases{{QStringLiteral("250"), 250}, {QStringLiteral("\" 7 \""), 7},
                                              {QStringLiteral("\"x\""), 0}, {QStringLiteral("null"), 0},
                                              // Beyond 64 bits: no count (once converted unchecked).
                                              {QStringLiteral("1e300"), 0}, {QStringLiteral("-9.3e18"), 0}};
    for (const auto& c : cases) {
        // Starting at -1 shows that the function writes 0 for an unusable total and does not
        // merely leave the variable alone.
        qint64 total = -1;
        ParseDocsAnswer(QStringLiteral("{\"total\":") + c.first + QStringLiteral(",\"documents\":[]}"), &total);
        EXPECT_EQ(c.second, total) << qPrintable(c.first);
    }
}
