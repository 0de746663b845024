/*
 * Keeps string reads of a settings store in a hash and guards both with one recursive lock.
 * ReadString fills the cache, and ReadBool and ReadDate convert its text, while the section
 * listings go straight to the store. Writing, erasing and deleting empty the cache, change the
 * store and raise a change count, which lets UpdateFile skip a flush when nothing was changed.
 * Control values are handed to the installed IIniComponents together with this object. The
 * functions at the end copy a whole store, directly when it is kept in memory and section by
 * section otherwise.
 */
#include "services/kmIniUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "services/LogFileUnit.h"

#include <QIODevice>

#include <atomic>

namespace {

// Not an owner: the constructor fills it when it is null, and the destructor of that same object
// empties it.
std::atomic<TkmIniFile*> defaultIni{nullptr};

// Section "Main" and ident "Left" give "Main|||Left". The hash compares case, so "main" and "Main"
// take separate entries.
QString cacheKey(const QString& section, const QString& ident) { return section + QStringLiteral("|||") + ident; }

std::atomic<IIniComponents*> iniComponents{nullptr};

} // namespace

TkmIniFile* DefaultIniFile() { return defaultIni.load(); }

TkmIniFile::TkmIniFile(const QString& FileName, bool AsFile)
    : TCustomIniFile(FileName),
      FIni(AsFile ? std::unique_ptr<TCustomIniFile>(std::make_unique<TIniFile>(FileName))
                  : std::unique_ptr<TCustomIniFile>(std::make_unique<TRegistryIniFile>(FileName)))
{
    TkmIniFile* none = nullptr;
    // Succeeds only while the pointer is null, so a later instance leaves the default alone, even
    // when two are constructed at once on different threads.
    defaultIni.compare_exchange_strong(none, this);
}

TkmIniFile::~TkmIniFile()
{
    try {
        // An exception leaving a destructor would end the process, so a failed save is logged here
        // and goes no further.
        UpdateFile();
    } catch (...) {
        LogCurrentException(QStringLiteral("TkmIniFile: saving in the destructor"));
    }
    TkmIniFile* self = this;
    // Does nothing unless this object is the default. Once the default is gone, the next instance
    // constructed takes its place, not one that already exists.
    defaultIni.compare_exchange_strong(self, nullptr);
}

QString TkmIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default)
{
    QMutexLocker locker(&CS);
    const QString key = cacheKey(Section, Ident);
    const auto hit = FIniCash.constFind(key);
    if (hit != FIniCash.constEnd())
        return hit->Found ? hit->Value : Default;
    // Asking for existence first tells a stored empty value from a missing one, for which the
    // caller's default applies.
    if (FIni->ValueExists(Section, Ident)) {
        const QString value = FIni->ReadString(Section, Ident, Default);
        FIniCash.insert(key, {value, true});
        return value;
    }
    // The miss is cached without Default, so two callers asking for the same missing value with
    // different defaults each get their own.
    FIniCash.insert(key, {QString(), false});
    return Default;
}

void TkmIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    QMutexLocker locker(&CS);
    // The cache is emptied before the store is touched, so if the write raises, the next read asks
    // the store again.
    FIniCash.clear();
    FIni->WriteString(Section, Ident, Value);
    ++FChangeCNT;
}

bool TkmIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default)
{
    // The default travels as text and goes through the same conversion as a stored value.
    return StrToBoolProtected(ReadString(Section, Ident, Default ? QStringLiteral("1") : QStringLiteral("0")));
}

QDate TkmIniFile::ReadDate(const QString& Section, const QString& Name, const QDate& Default)
{
    // The default makes a round trip through text. An invalid date becomes an empty string and so
    // comes back as no date.
    const QString defaultText = Default.isValid() ? FormatDateTime(QStringLiteral("dd/mm/yyyy"), Default) : QString();
    return StrToDateProtected(ReadString(Section, Name, defaultText), QDate());
}

void TkmIniFile::WriteDate(const QString& Section, const QString& Name, const QDate& Value)
{
    // The quoted slashes are literal, so 5 March 2024 is stored as 05/03/2024 under any date
    // separator.
    WriteString(Section, Name, FormatDateTime(QStringLiteral("dd'/'mm'/'yyyy"), Value));
}

void TkmIniFile::ReadSection(const QString& Section, TStringList& Strings)
{
    QMutexLocker locker(&CS);
    FIni->ReadSection(Section, Strings);
}

void TkmIniFile::ReadSections(TStringList& Strings)
{
    QMutexLocker locker(&CS);
    FIni->ReadSections(Strings);
}

void TkmIniFile::ReadSectionValues(const QString& Section, TStringList& Strings)
{
    QMutexLocker locker(&CS);
    FIni->ReadSectionValues(Section, Strings);
}

void TkmIniFile::EraseSection(const QString& Section)
{
    QMutexLocker locker(&CS);
    FIniCash.clear();
    FIni->EraseSection(Section);
    ++FChangeCNT;
}

void TkmIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    QMutexLocker locker(&CS);
    FIniCash.clear();
    FIni->DeleteKey(Section, Ident);
    ++FChangeCNT;
}

