// The automatic sending runs: every due invoice (or box) of one scheme sent by the single-document
// method under a named lock, with counters and a log; and the run of all of them in turn.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <functional>

namespace TMDLPUtils {

namespace {

// The value selects the texts in autoRun, the conditions in candidatesSQL, what counts as one
// document in dueDocuments and the method called in sendDocument. The three switches over it have
// no default branch, so a new kind needs a case in each of them.
enum class TAutoKind { Out416, Out431, In701, Out701, Out702, Unpack912 };

struct TAutoRun
{
    TAutoKind Kind;
    // Name is both the lock parameter and the log name, so two kinds must not share one. Busy is
    // the exception text when the lock is refused. Before and ErrLabel stand right before a
    // document's ID in the log. An empty Success suppresses the line after a successful send.
    QString Name, Busy, Before, ErrLabel, WaitText, Success, EndLabel;
    // A mark whose latest event has one of these types is skipped. An empty list also saves the
    // events query in dueDocuments.
    QStringList DoneTypes;
    // Decides what happens when collecting the documents fails: true shows and logs the error and
    // lets the run return normally, false passes the exception to the caller. EAbort goes to the
    // caller either way.
    bool OuterError = false;
};

// The returns fill TAutoRun by position: Kind, seven strings, the done types, the error flag. Two
// swapped strings would still compile, so check a changed entry against the field order.
TAutoRun autoRun(TAutoKind Kind)
{
    const QString doc = QStringLiteral("Документ: "), nakl = QStringLiteral("ID_NAKL: ");
    const QString idDoc = QStringLiteral(", ID док.="), idNakl = QStringLiteral(", ID накладной=");
    const QString done = QStringLiteral("   - завершено"), end = QStringLiteral("Обработано документов: ");
    switch (Kind) {
    case TAutoKind::Out416:
        return {Kind, QStringLiteral("MDLPOutcome416Auto"),
                QStringLiteral("Процедура автогенерации запросов по обратной схеме (416) в данный момент уже выполняется (MDLPOutcome416auto)"),
                doc, idDoc, QStringLiteral("Запросы обратным акцептом: "), done + u'.', end, {QStringLiteral("416"), QStringLiteral("702")}};
    case TAutoKind::Out431:
        return {Kind, QStringLiteral("MDLPOutcome431Auto"),
                QStringLiteral("Процедура автогенерации запросов на перебросы (431) в данный момент уже выполняется"), doc, idDoc,
                QStringLiteral("Внутр.перемещения: "), done, end, {QStringLiteral("431")}};
    case TAutoKind::In701:
        return {Kind, QStringLiteral("MDLPOutcome701InAuto"),
                QStringLiteral("Процедура автогенерации ответов на запросы прямого акцепта (701-415) в данный момент уже выполняется"),
                nakl, idNakl, QStringLiteral("Подтверждения прямых акцептов: "), done, end, {QStringLiteral("701")}, true};
    case TAutoKind::Out701:
        return {Kind, QStringLiteral("MDLPOutcome701OutAuto"),
                QStringLiteral("Процедура автогенерации ответов (701) на запросы обратного акцепта (416) в данный момент уже выполняется"),
                nakl, idNakl, QStringLiteral("Подтверждения обратных акцептов: "), done, end, {QStringLiteral("701")}, true};
    case TAutoKind::Out702:
        return {Kind, QStringLiteral("MDLPOutcome702Auto"),
                QStringLiteral("Процедура автогенерации запросов по схеме (702) в данный момент уже выполняется (Outcome702auto)"), doc,
                idDoc, QStringLiteral("Запросы акцептом типа \"Уведомление о приемке\" (702): "), done, end, {}};
    case TAutoKind::Unpack912:
        // The IDs logged in this run are mark IDs, not invoice IDs. Earlier 912 events are found
        // through the MISS column, so the done types stay empty.
        return {Kind, QStringLiteral("MDLPUnpack912Auto"),
                QStringLiteral("Процедура автоматической разукомплектации SSCC (912) в данный момент уже выполняется"),
                QStringLiteral("ID: "), QStringLiteral(", ID="), QStringLiteral("Разукомплектации: "), QString(),
                QStringLiteral("Отправлено на разукомплектацию: "), {}, true};
    }
    return {};
}

QString waitCounters(const TAutoRun& Run, int CNT, int CNTTotal, int cntErr)
{
    if (Run.Kind == TAutoKind::Out431)
        return Run.WaitText + QString::number(CNT) + u'/' + QString::number(CNTTotal) + QStringLiteral(", ош.: ") + QString::number(cntErr);
    return Run.WaitText + QString::number(CNT) + QStringLiteral(" из ") + QString::number(CNTTotal) + QStringLiteral(", ошибок:")
           + QString::number(cntErr);
}

// The callers fill this by position, as in {ID_ORG, true, LAST_DT}, so new fields belong at the
// end.
struct TAutoParams
{
    qint64 ID_ORG = 0;
    // Matters to the 431 run alone: true takes the incoming invoices, false the outgoing ones.
    bool IsInInvoices = true;
    QDateTime LAST_DT;
};

// The candidate marks of the run: ID, SGTIN, BOXNUMBER, ID_INVOICE, ID_STORAGE, ID_PARENT_ORG,
// MDLP_STORAGE_ID_ORG, MISS; Events: the same candidates' events (ID, ID_IO, DOCUMENT_DT, DOC_TYPE).
QString candidatesSQL(TAutoKind Kind, const TAutoParams& P, bool Events, QVariantList& Values)
{
    // The prefix builds both table and key names: "out" gives out_invoices_marks and
    // id_out_invoices_rows. The aliases are the same either way, which lets the conditions below
    // serve both directions.
    const bool out = Kind == TAutoKind::Out701 || (Kind == TAutoKind::Out431 && !P.IsInInvoices);
    const QString t = out ? QStringLiteral("out") : QStringLiteral("in");
    QString sql = Events ? QStringLiteral("select m.id, io.id as id_io, io.document_dt, io.doc_type")
                         : QStringLiteral("select m.id, m.sgtin, m.boxnumber, n.id as id_invoice, s.id as id_storage, "
                                          "coalesce(s.id_parent_org, 0) as id_parent_org, s.mdlp_storage_id as mdlp_storage_id_org, ");
    if (!Events)
        sql += Kind == TAutoKind::Unpack912 ? QStringLiteral("iif(exists(select 1 from in_invoices_marks_io e where "
                                                             "e.id_in_invoices_marks = m.id and e.doc_type = '912'), 1, 0) as miss")
                                            : QStringLiteral("0 as miss");
    // An invoice without a storage row falls out through the inner join. Counterparty and reason
    // are left joins, yet a missing reason still fails the tests on dr.invoice_type below, because
    // a comparison with null is not true.
    sql += QStringLiteral(" from ") + t + QStringLiteral("_invoices_marks m join ") + t + QStringLiteral("_invoices_rows r on r.id = m.id_")
           + t + QStringLiteral("_invoices_rows join ") + t + QStringLiteral("_invoices n on n.id = r.id_") + t
           + QStringLiteral("_invoices join orgs s on s.id = n.id_storage left join orgs c on c.id = n.id_orgs"
                            " left join doc_reasons dr on dr.id = n.id_doc_reasons");
    if (out)
        sql += QStringLiteral(" left join in_invoices_rows ir on ir.id = r.id_in_invoices_rows left join cards on cards.id = ir.id_cards");
    else
        sql += QStringLiteral(" left join cards on cards.id = r.id_cards");
    if (Kind == TAutoKind::Out702)
        sql += QStringLiteral(" left join goods g on g.id = r.id_goods");
    // This gives one row per event. A mark without events yields no row here, and dueDocuments
    // then treats it as not yet done.
    if (Events)
        sql += QStringLiteral(" join ") + t + QStringLiteral("_invoices_marks_io io on io.id_") + t + QStringLiteral("_invoices_marks = m.id");
    // Counterparty and storage at different places; two empty places are one.
    sql += QStringLiteral(" where coalesce(trim(s.mdlp_storage_id), '') <> coalesce(trim(c.mdlp_storage_id), '')");
    if (Kind != TAutoKind::Unpack912)
        sql += QStringLiteral(" and ") + TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("r.id_goods"));
    // oneKind wants exactly one of the two numbers, while sgtinOrBox accepts both together. The
    // outer parentheses are needed because "and" binds tighter than "or" and more conditions
    // follow.
    const QString oneKind = QStringLiteral(" and (m.sgtin is not null and m.boxnumber is null or m.sgtin is null and m.boxnumber is not null)");
    const QString sgtinOrBox = QStringLiteral(" and (m.sgtin is not null or m.boxnumber is not null)");
    switch (Kind) {
    case TAutoKind::Out416: {
        sql += oneKind + QStringLiteral(" and (m.sent_type = 1 or m.sent_type is null) and cards.ismarking = 1 and m.io_status is null"
                                        " and dr.invoice_type not in (1, 2) and m.id_parent is null");
        // The sign does not matter: 30 and -30 both set the limit at today minus 30 days, and 0
        // sets none. Values carries no names, so entries must be appended in the order their
        // parameters stand in the text.
        const int days = TMyDBIniFile(nullptr, *Internal::MDLPDM().Ini()).GetMDLPAuto416Days();
        if (days != 0) {
            sql += QStringLiteral(" and n.date_doc > :min_date_doc");
            Values << QDate::currentDate().addDays(-std::abs(days));
        }
        break;
    }
    case TAutoKind::Out431:
        sql += P.IsInInvoices ? oneKind + QStringLiteral(" and cards.ismarking = 1 and m.io_status is null and dr.invoice_type = 1"
                                                         " and m.id_parent is null")
                              : sgtinOrBox + QStringLiteral(" and dr.invoice_type = 1 and m.io_status is null");
        break;
    case TAutoKind::In701:
        sql += oneKind + QStringLiteral(" and c.mdlp_auto_answer_to_415 = 1 and m.sent_type = 0 and m.io_status = 1 and m.id_parent is null");
        break;
    case TAutoKind::Out701:
        sql += sgtinOrBox + QStringLiteral(" and m.sent_type = 1 and m.io_status = 1");
        break;
    case TAutoKind::Out702:
        // The last event here is the one with the highest id, whereas the events query sorts by
        // document_dt first.
        sql += oneKind + QStringLiteral(" and coalesce(g.isnarcotic, 0) = 0 and coalesce(g.isprecursor, 0) = 0"
                                        " and (char_length(m.sgtin) = 27 or m.sgtin is null and char_length(m.boxnumber) = 18)"
                                        " and (m.sent_type = 1 or m.sent_type is null) and cards.ismarking = 1"
                                        " and (m.io_status <= 2 or m.io_status is null) and coalesce(trim(s.mdlp_storage_id), '') <> ''"
                                        " and dr.invoice_type not in (1, 2) and m.id_parent is null"
                                        " and (select first 1 l.doc_type from in_invoices_marks_io l where l.id_in_invoices_marks = m.id"
                                        " order by l.id desc) = '416'");
        // A mark without a status date passes the first test, but its last event must carry a date
        // before LAST_DT. The moment is appended twice because the text names two parameters.
        if (P.LAST_DT.isValid()) {
            sql += QStringLiteral(" and (m.io_status_dt < :last_dt or m.io_status_dt is null)"
                                  " and (select first 1 l.document_dt from in_invoices_marks_io l where l.id_in_invoices_marks = m.id"
                                  " order by l.id desc) < :last_dt2");
            Values << P.LAST_DT << P.LAST_DT;
        }
        break;
    case TAutoKind::Unpack912:
        sql += QStringLiteral(" and m.boxnumber is not null and m.sgtin is null and m.io_status in (5, 6) and m.id_parent is null");
        break;
    }
    if (P.ID_ORG != 0) {
        // For ID_ORG 7 these three runs take storages whose parent is 7; the others also take
        // storage 7 itself and therefore need the value twice.
        const bool parentOnly = Kind == TAutoKind::In701 || Kind == TAutoKind::Out701 || Kind == TAutoKind::Unpack912;
        sql += parentOnly ? QStringLiteral(" and s.id_parent_org = :id_org") : QStringLiteral(" and (s.id = :id_org or s.id_parent_org = :id_org2)");
        Values << P.ID_ORG;
        if (!parentOnly)
            Values << P.ID_ORG;
    }
    // The events must run from oldest to newest within a mark, since dueDocuments keeps the last
    // one read. The order of the marks becomes the order of sending, which the 416 run then
    // rearranges.
    return sql + (Events ? QStringLiteral(" order by m.id, io.document_dt, io.id") : QStringLiteral(" order by n.id, m.id"));
}

struct TDoc
{
    qint64 ID = 0;       // the invoice (the box mark in the 912 run)
    qint64 ID_ORG = 0;   // the storage's parent organisation
    qint64 ID_STORAGE = 0;
    QString Box;
    int IDX = 0;
};

// The documents due: candidates skipped by the first rule that applies, one document per invoice
// left (per box in the 912 run).
QList<TDoc> dueDocuments(const TAutoRun& Run, const TAutoParams& P)
{
    TDM& dm = Internal::MDLPDM();
    QVariantList values;
    const QString sql = candidatesSQL(Run.Kind, P, false, values);
    const std::unique_ptr<TClientDataSet> marks = dm.ReadQuery(sql, values);
    // The latest event of each candidate: its DOC_TYPE.
    QHash<qint64, QString> latest;
    if (!Run.DoneTypes.isEmpty()) {
        QVariantList eventValues;
        const std::unique_ptr<TClientDataSet> events = dm.ReadQuery(candidatesSQL(Run.Kind, P, true, eventValues), eventValues);
        // The insert replaces an earlier entry, so the last row read wins: events 416 and then 701
        // leave 701.
        for (events->First(); !events->Eof(); events->Next())
            latest.insert(events->FieldByName(QStringLiteral("ID"))->AsLargeInt(),
                          events->FieldByName(QStringLiteral("DOC_TYPE"))->AsString().trimmed());
    }
    QList<TDoc> docs;
    QSet<qint64> seen;
    // One accepted mark is enough to make its invoice due; skipped marks of the same invoice do
    // not hold it back.
    for (marks->First(); !marks->Eof(); marks->Next()) {
        const qint64 id = marks->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        const QString sgtin = marks->FieldByName(QStringLiteral("SGTIN"))->AsString();
        const QString box = marks->FieldByName(QStringLiteral("BOXNUMBER"))->AsString();
        bool miss = marks->FieldByName(QStringLiteral("MISS"))->AsInteger() != 0;
        miss = miss || marks->FieldByName(QStringLiteral("MDLP_STORAGE_ID_ORG"))->AsString().trimmed().isEmpty();
        miss = miss || (!sgtin.isEmpty() && sgtin.length() != 27);
        // The box number is tested only when there is no SGTIN: 18 characters, each 0 to 9. The
        // explicit range is narrower than QChar::isDigit, which also accepts digits of other
        // scripts.
        miss = miss || (sgtin.isEmpty() && !box.isEmpty()
                        && (box.length() != 18 || !std::all_of(box.begin(), box.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })));
        miss = miss || (latest.contains(id) && Run.DoneTypes.contains(latest.value(id)));
        if (miss)
            continue;
        TDoc d;
        d.ID = Run.Kind == TAutoKind::Unpack912 ? id : marks->FieldByName(QStringLiteral("ID_INVOICE"))->AsLargeInt();
        d.ID_ORG = marks->FieldByName(QStringLiteral("ID_PARENT_ORG"))->AsLargeInt();
        d.ID_STORAGE = marks->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt();
        d.Box = box;
        // This follows the miss test, so a rejected mark does not use up its invoice. Storage and
        // organisation come from the first accepted mark, and later ones add nothing. In the 912
        // run each box mark stands for itself.
        if (Run.Kind != TAutoKind::Unpack912 && seen.contains(d.ID))
            continue;
        seen.insert(d.ID);
        docs << d;
    }
    if (Run.Kind == TAutoKind::Out416) {
        // The organisations take turns: the first invoice of each, then the second of each, ...
        QHash<qint64, int> counts;
        // A new key starts at 0, so the first invoice gets 1. Organisations A, A, A, B, C get 1,
        // 2, 3, 1, 1 and are sent as A, B, C, A, A; the stable sort keeps the query's order within
        // a turn.
        for (TDoc& d : docs)
            d.IDX = ++counts[d.ID_ORG];
        std::stable_sort(docs.begin(), docs.end(), [](const TDoc& A, const TDoc& B) { return A.IDX < B.IDX; });
    }
    return docs;
}

