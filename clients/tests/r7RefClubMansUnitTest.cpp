// The clients list: its filters against a fixture, the filter string, the scanner, the scripts
// menu and the questionnaire's refusal without a setting; the advanced search's query.
#include "core/kmStringUtilsCodePage.h"
#include "clients/r7AdvFindClubManUnit.h"
#include "clients/r7RefClubMansUnit.h"
#include "clients/tests/ClientsFixture.h"
#include "clients/ClientsControls.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmComboEdit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "scripting/FastScriptDMUnit.h"
#include "reports/RepoManagerUnit.h"
#include "core/kmVariants.h"
#include "core/TStringList.h"
#include "services/NoticeHook.h"
#include "core/ScopedValue.h"
#include "services/kmScanerDRV.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QDateEdit>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace {

// Walks the whole table from the first row and leaves it at the end, so a test that needs a
// current client must locate it afterwards. The ids are sorted, which lets callers compare the set
// of clients without depending on the order of the list.
QList<qint64> listIDs(TDataSet* Table)
{
    QList<qint64> ids;
    Table->First();
    while (!Table->Eof()) {
        ids << Table->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong();
        Table->Next();
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Adds two managers, four clients and a supplier to the base fixture, and owns the list forms that
// a test opens. The expected ids in the tests below come from these rows, so a change to one of
// them affects many cases.
class ClubMansListTest : public ClientsTest
{
protected:
    void SetUp() override
    {
        ClientsTest::SetUp();
        exec(QStringLiteral("insert into orgs (id, name, is_agent) values (100, 'Менеджер Один', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_agent) values (101, 'Другой', 1)"));
        // The values follow the column list of the insert below. Rows 1 to 4 are clients, and row
        // 5 has is_out_orgs 0, so it must stay out of the list even where a filter, such as the
        // one for a card, would match it. Consent is null, 1, 2 and 0 in rows 1 to 4, so all four
        // states are covered.
        const char* rows[] = {
            "(1, 'Анна', 1, '4600000000017', 100, null, '1990-05-01', '2024-01-15 10:00')",
            "(2, 'Борис', 1, null, 101, 1, '1985-02-01', '2024-02-10 09:00')",
            "(3, 'Вера', 1, '4600000000024', null, 2, null, '2024-01-31 23:00')",
            "(4, 'Глеб', 1, null, 100, 0, '2000-12-31', '2024-03-01 08:00')",
            "(5, 'Поставщик', 0, '4600000000031', null, null, null, '2024-01-01 08:00')",
        };
        for (const char* r : rows)
            exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, barcode, id_manager, perconal_data_use_accept, "
                                "birthday, regdt_created) values ") + QString::fromUtf8(r));
        // The inserts leave isdisabled out. This sets it to 0 for all rows, the managers included.
        exec(QStringLiteral("update orgs set isdisabled = 0"));
    }
    // Creates a form without running its query, so a test can set filters before it calls Open.
    // The fixture keeps ownership: WA_DeleteOnClose is switched off because a form that deleted
    // itself on closing would be deleted again by its unique_ptr. The returned pointer stays valid
    // until TearDown.
    tR7RefClubMansForm* openList()
    {
        auto* form = CreateRefForm<tR7RefClubMansForm>(nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        forms.emplace_back(form);
        return form;
    }
    std::vector<std::unique_ptr<tR7RefClubMansForm>> forms;
    void TearDown() override
    {
        // The forms go first, while the database they read from is still set up.
        forms.clear();
        ClientsTest::TearDown();
    }
};

// Each case gets its own form, so filters don't add up from one case to the next.
TEST_F(ClubMansListTest, EachFilterShowsItsClients)
{
    // "Consent not given" covers both null and 0, hence clients 1 and 4. Client 3 was created at
    // 23:00 on 31 January, so an upper bound read as midnight would lose it. It also has no
    // birthday and drops out as soon as either birthday bound is set. An upper bound on the
    // birthday includes the day itself, which keeps client 1.
    const struct { const char* Name; std::function<void(tR7RefClubMansForm*)> Set; QList<qint64> Expected; } cases[] = {
        {"none", [](tR7RefClubMansForm*) {}, {1, 2, 3, 4}},
        {"manager chosen", [](tR7RefClubMansForm* f) { SetComboEditID(f->EditManager, 100); }, {1, 4}},
        {"manager chosen wins over text",
         [](tR7RefClubMansForm* f) {
             // The id points to manager 101 and the text to manager 100. Client 2 as the result
             // shows that the id decides, even though the text was set after it.
             SetComboEditID(f->EditManager, 101);
             f->EditManager->setText(QStringLiteral("Один"));
         },
         {2}},
        {"manager typed", [](tR7RefClubMansForm* f) { f->EditManager->setText(QStringLiteral(" Один ")); }, {1, 4}},
        {"has card", [](tR7RefClubMansForm* f) { f->EditFilterBarcode->setCurrentIndex(1); }, {1, 3}},
        {"no card", [](tR7RefClubMansForm* f) { f->EditFilterBarcode->setCurrentIndex(2); }, {2, 4}},
        {"consent not given", [](tR7RefClubMansForm* f) { f->EditFilterPERCONAL_DATA_USE_ACCEPT->setCurrentIndex(1); }, {1, 4}},
        {"consent", [](tR7RefClubMansForm* f) { f->EditFilterPERCONAL_DATA_USE_ACCEPT->setCurrentIndex(2); }, {2}},
        {"refusal", [](tR7RefClubMansForm* f) { f->EditFilterPERCONAL_DATA_USE_ACCEPT->setCurrentIndex(3); }, {3}},
        {"created up to 31.01 inclusive", [](tR7RefClubMansForm* f) { f->EditMaxDateCC->setDate(QDate(2024, 1, 31)); }, {1, 3}},
        {"created from 01.02", [](tR7RefClubMansForm* f) { f->EditMinDateCC->setDate(QDate(2024, 2, 1)); }, {2, 4}},
        {"born from 1986",
         [](tR7RefClubMansForm* f) { f->EditMinDateBirthday->setDate(QDate(1986, 1, 1)); },
         {1, 4}},
        {"born up to 1990-05-01",
         [](tR7RefClubMansForm* f) { f->EditMaxDateBirthday->setDate(QDate(1990, 5, 1)); },
         {1, 2}},
    };
    // The filter is set before Open, so the query already runs with it. On a mismatch the SQL is
    // printed next to the name of the case.
    for (const auto& c : cases) {
        tR7RefClubMansForm* form = openList();
        c.Set(form);
        form->Open();
        EXPECT_EQ(c.Expected, listIDs(form->Table())) << c.Name << "\n" << form->PreparedSQL().toStdString();
    }
}

// Writes the filters of one form to a string, loads it into a second form and compares the
// strings. Then it loads damaged strings, which must fall back to defaults instead of failing.
TEST_F(ClubMansListTest, TheFilterStringComesBackAsItWent)
{
    tR7RefClubMansForm* form = openList();
    SetComboEditID(form->EditManager, 100);
    form->EditFilterBarcode->setCurrentIndex(2);
    form->EditMinDateCC->setDate(QDate(2024, 1, 2));
    form->EditMaxDateBirthday->setDate(QDate(2001, 3, 4));
    form->EditFilterPERCONAL_DATA_USE_ACCEPT->setCurrentIndex(3);
    const QString text = form->GetFilterString();
    // The string has nine fields separated by CRLF, and empty ones keep their place. In the cases
    // below the second is the manager's id, the third the manager's text, the fourth the card
    // filter and the ninth the consent filter.
    EXPECT_EQ(9, text.split(QStringLiteral("\r\n")).size());
    tR7RefClubMansForm* other = openList();
    other->SetFilterString(text);
    // Comparing the strings covers all the fields at once, and the date below checks that a value
    // really reached its control.
    EXPECT_EQ(text, other->GetFilterString());
    EXPECT_EQ(QDate(2024, 1, 2), other->EditMinDateCC->date());

    // Bad numbers select "Все"; a manager id that is no number leaves the typed text.
    const struct { const char* Text; int Card; int Consent; const char* Manager; } cases[] = {
        {"\r\nzz\r\nОдин\r\nx\r\n\r\n\r\n\r\n\r\nabc", 0, 0, "Один"},
        {"\r\n\r\n\r\n 2 \r\n\r\n\r\n\r\n\r\n", 2, 0, ""},
        {"\r\n\r\n\r\n7\r\n\r\n\r\n\r\n\r\n 1", 0, 1, ""},
        {"поиск", 0, 0, ""},
    };
    for (const auto& c : cases) {
        tR7RefClubMansForm* f = openList();
        // Spaces around a number are accepted, so " 2 " selects index 2. Text such as "x" and a
        // number past the last item, such as 7, both give 0. The last case has one field instead
        // of nine, and the missing ones take their defaults.
        f->SetFilterString(QString::fromUtf8(c.Text));
        EXPECT_EQ(c.Card, f->EditFilterBarcode->currentIndex()) << c.Text;
        EXPECT_EQ(c.Consent, f->EditFilterPERCONAL_DATA_USE_ACCEPT->currentIndex()) << c.Text;
        EXPECT_EQ(QString::fromUtf8(c.Manager), f->EditManager->text()) << c.Text;
    }
}

// With this consent filter the list holds clients 1 and 4. The first code belongs to a listed
// client. The second belongs to client 3, who is known but filtered out, so the notice names the
// id. The third belongs to nobody, so the notice names the code.
TEST_F(ClubMansListTest, AScannedCardFindsItsClient)
{
    tR7RefClubMansForm* form = openList();
    form->EditFilterPERCONAL_DATA_USE_ACCEPT->setCurrentIndex(1);
    form->Open();
    const struct { const char* Code; const char* Notice; qint64 Current; } cases[] = {
        {"4600000000017", "|Найден: Анна", 1},
        {"4600000000024", "|Не найдено клиента с ID = 3", -1},
        {"9990000000019", "|Штрихкод 9990000000019 не опознался в справочнике клиентов", -1},
    };
    for (const auto& c : cases) {
        // Hints from the previous scan are closed first, so the wait below is for the notice of
        // this one.
        CloseHints();
        form->kmBarCodeScanerReceiver1->GenerateEventForBarCode(QString::fromLatin1(c.Code));
        // The notice may come after the call returns, so events are processed until it appears or
        // the wait gives up.
        EXPECT_TRUE(PumpUntil([&] { return notices().join(u'\n').endsWith(QString::fromUtf8(c.Notice)); }))
            << notices().join(u'\n').toStdString();
        // A Current of -1 marks the cases where no client is found; the list's position is not
        // checked for them.
        if (c.Current > 0)
            EXPECT_EQ(c.Current, form->CurrentClientID());
    }
}

// The first form is created before any script is set and the second after it, so the two show both
// states of the scripts button. The first also has no questionnaire set, and its button must
// answer with a notice.
TEST_F(ClubMansListTest, ScriptsAndQuestionnaireFollowTheSettings)
{
    tR7RefClubMansForm* form = openList();
    EXPECT_FALSE(form->BtnScripts->isEnabled());
    form->BtnAnketaClick(false);
    EXPECT_TRUE(PumpUntil([] {
        return notices().join(u'\n').endsWith(
            QStringLiteral("|Необходимо указать имя скрипта или печатной формы в настройках программы"));
    }));
    TFbDBIniFile ini(dm->FibDB(), QStringLiteral("INI"));
    // The key becomes the caption of the menu item and the value its script. What follows " // "
    // is a shortcut and must not end up in the path.
    ini.WriteString(QStringLiteral("org_scripts"), QStringLiteral("Печать карты"), QStringLiteral("scripts\\card.pas // Ctrl+F7"));
    tR7RefClubMansForm* withScripts = openList();
    EXPECT_TRUE(withScripts->BtnScripts->isEnabled());
    QStringList captions;
    // Separators are skipped. Captions are put in capitals so that their case doesn't matter,
    // while the path in the status tip is compared as it is.
    for (QAction* a : withScripts->PMScripts->actions())
        if (!a->isSeparator())
            captions << a->text().toUpper() + u'=' + a->statusTip();
    EXPECT_EQ(QStringList({QStringLiteral("ПЕЧАТЬ КАРТЫ=scripts\\card.pas")}), captions);
    withScripts->resize(1100, 500);
    withScripts->Open();
    saveShot(withScripts, "c54a-clients-list.png");
}

// Needs no database: it looks just at the SQL text and the parameters that the search would use.
TEST(ClubManSearch, PatternsAndPhones)
{
    const struct { const char* Name; const char* Phone; bool Containing; const char* Pattern; const char* PhoneParam; } cases[] = {
        {"иван петр", "", true, "%ИВАН%ПЕТР%", nullptr},
        {" Иван ", "", false, "ИВАН", nullptr},
        {"", "+7 (912) 345-67-89", true, "%", "7(912)3456789"},
    };
    // When searching anywhere in the name, the words are put in capitals and joined with percent
    // signs, so "иван петр" becomes "%ИВАН%ПЕТР%" and an empty name becomes "%", which any name
    // matches. Otherwise the trimmed name goes in without percent signs, as it is used with
    // "starting". The phone loses its plus, dashes and spaces but keeps its brackets, just as the
    // SQL does to the column.
    for (const auto& c : cases) {
        const TClubManSearch s = ClubManSearchQuery(QStringLiteral("ORGS"), QString::fromUtf8(c.Name), QString::fromUtf8(c.Phone),
                                                    c.Containing);
        EXPECT_EQ(QString::fromUtf8(c.Pattern), s.ParamValues.value(0).toString()) << c.Name;
        EXPECT_EQ(c.Containing, s.SQL.contains(QStringLiteral("upper(name) like :where_subname")));
        EXPECT_EQ(!c.Containing, s.SQL.contains(QStringLiteral("name_norm starting :where_subname")));
        EXPECT_EQ(c.PhoneParam != nullptr, s.SQL.contains(QStringLiteral(
                                               "replace(replace(replace(telephone_mobile,'+',''),'-',''),' ','') containing "
                                               ":where_telephone")));
        // The name pattern is the first parameter and the phone the second, present when a phone
        // was given.
        if (c.PhoneParam)
            EXPECT_EQ(QString::fromUtf8(c.PhoneParam), s.ParamValues.value(1).toString());
    }
    QStringList history;
    for (int i = 1; i <= 25; ++i)
        history << QString::number(i);
    // Of 25 entries the first 20 stay, so the end of the history is what gets dropped.
    EXPECT_EQ(history.mid(0, 20), ClubManHistoryCut(history));
}

// Without its plus, dash and spaces the stored phone reads 79123456789, which contains 912345, the
// typed phone after the same treatment. The list form is open before the search runs, because
// finding a client also has to move the list to it.
TEST_F(ClubMansListTest, TheSearchFindsByPhoneAndMovesTheList)
{
    exec(QStringLiteral("update orgs set telephone_mobile = '+7 912-345 67 89' where id = 2"));
    tR7RefClubMansForm* list = openList();
    list->show();
    list->Open();
    TAdvFindClubManForm search;
    search.EditTelephone->setEditText(QStringLiteral("912 345"));
    search.BitBtnFindClick();
    ASSERT_TRUE(search.Query->Active());
    EXPECT_EQ(1, search.Query->RecordCount());
    EXPECT_EQ(2, list->CurrentClientID());
    // The phone searched for goes to the top of the field's drop-down history.
    EXPECT_EQ(QStringLiteral("912 345"), search.EditTelephone->itemText(0));
    // A supplier is found but not in the clients list.
    search.EditTelephone->setEditText(QString());
    search.EditText->setEditText(QStringLiteral("поставщ"));
    search.BitBtnFindClick();
    EXPECT_EQ(1, search.Query->RecordCount());
    // The query has its one row, the supplier, but the list shows clients alone, so Find has no
    // row to move to and returns false.
    EXPECT_FALSE(search.Find());
}

// Runs real script files from the questionnaire button, from a menu item and from the button that
// repeats the last item. Scripts can't report to the test directly, so they leave their results in
// files that the test reads afterwards.
TEST_F(ClubMansListTest, QuestionnaireAndDropDownScriptsRunWithTheClient)
{
    TDMFastScripts engine;
    const TRegistration<IDMScripts> registration{&engine};
    QStringList shown;
    // Declared after shown, which it writes to, so the hook is destroyed first. The collected
    // notices are printed when a check fails.
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [&shown](const QString& m, const QString& h, int, int) {
                                                    shown << h + u'|' + m;
                                                }};
    QTemporaryDir dir;
    // Each script writes the client's id into its own file.
    auto script = [&dir](const QString& name, const QString& body) {
        const QString path = dir.filePath(name);
        QFile f(path);
        // An EXPECT, since ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The UTF-8 byte order mark states the encoding of the script, which matters for Cyrillic
        // text such as the message in fail.pas.
        f.write("\xEF\xBB\xBF" + body.toUtf8());
        return path;
    };
    // The script declares ID without assigning it, so a number in its output file shows that the
    // form passed the current client in.
    auto writer = [&](const QString& name) {
        return script(name + QStringLiteral(".pas"),
                      QStringLiteral("var s: TStringList; ID: Variant;\nbegin\n  s := TStringList.Create;\n  s.Add(IntToStr(ID));\n"
                                     "  s.SaveToFile('%1');\n  s.Free;\nend.\n")
                          .arg(dir.filePath(name + QStringLiteral(".out"))));
    };
    // A missing file gives an empty string, so a script that did not run fails the comparison.
    // Trimming removes the line end that saving a string list adds.
    auto written = [&dir](const QString& name) {
        QFile f(dir.filePath(name + QStringLiteral(".out")));
        return f.open(QIODevice::ReadOnly) ? Utf8OrAnsiToString(f.readAll()).trimmed() : QString();
    };
    TFbDBIniFile ini(dm->FibDB(), QStringLiteral("INI"));
    // The spaces on both sides of the path are part of the test: the script has to be found all
    // the same.
    ini.WriteString(QStringLiteral("orgs"), QStringLiteral("orgs_anketa_varname"), u' ' + writer(QStringLiteral("anketa")) + u' ');
    // The drop-down's script also sees the item's caption as its own name.
    const QString cardPath = script(QStringLiteral("card.pas"),
                                    QStringLiteral("var s: TStringList; ID: Variant;\nbegin\n  s := TStringList.Create;\n"
                                                   "  s.Add(IntToStr(ID) + ' ' + SelfScript.ScriptVarName);\n"
                                                   "  s.SaveToFile('%1');\n  s.Free;\nend.\n")
                                        .arg(dir.filePath(QStringLiteral("card.out"))));
    const QString failPath = script(QStringLiteral("fail.pas"), QStringLiteral("begin\n  RaiseException('нет связи');\nend.\n"));
    ini.WriteString(QStringLiteral("org_scripts"), QStringLiteral("Карта"), cardPath + QStringLiteral(" // Ctrl+F7"));
    ini.WriteString(QStringLiteral("org_scripts"), QStringLiteral("Сбой"), failPath);

    // Created after the settings are written, so its menu holds both items.
    tR7RefClubMansForm* form = openList();
    form->Open();
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 3));
    form->BtnAnketaClick(false);
    EXPECT_EQ(written(QStringLiteral("anketa")), QStringLiteral("3")) << shown.join(u'\n').toStdString();

    QAction* card = nullptr;
    QAction* fail = nullptr;
    // The items are recognised by the script path in their status tip, which for the card has no
    // shortcut text.
    for (QAction* a : form->PMScripts->actions()) {
        if (a->statusTip() == cardPath)
            card = a;
        if (a->statusTip() == failPath)
            fail = a;
    }
    ASSERT_NE(card, nullptr);
    ASSERT_NE(fail, nullptr);
    card->trigger();
    EXPECT_EQ(written(QStringLiteral("card")).toUpper(), QStringLiteral("3 КАРТА")) << shown.join(u'\n').toStdString();
    // The item run becomes the one "Скрипты" repeats.
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 2));
    // With the first output gone, the text read below can come just from the second run. The
    // current client is now 2, so the repeated script must take the id afresh and not reuse 3.
    QFile::remove(dir.filePath(QStringLiteral("card.out")));
    form->BtnScriptsClick();
    EXPECT_EQ(written(QStringLiteral("card")).toUpper(), QStringLiteral("2 КАРТА"));
    // A failing script is reported, headed as a script error.
    fail->trigger();
    EXPECT_TRUE(PumpUntil([] { return notices().join(u'\n').contains(QStringLiteral("Ошибка при выполнении скрипта|")); }))
        << notices().join(u'\n').toStdString();
}

