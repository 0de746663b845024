// The auto-order over a defectura and a summary list made in memory: a table of offers from three
// suppliers for two branches and the quantities each case types.
#include "platform/dataset/ClientDataSet.h"
#include "prices/AutoPreqUnit.h"
#include "prices/DefecturaStore.h"
#include "testkit/TempAppFolder.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Typed quantities by (price row, branch); the picker answers Answer and keeps its comments.
class TRecordingHost : public IAutoPreqHost
{
public:
    // Keeps a plain pointer to the summary list, which must outlive the host.
    explicit TRecordingHost(TDataSet* Main) : main(Main) {}
    // Quantities belong to the current offer of the summary list, so the code under test has to
    // stand on the right offer before it reads or adds one.
    qint64 id() const { return main->FieldByName(QStringLiteral("ID"))->AsLargeInt(); }
    // value() answers 0 for a missing key without inserting it. The operator[] would leave zero
    // entries behind and break the comparisons of the whole map.
    qint64 TypedQuantity(qint64 Branch) override { return typed.value({id(), Branch}); }
    // A new key starts from 0 and later calls add up, so an order placed twice would show as a
    // doubled quantity.
    void AddTypedQuantity(qint64 Branch, qint64 Quantity) override { typed[{id(), Branch}] += Quantity; }
    // Stands in for the person at the dialog: the comment is recorded before the prepared answer
    // is returned, so even an aborted run leaves its reason in the list.
    int ShowPriceListPicker(const QString& Comment) override
    {
        comments << Comment;
        return answer;
    }
    // False lets the run continue.
    bool Progress(const QString&, const QString&) override { return false; }

    TDataSet* main;
    QMap<QPair<qint64, qint64>, qint64> typed;
    QStringList comments;
    // With 1 the run goes on and the row is tagged; with 3 the run stops and the row keeps its tag
    // of 0.
    int answer = 1;
};

// The fields after the balance have defaults, so a case spells out only what it needs: {2, 90,
// QVariant(), 0, 4} is offer 2 at 90 with an unknown balance, no minimum and a capacity of 4.
struct TOffer
{
    qint64 id;
    double price;
    // An invalid variant means that the balance is unknown, which is not the same as 0.
    QVariant balance;
    // Zero means no restriction: offers with zeros are still taken when the matching option is on.
    int minAmount = 0, placeCap = 0;
    // A negative number gives a date already past, and an invalid variant leaves the date empty,
    // which does not count as expired.
    QVariant shelfDays = QVariant(); // days from today
    QString producer = QStringLiteral("ФАРМ");
};

class AutoPreqTest : public TempAppFolder
{
protected:
    void SetUp() override
    {
        // The base class goes first, so that the temporary folder is in place before the defectura
        // is opened.
        TempAppFolder::SetUp();
        defect = std::make_unique<TExtDefectura>();
        defect->Open();
        main.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        // The two OX identifiers, like NAME_NORM_COUNTRY below, are created but never filled, so
        // they are null in each offer.
        for (const char* f : {"ID_GOODS", "ID_PRODUCERS", "ID_GOODS_OX", "ID_PRODUCERS_OX", "ID_ORG"})
            main.FieldDefs().Add(QString::fromLatin1(f), ftLargeint);
        for (const char* f : {"NAME_NORM", "NAME_NORM_PRODUCER", "NAME_NORM_COUNTRY"})
            main.FieldDefs().Add(QString::fromLatin1(f), ftString, 100);
        for (const char* f : {"PRICE_DISCOUNT", "BALANCE_DBL", "min_amount", "place_cap"})
            main.FieldDefs().Add(QString::fromLatin1(f), ftFloat);
        main.FieldDefs().Add(QStringLiteral("Shelf_life"), ftDate);
        // Builds the in-memory table from the definitions above, so a new field has to be added
        // before this call.
        main.CreateDataSet();
    }
    void TearDown() override { defect.reset(); }

