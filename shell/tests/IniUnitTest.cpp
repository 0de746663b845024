#include "AppIniFixture.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/TStringList.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmCertificateEngineUnit.h"
#include "services/kmStringCrypt.h"
#include "testkit/Printers.h"

#include <QFileInfo>
#include <QImage>
#include <QMap>

namespace {

// The stored text of a key as another reader of the file sees it.
QString rawValue(const QString& file, const QString& section, const QString& key)
{
    TMemIniFile raw(file);
    return raw.ReadString(section, key, QStringLiteral("<absent>"));
}

// What the settings pass on to the subsystems above the shell.
struct RecordedWorkstationLinks final : IAppIniLinks
{
    QStringList sharedDirs, scriptFolders;
    QList<bool> cursors;  // whether a cursor of a file was installed

    void ApplySharedDir(const QString& SharedDir) override { sharedDirs << SharedDir; }
    void AddScriptFolder(const QString& Folder) override { scriptFolders << Folder; }
    void ApplyHourGlassCursor(const std::optional<QCursor>& Cursor) override { cursors << Cursor.has_value(); }
    void ReadGlobalGridOptions(TAppIniFile&) override {}
};

} // namespace

// ---- Where the settings live -------------------------------------------------------------------

TEST_F(AppIniTest, LocationChosenByTheFlagFilesAndTheIniKey)
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Kimbra/") + CorrectFilename(exeName(), false) + u'/';
    struct Case
    {
        bool appDataFlag, registryFlag;
        QStringList ini;
        QString name;
        bool asFile;
    };
    const Case cases[] = {
        {false, false, {}, appFolder() + QStringLiteral("shop.ini"), true},
        {true, false, {}, appData + QStringLiteral("shop.ini"), true},
        {false, false, {QStringLiteral("/INI"), QStringLiteral("shop2")}, appFolder() + QStringLiteral("shop2.ini"), true},
        // An extension in the name stays.
        {false, false, {QStringLiteral("/INI=shop2.cfg")}, appFolder() + QStringLiteral("shop2.cfg"), true},
        {true, false, {QStringLiteral("-ini"), QStringLiteral("shop2")}, appData + QStringLiteral("shop2.ini"), true},
        // The registry flag wins; the key carries the executable's path and the INI value.
        {false, true, {QStringLiteral("/INI"), QStringLiteral("shop2")},
         QStringLiteral("Software\\Kimbra\\") + exeName() + QStringLiteral("/shop2"), false},
        {true, true, {}, QStringLiteral("Software\\Kimbra\\") + exeName(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        SetUseAppDataFolder(c.appDataFlag);
        SetUseRegistry(c.registryFlag);
        SetAppCommandLine(QStringList{exeName()} + c.ini);
        const TAppIniLocation location = AppIniLocation();
        EXPECT_EQ(c.name, location.Name);
        EXPECT_EQ(c.asFile, location.AsFile);
    }
    SetUseAppDataFolder(false);
    SetUseRegistry(false);
}

TEST_F(AppIniTest, OneInstanceCreatedAndLoadedByTheFirstCall)
{
    SetUseAppDataFolder(true);
    writeWindowsIni(QStringLiteral("[common]\nCurrencyDecimals=3\n"));
    EXPECT_FALSE(AppIniFileExists());
    TAppIniFile& ini = AppIniFile();
    EXPECT_EQ(&ini, &AppIniFile());
    // The per-user folder is made for the file, which is not the one beside the executable.
    EXPECT_TRUE(QFileInfo(QFileInfo(ini.FileName()).absolutePath()).isDir());
    EXPECT_NE(iniName(), ini.FileName());
    EXPECT_EQ(2, ini.GetMyCurrencyDecimals());
    ini.SetMDLPTimeout(90);
    const QString file = ini.FileName();
    FreeAppIniFile();
    SetUseAppDataFolder(false);
    EXPECT_FALSE(AppIniFileExists());
    EXPECT_EQ(QStringLiteral("90"), rawValue(file, QStringLiteral("mdlp"), QStringLiteral("mdlptimeout3")));
}

TEST_F(AppIniTest, RegistryStandInKeepsTheSettingsWithoutAFile)
{
    SetUseRegistry(true);
    const TAppIniLocation location = AppIniLocation();
    ASSERT_FALSE(location.AsFile);
    {
        TAppIniFile ini(location.Name, false);
        ini.Load();
        ini.SetMDLPTimeout(90);
    }
    TAppIniFile again(location.Name, false);
    again.Load();
    EXPECT_EQ(90, again.GetMDLPTimeout());
    EXPECT_FALSE(QFileInfo::exists(iniName()));
    QFile::remove(RegistryIniFileName(location.Name));
    SetUseRegistry(false);
}

// ---- The key table -----------------------------------------------------------------------------

TEST_F(AppIniTest, TheKeyTableHoldsEveryPropertyOnce)
{
    const auto& keys = TAppIniFile::Keys();
    EXPECT_EQ(300, keys.size());
    QSet<QString> names, places;
    for (const auto& k : keys) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(k.Name))) << k.Name;
        names.insert(QString::fromLatin1(k.Name));
        const QString place = k.Section.toLower() + u'|' + k.Key.toLower();
        EXPECT_FALSE(places.contains(place)) << k.Name;
        places.insert(place);
        EXPECT_EQ(k.Key.toLower(), k.WriteKey.toLower()) << k.Name;
    }
}

