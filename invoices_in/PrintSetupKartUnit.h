// The price-tag dialog "Печать карточек": which rows go to the price-tag buffer (all, with a
// non-zero balance, the current or selected ones) and whether only goods without prescription.
// The check box is remembered in the workstation settings, section "TPrintSetupKartForm".
#ifndef INVOICES_IN_PRINTSETUPKARTUNIT_H
#define INVOICES_IN_PRINTSETUPKARTUNIT_H

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;

class TPrintSetupKartForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPrintSetupKartForm(QWidget* Parent = nullptr);

    QRadioButton* RadioAll = nullptr;
    QRadioButton* RadioNotNull = nullptr;
    QRadioButton* RadioSelected = nullptr;
    QCheckBox* CheckOnlyNotRecepted = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

struct TPrintSetupKartResult
{
    int Choice = 0; // 0 cancelled, 1 all, 2 non-zero balance, 3 current or selected
    bool OnlyNotRecepted = false;
};

TPrintSetupKartResult ShowPrintSetupKartDialog(bool IsPriceTags, bool DisableThird, int DefaultChoice,
                                               QWidget* Parent = nullptr);

#endif // INVOICES_IN_PRINTSETUPKARTUNIT_H
