// The local service's /SAVECASHDOC through the cash desk's check writer as the program registers
// it: a check sent again with its GUID, or several times at once, is stored once with its rows and
// takes its goods from stock once; wrong references and quantities are refused before anything is
// written. And, on a real Firebird server, a table of checks that are not true of the pharmacy's
// books, each refused with its words and nothing stored. The checks are sent as a client sends
// them: rows in the layout of the cash window's check. And eight workstations selling through
// their services at once: nothing left pending without a hand, every balance as the documents say.
#include "cash/CashCheck.h"
#include "cash/CashStore.h"
#include "datamodule/DBMainUnitStock.h"
#include "datamodule/DBMainUnitStockApply.h"
#include "datamodule/tests/DMHttpServerTest.h"

#include "core/ScopedValue.h"
#include "dbkit/kmFib.h"
#include "testkit/FirebirdServer.h"
#include "testkit/PumpUntil.h"
#include "testkit/StockBalances.h"
#include "testkit/TestPeer.h"
#include "platform/dataset/Field.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <iostream>
#include <thread>

namespace {

// A check's row as a client sends it: its batch (0: none), goods, quantity, price and marks.
struct TBookRow
{
    TBookRow(qint64 Goods = 5, qint64 Batch = 3000000100LL, double Quantity = 1, qint64 Denominator = 1,
             double Price = 12.5, const QString& Marks = QString())
        : goods(Goods), batch(Batch), quantity(Quantity), denominator(Denominator), price(Price), marks(Marks)
    {
    }
    qint64 goods, batch;
    double quantity;
    qint64 denominator;
    double price;
    QString marks;
};

// The check's rows as the cash window keeps them, in a packet.
QString cashPacket(const QList<TBookRow>& Rows)
{
    TCashCheck check;
    check.OpenEmpty();
    TDataSet* t = check.TaThis();
    // The client's rows as they are, even those the cash window would not take.
    check.DisableBeforePost();
    for (const TBookRow& r : Rows) {
        t->Append();
        if (r.batch != 0)
            t->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(r.batch);
        if (r.goods != 0)
            t->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(r.goods);
        t->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Товар %1").arg(r.goods));
        t->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(r.price));
        t->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(qint64(r.quantity));
        t->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsLargeInt(r.denominator);
        t->FieldByName(QStringLiteral("NDS"))->SetAsInteger(10);
        if (!r.marks.isEmpty())
            t->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(r.marks);
        t->Post();
    }
    check.EnableBeforePost();
    return DataSetToBase64(t);
}

QList<TBookRow> bookRows(const QList<TCheckRow>& Rows)
{
    QList<TBookRow> out;
    for (const TCheckRow& r : Rows)
        out << TBookRow{r.goods, r.batch, r.quantity, r.denominator};
    return out;
}

