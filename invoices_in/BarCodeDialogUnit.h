// The barcode editor used as a modal dialog by the goods entry of the invoice windows: "Выбрать"
// and Enter accept, Escape and "Выход" cancel; closing only hides the window, which then answers
// the remembered result.
#ifndef INVOICES_IN_BARCODEDIALOGUNIT_H
#define INVOICES_IN_BARCODEDIALOGUNIT_H

#include "refbooks/BarCodeUnit.h"

#include <QDialog>

class TBarCodeDialogForm : public TBarCodeForm
{
    Q_OBJECT
public:
    explicit TBarCodeDialogForm(QWidget* Owner = nullptr);

    // Shows the window modally with the code; QDialog::Accepted or QDialog::Rejected.
    int ShowModalWith(const QString& Code);
    QString Code() const;

    QToolButton* SpButtonDo = nullptr;
    int MR = QDialog::Rejected;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void closeWith(int Result);
};

#endif // INVOICES_IN_BARCODEDIALOGUNIT_H
