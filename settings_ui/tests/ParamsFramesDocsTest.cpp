// The document pages: their tables, the script lists over sections of the shared settings, the
// contract limits shown empty while not set, the inventory bases kept by id or found by code, and
// the inventory's sound test.
#include "settings_ui/tests/ParamsPageFixture.h"

#include "core/kmStringUtilsCodePage.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "services/LogFileUnit.h"
#include "settings_ui/ParamsFramesDocs.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Gives each picture the same page size, so that pictures from different runs can be compared. It
// accepts the concrete page classes as well as the common base.
template <class Page>
void docsLook(Page& P, const char* Name)
{
    P.resize(640, 560);
    P.show();
    saveShot(&P, Name);
}

} // namespace

// Adds to the page fixture what the document pages need: rows in the reasons table, and a view of
// the shared settings that does not go through the page under test. Checks made with these helpers
// see what was stored, not what a control still shows.
class ParamsFramesDocsTest : public ParamsPageTest
{
protected:
    // Adds a reason that is either incoming or outgoing, never both and never neither. With In
    // false the row gets is_in 0 and is_out 1. The id is chosen by the caller and must not be
    // taken yet by another row of the test.
    static void addReason(qint64 ID, const char* Code, const char* Name, bool In)
    {
        // The values are bound by position, so their order must follow the column list; the two
        // flags at the end are opposites made from the same argument.
        FibExecSQL(QStringLiteral("insert into doc_reasons (id, code, name, is_in, is_out) values (?, ?, ?, ?, ?)"),
                   {ID, QString::fromUtf8(Code), QString::fromUtf8(Name), In ? 1 : 0, In ? 0 : 1}, &db());
    }
    // Makes a new object for each call and hands it to the caller. Used as shared()->..., it lives
    // only to the end of that statement, so nothing taken from it by pointer may be kept.
    std::unique_ptr<TMyDBIniFile> shared() { return std::make_unique<TMyDBIniFile>(nullptr, *dm->Ini()); }
    // Returns the section as "key=value" lines, in the order the settings give them; a section
    // without keys gives an empty list.
    QStringList sectionLines(const QString& Section)
    {
        TMyDBIniFile ini(nullptr, *dm->Ini());
        TStringList lines;
        ini.ReadSectionValues(Section, lines);
        return lines.toStringList();
    }
};

// ---- Simple pages --------------------------------------------------------------------------------------------

TEST_F(ParamsFramesDocsTest, DocumentLimitsPage)
{
    auto page = open<TParamsFrameDocs>();
    // The date 30.12.1899 stands for "not set", while the day counts are text fields and so have
    // the string "0" as their default, not the number.
    expectDefaults(*page, {{"MinDateDocsEdit", QDate(1899, 12, 30)},
                           {"MinDaysDocsEdit", QStringLiteral("0")},
                           {"MinDateSeeDoc", QDate(1899, 12, 30)},
                           {"MinDAysSeeDoc", QStringLiteral("0")}});
    // The keys are the property names in lower case, all in the shared "common" section.
    expectPlaces(*page, {{"MinDateDocsEdit", TParamStore::Shared, "common", "mindatedocsedit"},
                         {"MinDaysDocsEdit", TParamStore::Shared, "common", "mindaysdocsedit"},
                         {"MinDateSeeDoc", TParamStore::Shared, "common", "mindateseedoc"},
                         {"MinDAysSeeDoc", TParamStore::Shared, "common", "mindaysseedoc"}});
    EXPECT_EQ(qobject_cast<QDateEdit*>(page->Binding(QStringLiteral("MinDateDocsEdit"))->Control)->text(),
              QStringLiteral(" ")); // no date shows blank
    docsLook(*page, "TParamsFrameDocs.png");
    // A date and back to none.
    QWidget* date = page->Binding(QStringLiteral("MinDateSeeDoc"))->Control;
    // A leap day, which exists only in a leap year, so a date shifted or rebuilt wrongly on the
    // way to the store is likely to show.
    SetControlValue(date, QDate(2024, 2, 29));
    page->Save();
    // Reads through a new settings object, so the date must have reached the store and not only
    // the control.
    EXPECT_EQ(shared()->GetMinDateSeeDoc(), QDate(2024, 2, 29));
    // No date is kept as the date 0.
    SetControlValue(date, QDate(1899, 12, 30));
    page->Save();
    // Going back to no date has to replace the saved 29.02.2024; if the empty date were skipped on
    // saving, the old limit would still be in force.
    EXPECT_EQ(shared()->GetMinDateSeeDoc(), QDate(1899, 12, 30));
    page.reset();
    // The page is a temporary that lives to the end of this statement, so the edit found inside it
    // is still there when its text is read.
    EXPECT_EQ(qobject_cast<QDateEdit*>(open<TParamsFrameDocs>()->Binding(QStringLiteral("MinDateSeeDoc"))->Control)->text(),
              QStringLiteral(" "));
    checkRoundTrip(&TParamsFrameDocs::staticMetaObject);
}

