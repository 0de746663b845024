/*
 * Exercises the organisation reference book: the edit card, the account form, the list with its
 * filters, and the actions that lead from the list to other windows. Modal dialogs are answered by
 * callbacks installed beforehand, which fill in widgets and return the dialog result, so a test
 * runs through several dialogs without a user. Lists open asynchronously, so tests pump events
 * until the dataset is active before they touch rows. Outcomes are read from the database, from
 * the widgets and from the collected notices.
 */
#include "testkit/WindowShots.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "core/kmStringUtilsWords.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/RefBooksRegistration.h"
#include "refbooks/RefTextLimit.h"
#include "refbooks/r7EditOrg_ACCUnit.h"
#include "refbooks/r7EditOrgsUnit.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/IniFiles.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"
#include "refbooks/tests/RefDMTest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each modal dialog gets the next answer of the list (none left: Cancel).
class TOrgsModalAnswers
{
public:
    // The installed callback captures this object, so it must stay alive for as long as dialogs
    // may open.
    explicit TOrgsModalAnswers(QList<std::function<int(QDialog*)>> Steps) : m_steps(std::move(Steps))
    {
        m_old = SetModalAnswerer([this](QDialog* d) {
            ++Asked;
            // The step leaves the list before it runs, so a dialog opened from inside a step would
            // get the following answer.
            return m_steps.isEmpty() ? int(QDialog::Rejected) : m_steps.takeFirst()(d);
        });
    }
    // Puts the former answerer back, which lets loops below create a fresh set of answers per
    // case.
    ~TOrgsModalAnswers() { SetModalAnswerer(m_old); }
    // Also counts dialogs that came after the steps ran out, so an exact value proves that no
    // extra dialog appeared.
    int Asked = 0;

private:
    QList<std::function<int(QDialog*)>> m_steps;
    TModalAnswerer m_old;
};

// Gives null for any other dialog; the steps use the result unchecked, so each must be placed
// where the card is what opens.
TEditOrgsForm* card(QDialog* d) { return qobject_cast<TEditOrgsForm*>(d); }

} // namespace

class OrgsBookTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterRefBooks();
        ConnectDM({"INVOICES_PRINT_PACK_ORGS", "ORGS_ACCOUNTS", "BANKS", "CITIES", "COUNTRIES", "ORGS_ADV",
                                  "ORGS", "ORGS_GROUPS"});
        // Notices still open from before would mix with the test's own, and one test compares the
        // complete list of notices.
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        // The data module goes here, while the test user still exists: the fixture's destructor,
        // which deletes the user, runs after TearDown.
        dm.reset();
    }


    // Created with the fixture, so it is in place before SetUp connects the data module. Tests
    // change its Refused and Admin members to play different users.
    TestUser* user = new TestUser(qApp);

public:
    ~OrgsBookTest() override { delete user; }
};

