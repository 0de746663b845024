/*
 * Makes the report manager usable from scripts, and holds two functions that preview and save
 * finished reports. The constructor declares the class, its members and the two functions to the
 * script engine, all routed to three shared handlers: CallMethod, GetProp and SetProp. These tell
 * members apart by upper-case name and classes by comparing with FRepoManager, so a declaration
 * without a matching branch yields an empty value or does nothing. Events take another path:
 * notifyBinder stores the script's handler directly in the manager's callback member.
 */
#include "reports/RepoScriptModule.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/Forms.h"
#include "platform/report/FrxReport.h"
#include "platform/report/QRPages.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "reports/FR3ManagerUnit.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/RepoManagerUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>

namespace repoScriptModule {
namespace {

const QString Category = QStringLiteral("Reports(Kimbra)");

// A file dialog answered through the program's modal answerer; "" when cancelled.
QString askFile(bool Save, const QString& Filter)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening asks for a file that exists, while saving also accepts a new name.
    if (!Save)
        dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(FrxDialogNameFilters(Filter));
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// Makes one binder for any TNotifyProc member, so OnNeedData, AfterReport and AfterPrint share
// this code. Binding an empty call clears the member. Otherwise the member gets a function that
// owns the script call and passes it the sender as its single parameter.
TfsEventBinder notifyBinder(TNotifyProc TRepoManager::*Member)
{
    return [Member](QObject* Obj, TfsEventCall Call) {
        TRepoManager& m = fs::selfAs<TRepoManager>(Obj);
        if (!Call) {
            m.*Member = nullptr;
            return;
        }
        m.*Member = [Call = std::move(Call)](QObject* Sender) {
            TfsMethodParams p;
            p.Append(QVariant::fromValue<QObject*>(Sender));
            Call(p);
        };
    };
}

QString str(const QVariant& V)
{
    return fs::toStr(fs::fsVariantToValue(V));
}

} // namespace
} // namespace repoScriptModule

// Shows a finished report, choosing the loader by the file extension. An empty name opens a file
// dialog, and cancelling it ends the call quietly. Failed loading of an FP3 or FRP file, and an
// unknown extension, raise an exception.
void ShowPreviewForm(const QString& FileName)
{
    QString name = FileName;
    if (name.isEmpty()) {
        name = repoScriptModule::askFile(false, QStringLiteral("Report files (*.fp3,*.frp,*.qrp)|*.fp3;*.frp;*.qrp|Fast Report "
                                                               "files(*.fp3,*.frp)|*.fp3;*.frp|Quick Report files(*.qrp)|*.qrp|All "
                                                               "files(*.*)|*.*"));
        if (name.isEmpty())
            return;
    }
    // Upper case makes the test independent of spelling, so "May.Fp3" gives "FP3". A name without
    // an extension gives "" and ends in the exception at the bottom.
    const QString ext = QFileInfo(name).suffix().toUpper();
    if (ext == u"FP3" || ext == u"FRP") {
        // The manager holds the report whose pages the preview shows, so it has to stay alive
        // until ShowPreviewAndWait returns. Moving it into a narrower scope would leave the window
        // with a dangling pointer.
        TFR3Manager manager;
        manager.InitReport(QString(), QString());
        TQRPreparedPages* pages = manager.Report()->PreparedPages();
        QString error;
        bool loaded;
        IDBFilesInterface* store = GetDBFilesInterface();
        // An absolute path is read from disk. A relative one, such as "RepoEdit\May.fp3", is taken
        // as a store name when a store exists, and as a disk path when there is none.
        if (QDir::isAbsolutePath(name) || !store) {
            loaded = pages->LoadFromFile(name, &error);
        } else {
            // The temporary folder and the copy in it are deleted when this block ends, so the
            // pages must be loaded inside it.
            QTemporaryDir dir;
            const QString copy = dir.filePath(QStringLiteral("report.fp3"));
            store->DBFileToFile(name, copy);
            loaded = pages->LoadFromFile(copy, &error);
        }
        if (!loaded)
            throw Exception(error);
        auto* preview = new TRepoEditPreview(nullptr, pages);
        PlaceFR3Window(preview);
        manager.Report()->PreviewForm = preview;
        ShowPreviewAndWait(preview);
        return;
    }
    if (ext == u"QRP") {
        // These pages are a local object that the preview only points to, so here too the wait
        // must last as long as the window uses them. The name goes straight to LoadFile, without
        // the store lookup made for FP3 files.
        TQRPreparedPages pages;
        auto* preview = new TRepoEditPreview(nullptr, &pages);
        preview->LoadFile(name);
        ShowPreviewAndWait(preview);
        return;
    }
    throw Exception(QStringLiteral("Неизвестный тип отчета"));
}

