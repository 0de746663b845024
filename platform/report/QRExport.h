// Prepared pages written to files of other formats, chosen by the file's extension.
#ifndef PLATFORM_REPORT_QREXPORT_H
#define PLATFORM_REPORT_QREXPORT_H

#include <QString>
#include <QStringList>

class TQRPreparedPages;

// Upper-case extensions without the dot that ExportPreparedPages can write.
QStringList QRExportFormats();
bool QRExportSupported(const QString& Ext);
// Writes every page to FileName in the format of Ext (a leading "." and the case are ignored);
// false with the reason in Error, also for a format without a writer.
bool ExportPreparedPages(const TQRPreparedPages& Pages, const QString& FileName, const QString& Ext,
                         QString* Error = nullptr);

#endif
