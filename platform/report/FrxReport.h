// The FR3 report object: a template (FR3Template.h) with its dataset links, query datasets,
// variables, script and pages, produced by the band engine into prepared pages.
//
// A report page (TfrxReportPage, a dot-matrix TfrxDMPPage) is built into a TQuickRep:
// TfrxReportTitle, TfrxPageHeader, TfrxColumnHeader, TfrxHeader (the header of the data band below
// it, ReprintOnNewPage), TfrxMasterData (the band of a dataset named by DataSetName, else by
// DataSet; without one it prints RowCount times), TfrxDetailData and TfrxSubdetailData (nested
// data), TfrxFooter, TfrxGroupHeader (Condition) with TfrxGroupFooter, TfrxChild (the band whose
// Child names it), TfrxColumnFooter, TfrxPageFooter, TfrxReportSummary, TfrxOverlay; objects placed
// on the page outside the bands print on every page. On the bands the report objects of
// FrxReport_p.h. A page that a TfrxSubreport names prints inside the band of the sub-report object.
//
// A memo's "[...]" parts are expressions of the band engine's evaluator (QREvaluator.h): fields as
// "<link>.<field>", "<link>."<field>"" or the designer's "<<link>."<field>">", report variables by
// name or as "<name>", the run's values Page#, TotalPages# (the report is then made twice), Line#,
// Date and Time, aggregates such as SUM(<frDS."PRICE">, MasterData1), IIF, the script library's
// functions and the template's own script routines and variables.
//
// The template's script (PascalScript; the report's "ScriptText.Text", else its Script element) is
// compiled on the script given (or one of the report's own) with every named object of the
// template, the report ("Report") and the producer ("Engine") known to it; "<...>" in its text
// reads as Get('...'). It runs its main block before the pages are made and the procedures that the
// objects' events name (OnBeforePrint, OnAfterData, OnAfterPrint; the report's OnStartReport and
// OnStopReport) and that dialog controls name.
//
// Queries: the template's TfrxFIBQuery objects (SQL.Text, parameters with an Expression each) and
// <Datasets><Query> run on the report's FIBPlus connection, parameters bound; a query of a detail
// band runs again for each record of its master.
//
// What the engine cannot print (an unknown object, a picture or a barcode that cannot be drawn, a
// sub-report without its page) prints nothing or a note in its place and is named in NotPrinted().
#ifndef PLATFORM_REPORT_FRXREPORT_H
#define PLATFORM_REPORT_FRXREPORT_H

#include "platform/report/FR3Template.h"
#include "platform/report/QRPages.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TClientDataSet;
class TDataSet;
class TfsScript;
class TfrxEngineObject;
class TQREvEnvironment;
class TQRPreparedPages;
class TQuickRep;

// A dataset as reports see it: under its user name.
class TfrxDataset : public QObject
{
    Q_OBJECT
public:
    explicit TfrxDataset(QObject* Owner = nullptr) : QObject(Owner) {}
    QString UserName;
    QPointer<TDataSet> DataSet;
};

// A dataset whose values the program gives on request: a memo's "[<link>.<name>]" asks for <name>.
class TfrxUserDataSet : public TfrxDataset
{
    Q_OBJECT
public:
    explicit TfrxUserDataSet(QObject* Owner = nullptr) : TfrxDataset(Owner) {}
    std::function<void(const QString& VarName, QVariant& Value)> OnGetValue;
};

// The FIBPlus connection of report queries. This one has no database: ReadQuery throws.
class TFRXFIBDATABASE : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString LibraryName MEMBER LibraryName)
public:
    explicit TFRXFIBDATABASE(QObject* Owner = nullptr) : QObject(Owner) {}
    QString LibraryName;
    // The database the component wraps (a TFbDatabase of the data layer); none here.
    virtual QObject* FibDatabase() const { return nullptr; }
    // Fills Into anew with the rows of SQL, its named parameters bound; Into is left open.
    virtual void ReadQuery(const QString& SQL, const QList<QPair<QString, QVariant>>& Params, TClientDataSet& Into);
};

class TfrxReport : public QObject
{
    Q_OBJECT
public:
    explicit TfrxReport(QObject* Owner = nullptr);
    ~TfrxReport() override;

    // Where the template was read from (a path, or a name in the file store).
    QString FileName;
    // The template; an empty report after Clear.
    TfrxObjectDef Template;
    // Saved gzip-packed.
    bool Compressed = false;
    void Clear();
    // Throws Exception for a damaged or encrypted template (the report is then left empty).
    void LoadFromBytes(const QByteArray& Data);
    void LoadFromFile(const QString& FileName);
    QByteArray SaveToBytes() const;
    void SaveToFile(const QString& FileName) const;

    // Dataset links the report knows, and those it may use.
    const QList<QPointer<TfrxDataset>>& DataSets() const { return FDataSets; }
    const QList<QPointer<TfrxDataset>>& EnabledDataSets() const { return FEnabledDataSets; }
    TfrxDataset* FindDataset(const QString& UserName) const;
    TfrxDataset* FindEnabledDataset(const QString& UserName) const;
    void AddDataset(TfrxDataset* DataSet);
    void AddEnabledDataset(TfrxDataset* DataSet);

    // Report variables: expressions by name; those set here stand over the template's.
    void SetVariable(const QString& Name, const QString& Expression);
    QString Variable(const QString& Name) const;
    QStringList VariableNames() const;
    // The value of an expression over the variables and the enabled datasets.
    QVariant Calc(const QString& Expression);

