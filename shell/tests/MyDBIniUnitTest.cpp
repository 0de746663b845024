/*
 * Checks the program's shared settings, which TMyDBIniFile keeps as texts in the INI table and
 * answers from a cache. The tests set values through the typed setters and compare the raw rows,
 * or put raw rows in by SQL and compare what the getters make of them. A row written by SQL goes
 * past the cache, so a test has to call ClearCash or UpdateFile before it can expect a key already
 * read to change. Other tests run a second connection, a borrowed store or several threads against
 * the same table, and follow the values passed on to the registered links.
 */
#include "shell/MyDBIniUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsConv.h"
#include "dbkit/FbEvents.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "shell/tests/LoginFixture.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"

#include <QMap>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Gives each test an empty INI table and a store of its own over the fixture's connection.
class MyDBIni : public DatabaseTest
{
protected:
    // The table is emptied before the store is made, so neither the rows nor the cache can carry
    // values over from an earlier test.
    void SetUp() override
    {
        FibExecSQL(QStringLiteral("delete from INI"), QVariantList(), &db());
        ini = std::make_unique<TMyDBIniFile>(nullptr, &db());
    }
    void TearDown() override { ini.reset(); }

    // Puts a row into the table as another program would.
    static void store(const QString& section, const QString& key, const QString& value)
    {
        // Names are upper-cased because the store keeps them so. The matching clause replaces the
        // row of the same section and key, so a test may store one key many times.
        FibExecSQL(QStringLiteral("update or insert into INI (FSECTION, IDENT, FVALUE) values (?, ?, ?) matching (FSECTION, IDENT)"),
                   {section.toUpper(), key.toUpper(), value}, &db());
    }
    // Reads the row past the cache. The names are compared as given, so callers pass them in upper
    // case; a null result is taken as no row.
    static QVariant stored(const QString& section, const QString& key)
    {
        return FIBQueryValue(QStringLiteral("select FVALUE from INI where FSECTION = ? and IDENT = ?"),
                             {section, key}, &db());
    }

    std::unique_ptr<TMyDBIniFile> ini;

private:
    // Puts the global FormatSettings back after each test, since some tests change its separators.
    TScopedValue<TFormatSettings> m_formats{FormatSettings};
};

// What the shared settings pass on to the subsystems above the shell.
struct RecordedSharedLinks final : IMyDBIniLinks
{
    // One entry for each call, in order, so the size tells how often a setter passed its values
    // on.
    QList<TTaxSummaryParams> tax;
    // The first of the pair is empty when the place of the grid settings is to stay as it is.
    QList<QPair<std::optional<bool>, bool>> grid;

    void ApplyTaxSummaryParams(const TTaxSummaryParams& Params) override { tax.append(Params); }
    void ApplyGridSaver(std::optional<bool> InDatabase, bool PerUser) override { grid.append({InDatabase, PerUser}); }
};

} // namespace

// ---- The key table -----------------------------------------------------------------------------

TEST_F(MyDBIni, TheKeyTableHoldsEveryPropertyOnce)
{
    const auto& keys = TMyDBIniFile::Keys();
    // The exact count makes a property added or dropped by accident show up; change it together
    // with the table.
    EXPECT_EQ(318, keys.size());
    QSet<QString> names, places;
    for (const auto& k : keys) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(k.Name))) << k.Name;
        names.insert(QString::fromLatin1(k.Name));
        // Compared in upper case, as the rows are stored: two keys that differ only in case would
        // share one row. The bar keeps section AB with key C apart from section A with key BC.
        const QString place = k.Section.toUpper() + u'|' + k.Key.toUpper();
        EXPECT_FALSE(places.contains(place)) << k.Name;
        places.insert(place);
    }
}

TEST_F(MyDBIni, EveryKeyReadsItsDefaultFromAnEmptyTable)
{
    for (const auto& k : TMyDBIniFile::Keys())
        EXPECT_EQ(k.DefaultText(*ini), k.GetText(*ini)) << k.Name;
    // Reading a default must not write it into the table.
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from INI"), QVariantList(), &db()).toInt());
}

