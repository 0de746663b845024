// Outgoing rows over a fresh database: a storage, a supplier, an incoming and an outgoing basis,
// goods, and batches with their balances; the rows' dataset with the outgoing row record, and a
// batch picker that lists the batches of the database with the quantities a test gives them.
#ifndef INVOICES_OUT_TESTS_OUTINVOICEROWSTESTSUPPORT_H
#define INVOICES_OUT_TESTS_OUTINVOICEROWSTESTSUPPORT_H

#include "invoices_out/OutInvoiceBatchPicker.h"
#include "invoices_out/OutInvoiceRows.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "core/ScopedValue.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

// Prepares a database, a data module and an outgoing row record for tests, and stands in for the
// batch choice dialog. The fixture creates the reference records first, then the dataset, then
// TOutInvoiceRows over it, and gathers the notices that object emits into a list of the struct
// below. Its helpers write batches and balances by SQL straight into the database that the module
// also reads. The picker reads those batches back through the module, and its answers are steered
// by the public fields of TTestBatchPickers.
struct TOutNotice
{
    QString Text;
    int Kind = 0;
};

// The row record is used here without a window, so the fixture fills its Header by hand. Tests
// that need another basis or shipping state change the Header themselves.
class OutInvoiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The module has two database handles; both must point at the temporary file before
        // Connect.
        dm.UIBDB()->setDatabaseName(base.path());
        dm.FibDB()->setDatabaseName(base.path());
        dm.Connect(false);
        Storage = insert("insert into orgs (name, is_storage) values ('Склад 1', 1) returning id");
        Supplier = insert("insert into orgs (name) values ('Поставщик') returning id");
        Client = insert("insert into orgs (name) values ('Покупатель') returning id");
        ReasonIn = insert("insert into doc_reasons (code, name, invoice_type) values ('01', 'Покупка', 0) returning id");
        ReasonOut = insert("insert into doc_reasons (code, name, invoice_type) values ('02', 'Продажа', 0) returning id");
        Goods = insert("insert into goods (name, code) values ('Аспирин', '1001') returning id");
        ds = std::make_unique<TClientDataSet>();
        // The fields have to be defined before CreateDataSet, and the row record is then built
        // over a dataset that is already open.
        TOutInvoiceRows::AddFields(ds.get());
        ds->CreateDataSet();
        ds->SetLogChanges(false);
        rows = std::make_unique<TOutInvoiceRows>(&dm, ds.get());
        rows->Header.IdStorage = Storage;
        rows->Header.IdDocReasons = ReasonOut;
        rows->Header.CodeDocReasons = QStringLiteral("02");
        rows->Header.IdOrgs = Client;
        // The row record is also the connection's context object, so the connection ends with it.
        // Of the four arguments only the text and the kind are kept.
        QObject::connect(rows.get(), &TOutInvoiceRows::notice, rows.get(),
                         [this](const QString& Text, const QString&, int Kind, int) { notices.append({Text, Kind}); });
    }

    // The statement must end in a returning clause, whose value becomes the result. The text is
    // read as UTF-8 because the names in it are Cyrillic.
    qint64 insert(const char* sql, const QVariantList& params = {})
    {
        return FibExecSQL(QString::fromUtf8(sql), params, &base.db()).toLongLong();
    }
    void exec(const QString& sql, const QVariantList& params = {}) { FibExecSQL(sql, params, &base.db()); }
    void setting(const char* key, bool on) { dm.Ini()->WriteBool(QStringLiteral("common"), QLatin1String(key), on); }

    // A batch of Goods received under ReasonIn with Balance left of it; its incoming row's id.
    qint64 AddBatch(qint64 goods, qint64 balance, double price = 80, double priceOut = 100, qint64 reason = 0)
    {
        // Each batch gets an incoming invoice of its own, so a test can change that invoice
        // without touching other batches. A reason of 0 stands for ReasonIn.
        const qint64 invoice = insert("insert into in_invoices (number_doc, date_doc, id_storage, id_orgs, id_doc_reasons)"
                                      " values ('5', current_date, ?, ?, ?) returning id",
                                      {Storage, Supplier, reason == 0 ? ReasonIn : reason});
        const qint64 card = insert("insert into cards (id_goods, price, nds, seria) values (?, ?, 10, 'S1') returning id",
                                   {goods, price});
        const qint64 row = insert("insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity,"
                                  " quantity_dnmr, balance, balance_dnmr, price, price_out, nds_out)"
                                  " values (?, ?, ?, ?, 1, ?, 1, ?, ?, 10) returning id",
                                  {invoice, goods, card, balance, balance, price, priceOut});
        // Sets the balance once more after the insert, so the batch ends up with exactly the
        // balance asked for.
        exec(QStringLiteral("update in_invoices_rows set balance = ?, balance_dnmr = 1 where id = ?"), {balance, row});
        // The card and the batch row refer to each other. The row needs the card's id when it is
        // inserted, so the card's link back can only be filled in now.
        exec(QStringLiteral("update cards set id_in_invoices_rows = ? where id = ?"), {row, card});
        return row;
    }
    void SetGoodsBalance(qint64 goods, qint64 balance)
    {
        // Removes the goods' registry rows for every storage, leaving one balance, at Storage,
        // once the insert is done.
        exec(QStringLiteral("delete from goods_registries where id_goods = ?"), {goods});
        exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (?, ?, ?, 1)"),
             {goods, Storage, balance});
    }
    qint64 CardOf(qint64 batch)
    {
        return FIBQueryValue(QStringLiteral("select id_cards from in_invoices_rows where id = ?"), {batch}, &base.db()).toLongLong();
    }

    TField* f(const char* name) const { return ds->FieldByName(QLatin1String(name)); }
    qint64 num(const char* name) const { return f(name)->AsLargeInt(); }
    // A new row shipping from Batch, filled and posted.
    void AddRow(qint64 batch)
    {
        ds->Append();
        f("ID_IN_INVOICES_ROWS")->SetValue(batch);
        // SetRecord fills the row from the batch id, so the id must be set first. After Post the
        // new row is current, and a test calls Edit to type a quantity.
        rows->SetRecord();
        ds->Post();
    }
    bool noticed(const QString& text) const
    {
        // Looks for the whole text, not a part of it, among the notices since the list was last
        // cleared.
        for (const TOutNotice& n : notices)
            if (n.Text == text)
                return true;
        return false;
    }

    // Order matters: members are destroyed from last to first, so the row record goes before the
    // dataset it points to, and the module before the database file.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
    qint64 Storage = 0, Supplier = 0, Client = 0, ReasonIn = 0, ReasonOut = 0, Goods = 0;
    std::unique_ptr<TClientDataSet> ds;
    std::unique_ptr<TOutInvoiceRows> rows;
    QList<TOutNotice> notices;
};

