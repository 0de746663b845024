// Excel report templates: an .xlsx workbook (kept under an ".XLS" name) whose cells hold tags
// (README.md, "Excel report templates"): "<#Name>" a report value, "<#Dataset.Field>" a field of
// the master dataset's current record, "<#SubDataSet.Field>" a field of the detail dataset. A row
// with detail tags is repeated for every detail record, keeping its style, height and merged
// cells; the rows below move down, with the references of formulas, merged cells and ranges. The
// sheets' XML is rewritten inside the zip package; styles and every other part stay as they are.
//
// A template in the Excel 97-2003 format (BIFF8) is turned into a package by LibreOffice
// (OfficeConvert.h), filled, and written back in that format; without LibreOffice it is refused
// with a message that says what to install.
//
// Templates come from outside: a damaged package or an unknown tag is refused with an Exception
// that says so, and the output file is written only when the whole workbook is filled (an existing
// file of that name stays as it was until then).
#ifndef REPORTS_XLSTEMPLATE_H
#define REPORTS_XLSTEMPLATE_H

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TDataSet;

struct TXLSTemplateData
{
    // Report values by name (compared without case); a later one of the same name wins.
    QList<QPair<QString, QVariant>> Values;
    TDataSet* Master = nullptr; // "Dataset"
    TDataSet* Detail = nullptr; // "SubDataSet"
};

// Refuses a file that is no .xlsx package nor, with LibreOffice installed, a BIFF8 workbook.
void CheckXLSTemplateFile(const QString& FileName);

// Fills the template into OutputFile.
void FillXLSTemplate(const QString& TemplateFile, const QString& OutputFile, const TXLSTemplateData& Data);

#endif // REPORTS_XLSTEMPLATE_H
