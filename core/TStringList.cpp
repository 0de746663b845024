#include "core/TStringList.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

const QString LineBreak = QStringLiteral("\r\n");

QString decodeAscii(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = QChar(b < 0x80 ? b : u'?');
    }
    return out;
}

QByteArray encodeAscii(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    }
    return out;
}

QByteArray preamble(TEncoding e)
{
    switch (e) {
    case TEncoding::UTF8: return QByteArray("\xEF\xBB\xBF", 3);
    case TEncoding::Unicode: return QByteArray("\xFF\xFE", 2);
    case TEncoding::BigEndianUnicode: return QByteArray("\xFE\xFF", 2);
    default: return QByteArray();
    }
}

QString decodeText(QByteArrayView bytes, TEncoding e)
{
    switch (e) {
    case TEncoding::Auto:
    case TEncoding::ANSI: return AnsiToString(bytes);
    case TEncoding::ASCII: return decodeAscii(bytes);
    case TEncoding::UTF8: return QString::fromUtf8(bytes);
    case TEncoding::Unicode: return QStringDecoder(QStringConverter::Utf16LE)(bytes);
    case TEncoding::BigEndianUnicode: return QStringDecoder(QStringConverter::Utf16BE)(bytes);
    case TEncoding::UTF7: return QStringDecoder("UTF-7")(bytes);
    }
    return QString();
}

QByteArray encodeText(const QString& text, TEncoding e)
{
    switch (e) {
    case TEncoding::Auto:
    case TEncoding::ANSI: return StringToAnsi(text);
    case TEncoding::ASCII: return encodeAscii(text);
    case TEncoding::UTF8: return text.toUtf8();
    case TEncoding::Unicode: return QStringEncoder(QStringConverter::Utf16LE)(text);
    case TEncoding::BigEndianUnicode: return QStringEncoder(QStringConverter::Utf16BE)(text);
    case TEncoding::UTF7: return QStringEncoder("UTF-7")(text);
    }
    return QByteArray();
}

// The encoding of bytes read: a byte-order mark wins when none is given; a given encoding skips its
// own mark. Returns the length of the mark.
qsizetype detectEncoding(QByteArrayView bytes, TEncoding& e)
{
    if (e == TEncoding::Auto) {
        for (TEncoding c : {TEncoding::UTF8, TEncoding::Unicode, TEncoding::BigEndianUnicode}) {
            if (bytes.startsWith(preamble(c))) {
                e = c;
                return preamble(c).size();
            }
        }
        e = TEncoding::ANSI;
        return 0;
    }
    const QByteArray p = preamble(e);
    return (!p.isEmpty() && bytes.startsWith(p)) ? p.size() : 0;
}

bool isBlank(QChar c) { return c.unicode() <= 32; }

// The text with every character case-folded one by one, the folding that a case-insensitive
// QString::compare applies; comparing such keys exactly orders as that compare does, only faster.
QString foldedKey(const QString& s)
{
    QString out(s.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(p[i], p[i + 1]));
            d[i] = QChar::highSurrogate(f);
            d[i + 1] = QChar::lowSurrogate(f);
            ++i;
        } else {
            d[i] = char16_t(QChar::toCaseFolded(char32_t(p[i])));
        }
    }
    return out;
}

QString quoted(const QString& s, QChar quote)
{
    QString out;
    out.reserve(s.size() + 2);
    out += quote;
    for (QChar c : s) {
        out += c;
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}

QString joinDelimited(const QStringList& lines, QChar delimiter, QChar quote, bool strict)
{
    if (lines.size() == 1 && lines.front().isEmpty())
        return quote.isNull() ? QString() : QString(2, quote);
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& s = lines[i];
        bool needQuote = false;
        if (!quote.isNull()) {
            for (QChar c : s) {
                if (c == quote || c == delimiter || (!strict && isBlank(c))) {
                    needQuote = true;
                    break;
                }
            }
        }
        if (i > 0)
            out += delimiter;
        out += needQuote ? quoted(s, quote) : s;
    }
    return out;
}

QStringList splitDelimited(const QString& text, QChar delimiter, QChar quote, bool strict)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        if (!strict)
            while (i < n && isBlank(text[i]))
                ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (!quote.isNull() && text[i] == quote) {
            // A quoted item: doubled quotes inside stand for one; an open quote runs to the end.
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != delimiter && (strict || !isBlank(text[i])))
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            if (i + 1 == n)
                items.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return items;
}

} // namespace

