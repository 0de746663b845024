// The reader of binary workbooks: BIFF8 (Excel 97 to 2003) and BIFF5 (Excel 5 and 95) in a
// compound file, their workbook stream named in any letter case ("Workbook", "Book", "WORKBOOK"),
// and the single-sheet files of BIFF2, BIFF3 and BIFF4. It reads every kind of cell record (a
// formula's last computed value included: a number, a text from the STRING record that follows,
// a Boolean or an error), the shared texts across their CONTINUE records, each cell's number
// format, the date system and the merged areas; chart sheets are listed without cells, Visual
// Basic modules left out, charts and drawings inside a sheet skipped. Texts of BIFF5 and older are
// decoded from the code page the workbook names (1251, the double-byte pages 932, 936, 949 and
// 950 ...).
//
// The reader runs in a process of its own (XlsReader.cpp) and writes what it reads as the frames
// of platform/excel/ExcelXlsFrames.h. It uses no library but the C++ one and iconv.
#ifndef PLATFORM_EXCEL_XLSREADER_XLSBIFFREADER_H
#define PLATFORM_EXCEL_XLSREADER_XLSBIFFREADER_H

#include <cstddef>
#include <string>

namespace xlsread {

// Where the frames go, each whole.
class IFrameSink
{
public:
    virtual ~IFrameSink() = default;
    virtual void Put(const char* frame, size_t size) = 0;
};

// Reads the file's bytes and writes every frame, the end frame or an error frame last.
void ReadWorkbook(const unsigned char* data, size_t size, IFrameSink& sink);

} // namespace xlsread

#endif // PLATFORM_EXCEL_XLSREADER_XLSBIFFREADER_H
