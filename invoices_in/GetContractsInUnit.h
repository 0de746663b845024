// Supplier contracts of incoming invoices: the picker "Договоры с поставщиками" and the text by
// which the invoice header shows the chosen contract.
#ifndef INVOICES_IN_GETCONTRACTSINUNIT_H
#define INVOICES_IN_GETCONTRACTSINUNIT_H

#include <QDialog>

class QPushButton;
class QTableWidget;
class TFbDatabase;
class TkmComboEdit;
class TkmRefElement;

class TGetContractsInForm : public QDialog
{
    Q_OBJECT
public:
    // Results besides Accepted and Rejected: "Без выбора".
    static constexpr int mrNo = 7;

    TGetContractsInForm(TFbDatabase* DB, QWidget* Parent = nullptr);

    // Reloads the list for the organisation of EditOrg (all contracts without one).
    void CheckDAta();
    // The contract of the current row; 0 when the list is empty.
    qint64 CurrentID() const;
    bool Locate(qint64 ID);

    TkmComboEdit* EditOrg = nullptr;
    TkmRefElement* OrgElement = nullptr;
    QTableWidget* Grid = nullptr;
    QPushButton* BtnSelect = nullptr;
    QPushButton* BtnNoChoice = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TFbDatabase* FDB;
};

// The chosen contract; 0 for "Без выбора"; CurrentID when cancelled.
qint64 GetContractInID(bool AllowOrgChange, qint64 OrgID, qint64 CurrentID, TFbDatabase* DB);
// "15 (поставка 2) от 01.02.2024": number, comments in brackets when any, " от " and the date;
// empty when the contract does not exist.
QString ContractInText(qint64 ID, TFbDatabase* DB);
// The same for a customer contract (out_orgs_contracts).
QString ContractOutText(qint64 ID, TFbDatabase* DB);

#endif // INVOICES_IN_GETCONTRACTSINUNIT_H
