// The frames in which the .xls reader program (xlsreader/) hands a binary workbook to the
// program through its standard output. A frame is a tag byte, the length of its payload (u32) and
// the payload; numbers are little-endian, texts UTF-8 without a terminator. The reader writes the
// workbook frame and one frame per sheet name, then each sheet in order: its dimensions and its
// texts and cells (a text before the cells that name it; texts are numbered across the workbook),
// or the error that keeps it from being read; last the end frame. A freexl error that keeps the
// workbook from being read ends the output with an error frame instead.
#ifndef PLATFORM_EXCEL_EXCELXLSFRAMES_H
#define PLATFORM_EXCEL_EXCELXLSFRAMES_H

#include <cstdint>

namespace XlsFrames {

enum Tag : std::uint8_t {
    Workbook = 'W',     // u8: 1 for the 1904 date system
    SheetName = 'S',    // the name of the next sheet
    Dimensions = 'D',   // the next sheet begins: u32 rows, u16 columns
    SheetError = 'F',   // the next sheet cannot be read: i32 freexl error code
    Text = 'X',         // u32 number (0, 1, ... in order), the text
    Integer = 'I',      // u32 row, u16 column, i32 value
    Number = 'N',       // u32 row, u16 column, f64 value
    TextCell = 'T',     // u32 row, u16 column, u32 number of a text
    Date = 'd',         // u32 row, u16 column, "yyyy-MM-dd"
    DateTime = 'm',     // u32 row, u16 column, "yyyy-MM-dd HH:mm:ss"
    Time = 't',         // u32 row, u16 column, "HH:mm:ss"
    Error = 'E',        // the workbook cannot be read: i32 freexl error code
    End = 'Z',          // no payload: the output is complete
};

// No payload is longer (a cell's text is at most 32,767 characters, 3 bytes each in UTF-8).
constexpr std::uint32_t MaxPayload = 1u << 20;
constexpr int HeadSize = 5;   // tag and length

} // namespace XlsFrames

#endif // PLATFORM_EXCEL_EXCELXLSFRAMES_H