// The batches of the database for a goods item, a card or a fragment of a name, with the quantities the test
// set in Chosen (by batch) as the user's choice; Execute accepts unless Cancel.
class TTestBatchPickers final : public IOutBatchPickers
{
public:
    // Read each time Rows is called, so a test may still change it after the picker was created. A
    // batch not listed gets a default TRational.
    QHash<qint64, TRational> Chosen;
    bool Cancel = false;
    // Counts the calls to Execute, cancelled ones included.
    int Shown = 0;
    int CardFiles = 0;

    // Only the storage narrows the batches; the other two ids are ignored. The picker keeps a
    // plain pointer to this object, which must outlive it.
    std::unique_ptr<IOutBatchPicker> CreatePicker(TDM* DM, qint64, qint64 ThSTORAGE, qint64) override
    {
        return std::make_unique<TPicker>(this, DM, ThSTORAGE);
    }
    void ShowCardFile(QObject*, qint64, bool, qint64) override { ++CardFiles; }

private:
    class TPicker final : public IOutBatchPicker
    {
    public:
        TPicker(TTestBatchPickers* Owner, TDM* DM, qint64 Storage) : FOwner(Owner), FDM(DM), FStorage(Storage) {}
        void SetID_GOODS(qint64 Value) override { Search(QStringLiteral("r.id_goods = ?"), Value); }
        void SetID_Cards(qint64 Value) override { Search(QStringLiteral("r.id_cards = ?"), Value); }
        void SetNameLike(const QString& Value) override
        {
            // Firebird's containing finds the fragment anywhere in the name and ignores case.
            Search(QStringLiteral("g.name containing ?"), Value);
        }
        void SetBarCode(const QString& Value) override { Search(QStringLiteral("c.barcode = ?"), Value); }
        bool HasRecords() override { return !FRows.isEmpty(); }
        bool HasMultiRecords() override { return FRows.size() > 1; }
        bool HasDivNum() override { return false; }
        bool Execute() override
        {
            ++FOwner->Shown;
            return !FOwner->Cancel;
        }
        // Quantities are put on a copy, so FRows stays as it was read. If Chosen gives 3 for a
        // batch, each call returns 3 until ClearQuantity is called for it; from then on the batch
        // is still listed, but without that quantity.
        QList<TOutBatchRow> Rows() override
        {
            QList<TOutBatchRow> rows = FRows;
            for (TOutBatchRow& r : rows)
                if (!FTaken.contains(r.ID))
                    r.Quantity = FOwner->Chosen.value(r.ID);
            return rows;
        }
        void ClearQuantity(qint64 ID) override { FTaken.insert(ID); }

