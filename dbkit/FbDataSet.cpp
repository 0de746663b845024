/*
 * Feeds a dataset from a Firebird cursor. InternalOpen executes the query, derives the field
 * definitions from its columns and gives the dataset a TFbQueryStorage, which pulls rows from the
 * same query on demand. Rows come either one by one through the query or in bulk through
 * TFbRowReader; both ways end in StoreRow, which decodes the raw message buffer straight into the
 * storage. While rows are outstanding the dataset is registered with the transaction, so that the
 * rest can be fetched before the cursor is lost.
 */
#include "dbkit/FbDataSet.h"

#include "core/Exception.h"
#include "dbkit/FbRowReader.h"
#include "dbkit/FbValues_p.h"
#include "services/LogFileUnit.h"

#include <algorithm>
#include <utility>

namespace {

// The index is the exponent, 0 to 18; the next power would not fit into 64 bits.
constexpr qint64 kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL,
    100000000LL, 1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL,
    100000000000000LL, 1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
    1000000000000000000LL};

// Days from the server's day zero (1858-11-17) to the platform's (1899-12-30).
constexpr qint64 kDayShift = 15018;

// Milliseconds since the platform's day zero. The server counts time in ten-thousandths of a
// second, so a tenth of it is milliseconds: day 15019 at 01:00 (36000000) gives 86400000 + 3600000
// = 90000000.
qint64 storedMs(ISC_DATE date, ISC_TIME time)
{
    return (qint64(date) - kDayShift) * 86400000LL + qint64(time / 10);
}

// Any type other than the two shorter ones is read as 64 bits, so callers check isInteger first.
qint64 rawInteger(const TFbColumn& c, const unsigned char* p)
{
    switch (c.sqlType) {
    case fbShort: return *reinterpret_cast<const qint16*>(p);
    case fbLong: return *reinterpret_cast<const qint32*>(p);
    default: return *reinterpret_cast<const qint64*>(p);
    }
}

bool isInteger(unsigned type) { return type == fbShort || type == fbLong || type == fbInt64; }

// UTF-8 of the message into UTF-16 without a QString on the way (at most maxChars characters).
void storeUtf8(TDataStorage& storage, int slot, int col, const char* s, qsizetype n, int maxChars)
{
    char16_t buffer[1024];
    // Each byte gives at most one UTF-16 unit, so up to 512 bytes fit into the buffer without a
    // check in the loop. Longer text goes to the general decoder.
    if (n <= qsizetype(std::size(buffer)) / 2) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
        const unsigned char* end = p + n;
        qsizetype out = 0;
        bool valid = true;
        while (p < end) {
            const unsigned char b = *p;
            if (b < 0x80) {
                buffer[out++] = b;
                // Lead bytes C0 and C1 could only encode ASCII in two bytes, which UTF-8 forbids,
                // so they fall through to the last branch.
                ++p;
            } else if ((b & 0xE0) == 0xC0 && p + 1 < end && (p[1] & 0xC0) == 0x80 && b >= 0xC2) {
                buffer[out++] = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
            } else if ((b & 0xF0) == 0xE0 && p + 2 < end && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
                // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC, the euro sign. Values
                // below 0x800 are overlong forms and D800 to DFFF are surrogates; neither is valid
                // in UTF-8.
                const char16_t ch = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                if (ch < 0x800 || (ch >= 0xD800 && ch <= 0xDFFF)) {
                    valid = false;
                    break;
                }
                buffer[out++] = ch;
                p += 3;
            } else {
                valid = false;  // four-byte sequences and anything odd: the general decoder
                break;
            }
        }
        if (valid) {
            // A CHAR column arrives padded with blanks to its full byte length. With four bytes
            // per character, a CHAR(10) of ASCII text brings 40 characters, and the cut leaves the
            // declared 10.
            storage.SetString(slot, col, QStringView(buffer, std::min<qsizetype>(out, maxChars)));
            return;
        }
    }
    // Starts again from the first byte, whatever the loop had already converted; invalid bytes
    // become replacement characters.
    QString text = QString::fromUtf8(s, n);
    if (text.size() > maxChars)
        text.truncate(maxChars);
    storage.SetString(slot, col, text);
}

} // namespace

// ---- TFbDataSet

TFbDataSet::TFbDataSet(QObject* owner) : TFbDataSet(nullptr, owner) {}

// The dataset and the storage it opens work on this one query object, so its cursor position is
// shared between them.
TFbDataSet::TFbDataSet(TFbTransaction* transaction, QObject* owner)
    : TDataSet(owner), m_query(new TFbQuery(transaction, this))
{
}

