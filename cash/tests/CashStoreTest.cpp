// Storing sold checks on a real database: every table a check writes, one transaction for all
// groups, a GUID stored once, and the local service's writer.
#include "cash/CashStore.h"
#include "cash/tests/CashFixture.h"

#include "cash/CashCheck.h"
#include "core/Exception.h"
#include "core/Variants.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QProcess>
#include <QTemporaryDir>
#include <thread>

namespace {

class CashStoreTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        for (const char* table : {"OUT_INVOICES_ROWS_GIFTS", "OUT_INVOICES_MARKS", "IN_PAYMENT_JOINS", "OUT_INVOICES_EGAIS",
                                  "DISCOUNT_COUPONS", "IN_PAYMENTS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        exec("delete from out_invoices");
        exec("insert into in_payments (id, date_doc, id_storage) values (501, current_date, 11)");
        exec("insert into in_payments (id, date_doc, id_storage) values (502, current_date, 11)");
        exec("insert into discount_coupons (id, guid) values (601, 'USED-COUPON')");
        check.OpenEmpty();
    }

    static qint64 count(const QString& sql) { return FIBQueryValue(sql, QVariantList{}, &db()).toLongLong(); }
    static QVariant value(const char* sql, const QVariantList& params = {})
    {
        return FIBQueryValue(QString::fromUtf8(sql), params, &db());
    }
    // Every row of a query, each a list of its values.
    static QVariantList rowsOf(const char* sql, const QVariantList& params)
    {
        TFbTransaction tr(&db());
        tr.setParams(false, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QString::fromUtf8(sql));
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.execute();
        QVariantList out;
        for (; !q.eof(); q.next())
            out << QVariant(q.row());
        return out;
    }

    void set(const char* field, const QVariant& v)
    {
        TDataSet* rows = check.TaThis();
        rows->Edit();
        rows->FieldByName(QString::fromLatin1(field))->SetAsVariant(v);
        rows->Post();
    }

    static TCashDocParams params()
    {
        TCashDocParams p;
        p.STORAGE = 11;
        p.DOCREASON = 0;
        p.PAYTYPE = 2;
        p.CASHSERIALNUMBER = QStringLiteral(" 0001 ");
        p.CASHNUMBERDOC = 17;
        p.CASHSIGNDOCFN = QStringLiteral("123456");
        return p;
    }

    TCashCheck check;
};

TEST_F(CashStoreTest, StoresRowsMarksGiftsPaymentLinksCouponsAndEgais)
{
    // Row 1: one package with one mark checked in the permissive mode; it earned the gift row 3.
    addRow(check, 91, 71, "1201", 100, 100, 1);
    set("MARKS_BARCODES", QStringLiteral("010460000000000121ABC"));
    set("GISMT_CHECKED", 1);
    set("GISMT_CHECKDATA", QStringLiteral(" {\"code\":0} "));
    const qint64 mainPrimary = check.TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt();
    // Row 2: one blister of ten with two marks and one SGTIN.
    addRow(check, 92, 72, "2001", 5, 5, 1, 10, 20);
    set("MARKS_BARCODES", QStringLiteral("MARK-A\r\nMARK-B"));
    set("MARKS_SGTIN", QStringLiteral("SGTIN-A"));
    // Row 3: the gift.
    addRow(check, 91, 71, "1201", 0, 100, 1);
    set("ID_GOODS_GIFTS", 33);
    const qint64 giftPrimary = check.TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt();
    check.TaThis()->First();
    set("IDPRIMARY_GIFT", giftPrimary);
    // Row 4: 3 packages, 2 of them paid by the client payment 501; the check pays with 502.
    addRow(check, 92, 72, "2001", 50, 50, 3, 1, 20);
    set("ID_PAYMENT", 501);
    set("DIVIDE_QUANTITY", 2);
    set("DIVIDE_QUANTITY_DNMR", 1);

    TCashDocParams p = params();
    p.ID_PAYMENT = 502;
    p.EGAISSIGN = QStringLiteral("SIGN");
    p.EGAISURL = QStringLiteral("https://check.example/1");
    p.EGAISCHEQUEDATA = QStringLiteral("<Cheque name=\"Чек\"/>");
    p.DSC_CP_GUID_GENERATED = QStringLiteral("NEW-COUPON");
    p.DSC_CP_T_ID_GENERATED = 3;
    p.DSC_CP_ID_USED = 601;
    TCashStoreOptions o;
    o.CheckGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    o.EgaisRtl = true;
    const TCashStoreResult r = SaveCashGroups(db(), {TCashStoreGroup{p, check.TaThis()}}, o);
    ASSERT_EQ(1, r.Invoices.size());
    EXPECT_FALSE(r.AlreadyStored);
    const qint64 inv = r.Invoices[0];

    EXPECT_EQ(QVariantList({1, 11, QStringLiteral("0001"), QStringLiteral("17"), 2, o.CheckGuid}),
              rowsOf("select doc_status, id_storage, cash_serial_num, cash_number_doc, cash_pay_type, check_guid "
                     "from out_invoices where id = :id", {inv}).value(0).toList());
    EXPECT_TRUE(value("select id_orgs from out_invoices where id = :id", {inv}).isNull());
    EXPECT_TRUE(value("select name_org from out_invoices where id = :id", {inv}).isNull());
    EXPECT_EQ(4, count(QStringLiteral("select count(*) from out_invoices_rows where id_out_invoices = %1").arg(inv)));
    // The trigger filled the row sums: 100 + 0.5 + 0 + 150.
    EXPECT_DOUBLE_EQ(250.5, value("select sum(summary_price) from out_invoices_rows where id_out_invoices = :id", {inv}).toDouble());

    // Marks: quantity only for a row other than one whole package; the second SGTIN missing.
    const QVariantList marks = rowsOf(
        "select m.barcode, m.sgtin, m.quantity, m.quantity_dnmr, cast(m.gismt_checkdata as varchar(100)) "
        "from out_invoices_marks m join out_invoices_rows r on r.id = m.id_out_invoices_rows "
        "where r.id_out_invoices = :id order by m.barcode", {inv});
    ASSERT_EQ(3, marks.size());
    EXPECT_EQ(QVariantList({QStringLiteral("010460000000000121ABC"), VarNull(), VarNull(), VarNull(),
                            QStringLiteral("{\"code\":0}")}), marks[0].toList());
    EXPECT_EQ(QVariantList({QStringLiteral("MARK-A"), QStringLiteral("SGTIN-A"), 1, 10, VarNull()}), marks[1].toList());
    EXPECT_EQ(QVariantList({QStringLiteral("MARK-B"), VarNull(), 1, 10, VarNull()}), marks[2].toList());

    // The gift link joins the stored rows.
    EXPECT_EQ(1, count(QStringLiteral("select count(*) from out_invoices_rows_gifts g join out_invoices_rows p on "
                                      "p.id = g.id_out_invoices_rows_parent join out_invoices_rows c on c.id = "
                                      "g.id_out_invoices_rows where g.id_goods_gifts = 33 and p.price = 100 and "
                                      "c.price = 0 and p.id_out_invoices = %1").arg(inv)));
    // Payment links: the divided 2 to the row's payment, the rest 1 to the check's; every other
    // row wholly to the check's.
    const QVariantList links = rowsOf(
        "select j.id_in_payments, j.quantity, j.quantity_dnmr from in_payment_joins j join out_invoices_rows r on "
        "r.id = j.id_out_invoices_rows where r.id_out_invoices = :id and r.price = 50 order by 1", {inv});
    EXPECT_EQ(QVariantList({QVariantList({501, 2, VarNull()}), QVariantList({502, 1, VarNull()})}), links);
    EXPECT_EQ(4, count(QStringLiteral("select count(*) from in_payment_joins where id_in_payments = 502")));

    // Coupons: the issued one with the header, the used one marked.
    EXPECT_EQ(inv, value("select id_out_invoices_generated from discount_coupons where guid = 'NEW-COUPON'").toLongLong());
    EXPECT_EQ(inv, value("select id_out_invoices_used from discount_coupons where id = 601").toLongLong());
    // ID_NEW of each row holds its stored id.
    check.TaThis()->First();
    EXPECT_EQ(inv, value("select id_out_invoices from out_invoices_rows where id = :id",
                         {check.TaThis()->FieldByName(QStringLiteral("ID_NEW"))->AsLargeInt()}).toLongLong());

    // PACKDATA opens with unzip and holds the cheque in UTF-8.
    const QByteArray zip = value("select packdata from out_invoices_egais where id = :id", {inv}).toByteArray();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("p.zip")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(zip);
    f.close();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), f.fileName(), QStringLiteral("Cheque.xml")});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(0, unzip.exitCode());
    EXPECT_EQ(p.EGAISCHEQUEDATA, QString::fromUtf8(unzip.readAllStandardOutput()));
    Q_UNUSED(mainPrimary);
}

