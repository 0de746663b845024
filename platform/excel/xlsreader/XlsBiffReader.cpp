#include "platform/excel/xlsreader/XlsBiffReader.h"

#include "platform/excel/ExcelXlsFrames.h"
#include "platform/excel/xlsreader/XlsCompoundFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace xlsread {

namespace {

using Bytes = std::vector<unsigned char>;

// Record identifiers.
enum : std::uint16_t {
    rBlank2 = 0x0001, rInteger2 = 0x0002, rNumber2 = 0x0003, rLabel2 = 0x0004, rBoolErr2 = 0x0005,
    rFormula = 0x0006, rString2 = 0x0007, rBof2 = 0x0009, rEof = 0x000A, rFormat23 = 0x001E,
    rDateMode = 0x0022, rFilePass = 0x002F, rContinue = 0x003C, rWindow1 = 0x003D, rCodePage = 0x0042,
    rXf2 = 0x0043, rBoundSheet = 0x0085, rBundleSheet = 0x008F, rMulRk = 0x00BD, rRString = 0x00D6,
    rXf = 0x00E0, rMerged = 0x00E5, rSst = 0x00FC, rLabelSst = 0x00FD, rNumber = 0x0203,
    rLabel = 0x0204, rBoolErr = 0x0205, rFormula3 = 0x0206, rString = 0x0207, rBof3 = 0x0209,
    rXf3 = 0x0243, rRk = 0x027E, rFormula4 = 0x0406, rBof4 = 0x0409, rFormat = 0x041E, rXf4 = 0x0443,
    rBof = 0x0809,
};

// Thrown when a record is shorter than what it must hold: the record is left out.
struct TShort
{
};

struct TRefused
{
    XlsFrames::Reason Reason;
    std::string Detail;
};

std::uint16_t U16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t U32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
double F64(const unsigned char* p)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void PutUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | cp >> 6));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | cp >> 12));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | cp >> 18));
        out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
class TUtf16ToUtf8
{
public:
    explicit TUtf16ToUtf8(std::string& out) : m_out(out) {}
    ~TUtf16ToUtf8() { Flush(); }
    void Add(std::uint16_t u)
    {
        if (m_high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                PutUtf8(m_out, 0x10000 + ((std::uint32_t(m_high) - 0xD800) << 10) + (u - 0xDC00));
                m_high = 0;
                return;
            }
            Flush();
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            m_high = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            PutUtf8(m_out, 0xFFFD);
        else
            PutUtf8(m_out, u);
    }
    void Flush()
    {
        if (m_high)
            PutUtf8(m_out, 0xFFFD);
        m_high = 0;
    }

private:
    std::string& m_out;
    std::uint16_t m_high = 0;
};

