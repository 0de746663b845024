// ImportEgaisDocuments against the stand-in transport module on a real database: the run's log,
// the rows it stores, the archives, what it leaves in the module, and the faults it must not have
// (the last list element skipped, half waybills, half cards, half rests replies, two runs at once).
#include "marking/EgaisImport.h"

#include "core/SysUtils.h"
#include "marking/EgaisImportXml.h"
#include "marking/EgaisTransport.h"
#include "marking/tests/EgaisImportDocs.h"
#include "marking/tests/EgaisStandIn.h"
#include "marking/tests/MarksDatabaseTest.h"
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace EgaisDocs;

class EgaisImportTest : public MarksDatabaseTest
{
protected:
    // Splits the log at CR LF, so an index into the result is a line number of the log. The tests
    // read it with value(), which gives an empty string past the end, so a log that is too short
    // fails a comparison instead of crashing.
    QStringList run() { return ImportEgaisDocuments(dm, module.BaseUrl()).split(QStringLiteral("\r\n")); }
    QVariant value(const char* Sql, const QVariantList& Params = {})
    {
        return FIBQueryValue(QString::fromUtf8(Sql), Params, &base.db());
    }
    // The first row's values as texts ("" for null), joined by "|".
    QString row(const char* Sql, const QVariantList& Params = {})
    {
        QStringList out;
        for (const QVariant& v : FIBQueryValues(QString::fromUtf8(Sql), Params, &base.db()))
            out << (v.isNull() ? QString() : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) : v.toString());
        return out.join(u'|');
    }
    // The table name is pasted into the SQL text, since a name cannot be a query parameter; pass
    // literals from the tests here.
    qint64 count(const char* Table)
    {
        return value((std::string("select count(*) from ") + Table).c_str()).toLongLong();
    }
    // The item names of an archive as "unzip -l" lists them.
    QStringList zipItems(const QByteArray& Zip)
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("p.zip")));
        f.open(QIODevice::WriteOnly);
        f.write(Zip);
        // Closing flushes the bytes to disk before the other process opens the file.
        f.close();
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), f.fileName()});
        unzip.waitForFinished();
        // If unzip cannot be started, its output is empty and so is this list, which makes the
        // comparison in the calling test fail.
        QStringList names;
        for (const QString& line : QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n')) {
            const QStringList cols = line.simplified().split(u' ');
            // An item line has four columns: size, date, time and name. The heading has no dash in
            // its second column, the ruler line does not end in .xml, and the totals line has
            // fewer columns. A name with a space would make five columns and be dropped.
            if (cols.size() == 4 && cols[1].contains(u'-') && cols[3].endsWith(QStringLiteral(".xml")))
                names << cols[3];
        }
        // Sorted so that the tests do not depend on the order inside the archive. The order is by
        // character code: capitals come before small letters, and "WaybillActTicket2" before
        // "WaybillAct_v4Ticket1" because T precedes the underscore.
        names.sort();
        return names;
    }
    QStringList packItems(const char* Sql, const QVariantList& Params)
    {
        return zipItems(value(Sql, Params).toByteArray());
    }
    // Writes through the settings object of the same data module that run() hands to the import,
    // so the next run sees the change.
    void setDeleteAfterRead(bool On) { TMyDBIniFile(nullptr, *dm.Ini()).SetEgaisDeleteDocsFromSiteAfterRead(On); }

    EgaisStandIn module;
};

const char* const lastLine = "Импорт данных из ЕГАИС завершен.";