TEST_F(MyDBIni, EveryKeyRoundTripsUnderItsSectionAndKey)
{
    // The texts are kept by property name for the second pass. That pass runs only after all keys
    // are written, so it also finds a key that overwrote another one's row.
    QMap<QString, QString> written;
    for (const auto& k : TMyDBIniFile::Keys()) {
        // SetSample writes a value and returns its text. The text must differ from the default, or
        // a getter that never found its row would still pass.
        const QString text = k.SetSample(*ini);
        EXPECT_NE(k.DefaultText(*ini), text) << k.Name;
        EXPECT_EQ(text, k.GetText(*ini)) << k.Name;
        EXPECT_FALSE(stored(k.Section.toUpper(), k.Key.toUpper()).isNull()) << k.Name;
        written.insert(QString::fromLatin1(k.Name), text);
    }
    // Another workstation reads the same values.
    auto other = database().connect();
    // A store on its own connection starts with an empty cache, so its values can come only from
    // the table.
    TMyDBIniFile otherIni(nullptr, other.get());
    for (const auto& k : TMyDBIniFile::Keys())
        EXPECT_EQ(written.value(QString::fromLatin1(k.Name)), k.GetText(otherIni)) << k.Name;
}

TEST_F(MyDBIni, DefaultsTheOtherPartsRelyOn)
{
    // The key table test compares each getter with the table's own default and would pass if both
    // changed together. The literals here catch such a change.
    EXPECT_EQ(2, ini->GetFirstNacenType());
    EXPECT_EQ(rnYear, ini->GetRefrPrihOrdNomer());
    EXPECT_EQ(rnDay, ini->GetRefrNakladNomer());
    EXPECT_EQ(p2pConfirm, ini->GetP2PType());
    EXPECT_EQ(5000u, ini->GetAutoRefreshGoodsInterval());
    EXPECT_EQ(2, ini->GetCenaDigits());
    EXPECT_EQ(4, ini->GetFloatBarcodeLength());
    EXPECT_EQ(-1, ini->GetNDSValueOut());
    EXPECT_EQ(-1, ini->GetDefaultInvoiceRound());
    EXPECT_EQ(0.3, ini->GetCoeffABCAmount());
    EXPECT_EQ(90.0, ini->GetCoeffABC_B());
    EXPECT_TRUE(ini->GetNeedUniqueNN());
    EXPECT_EQ(QStringLiteral("20=22"), ini->GetFixNDSOut());
    EXPECT_EQ(QStringLiteral("261,263,500,520"), ini->GetEgaisFilterProductCodeBeer());
    EXPECT_EQ(QStringLiteral("%s %s до окончания действия договора"), ini->GetAddContactDogDayEndText());
    EXPECT_EQ(90, ini->GetSpeedInfoPeriodDays());
    EXPECT_EQ(1, ini->GetWayBillsInvoicesTypes());
}

// ---- Reading and writing -----------------------------------------------------------------------