// Five small pages, each in a block of its own. The block destroys the page before checkRoundTrip
// is given the class, so no open copy is left holding older values.
TEST_F(ParamsFramesDocsTest, VisitorsCardPickerDefectureRequestsPages)
{
    {
        auto page = open<TParamsFrameDocCurrentVisitors>();
        // The interval is a number and the remaining settings are flags; 0 and false are written
        // differently on purpose, since the expected values carry their type.
        expectDefaults(*page, {{"CurrentVisitorsAutoRefreshInterval", 0},
                               {"CurrentVisiterNoContractsHint", false},
                               {"CurrentVisiterNoContractsDialog", false},
                               {"CurrentVisiterBalanceHint", false},
                               {"CurrentVisiterBalanceDialog", false},
                               {"CurrentVisiterPayDeadlineHint", false},
                               {"CurrentVisiterPayDeadlineDialog", false}});
        // Only the refresh interval belongs to the workstation. The hints and dialogs are shared,
        // so a change on one workstation applies to the others.
        expectPlaces(*page,
                     {{"CurrentVisitorsAutoRefreshInterval", TParamStore::Local, "current_visitors", "autorefreshinterval"},
                      {"CurrentVisiterNoContractsHint", TParamStore::Shared, "common", "CurrentVisiterNoContractsHint"},
                      {"CurrentVisiterNoContractsDialog", TParamStore::Shared, "common", "CurrentVisiterNoContractsDialog"},
                      {"CurrentVisiterBalanceHint", TParamStore::Shared, "common", "CurrentVisiterBalanceHint"},
                      {"CurrentVisiterBalanceDialog", TParamStore::Shared, "common", "CurrentVisiterBalanceDialog"},
                      {"CurrentVisiterPayDeadlineHint", TParamStore::Shared, "common", "CurrentVisiterPayDeadlineHint"},
                      {"CurrentVisiterPayDeadlineDialog", TParamStore::Shared, "common", "CurrentVisiterPayDeadlineDialog"}});
        docsLook(*page, "TParamsFrameDocCurrentVisitors.png");
    }
    checkRoundTrip(&TParamsFrameDocCurrentVisitors::staticMetaObject);
    {
        auto page = open<TParamsFrameDocGetNNKol>();
        // Both settings are numbers, the second one too, although its name could be taken for a
        // flag.
        expectDefaults(*page, {{"ChooseCardShortCut", 0}, {"ChooseCardOne", 0}});
        expectPlaces(*page, {{"ChooseCardShortCut", TParamStore::Shared, "common", "choosecardshortcut"},
                             {"ChooseCardOne", TParamStore::Shared, "common", "choosecardone"}});
        docsLook(*page, "TParamsFrameDocGetNNKol.png");
    }
    checkRoundTrip(&TParamsFrameDocGetNNKol::staticMetaObject);
    {
        auto page = open<TParamsFrameDocsDefecture>();
        expectDefaults(*page, {{"IntegrationExtDefectScript", QString()}});
        expectPlaces(*page,
                     {{"IntegrationExtDefectScript", TParamStore::Shared, "integration", "integrationextdefectscript"}});
        docsLook(*page, "TParamsFrameDocsDefecture.png");
    }
    checkRoundTrip(&TParamsFrameDocsDefecture::staticMetaObject);
    {
        auto page = open<TParamsFrameDocsExportPreq>();
        expectDefaults(*page, {{"ExportOutPreqFilename", QString()},
                               {"ExportOutPreqAdvFilename", QString()},
                               {"ExportOutPreqOriginalPrices", false}});
        // Both file names use the key "filename" and are told apart by the section alone,
        // export_out_preq or export_out_preq_adv. Mixing up the sections would make one path
        // overwrite the other.
        expectPlaces(*page, {{"ExportOutPreqFilename", TParamStore::Shared, "export_out_preq", "filename"},
                             {"ExportOutPreqAdvFilename", TParamStore::Shared, "export_out_preq_adv", "filename"},
                             {"ExportOutPreqOriginalPrices", TParamStore::Shared, "export_out_preq",
                              "ExportOutPreqOriginalPrices"}});
        // The checks by name do not notice the sequence of the bindings, so the properties are
        // collected and compared as a list.
        QStringList order;
        for (const TParamBinding& b : page->Bindings())
            order << b.Property;
        EXPECT_EQ(order, QStringList({"ExportOutPreqFilename", "ExportOutPreqAdvFilename", "ExportOutPreqOriginalPrices"}));
        docsLook(*page, "TParamsFrameDocsExportPreq.png");
    }
    checkRoundTrip(&TParamsFrameDocsExportPreq::staticMetaObject);
    {
        auto page = open<TParamsFrameDocsInternalPreqs>();
        expectDefaults(*page, {{"PreqUseDefaultStorage", false}});
        // Unlike the other flags of this test, this one is kept for the workstation, although its
        // section is called "common" as well.
        expectPlaces(*page, {{"PreqUseDefaultStorage", TParamStore::Local, "common", "PreqUseDefaultStorage"}});
        docsLook(*page, "TParamsFrameDocsInternalPreqs.png");
    }
    checkRoundTrip(&TParamsFrameDocsInternalPreqs::staticMetaObject);
}

