/*
 * Produces Excel reports for the report manager. For each request the runner makes a short-lived
 * TXLSDM, hands it the manager's datasets, variables, settings and file name, and calls the method
 * that suits the action. SaveReport finds the template on disk or in the file store, settles the
 * output name, raises the data request, gathers the variables and lets FillXLSTemplate write the
 * file. DesignReport opens a file in its associated program and also serves to show a finished
 * report.
 */
#include "reports/XLSDMUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmShellUnit.h"
#include "core/kmVariants.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "reports/RepoManagerUnit.h"
#include "reports/XLSTemplate.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <xlsxwriter.h>

namespace {

const QString FlexCelSection = QStringLiteral("flexcel");
const QString LastDirKey = QStringLiteral("lastdir");

// The store name's path inside Folder; refused when it would leave it.
QString storeCopyPath(const QString& Folder, const QString& StoreName)
{
    // Store names may use either slash. With the folder "/tmp/a", "Rep\Sales.xls" gives
    // "/tmp/a/Rep/Sales.xls", while "..\Sales.xls" is refused.
    const QString relative = QString(StoreName).replace(u'\\', u'/');
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    const QString path = QDir::cleanPath(Folder + u'/' + relative);
    // The prefix is compared with its closing slash, so that "/tmp/ab" does not pass for a path
    // inside "/tmp/a".
    if (relative.startsWith(u'/') || parts.contains(QStringLiteral("..")) || parts.isEmpty()
        || !path.startsWith(QDir::cleanPath(Folder) + u'/'))
        throw Exception(QStringLiteral("Недопустимое имя файла в базе данных: ") + StoreName);
    return path;
}

QVariant tableValue(TDataSet* DataSet, const QString& FieldName, int Position)
{
    // A missing or closed dataset and a position outside the rows give an empty value, not an
    // error. Unlike tableCount, this does not call FetchAll, so the limit is RowCount as it
    // stands.
    if (!DataSet || !DataSet->Active() || Position < 0 || Position >= DataSet->RowCount())
        return QVariant();
    const TDataSet::TRowScope row(DataSet, Position);
    TField* field = DataSet->FieldByName(FieldName);
    return field->IsNull() ? QVariant() : field->AsVariant();
}

int tableCount(TDataSet* DataSet)
{
    if (!DataSet || !DataSet->Active())
        return 0;
    // Without fetching first, the count could miss rows that are not loaded yet.
    DataSet->FetchAll();
    return DataSet->RowCount();
}

// A new workbook with one empty sheet.
void writeEmptyWorkbook(const QString& FileName)
{
    lxw_workbook_options options{};
    const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
    // The option takes a plain char pointer, so tmpDir is a named variable that lives until the
    // workbook is closed.
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(FileName).constData(), &options);
    // workbook_close also frees the workbook, which is why it is called on the failure path too.
    if (!wb || !workbook_add_worksheet(wb, nullptr)) {
        if (wb)
            workbook_close(wb);
        throw Exception(QStringLiteral("Не удалось создать файл ") + FileName);
    }
    // libxlsxwriter writes the file only on closing, so errors of the disk or the path show up
    // here.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw Exception(QStringLiteral("Не удалось создать файл ") + FileName);
}

} // namespace

TXLSDM::TXLSDM(QObject* Owner) : QObject(Owner) {}

TXLSDM::~TXLSDM() = default;

QVariant TXLSDM::Current_Date() const
{
    return QDate::currentDate();
}

QString TXLSDM::SaveDialogFilter()
{
    return QStringLiteral("Файл Excel (*.xls)|*.xls|Все файлы (*.*)|*.*");
}

void TXLSDM::ReportBeginDoc()
{
    if (OnNeedData)
        OnNeedData(this);
}

