/*
 * Checks the file store that TDMFiles keeps in the db_files table, and the archives it packs into
 * blob columns of other tables. Content goes in through store and comes back through load, while
 * direct queries look at the raw row where the packing or the number of rows matters. Names are
 * brought to one spelling before use, so a file is often written under one spelling and read under
 * another. Two tests run several threads, one with a connection made for each writer, one with a
 * shared module that opens them itself.
 */
#include "datamodule/DBMainUnitFiles.h"

#include "datamodule/DBMainUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmZIPUnit.h"
#include "dbkit/FbError.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestPeer.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <atomic>
#include <latch>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The size is also the seed of the generator, so a call with the same size returns the same bytes.
QByteArray sample(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(size);
    // Half random bytes, half text: something for the packers to do and nothing they can drop.
    for (int i = 0; i < size; ++i)
        data[i] = i % 2 ? char(gen.bounded(256)) : "Прайс-лист "[i % 11];
    return data;
}

// Without an age the file is stored with no date of its own, which DBFileDT then reports as an
// invalid date. QBuffer takes a pointer to a changeable array, hence the copy.
void store(IDBFilesInterface& files, const QString& name, const QByteArray& data, TPackType type,
           const QDateTime& age = QDateTime())
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    files.DBFileFromStream(name, buffer, age, type);
}

// Position 0 is part of what is checked: the caller can read the stream at once, without seeking
// back over what was written.
QByteArray load(IDBFilesInterface& files, const QString& name)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    files.DBFileToStream(name, buffer);
    EXPECT_EQ(0, buffer.pos());
    return buffer.data();
}

} // namespace

class DMFilesTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        FibExecSQL(QStringLiteral("delete from db_files"), {}, &db());
    }
    // The key has to come in upper case and with backslashes, since upper is applied to the column
    // alone.
    int rows(const QString& key)
    {
        return FIBQueryValue(QStringLiteral("select count(*) from db_files where upper(filename) = ?"), {key}, &db())
            .toInt();
    }
    TDMFiles files{&db()};
};

