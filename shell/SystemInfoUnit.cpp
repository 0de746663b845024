/*
 * Builds a plain-text report on the machine, the program and its database, and shows it in a
 * read-only dialog that can copy it. SystemInfoText fills one list of lines from top to bottom,
 * headings through section() and most values through line(), and joins it at the end. The sources
 * are Qt, two files under /proc, the mounted volumes and the open database connection. An empty
 * value is printed as unknown, so one missing source doesn't cost the rest of the report. The form
 * gathers the text once, in its constructor.
 */
#include "shell/SystemInfoUnit.h"

#include "core/Exception.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmFib.h"
#include "gui/kmCursorUnit.h"
#include "shell/AboutUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>
#include <QVBoxLayout>

namespace systemInfoUnit {
namespace {

// "12,3 ГБ", "512,0 МБ", "900 КБ" (binary units, as the system's tools count).
QString size(qint64 Bytes)
{
    // The divisors are doubles, so the quotient keeps its fraction: 1610612736 bytes give 1.5 and,
    // with the point swapped for a comma, "1,5 ГБ".
    const double kb = 1024.0, mb = kb * 1024, gb = mb * 1024;
    if (Bytes >= gb)
        return QString::number(Bytes / gb, 'f', 1).replace(u'.', u',') + QStringLiteral(" ГБ");
    if (Bytes >= mb)
        return QString::number(Bytes / mb, 'f', 1).replace(u'.', u',') + QStringLiteral(" МБ");
    // Whole-number division, cut and not rounded: 1536 bytes show as "1 КБ", 1023 as "0 КБ".
    return QString::number(Bytes / 1024) + QStringLiteral(" КБ");
}

// The value of the first "Key: value" line of a /proc file, or of a "key : value" one. (The files
// tell no size: they are read to their end.)
QString procValue(const QString& File, const QString& Key)
{
    QFile f(File);
    // A file that can't be opened gives an empty string, the same answer as a missing key.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& bytes : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(bytes);
        const qsizetype colon = line.indexOf(u':');
        // The key is trimmed because /proc/cpuinfo pads it with tabs before the colon. The split
        // is at the first colon, so a value may hold colons itself. /proc/cpuinfo repeats its keys
        // for each processor; the first match ends the search.
        if (colon > 0 && line.left(colon).trimmed() == Key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// A /proc/meminfo value ("16314248 kB") in bytes; -1 when absent.
qint64 memInfoBytes(const QString& Key)
{
    const QString v = procValue(QStringLiteral("/proc/meminfo"), Key);
    bool ok = false;
    // Takes the part before the first space: "16314248 kB" gives 16314248, and times 1024 that is
    // 16705789952 bytes. An empty value fails the conversion and leaves ok false.
    const qint64 kb = v.section(u' ', 0, 0).toLongLong(&ok);
    return ok ? kb * 1024 : -1;
}

// The disks: the root and every volume of a device, with its file system and free space.
QStringList disks()
{
    QStringList lines;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || v.bytesTotal() <= 0)
            continue;
        const QString device = QString::fromLocal8Bit(v.device());
        // The root stays even when its device is no /dev/ path, as with an overlay in a container;
        // other such mounts, tmpfs for one, are dropped.
        if (!v.isRoot() && !device.startsWith(QLatin1String("/dev/")))
            continue;
        // One arg() call fills all the places at once, so a percent sign in a mount path isn't
        // taken for a place marker. bytesAvailable() is what the current user may still write,
        // which can be less than the free space.
        lines << QStringLiteral("%1 (%2, %3): всего %4, свободно %5")
                     .arg(v.rootPath(), QString::fromLatin1(v.fileSystemType()), device, size(v.bytesTotal()),
                          size(v.bytesAvailable()));
    }
    return lines;
}

void section(QStringList& Out, const QString& Title)
{
    // The blank line separates sections, so the first heading gets none.
    if (!Out.isEmpty())
        Out << QString();
    Out << Title;
}

void line(QStringList& Out, const QString& Name, const QString& Value)
{
    Out << QStringLiteral("  ") + Name + QStringLiteral(": ") + (Value.isEmpty() ? QStringLiteral("неизвестно") : Value);
}

// Each query has its own try block: a failure prints its message as that line's value, and the
// lines after it are still added.
void database(QStringList& Out, IDMFibInterface* Dm)
{
    TFbDatabase* db = Dm ? Dm->GetFibDB() : nullptr;
    if (!db || !db->connected()) {
        line(Out, QStringLiteral("Сервер"), QStringLiteral("нет подключения к базе данных"));
        return;
    }
    try {
        line(Out, QStringLiteral("Сервер"), db->serverVersion());
    } catch (const std::exception& e) {
        line(Out, QStringLiteral("Сервер"), ExceptionMessage(e));
    }
    const QString name = db->databaseName();
    line(Out, QStringLiteral("База данных"), name);
    try {
        // Page size times page count is the size as the server counts it, so it needs no access to
        // the file: 8192 * 1000 gives 8192000 bytes, shown as "7,8 МБ (8192000 байт)".
        const qint64 pages = FIBQueryValue(QStringLiteral("select mon$page_size * mon$pages from mon$database"),
                                           QVariantList{}, db)
                                 .toLongLong();
        line(Out, QStringLiteral("Размер базы данных"),
             size(pages) + QStringLiteral(" (%1 байт)").arg(pages));
    } catch (const std::exception& e) {
        line(Out, QStringLiteral("Размер базы данных"), ExceptionMessage(e));
    }
    // The file line needs a name that is a path on this machine, so names with a server are ruled
    // out before the disk is asked.
    if (!IsServerDatabaseName(name) && QFileInfo::exists(name)) {
        const QFileInfo file(name);
        line(Out, QStringLiteral("Файл базы данных"),
             file.absoluteFilePath() + QStringLiteral(", ") + size(file.size())
                 + QStringLiteral(" (%1 байт)").arg(file.size()));
    }
}

} // namespace
} // namespace systemInfoUnit

