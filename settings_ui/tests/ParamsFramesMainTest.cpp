// The general pages: their tables, the settings-location flags, formats written only when changed,
// the organisation pickers, the user's variables of both stores, and the styles.
#include "cash/CashReceiptOrderForm.h"
#include "core/TStringList.h"
#include "gui/kmComboEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"
#include "settings_ui/ParamsFramesMain.h"
#include "settings_ui/tests/GeneralPagesFixture.h"
#include "testkit/ModalAnswers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

using ParamsFramesMainTest = GeneralPagesTest;

namespace {

// Gives the whole file decoded as UTF-8, and an empty string when it cannot be opened. An absent
// file and an empty one therefore look alike here, so a test that cares about the difference has
// to ask QFile::exists as well.
QString fileText(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Creates the parent folders first, because QFile::open does not make them. The ASSERT needs a
// function returning void, and on failure it leaves just this helper: the calling test goes on.
void writeFile(const QString& Name, const QString& Text)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text.toUtf8());
}

} // namespace

// The page tables in this suite share one order: the default values, the place each value is
// stored, a screenshot, then the round trip. The page is destroyed before checkRoundTrip, which
// gets the page class's meta-object and not this instance.
TEST_F(ParamsFramesMainTest, MainPageTable)
{
    auto page = open<TParamsFrameMain>();
    // The first member of each pair is the binding's name and the second the value its control
    // shows on untouched settings. The two folder values are worked out at run time, from the
    // fixture's folder and from GetLocalTempDir(), so they hold on any machine.
    expectDefaults(*page, {{"SharedDir", appFolder.path() + QStringLiteral("/Shared/")},
                           {"UseAppDataFolder", false},
                           {"UseRegistry", false},
                           {"DB_FILES_LOGGING", false},
                           {"InOutDir", QString()},
                           {"InOutDirCleanDays", QString()},
                           {"InOutPackagePrefix", QString()},
                           {"InOutPackagePrefixBDE", QString()},
                           {"InOutPackageMarksPrefixBDE", QString()},
                           {"LocalTempDir", GetLocalTempDir()}});
    // Each row gives the binding, its store, the section and the key. The key may differ from the
    // binding's name: InOutPackagePrefix is kept under InOutPackagePrefixFB. Rows of the stores
    // Other and DBVar have no section, and for the two location flags the last column is a file
    // name.
    expectPlaces(*page, {{"SharedDir", TParamStore::Local, "common", "shareddir"},
                         {"UseAppDataFolder", TParamStore::Other, "", "locationinappdata.flag"},
                         {"UseRegistry", TParamStore::Other, "", "locationinregistry.flag"},
                         {"DB_FILES_LOGGING", TParamStore::DBVar, "", "DB_FILES_LOGGING"},
                         {"InOutDir", TParamStore::Shared, "common", "InOutDir"},
                         {"InOutDirCleanDays", TParamStore::Local, "common", "inoutdircleandays"},
                         {"InOutPackagePrefix", TParamStore::Shared, "common", "InOutPackagePrefixFB"},
                         {"InOutPackagePrefixBDE", TParamStore::Shared, "common", "InOutPackagePrefixBDE"},
                         {"InOutPackageMarksPrefixBDE", TParamStore::Shared, "common", "InOutPackageMarksPrefixBDE"},
                         {"LocalTempDir", TParamStore::Local, "common", "LocalTempDir"}});
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameMain.png");
    page.reset();
    checkRoundTrip(&TParamsFrameMain::staticMetaObject);
}

