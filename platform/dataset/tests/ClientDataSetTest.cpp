#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "platform/dataset/ClientDataSet.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include "testkit/BoundedRead.h"
#include "testkit/Printers.h"
#include "testkit/TestPeer.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// One field of every stored kind, two records (the second mostly null).
std::unique_ptr<TClientDataSet> MakeAllTypes()
{
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDefs& d = ds->FieldDefs();
    d.Add(QStringLiteral("ID"), ftAutoInc);
    d.Add(QStringLiteral("NAME"), ftString, 40, true);
    d.Add(QStringLiteral("WIDE"), ftWideString, 10);
    d.Add(QStringLiteral("SMALL"), ftSmallint);
    d.Add(QStringLiteral("BIG"), ftLargeint);
    d.Add(QStringLiteral("F"), ftFloat);
    d.Add(QStringLiteral("MONEY"), ftCurrency);
    TFieldDef& bcd = d.Add(QStringLiteral("AMOUNT"), ftBCD, 2);
    bcd.Precision = 15;
    d.Add(QStringLiteral("OK"), ftBoolean);
    d.Add(QStringLiteral("D"), ftDate);
    d.Add(QStringLiteral("T"), ftTime);
    d.Add(QStringLiteral("DT"), ftDateTime);
    d.Add(QStringLiteral("NOTE"), ftMemo);
    d.Add(QStringLiteral("PIC"), ftBlob);
    d.Add(QStringLiteral("Цена, руб."), ftFloat);   // not an XML name
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Анальгин \"табл.\" <10> & Co;\tтаб"));
    ds->FieldByName(QStringLiteral("WIDE"))->SetAsString(QStringLiteral("𝄞 ключ"));
    ds->FieldByName(QStringLiteral("SMALL"))->SetAsInteger(-5);
    ds->FieldByName(QStringLiteral("BIG"))->SetAsLargeInt(Q_INT64_C(9007199254740993));
    ds->FieldByName(QStringLiteral("F"))->SetAsFloat(0.1);
    ds->FieldByName(QStringLiteral("MONEY"))->SetAsCurrency(Currency::fromRaw(1234567));
    ds->FieldByName(QStringLiteral("AMOUNT"))->SetAsString(QStringLiteral("-99,99"));
    ds->FieldByName(QStringLiteral("OK"))->SetAsBoolean(true);
    ds->FieldByName(QStringLiteral("D"))->SetAsDateTime(QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    ds->FieldByName(QStringLiteral("T"))->SetAsVariant(QTime(23, 59, 58, 7));
    ds->FieldByName(QStringLiteral("DT"))->SetAsDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    ds->FieldByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("строка 1\r\nстрока 2"));
    ds->FieldByName(QStringLiteral("PIC"))->SetAsBytes(QByteArray("\x00\x01\xFF\x89PNG", 7));
    ds->FieldByName(QStringLiteral("Цена, руб."))->SetAsFloat(-1e-7);
    ds->Post();
    ds->Append();
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString());   // empty, not null
    ds->Post();
    return ds;
}

// Every field of every record as text, nulls marked.
QStringList Dump(TDataSet& ds)
{
    QStringList out;
    for (int i = 0; i < ds.FieldCount(); ++i)
        out << ds.Fields(i)->FieldName() + QLatin1Char(':') + FieldTypeName(ds.Fields(i)->DataType())
                   + QLatin1Char(':') + QString::number(ds.Fields(i)->Size());
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList row;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField* f = ds.Fields(i);
            if (f->IsNull())
                row << QStringLiteral("<null>");
            else if (f->DataType() == ftBlob)
                row << QString::fromLatin1(f->AsBytes().toHex());
            else if (f->DataType() == ftTime)
                row << f->AsVariant().toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
            else if (f->DataType() == ftDateTime)
                row << f->AsDateTime().toString(Qt::ISODateWithMs);
            else
                row << f->AsVariant().toString();
        }
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

