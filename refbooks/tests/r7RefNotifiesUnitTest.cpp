/*
 * Drives the notification list form against a NOTIFY_LOGS table refilled with seven known rows
 * before each test. The tests set the two filter combos or trigger the mark actions, then compare
 * either the IDs the form's dataset yields or the time columns read straight from the database.
 * Reading both sides matters, since a mark has to reach the table and also show up in the open
 * list. The remaining tests cover how the filter choice survives the form, how the form is found
 * by class name, and a picture of the window.
 */
#include "refbooks/r7RefNotifiesUnit.h"

#include "grid/kmDBGrid.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/RefBooksRegistration.h"
#include "refbooks/r7RefElementNotifiesUnit.h"
#include "refbooks/tests/SmallBooksFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>

namespace {

class NotifiesListTest : public SmallBooksTest
{
protected:
    // Every expected ID list and count below rests on these seven rows, so changing one means
    // recalculating the cases.
    void SetUp() override
    {
        RegisterRefBooks();
        SmallBooksTest::SetUp();
        // Clears whatever the base fixture or an earlier test left, because the fixed IDs 1 to 7
        // and the total of seven must hold exactly.
        exec(QStringLiteral("delete from NOTIFY_LOGS"));
        // ID, kind, read, closed
        const QDateTime t(QDate(2026, 2, 1), QTime(10, 0));
        // The kinds are spread over the type filter: choice 1 yields kinds 0, 3 and 4, choice 2
        // yields kind 1 and choice 3 yields kind 2. Rows 4 and 6 are closed, and the unread rows
        // are 1, 2 and 5.
        const struct
        {
            int id, kind;
            bool read, closed;
        } rows[] = {{1, 0, false, false}, {2, 1, false, false}, {3, 2, true, false}, {4, 3, true, true},
                    {5, 4, false, false}, {6, 1, true, true},   {7, 0, true, false}};
        // The creation time grows by one minute per ID, from 10:01 for row 1 to 10:07 for row 7,
        // so "newest first" is the same as descending ID. A false flag is bound as NULL, which is
        // how the table expresses unread or not closed.
        for (const auto& r : rows)
            exec(QStringLiteral("insert into NOTIFY_LOGS (ID, NOTIFY_LOG_TYPE, MSG, SENDER, SUBJECT, REGDT_CREATE, REGDT_READ, "
                                "REGDT_CLOSE) values (?, ?, ?, 'Склад', 'Тема', ?, ?, ?)"),
                 {r.id, r.kind, QStringLiteral("сообщение %1").arg(r.id), t.addSecs(r.id * 60),
                  r.read ? QVariant(t) : QVariant::fromValue(nullptr), r.closed ? QVariant(t) : QVariant::fromValue(nullptr)});
    }
    void TearDown() override
    {
        CloseHints();
        SmallBooksTest::TearDown();
    }