// Covers the links between documents in a single run: the card needs the stored waybill, the
// history needs the registration number the card brings, and tickets and replies look for their
// rows by reply id. Rows for those ids are inserted beforehand, except for REQ-2, which is left
// out on purpose.
TEST_F(EgaisImportTest, OneRunFilesEveryKind)
{
    TWaybill v3;
    v3.Version = QStringLiteral("3");
    v3.Identity = QStringLiteral("WB-3");
    v3.Number = QStringLiteral("N-3");
    TWaybill v4;
    v4.Identity = QStringLiteral("WB-4");
    // No shipping date at all is allowed: the waybill is stored with a null in that column and no
    // error in the log.
    v4.ShippingDate.clear();
    // Two positions with two boxes of two marks each give the 8 marks counted below.
    v4.Boxes = 2;
    // An acceptance act answered by two tickets, three outgoing documents and a barcode request.
    const QByteArray earlier = EgaisPackAdd(QByteArray(), QStringLiteral("waybill_v4.xml"), "<x/>");
    // The tickets find this invoice by ACT-1 in egais_answer_transportid. Its archive already
    // holds one item, so the check below also shows that tickets are added to an archive and do
    // not replace it.
    const qint64 act = Exec("insert into import_invoices (systag, id_extern, date_doc, egais_answer_transportid, packdata) "
                            "values ('ЕГАИС', 'OLD', '2026-11-01', 'ACT-1', ?) returning id",
                            {earlier});
    for (const char* tid : {"OUT-1", "OUT-2", "REQ-1", "BAR-1"})
        Exec("insert into export_docs_egais (transportid) values (?)", {QString::fromLatin1(tid)});
    // Characters 4 to 19 of a stamp: the alcohol code in base 36.
    const QString stamp1 = QStringLiteral("22N00001A2B3C4D5E6F") + QString(49, u'7');
    // The sixteen characters after "22N" are thirteen zeros and ZZZ, and ZZZ in base 36 is 36 * 36
    // * 36 - 1 = 46655. The expected code is that number padded with zeros to 19 digits.
    const QString stamp2 = QStringLiteral("22N0000000000000ZZZ") + QString(49, u'8');
    // The two requested rows differ in product_number alone, so each stamp of the reply must find
    // its row by the number as well as by type and rank.
    Exec("insert into barcodes_egais (transportid, product_type, product_rank, product_number) values ('BAR-1', '2', '100', '1')");
    Exec("insert into barcodes_egais (transportid, product_type, product_rank, product_number) values ('BAR-1', '2', '100', '2')");

    module.AddDocument(QStringLiteral("WayBill_v3/1"), waybill(v3));
    module.AddDocument(QStringLiteral("WayBill_v4/2"), waybill(v4));
    // The card carries two registration numbers for the two rows of the waybill; a different count
    // would be refused. TTN-4 is the key by which the history that follows finds the same waybill.
    module.AddDocument(QStringLiteral("FORM2REGINFO/3"), card(v4, {QStringLiteral("FB-A"), QStringLiteral("FB-B")}, QStringLiteral("TTN-4")));
    module.AddDocument(QStringLiteral("TTNHISTORYF2REG/4"), history(QStringLiteral("TTN-4")));
    module.AddDocument(QStringLiteral("Ticket/5"), ticket(QStringLiteral("WayBillAct_v4"), QStringLiteral("2024-03-01T10:15:30.000Z"), QStringLiteral("accepted")), QStringLiteral("ACT-1"));
    // With no result text the ticket falls back on the operation result, so it fills the second
    // slot of the act, while the ticket before it fills the first.
    module.AddDocument(QStringLiteral("Ticket/6"), ticket(QStringLiteral("WAYBILL"), QStringLiteral("2024-03-02"), QString(), QStringLiteral("Rejected")), QStringLiteral("ACT-1"));
    module.AddDocument(QStringLiteral("Ticket/7"), ticket(QStringLiteral("ACTWRITEOFF_V3"), QStringLiteral("2024-03-03"), QStringLiteral("Accepted")), QStringLiteral("OUT-1"));
    module.AddDocument(QStringLiteral("Ticket/8"), ticket(QStringLiteral("WAYBILL_V3"), QStringLiteral("2024-03-04"), QString(), QStringLiteral("Accepted")), QStringLiteral("OUT-2"));
    module.AddDocument(QStringLiteral("Ticket/9"), ticket(QStringLiteral("QueryRests_v2"), QStringLiteral("2024-03-05"), QStringLiteral("Accepted")), QStringLiteral("REQ-1"));
    // The type is not one the reader knows. The ticket is counted as skipped and stays in the
    // module, and nothing of it reaches the OUT-1 row it points to.
    const QString odd = module.AddDocument(QStringLiteral("Ticket/10"), ticket(QStringLiteral("Something"), QStringLiteral("2024-03-05"), QStringLiteral("Accepted")), QStringLiteral("OUT-1"));
    module.AddDocument(QStringLiteral("ReplyRests_v2/11"), rests(3, false), QStringLiteral("REQ-1"));
    // No outgoing document has the id REQ-2. The rests are stored all the same and the reply is
    // deleted from the module; the log just says that the result could not be noted on a request.
    const QString shop = module.AddDocument(QStringLiteral("ReplyRestsShop_v2/12"), rests(2, true), QStringLiteral("REQ-2"));
    module.AddDocument(QStringLiteral("ReplyBarcode/13"),
                       barcodes({{QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("1"), stamp1},
                                 {QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("2"), stamp2}}),
                       QStringLiteral("BAR-1"));
    // An unknown kind counts among the 14 documents and in the line of unknown ones, but in none
    // of the totals by kind, which add up to 13.
    const QString unknown = module.AddDocument(QStringLiteral("QueryUnknown/14"), "<x/>");

    // The unknown document is reported first although it is listed last, because the list is
    // sorted out by kind before any document is handled. The other two errors follow in the order
    // of the passes: tickets, then rests.
    const QStringList expected = {
        QStringLiteral("Импорт данных из ЕГАИС:"),
        QStringLiteral("Ошибка: Неожиданный тип документа ") + unknown + QStringLiteral(". Документ проигнорирован."),
        QStringLiteral("Ошибка: неожиданный тип тикета \"SOMETHING\", документ проигнорирован"),
        QStringLiteral("Ошибка: не могу найти ID по документу к тикету ") + shop
            + QStringLiteral(", документ принят, но результат не сохранен в исходящих документах"),
        QStringLiteral("Документов :14"),
        QStringLiteral("Неизвестных документов в списке: 1"),
        QStringLiteral("Накладные : всего :2, принято: 2, пропущено: 0, удалено: 2"),
        QStringLiteral("Рег.карточки к накладным : всего :1, принято: 1, пропущено: 0, удалено: 1"),
        QStringLiteral("Тикеты : всего :6, принято: 5, пропущено: 1, удалено: 5"),
        QStringLiteral("Остатки : всего :2, принято: 2, пропущено: 0, удалено: 2"),
        QStringLiteral("Штрихкоды : всего :1, принято: 1, пропущено: 0, удалено: 1"),
        QStringLiteral("История движения : всего :1, принято: 1, пропущено: 0, удалено: 1"),
        QString::fromUtf8(lastLine)};
    EXPECT_EQ(expected, run());
    // What could not be handled stays in the module; what was accepted is gone, including the shop
    // rests whose request was not found.
    EXPECT_EQ((QStringList{odd, unknown}), module.Listed());

    // The waybills: header, rows with the volume in the name, marks with their boxes.
    const qint64 id3 = value("select id from import_invoices where id_extern = 'WB-3'").toLongLong();
    // Ids are read back by external id because later queries pick rows by invoice, and the act
    // inserted above sits in the same table.
    const qint64 id4 = value("select id from import_invoices where id_extern = 'WB-4'").toLongLong();
    EXPECT_EQ(QStringLiteral("ЕГАИС|N-3|2026-12-01|2026-12-02|600.03|Опт & Ко|030000111111|7700000002|770002002|Магазин|030000000001|5500000001|550001001"),
              row("select systag, number_doc, date_doc, date_shipping, summary, name_org, id_org_extern, inn_org, kpp_org, "
                  "name_consignee, id_consignee_extern, inn_consignee, kpp_consignee from import_invoices where id = ?", {id3}));
    EXPECT_TRUE(value("select date_shipping from import_invoices where id = ?", {id4}).isNull());
    EXPECT_EQ(QStringLiteral("Водка \"Тест\" 1 /0.5|2|2|100.005|АП|010000000001|200|0.5|40|7700000001|770001001|010000000777|Завод|643|Москва|FA-1|FB-WB-3-1"),
              row("select first 1 name, (select count(*) from import_invoices_marks m where m.id_import_invoices_rows = r.id), "
                  "quantity, price, product_type, code, vcode, capacity, alcvolume, inn_producer, kpp_producer, code_producer, "
                  "name_producer, code_iso_num_country, address_country, egais_regid, egais_bregid from import_invoices_rows r "
                  "where id_import_invoices = ? order by id", {id3}));
    // 2 positions * 2 boxes * 2 marks = 8.
    EXPECT_EQ(8, value("select count(*) from import_invoices_marks m join import_invoices_rows r on r.id = m.id_import_invoices_rows "
                       "where r.id_import_invoices = ?", {id4}).toInt());
    // The mark text is built from the waybill identity and the position, box and mark numbers, so
    // WB-4-2-2-1 must have landed in box 2 of position 2. A mix-up of boxes between positions
    // would show here.
    EXPECT_EQ(QStringLiteral("BOX-2-2"), value("select first 1 m.boxnumber from import_invoices_marks m join import_invoices_rows r "
                                              "on r.id = m.id_import_invoices_rows where r.id_import_invoices = ? "
                                              "and m.barcode = 'WB-4-2-2-1-MARK'", {id4}).toString());

    // The card and the history of the v4 waybill.
    EXPECT_EQ(QStringLiteral("TTN-4|FIX-WB-4|2026-12-03"),
              row("select egais_wbregid, egais_fixnumber, egais_fixdate from import_invoices where id = ?", {id4}));
    // Ordering by id shows that the card's numbers went to the rows in waybill order, the first to
    // the first row. They have a column of their own, apart from the egais_bregid that came with
    // the waybill.
    EXPECT_EQ(QStringLiteral("FB-A,FB-B"), value("select list(egais_informbregid, ',') from (select egais_informbregid from "
                                                "import_invoices_rows where id_import_invoices = ? order by id)", {id4}).toString());
    // The card and the history join the waybill in one archive, each under its own item name.
    EXPECT_EQ((QStringList{QStringLiteral("formbreginfo.xml"), QStringLiteral("historyf2reg.xml"), QStringLiteral("waybill_v4.xml")}),
              packItems("select packdata from import_invoices where id = ?", {id4}));
    EXPECT_EQ((QStringList{QStringLiteral("waybill_v3.xml")}), packItems("select packdata from import_invoices where id = ?", {id3}));

    // Tickets of the acceptance act and of the outgoing documents.
    EXPECT_EQ(QStringLiteral("1|2024-03-01 10:15:30.000|accepted: Комментарий|2|2024-03-02 00:00:00.000|Rejected: Проведено"),
              row("select egais_answer_ticket1_type, egais_answer_ticket1_dt, egais_answer_ticket1_text, "
                  "egais_answer_ticket2_type, egais_answer_ticket2_dt, egais_answer_ticket2_text "
                  "from import_invoices where id = ?", {act}));
    // Both tickets were added next to the earlier waybill, under names that differ by document
    // type and slot.
    EXPECT_EQ((QStringList{QStringLiteral("WaybillActTicket2.xml"), QStringLiteral("WaybillAct_v4Ticket1.xml"),
                           QStringLiteral("waybill_v4.xml")}),
              packItems("select packdata from import_invoices where id = ?", {act}));
    // The empty last field is a null second slot: OUT-1 got one usable ticket, and the one of
    // unknown type left no trace.
    EXPECT_EQ(QStringLiteral("1|Accepted: Комментарий|"),
              row("select answer_ticket1_type, answer_ticket1_text, answer_ticket2_type from export_docs_egais "
                  "where transportid = 'OUT-1'"));
    EXPECT_EQ((QStringList{QStringLiteral("Ticket1_TransferToShop.xml")}),
              packItems("select packdata from export_docs_egais where transportid = ?", {QStringLiteral("OUT-1")}));
    // OUT-2 was answered by an operation result, so the second slot is the one filled.
    EXPECT_EQ(QStringLiteral("1|Accepted: Проведено"),
              row("select answer_ticket2_type, answer_ticket2_text from export_docs_egais where transportid = 'OUT-2'"));
    // The archive still holds the query's ticket, although the rests reply has since replaced the
    // text in the row.
    EXPECT_EQ((QStringList{QStringLiteral("Ticket1_QueryRests.xml")}),
              packItems("select packdata from export_docs_egais where transportid = ?", {QStringLiteral("REQ-1")}));
    // The rests reply then marks its request.
    EXPECT_EQ(QStringLiteral("1|Остатки приняты"),
              row("select answer_ticket1_type, answer_ticket1_text from export_docs_egais where transportid = 'REQ-1'"));

    // Both rests replies.
    EXPECT_EQ(QStringLiteral("3|2"), row("select (select count(*) from rests_egais where reg_id = 1), (select count(*) from rests_egais where reg_id = 2) from rdb$database"));
    // The milliseconds of the reply's time survive, and the maker's fields, kind, id, names,
    // country, region and address, go to separate columns.
    EXPECT_EQ(QStringLiteral("2026-12-05 10:15:30.123|1.5|F1-1|F2-1|Вино 1|02000000001|0.75|Packed|12|400|FO|050000000001|Шато|Шато|250|77|Бордо"),
              row("select first 1 egais_dt, quantity, informf1regid, informf2regid, fullname, alccode, capacity, unittype, "
                  "alcvolume, productvcode, producer_type, producer_clientregid, producer_fullname, producer_shortname, "
                  "producer_country, producer_regioncode, producer_description from rests_egais where reg_id = 1 order by id"));
    // Shop rests carry no first form number, so the column stays null instead of holding an empty
    // text.
    EXPECT_TRUE(value("select first 1 informf1regid from rests_egais where reg_id = 2").isNull());

    // Barcodes: the stamps, their alcohol codes, and the request marked answered.
    EXPECT_EQ(QStringLiteral("0168417701843047431,") + stamp1,
              row("select alccode_calc, egaisbarcode from barcodes_egais where product_number = '1'").replace(u'|', u','));
    EXPECT_EQ(QStringLiteral("0000000000000046655"), value("select alccode_calc from barcodes_egais where product_number = '2'").toString());
    // The barcode reply sets both answer types to 1 by itself: no ticket for BAR-1 was among the
    // documents.
    EXPECT_EQ(QStringLiteral("1|Штрихкоды получены|1"),
              row("select answer_ticket1_type, answer_ticket1_text, answer_ticket2_type from export_docs_egais "
                  "where transportid = 'BAR-1'"));
}

