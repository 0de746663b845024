// "Сохранение варианта": save a print packet over the chosen one or as a new one with a name.
#ifndef INVOICES_IN_GETSAVEINVPRINTVARIANTSUNIT_H
#define INVOICES_IN_GETSAVEINVPRINTVARIANTSUNIT_H

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

class TGetSaveInvPrintVariantsForm : public QDialog
{
    Q_OBJECT
public:
    // CanSaveHere: a packet is chosen; the first choice is then enabled and preselected.
    explicit TGetSaveInvPrintVariantsForm(bool CanSaveHere, QWidget* Parent = nullptr);
    bool SaveHere() const;
    QString NewName() const;

    QRadioButton* RadioHere = nullptr;
    QRadioButton* RadioNew = nullptr;
    QLineEdit* EditName = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // INVOICES_IN_GETSAVEINVPRINTVARIANTSUNIT_H
