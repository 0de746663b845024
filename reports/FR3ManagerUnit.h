// The FR3 runner of the report manager: TFR3Manager loads a template ".FR3" from disk or from the
// database file store, connects the report's datasets ("frDS", "frSubDetailDS", "frUserDS",
// "frds_<name>") and variables, shows the template's dialog pages, and designs, previews, prints or
// exports the report. Its report and dataset links live on the data module TDMfr3 it owns.
#ifndef REPORTS_FR3MANAGERUNIT_H
#define REPORTS_FR3MANAGERUNIT_H

#include "core/Application.h"
#include "platform/report/FrxReport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class TClientDataSet;
class TDataSet;
class TFbDatabase;
class TForm;
class TRepoEditPreview;
class TReportRunnerRegistration;
class TStringList;

// Report queries on a FIBPlus database: the one given, else the data module's.
class TFR3FibDatabase : public TFRXFIBDATABASE
{
    Q_OBJECT
public:
    explicit TFR3FibDatabase(QObject* Owner = nullptr) : TFRXFIBDATABASE(Owner) {}
    QPointer<TFbDatabase> Database;
    QObject* FibDatabase() const override;
    void ReadQuery(const QString& SQL, const QList<QPair<QString, QVariant>>& Params, TClientDataSet& Into) override;
};

class TDMfr3 : public QObject
{
    Q_OBJECT
public:
    explicit TDMfr3(QObject* Owner);

    TfrxReport* FrReport;
    TfrxDataset* frDS;
    TfrxDataset* frSubDetailDS;
    TfrxUserDataSet* frUserDS;
    TFR3FibDatabase* FIBComponents;
    TNotifyProc OnNeedData;
    TNotifyProc AfterReport;

    // The report's settings file: local data folder + executable name + "_Fr3.ini".
    static QString SettingsFileName();
    // Raises OnNeedData with the owner (the TFR3Manager) as sender.
    void FrReportBeginDoc();
    // The designer's save: asks for a name when SaveAs is set or the report has none (the store
    // name "RepoEdit\" or the local report folder, then group, suffix, "[", name, "].fr3") and
    // writes the report to the file or into the file store. False when the dialog was cancelled.
    bool frDesignerSaveReport(TfrxReport* Report, bool SaveAs);
};

class TFR3Manager : public QObject
{
    Q_OBJECT
public:
    explicit TFR3Manager(QObject* AOwner = nullptr);
    ~TFR3Manager() override;

    QString GroupName = QStringLiteral("По умолчанию");
    QPointer<TDataSet> DataSet;
    QPointer<TDataSet> SubDataSet;
    TNotifyProc OnNeedData;
    TNotifyProc AfterReport;
    TNotifyProc AfterPrint;
    TStringList* VarList = nullptr;  // the report manager's list, not owned
    QString CurrentReportName;
    QString PrinterName;
    QString AdvancedName;
    TClientDataSet* MyLocalDataset;

    TDMfr3* ManagerDM();
    TfrxReport* Report() { return ManagerDM()->FrReport; }
    // A link "frds_" + the dataset's name, made once per dataset.
    void AddDataset(TDataSet* DS);

    void InitReport(const QString& DirName, const QString& CurrentReportName);
    void DesignReport(const QString& ReportFileName);
    void PreviewReport(const QString& ReportFileName);
    void PrintReport(const QString& ReportFileName, int NumberOfCopies);
    // With an empty ExportFilename a dialog asks for the file (cancelled: no export).
    void ExportReport(const QString& ReportFileName, const QString& ExportFilename);
    // The export filter of an extension (a leading "." dropped, any case); "" when none.
    static QString GetFilterByExt(const QString& Ext);
    // The format written for an extension that has a filter ("ODF" is written as OpenDocument text).
    static QString ExportFormatOfExt(const QString& Ext);

    // The filter list of the export dialog, and a chosen name completed with the extension of the
    // selected filter (1-based) when it has none.
    static QString ExportDialogFilter();
    static QString ExportNameWithExt(const QString& FileName, int FilterIndex);

    // Dialog pages, then the pages anew; false when a dialog page was cancelled.
    bool PrepareReport();

private:
    void initFromFile(const QString& ReportFileName);
    TDMfr3* FDM = nullptr;
};

// The name filters of a file dialog from a filter text "caption|patterns|caption|patterns..." (the
// patterns of one caption ";"-separated).
QStringList FrxDialogNameFilters(const QString& Filter);

// Places and shows a report's preview or designer window: in an MDI application an MDI child,
// maximised when the MDI children are, else at the top left of the MDI client area and 5 pixels
// smaller than it; otherwise a window of its own, maximised, kept below the main window by a
// TSDIChildMaximizeHelper.
void PlaceFR3Window(TForm* Form);

// Shows the preview and waits, processing messages, until it is closed.
void ShowPreviewAndWait(TRepoEditPreview* Preview);

// Makes TFR3Manager the report manager's FR runner for the object's lifetime.
class TFR3RunnerRegistration
{
public:
    TFR3RunnerRegistration();
    ~TFR3RunnerRegistration();
    TFR3RunnerRegistration(const TFR3RunnerRegistration&) = delete;
    TFR3RunnerRegistration& operator=(const TFR3RunnerRegistration&) = delete;

private:
    struct Impl;
    Impl* m_impl;
    TReportRunnerRegistration* m_registration;
};

#endif // REPORTS_FR3MANAGERUNIT_H
