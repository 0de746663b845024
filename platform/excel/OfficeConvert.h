// Conversion of office files by LibreOffice run headless ("soffice --headless --convert-to"), where
// it is installed (package libreoffice-calc; the program suggests it, it does not need it): the
// workbooks of Excel 97-2003 (.xls) are written, and read as templates, that way. Each run has a
// profile folder of its own, so that it neither waits for nor disturbs a LibreOffice the user has
// open; its first start may take a while on a busy machine, and the call waits for it.
#ifndef PLATFORM_EXCEL_OFFICECONVERT_H
#define PLATFORM_EXCEL_OFFICECONVERT_H

#include <QString>

// The soffice program on the search path; empty when LibreOffice is not installed.
QString OfficeProgram();

// Converts Source into the folder OutDir by the filter ("xlsx:Calc MS Excel 2007 XML",
// "xls:MS Excel 97"); the converted file: OutDir, Source's base name, the filter's extension.
// InFilter, when given, is the only import filter LibreOffice may read Source with ("MS Excel 97"
// reads every binary workbook, and refuses a file that is none rather than open it as text).
// Throws Exception when LibreOffice is not installed (NeedFor says what it is needed for), fails, or
// writes nothing.
QString OfficeConvert(const QString& Source, const QString& Filter, const QString& OutDir, const QString& NeedFor,
                      const QString& InFilter = QString());

// The first bytes of an Excel 97-2003 workbook (an OLE compound file).
bool IsBiffWorkbookFile(const QString& FileName);

#endif // PLATFORM_EXCEL_OFFICECONVERT_H
