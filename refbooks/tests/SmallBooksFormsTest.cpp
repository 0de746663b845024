/*
 * Drives the reference-book windows and their edit forms against a temporary database, with no
 * user present. A test puts its rows in with SQL, creates a list window or an element, queues
 * callbacks that play the user in the modal dialogs, and then compares the tables, the window or
 * the settings with what was entered. The queue and its counter belong to the fixture and are read
 * by one installed answerer, so answers must be queued before the call that opens a dialog.
 * Dialogs take them strictly in order, and a dialog with no answer left fails the test.
 */
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/EditEnumsUnit.h"
#include "refbooks/EnumsUnit.h"
#include "refbooks/RefBooksRegistration.h"
#include "refbooks/r7EditCitiesUnit.h"
#include "refbooks/r7EditCountriesUnit.h"
#include "refbooks/r7EditCuratorsUnit.h"
#include "refbooks/r7EditUsersUnit.h"
#include "refbooks/r7EditValuteRateUnit.h"
#include "refbooks/r7EditValuteUnit.h"
#include "refbooks/r7RefBanksUnit.h"
#include "refbooks/r7RefCitiesUnit.h"
#include "refbooks/r7RefCuratorsUnit.h"
#include "refbooks/r7RefSertifUnit.h"
#include "refbooks/r7RefElementBanksUnit.h"
#include "refbooks/r7RefElementCitiesUnit.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementCuratorsUnit.h"
#include "refbooks/r7RefElementEnumsUnit.h"
#include "refbooks/r7RefElementUsersUnit.h"
#include "refbooks/r7RefElementValutesUnit.h"
#include "refbooks/r7RefUserGroupsUnit.h"
#include "refbooks/r7RefUsersUnit.h"
#include "refbooks/r7RefValutesUnit.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/tests/SmallBooksFixture.h"
#include "services/kmStringCrypt.h"
#include "shell/PoliciesUnit.h"
#include "shell/PoliciesUnitForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>

// Adds the registered books and a queue of dialog answers to the connected data module. The
// answerer is installed when the fixture is constructed and looks into the queue at the time of
// the call, which is why a test can refill the queue as often as it likes.
class SmallBooksFormsTest : public SmallBooksTest
{
protected:
    void SetUp() override
    {
        SmallBooksTest::SetUp();
        // Comes after the base set-up, so the data module is already connected when the books are
        // registered. The test of the main window's actions looks the windows up by name and
        // depends on this call.
        RegisterRefBooks();
    }
    void TearDown() override
    {
        // The hints go first, while the data module still exists; the base class then frees the
        // module and the settings file.
        CloseHints();
        SmallBooksTest::TearDown();
    }

