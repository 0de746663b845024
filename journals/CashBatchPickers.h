// The cash desk's batch picker: TGetNNKolForm behind the interface the cash desk declares
// (cash/CashSearchPicker.h).
#ifndef JOURNALS_CASHBATCHPICKERS_H
#define JOURNALS_CASHBATCHPICKERS_H

#include "cash/CashSearchPicker.h"

class TCashBatchPickers final : public ICashBatchPickers
{
public:
    std::unique_ptr<ICashBatchPicker> CreatePicker(TDM* Dm, qint64 ThID, qint64 ThSTORAGE) override;
};

#endif // JOURNALS_CASHBATCHPICKERS_H