class CashServiceDocTest : public DMHttpServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(appFolder.isValid());
        exeName = std::make_unique<TScopedSetting<QString>>(SetAppExeFileName, appFolder.filePath(QStringLiteral("ostprice")));
        // The workstation's settings are read at the program's start, on the main thread, long
        // before the service takes its first check.
        AppIniFile();
        DMHttpServerTest::SetUp();
        // What the checks of another test left, before the references they point to go.
        clear({QStringLiteral("in_payment_joins"), QStringLiteral("out_invoices_rows_gifts"), QStringLiteral("out_invoices_egais")});
        addCheckReferences();
        clear({QStringLiteral("goods_reg_curr"), QStringLiteral("goods_registries")});
        // 10 packages of each batch in stock, on the storage and in all.
        exec(QStringLiteral("update in_invoices_rows set quantity_dnmr = 1, balance = quantity, balance_dnmr = 1"));
        exec(QStringLiteral("delete from goods_reg_curr"));
        for (const QVariantList& r : QList<QVariantList>{{5, 100}, {5, QVariant()}, {6, 100}, {6, QVariant()}})
            exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (?, ?, 10, 1)"), r);
    }
    void TearDown() override
    {
        DMHttpServerTest::TearDown();
        FreeAppIniFile();
        exeName.reset();
    }

    static QString cashBody(const QString& Extra = QString(), const QList<TCheckRow>& Rows = {TCheckRow()})
    {
        return QStringLiteral("{\"DataSet\":\"%1\",\"STORAGE\":100%2}").arg(cashPacket(bookRows(Rows)), Extra);
    }
    TAnswer save(const QString& Body) const { return call(QStringLiteral("/SAVECASHDOC"), Body); }

    static qint64 stored() { return value(QStringLiteral("select count(*) from out_invoices")).toLongLong(); }
    // "goods|batch|quantity/denominator|price" of each stored row of the invoice, in order.
    static QStringList rowsOf(qint64 Invoice)
    {
        QStringList out;
        const QList<QVariantList> rows = SelectRows(
            db(), QStringLiteral("select id_goods, coalesce(id_in_invoices_rows, 0), quantity, coalesce(quantity_dnmr, 1), "
                                 "price from out_invoices_rows where id_out_invoices = %1 order by id")
                      .arg(Invoice));
        for (const QVariantList& r : rows)
            out << QStringLiteral("%1|%2|%3/%4|%5")
                       .arg(r[0].toLongLong())
                       .arg(r[1].toLongLong())
                       .arg(r[2].toLongLong())
                       .arg(r[3].toLongLong())
                       .arg(r[4].toDouble());
        return out;
    }
    // What is left of batch 3000000100 and of its goods on the storage and in all, "n/d" each.
    static QStringList stockOfGoods5()
    {
        const auto rational = [](const QVariantList& v) {
            return QStringLiteral("%1/%2").arg(v.value(0).toLongLong()).arg(v.value(1).toLongLong());
        };
        return {rational(FIBQueryValues(QStringLiteral("select balance, balance_dnmr from in_invoices_rows where id = 3000000100"),
                                        {}, &db())),
                rational(FIBQueryValues(QStringLiteral("select balance, balance_dnmr from goods_registries "
                                                       "where id_goods = 5 and id_storage = 100"),
                                        {}, &db())),
                rational(FIBQueryValues(QStringLiteral("select balance, balance_dnmr from goods_registries "
                                                       "where id_goods = 5 and id_storage is null"),
                                        {}, &db()))};
    }
    static QStringList stock(const char* Batch, const char* Storage, const char* All)
    {
        return {QString::fromLatin1(Batch), QString::fromLatin1(Storage), QString::fromLatin1(All)};
    }

    QTemporaryDir appFolder;
    std::unique_ptr<TScopedSetting<QString>> exeName;
    TCashDocWriter writer;
    const TRegistration<ICashDocWriter> writerRegistration{&writer};
};

TEST_F(CashServiceDocTest, ACheckSentAgainIsStoredOnceAndAnswersTheFirstResult)
{
    const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const QString body = cashBody(QStringLiteral(",\"CHECK_GUID\":\"%1\"").arg(guid));
    const TAnswer first = save(body);
    const qint64 id = first.json().value(QStringLiteral("ID_INVOICE")).toString().toLongLong();
    ASSERT_NE(id, 0) << first.body.toStdString();
    EXPECT_EQ(first.body, QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ID_INVOICE\":\"%1\"}").arg(id));
    EXPECT_EQ(save(body).body, first.body);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(value(QStringLiteral("select check_guid from out_invoices where id = ?"), {id}).toString(), guid);
    EXPECT_EQ(value(QStringLiteral("select id_storage from out_invoices where id = ?"), {id}).toLongLong(), 100);
    EXPECT_EQ(value(QStringLiteral("select doc_status from out_invoices where id = ?"), {id}).toInt(), 1);
    EXPECT_EQ(rowsOf(id), QStringList{QStringLiteral("5|3000000100|1/1|12.5")});
    EXPECT_EQ(stockOfGoods5(), stock("9/1", "9/1", "9/1"));

    // Sent at once from several connections: one stored, every answer the same, stock taken once.
    const QString twin = cashBody(QStringLiteral(",\"CHECK_GUID\":\"G-TWIN\""), {TCheckRow{5, 3000000100LL, 2, 1}});
    std::vector<QString> answers(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { answers[size_t(t)] = save(twin).body; });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_invoices where check_guid = 'G-TWIN'")).toLongLong(), 1);
    const qint64 twinId = value(QStringLiteral("select id from out_invoices where check_guid = 'G-TWIN'")).toLongLong();
    for (const QString& a : answers)
        EXPECT_EQ(a, QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ID_INVOICE\":\"%1\"}").arg(twinId));
    EXPECT_EQ(rowsOf(twinId), QStringList{QStringLiteral("5|3000000100|2/1|12.5")});
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_invoices_rows")).toLongLong(), 2);
    EXPECT_EQ(stockOfGoods5(), stock("7/1", "7/1", "7/1"));

    // Without a GUID every check is a new one.
    save(cashBody());
    save(cashBody());
    EXPECT_EQ(stored(), 4);
    EXPECT_EQ(stockOfGoods5(), stock("5/1", "5/1", "5/1"));
    EXPECT_EQ(save(cashBody(QStringLiteral(",\"CHECK_GUID\":\"%1\"").arg(QString(39, u'x')))).text(),
              QStringLiteral("CHECK_GUID в запросе JSON длиннее 38 символов"));
    EXPECT_EQ(stored(), 4);
}

