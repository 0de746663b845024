// Both registers over a year of several thousand documents, loaded a page at a time: the table and
// the totals against the whole statement run as one query into a table of its own, the first page
// shown while the reader is held by the pages the window has not taken, and a reload or a close
// while the rows come.
#include "journals/tests/InvoicesListFixture.h"

#include "journals/InInvoicesListUnit.h"
#include "journals/InvoicesListThread.h"
#include "journals/OutInvoicesListUnit.h"
#include "platform/tables/Table.h"
#include "testkit/PumpUntil.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

namespace {

// Outgoing documents of 2023 (beyond what the reader may read ahead of the window) and incoming ones.
constexpr int kOutDocs = 4000;
constexpr int kInDocs = 700;

template <class T>
T* ipForm(int Order)
{
    auto* form = new T();
    form->NotSave = true;
    form->EditMinDate->setDate(QDate(2023, 1, 1));
    form->EditMaxDate->setDate(QDate(2023, 12, 31));
    form->EditOrder->setCurrentIndex(Order);
    return form;
}

QList<qint64> ipIds(TDataSet* t)
{
    QList<qint64> ids;
    for (int row = 0; row < t->RowCount(); ++row) {
        const TDataSet::TRowScope scope(t, row);
        ids << t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    }
    return ids;
}

// Every row's values by document, and the values of Keys row after row.
struct TTableContents
{
    QHash<qint64, QVariantList> rows;
    QList<QVariantList> keys;
    QStringList fields;
};

TTableContents ipContents(TDataSet* t, const QStringList& Keys)
{
    TTableContents c;
    c.fields = t->FieldNames();
    for (int row = 0; row < t->RowCount(); ++row) {
        const TDataSet::TRowScope scope(t, row);
        QVariantList values;
        for (int i = 0; i < t->FieldCount(); ++i)
            values << t->Fields(i)->AsVariant();
        c.rows.insert(t->FieldByName(QStringLiteral("ID"))->AsLargeInt(), values);
        QVariantList key;
        for (const QString& k : Keys)
            key << t->FieldByName(k)->AsVariant();
        c.keys << key;
    }
    return c;
}

} // namespace

