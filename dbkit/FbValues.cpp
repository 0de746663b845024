/*
 * Moves single values between QVariant and the server's message buffers, where a column
 * description gives the type, scale, length and offsets of the data and its null flag. read()
 * picks the Qt type from the column; write() converts whatever the variant holds to the column's
 * type and raises an exception when it does not fit. Exact numbers pass through toScaled() as
 * 128-bit integers, so rounding comes first and the range check of the target type last. Text is
 * exchanged as UTF-8, and blobs go through readBlob() and writeBlob(), which need the attachment
 * and a running transaction.
 */
#include "dbkit/FbValues_p.h"

#include "core/Currency.h"
#include "core/Variants.h"
#include "dbkit/FbError.h"

#include <QIODevice>
#include <QLocale>
#include <QStringEncoder>
#include <cmath>
#include <cstring>

using namespace Firebird;

namespace fbvalues {

namespace {

// The index is the exponent, 0 to 18; 10^18 is the largest power of ten that fits a qint64.
constexpr qint64 kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL,
    10000000LL, 100000000LL, 1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL,
    10000000000000LL, 100000000000000LL, 1000000000000000LL, 10000000000000000LL,
    100000000000000000LL, 1000000000000000000LL};

// Takes n >= 0 only, as a negative n would index before the table; callers negate a negative scale
// first.
double pow10d(int n) { return n <= 18 ? double(kPow10[n]) : std::pow(10.0, n); }

// Being noreturn, it lets callers go on without a return or a value for variables set only on the
// good path. The value is cut to 100 characters to keep the message readable.
[[noreturn]] void conversionError(const QString& label, const TFbColumn& c, const QVariant& v)
{
    throw Exception(QStringLiteral("Значение «%1» не подходит для параметра %2 (тип %3)")
                        .arg(v.toString().left(100), label)
                        .arg(c.sqlType));
}

[[noreturn]] void overflowError(const QString& label)
{
    throw Exception(QStringLiteral("Значение параметра %1 вне допустимого диапазона").arg(label));
}

// Exact decimal text ("-12.345", "1,5", "1e3") scaled by 10^-scale, rounded half away from zero.
bool parseScaled(QString text, int scale, __int128& out)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    text.replace(u',', u'.');
    // Text with an exponent goes through double, so it is exact only to a double's precision:
    // "1e3" at scale -2 becomes 1000 * 100 = 100000.
    if (text.contains(u'e') || text.contains(u'E')) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        const double scaled = std::round(d * pow10d(-scale));
        // The limit lies just above the qint64 range and keeps the cast defined; the exact range
        // check is left to write().
        if (std::fabs(scaled) > 9.3e18)
            return false;
        out = __int128(scaled);
        return true;
    }
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        ++i;
    }
    __int128 value = 0;
    // -1 means no decimal point has been seen yet; from the point on it counts the decimals taken
    // into value. A second point makes the text invalid.
    int decimals = -1;
    int digits = 0;
    int roundDigit = -1;
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'.') {
            if (decimals >= 0)
                return false;
            decimals = 0;
            continue;
        }
        if (!ch.isDigit())
            return false;
        ++digits;
        const int d = ch.digitValue();
        if (decimals >= 0) {
            // Once the scale is filled, only the first surplus digit is kept, for rounding; later
            // ones are dropped but still have to be digits. "12.345" at scale -2 gives value 1234
            // and roundDigit 5, hence 1235.
            if (decimals == -scale) {
                if (roundDigit < 0)
                    roundDigit = d;
                continue;
            }
            ++decimals;
        }
        value = value * 10 + d;
        // Checked after each digit, so the next multiplication by ten cannot overflow 128 bits.
        if (value > (__int128(1) << 100))
            return false;
    }
    // Refuses text with no digits, such as "-" or ".".
    if (digits == 0)
        return false;
    const int have = decimals < 0 ? 0 : decimals;
    // Fills up missing decimals: "1,5" at scale -2 has one decimal, so 15 becomes 150.
    for (int k = have; k < -scale; ++k)
        value *= 10;
    // Rounding is done on the magnitude before the sign is applied, which is what takes halves
    // away from zero: "-0.5" at scale 0 gives 1, then -1.
    if (roundDigit >= 5)
        value += 1;
    out = negative ? -value : value;
    return true;
}

