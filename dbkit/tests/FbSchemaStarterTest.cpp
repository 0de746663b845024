// What a new database holds from the first day (the starter books and the standard print forms),
// and what an older database gets from the same scripts without losing or repeating its own rows.
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"
#include "testkit/TempDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives the first column of the first row and ignores further rows. A query that finds nothing
// gives an empty QVariant, which the callers turn into an empty string or 0, so a check for 0 does
// not tell a missing row from a zero.
QVariant value(TFbDatabase& db, const QString& sql)
{
    const QList<QVariantList> rows = SelectRows(db, sql);
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

int count(TFbDatabase& db, const QString& sql) { return value(db, sql).toInt(); }

// Runs one statement in its own transaction and commits it, so the rows a test prepares are stored
// before the upgrade that follows. If execute throws, the commit is not reached. The params go in
// by position, from 0.
void exec(TFbDatabase& db, const QString& sql, const QVariantList& params = {})
{
    TFbTransaction tr(&db);
    tr.setParams(true, false, false);
    TFbQuery q(&tr);
    q.setSQL(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.execute();
    tr.commit();
}

// The basis a shared setting of section [common] names, by its code.
QString basisCodeOf(TFbDatabase& db, const QString& section, const QString& ident)
{
    // The setting keeps the id of the basis as text, so it is cast before the join. Section and
    // ident are searched in upper case: "BN1osnov" is looked up as BN1OSNOV. A missing setting, or
    // an id that no basis has, gives an empty string.
    return value(db, QStringLiteral("select d.code from ini i join doc_reasons d on d.id = cast(i.fvalue as bigint) "
                                    "where i.fsection = '%1' and i.ident = '%2'")
                         .arg(section.toUpper(), ident.toUpper()))
        .toString()
        .trimmed();
}

// The upgrade test builds its old database up to one less than this, 2314, so that its own rows
// are there before the starter books come. The two must stay in step if the script gets another
// number.
const int kBooksScript = 2315;

} // namespace

// Tests on this fixture read the database behind db(). The upgrade tests below are plain tests,
// because each needs a database stopped at an older version.
class StarterBooksTest : public DatabaseTest {};

TEST_F(StarterBooksTest, NewDatabaseHoldsTheStarterBooks)
{
    EXPECT_EQ(QStringLiteral("0,10,20,22"),
              value(db(), QStringLiteral("select fvalues from enums where upper(name) = 'NDS'")).toString());

    // An exact count: a country added to the starter books changes this number and the sum in the
    // upgrade test.
    EXPECT_EQ(249, count(db(), QStringLiteral("select count(*) from countries")));
    // The row is compared as a whole list below, so the order of the columns here must match the
    // order of the expected values.
    const QList<QVariantList> russia = SelectRows(db(), QStringLiteral(
        "select name, code, code_iso_num, code_iso_alpha2, code_iso_alpha3, name_english, isdisabled from countries "
        "where code_iso_alpha2 = 'RU'"));
    ASSERT_EQ(1, russia.size());
    EXPECT_EQ((QVariantList{QStringLiteral("Россия"), QStringLiteral("643"), QStringLiteral("643"), QStringLiteral("RU"),
                            QStringLiteral("RUS"), QStringLiteral("Russian Federation"), 0}),
              russia.first());
    // The names match as the price-list loader finds countries.
    EXPECT_EQ(value(db(), QStringLiteral("select id from countries where code = '276'")),
              value(db(), QStringLiteral("select result from find_id_countries('ГЕРМАНИЯ')")));

    EXPECT_EQ(QStringLiteral("шт"),
              value(db(), QStringLiteral("select smallname_ru from units where codename_ru = 'ШТ'")).toString());
    // Only a lower bound, so units can be added to the book without touching this test.
    EXPECT_GE(count(db(), QStringLiteral("select count(*) from units")), 10);

    // Bases of every kind the windows ask for, each an active row of the book.
    for (const char* filter : {"is_in = 1 and invoice_type = 0", "is_out = 1 and coalesce(is_cash_reason, 0) = 0",
                               "is_cash_reason = 1 and is_out = 1", "is_cash_reason = 1 and invoice_type = 2",
                               "invoice_type = 1", "is_pay = 1"})
        EXPECT_GT(count(db(), QStringLiteral("select count(*) from doc_reasons where isdisabled = 0 and ") +
                                  QLatin1String(filter)),
                  0)
            << filter;
    // The incoming invoice starts with the supplier's delivery: the first active incoming basis.
    EXPECT_EQ(QStringLiteral("ПОСТУПЛЕНИЕ"),
              value(db(), QStringLiteral("select first 1 code from doc_reasons where is_in = 1 and invoice_type = 0 "
                                         "and isdisabled = 0 order by id"))
                  .toString());
    // Section and Ident are plain Latin text and may be in mixed case, as basisCodeOf raises them.
    // Code is Cyrillic and has to be read as UTF-8 in the loop below.
    const struct
    {
        const char* Section;
        const char* Ident;
        const char* Code;
    } settings[] = {{"common", "Defaultosnov", "РОЗНИЦА_НАЛ"},      {"common", "BN1osnov", "РОЗНИЦА_КАРТА"},
                    {"common", "BNosnov", "РОЗНИЦА_БЕЗНАЛ"},       {"common", "Defaultosnovreturn", "РОЗНИЦА_ВОЗВРАТ"},
                    {"Inventar", "inventarprosnov", "ИЗЛИШКИ"},    {"Inventar", "inventarrsosnov", "НЕДОСТАЧА"}};
    for (const auto& s : settings)
        EXPECT_EQ(QString::fromUtf8(s.Code), basisCodeOf(db(), QLatin1String(s.Section), QLatin1String(s.Ident)))
            << s.Ident;
    // The helpers of the script are gone.
    EXPECT_EQ(0, count(db(), QStringLiteral("select count(*) from rdb$procedures where rdb$procedure_name starting "
                                            "with 'STARTER_'")));
}

TEST_F(StarterBooksTest, NewDatabaseHoldsTheStandardPrintForms)
{
    for (const char* name : {"Приходная накладная", "Расходная накладная", "Счет-фактура", "Ценники", "Чек розницы",
                             "Заявка", "tr7RefCountriesForm", "tR7RefGoodsForm"}) {
        // The doubled backslash is a single one in the stored name. Both sides of the query are in
        // upper case, so the mixed case of names such as tR7RefGoodsForm does not matter.
        const QString file = QStringLiteral("RepoEdit\\%1[По умолчанию].FR3").arg(QString::fromUtf8(name));
        const QList<QVariantList> rows = SelectRows(
            db(), QStringLiteral("select packed_type, filesize, filedata from db_files where upper(filename) = '%1'")
                      .arg(file.toUpper()));
        // Fails on a missing form and on one stored twice, and stops before first() is called on
        // an empty list.
        ASSERT_EQ(1, rows.size()) << name;
        EXPECT_EQ(0, rows.first().value(0).toInt());
        // The report's opening tag is searched for in the raw bytes, so the form has to be stored
        // unpacked, in agreement with the packed_type of 0. The stored filesize must be the length
        // of these same bytes.
        const QByteArray data = rows.first().value(2).toByteArray();
        EXPECT_EQ(rows.first().value(1).toLongLong(), data.size());
        EXPECT_TRUE(data.contains("<TfrxReport")) << name;
    }
}

// A database made before the scripts gets the books and forms at its upgrade, and keeps the rows,
// settings and print forms it had: nothing is added twice and nothing a user changed is replaced.
TEST(StarterBooksUpgrade, OlderDatabaseKeepsItsOwnRows)
{
    // Declared before the database, so it is destroyed after it: the directory is removed only
    // when the database object is gone.
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath(QStringLiteral("old.fdb")));
    CreateDatabaseUpTo(db, kBooksScript - 1);
    exec(db, QStringLiteral("insert into enums (name, fvalues) values ('NDS', '0;18')"));
    // This row has a name but no ISO code, so the upgrade can only recognise it by name. The next
    // one is the other way round: its name is unlike the starter one and only the code DE
    // identifies it.
    exec(db, QStringLiteral("insert into countries (name) values ('РОССИЯ')"));
    exec(db, QStringLiteral("insert into countries (name, code_iso_alpha2) values ('Германия (ФРГ)', 'DE')"));
    exec(db, QStringLiteral("insert into units (name, smallname_ru) values ('штука', 'ШТ.')"));
    exec(db, QStringLiteral("insert into doc_reasons (code, name, is_in, isdisabled) values ('ПР', 'Поступление от "
                            "поставщика', 1, 0) returning id"));
    exec(db, QStringLiteral("insert into ini (fsection, ident, fvalue) values ('COMMON', 'DEFAULTOSNOV', '777')"));
    // The size of 4 is the length of 'mine', a content no standard form has, so a replaced form
    // would show at once.
    exec(db, QStringLiteral("insert into db_files (filename, filesize, packed_type, filedata) values "
                            "('RepoEdit\\Ценники[По умолчанию].FR3', 4, 0, 'mine')"));

    // A positive result means scripts were run; on a database already at the newest version the
    // result is 0.
    EXPECT_GT(UpgradeSchema(db), 0);
    EXPECT_EQ(SchemaVersionMax(), DatabaseSchemaVersion(db));

    EXPECT_EQ(1, count(db, QStringLiteral("select count(*) from enums where upper(name) = 'NDS'")));
    EXPECT_EQ(QStringLiteral("0;18"), value(db, QStringLiteral("select fvalues from enums where upper(name) = 'NDS'")).toString());
    // The user's own rows stand for Russia and Germany; none of the starter ones was added beside them.
    EXPECT_EQ(QStringLiteral("Германия (ФРГ)"),
              value(db, QStringLiteral("select list(name) from countries where code_iso_alpha2 in ('RU', 'DE')")).toString());
    // Compares normalised names, so a starter row spelled 'Россия' beside the user's 'РОССИЯ'
    // would make the count 2. The list above holds Germany alone because the user's Russia still
    // has no ISO code.
    EXPECT_EQ(1, count(db, QStringLiteral("select count(*) from countries where name_norm = (select name_norm from "
                                          "countries where name = 'РОССИЯ')")));
    // The 249 starter countries less Russia and Germany, plus the user's two rows for them. Had
    // both starter rows been added as well, the count would be 251.
    EXPECT_EQ(249 - 2 + 2, count(db, QStringLiteral("select count(*) from countries")));
    EXPECT_EQ(1, count(db, QStringLiteral("select count(*) from units where upper(name) = 'ШТУКА'")));
    EXPECT_EQ(1, count(db, QStringLiteral("select count(*) from doc_reasons where upper(name) = 'ПОСТУПЛЕНИЕ ОТ ПОСТАВЩИКА'")));
    EXPECT_EQ(QStringLiteral("777"),
              value(db, QStringLiteral("select fvalue from ini where fsection = 'COMMON' and ident = 'DEFAULTOSNOV'")).toString());
    // A setting the old database lacked is still added, and it leads to a basis that came with the
    // same books.
    EXPECT_EQ(QStringLiteral("РОЗНИЦА_КАРТА"), basisCodeOf(db, QStringLiteral("common"), QStringLiteral("BN1osnov")));
    EXPECT_EQ(QByteArray("mine"), value(db, QStringLiteral("select filedata from db_files where upper(filename) = "
                                                           "upper('RepoEdit\\Ценники[По умолчанию].FR3')"))
                                      .toByteArray());
    // The user's own form does not keep the other forms out: one that was missing arrives, and
    // only once.
    EXPECT_EQ(1, count(db, QStringLiteral("select count(*) from db_files where upper(filename) = "
                                          "upper('RepoEdit\\Приходная накладная[По умолчанию].FR3')")));
}