TEST_F(OrgsBookTest, TheCardSavesWhatTheUserTyped)
{
    // The values are chosen to differ from the ones typed later, so each column in the final query
    // shows whether its edit was saved.
    exec(QStringLiteral("insert into orgs (id, name, inn, egais_fullname, is_in_orgs, isdisabled, mdlp_sent_type, "
                        "main_nds_type, first_nacen_type, pay_period_s) values (10, 'Альфа', '7701', 'Старое', 1, 0, 1, 2, 3, 14)"));
    auto* e = CreateRefElement<tr7RefElementOrgs>(&owner);
    e->SetID(QStringLiteral("10"));
    QStringList shown;
    // Three rounds of one save: the first fails on the storage ID, the second on the system ID,
    // and the third goes through. After each failure the same input has to be on the card again.
    TOrgsModalAnswers answers({
        [&](QDialog* d) {
            TEditOrgsForm* f = card(d);
            // The record as the card shows it.
            shown << f->EditName->text() << f->EditINN->text() << f->EditMDLPSentType->currentText()
                  << f->EditMainNDSType->currentText() << f->EditFirstNacenType->currentText()
                  << QString::number(f->EditPayPeriodS->value()) << (f->CheckIsInOrgs->isChecked() ? "in" : "-")
                  << (f->CheckIsEnabled->isChecked() ? "on" : "off");
            EXPECT_TRUE(f->BtnOk->isEnabled());
            f->adjustSize();
            saveShot(f, "orgs30-editor.png");
            // The column's length is the edit's limit, refused on saving rather than cut on typing.
            EXPECT_EQ(20, f->EditINN->property(RefTextLimitProperty).toInt());
            // A cleared edit has to be stored as NULL.
            f->EditINN->clear();
            f->EditEgaisFullName->setText(QStringLiteral("  ООО Альфа  "));
            f->CheckIsInOrgs->setChecked(false);
            f->CheckIsOutOrgs->setChecked(true);
            // The box has the opposite sense of the column: unticked becomes isdisabled = 1.
            f->CheckIsEnabled->setChecked(false);
            // Entry 0 of this combo and of the first markup combo means no value and is stored as
            // NULL, while entry 1 of the VAT combo is stored as 1. The payment period of 0 set
            // below also becomes NULL.
            f->EditMDLPSentType->setCurrentIndex(0);
            f->EditMainNDSType->setCurrentIndex(1);
            f->EditFirstNacenType->setCurrentIndex(0);
            f->EditPayPeriodS->setValue(0);
            // The letter makes this an invalid whole number, so accepting the card must fail at
            // this field.
            f->EditMDLPStorageID->setText(QStringLiteral("12A"));
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            // A wrong place-of-activity id kept the card open with the user's input.
            TEditOrgsForm* f = card(d);
            EXPECT_EQ(QStringLiteral("12A"), f->EditMDLPStorageID->text());
            EXPECT_EQ(QStringLiteral("  ООО Альфа  "), f->EditEgaisFullName->text());
            f->EditMDLPStorageID->setText(QStringLiteral("123"));
            // The storage ID is now right, so the save gets as far as the UUID check and fails
            // there.
            f->EditMDLPSysID->setText(QStringLiteral("not-a-uuid"));
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            card(d)->EditMDLPSysID->setText(QStringLiteral("0a1b2c3d-4e5f-6789-abcd-ef0123456789"));
            return int(QDialog::Accepted);
        },
    });
    EXPECT_TRUE(e->UpdateDialog());
    EXPECT_EQ(3, answers.Asked);
    EXPECT_EQ(QStringList({"Альфа", "7701", "Обратный", "Без НДС", "3) Наценка от цены без НДС, базовая цена - с НДС", "14", "in", "on"}),
              shown);
    const QStringList told = notices();
    EXPECT_TRUE(told.join(u'\n').contains(QStringLiteral("Неправильный формат целого"))) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told.join(u'\n').contains(QStringLiteral("Неверный формат SYS_ID (должен быть корректный UUID)")));

    const QVariantList row = FIBQueryValues(
        QStringLiteral("select inn, egais_fullname, is_in_orgs, is_out_orgs, isdisabled, mdlp_sent_type, main_nds_type, "
                       "first_nacen_type, pay_period_s, mdlp_storage_id, mdlp_sys_id, name from orgs where id = 10"),
        QVariantList(), &db());
    // Stops the test before the indexed reads below if the query gave no row.
    ASSERT_EQ(12, row.size());
    EXPECT_TRUE(row[0].isNull());
    EXPECT_EQ(QStringLiteral("ООО Альфа"), row[1].toString());
    EXPECT_EQ(0, row[2].toInt());
    EXPECT_EQ(1, row[3].toInt());
    EXPECT_EQ(1, row[4].toInt());
    EXPECT_TRUE(row[5].isNull());
    EXPECT_EQ(1, row[6].toInt());
    EXPECT_TRUE(row[7].isNull());
    EXPECT_TRUE(row[8].isNull());
    // The typed "123" is filled with eleven leading zeros to fourteen characters.
    EXPECT_EQ(QStringLiteral("00000000000123"), row[9].toString());
    EXPECT_EQ(QStringLiteral("0a1b2c3d-4e5f-6789-abcd-ef0123456789"), row[10].toString());
    EXPECT_EQ(QStringLiteral("Альфа"), row[11].toString());
}