TEST(ClientDataSet, PacketsRoundTripEveryTypeInEachForm)
{
    auto source = MakeAllTypes();
    const QStringList expected = Dump(*source);
    ASSERT_EQ(expected.size(), 15 + 2);

    for (TDataPacketFormat format : {dfBinary, dfXML, dfXMLUTF8}) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        source->SaveToStream(buffer, format);
        if (format == dfXML) {
            // Escaped to plain ASCII.
            for (char c : buffer.data())
                ASSERT_LT(uchar(c), 0x80u);
        }
        buffer.seek(0);
        TClientDataSet copy;
        copy.LoadFromStream(buffer);
        EXPECT_EQ(Dump(copy), expected) << "format " << int(format);
        EXPECT_TRUE(copy.FieldByName(QStringLiteral("NAME"))->Required());
        // The auto-increment value goes on after the loaded records.
        copy.Append();
        copy.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x"));
        copy.Post();
        EXPECT_EQ(copy.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    }

    // XMLData and Data copy a dataset.
    TClientDataSet viaXml, viaData;
    viaXml.SetXMLData(source->XMLData());
    viaData.SetData(source->Data());
    EXPECT_EQ(Dump(viaXml), expected);
    EXPECT_EQ(Dump(viaData), expected);
}

TEST(ClientDataSet, LoadsAHandMadeXmlPacket)
{
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<DATAPACKET Version=\"2.0\">\n"
        "  <METADATA>\n"
        "    <FIELDS>\n"
        "      <FIELD attrname=\"Version\" fieldtype=\"i4\" required=\"true\"/>\n"
        "      <FIELD attrname=\"Script\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\n"
        "      <FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"50\"/>\n"
        "      <FIELD attrname=\"PRICE\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"15\"/>\n"
        "      <FIELD attrname=\"SUMMA\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>\n"
        "      <FIELD attrname=\"DATE_IN\" fieldtype=\"date\"/>\n"
        "      <FIELD attrname=\"STAMP\" fieldtype=\"SQLdateTime\"/>\n"
        "      <FIELD attrname=\"IS_VITAL\" fieldtype=\"boolean\"/>\n"
        "      <FIELD attrname=\"N_1\" fieldname=\"N 1\" fieldtype=\"i8\"/>\n"
        "    </FIELDS>\n"
        "    <PARAMS LCID=\"1049\"/>\n"
        "  </METADATA>\n"
        "  <ROWDATA>\n"
        "    <ROW Version=\"501\" Script=\"ALTER TABLE X ADD Y INTEGER;&#13;&#10;COMMIT;\" NAME=\"&#1040;&#1089;&#1087;&#1080;&#1088;&#1080;&#1085;\""
        " PRICE=\"12.50\" SUMMA=\"1.5E2\" DATE_IN=\"20240115\" STAMP=\"20240115T13:45:30123\" IS_VITAL=\"TRUE\" N_1=\"-7\"/>\n"
        "    <ROW Version=\"502\"/>\n"
        "  </ROWDATA>\n"
        "</DATAPACKET>\n");
    TClientDataSet ds;
    ds.SetXMLData(xml);
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Version"))->DataType(), ftInteger);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Script"))->DataType(), ftMemo);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRICE"))->DataType(), ftBCD);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRICE"))->Size(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SUMMA"))->DataType(), ftCurrency);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("STAMP"))->DataType(), ftTimeStamp);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->Size(), 50);
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Script"))->AsString(), QStringLiteral("ALTER TABLE X ADD Y INTEGER;\r\nCOMMIT;"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRICE"))->AsCurrency().raw(), 125000);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 150.0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DATE_IN"))->AsDateTime().date(), QDate(2024, 1, 15));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("STAMP"))->AsDateTime(), QDateTime(QDate(2024, 1, 15), QTime(13, 45, 30, 123)));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("IS_VITAL"))->AsBoolean());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N 1"))->AsLargeInt(), -7);
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Version"))->AsInteger(), 502);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("NAME"))->IsNull());
}

