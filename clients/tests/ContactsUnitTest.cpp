// The contacts window: its query against a fixture, the display texts, the background load, the
// single-row refresh and the editing actions.
#include "clients/ClientsControls.h"
#include "clients/ContactsQuery.h"
#include "clients/ContactsUnit.h"
#include "clients/EditContactUnit.h"
#include "clients/tests/ClientsFixture.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmComboEdit.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmWaitUnit1.h"
#include "shell/IniUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "testkit/PumpUntil.h"
#include "testkit/RefusingTrigger.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSemaphore>
#include <QTime>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <atomic>

// Seeds contacts whose own manager differs from their client's manager, so that filters on the one
// and on the other select different rows. ids() runs the window's query directly, while
// openWindow() and rows() go through the window itself. Windows live in the windows vector, and a
// test that makes one by hand must add it there.
class ContactsTest : public ClientsTest
{
protected:
    void SetUp() override
    {
        ClientsTest::SetUp();
        exec(QStringLiteral("insert into orgs (id, name, is_agent) values (100, 'Менеджер Один', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_agent) values (101, 'Другой', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_curator) values (200, 'Куратор', 1)"));
        // Client 1 has manager 100 and curator 200. Client 2, below, has manager 101 and no
        // curator.
        exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, id_manager, id_curator, telephone) "
                            "values (1, 'Клиент Один', 1, 100, 200, '111')"));
        exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, id_manager) values (2, 'Клиент Два', 1, 101)"));
        exec(QStringLiteral("insert into contact_types (id, name) values (300, 'Звонок')"));
        exec(QStringLiteral("insert into out_orgs_contracts (id, date_start, days_end, time_start) "
                            "values (400, '2024-03-01', 30, '09:15')"));
        // The fields follow the column list of the insert below: id, date, time, client, own
        // manager, type, text, parent, contract. Contact 10 has manager 101 though its client has
        // 100, and contact 11 the other way round. Contact 13 has no manager and is a follow-up of
        // 10.
        const char* rows[] = {
            "(10, '2024-03-05', '14:30', 1, 101, 300, 'позвонить', null, null)",
            "(11, '2024-03-06', null, 2, 100, null, 'встреча', null, 400)",
            "(12, '2024-03-07', null, 2, 101, null, 'письмо', null, null)",
            "(13, '2024-03-08', null, 1, null, null, 'повтор', 10, null)",
        };
        for (const char* r : rows)
            exec(QStringLiteral("insert into contacts (id, date_doc, time_doc, id_orgs, id_manager, id_contact_types, info, "
                                "id_parent, id_out_orgs_contracts) values ") + QString::fromUtf8(r));
        // A row in contacts_check is what makes a contact done. 12 is the one done contact here,
        // and the other three are open.
        exec(QStringLiteral("insert into contacts_check (id, info_result) values (12, 'отправлено')"));
    }
    // The ids the filter selects, sorted or in the statement's order.
    QList<qint64> ids(const TContactsFilter& Filter, bool Sorted = true)
    {
        const TContactsQuery q = BuildContactsQuery(Filter, ContactsSelectText(*dm));
        TFbTransaction tr(&db());
        tr.setParams(false, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery query(&tr);
        query.setSQL(q.SQL());
        // ParamNames and ParamValues run in parallel: the value at an index belongs to the name at
        // the same index.
        for (int i = 0; i < q.ParamNames.size(); ++i)
            query.setParam(q.ParamNames[i], q.ParamValues[i]);
        QList<qint64> result;
        for (query.execute(); !query.eof(); query.next())
            result << query.value(QStringLiteral("ID")).toLongLong();
        // Without sorting, the statement's own order is kept. The test of the held loader needs
        // that order to compare with the window's.
        if (Sorted)
            std::sort(result.begin(), result.end());
        return result;
    }
    // Just the status, the period, the typed client and the order of Setup reach the window. The
    // other fields of the filter, such as ManagerID, are not carried over.
    TContactsForm* openWindow(TContactsFilter Setup = {})
    {
        auto* form = new TContactsForm(nullptr);
        // The vector owns the window, so a close must not delete it too.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        windows.emplace_back(form);
        // The enum value serves as the list index, so the two orders must agree: All is index 0
        // and open contacts are index 1.
        form->EditStatus->setCurrentIndex(int(Setup.Status));
        SetOptionalDate(form->EditMindate, Setup.MinDate);
        SetOptionalDate(form->EditMaxDate, Setup.MaxDate);
        form->EditOrg->setText(Setup.OrgText);
        form->EditOrder->setCurrentIndex(Setup.OrderReverse ? 1 : 0);
        // The first argument is the contact to make current, 0 for none. The second asks for a
        // full load in the background, while false, as used further down, rereads that one
        // contact.
        form->Open(0, true);
        // An EXPECT, since the ASSERT macros of GoogleTest return without a value and cannot stand
        // in a function that returns one.
        EXPECT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
        return form;
    }
    QList<qint64> rows(TContactsForm* Form, bool Sorted = true)
    {
        QList<qint64> result;
        TClientDataSet* t = Form->Table();
        if (!t->Active())
            return result;
        const int keep = t->RecNo();
        for (t->First(); !t->Eof(); t->Next())
            result << t->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong();
        // The walk moves the current record, so it is put back. Tests read CurrentID() right after
        // rows() and count on that.
        t->SetRecNo(keep);
        if (Sorted)
            std::sort(result.begin(), result.end());
        return result;
    }
    void TearDown() override
    {
        // Windows store settings in the application's ini file as they close, and the base
        // TearDown frees that file, so the windows have to go first.
        windows.clear();
        ClientsTest::TearDown();
    }
    std::vector<std::unique_ptr<TContactsForm>> windows;
};

