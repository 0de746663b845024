// "Реестр приходных накладных": the register of incoming invoices. Beside the common register it has
// the consignor in place of the consignee, the source of financing (filter, columns, command), the
// accepted status (filter, column, command), the card file of an invoice's batches and the choice
// of what a double click does.
#ifndef JOURNALS_ININVOICESLISTUNIT_H
#define JOURNALS_ININVOICESLISTUNIT_H

#include "journals/InInvoicesListQuery.h"
#include "journals/InvoicesListForm.h"

#include <optional>

class TInInvoicesListForm : public TInvoicesListForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TInInvoicesListForm(QWidget* Owner = nullptr);
    ~TInInvoicesListForm() override;
    const TInvoicesListQuery& Query() const override { return FQuery; }
    QString DocumentClass() const override { return QStringLiteral("TInInvoiceForm"); }

    // "Выставить статус "принято"": today's server date in the chosen invoices still without one.
    void ActionSetDTAcceptedExecute();
    // "Установить источник финансирования": the dialog, then ApplySourceOfFinance.
    void NFinanceClick();
    // Writes the chosen source (nothing: cancelled; 0: cleared after a confirmation) into the chosen
    // invoices whose source differs; returns how many invoices were sent to the database.
    int ApplySourceOfFinance(std::optional<qint64> Chosen);
    // "Остатки товара по накладной": the card file of the current invoice's batches.
    void NKartClick();

    QComboBox* EditDTAccepted = nullptr;
    TkmComboEdit* EditFinance = nullptr;
    QComboBox* EditDBLClickFunc = nullptr;
    QAction* ActionSetDTAccepted = nullptr;
    QAction* NKart = nullptr;
    QAction* NFinance = nullptr;

protected:
    QString Section() const override { return QStringLiteral("TInInvoicesListForm"); }
    QString OpenErrorHeader() const override { return QStringLiteral("Ошибка при открытии реестра приходных накладных"); }
    QString BuildErrorHeader() const override { return QStringLiteral(" "); }
    QString TakeOverErrorHeader() const override
    {
        return QStringLiteral("Ошибка при завершении запроса по реестру приходных накладных");
    }
    QString WaitText() const override { return QStringLiteral("Сбор данных по реестру приходных документов"); }
    QString OperRight() const override { return QStringLiteral("OPER:IN_INVOICES"); }
    QString PrintRight() const override { return QStringLiteral("REPORTS:ININVOICESLIST:PRINT"); }
    QString DeleteKindText(bool Many) const override;
    QString DeleteErrorHeader() const override { return QStringLiteral("Ошибка при удалении приходной накладной!"); }
    int BarcodeType() const override;
    void SetGoodsBalances(const QList<qint64>& IDs) const override;
    QList<QPair<QString, QString>> DesignColumns() const override;
    QList<QPair<QString, QString>> RateColumns() const override;
    QString PartnerPage() const override { return QStringLiteral("Грузоотправители"); }
    QString PartnerEditName() const override { return QStringLiteral("EditConsignor"); }
    QString PartnerListName() const override { return QStringLiteral("ListConsignors"); }
    QString OrgsFilter() const override { return QStringLiteral("FilterIsInOrgsOrStorage"); }
    QString DocReasonFilter() const override { return QStringLiteral("FilterIsInDocReason"); }
    QString PreqCaption() const override { return QStringLiteral("- информация о заявке в прих. накладной:"); }
    bool OrgsTreeOfSuppliers() const override { return true; }
    void BuildOwnGeneral(QGridLayout* Grid, int& Row) override;
    void BuildOwnAdvanced(QGridLayout* Grid, int& Row) override;
    void BuildOwnTools() override;
    QList<TScriptMenu> ScriptMenus() const override;
    void FillOwnFilter(TInvoicesListFilter& Filter) const override;
    void EnableCommands(bool HasRows) override;
    void ShowTotals() override;
    void ReadOwnSettings() override;
    void WriteOwnSettings() override;
    bool DblClickSelects() const override;

private:
    TInInvoicesListQuery FQuery;
};

// Opens the register when the user has its right; nullptr otherwise (after a warning).
TInInvoicesListForm* OpenInInvoicesList(QWidget* Owner = nullptr);

#endif // JOURNALS_ININVOICESLISTUNIT_H
