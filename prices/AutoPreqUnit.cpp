/*
 * Fills the shortage of each defectura row by typing orders into matching offers of the summary
 * list. Run switches the list's filter off, may collect the names sold under several producers,
 * and sends a table of passes one by one to RunPass. Each pass indexes the offers by its key
 * fields, walks the defectura and hands the candidates, cheapest first, to ExamineOffer, which
 * takes a quantity, passes the offer over or opens the user's dialog. What one pass orders is
 * added to PREQ and posted, so the next pass sees only the remaining need. A stop from the
 * progress window or the dialog ends the whole run.
 */
#include "prices/AutoPreqUnit.h"

#include "platform/dataset/DataSet.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The values go to DialogText as plain int. Its default branch serves dcManyProducers, so a new
// case needs its own branch there or it will show that text.
enum TDialogCase { dcBalance, dcMinimum, dcCapacity, dcShelfLife, dcProducer, dcManyProducers };

// The summary list's offers of one pass: by key, the cheapest after discount first.
struct TOfferIndex
{
    struct TOffer
    {
        QString Key;
        double Price;
        TBookmark Row;
    };
    // Sorted by key, then by price, so the offers of one key lie side by side. First holds the
    // position where each key's group begins, and a reader walks on from there until the key
    // changes.
    std::vector<TOffer> Offers;
    QHash<QString, int> First;
};

// The key of the current row over Fields; empty when one of them is Null.
QString rowKey(TDataSet* ds, const QStringList& fields)
{
    QString key;
    for (const QString& name : fields) {
        TField* f = ds->FindField(name);
        // A missing field or a Null makes the whole key empty. buildIndex leaves such offers out,
        // so a defectura row with an empty key finds nothing instead of matching other incomplete
        // rows.
        if (!f || f->IsNull())
            return QString();
        key += f->AsString();
        // The separator keeps neighbouring values apart: without it the pairs "1","23" and
        // "12","3" would both give "123".
        key += QChar(0x1F);
    }
    return key;
}

TOfferIndex buildIndex(TDataSet* main, const QStringList& fields)
{
    TOfferIndex index;
    TField* price = main->FieldByName(QStringLiteral("PRICE_DISCOUNT"));
    for (main->First(); !main->Eof(); main->Next()) {
        QString key = rowKey(main, fields);
        // Bookmarks are kept because the sort below is independent of the list's own order;
        // RunPass returns to the row through them.
        if (!key.isEmpty())
            index.Offers.push_back({std::move(key), price->AsFloat(), main->GetBookmark()});
    }
    std::stable_sort(index.Offers.begin(), index.Offers.end(), [](const auto& a, const auto& b) {
        return a.Key != b.Key ? a.Key < b.Key : a.Price < b.Price;
    });
    // Walking backwards lets the lowest position of a key win, as a later insert replaces the
    // earlier one. For a key at positions 4, 5 and 6 the inserts are 6, 5, 4, and 4, its cheapest
    // offer, stays.
    for (int i = int(index.Offers.size()) - 1; i >= 0; --i)
        index.First.insert(index.Offers[size_t(i)].Key, i);
    return index;
}

} // namespace

// One row of the pass table. Keys are the fields that must be equal in both datasets; Set and Null
// only choose which defectura rows take part.
struct TAutoPreq::TPass
{
    const char* Text;
    QStringList Keys;
    // The defectura fields that must be set, and those that must be Null.
    QStringList Set, Null;
};

TAutoPreq::TAutoPreq(TDataSet* Defect, TDataSet* Main, IAutoPreqHost& Host, const TExtDefectOptions& Options,
                     int ShortShelfLifeDays, const QDate& Today)
    : FDefect(Defect), FMain(Main), FHost(Host), FOptions(Options), FShortDays(ShortShelfLifeDays), FToday(Today)
{
}

