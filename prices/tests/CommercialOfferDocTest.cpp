/*
 * Drives the commercial offer document against a real database, without any window. The tests fill
 * the document's dataset TaThis row by row, call SaveDoc, and then read the tables with plain SQL,
 * so what was stored is checked apart from what the document holds in memory. The fixture's SetUp
 * inserts the customer and the manager first, because their ids go into the offers. The last test
 * leaves the document's saving aside: it inserts offers by SQL and runs the query that
 * CommercialOfferList composes from a filter.
 */
#include "refbooks/tests/RefDMTest.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/CommercialOfferDoc.h"

class CommercialOfferDocTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Some checks count the whole commercial_offers table and expect zero, so offers left by
        // an earlier test must not be there after this call.
        ConnectDM({"commercial_offers_rows", "commercial_offers", "registry_prices"});
        customer = org(QStringLiteral("ООО Ромашка-Плюс"));
        manager = org(QStringLiteral("Иванов"));
    }
    static qint64 org(const QString& name)
    {
        // "returning id" makes the insert hand back the key of the new row, so no second query is
        // needed to find it.
        return FibExecSQL(QStringLiteral("insert into orgs(name) values (:n) returning id"), {name}, &db()).toLongLong();
    }
    std::unique_ptr<TCommercialOfferDoc> doc()
    {
        // The document is already a new, empty one when the caller gets it; tests that need a
        // stored offer call OpenDoc on top of that.
        auto d = std::make_unique<TCommercialOfferDoc>(*dm);
        d->NewDoc();
        return d;
    }
    static void row(TCommercialOfferDoc& d, const QString& name, const QString& quantity, double price,
                    const QString& barcode = QString())
    {
        // Post leaves the cursor on the appended row, and callers read the fields of that row
        // straight after this helper.
        d.TaThis->Append();
        d.TaThis->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
        d.TaThis->FieldByName(QStringLiteral("QUANTITY_STRING"))->SetAsString(quantity);
        d.TaThis->FieldByName(QStringLiteral("PRICE"))->SetAsFloat(price);
        // The barcode goes in after the name: the register lookup it sets off must find the typed
        // name already there to leave it alone. With no barcode the field is not touched, so no
        // lookup is expected.
        if (!barcode.isEmpty())
            d.TaThis->FieldByName(QStringLiteral("BARCODE"))->SetAsString(barcode);
        d.TaThis->Post();
    }
    // "name quantity/dnmr price" of the stored rows, by id.
    static QStringList storedRows(qint64 id)
    {
        QStringList out;
        // Ordering by id gives the rows in the order they were inserted, which the expected lists
        // rely on. The price is cut to two decimals, so 7.5 reads "7.50".
        for (const QVariantList& r : SelectRows(db(), QStringLiteral("select name, quantity, quantity_dnmr, price from "
                                                                     "commercial_offers_rows where id_commercial_offers = %1 "
                                                                     "order by id")
                                                          .arg(id)))
            out << QStringLiteral("%1 %2/%3 %4").arg(r[0].toString(), r[1].toString(), r[2].toString(),
                                                       QString::number(r[3].toDouble(), 'f', 2));
        return out;
    }
    // Walks the whole dataset and leaves the cursor at its end, so a caller that goes on to edit
    // must position it again. Currency fields are printed with four decimals to show what rounding
    // left: 110.132 gives "110.1320".
    static QStringList names(TCommercialOfferDoc& d, const char* field = "NAME")
    {
        QStringList out;
        for (d.TaThis->First(); !d.TaThis->Eof(); d.TaThis->Next()) {
            const TField* f = d.TaThis->FieldByName(QString::fromLatin1(field));
            out << (f->DataType() == ftCurrency ? QString::number(f->AsCurrency().toDouble(), 'f', 4) : f->AsString());
        }
        return out;
    }
    qint64 customer = 0, manager = 0;
};