TEST_F(ContactsTest, TheManagerFilterLooksAtTheContactTheClientOrBoth)
{
    // For manager 100, contact 11 matches by its own manager, 10 and 13 by the manager of client
    // 1. With both boxes off the result is the same as with both on. "Другой" by client gives 11
    // and 12, as client 2 has manager 101, and leaves out 10, where 101 is only the contact's own
    // manager.
    const struct { qint64 Manager; const char* Text; bool Own; bool Org; QList<qint64> Expected; } cases[] = {
        {100, "", true, true, {10, 11, 13}},
        {100, "", true, false, {11}},
        {100, "", false, true, {10, 13}},
        {100, "", false, false, {10, 11, 13}},
        {0, "Один", true, true, {10, 11, 13}},
        {0, "Один", true, false, {11}},
        {0, "Другой", false, true, {11, 12}},
        {0, "нет такого", true, true, {}},
    };
    for (const auto& c : cases) {
        TContactsFilter f;
        // The default status takes open contacts alone, which would hide the done contact 12 from
        // the "Другой" case.
        f.Status = TContactsStatus::All;
        f.ManagerID = c.Manager;
        f.ManagerText = QString::fromUtf8(c.Text);
        f.CheckManager = c.Own;
        f.CheckManagerOrg = c.Org;
        EXPECT_EQ(c.Expected, ids(f)) << c.Manager << c.Text << c.Own << c.Org;
    }
}

TEST_F(ContactsTest, StatusPeriodsAndOtherFilters)
{
    const QDate today = QDate::currentDate();
    // An empty change gives the default filter, open contacts. The date bounds are inclusive: 6 to
    // 7 March finds 11 and 12. The done mark of 12 was inserted without a date and counts as made
    // today. An open contact has no completion date, so a completion period leaves none of them.
    const struct { const char* Name; std::function<void(TContactsFilter&)> Set; QList<qint64> Expected; } cases[] = {
        {"not done", [](TContactsFilter&) {}, {10, 11, 13}},
        {"done", [](TContactsFilter& f) { f.Status = TContactsStatus::Done; }, {12}},
        {"done today", [&](TContactsFilter& f) { f.Status = TContactsStatus::Done; f.MinDateCC = today; f.MaxDateCC = today; }, {12}},
        {"done before", [&](TContactsFilter& f) { f.Status = TContactsStatus::Done; f.MaxDateCC = today.addDays(-1); }, {}},
        {"not done with a completion period", [&](TContactsFilter& f) { f.MinDateCC = today.addDays(-30); }, {}},
        {"period", [](TContactsFilter& f) { f.MinDate = QDate(2024, 3, 6); f.MaxDate = QDate(2024, 3, 7); f.Status = TContactsStatus::All; }, {11, 12}},
        {"client", [](TContactsFilter& f) { f.OrgID = 2; }, {11}},
        {"client typed", [](TContactsFilter& f) { f.OrgText = QStringLiteral("Один"); }, {10, 13}},
        {"curator", [](TContactsFilter& f) { f.CuratorID = 200; }, {10, 13}},
        {"curator typed", [](TContactsFilter& f) { f.CuratorText = QStringLiteral("Кура"); }, {10, 13}},
        {"contact type", [](TContactsFilter& f) { f.ContactTypeID = 300; }, {10}},
        {"contact type typed", [](TContactsFilter& f) { f.ContactTypeText = QStringLiteral("Звон"); }, {10}},
    };
    for (const auto& c : cases) {
        // A fresh filter for each case, so that a condition does not leak into the next one.
        TContactsFilter f;
        c.Set(f);
        EXPECT_EQ(c.Expected, ids(f)) << c.Name;
    }
}

