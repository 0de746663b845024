// Exchange events of marks and the IO status that follows from them; the acceptance type, price
// and VAT sum of a mark.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils {

namespace {

// The result becomes part of table and column names, which cannot be bound as parameters. It can
// only be one of these two literals.
QString side(bool IsOut)
{
    return IsOut ? QStringLiteral("out") : QStringLiteral("in");
}

// The zero date of the events: a date of 0 is stored as it, not as null.
const QDateTime& zeroDate()
{
    // Day zero of the Delphi TDateTime scale. The static is built once, so the returned reference
    // stays valid for the whole program.
    static const QDateTime z(QDate(1899, 12, 30), QTime(0, 0));
    return z;
}

// An invalid QDateTime is stored as the zero date; isZeroDate recognises that value again when the
// status date is chosen.
QVariant eventDate(const QDateTime& DT)
{
    return DT.isValid() ? QVariant(DT) : QVariant(zeroDate());
}

// Null, a value that does not convert to a date, and the stored zero date all count as having no
// date.
bool isZeroDate(const QVariant& V)
{
    if (VarIsClear(V))
        return true;
    const QDateTime dt = V.toDateTime();
    return !dt.isValid() || dt == zeroDate();
}

// One row of the status table. Type names are compared without regard to case, and both conditions
// on the current status must hold before NewStatus is given.
struct TStatusRule
{
    QStringList Types;
    int Result;    // 0: any
    int Ceiling;   // the status must be below it
    int Not;       // and not this one (0: no such condition)
    int NewStatus;
};

// The first rule whose type matches decides; its conditions may still leave the status alone.
const QList<TStatusRule>& statusRules()
{
    // Order matters where a type has two rows, which differ by Result: type 431 gives 5 for result
    // 1 and 3 for result 2. The status does not have to rise: 601 at status 3 gives 1, since 3 is
    // below 5 and is not 1.
    static const QList<TStatusRule> rules{
        {{"601", "602", "612"}, 0, 5, 1, 1},
        {{"415", "416", "417"}, 1, 5, 2, 2},
        {{"431"}, 1, 5, 0, 5},
        {{"431"}, 2, 3, 0, 3},
        {{"702"}, 1, 5, 0, 5},
        {{"605", "606"}, 0, 5, 3, 3},
        {{"251", "252"}, 1, 5, 4, 4},
        {{"607"}, 0, 5, 0, 5},
        {{"701"}, 1, 6, 0, 6},
        {{"912"}, 1, 7, 0, 7},
        {{QStringLiteral("РВ")}, 0, 5, 0, 6},
        {{QStringLiteral("ГИС:ВЫВОД"), QStringLiteral("ГИС:UNPACK")}, 1, 5, 0, 5},
        {{QStringLiteral("ГИС:ВЫВОД"), QStringLiteral("ГИС:UNPACK")}, 2, 3, 0, 3},
    };
    return rules;
}

// The event's insert; its values in the order of eventValues.
QString eventInsertSQL(const QString& T)
{
    return QStringLiteral("insert into ") + T + QStringLiteral("_invoices_marks_io") + QStringLiteral(" (id_") + T
           + QStringLiteral("_invoices_marks,io_type,document_id,request_id,")
           + QStringLiteral("  document_dt,doc_type,oper_dt,oper_text,oper_result,oper_result_text)")
           + QStringLiteral(" values") + QStringLiteral(" (:id1,:io_type,:document_id,:request_id,")
           + QStringLiteral("  :document_dt,:doc_type,:oper_dt,:oper_text,:oper_result,:oper_result_text)")
           + QStringLiteral(" returning(id)");
}

// The list follows the column order of eventInsertSQL, not the argument order, so ID_MARK comes
// before IO_TYPE. The values are bound by position, hence a new column must go into both functions
// at the same place. A result of 0 is stored as null.
QVariantList eventValues(qint16 IO_TYPE, qint64 ID_MARK, const QString& DOC_ID, const QString& REQUEST_ID,
                         const QDateTime& DOC_DT, const QString& DOC_TYPE, const QDateTime& OPER_DT, const QString& OPER_TEXT,
                         qint16 OPER_RESULT, const QString& OPER_RESULT_TEXT)
{
    return QVariantList{ID_MARK, IO_TYPE, DOC_ID, AsVarNull_String(REQUEST_ID), eventDate(DOC_DT), DOC_TYPE, eventDate(OPER_DT),
                        AsVarNull_String(OPER_TEXT), OPER_RESULT == 0 ? VarNull() : QVariant(OPER_RESULT),
                        AsVarNull_String(OPER_RESULT_TEXT)};
}

// Bound by position as status, date, mark id, both in Record and in SetIOStatus.
QString statusUpdateSQL(const QString& T)
{
    return QStringLiteral("update ") + T + QStringLiteral("_invoices_marks set io_status = :status,io_status_dt = :dt where id =:id");
}

} // namespace