TEST_F(OrgsBookTest, ACodeChangeInTheCardMergesTheTwoOrganisations)
{
    exec(QStringLiteral("insert into orgs (id, name) values (20, 'Старая')"));
    exec(QStringLiteral("insert into orgs (id, name) values (21, 'Новая')"));
    // This branch and the account below refer to organisation 20, so they show whether a merge
    // carries references over.
    exec(QStringLiteral("insert into orgs (id, name, id_parent_org) values (22, 'Филиал', 20)"));
    exec(QStringLiteral("insert into orgs_accounts (id, id_orgs, account) values (30, 20, '1')"));
    auto* e = CreateRefElement<tr7RefElementOrgs>(&owner);
    e->SetID(QStringLiteral("20"));
    QString asked;
    TOrgsModalAnswers answers({
        [](QDialog* d) {
            // Code 21 is already taken, which turns the change of code into an offer to merge.
            card(d)->EditID->setText(QStringLiteral("21"));
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            auto* box = qobject_cast<TConfirmForm1*>(d);
            // Any other kind of dialog gives an empty text, so the comparison below fails instead
            // of the test crashing.
            asked = box ? box->LabelText->text() : QString();
            return mrOk;
        },
    });
    EXPECT_TRUE(e->UpdateDialog());
    EXPECT_EQ(ShownLineBreaks(QStringLiteral("Новый код существует: Новая\rОбъединить с данным кодом?")), asked);
    EXPECT_EQ(QStringLiteral("21"), e->ID());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs where id = 20")).toInt());
    // The surviving record has the new code 21 but the name from the edited card, and the row with
    // code 20 is gone.
    EXPECT_EQ(QStringLiteral("Старая"), value(QStringLiteral("select name from orgs where id = 21")).toString());
    EXPECT_EQ(21, value(QStringLiteral("select id_parent_org from orgs where id = 22")).toLongLong());
    EXPECT_EQ(21, value(QStringLiteral("select id_orgs from orgs_accounts where id = 30")).toLongLong());
}

TEST_F(OrgsBookTest, RightsDecideWhetherTheCardOpensAndSaves)
{
    exec(QStringLiteral("insert into orgs (id, name, telephone) values (10, 'Альфа', '123')"));
    auto* e = CreateRefElement<tr7RefElementOrgs>(&owner);
    e->SetID(QStringLiteral("10"));
    struct Case
    {
        QStringList refused;
        QString error;
        bool canSave, canPhone;
    };
    // Without the edit right the card still opens, with OK disabled; the error comes when the card
    // right is refused as well. The telephone right is separate: refusing it locks that one edit,
    // and refusing the edit right alone leaves it enabled.
    const QList<Case> cases = {
        {{}, {}, true, true},
        {{"REF:ORGS:EDIT"}, {}, false, true},
        {{"REF:ORGS:EDIT:TELEPHONE"}, {}, true, false},
        {{"REF:ORGS:EDIT", "REF:ORGS:CARD"}, "Нет доступа к карточкам контрагента данной группе пользователей", false, false},
    };
    for (const Case& c : cases) {
        user->Refused = c.refused;
        bool save = false, phone = false;
        // The step reads the state of the widgets and cancels, so no case changes the record for
        // the next one.
        TOrgsModalAnswers answers({[&](QDialog* d) {
            save = card(d)->BtnOk->isEnabled();
            phone = card(d)->EditTelephone->isEnabled();
            return int(QDialog::Rejected);
        }});
        const QString error = message([&] { e->UpdateDialog(); });
        EXPECT_EQ(c.error.isEmpty() ? QStringLiteral("(no error)") : c.error, error) << c.refused.join(u',').toStdString();
        // When opening is refused the step does not run, so both flags keep their initial false
        // and say nothing about the card.
        if (c.error.isEmpty()) {
            EXPECT_EQ(c.canSave, save) << c.refused.join(u',').toStdString();
            EXPECT_EQ(c.canPhone, phone) << c.refused.join(u',').toStdString();
        }
    }
    user->Refused.clear();
}

TEST_F(OrgsBookTest, TheBuyersCaptionComesFromTheDatabase)
{
    // A fresh form is built for each reading because the caption is picked up on construction.
    EXPECT_EQ(QStringLiteral("Покупатель"), TEditOrgsForm().CheckIsOutOrgs->text());
    exec(QStringLiteral("update db_vars set orgs_is_out_orgs_name = 'Клиент'"));
    // Only the text is kept here, so the database setting can be put back before the check and
    // does not leak into other tests.
    const QString caption = TEditOrgsForm().CheckIsOutOrgs->text();
    exec(QStringLiteral("update db_vars set orgs_is_out_orgs_name = null"));
    EXPECT_EQ(QStringLiteral("Клиент"), caption);
}

