// The batch list as another workstation's service answers it (JSON with the list as a Base64 data
// packet), and the calculated columns the picker adds to every list.
#ifndef JOURNALS_CARDSQUERYANSWER_H
#define JOURNALS_CARDSQUERYANSWER_H

#include <QString>
#include <QStringList>

class TClientDataSet;
class TDataSet;

// Loads the service's answer into CDS; raises with the answer's error. Pair names are compared
// without regard to case.
void LoadCardsQueryAnswer(const QString& Reply, TClientDataSet& CDS);
// The rows and data columns of Source into CDS (re-created), with the calculated columns added.
void CopyCardsList(TDataSet& Source, TClientDataSet& CDS);
// The calculated columns the picker fills.
void AddCardsCalcFields(TDataSet& CDS);
const QStringList& CardsCalcFieldNames();

#endif // JOURNALS_CARDSQUERYANSWER_H