// A value as an integer scaled by 10^-scale (scale <= 0).
bool toScaled(const QVariant& v, int scale, __int128& out)
{
    const int decimals = -scale;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        out = __int128(v.toBool() ? 1 : 0) * kPow10[decimals];
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // The product is formed in 128 bits, where a 64-bit value times 10^18 still fits.
        out = __int128(v.toLongLong()) * kPow10[decimals];
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        out = __int128(v.toULongLong()) * kPow10[decimals];
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return false;
        // Halves go away from zero here too: 0.125 at scale -2 is 12.5 and becomes 13.
        const double scaled = std::round(d * pow10d(decimals));
        if (std::fabs(scaled) > 9.3e18)
            return false;
        out = __int128(scaled);
        return true;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return parseScaled(v.toString(), scale, out);
    default:
        break;
    }
    // Tested outside the switch because the type id of a custom type is not a compile-time
    // constant.
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        const __int128 raw = v.value<Currency>().raw();
        if (decimals >= 4) {
            out = raw * kPow10[decimals - 4];
        } else {
            // The raw value carries four decimals, so fewer decimals need a division. Division
            // truncates toward zero and the remainder has the sign of raw: -12350 at two decimals
            // gives q = -123 and r = -50, and since 2 * 50 >= 100 the result is -124.
            const qint64 div = kPow10[4 - decimals];
            __int128 q = raw / div;
            const __int128 r = raw % div;
            if (2 * (r < 0 ? -r : r) >= div)
                q += raw < 0 ? -1 : 1;
            out = q;
        }
        return true;
    }
    return false;
}

// Text form for text parameters and blobs. Floating numbers get the shortest text that reads back
// as the same value, so 0.1 stays "0.1", and dates get a fixed form that does not depend on the
// locale.
QString toText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return QString::number(v.toFloat(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default:
        return v.toString();
    }
}

// A date and time of day in local time. Local values are taken apart without a time-zone
// conversion (those are slow and need none here).
bool toDateAndTime(const QVariant& v, QDate& date, QTime& time)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return false;
        // UTC and other zones are converted first, so the stored date is the local day, which may
        // differ from the day in the value.
        if (dt.timeSpec() != Qt::LocalTime)
            dt = dt.toLocalTime();
        date = dt.date();
        time = dt.time();
        return true;
    }
    case QMetaType::QDate:
        date = v.toDate();
        time = QTime(0, 0);
        return date.isValid();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        // The formats are tried in order and the whole text must match one of them; date-only text
        // gets midnight.
        for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
                                   "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd",
                                   "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy"}) {
            const QString f = QString::fromLatin1(format);
            if (!f.contains(u'H')) {
                date = QDate::fromString(s, f);
                time = QTime(0, 0);
                if (date.isValid())
                    return true;
                continue;
            }
            // The place of the separator before the hours. For "yyyy-MM-dd HH:mm" H is at 11, so
            // split is 10: characters 0 to 9 are the date, 11 onward the time, and character 10
            // must equal the format's separator.
            const qsizetype split = f.indexOf(u'H') - 1;
            // Text that ends before the separator cannot match, and s[split] below would be out of
            // range.
            if (s.size() <= split)
                continue;
            date = QDate::fromString(s.left(split), f.left(split));
            time = QTime::fromString(s.mid(split + 1), f.mid(split + 1));
            if (date.isValid() && time.isValid() && s[split] == f[split])
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Blob parameter block (the library of this Firebird version has no builder for it).
class Bpb
{
public:
    Bpb() { m_data.append(char(isc_bpb_version1)); }
    Bpb& num(char tag, int value)
    {
        // Each item is a tag, a length of one and a single value byte, so only values from 0 to
        // 255 can be passed.
        m_data.append(tag).append(char(1)).append(char(value));
        return *this;
    }
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

} // namespace

QByteArray readBlob(IAttachment* att, ITransaction* tr, ISC_QUAD id, bool text, unsigned charSet,
                    fbapi::Status& st)
{
    QByteArray bpb;
    // Asks the server to convert text to UTF-8. Character sets 0 and 1 and text already in UTF-8
    // are read unconverted, with an empty parameter block.
    if (text && charSet != unsigned(kUtf8) && charSet > unsigned(kOctets)) {
        bpb = Bpb()
                  .num(isc_bpb_source_type, isc_blob_text)
                  .num(isc_bpb_source_interp, int(charSet))
                  .num(isc_bpb_target_type, isc_blob_text)
                  .num(isc_bpb_target_interp, kUtf8)
                  .data();
    }
    IBlob* blob = att->openBlob(&st, tr, &id, unsigned(bpb.size()),
                                reinterpret_cast<const unsigned char*>(bpb.constData()));
    QByteArray data;
    try {
        char buffer[65535];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&st, sizeof buffer, buffer, &got);
            // Any other result brings data: a segment longer than the buffer arrives in pieces,
            // which are joined here like whole segments.
            if (rc == IStatus::RESULT_NO_DATA)
                break;
            data.append(buffer, int(got));
        }
        blob->close(&st);
    } catch (...) {
        // Needed only on failure, since a successful close() has already released the interface.
        blob->release();
        throw;
    }
    return data;
}