TEST_F(OrgsBookTest, CountryAndCityStayConsistent)
{
    exec(QStringLiteral("insert into countries (id, name) values (1, 'Россия')"));
    exec(QStringLiteral("insert into countries (id, name) values (2, 'Беларусь')"));
    exec(QStringLiteral("insert into cities (id, name, id_countries) values (10, 'Тверь', 1)"));
    exec(QStringLiteral("insert into cities (id, name, id_countries) values (11, 'Минск', 2)"));
    TEditOrgsForm f;
    TkmRefElement* country = GetElement(f.EditCountry);
    TkmRefElement* city = GetElement(f.EditCity);
    struct Step
    {
        TkmRefElement* chosen;
        QString id;
        QString country, city;  // afterwards
    };
    // The steps share one form, and each starts from the state the previous one left. The last
    // step picks the country that is already set, which must leave city 10 alone.
    const QList<Step> steps = {
        {country, "1", "1", ""},
        {city, "10", "1", "10"},
        {city, "11", "2", "11"},   // a city of another country switches the country
        {country, "1", "1", ""},   // another country clears the city
        {city, "10", "1", "10"},
        {country, "1", "1", "10"},
    };
    for (const Step& s : steps) {
        // Setting the ID on one element is enough; the form adjusts the other by itself.
        s.chosen->SetID(s.id);
        EXPECT_EQ(s.country, country->ID()) << s.id.toStdString();
        EXPECT_EQ(s.city, city->ID()) << s.id.toStdString();
    }
    EXPECT_EQ(QStringLiteral("Тверь"), f.EditCity->text());
}

TEST_F(OrgsBookTest, AnAccountIsAddedWithItsBank)
{
    exec(QStringLiteral("insert into banks (id, name, bik, corr_account) values (5, 'Банк', '044525', '30101')"));
    exec(QStringLiteral("insert into orgs (id, name) values (10, 'Альфа')"));
    auto* e = CreateRefElement<tr7RefElementOrgs>(&owner);
    e->SetID(QStringLiteral("10"));
    QStringList shown;
    TOrgsModalAnswers answers({[&](QDialog* d) {
        auto* f = qobject_cast<TEditOrg_ACCForm*>(d);
        f->EditShet->setText(QStringLiteral("40702810"));
        // Choosing the bank must fill the correspondent account and BIK at once, before anything
        // is saved.
        GetElement(f->EditBank)->SetID(QStringLiteral("5"));
        shown << f->EditBank->text() << f->EditCOR->text() << f->EditBik->text();
        // Runs the form's own OK handler, which checks the input and sets the result that is then
        // passed on as the dialog's answer.
        f->BtnOkClick();
        return f->result();
    }});
    EXPECT_TRUE(e->InsertDialogdetail());
    EXPECT_EQ(QStringList({"Банк", "30101", "044525"}), shown);
    const QVariantList row = FIBQueryValues(QStringLiteral("select id_orgs, account, id_banks, comments from orgs_accounts"),
                                            QVariantList(), &db());
    ASSERT_EQ(4, row.size());
    EXPECT_EQ(10, row[0].toLongLong());
    EXPECT_EQ(QStringLiteral("40702810"), row[1].toString());
    EXPECT_EQ(5, row[2].toLongLong());
    // The comment was left empty and is stored as NULL.
    EXPECT_TRUE(row[3].isNull());
}

TEST_F(OrgsBookTest, NotRegisteredInMDLPWithAPlaceIdAsksFirst)
{
    struct Case
    {
        bool notRegistered;
        QString storage;
        int answer;     // of the question; 0: none asked
        bool accepted;
    };
    // The question comes only when the box is ticked and the storage ID holds more than spaces.
    // Cancelling it leaves the card unaccepted, and OK lets it through.
    const QList<Case> cases = {
        {true, "123", mrCancel, false},
        {true, "123", mrOk, true},
        {true, "  ", 0, true},
        {false, "123", 0, true},
    };
    for (const Case& c : cases) {
        TEditOrgsForm f;
        f.CheckMDLPNotRegistered->setChecked(c.notRegistered);
        f.EditMDLPStorageID->setText(c.storage);
        QString asked;
        TOrgsModalAnswers answers({[&](QDialog* d) {
            auto* box = qobject_cast<TConfirmForm1*>(d);
            asked = box ? box->LabelText->text() : QString();
            return c.answer;
        }});
        // The form is not shown; the handler is called directly, and a QDialog that was not
        // accepted reports Rejected.
        f.BtnOkClick();
        EXPECT_EQ(c.answer != 0, !asked.isEmpty()) << c.storage.toStdString();
        if (!asked.isEmpty()) {
            EXPECT_EQ(ShownLineBreaks(QStringLiteral("Указано, что организация не зарегистрирована в МДЛП,\r\nи одновременно "
                                                     "указан адрес Storage_ID МДЛП\r\n\r\nВы уверены?")),
                      asked);
        }
        EXPECT_EQ(c.accepted, f.result() == QDialog::Accepted) << c.storage.toStdString();
    }
}

