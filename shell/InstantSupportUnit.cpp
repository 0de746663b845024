#include "shell/InstantSupportUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "dbkit/SynapseAdvUnit.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "core/kmZIPUnit.h"
#include "gui/kmFormRegistry.h"
#include "shell/MainOstPriceUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <climits>

namespace {

constexpr qint64 SuspiciousSize = 100000;
const char* const Maroon = "#800000";
const char* const Navy = "#000080";
const char* const Green = "#008000";

QList<TInstantSupportTool>& tools()
{
    static QList<TInstantSupportTool> list = {
        {QStringLiteral("TeamViewer (QS)"), QStringLiteral("teamviewer_qs.tar.gz"), QString(),
         QStringLiteral("https://download.teamviewer.com/download/linux/teamviewer_qs.tar.gz"),
         QStringLiteral("teamviewer/teamviewer")},
        {QStringLiteral("Ammyy Admin"), QStringLiteral("AA_v3.exe"), QStringLiteral("MSIE Compatible (Synapse)"), QString()},
        {QStringLiteral("AnyDesk"), QStringLiteral("anydesk_amd64.deb"), QString(),
         QStringLiteral("https://download.anydesk.com/linux/anydesk_amd64.deb")},
        {QStringLiteral("Supremo"), QStringLiteral("Supremo.exe"), QString(), QString()},
        {QStringLiteral("Aero Admin"), QStringLiteral("AeroAdmin.exe"), QString(), QString()},
        {QStringLiteral("Mikogo"), QStringLiteral("mikogo-starter.exe"), QString(), QString()},
        {QStringLiteral("Ассистент"), QStringLiteral("assistant_fs.exe"), QString(), QString()},
    };
    return list;
}

QString siteDateText(const QDateTime& DT)
{
    return DT.isValid() ? DateTimeToStr(DT) : QStringLiteral("не определена");
}

} // namespace

const QList<TInstantSupportTool>& InstantSupportTools() { return tools(); }

QList<TInstantSupportTool> SetInstantSupportTools(const QList<TInstantSupportTool>& Value)
{
    return std::exchange(tools(), Value);
}

QString InstantSupportIniName() { return GetAppLocalDataFolder() + QStringLiteral("InstantSupport.ini"); }

TInstantSupportForm::TInstantSupportForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("InstantSupportForm"));
    setWindowTitle(QStringLiteral("Запрос удаленного управления"));
    setAttribute(Qt::WA_DeleteOnClose);
    EditVar = new QComboBox(this);
    LabComment1 = new QLabel(this);
    LabComment2 = new QLabel(this);
    LabComment1->setWordWrap(true);
    LabComment2->setWordWrap(true);
    ButtonStart = new QPushButton(QStringLiteral("Запустить \nпрограмму"), this);
    ButtonLoad = new QPushButton(QStringLiteral("Обновить программу"), this);
    ButtonCheck = new QPushButton(QStringLiteral("?"), this);
    ButtonCheck->setToolTip(QStringLiteral("Проверить ссылку"));
    ButtonExit = new QPushButton(QStringLiteral("Выход"), this);
    Button1 = new QPushButton(QStringLiteral("Открыть во встроенном браузере"), this);
    Button2 = new QPushButton(QStringLiteral("Открыть в браузере"), this);

    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    choice->addWidget(EditVar, 1);
    choice->addWidget(ButtonCheck);
    layout->addLayout(choice);
    layout->addWidget(LabComment1);
    layout->addWidget(LabComment2);
    auto* browsers = new QHBoxLayout;
    browsers->addWidget(Button1);
    browsers->addWidget(Button2);
    layout->addLayout(browsers);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonStart);
    buttons->addWidget(ButtonLoad);
    buttons->addStretch();
    buttons->addWidget(ButtonExit);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    // Only the tools with a Linux build; each item keeps its row's index.
    for (int i = 0; i < InstantSupportTools().size(); ++i)
        if (!InstantSupportTools()[i].Url.isEmpty())
            EditVar->addItem(InstantSupportTools()[i].Name, i);
    {
        TIniFile ini(InstantSupportIniName());
        const int stored = EditVar->findData(ini.ReadInteger(QStringLiteral("common"), QStringLiteral("EditVar"), 0));
        EditVar->setCurrentIndex(qMax(0, stored));
    }
    // The program's browser window, where its unit is in the program.
    Button1->setEnabled(FindFormClass(QStringLiteral("TMyWebBrowserForm")) != nullptr);
    connect(EditVar, &QComboBox::currentIndexChanged, this, [this] { EditVarChange(); });
    connect(ButtonCheck, &QPushButton::clicked, this, [this] {
        StartCheckLocal();
        StartCheckURL();
    });
    connect(ButtonLoad, &QPushButton::clicked, this, [this] { ButtonLoadClick(); });
    connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
    connect(ButtonExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TInstantSupportForm::~TInstantSupportForm()
{
    if (!SaveParams)
        return;
    TIniFile ini(InstantSupportIniName());
    ini.WriteInteger(QStringLiteral("Common"), QStringLiteral("EditVar"), EditVar->currentData().toInt());
}

const TInstantSupportTool* TInstantSupportForm::tool() const
{
    const int i = EditVar->currentIndex() < 0 ? -1 : EditVar->currentData().toInt();
    return i >= 0 && i < InstantSupportTools().size() ? &InstantSupportTools()[i] : nullptr;
}

QString TInstantSupportForm::LocalFileName() const
{
    const TInstantSupportTool* t = tool();
    return t && !t->LocalFile.isEmpty() ? GetAppLocalDataFolder() + t->LocalFile : QString();
}

QString TInstantSupportForm::URLFileName() const
{
    const TInstantSupportTool* t = tool();
    // The host in its IDNA form.
    return t && !t->Url.isEmpty() ? QUrl(t->Url).toString(QUrl::FullyEncoded) : QString();
}

void TInstantSupportForm::setComment(QLabel* Label, const QString& Text, const char* Color)
{
    Label->setText(Text);
    Label->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(Color)));
}

void TInstantSupportForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    StartCheckLocal();
    StartCheckURL();
}

void TInstantSupportForm::EditVarChange()
{
    if (!isVisible())
        return;
    StartCheckLocal();
    StartCheckURL();
}

void TInstantSupportForm::StartCheckLocal()
{
    if (!isVisible())
        return;
    const QFileInfo local(LocalFileName());
    if (local.filePath().isEmpty() || !local.exists())
        setComment(LabComment1, QStringLiteral("Файл не найден на диске, требуется загрузка"), Maroon);
    else if (local.size() < SuspiciousSize)
        setComment(LabComment1,
                   QStringLiteral("Файл загружен, но размер подозрительный (%1 байт). Вероятно, это не исполняемый файл")
                       .arg(local.size()),
                   Maroon);
    else
        setComment(LabComment1, QStringLiteral("Файл загружен (размер: %1 байт), можно стартовать").arg(local.size()),
                   Navy);
}

namespace {

// An HTTPS client for the row: verified peers only, no redirect.
void prepareClient(TkmHTTPSend& Http, const QString& Url)
{
    if (QUrl(Url).scheme() != u"https")
        throw Exception(QStringLiteral("Программа загружается только по защищенной ссылке (https): ") + Url);
    Http.CanRedirect = false;
}

} // namespace

void TInstantSupportForm::StartCheckURL()
{
    LabComment2->clear();
    const QString url = URLFileName();
    if (url.isEmpty()) {
        setComment(LabComment2, QStringLiteral("Версии этой программы для Linux нет"), Maroon);
        return;
    }
    try {
        const QFileInfo local(LocalFileName());
        const QDateTime localDate = local.exists() ? local.lastModified() : QDateTime();
        const qint64 localSize = local.exists() ? local.size() : 0;
        TkmHTTPSend http;
        http.ShowWaitForm = false;
        prepareClient(http, url);
        if (!http.HTTPMethod(QStringLiteral("HEAD"), url))
            throw Exception(QStringLiteral("Не могу считать данные по указанной ссылке"));
        const qint64 serverSize = http.HeaderValue(QStringLiteral("Content-Length")).trimmed().toLongLong();
        const QDateTime serverDate = http.HeaderLastModified();
        if (serverSize <= 0)
            return;
        if (localSize == 0 || !localDate.isValid()) {
            setComment(LabComment2,
                       QStringLiteral("Размер файла: %1, дата: %2").arg(serverSize).arg(siteDateText(serverDate)), Navy);
            return;
        }
        const bool sameDate = serverDate.isValid() && localDate.secsTo(serverDate) / 60 == 0;
        if (localSize == serverSize && sameDate) {
            setComment(LabComment2, QStringLiteral("Файлы на сайте и загруженный совпадают"), Navy);
            return;
        }
        QString text;
        if (!sameDate)
            text = QStringLiteral("Различаются даты файлов: загруженный: ") + siteDateText(localDate)
                + QStringLiteral(", на сайте: ") + siteDateText(serverDate);
        if (localSize != serverSize) {
            if (!text.isEmpty())
                text += u'\n';
            text += QStringLiteral("Различаются размеры файлов: загруженный: %1, на сайте: %2").arg(localSize).arg(serverSize);
        }
        setComment(LabComment2, text, Green);
    } catch (const std::exception& e) {
        setComment(LabComment2, QStringLiteral("Ошибка:") + ExceptionMessage(e), Maroon);
    }
}

