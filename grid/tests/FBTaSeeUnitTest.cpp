/*
 * Exercises the Firebird table window against a temporary database by calling its button handlers
 * directly, then checking its dataset, log lines, notices and stored rows. Changes made in the
 * window stay in its own transaction until BtnCommitClick, where true commits and false rolls
 * back, while the checks read through db() and so see committed data only. The two tables are made
 * once for the suite and shared, so rows that one test commits stay changed for the tests after
 * it. Each test gets a new window.
 */
#include "dbkit/FbDataSet.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "grid/FBTaSeeUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmSqlEdit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/Field.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Holds the shared tables and a new window for each test, with helpers that read what the window
// can only show indirectly.
class FBtaSeeTest : public DatabaseTest
{
protected:
    // Runs once for the whole suite. The base call comes first because it provides the database
    // that db() returns.
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        FibExecSQL(QStringLiteral("create table see_t (id integer, name varchar(20))"), {}, &db());
        // Fills see_t with ids 1 to 40, each named after its id, so id 7 has the name "строка 7".
        FibExecSQL(QStringLiteral("execute block as declare i integer = 1; begin while (i <= 40) do begin "
                                  "insert into see_t values (:i, 'строка ' || :i); i = i + 1; end end"),
                   {}, &db());
        // A table with a primary key, a default and a computed column.
        FibExecSQL(QStringLiteral("create table SEE_K (id integer not null primary key, name varchar(20), "
                                  "note varchar(20) default 'по умолчанию', twice computed by (id * 2))"),
                   {}, &db());
        // The note is left out of the column list, so the three copied rows take its default;
        // twice is computed and cannot be given.
        FibExecSQL(QStringLiteral("insert into SEE_K (id, name) select id, name from see_t where id <= 3"), {}, &db());
    }
    void SetUp() override
    {
        // The alert stack outlives a single test, so alerts left by the previous one are closed
        // before the new window is made.
        for (TDesktopAlert* a : HintStack()->Alerts())
            a->Close();
        form = new TFBtaSeeForm();
        form->SetDatabase(&db());
    }
    // The pointer is null if the window has already gone, and deleting null does nothing.
    void TearDown() override { delete form.data(); }

    // Counts rows of see_t outside the window's transaction, so the window's uncommitted changes
    // do not show in the result. The condition is pasted into the statement as it stands.
    qint64 count(const QString& where)
    {
        return SelectRows(db(), QStringLiteral("select count(*) from see_t where ") + where).value(0).value(0).toLongLong();
    }
    // A notice with that text has been shown (notices are made through the event loop).
    static bool noticed(const QString& Text)
    {
        QCoreApplication::processEvents();
        // The text must follow a bar and run to the end of the entry, so a longer notice that
        // merely begins with it does not match. Escaping keeps dots and brackets in the text
        // literal.
        return notices().filter(QRegularExpression(QStringLiteral("\\|") + QRegularExpression::escape(Text) + u'$')).size() > 0;
    }
    // An empty log still gives a list of one empty string, because split() keeps empty parts.
    QStringList log() const { return form->MemoLOG->toPlainText().split(u'\n'); }

    QPointer<TFBtaSeeForm> form;
};

TEST_F(FBtaSeeTest, ExecSqlTwiceThenRollbackUndoesBoth)
{
    form->Memo->setPlainText(QStringLiteral("update see_t set name = 'первое' where id = 1"));
    form->SpeedButtonSQLClick();
    form->Memo->setPlainText(QStringLiteral("delete from see_t where id = 2"));
    form->SpeedButtonSQLClick();
    EXPECT_TRUE(form->TransAction->inTransaction());
    const QStringList lines = log();
    // Each successful run writes a start line and a finish line, so two runs give four.
    ASSERT_EQ(4, lines.size());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ExecSQL: cтарт: ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",  выполнено за: 00:00:"))) << lines[1].toStdString();
    EXPECT_TRUE(noticed(QStringLiteral("Запрос выполнен")));
    form->BtnCommitClick(false);
    EXPECT_TRUE(noticed(QStringLiteral("Трансакция отменена")));
    // Both statements ran in one transaction: a single rollback restores the old name of row 1 and
    // brings row 2 back.
    EXPECT_EQ(0, count(QStringLiteral("name = 'первое'")));
    EXPECT_EQ(1, count(QStringLiteral("id = 2")));
    // The rollback ended the transaction, so a commit now has nothing to work on and only shows a
    // notice.
    form->BtnCommitClick(true);
    EXPECT_TRUE(noticed(QStringLiteral("Трансакция не была открыта")));
}