TEST_F(OrgsBookTest, TheDataModuleChoosesAnOrganisationInTheList)
{
    // Just one record fits: organisation 1 has the right INN but is no supplier, organisation 3 is
    // a supplier with another INN, and organisation 2 meets the word, the kind and the INN.
    exec(QStringLiteral("insert into orgs (id, name, is_storage, inn) values (1, 'Склад', 1, '5001')"));
    exec(QStringLiteral("insert into orgs (id, name, is_in_orgs, inn) values (2, 'Фарм Плюс', 1, '5001')"));
    exec(QStringLiteral("insert into orgs (id, name, is_in_orgs, inn) values (3, 'Фарм Минус', 1, '6001')"));
    TOrgChooser chooser;
    // Declared after the chooser, so the registration is destroyed first and does not outlive the
    // object it points to.
    const TRegistration<IDMOrgChooser> registration(&chooser);
    QStringList seen;
    const TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
        auto* list = d->findChild<tR7RefOrgsForm*>();
        if (!list)
            return int(QDialog::Rejected);
        // The list fills in the background, so selecting before it is active would find no current
        // row.
        EXPECT_TRUE(PumpUntil([&] { return !list->Opening() && list->Table()->Active(); }, 10000));
        seen << list->Caption() << list->EditINN->text() << QString::number(list->Table()->RecordCount());
        // Selecting closes the dialog with its own result, which is why that result is returned
        // below instead of a fixed code.
        list->ActionSelect->trigger();
        return d->result();
    });
    qint64 chosen = 0;
    const bool ok = dm->Orgs().SelectOrg(TOrgType::atInOrg, QStringLiteral("Фарм"), 0, QStringLiteral("5001"),
                                         QStringLiteral("Поставщик"), chosen);
    // The callback refers to local variables, so it is taken out before the checks and before
    // those variables go away.
    SetModalAnswerer(old);
    EXPECT_TRUE(ok);
    EXPECT_EQ(2, chosen);
    // Suppliers only, by the typed word and the INN.
    EXPECT_EQ(QStringList({"Поставщик : Фарм", "5001", "1"}), seen);
}

TEST_F(OrgsBookTest, TheAccountFormWantsABank)
{
    TEditOrg_ACCForm form;
    EXPECT_EQ(QStringLiteral("Редактор счетов организации"), form.windowTitle());
    form.BtnOkClick();
    EXPECT_EQ(QDialog::Rejected, form.result());
    // The notice may arrive later, so events are pumped until it does. The bar separates a
    // notice's header from its text.
    EXPECT_TRUE(PumpUntil([] { return notices().join(u'\n').endsWith(QStringLiteral("|Необходимо указать банк")); }))
        << notices().join(u'\n').toStdString();
}

