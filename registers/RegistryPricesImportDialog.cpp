/*
 * Lets the user choose how the price register is imported and runs the way chosen.
 * ImportRegistryDialog checks the right, shows the form and branches on the number of the checked
 * button, which the form also saves in the settings for the next time. The site branch goes to
 * LoadRegistryFromRosminzdrav, which can also be called without the form: it obtains a file,
 * unpacks an archive and hands the workbook to ImportRegistryWorkbook. Errors there are logged and
 * thrown on, and ImportRegistryDialog turns them into a message.
 */
#include "registers/RegistryPricesImportDialog.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "registers/RegistryPricesImport.h"
#include "scripting/FastScriptUnit.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ProducerReestr {

namespace registryPricesImportDialog {
namespace {

const QString kDialogSection = QStringLiteral("TImportRegistryTypesForm");
const QString kDialogImportRight = QStringLiteral("REF:PRODUCERREESTR:Импорт");

QString systemText(const QString& head, const QString& system)
{
    return head + QStringLiteral("\nТребуется установленная система ") + system
           + QStringLiteral(", \nнастройки подключения к ней см.  в параметрах работы программы.\n"
                            "Синхронизация справочников предполагается самостоятельная.");
}

} // namespace
} // namespace registryPricesImportDialog

TImportRegistryTypesForm::TImportRegistryTypesForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("ImportRegistryTypesForm"));
    setWindowTitle(QStringLiteral("Выбор типа загрузки реестра цен"));
    auto* layout = new QVBoxLayout(this);
    // All five radio buttons have the form as parent, which makes them one exclusive group in Qt,
    // even though the script row stands between them.
    CheckStandard = new QRadioButton(QStringLiteral("Импорт с помощью скрипта:"), this);
    auto* scriptRow = new QHBoxLayout;
    scriptRow->addWidget(new QLabel(QStringLiteral("Скрипт:"), this));
    EditScriptName = new QLineEdit(this);
    EditScriptName->setObjectName(QStringLiteral("EditScriptName"));
    scriptRow->addWidget(EditScriptName);
    auto* pick = new QToolButton(this);
    pick->setText(QStringLiteral("..."));
    scriptRow->addWidget(pick);
    CheckOther = new QRadioButton(
        QStringLiteral("Импорт из внешнего файла (требуется стыковка наименований полей и расстановка кодов товаров, "
                       "производителей и поставщиков собственными силами)"),
        this);
    CheckFromFarmNet = new QRadioButton(
        registryPricesImportDialog::systemText(QStringLiteral("Импорт из системы Фармнет"), QStringLiteral("фармнет")),
        this);
    CheckFromMedzakaz =
        new QRadioButton(registryPricesImportDialog::systemText(QStringLiteral("Импорт из системы \"Медзаказ\""),
                                                                QStringLiteral("Медзаказ")),
                         this);
    CheckFromRosminzdrav = new QRadioButton(QStringLiteral("Импорт с ") + RegistryPricesHost(), this);
    CheckStandard->setObjectName(QStringLiteral("CheckStandard"));
    CheckOther->setObjectName(QStringLiteral("CheckOther"));
    CheckFromFarmNet->setObjectName(QStringLiteral("CheckFromFarmNet"));
    CheckFromMedzakaz->setObjectName(QStringLiteral("CheckFromMedzakaz"));
    CheckFromRosminzdrav->setObjectName(QStringLiteral("CheckFromRosminzdrav"));
    layout->addWidget(CheckStandard);
    layout->addLayout(scriptRow);
    for (QRadioButton* b : {CheckOther, CheckFromFarmNet, CheckFromMedzakaz, CheckFromRosminzdrav})
        layout->addWidget(b);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(pick, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Укажите файл скрипта"), EditScriptName->text(),
                                                       QStringLiteral("Паскаль-скрипты (*.pas);;Все файлы (*.*)"));
        // A cancelled dialog returns an empty string, and the name already entered stays.
        if (!f.isEmpty())
            EditScriptName->setText(f);
    });
    // Qt sends textEdited only for edits by the user, not for setText, so neither the name
    // restored below nor one chosen with the button changes the checked type.
    connect(EditScriptName, &QLineEdit::textEdited, this, [this] {
        if (isVisible())
            CheckStandard->setChecked(true);
    });
    // With nothing saved yet, -1 leaves all buttons unchecked.
    SetStdType(AppIniFile().ReadInteger(registryPricesImportDialog::kDialogSection, QStringLiteral("STDTYPE1"), -1));
    EditScriptName->setText(AppIniFile().ReadString(registryPricesImportDialog::kDialogSection,
                                                    QStringLiteral("scriptfilename"), QString()));
}

