// The string list of the whole code base: ordered lines, each with an optional object value,
// name=value access, delimited and comma text, optional sorting, and text files in a chosen
// encoding (Windows-1251 unless a byte-order mark or the caller says otherwise).
//
// A small value type: copying a list copies its lines and objects. The object of a line is a
// QVariant (a record id, an image index, a variable's value ...), so a list owns nothing that
// could dangle and needs no freeing of its objects.
#ifndef CORE_TSTRINGLIST_H
#define CORE_TSTRINGLIST_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <vector>

class QIODevice;

// Encodings of list text in files and streams. Auto (loading only): a byte-order mark of UTF-8 or
// UTF-16 decides, else the list's ANSI code page.
enum class TEncoding { Auto, ANSI, ASCII, UTF8, Unicode, BigEndianUnicode, UTF7 };

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
using TStrings = TStringList;

// Compares the lines Index1 and Index2 of List: negative, 0 or positive.
using TStringListSortCompare = std::function<int(const TStringList& List, int Index1, int Index2)>;

class TStringList
{
public:
    TStringList() = default;
    TStringList(std::initializer_list<QString> lines);
    explicit TStringList(const QStringList& lines);

    int Count() const { return int(m_strings.size()); }
    bool IsEmpty() const { return m_strings.isEmpty(); }

    // Index checks throw Exception for an index outside 0..Count()-1.
    const QString& Strings(int Index) const;
    const QString& operator[](int Index) const { return Strings(Index); }
    // Not allowed on a sorted list.
    void SetStrings(int Index, const QString& S);
    QVariant Objects(int Index) const;
    void SetObjects(int Index, const QVariant& Object);

    // Appends (or, when sorted, inserts in order obeying Duplicates); returns the index of the line,
    // for an ignored duplicate the index of the line already there.
    int Add(const QString& S);
    int AddObject(const QString& S, const QVariant& Object);
    int AddPair(const QString& Name, const QString& Value);
    void AddStrings(const TStringList& Strings);
    void AddStrings(const QStringList& Strings);
    // Not allowed on a sorted list.
    void Insert(int Index, const QString& S);
    void InsertObject(int Index, const QString& S, const QVariant& Object);
    void Delete(int Index);
    void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    // Lines, objects and settings of Source (the same as copying).
    void Assign(const TStringList& Source);

    // Compares with the list's case rule; a sorted list is searched by halves.
    int IndexOf(const QString& S) const;
    int IndexOfObject(const QVariant& Object) const;
    // Binary search of a sorted list: true when found; Index is the first equal line or where S
    // would be inserted.
    bool Find(const QString& S, int& Index) const;

    // name=value lines.
    QString Names(int Index) const;
    QString ValueFromIndex(int Index) const;
    // An empty value deletes the line.
    void SetValueFromIndex(int Index, const QString& Value);
    // First line whose name equals Name by the list's case rule, -1 when none.
    int IndexOfName(const QString& Name) const;
    QString Values(const QString& Name) const;
    // Replaces the value of the first line named Name, adds a line when none; an empty Value
    // deletes the line.
    void SetValues(const QString& Name, const QString& Value);
    QChar NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(QChar C) { m_nameValueSeparator = C; }

    // Every line followed by CR LF. Setting splits at CR LF, LF or CR; a final line break makes no
    // empty line.
    QString Text() const;
    void SetText(const QString& Text);

    // Lines joined by Delimiter, quoted with QuoteChar where needed. Unless StrictDelimiter,
    // blanks and control characters separate items too and are skipped around them.
    QString DelimitedText() const;
    void SetDelimitedText(const QString& Text);
    // DelimitedText with ",", '"' and StrictDelimiter off.
    QString CommaText() const;
    void SetCommaText(const QString& Text);
    QChar Delimiter() const { return m_delimiter; }
    void SetDelimiter(QChar C) { m_delimiter = C; }
    QChar QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(QChar C) { m_quoteChar = C; }
    bool StrictDelimiter() const { return m_strictDelimiter; }
    void SetStrictDelimiter(bool Value) { m_strictDelimiter = Value; }

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates Value) { m_duplicates = Value; }
    // Off by default: lines compare without regard to case (Unicode case folding, the same for
    // Cyrillic as for Latin letters).
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool Value);
    // Compares two texts by the list's case rule.
    int CompareStrings(const QString& S1, const QString& S2) const;
    // Both do nothing on a list that is already sorted; the sort is stable.
    void Sort();
    void CustomSort(const TStringListSortCompare& Compare);

    // Reads every line of the file or the rest of the stream, replacing the lines. The encoding
    // found or given is remembered for the next save without an encoding.
    void LoadFromFile(const QString& FileName, TEncoding Encoding = TEncoding::Auto);
    void LoadFromStream(QIODevice& Stream, TEncoding Encoding = TEncoding::Auto);
    // Writes Text; Auto means the encoding of the last load (ANSI when none). A byte-order mark
    // precedes UTF text when WriteBOM. The file is replaced only once all of it is written.
    void SaveToFile(const QString& FileName, TEncoding Encoding = TEncoding::Auto) const;
    void SaveToStream(QIODevice& Stream, TEncoding Encoding = TEncoding::Auto) const;
    TEncoding Encoding() const { return m_encoding; }
    bool WriteBOM() const { return m_writeBOM; }
    void SetWriteBOM(bool Value) { m_writeBOM = Value; }

    QStringList toStringList() const { return m_strings; }

private:
    void checkIndex(int Index) const;
    void checkNotSorted() const;
    void insertItem(int Index, const QString& S, const QVariant& Object);
    // Adds many lines at once: in order, or merged by one sort when the list is sorted.
    void addMany(const QStringList& Lines, const QList<QVariant>* Objects);
    // Clear and addMany, restoring the old lines when a duplicate is refused.
    void replaceWith(const QStringList& Lines);
    // Stable order of Lines by the list's case rule, as indexes.
    std::vector<int> sortedOrder(const QStringList& Lines) const;
    void applyOrder(const std::vector<int>& Order);
    int findUpper(const QString& S) const;

    QStringList m_strings;
    // Empty until the first object is set, then one per line.
    QList<QVariant> m_objects;
    QChar m_nameValueSeparator = u'=';
    QChar m_delimiter = u',';
    QChar m_quoteChar = u'"';
    bool m_strictDelimiter = false;
    bool m_sorted = false;
    TDuplicates m_duplicates = TDuplicates::dupIgnore;
    bool m_caseSensitive = false;
    bool m_writeBOM = true;
    TEncoding m_encoding = TEncoding::ANSI;
};

#endif // CORE_TSTRINGLIST_H
