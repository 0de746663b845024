// The state of one run of ImportEgaisDocuments shared by its passes (EgaisImport*.cpp).
#ifndef MARKING_EGAISIMPORT_P_H
#define MARKING_EGAISIMPORT_P_H

#include "core/Exception.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "marking/EgaisImportXml.h"
#include "marking/EgaisTransport.h"

#include <QDomDocument>
#include <QStringList>
#include <memory>

class TDM;

// The source tag of imported waybills.
inline const QString EgaisSysTag = QStringLiteral("ЕГАИС");
inline QVariant EgaisTextOrNull(const QString& S) { return S.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(S); }

// A document the run leaves in the module; its message is the log line.
class EEgaisRefused : public Exception
{
public:
    using Exception::Exception;
};

struct TEgaisCounter
{
    int Total = 0, Accepted = 0, Deleted = 0;
};

// Positional parameter values from First on.
void EgaisSetParams(TFbQuery& Query, const QVariantList& Values, int First = 0);

// What Read returns; a reader's refusal (Exception) becomes the run's refusal.
template <typename F>
auto EgaisReadOrRefuse(F Read)
{
    try {
        return Read();
    } catch (const EEgaisRefused&) {
        throw;
    } catch (const Exception& e) {
        throw EEgaisRefused(e.message());
    }
}

class TEgaisImportRun
{
public:
    TEgaisImportRun(TDM& Dm, const QString& BaseUrl);
    ~TEgaisImportRun();

    // The whole run; the log's lines.
    QStringList Run();

private:
    void Line(const QString& Text) { FLog << Text; }
    void CountPass(const QList<TEgaisListItem>& Items);
    void Summary();

    // The document's bytes; EEgaisRefused(FailText + address) when it cannot be had.
    QByteArray Fetch(const QString& Url, const QString& FailText);
    QDomDocument Parse(const QByteArray& Data, const QString& Url);
    // Deletes an accepted document when the setting says so; Warning + address when that fails.
    void DeleteFromModule(const QString& Url, const QString& Warning, TEgaisCounter& Counter);
    // The id that "select ... where x = :p" gives, 0 for none (in the run's transaction).
    qint64 FindId(const QString& Sql, const QVariantList& Params);
    // The archive that "select packdata ... where id = :id" gives, empty for none or null.
    QByteArray ReadPack(const QString& Sql, qint64 Id);
    // A statement with positional parameters in the run's transaction.
    void Exec(const QString& Sql, const QVariantList& Params);
    // Marks the outgoing document that a rests or barcode reply answers ("select id ... where
    // transportid"), or says it is not found; Sql's last parameter is the id.
    void MarkRequestAnswered(const TEgaisListItem& Item, const QString& Sql, QVariantList Params);
    // "Ошибка: в тикете ... не указан параметр replyid ..." when the item has none.
    void NeedReplyId(const TEgaisListItem& Item);

    void ImportWayBill(const TEgaisListItem& Item);
    void StoreWayBill(const TEgaisWaybill& Wb, const QString& Url, const QByteArray& Data);
    void ImportCard(const TEgaisListItem& Item);
    void ImportHistory(const TEgaisListItem& Item);
    void ImportTicket(const TEgaisListItem& Item);
    void ImportRests(const TEgaisListItem& Item);
    void ImportBarcodes(const TEgaisListItem& Item);
    // The outgoing document that TransportId names, 0 when none.
    qint64 ExportDocId(const QString& TransportId);

    TDM& FDM;
    TEgaisTransport FTransport;
    QStringList FLog;
    bool FDeleteAfterRead = true;
    bool FVolumeAddToName = true;
    bool FRTLLogs = false;

    int FDocuments = 0, FUnknownElements = 0, FUnknownDocuments = 0;
    TEgaisCounter FWayBills, FCards, FHistories, FTickets, FRests, FBarcodes;

    // The run's write transaction (read committed) and its prepared statements.
    TFbTransaction FTr;
    std::unique_ptr<TFbQuery> FHeader, FRow, FMark, FRestsInsert;
};

#endif // MARKING_EGAISIMPORT_P_H
