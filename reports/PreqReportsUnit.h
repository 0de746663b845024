// The report manager for the requests to suppliers (prices/PreqExportLinks.h): registered at start
// (app/main.cpp).
#ifndef REPORTS_PREQREPORTSUNIT_H
#define REPORTS_PREQREPORTSUNIT_H

#include "prices/PreqExportLinks.h"

class TPreqReports final : public IPreqReports
{
public:
    // ReportName may carry the kind's prefix ("FR: ", "QR: ", "XLS: "); without one the variant
    // is a band report (".FR3").
    void ExportReport(QObject* Owner, const QString& GroupName, const QString& ReportName,
                      const QList<QPair<QString, QVariant>>& Variables, TDataSet* Data,
                      const QString& FileName) override;
    void ShowReport(QObject* Owner, const QString& GroupName, const QList<QPair<QString, QVariant>>& Variables,
                    TDataSet* Data, TDataSet* SubData) override;
};

#endif // REPORTS_PREQREPORTSUNIT_H