TEST_F(AppIniTest, EveryKeyReadsItsDefaultFromAnEmptyStore)
{
    auto ini = open();
    for (const auto& k : TAppIniFile::Keys())
        EXPECT_EQ(k.DefaultText(*ini), k.GetText(*ini)) << k.Name;
    // Reading writes nothing.
    EXPECT_FALSE(QFileInfo::exists(iniName()));
}

TEST_F(AppIniTest, EveryKeyRoundTripsUnderItsSectionAndSpelling)
{
    QMap<QString, QString> written;
    {
        auto ini = open();
        for (const auto& k : TAppIniFile::Keys()) {
            if (qstrcmp(k.Access, "Gen") != 0)
                continue;
            const QString text = k.SetSample(*ini);
            EXPECT_NE(k.DefaultText(*ini), text) << k.Name;
            EXPECT_EQ(text, k.GetText(*ini)) << k.Name;
            written.insert(QString::fromLatin1(k.Name), text);

            TMemIniFile raw(iniName());
            TStringList keys;
            raw.ReadSection(k.Section, keys);
            EXPECT_GE(keys.IndexOf(k.WriteKey), 0) << k.Name << " written as " << k.WriteKey.toStdString();
            EXPECT_TRUE(raw.ValueExists(k.Section, k.Key)) << k.Name;
            const QString stored = raw.ReadString(k.Section, k.Key, QString());
            if (qstrcmp(k.Type, "Secret") == 0 || qstrcmp(k.Type, "Encrypted") == 0) {
                EXPECT_FALSE(stored.contains(text)) << k.Name << " is stored in clear: " << stored.toStdString();
            }
        }
    }
    EXPECT_GT(written.size(), 250);
    auto again = open();
    for (const auto& k : TAppIniFile::Keys()) {
        const auto w = written.constFind(QString::fromLatin1(k.Name));
        if (w != written.constEnd()) {
            EXPECT_EQ(*w, k.GetText(*again)) << k.Name;
        }
    }
}

TEST_F(AppIniTest, DefaultsTheOtherPartsRelyOn)
{
    auto ini = open();
    EXPECT_EQ(25, ini->GetSMTPPORT());
    EXPECT_EQ(QStringLiteral("8085"), ini->GetHTTPServerPort());
    EXPECT_EQ(QStringLiteral("8085"), ini->GetHTTPClientPort());
    EXPECT_EQ(60, ini->GetHTTPClientTimeout());
    EXPECT_EQ(QStringLiteral("autouser"), ini->GetMailProcessorUsername());
    EXPECT_EQ(1, ini->GetCheckRosnJournal());
    EXPECT_EQ(20, ini->GetRosnSummaDelay());
    EXPECT_EQ(1, ini->GetRTLCreditCardMode());
    EXPECT_EQ(60, ini->GetMDLPTimeout());
    EXPECT_EQ(30, ini->GetMDLPTicketTimeout());
    EXPECT_EQ(QStringLiteral("calc.exe"), ini->GetCalcName());
    // Expired and nearly expired batches: maroon on light pink; negative balances keep the grid's
    // background.
    EXPECT_EQ(0x000080, ini->GetColorShelfLife());
    EXPECT_EQ(0xDDDDFF, ini->GetColorShelfLifeBG());
    EXPECT_EQ(0x000080, ini->GetColorShelfLifeDAys());
    EXPECT_EQ(0xDDDDFF, ini->GetColorShelfLifeDaysBG());
    EXPECT_EQ(30, ini->GetColorShelfLifeDaysC());
    EXPECT_EQ(clNone, ini->GetColorNegativeBalanceBG());
    EXPECT_EQ(qint32(0xFF00000F), ini->GetColorAccGroupBG());
    EXPECT_EQ(-2, ini->GetFontTovarFormSize());
    EXPECT_EQ(QStringLiteral(" /"), ini->GetOstatDelimiter());
    EXPECT_EQ(appFolder() + QStringLiteral("Shared/"), ini->GetSharedDir());
    EXPECT_EQ(-1, ini->GetMailCheckInterval());
    EXPECT_EQ(TScanerType::stNone, ini->GetBarCodeScanerType());
}

