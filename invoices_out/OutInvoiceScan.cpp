/*
 * Does the arithmetic of a weighed scan and writes the outcome into the invoice rows. A code goes
 * through ParseWeighedBarcode; its weight, with the sums from ShippingByBatch, goes into
 * SplitWeight, and the resulting takes go to ApplyWeightTakes. Quantities are handled as
 * fractions, stored as QUANTITY over QUANTITY_DNMR, and nothing is kept between calls.
 */
#include "invoices_out/OutInvoiceScan.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

TWeighedBarcode ParseWeighedBarcode(const QString& Value, int Length, const QString& Predicate)
{
    TWeighedBarcode r;
    r.Code = Value;
    if (Value.size() != 13 || Length < 1 || Predicate.isEmpty() || !Value.startsWith(Predicate))
        return r;
    const int p = int(Predicate.size());
    // With predicate 22 and Length 5, 2200123001250 gives the weight part 001250, read as 001.250,
    // and the code part 00123, returned as 123.
    QString weight = Value.mid(p + Length, 12);
    if (weight.size() > 3)
        weight.insert(weight.size() - 3, u'.');
    r.Weighed = true;
    r.Weight = ParseStringToRational(weight);
    QString code = Value.mid(p, Length);
    int zeros = 0;
    while (zeros < code.size() && code[zeros] == u'0')
        ++zeros;
    r.Code = code.mid(zeros);
    return r;
}

std::vector<TWeightTake> SplitWeight(const TRational& Weight, const std::vector<TScanBatch>& Batches,
                                     const QHash<qint64, TRational>& Shipping, TRational& Left)
{
    std::vector<TWeightTake> takes;
    Left = Weight;
    for (const TScanBatch& b : Batches) {
        if (Left <= TRational(0))
            break;
        // For a weight of 5, a batch with balance 3 of which 1 is already shipped gives 2, and the
        // next with 10 free gives the remaining 3.
        const TRational available = b.Balance - Shipping.value(b.ID, TRational(0));
        if (available <= TRational(0))
            continue;
        TRational take = TRational::Min(available, Left);
        take.Normalize();
        takes.push_back({b.ID, take});
        Left = Left - take;
        Left.Normalize();
    }
    return takes;
}

QHash<qint64, TRational> ShippingByBatch(TDataSet* Rows)
{
    QHash<qint64, TRational> shipping;
    // The row being typed is the one a scan fills, so its own batch does not count.
    const int skip = Rows->State() == dsEdit || Rows->State() == dsInsert ? Rows->CurrentRow() : -1;
    TField* batch = Rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"));
    TField* quantity = Rows->FieldByName(QStringLiteral("QUANTITY"));
    TField* dnmr = Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"));
    for (int row = 0; row < Rows->RowCount(); ++row) {
        if (row == skip)
            continue;
        const TDataSet::TRowScope scope(Rows, row);
        if (!scope.Valid() || batch->IsNull())
            continue;
        // A zero denominator is read as 1, so a quantity of 7 over 0 counts as 7 whole units.
        const qint32 d = dnmr->AsInteger() == 0 ? 1 : qint32(dnmr->AsInteger());
        TRational& sum = shipping[batch->AsLargeInt()];
        // The hash creates a missing entry on access; an entry with a zero denominator is replaced
        // by zero before the addition.
        sum = (sum.Denominator == 0 ? TRational(0) : sum) + TRational(quantity->AsLargeInt(), d);
        sum.Normalize();
    }
    return shipping;
}

void ApplyWeightTakes(TDataSet* Rows, const std::vector<TWeightTake>& Takes,
                      const std::function<void(const TWeightTake&)>& Fill)
{
    for (size_t i = 0; i < Takes.size(); ++i) {
        // Read again for each take, because the row opened for the previous take has to be posted
        // before the next one is appended.
        const bool editing = Rows->State() == dsEdit || Rows->State() == dsInsert;
        if (i > 0) {
            if (editing)
                Rows->Post();
            Rows->Append();
        } else if (!editing) {
            // A scan outside a row being typed: an empty row takes it, a filled one stays.
            if (Rows->IsEmpty() || !Rows->FieldByName(QStringLiteral("ID_GOODS"))->IsNull())
                Rows->Append();
            else
                Rows->Edit();
        }
        Fill(Takes[i]);
        const TRational q = Takes[i].Quantity;
        Rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(q.Numerator);
        Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(q.DenominatorAsVariant());
    }
}