    // Default connection of the template's queries.
    QPointer<TFRXFIBDATABASE> Database;

    // The script that runs the template's script (not owned); without one the report makes its own.
    TfsScript* Script();
    void SetScript(TfsScript* Script);
    // The template's script: the report's "ScriptText.Text", else the text of its Script element
    // (where the report's own designer keeps it), and its language ("PascalScript" or "JScript").
    QString ScriptText() const;
    QString ScriptLanguage() const;
    // Compiles the template's script once and runs its main block; throws on an error.
    void InitScript();
    // The template's script was changed: it is compiled anew before the next use.
    void ScriptChanged();
    // Runs the script procedure of that name with Sender; an empty name does nothing.
    void RunScriptProcedure(const QString& Name, QObject* Sender);
    // The object that the script knows under a template object's name; null when none.
    QObject* ScriptObject(const QString& Name) const;

    QList<const TfrxObjectDef*> DialogPages() const;
    // The pages that print (report and dot-matrix pages; not those a sub-report prints).
    QList<const TfrxObjectDef*> ReportPages() const;
    // A report page by name; null when none.
    const TfrxObjectDef* PageByName(const QString& Name) const;

    // Raised when production starts, before the queries open.
    std::function<void(TfrxReport* Sender)> OnBeginDoc;
    // Raised after the pages went to a printer.
    std::function<void(TfrxReport* Sender)> AfterPrint;
    // Produces the prepared pages anew; false when the report was ended (CloseReport). Throws
    // Exception when the report would make more than MaxPages pages (0: no limit).
    bool PrepareReport();
    int MaxPages = DefaultQRPageLimit;
    // Asked after each page made: true ends the report (as CloseReport).
    std::function<bool()> OnQueryStop;
    TQRPreparedPages* PreparedPages() const { return FPreparedPages; }
    // What the last PrepareReport could not print, one a line: "<object name> (<class>): <why>".
    const QStringList& NotPrinted() const { return FNotPrinted; }
    void AddNotPrinted(const QString& What);
    // The report being made: its pages so far, the pass (the last one is final), the pages of the
    // pass before (0 until then), the page being made.
    bool FinalPass() const { return FFinalPass; }
    int TotalPages() const { return FTotalPages; }
    const TQuickRep* Running() const { return FRunning; }
    // Printer (empty: the default) and copies of Print.
    QString PrinterName;
    int Copies = 1;
    // Prints the prepared pages; a set file name prints to PDF.
    bool Print(const QString& OutputFileName = QString());
    // The window that shows the prepared pages, while it is open.
    QPointer<QObject> PreviewForm;
    // Marks the running report as ended and closes its preview window.
    void CloseReport();
    bool Terminated() const { return FTerminated; }

    // The run's values of Rep (none: outside a run), the script's values and routines and IIF made
    // available to the expressions of an environment.
    void ConnectEnvironment(TQREvEnvironment& Env, const TQuickRep* Rep = nullptr);
    // Calls the script procedure an event names; a failure is kept in NotPrinted.
    void RunEvent(const QString& Procedure, QObject* Sender);

private:
    friend class TfrxEngineObject;
    QList<TQuickRep*> buildPage(const TfrxObjectDef& Page, QObject& Holder, const QList<QPair<QString, QString>>& Links,
                                const QList<TDataSet*>& DataSets, int Depth = 0);
    // The queries that fill DataSet run again (for the current record of their master).
    void RequeryFor(TDataSet* DataSet);
    void openQueries(QObject& Holder, QList<TfrxDataset*>& Links);
    void declareScriptObjects(TfsScript& Script);
    void dropScriptObjects();
    // Produces the reports of one template page after the pages so far (Direct: straight into the
    // prepared pages, the template's only page).
    bool producePages(const QList<TQuickRep*>& Reps, bool Direct);

    QList<QPointer<TfrxDataset>> FDataSets;
    QList<QPointer<TfrxDataset>> FEnabledDataSets;
    QList<QPair<QString, QString>> FVariables;
    QPointer<TfsScript> FScript;
    TfsScript* FOwnScript = nullptr;
    bool FScriptReady = false;
    TQRPreparedPages* FPreparedPages;
    bool FTerminated = false;
    QStringList FNotPrinted;
    // The script's objects of the template, by upper-cased name, and the producer's.
    QHash<QString, QPointer<QObject>> FScriptObjects;
    QPointer<QObject> FScriptObjectsHolder;
    TfrxEngineObject* FEngine;
    QPointer<TfsScript> FDeclaredOn;
    bool FFinalPass = true;
    int FTotalPages = 0;
    const TQuickRep* FRunning = nullptr;
    QList<QPair<QString, QString>> FRunningLinks;
    // The reports built for the pages being made.
    QList<QPointer<TQuickRep>> FBuilt;
    int FPageOffset = 0;
    std::unique_ptr<TQREvEnvironment> FQueryEnvironment;
    // Queries that run again for each record of their master: the query and its parameters.
    struct TRequery;
    std::vector<std::shared_ptr<TRequery>> FRequeries;
};

// Field references of a report expression under link names ("frDS.NAME", "frDS."NAME"") turned
// into the names the evaluator knows (the linked dataset's object name). Strings stay as they are.
QString FrxTranslateExpression(const QString& Expression, const QList<QPair<QString, QString>>& LinkToDataSet);

#endif // PLATFORM_REPORT_FRXREPORT_H
