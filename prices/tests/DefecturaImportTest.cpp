// The defectura's file, its imports from the family's files (alone, zipped, damaged, in the
// watched folder), registration, the similar-names analysis, the exclusion list and the filters.
#include "core/ScopedValue.h"
#include "core/kmZIPUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/DefecturaStore.h"
#include "prices/tests/FamilyDefecturaFile.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/r7RegisterUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The fixture runs a real TExtDefectura inside a temporary directory: the program's path and its
// local temp folder are both pointed into dir, so the tests can check exactly which files appear
// where. A test writes a family file, imports it and compares the rows as short strings.
class DefecturaImportTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"prices_rows_registries", "prices_rows"});
        // QTemporaryDir creates only its own root, so the folders named by exe and temp are made
        // here. The temp folder lies two levels down on purpose: a path climbing one or two levels
        // out of tmp/work still lands inside dir, where a test can look for it.
        QDir().mkpath(dir.filePath(QStringLiteral("bin")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp/work")));
        defect = std::make_unique<TExtDefectura>();
        defect->Open();
    }
    void TearDown() override
    {
        // The store goes first, while the database set up by the base fixture is still there; left
        // to the member's destructor it would outlive RefDMTest::TearDown.
        defect.reset();
        RefDMTest::TearDown();
    }

    // Each row is given as code, name and demand; withAbc decides whether the file has the ABC
    // column. The price is not among the row's values, so the 12.5 expected by the first test is
    // the same for every row.
    QString familyFile(const QString& name, const QList<QVariantList>& rows, bool withAbc = true)
    {
        return WriteFamilyDefecturaFile(dir.filePath(name), rows, withAbc);
    }
    // Packs one existing file under its bare name, without its folder, and returns the archive's
    // path inside dir.
    QString zip(const QString& name, const QString& member)
    {
        const QString path = dir.filePath(name);
        QFile f(member);
        f.open(QIODevice::ReadOnly);
        ZipAddStream(path, atZip, f, QFileInfo(member).fileName());
        return path;
    }
    // Writes raw bytes, replacing what the file held. The file is closed when f leaves the scope,
    // so the data is on disk before the caller goes on to read it.
    static void TempFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    // name:demand of the defectura's rows in name order.
    QStringList rows() const
    {
        QStringList out;
        // The walk moves the cursor of the store's own dataset and leaves it at the end, so a test
        // that reads single fields afterwards has to call First() again. Whole demands print
        // without decimals, which gives "Вата:2" rather than "Вата:2.0".
        TClientDataSet* d = defect->CDSExtDefect();
        for (d->First(); !d->Eof(); d->Next())
            out << d->FieldByName(QStringLiteral("NAME"))->AsString() + QLatin1Char(':')
                       + QString::number(d->FieldByName(QStringLiteral("DEMAND"))->AsFloat());
        return out;
    }

    // dir must stay declared before exe and temp, whose initializers call dir.filePath. Members
    // are destroyed in reverse order, so the two settings also end before the directory is
    // removed.
    QTemporaryDir dir;
    const TScopedSetting<QString> exe{SetAppExeFileName, dir.filePath(QStringLiteral("bin/ostprice"))};
    const TScopedSetting<QString> temp{SetLocalTempDirValue, dir.filePath(QStringLiteral("tmp/work"))};
    std::unique_ptr<TExtDefectura> defect;
};

// Four passes go through one store: plain and zipped, with and without the ABC column. Two rows
// are expected after each pass, so an import replaces the earlier rows instead of adding to them,
// and the row with demand 0 is dropped each time.
TEST_F(DefecturaImportTest, FamilyFileAloneAndZippedSkipsZeroRows)
{
    const QList<QVariantList> source = {{"1", "Анальгин табл", 5}, {"2", "Бинт", 0}, {"3", "Вата", 2}};
    for (bool zipped : {false, true})
        for (bool withAbc : {true, false}) {
            SCOPED_TRACE(QStringLiteral("zipped %1, abc %2").arg(zipped).arg(withAbc).toStdString());
            QString file = familyFile(QStringLiteral("def.cds"), source, withAbc);
            if (zipped)
                file = zip(QStringLiteral("def.zip"), file);
            defect->ImportDefecturaFromOstrelFile(file);
            EXPECT_EQ(rows(), (QStringList{QStringLiteral("Анальгин табл:5"), QStringLiteral("Вата:2")}));
            // rows() has left the cursor at the end; First() brings back the first row by name,
            // "Анальгин табл". A file without the ABC column must import all the same and leave
            // the field empty.
            defect->CDSExtDefect()->First();
            EXPECT_EQ(defect->CDSExtDefect()->FieldByName(QStringLiteral("ABC"))->AsString(),
                      withAbc ? QStringLiteral("A") : QString());
            EXPECT_EQ(defect->CDSExtDefect()->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 12.5);
        }
    // The defectura survives a reopening through its file.
    defect->Open();
    // The test itself saves nothing before the reopening, so the rows found here were stored by
    // the store on its own.
    EXPECT_EQ(rows().size(), 2);
}

