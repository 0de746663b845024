// The report manager as the multi-price window uses it (the reports subsystem stands above the
// price lists): the program registers it (TRegistration<IMultiPriceReports>, app/main.cpp).
#ifndef PRICES_IMULTIPRICEREPORTS_H
#define PRICES_IMULTIPRICEREPORTS_H

#include <QString>

class QObject;
class TDataSet;

class IMultiPriceReports
{
public:
    virtual ~IMultiPriceReports() = default;
    // The report manager of the group with Data as its dataset (choice, preview, print, design).
    virtual void ExecuteReportGroup(QObject* Owner, const QString& GroupName, TDataSet* Data) = 0;
};

#endif // PRICES_IMULTIPRICEREPORTS_H