// Saving a new offer, changing and deleting rows of a saved one, and the offer emptied of rows
// deleted with its rows and a new document in its place.
TEST_F(CommercialOfferDocTest, SaveChangeAndEmptyOfferDeleted)
{
    auto d = doc();
    QStringList waits;
    // The handler gathers the texts announced before writing, which lets the test tell a refused
    // save from one that reached the database.
    d->OnWriting = [&](const QString& Text) { waits << Text; };
    // The document lacks both a customer and rows here, and the message shows that the customer is
    // checked first.
    EXPECT_EQ(message([&] { d->SaveDoc(); }), QStringLiteral("Необходимо указать покупателя!"));
    d->IDOrgs = customer;
    EXPECT_EQ(message([&] { d->SaveDoc(); }), QStringLiteral("Новый документ пуст. Сохранять нечего!"));
    row(*d, QStringLiteral("Анальгин"), QStringLiteral("1.5"), 20);
    row(*d, QStringLiteral("Бинт"), QStringLiteral("3"), 7.5);
    // 1.5 × 20 = 30 and 3 × 7.5 = 22.5, together 52.5; the half is added separately from the whole
    // part.
    EXPECT_EQ(d->Summary(), Currency::fromInt(30 + 22) + Currency::fromDouble(0.5));
    EXPECT_GT(d->FDocIschanged, 0);
    EXPECT_EQ(d->SaveDoc(), TCommercialOfferDoc::TSaveResult::Saved);
    EXPECT_EQ(waits, QStringList{QStringLiteral("Идет сохранение документа")});  // refused saves write nothing
    const qint64 id = d->FActiveID;
    // The queries below look the offer up by this id, so going on with zero would make them
    // meaningless.
    ASSERT_NE(id, 0);
    EXPECT_EQ(d->FDocIschanged, 0);
    // The quantity typed as "1.5" is stored as the fraction 15/10, and the whole "3" as 3/1.
    EXPECT_EQ(storedRows(id), (QStringList{QStringLiteral("Анальгин 15/10 20.00"), QStringLiteral("Бинт 3/1 7.50")}));
    // Not active: switched off today.
    EXPECT_EQ(value(QStringLiteral("select date_disabled from commercial_offers where id = :id"), {id}).toDate(),
              QDate::currentDate());

    auto again = doc();
    // A second document object reads the offer back, so these values come from the database and
    // not from the memory of the first one.
    ASSERT_TRUE(again->OpenDoc(id));
    EXPECT_EQ(again->IDOrgs, customer);
    EXPECT_FALSE(again->IsActive);
    EXPECT_EQ(names(*again, "QUANTITY_STRING"), (QStringList{QStringLiteral("1.5"), QStringLiteral("3")}));
    again->TaThis->First();
    // After the delete the cursor stands on the remaining row, so the Edit that follows changes
    // the price of "Бинт".
    again->TaThis->Delete();
    again->TaThis->Edit();
    again->TaThis->FieldByName(QStringLiteral("PRICE"))->SetAsFloat(8);
    again->TaThis->Post();
    again->IsActive = true;
    again->SaveDoc();
    EXPECT_EQ(storedRows(id), QStringList{QStringLiteral("Бинт 3/1 8.00")});
    EXPECT_TRUE(value(QStringLiteral("select date_disabled from commercial_offers where id = :id"), {id}).isNull());

    again->TaThis->First();
    // This was the last row. An offer that has an id and no rows is deleted by SaveDoc, whereas
    // the new empty document above was refused.
    again->TaThis->Delete();
    again->OnWriting = [&](const QString& Text) { waits << Text; };
    EXPECT_EQ(again->SaveDoc(), TCommercialOfferDoc::TSaveResult::Deleted);
    EXPECT_EQ(waits.last(), QStringLiteral("Идет удаление документа"));
    // The id returns to zero while the document stays open, so the same object can take a new
    // offer at once.
    EXPECT_EQ(again->FActiveID, 0);
    EXPECT_TRUE(again->IsOpened());
    EXPECT_TRUE(again->TaThis->IsEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from commercial_offers where id = :id"), {id}).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from commercial_offers_rows where id_commercial_offers = :id"), {id}).toInt(), 0);
    EXPECT_FALSE(doc()->OpenDoc(id));
}

// A failed save keeps the window's rows and the ids received; the next save writes them again.
TEST_F(CommercialOfferDocTest, FailedSaveKeepsTheRows)
{
    auto d = doc();
    d->IDOrgs = customer;
    row(*d, QStringLiteral("Анальгин"), QStringLiteral("1"), 10);
    // The good row stands before the refused one, so the save breaks off with part of its work
    // done.
    row(*d, QStringLiteral("СБОЙ"), QStringLiteral("1"), 10);
    // A row the database refuses.
    exec(QStringLiteral("create trigger test_comm_rows_fail for commercial_offers_rows before insert position 99 as begin "
                        "if (new.name = 'СБОЙ') then new.quantity = 1 / 0; end"));
    EXPECT_THROW(d->SaveDoc(), std::exception);
    // EXPECT_THROW does not leave the test when it fails, so the trigger is dropped either way and
    // cannot refuse rows later.
    exec(QStringLiteral("drop trigger test_comm_rows_fail"));
    EXPECT_EQ(d->TaThis->RecordCount(), 2);
    // The offer's own record is undone together with its rows; a header without rows must not
    // remain.
    EXPECT_EQ(value(QStringLiteral("select count(*) from commercial_offers")).toInt(), 0);
    d->TaThis->Last();
    d->TaThis->Edit();
    d->TaThis->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Бинт"));
    d->TaThis->Post();
    d->SaveDoc();
    // Two rows mean that the one that passed in the failed attempt was inserted again, and not
    // taken for a stored one because of its id.
    EXPECT_EQ(storedRows(d->FActiveID).size(), 2);
}