// ---- Script lists --------------------------------------------------------------------------------------------

TEST_F(ParamsFramesDocsTest, ScriptListPages)
{
    // One row for each page with script lists. The name of a section serves also as the name of
    // the property bound to it, so a single list of names drives both checks.
    const struct
    {
        const QMetaObject* Class;
        // Null where no picture is wanted here; the import page is pictured in the next test, with
        // rows in its lists.
        const char* Shot;
        QStringList Sections;
    } pages[] = {
        {&TParamsFrameDocsInventoryScripts::staticMetaObject, "TParamsFrameDocsInventoryScripts.png",
         {"importinventarscripts", "exportinventarscripts"}},
        {&TParamsFrameDocsDefect::staticMetaObject, "TParamsFrameDocsDefect.png", {"import_preq_scripts"}},
        {&TParamsFrameDocsImportPreq::staticMetaObject, nullptr, {"preqscripts", "refusalscripts"}},
    };
    {
        // The import page also has an ordinary flag beside its two lists, which the loop over
        // sections would leave out.
        auto page = open<TParamsFrameDocsImportPreq>();
        expectDefaults(*page, {{"ImportPreqGetPreqPrice", false}});
        expectPlaces(*page, {{"ImportPreqGetPreqPrice", TParamStore::Shared, "common", "ImportPreqGetPreqPrice"}});
    }
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Class->className());
        std::unique_ptr<TParamsPage> page = open(p.Class);
        for (const QString& section : p.Sections) {
            expectDefaults(*page, {{section.toLatin1().constData(), QStringList()}});
            // The list is bound to the whole section, hence the empty key and the store Other:
            // each row is a key of its own and no single key could be named. The temporary byte
            // arrays last until the call returns.
            expectPlaces(*page, {{section.toLatin1().constData(), TParamStore::Other, section.toLatin1().constData(), ""}});
        }
        if (p.Shot)
            docsLook(*page, p.Shot);
        page.reset();
        checkRoundTrip(p.Class);
    }
}