TEST_F(ContactsTest, IdsAbove32BitsFilterAndLocate)
{
    // These ids are past 2147483647, the largest signed 32-bit value. Cut to an int, 3000000001
    // would become -1294967295 and match nothing.
    exec(QStringLiteral("insert into orgs (id, name, is_agent) values (3000000002, 'Дальний менеджер', 1)"));
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, id_manager) values (3000000001, 'Дальний', 1, 3000000002)"));
    exec(QStringLiteral("insert into contacts (id, date_doc, id_orgs) values (3000000003, '2024-03-09', 3000000001)"));
    TContactsFilter f;
    f.OrgID = 3000000001;
    // The contact has no manager of its own, so the match comes through the manager of its client.
    f.ManagerID = 3000000002;
    EXPECT_EQ(QList<qint64>({3000000003}), ids(f));
    TContactsFilter setup;
    setup.Status = TContactsStatus::All;
    TContactsForm* form = openWindow(setup);
    exec(QStringLiteral("update contacts set info = 'далеко' where id = 3000000003"));
    form->Open(3000000003, false);
    // The cast makes the sought value a 64-bit one, like the column.
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), qint64(3000000003)));
    EXPECT_EQ(QStringLiteral("далеко"), form->Table()->FieldByName(QStringLiteral("INFO"))->AsString());
}

TEST(ContactsTexts, ParentAndContractTime)
{
    // Both helpers are plain functions of their arguments, hence no fixture. The text is built
    // from date, time and information, and a part that is missing takes its separator with it.
    EXPECT_EQ(QStringLiteral("05/03/2024 14:30: позвонить"),
              ContactParentText(10, QDate(2024, 3, 5), QTime(14, 30), QStringLiteral("позвонить")));
    // A time of 00:00 counts as no time, and an empty text drops the colon.
    EXPECT_EQ(QStringLiteral("05/03/2024"), ContactParentText(10, QDate(2024, 3, 5), QTime(0, 0), QString()));
    // The first argument is the parent's id. When it is null there is no parent, and the text is
    // empty although the other values are filled.
    EXPECT_EQ(QString(), ContactParentText(QVariant(), QDate(2024, 3, 5), QTime(14, 30), QStringLiteral("x")));
    // One missing end keeps the dash, so the reader sees which side is open. With both missing the
    // text is empty rather than a lone dash.
    const struct { QVariant Start, End; const char* Text; } cases[] = {
        {QTime(9, 15), QTime(10, 0), "09:15 - 10:00"},
        {QTime(9, 15), QVariant(), "09:15 - "},
        {QVariant(), QTime(10, 0), " - 10:00"},
        {QVariant(), QVariant(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.Text), ContactTimeContractText(c.Start, c.End));
}

TEST_F(ContactsTest, TheWindowLoadsShowsTextsAndKeepsOrDropsARefreshedRow)
{
    TContactsFilter setup;
    setup.Status = TContactsStatus::All;
    setup.OrgText = QStringLiteral("Один");
    TContactsForm* form = openWindow(setup);
    ASSERT_EQ(QList<qint64>({10, 13}), rows(form));
    // The other order makes the latest contact current: the last row here.
    EXPECT_EQ(13, form->CurrentID());
    // The current row is 13, whose parent is 10, so this is the date, time and text of contact 10
    // put together for display.
    EXPECT_EQ(QStringLiteral("05/03/2024 14:30: позвонить"),
              form->Table()->FieldByName(QStringLiteral("TEXT_PARENT"))->DisplayText());

    // An edited contact that still matches stays; one that no longer matches goes.
    exec(QStringLiteral("update contacts set info = 'новое' where id = 10"));
    form->Open(10, false);
    EXPECT_EQ(QList<qint64>({10, 13}), rows(form));
    form->Table()->Locate(QStringLiteral("ID"), 10);
    EXPECT_EQ(QStringLiteral("новое"), form->Table()->FieldByName(QStringLiteral("INFO"))->AsString());
    // Contact 10 now belongs to "Клиент Два", which the typed "Один" does not match, so rereading
    // that row has to take it out of the window.
    exec(QStringLiteral("update contacts set id_orgs = 2 where id = 10"));
    form->Open(10, false);
    EXPECT_EQ(QList<qint64>({13}), rows(form));

    TContactsFilter reverse;
    reverse.Status = TContactsStatus::All;
    reverse.OrderReverse = true;
    TContactsForm* other = openWindow(reverse);
    // The latest contact is current in this order too, though it is now the first row and not the
    // last.
    EXPECT_EQ(13, other->CurrentID());
    other->resize(1100, 500);
    saveShot(other, "c54a-contacts.png");
}

TEST_F(ContactsTest, ACopyClosesTheOldContactWhenAsked)
{
    TContactsFilter setup;
    setup.Status = TContactsStatus::All;
    TContactsForm* form = openWindow(setup);
    form->Table()->Locate(QStringLiteral("ID"), 11);
    // The first pass closes the old contact and leaves the box ticked for the next dialog, the
    // second pass finds it ticked and clears it. The order matters: reversed, the remembered state
    // could not be told from the one set here.
    for (bool closeOld : {true, false}) {
        bool shownTicked = !closeOld;
        TModalAnswers answers({[&](QDialog* d) {
            auto* f = qobject_cast<TEditContactForm*>(d);
            // isVisibleTo asks whether the box would show when the dialog does, so the answer does
            // not depend on the dialog being on screen.
            EXPECT_TRUE(f->CheckCloseOld->isVisibleTo(f));
            shownTicked = f->CheckCloseOld->isChecked();
            // A copy takes today's date instead of the 6 March of contact 11, but keeps its text.
            EXPECT_EQ(QDate::currentDate(), f->EditDateDoc->date());
            EXPECT_EQ(QStringLiteral("встреча"), f->EditInfo->toPlainText());
            f->CheckCloseOld->setChecked(closeOld);
            f->CheckTimeDoc->setChecked(true);
            f->EditTimeDoc->setTime(QTime(0, 0));
            return int(QDialog::Accepted);
        }});
        // The pass before added a copy and reloaded the rows, which may have moved the current
        // record, so 11 is sought again.
        form->Table()->Locate(QStringLiteral("ID"), 11);
        form->ActionAddParentExecute();
        // The action starts a background load. It has to end before the next pass works on the
        // table.
        ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
        // The answers object is new in each pass, so its count starts from zero and covers this
        // pass alone.
        EXPECT_EQ(1, answers.Asked);
        if (!closeOld)
            EXPECT_TRUE(shownTicked);  // the last state is kept on the workstation
    }
    // The mark comes from the first pass. The second, with the box cleared, neither removes it nor
    // writes another text.
    EXPECT_EQ(QStringLiteral("[перенос]"), value(QStringLiteral("select info_result from contacts_check where id = 11")).toString());
    // Both copies have parent 11. Ordered by id, the first one is that of the pass which closed
    // the old contact.
    const QVariantList copy = values(QStringLiteral("select first 1 id_parent, time_doc, id_orgs, id_manager from contacts "
                                                    "where id_parent = 11 order by id"));
    EXPECT_EQ(11, copy[0].toLongLong());
    EXPECT_EQ(QTime(0, 0), copy[1].toTime());  // a copy keeps a ticked 00:00
    EXPECT_EQ(2, copy[2].toLongLong());
    EXPECT_EQ(100, copy[3].toLongLong());  // the contact's own manager, not the client's
    EXPECT_EQ(2, value(QStringLiteral("select count(*) from contacts where id_parent = 11")).toInt());
}

TEST_F(ContactsTest, ACopyThatTheDatabaseRefusesLeavesTheOldContactOpen)
{
    TContactsFilter setup;
    setup.Status = TContactsStatus::All;
    TContactsForm* form = openWindow(setup);
    // While this object lives the database refuses to insert a contact with parent 11, and that is
    // just the copy made below. Other inserts still pass, so the failure hits after the dialog is
    // accepted and at the copy itself.
    const TRefusingTrigger refuse(db(), QStringLiteral("contacts"), QStringLiteral("insert"), QStringLiteral("new.id_parent = 11"));
    TModalAnswers answers({[&](QDialog* d) {
        qobject_cast<TEditContactForm*>(d)->CheckCloseOld->setChecked(true);
        return int(QDialog::Accepted);
    }});
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 11));
    // The error has to leave the action for message() to catch it. If the action swallowed it, the
    // text would be "(no error)" and the next check would fail.
    const QString refused = message([form] { form->ActionAddParentExecute(); });
    EXPECT_TRUE(refused.contains(TRefusingTrigger::Message())) << refused.toStdString();
    EXPECT_EQ(1, answers.Asked);
    // The old contact is not marked moved, and no copy stands.
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from contacts_check where id = 11")).toInt());
    // The mark on the old contact and the insert of the copy stand or fall together. A mark
    // without a copy would drop the contact from the open list with nothing to follow it.
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from contacts where id_parent = 11")).toInt());
}

