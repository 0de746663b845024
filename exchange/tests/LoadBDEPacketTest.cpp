// Loading returning packets: merging the point's invoices as a table of scenarios, batch
// attributes and marks of central rows, and hostile or damaged packets refused with the database
// unchanged.
#include "BDEPacketTestSupport.h"

#include "core/Progress.h"
#include "services/LogFileUnit.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <limits>

using namespace bdetest;

namespace {

// One row of an incoming invoice as a test writes it. Each entry of Sgtins becomes a record of its
// own in the marks table; an empty list gives none.
struct InRow
{
    qint64 Id;
    QString NN;
    double Kol;
    double Cena;
    QStringList Sgtins = {};
    qint64 Kart = 0;
};

// One incoming invoice. The defaults describe a document that loads, so a test spells out just the
// value it is about. The order of the members matters, because the tests fill them by position.
struct InDoc
{
    qint64 Id;
    QString Nomer;
    std::vector<InRow> Rows;
    QString Osnov = QStringLiteral("В01");
    QDate Srok = QDate(2024, 4, 1);
    // The date 1000-01-01 stands for a document not yet shipped and is stored as no date.
    QDate Otgruska = QDate(2024, 3, 2);
};

// InPacket gives its values by position, so a change in the order of these fields has to be made
// there too.
const std::vector<TPacketField> kPrNakl{{"ID", ftInteger}, {"osnov", ftString, 10}, {"sklad", ftInteger},
                                        {"nomer", ftString, 20}, {"data", ftDate}, {"OTGRUSKA", ftDate},
                                        {"SROK", ftDate}, {"Agent", ftInteger}};
// ID_NAKL ties a row to the ID of its invoice head. ID_EXTERN_NEW stays null for the point's own
// rows and holds the id of a stored row in the outgoing test.
const std::vector<TPacketField> kPrTovar{{"ID", ftInteger}, {"ID_NAKL", ftInteger}, {"KART", ftInteger},
                                         {"NN", ftString, 20}, {"kol", ftFloat}, {"cena", ftFloat},
                                         {"ID_EXTERN_NEW", ftFloat}};
const std::vector<TPacketField> kPrTM{{"id_pr_tovar", ftInteger}, {"BARCODE", ftString, 50}, {"SGTIN", ftString, 50}};

class LoadBDEPacketTest : public ::testing::Test
{
protected:
    // Fills the reference data; the tests then use storage 5001, reason 8001 and goods 7001
    // without inserting them.
    void SetUp() override { Books(db()); }
    TFbDatabase& db() { return m_db.db(); }

    // Writes the documents as the three tables of incoming invoices and returns the path of the
    // packed file. Heads, rows and marks are tied by their ids, so ids must not repeat within one
    // call.
    QString InPacket(const std::vector<InDoc>& docs)
    {
        // Kept in m_files so that the files last until the end of the test. The reference stays
        // valid when the vector grows, because the vector moves the pointers and not the objects.
        PacketFiles& f = *m_files.emplace_back(std::make_unique<PacketFiles>());
        std::vector<QVariantList> heads, rows, marks;
        for (const InDoc& d : docs) {
            // The packet carries short numbers: sklad 5 belongs to storage 5001 and Agent 6 is the
            // partner of the document.
            heads.push_back({d.Id, d.Osnov, 5, d.Nomer, QDate(2024, 3, 1), d.Otgruska, d.Srok, 6});
            for (const InRow& r : d.Rows) {
                rows.push_back({r.Id, d.Id, r.Kart, r.NN, r.Kol, r.Cena, QVariant()});
                for (const QString& s : r.Sgtins)
                    marks.push_back({r.Id, QString(), s});
            }
        }
        f.Table("pr_nakl", kPrNakl, heads);
        f.Table("pr_tovar", kPrTovar, rows);
        f.Table("pr_t_m", kPrTM, marks);
        return f.Zip();
    }

