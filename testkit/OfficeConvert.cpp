/*
 * Converts documents with a headless LibreOffice and reads CSV text back into rows of strings, so
 * that tests can compare a document's contents. OfficeConvertAll passes all the files to one
 * program run and returns an empty string on success or the reason for the failure; ReadCsvFile is
 * a small parser for the resulting files.
 */
#include "testkit/OfficeConvert.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace testkit {

// ReadCsvFile splits fields at commas and treats double quotes as quoting, so a change of
// separator or quote here needs the same change there.
const QString OfficeCsvFilter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1");

// Empty when soffice is not on the PATH.
QString OfficeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QString OfficeConvertAll(const QStringList& Files, const QString& Filter, const QString& OutDir)
{
    // One profile for the process: LibreOffice builds it at its first start.
    static QTemporaryDir profile;
    QDir().mkpath(OutDir);
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale keeps the conversion and its messages independent of the machine's settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    office.setProcessEnvironment(env);
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                     QStringLiteral("--convert-to"), Filter, QStringLiteral("--outdir"), OutDir};
    args += Files;
    office.start(OfficeProgram(), args);
    // A busy machine may need minutes for many files.
    if (!office.waitForFinished(20 * 60 * 1000)) {
        office.kill();
        // Waits for the killed process to end before QProcess is destroyed.
        office.waitForFinished();
        return QStringLiteral("LibreOffice did not finish");
    }
    const QString output = QString::fromLocal8Bit(office.readAll());
    // A failure without output gets a fixed text, because an empty result means success to the
    // caller.
    if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("LibreOffice failed") : output;
    return QString();
}

// A file that cannot be opened gives no rows, just as an empty one does.
std::vector<QStringList> ReadCsvFile(const QString& File)
{
    QFile f(File);
    std::vector<QStringList> rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QString text = QString::fromUtf8(f.readAll());
    QStringList row;
    QString field;
    // "any" tells that the current row has begun, even if its field is still empty. The text
    // a,"x""y" becomes one row with the fields a and x"y.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote; the second is skipped so that it
            // does not end the field.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            // CR LF counts as one line end. An empty line yields a row with a single empty field.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Keeps a last row that has no line end: "a," gives the fields a and empty. After a final line
    // end nothing is pending, so no extra row appears.
    if (any || !field.isEmpty())
        rows.push_back(row << field);
    return rows;
}

} // namespace testkit