// ---- Loading a file written by the Windows program ---------------------------------------------

TEST_F(AppIniTest, WindowsFileLoadsWithItsCorrections)
{
    writeWindowsIni(QStringLiteral("; workstation\n"
                                   "[Common]\n"
                                   "CurrencyDecimals=0\n"
                                   "NEWNNFIRSTSYMB=0\n"
                                   "DefaultNNLength=-4\n"
                                   "kkmsyspassword=77\n"
                                   "barcodescanertype=2\n"
                                   "ColorNullPriceRegBG=255\n"
                                   "CurrentStorage=1234,0\n"
                                   "Day2=Пн\n"
                                   "Month13=марта\n"
                                   "[INTERNET]\n"
                                   "MailCheckInterval=-5\n"
                                   "AutoPackageInterval=7\n"
                                   "smtppassword=old plain\n"
                                   "[integration]\n"
                                   "StdScanDir=/srv/scan\n"
                                   "stdscanaddressbook=$10\n"));
    auto ini = open();
    EXPECT_EQ(2, ini->GetMyCurrencyDecimals());
    EXPECT_EQ(2, FormatSettings.CurrencyDecimals);
    EXPECT_EQ(1, ini->GetNewNNFirstSymb());
    EXPECT_EQ(1, ini->GetDefaultNNLength());
    EXPECT_EQ(-1, ini->GetMailCheckInterval());
    EXPECT_EQ(7, ini->GetAutoPackageInterval());
    // Older plain-text passwords still read.
    EXPECT_EQ(QStringLiteral("77"), ini->GetKKMSysPassword());
    EXPECT_EQ(QStringLiteral("old plain"), ini->GetSMTPPassword());
    EXPECT_EQ(TScanerType::stCom, ini->GetBarCodeScanerType());
    EXPECT_EQ(255, ini->GetColorNullPriceRegBg());
    EXPECT_EQ(1234, ini->GetCurrentStorage());
    EXPECT_EQ(QStringLiteral("Пн"), FormatSettings.LongDayNames[1]);
    EXPECT_EQ(QStringLiteral("Воскресенье"), FormatSettings.LongDayNames[0]);
    EXPECT_EQ(QStringLiteral("марта"), FormatSettings.LongMonthNames[2]);
    EXPECT_EQ(QStringLiteral("Январь"), FormatSettings.LongMonthNames[0]);
    EXPECT_EQ(QStringLiteral("/srv/scan/"), ini->GetStdScanDir());
    EXPECT_EQ(16, ini->GetStdScanAddressBook());

    // A setter encrypts the password it writes; the next load reads it back.
    ini->SetKKMSysPassword(QStringLiteral("31"));
    const QString stored = rawValue(iniName(), QStringLiteral("common"), QStringLiteral("KKMSysPassword"));
    EXPECT_TRUE(stored.startsWith(QString::fromUtf16(SecretMark))) << stored.toStdString();
    EXPECT_EQ(QStringLiteral("31"), open()->GetKKMSysPassword());
}

TEST_F(AppIniTest, DateSeparatorAndFormats)
{
    writeWindowsIni(QStringLiteral("[common]\nDateSeparator=-\nShortDateFormat=dd/mm/yyyy\n"));
    auto ini = open();
    const QDate day(2026, 12, 12);
    EXPECT_EQ(QStringLiteral("12-12-2026"), DateToStr(day));
    ini->SetMyDateSeparator(u'.');
    EXPECT_EQ(QStringLiteral("dd/mm/yyyy"), ini->GetMyShortDateFormat());
    EXPECT_EQ(QStringLiteral("12.12.2026"), DateToStr(day));
    EXPECT_EQ(QStringLiteral("dd/mm/yyyy"), rawValue(iniName(), QStringLiteral("common"), QStringLiteral("ShortDateFormat")));
    // A separator written into the format itself follows the separator.
    ini->SetMyShortDateFormat(QStringLiteral("dd.mm.yy"));
    ini->SetMyDateSeparator(u'/');
    EXPECT_EQ(QStringLiteral("dd/mm/yy"), ini->GetMyShortDateFormat());
    ini->SetMyLongDateFormat(QString());
    EXPECT_EQ(QStringLiteral("dd mmmm yyyyг"), FormatSettings.LongDateFormat);
}