TEST_F(CashServiceDocTest, ReferencesAndQuantitiesAreCheckedBeforeAnythingIsWritten)
{
    struct Case
    {
        QString body, text;
    };
    const TCheckRow good;
    const QList<Case> cases{
        {QStringLiteral("{\"DataSet\":\"%1\"}").arg(cashPacket(bookRows({good}))), QStringLiteral("Не указан склад (STORAGE) в запросе JSON")},
        {QStringLiteral("{\"DataSet\":\"%1\",\"STORAGE\":999}").arg(cashPacket(bookRows({good}))), QStringLiteral("Склад с ID=999 не найден")},
        {cashBody(QStringLiteral(",\"DOCREASON\":999")), QStringLiteral("Основание документа с ID=999 не найдено")},
        {cashBody(QStringLiteral(",\"ID_ORG_TO\":999")), QStringLiteral("Покупатель с ID=999 не найден")},
        {cashBody(QStringLiteral(",\"DSC_CP_ID_USED\":999")), QStringLiteral("Дисконтный купон с ID=999 не найден")},
        {cashBody(QStringLiteral(",\"DSC_CP_T_ID_GENERATED\":999")), QStringLiteral("Тип дисконтного купона с ID=999 не найден")},
        {cashBody(QStringLiteral(",\"ID_PAYMENT\":999")), QStringLiteral("Платёж с ID=999 не найден")},
        {cashBody({}, {TCheckRow{999, 0, 1, 1}}), QStringLiteral("Строка 1 чека: товар с ID=999 не найден")},
        {cashBody({}, {TCheckRow{0, 0, 1, 1}}), QStringLiteral("Строка 1 чека: не указан товар (ID_GOODS)")},
        {cashBody({}, {good, TCheckRow{6, 999, 1, 1}}), QStringLiteral("Строка 2 чека: партия с ID=999 не найдена")},
        {cashBody({}, {TCheckRow{5, 3000000101LL, 1, 1}}),
         QStringLiteral("Строка 1 чека: партия с ID=3000000101 относится к другому товару")},
        {cashBody({}, {TCheckRow{5, 3000000100LL, -5, 1}}), QStringLiteral("Строка 1 чека: количество должно быть больше нуля")},
        {cashBody({}, {TCheckRow{5, 3000000100LL, 0, 1}}), QStringLiteral("Строка 1 чека: количество должно быть больше нуля")},
        {cashBody({}, {TCheckRow{5, 3000000100LL, 1, 0}}),
         QStringLiteral("Строка 1 чека: знаменатель количества должен быть больше нуля")},
    };
    for (const Case& c : cases) {
        const TAnswer a = save(c.body);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.text(), c.text);
    }
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_invoices_rows")).toLongLong(), 0);
    EXPECT_EQ(stockOfGoods5(), stock("10/1", "10/1", "10/1"));

    // Every reference there, a tenth of a pack and a row without a batch: stored with all of them.
    const TAnswer ok = save(cashBody(QStringLiteral(",\"DOCREASON\":1,\"ID_ORG_TO\":100,\"DSC_CP_ID_USED\":601,"
                                                    "\"DSC_CP_T_ID_GENERATED\":701,\"ID_PAYMENT\":801"),
                                     {TCheckRow{5, 3000000100LL, 1, 10}, TCheckRow{6, 0, 2, 1}}));
    EXPECT_EQ(ok.json().value(QStringLiteral("RESULT")).toString(), QStringLiteral("SUCCESS")) << ok.body.toStdString();
    const qint64 id = ok.json().value(QStringLiteral("ID_INVOICE")).toString().toLongLong();
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(value(QStringLiteral("select id_doc_reasons from out_invoices where id = ?"), {id}).toLongLong(), 1);
    EXPECT_EQ(value(QStringLiteral("select id_orgs from out_invoices where id = ?"), {id}).toLongLong(), 100);
    EXPECT_EQ(rowsOf(id), (QStringList{QStringLiteral("5|3000000100|1/10|12.5"), QStringLiteral("6|0|2/1|12.5")}));
    EXPECT_EQ(value(QStringLiteral("select id_out_invoices_used from discount_coupons where id = 601")).toLongLong(), id);
    EXPECT_EQ(value(QStringLiteral("select count(*) from in_payment_joins where id_in_payments = 801")).toLongLong(), 2);
    EXPECT_EQ(stockOfGoods5(), stock("99/10", "99/10", "99/10"));
    // Stock is kept by batches: the row without one takes nothing from it.
    EXPECT_EQ(value(QStringLiteral("select balance from goods_registries where id_goods = 6 and id_storage = 100")).toLongLong(), 10);
}

