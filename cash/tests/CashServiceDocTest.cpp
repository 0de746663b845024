// The local service's /SAVECASHDOC through the cash desk's check writer as the program registers
// it: a check sent again with its GUID, or several times at once, is stored once with its rows and
// takes its goods from stock once; wrong references and quantities are refused before anything is
// written. The checks are sent as a client sends them: rows in the layout of the cash window's check.
#include "cash/CashCheck.h"
#include "cash/CashStore.h"
#include "datamodule/tests/DMHttpServerTest.h"

#include "core/ScopedValue.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QTemporaryDir>
#include <thread>

namespace {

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

    // The check's rows as the cash window keeps them, at 12.50 a package, in a packet.
    static QString cashPacket(const QList<TCheckRow>& Rows)
    {
        TCashCheck check;
        check.OpenEmpty();
        TDataSet* t = check.TaThis();
        // The client's rows as they are, even those the cash window would not take.
        check.DisableBeforePost();
        for (const TCheckRow& r : Rows) {
            t->Append();
            if (r.batch != 0)
                t->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(r.batch);
            if (r.goods != 0)
                t->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(r.goods);
            t->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Товар %1").arg(r.goods));
            t->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(12.5));
            t->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(qint64(r.quantity));
            t->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsLargeInt(r.denominator);
            t->FieldByName(QStringLiteral("NDS"))->SetAsInteger(10);
            t->Post();
        }
        check.EnableBeforePost();
        return DataSetToBase64(t);
    }
    static QString cashBody(const QString& Extra = QString(), const QList<TCheckRow>& Rows = {TCheckRow()})
    {
        return QStringLiteral("{\"DataSet\":\"%1\",\"STORAGE\":100%2}").arg(cashPacket(Rows), Extra);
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
        {QStringLiteral("{\"DataSet\":\"%1\"}").arg(cashPacket({good})), QStringLiteral("Не указан склад (STORAGE) в запросе JSON")},
        {QStringLiteral("{\"DataSet\":\"%1\",\"STORAGE\":999}").arg(cashPacket({good})), QStringLiteral("Склад с ID=999 не найден")},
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

} // namespace