TEST_F(AppIniTest, AnEmptyStoreSetsTheProcessFormats)
{
    FormatSettings.CurrencyString = QStringLiteral("₽");
    FormatSettings.DateSeparator = u'/';
    auto ini = open();
    EXPECT_EQ(u'.', FormatSettings.DateSeparator);
    EXPECT_EQ(QStringLiteral("dd/mm/yy"), FormatSettings.ShortDateFormat);
    EXPECT_EQ(QStringLiteral("dd mmmm yyyyг."), FormatSettings.LongDateFormat);
    // Without the key amounts carry no currency text.
    EXPECT_EQ(QString(), FormatSettings.CurrencyString);
    EXPECT_EQ(QStringLiteral("12,35"), ini->MyCurrToStr(Currency::fromRaw(123456)));
    ini->SetMyCurrencyDecimals(0);
    EXPECT_EQ(2, ini->GetMyCurrencyDecimals());
    ini->SetMyCurrencyDecimals(3);
    ini->SetMyCurrencyString(QStringLiteral("р."));
    ini->SetMyDecimalSeparator(u'.');
    EXPECT_EQ(QStringLiteral("12.346 р."), ini->MyCurrToStr(Currency::fromRaw(123456)));
    EXPECT_EQ(3, open()->GetMyCurrencyDecimals());
}

TEST_F(AppIniTest, QuotedDelimiterKeepsItsBlanks)
{
    auto ini = open();
    ini->SetOstatDelimiter(QStringLiteral("  | "));
    EXPECT_EQ(QStringLiteral("\"  | \""), rawValue(iniName(), QStringLiteral("common"), QStringLiteral("OstatDelimiter")));
    EXPECT_EQ(QStringLiteral("  | "), open()->GetOstatDelimiter());
    writeWindowsIni(QStringLiteral("[common]\nOstatDelimiter=\" / \"\n"));
    EXPECT_EQ(QStringLiteral(" / "), open()->GetOstatDelimiter());
}

TEST_F(AppIniTest, FoldersAndProcessSwitches)
{
    RecordedWorkstationLinks links;
    const TRegistration<IAppIniLinks> registered(&links);
    const QStringList& sharedDirs = links.sharedDirs;
    const QStringList& scriptFolders = links.scriptFolders;

    writeWindowsIni(QStringLiteral("[common]\nPow10AsDecimal=0\nIndicatorPosOnEdge=0\nHintsBottom=1\n"));
    Pow10AsDecimal = true;
    auto ini = open();
    EXPECT_FALSE(Pow10AsDecimal.load());
    EXPECT_FALSE(WaitIndicatorOnEdge.load());
    EXPECT_EQ(dapBottomRight, HintStack()->Position());
    EXPECT_FALSE(HintStack()->Displace());
    EXPECT_EQ(QStringList{appFolder() + QStringLiteral("Shared/")}, sharedDirs);
    EXPECT_EQ(QStringList{appFolder() + QStringLiteral("Shared/scripts/")}, scriptFolders);

    ini->SetSharedDir(QStringLiteral("/mnt/shared"));
    EXPECT_EQ(QStringLiteral("/mnt/shared/"), sharedDirs.last());
    EXPECT_EQ(QStringLiteral("/mnt/shared/scripts/"), scriptFolders.last());
    ini->SetHintsDisplace(true);
    EXPECT_TRUE(HintStack()->Displace());
    ini->SetHintsBottom(false);
    EXPECT_EQ(dapTopRight, HintStack()->Position());
    ini->SetIndicatorPosOnEdge(true);
    EXPECT_TRUE(WaitIndicatorOnEdge.load());
    ini->SetPow10AsDecimal(true);
    EXPECT_TRUE(Pow10AsDecimal.load());

    const QString temp = m_dir.path() + QStringLiteral("/tmp/");
    ini->SetLocalTempDir(temp);
    EXPECT_EQ(temp, LocalTempDirValue());
    SetLocalTempDirValue(QString());
    open();
    EXPECT_EQ(temp, LocalTempDirValue());

    ini->SetSevenZipDLLPath(QStringLiteral("/usr/lib/7z"));
    EXPECT_EQ(QStringLiteral("/usr/lib/7z/"), ini->GetSevenZipDLLPath());
    EXPECT_EQ(QStringLiteral("/usr/lib/7z/"), open()->GetSevenZipDLLPath());
    ini->SetSevenZipDLLPath(QString());

    ini->SetLocalMachineCertStore(QStringLiteral("/srv/certificates/MY"));
    EXPECT_EQ(QStringLiteral("/srv/certificates/MY/"), LocalMachineCertificateStore());
    SetLocalMachineCertificateStore(QString());
    open();
    EXPECT_EQ(QStringLiteral("/srv/certificates/MY/"), LocalMachineCertificateStore());
    ini->SetLocalMachineCertStore(QString());
    EXPECT_EQ(QString(), LocalMachineCertificateStore());
}

