// The runs that keep MDLP_INCOME_DOCS and MDLP_OUTCOME_DOCS in step with the MDLP documents lists:
// the incremental loads (down to the last-loaded marker, oldest first, then the completion pass)
// and the reloads of whole lists.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "mdlp/MDLPJsonWriter.h"
#include "platform/dataset/ClientDataSet.h"

#include <QElapsedTimer>

namespace TMDLPUtils {

namespace {

// Serves both as the count asked for and as the end test: a page shorter than this is taken as the
// last one. The two uses must keep the same value.
constexpr int PageSize = 100;

// Holds what differs between the two journals, so one load and one reload routine serve both. It
// is built by position, Income first, and is only read afterwards.
struct TJournalRun
{
    bool Income = true;
    // Tells the two halves of the outcome journal apart; the income runs leave the default, as
    // OfKind accepts everything for them.
    TOutDocType Kind = TOutDocType::odtAllExceptCash;

    // The name leaves Kind out, so outcome runs for cash and for other documents exclude each
    // other. Loads and reloads of one journal share the name too and can't overlap.
    QString LockName() const { return Income ? QStringLiteral("LoadIncomeJournal") : QStringLiteral("LoadOutcomeJournal"); }
    QString Prefix() const
    {
        return Income ? QStringLiteral("Ошибка в LoadIncomeJournal: ") : QStringLiteral("Ошибка в MDLPLoadOutcomeJournal: ");
    }
    // Names the stored id of the last loaded document. Organisation 7 has MDLP_LAST_INCOME_DOC_7
    // for income; for outcome the number of the kind is appended, so loading one kind doesn't move
    // the other's marker.
    QString Marker(qint64 ID_ORG) const
    {
        return Income ? QStringLiteral("MDLP_LAST_INCOME_DOC_") + QString::number(ID_ORG)
                      : QStringLiteral("MDLP_LAST_OUTCOME_DOC_") + QString::number(ID_ORG) + u'_'
                            + QString::number(int(Kind));
    }
    bool Cash() const { return Kind == TOutDocType::odtCash; }
    // The kind's words: K in the first text, K2 in the later ones.
    QString K() const { return Cash() ? QStringLiteral("чеки ТЗ") : QStringLiteral("кроме ТЗ"); }
    QString K2() const { return Cash() ? QStringLiteral("чеки тз") : QStringLiteral("кроме ТЗ"); }
    bool OfKind(const TDOCREC& R) const
    {
        // The outcome list arrives with both kinds mixed. Type 10511 passes when Kind is odtCash
        // and is dropped otherwise; any type but 10511 and 10531 does the reverse.
        const bool cash = R.Doc_type == QLatin1String("10511") || R.Doc_type == QLatin1String("10531");
        return Income || cash == Cash();
    }

    // One page of the organisation's list from start_from From.
    QList<TDOCREC> Page(qint64 ID_ORG, int From, qint64& Total, TMyWait* WF) const
    {
        // The filter is empty, so the kind isn't narrowed in the request and callers sort it out
        // with OfKind. From is an offset in the unfiltered list: 100 asks for the second page.
        const QString body = TMDLPJsonWriter()
                                 .AddRaw(QStringLiteral("filter"), QStringLiteral("{}"))
                                 .Add(QStringLiteral("start_from"), qint64(From))
                                 .Add(QStringLiteral("count"), qint64(PageSize))
                                 .Text();
        const QString answer =
            QueryData(ID_ORG, QStringLiteral("POST"), Income ? QStringLiteral("documents/income") : QStringLiteral("documents/outcome"),
                      body, {}, Income ? QStringLiteral("INCOMEDOCS") : QStringLiteral("OUTCOMEDOCS"), WF, 0, false, false);
        return ParseDocsAnswer(answer, &Total);
    }
    // R is a non-const reference because the loaders take it that way, so callers need a
    // modifiable record.
    TLoadDocResultType Load(qint64 ID_ORG, TDOCREC& R, bool DataRequired, TMyWait* WF) const
    {
        return Income ? LoadIncomeDoc(ID_ORG, R, DataRequired, WF) : LoadOutcomeDoc(ID_ORG, R, DataRequired, WF);
    }
    // For rows already in the table, where only the id is at hand; DataRequired is fixed at false.
    TLoadDocResultType Load(qint64 ID_ORG, const QString& DOCUMENT_ID, TMyWait* WF) const
    {
        return Income ? LoadIncomeDoc(ID_ORG, DOCUMENT_ID, false, WF) : LoadOutcomeDoc(ID_ORG, DOCUMENT_ID, false, WF);
    }
};

// Holds references to the caller's integers, so copies passed by value still count into the same
// variables, and the totals survive an exception.
struct TCounters
{
    int& All;
    int& Add;
    int& Edit;