TEST_F(ContactsTest, AddingStoresNoTimeForMidnightAndTheMarkOpensAndCloses)
{
    TContactsFilter setup;
    setup.Status = TContactsStatus::All;
    TContactsForm* form = openWindow(setup);
    {
        TModalAnswers answers({[](QDialog* d) {
            auto* f = qobject_cast<TEditContactForm*>(d);
            // The box is ticked but no time is entered, and time_doc still comes out null below.
            // The copy test differs: there a ticked 00:00 is stored.
            f->CheckTimeDoc->setChecked(true);
            SetComboEditID(f->EditOrg, 1);
            // The client's manager comes with the client; the phones show.
            EXPECT_EQ(100, ComboEditID(f->EditManager));
            EXPECT_EQ(QStringLiteral("111\n\n"), f->EditTelephone->toPlainText());
            // The blanks at both ends are cut off on saving. The select below finds the contact by
            // the trimmed text.
            f->EditInfo->setPlainText(QStringLiteral("  новый  "));
            return int(QDialog::Accepted);
        }});
        form->ActionAddExecute();
    }
    const QVariantList added = values(QStringLiteral("select id, time_doc, info, id_manager from contacts where info = 'новый'"));
    // An ASSERT, since the lines below index into the list, which would be too short if no contact
    // had been found.
    ASSERT_EQ(4, added.size());
    EXPECT_TRUE(added[1].isNull());
    EXPECT_EQ(100, added[3].toLongLong());
    // No pumping is needed: the action puts the added row into the open table before it returns.
    EXPECT_TRUE(rows(form).contains(added[0].toLongLong()));

    form->Table()->Locate(QStringLiteral("ID"), 12);
    {
        // This dialog ends with result codes of its own. RemoveMark deletes the contacts_check row
        // and so opens the done contact 12 again, while Accept, used below on the open contact 10,
        // writes one.
        TModalAnswers answers({[](QDialog* d) { return int(TEditContactCheckForm::RemoveMark); }});
        form->ActionCheckContactExecute();
    }
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from contacts_check where id = 12")).toInt());
    form->Table()->Locate(QStringLiteral("ID"), 10);
    {
        TModalAnswers answers({[](QDialog* d) {
            qobject_cast<TEditContactCheckForm*>(d)->EditInfo->setPlainText(QStringLiteral("дозвонился"));
            return int(TEditContactCheckForm::Accept);
        }});
        form->ActionCheckContactExecute();
    }
    EXPECT_EQ(QStringLiteral("дозвонился"), value(QStringLiteral("select info_result from contacts_check where id = 10")).toString());
    // The row was reread after the mark was stored, so the contact is sought again before its
    // field is read.
    form->Table()->Locate(QStringLiteral("ID"), 10);
    EXPECT_EQ(QStringLiteral("дозвонился"), form->Table()->FieldByName(QStringLiteral("INFO_RESULT"))->AsString());

    // Deleting removes the row without a reload.
    form->Table()->Locate(QStringLiteral("ID"), 13);
    {
        // The answer 1 agrees to the question asked before the deletion.
        TModalAnswers answers({[](QDialog*) { return 1; }});
        form->ActionDeleteExecute();
    }
    EXPECT_FALSE(rows(form).contains(13));
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from contacts where id = 13")).toInt());
}