    void offers(const QList<TOffer>& list)
    {
        // Replaces the whole list, so offers of an earlier case cannot take part in the next one.
        main.EmptyDataSet();
        for (const TOffer& o : list) {
            main.Append();
            main.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(o.id);
            main.FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(1);
            // The same for each offer, even one with another producer name; the case with several
            // producers therefore differs in NAME_NORM_PRODUCER alone.
            main.FieldByName(QStringLiteral("ID_PRODUCERS"))->SetAsLargeInt(10);
            // The price row's id serves as the supplier too, so each offer comes from a supplier
            // of its own.
            main.FieldByName(QStringLiteral("ID_ORG"))->SetAsLargeInt(o.id);
            main.FieldByName(QStringLiteral("NAME_NORM"))->SetAsString(QStringLiteral("АНАЛЬГИН"));
            main.FieldByName(QStringLiteral("NAME_NORM_PRODUCER"))->SetAsString(o.producer);
            main.FieldByName(QStringLiteral("PRICE_DISCOUNT"))->SetAsFloat(o.price);
            main.FieldByName(QStringLiteral("BALANCE_DBL"))->SetAsVariant(o.balance.isValid() ? o.balance : QVariant());
            main.FieldByName(QStringLiteral("min_amount"))->SetAsFloat(o.minAmount);
            main.FieldByName(QStringLiteral("place_cap"))->SetAsFloat(o.placeCap);
            if (o.shelfDays.isValid())
                main.FieldByName(QStringLiteral("Shelf_life"))->SetAsVariant(QDate::currentDate().addDays(o.shelfDays.toInt()));
            main.Post();
        }
    }
    // One defectura row of goods 1 (producer 10 unless withoutProducer).
    void row(double demand, int preq = 0, bool withoutProducer = false, int needProducer = 0,
             const QString& name = QStringLiteral("Анальгин"))
    {
        // Adds to what is already there; a caller that wants a single row empties the dataset
        // first.
        TClientDataSet* d = defect->CDSExtDefect();
        d->Append();
        d->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
        d->FieldByName(QStringLiteral("NAME_NORM"))->SetAsString(QStringLiteral("АНАЛЬГИН"));
        d->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(1);
        if (!withoutProducer)
            d->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetAsLargeInt(10);
        d->FieldByName(QStringLiteral("DEMAND"))->SetAsFloat(demand);
        d->FieldByName(QStringLiteral("PREQ"))->SetAsInteger(preq);
        // Zero leaves the row open to the run; a row tagged 1 is passed over.
        d->FieldByName(QStringLiteral("DIALOG_TAG"))->SetAsInteger(0);
        d->FieldByName(QStringLiteral("need_producer"))->SetAsInteger(needProducer);
        d->Post();
    }
    // Reads the current defectura row, so the caller has to position the cursor.
    int field(const char* name) { return defect->CDSExtDefect()->FieldByName(QString::fromLatin1(name))->AsInteger(); }

    std::unique_ptr<TExtDefectura> defect;
    TClientDataSet main;
};

// Offers of suppliers 1, 2 and 3 at 100, 90 and 95 after discount: 2 is the cheapest.
QList<TOffer> three(QVariant balance2 = QVariant(), QVariant balance3 = QVariant())
{
    // The cheapest offer is deliberately not the first one, so taking offers in list order would
    // fail the cases.
    return {{1, 100, QVariant()}, {2, 90, balance2}, {3, 95, balance3}};
}

