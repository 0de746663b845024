/*
 * Takes a print request from the choice of a variant to the run. Execute fills the choice window
 * with variants from the database store and the local folder, turns a button number or the
 * window's result into a command, and loops while runCommand asks for another round. runCommand
 * saves the choices and settles CurrentReportName and CurrentReportType; runEngine then builds a
 * request from them and passes it to a runner or the designer. The selected window node carries
 * the kind as its image and the origin as its data, so both must be set when variants are added.
 * Runner slots and the shared folder are process-wide; the rest belongs to the manager.
 */
#include "reports/RepoManagerUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/QRPages.h"
#include "reports/RepoDialogsUnit.h"
#include "reports/kmRepoManagerFormUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSpinBox>
#include <QTreeWidgetItem>
#include <array>
#include <atomic>
#include <memory>

namespace {

// Guards sharedDir(). Take it before touching the string, as SetReportsSharedDir and
// ReportsSharedDir do; both return copies, so no reference to the shared string outlives the lock.
QMutex& sharedDirLock()
{
    static QMutex lock;
    return lock;
}

QString& sharedDir()
{
    static QString dir;
    return dir;
}

// One slot for each TReportTypes value, indexed by its number: rtNone is 0 and rtQRTMPL is 4. A
// new kind needs a larger array. The array is built on the first call, so a registration made
// during static initialisation finds it ready, with the slots null.
std::array<std::atomic<IReportRunner*>, 5>& runnerSlots()
{
    static std::array<std::atomic<IReportRunner*>, 5> registered{};
    return registered;
}

QString kindName(TReportTypes Type)
{
    switch (Type) {
    case TReportTypes::rtQR:
    case TReportTypes::rtQRTMPL:
        return QStringLiteral("QuickReport");
    case TReportTypes::rtFR:
        return QStringLiteral("FastReport");
    case TReportTypes::rtXLS:
        return QStringLiteral("Excel");
    case TReportTypes::rtNone:
        break;
    }
    return QString();
}

// Turns a missing runner into an exception, so runEngine can use the result without a null test.
// Execute catches it and shows the text as a hint.
IReportRunner& runnerOf(TReportTypes Kind)
{
    IReportRunner* runner = ReportRunner(Kind);
    if (!runner)
        throw Exception(QStringLiteral("Модуль отчетов %1 не подключен").arg(kindName(Kind)));
    return *runner;
}

const QString CurrentSection = QStringLiteral("current");
// Serves two choices: the variant name when neither the caller nor the ini file gives one, and the
// printer entry Execute looks for when no printer was saved.
const QString DefaultChoice = QStringLiteral("По умолчанию");

} // namespace

// ---- Kinds, names and captions ----------------------------------------------------------------

QString ReportTypeExt(TReportTypes Type)
{
    switch (Type) {
    case TReportTypes::rtQR:
        return QStringLiteral(".qrsa");
    case TReportTypes::rtFR:
        return QStringLiteral(".FR3");
    case TReportTypes::rtXLS:
        return QStringLiteral(".XLS");
    case TReportTypes::rtQRTMPL:
        return QStringLiteral(".dfm");
    case TReportTypes::rtNone:
        break;
    }
    return QString();
}

// Compares against ReportTypeExt, so the extensions are written down in one place. The extension
// must include its dot: ".fr3" gives rtFR, "fr3" gives rtNone. A new file kind has to be added to
// this list to be recognised.
TReportTypes ReportTypeFromExt(const QString& Ext)
{
    for (TReportTypes t : {TReportTypes::rtQR, TReportTypes::rtFR, TReportTypes::rtXLS}) {
        if (Ext.compare(ReportTypeExt(t), Qt::CaseInsensitive) == 0)
            return t;
    }
    return TReportTypes::rtNone;
}

int ReportTypeImageIndex(TReportTypes Type)
{
    switch (Type) {
    case TReportTypes::rtQR:
        return 0;
    case TReportTypes::rtFR:
        return 6;
    case TReportTypes::rtXLS:
        return 7;
    default:
        return -1;
    }
}

// Must stay the exact reverse of ReportTypeImageIndex: the window keeps a variant's kind only as
// its image number, and runCommand and runEngine recover the kind from it here.
TReportTypes ReportTypeFromImageIndex(int Index)
{
    switch (Index) {
    case 0:
        return TReportTypes::rtQR;
    case 6:
        return TReportTypes::rtFR;
    case 7:
        return TReportTypes::rtXLS;
    default:
        return TReportTypes::rtNone;
    }
}

