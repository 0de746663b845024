// Scheme 416: reverse acceptance of the marks of an incoming invoice.
#include "mdlp/MDLPOutcomeFrame.h"

#include "gui/kmWaitUnit1.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitMarks.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"

#include <QHash>

namespace TMDLPUtils {

using namespace Outcome;

namespace {

// Opening shared by several refusals below. It ends in a blank because the reason is appended
// directly.
const QString refused416 = QStringLiteral("Невозможно послать запрос на обратный акцепт, поскольку ");

// One mark chosen for the document. marks416 fills it, checkOwners416 may set BadOwner, and
// outcome416 leaves such marks out. When SGTIN and BoxNumber are both filled, the SGTIN is the one
// sent.
struct TMark416
{
    qint64 ID = 0;
    QString SGTIN, BoxNumber, GTIN, Seria;
    // Price and NDS are those of the invoice row, so the marks of one row share them.
    double Price = 0;
    int NDS = 0;
    bool BadOwner = false;
};

// The supplier's data for the document. SysID and BoxDetail come from the same organisation
// record, while Shipper may come from another one. Shipper is never empty once supplier416 has
// returned; SysID may be.
struct TSupplier416
{
    QString SysID, Shipper;
    bool BoxDetail = false;
};

// SysID is looked for in the supplier, then in its parent, then in the consignor, while a place of
// the consignor overrides the supplier's own. For example, a supplier without an id and with place
// A, a parent with id S1 and a consignor with id S2 and place B give SysID S1 and Shipper B.
TSupplier416 supplier416(TClientDataSet& Header)
{
    const auto org = ReadOrg(Header.FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt());
    if (!org)
        throw EMDLP(QStringLiteral("Не найден поставщик в накладной"));
    TSupplier416 s;
    // Sets the id and the box flag together, so that the flag belongs to the organisation whose id
    // is used.
    auto take = [&s](TClientDataSet& Org) {
        s.SysID = Text(Org, QStringLiteral("MDLP_SYS_ID"));
        s.BoxDetail = Org.FieldByName(QStringLiteral("MDLP_416_SSCC_ADV"))->AsInteger() != 0;
    };
    take(*org);
    s.Shipper = Text(*org, QStringLiteral("MDLP_STORAGE_ID"));
    const qint64 parent = org->FieldByName(QStringLiteral("ID_PARENT_ORG"))->AsLargeInt();
    // The parent matters only while the id is missing. An organisation that names itself as its
    // parent is not read a second time.
    if (s.SysID.isEmpty() && parent != 0 && parent != org->FieldByName(QStringLiteral("ID"))->AsLargeInt())
        if (const auto p = ReadOrg(parent))
            take(*p);
    const qint64 consignorId = Header.FieldByName(QStringLiteral("ID_ORGS_CONSIGNOR"))->AsLargeInt();
    if (consignorId != 0)
        if (const auto consignor = ReadOrg(consignorId)) {
            // The consignor's own id is tested first, because take would otherwise bring in its
            // box flag without any id.
            if (s.SysID.isEmpty() && !Text(*consignor, QStringLiteral("MDLP_SYS_ID")).isEmpty())
                take(*consignor);
            const QString place = Text(*consignor, QStringLiteral("MDLP_STORAGE_ID"));
            if (!place.isEmpty())
                s.Shipper = place;
        }
    // Only the place is mandatory here. A missing SysID is tolerated, and checkOwners416 allows
    // for it.
    if (s.Shipper.isEmpty())
        throw EMDLP(refused416 + QStringLiteral("не найден ID адреса для нашего контрагента в системе МДЛП"));
    return s;
}

// 1 when the mark's latest exchange event is a reverse-acceptance request or its notice (416,
// 702) that MDLP did not refuse: the mark was sent and awaits its answer, as the automatic run
// sees it. A request sent with result 0 leaves IO_STATUS null, so the status alone would send the
// mark again.
const QString sentPending416 = QStringLiteral(
    ",coalesce((select first 1 iif(l.doc_type in ('416','702') and coalesce(l.oper_result,0) <> 2,1,0)"
    " from in_invoices_marks_io l where l.id_in_invoices_marks = m.id"
    " order by l.document_dt desc nulls last, l.id desc),0) as SENT_PENDING");

// The rows the run reads: the invoice's, or the one row of the mark ID.
std::unique_ptr<TClientDataSet> rows416(qint64 ID, bool IsInvoiceID)
{
    const QString select = QStringLiteral("select a.*,b.id_storage from in_invoices_rows a join in_invoices b on a.id_in_invoices = b.id");
    TDM& dm = Internal::MDLPDM();
    // An invoice without rows gives an empty dataset here, not an error; outcome416 then looks up
    // the header by ID itself.
    if (IsInvoiceID)
        return dm.ReadQuery(select + QStringLiteral(" where a.id_in_invoices = :id"), QVariantList{ID});
    const auto mark = ReadRow(QStringLiteral("select id,id_in_invoices_rows from in_invoices_marks where id = :id_mark"), ID);
    if (!mark)
        throw EMDLP(QStringLiteral("Не найденa в марках запись с ID = ") + QString::number(ID));
    // The mark only leads to its row. marks416 reads all marks of that row again and picks out the
    // one asked for.
    return dm.ReadQuery(select + QStringLiteral(" where a.id = :ID"),
                        QVariantList{mark->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt()});
}

// Runs one marks query for each row and passes every mark through the filters in turn. Untracked
// goods are dropped by the SQL when a whole invoice is read, but raise an error when a single mark
// was asked for. The list may come back empty, which outcome416 turns into an error.
QList<TMark416> marks416(TClientDataSet& Rows, qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew,
                         bool OnlyGoodSGTIN)
{
    TDM& dm = Internal::MDLPDM();
    const QString tracked = TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("ir.id_goods"));
    QString sql = QStringLiteral("select m.*,ir.ID_GOODS,ir.price as price_ir,ir.nds as nds_ir,ir.id_in_invoices,i.id_storage,iif(")
                  + tracked + QStringLiteral(",1,0) as IS_MDLP") + sentPending416 + QStringLiteral(" from in_invoices i")
                  + QStringLiteral(" join in_invoices_rows ir on ir.id_in_invoices = i.id")
                  + QStringLiteral(" join in_invoices_marks m  on m.id_in_invoices_rows = ir.id")
                  + QStringLiteral(" where m.id_in_invoices_rows = :id_in_invoices_rows");
    if (IsInvoiceID)
        sql += QStringLiteral(" and ") + tracked;
    QList<TMark416> result;
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        // Tested before the marks are read, so a row whose card is not marked costs no marks
        // query.
        if (OnlyIsMarked
            && dm.QueryValue(QStringLiteral("select ismarking from cards where id = :id"),
                             QVariantList{Rows.FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt()})
                       .toInt()
                   == 0)
            continue;
        const auto marks = dm.ReadQuery(sql, QVariantList{Rows.FieldByName(QStringLiteral("ID"))->AsLargeInt()});
        for (marks->First(); !marks->Eof(); marks->Next()) {
            auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
            const QString sgtin = f("SGTIN")->AsString();
            const QString box = f("BOXNUMBER")->AsString();
            // The query returns every mark of the row. Dropping the others here, ahead of the
            // tracking check below, keeps that check from throwing because of a mark nobody asked
            // for.
            if (!IsInvoiceID && f("ID")->AsLargeInt() != ID)
                continue;
            // A mark that has a parent is not listed, so a mark and its parent never both land in
            // the document.
            if (!f("ID_PARENT")->IsNull())
                continue;
            // New: nothing exchanged yet, and no request of ours still open.
            if (OnlyNew && (!f("IO_STATUS")->IsNull() || f("SENT_PENDING")->AsInteger() != 0))
                continue;
            // Accepts a 27 character SGTIN without a box number, or an 18 character box number
            // without an SGTIN. A mark with both or neither is dropped. Only the length is looked
            // at, not the characters.
            if (OnlyGoodSGTIN
                && !((sgtin.size() == 27 && box.isEmpty()) || (sgtin.isEmpty() && box.size() == 18)))
                continue;
            // Stands after the filters, so a single mark already dropped by OnlyNew or
            // OnlyGoodSGTIN ends in the "no marks" message instead of this one.
            if (!IsInvoiceID && f("IS_MDLP")->AsInteger() == 0)
                throw EMDLP(NotTrackedMessage(f("ID_GOODS")->AsString()));
            // The values are matched to the fields by position, so they must follow the
            // declaration order of TMark416.
            result << TMark416{f("ID")->AsLargeInt(), sgtin, box, f("GTIN")->AsString(), f("SERIA")->AsString(),
                               f("PRICE_IR")->AsFloat(), f("NDS_IR")->AsInteger(), false};
        }
    }
    return result;
}