TEST_F(ContactsTest, TheInPlaceEditNeedsTheRightAndAnEditableDate)
{
    TContactsFilter setup;
    setup.Status = TContactsStatus::All;
    TContactsForm* form = openWindow(setup);
    // The right is taken away after the window has opened, so the refusal shows that it is checked
    // at each save and not just once at opening.
    user->Refused = {QStringLiteral("OPER:CONTACTS:EDIT")};
    EXPECT_FALSE(form->SaveInPlaceText(QStringLiteral("INFO"), 10, QStringLiteral("без права")));
    EXPECT_EQ(QStringLiteral("позвонить"), value(QStringLiteral("select info from contacts where id = 10")).toString());
    user->Refused.clear();

    TFbDBIniFile ini(dm->FibDB(), QStringLiteral("INI"));
    // The limit lies in the database's INI table and is also read at the save, as the window is
    // already open. Contact 10, dated 5 March, is a day before it and locked. Contact 11, dated 6
    // March, falls on it and can still be edited.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("mindatedocsedit"), QStringLiteral("06.03.2024"));
    EXPECT_FALSE(form->SaveInPlaceText(QStringLiteral("INFO"), 10, QStringLiteral("старая дата")));
    EXPECT_EQ(QStringLiteral("позвонить"), value(QStringLiteral("select info from contacts where id = 10")).toString());
    // The result text follows the same date rule as the contact's own text, and a refused save
    // must not leave a done mark behind.
    EXPECT_FALSE(form->SaveInPlaceText(QStringLiteral("INFO_RESULT"), 10, QStringLiteral("итог")));
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from contacts_check where id = 10")).toInt());

    // A date after the limit: the result text marks the open contact done, an empty text stays empty.
    EXPECT_TRUE(form->SaveInPlaceText(QStringLiteral("INFO_RESULT"), 11, QString()));
    EXPECT_EQ(QString(), value(QStringLiteral("select info_result from contacts_check where id = 11")).toString());
    // A null also turns into an empty string, so the check above cannot tell a stored empty text
    // from null or from no row. This one can.
    EXPECT_FALSE(value(QStringLiteral("select info_result from contacts_check where id = 11")).isNull());
    // Contact 11 has been done since the save above, and its text can still be changed.
    EXPECT_TRUE(form->SaveInPlaceText(QStringLiteral("INFO"), 11, QStringLiteral("новая")));
    EXPECT_EQ(QStringLiteral("новая"), value(QStringLiteral("select info from contacts where id = 11")).toString());
}