TEST_F(MyDBIni, StoredTextsAsOtherProgramsWriteThem)
{
    struct Case
    {
        const char* key;
        const char* text;
        // Each reader turns its result into text, so settings of different types fit into one
        // table of cases.
        std::function<QString(TMyDBIniFile&)> read;
        const char* expected;
    };
    auto cenaDigits = [](TMyDBIniFile& i) { return QString::number(i.GetCenaDigits()); };
    // A Boolean becomes "0" or "1" here.
    auto uniqueNN = [](TMyDBIniFile& i) { return QString::number(i.GetNeedUniqueNN()); };
    auto coeff = [](TMyDBIniFile& i) { return kmFloatToStr(i.GetCoeffABCAmount()); };
    // The percent reader takes either decimal separator, drops spaces and the percent sign, and
    // loses the minus: "-5" gives 5.
    auto percent = [](TMyDBIniFile& i) { return kmFloatToStr(i.GetSkidkiProcent()); };
    auto mainOrg = [](TMyDBIniFile& i) { return QString::number(i.GetMainOrg()); };
    // A time is stored as a part of the day: 0.75 of 24 hours is 18:00. A text that is no number
    // gives midnight.
    auto minTime = [](TMyDBIniFile& i) { return i.GetSkidkiMinTime().toString(QStringLiteral("HH:mm")); };
    const Case cases[] = {
        {"cenadigits", "0x1F", cenaDigits, "31"},
        {"cenadigits", "$10", cenaDigits, "16"},
        {"cenadigits", "abc", cenaDigits, "2"},
        {"cenadigits", "", cenaDigits, "2"},
        // A Boolean that exists with an empty text is false whatever the default.
        {"uniquenn", "", uniqueNN, "0"},
        {"uniquenn", "нет", uniqueNN, "0"},
        {"uniquenn", "Да", uniqueNN, "1"},
        {"CoeffABCAmount", "0,5", coeff, "0.5"},
        {"CoeffABCAmount", "0.5", coeff, "0.5"},
        {"CoeffABCAmount", "x", coeff, "0.3"},
        {"SkidkiProcent", "5,5", percent, "5.5"},
        {"SkidkiProcent", "5.5", percent, "5.5"},
        {"SkidkiProcent", "-5", percent, "5"},
        {"SkidkiProcent", "1 234,5 %", percent, "1234.5"},
        {"mainorg", "123", mainOrg, "123"},
        {"mainorg", "123,0", mainOrg, "123"},
        {"mainorg", "1,5E3", mainOrg, "1500"},
        {"SkidkiMinTime", "0,5", minTime, "12:00"},
        {"SkidkiMinTime", "0.75", minTime, "18:00"},
        {"SkidkiMinTime", "поздно", minTime, "00:00"},
    };
    for (const Case& c : cases) {
        store(QStringLiteral("common"), QString::fromLatin1(c.key), QString::fromUtf8(c.text));
        // Several cases use the same key, and without this the text cached for the case before
        // would answer.
        ini->ClearCash();
        EXPECT_EQ(QString::fromUtf8(c.expected), c.read(*ini)) << c.key << " = " << c.text;
    }
    // Absent, a Boolean reads as its default.
    FibExecSQL(QStringLiteral("delete from INI"), QVariantList(), &db());
    ini->ClearCash();
    EXPECT_TRUE(ini->GetNeedUniqueNN());
    // SmallInt settings out of range are an error.
    store(QStringLiteral("common"), QStringLiteral("roundnds"), QStringLiteral("40000"));
    // 40000 is above 32767, the top of a SmallInt. The cache needs no emptying first, as this key
    // has not been read since it was last emptied.
    EXPECT_THROW(ini->GetRoundNDS(), ERangeError);
    // The tax parameters include this rounding, so the same error comes out of the check.
    EXPECT_THROW(ini->CheckTaxSummaryParams(), ERangeError);
}

TEST_F(MyDBIni, WrittenTextsOtherWorkstationsRead)
{
    // A comma here shows that the texts below are written with a point regardless of it.
    FormatSettings.DecimalSeparator = u',';
    ini->SetCoeffABCAmount(0.25);
    ini->SetSkidkiProcent(-5);
    // This is 2^53 + 1, the first whole number a double cannot hold; on a way through a double it
    // would end in 992 instead of 993.
    ini->SetMainOrg(9007199254740993LL);
    ini->SetCheckRequiredWarning(QStringLiteral("Первая строка\nВторая строка"));
    ini->SetFixNDSOut(QStringLiteral("  10=12 "));
    ini->SetSkidkiMaxTime(QTime(18, 30));
    // Numbers with "." whatever this workstation's separator, so that every reader takes them.
    EXPECT_EQ(QStringLiteral("0.25"), stored(QStringLiteral("COMMON"), QStringLiteral("COEFFABCAMOUNT")).toString());
    // The minus is dropped already on writing, so other readers get 5 from the row itself.
    EXPECT_EQ(QStringLiteral("5"), stored(QStringLiteral("COMMON"), QStringLiteral("SKIDKIPROCENT")).toString());
    // An id keeps all its digits.
    EXPECT_EQ(QStringLiteral("9007199254740993"), stored(QStringLiteral("COMMON"), QStringLiteral("MAINORG")).toString());
    EXPECT_EQ(9007199254740993LL, ini->GetMainOrg());
    // A line break is stored as a mark and comes back as CR LF, so the text read differs from the
    // one set with a bare LF.
    EXPECT_EQ(QStringLiteral("Первая строка<ENTERSEPARATOR>Вторая строка"),
              stored(QStringLiteral("COMMON"), QStringLiteral("CHECKREQUIREDWARNING")).toString());
    EXPECT_EQ(QStringLiteral("Первая строка\r\nВторая строка"), ini->GetCheckRequiredWarning());
    // The spaces around the text are gone when it is read back.
    EXPECT_EQ(QStringLiteral("10=12"), ini->GetFixNDSOut());
    EXPECT_EQ(QTime(18, 30), ini->GetSkidkiMaxTime());

    // A date written where the separator is "." reads back where it is "/".
    FormatSettings.DateSeparator = u'.';
    ini->SetMinDateSeeDoc(QDate(2026, 3, 9));
    EXPECT_EQ(QStringLiteral("09.03.2026"), stored(QStringLiteral("COMMON"), QStringLiteral("MINDATESEEDOC")).toString());
    FormatSettings.DateSeparator = u'/';
    // A new store is needed, because the old one could answer from its cache without parsing the
    // stored text.
    TMyDBIniFile fresh(nullptr, &db());
    EXPECT_EQ(QDate(2026, 3, 9), fresh.GetMinDateSeeDoc());
}