QString ExtractVariantName(const QString& FileName)
{
    // Both searches start at the beginning of the name, so a "]" standing before the "[" also
    // gives "". In "Orders[Main]" open is 6 and close is 11, so four characters from position 7
    // are taken: "Main". For "Orders[]" close is 7, below 6 + 2, and the result is empty.
    const qsizetype open = FileName.indexOf(u'[');
    const qsizetype close = FileName.indexOf(u']');
    if (open < 0 || close < open + 2)
        return QString();
    return FileName.mid(open + 1, close - open - 1);
}

TReportTypes GetReportTypeFromCaption(const QString& Caption)
{
    if (Caption.startsWith(QStringLiteral("QR: ")))
        return TReportTypes::rtQR;
    if (Caption.startsWith(QStringLiteral("FR: ")))
        return TReportTypes::rtFR;
    if (Caption.startsWith(QStringLiteral("XLS: ")))
        return TReportTypes::rtXLS;
    return TReportTypes::rtNone;
}

QString RemoveReportTypePrefix(const QString& Caption)
{
    // The cut lengths are those of the prefixes with their trailing space: 4 for "QR: " and "FR:
    // ", 5 for "XLS: ". So "XLS: Orders" becomes "Orders", and a caption without a known prefix
    // comes back unchanged.
    switch (GetReportTypeFromCaption(Caption)) {
    case TReportTypes::rtQR:
    case TReportTypes::rtFR:
        return Caption.mid(4);
    case TReportTypes::rtXLS:
        return Caption.mid(5);
    default:
        return Caption;
    }
}

// ---- Folders and rights -----------------------------------------------------------------------

QString SetReportsSharedDir(const QString& Dir)
{
    QMutexLocker lock(&sharedDirLock());
    return std::exchange(sharedDir(), Dir);
}

QString ReportsSharedDir()
{
    QMutexLocker lock(&sharedDirLock());
    return sharedDir();
}

QString GetLocalReportsDir()
{
    // A shared folder made only of spaces counts as none. The base must end with a separator,
    // since "RepoEdit/" is appended as plain text.
    const QString shared = ReportsSharedDir().trimmed();
    const QString base = shared.isEmpty() ? GetAppLocalDataFolder() : NormalizeFolderName(shared);
    const QString dir = base + QStringLiteral("RepoEdit/");
    // Creates missing parent folders as well and does nothing when the folder already exists, so
    // each call may repeat it.
    QDir().mkpath(dir);
    return dir;
}

QString ReportsIniFileName()
{
    return GetAppLocalDataFolder() + QStringLiteral("reports.ini");
}

int ReportPageLimit()
{
    const int limit = AppIniFile().ReadInteger(QStringLiteral("common"), QStringLiteral("ReportMaxPages"), DefaultQRPageLimit);
    return limit > 0 ? limit : DefaultQRPageLimit;
}

bool PrintModulesEnabled()
{
    return DMAccessFlags().Print;
}

bool PrintEditorEnabled()
{
    return DMAccessFlags().PrintEdit;
}

// ---- Runners ----------------------------------------------------------------------------------

TReportRunnerRegistration::TReportRunnerRegistration(TReportTypes Kind, IReportRunner* Runner)
    : m_kind(Kind), m_saved(runnerSlots()[size_t(Kind)].exchange(Runner))
{
}

// Puts back the runner that was in the slot when this object was made, whatever is there now.
// Registrations of the same kind must therefore end in the reverse order of their creation, or an
// earlier runner returns after its own registration has ended. The slot doesn't own the runner.
TReportRunnerRegistration::~TReportRunnerRegistration()
{
    runnerSlots()[size_t(m_kind)].store(m_saved);
}

IReportRunner* ReportRunner(TReportTypes Kind)
{
    return runnerSlots()[size_t(Kind)].load();
}

// ---- The manager ------------------------------------------------------------------------------

TRepoManager::TRepoManager(QObject* Owner) : QObject(Owner), FVarList(new TfsStringList(this))
{
    FVarList->setObjectName(QStringLiteral("VarList"));
}

TRepoManager::~TRepoManager() = default;

void TRepoManager::SetDataSet(TDataSet* Value)
{
    FDataSet = Value;
}

void TRepoManager::SetSubDataSet(TDataSet* Value)
{
    FSubDataSet = Value;
}

