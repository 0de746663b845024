// The marks commands of the incoming invoice window: a scanned mark into the current row, the
// marks editor "Марки" (a window of a higher library, made by class name), "Из буфера",
// "Из поздних..", "Удалить все марки в накладной" and the reconciliation mode "Сверка" switched on
// and off. The marks themselves are TInInvoiceMarks'.
#ifndef INVOICES_IN_ININVOICEMARKSCOMMANDS_H
#define INVOICES_IN_ININVOICEMARKSCOMMANDS_H

#include "invoices_in/InvoiceMarksInterfaces.h"

#include <QObject>

class QAction;
class QMenu;
class TInInvoiceForm;
class TInInvoiceMarks;
struct TInMarkRequest;

class TInInvoiceMarksCommands : public QObject, public IInterfaceInvoiceMarks
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceInvoiceMarks)
public:
    // Wires "Сверка" (ActionCheckQNT) and adds its item to the rows' menu.
    TInInvoiceMarksCommands(TInInvoiceForm* Form, QAction* ActionCheckQNT, QMenu* PopupMenuNaklForm);

    TInInvoiceMarks* Marks() const { return FMarks; }
    QAction* NClearMarks = nullptr;

    void ActionMarksExecute();
    void ActionMarksFromBufExecute();
    void ActionLoadMarksFromLaterInvoicesExecute();
    void NClearMarksClick();
    // The user switched "Сверка" on or off.
    void ActionCheckQNTExecute(bool Checked);
    void AddMarkToRow(const TInMarkRequest& Request);

    TDM* InvoiceDM() override;
    bool IsOutgoingInvoice() override { return false; }
    qint64 InvoiceDocReason() override;
    qint64 RowBatch(int) override { return 0; }
    TClientDataSet* InvoiceMarks() override;
    bool SaveEditedMarks(int IDPRIMARY, const QList<TEditedMark>& Marks) override;

private:
    TInInvoiceForm* FForm;
    QAction* FActionCheckQNT;
    TInInvoiceMarks* FMarks;
};

#endif // INVOICES_IN_ININVOICEMARKSCOMMANDS_H
