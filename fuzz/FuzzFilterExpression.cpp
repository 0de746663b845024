// Filter expressions of datasets (scripts and saved settings hand them in): parsed against a
// dataset with a field of every stored kind, evaluated on records with edge values under every
// filter option, and set as the dataset's filter with the records it lets through read.
#include "core/Variants.h"
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FilterExpression.h"

#include <QDateTime>
#include <limits>
#include <memory>

namespace {

// One small dataset is built on the first input and shared by the later ones, so each input must
// hand it back unfiltered. The text takes two routes over it: parsed directly and tried on the
// record slots under four option sets, then set as the dataset's own filter and read through. A
// refusal ends just the guarded step it arose in, so the other route still runs.
std::unique_ptr<TClientDataSet> MakeRecords()
{
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDefs& d = ds->FieldDefs();
    d.Add(QStringLiteral("ID"), ftInteger);
    d.Add(QStringLiteral("BIG"), ftLargeint);
    d.Add(QStringLiteral("NAME"), ftString, 20);
    d.Add(QStringLiteral("WIDE"), ftWideString, 20);
    d.Add(QStringLiteral("PRICE"), ftCurrency);
    d.Add(QStringLiteral("QTY"), ftFloat);
    d.Add(QStringLiteral("D"), ftDate);
    d.Add(QStringLiteral("T"), ftTime);
    d.Add(QStringLiteral("DT"), ftDateTime);
    d.Add(QStringLiteral("FLAG"), ftBoolean);
    d.Add(QStringLiteral("NOTE"), ftMemo);
    d.Add(QStringLiteral("PIC"), ftBlob);
    ds->CreateDataSet();
    const qint64 big = std::numeric_limits<qint64>::max();
    // Values go by position, in the order of the Add calls above. The byte array is given its
    // length because its first byte is zero and would otherwise end it.
    ds->AppendRecord({1, qlonglong(big), QStringLiteral("Аспирин*"), QStringLiteral("ёЁ%_"), 12.5, 0.1,
                      QDate(2024, 2, 29), QTime(23, 59, 59, 999), QDateTime(QDate(9999, 12, 31), QTime(23, 59)), true,
                      QStringLiteral("строка\r\nвторая"), QByteArray("\x00\xFF", 2)});
    // 2147483648 does not fit an int, so the lowest ID is reached by subtraction; -big - 1 reaches
    // the 64-bit minimum the same way, without overflow.
    ds->AppendRecord({-2147483647 - 1, qlonglong(-big - 1), QString(), QString(), -922337203685477.0, -1e300,
                      QDate(1, 1, 1), QTime(0, 0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), false, QString(),
                      QByteArray()});
    ds->AppendRecord({VarNull(), VarNull(), VarNull(), VarNull(), VarNull(), VarNull(), VarNull(), VarNull(),
                      VarNull(), VarNull(), VarNull(), VarNull()});
    // NaN is unequal even to itself, so comparisons on QTY meet a value that has no order.
    ds->AppendRecord({0, 0, QStringLiteral("''"), QStringLiteral("[x]"), 0, std::numeric_limits<double>::quiet_NaN(),
                      QDate(2000, 1, 1), QTime(12, 0), QDateTime(QDate(2000, 1, 1), QTime(12, 0)), true,
                      QStringLiteral("%"), QByteArray("a")});
    return ds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::unique_ptr<TClientDataSet> ds = MakeRecords();
    const QString text = QString::fromUtf8(QByteArrayView(data, qsizetype(size)));
    for (const TFilterOptions options : {TFilterOptions(), TFilterOptions(foCaseInsensitive),
                                         TFilterOptions(foNoPartialCompare), foCaseInsensitive | foNoPartialCompare}) {
        fuzz::Guarded([&] {
            const TFilterExpression expr(ds.get(), text, options);
            for (const int slot : ds->RecordSlots()) {
                fuzz::Keep(expr.Matches(slot) ? 1 : 0);
                // Guarded on its own, so that a record whose value cannot be evaluated does not
                // end the loop over the rest.
                fuzz::Guarded([&] { fuzz::Keep(expr.Evaluate(slot).toString().size()); });
            }
        });
    }
    fuzz::Guarded([&] {
        ds->SetFilterOptions(foCaseInsensitive);
        ds->SetFilter(text);
        ds->SetFiltered(true);
        fuzz::ReadAll(*ds);
    });
    // Outside the guard, so it runs even when the filter was refused; a filter left on would carry
    // over into the next input.
    ds->SetFiltered(false);
    ds->SetFilter(QString());
    return 0;
}