class InvoicesListPagesTest : public InvoicesListTest
{
protected:
    static void SetUpTestSuite()
    {
        InvoicesListTest::SetUpTestSuite();
        // Sales and returns, private persons, discounts and surcharges, rates in and out of the
        // enumeration, halves, and rows without a batch (their batch sums null).
        exec(QStringLiteral(R"(execute block as declare i int = 0; declare d date; begin
while (i < %1) do begin
  d = dateadd(mod(:i, 365) day to date '2023-01-01');
  insert into out_invoices (id, date_doc, time_doc, number_doc, id_storage, id_orgs, name_org, id_doc_reasons,
    date_shipping, discount_percent, summary_price)
  values (100000 + :i, :d, dateadd(mod(:i, 600) minute to time '08:00'), 'S-' || lpad(:i, 5, '0'),
    iif(mod(:i, 2) = 0, 11, 12), decode(mod(:i, 3), 0, 21, 1, 22, null), iif(mod(:i, 3) = 2, 'Частное лицо', null),
    iif(mod(:i, 7) = 0, 52, 51), iif(mod(:i, 4) = 3, null, :d), decode(mod(:i, 5), 0, 5, 1, -3, null),
    iif(mod(:i, 11) = 0, null, 10 + mod(:i, 97)));
  insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, price, nds)
  values (1000000 + :i * 2, 100000 + :i, iif(mod(:i, 5) = 0, null, 10000 + mod(:i, 4)), 71 + mod(:i, 4), 1 + mod(:i, 3),
    iif(mod(:i, 6) = 0, 2, 1), 20 + mod(:i, 13), decode(mod(:i, 4), 0, 0, 1, 10, 2, 20, 18));
  if (mod(i, 3) = 0) then
    insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, price, nds)
    values (1000001 + :i * 2, 100000 + :i, 10001, 72, 2, 1, 30, 10);
  i = i + 1;
end
i = 0;
while (i < %2) do begin
  d = dateadd(mod(:i, 365) day to date '2023-01-01');
  insert into in_invoices (id, date_doc, time_doc, number_doc, id_storage, id_orgs, id_doc_reasons, summary_price,
    summary_price_out, dt_accepted)
  values (200000 + :i, :d, '09:00', 'I-' || lpad(:i, 5, '0'), iif(mod(:i, 2) = 0, 11, 12), iif(mod(:i, 3) = 2, null, 23),
    iif(mod(:i, 2) = 0, 51, 52), iif(mod(:i, 9) = 0, null, 100 + mod(:i, 50)), 150, iif(mod(:i, 2) = 0, :d, null));
  insert into cards (id, id_goods, price, nds) values (300000 + :i, 71 + mod(:i, 4), 9 + mod(:i, 5), decode(mod(:i, 3), 0, 0, 1, 10, 18));
  insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price, price_out, nds, nds_out)
  values (300000 + :i, 200000 + :i, 71 + mod(:i, 4), iif(mod(:i, 4) = 0, null, 300000 + :i), 5 + mod(:i, 3),
    iif(mod(:i, 5) = 0, 2, 1), 12 + mod(:i, 7), 15 + mod(:i, 7), decode(mod(:i, 3), 0, 0, 1, 10, 18),
    decode(mod(:i, 3), 0, 0, 1, 20, 18));
  i = i + 1;
end
end)")
                 .arg(kOutDocs)
                 .arg(kInDocs));
    }

    // The whole statement of the window's filters run as one query by the register's thread into
    // a table of its own, with the thread's totals.
    struct TWhole
    {
        std::unique_ptr<TDbf> table = std::make_unique<TDbf>();
        std::unique_ptr<TSummary> totals;
        int docs = -1;
    };
    std::unique_ptr<TWhole> whole(TInvoicesListForm* Form)
    {
        auto w = std::make_unique<TWhole>();
        const QList<int> rates = dm->GetEnumNDSArr();
        w->totals = std::make_unique<TSummary>(nullptr, QString(), rates);
        TInvoicesListSql s = Form->Query().Build(Form->Filter(), rates, Form->ArrAIT());
        TDBInvoicesListThread* t = Form->Kind() == TInvoicesListKind::Out
                                       ? static_cast<TDBInvoicesListThread*>(new TDBOutInvoicesListThread(*dm, rates))
                                       : new TDBInInvoicesListThread(*dm, rates);
        w->table->SetOnDemand(true);
        t->SetReturnData(w->table.get());
        for (const QString& line : s.lines)
            t->AddSQL(line);
        for (const auto& [name, v] : s.params)
            t->SetParam(name, v);
        t->IDArr().Add(&s.ids);
        bool done = false;
        t->OnTerminate = [&done, t, raw = w.get()](QObject*) {
            EXPECT_TRUE(t->ExceptionMessage().isEmpty()) << t->ExceptionMessage().toStdString();
            t->thSummary()->AssignTo(raw->totals.get());
            raw->docs = t->QNTDocs();
            done = true;
        };
        t->Start();
        EXPECT_TRUE(PumpUntil([&done] { return done; }, 60000));
        return w;
    }
    void TearDown() override
    {
        PumpUntil([this] { return dm->findChildren<TDBInvoicesListThread*>().isEmpty(); }, 30000);
        InvoicesListTest::TearDown();
    }
};

