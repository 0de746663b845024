#include "core/Exception.h"
#include "core/Variants.h"
#include "dbkit/kmDBDataSet.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

std::unique_ptr<TClientDataSet> Table(std::initializer_list<std::pair<const char*, TFieldType>> fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const auto& [name, type] : fields)
        ds->FieldDefs().Add(QString::fromUtf8(name), type, type == ftString ? 20 : 0);
    ds->CreateDataSet();
    return ds;
}

} // namespace

TEST(kmDBDataSet, CopyFieldsEditsOnlyWhenSomethingChanged)
{
    auto a = Table({{"ID", ftInteger}, {"NAME", ftString}, {"ONLY_A", ftFloat}});
    auto b = Table({{"NAME", ftString}, {"ID", ftLargeint}});
    a->AppendRecord({1, QStringLiteral("x"), 2.5});
    b->AppendRecord({QStringLiteral("x"), 1});
    int edits = 0, posts = 0;
    b->BeforeEdit = [&edits](TDataSet*) { ++edits; };
    b->AfterPost = [&posts](TDataSet*) { ++posts; };
    CopyFields(a.get(), b.get(), true);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(posts, 0);
    a->Edit();
    a->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("y"));
    a->Post();
    CopyFields(a.get(), b.get(), true);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(b->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("y"));

    b->Append();
    CopyFields(a.get(), b.get(), false);
    EXPECT_EQ(b->State(), dsInsert);   // left for the caller to post
    EXPECT_EQ(b->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 1);
    b->Cancel();

    const QVariantList values = CopyFields(a.get());
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[2].toDouble(), 2.5);
    CopyFields(QVariantList{QStringLiteral("z"), 7, 99}, b.get(), false);
    EXPECT_EQ(b->FieldByName(QStringLiteral("ID"))->AsInteger(), 7);

    struct Case { const char* message; std::function<void()> call; };
    TClientDataSet closed;
    const Case errors[] = {
        {"SourceDataSet не определен в CopyFields", [&] { CopyFields(nullptr, b.get(), false); }},
        {"DestinationDataSet не определен в CopyFields", [&] { CopyFields(a.get(), nullptr, false); }},
        {"SourceDataSet не активен в CopyFields", [&] { CopyFields(&closed, b.get(), false); }},
        {"DestinationDataSet не активен в CopyFields", [&] { CopyFields(a.get(), &closed, false); }},
        {"SourceDataSet не открыт в CopyFields", [&] { CopyFields(&closed); }},
    };
    for (const Case& c : errors) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    auto empty = Table({{"A", ftInteger}});
    EXPECT_THROW(CopyFields(empty.get()), Exception);
}

TEST(kmDBDataSet, CopyFieldDefsByFlags)
{
    TClientDataSet src;
    src.FieldDefs().Add(QStringLiteral("A"), ftAutoInc);
    src.FieldDefs().Add(QStringLiteral("T"), ftTime);
    src.FieldDefs().Add(QStringLiteral("M"), ftBCD, 2);
    src.FieldDefs().Add(QStringLiteral("W"), ftWideString, 15);
    src.FieldDefs().Add(QStringLiteral("WM"), ftWideMemo);
    src.CreateDataSet();
    struct Case { int flags; TFieldType a, t, m, w, wm; int tSize; };
    const Case cases[] = {
        {0, ftAutoInc, ftTime, ftBCD, ftWideString, ftWideMemo, 0},
        {1 | 2 | 8 | 16 | 32, ftLargeint, ftDateTime, ftFloat, ftString, ftMemo, 0},
        {4, ftAutoInc, ftString, ftBCD, ftWideString, ftWideMemo, 10},
    };
    for (const Case& c : cases) {
        TClientDataSet dst;
        EXPECT_TRUE(CopyFieldDefs(&dst, &src, 5, c.flags));
        EXPECT_EQ(dst.FieldByName(QStringLiteral("A"))->DataType(), c.a) << c.flags;
        EXPECT_EQ(dst.FieldByName(QStringLiteral("T"))->DataType(), c.t) << c.flags;
        EXPECT_EQ(dst.FieldByName(QStringLiteral("T"))->Size(), c.tSize) << c.flags;
        EXPECT_EQ(dst.FieldByName(QStringLiteral("M"))->DataType(), c.m) << c.flags;
        EXPECT_EQ(dst.FieldByName(QStringLiteral("W"))->DataType(), c.w) << c.flags;
        EXPECT_EQ(dst.FieldByName(QStringLiteral("W"))->Size(), 15) << c.flags;
        EXPECT_EQ(dst.FieldByName(QStringLiteral("WM"))->DataType(), c.wm) << c.flags;
        EXPECT_EQ(dst.FieldByName(QStringLiteral("A"))->Tag, 5);
    }
    EXPECT_TRUE(src.Active());
}