// Each call reads the sources afresh. Dm may be null: database() then writes that there is no
// connection.
QString SystemInfoText(IDMFibInterface* Dm)
{
    using namespace systemInfoUnit;
    QStringList out;
    section(out, QStringLiteral("Система"));
    line(out, QStringLiteral("Операционная система"), QSysInfo::prettyProductName());
    line(out, QStringLiteral("Ядро"), QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion());
    line(out, QStringLiteral("Архитектура"), QSysInfo::currentCpuArchitecture());
    line(out, QStringLiteral("Имя компьютера"), QSysInfo::machineHostName());

    section(out, QStringLiteral("Процессор"));
    line(out, QStringLiteral("Модель"), procValue(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name")));
    line(out, QStringLiteral("Логических процессоров"), QString::number(QThread::idealThreadCount()));

    section(out, QStringLiteral("Память"));
    const qint64 total = memInfoBytes(QStringLiteral("MemTotal"));
    const qint64 available = memInfoBytes(QStringLiteral("MemAvailable"));
    // The -1 of an absent value becomes an empty string here, which line() prints as unknown.
    line(out, QStringLiteral("Всего"), total >= 0 ? size(total) : QString());
    line(out, QStringLiteral("Доступно"), available >= 0 ? size(available) : QString());

    section(out, QStringLiteral("Диски"));
    const QStringList volumes = disks();
    if (volumes.isEmpty())
        line(out, QStringLiteral("Тома"), QString());
    for (const QString& v : volumes)
        out << QStringLiteral("  ") + v;

    section(out, QStringLiteral("Программа"));
    // As the About window gives it: the version, the executable's date, the database's version.
    line(out, QStringLiteral("Версия"), TAboutForm::VersionText().remove(QStringLiteral("Текущая версия: ")));
    line(out, QStringLiteral("Файл"), QCoreApplication::applicationFilePath());
    // qVersion() is the Qt library loaded at run time, QT_VERSION_STR the one the program was
    // compiled with; the two can differ.
    line(out, QStringLiteral("Qt"),
         QString::fromLatin1(qVersion()) + QStringLiteral(" (собрана с ") + QStringLiteral(QT_VERSION_STR) + u')');

    section(out, QStringLiteral("Firebird"));
    line(out, QStringLiteral("Клиент"), FbClientVersion());
    database(out, Dm);
    return out.join(u'\n') + u'\n';
}

TSystemInfoForm::TSystemInfoForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("SystemInfoForm"));
    setWindowTitle(QStringLiteral("О системе"));
    auto* layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // Has to follow setReadOnly(), which sets the interaction flags itself. The keyboard flag lets
    // the text be selected without a mouse.
    Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo);
    auto* buttons = new QHBoxLayout;
    ButtonCopy = new QPushButton(QStringLiteral("Копировать"), this);
    ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
    ButtonCopy->setToolTip(QStringLiteral("Скопировать сведения в буфер обмена"));
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    // As the default button it answers Enter, so Enter closes the window.
    ButtonClose->setDefault(true);
    buttons->addWidget(ButtonCopy);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    connect(ButtonCopy, &QPushButton::clicked, this, [this] { ButtonCopyClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(720, 520);
    // Declared before the gathering starts and destroyed when the constructor returns, so it spans
    // the queries to the disks and the server.
    TWaitCursor wait;
    Memo->setPlainText(SystemInfoText(FindDMFibInterface()));
}

void TSystemInfoForm::ButtonCopyClick()
{
    QApplication::clipboard()->setText(Memo->toPlainText());
}
