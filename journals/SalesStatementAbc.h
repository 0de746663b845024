// The ABC analysis of the sales statement's lines: shares of quantity, sale sum and margin,
// weighted into one coefficient, summed up in descending order of it and classed. Works on the
// loaded table only; writes nothing to the database.
#ifndef JOURNALS_SALESSTATEMENTABC_H
#define JOURNALS_SALESSTATEMENTABC_H

#include <QString>
#include <functional>

class IProgress;
class TDataSet;

struct TSalesAbcWeights
{
    double Amount = 0.3; // CoeffABCAmount
    double Summ = 0.3;   // CoeffABCSumm
    double Margin = 0.4; // CoeffABCMargin
};

// The class of a line by its quantity and running coefficient (TDMHelpers::GetABCVAlue).
using TSalesAbcClassOf = std::function<QString(double IncreasingCoeff, double Quantity)>;

// Runs the three steps over Table; Progress (may be null) gets the step texts and 0..100, and a
// stop ends the run where it is, the rows already done keeping their values. The current row and
// the order of the rows stay. False when stopped.
bool RunSalesStatementAbc(TDataSet* Table, const TSalesAbcWeights& Weights, const TSalesAbcClassOf& ClassOf,
                          IProgress* Progress);

#endif // JOURNALS_SALESSTATEMENTABC_H