TEST_F(FBtaSeeTest, AFailingStatementWritesNoFinishLineAndKeepsTheTransaction)
{
    form->Memo->setPlainText(QStringLiteral("delete from see_t where id = 3"));
    form->SpeedButtonSQLClick();
    form->Memo->setPlainText(QStringLiteral("delete from no_such_table"));
    EXPECT_THROW(form->SpeedButtonSQLClick(), Exception);
    // Two lines come from the successful delete and one from the start of the failing statement.
    EXPECT_EQ(3, log().size());
    ASSERT_TRUE(form->TransAction->inTransaction());
    // The earlier delete survives the failure and can still be committed. Row 3 is then missing
    // from see_t for the rest of the suite.
    form->BtnCommitClick(true);
    EXPECT_EQ(0, count(QStringLiteral("id = 3")));
}

TEST_F(FBtaSeeTest, OpenTableQueryFilterRecordAndFetchAll)
{
    EXPECT_GE(form->FileEdit->findText(QStringLiteral("SEE_T")), 0);
    EXPECT_GE(form->FileEdit->findText(QStringLiteral("RDB$DATABASE")), 0); // system tables too
    // The name may be typed in double quotes.
    form->FileEdit->setEditText(QStringLiteral("\"SEE_T\""));
    form->OpenTable();
    ASSERT_TRUE(form->Table->Active());
    form->SpeedButton1Click();
    // Compared with a fresh count and not with 40, since another test may already have committed a
    // delete in see_t.
    EXPECT_EQ(count(QStringLiteral("1 = 1")), form->Table->RecordCount());
    form->EditFilter->setText(QStringLiteral("ID = 7"));
    form->BtnFilterClick();
    EXPECT_EQ(1, form->Table->RecordCount());
    EXPECT_EQ(QStringLiteral("строка 7"), form->Table->FieldByName(QStringLiteral("NAME"))->AsString());

    form->Memo->clear();
    form->SpeedButton3Click();
    EXPECT_TRUE(noticed(QStringLiteral("Нет Текста SQL")));
    EXPECT_EQ(1, form->Table->RecordCount()); // unchanged

    form->Memo->setPlainText(QStringLiteral("select id from see_t where id between 20 and 24 order by id"));
    form->SpeedButton3Click();
    // Ids 20 to 24 make five rows. The filter "ID = 7" set above would leave none of them, so it
    // must no longer apply to the query.
    EXPECT_EQ(5, form->Table->RecordCount());
    form->EditRecno->setText(QStringLiteral(" 4 "));
    form->BtnRecnoClick();
    // Spaces around the number are ignored, and numbering starts at 1: the fourth of 20, 21, 22,
    // 23, 24 is 23.
    EXPECT_EQ(23, form->Table->FieldByName(QStringLiteral("ID"))->Value().toInt());
    form->EditRecno->clear();
    form->BtnRecnoClick();
    EXPECT_TRUE(noticed(QStringLiteral("Укажите № строки")));
}

TEST_F(FBtaSeeTest, EditsInsertsAndDeletesReachTheTableInTheWindowsTransaction)
{
    // Reads the key, name and note of each row through db(), which shows the table as others see
    // it.
    const auto rows = [] {
        QStringList r;
        for (const QVariantList& row : SelectRows(db(), QStringLiteral("select id, name, note from SEE_K order by id")))
            r << row[0].toString() + u' ' + row[1].toString() + u' ' + row[2].toString();
        return r;
    };
    form->FileEdit->setEditText(QStringLiteral("SEE_K"));
    form->OpenTable();
    ASSERT_TRUE(form->Table->Active());
    EXPECT_FALSE(form->DBGrid->ReadOnly());
    TDataSet* t = form->Table;
    // This field object is used again after the commit and the rollback below, so it has to
    // outlive both.
    TField* name = t->FieldByName(QStringLiteral("NAME"));

    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 1));
    t->Edit();
    name->SetAsString(QStringLiteral("изменена"));
    t->Post();
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 3));
    t->Edit();
    // The update has to find the stored row by its old key 3 while writing the new key 30.
    t->FieldByName(QStringLiteral("ID"))->SetAsInteger(30);  // the key itself
    t->Post();
    t->Append();
    t->FieldByName(QStringLiteral("ID"))->SetAsInteger(50);
    name->SetAsString(QStringLiteral("новая"));
    t->Post();
    // The inserted row is read back: its default and computed column.
    EXPECT_EQ(QStringLiteral("по умолчанию"), t->FieldByName(QStringLiteral("NOTE"))->AsString());
    // The computed column is id * 2, so the new row with id 50 reads back 100.
    EXPECT_EQ(100, t->FieldByName(QStringLiteral("TWICE"))->AsInteger());
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 2));
    t->Delete();
    // Nothing is seen outside before "Commit".
    EXPECT_EQ((QStringList{"1 строка 1 по умолчанию", "2 строка 2 по умолчанию", "3 строка 3 по умолчанию"}), rows());
    form->BtnCommitClick(true);
    EXPECT_TRUE(noticed(QStringLiteral("Трансакция подтверждена")));
    // All four changes arrive together: row 1 is renamed, key 3 has become 30, row 50 is added and
    // row 2 is gone.
    EXPECT_EQ((QStringList{"1 изменена по умолчанию", "30 строка 3 по умолчанию", "50 новая по умолчанию"}), rows());

    // "Rollback" undoes an edit; a row changed meanwhile elsewhere is not overwritten blindly.
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 50));
    t->Edit();
    name->SetAsString(QStringLiteral("отменится"));
    t->Post();
    form->BtnCommitClick(false);
    EXPECT_EQ((QStringList{"1 изменена по умолчанию", "30 строка 3 по умолчанию", "50 новая по умолчанию"}), rows());
    // Deletes the row behind the window's back. The open dataset still holds it, so the Locate
    // below succeeds.
    FibExecSQL(QStringLiteral("delete from SEE_K where id = 30"), {}, &db());
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 30));
    t->Edit();
    name->SetAsString(QStringLiteral("нет строки"));
    // The update meets no stored row with key 30, and that must raise an error instead of passing
    // silently.
    EXPECT_THROW(t->Post(), Exception);
    // A failed Post leaves the dataset in edit state, so the edit is dropped before the
    // transaction is rolled back.
    t->Cancel();
    form->BtnCommitClick(false);
}

