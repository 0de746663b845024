// The report manager as the reference books print through it (the reports subsystem stands above
// them): the program registers it (TRegistration<IRefBooksReports>, app/main.cpp); while none is
// registered the windows say that reports are not in this build.
#ifndef REFBOOKS_REFBOOKSREPORTS_H
#define REFBOOKS_REFBOOKSREPORTS_H

#include "core/Application.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TDataSet;

// The manager's modes (its Execute codes).
enum class TRefBookReportMode { Choose = 0, Print = 1, Preview = 2, Design = 3 };

struct TRefBookReport
{
    QString GroupName;        // the report group
    QString ReportFileName;   // instead of the group: a report file, its group, variant and kind
    TDataSet* DataSet = nullptr;
    TNotifyProc OnNeedData;   // the data request, raised before the report uses its data
    QString QRFormClass;      // the QuickReport print form (QRFormClass::Register), or ""
    QList<QPair<QString, QVariant>> Variables;
    TRefBookReportMode Mode = TRefBookReportMode::Choose;
};

class IRefBooksReports
{
public:
    virtual ~IRefBooksReports() = default;
    // Runs the report manager, owned by Owner while it runs; it shows its errors itself.
    virtual void ExecuteReport(QObject* Owner, const TRefBookReport& Report) = 0;
};

#endif // REFBOOKS_REFBOOKSREPORTS_H
