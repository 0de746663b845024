/*
 * Reads and writes INI settings files while leaving the lines that nobody changed as they were. A
 * file is decoded and parsed into an IniDocument of preamble, sections and lines, and saving joins
 * those lines again in the encoding they came in. The typed readers and writers of TCustomIniFile
 * all come down to ReadString and WriteString, which TMemIniFile carries out on the document.
 * TMemIniFile calls refresh before it uses the document and changed after an edit; in TIniFile
 * these reload a file that another writer replaced and save at once, while otherwise edits wait
 * for UpdateFile.
 */
#include "services/IniFiles.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace {

// Found when a file is read and used again when it is written, so that a save does not change the
// encoding unless the text requires it.
enum class IniEncoding { Ansi, Utf8, Utf8Bom, Utf16Le, Utf16Be };

// One line of the file. A line that was read is written back from raw until its value changes; a
// default-made line is a blank one.
struct IniLine
{
    QString raw;      // the line as read, for lines that did not change
    QString key;      // empty for comments, blank lines and other text
    QString value;
    // Set once key and value replace raw. A line added in memory has an empty raw, so its text
    // exists only through this flag.
    bool edited = false;

    bool isPair() const { return !key.isEmpty(); }
    // Only an edited line loses its original spacing: "a = 5" set to 6 becomes "a=6", while its
    // neighbours keep their form.
    QString text() const { return edited ? key + u'=' + quoted(value) : raw; }

    static bool enclosed(const QString& v)
    {
        // The length check keeps a value that is one single quote character from counting as its
        // own pair.
        return v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
    }
    // As Windows reads a value: blanks around it dropped, one pair of enclosing quotes taken off.
    static QString unquoted(const QString& v)
    {
        const QString t = v.trimmed();
        return enclosed(t) ? t.mid(1, t.size() - 2) : t;
    }
    // The counterpart of unquoted: quotes are added just where reading would otherwise lose
    // something. A value with outer blanks gets them, and a value already in quotes gets a second
    // pair, of which reading takes one off again.
    static QString quoted(const QString& v)
    {
        return v.trimmed() != v || enclosed(v) ? u'"' + v + u'"' : v;
    }
};

// A section with its lines in file order, comments and blank lines included. Its name is stored
// trimmed but not case-folded.
struct IniSection
{
    QString name;
    QString header; // raw header line; empty for a new section
    std::vector<IniLine> lines;

    // The first line of the key, -1 when none.
    int find(const QString& folded) const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].isPair() && lines[i].key.toCaseFolded() == folded)
                return int(i);
        }
        return -1;
    }
};

// What a file looked like when it was read or written: a change by another writer shows as a
// different inode (files are replaced whole), size or modification time.
struct FileStamp
{
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;

    // Compares all four fields. Two stamps of a missing file are equal, and a file that was
    // created or deleted since differs in exists.
    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const QString& fileName)
    {
        // If stat fails the stamp stays at its defaults, so a missing file always gives the same
        // stamp.
        FileStamp s;
        struct stat st{};
        if (::stat(QFile::encodeName(fileName).constData(), &st) == 0) {
            s.exists = true;
            s.inode = st.st_ino;
            s.size = st.st_size;
            // Nanoseconds let two writes within one second be told apart, as far as the file
            // system records them.
            s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        return s;
    }
};

// Names are compared in this form, so " Main " and "MAIN" mean the same section. Case folding
// covers Cyrillic letters too.
QString fold(const QString& s) { return s.trimmed().toCaseFolded(); }

} // namespace

// The parsed file and what is needed to write it back. Lines are kept in order because text
// rebuilds the file from them, so look-ups scan instead of using an index.
struct IniDocument
{
    std::vector<IniLine> preamble; // lines before the first section
    std::vector<IniSection> sections;
    IniEncoding encoding = IniEncoding::Ansi;
    // One line ending for the whole file; the default serves documents that start empty.
    QString eol = QStringLiteral("\r\n");
    // Remembers whether the last line was ended, so that saving neither adds nor drops that
    // ending.
    bool finalEol = true;
    // Edits that have not reached the disk. Loading and a successful save clear it.
    bool dirty = false;
    // The state of the file that this document matches; changedOnDisk compares against it.
    FileStamp stamp;