// A workstation of the pharmacy on a books database of a real Firebird server: its settings in
// Folder, its data module connected as SYSDBA, its local service on a port the system gives, and
// the program's check writer; the cashier logs in to the service.
struct TServiceWorkstation
{
    TServiceWorkstation(const QString& Database, const QString& Folder)
        : exeName(SetAppExeFileName, QDir(Folder).filePath(QStringLiteral("ostprice")))
    {
        AppIniFile();
        host.Rights.insert(10, QStringLiteral("OPER:CASH_INVOICES"));
        host.Ini.WriteString(QStringLiteral("httpserver"), QStringLiteral("Active"), QStringLiteral("1"));
        host.Ini.WriteString(QStringLiteral("httpserver"), QStringLiteral("Port"), QStringLiteral("0"));
        host.Ini.WriteString(QStringLiteral("httpserver"), QStringLiteral("LoginDelayMs"), QStringLiteral("0"));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        for (TFbDatabase* d : {dm->UIBDB(), dm->FibDB()}) {
            d->setDatabaseName(Database);
            d->setUserName(QStringLiteral("SYSDBA"));
            d->setPassword(FirebirdServer::sysdbaPassword());
        }
        dm->Connect(false);
        dm->HttpServer().CheckHTTPServer();
        port = dm->HttpServer().ListeningPort();
        writer = std::make_unique<TCashDocWriter>(dm.get());
        writerRegistration = std::make_unique<TRegistration<ICashDocWriter>>(writer.get());
    }
    ~TServiceWorkstation()
    {
        writerRegistration.reset();
        writer.reset();
        dm.reset();
        FreeAppIniFile();
    }

    TAnswer save(const QString& Body) const
    {
        httplib::Client client("127.0.0.1", port);
        // A guard against a hang only: a busy machine may answer late.
        client.set_connection_timeout(120, 0);
        client.set_read_timeout(300, 0);
        client.set_basic_auth(CashierName.toStdString().c_str(), Password.toStdString().c_str());
        TAnswer a;
        if (httplib::Result r = client.Post("/SAVECASHDOC", Body.toStdString(), "application/json")) {
            a.status = r->status;
            a.body = QString::fromStdString(r->body);
        }
        return a;
    }

    const TScopedSetting<QString> exeName;
    TLookupHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    std::unique_ptr<TDM> dm;
    int port = 0;
    std::unique_ptr<TCashDocWriter> writer;
    std::unique_ptr<TRegistration<ICashDocWriter>> writerRegistration;
};

// A check of the books' storage 100, register "0001", shift 5.
QString booksBody(const QString& Extra, const QList<TBookRow>& Rows = {TBookRow{5, 1001}})
{
    return QStringLiteral("{\"DataSet\":\"%1\",\"STORAGE\":100,\"CASHSERIALNUMBER\":\"0001\",\"CASHSESSION\":\"5\"%2}")
        .arg(cashPacket(Rows), Extra);
}

