// The .xls writer: a BIFF8 workbook stream ("Workbook") in an OLE compound file. The cells are
// kept until Close, which writes the whole file: the workbook globals (fonts, number formats,
// cell formats, the sheets' places, the shared texts and their index), then each sheet (column
// widths, cells in row order, the window with its frozen rows).
#include "core/Exception.h"
#include "platform/excel/ExcelWriter_p.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Row indices run from 0 to 65535, so they fit the 16-bit row field of the cell records.
constexpr int XlsMaxRows = 65536;
constexpr int XlsMaxColumns = 256;
constexpr int MaxRecord = 8224;   // the longest record body of BIFF8; longer data goes on in CONTINUE
// Smaller ids are left to the built-in formats; Workbook numbers the codes it doesn't find there
// 164, 165 and so on.
constexpr int FirstCustomFormat = 164;
constexpr int StyleXfCount = 15;  // the style formats every workbook begins with; cell format 15 is the default

// A growing little-endian buffer. It serves both for the body of one record and for the run of
// finished records that Record appends to.
class TBytes
{
public:
    QByteArray Data;
    void U8(quint8 v) { Data.append(char(v)); }
    void U16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        Data.append(b, 2);
    }
    void U32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        Data.append(b, 4);
    }
    void F64(double d)
    {
        // The bits are copied to an integer first, so that the byte order can be fixed without
        // converting the value.
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        char b[8];
        qToLittleEndian(bits, b);
        Data.append(b, 8);
    }
    // A text of 8-bit length with its option byte (UTF-16 unless every character fits a byte).
    void ShortText(const QString& s)
    {
        // The count is in UTF-16 units, not bytes, and the cast keeps only the low eight bits, so
        // the text may have at most 255 units.
        U8(quint8(s.size()));
        Chars(s);
    }
    void LongText(const QString& s)
    {
        U16(quint16(s.size()));
        Chars(s);
    }
    void Record(quint16 id, const TBytes& body) { Record(id, body.Data); }
    // Writes a four-byte head (id, length) and the body. Nothing is split here: a body that can
    // exceed MaxRecord must be cut by the caller, as SharedTexts does. Code that computes stream
    // positions adds 4 for this head.
    void Record(quint16 id, const QByteArray& body)
    {
        U16(id);
        U16(quint16(body.size()));
        Data.append(body);
    }
    qsizetype Size() const { return Data.size(); }

private:
    // Writes the option byte and then the characters, all in the same width: "Arial" takes 1 + 5
    // bytes, while "Лист1" takes 1 + 10 because its Cyrillic letters lie above 0xFF.
    void Chars(const QString& s)
    {
        const bool wide = std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
        U8(wide ? 1 : 0);
        for (const QChar c : s) {
            if (wide)
                U16(c.unicode());
            else
                U8(quint8(c.unicode()));
        }
    }
};