QString TAutoPreq::DialogText(int Case)
{
    switch (Case) {
    case dcBalance: return QStringLiteral("Встречена запись с остатком меньше, чем требуется");
    case dcMinimum: return QStringLiteral("Встречена запись с минимальным заказом больше, чем требуется");
    case dcCapacity: return QStringLiteral("Встречена запись с емкостью, заказанное кол-во не подошло");
    case dcShelfLife: return QStringLiteral("Встречена запись с коротким либом исходящим сроком годности");
    case dcProducer: return QStringLiteral("В дефектуре не указан производитель, который для этого товара необходим");
    default: return QStringLiteral("Встречена запись с несколькими производителями в прайс-листах");
    }
}

bool TAutoPreq::Run(qint64 Branch)
{
    FBranch = Branch;
    FFound = FSkipped = 0;
    const bool mainFiltered = FMain->Filtered();
    // Offers hidden by the user's filter must be found too. The guard below puts the filter state
    // back on every way out, including a stop.
    FMain->SetFiltered(false);
    struct TRestore
    {
        TDataSet* ds;
        bool filtered;
        ~TRestore() { ds->SetFiltered(filtered); }
    } restore{FMain, mainFiltered};

    if (FHost.Progress(QStringLiteral("1/9 Копирование данных в буфер.."), QString()))
        return false;
    FManyProducers.clear();
    if (FOptions.PreqForDemandManyProducers == 1) {
        if (FHost.Progress(QStringLiteral("2/9 Формирование данных о нескольких производителях.."), QString()))
            return false;
        // Remembers the first producer met for each name; a later row with another producer puts
        // the name into the set. Rows A-X, A-X, A-Y mark A, while a name met with X alone stays
        // out.
        QHash<QString, QString> producerOf;
        TField* name = FMain->FieldByName(QStringLiteral("name_norm"));
        TField* producer = FMain->FieldByName(QStringLiteral("name_norm_producer"));
        for (FMain->First(); !FMain->Eof(); FMain->Next()) {
            const QString n = name->AsString(), p = producer->AsString();
            const auto it = producerOf.constFind(n);
            if (it == producerOf.cend())
                producerOf.insert(n, p);
            else if (*it != p)
                FManyProducers.insert(n);
        }
    }
    // The order is part of the result, because an early pass uses up the need before a looser one
    // sees the row. A pass without a producer demands that the row has none, so a row naming a
    // producer is never matched there by goods alone.
    static const TPass passes[] = {
        {"3/9 Поиск позиций, согласованных с нашей базой (с учетом производителя )",
         {"ID_GOODS", "ID_PRODUCERS"}, {"ID_GOODS", "ID_PRODUCERS"}, {}},
        {"4/9 Поиск позиций, согласованных с нашей базой (без указания производителей)",
         {"ID_GOODS"}, {"ID_GOODS"}, {"ID_PRODUCERS"}},
        {"5/9 Поиск позиций, согласованных с базой ostex (с учетом производителя)",
         {"ID_GOODS_OX", "ID_PRODUCERS_OX"}, {"ID_GOODS_OX", "ID_PRODUCERS_OX"}, {}},
        {"6/9 Поиск позиций, согласованных с базой ostex (без производителя)",
         {"ID_GOODS_OX"}, {"ID_GOODS_OX"}, {"ID_PRODUCERS_OX"}},
        {"7/9 Поиск несогласованных позиций по наименованиям (с производителем)",
         {"NAME_NORM", "NAME_NORM_PRODUCER", "NAME_NORM_COUNTRY"}, {"NAME_NORM_COUNTRY", "NAME_NORM_PRODUCER"}, {}},
        {"8/9 Поиск несогласованных позиций по наименованиям (с производителем, без страны)",
         {"NAME_NORM", "NAME_NORM_PRODUCER"}, {"NAME_NORM_PRODUCER"}, {"NAME_NORM_COUNTRY"}},
        {"9/9 Поиск несогласованных позиций по наименованиям (без производителей)",
         {"NAME_NORM"}, {}, {"NAME_NORM_PRODUCER"}},
    };
    for (int i = 0; i < 7; ++i) {
        if (i < 2)
            FFound = 0;
        if (!RunPass(passes[i]))
            return false;
    }
    return true;
}