// Rows deleted or renamed in a list leave the section when the page is saved; a list emptied of all
// rows leaves the section without keys.
TEST_F(ParamsFramesDocsTest, ScriptListsDropRemovedRows)
{
    {
        // The block ends the life of this settings object before the page is opened, so the page
        // starts from what was written.
        std::unique_ptr<TMyDBIniFile> ini = shared();
        // The part after the script's name holds further fields separated by "//", here the
        // shortcut F2 and two blank ones. It is there to prove, at the end of the test, that
        // renaming a row does not lose it.
        ini->WriteString(QStringLiteral("refusalscripts"), QStringLiteral("Отказы"), QStringLiteral("ref.pas // F2 //  // "));
        ini->WriteString(QStringLiteral("refusalscripts"), QStringLiteral("Старый"), QStringLiteral("old.pas"));
        ini->WriteString(QStringLiteral("preqscripts"), QStringLiteral("Заявка"), QStringLiteral("preq.pas"));
        ini->WriteString(QStringLiteral("preqscripts"), QStringLiteral("Заявка 2"), QStringLiteral("preq2.pas"));
    }
    auto page = open<TParamsFrameDocsImportPreq>();
    auto* refusals = qobject_cast<TkmDBGrid*>(page->Binding(QStringLiteral("refusalscripts"))->Control);
    ASSERT_NE(refusals, nullptr);
    // The names come back in upper case although they were written in mixed case, and a row's
    // value is the name, a tab and the script file. The fields after "//" do not appear in it.
    EXPECT_EQ(ControlValue(refusals), QStringList({"ОТКАЗЫ\tref.pas", "СТАРЫЙ\told.pas"}));
    docsLook(*page, "TParamsFrameDocsImportPreq.png");
    TDataSet* ds = refusals->DataSet();
    // Searches for the upper-case form, the one the list holds. The check is fatal because Delete
    // acts on the current row: after a failed search it would remove whichever row happens to be
    // current.
    ASSERT_TRUE(ds->Locate(QStringLiteral("name"), QStringLiteral("СТАРЫЙ")));
    ds->Delete();
    ASSERT_TRUE(ds->Locate(QStringLiteral("name"), QStringLiteral("ОТКАЗЫ")));
    // Changes the name, which is the key in the section. Saving therefore has to remove the old
    // key as well as write the new one, or both would remain.
    ds->Edit();
    ds->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Отказы поставщику"));
    ds->Post();
    auto* requests = qobject_cast<TkmDBGrid*>(page->Binding(QStringLiteral("preqscripts"))->Control);
    requests->DataSet()->First();
    // Each Delete leaves the data set on another remaining row, so the loop needs no step of its
    // own and ends when none is left.
    while (!requests->DataSet()->IsEmpty())
        requests->DataSet()->Delete();
    page->Save();
    // Shows three things at once: the deleted row is gone, the renamed one exists only under its
    // new upper-case name, and the text after the script's name, F2 included, is unchanged.
    EXPECT_EQ(sectionLines(QStringLiteral("refusalscripts")), QStringList({"ОТКАЗЫ ПОСТАВЩИКУ=ref.pas // F2 //  // "}));
    // With no rows left there is nothing to write, so the old keys can go only if saving clears
    // the section.
    EXPECT_EQ(sectionLines(QStringLiteral("preqscripts")), QStringList());
}

// ---- Contracts ----------------------------------------------------------------------------------------------

