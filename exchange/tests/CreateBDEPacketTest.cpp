// Building packets on a two-point fixture and loading them into a second database.
#include "BDEPacketTestSupport.h"

#include "core/Progress.h"
#include "exchange/r7CreateBDEPacketsUnit.h"
#include "platform/tables/Table.h"
#include "core/kmStringUtilsCodePage.h"
#include "services/NoticeHook.h"
#include "services/kmStringCrypt.h"

#include <QDate>

using namespace bdetest;

namespace {

// The tests share one seeded database, built once per suite, while the fixture object and its
// temporary folder are new for each test. A change that a test makes to s_a therefore stays for
// tests run after it, so a test that needs other rows should make its own TempDatabase, as the one
// with two thousand rows does.
class CreateBDEPacketTest : public ::testing::Test
{
protected:
    // Books goes before Fill because Fill's rows refer to storages, bases, counterparties and
    // goods by fixed ids, such as 5001 or 7001, that it does not insert itself.
    static void SetUpTestSuite()
    {
        s_a = new TempDatabase;
        Books(s_a->db());
        Fill(s_a->db());
    }
    static void TearDownTestSuite()
    {
        delete s_a;
        // Clearing the pointer lets a repeated run of the suite start from SetUpTestSuite again
        // without a dangling address.
        s_a = nullptr;
    }

    // Incoming invoices (one of January, one of March with two rows, a retail-check basis one),
    // outgoing ones (shipped, unshipped, a retail check), marks, and a row shipped from January.
    static void Fill(TFbDatabase& db)
    {
        // Dated before 1 February 2024, the start date of the delta test, so there this invoice
        // can only travel because a later document refers to one of its rows.
        const qint64 janDoc = Insert(db, "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs, "
                                         "date_shipping) values ('2024-01-10', 'П-0', 5001, 8001, 6001, '2024-01-10')");
        const qint64 janCard = Insert(db, "insert into cards (id_goods, seria) values (11001, 'S0')");
        s_janRow = Insert(db, "insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price) "
                              "values (?, 11001, ?, 5, 1, 3)", {janDoc, janCard});
        // A second January row that no outgoing row refers to. The delta test counts on it staying
        // behind when its sibling s_janRow is sent.
        Insert(db, "insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price) "
                   "values (?, 11001, ?, 1, 1, 3)", {janDoc, janCard});
        // The info_org and cash_session values are what the tests later look for in pr_dop and
        // cashprsn.
        s_inDoc = Insert(db, "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs, date_shipping, "
                             "info_org, cash_session) values ('2024-03-01', 'П-1', 5001, 8001, 6001, '2024-03-02', 'Кто', '77')");
        const qint64 card = Insert(db, "insert into cards (id_goods, seria, barcode, gtin, ismarking) "
                                       "values (7001, 'S1', '460', '0460', 1)");
        // The quantity is a fraction, 7 over 2, which the packet must carry as 3.5. The spaces
        // around the comment are there to show that it arrives trimmed.
        s_inRow = Insert(db, "insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price, "
                             "price_out, nds, comments) values (?, 7001, ?, 7, 2, 12.5, 20, 10, '  хорошо  ')", {s_inDoc, card});
        // This row has no card, so the packet is also built from a row whose card columns have
        // nothing to join to.
        Insert(db, "insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr, price) "
                   "values (?, 11001, 3, 1, 4)", {s_inDoc});
        Insert(db, "insert into in_invoices_marks (id_in_invoices_rows, sgtin, sent_type) values (?, 'SG1', 1)", {s_inRow});
        Insert(db, "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs) "
                   "values ('2024-03-01', 'П-2', 5001, 8001, 6001)");   // not shipped
        Insert(db, "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs, date_shipping) "
                   "values ('2024-03-01', 'П-9', 4001, 8001, 6001, '2024-03-01')");   // another storage
        s_outDoc = Insert(db, "insert into out_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs, "
                              "date_shipping, info_org) values ('2024-03-05', 'Р-1', 5001, 8002, 9001, '2024-03-05', 'Кто')");
        // Sold from March's incoming row, which is inside the delta period, so it needs no
        // reference invoice.
        const qint64 outRow = Insert(db, "insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, id_goods, "
                                         "quantity, quantity_dnmr, price, nds) values (?, ?, 7001, 1, 1, 30, 10)",
                                     {s_outDoc, s_inRow});
        // Sold from January's row. This link is what makes the delta packet bring January's
        // invoice along.
        Insert(db, "insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
                   "price) values (?, ?, 11001, 2, 1, 6)", {s_outDoc, s_janRow});
        Insert(db, "insert into out_invoices_marks (id_out_invoices_rows, barcode, sent_type) values (?, 'BC1', 2)", {outRow});
        Insert(db, "insert into out_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs, date_shipping) "
                   "values ('2024-03-05', 'Ч-1', 5001, 8003, 9001, '2024-03-05')");
        // Without date_shipping this invoice travels only when EXPORT_NOT_SHIPPED is set, which
        // raises the count of rs_nakl from 1 to 2.
        Insert(db, "insert into out_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs) "
                   "values ('2024-03-06', 'Р-2', 5001, 8002, 9001)");
        // The password is stored in the database's own encryption. The packet must hold it in
        // another form, so the test compares it with InvertBDEPassword of the same plain text.
        Exec(db, "insert into db_users (id, name, pass) values (77001, 'Кассир', ?)", {EncryptStr("ab", UserPasswordKey())});
        // Made in another database (its global id carries storage number 2): never sent back.
        Insert(db, "insert into out_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs, date_shipping, "
                   "id_global) values ('2024-03-05', 'Р-3', 5001, 8002, 9001, '2024-03-05', 123002)");
    }

