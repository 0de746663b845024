// Scheme 701: confirmation of a direct acceptance announced by the supplier (incoming invoice) or of
// a reverse acceptance requested by the buyer (outgoing invoice).
#include "mdlp/MDLPOutcomeFrame.h"
#include "mdlp/MDLPOutcomeInMarks.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/MDLPUtilsCodes.h"
#include "shell/MyDBIniUnit.h"

#include <QHash>

namespace TMDLPUtils {

using namespace Outcome;

namespace {

// Builds and sends the "accept" document for an incoming or an outgoing invoice. Both paths read
// the marks, take the header from them, refuse unsuitable document reasons, settle the operation
// date, resolve our place and the counterparty's, render the marks and pass the text with the mark
// ids to SendAndRecord. The outgoing path can also compare the SGTINs with the registry before it
// sends. Refusals are thrown as EMDLP inside the work that the two public functions hand to Run.
const QString acceptRefused = QStringLiteral("Невозможно послать подтверждение акцепта, поскольку ");

// An invalid date and the zero of Delphi's TDateTime, 30.12.1899 00:00, both count as "no date",
// as does anything earlier.
bool isZero(const QDateTime& D)
{
    return !D.isValid() || D <= QDateTime(QDate(1899, 12, 30), QTime());
}

// The first row's column + 60 s of an exchange-event query; invalid when there is none or it is 0.
QDateTime eventDate(const QString& SQL, const char* Column)
{
    const auto row = ReadRow(SQL, 0);
    if (!row)
        return QDateTime();
    const QDateTime d = row->FieldByName(QLatin1String(Column))->AsDateTime();
    // The zero test must come before the addition: 30.12.1899 00:00 plus a minute would no longer
    // look like zero and would pass for a real date. An event at 10:00:00 gives 10:01:00, so the
    // confirmation is dated after the event it answers.
    return isZero(d) ? QDateTime() : d.addSecs(60);
}

// The place of the party in SecondField, else of ID_ORGS; empty when neither has one.
QString counterpartyPlace(TClientDataSet& Header, const QString& SecondField, const QString& NoSecond)
{
    QString place;
    const qint64 second = Header.FieldByName(SecondField)->AsLargeInt();
    // An id of 0 means that no second party is named, and the search moves on. A non-zero id
    // without an organisation is an error with the caller's message, not a reason to fall back.
    if (second != 0) {
        const auto org = ReadOrg(second);
        if (!org)
            throw EMDLP(NoSecond);
        place = Text(*org, QStringLiteral("MDLP_STORAGE_ID"));
    }
    const qint64 party = Header.FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt();
    // ID_ORGS is read only while the place is still empty, so a missing supplier or buyer record
    // raises nothing when the second party already gave a place. With no place at all the empty
    // string goes back, and the callers word the refusal.
    if (place.isEmpty() && party != 0) {
        const auto org = ReadOrg(party);
        if (!org)
            throw EMDLP(QStringLiteral("Не найден поставщик в накладной"));
        place = Text(*org, QStringLiteral("MDLP_STORAGE_ID"));
    }
    return place;
}

// The marks of one document in a single pass: Text is the ready XML, Ids holds one id per row for
// recording, and each row also adds its code to either Sgtins or Boxes.
struct TItems701
{
    QString Text;
    QList<qint64> Ids;
    QStringList Sgtins, Boxes;
};

// Walks the whole set and leaves the cursor at its end. The callers therefore read the mark ID for
// their event query before they call this.
TItems701 items701(TClientDataSet& Marks, qint64 ID, bool IsInvoiceID)
{
    TItems701 r;
    for (Marks.First(); !Marks.Eof(); Marks.Next()) {
        const TMarkTexts m = MarkTexts(Marks, ID, IsInvoiceID);
        // The SGTIN wins: a mark with both an SGTIN and a box number is listed as "sgtin" only.
        // The box number is sent just for marks that have no SGTIN.
        if (!m.SGTIN.isEmpty()) {
            r.Text += Line(Tab4, QStringLiteral("sgtin"), m.SGTIN);
            r.Sgtins << m.SGTIN;
        } else {
            r.Text += Line(Tab4, QStringLiteral("sscc"), m.BoxNumber);
            r.Boxes << m.BoxNumber;
        }
        r.Ids << Marks.FieldByName(QStringLiteral("ID"))->AsLargeInt();
    }
    return r;
}

// The operation date is not a parameter: OperLine goes in as it is, and the callers give the date
// itself to SendAndRecord.
QString text701(const QString& OurPlace, const QString& Counterparty, const QString& Items)
{
    return Head(QStringLiteral("accept"), 701) + Line(Tab2, QStringLiteral("subject_id"), OurPlace)
           + Line(Tab2, QStringLiteral("counterparty_id"), Counterparty) + OperLine + QStringLiteral("\t\t<order_details>") + CRLF
           + Items + QStringLiteral("\t\t</order_details>") + CRLF + Tail(QStringLiteral("accept"));
}

QString outcome701In(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                     TMyWait* WF)
{
    // OnlyNew narrows the marks to io_status 1 through the extra condition; without it the status
    // is not restricted here.
    const auto marks = ReadInMarks({QString(), QString(), OnlyNew ? QStringLiteral(" and m.io_status = 1") : QString(), {}}, ID,
                                   IsInvoiceID, OnlyIsMarked, OnlyGoodSGTIN);
    const auto header = InHeader(*marks);
    // Only transfers are refused on the incoming side, while the outgoing one refuses returns as
    // well.
    if (Internal::MDLPDM().DocReasons().IsTransfer(header->FieldByName(QStringLiteral("ID_DOC_REASONS"))->AsLargeInt()))
        throw EMDLP(acceptRefused + QStringLiteral("это товар накладной переброса"));
    QDateTime operDT = OPER_DT;
    // The caller's date comes first. Events are searched only when none was given and the ini
    // setting does not ask for the current time.
    if (!operDT.isValid() && !TMyDBIniFile(nullptr, *Internal::MDLPDM().Ini()).GetMDLPOperDTNowIn()) {
        const QString sql = QStringLiteral("select oper_dt,document_dt from in_invoices_marks_io where id_in_invoices_marks=")
                            + QString::number(marks->FieldByName(QStringLiteral("ID"))->AsLargeInt())
                            + QStringLiteral(" and doc_type in ('601','612') order by  document_dt desc");
        // The newest event stands first because of the descending order. Its OPER_DT is preferred,
        // and the same query is read again for DOCUMENT_DT when that is empty: no OPER_DT and a
        // DOCUMENT_DT of 09:30 give 09:31.
        operDT = eventDate(sql, "OPER_DT");
        if (!operDT.isValid())
            operDT = eventDate(sql, "DOCUMENT_DT");
    }
    // Still invalid here when the setting asks for the current time or no event had a date;
    // OperDateOrNow settles that case.
    operDT = OperDateOrNow(operDT);
    const TPlace our = OurPlace(header->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt(),
                                QStringLiteral("Не найден склад в накладной"), acceptRefused + QStringLiteral("не найден ID НАШЕГО адреса"));
    const QString place =
        counterpartyPlace(*header, QStringLiteral("ID_ORGS_CONSIGNOR"), QStringLiteral("Не найден грузополучатель поставщика в накладной"));
    if (place.isEmpty())
        throw EMDLP(QStringLiteral("Невозможно послать подтверждение прямого акцепта, поскольку не найден ID адреса для нашего "
                                   "контрагента в системе МДЛП"));
    const TItems701 items = items701(*marks, ID, IsInvoiceID);
    return SendAndRecord(our.ID_ORG, text701(our.StorageID, place, items.Text), operDT, WF, items.Ids,
                         {false, 0, QStringLiteral("701"), QString()});
}

// The registry's word on every SGTIN: one line per SGTIN that may not be confirmed.
QString statusErrors(const TPlace& Our, const QStringList& Sgtins, TMyWait* WF)
{
    TClientDataSet result, failed;
    int cnt = 0, cntOut = 0, total = 0;
    // The answer comes in two sets, found SGTINs and failed ones. The three counters are needed
    // for the call only and are not read afterwards.
    GetSGTINByList(Our.ID_ORG, Sgtins, false, 0, &result, &failed, cnt, cntOut, total, WF);
    // Both sets are turned into hashes by SGTIN, so the report below can follow the order of the
    // marks and not that of the answer.
    QHash<QString, QString> failedDesc;
    for (failed.First(); !failed.Eof(); failed.Next())
        failedDesc.insert(failed.FieldByName(QStringLiteral("SGTIN"))->AsString(),
                          failed.FieldByName(QStringLiteral("ERROR_DESC"))->AsString());
    QHash<QString, std::pair<QString, QString>> found; // status, sys_id
    for (result.First(); !result.Eof(); result.Next())
        found.insert(result.FieldByName(QStringLiteral("SGTIN"))->AsString(),
                     {result.FieldByName(QStringLiteral("STATUS"))->AsString(), result.FieldByName(QStringLiteral("SYS_ID"))->AsString()});
    QStringList lines;
    for (const QString& s : Sgtins) {
        // The checks run from the registry's own error to absence, status and owner, and each one
        // ends the work on this SGTIN, which keeps the report to one line apiece. The registry's
        // error is used even if the SGTIN is also among the found ones.
        if (failedDesc.contains(s)) {
            lines << s + QStringLiteral(": ") + failedDesc.value(s);
            continue;
        }
        const auto it = found.constFind(s);
        if (it == found.constEnd()) {
            lines << s + QStringLiteral(": не найден!");
            continue;
        }
        const QString& status = it->first;
        const QString& sysId = it->second;
        if (status != QLatin1String("in_realization")) {
            lines << s + QStringLiteral(": неверный статус: ") + status + QStringLiteral(": ") + GetStatusSGTINText(status);
            continue;
        }
        bool ok = false;
        const qint64 number = sysId.trimmed().toLongLong(&ok);
        // The form of SYS_ID decides what it is compared with. A value that reads as a non-zero
        // number, such as "00000000012345", must equal our StorageID; one with letters or hyphens
        // does not parse, so it must equal our SysID. The comparison is on text, so leading zeros
        // count.
        const QString expected = ok && number != 0 ? Our.StorageID : Our.SysID;
        if (sysId.trimmed() != expected)
            lines << s + QStringLiteral(": неверный SYS_ID: ") + sysId + QStringLiteral(": в запросе: ") + expected;
    }
    // An empty result means that every SGTIN passed; the caller tests for exactly that.
    return lines.join(CRLF);
}

QString outcome701Out(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, bool CheckSGTINStatus,
                      const QDateTime& OPER_DT, TMyWait* WF)
{
    // Works on a copy, so that setting NewIsRequested does not change OutMarksQuery for the other
    // schemes that use it.
    TOutQuery query = OutMarksQuery;
    query.NewIsRequested = true;
    const auto marks = ReadOutMarks(query, ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    const auto header = OutHeader(*marks);
    if (Internal::MDLPDM().DocReasons().IsReturnOrTransfer(header->FieldByName(QStringLiteral("ID_DOC_REASONS"))->AsLargeInt()))
        throw EMDLP(acceptRefused + QStringLiteral("это товар накладной возврата или переброса"));
    QDateTime operDT = OPER_DT;
    if (!operDT.isValid() && !TMyDBIniFile(nullptr, *Internal::MDLPDM().Ini()).GetMDLPOperDTNowOut()) {
        const QString events = QStringLiteral("select oper_dt from out_invoices_marks_io where id_out_invoices_marks=")
                               + QString::number(marks->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        // A 602 event is looked for first, and 601 or 612 only when it gave no date. Unlike the
        // incoming side, DOCUMENT_DT just orders the events and never supplies the date.
        operDT = eventDate(events + QStringLiteral(" and doc_type = '602' order by document_dt desc"), "OPER_DT");
        if (!operDT.isValid())
            operDT = eventDate(events + QStringLiteral(" and doc_type in ('601','612') order by document_dt desc"), "OPER_DT");
    }
    operDT = OperDateOrNow(operDT);
    const TPlace our = OurPlace(header->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt(),
                                QStringLiteral("Не найден склад в накладной"), acceptRefused + QStringLiteral("не найден ID НАШЕГО адреса"));
    const QString place =
        counterpartyPlace(*header, QStringLiteral("ID_ORGS_CONSIGNEE"), QStringLiteral("Не найден грузополучатель покупателя в накладной"));
    if (place.isEmpty())
        throw EMDLP(QStringLiteral("Невозможно послать подтверждение обратного акцепта, поскольку не найден ID адреса для нашего "
                                   "контрагента в системе МДЛП"));
    const TItems701 items = items701(*marks, ID, IsInvoiceID);
    if (CheckSGTINStatus) {
        // Only SGTINs are looked up in the registry. A document made up of boxes alone goes on
        // without a lookup.
        if (items.Sgtins.isEmpty()) {
            if (items.Boxes.isEmpty())
                throw EMDLP(QStringLiteral("Не найдено SSCC или SGTIN для ")
                            + (IsInvoiceID ? QStringLiteral("указанного документа") : QStringLiteral("указанной строки"))
                            + QStringLiteral(" с ID=") + QString::number(ID));
        } else {
            const QString errors = statusErrors(our, items.Sgtins, WF);
            // One rejected SGTIN stops the whole document: with 1 bad mark out of 50 nothing is
            // sent, and the message lists the bad one.
            if (!errors.isEmpty())
                throw EMDLP(QStringLiteral("Ошибки при проверке статусов SGTIN:\r\n") + errors);
        }
    }
    return SendAndRecord(our.ID_ORG, text701(our.StorageID, place, items.Text), operDT, WF, items.Ids,
                         {true, 1, QStringLiteral("701"), QString()});
}

} // namespace

QString Outcome701In(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                     TMyWait* WF)
{
    // The work is wrapped in a lambda so that it starts inside Run and its exceptions arise there,
    // not while the arguments are evaluated.
    return Run(QStringLiteral("Ошибка (MDLPOutCome701): "),
               [&] { return outcome701In(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

QString Outcome701Out(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, bool CheckSGTINStatus,
                      const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (MDLPOutcome701Out): "), [&] {
        return outcome701Out(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, CheckSGTINStatus, OPER_DT, WF);
    });
}

} // namespace TMDLPUtils
