// The settings shared by all workstations of one database, kept in table INI: typed properties
// made from the key table MyDBIniUnitKeys.def, the indexed and composite settings, the generic ini
// operations and a few helpers that interpret settings.
//
// Reads go through the store's cache (a missing key is remembered too); every write, deletion and
// erasure empties the cache and commits at once. The table's trigger posts the database event
// "ini updated" with every committed change, so the owner of a long-lived instance calls ClearCash
// when the event arrives and other workstations' changes are seen (the data module does so for its
// store, which an instance may borrow). The instance can be read from
// several threads: the store serialises its cache and statements.
#ifndef SHELL_MYDBINIUNIT_H
#define SHELL_MYDBINIUNIT_H

#include "core/ScopedValue.h"
#include "shell/SettingKeys.h"

#include <QDate>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTime>
#include <memory>
#include <optional>

class TDBIniFile;
class TStringList;

// What the VAT and mark-up summary takes from the shared settings.
struct TTaxSummaryParams
{
    int FirstPercentFormula = 0;
    int FirstPercentFormulaGNVLS = 0;
    int FirstNacenType = 0;
    bool IsLiveNeedPercEnabled = false;
    bool IsLiveNeedPercWHSStorages = false;
    int NacenType = 0;
    bool IsNDSOut = false;
    qint16 RoundNDS = 0;
    qint16 MaxOutPriceFromRegistryPriority = 0;
};

// Where the shared settings reach subsystems above the shell. The application registers its
// implementation (TRegistration<IMyDBIniLinks>); while none is registered nothing is passed on.
class IMyDBIniLinks
{
public:
    virtual ~IMyDBIniLinks() = default;
    // The VAT and mark-up summary's module parameters.
    virtual void ApplyTaxSummaryParams(const TTaxSummaryParams& Params) = 0;
    // The store of the grid column layouts: the database file store (folder "Grids") or the local
    // data folder (nullopt: leave the folder as it is), one layout per user or common to all.
    virtual void ApplyGridSaver(std::optional<bool> InDatabase, bool PerUser) = 0;
};

class TMyDBIniFile : public QObject
{
    Q_OBJECT
public:
    // DB: the connection (a TFbDatabase); the store is its table "INI".
    TMyDBIniFile(QObject* AOwner, QObject* DB);
    // Reads and writes through a store kept by someone else (the data module's, TDM::Ini()), whose
    // cache it shares; Store outlives this object.
    TMyDBIniFile(QObject* AOwner, TDBIniFile& Store);
    ~TMyDBIniFile() override;

    TDBIniFile& IniFile() const { return *FIniFile; }

    // ---- Generic operations --------------------------------------------------------------------
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default);
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    int ReadInteger(const QString& Section, const QString& Ident, int Default);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    qint64 ReadInt64(const QString& Section, const QString& Ident, qint64 Default);
    void WriteInt64(const QString& Section, const QString& Ident, qint64 Value);
    bool ReadBool(const QString& Section, const QString& Ident, bool Default);
    void WriteBool(const QString& Section, const QString& Ident, bool Value);
    double ReadFloat(const QString& Section, const QString& Ident, double Default);
    void WriteFloat(const QString& Section, const QString& Ident, double Value);
    QDate ReadDate(const QString& Section, const QString& Name, const QDate& Default);
    void WriteDate(const QString& Section, const QString& Name, const QDate& Value);
    // Key names and section names as stored (upper-case), straight from the table.
    void ReadSection(const QString& Section, TStringList& Strings);
    void ReadSections(TStringList& Strings);
    void ReadSectionValues(const QString& Section, TStringList& Strings);
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);
    bool ValueExists(const QString& Section, const QString& Ident);
    // Empties the cache and forgets the minus groups.
    void UpdateFile();
    // Empties the cache: for the event "ini updated".
    void ClearCash();

    // ---- The properties of the key table -------------------------------------------------------
#define DBINI_KEY(Access, Conv, Name, Section, Key, Default)                     \
    IniConv::Conv::Type Get##Name();                                             \
    void Set##Name(const IniConv::Conv::Type& Value);
