/*
 * Turns a data set's fields and records into a binary or XML packet and builds field definitions
 * and memory storage back from either. Saving fetches the rows and lists their slots; the binary
 * form then streams column by column through Writer to a sink, while the XML form is built whole
 * as text. Loading picks the form by the leading bytes. The binary parser takes through Reader the
 * very sequence SaveBinary writes, so the two must change together. XML elements are first
 * gathered into an XmlPacket; its change log is then linked, checked for rings and reduced to the
 * last version of each row, and only then are values converted.
 */
#include "platform/dataset/DataPacket.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "platform/dataset/DBValues.h"
#include "platform/dataset/DataStorage.h"

#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

// The last byte is the version: 2 keeps texts in code page 1251 where they allow it.
const char BinaryMagic[8] = {'O', 'S', 'T', 'C', 'D', 'S', 0x1A, 0x02};
// The highest version LoadBinaryPacket accepts. SaveBinary writes the last byte of BinaryMagic,
// not this constant, so both must be raised together or the program refuses its own packets.
constexpr quint8 BinaryVersion = 2;

[[noreturn]] void Corrupt()
{
    throw Exception(QStringLiteral("Пакет данных повреждён или имеет неизвестный формат"));
}

// ---- Binary writing and reading

// Little-endian writer into a 1 MB buffer that goes to the sink when full (appending small pieces
// to a QByteArray one by one is slow).
class Writer
{
public:
    using Sink = std::function<void(const char*, size_t)>;
    // The sink may get the packet in pieces of different sizes, so it has to append them in the
    // order they come.
    explicit Writer(Sink sink) : m_sink(std::move(sink)) {}
    // Collects bytes in the buffer and calls the sink only when the buffer at its full limit has
    // no room, or when flush is called.
    void raw(const void* p, size_t n)
    {
        if (n == 0)
            return; // an empty text's data may be null
        // Compares with the free room rather than adding n to m_used, so the test cannot overflow.
        if (n > m_buf.size() - m_used) {
            // The buffer grows with the packet up to its limit, so that a small packet costs little.
            if (m_buf.size() < Limit) {
                // Doubles from at least 4096 until the piece fits or the limit is reached. With
                // 4090 bytes used in a 4096-byte buffer and 10000 more to write, the size goes
                // 8192, then 16384, which holds the 14090 needed.
                size_t size = std::max<size_t>(m_buf.size() * 2, 4096);
                while (size < m_used + n && size < Limit)
                    size *= 2;
                m_buf.resize(std::min(size, Limit));
            }
            // True only once the buffer has reached its limit. The bytes already collected must
            // leave first, or a large piece sent directly would overtake them.
            if (n > m_buf.size() - m_used) {
                flush();
                // A piece as large as the whole buffer gains nothing from being copied and goes
                // straight to the sink; a smaller one falls through into the buffer just emptied.
                if (n >= m_buf.size()) {
                    m_sink(static_cast<const char*>(p), n);
                    return;
                }
            }
        }
        std::memcpy(m_buf.data() + m_used, p, n);
        m_used += n;
    }
    // Has to be the last call on a writer: no destructor does it, and bytes still in the buffer
    // would be lost.
    void flush()
    {
        if (m_used) {
            m_sink(m_buf.data(), m_used);
            m_used = 0;
        }
    }
    void u8(quint8 v) { raw(&v, 1); }
    void u16(quint16 v) { v = qToLittleEndian(v); raw(&v, 2); }
    void u32(quint32 v) { v = qToLittleEndian(v); raw(&v, 4); }
    void i32(qint32 v) { v = qToLittleEndian(v); raw(&v, 4); }
    void i64(qint64 v) { v = qToLittleEndian(v); raw(&v, 8); }
    // The bytes are swapped in an integer copy, because a double with its bytes reversed is not a
    // value to be passed around as a double.
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        bits = qToLittleEndian(bits);
        raw(&bits, 8);
    }
    void utf16(QStringView s)
    {
        // On a little-endian machine the characters in memory already have the packet's form and
        // go out in one copy; elsewhere each one is swapped.
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            raw(s.utf16(), size_t(s.size()) * 2);
        } else {
            for (QChar c : s)
                u16(c.unicode());
        }
    }
    // The length counts UTF-16 units, not bytes: a name of 5 letters takes 4 + 10 bytes.
    // Reader::str doubles it again.
    void str(const QString& s)
    {
        u32(quint32(s.size()));
        utf16(s);
    }

private:
    static constexpr size_t Limit = size_t(1) << 20;
    Sink m_sink;
    std::vector<char> m_buf;
    size_t m_used = 0;
};

// Reads a binary packet from memory or straight from a device. A piece taken from a device lives
// in one of a few buffers until the next piece taken into the same buffer, so that a large packet
// is never held whole and no more than a column's worth is copied at a time.
class Reader
{
public:
    // A column's null bits, lengths and values are in use at the same time, so each has its own
    // buffer. Single numbers go to Scalar and leave those three alone.
    enum Buffer { Scalar, Nulls, Lengths, Values, BufferCount };

    // Pointers from take then point into the packet itself, so the packet must stay alive and
    // unchanged while they are used.
    explicit Reader(QByteArrayView in) : m_p(in.data()), m_end(in.data() + in.size()) {}
    // The size is what remains from the device's current position; take counts it down and refuses
    // to go beyond it.
    Reader(QIODevice& device, qint64 size) : m_device(&device), m_left(size_t(size)) {}

    // Returns the next n bytes and moves past them. The pointer need not be aligned, which is why
    // numbers are read through qFromLittleEndian and not by a cast.
    const char* take(size_t n, Buffer buffer = Scalar)
    {
        // Checked before the buffer grows, so a false length in a damaged packet cannot ask for
        // more memory than the packet has bytes.
        if (left() < n)
            Corrupt();
        if (!m_device) {
            const char* p = m_p;
            m_p += n;
            return p;
        }
        // A buffer only grows, so columns of similar size reuse the same memory. Growing may move
        // it, which is one more reason why an earlier pointer into the same buffer is dead after
        // this call.
        std::vector<char>& b = m_buffers[buffer];
        if (b.size() < n)
            b.resize(n);
        // A device may return fewer bytes than asked for, so reading goes on until the piece is
        // complete. Zero bytes before that point means that the device ended early and is an error
        // like a failed read.
        for (size_t done = 0; done < n;) {
            const qint64 got = m_device->read(b.data() + done, qint64(n - done));
            if (got <= 0)
                throw Exception(QStringLiteral("Не удалось прочитать пакет данных: %1").arg(m_device->errorString()));
            done += size_t(got);
        }
        m_left -= n;
        return b.data();
    }
    quint8 u8() { return quint8(*take(1)); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    qint32 i32() { return qFromLittleEndian<qint32>(take(4)); }
    qint64 i64() { return qFromLittleEndian<qint64>(take(8)); }
    double f64()
    {
        const quint64 bits = qFromLittleEndian<quint64>(take(8));
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // The bytes are taken before the string is allocated, so a length beyond the packet ends in
    // Corrupt and not in a huge allocation.
    QString str()
    {
        const quint32 n = u32();
        const char* p = take(size_t(n) * 2);
        QString s(qsizetype(n), Qt::Uninitialized);
        for (quint32 i = 0; i < n; ++i)
            s[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        return s;
    }
    size_t left() const { return m_device ? m_left : size_t(m_end - m_p); }

private:
    const char* m_p = nullptr;
    const char* m_end = nullptr;
    QIODevice* m_device = nullptr;
    size_t m_left = 0;
    std::vector<char> m_buffers[BufferCount];
};

// Pairs a field with its storage column. The field belongs to the data set, so the list must not
// outlive it.
struct SavedField
{
    const TField* field;
    int column;
};

// Field numbers count from 1 and columns from 0, so FieldNo 3 is column 2. Fields that are not
// data fields or have no number are left out. The list follows the order of the fields, and that
// order becomes the column order of the loaded storage.
std::vector<SavedField> StoredFields(const TDataSet& ds)
{
    std::vector<SavedField> list;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField* f = ds.Fields(i);
        if (f->IsDataField() && f->FieldNo() > 0)
            list.push_back(SavedField{f, f->FieldNo() - 1});
    }
    return list;
}

// ---- XML helpers

void AppendEscaped(QString& out, TStoredText text, bool asciiOnly)
{
    // Looked up once for the whole text, since text.at needs it to turn each narrow character into
    // UTF-16.
    const TNarrowCode& narrow = NarrowCode();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i, narrow);
        // Line breaks and tabs are escaped too: an XML parser turns them into spaces inside an
        // attribute value when they are written as they are.
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        case u'\r': out += QLatin1String("&#13;"); continue;
        case u'\n': out += QLatin1String("&#10;"); continue;
        case u'\t': out += QLatin1String("&#9;"); continue;
        default: break;
        }
        if (c < 0x20)
            continue;   // not representable in XML 1.0
        // The ASCII form writes other characters as decimal references. A surrogate pair has to
        // become one reference, so its second half is consumed here: D83D DE00 gives "&#128512;".
        // In the UTF-8 form the two halves are appended one after the other and joined when the
        // text is encoded.
        if (asciiOnly && c >= 0x80) {
            char32_t code = c;
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1, narrow))) {
                code = QChar::surrogateToUcs4(c, text.at(i + 1, narrow));
                ++i;
            }
            out += QLatin1String("&#") + QString::number(uint(code)) + QLatin1Char(';');
            continue;
        }
        out += QChar(c);
    }
}

