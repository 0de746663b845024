// Shipment to a place not registered in MDLP (441), shipment to destruction (541) and receipt from
// a supplier not registered in MDLP (442).
#include "mdlp/MDLPOutcomeFrame.h"

#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils {

using namespace Outcome;

namespace {


// The text stops at "iif(" because ReadOutMarks completes it with the tracked-goods test. The two
// false flags keep box marks in the selection and the usual form of the box condition; 441 and 541
// share it.
const TOutQuery shipQuery{QStringLiteral("select m.id,m.sent_type,m.id_out_invoices_rows,m.sgtin,m.boxnumber,m.io_status,"
                                         "t.id_goods,t.nds,t.price,t.id_out_invoices,n.id_storage,cards.ismarking,iif("),
                          false, false};

// Accepts the ASCII digits alone, where QChar::isDigit would also take digits of other scripts. An
// empty text gives true, so callers test emptiness themselves.
bool allDigits441(const QString& S)
{
    for (const QChar c : S)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The buyer or destruction organisation of an outgoing invoice, with its parent's ids when it has
// no participant id of its own.
struct TReceiver
{
    QString SysID, StorageID, INN, KPP, Fias;
    // The buyer's own MDLP_NOTREGISTERED flag; the parent's is not looked at.
    bool NotRegistered = false;
    std::unique_ptr<TClientDataSet> Consignee;
};

// Also used for 541. The header's ID_ORGS must lead to an existing row; the parent is consulted
// once, with no climbing further up. The consignee is loaded but left to the callers, which treat
// it differently: 441 takes its registration flag, 541 its FIAS address.
TReceiver receiver441(TClientDataSet& Header)
{
    const qint64 id = Header.FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt();
    if (id == 0)
        throw EMDLP(QStringLiteral("Не указан получатель в накладной"));
    const auto org = ReadOrg(id);
    if (!org)
        throw EMDLP(QStringLiteral("Не найден получатель в накладной"));
    TReceiver r;
    r.SysID = Text(*org, QStringLiteral("MDLP_SYS_ID"));
    r.StorageID = Text(*org, QStringLiteral("MDLP_STORAGE_ID"));
    r.INN = Text(*org, QStringLiteral("INN"));
    r.KPP = Text(*org, QStringLiteral("KPP"));
    r.Fias = Text(*org, QStringLiteral("FIAS_ADDRESS"));
    r.NotRegistered = org->FieldByName(QStringLiteral("MDLP_NOTREGISTERED"))->AsInteger() == 1;
    const qint64 parent = org->FieldByName(QStringLiteral("ID_PARENT_ORG"))->AsLargeInt();
    // The parent steps in when the buyer has no participant id. Comparing with id keeps an
    // organisation that is its own parent from being read again. INN and KPP are replaced together
    // with SysID, so that the tax numbers belong to the organisation whose id is used; the FIAS
    // address is replaced only when the buyer has none.
    if (r.SysID.isEmpty() && parent != 0 && parent != id)
        if (const auto p = ReadOrg(parent)) {
            r.SysID = Text(*p, QStringLiteral("MDLP_SYS_ID"));
            r.INN = Text(*p, QStringLiteral("INN"));
            r.KPP = Text(*p, QStringLiteral("KPP"));
            if (r.Fias.isEmpty())
                r.Fias = Text(*p, QStringLiteral("FIAS_ADDRESS"));
        }
    // 0 means that no consignee is named, which is allowed; an id without a row is an error.
    const qint64 consignee = Header.FieldByName(QStringLiteral("ID_ORGS_CONSIGNEE"))->AsLargeInt();
    if (consignee != 0) {
        r.Consignee = ReadOrg(consignee);
        if (!r.Consignee)
            throw EMDLP(QStringLiteral("Не найден грузополучатель в накладной"));
    }
    return r;
}

// Guards the receiver without a participant id. An INN must be present and numeric; a KPP may be
// missing unless the INN has 10 digits, the length used for legal entities. So a 12-digit INN
// passes with no KPP.
void checkTaxNumbers(const TReceiver& R)
{
    if (R.INN.isEmpty() || !allDigits441(R.INN))
        throw EMDLP(QStringLiteral("Некорректный ИНН: ") + R.INN);
    if (!R.KPP.isEmpty() && !allDigits441(R.KPP))
        throw EMDLP(QStringLiteral("Некорректный КПП: ") + R.KPP);
    if (R.INN.size() == 10 && R.KPP.isEmpty())
        throw EMDLP(QStringLiteral("Не указан КПП для юр.лица с ИНН: ") + R.INN);
}

// 12 characters is the length of a person's INN and yields the fl element, which has no KPP; any
// other length yields ul with inn and kpp.
QString taxText(const TReceiver& R)
{
    if (R.INN.size() == 12)
        return QStringLiteral("<fl><inn>") + X(R.INN) + QStringLiteral("</inn></fl>");
    return QStringLiteral("<ul><inn>") + X(R.INN) + QStringLiteral("</inn><kpp>") + X(R.KPP) + QStringLiteral("</kpp></ul>");
}

// Loads the marks and their invoice, settles sender and receiver, then writes one union entry per
// mark. All conditions are checked before SendAndRecord, so a failing mark in the middle of the
// list stops the whole document and nothing is sent or recorded.
QString outcome441(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    const auto marks = ReadOutMarks(shipQuery, ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    // The header is found through the first mark, since ID may be a mark's id rather than an
    // invoice's.
    const auto header = OutHeader(*marks);
    auto h = [&header](const char* Name) { return header->FieldByName(QLatin1String(Name)); };
    const TOutDocument doc = OutDocument(*header, OPER_DT);
    // With false the sender's participant id isn't demanded; its place and organisation are what
    // the document and the sending use.
    const TPlace sender = SenderStorage(h("ID_STORAGE")->AsLargeInt(), ShipNoPlace, false);
    const TReceiver r = receiver441(*header);
    // A named consignee decides in place of the buyer: a buyer flagged 1 with a consignee flagged
    // 0 counts as registered and is refused below. An organisation that is flagged and yet has an
    // MDLP_STORAGE_ID contradicts itself and is refused too.
    bool notRegistered = r.NotRegistered;
    if (r.Consignee) {
        notRegistered = r.Consignee->FieldByName(QStringLiteral("MDLP_NOTREGISTERED"))->AsInteger() == 1;
        if (notRegistered && !Text(*r.Consignee, QStringLiteral("MDLP_STORAGE_ID")).isEmpty())
            throw EMDLP(QStringLiteral("Грузополучатель отмечен как незарегистрированный, но имеет storage_id"));
    } else if (notRegistered && !r.StorageID.isEmpty()) {
        throw EMDLP(QStringLiteral("Грузополучатель отмечен как незарегистрированный в МДЛП, но имеет storage_id"));
    }
    if (!notRegistered)
        throw EMDLP(QStringLiteral("Адрес покупателя не указан как не зарегистрированный в МДЛП"));
    if (r.SysID.isEmpty())
        checkTaxNumbers(r);
    // Contract id 0 skips the query and gives type 0. Type 0 is written to the document as 1
    // further down, so an invoice without a contract goes out with contract_type 1.
    const qint64 contract = h("ID_OUT_ORGS_CONTRACTS")->AsLargeInt();
    const int contractType =
        contract == 0 ? 0
                      : AsInteger(Internal::MDLPDM().QueryValue(
                            QStringLiteral("select mdlp_contract_type from out_orgs_contracts where id = :id"), QVariantList{contract}));
    const QString receiverInfo = r.SysID.isEmpty()
                                     ? QStringLiteral("<receiver_inn>") + taxText(r) + QStringLiteral("</receiver_inn>")
                                     : QStringLiteral("<receiver_id>") + X(r.SysID) + QStringLiteral("</receiver_id>");
    QString items;
    QList<qint64> ids;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
        CheckTracked(*marks, IsInvoiceID);
        const QString sgtin = f("SGTIN")->AsString();
        const QString box = f("BOXNUMBER")->AsString();
        // PRICE goes to both functions as read, so the VAT is not worked out from the two decimals
        // of the cost text.
        const double price = f("PRICE")->AsFloat();
        const QString cost = CostText(price);
        const QString vat = VatText(price, f("NDS")->AsInteger());
        items += QStringLiteral("\t\t\t<union>") + CRLF;
        // An SGTIN stands directly in the union, a box number inside an sscc_detail element; cost
        // and VAT follow in both cases. The mixed tabs and spaces lie between elements and carry
        // no value.
        if (!sgtin.isEmpty())
            items += Line(Tab4, QStringLiteral("sgtin"), sgtin) + Line(Tab4, QStringLiteral("cost"), cost)
                     + Line(Tab4, QStringLiteral("vat_value"), vat);
        else if (!box.isEmpty())
            items += QStringLiteral("\t   \t\t<sscc_detail>") + CRLF + Line(QStringLiteral("\t\t   \t\t"), QStringLiteral("sscc"), box)
                     + QStringLiteral("\t\t  \t</sscc_detail>") + CRLF + Line(QStringLiteral("\t    \t"), QStringLiteral("cost"), cost)
                     + Line(QStringLiteral("\t     \t"), QStringLiteral("vat_value"), vat);
        else
            throw EMDLP(NoMarkKindMessage(ID));
        items += QStringLiteral("\t\t\t</union>") + CRLF;
        ids << f("ID")->AsLargeInt();
    }
    // The {OPER_DT} placeholder from OperLine is still in this text when it is handed over;
    // doc.OperDT goes along as a separate argument. receiverInfo is joined in raw because its
    // values were escaped with X when it was built; passing it through Line would escape its tags.
    const QString text = Head(QStringLiteral("move_unregistered_order"), 441) + Line(Tab2, QStringLiteral("subject_id"), sender.StorageID)
                         + OperLine + QStringLiteral("\t\t<receiver_info>") + receiverInfo + QStringLiteral("</receiver_info>") + CRLF
                         + Line(QStringLiteral("  "), QStringLiteral("contract_type"),
                                contractType == 0 ? QStringLiteral("1") : QString::number(contractType))
                         + Line(Tab2, QStringLiteral("doc_num"), doc.Number) + Line(Tab2, QStringLiteral("doc_date"), DateText(doc.Date))
                         + QStringLiteral("\t\t<order_details>") + CRLF + items + QStringLiteral("\t\t</order_details>") + CRLF
                         + Tail(QStringLiteral("move_unregistered_order"));
    return SendAndRecord(sender.ID_ORG, text, doc.OperDT, WF, ids, {true, -1, QStringLiteral("441"), QString()});
}

// Text of an invoice's additional field, found by its exact name. Values bind in the order of :id
// and :nm. Trimming makes a field holding just blanks equal to a missing one.
QString advField(qint64 ID, const QString& Name)
{
    return AsString(Internal::MDLPDM().QueryValue(
                        QStringLiteral("select a.FVALUE from out_invoices_adv_values a join out_invoices_adv_names b on "
                                       "a.id_out_Invoices_adv_names=b.id where a.id_out_invoices=:id and b.name = :nm order by "
                                       "a.id_out_invoices"),
                        QVariantList{ID, Name}))
        .trimmed();
}

QString missingAdvField(const QString& What, const QString& Name)
{
    return QStringLiteral("Не найдено доп.поле \"") + What
           + QStringLiteral("\" в накладной (или оно пусто). Доп.поле должно называться: ") + Name;
}

// Takes its data from four places: the act from additional fields of the invoice, the destruction
// type from the document reason, the receiver from the organisations, and document number and date
// from the contract. Missing mandatory data ends the run before the marks are written out.
QString outcome541(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    TDM& dm = Internal::MDLPDM();
    const auto marks = ReadOutMarks(shipQuery, ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    const auto header = OutHeader(*marks);
    auto h = [&header](const char* Name) { return header->FieldByName(QLatin1String(Name)); };
    const qint64 invoice = h("ID")->AsLargeInt();
    const QString act = advField(invoice, QStringLiteral("МДЛП: Номер акта"));
    if (act.isEmpty())
        throw EMDLP(missingAdvField(QStringLiteral("Номер акта"), QStringLiteral("МДЛП: Номер акта")));
    const QString actDateText = advField(invoice, QStringLiteral("МДЛП: Дата акта"));
    if (actDateText.isEmpty())
        throw EMDLP(missingAdvField(QStringLiteral("Дата акта"), QStringLiteral("МДЛП: Дата акта")));
    // The null QDate is the fallback for text that can't be read as a date, and isValid is false
    // for it.
    const QDate actDate = StrToDateProtected(actDateText, QDate());
    if (!actDate.isValid())
        throw EMDLP(QStringLiteral("Доп.поле \"Дата акта\" в накладной имеет неверный формат даты. Исправьте тип поля для хранения"));
    const qint64 reason = h("ID_DOC_REASONS")->AsLargeInt();
    // Column is pasted into the SQL because a column name can't be bound as a parameter; pass
    // fixed names, as both uses do.
    auto reasonText = [&dm, reason](const QString& Column) {
        return AsString(dm.QueryValue(QStringLiteral("select ") + Column + QStringLiteral(" from doc_reasons where id = :id"),
                                      QVariantList{reason}))
            .trimmed();
    };
    const QString type = reasonText(QStringLiteral("mdlp_destruction_type"));
    if (type.isEmpty())
        throw EMDLP(QStringLiteral("Не указана \"причина (тип) уничтожения\" в справочнике оснований для выбранного основания"));
    // Optional, unlike the type: when empty, the destruction_reason element is left out of every
    // detail.
    const QString destructionReason = reasonText(QStringLiteral("mdlp_destruction_reason"));
    // Called directly rather than through OutDocument, as the invoice's own number and date aren't
    // written in this scheme.
    const QDateTime operDT = OperDate(OPER_DT, false, *header);
    const TPlace sender = SenderStorage(h("ID_STORAGE")->AsLargeInt(), ShipNoPlace, false);
    TReceiver r = receiver441(*header);
    // A consignee's address wins over the buyer's, but an empty one leaves the address that
    // receiver441 found. The tax numbers in r are not touched.
    if (r.Consignee) {
        const QString fias = Text(*r.Consignee, QStringLiteral("FIAS_ADDRESS"));
        if (!fias.isEmpty())
            r.Fias = fias;
    }
    if (r.SysID.isEmpty())
        checkTaxNumbers(r);
    if (r.Fias.isEmpty())
        throw EMDLP(QStringLiteral("У контрагента не указан адрес ФИАС"));
    // Mandatory here, while 441 gets by without a contract, because doc_num and doc_date are
    // filled from it.
    const qint64 contract = h("ID_OUT_ORGS_CONTRACTS")->AsLargeInt();
    if (contract == 0)
        throw EMDLP(QStringLiteral("Не указан контракт в накладной, на основании которого происходит списание"));
    const QString contractNumber = AsString(dm.QueryValue(QStringLiteral("select number_doc from out_orgs_contracts where id = :id"),
                                                          QVariantList{contract}));
    if (contractNumber.isEmpty())
        throw EMDLP(QStringLiteral("Не указан или не найден номер договора"));
    const QDate contractDate =
        AsDateTime(dm.QueryValue(QStringLiteral("select date_doc from out_orgs_contracts where id = :id"), QVariantList{contract}))
            .date();
    if (!contractDate.isValid())
        throw EMDLP(QStringLiteral("Не указана или не найдена дата договора"));

    QString items;
    QList<qint64> ids;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
        CheckTracked(*marks, IsInvoiceID);
        const QString sgtin = f("SGTIN")->AsString();
        const QString box = f("BOXNUMBER")->AsString();
        items += QStringLiteral("\t\t\t<detail>") + CRLF;
        if (!sgtin.isEmpty())
            items += Line(Tab4, QStringLiteral("sgtin"), sgtin);
        else if (!box.isEmpty())
            items += Line(QStringLiteral("\t\t  "), QStringLiteral("sscc"), box);
        else
            throw EMDLP(NoMarkKindMessage(ID));
        items += Line(Tab4, QStringLiteral("destruction_type"), type);
        if (!destructionReason.isEmpty())
            items += Line(Tab4, QStringLiteral("destruction_reason"), destructionReason);
        items += QStringLiteral("\t\t\t</detail>") + CRLF;
        ids << f("ID")->AsLargeInt();
    }
    const QString org = QStringLiteral("<fias_addr>") + X(r.Fias) + QStringLiteral("</fias_addr>") + taxText(r);
    // doc_num and doc_date are the contract's; the act's number and date have elements of their
    // own.
    const QString text = Head(QStringLiteral("move_destruction"), 541) + Line(Tab2, QStringLiteral("subject_id"), sender.StorageID)
                         + OperLine + QStringLiteral("\t\t<destruction_org>") + org + QStringLiteral("</destruction_org>") + CRLF
                         + Line(Tab2, QStringLiteral("doc_num"), contractNumber)
                         + Line(Tab2, QStringLiteral("doc_date"), DateText(contractDate)) + Line(Tab2, QStringLiteral("act_number"), act)
                         + Line(Tab2, QStringLiteral("act_date"), DateText(actDate)) + QStringLiteral("\t\t<order_details>") + CRLF
                         + items + QStringLiteral("\t\t</order_details>") + CRLF + Tail(QStringLiteral("move_destruction"));
    return SendAndRecord(sender.ID_ORG, text, operDT, WF, ids, {true, -1, QStringLiteral("541"), QString()});
}

// Selects the incoming marks, resolves our place and the supplier's, and writes the marks as a
// flat list without prices. ID is an incoming invoice's or mark's id, depending on IsInvoiceID.
QString outcome442(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    const QString tracked = TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("t.id_goods"));
    QString sql = QStringLiteral("select m.id,m.sent_type,m.id_in_invoices_rows,m.sgtin,m.boxnumber,m.io_status,t.id_goods,t.nds,"
                                 "t.price,t.id_in_invoices,cards.ismarking,iif(")
                  + tracked + QStringLiteral(",1,0) as IS_MDLP from in_invoices_marks m")
                  + QStringLiteral(" join in_invoices_rows t on m.id_in_invoices_rows = t.id")
                  + QStringLiteral(" left join cards on cards.id=t.id_cards")
                  + QStringLiteral(" where (m.sgtin is not null and m.boxnumber is null or m.boxnumber is not null and m.sgtin is null)");
    if (OnlyIsMarked)
        sql += QStringLiteral(" and cards.ismarking=1");
    if (OnlyNew)
        sql += QStringLiteral(" and m.io_status is null");
    // 27 is the accepted length of an SGTIN and 18 that of a box number; the outer brackets keep
    // the "or" from loosening the filters before it.
    if (OnlyGoodSGTIN)
        sql += QStringLiteral(" and (m.sgtin is not null and char_length(m.sgtin)=27      or m.sgtin is null and "
                              "char_length(m.boxnumber)=18)");
    // Single-mark mode leaves the goods test to CheckTracked, which can name the goods; here it
    // would just give an empty result.
    if (IsInvoiceID)
        sql += QStringLiteral(" and ") + tracked;
    sql += CRLF + (IsInvoiceID ? QStringLiteral("and t.id_in_invoices = :id") : QStringLiteral("and m.id = :id"));
    const auto marks = Internal::MDLPDM().ReadQuery(sql, QVariantList{ID});
    if (marks->IsEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    marks->First();
    const auto header = ReadRow(QStringLiteral("select * from in_invoices where id = :id"),
                                marks->FieldByName(QStringLiteral("ID_IN_INVOICES"))->AsLargeInt());
    if (!header)
        throw EMDLP(QStringLiteral("Не найдена шапка накладных в запросе"));
    auto h = [&header](const char* Name) { return header->FieldByName(QLatin1String(Name)); };
    // Number and date fall back independently: a supplier number without a supplier date goes out
    // with our DATE_DOC.
    QDate docDate = h("DATE_DOC_ORGS")->AsDateTime().date();
    if (!docDate.isValid())
        docDate = h("DATE_DOC")->AsDateTime().date();
    QString number = h("NUMBER_DOC_ORGS")->AsString();
    if (number.isEmpty())
        number = h("NUMBER_DOC")->AsString();
    const QDateTime operDT = OperDate(OPER_DT, true, *header);
    const TPlace our = OurPlace(h("ID_STORAGE")->AsLargeInt(), QStringLiteral("Не найден склад в накладной"),
                                QStringLiteral("Не найден ID НАШЕГО адреса"));
    if (our.SysID.isEmpty())
        throw EMDLP(QStringLiteral("Не найден ID НАШЕЙ организации"));
    // Both messages remain in force though just the place is kept: a supplier without a
    // participant id stops the document too.
    const QString place = CounterParty(*header, QStringLiteral("ID_ORGS_CONSIGNOR"),
                                       QStringLiteral("Не найден ID адреса для нашего контрагента в системе МДЛП"),
                                       QStringLiteral("Не найден ID нашего контрагента в системе МДЛП"))
                              .StorageID;
    QStringList items;
    QList<qint64> ids;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
        CheckTracked(*marks, IsInvoiceID);
        const QString sgtin = f("SGTIN")->AsString();
        // The query admits marks with exactly one of the two set, so an empty SGTIN is taken to
        // mean a box mark.
        items << (sgtin.isEmpty() ? QStringLiteral("\t\t\t\t<sscc>") + X(f("BOXNUMBER")->AsString()) + QStringLiteral("</sscc>")
                                  : QStringLiteral("\t\t\t\t<sgtin>") + X(sgtin) + QStringLiteral("</sgtin>"));
        ids << f("ID")->AsLargeInt();
    }
    const QString text = Head(QStringLiteral("receive_unregistered_order"), 442)
                         + Line(Tab2, QStringLiteral("subject_id"), our.StorageID) + Line(Tab2, QStringLiteral("shipper_id"), place)
                         + OperLine + Line(Tab2, QStringLiteral("doc_num"), number)
                         + Line(Tab2, QStringLiteral("doc_date"), DateText(docDate)) + QStringLiteral("\t\t<order_details>") + CRLF
                         + items.join(CRLF) + QStringLiteral("\t\t</order_details>") + CRLF
                         + Tail(QStringLiteral("receive_unregistered_order"));
    return SendAndRecord(our.ID_ORG, text, operDT, WF, ids, {false, -1, QStringLiteral("442"), QString()});
}

} // namespace

// ID is an outgoing invoice's id with IsInvoiceID, else an outgoing mark's. Errors come out as
// exceptions carrying the prefix.
QString Outcome441(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome441): "),
               [&] { return outcome441(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

// Takes its marks through the same query as Outcome441, but the receiver need not be flagged as
// unregistered here.
QString Outcome541(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome541): "),
               [&] { return outcome541(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

QString Outcome442(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (MDLPOutcome442): "),
               [&] { return outcome442(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

} // namespace TMDLPUtils
