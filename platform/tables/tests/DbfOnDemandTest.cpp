// dBASE tables read as their records are needed: the same records and values as a table read
// whole, far less memory for a long file, and edits, appends, deletions and emptying written back.
#include "core/Variants.h"
#include "platform/tables/DbfOnDemandStorage.h"
#include "platform/tables/Table.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Eleven characters repeated 40 times make 440, past what a dBASE text field holds, so this value
// has to live in the memo file.
const QString Memo = QStringLiteral("примечание ").repeated(40);

// Records 0..count-1: ID i, NAME "Товар i", PRICE i / 4, a memo on every 100th; with Deletions,
// those with i % 7 == 3 deleted.
QString MakeTable(const QTemporaryDir& dir, int count, bool Deletions)
{
    // Level 7 is set before CreateTable, since the level decides the layout of the file being
    // created.
    TDbf t;
    t.SetFilePath(dir.path());
    t.SetTableName(QStringLiteral("journal"));
    t.SetTableLevel(7);
    t.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    t.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    t.CreateTable();
    t.Open();
    for (int i = 0; i < count; ++i) {
        t.Append();
        // For i = 7 the record gets ID 7, NAME "Товар 7" and PRICE 1.75. Quarters are exact in
        // binary, so prices can be compared with plain equality.
        t.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(i);
        t.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Товар %1").arg(i));
        t.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(i / 4.0);
        if (i % 100 == 0)
            t.FieldByName(QStringLiteral("NOTE"))->SetAsString(Memo);
        t.Post();
    }
    t.Close();
    if (!Deletions)
        return dir.filePath(QStringLiteral("journal.dbf"));
    // The deletions are made in a second opening, on records already in the file, so they leave
    // flagged records between live ones for the readers to step over.
    t.Open();
    // The loop has no step of its own: after Delete the cursor already stands on the following
    // record, and a Next there would skip one unchecked.
    for (t.First(); !t.Eof();)
        if (t.FieldByName(QStringLiteral("ID"))->AsLargeInt() % 7 == 3)
            t.Delete();
        else
            t.Next();
    t.Close();
    return dir.filePath(QStringLiteral("journal.dbf"));
}

// The mode is set before Open and set each time, because one TDbf object may be reopened here. The
// name is a full path, so no separate file path is given.
void OpenTable(TDbf& t, const QString& file, bool onDemand)
{
    t.SetTableName(file);
    t.SetOnDemand(onDemand);
    t.Open();
}

// Gives nullptr when the table has another kind of storage, which lets a test tell that the
// on-demand path is really the one in use.
const TDbfOnDemandStorage* Lazy(const TDbf& t)
{
    return dynamic_cast<const TDbfOnDemandStorage*>(t.Storage());
}

} // namespace

