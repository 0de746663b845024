// The automation pages: their tables, the counters cleared for administrators only, the timers
// taking a saved interval, the contact-type picker, the watched-folder list file and the
// weight-goods variants.
#include "settings_ui/tests/ParamsPageTableTest.h"

#include "core/TStringList.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmIniUnitDBParams.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/forms/AutoScanDirUnit.h"
#include "settings_ui/ParamsFramesAuto.h"
#include "shell/DataModuleHostUnit.h"
#include "testkit/ModalAnswers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace {

// Exercises the automation pages on the fixture's database and files, following a value from its
// control through Save to the place where it takes effect. The first test is a table of defaults
// and storage places handed to checkPages. The others each take one behaviour: the counters behind
// a confirmation, the timers of the data module, the contact-type picker, the list of watched
// folders and the weight-goods variants. Settings are written before a page is opened and read
// after Save, and pages are reopened to see what was really stored.
class ParamsFramesAutoTest : public ParamsPageTableTest
{
protected:
    // "field: title" of every column of a grid.
    static QStringList columns(const TkmDBGrid* Grid)
    {
        // Columns come in grid order, so a comparison checks the order as well; an entry looks
        // like "DirName: Каталог".
        QStringList list;
        for (int i = 0; i < Grid->Columns().Count(); ++i)
            list << Grid->Columns()[i]->FieldName() + QStringLiteral(": ") + Grid->Columns()[i]->Title().Caption();
        return list;
    }
};

} // namespace

