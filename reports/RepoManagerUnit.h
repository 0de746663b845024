// The report manager: the one entry through which windows print. It finds the variants of a report
// (one file a variant, "<report>[<variant>].<ext>") on disk under the local report folder and in the
// database file store under "RepoEdit\", lets the user choose variant, printer and copies in the
// choice window (remembered in "reports.ini"), and hands the run to the runner of the variant's
// kind. The runners and the run-time designer register themselves (IReportRunner,
// IReportDesignerOpener); a kind with no runner gives a clear message.
#ifndef REPORTS_REPOMANAGERUNIT_H
#define REPORTS_REPOMANAGERUNIT_H

#include "core/Application.h"
#include "core/TStringList.h"
#include "gui/Forms.h"
#include "platform/dataset/DataSet.h"
#include "platform/script/fsStringList.h"
#include "reports/kmRepoManagerFormUnit.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class TCustomIniFile;

enum class TReportTypes { rtNone, rtQR, rtFR, rtXLS, rtQRTMPL };

// ".qrsa", ".FR3", ".XLS", ".dfm"; "" for rtNone.
QString ReportTypeExt(TReportTypes Type);
// By the extension without regard to case; ".dfm" and anything unknown give rtNone.
TReportTypes ReportTypeFromExt(const QString& Ext);
// The image of a kind in the choice window: rtQR 0, rtFR 6, rtXLS 7, otherwise -1; and back.
int ReportTypeImageIndex(TReportTypes Type);
TReportTypes ReportTypeFromImageIndex(int Index);

// The text between the first "[" and the first "]" when "]" stands at least two places after "[";
// else "".
QString ExtractVariantName(const QString& FileName);
// By the caption's prefix "QR: ", "FR: " or "XLS: "; rtNone without one.
TReportTypes GetReportTypeFromCaption(const QString& Caption);
QString RemoveReportTypePrefix(const QString& Caption);

// The shared report folder set by the workstation settings ("" when none); returns the one before.
QString SetReportsSharedDir(const QString& Dir);
QString ReportsSharedDir();
// The local report folder: the shared folder or the local data folder, followed by "RepoEdit/";
// created when missing. Ends with "/".
QString GetLocalReportsDir();
// "reports.ini" in the local data folder.
QString ReportsIniFileName();
// How many pages a report may make before it stops with an error: the local setting [common]
// ReportMaxPages, DefaultQRPageLimit when missing or below 1.
int ReportPageLimit();

// Printing at all, and editing variants: the rights of the logged-in user.
bool PrintModulesEnabled();
bool PrintEditorEnabled();

// The store folder of variants, and the name of the QuickReport form class's own variant.
inline QString RepoEditStoreFolder() { return QStringLiteral("RepoEdit\\"); }
inline QString DefaultQRVariant() { return QStringLiteral("- Вариант по умолчанию -"); }

class TRepoManager;
class TFR3Manager;

// One command of the manager for a runner.
enum class TReportAction { Design, Print, Preview, Export, Convert };

struct TReportRunRequest
{
    TRepoManager* Manager = nullptr; // datasets, variables, events, names
    TReportAction Action = TReportAction::Preview;
    int Command = 0;              // the choice window's result (200-203, 210, 250-252)
    QString FileName;             // full path or store name of the variant
    bool IsDBFile = false;
    QString Variant;              // the variant to run
    int PrinterIndex = 0;         // in the choice window's list, 0 "По умолчанию"
    QString PrinterName;
    int Copies = 1;
    bool InOnePaper = false;      // copies run on without page breaks
    TCustomIniFile* Settings = nullptr; // the open "reports.ini"
    TFR3Manager* Template = nullptr;    // designing an FR3 template: its manager, the template loaded
};

// The runner of one report kind.
class IReportRunner
{
public:
    virtual ~IReportRunner() = default;
    virtual void Run(const TReportRunRequest& Request) = 0;
};

// Registers a runner of a kind for the object's lifetime; the one before comes back after.
class TReportRunnerRegistration
{
public:
    TReportRunnerRegistration(TReportTypes Kind, IReportRunner* Runner);
    ~TReportRunnerRegistration();
    TReportRunnerRegistration(const TReportRunnerRegistration&) = delete;
    TReportRunnerRegistration& operator=(const TReportRunnerRegistration&) = delete;

private:
    TReportTypes m_kind;
    IReportRunner* m_saved;
};
IReportRunner* ReportRunner(TReportTypes Kind);

// The run-time designer of QuickReport variants (TRegistration<IReportDesignerOpener>).
class IReportDesignerOpener
{
public:
    virtual ~IReportDesignerOpener() = default;
    virtual void OpenDesigner(const TReportRunRequest& Request) = 0;
};

class TRepoManager : public QObject
{
    Q_OBJECT
public:
    explicit TRepoManager(QObject* Owner = nullptr);
    ~TRepoManager() override;

    QString GroupName;
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    TDataSet* SubDataSet() const { return FSubDataSet; }
    void SetSubDataSet(TDataSet* Value);
    TNotifyProc OnNeedData;
    TNotifyProc AfterReport;
    TNotifyProc AfterPrint;
    // One line a variable: name "=" text; a line may carry a TVarListObject with its Variant.
    TStringList& VarList() { return FVarList->List; }
    void SetVarList(const TStringList& Value)
    {
        if (&Value != &FVarList->List)
            FVarList->List.Assign(Value);
    }
    // The same list as the object scripts hold.
    TfsStringList* VarListObject() const { return FVarList; }
    QString CurrentReportName;
    TReportTypes CurrentReportType = TReportTypes::rtNone;
    int Copies = 0;              // 0: the number chosen in the window
    TFormStyle PreviewFormStyle = fsNormal;
    QString QRFormClass;         // class name of the QuickReport print form, or ""
    bool QRFormClassReplaceDataset = false;
    QString AdvancedName;
    QString Printername;
    QString ExportFileName;
    const QList<QPointer<TDataSet>>& AdvDatasets() const { return FAdvDatasets; }

    // 0 window, 1 print, 2 preview, 3 editor, 4 cancel, 5 export; anything else as 0.
    void Execute(int pRepoButton);
    bool InExecute() const { return FInExecute; }
    void SetVariable(const QString& pName, const QVariant& pValue);
    int AddDataset(TDataSet* DS);

    QString GetReportFileName(TReportTypes ReportType, const QString& CurrName = QString(), bool WithPaths = true,
                              bool DBFile = false) const;
    void SetReportFileName(const QString& FName);

    // The choice window while Execute shows it.
    TkmRepoManagerForm* Form() const { return FForm; }

private:
    void collectVariants(TStringList& Files, QList<bool>& InStore);
    bool runCommand(int Command, int pRepoButton, TCustomIniFile& Ini);
    void runEngine(int Command, TCustomIniFile& Ini);
    void ownerCloseQuery(QObject* Sender, bool& CanClose);

    QPointer<TDataSet> FDataSet;
    QPointer<TDataSet> FSubDataSet;
    TfsStringList* FVarList;
    bool FInExecute = false;
    QList<QPointer<TDataSet>> FAdvDatasets;
    QPointer<TkmRepoManagerForm> FForm;
};

#endif // REPORTS_REPOMANAGERUNIT_H