// Events go first, so that closing calls no handler of an owner that may be half destroyed.
// Closing must happen here, since InternalClose of this class is out of reach once the base
// destructor runs, and its exception is logged because none may leave a destructor.
TFbDataSet::~TFbDataSet()
{
    ClearEvents();
    if (m_listening)
        m_listening->removeUser(this);
    if (Active()) {
        try {
            Close();
        } catch (...) {
            LogCurrentException(QStringLiteral("TFbDataSet: closing in the destructor"));
        }
    }
}

// Closes an open dataset before the change, as its cursor lives in the old transaction. Setting
// the same transaction again leaves the dataset open.
void TFbDataSet::SetTransaction(TFbTransaction* transaction)
{
    if (transaction == Transaction())
        return;
    if (Active())
        Close();
    m_query->setTransaction(transaction);
}

// The same text again changes nothing and keeps an open dataset open; a different text closes it
// first.
void TFbDataSet::SetSQL(const QString& sql)
{
    if (sql == m_query->sql())
        return;
    if (Active())
        Close();
    m_query->setSQL(sql);
}

// Goes through SetSQL, so adding a line to an open dataset closes it.
void TFbDataSet::AddSQL(const QString& line)
{
    SetSQL(m_query->sql().isEmpty() ? line : m_query->sql() + u'\n' + line);
}

// Runs the statement without opening the dataset: no fields or storage are made, and a cursor the
// statement may have opened is closed at once.
void TFbDataSet::ExecQuery()
{
    if (Active())
        Close();
    m_query->execute();
    m_query->close();
}

// Chooses the field type that StoreRow later has to fill. Text in the OCTETS character set is
// binary and becomes bytes, not a string.
TFieldDef TFbDataSet::FieldDefOf(const TFbColumn& c)
{
    const QString name = c.alias.isEmpty() ? c.name : c.alias;
    switch (c.sqlType) {
    case fbVarying:
    case fbText:
        if (c.charSet == unsigned(fbvalues::kOctets))
            return TFieldDef(name, c.sqlType == fbText ? ftBytes : ftVarBytes, int(c.length));
        return TFieldDef(name, ftString, c.charLength());
    case fbShort:
    case fbLong:
    case fbInt64:
        if (c.scale == 0)
            return TFieldDef(name, c.sqlType == fbShort ? ftSmallint : c.sqlType == fbLong ? ftInteger : ftLargeint);
        // Up to four decimals fit the fixed-point form of Currency exactly: a 32-bit column of
        // scale -2 becomes ftBCD with size 2 and precision 9. A scale of -6 has too many and
        // becomes a float.
        if (c.scale >= -4) {
            TFieldDef def(name, ftBCD, -c.scale);
            // The number of digits that every value of this width can hold: 16 bits end at 32767,
            // which leaves four full digits.
            def.Precision = c.sqlType == fbShort ? 4 : c.sqlType == fbLong ? 9 : 18;
            return def;
        }
        return TFieldDef(name, ftFloat);
    case fbFloat:
    case fbDouble:
    case fbDFloat:
        return TFieldDef(name, ftFloat);
    case fbDate:
        return TFieldDef(name, ftDate);
    case fbTime:
        return TFieldDef(name, ftTime);
    case fbTimestamp:
        return TFieldDef(name, ftDateTime);
    case fbBoolean:
        return TFieldDef(name, ftBoolean);
    case fbBlob:
        return TFieldDef(name, c.subType == isc_blob_text ? ftMemo : ftBlob);
    default:
        return TFieldDef(name, ftBytes, int(c.length));
    }
}

void TFbDataSet::InternalOpen()
{
    m_query->execute();
    TFieldDefs defs;
    const int count = m_query->fieldCount();
    for (int i = 0; i < count; ++i) {
        TFieldDef def = FieldDefOf(m_query->field(i));
        // Two columns of one name (a join) keep both: the second gets a number.
        QString name = def.Name;
        // Three columns named ID become ID, ID_1 and ID_2. The count goes on until the name is
        // free, so a real column ID_1 that came earlier is not hit.
        for (int n = 1; defs.IndexOf(name) >= 0; ++n)
            name = def.Name + u'_' + QString::number(n);
        def.Name = name;
        defs.Add(def);
    }
    FieldDefs() = defs;
    // The storage gets the same definitions in the same order as the query's columns; StoreRow
    // matches them by index alone.
    auto storage = std::make_shared<TFbQueryStorage>(defs, m_query);
    // Rows the storage holds become records when the dataset opens, in place of its own first block.
    if (const int rows = std::exchange(m_openRows, 0); rows > 0)
        storage->FetchMore(rows);
    SetStorage(std::move(storage));
    // A cursor already read to its end needs nothing more from the transaction, so the dataset
    // registers only while rows are left.
    if (!m_query->eof() && m_query->transaction()) {
        m_listening = m_query->transaction();
        m_listening->addUser(this, true);
    }
}

