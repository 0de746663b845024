// The dialog "Укажите параметры:" of the certifying bodies command: which bodies to set from the
// texts and whether to clear what is set; the choices kept in the workstation settings, section
// "TConfirmVarSertForm".
#ifndef INVOICES_IN_CONFIRMVARSERTUNIT_H
#define INVOICES_IN_CONFIRMVARSERTUNIT_H

#include <QDialog>

class QCheckBox;
class QPushButton;

class TConfirmVarSertForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmVarSertForm(QWidget* Parent = nullptr);
    ~TConfirmVarSertForm() override;

    QCheckBox* CheckSertif = nullptr;
    QCheckBox* CheckAnalize = nullptr;
    QCheckBox* CheckClearFields = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // INVOICES_IN_CONFIRMVARSERTUNIT_H
