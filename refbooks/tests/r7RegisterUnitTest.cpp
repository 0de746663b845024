// TR7Register with its code-search dialog, driven offscreen through the modal answerer, and the
// glossary window.
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/r7EditCountriesUnit.h"
#include "refbooks/r7EditGoodsUnit.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7RegisterUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The value of a named parameter of the dialog's search.
QVariant param(TFindCodeForm* Form, const char* Name)
{
    // Reads back what the latest search bound, so a test can check the exact pattern or word sent
    // to the database instead of judging by the rows alone.
    TFbQuery* q = Form->Query->Query();
    return q->param(q->paramIndex(QString::fromLatin1(Name)));
}

// The stem is the first word without surrounding quotes, brackets and spaces, minus a final vowel.
// "Ампициллина" gives "Ампициллин", so a search by stem also finds other endings of the same name.
TEST(FindCodeSearch, FirstWordStem)
{
    // The hyphen stays inside a word ("Но-шпа" gives "Но-шп"), while a comma, a plus sign or a
    // space ends it. The four-letter "Вода" keeps its vowel, and an empty name gives an empty
    // stem.
    const std::pair<const char*, const char*> cases[] = {
        {"Ампициллина 0,5 г", "Ампициллин"}, {"Но-шпа таб.", "Но-шп"},     {"Вода", "Вода"},
        {"«Зеленка» 1%", "Зеленк"},           {"  (Аспирин) ", "Аспирин"}, {"", ""},
        {"Кофеин,табл", "Кофеин"},           {"Йод", "Йод"},               {"Аскорбинка+глюкоза", "Аскорбинк"},
    };
    for (const auto& [name, stem] : cases)
        EXPECT_EQ(QString::fromUtf8(stem), TFindCodeForm::GetFirstWordStem(QString::fromUtf8(name))) << name;
}

// Checks the static helpers that turn the typed text into parameter names, search terms and SQL.
// They need neither a database nor a form, so this is a plain TEST without the fixture.
TEST(FindCodeSearch, ParameterNamesTermsAndStatementsPerMode)
{
    using M = TFindCodeMode;
    struct Case { TGlossaryTypes kind; int index; M mode; const char* name; };
    // A parameter name is built from "p_", the field, the index unless it is 0, and a suffix for
    // the mode: _st, _cn or _wo. Word 0 of a goods search is therefore p_name_goods_wo and word 2
    // is p_name_goods2_wo.
    for (const Case& c : {Case{gtGoods, 0, M::Starting, "p_name_goods_st"}, Case{gtProducer, 0, M::Containing, "p_producer_cn"},
                          Case{gtGoods, 2, M::Words, "p_name_goods2_wo"}, Case{gtCertif, 0, M::Starting, "p_certif_st"},
                          Case{gtCertifAnalize, 1, M::Containing, "p_country1_cn"}, Case{gtOrg, 0, M::Containing, "p_org_cn"},
                          Case{gtCountry, 0, M::Words, "p_country_wo"}})
        EXPECT_EQ(QString::fromLatin1(c.name), TFindCodeForm::GetParamName(c.kind, c.index, c.mode));

    // In words mode the percent sign and the space both separate terms, and a hyphen standing
    // alone gives no term, so two terms remain here.
    EXPECT_EQ((QStringList{QStringLiteral("аспирин"), QStringLiteral("кардио")}),
              TFindCodeForm::SplitSearchText(QStringLiteral("аспирин%кардио -"), M::Words));
    // When searching by the start, the text stays one term and each hyphen or percent sign becomes
    // a space. The final "%-" thus leaves two trailing spaces, which the expected string must
    // keep.
    EXPECT_EQ((QStringList{QStringLiteral("но шпа  ")}), TFindCodeForm::SplitSearchText(QStringLiteral("но-шпа%-"), M::Starting));
    // In containing mode a space becomes a percent sign, so the parts may stand apart in the name
    // but must keep their order. Text made of spaces and percent signs alone gives no terms.
    EXPECT_EQ((QStringList{QStringLiteral("аск%кард")}), TFindCodeForm::SplitSearchText(QStringLiteral("аск кард"), M::Containing));
    EXPECT_TRUE(TFindCodeForm::SplitSearchText(QStringLiteral(" % "), M::Containing).isEmpty());

    // Two words need two pairs of aliases, b0/c0 and b1/c1. Joining b1 to b0 on id_goods makes
    // both words belong to the same goods item; without that condition the words could come from
    // different items.
    const QString words = TFindCodeForm::SearchSQL(gtGoods, M::Words, 2, true, false);
    // The statement is split into lines and compared line by line, so leading and doubled spaces
    // in the expected text count. A failure prints the missing line together with the whole
    // statement.
    for (const char* line : {"from  goods_words_ref b0", " join  goods_words_ref b1 on b1.id_goods=b0.id_goods",
                             "join goods_words c0 on c0.id=b0.id_goods_words", "join goods_words c1 on c1.id=b1.id_goods_words",
                             "left join goods a on a.id=b0.id_goods", "and c0.name starting :p_name_goods_wo",
                             "and c1.name starting :p_name_goods1_wo", "order by p.name,c.name,a.name"})
        EXPECT_TRUE(words.split(u'\n').contains(QString::fromLatin1(line))) << line << "\n" << qPrintable(words);
    // A search by the start compares the normalised column name_norm, while the containing search
    // below compares upper(a.name). Whoever binds the parameter must therefore supply text already
    // in upper case.
    EXPECT_EQ(QStringLiteral("select a.*\n,c.name as name_country\nfrom PRODUCERS a\n left join COUNTRIES c on a.id_countries = c.id\n"
                             "where  a.name_norm  starting\n:p_producer_st\norder by c.name,a.name"),
              TFindCodeForm::SearchSQL(gtProducer, M::Starting, 1, false, true));
    EXPECT_EQ(QStringLiteral("select a.*\nfrom COUNTRIES a\nwhere  upper(a.name) like\n:p_country_cn\n order by a.name"),
              TFindCodeForm::SearchSQL(gtCountry, M::Containing, 1, false, false));
    // The position is a zero-based character index: 3 falls on "п" inside the brackets and gives
    // the whole word without them. In "0,5 г" the comma divides words, so index 2 gives "5" and
    // not "0,5".
    EXPECT_EQ(QStringLiteral("Аспирин"), TFindCodeForm::WordAt(QStringLiteral("(Аспирин) 0,5"), 3));
    EXPECT_EQ(QStringLiteral("5"), TFindCodeForm::WordAt(QStringLiteral("0,5 г"), 2));
}