TEST_F(MyDBIni, MissesAreCachedWithEachCallersDefault)
{
    // This read finds no row, and the cache keeps the miss itself, not the default "one".
    EXPECT_EQ(QStringLiteral("one"), ini->ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("one")));
    // The row appears behind the cache's back: the remembered miss answers, with the new default.
    store(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("row"));
    // "one" would mean that the first caller's default was cached, "row" that the miss was not.
    EXPECT_EQ(QStringLiteral("two"), ini->ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("two")));
    ini->UpdateFile();
    EXPECT_EQ(QStringLiteral("row"), ini->ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("three")));
}

TEST_F(MyDBIni, ASettingWrittenByOneAttachmentIsSeenByAnotherAfterTheEvent)
{
    // Declared before the store and the events that use it, so the connection is destroyed last.
    auto other = database().connect();
    TMyDBIniFile otherIni(nullptr, other.get());
    TFbEvents events(other.get());
    events.setEvents({QStringLiteral("ini updated")});
    int alerts = 0;
    // The handler does what a workstation does on the event: it empties its cache, and the next
    // read goes to the table.
    QObject::connect(&events, &TFbEvents::eventAlert, [&](const QString&, int) {
        ++alerts;
        otherIni.ClearCash();
    });
    events.registerEvents();
    // Lets alerts that come with the registration arrive first; the count then starts from zero.
    PumpEvents(300);
    alerts = 0;

    // Puts the default 2 into the other store's cache, without which the next read would go to the
    // table and find 4 at once.
    EXPECT_EQ(2, otherIni.GetCenaDigits());
    ini->SetCenaDigits(4);
    // Until the event arrives the other workstation answers from its cache.
    EXPECT_EQ(2, otherIni.GetCenaDigits());
    // The alert is handled while events are pumped, so the test has to wait here before it reads
    // again.
    ASSERT_TRUE(PumpUntil([&] { return alerts > 0; }));
    EXPECT_EQ(4, otherIni.GetCenaDigits());

    // Writing the same value again changes nothing and announces nothing.
    alerts = 0;
    ini->SetCenaDigits(4);
    // An event that should not come can be shown only by giving it time to arrive.
    PumpEvents(300);
    EXPECT_EQ(0, alerts);
}