// The expectations are data and the work is done by checkPages; a new property on one of these
// pages needs a default and a place here.
TEST_F(ParamsFramesAutoTest, PagesShowTheirDefaultsAndKeepWhatIsSaved)
{
    using S = TParamStore;
    // Each entry holds the page's class, the value of each property on a fresh database, and the
    // store, section and key it is kept under. Property and key may differ and must not be evened
    // out, or saved values would no longer be found: SkvozNakladNomerSklad is kept as
    // "SkvozNakladNomer", RefrPrihOrdNomer as "RefrPrihNomer" and MailMissInterval as
    // "mail_miss_interval". Local and Shared tell the workstation's settings from those in the
    // database.
    const QList<TPageTable> pages = {
        {&TParamsFrameAUTO::staticMetaObject,
         {{"ReconnectInterval", 0}, {"AutoOpenDvig", true}},
         {{"ReconnectInterval", S::Local, "db", "reconnectinterval"}, {"AutoOpenDvig", S::Local, "common", "AutoOpenDvig"}}},
        {&TParamsFrameAUTOABC::staticMetaObject,
         {{"CoeffABCAmount", "0.3"}, {"CoeffABCSumm", "0.3"}, {"CoeffABCMargin", "0.4"}, {"CoeffABC_A1", "25"},
          {"CoeffABC_A2", "50"}, {"CoeffABC_A3", "75"}, {"CoeffABC_B", "90"}},
         {{"CoeffABCAmount", S::Shared, "common", "CoeffABCAmount"}, {"CoeffABCSumm", S::Shared, "common", "CoeffABCSumm"},
          {"CoeffABCMargin", S::Shared, "common", "CoeffABCMargin"}, {"CoeffABC_A1", S::Shared, "common", "CoeffABC_A1"},
          {"CoeffABC_A2", S::Shared, "common", "CoeffABC_A2"}, {"CoeffABC_A3", S::Shared, "common", "CoeffABC_A3"},
          {"CoeffABC_B", S::Shared, "common", "CoeffABC_B"}}},
        {&TParamsFrameAUTOCards::staticMetaObject,
         {{"PeresParamKart", 0}, {"PeresParamKartCheckCens", false}, {"PeresParamFutureKartDisable", false},
          {"AVGPricesDays", "30"}},
         {{"PeresParamKart", S::Shared, "peres", "peresparam"},
          {"PeresParamKartCheckCens", S::Shared, "peres", "peresparamkartcheckcens"},
          {"PeresParamFutureKartDisable", S::Shared, "peres", "peresparamfuturekartdisable"},
          {"AVGPricesDays", S::Shared, "common", "avgpricesdays"}}},
        {&TParamsFrameAUTOContactDog::staticMetaObject,
         {{"AddContactBirthday", false}, {"AddContactBirthdayText", QStringLiteral("День рождения сегодня")},
          {"AddContactBirthDay3", false}, {"AddContactBirthDay3Text", QStringLiteral("День рождения через 3 дня")},
          {"AddContactDogDay5", false}, {"AddContactDogDay5Text", QStringLiteral("5 дней с начала действия договора")},
          {"AddContactDogDay15", false}, {"AddContactDogDay15Text", QStringLiteral("15 дней с начала действия договора")},
          {"AddContactDogEveryMonth", false},
          {"AddContactDogEveryMonthText", QStringLiteral("%s %s с начала действия договора")},
          {"AddContactDogDayEnd", QString()},
          {"AddContactDogDayEndText", QStringLiteral("%s %s до окончания действия договора")},
          {"AddContactType", QString()}},
         {{"AddContactBirthday", S::Shared, "AddContact", "BirthDay"},
          {"AddContactBirthdayText", S::Shared, "AddContact", "BirthDayText"},
          {"AddContactBirthDay3", S::Shared, "AddContact", "BirthDay3"},
          {"AddContactBirthDay3Text", S::Shared, "AddContact", "BirthDay3Text"},
          {"AddContactDogDay5", S::Shared, "AddContact", "DogDay5"},
          {"AddContactDogDay5Text", S::Shared, "AddContact", "DogDay5Text"},
          {"AddContactDogDay15", S::Shared, "AddContact", "DogDay15"},
          {"AddContactDogDay15Text", S::Shared, "AddContact", "DogDay15Text"},
          {"AddContactDogEveryMonth", S::Shared, "AddContact", "DogEveryMonth"},
          {"AddContactDogEveryMonthText", S::Shared, "AddContact", "DogEveryMonthText"},
          {"AddContactDogDayEnd", S::Shared, "AddContact", "DogDayEnd"},
          {"AddContactDogDayEndText", S::Shared, "AddContact", "DogDayEndText"},
          {"AddContactType", S::Shared, "AddContact", "Type"}}},
        // The receipt-order counter refreshes yearly, the invoice and tax-invoice counters daily.
        {&TParamsFrameAUTOGenerators::staticMetaObject,
         {{"RefrNakladNomer", 0}, {"SkvozNakladNomerSklad", false}, {"SkvozNakladNomerOsnov", true},
          {"RefrfacturaNomer", 0}, {"SkvozfacturaNomer", false}, {"ParallelFactura", false}, {"AutoGenFactura", false},
          {"RefrPrihOrdNomer", 3}, {"SkvozPrihOrdNomer", false}, {"PrihOrdNotNum", false}, {"DisableGensInDocs", false},
          {"SummerBeginDay", "0"}, {"SummerBeginMonth", "0"}, {"WinterBeginDay", "0"}, {"WinterBeginMonth", "0"}},
         {{"RefrNakladNomer", S::Shared, "common", "RefrNakladNomer"},
          {"SkvozNakladNomerSklad", S::Shared, "common", "SkvozNakladNomer"},
          {"SkvozNakladNomerOsnov", S::Shared, "common", "SkvozNakladNomerOsnov"},
          {"RefrfacturaNomer", S::Shared, "common", "RefrfacturaNomer"},
          {"SkvozfacturaNomer", S::Shared, "common", "SkvozFacturaNomer"},
          {"ParallelFactura", S::Shared, "common", "ParallelFactura"},
          {"AutoGenFactura", S::Shared, "common", "AutoGenFactura"},
          {"RefrPrihOrdNomer", S::Shared, "common", "RefrPrihNomer"},
          {"SkvozPrihOrdNomer", S::Shared, "common", "SkvozPrihOrdNomer"},
          {"PrihOrdNotNum", S::Shared, "common", "PrihOrdNotNum"},
          {"DisableGensInDocs", S::Shared, "common", "DisableGensInDocs"},
          {"SummerBeginDay", S::Shared, "common", "summerbeginday"},
          {"SummerBeginMonth", S::Shared, "common", "summerbeginmonth"},
          {"WinterBeginDay", S::Shared, "common", "winterbeginday"},
          {"WinterBeginMonth", S::Shared, "common", "winterbeginmonth"}}},
        {&TParamsFrameAUTOReplications::staticMetaObject,
         {{"AutoPackageInterval", -1}, {"MailMissInterval", 2}},
         {{"AutoPackageInterval", S::Local, "internet", "AutoPackageInterval"},
          {"MailMissInterval", S::Shared, "common", "mail_miss_interval"}}},
        {&TParamsFrameAUTOScanDir::staticMetaObject,
         {{"ScanDirsDelay", 5}},
         {{"ScanDirsDelay", S::Local, "common", "scandirsdelay"}}},
        {&TParamsFrameAUTOWeightGoods::staticMetaObject,
         {{"LoadWeightFromGoods", true}, {"LoadWeightFromKart", false}},
         {{"LoadWeightFromGoods", S::Shared, "WeightGoods", "LoadFromGoods"},
          {"LoadWeightFromKart", S::Shared, "WeightGoods", "LoadFromKart"}}},
    };
    // Has to run before the reads below, which look at the values it left in the shared store.
    checkPages(pages);
    // The saved values read back through the typed properties.
    TMyDBIniFile shared(nullptr, *dm->Ini());
    // 7 can only come from the saving, since the default of this property is empty; likewise
    // CoeffABC_B starts from 90 and not from 7.
    EXPECT_EQ(shared.GetAddContactType(), 7);
    EXPECT_EQ(shared.GetCoeffABC_B(), 7.0);
    // The stored number must also make sense to the typed getter, which returns it as an
    // enumerator; the default in the table is 3.
    EXPECT_EQ(shared.GetRefrPrihOrdNomer(), rnDay);
}

