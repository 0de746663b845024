/*
 * Copies a TRefBookReport into a TRepoManager and executes it; a report file name takes precedence
 * over the group, and the Mode's number is passed to Execute unchanged.
 */
#include "reports/RefBooksReportsUnit.h"

#include "reports/RepoManagerUnit.h"

void TRefBooksReports::ExecuteReport(QObject* Owner, const TRefBookReport& Report)
{
    TRepoManager manager(Owner);
    if (!Report.ReportFileName.isEmpty())
        manager.SetReportFileName(Report.ReportFileName);
    else
        manager.GroupName = Report.GroupName;
    manager.SetDataSet(Report.DataSet);
    manager.OnNeedData = Report.OnNeedData;
    manager.QRFormClass = Report.QRFormClass;
    for (const auto& [name, value] : Report.Variables)
        manager.SetVariable(name, value);
    manager.Execute(int(Report.Mode));
}
