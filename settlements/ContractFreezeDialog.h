// The freeze dialog "Заморозка договора:": the first frozen day, the days, and the last day, each
// of the last two following the other.
#ifndef SETTLEMENTS_CONTRACTFREEZEDIALOG_H
#define SETTLEMENTS_CONTRACTFREEZEDIALOG_H

#include <QDialog>

class QDateEdit;
class QSpinBox;

class TEditOutOrgsSleepForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditOutOrgsSleepForm(QWidget* Owner = nullptr);

    QDateEdit* EditDAte = nullptr;
    QSpinBox* EditDays = nullptr;
    QDateEdit* EditMaxDate = nullptr;

private:
    bool FUpdating = false;
};

#endif // SETTLEMENTS_CONTRACTFREEZEDIALOG_H