// Clicks the button once for each combination of rights and answer, with the rows restored before
// each click. The question is expected in every case, even for a user without rights: the refusal
// comes after the confirmation.
TEST_F(ParamsFramesAutoTest, CountersAreClearedForAdministratorsOnlyAfterTheConfirmation)
{
    struct Case
    {
        bool admin;
        // 1 equals QDialog::Accepted and stands for consent; 2 stands for a refusal.
        int answer; // of the confirmation box
        bool cleared;
        // The exact list of notices expected; after a declined question it is empty, so nothing
        // may be reported then.
        QStringList notices;
    };
    // The clearing case comes last, after the two that must leave the rows alone: an administrator
    // who declines and a plain user who agrees.
    const Case cases[] = {
        {true, 2, false, {}},
        {false, 1, false, {QStringLiteral("Функция доступна только администраторам.")}},
        {true, 1, true, {QStringLiteral("Операция завершена")}},
    };
    // One page serves all the cases, so the user's rights have to be looked up at the click and
    // not when the page is opened.
    auto page = open<TParamsFrameAUTOGenerators>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.admin << " " << c.answer);
        exec(QStringLiteral("delete from db_generators"));
        // One row is a document counter and the other is not. The clearing must take the first and
        // spare the second, which would be lost to a delete without a condition.
        exec(QStringLiteral("insert into db_generators (id, name, fvalue) values (1, 'GEN_DOCS_0_y:2024', '41')"));
        exec(QStringLiteral("insert into db_generators (id, name, fvalue) values (2, 'MDLP_LAST', 'x')"));
        user->Admin = c.admin;
        QStringList asked;
        TModalAnswers answers({[&](QDialog* d) {
            // Only the text of the expected box is noted; any other dialog leaves the list empty
            // and fails the comparison below.
            if (auto* box = qobject_cast<TConfirmForm1*>(d))
                asked << box->LabelText->text();
            return c.answer;
        }});
        // The question is modal and is answered inside this click, so the database can be examined
        // as soon as it returns.
        page->Button2->click();
        EXPECT_EQ(asked, QStringList{QStringLiteral("Переинициализировать счетчики номеров?")});
        EXPECT_EQ(value(QStringLiteral("select count(*) from db_generators where name like 'GEN_DOCS_%'")).toInt(),
                  c.cleared ? 0 : 1);
        // The total goes from 2 to 1 when the counters are cleared, which shows that MDLP_LAST
        // stayed.
        EXPECT_EQ(value(QStringLiteral("select count(*) from db_generators")).toInt(), c.cleared ? 1 : 2);
        EXPECT_EQ(notices(), c.notices);
        // The next case compares the full list of notices, so this one's must be gone by then.
        CloseHints();
    }
    // Leaves no rows of this test behind in the table.
    exec(QStringLiteral("delete from db_generators"));
}