void TInstantSupportForm::ButtonLoadClick()
{
    SaveParams = true;
    const QString url = URLFileName();
    try {
        if (url.isEmpty())
            throw Exception(QStringLiteral("Версии этой программы для Linux нет"));
        TkmHTTPSend http;
        prepareClient(http, url);
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(url, true);
        http.SetWaitForm(wait.get());
        http.ResultFileName = LocalFileName();
        const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* w : controls)
            w->setEnabled(false);
        m_download = &http;
        const bool ok = http.HTTPMethod(QStringLiteral("GET"), url);
        m_download = nullptr;
        for (QWidget* w : controls)
            w->setEnabled(true);
        if (ok) {
            StartCheckLocal();
            StartCheckURL();
        } else if (!http.StoppedByUser()) {
            ShowNotice(QStringLiteral("Не могу получить файл"), QStringLiteral(" "), -1, nkError);
        }
    } catch (const std::exception& e) {
        m_download = nullptr;
        ShowNotice(ExceptionMessage(e), QStringLiteral(" "), -1, nkError);
    }
}

bool TInstantSupportForm::StopDownload()
{
    if (!m_download)
        return false;
    m_download->Abort();
    return true;
}

namespace {

bool endsWith(const QString& File, const char* Extension)
{
    return File.endsWith(QLatin1String(Extension), Qt::CaseInsensitive);
}

// The first program of the folder, the shallowest first, by name.
QString firstProgram(const QString& Folder)
{
    QString best;
    int bestDepth = INT_MAX;
    QDirIterator it(Folder, QDir::Files | QDir::Executable | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const int depth = int(path.count(u'/'));
        if (depth < bestDepth || (depth == bestDepth && path < best)) {
            best = path;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace

QString TInstantSupportForm::programToRun(const QString& File) const
{
    if (!endsWith(File, ".tar.gz") && !endsWith(File, ".tgz")) {
        // Made executable only now, when the user asks to start it.
        QFile::setPermissions(File, QFile::permissions(File) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return File;
    }
    // Unpacked anew beside the archive, into a folder named after it.
    const QFileInfo archive(File);
    const QString name = archive.fileName();
    const QString folder = archive.absolutePath() + u'/' + name.left(name.size() - (endsWith(name, ".tgz") ? 4 : 7));
    QDir(folder).removeRecursively();
    ZipExtractFiles(File, folder);
    const TInstantSupportTool* t = tool();
    const QString named = t && !t->Program.isEmpty() ? QDir(folder).filePath(t->Program) : QString();
    const QString program = !named.isEmpty() ? named : firstProgram(folder);
    if (program.isEmpty() || !QFileInfo(program).isFile() || !QFileInfo(program).canonicalFilePath().startsWith(QFileInfo(folder).canonicalFilePath() + u'/'))
        throw Exception(QStringLiteral("В архиве ") + File + QStringLiteral(" нет программы для запуска"));
    return program;
}

void TInstantSupportForm::ButtonStartClick()
{
    SaveParams = true;
    const QString file = LocalFileName();
    if (file.isEmpty()) {
        ShowNotice(QStringLiteral("Файл не указан\nОбратитесь в техподдержку"), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    try {
        if (!QFileInfo::exists(file))
            throw Exception(QStringLiteral("Файл не найден на диске, требуется загрузка"));
        if (endsWith(file, ".deb")) {
            // The package goes to the installer the system has for packages.
            if (!QProcess::startDetached(QStringLiteral("xdg-open"), {file}, QFileInfo(file).absolutePath()))
                throw Exception(QStringLiteral("Не могу открыть пакет ") + file + QStringLiteral(": нет программы xdg-open"));
            close();
            return;
        }
        const QString program = programToRun(file);
        if (!QProcess::startDetached(program, {}, QFileInfo(program).absolutePath()))
            throw Exception(QStringLiteral("Не могу запустить программу ") + program);
        close();
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral(" "), -1, nkError);
    }
}

void TInstantSupportForm::Button1Click()
{
    const QString url = URLFileName();
    if (url.isEmpty())
        return;
    TForm* browser = CreateRegisteredForm(QStringLiteral("TMyWebBrowserForm"));
    if (!browser)
        return;
    browser->show();
    QMetaObject::invokeMethod(browser, "Navigate", Q_ARG(QString, url));
}

void TInstantSupportForm::Button2Click()
{
    const QString url = URLFileName();
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}

void TInstantSupportForm::closeEvent(QCloseEvent* Event)
{
    if (StopDownload()) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

void ShowInstantSupport()
{
    auto* form = new TInstantSupportForm(QApplication::activeWindow());
    form->show();
}

