#include "platform/report/QRExport.h"

#include "platform/report/QRPages.h"

namespace {

QString NormalExt(QString Ext)
{
    if (Ext.startsWith(QLatin1Char('.')))
        Ext.remove(0, 1);
    return Ext.toUpper();
}

} // namespace

QStringList QRExportFormats()
{
    return {QStringLiteral("PDF")};
}

bool QRExportSupported(const QString& Ext)
{
    return QRExportFormats().contains(NormalExt(Ext));
}

bool ExportPreparedPages(const TQRPreparedPages& Pages, const QString& FileName, const QString& Ext, QString* Error)
{
    const QString ext = NormalExt(Ext);
    if (ext == QStringLiteral("PDF"))
        return Pages.ExportToPDF(FileName, Error);
    if (Error)
        *Error = QStringLiteral("Нет записи отчета в формате %1").arg(ext);
    return false;
}
