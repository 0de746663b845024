// Prepared pages written to files of other formats, chosen by the file's extension.
//
// Pictures: PNG, BMP, JPEG and EMF hold one page each: the first page goes to the file named, page n
// (n >= 2) to "<name without extension>_<n>.<extension>" beside it; TIFF and GIF hold every page in
// one file (pages of a TIFF, frames of a GIF); SVG draws the pages one under another. Text formats
// (TXT, CSV, HTML, XML, RTF, ODT, ODS, DOCX, XLSX, DBF, PPTX) carry the texts of the pages laid out
// in rows and columns by their positions; TXT and CSV are written in Windows-1251 with CR LF. XLS
// and BIFF are Excel 97-2003 workbooks, ODF an OpenDocument text, DOC and PPT the content of DOCX
// and PPTX.
// PS is the PDF turned to PostScript by poppler's pdftops.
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
// The file that page Index (0-based) of a picture export of one page per file goes to.
QString QRExportPageFileName(const QString& FileName, int Index);

#endif