TEST(kmDBDataSet, TableAppendConvertsAndMapsFields)
{
    auto src = Table({{"A", ftString}, {"F", ftFloat}, {"G", ftFloat}, {"C", ftString}, {"Z", ftInteger}});
    src->AppendRecord({QStringLiteral("2,5"), 2.5, 3.5, QStringLiteral("да"), 0});
    auto dst = Table({{"B", ftFloat}, {"F", ftInteger}, {"G", ftLargeint}, {"C", ftBoolean}, {"Z", ftInteger}});
    TableAppend(dst.get(), src.get(), false, QStringLiteral("A=B;F,G;C;Z"));
    dst->First();
    EXPECT_EQ(dst->FieldByName(QStringLiteral("B"))->AsFloat(), 2.5);
    EXPECT_EQ(dst->FieldByName(QStringLiteral("F"))->AsInteger(), 2);   // ties to even
    EXPECT_EQ(dst->FieldByName(QStringLiteral("G"))->AsLargeInt(), 4);
    EXPECT_TRUE(dst->FieldByName(QStringLiteral("C"))->AsBoolean());
    EXPECT_FALSE(dst->FieldByName(QStringLiteral("Z"))->IsNull());

    // Only listed fields go; with p0asNULL zeros stay null.
    TableAppend(dst.get(), src.get(), true, QStringLiteral("A=B;Z"));
    dst->Last();
    EXPECT_EQ(dst->FieldByName(QStringLiteral("B"))->AsFloat(), 2.5);
    EXPECT_TRUE(dst->FieldByName(QStringLiteral("F"))->IsNull());
    EXPECT_TRUE(dst->FieldByName(QStringLiteral("Z"))->IsNull());
    EXPECT_EQ(dst->RecordCount(), 2);

    auto strict = Table({{"A", ftSmallint}});
    auto big = Table({{"A", ftInteger}});
    big->AppendRecord({100000});
    try {
        TableAppend(strict.get(), big.get());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не могу сохранить данные\rСообщение: "))) << e.message().toStdString();
    }
    EXPECT_EQ(strict->State(), dsBrowse);
    EXPECT_EQ(strict->RecordCount(), 0);
}