// A database made with the starter rates of an earlier build gets 22 % at its upgrade.
TEST(StarterBooksUpgrade, TheStarterRatesGetTheNewRate)
{
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath(QStringLiteral("rates.fdb")));
    // Past the starter books but before the new rate, so the row for NDS exists and can be set
    // back to the earlier rates.
    CreateDatabaseUpTo(db, 2399);
    // The rates as the starter books of an earlier build left them.
    exec(db, QStringLiteral("update enums set fvalues = '0,10,20' where upper(name) = 'NDS'"));
    // An update that matches no row raises no error, so this makes sure the old rates are really
    // in place before the upgrade.
    EXPECT_EQ(QStringLiteral("0,10,20"), value(db, QStringLiteral("select fvalues from enums where upper(name) = 'NDS'")).toString());
    EXPECT_GT(UpgradeSchema(db), 0);
    // Only the known starter value is extended: the user's '0;18' in the test above goes through
    // the same upgrade unchanged.
    EXPECT_EQ(QStringLiteral("0,10,20,22"),
              value(db, QStringLiteral("select fvalues from enums where upper(name) = 'NDS'")).toString());
}

TEST(SchemaStoreFile, UnknownFileStopsTheScriptWithItsName)
{
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath(QStringLiteral("store.fdb")));
    CreateDatabaseUpTo(db, 200);
    try {
        RunSqlScript(db, QStringLiteral("STORE FILE 'RepoEdit\\x[y].FR3' FROM 'missing.fr3';"));
        // Reached only if the script ran without an error. FAIL records the failure and leaves the
        // test, so the catch below does not hide it.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.fr3"))) << qPrintable(e.message());
    }
    // A name that leads out of the folder by ../ must end in an exception too, even though it
    // carries the name of a script.
    EXPECT_THROW(SchemaFile(QStringLiteral("../2315_starter_books.sql")), Exception);
}