    // Fills in trade point 7 and the folder "export" under the test's own directory where the
    // caller left them unset. The parameters come by value, so a caller may change its copy and
    // build again without inheriting these defaults. A nonzero STID passes through unchanged,
    // which the refusal test relies on for 1 and 8.
    QString Build(TBDEPacketParams p)
    {
        p.STID = p.STID ? p.STID : 7;
        if (p.ExportDir.isEmpty())
            p.ExportDir = out.path() + QStringLiteral("/export");
        return CreateBDEPacket(s_a->db(), p);
    }

    // The packet's tables, extracted.
    TBDEPacketTables Tables(const QString& zip)
    {
        const QString folder = out.path() + QStringLiteral("/x");
        // An earlier extraction is removed first, otherwise tables of a previous packet in the
        // same test could be read as part of this one.
        QDir(folder).removeRecursively();
        ExtractBDEPacket(zip, folder);
        TBDEPacketTables t;
        // Tables are keyed by file name without extension, so "rs_nakl.db" is found as
        // t["rs_nakl"].
        for (const QString& f : QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files))
            t.Set(QFileInfo(f).completeBaseName(), ReadPacketTable(folder + u'/' + f));
        return t;
    }

    static TempDatabase* s_a;
    // Ids returned by the database while Fill runs. Tests compare against these variables because
    // the generated values are not fixed in advance.
    static qint64 s_inDoc, s_inRow, s_janRow, s_outDoc;
    QTemporaryDir out;
};

TempDatabase* CreateBDEPacketTest::s_a = nullptr;
qint64 CreateBDEPacketTest::s_inDoc = 0;
qint64 CreateBDEPacketTest::s_inRow = 0;
qint64 CreateBDEPacketTest::s_janRow = 0;
qint64 CreateBDEPacketTest::s_outDoc = 0;

} // namespace