// Each case goes through three saves: set the boxes, save them again unchanged, clear them. For
// "own folder" NeedReopen() gives true, false, true; for "nothing changed" it is false all three
// times. Since a case ends with both flag files gone, the next one starts from the same state.
TEST_F(ParamsFramesMainTest, ASettingsLocationFlagChangedAsksForARestart)
{
    struct TCase
    {
        const char* name;
        bool appData;
        bool registry;
        bool reopen;
    };
    for (const TCase& c : {TCase{"nothing changed", false, false, false}, TCase{"own folder", true, false, true},
                           TCase{"registry", false, true, true}, TCase{"both", true, true, true}}) {
        auto page = open<TParamsFrameMain>();
        // qobject_cast to an interface succeeds when the class lists it in Q_INTERFACES; plain
        // inheritance is not enough. Code that finds the page through this interface would get
        // null otherwise.
        ASSERT_NE(qobject_cast<IInterfaceParamsSaveNeedReopen*>(page.get()), nullptr);
        page->CheckAppData->setChecked(c.appData);
        page->CheckRegistry->setChecked(c.registry);
        page->Save();
        EXPECT_EQ(page->NeedReopen(), c.reopen) << c.name;
        // The flag is the file's presence, but its exact text is compared too. For a box left
        // clear the expected text is empty, which is what fileText gives for a file that does not
        // exist.
        EXPECT_EQ(fileText(AppDataFlagFileName()), c.appData ? QStringLiteral("Use App Folder!") : QString()) << c.name;
        EXPECT_EQ(fileText(RegistryFlagFileName()), c.registry ? QStringLiteral("Use registry!") : QString()) << c.name;
        // The answer is the last save's: the same boxes again ask for nothing.
        page->Save();
        EXPECT_FALSE(page->NeedReopen()) << c.name;
        // Clearing the boxes deletes the files and asks again.
        page->CheckAppData->setChecked(false);
        // Both boxes are cleared in every case, also those that were never ticked. Where nothing
        // was set, clearing changes nothing, so the expected answer is again c.reopen and not
        // simply true.
        page->CheckRegistry->setChecked(false);
        page->Save();
        EXPECT_EQ(page->NeedReopen(), c.reopen) << c.name;
        // Existence is asked directly here, because fileText would return the same empty string
        // for a flag file that was left behind with no content.
        EXPECT_FALSE(QFile::exists(AppDataFlagFileName())) << c.name;
        EXPECT_FALSE(QFile::exists(RegistryFlagFileName())) << c.name;
    }
}

TEST_F(ParamsFramesMainTest, FormatsPageTable)
{
    // Both separators are read from FormatSettings before the page is opened, so the table below
    // compares with the values the page started from and not with those of one particular locale.
    const QVariant thousands = ParamValue::To(FormatSettings.ThousandSeparator);
    const QVariant decimal = ParamValue::To(FormatSettings.DecimalSeparator);
    auto page = open<TParamsFrameMainFormats>();
    expectDefaults(*page, {{"MyShortDateFormat", QStringLiteral("dd/mm/yy")},
                           {"MyLongDateFormat", QStringLiteral("dd mmmm yyyyг.")},
                           {"MyCurrencyDecimals", 2},
                           {"MyThousandSeparator", thousands},
                           {"MyDecimalSeparator", decimal},
                           {"MyCurrencyString", QString()},
                           {"MyDateSeparator", QStringLiteral(".")},
                           {"SummaNaklad4Decimals", false},
                           {"OstatDelimiter", QStringLiteral(" /")},
                           {"Pow10AsDecimal", true}});
    // The bindings of the formats carry a "My" prefix that their keys lack: MyShortDateFormat is
    // kept as ShortDateFormat. Of the ten values SummaNaklad4Decimals alone goes to the shared
    // store, which is why the next test looks for it in a different object.
    expectPlaces(*page, {{"MyShortDateFormat", TParamStore::Local, "common", "ShortDateFormat"},
                         {"MyLongDateFormat", TParamStore::Local, "common", "LongDateFormat"},
                         {"MyCurrencyDecimals", TParamStore::Local, "common", "CurrencyDecimals"},
                         {"MyThousandSeparator", TParamStore::Local, "common", "ThousandSeparator"},
                         {"MyDecimalSeparator", TParamStore::Local, "common", "DecimalSeparator"},
                         {"MyCurrencyString", TParamStore::Local, "common", "CurrencyString"},
                         {"MyDateSeparator", TParamStore::Local, "common", "DateSeparator"},
                         {"SummaNaklad4Decimals", TParamStore::Shared, "common", "SummaNaklad4Decimals"},
                         {"OstatDelimiter", TParamStore::Local, "common", "OstatDelimiter"},
                         {"Pow10AsDecimal", TParamStore::Local, "common", "Pow10AsDecimal"}});
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameMainFormats.png");
    page.reset();
    checkRoundTrip(&TParamsFrameMainFormats::staticMetaObject);
}

