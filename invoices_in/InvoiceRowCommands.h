// Grid commands of both invoice windows that open another window on the current row: the goods
// movement ("Движение по коду"), the price registry of its barcode and the card file of its code
// or barcode. Main thread only.
#ifndef INVOICES_IN_INVOICEROWCOMMANDS_H
#define INVOICES_IN_INVOICEROWCOMMANDS_H

#include <QtGlobal>

class TClientDataSet;
class TGetNNKartForm;

namespace invoicerowcmd {

// "Движение по коду" (WithCard: "с учетом карточки") of the current row, on storage IdStorage.
void ShowGoodsMovement(TClientDataSet* Rows, qint64 IdStorage, bool WithCard);
// "Показать реестр цен с данным штрихкодом" of the current row.
void ShowPriceRegistry(TClientDataSet* Rows, bool Opened);
// The card file shown with a copy of the rows, on storage IdStorage.
TGetNNKartForm* ShowCardsWindow(TClientDataSet* Rows, qint64 IdStorage);

} // namespace invoicerowcmd

#endif // INVOICES_IN_INVOICEROWCOMMANDS_H
