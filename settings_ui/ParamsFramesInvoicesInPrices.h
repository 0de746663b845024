// Settings pages of the pricing of incoming invoices: the sale price from the purchase price, the
// mark-up from the producer's price, vital drugs (ЖНВЛС) with their price bands, goods groups and
// fixed prices, the purchase price from the producer's price.
#ifndef SETTINGS_UI_PARAMSFRAMESINVOICESINPRICES_H
#define SETTINGS_UI_PARAMSFRAMESINVOICESINPRICES_H

#include "settings_ui/ParamsPage.h"

#include <QHash>

class TClientDataSet;
class TkmDBGrid;

// "Документы: Накладные: Приходные накладные: Расценки"
class TParamsFrameDocsInvoicesInPrices : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesInPrices(QWidget* Parent = nullptr);
};

// "Документы: Расценки: Цены производителей"
class TParamsFrameDocsInvoicesInPricesFirst : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesInPricesFirst(QWidget* Parent = nullptr);
};

// "Документы: Расценки: Цены производителей: ЖНВЛС". The price bands (section "gnvlspercent") and
// the percents of narcotic drugs (section "IsliveneedNarcoticPercents") are tables of the page, one
// key a row; saving writes every row, deletes the keys of removed rows and rebuilds the bands the
// pricing uses.
class TParamsFrameDocsInvoicesInPricesFirstIsLveneed : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesInPricesFirstIsLveneed(QWidget* Parent = nullptr);

    void Save() override;

    // The ellipsis of a grid's organisation: the chooser of storages; the row takes the id chosen.
    void ChooseOrg(TClientDataSet* DataSet);

    // MAXPRICE, PERCENT, PERCENTOPT, MAXDISCOUNT, ID_ORGS, TAG0 (1 for an upper price of 0), in the
    // order ID_ORGS, TAG0, MAXPRICE. Both tables show the organisation's name (NAME_ORGS) beside its id.
    TClientDataSet* Bands = nullptr;
    // PERCENT, PERCENTOPT, ID_ORGS, in the order of ID_ORGS.
    TClientDataSet* Narcotics = nullptr;
    TkmDBGrid* GridBands = nullptr;
    TkmDBGrid* GridNarcotics = nullptr;

private:
    // The calculated, read-only NAME_ORGS: the name of the row's organisation, its grid's column
    // made wide enough.
    void AddOrgNameField(TClientDataSet* DataSet, TkmDBGrid* Grid);
    // The organisation's name, read once an id; empty for an id of no organisation.
    QString OrgName(qint64 ID);
    QVariant LoadBands();
    void SaveBands();
    QVariant LoadNarcotics();
    void SaveNarcotics();

    QHash<qint64, QString> FOrgNames;
};

// "Документы: Накладные: Приходные накладные: Расценки: Товарные группы и фикс.цены"
class TParamsFrameDocsInvoicesInPricesGroups : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesInPricesGroups(QWidget* Parent = nullptr);
};

// "Документы: Накладные: Приходные накладные: Расценки: Цены закупки"
class TParamsFrameDocsInvoicesInPricesZ : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsInvoicesInPricesZ(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESINVOICESINPRICES_H