// The service of a workstation on a real Firebird server, with the program's check writer: the
// pharmacy's storage 100 with batch 1001 of 100000 packages of goods 5, the branch 300 with batch
// 2001 of 10, their registries, the supplier 200.
class CashServiceBooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(appFolder.isValid());
        server = std::make_unique<FirebirdServer>();
        server->copyTemplateDatabase(QStringLiteral("books.fdb"));
        books = server->sysdbaDatabase(QStringLiteral("books.fdb"));
        books->connect();
        for (const char* sql :
             {"insert into orgs (id, name, is_storage) values (100, 'Аптека', 1)",
              "insert into orgs (id, name, is_supplier) values (200, 'Поставщик', 1)",
              "insert into orgs (id, name, is_storage) values (300, 'Филиал', 1)",
              "insert into goods (id, code, name) values (5, 'G5', 'Анальгин')",
              "insert into in_invoices (id, date_doc, id_storage, id_orgs, doc_status) values (10, current_date, 100, 200, 1)",
              "insert into in_invoices (id, date_doc, id_storage, id_orgs, doc_status) values (20, current_date, 300, 200, 1)",
              "insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, price) values (1001, 10, 5, 100000, 10)",
              "insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, price) values (2001, 20, 5, 10, 10)",
              "update in_invoices_rows set balance = quantity, balance_dnmr = 1", "delete from goods_reg_curr",
              "insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (5, 100, 100000, 1)",
              "insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (5, 300, 10, 1)",
              "insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (5, null, 100010, 1)",
              "insert into db_users_groups (id, isdisabled) values (10, 0)"})
            exec(QString::fromUtf8(sql));
        exec(QStringLiteral("insert into db_users (id, name, pass, id_db_users_groups) values (3000000001, ?, ?, 10)"),
             {CashierName, EncryptStr(Password, UserPasswordKey())});
        desk = std::make_unique<TServiceWorkstation>(server->databaseName(QStringLiteral("books.fdb")), appFolder.path());
        ASSERT_GT(desk->port, 0);
    }
    void TearDown() override
    {
        desk.reset();
        books.reset();
        server.reset();
    }

    QVariant exec(const QString& sql, const QVariantList& values = {}) const { return FibExecSQL(sql, values, books.get()); }
    qint64 number(const char* sql) const { return FIBQueryValue(QString::fromUtf8(sql), {}, books.get()).toLongLong(); }
    void forbidNegative(bool On) const
    {
        exec(QStringLiteral("update or insert into ini (fsection, ident, fvalue) values ('COMMON', 'CANNOTMINUSOSTAT', ?) "
                            "matching (fsection, ident)"),
             {On ? QStringLiteral("1") : QStringLiteral("0")});
    }
    // What a check leaves in the books: invoices, their rows, pending changes, the batch's balance.
    QString books_() const
    {
        return QStringLiteral("%1/%2/%3/%4")
            .arg(number("select count(*) from out_invoices"))
            .arg(number("select count(*) from out_invoices_rows"))
            .arg(number("select count(*) from goods_reg_curr"))
            .arg(number("select balance from get_balances(1001, null, 1)"));
    }

    static QString body(const QString& Extra, const QList<TBookRow>& Rows = {TBookRow{5, 1001}}) { return booksBody(Extra, Rows); }
    TAnswer save(const QString& Body) const { return desk->save(Body); }

    QTemporaryDir appFolder;
    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<TFbDatabase> books;
    std::unique_ptr<TServiceWorkstation> desk;
};