// Marks each SGTIN whose owner in MDLP is neither the supplier nor its place, counted in Bad.
void checkOwners416(qint64 ID_ORG, QList<TMark416>& Marks, const TSupplier416& Supplier, int& Bad, TMyWait* WF,
                    TLogFile& Log)
{
    QStringList list;
    // Boxes are not looked up: only SGTINs are sent to the query, and a list made of boxes alone
    // skips the check altogether.
    for (const TMark416& m : Marks)
        if (!m.SGTIN.isEmpty())
            list << m.SGTIN;
    if (list.isEmpty())
        return;
    TClientDataSet result, failed;
    QString answer;
    GetSGTINSByListPublic(ID_ORG, list, &result, &failed, answer, WF);
    // After a stop the answer may be incomplete, and an SGTIN missing from it would count as
    // foreign. The run therefore ends before the answer is used.
    if (WF && WF->CheckStop())
        throw EAbort(QStringLiteral("Остановлено пользователем"));
    QHash<QString, QString> owners;
    for (result.First(); !result.Eof(); result.Next())
        owners.insert(result.FieldByName(QStringLiteral("SGTIN"))->AsString(),
                      result.FieldByName(QStringLiteral("MDLP_ID"))->AsString());
    // An empty owner has to be ruled out first: Supplier.SysID may be empty too, and two empty
    // strings compare as equal.
    auto ours = [&Supplier](const QString& Owner) {
        return !Owner.isEmpty()
               && (Owner.compare(Supplier.SysID, Qt::CaseInsensitive) == 0
                   || Owner.compare(Supplier.Shipper, Qt::CaseInsensitive) == 0);
    };
    int bad = 0;
    for (TMark416& m : Marks) {
        if (m.SGTIN.isEmpty())
            continue;
        // An SGTIN absent from the answer gives an empty owner, so it is rejected and its log line
        // ends without one.
        const QString owner = owners.value(m.SGTIN);
        if (owners.contains(m.SGTIN) && ours(owner))
            continue;
        m.BadOwner = true;
        ++bad;
        ++Bad;
        Log.AddStr(QStringLiteral("Пропуск: ") + m.SGTIN + QStringLiteral(" : принадлежит ") + owner);
    }
    // Marks.size() counts boxes as well, so this throws only if every chosen mark is a rejected
    // SGTIN. With 3 rejected SGTINs and 1 box, bad is 3 of 4 and the document goes on with the box
    // alone.
    if (bad == Marks.size())
        throw EMDLPExceptionCheckOwner(QStringLiteral("Нет марок, принадлежащих поставщику, документ не отправлен"));
}