    // Walks the form's own dataset in its current order and leaves the cursor at the end, so a
    // test that needs a current row has to locate it afterwards.
    static QList<int> ids(Tr7RefNotifiesForm& f)
    {
        QList<int> out;
        TDataSet* t = f.Table();
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(QStringLiteral("ID"))->AsInteger();
        return out;
    }
    static void choose(Tr7RefNotifiesForm& f, int state, int type)
    {
        // With the state combo silenced, the list reopens once, on the type change, with both
        // choices in place. QComboBox reports a change only when the index differs, so passing the
        // type already selected would leave the old rows showing.
        const QSignalBlocker block(f.ComboFilter);
        f.ComboFilter->setCurrentIndex(state);
        f.ComboFilterType->setCurrentIndex(type);  // reopens
    }
    // Asks the database rather than the form. The column name is put into the text because SQL
    // cannot bind an identifier as a parameter.
    bool isSet(int id, const char* column)
    {
        return !value(QStringLiteral("select %1 from NOTIFY_LOGS where ID = ?").arg(QString::fromLatin1(column)), {id}).isNull();
    }
};

TEST_F(NotifiesListTest, TheChoicesFilterTheList)
{
    std::unique_ptr<Tr7RefNotifiesForm> f(CreateRefForm<Tr7RefNotifiesForm>());
    EXPECT_EQ(QStringLiteral("Уведомления:"), f->windowTitle());
    // Unread messages of every kind at first, newest first.
    EXPECT_EQ(2, f->ComboFilter->currentIndex());
    EXPECT_EQ(0, f->ComboFilterType->currentIndex());
    f->Open();
    EXPECT_EQ((QList<int>{5, 2, 1}), ids(*f));

    struct Case
    {
        int state, type;
        QList<int> ids;
    };
    // State 0 takes everything, 1 drops closed rows and 2 keeps unread ones; both filters apply
    // together. For {1, 1}, dropping 4 and 6 and keeping kinds 0, 3 and 4 leaves 7, 5, 1. For {2,
    // 3}, none of the unread rows 5, 2, 1 has kind 2, so the list is empty.
    const Case cases[] = {
        {0, 0, {7, 6, 5, 4, 3, 2, 1}}, {1, 0, {7, 5, 3, 2, 1}}, {2, 0, {5, 2, 1}},
        {0, 1, {7, 5, 4, 1}},          {0, 2, {6, 2}},          {0, 3, {3}},
        {1, 2, {2}},                   {2, 3, {}},              {1, 1, {7, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.state).arg(c.type).toStdString());
        // The detour picks a type different from the wanted one, so the second call is certain to
        // change the index and reopen the list.
        choose(*f, c.state, c.type == 0 ? 1 : 0);  // a change to reopen by
        choose(*f, c.state, c.type);
        EXPECT_EQ(c.ids, ids(*f));
    }
    // The visible columns in their order with their captions.
    QStringList captions;
    for (int i = 0; i < f->Table()->FieldCount(); ++i)
        if (f->Table()->Fields(i)->Visible())
            captions << f->Table()->Fields(i)->DisplayLabel();
    EXPECT_EQ((QStringList{QStringLiteral("Прочитано"), QStringLiteral("Закрыто"), QStringLiteral("Сообщение"),
                           QStringLiteral("Дата и вр. создания"), QStringLiteral("Отправитель"), QStringLiteral("Тема"),
                           QStringLiteral("Код")}),
              captions);
}

TEST_F(NotifiesListTest, TheChoicesAreKeptAndGivenAsTheFilterString)
{
    {
        // This form lives in an inner scope, so it is destroyed before the second one is created
        // and the choice can only come back from storage outside the form.
        std::unique_ptr<Tr7RefNotifiesForm> f(CreateRefForm<Tr7RefNotifiesForm>());
        // The first line is the state index and the second the type index.
        f->SetFilterString(QStringLiteral("1\r\n2"));
        EXPECT_EQ(1, f->ComboFilter->currentIndex());
        EXPECT_EQ(2, f->ComboFilterType->currentIndex());
        EXPECT_EQ(QStringLiteral("1\r\n2"), f->GetFilterString());
        // Lines that are no index leave the choice as it is.
        f->SetFilterString(QStringLiteral("x\r\n9"));
        // "x" is not a number and 9 lies past the end of the type list; each bad line is ignored
        // without resetting its combo.
        EXPECT_EQ(QStringLiteral("1\r\n2"), f->GetFilterString());
    }
    std::unique_ptr<Tr7RefNotifiesForm> again(CreateRefForm<Tr7RefNotifiesForm>());
    EXPECT_EQ(QStringLiteral("1\r\n2"), again->GetFilterString());
    again->Open();
    // Choice 2 of the type matches rows 6 and 2, and the state drops 6 because it is closed.
    EXPECT_EQ((QList<int>{2}), ids(*again));
}

TEST_F(NotifiesListTest, MarksSetAndClearTheTimes)
{
    std::unique_ptr<Tr7RefNotifiesForm> f(CreateRefForm<Tr7RefNotifiesForm>());
    // Two calls are needed to be sure of a reopen, and they end with every row listed, so setting
    // or clearing a time cannot push the row under test out of the filter.
    choose(*f, 0, 1);
    choose(*f, 0, 0);
    EXPECT_EQ(f->ActionMark, f->Grid->PopupMenu()->defaultAction());
    ASSERT_TRUE(f->Table()->Locate(QStringLiteral("ID"), 1));
    const int readColumn = f->Grid->Columns().FindColumnByFieldName(QStringLiteral("REGDT_READ"))->Index();
    const int closeColumn = f->Grid->Columns().FindColumnByFieldName(QStringLiteral("REGDT_CLOSE"))->Index();
    // The mark works on the time column that is selected in the grid, so the selection decides
    // which of the two times is toggled.
    f->Grid->SetSelectedIndex(readColumn);
    f->ActionMark->trigger();
    EXPECT_TRUE(isSet(1, "REGDT_READ"));
    EXPECT_FALSE(isSet(1, "REGDT_CLOSE"));
    // The mark must keep the cursor on the same row and show the new time there, otherwise the
    // second trigger would hit another message.
    EXPECT_EQ(1, f->Table()->FieldByName(QStringLiteral("ID"))->AsInteger());
    EXPECT_FALSE(f->Table()->FieldByName(QStringLiteral("REGDT_READ"))->IsNull());
    f->ActionMark->trigger();
    EXPECT_FALSE(isSet(1, "REGDT_READ"));

    // Row 4 is closed: the mark clears it.
    ASSERT_TRUE(f->Table()->Locate(QStringLiteral("ID"), 4));
    f->Grid->SetSelectedIndex(closeColumn);
    f->ActionMark->trigger();
    EXPECT_FALSE(isSet(4, "REGDT_CLOSE"));
    EXPECT_TRUE(isSet(4, "REGDT_READ"));

    // Another column: nothing changes.
    f->Grid->SetSelectedIndex(f->Grid->Columns().FindColumnByFieldName(QStringLiteral("MSG"))->Index());
    f->ActionMark->trigger();
    EXPECT_FALSE(isSet(4, "REGDT_CLOSE"));
}

TEST_F(NotifiesListTest, MarkAllMarksTheFilteredRowsOnly)
{
    std::unique_ptr<Tr7RefNotifiesForm> f(CreateRefForm<Tr7RefNotifiesForm>());
    choose(*f, 1, 2);  // not closed errors: row 2
    ASSERT_EQ((QList<int>{2}), ids(*f));
    f->ActionMarkAllClosed->trigger();
    EXPECT_TRUE(isSet(2, "REGDT_CLOSE"));
    // Rows 4 and 6 are left out because they were closed from the start.
    for (int other : {1, 3, 5, 7})
        EXPECT_FALSE(isSet(other, "REGDT_CLOSE")) << other;
    // Once closed, row 2 no longer fits the "not closed" state, so an empty list shows that the
    // action also refreshed it.
    EXPECT_TRUE(ids(*f).isEmpty());

    choose(*f, 2, 0);  // unread: 5, 1 (2 was closed, not read)
    EXPECT_EQ((QList<int>{5, 2, 1}), ids(*f));
    f->ActionMarkAllRead->trigger();
    // The three listed rows were the only unread ones, so the whole table must now have read
    // times.
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from NOTIFY_LOGS where REGDT_READ is null")).toInt());
    EXPECT_TRUE(ids(*f).isEmpty());
}

TEST_F(NotifiesListTest, TheMainWindowOpensTheListByName)
{
    const TFormClass* c = FindFormClass(QStringLiteral("Tr7RefNotifiesForm"));
    ASSERT_NE(nullptr, c);
    std::unique_ptr<TForm> f(c->Create(nullptr));
    auto* list = qobject_cast<Tr7RefNotifiesForm*>(f.get());
    ASSERT_NE(nullptr, list);
    EXPECT_FALSE(list->IsDialog());
    EXPECT_EQ(QStringLiteral("tr7RefElementNotifies"), list->GetElementClassName());
    // The element: its table and select; no edit window, the list as chooser.
    std::unique_ptr<tr7RefElementNotifies> e(CreateRefElement<tr7RefElementNotifies>(nullptr));
    EXPECT_EQ(QStringLiteral("NOTIFY_LOGS"), e->TableName());
    EXPECT_TRUE(e->GetEditFormClass().IsEmpty());
    // A class has one static meta object, so equal pointers mean exactly this form class.
    EXPECT_EQ(&Tr7RefNotifiesForm::staticMetaObject, e->GetSelectFormClass().MetaObject);
    // The element's select is wrapped as a subquery, so it must stay valid in that position; seven
    // shows it drops no row.
    EXPECT_EQ(7, value(QStringLiteral("select count(*) from (") + e->SQLText() + u')').toInt());
}

TEST_F(NotifiesListTest, Screenshot)
{
    const QString folder = QStringLiteral("/work/notes/shots");
    // The picture is optional: without the folder the test counts as skipped, not failed.
    if (!QDir(folder).exists())
        GTEST_SKIP() << "no folder for screenshots";
    std::unique_ptr<Tr7RefNotifiesForm> f(CreateRefForm<Tr7RefNotifiesForm>());
    choose(*f, 0, 1);
    choose(*f, 0, 0);
    f->show();
    f->resize(1000, 360);
    // Lets the pending show and resize events run, so the grab has the final layout.
    QApplication::processEvents();
    EXPECT_TRUE(f->grab().save(folder + QStringLiteral("/notify29-list.png")));
}

} // namespace