// Saves an interval on a page and looks at the timer of the data module straight afterwards,
// without restarting anything.
TEST_F(ParamsFramesAutoTest, SavedIntervalsReachTheTimersAtOnce)
{
    // The shell's host reads the workstation settings.
    TShellDMHost host;
    // The host is registered only for the length of this test, and is declared first so that it
    // outlives its registration.
    const TRegistration<IDMHost> hostRegistration{&host};
    struct Case
    {
        const QMetaObject* page;
        const char* property;
        int minutes;
        // A pointer to the getter, so that each row can name the timer its property drives.
        QTimer* (TDM::*timer)() const;
        bool active;
    };
    // For each timer the case that starts it comes before the one that stops it, so an inactive
    // timer means a running one was stopped. The value for "off" differs: 0 for the reconnection,
    // -1 for the packages.
    const Case cases[] = {
        {&TParamsFrameAUTO::staticMetaObject, "ReconnectInterval", 5, &TDM::TimerReconnectInterval, true},
        // 0 switches the periodic reconnection off.
        {&TParamsFrameAUTO::staticMetaObject, "ReconnectInterval", 0, &TDM::TimerReconnectInterval, false},
        {&TParamsFrameAUTOReplications::staticMetaObject, "AutoPackageInterval", 3, &TDM::TimerRobotGenPackages, true},
        {&TParamsFrameAUTOReplications::staticMetaObject, "AutoPackageInterval", -1, &TDM::TimerRobotGenPackages, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.property << " " << c.minutes);
        std::unique_ptr<TParamsPage> page = open(c.page);
        // The control is found through the property's binding, so the test does not depend on the
        // control's name or kind.
        SetControlValue(page->Binding(QLatin1String(c.property))->Control, c.minutes);
        page->Save();
        // The parentheses are required: a call binds tighter than ->*, and without them the member
        // pointer itself would be called.
        QTimer* timer = (dm.get()->*c.timer)();
        EXPECT_EQ(timer->isActive(), c.active);
        // The interval matters only while the timer runs. Minutes become milliseconds: 5 gives
        // 300000 and 3 gives 180000.
        if (c.active) {
            EXPECT_EQ(timer->interval(), c.minutes * 60000);
        }
    }
}

// The picker shows a name but holds an id, and the test checks both sides, first for a stored type
// and then for none.
TEST_F(ParamsFramesAutoTest, ContactTypePickerKeepsTheIdOfItsType)
{
    exec(QStringLiteral("delete from contact_types"));
    exec(QStringLiteral("insert into contact_types (id, name) values (300, 'Звонок')"));
    TMyDBIniFile shared(nullptr, *dm->Ini());
    // The setting is written before the page is opened, because the page takes its value from the
    // store on opening.
    shared.SetAddContactType(300);
    auto page = open<TParamsFrameAUTOContactDog>();
    auto* picker = qobject_cast<TkmComboEdit*>(page->Binding(QStringLiteral("AddContactType"))->Control);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->text(), QStringLiteral("Звонок"));
    // The value behind the shown name is the id as text, not as a number.
    EXPECT_EQ(ControlValue(picker), QStringLiteral("300"));
    // No type is stored as 0.
    SetControlValue(picker, QString());
    page->Save();
    // The fallback "-" tells a stored 0 from a missing key, which a fallback of 0 would hide.
    EXPECT_EQ(shared.ReadString(QStringLiteral("AddContact"), QStringLiteral("Type"), QStringLiteral("-")),
              QStringLiteral("0"));
    exec(QStringLiteral("delete from contact_types"));
}

