// Incoming MDLP notifications tied to the marks of our invoices: the journal row, the header
// checks, the outcome written back, and the confirmation 607.
#include "mdlp/MDLPUtilsIncome_p.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"

#include <cmath>

namespace TMDLPUtils {

namespace Internal {

QString TIncomeDoc::D() const
{
    return CRLF + Data;
}

void TIncomeDoc::NotTied(const QString& Code)
{
    IncStr(Unprocessed, Code, QStringLiteral(", "));
}

Currency PositionMoney(const TMDLPXmlNode& Parent, const QString& Name)
{
    const QString text = Parent.TextAt(Name);
    try {
        return Currency::fromDouble(StrToFloatProtected(text, 0));
    } catch (const std::overflow_error&) {
        throw Exception(QStringLiteral("сумма %1 = %2 вне допустимого диапазона").arg(Name, text.left(40)));
    }
}

QString CodeRefusal(const QString& Code)
{
    constexpr qsizetype codeColumn = 100;   // SGTIN and BOXNUMBER of the marks
    if (Code.size() <= codeColumn)
        return {};
    return Code.left(40) + QStringLiteral("…: код длиннее %1 знаков").arg(codeColumn);
}

void TCodePositions::Add607(const TIncomeDoc& Doc, const TMDLPXmlNode& P)
{
    if (!Error.isEmpty())
        return;
    const bool box = P.Name.compare(QLatin1String("sscc"), Qt::CaseInsensitive) == 0;
    if (!box && P.Name.compare(QLatin1String("sgtin"), Qt::CaseInsensitive) != 0) {
        Error = QStringLiteral("Неожиданный элемент ") + P.Name + Doc.D();
        return;
    }
    ++Count;
    if (const QString why = CodeRefusal(P.Text); !why.isEmpty()) {
        Refused << why;
        return;
    }
    List << TIncomePosition{box, P.Text, {}, {}, {}};
}

namespace {

QString marksSQL(bool Out, bool Box)
{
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

std::unique_ptr<TClientDataSet> IncomeMarks(bool Box, const QString& Code)
{
    return MDLPDM().ReadQuery(marksSQL(false, Box), QVariantList{Code});
}

std::unique_ptr<TClientDataSet> OutcomeMarks(bool Box, const QString& Code)
{
    return MDLPDM().ReadQuery(marksSQL(true, Box), QVariantList{Code});
}

bool IncomeShipperIs(TClientDataSet& M, const QString& Sender, bool ConsignorWhenSet)
{
    const bool hasConsignor = AsInt64(M.FieldByName(QStringLiteral("id_orgs_consignor"))->AsVariant()) != 0;
    if (ConsignorWhenSet)
        return (hasConsignor ? text(M, "mdlp_storage_id_consignor") : text(M, "mdlp_storage_id_org")) == Sender;
    return (hasConsignor && text(M, "mdlp_storage_id_consignor") == Sender) || text(M, "mdlp_storage_id_org") == Sender;
}

bool OutcomeBuyerIs(TClientDataSet& M, const QString& Sender)
{
    const bool hasConsignee = AsInt64(M.FieldByName(QStringLiteral("id_orgs_consignee"))->AsVariant()) != 0;
    return (hasConsignee && text(M, "mdlp_storage_id_consignee") == Sender) || text(M, "mdlp_storage_id_org") == Sender;
}

bool StorageIs(TClientDataSet& M, const QString& Receiver)
{
    return text(M, "mdlp_storage_id_storage") == Receiver;
}

bool IsTopLevelBox(TClientDataSet& M)
{
    return text(M, "barcode").isEmpty() && text(M, "sgtin").isEmpty()
           && AsInt64(M.FieldByName(QStringLiteral("id_parent"))->AsVariant()) == 0;
}

void TieMark(const TIncomeDoc& Doc, bool IsOut, qint64 MarkId, int SentType, Currency Cost, Currency Vat)
{
    if (SentType != -1)
        CheckMarkAdvParams(IsOut, MarkId, SentType, Cost, Vat);
    CheckMarksIO(IsOut, 0, MarkId, Doc.DocumentId, Doc.RequestId, Doc.DateMdlp, Doc.DocType, Doc.OperDate, {}, 0, {});
}

namespace {

// The positions of a 607: SGTINs and boxes accepted by the counterparty.
void parse607(TIncomeDoc& Doc, const TCodePositions& Positions)
{
    for (const QString& r : Positions.Refused)
        Doc.NotTied(r);
    for (const TIncomePosition& p : Positions.List) {
        bool tied = false;
        {
            const std::unique_ptr<TClientDataSet> m = IncomeMarks(p.Box, p.Code);
            for (m->First(); !m->Eof() && !tied; m->Next()) {
                if ((p.Box ? IsTopLevelBox(*m) && IncomeShipperIs(*m, Doc.Sender, true) : IncomeShipperIs(*m, Doc.Sender, false))
                    && StorageIs(*m, Doc.Receiver)) {
                    TieMark(Doc, false, m->FieldByName(QStringLiteral("id"))->AsLargeInt(), p.Box ? 0 : -1, {}, {});
                    tied = true;
                }
            }
        }
        if (!tied) {
            const std::unique_ptr<TClientDataSet> m = OutcomeMarks(p.Box, p.Code);
            for (m->First(); !m->Eof() && !tied; m->Next()) {
                if (OutcomeBuyerIs(*m, Doc.Sender) && StorageIs(*m, Doc.Receiver)) {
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
    if (!Positions.Error.isEmpty())
        throw Except1(Positions.Error);
}

struct THeaderMember
{
    const char* Name;
    enum Kind { Required, NotEmptyNum, Date, Sender, Receiver, DateTime, NotEmpty } Check;
};

void checkHeader(TIncomeDoc& Doc)
{
    const QString& n = Doc.NName;
    const bool is607 = Doc.DocType == QLatin1String("607");
    const bool is602 = Doc.DocType == QLatin1String("602");
    if (Doc.N->Attribute(QStringLiteral("action_id")) != Doc.DocType)
        throw Except1(QStringLiteral("Тип документа не совпадает с типом, указанным в его содержимом"));
    QList<THeaderMember> members;
    if (!is607)
        members << THeaderMember{"doc_num", THeaderMember::NotEmptyNum} << THeaderMember{"doc_date", THeaderMember::Date};
    members << THeaderMember{"subject_id", THeaderMember::Sender};
    members << THeaderMember{is607 ? "counterparty_id" : is602 ? "shipper_id" : "receiver_id", THeaderMember::Receiver};
    members << THeaderMember{"operation_date", THeaderMember::DateTime};
    if (is602)
        members << THeaderMember{"receive_type", THeaderMember::NotEmpty};
    members << THeaderMember{"order_details", THeaderMember::Required};
    for (const THeaderMember& m : members) {
        const QString name = QString::fromLatin1(m.Name);
        const TMDLPXmlNode* e = Doc.N->Child(name);
        if (!e)
            throw Except1(QStringLiteral("Не найден элемент ") + n + u';' + name + Doc.D());
        switch (m.Check) {
        case THeaderMember::NotEmptyNum:
            Doc.DocNum = e->Text;
            if (Doc.DocNum.isEmpty()) {
                const QString message = QStringLiteral("Пустой номер накладной (") + n + QStringLiteral(";doc_num)") + Doc.D();
                if (is602)
                    throw EMDLP(message);
                throw Except1(message);
            }
            break;
        case THeaderMember::Date:
            Doc.DocDate = StrToDateProtected(e->Text, QDate());
            if (!Doc.DocDate.isValid())
                throw Except1(QStringLiteral("Пустая дата накладной (") + n + QStringLiteral(";doc_date)") + Doc.D());
            break;
        case THeaderMember::Sender:
            if (e->Text != Doc.Sender)
                throw Except1(QStringLiteral("Адрес отправителя  не совпадает с адресом, указанном в содержимом документа (") + n
                              + QStringLiteral(";subject_id)") + Doc.D());
            break;
        case THeaderMember::Receiver:
            if (e->Text != Doc.Receiver)
                throw Except1(QStringLiteral("Адрес получателя не совпадает с адресом, указанном в содержимом документа (") + n
                              + u';' + name + u')' + Doc.D());
            break;
        case THeaderMember::DateTime:
            Doc.OperDate = StrToDateTimeProtected(e->Text, QDateTime());
            if (!Doc.OperDate.isValid())
                throw Except1(QStringLiteral("Пустая дата-время в operation_date") + Doc.D());
            break;
        case THeaderMember::NotEmpty:
            if (e->Text.isEmpty())
                throw Except1(QStringLiteral("Пустой параметр ") + n + u';' + name + Doc.D());
            break;
        case THeaderMember::Required:
            break;
        }
    }
}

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

QString IncomeNotificationName(const QString& DocType)
{
    if (DocType == QLatin1String("601") || DocType == QLatin1String("612"))
        return QStringLiteral("move_order_notification");
    if (DocType == QLatin1String("602"))
        return QStringLiteral("receive_order_notification");
    if (DocType == QLatin1String("607"))
        return QStringLiteral("accept_notification");
    return {};
}

int ParseIncomeDoc(qint64 DOC_ID)
{
    using namespace Internal;
    TDM& dm = MDLPDM();
    const std::unique_ptr<TClientDataSet> row =
        dm.ReadQuery(QStringLiteral("select * from mdlp_income_docs where id = ") + QString::number(DOC_ID));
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
        if (doc.Data.isEmpty())
            throw Except1(QStringLiteral("Пустой документ"));
        doc.NName = IncomeNotificationName(doc.DocType);
        if (doc.NName.isEmpty())
            throw Except1(QStringLiteral("Неизвестный тип документа: ") + doc.DocType);
        const bool is601 = doc.DocType == QLatin1String("601") || doc.DocType == QLatin1String("612");
        // The positions are taken as the document is read, without a tree of them.
        TMDLPXmlNode xml;
        TShipmentPositions shipment;
        TCodePositions codes;
        try {
            const QByteArray utf8 = doc.Data.toUtf8();
            xml = ReadMDLPXml(utf8, doc.NName + QStringLiteral(";order_details"), [&](TMDLPXmlNode& P) {
                if (is601)
                    shipment.Add(doc, P);
                else if (doc.DocType == QLatin1String("602"))
                    codes.Add602(doc, P);
                else
                    codes.Add607(doc, P);
            });
        } catch (const Exception& e) {
            throw Except1(e.message() + CRLF + (is601 ? QStringLiteral("текст: ") : QStringLiteral("строка: ")) + doc.Data);
        }
        doc.N = xml.Child(doc.NName);
        if (!doc.N)
            throw Except1(QStringLiteral("Не найден элемент ") + doc.NName + doc.D());
        checkHeader(doc);
        if (is601) {
            ParseIncome601(doc, shipment);
        } else {
            if (doc.DocType == QLatin1String("602"))
                ParseIncome602(doc, codes);
            else
                parse607(doc, codes);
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