TEST(ClientDataSet, XmlChangeLogIsReadAsItsResult)
{
    // Row 1 inserted, row 2 its modification, row 3 inserted then deleted (row 4), row 5 plain.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"/>"
        "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 1 8 3 0 4 4 3 2\"/></METADATA><ROWDATA>"
        "<ROW RowState=\"4\" ID=\"1\" S=\"old\"/><ROW RowState=\"8\" S=\"new\"/>"
        "<ROW RowState=\"4\" ID=\"2\" S=\"gone\"/><ROW RowState=\"2\" ID=\"2\" S=\"gone\"/>"
        "<ROW ID=\"3\" S=\"plain\"/></ROWDATA></DATAPACKET>");
    TClientDataSet ds;
    ds.SetXMLData(xml);
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("new"));
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("plain"));
}

TEST(ClientDataSet, ReadsXmlInTheSystemCodePage)
{
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA><ROW NAME=\"Парацетамол\"/></ROWDATA></DATAPACKET>");
    QStringEncoder cp1251("windows-1251");
    const QByteArray bytes = cp1251.encode(text);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TClientDataSet ds;
    ds.LoadFromStream(buffer);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Парацетамол"));
}

TEST(ClientDataSet, BadPacketsFailClearlyAndKeepTheData)
{
    auto ds = MakeAllTypes();
    const QByteArray good = ds->Data();
    const QStringList before = Dump(*ds);
    struct Case { const char* what; QByteArray bytes; };
    const Case cases[] = {
        {"empty XML", QByteArray("<?xml version=\"1.0\"?><DATAPACKET/>")},
        {"not a packet", QByteArray("<html><body>404</body></html>")},
        {"broken XML", QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW A=\"1\">")},
        {"wrong value", QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW A=\"x\"/></ROWDATA></DATAPACKET>")},
        {"unknown type", QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"qq\"/></FIELDS></METADATA></DATAPACKET>")},
        {"truncated binary", good.left(good.size() - 5)},
        {"binary header only", good.left(12)},
        {"random bytes", QByteArray("\x96\x19\xE0\xBD\x01\x00\x00\x00", 8)},
        {"huge record count", [] {
             TClientDataSet one;
             one.FieldDefs().Add(QStringLiteral("A"), ftInteger);
             one.CreateDataSet();
             one.AppendRecord({1});
             QByteArray b = one.Data();
             // magic 8, field count 4, name 4+2, type 2, size 4, precision 4, flags 1,
             // index count 4, two empty names 8, auto-increment 8, no index order 4: the record
             // count at 53.
             b.replace(53, 4, QByteArray(4, '\xFF'));
             return b;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(ds->SetData(c.bytes), Exception) << c.what;
        EXPECT_EQ(Dump(*ds), before) << c.what;   // the dataset keeps what it had
    }
    // Every prefix of a good packet fails cleanly (no crash, no partial load).
    for (qsizetype n = 0; n < good.size(); n += 7) {
        TClientDataSet other;
        EXPECT_THROW(other.SetData(good.left(n).isEmpty() ? QByteArray("x") : good.left(n)), Exception) << n;
    }
}

namespace {

// Reads the packet file named by the first argument in a bounded peer (testkit/BoundedRead.h):
// "file" straight from the file, "data" from its bytes; then appends a record and posts it.
[[maybe_unused]] const bool LoadPacketRole = RegisterTestPeerRole(QStringLiteral("load-packet"), [](const QStringList& args) {
    return ReportBoundedRead([&args] {
        TClientDataSet ds;
        if (args.value(1) == QLatin1String("file")) {
            ds.LoadFromFile(args.value(0));
        } else {
            QFile f(args.value(0));
            if (!f.open(QIODevice::ReadOnly))
                throw Exception(f.errorString());
            ds.SetData(f.readAll());
        }
        ds.Append();
        ds.Post();
    });
});

} // namespace