// Follows the list of folders through one full round: typed into the grid, saved to its file,
// taken up by the watcher, read back by a second page, and at last refused by the disk.
TEST_F(ParamsFramesAutoTest, WatchedFoldersGoToTheirFileAndTheWatcherAtSave)
{
    const QString watched = appFolder.filePath(QStringLiteral("incoming"));
    // The folder has to exist on the disk, since the first row asks for it to be watched.
    QDir().mkpath(watched);
    auto page = open<TParamsFrameAUTOScanDir>();
    // Nothing has been saved yet, so the table must be open and empty rather than closed.
    ASSERT_TRUE(page->CDSAutoScanDir->Active());
    EXPECT_TRUE(page->CDSAutoScanDir->IsEmpty());
    EXPECT_EQ(columns(page->GridScanDir), QStringList({"DirName: Каталог", "AliasName: Условное обозначение",
                                                       "DirCommand: Тип действия", "DirFileName: Командная строка"}));
    // The order of the list matters because the field keeps a position in it, counted from 0:
    // "Программа" is 1 and "Печатная форма" is 4. Inserting an entry in the middle would change
    // the meaning of saved rows.
    EXPECT_EQ(page->GridScanDir->Columns().FindColumnByFieldName(QStringLiteral("DirCommand"))->PickList,
              QStringList({"Отключено", "Программа", "Active Script", "Встроенный скрипт", "Печатная форма"}));

    TClientDataSet* ds = page->CDSAutoScanDir;
    // The field belongs to the dataset and not to a row, so the same pointer serves both rows
    // below.
    TField* command = ds->FieldByName(QStringLiteral("DirCommand"));
    ds->Append();
    ds->FieldByName(QStringLiteral("DirName"))->SetAsString(watched);
    ds->FieldByName(QStringLiteral("AliasName"))->SetAsString(QStringLiteral("Входящие"));
    // Text typed into the cell is turned into its position in the pick list, here 1.
    command->SetText(QStringLiteral("Программа"));
    EXPECT_EQ(command->AsInteger(), 1);
    // A text outside the pick list keeps the value.
    command->SetText(QStringLiteral("Скрипт"));
    EXPECT_EQ(command->AsInteger(), 1);
    EXPECT_EQ(command->DisplayText(), QStringLiteral("Программа"));
    ds->FieldByName(QStringLiteral("DirFileName"))->SetAsString(QStringLiteral("/bin/true"));
    ds->Post();
    // A second row is still being typed when the page is saved.
    ds->Append();
    command->SetText(QStringLiteral("Печатная форма"));
    ds->FieldByName(QStringLiteral("AliasName"))->SetAsString(QStringLiteral("Без каталога"));
    // Differs from the default of 5, so the check after saving cannot pass on an unsaved value.
    SetControlValue(page->Binding(QStringLiteral("ScanDirsDelay"))->Control, 7);
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameAUTOScanDirRows.png");
    // Has to post the row still in edit, write the list to its file, store the delay and have the
    // watcher read the list again; the checks below follow these results.
    page->Save();

    EXPECT_TRUE(QFile::exists(TAutoScanDirs::ListFileName()));
    EXPECT_EQ(QFileInfo(TAutoScanDirs::ListFileName()).fileName(), QStringLiteral("AutoScanFiles.cds"));
    EXPECT_EQ(AppIniFile().GetScanDirsDelay(), 7);
    // The watcher was rebuilt from the file: the row with a folder and an action is watched.
    ASSERT_EQ(TAutoScanDirs::Instance().Items().size(), 1);
    // The watcher keeps the path in its cleaned form, so the expected one is passed through
    // cleanPath too.
    EXPECT_EQ(TAutoScanDirs::Instance().Items().first()->Dir, QDir::cleanPath(watched));
    EXPECT_EQ(TAutoScanDirs::Instance().Items().first()->AliasName, QStringLiteral("Входящие"));

    // The first page is destroyed before the second opens, so the rows read next come from the
    // file.
    page.reset();
    auto again = open<TParamsFrameAUTOScanDir>();
    QStringList rows;
    TClientDataSet* read = again->CDSAutoScanDir;
    for (read->First(); !read->Eof(); read->Next())
        rows << read->FieldByName(QStringLiteral("DirName"))->AsString() + u'|'
                + read->FieldByName(QStringLiteral("AliasName"))->AsString() + u'|'
                + read->FieldByName(QStringLiteral("DirCommand"))->DisplayText() + u'|'
                + read->FieldByName(QStringLiteral("DirFileName"))->AsString();
    // The row without a folder is not watched, yet it is kept: its first and last parts are empty
    // and its action is still there. The text shown for the action is made again from the stored
    // position.
    EXPECT_EQ(rows, QStringList({watched + QStringLiteral("|Входящие|Программа|/bin/true"),
                                 QStringLiteral("|Без каталога|Печатная форма|")}));

    // A list that cannot be written is reported by the page; the window's saving goes on.
    ASSERT_TRUE(QFile::remove(TAutoScanDirs::ListFileName()));
    // A directory under the file's own name makes the write fail whatever rights the test runs
    // with.
    ASSERT_TRUE(QDir().mkpath(TAutoScanDirs::ListFileName()));
    // The page has to catch the error itself and turn it into one notice; an exception leaving
    // Save would break off the saving of the pages after it.
    EXPECT_NO_THROW(again->Save());
    ASSERT_EQ(notices().size(), 1);
    // Only the beginning is compared, because the rest of the message carries the details of the
    // error.
    EXPECT_TRUE(notices().first().startsWith(
        QStringLiteral("Ошибка при просмотре настроек параметров сканирования каталогов: \n")))
        << notices().first().toStdString();
    QDir(TAutoScanDirs::ListFileName()).removeRecursively();
    // The watcher still holds the folder from the earlier save; with the list gone, a new check
    // must drop it.
    TAutoScanDirs::Instance().CheckAutoScanDir();
    EXPECT_TRUE(TAutoScanDirs::Instance().Items().isEmpty());
}

