/*
 * Runs the elements of the small reference books against real tables: reading through joins,
 * default filters, detail rows, refused deletes and merges. Rows are put in by plain SQL or by the
 * element's own Insert. An element made for the fixture's owner is then pointed at a record with
 * SetID and asked for its columns, or told to delete or merge. Where a call changes data, the
 * tables are read back with separate queries, so the element's own view is not the only evidence.
 */
#include "refbooks/r7RefElementBanksUnit.h"
#include "refbooks/r7RefElementCitiesUnit.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementCuratorsUnit.h"
#include "refbooks/r7RefElementEnumsUnit.h"
#include "refbooks/r7RefElementOrgGroupsUnit.h"
#include "refbooks/r7RefElementSertifUnit.h"
#include "refbooks/r7RefElementUserGroupsUnit.h"
#include "refbooks/r7RefElementUsersUnit.h"
#include "refbooks/r7RefElementValutesUnit.h"
#include "refbooks/tests/SmallBooksFixture.h"

// Adds nothing to the fixture; it gives the tests below a suite name of their own.
class SmallBooksElementsTest : public SmallBooksTest
{
};

// Every book reads its record through its own select, joins included, and keeps its default
// filter.
TEST_F(SmallBooksElementsTest, EachBookReadsItsRecordThroughItsSelect)
{
    // The rows are entered in the order of their references: country 1, city 2 in it, bank 3 in
    // that city, then group 4 and its user 5. Each ID used as a link thus exists already.
    exec(QStringLiteral("insert into COUNTRIES (ID, NAME, NAME_ENGLISH) values (1, 'Россия', 'Russia')"));
    exec(QStringLiteral("insert into CITIES (ID, NAME, ID_COUNTRIES, NAME_ENGLISH) values (2, 'Тула', 1, 'Tula')"));
    exec(QStringLiteral("insert into BANKS (ID, NAME, BIK, ID_CITIES) values (3, 'Банк', '047003608', 2)"));
    exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (4, 'Кассиры', 0, 1)"));
    exec(QStringLiteral("insert into DB_USERS (ID, NAME, ID_DB_USERS_GROUPS, ISDISABLED) values (5, 'Иванов', 4, 0)"));
    // Two organisations that differ in IS_CURATOR: the curators' book must show 6 and must not
    // find 7.
    exec(QStringLiteral("insert into ORGS (ID, NAME, IS_CURATOR) values (6, 'Петров П.П.', 1)"));
    exec(QStringLiteral("insert into ORGS (ID, NAME, IS_CURATOR) values (7, 'ООО Поставщик', 0)"));
    exec(QStringLiteral("insert into ORGS_GROUPS (ID, NAME) values (9, 'Оптовики')"));
    exec(QStringLiteral("insert into CERTIFIERS (ID, NAME, ANALIZE_TEMPLATES) values (10, 'РОСС', 'РОСС*')"));
    exec(QStringLiteral("insert into VALUTA (ID, NAME, SMALLNAME) values (11, 'Доллар США', 'USD')"));
    // Makes one enum for each FTYPE from 0 to 5, with IDs 20 to 25, so the ID minus 20 is the
    // type.
    for (int t = 0; t <= 5; ++t)
        exec(QStringLiteral("insert into ENUMS (ID, NAME, FVALUES, FTYPE) values (?, ?, '0,10,20', ?)"),
             {20 + t, QStringLiteral("e%1").arg(t), t});

    struct Case
    {
        // The class is held as a meta-object, which lets one loop create elements of different
        // classes.
        TkmRefElementClass cls;
        const char* id;
        const char* column;
        QVariant expected;  // an invalid value: the record is not in the book
        bool defaultFilter;
    };
    // A bank stores only its city, so NAME_COUNTRY for bank 3 has to pass through city 2 to
    // country 1. For the enums, types 0 and 5 share one name, while 1 to 4 have their own.
    const QList<Case> cases = {
        {&Tr7RefElementCountries::staticMetaObject, "1", "NAME_ENGLISH", "Russia", true},
        {&Tr7RefElementCities::staticMetaObject, "2", "NAMEENG_COUNTRY", "Russia", true},
        {&Tr7RefElementCities::staticMetaObject, "2", "NAME_COUNTRY", "Россия", true},
        {&Tr7RefElementBanks::staticMetaObject, "3", "NAME_COUNTRY", "Россия", true},
        {&Tr7RefElementBanks::staticMetaObject, "3", "NAMEENG_CITY", "Tula", true},
        {&tr7RefElementUserGroups::staticMetaObject, "4", "NAME", "Кассиры", true},
        {&tr7RefElementusers::staticMetaObject, "5", "NAME_USERS_GROUPS", "Кассиры", true},
        {&tr7RefElementusers::staticMetaObject, "5", "ADMINS", 1, true},
        {&tr7RefElementCurators::staticMetaObject, "6", "NAME", "Петров П.П.", true},
        {&tr7RefElementCurators::staticMetaObject, "7", "NAME", QVariant(), true},
        {&tr7RefElementOrgGroups::staticMetaObject, "9", "NAME", "Оптовики", false},
        {&Tr7RefElementSertif::staticMetaObject, "10", "ANALIZE_TEMPLATES", "РОСС*", true},
        {&tr7RefElementValutes::staticMetaObject, "11", "SMALLNAME", "USD", false},
        {&tr7RefElementEnums::staticMetaObject, "20", "NAME_FTYPE", "Строка", false},
        {&tr7RefElementEnums::staticMetaObject, "21", "NAME_FTYPE", "Булева", false},
        {&tr7RefElementEnums::staticMetaObject, "22", "NAME_FTYPE", "Число", false},
        {&tr7RefElementEnums::staticMetaObject, "23", "NAME_FTYPE", "Дата", false},
        {&tr7RefElementEnums::staticMetaObject, "24", "NAME_FTYPE", "Целое число", false},
        {&tr7RefElementEnums::staticMetaObject, "25", "NAME_FTYPE", "Строка", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls->className()) + " " + c.id);
        TkmRefElement* e = CreateRefElement(c.cls, &owner);
        e->SetID(QString::fromLatin1(c.id));
        // Values are compared as text, so the number 1 expected for ADMINS matches "1", and
        // trimmed removes blanks around the value. A record outside the book shows as an element
        // with no values at all.
        if (c.expected.isValid())
            EXPECT_EQ(c.expected.toString(), e->AsString(QString::fromLatin1(c.column)).trimmed());
        else
            EXPECT_EQ(0, e->GetValueCount());
        // The filter must be exactly this one entry, in capitals. For false it is enough that the
        // list differs: it may be empty or hold something else.
        EXPECT_EQ(c.defaultFilter, e->GetDefaultSelectFilterActions() == QStringList{QStringLiteral("FILTERISDISABLEDNOT")});
        EXPECT_EQ(QStringLiteral("ID"), e->GetOrderFieldName(1));
    }
}