TEST_F(OrgsBookTest, TheListFiltersAndShowsAccounts)
{
    // Organisation 2 is a branch of 1, organisation 3 is a supplier in a group, and organisation 4
    // is switched off; the filter cases below depend on these links.
    exec(QStringLiteral("insert into orgs_groups (id, name) values (3, 'Опт')"));
    exec(QStringLiteral("insert into orgs (id, name, is_storage, inn, main_nds_type) values (1, 'Головная аптека', 1, '7701', 1)"));
    exec(QStringLiteral("insert into orgs (id, name, is_storage, id_parent_org, inn) values (2, 'Аптека №2', 1, 1, '7702')"));
    exec(QStringLiteral("insert into orgs (id, name, is_in_orgs, id_orgs_groups, inn, main_nds_type) "
                        "values (3, 'Поставщик Фарм', 1, 3, '5001', 2)"));
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, isdisabled) values (4, 'Старый покупатель', 1, 1)"));
    exec(QStringLiteral("insert into cities (id, name) values (2, 'Тверь')"));
    exec(QStringLiteral("insert into banks (id, name, corr_account, id_cities) values (5, 'Банк', '30101', 2)"));
    exec(QStringLiteral("insert into orgs_accounts (id, id_orgs, account, id_banks) values (40, 1, '40702', 5)"));
    exec(QStringLiteral("insert into orgs_accounts (id, id_orgs, account, id_banks) values (41, 1, '40703', 5)"));
    // Done last because the organisation and its accounts refer to each other: account 41 has to
    // exist before it can be the default.
    exec(QStringLiteral("update orgs set id_account_default = 41 where id = 1"));

    auto* form = CreateRefForm<tR7RefOrgsForm>();
    form->resize(1100, 600);
    form->show();
    // Being active is not enough, as an opening may still be under way; the same condition is used
    // again after each change of filter.
    const auto filled = [&] { return !form->Opening() && form->Table() && form->Table()->Active(); };
    ASSERT_TRUE(PumpUntil(filled, 20000));
    EXPECT_EQ(QStringLiteral("Организации"), form->windowTitle());
    // The default filter keeps switched-off organisations out.
    EXPECT_EQ(3, form->Table()->RecordCount());
    ASSERT_TRUE(form->FindRec(QStringLiteral("1")));
    // The accounts follow the current organisation and open after it, so they need a wait of their
    // own.
    ASSERT_TRUE(PumpUntil([&] { return form->TableDetail() && form->TableDetail()->Active(); }, 5000));
    EXPECT_EQ(2, form->TableDetail()->RecordCount());
    EXPECT_EQ(QStringLiteral("Банк"), form->TableDetail()->FieldByName(QStringLiteral("NAME_BANK"))->AsString());
    EXPECT_EQ(QStringLiteral("Тверь"), form->TableDetail()->FieldByName(QStringLiteral("NAME_BANK_CITY"))->AsString());
    EXPECT_FALSE(form->TableDetail()->FieldByName(QStringLiteral("ID_BANKS"))->Visible());
    // Flags are shown as "V" when set and as blank otherwise, and coded types as words, so the
    // display text is compared, not the value.
    EXPECT_EQ(QStringLiteral("V"), form->Table()->FieldByName(QStringLiteral("IS_STORAGE"))->DisplayText());
    EXPECT_EQ(QStringLiteral("С НДС"), form->Table()->FieldByName(QStringLiteral("MAIN_NDS_TYPE"))->DisplayText());
    EXPECT_EQ(QString(), form->Table()->FieldByName(QStringLiteral("IS_IN_ORGS"))->DisplayText().trimmed());
    // The client secret must not even be a field of the list's dataset; hiding the column would
    // not satisfy this check.
    EXPECT_EQ(nullptr, form->Table()->FindField(QStringLiteral("MDLP_CLIENT_SECRET")));
    PumpEvents(200);
    saveShot(form, "orgs30-list.png");

    struct Case
    {
        QString filterString;  // six lines
        QStringList ids;
    };
    // The first line is a word from the name, the second a chosen head organisation, the fourth
    // and fifth the typed head and group, and the sixth the start of the INN. "77" finds 7701 and
    // 7702, thus organisations 1 and 2. "головн" finds 2, because it is compared with the name of
    // the parent. Lower case matches capitals.
    const QList<Case> cases = {
        {"\r\n0\r\n0\r\n\r\n\r\n77", {"1", "2"}},
        {"\r\n0\r\n0\r\nголовн\r\n\r\n", {"2"}},         // the head organisation typed, not chosen
        {"\r\n1\r\n0\r\n\r\n\r\n", {"2"}},               // the head organisation chosen
        {"\r\n0\r\n0\r\n\r\n\r\n", {"1", "2", "3"}},
        {"\r\n0\r\n0\r\n\r\nоп\r\n", {"3"}},             // the group typed
        {"фарм\r\n0\r\n0\r\n\r\n\r\n", {"3"}},
    };
    for (const Case& c : cases) {
        form->SetFilterString(c.filterString);
        // Setting the filter string does not replace the opening: the list is opened again
        // explicitly, and the wait below covers it.
        form->Open();
        ASSERT_TRUE(PumpUntil(filled, 10000)) << notices().join(u'\n').toStdString() << form->PreparedSQL().toStdString();
        QStringList ids;
        for (form->Table()->First(); !form->Table()->Eof(); form->Table()->Next())
            ids << form->Table()->FieldByName(QStringLiteral("ID"))->AsString();
        // Sorting makes the comparison independent of the order in which the list shows its rows.
        ids.sort();
        EXPECT_EQ(c.ids, ids) << c.filterString.toStdString();
        // Index 5 is the INN line, the one part of the string checked here for coming back
        // unchanged.
        EXPECT_EQ(c.filterString.section(QStringLiteral("\r\n"), 5, 5),
                  form->GetFilterString().section(QStringLiteral("\r\n"), 5, 5));
    }
    delete form;
}