TEST_F(AppIniTest, SettersThatShapeTheirValues)
{
    auto ini = open();
    ini->SetStdScanDir(QStringLiteral("/srv/in"));
    EXPECT_EQ(QStringLiteral("/srv/in/"), ini->GetStdScanDir());
    ini->SetStdScanDirToAll(QStringLiteral("Все"));
    EXPECT_EQ(QStringLiteral("ВСЕ"), ini->GetStdScanDirToAll());
    ini->SetExportPreqPath(QStringLiteral("/srv/preq"));
    EXPECT_EQ(QStringLiteral("/srv/preq/"), rawValue(iniName(), QStringLiteral("common"), QStringLiteral("ExportPreqPath")));
    ini->SetCurrentStorage(5000000000123LL);
    EXPECT_EQ(5000000000123LL, open()->GetCurrentStorage());

    // Outside the 32-bit range: kept in the field, not written.
    ini->SetStdScanAddressBook(12);
    EXPECT_THROW(ini->SetStdScanAddressBook(5000000000LL), ERangeError);
    EXPECT_EQ(5000000000LL, ini->GetStdScanAddressBook());
    EXPECT_EQ(12, open()->GetStdScanAddressBook());

    // 16-bit engines: a stored number outside the range is an error, not a wrong engine.
    ini->WriteInteger(QStringLiteral("marks"), QStringLiteral("chzengine"), 70000);
    EXPECT_THROW(ini->GetCHZEngine(), ERangeError);
}

TEST_F(AppIniTest, MailProcessorPasswordIsEncrypted)
{
    auto ini = open();
    EXPECT_EQ(QStringLiteral("1"), ini->GetMailProcessorPassword());
    ini->SetMailProcessorPassword(QStringLiteral("Пароль-1"));
    const QString stored = rawValue(iniName(), QStringLiteral("mailprocessor"), QStringLiteral("password"));
    EXPECT_EQ(QStringLiteral("Пароль-1"), DecryptStr(stored, QStringLiteral("qmtrbko40785")));
    EXPECT_EQ(QStringLiteral("Пароль-1"), open()->GetMailProcessorPassword());
    // An empty stored value gives the default password.
    ini->WriteString(QStringLiteral("mailprocessor"), QStringLiteral("password"), QString());
    EXPECT_EQ(QStringLiteral("1"), ini->GetMailProcessorPassword());
}

TEST_F(AppIniTest, HourGlassCursorFromAFile)
{
    RecordedWorkstationLinks links;
    const TRegistration<IAppIniLinks> registered(&links);
    const QList<bool>& installed = links.cursors;
    const QString picture = m_dir.filePath(QStringLiteral("wait.png"));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QString broken = m_dir.filePath(QStringLiteral("broken.cur"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a cursor");
    }

    auto ini = open();
    EXPECT_EQ(Qt::WaitCursor, HourGlassCursor().shape());
    ini->SetCursorHourGlassFile(picture);
    EXPECT_EQ(Qt::BitmapCursor, HourGlassCursor().shape());
    EXPECT_EQ(picture, ini->GetCursorHourGlassFile());
    // A file that does not load changes nothing.
    ini->SetCursorHourGlassFile(broken);
    EXPECT_EQ(picture, ini->GetCursorHourGlassFile());
    EXPECT_EQ(Qt::BitmapCursor, HourGlassCursor().shape());
    // Clearing the setting puts back the platform's cursor.
    ini->SetCursorHourGlassFile(QString());
    EXPECT_EQ(Qt::WaitCursor, HourGlassCursor().shape());
    EXPECT_EQ((QList<bool>{false, true, false}), installed);
}