// Pins the procedure calls for each kind of name. The number of arguments depends on the kind: a
// goods look-up takes producer, country, barcode and GTIN besides the name, a producer takes the
// country, and a certifier just the name.
TEST(FindCodeSearch, StatementsOfTheLookUpAndTheGlossaryWrite)
{
    EXPECT_EQ(QStringLiteral("select * from FIND_ID_GOODS(:NAME,:name_producer,:name_country,:barcode,:GTIN)"),
              TR7Register::GetCodeSQL(gtGoods));
    EXPECT_EQ(QStringLiteral("select * from FIND_ID_PRODUCERS(:NAME,:name_country)"), TR7Register::GetCodeSQL(gtProducer));
    EXPECT_EQ(QStringLiteral("select * from FIND_ID_CERTIFIERS(:NAME)"), TR7Register::GetCodeSQL(gtCertifAnalize));
    // P_ID comes last in these calls and ties the outside name to a record. The comparison is
    // exact, including the space after :P_NAME and the letter case of the parameters.
    EXPECT_EQ(QStringLiteral("execute procedure SAVE_GLOSSARY_GOODS(:P_NAME ,:P_NAME_PRODUCER,:P_NAME_COUNTRY,:P_ID)"),
              TR7Register::SaveInGlossarySQL(gtGoods));
    EXPECT_EQ(QStringLiteral("execute procedure SAVE_GLOSSARY_PRODUCERS(:P_NAME ,:P_NAME_COUNTRY,:P_ID)"),
              TR7Register::SaveInGlossarySQL(gtProducer));
    EXPECT_EQ(QStringLiteral("execute procedure SAVE_GLOSSARY_ORGS(:P_NAME ,:P_ID)"), TR7Register::SaveInGlossarySQL(gtOrg));
}