// Saves the prepared pages of a report and returns the name used, or "" when the dialog was
// cancelled. A failed save raises an exception carrying the error text.
QString SaveFRXReport(TfrxReport* Report, const QString& FileName)
{
    QString name = FileName;
    if (name.isEmpty()) {
        name = repoScriptModule::askFile(true, QStringLiteral("Готовые отчеты (*.fp3)|*.fp3"));
        if (name.isEmpty())
            return QString();
        // Gives a name from the dialog the extension .fp3 in place of its last one:
        // "/out/May.draft.pdf" becomes "/out/May.draft.fp3". A name passed by the caller is used
        // as it is.
        const QFileInfo info(name);
        name = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".fp3");
    }
    // Tested after the dialog, so cancelling returns "" even when there is no report.
    if (!Report)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    QString error;
    if (!Report->PreparedPages()->SaveToFile(name, &error))
        throw Exception(error);
    return name;
}

TCallMethodRepoManager::TCallMethodRepoManager(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TCallMethodRepoManager::CallMethod);
    const TfsGetValueEvent get = Getter(&TCallMethodRepoManager::GetProp);
    const TfsSetValueEvent set = Setter(&TCallMethodRepoManager::SetProp);
    // The type may already be known to this script, so it is added only when the lookup finds
    // nothing.
    if (!AScript->Find(QStringLiteral("TFormStyle")))
        AScript->AddEnum(QStringLiteral("TFormStyle"), QStringLiteral("fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop"));
    // The names must stand in the order of the C++ enum, because GetProp and SetProp exchange
    // plain numbers: rtFR is 2 on both sides. rtQRTMPL, number 4, has no name in scripts.
    if (!AScript->Find(QStringLiteral("TReportTypes")))
        AScript->AddEnum(QStringLiteral("TReportTypes"), QStringLiteral("rtNone,rtQR,rtFR,rtXLS"));
    if (TfsClassVariable* cls = AScript->AddClass(QStringLiteral("TRepoManager"), QStringLiteral("TComponent"),
                                                  &TRepoManager::staticMetaObject)) {
        cls->AddConstructor(QStringLiteral("Constructor Create(AOwner: TComponent)"), call);
        // The text in braces is a comment inside the Pascal declaration. The declared default 0
        // opens the choice window.
        cls->AddMethod(QStringLiteral("procedure Execute( pRepoButton: integer = 0 {0 - диалог,1-печать,2-на экран,"
                                      "3-редактор,4-Отмена,5-Экспорт в ExportFilename} )"),
                       call);
        cls->AddMethod(QStringLiteral("procedure SetVariable(pName :string; pValue :Variant)"), call);
        cls->AddMethod(QStringLiteral("function GetReportFileName(ReportType :TREportTypes;const CurrName :string=''; "
                                      "WithPaths :boolean = true; DBFile :boolean = false) :string"),
                       call);
        // Each row is a property name and its script type. A new row also needs a branch in
        // GetProp and one in SetProp, under the upper-case name; without them reading gives an
        // empty value and writing is ignored.
        const char* const props[][2] = {{"AdvancedName", "string"},          {"ExportFileName", "string"},
                                        {"GroupName", "string"},             {"CurrentReportName", "string"},
                                        {"CurrentReportType", "TReportTypes"}, {"PreviewFormStyle", "TFormStyle"},
                                        {"DataSet", "TDataset"},             {"SubDataSet", "TDataset"},
                                        {"VarList", "TStrings"},             {"QRFormClass", "variant"}};
        for (const auto& p : props)
            cls->AddProperty(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]), get, set);
        cls->AddEvent(QStringLiteral("OnNeedData"), QStringLiteral("TNotifyEvent"), QStringLiteral("Sender: TObject"),
                      repoScriptModule::notifyBinder(&TRepoManager::OnNeedData));
        cls->AddEvent(QStringLiteral("AfterReport"), QStringLiteral("TNotifyEvent"), QStringLiteral("Sender: TObject"),
                      repoScriptModule::notifyBinder(&TRepoManager::AfterReport));
        cls->AddEvent(QStringLiteral("AfterPrint"), QStringLiteral("TNotifyEvent"), QStringLiteral("Sender: TObject"),
                      repoScriptModule::notifyBinder(&TRepoManager::AfterPrint));
    }
    // Looked up by name because cls may be null and exists only inside the block above. The
    // handlers compare against this pointer to recognise their class.
    FRepoManager = AScript->FindClass(QStringLiteral("TRepoManager"));
    // Functions declared on the script itself reach CallMethod with no class, which is how they
    // are told from the methods of TRepoManager.
    AScript->AddMethod(QStringLiteral("procedure ShowPreviewForm(FileName :string)"), call, repoScriptModule::Category,
                       QStringLiteral("Показать предварительный просмотр готовой печ.формы"));
    AScript->AddMethod(QStringLiteral("function SaveFRXReport(const Report :TfrxReport; const FileName :string='' ) "
                                      ":string"),
                       call, repoScriptModule::Category, QStringLiteral("Сохранить готовый отчет в файле fp3"));
}

