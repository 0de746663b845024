// /SAVECASHDOC: a check sent again with its GUID is stored once; wrong references and quantities
// are refused before anything is written.
#include "datamodule/tests/DMHttpServerTest.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"

#include <thread>

namespace {

// A writer that stores the check's header with its GUID on the worker's connection, as the cash
// desk's does (the GUID is unique in OUT_INVOICES).
struct TStoringWriter : ICashDocWriter
{
    TDM& dm;
    explicit TStoringWriter(TDM& DM) : dm(DM) {}
    std::atomic<int> calls{0};
    std::atomic<qint64> nextId{5000000001LL};
    TCashDocResult SaveCashDoc(TClientDataSet&, const TCashDocParams& Params) override
    {
        ++calls;
        const qint64 id = nextId++;
        FibExecSQL(QStringLiteral("insert into out_invoices (id, date_doc, number_doc, id_storage, check_guid, doc_status)"
                                  " values (?, current_date, '1', ?, ?, 1)"),
                   {id, Params.STORAGE, Params.CHECK_GUID.isEmpty() ? QVariant() : QVariant(Params.CHECK_GUID)},
                   dm.WorkerDB());
        return {id, false, 0};
    }
};

class DMHttpCashDocTest : public DMHttpServerTest
{
protected:
    void SetUp() override
    {
        DMHttpServerTest::SetUp();
        addCheckReferences();
    }
    static qint64 stored() { return value(QStringLiteral("select count(*) from out_invoices")).toLongLong(); }
};

TEST_F(DMHttpCashDocTest, ACheckSentAgainIsStoredOnceAndAnswersTheFirstResult)
{
    TStoringWriter writer(*dm);
    const TRegistration<ICashDocWriter> registration(&writer);
    const QString body = checkBody(QStringLiteral(",\"CHECK_GUID\":\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\""));
    const TAnswer first = call(QStringLiteral("/SAVECASHDOC"), body);
    EXPECT_EQ(first.body, QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ID_INVOICE\":\"5000000001\"}"));
    const TAnswer again = call(QStringLiteral("/SAVECASHDOC"), body);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(writer.calls, 1);
    EXPECT_EQ(stored(), 1);

    // Sent at once from several connections: one stored, every answer the same.
    const QString twin = checkBody(QStringLiteral(",\"CHECK_GUID\":\"G-TWIN\""));
    std::vector<QString> answers(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { answers[size_t(t)] = call(QStringLiteral("/SAVECASHDOC"), twin).body; });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_invoices where check_guid = 'G-TWIN'")).toLongLong(), 1);
    const QString id = value(QStringLiteral("select id from out_invoices where check_guid = 'G-TWIN'")).toString();
    for (const QString& a : answers)
        EXPECT_EQ(a, QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ID_INVOICE\":\"%1\"}").arg(id));

    // Without a GUID every check is a new one.
    call(QStringLiteral("/SAVECASHDOC"), checkBody());
    call(QStringLiteral("/SAVECASHDOC"), checkBody());
    EXPECT_EQ(stored(), 4);
    EXPECT_EQ(call(QStringLiteral("/SAVECASHDOC"), checkBody(QStringLiteral(",\"CHECK_GUID\":\"%1\"").arg(QString(39, u'x'))))
                  .text(),
              QStringLiteral("CHECK_GUID в запросе JSON длиннее 38 символов"));
}

TEST_F(DMHttpCashDocTest, ReferencesAndQuantitiesAreCheckedBeforeAnythingIsWritten)
{
    TStoringWriter writer(*dm);
    const TRegistration<ICashDocWriter> registration(&writer);
    struct Case
    {
        QString body, text;
    };
    const TCheckRow good;
    const QList<Case> cases{
        {QStringLiteral("{\"DataSet\":\"%1\"}").arg(checkPacket()), QStringLiteral("Не указан склад (STORAGE) в запросе JSON")},
        {QStringLiteral("{\"DataSet\":\"%1\",\"STORAGE\":999}").arg(checkPacket()), QStringLiteral("Склад с ID=999 не найден")},
        {checkBody(QStringLiteral(",\"DOCREASON\":999")), QStringLiteral("Основание документа с ID=999 не найдено")},
        {checkBody(QStringLiteral(",\"ID_ORG_TO\":999")), QStringLiteral("Покупатель с ID=999 не найден")},
        {checkBody(QStringLiteral(",\"DSC_CP_ID_USED\":999")), QStringLiteral("Дисконтный купон с ID=999 не найден")},
        {checkBody(QStringLiteral(",\"DSC_CP_T_ID_GENERATED\":999")), QStringLiteral("Тип дисконтного купона с ID=999 не найден")},
        {checkBody(QStringLiteral(",\"ID_PAYMENT\":999")), QStringLiteral("Платёж с ID=999 не найден")},
        {checkBody({}, {TCheckRow{999, 0, 1, 1}}), QStringLiteral("Строка 1 чека: товар с ID=999 не найден")},
        {checkBody({}, {TCheckRow{0, 0, 1, 1}}), QStringLiteral("Строка 1 чека: не указан товар (ID_GOODS)")},
        {checkBody({}, {good, TCheckRow{6, 999, 1, 1}}), QStringLiteral("Строка 2 чека: партия с ID=999 не найдена")},
        {checkBody({}, {TCheckRow{5, 3000000101LL, 1, 1}}),
         QStringLiteral("Строка 1 чека: партия с ID=3000000101 относится к другому товару")},
        {checkBody({}, {TCheckRow{5, 3000000100LL, -5, 1}}), QStringLiteral("Строка 1 чека: количество должно быть больше нуля")},
        {checkBody({}, {TCheckRow{5, 3000000100LL, 0, 1}}), QStringLiteral("Строка 1 чека: количество должно быть больше нуля")},
        {checkBody({}, {TCheckRow{5, 3000000100LL, 1, 0}}),
         QStringLiteral("Строка 1 чека: знаменатель количества должен быть больше нуля")},
    };
    for (const Case& c : cases) {
        const TAnswer a = call(QStringLiteral("/SAVECASHDOC"), c.body);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.text(), c.text);
    }
    EXPECT_EQ(writer.calls, 0);
    EXPECT_EQ(stored(), 0);

    // Every reference there, a part of a pack and a row without a batch: stored.
    const TAnswer ok = call(QStringLiteral("/SAVECASHDOC"),
                            checkBody(QStringLiteral(",\"DOCREASON\":1,\"ID_ORG_TO\":100,\"DSC_CP_ID_USED\":601,"
                                                     "\"DSC_CP_T_ID_GENERATED\":701,\"ID_PAYMENT\":801"),
                                      {TCheckRow{5, 3000000100LL, 1, 10}, TCheckRow{6, 0, 2, 1}}));
    EXPECT_EQ(ok.json().value(QStringLiteral("RESULT")).toString(), QStringLiteral("SUCCESS")) << ok.body.toStdString();
    EXPECT_EQ(stored(), 1);
}

} // namespace