// Fixture for the tests that need the database. Dialogs that would block a test are passed to the
// answerer below, which hands them to the handlers set by answer(). googletest builds a new
// fixture for each test, so counters, handlers and refused rights do not carry over.
class R7RegisterTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"goods_glossary", "countries_glossary", "producers_glossary", "goods", "producers", "countries"});
        // The id is kept because the tests compare it with ResultCode. The second item,
        // "Анальгин", shares no words with the first, so a search that failed to filter would show
        // two records instead of one.
        aspirin = insert(QStringLiteral("insert into goods (name) values ('Аспирин кардио табл') returning id"));
        insert(QStringLiteral("insert into goods (name) values ('Анальгин') returning id"));
    }
    // Takes the name without its suffix: "goods" counts the rows of goods_glossary. The name is
    // pasted into the SQL, because a table name cannot be a bound parameter.
    int glossaryRows(const char* table)
    {
        return value(QStringLiteral("select count(*) from %1_glossary").arg(QString::fromLatin1(table))).toInt();
    }
    // Answers the code-search dialog with Answer; other dialogs (edit forms) with Other.
    void answer(std::function<void(TFindCodeForm*)> Answer, std::function<int(QDialog*)> Other = nullptr)
    {
        // Both handlers are replaced on each call. Leaving out Other clears an earlier one, so an
        // edit form opened afterwards counts as unexpected. Handlers often capture locals by
        // reference and must not run once those locals are gone.
        onFindCode = std::move(Answer);
        onOther = std::move(Other);
    }

    void TearDown() override
    {
        // Runs while appFolder still exists: members are destroyed after TearDown returns, so the
        // ini file is released before its temporary folder is removed.
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // A write with RETURNING, committed.
    static qint64 insert(const QString& sql, const QVariantList& values = {}) { return FibExecSQL(sql, values, &db()).toLongLong(); }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so exeName can use the folder's path and is gone before the folder is deleted.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    qint64 aspirin = 0;
    // Counts code-search dialogs and no others; edit forms and confirmations leave it unchanged.
    int dialogs = 0;
    std::function<void(TFindCodeForm*)> onFindCode;
    std::function<int(QDialog*)> onOther;
    // Declared last because the lambda uses the members above through this. It is destroyed first,
    // so the handlers outlive the answerer that calls them.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   if (auto* form = qobject_cast<TFindCodeForm*>(d)) {
                                                       ++dialogs;
                                                       // Clears any earlier result before the handler runs.
                                                       // A handler that does not close the dialog therefore
                                                       // returns 0, and a test can read 0 as "still open".
                                                       form->setResult(0);
                                                       if (onFindCode)
                                                           onFindCode(form);
                                                       return form->result();
                                                   }
                                                   if (onOther)
                                                       return onOther(d);
                                                   // Records a failure but still returns Rejected, so
                                                   // the test goes on to its end instead of waiting for
                                                   // input that will not come.
                                                   ADD_FAILURE() << "an unexpected dialog " << d->metaObject()->className();
                                                   return int(QDialog::Rejected);
                                               }};
};

TEST_F(R7RegisterTest, ADatabaseMatchAnswersWithoutTheDialogOrAGlossaryWrite)
{
    TR7Register reg(*dm, &owner);
    // Differs from the stored "Аспирин кардио табл" in letter case, outer spaces and a comma. The
    // match shows that the look-up compares normalised names.
    reg.NameValue = QStringLiteral("  аспирин КАРДИО, табл ");
    EXPECT_EQ(REGresult::rgOk, reg.Registration());
    EXPECT_EQ(QString::number(aspirin), reg.ResultCode);
    EXPECT_TRUE(reg.ResultIsAutoOk);
    EXPECT_EQ(REGresult::rgOk, reg.DialogResult);
    EXPECT_EQ(0, dialogs);
    EXPECT_EQ(nullptr, reg.FindForm());
    EXPECT_EQ(0, glossaryRows("goods"));

    // Nothing to search, or no dialog wanted: skipped without asking.
    reg.NameValue = QStringLiteral("   ");
    // A name of spaces alone counts as empty, so the result is rgPass and no dialog opens.
    EXPECT_EQ(REGresult::rgPass, reg.Registration());
    reg.NameValue = QStringLiteral("Нет такого");
    reg.NoDialog = true;
    EXPECT_EQ(REGresult::rgPass, reg.Registration());
    // The same object found a code in its first run. A run that finds nothing must clear it, or
    // the caller would take the old code for the new name.
    EXPECT_TRUE(reg.ResultCode.isEmpty());
    EXPECT_FALSE(reg.ResultIsAutoOk);
    EXPECT_EQ(0, dialogs);
}

