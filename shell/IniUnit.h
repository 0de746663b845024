// The workstation's own settings: one TAppIniFile in the process, reached through AppIniFile(),
// kept in an ini file beside the executable, in the per-user folder or in the registry's stand-in
// (the flag files beside the executable choose). Its typed properties are made from the key table
// IniUnitKeys.def; loading them also sets the process's number and date formats, the local
// temporary folder and the folders of other subsystems.
#ifndef SHELL_INIUNIT_H
#define SHELL_INIUNIT_H

#include "core/Currency.h"
#include "core/ScopedValue.h"
#include "services/kmIniUnit.h"
#include "shell/SettingKeys.h"

#include <QCursor>
#include <QList>
#include <QString>
#include <optional>

class TAppIniFile;

// A font colour and a background colour.
struct TColorPoint
{
    TColor PColor = clNone;
    TColor PBackground = clNone;
};

// Where the settings reach subsystems that stand above the shell (reports, scripts, grids,
// table-copy presets) or keep a process-wide switch of their own (the hourglass cursor). The
// application registers its implementation (TRegistration<IAppIniLinks>) before AppIniFile() is
// first called; while none is registered nothing is passed on.
class IAppIniLinks
{
public:
    virtual ~IAppIniLinks() = default;
    // The shared folder: base folders of the report files and of the report manager, the folder of
    // the user menus, the common folder of the table-copy presets.
    virtual void ApplySharedDir(const QString& SharedDir) = 0;
    // Adds a folder to the script search path unless the path holds it already.
    virtual void AddScriptFolder(const QString& Folder) = 0;
    // The hourglass cursor the application shows; nullopt: the platform's own.
    virtual void ApplyHourGlassCursor(const std::optional<QCursor>& Cursor) = 0;
    // The grid library reads its global drawing options (section "GRIDS").
    virtual void ReadGlobalGridOptions(TAppIniFile& Ini) = 0;
};

// The hourglass cursor in force: one loaded from the setting's file, else the platform's own.
QCursor HourGlassCursor();

class TAppIniFile : public TkmIniFile
{
public:
    // The store only; Load() reads the settings.
    TAppIniFile(const QString& FileName, bool AsFile);
    ~TAppIniFile() override;

    // Reads every loaded key and applies the formats and folders to the process.
    void Load();

    // ---- The properties of the key table ---------------------------------------------------
#define APPINI_GETTER_Loaded(Conv, Name) \
    const Conv::Type& Get##Name() const { return F##Name; }
#define APPINI_GETTER_PerCall(Conv, Name) Conv::Type Get##Name();
#define APPINI_KEY(Kind, Access, Conv, Name, Section, Key, WriteKey, Default) \
    APPINI_GETTER_##Kind(IniConv::Conv, Name) void Set##Name(const IniConv::Conv::Type& Value);
#include "shell/IniUnitKeys.def"
#undef APPINI_KEY
#undef APPINI_GETTER_Loaded
#undef APPINI_GETTER_PerCall

    // The key table, in the order of IniUnitKeys.def.
    static const QList<TSettingKey<TAppIniFile>>& Keys();

    // ---- Formats -----------------------------------------------------------------------------
    // Money with MyCurrencyDecimals decimals and the currency text in the process's format.
    QString MyCurrToStr(const Currency& Value) const;
    // Empty: "dd/mm/yy"; the field and the process's short date format.
    void ApplyShortDateFormat(const QString& Value);
    // Empty: "dd mmmm yyyyг"; the field and the process's long date format.
    void ApplyLongDateFormat(const QString& Value);
    // The new separator for the field and the process; the old one in the short date format
    // becomes the new one.
    void ApplyDateSeparator(QChar Value);
    // A cursor file that loads becomes the hourglass cursor; a blank name or a missing file puts
    // back the platform's own. A file that fails to load is ignored.
    void ApplyCursorHourGlassFile(const QString& FileName);

    // ---- Folders and notices ---------------------------------------------------------------
    // Hands SharedDir to the subsystems that keep files there, and its "scripts/" to the script
    // search path.
    void CheckSharedDirs();
    // Places the notice stack by HintsBottom and HintsDisplace.
    void CheckHintsPosition();