// Attribute names cannot be escaped: the ASCII form needs ASCII names.
bool IsXmlName(const QString& name, bool asciiOnly)
{
    // Both patterns are built once and kept, as the function runs for each field of each packet
    // saved.
    static const QRegularExpression re(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_.\\-]*$"));
    static const QRegularExpression ascii(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.\\-]*$"));
    // Names that begin with "xml" in whatever case are reserved by the XML standard, so they are
    // refused although the pattern allows them.
    return (asciiOnly ? ascii : re).match(name).hasMatch()
        && !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

// What a FIELD element says about a type. A width or decimals of -1 means that the attribute is
// not written; SaveXml also leaves out a width of 0 but does write decimals of 0.
struct XmlType
{
    QString fieldType;
    QString subType;
    int width = -1;
    int decimals = -1;
};

// The counterpart of FieldTypeOfXml, though several types share one name and come back as its main
// type: ftSingle and ftExtended as ftFloat, ftOraClob as ftMemo, ftOraTimeStamp and
// ftTimeStampOffset as ftTimeStamp.
XmlType XmlTypeOf(const TField* f)
{
    XmlType t;
    switch (f->DataType()) {
    case ftString: t.fieldType = QStringLiteral("string"); t.width = f->Size(); break;
    case ftFixedChar: t.fieldType = QStringLiteral("string"); t.subType = QStringLiteral("FixedChar"); t.width = f->Size(); break;
    case ftGuid: t.fieldType = QStringLiteral("string"); t.subType = QStringLiteral("Guid"); t.width = f->Size(); break;
    // Wide texts state their width in bytes, two per character: a Size of 20 is written as 40, and
    // ReadField halves it.
    case ftWideString: case ftFixedWideChar: t.fieldType = QStringLiteral("string.uni"); t.width = f->Size() * 2; break;
    case ftShortint: t.fieldType = QStringLiteral("i1"); break;
    case ftByte: t.fieldType = QStringLiteral("ui1"); break;
    case ftSmallint: t.fieldType = QStringLiteral("i2"); break;
    case ftWord: t.fieldType = QStringLiteral("ui2"); break;
    case ftInteger: t.fieldType = QStringLiteral("i4"); break;
    case ftAutoInc: t.fieldType = QStringLiteral("i4"); t.subType = QStringLiteral("Autoinc"); break;
    case ftLongWord: t.fieldType = QStringLiteral("ui4"); break;
    case ftLargeint: t.fieldType = QStringLiteral("i8"); break;
    case ftFloat: case ftExtended: case ftSingle: t.fieldType = QStringLiteral("r8"); break;
    case ftCurrency: t.fieldType = QStringLiteral("r8"); t.subType = QStringLiteral("Money"); break;
    // The width of a decimal field is its precision, 18 when the field sets none; Size holds the
    // digits after the point.
    case ftBCD: t.fieldType = QStringLiteral("fixed"); t.width = f->Precision() > 0 ? f->Precision() : 18; t.decimals = f->Size(); break;
    case ftFMTBcd: t.fieldType = QStringLiteral("fixedFMT"); t.width = f->Precision() > 0 ? f->Precision() : 18; t.decimals = f->Size(); break;
    case ftBoolean: t.fieldType = QStringLiteral("boolean"); break;
    case ftDate: t.fieldType = QStringLiteral("date"); break;
    case ftTime: t.fieldType = QStringLiteral("time"); break;
    case ftDateTime: t.fieldType = QStringLiteral("dateTime"); break;
    case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset: t.fieldType = QStringLiteral("SQLdateTime"); break;
    case ftMemo: case ftOraClob: t.fieldType = QStringLiteral("bin.hex"); t.subType = QStringLiteral("Text"); break;
    case ftFmtMemo: t.fieldType = QStringLiteral("bin.hex"); t.subType = QStringLiteral("Formatted"); break;
    case ftWideMemo: t.fieldType = QStringLiteral("bin.hex"); t.subType = QStringLiteral("WideText"); break;
    case ftGraphic: t.fieldType = QStringLiteral("bin.hex"); t.subType = QStringLiteral("Graphics"); break;
    case ftBytes: case ftVarBytes: t.fieldType = QStringLiteral("bin.hex"); t.width = f->Size(); break;
    // Types without a case of their own are written as plain binary and come back as ftBlob.
    default: t.fieldType = QStringLiteral("bin.hex"); t.subType = QStringLiteral("Binary"); break;
    }
    return t;
}

// Compares without case and accepts names that XmlTypeOf does not write, such as "r4" or "ui8". An
// unknown subtype falls back to the main type of its name, while an unknown type name refuses the
// packet, since its values could not be read.
TFieldType FieldTypeOfXml(const QString& fieldType, const QString& subType, const QString& fieldName)
{
    const QString t = fieldType.toLower();
    const QString s = subType.toLower();
    if (t == QLatin1String("string"))
        return s == QLatin1String("guid") ? ftGuid : (s == QLatin1String("fixedchar") ? ftFixedChar : ftString);
    if (t == QLatin1String("string.uni"))
        return s == QLatin1String("fixedchar") ? ftFixedWideChar : ftWideString;
    if (t == QLatin1String("i1")) return ftShortint;
    if (t == QLatin1String("ui1")) return ftByte;
    if (t == QLatin1String("i2")) return ftSmallint;
    if (t == QLatin1String("ui2")) return ftWord;
    if (t == QLatin1String("i4")) return s == QLatin1String("autoinc") ? ftAutoInc : ftInteger;
    if (t == QLatin1String("ui4")) return ftLongWord;
    if (t == QLatin1String("i8") || t == QLatin1String("ui8")) return ftLargeint;
    if (t == QLatin1String("r8") || t == QLatin1String("r4") || t == QLatin1String("r10"))
        return s == QLatin1String("money") ? ftCurrency : ftFloat;
    if (t == QLatin1String("fixed")) return ftBCD;
    if (t == QLatin1String("fixedfmt")) return ftFMTBcd;
    if (t == QLatin1String("boolean")) return ftBoolean;
    if (t == QLatin1String("date")) return ftDate;
    if (t == QLatin1String("time")) return ftTime;
    if (t == QLatin1String("datetime")) return ftDateTime;
    if (t == QLatin1String("sqldatetime") || t == QLatin1String("sqldatetimeoffset")) return ftTimeStamp;
    if (t == QLatin1String("bin.hex")) {
        if (s == QLatin1String("text")) return ftMemo;
        if (s == QLatin1String("widetext")) return ftWideMemo;
        if (s == QLatin1String("formatted")) return ftFmtMemo;
        if (s == QLatin1String("graphics")) return ftGraphic;
        return ftBlob;
    }
    throw Exception(QStringLiteral("Неизвестный тип поля '%1' (%2) в пакете данных").arg(fieldName, fieldType));
}

// Makes the dashed and the plain form of a date equal: "2024-01-15" and "20240115" both give
// "20240115".
QString DigitsOnly(QStringView s)
{
    QString d;
    for (QChar c : s)
        if (c.isDigit())
            d += c;
    return d;
}

// "20240115", "2024-01-15", with an optional time "T13:45:00000" / "T13:45:00.000".
std::optional<qint64> ParseXmlDateTime(const QString& text, TFieldType type)
{
    // Gives the stored milliseconds, or nothing when the text is empty or not a valid date or
    // time. "20240115T13:45:00000" is day 45306, or 3914438400000, plus 49500000 for the time:
    // 3914487900000.
    const QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    QString datePart = s, timePart;
    // A time field's text has no date to split off. Its result is then just the milliseconds since
    // midnight, because ms starts at 0.
    if (type == ftTime) {
        datePart.clear();
        timePart = s;
    } else {
        const qsizetype t = s.indexOf(QLatin1Char('T'));
        const qsizetype sp = s.indexOf(QLatin1Char(' '));
        // The "T" has priority, and a blank separates date and time only when there is no "T".
        const qsizetype cut = t >= 0 ? t : sp;
        if (cut >= 0) {
            datePart = s.left(cut);
            timePart = s.mid(cut + 1);
        }
    }
    qint64 ms = 0;
    if (!datePart.isEmpty()) {
        const QString d = DigitsOnly(datePart);
        // The date needs exactly eight digits, so "2024-1-5" is refused and not guessed at.
        if (d.size() != 8)
            return std::nullopt;
        const QDate date(d.left(4).toInt(), d.mid(4, 2).toInt(), d.mid(6, 2).toInt());
        if (!date.isValid())
            return std::nullopt;
        ms = DateToStoredMs(date);
    }
    if (!timePart.isEmpty()) {
        const QStringList parts = timePart.split(QLatin1Char(':'));
        // Hours and minutes are required; seconds are taken as 0 when missing.
        if (parts.size() < 2)
            return std::nullopt;
        const int h = parts[0].toInt();
        const int m = parts[1].toInt();
        int sec = 0, milli = 0;
        if (parts.size() > 2) {
            // After the separators are dropped, the first two digits are the seconds and the next
            // three the fraction, filled with zeros on the right: "05.5" becomes "055", which is 5
            // seconds and 500 ms. Digits past the third are cut off.
            const QString rest = DigitsOnly(parts[2]);
            sec = rest.left(2).toInt();
            if (rest.size() > 2)
                milli = rest.mid(2, 3).leftJustified(3, QLatin1Char('0')).toInt();
        }
        const QTime t(h, m, sec, milli);
        if (!t.isValid())
            return std::nullopt;
        ms += t.msecsSinceStartOfDay();
    }
    return ms;
}

// Seconds and milliseconds stand together with no separator: 13:45:07.080 is written
// "13:45:07080". ParseXmlDateTime splits them by position, so the zero padding to two and three
// digits is essential.
QString XmlDateTime(qint64 ms, TFieldType type)
{
    const QDate d = StoredMsToDate(ms);
    const QTime t = StoredMsToTime(ms);
    const QString date = QStringLiteral("%1%2%3").arg(d.year(), 4, 10, QLatin1Char('0'))
                             .arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
    const QString time = QStringLiteral("%1:%2:%3%4").arg(t.hour(), 2, 10, QLatin1Char('0'))
                             .arg(t.minute(), 2, 10, QLatin1Char('0')).arg(t.second(), 2, 10, QLatin1Char('0'))
                             .arg(t.msec(), 3, 10, QLatin1Char('0'));
    if (type == ftDate)
        return date;
    if (type == ftTime)
        return time;
    return date + QLatin1Char('T') + time;
}

// Text of a packet whose encoding the declaration names (UTF-8 when none); bytes that are not
// valid UTF-8 are read in the system's code page.
QString DecodeXml(const QByteArray& bytes)
{
    static const QRegularExpression declRe(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // A byte order mark decides the encoding before the declaration is looked at.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // The mark stays in the bytes given to the decoder, which takes the byte order from it.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16);
        return dec.decode(bytes);
    }
    // Only the first 200 bytes are searched for the declaration. Latin-1 gives one character for
    // each byte, so this step cannot fail whatever the real encoding is.
    const QString head = QString::fromLatin1(bytes.left(200));
    QString encoding = QStringLiteral("UTF-8");
    const QRegularExpressionMatch m = declRe.match(head);
    if (m.hasMatch())
        encoding = m.captured(1);
    if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0
        && encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder dec(encoding.toLatin1().constData());
        // An encoding the decoder does not know, or bytes that do not fit it, are no error here:
        // the text falls through to the reading as UTF-8 or the system's code page.
        if (dec.isValid()) {
            const QString text = dec.decode(bytes);
            if (!dec.hasError())
                return text;
        }
    }
    return Utf8OrAnsiToString(bytes);
}


