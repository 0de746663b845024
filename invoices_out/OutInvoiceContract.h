// The customer contract and the bank account of an outgoing invoice (the pickers and the texts of
// the header), the account picker "Счета организации", and the request-mark rules that decide
// whether a batch bought for a customer's request may go into the invoice.
#ifndef INVOICES_OUT_OUTINVOICECONTRACT_H
#define INVOICES_OUT_OUTINVOICECONTRACT_H

#include "invoices_in/InvoiceTalk.h"

#include "core/ScopedValue.h"

#include <QDialog>
#include <QVariant>
#include <QString>

class QPushButton;
class QTableWidget;
class TDM;
class TFbDatabase;
class TkmComboEdit;
class TkmRefElement;
class TMyDBIniFile;

// The customer-contract picker of the journals library, registered there.
class IOutInvoiceContractPicker
{
public:
    virtual ~IOutInvoiceContractPicker() = default;
    // The chosen contract of the organisation (not changeable); 0 for none; Current when cancelled.
    virtual qint64 GetContractOutID(qint64 Current, qint64 OrgID) = 0;
};

// [common] Blockinfopreqfromnotinfopreqin, Blockdifferentinfopreq, Blocknotinfopreqfrominfopreqin.
struct TInfoPreqRules
{
    bool BlockInfoPreqFromNotInfoPreqIn = false;
    bool BlockDifferentInfoPreq = false;
    bool BlockNotInfoPreqFromInfoPreqIn = false;
    static TInfoPreqRules Read(TMyDBIniFile& Ini);
};

// The notice of the first rule that refuses a batch marked InfoPreq in an invoice marked
// WindowMark (without the goods name); empty when the batch is accepted.
QString InfoPreqRefusal(const QString& WindowMark, const QString& InfoPreq, const TInfoPreqRules& Rules);

// The contract and the account of one outgoing invoice, as its header shows them.
class TOutInvoiceContracts : public TInvoiceTalk
{
public:
    explicit TOutInvoiceContracts(TDM& Dm) : FDM(Dm) {}

    qint64 FID_CONTRACTS = 0;
    qint64 FID_ORGS_ACCOUNTS = 0;
    // The texts of EditContracts and EditOrgsAccounts.
    QString ContractsText;
    QString AccountsText;
    // Set when a check marked the invoice as changed; the window takes and clears it.
    bool Changed = false;
    TInfoPreqRules Rules;

    // The contract's text; its default account taken into an empty account.
    void CheckContracts();
    // "comments : account", or the bare account; empty without one.
    void CheckShetAccounts();
    // The pickers of the two fields for the invoice's counterparty ("Не указан контрагент" without).
    void EditContractsButtonClick(qint64 OrgID);
    void EditOrgsAccountsButtonClick(qint64 OrgID);
    // True when a batch marked InfoPreq may go into an invoice marked WindowMark; with WithHints a
    // refusal is a warning notice naming the goods (Comment).
    bool CheckInfoPreq(const QString& WindowMark, const QString& InfoPreq, const QString& Comment, bool WithHints);

protected:
    // The pickers; tests choose in a subclass.
    virtual qint64 PickContract(qint64 OrgID, qint64 Current);
    virtual qint64 PickAccount(qint64 OrgID, qint64 Current);

private:
    TDM& FDM;
};

// The accounts of one organisation with their banks, column by column: id, bank, BIK, account,
// correspondent account, city, comments.
QVariantList OrgAccountColumns(qint64 OrgID, TFbDatabase* DB);

// "Счета организации": the accounts of one organisation with their banks.
class TGetOrgAccountForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int mrNo = 7;

    TGetOrgAccountForm(TFbDatabase* DB, QWidget* Parent = nullptr);
    // Sets the organisation and reloads its accounts.
    void SetOrg(qint64 OrgID);
    qint64 CurrentID() const;
    bool Locate(qint64 ID);
    // "Принять": the current account, or "Таблица счетов пуста" on an empty list.
    void BtnOkClick();

    TkmComboEdit* EditOrg = nullptr;
    TkmRefElement* OrgElement = nullptr;
    QTableWidget* GridSheta = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnNo = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TFbDatabase* FDB;
};

// The chosen account; 0 for "Без выбора"; CurrentID when cancelled.
qint64 GetOrgAccountID(qint64 OrgID, qint64 CurrentID, TFbDatabase* DB);

class TOutInvoiceForm;
// Wires the buttons of EditContracts and EditOrgsAccounts of the window.
void AttachOutInvoiceContracts(TOutInvoiceForm* Form, TkmComboEdit* EditContracts, TkmComboEdit* EditOrgsAccounts);
// The header's texts of a contract ("15 (поставка 2) от 01.02.2024") and an account ("основной : 123").
QString OutInvoiceContractText(TDM& Dm, qint64 ContractID);
QString OutInvoiceAccountText(qint64 AccountID);
// CheckInfoPreq of the window: whether a batch marked InfoPreq may go into its invoice, by the
// shared settings; with WithHints a refusal names the goods (Comment).
bool OutInvoiceCheckInfoPreq(TOutInvoiceForm* Form, const QString& InfoPreq, const QString& Comment, bool WithHints);

#endif // INVOICES_OUT_OUTINVOICECONTRACT_H