// Byte texts of BIFF5 and older in the workbook's code page.
class TCodePage
{
public:
    ~TCodePage() { Close(); }
    void Set(unsigned codePage)
    {
        if (codePage == m_page && m_cd)
            return;
        Close();
        m_page = codePage;
        const std::string name = Name(codePage);
        m_cd = iconv_open("UTF-8", name.c_str());
        if (m_cd == iconv_t(-1))
            m_cd = iconv_open("UTF-8", "CP1252");
        if (m_cd == iconv_t(-1))
            m_cd = nullptr;
    }
    std::string Decode(const unsigned char* p, size_t n)
    {
        if (!m_cd)
            Set(1252);
        std::string out;
        bool ascii = true;
        for (size_t i = 0; i < n && ascii; ++i)
            ascii = p[i] < 0x80;
        if (ascii || !m_cd) {
            for (size_t i = 0; i < n; ++i)
                PutUtf8(out, p[i]);
            return out;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(n * 4 + 8);
        char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
        size_t inLeft = n;
        char* dst = out.data();
        size_t outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(m_cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
                break;
            if (outLeft < 4)
                break;
            // A byte the code page does not know: the replacement character, and on.
            std::string bad;
            PutUtf8(bad, 0xFFFD);
            std::memcpy(dst, bad.data(), bad.size());
            dst += bad.size();
            outLeft -= bad.size();
            ++in;
            --inLeft;
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    static std::string Name(unsigned cp)
    {
        switch (cp) {
        case 367: return "ASCII";
        case 1361: return "JOHAB";
        case 10000: case 32768: return "MACINTOSH";
        case 10006: return "MACGREEK";
        case 10007: return "MAC-CYRILLIC";
        case 10029: return "MAC-CENTRALEUROPE";
        case 10079: return "MACICELAND";
        case 10081: return "MACTURKISH";
        case 32769: return "CP1252";
        default: return "CP" + std::to_string(cp);
        }
    }
    void Close()
    {
        if (m_cd)
            iconv_close(m_cd);
        m_cd = nullptr;
    }
    iconv_t m_cd = nullptr;
    unsigned m_page = 0;
};

// One record and its position.
struct TRecord
{
    std::uint16_t Id = 0;
    const unsigned char* Data = nullptr;
    size_t Size = 0;
    size_t Next = 0;   // where the following record begins

    void Need(size_t n) const
    {
        if (Size < n)
            throw TShort();
    }
};

class TStream
{
public:
    TStream(const Bytes& bytes, size_t pos) : m_bytes(bytes), m_pos(pos) {}
    bool Next(TRecord& r)
    {
        if (m_pos + 4 > m_bytes.size())
            return false;
        r.Id = U16(&m_bytes[m_pos]);
        const size_t size = U16(&m_bytes[m_pos + 2]);
        r.Data = m_bytes.data() + m_pos + 4;
        // A record cut by the end of the stream keeps what is there.
        r.Size = std::min(size, m_bytes.size() - m_pos - 4);
        r.Next = m_pos + 4 + r.Size;
        m_pos = r.Next;
        return true;
    }
    // The CONTINUE records after the current one, joined to it; Breaks: where each began.
    void Join(const TRecord& r, Bytes& joined, std::vector<size_t>& breaks)
    {
        // Room for all of them at once (a shared-text table runs to megabytes).
        size_t total = r.Size;
        for (size_t at = m_pos; at + 4 <= m_bytes.size() && U16(&m_bytes[at]) == rContinue;)
        {
            const size_t n = std::min<size_t>(U16(&m_bytes[at + 2]), m_bytes.size() - at - 4);
            total += n;
            at += 4 + n;
        }
        joined.clear();
        joined.reserve(total);
        joined.assign(r.Data, r.Data + r.Size);
        breaks.clear();
        while (m_pos + 4 <= m_bytes.size() && U16(&m_bytes[m_pos]) == rContinue) {
            TRecord c;
            Next(c);
            breaks.push_back(joined.size());
            joined.insert(joined.end(), c.Data, c.Data + c.Size);
        }
    }
    size_t Pos() const { return m_pos; }

private:
    const Bytes& m_bytes;
    size_t m_pos;
};

// Reads a record joined with its CONTINUE records, where the character arrays of BIFF8 texts take
// a new option byte at each break.
class TContinued
{
public:
    TContinued(const Bytes& data, const std::vector<size_t>& breaks) : m_data(data), m_breaks(breaks) {}
    bool AtEnd() const { return m_pos >= m_data.size(); }
    size_t Left() const { return m_pos < m_data.size() ? m_data.size() - m_pos : 0; }
    std::uint8_t U8()
    {
        Need(1);
        return m_data[m_pos++];
    }
    std::uint16_t U16v()
    {
        Need(2);
        const std::uint16_t v = U16(&m_data[m_pos]);
        m_pos += 2;
        return v;
    }
    std::uint32_t U32v()
    {
        Need(4);
        const std::uint32_t v = U32(&m_data[m_pos]);
        m_pos += 4;
        return v;
    }
    void Skip(size_t n)
    {
        m_pos = n > Left() ? m_data.size() : m_pos + n;
    }
    // A BIFF8 text of cch characters after its option byte: characters, then the rich-text runs
    // and the phonetic data that the options announce.
    std::string Text8(size_t cch)
    {
        const std::uint8_t flags = U8();
        size_t runs = 0;
        size_t ext = 0;
        if (flags & 0x08)
            runs = U16v();
        if (flags & 0x04)
            ext = U32v();
        std::string out;
        out.reserve(cch);
        {
            TUtf16ToUtf8 utf8(out);
            bool wide = flags & 0x01;
            for (size_t i = 0; i < cch; ++i) {
                // Characters that run on into a CONTINUE record: it opens with an option byte of
                // its own, which may switch between one and two bytes a character.
                if (AtBreak())
                    wide = U8() & 0x01;
                if (wide)
                    utf8.Add(U16v());
                else
                    utf8.Add(U8());
            }
        }
        Skip(runs * 4);
        Skip(ext);
        return out;
    }
private:
    void Need(size_t n)
    {
        if (Left() < n)
            throw TShort();
    }
    bool AtBreak()
    {
        while (m_next < m_breaks.size() && m_breaks[m_next] < m_pos)
            ++m_next;
        return m_next < m_breaks.size() && m_breaks[m_next] == m_pos;
    }
    const Bytes& m_data;
    const std::vector<size_t>& m_breaks;
    size_t m_pos = 0;
    size_t m_next = 0;
};

class TWriter
{
public:
    explicit TWriter(IFrameSink& sink) : m_sink(sink) {}
    TWriter& Begin(XlsFrames::Tag tag)
    {
        m_drop = false;
        m_frame.clear();
        m_frame.push_back(char(tag));
        m_frame.append(4, '\0');
        return *this;
    }
    TWriter& U8(std::uint8_t v)
    {
        m_frame.push_back(char(v));
        return *this;
    }
    TWriter& U16(std::uint16_t v)
    {
        for (int i = 0; i < 2; ++i)
            m_frame.push_back(char(v >> (8 * i)));
        return *this;
    }
    TWriter& U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_frame.push_back(char(v >> (8 * i)));
        return *this;
    }
    TWriter& F64(double d)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i)
            m_frame.push_back(char(bits >> (8 * i)));
        return *this;
    }
    TWriter& Text(const std::string& s)
    {
        // Within the frame's limit (a text never comes near it but in a damaged file).
        m_frame.append(s, 0, std::min<size_t>(s.size(), XlsFrames::MaxPayload - 64));
        return *this;
    }
    void End()
    {
        if (m_drop)
            return;
        const std::uint32_t n = std::uint32_t(m_frame.size() - XlsFrames::HeadSize);
        for (int i = 0; i < 4; ++i)
            m_frame[size_t(1 + i)] = char(n >> (8 * i));
        m_sink.Put(m_frame.data(), m_frame.size());
    }
    // A cell beyond the 256 columns of the format is left out, as the office programs leave it.
    TWriter& Cell(XlsFrames::Tag tag, unsigned row, unsigned col, unsigned format)
    {
        Begin(tag).U32(row).U16(std::uint16_t(col)).U16(std::uint16_t(format));
        m_drop = col > 255;
        return *this;
    }

private:
    IFrameSink& m_sink;
    std::string m_frame;
    bool m_drop = false;
};