// Orders an index or the documents' own columns serve, the names' orders (with equal keys) and the
// sums; a goods filter narrows each page's sums as the whole statement narrows its own.
TEST_F(InvoicesListPagesTest, PagedTableAndTotalsAreThoseOfTheWholeStatement)
{
    struct TCase
    {
        bool incoming;
        int order;
        QStringList keys;
        const char* goods;
    };
    const TCase cases[] = {
        {false, 0, {"DATE_DOC", "NUMBER_DOC"}, nullptr},
        {false, 3, {"DATE_SHIPPING", "NUMBER_DOC"}, nullptr},
        {false, 8, {"NAME_DOC_REASON"}, nullptr},
        {false, 12, {"NAME_ORGS"}, nullptr},
        {false, 13, {"SUMMARY_PRICE"}, nullptr},
        {false, 1, {"DATE_DOC", "NUMBER_DOC"}, "Бинт"},
        // Sorted by the filtered sums: the whole statement at once.
        {false, 13, {"SUMMARY_PRICE"}, "Бинт"},
        {true, 0, {"DATE_DOC", "NUMBER_DOC"}, nullptr},
        {true, 13, {"SUMMARY_PRICE"}, nullptr},
        {true, 15, {"NAME_ORGS", "NUMBER_DOC_CONTRACT"}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 order %2 %3").arg(c.incoming).arg(c.order).arg(QString::fromUtf8(c.goods)).toStdString());
        std::unique_ptr<TInvoicesListForm> form(c.incoming ? static_cast<TInvoicesListForm*>(ipForm<TInInvoicesListForm>(c.order))
                                                           : ipForm<TOutInvoicesListForm>(c.order));
        if (c.goods)
            form->EditGoodsFilter->setText(QString::fromUtf8(c.goods));
        form->Open(true);
        ASSERT_NE(form->MainTable(), nullptr) << notices().join(u'\n').toStdString();
        const std::unique_ptr<TWhole> w = whole(form.get());
        const TTableContents paged = ipContents(form->MainTable(), c.keys);
        w->table->First();
        const TTableContents all = ipContents(w->table.get(), c.keys);
        ASSERT_GT(all.rows.size(), c.incoming ? 600 : (c.goods ? 1000 : 3000));
        EXPECT_EQ(paged.fields, all.fields);
        EXPECT_EQ(paged.rows.size(), all.rows.size());
        EXPECT_EQ(form->MainTable()->RowCount(), all.rows.size()) << "each document once";
        EXPECT_TRUE(paged.rows == all.rows);
        EXPECT_TRUE(paged.keys == all.keys);
        EXPECT_EQ(form->QNTDocs(), w->docs);
        EXPECT_EQ(form->thSummary()->GetSummaryOut(-1, -1), w->totals->GetSummaryOut(-1, -1));
        EXPECT_EQ(form->thSummary()->GetSummarySup(-1, -1), w->totals->GetSummarySup(-1, -1));
        EXPECT_EQ(form->thSummary()->GetSummaryIn(-1, -1), w->totals->GetSummaryIn(-1, -1));
        EXPECT_EQ(form->thSummary()->GetSummaryNDSOUT1(-1, -1), w->totals->GetSummaryNDSOUT1(-1, -1));
        EXPECT_EQ(form->LabQNTDocs->text(), QString::number(w->docs));
        w->table->Close();
        DeleteDBF(w->table.get());
    }
}

// The reader may run only a few pages ahead of the window: when the first page is shown the
// reader has not come to the end, which it reaches only as the window takes the pages.
TEST_F(InvoicesListPagesTest, TheFirstPageIsShownBeforeTheLastIsRead)
{
    std::unique_ptr<TOutInvoicesListForm> form(ipForm<TOutInvoicesListForm>(0));
    struct TFirstScreen
    {
        int rows = -1;
        bool readerEnded = true;
        bool gridShows = false;
        QString docs, sum;
    } first;
    QObject::connect(form.get(), &TInvoicesListForm::Opened, [&](bool Ok) {
        ASSERT_TRUE(Ok);
        const QList<TDBInvoicesListThread*> readers = dm->findChildren<TDBInvoicesListThread*>();
        ASSERT_EQ(readers.size(), 1);
        first = {form->MainTable()->RowCount(), readers.first()->isFinished(), form->Grid->DataSet() == form->MainTable(),
                 form->LabQNTDocs->text(), form->LabSummary->text()};
    });
    form->Open(false);
    ASSERT_TRUE(PumpUntil([&] { return first.rows >= 0; }, 60000));
    EXPECT_GT(first.rows, 0);
    EXPECT_LT(first.rows, kOutDocs);
    EXPECT_FALSE(first.readerEnded);
    EXPECT_TRUE(first.gridShows);
    EXPECT_EQ(first.docs, QString::number(first.rows) + QStringLiteral("…"));
    EXPECT_EQ(first.sum, QStringLiteral("…")) << "no sum is shown before the last row";
    EXPECT_TRUE(form->LoadingRest());
    EXPECT_TRUE(form->NChange->isEnabled()) << "the rows at hand are there to work with";
    ASSERT_TRUE(PumpUntil([&] { return !form->LoadingRest(); }, 60000));
    const QList<qint64> ids = ipIds(form->MainTable());
    ASSERT_EQ(ids.size(), kOutDocs);
    EXPECT_EQ(ids.first(), 100000 + 0);
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), kOutDocs);
    EXPECT_EQ(form->QNTDocs(), kOutDocs);
    EXPECT_EQ(form->LabQNTDocs->text(), QString::number(kOutDocs));
    EXPECT_NE(form->LabSummary->text(), QStringLiteral("…"));
    EXPECT_EQ(form->thSummary()->GetSummaryOut(-1, -1),
              money("select sum(cast(price as double precision) * quantity / quantity_dnmr) from out_invoices_rows where "
                    "id_out_invoices >= 100000"));
}

