/*
 * Creates the workstation's settings object on first use and carries its values into the state of
 * the running process. AppIniFile() works out the location, constructs the object, publishes it
 * and then runs Load(), which fills the loaded fields from the key table and passes them on to
 * formats, folders, cursor and notices. Repeated inclusion of the key table with a different
 * APPINI_KEY yields the plain getters and setters, the loading code and the key list. Settings
 * with an effect outside the store have handwritten setters, which update the field if there is
 * one, the process and the store together. Subsystems above the shell are reached through
 * IAppIniLinks and are skipped while none is registered.
 */
#include "shell/IniUnit.h"

#include "core/SysUtils.h"
#include "core/kmRationalUnit.h"
#include "core/kmZIPUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/IniFiles.h"
#include "services/kmCertificateEngineUnit.h"
#include "services/kmFiles.h"
#include "shell/AppParamStrUnit.h"
#include "shell/IniUnitScript.h"

#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QMutex>
#include <QPixmap>

#include <atomic>

namespace {

// The key a setter writes: its own spelling when the table gives one.
#define APPINI_WKEY(Key, WriteKey) (sizeof(WriteKey) > 1 ? QStringLiteral(WriteKey) : QStringLiteral(Key))

// The cursor is guarded by its own lock rather than by the settings object, so HourGlassCursor()
// works before any settings exist. An empty cursor means the platform's wait cursor.
struct HourGlass
{
    QMutex lock;
    std::optional<QCursor> cursor;
};

HourGlass& hourGlass()
{
    static HourGlass h;
    return h;
}

void installHourGlass(const std::optional<QCursor>& cursor)
{
    {
        // The lock ends with this block, before the link is called. QMutex is not recursive, so an
        // ApplyHourGlassCursor that asked for HourGlassCursor() with the lock still held would
        // block itself.
        QMutexLocker locker(&hourGlass().lock);
        hourGlass().cursor = cursor;
    }
    if (IAppIniLinks* links = Registered<IAppIniLinks>())
        links->ApplyHourGlassCursor(cursor);
}

const QString Common = QStringLiteral("common");

} // namespace

QCursor HourGlassCursor()
{
    QMutexLocker locker(&hourGlass().lock);
    return hourGlass().cursor.value_or(QCursor(Qt::WaitCursor));
}

// ---- Made from the key table -----------------------------------------------------------------

#define APPINI_GET(Conv, Name, Section, Key, Default) \
    Conv::Type TAppIniFile::Get##Name() { return Conv::Read(*this, QStringLiteral(Section), QStringLiteral(Key), Default); }
// APPINI_KEY pastes Kind and Access into one of these names. A PerCall key gets a getter that
// reads the store at each call, unless its access is Own, which leaves the getter to be written by
// hand. Loaded keys expand to nothing here because the class already defines their getters inline.
// Loaded with Own has no macro and does not compile.
#define APPINI_DEFGET_PerCall_Gen APPINI_GET
#define APPINI_DEFGET_PerCall_Set APPINI_GET
#define APPINI_DEFGET_PerCall_Own(Conv, Name, Section, Key, Default)
#define APPINI_DEFGET_Loaded_Gen(Conv, Name, Section, Key, Default)
#define APPINI_DEFGET_Loaded_Set(Conv, Name, Section, Key, Default)
#define APPINI_KEY(Kind, Access, Conv, Name, Section, Key, WriteKey, Default) \
    APPINI_DEFGET_##Kind##_##Access(IniConv::Conv, Name, Section, Key, Default)
#include "shell/IniUnitKeys.def"
#undef APPINI_KEY