// Works on one page for all its steps and saves it repeatedly, so the order of the steps matters:
// the first save has to happen before anything is typed, or the check for absent keys would mean
// nothing.
TEST_F(ParamsFramesMainTest, FormatsAreWrittenOnlyWhenChanged)
{
    auto page = open<TParamsFrameMainFormats>();
    page->Save();
    // An unchanged page writes no format; the delimiter and the two boxes are written always.
    for (const auto& [key, written] : QList<std::pair<const char*, bool>>{{"ShortDateFormat", false},
                                                                         {"LongDateFormat", false},
                                                                         {"CurrencyDecimals", false},
                                                                         {"CurrencyString", false},
                                                                         {"ThousandSeparator", false},
                                                                         {"DecimalSeparator", false},
                                                                         {"DateSeparator", false},
                                                                         {"OstatDelimiter", true},
                                                                         {"Pow10AsDecimal", true}})
        EXPECT_EQ(AppIniFile().ValueExists(QStringLiteral("common"), QLatin1String(key)), written) << key;
    // This box belongs to the shared store, so its key is looked up through TMyDBIniFile and not
    // through the local AppIniFile().
    EXPECT_TRUE(TMyDBIniFile(nullptr, *dm->Ini()).ValueExists(QStringLiteral("common"), QStringLiteral("SummaNaklad4Decimals")));

    // A separator: the first character, only when given and other than the current one.
    AppIniFile().SetMyThousandSeparator(u' ');
    struct TCase
    {
        const char* typed;
        const char* stored;
    };
    // The cases build on one another, since the page stays open. Starting from a blank: empty text
    // keeps the blank, an apostrophe replaces it, the same apostrophe again leaves it, and ";x" is
    // cut to ";".
    for (const TCase& c : {TCase{"", " "}, TCase{"'", "'"}, TCase{"'", "'"}, TCase{";x", ";"}}) {
        page->EditThousandSeparator->setText(QString::fromUtf8(c.typed));
        page->Save();
        // Each expected string is one character long, and at(0) turns it into the QChar that the
        // getter returns. The stored value and the running FormatSettings are both compared,
        // because a save has to change the two together.
        EXPECT_EQ(AppIniFile().GetMyThousandSeparator(), QString::fromUtf8(c.stored).at(0)) << c.typed;
        EXPECT_EQ(FormatSettings.ThousandSeparator, QString::fromUtf8(c.stored).at(0)) << c.typed;
    }

    // Blanks only: the standard delimiter, also in the edit; any other text as typed.
    for (const auto& [typed, stored] : QList<std::pair<QString, QString>>{{QStringLiteral("   "), QStringLiteral(" /")},
                                                                        {QStringLiteral(" | "), QStringLiteral(" | ")}}) {
        // Three blanks turn into " /", while " | " keeps its outer blanks. The text is thus
        // replaced when nothing but blanks is left, and is not trimmed otherwise.
        page->EditOstatDelimiter->setText(typed);
        page->Save();
        EXPECT_EQ(AppIniFile().GetOstatDelimiter(), stored);
        EXPECT_EQ(page->EditOstatDelimiter->text(), stored);
    }

    // The amounts-in-words dialog writes its own values on OK.
    QString dialog;
    // The answer has to be registered before the click, because click() runs the button's handler
    // at once. The callback stands in for the user: it notes which dialog came up, ticks a box and
    // returns the dialog's result.
    TModalAnswers answers({[&dialog](QDialog* d) {
        dialog = d->objectName();
        // The box is found by its object name, and the dialog is recognised by its own below.
        // Renaming either in the form means changing this test as well.
        d->findChild<QCheckBox*>(QStringLiteral("CheckDigits"))->setChecked(true);
        return int(QDialog::Accepted);
    }});
    page->Button4->click();
    EXPECT_EQ(dialog, QStringLiteral("SetupSummTextForm"));
    // The page is not saved after the click, so the value can only come from the dialog. The
    // fallback passed to ReadBool is false, hence a key that was not written fails the check.
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("SummText"), QStringLiteral("Digits"), false));
}