TEST_F(ContactsTest, TheClientFilterTogglesAndOpensInANewWindow)
{
    TContactsFilter setup;
    setup.Status = TContactsStatus::All;
    setup.MinDate = QDate(2024, 3, 1);
    setup.MaxDate = QDate(2024, 3, 31);
    TContactsForm* form = openWindow(setup);
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 11));
    form->CheckFixMindate->setChecked(true);  // else switching off puts today as the start
    // On: the current client, every status, the same period.
    form->ActionFilterOrg->trigger();
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    // The client comes from the current row: contact 11 belongs to client 2.
    EXPECT_EQ(ComboEditID(form->EditOrg), 2);
    EXPECT_EQ(form->EditStatus->currentIndex(), 0);
    // Contact 12 is done, so its presence shows that the status was widened to all.
    EXPECT_EQ(QList<qint64>({11, 12}), rows(form));
    EXPECT_EQ(11, form->CurrentID());
    // Off: no client, open contacts only, the period stored when it was switched on.
    SetOptionalDate(form->EditMindate, QDate(2024, 3, 7));
    form->ActionFilterOrg->trigger();
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    EXPECT_EQ(ComboEditID(form->EditOrg), 0);
    EXPECT_EQ(form->EditStatus->currentIndex(), 1);
    // The start was changed to 7 March while the filter was on, yet 1 March returns: switching off
    // restores the period kept at switching on and drops what was typed in between.
    EXPECT_EQ(OptionalDate(form->EditMindate), QDate(2024, 3, 1));
    // The client condition is gone, so 10 and 13 are back, and 12 is hidden again because it is
    // done.
    EXPECT_EQ(QList<qint64>({10, 11, 13}), rows(form));
    EXPECT_EQ(11, form->CurrentID());

    // "Фильтр1" from the popup: a new window for the current client, and the popup's default.
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 10));
    // Taken before the trigger, so that the new window can be told from those already open.
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    form->NFilter1->trigger();
    TContactsForm* other = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<TContactsForm*>(w); c && c != form && !before.contains(w))
            other = c;
    ASSERT_NE(other, nullptr);
    // The window was made by the program and not by openWindow(), so its own deletion on close is
    // switched off before the vector takes it over.
    other->setAttribute(Qt::WA_DeleteOnClose, false);
    windows.emplace_back(other);
    ASSERT_TRUE(PumpUntil([other] { return !other->Loading(); }, 20000));
    // Contact 10 belongs to client 1. The period goes over to the new window with the client,
    // while the status there is set to all.
    EXPECT_EQ(ComboEditID(other->EditOrg), 1);
    EXPECT_EQ(other->EditStatus->currentIndex(), 0);
    EXPECT_EQ(OptionalDate(other->EditMaxDate), QDate(2024, 3, 31));
    EXPECT_EQ(QList<qint64>({10, 13}), rows(other));
    EXPECT_EQ(form->PopupMenu->defaultAction(), form->NFilter1);
    windows.pop_back();  // the window closed last stores its default
    windows.clear();
    // This window is never opened: its constructor alone restores the default item from the stored
    // settings.
    TContactsForm again(nullptr);
    EXPECT_EQ(again.PopupMenu->defaultAction(), again.NFilter1) << "the default item is kept";

    // On with an empty list: a warning, the button stays down.
    TContactsFilter empty;
    // No contact lies in 2030, so the table is open but empty and there is no current client to
    // filter by.
    empty.MinDate = QDate(2030, 1, 1);
    empty.MaxDate = QDate(2030, 1, 2);
    TContactsForm* none = openWindow(empty);
    none->ActionFilterOrg->trigger();
    EXPECT_TRUE(none->ActionFilterOrg->isChecked());
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Внимание|Таблица пуста")});
}

TEST_F(ContactsTest, TheColoursPageSavesAndPaintsOpenAndDoneContacts)
{
    TContactsFilter setup;
    setup.Status = TContactsStatus::All;
    TContactsForm* form = openWindow(setup);
    form->EditActiveColor->setText(QStringLiteral("255"));
    form->EditNotActiveColorBG->setText(QStringLiteral("65280"));
    form->CheckNotActiveBold->setChecked(true);
    form->EditNotActiveFields->setText(QStringLiteral("INFO"));
    // The button is found by its caption among the window's children. Should the caption change,
    // apply stays null and the ASSERT stops the test.
    QPushButton* apply = nullptr;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Принять"))
            apply = b;
    ASSERT_NE(apply, nullptr);
    apply->click();
    // The colour is typed as a decimal number and kept as one, so it reads back as an integer. The
    // field list is kept as text.
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("contact_colors"), QStringLiteral("activecolor"), 0), 255);
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("contact_colors"), QStringLiteral("notactivefields"), QString()),
              QStringLiteral("INFO"));
    struct Case { qint64 Id; const char* Field; TColor Font; TColor Background; bool Bold; };
    // For open contacts just a font colour was set, so their background stays white. For done ones
    // a background and bold were set but no font colour, so clWindowText stays, and the field list
    // limits both to INFO.
    const Case cases[] = {
        {10, "INFO", 255, 0xFFFFFF, false},        // open: the font colour on every field
        {10, "DATE_DOC", 255, 0xFFFFFF, false},
        {12, "INFO", clWindowText, 65280, true},   // done: only the listed field
        {12, "DATE_DOC", clWindowText, 0xFFFFFF, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), c.Id));
        // The handler changes font and background through references. They start with neutral
        // values in each case, so a value that comes back unchanged means that no rule applied to
        // the cell.
        TGridFont font;
        font.Color = clWindowText;
        TColor background = 0xFFFFFF;
        // The handler is called directly, without painting. It judges the contact by the table's
        // current record, hence the Locate before it.
        form->Grid->OnGetCellParams(form->Grid, form->Table()->FindField(QString::fromLatin1(c.Field)), font, background,
                                    false);
        EXPECT_EQ(font.Color, c.Font) << c.Id << c.Field;
        EXPECT_EQ(background, c.Background) << c.Id << c.Field;
        EXPECT_EQ(font.Bold, c.Bold) << c.Id << c.Field;
    }
    // A new window reads the saved colours.
    TContactsForm again(nullptr);
    EXPECT_EQ(again.EditActiveColor->text(), QStringLiteral("255"));
    EXPECT_TRUE(again.CheckNotActiveBold->isChecked());
}