// One good import gives a known state of one row. Then five unusable files are tried in turn; each
// must raise an error and leave that row as it was, so a file has to be accepted before the old
// rows are given up.
TEST_F(DefecturaImportTest, WrongOrDamagedFilesAreRefusedAndLoseNothing)
{
    defect->ImportDefecturaFromOstrelFile(familyFile(QStringLiteral("def.cds"), {{"1", "Анальгин", 5}}));
    const QString text = dir.filePath(QStringLiteral("list.txt"));
    TempFile(text, "not a defectura");
    const QString damaged = dir.filePath(QStringLiteral("bad.cds"));
    // The XML stops in the middle of an attribute, so it begins like a genuine packet and fails
    // only while being parsed.
    TempFile(damaged, "<?xml version=\"1.0\"?><DATAPACKET><METADATA><FIELDS><FIELD attrname=");
    const QString binary = dir.filePath(QStringLiteral("bin.cds"));
    // The length 12 has to be given: the sixth byte is zero, and without a length QByteArray would
    // stop there and keep only 5 bytes.
    TempFile(binary, QByteArray("\x96\x19\xE0\xBD\x01\x00\x00\x00\x18\x00\x00\x00", 12));
    // familyFile serves here to get the path; the block below saves another dataset over it,
    // well-formed XML that has a name column but no kol.
    const QString noKol = familyFile(QStringLiteral("nokol.cds"), {});
    {
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        ds.CreateDataSet();
        ds.AppendRecord({QStringLiteral("x")});
        ds.SaveToFile(noKol, dfXML);
    }
    struct Case
    {
        QString file;
        QString starts;
    };
    // An empty starts matches any message, so for the damaged and the binary file it is enough
    // that some error is raised. The file none.cds is never created, which makes it the
    // missing-file case.
    for (const Case& c : {Case{text, QStringLiteral("Заявка имеет неправильный формат: ") + text},
                          Case{dir.filePath(QStringLiteral("none.cds")), QStringLiteral("Файл не существует: ")},
                          Case{damaged, QString()}, Case{binary, QString()}, Case{noKol, QStringLiteral("Поле 'kol'")}}) {
        SCOPED_TRACE(c.file.toStdString());
        // message() runs the lambda and returns the text of the error raised; "(no error)" stands
        // for a run that raised nothing, hence the check on the next line.
        const QString m = message([&] { defect->ImportDefecturaFromOstrelFile(c.file); });
        EXPECT_NE(m, QStringLiteral("(no error)"));
        EXPECT_TRUE(m.startsWith(c.starts)) << m.toStdString();
        EXPECT_EQ(rows(), QStringList{QStringLiteral("Анальгин:5")});
    }
    // The binary file is refused with a text that mentions XML, so the user can tell which format
    // is expected.
    EXPECT_TRUE(message([&] { defect->ImportDefecturaFromOstrelFile(binary); }).contains(QStringLiteral("XML")));
}