    // Answers the next dialogs: each answer gets the dialog and says whether it accepts.
    void answer(const QList<std::function<bool(QDialog*)>>& Answers)
    {
        // Replaces the whole queue and starts counting again. Answers left over from before are
        // dropped without a failure, so a test that must know a dialog was really shown checks the
        // counter or the stored result.
        answers = Answers;
        asked = 0;
    }
    std::function<int(QDialog*)> answerer()
    {
        return [this](QDialog* d) {
            // A dialog nobody expected is reported by its class name and rejected, which ends it
            // at once and keeps the index inside the list.
            if (asked >= answers.size()) {
                ADD_FAILURE() << "an unexpected dialog " << d->metaObject()->className();
                return int(QDialog::Rejected);
            }
            // The counter has already moved on when the callback runs, so a dialog opened from
            // within an answer would take the next entry and not the same one again.
            return answers[asked++](d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }
    // The list window's rows: the column's texts, sorted.
    static QStringList column(TDataSet* Table, const char* Name)
    {
        QStringList texts;
        // The pass leaves the table at its end. A test that needs a current row afterwards has to
        // find it again.
        for (Table->First(); !Table->Eof(); Table->Next())
            texts << Table->FieldByName(QString::fromLatin1(Name))->AsString();
        // Sorting makes the result independent of the window's own row order, so expected lists
        // must be written in QString order: "Второй", "Первый", "Третий". An empty text comes
        // first.
        texts.sort();
        return texts;
    }

    QList<std::function<bool(QDialog*)>> answers;
    int asked = 0;
    // Keep this the last member. The answerer holds a pointer to the fixture and reads the two
    // members above, which are constructed before it and destroyed after it.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, answerer()};
};

// The country editor saves all its fields, the three ISO codes among them, and shows them again.
TEST_F(SmallBooksFormsTest, CountryEditorSavesTheIsoCodes)
{
    auto* e = CreateRefElement<Tr7RefElementCountries>(&owner);
    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditCountriesForm*>(d);
        EXPECT_EQ(3, f->EditCodeISONum->maxLength());
        EXPECT_EQ(2, f->EditCodeISOAlpha2->maxLength());
        // A new country starts as enabled. The check box is the reverse of the column: checked is
        // stored as ISDISABLED 0, unchecked as 1, as the two selects below show.
        EXPECT_TRUE(f->EditIsEnabled->isChecked());
        f->EditName->setText(QStringLiteral("Германия"));
        f->EditNameEng->setText(QStringLiteral("Germany"));
        f->EditCode->setText(QStringLiteral("DE"));
        f->EditCodeISONum->setText(QStringLiteral("276"));
        f->EditCodeISOAlpha2->setText(QStringLiteral("DE"));
        f->EditCodeISOAlpha3->setText(QStringLiteral("DEU"));
        return true;
    }});
    e->ClearValues();
    // An assertion, not an expectation: without an inserted row the ID below would name nothing
    // and the later steps would have no record to open.
    ASSERT_TRUE(e->InsertDialog());
    const QString id = e->ID();
    EXPECT_EQ((QVariantList{QStringLiteral("Germany"), QStringLiteral("276"), QStringLiteral("DE"), QStringLiteral("DEU"), 0}),
              SelectRows(db(), QStringLiteral("select NAME_ENGLISH, CODE_ISO_NUM, CODE_ISO_ALPHA2, CODE_ISO_ALPHA3, ISDISABLED "
                                              "from COUNTRIES where ID = ") + id).value(0));

    // Shown again, an ISO code cleared and the country switched off.
    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditCountriesForm*>(d);
        EXPECT_EQ(QStringLiteral("DEU"), f->EditCodeISOAlpha3->text());
        EXPECT_EQ(QStringLiteral("276"), f->EditCodeISONum->text());
        // An emptied field must reach the table as Null and not as an empty text. The alpha-3 code
        // is left alone here to show that the update keeps the fields nobody touched.
        f->EditCodeISONum->clear();
        f->EditIsEnabled->setChecked(false);
        return true;
    }});
    ASSERT_TRUE(e->UpdateDialog());
    EXPECT_EQ((QVariantList{VarNull(), QStringLiteral("DEU"), 1}),
              SelectRows(db(), QStringLiteral("select CODE_ISO_NUM, CODE_ISO_ALPHA3, ISDISABLED from COUNTRIES where ID = ") + id)
                  .value(0));
}

// A city keeps the country chosen in its combo edit, or none (Null), and the cities' list shows
// the country's names beside it.
TEST_F(SmallBooksFormsTest, CityKeepsItsCountryOrNone)
{
    exec(QStringLiteral("insert into COUNTRIES (ID, NAME, NAME_ENGLISH) values (643, 'Россия', 'Russia')"));
    auto* e = CreateRefElement<Tr7RefElementCities>(&owner);
    for (const QString& country : {QStringLiteral("643"), QString()}) {
        // The country is captured by value because the callback is stored in the fixture and
        // outlives this turn of the loop.
        answer({[country](QDialog* d) {
            auto* f = qobject_cast<TEditCitiesForm*>(d);
            // This matters on the second turn: the first one chose country 643, so an empty field
            // proves that ClearValues dropped the previous choice.
            EXPECT_EQ(QString(), f->EditCountry->text());
            f->EditName->setText(country.isEmpty() ? QStringLiteral("Нигде") : QStringLiteral("Тула"));
            // The combo edit shows the name its element looks up for the ID: 643 becomes "Россия",
            // and an empty ID leaves the text empty.
            GetElement(f->EditCountry)->SetID(country);
            EXPECT_EQ(country.isEmpty() ? QString() : QStringLiteral("Россия"), f->EditCountry->text());
            return true;
        }});
        e->ClearValues();
        ASSERT_TRUE(e->InsertDialog());
    }
    // Ordered by name, the city of the second turn comes first. Its country has to be Null, not 0
    // or an empty text.
    EXPECT_EQ((QList<QVariantList>{{QStringLiteral("Нигде"), VarNull()}, {QStringLiteral("Тула"), 643}}),
              SelectRows(db(), QStringLiteral("select NAME, ID_COUNTRIES from CITIES order by NAME")));

    // The editor shows the stored country; the list joins its names.
    e->Locate(QStringLiteral("NAME"), QStringLiteral("Тула"));
    answer({[](QDialog* d) {
        EXPECT_EQ(QStringLiteral("Россия"), qobject_cast<TEditCitiesForm*>(d)->EditCountry->text());
        // Rejecting makes UpdateDialog return false, so the editor is looked at without saving
        // anything.
        return false;
    }});
    EXPECT_FALSE(e->UpdateDialog());
    std::unique_ptr<tr7RefCitiesForm> list(CreateRefForm<tr7RefCitiesForm>());
    list->Open();
    // Two cities give two texts. The one without a country is still listed, with an empty country
    // name that sorts first, so the join must not drop cities whose country is Null.
    EXPECT_EQ((QStringList{QString(), QStringLiteral("Russia")}), column(list->Table(), "NAMEENG_COUNTRY"));
    EXPECT_TRUE(list->ActionAdd->isVisible());
    EXPECT_TRUE(list->ActionJoin->isVisible());
    EXPECT_FALSE(list->ActionJoin->isEnabled());
}

