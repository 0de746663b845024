// The outgoing invoice's batch picker and card file: TGetNNKolForm and TCardsForm behind the
// interface the outgoing invoice declares (invoices_out/OutInvoiceBatchPicker.h).
#ifndef JOURNALS_OUTINVOICEBATCHPICKERS_H
#define JOURNALS_OUTINVOICEBATCHPICKERS_H

#include "invoices_out/OutInvoiceBatchPicker.h"

#include <QHash>
#include <QPointer>

class TCardsForm;

class TOutInvoiceBatchPickers final : public IOutBatchPickers
{
public:
    ~TOutInvoiceBatchPickers() override;
    std::unique_ptr<IOutBatchPicker> CreatePicker(TDM* Dm, qint64 ThID, qint64 ThSTORAGE, qint64 ThORG) override;
    void ShowCardFile(QObject* Owner, qint64 Storage, bool IsReturn, qint64 Org) override;

private:
    // The card file of each window, kept for the window's lifetime.
    QHash<QObject*, QPointer<TCardsForm>> FCardForms;
};

#endif // JOURNALS_OUTINVOICEBATCHPICKERS_H
