// The selection of incoming marks that schemes 701 and 702 share: marks with exactly one of SGTIN
// and box number, not unpacked from a box, of the invoice's tracked goods or the one mark asked for.
#ifndef MDLP_MDLPOUTCOMEINMARKS_H
#define MDLP_MDLPOUTCOMEINMARKS_H

#include <QString>
#include <QVariantList>
#include <memory>

class TClientDataSet;

namespace TMDLPUtils::Outcome {

struct TInQuery
{
    QString Columns;     // beyond the mark's, the row's and IS_MDLP
    QString Joins;       // beyond the row and its batch card
    QString Conditions;  // each beginning with " and "
    QVariantList Params; // of Conditions, before the ID
};
// Ends with the frame's "no marks" message when nothing is selected.
std::unique_ptr<TClientDataSet> ReadInMarks(const TInQuery& Query, qint64 ID, bool IsInvoiceID, bool OnlyIsMarked,
                                            bool OnlyGoodSGTIN);

} // namespace TMDLPUtils::Outcome

#endif // MDLP_MDLPOUTCOMEINMARKS_H
