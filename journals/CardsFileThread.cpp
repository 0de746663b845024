/*
 * Loads the card rows range by range, so that the first ones can be shown while the rest is still
 * being read. PreparePart chooses the next range of the leading column and sets its bounds in the
 * statement. For a row, DoGetRecord adds its figures to the summary, then DoPostRecord counts it
 * and fills its computed columns. WriteRowsOut compares that count with the last one announced to
 * decide when other readers are told. SetParts has to be called before the run starts.
 */
#include "journals/CardsFileThread.h"

#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/TaxSummaryRows.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbQuery.h"
#include "journals/CardsFileQuery.h"
#include "platform/tables/Table.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QFileInfo>
#include <algorithm>

namespace cardsFileThread {
namespace {

// A missing column and a null both read as 0.0, so a row lacking a price or balance adds nothing
// for it instead of raising an error.
double floatValue(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

int intValue(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

Currency money(TDataSet* D, const char* Name)
{
    return Currency::fromDouble(floatValue(D, Name));
}

} // namespace
} // namespace cardsFileThread

void CalcCardsRowColumns(TDataSet* D, int FormulaGNVLS, int NacenType)
{
    CalcBatchMarkupColumns(D, FormulaGNVLS, NacenType);
    const int boxType = cardsFileThread::intValue(D, "BOX_TYPE_GOODS");
    // The range check comes before the cast to quint8, where -1 would turn into 255. Type 7 is
    // shown as "7 : ?", and a null type reads as 0 and takes the name of type 0.
    if (TField* f = D->FindField(QStringLiteral("BOX_TYPE_NAME")))
        f->SetAsVariant(boxType >= 0 && boxType <= 2 ? GetBoxTypeName(quint8(boxType))
                                                     : QString::number(boxType) + QStringLiteral(" : ?"));
}

TDBCardsThread::TDBCardsThread(TDM& Dm, bool CreateSuspended, QObject* parent) : TDBThread(Dm, CreateSuspended, enUIB, parent)
{
    // Rates are read by the summary on the main thread, before the run.
    FSummary = new TSummary(nullptr, QString(), nullptr);
    const TTaxSummaryValues v = TaxSummaryValues();
    FFirstPercentFormulaGNVLS = v.FirstPercentFormulaGNVLS;
    FFirstNacenType = v.FirstNacenType;
}

TDBCardsThread::~TDBCardsThread()
{
    delete FSummary;
}

void TDBCardsThread::SetParts(const TCardsPartColumn& Part, int FirstValues)
{
    FPart = Part;
    // At least 1, because the search for the upper bound skips FPartValues - 1 rows, and a zero
    // would stay zero when doubled.
    FPartValues = std::max(1, FirstValues);
}

void TDBCardsThread::WriteRowsOut(bool EndOfPart)
{
    auto* dbf = qobject_cast<TDbf*>(ReturnData());
    if (!dbf || !dbf->Active() || !ReturnFileShared())
        return;
    // The first notice waits for FirstScreenRows rows or the end of a range with fewer; later ones
    // wait for twice the last announced count. After 100 come 200 and 400; after a first range of
    // 30 come 60 and 120.
    const bool due = FRowsTold == 0 ? FRowsIn >= FirstScreenRows || (EndOfPart && FRowsIn > 0)
                                    : FRowsIn >= 2 * FRowsTold;
    if (!due)
        return;
    dbf->FlushAndRelease();
    FRowsTold = FRowsIn;
    emit rowsWritten(QFileInfo(dbf->FullFileName()).absoluteFilePath(), FRowsIn);
}

bool TDBCardsThread::PreparePart(TFbTransaction* Tr, int Part)
{
    if (FPart.isEmpty())
        return false;
    if (Part > 0)
        WriteRowsOut(true);
    const QString& column = FPart.column;
    const QString& table = FPart.table;
    const QString value = CardsPartValue(FPart, column);
    const QString bound = CardsPartBound(FPart, QStringLiteral("?"));
    // Gives the first column of the first row. An empty result and an SQL null look the same to
    // the callers, which test with isNull.
    const auto one = [Tr](const QString& Sql, const QVariant& Value = QVariant()) {
        TFbQuery q(Tr);
        q.setSQL(Sql);
        if (Value.isValid())
            q.setParam(0, Value);
        q.execute();
        const QVariant v = q.eof() ? QVariant() : q.value(0);
        q.close();
        return v;
    };
    if (Part == 0)
        FRangeSQL = SQLText();
    // Empty values sort first: their part comes before the ranges.
    if (Part == 0
        && !one(QStringLiteral("select first 1 1 from %1 where %2 is null").arg(table, column)).isNull()) {
        SetSQLText(QString(FRangeSQL).replace(CardsPartCondition(FPart, false), CardsPartCondition(FPart, true)));
        return true;
    }
    SetSQLText(FRangeSQL);
    // FPartsStarted, not Part == 0, marks the first range, since the part for empty values may
    // have taken number 0. Later ranges start at the smallest value above the previous upper
    // bound, so repeats of that bound do not open a new range.
    const QVariant lo = !FPartsStarted
        ? one(QStringLiteral("select %1 from %2").arg(CardsPartValue(FPart, QStringLiteral("min(%1)").arg(column)), table))
        : one(QStringLiteral("select first 1 %3 from %1 where %2 > %4 order by %2").arg(table, column, value, bound), FPartHi);
    FPartsStarted = true;
    if (lo.isNull())
        return false;
    // With FPartValues 16 this skips 15 rows and takes the 16th value, counting lo as the first.
    // If fewer remain, the column's maximum closes the range, and it is looked up once.
    QVariant hi = one(QStringLiteral("select first 1 skip %5 %3 from %1 where %2 >= %4 order by %2")
                          .arg(table, column, value, bound)
                          .arg(FPartValues - 1),
                      lo);
    if (hi.isNull()) {
        if (FColumnMax.isNull())
            FColumnMax = one(QStringLiteral("select %1 from %2").arg(CardsPartValue(FPart, QStringLiteral("max(%1)").arg(column)), table));
        hi = FColumnMax;
    }
    FPartHi = hi;
    // Doubling stops above 2^29, which keeps the count within int.
    FPartValues = FPartValues <= (1 << 29) ? FPartValues * 2 : FPartValues;
    SetParam(QStringLiteral("part_lo"), lo);
    SetParam(QStringLiteral("part_hi"), hi);
    return true;
}

void TDBCardsThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    // Checked at the start of the next record, because in DoPostRecord the row just counted is
    // still having its columns filled.
    WriteRowsOut(false);
    TDBThread::DoGetRecord(Sender, CanAdd);
    TRational q;
    q.FromFloat(cardsFileThread::floatValue(Sender, "BALANCE_DBL"), -9);
    FSummary->CurrQuantity = q;
    FSummary->CurrPriceOut = kmRoundTo(cardsFileThread::money(Sender, "PRICE_OUT"), -4);
    FSummary->CurrNDSOut = cardsFileThread::intValue(Sender, "NDS_OUT");
    FSummary->CurrPriceSup = cardsFileThread::money(Sender, "PRICE_CARDS");
    FSummary->CurrNDSSup = cardsFileThread::intValue(Sender, "NDS_CARDS");
    FSummary->CurrPriceIn = cardsFileThread::money(Sender, "PRICE");
    FSummary->CurrNDSIn = cardsFileThread::intValue(Sender, "NDS");
    FSummary->Add();
}

void TDBCardsThread::DoPostRecord(TDataSet* Sender)
{
    ++FRowsIn;
    TDBThread::DoPostRecord(Sender);
    CalcCardsRowColumns(Sender, FFirstPercentFormulaGNVLS, FFirstNacenType);
}