// ---- Reading an XML packet

// One ROW element: its values, its RowState and the row it modifies (change log).
struct XmlRow
{
    // XmlRowValue returns views into these attributes, so the rows have to live until the values
    // are stored.
    QXmlStreamAttributes attrs;
    // Zero when the element has no RowState. The code tests bit 2 for a deletion and bit 8 for a
    // modification, and the exact value 1 for an original that a modification may follow; other
    // values count as ordinary rows.
    int state = 0;
    // An index counted from 0, or -1 when no base is known. The change log counts from 1 and is
    // converted when it is applied.
    int base = -1;            // row this one modifies
    bool superseded = false;
};

// What the elements of an XML packet hold, the change log not yet applied.
struct XmlPacket
{
    // Runs parallel to attrNames: entry i of both describes the same field, and i is also its
    // column in the loaded storage.
    TFieldDefs fieldDefs;
    std::vector<QString> attrNames;   // per field
    std::vector<XmlRow> rows;
    std::vector<int> changeLog;       // triples (row, base row, state), rows counted from 1
    // Stays 1 when the packet has no AUTOINCVALUE.
    qint64 autoIncNext = 1;
    qint64 lastLine = 0;              // where the values' errors are reported
};

[[noreturn]] void XmlPacketError(qint64 line, const QString& why)
{
    // The line number is filled in first and the reason last, so percent signs inside the reason
    // are not taken for further markers.
    throw Exception(QStringLiteral("Ошибка в XML пакете данных (строка %1): %2").arg(line).arg(why));
}

// The elements of an XML packet, one by one.
class TXmlPacketReader
{
public:
    explicit TXmlPacketReader(const QString& text) : m_xml(text) {}