TEST_F(R7RegisterTest, TheDialogsAnswersGiveTheirResults)
{
    struct Case
    {
        const char* what;
        std::function<void(TFindCodeForm*)> act;
        REGresult expected;
        int stored;
    };
    // The first two answers stop the whole run, while Esc just passes over this name. Both Ok
    // buttons choose the current record, but BtnOk alone also writes the pair to the glossary.
    const Case cases[] = {
        {"close box", [](TFindCodeForm* f) { f->reject(); }, REGresult::rgStop, 0},
        {"СТОП", [](TFindCodeForm* f) { f->BtnStop->click(); }, REGresult::rgStop, 0},
        {"Esc",
         [](TFindCodeForm* f) {
             // Sent as a real key event and not through reject(), because the two give different
             // results: rgPass for Esc, rgStop for the close box.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(f, &esc);
         },
         REGresult::rgPass, 0},
        {"Ok без глоссария", [](TFindCodeForm* f) { f->BtnOkNoGlossary->click(); }, REGresult::rgOk, 0},
        {"Ok (Enter)", [](TFindCodeForm* f) { f->BtnOk->click(); }, REGresult::rgOk, 1},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty glossary. A pair left from an earlier case would answer
        // the look-up without the dialog, and the row count would be wrong.
        exec(QStringLiteral("delete from goods_glossary"));
        TR7Register reg(*dm, &owner);
        reg.NameValue = QStringLiteral("Аспирин Кардио 100мг");
        reg.NameProducerValue = QStringLiteral("Байер");
        // ASSERT macros leave just this lambda, not the test. If one fails, the action is skipped,
        // the dialog's result stays 0, and the checks after Registration() still run.
        answer([&](TFindCodeForm* f) {
            // The first search ran before the dialog was shown: the stem, containing.
            ASSERT_EQ(QStringLiteral("Аспирин"), f->EditName->text());
            ASSERT_TRUE(f->Query->Active());
            EXPECT_EQ(QStringLiteral("%АСПИРИН%"), param(f, "p_name_goods_cn").toString());
            ASSERT_EQ(1, f->Query->RecordCount());
            c.act(f);
        });
        EXPECT_EQ(c.expected, reg.Registration()) << c.what;
        EXPECT_EQ(c.expected, reg.DialogResult) << c.what;
        EXPECT_EQ(c.stored, glossaryRows("goods")) << c.what;
        if (c.expected == REGresult::rgOk) {
            EXPECT_EQ(QString::number(aspirin), reg.ResultCode) << c.what;
            EXPECT_FALSE(reg.ResultIsAutoOk);
        }
        if (c.stored) {
            // The stored pair answers the next run without the dialog.
            const int before = dialogs;
            EXPECT_EQ(REGresult::rgOk, reg.Registration());
            EXPECT_TRUE(reg.ResultIsAutoOk);
            EXPECT_EQ(before, dialogs);
        }
    }
}