    // All rises for every result, including those that change nothing: one insert, one edit and
    // one unchanged document give All 3, Add 1, Edit 1.
    void Count(TLoadDocType Type)
    {
        if (Type == TLoadDocType::ldtInsert)
            ++Add;
        else if (Type == TLoadDocType::ldtEdit)
            ++Edit;
        ++All;
    }
};

// WF may be null in the helpers here, which then do nothing.
void setText(TMyWait* WF, const QString& Text)
{
    if (WF)
        WF->SetText(Text);
}

void hideProgress(TMyWait* WF)
{
    if (WF) {
        WF->SetProgressBarPosition(0);
        WF->HideProgress();
    }
}

void showProgress(TMyWait* WF, int Done, int Count)
{
    // The product is formed in 64 bits so that it can't overflow int before the division, and the
    // test on Count avoids dividing by zero. With a maximum of 100, 25 of 200 gives 12.
    if (WF && Count > 0)
        WF->SetProgressBarPosition(int(qint64(Done) * WF->ProgressBarMax() / Count));
}

QString seconds(const QElapsedTimer& Timer)
{
    return FormatFloat(QStringLiteral(",0.0"), double(Timer.elapsed()) / 1000.0);
}

QList<qint64> organisations(qint64 ID_ORG)
{
    // Zero stands for all main organisations; any other id gives a list of that one alone.
    return ID_ORG != 0 ? QList<qint64>{ID_ORG} : Internal::MDLPDM().Orgs().MDLPGetMainOrgs();
}

// Runs Body holding the journal's lock; the lock is released however Body ends.
template <typename F>
void withLock(const TJournalRun& Run, F&& Body)
{
    TDM& dm = Internal::MDLPDM();
    // A refused lock belongs to another run, so the throw comes before the try and nothing is
    // released.
    if (!dm.LockParam(Run.LockName()))
        throw ELockParam(QStringLiteral("Операция уже проводится"));
    try {
        Body();
    } catch (...) {
        // Released here and then rethrown unchanged, so callers can still tell a user stop from a
        // lock refusal or another error.
        dm.UnLockparam(Run.LockName(), false);
        throw;
    }
    dm.UnLockparam(Run.LockName(), false);
}

// The buffer mixes organisations, and both the loader and the marker need to know whose entry it
// is.
struct TBuffered
{
    qint64 Org;
    TDOCREC Rec;
};

// Every organisation's list from the newest entry down to its marker.
QList<TBuffered> readLists(const TJournalRun& Run, const QList<qint64>& Orgs, TMyWait* WF)
{
    TDM& dm = Internal::MDLPDM();
    QList<TBuffered> buffer;
    for (int n = 0; n < Orgs.size(); ++n) {
        const qint64 org = Orgs[n];
        // With an empty marker the test below never matches, and the list is read to its end.
        const QString marker = dm.GetDBGenerator(Run.Marker(org), false);
        QString text;
        if (Run.Income)
            text = QStringLiteral("Чтение реестра вход.документов")
                   + (Orgs.size() > 1 ? QStringLiteral(", орг.(%1:%2)").arg(n + 1).arg(Orgs.size()) : QString());
        else
            text = QStringLiteral("Чтение реестра исход.документов (") + Run.K2() + u')'
                   + (Orgs.size() > 1 ? QStringLiteral(" орг.(%1:%2)").arg(n + 1).arg(Orgs.size()) : QString());
        setText(WF, text);
        int read = 0;
        qint64 total = 0;
        bool ended = false;
        while (!ended) {
            const QList<TDOCREC> page = Run.Page(org, read, total, WF);
            if (page.isEmpty())
                break;
            for (const TDOCREC& r : page) {
                // An entry of the other kind counts as read only.
                if (!Run.OfKind(r))
                    continue;
                // The marker entry and everything older are left out: for a list D5, D4, D3 with
                // marker D3, only D5 and D4 are buffered. The kind test comes first, as each
                // outcome kind has its own marker.
                if (!marker.isEmpty() && marker == r.Document_ID) {
                    ended = true;
                    break;
                }
                buffer.append({org, r});
            }
            if (ended)
                break;
            // Advances by the whole page, entries of the other kind included, because start_from
            // counts in the unfiltered list. Adding only the buffered ones would fetch some
            // entries again.
            read += int(page.size());
            // With 230 entries the pages hold 100, 100 and 30, and the third ends the loop.
            if (page.size() < PageSize)
                ended = true;
            // A stop at this point loses no progress: this pass only fills the buffer and leaves
            // the database and the marker alone.
            Internal::CheckStop(WF);
            setText(WF, text + QStringLiteral(", считано: ") + QString::number(read));
            // Saves a request when the list is an exact multiple of the page size: with 200
            // entries the loop ends after the second page instead of fetching an empty third.
            if (read >= total)
                ended = true;
        }
        Internal::CheckStop(WF);
    }
    return buffer;
}

// Works in two passes: new list entries are buffered and loaded first, then unfinished rows of the
// table are loaded again. The caller must hold the journal's lock, since markers and rows change
// here.
void loadJournal(const TJournalRun& Run, qint64 ID_ORG, TCounters C, TMyWait* WF)
{
    TDM& dm = Internal::MDLPDM();
    const QList<qint64> orgs = organisations(ID_ORG);
    setText(WF, Run.Income ? QStringLiteral("Чтение реестра вход.документов")
                           : QStringLiteral("Чтение реестра исходящих док. (") + Run.K() + u')');
    // All lists are read before the first document is loaded, because they come newest first and
    // have to be processed from the other end.
    QList<TBuffered> buffer = readLists(Run, orgs, WF);

    // Each organisation's entries lie together, newest first. Walking the buffer backwards takes
    // the last organisation first, but within each one the order is still oldest to newest.
    const int count = int(buffer.size());
    const QString loading = Run.Income ? QStringLiteral("Чтение составов вход.документов (") + QString::number(count) + u')'
                                       : QStringLiteral("Чтение составов исход.документов (") + Run.K2() + QStringLiteral(") (")
                                             + QString::number(count) + u')';
    setText(WF, loading);
    // Oldest first, so the marker ends at the newest entry inserted however the run ends.
    for (int i = count - 1; i >= 0; --i) {
        QElapsedTimer timer;
        timer.start();
        TBuffered& b = buffer[i];
        const TLoadDocResultType r = Run.Load(b.Org, b.Rec, false, WF);
        // Written only after Load has returned and only for an insert. If Load throws, the marker
        // stays at an older entry, so the next run reads down past the failed document and tries
        // it again.
        if (r.LoadDocType == TLoadDocType::ldtInsert)
            dm.SetDBGenerator(Run.Marker(b.Org), b.Rec.Document_ID);
        C.Count(r.LoadDocType);
        // The index runs down, so count - i runs from 1 up to count.
        showProgress(WF, count - i, count);
        setText(WF, (Run.Income ? loading + QStringLiteral(": (") : loading + QStringLiteral(" (")) + seconds(timer)
                        + QStringLiteral(" c/1)"));
        Internal::CheckStop(WF);
    }
    hideProgress(WF);

    // The completion pass: rows whose status is not final, and recent rows missing a text.
    const QString more = Run.Income ? QStringLiteral("Добор входящих документов")
                                    : QStringLiteral("Добор исходящих документов (") + Run.K2() + u')';
    setText(WF, more);
    // In SQL "and" binds tighter than "or", so the age limit applies only to rows missing a text;
    // a row whose status isn't final is taken however old it is. The outcome query needs its outer
    // brackets, or the kind condition would cover only the first alternative. No condition names
    // an organisation, so each row's own id_orgs is used below.
    const QString sql =
        Run.Income ? QStringLiteral("select id,id_orgs,document_id from mdlp_income_docs where doc_status not in "
                                    "('PROCESSED_DOCUMENT','FAILED_RESULT_READY','FAILED') or document_data is null and regdt_created>:dt")
                   : QStringLiteral("select id,id_orgs,document_id from mdlp_outcome_docs where doc_type ")
                         + (Run.Cash() ? QString() : QStringLiteral(" not ")) + QStringLiteral(" in ('10511','10531')")
                         + QStringLiteral(" and (doc_status not in ('PROCESSED_DOCUMENT','FAILED_RESULT_READY','FAILED')")
                         + QStringLiteral(" or (document_data is null or ticket_data is null) and regdt_created>:dt)");
    // dt is midnight six calendar months back: on 15 August it is 15 February, 00:00. The
    // unique_ptr frees the dataset even when a load or a stop throws out of the loop.
    const std::unique_ptr<TClientDataSet> rows =
        dm.ReadQuery(sql, QStringList{QStringLiteral("dt")}, QVariantList{QDate::currentDate().addMonths(-6).startOfDay()});
    const int rowCount = rows->RecordCount();
    const QString moreCount = Run.Income ? more + QStringLiteral(" (") + QString::number(rowCount) + QStringLiteral("): (")
                                         : more + QStringLiteral(" (") + QString::number(rowCount) + QStringLiteral(") (");
    setText(WF, more + QStringLiteral(" (") + QString::number(rowCount) + u')');
    int done = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        QElapsedTimer timer;
        timer.start();
        // The marker isn't touched here, since these documents are already in the table. One
        // inserted above whose status isn't final yet can come up again and is then counted in
        // both passes.
        const TLoadDocResultType r = Run.Load(rows->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt(),
                                              rows->FieldByName(QStringLiteral("DOCUMENT_ID"))->AsString(), WF);
        C.Count(r.LoadDocType);
        showProgress(WF, ++done, rowCount);
        setText(WF, moreCount + seconds(timer) + QStringLiteral(" c/1)"));
        Internal::CheckStop(WF);
    }
    hideProgress(WF);
}

// Goes through the lists from the start and neither reads nor moves the marker, so the next
// incremental load begins where it would have begun anyway.
void reloadJournal(const TJournalRun& Run, qint64 ID_ORG, bool ReloadDocs, TCounters C, TMyWait* WF)
{
    const QList<qint64> orgs = organisations(ID_ORG);
    // Starts at today and only moves back. It serves the progress text alone and doesn't limit
    // what is read.
    QDateTime lowest = QDate::currentDate().startOfDay();
    // done and read run parallel to orgs: the same index gives an organisation, whether its list
    // has ended and its next offset.
    QList<bool> done(orgs.size(), false);
    QList<int> read(orgs.size(), 0);
    // The lock is taken inside the prefix wrapper, so a refused lock passes through it too, unlike
    // in LoadIncomeJournal.
    Internal::WithPrefix(Run.Prefix(), [&] {
        withLock(Run, [&] {
            if (!Run.Income)
                setText(WF, QStringLiteral("Проверка исход.документов"));
            // Captures by reference, so each call shows the current state: the sum over all
            // organisations, next to the shared counters.
            auto text = [&](const QString& Seconds) {
                int sum = 0;
                for (int r : read)
                    sum += r;
                setText(WF, lowest.toString(QStringLiteral("dd/MM/yy")) + QStringLiteral(", пройдено: ") + QString::number(sum)
                                + QStringLiteral(", новых: ") + QString::number(C.Add) + QStringLiteral(", исправлено: ")
                                + QString::number(C.Edit) + Seconds);
            };
            // Takes one page per organisation in turn, so all lists move back in time together.
            // With no organisations there is no false entry and the loop doesn't run.
            while (done.contains(false)) {
                for (int n = 0; n < orgs.size(); ++n) {
                    if (done[n])
                        continue;
                    qint64 total = 0;
                    QList<TDOCREC> page = Run.Page(orgs[n], read[n], total, WF);
                    QString last;
                    for (TDOCREC& r : page) {
                        // A date that can't be read counts as 30 December 1899, the zero point of
                        // Delphi dates, so lowest always gets a valid value.
                        const QDateTime date = StrToDateTimeProtected(r.Date, QDateTime());
                        const QDateTime when = date.isValid() ? date : QDate(1899, 12, 30).startOfDay();
                        if (when < lowest)
                            lowest = when;
                        QElapsedTimer timer;
                        timer.start();
                        const TLoadDocResultType result = Run.Load(orgs[n], r, ReloadDocs, WF);
                        C.Count(result.LoadDocType);
                        // Grows with each loaded document, so after a full page it is the offset
                        // of the next request, and the text below already includes this document.
                        ++read[n];
                        last = ReloadDocs ? QStringLiteral(" (") + seconds(timer) + QStringLiteral(" c/1)") : QString();
                        // With the documents reloaded, each one refreshes the text; otherwise only
                        // an insert or edit does, and the call after the loop covers the rest of
                        // the page.
                        if (ReloadDocs || result.LoadDocType != TLoadDocType::ldtNone)
                            text(last);
                    }
                    text(last);
                    // Only the page length ends a list here. With exactly 200 entries a third,
                    // empty page is fetched, and its size of 0 ends it.
                    if (page.size() < PageSize)
                        done[n] = true;
                    // Checked after each page; a stop that throws leaves through withLock, which
                    // frees the lock.
                    Internal::CheckStop(WF);
                }
            }
            hideProgress(WF);
        });
    });
}

} // namespace