// Without BoxDetail only the box number is written. With it the mark must carry a GTIN of 14
// digits and a series, and a lack of either throws, which stops the whole document and not just
// this box.
QString boxLine416(const TMark416& M, bool BoxDetail, const QString& Cost, const QString& Vat)
{
    QString line = QStringLiteral("\t\t\t\t<sscc_detail><sscc>") + X(M.BoxNumber) + QStringLiteral("</sscc>");
    if (BoxDetail) {
        if (M.GTIN.isEmpty())
            throw EMDLP(QStringLiteral("Не указан GTIN для SSCC"));
        // The explicit range lets through ASCII digits only, whereas QChar::isDigit also accepts
        // digits of other scripts. It runs before the length test: "12A" is reported for its
        // letter, "123" for its length of 3.
        for (const QChar c : M.GTIN)
            if (c < u'0' || c > u'9')
                throw EMDLP(QStringLiteral("Указанный GTIN для SSCC имеет неверный формат (не все символы являются цифрами)"));
        if (M.GTIN.size() != 14)
            throw EMDLP(QStringLiteral("Указанный GTIN для SSCC имеет неверную длину (") + QString::number(M.GTIN.size())
                        + u')');
        if (M.Seria.isEmpty())
            throw EMDLP(QStringLiteral("Не указана серия для SSCC"));
        line += QStringLiteral("<detail><gtin>") + X(M.GTIN) + QStringLiteral("</gtin><series_number>") + X(M.Seria)
                + QStringLiteral("</series_number><cost>") + Cost + QStringLiteral("</cost><vat_value>") + Vat
                + QStringLiteral("</vat_value></detail>");
    }
    return line + QStringLiteral("</sscc_detail>");
}