void sendDocument(const TAutoRun& Run, const TAutoParams& P, const TDoc& D, int& BadOwnerC, TMyWait* WF)
{
    const QDateTime none;
    switch (Run.Kind) {
    case TAutoKind::Out416: {
        const int checkOwner = TMyDBIniFile(nullptr, *Internal::MDLPDM().Ini()).GetMDLP416CheckOwner();
        Outcome416(D.ID, true, true, false, true, checkOwner, BadOwnerC, none, WF);
        break;
    }
    case TAutoKind::Out431: Outcome431(D.ID, P.IsInInvoices, true, false, false, true, none, WF); break;
    case TAutoKind::In701: Outcome701In(D.ID, true, false, true, true, none, WF); break;
    case TAutoKind::Out701: Outcome701Out(D.ID, true, false, false, true, false, none, WF); break;
    case TAutoKind::Out702: Outcome702(D.ID, true, false, false, true, true, P.LAST_DT, 3, none, WF); break;
    // A storage without a parent has ID_ORG 0 and acts as its own organisation. The box is passed
    // by its number, not by the mark's ID.
    case TAutoKind::Unpack912: Unpack912(D.ID_ORG != 0 ? D.ID_ORG : D.ID_STORAGE, D.Box, false, none, WF); break;
    }
}

