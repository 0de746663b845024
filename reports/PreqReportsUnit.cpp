/*
 * Runs the reports for supplier requests by filling a TRepoManager, made for the call, with the
 * group, variables and data, and then executing it. ExportReport writes one named variant to a
 * file and throws if no file appears; ShowReport names no variant.
 */
#include "reports/PreqReportsUnit.h"

#include "core/Exception.h"
#include "reports/RepoManagerUnit.h"

#include <QFile>

void TPreqReports::ExportReport(QObject* Owner, const QString& GroupName, const QString& ReportName,
                                const QList<QPair<QString, QVariant>>& Variables, TDataSet* Data,
                                const QString& FileName)
{
    TRepoManager manager(Owner);
    manager.GroupName = GroupName;
    const TReportTypes kind = GetReportTypeFromCaption(ReportName);
    // A name whose kind is not recognised is run as rtFR.
    manager.CurrentReportType = kind == TReportTypes::rtNone ? TReportTypes::rtFR : kind;
    manager.CurrentReportName = RemoveReportTypePrefix(ReportName).trimmed();
    for (const auto& [name, value] : Variables)
        manager.SetVariable(name, value);
    manager.SetDataSet(Data);
    manager.ExportFileName = FileName;
    // A file left from an earlier run would pass the existence check below even if this export
    // failed, so it is removed first.
    QFile::remove(FileName);
    manager.Execute(5);
    // The manager shows its errors itself; the request must not go out without its attachment.
    if (!QFile::exists(FileName))
        throw Exception(QStringLiteral("Не удалось выгрузить печатную форму \"") + ReportName
                        + QStringLiteral("\" в файл ") + FileName);
}

void TPreqReports::ShowReport(QObject* Owner, const QString& GroupName, const QList<QPair<QString, QVariant>>& Variables,
                              TDataSet* Data, TDataSet* SubData)
{
    TRepoManager manager(Owner);
    manager.GroupName = GroupName;
    for (const auto& [name, value] : Variables)
        manager.SetVariable(name, value);
    manager.SetDataSet(Data);
    if (SubData)
        manager.SetSubDataSet(SubData);
    manager.Execute(0);
}