// The banks' list finds a bank by its exact BIK whatever "Похожее" says, and by its
// correspondent account exactly or, with "Похожее", by digits anywhere in it.
TEST_F(SmallBooksFormsTest, BankFilters)
{
    // The rows are chosen to nearly collide. The first two BIKs differ in the last digit alone,
    // and "0000000022" occurs inside the first two accounts but not in the third, which ends in
    // 608.
    exec(QStringLiteral("insert into BANKS (ID, NAME, BIK, CORR_ACCOUNT) values (1, 'Первый', '044525225', '30101810400000000225')"));
    exec(QStringLiteral("insert into BANKS (ID, NAME, BIK, CORR_ACCOUNT) values (2, 'Второй', '044525226', '30101810500000000226')"));
    exec(QStringLiteral("insert into BANKS (ID, NAME, BIK, CORR_ACCOUNT) values (3, 'Третий', '047003608', '30101810300000000608')"));
    std::unique_ptr<tR7RefBanksForm> list(CreateRefForm<tR7RefBanksForm>());
    struct Case
    {
        const char* bik;
        bool bikLike;
        const char* corr;
        bool corrLike;
        QStringList names;
    };
    // The fourth case shows that a part of a BIK finds nothing even with the box checked, the
    // fifth that spaces around a BIK are ignored. The last one pairs the BIK of bank 2 with the
    // account of bank 1 and finds nothing, so the two filters are joined by "and".
    const QList<Case> cases = {
        {"", false, "", false, {"Второй", "Первый", "Третий"}},
        {"044525225", false, "", false, {"Первый"}},
        {"044525225", true, "", false, {"Первый"}},
        {"0445252", true, "", false, {}},
        {" 047003608 ", false, "", false, {"Третий"}},
        {"", false, "30101810400000000225", false, {"Первый"}},
        {"", false, "0000000022", false, {}},
        {"", false, "0000000022", true, {"Второй", "Первый"}},
        {"044525226", false, "0000000022", true, {"Второй"}},
        {"044525226", false, "30101810400000000225", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bik) + "/" + c.corr);
        // All four controls are set in every case, so no filter is carried over from the case
        // before.
        list->EditBIK->setText(QString::fromLatin1(c.bik));
        list->CheckBIKLike->setChecked(c.bikLike);
        list->EditCorr->setText(QString::fromLatin1(c.corr));
        list->CheckCorrLike->setChecked(c.corrLike);
        list->Open();
        // A query that fails shows up as a notice rather than an exception. The prepared SQL is
        // printed to tell which condition broke it.
        EXPECT_EQ(QStringList(), notices()) << list->PreparedSQL().toStdString();
        EXPECT_EQ(c.names, column(list->Table(), "NAME"));
    }

    // The filter string carries the search text, the BIK and the account, one a line.
    list->SetFilterString(QStringLiteral("Тр\r\n047003608\r\n301"));
    EXPECT_EQ(QStringLiteral("047003608"), list->EditBIK->text());
    EXPECT_EQ(QStringLiteral("301"), list->EditCorr->text());
    EXPECT_EQ(QStringLiteral("Тр\r\n047003608\r\n301"), list->GetFilterString());

    // The element hands its chooser the whole filter string: a BIK on line 2 finds that bank.
    Tr7RefElementBanks element(nullptr);
    // The first line, the search text, is left empty and the string stops after the second. The
    // missing third line stands for no account filter.
    element.SetFilterString(QStringLiteral("\r\n047003608"));
    // The fixture's answerer turns a callback's true or false into the dialog's result. Here the
    // chooser closes the dialog itself through its select action, so a separate answerer returns
    // the result that action has set.
    TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
        auto* chooser = d->findChild<tR7RefBanksForm*>();
        EXPECT_NE(nullptr, chooser);
        if (!chooser)
            return int(QDialog::Rejected);
        EXPECT_EQ(QStringLiteral("047003608"), chooser->EditBIK->text());
        chooser->Open();
        EXPECT_EQ(QStringList{QStringLiteral("Третий")}, column(chooser->Table(), "NAME"));
        // The filter has left one bank, so that is the row the action takes, even after column()
        // has run through the table.
        chooser->ActionSelect->trigger();
        return d->result();
    });
    // An expectation on purpose: the test must go on to the next line after a failure, or the
    // answerer that refers to local variables would stay installed.
    EXPECT_TRUE(element.SelectDialog());
    SetModalAnswerer(old);
    EXPECT_EQ(QStringLiteral("3"), element.ID());
}

