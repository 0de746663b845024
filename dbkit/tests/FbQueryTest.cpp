#include "dbkit/FbError.h"
#include "dbkit/FbQuery.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FbSmoke, CreateAndQuery)
{
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath("a.fdb"));
    db.createDatabase({8192, "WIN1251", false});
    TFbTransaction tr(&db);
    tr.setParams(true, false, false);
    TFbQuery q(&tr);
    q.setSQL("create table t (id integer, s varchar(10), n numeric(15,2), b blob sub_type text)");
    q.execute();
    tr.commit();
    q.setSQL("insert into t values (:id, :s, :n, :b) returning id");
    q.setParam("id", 5);
    q.setParam("s", QString::fromUtf8("Привет"));
    q.setParam("n", 12.34);
    q.setParam("b", QString::fromUtf8("Текст блоба"));
    q.execute();
    EXPECT_EQ(5, q.value(0).toInt());
    q.setSQL("select * from t");
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(QString::fromUtf8("Привет"), q.value(1).toString());
    EXPECT_EQ(12.34, q.value(2).toDouble());
    EXPECT_EQ(QString::fromUtf8("Текст блоба"), q.value(3).toString());
    tr.commit();
    EXPECT_GT(db.attachmentId(), 0);
    EXPECT_EQ(12, db.odsMajor());
}