TEST_F(ParamsFramesDocsTest, ContractLimitsAreEmptyWhileNotSet)
{
    auto page = open<TParamsFrameDocsContractsOut>();
    // The limits are text fields whose default is an empty string, which lets the page tell "no
    // limit" from a limit of zero.
    expectDefaults(*page, {{"export_contractsout_scripts", QStringList()},
                           {"OutOrgsContractsDefaultDaysSleep", QString()},
                           {"OutOrgsContractsMaxCountSleep", QString()},
                           {"OutOrgsContractsMaxDaysSleep", QString()},
                           {"OutOrgsContractsMinDaysSleep", QString()},
                           {"OutOrgsContractsDefaultDaysPayDeadline", QString()}});
    // Four of the limits live under keys ending in 1, the payment deadline under a key without it.
    // The older spelling of one of them is used at the end of this test.
    expectPlaces(*page,
                 {{"export_contractsout_scripts", TParamStore::Other, "export_contractsout_scripts", ""},
                  {"OutOrgsContractsDefaultDaysSleep", TParamStore::Shared, "out_orgs_contracts", "default_days_sleep1"},
                  {"OutOrgsContractsMaxCountSleep", TParamStore::Shared, "out_orgs_contracts", "max_count_sleep1"},
                  {"OutOrgsContractsMaxDaysSleep", TParamStore::Shared, "out_orgs_contracts", "max_days_sleep1"},
                  {"OutOrgsContractsMinDaysSleep", TParamStore::Shared, "out_orgs_contracts", "min_days_sleep1"},
                  {"OutOrgsContractsDefaultDaysPayDeadline", TParamStore::Shared, "out_orgs_contracts",
                   "default_days_pay_deadline"}});
    EXPECT_EQ(page->Bindings().first().Property, QStringLiteral("export_contractsout_scripts")); // saved first
    docsLook(*page, "TParamsFrameDocsContractsOut.png");
    page.reset();
    checkRoundTrip(&TParamsFrameDocsContractsOut::staticMetaObject);

    // What is typed, what is stored and what a new page shows.
    const struct
    {
        const char* Property;
        const char* Key;
        // Must be the key the property is bound to, since the stored text is read by this key
        // without going through the page.
        QString Typed;
        QString Stored;
        // Can differ from what was typed. For the least number of days 0 means "not set", so
        // typing 0 stores "0" and shows an empty field; for the greatest count 0 is a real limit
        // and comes back as "0". An empty field is stored as "-1" for the limits where 0 has a
        // meaning.
        QString Shown;
    } cases[] = {
        {"OutOrgsContractsMaxCountSleep", "max_count_sleep1", "", "-1", ""},
        {"OutOrgsContractsMaxCountSleep", "max_count_sleep1", "0", "0", "0"},
        {"OutOrgsContractsDefaultDaysSleep", "default_days_sleep1", "", "-1", ""},
        {"OutOrgsContractsMaxDaysSleep", "max_days_sleep1", "14", "14", "14"},
        {"OutOrgsContractsMinDaysSleep", "min_days_sleep1", "", "0", ""},
        {"OutOrgsContractsMinDaysSleep", "min_days_sleep1", "0", "0", ""},
        {"OutOrgsContractsDefaultDaysPayDeadline", "default_days_pay_deadline", "", "-1", ""},
        {"OutOrgsContractsDefaultDaysPayDeadline", "default_days_pay_deadline", "0", "0", "0"},
    };
    for (const auto& c : cases) {
        // Several cases share a property, so the typed text is added to tell them apart in a
        // failure message.
        SCOPED_TRACE(std::string(c.Property) + " '" + c.Typed.toStdString() + "'");
        auto edit = open<TParamsFrameDocsContractsOut>();
        SetControlValue(edit->Binding(QLatin1String(c.Property))->Control, c.Typed);
        edit->Save();
        // Compares the raw text, because the page shows "-1" and a missing key alike as an empty
        // field; with the empty fallback a missing key fails.
        EXPECT_EQ(shared()->ReadString(QStringLiteral("out_orgs_contracts"), QLatin1String(c.Key), QString()), c.Stored);
        // The editing page goes away first, so that the next one can get its value only from the
        // store.
        edit.reset();
        auto again = open<TParamsFrameDocsContractsOut>();
        EXPECT_EQ(ControlValue(again->Binding(QLatin1String(c.Property))->Control), c.Shown);
    }

    // An older key's value is shown and moved to the new key.
    shared()->WriteInteger(QStringLiteral("out_orgs_contracts"), QStringLiteral("default_days_sleep"), 5);
    // Opening the page is enough to move the value; nothing is saved here. The new key already
    // holds "-1" from the cases above, so the older key's 5 has to win over a stored "not set".
    auto older = open<TParamsFrameDocsContractsOut>();
    EXPECT_EQ(ControlValue(older->Binding(QStringLiteral("OutOrgsContractsDefaultDaysSleep"))->Control),
              QStringLiteral("5"));
    // The old key must be gone after the move. If it stayed, it would override the new key each
    // time the page is opened.
    EXPECT_FALSE(shared()->ValueExists(QStringLiteral("out_orgs_contracts"), QStringLiteral("default_days_sleep")));
    EXPECT_EQ(shared()->ReadString(QStringLiteral("out_orgs_contracts"), QStringLiteral("default_days_sleep1"), QString()),
              QStringLiteral("5"));
}

