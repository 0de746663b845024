// The exporters as the outgoing invoice window's "Экспорт" sees them (IOutInvoiceExports): the
// automatic export, the family package and the accounting format with their settings windows, and
// the users' export scripts. The program holds one TOutInvoiceExportsRegistration for its lifetime.
#ifndef EXCHANGE_OUTINVOICEEXPORTSUNIT_H
#define EXCHANGE_OUTINVOICEEXPORTSUNIT_H

#include "invoices_in/InvoiceStateClients.h"

class TDM;

class TOutInvoiceExports : public IOutInvoiceExports
{
public:
    // Module: the data module to export from; nullptr: the program's at the time of the call.
    explicit TOutInvoiceExports(TDM* Module = nullptr) : FModule(Module) {}

    QString AutoExport(const QList<qint64>& IDs) override;
    bool ExportWithSettings(bool Ostrel, qint64 InvoiceID, QWidget* Owner) override;
    QString ExportScript(qint64 InvoiceID, const QString& ScriptFile, const QString& ScriptName, TDataSet* Rows,
                         bool& NeedReopen) override;

private:
    TDM& module() const;
    TDM* FModule;
};

class TOutInvoiceExportsRegistration
{
public:
    TOutInvoiceExportsRegistration() = default;
    TOutInvoiceExportsRegistration(const TOutInvoiceExportsRegistration&) = delete;
    TOutInvoiceExportsRegistration& operator=(const TOutInvoiceExportsRegistration&) = delete;

private:
    TOutInvoiceExports m_exports;
    TRegistration<IOutInvoiceExports> m_registration{&m_exports};
};

#endif // EXCHANGE_OUTINVOICEEXPORTSUNIT_H