    private:
        // Each search replaces the former result, while the ids in FTaken stay. Where must hold
        // one placeholder: it is appended last, so Value binds after the storage.
        void Search(const QString& Where, const QVariant& Value)
        {
            FRows.clear();
            // A row comes back as one text joined with bars. In SQL a null makes the whole joined
            // text null, hence the coalesce around the columns that may be empty. Batches with
            // nothing left are not listed.
            const QVariantList rows = FIBQueryValuesRows(
                QStringLiteral("select r.id || '|' || r.id_goods || '|' || r.id_cards || '|' || r.balance || '|' ||"
                               " coalesce(r.nds_out, 0) || '|' || coalesce(g.nds, 0) || '|' || coalesce(r.price_out, 0) || '|' ||"
                               " coalesce(c.price, 0) || '|' || g.name || '|' || coalesce(c.barcode, '') from in_invoices_rows r"
                               " join in_invoices i on i.id = r.id_in_invoices join goods g on g.id = r.id_goods"
                               " left join cards c on c.id = r.id_cards where i.id_storage = ? and r.balance > 0 and ")
                    + Where,
                {FStorage, Value}, FDM->FibDB());
            for (const QVariant& item : rows) {
                const QStringList p = item.toString().split(u'|');
                TOutBatchRow b;
                b.ID = p.value(0).toLongLong();
                b.ID_GOODS = p.value(1).toLongLong();
                b.ID_CARDS = p.value(2).toLongLong();
                // Takes the balance as a whole number without its denominator, which fits the
                // batches of AddBatch, where balance_dnmr is 1.
                b.Balance = TRational(p.value(3).toLongLong());
                b.Nds = p.value(4).toInt();
                b.NdsGoods = p.value(5).toInt();
                b.PriceOut = Currency::fromDouble(p.value(6).toDouble());
                b.PriceCards = Currency::fromDouble(p.value(7).toDouble());
                b.Name = b.NameGoods = p.value(8);
                b.Barcode = p.value(9);
                FRows << b;
            }
            // The query sets no order, so sorting by id gives the tests a fixed one.
            std::sort(FRows.begin(), FRows.end(), [](const TOutBatchRow& a, const TOutBatchRow& b) { return a.ID < b.ID; });
        }
        TTestBatchPickers* FOwner;
        TDM* FDM;
        qint64 FStorage;
        QList<TOutBatchRow> FRows;
        QSet<qint64> FTaken;
    };
};

#endif // INVOICES_OUT_TESTS_OUTINVOICEROWSTESTSUPPORT_H