namespace {

// A contacts window whose loaders are held once they have handed their first rows over.
class THeldContactsForm : public TContactsForm
{
public:
    // One hold belongs to one load. The loader waits at the gate, and the test watches the flags
    // from the window's thread.
    struct THold
    {
        // Starts without permits, so a loader that reaches it sleeps until release() adds one.
        QSemaphore gate;
        // Atomic because the loader works in a thread of its own while the test reads held. told
        // means that the first rows were handed over, held that the loader has come to the gate.
        std::atomic<bool> told = false, held = false;
        // Turns null when the loader object is deleted, which is how the test sees that a loader
        // has gone.
        QPointer<TDBThread> thread;
    };
    // Shared with the loaders, which may outlive the window.
    std::vector<std::shared_ptr<THold>> holds;
    // Runs before the base destructor, so a loader still at the gate is let go before the window
    // is taken down. Otherwise it would wait for ever.
    ~THeldContactsForm() override { release(); }
    void release()
    {
        // Loads that have already passed get a permit too. That does no harm, as a loader takes at
        // most one, and a permit given early just lets its loader through without stopping.
        for (auto& h : holds)
            h->gate.release(1);
    }
    // Load counts from 0 and has to be the newest load. Besides the loader standing at the gate,
    // LoadingRest() must be true, so that the window itself has got as far as waiting for the
    // remaining rows before a test looks at it.
    bool heldAt(size_t Load) const { return holds.size() == Load + 1 && holds[Load]->held && LoadingRest(); }

protected:
    void StartLoad(TDBThread* Thread) override
    {
        // A hand-over after 5 rows keeps the first screen well below the 44 rows of the test.
        Thread->SetHandOverRows(5);
        holds.push_back(std::make_shared<THold>());
        std::shared_ptr<THold> h = holds.back();
        h->thread = Thread;
        // A direct connection runs the lambda at once in the thread that emits. A queued one would
        // wait for an event loop, and the loader could read many more records before told was set.
        QObject::connect(Thread, &TDBThread::rowsReady, Thread, [h] { h->told = true; }, Qt::DirectConnection);
        Thread->OnGetRecord = [h](TDBThread*, TDataSet*, bool&) {
            // The records before the hand-over pass freely. exchange returns the old value, so the
            // first record after it stops the loader and later ones find held already true and go
            // on.
            if (h->told && !h->held.exchange(true))
                h->gate.acquire();
        };
        // Comes last, so that the row count and both handlers are in place before the base gets
        // the loader.
        TContactsForm::StartLoad(Thread);
    }
};

} // namespace

