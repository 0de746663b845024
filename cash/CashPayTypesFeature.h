// The pay types, client modes and pricing joined to a cash window: the ten buttons' handler
// ActionDiskontExecute, which of them may be on, "СК. %", "-%" and the price-script buttons. One
// feature per window (RegisterCashPayTypesFeature adds it to every new window).
#ifndef CASH_CASHPAYTYPESFEATURE_H
#define CASH_CASHPAYTYPESFEATURE_H

#include "cash/CashPayTypes.h"
#include "cash/CashPricing.h"

#include <QObject>
#include <memory>

class QAction;
class TCashForm;
class TDM;
class TDMDiscounts;
class TMyDBIniFile;

// The discount-client picker of the journals (registered by the program): the chosen client's
// id, 0 when cancelled.
class ICashDiscountClientPicker
{
public:
    virtual ~ICashDiscountClientPicker() = default;
    virtual qint64 SelectDiscountClient() = 0;
};

class TCashPayTypesFeature : public QObject
{
    Q_OBJECT
public:
    // Form has a data module.
    explicit TCashPayTypesFeature(TCashForm& Form);
    ~TCashPayTypesFeature() override;

    // The feature of a window (nullptr when it has none).
    static TCashPayTypesFeature* Of(const TCashForm& Form);

    TCashModes& Modes() { return *FModes; }
    TCashPricing& Pricing() { return *FPricing; }

    // EditAgentUserVibor: the chosen client's discounts (none: the check's own mark-up) re-price the
    // rows.
    void ClientChosen(qint64 ID);
    // The handler of the ten buttons; Sender nullptr only re-applies the current choice.
    void ActionDiskontExecute(QAction* Sender);
    // Enables the ten actions for the current choice; false when one that is on is disabled (with
    // the warning when asked).
    bool CheckModificatorsEnabled(bool ShowWarnings);
    bool CheckActionUsable(QAction* Action, bool ShowWarnings);
    // The action of a pay type / client mode.
    QAction* PayAction(TTypeClose Type) const;
    QAction* ModeAction(TClientMode Mode) const;
    // The price-script buttons whose code (category) is Code, in order; true when one ran.
    bool RunPriceScriptActionsByCode(const QString& Code);
    // The caption and enabling of "-%" from "СК. %".
    void SetNacBtnCap();
    // The alcohol-trade notice when the trade window opened or closed since the last call (into
    // Notices when given).
    void CheckEgaisTradeTime(QList<TCashNotice>* Notices = nullptr);
    // The prescription panel: OnlyShow keeps it once shown and shows it for the current row;
    // otherwise it shows when any row needs a prescription.
    void CheckReceptPanel(bool OnlyShow);

private:
    void NewCheck();
    void FillTexts();
    void SyncActions();
    void ReadClient();
    void ClearClient();
    void Reprice();
    void openPaymentChooser();
    void PriceScript(const QString& ScriptName);
    void SetHintsAndShortcuts();
    TFbDatabase* Database() const;

    TCashForm& FForm;
    TDM& FDm;
    std::unique_ptr<TMyDBIniFile> FShared;
    std::unique_ptr<TCashModes> FModes;
    std::unique_ptr<TCashPricing> FPricing;
};

// Adds the feature to every cash window created from now on.
void RegisterCashPayTypesFeature();
// Adds the feature to the cash windows created while it lives (tests).
class TCashPayTypesFeatureScope
{
public:
    TCashPayTypesFeatureScope();
    ~TCashPayTypesFeatureScope();
    TCashPayTypesFeatureScope(const TCashPayTypesFeatureScope&) = delete;
    TCashPayTypesFeatureScope& operator=(const TCashPayTypesFeatureScope&) = delete;
};

#endif // CASH_CASHPAYTYPESFEATURE_H