void LoadIncomeJournal(qint64 ID_ORG, int& RESULT_ALL, int& RESULT_ADD, int& RESULT_EDIT, TMyWait* WF)
{
    // Zeroed before the lock is tried, so a refused run reports zeros and not the caller's old
    // values.
    RESULT_ALL = RESULT_ADD = RESULT_EDIT = 0;
    const TJournalRun run{true};
    // A lock held elsewhere is raised without the prefix.
    withLock(run, [&] {
        Internal::WithPrefix(run.Prefix(), [&] { loadJournal(run, ID_ORG, {RESULT_ALL, RESULT_ADD, RESULT_EDIT}, WF); });
    });
}

void LoadOutcomeJournal(qint64 ID_ORG, int& RESULT_ALL, int& RESULT_ADD, int& RESULT_EDIT, TOutDocType OutDocType,
                        TMyWait* WF)
{
    RESULT_ALL = RESULT_ADD = RESULT_EDIT = 0;
    const TJournalRun run{false, OutDocType};
    Internal::WithPrefix(run.Prefix(), [&] {
        withLock(run, [&] { loadJournal(run, ID_ORG, {RESULT_ALL, RESULT_ADD, RESULT_EDIT}, WF); });
    });
}

void ReLoadIncomeJournal(qint64 ID_ORG, int& RESULT_ALL, int& RESULT_ADD, int& RESULT_EDIT, bool ReloadDocs, TMyWait* WF)
{
    RESULT_ALL = RESULT_ADD = RESULT_EDIT = 0;
    // The braces build a TCounters bound to the caller's three integers, so they are current at
    // every moment of the run.
    reloadJournal(TJournalRun{true}, ID_ORG, ReloadDocs, {RESULT_ALL, RESULT_ADD, RESULT_EDIT}, WF);
}

