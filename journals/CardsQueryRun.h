// Where the batch list comes from: another workstation's service ("GETCARDSQUERY") when the
// workstation's "httpclient" settings say so, else (or as the fallback) the own database in a
// worker thread while the calling thread keeps processing window messages. Also the registered
// answer of the own service's /GETCARDSQUERY.
#ifndef JOURNALS_CARDSQUERYRUN_H
#define JOURNALS_CARDSQUERYRUN_H

#include "datamodule/DBMainUnitHttpServer.h"
#include "journals/CardsQuery.h"

class IWaitWindow;
class TDM;
class TClientDataSet;

// The request body of "GETCARDSQUERY".
QString CardsQueryRequest(const TCardsQueryArgs& Args);

// Fills CDS by the service or the own database as the settings say; failures are shown as error
// notices, never raised. False when nothing was loaded (CDS keeps what it held) and the caller
// should not position the list.
// Dm: the data module whose connection the own database's query logs in as. WaitText: WF's text,
// to which the count of rows read is added.
bool GetCardsQuery(TDM& Dm, TClientDataSet& CDS, const TCardsQueryArgs& Args, IWaitWindow* WF = nullptr,
                   const QString& WaitText = QString());

// The own database's list on the calling thread (the service's connection threads).
class TCardsQueryService : public ICardsQuery
{
public:
    void LoadCardsQuery(TDM& Dm, TClientDataSet& Destination, const TCardsQueryParams& Params) override;
};

#endif // JOURNALS_CARDSQUERYRUN_H
