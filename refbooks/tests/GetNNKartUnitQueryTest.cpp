/*
 * Runs the statement that lists a goods item's batches against a real database and compares the
 * incoming-row ids it returns, in order, with lists worked out by hand from the fixture's four
 * rows. The tests go through one helper that builds the statement, binds its single parameter and
 * reads the result, varying the search kind, storage, balance filter or sort order. The remaining
 * tests look at the fields of one row, the refusal of an unsupported kind, and the storing of a
 * card's barcode.
 */
#include "refbooks/GetNNKartUnitQuery.h"

#include "dbkit/FbDataSet.h"
#include "dbkit/FbTransaction.h"
#include "refbooks/tests/GetNNKartFixture.h"

#include <gtest/gtest.h>

namespace {

// The incoming-row ids the statement lists, in its order, and the dataset's fields for a look.
QList<qint64> nnkartRun(TFbDatabase& db, TDM& dm, TCodeTypeEnum kind, const QString& code, qint64 storage, int filter,
                        int order = GetNNKart::oDateAsc, QMap<QString, QString>* firstRow = nullptr)
{
    const TGetNNKartQuery q = BuildGetNNKartQuery(dm, kind, code, storage, filter, order, false);
    // The dataset is declared after the transaction it works in, so it is destroyed first, while
    // that transaction still exists.
    TFbTransaction tr(&db);
    TFbDataSet ds(&tr);
    ds.SetSQL(q.SQL);
    ds.Query()->setParam(q.ParamName, q.ParamValue);
    ds.Open();
    QList<qint64> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // An empty id list marks the first record, so the fields are copied once; with no records
        // the caller's map stays as it was.
        if (firstRow && ids.isEmpty())
            for (const char* name : {"BALANCE_STRING", "QUANTITY_STRING", "NAME_STORAGE", "SERIA_CARDS", "NAME_GOODS",
                                     "NUMBER_DOC_II_F", "NAME_ORGS_FIRST", "NAME_PRODUCERS", "BLOCKISENABLED",
                                     "TYPE_BS", "PRICE_RP", "BALANCE"})
                (*firstRow)[QString::fromLatin1(name)] = ds.FieldByName(QString::fromLatin1(name))->AsString();
        ids << ds.FieldByName(QStringLiteral("ID"))->AsLargeInt();
    }
    return ids;
}

} // namespace

