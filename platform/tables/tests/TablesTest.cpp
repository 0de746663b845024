// Table files: dBASE levels with memo and code page, files of an independent writer, Paradox
// through pxlib and damaged Paradox files, ASCII tables, exclusive opening and the write lock held
// by another process.
#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/tables/AsciiFile.h"
#include "platform/tables/DbfFile.h"
#include "platform/tables/Session.h"
#include "platform/tables/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include "testkit/BoundedRead.h"
#include "testkit/TestPeer.h"

#include <gtest/gtest.h>
#include <limits>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
extern "C" {
#include <paradox.h>
}

namespace {

// 19 characters repeated 60 times make 1140, which is also the byte count in a one-byte code page.
// The text therefore spans several 512-byte memo blocks. It ends in a space, which matters to
// readers that trim.
const QString LongMemo = QString(QStringLiteral("Длинное примечание ")).repeated(60);

// Reads the file as it stands on disk, past the table layer, so callers close the table first. A
// file that can't be opened gives an empty array.
QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Works on a copy, so that tests may write to it. QFile::copy refuses an existing target, hence
// the removal, and carries over the source's permissions, hence the owner's write right set
// afterwards. A failed assertion here leaves only this helper; the calling test goes on.
void CopyFixture(const QString& name, const QDir& to)
{
    const QString from = QStringLiteral(OST_TEST_DATA_DIR "/") + name;
    QFile::remove(to.filePath(name));
    ASSERT_TRUE(QFile::copy(from, to.filePath(name))) << name.toStdString();
    QFile::setPermissions(to.filePath(name), QFile::ReadOwner | QFile::WriteOwner);
}

// The order of the fields is relied on elsewhere: the damaged Paradox files address them by index
// from 0 (PRICE 3, SUMMA 4, DT 5, REGDT 6, NOTE 8). The blob comes last, so leaving it out shifts
// none of them. Clear lets the same table object be defined again.
void DefineGoods(TFileTable& t, bool withBlob)
{
    t.FieldDefs().Clear();
    t.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    t.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("SUMMA"), ftCurrency);
    t.FieldDefs().Add(QStringLiteral("DT"), ftDate);
    t.FieldDefs().Add(QStringLiteral("REGDT"), ftDateTime);
    t.FieldDefs().Add(QStringLiteral("OK"), ftBoolean);
    t.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    t.FieldDefs().Add(QStringLiteral("BIG"), ftLargeint);
    if (withBlob)
        t.FieldDefs().Add(QStringLiteral("PIC"), ftBlob);
}

// Writes three records into a table already created with DefineGoods: one with every field of that
// list filled, one with only CODE, and one for the tests to delete. The table is closed at the
// end, so the callers read the values back from the file.
void FillGoods(TFileTable& t, bool withBlob)
{
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("A1"));
    t.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Аспирин Ёж"));
    t.FieldByName(QStringLiteral("QTY"))->SetAsInteger(-12);
    t.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(12.345);
    // Currency keeps four decimals in an integer, so raw 1234567 is 123.4567.
    t.FieldByName(QStringLiteral("SUMMA"))->SetAsCurrency(Currency::fromRaw(1234567));
    t.FieldByName(QStringLiteral("DT"))->SetAsDateTime(QDateTime(QDate(2024, 3, 1), QTime()));
    t.FieldByName(QStringLiteral("REGDT"))->SetAsDateTime(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
    t.FieldByName(QStringLiteral("OK"))->SetAsBoolean(true);
    t.FieldByName(QStringLiteral("NOTE"))->SetAsString(LongMemo);
    // This is 2^53 + 1, which a double can't hold: a path through floating point would give back
    // ...992.
    t.FieldByName(QStringLiteral("BIG"))->SetAsLargeInt(9007199254740993LL);
    if (withBlob)
        t.FieldByName(QStringLiteral("PIC"))->SetAsBytes(QByteArray("\x00\x01\xFF\x1A\x1A", 5));
    t.Post();
    t.AppendRecord({QStringLiteral("B2")});   // every other field null
    t.AppendRecord({QStringLiteral("C3"), QStringLiteral("Удаляемая"), 3});
    t.Close();
}

} // namespace

// ---- dBASE

struct DbfLevelCase { int level; TTableType type; quint8 version; const char* memoExt; bool blob; };

// One run for each dBASE or FoxPro level. The case gives the expected version byte and memo
// extension, and whether the level is tried with a blob field.
class DbfLevels : public ::testing::TestWithParam<DbfLevelCase> {};

// Takes one table through its whole life: create and fill, check the raw header, read the values
// back, delete and edit, reopen, pack. Each stage closes or reopens the table, so the checks see
// what reached the file and not what was left in memory.
TEST_P(DbfLevels, RoundTripWithMemoNullsDeletionAndPack)
{
    const DbfLevelCase c = GetParam();
    QTemporaryDir dir;
    TDbf t;
    t.SetFilePath(dir.path());
    t.SetTableName(QStringLiteral("goods"));
    t.SetFileType(c.type);
    t.SetTableLevel(c.level);
    DefineGoods(t, c.blob);
    t.CreateTable();
    FillGoods(t, c.blob);

    // Byte 0 of a dBASE header is the version, which also tells that there is a memo file, and
    // byte 29 is the language driver.
    const QByteArray head = FileBytes(dir.filePath(QStringLiteral("goods.dbf")));
    EXPECT_EQ(quint8(head[0]), c.version);
    EXPECT_EQ(quint8(head[29]), 0xC9);   // Windows-1251 by default
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("goods.") + QLatin1String(c.memoExt))));

    t.Open();
    EXPECT_EQ(t.TableLevel(), c.level == 5 ? 4 : c.level);
    ASSERT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин Ёж"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("QTY"))->AsInteger(), -12);
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 12.345);
    EXPECT_EQ(t.FieldByName(QStringLiteral("SUMMA"))->AsCurrency(), Currency::fromRaw(1234567));
    EXPECT_EQ(t.FieldByName(QStringLiteral("DT"))->AsDateTime().date(), QDate(2024, 3, 1));
    const QDateTime regdt = t.FieldByName(QStringLiteral("REGDT"))->AsDateTime();
    EXPECT_EQ(regdt.date(), QDate(2023, 12, 31));
    // Only level 7 is held to the time of day here; for the other levels the date alone is
    // checked.
    if (c.level == 7)
        EXPECT_EQ(regdt.time(), QTime(23, 59, 58));
    EXPECT_TRUE(t.FieldByName(QStringLiteral("OK"))->AsBoolean());
    EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(), LongMemo);
    EXPECT_EQ(t.FieldByName(QStringLiteral("BIG"))->AsLargeInt(), 9007199254740993LL);
    if (c.blob)
        EXPECT_EQ(t.FieldByName(QStringLiteral("PIC"))->AsBytes(), QByteArray("\x00\x01\xFF\x1A\x1A", 5));
    t.Next();
    // The second record was appended with CODE alone, and the fields left out must come back as
    // null, not as zero, false or empty text.
    for (const char* name : {"NAME", "QTY", "PRICE", "SUMMA", "DT", "REGDT", "OK", "NOTE", "BIG"})
        EXPECT_TRUE(t.FieldByName(QLatin1String(name))->IsNull()) << name;
    t.Next();
    // The cursor is on the third record after two steps, the one written to be deleted.
    t.Delete();
    t.First();
    t.Edit();
    // A memo of 1140 characters is replaced by one of 7, which leaves room for the pack below to
    // win back.
    t.FieldByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("коротко"));
    t.Post();
    t.Close();

    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("коротко"));
    // The size is taken before packing, while the memo file has not yet been rewritten; the last
    // check needs it to be larger than the packed one.
    const qint64 memoBefore = QFileInfo(dir.filePath(QStringLiteral("goods.") + QLatin1String(c.memoExt))).size();
    t.PackTable();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("A1"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("коротко"));
    t.Close();
    const QByteArray packed = FileBytes(dir.filePath(QStringLiteral("goods.dbf")));
    // Bytes 4 to 7 of the header count the physical records, flagged ones included. RecordCount
    // gave 2 even before the pack, so only this number shows that the deleted record has left the
    // file.
    EXPECT_EQ(qFromLittleEndian<quint32>(packed.constData() + 4), 2u);
    EXPECT_LT(QFileInfo(dir.filePath(QStringLiteral("goods.") + QLatin1String(c.memoExt))).size(), memoBefore);
}