// Without "REF:CURATORS:EDIT" the curators' list is read-only; it lists only curators.
TEST_F(SmallBooksFormsTest, CuratorsAreReadOnlyWithoutTheRight)
{
    exec(QStringLiteral("insert into ORGS (ID, NAME, IS_CURATOR) values (1, 'Петров', 1)"));
    exec(QStringLiteral("insert into ORGS (ID, NAME, IS_CURATOR) values (2, 'ООО Склад', 0)"));
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right);
        // The refusal is set before the window is created, because the state of its actions is
        // checked right after creation, before the list is opened.
        user.Refused = right ? QStringList() : QStringList{QStringLiteral("REF:CURATORS:EDIT")};
        std::unique_ptr<tr7RefCuratorsForm> list(CreateRefForm<tr7RefCuratorsForm>());
        for (QAction* action : {list->ActionAdd, list->ActionUpdate, list->ActionDelete}) {
            EXPECT_EQ(right, action->isEnabled()) << action->text().toStdString();
            EXPECT_EQ(right, action->isVisible()) << action->text().toStdString();
        }
        // Joining is hidden with and without the right, so it does not depend on the right to
        // edit.
        EXPECT_FALSE(list->ActionJoin->isVisible());
        list->Open();
        EXPECT_EQ(QStringList{QStringLiteral("Петров")}, column(list->Table(), "NAME"));
    }
    // Has to be an assertion, since the next line reads the hint through the result.
    ASSERT_TRUE(FindAccessRight(QStringLiteral("REF:CURATORS:EDIT")).has_value());
    EXPECT_EQ(QStringLiteral("Редактировать справочник по кураторам"), FindAccessRight(QStringLiteral("REF:CURATORS:EDIT"))->HINT);
}

// A password typed in the user editor is stored as the log-in reads it, and survives a load and a
// save unchanged.
TEST_F(SmallBooksFormsTest, PasswordSavedHereIsAcceptedByTheLogIn)
{
    exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (2, 'Кассиры', 0, 0)"));
    auto* e = CreateRefElement<tr7RefElementusers>(&owner);
    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditUsersForm*>(d);
        // The password starts masked. The check box switches the echo mode back and forth without
        // touching the text.
        EXPECT_EQ(QLineEdit::Password, f->EditPassword->echoMode());
        f->CheckShowPassword->setChecked(true);
        EXPECT_EQ(QLineEdit::Normal, f->EditPassword->echoMode());
        f->EditName->setText(QStringLiteral("Иванова"));
        f->EditPassword->setText(QStringLiteral("Пароль-1"));
        GetElement(f->EditID_USERS_GROUPS)->SetID(QStringLiteral("2"));
        return true;
    }});
    e->ClearValues();
    ASSERT_TRUE(e->InsertDialog());
    const QString stored = value(QStringLiteral("select PASS from DB_USERS where NAME = 'Иванова'")).toString();
    // The column must not hold the text as typed. The comparison therefore goes through
    // UserPasswordMatches, and the second call, with a small first letter, shows that case counts.
    EXPECT_NE(QStringLiteral("Пароль-1"), stored);
    EXPECT_TRUE(UserPasswordMatches(stored, QStringLiteral("Пароль-1")));
    EXPECT_FALSE(UserPasswordMatches(stored, QStringLiteral("пароль-1")));
    EXPECT_EQ(2, value(QStringLiteral("select ID_DB_USERS_GROUPS from DB_USERS where NAME = 'Иванова'")).toInt());

    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditUsersForm*>(d);
        EXPECT_EQ(QStringLiteral("Пароль-1"), f->EditPassword->text());
        EXPECT_EQ(QStringLiteral("Кассиры"), f->EditID_USERS_GROUPS->text());
        return true;
    }});
    ASSERT_TRUE(e->UpdateDialog());
    // The editor was accepted without a change, so the stored text must be identical. A difference
    // would mean that the already converted value had been converted again, or that the conversion
    // gives a new text each time.
    EXPECT_EQ(stored, value(QStringLiteral("select PASS from DB_USERS where NAME = 'Иванова'")).toString());
}