    // Walks the elements in one pass and collects fields, parameters and rows without interpreting
    // the values. It moves the result out at the end, so one reader serves one call.
    XmlPacket Read()
    {
        bool sawPacket = false, sawFields = false;
        // How many FIELDS elements are open at the moment. It tells the packet's own field list
        // from one nested inside a field.
        int depthFields = 0;
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType tok = m_xml.readNext();
            // Handled before the filter below, which skips everything except start elements;
            // otherwise the depth would never go down and PARAMS would not be read.
            if (tok == QXmlStreamReader::EndElement && m_xml.name() == QLatin1String("FIELDS"))
                --depthFields;
            if (tok != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = m_xml.name();
            // The first element must be DATAPACKET, which turns away other XML documents before
            // anything is collected from them.
            if (!sawPacket) {
                if (name != QLatin1String("DATAPACKET"))
                    Fail(QStringLiteral("ожидается элемент DATAPACKET"));
                sawPacket = true;
                continue;
            }
            if (name == QLatin1String("FIELDS")) {
                if (++depthFields > 1)
                    Fail(QStringLiteral("вложенные наборы данных не поддерживаются"));
                sawFields = true;
            } else if (name == QLatin1String("FIELD")) {
                ReadField();
            } else if (name == QLatin1String("PARAMS") && depthFields == 0) {
                ReadParams();
            } else if (name == QLatin1String("ROW")) {
                ReadRow();
            }
        }
        // The loop also ends on malformed XML, so the error has to be asked for separately, or a
        // packet cut short would pass as a smaller one.
        if (m_xml.hasError())
            Fail(m_xml.errorString());
        if (!sawPacket || !sawFields)
            Fail(QStringLiteral("нет описания полей"));
        m_packet.lastLine = m_xml.lineNumber();
        return std::move(m_packet);
    }

private:
    [[noreturn]] void Fail(const QString& why) const { XmlPacketError(m_xml.lineNumber(), why); }

    // Adds a field definition and its attribute name together, which keeps the two lists parallel.
    // The type is settled first because the meaning of WIDTH depends on it.
    void ReadField()
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        const QString attrName = a.value(QLatin1String("attrname")).toString();
        // "fieldname" holds the real name when that could not serve as an attribute name;
        // otherwise attrname is the name itself. SaveXml writes "fieldname" only when the two
        // differ.
        QString fieldName = a.value(QLatin1String("fieldname")).toString();
        if (fieldName.isEmpty())
            fieldName = attrName;
        if (fieldName.isEmpty())
            Fail(QStringLiteral("у поля нет имени"));
        const QString fieldType = a.value(QLatin1String("fieldtype")).toString();
        // Tested before the type is looked up, so that a nested set gets its own message and not
        // the one about an unknown type.
        if (fieldType.compare(QLatin1String("nested"), Qt::CaseInsensitive) == 0)
            Fail(QStringLiteral("вложенные наборы данных не поддерживаются"));
        TFieldDef& d = m_packet.fieldDefs.AddFieldDef();
        d.Name = fieldName;
        d.DataType = FieldTypeOfXml(fieldType, a.value(QLatin1String("SUBTYPE")).toString(), fieldName);
        const int width = a.value(QLatin1String("WIDTH")).toInt();
        const int decimals = a.value(QLatin1String("DECIMALS")).toInt();
        // WIDTH is the precision of a decimal field, the bytes of a wide text (40 gives a Size of
        // 20) and the Size of other texts and ftBytes. Missing attributes read as 0.
        if (d.DataType == ftBCD || d.DataType == ftFMTBcd) {
            d.Size = decimals;
            d.Precision = width;
        } else if (d.DataType == ftWideString || d.DataType == ftFixedWideChar) {
            d.Size = width / 2;
        } else if (IsStringType(d.DataType) || d.DataType == ftBytes) {
            d.Size = width;
        }
        // A missing attribute gives an empty text, which is not "true", so the flag is then off.
        auto flag = [&a](const char* attr) {
            return a.value(QLatin1String(attr)).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        };
        d.Required = flag("required");
        d.ReadOnly = flag("readonly");
        d.Hidden = flag("hidden");
        m_packet.attrNames.push_back(attrName.isEmpty() ? fieldName : attrName);
    }

    // A log of "3 1 8" says that row 3 modifies row 1. A piece that is no number becomes 0, which
    // turns into row -1 and is skipped when the log is applied.
    void ReadParams()
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        for (const QString& part : a.value(QLatin1String("CHANGE_LOG")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            m_packet.changeLog.push_back(part.toInt());
        if (a.hasAttribute(QLatin1String("AUTOINCVALUE")))
            m_packet.autoIncNext = a.value(QLatin1String("AUTOINCVALUE")).toLongLong();
    }

    // Keeps a copy of the attributes, since the reader drops its own when it moves on to the next
    // element.
    void ReadRow()
    {
        XmlRow row;
        row.attrs = m_xml.attributes();
        row.state = row.attrs.value(QLatin1String("RowState")).toInt();
        m_packet.rows.push_back(std::move(row));
    }

    QXmlStreamReader m_xml;
    XmlPacket m_packet;
};

// Refuses modifications that lead back to themselves: they would be followed forever.
void CheckXmlChangeChains(const std::vector<XmlRow>& rows, qint64 line)
{
    // Unseen rows have not been walked, OnPath rows belong to the walk now under way, and Ends
    // rows are known to lead to a row without a base.
    enum : quint8 { Unseen, OnPath, Ends };
    std::vector<quint8> mark(rows.size(), Unseen);
    for (size_t i = 0; i < rows.size(); ++i) {
        size_t r = i;
        // Follows the bases until one of three things: a row without a base, a row already known
        // to end, or a row of this same walk.
        while (mark[r] == Unseen) {
            mark[r] = OnPath;
            if (rows[r].base < 0)
                break;
            r = size_t(rows[r].base);
        }
        // Stopping on a row of this walk that still has a base means the walk came round to it.
        // With row 0 based on 1 and row 1 on 0, the walk goes 0, 1, 0 and reports row 1, counted
        // from 1.
        if (mark[r] == OnPath && rows[r].base >= 0)
            XmlPacketError(line, QStringLiteral("журнал изменений замкнут в кольцо (строка данных %1)").arg(r + 1));
        // Walks the same path again to mark it as ending, so later walks stop there and the whole
        // check stays linear in the number of rows.
        for (r = i; mark[r] == OnPath; r = size_t(rows[r].base)) {
            mark[r] = Ends;
            if (rows[r].base < 0)
                break;
        }
    }
}

// Links each modification to the row it changes; returns which rows are deleted (a deletion
// removes the row and every version it stems from).
std::vector<bool> ApplyXmlChangeLog(std::vector<XmlRow>& rows, const std::vector<int>& changeLog, qint64 line)
{
    // An incomplete triple at the end is ignored. The third number, the state, is not used: the
    // RowState of the row itself decides what it is.
    for (size_t i = 0; i + 2 < changeLog.size(); i += 3) {
        const int row = changeLog[i] - 1, base = changeLog[i + 1] - 1;
        // Entries that point outside the rows, or from a row to itself, are skipped. When a row
        // has several entries, the last one holds.
        if (row >= 0 && row < int(rows.size()) && base >= 0 && base < int(rows.size()) && base != row)
            rows[size_t(row)].base = base;
    }
    // The nearest earlier row with RowState 1, which is the base of a modification that the log
    // does not mention: for states 1, 8 without a log, the second row modifies the first.
    int lastOriginal = -1;
    std::vector<bool> deleted(rows.size(), false);
    for (size_t i = 0; i < rows.size(); ++i) {
        XmlRow& row = rows[i];
        if (row.state & 2) {
            deleted[i] = true;
            // Stops at a row already marked, so the walk ends even when the bases form a ring; the
            // rings are looked for only after this loop.
            for (int b = row.base; b >= 0 && !deleted[size_t(b)]; b = rows[size_t(b)].base)
                deleted[size_t(b)] = true;
        }
        if (row.state & 8) {
            if (row.base < 0)
                row.base = lastOriginal;
            if (row.base >= 0)
                rows[size_t(row.base)].superseded = true;
        }
        if (row.state == 1)
            lastOriginal = int(i);
    }
    // Has to run before the bases are followed by KeptXmlRows and XmlRowValue, whose loops have no
    // guard of their own against a ring.
    CheckXmlChangeChains(rows, line);
    return deleted;
}