void TXLSDM::DesignReport(const QString& ReportFileName)
{
    // A name without a full path means a file in the store when the program has one. Without a
    // store it goes on as an ordinary relative path.
    if (!IsFullPath(ReportFileName) && GetDBFilesInterface())
        throw Exception(QStringLiteral(
            "Предполагается редактирование XLS-файла в базе данных, это невозможно, так как редактирование "
            "производится внешними редакторами, ассоциированными с XLS-файлами (Excel,OpenOffice,LibreOffice и др.). "
            "Необходимо извлечь файл из базы, отредактировать и поместить обратно"));
    if (!QFileInfo::exists(ReportFileName)) {
        QDir().mkpath(QFileInfo(ReportFileName).absolutePath());
        writeEmptyWorkbook(ReportFileName);
    }
    // The ShellExecute convention: a result of 32 or less is an error code.
    if (ShellExecuteFile(ReportFileName, QString(), QString(), esNormal) <= 32)
        throw Exception(QStringLiteral("Не удалось открыть файл ") + ReportFileName);
}

QString TXLSDM::askOutput(const QString& ReportFileName)
{
    const QString lastDir = Ini ? Ini->ReadString(FlexCelSection, LastDirKey, GetLocalTempDir()) : GetLocalTempDir();
    // "Name (*.x)|*.x|..." in the dialog's own form.
    QStringList filters;
    // The filter splits into four pieces, which become two descriptions and the patterns "*.xls"
    // and "*.*" at the same indexes. The extension is later looked up by that index.
    const QStringList pieces = SaveDialogFilter().split(u'|');
    QStringList patterns;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        filters << pieces[i];
        patterns << pieces[i + 1];
    }
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(filters);
    dialog.setDirectory(lastDir);
    // Only the last part of the template's name is proposed: "Rep\Sales.xls" gives "Sales.xls".
    const QString templateName = QString(ReportFileName).replace(u'\\', u'/').section(u'/', -1);
    dialog.selectFile(QDir(lastDir).filePath(templateName));
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString name = dialog.selectedFiles().constFirst();
    // The folder is remembered as soon as a file is chosen, whether or not the report is then
    // produced.
    if (Ini) {
        Ini->WriteString(FlexCelSection, LastDirKey, QFileInfo(name).absolutePath());
        Ini->UpdateFile();
    }
    if (QFileInfo(name).suffix().isEmpty()) {
        const qsizetype filter = filters.indexOf(dialog.selectedNameFilter());
        // For the name "Sales" the pattern "*.xls" gives "Sales.xls". With "*.*" the extension
        // would be "*", so the name stays as typed. Of several patterns joined by ";" the first
        // counts.
        const QString ext = patterns.value(filter < 0 ? 0 : filter).section(u';', 0, 0).section(u'.', -1);
        if (!ext.isEmpty() && !ext.contains(u'*') && !ext.contains(u'?'))
            name += u'.' + ext;
    }
    return name;
}