// The memo file is .fpt for FoxPro and .dbt for the others; only level 7 is run with the blob
// field.
INSTANTIATE_TEST_SUITE_P(Levels, DbfLevels,
                         ::testing::Values(DbfLevelCase{3, ttDBase, 0x83, "dbt", false},
                                           DbfLevelCase{4, ttDBase, 0x8B, "dbt", false},
                                           DbfLevelCase{7, ttDBase, 0x8C, "dbt", true},
                                           DbfLevelCase{25, ttFoxPro, 0xF5, "fpt", false}));

// The name has 28 characters, while the field descriptor before level 7 has room for 10. Creating
// must fail rather than cut the name, and the same object must then be able to create the table at
// level 7.
TEST(DbfTable, LongFieldNamesNeedLevel7)
{
    QTemporaryDir dir;
    TDbf t;
    t.SetFilePath(dir.path());
    t.SetTableName(QStringLiteral("abc"));
    t.FieldDefs().Add(QStringLiteral("NAME_OUT_ORGS_CONTRACT_TYPES"), ftString, 20);
    t.SetTableLevel(4);
    EXPECT_THROW(t.CreateTable(), Exception);
    t.SetTableLevel(7);
    t.CreateTable();
    t.Open();
    EXPECT_EQ(t.Fields(0)->FieldName(), QStringLiteral("NAME_OUT_ORGS_CONTRACT_TYPES"));
}

// The text of 1140 characters is longer than both the 254 of a text field and the declared 1000,
// and yet comes back uncut.
TEST(DbfTable, TextOver254CharactersGoesToMemoAndIsKeptWhole)
{
    QTemporaryDir dir;
    TDbf t;
    t.SetFilePath(dir.path());
    t.SetTableName(QStringLiteral("wide.dbf"));
    t.FieldDefs().Add(QStringLiteral("TXT"), ftString, 1000);
    t.CreateTable();
    t.Open();
    t.AppendRecord({LongMemo});
    t.Close();
    t.Open();
    EXPECT_EQ(t.Fields(0)->AsString(), LongMemo);
}

// Saves of many records and memos are written a chunk at a time: records and memo blocks across
// the chunks' edges, a second save appending after the first, a record rewritten in place with a
// new memo, and the memo header's next free block at the end of the memo file.
TEST(DbfTable, LongSavesKeepEveryRecordAndMemo)
{
    // The block size is what the next-free-block number in the memo header is multiplied by at the
    // end of each round.
    struct Case { int level; TTableType type; const char* memoExt; int blockSize; };
    for (const Case c : {Case{3, ttDBase, "dbt", 512}, Case{4, ttDBase, "dbt", 512}, Case{25, ttFoxPro, "fpt", 64}}) {
        SCOPED_TRACE(c.level);
        QTemporaryDir dir;
        TDbf t;
        t.SetFilePath(dir.path());
        t.SetTableName(QStringLiteral("long.dbf"));
        t.SetFileType(c.type);
        t.SetTableLevel(c.level);
        t.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        t.FieldDefs().Add(QStringLiteral("TXT"), ftString, 250);
        t.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
        t.CreateTable();
        // The repeat count is 1 + (i % 7) * 20, so it runs 1, 21, 41 ... 121. Notes go from 13
        // characters (i = 0) to over 1500, some within one block and others over several, so their
        // starts don't fall at a regular distance.
        auto note = [](int i) { return QStringLiteral("Примечание %1 ").arg(i).repeated(1 + i % 7 * 20); };
        // Opens and closes the table on each call, so that each range is a save of its own and the
        // second one has to continue a file that already holds records and memos.
        auto fill = [&](int from, int to) {
            t.Open();
            for (int i = from; i < to; ++i)
                t.AppendRecord({QString::number(i), QStringLiteral("Строка %1").arg(i).repeated(10), note(i)});
            t.Close();
        };
        fill(0, 6000);
        fill(6000, 9000);
        t.Open();
        // RecNo counts from 1, so record 4000 is the one with i = 3999; the loop below expects the
        // new note there.
        t.SetRecNo(4000);
        t.Edit();
        // note(6) is 13 characters times 121, 1573 in all, against 656 for the note it replaces,
        // so the new memo needs more blocks than the old one had.
        t.FieldByName(QStringLiteral("NOTE"))->SetAsString(note(6));
        t.Post();
        t.Close();

        t.Open();
        ASSERT_EQ(t.RecordCount(), 9000);
        int i = 0;
        for (t.First(); !t.Eof(); t.Next(), ++i) {
            ASSERT_EQ(t.Fields(0)->AsString(), QString::number(i));
            // left(250) repeats the width of the field. The longest text here, "Строка 8999" ten
            // times, has 110 characters and isn't cut.
            ASSERT_EQ(t.Fields(1)->AsString(), QStringLiteral("Строка %1").arg(i).repeated(10).left(250));
            ASSERT_EQ(t.Fields(2)->AsString(), note(i == 3999 ? 6 : i)) << i;
        }
        t.Close();
        const QByteArray memo = FileBytes(dir.filePath(QStringLiteral("long.") + QLatin1String(c.memoExt)));
        ASSERT_GE(memo.size(), 512);
        // The next free block is the first number of the memo header in both formats, but FoxPro
        // stores it big-endian and dBASE little-endian.
        const qint64 next = c.type == ttFoxPro ? qFromBigEndian<quint32>(memo.constData())
                                               : qFromLittleEndian<quint32>(memo.constData());
        // The next free block must start exactly where the file ends: a smaller number would let
        // the next save overwrite a memo, a larger one would leave a gap.
        EXPECT_EQ(next * c.blockSize, memo.size());
    }
}