    // Shows the stored incoming invoices as text, one line per row with parts divided by " | ", so
    // that whole states can be compared. The left joins keep an invoice without rows as one line.
    QStringList Docs()
    {
        // Quantity and balance are stored as numerator and denominator, a missing denominator
        // counting as 1. The cast stands before the division, so 3 over 2 reads as 1.5 and not as
        // a whole number.
        return Rows(db(), "select i.number_doc, i.doc_status, i.pay_deadline, i.date_shipping, i.stid, r.id, g.code, "
                          "cast(r.quantity as double precision) / coalesce(r.quantity_dnmr, 1), r.price, cast(r.balance as double precision) / coalesce(r.balance_dnmr, 1), "
                          "(select list(m.id || ':' || m.sgtin) from in_invoices_marks m where m.id_in_invoices_rows = r.id) "
                          "from in_invoices i left join in_invoices_rows r on r.id_in_invoices = i.id "
                          "left join goods g on g.id = r.id_goods order by i.number_doc, r.id");
    }

    TempDatabase m_db;
    std::vector<std::unique_ptr<PacketFiles>> m_files;
};

} // namespace

TEST_F(LoadBDEPacketTest, MergesIncomingInvoicesScenarioByScenario)
{
    const InDoc base{1, "П-1", {{11, "A1", 2, 10.123456, {"SG1"}}, {12, "B2", 1.5, 5}}};
    struct Step
    {
        const char* what;
        std::vector<InDoc> docs;
        QStringList expected;   // number | state | deadline | shipping | stid | row : code | qty | price | balance | marks
    };
    // Row ids and mark ids are shown as the first load gave them: kept rows keep theirs.
    LoadBDEPacket(db(), 7, InPacket({base}));
    const QStringList first = Docs();
    ASSERT_EQ(first.size(), 2) << first.join('\n').toStdString();
    EXPECT_TRUE(first[0].startsWith("П-1 | 1 | 2024-04-01 | 2024-03-02 | 7 | ")) << first[0].toStdString();
    // The price 10.123456 comes back as 10.1235, rounded to four places; the balance of a new row
    // equals its quantity.
    EXPECT_TRUE(first[0].contains(" | A1 | 2 | 10.1235 | 2 | ")) << first[0].toStdString();
    EXPECT_TRUE(first[0].endsWith(":SG1")) << first[0].toStdString();
    EXPECT_TRUE(first[1].contains(" | B2 | 1.5 | 5 | 1.5 | <null>")) << first[1].toStdString();
    // Part 5, counted from 0, is the row id: number, state, deadline, shipping date and stid come
    // before it.
    const QString rowA = first[0].section(" | ", 5, 5), rowB = first[1].section(" | ", 5, 5);
    // Docs() does not show sid, so it is read by itself to see that the header is left alone as
    // well.
    const QString sid = Rows(db(), "select sid from in_invoices").value(0);

    // The same packet again writes nothing.
    LoadBDEPacket(db(), 7, InPacket({base}));
    EXPECT_EQ(Docs(), first);
    EXPECT_EQ(Rows(db(), "select sid from in_invoices").value(0), sid);

    // One more row: inserted, the others keep their ids; the mark set of A1 replaced.
    InDoc more = base;
    more.Rows[0].Sgtins = {"SG2"};
    // The new row has the same goods as the first one, so the goods code cannot tell them apart.
    // The kept ids can, and the order by row id puts the new row last.
    more.Rows.push_back({13, "A1", 4, 1});
    LoadBDEPacket(db(), 7, InPacket({more}));
    QStringList now = Docs();
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ(now[0].section(" | ", 5, 5), rowA);
    EXPECT_TRUE(now[0].endsWith(":SG2"));
    EXPECT_EQ(now[1].section(" | ", 5, 5), rowB);
    EXPECT_TRUE(now[2].startsWith("П-1 | 1 | ")) << now[2].toStdString();

    // A row missing from the packet is deleted; a changed header is rewritten.
    InDoc less = more;
    // Takes out the B2 row, the second of three; the two A1 rows are left.
    less.Rows.erase(less.Rows.begin() + 1);
    less.Srok = QDate(2024, 5, 1);
    LoadBDEPacket(db(), 7, InPacket({less}));
    now = Docs();
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(now[0].section(" | ", 5, 5), rowA);
    EXPECT_TRUE(now[0].startsWith("П-1 | 1 | 2024-05-01 | ")) << now[0].toStdString();
    EXPECT_FALSE(now.join('\n').contains(" | B2 | "));
    // The state that the refused documents below must not touch.
    const QStringList kept = now;

    // Refused documents leave nothing; the next document still loads.
    Exec(db(), "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons) values ('2024-03-01', 'П-7', 5001, 8001)");
    // Inserted twice on purpose: the packet's П-7 then matches two stored invoices, none can be
    // chosen, and both must stay at state 0.
    Exec(db(), "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons) values ('2024-03-01', 'П-7', 5001, 8001)");
    // Four different reasons to refuse, with П-5 between them as the one that must load after
    // three refusals. Its last two values are the payment deadline and the shipping date that
    // means unshipped.
    const std::vector<InDoc> refused{
        {2, "П-2", {{21, "A1", 1, 1}, {22, "ZZ", 1, 1}}},             // unknown goods after a good row
        {3, "П-3", {{31, "A1", 1, 1}}, QStringLiteral("Х01")},        // basis letter
        {4, "П-7", {{41, "A1", 1, 1}}},                               // two stored matches
        {5, "П-5", {{51, "A1", 1, 1}}, QStringLiteral("В01"), QDate(2024, 4, 1), QDate(1000, 1, 1)},
        {-6, "П-6", {{61, "A1", 1, 1}}},                              // a reference invoice
    };
    LoadBDEPacket(db(), 7, InPacket(refused));
    now = Docs();
    // П-2 has a good row before the bad one, so its absence shows that a document is taken whole
    // or not at all.
    EXPECT_FALSE(now.join('\n').contains("П-2 |"));
    EXPECT_FALSE(now.join('\n').contains("П-3 |"));
    EXPECT_FALSE(now.join('\n').contains("П-6 |"));
    EXPECT_EQ(now.filter(QRegularExpression("^П-7 \\| 0 \\|")).size(), 2) << now.join('\n').toStdString();
    // Unshipped: 1000-01-01 stores no shipping date.
    EXPECT_EQ(now.filter(QRegularExpression("^П-5 \\| 1 \\| 2024-04-01 \\| <null> \\| 7 \\|")).size(), 1)
        << now.join('\n').toStdString();
    // Lines are sorted by number and П-1 comes first, so its two rows are the first two lines.
    EXPECT_EQ(now.mid(0, 2), kept);
}