// Packets that made the reader allocate gigabytes, overflow or loop forever: each now fails with a
// clear error, read straight from the file and from its bytes, in little memory and time.
TEST(ClientDataSet, DamagedPacketsFailClearlyInBoundedMemoryAndTime)
{
    QTemporaryDir dir;
    // A change log whose rows modify each other in a ring (rows 2 and 3).
    const QString ring = dir.filePath(QStringLiteral("ring.xml"));
    QFile f(ring);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"/>"
            "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 3 8 3 2 8\"/></METADATA><ROWDATA>"
            "<ROW RowState=\"4\" ID=\"1\" S=\"a\"/><ROW RowState=\"8\"/><ROW RowState=\"8\"/>"
            "</ROWDATA></DATAPACKET>");
    f.close();
    const QString data = QStringLiteral(OST_TEST_DATA_DIR "/");
    struct Case { QString file; const char* expected; };
    const Case cases[] = {
        // No fields and 874 million records.
        {data + "dataset-1-zero-fields-huge-count.cds", "Пакет данных повреждён или имеет неизвестный формат"},
        // An auto-increment column already at the largest 64-bit value.
        {data + "dataset-2-autoinc-overflow.cds", "Исчерпаны значения автоинкремента поля 'AI'"},
        {ring, "журнал изменений замкнут в кольцо"},
    };
    for (const Case& c : cases) {
        for (const QString& how : {QStringLiteral("file"), QStringLiteral("data")}) {
            const QString outcome = BoundedReadOutcome(QStringLiteral("load-packet"), {c.file, how});
            EXPECT_TRUE(outcome.startsWith(QLatin1String("error: ")) && outcome.contains(QString::fromUtf8(c.expected)))
                << c.file.toStdString() << " " << how.toStdString() << ": " << outcome.toStdString();
        }
    }
}

TEST(ClientDataSet, AutoIncrementEndsBeforeTheLargestValue)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    TClientDataSet ds;
    ds.SetXMLData(QStringLiteral(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>"
        "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS AUTOINCVALUE=\"%1\"/>"
        "</METADATA><ROWDATA/></DATAPACKET>").arg(max - 1));
    ds.AppendRecord({VarNull(), QStringLiteral("a")});
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N"))->AsLargeInt(), max - 1);
    try {
        ds.AppendRecord({VarNull(), QStringLiteral("b")});
        FAIL() << "the largest value was given";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Исчерпаны значения автоинкремента поля 'N'"));
    }
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(ClientDataSet, FilesByNameAndSaveOnClose)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto ds = MakeAllTypes();
    const QStringList expected = Dump(*ds);
    const QString cds = dir.filePath(QStringLiteral("PREQ.CDS"));
    const QString xml = dir.filePath(QStringLiteral("prices.xml"));
    ds->SaveToFile(cds);
    ds->SaveToFile(xml);   // the default format writes XML for ".xml"
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("<?xml"));

    TClientDataSet a, b;
    a.LoadFromFile(cds);
    b.LoadFromFile(xml);
    EXPECT_EQ(Dump(a), expected);
    EXPECT_EQ(Dump(b), expected);

    try {
        a.LoadFromFile(dir.filePath(QStringLiteral("missing.cds")));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("не найден"))) << e.message().toStdString();
    }

    // FileName: opened from the file, saved back on close when changed.
    TClientDataSet c;
    c.SetFileName(cds);
    c.Open();
    EXPECT_EQ(c.RecordCount(), 2);
    c.Last();
    c.Delete();
    c.Close();
    TClientDataSet d;
    d.LoadFromFile(cds);
    EXPECT_EQ(d.RecordCount(), 1);

    // The index travels with the binary file.
    d.AddIndex(QStringLiteral("byName"), QStringLiteral("NAME"), ixDescending);
    d.SetIndexName(QStringLiteral("byName"));
    d.SaveToFile(cds);
    TClientDataSet e;
    e.LoadFromFile(cds);
    EXPECT_EQ(e.IndexName(), QStringLiteral("byName"));
    EXPECT_EQ(e.GetIndexNames(), QStringList{QStringLiteral("byName")});
}

