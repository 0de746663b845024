// The managers and contact types books, and what the clients' units register at start.
#include "clients/ClientsRegistration.h"
#include "clients/r7RefContactTypesUnit.h"
#include "clients/r7RefElementContactTypesUnit.h"
#include "clients/r7RefElementManagersUnit.h"
#include "clients/r7EditManagersUnit.h"
#include "clients/r7EditContactTypesUnit.h"
#include "clients/r7RefManagersUnit.h"
#include "clients/tests/ClientsFixture.h"
#include "gui/kmFormRegistry.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

using ClientsBooksTest = ClientsTest;

TEST_F(ClientsBooksTest, WithoutTheEditRightTheListsOnlyShow)
{
    // Refused names the rights the test user lacks, so an empty list grants both. The refused pass
    // runs first, the allowed one second.
    for (bool allowed : {false, true}) {
        user->Refused = allowed ? QStringList() : QStringList({QStringLiteral("REF:MANAGERS:EDIT"), QStringLiteral("REF:CONTACTTYPES:EDIT")});
        // The windows are built anew in each pass, after Refused is set: the managers window
        // applies its edit right in FormCreate, so a later change of Refused would not reach the
        // actions of a window already built.
        std::unique_ptr<Tr7RefForm> managers(CreateRefForm<tr7RefManagersForm>(nullptr));
        std::unique_ptr<Tr7RefForm> types(CreateRefForm<tr7RefContactTypesForm>(nullptr));
        EXPECT_EQ(QStringLiteral("Менеджеры"), managers->windowTitle());
        EXPECT_EQ(QStringLiteral("Типы контактов"), types->windowTitle());
        for (Tr7RefForm* f : {managers.get(), types.get()})
            for (QAction* a : {f->ActionAdd, f->ActionUpdate, f->ActionDelete}) {
                EXPECT_EQ(allowed, a->isEnabled()) << a->text().toStdString();
                EXPECT_EQ(allowed, a->isVisible());
            }
        // Bites in the refused pass only. When allowed is true the condition is false whatever
        // ActionJoin shows.
        EXPECT_FALSE(!allowed && managers->ActionJoin->isVisible());
    }
}

TEST_F(ClientsBooksTest, AManagerIsAnAgentRowWithItsActivity)
{
    // A client that is no agent. It must stay out of the manager book, so the count over SQLText()
    // further down is 1, the new manager, and not 2.
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs) values (1, 'Клиент', 1)"));
    auto* e = CreateRefElement<tr7RefElementManagers>(&owner);
    {
        // The handler stands in for the user: it gets the dialog, fills it and returns the result
        // the modal call should yield. The inner braces end this answer before the next dialog
        // brings its own.
        TModalAnswers answers({[](QDialog* d) {
            auto* f = qobject_cast<TEditManagersForm*>(d);
            f->EditName->setText(QStringLiteral("Новый менеджер"));
            f->CheckIsEnabled->setChecked(true);
            f->EditDateDisabled->setDate(QDate(2024, 5, 1));
            return int(QDialog::Accepted);
        }});
        ASSERT_TRUE(e->InsertDialog());
    }
    const qint64 id = e->IDInt();
    QVariantList row = values(QStringLiteral("select is_agent, isdisabled, date_disabled from orgs where id = :id"), {id});
    EXPECT_EQ(1, row[0].toInt());
    // The box says enabled while the column says disabled, so the value is turned round on the
    // way: ticked gives 0 here, unticked gives 1 after the update. The date is stored for an
    // enabled manager too.
    EXPECT_EQ(0, row[1].toInt());
    EXPECT_EQ(QDate(2024, 5, 1), row[2].toDateTime().date());
    {
        TModalAnswers answers({[](QDialog* d) {
            auto* f = qobject_cast<TEditManagersForm*>(d);
            EXPECT_EQ(QDate(2024, 5, 1), f->EditDateDisabled->date());
            f->CheckIsEnabled->setChecked(false);
            // The editor's minimum date stands for no date, and the update turns it into null in
            // date_disabled.
            f->EditDateDisabled->setDate(f->EditDateDisabled->minimumDate());
            return int(QDialog::Accepted);
        }});
        ASSERT_TRUE(e->UpdateDialog());
    }
    row = values(QStringLiteral("select isdisabled, date_disabled from orgs where id = :id"), {id});
    EXPECT_EQ(1, row[0].toInt());
    EXPECT_TRUE(row[1].isNull());
    // The manager book lists agents only; its chooser opens on the active ones.
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from (") + e->SQLText() + u')').toInt());
    // The manager disabled above still counts in SQLText(), so hiding disabled rows is left to
    // this default filter of the chooser.
    EXPECT_TRUE(e->GetDefaultSelectFilterActions().contains(QStringLiteral("FILTERISDISABLEDNOT")));

    auto* types = CreateRefElement<tr7RefElementContactTypes>(&owner);
    TModalAnswers answers({[](QDialog* d) {
        auto* f = qobject_cast<TEditContactTypesForm*>(d);
        f->EditName->setText(QStringLiteral("Визит"));
        f->CheckIsEnabled->setChecked(false);
        return int(QDialog::Accepted);
    }});
    ASSERT_TRUE(types->InsertDialog());
    EXPECT_EQ(1, value(QStringLiteral("select isdisabled from contact_types where name = 'Визит'")).toInt());
}

TEST(ClientsRegistrations, RightsAndWindowsAreRegistered)
{
    // Fills the registries that FindAccessRight and FindFormClass look in. Neither lookup needs a
    // database, hence a plain TEST without the fixture.
    RegisterClients();
    for (const char* key : {"REF:CLUBMANS", "REF:CLUBMANS:EDIT", "REF:CLUBMANS:EDIT:MANAGER", "REF:CLUBMANS:DELETE",
                            "REF:MANAGERS", "REF:MANAGERS:EDIT", "REF:CONTACTTYPES", "REF:CONTACTTYPES:EDIT",
                            "OPER:CONTACTS", "OPER:CONTACTS:EDIT"}) {
        const std::optional<TAccessRight> right = FindAccessRight(QLatin1String(key));
        // An ASSERT, because the next line reads through the optional, which must not be empty.
        ASSERT_TRUE(right.has_value()) << key;
        EXPECT_TRUE(right->DefaultValue) << key;
    }
    for (const char* form : {"tR7RefClubMansForm", "TContactsForm", "tr7RefManagersForm", "tr7RefContactTypesForm"})
        EXPECT_NE(nullptr, FindFormClass(QLatin1String(form))) << form;
}