bool TAutoPreq::RunPass(const TPass& Pass)
{
    FSkipped = 0;
    const QString text = QString::fromUtf8(Pass.Text);
    if (FHost.Progress(text, QString()))
        return false;
    const TOfferIndex index = buildIndex(FMain, Pass.Keys);
    // DIALOG_TAG, DEMAND and PREQ are fetched with FieldByName, whereas NO_AUTO_PREQ is optional:
    // without that field no row is held back by it.
    TField* tag = FDefect->FieldByName(QStringLiteral("DIALOG_TAG"));
    TField* noAuto = FDefect->FindField(QStringLiteral("NO_AUTO_PREQ"));
    TField* demand = FDefect->FieldByName(QStringLiteral("DEMAND"));
    TField* preq = FDefect->FieldByName(QStringLiteral("PREQ"));
    // An empty text counts as not set, just like Null or a field the defectura lacks.
    const auto isSet = [this](const QString& name) {
        TField* f = FDefect->FindField(name);
        return f && !f->IsNull() && !f->AsString().isEmpty();
    };
    for (FDefect->First(); !FDefect->Eof(); FDefect->Next()) {
        // A row already given to the dialog carries a nonzero tag and is left alone by the later
        // passes.
        if (tag->AsInteger() != 0 || (noAuto && noAuto->AsInteger() != 0))
            continue;
        bool holds = true;
        for (const QString& f : Pass.Set)
            holds = holds && isSet(f);
        for (const QString& f : Pass.Null)
            holds = holds && !isSet(f);
        // The need is the whole part of the demand less what is already ordered: demand 5.7 with 2
        // ordered gives 3. PREQ is read anew in each pass, so rows filled earlier fall out here.
        qint64 N = qint64(std::trunc(demand->AsFloat())) - preq->AsLargeInt();
        if (!holds || N <= 0)
            continue;
        // The row stays in edit state until the Post below. ExamineOffer relies on this when it
        // sets DIALOG_TAG. CHECKED_DT is stamped even if no offer is found.
        FDefect->Edit();
        FDefect->FieldByName(QStringLiteral("CHECKED_DT"))->SetAsVariant(QDateTime::currentDateTime());
        qint64 taken = 0;
        bool stop = false;
        const QString key = rowKey(FDefect, Pass.Keys);
        if (const auto it = index.First.constFind(key); it != index.First.cend()) {
            // Goes on to dearer offers while something is still needed and the key is the same. An
            // offer passed over leaves N unchanged, and one taken in part lowers it.
            for (size_t i = size_t(*it); N > 0 && i < index.Offers.size() && index.Offers[i].Key == key; ++i) {
                // ExamineOffer and the host's typed quantity both work on the list's current row,
                // so the cursor must stand on the offer first.
                FMain->GotoBookmark(index.Offers[i].Row);
                const int r = ExamineOffer(N, taken);
                if (r == 1)
                    break;
                if (r == 2) {
                    stop = true;
                    break;
                }
            }
        }
        if (taken != 0)
            preq->SetAsLargeInt(preq->AsLargeInt() + taken);
        if (taken > 0)
            ++FFound;
        else
            ++FSkipped;
        // Posted before the stop is acted on, so that quantities already typed into offers are
        // also counted in PREQ when the run is broken off.
        FDefect->Post();
        if (stop || FHost.Progress(text, QStringLiteral("Найдено: %1  пропущено: %2").arg(FFound).arg(FSkipped)))
            return false;
    }
    return true;
}