// Reads files this layer did not write, so that an error made alike in its writer and its reader
// can't hide. The first one is also appended to, to see that a foreign file keeps its kind.
TEST(DbfTable, ReadsFilesOfAnIndependentWriter)
{
    QTemporaryDir dir;
    // Each memo file is copied along with its table, as the memo fields hold only block numbers
    // into it.
    for (const char* f : {"ext_db3_866.dbf", "ext_db3_866.dbt", "ext_fox_1251.dbf", "ext_fox_1251.fpt",
                          "ext_vfp.dbf", "ext_vfp.fpt"})
        CopyFixture(QLatin1String(f), QDir(dir.path()));
    {
        // dBASE III with memo in code page 866; the third record is deleted.
        TDbf t;
        t.SetTableName(dir.filePath(QStringLiteral("ext_db3_866.dbf")));
        t.Open();
        EXPECT_EQ(t.TableLevel(), 3);
        EXPECT_EQ(t.LanguageID(), 0x26);
        // The file has three records, of which the deleted one is neither counted nor visited by
        // Next.
        ASSERT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин"));
        EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 12.5);
        // dBASE III has only a general numeric column; this one is expected to come out as an
        // integer field, unlike PRICE.
        EXPECT_EQ(t.FieldByName(QStringLiteral("QTY"))->DataType(), ftInteger);
        EXPECT_EQ(t.FieldByName(QStringLiteral("QTY"))->AsInteger(), 3);
        EXPECT_EQ(t.FieldByName(QStringLiteral("DT"))->AsDateTime().date(), QDate(2024, 3, 1));
        EXPECT_TRUE(t.FieldByName(QStringLiteral("OK"))->AsBoolean());
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("Примечание\r\nвторая строка"));
        t.Next();
        EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Цитрамон"));
        EXPECT_TRUE(t.FieldByName(QStringLiteral("DT"))->IsNull());
        EXPECT_FALSE(t.FieldByName(QStringLiteral("OK"))->AsBoolean());
        // Appending keeps the file's code page and memo kind.
        t.AppendRecord({QStringLiteral("D4"), QStringLiteral("Новая"), 7.25, 1, QVariant(), false, QStringLiteral("Мемо из нашей записи")});
        t.Close();
        // 0x83 is still dBASE III with a memo file: saving must not turn the table into another
        // level.
        EXPECT_EQ(quint8(FileBytes(dir.filePath(QStringLiteral("ext_db3_866.dbf")))[0]), 0x83);
        t.Open();
        ASSERT_EQ(t.RecordCount(), 3);
        t.Last();
        EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Новая"));
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("Мемо из нашей записи"));
    }
    {
        // FoxPro 2 with memo in code page 1251.
        TDbf t;
        t.SetTableName(dir.filePath(QStringLiteral("ext_fox_1251.dbf")));
        t.Open();
        EXPECT_EQ(t.TableLevel(), 25);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ёлка новогодняя"));
        EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 1234.5678);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(), QString(QStringLiteral("Длинный текст ")).repeated(40));
        t.Next();
        // A blank text and an absent memo are both read as null.
        EXPECT_TRUE(t.FieldByName(QStringLiteral("NAME"))->IsNull());
        EXPECT_TRUE(t.FieldByName(QStringLiteral("NOTE"))->IsNull());
    }
    {
        // Visual FoxPro: binary integer, money, date-time, double and memo.
        TDbf t;
        t.SetTableName(dir.filePath(QStringLiteral("ext_vfp.dbf")));
        // This file is only read here, so it is opened read-only.
        t.SetReadOnly(true);
        t.Open();
        EXPECT_EQ(t.FieldByName(QStringLiteral("ID"))->AsInteger(), 7);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Вижуал"));
        EXPECT_EQ(t.FieldByName(QStringLiteral("AMOUNT"))->AsCurrency(), Currency::fromRaw(123456));
        EXPECT_EQ(t.FieldByName(QStringLiteral("WHEN"))->AsDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("мемо"));
        EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("VAL"))->AsFloat(), 2.5);
    }
}

// Writes Bytes over the named field of the first record of a dBASE file, padded with spaces to
// the field's length.
void PatchDbfField(const QString& file, const char* name, QByteArray bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(4096);
    // The header's length, at byte 8, is also where the first record begins.
    const int headerLength = qFromLittleEndian<quint16>(head.constData() + 8);
    int offset = 1;   // the deletion flag
    // Field descriptors are 32 bytes each from byte 32, up to a carriage return. The name is at
    // the start of a descriptor and the length at byte 16. With fields of 10 and 40 bytes the
    // third starts at 1 + 10 + 40 = 51 in the record.
    for (int at = 32; at + 32 <= headerLength && head[at] != '\r'; at += 32) {
        const int length = uchar(head[at + 16]);
        if (qstrcmp(head.constData() + at, name) == 0) {
            // A longer value would run into the next field; a shorter one is filled up with spaces
            // so that nothing of the old value remains behind it.
            ASSERT_LE(bytes.size(), length);
            bytes.append(QByteArray(length - bytes.size(), ' '));
            ASSERT_TRUE(f.seek(headerLength + offset));
            ASSERT_EQ(f.write(bytes), bytes.size());
            return;
        }
        offset += length;
    }
    FAIL() << "no field " << name;
}

// NaN and the infinities, as text of a numeric field or as a double's bytes, read as no value.
TEST(DbfTable, NotNumbersAreNoValue)
{
    QTemporaryDir dir;
    for (const char* f : {"ext_db3_866.dbf", "ext_db3_866.dbt", "ext_vfp.dbf", "ext_vfp.fpt"})
        CopyFixture(QLatin1String(f), QDir(dir.path()));
    const QString db3 = dir.filePath(QStringLiteral("ext_db3_866.dbf"));
    PatchDbfField(db3, "PRICE", "nan");
    PatchDbfField(db3, "QTY", "-inf");
    const QString vfp = dir.filePath(QStringLiteral("ext_vfp.dbf"));
    QByteArray nan(8, '\0');
    // The bits of a quiet NaN, little-endian as a Visual FoxPro double is stored.
    qToLittleEndian<quint64>(0x7ff8000000000000ull, nan.data());
    PatchDbfField(vfp, "VAL", nan);
    for (const auto& [file, fields] : {std::pair{db3, QStringList{QStringLiteral("PRICE"), QStringLiteral("QTY")}},
                                       std::pair{vfp, QStringList{QStringLiteral("VAL")}}}) {
        TDbf t;
        t.SetTableName(file);
        t.SetReadOnly(true);
        t.Open();
        for (const QString& name : fields) {
            EXPECT_TRUE(t.FieldByName(name)->IsNull()) << name.toStdString();
            // Reading the null field as a number must give 0, not the result of converting a NaN
            // to an integer.
            EXPECT_EQ(t.FieldByName(name)->AsLargeInt(), 0) << name.toStdString();
        }
        // The neighbouring field still has its value, so the patch hit only the field it was meant
        // for.
        EXPECT_FALSE(t.FieldByName(QStringLiteral("NAME"))->IsNull());
    }
}

TEST(DbfTable, DamagedFilesGiveAClearError)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("bad.dbf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three bytes are far short of the 32 that the fixed part of a dBASE header takes.
    f.write("\x03\x01\x02");
    f.close();
    // A binary field described shorter than the bytes of its type (a Visual FoxPro integer of two
    // bytes, last in the record) was read past the record.
    CopyFixture(QStringLiteral("vfp_short_integer.dbf"), QDir(dir.path()));
    // For both files Open must throw an Exception whose message names the file, and leave the
    // table closed. An exception of another type is not caught here and fails the test.
    for (const QString& name : {QStringLiteral("bad.dbf"), QStringLiteral("vfp_short_integer.dbf")}) {
        TDbf t;
        t.SetTableName(dir.filePath(name));
        try {
            t.Open();
            ADD_FAILURE() << "opened the damaged file " << name.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
        }
        EXPECT_FALSE(t.Active());
    }
}

// A memo field of a wider field than usual holds a block number far beyond the memo file, whose
// offset (block x 512) overflowed and wrapped around to the first block: read as no memo.
TEST(DbfTable, AMemoBlockBeyondTheMemoFileReadsAsNoMemo)
{
    QTemporaryDir dir;
    for (const char* f : {"memo_block_overflow.dbf", "memo_block_overflow.dbt"})
        CopyFixture(QLatin1String(f), QDir(dir.path()));
    TDbf t;
    t.SetTableName(dir.filePath(QStringLiteral("memo_block_overflow.dbf")));
    t.SetReadOnly(true);
    t.Open();
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("A1"));
    // The field is fetched once and read on both records: a TField gives the value of the record
    // the cursor is on, so the pointer stays good after Next.
    const TField* note = t.FieldByName(QStringLiteral("NOTE"));
    EXPECT_TRUE(note->IsNull()) << note->AsString().toStdString();
    t.Next();
    // The memo that a wrapped offset would have reached is really there, so a wrong read of the
    // first record would have shown this text.
    EXPECT_EQ(note->AsString(), QStringLiteral("first block"));
}

