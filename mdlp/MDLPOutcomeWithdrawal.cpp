// Withdrawal schemes of outgoing invoices: 552 (withdrawal by type), 512 (sale without cash
// register), 531 (medical use); 705 (SGTINs not on balance) and the operation named after 511.
#include "mdlp/MDLPOutcomeFrame.h"

#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"

namespace TMDLPUtils {

using namespace Outcome;

namespace {


// Builds XML withdrawal documents for marked goods and hands each one to SendAndRecord with the
// ids of the marks it covers. The invoice routes read rows with ReadOutMarks, take document data
// from the header and the sender from a storage, then turn the rows into XML. The 552 route first
// collects its rows into lists and goes on through Send552, which, like Send705 and Send511, also
// takes ready lists. The checks come before SendAndRecord, so one refused mark stops the whole
// document.
const QString prefix552 = QStringLiteral("Ошибка (OutCome552): ");

// Column is joined into the SQL text because a column name cannot be a bound parameter, so it must
// come from fixed names in the code, as it does in both callers; the id is bound.
int reasonFlag(const QString& Column, qint64 ID_DOC_REASONS)
{
    return AsInteger(Internal::MDLPDM().QueryValue(QStringLiteral("select ") + Column + QStringLiteral(" from doc_reasons where id = :id"),
                                                   QVariantList{ID_DOC_REASONS}));
}

QString outcome552(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    // The select ends at an open iif(, which ReadOutMarks has to complete, so new columns belong
    // before it. Fields read later in this function must be listed here.
    const auto marks = ReadOutMarks(
        {QStringLiteral("select m.id,m.sent_type,m.id_out_invoices_rows,m.sgtin,m.boxnumber,m.io_status,t.id_goods, t.nds,t.price,"
                        "t.id_out_invoices,n.id_storage,cards.ismarking,iif("),
         false, true},
        ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    const auto header = OutHeader(*marks);
    const qint64 reason = header->FieldByName(QStringLiteral("ID_DOC_REASONS"))->AsLargeInt();
    const int type = reasonFlag(QStringLiteral("mdlp_withdrawal_type"), reason);
    // A zero type counts as not set and stops the withdrawal before anything is built; otherwise
    // the number itself becomes withdrawal_type, so 7 is sent as the text 7.
    if (type == 0)
        throw EMDLP(QStringLiteral("Не указан тип списания для основания: ") + QString::number(reason));
    const TOutDocument doc = OutDocument(*header, OPER_DT);
    // The sender comes from the storage of the first mark and serves the whole document, so the
    // cursor must stand on a row here; schemes 512 and 531 read the storage from the header
    // instead.
    marks->First();
    const TPlace sender = SenderStorage(marks->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt(), WriteOffNoPlace, true);
    QStringList sgtins, boxes;
    QList<qint64> ids;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
        const QString sgtin = f("SGTIN")->AsString();
        const QString box = f("BOXNUMBER")->AsString();
        // An SGTIN takes precedence: a row that has both numbers goes out as an SGTIN only, and
        // its box number is ignored. A row with neither aborts the run before anything is sent.
        if (!sgtin.isEmpty()) {
            CheckTracked(*marks, IsInvoiceID);
            sgtins << sgtin;
        } else if (!box.isEmpty()) {
            boxes << box;
        } else {
            throw Exception(NoMarkKindMessage(ID));
        }
        // Ids of both kinds go into one list, so two SGTIN rows and one box row give lists of 2
        // and 1 and three ids to record.
        ids << f("ID")->AsLargeInt();
    }
    // No check for an empty list is needed here, because Send552 throws when neither list yields a
    // line.
    return Send552(sender.ID_ORG, sgtins, boxes, ids, true, doc.Date, doc.Number, QString::number(type), sender.StorageID, doc.OperDT,
                   WF);
}

// The detail of a mark of scheme 512: cost and VAT of a whole package, the sold part of a smaller one.
QString detail512(TClientDataSet& Marks, qint64 ID)
{
    auto f = [&Marks](const char* Name) { return Marks.FieldByName(QLatin1String(Name)); };
    const QString sgtin = f("SGTIN")->AsString();
    const QString box = f("BOXNUMBER")->AsString();
    QString mark;
    if (!sgtin.isEmpty())
        mark = QStringLiteral("\t\t\t\t<sgtin>") + X(sgtin) + QStringLiteral("</sgtin>");
    else if (!box.isEmpty())
        mark = QStringLiteral("\t\t\t\t<sscc>") + X(box) + QStringLiteral("</sscc>");
    else
        throw EMDLP(NoMarkKindMessage(ID));
    const double price = f("PRICE")->AsFloat();
    // Cost and VAT are both derived from the row's price, while the quantity goes to SoldPart. A
    // null QUANTITY_DNMR is replaced by 1, so quantity 3 with a null there is passed as 3 and 1.
    return QStringLiteral("    <detail>") + CRLF + mark + CRLF + Line(Tab4, QStringLiteral("cost"), CostText(price))
           + Line(Tab4, QStringLiteral("vat_value"), VatText(price, f("NDS")->AsInteger()))
           + SoldPart(f("QUANTITY")->AsLargeInt(), f("QUANTITY_DNMR")->IsNull() ? 1 : f("QUANTITY_DNMR")->AsInteger())
           + QStringLiteral("\t\t\t</detail>") + CRLF;
}

QString outcome512(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    const auto marks = ReadOutMarks(
        {QStringLiteral("select m.id,m.sent_type,m.id_out_invoices_rows,m.sgtin,m.boxnumber,m.io_status,t.id_goods,t.nds,t.price,"
                        "t.quantity,t.quantity_dnmr,t.id_out_invoices,n.id_storage,cards.ismarking,iif("),
         false, false},
        ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    const auto header = OutHeader(*marks);
    const TOutDocument doc = OutDocument(*header, OPER_DT);
    const TPlace sender = SenderStorage(header->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt(), WriteOffNoPlace, true);
    QString items;
    QList<qint64> ids;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        CheckTracked(*marks, IsInvoiceID);
        items += detail512(*marks, ID);
        ids << marks->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    }
    // Each pass of the loop adds an id or throws, so an empty list means that the selection
    // returned no rows.
    if (ids.isEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    // The number tag is doc_number in this scheme but doc_num in 531 and 552. OperLine takes no
    // date here; the operation date goes to SendAndRecord as doc.OperDT.
    const QString text = Head(QStringLiteral("withdrawal_without_kkt"), 512) + Line(Tab2, QStringLiteral("subject_id"), sender.StorageID)
                         + OperLine + QStringLiteral("\t\t<sales>") + CRLF + QStringLiteral("\t\t<union>") + CRLF
                         + Line(Tab2, QStringLiteral("doc_number"), doc.Number) + Line(Tab2, QStringLiteral("doc_date"), DateText(doc.Date))
                         + items + QStringLiteral("\t\t</union>") + CRLF + QStringLiteral("\t\t</sales>") + CRLF
                         + Tail(QStringLiteral("withdrawal_without_kkt"));
    return SendAndRecord(sender.ID_ORG, text, doc.OperDT, WF, ids, {true, -1, QStringLiteral("512"), QString()});
}

QString outcome531(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    const auto marks = ReadOutMarks(
        {QStringLiteral("select m.id,m.sent_type,m.id_out_invoices_rows,m.sgtin,m.boxnumber,m.io_status,t.nds,t.id_goods,t.price,"
                        "t.id_out_invoices,n.id_storage,t.quantity,t.quantity_dnmr,cards.ismarking,iif("),
         true, false},
        ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN);
    const auto header = OutHeader(*marks);
    const qint64 reason = header->FieldByName(QStringLiteral("ID_DOC_REASONS"))->AsLargeInt();
    // Only a reason with a nonzero mdlp_rr may use this scheme. The flag is tested before the
    // document data and the sender are looked up.
    if (reasonFlag(QStringLiteral("mdlp_rr"), reason) == 0)
        throw EMDLP(QStringLiteral("Не указан основание: ") + QString::number(reason)
                    + QStringLiteral(" не помечено как основание для регистраторов выбытия, отправка 531 схемы невозможна"));
    const TOutDocument doc = OutDocument(*header, OPER_DT, false);
    const TPlace sender = SenderStorage(header->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt(), WriteOffNoPlace, true);
    QString items;
    QList<qint64> ids;
    for (marks->First(); !marks->Eof(); marks->Next()) {
        auto f = [&marks](const char* Name) { return marks->FieldByName(QLatin1String(Name)); };
        const QString sgtin = f("SGTIN")->AsString();
        // This scheme accepts SGTINs only: a row without one stops the document even if it has a
        // box number.
        if (sgtin.isEmpty())
            throw EMDLP(QStringLiteral("Не найден SGTIN в позиции с ID=") + QString::number(ID));
        CheckTracked(*marks, IsInvoiceID);
        // Each mark gets a union of its own here, whereas 512 puts all details into one. The sold
        // part follows the rule of detail512, with 1 in place of a null QUANTITY_DNMR.
        items += QStringLiteral("<union><sgtin>") + X(sgtin) + QStringLiteral("</sgtin>")
                 + SoldPart(f("QUANTITY")->AsLargeInt(), f("QUANTITY_DNMR")->IsNull() ? 1 : f("QUANTITY_DNMR")->AsInteger())
                 + QStringLiteral("</union>") + CRLF;
        ids << f("ID")->AsLargeInt();
    }
    if (ids.isEmpty())
        throw EMDLP(NoMarksMessage(IsInvoiceID, ID));
    const QString text = Head(QStringLiteral("health_care"), 531, QStringLiteral("  "))
                         + Line(Tab2, QStringLiteral("subject_id"), sender.StorageID) + OperLine
                         + Line(Tab2, QStringLiteral("doc_date"), DateText(doc.Date)) + Line(Tab2, QStringLiteral("doc_num"), doc.Number)
                         + QStringLiteral("    <order_details>") + CRLF + items + QStringLiteral("    </order_details>") + CRLF
                         + Tail(QStringLiteral("health_care"), QStringLiteral("  "));
    return SendAndRecord(sender.ID_ORG, text, doc.OperDT, WF, ids, {true, -1, QStringLiteral("531"), QString()});
}

// The not_on_balance document of 705, recorded under DocType.
QString send705(qint64 ID_ORG, const QStringList& ArrSGTIN, const QList<qint64>& ArrMarks, bool IsOut,
                const QString& SenderStorageID, const QDateTime& OPER_DT, TMyWait* WF, const QString& DocType)
{
    QString items;
    for (const QString& s : ArrSGTIN)
        items += Line(Tab4, QStringLiteral("sgtin"), s);
    // An empty SGTIN list is refused here; ArrMarks is not compared with it, so the caller must
    // pass ids that belong to the same marks.
    if (items.isEmpty())
        throw Exception(QStringLiteral("Список марок пуст"));
    // The root tag and scheme number stay those of 705 whatever DocType is; that value goes only
    // to SendAndRecord.
    const QString text = Head(QStringLiteral("not_on_balance"), 705) + Line(Tab2, QStringLiteral("subject_id"), SenderStorageID)
                         + OperLine + QStringLiteral("\t\t<order_details>") + CRLF + items + QStringLiteral("\t\t</order_details>")
                         + CRLF + Tail(QStringLiteral("not_on_balance"));
    return SendAndRecord(ID_ORG, text, OperDateOrNow(OPER_DT), WF, ArrMarks, {IsOut, -1, DocType, QString()});
}

} // namespace

QString Outcome552(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    return Run(prefix552, [&] { return outcome552(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

// Sends ready lists of marks as one 552 document. WithdrawalType is written as given, without the
// zero check that outcome552 makes, so a direct caller must supply a usable one. ArrMarks holds
// the ids to record and must match the two lists.
QString Send552(qint64 ID_ORG, const QStringList& ArrSGTIN, const QStringList& ArrSSCC, const QList<qint64>& ArrMarks,
                bool IsOut, const QDate& DateDoc, const QString& NumberDoc, const QString& WithdrawalType,
                const QString& SenderStorageID, const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(prefix552, [&] {
        QString items;
        for (const QString& s : ArrSGTIN)
            items += Line(Tab4, QStringLiteral("sgtin"), s);
        for (const QString& s : ArrSSCC)
            items += Line(Tab4, QStringLiteral("sscc"), s);
        // Either list may be empty, but not both: without a single line the document would have an
        // empty order_details block.
        if (items.isEmpty())
            throw Exception(QStringLiteral("Список марок пуст"));
        const QString text = Head(QStringLiteral("withdrawal"), 552) + Line(Tab2, QStringLiteral("subject_id"), SenderStorageID)
                             + OperLine + Line(Tab2, QStringLiteral("doc_num"), NumberDoc)
                             + Line(Tab2, QStringLiteral("doc_date"), DateText(DateDoc))
                             + Line(QStringLiteral("    "), QStringLiteral("withdrawal_type"), WithdrawalType)
                             + QStringLiteral("\t\t<order_details>") + CRLF + items + QStringLiteral("\t\t</order_details>") + CRLF
                             + Tail(QStringLiteral("withdrawal"));
        // The date is settled here because the OPER_DT of a direct caller has not passed through
        // OutDocument, as that of outcome552 has.
        return SendAndRecord(ID_ORG, text, OperDateOrNow(OPER_DT), WF, ArrMarks, {IsOut, -1, QStringLiteral("552"), QString()});
    });
}

QString Outcome512(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome512): "),
               [&] { return outcome512(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

QString Outcome531(qint64 ID, bool IsInvoiceID, bool OnlyIsMarked, bool OnlyNew, bool OnlyGoodSGTIN, const QDateTime& OPER_DT,
                   TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome531): "),
               [&] { return outcome531(ID, IsInvoiceID, OnlyIsMarked, OnlyNew, OnlyGoodSGTIN, OPER_DT, WF); });
}

QString Send705(qint64 ID_ORG, const QStringList& ArrSGTIN, const QList<qint64>& ArrMarks, bool IsOut,
                const QString& SenderStorageID, const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome705): "), [&] {
        return send705(ID_ORG, ArrSGTIN, ArrMarks, IsOut, SenderStorageID, OPER_DT, WF, QStringLiteral("705"));
    });
}

// Sends the same not_on_balance document as Send705, with scheme number 705 in its head; only the
// recorded type and the error prefix say 511.
QString Send511(qint64 ID_ORG, const QStringList& ArrSGTIN, const QList<qint64>& ArrMarks, bool IsOut,
                const QString& SenderStorageID, const QDateTime& OPER_DT, TMyWait* WF)
{
    return Run(QStringLiteral("Ошибка (OutCome511): "), [&] {
        return send705(ID_ORG, ArrSGTIN, ArrMarks, IsOut, SenderStorageID, OPER_DT, WF, QStringLiteral("511"));
    });
}

} // namespace TMDLPUtils