// Builds a packet with no start date and no id lists, then checks the selection of documents, the
// order and number of fields, and the conversion of single values. Row numbers in the checks
// depend on the order in which Fill wrote the documents.
TEST_F(CreateBDEPacketTest, WholePacketHoldsEveryTableInOrderWithItsFields)
{
    const QString zip = Build({});
    // Fatal, because an empty name means that no packet was made and everything below reads its
    // tables.
    ASSERT_FALSE(zip.isEmpty());
    EXPECT_TRUE(QFileInfo(zip).fileName().startsWith(QStringLiteral("OP_{")));
    EXPECT_TRUE(QFileInfo::exists(zip));
    // No temporary file may stay beside the finished packet in the export folder.
    EXPECT_TRUE(QDir(out.path() + "/export").entryList({"*.tmp"}, QDir::Files).isEmpty());
    const TBDEPacketTables t = Tables(zip);
    for (const char* name : {"rs_nakl", "rs_dop", "cashrssn", "cashrssn1", "rs_tovar", "rs_t_c", "rs_t_gf", "rs_t_m",
                             "pr_nakl", "pr_dop", "cashprsn", "cashprsn1", "pr_t_c", "pr_t_dpo", "pr_t_gtin", "pr_t_im",
                             "pr_t_io", "pr_t_isosu", "pr_tovar", "pr_t_m", "tovar", "TOVINFO", "agents", "s_agents",
                             "banks", "producer", "country", "osnov", "sertif", "users", "nn_group", "nn_gr1", "nn_gr7"})
        EXPECT_TRUE(t[name].Present()) << name;

    // Shipped, made in the central database, not a retail check.
    const TPacketTable& rs = t["rs_nakl"];
    // Of the four outgoing invoices that Fill writes only Р-1 qualifies: Ч-1 is a retail check,
    // Р-2 is unshipped and Р-3 carries the global id of another database.
    ASSERT_EQ(rs.Count(), 1);
    EXPECT_EQ(rs.Int(0, "ID"), s_outDoc);
    // Reference ids lose their last three digits in the packet: storage 5001 becomes 5 here, and
    // counterparty 9001 becomes 9 below.
    EXPECT_EQ(rs.Int(0, "SKLAD"), 5);
    EXPECT_EQ(rs.Int(0, "Agent"), 9);
    EXPECT_EQ(rs.Text(0, "OSNOV"), QStringLiteral("Р01"));
    // Positions are checked as well as names: these three must stand at indexes 16 to 18 of 34
    // fields, so inserting a field earlier breaks the test even if no name changes.
    EXPECT_EQ(rs.Fields.mid(16, 3), (QStringList{"ID_AGENT2", "CAST", "ID_S_AGENTS"}));
    EXPECT_EQ(rs.Fields.size(), 34);
    const TPacketTable& pr = t["pr_nakl"];
    EXPECT_EQ(pr.Fields.size(), 38);
    EXPECT_EQ(pr.Fields[14], QStringLiteral("AGENT1"));
    // January's and March's shipped invoices of the point; the unshipped one and the other
    // storage's are not sent.
    ASSERT_EQ(pr.Count(), 2);
    // January's invoice was written first and takes row 0, which leaves March's in row 1.
    EXPECT_EQ(pr.Int(1, "ID"), s_inDoc);
    EXPECT_EQ(pr.Int(1, "AGENT1"), 6);
    const TPacketTable& rows = t["pr_tovar"];
    EXPECT_EQ(rows.Fields.size(), 51);
    // Two rows from each of the two invoices. Row 2 is therefore the first March row, whose 7 over
    // 2 must read 3.5.
    ASSERT_EQ(rows.Count(), 4);
    EXPECT_DOUBLE_EQ(rows.Float(2, "KOL"), 3.5);
    EXPECT_EQ(t["pr_t_c"].Count(), 1);
    // Only the March row has a comment, and its two spaces on either side must be gone.
    EXPECT_EQ(t["pr_t_c"].Text(0, "comments"), QStringLiteral("хорошо"));
    EXPECT_EQ(t["pr_t_im"].Count(), 1);
    EXPECT_EQ(t["pr_t_gtin"].Text(0, "GTIN"), QStringLiteral("0460"));
    EXPECT_EQ(t["pr_dop"].Count(), 1);
    // The name is the invoice's info_org, "Кто", behind the prefix "Доп.".
    EXPECT_EQ(t["pr_dop"].Text(0, "Name"), QStringLiteral("Доп.Кто"));
    EXPECT_EQ(t["cashprsn"].Text(0, "CASHSESSION"), QStringLiteral("77"));
    EXPECT_EQ(t["pr_t_m"].Count(), 1);
    EXPECT_EQ(t["rs_t_m"].Text(0, "barcode"), QStringLiteral("BC1"));
    // Whole books; goods' free text by lines.
    EXPECT_EQ(t["tovar"].Count(), 2);
    EXPECT_EQ(t["tovar"].Fields.size(), 67);
    const TPacketTable& info = t["TOVINFO"];
    // One text of two lines becomes two records; the second line, "b", has ID 1.
    ASSERT_EQ(info.Count(), 2);
    EXPECT_EQ(info.Text(1, "INFO"), QStringLiteral("b"));
    EXPECT_EQ(info.Int(1, "ID"), 1);
    EXPECT_EQ(t["agents"].Fields.size(), 73);
    // The password in the legacy encoding, never in plain text.
    const TPacketTable& users = t["users"];
    // User 77001 appears as 77. The row is searched for because the table may hold other users,
    // and -1 marks that it was not found.
    int cashier = -1;
    for (int i = 0; i < users.Count(); ++i)
        if (users.Int(i, "ID") == 77)
            cashier = i;
    // Fatal, so that -1 is never used as a row number below.
    ASSERT_GE(cashier, 0);
    // The text is turned back into ANSI bytes because InvertBDEPassword gives bytes, not Unicode
    // text.
    EXPECT_EQ(StringToAnsi(users.Text(cashier, "Password")), InvertBDEPassword("ab"));
    // Every basis, the starter ones included.
    EXPECT_EQ(t["osnov"].Count(), Exec(s_a->db(), "select count(*) from doc_reasons").toInt());
}