// SharedTexts needs the width before it writes anything, to see whether the next character still
// fits the record.
bool IsWide(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

// Built-in number formats by their code; the others are written as formats of the workbook.
int BuiltInFormatId(const QString& code)
{
    static const QHash<QString, int> ids = {
        {QStringLiteral("General"), 0}, {QStringLiteral("0"), 1}, {QStringLiteral("0.00"), 2},
        {QStringLiteral("#,##0"), 3}, {QStringLiteral("#,##0.00"), 4}, {QStringLiteral("0%"), 9},
        {QStringLiteral("0.00%"), 10}, {QStringLiteral("0.00E+00"), 11}, {QStringLiteral("h:mm"), 20},
        {QStringLiteral("h:mm:ss"), 21}, {QStringLiteral("@"), 49},
    };
    // The match is exact, so any other spelling of a listed code gives -1, which makes Workbook
    // allot an id of its own. An empty code means General.
    return code.isEmpty() ? 0 : ids.value(code, -1);
}

// One written cell. Xf is already the final cell format number of the file, not the caller's style
// number.
struct TCellValue
{
    quint32 Row;
    quint16 Col;
    quint16 Xf;
    enum Kind : quint8 { Number, Text, Boolean } Type;
    // A double holds each 32-bit index exactly, so the way through this field loses nothing.
    double Value;   // the number, the Boolean as 0 or 1, the shared text's index
};

// Cells stay in the order of the calls, repeated places included; SheetStream sorts and thins
// them. Frozen is the number of rows held at the top, 0 for none.
struct TSheet
{
    QString Name;
    std::vector<TCellValue> Cells;
    std::vector<std::pair<int, double>> Widths;
    int Frozen = 0;
};

// Cells, widths and frozen rows go to the sheet added last; an earlier sheet can't be reached
// again. Styles and shared texts belong to the whole workbook, which is why sheets store only
// numbers that point to them.
class TXlsWriter : public TWorkbookWriter
{
public:
    explicit TXlsWriter(const QString& FileName) : m_target(FileName)
    {
        // The file must be writable before the cells are gathered.
        QSaveFile probe(FileName);
        if (!probe.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Не удалось создать файл '%1': %2").arg(FileName, probe.errorString()));
        // Without a commit QSaveFile drops its temporary file, so a file already at the target
        // keeps its content until Close succeeds.
        probe.cancelWriting();
    }

    TSpreadsheetFormat Format() const override { return TSpreadsheetFormat::Xls; }
    int MaxRows() const override { return XlsMaxRows; }
    int MaxColumns() const override { return XlsMaxColumns; }

    // Style numbers start at 1, because 0 stands for the default format. Equal styles aren't
    // merged: each call gets a cell format of its own.
    int AddStyle(const TStyle& Style) override
    {
        m_styles.push_back(Style);
        return int(m_styles.size());
    }

    void AddSheet(const QString& Name) override
    {
        QStringList names;
        for (const TSheet& s : m_sheets)
            names << s.Name;
        // Checked against the names gathered so far, before the new sheet joins them.
        CheckSheetName(Name, names);
        m_sheets.push_back({Name, {}, {}, 0});
    }

    void SetColumnWidth(int Col, double Width) override
    {
        // A column outside the sheet is skipped silently, unlike a cell, whose place goes through
        // CheckCell.
        if (Col >= 0 && Col < XlsMaxColumns)
            Sheet().Widths.emplace_back(Col, Width);
    }

    // The upper bound leaves at least one row below the frozen ones and keeps the count within 16
    // bits; a negative count means no frozen rows.
    void FreezeRows(int Rows) override { Sheet().Frozen = std::clamp(Rows, 0, XlsMaxRows - 1); }

    void WriteNumber(int Row, int Col, double Value, int Style) override { Add(Row, Col, Style, TCellValue::Number, Value); }

    void WriteText(int Row, int Col, const QString& Text, int Style) override
    {
        // Add checks the place too, but only after the text has been registered; checking here
        // first means that an exception leaves the shared texts and their count untouched.
        CheckCell(Row, Col);
        const QString text = Text.size() > MaxText ? Text.left(MaxText) : Text;
        // Each distinct text is stored once and cells refer to it by index. Writing "a", "b", "a"
        // gives the cells 0, 1, 0, with two entries in m_texts and m_textUses at 3.
        auto it = m_textIndex.constFind(text);
        if (it == m_textIndex.cend()) {
            it = m_textIndex.insert(text, quint32(m_texts.size()));
            m_texts.push_back(text);
        }
        ++m_textUses;
        Add(Row, Col, Style, TCellValue::Text, double(*it));
    }

    void WriteBoolean(int Row, int Col, bool Value, int Style) override
    {
        Add(Row, Col, Style, TCellValue::Boolean, Value ? 1 : 0);
    }

    void Close() override
    {
        // A workbook needs at least one sheet, so an empty one gets a default sheet.
        if (m_sheets.empty())
            AddSheet(QStringLiteral("Лист1"));
        const QByteArray stream = Workbook();
        QSaveFile f(m_target);
        const QByteArray file = CompoundFile(stream);
        // The conditions run in order, so commit is reached only after a full write. It then puts
        // the new file in place of the old one; on failure the old file stays.
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size() || !f.commit())
            throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(m_target, f.errorString()));
    }

private:
    // Creates the default sheet on first use, so cells may be written before any AddSheet. The
    // reference holds only until the next sheet is added, since the vector may move its elements.
    TSheet& Sheet()
    {
        if (m_sheets.empty())
            AddSheet(QStringLiteral("Лист1"));
        return m_sheets.back();
    }

    void Add(int Row, int Col, int Style, TCellValue::Kind Type, double Value)
    {
        CheckCell(Row, Col);
        // Style 2 becomes cell format 17. Zero, negative and not yet added styles fall back to
        // format 15, so a style must be added before the cells that use it.
        const int xf = Style > 0 && Style <= int(m_styles.size()) ? StyleXfCount + Style : StyleXfCount;
        Sheet().Cells.push_back({quint32(Row), quint16(Col), quint16(xf), Type, Value});
    }

    // ---- Globals

    void Font(TBytes& out, bool bold) const
    {
        TBytes f;
        f.U16(200);               // 10 points
        f.U16(0);
        f.U16(0x7FFF);            // automatic colour
        f.U16(bold ? 700 : 400);
        f.U16(0);
        f.U8(0);
        f.U8(0);
        f.U8(0);                  // character set: the font's default
        f.U8(0);
        f.ShortText(QStringLiteral("Arial"));
        out.Record(0x0031, f);
    }

    // Writes one cell format record. Its number is simply its position among these records, so the
    // order of the calls in Workbook decides what a cell's Xf means.
    static void Xf(TBytes& out, int font, int format, bool style, bool wrap)
    {
        TBytes x;
        x.U16(quint16(font));
        x.U16(quint16(format));
        x.U16(style ? 0xFFF5 : 0x0001);   // locked; a style format has no parent, a cell's is style 0
        x.U8(quint8(0x20 | (wrap ? 0x08 : 0)));   // bottom, wrapped when asked
        x.U8(0);
        x.U8(0);
        // Flags for the attributes a cell format sets itself instead of taking them from its
        // parent style: number format, font, alignment. A bold, wrapped style with the format
        // "0.00" gets 0x04 + 0x08 + 0x10 = 0x1C.
        quint8 used = 0;
        if (!style) {
            used |= format ? 0x04 : 0;
            used |= font ? 0x08 : 0;
            used |= wrap ? 0x10 : 0;
        } else if (font || format) {
            used = 0xF4;
        }
        x.U8(used);
        x.U32(0);
        x.U32(0);
        x.U16(0x20C0);            // pattern colours: system foreground and background
        out.Record(0x00E0, x);
    }

    // The shared texts in SST and CONTINUE records; Positions: for the index (EXTSST), the
    // stream position of every Bucket-th text and its offset within its record.
    void SharedTexts(TBytes& out, int bucket, std::vector<std::pair<quint32, quint16>>& positions) const
    {
        TBytes body;
        // First the number of uses in cells, then the number of distinct texts.
        body.U32(quint32(m_textUses));
        body.U32(quint32(m_texts.size()));
        quint16 id = 0x00FC;
        // The body is written only when full, so its record will start at the present end of out.
        // This must be taken anew after each flush, or the index positions would be wrong.
        qsizetype recordStart = out.Size();
        // Writes the gathered body as a record. The first one is the SST; every later one is a
        // CONTINUE.
        auto flush = [&] {
            out.Record(id, body);
            id = 0x003C;
            body.Data.clear();
            recordStart = out.Size();
        };
        for (size_t i = 0; i < m_texts.size(); ++i) {
            const QString& s = m_texts[i];
            const bool wide = IsWide(s);
            // A text's head (count and option byte) and its first character never part.
            if (body.Size() + 3 + (wide ? 2 : 1) > MaxRecord)
                flush();
            // Must follow the flush above, so that the position refers to the record that really
            // holds the text. The first text lies after the 4-byte head and the two counts: offset
            // 12.
            if (i % size_t(bucket) == 0)
                positions.emplace_back(quint32(recordStart + 4 + body.Size()), quint16(4 + body.Size()));
            // The count covers the whole text, even when part of it moves to later records.
            body.U16(quint16(s.size()));
            body.U8(wide ? 1 : 0);
            for (qsizetype k = 0; k < s.size(); ++k) {
                // A break falls between characters, never inside a two-byte one. A first text of
                // 10,000 one-byte characters puts 8,213 into the SST (8224 less 8 bytes of counts
                // and 3 of head) and the other 1,787 after the option byte of a CONTINUE.
                if (body.Size() + (wide ? 2 : 1) > MaxRecord) {
                    // The rest goes on in a CONTINUE record that opens with the option byte again.
                    flush();
                    body.U8(wide ? 1 : 0);
                }
                if (wide)
                    body.U16(s[k].unicode());
                else
                    body.U8(quint8(s[k].unicode()));
            }
        }
        // Writes the last, partly filled record; without any texts this is an SST with two zero
        // counts.
        flush();
    }

    // Builds the globals first with empty sheet positions, then appends the sheets and fills the
    // positions in, since they are known only once all that precedes a sheet has been laid out.
    QByteArray Workbook() const
    {
        // Number formats of the styles.
        QHash<QString, int> custom;
        // Runs parallel to m_styles. Styles with the same code share an id: "0.00", "0.000",
        // "0.000" give 2, 164, 164.
        std::vector<int> formatIds;
        for (const TStyle& s : m_styles) {
            int id = BuiltInFormatId(s.NumberFormat);
            if (id < 0) {
                id = custom.value(s.NumberFormat, -1);
                if (id < 0) {
                    id = FirstCustomFormat + int(custom.size());
                    custom.insert(s.NumberFormat, id);
                }
            }
            formatIds.push_back(id);
        }

        TBytes g;
        TBytes bof;
        bof.U16(0x0600);
        bof.U16(0x0005);          // workbook globals
        bof.U16(0x0DBB);
        bof.U16(0x07CC);
        bof.U32(0);
        bof.U32(0x00000006);
        g.Record(0x0809, bof);
        TBytes codePage;
        codePage.U16(1200);       // texts in UTF-16
        g.Record(0x0042, codePage);
        TBytes window;
        window.U16(0);
        window.U16(0);
        window.U16(0x4000);
        window.U16(0x2000);
        window.U16(0x0038);
        window.U16(0);            // the first sheet is active
        window.U16(0);
        window.U16(1);
        window.U16(600);
        g.Record(0x003D, window);
        TBytes dateMode;
        dateMode.U16(0);          // the 1900 date system
        g.Record(0x0022, dateMode);
        // Fonts 0 to 3 (font 4 does not exist in the format): regular, bold, regular, regular.
        Font(g, false);
        // Font 1 is the one the styles below name for bold, so these calls must keep their order.
        Font(g, true);
        Font(g, false);
        Font(g, false);
        // The hash gives the formats in no fixed order, which does no harm because each record
        // carries its id.
        for (auto it = custom.cbegin(); it != custom.cend(); ++it) {
            TBytes f;
            f.U16(quint16(it.value()));
            f.LongText(it.key());
            g.Record(0x041E, f);
        }
        // These take the numbers 0 to 14, the next call makes the default 15, and the style at
        // index i becomes 16 + i, matching the number that Add computes.
        for (int i = 0; i < StyleXfCount; ++i)
            Xf(g, 0, 0, true, false);
        Xf(g, 0, 0, false, false);
        for (size_t i = 0; i < m_styles.size(); ++i)
            Xf(g, m_styles[i].Bold ? 1 : 0, formatIds[i], false, m_styles[i].Wrap);
        TBytes style;
        style.U16(0x8000);        // the built-in style "Normal" of style format 0
        style.U8(0);
        style.U8(0xFF);
        g.Record(0x0293, style);

        std::vector<qsizetype> sheetPlaces;
        for (const TSheet& s : m_sheets) {
            TBytes b;
            // The place of the position field, just past the head of the record about to be
            // written. It is kept as an offset because the buffer still grows and may move.
            sheetPlaces.push_back(g.Size() + 4);
            b.U32(0);             // the sheet's stream position, filled in below
            b.U8(0);
            b.U8(0);
            b.ShortText(s.Name);
            g.Record(0x0085, b);
        }
        // Keeps the index to at most 128 entries. 1,000 texts give a bucket of 8 and 125 entries;
        // 10,000 give 79 and 127. At 8 bytes each plus the bucket size, that is at most 1,026
        // bytes, well within one record.
        const int bucket = std::max<int>(8, int(m_texts.size() / 128) + 1);
        std::vector<std::pair<quint32, quint16>> positions;
        SharedTexts(g, bucket, positions);
        TBytes index;
        index.U16(quint16(bucket));
        for (const auto& [at, offset] : positions) {
            index.U32(at);
            index.U16(offset);
            index.U16(0);
        }
        if (index.Size() <= MaxRecord)
            g.Record(0x00FF, index);
        g.Record(0x000A, QByteArray());

        QByteArray stream = g.Data;
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            // The present length is where the next sheet will begin, so this must come before the
            // append. The data pointer is fetched anew each time, as appending may move the
            // buffer.
            qToLittleEndian(quint32(stream.size()), stream.data() + sheetPlaces[i]);
            stream += SheetStream(m_sheets[i], i == 0);
        }
        return stream;
    }

    QByteArray SheetStream(const TSheet& sheet, bool first) const
    {
        std::vector<TCellValue> cells = sheet.Cells;
        // The sort must be stable: cells of the same place stay in the order they were written,
        // and the loop below relies on that to keep the last one.
        std::stable_sort(cells.begin(), cells.end(), [](const TCellValue& a, const TCellValue& b) {
            return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
        });
        // A place written twice keeps the later value.
        std::vector<TCellValue> unique;
        unique.reserve(cells.size());
        for (const TCellValue& c : cells) {
            if (!unique.empty() && unique.back().Row == c.Row && unique.back().Col == c.Col)
                unique.back() = c;
            else
                unique.push_back(c);
        }

        TBytes s;
        TBytes bof;
        bof.U16(0x0600);
        bof.U16(0x0010);          // worksheet
        bof.U16(0x0DBB);
        bof.U16(0x07CC);
        bof.U32(0);
        bof.U32(0x00000006);
        s.Record(0x0809, bof);
        for (const auto& [col, width] : sheet.Widths) {
            TBytes c;
            c.U16(quint16(col));
            c.U16(quint16(col));
            // Widths are stored in 1/256 of a character: 10.5 becomes 2688. The limit of 255 gives
            // 65280, which still fits 16 bits.
            c.U16(quint16(std::clamp(width, 0.0, 255.0) * 256));
            c.U16(StyleXfCount);
            c.U16(0);
            c.U16(0);
            s.Record(0x007D, c);
        }
        TBytes dim;
        // Both bounds are one past the last used index, and 0 on an empty sheet. The row bound can
        // reach 65536, hence its 32 bits.
        quint32 lastRow = 0;
        quint16 lastCol = 0;
        for (const TCellValue& c : unique) {
            lastRow = std::max(lastRow, c.Row + 1);
            lastCol = std::max<quint16>(lastCol, quint16(c.Col + 1));
        }
        dim.U32(0);
        dim.U32(lastRow);
        dim.U16(0);
        dim.U16(lastCol);
        dim.U16(0);
        s.Record(0x0200, dim);
        for (const TCellValue& c : unique) {
            TBytes r;
            r.U16(quint16(c.Row));
            r.U16(c.Col);
            r.U16(c.Xf);
            switch (c.Type) {
            case TCellValue::Number:
                r.F64(c.Value);
                s.Record(0x0203, r);
                break;
            case TCellValue::Text:
                r.U32(quint32(c.Value));
                s.Record(0x00FD, r);
                break;
            case TCellValue::Boolean:
                r.U8(c.Value != 0 ? 1 : 0);
                // Marks the value as a Boolean; the same record type also carries error codes.
                r.U8(0);
                s.Record(0x0205, r);
                break;
            }
        }
        TBytes window;
        quint16 options = 0x02B6;  // grid, headers, zeros, default header colour, outline symbols, selected
        // The first sheet is both selected and shown, in line with the active sheet named in the
        // globals. The others lose the selected bit, as several selected sheets would form a group
        // that is edited together.
        if (first)
            options |= 0x0400;
        else
            options &= quint16(~0x0200);
        // Marks the panes as frozen. Without this, the pane record below would be read as a
        // movable split whose position is a distance, not a number of rows.
        if (sheet.Frozen > 0)
            options |= 0x0008 | 0x0100;
        window.U16(options);
        window.U16(0);
        window.U16(0);
        window.U16(64);
        window.U16(0);
        window.U16(0);
        window.U16(0);
        window.U32(0);
        s.Record(0x023E, window);
        if (sheet.Frozen > 0) {
            TBytes pane;
            pane.U16(0);
            // The height of the upper pane in rows, then the first row visible in the lower one.
            // With one frozen row, row 0 stays on top and the lower pane starts at row 1.
            pane.U16(quint16(sheet.Frozen));
            pane.U16(quint16(sheet.Frozen));
            pane.U16(0);
            pane.U8(2);           // the lower pane is active
            pane.U8(0);
            s.Record(0x0041, pane);
        }
        s.Record(0x000A, QByteArray());
        return s.Data;
    }

    // ---- Compound file

    static QByteArray CompoundFile(QByteArray stream)
    {
        // Sectors are numbered from 0 after the header: the stream, the directory, the FAT, then
        // the DIFAT. A 4096-byte stream takes sectors 0 to 7, the directory 8 and the FAT 9, which
        // makes a file of 11 sectors with the header, or 5632 bytes.
        constexpr quint32 Sector = 512;
        constexpr quint32 PerSector = Sector / 4;
        constexpr quint32 EndOfChain = 0xFFFFFFFE, Free = 0xFFFFFFFF, FatSector = 0xFFFFFFFD, DifSector = 0xFFFFFFFC;
        // Streams shorter than 4096 bytes would belong in the mini stream: the workbook is padded
        // instead (the records end before the padding).
        if (stream.size() < 4096)
            stream.append(QByteArray(4096 - stream.size(), '\0'));
        // Rounds up to whole sectors: 5000 bytes take 10, and the next line fills them to 5120.
        const quint32 dataSectors = quint32((stream.size() + Sector - 1) / Sector);
        stream.append(QByteArray(qsizetype(dataSectors * Sector) - stream.size(), '\0'));
        const quint32 dirSectors = 1;
        // The FAT also has entries for its own sectors and those of the DIFAT, so its size depends
        // on itself; the loop repeats until the counts settle. With 127 data sectors, one FAT
        // sector makes 129 in all, which needs two; then 130 still needs two.
        quint32 fatSectors = 1, difatSectors = 0;
        for (;;) {
            const quint32 total = dataSectors + dirSectors + fatSectors + difatSectors;
            const quint32 needFat = (total + PerSector - 1) / PerSector;
            // The header lists the first 109 FAT sectors. Each DIFAT sector lists 127 more and
            // uses its last entry as the link to the next.
            const quint32 needDifat = needFat > 109 ? (needFat - 109 + PerSector - 2) / (PerSector - 1) : 0;
            if (needFat == fatSectors && needDifat == difatSectors)
                break;
            fatSectors = needFat;
            difatSectors = needDifat;
        }
        const quint32 dirStart = dataSectors;
        const quint32 fatStart = dirStart + dirSectors;
        const quint32 difatStart = fatStart + fatSectors;

        // Entries past the last sector of the file stay Free.
        std::vector<quint32> fat(size_t(fatSectors) * PerSector, Free);
        // The stream lies in one piece, so each sector simply points to the next.
        for (quint32 i = 0; i < dataSectors; ++i)
            fat[i] = i + 1 < dataSectors ? i + 1 : EndOfChain;
        fat[dirStart] = EndOfChain;
        for (quint32 i = 0; i < fatSectors; ++i)
            fat[fatStart + i] = FatSector;
        for (quint32 i = 0; i < difatSectors; ++i)
            fat[difatStart + i] = DifSector;

        TBytes h;
        h.Data.append(QByteArray::fromHex("D0CF11E0A1B11AE1"));
        h.Data.append(QByteArray(16, '\0'));
        h.U16(0x003E);
        h.U16(0x0003);
        h.U16(0xFFFE);
        // Sector sizes as powers of two: 9 for 512 bytes, which must agree with Sector, and 6 for
        // the 64 bytes of a mini sector.
        h.U16(9);
        h.U16(6);
        h.Data.append(QByteArray(6, '\0'));
        h.U32(0);
        h.U32(fatSectors);
        h.U32(dirStart);
        h.U32(0);
        h.U32(4096);
        h.U32(EndOfChain);        // no mini stream
        h.U32(0);
        h.U32(difatSectors ? difatStart : EndOfChain);
        h.U32(difatSectors);
        // These 109 entries bring the header to exactly 512 bytes, so sector 0 starts where the
        // numbering expects it.
        for (quint32 i = 0; i < 109; ++i)
            h.U32(i < fatSectors ? fatStart + i : Free);

        TBytes dir;
        // Appends one 128-byte directory entry. The name length is in bytes and includes the
        // terminator, so "Workbook" gives 18; an unused entry has length 0.
        auto entry = [&dir](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
            QByteArray e(128, '\0');
            for (qsizetype i = 0; i < name.size(); ++i)
                qToLittleEndian(name[i].unicode(), e.data() + 2 * i);
            qToLittleEndian(quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2), e.data() + 64);
            e[66] = char(type);
            e[67] = char(type ? 1 : 0);   // black
            qToLittleEndian(quint32(0xFFFFFFFF), e.data() + 68);
            qToLittleEndian(quint32(0xFFFFFFFF), e.data() + 72);
            qToLittleEndian(child, e.data() + 76);
            qToLittleEndian(start, e.data() + 116);
            qToLittleEndian(size, e.data() + 120);
            dir.Data.append(e);
        };
        // Child 1 is the index of the "Workbook" entry, so that entry must come second.
        entry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
        entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, quint32(stream.size()));
        // Two unused entries fill the single directory sector: 4 × 128 = 512 bytes.
        entry(QString(), 0, 0xFFFFFFFF, 0, 0);
        entry(QString(), 0, 0xFFFFFFFF, 0, 0);

        QByteArray out = h.Data;
        out.reserve(qsizetype(Sector) * (1 + dataSectors + dirSectors + fatSectors + difatSectors));
        // The parts must follow in the order in which their sectors were numbered above.
        out += stream;
        out += dir.Data;
        for (const quint32 v : fat) {
            char b[4];
            qToLittleEndian(v, b);
            out.append(b, 4);
        }
        for (quint32 d = 0; d < difatSectors; ++d) {
            for (quint32 i = 0; i + 1 < PerSector; ++i) {
                // The number of the FAT sector this entry lists: the first DIFAT sector starts at
                // 109, the second at 236.
                const quint32 n = 109 + d * (PerSector - 1) + i;
                char b[4];
                qToLittleEndian(n < fatSectors ? fatStart + n : Free, b);
                out.append(b, 4);
            }
            char b[4];
            qToLittleEndian(d + 1 < difatSectors ? difatStart + d + 1 : EndOfChain, b);
            out.append(b, 4);
        }
        return out;
    }

    QString m_target;
    std::vector<TStyle> m_styles;
    std::vector<TSheet> m_sheets;
    // The order here is the numbering that the cells use, and m_textIndex maps each text back to
    // its place; the two must change together.
    std::vector<QString> m_texts;
    QHash<QString, quint32> m_textIndex;
    qint64 m_textUses = 0;
};

} // namespace

// Throws at once if the file can't be created, since the constructor tries it.
std::unique_ptr<TWorkbookWriter> NewXlsWriter(const QString& FileName)
{
    return std::make_unique<TXlsWriter>(FileName);
}