TEST_F(ParamsFramesMainTest, OrganisationPageTableAndPickers)
{
    // The rows below are inserted with fixed ids, so the table is emptied first: 5 and 6 must be
    // free.
    exec(QStringLiteral("delete from orgs"));
    exec(QStringLiteral("insert into orgs (id, name, is_storage) values (5, 'Аптека на Садовой', 1)"));
    exec(QStringLiteral("insert into orgs (id, name, is_storage) values (6, 'Головная аптека', 1)"));
    auto page = open<TParamsFrameMainOrg>();
    // The two organisations are compared as 64-bit ids, with 0 standing for no organisation
    // chosen.
    expectDefaults(*page, {{"CurrentStorage", qint64(0)},
                           {"MainOrg", qint64(0)},
                           {"UseOnlyCurrentStorage", false},
                           {"Director", QString()},
                           {"DirectorPost", QString()},
                           {"Buhgalter", QString()}});
    expectPlaces(*page, {{"CurrentStorage", TParamStore::Local, "common", "CurrentStorage"},
                         {"MainOrg", TParamStore::Shared, "common", "mainorg"},
                         {"UseOnlyCurrentStorage", TParamStore::Local, "common", "UseOnlyCurrentStorage"},
                         {"Director", TParamStore::Shared, "common", "DIRECTOR"},
                         {"DirectorPost", TParamStore::Shared, "common", "DIRECTOR_POST"},
                         {"Buhgalter", TParamStore::Shared, "common", "BUHGALTER"}});
    // The pickers choose among the storages.
    for (TParamsRefIDEdit* picker : {page->EditMainOrg, page->EditStorage})
        EXPECT_TRUE(picker->Element()->GetDefaultSelectFilterActions().contains(QStringLiteral("FILTERISSTORAGE")));
    page.reset();
    checkRoundTrip(&TParamsFrameMainOrg::staticMetaObject);

    // A stored id shows its organisation's name; the picked ids are written back, none as 0.
    AppIniFile().SetCurrentStorage(5);
    TMyDBIniFile(nullptr, *dm->Ini()).SetMainOrg(6);
    page = open<TParamsFrameMainOrg>();
    EXPECT_EQ(page->EditStorage->Edit()->text(), QStringLiteral("Аптека на Садовой"));
    EXPECT_EQ(page->EditMainOrg->Edit()->text(), QStringLiteral("Головная аптека"));
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameMainOrg.png");
    // The new ids differ from the stored ones in both fields: the storage goes from 5 to 6, and
    // the main organisation from 6 to none. Reading 6 and 0 after the save therefore proves that
    // both were written.
    page->EditStorage->SetID(6);
    page->EditMainOrg->SetID(0);
    page->Save();
    EXPECT_EQ(AppIniFile().GetCurrentStorage(), 6);
    EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).GetMainOrg(), 0);
}

