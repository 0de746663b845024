// The GIS MT check of an invoice's marks ("ГИС ?" of the invoice windows): the marks' full texts go
// to the permissive-mode client in batches of 100, each answer is written into the check columns
// of its own batch's marks, and the marks with remarks are reported. The client belongs to a
// higher library, which registers it (TRegistration<IGisMTCashChecks>).
#ifndef INVOICES_IN_ININVOICEGISMTCHECK_H
#define INVOICES_IN_ININVOICEGISMTCHECK_H

#include "core/ScopedValue.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class TClientDataSet;
class TLogFile;
class IWaitWindow;

// How one query of the client ended.
struct TGisMTQueryOutcome
{
    enum class TKind
    {
        Ok,
        HostDown,  // a transport failure of a named host
        Transport, // a transport failure without a host
        NoHosts,   // no host left that is not locked
        Failed     // any other failure
    };
    TKind Kind = TKind::Ok;
    QString Host;
    QString Message;
    QString ResultData; // the answer of a transport failure
};

// What the check needs of the permissive-mode client.
class IGisMTCashChecks
{
public:
    virtual ~IGisMTCashChecks() = default;
    // The workstation's address of the local ESM module; empty: the online way.
    virtual QString GetESMAddress() = 0;
    // The permissive-mode token valid now (ID_ORG 0: the current storage); empty when none.
    virtual QString GetToken(qint64 ID_ORG) = 0;
    // Refreshes the host list; throws Exception.
    virtual void CheckHosts(const QString& Token, bool Reset, bool ClearLocks) = 0;
    // At most 100 codes; ResultList gets the Name=Value lines of the answer.
    virtual TGisMTQueryOutcome QueryMarkInfo(const QString& Token, const QStringList& MarkValues, QString& ResultSource,
                                             QStringList& ResultList) = 0;
    virtual TGisMTQueryOutcome QueryMarkInfoESM(const QStringList& MarkValues, QString& ResultSource,
                                                QStringList& ResultList) = 0;
    virtual QString GetErrorMessage(int ErrorCode) = 0;
    virtual void SetLockingServer(const QString& Host, const QDateTime& LockedDT, const QDateTime& LockedDTTo,
                                  bool AutoLock) = 0;
    // Asks whether to re-scan every host; true when they were scanned again. Throws Exception.
    virtual bool RestartHostsQuery(qint64 Storage) = 0;
    virtual int GetAutobanInterval() = 0;
};

// The remarks of the group of answer lines "mark<Index>." + field (names without regard to case),
// joined by ", "; empty when none. IsOwner: the outgoing window's check of "isowner".
QString GisMTMarkRemarks(const QHash<QString, QString>& Lines, int Index, bool IsOwner, IGisMTCashChecks& Client,
                         QString* Cis = nullptr);
// The answer lines as a look-up by lower-case name (the first line of a name wins).
QHash<QString, QString> GisMTAnswerLines(const QStringList& ResultList);
// True unless the trimmed text is empty or "0", "-", "FALSE", "НЕТ", "ЛОЖЬ", "NO", "NONE", "NULL".
bool GisMTBool(const QString& Text);

// One run of the check over an invoice's marks and rows.
class TInvoiceGisMTCheck
{
public:
    static constexpr int BatchSize = 100;

    // Marks: BARCODE, IDPRIMARY, GISMT_CHECKED, GISMT_CHECK_INFO; Rows: IDPRIMARY, NAME.
    TInvoiceGisMTCheck(TClientDataSet* Marks, TClientDataSet* Rows);
    virtual ~TInvoiceGisMTCheck();

    qint64 Storage = 0;      // whose token the online way takes
    QString NumberDoc;       // for the report's heading
    QDate DateDoc;
    bool Outgoing = false;   // also reports marks that are not ours

    // Runs the whole command; the client registered, or Client when given.
    void Execute(IGisMTCashChecks* Client = nullptr);

    // What the last run found.
    int MarksWithRemarks() const { return FRemarked; }
    const QString& Report() const { return FReport; }

protected:
    // A notice to the user (kinds of services/NoticeHook.h); a desktop notice by default.
    virtual void Notice(int Kind, const QString& Text, const QString& Header);
    // The report of the marks with remarks; the log viewer by default.
    virtual void ShowReport(const QString& Text, const QString& Caption);

private:
    bool queryBatch(IGisMTCashChecks& Client, const QStringList& Batch, QStringList& Result);
    bool stopped();
    void endStopped(const QString& LogText);
    void applyBatch(IGisMTCashChecks& Client, const QStringList& Batch, const QStringList& Result);
    void fail(const QString& Text);
    void log(const QString& Text);

    TClientDataSet* FMarks;
    TClientDataSet* FRows;
    std::unique_ptr<TLogFile> FLog;
    std::unique_ptr<IWaitWindow> FWait;
    int FCodes = 0;
    int FRemarked = 0;
    QString FReport;
    QString FLastName;
};

#endif // INVOICES_IN_ININVOICEGISMTCHECK_H
