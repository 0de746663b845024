// "Перераспределение карточек" of the outgoing invoice window.
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceJoin.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "platform/dataset/ClientDataSet.h"

#include <QAction>

// Form is also the connection's context, so the handler is dropped when the window is destroyed
// and the captured pointer is not used afterwards. Refused and Nothing leave the invoice's changed
// state as it was.
void AttachOutInvoiceJoin(TOutInvoiceForm* Form)
{
    QObject::connect(Form->NJoinOther, &QAction::triggered, Form, [Form] {
        TOutInvoiceJoin join;
        const auto result = join.NJoinOtherClick(Form->Data()->TaThis(), Form->GetIDStorage());
        if (result == TOutInvoiceJoin::TResult::Relinked || result == TOutInvoiceJoin::TResult::Split)
            Form->SetInvoiceChanged();
    });
}
