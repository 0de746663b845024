// The report module of scripts: the class TRepoManager with its operations, properties and events,
// and two functions for ready reports, ShowPreviewForm and SaveFRXReport.
#ifndef REPORTS_REPOSCRIPTMODULE_H
#define REPORTS_REPOSCRIPTMODULE_H

#include "platform/script/fsRTTIModule.h"

#include <QString>
#include <QVariant>

class TfrxReport;

// Shows a file of prepared pages (".fp3", ".FRP" or ".QRP", on disk or in the file store) in the
// preview and returns when the preview is closed; an empty name asks for the file. Any other
// extension raises "Неизвестный тип отчета".
void ShowPreviewForm(const QString& FileName);
// Saves the report's prepared pages; an empty name asks for one (given the extension ".fp3").
// Returns the file's name, or "" when none was chosen.
QString SaveFRXReport(TfrxReport* Report, const QString& FileName);

class TCallMethodRepoManager : public TfsRTTIModule
{
public:
    explicit TCallMethodRepoManager(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

private:
    TfsClassVariable* FRepoManager = nullptr;
};

#endif // REPORTS_REPOSCRIPTMODULE_H