// The dialog's search mode is kept per kind of name under [TFindCodeForm] "DoFindOption" and the
// kind's number: read when the dialog is made, written when it goes; words mode, for goods only,
// opens as containing for the other kinds.
TEST_F(R7RegisterTest, SearchModeIsRememberedPerKind)
{
    const QString section = QStringLiteral("TFindCodeForm");
    // The number 3 opens words mode for goods, but containing for producers. The country has no
    // stored number and opens as containing as well.
    AppIniFile().WriteInteger(section, QStringLiteral("DoFindOption0"), 3);
    AppIniFile().WriteInteger(section, QStringLiteral("DoFindOption1"), 3);
    struct Case
    {
        TGlossaryTypes kind;
        const char* name;
        TFindCodeMode opened;
        int f12;
        const char* key;
        int written;
    };
    // One change from words stores 1 for goods, and one change from containing stores 1 for the
    // producer. The country changes twice and stores 2: without words mode it has two modes to
    // alternate between.
    const Case cases[] = {
        {gtGoods, "Нет такого товара", TFindCodeMode::Words, 1, "DoFindOption0", 1},
        {gtProducer, "Нет такого производителя", TFindCodeMode::Containing, 1, "DoFindOption1", 1},
        {gtCountry, "Нет такой страны", TFindCodeMode::Containing, 2, "DoFindOption5", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        {
            // The mode is written when the dialog goes, so reg is confined to this block and
            // destroyed before the key is read back.
            TR7Register reg(*dm, &owner);
            reg.RegisterType = c.kind;
            reg.NameValue = QString::fromUtf8(c.name);
            answer([&](TFindCodeForm* f) {
                EXPECT_EQ(c.opened, f->SearchMode());
                for (int i = 0; i < c.f12; ++i)
                    f->ChangeSearchMode();
                // Closing with 5 makes Registration() return rgPass, so the handler can end the
                // dialog without choosing a record.
                f->done(5);
            });
            EXPECT_EQ(REGresult::rgPass, reg.Registration());
        }
        // The default of -1 tells a key that was not written from a stored mode number.
        EXPECT_EQ(c.written, AppIniFile().ReadInteger(section, QString::fromLatin1(c.key), -1));
    }
    // Each kind wrote its own key only.
    EXPECT_EQ(1, AppIniFile().ReadInteger(section, QStringLiteral("DoFindOption0"), -1));
    EXPECT_EQ(-1, AppIniFile().ReadInteger(section, QStringLiteral("DoFindOption"), -1));
}

// A large result shows its first rows at once and fetches the rest in the background, counting
// them until all are there.
TEST_F(R7RegisterTest, TheSearchResultIsFetchedInTheBackground)
{
    // One statement inserts 2500 rows, numbered 0 to 2499. Each contains "Фитосбор", the first
    // word of the name searched below, so the first search matches them all.
    exec(QStringLiteral("execute block as declare i int = 0; begin while (i < 2500) do begin "
                        "insert into goods (name) values ('Фитосбор номер ' || :i); i = i + 1; end end"));
    TR7Register reg(*dm, &owner);
    reg.NameValue = QStringLiteral("Фитосбор лечебный");
    answer([&](TFindCodeForm* f) {
        EXPECT_TRUE(f->Query->Active());
        // The remaining rows arrive while events are processed, so the wait has to pump the event
        // loop; a plain sleep would block the fetching.
        ASSERT_TRUE(PumpUntil([&] { return !f->Query->CanFetchMore(); }, 30000));
        // Gives the labels time to catch up after the last rows have arrived.
        PumpEvents(50);
        EXPECT_EQ(2500, f->Query->RecordCount());
        // The progress label is emptied when fetching ends, and the other label shows the current
        // record and the total.
        EXPECT_TRUE(f->LabFetched->text().isEmpty());
        EXPECT_EQ(QStringLiteral("1:2500"), f->LabRecNo->text());
        f->done(5);
    });
    EXPECT_EQ(REGresult::rgPass, reg.Registration());
}

// Dropping anything onto the search text puts the whole foreign name there, selected.
TEST_F(R7RegisterTest, ADropOntoTheSearchTextCopiesTheName)
{
    TR7Register reg(*dm, &owner);
    reg.NameValue = QStringLiteral("Корвалол капли 25мл");
    answer([&](TFindCodeForm* f) {
        // The field holds the first word at this point, so the full name found there later can
        // come only from the drop.
        ASSERT_EQ(QStringLiteral("Корвалол"), f->EditName->text());
        f->show();
        QMimeData data;
        // This text must not appear in the field: the drop is merely the signal, and its content
        // is ignored.
        data.setText(QStringLiteral("что угодно"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f->EditName, &enter);
        // Qt delivers a drop only to a widget that accepted the drag. The events here are sent
        // directly, which bypasses that rule, so acceptance is checked separately.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f->EditName, &drop);
        EXPECT_EQ(QStringLiteral("Корвалол капли 25мл"), f->EditName->text());
        EXPECT_EQ(f->EditName->text(), f->EditName->selectedText());
        f->done(5);
    });
    EXPECT_EQ(REGresult::rgPass, reg.Registration());
}

TEST_F(R7RegisterTest, EditedSearchTextIsSearchedBeforeChoosing)
{
    TR7Register reg(*dm, &owner);
    reg.NameValue = QStringLiteral("Аспирин Кардио 100мг");
    answer([&](TFindCodeForm* f) {
        f->EditName->setText(QStringLiteral("аск%кард"));
        // The text has changed since the last search, so Enter searches again instead of choosing.
        // The result is still 0, which shows that the dialog stayed open.
        f->ActionEnterExecute();
        EXPECT_EQ(0, f->result());
        EXPECT_EQ(QStringLiteral("%АСК%КАРД%"), param(f, "p_name_goods_cn").toString());
        // The pattern needs "АСК" before "КАРД", and "АСПИРИН КАРДИО ТАБЛ" has no "АСК".
        EXPECT_EQ(0, f->Query->RecordCount());
        // Words mode: every word starts a word of the normalised name.
        f->SetSearchMode(TFindCodeMode::Words);
        // The words are typed in the reverse of their order in the name. "КАРД" starts "КАРДИО"
        // and "АСП" starts "АСПИРИН", so the item is found all the same.
        f->EditName->setText(QStringLiteral("кард асп"));
        f->Find();
        EXPECT_EQ(QStringLiteral("КАРД"), param(f, "p_name_goods_wo").toString());
        EXPECT_EQ(QStringLiteral("АСП"), param(f, "p_name_goods1_wo").toString());
        ASSERT_EQ(1, f->Query->RecordCount());
        // The text has already been searched, so Ok now chooses the current record.
        f->BtnOk->click();
    });
    EXPECT_EQ(REGresult::rgOk, reg.Registration());
    EXPECT_EQ(QString::number(aspirin), reg.ResultCode);
}

TEST_F(R7RegisterTest, ACreatedRecordIsChosenAndRemembered)
{
    TR7Register reg(*dm, &owner);
    reg.RegisterType = gtCountry;
    // NameValue stays empty: for a country, the outside country name alone is enough to open the
    // dialog and fill in the edit form.
    reg.NameCountryVAlue = QStringLiteral("Республика Корея");
    answer([](TFindCodeForm* f) { f->BtnInsert->click(); },
           [](QDialog* d) {
               auto* edit = qobject_cast<TEditCountriesForm*>(d);
               // This lambda returns int, and ASSERT macros work only in functions returning void.
               // Hence the EXPECT followed by an if that guards the pointer.
               EXPECT_TRUE(edit);
               // The edit form starts with the foreign name.
               if (edit)
                   EXPECT_EQ(QStringLiteral("Республика Корея"), edit->EditName->text());
               // Accepted without touching the fields, so the record is saved under the name
               // already filled in.
               return int(QDialog::Accepted);
           });
    EXPECT_EQ(REGresult::rgOk, reg.Registration());
    const qint64 created = value(QStringLiteral("select id from countries where name = 'Республика Корея'")).toLongLong();
    // A query without a row converts to 0, so this stops the test before a missing country is
    // compared with the result code.
    ASSERT_NE(0, created);
    EXPECT_EQ(QString::number(created), reg.ResultCode);
    EXPECT_EQ(1, glossaryRows("countries"));
    // The look-up finds the new country despite different letter case and a doubled space.
    EXPECT_EQ(created, value(QStringLiteral("select result from find_id_countries('РЕСПУБЛИКА  корея')")).toLongLong());
}

// Regression: goods made from a price row took no VAT rate. A new goods item made from the dialog
// takes the rate of the row it comes from.
TEST_F(R7RegisterTest, NewGoodsTakeTheVatRateOfThePriceRow)
{
    struct Case
    {
        const char* Name;
        const char* Vat;
        int Stored;
    };
    // The rate may come with or without a percent sign: "10%" must show as "10" in the form and be
    // stored as the number 10.
    for (const Case& c : {Case{"Бинт стерильный 7х14", "20", 20}, Case{"Вата 100г", "10%", 10}}) {
        SCOPED_TRACE(c.Name);
        TR7Register reg(*dm, &owner);
        reg.NameValue = QString::fromUtf8(c.Name);
        reg.NDSValue = QString::fromUtf8(c.Vat);
        QString shown;
        answer([](TFindCodeForm* f) { f->BtnInsert->click(); },
               [&](QDialog* d) {
                   auto* edit = qobject_cast<TEditGoodsForm*>(d);
                   EXPECT_TRUE(edit);
                   // The text is copied while the form is open, because the form may be gone once
                   // Registration() returns.
                   if (edit)
                       shown = edit->EditNDS->currentText();
                   return int(QDialog::Accepted);
               });
        EXPECT_EQ(REGresult::rgOk, reg.Registration());
        EXPECT_EQ(QString::number(c.Stored), shown);
        EXPECT_EQ(c.Stored, value(QStringLiteral("select nds from goods where name = ?"), {reg.NameValue}).toInt());
    }
}

// A record made from the dialog takes the producer and the country that the book or its
// glossary knows by the outside names.
TEST_F(R7RegisterTest, ANewRecordFindsItsProducerAndCountryByTheBookOrTheGlossary)
{
    const qint64 de = insert(QStringLiteral("insert into countries (name) values ('Германия') returning id"));
    const qint64 kr = insert(QStringLiteral("insert into countries (name) values ('Корея') returning id"));
    const qint64 bayer =
        insert(QStringLiteral("insert into producers (name, id_countries) values ('Байер', ?) returning id"), {de});
    const qint64 maker =
        insert(QStringLiteral("insert into producers (name, id_countries) values ('Фабрика', ?) returning id"), {kr});
    // These entries link outside names to records whose own names differ, so the checks below can
    // succeed for them only through the glossary.
    exec(QStringLiteral("execute procedure save_glossary_countries('Республика Корея', ?)"), {kr});
    exec(QStringLiteral("execute procedure save_glossary_producers('Фабрика Сеул', null, ?)"), {maker});
    TR7Register reg(*dm, &owner);
    struct Case
    {
        const char* Producer;
        const char* Country;
        QVariant Found;
    };
    // "Байер" with "Германия" matches the book, and "Фабрика Сеул" is known from the glossary.
    // "Байер" with "Корея" finds nothing, because that producer belongs to Германия and the
    // country must agree. An empty QVariant converts to 0, which stands for "not found" here.
    for (const Case& c : {Case{"Байер", "Германия", bayer}, Case{"Фабрика Сеул", "", maker}, Case{"Байер", "Корея", QVariant()},
                          Case{"Нет такого", "", QVariant()}})
        EXPECT_EQ(c.Found.toLongLong(),
                  reg.FindProducerID(QString::fromUtf8(c.Producer), QString::fromUtf8(c.Country)).toLongLong())
            << c.Producer << " / " << c.Country;
    EXPECT_EQ(de, reg.FindCountryID(QStringLiteral("Германия")).toLongLong());
    EXPECT_EQ(kr, reg.FindCountryID(QStringLiteral("Республика Корея")).toLongLong());
    EXPECT_TRUE(VarIsClear(reg.FindCountryID(QStringLiteral("Атлантида"))));
}

TEST_F(R7RegisterTest, DeletingAGlossaryEntryLeavesTheOtherRecordsEntries)
{
    const qint64 other = value(QStringLiteral("select id from goods where name = 'Анальгин'")).toLongLong();
    // Two entries share the name "Таблетки" but belong to different records and differ in
    // producer. A deletion by name alone would remove both.
    exec(QStringLiteral("execute procedure save_glossary_goods('Таблетки', null, null, ?)"), {aspirin});
    exec(QStringLiteral("execute procedure save_glossary_goods('Таблетки', 'Фабрика', null, ?)"), {other});
    exec(QStringLiteral("execute procedure save_glossary_goods('Кардио', null, null, ?)"), {aspirin});

    int confirmed = 0;
    answer(nullptr, [&](QDialog*) {
        ++confirmed;
        return mrOk;
    });
    TGlossaryForm* form = CreateGlossaryForm();
    ASSERT_TRUE(form);
    // The properties are set by name and as text. Qt converts "gtGoods" to the enum value, which
    // the GlossaryType() check confirms.
    form->setProperty("GlossaryType", QStringLiteral("gtGoods"));
    form->setProperty("ID", QString::number(aspirin));
    EXPECT_EQ(gtGoods, form->GlossaryType());
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Глоссарий: %1: Аспирин").arg(aspirin)));
    // Three entries exist, but the window lists the two that belong to the given ID.
    ASSERT_EQ(2, form->Query->RecordCount());
    // Names are stored in upper case and listed in alphabetical order, so "КАРДИО" comes before
    // "ТАБЛЕТКИ".
    form->Query->First();
    EXPECT_EQ(QStringLiteral("КАРДИО"), form->Query->FieldByName(QStringLiteral("NAME"))->AsString());
    form->Query->Next();
    EXPECT_EQ(QStringLiteral("ТАБЛЕТКИ"), form->Query->FieldByName(QStringLiteral("NAME"))->AsString());
    // Deletes the current row, which is "ТАБЛЕТКИ" after the Next() above. The handler confirms
    // with mrOk.
    form->ActionDeleteExecute();
    EXPECT_EQ(1, confirmed);
    EXPECT_EQ(1, form->Query->RecordCount());
    // The entry of the other record, with the same name, must survive. Of the three rows in the
    // table, two remain.
    EXPECT_EQ(other, value(QStringLiteral("select id_goods from goods_glossary where name = 'ТАБЛЕТКИ'")).toLongLong());
    EXPECT_EQ(2, glossaryRows("goods"));

    // Producers show the foreign country in the second column; other kinds leave both empty.
    form->SetGlossaryType(gtProducer);
    EXPECT_TRUE(TGlossaryForm::SelectSQL(gtProducer).contains(QStringLiteral("a.name_country as name2")));
    EXPECT_TRUE(TGlossaryForm::SelectSQL(gtCountry).contains(QStringLiteral("cast(null as varchar(300)) as name3")));
    delete form;
    // Deleting the window also clears the global pointer, so later code does not reach a destroyed
    // form.
    EXPECT_EQ(nullptr, GlossaryForm());

    // Without the right the window is refused.
    user.Refused << QStringLiteral("REF:GLOSSARY");
    EXPECT_EQ(QStringLiteral("Запрещен доступ к глоссариям для данного пользователя"), message([] { CreateGlossaryForm(); }));
}

} // namespace

namespace {

// Renders the dialog offscreen into $OST_SHOT_DIR (run by hand with --gtest_also_run_disabled_tests).
TEST_F(R7RegisterTest, DISABLED_Picture)
{
    const QString dir = qEnvironmentVariable("OST_SHOT_DIR");
    // Stops at once when the variable is not set, before any rows are inserted or a dialog is
    // opened.
    ASSERT_FALSE(dir.isEmpty());
    exec(QStringLiteral("insert into countries (name) values ('Германия') returning id"));
    const qint64 de = value(QStringLiteral("select id from countries where name = 'Германия'")).toLongLong();
    const qint64 maker = insert(QStringLiteral("insert into producers (name, id_countries) values ('Байер', ?) returning id"), {de});
    exec(QStringLiteral("insert into goods (name, id_producers) values ('Аспирин кардио табл 100мг N28', ?)"), {maker});
    exec(QStringLiteral("insert into goods (name, id_producers) values ('Аспирин С табл шип N10', ?)"), {maker});
    exec(QStringLiteral("insert into goods (name) values ('Аспирин-экспресс табл шип 500мг N12')"));
    // The row's name matches no stored goods exactly, so the dialog opens. Its first search, by
    // "Аспирин", lists the three items added here and the one from SetUp.
    TR7Register reg(*dm, &owner);
    reg.NameValue = QStringLiteral("Аспирин Кардио таб.п/о 100мг №56");
    reg.NameProducerValue = QStringLiteral("Байер");
    reg.NameCountryVAlue = QStringLiteral("Германия");
    reg.PriceValue = QStringLiteral("245.30");
    reg.PlaceCapValue = QStringLiteral("56");
    reg.CanBad = true;
    reg.CanMiss = true;
    answer([&](TFindCodeForm* f) {
        // The answerer does not show the dialog itself, so the handler shows it and processes the
        // pending events before taking the picture.
        f->show();
        QApplication::processEvents();
        f->grab().save(dir + QStringLiteral("/price36a-codesearch.png"));
        f->done(5);
    });
    EXPECT_EQ(REGresult::rgPass, reg.Registration());
}

} // namespace
