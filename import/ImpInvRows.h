// The imported invoice as every reader leaves it: the row set ImportRowSet (one record per invoice
// row, header values repeated where the source has them per row) and the header ImportHeader
// (Name=Value lines, names without regard to case, an absent name reads as empty text); the
// marks of one row in one text; the column keys by which table files and packages fill the rows.
#ifndef IMPORT_IMPINVROWS_H
#define IMPORT_IMPINVROWS_H

#include "core/Currency.h"
#include "core/TStringList.h"
#include "platform/dataset/DBTypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class IProgress;
class TClientDataSet;
class TDataSet;
class TField;
class TFieldDefs;

// Names of the header lines, as the sender's package and the scripts use them.
namespace ImpInvHeader {
inline const QString AgentNo = QStringLiteral("КОНТРАГЕНТ №");
inline const QString AgentCode = QStringLiteral("КОНТРАГЕНТ АЛЬТ.КОД");
inline const QString AgentName = QStringLiteral("КОНТРАГЕНТ НАИМЕНОВАНИЕ");
inline const QString AgentAdv = QStringLiteral("КОНТРАГЕНТ ДОП");
inline const QString AgentInn = QStringLiteral("КОНТРАГЕНТ ИНН");
inline const QString Agent2No = QStringLiteral("ГРУЗОПОЛУЧАТЕЛЬ №");
inline const QString Agent2Code = QStringLiteral("ГРУЗОПОЛУЧАТЕЛЬ АЛЬТ.КОД");
inline const QString Agent2Name = QStringLiteral("ГРУЗОПОЛУЧАТЕЛЬ НАИМЕНОВАНИЕ");
inline const QString Agent2Inn = QStringLiteral("ГРУЗОПОЛУЧАТЕЛЬ ИНН");
inline const QString OrgFromNo = QStringLiteral("Поставщик №");
inline const QString OrgFromCode = QStringLiteral("Поставщик АЛЬТ.КОД");
inline const QString OrgFromName = QStringLiteral("Поставщик наименование");
inline const QString OrgFromAdv = QStringLiteral("Поставщик ДОП");
inline const QString StorageFromNo = QStringLiteral("Склад №");
inline const QString StorageFromCode = QStringLiteral("Склад АЛЬТ.КОД");
inline const QString StorageFromName = QStringLiteral("Склад наименование");
inline const QString NumberDoc = QStringLiteral("№");
inline const QString DocCode = QStringLiteral("КОД ДОКУМ.");
inline const QString DateDoc = QStringLiteral("ДАТА");
inline const QString PayDeadline = QStringLiteral("СРОК ОПЛАТЫ");
inline const QString Factura = QStringLiteral("СЧЕТ-ФАКТУРА");
inline const QString ReasonCode = QStringLiteral("Осн.");
inline const QString ReasonName = QStringLiteral("Основание");
inline const QString ReasonAdv = QStringLiteral("Основание ДОП");
inline const QString Preq = QStringLiteral("Заявка");
inline const QString Files = QStringLiteral("Файлы");

// Dates in the header are written in one form, "dd.MM.yyyy", whatever the locale or the
// program's date format; reading takes that form first, then any form a supplier writes.
QString DateText(const QDate& Date);
QDate DateValue(const QString& Text);
} // namespace ImpInvHeader

// ---- Marks of a row in one text --------------------------------------------------------------
// One mark a line, lines joined by CR LF; within a line the identifiers are joined by "<DELIM>":
// "SGTIN:" + the unit's SGTIN, "SSCC:" + the box's SSCC, anything else the full code (barcode).

inline const QString MARKS_ARRAY_DELIMITER = QStringLiteral("\r\n");
inline const QString MARKS_ARRAY_INTERNAL_DELIMITER = QStringLiteral("<DELIM>");

struct TImpInvMark
{
    QString Barcode;
    QString SGTIN;
    QString SSCC;
    bool operator==(const TImpInvMark&) const = default;
};

// The marks of a text. Blank lines are no marks. A later identifier of a kind replaces an earlier
// one; a line with a barcode and neither SGTIN nor SSCC is completed: a box code gives its SSCC,
// else a drug mark whose GTIN and serial decode gives the SGTIN (GTIN followed by the serial).
QList<TImpInvMark> ParseImpInvMarks(const QString& Text);
// One mark's line: barcode, then "SGTIN:", then "SSCC:", each only when not empty.
QString ImpInvMarkLine(const TImpInvMark& Mark);
// The lines of the marks joined by CR LF (no trailing separator).
QString ImpInvMarksText(const QList<TImpInvMark>& Marks);
// The number of marks of a text: its lines that are not blank.
int ImpInvMarksCount(const QString& Text);

// ---- The row set --------------------------------------------------------------------------------

// The fields of ImportRowSet, in their order.
void DefineImportRowSetFields(TFieldDefs& Defs);
// Empties the row set when it is open, else creates it from its field definitions (defining
// them when it has none). Change logging is off.
void PrepareImportRowSet(TClientDataSet* RowSet);

// Conversions of a source text into a row-set field.
enum class TImpInvConv { Text, Number, Money, Date, Integer, None };

// Sets Field from Text by the field's type: integers from the trimmed text (0 when unreadable;
// a number rounded), numbers and money through the tolerant reader (money to four decimals),
// Boolean true for "1", "True" or "yes", dates through the tolerant date reader (none when
// unreadable), anything else the text itself.
void SetImpInvFieldFromText(TField* Field, const QString& Text);
// Sets Field from a source field of a table: typed dates and numbers are taken as they are, other
// values go through their text (SetImpInvFieldFromText).
void SetImpInvFieldFromField(TField* Field, const TField* Source);

// Column keys of a row-set field: the caption of the import window's grid first, then the short
// name the family's tables and the table files use. Keys are matched without regard to case.
struct TImpInvFieldKeys
{
    QString FieldName;   // empty: read and not kept
    QStringList Keys;
    TImpInvConv Conv = TImpInvConv::Text;
};
// Every mapping in the order its fields are filled.
const std::vector<TImpInvFieldKeys>& ImportRowSetKeys();

// Appends one row-set row for each row of Source: each column sets the row-set field of its name
// (a column "producercountryname" also NAME_COUNTRY); columns without a field are skipped, and a
// value that cannot be set leaves only that field empty.
void CopyImportRowsByName(TDataSet* RowSet, TDataSet* Source, IProgress* Progress = nullptr);

// Tab-separated lines, the first naming the columns (no quoting), appended as CopyImportRowsByName
// appends them.
void AppendImportDataLines(TDataSet* RowSet, const TStringList& Lines, IProgress* Progress = nullptr);

// ---- Totals and the header ---------------------------------------------------------------------

// The invoice total: each row adds SUMMARY, else PRICE × QUANTITY, else SUMMARY_WO_NDS, else
// PRICE_WO_NDS × QUANTITY (the first that is not zero), rounded to ten-thousandths each time.
Currency ImportRowSetTotal(TDataSet* RowSet);
// Header values that are empty take the first row's fields (dates in the short date form): "ДАТА",
// "СРОК ОПЛАТЫ", "№", "СЧЕТ-ФАКТУРА", the supplier's and the consignee's names, codes and extras.
void FillImportHeaderFromFirstRow(TDataSet* RowSet, TStringList& Header);

#endif // IMPORT_IMPINVROWS_H
