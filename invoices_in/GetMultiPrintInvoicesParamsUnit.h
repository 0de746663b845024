// "Параметры пакетной печати:": the registers' choices for printing a packet over many invoices:
// the packet, whether the packets attached to the invoices' organisations win, whether an invoice
// without a packet stays open, and the printer.
#ifndef INVOICES_IN_GETMULTIPRINTINVOICESPARAMSUNIT_H
#define INVOICES_IN_GETMULTIPRINTINVOICESPARAMSUNIT_H

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class TFbDatabase;

class TGetMultiPrintInvoicesParamsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetMultiPrintInvoicesParamsForm(TFbDatabase* DB, QWidget* Parent = nullptr);
    // Fills the packet list for the invoice kind (0 incoming, 1 outgoing).
    void SetInvoiceType(int Value);
    int InvoiceType() const { return FInvoiceType; }
    // The chosen packet; 0 for "- не выбрано - ".
    qint64 PacketID() const;

    QComboBox* EditVarNames = nullptr;
    QComboBox* ListPrinters = nullptr;
    QCheckBox* CheckUseFixedOrgs = nullptr;
    QCheckBox* CheckOpenDoc = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TFbDatabase* FDB;
    int FInvoiceType = -1;
};

#endif // INVOICES_IN_GETMULTIPRINTINVOICESPARAMSUNIT_H