// Copy, revaluation with rounding, and rows from the two registers.
TEST_F(CommercialOfferDocTest, CopyRevaluationAndRegisterRows)
{
    const qint64 storage = org(QStringLiteral("Аптека №1"));
    auto d = doc();
    d->IDOrgs = customer;
    d->IDManager = manager;
    d->IDStorage = storage;
    d->DaysEnd = 10;
    row(*d, QStringLiteral("Анальгин"), QStringLiteral("2"), 100.123);
    row(*d, QStringLiteral("Бинт"), QStringLiteral("1"), 10);

    TCommercialOfferDoc copy(*dm);
    // The target has had no NewDoc call; CopyTo alone must bring it into a usable state.
    d->CopyTo(copy);
    EXPECT_EQ(copy.FActiveID, 0);
    EXPECT_EQ(copy.IDOrgs, customer);
    EXPECT_EQ(copy.IDManager, manager);
    // The storage is the one value set above that does not pass to the copy.
    EXPECT_EQ(copy.IDStorage, 0);
    EXPECT_EQ(copy.DaysEnd, 10);
    EXPECT_EQ(names(copy), (QStringList{QStringLiteral("Анальгин"), QStringLiteral("Бинт")}));
    // Copied rows carry no database id, so saving the copy cannot touch the rows of the source.
    EXPECT_TRUE(copy.TaThis->FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_EQ(names(copy, "QUANTITY_STRING"), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));

    struct Case { int rounding; const char* first; const char* second; };
    // The increase starts from the price at two decimals: 100.12 × 1.1 = 110.132, while 100.123 ×
    // 1.1 would give 110.1353. Code 4 then yields 110 and code 2 yields 110.1; 10 becomes 11 in
    // every case.
    for (const Case& c : {Case{0, "110.1320", "11.0000"}, Case{4, "110.0000", "11.0000"}, Case{2, "110.1000", "11.0000"}}) {
        SCOPED_TRACE(c.rounding);
        TCommercialOfferDoc r(*dm);
        // Revaluate changes prices in place, so each case starts from a fresh copy.
        d->CopyTo(r);
        r.Revaluate(10, c.rounding);
        EXPECT_EQ(names(r, "PRICE"), (QStringList{QString::fromLatin1(c.first), QString::fromLatin1(c.second)}));
    }
    // Only the chosen rows.
    TCommercialOfferDoc one(*dm);
    d->CopyTo(one);
    one.TaThis->Last();
    // Rows are chosen by IDPRIMARY, since ID is null until they are saved. The last price goes
    // from 10 to 5, and the row left out keeps even its third decimal.
    one.Revaluate(-50, 0, {one.TaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt()});
    EXPECT_EQ(names(one, "PRICE"), (QStringList{QStringLiteral("100.1230"), QStringLiteral("5.0000")}));

    exec(QStringLiteral("insert into registry_prices(id, name, form, name_producer, name_producer_country, mnn, barcode, "
                        "price, reg_number, isliveneed) values (gen_id(gen_registry_prices_id, 1), 'Нурофен', 'таб. 200мг', "
                        "'Рекитт', 'Великобритания', 'Ибупрофен', '4600001', 150.5, 'П N01', 1)"));
    // The register is looked up by barcode.
    exec(QStringLiteral("update db_vars set registrypricesalgorithm = 2, checkreestronlyforliveneed = 0"));
    EXPECT_TRUE(d->SetRowFromProducerReestr(true, QStringLiteral("4600001")));
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Нурофен"));
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("MNN"))->AsString(), QStringLiteral("Ибупрофен"));
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("REG_NUMBER"))->AsString(), QStringLiteral("П N01"));
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("PRICE_FIRST"))->AsCurrency(), Currency::fromDouble(150.5));
    // A name already typed stays; an unknown barcode clears the register price.
    row(*d, QStringLiteral("Свой"), QStringLiteral("1"), 1, QStringLiteral("4600001"));
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Свой"));
    // The row helper never set the form, so it came from the register through the barcode.
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("FORM"))->AsString(), QStringLiteral("таб. 200мг"));
    EXPECT_FALSE(d->SetRowFromProducerReestr(false, QStringLiteral("000")));
    EXPECT_TRUE(d->TaThis->FieldByName(QStringLiteral("PRICE_FIRST"))->IsNull());

    d->AddRowFromGRLS(QStringLiteral("Парацетамол"), QStringLiteral("таб."), true, QStringLiteral("Фармстандарт"),
                      QStringLiteral("Россия"), QStringLiteral("Курск"), QStringLiteral("Парацетамол"), QStringLiteral("ЛС-1"));
    // Neither the unit nor the tax rate of 10 is among the arguments; the document supplies them.
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("UNITS"))->AsString(), QStringLiteral("уп."));
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("NDS"))->AsInteger(), 10);
    EXPECT_EQ(d->TaThis->FieldByName(QStringLiteral("ADDRESS_PRODUCER"))->AsString(), QStringLiteral("Курск"));
}