// Takes the lock, opens the log, collects the documents and sends them one at a time. The counters
// are the caller's own variables and change as the run goes, so they can be read even after a run
// cut short.
void autoDriver(TAutoKind Kind, const TAutoParams& P, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF)
{
    CNT = CNTTotal = cntErr = 0;
    const TAutoRun run = autoRun(Kind);
    TDM& dm = Internal::MDLPDM();
    // Thrown before the unlock object exists, so a refused run does not release a lock it never
    // got.
    if (!dm.LockParam(run.Name))
        throw EMDLP(run.Busy);
    // Releases the lock on every way out, exceptions included. It is declared before the log and
    // so destroyed after it: the log is closed while the lock is still held.
    struct TUnlock
    {
        TDM& DM;
        QString Name;
        ~TUnlock() { DM.UnLockparam(Name, false); }
    } unlock{dm, run.Name};
    TLogFile log(run.Name, false, 10000000);
    auto endLine = [&] {
        log.AddStr(run.EndLabel + QString::number(CNT) + QStringLiteral(" из ") + QString::number(CNTTotal) + QStringLiteral(", ошибок: ")
                   + QString::number(cntErr));
    };
    QList<TDoc> docs;
    try {
        if (Kind == TAutoKind::Out701 && WF)
            WF->SetAdvancedText(QStringLiteral("Запрос марок для подтверждения"));
        docs = dueDocuments(run, P);
    } catch (const EAbort&) {
        // An abort while collecting reaches the caller even with OuterError set. This handler has
        // to precede the std::exception one, as handlers are tried in order.
        endLine();
        throw;
    } catch (const std::exception& e) {
        if (!run.OuterError) {
            endLine();
            throw;
        }
        // The caller gets a normal return with the counters at 0, so the hint and the log are
        // where this failure shows.
        const QString message = ExceptionMessage(e);
        CreateHintE(message, QStringLiteral("Ошибка выполнения ") + run.Name);
        log.AddStr(QStringLiteral("Ошибка: ") + message);
        endLine();
        return;
    }
    CNTTotal = int(docs.size());
    if (Kind == TAutoKind::Out701 && WF)
        WF->SetAdvancedText(QStringLiteral("Формирование документов"));
    QElapsedTimer shown;
    // Counts attempts, failed ones included, while CNT counts successes. After 4 of 10 documents
    // with one failure, CNT is 3 but the bar stands at 4/10.
    int passed = 0;
    for (const TDoc& d : docs) {
        ++passed;
        log.AddStr(run.Before + QString::number(d.ID));
        try {
            int badOwner = 0;
            sendDocument(run, P, d, badOwner, WF);
            if (!run.Success.isEmpty())
                log.AddStr(run.Success
                           + (badOwner >= 1 ? QStringLiteral(" По проверке владельца пропущено позиций: ") + QString::number(badOwner) : QString()));
            ++CNT;
        } catch (const EAbort& e) {
            // An abort counts as an error and ends the loop, but is not rethrown: the run writes
            // its closing line and returns normally. Other exceptions only count, and the next
            // document is tried.
            ++cntErr;
            log.AddStr(QStringLiteral("Ошибка: ") + e.message() + run.ErrLabel + QString::number(d.ID));
            CreateHintW(QStringLiteral("Операция остановлена пользователем"), QStringLiteral(" "));
            break;
        } catch (const std::exception& e) {
            ++cntErr;
            log.AddStr(QStringLiteral("Ошибка: ") + ExceptionMessage(e) + run.ErrLabel + QString::number(d.ID));
        }
        if (WF) {
            // Checked after a document has been dealt with, so a stop seen here does not cut into
            // a sending. Without WF the loop has no such check.
            if (WF->CheckStopHint()) {
                log.AddStr(QStringLiteral("Остановлено пользователем"));
                break;
            }
            if (CNTTotal > 0)
                WF->SetProgressBarPosition(int(qint64(passed) * WF->ProgressBarMax() / CNTTotal));
            // The outgoing 701 run refreshes the text about once a second at most. The timer is
            // invalid before its first start, so the first document shows at once. The last text
            // may lag behind the counters; the closing log line does not.
            if (Kind != TAutoKind::Out701 || !shown.isValid() || shown.elapsed() > 1000) {
                shown.restart();
                WF->SetAdvancedText(waitCounters(run, CNT, CNTTotal, cntErr));
            }
            if (WF->CheckStopHint()) {
                log.AddStr(QStringLiteral("Остановлено пользователем"));
                break;
            }
        }
    }
    endLine();
}

} // namespace

