/*
 * Finds LibreOffice, runs it as a child process to convert one file, and tells a binary workbook
 * by its signature. A conversion takes a throwaway profile folder, a bounded wait and a check of
 * the written file; a failed run becomes an Exception.
 */
#include "platform/excel/OfficeConvert.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

QString OfficeProgram()
{
    for (const char* name : {"soffice", "libreoffice"})
        if (const QString path = QStandardPaths::findExecutable(QLatin1String(name)); !path.isEmpty())
            return path;
    return {};
}

QString OfficeConvert(const QString& Source, const QString& Filter, const QString& OutDir, const QString& NeedFor,
                      const QString& InFilter)
{
    const QString program = OfficeProgram();
    if (program.isEmpty())
        throw Exception(NeedFor + QStringLiteral(" нужен LibreOffice: установите пакет libreoffice-calc"));
    QDir().mkpath(OutDir);
    // Declared before the process object and so destroyed after it: the folder outlives the run,
    // then is removed.
    const QTemporaryDir profile;
    if (!profile.isValid())
        throw Exception(QStringLiteral("Не удалось создать временную папку для LibreOffice"));
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    // The child gets end of file instead of waiting on the caller's input.
    office.setStandardInputFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck")};
    if (!InFilter.isEmpty())
        args << QStringLiteral("--infilter=") + InFilter;
    args << QStringLiteral("--convert-to") << Filter << QStringLiteral("--outdir") << OutDir << Source;
    office.start(program, args);
    if (!office.waitForStarted(60000))
        throw Exception(QStringLiteral("Не удалось запустить LibreOffice: ") + office.errorString());
    // The first start builds the profile; no short limit: a busy machine may need minutes.
    if (!office.waitForFinished(30 * 60 * 1000)) {
        office.kill();
        office.waitForFinished(5000);
        throw Exception(QStringLiteral("LibreOffice не закончил преобразование файла ") + Source);
    }
    // "xlsx:Calc MS Excel 2007 XML" gives "xlsx", so a Source named "a.b.xls" is looked for as
    // "a.b.xlsx".
    const QString extension = Filter.section(u':', 0, 0);
    const QString result = QDir(OutDir).filePath(QFileInfo(Source).completeBaseName() + u'.' + extension);
    // A zero exit code is not enough: the expected file must exist and hold something. The message
    // carries the child's output and errors, merged above.
    if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0 || !QFileInfo(result).isFile()
        || QFileInfo(result).size() == 0)
        throw Exception(QStringLiteral("LibreOffice не смог преобразовать файл ") + Source + QStringLiteral(": ")
                        + QString::fromLocal8Bit(office.readAll()).trimmed());
    return result;
}

bool IsBiffWorkbookFile(const QString& FileName)
{
    QFile f(FileName);
    // A file that cannot be opened, or is shorter than 8 bytes, gives false.
    return f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1");
}