// The first screen shows while the loader is held after its first rows; the rest follow in the
// window's order (equal dates and times by rising id in both orders) and the latest contact is
// current at the end, unless the user chose a row meanwhile. A refresh while rows come starts anew,
// a contact asked for is current once it comes, and a window closed while rows come leaves no loader.
TEST_F(ContactsTest, FirstScreenBeforeTheRestInTheWindowsOrderRefreshAndCloseWhileRowsCome)
{
    // Runs of one date and time (with and without a time), ids against the dates' order.
    exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < 40) do begin "
                        "insert into contacts (id, date_doc, time_doc, id_orgs, info) values (100 + :i, "
                        "dateadd(mod(:i * 7, 5) day to date '2024-04-01'), iif(mod(:i, 3) = 0, time '09:00', null), 1, "
                        "'пачка'); i = i + 1; end end"));
    TContactsFilter all;
    all.Status = TContactsStatus::All;
    struct TCase
    {
        bool Reverse;
        int Latest;  // the row current at the end: 0 first, -1 last
    };
    for (const TCase c : {TCase{false, -1}, TCase{true, 0}}) {
        SCOPED_TRACE(c.Reverse ? "reverse" : "forward");
        TContactsFilter filter = all;
        filter.OrderReverse = c.Reverse;
        // The same statement read in one go, in its own order. The window, which gets its rows in
        // two parts, must end up with exactly this list.
        const QList<qint64> expected = ids(filter, false);
        // The 4 contacts of the fixture and the 40 added above. Their day is the remainder of i *
        // 7 by 5, so i = 1 falls on 3 April and i = 2 on 5 April, which gives 8 contacts a day and
        // ids that do not follow the dates.
        ASSERT_EQ(44, expected.size());

        // Made by hand, because openWindow() builds the plain window and waits until the load is
        // over, while this one has to be seen halfway.
        auto* form = new THeldContactsForm;
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        windows.emplace_back(form);
        form->EditStatus->setCurrentIndex(0);
        // An empty date lifts the lower bound, so the contacts of 2024 are not cut off.
        SetOptionalDate(form->EditMindate, QDate());
        form->EditOrder->setCurrentIndex(c.Reverse ? 1 : 0);
        form->Open(0, true);
        ASSERT_TRUE(PumpUntil([&] { return form->heldAt(0); }));
        const int first = form->Table()->RecordCount();
        // At least the 5 rows of the hand-over are there, and fewer than all 44, so the window
        // really is between its two parts.
        EXPECT_GE(first, 5);
        EXPECT_LT(first, expected.size());
        EXPECT_EQ(form->Table(), form->Grid->DataSet());
        EXPECT_TRUE(form->LabRecCount->text().endsWith(QStringLiteral("…"))) << form->LabRecCount->text().toStdString();
        // The first row is current for now in both orders. In the forward order the latest contact
        // has not come yet.
        EXPECT_EQ(expected.first(), form->CurrentID());
        EXPECT_TRUE(form->Grid->isEnabled());
        EXPECT_TRUE(form->ToolBar->isEnabled());
        // Editing and printing wait for the whole list, whereas the grid and the toolbar already
        // work.
        EXPECT_FALSE(form->ActionEdit->isEnabled());
        EXPECT_FALSE(form->ActionPrint->isEnabled());
        // The counter tells of the rows to come: the wait window is gone.
        IWaitWindow* waitWindow = form->holds[0]->thread->WaitForm();
        // The loader may have no wait window, so the pointer is tested before it is used. The
        // ASSERT after it then demands that there is one.
        auto* wait = waitWindow ? qobject_cast<TMyWait*>(waitWindow->WaitObject()) : nullptr;
        ASSERT_TRUE(wait);
        EXPECT_FALSE(wait->Visible());
        form->release();
        ASSERT_TRUE(PumpUntil([&] { return !form->Loading(); }));
        EXPECT_EQ(expected, rows(form, false));
        EXPECT_EQ(QString::number(expected.size()), form->LabRecCount->text());
        // In the forward order the current row moves from the first to the last at the end, since
        // no row was chosen in the meantime. In reverse it stays where it was.
        EXPECT_EQ(c.Latest == 0 ? expected.first() : expected.last(), form->CurrentID());
        EXPECT_TRUE(form->ActionEdit->isEnabled());
        EXPECT_TRUE(form->ActionPrint->isEnabled());

        // A refresh while rows come, by the window's own action; the user's row on the first screen stays.
        form->Open(0, true);
        ASSERT_TRUE(PumpUntil([&] { return form->heldAt(1); }));
        // The button is clicked rather than the action triggered: a click on a disabled button
        // does nothing, so this also proves that the toolbar can be used while rows come.
        auto* refresh = qobject_cast<QToolButton*>(form->ToolBar->widgetForAction(form->ActionRefresh));
        ASSERT_TRUE(refresh);
        refresh->click();
        ASSERT_TRUE(PumpUntil([&] { return form->heldAt(2); }));
        // Lets just the replaced loader go on, while the new one stays at its gate. The next line
        // waits until the old loader is deleted, so any rows it still had would show up in the
        // comparison below.
        form->holds[1]->gate.release(1);
        ASSERT_TRUE(PumpUntil([&] { return !form->holds[1]->thread; }));
        // Acts as the user choosing the second row of the first screen. That choice has to outlast
        // the arrival of the rest, so the latest contact must not take over.
        form->Table()->SetRecNo(2);
        const qint64 chosen = form->CurrentID();
        form->release();
        ASSERT_TRUE(PumpUntil([&] { return !form->Loading(); }));
        EXPECT_EQ(expected, rows(form, false));
        EXPECT_EQ(chosen, form->CurrentID());

        // A contact asked for that is not among the first rows: current once it comes.
        const qint64 asked = expected.at(expected.size() - 2);
        // The contact asked for is at index 42 of 0 to 43. That is neither the first row nor the
        // latest contact in either order, so it cannot be current by default.
        form->Open(asked, true);
        ASSERT_TRUE(PumpUntil([&] { return form->heldAt(3); }));
        EXPECT_EQ(expected.first(), form->CurrentID());
        form->release();
        ASSERT_TRUE(PumpUntil([&] { return !form->Loading(); }));
        EXPECT_EQ(asked, form->CurrentID());

        // Closed while rows come: the loader ends.
        form->Open(0, true);
        ASSERT_TRUE(PumpUntil([&] { return form->heldAt(4); }));
        // Copied out before the window goes, because holds is a member of the window and is
        // destroyed with it.
        const QPointer<TDBThread> loader = form->holds[4]->thread;
        // Destroys the window, whose destructor opens the gate. The loader's handlers share
        // ownership of the hold, so the semaphore still exists when the loader wakes.
        windows.pop_back();
        ASSERT_TRUE(PumpUntil([&] { return !loader; }));
    }
}