// A wrapper over a kept store (the data module's) reads through that store's cache and its writes
// empty it: no second cache that could answer stale.
TEST_F(MyDBIni, ABorrowedStoreSharesItsKeepersCache)
{
    // The keeper must outlive the borrower, which holds on to this very object and not to a copy.
    TUIBDBIniFile kept(&db(), QStringLiteral("INI"));
    TMyDBIniFile borrowed(nullptr, kept);
    EXPECT_EQ(&kept, &borrowed.IniFile());
    EXPECT_FALSE(borrowed.GetCashCanDivideOther());
    // Behind the cache's back the keeper answers from its cache, so does the borrower.
    store(QStringLiteral("common"), QStringLiteral("CashCanDivideOther"), QStringLiteral("1"));
    EXPECT_FALSE(kept.ReadBool(QStringLiteral("common"), QStringLiteral("CashCanDivideOther"), false));
    EXPECT_FALSE(borrowed.GetCashCanDivideOther());
    // The keeper's event empties the cache for both.
    kept.ClearCash();
    EXPECT_TRUE(borrowed.GetCashCanDivideOther());
    // A write through the borrower is the keeper's at once.
    EXPECT_EQ(0, kept.ReadInteger(QStringLiteral("common"), QStringLiteral("CashDivideSertMethod"), 0));
    // The read before this left a miss in the shared cache. If the write did not drop it, the
    // keeper would still answer 0.
    borrowed.SetCashDivideSertMethod(2);
    EXPECT_EQ(2, kept.ReadInteger(QStringLiteral("common"), QStringLiteral("CashDivideSertMethod"), 0));
    EXPECT_EQ(QStringLiteral("2"), stored(QStringLiteral("COMMON"), QStringLiteral("CASHDIVIDESERTMETHOD")).toString());
}

TEST_F(MyDBIni, ReadsFromSeveralThreadsWhileTheMainThreadWrites)
{
    // Set before the readers start, so that the default 2 is never a right answer for them.
    ini->SetFirstNacenType(3);
    std::atomic<bool> stop = false;
    std::atomic<int> wrong = 0, reads = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const int v = ini->GetFirstNacenType();
                // Only 3 and 5 are ever written. Another value, such as the default 2, would mean
                // that a reader met the cache half emptied or took a passing state for a miss.
                if (v != 3 && v != 5)
                    ++wrong;
                // A second key, never written here, keeps the readers busy with misses too.
                ini->GetEgaisRTL();
                ++reads;
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        // Even rounds write 5 and odd ones 3, so each round changes the value.
        ini->SetFirstNacenType(i % 2 ? 3 : 5);
        // Without this the readers could go on answering from memory and seldom meet the main
        // thread at the table.
        ini->ClearCash();
    }
    // Must come before the joins, as the readers run until they see it. No fatal assertion may
    // stand between their start and the joins: leaving early would destroy running threads and end
    // the program.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(0, wrong.load());
    // Without any reads, the zero count of wrong values would prove nothing.
    EXPECT_GT(reads.load(), 0);
}

TEST_F(MyDBIni, ANonDatabaseConnectionIsRefused)
{
    // The constructor takes a plain QObject here, so a wrong type compiles and can be refused only
    // when it runs.
    QObject notADatabase;
    try {
        TMyDBIniFile bad(nullptr, &notADatabase);
        FAIL() << "created";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Неверно определен параметр DB в конструкторе TMyDBINi"), e.message());
    }
}

// ---- Composite and derived settings ------------------------------------------------------------