// The value travels as the object attached to the line, not as its text. A new name "Total" adds
// the line "Total= " and hangs the value on it; setting "Total" again finds that line by name and
// replaces only the object.
void TRepoManager::SetVariable(const QString& pName, const QVariant& pValue)
{
    TStringList& vars = VarList();
    int i = vars.IndexOfName(pName);
    if (i < 0)
        i = vars.Add(pName + vars.NameValueSeparator() + u' ');
    vars.SetObjects(i, QVariant::fromValue(TVarListObject(pValue)));
}

// Returns the index of the dataset, and the same index when it is added twice. The entries are
// QPointers, so a destroyed dataset leaves a null entry in place and the indexes handed out
// earlier stay right. Readers of the list must expect nulls.
int TRepoManager::AddDataset(TDataSet* DS)
{
    for (int i = 0; i < FAdvDatasets.size(); ++i) {
        if (FAdvDatasets[i] == DS)
            return i;
    }
    FAdvDatasets.append(DS);
    return int(FAdvDatasets.size()) - 1;
}

// Builds the name from folder, report name, AdvancedName, variant in brackets and extension. With
// GroupName "Orders", empty AdvancedName and variant "Main", an rtFR store file is
// "RepoEdit\Orders[Main].FR3". An empty CurrName means CurrentReportName. A QR variant goes by
// QRFormClass when that is set, and rtQRTMPL has no bracket part. collectVariants uses the same
// method for its search masks, so a change in the naming affects both searching and running.
QString TRepoManager::GetReportFileName(TReportTypes ReportType, const QString& CurrName, bool WithPaths,
                                        bool DBFile) const
{
    QString name;
    if (WithPaths)
        name = DBFile ? RepoEditStoreFolder() : GetLocalReportsDir();
    name += (ReportType == TReportTypes::rtQR && !QRFormClass.isEmpty()) ? QRFormClass : GroupName;
    name += AdvancedName;
    if (ReportType != TReportTypes::rtQRTMPL)
        name += u'[' + (CurrName.isEmpty() ? CurrentReportName : CurrName) + u']';
    return name + ReportTypeExt(ReportType);
}

// Splits a file name back into the current kind, group and variant: "RepoEdit\Orders[Main].FR3"
// gives rtFR, "Orders" and "Main". Backslashes become slashes first, so store names and disk paths
// lose their folders in the same way. AdvancedName isn't separated; when the name holds one, it
// stays in GroupName.
void TRepoManager::SetReportFileName(const QString& FName)
{
    CurrentReportType = ReportTypeFromExt(ExtractFileExt(FName));
    QString name = FName;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    const qsizetype open = name.indexOf(u'[');
    if (open < 0) {
        GroupName = name;
        CurrentReportName.clear();
        return;
    }
    GroupName = name.left(open);
    const QString rest = name.mid(open + 1);
    const qsizetype close = rest.indexOf(u']');
    CurrentReportName = close < 0 ? rest : rest.left(close);
}

// Fills two parallel lists: InStore[i] tells whether Files[i] came from the database store. Both
// must grow together, since Execute reads them by the same index. Store files come first, then
// disk files, and a variant found in both places is listed twice here.
void TRepoManager::collectVariants(TStringList& Files, QList<bool>& InStore)
{
    const std::array<TReportTypes, 3> kinds{TReportTypes::rtFR, TReportTypes::rtXLS, TReportTypes::rtQR};
    if (IDBFilesInterface* store = GetDBFilesInterface()) {
        for (TReportTypes kind : kinds) {
            TStringList names;
            store->DBFileList(RepoEditStoreFolder() + GetReportFileName(kind, QStringLiteral("*"), false), names);
            for (int i = 0; i < names.Count(); ++i) {
                Files.Add(store->DBFileExtractFileName(names[i]));
                InStore.append(true);
            }
        }
    }
    // The store is asked once for each kind, while the disk is searched once with the masks joined
    // by ";", such as "Orders[*].FR3;Orders[*].XLS;Orders[*].qrsa".
    QStringList masks;
    for (TReportTypes kind : kinds)
        masks << GetReportFileName(kind, QStringLiteral("*"), false);
    TStringList names;
    GetFileList(GetLocalReportsDir(), &names, masks.join(u';'));
    for (int i = 0; i < names.Count(); ++i) {
        Files.Add(names[i]);
        InStore.append(false);
    }
}

void TRepoManager::ownerCloseQuery(QObject*, bool& CanClose)
{
    CanClose = false;
    CreateHintW(QStringLiteral("Идет работа диспетчера печати! Завершите его работу!"),
                QStringLiteral("Нельзя закрыть форму!"), 5);
}