TEST(ClientDataSet, DisplayTextUsesFormatsAndSettings)
{
    const TScopedValue formats(FormatSettings, TFormatSettings::Russian());
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("SUMMA"), ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("D"), ftDateTime);
    ds.FieldDefs().Add(QStringLiteral("IS_VITAL"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    ds.CreateDataSet();
    ds.AppendRecord({1234.5, 10.5, QDateTime(QDate(2024, 3, 1), QTime(9, 5)), 1, QStringLiteral("x")});
    TField* price = ds.FieldByName(QStringLiteral("PRICE"));
    EXPECT_EQ(price->DisplayText(), QStringLiteral("1234,5"));
    price->SetDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(price->DisplayText(), QStringLiteral("1\u00A0234,50"));
    EXPECT_EQ(price->Text(), QStringLiteral("1234,5"));   // editing shows the plain number
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SUMMA"))->DisplayText(), QStringLiteral("10,50 ₽"));
    TField* d = ds.FieldByName(QStringLiteral("D"));
    EXPECT_EQ(d->DisplayText(), QStringLiteral("01.03.2024 9:05:00"));
    d->SetDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
    EXPECT_EQ(d->DisplayText(), QStringLiteral("01.03.2024 09:05"));
    TField* vital = ds.FieldByName(QStringLiteral("IS_VITAL"));
    vital->SetDisplayFormat(QStringLiteral("V; ; ;"));
    EXPECT_EQ(vital->DisplayText(), QStringLiteral("V"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOTE"))->DisplayText(), QStringLiteral("(MEMO)"));
    ds.FieldByName(QStringLiteral("NOTE"))->OnGetText = [](TField* f, QString& text, bool) { text = f->AsString(); };
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOTE"))->DisplayText(), QStringLiteral("x"));
}

TEST(ClientDataSet, LongAndManyTextsCrossStorageChunks)
{
    // More text than one storage chunk holds (1 Mi characters) and than one read batch of a
    // packet (4 Mi), one text longer than a chunk, nulls and empty texts among them; an index
    // order saved with the file.
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("T"), ftMemo);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    QStringList texts;
    for (int i = 0; i < 6000; ++i) {
        QString t = i % 97 == 0 ? QString() : QString(1000 + i % 7, QChar(u'а' + i % 32));
        if (i == 600)
            t = QString(1200000, QChar(u'ж'));
        texts << t;
        ds.AppendRecord({i, i % 50 == 1 ? VarNull() : QVariant(t)});
    }
    ds.AddIndex(QStringLiteral("down"), QStringLiteral("N"), ixDescending);
    ds.SetIndexName(QStringLiteral("down"));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ds.SaveToStream(buffer);
    buffer.seek(0);
    TClientDataSet copy;
    copy.LoadFromStream(buffer);
    ASSERT_EQ(copy.RecordCount(), 6000);
    copy.First();
    EXPECT_EQ(copy.FieldByName(QStringLiteral("N"))->AsInteger(), 5999);   // the saved index order
    copy.SetIndexName(QString());
    int i = 0;
    for (copy.First(); !copy.Eof(); copy.Next(), ++i) {
        TField* t = copy.FieldByName(QStringLiteral("T"));
        if (i % 50 == 1)
            ASSERT_TRUE(t->IsNull()) << i;
        else
            ASSERT_EQ(t->AsString(), texts[i]) << i;
    }
}

// A float of a packet that holds NaN or an infinity is no value, whichever form the packet has;
// a float too large for a whole number, money or a date is refused when it is read as one, and
// a packet holding such a value in a whole-number, money or date field is refused as a bad value.
TEST(ClientDataSet, NotNumbersAreNoValueAndHugeFloatsAreRefusedAsOtherTypes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TClientDataSet source;
    source.FieldDefs().Add(QStringLiteral("F"), ftFloat);
    source.FieldDefs().Add(QStringLiteral("B"), ftFMTBcd);
    source.CreateDataSet();
    for (const double v : {nan, inf, -inf, 1e300, 2.5})
        source.AppendRecord({v, v});

    TClientDataSet target;
    target.FieldDefs().Add(QStringLiteral("I"), ftInteger);
    target.FieldDefs().Add(QStringLiteral("L"), ftLargeint);
    target.FieldDefs().Add(QStringLiteral("M"), ftCurrency);
    target.FieldDefs().Add(QStringLiteral("D"), ftDateTime);
    target.CreateDataSet();

    for (TDataPacketFormat format : {dfBinary, dfXML, dfXMLUTF8}) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        source.SaveToStream(buffer, format);
        buffer.seek(0);
        TClientDataSet copy;
        copy.LoadFromStream(buffer);
        ASSERT_EQ(copy.RecordCount(), 5);
        copy.First();
        for (int row = 0; row < 3; ++row, copy.Next()) {
            for (const char* name : {"F", "B"}) {
                TField* f = copy.FieldByName(QString::fromLatin1(name));
                EXPECT_TRUE(f->IsNull()) << "format " << int(format) << ", row " << row << ", " << name;
                EXPECT_EQ(f->AsInteger(), 0);
            }
        }
        // 1e300: a number, but no whole number, money or date.
        for (const char* name : {"F", "B"}) {
            TField* f = copy.FieldByName(QString::fromLatin1(name));
            EXPECT_EQ(f->AsFloat(), 1e300) << name;
            EXPECT_THROW(f->AsInteger(), Exception) << name;
            EXPECT_THROW(f->AsLargeInt(), Exception) << name;
            EXPECT_THROW(f->AsCurrency(), Exception) << name;
            EXPECT_THROW(f->AsDateTime(), Exception) << name;
            target.Append();
            for (int i = 0; i < target.FieldCount(); ++i)
                EXPECT_THROW(target.Fields(i)->SetAsVariant(f->AsVariant()), Exception) << name << " into " << i;
            target.Cancel();
        }
        copy.Next();
        EXPECT_EQ(copy.FieldByName(QStringLiteral("F"))->AsInteger(), 2);   // half to even
        EXPECT_EQ(copy.FieldByName(QStringLiteral("B"))->AsCurrency().raw(), 25000);
    }

    // Values from code: NaN, the infinities and numbers beyond 64 bits never reach a whole-number,
    // money or date field.
    target.Append();
    for (const double v : {nan, inf, -inf, 1e19, -1e300}) {
        for (int i = 0; i < target.FieldCount(); ++i) {
            try {
                target.Fields(i)->SetAsVariant(v);
                ADD_FAILURE() << v << " taken by " << target.Fields(i)->FieldName().toStdString();
            } catch (const Exception& e) {
                EXPECT_FALSE(e.message().isEmpty());
            }
        }
    }
    target.Cancel();
    EXPECT_EQ(target.RecordCount(), 0);

    // Hand-made XML: the spellings of NaN and the infinities are no value in a float field and a
    // bad value in the others, as is a sum beyond the money's range.
    const auto packet = [](const char* type, const char* value) {
        return QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"%1\"/>"
                              "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW A=\"%2\"/><ROW A=\"1\"/></ROWDATA></DATAPACKET>")
            .arg(QLatin1String(type), QLatin1String(value));
    };
    for (const char* value : {"NAN", "nan", "INF", "-INF", "inf"}) {
        TClientDataSet ds;
        ds.SetXMLData(packet("r8", value));
        ds.First();
        EXPECT_TRUE(ds.FieldByName(QStringLiteral("A"))->IsNull()) << value;
        for (const char* type : {"i4", "i8", "r8\" SUBTYPE=\"Money", "fixed", "date", "dateTime"}) {
            TClientDataSet bad;
            try {
                bad.SetXMLData(packet(type, value));
                ADD_FAILURE() << type << " took " << value;
            } catch (const Exception& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("не соответствует его типу"))) << e.message().toStdString();
            }
        }
    }
    TClientDataSet money;
    EXPECT_THROW(money.SetXMLData(packet("r8\" SUBTYPE=\"Money", "1E300")), Exception);

    // A whole number beyond the money's range read as money: the field's error, not the money's
    // own overflow.
    TClientDataSet whole;
    whole.SetXMLData(packet("i8", "9007199254740993"));
    whole.First();
    EXPECT_THROW(whole.FieldByName(QStringLiteral("A"))->AsCurrency(), Exception);
    whole.Next();
    EXPECT_EQ(whole.FieldByName(QStringLiteral("A"))->AsCurrency().raw(), 10000);
}