// ---- dBASE files shared with an independent reader and writer (Python's dbf module)

namespace {


// Runs the script and returns its standard output. A start that fails, a timeout, a crash and a
// nonzero exit code are all reported with the script's error text, and give an empty result, since
// a function with a return value can't use ASSERT.
QByteArray RunInterop(const QStringList& args)
{
    QProcess p;
    p.start(PythonWithModule(QStringLiteral("dbf")), QStringList{QStringLiteral(OST_TEST_DATA_DIR "/dbf_interop.py")} + args);
    if (!p.waitForFinished(TestPeerWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "dbf_interop.py " << args.join(QLatin1Char(' ')).toStdString() << " failed: "
                      << p.readAllStandardError().toStdString()
                      << " (the dbf module comes with the package python3-dbf)";
        return {};
    }
    return p.readAllStandardOutput();
}

// A failed run gives an empty object, because empty output is not valid JSON. Callers check for
// that or for the number of records before they look at values.
QJsonObject ReadByPython(const QString& file)
{
    return QJsonDocument::fromJson(RunInterop({QStringLiteral("read"), file})).object();
}

} // namespace

// The codePage text is the name under which the Python reader reports the code page, compared with
// the language byte next to it.
struct DbfInteropCase { int level; TTableType type; quint8 languageId; const char* codePage; quint8 version; };

// Levels 3 and 25, each in both Russian code pages; dBASE IV is checked through LibreOffice
// further down.
class DbfInterop : public ::testing::TestWithParam<DbfInteropCase> {};

// Writes a table with our code and has the Python module read it: first the header, then the
// values, so a mistake shared by our reader and writer comes to light.
TEST_P(DbfInterop, FilesWeWriteAreReadByAnIndependentReader)
{
    const DbfInteropCase c = GetParam();
    QTemporaryDir dir;
    TDbf t;
    t.SetFilePath(dir.path());
    t.SetTableName(QStringLiteral("ours"));
    t.SetFileType(c.type);
    t.SetTableLevel(c.level);
    // The language byte has to be set before CreateTable, which writes it into the header, and
    // before the texts, which are stored in its code page.
    t.SetLanguageID(c.languageId);
    t.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    t.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("SUMMA"), ftCurrency);
    t.FieldDefs().Add(QStringLiteral("DT"), ftDate);
    t.FieldDefs().Add(QStringLiteral("OK"), ftBoolean);
    t.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    t.CreateTable();
    t.Open();
    t.AppendRecord({QStringLiteral("A1"), QStringLiteral("Аспирин Ёж"), -12, QVariant::fromValue(Currency::fromRaw(1234567)),
                    QDate(2024, 3, 1), true, LongMemo});
    t.AppendRecord({QStringLiteral("B2"), QStringLiteral("Удаляемая"), 3});
    // The letters ё and Ё and the sign № lie outside the main run of Russian letters in both code
    // pages, so a conversion by a fixed shift would spoil them.
    t.AppendRecord({QStringLiteral("C3"), QStringLiteral("ъЪёЁ№"), QVariant(), QVariant(), QVariant(), false,
                    QStringLiteral("коротко")});
    t.Close();
    t.Open();
    t.Next();
    t.Delete();   // flagged in the file, not removed
    t.Close();

    const QJsonObject py = ReadByPython(dir.filePath(QStringLiteral("ours.dbf")));
    // Stops here if the script failed, as the checks below would only repeat that failure many
    // times.
    ASSERT_FALSE(py.isEmpty());
    EXPECT_EQ(py[QStringLiteral("version")].toInt(), c.version);
    EXPECT_EQ(py[QStringLiteral("langid")].toInt(), c.languageId);
    EXPECT_EQ(py[QStringLiteral("codepage")].toString(), QLatin1String(c.codePage));
    EXPECT_EQ(py[QStringLiteral("names")].toArray(),
              (QJsonArray{QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("QTY"), QStringLiteral("SUMMA"),
                          QStringLiteral("DT"), QStringLiteral("OK"), QStringLiteral("NOTE")}));
    const QJsonArray recs = py[QStringLiteral("records")].toArray();
    // The Python reader lists deleted records too, with their flag, so all three are expected, in
    // the order written.
    ASSERT_EQ(recs.size(), 3);
    EXPECT_EQ(recs[1].toObject()[QStringLiteral("deleted")].toBool(), true);
    EXPECT_EQ(recs[0].toObject()[QStringLiteral("deleted")].toBool(), false);
    const QJsonArray a = recs[0].toObject()[QStringLiteral("values")].toArray();
    EXPECT_EQ(a[0].toString(), QStringLiteral("A1"));
    EXPECT_EQ(a[1].toString(), QStringLiteral("Аспирин Ёж"));
    EXPECT_EQ(a[2].toDouble(), -12);
    // All four decimals of the currency value must be in the file: raw 1234567 is 123.4567.
    EXPECT_DOUBLE_EQ(a[3].toDouble(), 123.4567);
    EXPECT_EQ(a[4].toString(), QStringLiteral("2024-03-01"));
    EXPECT_EQ(a[5].toBool(), true);
    EXPECT_EQ(a[6].toString(), LongMemo);
    const QJsonArray z = recs[2].toObject()[QStringLiteral("values")].toArray();
    EXPECT_EQ(z[1].toString(), QStringLiteral("ъЪёЁ№"));
    // The number and date given as empty QVariants must be seen as no value by the other reader as
    // well, not as zero.
    EXPECT_TRUE(z[2].isNull());
    EXPECT_TRUE(z[4].isNull());
    EXPECT_EQ(z[6].toString(), QStringLiteral("коротко"));
}

// Code page 866 has two language bytes here, 0x26 in a dBASE file and 0x65 in a FoxPro one, and
// each must be written as given and understood.
INSTANTIATE_TEST_SUITE_P(Levels, DbfInterop,
                         ::testing::Values(DbfInteropCase{3, ttDBase, 0x26, "cp866", 0x83},
                                           DbfInteropCase{3, ttDBase, 0xC9, "cp1251", 0x83},
                                           DbfInteropCase{25, ttFoxPro, 0xC9, "cp1251", 0xF5},
                                           DbfInteropCase{25, ttFoxPro, 0x65, "cp866", 0xF5}));

