// The cash desk's kept script objects: one per hook (coupon print, card terminal, after a goods
// row, discount percent of a row, after a check is stored, EGAIS QR receipt, scanner code), each
// created, loaded and compiled on first use and kept until its reset; the discount-percent hook's
// firing; the run of a price-script button.
#ifndef CASH_CASHHOOKS_H
#define CASH_CASHHOOKS_H

#include "cash/CashPayTypes.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

class TDataSet;
class TMyDBIniFile;
class TMyFastScript;

enum class TCashHook { DiscountCouponPrint, RtlCreditCard, RtlAfterSelectGood, CashDiscountPercent, RtlAfterSave,
                       EgaisQRPrint, RosnScancodeEvent };

// The kept object of a hook: created and kept at once when none exists, then loaded from FileName
// and compiled (the card terminal's main block also runs once); the variables named in Declare
// are declared first, so that the script may use them without declaring them itself. A missing
// file or a failed compilation raises, and the object stays kept until the reset.
TMyFastScript* GetCashHookScript(TCashHook Hook, const QString& FileName, const QStringList& Declare = {});
// Frees the hook's object so that the next use loads the file again.
void ResetCashHookScript(TCashHook Hook);

// The getters with the file names of their settings (the workstation's; the discount-percent
// hook's from the shared settings). Declare: the variables the caller sets, declared before the
// first compilation.
TMyFastScript* GetCashCouponPrintScript(const QStringList& Declare = {});
TMyFastScript* GetRtlCreditCardScript();
TMyFastScript* GetRtlAfterSelectGoodScript();
TMyFastScript* GetCashDiscountPercentScript(TMyDBIniFile& Shared);
TMyFastScript* GetRtlAfterSaveScript(const QStringList& Declare = {});
TMyFastScript* GetEgaisQRPrintScript();
void ResetCashCouponPrintScript();
void ResetRtlCreditCardScript();
void ResetRtlAfterSelectGoodScript();
void ResetCashDiscountPercentScript();
void ResetRtlAfterSaveScript();
void ResetEgaisQRPrintScript();
void ResetRosnScancodeEventScript();

// What the check shows beside its rows, for the scripts.
struct TCashScriptTexts
{
    QString OrgText, AddInfo, InfoPreq, EMail;
    QString ReceptSeria, ReceptNumber;
    QVariant ReceptDate;
    qint64 Storage = 0;
};

// The discount-percent hook on the current row of Rows: sets its variables, runs it and reads
// ResultValue / ResultSummValue back. Nothing happens when ScriptName is empty; a failure shows
// an error notice and leaves both values as they were.
void CheckScriptDiscountPercent(const QString& ScriptName, const TCashModes& Modes, const TCashScriptTexts& Texts,
                                TDataSet* Rows, double& PercValue, double& SummValue);

// One price-script button of section "pricecashscripts": its caption, script file and the
// scanned code (category) that presses it.
struct TPriceCashScript
{
    QString Caption, FileName, Category;
};

// A price script's changes read back: the check percents, the script bases and sections, and the
// pay type and client modes it asks to turn on.
struct TPriceScriptResult
{
    double CurrentDocPercent = 0, CurrentDocPercentWithSummary = 0, CurrentDocPercentIsLiveneed = 0;
    std::array<qint64, 4> Osnov{};
    std::array<qint16, 4> Section{};
    QList<TTypeClose> PayTypesOn;
    QList<TClientMode> ModesOn;
};
// Loads, compiles and runs a price script over the check rows (a fresh object each time). Raises
// on a missing file, a compile error or a failure of the script.
TPriceScriptResult RunPriceCashScript(const TPriceCashScript& Script, TMyDBIniFile& Shared, const TCashModes& Modes,
                                      TDataSet* Rows, qint64 Storage);

#endif // CASH_CASHHOOKS_H