// Guards the end of the list: a loop that stops one element early would miss this waybill.
TEST_F(EgaisImportTest, WaybillListedLastIsImported)
{
    const QString url = module.AddDocument(QStringLiteral("WayBill_v4/1"), waybill(TWaybill{}));
    // Replaces the module's own listing so that the version element comes first and the address is
    // the last child.
    module.SetListAnswer("<?xml version=\"1.0\"?><A><ver>2</ver><url>" + url.toUtf8() + "</url></A>");
    const QStringList log = run();
    EXPECT_TRUE(log.contains(QStringLiteral("Накладные : всего :1, принято: 1, пропущено: 0, удалено: 1"))) << log.join(u'\n').toStdString();
    EXPECT_EQ(1, count("import_invoices"));
    // The deletion must name the document just read, by the path part of its address.
    EXPECT_EQ(QStringList{QStringLiteral("/opt/out/WayBill_v4/1")}, module.Deleted());
}

TEST_F(EgaisImportTest, WaybillAlreadyStoredStaysInModule)
{
    module.AddDocument(QStringLiteral("WayBill_v4/1"), waybill(TWaybill{}));
    run();
    // The address is new but the waybill has the same identity, date and supplier, so it is
    // recognised by content and not by address.
    const QString again = module.AddDocument(QStringLiteral("WayBill_v4/2"), waybill(TWaybill{}));
    const QStringList log = run();
    EXPECT_EQ((QStringList{QStringLiteral("Импорт данных из ЕГАИС:"),
                           QStringLiteral("Ошибка: накладная ") + again
                               + QStringLiteral(" уже имеется в базе, нельзя ввести ее повторно. Накладная пропущена. Можно "
                                                "пометить старую накладную как удаленную и повторить импорт."),
                           QStringLiteral("Документов :1"),
                           QStringLiteral("Накладные : всего :1, принято: 0, пропущено: 1, удалено: 0"),
                           QString::fromUtf8(lastLine)}),
              log);
    // The refused copy is not deleted, which leaves the user able to import it after marking the
    // stored one.
    EXPECT_EQ(QStringList{again}, module.Listed());
    EXPECT_EQ(1, count("import_invoices"));
    // Marked deleted, the old one no longer blocks the new one.
    Exec("update import_invoices set date_deleted = current_timestamp");
    // Nothing new is added to the module: this run picks up the copy refused before, and the table
    // then holds two rows, one of them marked deleted.
    run();
    EXPECT_EQ(2, count("import_invoices"));
    EXPECT_TRUE(module.Listed().isEmpty());
}