// The archive holds two entries whose names climb out of the target folder and then an ordinary
// def.cds. Whatever the import decides to do with it, no entry may be written outside the temp
// folder and nothing may stay inside it.
TEST_F(DefecturaImportTest, ZipItemClimbingOutOfTheFolderWritesNothingOutside)
{
    const QString evil = dir.filePath(QStringLiteral("evil.zip"));
    const QString cds = familyFile(QStringLiteral("in.cds"), {{"1", "Анальгин", 5}});
    // Python's zipfile stores the names with their ".." parts as given. QProcess::execute returns
    // a nonzero code if python3 cannot be started or the script fails, and the ASSERT then stops
    // the test before it could pass without an archive.
    ASSERT_EQ(0, QProcess::execute(QStringLiteral("python3"),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("import zipfile,sys\n"
                                                   "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                                   "z.writestr('../x','bad')\n"
                                                   "z.writestr('../../x.cds','bad')\n"
                                                   "z.write(sys.argv[2],'def.cds')\n"
                                                   "z.close()"),
                                    evil, cds}));
    // The returned text is dropped on purpose: both a refusal and a successful import of def.cds
    // are acceptable, and only the files left on disk are judged.
    message([&] { defect->ImportDefecturaFromOstrelFile(evil); });
    // Seen from tmp/work, "../x" would be tmp/x and "../../x.cds" would be x.cds in the root of
    // dir. The third check covers an entry written into the temp folder itself with its ".."
    // stripped.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tmp/x"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.cds"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tmp/work/x"))));
    // Nothing is left in the temporary folder either.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("tmp/work"))).isEmpty());
}

// Choosing the file, importing it and deleting it are three separate calls here, as a new file may
// arrive between them. The deletion gets the path that was imported and must spare whatever is
// newer than it.
TEST_F(DefecturaImportTest, FolderImportTakesTheNewestZipAndRemovesOnlyItAndOlderFiles)
{
    const QString folder = TExtDefectura::GetOstrelPreqFolderName();
    QDir().mkpath(folder);
    // Both archives are built in dir and then renamed into the folder, so nothing but the two zips
    // lies there when the newest one is looked for.
    const QString older = zip(QStringLiteral("a.zip"), familyFile(QStringLiteral("a.cds"), {{"1", "Старый", 1}}));
    const QString newest = zip(QStringLiteral("b.zip"), familyFile(QStringLiteral("b.cds"), {{"2", "Новый", 3}}));
    QFile::rename(older, QDir(folder).filePath(QStringLiteral("a.zip")));
    QFile::rename(newest, QDir(folder).filePath(QStringLiteral("b.zip")));
    const QDateTime now = QDateTime::currentDateTime();
    // setFileTime needs an open file. ReadWrite opens it without truncating, so the archive's
    // contents stay intact.
    const auto stamp = [](const QString& f, const QDateTime& t) {
        QFile file(f);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(t, QFileDevice::FileModificationTime);
    };
    // The times are set by hand because files written one right after another may get the same
    // time. Here a.zip is 60 seconds old and b.zip 30, so b.zip must win whatever the file
    // system's precision.
    stamp(QDir(folder).filePath(QStringLiteral("a.zip")), now.addSecs(-60));
    stamp(QDir(folder).filePath(QStringLiteral("b.zip")), now.addSecs(-30));
    const QString found = TExtDefectura::NewestOstrelFile(folder);
    ASSERT_EQ(QFileInfo(found).fileName(), QStringLiteral("b.zip"));
    defect->ImportDefecturaFromOstrelFile(found);
    // A file that arrived while the import ran.
    TempFile(QDir(folder).filePath(QStringLiteral("c.zip")), "later");
    // c.zip is 30 seconds newer than the imported b.zip. It is not even a zip, which does not
    // matter, since it only has to survive the clean-up.
    stamp(QDir(folder).filePath(QStringLiteral("c.zip")), now);
    // Gone are b.zip, the file imported, and a.zip, which is older. The rows show only "Новый:3",
    // so a.zip was deleted without ever being imported.
    TExtDefectura::RemoveImportedOstrelFiles(found);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("Новый:3")});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("c.zip")});
}

TEST_F(DefecturaImportTest, RegisteringProducersWritesOnlyTheProducer)
{
    const qint64 producer = FibExecSQL(QStringLiteral("insert into producers(name) values ('Байер') returning id"), {}, &db()).toLongLong();
    // The goods row matches the defectura row by both name and producer. It is there so that
    // ID_GOODS could have been filled; the null expected at the end then shows that registering
    // producers leaves the goods alone.
    FibExecSQL(QStringLiteral("insert into goods(name, id_producers) values ('Ацикловир', :p)"), {producer}, &db());
    TClientDataSet* d = defect->CDSExtDefect();
    d->Append();
    d->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Ацикловир"));
    d->FieldByName(QStringLiteral("NAME_PRODUCER"))->SetAsString(QStringLiteral("Байер"));
    d->Post();
    TR7Register reg(&owner);
    reg.NoDialog = true;
    d->First();
    EXPECT_EQ(defect->RegisterRows(1, reg), (QPair<int, int>{1, 1}));
    // The cursor is put back before reading, so the checks do not depend on where RegisterRows
    // leaves it.
    d->First();
    EXPECT_EQ(d->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt(), producer);
    EXPECT_TRUE(d->FieldByName(QStringLiteral("ID_GOODS"))->IsNull());
}

