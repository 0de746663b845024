/*
 * Reads and writes typed settings, each found by a section and a key, in the TDBIniFile store that
 * FIniFile points to. Plain settings get their accessors from a key table expanded by macros;
 * those with derived defaults, indexed keys or a migration are written by hand, and both kinds end
 * in the same store. Setters of the Tax and Grid kinds write first and then hand the re-read
 * settings to the registered IMyDBIniLinks. The minus groups also have a list in memory, guarded
 * by a mutex: it is set or read first and stored by a separate save.
 */
#include "shell/MyDBIniUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmDmUIBInterfaceUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "shell/IniUnit.h"

#include <cstdlib>
#include <limits>

namespace {

const QString Common = QStringLiteral("common");

// Narrows with a check: 32767 passes, 32768 throws ERangeError. A bare cast would turn 32768 into
// -32768 and pass it on unnoticed.
qint16 toSmallInt(int v)
{
    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        throw ERangeError();
    return qint16(v);
}

// A data module of the screen's list has a database connection.
bool applicationHasDatabase()
{
    // A module may implement either interface, so both casts are tried and a failed one gives
    // null. A module whose interface returns no database doesn't count, and the search goes on to
    // the next.
    for (QObject* module : ScreenDataModules()) {
        auto* fib = qobject_cast<IDMFibInterface*>(module);
        auto* uib = qobject_cast<IDMUIBInterface*>(module);
        if ((fib && fib->GetFibDB()) || (uib && uib->GetDB()))
            return true;
    }
    return false;
}

} // namespace

TMyDBIniFile::TMyDBIniFile(QObject* AOwner, QObject* DB) : QObject(AOwner)
{
    // The cast gives null both for a null DB and for an object of another class, so the one test
    // below refuses both before a store is created.
    auto* database = qobject_cast<TFbDatabase*>(DB);
    if (!database)
        throw Exception(QStringLiteral("Неверно определен параметр DB в конструкторе TMyDBINi"));
    FOwnIniFile = std::make_unique<TUIBDBIniFile>(database, QStringLiteral("INI"));
    // FOwnIniFile holds the ownership, while FIniFile is what the methods use. That lets them work
    // alike on an owned and on a lent store.
    FIniFile = FOwnIniFile.get();
}

// The store is only borrowed here: FOwnIniFile stays empty, and the caller must keep Store alive
// as long as this object is used.
TMyDBIniFile::TMyDBIniFile(QObject* AOwner, TDBIniFile& Store) : QObject(AOwner), FIniFile(&Store) {}

TMyDBIniFile::~TMyDBIniFile() = default;

// ---- Generic operations ------------------------------------------------------------------------

QString TMyDBIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default)
{
    return FIniFile->ReadString(Section, Ident, Default);
}

void TMyDBIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    FIniFile->WriteString(Section, Ident, Value);
}

int TMyDBIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default)
{
    return FIniFile->ReadInteger(Section, Ident, Default);
}

void TMyDBIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    FIniFile->WriteInteger(Section, Ident, Value);
}

qint64 TMyDBIniFile::ReadInt64(const QString& Section, const QString& Ident, qint64 Default)
{
    return FIniFile->ReadInt64(Section, Ident, Default);
}

void TMyDBIniFile::WriteInt64(const QString& Section, const QString& Ident, qint64 Value)
{
    FIniFile->WriteInt64(Section, Ident, Value);
}

bool TMyDBIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default)
{
    return FIniFile->ReadBool(Section, Ident, Default);
}

void TMyDBIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    FIniFile->WriteBool(Section, Ident, Value);
}

double TMyDBIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default)
{
    return FIniFile->ReadFloat(Section, Ident, Default);
}

void TMyDBIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value)
{
    FIniFile->WriteFloat(Section, Ident, Value);
}

QDate TMyDBIniFile::ReadDate(const QString& Section, const QString& Name, const QDate& Default)
{
    return FIniFile->ReadDate(Section, Name, Default);
}