// The opposite direction: the script makes the tables in the temporary folder and our code reads
// them, then changes one and hands it back to the script.
TEST(DbfInteropRead, FilesOfAnIndependentWriterAreReadByUs)
{
    QTemporaryDir dir;
    RunInterop({QStringLiteral("write"), dir.path()});
    {
        // dBASE III with memo in code page 866; the second record is deleted.
        TDbf t;
        t.SetTableName(dir.filePath(QStringLiteral("py_db3.dbf")));
        t.Open();
        EXPECT_EQ(t.TableLevel(), 3);
        EXPECT_EQ(t.LanguageID(), 0x26);
        EXPECT_EQ(t.CodePage(), 866);
        ASSERT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин Ёж"));
        EXPECT_EQ(t.FieldByName(QStringLiteral("QTY"))->AsInteger(), 3);
        EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 12.5);
        EXPECT_EQ(t.FieldByName(QStringLiteral("DT"))->AsDateTime().date(), QDate(2024, 3, 1));
        EXPECT_TRUE(t.FieldByName(QStringLiteral("OK"))->AsBoolean());
        // The memo has 26 + 8 * 80 = 666 characters, more than one 512-byte block, with a line
        // break inside that must come through unchanged.
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(),
                  QStringLiteral("Примечание\r\nвторая строка ") + QStringLiteral("длинная ").repeated(80));
        t.Next();
        EXPECT_EQ(t.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("C3"));
        EXPECT_TRUE(t.FieldByName(QStringLiteral("QTY"))->IsNull());
        EXPECT_TRUE(t.FieldByName(QStringLiteral("DT"))->IsNull());
        // Our change goes back into their file: it reads it with the code page kept.
        t.Edit();
        t.FieldByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("Исправлено у нас"));
        t.Post();
        t.Close();
        const QJsonObject py = ReadByPython(dir.filePath(QStringLiteral("py_db3.dbf")));
        EXPECT_EQ(py[QStringLiteral("langid")].toInt(), 0x26);
        const QJsonArray recs = py[QStringLiteral("records")].toArray();
        // Saving the edit does not pack the table: the deleted record keeps its place and its
        // flag, so the changed one is still at index 2.
        ASSERT_EQ(recs.size(), 3);
        EXPECT_TRUE(recs[1].toObject()[QStringLiteral("deleted")].toBool());
        EXPECT_EQ(recs[2].toObject()[QStringLiteral("values")].toArray()[6].toString(), QStringLiteral("Исправлено у нас"));
    }
    {
        // FoxPro 2 with memo in code page 1251.
        TDbf t;
        t.SetTableName(dir.filePath(QStringLiteral("py_fox.dbf")));
        t.Open();
        EXPECT_EQ(t.TableLevel(), 25);
        EXPECT_EQ(t.LanguageID(), 0xC9);
        ASSERT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ёлка новогодняя"));
        EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 1234.5678);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("Мемо FoxPro ").repeated(30));
        t.Next();
        EXPECT_TRUE(t.FieldByName(QStringLiteral("NOTE"))->AsString().isEmpty());
    }
}

// ---- dBASE IV files read by LibreOffice (its dBASE driver reads the dBASE IV memo files)

namespace {

// Rows of a CSV text: fields separated by commas, quoted with double quotes when needed.
QList<QStringList> ParseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first of the pair
            // would end the field. The index then moves past the second.
            if (ch == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else if (ch == QLatin1Char('"'))
                quoted = false;
            else
                field += ch;
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (ch == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else if (ch != QLatin1Char('\r')) {
            field += ch;
        }
    }
    // A last line without a line break still gives its row; text that ends with one adds nothing
    // here.
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

} // namespace

// Writes a level 4 table with a deleted record, converts it to CSV with LibreOffice, and compares
// the rows. Where the program isn't installed the test is skipped, not failed.
TEST(DbfLibreOffice, DBaseIVFilesWeWriteAreReadByLibreOffice)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir dir;
    TDbf t;
    t.SetFilePath(dir.path());
    t.SetTableName(QStringLiteral("lo4"));
    t.SetTableLevel(4);
    t.SetLanguageID(0xC9);
    t.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    t.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("DT"), ftDate);
    t.FieldDefs().Add(QStringLiteral("OK"), ftBoolean);
    t.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    t.CreateTable();
    t.Open();
    // The trailing space of LongMemo is trimmed, so that the comparison doesn't hang on how
    // LibreOffice treats spaces at the end of a memo.
    const QString memo = QStringLiteral("Первая строка\r\n") + LongMemo.trimmed();
    t.AppendRecord({QStringLiteral("A1"), QStringLiteral("Аспирин Ёж"), -12, QDate(2024, 3, 1), true, memo});
    t.AppendRecord({QStringLiteral("B2"), QStringLiteral("Удаляемая"), 3, QVariant(), false, QStringLiteral("удалено")});
    t.AppendRecord({QStringLiteral("C3"), QStringLiteral("ъЪёЁ№"), QVariant(), QVariant(), false, QStringLiteral("коротко")});
    t.Close();
    t.Open();
    t.Next();
    t.Delete();
    t.Close();
    EXPECT_EQ(quint8(FileBytes(dir.filePath(QStringLiteral("lo4.dbf")))[0]), 0x8B);

    // Texts in Windows-1251 (34 for LibreOffice), the CSV in UTF-8 (76).
    QProcess lo;
    lo.setWorkingDirectory(dir.path());
    // A profile of its own in the temporary folder keeps the run apart from a LibreOffice already
    // open and from the user's settings. In the csv filter 44 and 34 are the character codes of
    // the comma and the double quote, which is what ParseCsv expects.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                       QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--infilter=dBase:34"),
                       QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                       QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), dir.filePath(QStringLiteral("lo4.dbf"))});
    // Three minutes are allowed, since the program also has to set up its new profile before it
    // converts.
    ASSERT_TRUE(lo.waitForFinished(180000)) << "soffice did not finish";
    QFile csv(dir.filePath(QStringLiteral("out/lo4.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << lo.readAllStandardError().toStdString();
    const QList<QStringList> rows = ParseCsv(QString::fromUtf8(csv.readAll()));
    ASSERT_EQ(rows.size(), 3);   // the header line and the two records that are not deleted
    // LibreOffice names a column with its type and width. The commas in that name make it a quoted
    // CSV field, which is why the rows can't simply be split at commas.
    EXPECT_EQ(rows[0].value(0), QStringLiteral("CODE,C,10"));
    EXPECT_EQ(rows[0].value(5), QStringLiteral("NOTE,M"));
    EXPECT_EQ(rows[1].value(0), QStringLiteral("A1"));
    EXPECT_EQ(rows[1].value(1), QStringLiteral("Аспирин Ёж"));
    EXPECT_EQ(rows[1].value(2), QStringLiteral("-12"));
    EXPECT_EQ(rows[1].value(4), QStringLiteral("TRUE"));
    // The memo's line breaks come back as a single line feed, so the expected text is changed the
    // same way.
    EXPECT_EQ(rows[1].value(5), QString(memo).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(rows[2].value(1), QStringLiteral("ъЪёЁ№"));
    // value() also gives an empty string for a column that isn't there, so this says only that no
    // quantity was written.
    EXPECT_TRUE(rows[2].value(2).isEmpty());
    EXPECT_EQ(rows[2].value(5), QStringLiteral("коротко"));
}

// ---- Paradox and ASCII

TEST(ParadoxTable, RoundTripThroughPxlibWithCodePageAndMemo)
{
    // One object writes and another reads, so nothing can come from the writer's memory. FillGoods
    // closes the first table before the second opens it.
    QTemporaryDir dir;
    TTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName(QStringLiteral("rs_nakl"));
    t.SetTableLevel(7);
    // The driver name stands for code page 866, as the reading table must find out from the file
    // alone.
    t.SetLanguageDriver(QStringLiteral("cyrr"));
    DefineGoods(t, true);
    // SMALL and TM are added after the common fields and FillGoods leaves them empty, so they are
    // here for creating and storing the columns, not for their values.
    t.FieldDefs().Add(QStringLiteral("SMALL"), ftSmallint);
    t.FieldDefs().Add(QStringLiteral("TM"), ftTime);
    t.CreateTable();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("rs_nakl.DB"))));
    EXPECT_EQ(t.FileType(), ttParadox);
    FillGoods(t, true);

    TTable r;
    r.SetDatabaseName(dir.path());
    r.SetTableName(QStringLiteral("RS_NAKL.db"));   // any case
    r.Open();
    EXPECT_EQ(r.TableLevel(), 7);
    EXPECT_EQ(r.CodePage(), 866);
    ASSERT_EQ(r.RecordCount(), 3);
    EXPECT_EQ(r.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин Ёж"));
    EXPECT_EQ(r.FieldByName(QStringLiteral("QTY"))->AsInteger(), -12);
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 12.345);
    EXPECT_EQ(r.FieldByName(QStringLiteral("SUMMA"))->AsCurrency(), Currency::fromRaw(1234567));
    EXPECT_EQ(r.FieldByName(QStringLiteral("DT"))->AsDateTime().date(), QDate(2024, 3, 1));
    EXPECT_EQ(r.FieldByName(QStringLiteral("REGDT"))->AsDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
    EXPECT_TRUE(r.FieldByName(QStringLiteral("OK"))->AsBoolean());
    EXPECT_EQ(r.FieldByName(QStringLiteral("NOTE"))->AsString(), LongMemo);
    EXPECT_EQ(r.FieldByName(QStringLiteral("PIC"))->AsBytes(), QByteArray("\x00\x01\xFF\x1A\x1A", 5));
    r.Next();
    EXPECT_TRUE(r.FieldByName(QStringLiteral("NAME"))->IsNull());
    EXPECT_TRUE(r.FieldByName(QStringLiteral("QTY"))->IsNull());
    EXPECT_TRUE(r.FieldByName(QStringLiteral("NOTE"))->IsNull());
    // Deletes the second record; opening the file again shows whether the deletion was written.
    r.Delete();
    r.Close();
    r.Open();
    EXPECT_EQ(r.RecordCount(), 2);
}

// Many records fill many data blocks, each a header pxlib reads back and rewrites while it writes;
// every record comes back in its place, the ones at block edges included.
TEST(ParadoxTable, ManyBlocksRoundTrip)
{
    QTemporaryDir dir;
    TTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName(QStringLiteral("rows.db"));
    t.SetTableType(ttParadox);
    t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("NN"), ftString, 30);
    t.FieldDefs().Add(QStringLiteral("KOL"), ftFloat);
    t.CreateTable();
    t.SetExclusive(true);
    t.Open();
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        t.AppendRecord({i, QStringLiteral("Товар %1").arg(i), i * 0.5});
    t.Close();

    TTable r;
    r.SetDatabaseName(dir.path());
    r.SetTableName(QStringLiteral("rows.db"));
    r.SetReadOnly(true);
    r.Open();
    ASSERT_EQ(r.RecordCount(), n);
    int i = 0;
    for (r.First(); !r.Eof(); r.Next(), ++i) {
        ASSERT_EQ(r.FieldByName(QStringLiteral("ID"))->AsInteger(), i);
        ASSERT_EQ(r.FieldByName(QStringLiteral("NN"))->AsString(), QStringLiteral("Товар %1").arg(i));
        ASSERT_DOUBLE_EQ(r.FieldByName(QStringLiteral("KOL"))->AsFloat(), i * 0.5);
    }
    // The loop compares only the records it meets, so the count at the end makes sure that it met
    // all of them.
    EXPECT_EQ(i, n);
}