// Each case orders for one defectura row and for branch 5, then compares the typed quantities, the
// dialog comments and the row's tag.
TEST_F(AutoPreqTest, ScenarioTable)
{
    struct Case
    {
        const char* name;
        // Changes a default set of options, so a case names only the setting it is about.
        std::function<void(TExtDefectOptions&)> options;
        QList<TOffer> offers;
        double demand;
        int preq;
        // typed before the run: price row, branch, quantity
        QList<std::tuple<qint64, qint64, qint64>> before;
        // Includes the quantities typed before the run, since the maps are compared whole.
        QMap<QPair<qint64, qint64>, qint64> typed; // after, for branch 5 unless said
        QStringList comments;
    };
    using K = QPair<qint64, qint64>;
    const auto none = [](TExtDefectOptions&) {};
    // Some of the numbers: a need of 3.7 with 1 ordered leaves 2.7, so 2 whole units are taken.
    // With a balance of 4 and a need of 10, offer 2 gives 4 and offer 3 the other 6. If 6 were
    // already typed for branch 5, offer 2 has nothing left and offer 3 takes all 10; the same 6
    // under branch 0 does not count. A capacity of 4 does not divide 10 and is skipped, while 5
    // does and is taken.
    const QList<Case> cases = {
        {"default: the cheapest takes all", none, three(3), 10, 0, {}, {{K{2, 5}, 10}}, {}},
        {"need 3.7 ordered 1 takes 2", none, three(), 3.7, 1, {}, {{K{2, 5}, 2}}, {}},
        {"balance 3: the cheapest its balance, the next the rest",
         [](TExtDefectOptions& o) { o.PreqForDemandLessThanAmount = 3; }, three(4), 10, 0, {}, {{K{2, 5}, 4}, {K{3, 5}, 6}}, {}},
        {"balance 3 reads the chosen branch's order",
         [](TExtDefectOptions& o) { o.PreqForDemandLessThanAmount = 3; }, three(4), 10, 0, {{2, 0, 6}},
         {{K{2, 0}, 6}, {K{2, 5}, 4}, {K{3, 5}, 6}}, {}},
        {"balance 3: an offer already typed over its balance gives nothing",
         [](TExtDefectOptions& o) { o.PreqForDemandLessThanAmount = 3; }, three(4), 10, 0, {{2, 5, 6}},
         {{K{2, 5}, 6}, {K{3, 5}, 10}}, {}},
        {"balance 1: an unknown balance is not skipped", [](TExtDefectOptions& o) { o.PreqForDemandLessThanAmount = 1; },
         three(), 10, 0, {}, {{K{2, 5}, 10}}, {}},
        {"balance 1: a short balance is skipped", [](TExtDefectOptions& o) { o.PreqForDemandLessThanAmount = 1; },
         three(4), 10, 0, {}, {{K{3, 5}, 10}}, {}},
        {"minimum order over the need skipped", [](TExtDefectOptions& o) { o.PreqForDemandLessThanMinQuantity = 1; },
         {{1, 100, QVariant()}, {2, 90, QVariant(), 20}, {3, 95, QVariant()}}, 10, 0, {}, {{K{3, 5}, 10}}, {}},
        {"capacity that does not fit skipped", [](TExtDefectOptions& o) { o.PreqForDemandLessThanPlaceCap = 1; },
         {{1, 100, QVariant()}, {2, 90, QVariant(), 0, 4}, {3, 95, QVariant()}}, 10, 0, {}, {{K{3, 5}, 10}}, {}},
        {"capacity that fits taken", [](TExtDefectOptions& o) { o.PreqForDemandLessThanPlaceCap = 1; },
         {{1, 100, QVariant()}, {2, 90, QVariant(), 0, 5}, {3, 95, QVariant()}}, 10, 0, {}, {{K{2, 5}, 10}}, {}},
        {"short shelf life skipped", [](TExtDefectOptions& o) { o.PreqForDemandShortShelfLife = 1; },
         {{1, 100, QVariant()}, {2, 90, QVariant(), 0, 0, 10}, {3, 95, QVariant(), 0, 0, 100}}, 10, 0, {}, {{K{3, 5}, 10}}, {}},
        {"expired skipped whatever the settings", none,
         {{1, 100, QVariant()}, {2, 90, QVariant(), 0, 0, -1}, {3, 95, QVariant()}}, 10, 0, {}, {{K{3, 5}, 10}}, {}},
        {"short shelf life to the dialog", [](TExtDefectOptions& o) { o.PreqForDemandShortShelfLife = 2; },
         {{1, 100, QVariant()}, {2, 90, QVariant(), 0, 0, 10}, {3, 95, QVariant()}}, 10, 0, {}, {},
         {TAutoPreq::DialogText(3)}},
        {"several producers to the dialog", [](TExtDefectOptions& o) { o.PreqForDemandManyProducers = 1; },
         {{1, 100, QVariant(), 0, 0, QVariant(), QStringLiteral("ДРУГОЙ")}, {2, 90, QVariant()}, {3, 95, QVariant()}}, 10, 0,
         {}, {}, {TAutoPreq::DialogText(5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defectura is shared by all the cases; without this, rows of earlier cases would be
        // ordered again.
        defect->CDSExtDefect()->EmptyDataSet();
        offers(c.offers);
        row(c.demand, c.preq);
        TExtDefectOptions o;
        c.options(o);
        TRecordingHost host(&main);
        for (const auto& [price, branch, q] : c.before)
            host.typed[{price, branch}] = q;
        // With 30 as the last argument, a shelf life of 10 days counts as short and one of 100
        // days does not.
        TAutoPreq run(defect->CDSExtDefect(), &main, host, o, 30);
        // A row sent to the dialog does not make the run fail; only an abort does.
        EXPECT_TRUE(run.Run(5));
        EXPECT_EQ(host.typed, c.typed);
        EXPECT_EQ(host.comments, c.comments);
        // The run moves through the defectura, so the cursor is put back on the only row before
        // its tag is read.
        defect->CDSExtDefect()->First();
        EXPECT_EQ(field("DIALOG_TAG"), c.comments.isEmpty() ? 0 : 1);
    }
}

TEST_F(AutoPreqTest, NeedProducerRowWithoutProducerGoesToTheDialog)
{
    offers(three());
    // The row demands a producer but names none, so no offer can be matched and the choice is left
    // to the dialog with nothing typed.
    row(10, 0, true, 1);
    TExtDefectOptions o;
    o.PreqForDemandNeedProducer = true;
    TRecordingHost host(&main);
    TAutoPreq(defect->CDSExtDefect(), &main, host, o, 0).Run(0);
    EXPECT_EQ(host.comments, QStringList{TAutoPreq::DialogText(4)});
    EXPECT_TRUE(host.typed.isEmpty());
}

TEST_F(AutoPreqTest, SecondRunOrdersNothingMoreAndTaggedOrExcludedRowsStayUntouched)
{
    offers(three());
    row(10, 0, false, 0, QStringLiteral("Анальгин 1"));
    row(5, 0, false, 0, QStringLiteral("Анальгин 2"));
    row(7, 0, false, 0, QStringLiteral("Анальгин 3"));
    TClientDataSet* d = defect->CDSExtDefect();
    // Moves to the second row, which is tagged as if it had already been through the dialog.
    d->First();
    d->Next();
    d->Edit();
    d->FieldByName(QStringLiteral("DIALOG_TAG"))->SetAsInteger(1);
    d->Post();
    // On the exclusion list: posting a row of goods 2 marks it.
    d->Last();
    d->Edit();
    // The goods are changed before the toggle, so the exclusion falls on goods 2 and the first
    // row, still goods 1, can be ordered.
    d->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(2);
    d->Post();
    QString warning;
    // Without the mark the third row would be ordered like any other, so the test stops here if
    // the toggle fails.
    ASSERT_TRUE(defect->ToggleNoAutoPreq(&warning));
    ASSERT_EQ(d->FieldByName(QStringLiteral("NO_AUTO_PREQ"))->AsInteger(), 1);
    TRecordingHost host(&main);
    TAutoPreq first(d, &main, host, {}, 0);
    first.Run(0);
    EXPECT_EQ(host.typed, (QMap<QPair<qint64, qint64>, qint64>{{{2, 0}, 10}}));
    // Found by pass 3; the count that the notice shows starts again at pass 4.
    EXPECT_EQ(first.Found(), 0);
    // A new object with the same host and defectura: only what the first run wrote there can hold
    // it back.
    TAutoPreq second(d, &main, host, {}, 0);
    second.Run(0);
    // Ordering the first row again would have made this 20.
    EXPECT_EQ(host.typed, (QMap<QPair<qint64, qint64>, qint64>{{{2, 0}, 10}}));
    QList<QVariantList> rows;
    for (d->First(); !d->Eof(); d->Next())
        rows << QVariantList{d->FieldByName(QStringLiteral("PREQ"))->AsInteger(),
                             d->FieldByName(QStringLiteral("CHECKED_DT"))->IsNull()};
    // The host never writes to the defectura, so the 10 and the check time come from the run
    // itself. The tagged and the excluded row keep no order and no check time.
    EXPECT_EQ(rows, (QList<QVariantList>{{10, false}, {0, true}, {0, true}}));
}

TEST_F(AutoPreqTest, AbortInTheDialogStopsTheRun)
{
    // The only offer has 10 days left, and option 2 sends a short shelf life to the dialog, so the
    // run is certain to ask.
    offers({{1, 100, QVariant(), 0, 0, 10}});
    row(10);
    TExtDefectOptions o;
    o.PreqForDemandShortShelfLife = 2;
    TRecordingHost host(&main);
    host.answer = 3;
    EXPECT_FALSE(TAutoPreq(defect->CDSExtDefect(), &main, host, o, 30).Run(0));
    // The row stays untagged, so a later run will not pass over it.
    EXPECT_EQ(field("DIALOG_TAG"), 0);
}

} // namespace