// Saves after a cancel too, since it runs whenever the form goes. The child widgets can still be
// read here, because QObject deletes them only after this body has ended.
TImportRegistryTypesForm::~TImportRegistryTypesForm()
{
    AppIniFile().WriteInteger(registryPricesImportDialog::kDialogSection, QStringLiteral("STDTYPE1"), StdType());
    AppIniFile().WriteString(registryPricesImportDialog::kDialogSection, QStringLiteral("scriptfilename"),
                             EditScriptName->text());
}

// The index is the number kept in the settings and used by the switch in ImportRegistryDialog. A
// new order here means changing SetStdType and those cases as well, and choices already saved
// would then point at other buttons.
int TImportRegistryTypesForm::StdType() const
{
    const QRadioButton* buttons[] = {CheckStandard, CheckOther, CheckFromFarmNet, CheckFromMedzakaz, CheckFromRosminzdrav};
    for (int i = 0; i < 5; ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

// On a new form a value outside 0 to 4 checks nothing, and StdType then gives -1.
void TImportRegistryTypesForm::SetStdType(int Value)
{
    QRadioButton* buttons[] = {CheckStandard, CheckOther, CheckFromFarmNet, CheckFromMedzakaz, CheckFromRosminzdrav};
    for (int i = 0; i < 5; ++i)
        buttons[i]->setChecked(i == Value);
}

// Gives true once the script has run without an exception. Compile errors are shown through the
// script object, exceptions as a message here, so the caller gets false for both and needs no
// handler for std::exception.
bool RunRegistryImportScript(const QString& FileName)
{
    try {
        TMyFastScript script;
        script.LoadFromFile(FileName);
        if (!script.Compile()) {
            script.HintErrorStr();
            return false;
        }
        script.Execute();
        return true;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        return false;
    }
}

// True comes only from the site import in case 4, after it has completed; the script branch gives
// false whatever the script did, and cases 1 to 3 only show a message. The right is checked before
// the form is created, so a refusal leaves the saved choice untouched.
bool ImportRegistryDialog(QWidget* Owner)
{
    if (!UserHasAccess(registryPricesImportDialog::kDialogImportRight)) {
        CreateHintW(QStringLiteral("Нет прав на импорт реестра цен"));
        return false;
    }
    TImportRegistryTypesForm form(Owner);
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    switch (form.StdType()) {
    case 0: {
        const QString name = UnquoteString(form.EditScriptName->text());
        // Written back so that the destructor saves the name in its unquoted form.
        form.EditScriptName->setText(name);
        if (name.isEmpty()) {
            CreateHintW(QStringLiteral("Не указан скрипт импорта реестра цен"));
            return false;
        }
        RunRegistryImportScript(name);
        return false;
    }
    case 1:
        CreateHintI(QStringLiteral("Процедура импорта реестра цен на текущий момент отключена. Обратитесь в техподдержку, "
                                   "если интересует ручной импорт"));
        return false;
    case 2:
        CreateHintI(QStringLiteral("Процедура импорта реестра цен на текущий момент отключена. Обратитесь в техподдержку, "
                                   "если интересует импорт из базы Фармнета"));
        return false;
    case 3:
        CreateHintI(QStringLiteral("Процедура импорта реестра цен на текущий момент отключена. Обратитесь в техподдержку, "
                                   "если интересует импорт из базы Медзаказа"));
        return false;
    case 4: {
        // Owned here, outside the try block; the import only borrows the pointer and therefore
        // opens no window of its own.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Импорт реестра цен с сайта rosminzdrav"), true);
        try {
            return LoadRegistryFromRosminzdrav(true, wait.get());
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при загрузке реестра цен с сайта rosminzdrav"));
            return false;
        }
    }
    // Reached when the form was accepted with no button checked.
    default:
        return false;
    }
}

// Without UseDialog no question is asked and the file comes from the site. A cancel or a stop
// gives false and an error throws, so callers can tell the two apart. A window passed in stays the
// caller's.
bool LoadRegistryFromRosminzdrav(bool UseDialog, IWaitWindow* MainWaitForm)
{
    TLogFile log(QStringLiteral("LoadRegistryFromRosminzdrav"), false, 10000000);
    log.AddStr(QStringLiteral("Старт"));
    log.AddStr(QStringLiteral("UseDialog = ") + (UseDialog ? QStringLiteral("True") : QStringLiteral("False")));
    // Downloaded and unpacked files live in a folder of their own, removed at the end.
    const QString temp = CreateUniqueDir(GetLocalTempDir(), QStringLiteral("registry"));
    // The destructor clears the folder on each way out, returns and exceptions included. Being
    // declared before the try block, it outlives the work on the files inside; a workbook the user
    // picked elsewhere is not touched.
    struct TRemoveTemp
    {
        QString dir;
        ~TRemoveTemp() { QDir(dir).removeRecursively(); }
    } removeTemp{temp};
    try {
        bool fromSite = true;
        if (UseDialog) {
            const int answer = GetConfirm(QStringLiteral("Принять свежий файл реестра цен с сайта ") + RegistryPricesHost()
                                              + u'?',
                                          QStringLiteral("Из файла"));
            // 5 is the answer of the extra button "Из файла" and 1 the consent to the download;
            // any other answer ends the procedure.
            if (answer == 5) {
                fromSite = false;
            } else if (answer != 1) {
                log.AddStr(QStringLiteral("Процедура остановлена"));
                return false;
            }
        }
        // Declared outside both branches, so a window created in either lives until the import has
        // ended, while wait may equally point to the caller's.
        std::unique_ptr<IWaitWindow> ownWait;
        IWaitWindow* wait = MainWaitForm;
        QString file;
        if (fromSite) {
            log.AddStr(QStringLiteral("Прием с сайта"));
            if (!wait) {
                ownWait = CreateWaitWindow(QStringLiteral("Идет импорт файла"), true);
                wait = ownWait.get();
            }
            file = DownloadRegistryWorkbook(temp, wait);
        } else {
            log.AddStr(QStringLiteral("Прием из файла"));
            const QString dir = AppIniFile().ReadString(QStringLiteral("importregistry"), QStringLiteral("dir"), QString());
            QFileDialog pick(nullptr, QStringLiteral("Укажите файл реестра цен"), dir,
                             QStringLiteral("Реестры (xls,zip) (*.XLS *.ZIP *.xls *.zip *.xlsx *.XLSX)"));
            pick.setFileMode(QFileDialog::ExistingFile);
            // A cancel ends quietly with false and leaves the remembered folder as it was.
            if (ShowModal(&pick) != QDialog::Accepted || pick.selectedFiles().value(0).isEmpty())
                return false;
            file = pick.selectedFiles().value(0);
            AppIniFile().WriteString(QStringLiteral("importregistry"), QStringLiteral("dir"), QFileInfo(file).absolutePath());
            log.AddStr(file);
            if (!wait) {
                ownWait = CreateWaitWindow(QStringLiteral("Идет импорт файла ") + QFileInfo(file).fileName(), true);
                wait = ownWait.get();
            }
        }
        // The extension alone decides. A download always takes this way, because
        // DownloadRegistryWorkbook names its file tempfile.zip.
        if (file.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
            if (wait)
                wait->SetAdvancedText(QStringLiteral("Распаковка файла"));
            // A fresh folder: names with ".." or a root are refused by the extraction.
            const QString unpackDir = CreateUniqueDir(temp, QStringLiteral("unzip"));
            const QString names = ZipExtractFiles(file, unpackDir);
            // The extraction returns the names joined by semicolons, and only the first is
            // imported: "a.xls;b.xls" gives "a.xls". With no names, value(0) is empty and the
            // check below raises.
            const QString first = names.split(u';', Qt::SkipEmptyParts).value(0);
            if (first.isEmpty())
                throw Exception(QStringLiteral("Не найден файл в архиве ") + file);
            file = QDir(unpackDir).filePath(first);
            if (wait)
                wait->setText(QStringLiteral("Идет импорт файла ") + QFileInfo(file).fileName());
        }
        if (!QFileInfo::exists(file))
            throw Exception(QStringLiteral("Не найден файл ") + file);
        // Only runs without the dialog record the file name, and they do so before the import, so
        // the name remains even if the import then fails or is stopped.
        if (!UseDialog
            && AppIniFile().ReadString(QStringLiteral("loadregistry"), QStringLiteral("lastfilename"), QString())
                   != QFileInfo(file).fileName())
            AppIniFile().WriteString(QStringLiteral("loadregistry"), QStringLiteral("lastfilename"), QFileInfo(file).fileName());
        const TRegistryImportResult r = ImportRegistryWorkbook(RequireDM(DM), file, wait, &log);
        if (!r.Completed)
            return false;
        const QString summary = QStringLiteral("Файл: ") + QFileInfo(file).fileName() + u'\r' + QStringLiteral("Добавлено: ")
                                + QString::number(r.Added) + QStringLiteral(" строк") + u'\r'
                                + QStringLiteral("Удалено строк: ") + QString::number(r.Deleted);
        log.AddStr(summary);
        CreateHintI(summary, QStringLiteral(" "), 30);
        if (r.WithoutOrder > 0)
            CreateHintW(QStringLiteral("Внимание: принято строк реестра с пустыми датами: ") + QString::number(r.WithoutOrder));
        return true;
    } catch (const std::exception& e) {
        log.AddStr(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
        // Passes on the same exception after logging it, which leaves showing the message to the
        // caller.
        throw;
    }
}

} // namespace ProducerReestr
