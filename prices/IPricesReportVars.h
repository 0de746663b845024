// The report manager with variables and a preselected report, for the price-list windows that
// print documents (the reports subsystem stands above them): the program registers it
// (TRegistration<IPricesReportVars>, app/main.cpp).
#ifndef PRICES_IPRICESREPORTVARS_H
#define PRICES_IPRICESREPORTVARS_H

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QObject;
class TDataSet;

class IPricesReportVars
{
public:
    virtual ~IPricesReportVars() = default;
    // Runs the manager's dialog over Data with the variables; Report and ReportType (the
    // manager's type as an integer, -1 for its own default) preselect and return the choice. True
    // when a report was printed.
    virtual bool ExecuteReportGroup(QObject* Owner, const QString& GroupName, TDataSet* Data,
                                    const QList<QPair<QString, QVariant>>& Variables, QString& Report, int& ReportType) = 0;
};

// The row destinations of the state register search and of the register of maximum prices.
class IInterfaceGRLSRowDestination
{
public:
    virtual ~IInterfaceGRLSRowDestination() = default;
    virtual bool IsOpened() = 0;
    virtual void AddRowFromGRLS(const QString& pName, const QString& pForm, bool NewRow, const QString& pNameProducer,
                                const QString& pNameCountry, const QString& pAddressProducer, const QString& pMNN,
                                const QString& pRegNumber) = 0;
};
#define IInterfaceGRLSRowDestination_iid "{5B1E63C4-0C7A-4E0B-9C53-2A8E5E7D1F31}"
Q_DECLARE_INTERFACE(IInterfaceGRLSRowDestination, IInterfaceGRLSRowDestination_iid)

class IInterfaceProducerReestrRowDestination
{
public:
    virtual ~IInterfaceProducerReestrRowDestination() = default;
    virtual bool IsOpened() = 0;
    virtual void SetRowFromProducerReestr(bool NewRow, const QString& pBarcode) = 0;
};
#define IInterfaceProducerReestrRowDestination_iid "{9D4C2B71-6E3F-4F8A-A2D5-7C1B0E4F6A92}"
Q_DECLARE_INTERFACE(IInterfaceProducerReestrRowDestination, IInterfaceProducerReestrRowDestination_iid)

#endif // PRICES_IPRICESREPORTVARS_H