void Outcome416Auto(qint64 ID_ORG, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF)
{
    autoDriver(TAutoKind::Out416, {ID_ORG}, CNT, CNTTotal, cntErr, WF);
}

void Outcome431Auto(qint64 ID_ORG, int& CNT, int& CNTTotal, int& cntErr, bool IsInInvoices, TMyWait* WF)
{
    autoDriver(TAutoKind::Out431, {ID_ORG, IsInInvoices}, CNT, CNTTotal, cntErr, WF);
}

void Outcome701InAuto(qint64 ID_ORG, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF)
{
    autoDriver(TAutoKind::In701, {ID_ORG}, CNT, CNTTotal, cntErr, WF);
}

void Outcome701OutAuto(qint64 ID_ORG, bool LoadSGTINSBefore, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF)
{
    Q_UNUSED(LoadSGTINSBefore);
    autoDriver(TAutoKind::Out701, {ID_ORG}, CNT, CNTTotal, cntErr, WF);
}

void Outcome702Auto(qint64 ID_ORG, const QDateTime& LAST_DT, int& Cnt, int& CntTotal, int& CntErr, TMyWait* WF)
{
    // The true merely fills the place before LAST_DT; the 702 run does not use it.
    autoDriver(TAutoKind::Out702, {ID_ORG, true, LAST_DT}, Cnt, CntTotal, CntErr, WF);
}