// Opens the extracted tables through TTable instead of ReadPacketTable, because the declared type
// and size of a field are needed here rather than its values.
TEST_F(CreateBDEPacketTest, FieldTypesFollowTheirColumnsOrThePacket)
{
    const QString zip = Build({});
    const QString folder = out.path() + QStringLiteral("/types");
    ExtractBDEPacket(zip, folder);
    // A size of 0 means that the size is not compared for that field.
    struct Case { const char* table; const char* field; TFieldType type; int size; };
    const Case cases[] = {
        {"rs_nakl", "ID", ftInteger, 0},          // ids: long integers
        {"rs_nakl", "CAST", ftInteger, 0},
        {"rs_nakl", "Nacenka", ftFloat, 0},       // constant 0.0
        {"rs_nakl", "Okrugl", ftSmallint, 0},     // empty short integers
        {"rs_nakl", "otgruska", ftDate, 0},
        {"rs_nakl", "IDDOC1S", ftString, 1},
        {"rs_nakl", "NOMER", ftString, 50},       // VARCHAR(50)
        {"rs_nakl", "REGDT_CREATED", ftDateTime, 0},
        {"rs_nakl", "TimeDoc", ftTime, 0},
        {"pr_nakl", "info_preq", ftMemo, 0},      // longer than an alpha field holds
        {"pr_tovar", "KOL", ftFloat, 0},
        {"pr_tovar", "ID_EXTERN", ftFloat, 0},    // 64-bit integers become numbers
        {"rs_dop", "Value", ftString, 50},
    };
    for (const Case& c : cases) {
        TTable t;
        t.SetTableType(ttParadox);
        t.SetTableName(folder + u'/' + QString::fromLatin1(c.table) + QStringLiteral(".db"));
        t.SetReadOnly(true);
        t.Open();
        // The field belongs to the table object, so it is examined before Close and not kept for
        // the next case.
        const TField* f = t.FieldByName(QString::fromLatin1(c.field));
        EXPECT_EQ(f->DataType(), c.type) << c.table << "." << c.field;
        if (c.size) {
            EXPECT_EQ(f->Size(), c.size) << c.table << "." << c.field;
        }
        t.Close();
    }
}

