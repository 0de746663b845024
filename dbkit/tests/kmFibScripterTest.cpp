#include "dbkit/FbMonitor.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFibScripter.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QStringList>
#include <gtest/gtest.h>

class KmFibScripterTest : public DatabaseTest
{
protected:
    static QList<QVariantList> rows(const QString& sql) { return SelectRows(db(), sql); }
};

TEST_F(KmFibScripterTest, ThirdStatementFailsAndTheFirstTwoStayForTheCallersCommit)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, true);
    TkmFibScripter scripter;
    scripter.Database = &db();
    scripter.Transaction = &tr;
    scripter.Script = QStringLiteral(
        "create table scr_a (id integer not null primary key, name varchar(20));\n"
        "commit;\n"
        "insert into scr_a values (1, 'один');\n"
        "insert into scr_a values (2, 'два');\n"
        "insert into scr_a values (1, 'повтор');\n"
        "insert into scr_a values (4, 'после');\n");
    scripter.ExecuteScript();
    EXPECT_EQ(4, scripter.ExecutedCount);
    EXPECT_TRUE(scripter.ErrorStr.contains(QStringLiteral("PRIMARY"), Qt::CaseInsensitive)) << scripter.ErrorStr.toStdString();
    EXPECT_EQ(QStringLiteral("insert into scr_a values (1, 'повтор')"), scripter.ErrorSQLTExt);
    EXPECT_EQ(4, scripter.ErrorLineIndex);
    ASSERT_TRUE(tr.inTransaction()); // no rollback: the caller decides
    tr.commit();
    EXPECT_EQ((QList<QVariantList>{{1, QStringLiteral("один")}, {2, QStringLiteral("два")}}),
              rows(QStringLiteral("select id, name from scr_a order by id")));
}

TEST_F(KmFibScripterTest, TermCommitAutoDdlAndStartingStatement)
{
    // Own transaction; a procedure under SET TERM; a later run from the third statement.
    TkmFibScripter scripter;
    scripter.Database = &db();
    scripter.Script = QStringLiteral(
        "SET SQL DIALECT 3;\n"
        "SET AUTODDL ON;\n"
        "create table scr_b (n integer);\n"
        "SET TERM ^ ;\n"
        "create procedure scr_fill (k integer) as\n"
        "begin\n  while (k > 0) do begin insert into scr_b values (:k); k = k - 1; end\nend^\n"
        "SET TERM ; ^\n"
        "execute procedure scr_fill(3);\n"
        "commit;\n");
    scripter.ExecuteScript();
    EXPECT_EQ(QString(), scripter.ErrorStr);
    EXPECT_EQ(-1, scripter.ErrorLineIndex);
    EXPECT_EQ((QList<QVariantList>{{3}}), rows(QStringLiteral("select count(*) from scr_b")));

    scripter.Script = QStringLiteral("delete from scr_b;\nexecute procedure scr_fill(5);\n"
                                     "execute procedure scr_fill(2);\ncommit;\n");
    scripter.ExecuteScript(3);
    EXPECT_EQ(2, scripter.ExecutedCount);
    EXPECT_EQ((QList<QVariantList>{{5}}), rows(QStringLiteral("select count(*) from scr_b")));
}

TEST_F(KmFibScripterTest, MonitorSeesTheLayerOnlyWhileAttached)
{
    QStringList seen;
    const int id = FbMonitor::Attach([&seen](const QDateTime& When, const QString& Text) {
        EXPECT_TRUE(When.isValid());
        seen << Text;
    });
    EXPECT_TRUE(FbMonitor::Active());
    TFbTransaction tr(&db());
    {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select 1 from rdb$database"));
        q.execute();
        q.close();
    }
    tr.rollback();
    FbMonitor::Detach(id);
    EXPECT_FALSE(FbMonitor::Active());
    EXPECT_EQ((QStringList{QStringLiteral("Prepare: select 1 from rdb$database"), QStringLiteral("Transaction start"),
                           QStringLiteral("Execute: select 1 from rdb$database"), QStringLiteral("Rollback")}),
              seen);
    tr.start();
    tr.commit();
    EXPECT_EQ(4, seen.size());
}
