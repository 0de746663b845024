// The two writers behind CreateWorkbookWriter, and the temporary file beside a target.
#ifndef PLATFORM_EXCEL_EXCELWRITER_P_H
#define PLATFORM_EXCEL_EXCELWRITER_P_H

#include "platform/excel/ExcelWriter.h"

std::unique_ptr<TWorkbookWriter> NewXlsxWriter(const QString& FileName);
std::unique_ptr<TWorkbookWriter> NewXlsWriter(const QString& FileName);

// The name of the file written beside Target before it replaces it.
QString TemporaryBeside(const QString& Target);
// Moves Temporary over Target; throws, removing Temporary, when it cannot.
void ReplaceWith(const QString& Temporary, const QString& Target);
// Throws for a name that a sheet cannot have; Used: the names of the sheets so far.
void CheckSheetName(const QString& Name, const QStringList& Used);

#endif // PLATFORM_EXCEL_EXCELWRITER_P_H