namespace Internal {

// Returns the new status, or 0 for leaving the mark as it is, so 0 cannot serve as a NewStatus in
// the table. An incoming mark at status 5 with a 912 event of result 1 gets 8 if it has a parent
// and 7 if not.
int IOStatusAfterEvent(bool IsOut, const QString& DocType, int Result, int Status, bool HasParent)
{
    // Rows of one type differ by result: the first row of the type and the result decides.
    const TStatusRule* rule = nullptr;
    for (const TStatusRule& candidate : statusRules()) {
        // A row with Result 0 accepts every result; the others need an exact match, so 415 with
        // result 0 finds no rule.
        if (candidate.Result != 0 && candidate.Result != Result)
            continue;
        for (const QString& name : candidate.Types)
            if (DocType.compare(name, Qt::CaseInsensitive) == 0)
                rule = &candidate;
        if (rule)
            break;
    }
    if (!rule)
        return 0;
    // The 912 row is recognised by its NewStatus. Another row giving 7 would also be ignored for
    // outgoing marks and turn into 8 under a parent.
    const bool is912 = rule->NewStatus == 7;
    if (is912 && IsOut)
        return 0;
    // For 251 with result 1, status 3 passes and becomes 4, status 4 is stopped by Not, and status
    // 5 by the ceiling.
    if (Status >= rule->Ceiling || (rule->Not != 0 && Status == rule->Not))
        return 0;
    return is912 && HasParent ? 8 : rule->NewStatus;
}

// Both statements get their text once here and run again for each Record, all in the caller's
// transaction, which must outlive this object.
TNewMarkEvents::TNewMarkEvents(TFbTransaction& Tr, bool IsOut)
    : m_isOut(IsOut), m_insert(std::make_unique<TFbQuery>(&Tr)), m_status(std::make_unique<TFbQuery>(&Tr))
{
    m_insert->setSQL(eventInsertSQL(side(IsOut)));
    m_status->setSQL(statusUpdateSQL(side(IsOut)));
}

// Defined where TFbQuery is a complete type, which unique_ptr needs in order to delete it.
TNewMarkEvents::~TNewMarkEvents() = default;

// Unlike CheckMarksIO, this does not look for an existing event. The caller must pass marks that
// have none, or rows are doubled and the status is worked out from a wrong start.
void TNewMarkEvents::Record(qint64 ID_MARK, qint16 IO_TYPE, const QString& DOC_ID, const QString& REQUEST_ID,
                            const QDateTime& DOC_DT, const QString& DOC_TYPE, const QDateTime& OPER_DT)
{
    const QVariantList values = eventValues(IO_TYPE, ID_MARK, DOC_ID, REQUEST_ID, DOC_DT, DOC_TYPE, OPER_DT, {}, 0, {});
    for (int i = 0; i < values.size(); ++i)
        m_insert->setParam(i, values[i]);
    m_insert->execute();
    // The insert returns the new id as a row, so the statement is closed before the next call runs
    // it again.
    m_insert->close();
    // A mark without events has no status, no box above it and none inside it; the event has no
    // result yet, so its date is the document's (null when that is the zero date).
    const int status = IOStatusAfterEvent(m_isOut, DOC_TYPE, 0, 0, false);
    if (status == 0)
        return;
    const QVariant dt = isZeroDate(eventDate(DOC_DT)) ? VarNull() : QVariant(DOC_DT);
    m_status->setParam(0, status);
    m_status->setParam(1, dt);
    m_status->setParam(2, ID_MARK);
    m_status->execute();
}

} // namespace Internal

// A pair of document and mark is recorded once. A second call for the same pair returns early and
// changes nothing, even if it brings another result or text.
void CheckMarksIO(bool IsOut, qint16 IO_TYPE, qint64 ID_MARK, const QString& DOC_ID, const QString& REQUEST_ID,
                  const QDateTime& DOC_DT, const QString& DOC_TYPE, const QDateTime& OPER_DT, const QString& OPER_TEXT,
                  qint16 OPER_RESULT, const QString& OPER_RESULT_TEXT)
{
    TDM& dm = Internal::MDLPDM();
    const QString t = side(IsOut);
    const QVariant found = dm.QueryValue(QStringLiteral("select id from ") + t + QStringLiteral("_invoices_marks_io")
                                             + QStringLiteral(" where document_id = :document_id and id_") + t
                                             + QStringLiteral("_invoices_marks=:id"),
                                         QVariantList{DOC_ID, ID_MARK});
    if (!VarIsClear(found))
        return;
    const QVariant id = dm.ExecSQL(eventInsertSQL(t), eventValues(IO_TYPE, ID_MARK, DOC_ID, REQUEST_ID, DOC_DT, DOC_TYPE,
                                                                  OPER_DT, OPER_TEXT, OPER_RESULT, OPER_RESULT_TEXT));
    SetIOStatus(IsOut, AsInt64(id));
}

