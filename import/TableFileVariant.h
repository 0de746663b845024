// Reading variants of the table-file reader: ini files of the table-copy presets' places (the
// user's folder, the common folder, the database file store under "Tab2Tab\"), chosen by the
// suffix of the listed name (" -(общ)", " -(база)", none). The same file holds the table-copy
// mapping in [FIELDS]; the reader's own keys live in [common], [xls_txt], [xls] and [txt].
#ifndef IMPORT_TABLEFILEVARIANT_H
#define IMPORT_TABLEFILEVARIANT_H

#include "grid/kmCopyTable2TableUnit.h"

#include <QString>
#include <functional>

class TCustomIniFile;
class TMemIniFile;
struct TReadTableOptions;

struct TTableFileVariantRef
{
    TTab2TabPlace Place = tpLocal;
    QString Name;   // the file name without ".ini": the listed name cut before its suffix, trimmed
};

TTableFileVariantRef TableFileVariantRef(const QString& ListedName);
// The name as the variant lists show it: Name followed by the place's suffix.
QString TableFileVariantListedName(TTab2TabPlace Place, const QString& Name);

// Reads the variant into Ini; false when it does not exist (no store, no folder, no file).
bool LoadTableFileVariant(const QString& ListedName, TMemIniFile& Ini);
// Loads the file of the place when it exists (other sections survive), lets Write change it and
// stores it: the database file store packed with zlib, a folder file on disk. Throws on failure.
void SaveTableFileVariant(TTab2TabPlace Place, const QString& Name, const std::function<void(TCustomIniFile&)>& Write);
// Deletes the variant's file when it exists; false when there was none.
bool DeleteTableFileVariant(const QString& ListedName);

// The variant's keys replace the options; a missing key keeps the option, but [xls]
// UseFormatCells, whose default is 0.
void ApplyTableFileVariant(TCustomIniFile& Ini, TReadTableOptions& Options);
// Writes every key of the options (with [common] filename) into Ini.
void WriteTableFileVariant(const TReadTableOptions& Options, TCustomIniFile& Ini);

#endif // IMPORT_TABLEFILEVARIANT_H