// While the rates' grid has the focus, the tool bar adds, changes and deletes the current
// currency's rates; elsewhere it works on the currencies.
TEST_F(SmallBooksFormsTest, CurrencyRatesAreEditedInTheirGrid)
{
    exec(QStringLiteral("insert into VALUTA (ID, NAME, SMALLNAME) values (1, 'Доллар', 'USD')"));
    exec(QStringLiteral("insert into VALUTA (ID, NAME, SMALLNAME) values (2, 'Евро', 'EUR')"));
    std::unique_ptr<tR7RefValutesForm> list(CreateRefForm<tR7RefValutesForm>());
    // The window is shown because the tool bar's target depends on which grid has the keyboard
    // focus, and a hidden widget does not have it.
    list->show();
    list->Open();
    // The second currency is made current on purpose: a rate that went to the first row by default
    // would be stored with ID_VALUTA 1 and be noticed below.
    ASSERT_TRUE(list->FindRec(QStringLiteral("2")));
    list->GridDetail->setFocus();
    ASSERT_TRUE(list->DetailFocused());

    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditValuteRateForm*>(d);
        EXPECT_NE(nullptr, f);
        // 101.25 and the later 99.5 have exact binary forms, so they can be compared for equality
        // after the trip through the spin box and the database.
        f->EditRate->setValue(101.25);
        f->EditDate->setDate(QDate(2026, 12, 1));
        return true;
    }});
    list->ActionAdd->trigger();
    EXPECT_EQ((QList<QVariantList>{{2, 101.25, QDate(2026, 12, 1)}}),
              SelectRows(db(), QStringLiteral("select ID_VALUTA, RATE, FIRSTDATE from VALUTA_RATE")));
    // The detail table must show the new rate without being reopened by the test.
    EXPECT_EQ(1, list->TableDetail()->RecordCount());

    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditValuteRateForm*>(d);
        EXPECT_EQ(101.25, f->EditRate->value());
        f->EditRate->setValue(99.5);
        return true;
    }});
    // The focus is set anew before each action, so the test does not depend on where the closed
    // dialog left it.
    list->GridDetail->setFocus();
    list->ActionUpdate->trigger();
    EXPECT_EQ(99.5, value(QStringLiteral("select RATE from VALUTA_RATE")).toDouble());

    list->GridDetail->setFocus();
    // The one queued answer was used up by the update. Deleting must therefore work without a
    // dialog that goes through the answerer.
    list->ActionDelete->trigger();
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from VALUTA_RATE")).toInt());
    EXPECT_EQ(0, list->TableDetail()->RecordCount());

    // Focus on the currencies: the currency editor.
    list->Grid->setFocus();
    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditValuteForm*>(d);
        EXPECT_NE(nullptr, f);
        if (f) {
            f->EditName->setText(QStringLiteral("Юань"));
            f->EditComment->setPlainText(QStringLiteral("КНР"));
        }
        return true;
    }});
    list->ActionAdd->trigger();
    EXPECT_EQ(QStringLiteral("КНР"), value(QStringLiteral("select COMMENT from VALUTA where NAME = 'Юань'")).toString());
}

