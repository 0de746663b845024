/*
 * Computes an ABC ranking in place over a dataset in three passes: totals, per-row shares with
 * weighted coefficients, then a running sum over the rows sorted by coefficient. The first two
 * passes follow the table's order; the third jumps by the record numbers collected in the second.
 * A local guard object brings back the current row and the controls on each way out, a stop or an
 * exception included.
 */
#include "journals/SalesStatementAbc.h"

#include "core/Currency.h"
#include "core/Progress.h"
#include "platform/dataset/DataSet.h"

#include <QList>
#include <algorithm>

namespace salesStatementAbc {
namespace {

double value(TDataSet* Ds, const char* Name)
{
    TField* f = Ds->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

void set(TDataSet* Ds, const char* Name, double Value)
{
    Ds->FieldByName(QString::fromLatin1(Name))->SetAsFloat(Value);
}

// Maps a row to its part of the progress bar: row 50 of 200 between 35 and 70 gives 35 + 35 * 50 /
// 200 = 43 in whole numbers. The qint64 keeps the product from overflowing an int. Without a
// progress object the run cannot be stopped.
bool step(IProgress* P, int Row, int Rows, int From, int To)
{
    if (!P)
        return true;
    P->setPosition(From + (Rows > 0 ? qint64(To - From) * Row / Rows : 0));
    return !P->stopRequested();
}

} // namespace
} // namespace salesStatementAbc

bool RunSalesStatementAbc(TDataSet* Table, const TSalesAbcWeights& W, const TSalesAbcClassOf& ClassOf, IProgress* P)
{
    const int rows = Table->RowCount();
    const int current = Table->RecNo();
    // Controls the caller had already disabled stay disabled at the end.
    const bool disabled = Table->ControlsDisabled();
    if (!disabled)
        Table->DisableControls();
    struct TRestore
    {
        TDataSet* t;
        int recNo;
        bool disabled;
        ~TRestore()
        {
            if (recNo > 0 && recNo <= t->RowCount())
                t->SetRecNo(recNo);
            if (!disabled)
                t->EnableControls();
        }
    } restore{Table, current, disabled};
    if (P)
        P->setMax(100);

    // 1. The sums (signed, as money).
    if (P)
        P->setText(QStringLiteral("1/3 Пересчитываем суммы.."));
    Currency sumQ, sumS, sumM;
    int row = 0;
    for (Table->First(); !Table->Eof(); Table->Next(), ++row) {
        sumQ += Currency::fromDouble(salesStatementAbc::value(Table, "QUANTITY_DBL"));
        sumS += Currency::fromDouble(salesStatementAbc::value(Table, "SUMMARY"));
        sumM += Currency::fromDouble(salesStatementAbc::value(Table, "SUMMARY_MARGIN"));
        if (!salesStatementAbc::step(P, row, rows, 0, 35))
            return false;
    }

    // 2. Shares and coefficients; a zero total keeps that share as it was.
    if (P)
        P->setText(QStringLiteral("2/3 Пересчитываем коэффициенты ABC.."));
    const double q = sumQ.toDouble(), s = sumS.toDouble(), m = sumM.toDouble();
    QList<QPair<double, int>> order;
    order.reserve(rows);
    row = 0;
    for (Table->First(); !Table->Eof(); Table->Next(), ++row) {
        Table->Edit();
        // Negative rows count in the total but get a share of 0: with 8, 4 and -2 the total is 10
        // and the shares are 80, 40 and 0, so they can add up to more than 100.
        if (q != 0)
            salesStatementAbc::set(Table, "PartAmount", std::max(salesStatementAbc::value(Table, "QUANTITY_DBL"), 0.0) / q * 100);
        if (s != 0)
            salesStatementAbc::set(Table, "PartSumm", std::max(salesStatementAbc::value(Table, "SUMMARY"), 0.0) / s * 100);
        if (m != 0)
            salesStatementAbc::set(Table, "PartMargin", std::max(salesStatementAbc::value(Table, "SUMMARY_MARGIN"), 0.0) / m * 100);
        // Read back from the table, so a share left alone because of a zero total still enters the
        // coefficient.
        const double ca = salesStatementAbc::value(Table, "PartAmount") * W.Amount;
        const double cs = salesStatementAbc::value(Table, "PartSumm") * W.Summ;
        const double cm = salesStatementAbc::value(Table, "PartMargin") * W.Margin;
        salesStatementAbc::set(Table, "CoeffAmount", ca);
        salesStatementAbc::set(Table, "CoeffSumm", cs);
        salesStatementAbc::set(Table, "CoeffMargin", cm);
        salesStatementAbc::set(Table, "FullCoeff", cm + ca + cs);
        Table->Post();
        // The third pass finds the row by this number, so no row may be added, deleted or
        // re-sorted in between.
        order.append({cm + ca + cs, Table->RecNo()});
        if (!salesStatementAbc::step(P, row, rows, 35, 70))
            return false;
    }

    // 3. Running sum in descending order of the coefficient, and the class.
    if (P)
        P->setText(QStringLiteral("3/3 Расставляем ABC-группы.."));
    // Stable, so rows with equal coefficients keep the table's order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    double running = 0;
    row = 0;
    for (const auto& [coeff, recNo] : order) {
        Table->SetRecNo(recNo);
        // Includes the row's own coefficient: 50, 30 and 20 give 50, 80 and 100.
        running += coeff;
        Table->Edit();
        salesStatementAbc::set(Table, "IncreasingCoeff", running);
        Table->FieldByName(QStringLiteral("ABCNEW"))->SetAsString(ClassOf(running, salesStatementAbc::value(Table, "QUANTITY_DBL")));
        Table->Post();
        if (!salesStatementAbc::step(P, row++, rows, 70, 100))
            return false;
    }
    if (P)
        P->setText(QStringLiteral("Вывод.."));
    return true;
}