TEST_F(CashStoreTest, GroupsShareOneTransactionAndAGuidIsStoredOnce)
{
    addRow(check, 91, 71, "1201", 100, 100, 1);
    TClientDataSet second;
    addRow(check, 92, 72, "2001", 50, 50, 1, 1, 20);
    TCashDocParams p1 = params(), p2 = params();
    p1.DOCREASON = 0;
    p2.ID_PAYMENT = 999; // no such payment: the second group fails on its link
    p1.DSC_CP_GUID_GENERATED = QStringLiteral("EARLY-COUPON");
    TCashStoreOptions o;
    o.CheckGuid = QStringLiteral("G-1");
    EXPECT_THROW(SaveCashGroups(db(), {TCashStoreGroup{p1, check.TaThis()}, TCashStoreGroup{p2, check.TaThis()}}, o),
                 Exception);
    // Nothing of the first group (nor its coupon) stayed.
    EXPECT_EQ(0, count(QStringLiteral("select count(*) from out_invoices")));
    EXPECT_EQ(0, count(QStringLiteral("select count(*) from discount_coupons where guid = 'EARLY-COUPON'")));

    p2.ID_PAYMENT = 0;
    const TCashStoreResult first =
        SaveCashGroups(db(), {TCashStoreGroup{p1, check.TaThis()}, TCashStoreGroup{p2, check.TaThis()}}, o);
    EXPECT_EQ(2, first.Invoices.size());
    const TCashStoreResult again =
        SaveCashGroups(db(), {TCashStoreGroup{p1, check.TaThis()}, TCashStoreGroup{p2, check.TaThis()}}, o);
    EXPECT_TRUE(again.AlreadyStored);
    EXPECT_EQ(first.Invoices.mid(0, 1), again.Invoices);
    EXPECT_EQ(2, count(QStringLiteral("select count(*) from out_invoices")));
    EXPECT_EQ(1, count(QStringLiteral("select count(*) from out_invoices where check_guid = 'G-1'")));
}

