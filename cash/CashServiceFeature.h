// The register's and the terminal's service commands of the cash window: the two switches
// (register and terminal autonomous), the menu "Касса-доп." with the register's reports, drawer and
// money commands, a check or a return for a bare sum, the refund to a buyer's card without a check
// and the additional scripts of "cash_adv_scripts.ini". One feature object per window.
#ifndef CASH_CASHSERVICEFEATURE_H
#define CASH_CASHSERVICEFEATURE_H

#include "core/Currency.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class TCashForm;

class TCashServiceFeature : public QObject
{
    Q_OBJECT
public:
    explicit TCashServiceFeature(TCashForm& Form);
    static TCashServiceFeature* Of(const TCashForm& Form);

    QMenu* PopupMenuF11 = nullptr;
    QAction* ActionF11 = nullptr;
    QAction* ActionReportKassa = nullptr;
    QAction* ActionOpenDraw = nullptr;
    QAction* ActionInputSumma = nullptr;
    QAction* ActionOutputSumma = nullptr;
    QAction* ActionXReport = nullptr;
    QAction* ActionZReport = nullptr;
    QAction* ActionSectionsReport = nullptr;
    QAction* ActionUsersReport = nullptr;
    QAction* ActionCashCheckShiftState = nullptr;
    QAction* ActionSummaWithoutTovar = nullptr;
    QAction* ActionVozvratWithoutTovar = nullptr;
    QAction* ActionCreditCardReturn = nullptr;
    QAction* NCashReport = nullptr;
    QAction* NSysAdminCancelCheck = nullptr;
    QAction* NContinuePrint = nullptr;

    void SpButtonDoCashClick();
    void SpButtonDoCardsClick();
    void ActionSummaWithoutTovarExecute();
    void ActionVozvratWithoutTovarExecute();
    void ActionCreditCardReturnExecute();
    // The bare-sum check after its dialog: one row of the sum, printed, then dropped.
    void PrintWithoutGoods(bool Return, Currency Sum, int Section, int CheckType, int TaxTypeIndex,
                           const QString& GoodsName, qint64 Agent);
    // The refund of Sum to a card without a check (after the sum is asked).
    void CreditCardReturn(double Sum);
    void CashAdvScriptExecute(QAction* Item);
    void RefreshActions();

private:
    QAction* AddAction(const char* Name, const QString& Caption, const QKeySequence& Key = {});
    // Runs a register command only while "Касса-доп." is enabled.
    void Guarded(void (*Command)());
    void BuildMenu();
    void WithoutGoods(bool Return);

    TCashForm& FForm;
};

// Joins every new cash window (once, however often called).
void RegisterCashServiceFeature();

#endif // CASH_CASHSERVICEFEATURE_H
