// The commands of the cash window: those on the check (quantity up and down, cancel, the storage
// switch, barcode entry, focus moves, the defect list, the goods note, emptying for a load from an
// incoming invoice), those that open other windows (goods, journals, returns, payments), and the
// command bar. One feature object per window (RegisterCashFormFeature); the key map is CashKeys.h.
//
// Windows of higher libraries and of later units open by class name through the form registry;
// their actions stay disabled until the class is registered.
#ifndef CASH_CASHCOMMANDS_H
#define CASH_CASHCOMMANDS_H

#include "cash/CashLog.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class TCashForm;
class TForm;
class TTovarInfoForm;

class TCashCommands : public QObject
{
    Q_OBJECT
public:
    explicit TCashCommands(TCashForm& Form);
    // The feature of a cash window.
    static TCashCommands* Of(const TCashForm& Form);

    QAction* ActionCancel = nullptr;            // "Отмена чека"
    QAction* ActionF6 = nullptr;                // "Товары"
    QAction* ActionJournal = nullptr;           // "Спис.чек."
    QAction* ActionJournalVoz = nullptr;        // "Возв.чеки"
    QAction* ActionDefect = nullptr;            // "Добавить в дефектуру"
    QAction* ActionOutJournalGoods = nullptr;   // "Журн.прод"
    QAction* ActionInJournalGoods = nullptr;    // "Журн.Воз."
    QAction* ActionEMailOrPhone = nullptr;
    QAction* ActionAltStorage = nullptr;        // "Склад"
    QAction* ActionSdacha = nullptr;
    QAction* ActionIncKol = nullptr;
    QAction* ActionDecKol = nullptr;
    QAction* ActionGetBarCode = nullptr;
    QAction* Actionvoz = nullptr;               // "Возврат"
    QAction* ActionLoadFromInInvoice = nullptr; // "Из прихода"
    QAction* ActionPayment = nullptr;           // "Выплата"
    QAction* ActionPaymentSummary = nullptr;    // "Выплаты"
    QAction* ActionCashMessages = nullptr;      // "Уведомл."
    QAction* NGoodsInfo = nullptr;              // "Аннотация (в окне)"

    // ---- Commands on the check ---------------------------------------------------------------------
    void ActionIncKolExecute();
    void ActionDecKolExecute();
    void ActionCancelExecute();
    // "Уведомл." (F1): the cashier messages of the check's goods; their answer for closing closes the check.
    void ActionCashMessagesExecute();
    void ActionAltStorageExecute();
    void ActionDefectExecute();
    void ActionSdachaExecute();
    void ActionEMailOrPhoneExecute();
    void ActionGetBarCodeExecute();
    // The question when the check has rows; "Очистить и продолжить" deletes the rows with their
    // row events, so the quantity totals follow. False when the cashier cancelled.
    bool PrepareLoadFromInInvoice();
    void ActionLoadFromInInvoiceExecute();
    // The goods note of the current row in the one note window of the process.
    void ShowGoodsInfo(bool Focus);
    TTovarInfoForm* GoodsInfoForm() const;

    // ---- Windows --------------------------------------------------------------------------------------
    // The open window of the class brought forward, else a new one; nullptr when not registered.
    static TForm* OpenFormByClass(const QString& ClassName, bool& Created);
    void ActionF6Execute();
    void ActionJournalExecute();
    void ActionJournalVozExecute();
    void ActionOutJournalGoodsExecute();
    void ActionInJournalGoodsExecute();
    void ActionvozExecute();
    void ActionPaymentSummaryExecute();
    // The command bar: "ЧЕК", "Отмена", "Возврат" | "Выплата" | "Склад" | "Печать" | "Допродажи",
    // "Из прихода" | "Уведомл.", "Товары" | "Выручка", "Выплаты", "Спис.чек.", "Возв.чеки", "Журн.прод",
    // "Журн.Воз." | and after them what other units put there.
    void ArrangeCommandBar();
    // Enables the window openers whose class is registered, and "Выплата" by its right.
    void CheckActions();

private:
    void ChangeKol(int Delta);
    void OpenJournal(const QString& ClassName, bool CashReasons, bool CurrentUser);
    QAction* AddAction(const char* Name, const QString& Caption, const QString& Hint = QString());

    TCashForm& FForm;
    TCashUserLogHooks FLogHooks;
};

// Makes every new cash window take its commands and key map (once, however often called).
void RegisterCashCommandsFeature();

#endif // CASH_CASHCOMMANDS_H