// Leaves the transaction's list before the cursor closes, so a later end of the transaction no
// longer reaches this dataset.
void TFbDataSet::InternalClose()
{
    if (m_listening) {
        m_listening->removeUser(this);
        m_listening = nullptr;
    }
    m_query->close();
}

// Reads all remaining rows into memory while the cursor still exists, so the dataset stays usable
// after the transaction. The flag stops a nested call from fetching again.
void TFbDataSet::transactionEnding()
{
    if (m_fetchingRest)
        return;
    m_fetchingRest = true;
    try {
        if (Active())
            FetchAll();
    } catch (...) {
        // After a failure the dataset stays registered, and with the flag lowered a later attempt
        // to end the transaction fetches again.
        m_fetchingRest = false;
        throw;
    }
    m_fetchingRest = false;
    if (m_listening) {
        m_listening->removeUser(this);
        m_listening = nullptr;
    }
}

// ---- TFbQueryStorage

TFbQueryStorage::TFbQueryStorage(const TFieldDefs& columns, TFbQuery* query)
    : TMemoryStorage(columns), m_query(query), m_reader(std::make_unique<TFbRowReader>(*query))
{
    // Only rows that are complete in the message may go through the reader. Blob, array and quad
    // columns carry just an id, whose content takes further calls to the server.
    m_overlap = true;
    for (const TFbColumn& c : query->columns())
        m_overlap = m_overlap && c.sqlType != fbBlob && c.sqlType != fbArray && c.sqlType != fbQuad;
    // The reader's rows are of this cursor: they go with it.
    m_cursorClosing = QObject::connect(query, &TFbQuery::cursorClosing, [this] { m_reader->Stop(); });
}

TFbQueryStorage::~TFbQueryStorage()
{
    // The connection has no context object that would end it, and its lambda holds this; a query
    // that outlives the storage would otherwise call into freed memory.
    QObject::disconnect(m_cursorClosing);
}

// A running reader may still hold rows that are not stored, so the query's own end counts only
// when the reader is idle.
bool TFbQueryStorage::FetchedAll() const
{
    if (m_reader->Active())
        return false;
    return !m_query || !m_query->isOpen() || m_query->eof();
}

// Appends rows and returns how many. A running reader has to be drained first, because the cursor
// is in its hands until then.
int TFbQueryStorage::FetchMore(int maxRows)
{
    if (m_reader->Active())
        return TakeRead(maxRows, true);
    if (FetchedAll())
        return 0;
    // A few thousand rows come faster one after the other than through a thread.
    if (m_overlap && maxRows >= 10000) {
        m_reader->Start(maxRows);
        return TakeRead(maxRows, true);
    }
    int got = 0;
    // The query already stands on an unread row, so each round stores before it moves on. The last
    // next either finds the end or leaves the first row of the following block.
    while (got < maxRows && !FetchedAll()) {
        const int slot = AppendSlot();
        StoreRow(*this, slot, *m_query);
        ++got;
        m_query->next();
    }
    return got;
}

// True means a background read is running, false that the caller has to use FetchMore or that
// nothing is left. If the reader already runs, the context and callback of this call are not used.
bool TFbQueryStorage::FetchInBackground(QObject* context, std::function<void()> ready)
{
    if (m_reader->Active())
        return true;
    if (!m_overlap || FetchedAll())
        return false;
    m_reader->Start(-1, context, std::move(ready));
    return true;
}

// Takes what the reader has ready without waiting, which may be no row at all.
int TFbQueryStorage::StoreFetched()
{
    return m_reader->Active() ? TakeRead(0, false) : 0;
}

int TFbQueryStorage::TakeRead(int minRows, bool wait)
{
    TFbQuery& query = *m_query;
    const int got = m_reader->Take(minRows, wait, [this, &query](const unsigned char* row) {
        StoreRow(*this, AppendSlot(), query, row);
    });
    // When the reader has stopped short of the end, the query moves on to a row not yet stored,
    // which is where the loop in FetchMore expects it.
    if (!m_reader->Active() && !query.eof())
        query.next();
    return got;
}

void TFbQueryStorage::StoreRow(TDataStorage& storage, int slot, TFbQuery& query)
{
    StoreRow(storage, slot, query, query.rowBuffer());
}