TEST_F(GetNNKartFixture, EveryCodeKindFindsItsBatches)
{
    using enum TCodeTypeEnum;
    using namespace GetNNKart;
    struct Case
    {
        TCodeTypeEnum kind;
        QString code;
        int filter;
        QList<qint64> rows;  // in the default order: date, number, id
    };
    // Row 302 has price 20.00 and series AA0, which keeps it out of the price and series results.
    // The partial price 12.6 equals no stored price, yet it must bring both 12.50 and 12.75. Text
    // that is no number must give an empty list for a goods id, not an error.
    const QList<Case> cases = {
        {ctID_GOODS, "11", fAllAllStorages, {301, 302, 304}},
        {ctID_GOODS, "not a number", fAllAllStorages, {}},
        {ctCodeGoods, "0002", fAllAllStorages, {303}},
        {ctBarcode, "999", fAllAllStorages, {301, 304}},       // inside the card's barcode
        {ctBarcode, "4600001", fAllAllStorages, {301, 302, 304}},  // the goods' barcode
        {ctBarcode, "GT77", fAllAllStorages, {303}},           // the card's GTIN
        {ctPrice, "12.5", fAllAllStorages, {301, 304}},
        {ctPricePartial, "12.6", fAllAllStorages, {301, 304, 303}},
        {ctSeria, "AB1", fAllAllStorages, {301, 304, 303}},
        {ctNameLike, "спир", fAllAllStorages, {301, 302, 304}},
        {ctGoodsJoinCash, "11", fAllAllStorages, {303}},
        {ctMNN, "Парацетамол", fAllAllStorages, {303}},
        {ctMNNLike, "цет", fAllAllStorages, {301, 302, 304, 303}},
        {ctID_CARDS, "201", fAllAllStorages, {301, 304}},
        {ctID_CARDS, "", fAllAllStorages, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rows, nnkartRun(db(), *dm, c.kind, c.code, kStorageA, c.filter))
            << int(c.kind) << " " << c.code.toStdString();
}

TEST_F(GetNNKartFixture, TheBalanceFiltersAndTheStorage)
{
    using namespace GetNNKart;
    struct Case
    {
        int filter;
        qint64 storage;
        QList<qint64> rows;
    };
    // Row 302 is the one with a zero balance, so its presence tells the two kinds of filter apart;
    // row 303 belongs to goods 12 and must stay out.
    const QList<Case> cases = {
        {fNotNull, kStorageA, {301}},
        {fNotNull, kStorageB, {304}},
        {fNotNull, 0, {301, 304}},  // no storage: every storage
        {fAll, kStorageB, {302, 304}},
        {fAll, 0, {301, 302, 304}},
        {fNotNullAllStorages, kStorageA, {301, 304}},  // the storage is ignored
        {fAllAllStorages, kStorageA, {301, 302, 304}},  // zero balances too
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rows, nnkartRun(db(), *dm, TCodeTypeEnum::ctID_GOODS, "11", c.storage, c.filter))
            << c.filter << " " << c.storage;
}

TEST_F(GetNNKartFixture, TheOrders)
{
    using namespace GetNNKart;
    // Producer first puts card 201 (Альфа) ahead of 202 (Бета, AA0) and 203 (Бета, AB1); series
    // first moves 202 to the front. Descending date also reverses 302 and 304, which share an
    // invoice and differ by id alone.
    const QList<std::pair<int, QList<qint64>>> cases = {
        {oDateAsc, {301, 302, 304, 303}},
        {oDateDesc, {303, 304, 302, 301}},
        {oProducerSeria, {301, 304, 302, 303}},
        {oSeriaProducer, {302, 301, 304, 303}},
        {oStorage, {301, 303, 302, 304}},
    };
    for (const auto& [order, rows] : cases)
        EXPECT_EQ(rows, nnkartRun(db(), *dm, TCodeTypeEnum::ctMNNLike, "цет", 0, fAllAllStorages, order)) << order;
}

TEST_F(GetNNKartFixture, ARowCarriesItsCardFirstInvoiceAndBalance)
{
    QMap<QString, QString> row;
    // 304 is batch 201 moved to storage B: its first incoming row is 301 of invoice "1".
    ASSERT_EQ(QList<qint64>{304}, nnkartRun(db(), *dm, TCodeTypeEnum::ctID_GOODS, "11", kStorageB, GetNNKart::fNotNull,
                                            GetNNKart::oDateAsc, &row));
    // The balance must be 3 from the balance row; the incoming row's own column holds 99.
    EXPECT_EQ("3", row["BALANCE_STRING"]);
    EXPECT_EQ("3", row["BALANCE"]);
    EXPECT_EQ("3", row["QUANTITY_STRING"]);
    EXPECT_EQ("Склад Б", row["NAME_STORAGE"]);
    EXPECT_EQ("AB1", row["SERIA_CARDS"]);
    EXPECT_EQ("Аспирин", row["NAME_GOODS"]);
    EXPECT_EQ("1", row["NUMBER_DOC_II_F"]);
    // Row 304's own invoice names storage A as its organisation, so the supplier's name here can
    // come from the first invoice but not from the current one.
    EXPECT_EQ("Поставщик", row["NAME_ORGS_FIRST"]);
    EXPECT_EQ("Альфа", row["NAME_PRODUCERS"]);
    EXPECT_EQ("1", row["BLOCKISENABLED"]);
    EXPECT_EQ("2", row["TYPE_BS"]);
}

TEST_F(GetNNKartFixture, AKindWithoutConditionIsRefused)
{
    // The refusal comes while the statement is being built, before anything is run against the
    // database.
    EXPECT_EQ(QStringLiteral("Данный функционал пока в реализации, обратитесь в техподдержку, если увидели это сообщение"),
              message([&] { BuildGetNNKartQuery(*dm, TCodeTypeEnum(42), "1", 0, 0, 0, false); }));
}

TEST_F(GetNNKartFixture, AStoredBarcodeFindsTheCardsBatchesAlone)
{
    // Card 202 starts without a barcode and shares goods 11 with card 201, so a search that
    // widened to the goods would also bring 301 and 304.
    SetGetNNKartCardBarcode(*dm, 202, QStringLiteral("4699999000"));
    EXPECT_EQ(QStringLiteral("4699999000"), value("select barcode from cards where id = 202").toString());
    EXPECT_EQ(QStringLiteral("4600001999"), value("select barcode from cards where id = 201").toString());
    EXPECT_EQ(QList<qint64>{302}, nnkartRun(db(), *dm, TCodeTypeEnum::ctBarcode, "4699999000", 0, GetNNKart::fAllAllStorages));
}
