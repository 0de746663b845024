// "Реестр расходных накладных": the register of outgoing invoices, with the surcharge filters,
// the legal-person filter, the sum of additional goods groups, the generated incoming invoices and
// the cash-receipt and export menus of the operations on chosen documents.
#ifndef JOURNALS_OUTINVOICESLISTUNIT_H
#define JOURNALS_OUTINVOICESLISTUNIT_H

#include "journals/InvoicesListForm.h"
#include "journals/OutInvoicesListQuery.h"

// Declares the outgoing-invoice variant of TInvoicesListForm. The class answers the base form
// through overrides: short ones return texts, right names and filter names, longer ones build
// controls, collect the filter and show totals. The public control pointers start null and are set
// by the Build overrides, so reading settings or the filter is valid only afterwards. Query()
// gives access to FQuery, which supplies this register's parts of the select.
class QDoubleSpinBox;
class TTreeViewHelperGoodsGroups;

class TOutInvoicesListForm : public TInvoicesListForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TOutInvoicesListForm(QWidget* Owner = nullptr);
    ~TOutInvoicesListForm() override;
    // The reference points into the form, so it must not be kept after the form is destroyed.
    const TInvoicesListQuery& Query() const override { return FQuery; }
    QString DocumentClass() const override { return QStringLiteral("TOutInvoiceForm"); }

    QComboBox* EditFilterNacen = nullptr;
    QDoubleSpinBox* EditFilterNacenPerc = nullptr;
    QComboBox* EditFilterNacenReal = nullptr;
    QComboBox* EditUR = nullptr;
    QCheckBox* CheckShowGeneratedInInvoices = nullptr;
    TVirtualStringTree* ListAdvGoodsGroups = nullptr;
    // Remains null when the form was built without a data module; test it before use.
    TTreeViewHelperGoodsGroups* AdvGoodsGroupsHelper = nullptr;
    QDoubleSpinBox* EditMinGoodsGroupFilterSummary = nullptr;
    QDoubleSpinBox* EditMaxGoodsGroupFilterSummary = nullptr;
    // The operations on chosen documents fill these menus.
    QToolButton* NPrintCash = nullptr;
    QMenu* PMPrintCash = nullptr;
    QToolButton* BtnExport = nullptr;
    QMenu* PMExportInvoice = nullptr;
    QAction* N14 = nullptr;

protected:
    // The ini section in which ReadOwnSettings and WriteOwnSettings keep the form's state; with
    // another name, settings saved earlier are no longer found.
    QString Section() const override { return QStringLiteral("TOutInvoicesListForm"); }
    QString OpenErrorHeader() const override { return QStringLiteral("Ошибка при открытии реестра расходных накладных"); }
    QString BuildErrorHeader() const override { return QStringLiteral("Ошибка при генерации запроса по расходным накладным"); }
    QString TakeOverErrorHeader() const override { return QString(); }
    QString WaitText() const override { return QStringLiteral("Сбор данных по реестру расходных документов"); }
    QString OperRight() const override { return QStringLiteral("OPER:OUT_INVOICES"); }
    // Must equal the key registered in RegisterOutInvoicesListUnit.
    QString PrintRight() const override { return QStringLiteral("REPORTS:OUTINVOICESLIST:PRINT"); }
    QString DeleteKindText(bool Many) const override;
    QString DeleteErrorHeader() const override { return QStringLiteral("Ошибка при удалении расходной накладной!"); }
    int BarcodeType() const override;
    void SetGoodsBalances(const QList<qint64>& IDs) const override;
    QList<QPair<QString, QString>> DesignColumns() const override;
    QList<QPair<QString, QString>> RateColumns() const override;
    QString PartnerPage() const override { return QStringLiteral("Грузополучатели"); }
    QString PartnerEditName() const override { return QStringLiteral("EditConsignee"); }
    // The same text as PartnerTag() in TOutInvoicesListQuery, so rename the two together.
    QString PartnerListName() const override { return QStringLiteral("ListConsignees"); }
    QString OrgsFilter() const override { return QStringLiteral("FilterIsOutOrgsOrStorage"); }
    QString DocReasonFilter() const override { return QStringLiteral("FilterIsOutDocReason"); }
    QString PreqCaption() const override { return QStringLiteral("- информация о заявке в расходной накладной:"); }
    bool OrgsTreeOfSuppliers() const override { return false; }
    void BuildOwnGeneral(QGridLayout* Grid, int& Row) override;
    void BuildOwnAdvanced(QGridLayout* Grid, int& Row) override;
    void FillOwnFilter(TInvoicesListFilter& Filter) const override;
    void EnableCommands(bool HasRows) override;
    void ShowTotals() override;
    void BuildOwnTools() override;
    QList<TScriptMenu> ScriptMenus() const override;
    void ReadOwnSettings() override;
    void WriteOwnSettings() override;
    bool DblClickSelects() const override;
    void OwnCellParams(TField* Field, TGridFont& Font, int& Background) const override;

private:
    // Held by value: it is built before the constructor body runs and lives as long as the form,
    // which keeps the reference from Query() valid.
    TOutInvoicesListQuery FQuery;
};

// Opens the register when the user has its right; nullptr otherwise (after a warning).
TOutInvoicesListForm* OpenOutInvoicesList(QWidget* Owner = nullptr);

#endif // JOURNALS_OUTINVOICESLISTUNIT_H