TEST_F(ParamsFramesMainTest, TaxPageTable)
{
    auto page = open<TParamsFrameMainTax>();
    // These four values are plain numbers, 0 on untouched settings. IsNDSOut is one of them here
    // although its getter below gives a bool.
    expectDefaults(*page, {{"RoundNDS", 0}, {"DefaultRoundParam", 0}, {"IsNDSOut", 0}, {"NacenType", 0}});
    expectPlaces(*page, {{"RoundNDS", TParamStore::Shared, "common", "roundnds"},
                         {"DefaultRoundParam", TParamStore::Shared, "common", "defaultroundparam"},
                         {"IsNDSOut", TParamStore::Shared, "NDS", "IsNDSOut"},
                         {"NacenType", TParamStore::Shared, "common", "NacenType"}});
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameMainTax.png");
    page.reset();
    // The round trip has to come before the last check. It leaves its values in the store, and
    // IsNDSOut, which was 0 at the start of the test, is then expected to read as true.
    checkRoundTrip(&TParamsFrameMainTax::staticMetaObject);
    // The second item of the VAT list is VAT over the price.
    EXPECT_TRUE(TMyDBIniFile(nullptr, *dm->Ini()).GetIsNDSOut());
}

TEST_F(ParamsFramesMainTest, VariablesOfBothStoresAreRenamedAndDeleted)
{
    // One object serves all shared reads and writes of the test. The lambdas below hold it by
    // reference, so it has to be declared before them and live as long as they do.
    TMyDBIniFile shared(nullptr, *dm->Ini());
    // Each store: its variables with comments; one is renamed, one deleted, one added.
    struct TStore
    {
        // The struct hides the differences between the two stores behind four functions, so the
        // same steps run for both. The name goes into the failure messages, as the loops would
        // otherwise not show which store failed.
        const char* name;
        // Takes the page as an argument because the list of stores is built before the page
        // exists: the variables must be written first.
        std::function<TClientDataSet*(TParamsFrameMainVArs&)> table;
        std::function<QString(const QString&, const QString&)> read;
        std::function<void(const QString&, const QString&, const QString&)> write;
        std::function<bool(const QString&, const QString&)> exists;
    };
    // The readers fall back to "-", so an absent key is told apart from one stored with empty
    // text.
    const QList<TStore> stores{
        {"shared", [](TParamsFrameMainVArs& p) { return p.TableShared; },
         [&](const QString& s, const QString& k) { return shared.ReadString(s, k, QStringLiteral("-")); },
         [&](const QString& s, const QString& k, const QString& v) { shared.WriteString(s, k, v); },
         [&](const QString& s, const QString& k) { return shared.ValueExists(s, k); }},
        {"local", [](TParamsFrameMainVArs& p) { return p.TableLocal; },
         [](const QString& s, const QString& k) { return AppIniFile().ReadString(s, k, QStringLiteral("-")); },
         [](const QString& s, const QString& k, const QString& v) { AppIniFile().WriteString(s, k, v); },
         [](const QString& s, const QString& k) { return AppIniFile().ValueExists(s, k); }}};
    // A variable is spread over two sections under the same key: its value is in ADVANCED and its
    // comment in ADVANCED_COMMENTS. Renaming or deleting it has to touch both.
    const QString advanced = QStringLiteral("ADVANCED");
    const QString comments = QStringLiteral("ADVANCED_COMMENTS");
    for (const TStore& s : stores) {
        s.write(advanced, QStringLiteral("PRICEFOLDER"), QStringLiteral("/srv/prices"));
        s.write(comments, QStringLiteral("PRICEFOLDER"), QStringLiteral("куда класть прайсы"));
        s.write(advanced, QStringLiteral("OLDKEY"), QStringLiteral("1"));
        s.write(comments, QStringLiteral("OLDKEY"), QStringLiteral("устарело"));
    }

    auto page = open<TParamsFrameMainVArs>();
    for (const TStore& s : stores) {
        TClientDataSet* t = s.table(*page);
        // Four keys were written to each store but two rows are expected, since a value and its
        // comment join into one row. The ASSERT stops the test before the row edits that rely on
        // these rows.
        ASSERT_EQ(t->RecordCount(), 2) << s.name;
        // Locate also moves the table's cursor, and the field reads and the Edit() that follow act
        // on the row it found. It is asserted for that reason: a failed search would let them
        // change some other row.
        ASSERT_TRUE(t->Locate(QStringLiteral("Name"), QStringLiteral("PRICEFOLDER"), {loCaseInsensitive})) << s.name;
        EXPECT_EQ(t->FieldByName(QStringLiteral("Value"))->AsString(), QStringLiteral("/srv/prices")) << s.name;
        EXPECT_EQ(t->FieldByName(QStringLiteral("Comment"))->AsString(), QStringLiteral("куда класть прайсы")) << s.name;
        // Only the name is changed here. The value and comment stay in the row, and the checks
        // after the save expect them under the new key.
        t->Edit();
        t->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("PRICEDIR"));
        t->Post();
        ASSERT_TRUE(t->Locate(QStringLiteral("Name"), QStringLiteral("OLDKEY"), {loCaseInsensitive})) << s.name;
        t->Delete();
        // Append() opens a new row and Post() completes it. Until page->Save() the changes are
        // made in the page's table, and the stores are examined after that.
        t->Append();
        t->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("NEWVAR"));
        t->FieldByName(QStringLiteral("Value"))->SetAsString(QStringLiteral("42"));
        t->FieldByName(QStringLiteral("Comment"))->SetAsString(QStringLiteral("новая"));
        t->Post();
    }
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameMainVArs.png");
    page->Save();
    // The shared object was last used for the writes before the page opened. Its kept values are
    // dropped here so that the checks below see what the page has saved.
    shared.ClearCash();
    for (const TStore& s : stores) {
        // A rename must leave no trace of the old key, just as a deletion does. Both old names are
        // therefore looked up in both sections, four checks for each store.
        for (const char* gone : {"PRICEFOLDER", "OLDKEY"}) {
            EXPECT_FALSE(s.exists(advanced, QLatin1String(gone))) << s.name << " " << gone;
            EXPECT_FALSE(s.exists(comments, QLatin1String(gone))) << s.name << " " << gone;
        }
        EXPECT_EQ(s.read(advanced, QStringLiteral("PRICEDIR")), QStringLiteral("/srv/prices")) << s.name;
        EXPECT_EQ(s.read(comments, QStringLiteral("PRICEDIR")), QStringLiteral("куда класть прайсы")) << s.name;
        EXPECT_EQ(s.read(advanced, QStringLiteral("NEWVAR")), QStringLiteral("42")) << s.name;
        // PRICEDIR and NEWVAR are what remains, hence the 2 in the query below. It compares the
        // section for equality, so the rows of ADVANCED_COMMENTS are not counted.
        EXPECT_EQ(s.read(comments, QStringLiteral("NEWVAR")), QStringLiteral("новая")) << s.name;
    }
    // The shared rows are rows of table INI.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ini where upper(fsection) = 'ADVANCED'")).toInt(), 2);
}