TEST_F(MyDBIni, DocumentBasesOfTheCashDesk)
{
    // The key is put together from the first name, "osnov" and the second name: Diskont and BN
    // give DISKONTOSNOVBN. With both empty only OSNOV is left.
    ini->SetDocReasonFor(QStringLiteral("Diskont"), QStringLiteral("BN"), 41);
    EXPECT_EQ(QStringLiteral("41"), stored(QStringLiteral("COMMON"), QStringLiteral("DISKONTOSNOVBN")).toString());
    ini->SetDocReasonFor(QString(), QString(), 7);
    EXPECT_EQ(QStringLiteral("7"), stored(QStringLiteral("COMMON"), QStringLiteral("OSNOV")).toString());
    EXPECT_EQ(41, ini->GetDocReasonFor(QStringLiteral("Diskont"), QStringLiteral("BN")));
    store(QStringLiteral("common"), QStringLiteral("VIPosnov"), QStringLiteral("12a"));
    // A text that is not wholly a number gives 0, not its leading 12.
    EXPECT_EQ(0, ini->GetDocReasonFor(QStringLiteral("VIP"), QString()));
    ini->SetDocReasonReturnFor(QStringLiteral("Default"), 55);
    // The return document has a key of its own, marked by RETURN at the end.
    EXPECT_EQ(QStringLiteral("55"), stored(QStringLiteral("COMMON"), QStringLiteral("DEFAULTOSNOVRETURN")).toString());

    // The vital-drugs percent follows the ordinary one until it has its own.
    ini->SetDocReasonPercent(QStringLiteral("Default"), QString(), -7.5);
    // The minus of -7.5 is lost, as with the other percents.
    EXPECT_EQ(7.5, ini->GetDocReasonPercent(QStringLiteral("Default"), QString()));
    EXPECT_EQ(7.5, ini->GetDocReasonPercentIsLiveneed(QStringLiteral("Default"), QString()));
    ini->SetDocReasonPercentIsLiveneed(QStringLiteral("Default"), QString(), 3);
    EXPECT_FALSE(stored(QStringLiteral("COMMON"), QStringLiteral("DEFAULTPROCENTISLIVENEED")).isNull());
    // Once its own row exists, the ordinary 7.5 no longer counts.
    EXPECT_EQ(3.0, ini->GetDocReasonPercentIsLiveneed(QStringLiteral("Default"), QString()));

    ini->SetTimeMinDiscountFor(QStringLiteral("Main"), QTime(9, 0));
    // Set as "Main" and read as "MAIN": the case of the name does not matter. A time that was
    // never set reads as midnight.
    EXPECT_EQ(QTime(9, 0), ini->GetTimeMinDiscountFor(QStringLiteral("MAIN")));
    EXPECT_EQ(QTime(0, 0), ini->GetTimeMaxDiscountFor(QStringLiteral("Main")));
    ini->SetDisableFixDocReasonFor(QStringLiteral("Pension"), QStringLiteral("Sert"), true);
    // Both names go into the key: DISABLEFIXOSNFOR, PENSION, OSNOV, SERT.
    EXPECT_FALSE(stored(QStringLiteral("COMMON"), QStringLiteral("DISABLEFIXOSNFORPENSIONOSNOVSERT")).isNull());
    ini->SetCashDocReasonBarcodeFor(QStringLiteral("VIP"), QString(), QStringLiteral("2000001"));
    EXPECT_EQ(QStringLiteral("2000001"), ini->GetCashDocReasonBarcodeFor(QStringLiteral("vip"), QString()));
    ini->SetCashBtnCaption(QStringLiteral("Bn"), QStringLiteral("Безнал"));
    // The captions have a section of their own, with the name alone as the key.
    EXPECT_FALSE(stored(QStringLiteral("CASHBTNCAPTION"), QStringLiteral("BN")).isNull());
}

TEST_F(MyDBIni, IndexedSettings)
{
    // Written with "CNT", read with "Cnt": one key.
    EXPECT_TRUE(ini->GetWayBillsUseCnt(2));
    ini->SetWayBillsUseCnt(2, false);
    EXPECT_FALSE(ini->GetWayBillsUseCnt(2));
    ini->SetWayBillsGr(1, QStringLiteral("01;02"));
    EXPECT_EQ(QStringLiteral("01;02"), ini->GetWayBillsGr(1));
    // The index is part of the key, so a date set for 3 leaves 4 without one.
    ini->SetLastSpeedDate(3, QDate(2025, 5, 1));
    EXPECT_EQ(QDate(2025, 5, 1), ini->GetLastSpeedDate(3));
    EXPECT_FALSE(ini->GetLastSpeedDate(4).isValid());
    EXPECT_TRUE(ini->GetSkidkiDays(7));
    ini->SetSkidkiDays(7, false);
    // The two sets of days are kept apart and are on by default: day 7 is switched off in one, day
    // 1 in the other.
    ini->SetFixedDiscountsDays(1, false);
    EXPECT_FALSE(ini->GetSkidkiDays(7));
    EXPECT_FALSE(ini->GetFixedDiscountsDays(1));
    EXPECT_TRUE(ini->GetFixedDiscountsDays(2));
    // The id is too large for 32 bits and has to reach the key with all its digits.
    ini->SetMDLPThumbPrint(5000000000123LL, QStringLiteral("ab"));
    EXPECT_FALSE(stored(QStringLiteral("MDLP"), QStringLiteral("THUMBPRINT5000000000123")).isNull());
    ini->SetDefaultRoundParam(-3);
    // Unlike the percents, this value keeps its minus.
    EXPECT_EQ(-3, ini->GetDefaultRoundParam());

    // The rate is the key and the department its value, so the list of rates comes from the names
    // of the rows.
    ini->SetCashNDSDepartment(10, 1);
    ini->SetCashNDSDepartment(20, 2);
    QList<int> rates = ini->CashNDSDepartmentArr();
    // Sorted because the test does not rely on the order in which the rates come.
    std::sort(rates.begin(), rates.end());
    EXPECT_EQ((QList<int>{10, 20}), rates);
    EXPECT_EQ(2, ini->GetCashNDSDepartment(20));
    ini->CashNDSDepartmentClear();
    EXPECT_TRUE(ini->CashNDSDepartmentArr().isEmpty());
}