// Two limits of a valid waybill: no positions at all, which gives a sum of 0 and no rows, and a
// capacity of 0, which leaves the volume out of the stored name.
TEST_F(EgaisImportTest, EmptyWaybillAndNoVolume)
{
    TWaybill empty;
    empty.Positions = 0;
    TWaybill noVolume;
    noVolume.Identity = QStringLiteral("WB-2");
    noVolume.Positions = 1;
    noVolume.Capacity = 0;
    module.AddDocument(QStringLiteral("WayBill_v4/1"), waybill(empty));
    module.AddDocument(QStringLiteral("WayBill_v4/2"), waybill(noVolume));
    // Index 2 is the waybill total, after the heading and the document count; an error line would
    // shift it and fail the check.
    EXPECT_EQ(QStringLiteral("Накладные : всего :2, принято: 2, пропущено: 0, удалено: 2"), run().value(2));
    EXPECT_EQ(QStringLiteral("0|0"), row("select summary, (select count(*) from import_invoices_rows r where "
                                         "r.id_import_invoices = i.id) from import_invoices i where id_extern = 'WB-1'"));
    // The query needs no condition, since the waybill without positions added no row. With a
    // capacity of 0.5 the name would end in " /0.5".
    EXPECT_EQ(QStringLiteral("Водка \"Тест\" 1"), value("select name from import_invoices_rows").toString());
}