TEST_F(FBtaSeeTest, WithoutAPrimaryKeyAndForAQueryTheGridIsReadOnly)
{
    form->FileEdit->setEditText(QStringLiteral("SEE_T"));
    form->OpenTable();
    EXPECT_TRUE(form->DBGrid->ReadOnly());
    EXPECT_TRUE(noticed(QStringLiteral("У таблицы SEE_T нет первичного ключа: изменения в ней не сохраняются, таблица открыта "
                                       "только для просмотра")));
    form->FileEdit->setEditText(QStringLiteral("SEE_K"));
    form->OpenTable();
    // Opening a table with a primary key makes the same grid writable again.
    EXPECT_FALSE(form->DBGrid->ReadOnly());
    form->Memo->setPlainText(QStringLiteral("select * from SEE_K"));
    form->SpeedButton3Click();
    // A query is read-only even when it selects everything from a table that has a key.
    EXPECT_TRUE(form->DBGrid->ReadOnly());
    // The query's rows write nothing.
    form->Table->Edit();
    // Read-only applies to the grid, so code can still edit the dataset; the new value stays in
    // memory.
    form->Table->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("в памяти"));
    form->Table->Post();
    form->BtnCommitClick(true);
    EXPECT_EQ(0, SelectRows(db(), QStringLiteral("select count(*) from SEE_K where name = 'в памяти'")).value(0).value(0).toInt());
}

TEST_F(FBtaSeeTest, TheMonitorLogsTwoLinesAnEventOnlyWhileTicked)
{
    form->CheckSQLMonitor->setChecked(true);
    // setChecked() does not emit clicked(), so the handler is called by hand.
    form->CheckSQLMonitorClick();
    // Sets the column to its own value, which gives the monitor an event without changing data.
    form->Memo->setPlainText(QStringLiteral("update see_t set id = id where id = 10"));
    form->SpeedButtonSQLClick();
    form->BtnCommitClick(true);
    const QStringList lines = log();
    EXPECT_TRUE(lines.contains(QStringLiteral("Execute: update see_t set id = id where id = 10")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Commit")));
    const qsizetype at = lines.indexOf(QStringLiteral("Commit"));
    // The time line comes directly before its event. value() returns an empty string for an index
    // out of range, so a missing "Commit" fails the check without stopping the program.
    EXPECT_TRUE(lines.value(at - 1).startsWith(QStringLiteral("time = ")));
    form->CheckSQLMonitor->setChecked(false);
    form->CheckSQLMonitorClick();
    const qsizetype before = log().size();
    form->SpeedButtonSQLClick();
    form->BtnCommitClick(true);
    EXPECT_EQ(before + 2, log().size()); // the start and finish lines only
}

TEST_F(FBtaSeeTest, RegisteredForTheMainMenu)
{
    EXPECT_NE(nullptr, FindFormClass(QStringLiteral("TFBtaSeeForm")));
}

TEST_F(FBtaSeeTest, Screenshot)
{
    // The picture is made only where this folder already exists; elsewhere the test is skipped.
    const QString folder = QStringLiteral("/work/notes/shots");
    if (!QDir(folder).exists())
        GTEST_SKIP() << "no folder for screenshots";
    form->FileEdit->setEditText(QStringLiteral("SEE_T"));
    form->OpenTable();
    // The text is only shown in the editor and never run; the grid displays the table opened
    // above.
    form->Memo->setPlainText(QStringLiteral("select id, name from see_t where id > 30 -- последние"));
    form->resize(900, 560);
    form->show();
    QApplication::processEvents();
    form->grab().save(folder + QStringLiteral("/fbtools29-fbtasee.png"));
}