TEST_F(LoadBDEPacketTest, OutgoingRowsLinkOnlyToIncomingRowsOfTheirGoodsAndBatch)
{
    const qint64 in = Insert(db(), "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons) "
                                   "values ('2024-02-01', 'П-1', 5001, 8001)");
    const qint64 card = Insert(db(), "insert into cards (id_goods) values (7001)");
    // The stored row to link to, made by hand with goods 7001, which is A1 in the packet.
    const qint64 row = Insert(db(), "insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity, "
                                    "quantity_dnmr, price) values (?, 7001, ?, 10, 1, 1)", {in, card});
    PacketFiles f;
    // Both records point to the same stored row through the last field, but 902 names goods B2
    // while the stored row is A1. The invoice number -1 marks them as rows of no invoice in this
    // packet.
    f.Table("pr_tovar", kPrTovar, {{901, -1, card, "A1", 1.0, 1.0, row}, {902, -1, card, "B2", 1.0, 1.0, row}});
    f.Table("rs_nakl", {{"ID", ftInteger}, {"osnov", ftString, 10}, {"sklad", ftInteger}, {"nomer", ftString, 20},
                        {"data", ftDate}, {"OTGRUSKA", ftDate}, {"Agent", ftInteger}},
            {{1, "Р01", 5, "Р-1", QDate(2024, 3, 5), QDate(1000, 1, 1), 9}});
    // The id_pr field leads to the pr_tovar record and from there to the stored row: 1 goes
    // through 901 and is linked, 2 goes through 902 and fails on the goods, 3 has id_pr 0 and no
    // source at all.
    f.Table("rs_tovar", {{"ID", ftInteger}, {"ID_NAKL", ftInteger}, {"NN", ftString, 20}, {"id_pr", ftInteger},
                         {"kol", ftFloat}, {"cena", ftFloat}},
            {{1, 1, "A1", 901, 1.0, 3.0}, {2, 1, "B2", 902, 1.0, 3.0}, {3, 1, "A1", 0, 2.0, 3.0}});
    f.Table("rs_t_m", {{"ID", ftInteger}, {"id_rs_tovar", ftInteger}, {"BARCODE", ftString, 50}},
            {{77, 1, "BC"}});
    // Joined to the mark by the common ID 77, which gives "BC/ok" in the result.
    f.Table("rs_t_mc", {{"ID", ftInteger}, {"GISMT_CHECKDATA", ftString, 50}}, {{77, "ok"}});
    LoadBDEPacket(db(), 7, f.Zip());
    // A link that does not fit is left null while its row is still loaded, so all three rows are
    // expected. Agent 9 comes out as organisation 9001.
    EXPECT_EQ(Rows(db(), "select i.number_doc, i.doc_status, i.date_shipping, i.id_orgs, i.name_org, g.code, r.id_in_invoices_rows, "
                         "(select list(m.barcode || '/' || m.gismt_checkdata) from out_invoices_marks m "
                         "where m.id_out_invoices_rows = r.id) from out_invoices i join out_invoices_rows r on "
                         "r.id_out_invoices = i.id join goods g on g.id = r.id_goods order by r.id"),
              (QStringList{QStringLiteral("Р-1 | 1 | <null> | 9001 | <null> | A1 | %1 | BC/ok").arg(row),
                           QStringLiteral("Р-1 | 1 | <null> | 9001 | <null> | B2 | <null> | <null>"),
                           QStringLiteral("Р-1 | 1 | <null> | 9001 | <null> | A1 | <null> | <null>")}));
}