    // Empties the content only: encoding, line ending and stamp remain, so a cleared document is
    // still saved in the form of its file.
    void clear()
    {
        preamble.clear();
        sections.clear();
    }

    // Expects a name that went through fold. Of several sections with one name the first is found,
    // so the keys of the later ones are not seen by the readers.
    int findSection(const QString& folded) const
    {
        for (size_t i = 0; i < sections.size(); ++i) {
            if (sections[i].name.toCaseFolded() == folded)
                return int(i);
        }
        return -1;
    }

    // Replaces the content and sets the line ending from the text. Encoding, stamp and dirty are
    // left to the caller.
    void parse(const QString& text)
    {
        clear();
        const qsizetype firstBreak = text.indexOf(u'\n');
        // The first break decides for the whole file, so a file with mixed endings is saved with
        // one kind. Text without a break gets CR LF.
        eol = firstBreak > 0 && text[firstBreak - 1] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
        if (firstBreak < 0)
            eol = QStringLiteral("\r\n");
        finalEol = text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r');
        QStringList lines = text.split(u'\n');
        // After a final line feed, split yields one more, empty piece that is no line; kept, it
        // would add a blank line at each save.
        if (finalEol && !lines.isEmpty())
            lines.removeLast();
        // Points to where the next line belongs. Adding a section may move the others in memory,
        // so the pointer is set anew right after each push_back.
        std::vector<IniLine>* target = &preamble;
        for (QString raw : lines) {
            if (raw.endsWith(u'\r'))
                raw.chop(1);
            const QString t = raw.trimmed();
            if (t.startsWith(u'[')) {
                qsizetype close = t.indexOf(u']');
                IniSection section;
                // Text after the bracket is not part of the name: "[Main] ; x" gives "Main", and
                // the header keeps the rest. Without a closing bracket the remainder of the line
                // is the name.
                section.name = t.mid(1, close < 0 ? -1 : close - 1).trimmed();
                section.header = raw;
                sections.push_back(std::move(section));
                target = &sections.back().lines;
                continue;
            }
            IniLine line;
            line.raw = raw;
            const qsizetype eq = t.indexOf(u'=');
            // Only the first equals sign divides, so a value may contain more of them. A line that
            // starts with one has no key and stays plain text, as does a line starting with a
            // semicolon.
            if (!t.startsWith(u';') && eq > 0) {
                line.key = t.left(eq).trimmed();
                line.value = IniLine::unquoted(t.mid(eq + 1));
            }
            target->push_back(std::move(line));
        }
    }

    QString text() const
    {
        QStringList lines;
        for (const IniLine& l : preamble)
            lines << l.text();
        for (const IniSection& s : sections) {
            // An empty header marks a section added in memory, as one that was read has at least
            // its bracket there.
            lines << (s.header.isEmpty() ? u'[' + s.name + u']' : s.header);
            for (const IniLine& l : s.lines)
                lines << l.text();
        }
        QString out = lines.join(eol);
        if (finalEol && !lines.isEmpty())
            out += eol;
        return out;
    }

