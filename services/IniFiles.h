// Windows-style ini files: "[section]" lines and "key=value" lines, sections and keys compared
// without case, values as written (blanks around a value are dropped and one pair of enclosing
// quotes is taken off, as Windows reads them; a value that needs them is written quoted). A file is read in its own form (Windows-1251 without a byte
// order mark, UTF-8 or UTF-16 with one; CR LF or LF) and written back in the same form, keeping its
// comments, blank lines and order; only the lines that change are rewritten.
//
// TCustomIniFile is the interface every settings store offers (a file, the registry's stand-in, a
// database table); TMemIniFile keeps a file in memory until UpdateFile; TIniFile writes every
// change through at once and sees changes other writers made to the file; TRegistryIniFile is the
// registry's stand-in: an ini file per key in the per-user configuration folder.
#ifndef SERVICES_INIFILES_H
#define SERVICES_INIFILES_H

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <memory>

class QIODevice;
class TStringList;

class TCustomIniFile
{
public:
    explicit TCustomIniFile(const QString& FileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    virtual QString ReadString(const QString& Section, const QString& Ident, const QString& Default) = 0;
    virtual void WriteString(const QString& Section, const QString& Ident, const QString& Value) = 0;
    // Decimal or hexadecimal ("$1F", "0x1F"); Default when the text is no integer.
    virtual int ReadInteger(const QString& Section, const QString& Ident, int Default);
    virtual void WriteInteger(const QString& Section, const QString& Ident, int Value);
    virtual qint64 ReadInt64(const QString& Section, const QString& Ident, qint64 Default);
    virtual void WriteInt64(const QString& Section, const QString& Ident, qint64 Value);
    // An integer, not 0 for true; written as "1" or "0".
    virtual bool ReadBool(const QString& Section, const QString& Ident, bool Default);
    virtual void WriteBool(const QString& Section, const QString& Ident, bool Value);
    // Dates and times in the process's formats; Default when absent or unreadable.
    virtual QDate ReadDate(const QString& Section, const QString& Name, const QDate& Default);
    virtual void WriteDate(const QString& Section, const QString& Name, const QDate& Value);
    virtual QDateTime ReadDateTime(const QString& Section, const QString& Name, const QDateTime& Default);
    virtual void WriteDateTime(const QString& Section, const QString& Name, const QDateTime& Value);
    virtual QTime ReadTime(const QString& Section, const QString& Name, const QTime& Default);
    virtual void WriteTime(const QString& Section, const QString& Name, const QTime& Value);
    // Written with "." as the decimal point; read with "." or the process's separator.
    virtual double ReadFloat(const QString& Section, const QString& Name, double Default);
    virtual void WriteFloat(const QString& Section, const QString& Name, double Value);
    // The bytes as hexadecimal text. Reading appends them to Value and returns their number.
    virtual int ReadBinaryStream(const QString& Section, const QString& Name, QIODevice& Value);
    virtual void WriteBinaryStream(const QString& Section, const QString& Name, QIODevice& Value);

    // The keys of a section, in file order.
    virtual void ReadSection(const QString& Section, TStringList& Strings) = 0;
    virtual void ReadSections(TStringList& Strings) = 0;
    // "key=value" lines of a section.
    virtual void ReadSectionValues(const QString& Section, TStringList& Strings) = 0;
    virtual void EraseSection(const QString& Section) = 0;
    virtual void DeleteKey(const QString& Section, const QString& Ident) = 0;
    virtual void UpdateFile() = 0;

    virtual bool SectionExists(const QString& Section);
    virtual bool ValueExists(const QString& Section, const QString& Ident);

private:
    QString FFileName;
};

struct IniDocument;

class TMemIniFile : public TCustomIniFile
{
public:
    // Reads the file when it exists.
    explicit TMemIniFile(const QString& FileName);
    ~TMemIniFile() override;

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) override;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value) override;
    void ReadSection(const QString& Section, TStringList& Strings) override;
    void ReadSections(TStringList& Strings) override;
    void ReadSectionValues(const QString& Section, TStringList& Strings) override;
    void EraseSection(const QString& Section) override;
    void DeleteKey(const QString& Section, const QString& Ident) override;
    // Writes the content to the file (when anything changed since it was read).
    void UpdateFile() override;
    // A file that is not there yet is written in UTF-8 (with a byte order mark) instead of the
    // code page; a file that exists keeps the encoding it was read in (the code page 1251, UTF-8
    // with or without the mark, UTF-16).
    void SetUtf8WhenNew(bool Value);

    // The whole text, one line a list line, and back.
    void GetStrings(TStringList& List);
    void SetStrings(const TStringList& List);
    void Clear();

protected:
    // Before every operation: TIniFile reads the file again when another writer changed it.
    virtual void refresh() {}
    // After every change: TIniFile writes it through.
    virtual void changed() {}
    void load();
    void save();
    // Another writer replaced or changed the file since it was read or written here.
    bool changedOnDisk() const;

private:
    std::unique_ptr<IniDocument> m_doc;
    bool m_utf8WhenNew = false;
};

class TIniFile : public TMemIniFile
{
public:
    explicit TIniFile(const QString& FileName);

protected:
    void refresh() override;
    void changed() override;
};

class TRegistryIniFile : public TIniFile
{
public:
    // Key as the registry names it ("Software\Kimbra\..."); the file is RegistryIniFileName(Key).
    explicit TRegistryIniFile(const QString& Key);
    const QString& Key() const { return FKey; }

private:
    QString FKey;
};

#endif // SERVICES_INIFILES_H
