// "Функции ККМ" (class "TCashUtilsForm"): the register's service functions for the cashier. One
// window at a time (ShowCashUtilsForm, CashService.h).
#ifndef CASH_CASHSERVICEFORM_H
#define CASH_CASHSERVICEFORM_H

#include "gui/Forms.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class TDM;

class TCashUtilsForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCashUtilsForm(QWidget* Owner = nullptr);
    ~TCashUtilsForm() override;
    // The live window, nullptr when none.
    static TCashUtilsForm* Instance();

    // "Отчет (F3)": the registers report on its sub-page.
    void ReportExecute();
    // F4, F5, F6: the page "Статистика" with that sub-page (0, 1, 2).
    void ShowStatPage(int Index);
    // A button of the window by its caption (nullptr when none).
    QPushButton* Button(const QString& Caption) const;

    QTabWidget* Pager = nullptr;
    QTabWidget* PagerStat = nullptr;
    QWidget* PageRegisters = nullptr;
    QWidget* PageSections = nullptr;
    QWidget* PagePurchases = nullptr;
    QTreeWidget* ListRegisters = nullptr;
    QTreeWidget* ListSections = nullptr;
    QTreeWidget* ListPurchases = nullptr;
    QTreeWidget* ListSales = nullptr;
    QSplitter* SplitterJournal = nullptr;
    QWidget* PanelJournal = nullptr;
    QCheckBox* CheckRealCena = nullptr;
    QDateEdit* EditMinDate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QComboBox* EditUser = nullptr;

private:
    QWidget* BuildCashierPage();
    QWidget* BuildStatPage();
    QWidget* BuildServicePage();
    void FillUsers();
    // The program's data module when the window was made.
    QPointer<TDM> FDm;
};

#endif // CASH_CASHSERVICEFORM_H