    void decode(const QByteArray& bytes)
    {
        // The byte order marks are tested first, because they settle the encoding; the mark is cut
        // off here and put back by encode.
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            encoding = IniEncoding::Utf8Bom;
            parse(QString::fromUtf8(bytes.mid(3)));
        } else if (bytes.startsWith("\xFF\xFE")) {
            encoding = IniEncoding::Utf16Le;
            parse(QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2)));
        } else if (bytes.startsWith("\xFE\xFF")) {
            encoding = IniEncoding::Utf16Be;
            parse(QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2)));
        } else {
            // Text that is whole UTF-8 with letters beyond ASCII was saved so by an editor; a
            // file of the code page is never that (its letters make no UTF-8 sequences).
            QStringDecoder utf8(QStringConverter::Utf8);
            // The decoding has to run before hasError can tell anything about these bytes.
            const QString text = utf8.decode(bytes);
            const bool beyondAscii = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; });
            // Plain ASCII reads the same either way and counts as Ansi, so letters added later are
            // saved in the code page.
            if (beyondAscii && !utf8.hasError()) {
                encoding = IniEncoding::Utf8;
                parse(text);
            } else {
                encoding = IniEncoding::Ansi;
                parse(AnsiToString(bytes));
            }
        }
    }

    // Not const, because it may switch the encoding; the switch then holds for later saves of this
    // document as well.
    QByteArray encode()
    {
        const QString t = text();
        if (encoding == IniEncoding::Ansi) {
            QByteArray bytes = StringToAnsi(t);
            // Converting back and comparing is how a character that the code page lacks is
            // noticed.
            if (AnsiToString(bytes) == t)
                return bytes;
            // Text the code page cannot hold would be lost: the file becomes UTF-8.
            encoding = IniEncoding::Utf8Bom;
        }
        switch (encoding) {
        case IniEncoding::Utf8:
            return t.toUtf8();
        case IniEncoding::Utf16Le:
            return QByteArray("\xFF\xFE") + QStringEncoder(QStringConverter::Utf16LE).encode(t);
        case IniEncoding::Utf16Be:
            return QByteArray("\xFE\xFF") + QStringEncoder(QStringConverter::Utf16BE).encode(t);
        // Reached for Utf8Bom alone, which includes an Ansi document that was switched just above.
        default:
            return QByteArray("\xEF\xBB\xBF") + t.toUtf8();
        }
    }
};

// --- TCustomIniFile ------------------------------------------------------------------------

TCustomIniFile::TCustomIniFile(const QString& FileName) : FFileName(FileName) {}

TCustomIniFile::~TCustomIniFile() = default;

int TCustomIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default)
{
    // A missing key arrives as empty text, so Default is applied by the conversion and not by
    // ReadString.
    return StrToIntDef(ReadString(Section, Ident, QString()).trimmed(), Default);
}

void TCustomIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

qint64 TCustomIniFile::ReadInt64(const QString& Section, const QString& Ident, qint64 Default)
{
    return StrToInt64Def(ReadString(Section, Ident, QString()).trimmed(), Default);
}