void TMyDBIniFile::WriteDate(const QString& Section, const QString& Name, const QDate& Value)
{
    FIniFile->WriteDate(Section, Name, Value);
}

void TMyDBIniFile::ReadSection(const QString& Section, TStringList& Strings) { FIniFile->ReadSection(Section, Strings); }

void TMyDBIniFile::ReadSections(TStringList& Strings) { FIniFile->ReadSections(Strings); }

void TMyDBIniFile::ReadSectionValues(const QString& Section, TStringList& Strings)
{
    FIniFile->ReadSectionValues(Section, Strings);
}

void TMyDBIniFile::EraseSection(const QString& Section) { FIniFile->EraseSection(Section); }

void TMyDBIniFile::DeleteKey(const QString& Section, const QString& Ident) { FIniFile->DeleteKey(Section, Ident); }

bool TMyDBIniFile::ValueExists(const QString& Section, const QString& Ident)
{
    return FIniFile->ValueExists(Section, Ident);
}

void TMyDBIniFile::UpdateFile()
{
    // The store is called before the lock is taken, so the mutex is held only while the list is
    // dropped.
    FIniFile->UpdateFile();
    QMutexLocker locker(&FMinusGroupsLock);
    // With the list gone, SaveMinusGroups would only empty the section. Call MinusGroups or
    // SetMinusGroups again before the next save.
    FMinusGroups.reset();
}

// Concerns the store alone; the list in FMinusGroups is kept, unlike in UpdateFile.
void TMyDBIniFile::ClearCash() { FIniFile->ClearCash(); }

// ---- Made from the key table -------------------------------------------------------------------

#define DBINI_GET(Conv, Name, Section, Key, Default) \
    Conv::Type TMyDBIniFile::Get##Name() { return Conv::Read(*FIniFile, QStringLiteral(Section), QStringLiteral(Key), Default); }
// The Access word of a table row picks one of these macros by token pasting. Gen, Set, Tax and
// Grid rows share the plain getter, as their differences lie in the setters.
#define DBINI_DEFGET_Gen DBINI_GET
#define DBINI_DEFGET_Set DBINI_GET
#define DBINI_DEFGET_Tax DBINI_GET
#define DBINI_DEFGET_Grid DBINI_GET
// Expands to nothing: a Get row has its getter written by hand, and a generated one would be a
// second definition.
#define DBINI_DEFGET_Get(Conv, Name, Section, Key, Default)
// The key table is included three times in this unit, each time with another meaning of DBINI_KEY.
// It must therefore have no include guard, and the macro is undefined after each pass.
#define DBINI_KEY(Access, Conv, Name, Section, Key, Default) DBINI_DEFGET_##Access(IniConv::Conv, Name, Section, Key, Default)
#include "shell/MyDBIniUnitKeys.def"
#undef DBINI_KEY

// Relies on the setter's parameter being called Value. The value is put through IniConv::Normal
// before it is stored, so what is read back may differ from what was passed in.
#define DBINI_WRITE(Conv, Section, Key) \
    Conv::Write(*FIniFile, QStringLiteral(Section), QStringLiteral(Key), IniConv::Normal<Conv>(Value))
#define DBINI_DEFSET_Gen(Conv, Name, Section, Key) \
    void TMyDBIniFile::Set##Name(const Conv::Type& Value) { DBINI_WRITE(Conv, Section, Key); }
// A Get row lacks only the generated getter; its setter is the ordinary one.
#define DBINI_DEFSET_Get DBINI_DEFSET_Gen
// Expands to nothing: a Set row has its setter written by hand.
#define DBINI_DEFSET_Set(Conv, Name, Section, Key)
// The write has to come first, because CheckTaxSummaryParams takes its values from the store
// through the getters. In the other order the old value would be handed on.
#define DBINI_DEFSET_Tax(Conv, Name, Section, Key)        \
    void TMyDBIniFile::Set##Name(const Conv::Type& Value) \
    {                                                     \
        DBINI_WRITE(Conv, Section, Key);                  \
        CheckTaxSummaryParams();                          \
    }