// Works from the stored rows of the event and its mark, so the event must be inserted first. If
// either row is missing it returns without an error.
void SetIOStatus(bool ISOutInvoice, qint64 ID)
{
    TDM& dm = Internal::MDLPDM();
    const QString t = side(ISOutInvoice);
    const std::unique_ptr<TClientDataSet> event =
        dm.ReadQuery(QStringLiteral("select * from ") + t + QStringLiteral("_invoices_marks_io where id = :id"), QVariantList{ID});
    if (event->IsEmpty())
        return;
    const qint64 markId = event->FieldByName(QStringLiteral("id_") + t + QStringLiteral("_invoices_marks"))->AsLargeInt();
    const std::unique_ptr<TClientDataSet> mark =
        dm.ReadQuery(QStringLiteral("select * from ") + t + QStringLiteral("_invoices_marks where id = :id"), QVariantList{markId});
    if (mark->IsEmpty())
        return;
    const int s = AsInteger(mark->FieldByName(QStringLiteral("io_status"))->AsVariant());
    const int r = AsInteger(event->FieldByName(QStringLiteral("oper_result"))->AsVariant());
    const QVariant docDT = event->FieldByName(QStringLiteral("document_dt"))->AsVariant();
    // The document's own date comes first; the date of the result stands in when the document has
    // none.
    const QVariant d = isZeroDate(docDT) ? event->FieldByName(QStringLiteral("oper_result_dt"))->AsVariant() : docDT;
    const QString type = event->FieldByName(QStringLiteral("doc_type"))->AsString();

    const bool is912 = type.compare(QLatin1String("912"), Qt::CaseInsensitive) == 0;
    const int status =
        Internal::IOStatusAfterEvent(ISOutInvoice, type, r, s, !mark->FieldByName(QStringLiteral("id_parent"))->IsNull());
    if (status == 0)
        return;
    const QVariant dt = VarIsClear(d) ? VarNull() : d;
    dm.ExecSQL(statusUpdateSQL(t), QVariantList{status, dt, markId});
    // An outgoing 912 gets status 0 above and has already returned, so markId here is an id of the
    // incoming table named in this statement.
    if (is912)
        dm.ExecSQL(QStringLiteral("update in_invoices_marks set io_status = :status,io_status_dt = :dt")
                       + QStringLiteral(" where id_parent =:id and io_status is not distinct from 8"),
                   QVariantList{8, dt, markId});
}

// SENT_TYPE of -1 and amounts of 0 mean "not given", so this call cannot reset a stored price or
// sum to zero. A missing mark raises EMDLP.
void CheckMarkAdvParams(bool IsOut, qint64 ID_MARK, int SENT_TYPE, Currency Price, Currency SUMMARY_NDS)
{
    TDM& dm = Internal::MDLPDM();
    const QString t = side(IsOut);
    const std::unique_ptr<TClientDataSet> mark =
        dm.ReadQuery(QStringLiteral("select * from ") + t + QStringLiteral("_invoices_marks where id = :id"), QVariantList{ID_MARK});
    if (mark->IsEmpty())
        throw EMDLP(QStringLiteral("Не могу найти запись с ID = ") + QString::number(ID_MARK) + QStringLiteral(" в таблице ")
                    + t + QStringLiteral("_invoices_marks"));
    // A null amount reads as zero. Comparing as Currency instead of double keeps binary rounding
    // from looking like a change.
    auto money = [&](const QString& Field) {
        const TField* f = mark->FieldByName(Field);
        return f->IsNull() ? Currency() : Currency::fromDouble(f->AsFloat());
    };
    const TField* sent = mark->FieldByName(QStringLiteral("sent_type"));
    // One difference is enough to write every given value, including those that already match;
    // with no difference there is no update.
    const bool changed = (SENT_TYPE != -1 && (sent->IsNull() || sent->AsInteger() != SENT_TYPE))
                         || (Price.raw() != 0 && Price != money(QStringLiteral("price")))
                         || (SUMMARY_NDS.raw() != 0 && SUMMARY_NDS != money(QStringLiteral("summary_nds")));
    if (!changed)
        return;
    // Clauses and values must grow together, since binding is by position, with ID_MARK last for
    // the where clause. With a price alone the text is "set price =:price where id = :id" and
    // there are two values.
    QStringList list;
    QVariantList values;
    if (SENT_TYPE != -1) {
        list << QStringLiteral("sent_type=:sent_type");
        values << SENT_TYPE;
    }
    if (Price.raw() != 0) {
        list << QStringLiteral("price =:price");
        values << Price.toDouble();
    }
    if (SUMMARY_NDS.raw() != 0) {
        list << QStringLiteral("summary_nds= :summary_nds");
        values << SUMMARY_NDS.toDouble();
    }
    values << ID_MARK;
    dm.ExecSQL(QStringLiteral("update ") + t + QStringLiteral("_invoices_marks set ") + list.join(u',')
                   + QStringLiteral(" where id = :id"),
               values);
}

} // namespace TMDLPUtils
