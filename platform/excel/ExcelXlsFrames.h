// The frames in which the .xls reader program (xlsreader/) hands a binary workbook to the
// program through its standard output. A frame is a tag byte, the length of its payload (u32) and
// the payload; numbers are little-endian, texts UTF-8 without a terminator.
//
// Order: the shared texts (numbered 0, 1, ... in order), the workbook frame, one frame per sheet
// name and the cell formats (numbered likewise: a cell names its format by that number), in any
// order but all before the first sheet; then each sheet in order: its start and its cells and
// merged areas, or the error that keeps it from being read; last the end frame. An error that keeps
// the whole workbook from being read ends the output with an error frame instead.
#ifndef PLATFORM_EXCEL_EXCELXLSFRAMES_H
#define PLATFORM_EXCEL_EXCELXLSFRAMES_H

#include <cstdint>

namespace XlsFrames {

enum Tag : std::uint8_t {
    Workbook = 'W',     // u8: 1 for the 1904 date system; u16: the active sheet (index among the sheet names)
    SheetName = 'S',    // u8 kind (SheetKind), the name of the next sheet
    Format = 'R',       // u16 number format id, its code (empty: the built-in format of that id)
    Text = 'X',         // u32 number (0, 1, ... in order), a shared text
    SheetBegin = 'D',   // the next sheet begins: u32 the number of its cells (ahead, for room; a hint)
    SheetError = 'F',   // the next sheet cannot be read: u8 Reason, a detail text (for a person)
    Number = 'N',       // u32 row, u16 column, u16 format, f64 value
    SharedCell = 'T',   // u32 row, u16 column, u16 format, u32 number of a shared text
    Label = 'L',        // u32 row, u16 column, u16 format, the cell's own text
    Boolean = 'B',      // u32 row, u16 column, u16 format, u8 value
    ErrorCell = 'e',    // u32 row, u16 column, u16 format, u8 error code of the format (0x07 #DIV/0! ...)
    Merged = 'M',       // u32 first row, u32 last row, u16 first column, u16 last column
    Error = 'E',        // the workbook cannot be read: u8 Reason, a detail text
    End = 'Z',          // no payload: the output is complete
};

enum SheetKind : std::uint8_t { Worksheet = 0, ChartSheet = 1, MacroSheet = 2, ModuleSheet = 3 };

// Why a workbook or a sheet was refused.
enum Reason : std::uint8_t {
    Damaged = 1,        // the structure is broken
    NoWorkbook = 2,     // a compound file without a workbook stream
    Encrypted = 3,      // protected by a password
    Unsupported = 4,    // a kind of file the reader does not read (a BIFF4 workbook of several sheets ...)
};

// No payload is longer (a cell's text is at most 32,767 characters, 3 bytes each in UTF-8).
constexpr std::uint32_t MaxPayload = 1u << 20;
constexpr int HeadSize = 5;   // tag and length

} // namespace XlsFrames

#endif // PLATFORM_EXCEL_EXCELXLSFRAMES_H
