/*
 * Checks how a price is picked from the specification lines of a contract, and how such lines are
 * saved and deleted, against the test database. The inserting helper writes straight into the
 * table of either side, so the lookups are tested apart from the save functions. A lookup answers
 * with the line's id, its price and the number of the step that matched; the id, not the price,
 * tells whether a line was found. The same lookups are then called from a script. The last test
 * goes from the save functions to the stored rows and the refusals on delete.
 */
#include "core/kmVariants.h"
#include "scripting/FastScriptUnit.h"
#include "settlements/ContractSpec.h"
#include "settlements/ContractSpecPrice.h"
#include "settlements/SettlementsRegistration.h"
#include "settlements/tests/ContractsFixture.h"

namespace {

using ContractSpecPriceTest = ContractsTest;

// Inserts one specification line and returns its id. The table word goes into both the table name
// and the contract column, so "in" gives in_orgs_spec with id_in_orgs_contracts. An invalid
// QVariant, which {} makes, is stored as null. The price is a whole number; a fractional one has
// to be set afterwards.
qint64 line(TFbDatabase& d, qint64 contract, const QVariant& goods, const QVariant& producer, const QVariant& barcode, int price,
            const char* table = "out")
{
    const QString w = QString::fromLatin1(table);
    return FibExecSQL(QStringLiteral("insert into ") + w + QStringLiteral("_orgs_spec (id_") + w
                             + QStringLiteral("_orgs_contracts, id_goods, id_producers, barcode, price) values (?, ?, ?, ?, ?) "
                                              "returning id"),
                         {contract, goods.isValid() ? goods : VarNull(), producer.isValid() ? producer : VarNull(),
                          barcode.isValid() ? barcode : VarNull(), price},
                         &d)
        .toLongLong();
}

TEST_F(ContractSpecPriceTest, MatchStepsInOneContract)
{
    // Goods 1 has a line with producer 5 and one without, and producer 5 also has a line of its
    // own, so several lines can fit one request and the order of the steps decides.
    const qint64 c = contract(101, QDate(2026, 1, 10));
    const qint64 goodsOnly = line(db(), c, 1, {}, {}, 10);
    const qint64 goodsProducer = line(db(), c, 1, 5, {}, 20);
    const qint64 barcodeOnly = line(db(), c, {}, {}, QStringLiteral("460"), 30);
    const qint64 producerOnly = line(db(), c, {}, 5, {}, 40);
    const qint64 exact = line(db(), c, 2, 6, QStringLiteral("777"), 50);
    const qint64 free = line(db(), c, 3, {}, {}, 0);
    // Goods 1 alone equals the goods-only line in full, which is step 1. With barcode 999, which
    // no line has, goods 1 and producer 5 fall to step 4, and producer 7 falls further to the
    // goods-only line at step 5. For producer 5 with barcode 460 both the barcode line and the
    // producer line fit, and the barcode wins at step 3, ahead of step 6. Goods 3 has price 0 but
    // a real id, while no match gives id 0 and step 0.
    const struct {
        qint64 goods, producer;
        const char* barcode;
        qint64 line;
        int price, step;
    } cases[] = {
        {1, 0, "", goodsOnly, 10, 1},          {1, 5, "999", goodsProducer, 20, 4},
        {1, 7, "999", goodsOnly, 10, 5},       {9, 5, "888", producerOnly, 40, 6},
        {9, 8, "460", barcodeOnly, 30, 7},     {2, 6, "777", exact, 50, 1},
        {1, 5, "", goodsProducer, 20, 1},      {3, 0, "", free, 0, 1},
        {9, 9, "000", 0, 0, 0},                {0, 5, "460", barcodeOnly, 30, 3},
    };
    for (const auto& k : cases) {
        const TSpecPriceAnswer a =
            GetPriceFromSpecByContract(&db(), TContractSide::Out, c, k.goods, k.producer, QString::fromLatin1(k.barcode));
        EXPECT_EQ(a.id, k.line) << k.goods << '/' << k.producer << '/' << k.barcode;
        EXPECT_EQ(a.price, Currency::fromInt(k.price)) << k.goods;
        EXPECT_EQ(a.step, k.step) << k.goods << '/' << k.producer << '/' << k.barcode;
    }
    // Nothing to match: answered without the database.
    EXPECT_EQ(GetPriceFromSpecByContract(nullptr, TContractSide::Out, c, 0, 0, QString()).id, 0);
    // Here the goods are given, but contract 0 is answered just as early, so the null database is
    // not touched.
    EXPECT_EQ(GetPriceFromSpecByContract(nullptr, TContractSide::Out, 0, 1, 0, QString()).id, 0);
}

TEST_F(ContractSpecPriceTest, CounterpartyContractsNewestFirstSkippingEnded)
{
    // The day is passed in, so the choice does not depend on the clock.
    const QDate today(2026, 6, 15);
    // This contract and the next share their date_doc, so that date cannot decide between them.
    // This one ends on 31 December 2026; the next has no end date but 400 days, which from 10
    // January 2026 reach 14 February 2027.
    const qint64 earlyEnd = contract(102, QDate(2026, 1, 10), {}, QDate(2026, 12, 31));
    const qint64 lateEnd = contract(102, QDate(2026, 1, 10), {}, {}, 400);
    // The newest contract by date, but it ended on 14 June, the day before the one asked about. If
    // it were not skipped, its price 13 would be the answer.
    const qint64 ended = contract(102, QDate(2026, 5, 1), {}, today.addDays(-1));
    line(db(), earlyEnd, 1, {}, {}, 11);
    const qint64 lateLine = line(db(), lateEnd, 1, {}, {}, 12);
    const qint64 endedLine = line(db(), ended, 1, {}, {}, 13);
    const TSpecPriceAnswer a = GetPriceFromSpecByOrg(&db(), TContractSide::Out, 102, 1, 0, QString(), today);
    EXPECT_EQ(a.id, lateLine);
    EXPECT_EQ(a.price, Currency::fromInt(12));
    // The ended contract still answers when asked by its id.
    EXPECT_EQ(GetPriceFromSpecByContract(&db(), TContractSide::Out, ended, 1, 0, QString()).id, endedLine);
    EXPECT_EQ(GetPriceFromSpecByOrg(&db(), TContractSide::Out, 0, 1, 0, QString(), today).id, 0);
}

TEST_F(ContractSpecPriceTest, SupplierSideAndScriptFunctions)
{
    RegisterSettlements();
    const qint64 supplier = insertReturning(QStringLiteral("insert into in_orgs_contracts (id_orgs, date_doc) values (103, "
                                                 "'2026-01-10') returning id"))
                                .toLongLong();
    // The helper takes whole prices only, so the line starts at 0 and the update gives it all four
    // decimals.
    const qint64 inLine = line(db(), supplier, 1, {}, {}, 0, "in");
    exec(QStringLiteral("update in_orgs_spec set price = 12.3456 where id = ?"), {inLine});
    const qint64 c = contract(101, QDate(2026, 1, 10));
    const qint64 outLine = line(db(), c, {}, {}, QStringLiteral("460"), 7);
    // arg() fills each place of the lowest number left, so the first call puts the supplier
    // contract into every %1 and the second the client contract into %2. r3 and r4 ask for goods
    // and producer 9, which no line has, and reach the line by its barcode. r6 asks the client
    // contract for goods 1 without a barcode, which its barcode line does not fit, so it must come
    // out as zero.
    const QString body = QStringLiteral(
                             "r1 := GetInPriceFromSpecByContract(%1, 1, 0, '');\n"
                             "r2 := GetInPriceIDFromSpecByContract(%1, 1, 0, '');\n"
                             "r3 := GetOutPriceIDFromSpecByOrg(101, 9, 9, '460');\n"
                             "r4 := GetOutPriceFromSpecByOrg(101, 9, 9, '460');\n"
                             "r5 := GetInPriceIDFromSpecByOrg(103, 1, 0, '');\n"
                             "r6 := GetOutPriceFromSpecByContract(%2, 1, 0, '');\n")
                             .arg(supplier)
                             .arg(c);
    TMyFastScript script;
    script.SyntaxType = QStringLiteral("PascalScript");
    script.Lines = (QStringLiteral("var r1, r2, r3, r4, r5, r6: Variant;\nbegin\n") + body + QStringLiteral("end."))
                       .split(u'\n');
    // A failed compile ends the test here with the script's own error, before Execute is reached.
    ASSERT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
    script.Execute();
    // Currency holds four decimals as a whole number, so 12.3456 is 123456 raw: no digit was lost
    // on the way through the script.
    EXPECT_EQ(AsCurrency(script.GetVariable(QStringLiteral("r1"))), Currency::fromRaw(123456));
    EXPECT_EQ(script.GetVariable(QStringLiteral("r2")).toLongLong(), inLine);
    EXPECT_EQ(script.GetVariable(QStringLiteral("r3")).toLongLong(), outLine);
    EXPECT_EQ(AsCurrency(script.GetVariable(QStringLiteral("r4"))), Currency::fromInt(7));
    EXPECT_EQ(script.GetVariable(QStringLiteral("r5")).toLongLong(), inLine);
    EXPECT_EQ(AsCurrency(script.GetVariable(QStringLiteral("r6"))), Currency());
}

TEST_F(ContractSpecPriceTest, ContractLinesAndTheirRefusals)
{
    const qint64 c = contract(101, QDate(2026, 1, 10));
    TSpecGoodsLine goods;
    goods.idContract = c;
    // The contract alone is not enough: a line that names no goods, producer or barcode gets a
    // refusal text.
    EXPECT_EQ(CheckSpecGoodsLine(goods),
              QStringLiteral("Необходимо указывать хотя бы один из параметров (код товара, производитель, штрихкод)"));
    // The trailing space has to survive the save. The goods and producer were never set and must
    // be stored as null, not 0.
    goods.barcode = QStringLiteral("460 ");
    goods.numerator = 2;
    goods.price = Currency::fromRaw(15000);
    const qint64 g = SaveSpecGoodsLine(&db(), TContractSide::Out, goods);
    EXPECT_EQ(values(QStringLiteral("select id_goods, id_producers, barcode, quantity, quantity_dnmr, price from "
                                    "out_orgs_spec where id = ?"),
                     {g}),
              (QVariantList{VarNull(), VarNull(), QStringLiteral("460 "), 2, VarNull(),
                            QVariant::fromValue(Currency::fromRaw(15000))}));
    TSpecServiceLine service;
    service.idContract = c;
    service.idServiceJobs = 401;
    const qint64 s = SaveSpecServiceLine(&db(), service);
    // No quantity was given, so null is stored and not 0.
    EXPECT_EQ(value(QStringLiteral("select quantity from out_orgs_spec_sj where id = ?"), {s}), VarNull());
    // A line the service journal uses stays, with the journal's message.
    exec(QStringLiteral("insert into service_job_journal (id, id_service_jobs, date_doc) values (701, 401, '2026-02-01')"));
    // This row points to the service line and so blocks its delete.
    exec(QStringLiteral("insert into service_job_journal_cl (id_service_job_journal, id_orgs, id_out_orgs_spec_sj) "
                        "values (701, 101, ?)"),
         {s});
    EXPECT_EQ(message([&] { DeleteSpecServiceLine(&db(), s); }),
              QStringLiteral("На данную спецификацию имеются ссылки в журнале услуг. Удаление невозможно, пока не "
                             "устранены эти связи."));
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_spec_sj")), 1);
    // A contract with lines cannot be deleted; the refusal names the kind of line.
    DeleteSpecGoodsLine(&db(), TContractSide::Out, g);
    // The goods line has just gone and the service line is left, so the refusal must name
    // services.
    QString refusal = message([&] { exec(QStringLiteral("delete from out_orgs_contracts where id = ?"), {c}); });
    EXPECT_EQ(ContractDeleteMessage(refusal),
              QStringLiteral("Необходимо удалить сначала все спецификации по услугам на данных договор"))
        << refusal.toStdString();
    // The journal rows go first, as they would still block the delete of the service line. A goods
    // line is then put back as the contract's only line, which changes the refusal to the one
    // about goods.
    exec(QStringLiteral("delete from service_job_journal_cl"));
    DeleteSpecServiceLine(&db(), s);
    SaveSpecGoodsLine(&db(), TContractSide::Out, goods);
    refusal = message([&] { exec(QStringLiteral("delete from out_orgs_contracts where id = ?"), {c}); });
    EXPECT_EQ(ContractDeleteMessage(refusal),
              QStringLiteral("Необходимо удалить сначала все спецификации по товарам на данных договор"))
        << refusal.toStdString();
    // A text that is no known refusal comes back unchanged, so other errors keep their own words.
    EXPECT_EQ(ContractDeleteMessage(QStringLiteral("другое")), QStringLiteral("другое"));
}

} // namespace