void TCustomIniFile::WriteInt64(const QString& Section, const QString& Ident, qint64 Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default)
{
    // Goes through the integer reader, so any number but 0 is true: "5" reads as true.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QDate TCustomIniFile::ReadDate(const QString& Section, const QString& Name, const QDate& Default)
{
    QDate value;
    const QString text = ReadString(Section, Name, QString());
    // The parsed value is used only when the conversion succeeded; a missing key and unreadable
    // text both give Default.
    return !text.isEmpty() && TryStrToDate(text, value) ? value : Default;
}

void TCustomIniFile::WriteDate(const QString& Section, const QString& Name, const QDate& Value)
{
    WriteString(Section, Name, DateToStr(Value));
}

QDateTime TCustomIniFile::ReadDateTime(const QString& Section, const QString& Name, const QDateTime& Default)
{
    QDateTime value;
    const QString text = ReadString(Section, Name, QString());
    return !text.isEmpty() && TryStrToDateTime(text, value) ? value : Default;
}

void TCustomIniFile::WriteDateTime(const QString& Section, const QString& Name, const QDateTime& Value)
{
    WriteString(Section, Name, DateTimeToStr(Value));
}

QTime TCustomIniFile::ReadTime(const QString& Section, const QString& Name, const QTime& Default)
{
    QTime value;
    const QString text = ReadString(Section, Name, QString());
    return !text.isEmpty() && TryStrToTime(text, value) ? value : Default;
}

void TCustomIniFile::WriteTime(const QString& Section, const QString& Name, const QTime& Value)
{
    WriteString(Section, Name, TimeToStr(Value));
}

double TCustomIniFile::ReadFloat(const QString& Section, const QString& Name, double Default)
{
    const QString text = ReadString(Section, Name, QString()).trimmed();
    if (text.isEmpty())
        return Default;
    double value = 0;
    // The program's own number format is tried first, then a decimal point. With a comma as the
    // separator, "1,5" is read here and "1.5" by the second attempt.
    if (TryStrToFloat(text, value))
        return value;
    TFormatSettings point = FormatSettings;
    point.DecimalSeparator = u'.';
    return TryStrToFloat(text, value, point) ? value : Default;
}

void TCustomIniFile::WriteFloat(const QString& Section, const QString& Name, double Value)
{
    // Writes with a point whatever the program's settings are, so the file does not depend on
    // them. The settings are copied, which leaves the global ones alone.
    TFormatSettings point = FormatSettings;
    point.DecimalSeparator = u'.';
    WriteString(Section, Name, FloatToStr(Value, point));
}

int TCustomIniFile::ReadBinaryStream(const QString& Section, const QString& Name, QIODevice& Value)
{
    // QByteArray::fromHex skips characters that are not hexadecimal digits. With no bytes the
    // stream is left untouched and the answer is 0, otherwise it is the number of bytes written.
    const QByteArray bytes = QByteArray::fromHex(ReadString(Section, Name, QString()).toLatin1());
    if (bytes.isEmpty())
        return 0;
    const qint64 written = Value.write(bytes);
    return written < 0 ? 0 : int(written);
}

void TCustomIniFile::WriteBinaryStream(const QString& Section, const QString& Name, QIODevice& Value)
{
    // Reads from the stream's current position to its end, so a caller positions it first. The
    // bytes 0A FF become "0AFF", one line that an INI value can hold.
    WriteString(Section, Name, QString::fromLatin1(Value.readAll().toHex().toUpper()));
}

bool TCustomIniFile::SectionExists(const QString& Section)
{
    TStringList keys;
    ReadSection(Section, keys);
    // A section that has a header but no keys counts as missing.
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const QString& Section, const QString& Ident)
{
    TStringList keys;
    ReadSection(Section, keys);
    return keys.IndexOf(Ident.trimmed()) >= 0;
}

// --- TMemIniFile ---------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString& FileName) : TCustomIniFile(FileName), m_doc(std::make_unique<IniDocument>())
{
    load();
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::load()
{
    // The stamp is taken before the file is read. A write that falls in between then shows as a
    // difference at the next check, instead of going unnoticed.
    m_doc->stamp = FileStamp::of(FileName());
    m_doc->dirty = false;
    QFile f(FileName());
    // Without a readable file the document starts empty, in the encoding chosen for new files.
    if (FileName().isEmpty() || !f.open(QIODevice::ReadOnly)) {
        m_doc->clear();
        m_doc->encoding = m_utf8WhenNew ? IniEncoding::Utf8Bom : IniEncoding::Ansi;
        return;
    }
    m_doc->decode(f.readAll());
}

void TMemIniFile::SetUtf8WhenNew(bool Value)
{
    m_utf8WhenNew = Value;
    // The constructor has already loaded by now, so the choice is applied afterwards, but only
    // while there is neither a file nor any content whose encoding it would override.
    if (!m_doc->stamp.exists && m_doc->sections.empty() && m_doc->preamble.empty())
        m_doc->encoding = Value ? IniEncoding::Utf8Bom : IniEncoding::Ansi;
}

// Writes the whole document. If a step throws, dirty stays set, so a later UpdateFile tries again.
void TMemIniFile::save()
{
    const QString name = FileName();
    const QByteArray bytes = m_doc->encode();
    // The folder must exist before the temporary file can be created in it.
    QDir().mkpath(QFileInfo(name).absolutePath());
    // Written beside the file under a name of its own and put in its place, so that a reader never
    // sees half a file; the file keeps its permissions.
    QTemporaryFile temp(name + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(true);
    // Flushed before the rename, so that buffered bytes are in the file when it takes the real
    // name.
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush())
        throw Exception(QStringLiteral("Не удалось записать файл настроек %1").arg(name));
    // QTemporaryFile creates its file for the owner alone, so the permissions have to be set in
    // both cases.
    if (QFileInfo::exists(name))
        temp.setPermissions(QFileInfo(name).permissions());
    else
        temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
    // Both names lie in one folder and thus on one file system, which rename needs to replace the
    // target in a single step.
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(name).constData()) != 0)
        throw Exception(QStringLiteral("Не удалось записать файл настроек %1").arg(name));
    // The file now has its final name, so there is nothing left under the temporary one to remove.
    temp.setAutoRemove(false);
    // Taken anew, or the next check would take this save for a change by another writer.
    m_doc->stamp = FileStamp::of(name);
    m_doc->dirty = false;
}

