#include "scripting/DBFFieldNameUnit.h"

#include <gtest/gtest.h>

TEST(DBFFieldNameUnit, ShortNames)
{
    const struct { const char* name; const char* expected; } cases[] = {
        {"producercountryname", "PRODUCERCN"},
        {"PRODUCERCOUNTRY", "PRODUCERC"},
        {"DateAnalize", "DATEANALIZ"},
        {"SERIA", "SERIA"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortDBFFieldName(QString::fromLatin1(c.name)).toStdString(), std::string(c.expected)) << c.name;
}

TEST(DBFFieldNameUnit, MapHasEightLinesWhateverTheListHeld)
{
    TStringList list{QStringLiteral("old line"), QStringLiteral("another")};
    FillDBFFieldNameMap(&list);
    ASSERT_EQ(list.Count(), 8);
    EXPECT_EQ(list[0].toStdString(), "PRODUCERNAME=PRODUCERNM");
    EXPECT_EQ(list[3].toStdString(), "PRODUCERCOUNTRYNAME=PRODUCERCN");
    EXPECT_EQ(list[4].toStdString(), "PRODUCERCOUNTRY=PRODUCERC");
    EXPECT_EQ(list[6].toStdString(), "PRODUCERCOUNTRY=PRODUCERC");
    EXPECT_EQ(list[7].toStdString(), "PRODUCERCOUNTRY=PRODUCERC");
    FillDBFFieldNameMap(nullptr);
}