TEST_F(MyDBIni, DerivedDefaultsAndMigratedKeys)
{
    store(QStringLiteral("common"), QStringLiteral("BarCodeInc"), QStringLiteral("2000000000000"));
    ini->ClearCash();
    // Without a row of its own the prefix is derived from BarCodeInc: 2000000000000 gives "2".
    // Once set, its own value wins.
    EXPECT_EQ(QStringLiteral("2"), ini->GetPrefixBarCodeGoods());
    ini->SetPrefixBarCodeGoods(QStringLiteral("21"));
    EXPECT_EQ(QStringLiteral("21"), ini->GetPrefixBarCodeGoods());

    ini->SetMainDiscountPercent(4);
    // Follows the ordinary percent, here 4, until it gets its own.
    EXPECT_EQ(4.0, ini->GetMainDiscountPercentIsLiveneed());
    ini->SetMainDiscountPercentIsLiveneed(2);
    EXPECT_EQ(2.0, ini->GetMainDiscountPercentIsLiveneed());

    const QString section = QStringLiteral("out_orgs_contracts");
    store(section, QStringLiteral("max_days_sleep"), QStringLiteral("30"));
    store(section, QStringLiteral("max_count_sleep"), QStringLiteral("0"));
    ini->ClearCash();
    // This read also writes: it moves the value from the old key to the one ending in 1 and
    // deletes the old row, as the next two checks show.
    EXPECT_EQ(30, ini->GetOutOrgsContractsMaxDaysSleep());
    EXPECT_TRUE(stored(section.toUpper(), QStringLiteral("MAX_DAYS_SLEEP")).isNull());
    EXPECT_EQ(QStringLiteral("30"), stored(section.toUpper(), QStringLiteral("MAX_DAYS_SLEEP1")).toString());
    // A 0 under the old key does not come over as 0 but reads as -1, the same as a setting that
    // was never made; the old row goes all the same.
    EXPECT_EQ(-1, ini->GetOutOrgsContractsMaxCountSleep());
    EXPECT_TRUE(stored(section.toUpper(), QStringLiteral("MAX_COUNT_SLEEP")).isNull());
    EXPECT_EQ(-1, ini->GetOutOrgsContractsDefaultDaysSleep());
}

TEST_F(MyDBIni, EarliestDocumentDateWindowsShow)
{
    // With neither a number of days nor a date set there is no limit, which an invalid date stands
    // for.
    EXPECT_FALSE(ini->CurrentMinDateSeeDoc().isValid());
    const QDate today = QDate::currentDate();
    ini->SetMinDAysSeeDoc(-3);
    // The sign is ignored and today counts as one of the days: 3 days reach back to today minus 2,
    // and 1 day is today alone.
    EXPECT_EQ(today.addDays(-2), ini->CurrentMinDateSeeDoc());
    ini->SetMinDAysSeeDoc(1);
    EXPECT_EQ(today, ini->CurrentMinDateSeeDoc());
    ini->SetMinDateSeeDoc(today.addDays(5));
    // With both limits set, the later date wins: today plus 5 against today.
    EXPECT_EQ(today.addDays(5), ini->CurrentMinDateSeeDoc());
    // 0 switches the limit by days off, so the stored date alone decides, even one far back.
    ini->SetMinDAysSeeDoc(0);
    ini->SetMinDateSeeDoc(QDate(2020, 1, 1));
    EXPECT_EQ(QDate(2020, 1, 1), ini->CurrentMinDateSeeDoc());
}