// Two of the three price names begin with "Анальгин", and so do both defectura rows. The count of
// 2 goes to the first of these rows and the second gets 0, so adding up the column does not count
// the same price rows twice.
TEST_F(DefecturaImportTest, SimilarNamesCountedOncePerStem)
{
    const qint64 h = FibExecSQL(QStringLiteral("insert into prices_headers(can_use) values (1) returning id"), {}, &db()).toLongLong();
    for (const char* n : {"Анальгин 500мг", "Анальгин амп", "Бинт"})
        FibExecSQL(QStringLiteral("insert into prices_rows(id_prices_headers, name_original) values (:h, :n)"),
                   {h, QString::fromUtf8(n)}, &db());
    TClientDataSet* d = defect->CDSExtDefect();
    for (const char* n : {"Анальгин табл", "Анальгин р-р"}) {
        d->Append();
        d->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8(n));
        d->Post();
    }
    // Without an index the rows stand in the order they were added. By name "Анальгин р-р" would
    // come before "Анальгин табл", and the expected pair {2, 0} depends on which row is met first.
    d->SetIndexFieldNames(QString());
    EXPECT_EQ(defect->AnalyzeSimilarNames(), 2);
    QList<int> counts;
    for (d->First(); !d->Eof(); d->Next())
        counts << d->FieldByName(QStringLiteral("not_reg_count"))->AsInteger();
    EXPECT_EQ(counts, (QList<int>{2, 0}));
}

// The defectura name is only the beginning of the price row's name. It serves to find the price
// row, which is then tied to the goods by its own full name, "Кеторолак табл 10мг".
TEST_F(DefecturaImportTest, SimilarPriceRowsAreMatchedAgainThroughTheRegister)
{
    const qint64 h = FibExecSQL(QStringLiteral("insert into prices_headers(can_use) values (1) returning id"), {}, &db()).toLongLong();
    // The price row is inserted without id_goods, so the link checked at the end can only come
    // from the call under test.
    const qint64 row = FibExecSQL(QStringLiteral("insert into prices_rows(id_prices_headers, name_original) values (:h, "
                                                 "'Кеторолак табл 10мг') returning id"),
                                  {h}, &db())
                           .toLongLong();
    const qint64 goods = FibExecSQL(QStringLiteral("insert into goods(name) values ('Кеторолак табл 10мг') returning id"), {}, &db()).toLongLong();
    TClientDataSet* d = defect->CDSExtDefect();
    d->Append();
    d->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Кеторолак"));
    d->Post();
    d->First();
    TR7Register reg(&owner);
    reg.NoDialog = true;
    EXPECT_EQ(defect->RegisterSimilarPriceRows(false, reg), 1);
    // The result is read from the database, as the return value 1 alone would not show which goods
    // the row was tied to.
    EXPECT_EQ(value(QStringLiteral("select id_goods from prices_rows where id = :id"), {row}).toLongLong(), goods);
}