// The rows kept, each as its last version, where its first version stood.
std::vector<int> KeptXmlRows(const std::vector<XmlRow>& rows, const std::vector<bool>& deleted)
{
    // For a first version, the index of its last modification, or -1 when it was not modified.
    // With states 1, 1, 8 and the third row based on the first, finalOf[0] is 2 and the result is
    // 2, 1.
    std::vector<int> finalOf(rows.size(), -1);
    // The first version of each modification, walked to once (a long chain is walked once, not once
    // per link).
    std::vector<int> firstOf(rows.size(), -1);
    std::vector<int> path;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].state & 8) {
            int root = int(i);
            path.clear();
            // Climbs to the first version, or to a row whose first version is already known, and
            // remembers the rows passed so that their answer can be filled in afterwards.
            while (firstOf[size_t(root)] < 0 && (rows[size_t(root)].state & 8) && rows[size_t(root)].base >= 0
                   && rows[size_t(root)].base != root) {
                path.push_back(root);
                root = rows[size_t(root)].base;
            }
            if (firstOf[size_t(root)] >= 0)
                root = firstOf[size_t(root)];
            for (int p : path)
                firstOf[size_t(p)] = root;
            // Rows are visited in packet order, so of several modifications of one original the
            // latest in the packet wins.
            finalOf[size_t(root)] = int(i);
        }
    }
    std::vector<int> order;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A modification appears only in the place of its first version; one that has no base
        // stands for no row and is left out.
        if (rows[i].state & 8)
            continue;
        const int last = finalOf[i] >= 0 ? finalOf[i] : int(i);
        // The record goes when either its first or its last version is deleted.
        if (deleted[i] || deleted[size_t(last)])
            continue;
        order.push_back(last);
    }
    return order;
}

// A field's value in a row, following a modification back to the row it changed.
QStringView XmlRowValue(const std::vector<XmlRow>& rows, size_t r, const QString& attrName, bool& present)
{
    // Looks in the newest version first and then in each earlier one, since a modification may
    // carry only the changed values. An attribute that is present but empty ends the search;
    // "present" is false only when no version has the attribute. The name must match in case.
    for (;;) {
        for (const QXmlStreamAttribute& attr : rows[r].attrs) {
            if (attr.name() == attrName) {
                present = true;
                return attr.value();
            }
        }
        const XmlRow& row = rows[r];
        if (!(row.state & 8) || row.base < 0 || size_t(row.base) == r)
            break;
        r = size_t(row.base);
    }
    present = false;
    return {};
}

// Stores a value as written in a packet; false when it does not fit the field's type.
bool StoreXmlValue(TMemoryStorage& st, int slot, int col, TFieldType type, QStringView v)
{
    // Where this returns true without storing anything, the value stays as AppendSlots left it.
    switch (StorageKindOf(type)) {
    case TStorageKind::Int: {
        bool ok = false;
        // An empty text is not a number, so an integer attribute that is present but empty refuses
        // the packet.
        const qint64 i = v.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        st.SetInt(slot, col, i);
        return true;
    }
    case TStorageKind::Float:
    case TStorageKind::Currency: {
        double d = 0;
        if (!DBStrToFloat(v, d)) {
            // NaN and the infinities as other programs write them: no value, where a number may be empty.
            static const QStringList notNumbers = {QStringLiteral("NAN"), QStringLiteral("INF"),
                                                   QStringLiteral("+INF"), QStringLiteral("-INF")};
            // Accepted without a value for floating point fields; for money the same words are an
            // error.
            return StorageKindOf(type) == TStorageKind::Float
                && notNumbers.contains(v.trimmed().toString(), Qt::CaseInsensitive);
        }
        if (StorageKindOf(type) == TStorageKind::Float) {
            st.SetFloat(slot, col, d);
            return true;
        }
        try {
            // Money is kept as the raw integer of Currency, so the conversion can overflow where a
            // floating point field would not.
            st.SetInt(slot, col, Currency::fromDouble(d).raw());
        } catch (const std::overflow_error&) {
            return false;   // beyond the money's range
        }
        return true;
    }
    case TStorageKind::Bool: {
        const QStringView t = v.trimmed();
        // Besides its own TRUE and FALSE it accepts 1, -1 and 0.
        if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1") || t == QLatin1String("-1"))
            st.SetBool(slot, col, true);
        else if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            st.SetBool(slot, col, false);
        else
            return false;
        return true;
    }
    case TStorageKind::DateTime: {
        // A blank date is accepted as no value, unlike a blank integer.
        if (v.trimmed().isEmpty())
            return true;
        const std::optional<qint64> ms = ParseXmlDateTime(v.toString(), type);
        if (!ms)
            return false;
        st.SetInt(slot, col, *ms);
        return true;
    }
    case TStorageKind::String:
        st.SetString(slot, col, v);
        return true;
    case TStorageKind::Bytes: {
        const QByteArray raw = v.toLatin1();
        // Decoding is strict so that plain text can be told from Base64; what fails is kept as its
        // UTF-8 bytes. Characters outside Latin-1 turn into "?", which is not in the Base64
        // alphabet, so they lead to the fallback. Text that happens to be valid Base64 is decoded.
        auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
        st.SetBytes(slot, col, decoded ? *decoded : v.toUtf8());
        return true;
    }
    case TStorageKind::None:
        break;
    }
    return true;
}

} // namespace

// Compares six of the eight bytes and leaves the version out, so a packet of a newer version is
// still recognised and gets its own message when it is parsed.
bool TDataSetPacket::IsBinary(QByteArrayView packet)
{
    return packet.size() >= 8 && std::memcmp(packet.data(), BinaryMagic, 6) == 0;
}

// Lists storage slots in view order or in record order and skips slots whose state is not
// SlotRecord. Both savers number the records by their place in this list.
std::vector<int> TDataSetPacket::Records(const TDataSet& ds, bool visibleOnly)
{
    std::vector<int> records;
    const std::vector<int>& source = visibleOnly ? ds.ViewSlots() : ds.RecordSlots();
    records.reserve(source.size());
    for (int s : source)
        if (ds.m_slotState[size_t(s)] == TDataSet::SlotRecord)
            records.push_back(s);
    return records;
}

// Gathers the pieces of the sink form into one array, so the whole packet is held in memory.
QByteArray TDataSetPacket::Save(TDataSet& dataSet, TDataPacketFormat format, bool visibleOnly)
{
    QByteArray out;
    Save(dataSet, format, [&out](const char* p, size_t n) { out.append(p, qsizetype(n)); }, visibleOnly);
    return out;
}

void TDataSetPacket::Save(TDataSet& dataSet, TDataPacketFormat format, const Sink& sink, bool visibleOnly)
{
    dataSet.CheckActive();
    // Has to come before Records, which lists just the slots that exist when it is called.
    dataSet.FetchAll();
    const std::vector<int> records = Records(dataSet, visibleOnly);
    if (format == dfBinary) {
        SaveBinary(dataSet, records, visibleOnly, sink);
        return;
    }
    // The XML form reaches the sink in a single call, whereas the binary form may make many. Any
    // format other than dfBinary and dfXMLUTF8 gives the ASCII form.
    const QByteArray xml = SaveXml(dataSet, records, format == dfXMLUTF8);
    sink(xml.constData(), size_t(xml.size()));
}

// Tests the binary signature first and then looks for the "<" of an XML text. The byte order mark
// is skipped only for this test; DecodeXml gets the full packet and needs to see it.
TDataSetPacket::TContents TDataSetPacket::Load(QByteArrayView packet)
{
    if (IsBinary(packet))
        return LoadBinary(packet);
    qsizetype i = 0;
    if (packet.startsWith("\xEF\xBB\xBF"))
        i = 3;
    // UTF-16 text has a zero byte beside each ASCII character, so the scan for "<" below does not
    // suit it, and its mark alone is enough.
    if (packet.startsWith("\xFF\xFE") || packet.startsWith("\xFE\xFF"))
        return LoadXml(packet.toByteArray());
    // The cast matters: isspace is undefined for the negative values a plain char can have.
    while (i < packet.size() && std::isspace(uchar(packet[i])))
        ++i;
    if (i < packet.size() && packet[i] == '<')
        return LoadXml(packet.toByteArray());
    throw Exception(QStringLiteral("Неизвестный формат пакета данных: ожидается XML или двоичный пакет этой программы"));
}

