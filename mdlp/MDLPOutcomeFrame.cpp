// The shared steps of the outgoing MDLP documents.
#include "mdlp/MDLPOutcomeFrame.h"

#include "core/Currency.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QTimeZone>

namespace TMDLPUtils::Outcome {

// The order matters: the value is encoded first and the brace replaced afterwards, so the
// ampersand of the new reference is not encoded in turn. An XML reader turns the reference back
// into the brace.
QString X(const QString& Value)
{
    // "{" as a character reference: a value can never complete a placeholder that the sending fills
    // afterwards ("{SESSION_UI}" is the access token).
    return EncodeXHTML(Value).replace(u'{', QStringLiteral("&#123;"));
}

// Value goes through X, but Indent and Tag are inserted as they are, so they must be fixed texts
// that are valid in XML.
QString Line(const QString& Indent, const QString& Tag, const QString& Value)
{
    return Indent + u'<' + Tag + u'>' + X(Value) + QStringLiteral("</") + Tag + u'>' + CRLF;
}

// Opens two elements that Tail closes; both must get the same Element and Indent. The session and
// version placeholders are written directly, because X would turn their braces into references and
// the sending could no longer fill them.
QString Head(const QString& Element, int ActionId, const QString& Indent)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + CRLF
           + QStringLiteral("<documents session_ui=\"{SESSION_UI}\" version=\"{VERSION}\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">")
           + CRLF + Indent + u'<' + Element + QStringLiteral(" action_id=\"") + QString::number(ActionId) + QStringLiteral("\">")
           + CRLF;
}

QString Tail(const QString& Element, const QString& Indent)
{
    return Indent + QStringLiteral("</") + Element + u'>' + CRLF + QStringLiteral("</documents>");
}

QString DateText(const QDate& Date)
{
    return Date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString CostText(double Price)
{
    return CurrToStrPoint(Currency::fromDouble(Price));
}

// Price already includes the tax, so the tax is the share NDS/(NDS+100): 120 at 20 gives 20, and
// 110 at 10 gives 10. The multiplication comes first and is in double, so no integer division cuts
// the fraction off.
QString VatText(double Price, int NDS)
{
    return CurrToStrPoint(Currency::fromDouble(Price * NDS / (NDS + 100)));
}

// An SGTIN wins when both numbers are given. BoxNumber is written unchecked when SGTIN is empty,
// so the caller must have made sure that one of them exists, as MarkTexts does.
QString CostUnion(const QString& SGTIN, const QString& BoxNumber, double Price, int NDS)
{
    const QString cost = CostText(Price);
    const QString vat = VatText(Price, NDS);
    QString r = QStringLiteral("\t\t\t<union>") + CRLF;
    if (!SGTIN.isEmpty())
        r += Line(Tab4, QStringLiteral("sgtin"), SGTIN) + Line(Tab4, QStringLiteral("cost"), cost)
             + Line(Tab4, QStringLiteral("vat_value"), vat);
    else
        r += QStringLiteral("\t   \t\t<sscc_detail>") + CRLF + Line(QStringLiteral("\t\t   \t\t"), QStringLiteral("sscc"), BoxNumber)
             + QStringLiteral("\t\t  \t</sscc_detail>") + CRLF + Line(QStringLiteral("\t    \t"), QStringLiteral("cost"), cost)
             + Line(QStringLiteral("\t     \t"), QStringLiteral("vat_value"), vat);
    return r + QStringLiteral("\t\t\t</union>") + CRLF;
}

// Gives a text only for a true fraction, above 0 and below 1: 1 of 3 gives 1/3, while 0 of 3 and 3
// of 3 give an empty string. A denominator of 0 or less counts as 1, which leaves no whole
// quantity in that range.
QString SoldPart(qint64 Quantity, qint32 Denominator)
{
    TRational q(Quantity, Denominator <= 0 ? 1 : Denominator);
    if (q.Numerator <= 0 || q.Numerator >= q.Denominator)
        return QString();
    q.Normalize();
    return QStringLiteral("<sold_part>") + QString::number(q.Numerator) + u'/' + QString::number(q.Denominator)
           + QStringLiteral("</sold_part>");
}

QString NoMarksMessage(bool IsInvoiceID, qint64 ID)
{
    return QStringLiteral("Не найдено подходящих марок для ")
           + (IsInvoiceID ? QStringLiteral("указанного документа") : QStringLiteral("указанной строки"))
           + QStringLiteral(" с ID=") + QString::number(ID);
}

QString NotTrackedMessage(const QString& ID_GOODS)
{
    return QStringLiteral("Указанный товар (") + ID_GOODS + QStringLiteral(") не является МДЛП-товаром");
}

QString NoMarkKindMessage(qint64 ID)
{
    return QStringLiteral("Не найден SGTIN или SSCC в позиции с ID=") + QString::number(ID);
}

// Returns null when there is no row, which callers must test; otherwise the caller owns the set
// and it stands on its first row. The SQL must take exactly one parameter.
std::unique_ptr<TClientDataSet> ReadRow(const QString& SQL, qint64 ID)
{
    std::unique_ptr<TClientDataSet> row = Internal::MDLPDM().ReadQuery(SQL, QVariantList{ID});
    if (row->IsEmpty())
        return nullptr;
    row->First();
    return row;
}

std::unique_ptr<TClientDataSet> ReadOrg(qint64 ID)
{
    return ReadRow(QStringLiteral("select * from orgs where id = :id"), ID);
}

// Trimmed, so a field holding just blanks counts as empty in the checks that follow.
QString Text(TClientDataSet& Row, const QString& Field)
{
    return Row.FieldByName(Field)->AsString().trimmed();
}

// Falls back to the parent organisation, one level up and no further. An organisation that names
// itself as parent is not read again. The result may be empty, and the caller decides whether that
// is an error.
QString ParticipantId(TClientDataSet& Org)
{
    QString id = Text(Org, QStringLiteral("MDLP_SYS_ID"));
    const qint64 parent = Org.FieldByName(QStringLiteral("ID_PARENT_ORG"))->AsLargeInt();
    if (id.isEmpty() && parent != 0 && parent != Org.FieldByName(QStringLiteral("ID"))->AsLargeInt())
        if (const auto p = ReadOrg(parent))
            id = Text(*p, QStringLiteral("MDLP_SYS_ID"));
    return id;
}

// The first source that yields a date wins: the given moment, then the current time if the setting
// for this direction asks for it, then the creation time plus a minute, then the document date,
// and finally the current time.
QDateTime OperDate(const QDateTime& OPER_DT, bool Incoming, TClientDataSet& Header)
{
    if (OPER_DT.isValid())
        return OPER_DT;
    TMyDBIniFile ini(nullptr, *Internal::MDLPDM().Ini());
    QDateTime result;
    if (!(Incoming ? ini.GetMDLPOperDTNowIn() : ini.GetMDLPOperDTNowOut())) {
        const QDateTime created = Header.FieldByName(QStringLiteral("REGDT_CREATED"))->AsDateTime();
        if (created.isValid()) {
            result = created.addSecs(60);
        } else {
            QDate date = Header.FieldByName(QStringLiteral("DATE_DOC"))->AsDateTime().date();
            if (Incoming) {
                // An incoming document takes the later of our date and the supplier's, or
                // whichever of them is valid.
                const QDate supplier = Header.FieldByName(QStringLiteral("DATE_DOC_ORGS"))->AsDateTime().date();
                if (supplier.isValid() && (!date.isValid() || supplier > date))
                    date = supplier;
            }
            if (date.isValid())
                result = QDateTime(date, QTime(0, 0), QTimeZone::utc()).toTimeZone(QTimeZone::systemTimeZone());
        }
    }
    return result.isValid() ? result : QDateTime::currentDateTime();
}

QDateTime OperDateOrNow(const QDateTime& OPER_DT)
{
    return OPER_DT.isValid() ? OPER_DT : QDateTime::currentDateTime();
}

// NoRow and NoPlace are the caller's texts for a missing organisation and a missing place. An
// empty SysID is let through, so a caller that needs it must check, as SenderStorage does on
// demand.
TPlace OurPlace(qint64 ID_STORAGE, const QString& NoRow, const QString& NoPlace)
{
    const auto org = ReadOrg(ID_STORAGE);
    if (!org)
        throw EMDLP(NoRow);
    TPlace p;
    p.StorageID = Text(*org, QStringLiteral("MDLP_STORAGE_ID"));
    if (p.StorageID.isEmpty())
        throw EMDLP(NoPlace);
    const qint64 parent = org->FieldByName(QStringLiteral("ID_PARENT_ORG"))->AsLargeInt();
    // Storage 12 with parent 5 gives 5; with parent 0 it gives 12 itself.
    p.ID_ORG = parent != 0 ? parent : ID_STORAGE;
    p.SysID = ParticipantId(*org);
    return p;
}

// SecondField names the header column of a second organisation, which may be 0 or point to no row.
// ID_ORG stays that of the main party in any case.
TPlace CounterParty(TClientDataSet& Header, const QString& SecondField, const QString& NoPlace, const QString& NoId)
{
    const auto party = ReadOrg(Header.FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt());
    if (!party)
        throw EMDLP(QStringLiteral("Не найден поставщик в накладной"));
    TPlace p;
    p.SysID = ParticipantId(*party);
    p.StorageID = Text(*party, QStringLiteral("MDLP_STORAGE_ID"));
    p.ID_ORG = party->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    const qint64 secondId = Header.FieldByName(SecondField)->AsLargeInt();
    if (secondId != 0)
        if (const auto second = ReadOrg(secondId)) {
            // The two fields are treated differently: the second organisation's ID only fills a
            // gap, whereas its place, if it has one, replaces the main party's. Its own parent is
            // not consulted for the ID.
            if (p.SysID.isEmpty())
                p.SysID = Text(*second, QStringLiteral("MDLP_SYS_ID"));
            const QString place = Text(*second, QStringLiteral("MDLP_STORAGE_ID"));
            if (!place.isEmpty())
                p.StorageID = place;
        }
    // Both checks wait until here because the second organisation may have supplied what the first
    // lacks. If both are missing, the message about the place is the one given.
    if (p.StorageID.isEmpty())
        throw EMDLP(NoPlace);
    if (p.SysID.isEmpty())
        throw EMDLP(NoId);
    return p;
}

// Tests the current row, and only when a single mark was asked for. For a whole outgoing invoice
// ReadOutMarks already filters by the same condition in its SQL, while a single mark is let
// through there so that this message can name its goods.
void CheckTracked(TClientDataSet& Marks, bool IsInvoiceID)
{
    if (!IsInvoiceID && Marks.FieldByName(QStringLiteral("IS_MDLP"))->AsInteger() != 1)
        throw EMDLP(NotTrackedMessage(Marks.FieldByName(QStringLiteral("ID_GOODS"))->AsString()));
}

// Reads the current row without moving the set. ID serves the error message alone.
TMarkTexts MarkTexts(TClientDataSet& Marks, qint64 ID, bool IsInvoiceID)
{
    CheckTracked(Marks, IsInvoiceID);
    TMarkTexts t{Marks.FieldByName(QStringLiteral("SGTIN"))->AsString(), Marks.FieldByName(QStringLiteral("BOXNUMBER"))->AsString()};
    if (t.SGTIN.isEmpty() && t.BoxNumber.isEmpty())
        throw EMDLP(NoMarkKindMessage(ID));
    return t;
}

// Does not return an empty set: it throws instead, so callers can read the first row at once. ID
// is an invoice or a mark, depending on IsInvoiceID.
std::unique_ptr<TClientDataSet> ReadOutMarks(const TOutQuery& Query, qint64 ID, bool IsInvoiceID, bool OnlyIsMarked,
                                             bool OnlyNew, bool OnlyGoodSGTIN)
{
    const QString tracked = TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("t.id_goods"));
    // Query.Select must end inside an open conditional expression, since the tracked condition and
    // the closing ",1,0) as IS_MDLP" are attached directly to it.
    QString sql = Query.Select + tracked + QStringLiteral(",1,0) as IS_MDLP") + QStringLiteral(" from out_invoices_marks m");
    // The left joins keep a mark whose row or invoice is missing, but that shows only when a
    // single mark is read: the invoice filter below tests t and drops such marks.
    if (Query.SgtinOnly)
        sql += QStringLiteral(" left join out_invoices_rows t on m.id_out_invoices_rows = t.id")
               + QStringLiteral(" left join out_invoices n on t.id_out_invoices = n.id");
    else
        sql += QStringLiteral(" join out_invoices_rows t on m.id_out_invoices_rows = t.id")
               + QStringLiteral(" join out_invoices n on t.id_out_invoices = n.id");
    sql += QStringLiteral(" left join in_invoices_rows iir on iir.id = t.id_in_invoices_rows left join cards on iir.id_cards = cards.id");
    sql += Query.SgtinOnly ? QStringLiteral(" where (m.sgtin is not null)")
                           : QStringLiteral(" where (m.sgtin is not null or m.boxnumber is not null and m.sgtin is null)");
    if (OnlyIsMarked)
        sql += QStringLiteral(" and cards.ismarking=1");
    if (OnlyNew)
        sql += Query.NewIsRequested ? QStringLiteral(" and m.io_status = 1") : QStringLiteral(" and m.io_status is null");
    if (OnlyGoodSGTIN) {
        sql += QStringLiteral(" and (m.sgtin is not null and char_length(m.sgtin)=27");
        // Both variants select the same boxes, because the length of a null number is null and the
        // comparison with 18 is then not true.
        if (!Query.SgtinOnly)
            sql += Query.BoxNotNull ? QStringLiteral("      or m.sgtin is null and m.boxnumber is not null and char_length(m.boxnumber)=18")
                                    : QStringLiteral("      or m.sgtin is null and char_length(m.boxnumber)=18");
        sql += u')';
    }
    if (IsInvoiceID)
        sql += QStringLiteral(" and ") + tracked;
    sql += CRLF + (IsInvoiceID ? QStringLiteral("and t.id_out_invoices = :id") : QStringLiteral("and m.id = :id"));
    std::unique_ptr<TClientDataSet> marks = Internal::MDLPDM().ReadQuery(sql, QVariantList{ID});
    if (marks->IsEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    marks->First();
    return marks;
}

// Moves Marks to its first row, so call it before walking the set. The header comes from the
// invoice of that mark alone, and the select must supply ID_OUT_INVOICES.
std::unique_ptr<TClientDataSet> OutHeader(TClientDataSet& Marks)
{
    Marks.First();
    auto header = ReadRow(QStringLiteral("select * from out_invoices where id = :id"),
                          Marks.FieldByName(QStringLiteral("ID_OUT_INVOICES"))->AsLargeInt());
    if (!header)
        throw EMDLP(QStringLiteral("Не найдена шапка накладных в запросе"));
    return header;
}

TOutDocument OutDocument(TClientDataSet& Header, const QDateTime& OPER_DT, bool OperDateRule)
{
    return {Header.FieldByName(QStringLiteral("DATE_DOC"))->AsDateTime().date(),
            Header.FieldByName(QStringLiteral("NUMBER_DOC"))->AsString(),
            OperDateRule ? OperDate(OPER_DT, false, Header) : OperDateOrNow(OPER_DT)};
}

std::unique_ptr<TClientDataSet> InHeader(TClientDataSet& Marks)
{
    Marks.First();
    auto header = ReadRow(QStringLiteral("select * from in_invoices where id = :id"),
                          Marks.FieldByName(QStringLiteral("ID_IN_INVOICES"))->AsLargeInt());
    if (!header)
        throw EMDLP(QStringLiteral("Не найдена шапка накладных в запросе"));
    return header;
}

// The supplier's date and number are preferred, and each falls back to ours separately, so a
// document can carry the supplier's number with our date.
TOutDocument InDocument(TClientDataSet& Header, const QDateTime& OPER_DT)
{
    TOutDocument d{Header.FieldByName(QStringLiteral("DATE_DOC_ORGS"))->AsDateTime().date(),
                   Header.FieldByName(QStringLiteral("NUMBER_DOC_ORGS"))->AsString(), OperDate(OPER_DT, true, Header)};
    if (!d.Date.isValid())
        d.Date = Header.FieldByName(QStringLiteral("DATE_DOC"))->AsDateTime().date();
    if (d.Number.isEmpty())
        d.Number = Header.FieldByName(QStringLiteral("NUMBER_DOC"))->AsString();
    return d;
}

TPlace SenderStorage(qint64 ID_STORAGE, const QString& NoPlace, bool DemandSysId)
{
    TPlace p = OurPlace(ID_STORAGE, QStringLiteral("Не найден склад-отправитель в накладной"), NoPlace);
    if (DemandSysId && p.SysID.isEmpty())
        throw EMDLP(QStringLiteral("Невозможно послать запрос на списание, поскольку не найден ID нашей организации у "
                                   "склада-отправителя"));
    return p;
}

namespace {

QString sentNote(const QString& DocId)
{
    return QStringLiteral(" (документ отправлен, ID документа МДЛП: ") + DocId + u')';
}

} // namespace

// Sends first and records afterwards, because each record needs the document ID that the sending
// returns. If SendDocument throws, nothing is recorded and the exception passes unchanged.
QString SendAndRecord(qint64 ID_ORG, const QString& Text, const QDateTime& OperDT, TMyWait* WF,
                      const QList<qint64>& Marks, const TRecording& Recording)
{
    // Taken once before the sending, so the records of all marks carry the same moment.
    const QDateTime sentAt = QDateTime::currentDateTime();
    const QString docId = SendDocument(ID_ORG, Text, OperDT, WF, 0);
    // The document is out: a failure from here on must name it, or the marks go out again.
    try {
        for (const qint64 mark : Marks) {
            CheckMarkAdvParams(Recording.IsOut, mark, Recording.SentType, Currency(), Currency());
            CheckMarksIO(Recording.IsOut, 1, mark, docId, QString(), sentAt, Recording.DocType, OperDT, Recording.OperText,
                         0, QString());
        }
    } catch (Exception& e) {
        // The exception is changed in place and rethrown with a bare throw, which keeps its type
        // for the caller's handlers. A foreign std::exception cannot be amended and is replaced by
        // an Exception, losing its type.
        e.setMessage(e.message() + sentNote(docId));
        throw;
    } catch (const std::exception& e) {
        throw Exception(ExceptionMessage(e) + sentNote(docId));
    }
    return docId;
}

// Callers may pass a null log; the message is then dropped.
void LogError(TLogFile* Log, const QString& Message)
{
    if (Log)
        Log->AddStr(Message);
}

} // namespace TMDLPUtils::Outcome
