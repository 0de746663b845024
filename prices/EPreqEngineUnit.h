// The statuses of suppliers' internet orders: an incoming invoice that carries an order's
// information (IN_INVOICES.INFO_PREQ) is reported back to the supplier's system, receipt first,
// then sale or return, by the function EPREQ_EXPORT_STATUS of the supplier's own script. Each
// answer is stored per invoice (IN_INVOICES_EPREQ) and journalled (IN_INVOICES_EPREQ_JOURNAL).
// Four parameters per supplier (additional values of the organisation) configure it.
#ifndef PRICES_EPREQENGINEUNIT_H
#define PRICES_EPREQENGINEUNIT_H

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class TClientDataSet;
class TDataSet;
class TDM;
class TfsScript;
class TMyWait;

class TEPreqEngine
{
public:
    TEPreqEngine() = delete;

    // The functions given Dm read and write through that data module.
    // Sends one status (1 receipt, 2 sale, 3 return) of the invoice through its supplier's
    // script, stores the answer, and returns the script's result. Script: a script object to
    // reuse (loaded again only when it holds another file), or nullptr for one of the call's own.
    static bool ExportStatus(TDM& Dm, int STATUS_TYPE, qint64 ID_INVOICE, TfsScript* Script = nullptr);
    // Stores the status and a journal row in one transaction; the texts are trimmed, cut to their
    // columns and stored as NULL when empty.
    static void SaveStatus(TDM& Dm, int STATUS_TYPE, qint64 ID_INVOICE, const QDateTime& STATUS_DT, int STATUS_RESULT,
                           const QString& STATUS_RESULT_TEXT, const QString& STATUS_ERROR_MESSAGE);
    static void SaveLog(const QString& Msg);
    // Both passes over the storages (";" or "," between ids; the workstation's storage added with
    // FilterDefaultStorage). Never raises: an error ends the run, is logged, and gives false.
    static bool AutoExportStatusAll(TDM& Dm, bool FilterDefaultStorage, const QString& FilterStorages, TMyWait* WF = nullptr);
    // The invoices of internet orders with their statuses. FilterStorageList: storage ids
    // separated by ","; anything else is refused.
    static std::unique_ptr<TClientDataSet> ListOpen(TDM& Dm, const QString& FilterStorageList, qint64 FilterID_Supplier,
                                                    int FilterStatusOutputIndex, int FilterDTAcceptedIndex,
                                                    const QDate& FilterMinDate, const QDate& FilterMaxDate,
                                                    int FilterInStatusIndex, int FilterOutStatusIndex, int OrderIndex,
                                                    TMyWait* WF = nullptr);
    static std::unique_ptr<TClientDataSet> JournalOpen(TDM& Dm, qint64 ID_INVOICE, TMyWait* WF = nullptr);
    static void CheckNameFields(TDataSet* DS);
    static bool DocReasonIsEPREQ(TDM& Dm, qint64 ID_ORG, qint64 ID_DOC_REASON, const QString& CODE_DOC_REASON);

    static QString GetStatusResultName(const QString& Value);
    static QString GetInOutTypeName(const QString& Value);
    static QString GetStatusResultNameSQL(const QString& FieldName);
    static QString GetInOutTypeNameSQL(const QString& FieldName);

    static QString GetParamScriptName(TDM& Dm, qint64 ID_ORG);
    static void SetParamScriptName(TDM& Dm, qint64 ID_ORG, const QString& Value);
    static QString GetParamDocReasons(TDM& Dm, qint64 ID_ORG);
    static void SetParamDocReasons(TDM& Dm, qint64 ID_ORG, const QString& Value);
    // A null date when empty or unreadable.
    static QDate GetParamFirstDate(TDM& Dm, qint64 ID_ORG);
    static void SetParamFirstDate(TDM& Dm, qint64 ID_ORG, const QDate& Value);
    static bool GetParamAutoExportInCash(TDM& Dm, qint64 ID_ORG);
    static void SetParamAutoExportInCash(TDM& Dm, qint64 ID_ORG, bool Value);

    // The items of a reasons list: split at ";" and ",", trimmed, one pair of quotes removed,
    // the first "*" read as "%"; empty items dropped.
    static QStringList DocReasonItems(const QString& Value);
};

#endif // PRICES_EPREQENGINEUNIT_H