// Decodes one message by the columns' offsets, without a QVariant for the common types;
// query.decode serves the other pairs of column type and storage kind. The message may be the
// query's own buffer or a row of the reader.
void TFbQueryStorage::StoreRow(TDataStorage& storage, int slot, TFbQuery& query, const unsigned char* msg)
{
    const std::vector<TFbColumn>& columns = query.columns();
    // Guards both sides when the storage has fewer or more columns than the query.
    const int count = std::min(int(columns.size()), storage.ColumnCount());
    for (int col = 0; col < count; ++col) {
        const TFbColumn& c = columns[size_t(col)];
        // The null flag is a 16-bit value beside the data, and anything but 0 means null. The data
        // bytes are then not read.
        if (c.nullable && *reinterpret_cast<const short*>(msg + c.nullOffset)) {
            storage.SetNull(slot, col);
            continue;
        }
        const unsigned char* p = msg + c.offset;
        const TStorageKind kind = storage.Kind(col);
        switch (kind) {
        case TStorageKind::Int:
            if (isInteger(c.sqlType))
                storage.SetInt(slot, col, rawInteger(c, p) * (c.scale > 0 ? kPow10[c.scale] : 1));
            else
                storage.SetInt(slot, col, query.decode(col, msg).toLongLong());
            break;
        case TStorageKind::Currency:
            // Currency is stored as an integer of ten-thousandths: 12.34 in a column of scale -2
            // is 1234, times 10^2 gives 123400. This way no rounding takes place; other types pass
            // through a double and are rounded to the nearest unit.
            if (isInteger(c.sqlType) && c.scale >= -4 && c.scale <= 0)
                storage.SetInt(slot, col, rawInteger(c, p) * kPow10[4 + c.scale]);
            else
                storage.SetInt(slot, col, qint64(std::llround(query.decode(col, msg).toDouble() * 10000)));
            break;
        case TStorageKind::Float:
            // Integers are scaled by a power of ten: 1500000 at scale -6 gives 1.5. The exponent
            // is capped at 18, the end of the table.
            if (c.sqlType == fbDouble || c.sqlType == fbDFloat)
                storage.SetFloat(slot, col, *reinterpret_cast<const double*>(p));
            else if (c.sqlType == fbFloat)
                storage.SetFloat(slot, col, *reinterpret_cast<const float*>(p));
            else if (isInteger(c.sqlType))
                storage.SetFloat(slot, col, c.scale < 0 ? double(rawInteger(c, p)) / double(kPow10[std::min(-c.scale, 18)])
                                                        : double(rawInteger(c, p)) * double(kPow10[std::min(c.scale, 18)]));
            else
                storage.SetFloat(slot, col, query.decode(col, msg).toDouble());
            break;
        case TStorageKind::Bool:
            storage.SetBool(slot, col, c.sqlType == fbBoolean ? *p != 0 : query.decode(col, msg).toBool());
            break;
        case TStorageKind::DateTime:
            // A date alone is stored as its midnight, and a time alone as milliseconds since
            // midnight without the day shift, so 01:00 is 3600000. Other column types have no date
            // form here and give null.
            if (c.sqlType == fbDate) {
                storage.SetInt(slot, col, storedMs(*reinterpret_cast<const ISC_DATE*>(p), 0));
            } else if (c.sqlType == fbTime) {
                storage.SetInt(slot, col, qint64(*reinterpret_cast<const ISC_TIME*>(p) / 10));
            } else if (c.sqlType == fbTimestamp) {
                const ISC_TIMESTAMP* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
                storage.SetInt(slot, col, storedMs(ts->timestamp_date, ts->timestamp_time));
            } else {
                storage.SetNull(slot, col);
            }
            break;
        case TStorageKind::String:
            if (c.sqlType == fbVarying) {
                // A varying value starts with its length in two bytes; the text follows and needs
                // no cut.
                const unsigned short n = *reinterpret_cast<const unsigned short*>(p);
                storeUtf8(storage, slot, col, reinterpret_cast<const char*>(p + 2), n, INT_MAX);
            } else if (c.sqlType == fbText) {
                storeUtf8(storage, slot, col, reinterpret_cast<const char*>(p), qsizetype(c.length), c.charLength());
            } else {
                storage.SetString(slot, col, query.decode(col, msg).toString());
            }
            break;
        case TStorageKind::Bytes: {
            if (c.sqlType == fbVarying) {
                const unsigned short n = *reinterpret_cast<const unsigned short*>(p);
                storage.SetBytes(slot, col, QByteArray(reinterpret_cast<const char*>(p + 2), n));
            } else if (c.sqlType == fbText) {
                // Binary data keeps the full fixed length, as a trailing byte may be part of the
                // value.
                storage.SetBytes(slot, col, QByteArray(reinterpret_cast<const char*>(p), int(c.length)));
            } else {
                const QVariant v = query.decode(col, msg);
                // A value decoded as text is stored as its UTF-8 bytes; other values give their
                // bytes directly.
                storage.SetBytes(slot, col, v.metaType().id() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray());
            }
            break;
        }
        case TStorageKind::None:
            storage.SetNull(slot, col);
            break;
        }
    }
}