// A questionnaire setting that names an .fr3 file is opened as a report, where the test above had
// a .pas file run as a script. A recording runner takes the place of the report engine, so nothing
// is drawn.
TEST_F(ClubMansListTest, AQuestionnaireReportOpensInPreviewWithTheClient)
{
    class TRunner : public IReportRunner
    {
    public:
        QList<TReportAction> Actions;
        QList<QVariant> Ids;
        // Notes the requested action and the value of the report variable ID. If that variable is
        // missing, an invalid QVariant is recorded and the comparison of ids fails.
        void Run(const TReportRunRequest& Request) override
        {
            Actions << Request.Action;
            const TStringList& vars = Request.Manager->VarList();
            const int i = vars.IndexOfName(QStringLiteral("ID"));
            Ids << (i < 0 ? QVariant() : vars.Objects(i).value<TVarListObject>().Value);
        }
    } runner;
    // Declared after the runner it points to, so the registration ends before the runner is
    // destroyed.
    const TReportRunnerRegistration registration{TReportTypes::rtFR, &runner};
    QDir().mkpath(GetLocalReportsDir());
    QFile f(GetLocalReportsDir() + QStringLiteral("Анкета[Основной].fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content doesn't matter, because the recording runner does not read the template; the
    // file just has to exist under the configured name.
    f.write("template");
    f.close();
    TFbDBIniFile ini(dm->FibDB(), QStringLiteral("INI"));
    ini.WriteString(QStringLiteral("orgs"), QStringLiteral("orgs_anketa_varname"), QStringLiteral("Анкета[Основной].fr3"));
    tR7RefClubMansForm* form = openList();
    form->Open();
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 4));
    form->BtnAnketaClick(false);
    // The argument picks the action: false asks for the preview, true for the designer. Both
    // requests must carry client 4, the row located above.
    form->BtnAnketaClick(true);
    EXPECT_EQ(runner.Actions, (QList<TReportAction>{TReportAction::Preview, TReportAction::Design}))
        << notices().join(u'\n').toStdString();
    EXPECT_EQ(runner.Ids, (QList<QVariant>{qint64(4), qint64(4)}));
    // The setting is blanked and the template deleted so that neither is left for another test.
    ini.WriteString(QStringLiteral("orgs"), QStringLiteral("orgs_anketa_varname"), QString());
    f.remove();
}