// The rates of a currency are its detail rows: they link by ID_VALUTA, are counted per currency
// and go with their currency.
TEST_F(SmallBooksElementsTest, CurrencyRatesAreDetailRowsOfTheirCurrency)
{
    auto* e = CreateRefElement<tr7RefElementValutes>(&owner);
    EXPECT_EQ(QStringLiteral("ID_VALUTA"), e->GetMasterIDName());
    for (const char* name : {"Евро", "Юань"}) {
        // Clears what the previous pass left, so that the second currency does not start with the
        // values of the first.
        e->ClearValues();
        e->SetValue(QStringLiteral("NAME"), QString::fromUtf8(name));
        e->Insert();
    }
    // After Insert the element stands on the new record, so this is the ID of the second name, and
    // the rates below go to that currency.
    const QString yuan = e->ID();
    for (const auto& [rate, date] : {std::pair{11.5, QDate(2026, 1, 10)}, std::pair{12.25, QDate(2026, 2, 1)}}) {
        e->ClearValuesDetail();
        // The link to the currency is set by hand, after ClearValuesDetail has wiped the values of
        // the previous rate.
        e->SetValueDetail(e->GetMasterIDName(), e->IDInt());
        e->SetValueDetail(QStringLiteral("RATE"), rate);
        e->SetValueDetail(QStringLiteral("FIRSTDATE"), date);
        e->InsertDetail();
    }
    // The element stands on the detail row inserted last, so the second pair is read back: 12.25
    // of 1 February.
    EXPECT_EQ(12.25, e->DetailAsDouble(QStringLiteral("RATE")));
    EXPECT_EQ(QDate(2026, 2, 1), e->DetailAsDateTime(QStringLiteral("FIRSTDATE")).date());
    e->SetFilterParamDetail(QStringLiteral("ID_VALUTA"), e->IDInt(), false);
    EXPECT_EQ(2, e->CountDetail());
    // No rate was entered for the ID one lower, so the count must drop from 2 to 0.
    e->SetFilterParamDetail(QStringLiteral("ID_VALUTA"), e->IDInt() - 1, false);
    EXPECT_EQ(0, e->CountDetail());

    // Both rates belonged to the deleted currency, so no rate may remain, while the other currency
    // does.
    e->Delete(yuan);
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from VALUTA_RATE")).toInt());
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from VALUTA")).toInt());
}

// A country or city that others refer to cannot be deleted; merging its code moves the
// references onto the other code.
TEST_F(SmallBooksElementsTest, ReferencedCountryIsKeptAndMergesIntoAnother)
{
    // A chain of references: bank 4 points to city 3 and city 3 to country 2. Nothing points to
    // country 1, which makes it the target of the merge.
    exec(QStringLiteral("insert into COUNTRIES (ID, NAME) values (1, 'Россия')"));
    exec(QStringLiteral("insert into COUNTRIES (ID, NAME) values (2, 'РФ')"));
    exec(QStringLiteral("insert into CITIES (ID, NAME, ID_COUNTRIES) values (3, 'Тула', 2)"));
    exec(QStringLiteral("insert into BANKS (ID, NAME, ID_CITIES) values (4, 'Банк', 3)"));

    auto* countries = CreateRefElement<Tr7RefElementCountries>(&owner);
    // message returns "(no error)" when nothing is raised, so any refusal passes here, whatever
    // its text.
    EXPECT_NE(QStringLiteral("(no error)"), message([&] { countries->Delete(QStringLiteral("2")); }));
    auto* cities = CreateRefElement<Tr7RefElementCities>(&owner);
    EXPECT_NE(QStringLiteral("(no error)"), message([&] { cities->Delete(QStringLiteral("3")); }));
    EXPECT_EQ(2, value(QStringLiteral("select count(*) from COUNTRIES")).toInt());

    EXPECT_EQ(QStringLiteral("CHANGE_ID_COUNTRIES"), countries->GetJoinProcName());
    // The first ID stays and the second is merged into it: city 3 changes its country from 2 to 1,
    // and country 2 disappears, leaving one row.
    countries->JoinIDs(QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(1, value(QStringLiteral("select ID_COUNTRIES from CITIES where ID = 3")).toInt());
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from COUNTRIES")).toInt());
    // Sets the ID again after the merge, so the joined name is checked through the book as well as
    // in the table.
    cities->SetID(QStringLiteral("3"));
    EXPECT_EQ(QStringLiteral("Россия"), cities->AsString(QStringLiteral("NAME_COUNTRY")));
}