ISC_QUAD writeBlob(IAttachment* att, ITransaction* tr, const QByteArray& data, bool text,
                   unsigned charSet, fbapi::Status& st)
{
    Bpb bpb;
    // A stream blob has no meaningful segment borders, so the chunk size used for writing does not
    // show to readers.
    bpb.num(isc_bpb_type, isc_bpb_type_stream);
    if (text) {
        // The data must be UTF-8 when text is set; the server converts it to the column's
        // character set. For sets 0 and 1 source and target are the same and the bytes are stored
        // as they are.
        bpb.num(isc_bpb_source_type, isc_blob_text).num(isc_bpb_source_interp, kUtf8);
        bpb.num(isc_bpb_target_type, isc_blob_text)
            .num(isc_bpb_target_interp, charSet > unsigned(kOctets) ? int(charSet) : kUtf8);
    }
    ISC_QUAD id;
    IBlob* blob = att->createBlob(&st, tr, &id, unsigned(bpb.data().size()),
                                  reinterpret_cast<const unsigned char*>(bpb.data().constData()));
    try {
        // A segment length is a 16-bit number, so 65535 is the most one call can take: 100000
        // bytes go out as 65535 and 34465. Empty data skips the loop and leaves an empty blob, not
        // a null.
        constexpr qsizetype chunk = 65535;
        for (qsizetype pos = 0; pos < data.size(); pos += chunk) {
            const qsizetype n = std::min(chunk, data.size() - pos);
            blob->putSegment(&st, unsigned(n), data.constData() + pos);
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
    return id;
}

QVariant read(const TFbColumn& c, const unsigned char* msg, IAttachment* att, ITransaction* tr,
              fbapi::Status& st)
{
    // The null flag is looked at only for a nullable column; a nonzero flag means null, and the
    // data area is then not read.
    if (c.nullable && *reinterpret_cast<const short*>(msg + c.nullOffset))
        return VarNull();
    const unsigned char* p = msg + c.offset;
    switch (c.sqlType) {
    case fbVarying: {
        // A varying string starts with its two-byte length in bytes, followed by the data.
        const unsigned short n = *reinterpret_cast<const unsigned short*>(p);
        const char* s = reinterpret_cast<const char*>(p + 2);
        if (c.charSet == unsigned(kOctets))
            return QByteArray(s, n);
        return QString::fromUtf8(s, n);
    }
    case fbText: {
        const char* s = reinterpret_cast<const char*>(p);
        if (c.charSet == unsigned(kOctets))
            return QByteArray(s, int(c.length));
        QString text = QString::fromUtf8(s, int(c.length));
        // Multi-byte character sets pad to the byte length: keep the declared characters.
        const int chars = c.charLength();
        // Example: three characters stored in 12 bytes holding "ab" decode to "ab" and ten spaces,
        // and are cut to "ab" and one space. Trailing blanks within the declared length are kept.
        if (text.size() > chars)
            text.truncate(chars);
        return text;
    }
    case fbShort:
    case fbLong:
    case fbInt64: {
        qint64 raw;
        if (c.sqlType == fbShort)
            raw = *reinterpret_cast<const qint16*>(p);
        else if (c.sqlType == fbLong)
            raw = *reinterpret_cast<const qint32*>(p);
        else
            raw = *reinterpret_cast<const qint64*>(p);
        // Whole numbers come back as int for the 16- and 32-bit types and as qlonglong for the
        // 64-bit type, whatever their size.
        if (c.scale == 0) {
            if (c.sqlType == fbInt64)
                return QVariant::fromValue<qlonglong>(raw);
            return int(raw);
        }
        // One to four decimals fit Currency exactly: raw 12345 at scale -2 is multiplied by 10^2
        // to 1234500, which is 123.45. More decimals fall through to double, which can lose the
        // last digits of long numbers.
        if (c.scale < 0 && c.scale >= -4)
            return QVariant::fromValue(Currency::fromRaw(raw * kPow10[4 + c.scale]));
        if (c.scale < 0)
            return double(raw) / pow10d(-c.scale);
        return double(raw) * pow10d(c.scale);
    }
    case fbFloat:
        return double(*reinterpret_cast<const float*>(p));
    case fbDouble:
    case fbDFloat:
        return *reinterpret_cast<const double*>(p);
    case fbDate:
        return decodeDate(*reinterpret_cast<const ISC_DATE*>(p));
    case fbTime:
        return decodeTime(*reinterpret_cast<const ISC_TIME*>(p));
    case fbTimestamp: {
        const ISC_TIMESTAMP* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
        return QDateTime(decodeDate(ts->timestamp_date), decodeTime(ts->timestamp_time));
    }
    case fbBoolean:
        return *p != 0;
    case fbBlob: {
        // The row holds only the blob's id; the content is fetched now, so the transaction must
        // still be running. No other branch uses att, tr or st.
        const ISC_QUAD id = *reinterpret_cast<const ISC_QUAD*>(p);
        const bool text = c.subType == isc_blob_text;
        const QByteArray data = readBlob(att, tr, id, text, c.charSet, st);
        if (text && c.charSet != unsigned(kOctets))
            return QString::fromUtf8(data);
        return data;
    }
    default:
        return QByteArray(reinterpret_cast<const char*>(p), int(c.length));
    }
}

void write(const TFbColumn& c, unsigned char* msg, const QVariant& value, IAttachment* att,
           ITransaction* tr, fbapi::Status& st, const TParamLabel& label)
{
    short* nullFlag = reinterpret_cast<short*>(msg + c.nullOffset);
    // For a null only the flag is set; the data area keeps its old bytes, which do not count while
    // the flag is -1.
    if (VarIsClear(value)) {
        *nullFlag = -1;
        return;
    }
    *nullFlag = 0;
    unsigned char* p = msg + c.offset;
    switch (c.sqlType) {
    case fbVarying:
    case fbText: {
        if (value.metaType().id() == QMetaType::QString) {
            // A text that fits whatever its characters is encoded straight into the message.
            const QString& s = *static_cast<const QString*>(value.constData());
            // One UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair takes four
            // for two units. With 30 bytes, strings of up to 10 units go this way; longer ones are
            // encoded apart and measured exactly below.
            if (unsigned(s.size()) * 3 <= c.length) {
                char* out = reinterpret_cast<char*>(c.sqlType == fbVarying ? p + 2 : p);
                QStringEncoder utf8(QStringEncoder::Utf8);
                const unsigned n = unsigned(utf8.appendToBuffer(out, s) - out);
                if (c.sqlType == fbVarying)
                    *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(n);
                else
                    std::memset(p + n, ' ', c.length - n);
                return;
            }
        }
        QByteArray bytes;
        if (value.metaType().id() == QMetaType::QByteArray)
            bytes = value.toByteArray();
        else
            bytes = toText(value).toUtf8();
        // The limit is in bytes, not characters, and text that is too long raises an error instead
        // of being cut.
        if (unsigned(bytes.size()) > c.length) {
            throw Exception(QStringLiteral("Строка длиной %1 байт не помещается в параметр %2 (%3 байт)")
                                .arg(bytes.size()).arg(label.text()).arg(c.length));
        }
        if (c.sqlType == fbVarying) {
            *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(bytes.size());
            std::memcpy(p + 2, bytes.constData(), size_t(bytes.size()));
        } else {
            std::memcpy(p, bytes.constData(), size_t(bytes.size()));
            // A fixed-length column has no length field, so the rest is filled with spaces;
            // otherwise bytes of an earlier value would remain.
            std::memset(p + bytes.size(), ' ', c.length - unsigned(bytes.size()));
        }
        return;
    }
    case fbShort:
    case fbLong:
    case fbInt64: {
        // toScaled() takes its table index from the negated scale, so a positive scale must be
        // refused before the call.
        if (c.scale > 0)
            conversionError(label.text(), c, value);
        __int128 scaled;
        if (!toScaled(value, c.scale, scaled))
            conversionError(label.text(), c, value);
        // The range is checked on the scaled and rounded number: "327.675" at scale -2 becomes
        // 32768 and no longer fits a 16-bit column, although 327.67 would.
        if (c.sqlType == fbShort) {
            if (scaled < INT16_MIN || scaled > INT16_MAX)
                overflowError(label.text());
            *reinterpret_cast<qint16*>(p) = qint16(scaled);
        } else if (c.sqlType == fbLong) {
            if (scaled < INT32_MIN || scaled > INT32_MAX)
                overflowError(label.text());
            *reinterpret_cast<qint32*>(p) = qint32(scaled);
        } else {
            if (scaled < INT64_MIN || scaled > INT64_MAX)
                overflowError(label.text());
            *reinterpret_cast<qint64*>(p) = qint64(scaled);
        }
        return;
    }
    case fbFloat:
    case fbDouble:
    case fbDFloat: {
        bool ok = false;
        double d;
        // Text is handled apart so that surrounding blanks and a decimal comma are accepted.
        if (value.metaType().id() == QMetaType::QString)
            d = value.toString().trimmed().replace(u',', u'.').toDouble(&ok);
        else if (value.metaType().id() == QMetaType::Bool)
            d = value.toBool() ? 1 : 0, ok = true;
        else
            d = value.toDouble(&ok);
        if (!ok)
            conversionError(label.text(), c, value);
        if (c.sqlType == fbFloat)
            *reinterpret_cast<float*>(p) = float(d);
        else
            *reinterpret_cast<double*>(p) = d;
        return;
    }
    case fbDate: {
        QDate date;
        QTime time;
        // The time of day is required to be readable but is then dropped.
        if (!toDateAndTime(value, date, time))
            conversionError(label.text(), c, value);
        *reinterpret_cast<ISC_DATE*>(p) = encodeDate(date);
        return;
    }
    case fbTime: {
        QTime t;
        if (value.metaType().id() == QMetaType::QTime) {
            t = value.toTime();
        } else {
            QDate date;
            // Full date-and-time text is tried first and gives its time part. "14:30:15" matches
            // none of those formats, so it is read here as a time alone.
            if (!toDateAndTime(value, date, t) && value.metaType().id() == QMetaType::QString)
                t = QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
        }
        if (!t.isValid())
            conversionError(label.text(), c, value);
        *reinterpret_cast<ISC_TIME*>(p) = encodeTime(t);
        return;
    }
    case fbTimestamp: {
        QDate date;
        QTime time;
        if (!toDateAndTime(value, date, time))
            conversionError(label.text(), c, value);
        ISC_TIMESTAMP* ts = reinterpret_cast<ISC_TIMESTAMP*>(p);
        ts->timestamp_date = encodeDate(date);
        ts->timestamp_time = encodeTime(time);
        return;
    }
    case fbBoolean: {
        bool b;
        // Only these four words count, in any letter case. QVariant's own conversion would take
        // nearly any other non-empty text as true.
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            if (s == u"true" || s == u"1")
                b = true;
            else if (s == u"false" || s == u"0")
                b = false;
            else
                conversionError(label.text(), c, value);
        } else {
            if (!value.canConvert<bool>())
                conversionError(label.text(), c, value);
            b = value.toBool();
        }
        *p = b ? 1 : 0;
        return;
    }
    case fbBlob: {
        const bool text = c.subType == isc_blob_text;
        QByteArray data;
        if (value.metaType() == QMetaType::fromType<QIODevice*>()) {
            QIODevice* device = value.value<QIODevice*>();
            if (!device)
                conversionError(label.text(), c, value);
            // A seekable device is read from its start wherever it stood; a sequential one gives
            // what is left. The device is neither closed nor deleted here.
            if (!device->isSequential())
                device->seek(0);
            data = device->readAll();
        } else if (value.metaType().id() == QMetaType::QByteArray) {
            data = value.toByteArray();
        } else {
            // UTF-8 is what writeBlob() declares as the source of text; a binary blob receives the
            // same bytes unconverted.
            data = toText(value).toUtf8();
        }
        *reinterpret_cast<ISC_QUAD*>(p) = writeBlob(att, tr, data, text, c.charSet, st);
        return;
    }
    default:
        // Types without a case cannot be written, although read() returns them as raw bytes.
        conversionError(label.text(), c, value);
    }
}

} // namespace fbvalues
