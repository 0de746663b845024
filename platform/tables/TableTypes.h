// What the table layer shares: table kinds, language drivers and their code pages.
//
// A language driver names how a table's texts are stored: a dBASE file keeps its identifier byte
// in the header (byte 29), a Paradox file its DOS code page. The list holds the drivers the
// system's tables use (Russian and Western ones); a table whose byte is unknown or 0 is read in
// the system's ANSI code page (Windows-1251).
#ifndef PLATFORM_TABLES_TABLETYPES_H
#define PLATFORM_TABLES_TABLETYPES_H

#include "core/kmStringUtilsCodePage.h"

#include <QString>
#include <QtGlobal>
#include <vector>

enum TTableType { ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII };

// Julian day number of 1899-12-30, day zero of the stored date-time numbers.
constexpr qint64 DayZeroJulian = 2415019;

struct TLangDriver
{
    QString Name;          // "db866ru0"
    QString Description;   // "dBASE RUS cp866"
    int CodePage = 1251;
    quint8 DbfLanguageId = 0;   // the dBASE header byte, 0 when the driver is Paradox-only
};

// Every driver, in the order GetLangDrivers lists them.
const std::vector<TLangDriver>& LangDrivers();
// By name, case-insensitive; nullptr when unknown.
const TLangDriver* FindLangDriver(const QString& name);
// The code page of a dBASE language-driver byte; 1251 for 0 and unknown bytes.
int CodePageOfDbfLanguageId(quint8 id);
// The dBASE byte for a code page (0x57 for 1251, 0x26 for 866 ...); 0 when none.
quint8 DbfLanguageIdOfCodePage(int codePage);
// The text encoding of a code page number (1251, 866, 1252, 437 ...); 1251 for unknown ones.
TTextEncoding EncodingOfCodePage(int codePage);

// Extension of a table kind with its dot: ".DB", ".DBF", ".TXT"; empty for ttDefault.
QString TableTypeExt(TTableType type);
// The kind a file name's extension stands for (ttDefault when none or unknown).
TTableType TableTypeOfFileName(const QString& fileName);

#endif // PLATFORM_TABLES_TABLETYPES_H