bool TMemIniFile::changedOnDisk() const { return !(FileStamp::of(FileName()) == m_doc->stamp); }

QString TMemIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default)
{
    refresh();
    const int s = m_doc->findSection(fold(Section));
    if (s < 0)
        return Default;
    const IniSection& section = m_doc->sections[size_t(s)];
    const int k = section.find(fold(Ident));
    // A key with nothing after its equals sign exists and gives empty text; Default is for a
    // missing key or section.
    return k < 0 ? Default : section.lines[size_t(k)].value;
}

void TMemIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    const QString key = Ident.trimmed();
    if (key.isEmpty())
        throw Exception(QStringLiteral("Не указан ключ для записи в раздел [%1] файла %2").arg(Section, FileName()));
    // A line break, or a key or section that the file could not tell apart, would change other
    // settings of the file. Refused before anything changes.
    auto breaks = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    if (breaks(Value) || breaks(key) || breaks(Section) || key.contains(u'=') || key.startsWith(u'[')
        || key.startsWith(u';') || Section.contains(u']'))
        throw Exception(QStringLiteral("Недопустимые символы для файла настроек %1: [%2] %3")
                            .arg(FileName(), Section, key));
    // Brings the document up to date before the edit, so that a save at once does not undo what
    // another writer stored in other keys.
    refresh();
    int s = m_doc->findSection(fold(Section));
    if (s < 0) {
        // A new section, set off from the text before it by a blank line.
        auto& before = m_doc->sections.empty() ? m_doc->preamble : m_doc->sections.back().lines;
        const bool atStart = m_doc->sections.empty() && m_doc->preamble.empty();
        // A pair added in memory has an empty raw and would look blank, hence the isPair test. The
        // line goes in before the new section is added, since that may move the sections and leave
        // the reference dangling.
        if (!atStart && (before.empty() || !before.back().raw.trimmed().isEmpty() || before.back().isPair()))
            before.push_back(IniLine());
        IniSection section;
        section.name = Section.trimmed();
        m_doc->sections.push_back(std::move(section));
        s = int(m_doc->sections.size()) - 1;
    }
    IniSection& section = m_doc->sections[size_t(s)];
    const QString& value = Value;
    const int k = section.find(key.toCaseFolded());
    if (k >= 0) {
        IniLine& line = section.lines[size_t(k)];
        // An equal value leaves the line, its spacing and the file untouched.
        if (line.value == value)
            return;
        line.value = value;
        line.edited = true;
    } else {
        // After the last line with text, so that blank lines between sections stay between them.
        size_t at = section.lines.size();
        // With the lines "a=1" and a blank one, a new key goes to index 1, between them. A comment
        // counts as text, so the key follows it.
        while (at > 0 && !section.lines[at - 1].isPair() && section.lines[at - 1].raw.trimmed().isEmpty())
            --at;
        IniLine line;
        line.key = key;
        line.value = value;
        line.edited = true;
        section.lines.insert(section.lines.begin() + qsizetype(at), std::move(line));
    }
    m_doc->dirty = true;
    changed();
}

