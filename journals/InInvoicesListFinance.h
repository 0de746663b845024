// "Выбор источника финансирования": the small dialog of the incoming register that picks the
// source of financing of the chosen invoices (organisations of the filter FilterIsSourceFinance).
#ifndef JOURNALS_ININVOICESLISTFINANCE_H
#define JOURNALS_ININVOICESLISTFINANCE_H

#include <QDialog>
#include <optional>

class TkmComboEdit;

class TGetFinanceForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetFinanceForm(QWidget* Parent = nullptr);
    TkmComboEdit* EditFinance = nullptr;
    // The chosen organisation's id, 0 when the edit is empty.
    qint64 ChosenID() const;
    void SetChosenID(qint64 ID);
};

// The dialog preset to IdOrg (when not 0): the chosen id on "Принять" (0 when the edit is empty),
// nothing on "Отмена".
std::optional<qint64> SelectSourceOfFinanceEx(qint64 IdOrg);

#endif // JOURNALS_ININVOICESLISTFINANCE_H