TEST_F(LoadBDEPacketTest, BatchAttributesAndMarksOfCentralRows)
{
    const qint64 in = Insert(db(), "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons) "
                                   "values ('2024-02-01', 'П-1', 5001, 8001)");
    const qint64 card = Insert(db(), "insert into cards (id_goods, barcode) values (7001, 'OLD')");
    const qint64 row = Insert(db(), "insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity, "
                                    "quantity_dnmr, price) values (?, 7001, ?, 10, 1, 1)", {in, card});
    Exec(db(), "insert into in_invoices_marks (id_in_invoices_rows, sgtin) values (?, 'S1')", {row});
    PacketFiles f;
    // The packet holds the card id divided by 1000 as a whole number, just as storage 5001 appears
    // as 5.
    const qint64 kart = card / 1000;
    // Of the three records just the first may act: the second has no stored row (0.0), and the
    // third names goods B2 for a row of A1. Were either of them applied, the barcode would end as
    // X or Y.
    f.Table("cardattr", {{"id_extern", ftFloat}, {"NN", ftString, 20}, {"kart", ftInteger}, {"sklad", ftInteger},
                         {"BARCODE", ftString, 30}, {"srok", ftDate}},
            {{double(row), "A1", kart, 5, "NEW", QDate(2026, 1, 1)}, {0.0, "A1", kart, 5, "X", QVariant()},
             {double(row), "B2", kart, 5, "Y", QVariant()}});
    const std::vector<TPacketField> marks{{"ID", ftInteger}, {"ID_PR_TOVAR", ftInteger}, {"ID_EXTERN", ftFloat},
                                          {"DATA", ftDate}, {"NOMER", ftString, 20}, {"SKLAD", ftInteger},
                                          {"sgtin", ftString, 30}, {"barcode", ftString, 30}};
    f.Table("marks", marks,
            {{1, 1, double(row), QDate(2024, 2, 1), "П-1", 5, "S1", "other"},     // same SGTIN: found
             {2, 1, double(row), QDate(2024, 2, 1), "П-1", 5, "S2", QVariant()},  // added
             {3, 1, double(row), QDate(2024, 2, 2), "П-1", 5, "S3", QVariant()},  // date differs
             {4, 1, 0.0, QDate(2024, 2, 1), "П-1", 5, "S4", QVariant()}});        // no central row
    const QString zip = f.Zip();
    // A stop in the marks step keeps the committed batch attributes and no mark of the step.
    StopAt stop(6);
    EXPECT_THROW(LoadBDEPacket(db(), 7, zip, &stop), EAbort);
    EXPECT_EQ(Rows(db(), "select barcode, shelf_life from cards"), QStringList{"NEW | 2026-01-01"});
    EXPECT_EQ(Rows(db(), "select sgtin from in_invoices_marks order by id"), QStringList{"S1"});
    // Loading the same packet again after a stop must finish the work: the attributes stay as they
    // are and the missing mark is added once.
    LoadBDEPacket(db(), 7, zip);
    EXPECT_EQ(Rows(db(), "select barcode, shelf_life from cards"), QStringList{"NEW | 2026-01-01"});
    // S1 is not doubled although its record brings a different barcode, and S3 and S4 are refused.
    EXPECT_EQ(Rows(db(), "select sgtin from in_invoices_marks order by id"), (QStringList{"S1", "S2"}));
}