TStringList::TStringList(std::initializer_list<QString> lines) : m_strings(lines) {}

TStringList::TStringList(const QStringList& lines) : m_strings(lines) {}

void TStringList::checkIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("Индекс списка вне допустимых границ (%1)").arg(Index));
}

void TStringList::checkNotSorted() const
{
    if (m_sorted)
        throw Exception(QStringLiteral("Операция недопустима для отсортированного списка"));
}

const QString& TStringList::Strings(int Index) const
{
    checkIndex(Index);
    return m_strings[Index];
}

void TStringList::SetStrings(int Index, const QString& S)
{
    checkNotSorted();
    checkIndex(Index);
    m_strings[Index] = S;
}

QVariant TStringList::Objects(int Index) const
{
    checkIndex(Index);
    return m_objects.isEmpty() ? QVariant() : m_objects[Index];
}

void TStringList::SetObjects(int Index, const QVariant& Object)
{
    checkIndex(Index);
    if (m_objects.isEmpty()) {
        if (!Object.isValid())
            return;
        m_objects.resize(m_strings.size());
    }
    m_objects[Index] = Object;
}

int TStringList::CompareStrings(const QString& S1, const QString& S2) const
{
    return QString::compare(S1, S2, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool TStringList::Find(const QString& S, int& Index) const
{
    int lo = 0, hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (CompareStrings(m_strings[mid], S) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    Index = lo;
    return lo < Count() && CompareStrings(m_strings[lo], S) == 0;
}

int TStringList::findUpper(const QString& S) const
{
    int lo = 0, hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (CompareStrings(m_strings[mid], S) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void TStringList::insertItem(int Index, const QString& S, const QVariant& Object)
{
    m_strings.insert(Index, S);
    if (!m_objects.isEmpty())
        m_objects.insert(Index, Object);
    else if (Object.isValid()) {
        m_objects.resize(m_strings.size());
        m_objects[Index] = Object;
    }
}

int TStringList::Add(const QString& S)
{
    return AddObject(S, QVariant());
}

int TStringList::AddObject(const QString& S, const QVariant& Object)
{
    int index = Count();
    if (m_sorted) {
        if (Find(S, index)) {
            switch (m_duplicates) {
            case TDuplicates::dupIgnore:
                return index;
            case TDuplicates::dupError:
                throw Exception(QStringLiteral("Список строк не допускает повторов: \"%1\"").arg(S));
            case TDuplicates::dupAccept:
                index = findUpper(S);
                break;
            }
        }
    }
    insertItem(index, S, Object);
    return index;
}

int TStringList::AddPair(const QString& Name, const QString& Value)
{
    return Add(Name + m_nameValueSeparator + Value);
}

void TStringList::addMany(const QStringList& Lines, const QList<QVariant>* Objects)
{
    if (Lines.isEmpty())
        return;
    const bool withObjects = Objects && std::any_of(Objects->begin(), Objects->end(),
                                                    [](const QVariant& v) { return v.isValid(); });
    if (withObjects && m_objects.isEmpty())
        m_objects.resize(m_strings.size());
    if (!m_sorted) {
        m_strings.append(Lines);
        if (withObjects)
            m_objects.append(*Objects);
        else if (!m_objects.isEmpty())
            m_objects.resize(m_strings.size());
        return;
    }
    if (Lines.size() == 1) {
        AddObject(Lines.front(), withObjects ? Objects->front() : QVariant());
        return;
    }
    // Many lines into a sorted list: one stable sort instead of an insertion each, with the
    // outcome of adding them one by one (a duplicate of a line already there, or of an earlier
    // new line, is ignored or refused).
    if (m_duplicates == TDuplicates::dupError) {
        const std::vector<int> fresh = sortedOrder(Lines);
        for (size_t k = 0; k < fresh.size(); ++k) {
            const QString& line = Lines[fresh[k]];
            int at = 0;
            if ((k > 0 && CompareStrings(Lines[fresh[k - 1]], line) == 0) || Find(line, at))
                throw Exception(QStringLiteral("Список строк не допускает повторов: \"%1\"").arg(line));
        }
    }
    const int oldCount = Count();
    m_strings.append(Lines);
    if (withObjects)
        m_objects.append(*Objects);
    else if (!m_objects.isEmpty())
        m_objects.resize(m_strings.size());
    const std::vector<int> order = sortedOrder(m_strings);
    QStringList strings;
    QList<QVariant> objects;
    strings.reserve(order.size());
    if (!m_objects.isEmpty())
        objects.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        if (m_duplicates == TDuplicates::dupIgnore && i >= oldCount && !strings.isEmpty()
            && CompareStrings(strings.back(), m_strings[i]) == 0)
            continue;
        strings.append(m_strings[i]);
        if (!m_objects.isEmpty())
            objects.append(m_objects[i]);
    }
    m_strings = std::move(strings);
    m_objects = std::move(objects);
}

void TStringList::replaceWith(const QStringList& Lines)
{
    // A refused duplicate leaves the list as it was.
    const QStringList oldStrings = m_strings;
    const QList<QVariant> oldObjects = m_objects;
    Clear();
    try {
        addMany(Lines, nullptr);
    } catch (...) {
        m_strings = oldStrings;
        m_objects = oldObjects;
        throw;
    }
}

void TStringList::AddStrings(const TStringList& Strings)
{
    const TStringList source = Strings; // may be this list
    addMany(source.m_strings, source.m_objects.isEmpty() ? nullptr : &source.m_objects);
}

void TStringList::AddStrings(const QStringList& Strings)
{
    addMany(Strings, nullptr);
}

void TStringList::Insert(int Index, const QString& S)
{
    InsertObject(Index, S, QVariant());
}

void TStringList::InsertObject(int Index, const QString& S, const QVariant& Object)
{
    checkNotSorted();
    if (Index < 0 || Index > Count())
        throw Exception(QStringLiteral("Индекс списка вне допустимых границ (%1)").arg(Index));
    insertItem(Index, S, Object);
}

void TStringList::Delete(int Index)
{
    checkIndex(Index);
    m_strings.removeAt(Index);
    if (!m_objects.isEmpty())
        m_objects.removeAt(Index);
}

void TStringList::Clear()
{
    m_strings.clear();
    m_objects.clear();
}

void TStringList::Exchange(int Index1, int Index2)
{
    checkNotSorted();
    checkIndex(Index1);
    checkIndex(Index2);
    m_strings.swapItemsAt(Index1, Index2);
    if (!m_objects.isEmpty())
        m_objects.swapItemsAt(Index1, Index2);
}

void TStringList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    checkNotSorted();
    checkIndex(CurIndex);
    checkIndex(NewIndex);
    m_strings.move(CurIndex, NewIndex);
    if (!m_objects.isEmpty())
        m_objects.move(CurIndex, NewIndex);
}

void TStringList::Assign(const TStringList& Source)
{
    if (&Source != this)
        *this = Source;
}

int TStringList::IndexOf(const QString& S) const
{
    if (m_sorted) {
        int index = -1;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(m_strings[i], S) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const QVariant& Object) const
{
    if (m_objects.isEmpty())
        return Object.isValid() || m_strings.isEmpty() ? -1 : 0;
    return int(m_objects.indexOf(Object));
}

QString TStringList::Names(int Index) const
{
    const QString& s = Strings(Index);
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p < 0 ? QString() : s.left(p);
}

QString TStringList::ValueFromIndex(int Index) const
{
    if (Index < 0)
        return QString();
    const QString& s = Strings(Index);
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p < 0 ? QString() : s.mid(p + 1);
}

void TStringList::SetValueFromIndex(int Index, const QString& Value)
{
    if (Value.isEmpty()) {
        if (Index >= 0)
            Delete(Index);
        return;
    }
    if (Index < 0) {
        Add(m_nameValueSeparator + Value);
        return;
    }
    const QString line = Names(Index) + m_nameValueSeparator + Value;
    if (m_sorted) {
        // A sorted list keeps its order: the line moves to its place.
        const QVariant object = Objects(Index);
        Delete(Index);
        AddObject(line, object);
    } else {
        m_strings[Index] = line;
    }
}

int TStringList::IndexOfName(const QString& Name) const
{
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = m_strings[i];
        const qsizetype p = s.indexOf(m_nameValueSeparator);
        if (p >= 0 && QStringView(s).left(p).compare(Name, cs) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Values(const QString& Name) const
{
    const int i = IndexOfName(Name);
    return i < 0 ? QString() : m_strings[i].mid(m_strings[i].indexOf(m_nameValueSeparator) + 1);
}

void TStringList::SetValues(const QString& Name, const QString& Value)
{
    const int i = IndexOfName(Name);
    if (Value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = Name + m_nameValueSeparator + Value;
    if (i < 0) {
        Add(line);
    } else if (m_sorted) {
        const QVariant object = Objects(i);
        Delete(i);
        AddObject(line, object);
    } else {
        m_strings[i] = line;
    }
}

QString TStringList::Text() const
{
    qsizetype total = 0;
    for (const QString& s : m_strings)
        total += s.size() + 2;
    QString out;
    out.reserve(total);
    for (const QString& s : m_strings) {
        out += s;
        out += LineBreak;
    }
    return out;
}

void TStringList::SetText(const QString& Text)
{
    QStringList lines;
    const qsizetype n = Text.size();
    const QChar* p = Text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(Text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(Text.mid(start));
    replaceWith(lines);
}

QString TStringList::DelimitedText() const
{
    return joinDelimited(m_strings, m_delimiter, m_quoteChar, m_strictDelimiter);
}

void TStringList::SetDelimitedText(const QString& Text)
{
    replaceWith(splitDelimited(Text, m_delimiter, m_quoteChar, m_strictDelimiter));
}

QString TStringList::CommaText() const
{
    return joinDelimited(m_strings, u',', u'"', false);
}

void TStringList::SetCommaText(const QString& Text)
{
    replaceWith(splitDelimited(Text, u',', u'"', false));
}

void TStringList::SetSorted(bool Value)
{
    if (Value == m_sorted)
        return;
    if (Value)
        Sort();
    m_sorted = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (Value == m_caseSensitive)
        return;
    m_caseSensitive = Value;
    if (m_sorted) {
        m_sorted = false;
        Sort();
        m_sorted = true;
    }
}

std::vector<int> TStringList::sortedOrder(const QStringList& Lines) const
{
    std::vector<int> order(Lines.size());
    std::iota(order.begin(), order.end(), 0);
    if (m_caseSensitive) {
        std::stable_sort(order.begin(), order.end(),
                         [&Lines](int a, int b) { return QString::compare(Lines[a], Lines[b]) < 0; });
    } else {
        std::vector<QString> keys;
        keys.reserve(Lines.size());
        for (const QString& line : Lines)
            keys.push_back(foldedKey(line));
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return QString::compare(keys[a], keys[b]) < 0; });
    }
    return order;
}

void TStringList::applyOrder(const std::vector<int>& order)
{
    QStringList strings;
    strings.reserve(order.size());
    for (int i : order)
        strings.append(m_strings[i]);
    if (!m_objects.isEmpty()) {
        QList<QVariant> objects;
        objects.reserve(order.size());
        for (int i : order)
            objects.append(m_objects[i]);
        m_objects = std::move(objects);
    }
    m_strings = std::move(strings);
}

void TStringList::Sort()
{
    if (m_sorted || Count() < 2)
        return;
    applyOrder(sortedOrder(m_strings));
}

void TStringList::CustomSort(const TStringListSortCompare& Compare)
{
    if (m_sorted || Count() < 2)
        return;
    // The comparer sees the list unchanged while the order is worked out.
    std::vector<int> order(m_strings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this, &Compare](int a, int b) { return Compare(*this, a, b) < 0; });
    applyOrder(order);
}

void TStringList::LoadFromFile(const QString& FileName, TEncoding Encoding)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(FileName, file.errorString()));
    LoadFromStream(file, Encoding);
}

void TStringList::LoadFromStream(QIODevice& Stream, TEncoding Encoding)
{
    const QByteArray bytes = Stream.readAll();
    TEncoding e = Encoding;
    const qsizetype skip = detectEncoding(bytes, e);
    const QString text = decodeText(QByteArrayView(bytes).sliced(skip), e);
    SetText(text);
    m_encoding = e;
}

void TStringList::SaveToStream(QIODevice& Stream, TEncoding Encoding) const
{
    const TEncoding e = Encoding == TEncoding::Auto ? m_encoding : Encoding;
    QByteArray bytes = m_writeBOM ? preamble(e) : QByteArray();
    bytes += encodeText(Text(), e);
    if (Stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Ошибка записи списка строк: %1").arg(Stream.errorString()));
}

void TStringList::SaveToFile(const QString& FileName, TEncoding Encoding) const
{
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Не удалось создать файл \"%1\": %2").arg(FileName, file.errorString()));
    SaveToStream(file, Encoding);
    if (!file.commit())
        throw Exception(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(FileName, file.errorString()));
}