// Both faults come after at least one good position, so rows have already been written when the
// error appears. The three zero counts then prove that the header, rows and marks are undone
// together.
TEST_F(EgaisImportTest, FailingPositionStoresNothing)
{
    struct Case
    {
        const char* Name;
        TWaybill Wb;
        const char* Line; // the log line after the address
    };
    TWaybill tooLong;
    tooLong.Positions = 3;
    // The text before the colon picks the position and the rest is its name: 1100 characters, more
    // than the database accepts for it.
    tooLong.LongNameAt = QStringLiteral("2:") + QString(1100, u'Я');
    TWaybill noAmc;
    noAmc.Positions = 3;
    noAmc.NoAmcAt = 3;
    const Case cases[] = {
        {"database refuses the second row", tooLong, ": "},
        {"third position's box without marks", noAmc,
         ": Неожиданный формат состава документа: не найдено поле MarkInfo/boxpos/amclist/amc"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString url = module.AddDocument(QStringLiteral("WayBill_v4/%1").arg(++n), waybill(c.Wb));
        // The document of the earlier case is still in the module and fails again in this run, so
        // the log is narrowed to the current address.
        const QStringList log = run().filter(url);
        ASSERT_EQ(1, log.size());
        // Compared by its beginning because in the first case the text after the colon comes from
        // the database.
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("Ошибка при сохранении состава документа ") + url + QString::fromUtf8(c.Line)))
            << log[0].toStdString();
        EXPECT_EQ(0, count("import_invoices"));
        EXPECT_EQ(0, count("import_invoices_rows"));
        EXPECT_EQ(0, count("import_invoices_marks"));
        EXPECT_TRUE(module.Listed().contains(url));
    }
}

// Three faults stop a waybill at its header, and a fourth is merely reported. The documents pile
// up in the module from case to case, so later runs repeat the earlier refusals.
TEST_F(EgaisImportTest, WaybillHeaderRefusals)
{
    TWaybill noDate;
    noDate.Date = QStringLiteral("1.12.2026");
    TWaybill badDate;
    // The shape is right but the day does not exist, so the message has a further part with the
    // conversion error. The first case fails on shape alone and has none.
    badDate.Date = QStringLiteral("2026-02-30");
    TWaybill noCode;
    noCode.ShipperCode.clear();
    TWaybill badShipping;
    badShipping.ShippingDate = QStringLiteral("2.12.2026");
    const std::pair<TWaybill, QString> cases[] = {
        {noDate, QStringLiteral("Ошибка: неправильный формат даты в накладной %1, ожидается YYYY-MM-DD, текст: \"1.12.2026\"")},
        {badDate, QStringLiteral("Ошибка: неправильный формат даты в накладной %1, ожидается YYYY-MM-DD, текст: \"2026-02-30\", Сообщение: ")},
        {noCode, QStringLiteral("Ошибка: в накладной %1 не указан внешний код организации. Он необходим для идентификации накладной в базе.")},
        // A bad shipping date is said and the waybill goes on without one.
        {badShipping, QStringLiteral("Ошибка: неправильный формат даты отгрузки в накладной %1, ожидается YYYY-MM-DD, текст: \"2.12.2026\"")},
    };
    int n = 0;
    for (const auto& [wb, line] : cases) {
        const QString url = module.AddDocument(QStringLiteral("WayBill_v4/%1").arg(++n), waybill(wb));
        const QStringList log = run().filter(url);
        ASSERT_EQ(1, log.size());
        // The address takes the place of %1. A prefix is enough, as the wording after the last
        // label in the second case is not fixed here.
        EXPECT_TRUE(log[0].startsWith(line.arg(url))) << log[0].toStdString();
    }
    // The one row is the waybill with the bad shipping date; the three others were refused.
    EXPECT_EQ(1, count("import_invoices"));
    EXPECT_TRUE(value("select date_shipping from import_invoices").isNull());
}