// The questionnaire: a report file says reports are not in this build; "Редактировать" opens the
// script editor when its window is registered and says the function is missing otherwise.
TEST_F(OrgsBookTest, TheQuestionnaireSaysWhatIsMissing)
{
    exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (1, 'Поставщик', 1)"));
    std::unique_ptr<tR7RefOrgsForm> form(CreateRefForm<tR7RefOrgsForm>());
    TMyDBIniFile ini(nullptr, *DM->Ini());
    // The report extension is recognised in either case and with or without editing. The script
    // file with editing reaches the editor branch, whose window is not there.
    const struct {
        const char* script;
        bool edit;
        const char* notice;
    } cases[] = {
        {"anketa.FR3", false, "Отчёты в этой сборке программы недоступны: anketa.FR3"},
        {"anketa.fr3", true, "Отчёты в этой сборке программы недоступны: anketa.fr3"},
        {"anketa.pas", true, "Функция недоступна в данном проекте."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The setting is changed while the form already exists, so the click has to read the
        // current name each time.
        ini.WriteString(QStringLiteral("orgs"), QStringLiteral("orgs_anketa_varname"), QString::fromUtf8(c.script));
        form->BtnAnketaClick(c.edit);
        const QString expected = QString::fromUtf8(c.notice);
        // The comparison is case-sensitive, so the notice for "anketa.FR3" cannot pass for the one
        // expected for "anketa.fr3"; every case has to produce its own.
        EXPECT_TRUE(PumpUntil([&] { return notices().join(u'\n').endsWith(expected); })) << notices().join(u'\n').toStdString();
    }
}

// The per-organisation parameter dialogs of the exchange are reached through their registered
// editors: an item without one stays disabled, and only administrators get the items at all.
TEST_F(OrgsBookTest, AutomationItemsOpenTheRegisteredParameterDialogs)
{
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs) values (7, 'Покупатель', 1)"));
    struct TCall
    {
        QWidget* Parent = nullptr;
        qint64 Org = 0;
    };
    // The registered editor is not removed at the end of the test, so it shares ownership of the
    // list instead of referring to a local variable.
    auto calls = std::make_shared<QList<TCall>>();
    RegisterOrgParamsEditor(QStringLiteral("EditOrgExportInvoicesParams"),
                            [calls](QWidget* Parent, qint64 Org) { calls->append({Parent, Org}); });
    // Stands for an editor that fails, to see that the exception does not leave the menu action.
    RegisterOrgParamsEditor(QStringLiteral("EditOrgImportInvoicesParams"),
                            [](QWidget*, qint64) { throw Exception(QStringLiteral("Модуль обмена не подключён")); });
    // Set before the form is created, so the form sees an administrator from the start.
    user->Admin = true;
    std::unique_ptr<tR7RefOrgsForm> form(CreateRefForm<tR7RefOrgsForm>());
    form->resize(1000, 500);
    form->show();
    ASSERT_TRUE(PumpUntil([&] { return !form->Opening() && form->Table() && form->Table()->Active(); }, 20000));
    ASSERT_TRUE(form->FindRec(QStringLiteral("7")));
    // The menu items have the registration names as their object names, which ties an item to its
    // editor.
    auto item = [&](const char* name) { return form->pmAuto->findChild<QAction*>(QLatin1String(name)); };
    QAction* exportItem = item("EditOrgExportInvoicesParams");
    QAction* importItem = item("EditOrgImportInvoicesParams");
    QAction* refusalItem = item("EditOrgExportRefusalParams");
    ASSERT_TRUE(exportItem && importItem && refusalItem);
    EXPECT_EQ(exportItem->text(), QStringLiteral("Параметры экспорта накладных данному контрагенту"));
    EXPECT_EQ(form->pmAuto->actions().indexOf(importItem), 0);
    EXPECT_TRUE(exportItem->isEnabled());
    // No editor was registered under this name, so the item exists but cannot be used.
    EXPECT_FALSE(refusalItem->isEnabled());

    exportItem->trigger();
    ASSERT_EQ(calls->size(), 1);
    EXPECT_EQ(calls->at(0).Org, 7);
    EXPECT_EQ(calls->at(0).Parent, form.get());
    // The editor's failure is a notice; the list stays.
    importItem->trigger();
    EXPECT_TRUE(PumpUntil([&] { return notices().join(u'\n').contains(QStringLiteral("Модуль обмена не подключён")); }));

    // The window with its automation menu open.
    PumpEvents(200);
    // The menu was not popped up, so it is given its full size by hand before it is grabbed.
    form->pmAuto->resize(form->pmAuto->sizeHint());
    const QPixmap window = form->grab(), menu = form->pmAuto->grab();
    const QPoint at = form->BtnAuto->mapTo(form.get(), QPoint(0, form->BtnAuto->height()));
    // The canvas covers both pictures: with a window 1000 wide, a button at 900 and a menu 300
    // wide, it becomes 1200 wide.
    QPixmap shot(qMax(window.width(), at.x() + menu.width()), qMax(window.height(), at.y() + menu.height()));
    shot.fill(Qt::white);
    {
        // The scope ends the painter before the pixmap is saved.
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, window);
        painter.drawPixmap(at, menu);
    }
    const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
    // The picture is written only when the variable names a folder; the checks run either way.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        shot.save(folder + QStringLiteral("/orgs-exchange-items.png"));
    }

    user->Admin = false;
    // A new form is needed to see the rights of a plain user. The export editor is still
    // registered, so the disabled item is due to the missing administrator right.
    std::unique_ptr<tR7RefOrgsForm> plain(CreateRefForm<tR7RefOrgsForm>());
    EXPECT_FALSE(plain->pmAuto->findChild<QAction*>(QStringLiteral("EditOrgExportInvoicesParams"))->isEnabled());
}