double RkValue(std::uint32_t rk)
{
    double d;
    if (rk & 0x02) {
        d = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return rk & 0x01 ? d / 100 : d;
}

struct TSheetInfo
{
    std::string Name;
    size_t Pos = 0;
    XlsFrames::SheetKind Kind = XlsFrames::Worksheet;
};

class TBookReader
{
public:
    TBookReader(TWriter& w, const Bytes& stream, int version) : m_w(w), m_stream(stream), m_version(version) {}

    void Read()
    {
        ReadGlobals();
        m_w.Begin(XlsFrames::Workbook).U8(m_date1904 ? 1 : 0).U16(std::uint16_t(m_active)).End();
        for (const TSheetInfo& s : m_sheets)
            m_w.Begin(XlsFrames::SheetName).U8(s.Kind).Text(s.Name).End();
        for (const auto& [id, code] : m_xfFormats)
            m_w.Begin(XlsFrames::Format).U16(id).Text(code).End();
        for (const TSheetInfo& s : m_sheets)
            ReadSheet(s);
        m_w.Begin(XlsFrames::End).End();
    }

private:
    bool Biff8() const { return m_version == 8; }

    // A byte text: u8 or u16 length, then bytes in the code page (BIFF5 and older).
    std::string ByteText(const TRecord& r, size_t at, bool longLength)
    {
        r.Need(at + (longLength ? 2 : 1));
        const size_t n = longLength ? U16(r.Data + at) : r.Data[at];
        at += longLength ? 2 : 1;
        return m_codePage.Decode(r.Data + at, std::min(n, r.Size - at));
    }

    // A text of the record at At: BIFF8 u16 (or u8) character count and option byte; older a byte text.
    std::string RecordText(const TRecord& r, size_t at, bool longLength)
    {
        if (!Biff8())
            return ByteText(r, at, longLength);
        Bytes data(r.Data + std::min(at, r.Size), r.Data + r.Size);
        const std::vector<size_t> none;
        TContinued c(data, none);
        const size_t cch = longLength ? c.U16v() : c.U8();
        return c.Text8(cch);
    }

    // A text that may run on into CONTINUE records (the STRING result of a formula).
    std::string ContinuedText(TStream& s, const TRecord& r, size_t at)
    {
        if (!Biff8())
            return ByteText(r, at, m_version > 2);
        Bytes joined;
        std::vector<size_t> breaks;
        s.Join(r, joined, breaks);
        if (at > joined.size())
            throw TShort();
        joined.erase(joined.begin(), joined.begin() + std::ptrdiff_t(at));
        for (size_t& b : breaks)
            b -= std::min(b, at);
        TContinued c(joined, breaks);
        return c.Text8(c.U16v());
    }

    void ReadSst(TStream& s, const TRecord& r)
    {
        Bytes joined;
        std::vector<size_t> breaks;
        s.Join(r, joined, breaks);
        TContinued c(joined, breaks);
        try {
            c.U32v();
            const std::uint32_t unique = c.U32v();
            // Each text goes out as it is read (the program builds its table meanwhile).
            for (std::uint32_t i = 0; i < unique && !c.AtEnd(); ++i) {
                const size_t cch = c.U16v();
                m_w.Begin(XlsFrames::Text).U32(std::uint32_t(m_sstCount)).Text(c.Text8(cch)).End();
                ++m_sstCount;
            }
        } catch (const TShort&) {
            // The texts read so far stay; cells that name the others are left empty.
        }
    }

    void ReadGlobals()
    {
        TStream s(m_stream, 0);
        TRecord r;
        std::vector<std::uint16_t> xfs;
        std::map<std::uint16_t, std::string> formats;
        int formatOrdinal = 0;
        unsigned activeTab = 0;
        bool first = true;
        // BIFF2-4 keep cells in the same stream: their globals are read in the same pass and the
        // cells in a second one.
        const bool single = m_version <= 4;
        while (s.Next(r)) {
            try {
                if (first) {
                    first = false;
                    if (!IsBof(r.Id))
                        throw TRefused{XlsFrames::Damaged, "the stream does not begin with BOF"};
                    if (r.Id == rBof4 && r.Size >= 4 && U16(r.Data + 2) == 0x0100)
                        throw TRefused{XlsFrames::Unsupported, "BIFF4 workbook"};
                    continue;
                }
                switch (r.Id) {
                case rEof:
                    goto done;
                case rFilePass:
                    throw TRefused{XlsFrames::Encrypted, "FILEPASS"};
                case rCodePage:
                    r.Need(2);
                    m_codePage.Set(U16(r.Data));
                    break;
                case rDateMode:
                    r.Need(2);
                    m_date1904 = U16(r.Data) != 0;
                    break;
                case rWindow1:
                    if (!single) {
                        r.Need(12);
                        activeTab = U16(r.Data + 10);
                    }
                    break;
                case rFormat23:
                    formats[std::uint16_t(formatOrdinal++)] = ByteText(r, 0, false);
                    break;
                case rFormat:
                    if (m_version == 4) {
                        formats[std::uint16_t(formatOrdinal++)] = ByteText(r, 2, false);
                    } else {
                        r.Need(2);
                        formats[U16(r.Data)] = RecordText(r, 2, Biff8());
                    }
                    break;
                case rXf2:
                    // BIFF2 cells carry their number format themselves.
                    break;
                case rXf3:
                case rXf4:
                    r.Need(2);
                    xfs.push_back(r.Data[1]);
                    break;
                case rXf:
                    r.Need(4);
                    xfs.push_back(U16(r.Data + 2));
                    break;
                case rBoundSheet:
                    ReadBoundSheet(r);
                    break;
                case rBundleSheet:
                    throw TRefused{XlsFrames::Unsupported, "BIFF4 workbook"};
                case rSst:
                    if (Biff8() && m_sstCount == 0)
                        ReadSst(s, r);
                    break;
                default:
                    break;
                }
            } catch (const TShort&) {
                // A record too short for what it must hold is left out, as the office programs do.
            }
        }
    done:
        if (single) {
            m_sheets.push_back({std::string("Sheet1"), 0, XlsFrames::Worksheet});
            m_tabOf.push_back(0);
            // The formats are numbered by their order; a cell of BIFF2 names one directly.
            if (m_version == 2) {
                for (const auto& [id, code] : formats)
                    m_xfFormats.emplace_back(id, code);
                return;
            }
        }
        m_xfFormats.reserve(xfs.size());
        for (const std::uint16_t f : xfs) {
            const auto it = formats.find(f);
            m_xfFormats.emplace_back(f, it != formats.end() ? it->second : std::string());
        }
        // The active tab counts every sheet of the workbook, the modules left out here included.
        m_active = 0;
        for (size_t i = 0; i < m_sheets.size(); ++i)
            if (m_tabOf[i] <= activeTab)
                m_active = int(i);
    }

    void ReadBoundSheet(const TRecord& r)
    {
        r.Need(6);
        const size_t pos = U32(r.Data);
        const unsigned type = r.Data[5];
        const unsigned tab = m_tabs++;
        TSheetInfo info;
        info.Pos = pos;
        info.Kind = type == 2   ? XlsFrames::ChartSheet
                    : type == 6 ? XlsFrames::ModuleSheet
                    : type == 1 ? XlsFrames::MacroSheet
                                : XlsFrames::Worksheet;
        info.Name = RecordText(r, 6, false);
        m_sheets.push_back(std::move(info));
        m_tabOf.push_back(tab);
    }

    static bool IsBof(std::uint16_t id) { return id == rBof || id == rBof2 || id == rBof3 || id == rBof4; }

    void ReadSheet(const TSheetInfo& info)
    {
        // A chart sheet and a module of code are sheets without cells, as the office programs show them.
        if (info.Kind == XlsFrames::ChartSheet || info.Kind == XlsFrames::ModuleSheet) {
            m_w.Begin(XlsFrames::SheetBegin).U32(0).End();
            return;
        }
        // Two sheets in one place would read the same cells twice (or a thousand times).
        if (!m_places.insert(info.Pos).second) {
            m_w.Begin(XlsFrames::SheetError).U8(XlsFrames::Damaged).Text("a sheet in the place of another").End();
            return;
        }
        TStream s(m_stream, info.Pos);
        TRecord r;
        if (m_version >= 5 && (!s.Next(r) || r.Id != rBof)) {
            m_w.Begin(XlsFrames::SheetError).U8(XlsFrames::Damaged).Text("no BOF at the sheet's position").End();
            return;
        }
        if (m_version <= 4)
            s.Next(r);   // the stream's own BOF
        m_w.Begin(XlsFrames::SheetBegin).U32(CountCells(s.Pos())).End();
        int depth = 0;
        // A formula whose text result comes in the next STRING record.
        bool pending = false;
        unsigned pRow = 0, pCol = 0, pXf = 0;
        while (s.Next(r)) {
            try {
                if (IsBof(r.Id)) {
                    ++depth;   // a chart or another substream inside the sheet
                    continue;
                }
                if (r.Id == rEof) {
                    if (depth-- == 0)
                        break;
                    continue;
                }
                if (depth > 0)
                    continue;
                if (r.Id == rString || r.Id == rString2) {
                    if (pending) {
                        pending = false;
                        const std::string text = ContinuedText(s, r, 0);
                        if (!text.empty())
                            m_w.Cell(XlsFrames::Label, pRow, pCol, pXf).Text(text).End();
                    }
                    continue;
                }
                if (IsCell(r.Id))
                    pending = false;
                Cell(r, pending, pRow, pCol, pXf);
            } catch (const TShort&) {
                // As above: a short record is left out.
            }
        }
    }

    // The cells of the sheet whose records begin at Pos, counted ahead for the program to make
    // room for them at once.
    std::uint32_t CountCells(size_t pos) const
    {
        TStream s(m_stream, pos);
        TRecord r;
        std::uint64_t n = 0;
        int depth = 0;
        while (s.Next(r)) {
            if (IsBof(r.Id)) {
                ++depth;
            } else if (r.Id == rEof) {
                if (depth-- == 0)
                    break;
            } else if (depth == 0 && r.Id == rMulRk) {
                n += r.Size / 6;
            } else if (depth == 0 && IsCell(r.Id)) {
                ++n;
            }
        }
        return std::uint32_t(std::min<std::uint64_t>(n, 0xFFFFFFFF));
    }

    bool IsCell(std::uint16_t id) const
    {
        switch (id) {
        case rBlank2: case rInteger2: case rNumber2: case rLabel2: case rBoolErr2: case rFormula: case rMulRk:
        case rRString: case rLabelSst: case rNumber: case rLabel: case rBoolErr: case rFormula3: case rRk:
        case rFormula4: case 0x0201: case 0x00BE:
            return true;
        default:
            return false;
        }
    }

    // Row, column and format of a cell record; BIFF2 cells hold three attribute bytes in place of
    // the format, the number format in the low six bits of the second.
    size_t Where(const TRecord& r, unsigned& row, unsigned& col, unsigned& xf) const
    {
        if (m_version == 2 && r.Id < 0x0100) {
            r.Need(7);
            row = U16(r.Data);
            col = U16(r.Data + 2);
            xf = r.Data[5] & 0x3F;
            return 7;
        }
        r.Need(6);
        row = U16(r.Data);
        col = U16(r.Data + 2);
        xf = U16(r.Data + 4);
        return 6;
    }

    void FormulaResult(const TRecord& r, size_t at, unsigned row, unsigned col, unsigned xf, bool& pending)
    {
        r.Need(at + 8);
        const unsigned char* v = r.Data + at;
        if (v[6] == 0xFF && v[7] == 0xFF) {
            switch (v[0]) {
            case 0: pending = true; break;   // the text follows in a STRING record
            case 1: m_w.Cell(XlsFrames::Boolean, row, col, xf).U8(v[2] != 0).End(); break;
            case 2: m_w.Cell(XlsFrames::ErrorCell, row, col, xf).U8(v[2]).End(); break;
            default: break;                  // an empty text
            }
            return;
        }
        m_w.Cell(XlsFrames::Number, row, col, xf).F64(F64(v)).End();
    }

    void Cell(const TRecord& r, bool& pending, unsigned& pRow, unsigned& pCol, unsigned& pXf)
    {
        unsigned row = 0, col = 0, xf = 0;
        switch (r.Id) {
        case rNumber:
        case rNumber2: {
            const size_t at = Where(r, row, col, xf);
            r.Need(at + 8);
            m_w.Cell(XlsFrames::Number, row, col, xf).F64(F64(r.Data + at)).End();
            break;
        }
        case rInteger2: {
            const size_t at = Where(r, row, col, xf);
            r.Need(at + 2);
            m_w.Cell(XlsFrames::Number, row, col, xf).F64(U16(r.Data + at)).End();
            break;
        }
        case rRk: {
            const size_t at = Where(r, row, col, xf);
            r.Need(at + 4);
            m_w.Cell(XlsFrames::Number, row, col, xf).F64(RkValue(U32(r.Data + at))).End();
            break;
        }
        case rMulRk: {
            r.Need(6);
            row = U16(r.Data);
            col = U16(r.Data + 2);
            const size_t count = (r.Size - 6) / 6;
            for (size_t i = 0; i < count; ++i) {
                const unsigned char* p = r.Data + 4 + 6 * i;
                m_w.Cell(XlsFrames::Number, row, col + unsigned(i), U16(p)).F64(RkValue(U32(p + 2))).End();
            }
            break;
        }
        case rLabelSst: {
            Where(r, row, col, xf);
            r.Need(10);
            const std::uint32_t index = U32(r.Data + 6);
            if (index < m_sstCount)
                m_w.Cell(XlsFrames::SharedCell, row, col, xf).U32(index).End();
            break;
        }
        case rLabel:
        case rLabel2:
        case rRString: {
            const size_t at = Where(r, row, col, xf);
            const std::string text = RecordText(r, at, r.Id != rLabel2);
            if (!text.empty())
                m_w.Cell(XlsFrames::Label, row, col, xf).Text(text).End();
            break;
        }
        case rBoolErr:
        case rBoolErr2: {
            const size_t at = Where(r, row, col, xf);
            r.Need(at + 2);
            if (r.Data[at + 1])
                m_w.Cell(XlsFrames::ErrorCell, row, col, xf).U8(r.Data[at]).End();
            else
                m_w.Cell(XlsFrames::Boolean, row, col, xf).U8(r.Data[at] != 0).End();
            break;
        }
        case rFormula:
        case rFormula3:
        case rFormula4: {
            const size_t at = Where(r, row, col, xf);
            FormulaResult(r, at, row, col, xf, pending);
            if (pending) {
                pRow = row;
                pCol = col;
                pXf = xf;
            }
            break;
        }
        case rMerged: {
            r.Need(2);
            const size_t count = std::min<size_t>(U16(r.Data), (r.Size - 2) / 8);
            for (size_t i = 0; i < count; ++i) {
                const unsigned char* p = r.Data + 2 + 8 * i;
                const unsigned r1 = U16(p), r2 = U16(p + 2), c1 = U16(p + 4), c2 = U16(p + 6);
                if (r1 <= r2 && c1 <= c2)
                    m_w.Begin(XlsFrames::Merged).U32(r1).U32(r2).U16(std::uint16_t(c1)).U16(std::uint16_t(c2)).End();
            }
            break;
        }
        default:
            break;
        }
    }

    TWriter& m_w;
    std::set<size_t> m_places;
    const Bytes& m_stream;
    const int m_version;
    TCodePage m_codePage;
    bool m_date1904 = false;
    int m_active = 0;
    unsigned m_tabs = 0;
    std::vector<unsigned> m_tabOf;
    std::vector<TSheetInfo> m_sheets;
    std::vector<std::pair<std::uint16_t, std::string>> m_xfFormats;
    size_t m_sstCount = 0;   // shared texts written
};

// The BIFF version of a stream by its first record, and by the stream's name where the BOF of
// BIFF5 and BIFF8 does not say.
int VersionOf(const Bytes& stream, bool namedBook)
{
    if (stream.size() < 4)
        return 0;
    const std::uint16_t id = U16(stream.data());
    const size_t size = U16(stream.data() + 2);
    switch (id) {
    case rBof2: return 2;
    case rBof3: return 3;
    case rBof4: return 4;
    case rBof:
        if (size >= 2 && stream.size() >= 6) {
            const std::uint16_t v = U16(stream.data() + 4);
            if (v == 0x0600)
                return 8;
            if (v == 0x0500)
                return 5;
        }
        return namedBook ? 5 : 8;
    default: return 0;
    }
}

} // namespace