TEST_F(LoadBDEPacketTest, DamagedOrHostilePacketsChangeNothing)
{
    const QString good = InPacket({{1, "П-1", {{11, "A1", 2, 10}}}});
    QFile z(good);
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    const QByteArray bytes = z.readAll();
    z.close();
    PacketFiles f;
    QByteArray table;
    {
        // The last element of m_files belongs to the InPacket call above, so this is a readable
        // invoice table to build the other archives from.
        QFile t(m_files.back()->Folder() + "/pr_nakl.db");
        ASSERT_TRUE(t.open(QIODevice::ReadOnly));
        table = t.readAll();
    }
    const QString truncated = f.dir.path() + "/cut.zip";
    {
        QFile c(truncated);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        // A zip keeps its directory at the end, so the first half has entries but no directory.
        c.write(bytes.left(bytes.size() / 2));
    }
    // The readable table comes first and the climbing name second, so the whole list of entries
    // has to be judged before anything is taken from it.
    const QString climbing = f.RawZip({{"pr_nakl.db", table}, {"../x.db", "x"}});
    QFile::rename(climbing, f.dir.path() + "/climb.zip");
    // Here the bad entry stands first and names a full path, which would be written outside the
    // working folder if used as it is.
    const QString absolute = f.RawZip({{"/tmp/x56a_abs.db", "x"}, {"pr_nakl.db", table}});
    QFile::rename(absolute, f.dir.path() + "/abs.zip");
    const QString nested = f.RawZip({{"sub/pr_nakl.db", table}});
    QFile::rename(nested, f.dir.path() + "/nested.zip");
    // A table that would change a batch, beside one that does not read: nothing is written.
    const qint64 in = Insert(db(), "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons) "
                                   "values ('2024-02-01', 'П-0', 5001, 8001)");
    const qint64 card = Insert(db(), "insert into cards (id_goods, barcode) values (7001, 'OLD')");
    const qint64 row = Insert(db(), "insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity, "
                                    "quantity_dnmr, price) values (?, 7001, ?, 10, 1, 1)", {in, card});
    const QStringList before = Docs();
    PacketFiles attr;
    attr.Table("cardattr", {{"id_extern", ftFloat}, {"NN", ftString, 20}, {"kart", ftInteger}, {"sklad", ftInteger},
                            {"BARCODE", ftString, 30}},
               {{double(row), "A1", card / 1000, 5, "NEW"}});
    QFile a(attr.Folder() + "/cardattr.db");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    QByteArray broken = table;
    // Two bytes of 0xff make the record size 65535, which does not fit the table.
    broken.replace(0, 2, QByteArray("\xff\xff", 2));   // record size
    // The cardattr table is in order and would change the barcode to NEW. It must stay without
    // effect because pr_nakl beside it cannot be read.
    const QString unreadable = f.RawZip({{"cardattr.db", a.readAll()}, {"pr_nakl.db", broken}});
    QFile::rename(unreadable, f.dir.path() + "/bad.zip");
    for (const QString& name : {truncated, f.dir.path() + "/climb.zip", f.dir.path() + "/abs.zip",
                                f.dir.path() + "/nested.zip", f.dir.path() + "/bad.zip"}) {
        ASSERT_TRUE(QFile::exists(name)) << name.toStdString();
        try {
            LoadBDEPacket(db(), 7, name);
            ADD_FAILURE() << name.toStdString();
        } catch (const ExceptionLoadBDEPacket& e) {
            // A packet that was not found would be refused as well; this check makes sure that the
            // refusal comes from the content.
            EXPECT_NE(e.message(), QStringLiteral("Не найден файл пакета"));
        }
        EXPECT_EQ(Docs(), before) << name.toStdString();
    }
    // Docs() does not show barcodes, so the batch is checked separately.
    EXPECT_EQ(Rows(db(), "select barcode from cards"), QStringList{"OLD"});
    // The place where ../x.db would land from a working folder directly below the temporary one.
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/x.db"));
    EXPECT_FALSE(QFile::exists("/tmp/x56a_abs.db"));
    struct Case { int stid; QString file; QString message; };
    const Case cases[] = {
        {7, f.dir.path() + "/none.zip", QStringLiteral("Не найден файл пакета")},
        {1, good, QStringLiteral("Вместо STID торговой точки указан STID центральной базы")},
        {8, good, QStringLiteral("Данная торговая точка: 8 не может обслуживаться BDE-пакетами")},
    };
    for (const Case& c : cases) {
        try {
            // The packet is good in the last two cases, so the number of the point is the sole
            // reason for refusing it.
            LoadBDEPacket(db(), c.stid, c.file);
            ADD_FAILURE() << c.stid;
        } catch (const ExceptionLoadBDEPacket& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(Docs(), before);
}

// A row's number the books cannot hold (a price beyond money, places beyond an integer, a quantity
// beyond 64 bits, no number at all) refuses its document, the field named in the log; the other
// document of the packet loads. The table's float fields hold the numbers, or its text fields
// their texts; a Paradox float that is no number reads as no value.
TEST_F(LoadBDEPacketTest, NumbersTheBooksCannotHoldRefuseTheirDocument)
{
    // The last member applies to the pass with float fields. There nan and -inf read as no value
    // and the document loads, whereas in the text pass every one of the values is refused.
    struct Case { const char* field; const char* value; bool refusedAsFloat; };
    // 3e9 lies above 2147483647, the largest 32-bit integer, and 1e19 above about 9.22e18, the
    // largest 64-bit one. Each of the three fields is tried with its own limit.
    const Case cases[] = {
        {"cena", "1e15", true}, {"cena", "1e300", true}, {"cena", "-1e300", true}, {"cena", "-inf", false},
        {"cena", "nan", false}, {"em", "1e15", true}, {"em", "3e9", true}, {"em", "-1e300", true},
        {"em", "-inf", false}, {"em", "nan", false}, {"kol", "1e19", true}, {"kol", "1e300", true},
        {"kol", "-1e300", true}, {"kol", "-inf", false}, {"kol", "nan", false},
    };
    const QStringList names{"ID", "ID_NAKL", "KART", "NN", "kol", "cena", "em"};
    const QString logName = TLogFile(QStringLiteral("LoadBDEPacket")).Filename();
    int n = 0;
    for (const bool asText : {false, true}) {
        std::vector<TPacketField> fields;
        // The three number fields change between float and 20-character text with the pass; the
        // ids stay integers in both.
        for (const QString& name : names)
            fields.push_back({name, name == "NN" ? ftString : name.startsWith(u'I') || name == "KART" ? ftInteger
                                   : asText ? ftString : ftFloat, name == "NN" || asText ? 20 : 0});
        for (const Case& c : cases) {
            // Runs on through both passes, because the loaded documents stay in the database. Case
            // 3 has invoices 6 and 7 with rows 30 and 31, and the numbers Х-3 and Д-3, so no case
            // meets another's data.
            ++n;
            const QString what = QString::fromLatin1(c.field) + QStringLiteral(" = ") + QString::fromLatin1(c.value)
                                 + (asText ? QStringLiteral(" as text") : QStringLiteral(" as float"));
            const auto number = [&](double v) { return asText ? QVariant(QString::number(v)) : QVariant(v); };
            QVariantList bad{n * 10, n * 2, 0, "A1", number(2), number(3.5), number(1)};
            // The names stand in the same order as the values of a row, so an index into names is
            // also the place in bad: "cena" gives 5.
            const int at = int(names.indexOf(QString::fromLatin1(c.field)));
            bad[at] = asText ? QVariant(QString::fromLatin1(c.value)) : QVariant(QString::fromLatin1(c.value).toDouble());
            QVariantList good{n * 10 + 1, n * 2 + 1, 0, "A1", number(2), number(3.5), number(1)};
            PacketFiles& f = *m_files.emplace_back(std::make_unique<PacketFiles>());
            f.Table("pr_nakl", kPrNakl, {{n * 2, "В01", 5, QStringLiteral("Х-%1").arg(n), QDate(2024, 3, 1), QVariant(),
                                          QVariant(), 6},
                                         {n * 2 + 1, "В01", 5, QStringLiteral("Д-%1").arg(n), QDate(2024, 3, 1),
                                          QVariant(), QVariant(), 6}});
            f.Table("pr_tovar", fields, {bad, good});
            // The log grows from case to case, so just the part written after this position is
            // searched. A log that does not exist yet has size 0.
            const qint64 logged = QFileInfo(logName).size();
            LoadBDEPacket(db(), 7, f.Zip());
            const bool refused = asText || c.refusedAsFloat;
            // The bad invoice comes first in the packet, so a count of 1 also shows that its
            // refusal did not stop the load.
            EXPECT_EQ(Rows(db(), QStringLiteral("select count(*) from in_invoices where number_doc in ('Х-%1', 'Д-%1')")
                                     .arg(n)),
                      QStringList{refused ? "1" : "2"}) << what.toStdString();
            // The good document is checked by value too: cena 3.5, em 1 as place_cap and kol 2.
            EXPECT_EQ(Rows(db(), QStringLiteral("select r.price, r.place_cap, r.quantity from in_invoices i join "
                                                "in_invoices_rows r on r.id_in_invoices = i.id where i.number_doc = 'Д-%1'")
                                     .arg(n)),
                      QStringList{"3.5 | 1 | 2"}) << what.toStdString();
            QFile log(logName);
            ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << logName.toStdString();
            log.seek(logged);
            const QString text = QString::fromUtf8(log.readAll());
            // The log names the value as the field held it: the original characters in the text
            // pass, the number turned back into text in the float pass.
            const QString message = QStringLiteral("Ошибка: pr_tovar.%1 = %2: значение вне допустимого диапазона")
                                        .arg(c.field, asText ? QString::fromLatin1(c.value)
                                                             : QVariant(QString::fromLatin1(c.value).toDouble()).toString());
            // Works in both directions: a refused document must be logged, and a loaded one must
            // not leave this message.
            EXPECT_EQ(text.contains(message), refused) << what.toStdString() << " " << message.toStdString();
        }
    }
}
