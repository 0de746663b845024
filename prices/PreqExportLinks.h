// What sending requests and internet-order statuses takes from the layers above the price lists:
// the program's script object (scripting/) and the report manager (reports/).
// The program registers both (TRegistration<IPreqScripts>, TRegistration<IPreqReports>,
// app/main.cpp); a test registers its own.
#ifndef PRICES_PREQEXPORTLINKS_H
#define PRICES_PREQEXPORTLINKS_H

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QObject;
class TDataSet;
class TfsScript;

class IPreqScripts
{
public:
    virtual ~IPreqScripts() = default;
    // A new script object of the program (every registered script module added), owned by Owner.
    virtual TfsScript* CreateScript(QObject* Owner) = 0;
    // Reads the script of that name into Script: a relative name from the database file store's
    // folder "scripts\" first, then the script folders, else from disk. Raises when not found.
    virtual void LoadScript(TfsScript* Script, const QString& FileName) = 0;
};

class IPreqReports
{
public:
    virtual ~IPreqReports() = default;
    // The report manager's choice window over the group's variants (Execute(0)): the variables,
    // Data as the report's dataset and SubData (may be nullptr) as its sub-dataset.
    virtual void ShowReport(QObject* Owner, const QString& GroupName, const QList<QPair<QString, QVariant>>& Variables,
                            TDataSet* Data, TDataSet* SubData) = 0;
    // Exports the report variant ReportName of the group to FileName without a dialog, with the
    // variables and Data as the report's dataset; the manager is owned by Owner while it runs.
    // Raises when no file was written.
    virtual void ExportReport(QObject* Owner, const QString& GroupName, const QString& ReportName,
                              const QList<QPair<QString, QVariant>>& Variables, TDataSet* Data,
                              const QString& FileName) = 0;
};

#endif // PRICES_PREQEXPORTLINKS_H
