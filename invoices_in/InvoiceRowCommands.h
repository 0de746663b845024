// Grid commands of both invoice windows on the current row: the goods movement ("Движение по
// коду"), the price registry of its barcode, the card file of its code or barcode, the marks
// editor and the copy of the row. Main thread only.
#ifndef INVOICES_IN_INVOICEROWCOMMANDS_H
#define INVOICES_IN_INVOICEROWCOMMANDS_H

#include <QSet>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class IProgress;
class TClientDataSet;
class TFoundMarks;
class TDataSet;
class QObject;
class QWidget;
class TGetNNKartForm;

namespace invoicerowcmd {

// "Движение по коду" (WithCard: "с учетом карточки") of the current row, on storage IdStorage.
void ShowGoodsMovement(TClientDataSet* Rows, qint64 IdStorage, bool WithCard);
// "Показать реестр цен с данным штрихкодом" of the current row.
void ShowPriceRegistry(TClientDataSet* Rows, bool Opened);
// The card file shown with a copy of the rows, on storage IdStorage.
TGetNNKartForm* ShowCardsWindow(TClientDataSet* Rows, qint64 IdStorage);

// "Марки": the marks editor (a window of a higher library, by class name) over the current row;
// Owner is the window's IInterfaceInvoiceMarks that takes the marks back. Nothing without it.
void OpenMarksEditor(QObject* Owner, QWidget* Parent, TClientDataSet* Rows);

// "Загрузить марки из последующих документов": Find gathers the marks of the later documents
// under a wait window (false when stopped), and Apply adds them once the user agrees to the report.
void AddMarksFromLaterDocs(TClientDataSet* Rows, const std::function<bool(TFoundMarks&, IProgress*)>& Find,
                           const std::function<void(const TFoundMarks&)>& Apply);

// "Продублировать строку": a copy of the current row (a row being edited posted first) appended
// with the row events suspended and posted, its Cleared fields emptied; false without a row.
bool DuplicateRow(TClientDataSet* Rows, const QStringList& Cleared);

// The IDPRIMARY of every row (a row being edited posted first), or of the weighed goods' rows only.
QSet<int> RowKeys(TDataSet* Rows, bool OnlyWeighed);

} // namespace invoicerowcmd

#endif // INVOICES_IN_INVOICEROWCOMMANDS_H