TEST_F(CashServiceBooksTest, ChecksUntrueOfTheBooksAreRefusedAndNothingIsStored)
{
    // The first check: a GUID in small letters, the register's check 17.
    const QString first = body(QStringLiteral(",\"CASHNUMBERDOC\":17,\"CHECK_GUID\":\"g-books-1\""));
    const TAnswer stored = save(first);
    const qint64 id = stored.json().value(QStringLiteral("ID_INVOICE")).toString().toLongLong();
    ASSERT_NE(0, id) << stored.body.toStdString();
    EXPECT_EQ(QStringLiteral("G-BOOKS-1"), FIBQueryValue(QStringLiteral("select check_guid from out_invoices"), {}, books.get()).toString());
    const QString before = books_();
    EXPECT_EQ(QStringLiteral("1/1/0/99999"), before);

    struct Case
    {
        const char* what;
        QString body;
        int status;
        QString text;       // empty: stored
        bool forbidNegative = true;
    };
    const QString idText = QString::number(id);
    const QList<Case> cases{
        {"the storage is a supplier", body(QString()).replace(QStringLiteral("\"STORAGE\":100"), QStringLiteral("\"STORAGE\":200")), 200,
         QStringLiteral("Организация с ID=200 не является складом аптеки")},
        {"a batch of another storage", body(QString(), {TBookRow{5, 2001}}), 200,
         QStringLiteral("Строка 1 чека: партия с ID=2001 относится к другому складу")},
        {"a price of -500", body(QString(), {TBookRow{5, 1001, 1, 1, -500}}), 200,
         QStringLiteral("Строка 1 чека: цена не может быть отрицательной")},
        {"a total of -1", body(QStringLiteral(",\"SUMMARY\":-1")), 200,
         QStringLiteral("Сумма чека (SUMMARY) не может быть отрицательной")},
        {"a discount of 5000 %", body(QStringLiteral(",\"MARGINPERCENT\":5000")), 200,
         QStringLiteral("Процент скидки (MARGINPERCENT) должен быть от -100 до 999,99")},
        {"a huge quantity", body(QString(), {TBookRow{5, 1001, 9e15}}), 200,
         QStringLiteral("Строка 1 чека: количество больше 1000000000")},
        {"a huge denominator", body(QString(), {TBookRow{5, 1001, 1, 1000000}}), 200,
         QStringLiteral("Строка 1 чека: знаменатель количества больше 10000")},
        {"a row sum past the books", body(QString(), {TBookRow{5, 1001, 1000000, 1, 10000000}}), 200,
         QStringLiteral("Строка 1 чека: сумма строки больше 1000000000000")},
        {"a register number longer than its column", body(QStringLiteral(",\"CASHSERIALNUMBER\":\"%1\"").arg(QString(101, u'7'))), 200,
         QStringLiteral("CASHSERIALNUMBER в запросе JSON длиннее 100 символов")},
        {"a mark longer than its column", body(QString(), {TBookRow{5, 1001, 1, 1, 12.5, QString(1001, u'M')}}), 200,
         QStringLiteral("Строка 1 чека: марка длиннее 1000 символов")},
        {"200000 of a batch of 100000, negative balances forbidden", body(QString(), {TBookRow{5, 1001, 200000}}), 200,
         QStringLiteral("Сохранение чека розницы: Запрещены отрицательные остатки! Партия ID=1001 (Товар 5): остаток 99999, в чеке 200000")},
        {"the same GUID with other rows", body(QStringLiteral(",\"CASHNUMBERDOC\":18,\"CHECK_GUID\":\"G-BOOKS-1\""), {TBookRow{5, 1001, 2}}), 409,
         QStringLiteral("Чек с CHECK_GUID G-BOOKS-1 уже сохранён с другим содержимым: накладная ID=") + idText},
        {"the same register numbers with other rows", body(QStringLiteral(",\"CASHNUMBERDOC\":17"), {TBookRow{5, 1001, 3}}), 409,
         QStringLiteral("Чек №17 смены 5 кассы 0001 уже сохранён с другим содержимым: накладная ID=") + idText},
        {"the same check again without its GUID", body(QStringLiteral(",\"CASHNUMBERDOC\":17")), 200, QString()},
        {"the same check again, its GUID in capitals", body(QStringLiteral(",\"CASHNUMBERDOC\":17,\"CHECK_GUID\":\"G-BOOKS-1\"")), 200,
         QString()},
    };
    std::cout << "[ bad checks ] input -> status, message, stored" << std::endl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forbidNegative(c.forbidNegative);
        const TAnswer a = save(c.body);
        const QString after = books_();
        std::cout << "[ bad checks ] " << c.what << " -> " << a.status << ", "
                  << (a.text().isEmpty() ? a.body : a.text()).toStdString() << ", "
                  << (after == before ? "nothing stored" : "STORED") << std::endl;
        EXPECT_EQ(c.status, a.status);
        if (c.text.isEmpty()) {
            EXPECT_EQ(QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ID_INVOICE\":\"%1\"}").arg(id), a.body);
        } else {
            EXPECT_EQ(c.text, a.text()) << a.body.toStdString();
        }
        EXPECT_EQ(before, after);
    }

    // Where the settings allow it, the same sale past the balance is stored and told.
    forbidNegative(false);
    const TAnswer allowed = save(body(QStringLiteral(",\"CASHNUMBERDOC\":19"), {TBookRow{5, 1001, 200000}}));
    std::cout << "[ bad checks ] 200000 of a batch of 100000, negative balances allowed -> " << allowed.status << ", "
              << allowed.body.toStdString() << std::endl;
    EXPECT_EQ(200, allowed.status);
    EXPECT_EQ(QStringLiteral("1"), allowed.json().value(QStringLiteral("NEGATIVEBALANCE")).toString()) << allowed.body.toStdString();
    EXPECT_EQ(QStringLiteral("2/2/0/-100001"), books_());
}