namespace {

// The same records written by pxlib alone, record by record, into a file of no table name (as
// the table layer creates them).
QByteArray PxlibOwnFile(const QString& name, int n)
{
    pxdoc_t* doc = PX_new();
    // The field list is taken from the document's own allocator, as are the names, because the
    // document takes them over and frees them itself.
    auto* f = static_cast<pxfield_t*>(doc->malloc(doc, 2 * sizeof(pxfield_t), "fields"));
    f[0] = {PX_strdup(doc, "ID"), pxfLong, 4, 0};
    f[1] = {PX_strdup(doc, "NN"), pxfAlpha, 30, 0};
    FILE* fp = std::fopen(QFile::encodeName(name).constData(), "w+");
    EXPECT_GE(PX_create_fp(doc, f, 2, fp, pxfFileTypNonIndexDB), 0);
    doc->px_head->px_doscodepage = 1251;
    for (int i = 0; i < n; ++i) {
        // The record is cleared for each round, so no bytes of a longer text can remain behind a
        // shorter one.
        char rec[34] = {};
        PX_put_data_long(doc, rec, 4, i);
        QByteArray text = QByteArray("N") + QByteArray::number(i);
        PX_put_data_alpha(doc, rec + 4, 30, text.data());
        EXPECT_GE(PX_put_recordn(doc, rec, i), 0);
    }
    PX_close(doc);
    PX_delete(doc);
    // The stream was opened here and is closed here, after pxlib is done with it. Only then is the
    // file read back, when no bytes can still be in the stream's buffer.
    std::fclose(fp);
    return FileBytes(name);
}

} // namespace

// The table layer fills the data blocks itself and leaves pxlib the last record and the header:
// the blocks are byte for byte pxlib's own, and so are the header's counts, for record counts
// that end a block, start one or fill none.
TEST(ParadoxTable, DataBlocksAsPxlibWritesThem)
{
    QTemporaryDir dir;
    // A block of 3072 bytes less its 6-byte header leaves 3066, room for 90 records of 34 bytes.
    // The counts tried are thus 1, 2, 90 (one full block), 91 (one record in a second) and 277
    // (three full and 7 more).
    const int perBlock = (3 * 0x400 - 6) / 34;
    for (int n : {1, 2, perBlock, perBlock + 1, 3 * perBlock + 7}) {
        SCOPED_TRACE(n);
        TTable t;
        t.SetDatabaseName(dir.path());
        t.SetTableName(QStringLiteral("ours.db"));
        t.SetTableType(ttParadox);
        t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        t.FieldDefs().Add(QStringLiteral("NN"), ftString, 30);
        t.CreateTable();
        t.SetExclusive(true);
        t.Open();
        for (int i = 0; i < n; ++i)
            t.AppendRecord({i, QStringLiteral("N%1").arg(i)});
        t.Close();
        const QByteArray ours = FileBytes(dir.filePath(QStringLiteral("ours.db")));
        const QByteArray theirs = PxlibOwnFile(dir.filePath(QStringLiteral("theirs.db")), n);
        const int headerSize = qFromLittleEndian<quint16>(theirs.constData() + 2);
        ASSERT_EQ(ours.size(), theirs.size());
        // Bytes 2 and 3 of the header give its size, and the data blocks begin there; from that
        // point the files must not differ at all.
        EXPECT_EQ(ours.mid(headerSize), theirs.mid(headerSize));
        // Record size to the last block, the maximum of blocks, the code page (pointers into
        // pxlib's memory and the time of writing differ from file to file).
        EXPECT_EQ(ours.left(0x12), theirs.left(0x12));
        EXPECT_EQ(ours.mid(0x3A, 2), theirs.mid(0x3A, 2));
        EXPECT_EQ(ours.mid(0x6A, 2), theirs.mid(0x6A, 2));
        EXPECT_EQ(qFromLittleEndian<qint32>(ours.constData() + 6), n);
    }
}