// ---- Inventory ------------------------------------------------------------------------------------------------

TEST_F(ParamsFramesDocsTest, InventoryPageAndItsBases)
{
    // The round trip picks the bases 7 and 8.
    addReason(7, "П7", "Излишки", true);
    // An outgoing reason, while 7 is an incoming one, so that each of the two basis fields has a
    // reason of its own direction to pick.
    addReason(8, "Р8", "Недостача", false);
    const qint64 in = 101, out = 102, numbered = 103;
    addReason(in, "П1", "Излишки товара", true);
    addReason(out, "Р1", "Недостача товара", false);
    // Has the code "17" and the id 103. No reason has the id 17, so a number that matches no id
    // must still be tried as a code.
    addReason(numbered, "17", "Пересорт", true);
    auto page = open<TParamsFrameDocsInventory>();
    // The two bases default to an empty string and not to 0, since an unset basis is stored as
    // empty text.
    expectDefaults(*page, {{"InventarIndex", 0},
                           {"InventarSpeakerHz", 1000},
                           {"InventarSpeakerMs", 250},
                           {"InventarWindowsN", 0},
                           {"InventarFindInVedom", true},
                           {"InventarCanAddBarcode", false},
                           {"InventarCanAddBarcodeFromRef", 0},
                           {"InventarAutoGetProducer", false},
                           {"InventarZakupINPR", false},
                           {"InventarPROsnov", QString()},
                           {"InventarrsOsnov", QString()}});
    // The sound settings belong to the workstation, the rest to the shared settings. The two bases
    // are expected under "inventar" in lower case, the neighbouring flags under "Inventar".
    expectPlaces(*page, {{"InventarIndex", TParamStore::Local, "Sounds", "InventarIndex"},
                         {"InventarSpeakerHz", TParamStore::Local, "Sounds", "InventarSpeakerHz"},
                         {"InventarSpeakerMs", TParamStore::Local, "Sounds", "InventarSpeakerMs"},
                         {"InventarWindowsN", TParamStore::Local, "Sounds", "InventarWindowsN"},
                         {"InventarFindInVedom", TParamStore::Shared, "Inventar", "FindInVedom"},
                         {"InventarCanAddBarcode", TParamStore::Shared, "Inventar", "CanAddBarcode"},
                         {"InventarCanAddBarcodeFromRef", TParamStore::Shared, "Inventar", "CanAddBarcodeFromRef"},
                         {"InventarAutoGetProducer", TParamStore::Shared, "Inventar", "AutoGetProducer"},
                         {"InventarZakupINPR", TParamStore::Shared, "Inventar", "ZakupINPR"},
                         {"InventarPROsnov", TParamStore::Shared, "inventar", "inventarprosnov"},
                         {"InventarrsOsnov", TParamStore::Shared, "inventar", "inventarrsosnov"}});
    // Each field must offer the reasons of its own direction only, so the presence of one filter
    // and the absence of the other are both checked; with the two fields swapped both lines would
    // fail.
    const QStringList inFilters = GetElement(page->EditPROsnov)->GetDefaultSelectFilterActions();
    const QStringList outFilters = GetElement(page->EditRSOsnov)->GetDefaultSelectFilterActions();
    EXPECT_TRUE(inFilters.contains(QStringLiteral("FILTERISINDOCREASON")) && !inFilters.contains(QStringLiteral("FILTERISOUTDOCREASON")));
    EXPECT_TRUE(outFilters.contains(QStringLiteral("FILTERISOUTDOCREASON")) && !outFilters.contains(QStringLiteral("FILTERISINDOCREASON")));
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInventory::staticMetaObject);

    // A basis stored by id, by code (an older setting) or by a code that looks like an id; Save
    // writes the id.
    const struct
    {
        // Written to the setting as it stands, so it may be an id, a code or text that matches
        // nothing.
        QString Stored;
        // The id the field must end up with; 0 means that no reason was found.
        qint64 Shown;
    } cases[] = {{QString::number(in), in}, {QStringLiteral("Р1"), out}, {QStringLiteral("17"), numbered},
                 {QStringLiteral("нет такого"), 0}};
    // For "17" the field must show reason 103 and saving must replace the text with "103". For
    // "Р1" it must show 102, although that reason is an outgoing one and the field offers incoming
    // ones: the direction limits the choice, not the finding of a stored basis.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        shared()->SetInventarPROsnov(c.Stored);
        auto bases = open<TParamsFrameDocsInventory>();
        EXPECT_EQ(GetElement(bases->EditPROsnov)->IDInt(), c.Shown);
        // With no reason found there is no row to take a name from, so the text is compared only
        // for a real id.
        if (c.Shown) {
            EXPECT_EQ(bases->EditPROsnov->text(),
                      value(QStringLiteral("select name from doc_reasons where id = ?"), {c.Shown}).toString());
        }
        bases->Save();
        // An unknown text is not kept: saving replaces it with an empty string, not with "0" and
        // not with the old text.
        EXPECT_EQ(shared()->GetInventarPROsnov(), c.Shown ? QString::number(c.Shown) : QString());
    }
    docsLook(*open<TParamsFrameDocsInventory>(), "TParamsFrameDocsInventory.png");
}

