// The rows of the export register around an upload of our EGAIS documents.
#include "marking/EgaisOut_p.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QDateTime>

namespace egaisout {

QString SchemaUri(const QString& Name)
{
    return QStringLiteral("http://fsrar.ru/WEGAIS/") + Name;
}

QString XsiUri()
{
    return QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
}

// Local time in 24-hour form down to the second, largest unit first, so log copies sort by name in
// the order they were made.
QString LogStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hhmmss"));
}

// An empty result means the answer is accepted. The order matters: without a root element the
// other flags tell nothing, and an error reported by the module is preferred to the general
// "unexpected answer". A missing signature counts as a refusal only when NeedSign is set.
QString RefusalText(const TEgaisUploadAnswer& Answer, bool NeedSign)
{
    if (!Answer.HasRoot)
        return QStringLiteral("Ошибка: ") + Answer.Text;
    if (Answer.HasError)
        return QStringLiteral("Транспортный модуль вернул ошибку: ") + Answer.Error;
    if (!Answer.HasUrl || (NeedSign && !Answer.HasSign))
        return QStringLiteral("Неожиданный ответ от транспортного модуля: ") + Answer.Text;
    return {};
}

QByteArray Zip(const QList<QPair<QString, QByteArray>>& Items)
{
    // The archive is built up item by item, each call taking the result of the one before; an
    // empty list gives an empty array.
    QByteArray zip;
    for (const auto& item : Items)
        zip = EgaisPackAdd(zip, item.first, item.second);
    return zip;
}

namespace egaisOutCommon {
namespace {

QVariant orNull(const QString& Text)
{
    return Text.isEmpty() ? QVariant() : QVariant(Text);
}

} // namespace
} // namespace egaisOutCommon

// Returns the id of the new register row. The transaction is committed before the return, so the
// row already stands in the database when the caller starts its upload.
qint64 InsertRegisterRow(TDM& Dm, const TRegisterRow& Row)
{
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // Without a date and time of its own the row takes the server's.
    const bool ownTime = !Row.DateDoc.isNull();
    q.setSQL(QStringLiteral("insert into export_docs_egais (id, doc_type, date_doc, time_doc, number_doc, id_out_invoices, "
                            "transportid, packdata) values (:id, :doc_type, ")
             + (ownTime ? QStringLiteral(":date_doc, :time_doc") : QStringLiteral("current_date, current_time"))
             + QStringLiteral(", :number_doc, :id_out_invoices, :transportid, :packdata) returning id"));
    // An ID of 0 is bound as null. The id the row really has is read back through "returning id"
    // and used for the positions below.
    q.setParam(QStringLiteral("id"), Row.ID ? QVariant(Row.ID) : QVariant());
    q.setParam(QStringLiteral("doc_type"), Row.DocType);
    // The placeholders :date_doc and :time_doc are in the SQL only under this condition, so the
    // binding must follow the same test.
    if (ownTime) {
        q.setParam(QStringLiteral("date_doc"), Row.DateDoc);
        q.setParam(QStringLiteral("time_doc"), Row.TimeDoc);
    }
    q.setParam(QStringLiteral("number_doc"), Row.NumberDoc);
    q.setParam(QStringLiteral("id_out_invoices"), Row.OutInvoiceID ? QVariant(Row.OutInvoiceID) : QVariant());
    q.setParam(QStringLiteral("transportid"), egaisOutCommon::orNull(Row.TransportID));
    q.setParam(QStringLiteral("packdata"), Row.PackData);
    q.execute();
    const qint64 id = q.value(0).toLongLong();
    q.close();
    if (!Row.Positions.isEmpty()) {
        TFbQuery rows(&tr);
        rows.setSQL(QStringLiteral("insert into export_docs_egais_rows (id_export_docs_egais, quantity, code, bregid) "
                                   "values (:id, :quantity, :code, :bregid)"));
        // Parameters go by place here: 0 id, 1 quantity, 2 code, 3 bregid, in the order of the
        // values list. A zero quantity and empty texts are stored as null.
        for (const auto& p : Row.Positions) {
            rows.setParam(0, id);
            rows.setParam(1, p.Quantity == 0 ? QVariant() : QVariant(p.Quantity));
            rows.setParam(2, egaisOutCommon::orNull(p.Code));
            rows.setParam(3, egaisOutCommon::orNull(p.BRegID));
            rows.execute();
        }
    }
    // One commit covers the register row and its positions, so neither is stored without the
    // other.
    scope.commit();
    return id;
}

void CompleteRegisterRow(TDM& Dm, qint64 ID, const QString& TransportID, const QByteArray& PackData)
{
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("update export_docs_egais set transportid = :transportid, packdata = :packdata where id = :id"));
    q.setParam(QStringLiteral("transportid"), TransportID);
    q.setParam(QStringLiteral("packdata"), PackData);
    q.setParam(QStringLiteral("id"), ID);
    q.execute();
    // Checked before the commit: if the row has vanished since the insert, the update touches
    // nothing and the caller must hear of it, or the transport id would be lost silently.
    if (q.rowsAffected() != 1)
        throw Exception(QStringLiteral("Не найдена запись журнала документов ЕГАИС с ID=") + QString::number(ID));
    scope.commit();
}

void RemoveRegisterRow(TDM& Dm, qint64 ID)
{
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // Positions go before the row they point to, so none refers to a deleted parent. A row that is
    // already gone is no error here.
    q.setSQL(QStringLiteral("delete from export_docs_egais_rows where id_export_docs_egais = :id"));
    q.setParam(0, ID);
    q.execute();
    q.setSQL(QStringLiteral("delete from export_docs_egais where id = :id"));
    q.setParam(0, ID);
    q.execute();
    scope.commit();
}

// Expects RowID to be a committed register row. Returns the transport id after the module has
// accepted the document and the row has been completed with it.
QString SendRecorded(TDM& Dm, qint64 RowID, const QString& Path, const QString& Name, const QByteArray& Xml)
{
    const TEgaisReply reply = TEgaisTransport().Upload(Path, QStringLiteral("@QueryParameters.xml"), Xml);
    QString transportID;
    // This block covers only failures up to acceptance. A reply that is not Done is thrown inside
    // it on purpose of the handler: it takes the same way out as a refusal, removing the row and
    // passing the error on.
    try {
        if (!reply.Done)
            throw EEgaisTransport(
                QStringLiteral("Ошибка: Не могу отправить данные в транспортный модуль. Проверьте функциональность модуля"));
        transportID = CheckEgaisUploadAnswer(ParseEgaisUploadAnswer(reply.Body), true);
    } catch (...) {
        // Refused or never arrived: the document is not in the module.
        RemoveRegisterRow(Dm, RowID);
        throw;
    }
    // Kept apart from the block above because the module now has the document: removing the row at
    // this point would lose the trace of a sent document. For Name "WayBill" the new pack holds
    // WayBill.xml and WayBillAnswer.xml and replaces the one stored at the insert.
    try {
        CompleteRegisterRow(Dm, RowID, transportID,
                            Zip({{Name + QStringLiteral(".xml"), Xml}, {Name + QStringLiteral("Answer.xml"), reply.Body}}));
    } catch (const std::exception& e) {
        // Accepted by the module: the row stays with the document, the id goes to the user.
        throw Exception(QStringLiteral("Документ принят транспортным модулем (") + transportID
                        + QStringLiteral("), но ответ не сохранен в журнале отправленных документов: ")
                        + ExceptionMessage(e));
    }
    return transportID;
}

} // namespace egaisout
