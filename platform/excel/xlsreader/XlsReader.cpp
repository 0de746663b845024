// ostprice-xls-reader FILE: reads a binary workbook (.xls) with freexl in a process of its own, for
// the program's Excel reader. freexl crashes, overflows or recurses without end on some damaged
// files; here that ends this process, not the program. The workbook, every sheet with its cells,
// goes to the standard output in the frames of platform/excel/ExcelXlsFrames.h. Exit code 0 when
// the output is complete (a freexl error included), 2 for wrong arguments, 3 for a text too long
// for a frame.
#include "platform/excel/ExcelXlsFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <freexl.h>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

std::string g_frame;

void Begin(XlsFrames::Tag tag)
{
    g_frame.clear();
    g_frame.push_back(char(tag));
    g_frame.append(4, '\0');
}

void Put(const void* p, size_t n)
{
    g_frame.append(static_cast<const char*>(p), n);
}

template <typename T>
void PutLE(T v)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
    }
    Put(b, sizeof(T));
}

void PutText(const char* text)
{
    Put(text, text ? std::strlen(text) : 0);
}

void End()
{
    const size_t length = g_frame.size() - XlsFrames::HeadSize;
    if (length > XlsFrames::MaxPayload)
        std::exit(3);
    const std::uint32_t n = std::uint32_t(length);
    for (int i = 0; i < 4; ++i)
        g_frame[size_t(1 + i)] = char((n >> (8 * i)) & 0xFF);
    std::fwrite(g_frame.data(), 1, g_frame.size(), stdout);
}

[[noreturn]] void Fail(int code)
{
    Begin(XlsFrames::Error);
    PutLE(std::int32_t(code));
    End();
    std::fflush(stdout);
    std::_Exit(0);
}

void Cell(XlsFrames::Tag tag, unsigned row, unsigned short col)
{
    Begin(tag);
    PutLE(std::uint32_t(row));
    PutLE(std::uint16_t(col));
}

// The sheet's dimensions and cells; texts are numbered across the workbook.
void WriteSheet(const void* handle, unsigned short sheet, std::unordered_map<const char*, std::uint32_t>& shared,
                std::uint32_t& textCount)
{
    int rc = freexl_select_active_worksheet(handle, sheet);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rows, &cols);
    if (rc != FREEXL_OK) {
        Begin(XlsFrames::SheetError);
        PutLE(std::int32_t(rc));
        End();
        return;
    }
    // A sheet holds at most 65,536 rows of 256 columns; a larger claim is a damaged file's, and the
    // cells beyond it do not exist.
    rows = std::min(rows, 65536u);
    cols = std::min<unsigned short>(cols, 256);
    if (cols == 0)
        rows = 0;
    Begin(XlsFrames::Dimensions);
    PutLE(std::uint32_t(rows));
    PutLE(std::uint16_t(cols));
    End();
    FreeXL_CellValue v;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
                Cell(XlsFrames::Integer, r, c);
                PutLE(std::int32_t(v.value.int_value));
                End();
                break;
            case FREEXL_CELL_DOUBLE:
                Cell(XlsFrames::Number, r, c);
                PutLE(v.value.double_value);
                End();
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: {
                // A shared text goes once, known by the place freexl keeps it in.
                const char* text = v.value.text_value;
                const bool isShared = v.type == FREEXL_CELL_SST_TEXT;
                const auto it = isShared ? shared.find(text) : shared.end();
                std::uint32_t number = 0;
                if (it != shared.end()) {
                    number = it->second;
                } else {
                    number = textCount++;
                    Begin(XlsFrames::Text);
                    PutLE(number);
                    PutText(text);
                    End();
                    if (isShared)
                        shared.emplace(text, number);
                }
                Cell(XlsFrames::TextCell, r, c);
                PutLE(number);
                End();
                break;
            }
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                Cell(v.type == FREEXL_CELL_DATE ? XlsFrames::Date
                     : v.type == FREEXL_CELL_DATETIME ? XlsFrames::DateTime : XlsFrames::Time, r, c);
                PutText(v.value.text_value);
                End();
                break;
            default:
                break;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    const void* handle = nullptr;
    int rc = freexl_open(argv[1], &handle);
    if (rc != FREEXL_OK)
        Fail(rc);
    unsigned int count = 0;
    rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    if (rc != FREEXL_OK)
        Fail(rc);
    count = std::min(count, 0xFFFFu);
    unsigned int mode = 0;
    Begin(XlsFrames::Workbook);
    PutLE(std::uint8_t(freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK
                       && mode == FREEXL_BIFF_DATEMODE_1904));
    End();
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
        Begin(XlsFrames::SheetName);
        PutText(name);
        End();
    }
    std::unordered_map<const char*, std::uint32_t> shared;
    std::uint32_t textCount = 0;
    for (unsigned int i = 0; i < count; ++i)
        WriteSheet(handle, static_cast<unsigned short>(i), shared, textCount);
    Begin(XlsFrames::End);
    End();
    std::fflush(stdout);
    // The process ends here; freexl's memory goes with it.
    std::_Exit(std::ferror(stdout) ? 1 : 0);
}