// The enumerations editor shows and saves name, type and values; a type out of the list shows
// the first type and an error notice.
TEST_F(SmallBooksFormsTest, EnumerationsEditorRoundTrip)
{
    auto* e = CreateRefElement<tr7RefElementEnums>(&owner);
    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditEnumsForm*>(d);
        EXPECT_EQ(0, f->EditFTypes->currentIndex());
        // Five types give the indexes 0 to 4, and the index itself is what FTYPE stores: the 4
        // chosen below is the last type, and it comes back from the select as 4.
        EXPECT_EQ(5, f->EditFTypes->count());
        f->EditName->setText(QStringLiteral("nds"));
        f->EditFTypes->setCurrentIndex(4);
        f->EditEnums->setText(QStringLiteral("0,10,20"));
        return true;
    }});
    e->ClearValues();
    ASSERT_TRUE(e->InsertDialog());
    EXPECT_EQ((QVariantList{QStringLiteral("nds"), QStringLiteral("0,10,20"), 4}),
              SelectRows(db(), QStringLiteral("select NAME, FVALUES, FTYPE from ENUMS")).value(0));
    // The name was saved as "nds" and is asked for as "NDS": the lookup ignores case, and it finds
    // the row that has just been inserted.
    EXPECT_EQ(QStringLiteral("0,10,20"), DM->GetEnum(QStringLiteral("NDS")).Value);

    answer({[](QDialog* d) {
        auto* f = qobject_cast<TEditEnumsForm*>(d);
        EXPECT_EQ(QStringLiteral("nds"), f->EditName->text());
        EXPECT_EQ(4, f->EditFTypes->currentIndex());
        EXPECT_EQ(QStringLiteral("0,10,20"), f->EditEnums->text());
        f->EditEnums->clear();
        f->EditFTypes->setCurrentIndex(2);
        return true;
    }});
    ASSERT_TRUE(e->UpdateDialog());
    EXPECT_EQ((QVariantList{VarNull(), 2}), SelectRows(db(), QStringLiteral("select FVALUES, FTYPE from ENUMS")).value(0));

    // 9 lies outside 0 to 4. The value is written past the editor, so the fallback and the notice
    // also show that UpdateDialog reads the row from the table again.
    exec(QStringLiteral("update ENUMS set FTYPE = 9"));
    answer({[](QDialog* d) {
        EXPECT_EQ(0, qobject_cast<TEditEnumsForm*>(d)->EditFTypes->currentIndex());
        // Rejected, so the type shown as a stand-by does not replace the stored 9.
        return false;
    }});
    EXPECT_FALSE(e->UpdateDialog());
    // Asserted because first() must not be called on an empty list. The earlier, valid round trips
    // are covered too: they may not have left a notice of their own.
    ASSERT_EQ(1, notices().size());
    EXPECT_TRUE(notices().first().contains(QStringLiteral("Ошибка при инициализации списка")));

    std::unique_ptr<TEnumsForm> list(CreateRefForm<TEnumsForm>());
    list->Open();
    EXPECT_EQ(QStringLiteral("Множества"), list->Caption());
    EXPECT_EQ(QStringLiteral("Набор значений"), list->Table()->FieldByName(QStringLiteral("FVALUES"))->DisplayLabel());
    EXPECT_FALSE(list->Table()->FieldByName(QStringLiteral("FTYPE"))->Visible());
}

// The users' list filters by the chosen group, whose access rules it opens only for a group
// without administrator rights; the access-rules editor picks groups in the user-groups book.
TEST_F(SmallBooksFormsTest, UsersListFiltersByGroupAndGroupsAreChosenInTheirBook)
{
    exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (1, 'Админы', 0, 1)"));
    exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (2, 'Кассиры', 0, 0)"));
    exec(QStringLiteral("insert into DB_USERS (ID, NAME, ID_DB_USERS_GROUPS, ISDISABLED) values (10, 'Админ', 1, 0)"));
    exec(QStringLiteral("insert into DB_USERS (ID, NAME, ID_DB_USERS_GROUPS, ISDISABLED) values (11, 'Кассир', 2, 0)"));
    std::unique_ptr<Tr7RefUsersForm> list(CreateRefForm<Tr7RefUsersForm>());
    list->Open();
    EXPECT_EQ((QStringList{QStringLiteral("Админ"), QStringLiteral("Кассир")}), column(list->Table(), "NAME"));
    // The column shows the administrator flag of the user's group: "V" for user 10 in group 1, and
    // a single space, not an empty text, for user 11 in group 2.
    for (const auto& [id, shown] : {std::pair{10, "V"}, std::pair{11, " "}}) {
        ASSERT_TRUE(list->FindRec(QString::number(id)));
        EXPECT_EQ(QString::fromLatin1(shown), list->Table()->FieldByName(QStringLiteral("ADMINS"))->DisplayText());
    }
    struct Case
    {
        const char* group;
        bool rules;
        QStringList names;
    };
    // An empty ID takes the filter away and both users return. The rules button is off in that
    // case as well, since there is no group whose rules it could open.
    for (const Case& c : QList<Case>{{"1", false, {"Админ"}}, {"2", true, {"Кассир"}}, {"", false, {"Админ", "Кассир"}}}) {
        GetElement(list->EditGroup)->SetID(QString::fromLatin1(c.group));
        // Checked before Open: the button follows the choice of the group and does not wait for
        // the list to be read again.
        EXPECT_EQ(c.rules, list->BtnEditProperties->isEnabled()) << c.group;
        list->Open();
        EXPECT_EQ(QStringList(), notices()) << list->PreparedSQL().toStdString();
        EXPECT_EQ(c.names, column(list->Table(), "NAME")) << c.group;
    }

    std::unique_ptr<Tr7RefUserGroupsForm> groups(CreateRefForm<Tr7RefUserGroupsForm>());
    groups->Open();
    groups->FindRec(QStringLiteral("1"));
    EXPECT_FALSE(groups->ActionEditProperties->isEnabled());
    groups->FindRec(QStringLiteral("2"));
    EXPECT_TRUE(groups->ActionEditProperties->isEnabled());

    // "Доступ" and the users' rules button open the access rules of the group.
    for (QObject* opener : {static_cast<QObject*>(groups->ActionEditProperties), static_cast<QObject*>(list->BtnEditProperties)}) {
        answer({[](QDialog* d) {
            auto* rules = qobject_cast<TPoliciesForm*>(d);
            EXPECT_NE(nullptr, rules);
            EXPECT_EQ(2, rules ? rules->GetID_GROUP() : 0);
            return false;
        }});
        // The last filter case left the group empty and the button disabled, so group 2 is chosen
        // again. The groups' window already stands on row 2 from the search above.
        GetElement(list->EditGroup)->SetID(QStringLiteral("2"));
        if (auto* action = qobject_cast<QAction*>(opener))
            action->trigger();
        else
            qobject_cast<QPushButton*>(opener)->click();
        // answer() has set the counter to zero, so 1 means that the opener showed exactly one
        // dialog. Zero would mean that the click or the action did nothing.
        EXPECT_EQ(1, asked);
    }

    TUserGroupChooser chooser;
    const TRegistration<IUserGroupChooser> registration(&chooser);
    // Both ways must end at group 2: directly in the groups' book, or through user 11, whose group
    // it is. The result is the group's ID even when a user was picked.
    for (const bool byUser : {false, true}) {
        answer({[byUser](QDialog* d) {
            auto* chosen = d->findChild<Tr7RefForm*>();
            EXPECT_NE(nullptr, chosen);
            if (!chosen)
                return false;
            EXPECT_EQ(byUser ? "Tr7RefUsersForm" : "Tr7RefUserGroupsForm", std::string(chosen->metaObject()->className()));
            chosen->Open();
            chosen->FindRec(byUser ? QStringLiteral("11") : QStringLiteral("2"));
            chosen->ActionSelect->trigger();
            return true;
        }});
        qint64 group = 0;
        EXPECT_TRUE(ChooseUserGroup(&db(), nullptr, byUser, group));
        EXPECT_EQ(2, group);
    }
}