// A start date turns the packet into a delta. Invoices before it are left out, except that an
// incoming row from which a sent outgoing row was sold comes along under its own invoice, with the
// invoice's id made negative to tell it from a normal one.
TEST_F(CreateBDEPacketTest, DeltaSendsReferenceInvoicesAndReferredBooks)
{
    TBDEPacketParams p;
    p.DateStart = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
    // Adds the unshipped invoices in both directions: Р-2 to the outgoing ones and П-2 to the
    // incoming ones.
    p.EXPORT_NOT_SHIPPED = true;
    const TBDEPacketTables t = Tables(Build(p));
    // The unshipped outgoing invoice travels now; a retail check never does.
    EXPECT_EQ(t["rs_nakl"].Count(), 2);
    // January's row that March's goods were shipped from: its invoice negated, only that row.
    const TPacketTable& pr = t["pr_nakl"];
    // П-1 and П-2 are inside the period, and January's П-0 follows as the reference. П-9 stays out
    // because it belongs to storage 4001.
    ASSERT_EQ(pr.Count(), 3);
    EXPECT_LT(pr.Int(2, "ID"), 0);
    const TPacketTable& rows = t["pr_tovar"];
    // Rows of a reference invoice are recognised by the negative ID_NAKL, the same negated id that
    // its header carries.
    int refRows = 0;
    for (int i = 0; i < rows.Count(); ++i)
        if (rows.Int(i, "ID_NAKL") < 0) {
            ++refRows;
            EXPECT_EQ(rows.Int(i, "ID"), s_janRow);
            EXPECT_EQ(rows.Int(i, "BAKS"), 0);
            // The value must be a stored zero and not an empty field, so its presence is checked
            // apart from its number.
            EXPECT_TRUE(rows.Value(i, "BAKS").isValid());
        }
    // January's invoice has two rows, but only s_janRow was sold from, so a count of 2 would mean
    // that the whole invoice was taken.
    EXPECT_EQ(refRows, 1);
    // Books changed after the start date or referred to: every row here is newer than 2024.
    EXPECT_EQ(t["tovar"].Count(), 2);
}

// Without a start date the packet can be narrowed by lists of ids, given as text.
TEST_F(CreateBDEPacketTest, IdListsNarrowTheSelectionAndRetailChecksNeverTravel)
{
    TBDEPacketParams p;
    p.OutInvoicesIDs = QString::number(s_outDoc);
    p.InInvoicesIDs = QString::number(s_inDoc);
    const TBDEPacketTables t = Tables(Build(p));
    EXPECT_EQ(t["rs_nakl"].Count(), 1);
    // The number of incoming invoices is left open; what matters is that the listed one comes
    // first.
    ASSERT_GE(t["pr_nakl"].Count(), 1);
    EXPECT_EQ(t["pr_nakl"].Int(0, "ID"), s_inDoc);
    // Text that is not a list of numbers must raise. Placed inside brackets in a condition, this
    // value would close them and match every row.
    p.OutInvoicesIDs = QStringLiteral("1) or (1=1");
    EXPECT_THROW(Build(p), ExceptionCreateBDEPacket);
}

