/*
 * Checks how TDMEnums reads and extends named lists that the enums table stores as one delimited
 * text each. A test writes or reads the raw text past the object and compares it with what the
 * methods return or leave behind. Names are matched whatever their letter case.
 */
#include "datamodule/DBMainUnitEnums.h"

#include "core/TStringList.h"
#include "dbkit/kmFib.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

class DMEnumsTest : public DatabaseTest
{
protected:
    void SetUp() override { FibExecSQL(QStringLiteral("delete from enums"), {}, &db()); }
    void add(const QString& name, const QString& values)
    {
        FibExecSQL(QStringLiteral("insert into enums (name, fvalues) values (?, ?)"), {name, values}, &db());
    }
    QString values(const QString& name)
    {
        return FIBQueryValue(QStringLiteral("select fvalues from enums where upper(name) = upper(?)"), {name}, &db())
            .toString();
    }
    TDMEnums enums{&db()};
};

TEST_F(DMEnumsTest, ValuesSplitAtTheirDelimiter)
{
    add(QStringLiteral("nds"), QStringLiteral("0, 10,20 ,x5,,22"));
    add(QStringLiteral("Должность"), QStringLiteral("Провизор; Фармацевт;Кассир"));
    const TEnumParams nds = enums.GetEnum(QStringLiteral("NDS"));
    EXPECT_NE(0, nds.ID);
    // The delimiter is found from the text itself: commas in nds, semicolons in the other list. A
    // missing name has neither id nor delimiter.
    EXPECT_EQ(QChar(u','), nds.Delimiter);
    EXPECT_EQ(QChar(u';'), enums.GetEnum(QStringLiteral("должность")).Delimiter);
    const TEnumParams none = enums.GetEnum(QStringLiteral("Нет такого"));
    EXPECT_EQ(0, none.ID);
    EXPECT_TRUE(none.Delimiter.isNull());
    EXPECT_EQ(QStringList(), enums.GetEnumArr(QStringLiteral("Нет такого")));

    // The array keeps the blank before the second item, while GetEnumList trims it and also
    // replaces what the list held.
    EXPECT_EQ((QStringList{QStringLiteral("Провизор"), QStringLiteral(" Фармацевт"), QStringLiteral("Кассир")}),
              enums.GetEnumArr(QStringLiteral("Должность")));
    TStringList list;
    list.Add(QStringLiteral("old"));
    enums.GetEnumList(QStringLiteral("Должность"), list);
    EXPECT_EQ(QStringLiteral("Провизор\nФармацевт\nКассир\n"), list.Text().replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // Items of digits only: " 10" and "20 " have blanks, "x5" a letter.
    EXPECT_EQ((QList<int>{0, 22}), enums.GetEnumNDSArr());
}

// The first value creates the row and later ones are appended: with a semicolon after a text that
// has no delimiter yet, with the comma where the text uses it. An empty text gets no delimiter in
// front.
TEST_F(DMEnumsTest, AddingValues)
{
    enums.AddEnum(QStringLiteral("ИсточникиИнформации"), QStringLiteral("Газета"));
    EXPECT_EQ(QStringLiteral("Газета"), values(QStringLiteral("ИсточникиИнформации")));
    enums.AddEnum(QStringLiteral("источникиинформации"), QStringLiteral("ГАЗЕТА"));  // present, letter case aside
    enums.AddEnum(QStringLiteral("ИсточникиИнформации"), QStringLiteral("Радио"));
    EXPECT_EQ(QStringLiteral("Газета;Радио"), values(QStringLiteral("ИсточникиИнформации")));
    add(QStringLiteral("ЧленыКлубаТипы"), QString());
    enums.AddEnum(QStringLiteral("ЧленыКлубаТипы"), QStringLiteral("Золотой"));
    EXPECT_EQ(QStringLiteral("Золотой"), values(QStringLiteral("ЧленыКлубаТипы")));
    add(QStringLiteral("MAXPERCENT"), QStringLiteral("10,20"));
    enums.AddEnum(QStringLiteral("maxpercent"), QStringLiteral("25"));
    EXPECT_EQ(QStringLiteral("10,20,25"), values(QStringLiteral("MAXPERCENT")));
    // Three names were used, so no spelling made a second row.
    EXPECT_EQ(3, FIBQueryValue(QStringLiteral("select count(*) from enums"), {}, &db()).toInt());
}
