// The notifications list ("Уведомления:"): every row of NOTIFY_LOGS, newest first, with the
// choices "Состояние:" (all, not closed, not read) and "Тип:" (all, information, errors,
// warnings), and the read and closed marks that the user sets and clears.
#ifndef REFBOOKS_R7REFNOTIFIESUNIT_H
#define REFBOOKS_R7REFNOTIFIESUNIT_H

#include "refbooks/r7RefUnit.h"

class QComboBox;

// The conditions of the two choices by their indexes ("1=1" for all and for unknown indexes).
QString NotifyStateCondition(int Index);
QString NotifyTypeCondition(int Index);

class Tr7RefNotifiesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit Tr7RefNotifiesForm(QObject* Owner = nullptr);
    ~Tr7RefNotifiesForm() override;
    void FormCreate();

    // "Пометить/снять пометку" on the current cell of "Прочитано" or "Закрыто".
    void ActionMarkExecute();
    // Every row of the list as filtered gets the time now in REGDT_READ or REGDT_CLOSE.
    void MarkAll(const QString& Column);

    // The two choices' indexes as decimal numbers on two lines.
    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    QComboBox* ComboFilter = nullptr;      // "Состояние:"
    QComboBox* ComboFilterType = nullptr;  // "Тип:"
    QAction* ActionMark = nullptr;
    QAction* ActionMarkAllRead = nullptr;
    QAction* ActionMarkAllClosed = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;

private:
    // Sets the column of the row to now, or clears it.
    void SetMark(const QString& ID, const QString& Column, bool Set);
    bool FReady = false;
};

#endif // REFBOOKS_R7REFNOTIFIESUNIT_H
