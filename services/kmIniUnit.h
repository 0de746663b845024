// The settings store of the workstation: an ini file (or the registry's stand-in) behind a read
// cache and a lock, with helpers for dates, splitter positions and dialog controls; and helpers
// that copy the whole content of any ini store to and from a string list or a stream.
#ifndef SERVICES_KMINIUNIT_H
#define SERVICES_KMINIUNIT_H

#include "core/Variants.h"
#include "services/IniFiles.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <memory>

class QIODevice;
class QWidget;
class TkmIniFile;

// One cached read; Found false remembers a miss.
struct TInternalItem
{
    QString Value;
    bool Found = false;
};

class TkmIniFile : public TCustomIniFile
{
public:
    // An ini file when AsFile, else the registry's stand-in for the key FileName. The first one
    // made in the process becomes DefaultIniFile().
    explicit TkmIniFile(const QString& FileName, bool AsFile = true);
    // Flushes (errors ignored).
    ~TkmIniFile() override;

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) override;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value) override;
    // Any text but an empty one, "0", "-", "false", "нет", "ложь", "no", "none", "null" is true.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) override;
    // Read in either form, "dd/mm/yyyy" or the process's short date form.
    QDate ReadDate(const QString& Section, const QString& Name, const QDate& Default) override;
    // Written as "dd/mm/yyyy" with "/" whatever the process's date separator.
    void WriteDate(const QString& Section, const QString& Name, const QDate& Value) override;
    void ReadSection(const QString& Section, TStringList& Strings) override;
    void ReadSections(TStringList& Strings) override;
    void ReadSectionValues(const QString& Section, TStringList& Strings) override;
    void EraseSection(const QString& Section) override;
    void DeleteKey(const QString& Section, const QString& Ident) override;
    void UpdateFile() override;

    // An integer held between MinValue (and at least 1) and MaxValue (when above 0).
    int ReadSplitter(const QString& Section, const QString& Name, int Default, int MinValue, int MaxValue);

    // The value of a dialog control under the section of its form (or "common_components") and
    // the control's name: check boxes and radio buttons, date edits, combo boxes, line edits and
    // number edits (IIniComponents). DefaultValue Null reads with the control's current value as
    // default.
    void WriteComponent(QWidget* Comp);
    void ReadComponent(QWidget* Comp, const QVariant& DefaultValue = VarNull());
    void Writecomponents(const QList<QWidget*>& CompArr);
    void ReadComponents(const QList<QWidget*>& CompArr);

    void ClearCash();
    // The store behind the cache.
    TCustomIniFile& Store() { return *FIni; }

private:
    std::unique_ptr<TCustomIniFile> FIni;
    int FChangeCNT = 0;
    QRecursiveMutex CS;
    QHash<QString, TInternalItem> FIniCash;
};

// The first TkmIniFile of the process (the workstation settings), null when there is none.
TkmIniFile* DefaultIniFile();

// How the values of dialog controls are read and written: the window layer implements it
// (gui/kmIniUnitComponents.h) and installs it; without it every control is of an unknown kind.
class IIniComponents
{
public:
    virtual ~IIniComponents() = default;
    // Both raise for a control of a kind they do not know.
    virtual void WriteComponent(TkmIniFile& Ini, QWidget* Comp) = 0;
    virtual void ReadComponent(TkmIniFile& Ini, QWidget* Comp, const QVariant& DefaultValue) = 0;
};
// Installs the implementation (nullptr: none); returns the one before.
IIniComponents* SetIniComponents(IIniComponents* Components);
// Installs one for its lifetime, then puts back the one before.
class TIniComponentsScope
{
public:
    explicit TIniComponentsScope(IIniComponents* Components) : m_before(SetIniComponents(Components)) {}
    ~TIniComponentsScope() { SetIniComponents(m_before); }
    TIniComponentsScope(const TIniComponentsScope&) = delete;
    TIniComponentsScope& operator=(const TIniComponentsScope&) = delete;

private:
    IIniComponents* m_before;
};

void IniToStrings(TCustomIniFile& Ini, TStringList& List);
void IniToStream(TCustomIniFile& Ini, QIODevice& Stream);
// Replaces every section of Ini by those of the list.
void StringsToIni(TCustomIniFile& Ini, const TStringList& List);
void StreamToIni(TCustomIniFile& Ini, QIODevice& Stream);

#endif // SERVICES_KMINIUNIT_H