// Follows one waybill of two rows through three runs, with cards that are incomplete, too long,
// whole and late. The refused cards stay in the module and are met again in the later runs.
TEST_F(EgaisImportTest, CardIsAllOrNothing)
{
    TWaybill wb;
    module.AddDocument(QStringLiteral("WayBill_v4/1"), waybill(wb));
    run();
    // The first position is good and the second has an empty number, so a card written row by row
    // would leave FB-A behind. The check on egais_informbregid below looks for exactly that.
    const QString half = module.AddDocument(QStringLiteral("FORM2REGINFO/2"), card(wb, {QStringLiteral("FB-A"), QString()}, QStringLiteral("TTN-1")));
    const QString bigger = module.AddDocument(QStringLiteral("FORM2REGINFO/3"),
                                              card(wb, {QStringLiteral("FB-A"), QStringLiteral("FB-B"), QStringLiteral("FB-C")}, QStringLiteral("TTN-1")));
    const QStringList log = run();
    EXPECT_EQ(QStringLiteral("Ошибка: не найден элемент InformF2REgID для строки в рег.карточке ") + half, log.value(1));
    // The card is matched to its waybill by identity, date and supplier id. The date is formatted
    // by DateToStr here too, so the expected text follows the current format settings.
    EXPECT_EQ(QStringLiteral("Ошибка: накладная с идентификатором WB-1, датой ") + DateToStr(QDate(2026, 12, 1))
                  + QStringLiteral(", ID поставщика 030000111111 не совпадает по размеру с информаией в рег.карточке ") + bigger,
              log.value(2));
    EXPECT_EQ(QStringLiteral("Рег.карточки к накладным : всего :2, принято: 0, пропущено: 2, удалено: 0"), log.value(4));
    EXPECT_EQ(0, value("select count(*) from import_invoices_rows where egais_informbregid is not null").toInt());
    EXPECT_TRUE(value("select egais_wbregid from import_invoices").isNull());
    EXPECT_EQ((QStringList{half, bigger}), module.Listed());

    // A whole card then registers the waybill; a second one is refused; a history without a
    // registered waybill too.
    const QString whole = module.AddDocument(QStringLiteral("FORM2REGINFO/4"), card(wb, {QStringLiteral("FB-A"), QStringLiteral("FB-B")}, QStringLiteral("TTN-1"), QString()));
    // No waybill has the number TTN-9, so the history has nothing to attach to and is reported by
    // its address.
    const QString stray = module.AddDocument(QStringLiteral("TTNHISTORYF2REG/5"), history(QStringLiteral("TTN-9")));
    const QStringList second = run();
    EXPECT_TRUE(second.contains(QStringLiteral("Рег.карточки к накладным : всего :3, принято: 1, пропущено: 2, удалено: 1")))
        << second.join(u'\n').toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Ошибка: накладная с регистрационной информацией WBREGID=TTN-9 не найдена в базе, "
                                               "нельзя провести сохранение информации по рег.карточке ") + stray));
    EXPECT_EQ(QStringLiteral("TTN-1"), value("select egais_wbregid from import_invoices").toString());
    // The whole card was given an empty fixing date, which is accepted and stored as null.
    EXPECT_TRUE(value("select egais_fixdate from import_invoices").isNull());
    EXPECT_FALSE(module.Listed().contains(whole));
    // The card with three numbers is now refused for the existing registration and no longer for
    // its size, so that check comes first. Its line is at index 2 because the incomplete card
    // still fails ahead of it.
    const QStringList third = run();
    EXPECT_TRUE(third.value(2).endsWith(QStringLiteral(" уже имеет регистрацию,  нельзя провести сохранение информации по рег.карточке ") + bigger))
        << third.join(u'\n').toStdString();
}

// The card of a waybill sent out by the user's own side matches no imported invoice, but its reply
// id matches an outgoing document. It counts as skipped, yet it is filed there and deleted from
// the module, with no error line in the log.
TEST_F(EgaisImportTest, CardOfOwnWaybillGoesToOutgoingDocument)
{
    const qint64 out = Exec("insert into export_docs_egais (transportid) values ('OWN-1') returning id");
    const QString url = module.AddDocument(QStringLiteral("FORM2REGINFO/77"), card(TWaybill{}, {QStringLiteral("FB-A")}, QStringLiteral("TTN-1")), QStringLiteral("OWN-1"));
    const QStringList log = run();
    EXPECT_EQ(QStringLiteral("Рег.карточки к накладным : всего :1, принято: 0, пропущено: 1, удалено: 1"), log.value(2));
    EXPECT_FALSE(module.Listed().contains(url));
    // The item is named after the last two parts of the address, with an underscore in place of
    // the slash.
    EXPECT_EQ(QStringList{QStringLiteral("FORM2REGINFO_77.xml")}, packItems("select packdata from export_docs_egais where id = ?", {out}));
}

// Three replies fail for different reasons: a position without an alcohol code, a date without a
// time, and no reply id. None may leave rows or mark the request REQ-1 as answered.
TEST_F(EgaisImportTest, RestsReplyIsOneTransaction)
{
    Exec("insert into export_docs_egais (transportid) values ('REQ-1')");
    // The fault is set at 3 of 4 positions, so rows written before it must be rolled back for the
    // count below to be 0.
    const QString broken = module.AddDocument(QStringLiteral("ReplyRests_v2/1"), rests(4, false, QStringLiteral("2026-12-05T10:15:30"), 3), QStringLiteral("REQ-1"));
    const QString noTime = module.AddDocument(QStringLiteral("ReplyRestsShop_v2/2"), rests(2, true, QStringLiteral("2026-12-05")), QStringLiteral("REQ-1"));
    const QString noReply = module.AddDocument(QStringLiteral("ReplyRests_v2/3"), rests(1, false));
    const QStringList log = run();
    EXPECT_EQ((QStringList{QStringLiteral("Импорт данных из ЕГАИС:"),
                           QStringLiteral("Ошибка при сохранении состава остатков ") + broken
                               + QStringLiteral(": Неожиданный формат состава документа: не найдено поле Product;AlcCode"),
                           QStringLiteral("Ошибка: в файле остатков ") + noTime + QStringLiteral(" неожиданный формат даты : 2026-12-05"),
                           QStringLiteral("Ошибка: в тикете ") + noReply + QStringLiteral(" не указан параметр replyid, документ проигнорирован"),
                           QStringLiteral("Документов :3"),
                           QStringLiteral("Остатки : всего :3, принято: 0, пропущено: 3, удалено: 0"),
                           QString::fromUtf8(lastLine)}),
              log);
    EXPECT_EQ(0, count("rests_egais"));
    EXPECT_EQ(3, module.Listed().size());
    // The request is marked only together with stored rests, so after these failures its answer is
    // still null.
    EXPECT_TRUE(value("select answer_ticket1_text from export_docs_egais").isNull());
}