// The value is normalised once, and the field and the store receive the same result, so the getter
// returns at once what was written.
#define APPINI_DEFSET_Loaded_Gen(Conv, Name, Section, Key, WriteKey)                            \
    void TAppIniFile::Set##Name(const Conv::Type& Value)                                         \
    {                                                                                            \
        F##Name = IniConv::Normal<Conv>(Value);                                                  \
        Conv::Write(*this, QStringLiteral(Section), APPINI_WKEY(Key, WriteKey), F##Name);        \
    }
// There is no field to update: the next getter call reads the normalised value back from the
// store.
#define APPINI_DEFSET_PerCall_Gen(Conv, Name, Section, Key, WriteKey)                                          \
    void TAppIniFile::Set##Name(const Conv::Type& Value)                                                        \
    {                                                                                                           \
        Conv::Write(*this, QStringLiteral(Section), APPINI_WKEY(Key, WriteKey), IniConv::Normal<Conv>(Value)); \
    }
// Set and Own leave the setter to handwritten code; the class still declares it, so a key given
// either access needs a definition of its own.
#define APPINI_DEFSET_Loaded_Set(Conv, Name, Section, Key, WriteKey)
#define APPINI_DEFSET_PerCall_Set(Conv, Name, Section, Key, WriteKey)
#define APPINI_DEFSET_PerCall_Own(Conv, Name, Section, Key, WriteKey)
#define APPINI_KEY(Kind, Access, Conv, Name, Section, Key, WriteKey, Default) \
    APPINI_DEFSET_##Kind##_##Access(IniConv::Conv, Name, Section, Key, WriteKey)
#include "shell/IniUnitKeys.def"
#undef APPINI_KEY

// Assigns the fields directly instead of calling the setters, so loading writes nothing back and
// has no effect on the process yet; Load() applies the values afterwards.
void TAppIniFile::loadKeys()
{
#define APPINI_LOAD_Loaded(Conv, Name, Section, Key, Default) \
    F##Name = Conv::Read(*this, QStringLiteral(Section), QStringLiteral(Key), Default);
#define APPINI_LOAD_PerCall(Conv, Name, Section, Key, Default)
#define APPINI_KEY(Kind, Access, Conv, Name, Section, Key, WriteKey, Default) \
    APPINI_LOAD_##Kind(IniConv::Conv, Name, Section, Key, Default)
#include "shell/IniUnitKeys.def"
#undef APPINI_KEY
}

const QList<TSettingKey<TAppIniFile>>& TAppIniFile::Keys()
{
#define APPINI_LOADED_Loaded true
#define APPINI_LOADED_PerCall false
// Each row carries three functions: the default as text, the current value as text, and one that
// stores a sample value through the real setter and returns the text expected back. The last one
// changes the setting and triggers whatever else its setter does.
#define APPINI_KEY(Kind, Access, Conv, Name, Section, Key, WriteKey, Default)                             \
    {#Name, #Conv, #Access, APPINI_LOADED_##Kind, QStringLiteral(Section), QStringLiteral(Key),           \
     APPINI_WKEY(Key, WriteKey), [](TAppIniFile&) { return IniConv::Conv::Show(Default); },               \
     [](TAppIniFile& I) { return IniConv::Conv::Show(I.Get##Name()); },                                   \
     [](TAppIniFile& I) {                                                                                 \
         const IniConv::Conv::Type v = IniConv::SampleOf<IniConv::Conv>(Default);                         \
         I.Set##Name(v);                                                                                  \
         return IniConv::Conv::Show(IniConv::Normal<IniConv::Conv>(v));                                   \
     }},
    static const QList<TSettingKey<TAppIniFile>> keys{
#include "shell/IniUnitKeys.def"
    };
#undef APPINI_KEY
    return keys;
}

// ---- Creation and loading --------------------------------------------------------------------

TAppIniFile::TAppIniFile(const QString& FileName, bool AsFile) : TkmIniFile(FileName, AsFile)
{
    // A settings file the program makes is UTF-8, so that an administrator's editor reads it; one
    // that is there (the code page 1251 of a Windows workstation) is read and kept as it is.
    if (auto* file = dynamic_cast<TMemIniFile*>(&Store()))
        file->SetUtf8WhenNew(true);
}

TAppIniFile::~TAppIniFile() = default;

// The order matters: loadKeys() comes first because the limits, loadFormats() and the library
// paths below work on the fields it fills.
void TAppIniFile::Load()
{
    loadKeys();
    CheckSharedDirs();
    // Called for its side effect: it moves the process to the configured temporary folder when
    // that differs from the current one.
    GetLocalTempDir();
    loadFormats();

    // These limits correct the fields in memory, not the store. A length of 0 becomes 1, and an
    // interval of -5 becomes -1, while -1 and 0 pass unchanged.
    if (FDefaultNNLength < 1)
        FDefaultNNLength = 1;
    if (FNewNNFirstSymb < 1)
        FNewNNFirstSymb = 1;
    if (FMailCheckInterval < -1)
        FMailCheckInterval = -1;
    if (FAutoPackageInterval < -1)
        FAutoPackageInterval = -1;

    ::SetSevenZipDllPath(FSevenZipDLLPath);
    ::SetLocalMachineCertificateStore(FLocalMachineCertStore);
    // The result is dropped; the call is made because this getter also sets the process-wide
    // switch.
    GetPow10AsDecimal();
    if (IAppIniLinks* links = Registered<IAppIniLinks>())
        links->ReadGlobalGridOptions(*this);
}

void TAppIniFile::loadFormats()
{
    // The date separator read with the other keys is applied after the date formats; until then
    // the process uses ".".
    const QChar dateSeparator = FMyDateSeparator;
    // Cleared so that ApplyDateSeparator() at the end finds no old separator and leaves the short
    // date format as it was read, instead of replacing characters in it.
    FMyDateSeparator = QChar(0);
    FormatSettings.DateSeparator = u'.';

    // Above 255 decimals the process cannot keep: the default.
    if (FMyCurrencyDecimals <= 0 || FMyCurrencyDecimals > 255)
        FMyCurrencyDecimals = 2;
    // The check above leaves 1 to 255, which fits in eight bits. Zero is not kept either: 0, -1
    // and 256 all become 2.
    FormatSettings.CurrencyDecimals = quint8(FMyCurrencyDecimals);

    // Keys are numbered from 1 and the arrays from 0: barcodeheader1 goes to FBarCodeHeader[0]. A
    // missing key reads as -1, and so does an out-of-range 40000, while another negative such as
    // -5 is kept and counts as unset too.
    for (int i = 0; i < 3; ++i) {
        const int header = ReadInteger(Common, QStringLiteral("barcodeheader%1").arg(i + 1), -1);
        const int trailer = ReadInteger(Common, QStringLiteral("barcodetrailer%1").arg(i + 1), -1);
        // Codes outside 16 bits cannot be a character of the scanner: unset.
        FBarCodeHeader[i] = header >= -32768 && header <= 32767 ? qint16(header) : qint16(-1);
        FBarCodeTrailer[i] = trailer >= -32768 && trailer <= 32767 ? qint16(trailer) : qint16(-1);
    }

    // The field is passed by reference to a method that assigns the same field. QString tolerates
    // this self-assignment.
    ApplyCursorHourGlassFile(FCursorHourGlassFile);

    WaitIndicatorOnEdge = FIndicatorPosOnEdge;
    CheckHintsPosition();

    ApplyShortDateFormat(FMyShortDateFormat);
    ApplyLongDateFormat(FMyLongDateFormat);
    // Must follow ApplyShortDateFormat(), because it takes the format from the field and applies
    // it once more. It also replaces the temporary "." with the configured separator.
    ApplyDateSeparator(dateSeparator);

    // Set directly rather than through the setters, which would write the values just read back to
    // the store.
    FormatSettings.CurrencyString = FMyCurrencyString;
    FormatSettings.ThousandSeparator = FMyThousandSeparator;
    FormatSettings.DecimalSeparator = FMyDecimalSeparator;

    static const char* const days[7] = {"Воскресенье", "Понедельник", "Вторник", "Среда",
                                        "Четверг",     "Пятница",     "Суббота"};
    // The week starts on Sunday: Day1 is Sunday and Day7 is Saturday, matching the order of the
    // array above.
    for (int i = 0; i < 7; ++i)
        FormatSettings.LongDayNames[i] =
            ReadString(Common, QStringLiteral("Day%1").arg(i + 1), QString::fromUtf8(days[i]));
    static const char* const months[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                           "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // The digit 1 before the placeholder is part of the key, so January is read from Month11,
    // February from Month12 and December from Month112.
    for (int i = 0; i < 12; ++i)
        FormatSettings.LongMonthNames[i] =
            ReadString(Common, QStringLiteral("Month1%1").arg(i + 1), QString::fromUtf8(months[i]));
}

// ---- Formats -----------------------------------------------------------------------------------

QString TAppIniFile::MyCurrToStr(const Currency& Value) const
{
    // Without a currency text the pattern leaves a blank where it would stand.
    return CurrToStrF(Value, TFloatFormat::ffCurrency, FMyCurrencyDecimals).trimmed();
}

// Changes the field and the process but not the store, which lets loadFormats() and
// ApplyDateSeparator() use it; SetMyShortDateFormat() adds the write.
void TAppIniFile::ApplyShortDateFormat(const QString& Value)
{
    FMyShortDateFormat = Value.isEmpty() ? QStringLiteral("dd/mm/yy") : Value;
    FormatSettings.ShortDateFormat = FMyShortDateFormat;
}

void TAppIniFile::ApplyLongDateFormat(const QString& Value)
{
    FMyLongDateFormat = Value.isEmpty() ? QStringLiteral("dd mmmm yyyyг") : Value;
    FormatSettings.LongDateFormat = FMyLongDateFormat;
}

void TAppIniFile::ApplyDateSeparator(QChar Value)
{
    // The old separator has to be saved before the field is overwritten, as it is what gets
    // searched for. With "." in force, "dd.mm.yy" and a new "-" give "dd-mm-yy"; a format without
    // the old character stays as it is.
    const QChar old = FMyDateSeparator;
    FMyDateSeparator = Value;
    FormatSettings.DateSeparator = Value;
    QString format = FMyShortDateFormat;
    if (!old.isNull())
        format.replace(old, Value);
    ApplyShortDateFormat(format);
}

void TAppIniFile::ApplyCursorHourGlassFile(const QString& FileName)
{
    if (!FileName.trimmed().isEmpty() && QFileInfo::exists(FileName)) {
        const QPixmap picture(FileName);
        // An existing file that is no readable picture leaves both the cursor in force and the
        // remembered name untouched.
        if (picture.isNull())
            return;
        installHourGlass(QCursor(picture));
        FCursorHourGlassFile = FileName;
        return;
    }
    installHourGlass(std::nullopt);
    // The name is remembered even when the file is missing, so the getter still shows what was
    // configured while the platform's cursor is in use.
    FCursorHourGlassFile = FileName;
}

void TAppIniFile::SetMyShortDateFormat(const QString& Value)
{
    ApplyShortDateFormat(Value);
    // The store receives the value as given: an empty one is written empty, although the field now
    // holds the default format.
    WriteString(Common, QStringLiteral("ShortDateFormat"), Value);
}

void TAppIniFile::SetMyLongDateFormat(const QString& Value)
{
    ApplyLongDateFormat(Value);
    WriteString(Common, QStringLiteral("LongDateFormat"), Value);
}

void TAppIniFile::SetMyDateSeparator(const QChar& Value)
{
    ApplyDateSeparator(Value);
    WriteString(Common, QStringLiteral("DateSeparator"), QString(Value));
}

void TAppIniFile::SetMyCurrencyDecimals(const int& Value)
{
    // The same limits as in loadFormats(). Here the corrected number is also what gets written, so
    // setting 0 stores 2.
    FMyCurrencyDecimals = Value <= 0 || Value > 255 ? 2 : Value;
    FormatSettings.CurrencyDecimals = quint8(FMyCurrencyDecimals);
    WriteInteger(Common, QStringLiteral("CurrencyDecimals"), FMyCurrencyDecimals);
}

void TAppIniFile::SetMyCurrencyString(const QString& Value)
{
    FMyCurrencyString = Value;
    FormatSettings.CurrencyString = Value;
    WriteString(Common, QStringLiteral("CurrencyString"), Value);
}

void TAppIniFile::SetMyThousandSeparator(const QChar& Value)
{
    FMyThousandSeparator = Value;
    FormatSettings.ThousandSeparator = Value;
    WriteString(Common, QStringLiteral("ThousandSeparator"), QString(Value));
}

void TAppIniFile::SetMyDecimalSeparator(const QChar& Value)
{
    FMyDecimalSeparator = Value;
    FormatSettings.DecimalSeparator = Value;
    WriteString(Common, QStringLiteral("DecimalSeparator"), QString(Value));
}

void TAppIniFile::SetCursorHourGlassFile(const QString& Value)
{
    ApplyCursorHourGlassFile(Value);
    WriteString(Common, QStringLiteral("CursorHourGlass"), Value);
}

// ---- Folders, notices and process switches -----------------------------------------------------

QString TAppIniFile::GetSharedDir()
{
    const QString dir = ReadString(Common, QStringLiteral("shareddir"), QString());
    return dir.isEmpty() ? DefaultSharedFolder() : IniConv::Folder::Normal(dir);
}

void TAppIniFile::SetSharedDir(const QString& Value)
{
    // Written first, because CheckSharedDirs() takes the folder from the store through
    // GetSharedDir().
    WriteString(Common, QStringLiteral("shareddir"), Value);
    CheckSharedDirs();
}

void TAppIniFile::CheckSharedDirs()
{
    const QString dir = GetSharedDir();
    if (IAppIniLinks* links = Registered<IAppIniLinks>()) {
        links->ApplySharedDir(dir);
        // The name is appended without a separator, so the folder from GetSharedDir() has to end
        // with a slash.
        links->AddScriptFolder(dir + QStringLiteral("scripts/"));
    }
}

QString TAppIniFile::GetLocalTempDir()
{
    // The folder in use serves as the default, so a missing key yields the same path and nothing
    // is switched.
    const QString current = ::GetLocalTempDir();
    const QString value = ReadString(Common, QStringLiteral("LocalTempDir"), current);
    // Paths are compared with their case here: folders differing in case are different folders.
    if (value != current)
        SetLocalTempDirValue(value);
    return value;
}

void TAppIniFile::SetLocalTempDir(const QString& Value)
{
    SetLocalTempDirValue(Value);
    WriteString(Common, QStringLiteral("LocalTempDir"), Value);
}

bool TAppIniFile::GetPow10AsDecimal()
{
    // The current switch is the default, so a missing key leaves the process as it was.
    const bool value = ReadBool(Common, QStringLiteral("Pow10AsDecimal"), ::Pow10AsDecimal.load());
    ::Pow10AsDecimal = value;
    return value;
}

void TAppIniFile::SetPow10AsDecimal(const bool& Value)
{
    WriteBool(Common, QStringLiteral("Pow10AsDecimal"), Value);
    ::Pow10AsDecimal = Value;
}

void TAppIniFile::SetSevenZipDLLPath(const QString& Value)
{
    // The field, the store and the process-wide path all receive the same normalised folder.
    FSevenZipDLLPath = IniConv::Folder::Normal(Value);
    WriteString(QStringLiteral("7z"), QStringLiteral("path"), FSevenZipDLLPath);
    ::SetSevenZipDllPath(FSevenZipDLLPath);
}

void TAppIniFile::SetLocalMachineCertStore(const QString& Value)
{
    FLocalMachineCertStore = IniConv::Folder::Normal(Value);
    WriteString(Common, QStringLiteral("localmachinecertstore"), FLocalMachineCertStore);
    ::SetLocalMachineCertificateStore(FLocalMachineCertStore);
}

void TAppIniFile::CheckHintsPosition()
{
    // Notices need the windowing application; without one there is nothing to place.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        ::CheckHintsPosition(FHintsBottom, FHintsDisplace);
}

void TAppIniFile::SetHintsBottom(const bool& Value)
{
    // Set before CheckHintsPosition(), which places the notices from the two fields and not from
    // the store.
    FHintsBottom = Value;
    WriteBool(Common, QStringLiteral("HintsBottom"), Value);
    CheckHintsPosition();
}

void TAppIniFile::SetHintsDisplace(const bool& Value)
{
    FHintsDisplace = Value;
    WriteBool(Common, QStringLiteral("HintsDisplace"), Value);
    CheckHintsPosition();
}

void TAppIniFile::SetIndicatorPosOnEdge(const bool& Value)
{
    FIndicatorPosOnEdge = Value;
    WaitIndicatorOnEdge = Value;
    WriteBool(Common, QStringLiteral("IndicatorPosOnEdge"), Value);
}

// ---- The single instance -----------------------------------------------------------------------

namespace {

std::atomic<TAppIniFile*> instance{nullptr};

// Recursive, so that a thread that already holds it while creating the instance can enter
// AppIniFile() or FreeAppIniFile() again without blocking itself.
QRecursiveMutex& creation()
{
    static QRecursiveMutex m;
    return m;
}

// Frees the settings when the program ends.
struct Finaliser
{
    ~Finaliser() { FreeAppIniFile(); }
};

} // namespace

TAppIniLocation AppIniLocation()
{
    const QString ini = TAppParamStr().Ini();
    // Passed on before the names below are asked for, since the settings file may be named after
    // the command line's INI value.
    SetAppParamIni(ini);
    if (UseRegistry())
        return {LocalSettingsRegistryKey(), false};
    return {GetAppLocalDataFolder() + LocalSettingsFileName(), true};
}

TAppIniFile& AppIniFile()
{
    if (TAppIniFile* ini = instance.load())
        return *ini;
    QMutexLocker locker(&creation());
    // Checked again under the lock: another thread may have created the instance while this one
    // waited, and a second object would replace the first.
    if (TAppIniFile* ini = instance.load())
        return *ini;
    // Constructed after the mutex in creation(), which was locked just above. Function statics are
    // destroyed in reverse order, so the mutex still exists when the finaliser calls
    // FreeAppIniFile() at program end.
    static Finaliser finaliser;
    const TAppIniLocation location = AppIniLocation();
    // Makes the folder, not the file; a registry key has no folder to prepare.
    if (location.AsFile)
        QDir().mkpath(QFileInfo(location.Name).absolutePath());
    auto* ini = new TAppIniFile(location.Name, location.AsFile);
    // The instance answers from now on, also to calls made while it loads.
    instance.store(ini);
    ini->Load();
    return *ini;
}

bool AppIniFileExists() { return instance.load() != nullptr; }

void FreeAppIniFile()
{
    QMutexLocker locker(&creation());
    // The pointer is cleared before the destructor runs, so AppIniFileExists() is already false by
    // then. A repeated call deletes null, which does nothing. References obtained earlier from
    // AppIniFile() become invalid, and its next call creates and loads a new object.
    delete instance.exchange(nullptr);
}

QString AudioFilesFileName() { return GetAppLocalDataFolder() + QStringLiteral("AudioFiles.cds"); }