// Starts from three variants in the section, deletes one, changes one, adds one, and compares the
// whole section after Save. A save that merely wrote the remaining rows would leave the deleted
// key behind.
TEST_F(ParamsFramesAutoTest, WeightGoodsVariantsRemovedFromTheGridLeaveTheSection)
{
    TMyDBIniFile shared(nullptr, *dm->Ini());
    // This entry has all four parts, joined by " // ", while the two below hold just a script.
    // Only the name and the script appear in the grid, yet the hidden parts of this one must
    // survive the save.
    shared.WriteString(QStringLiteral("weightscripts"), QStringLiteral("Весы"), QStringLiteral("scales.pas // F5 // 2000001 // взвесить"));
    shared.WriteString(QStringLiteral("weightscripts"), QStringLiteral("Старый"), QStringLiteral("old.pas"));
    shared.WriteString(QStringLiteral("weightscripts"), QStringLiteral("Фасовка"), QStringLiteral("pack.pas"));
    auto page = open<TParamsFrameAUTOWeightGoods>();
    TClientDataSet* ds = page->Variants;
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(columns(page->GridVariants), QStringList({"name: Имя варианта", "value: Файл-скрипт"}));
    EXPECT_TRUE(CaptionIsUnderlined(page->GridVariants));

    // The name was written as "Старый" and is looked up in upper case.
    ASSERT_TRUE(ds->Locate(QStringLiteral("name"), QStringLiteral("СТАРЫЙ")));
    ds->Delete();
    // Leaves the cursor on this row, since the button of the ellipsis acts on the current one.
    ASSERT_TRUE(ds->Locate(QStringLiteral("name"), QStringLiteral("ФАСОВКА")));
    // The ellipsis of the script column puts the chosen file into the row.
    const TScopedSetting fileDialog(TMyParamsDatasetHelper::SetFileDialogFunc,
                                    [](QWidget*, const QString&, const QString&) { return QStringLiteral("/s/pack2.pas"); });
    page->resize(640, 560);
    page->show();
    page->GridVariants->setFocus();
    // Columns are counted from 0, so 1 is the script column; the check that follows makes sure the
    // button belongs to it before it is clicked.
    page->GridVariants->SetSelectedIndex(1);
    EXPECT_EQ(page->Ellipsis->CurrentField(), QStringLiteral("value"));
    page->Ellipsis->Button()->click();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("value"))->AsString(), QStringLiteral("/s/pack2.pas"));
    // The new row gets a name and a script and nothing else, so its other parts are empty when it
    // is stored.
    ds->Append();
    ds->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Новый"));
    ds->FieldByName(QStringLiteral("value"))->SetAsString(QStringLiteral("new.pas"));
    ds->Post();
    page->Save();

    TStringList values;
    // Reads the raw lines of the section, past the page and its dataset, so leftovers would show
    // as well.
    shared.ReadSectionValues(QStringLiteral("weightscripts"), values);
    QStringList stored = values.toStringList();
    // Only the name before the first "=" is put in upper case, as the case of names is not under
    // test; whatever follows that sign is kept as it is, further "=" included.
    for (QString& line : stored)
        line = line.section(u'=', 0, 0).toUpper() + u'=' + line.section(u'=', 1);
    // Sorting removes any dependence on the order in which the store returns its lines.
    stored.sort();
    // The untouched variant keeps its four parts. The changed and the added ones are written with
    // three separators and empty parts between them, as in "new.pas //  //  // ". The deleted one
    // is gone.
    EXPECT_EQ(stored, QStringList({QStringLiteral("ВЕСЫ=scales.pas // F5 // 2000001 // взвесить"),
                                   QStringLiteral("НОВЫЙ=new.pas //  //  // "),
                                   QStringLiteral("ФАСОВКА=/s/pack2.pas //  //  // ")}));
}