TEST_F(EgaisImportTest, RestsCopyKeptWhenAsked)
{
    TMyDBIniFile(nullptr, *dm.Ini()).SetEgaisRTLLogs(true);
    const QByteArray reply = rests(2, true);
    // REQ-9 has no outgoing document, which prevents neither the storing of the rests nor the
    // copy.
    module.AddDocument(QStringLiteral("ReplyRestsShop_v2/1"), reply, QStringLiteral("REQ-9"));
    run();
    const QDir folder(GetAppLocalDataFolder() + QStringLiteral("Logs/EgaisRests"));
    const QStringList copies = folder.entryList({QStringLiteral("RestsShop*.xml")}, QDir::Files);
    // Exactly one match is expected, so the folder must hold no such copies from an earlier run.
    ASSERT_EQ(1, copies.size()) << folder.path().toStdString();
    // The name carries date and time, for example RestsShop2026_12_05_101530.xml.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^RestsShop\\d{4}_\\d{2}_\\d{2}_\\d{6}\\.xml$")).match(copies[0]).hasMatch())
        << copies[0].toStdString();
    // The copy is compared byte for byte, so it must be the reply as received and not XML written
    // anew.
    EXPECT_EQ(reply, readFile(folder.filePath(copies[0])));
    EXPECT_EQ(2, count("rests_egais"));
}

// Unlike a rests reply, a barcode reply is not undone as a whole: the stamp handled before the
// unknown number 9 keeps its stored code, while the document stays in the module.
TEST_F(EgaisImportTest, BarcodeReplyStopsAtUnknownMark)
{
    Exec("insert into barcodes_egais (transportid, product_type, product_rank, product_number) values ('BAR-1', '2', '100', '1')");
    const QString stamp = QStringLiteral("22N0000000000000ZZZ") + QString(49, u'1');
    const QString url = module.AddDocument(QStringLiteral("ReplyBarcode/1"),
                                           barcodes({{QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("1"), stamp},
                                                     {QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("9"), stamp}}),
                                           QStringLiteral("BAR-1"));
    const QStringList log = run();
    EXPECT_EQ(QStringLiteral("Ошибка при сохранении состава штрихкодов ") + url
                  + QStringLiteral(": Ошибка: не найдена запись со штрихкодом: TYPE:2, RANK:100, NUMBER: 9, TRANSPORTID: BAR-1"),
              log.value(1));
    // The table has a single row, for number 1; its code is there although the run reported an
    // error for the document.
    EXPECT_EQ(QStringLiteral("0000000000000046655"), value("select alccode_calc from barcodes_egais").toString());
    EXPECT_EQ(QStringList{url}, module.Listed());
}

TEST_F(EgaisImportTest, SecondRunWaitsForTheFirst)
{
    module.AddDocument(QStringLiteral("WayBill_v4/1"), waybill(TWaybill{}));
    // Another workstation holds the run's lock.
    TDM other{QCoreApplication::instance()};
    // The second data module opens the same database file, so the lock is held by a connection
    // other than that of the import.
    other.UIBDB()->setDatabaseName(base.path());
    other.FibDB()->setDatabaseName(base.path());
    other.Connect(false);
    ASSERT_TRUE(other.LockParam(EgaisImportLockName));
    EXPECT_EQ((QStringList{QStringLiteral("Импорт данных из ЕГАИС:"),
                           QStringLiteral("Ошибка: импорт данных из ЕГАИС уже выполняется на другом рабочем месте, повторите позже")}),
              run());
    // The lock is taken before the module is asked for its list, so a refused run sends no list
    // request.
    EXPECT_EQ(0, module.ListRequests());
    // Once the lock is released, the same import goes through, which shows that the refused run
    // left nothing behind to block it.
    other.UnLockparam(EgaisImportLockName, false);
    run();
    EXPECT_EQ(1, count("import_invoices"));
}