void Unpack912Auto(qint64 ID_ORG, int& CNT, int& CNTTotal, int& cntErr, TMyWait* WF)
{
    autoDriver(TAutoKind::Unpack912, {ID_ORG}, CNT, CNTTotal, cntErr, WF);
}

// Runs four schemes in a fixed order, with 0 for the organisation and hence no restriction by it;
// 702 and 912 are not among the steps. A step that fails is reported and the next can still
// follow.
void OutcomeDocs()
{
    TMyWait wait(QStringLiteral("Идет отправка документов в МДЛП"), nullptr, nullptr, true, false, wpDefault, true, true);
    TLogFile log(QStringLiteral("CheckOutcomeDocs"), false, 10000000);
    struct TStep
    {
        QString Title, Notice, Separator, EndLog;
        std::function<void(int&, int&, int&)> Run;
    };
    const QString of = QStringLiteral(" из "), ofAll = QStringLiteral(" из всего: ");
    const TStep steps[] = {
        {QStringLiteral("Запросы обратным акцептом"), QStringLiteral("Отправка обратных акцептов завершена\rДокументов: "), of,
         QStringLiteral("Документов: "),
         [&](int& a, int& b, int& c) { Outcome416Auto(0, a, b, c, &wait); }},
        {QStringLiteral("Внутренние перемещения"), QStringLiteral("Отправка внутренних перемещений завершена\rДокументов: "), ofAll,
         QStringLiteral("Документов: "),
         [&](int& a, int& b, int& c) {
             Outcome431Auto(0, a, b, c, TMyDBIniFile(nullptr, *Internal::MDLPDM().Ini()).GetMDLP431DefaultIn(), &wait);
         }},
        {QStringLiteral("Подтверждения обратных акцептов"),
         QStringLiteral("Отправка подтверждений обратных акцептов завершена\rДокументов: "), ofAll,
         QStringLiteral("Подтверждения обратных акцептов: документов: "),
         [&](int& a, int& b, int& c) { Outcome701OutAuto(0, true, a, b, c, &wait); }},
        {QStringLiteral("Подтверждения прямых акцептов"),
         QStringLiteral("Отправка подтверждений прямых акцептов завершена\rДокументов: "), ofAll,
         QStringLiteral("Подтверждения прямых акцептов: документов: "),
         [&](int& a, int& b, int& c) { Outcome701InAuto(0, a, b, c, &wait); }},
    };
    int index = 0;
    for (const TStep& step : steps) {
        ++index;
        log.AddStr(step.Title);
        wait.SetAdvancedText(step.Title);
        // Declared outside the try, so the notice below can report the counts reached before an
        // exception, after a failed or stopped step too.
        int cnt = 0, total = 0, err = 0;
        try {
            step.Run(cnt, total, err);
            // autoDriver ends its loop on a stop without throwing, so the check is repeated here.
            // Within the try, an EAbort from it is reported as this step's stop and the notice
            // still appears.
            wait.CheckStopAbort();
        } catch (const EAbort&) {
            const QString text = QStringLiteral("Операция остановлена пользователем");
            CreateHintW(text, QStringLiteral(" "));
            log.AddStr(text);
        } catch (const ELockParam& e) {
            CreateHintW(e.message(), QStringLiteral(" "));
            log.AddStr(e.message());
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral(" "));
            log.AddStr(ExceptionMessage(e));
        }
        CreateHintI(step.Notice + QString::number(cnt) + step.Separator + QString::number(total) + QStringLiteral(", ошибок: ") + QString::number(err));
        log.AddStr(step.EndLog + QString::number(cnt) + QStringLiteral(" из ") + QString::number(total) + QStringLiteral(", ошибок: ")
                   + QString::number(err));
        // This stands outside the try, so an exception from here leaves the method and the
        // remaining steps are not run. The 4 is the number of steps and must change with the
        // array.
        if (index < 4)
            wait.CheckStopAbort();
    }
}

} // namespace TMDLPUtils