// The document current before a reload is found again among the rows that come later, and a
// selection made while they come counts alone; a reload while they come drops them and lists
// anew; a close while they come stops the reader and leaves no table behind.
TEST_F(InvoicesListPagesTest, ReloadAndCloseWhileTheRowsCome)
{
    std::unique_ptr<TOutInvoicesListForm> form(ipForm<TOutInvoicesListForm>(0));
    form->Open(true);
    ASSERT_NE(form->MainTable(), nullptr);
    ASSERT_TRUE(form->MainTable()->Locate(QStringLiteral("ID"), 100000 + 3900));
    bool opened = false;
    QObject::connect(form.get(), &TInvoicesListForm::Opened, [&](bool) { opened = true; });
    form->Open(false);
    ASSERT_TRUE(PumpUntil([&] { return opened; }, 60000));
    ASSERT_TRUE(form->LoadingRest());
    EXPECT_EQ(form->CurrentID(), 100000) << "the first row until the document comes";
    form->Selection()->SetIsSelected(QStringLiteral("100001"), true);
    form->Selection()->SetIsSelected(QStringLiteral("103999"), true);
    ASSERT_TRUE(PumpUntil([&] { return !form->LoadingRest(); }, 60000));
    EXPECT_EQ(form->CurrentID(), 100000 + 3900);
    EXPECT_EQ(form->QNTDocs(), 2);
    EXPECT_EQ(form->thSummary()->GetSummaryOut(-1, -1),
              money("select sum(cast(price as double precision) * quantity / quantity_dnmr) from out_invoices_rows where "
                    "id_out_invoices in (100001, 103999)"));

    opened = false;
    form->Open(false);
    ASSERT_TRUE(PumpUntil([&] { return opened; }, 60000));
    ASSERT_TRUE(form->LoadingRest());
    opened = false;
    form->Open(false);
    ASSERT_TRUE(PumpUntil([&] { return opened; }, 60000));
    EXPECT_FALSE(form->HasSelection());
    ASSERT_TRUE(PumpUntil([&] { return !form->LoadingRest(); }, 60000));
    const QList<qint64> ids = ipIds(form->MainTable());
    EXPECT_EQ(ids.size(), kOutDocs);
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), kOutDocs);
    EXPECT_EQ(form->QNTDocs(), kOutDocs);

    opened = false;
    form->Open(false);
    ASSERT_TRUE(PumpUntil([&] { return opened; }, 60000));
    ASSERT_TRUE(form->LoadingRest());
    form.reset();
    ASSERT_TRUE(PumpUntil([this] { return dm->findChildren<TDBInvoicesListThread*>().isEmpty(); }, 30000));
    EXPECT_TRUE(QDir(appFolder.path() + QStringLiteral("/tmp"))
                    .entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files)
                    .isEmpty());
    EXPECT_TRUE(notices().isEmpty()) << notices().join(u'\n').toStdString();
}