// ---- Binary

void TDataSetPacket::SaveBinary(TDataSet& ds, const std::vector<int>& records, bool visibleOnly, const Sink& sink)
{
    // The layout is signature, fields, index definitions, current index, counter, index order,
    // record count, then each column whole. A change in it needs a new version number and a
    // matching branch in LoadBinaryPacket.
    const TDataStorage& st = *ds.m_storage;
    const std::vector<SavedField> fields = StoredFields(ds);
    const size_t n = records.size();

    Writer w(sink);
    w.raw(BinaryMagic, sizeof BinaryMagic);
    w.u32(quint32(fields.size()));
    for (const SavedField& sf : fields) {
        const TField* f = sf.field;
        w.str(f->FieldName());
        w.u16(quint16(f->DataType()));
        w.i32(f->Size());
        w.i32(f->Precision());
        // Bit 1 is required, 2 read-only, 4 hidden: a required hidden field gives 5. Visibility is
        // stored inverted, so 0 is an ordinary field.
        w.u8(quint8((f->Required() ? 1 : 0) | (f->ReadOnly() ? 2 : 0) | (f->Visible() ? 0 : 4)));
    }
    w.u32(quint32(ds.m_indexDefs.size()));
    for (const TIndexDef& d : ds.m_indexDefs) {
        w.str(d.Name);
        w.str(d.Fields);
        w.str(d.DescFields);
        w.str(d.CaseInsFields);
        w.u32(quint32(d.Options.toInt()));
    }
    w.str(ds.m_indexName);
    w.str(ds.m_indexFieldNames);
    w.i64(ds.m_autoIncNext);
    // The order of the current index, so that loading need not sort again: for each row of the
    // index, the number of its record. Only when the index shows every record.
    std::vector<quint32> order;
    // A filter, a range or a view of another size would give an order that does not cover the
    // records exactly; a count of 0 is then written, and no order is loaded.
    if (!visibleOnly && !ds.m_viewIsNatural && !ds.m_filtered && !ds.m_rangeActive && ds.m_view.size() == n) {
        // Maps a slot to the number of its record, because slots are not kept in the packet. With
        // records in slots 3, 7 and a view of 7, 3 the order written is 1, 0.
        std::vector<quint32> numberOf(size_t(st.SlotCount()), quint32(-1));
        for (size_t r = 0; r < n; ++r)
            numberOf[size_t(records[r])] = quint32(r);
        order.reserve(n);
        for (int slot : ds.m_view)
            order.push_back(qToLittleEndian(numberOf[size_t(slot)]));
    }
    w.u32(quint32(order.size()));
    w.raw(order.data(), order.size() * 4);
    w.u32(quint32(n));

    for (const SavedField& sf : fields) {
        const int col = sf.column;
        // One bit per record, rounded up to whole bytes: 10 records take 2 bytes, and record 9 is
        // bit 1 of the second byte.
        QByteArray nulls((qsizetype(n) + 7) / 8, '\0');
        for (size_t r = 0; r < n; ++r)
            if (st.IsNull(records[r], col))
                nulls[qsizetype(r >> 3)] = char(uchar(nulls[qsizetype(r >> 3)]) | (1u << (r & 7)));
        w.raw(nulls.constData(), size_t(nulls.size()));
        switch (st.Kind(col)) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime: {
            // Nulls take their eight bytes as well, because the reader finds a value by its row
            // number alone.
            std::vector<qint64> v(n);
            for (size_t r = 0; r < n; ++r)
                v[r] = qToLittleEndian(st.GetInt(records[r], col));
            w.raw(v.data(), n * 8);
            break;
        }
        case TStorageKind::Float:
            for (size_t r = 0; r < n; ++r)
                w.f64(st.GetFloat(records[r], col));
            break;
        case TStorageKind::Bool: {
            QByteArray v(qsizetype(n), '\0');
            for (size_t r = 0; r < n; ++r)
                v[qsizetype(r)] = st.GetBool(records[r], col) ? 1 : 0;
            w.raw(v.constData(), n);
            break;
        }
        case TStorageKind::String: {
            // Each text's length * 2 + (1 for UTF-16), then the characters: one byte each in code
            // page 1251, or UTF-16LE.
            std::vector<quint32> codes(n);
            for (size_t r = 0; r < n; ++r) {
                const TStoredText t = st.GetString(records[r], col);
                // A text of 5 characters gives 10 when narrow and 11 when UTF-16. The reader
                // shifts the low bit back in: 5 bytes for 10, and 5 doubled for 11. An empty text
                // always counts as narrow.
                codes[r] = qToLittleEndian(quint32(t.size()) * 2 + (t.IsNarrow() || t.isEmpty() ? 0 : 1));
            }
            w.raw(codes.data(), n * 4);
            // The second pass must visit the records in the same order as the first, since only
            // the lengths tell where each text begins.
            for (size_t r = 0; r < n; ++r) {
                const TStoredText t = st.GetString(records[r], col);
                if (t.IsNarrow())
                    w.raw(t.NarrowData(), size_t(t.size()));
                else
                    w.utf16(QStringView(t.WideData(), t.size()));
            }
            break;
        }
        case TStorageKind::Bytes: {
            // All lengths come before all contents, as with texts, so the reader can take them in
            // one piece.
            for (size_t r = 0; r < n; ++r)
                w.u32(quint32(st.GetBytes(records[r], col).size()));
            for (size_t r = 0; r < n; ++r) {
                const QByteArray b = st.GetBytes(records[r], col);
                w.raw(b.constData(), size_t(b.size()));
            }
            break;
        }
        case TStorageKind::None:
            break;
        }
    }
    // Sends what is still in the buffer; for a small packet that may be all of it.
    w.flush();
}

// Shared by the loads from memory and from a device, which differ only in the Reader they set up.
static TDataSetPacket::TContents LoadBinaryPacket(Reader& r);

TDataSetPacket::TContents TDataSetPacket::Load(QIODevice& device)
{
    const qint64 size = device.size() - device.pos();
    // A sequential device has no usable size for the checks on counts, and XML is parsed from
    // memory anyway, so both are read whole. The peek leaves the position unchanged, so either way
    // starts at the signature.
    if (device.isSequential() || !IsBinary(device.peek(8))) {
        const QByteArray all = device.readAll();
        return Load(QByteArrayView(all));
    }
    Reader r(device, size);
    return LoadBinaryPacket(r);
}

TDataSetPacket::TContents TDataSetPacket::LoadBinary(QByteArrayView packet)
{
    Reader r(packet);
    return LoadBinaryPacket(r);
}