TEST(kmDBDataSet, LookupsArraysAndDisplayFormats)
{
    auto ds = Table({{"SUM_IN", ftFloat}, {"SUMMA", ftCurrency}, {"PRICE", ftFloat}, {"SUMNAME", ftString}, {"QTY", ftInteger}});
    ds->AppendRecord({1.5, 2, 3, QStringLiteral("Аспирин"), 4});
    ds->AppendRecord({0, 0, 0, QStringLiteral("анальгин"), 5});
    SetFieldsDisplayFormat(ds.get(), QStringLiteral("0.00"), QStringLiteral("SUM*,PRICE"), false, true);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("SUM_IN"))->DisplayFormat(), QStringLiteral("0.00"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("SUMMA"))->DisplayFormat(), QStringLiteral("0.00"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PRICE"))->DisplayFormat(), QStringLiteral("0.00"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("SUMNAME"))->DisplayFormat(), QString());   // not numeric
    EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY"))->DisplayFormat(), QString());
    SetFieldsDisplayFormat(ds.get(), QStringLiteral("0"), QStringLiteral("qty;price"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY"))->DisplayFormat(), QStringLiteral("0"));

    EXPECT_EQ(FindFirstField(ds.get(), QStringLiteral("NOPE; qty")), ds->FieldByName(QStringLiteral("QTY")));
    EXPECT_EQ(FindFirstField(nullptr, QStringLiteral("QTY")), nullptr);
    ds->First();
    EXPECT_EQ(GetFieldValueAsFloat(ds.get(), QStringLiteral("X;SUM_IN")), 1.5);
    EXPECT_EQ(GetFieldValueAsString(ds.get(), QStringLiteral("X")), QString());
    EXPECT_EQ(GetFieldValueAsInteger(ds.get(), QStringLiteral("QTY")), 4);

    EXPECT_EQ(GetFieldValuesInt64Array(ds.get(), QStringLiteral("QTY")), (QList<qint64>{4, 5}));
    EXPECT_EQ(GetFieldValuesStringArray(ds.get(), QStringLiteral("SUMNAME")),
              (QStringList{QStringLiteral("Аспирин"), QStringLiteral("анальгин")}));
    try {
        GetFieldValuesInt64Array(ds.get(), QStringLiteral("NOPE"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не найдено поле NOPE в данной таблице"));
    }
    EXPECT_TRUE(LocateContaining(ds.get(), QStringLiteral("SUMNAME"), QStringLiteral("АНАЛЬ")));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_FALSE(LocateContaining(ds.get(), QStringLiteral("SUMNAME"), QStringLiteral("йод")));
    EXPECT_TRUE(ds->Eof());

    TableFieldARR cols{TableFieldREC{}, TableFieldREC{}};
    cols[1].FieldName = QStringLiteral("PRICE");
    cols[1].Scale = 2;
    TableFieldREC rec;
    EXPECT_TRUE(FindTableField(cols, QStringLiteral("price"), rec));
    EXPECT_EQ(rec.Scale, 2);
    EXPECT_FALSE(TableFieldExists(cols, QStringLiteral("QTY")));

    TField* name = ds->FieldByName(QStringLiteral("SUMNAME"));
    ds->Edit();
    name->SetAsString(QStringLiteral("строка 1\r\nстрока 2"));
    QString text;
    TClassMemoTExt::TableMemoFieldNoCRGetText(name, text, true);
    EXPECT_EQ(text, QStringLiteral("строка 1  строка 2"));
    text.clear();
    TClassMemoTExt::TableMemoFieldNoCRGetText(name, text, false);
    EXPECT_EQ(text, QString());
}

TEST(kmDBDataSet, SqlTextsAndNames)
{
    const QString sql = QStringLiteral("select * from t where 1=1 /*W*/ and a=1/**/ or /*w*/x/**/");
    EXPECT_EQ(SetSQLMacroBlock(sql, QStringLiteral("w"), QStringLiteral(" and b=2")),
              QStringLiteral("select * from t where 1=1 /*W*/ and b=2/**/ or /*w*/ and b=2/**/"));
    EXPECT_EQ(SetSQLMacroBlock(QStringLiteral("x /*W*/ a=1"), QStringLiteral("W"), QStringLiteral("b")),
              QStringLiteral("x /*W*/ a=1"));
    EXPECT_EQ(GetSQLMacroBlock(QStringLiteral("select /*W*/ a=1/**/"), QStringLiteral("W")), QStringLiteral(" a=1"));
    EXPECT_EQ(GetSQLMacroBlock(QStringLiteral("select"), QStringLiteral("W")), QString());
    EXPECT_TRUE(SQLMacroBlockExists(sql, QStringLiteral("W")));
    EXPECT_FALSE(SQLMacroBlockExists(sql, QStringLiteral("Q")));
    EXPECT_EQ(ExtractBracketedNames(QStringLiteral("[A] + [B]*2")), QStringLiteral("A;B"));
    EXPECT_EQ(CorrectFieldName(QStringLiteral("Цена, руб.")), QStringLiteral("Цена_ руб_"));

    struct TypeCase { const char* ext; int kind; };
    for (const TypeCase& c : {TypeCase{"a.db", 0}, {"a.DBF", 1}, {"a.txt", 2}, {"a.xls", 3}, {"a.XLSX", 3},
                              {"a.csv", 4}, {"a.xml", 5}, {"PREQ.CDS", 6}, {"a.doc", 7}, {"noext", 7}})
        EXPECT_EQ(GetTableFileType(QString::fromLatin1(c.ext)), c.kind) << c.ext;
    struct FbCase { const char* name; TFieldType type; };
    for (const FbCase& c : {FbCase{"SHORT", ftSmallint}, {"long", ftInteger}, {"DOUBLE", ftFloat}, {"FLOAT", ftFloat},
                            {"DATE", ftDate}, {"TIME", ftTime}, {"TIMESTAMP", ftTimeStamp}, {"VARYING", ftString},
                            {"TEXT", ftString}, {"CSTRING", ftString}, {"INT64", ftLargeint}, {"BLOB", ftBlob},
                            {"BOOLEAN", ftUnknown}})
        EXPECT_EQ(FirebirdTypeToFieldType(QString::fromLatin1(c.name)), c.type) << c.name;

    const QString exeDir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(ExpandDatabaseFileName(QStringLiteral("ost.fdb")), QDir(exeDir).filePath(QStringLiteral("ost.fdb")));
    EXPECT_EQ(ExpandDatabaseFileName(QStringLiteral("OSTPRICE")), QStringLiteral("OSTPRICE"));
    EXPECT_EQ(ExpandDatabaseFileName(QStringLiteral("/data/ost.fdb")), QStringLiteral("/data/ost.fdb"));
    EXPECT_EQ(MakeDatabaseConnectString(QStringLiteral("srv/3050"), QStringLiteral("/data/ost.fdb")),
              QStringLiteral("srv/3050:/data/ost.fdb"));
    EXPECT_EQ(MakeDatabaseConnectString(QString(), QStringLiteral("OSTPRICE")), QStringLiteral("OSTPRICE"));

    const std::runtime_error lost("Error reading data from the connection. connection shutdown");
    const Exception killed(QStringLiteral("connection shutdown\nKilled by database administrator."));
    EXPECT_TRUE(IsShutDownError(&lost));
    EXPECT_FALSE(IsShutDownError(&lost, true));
    EXPECT_TRUE(IsShutDownError(&killed, true));
    EXPECT_FALSE(IsShutDownError(static_cast<const std::exception*>(nullptr)));
    EXPECT_FALSE(IsShutDownError(QStringLiteral("lock conflict")));
}

TEST(kmDBDataSet, DbfCodePageByteAndTheDbfSeam)
{
    QTemporaryDir dir;
    auto makeFile = [&](const QString& name, char version, char language, int size) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(size, '\0');
        bytes[0] = version;
        if (size > 29)
            bytes[29] = language;
        f.write(bytes);
        return f.fileName();
    };
    auto byte29 = [](const QString& name) {
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        return quint8(f.readAll().at(29));
    };
    const QString plain = makeFile(QStringLiteral("plain.dbf"), 0x03, 0, 64);
    CheckDBFCP(QStringLiteral("\"") + plain + QStringLiteral("\""), 0xC9);
    EXPECT_EQ(byte29(plain), 0xC9);
    CheckDBFCP(plain, 0x65);                 // already set: kept
    EXPECT_EQ(byte29(plain), 0xC9);
    CheckDBFCP(plain, 0x65, true);
    EXPECT_EQ(byte29(plain), 0x65);
    const QString memo = makeFile(QStringLiteral("memo.dbf"), char(0x83), 0, 64);
    CheckDBFCP(memo, 0xC9, true);            // dBASE III with memo: left alone
    EXPECT_EQ(byte29(memo), 0);
    EXPECT_THROW(CheckDBFCP(makeFile(QStringLiteral("short.dbf"), 0x03, 0, 10), 0xC9), Exception);
    EXPECT_THROW(CheckDBFCP(makeFile(QStringLiteral("table.db"), 0x03, 0, 64), 0xC9), Exception);
    EXPECT_THROW(CheckDBFCP(dir.filePath(QStringLiteral("missing.dbf")), 0xC9), Exception);

    makeFile(QStringLiteral("OSTTEMP1.DBF"), 0x03, 0, 40);
    makeFile(QStringLiteral("OSTTEMP1.MDX"), 0x03, 0, 40);
    makeFile(QStringLiteral("OSTTEMP2.DBF"), 0x03, 0, 40);
    EXPECT_TRUE(DeleteTableFiles(dir.filePath(QStringLiteral("OSTTEMP1.DBF"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("OSTTEMP1.MDX"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("OSTTEMP2.DBF"))));
    EXPECT_FALSE(DeleteTableFiles(QStringLiteral("  ")));
}