// Records are read in pxlib's own order from data blocks of any fill (as a table edited by another
// program leaves them): partly filled ones, one of a single record, full ones between.
TEST(ParadoxTable, ReadsEveryRecordFromBlocksOfAnyFill)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("gaps.db"));
    // pxlib's blocks for these records: size from the header, full but the last.
    const int blockSize = quint8(PxlibOwnFile(name, 1).at(5)) * 0x400;
    const int perBlock = (blockSize - 6) / 34;
    QByteArray bytes = PxlibOwnFile(name, 5 * perBlock);
    const int headerSize = qFromLittleEndian<quint16>(bytes.constData() + 2);
    // A block's header ends with the size of its records after the first one.
    const int kept[] = {10, 1, perBlock, 7, perBlock};
    int total = 0;
    for (int b = 0; b < 5; ++b) {
        // A block with 10 records stores 9 * 34 = 306, and one with a single record stores 0. Zero
        // here means one record, not none.
        qToLittleEndian<qint16>(qint16((kept[b] - 1) * 34), bytes.data() + headerSize + b * blockSize + 4);
        total += kept[b];
    }
    // The header's record count has to be lowered to match, or the file would contradict itself.
    qToLittleEndian<qint32>(total, bytes.data() + 6);
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // pxlib's order, record by record.
    std::vector<long> expected;
    pxdoc_t* doc = PX_new();
    ASSERT_GE(PX_open_file(doc, QFile::encodeName(name).constData()), 0);
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        char rec[34] = {};
        ASSERT_TRUE(PX_get_record(doc, r, rec));
        long v = 0;
        PX_get_data_long(doc, rec, 4, &v);
        expected.push_back(v);
    }
    PX_close(doc);
    PX_delete(doc);
    ASSERT_EQ(size_t(total), expected.size());
    // Ten records and one come before the third block, so index 11 is its first record, whose ID
    // is still 2 * perBlock. This makes sure that the reference order really crosses the gaps.
    EXPECT_EQ(long(2 * perBlock), expected[11]);   // block 3 begins with its own first record
    TTable t;
    t.SetTableName(name);
    t.SetReadOnly(true);
    t.Open();
    std::vector<long> read;
    for (t.First(); !t.Eof(); t.Next())
        read.push_back(t.FieldByName(QStringLiteral("ID"))->AsInteger());
    EXPECT_EQ(expected, read);
}

namespace {

// Paradox values as pxlib stores them, big-endian: an integer with its sign bit flipped; a
// positive float with its sign bit set, a negative one with every bit flipped.
QByteArray PxLong(qint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(quint32(v) ^ 0x80000000u, b.data());
    return b;
}

// 1.0 has the bits 3FF0... and is stored as BFF0...; -1.0 has BFF0... and becomes 400FFF... with
// every bit flipped. memcpy takes the bits without breaking the aliasing rules.
QByteArray PxDouble(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
    QByteArray b(8, '\0');
    qToBigEndian<quint64>(bits, b.data());
    return b;
}

// Writes the bytes over a field of the first record of a table that pxlib wrote (one data block).
void PatchFirstRecord(const QString& file, int field, const QByteArray& bytes, int at = 0)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(0x78 + 2 * 64);
    int offset = 0;
    for (int i = 0; i < field; ++i) {
        // From byte 0x78 the header holds two bytes for each field, its type and its length.
        const uchar type = uchar(head[0x78 + 2 * i]);
        offset += type == 0x17 ? 17 : uchar(head[0x78 + 2 * i + 1]);   // BCD keeps its decimals there
    }
    // The header's size, at byte 2, leads to the first block, and the 6 bytes added are that
    // block's own header.
    ASSERT_TRUE(f.seek(qFromLittleEndian<quint16>(head.constData() + 2) + 6 + offset + at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Opens the table file named by the argument, in a bounded peer (testkit/BoundedRead.h).
[[maybe_unused]] const bool OpenTableRole = RegisterTestPeerRole(QStringLiteral("open-table"), [](const QStringList& args) {
    // The table is opened inside the bounded report, so an endless loop or a huge allocation hits
    // the peer and not the test run.
    return ReportBoundedRead([&args] {
        TTable t;
        t.SetTableName(args.value(0));
        t.Open();
    });
});

} // namespace

// Tables whose header or values lie: pxlib read past a record or looped forever, a blob length
// turned negative, values overflowed. Each now fails with a clear error, before pxlib sees the file
// where the header lies, in little memory and time.
TEST(ParadoxTable, DamagedFilesFailClearlyInBoundedMemoryAndTime)
{
    QTemporaryDir dir;
    TTable t;
    t.SetDatabaseName(dir.path());
    t.SetTableName(QStringLiteral("goods"));
    t.SetTableLevel(7);
    DefineGoods(t, false);   // CODE NAME QTY PRICE SUMMA DT REGDT OK NOTE BIG
    t.CreateTable();
    FillGoods(t, false);
    // Copies of the sound table, each with one fault.
    auto damaged = [&dir](const char* name, int field, const QByteArray& bytes, int at = 0) {
        const QString db = dir.filePath(QLatin1String(name) + QStringLiteral(".DB"));
        QFile::copy(dir.filePath(QStringLiteral("goods.DB")), db);
        QFile::copy(dir.filePath(QStringLiteral("goods.MB")), dir.filePath(QLatin1String(name) + QStringLiteral(".MB")));
        PatchFirstRecord(db, field, bytes, at);
        return db;
    };
    // The only data block names itself as the next (offset -6: the block's header).
    const QString ring = damaged("ring", 0, QByteArray("\x01\x00", 2), -6);
    // A day before the first of the calendar: no date.
    const QString date = damaged("date", 5, PxLong(-2000000));
    const QString stamp = damaged("stamp", 6, PxDouble(1e300));
    const QString money = damaged("money", 4, PxDouble(-1e300));
    // The memo's stored length 2^31 (its pointer follows its one byte of leader).
    const QString memo = damaged("memo", 8, QByteArray("\x00\x00\x00\x80", 4), 1 + 4);

    const QString data = QStringLiteral(OST_TEST_DATA_DIR "/");
    // Expected is a part of the message after the file's name, exact enough to show which check
    // refused the file.
    struct Case { QString file; const char* expected; };
    const Case cases[] = {
        // A Logical field 47 bytes long: the blob field after it lay beyond the 131-byte record.
        {data + "paradox-1-readblob-261.db", "поле 9: тип 9 длиной 47"},
        // Header sizes that do not match where the data blocks are.
        {data + "paradox-2-readblob-266.db", "блок данных 1: неверное число записей"},
        {data + "paradox-3-pxlib-hang.db", "заголовок короче 88 байт"},
        {data + "paradox-4-timestamp-overflow.db", "в заголовке 3 записей, в блоках данных 1"},
        {data + "paradox-5-date-overflow.db", "блок данных 1: неверное число записей"},
        {ring, "цепочка блоков данных нарушена (блок 1)"},
        {date, "недопустимое значение поля DT записи 1"},
        {stamp, "недопустимое значение поля REGDT записи 1"},
        {money, "недопустимое значение поля SUMMA записи 1"},
        {memo, "не удалось прочитать поле NOTE записи 1"},
    };
    for (const Case& c : cases) {
        // Each file is opened in a separate process, so one that does hang or run out of memory
        // fails its own case and lets the rest go on.
        const QString outcome = BoundedReadOutcome(QStringLiteral("open-table"), {c.file});
        // The message must start with the name of the file at fault and then give the reason, so
        // that a user knows which table to look at.
        EXPECT_TRUE(outcome.startsWith(QStringLiteral("error: Ошибка таблицы ") + c.file + QStringLiteral(": "))
                    && outcome.contains(QString::fromUtf8(c.expected)))
            << c.file.toStdString() << ": " << outcome.toStdString();
    }
    // The sound table still reads.
    TTable r;
    // Shows that the copies failed because of the planted faults and not because of the table they
    // were made from.
    r.SetTableName(dir.filePath(QStringLiteral("goods.DB")));
    r.Open();
    EXPECT_EQ(r.RecordCount(), 3);
    // NaN in a number field: no value.
    TTable n;
    // Unlike the date, time and money patches above, a NaN in a plain number field does not refuse
    // the table; only that value is lost.
    n.SetTableName(damaged("nan", 3, PxDouble(std::numeric_limits<double>::quiet_NaN())));
    n.Open();
    EXPECT_TRUE(n.FieldByName(QStringLiteral("PRICE"))->IsNull());
    EXPECT_EQ(n.FieldByName(QStringLiteral("PRICE"))->AsLargeInt(), 0);
}

TEST(AsciiTable, RoundTripWithSchemaFile)
{
    QTemporaryDir dir;
    TTable t;
    t.SetTableName(dir.filePath(QStringLiteral("list.txt")));
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    t.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("DT"), ftDate);
    t.CreateTable();
    EXPECT_EQ(t.FileType(), ttASCII);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("list.sch"))));
    t.Open();
    // The text holds both the quote and the comma, the two characters with a meaning of their own
    // in such a file, and must be read back as one field.
    t.AppendRecord({QStringLiteral("Кавычка \" и запятая,"), 5, 1.5, QDate(2024, 2, 29)});
    t.AppendRecord({QStringLiteral("Второй")});
    t.Close();
    t.Open();
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.Fields(0)->AsString(), QStringLiteral("Кавычка \" и запятая,"));
    EXPECT_EQ(t.Fields(1)->AsInteger(), 5);
    EXPECT_DOUBLE_EQ(t.Fields(2)->AsFloat(), 1.5);
    EXPECT_EQ(t.Fields(3)->AsDateTime().date(), QDate(2024, 2, 29));
    t.Next();
    // The second record has only its name, and its missing number must be read as null and not as
    // 0.
    EXPECT_TRUE(t.Fields(1)->IsNull());
}