// The main window opens the books' windows by their class names.
TEST_F(SmallBooksFormsTest, MainWindowActionsFindTheBooksWindows)
{
    // The names are compared exactly, and their first letters differ in case ("tr7", "tR7",
    // "Tr7"). A window registered under another spelling would not match its class name below.
    const QList<std::pair<const char*, const char*>> windows = {
        {"tr7RefCountriesForm", "Справочник стран"},     {"tr7RefCitiesForm", "Справочник городов"},
        {"tR7RefOrgGroupsForm", "Справочник групп организаций"}, {"tR7RefSertifForm", "Справочник органов сертификации"},
        {"tR7RefValutesForm", "Справочник валют"},        {"Tr7RefUsersForm", "Список пользователей"},
        {"Tr7RefUserGroupsForm", "Группы пользователей"}, {"TEnumsForm", "Множества"},
        {"tR7RefBanksForm", "Справочник банков"},         {"tr7RefCuratorsForm", "Кураторы"},
    };
    for (const auto& [name, caption] : windows) {
        std::unique_ptr<TForm> form(CreateRegisteredForm(QString::fromLatin1(name), nullptr, false));
        ASSERT_NE(nullptr, form) << name;
        EXPECT_EQ(std::string(name), form->metaObject()->className());
        EXPECT_EQ(QString::fromUtf8(caption), form->Caption());
    }
}

// The certifiers' list clears the links of a certifier's outside codes.
TEST_F(SmallBooksFormsTest, CertifiersListClearsOutsideCodes)
{
    exec(QStringLiteral("insert into CERTIFIERS (ID, NAME) values (5, 'РОСС RU')"));
    exec(QStringLiteral("insert into CERTIFIERS_CODES (ID, ID_CERTIFIERS, CODE) values (1, 5, 'X-1')"));
    exec(QStringLiteral("insert into CERTIFIERS_CODES (ID, ID_CERTIFIERS, CODE) values (2, 5, 'X-2')"));
    std::unique_ptr<tR7RefSertifForm> list(CreateRefForm<tR7RefSertifForm>());
    EXPECT_TRUE(list->ActionClearExternalCodes->isVisible());
    // The glossary window is in the program and the user may open it.
    EXPECT_TRUE(list->BtnGlossary->isVisible());
    list->Open();
    ASSERT_TRUE(list->FindRec(QStringLiteral("5")));
    list->BtnGlossary->trigger();
    ASSERT_TRUE(GlossaryForm());
    EXPECT_EQ(gtCertif, GlossaryForm()->GlossaryType());
    EXPECT_EQ(QStringLiteral("5"), GlossaryForm()->ID());
    // The glossary window is reached through a global function and not through the list, so the
    // test deletes it itself.
    delete GlossaryForm();
    list->ActionClearExternalCodes->trigger();
    // Clearing unlinks the codes and does not delete them: no row has a certifier any more, yet
    // both rows are still there.
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from CERTIFIERS_CODES where ID_CERTIFIERS is not null")).toInt());
    EXPECT_EQ(2, value(QStringLiteral("select count(*) from CERTIFIERS_CODES")).toInt());
}