int TAutoPreq::ExamineOffer(qint64& N, qint64& Taken)
{
    TDataSet* m = FMain;
    FFoundPriceID = m->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // Resets FFoundPriceID on every return, so it is nonzero only while an offer is being
    // examined, the dialog included.
    struct TClear
    {
        qint64& id;
        ~TClear() { id = 0; }
    } clear{FFoundPriceID};
    const auto num = [m](const char* name) {
        TField* f = m->FindField(QString::fromLatin1(name));
        return f ? f->AsFloat() : 0.0;
    };
    TField* balance = m->FieldByName(QStringLiteral("BALANCE_DBL"));
    // A Null balance becomes -1, meaning unknown, and never counts as too low; a negative one is
    // treated as 0.
    const qint64 B = balance->IsNull() ? -1 : std::max<qint64>(0, qint64(std::trunc(balance->AsFloat())));
    // What is already typed on this offer for the branch the order is for.
    const qint64 R = FHost.TypedQuantity(FBranch);
    const qint64 M = qint64(num("min_amount"));
    const qint64 C = qint64(num("place_cap"));
    TField* shelf = m->FindField(QStringLiteral("Shelf_life"));
    const QDate S = shelf && !shelf->IsNull() ? shelf->AsDateTime().date() : QDate();
    const bool shelfSet = S.isValid() && S.year() > 1900;
    const int D = FShortDays;

    // What is already typed uses up the balance: with B = 10, R = 4 and N = 7 only 6 are left, so
    // the balance is low. A minimum is reduced in the same way: M = 10 and R = 3 leave 7, which is
    // over a need of 5 but not over 7.
    const bool lowBalance = B >= 0 && B - R < N;
    const bool overMinimum = M > 0 && M - R > N;
    const bool badCapacity = C >= 2 && N != 0 && (N - R) % C != 0;
    const TExtDefectOptions& o = FOptions;
    // A picker result of 3 stops the run and leaves the row untagged. Any other result tags the
    // row and drops its need to 0, so neither this pass nor a later one orders more for it.
    const auto dialog = [&](int Case) {
        if (FHost.ShowPriceListPicker(DialogText(Case)) == 3)
            return 2;
        FDefect->FieldByName(QStringLiteral("DIALOG_TAG"))->SetAsInteger(1);
        N = 0;
        return 1;
    };
    TField* needProducer = FDefect->FindField(QStringLiteral("need_producer"));
    // The dialog options are tested before the skipping ones, so an offer that meets both opens
    // the dialog. The first case that holds decides which text is shown.
    if (o.PreqForDemandLessThanAmount == 2 && lowBalance)
        return dialog(dcBalance);
    if (o.PreqForDemandLessThanMinQuantity == 2 && overMinimum)
        return dialog(dcMinimum);
    if (o.PreqForDemandLessThanPlaceCap == 2 && badCapacity)
        return dialog(dcCapacity);
    if (o.PreqForDemandShortShelfLife == 2 && shelfSet && D > 0 && S < FToday.addDays(D))
        return dialog(dcShelfLife);
    if (o.PreqForDemandNeedProducer && needProducer && needProducer->AsInteger() == 1
        && FDefect->FieldByName(QStringLiteral("ID_PRODUCERS"))->IsNull())
        return dialog(dcProducer);
    // An offer whose shelf life has already ended is passed over whatever the option says, unless
    // a dialog above came first.
    if ((o.PreqForDemandLessThanAmount == 1 && lowBalance) || (o.PreqForDemandLessThanMinQuantity == 1 && overMinimum)
        || (o.PreqForDemandLessThanPlaceCap == 1 && badCapacity)
        || (o.PreqForDemandShortShelfLife == 1 && shelfSet && S < FToday.addDays(D)) || (shelfSet && S < FToday))
        return 0;
    // With B = 10, R = 4 and N = 7 this takes 6 and leaves 1 for the next offer. Q is below N
    // here, so the need never drops under 1. It comes before the several-producers check, so a
    // partial take opens no dialog for that.
    if (o.PreqForDemandLessThanAmount == 3 && lowBalance) {
        // Only what raises the typed order to the supplier's balance; an offer already at or
        // over it gives nothing.
        const qint64 Q = B - R;
        if (Q <= 0)
            return 0;
        N -= Q;
        Taken += Q;
        FHost.AddTypedQuantity(FBranch, Q);
        return 0;
    }
    if (o.PreqForDemandManyProducers == 1 && FManyProducers.contains(m->FieldByName(QStringLiteral("name_norm"))->AsString()))
        return dialog(dcManyProducers);
    // Nothing stands against the offer, so it gets the whole remaining need, and N = 0 ends the
    // loop in RunPass.
    const qint64 Q = N;
    N = 0;
    Taken += Q;
    FHost.AddTypedQuantity(FBranch, Q);
    return 0;
}