#include "shell/MyDBIniUnitKeys.def"
#undef DBINI_KEY

    // The key table, in the order of MyDBIniUnitKeys.def.
    static const QList<TSettingKey<TMyDBIniFile>>& Keys();

    // ---- Indexed and composite settings -------------------------------------------------------
    QString GetWayBillsGr(int Index);
    void SetWayBillsGr(int Index, const QString& Value);
    bool GetWayBillsUseCnt(int Index);
    void SetWayBillsUseCnt(int Index, bool Value);
    QString GetWayBillsUseCntFromAdvField(int Index);
    void SetWayBillsUseCntFromAdvField(int Index, const QString& Value);
    QDate GetLastSpeedDate(int Index);
    void SetLastSpeedDate(int Index, const QDate& Value);
    int GetCashNDSDepartment(int NDS);
    void SetCashNDSDepartment(int NDS, int Value);
    // Week: the ISO day, 1 Monday .. 7 Sunday.
    bool GetFixedDiscountsDays(int Week);
    void SetFixedDiscountsDays(int Week, bool Value);
    bool GetSkidkiDays(int Week);
    void SetSkidkiDays(int Week, bool Value);
    // Index: an organisation id.
    QString GetMDLPThumbPrint(qint64 Index);
    void SetMDLPThumbPrint(qint64 Index, const QString& Value);
    QString GetCashBtnCaption(const QString& Index);
    void SetCashBtnCaption(const QString& Index, const QString& Value);
    qint64 GetDocReasonReturnFor(const QString& Index);
    void SetDocReasonReturnFor(const QString& Index, qint64 Value);
    QTime GetTimeMinDiscountFor(const QString& Index);
    void SetTimeMinDiscountFor(const QString& Index, const QTime& Value);
    QTime GetTimeMaxDiscountFor(const QString& Index);
    void SetTimeMaxDiscountFor(const QString& Index, const QTime& Value);
    // Index1: the client or operation mode ("Default", "Diskont" ...); Index2: the payment kind
    // (empty for cash, "BN", "BN1", "Sert").
    qint64 GetDocReasonFor(const QString& Index1, const QString& Index2);
    void SetDocReasonFor(const QString& Index1, const QString& Index2, qint64 Value);
    double GetDocReasonPercent(const QString& Index1, const QString& Index2);
    void SetDocReasonPercent(const QString& Index1, const QString& Index2, double Value);
    // Without a value of its own: DocReasonPercent of the same indexes.
    double GetDocReasonPercentIsLiveneed(const QString& Index1, const QString& Index2);
    void SetDocReasonPercentIsLiveneed(const QString& Index1, const QString& Index2, double Value);
    bool GetDisableFixDocReasonFor(const QString& Index1, const QString& Index2);
    void SetDisableFixDocReasonFor(const QString& Index1, const QString& Index2, bool Value);
    QString GetCashDocReasonBarcodeFor(const QString& Index1, const QString& Index2);
    void SetCashDocReasonBarcodeFor(const QString& Index1, const QString& Index2, const QString& Value);

    // [common] "defaultroundparam".
    int GetDefaultRoundParam();
    void SetDefaultRoundParam(qint8 Value);

    // ---- Helpers -------------------------------------------------------------------------------
    // Passes the nine settings of the VAT and mark-up summary on (IMyDBIniLinks); also returns them.
    TTaxSummaryParams CheckTaxSummaryParams();
    // Points the grid layouts at their store by GridSaverParams.
    void SetGridSaver();
    // The earliest document date windows show: MinDateSeeDoc, or MinDaysSeeDoc days back from
    // today (1 today), whichever is later; a null date when neither is set.
    QDate CurrentMinDateSeeDoc();
    // The VAT rates that have a cash-register department.
    QList<int> CashNDSDepartmentArr();
    void CashNDSDepartmentClear();
    // The goods-code prefixes of section "minusgroups", read again on every call.
    QStringList MinusGroups();
    void SetMinusGroups(const QStringList& Value);
    // Erases the section and writes the list last read or set (nothing when there is none).
    void SaveMinusGroups();
    // NN begins with one of the prefixes (as stored, upper-case).
    bool CodeInMinusGroups(const QString& NN);

private:
    int migratedSleep(const char* oldKey, const char* newKey);

    std::unique_ptr<TDBIniFile> FOwnIniFile;
    TDBIniFile* FIniFile = nullptr;
    QMutex FMinusGroupsLock;
    std::unique_ptr<QStringList> FMinusGroups;
};

#endif // SHELL_MYDBINIUNIT_H