QVariant TCallMethodRepoManager::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                            TfsMethodParams& Params)
{
    // SaveFRXReport returns its file name to the script; ShowPreviewForm, like an unmatched name,
    // gives an empty value.
    if (!ClassType) {
        if (MethodName == u"SHOWPREVIEWFORM")
            ShowPreviewForm(fs::paramStr(Params, 0));
        else if (MethodName == u"SAVEFRXREPORT")
            return SaveFRXReport(fs::paramOptional<TfrxReport>(Params, 0), fs::paramStr(Params, 1));
        return QVariant();
    }
    if (ClassType != FRepoManager)
        return QVariant();
    // Must come before selfAs, since a constructor call has no manager to work on yet. The
    // script's AOwner becomes the QObject parent, so the new manager is deleted together with it.
    if (MethodName == u"CREATE")
        return QVariant::fromValue<QObject*>(new TRepoManager(fs::paramObject(Params, 0)));
    TRepoManager& m = fs::selfAs<TRepoManager>(Instance);
    // The last two arguments of GetReportFileName are tested by count, repeating the declared
    // defaults: with two parameters WithPaths is true and DBFile false, which gives a full path in
    // the local folder. Keep these in step with the declaration in the constructor.
    if (MethodName == u"EXECUTE")
        m.Execute(fs::paramInt(Params, 0));
    else if (MethodName == u"SETVARIABLE")
        m.SetVariable(fs::paramStr(Params, 0), Params.Value(1));
    else if (MethodName == u"GETREPORTFILENAME")
        return m.GetReportFileName(static_cast<TReportTypes>(fs::paramInt(Params, 0)), fs::paramStr(Params, 1),
                                   Params.Count() > 2 ? fs::paramBool(Params, 2) : true,
                                   Params.Count() > 3 && fs::paramBool(Params, 3));
    return QVariant();
}

QVariant TCallMethodRepoManager::GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
{
    if (ClassType != FRepoManager)
        return QVariant();
    TRepoManager& m = fs::selfAs<TRepoManager>(Instance);
    const QString& N = PropName;
    if (N == u"ADVANCEDNAME")
        return m.AdvancedName;
    if (N == u"EXPORTFILENAME")
        return m.ExportFileName;
    if (N == u"GROUPNAME")
        return m.GroupName;
    if (N == u"CURRENTREPORTNAME")
        return m.CurrentReportName;
    // Enum values leave as plain numbers, which the script matches to the names declared in the
    // constructor.
    if (N == u"CURRENTREPORTTYPE")
        return int(m.CurrentReportType);
    if (N == u"PREVIEWFORMSTYLE")
        return int(m.PreviewFormStyle);
    // The manager keeps its datasets as QPointers, so after a dataset is destroyed the script
    // reads a null object here instead of a stale one.
    if (N == u"DATASET")
        return QVariant::fromValue<QObject*>(m.DataSet());
    if (N == u"SUBDATASET")
        return QVariant::fromValue<QObject*>(m.SubDataSet());
    // Hands out the manager's own list object, so lines a script adds through it are seen by the
    // manager at once. Assigning VarList in SetProp copies the lines instead.
    if (N == u"VARLIST")
        return QVariant::fromValue<QObject*>(m.VarListObject());
    if (N == u"QRFORMCLASS")
        return m.QRFormClass;
    return QVariant();
}

void TCallMethodRepoManager::SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName,
                                     const QVariant& Value)
{
    if (ClassType != FRepoManager)
        return;
    TRepoManager& m = fs::selfAs<TRepoManager>(Instance);
    const QString& N = PropName;
    // Text values are unwrapped from the script's variant form by str. The two enum values are
    // clamped before the cast, so they stay within the enum's range: for CurrentReportType -1
    // becomes 0 (rtNone) and 9 becomes 4 (rtQRTMPL). PreviewFormStyle is held to 0 to 3, the four
    // declared styles.
    if (N == u"ADVANCEDNAME")
        m.AdvancedName = repoScriptModule::str(Value);
    else if (N == u"EXPORTFILENAME")
        m.ExportFileName = repoScriptModule::str(Value);
    else if (N == u"GROUPNAME")
        m.GroupName = repoScriptModule::str(Value);
    else if (N == u"CURRENTREPORTNAME")
        m.CurrentReportName = repoScriptModule::str(Value);
    else if (N == u"CURRENTREPORTTYPE")
        m.CurrentReportType = static_cast<TReportTypes>(qBound(0, int(fs::toInt64(fs::fsVariantToValue(Value))), 4));
    else if (N == u"PREVIEWFORMSTYLE")
        m.PreviewFormStyle = static_cast<TFormStyle>(qBound(0, int(fs::toInt64(fs::fsVariantToValue(Value))), 3));
    else if (N == u"DATASET")
        m.SetDataSet(fs::valueAs<TDataSet>(Value));
    else if (N == u"SUBDATASET")
        m.SetSubDataSet(fs::valueAs<TDataSet>(Value));
    else if (N == u"VARLIST") {
        // A value that isn't a string list empties the manager's list instead of leaving the old
        // variables in place.
        if (const TStringList* list = fs::valueAs<TStringList>(Value))
            m.SetVarList(*list);
        else
            m.SetVarList(TStringList());
    } else if (N == u"QRFORMCLASS")
        m.QRFormClass = repoScriptModule::str(Value);
}