// Slash and colon become a backslash, runs of backslashes shrink to one, those at the start go
// together with outer blanks, and a question mark turns into an underscore. Letter case is kept in
// the stored name but ignored in a search.
TEST_F(DMFilesTest, SpellingsOfANameFindOneFile)
{
    struct Case { QString given, normalised; };
    const QList<Case> cases = {
        {QStringLiteral("scripts\\Отчёт.pas"), QStringLiteral("scripts\\Отчёт.pas")},
        {QStringLiteral("  \\\\scripts\\\\\\Отчёт.pas "), QStringLiteral("scripts\\Отчёт.pas")},
        {QStringLiteral("scripts/Отчёт.pas"), QStringLiteral("scripts\\Отчёт.pas")},
        {QStringLiteral("scripts:Отчёт.pas"), QStringLiteral("scripts\\Отчёт.pas")},
        {QStringLiteral("scripts\\Отчёт?.pas"), QStringLiteral("scripts\\Отчёт_.pas")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.normalised, files.DBFileCheckName(c.given)) << qPrintable(c.given);

    store(files, QStringLiteral("scripts/Отчёт.pas"), "begin end.", ptNone);
    for (const QString& spelling : {QStringLiteral("SCRIPTS\\ОТЧЁТ.PAS"), QStringLiteral("\\scripts//отчёт.pas")}) {
        EXPECT_TRUE(files.DBFileExists(spelling)) << qPrintable(spelling);
        EXPECT_EQ(QByteArray("begin end."), load(files, spelling));
    }
    TStringList list;
    files.DBFileList(QStringLiteral("script*"), list);
    ASSERT_EQ(1, list.Count());
    EXPECT_EQ(QStringLiteral("scripts\\Отчёт.pas"), list[0]);
    EXPECT_EQ(QStringLiteral("Отчёт.pas"), files.DBFileExtractFileName(list[0]));
    EXPECT_EQ(QStringLiteral("scripts\\"), files.DBFileExtractFilePath(list[0]));
    EXPECT_EQ(QString(), files.DBFileExtractFilePath(QStringLiteral("a.txt")));
}

// DBFileSize is the length of the content and DBFileRealSize that of the stored blob. They are
// equal for ptNone, and the second is smaller for both packings thanks to the text half of the
// sample.
TEST_F(DMFilesTest, EveryPackingReadsBackEqual)
{
    const QByteArray data = sample(200000);
    struct Case { TPackType type; QString name; };
    for (const Case& c : {Case{ptNone, QStringLiteral("pack\\none.bin")}, Case{ptZip, QStringLiteral("pack\\zip.bin")},
                          Case{ptZLib, QStringLiteral("pack\\zlib.bin")}}) {
        store(files, c.name, data, c.type);
        EXPECT_EQ(data, load(files, c.name)) << int(c.type);
        EXPECT_EQ(data.size(), files.DBFileSize(c.name));
        const QVariantList row = FIBQueryValues(
            QStringLiteral("select packed_type, octet_length(filedata) from db_files where filename = ?"), {c.name}, &db());
        EXPECT_EQ(int(c.type), row[0].toInt());
        EXPECT_EQ(row[1].toLongLong(), files.DBFileRealSize(c.name));
        if (c.type == ptNone)
            EXPECT_EQ(data.size(), files.DBFileRealSize(c.name));
        else
            EXPECT_LT(files.DBFileRealSize(c.name), data.size());
    }
    // A folder name adds up its files.
    EXPECT_EQ(3 * data.size(), files.DBFileSize(QStringLiteral("PACK")));
    // A folder with no files adds up to 0 instead of raising an error. An empty mask lists the
    // whole store, here the three files.
    EXPECT_EQ(0, files.DBFileSize(QStringLiteral("nothing\\")));
    EXPECT_EQ(3, files.DbFileList(QString()).size());

    // The zip form is a standard archive.
    QTemporaryDir dir;
    const QString zipName = dir.filePath(QStringLiteral("stored.zip"));
    {
        // The block closes the file, and with it writes out what is buffered, before unzip opens
        // it.
        QFile zip(zipName);
        ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
        zip.write(FIBQueryValue(QStringLiteral("select filedata from db_files where filename = 'pack\\zip.bin'"), {}, &db())
                      .toByteArray());
    }
    QProcess test;
    // The unzip program has to be installed: -t checks the archive and -p writes the content to
    // standard output, so another reader confirms both the structure and the bytes.
    test.start(QStringLiteral("unzip"), {QStringLiteral("-t"), zipName});
    ASSERT_TRUE(test.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(0, test.exitCode()) << test.readAll().toStdString();
    QProcess extract;
    extract.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zipName});
    ASSERT_TRUE(extract.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(data, extract.readAllStandardOutput());
}

TEST_F(DMFilesTest, DatesSizesAndFiles)
{
    const QDateTime age(QDate(2024, 3, 15), QTime(10, 20, 30));
    store(files, QStringLiteral("exe\\a.dll"), "MZ", ptNone, age);
    store(files, QStringLiteral("exe\\b.dll"), "MZ", ptZLib);
    EXPECT_EQ(age, files.DBFileDT(QStringLiteral("exe\\a.dll")));
    EXPECT_FALSE(files.DBFileDT(QStringLiteral("exe\\b.dll")).isValid());
    EXPECT_TRUE(files.DBFileREGDT(QStringLiteral("exe\\b.dll")).isValid());
    // A missing file is 0 for DBFileID but an exception for DBFileDT, and the message shows the
    // name with the slash already turned.
    EXPECT_EQ(0, files.DBFileID(QStringLiteral("exe\\c.dll")));
    try {
        files.DBFileDT(QStringLiteral("exe/c.dll"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Файл 'exe\\c.dll' не найден в файловой базе"), e.message());
    }

    QTemporaryDir dir;
    // Neither folder exists yet; DBFileToFile has to create both.
    const QString out = dir.filePath(QStringLiteral("deep/folder/a.dll"));
    files.DBFileToFile(QStringLiteral("exe\\a.dll"), out);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("MZ"), written.readAll());
    {
        QFile touched(out);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        // One day later than the stored date, so the date read below, 16 March 10:20:30, can only
        // come from the file on disk.
        touched.setFileTime(age.addDays(1), QFileDevice::FileModificationTime);
    }
    files.DBFileFromFile(QStringLiteral("exe\\a2.dll"), out, ptZip);
    EXPECT_EQ(age.addDays(1), files.DBFileDT(QStringLiteral("exe\\a2.dll")));

    TStringList lines;
    lines.Add(QStringLiteral("первая"));
    lines.Add(QStringLiteral("вторая"));
    files.DBFileFromStrings(QStringLiteral("lists\\l.txt"), lines, QDateTime(), ptZip);
    TStringList back;
    files.DBFileToStrings(QStringLiteral("lists\\l.txt"), back);
    EXPECT_EQ(lines.Text(), back.Text());

    // The braces matter: with QString() in round brackets this line would declare a function.
    TMemIniFile ini(QString{});
    ini.WriteString(QStringLiteral("common"), QStringLiteral("Ключ"), QStringLiteral("значение"));
    files.DBFileFromIni(QStringLiteral("ini\\x.ini"), ini, QDateTime(), ptZLib);
    TMemIniFile readIni(QString{});
    files.DBFileToIni(QStringLiteral("ini\\x.ini"), readIni);
    EXPECT_EQ(QStringLiteral("значение"), readIni.ReadString(QStringLiteral("COMMON"), QStringLiteral("ключ"), QString()));
}

// Uniqueness ignores letter case and the kind of slash. A refused rename leaves both files as they
// were, and changing the spelling of a file's own name is no conflict with itself.
TEST_F(DMFilesTest, RenameAndCopyKeepNamesUnique)
{
    store(files, QStringLiteral("r\\one.txt"), "1", ptNone);
    store(files, QStringLiteral("r\\two.txt"), "2", ptZip);
    try {
        files.DBFileRename(QStringLiteral("r\\one.txt"), QStringLiteral("R/TWO.TXT"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Файл с предлагаемым именем R\\TWO.TXT уже существует"), e.message());
    }
    EXPECT_EQ(QByteArray("1"), load(files, QStringLiteral("r\\one.txt")));
    EXPECT_EQ(QByteArray("2"), load(files, QStringLiteral("r\\two.txt")));
    // A new spelling of the same name is allowed.
    files.DBFileRename(QStringLiteral("r\\one.txt"), QStringLiteral("R\\One.txt"));
    TStringList list;
    files.DBFileList(QStringLiteral("r\\o*"), list);
    EXPECT_EQ(QStringLiteral("R\\One.txt"), list.Text().trimmed());

    // The last argument allows an existing target to be overwritten; the target then takes over
    // the content and there is still one row under that name.
    EXPECT_THROW(files.DBFileCopy(QStringLiteral("r\\two.txt"), QStringLiteral("r\\one.txt"), false), Exception);
    files.DBFileCopy(QStringLiteral("r\\two.txt"), QStringLiteral("r\\one.txt"), true);
    EXPECT_EQ(QByteArray("2"), load(files, QStringLiteral("r\\one.txt")));
    EXPECT_EQ(1, rows(QStringLiteral("R\\ONE.TXT")));
    files.DBFileCopy(QStringLiteral("r\\two.txt"), QStringLiteral("r\\three.txt"), false);
    EXPECT_EQ(QByteArray("2"), load(files, QStringLiteral("r\\three.txt")));
    files.DBFileDelete(QStringLiteral("R\\TWO.TXT"));
    EXPECT_FALSE(files.DBFileExists(QStringLiteral("r\\two.txt")));
    EXPECT_THROW(files.DBFileDelete(QStringLiteral("r\\two.txt")), Exception);
}

// Two workstations write one name at once, spelled apart: one row stays, holding one of the two
// contents whole.
TEST_F(DMFilesTest, WritersRacingForOneNameLeaveOneRow)
{
    auto first = database().connect();
    auto second = database().connect();
    std::atomic<bool> go = false;
    std::atomic<int> failures = 0;
    auto writer = [&](TFbDatabase* conn, const QString& name, char fill) {
        TDMFiles store(conn);
        // The flag is set once both threads exist, so neither can finish its writes before the
        // other is created.
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 25; ++i) {
            try {
                // The length grows to 5024 at the last pass of both writers, so the final row must
                // have that size and one letter throughout. The packing alternates as well: type
                // and data taken from different writers would not read back whole.
                QByteArray data(5000 + i, fill);
                QBuffer buffer(&data);
                buffer.open(QIODevice::ReadOnly);
                store.DBFileFromStream(name, buffer, QDateTime(), i % 2 ? ptZip : ptNone);
            } catch (...) {
                // An exception leaving a thread function would end the whole program, so it is
                // counted instead. The count must stay 0: a clash of names is to be settled inside
                // the store.
                ++failures;
            }
        }
    };
    std::thread a(writer, first.get(), QStringLiteral("race\\Same.txt"), 'a');
    std::thread b(writer, second.get(), QStringLiteral("RACE/same.TXT"), 'b');
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(1, rows(QStringLiteral("RACE\\SAME.TXT")));
    const QByteArray content = load(files, QStringLiteral("race\\same.txt"));
    EXPECT_EQ(5024, content.size());
    EXPECT_TRUE(content == QByteArray(5024, 'a') || content == QByteArray(5024, 'b'));
    // The key holds for any writer.
    try {
        // Written past TDMFiles: the database itself refuses the third spelling, so the rule does
        // not depend on the class.
        FibExecSQL(QStringLiteral("insert into db_files (filename) values ('Race\\SAME.txt')"), {}, &db());
        FAIL();
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << qPrintable(e.message());
    }
}

// The module's store used from other threads (the local HTTP service's): each works on a
// connection of its own, never on the module's.
TEST_F(DMFilesTest, OtherThreadsUseTheModulesStoreOnConnectionsOfTheirOwn)
{
    TDM dm(QCoreApplication::instance());
    dm.UIBDB()->setDatabaseName(database().path());
    dm.FibDB()->setDatabaseName(database().path());
    dm.Connect(false);
    // Firebird lists its open connections in mon$attachments; the flag leaves out the system ones.
    const QString attachments = QStringLiteral("select count(*) from mon$attachments where mon$system_flag = 0");
    const int before = FIBQueryValue(attachments, {}, &db()).toInt();
    constexpr int kThreads = 3;
    // Both latches count the three workers and the main thread. The first is passed when the files
    // are written and the workers' connections are open, the second once the main thread has
    // counted them; without the second a worker could release its connection too early.
    std::latch written(kThreads + 1), counted(kThreads + 1);
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                const QString name = QStringLiteral("http\\t") + QString::number(t) + QStringLiteral(".txt");
                const QByteArray data = sample(3000 + t);
                for (int i = 0; i < 10; ++i) {
                    store(dm, name, data, TPackType(i % 3));
                    if (load(dm, name) != data)
                        ++failures;
                }
            } catch (...) {
                // After a failure the thread still goes on to the latches; leaving early would
                // keep the others waiting for ever.
                ++failures;
            }
            written.arrive_and_wait();
            counted.arrive_and_wait();
            // Called on the worker thread, whose connections it is to release, before the thread
            // ends.
            TDM::ReleaseThreadConnections();
        });
    }
    written.arrive_and_wait();
    EXPECT_EQ(before + kThreads, FIBQueryValue(attachments, {}, &db()).toInt());
    store(dm, QStringLiteral("http\\main.txt"), "main", ptNone);
    counted.arrive_and_wait();
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(0, failures.load());
    TStringList list;
    dm.DBFileList(QStringLiteral("http\\*"), list);
    EXPECT_EQ(kThreads + 1, list.Count());
}

