// Incoming MDLP notifications tied to the marks of our invoices: the journal row, the outcome
// written back, and the confirmation 607.
#include "mdlp/MDLPUtilsIncome_p.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils {

namespace Internal {

namespace {

// Builds one of four queries from two flags, all with a single parameter, the code. Besides the
// mark's own columns they bring the invoice's dates, numbers and parties, and the MDLP storage id
// of each party under an alias. The predicates below read those aliases by name, so renaming one
// here breaks them. Incoming invoices have a consignor, outgoing ones a consignee.
QString marksSQL(bool Out, bool Box)
{
    // The search by box number does not exclude marks that also carry an SGTIN; IsTopLevelBox
    // sorts those out where it matters.
    const QString where = Box ? QStringLiteral(" where m.boxnumber = :SSCC") : QStringLiteral(" where m.sgtin = :SGTIN");
    if (!Out)
        return QStringLiteral(
                   "select m.*,ii.date_doc_orgs,ii.number_doc_orgs,ii.date_doc,ii.number_doc,ii.id_orgs_consignor,ii.id_storage,"
                   "ii.id_orgs,(select mdlp_storage_id from orgs where id = ii.id_orgs_consignor) as mdlp_storage_id_consignor,"
                   "(select mdlp_storage_id from orgs where id = ii.id_orgs) as mdlp_storage_id_org,"
                   "(select mdlp_storage_id from orgs where id = ii.id_storage) as mdlp_storage_id_storage "
                   "from in_invoices_marks m join in_invoices_rows ir on ir.id = m.id_in_invoices_rows "
                   "join in_invoices ii on ii.id = ir.id_in_invoices")
               + where;
    return QStringLiteral(
               "select m.*,ii.number_doc_ext,ii.date_doc,ii.number_doc,ii.id_orgs_consignee,ii.id_storage,ii.id_orgs,"
               "(select mdlp_storage_id from orgs where id = ii.id_orgs_consignee) as mdlp_storage_id_consignee,"
               "(select mdlp_storage_id from orgs where id = ii.id_orgs) as mdlp_storage_id_org,"
               "(select mdlp_storage_id from orgs where id = ii.id_storage) as mdlp_storage_id_storage "
               "from out_invoices_marks m join out_invoices_rows ir on ir.id = m.id_out_invoices_rows "
               "join out_invoices ii on ii.id = ir.id_out_invoices")
           + where;
}

QString text(TClientDataSet& M, const char* Field)
{
    return M.FieldByName(QString::fromLatin1(Field))->AsString();
}

} // namespace

// A code can bring several rows, from different invoices too, so callers walk the set and test
// each row. The dataset belongs to the caller.
std::unique_ptr<TClientDataSet> IncomeMarks(bool Box, const QString& Code)
{
    return MDLPDM().ReadQuery(marksSQL(false, Box), QVariantList{Code});
}

// Has the consignee's columns instead of the consignor's, so its rows go to OutcomeBuyerIs and not
// to IncomeShipperIs.
std::unique_ptr<TClientDataSet> OutcomeMarks(bool Box, const QString& Code)
{
    return MDLPDM().ReadQuery(marksSQL(true, Box), QVariantList{Code});
}

// With ConsignorWhenSet a consignor on the invoice replaces the supplier; without it either of
// them may match. Say the consignor's id is A, the supplier's B and Sender is B: the strict form
// answers false, the loose one true. With no consignor both compare the supplier alone.
bool IncomeShipperIs(TClientDataSet& M, const QString& Sender, bool ConsignorWhenSet)
{
    const bool hasConsignor = AsInt64(M.FieldByName(QStringLiteral("id_orgs_consignor"))->AsVariant()) != 0;
    if (ConsignorWhenSet)
        return (hasConsignor ? text(M, "mdlp_storage_id_consignor") : text(M, "mdlp_storage_id_org")) == Sender;
    return (hasConsignor && text(M, "mdlp_storage_id_consignor") == Sender) || text(M, "mdlp_storage_id_org") == Sender;
}

// Either party will do: the consignee, if the invoice has one, or the organisation itself.
bool OutcomeBuyerIs(TClientDataSet& M, const QString& Sender)
{
    const bool hasConsignee = AsInt64(M.FieldByName(QStringLiteral("id_orgs_consignee"))->AsVariant()) != 0;
    return (hasConsignee && text(M, "mdlp_storage_id_consignee") == Sender) || text(M, "mdlp_storage_id_org") == Sender;
}

// Works on rows of both queries, since both give the storage's id under the same alias.
bool StorageIs(TClientDataSet& M, const QString& Receiver)
{
    return text(M, "mdlp_storage_id_storage") == Receiver;
}

// A box counts as top-level when its row has neither barcode nor SGTIN and hangs under no parent
// mark.
bool IsTopLevelBox(TClientDataSet& M)
{
    return text(M, "barcode").isEmpty() && text(M, "sgtin").isEmpty()
           && AsInt64(M.FieldByName(QStringLiteral("id_parent"))->AsVariant()) == 0;
}

void TieMark(const TIncomeDoc& Doc, bool IsOut, qint64 MarkId, int SentType, Currency Cost, Currency Vat)
{
    // -1 means the acceptance type is to be left alone; Cost and Vat are then ignored and only the
    // event is recorded.
    if (SentType != -1)
        CheckMarkAdvParams(IsOut, MarkId, SentType, Cost, Vat);
    CheckMarksIO(IsOut, 0, MarkId, Doc.DocumentId, Doc.RequestId, Doc.DateMdlp, Doc.DocType, Doc.OperDate, {}, 0, {});
}

namespace {

// The positions of a 607: SGTINs and boxes accepted by the counterparty.
void parse607(TIncomeDoc& Doc, const TCodePositions& Positions)
{
    // Refused codes are noted but do not raise Processed, so they can only add to the message of
    // an incomplete document.
    for (const QString& r : Positions.Refused)
        Doc.NotTied(r);
    for (const TIncomePosition& p : Positions.List) {
        bool tied = false;
        {
            // The inner block ends this dataset's life before the outgoing marks are queried. The
            // loop stops at the first row that fits, so a position ties one mark at most.
            const std::unique_ptr<TClientDataSet> m = IncomeMarks(p.Box, p.Code);
            for (m->First(); !m->Eof() && !tied; m->Next()) {
                // A box must be top-level and is held to the consignor when there is one; an SGTIN
                // may match the consignor or the supplier.
                if ((p.Box ? IsTopLevelBox(*m) && IncomeShipperIs(*m, Doc.Sender, true) : IncomeShipperIs(*m, Doc.Sender, false))
                    && StorageIs(*m, Doc.Receiver)) {
                    TieMark(Doc, false, m->FieldByName(QStringLiteral("id"))->AsLargeInt(), p.Box ? 0 : -1, {}, {});
                    tied = true;
                }
            }
        }
        // Outgoing invoices are tried only when no incoming mark fitted.
        if (!tied) {
            const std::unique_ptr<TClientDataSet> m = OutcomeMarks(p.Box, p.Code);
            for (m->First(); !m->Eof() && !tied; m->Next()) {
                if (OutcomeBuyerIs(*m, Doc.Sender) && StorageIs(*m, Doc.Receiver)) {
                    // Outgoing marks get type 1 for boxes and SGTINs alike, while an incoming box
                    // gets 0 and an incoming SGTIN keeps its type.
                    TieMark(Doc, true, m->FieldByName(QStringLiteral("id"))->AsLargeInt(), 1, {}, {});
                    tied = true;
                }
            }
        }
        if (tied)
            ++Doc.Processed;
        else
            Doc.NotTied(p.Code);
    }
    // Raised last, so the positions that could be read are tied first; the document still ends
    // with result 2 and this text.
    if (!Positions.Error.isEmpty())
        throw Except1(Positions.Error);
}

// Only Result 1 counts as success, and it clears the text of an earlier attempt. Any other value
// is stored as 2 together with Text.
void finish(TDM& dm, qint64 Id, int Result, const QString& Text)
{
    if (Result == 1)
        dm.ExecSQL(QStringLiteral("update mdlp_income_docs set regdt_processed = current_timestamp,result_processed = "
                                  ":result_processed,result_processed_txt = null where id = :doc_id"),
                   QVariantList{1, Id});
    else
        dm.ExecSQL(QStringLiteral("update mdlp_income_docs set regdt_processed = current_timestamp,result_processed = "
                                  ":result_processed,result_processed_txt = :result_processed_txt where id = :doc_id"),
                   QVariantList{2, Text, Id});
}

} // namespace

} // namespace Internal