// A curator is an organisation row marked IS_CURATOR; an empty date is stored as Null.
TEST_F(SmallBooksFormsTest, CuratorEditorStoresTheFlagAndTheDate)
{
    auto* e = CreateRefElement<tr7RefElementCurators>(&owner);
    for (const QDate& date : {QDate(2026, 3, 1), QDate()}) {
        answer({[date](QDialog* d) {
            auto* f = qobject_cast<TEditCuratorsForm*>(d);
            // The date edit stands for "no date" by resting at its minimum date. The second turn
            // leaves it there, and the select below expects Null, not that minimum.
            EXPECT_EQ(f->EditDateDisabled->minimumDate(), f->EditDateDisabled->date());
            f->EditName->setText(date.isValid() ? QStringLiteral("Сидоров") : QStringLiteral("Петров"));
            // The first turn switches the curator off and gives a date, the second leaves him on
            // without one, so both columns are seen with both kinds of value.
            f->CheckIsEnabled->setChecked(!date.isValid());
            if (date.isValid())
                f->EditDateDisabled->setDate(date);
            return true;
        }});
        e->ClearValues();
        ASSERT_TRUE(e->InsertDialog());
    }
    EXPECT_EQ((QList<QVariantList>{{QStringLiteral("Петров"), 1, 0, VarNull()}, {QStringLiteral("Сидоров"), 1, 1, QDate(2026, 3, 1)}}),
              SelectRows(db(), QStringLiteral("select NAME, IS_CURATOR, ISDISABLED, DATE_DISABLED from ORGS order by NAME")));
}

// The banks' list keeps its two "Похожее" check boxes between windows.
TEST_F(SmallBooksFormsTest, BanksListKeepsItsCheckBoxes)
{
    for (const bool like : {true, false}) {
        {
            std::unique_ptr<tR7RefBanksForm> list(CreateRefForm<tR7RefBanksForm>());
            // The two boxes get opposite values, and the second turn swaps them. Mixed-up keys or
            // a constant default would fail in one of the turns.
            list->CheckCorrLike->setChecked(like);
            list->CheckBIKLike->setChecked(!like);
        }
        // Created after the inner block has destroyed the first window, which is when the boxes
        // must have been stored. Two windows alive together would not test that.
        std::unique_ptr<tR7RefBanksForm> list(CreateRefForm<tR7RefBanksForm>());
        EXPECT_EQ(like, list->CheckCorrLike->isChecked());
        EXPECT_EQ(!like, list->CheckBIKLike->isChecked());
    }
}

// The currencies' window keeps the height of the rates' grid, never below 20 pixels (nor the
// grid's least height).
TEST_F(SmallBooksFormsTest, CurrenciesWindowKeepsTheRatesHeight)
{
    // Each pair is the stored height and the one expected after reading: 180 stays 180, while 5 is
    // raised to 20.
    for (const auto& [kept, read] : {std::pair{180, 180}, std::pair{5, 20}}) {
        AppIniFile().WriteInteger(QStringLiteral("tR7RefValutesForm"), QStringLiteral("splitter"), kept);
        std::unique_ptr<tR7RefValutesForm> list(CreateRefForm<tR7RefValutesForm>());
        list->resize(800, 600);
        list->show();
        // The splitter does not shrink the grid below its minimum size hint, so the expected
        // height is the larger of that hint and the value read.
        EXPECT_EQ(qMax(read, list->GridDetail->minimumSizeHint().height()), list->Splitter->sizes().value(1)) << kept;
        list->Splitter->setSizes({400, 150});
        // The splitter spreads the requested 400 and 150 over the height it really has, so the
        // resulting size is read back and compared instead of 150.
        const int shown = list->Splitter->sizes().value(1);
        list.reset();
        EXPECT_EQ(shown, AppIniFile().ReadInteger(QStringLiteral("tR7RefValutesForm"), QStringLiteral("splitter"), 0));
    }
}
