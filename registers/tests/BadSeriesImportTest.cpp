/*
 * Checks the import from the single cell up to the whole table. Cell text is split into series and
 * dates first; then small preliminary tables are run against the database and both sides are
 * examined, the counters and row marks on one hand and the stored letters and series on the other.
 * Tests of replace mode first store an old book through the same import with replace off, because
 * only series already there can show what is deleted or kept.
 */
#include "registers/BadSeriesImport.h"

#include "registers/tests/BadSeriesImportFixture.h"

namespace {

TEST(BadSeriesImportItems, CellsAndDatesOfIssue)
{
    // Commas, semicolons, line breaks and tabs separate series; pieces are trimmed and empty ones
    // dropped. A plain space does not separate, or "A1 от 01.02.2023" would fall apart before its
    // date could be read.
    EXPECT_EQ(SplitBadSeriesCell(QStringLiteral(" A1, B2;C3\r\nD4\tE5 ;; ")),
              (QStringList{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3"), QStringLiteral("D4"),
                           QStringLiteral("E5")}));
    EXPECT_TRUE(SplitBadSeriesCell(QStringLiteral("  ")).isEmpty());
    // With Check on, the text after "от" in either case, or in brackets, is cut from the series
    // and read as a date. "C3 (партия)" loses its brackets but gets a null date, and
    // "(01.01.2020)" leaves an empty series with a date. With Check off the item stays whole and
    // undated.
    struct
    {
        const char* Item;
        bool Check;
        const char* Seria;
        QDate Date;
    } cases[] = {
        {"A1 от 01.02.2023", true, "A1", QDate(2023, 2, 1)},
        {"A1 ОТ 01.02.2023", true, "A1", QDate(2023, 2, 1)},
        {"B2(05.06.2022)", true, "B2", QDate(2022, 6, 5)},
        {"C3 (партия)", true, "C3", QDate()},
        {"A1 от 01.02.2023", false, "A1 от 01.02.2023", QDate()},
        {"B2(05.06.2022)", false, "B2(05.06.2022)", QDate()},
        {"(01.01.2020)", true, "", QDate(2020, 1, 1)},
    };
    for (const auto& c : cases) {
        const TBadSeriesItem item = ParseBadSeriesItem(QString::fromUtf8(c.Item), c.Check);
        EXPECT_EQ(item.Seria, QString::fromUtf8(c.Seria)) << c.Item;
        EXPECT_EQ(item.Date, c.Date) << c.Item;
    }
}

class BadSeriesImportTest : public BadSeriesImportBase
{
protected:
    // Passes no progress, so a run started here goes through to the end.
    TBadSeriesImportResult run(TClientDataSet& Table, bool DelOld, bool CheckDate = true)
    {
        return ImportBadSeries(&db(), &Table, DelOld, CheckDate, nullptr);
    }
};

TEST_F(BadSeriesImportTest, AddsSeriesUnderOneLetterAndFindsThemAgain)
{
    TClientDataSet table;
    // The first row's cell holds three series and the second row's one, which makes four series
    // under two letters. The name loses its ® and trailing space, and the tabs in the form shrink
    // to one space.
    fillTable(table, {{QStringLiteral("Аспирин® "), QStringLiteral("A1, B2 от 01.02.2023; C3(05.06.2022)"),
                       QStringLiteral("П-1"), QStringLiteral("DATELETTER=10.01.2023"), QStringLiteral("FORM=таб\t\tN10 "),
                       QStringLiteral("PRODUCERNAME=Байер"), QStringLiteral("AGENTNAME=Упак")},
                      {QStringLiteral("Анальгин"), QStringLiteral("X9"), QStringLiteral("П-2")}});
    const TBadSeriesImportResult r = run(table, false);
    EXPECT_EQ(r.Added, 4);
    EXPECT_EQ(r.Errors, 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_s_letters")), 2);
    // The letter's own date comes from DATELETTER, while date_reg is the day of the run.
    EXPECT_EQ(value(QStringLiteral("select date_doc from bad_s_letters where name = 'П-1'")).toDate(), QDate(2023, 1, 10));
    EXPECT_EQ(value(QStringLiteral("select date_reg from bad_s_letters where name = 'П-1'")).toDate(), QDate::currentDate());
    EXPECT_EQ(value(QStringLiteral("select dateseria from bad_series where seria = 'B2'")).toDate(), QDate(2023, 2, 1));
    EXPECT_EQ(value(QStringLiteral("select dateseria from bad_series where seria = 'C3'")).toDate(), QDate(2022, 6, 5));
    // AGENTNAME goes to name_packer, and name_post stays null.
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series where name = 'Аспирин' and form = 'таб N10' "
                                   "and name_packer = 'Упак' and name_post is null")),
              3);
    // A second run finds every series and adds nothing.
    const TBadSeriesImportResult again = run(table, false);
    EXPECT_EQ(again.Added, 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 4);
}