static TDataSetPacket::TContents LoadBinaryPacket(Reader& r)
{
    // IsBinary has already compared these six bytes in both Load methods.
    r.take(6);
    if (r.u8() != 0x1A)
        Corrupt();
    const quint8 version = r.u8();
    if (version == 0)
        Corrupt();
    if (version > BinaryVersion)
        throw Exception(QStringLiteral("Пакет данных записан более новой версией программы (версия формата %1)").arg(version));
    TDataSetPacket::TContents c;
    // Counts are checked against the bytes left before anything is allocated for them: a field
    // takes at least 15 bytes, an index 20.
    const quint32 fieldCount = r.u32();
    // The 15 bytes are an empty name's length (4), type (2), size (4), precision (4) and flags
    // (1). The fixed upper bound also keeps the sum of column sizes below far from overflowing 64
    // bits.
    if (fieldCount > 100000 || fieldCount > r.left() / 15)
        Corrupt();
    for (quint32 i = 0; i < fieldCount; ++i) {
        TFieldDef& d = c.FieldDefs.AddFieldDef();
        d.Name = r.str();
        const quint16 type = r.u16();
        // The number is checked before it is used as a TFieldType; a type that has no storage is
        // refused as well, as no column could be read for it.
        if (type > quint16(ftSingle) || StorageKindOf(TFieldType(type)) == TStorageKind::None)
            Corrupt();
        d.DataType = TFieldType(type);
        d.Size = r.i32();
        d.Precision = r.i32();
        const quint8 flags = r.u8();
        d.Required = flags & 1;
        d.ReadOnly = flags & 2;
        d.Hidden = flags & 4;
    }
    const quint32 indexCount = r.u32();
    // An index has four texts with a length of 4 bytes each, plus 4 bytes of options.
    if (indexCount > 10000 || indexCount > r.left() / 20)
        Corrupt();
    for (quint32 i = 0; i < indexCount; ++i) {
        TIndexDef d;
        d.Name = r.str();
        d.Fields = r.str();
        d.DescFields = r.str();
        d.CaseInsFields = r.str();
        d.Options = TIndexOptions::fromInt(int(r.u32()));
        c.IndexDefs.push_back(d);
    }
    c.IndexName = r.str();
    c.IndexFieldNames = r.str();
    c.AutoIncNext = r.i64();
    const quint32 orderCount = r.u32();
    // Stays valid until the next piece taken into the Values buffer, so the order has to be copied
    // out before the first column is read. The record count in between goes to the Scalar buffer.
    const char* orderData = r.take(size_t(orderCount) * 4, Reader::Values);
    const quint32 n = r.u32();
    // Each record takes its null bit and its value in every column: a count beyond the data is a
    // lie, and records without fields hold nothing.
    quint64 columnBytes = 0;
    for (const TFieldDef& d : c.FieldDefs) {
        quint64 value = 0;
        switch (StorageKindOf(d.DataType)) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime:
        case TStorageKind::Float: value = 8; break;
        case TStorageKind::Bool: value = 1; break;
        case TStorageKind::String:
        case TStorageKind::Bytes: value = 4; break;
        case TStorageKind::None: Corrupt();
        }
        // The least a column can take: 10 records of an integer field need 2 + 80 bytes. Texts and
        // bytes count only their 4-byte lengths here; their contents are checked when the column
        // is read.
        columnBytes += (quint64(n) + 7) / 8 + value * n;
    }
    // Slots are numbered with int, so the count must fit one before AppendSlots gets it.
    if (n > quint32(std::numeric_limits<int>::max()) || (n > 0 && fieldCount == 0) || columnBytes > r.left())
        Corrupt();
    // A missing or faulty order does not refuse the packet: Order is left empty and the records
    // load all the same.
    if (orderCount == n && n > 0) {
        // Kept only when it is a permutation of the records.
        std::vector<bool> seen(n, false);
        c.Order.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            const quint32 k = qFromLittleEndian<quint32>(orderData + size_t(i) * 4);
            if (k >= n || seen[k]) {
                c.Order.clear();
                break;
            }
            seen[k] = true;
            c.Order.push_back(int(k));
        }
    }

    // Columns are created from the definitions just read, so column numbers match the order of the
    // columns in the packet.
    auto st = std::make_shared<TMemoryStorage>(c.FieldDefs);
    st->AppendSlots(int(n));
    for (quint32 col = 0; col < fieldCount; ++col) {
        // Has its own buffer because the bits are still needed while the lengths and values of the
        // same column are taken.
        const char* nulls = r.take((size_t(n) + 7) / 8, Reader::Nulls);
        auto isNull = [nulls](quint32 row) { return (uchar(nulls[row >> 3]) >> (row & 7)) & 1; };
        switch (st->Kind(int(col))) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime:
            st->LoadFixedColumn(int(col), int(n), r.take(size_t(n) * 8, Reader::Values), reinterpret_cast<const uchar*>(nulls));
            break;
        case TStorageKind::Float: {
            // NaN and the infinities are no value: no conversion of them is defined.
            const char* values = r.take(size_t(n) * 8, Reader::Values);
            // A copy of the null bits with the non-finite rows added, made only when the first
            // such value turns up. The bits themselves may lie in the caller's packet and cannot
            // be changed.
            std::vector<uchar> cleared;
            for (quint32 row = 0; row < n; ++row) {
                if (isNull(row) || std::isfinite(std::bit_cast<double>(qFromLittleEndian<quint64>(values + size_t(row) * 8))))
                    continue;
                if (cleared.empty())
                    cleared.assign(nulls, nulls + (size_t(n) + 7) / 8);
                cleared[row >> 3] = uchar(cleared[row >> 3] | (1u << (row & 7)));
            }
            st->LoadFixedColumn(int(col), int(n), values,
                                cleared.empty() ? reinterpret_cast<const uchar*>(nulls) : cleared.data());
            break;
        }
        case TStorageKind::Bool:
            // One byte per record, as SaveBinary writes them.
            st->LoadFixedColumn(int(col), int(n), r.take(size_t(n), Reader::Values), reinterpret_cast<const uchar*>(nulls));
            break;
        case TStorageKind::String: {
            // Version 1: UTF-16 lengths and UTF-16 texts; later: length * 2 + (1 for UTF-16).
            const bool codes = version > 1;
            const char* lens = r.take(size_t(n) * 4, Reader::Lengths);
            auto bytesOf = [lens, codes](quint32 row) {
                const quint32 v = qFromLittleEndian<quint32>(lens + size_t(row) * 4);
                // Worked out in 64 bits, as doubling a 32-bit length could overflow. For code 11
                // it gives 5 shifted left by 1, which is 10 bytes.
                return codes ? quint64(v >> 1) << (v & 1) : quint64(v) * 2;
            };
            quint64 total = 0;
            for (quint32 row = 0; row < n; ++row)
                total += bytesOf(row);
            // The whole column is checked before its first batch, so a false length is found
            // before texts are loaded.
            if (total > r.left())
                Corrupt();
            // The characters in batches of whole bytes of null bits (eight records), about eight
            // megabytes each.
            constexpr quint64 BatchBytes = quint64(1) << 23;
            for (quint32 first = 0; first < n;) {
                quint32 end = first;
                quint64 bytes = 0;
                // Moves on by eight records, so each batch starts on a whole byte of null bits and
                // first / 8 below is exact. The test against first makes each batch take at least
                // one group, however large; a batch can therefore exceed the limit. Texts of 1 MB
                // fill a batch with eight records.
                while (end < n && (bytes < BatchBytes || end == first)) {
                    const quint32 stop = std::min(n, end + 8);
                    for (; end < stop; ++end)
                        bytes += bytesOf(end);
                }
                // Lengths and null bits are passed from the batch's first record on, while the
                // characters start at the beginning of the piece just taken.
                st->LoadTexts(int(col), int(first), int(end - first), lens + size_t(first) * 4, codes,
                              r.take(size_t(bytes), Reader::Values),
                              reinterpret_cast<const uchar*>(nulls) + first / 8);
                first = end;
            }
            break;
        }
        case TStorageKind::Bytes: {
            const char* lens = r.take(size_t(n) * 4, Reader::Lengths);
            for (quint32 row = 0; row < n; ++row) {
                const quint32 len = qFromLittleEndian<quint32>(lens + size_t(row) * 4);
                // The content is taken even for a null record, since skipping it would shift
                // everything after it.
                const char* p = r.take(len, Reader::Values);
                if (!isNull(row))
                    st->SetBytes(int(row), int(col), QByteArray(p, qsizetype(len)));
            }
            break;
        }
        case TStorageKind::None:
            Corrupt();
        }
    }
    c.Storage = st;
    return c;
}

// ---- XML