void ReLoadOutcomeJournal(qint64 ID_ORG, int& RESULT_ALL, int& RESULT_ADD, int& RESULT_EDIT, bool ReloadDocs,
                          TOutDocType OutDocType, TMyWait* WF)
{
    RESULT_ALL = RESULT_ADD = RESULT_EDIT = 0;
    reloadJournal(TJournalRun{false, OutDocType}, ID_ORG, ReloadDocs, {RESULT_ALL, RESULT_ADD, RESULT_EDIT}, WF);
}

// Compares the request_id stored for each listed document with the one in the MDLP list and writes
// the listed one where they differ. Exceptions go on to the caller.
void CheckRequestID()
{
    TMyWait wait(QStringLiteral("Идет проверка REQUEST_ID"), nullptr, nullptr, true, false, wpDefault, true, true);
    TDM& dm = Internal::MDLPDM();
    Internal::WithPrefix(QStringLiteral("Ошибка в CHECKREQUESTID: "), [&] {
        const QList<qint64> orgs = organisations(0);
        for (const bool income : {true, false}) {
            // Kind keeps its default, which doesn't matter here: Page looks only at Income, and
            // entries of both kinds are checked.
            const TJournalRun run{income};
            const QString table = income ? QStringLiteral("mdlp_income_docs") : QStringLiteral("mdlp_outcome_docs");
            const QStringList names{QStringLiteral("document_id"), QStringLiteral("request_id")};
            for (int n = 0; n < orgs.size(); ++n) {
                const QString text =
                    (income ? QStringLiteral("Журнал входящих документов: реестр:") : QStringLiteral("Журнал исходящих документов: реестр:"))
                    + (orgs.size() > 1 ? QStringLiteral(" (%1:%2)").arg(n + 1).arg(orgs.size()) : QString());
                wait.SetText(text);
                int read = 0, repaired = 0;
                qint64 total = 0;
                for (;;) {
                    const QList<TDOCREC> page = run.Page(orgs[n], read, total, &wait);
                    if (page.isEmpty())
                        break;
                    for (const TDOCREC& r : page) {
                        // Looks for both ids together, so finding nothing means the stored
                        // request_id is null or different, or the document isn't in the table. In
                        // the last case the update matches no row and inserts nothing.
                        const QVariant found = dm.QueryValue(QStringLiteral("select id from ") + table
                                                                 + QStringLiteral(" where document_id=:document_id and request_id = :request_id"),
                                                             names, {r.Document_ID, r.Request_ID});
                        if (!found.isValid() || found.isNull()) {
                            // The names are in the opposite order to those of the query above;
                            // each value must stand at the position of its name.
                            dm.ExecSQL(QStringLiteral("update ") + table
                                           + QStringLiteral(" set request_id = :request_id where document_id = :document_id"),
                                       {QStringLiteral("request_id"), QStringLiteral("document_id")}, {r.Request_ID, r.Document_ID});
                            ++repaired;
                        }
                    }
                    read += int(page.size());
                    wait.CheckStopAbort();
                    wait.SetText(text + QStringLiteral(", считано: ") + QString::number(read) + QStringLiteral(", изменено:")
                                 + QString::number(repaired));
                    // Either sign of the end is enough: a short page, or an offset that has
                    // reached the reported total.
                    if (page.size() < PageSize || read >= total)
                        break;
                }
                wait.CheckStopAbort();
                // Shown once per organisation and journal, as repaired starts again at zero for
                // each: two organisations give four notices.
                CreateHint(QStringLiteral("Исправлено: ") + QString::number(repaired),
                           income ? QStringLiteral("Входящие") : QStringLiteral("Исходящие"), 0, mtCustom);
            }
        }
    });
}

} // namespace TMDLPUtils