// Both numbers are nonzero, so Build hands them over as they are. The messages are compared word
// for word because they tell the user which mistake was made.
TEST_F(CreateBDEPacketTest, RefusesTheCentralNumberAndPointsNotServed)
{
    struct Case { int stid; QString message; };
    const Case cases[] = {
        {1, QStringLiteral("Вместо STID торговой точки указан STID центральной базы")},
        {8, QStringLiteral("Данная торговая точка: 8 не может обслуживаться BDE-пакетами")},
    };
    for (const Case& c : cases) {
        TBDEPacketParams p;
        p.STID = c.stid;
        try {
            Build(p);
            // Reached only if Build returned normally, which counts as a failure for either
            // number.
            ADD_FAILURE() << c.stid;
        } catch (const ExceptionCreateBDEPacket& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The refusal must come before the export folder is created.
        EXPECT_FALSE(QDir(out.path() + "/export").exists());
    }
}

// Calls CreateBDEPacket directly, since Build has no argument for the progress object, and so sets
// the point and folder itself. A stop is not an error: the result is an empty name, without an
// exception.
TEST_F(CreateBDEPacketTest, AStopLeavesNoFiles)
{
    TBDEPacketParams p;
    p.ExportDir = out.path() + QStringLiteral("/export");
    p.STID = 7;
    StopAt stop(3);
    EXPECT_TRUE(CreateBDEPacket(s_a->db(), p, &stop).isEmpty());
    EXPECT_TRUE(QDir(p.ExportDir).entryList(QDir::Files).isEmpty());
}

TEST_F(CreateBDEPacketTest, AnExportFolderThatCannotBeWrittenRaises)
{
    // A file where the export folder should be: the packet cannot be copied, and the call says so
    // instead of returning a name.
    QFile blocker(out.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TBDEPacketParams p;
    p.ExportDir = blocker.fileName() + QStringLiteral("/export");
    EXPECT_THROW(Build(p), ExceptionCreateBDEPacket);
    // Nothing but the blocker may be left, so a failed copy must not drop the packet or its parts
    // in the parent folder.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"blocker"});
}

// Two thousand reference ids exceed the 1500 values that Firebird has long allowed in one IN list,
// so the selection has to work without listing them. The test uses a database of its own to keep
// these rows away from the shared one.
TEST_F(CreateBDEPacketTest, TwoThousandReferenceRowsTravelThroughTempIds)
{
    TempDatabase db;
    Books(db.db());
    const qint64 jan = Insert(db.db(), "insert into in_invoices (date_doc, number_doc, id_storage, id_doc_reasons, "
                                       "date_shipping) values ('2024-01-10', 'П-0', 5001, 8001, '2024-01-10')");
    const qint64 out = Insert(db.db(), "insert into out_invoices (date_doc, number_doc, id_storage, id_doc_reasons, "
                                       "date_shipping) values ('2024-03-05', 'Р-1', 5001, 8002, '2024-03-05')");
    // The block runs on the server and writes the pairs in one call. Each incoming row's id is
    // returned into R and used at once by the outgoing row, so each of the 2000 sales refers to a
    // different January row.
    Exec(db.db(), "execute block (J bigint = ?, O bigint = ?) as declare variable I integer = 0; declare variable R bigint; "
                  "begin while (I < 2000) do begin "
                  "insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr, price) "
                  "values (:J, 7001, 1, 1, 1) returning id into :R; "
                  "insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, price) "
                  "values (:O, :R, 7001, 1, 1, 2); I = I + 1; end end", {jan, out});
    TBDEPacketParams p;
    p.STID = 7;
    // The local invoice id is also named out and hides the fixture's folder, hence the explicit
    // this.
    p.ExportDir = this->out.path() + QStringLiteral("/big");
    p.DateStart = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
    const TBDEPacketTables t = Tables(CreateBDEPacket(db.db(), p));
    EXPECT_EQ(t["pr_tovar"].Count(), 2000);
    // All 2000 rows belong to one January invoice, so its negated header must appear once and not
    // once per row.
    EXPECT_EQ(t["pr_nakl"].Count(), 1);
    EXPECT_EQ(t["pr_nakl"].Int(0, "ID"), -jan);
}

// Sends the shared database's packet into a second database and compares what invoices mean, not
// their ids. It also changes doc_status in the shared database, which remains for tests run later.
TEST_F(CreateBDEPacketTest, PacketLoadedIntoASecondDatabaseGivesEqualInvoices)
{
    const QString zip = Build({});
    TempDatabase b;
    Books(b.db());
    // The point's number must match the one Build put into the packet, which is 7 by default.
    LoadBDEPacket(b.db(), 7, zip);
    // The quantity is compared as a quotient because the packet carries 3.5, not 7 over 2. Sorting
    // also by column 9, that quotient, settles the order of January's two rows, which share number
    // and goods and differ only in having 5 and 1.
    const QString inSql = QStringLiteral(
        "select i.date_doc, i.number_doc, i.id_storage, i.id_doc_reasons, i.id_orgs, i.date_shipping, i.doc_status, "
        "r.id_goods, cast(r.quantity as double precision) / coalesce(r.quantity_dnmr, 1), r.price, r.price_out, r.nds, trim(r.comments), "
        "(select list(m.sgtin) from in_invoices_marks m where m.id_in_invoices_rows = r.id) "
        "from in_invoices i join in_invoices_rows r on r.id_in_invoices = i.id "
        "where i.id_storage = 5001 and i.date_shipping is not null order by i.number_doc, r.id_goods, 9");
    // Invoice Р-3 would pass these conditions in the source, but it has no rows, so the inner join
    // drops it there. The packet never contained it either.
    const QString outSql = QStringLiteral(
        "select i.date_doc, i.number_doc, i.id_storage, i.id_doc_reasons, i.id_orgs, i.date_shipping, i.doc_status, "
        "r.id_goods, cast(r.quantity as double precision) / coalesce(r.quantity_dnmr, 1), r.price, r.nds, "
        "(select list(m.barcode) from out_invoices_marks m where m.id_out_invoices_rows = r.id) "
        "from out_invoices i join out_invoices_rows r on r.id_out_invoices = i.id "
        "where i.id_storage = 5001 and i.date_shipping is not null and i.id_doc_reasons = 8002 "
        "order by i.number_doc, r.id_goods");
    // The loaded invoices are expected to have status 1, so the source gets the same value before
    // the comparison. This comes after Build, so the packet was made from the untouched rows.
    Exec(s_a->db(), "update in_invoices set doc_status = 1");
    Exec(s_a->db(), "update out_invoices set doc_status = 1");
    const auto inA = Rows(s_a->db(), inSql), inB = Rows(b.db(), inSql);
    // The size is checked on the loaded side, because two empty results would also be equal. The
    // four are both rows of П-0 and both rows of П-1.
    EXPECT_EQ(inB.size(), 4);
    EXPECT_EQ(inA, inB);
    const auto outA = Rows(s_a->db(), outSql), outB = Rows(b.db(), outSql);
    // Both rows belong to Р-1, one sold from March's goods and one from January's.
    EXPECT_EQ(outB.size(), 2);
    EXPECT_EQ(outA, outB);
    // The trade point's number marks what the load wrote.
    EXPECT_EQ(SelectRows(b.db(), "select distinct stid from in_invoices").value(0).value(0).toInt(), 7);
}

// Rows of two invoices are written alternately, and the packet must list them by row id and not
// grouped by invoice.
TEST(CreateBDEPacketRows, RowsOfInvoicesWrittenInTurnTravelInTheOrderOfTheirIds)
{
    TempDatabase a;
    Books(a.db());
    auto doc = [&](const char* number) {
        return Insert(a.db(), QStringLiteral("insert into out_invoices (date_doc, number_doc, id_storage, id_doc_reasons, "
                                             "id_orgs, date_shipping) values ('2024-03-05', ?, 5001, 8002, 9001, "
                                             "'2024-03-05')"), {QString::fromUtf8(number)});
    };
    const qint64 first = doc("Р-1"), second = doc("Р-2");
    QList<qint64> ids;
    // The rows go to second, first, second, first, first. Grouped by invoice they would come out
    // as the 2nd, 4th, 5th, 1st and 3rd written, which the final comparison would catch. DocId
    // turns each database id into the form used in the packet.
    for (qint64 d : {second, first, second, first, first})
        ids << TBDEIdMap::DocId(Insert(a.db(), QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_goods, "
                                                              "quantity, quantity_dnmr, price) values (?, 7001, 1, 1, 5)"),
                                       {d}));
    QTemporaryDir out;
    TBDEPacketParams p;
    p.STID = 7;
    p.ExportDir = out.filePath(QStringLiteral("export"));
    const QString zip = CreateBDEPacket(a.db(), p);
    ExtractBDEPacket(zip, out.filePath(QStringLiteral("x")));
    const TPacketTable rows = ReadPacketTable(FindPacketTable(out.filePath(QStringLiteral("x")), QStringLiteral("rs_tovar")));
    QList<qint64> got;
    for (int r = 0; r < rows.Count(); ++r)
        got << rows.Int(r, "ID");
    EXPECT_EQ(got, ids);
}

TEST(CreateUpdatePackets, MakesNoPacketsAndSaysSo)
{
    QStringList notices;
    // The lambda writes to a local list, so the previous handler is put back before the checks and
    // before that list goes out of scope.
    const NoticeFunc before = SetNoticeFunc([&](const QString& msg, const QString&, int, int) { notices << msg; });
    CreateUpdatePackets(true);
    SetNoticeFunc(before);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Новых данных нет. Все обновления уже были отправлены.")});
    QStringList errors;
    // The count of packets is 0 and the error list stays empty, so having nothing to send is not
    // reported as a failure.
    EXPECT_EQ(GenerateUpdatePackets(errors), 0);
    EXPECT_TRUE(errors.isEmpty());
}