// A check without a GUID sent from several connections at once, and another check with its register
// numbers at the same time: the check is stored once and every sender of it gets its invoice; the
// other is refused.
TEST_F(CashServiceBooksTest, ACheckOfTheSameRegisterNumbersIsStoredOnceWhenSentAtOnce)
{
    const QString twin = body(QStringLiteral(",\"CASHNUMBERDOC\":21"), {TBookRow{5, 1001, 2}});
    const QString other = body(QStringLiteral(",\"CASHNUMBERDOC\":21"), {TBookRow{5, 1001, 5}});
    std::vector<TAnswer> answers(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < answers.size(); ++t)
        threads.emplace_back([&, t] { answers[t] = save(t == 0 ? other : twin); });
    for (std::thread& t : threads)
        t.join();
    const qint64 id = number("select id from out_invoices");
    const bool otherFirst = number("select quantity from out_invoices_rows") == 5;
    for (size_t t = 0; t < answers.size(); ++t) {
        SCOPED_TRACE(t);
        if ((t == 0) == otherFirst) {
            EXPECT_EQ(200, answers[t].status);
            EXPECT_EQ(QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ID_INVOICE\":\"%1\"}").arg(id), answers[t].body);
        } else {
            EXPECT_EQ(409, answers[t].status);
            EXPECT_EQ(QStringLiteral("Чек №21 смены 5 кассы 0001 уже сохранён с другим содержимым: накладная ID=%1").arg(id),
                      answers[t].text());
        }
    }
    EXPECT_EQ(QStringLiteral("1/1/0/%1").arg(otherFirst ? 99995 : 99998), books_());
}

// ---- Many workstations selling through their own services at once

constexpr int kServicePeers = 8;
constexpr int kChecksPerPeer = 25;

// By hand, as long as a pharmacy's rush: OST_SERVICE_PEERS=<workstations> and
// OST_SERVICE_PEERS_SECONDS=<s> (each workstation sells for that long instead).
int servicePeers()
{
    return qEnvironmentVariableIsSet("OST_SERVICE_PEERS") ? qEnvironmentVariableIntValue("OST_SERVICE_PEERS") : kServicePeers;
}
int servicePeerSeconds() { return qEnvironmentVariableIntValue("OST_SERVICE_PEERS_SECONDS"); }

// One workstation: after "go", checks of one package of batch 1001, each with a GUID and the
// numbers of its own register, sent to its own service by a client of their own (as the
// register's program sends them) while the workstation's events run; Checks checks, or for Seconds
// seconds. Answers "done <stored> <with balances left for later> <refused>", its notices and the
// refusals a line each, and "end"; its applier goes on until "quit".
int serviceWorkstation(const QStringList& Args)
{
    const QString folder = QDir(qEnvironmentVariable("OST_TEST_PROCESS_DIR")).filePath(QStringLiteral("desk") + Args.value(1));
    QDir().mkpath(folder);
    const int checks = Args.value(2).toInt();
    const int seconds = Args.value(3).toInt();
    QMutex lock;
    QStringList notices;
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [&](const QString& msg, const QString& header, int, int) {
                                              const QMutexLocker locked(&lock);
                                              notices << (header.trimmed() + QStringLiteral(": ") + msg).simplified();
                                          }};
    TServiceWorkstation desk(Args.value(0), folder);
    TestPeerIO::WriteLine(desk.port > 0 ? QStringLiteral("ready") : QStringLiteral("no service"));
    if (TestPeerIO::ReadLine() != QStringLiteral("go"))
        return 1;
    int stored = 0, partial = 0;
    QStringList refusals;
    std::atomic<bool> done{false};
    std::thread client([&] {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; seconds > 0 ? clock.elapsed() < seconds * 1000LL : i < checks; ++i) {
            const TAnswer a = desk.save(booksBody(
                QStringLiteral(",\"CASHSERIALNUMBER\":\"R%1\",\"CASHNUMBERDOC\":%2,\"CHECK_GUID\":\"%3\"")
                    .arg(Args.value(1))
                    .arg(i + 1)
                    .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))));
            if (a.json().value(QStringLiteral("RESULT")).toString() != QStringLiteral("SUCCESS")) {
                refusals << QStringLiteral("%1 %2").arg(a.status).arg(a.body);
                continue;
            }
            ++stored;
            partial += a.json().contains(QStringLiteral("PARTIALBALANCE")) ? 1 : 0;
        }
        done = true;
    });
    // A guard against a hang only.
    PumpUntil([&] { return done.load(); }, std::max(seconds * 1000 + 600000, 1800000));
    client.join();
    TestPeerIO::WriteLine(QStringLiteral("done %1 %2 %3").arg(stored).arg(partial).arg(refusals.size()));
    {
        const QMutexLocker locked(&lock);
        for (const QString& line : notices + refusals)
            TestPeerIO::WriteLine(line.simplified());
    }
    TestPeerIO::WriteLine(QStringLiteral("end"));
    // The applier's runs and retries go on while the workstation waits.
    return TestPeerIO::ReadLine(1800000) == QStringLiteral("quit") ? 0 : 1;
}