QString TXLSDM::SaveReport(const QString& ReportFileName)
{
    // The form of the name alone decides where the template is looked for: a full path on disk,
    // any other in the store.
    const bool inStore = !IsFullPath(ReportFileName);
    IDBFilesInterface* store = inStore ? GetDBFilesInterface() : nullptr;
    if (inStore && !store)
        throw Exception(QStringLiteral(
            "Указан неполный путь к файлу, но в приложении не найдено интерфейса доступа к внутренней файловой базе"));
    if (inStore ? !store->DBFileExists(ReportFileName) : !QFileInfo::exists(ReportFileName))
        throw Exception(QStringLiteral("Файл ") + ReportFileName + QStringLiteral(" не найден."));

    // The user is asked before the data request, so cancelling returns without raising it.
    const QString output = ExportFilename.isEmpty() ? askOutput(ReportFileName) : ExportFilename;
    if (output.isEmpty())
        return QString();
    ReportBeginDoc();

    QString tempDir;
    try {
        QString templateFile = ReportFileName;
        if (inStore) {
            // The filler reads files, so a stored template is first copied into a folder of its
            // own, which is removed on success and on failure alike.
            tempDir = CreateUniqueDir(GetLocalTempDir());
            templateFile = storeCopyPath(tempDir, ReportFileName);
            QDir().mkpath(QFileInfo(templateFile).absolutePath());
            store->DBFileToFile(ReportFileName, templateFile);
        }
        TXLSTemplateData data;
        data.Master = FMasterDataset;
        data.Detail = FDetailDataset;
        if (VarList) {
            for (int i = 0; i < VarList->Count(); ++i) {
                const QString line = VarList->Strings(i);
                // Only the first "=" divides: "Rate=5=x" gives the name "Rate" and the text "5=x".
                // A line without "=" is a name with empty text, and one with no name is skipped.
                const qsizetype eq = line.indexOf(u'=');
                const QString name = eq < 0 ? line : line.left(eq);
                if (name.isEmpty())
                    continue;
                const QVariant object = VarList->Objects(i);
                // A TVarListObject carries a typed value and wins over the line's text. The exact
                // type is tested too, so that a merely convertible object is not taken for one.
                if (object.canConvert<TVarListObject>() && object.userType() == qMetaTypeId<TVarListObject>())
                    data.Values.append({name, object.value<TVarListObject>().Value});
                else
                    data.Values.append({name, eq < 0 ? QString() : line.mid(eq + 1)});
            }
        }
        FillXLSTemplate(templateFile, output, data);
        CreateHintI(QStringLiteral("Файл ") + output + QStringLiteral(" создан"));
    } catch (...) {
        // The test for empty matters: QDir of an empty path is the current directory, which would
        // then be removed.
        if (!tempDir.isEmpty())
            QDir(tempDir).removeRecursively();
        throw;
    }
    if (!tempDir.isEmpty())
        QDir(tempDir).removeRecursively();
    return output;
}

QString TXLSDM::SaveAndPreviewReport(const QString& ReportFileName)
{
    const QString result = SaveReport(ReportFileName);
    // An empty result means the user cancelled. Otherwise the output already exists, and
    // DesignReport only has to open it.
    if (!result.isEmpty())
        DesignReport(result);
    return result;
}

int TXLSDM::DetailRecordCount() const
{
    return tableCount(FDetailDataset);
}

QVariant TXLSDM::DetailValue(const QString& FieldName, int Position) const
{
    return tableValue(FDetailDataset, FieldName, Position);
}

// ---- the manager's runner ---------------------------------------------------------------------

namespace {

class TXLSRunner : public IReportRunner
{
public:
    void Run(const TReportRunRequest& Request) override
    {
        TRepoManager* manager = Request.Manager;
        if (!manager)
            return;
        // The module is owned by the manager, yet lives on the stack: it leaves the manager's
        // children when Run returns.
        TXLSDM module(manager);
        module.SetMasterDataset(manager->DataSet());
        module.SetDetailDataset(manager->SubDataSet());
        module.OnNeedData = manager->OnNeedData;
        module.Ini = Request.Settings;
        // This points at the manager's own list. SaveReport reads it after the data request, so
        // variables set by OnNeedData reach the report.
        module.VarList = &manager->VarList();
        module.GroupName = manager->GroupName;
        module.ExportFilename = manager->ExportFileName;
        switch (Request.Action) {
        case TReportAction::Design:
            module.DesignReport(Request.FileName);
            break;
        case TReportAction::Print:
        // Printing and exporting do the same here: the file is written but not opened.
        case TReportAction::Export:
            module.SaveReport(Request.FileName);
            break;
        case TReportAction::Preview:
            module.SaveAndPreviewReport(Request.FileName);
            break;
        case TReportAction::Convert:
            break;
        }
    }
};

} // namespace

TXLSRunnerRegistration::TXLSRunnerRegistration() : m_runner(new TXLSRunner)
{
    m_registration = new TReportRunnerRegistration(TReportTypes::rtXLS, m_runner);
}

TXLSRunnerRegistration::~TXLSRunnerRegistration()
{
    // The registration was given the runner's pointer, so it goes before the runner does.
    delete m_registration;
    delete m_runner;
}