TEST_F(ParamsFramesMainTest, VariablesPageKeepsTheHeightOfTheLowerGrid)
{
    const QString section = QStringLiteral("TParamsFrameMainVArs");
    // A stored height of -1 means that nothing is written before the page opens; the page then
    // takes 300. The value 50 is raised to 100, and 350 is used as it is.
    for (const auto& [stored, height] : QList<std::pair<int, int>>{{-1, 300}, {50, 100}, {350, 350}}) {
        if (stored >= 0)
            AppIniFile().WriteInteger(section, QStringLiteral("splitter1"), stored);
        auto page = open<TParamsFrameMainVArs>();
        page->resize(640, 760);
        page->show();
        // Showing a window leaves layout work in the event queue. It is processed here, because
        // the panel's height is not final before that.
        QApplication::processEvents();
        EXPECT_EQ(page->PanelLocal->height(), height) << stored;
        // The height is written when the page is destroyed, so the page has to go before the key
        // is read. What is stored is the height in use: after starting from 50 the key holds 100.
        page.reset();
        EXPECT_EQ(AppIniFile().ReadInteger(section, QStringLiteral("splitter1"), 0), height) << stored;
    }
}

TEST_F(ParamsFramesMainTest, VisualPageTable)
{
    auto page = open<TParamsFrameMainVisual>();
    expectDefaults(*page, {{"InterfaceType", 0},
                           {"CurrentStyleFile", QString()},
                           {"AutoFetch", false},
                           {"ToolbarAutoHide", false},
                           {"IndicatorPosOnEdge", true},
                           {"HintsBottom", false},
                           {"HintsDisplace", false},
                           {"GridSaverParams", 0},
                           {"CursorHourGlassFile", QString()},
                           {"CalcName", QStringLiteral("calc.exe")},
                           {"LoadPictureType", 1},
                           {"DisableRefEdit", false}});
    expectPlaces(*page, {{"InterfaceType", TParamStore::Local, "common", "InterfaceType"},
                         {"CurrentStyleFile", TParamStore::Local, "common", "CurrentStyleFile"},
                         {"AutoFetch", TParamStore::Local, "common", "autofetch"},
                         {"ToolbarAutoHide", TParamStore::Local, "common", "ToolbarAutoHide"},
                         {"IndicatorPosOnEdge", TParamStore::Local, "common", "IndicatorPosOnEdge"},
                         {"HintsBottom", TParamStore::Local, "common", "HintsBottom"},
                         {"HintsDisplace", TParamStore::Local, "common", "HintsDisplace"},
                         {"GridSaverParams", TParamStore::Shared, "common", "gridsaverparams"},
                         {"CursorHourGlassFile", TParamStore::Local, "common", "CursorHourGlass"},
                         {"CalcName", TParamStore::Local, "common", "CalcName"},
                         {"LoadPictureType", TParamStore::Shared, "common", "loadpicturetype"},
                         {"DisableRefEdit", TParamStore::Local, "common", "DisableRefEdit"}});
    // This option is shown but cannot be switched by the user, whatever value is stored.
    EXPECT_FALSE(page->Binding(QStringLiteral("DisableRefEdit"))->Control->isEnabled());
    EXPECT_NE(qobject_cast<IInterfaceParamsBeforeClose*>(page.get()), nullptr);
    // The handler is called directly, and the edit then shows a fixed caption in place of a file
    // name.
    page->BitBtnHourglassClick();
    EXPECT_EQ(page->EditHourGlass->text(), QStringLiteral("(система-по умолчанию)"));
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameMainVisual.png");
    page.reset();
    checkRoundTrip(&TParamsFrameMainVisual::staticMetaObject);
}