void TkmIniFile::UpdateFile()
{
    QMutexLocker locker(&CS);
    // With no counted change the store is not asked to save and the cache stays filled.
    if (FChangeCNT > 0) {
        FIniCash.clear();
        FIni->UpdateFile();
    }
    // Reset only after the store has saved: if that raises, the count stays above 0 and the next
    // call, or the destructor, tries again.
    FChangeCNT = 0;
}

// Needed after a change made through Store(), which neither empties this cache nor raises the
// change count.
void TkmIniFile::ClearCash()
{
    QMutexLocker locker(&CS);
    FIniCash.clear();
}

int TkmIniFile::ReadSplitter(const QString& Section, const QString& Name, int Default, int MinValue, int MaxValue)
{
    // With MinValue 50 and MaxValue 300, a stored 20 gives 50 and 400 gives 300. The upper limit
    // is applied last, so it wins if it is below MinValue. The corrected value is not written
    // back.
    int value = ReadInteger(Section, Name, Default);
    if (value < MinValue)
        value = MinValue;
    if (value < 1)
        value = 1;
    if (MaxValue > 0 && value >= MaxValue)
        value = MaxValue;
    return value;
}

IIniComponents* SetIniComponents(IIniComponents* Components) { return iniComponents.exchange(Components); }

void TkmIniFile::WriteComponent(QWidget* Comp)
{
    if (!Comp)
        throw Exception(QStringLiteral("Не указан компонент Comp в функции TkmIniFile.WriteComponent"));
    // Loaded once, so the check and the call below use the same implementation even if another is
    // installed meanwhile. The implementation must outlive the call.
    IIniComponents* components = iniComponents.load();
    if (!components)
        throw Exception(QStringLiteral("Данный тип компонента не описан в функции TkmIniFile.WriteComponent"));
    components->WriteComponent(*this, Comp);
}

void TkmIniFile::ReadComponent(QWidget* Comp, const QVariant& DefaultValue)
{
    if (!Comp)
        throw Exception(QStringLiteral("Не указан компонент Comp в функции TkmIniFile.ReadComponent"));
    IIniComponents* components = iniComponents.load();
    if (!components)
        throw Exception(QStringLiteral("Данный тип компонента не описан в функции TkmIniFile.ReadComponent"));
    components->ReadComponent(*this, Comp, DefaultValue);
}

void TkmIniFile::Writecomponents(const QList<QWidget*>& CompArr)
{
    // An exception for one control ends the loop; the controls before it have already been
    // written.
    for (QWidget* c : CompArr)
        WriteComponent(c);
}

void TkmIniFile::ReadComponents(const QList<QWidget*>& CompArr)
{
    for (QWidget* c : CompArr)
        ReadComponent(c);
}

// --- Whole content -------------------------------------------------------------------------

namespace {

// A file kept in memory hands over its text as it stands; TIniFile writes through and counts as a
// file on disk.
TMemIniFile* memoryIni(TCustomIniFile& ini)
{
    auto* mem = dynamic_cast<TMemIniFile*>(&ini);
    // Null also for a TkmIniFile, whatever store it wraps, so its content is copied through its
    // own locked methods.
    return mem && !dynamic_cast<TIniFile*>(&ini) ? mem : nullptr;
}

} // namespace

void IniToStrings(TCustomIniFile& Ini, TStringList& List)
{
    if (TMemIniFile* mem = memoryIni(Ini)) {
        mem->GetStrings(List);
        return;
    }
    TStringList sections, values;
    // The lines are gathered apart and List is replaced at the end, so a read that raises leaves
    // List as it was.
    QStringList lines;
    Ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        lines << u'[' + sections[i] + u']';
        Ini.ReadSectionValues(sections[i], values);
        lines << values.toStringList();
    }
    List.Clear();
    List.AddStrings(lines);
}

void IniToStream(TCustomIniFile& Ini, QIODevice& Stream)
{
    TStringList list;
    IniToStrings(Ini, list);
    list.SaveToStream(Stream);
    // Rewound so that the caller can read the text from the start of the stream.
    Stream.seek(0);
}

void StringsToIni(TCustomIniFile& Ini, const TStringList& List)
{
    if (TMemIniFile* mem = memoryIni(Ini)) {
        mem->SetStrings(List);
        return;
    }
    // The list is parsed in memory first, then copied name by name through the virtual methods of
    // Ini.
    TMemIniFile source{QString()};
    source.SetStrings(List);
    TStringList sections, names;
    // The section names are collected before the first erase, so the loop does not walk a list
    // that its own erasing changes.
    Ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i)
        Ini.EraseSection(sections[i]);
    source.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        // Writing happens per name, so a section without names in the list is not created in Ini.
        // Nothing is flushed here: a TkmIniFile saves these changes at its next UpdateFile or in
        // its destructor.
        source.ReadSection(sections[i], names);
        for (int k = 0; k < names.Count(); ++k)
            Ini.WriteString(sections[i], names[k], source.ReadString(sections[i], names[k], QString()));
    }
}

void StreamToIni(TCustomIniFile& Ini, QIODevice& Stream)
{
    TStringList list;
    list.LoadFromStream(Stream);
    StringsToIni(Ini, list);
}