void TRepoManager::Execute(int pRepoButton)
{
    // The window runs its own event loop, so another print request can arrive while this one is
    // open. The early returns stand before FInExecute is set and therefore have nothing to undo.
    if (FInExecute) {
        CreateHintE(QStringLiteral("Модуль печати в данный момент уже выполняется!"));
        return;
    }
    if (!PrintModulesEnabled()) {
        CreateHintE(QStringLiteral("Модули печати отключены!"));
        return;
    }
    // Without a group name the owner's class name is used. It is stored in the member, so later
    // calls and the ini keys use the same name.
    if (GroupName.trimmed().isEmpty() && parent())
        GroupName = QString::fromLatin1(parent()->metaObject()->className());
    if (GroupName.trimmed().isEmpty()) {
        CreateHintE(QStringLiteral("Не указано имя отчета"));
        return;
    }

    FInExecute = true;
    auto* ownerForm = qobject_cast<TForm*>(parent());
    TCloseQueryProc savedCloseQuery;
    // While the manager works, the owner form must refuse to close, since its handler captures
    // this manager and the window may be its child. The previous handler is kept and put back at
    // the end.
    if (ownerForm) {
        savedCloseQuery = ownerForm->OnCloseQuery;
        ownerForm->OnCloseQuery = [this](QObject* Sender, bool& CanClose) { ownerCloseQuery(Sender, CanClose); };
    }
    auto* parentWidget = qobject_cast<QWidget*>(parent());
    std::unique_ptr<TkmRepoManagerForm> form(new TkmRepoManagerForm(this, parentWidget ? parentWidget->window() : nullptr));
    FForm = form.get();
    form->setWindowTitle(GroupName);
    try {
        TStringList files;
        QList<bool> inStore;
        collectVariants(files, inStore);
        // The kind goes into the node's image and the origin into its data, 1 for the store and 0
        // otherwise. runEngine reads both back. Files with nothing between the brackets are left
        // out.
        for (int i = 0; i < files.Count(); ++i) {
            const QString variant = ExtractVariantName(ExtractFileNameWithoutExt(files[i]));
            if (!variant.isEmpty())
                form->AddVariant(variant, ReportTypeImageIndex(ReportTypeFromExt(ExtractFileExt(files[i]))),
                                 inStore[i] ? 1 : 0);
        }
        // The form class's own variant has no file behind it here, yet is listed as a QR variant
        // with origin 0, so runEngine doesn't treat it as a store file.
        if (!QRFormClass.isEmpty())
            form->AddVariant(DefaultQRVariant(), ReportTypeImageIndex(TReportTypes::rtQR), 0);

        // An Image below -1 matches a node of any kind. The value -1 can't serve for that, because
        // ReportTypeImageIndex returns it for a kind without an image.
        auto findNode = [&form](const QString& Text, int Image) -> QTreeWidgetItem* {
            for (int i = 0; i < form->NodeCount(); ++i) {
                QTreeWidgetItem* node = form->Node(i);
                if (node->text(0) == Text && (Image < -1 || TkmRepoManagerForm::NodeImage(node) == Image))
                    return node;
            }
            return nullptr;
        };
        // Chooses a starting node in steps: the name set by the caller whatever its kind, else the
        // first node. The name and kind together, completed from the ini file, may replace that
        // choice further down.
        if (!CurrentReportName.isEmpty())
            form->Select(findNode(CurrentReportName, -2));
        if (!form->Selected() && form->NodeCount() > 0)
            form->Select(form->Node(0));

        TMemIniFile ini(ReportsIniFileName());
        // The ini file only fills what the caller left open, so a name or kind set beforehand wins
        // over the remembered one. Keys start with GroupName: for "Orders" they are "Orders",
        // "Orders.ext", "Orders_count" and "Orders_printer".
        if (CurrentReportName.isEmpty())
            CurrentReportName = ini.ReadString(CurrentSection, GroupName, DefaultChoice);
        if (CurrentReportType == TReportTypes::rtNone)
            CurrentReportType = ReportTypeFromExt(ini.ReadString(CurrentSection, GroupName + QStringLiteral(".ext"), QString()));
        form->SpinEditCount->setValue(ini.ReadInteger(CurrentSection, GroupName + QStringLiteral("_count"), 1));
        if (QTreeWidgetItem* node = findNode(CurrentReportName, ReportTypeImageIndex(CurrentReportType)))
            form->Select(node);

        const QString printer = !Printername.isEmpty()
            ? Printername
            : ini.ReadString(CurrentSection, GroupName + QStringLiteral("_printer"), DefaultChoice);
        // A printer that is no longer in the list gives -1 from findText and falls back to the
        // first entry.
        const int printerIndex = form->ListPrinters->findText(printer);
        form->ListPrinters->setCurrentIndex(printerIndex < 0 ? 0 : printerIndex);

        // runCommand asks for another round only when pRepoButton is 0. A fixed button therefore
        // runs its command once and can't repeat forever.
        for (;;) {
            int command;
            switch (pRepoButton) {
            case 1:
                command = RepoCommand::Print;
                break;
            case 2:
                command = RepoCommand::Preview;
                break;
            case 3:
                command = RepoCommand::Editor;
                break;
            case 4:
                command = RepoCommand::Cancel;
                break;
            case 5:
                command = RepoCommand::Export;
                break;
            default:
                command = ShowModal(form.get());
                break;
            }
            if (!runCommand(command, pRepoButton, ini))
                break;
        }
    } catch (const std::exception& e) {
        // Errors from the runners, including a kind without a runner, end as a hint here, so the
        // clean-up below still takes place.
        CreateHintE(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
    }
    // Destroying the window also sets FForm to null, as it is a QPointer, so Form() gives null
    // once Execute is done.
    form.reset();
    if (ownerForm)
        ownerForm->OnCloseQuery = savedCloseQuery;
    FInExecute = false;
}

// One round of the loop; true to show the window again.
bool TRepoManager::runCommand(int Command, int pRepoButton, TCustomIniFile& Ini)
{
    // Other results, such as a closed window, end the loop before anything is saved. The range
    // tests rely on the RepoCommand values from Editor to Export, and from NewQR to NewFR, being
    // consecutive.
    const bool known = (Command >= RepoCommand::Editor && Command <= RepoCommand::Export)
        || Command == RepoCommand::ConvertQR2FR || (Command >= RepoCommand::NewQR && Command <= RepoCommand::NewFR);
    if (!known)
        return false;
    const bool create = Command >= RepoCommand::NewQR && Command <= RepoCommand::NewFR;
    QTreeWidgetItem* node = FForm->Selected();
    // The choices are written before the checks and the run, so they are remembered even when the
    // command is then refused or fails.
    if (node) {
        Ini.WriteString(CurrentSection, GroupName, node->text(0));
        Ini.WriteString(CurrentSection, GroupName + QStringLiteral(".ext"),
                        ReportTypeExt(ReportTypeFromImageIndex(TkmRepoManagerForm::NodeImage(node))));
    }
    Ini.WriteInteger(CurrentSection, GroupName + QStringLiteral("_count"), FForm->GetCount());
    Ini.WriteString(CurrentSection, GroupName + QStringLiteral("_printer"), FForm->ListPrinters->currentText());
    Ini.UpdateFile();

    // A create command keeps the current name and doesn't take over that of the selected variant,
    // which is a different report file.
    if (!create && node) {
        CurrentReportName = node->text(0);
        CurrentReportType = ReportTypeFromImageIndex(TkmRepoManagerForm::NodeImage(node));
    }
    if (CurrentReportName.isEmpty() && (create || (Command == RepoCommand::Editor && FForm->NodeCount() == 0)))
        CurrentReportName = Command == RepoCommand::NewXLS ? GetXLSRepoName() : DefaultChoice;
    if (CurrentReportName.isEmpty()) {
        CreateHintW(QStringLiteral("Не выбран вариант отчета"));
        // The window comes back only if the command was chosen in it; a caller that passed a fixed
        // button gets just the hint.
        return pRepoButton == 0;
    }
    // A new variant may be the report's first.
    if (!create && FForm->NodeCount() == 0) {
        CreateHintW(QStringLiteral("Нет вариантов печатных форм"));
        return pRepoButton == 0;
    }
    runEngine(Command, Ini);
    return false;
}

void TRepoManager::runEngine(int Command, TCustomIniFile& Ini)
{
    QTreeWidgetItem* node = FForm->Selected();
    // A missing node leaves rtNone, which the branches below read as no selection: Editor, Print,
    // Preview and Export then go the FastReport way.
    const TReportTypes nodeType = node ? ReportTypeFromImageIndex(TkmRepoManagerForm::NodeImage(node)) : TReportTypes::rtNone;
    const bool nodeInStore = node && TkmRepoManagerForm::NodeData(node) == 1;
    const bool store = GetDBFilesInterface() != nullptr;
    const bool ranged = Command >= RepoCommand::Editor && Command <= RepoCommand::Export;

    if (Command == RepoCommand::Export && node && nodeType != TReportTypes::rtFR && nodeType != TReportTypes::rtXLS) {
        CreateHintW(QStringLiteral("Функция не предусмотрена для данного вида отчетов (только FastReport)"));
        return;
    }

    TReportRunRequest request;
    request.Manager = this;
    request.Command = Command;
    request.PrinterIndex = FForm->ListPrinters->currentIndex();
    request.PrinterName = FForm->ListPrinters->currentText();
    // A number set by the caller in Copies wins; 0 leaves the choice to the window.
    request.Copies = Copies != 0 ? Copies : FForm->GetCount();
    request.InOnePaper = FForm->CheckInOnePaper->isChecked();
    request.Variant = CurrentReportName;
    // The ini object lives in Execute's try block, so a runner may use this pointer only until
    // Execute ends.
    request.Settings = &Ini;
    switch (Command) {
    case RepoCommand::Print:
        request.Action = TReportAction::Print;
        break;
    case RepoCommand::Preview:
        request.Action = TReportAction::Preview;
        break;
    case RepoCommand::Export:
        request.Action = TReportAction::Export;
        break;
    case RepoCommand::ConvertQR2FR:
        request.Action = TReportAction::Convert;
        break;
    default:
        request.Action = TReportAction::Design;
        break;
    }
    // Both guards live until this method returns, so they cover each Run and OpenDesigner call
    // below.
    const TControlsOff mainOff(FDataSet);
    const TControlsOff subOff(FSubDataSet);

    if (Command == RepoCommand::NewFR || (ranged && (!node || nodeType == TReportTypes::rtFR))) {
        // A new variant goes to the store whenever there is one; an existing variant stays where
        // its node came from. The same flag picks the folder in GetReportFileName, so name and
        // flag must be set together.
        request.IsDBFile = store && (Command == RepoCommand::NewFR || !node || nodeInStore);
        request.FileName = GetReportFileName(TReportTypes::rtFR, QString(), true, request.IsDBFile);
        runnerOf(TReportTypes::rtFR).Run(request);
        return;
    }
    if (Command == RepoCommand::NewXLS || (ranged && nodeType == TReportTypes::rtXLS)) {
        // Stops only Editor and NewXLS. Print, Preview and Export of an XLS variant from the store
        // go on to the runner below.
        if (store && (Command == RepoCommand::Editor || Command == RepoCommand::NewXLS)
            && (!node || (nodeType == TReportTypes::rtXLS && nodeInStore))) {
            CreateHintW(QStringLiteral("Предполагается редактирование XLS-файла в базе данных, но это невозможно, так как "
                                       "редактирование производится внешними редакторами, ассоциированными с XLS-файлами "
                                       "(Excel,OpenOffice,LibreOffice и др.).\nНеобходимо извлечь файл из базы, "
                                       "отредактировать и поместить обратно"));
            return;
        }
        request.IsDBFile = store && (!node || nodeInStore);
        request.FileName = GetReportFileName(TReportTypes::rtXLS, QString(), true, request.IsDBFile);
        runnerOf(TReportTypes::rtXLS).Run(request);
        return;
    }
    // Convert is handled only here and needs a selected QR variant; with another kind selected
    // nothing is run.
    if (Command == RepoCommand::NewQR || ((ranged || Command == RepoCommand::ConvertQR2FR) && nodeType == TReportTypes::rtQR)) {
        request.IsDBFile = store && (Command == RepoCommand::NewQR || !node || nodeInStore);
        request.FileName = GetReportFileName(TReportTypes::rtQR, QString(), true, request.IsDBFile);
        // Only Variant changes to the form class's own one; FileName was built above and still
        // carries CurrentReportName.
        if (Command == RepoCommand::NewQR)
            request.Variant = DefaultQRVariant();
        // Designing a QR variant goes to the registered designer instead of the runner. Without a
        // designer the user gets a hint, whereas a missing runner raises an exception.
        if (request.Action == TReportAction::Design) {
            IReportDesignerOpener* designer = Registered<IReportDesignerOpener>();
            if (!designer) {
                CreateHintW(QStringLiteral("Редактор отчетов QuickReport пока недоступен"));
                return;
            }
            designer->OpenDesigner(request);
            return;
        }
        runnerOf(TReportTypes::rtQR).Run(request);
    }
}