[[maybe_unused]] const bool registered = RegisterTestPeerRole(QStringLiteral("service-workstation"), serviceWorkstation);

// Eight workstations sell from one batch through their services at the same time: every check is
// stored once, and what their recalculations left pending is applied by the workstations
// themselves within a few retry periods, nothing by hand; then every balance equals the documents
// and no workstation told anything.
TEST_F(CashServiceBooksTest, ManyWorkstationsSellingThroughTheirServicesLeaveNothingPending)
{
    const QString name = server->databaseName(QStringLiteral("books.fdb"));
    const int workstations = servicePeers();
    std::vector<std::unique_ptr<TestPeer>> running;
    for (int i = 0; i < workstations; ++i)
        running.push_back(std::make_unique<TestPeer>(
            QStringLiteral("service-workstation"),
            QStringList{name, QString::number(i + 1), QString::number(kChecksPerPeer), QString::number(servicePeerSeconds())}));
    for (auto& peer : running)
        ASSERT_EQ(QStringLiteral("ready"), peer->receive()) << peer->errors().toStdString();
    for (auto& peer : running)
        peer->send(QStringLiteral("go"));
    qint64 mostPending = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout,
                     [&] { mostPending = std::max(mostPending, TPendingBalancesApplier::PendingCount(*books)); });
    sample.start(250);
    int stored = 0, partial = 0, refused = 0;
    QStringList told;
    const int waitMs = std::max(TestPeerWaitMs, servicePeerSeconds() * 1000 + 300000);
    for (auto& peer : running) {
        const QStringList done = peer->receive(waitMs).split(u' ');
        ASSERT_EQ(QStringLiteral("done"), done.value(0)) << peer->errors().toStdString();
        stored += done.value(1).toInt();
        partial += done.value(2).toInt();
        refused += done.value(3).toInt();
        for (QString line = peer->receive(); line != QStringLiteral("end") && !line.isEmpty(); line = peer->receive())
            told << line;
    }
    sample.stop();

    // Nothing is applied here: the workstations' appliers do it.
    QElapsedTimer clock;
    clock.start();
    const qint64 pendingAtEnd = TPendingBalancesApplier::PendingCount(*books);
    // A guard against a hang only: on an idle machine it takes a retry period or two.
    const bool none = PumpUntil([&] { return TPendingBalancesApplier::PendingCount(*books) == 0; }, 600000);
    const double seconds = double(clock.elapsed()) / 1000;
    for (auto& peer : running) {
        peer->send(QStringLiteral("quit"));
        EXPECT_EQ(0, peer->finish()) << peer->errors().toStdString();
    }
    const TStockCheck check = ReadStock(*books);
    const TStockBatch batch = check.Batch(1001) ? *check.Batch(1001) : TStockBatch{};
    std::cout << "[ service peers ] " << workstations << " workstations: checks stored " << stored << " ("
              << partial << " with balances left for later), refused " << refused << "; most pending seen meanwhile "
              << mostPending << "; pending when they were done " << pendingAtEnd << ", none left after " << seconds
              << " s (retry period " << TDMStock::RetryMs / 1000 << " s); batch " << RationalText(batch.Balance).toStdString()
              << ", by its documents " << RationalText(batch.Documents).toStdString() << "; drifts "
              << check.Drifts.size() << std::endl;

    EXPECT_TRUE(none);
    EXPECT_EQ(0, refused);
    EXPECT_EQ(QStringList(), told);
    EXPECT_EQ(stored, number("select count(*) from out_invoices"));
    EXPECT_EQ(0, check.Pending);
    EXPECT_EQ(QStringList(), check.Drifts);
    EXPECT_EQ(QStringLiteral("%1/1").arg(100000 - stored), RationalText(batch.Balance));
    EXPECT_EQ(RationalText(batch.Documents), RationalText(batch.Balance));
}

} // namespace