// A code that another organisation has: the notice says so in Russian under a header a user
// reads, the card comes back with what was typed, and the next new card starts empty.
TEST_F(OrgsBookTest, ADuplicateCodeIsRefusedInWordsAUserReadsAndTheNextCardIsEmpty)
{
    exec(QStringLiteral("insert into orgs (id, name) values (5, 'Альфа')"));
    std::unique_ptr<tR7RefOrgsForm> form(CreateRefForm<tR7RefOrgsForm>());
    form->show();
    ASSERT_TRUE(PumpUntil([&] { return !form->Opening() && form->Table() && form->Table()->Active(); }, 20000));
    QStringList cards;
    // The first two steps serve one add: the refused card and its return. The third serves the
    // second add.
    TOrgsModalAnswers answers({
        [&](QDialog* d) {
            card(d)->EditName->setText(QStringLiteral("Бета"));
            card(d)->EditID->setText(QStringLiteral("5"));
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            cards << card(d)->EditName->text() + u'/' + card(d)->EditID->text();
            return int(QDialog::Rejected);
        },
        [&](QDialog* d) {
            cards << card(d)->EditName->text() + u'/' + card(d)->EditID->text();
            return int(QDialog::Rejected);
        },
    });
    form->ActionAdd->trigger();
    // The whole list is compared, so the refusal must give exactly one notice, with the field's
    // caption and the typed code in it.
    EXPECT_EQ(QStringList({QStringLiteral("Запись не сохранена|Запись с таким значением поля «Код» (5) уже есть. "
                                          "Укажите другое значение.")}),
              notices());
    form->ActionAdd->trigger();
    // "Бета/5" is the returned card with its input kept, and the bare "/" is a new card with both
    // name and code empty.
    EXPECT_EQ(QStringList({QStringLiteral("Бета/5"), QStringLiteral("/")}), cards);
    // The refused record left nothing in the table.
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from orgs")).toInt());
}

// "Глоссарий" opens the single glossary window on the current organisation.
TEST_F(OrgsBookTest, GlossaryOpensOnTheCurrentOrganisation)
{
    exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (6, 'Поставщик Фарм', 1)"));
    std::unique_ptr<tR7RefOrgsForm> form(CreateRefForm<tR7RefOrgsForm>());
    form->Open();
    ASSERT_TRUE(PumpUntil([&] { return !form->Opening() && form->Table() && form->Table()->Active(); }, 20000));
    ASSERT_TRUE(form->BtnGlossary->isVisible());
    // The glossary takes its organisation from the current row, so the row is located before the
    // action is triggered.
    ASSERT_TRUE(form->FindRec(QStringLiteral("6")));
    form->BtnGlossary->trigger();
    ASSERT_TRUE(GlossaryForm());
    EXPECT_EQ(gtOrg, GlossaryForm()->GlossaryType());
    EXPECT_EQ(QStringLiteral("6"), GlossaryForm()->ID());
    // The window belongs to no local object and is reached through a global function, so it is
    // deleted here to keep it out of later tests.
    delete GlossaryForm();
}