TEST_F(CashStoreTest, LocalServiceWriterStoresAGroupForItsUser)
{
    addRow(check, 91, 71, "1201", 100, 100, 2);
    TCashDocParams p = params();
    p.NAME_ORG_TO = QStringLiteral("  Иванов ");
    p.ID_DB_USER = 0;
    TCashDocWriter writer(dm.get());
    const TCashDocResult r = writer.SaveCashDoc(*check.TaThis(), p);
    ASSERT_NE(0, r.ID_INVOICE);
    EXPECT_EQ(QStringLiteral("Иванов"), value("select name_org from out_invoices where id = :id", {r.ID_INVOICE}).toString());
    EXPECT_TRUE(value("select check_guid from out_invoices where id = :id", {r.ID_INVOICE}).isNull());
}

// A check the service is sent again (its answer lost) is stored once and answers the first invoice.
TEST_F(CashStoreTest, LocalServiceWriterStoresACheckOnceForItsGuid)
{
    addRow(check, 91, 71, "1201", 100, 100, 2);
    TCashDocParams p = params();
    p.CHECK_GUID = QStringLiteral("{HTTP-1}");
    TCashDocWriter writer(dm.get());
    const TCashDocResult first = writer.SaveCashDoc(*check.TaThis(), p);
    const TCashDocResult again = writer.SaveCashDoc(*check.TaThis(), p);
    ASSERT_NE(0, first.ID_INVOICE);
    EXPECT_EQ(first.ID_INVOICE, again.ID_INVOICE);
    EXPECT_EQ(1, count(QStringLiteral("select count(*) from out_invoices")));
    EXPECT_EQ(QStringLiteral("{HTTP-1}"), value("select check_guid from out_invoices where id = :id", {first.ID_INVOICE}).toString());
}