TEST_F(MyDBIni, MinusGroups)
{
    // Saved before they were ever read: the section is emptied, nothing written.
    store(QStringLiteral("minusgroups"), QStringLiteral("77"), QStringLiteral("77"));
    ini->SaveMinusGroups();
    EXPECT_TRUE(ini->MinusGroups().isEmpty());

    ini->SetMinusGroups({QStringLiteral("12"), QStringLiteral("ab")});
    ini->SaveMinusGroups();
    EXPECT_TRUE(ini->CodeInMinusGroups(QStringLiteral("1234")));
    // A group matches only at the start of a code: 12 fits 1234 but not 5123, which has it inside.
    EXPECT_FALSE(ini->CodeInMinusGroups(QStringLiteral("5123")));
    // Prefixes come back upper-cased, as stored.
    EXPECT_TRUE(ini->CodeInMinusGroups(QStringLiteral("AB1")));
    // The comparison minds the case, so "ab", stored as "AB", no longer fits the code it was typed
    // for.
    EXPECT_FALSE(ini->CodeInMinusGroups(QStringLiteral("ab1")));
    // UpdateFile forgets the groups that were read, and saving before they are read again empties
    // the section. Whoever wants to keep them must read them first.
    ini->UpdateFile();
    ini->SaveMinusGroups();
    EXPECT_TRUE(ini->MinusGroups().isEmpty());
}

TEST_F(MyDBIni, TaxAndGridSettingsArePassedOn)
{
    RecordedSharedLinks links;
    // Declared after the links, so the registration ends before the object it points to is gone.
    const TRegistration<IMyDBIniLinks> registered(&links);
    const QList<TTaxSummaryParams>& tax = links.tax;
    const QList<QPair<std::optional<bool>, bool>>& grid = links.grid;

    ini->SetNacenType(3);
    ASSERT_EQ(1, tax.size());
    EXPECT_EQ(3, tax.last().NacenType);
    // The whole set of tax parameters is passed on, not just the changed one: the 2 here is the
    // default.
    EXPECT_EQ(2, tax.last().FirstNacenType);
    ini->SetIsNDSOut(true);
    EXPECT_TRUE(tax.last().IsNDSOut);
    ini->SetRoundNDS(2);
    EXPECT_EQ(2, tax.last().RoundNDS);
    ini->SetIsLiveneedNarcoticPercent(5);
    // Four setters of tax parameters have run, each passing the set on once.
    EXPECT_EQ(4, tax.size());
    ini->SetCenaDigits(3);
    // The number of price digits is not one of them, so the count stays at 4.
    EXPECT_EQ(4, tax.size());

    ini->SetGridSaverParams(1);
    ASSERT_EQ(1, grid.size());
    // 1 means not in the database, but for each user apart.
    EXPECT_EQ(std::optional<bool>(false), grid.last().first);
    EXPECT_TRUE(grid.last().second);
    // No data module of the application holds a connection: the folder stays.
    ini->SetGridSaverParams(2);
    // 2 is the database for all users together, but with no connection to hold it the place is
    // left as it was.
    EXPECT_EQ(std::nullopt, grid.last().first);
    EXPECT_FALSE(grid.last().second);
    // Declared before the module that points to it, so it outlives the module.
    TFbDatabase connection;
    FakeDataModule module(&connection);
    ini->SetGridSaverParams(3);
    // 3 is the database for each user apart, and now that a module holds a connection the choice
    // is passed on.
    EXPECT_EQ(std::optional<bool>(true), grid.last().first);
    EXPECT_TRUE(grid.last().second);
}
