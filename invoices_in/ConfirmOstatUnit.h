// The question "Подтвердите:" before an outgoing document is built from an incoming invoice: which
// rows (non-zero balance, the column "Отписать в расход", all), where to (a new invoice, the open
// outgoing invoice, a new retail check) and under which basis. The choices are remembered in the
// workstation settings, section "TConfirmOstatForm".
#ifndef INVOICES_IN_CONFIRMOSTATUNIT_H
#define INVOICES_IN_CONFIRMOSTATUNIT_H

#include <QDialog>

class QPushButton;
class QRadioButton;
class TkmComboEdit;
class TkmRefElement;

class TConfirmOstatForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmOstatForm(QWidget* Parent = nullptr);
    ~TConfirmOstatForm() override;

    // 0 non-zero balance, 1 by the column, 2 all.
    int Filter() const;
    // 0 a new invoice, 1 the open outgoing invoice, 2 a new retail check.
    int Destination() const;
    qint64 DocReasonID() const;

    QRadioButton* CheckNotNull = nullptr;
    QRadioButton* CheckKOL_RS = nullptr;
    QRadioButton* CheckALL = nullptr;
    QRadioButton* CheckNewNakl = nullptr;
    QRadioButton* CheckExistNakl = nullptr;
    QRadioButton* CheckNewCash = nullptr;
    TkmComboEdit* EditOsn = nullptr;
    TkmRefElement* OsnElement = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void FormCreate();
    void FormDestroy();
};

#endif // INVOICES_IN_CONFIRMOSTATUNIT_H
