// The permissive-mode client as the invoice windows' GIS MT check sees it (IGisMTCashChecks):
// the client's exceptions become the outcomes the check tells apart. The program holds one
// TGisMTCashChecksRegistration for its lifetime.
#ifndef MARKING_GISMTCASHINVOICECHECKS_H
#define MARKING_GISMTCASHINVOICECHECKS_H

#include "invoices_in/InInvoiceGisMTCheck.h"

class TGisMTCashInvoiceChecks : public IGisMTCashChecks
{
public:
    QString GetESMAddress() override;
    QString GetToken(qint64 ID_ORG) override;
    void CheckHosts(const QString& Token, bool Reset, bool ClearLocks) override;
    TGisMTQueryOutcome QueryMarkInfo(const QString& Token, const QStringList& MarkValues, QString& ResultSource,
                                     QStringList& ResultList) override;
    TGisMTQueryOutcome QueryMarkInfoESM(const QStringList& MarkValues, QString& ResultSource,
                                        QStringList& ResultList) override;
    QString GetErrorMessage(int ErrorCode) override;
    void SetLockingServer(const QString& Host, const QDateTime& LockedDT, const QDateTime& LockedDTTo,
                          bool AutoLock) override;
    bool RestartHostsQuery(qint64 Storage) override;
    int GetAutobanInterval() override;
};

class TGisMTCashChecksRegistration
{
public:
    TGisMTCashChecksRegistration() = default;
    TGisMTCashChecksRegistration(const TGisMTCashChecksRegistration&) = delete;
    TGisMTCashChecksRegistration& operator=(const TGisMTCashChecksRegistration&) = delete;

private:
    TGisMTCashInvoiceChecks m_checks;
    TRegistration<IGisMTCashChecks> m_registration{&m_checks};
};

#endif // MARKING_GISMTCASHINVOICECHECKS_H