// Replace mode deletes every series the run neither found nor added, also those of the rows that
// failed: the last row names S1 of the book but has no letter.
TEST_F(BadSeriesImportTest, ReplaceModeDeletesWhatTheRunDidNotTakeEvenWithFailedRows)
{
    TClientDataSet old;
    fillTable(old, {{QStringLiteral("Старый"), QStringLiteral("S1, S2"), QStringLiteral("Старое")}});
    run(old, false);

    TClientDataSet table;
    fillTable(table, {{QStringLiteral("Новый"), QStringLiteral("N1"), QStringLiteral("Новое")},
                      {QStringLiteral("Без серии"), QString(), QStringLiteral("Новое")},
                      {QString(), QStringLiteral("N3"), QStringLiteral("Новое")},
                      {QStringLiteral("Старый"), QStringLiteral("S1"), QString()}});
    // Only N1 is stored. The other three rows lack a series, a name and a letter in turn, and S1
    // and S2 are both deleted, so one series is left of the old two and the new one.
    const TBadSeriesImportResult r = run(table, true);
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(r.Errors, 3);
    EXPECT_EQ(r.Deleted, 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 1);
    EXPECT_EQ(value(QStringLiteral("select seria from bad_series")).toString(), QStringLiteral("N1"));
    // One entry for each row of the table in its order, nullptr for the row that was stored; the
    // walk below therefore starts with First().
    const char* const errors[] = {nullptr, "Не указана серия", "Не указано наименование товара", "Не указан номер письма"};
    table.First();
    for (const char* e : errors) {
        EXPECT_EQ(table.FieldByName(QStringLiteral("NOTOK"))->AsInteger(), e ? 1 : 0);
        EXPECT_EQ(table.FieldByName(QStringLiteral("EXCEPTMESSAGE"))->AsString(), e ? QString::fromUtf8(e) : QString());
        table.Next();
    }
}

TEST_F(BadSeriesImportTest, ADatabaseErrorMarksTheRowAndTheRunGoesOn)
{
    TClientDataSet old;
    fillTable(old, {{QStringLiteral("Старый"), QStringLiteral("S1"), QStringLiteral("Старое")}});
    run(old, false);
    // The row passes the import's own checks and fails only in the database, on the one series
    // 'BAD'.
    exec(QStringLiteral("alter table bad_series add constraint test_bad_series_seria check (seria <> 'BAD')"));
    struct TDrop
    {
        // Clearing tables in SetUp would not remove a constraint. The destructor drops it even
        // when the test is left by an exception.
        ~TDrop() { exec(QStringLiteral("alter table bad_series drop constraint test_bad_series_seria")); }
    } drop;
    TClientDataSet table;
    fillTable(table, {{QStringLiteral("Плохой"), QStringLiteral("OK1, BAD, OK2"), QStringLiteral("Л-1")},
                      {QStringLiteral("Хороший"), QStringLiteral("K1"), QStringLiteral("Л-1")}});
    const TBadSeriesImportResult r = run(table, true);
    // The failure costs one series and not its whole row: OK1 and OK2 are stored around BAD, K1
    // follows from the next row, and replace mode still deletes S1.
    EXPECT_EQ(r.Added, 3);
    EXPECT_EQ(r.Errors, 1);
    EXPECT_EQ(r.Deleted, 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series where seria in ('OK1', 'OK2', 'K1')")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 3);
    table.First();
    EXPECT_EQ(table.FieldByName(QStringLiteral("NOTOK"))->AsInteger(), 1);
    // Firebird keeps unquoted names in upper case, so the constraint created in lower case is
    // reported like this.
    EXPECT_TRUE(table.FieldByName(QStringLiteral("EXCEPTMESSAGE"))->AsString().contains(QStringLiteral("TEST_BAD_SERIES_SERIA")))
        << table.FieldByName(QStringLiteral("EXCEPTMESSAGE"))->AsString().toStdString();
}

TEST_F(BadSeriesImportTest, AStopKeepsWhatWasStoredAndDeletesNothing)
{
    TClientDataSet old;
    fillTable(old, {{QStringLiteral("Старый"), QStringLiteral("S1"), QStringLiteral("Старое")}});
    run(old, false);
    TClientDataSet table;
    fillTable(table, {{QStringLiteral("Первый"), QStringLiteral("F1"), QStringLiteral("Новое")},
                      {QStringLiteral("Второй"), QStringLiteral("F2"), QStringLiteral("Новое")}});
    // The position is above zero once the first row is done, so F1 is stored and F2 is not
    // reached.
    TStopAfterFirstRow stop;
    const TBadSeriesImportResult r = ImportBadSeries(&db(), &table, true, true, &stop);
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Added, 1);
    // S1 stays although replace mode was asked for, which leaves two series in the book: S1 and
    // F1.
    EXPECT_EQ(r.Deleted, 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 2);
}

TEST_F(BadSeriesImportTest, RefusalsChangeNothing)
{
    TClientDataSet closed;
    // This table was never given its fields or opened by fillTable, and the import refuses it by
    // message.
    EXPECT_EQ(message([&] { run(closed, true); }), QStringLiteral("Таблица не открыта"));
    TClientDataSet table;
    fillTable(table, {{QStringLiteral("Новый"), QStringLiteral("N1"), QStringLiteral("Новое")}});
    user.Refused = {QStringLiteral("REF:BADSERIES:Импорт")};
    EXPECT_EQ(message([&] { run(table, true); }), QStringLiteral("Нет доступа к загрузке реестра забракованных серий"));
    // Series hang on letters, so an empty letters table shows that the right is checked before the
    // first write.
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_s_letters")), 0);
}

} // namespace