// ---- Locks

TEST(TableLocks, ExclusiveOpeningExcludesOtherOpenings)
{
    QTemporaryDir dir;
    TDbf a;
    a.SetTableName(dir.filePath(QStringLiteral("x.dbf")));
    a.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    a.CreateTable();
    a.SetExclusive(true);
    a.Open();
    TDbf b;
    b.SetTableName(dir.filePath(QStringLiteral("x.dbf")));
    EXPECT_THROW(b.Open(), Exception);
    EXPECT_THROW(b.CreateTable(), Exception);
    a.Close();
    // With the first table closed the file is free again, and this ordinary opening is what the
    // exclusive one below must fail on.
    b.Open();
    a.SetExclusive(true);
    EXPECT_THROW(a.Open(), Exception);
}

// The second process: holds the write lock of the table named by the environment until its
// standard input closes or says "release".
TEST(TableLockHolder, HoldWriteLock)
{
    const QString file = qEnvironmentVariable("OST_LOCK_HOLDER_TABLE");
    if (file.isEmpty())
        GTEST_SKIP() << "run by TableLocks.WriteLockOfAnotherProcessIsSeen";
    TTable t;
    t.SetTableName(file);
    t.Open();
    t.LockTable(ltWriteLock);
    // The parent waits for this word on a pipe, where output is held back in a buffer; std::endl
    // flushes it, and a plain line feed could leave both waiting.
    std::cout << "LOCKED" << std::endl;
    std::string line;
    // Returns on a line and at the end of input alike, so the lock isn't held on if the parent
    // goes away.
    std::getline(std::cin, line);
    t.UnlockTable(ltWriteLock);
}

// The parameter is a file extension, and with it the kind of table: dBASE, Paradox or ASCII.
class TableLocksOfProcesses : public ::testing::TestWithParam<const char*> {};

// Follows one table through another process taking the lock, holding it and releasing it. The
// order matters: our table is already open when the other takes its lock, and a record is appended
// while it is held, to be written only after the release.
TEST_P(TableLocksOfProcesses, WriteLockOfAnotherProcessIsSeen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("locked.") + QLatin1String(GetParam()));
    TTable t;
    t.SetTableName(file);
    t.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    t.CreateTable();
    t.Open();

    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OST_LOCK_HOLDER_TABLE"), file);
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TableLockHolder.*")});
    ASSERT_TRUE(holder.waitForStarted());
    QByteArray out;
    // The word may come in pieces and between the test framework's own lines, so the output is
    // gathered until it contains it. The loop also ends when nothing more comes in time.
    while (!out.contains("LOCKED") && holder.waitForReadyRead(TestPeerWaitMs))
        out += holder.readAllStandardOutput();
    ASSERT_TRUE(out.contains("LOCKED")) << out.toStdString();

    EXPECT_TRUE(t.LockedByOther());
    EXPECT_THROW(t.LockTable(ltWriteLock), Exception);
    // A failed attempt must not be counted, or the later unlocks would not come out even.
    EXPECT_EQ(t.WriteLockCount(), 0);
    // Changes cannot reach the file while another holds the lock, and are kept meanwhile.
    t.AppendRecord({1});
    EXPECT_THROW(t.FlushBuffers(), Exception);

    // The line lets the holder go on to its unlock, and closing the channel would do so too, by
    // ending its input.
    holder.write("release\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(TestPeerWaitMs));
    // Zero means that the holder's own test passed, its unlock included.
    EXPECT_EQ(holder.exitCode(), 0);

    EXPECT_FALSE(t.LockedByOther());
    t.LockTable(ltWriteLock);
    t.LockTable(ltWriteLock);
    // The write lock is counted: two calls give 2 and need two unlocks.
    EXPECT_EQ(t.WriteLockCount(), 2);
    // The same call that threw before now writes the kept record, while the table holds the lock
    // itself.
    t.FlushBuffers();
    t.UnlockTable(ltWriteLock);
    t.UnlockTable(ltWriteLock);
    t.Close();
    t.Open();
    // The record appended under the other's lock is in the file once, neither lost with the failed
    // write nor written twice.
    EXPECT_EQ(t.RecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(TableLocks, TableLocksOfProcesses, ::testing::Values("dbf", "db", "txt"));

// ---- Sessions

TEST(Sessions, AliasesFromAnIniFileNameTheirFolders)
{
    // The section name is the alias and PATH its folder. The file is written as UTF-8, so a
    // temporary folder with letters beyond ASCII keeps its name.
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("aliases.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[dbkassa]\nPATH=%1\n").arg(dir.path()).toUtf8());
    ini.close();
    // The result is the number of aliases loaded, one for the single section.
    EXPECT_EQ(TSession::LoadAliases(ini.fileName()), 1);
    EXPECT_TRUE(TSession::Default()->IsAlias(QStringLiteral("DBKASSA")));
    // The section names no driver, and STANDARD is what such an alias reports.
    EXPECT_EQ(TSession::Default()->AliasDriver(QStringLiteral("dbkassa")), QStringLiteral("STANDARD"));
    TTable t;
    t.SetDatabaseName(QStringLiteral("dbkassa"));
    t.SetTableName(QStringLiteral("agents"));
    // A table name without an extension under an alias becomes a Paradox file in the alias's
    // folder.
    EXPECT_EQ(t.FullFileName(), QDir(dir.path()).filePath(QStringLiteral("agents.DB")));
    // Aliases are kept beyond this test's own objects, so the alias is removed again; after that,
    // asking for its path must throw rather than give an empty one.
    TSession::DeleteAlias(QStringLiteral("dbkassa"));
    EXPECT_THROW(TSession::Default()->AliasPath(QStringLiteral("dbkassa")), Exception);
}