TEST(DbfOnDemand, TheSameRecordsAsATableReadWhole)
{
    for (const bool deletions : {false, true}) {
        QTemporaryDir dir;
        const QString file = MakeTable(dir, 30000, deletions);
        TDbf whole, lazy;
        OpenTable(whole, file, false);
        OpenTable(lazy, file, true);
        // Without this check the comparison below would also pass if the table had quietly been
        // read whole.
        ASSERT_NE(nullptr, Lazy(lazy));
        ASSERT_EQ(whole.RecordCount(), lazy.RecordCount());
        // Of 0..29999 the numbers with remainder 3 by 7 are 3, 10, ... 29998, which is 4286 of
        // them.
        EXPECT_EQ(deletions ? 30000 - 4286 : 30000, lazy.RecordCount());
        // Both cursors step together and only the first one's Eof ends the loop; the check after
        // it shows that the second ended at the same record.
        for (whole.First(), lazy.First(); !whole.Eof(); whole.Next(), lazy.Next()) {
            const qint64 id = whole.FieldByName(QStringLiteral("ID"))->AsLargeInt();
            ASSERT_EQ(id, lazy.FieldByName(QStringLiteral("ID"))->AsLargeInt());
            ASSERT_EQ(whole.FieldByName(QStringLiteral("NAME"))->AsString(), lazy.FieldByName(QStringLiteral("NAME"))->AsString());
            ASSERT_EQ(whole.FieldByName(QStringLiteral("PRICE"))->AsFloat(), lazy.FieldByName(QStringLiteral("PRICE"))->AsFloat());
            ASSERT_EQ(whole.FieldByName(QStringLiteral("NOTE"))->AsString(), lazy.FieldByName(QStringLiteral("NOTE"))->AsString()) << id;
        }
        EXPECT_TRUE(lazy.Eof());

        // Sorting, locating and filtering read through the blocks as well.
        lazy.SetIndexFieldNames(QStringLiteral("NAME"));
        lazy.First();
        EXPECT_EQ(QStringLiteral("Товар 0"), lazy.FieldByName(QStringLiteral("NAME"))->AsString());
        lazy.Last();
        // Names sort as text, so "Товар 9999" comes after "Товар 29999". With deletions it is
        // gone, as 9999 = 7 * 1428 + 3, and 9998 takes the last place.
        EXPECT_EQ(deletions ? QStringLiteral("Товар 9998") : QStringLiteral("Товар 9999"), lazy.FieldByName(QStringLiteral("NAME"))->AsString());
        lazy.SetIndexFieldNames(QStringLiteral("PRICE"));
        lazy.Last();
        EXPECT_EQ(29999, lazy.FieldByName(QStringLiteral("ID"))->AsLargeInt());
        EXPECT_TRUE(lazy.Locate(QStringLiteral("ID"), qint64(29997)));
        // ID 3 is the first one MakeTable deletes, so Locate must fail with deletions and succeed
        // without, while 29997 (remainder 2) is there in both rounds.
        EXPECT_EQ(!deletions, lazy.Locate(QStringLiteral("ID"), qint64(3)));
        lazy.SetFilter(QStringLiteral("PRICE > 7490"));
        lazy.SetFiltered(true);
        // PRICE > 7490 means ID > 29960, so 29961..29999, 39 records. Six of them have remainder 3
        // (29963, 29970, ... 29998), which leaves 33.
        EXPECT_EQ(deletions ? 33 : 39, lazy.RecordCount());
    }
}

TEST(DbfOnDemand, ALongTableTakesLittleMemory)
{
    QTemporaryDir dir;
    const QString file = MakeTable(dir, 200000, false);
    TDbf whole, lazy;
    OpenTable(whole, file, false);
    OpenTable(lazy, file, true);
    // The whole table is walked first, so that the limits below are measured after every block has
    // been needed once and not just after opening.
    for (lazy.First(); !lazy.Eof(); lazy.Next())
        lazy.FieldByName(QStringLiteral("NAME"))->AsString();
    EXPECT_LE(Lazy(lazy)->BlocksKept(), TDbfOnDemandStorage::KeptBlocks);
    // Memory is compared as a ratio, less than a quarter of the whole table's, so the check
    // doesn't depend on absolute sizes.
    EXPECT_LT(lazy.Storage()->MemoryUsage() * 4, whole.Storage()->MemoryUsage())
        << lazy.Storage()->MemoryUsage() << " " << whole.Storage()->MemoryUsage();
}