// Same order as for Tax: SetGridSaver reads the setting again, so it must already be written.
#define DBINI_DEFSET_Grid(Conv, Name, Section, Key)       \
    void TMyDBIniFile::Set##Name(const Conv::Type& Value) \
    {                                                     \
        DBINI_WRITE(Conv, Section, Key);                  \
        SetGridSaver();                                   \
    }
#define DBINI_KEY(Access, Conv, Name, Section, Key, Default) DBINI_DEFSET_##Access(IniConv::Conv, Name, Section, Key)
#include "shell/MyDBIniUnitKeys.def"
#undef DBINI_KEY

// Describes the table's settings as data: names and kinds as text, section and key, and three
// functions. They show the default, show the current value, and write a sample value and return
// the text expected for it.
const QList<TSettingKey<TMyDBIniFile>>& TMyDBIniFile::Keys()
{
// Only the third function changes anything. It runs the real setter, so it overwrites the stored
// setting and, for Tax and Grid rows, also triggers their follow-up calls. The expected text is
// made from the normalised sample, as the setter stores that form.
#define DBINI_KEY(Access, Conv, Name, Section, Key, Default)                                              \
    {#Name, #Conv, #Access, false, QStringLiteral(Section), QStringLiteral(Key), QStringLiteral(Key),     \
     [](TMyDBIniFile&) { return IniConv::Conv::Show(Default); },                                          \
     [](TMyDBIniFile& I) { return IniConv::Conv::Show(I.Get##Name()); },                                  \
     [](TMyDBIniFile& I) {                                                                                \
         const IniConv::Conv::Type v = IniConv::SampleOf<IniConv::Conv>(Default);                         \
         I.Set##Name(v);                                                                                  \
         return IniConv::Conv::Show(IniConv::Normal<IniConv::Conv>(v));                                   \
     }},
    // Built at the first call and shared by all objects, which is why the functions take the
    // object as an argument and capture nothing.
    static const QList<TSettingKey<TMyDBIniFile>> keys{
#include "shell/MyDBIniUnitKeys.def"
    };
#undef DBINI_KEY
    return keys;
}

// ---- Properties with derived defaults ----------------------------------------------------------

QString TMyDBIniFile::GetPrefixBarCodeGoods()
{
    // The default is derived from another key, BarCodeInc, by blanking its zeros and trimming the
    // ends: 0002300 gives 23. A stored PrefixBarcodeGoods takes precedence over it.
    QString prefix = ReadString(Common, QStringLiteral("BarCodeInc"), QString());
    prefix.replace(u'0', u' ');
    return ReadString(Common, QStringLiteral("PrefixBarcodeGoods"), prefix.trimmed());
}

QString TMyDBIniFile::GetIntegrationExtDefectScript()
{
    // The value of the application's ini file serves only as the default, so one stored in the
    // database wins. Without an ini file the default is empty.
    const QString local = AppIniFileExists()
        ? AppIniFile().ReadString(QStringLiteral("integration"), QStringLiteral("integrationExtdefectscript"), QString())
        : QString();
    return ReadString(QStringLiteral("integration"), QStringLiteral("integrationExtdefectscript"), local);
}

double TMyDBIniFile::GetMainDiscountPercentIsLiveneed()
{
    // Until it has a value of its own, this percent follows the main discount percent.
    return ReadFloat(Common, QStringLiteral("MainDiscountPercentIsLiveneed"), GetMainDiscountPercent());
}

// A getter that may write: it moves a value from the old key to the new one the first time it is
// read. With 5 under the old key, 5 goes to the new key, the old key is deleted and 5 is returned.
// Later calls find no old key and just read the new one.
int TMyDBIniFile::migratedSleep(const char* oldKey, const char* newKey)
{
    const QString section = QStringLiteral("out_orgs_contracts");
    const QString old = QString::fromLatin1(oldKey);
    if (ValueExists(section, old)) {
        const int value = ReadInteger(section, old, 0);
        // Zero and negative old values are not carried over. An old 0 with no new key therefore
        // ends as -1, the default for a setting not made.
        if (value > 0)
            WriteInteger(section, QString::fromLatin1(newKey), value);
        // Deleted whether or not the value was moved; if it stayed, each read would overwrite a
        // newer setting with the old value.
        DeleteKey(section, old);
    }
    return ReadInteger(section, QString::fromLatin1(newKey), -1);
}

int TMyDBIniFile::GetOutOrgsContractsDefaultDaysSleep() { return migratedSleep("default_days_sleep", "default_days_sleep1"); }

int TMyDBIniFile::GetOutOrgsContractsMaxCountSleep() { return migratedSleep("max_count_sleep", "max_count_sleep1"); }

int TMyDBIniFile::GetOutOrgsContractsMaxDaysSleep() { return migratedSleep("max_days_sleep", "max_days_sleep1"); }

// ---- Indexed and composite settings ------------------------------------------------------------

QString TMyDBIniFile::GetWayBillsGr(int Index)
{
    return ReadString(Common, QStringLiteral("WayBillsGr") + QString::number(Index), QString());
}

void TMyDBIniFile::SetWayBillsGr(int Index, const QString& Value)
{
    WriteString(Common, QStringLiteral("WayBillsGr") + QString::number(Index), Value);
}

bool TMyDBIniFile::GetWayBillsUseCnt(int Index)
{
    return ReadBool(Common, QStringLiteral("WayBillsUseCnt") + QString::number(Index), true);
}

void TMyDBIniFile::SetWayBillsUseCnt(int Index, bool Value)
{
    WriteBool(Common, QStringLiteral("WayBillsUseCNT") + QString::number(Index), Value);
}

QString TMyDBIniFile::GetWayBillsUseCntFromAdvField(int Index)
{
    return ReadString(Common, QStringLiteral("WayBillsUseCntFromAdvField") + QString::number(Index), QString());
}

void TMyDBIniFile::SetWayBillsUseCntFromAdvField(int Index, const QString& Value)
{
    WriteString(Common, QStringLiteral("WayBillsUseCntFromAdvField") + QString::number(Index), Value);
}

QDate TMyDBIniFile::GetLastSpeedDate(int Index)
{
    // An invalid QDate is the default, so callers can tell a missing date with isValid().
    return ReadDate(Common, QStringLiteral("LastSpeedDate") + QString::number(Index), QDate());
}

void TMyDBIniFile::SetLastSpeedDate(int Index, const QDate& Value)
{
    WriteDate(Common, QStringLiteral("LastSpeedDate") + QString::number(Index), Value);
}

int TMyDBIniFile::GetCashNDSDepartment(int NDS)
{
    // The rate itself is the key, which lets CashNDSDepartmentArr list the rates from the
    // section's keys. A rate without an entry gives department 0.
    return ReadInteger(QStringLiteral("cashndsdepartment"), QString::number(NDS), 0);
}

void TMyDBIniFile::SetCashNDSDepartment(int NDS, int Value)
{
    WriteInteger(QStringLiteral("cashndsdepartment"), QString::number(NDS), Value);
}

bool TMyDBIniFile::GetFixedDiscountsDays(int Week)
{
    // A day without an entry counts as switched on, so only days to be excluded need a stored
    // false.
    return ReadBool(QStringLiteral("FixedDiscountsDays"), QString::number(Week), true);
}

void TMyDBIniFile::SetFixedDiscountsDays(int Week, bool Value)
{
    WriteBool(QStringLiteral("FixedDiscountsDays"), QString::number(Week), Value);
}

bool TMyDBIniFile::GetSkidkiDays(int Week) { return ReadBool(QStringLiteral("SkidkiDays"), QString::number(Week), true); }

void TMyDBIniFile::SetSkidkiDays(int Week, bool Value)
{
    WriteBool(QStringLiteral("SkidkiDays"), QString::number(Week), Value);
}

QString TMyDBIniFile::GetMDLPThumbPrint(qint64 Index)
{
    return ReadString(QStringLiteral("mdlp"), QStringLiteral("thumbprint") + QString::number(Index), QString());
}

void TMyDBIniFile::SetMDLPThumbPrint(qint64 Index, const QString& Value)
{
    WriteString(QStringLiteral("mdlp"), QStringLiteral("thumbprint") + QString::number(Index), Value);
}

QString TMyDBIniFile::GetCashBtnCaption(const QString& Index)
{
    // Index is the whole key here, without a prefix, so the section must hold nothing but
    // captions.
    return ReadString(QStringLiteral("CASHBTNCAPTION"), Index, QString());
}

void TMyDBIniFile::SetCashBtnCaption(const QString& Index, const QString& Value)
{
    WriteString(QStringLiteral("CASHBTNCAPTION"), Index, Value);
}

qint64 TMyDBIniFile::GetDocReasonReturnFor(const QString& Index)
{
    // Read as text and parsed here, so a blank or non-numeric entry gives 0 and raises no error.
    // Index comes first in the key: for 1 it is 1osnovreturn.
    return StrToInt64Def(ReadString(Common, Index + QStringLiteral("osnovreturn"), QString()).trimmed(), 0);
}

void TMyDBIniFile::SetDocReasonReturnFor(const QString& Index, qint64 Value)
{
    WriteInt64(Common, Index + QStringLiteral("osnovreturn"), Value);
}

QTime TMyDBIniFile::GetTimeMinDiscountFor(const QString& Index)
{
    // The default is midnight, a valid time, and not the invalid QTime(). The upper limit has the
    // same default, so with neither set both are 00:00.
    return IniConv::TimeText::Read(*FIniFile, Common, QStringLiteral("TimeMin") + Index + QStringLiteral("discount"),
                                   QTime(0, 0));
}

void TMyDBIniFile::SetTimeMinDiscountFor(const QString& Index, const QTime& Value)
{
    IniConv::TimeText::Write(*FIniFile, Common, QStringLiteral("TimeMin") + Index + QStringLiteral("discount"), Value);
}

QTime TMyDBIniFile::GetTimeMaxDiscountFor(const QString& Index)
{
    return IniConv::TimeText::Read(*FIniFile, Common, QStringLiteral("TimeMax") + Index + QStringLiteral("discount"),
                                   QTime(0, 0));
}

void TMyDBIniFile::SetTimeMaxDiscountFor(const QString& Index, const QTime& Value)
{
    IniConv::TimeText::Write(*FIniFile, Common, QStringLiteral("TimeMax") + Index + QStringLiteral("discount"), Value);
}

qint64 TMyDBIniFile::GetDocReasonFor(const QString& Index1, const QString& Index2)
{
    // For 1 and 2 the key is 1osnov2. An Index2 of return would give the key used by
    // GetDocReasonReturnFor, so that word is taken.
    return StrToInt64Def(ReadString(Common, Index1 + QStringLiteral("osnov") + Index2, QString()).trimmed(), 0);
}

void TMyDBIniFile::SetDocReasonFor(const QString& Index1, const QString& Index2, qint64 Value)
{
    WriteInt64(Common, Index1 + QStringLiteral("osnov") + Index2, Value);
}

double TMyDBIniFile::GetDocReasonPercent(const QString& Index1, const QString& Index2)
{
    return IniConv::PercentText::Read(*FIniFile, Common, Index1 + QStringLiteral("Procent") + Index2, 0);
}

void TMyDBIniFile::SetDocReasonPercent(const QString& Index1, const QString& Index2, double Value)
{
    IniConv::PercentText::Write(*FIniFile, Common, Index1 + QStringLiteral("Procent") + Index2, Value);
}

double TMyDBIniFile::GetDocReasonPercentIsLiveneed(const QString& Index1, const QString& Index2)
{
    // Falls back to the general percent of the same pair of indexes. For 1 and 2 the key is
    // 1Procent2IsLiveneed, and 1Procent2 supplies the default.
    return IniConv::PercentText::Read(*FIniFile, Common,
                                      Index1 + QStringLiteral("Procent") + Index2 + QStringLiteral("IsLiveneed"),
                                      GetDocReasonPercent(Index1, Index2));
}

void TMyDBIniFile::SetDocReasonPercentIsLiveneed(const QString& Index1, const QString& Index2, double Value)
{
    // Once written, this value no longer follows changes of the general percent.
    IniConv::PercentText::Write(*FIniFile, Common,
                                Index1 + QStringLiteral("Procent") + Index2 + QStringLiteral("IsLiveneed"), Value);
}

bool TMyDBIniFile::GetDisableFixDocReasonFor(const QString& Index1, const QString& Index2)
{
    return ReadBool(Common, QStringLiteral("DisableFixOsnFor") + Index1 + QStringLiteral("Osnov") + Index2, false);
}

void TMyDBIniFile::SetDisableFixDocReasonFor(const QString& Index1, const QString& Index2, bool Value)
{
    WriteBool(Common, QStringLiteral("DisableFixOsnFor") + Index1 + QStringLiteral("Osnov") + Index2, Value);
}

QString TMyDBIniFile::GetCashDocReasonBarcodeFor(const QString& Index1, const QString& Index2)
{
    return ReadString(Common, QStringLiteral("cash") + Index1 + QStringLiteral("barcode") + Index2, QString());
}

void TMyDBIniFile::SetCashDocReasonBarcodeFor(const QString& Index1, const QString& Index2, const QString& Value)
{
    WriteString(Common, QStringLiteral("cash") + Index1 + QStringLiteral("barcode") + Index2, Value);
}

int TMyDBIniFile::GetDefaultRoundParam() { return ReadInteger(Common, QStringLiteral("defaultroundparam"), 0); }

// The parameter type limits what can be written to -128..127, though the getter returns an int.
void TMyDBIniFile::SetDefaultRoundParam(qint8 Value) { WriteInteger(Common, QStringLiteral("defaultroundparam"), Value); }

// ---- Helpers -----------------------------------------------------------------------------------

TTaxSummaryParams TMyDBIniFile::CheckTaxSummaryParams()
{
    // Collects the settings afresh through the getters, so it can be called at any time and not
    // only from the Tax setters. The set is returned to the caller even when nobody is registered
    // to receive it.
    TTaxSummaryParams p;
    p.FirstPercentFormula = GetFirstPercentFormula();
    p.FirstPercentFormulaGNVLS = GetFirstPercentFormulaGNVLS();
    p.FirstNacenType = GetFirstNacenType();
    p.IsLiveNeedPercEnabled = GetIsLiveNeedPercEnabled();
    p.IsLiveNeedPercWHSStorages = GetIsLiveNeedPercWHSStorages();
    p.NacenType = GetNacenType();
    p.IsNDSOut = GetIsNDSOut();
    p.RoundNDS = GetRoundNDS();
    // A setting outside 16 bits throws here, before anything is applied. When a Tax setter made
    // the call, its own value is already stored by then.
    p.MaxOutPriceFromRegistryPriority = toSmallInt(GetMaxOutPriceFromRegistryPriority());
    if (IMyDBIniLinks* links = Registered<IMyDBIniLinks>())
        links->ApplyTaxSummaryParams(p);
    return p;
}

void TMyDBIniFile::SetGridSaver()
{
    // The setting combines two choices: 0 is neither, 1 per user, 2 in the database, 3 both. Other
    // values count as neither.
    const int params = GetGridSaverParams();
    const bool perUser = params == 1 || params == 3;
    const bool toDatabase = params == 2 || params == 3;
    IMyDBIniLinks* links = Registered<IMyDBIniLinks>();
    if (!links)
        return;
    if (!toDatabase)
        links->ApplyGridSaver(false, perUser);
    else if (applicationHasDatabase())
        links->ApplyGridSaver(true, perUser);
    else
        links->ApplyGridSaver(std::nullopt, perUser);
}

// Combines a fixed date with a sliding window of days and returns the later of the two.
QDate TMyDBIniFile::CurrentMinDateSeeDoc()
{
    QDate result;
    const QDate minDate = GetMinDateSeeDoc();
    if (minDate.isValid())
        result = minDate;
    // The sign is ignored, so -7 and 7 mean the same. With 0 there is no window, and the result is
    // the fixed date, or an invalid QDate if that isn't set either.
    const int days = std::abs(GetMinDAysSeeDoc());
    if (days == 0)
        return result;
    // Today counts as one of the days, hence the 1. On 10 March with 7 days the window starts on 4
    // March; a fixed date of 1 March gives 4 March, one of 8 March stays.
    const QDate since = QDate::currentDate().addDays(1 - days);
    return !result.isValid() || since > result ? since : result;
}

QList<int> TMyDBIniFile::CashNDSDepartmentArr()
{
    TStringList keys;
    ReadSection(QStringLiteral("cashndsdepartment"), keys);
    QList<int> rates;
    // The keys are the rates, the values the departments. A key that isn't a number is kept as 0,
    // so the list has one entry for each key.
    for (int i = 0; i < keys.Count(); ++i)
        rates.append(StrToIntDef(keys[i].trimmed(), 0));
    return rates;
}

void TMyDBIniFile::CashNDSDepartmentClear() { EraseSection(QStringLiteral("cashndsdepartment")); }

QStringList TMyDBIniFile::MinusGroups()
{
    // Reads the store at each call and replaces the list in memory. Groups given to SetMinusGroups
    // must be saved before this or CodeInMinusGroups is called, or they are lost.
    TStringList keys;
    ReadSection(QStringLiteral("minusgroups"), keys);
    QMutexLocker locker(&FMinusGroupsLock);
    FMinusGroups = std::make_unique<QStringList>(keys.toStringList());
    // Returns a copy, made while the lock is still held, so the caller's list is unaffected by
    // later changes.
    return *FMinusGroups;
}

void TMyDBIniFile::SetMinusGroups(const QStringList& Value)
{
    // Changes memory only; SaveMinusGroups brings the list to the store.
    QMutexLocker locker(&FMinusGroupsLock);
    FMinusGroups = std::make_unique<QStringList>(Value);
}

void TMyDBIniFile::SaveMinusGroups()
{
    QStringList groups;
    bool exists = false;
    {
        // The list is copied under the lock and written after it is released, so other threads
        // don't wait for the store.
        QMutexLocker locker(&FMinusGroupsLock);
        if (FMinusGroups) {
            exists = true;
            groups = *FMinusGroups;
        }
    }
    // Erased first so that groups removed from the list also leave the store. This happens even
    // when no list is held, and the section then stays empty.
    EraseSection(QStringLiteral("minusgroups"));
    if (!exists)
        return;
    // Each group is written as key and value alike, because MinusGroups reads back the keys.
    for (const QString& group : groups)
        WriteString(QStringLiteral("minusgroups"), group, group);
}

bool TMyDBIniFile::CodeInMinusGroups(const QString& NN)
{
    // A code belongs to a group if it begins with it: group 12 covers 12 and 1234, but not 312.
    // Empty groups are skipped, since every string starts with the empty one and all codes would
    // match.
    const QStringList groups = MinusGroups();
    return std::any_of(groups.begin(), groups.end(),
                       [&](const QString& g) { return !g.isEmpty() && NN.startsWith(g); });
}