// The rule on negative stock holds at the store, in its transaction, against the balance as it is
// then: the stored balance with what other sales left pending. Batch 91 holds 5 and another sale of
// 3 is pending (its balances not applied yet).
TEST_F(CashStoreTest, ABatchLeftBelowZeroIsRefusedOrCountedAtTheStore)
{
    exec("insert into out_invoices (id, date_doc, id_storage, doc_status) values (701, current_date, 11, 1)");
    exec("insert into out_invoices_rows (id_out_invoices, id_goods, id_in_invoices_rows, quantity) values (701, 71, 91, 3)");
    struct Case
    {
        qint64 quantity;
        bool forbidden;
        int negative;        // batches counted below zero; -1: refused
    };
    const Case cases[] = {{2, true, 0}, {3, true, -1}, {3, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 of 2 left, %2").arg(c.quantity).arg(c.forbidden ? "forbidden" : "allowed").toStdString());
        exec("delete from out_invoices where id <> 701");
        check.Close();
        check.OpenEmpty();
        addRow(check, 91, 71, "1201", 100, 100, c.quantity);
        TCashStoreOptions o;
        o.CannotMinusOstat = c.forbidden;
        if (c.negative < 0) {
            try {
                SaveCashGroups(db(), {TCashStoreGroup{params(), check.TaThis()}}, o);
                ADD_FAILURE() << "stored";
            } catch (const Exception& e) {
                EXPECT_EQ(QStringLiteral("Сохранение чека розницы: Запрещены отрицательные остатки! Партия ID=91 "
                                         "(Товар 1201): остаток 2, в чеке 3"),
                          e.message());
            }
            EXPECT_EQ(1, count(QStringLiteral("select count(*) from out_invoices")));
            EXPECT_EQ(2, value("select balance from get_balances(91, null, 1)").toLongLong());
            continue;
        }
        const TCashStoreResult r = SaveCashGroups(db(), {TCashStoreGroup{params(), check.TaThis()}}, o);
        EXPECT_EQ(1, r.Invoices.size());
        EXPECT_EQ(c.negative, r.NegativeBalance);
        EXPECT_EQ(2 - c.quantity, value("select balance from get_balances(91, null, 1)").toLongLong());
    }
}

// Two desks store a sale of 3 from the 5 of batch 91 at the same instant, each on its own
// connection: the second is stored after the first and refused, whichever comes first.
TEST_F(CashStoreTest, TwoSalesOfOneBatchAtOnceAreStoredOneAfterTheOther)
{
    std::unique_ptr<TFbDatabase> holder = database().connect();
    TFbTransaction hold(holder.get());
    hold.setParams(true, false, false);
    hold.start();
    // Both sales wait for this lock, and go on together once it ends.
    TFbQuery lock(&hold);
    lock.setSQL(QStringLiteral("select id from in_invoices_rows where id = 91 with lock"));
    lock.execute();
    ASSERT_FALSE(lock.eof());
    TCashCheck checks[2];
    QString outcome[2];
    std::vector<std::thread> desks;
    for (int i = 0; i < 2; ++i) {
        checks[i].OpenEmpty();
        addRow(checks[i], 91, 71, "1201", 100, 100, 3);
    }
    for (int i = 0; i < 2; ++i) {
        desks.emplace_back([&, i] {
            std::unique_ptr<TFbDatabase> own = database().connect();
            TCashStoreOptions o;
            o.CannotMinusOstat = true;
            TCashDocParams p = params();
            p.CASHNUMBERDOC = 100 + i;
            try {
                SaveCashGroups(*own, {TCashStoreGroup{p, checks[i].TaThis()}}, o);
                outcome[i] = QStringLiteral("stored");
            } catch (const Exception& e) {
                outcome[i] = e.message();
            }
            own->disconnect();
        });
    }
    QThread::msleep(300);
    lock.close();
    hold.commit();
    for (std::thread& t : desks)
        t.join();
    const QString refused = QStringLiteral("Сохранение чека розницы: Запрещены отрицательные остатки! Партия ID=91 "
                                           "(Товар 1201): остаток 2, в чеке 3");
    EXPECT_TRUE((outcome[0] == QStringLiteral("stored") && outcome[1] == refused) ||
                (outcome[1] == QStringLiteral("stored") && outcome[0] == refused))
        << outcome[0].toStdString() << " / " << outcome[1].toStdString();
    EXPECT_EQ(1, count(QStringLiteral("select count(*) from out_invoices")));
    EXPECT_EQ(2, value("select balance from get_balances(91, null, 1)").toLongLong());
}

} // namespace