void TMemIniFile::ReadSection(const QString& Section, TStringList& Strings)
{
    refresh();
    QStringList keys;
    const int s = m_doc->findSection(fold(Section));
    if (s >= 0) {
        // Keys are listed as spelled in the file and in its order; a key that occurs twice is
        // listed twice.
        for (const IniLine& line : m_doc->sections[size_t(s)].lines) {
            if (line.isPair())
                keys << line.key;
        }
    }
    Strings.Clear();
    Strings.AddStrings(keys);
}

void TMemIniFile::ReadSections(TStringList& Strings)
{
    refresh();
    QStringList names;
    for (const IniSection& section : m_doc->sections)
        names << section.name;
    Strings.Clear();
    Strings.AddStrings(names);
}

void TMemIniFile::ReadSectionValues(const QString& Section, TStringList& Strings)
{
    refresh();
    QStringList pairs;
    const int s = m_doc->findSection(fold(Section));
    if (s >= 0) {
        for (const IniLine& line : m_doc->sections[size_t(s)].lines) {
            // The value is given without its enclosing quotes, as ReadString returns it.
            if (line.isPair())
                pairs << line.key + u'=' + line.value;
        }
    }
    Strings.Clear();
    Strings.AddStrings(pairs);
}

void TMemIniFile::EraseSection(const QString& Section)
{
    refresh();
    const QString folded = fold(Section);
    const auto before = m_doc->sections.size();
    // Removes every section of that name, because a later one would otherwise come into view once
    // the first is gone. Comments inside go with it.
    std::erase_if(m_doc->sections, [&](const IniSection& s) { return s.name.toCaseFolded() == folded; });
    if (m_doc->sections.size() != before) {
        m_doc->dirty = true;
        changed();
    }
}

void TMemIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    refresh();
    const int s = m_doc->findSection(fold(Section));
    if (s < 0)
        return;
    const QString folded = fold(Ident);
    auto& lines = m_doc->sections[size_t(s)].lines;
    const auto before = lines.size();
    // All lines of the key go, so that no duplicate takes over its value. Comments and blank lines
    // stay.
    std::erase_if(lines, [&](const IniLine& l) { return l.isPair() && l.key.toCaseFolded() == folded; });
    if (lines.size() != before) {
        m_doc->dirty = true;
        changed();
    }
}

void TMemIniFile::UpdateFile()
{
    // Without pending edits the file is neither written nor created.
    if (m_doc->dirty)
        save();
}

void TMemIniFile::GetStrings(TStringList& List)
{
    refresh();
    List.SetText(m_doc->text());
}

void TMemIniFile::SetStrings(const TStringList& List)
{
    // No refresh first: the whole content is replaced, while the encoding of the document is kept.
    m_doc->parse(List.Text());
    m_doc->dirty = true;
    changed();
}

void TMemIniFile::Clear()
{
    m_doc->clear();
    m_doc->dirty = true;
    changed();
}

// --- TIniFile ------------------------------------------------------------------------------

TIniFile::TIniFile(const QString& FileName) : TMemIniFile(FileName) {}

// Costs one stat call per access and rereads only on a difference. References into the document do
// not survive a reload, so callers take them afterwards.
void TIniFile::refresh()
{
    if (changedOnDisk())
        load();
}

// Each edit is saved before the editing call returns, so a failed save reaches the caller as an
// exception from that call.
void TIniFile::changed() { save(); }

// --- TRegistryIniFile ----------------------------------------------------------------------

TRegistryIniFile::TRegistryIniFile(const QString& Key) : TIniFile(RegistryIniFileName(Key)), FKey(Key) {}