TEST_F(DefecturaImportTest, ExclusionListToggledTwiceKeepsOneEntry)
{
    TClientDataSet* d = defect->CDSExtDefect();
    d->Append();
    d->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Анальгин"));
    d->Post();
    QString warning;
    // The row has no goods id yet. The toggle then changes nothing, returns false and puts the
    // reason into warning instead of raising.
    EXPECT_FALSE(defect->ToggleNoAutoPreq(&warning));
    EXPECT_EQ(warning, QStringLiteral("Не могу сменить статус строки, код товара не указан"));
    d->Edit();
    d->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(5);
    d->Post();
    // The same row is switched on, off and on again, and the flag is checked at each step. Since
    // the last state is on, a single list record means that switching off and on again leaves no
    // duplicate.
    for (int expected : {1, 0, 1}) {
        ASSERT_TRUE(defect->ToggleNoAutoPreq(&warning));
        EXPECT_EQ(d->FieldByName(QStringLiteral("NO_AUTO_PREQ"))->AsInteger(), expected);
    }
    EXPECT_EQ(defect->CdsNoAutoPreq()->RecordCount(), 1);
    // The list is read back from its file.
    TExtDefectura other;
    // A second store object, which shares no memory with the first, loads only the exclusion list.
    // The test saves nothing itself, so the toggles must have written the file already.
    other.CheckActiveNoAutoPreq();
    EXPECT_EQ(other.CdsNoAutoPreq()->RecordCount(), 1);
}

TEST_F(DefecturaImportTest, FiltersOfTheTab)
{
    struct Case
    {
        bool preq, group;
        QString filter;
    };
    // The null terms pick rows where only one of preq and demand is filled. The brackets around
    // each part matter once both are joined: "and" binds tighter than "or", so without them the
    // group condition would apply to the last alternative alone.
    for (const Case& c : {Case{false, false, QString()},
                          Case{true, false, QStringLiteral("(preq <> demand or preq<>null and demand = null or preq=null and demand<>null)")},
                          Case{false, true, QStringLiteral("(filter_group<>0)")},
                          Case{true, true, QStringLiteral("(preq <> demand or preq<>null and demand = null or preq=null and "
                                                          "demand<>null) and (filter_group<>0)")}})
        EXPECT_EQ(TExtDefectura::ExtDefectFilterText(c.preq, c.group), c.filter);

    // The group filter selects goods, not groups: a group whose id is some goods' id marks nothing.
    const qint64 g1 = FibExecSQL(QStringLiteral("insert into goods(name) values ('Эналаприл') returning id"), {}, &db()).toLongLong();
    const qint64 g2 = FibExecSQL(QStringLiteral("insert into goods(name) values ('Лоратадин') returning id"), {}, &db()).toLongLong();
    const qint64 group = FibExecSQL(QStringLiteral("insert into goods_groups(name) values ('Анальгетики') returning id"), {}, &db()).toLongLong();
    FibExecSQL(QStringLiteral("insert into goods_groups_ref(id_goods, id_goods_groups) values (:g, :gg)"), {g1, group}, &db());
    TClientDataSet* d = defect->CDSExtDefect();
    // Both rows have demand 2, but g1 is ordered in full (preq 2) and g2 not at all (preq 0). Only
    // g1 belongs to the group, so each filter must show a different row. The names are the ids,
    // which makes the expected strings easy to build.
    for (qint64 g : {g1, g2}) {
        d->Append();
        d->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::number(g));
        d->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(g);
        d->FieldByName(QStringLiteral("DEMAND"))->SetAsFloat(2);
        d->FieldByName(QStringLiteral("PREQ"))->SetAsInteger(g == g1 ? 2 : 0);
        d->Post();
    }
    // The condition uses the alias g, so the statement built by GoodsOfGroupsSQL has to give its
    // goods table that name.
    const QString condition = QStringLiteral("g.ID in (select ggr.id_goods from goods_groups_ref ggr where ggr.id_goods_groups = %1)").arg(group);
    QSet<qint64> goods;
    const auto ids = dm->ReadQuery(TExtDefectura::GoodsOfGroupsSQL(condition));
    for (ids->First(); !ids->Eof(); ids->Next())
        goods.insert(ids->Fields(0)->AsLargeInt());
    // Marking must come before filtering: the group filter tests the filter_group field of each
    // row and knows nothing of the set of ids.
    defect->MarkFilterGroup(goods);
    defect->ApplyExtDefectFilter(false, true);
    EXPECT_EQ(rows(), QStringList{QString::number(g1) + QStringLiteral(":2")});
    // g1 disappears because 2 equals 2, while g2 stays because 0 differs from 2. The group marks
    // are still set but play no part when the second flag is false.
    defect->ApplyExtDefectFilter(true, false);
    EXPECT_EQ(rows(), QStringList{QString::number(g2) + QStringLiteral(":2")});
    defect->ApplyExtDefectFilter(false, false);
    EXPECT_EQ(rows().size(), 2);
}

} // namespace
