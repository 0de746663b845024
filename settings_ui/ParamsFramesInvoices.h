// The settings pages of invoices in general, of the retail check and of its temporary and fixed
// discounts.
#ifndef SETTINGS_UI_PARAMSFRAMESINVOICES_H
#define SETTINGS_UI_PARAMSFRAMESINVOICES_H

#include "settings_ui/ParamsPage.h"

// The file dialog's filter of script edits.
QString ParamsScriptFilter();

// "Документы: Накладные": VAT of sale prices, document scripts, default bases.
class TParamsFrameDocsInvoices : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoices(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Чеки ТЗ": the retail check's behaviour, journals, delays and pay modes.
class TParamsFrameDocsInvoicesCash : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCash(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Чеки ТЗ: Скидки": temporary discounts in two time windows and fixed
// discounts, each on chosen days of the week.
class TParamsFrameDocsInvoicesCashDiscounts : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesCashDiscounts(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESINVOICES_H