// The register: validity from the days or the end date, the active filter, and a customer found
// by a part of its name.
TEST_F(CommercialOfferDocTest, RegisterValidityAndNameFilter)
{
    const qint64 other = org(QStringLiteral("ИП Лютиков"));
    // An active offer has a null date_disabled, and a switched-off one gets its own document date
    // there.
    const auto offer = [](qint64 orgId, const QDate& date, const QVariant& end, const QVariant& days, bool active) {
        return FibExecSQL(QStringLiteral("insert into commercial_offers(id_orgs, date_doc, date_end, days_end, date_disabled) "
                                         "values (:o, :d, :e, :n, :x) returning id"),
                          {orgId, date, end, days, active ? QVariant() : QVariant(date)}, &db())
            .toLongLong();
    };
    const QDate today = QDate::currentDate();
    // The first day counts: 10 days from 1 March end on 10 March, not 11 March.
    const qint64 byDays = offer(customer, QDate(2026, 3, 1), QVariant(), 10, true);
    // With both given, the end date wins over the days, so this one ends on 5 March.
    const qint64 byDate = offer(customer, QDate(2026, 3, 1), QDate(2026, 3, 5), 10, true);
    // One day makes the offer end today, which checks that the last day is still active.
    const qint64 current = offer(other, today, QVariant(), 1, true);
    const qint64 switchedOff = offer(other, today, QVariant(), 30, false);
    // Started ten days ago for ten days, it ended yesterday, just past the limit.
    const qint64 byDaysOld = offer(customer, today.addDays(-10), QVariant(), 10, true);
    const auto run = [](const TCommercialOfferListFilter& f) {
        QStringList names;
        QVariantList values;
        const QString sql = CommercialOfferList::ComposeSQL(f, names, values);
        // The map sorts by id, so keys() comes back in ascending order whatever order the query
        // returns.
        QMap<qint64, QDate> out;
        TFbTransaction tr(&db());
        // The scope is declared before the query, so the query is destroyed first, while the
        // transaction is still there.
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(sql);
        for (int i = 0; i < names.size(); ++i)
            q.setParam(names[i], values[i]);
        q.execute();
        for (; !q.eof(); q.next())
            out.insert(q.value(QStringLiteral("ID")).toLongLong(), q.value(QStringLiteral("DATE_END_CALC")).toDate());
        return out;
    };
    const QMap<qint64, QDate> all = run({});
    EXPECT_EQ(all.value(byDays), QDate(2026, 3, 10));
    EXPECT_EQ(all.value(byDate), QDate(2026, 3, 5));
    // The document computes the end date in code and the register in SQL; both must give the same
    // day.
    EXPECT_EQ(TCommercialOfferDoc::ValidityEnd(QDate(2026, 3, 1), QDate(), 10), QDate(2026, 3, 10));

    TCommercialOfferListFilter active;
    active.FilterActive = 1;
    EXPECT_EQ(run(active).keys(), (QList<qint64>{current}));
    Q_UNUSED(switchedOff);
    Q_UNUSED(byDaysOld);

    TCommercialOfferListFilter byName;
    // The stored name has a capital letter, so the match must ignore case as well as accept a
    // part.
    byName.NameOrgs = QStringLiteral("ромашка");
    EXPECT_EQ(run(byName).keys(), (QList<qint64>{byDays, byDate, byDaysOld}));
    // The quote must be searched for as part of the name. If it closed the literal, "or 1=1" would
    // match every offer instead of none.
    byName.NameOrgs = QStringLiteral("ООО' or 1=1 --");
    EXPECT_TRUE(run(byName).isEmpty());
}