TEST_F(ParamsFramesMainTest, StylesAreListedShownSavedAndTakenBack)
{
    const QString styles = appFolder.path() + QStringLiteral("/Styles/");
    // The leading comment block of the style file supplies the name, author and version shown
    // later. Bad.qss has the same rule but no such block, and the page is expected to call it
    // invalid. Both files have to exist before the page is opened, as its list is read right
    // after.
    writeFile(styles + QStringLiteral("Mine.qss"),
              QStringLiteral("/*\nName: Моя\nAuthor: Иванов\nAuthorEmail: i@example.org\nAuthorURL: example.org\nVersion: 2.1\n*/\n"
                             "QWidget { color: #202020; }\n"));
    writeFile(styles + QStringLiteral("Bad.qss"), QStringLiteral("QWidget { color: #202020; }\n"));
    auto page = open<TParamsFrameMainVisual>();
    QStringList items;
    for (int i = 0; i < page->EditStyle->count(); ++i)
        items << page->EditStyle->itemText(i);
    // The order is fixed: an empty item, the built-in styles, then the files. A file is listed by
    // its base name, so "Mine" appears here and not the name "Моя" from its header. An invalid
    // file is listed too.
    EXPECT_EQ(items, QStringList({QString(), QStringLiteral("Встроенный: Dark"), QStringLiteral("Встроенный: Light"),
                                  QStringLiteral("Bad"), QStringLiteral("Mine")}));
    // Nothing stored: the system's look.
    EXPECT_EQ(page->EditStyle->currentIndex(), 0);

    // The description of a built-in style and of a file; an invalid file gives a warning only.
    struct TInfo
    {
        const char* item;
        // The expected notice is written as caption, "|" and text, the form in which notices()
        // returns it.
        QString notice;
    };
    for (const TInfo& c :
         {TInfo{"Встроенный: Dark",
                QStringLiteral("Информация о стиле:|Имя: Dark\nАвтор: OstPrice\nEMail: \nURL: \nВерсия: 1.0\n")},
          TInfo{"Mine", QStringLiteral("Информация о стиле:|Имя: Моя\nАвтор: Иванов\nEMail: i@example.org\nURL: "
                                       "example.org\nВерсия: 2.1\n")},
          TInfo{"Bad", QStringLiteral("Внимание|Стиль Bad не валидный")}}) {
        // Notices add up until they are closed. They are cleared for each case because the check
        // below compares the whole list with a single entry.
        CloseHints();
        page->EditStyle->setCurrentText(QString::fromUtf8(c.item));
        page->BtnStyleInfoClick();
        EXPECT_EQ(notices(), QStringList{c.notice}) << c.item;
    }

    // Saved: applied, then stored.
    page->EditStyle->setCurrentText(QStringLiteral("Mine"));
    page->Save();
    // Two different names are in play: the active style goes by the name in the file's header,
    // while the settings keep the file's base name. Mixing them up would make the stored style
    // impossible to find again.
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Моя"));
    EXPECT_EQ(AppIniFile().GetCurrentStyleFile(), QStringLiteral("Mine"));
    // Shown and not saved: the stored style (a file) comes back when the window closes.
    page->EditStyle->setCurrentText(QStringLiteral("Встроенный: Dark"));
    // This button applies the chosen style without storing it, so from here the look and the
    // settings disagree until DoBeforeClose() brings the stored style back.
    page->Button1Click();
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Dark"));
    EXPECT_EQ(AppIniFile().GetCurrentStyleFile(), QStringLiteral("Mine"));
    page->DoBeforeClose();
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Моя"));
    // A style that cannot be applied is reported and not stored.
    CloseHints();
    page->EditStyle->setCurrentText(QStringLiteral("Bad"));
    page->Save();
    // An ASSERT is needed, since the next line takes the first element and would read outside an
    // empty list.
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith(QStringLiteral("Ошибка загрузки стиля приложения: Mine|"))) << notices()[0].toStdString();
    EXPECT_EQ(AppIniFile().GetCurrentStyleFile(), QStringLiteral("Mine"));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Моя"));
}

TEST_F(ParamsFramesMainTest, AChangedInterfaceTypeIsAnnounced)
{
    // The cases depend on their order, because the stored type carries over. It starts at 0, so
    // choosing 0 is no change; 1 is a change and is announced; 1 again equals what the second case
    // stored.
    for (const auto& [index, announced] : QList<std::pair<int, bool>>{{0, false}, {1, true}, {1, false}}) {
        CloseHints();
        auto page = open<TParamsFrameMainVisual>();
        page->EditInterfaceType->setCurrentIndex(index);
        page->Save();
        EXPECT_EQ(AppIniFile().GetInterfaceType(), index);
        // The text begins with "|" because this notice has an empty caption.
        EXPECT_EQ(notices().contains(QStringLiteral("|Для изменения интерфейса приложения требуется полная его перезагрузка.")),
                  announced)
            << index;
    }
}
