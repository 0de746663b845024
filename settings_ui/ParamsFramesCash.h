// The settings pages of the retail cash desk: discounts by kind of operation, peripherals and
// scripts, notices, analogues, check division, prices, modifier button names and document bases.
// The cash desk reads what they write through the same accessors.
#ifndef SETTINGS_UI_PARAMSFRAMESCASH_H
#define SETTINGS_UI_PARAMSFRAMESCASH_H

#include "settings_ui/ParamsPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QStringList>
#include <functional>

class QLineEdit;
class QToolButton;
class TClientDataSet;
class TDataSet;
class TkmComboEdit;
class TkmDBGrid;

// "Отдел не указан", "1 отдел" .. "20 отдел": the item index is the department's number.
QStringList CashDepartmentItems();
// A "#" button beside a file edit made by AddFileEdit that frees the cash desk's kept script, so
// that its next use loads the file anew; it saves nothing.
QToolButton* AddFreeScriptButton(QLineEdit* FileEdit, const std::function<void()>& Free);
// Shows a parameter grid's dataset (ReadParamsGrid) with its columns.
void ShowParamsGrid(TkmDBGrid* Grid, TDataSet* DataSet);

// Captions in a column of their own beside their controls; the page puts the table into its layout
// with AddControl(QString(), Table) before it binds the controls.
class TCaptionTable : public QWidget
{
public:
    TCaptionTable() : FGrid(new QGridLayout(this))
    {
        FGrid->setContentsMargins(0, 0, 0, 0);
        FGrid->setColumnStretch(2, 1);
    }
    template <class W>
    W* Add(const QString& Caption, W* Control)
    {
        const int row = FGrid->rowCount();
        auto* label = new QLabel(Caption);
        label->setBuddy(Control);
        FGrid->addWidget(label, row, 0);
        FGrid->addWidget(Control, row, 1);
        return Control;
    }

private:
    QGridLayout* FGrid;
};

// "Документы: Накладные: Чеки ТЗ: Скидки по типам операций": per kind of check modifier and pay
// mode the discount percent and its vital-drug percent, the time window, the register's department
// (the workstation's) and the barcode that switches the modifier on.
class TParamsFrameDocsInvoicesCashDiscounts1 : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashDiscounts1(QWidget* Parent = nullptr);

    QToolButton* BtnFreeScript = nullptr;
};

// "Документы: Накладные: Чеки ТЗ: Периферия": the register's script and device, passwords, check
// detail, departments by VAT rate, device groups, tax types and the scripts after a check.
class TParamsFrameDocsInvoicesCashHardware : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashHardware(QWidget* Parent = nullptr);
    void Save() override;

    TClientDataSet* NDSDepartments = nullptr; // NDS, Department
    TClientDataSet* DeviceGroups = nullptr;   // GroupList, NumberSection, NumberDevice, ReasonList, TaxType
    QToolButton* BtnFreeCashScript = nullptr;
    QToolButton* BtnService = nullptr;
    QToolButton* BtnFreeCouponScript = nullptr;
    QToolButton* BtnFreeAfterSaveScript = nullptr;
    QToolButton* BtnFreeAfterSelectScript = nullptr;

private:
    void loadNDSDepartments();
    void saveNDSDepartments();
    void loadDeviceGroups();
    void saveDeviceGroups();

    TkmDBGrid* FGridNDS = nullptr;
    TkmDBGrid* FGridDevices = nullptr;
};

// "Документы: Накладные: Чеки ТЗ: Дополнительные скрипты": the card terminal's script and the
// additional scripts of the retail check (the workstation's file "cash_adv_scripts.ini").
class TParamsFrameDocsInvoicesCashHardwareCreditCards : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashHardwareCreditCards(QWidget* Parent = nullptr);
    void Save() override;

    // The file of the additional scripts.
    static QString AdvScriptsFileName();

    TClientDataSet* AdvScripts = nullptr;
    QToolButton* BtnFreeCardScript = nullptr;
};

// "Документы: Накладные: Чеки ТЗ: Уведомления": the warnings shown while a check is typed.
class TParamsFrameDocsInvoicesCashNotifies : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashNotifies(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Чеки ТЗ: Аналоги": how analogues of a chosen goods item are offered.
class TParamsFrameDocsInvoicesCashAnalogue : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashAnalogue(QWidget* Parent = nullptr);

    TkmComboEdit* EditCategory = nullptr;
};

// "Документы: Накладные: Чеки ТЗ: Аналоги: Цвета": how analogues are highlighted (the workstation's).
class TParamsFrameDocsInvoicesCashAnalogueColors : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashAnalogueColors(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Чеки ТЗ: Деление чеков": a check whose payment does not cover its sum.
class TParamsFrameDocInvoicesCashDivide : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocInvoicesCashDivide(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Чеки ТЗ: Цены": pricing scripts, direct price edits, rounding and the
// bounds of mark-ups and discounts.
class TParamsFrameDocsInvoicesCashPrices : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashPrices(QWidget* Parent = nullptr);
    void Save() override;

    TClientDataSet* PriceScripts = nullptr;
};

// "Документы: Накладные: Чеки ТЗ: Наименования кнопок модификаторов чека": captions that replace
// the standard captions of the cash window's modifier buttons.
class TParamsFrameDocsInvoicesCashButtons : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashButtons(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Чеки ТЗ: Основания для основных операций": the basis of a sale check per
// kind and pay mode, and whether the goods' fixed bases are switched off.
class TParamsFrameDocsInvoicesCashReasons : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashReasons(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Чеки ТЗ: Основания для основных операций в чеке возврата".
class TParamsFrameDocsInvoicesCashReasonsReturn : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashReasonsReturn(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESCASH_H