// Returns 1 when the document was processed and 2 when it was not, and stores the same number in
// the journal row. The row is loaded into TIncomeDoc, ReadIncomeDoc turns its text into positions,
// and the handler for the type ties them to marks, counting successes in Processed and collecting
// the rest in Unprocessed.
int ParseIncomeDoc(qint64 DOC_ID)
{
    using namespace Internal;
    TDM& dm = MDLPDM();
    const std::unique_ptr<TClientDataSet> row =
        dm.ReadQuery(QStringLiteral("select * from mdlp_income_docs where id = ") + QString::number(DOC_ID));
    // Thrown before the try block: without a row there is nowhere to store a result.
    if (row->IsEmpty())
        throw EMDLP(QStringLiteral("Не найдена в базе входящих документов запись с ID = ") + QString::number(DOC_ID));
    TIncomeDoc doc;
    doc.ID = DOC_ID;
    doc.DocType = row->FieldByName(QStringLiteral("doc_type"))->AsString();
    doc.Sender = row->FieldByName(QStringLiteral("sender"))->AsString();
    doc.Receiver = row->FieldByName(QStringLiteral("receiver"))->AsString();
    doc.IdOrgs = AsInt64(row->FieldByName(QStringLiteral("id_orgs"))->AsVariant());
    doc.DocumentId = row->FieldByName(QStringLiteral("document_id"))->AsString();
    doc.RequestId = row->FieldByName(QStringLiteral("request_id"))->AsString();
    doc.DateMdlp = row->FieldByName(QStringLiteral("date_mdlp"))->AsDateTime();
    doc.Data = row->FieldByName(QStringLiteral("document_data"))->AsString().trimmed();
    try {
        TIncomeRead read;
        ReadIncomeDoc(doc, read);
        const TCodePositions& codes = read.Codes;
        // The shipment branch does its own completeness check in TShipment::Run; the check below
        // covers the other types.
        if (read.Is601) {
            ParseIncome601(doc, read.Shipment);
        } else {
            if (doc.DocType == QLatin1String("602"))
                ParseIncome602(doc, codes);
            else
                parse607(doc, codes);
            // With 5 positions read and 4 processed, the document fails even though 4 marks are
            // tied; the message lists the codes that found no place.
            if (codes.Count > doc.Processed)
                throw Except1(QStringLiteral("Не все позиции обработаны")
                              + (doc.Unprocessed.isEmpty() ? QString() : QStringLiteral(": ") + doc.Unprocessed));
        }
    } catch (const Except1& e) {
        finish(dm, DOC_ID, 2, e.message());
        return 2;
    }
    finish(dm, DOC_ID, 1, {});
    return 1;
}

} // namespace TMDLPUtils
