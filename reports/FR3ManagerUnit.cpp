/*
 * Takes a report template from loading to preview, print, export or the designer. A runner
 * registered for one report type builds a short-lived manager for each request and hands it the
 * caller's datasets, variables and callbacks. Loading comes first: the template is read from disk
 * or from the database store, datasets are bound and variables set. Preparing then shows the
 * dialog pages and makes the printable pages, which preview, print and export use. The designer
 * needs only the loading step.
 */
#include "reports/FR3ManagerUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "core/kmZIPUnit.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/SDIChildMaximizeHelperUnit.h"
#include "gui/kmControls.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/QRExport.h"
#include "platform/report/QRPages.h"
#include "reports/FrxDialogControls.h"
#include "reports/RepoDialogsUnit.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/RepoManagerUnit.h"
#include "scripting/FastScriptUnit.h"
#include "services/kmFiles.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace fr3Manager {
namespace {

// One row ties a file extension to an export filter name and to the format name used for writing.
struct TFR3Filter
{
    const char* Ext;
    const char* Filter;
    const char* Format;  // written as; null: as the extension
};

// Several extensions may share a filter, and Format is filled where the written format has another
// name: HTM is written as HTML, ODF as ODT and DOC as DOCX.
const TFR3Filter filters[] = {
    {"XLS", "frxXLSExport1", nullptr},       {"XLSX", "frxXLSXExport1", nullptr}, {"PDF", "frxPDFExport1", nullptr},
    {"DBF", "frxDBFExport1", nullptr},       {"ODT", "frxODTExport1", nullptr},   {"ODF", "frxODFExport", "ODT"},
    {"ODS", "frxODSExport1", nullptr},       {"XML", "frxXMLExport1", nullptr},   {"CSV", "frxCSVExport1", nullptr},
    {"HTM", "frxHTMLExport1", "HTML"},       {"HTML", "frxHTMLExport1", nullptr}, {"BMP", "frBMPExport1", nullptr},
    {"PNG", "frxPNGExport1", nullptr},       {"SVG", "frxSVGExport1", nullptr},   {"PS", "frxPSExport1", nullptr},
    {"ZPL", "frxZPLExport1", nullptr},       {"TXT", "frxSimpleTextExport1", nullptr},
    {"RTF", "frxRTFExport", nullptr},        {"GIF", "frxGIFExport1", nullptr},   {"TIF", "frTIFFExport1", "TIFF"},
    {"TIFF", "frTIFFExport1", nullptr},      {"BIFF", "frxBIFFExport1", nullptr}, {"EMF", "frxEMFExport1", nullptr},
    {"DOC", "frxDOCXExport1", "DOCX"},       {"DOCX", "frxDOCXExport1", nullptr}, {"PPT", "frxPPTXExport1", "PPTX"},
    {"PPTX", "frxPPTXExport1", nullptr},     {"JPG", "frJPEGExport1", "JPEG"},    {"JPEG", "frJPEGExport1", nullptr},
};

// Finds the row for an extension, ignoring case, outer spaces and one leading dot, so " .pdf"
// finds PDF. Returns null for an unknown extension; otherwise the pointer leads into the static
// table and stays valid.
const TFR3Filter* filterOf(const QString& Ext)
{
    QString ext = Ext.trimmed();
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    for (const TFR3Filter& f : filters)
        if (ext.compare(QLatin1String(f.Ext), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// "C:/dir/" or "RepoEdit\" before the name, and the name without extension.
void splitName(const QString& FileName, QString& Dir, QString& Name)
{
    // A missing separator gives -1, so cut becomes 0 and Dir stays empty. "RepoEdit\a.b.fr3"
    // splits into "RepoEdit\" and "a.b", since only the last extension goes.
    const qsizetype cut = qMax(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\')) + 1;
    Dir = FileName.left(cut);
    Name = FileName.mid(cut);
    // A dot in first position is kept, so ".fr3" does not become an empty name.
    const qsizetype dot = Name.lastIndexOf(u'.');
    if (dot > 0)
        Name.truncate(dot);
}

// A file on disk by a name whose case may differ from the file's.
QString findFile(const QString& Path)
{
    // The exact name wins. Otherwise the folder is scanned, so only the file name may differ in
    // case, not the folders above it. An empty result means that nothing was found.
    if (QFileInfo::exists(Path))
        return Path;
    const QFileInfo info(Path);
    const QDir dir = info.dir();
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

// A date or a moment as an expression whose value is that date.
QString dateExpression(const QVariant& Value)
{
    // A plain date becomes the start of its day, so both kinds go through the same checks below.
    const QDateTime at = Value.metaType().id() == QMetaType::QDate ? Value.toDate().startOfDay() : Value.toDateTime();
    if (!at.isValid())
        return QStringLiteral("''");
    // A moment at exactly midnight is also written as a date, even when it came in as a date and
    // time.
    if (at.time() == QTime(0, 0))
        return QStringLiteral("StrToDate('%1')").arg(DateToStr(at.date()));
    return QStringLiteral("StrToDateTime('%1')").arg(DateTimeToStr(at));
}

// A variable's text as a report expression: quoted (inner quotes doubled) unless it is quoted already.
QString quotedText(const QString& Text)
{
    return IsQuotedStr(Text) ? Text : QuotedStr(Text);
}

} // namespace
} // namespace fr3Manager

// ---- TFR3FibDatabase ----------------------------------------------------------------------------

QObject* TFR3FibDatabase::FibDatabase() const
{
    // A database set on this object comes before the one of the shared data module. The result is
    // null when there is neither.
    if (Database)
        return Database;
    IDMFibInterface* dm = FindDMFibInterface();
    return dm ? dm->GetFibDB() : nullptr;
}

void TFR3FibDatabase::ReadQuery(const QString& SQL, const QList<QPair<QString, QVariant>>& Params, TClientDataSet& Into)
{
    // The cast fails for null and for any other kind of database object; the base class then reads
    // the query.
    auto* db = qobject_cast<TFbDatabase*>(FibDatabase());
    if (!db)
        return TFRXFIBDATABASE::ReadQuery(SQL, Params, Into);
    // The pairs are split into two lists in which the same index means the same parameter.
    QStringList names;
    QVariantList values;
    for (const auto& p : Params) {
        names << p.first;
        values << p.second;
    }
    FIBReadQuery(&Into, SQL, names, values, db);
}

// ---- TDMfr3 -------------------------------------------------------------------------------------

TDMfr3::TDMfr3(QObject* Owner)
    : QObject(Owner), FrReport(new TfrxReport(this)), frDS(new TfrxDataset(this)),
      frSubDetailDS(new TfrxDataset(this)), frUserDS(new TfrxUserDataSet(this)), FIBComponents(new TFR3FibDatabase(this))
{
    setObjectName(QStringLiteral("DMfr3"));
    FrReport->setObjectName(QStringLiteral("FrReport"));
    frDS->setObjectName(QStringLiteral("frDS"));
    frDS->UserName = QStringLiteral("frDS");
    frSubDetailDS->setObjectName(QStringLiteral("frSubDetailDS"));
    frSubDetailDS->UserName = QStringLiteral("frSubDetailDS");
    frUserDS->setObjectName(QStringLiteral("frUserDS"));
    frUserDS->UserName = QStringLiteral("frUserDS");
    FIBComponents->setObjectName(QStringLiteral("FIBComponents"));
    // Queries that the template makes go through this object, and so reach the database that
    // FibDatabase picks.
    FrReport->Database = FIBComponents;
    // The template's script sees the whole script library.
    FrReport->SetScript(new TMyFastScript(this));
}

// Adds "_Fr3.ini" to the program's base name: for "app.exe" the file is "app_Fr3.ini". No
// separator is put in between, so the folder text must already end with one.
QString TDMfr3::SettingsFileName()
{
    return GetAppLocalDataFolder() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
        + QStringLiteral("_Fr3.ini");
}

// The handler receives the owner of this module, which is the manager when ManagerDM created it.
void TDMfr3::FrReportBeginDoc()
{
    if (OnNeedData)
        OnNeedData(parent());
}

// Saves the template and returns true, or returns false when there is no report or the user
// cancels the dialog. The name is asked for when SaveAs is set or the report has no file name yet.
bool TDMfr3::frDesignerSaveReport(TfrxReport* Report, bool SaveAs)
{
    if (!Report)
        return false;
    auto* manager = qobject_cast<TFR3Manager*>(parent());
    IDBFilesInterface* store = GetDBFilesInterface();
    if (SaveAs || Report->FileName.isEmpty()) {
        QString name;
        // Repeats until a name is entered; cancelling is the only other way out. The compression
        // choice is taken together with the accepted name, before anything is written.
        for (;;) {
            TSaveDialogForm dialog;
            if (ShowModal(&dialog) != QDialog::Accepted)
                return false;
            name = dialog.EditName->text().trimmed();
            if (!name.isEmpty()) {
                Report->Compressed = dialog.CheckUseCompression->isChecked();
                break;
            }
            kmMessageError(QStringLiteral("Не указано имя отчета"));
        }
        const QString folder = store ? RepoEditStoreFolder() : GetLocalReportsDir();
        // Group "Sales", advanced name "_A" and entered name "Main" give "Sales_A[Main].fr3" in
        // the chosen folder. With another kind of owner the part before the bracket is empty.
        Report->FileName = folder + (manager ? manager->GroupName + manager->AdvancedName : QString()) + u'['
            + name + QStringLiteral("].fr3");
    }
    // The path decides the destination: an absolute one goes to disk and a relative one to the
    // database store. Without a store, everything goes to disk.
    if (QDir::isAbsolutePath(Report->FileName) || !store) {
        Report->SaveToFile(Report->FileName);
    } else {
        // The buffer only refers to this array, so the array must live until the store has read
        // it.
        QByteArray data = Report->SaveToBytes();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        store->DBFileFromStream(Report->FileName, buffer, QDateTime::currentDateTime(), ptZLib);
    }
    return true;
}

// ---- TFR3Manager --------------------------------------------------------------------------------

TFR3Manager::TFR3Manager(QObject* AOwner) : QObject(AOwner), MyLocalDataset(new TClientDataSet(this))
{
    // An empty dataset with a single id field. InitReport binds it wherever the caller gave no
    // dataset, so the report's links never point to null.
    MyLocalDataset->setObjectName(QStringLiteral("MyLocalDataset"));
    MyLocalDataset->FieldDefs().Add(TFieldDef(QStringLiteral("id"), ftAutoInc));
    MyLocalDataset->CreateDataSet();
}

TFR3Manager::~TFR3Manager() = default;

// Creates the data module on first use. It is a child of the manager and is deleted with it.
TDMfr3* TFR3Manager::ManagerDM()
{
    if (!FDM)
        FDM = new TDMfr3(this);
    return FDM;
}

// Makes an extra dataset visible to the report. Null and a dataset already added are ignored. No
// list is kept: InitReport finds the links again as direct children of the data module, so a link
// must be created with that parent.
void TFR3Manager::AddDataset(TDataSet* DS)
{
    if (!DS)
        return;
    TDMfr3* dm = ManagerDM();
    // The three built-in links are left out of the search, since one of them may point to the same
    // dataset without counting as an added one.
    for (TfrxDataset* link : dm->findChildren<TfrxDataset*>(Qt::FindDirectChildrenOnly))
        if (link != dm->frDS && link != dm->frSubDetailDS && link != dm->frUserDS && link->DataSet == DS)
            return;
    auto* link = new TfrxDataset(dm);
    link->setObjectName(QStringLiteral("frds_") + DS->objectName());
    link->UserName = QStringLiteral("frds_") + DS->objectName();
    link->DataSet = DS;
}

// Loads the template and ties data and variables to it. A template that is not found raises no
// error here: the report stays empty but keeps its file name.
void TFR3Manager::InitReport(const QString& DirName, const QString& ReportName)
{
    TDMfr3* dm = ManagerDM();
    TfrxReport* report = dm->FrReport;
    // Handlers are copied only when set, so an unset one does not wipe what the data module
    // already holds.
    if (OnNeedData)
        dm->OnNeedData = OnNeedData;
    if (AfterReport)
        dm->AfterReport = AfterReport;
    // Wrapped so that the caller's handler receives the manager and not the report object.
    if (AfterPrint)
        report->AfterPrint = [this](TfrxReport*) { AfterPrint(this); };

    CurrentReportName = ReportName;
    const QString file = DirName + ReportName + QStringLiteral(".FR3");
    // Clearing comes first, so that nothing of an earlier template stays and the file name set
    // next is not lost.
    report->Clear();
    report->FileName = file;
    // A relative folder means the database store, and an absolute one the disk, where the file
    // name may differ in case.
    if (!QDir::isAbsolutePath(DirName)) {
        IDBFilesInterface* store = GetDBFilesInterface();
        if (store && store->DBFileExists(file)) {
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            store->DBFileToStream(file, buffer);
            report->LoadFromBytes(buffer.data());
        }
    } else if (const QString found = fr3Manager::findFile(file); !found.isEmpty()) {
        report->LoadFromFile(found);
    }

    // Called before the datasets are bound below, so a handler may still open or replace DataSet
    // and SubDataSet on the manager.
    dm->FrReportBeginDoc();
    if (!PrinterName.isEmpty())
        report->PrinterName = PrinterName;

    dm->frDS->DataSet = DataSet ? DataSet.data() : static_cast<TDataSet*>(MyLocalDataset);
    dm->frSubDetailDS->DataSet = SubDataSet ? SubDataSet.data() : static_cast<TDataSet*>(MyLocalDataset);
    // Covers the built-in links and those made by AddDataset. The user dataset is left out while
    // it has no handler to supply values.
    for (TfrxDataset* link : dm->findChildren<TfrxDataset*>(Qt::FindDirectChildrenOnly)) {
        if (link == dm->frUserDS && !dm->frUserDS->OnGetValue)
            continue;
        report->AddDataset(link);
        report->AddEnabledDataset(link);
    }

    if (!VarList)
        return;
    for (int i = 0; i < VarList->Count(); ++i) {
        const QString line = (*VarList)[i];
        // Splits at the first separator only: with "=" the line "a=b=c" gives name "a" and text
        // "b=c". A line without a separator is a name with empty text, and a line with an empty
        // name is skipped.
        const qsizetype eq = line.indexOf(VarList->NameValueSeparator());
        const QString name = (eq >= 0 ? line.left(eq) : line).trimmed();
        if (name.isEmpty())
            continue;
        const QString text = eq >= 0 ? line.mid(eq + 1) : QString();
        const QVariant object = VarList->Objects(i);
        // A typed value attached to the line takes precedence over the line's own text.
        if (object.canConvert<TVarListObject>()) {
            const QVariant value = object.value<TVarListObject>().Value;
            // SetVariable is given an expression, so every type is written as one: text in quotes,
            // true as TRUE, 5 as 5, and null as an empty string literal. Quoting a number would
            // make it text in the report.
            if (value.metaType().id() == QMetaType::QString)
                report->SetVariable(name, fr3Manager::quotedText(value.toString()));
            else if (!value.isValid() || value.isNull())
                report->SetVariable(name, QStringLiteral("''"));
            else if (value.metaType().id() == QMetaType::Bool)
                report->SetVariable(name, value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            else if (const int type = value.metaType().id(); type == QMetaType::Int || type == QMetaType::LongLong
                     || type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Short)
                report->SetVariable(name, QString::number(value.toLongLong()));
            else if (type == QMetaType::Double || type == QMetaType::Float)
                report->SetVariable(name, QString::number(value.toDouble(), 'g', 15));
            else if (type == QMetaType::QDate || type == QMetaType::QDateTime)
                // A date stays a date in the report: printed as a date, formatted by a memo's format.
                report->SetVariable(name, fr3Manager::dateExpression(value));
            else
                report->SetVariable(name, fr3Manager::quotedText(value.toString()));
        } else {
            // Without a typed value the text is quoted whatever it holds, so "n=5" sets n to the
            // string '5' and not to a number.
            report->SetVariable(name, fr3Manager::quotedText(text));
        }
    }
}

// The extension given by the caller is dropped and InitReport adds ".FR3", so "C:/r/a.txt" loads
// "C:/r/a.FR3". The bare name becomes CurrentReportName.
void TFR3Manager::initFromFile(const QString& ReportFileName)
{
    QString dir, name;
    fr3Manager::splitName(ReportFileName, dir, name);
    InitReport(dir, name);
}

// Shows the template's dialog pages, then makes the pages. Returns false when the dialogs are
// refused or the engine reports failure, and callers then produce no output.
bool TFR3Manager::PrepareReport()
{
    TfrxReport* report = Report();
    if (!ShowFrxDialogPages(*report))
        return false;
    // A wait window whose stop ends the report after the page being made, with the stop notice.
    const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Формирование отчета"), true);
    report->MaxPages = ReportPageLimit();
    // The callback holds a plain pointer to the wait window, so it must not outlive that window.
    report->OnQueryStop = [w = wait.get()] { return w && w->CheckStopHint(); };
    // Clears the callback on every way out, including an exception. Locals are destroyed in
    // reverse order, so this guard, declared after the window, runs before the window is freed.
    const struct Forget
    {
        TfrxReport* R;
        ~Forget() { R->OnQueryStop = nullptr; }
    } forget{report};
    const bool done = report->PrepareReport();
    // What the template holds and the engine could not print is said, never passed over.
    if (!report->NotPrinted().isEmpty())
        CreateHintW(report->NotPrinted().join(u'\n'),
                    QStringLiteral("Отчет %1: выведено не все").arg(CurrentReportName.isEmpty() ? GroupName : CurrentReportName));
    return done;
}

void TFR3Manager::DesignReport(const QString& ReportFileName)
{
    try {
        initFromFile(ReportFileName);
    } catch (const std::exception& e) {
        // A template that exists but cannot be read is not designed: saving the empty one would
        // write over it.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при инициализации отчета"));
        return;
    }
    // The designer is looked up at run time; when none is registered the user gets a notice and
    // nothing opens.
    IReportDesignerOpener* designer = Registered<IReportDesignerOpener>();
    if (!designer) {
        CreateHintW(QStringLiteral("Редактор отчетов FastReport пока недоступен"));
        return;
    }
    // The manager goes along in Template, so the designer can work with the template loaded above.
    // A relative name marks it as a database file.
    TReportRunRequest request;
    request.Manager = qobject_cast<TRepoManager*>(parent());
    request.Action = TReportAction::Design;
    request.FileName = ReportFileName;
    request.IsDBFile = !QDir::isAbsolutePath(ReportFileName);
    request.Variant = CurrentReportName;
    request.Template = this;
    designer->OpenDesigner(request);
}

// Returns only after the preview window has closed, and AfterReport runs after that. It does not
// run when preparing fails.
void TFR3Manager::PreviewReport(const QString& ReportFileName)
{
    initFromFile(ReportFileName);
    if (!PrepareReport())
        return;
    auto* preview = new TRepoEditPreview(nullptr, Report()->PreparedPages());
    preview->setWindowTitle(CurrentReportName);
    PlaceFR3Window(preview);
    Report()->PreviewForm = preview;
    ShowPreviewAndWait(preview);
    if (AfterReport)
        AfterReport(this);
}

void TFR3Manager::PrintReport(const QString& ReportFileName, int NumberOfCopies)
{
    initFromFile(ReportFileName);
    if (!PrepareReport())
        return;
    // Set after the pages are made and before Print. When printing fails the user is told and
    // AfterReport is not called.
    Report()->Copies = NumberOfCopies;
    if (!Report()->Print()) {
        TellPrintFailed();
        return;
    }
    if (AfterReport)
        AfterReport(this);
}

QString TFR3Manager::GetFilterByExt(const QString& Ext)
{
    const fr3Manager::TFR3Filter* f = fr3Manager::filterOf(Ext);
    return f ? QString::fromLatin1(f->Filter) : QString();
}

// Gives the name of the written format: "htm" gives "HTML" and "pdf" gives "PDF". An unknown
// extension gives an empty string.
QString TFR3Manager::ExportFormatOfExt(const QString& Ext)
{
    const fr3Manager::TFR3Filter* f = fr3Manager::filterOf(Ext);
    return f ? QString::fromLatin1(f->Format ? f->Format : f->Ext) : QString();
}

// Descriptions and patterns alternate, separated by "|". ExportNameWithExt counts positions in
// this text, so a new entry must be a full pair; the last pair accepts any file.
QString TFR3Manager::ExportDialogFilter()
{
    return QStringLiteral("Rich file(*.RTF)|*.RTF|Excel(*.XLS)|*.XLS|PDF(*.PDF)|*.PDF|OpenOffice(*.ODT)|*.ODT|"
                          "OpenOffice(*.ODF)|*.ODF|OpenOffice(*.ODS)|*.ODS|XML(*.XML)|*.XML|CSV(*.CSV)|*.CSV|"
                          "HTML(*.HTM,*.HTML)|*.HTM;*.HTML|Bitmap(*.BMP)|*.BMP|Text (*.TXT)|*.TXT|"
                          "Gif image (*.GIF)|*.GIF|TIFF image (*.TIFF)|*.TIFF|Jpeg image(*.JPG;*.JPEG)|*.JPG;*.JPEG|"
                          "Все файлы|*.*");
}

// Adds the extension of the chosen filter to a name that has none. FilterIndex counts from 1.
QString TFR3Manager::ExportNameWithExt(const QString& FileName, int FilterIndex)
{
    if (!QFileInfo(FileName).suffix().isEmpty())
        return FileName;
    const QStringList parts = ExportDialogFilter().split(u'|');
    // The pattern of pair n stands at index 2n - 1: filter 3 gives index 5, "*.PDF". An index
    // outside the list leaves the name unchanged.
    const qsizetype pattern = qsizetype(FilterIndex) * 2 - 1;
    if (FilterIndex < 1 || pattern >= parts.size())
        return FileName;
    // With several patterns the last one counts, so "*.HTM;*.HTML" adds ".HTML". The pattern "*.*"
    // adds nothing.
    const QString ext = parts.at(pattern).split(u';').last().section(u'.', -1);
    return ext.isEmpty() || ext == u"*" ? FileName : FileName + u'.' + ext;
}

// Exports to the given file, or asks for one when the name is empty. Cancelling the dialog ends
// quietly, while an unknown type or a failed export throws. AfterReport runs only after a
// successful export.
void TFR3Manager::ExportReport(const QString& ReportFileName, const QString& ExportFilename)
{
    initFromFile(ReportFileName);
    QString target = ExportFilename;
    if (target.isEmpty()) {
        const QStringList filters = FrxDialogNameFilters(ExportDialogFilter());
        QFileDialog dialog(nullptr, QStringLiteral("Укажите файл для экспорта"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
        if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        // The list keeps the order of ExportDialogFilter, so position plus one is the filter
        // number. A filter that is not found gives 0, which leaves the name as it is.
        target = ExportNameWithExt(dialog.selectedFiles().first(),
                                   int(filters.indexOf(dialog.selectedNameFilter())) + 1);
    }
    const QString ext = QFileInfo(target).suffix();
    const QString format = ExportFormatOfExt(ext);
    // Tested before PrepareReport, so an unsupported type fails before the user answers dialogs or
    // waits for pages. The extension must be in the table and its format must have a writer.
    if (GetFilterByExt(ext).isEmpty() || !QRExportSupported(format))
        throw Exception(QStringLiteral("Не найдено фильтров, связанных с таким типом файлов"));
    if (!PrepareReport())
        return;
    QString error;
    if (!ExportPreparedPages(*Report()->PreparedPages(), target, format, &error))
        throw Exception(error);
    if (AfterReport)
        AfterReport(this);
}

// Shows a report window the way the application shows its others: as an MDI child matching its
// siblings, or as a maximised window of its own. Null is ignored.
void PlaceFR3Window(TForm* Form)
{
    if (!Form)
        return;
    if (IsMDIApplication()) {
        // The state of the other MDI children (the form may be one already, maximised on creation).
        bool maximized = false;
        // The first other child that is not minimised decides; with none, the form opens in its
        // normal size.
        for (TForm* child : MDIChildren())
            if (child != Form && child->WindowState() != wsMinimized) {
                maximized = child->WindowState() == wsMaximized;
                break;
            }
        // The form's own state is taken over by its sub-window later: it must agree.
        const Qt::WindowStates own = Form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        Form->setWindowState(maximized ? own | Qt::WindowMaximized : own);
        Form->SetFormStyle(fsMDIChild);
        // Shown first: a hidden sub-window takes its restored size only when it is shown.
        Form->show();
        if (maximized) {
            Form->SetWindowState(wsMaximized);
        } else {
            Form->SetWindowState(wsNormal);
            // A client area of 1000 by 700 gives a window of 995 by 695 in its top left corner.
            Form->SetNormalBounds(QRect(0, 0, GetMDIClientWidth() - 5, GetMDIClientHeight() - 5));
        }
        return;
    }
    // Looks for an existing helper first, so placing the same form twice does not attach a second
    // one.
    if (!Form->findChild<TSDIChildMaximizeHelper*>(QString(), Qt::FindDirectChildrenOnly))
        new TSDIChildMaximizeHelper(Form);
    Form->SetWindowState(wsMaximized);
    Form->show();
}

// Runs the event loop until the window is hidden or gone, then deletes it. The caller must not use
// the pointer afterwards.
void ShowPreviewAndWait(TRepoEditPreview* Preview)
{
    // The window may be deleted while events run. The guarded pointer then turns null, which ends
    // the loop and makes the delete harmless.
    QPointer<TRepoEditPreview> p = Preview;
    p->Show();
    while (p && p->isVisible())
        ApplicationProcessMessages();
    delete p.data();
}

// Turns description and pattern pairs into Qt name filters: "PDF(*.PDF)|*.PDF" becomes "PDF(*.PDF)
// (*.PDF)". Qt separates patterns by spaces, so semicolons are replaced. An unpaired last part is
// dropped.
QStringList FrxDialogNameFilters(const QString& Filter)
{
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts.at(i) + QStringLiteral(" (") + QString(parts.at(i + 1)).replace(u';', u' ') + u')';
    return filters;
}

// ---- the manager's runner -----------------------------------------------------------------------

struct TFR3RunnerRegistration::Impl : IReportRunner
{
    // Carries out one request and does nothing without a manager. The TFR3Manager is a local, so
    // its data module and report are gone when this returns.
    void Run(const TReportRunRequest& Request) override
    {
        TRepoManager* manager = Request.Manager;
        if (!manager)
            return;
        TFR3Manager fr(manager);
        fr.GroupName = manager->GroupName;
        fr.AdvancedName = manager->AdvancedName;
        fr.DataSet = manager->DataSet();
        fr.SubDataSet = manager->SubDataSet();
        fr.OnNeedData = manager->OnNeedData;
        fr.AfterReport = manager->AfterReport;
        fr.AfterPrint = manager->AfterPrint;
        // Points to the manager's own list instead of copying it, so InitReport sees the variables
        // as they are when it runs.
        fr.VarList = &manager->VarList();
        fr.CurrentReportName = Request.Variant;
        // Index 0 or below passes an empty name, and InitReport then leaves the report's printer
        // alone.
        fr.PrinterName = Request.PrinterIndex > 0 ? Request.PrinterName : QString();
        // These guarded pointers may have become null, which AddDataset skips.
        for (const QPointer<TDataSet>& ds : manager->AdvDatasets())
            fr.AddDataset(ds);
        switch (Request.Action) {
        case TReportAction::Design:
            fr.DesignReport(Request.FileName);
            break;
        case TReportAction::Print:
            fr.PrintReport(Request.FileName, Request.Copies);
            break;
        case TReportAction::Preview:
            fr.PreviewReport(Request.FileName);
            break;
        case TReportAction::Export:
            fr.ExportReport(Request.FileName, manager->ExportFileName);
            break;
        case TReportAction::Convert:
            break;
        }
    }
};

TFR3RunnerRegistration::TFR3RunnerRegistration() : m_impl(new Impl)
{
    // From here on, requests for the rtFR type can reach this runner.
    m_registration = new TReportRunnerRegistration(TReportTypes::rtFR, m_impl);
}

TFR3RunnerRegistration::~TFR3RunnerRegistration()
{
    // The registration refers to the runner, so it goes first; otherwise it would briefly hold a
    // deleted object.
    delete m_registration;
    delete m_impl;
}