QByteArray TDataSetPacket::SaveXml(TDataSet& ds, const std::vector<int>& records, bool utf8)
{
    const TDataStorage& st = *ds.m_storage;
    const std::vector<SavedField> fields = StoredFields(ds);
    // Governs the names, the values and the final conversion. The three must agree: toLatin1 loses
    // nothing at the end only because everything before it was kept to ASCII.
    const bool ascii = !utf8;

    // Attribute names: the field name where XML allows it, else a cleaned name with the real
    // one in "fieldname".
    std::vector<QString> attrNames;
    QSet<QString> used;
    for (const SavedField& sf : fields) {
        QString a = sf.field->FieldName();
        if (!IsXmlName(a, ascii)) {
            QString clean;
            for (QChar ch : a) {
                // Replaces what a name cannot hold: "Дата 1" becomes "Дата_1" in the UTF-8 form
                // and "_____1" in the ASCII form.
                const bool keep = ascii ? (ch.unicode() < 0x80 && (ch.isLetterOrNumber() || ch == QLatin1Char('_')))
                                        : (ch.isLetterOrNumber() || ch == QLatin1Char('_'));
                clean += keep ? ch : QLatin1Char('_');
            }
            // A name cannot begin with a digit, so "1st" becomes "_1st".
            if (clean.isEmpty() || !(clean[0].isLetter() || clean[0] == QLatin1Char('_')))
                clean.prepend(QLatin1Char('_'));
            a = clean;
        }
        QString unique = a;
        // Cleaning can make different names equal, and an element must not repeat an attribute, so
        // a number from 2 up is added: a second "Name" becomes "Name2". Case is ignored. RowState
        // is kept free because the reader takes it for the state of the row.
        for (int k = 2; used.contains(unique.toUpper()) || unique.compare(QLatin1String("RowState"), Qt::CaseInsensitive) == 0; ++k)
            unique = a + QString::number(k);
        used.insert(unique.toUpper());
        attrNames.push_back(unique);
    }

    QString x;
    // A rough estimate to save reallocations; the text may grow beyond it.
    x.reserve(1024 + qsizetype(records.size()) * 64);
    // The ASCII form names no encoding, which means UTF-8 to a reader, and ASCII bytes are the
    // same in both.
    x += utf8 ? QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
              : QLatin1String("<?xml version=\"1.0\" standalone=\"yes\"?>");
    x += QLatin1String("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    bool hasAutoInc = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const TField* f = fields[i].field;
        const XmlType t = XmlTypeOf(f);
        x += QLatin1String("<FIELD attrname=\"");
        AppendEscaped(x, attrNames[i], ascii);
        x += QLatin1Char('"');
        if (attrNames[i] != f->FieldName()) {
            x += QLatin1String(" fieldname=\"");
            AppendEscaped(x, f->FieldName(), ascii);
            x += QLatin1Char('"');
        }
        x += QLatin1String(" fieldtype=\"") + t.fieldType + QLatin1Char('"');
        // A counter field is written as read-only whatever its own setting, and never as required.
        if (f->DataType() == ftAutoInc) {
            hasAutoInc = true;
            x += QLatin1String(" readonly=\"true\"");
        } else if (f->ReadOnly()) {
            x += QLatin1String(" readonly=\"true\"");
        }
        if (f->Required() && f->DataType() != ftAutoInc)
            x += QLatin1String(" required=\"true\"");
        if (!f->Visible())
            x += QLatin1String(" hidden=\"true\"");
        if (t.decimals >= 0)
            x += QLatin1String(" DECIMALS=\"") + QString::number(t.decimals) + QLatin1Char('"');
        if (!t.subType.isEmpty())
            x += QLatin1String(" SUBTYPE=\"") + t.subType + QLatin1Char('"');
        if (t.width > 0)
            x += QLatin1String(" WIDTH=\"") + QString::number(t.width) + QLatin1Char('"');
        x += QLatin1String("/>");
    }
    x += QLatin1String("</FIELDS><PARAMS");
    // The counter is written only when a counter field is there to use it; otherwise the loaded
    // packet has 1.
    if (hasAutoInc)
        x += QLatin1String(" AUTOINCVALUE=\"") + QString::number(ds.m_autoIncNext) + QLatin1Char('"');
    x += QLatin1String("/></METADATA><ROWDATA>");

    // The rows carry no RowState and no change log is written, so on loading each one counts as an
    // ordinary row and keeps its place.
    for (int s : records) {
        x += QLatin1String("<ROW");
        for (size_t i = 0; i < fields.size(); ++i) {
            const int col = fields[i].column;
            // NaN and the infinities are written as no value, as the binary form reads them.
            if (st.IsNull(s, col) || (st.Kind(col) == TStorageKind::Float && !std::isfinite(st.GetFloat(s, col))))
                continue;
            const TFieldType type = fields[i].field->DataType();
            x += QLatin1Char(' ');
            x += attrNames[i];
            x += QLatin1String("=\"");
            switch (st.Kind(col)) {
            case TStorageKind::Int: x += QString::number(st.GetInt(s, col)); break;
            case TStorageKind::Float:
                // The shortest digits that read back as the same double, with a point as the
                // separator whatever the locale.
                x += QString::number(st.GetFloat(s, col), 'g', QLocale::FloatingPointShortest);
                break;
            case TStorageKind::Currency: x += Currency::fromRaw(st.GetInt(s, col)).toString(); break;
            case TStorageKind::Bool: x += st.GetBool(s, col) ? QLatin1String("TRUE") : QLatin1String("FALSE"); break;
            case TStorageKind::DateTime: x += XmlDateTime(st.GetInt(s, col), type); break;
            case TStorageKind::String: AppendEscaped(x, st.GetString(s, col), ascii); break;
            case TStorageKind::Bytes: x += QString::fromLatin1(st.GetBytes(s, col).toBase64()); break;
            case TStorageKind::None: break;
            }
            x += QLatin1Char('"');
        }
        x += QLatin1String("/>");
    }
    x += QLatin1String("</ROWDATA></DATAPACKET>");
    return utf8 ? x.toUtf8() : x.toLatin1();
}

// The steps depend on each other: the log is linked and checked, then rows are chosen, then values
// are read through the links. Index definitions and Order stay empty, as the XML form does not
// carry them.
TDataSetPacket::TContents TDataSetPacket::LoadXml(const QByteArray& packet)
{
    XmlPacket p = TXmlPacketReader(DecodeXml(packet)).Read();
    const std::vector<bool> deleted = ApplyXmlChangeLog(p.rows, p.changeLog, p.lastLine);
    const std::vector<int> order = KeptXmlRows(p.rows, deleted);
    TContents c;
    c.FieldDefs = p.fieldDefs;
    c.AutoIncNext = p.autoIncNext;
    auto st = std::make_shared<TMemoryStorage>(c.FieldDefs);
    // One slot for each row kept, not for each ROW element, so slot k takes the record order[k].
    st->AppendSlots(int(order.size()));
    for (size_t k = 0; k < order.size(); ++k) {
        for (int f = 0; f < c.FieldDefs.Count(); ++f) {
            bool present = false;
            // Starts at the last version of the record and falls back to earlier ones for
            // attributes it lacks. A field that no version mentions is not stored at all.
            const QStringView v = XmlRowValue(p.rows, size_t(order[k]), p.attrNames[size_t(f)], present);
            // One unsuitable value refuses the whole packet, so no partly read data reaches the
            // caller. Both texts go into the message in one arg call, so a "%2" inside the value
            // is not replaced by the field name.
            if (present && !StoreXmlValue(*st, int(k), f, c.FieldDefs[f].DataType, v))
                XmlPacketError(p.lastLine, QStringLiteral("значение \"%1\" поля '%2' не соответствует его типу")
                                               .arg(v.toString(), c.FieldDefs[f].Name));
        }
    }
    c.Storage = st;
    return c;
}