// The extra table is created once for the suite and its row 7 is shared by the tests, as SetUp
// empties db_files only. FilesGoIntoTheNamedColumnAndComeBack expects PACKDATA of that row to be
// empty, so no other test may leave data there.
class DMPackDataTest : public DMFilesTest
{
protected:
    static void SetUpTestSuite()
    {
        // This function hides the one of the base class, so the base, which provides the database,
        // has to be called by hand and first.
        DatabaseTest::SetUpTestSuite();
        FibExecSQL(QStringLiteral("create table EGAIS_DOCS (ID bigint not null primary key, PACKDATA blob, "
                                  "ANSWERS blob, NAME varchar(20))"),
                   {}, &db());
        FibExecSQL(QStringLiteral("insert into EGAIS_DOCS (ID) values (7)"), {}, &db());
    }
};

TEST_F(DMPackDataTest, FilesGoIntoTheNamedColumnAndComeBack)
{
    QByteArray xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Накладная номер=\"15\"/>").toUtf8();
    QBuffer xmlStream(&xml);
    xmlStream.open(QIODevice::ReadOnly);
    files.SaveFileToPackDAta(QStringLiteral("egais_docs"), 7, xmlStream, QStringLiteral("in\\waybill.xml"),
                             QStringLiteral("answers"));
    QByteArray ticket("ticket body");
    QBuffer ticketStream(&ticket);
    ticketStream.open(QIODevice::ReadOnly);
    // The second file joins the archive already in the column instead of replacing it; both are
    // read back below.
    files.SaveFileToPackDAta(QStringLiteral("EGAIS_DOCS"), 7, ticketStream, QStringLiteral("ticket.txt"),
                             QStringLiteral("ANSWERS"));
    // The column the caller named holds both; the other stays empty.
    EXPECT_TRUE(FIBQueryValue(QStringLiteral("select packdata from egais_docs where id = 7"), {}, &db()).isNull()
                || FIBQueryValue(QStringLiteral("select packdata from egais_docs where id = 7"), {}, &db()).toByteArray().isEmpty());
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // A mask chooses the file inside the archive, and the waybill saved under a folder is found by
    // its bare name.
    files.LoadFileFromPackData(QStringLiteral("egais_docs"), 7, out, QStringLiteral("*.txt"), QStringLiteral("answers"));
    EXPECT_EQ(ticket, out.data());
    QDomDocument doc;
    files.LoadXMLFromPackData(QStringLiteral("egais_docs"), 7, doc, QStringLiteral("waybill.xml"), QStringLiteral("answers"));
    EXPECT_EQ(QStringLiteral("15"), doc.documentElement().attribute(QStringLiteral("номер")));

    QBuffer none;
    none.open(QIODevice::ReadWrite);
    try {
        files.LoadFileFromPackData(QStringLiteral("egais_docs"), 7, none, QStringLiteral("*.pdf"), QStringLiteral("answers"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не могу извлечь файл *.pdf из архива (не найден файл?)"), e.message());
    }
    try {
        files.LoadFileFromPackData(QStringLiteral("egais_docs"), 8, none, QString(), QStringLiteral("answers"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не найдена запись в таблице egais_docs с ID = 8"), e.message());
    }
}

// Table and column names become part of the SQL text, so saving and loading both throw unless the
// table exists and the column is one of its blobs.
TEST_F(DMPackDataTest, NamesOutsideTheMetadataAreRefused)
{
    QByteArray data("x");
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    struct Case { QString table, field; };
    const QList<Case> cases = {
        {QStringLiteral("egais_docs where 1=1; --"), QStringLiteral("packdata")},
        {QStringLiteral("egais_docs"), QStringLiteral("packdata = null, name")},
        {QStringLiteral("egais_docs"), QStringLiteral("name")},  // not a blob
        {QStringLiteral("no_such_table"), QStringLiteral("packdata")},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(files.SaveFileToPackDAta(c.table, 7, stream, QStringLiteral("a.txt"), c.field), Exception)
            << qPrintable(c.table + u'.' + c.field);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        EXPECT_THROW(files.LoadFileFromPackData(c.table, 7, out, QString(), c.field), Exception);
    }
    // Here the names are right and the row is missing: saving fills an existing row and does not
    // insert one.
    try {
        files.SaveFileToPackDAta(QStringLiteral("egais_docs"), 9, stream, QStringLiteral("a.txt"), QStringLiteral("packdata"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не найден ID в таблице egais_docs в процедуре SaveFileToPackData"), e.message());
    }
    EXPECT_THROW(files.LoadFileFromPackData(QString(), 7, stream, QString(), QStringLiteral("packdata")), Exception);
}
