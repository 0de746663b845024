// Excel reports: a template (".XLS" holding an .xlsx workbook, on disk or in the database file
// store) filled with the report's variables and its master and detail datasets into a file the
// user names (XLSTemplate.h). Editing opens the template itself in the program the desktop
// associates with it; showing produces the file and opens it the same way.
#ifndef REPORTS_XLSDMUNIT_H
#define REPORTS_XLSDMUNIT_H

#include "core/Application.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class TCustomIniFile;
class TDataSet;
class TStringList;
class IReportRunner;
class TReportRunnerRegistration;

class TXLSDM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant Current_Date READ Current_Date)
public:
    explicit TXLSDM(QObject* Owner = nullptr);
    ~TXLSDM() override;

    // The data request, raised once before a report is produced. Its sender is this module, whose
    // owner is the report manager.
    TNotifyProc OnNeedData;
    void SetMasterDataset(TDataSet* Value) { FMasterDataset = Value; }
    void SetDetailDataset(TDataSet* Value) { FDetailDataset = Value; }
    // The report manager's variable list: "name=text" lines, a TVarListObject carrying a Variant.
    TStringList* VarList = nullptr;
    QString GroupName;
    // The manager's open "reports.ini": [flexcel] "lastdir" is the folder of the last output.
    TCustomIniFile* Ini = nullptr;
    // The output file; empty: the user is asked.
    QString ExportFilename;

    QVariant Current_Date() const;
    // The save dialog's filter.
    static QString SaveDialogFilter();

    // Opens the template (a new one-sheet workbook when it does not exist) in its program.
    void DesignReport(const QString& ReportFileName);
    // The produced file's name; '' when the user cancelled.
    QString SaveReport(const QString& ReportFileName);
    QString SaveAndPreviewReport(const QString& ReportFileName);
    void ReportBeginDoc();

    // The detail dataset as a table: record count, and a field's value at a record
    // position counted from 0.
    int DetailRecordCount() const;
    QVariant DetailValue(const QString& FieldName, int Position) const;

private:
    QString askOutput(const QString& ReportFileName);

    QPointer<TDataSet> FMasterDataset;
    QPointer<TDataSet> FDetailDataset;
};

// The manager's runner of Excel variants for the object's lifetime.
class TXLSRunnerRegistration
{
public:
    TXLSRunnerRegistration();
    ~TXLSRunnerRegistration();
    TXLSRunnerRegistration(const TXLSRunnerRegistration&) = delete;
    TXLSRunnerRegistration& operator=(const TXLSRunnerRegistration&) = delete;

private:
    IReportRunner* m_runner;
    TReportRunnerRegistration* m_registration;
};

#endif // REPORTS_XLSDMUNIT_H