TEST(DbfOnDemand, EditsAppendsDeletionsAndEmptyingReachTheFile)
{
    QTemporaryDir dir;
    const QString file = MakeTable(dir, 2000, true);
    {
        // The inner block ends this table's life without a Close call. The price set after
        // FlushBuffers must still be in the file when it is read whole below.
        TDbf lazy;
        OpenTable(lazy, file, true);
        // 1500, 1502 and 5 leave remainders 2, 4 and 5 by 7, so MakeTable has not deleted them.
        ASSERT_TRUE(lazy.Locate(QStringLiteral("ID"), qint64(1500)));
        lazy.Edit();
        lazy.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Изменён"));
        lazy.Post();
        EXPECT_EQ(QStringLiteral("Изменён"), lazy.FieldByName(QStringLiteral("NAME"))->AsString());
        // An edit given up leaves the record as it was.
        ASSERT_TRUE(lazy.Locate(QStringLiteral("ID"), qint64(1502)));
        lazy.Edit();
        lazy.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Отменён"));
        lazy.Cancel();
        EXPECT_EQ(QStringLiteral("Товар 1502"), lazy.FieldByName(QStringLiteral("NAME"))->AsString());
        ASSERT_TRUE(lazy.Locate(QStringLiteral("ID"), qint64(5)));
        lazy.Delete();
        lazy.Append();
        lazy.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(9000);
        lazy.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Новый"));
        lazy.Post();
        // Written while open, then edited again after the write.
        lazy.FlushBuffers();
        ASSERT_TRUE(lazy.Locate(QStringLiteral("ID"), qint64(1500)));
        lazy.Edit();
        lazy.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(1.5);
        lazy.Post();
    }
    TDbf whole;
    OpenTable(whole, file, false);
    // MakeTable deleted 286 of the 2000 records; here one more was deleted and one appended, which
    // gives 1714.
    EXPECT_EQ(2000 - 286 - 1 + 1, whole.RecordCount());
    ASSERT_TRUE(whole.Locate(QStringLiteral("ID"), qint64(1500)));
    EXPECT_EQ(QStringLiteral("Изменён"), whole.FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_EQ(1.5, whole.FieldByName(QStringLiteral("PRICE"))->AsFloat());
    ASSERT_TRUE(whole.Locate(QStringLiteral("ID"), qint64(1502)));
    EXPECT_EQ(QStringLiteral("Товар 1502"), whole.FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_FALSE(whole.Locate(QStringLiteral("ID"), qint64(5)));
    ASSERT_TRUE(whole.Locate(QStringLiteral("ID"), qint64(9000)));
    EXPECT_EQ(QStringLiteral("Новый"), whole.FieldByName(QStringLiteral("NAME"))->AsString());
    whole.Close();

    TDbf lazy;
    OpenTable(lazy, file, true);
    lazy.EmptyDataSet();
    lazy.Close();
    // The same object is opened again and must read the file anew, now without records.
    OpenTable(whole, file, false);
    EXPECT_EQ(0, whole.RecordCount());
}

TEST(DbfOnDemand, AReadOnlyTableWritesNothingBack)
{
    QTemporaryDir dir;
    const QString file = MakeTable(dir, 100, true);
    TDbf lazy;
    lazy.SetReadOnly(true);
    OpenTable(lazy, file, true);
    // Either answer to the edit is accepted, an exception or a change that stays in memory. What
    // counts is the file, read again below.
    try {
        lazy.Edit();
        lazy.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("X"));
        lazy.Post();
    } catch (...) {
    }
    lazy.Close();
    TDbf whole;
    OpenTable(whole, file, false);
    EXPECT_EQ(QStringLiteral("Товар 0"), whole.FieldByName(QStringLiteral("NAME"))->AsString());
}

// A table filled on and on and written out every few thousand records keeps only those in memory,
// and reads back every record in order.
TEST(DbfOnDemand, AFillWrittenOutAsItGoesStaysSmall)
{
    QTemporaryDir dir;
    TDbf t;
    t.SetFilePath(dir.path());
    t.SetTableName(QStringLiteral("fill"));
    t.SetTableLevel(7);
    t.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    t.CreateTable();
    t.SetOnDemand(true);
    t.Open();
    qint64 most = 0;
    for (int i = 0; i < 100000; ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(i);
        t.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Строка %1").arg(i));
        t.Post();
        if ((i + 1) % 10000 == 0) {
            t.FlushAndRelease();
            // RecNo counts from 1, so after the record with i = 9999 it is 10000. Releasing the
            // written records must not move the cursor.
            EXPECT_EQ(i + 1, t.RecNo());
            // The sample is taken just after the release, so it shows what stays in memory between
            // the writes, not the peak before them.
            most = std::max(most, t.Storage()->MemoryUsage());
        }
    }
    EXPECT_EQ(100000, t.RecordCount());
    t.First();
    // From the first record, ID 0, a move by 54321 lands on ID 54321, deep in the part released
    // long before.
    t.MoveBy(54321);
    EXPECT_EQ(54321, t.FieldByName(QStringLiteral("ID"))->AsLargeInt());
    EXPECT_EQ(QStringLiteral("Строка 54321"), t.FieldByName(QStringLiteral("NAME"))->AsString());
    t.Close();
    TDbf whole;
    OpenTable(whole, dir.filePath(QStringLiteral("fill.dbf")), false);
    EXPECT_EQ(100000, whole.RecordCount());
    EXPECT_LT(most * 4, whole.Storage()->MemoryUsage()) << most << " " << whole.Storage()->MemoryUsage();
}
