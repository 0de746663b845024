// The FR3 report object: a template (FR3Template.h) with its dataset links, query datasets,
// variables, script and pages, produced by the band engine into prepared pages.
//
// A report page is built into a TQuickRep: TfrxReportTitle, TfrxPageHeader, TfrxColumnHeader,
// TfrxMasterData (the report's dataset), TfrxDetailData (a sub-detail), TfrxGroupHeader (Condition)
// with TfrxGroupFooter, TfrxChild, TfrxPageFooter, TfrxReportSummary; on them the report objects
// of FrxReport_p.h (texts, rich texts, check boxes, barcodes, pictures, charts, cross-tabs, lines,
// shapes and gradients). A memo's "[...]" parts are expressions of the band engine's
// evaluator (QREvaluator.h, with its function library): fields as "<link>.<field>" or
// "<link>."<field>"", report variables by name, aggregates such as SUM(frDS.PRICE).
// The template's script (PascalScript) is compiled on the script given (or one of the report's
// own) and runs the procedures that dialog controls name.
#ifndef PLATFORM_REPORT_FRXREPORT_H
#define PLATFORM_REPORT_FRXREPORT_H

#include "platform/report/FR3Template.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TDataSet;
class TfsScript;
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

// The FIBPlus connection of report queries. This one has no database: OpenQuery throws.
class TFRXFIBDATABASE : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString LibraryName MEMBER LibraryName)
public:
    explicit TFRXFIBDATABASE(QObject* Owner = nullptr) : QObject(Owner) {}
    QString LibraryName;
    // The database the component wraps (a TFbDatabase of the data layer); none here.
    virtual QObject* FibDatabase() const { return nullptr; }
    // The rows of SQL with its named parameters bound; the dataset is open and owned by Owner.
    virtual TDataSet* OpenQuery(const QString& SQL, const QList<QPair<QString, QVariant>>& Params, QObject* Owner);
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
    QVariant Calc(const QString& Expression) const;

    // Default connection of the template's queries.
    QPointer<TFRXFIBDATABASE> Database;

    // The script that runs the template's script (not owned); without one the report makes its own.
    TfsScript* Script();
    void SetScript(TfsScript* Script);
    // Compiles the template's script once and runs its main block; throws on an error.
    void InitScript();
    // The template's script was changed: it is compiled anew before the next use.
    void ScriptChanged() { FScriptReady = false; }
    // Runs the script procedure of that name with Sender; an empty name does nothing.
    void RunScriptProcedure(const QString& Name, QObject* Sender);

    QList<const TfrxObjectDef*> DialogPages() const;
    QList<const TfrxObjectDef*> ReportPages() const;

    // Raised when production starts, before the queries open.
    std::function<void(TfrxReport* Sender)> OnBeginDoc;
    // Raised after the pages went to a printer.
    std::function<void(TfrxReport* Sender)> AfterPrint;
    // Produces the prepared pages anew; false when the report was ended (CloseReport).
    bool PrepareReport();
    TQRPreparedPages* PreparedPages() const { return FPreparedPages; }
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

private:
    void buildPage(const TfrxObjectDef& Page, TQuickRep& Rep, const QList<QPair<QString, QString>>& Links,
                   const QList<TDataSet*>& DataSets);
    void openQueries(QObject& Holder, QList<TfrxDataset*>& Links);

    QList<QPointer<TfrxDataset>> FDataSets;
    QList<QPointer<TfrxDataset>> FEnabledDataSets;
    QList<QPair<QString, QString>> FVariables;
    QPointer<TfsScript> FScript;
    TfsScript* FOwnScript = nullptr;
    bool FScriptReady = false;
    TQRPreparedPages* FPreparedPages;
    bool FTerminated = false;
};

// Field references of a report expression under link names ("frDS.NAME", "frDS."NAME"") turned
// into the names the evaluator knows (the linked dataset's object name). Strings stay as they are.
QString FrxTranslateExpression(const QString& Expression, const QList<QPair<QString, QString>>& LinkToDataSet);

#endif // PLATFORM_REPORT_FRXREPORT_H