// "тест звука" sounds the reaction the controls show; without a sound device nothing sounds and the
// attempt is logged, and "Запретить" is silent.
TEST_F(ParamsFramesDocsTest, InventorySoundTest)
{
    // The log line is written only when nothing can be played, so on a machine with an audio
    // output the expectations below would not hold.
    if (!QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "a sound device is present";
    // Asks the log class for the path, so the test reads the same file that the log called "sound"
    // writes to.
    QFile log(TLogFile(QStringLiteral("sound")).Filename());
    // Gives an empty string when the file cannot be opened, so a log that was never created counts
    // as silence. It leaves the file open; the caller closes it.
    auto logged = [&log] {
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    const struct
    {
        int Reaction;
        // A position in the list of sounds, not the sound's number: position 2 is logged as 16 and
        // position 0 as -1.
        int WindowsN;
        const char* Logged; // empty: silent
    } cases[] = {
        {0, 0, "тон 440 Гц, 120 мс"},
        {1, 2, "сигнал 16"},
        {1, 0, "сигнал -1"},
        {2, 3, ""},
    };
    auto page = open<TParamsFrameDocsInventory>();
    // Neither value is saved. Finding 440 and 120 in the log shows that the button takes them from
    // the controls and not from the settings, whose defaults are 1000 and 250.
    page->EditHz->setValue(440);
    page->EditMs->setValue(120);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reaction);
        // Starts each case without a log, otherwise the silent case at the end would find the
        // lines of the cases before it.
        log.remove();
        SetControlValue(page->RadioReaction, c.Reaction);
        // Set for each reaction, also where it must have no effect: with reaction 2 the sound at
        // position 3 is selected and still nothing may be logged.
        page->ListWindowsSound->setCurrentIndex(c.WindowsN);
        page->Button1->click();
        const QString text = logged();
        // Closes what the lambda left open, since QFile refuses to open a file that is already
        // open.
        log.close();
        // Looks at the first character: a zero byte there means an empty text, the mark for a
        // reaction that must leave no trace in the log.
        if (*c.Logged)
            EXPECT_TRUE(text.contains(QStringLiteral("Нет звукового устройства, не воспроизведено: ") + QString::fromUtf8(c.Logged)))
                << text.toStdString();
        else
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    }
}
