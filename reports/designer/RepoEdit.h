// The QuickReport runner of a print form: it runs the report (print, preview, or prepare only),
// keeps the users' variants of the report in ".qrsa" files (differences from the form as built:
// positions, fonts, frames, texts, page settings, and components the user added, named "New_..."),
// and hands design mode to the run-time designer when one is registered.
//
// A variant file is one zlib stream of an ini text in code page 1251: a section per component
// (the report's own, then the bands and printables) with the keys of its class. Decimals are
// written with "." and read with "." or ",".
#ifndef REPORTS_DESIGNER_REPOEDIT_H
#define REPORTS_DESIGNER_REPOEDIT_H

#include "core/Application.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class TCustomIniFile;
class TQRCompositeReport;
class TQRCustomBand;
class TQRGroup;
class TQuickRep;
class TRepoManager;
class TReportRunnerRegistration;
class TStringList;
class TVarConfirmForm;

// A value of a report component that the component itself does not keep: "LINES" (the file a
// memo or rich text loads its lines from) and "PICTURE" (the file of an image's picture).
class TDopParam : public QObject
{
    Q_OBJECT
public:
    explicit TDopParam(QObject* Owner = nullptr) : QObject(Owner) {}
    QString ParamName;
    QString Value;
};

struct RepoFileNameParams
{
    QString ReportName;
    QString Variant;
};

// What a run does (RepoButton).
namespace RepoAction {
inline constexpr int Print = 1;
inline constexpr int Preview = 2;
inline constexpr int Designer = 3;
inline constexpr int Cancel = 4;
inline constexpr int PrepareOnly = 10;
} // namespace RepoAction

// The local folder of variant files (the manager's report folder), ending with "/".
QString RepoEditFolder();
// Creates the variant folder when missing.
void InitRepoEditFolders();
// "qr.ini" in the local data folder.
QString RepoEditQRIniFileName();
// Every character that is no letter or digit and none of " `~@#№;$%^&()-_+=,." becomes "_".
QString CorrectVariantName(const QString& Name);
// Report name, "[", the corrected variant, "].qrsa": in the file store under "RepoEdit\" (when
// IsDBFile and a store is there) or in RepoEditFolder().
QString RepoEditVariantFileName(const QString& ReportName, const QString& VariantName, bool IsDBFile);
// Variant: the text between the first "[" and a final "]" ("-" when empty); "" without "]".
RepoFileNameParams ParseRepoFileName(const QString& FileName);
// The remembered choices of the print-manager dialog: local data folder + "RepoEdit/<report>.ini".
QString RepoEditPrintSettingsFileName(const QString& ReportName);

// Values of variant files.
int RepoEditStrToInt(const QString& S);
bool RepoEditStrToBool(const QString& S);
double RepoEditStrToFloat(const QString& S);
QString RepoEditFloatToStr(double Value);
QString EncodeEnterSeparator(const QString& S);
QString DecodeEnterSeparator(const QString& S);

class TRepoEdit;

// The run-time designer (TRegistration<IRepoEditDesigner>): returns when design mode ends.
class IRepoEditDesigner
{
public:
    virtual ~IRepoEditDesigner() = default;
    virtual void Edit(TRepoEdit& Runner) = 0;
};

class TRepoEdit : public QObject
{
    Q_OBJECT
public:
    // The owner is the report or the print form that holds it; Loaded() binds them.
    explicit TRepoEdit(QObject* Owner);

    bool Enabled = true;
    TQuickRep* ThReport() const { return FThReport; }
    // The owner of the report's components: the form when it holds the report, else the report.
    QObject* MainWin() const;

    TNotifyProc OnNeedCount;
    TNotifyProc OnNeedData;
    TNotifyProc AfterReport;
    TNotifyProc AfterPrint;
    std::function<QString(QObject* Sender, const QString& DefaultVar)> OnGetVariant;
    int RepetitionCount = 1;
    int Repetition = 1;
    std::function<void(QObject* Sender, int pRepetition)> OnNewRepetition;

    QString VariantName;
    int CurrentVariant = 0;
    TStringList* VarList = nullptr;  // not owned
    QString ReportName;
    bool IsDBFile = false;

    // Inputs of the next run.
    int RepoButton = 0;
    QString CurrVariant;
    int CurrPrinterIndex = -1;
    QString CurrPrinterName;
    int CurrCount = 0;
    int CurrInOnePaper = -1;  // -1 none, 0 off, 1 on
    QString ConvertToName;

    // Binds the report: the owner itself or the first report the owner holds.
    void Loaded();

    QString FileName() const;
    void RestoreReport();
    void SaveReport();
    // Deletes the variant's file; with DeleteReport false the variant stays, written anew with no
    // differences from the form.
    bool DeleteSavedReport(bool DeleteReport);

    int Execute() { return DoReport(false); }
    // 1 print, 2 preview, 3 designer, 4 cancelled, 0 otherwise.
    int DoReport(bool NeedFree);
    // Runs RepoButton with the Curr* choices; returns RepoButton.
    int DoReportWTDialog(bool NeedFree);

    void CheckData();
    void AFterREportProc();
    QString GetVariantProc(const QString& DefaultVar);

    static void SetDopParam(QObject* Sender, const QString& ParamName, const QString& ParamValue);
    static QString GetDopParam(QObject* Sender, const QString& ParamName);
    // Keeps the first group of the report and its group-footer band together.
    static void LinkGroupFooter(TQuickRep* Report, TQRGroup* Group, TQRCustomBand* Band);

    // The variant's ini text: written from the report, and applied to it.
    void WriteVariant(TCustomIniFile& Ini);
    void ApplyVariant(TCustomIniFile& Ini);

private:
    // The printer of a name as the report's printer index (-1 the default printer).
    void setPrinterByName(const QString& Name);
    void prepareRun();
    void runContinuous(int Action, TQRCompositeReport& Composite);
    void runWithRepetitions(int Action);
    void printOnce(int Action, TQRCompositeReport* Composite);
    void freeMainWin(bool NeedFree);
    bool loadPrintSettings(TStringList& Settings) const;
    void savePrintSettings(TStringList& Settings) const;

    QPointer<TQuickRep> FThReport;
    QPointer<QObject> FThForm;
};

// The form template (".dfm") of a report manager's report without a compiled print form: on disk,
// or in the database file store when InStore; null when there is none. Throws for a damaged one.
std::unique_ptr<QObject> ReadQRFormTemplate(const TRepoManager& Manager, bool InStore);

// Makes TRepoEdit the report manager's QuickReport runner for the object's lifetime.
class TRepoEditRunnerRegistration
{
public:
    TRepoEditRunnerRegistration();
    ~TRepoEditRunnerRegistration();
    TRepoEditRunnerRegistration(const TRepoEditRunnerRegistration&) = delete;
    TRepoEditRunnerRegistration& operator=(const TRepoEditRunnerRegistration&) = delete;

private:
    struct Impl;
    Impl* m_impl;
    TReportRunnerRegistration* m_registration;
};

#endif // REPORTS_DESIGNER_REPOEDIT_H
