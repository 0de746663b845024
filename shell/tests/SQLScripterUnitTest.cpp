/*
 * Runs the SQL script form on a temporary database and judges it by the text in its MemoResults
 * box and by the rows left in the tables. The fixture gives a new form its database and
 * transaction, which must be set before ToolButton1Click runs the text of SynEdit. The tests then
 * read the log back through results(). The rest covers a form without a database, the initial
 * template, saving and loading a script, the menu registration and an optional screenshot.
 */
#include "dbkit/FbTransaction.h"
#include "gui/kmSqlEdit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/SQLScripterUnit.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SQLScripterTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        form = new TSQLScripterForm();
        form->FDB = &db();
        form->FTR = new TFbTransaction(&db(), form);
        form->FTR->setParams(true, false, true);
    }
    // The QPointer turns null if the form is destroyed earlier, so this delete then does nothing.
    void TearDown() override { delete form.data(); }

    // An empty box still gives one empty string, so a size of 1 can mean an empty log.
    QStringList results() const { return form->MemoResults->toPlainText().split(u'\n'); }

    QPointer<TSQLScripterForm> form;
};

TEST_F(SQLScripterTest, AScriptWhoseThirdStatementFailsKeepsTheFirstTwoCommitted)
{
    form->SynEdit->setPlainText(QStringLiteral("create table scr_w (id integer not null primary key);\n"
                                               "commit;\n"
                                               "insert into scr_w values (1);\n"
                                               "insert into scr_w values (2);\n"
                                               "insert into scr_w values (no_such_column);\n"
                                               "insert into scr_w values (4);\n"));
    form->ToolButton1Click();
    const QStringList lines = results(); // the server's message has lines of its own
    ASSERT_LE(2, lines.size());
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - Стартуем..."))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" - При выполнении данной команды скрипта insert into scr_w values "
                                                 "(no_such_column) произошла следующая ошибка ")))
        << lines[1].toStdString();
    // The script spells the column in lower case and the match is case-sensitive. The upper-case
    // form therefore comes from the server, which folds unquoted names, and not from the quoted
    // command.
    EXPECT_TRUE(form->MemoResults->toPlainText().contains(QStringLiteral("NO_SUCH_COLUMN")));
    EXPECT_FALSE(form->FTR->inTransaction());
    // Rows 1 and 2 survive the failure of the third insert. Row 4 is absent because the run stops
    // at the first failing statement.
    EXPECT_EQ((QList<QVariantList>{{1}, {2}}), SelectRows(db(), QStringLiteral("select id from scr_w order by id")));

    // A good script appends its own two lines.
    form->SynEdit->setPlainText(QStringLiteral("delete from scr_w where id = 2;"));
    form->ToolButton1Click();
    const QStringList more = results();
    // The second run appends to the box without clearing it, so the old line count plus two is
    // exact.
    ASSERT_EQ(lines.size() + 2, more.size());
    EXPECT_TRUE(more.value(more.size() - 2).endsWith(QStringLiteral(" - Стартуем...")));
    EXPECT_TRUE(more.last().endsWith(QStringLiteral(" - Обновление прошло успешно!"))) << more.last().toStdString();
    EXPECT_EQ((QList<QVariantList>{{1}}), SelectRows(db(), QStringLiteral("select id from scr_w")));
}

TEST_F(SQLScripterTest, WithoutADatabaseTheRunReportsTheError)
{
    form->FDB = nullptr;
    form->FTR = nullptr;
    form->ToolButton1Click();
    const QStringList lines = results();
    // The start line is written even when there is no database, and the error follows it as the
    // second line.
    ASSERT_EQ(2, lines.size());
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - Ошибка: У скрипта не указана база данных"))) << lines[1].toStdString();
}

TEST_F(SQLScripterTest, StartsWithTheTemplateAndSavesAndLoadsAScriptFile)
{
    EXPECT_EQ(QStringLiteral("create database my_database;\n\ncommit;"), form->SynEdit->toPlainText());
    EXPECT_EQ(QStringLiteral("SQL-скрипты"), form->windowTitle());
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.sql"));
    form->SynEdit->setPlainText(QStringLiteral("select 'Привет' from rdb$database;\n-- конец"));
    form->SaveScriptFile(name);
    // Emptied so that the text compared below can only have come from the file.
    form->SynEdit->clear();
    form->LoadScriptFile(name);
    // Trimmed because line breaks at the end are not part of the check. The Cyrillic literal and
    // comment show that saving and loading agree on the encoding.
    EXPECT_EQ(QStringLiteral("select 'Привет' from rdb$database;\n-- конец"), form->SynEdit->toPlainText().trimmed());
}

TEST_F(SQLScripterTest, TheMainMenuCommandIsRegistered)
{
    EXPECT_TRUE(MainCommandRegistered(QStringLiteral("ActionSQLScripter")));
}

TEST_F(SQLScripterTest, Screenshot)
{
    const QString folder = QStringLiteral("/work/notes/shots");
    if (!QDir(folder).exists())
        GTEST_SKIP() << "no folder for screenshots";
    // The second insert repeats key 1, so the picture shows a script that ends in an error.
    form->SynEdit->setPlainText(QStringLiteral("/* Справочник городов */\n"
                                               "create table scr_shot (id integer not null primary key,\n"
                                               "  name varchar(40) default 'Москва');\n"
                                               "commit;\n"
                                               "insert into scr_shot values (1, 'Тула');\n"
                                               "insert into scr_shot values (1, 'Тверь'); -- повтор ключа\n"));
    form->ToolButton1Click();
    form->resize(820, 480);
    form->show();
    // Lets the pending show and resize events be handled before the form is grabbed.
    QApplication::processEvents();
    form->grab().save(folder + QStringLiteral("/fbtools29-sqlscripter.png"));
}