void ReadWorkbook(const unsigned char* data, size_t size, IFrameSink& sink)
{
    TWriter w(sink);
    try {
        Bytes stream;
        bool namedBook = false;
        if (IsCompoundFile(data, size)) {
            TCompoundFile cf;
            if (!cf.Open(data, size))
                throw TRefused{XlsFrames::Damaged, cf.Error()};
            int entry = cf.Find("Workbook");
            if (entry < 0) {
                entry = cf.Find("Book");
                namedBook = entry >= 0;
            }
            if (entry < 0) {
                if (cf.Find("EncryptedPackage") >= 0)
                    throw TRefused{XlsFrames::Encrypted, "EncryptedPackage"};
                throw TRefused{XlsFrames::NoWorkbook, "no Workbook stream"};
            }
            if (!cf.Read(entry, stream))
                throw TRefused{XlsFrames::Damaged, cf.Error()};
        } else {
            stream.assign(data, data + size);
        }
        const int version = VersionOf(stream, namedBook);
        if (version == 0)
            throw TRefused{XlsFrames::Damaged, "the stream does not begin with BOF"};
        // A refusal in the globals ends the frames written so far (the shared texts at most).
        TBookReader book(w, stream, version);
        book.Read();
    } catch (const TRefused& refused) {
        w.Begin(XlsFrames::Error).U8(refused.Reason).Text(refused.Detail).End();
    }
}

} // namespace xlsread
