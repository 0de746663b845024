/*
 * Exports the given table to text, zips that file and passes the archive's path to the caller's
 * function, which must finish with the archive before it returns.
 */
#include "registers/BadSeriesImportReport.h"

#include "core/TStringList.h"
#include "core/kmZIPUnit.h"
#include "dbkit/kmDBExport.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>

void MailBadSeriesReport(TDataSet* Table, const QString& Folder, const std::function<void(const QString&)>& Send)
{
    const QDir dir(Folder.isEmpty() ? GetLocalTempDir() : Folder);
    const QString report = dir.filePath(QStringLiteral("report_bad_series.csv"));
    const QString zip = dir.filePath(QStringLiteral("report_bad_series.zip"));
    // Declared before anything is written, so its destructor also runs when the export, the
    // zipping or Send throws.
    struct TRemove
    {
        QString A, B;
        ~TRemove()
        {
            QFile::remove(A);
            QFile::remove(B);
        }
    } remove{report, zip};
    QFile::remove(zip);
    SaveDatasetToTxt(report, Table, nullptr, false, QStringLiteral(";"));
    TStringList files;
    files.Add(report);
    ZipAddL(zip, files, atZip, dir.path());
    Send(zip);
}
