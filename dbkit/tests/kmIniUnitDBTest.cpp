#include "dbkit/kmIniUnitDB.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

namespace {

class DBIniFile : public DatabaseTest
{
protected:
    void SetUp() override { FibExecSQL(QStringLiteral("delete from INI"), QVariantList(), &db()); }

    static QVariantList row(const QString& section, const QString& ident)
    {
        return FIBQueryValues(QStringLiteral("select FSECTION, IDENT, FVALUE, SID from INI where FSECTION = ? and IDENT = ?"),
                              {section, ident}, &db());
    }
    static qint64 logged()
    {
        return FIBQueryValue(QStringLiteral("select count(*) from INI_LOGS"), QVariantList(), &db()).toLongLong();
    }
};

} // namespace

TEST_F(DBIniFile, NamesAreStoredUpperCasedAndFoundInAnyCase)
{
    TUIBDBIniFile ini(&db(), QStringLiteral("INI"));
    ini.WriteString(QStringLiteral("common"), QStringLiteral("DefaultRoundParam"), QStringLiteral("Значение Как Есть"));
    const QVariantList stored = row(QStringLiteral("COMMON"), QStringLiteral("DEFAULTROUNDPARAM"));
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[2].toString(), QStringLiteral("Значение Как Есть"));
    for (const char* section : {"common", "COMMON", "CoMmOn"})
        EXPECT_EQ(ini.ReadString(section, QStringLiteral("defaultroundparam"), QString()),
                  QStringLiteral("Значение Как Есть"));

    ini.WriteString(QStringLiteral("Кассы"), QStringLiteral("ширина"), QStringLiteral("12"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("КАССЫ"), QStringLiteral("ШИРИНА"), QString()), QStringLiteral("12"));
    EXPECT_EQ(row(QStringLiteral("КАССЫ"), QStringLiteral("ШИРИНА")).size(), 4);
}

TEST_F(DBIniFile, MissesAreCachedUntilAWriteOrFlush)
{
    TFIBDBIniFile ini(&db(), QStringLiteral("INI"));
    EXPECT_EQ(ini.ReadString("s", "k", "first"), QStringLiteral("first"));
    // A second workstation writes the key; the remembered miss answers, with the new default.
    auto other = database().connect();
    TFIBDBIniFile otherIni(other.get(), QStringLiteral("INI"));
    otherIni.WriteString("s", "k", "from the other");
    EXPECT_EQ(ini.ReadString("s", "k", "second"), QStringLiteral("second"));
    ini.UpdateFile();
    EXPECT_EQ(ini.ReadString("s", "k", "third"), QStringLiteral("from the other"));

    otherIni.WriteString("s", "k", "changed");
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("from the other"));
    ini.WriteString("s", "x", "1"); // any write empties the whole cache
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("changed"));
}

TEST_F(DBIniFile, SameValueAgainChangesNoRow)
{
    TUIBDBIniFile ini(&db(), QStringLiteral("INI"));
    ini.WriteString("s", "k", "v");
    const QVariantList first = row("S", "K");
    const qint64 logs = logged();
    ini.WriteString("S", "K", "v");
    EXPECT_EQ(row("S", "K"), first);
    EXPECT_EQ(logged(), logs);
    ini.WriteString("s", "k", "w");
    EXPECT_EQ(row("S", "K")[2].toString(), QStringLiteral("w"));
    EXPECT_NE(row("S", "K")[3], first[3]);
    EXPECT_EQ(logged(), logs + 1);
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select count(*) from INI"), QVariantList(), &db()).toInt(), 1);
}

TEST_F(DBIniFile, SectionsKeysEraseAndDelete)
{
    TFIBDBIniFile ini(&db(), QStringLiteral("INI"));
    ini.WriteString("a", "x", "1");
    ini.WriteString("a", "y", "2");
    ini.WriteString("b", "z", "3");
    TStringList l;
    ini.ReadSections(l);
    l.Sort();
    EXPECT_EQ(l.toStringList(), QStringList({"A", "B"}));
    ini.ReadSection("a", l);
    l.Sort();
    EXPECT_EQ(l.toStringList(), QStringList({"X", "Y"}));
    ini.ReadSectionValues("A", l);
    l.Sort();
    EXPECT_EQ(l.toStringList(), QStringList({"X=1", "Y=2"}));
    EXPECT_TRUE(ini.ValueExists("a", "x"));
    EXPECT_TRUE(ini.SectionExists("b"));

    EXPECT_EQ(ini.ReadString("a", "x", ""), QStringLiteral("1"));
    ini.DeleteKey("a", "X");
    EXPECT_EQ(ini.ReadString("a", "x", "gone"), QStringLiteral("gone"));
    ini.EraseSection("A");
    EXPECT_FALSE(ini.SectionExists("a"));
    EXPECT_EQ(ini.ReadString("a", "y", "gone"), QStringLiteral("gone"));
    EXPECT_EQ(ini.ReadString("b", "z", ""), QStringLiteral("3"));

    TStringList replacement{QStringLiteral("[c]"), QStringLiteral("w=4")};
    StringsToIni(ini, replacement);
    ini.ReadSections(l);
    EXPECT_EQ(l.toStringList(), QStringList({"C"}));
}

TEST_F(DBIniFile, TypedValues)
{
    TUIBDBIniFile ini(&db(), QStringLiteral("INI"));
    ini.WriteDate("d", "from", QDate(2024, 3, 5));
    EXPECT_EQ(row("D", "FROM")[2].toString(), QStringLiteral("05.03.2024"));
    EXPECT_EQ(ini.ReadDate("d", "from", QDate()), QDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadDate("d", "absent", QDate(2000, 1, 1)), QDate(2000, 1, 1));

    const QDateTime stamp(QDate(2024, 3, 5), QTime(12, 0));
    ini.WriteDateTime("d", "stamp", stamp);
    EXPECT_EQ(row("D", "STAMP")[2].toString(), QStringLiteral("45356.5"));
    EXPECT_EQ(ini.ReadDateTime("d", "stamp", QDateTime()), stamp);
    EXPECT_EQ(ini.ReadDateTime("d", "absent", stamp), stamp);

    ini.WriteBool("b", "on", true);
    ini.WriteString("b", "text", QStringLiteral("нет"));
    EXPECT_TRUE(ini.ReadBool("b", "on", false));
    EXPECT_FALSE(ini.ReadBool("b", "text", true));
    EXPECT_TRUE(ini.ReadBool("b", "absent", true));
    ini.WriteInteger("n", "i", 42);
    EXPECT_EQ(ini.ReadInteger("n", "i", 0), 42);
}

TEST_F(DBIniFile, FailedWriteRaisesAndKeepsWhatWasStored)
{
    TFIBDBIniFile ini(&db(), QStringLiteral("INI"));
    ini.WriteString("s", "k", "kept");
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("kept"));
    EXPECT_THROW(ini.WriteString("s", "k", QString(8001, u'x')), Exception);
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("kept"));
    ini.WriteString("s", "k", QString(8000, u'y')); // the write transaction is usable again
    EXPECT_EQ(ini.ReadString("s", "k", "").size(), 8000);

    EXPECT_THROW(TFIBDBIniFile(&db(), QStringLiteral("INI; drop table INI")), Exception);
    TFIBDBIniFile missing(&db(), QStringLiteral("NO_SUCH_TABLE"));
    EXPECT_THROW(missing.ReadString("s", "k", ""), Exception);
}