// Gathers and checks the header, the reason, both places and the marks before anything is sent. A
// failed check throws, so SendAndRecord at the end is reached only with a complete document.
QString outcome416(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, int CheckOwner,
                   int& BadOwnerC, const QDateTime& OPER_DT, TMyWait* WF, TLogFile& Log)
{
    const auto rows = rows416(ID, IsInvoiceID);
    rows->First();
    // In single mark mode ID is not an invoice id, so the id is taken from the row. Without rows
    // it stays ID for an invoice and 0 for a mark, and the error below shows that number.
    const qint64 invoiceId =
        rows->IsEmpty() ? (IsInvoiceID ? ID : 0) : rows->FieldByName(QStringLiteral("ID_IN_INVOICES"))->AsLargeInt();
    const auto header = ReadRow(QStringLiteral("select * from in_invoices where id = :id"), invoiceId);
    if (!header)
        throw EMDLP(QStringLiteral("Не найдена шапка накладных с ID = ") + QString::number(invoiceId)
                    + QStringLiteral(" в запросе"));
    auto h = [&header](const char* Name) { return header->FieldByName(QLatin1String(Name)); };
    if (Internal::MDLPDM().DocReasons().IsReturnOrTransfer(h("ID_DOC_REASONS")->AsLargeInt()))
        throw EMDLP(refused416 + QStringLiteral("это товар накладной возврата или переброса"));
    // DATE_DOC_ORGS is preferred and DATE_DOC stands in when it gives no valid date. The number
    // below falls back in the same way but independently, so date and number may come from
    // different pairs of fields.
    QDate docDate = h("DATE_DOC_ORGS")->AsDateTime().date();
    if (!docDate.isValid())
        docDate = h("DATE_DOC")->AsDateTime().date();
    const QDateTime operDT = OperDate(OPER_DT, true, *header);
    QString number = h("NUMBER_DOC_ORGS")->AsString();
    if (number.isEmpty())
        number = h("NUMBER_DOC")->AsString();
    const TPlace our = OurPlace(h("ID_STORAGE")->AsLargeInt(), QStringLiteral("Не найден склад в накладной"),
                                refused416 + QStringLiteral("не найден ID НАШЕГО адреса"));
    const TSupplier416 supplier = supplier416(*header);

    QList<TMark416> marks = marks416(*rows, ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    if (marks.isEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    // Any nonzero value turns the check on. Rejected marks stay in the list with BadOwner set and
    // are passed over in the loop below.
    if (CheckOwner != 0)
        checkOwners416(our.ID_ORG, marks, supplier, BadOwnerC, WF, Log);

    QString items;
    // Filled in the same pass as items, so the ids handed to SendAndRecord are exactly those of
    // the marks in the text.
    QList<qint64> sent;
    for (const TMark416& m : marks) {
        if (m.BadOwner)
            continue;
        const QString cost = CostText(m.Price);
        const QString vat = VatText(m.Price, m.NDS);
        const QString markLine = m.SGTIN.isEmpty() ? boxLine416(m, supplier.BoxDetail, cost, vat)
                                                   : QStringLiteral("\t\t\t\t<sgtin>") + X(m.SGTIN) + QStringLiteral("</sgtin>");
        // Cost and VAT are written for each union; a box with detail carries them a second time
        // inside its detail.
        items += QStringLiteral("\t\t\t<union>") + CRLF + markLine + CRLF + Line(Tab4, QStringLiteral("cost"), cost)
                 + Line(Tab4, QStringLiteral("vat_value"), vat) + QStringLiteral("\t\t\t</union>") + CRLF;
        sent << m.ID;
    }
    if (sent.isEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    const QString text = Head(QStringLiteral("receive_order"), 416) + Line(Tab2, QStringLiteral("subject_id"), our.StorageID)
                         + Line(Tab2, QStringLiteral("shipper_id"), supplier.Shipper)
                         + OperLine
                         + Line(Tab2, QStringLiteral("doc_num"), number)
                         + Line(Tab2, QStringLiteral("doc_date"), DateText(docDate))
                         + QStringLiteral("\t\t<receive_type>1</receive_type>") + CRLF
                         + QStringLiteral("        <source>1</source>") + CRLF
                         + QStringLiteral("\t\t<contract_type>1</contract_type>") + CRLF
                         + QStringLiteral("\t\t<order_details>") + CRLF + items + QStringLiteral("\t\t</order_details>") + CRLF
                         + Tail(QStringLiteral("receive_order"));
    return SendAndRecord(our.ID_ORG, text, operDT, WF, sent, {false, 1, QStringLiteral("416"), QString()});
}

} // namespace

// BadOwnerC is zeroed before the run, so the caller reads a defined count even if an error comes
// before the owner check. The log is created outside the lambda because both the owner check and
// Run use it.
QString Outcome416(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, int CheckOwner,
                   int& BadOwnerC, const QDateTime& OPER_DT, TMyWait* WF)
{
    TLogFile log(QStringLiteral("MDLPOutcome416"), false, 10000000);
    BadOwnerC = 0;
    return Run(
        QStringLiteral("Ошибка (OutCome416): "),
        [&] { return outcome416(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, CheckOwner, BadOwnerC, OPER_DT, WF, log); },
        &log);
}

} // namespace TMDLPUtils