TEST_F(EgaisImportTest, DatabaseErrorOnATicketEndsTheRun)
{
    Exec("insert into export_docs_egais (transportid) values ('OUT-1')");
    module.AddDocument(QStringLiteral("WayBill_v4/1"), waybill(TWaybill{}));
    // A result text of 4100 characters is more than the answer column takes, so the error comes
    // from the database while the ticket is being saved.
    module.AddDocument(QStringLiteral("Ticket/2"), ticket(QStringLiteral("ACTWRITEOFF_V3"), QStringLiteral("2024-03-03"), QString(4100, u'A')),
                       QStringLiteral("OUT-1"));
    const QStringList log = run();
    // After such an error the log has the heading and the fatal line: no totals and no closing
    // line.
    ASSERT_EQ(2, log.size()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Фатальная ошибка: "))) << log[1].toStdString();
    // What the waybill pass committed stays.
    EXPECT_EQ(1, count("import_invoices"));
    EXPECT_TRUE(value("select answer_ticket1_text from export_docs_egais").isNull());
}

// With the setting off the waybill is stored but remains listed, so the totals show one accepted
// and none deleted.
TEST_F(EgaisImportTest, NothingDeletedWhenTheSettingIsOff)
{
    setDeleteAfterRead(false);
    module.AddDocument(QStringLiteral("WayBill_v3/1"), waybill(TWaybill{QStringLiteral("3")}));
    const QStringList log = run();
    EXPECT_EQ(QStringLiteral("Накладные : всего :1, принято: 1, пропущено: 0, удалено: 0"), log.value(2));
    EXPECT_EQ(1, module.Listed().size());
    EXPECT_TRUE(module.Deleted().isEmpty());
}

// Separates lists that are merely empty or odd, which end with totals and the closing line, from
// answers that are no list at all, where the log stops at the error.
TEST_F(EgaisImportTest, ListFaultsEndTheRunAtOnce)
{
    const std::pair<QByteArray, QStringList> cases[] = {
        {"<?xml version=\"1.0\"?><A><ver>2</ver></A>", {QStringLiteral("Документов :0"), QString::fromUtf8(lastLine)}},
        {"<A><foo>x</foo><ver>2</ver></A>",
         {QStringLiteral("Ошибка: Неожиданный элемент списка: foo. Элемент проигнорирован."),
          QStringLiteral("Неизвестных записей в списке: 1"), QStringLiteral("Документов :0"), QString::fromUtf8(lastLine)}},
        {"not xml", {QStringLiteral("Ошибка: Полученные данные имеют формат (не определен ROOT)")}},
        {"<B><url>x</url></B>", {QStringLiteral("Ошибка: Полученные данные имеют неверный формат (имя ROOT = B)")}},
    };
    for (const auto& [list, lines] : cases) {
        module.SetListAnswer(list);
        EXPECT_EQ(QStringList{QStringLiteral("Импорт данных из ЕГАИС:")} + lines, run()) << list.toStdString();
    }
    const QStringList down = ImportEgaisDocuments(dm, QStringLiteral("http://127.0.0.1:1")).split(QStringLiteral("\r\n"));
    // The expected text comes from the same function as the import's message, so the check is on
    // where the text appears and not on its wording.
    EXPECT_EQ(QStringLiteral("Ошибка: ") + EgaisNoDataText(QStringLiteral("http://127.0.0.1:1")), down.value(1));
    EXPECT_EQ(2, down.size());
}

// Checks how the reader picks the result, the date and the archive item name from a ticket. Types
// and results are matched without regard to case, and a ticket without a result text is read by
// its operation result.
TEST(EgaisTicketReader, ResultsAndDates)
{
    struct Case
    {
        const char* DocType;
        const char* Date;
        const char* Result;
        const char* Operation;
        QVariant Type;
        QDateTime Dt;
        const char* Entry;
    };
    // Stands for a result that is neither accepted nor rejected: the type is then null, while the
    // date and item name are still filled.
    const QVariant none = QVariant::fromValue(nullptr);
    // In the first case the time keeps its digits, 10:15:30, despite the Z: it is not shifted to
    // another zone. A date without a time means midnight. The item name has slot 1 for a result
    // and slot 2 for an operation result.
    const Case cases[] = {
        {"WAYBILLACT_V4", "2024-03-01T10:15:30.000Z", "aCcEpTeD", "", 1, QDateTime(QDate(2024, 3, 1), QTime(10, 15, 30)), "WaybillAct_v4Ticket1.xml"},
        {"WaybillAct_v3", "2024-03-01", "REJECTED", "", 2, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "WaybillAct_v3Ticket1.xml"},
        {"WAYBILL", "2024-03-01", "", "Unknown", none, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "WaybillActTicket2.xml"},
        {"ActChargeOnShop_v2", "2024-03-01", "Accepted", "", 1, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "Ticket1_TransferToShop.xml"},
        {"TRANSFERTOSHOP", "2024-03-01", "", "Rejected", 2, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "Ticket2_TransferToShop.xml"},
        {"QUERYRESTSSHOP_V2", "2024-03-01", "Accepted", "", 1, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "Ticket1_QueryRests.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.DocType);
        const QDomDocument doc = ParseEgaisDocument(ticket(QString::fromUtf8(c.DocType), QString::fromUtf8(c.Date),
                                                           QString::fromUtf8(c.Result), QString::fromUtf8(c.Operation)),
                                                    QStringLiteral("u"));
        const TEgaisTicket t = ReadEgaisTicket(doc, QStringLiteral("u"));
        // Compared apart from the number because a null would read as 0 through toInt().
        EXPECT_EQ(c.Type.isNull(), t.Type.isNull());
        if (!c.Type.isNull()) {
            EXPECT_EQ(c.Type.toInt(), t.Type.toInt());
        }
        EXPECT_EQ(c.Dt, t.Date);
        EXPECT_EQ(QString::fromUtf8(c.Entry), t.EntryName);
    }
    // The first has a date of the right shape with month 13. The second shows that a WAYBILL
    // ticket needs an operation result even when a result is present. The third has neither, and
    // its message names both fields.
    const std::pair<QByteArray, QString> refusals[] = {
        {ticket(QStringLiteral("WAYBILL"), QStringLiteral("2024-13-01"), QStringLiteral("Accepted")),
         QStringLiteral("Ошибка: неправильный формат даты в тикете u, ожидается YYYY-MM-DD, либо YYYY-MM-DDTHH:NN:SS.Z текст: \"2024-13-01\", Сообщение: ")},
        {ticket(QStringLiteral("WAYBILL"), QStringLiteral("2024-03-01"), QStringLiteral("Accepted")),
         QStringLiteral("Ошибка: неожиданный формат тикета \"WAYBILL\", не найдено поле Document/Ticket/OperationResult/OperationResult, документ проигнорирован")},
        {ticket(QStringLiteral("ACTWRITEOFF"), QStringLiteral("2024-03-01"), QString()),
         QStringLiteral("Ошибка: неожиданный формат тикета \"ACTWRITEOFF\", не найдено поле Document/Ticket/OperationResult/OperationResult или Document/Ticket/Result/Conclusion, документ проигнорирован")},
    };
    for (const auto& [xml, message] : refusals) {
        try {
            ReadEgaisTicket(ParseEgaisDocument(xml, QStringLiteral("u")), QStringLiteral("u"));
            // Reached only when the reader accepts a ticket it has to refuse; without this line
            // such a case would pass unnoticed.
            ADD_FAILURE() << message.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(message)) << e.message().toStdString();
        }
    }
}

} // namespace