    // ---- Indexed settings --------------------------------------------------------------------
    // Cash-device groups of section "CashDevices": consecutive indexes from 0 whose rule exists.
    int CashDeviceGroupCount();
    QString GetCashCheckDeviceGroup(int Index);
    int GetcashDeviceGroup(int Index);
    int GetCashTaxTypeGroup(int Index);
    QString GetCashReasonListGroup(int Index);
    int GetCashSectionGroup(int Index);
    // An empty value deletes the key.
    void SetCashCheckDeviceGroup(int Index, const QString& Value);
    void SetCashReasonListGroup(int Index, const QString& Value);
    // A value of 0 or less deletes the key.
    void SetCashTaxTypeGroup(int Index, int Value);
    void SetCashDeviceGroup(int Index, int Value);
    void SetCashSectionGroup(int Index, int Value);
    // CashDefaultDevice, then the device of every group, each once.
    QList<int> DevicesList();
    // The group's reasons (split at ";", "," and blanks) hold Reason, or the group has none.
    bool ReasonIsInDeviceGroups(int GroupIndex, const QString& Reason);

    int GetOtdelFor(const QString& Index1, const QString& Index2);
    void SetOtdelFor(const QString& Index1, const QString& Index2, int Value);
    QString GetMDLPThumbPrint(qint64 Index);
    void SetMDLPThumbPrint(qint64 Index, const QString& Value);
    TColor GetColorBadSeriaFactor(int Index);
    void SetColorBadSeriaFactor(int Index, TColor Value);
    TColor GetColorBadSeriaFactorBG(int Index);
    void SetColorBadSeriaFactorBG(int Index, TColor Value);

    // The scanner's prefix and suffix codes 1 to 3; -1 (any negative) is unset.
    qint16 GetBarCodeHeader(int Ind) const;
    qint16 GetBarCodeTrailer(int Ind) const;
    // The set codes are kept in their order without gaps; unset ones follow as -1.
    void SetBarCodeHeader(qint16 Char1, qint16 Char2, qint16 Char3);
    void SetBarCodeTrailer(qint16 Char1, qint16 Char2, qint16 Char3);
    // The characters of the codes up to the first unset one.
    QString BarCodeHeaderStr() const;
    QString BarCodeTrailerStr() const;

    // The colours of an ABC class ("A", "A1" .. "A3", "B", "C", "X"); colours not set leave the
    // caller's.
    TColorPoint GetABCColors(const QString& ABCName, TColor Color, TColor Background) const;

    // ---- Named sounds ----------------------------------------------------------------------
    // [sound] Index: a sound file or a sound-theme name.
    QString GetSound(const QString& Index);
    void SetSound(const QString& Index, const QString& Value);
    // Starts the sound of the event and returns at once; false when none is set or it cannot be
    // played (no such file or sound, no sound device).
    bool PlaySound(const QString& SoundName);

private:
    void loadKeys();
    void loadFormats();
    void storeCodes(qint16 (&Codes)[3], const QString& Prefix, qint16 Char1, qint16 Char2, qint16 Char3);

#define APPINI_FIELD_Loaded(Conv, Name) Conv::Type F##Name{};
#define APPINI_FIELD_PerCall(Conv, Name)
#define APPINI_KEY(Kind, Access, Conv, Name, Section, Key, WriteKey, Default) APPINI_FIELD_##Kind(IniConv::Conv, Name)
#include "shell/IniUnitKeys.def"
#undef APPINI_KEY
#undef APPINI_FIELD_Loaded
#undef APPINI_FIELD_PerCall

    qint16 FBarCodeHeader[3] = {-1, -1, -1};
    qint16 FBarCodeTrailer[3] = {-1, -1, -1};
};

// ---- The single instance ---------------------------------------------------------------------

// Where AppIniFile() keeps the settings: a file name, or a key of the registry's stand-in.
struct TAppIniLocation
{
    QString Name;
    bool AsFile = true;
};
// The registry flag wins over the per-user folder flag; the file is named after the command line's
// INI value (".ini" added without an extension) or after the executable.
TAppIniLocation AppIniLocation();

// The workstation settings; the first call creates and loads them.
TAppIniFile& AppIniFile();
// Whether the instance exists (without creating it).
bool AppIniFileExists();
// Flushes and frees the instance (at the end of the program; tests).
void FreeAppIniFile();

// The announcement list of the cash desk in the settings folder.
QString AudioFilesFileName();

#endif // SHELL_INIUNIT_H
