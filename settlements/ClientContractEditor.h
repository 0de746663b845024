// The modal editor of a client contract ("Редактор договора") and EditContractOut, which creates
// or changes one contract and returns its id.
#ifndef SETTLEMENTS_CLIENTCONTRACTEDITOR_H
#define SETTLEMENTS_CLIENTCONTRACTEDITOR_H

#include "settlements/ClientContract.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TDM;
class TkmComboEdit;
struct TContractEditorFields;

class TEditContractOutForm : public QDialog
{
    Q_OBJECT
public:
    // Reads and writes through Dm.
    explicit TEditContractOutForm(TDM& Dm, QWidget* Owner = nullptr);

    // Shows contract ID (0 new) with client ID_ORG preset when not 0.
    void Prepare(bool OrgEditable, qint64 ID, qint64 ID_ORG);
    // The values of the fields; raises on a malformed amount.
    TContractValues Values() const;
    // One save attempt after OK: a refused or failed one shows its notice and returns false. A saved
    // contract keeps its id, so that a repeated attempt changes the same row.
    bool TrySave();
    qint64 ID() const { return FID; }

    void SetIDORGAccount(qint64 Value);
    void SetIDOrgAccountStorage(qint64 Value);
    // The contract type's defaults (term, sum, visits, hours).
    void ApplyContractType(qint64 IDType);

    QDateEdit* EditDateDoc = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QLineEdit* EditNumberDoc = nullptr;
    QPushButton* BtnAddNum = nullptr;
    QDateEdit* EditDateStart = nullptr;
    QPushButton* Button1 = nullptr;
    QDateEdit* EditDateEnd = nullptr;
    QLineEdit* EditDaysEnd = nullptr;
    QCheckBox* CheckStartTime = nullptr;
    QTimeEdit* EditStartTime = nullptr;
    QCheckBox* CheckEndTime = nullptr;
    QTimeEdit* EditEndTime = nullptr;
    QLineEdit* EditDiscount = nullptr;
    QLineEdit* EditSummary = nullptr;
    TkmComboEdit* EditContractType = nullptr;
    TkmComboEdit* EditManager = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    QDateEdit* EditPayDeadline = nullptr;
    QLineEdit* EditVisitorsCount = nullptr;
    QComboBox* EditMDLP_CONTRACT_TYPE = nullptr;
    QComboBox* EditMDLP_SOURCE_TYPE = nullptr;
    QLineEdit* EditID_PUBLIC = nullptr;
    QLineEdit* EditID_PUBLIC1 = nullptr;
    QLineEdit* EditShetAccounts = nullptr;
    QLineEdit* EditShetAccountsStorage = nullptr;
    QPlainTextEdit* EditComments = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TContractEditorFields Fields() const;
    void BtnOkClick();
    void ChooseAccount(bool Storage);
    TDM& FDm;
    qint64 FID = 0;
    qint64 FIDOrgAccount = 0, FIDOrgAccountStorage = 0;
    bool FDisableContractTypeSetID = false, FDisableOrgSetID = false;
};

// Shows the editor modally; the saved contract's id, 0 when cancelled.
qint64 EditContractOut(TDM& Dm, bool OrgEditable, qint64 ID, qint64 ID_ORG);

// The text of an account: its comment, " : " and its number.
QString ContractAccountText(qint64 ID);
// Lets the user pick one of the organisation's accounts; Current when cancelled, 0 for none.
qint64 ChooseContractAccount(TDM& Dm, QWidget* Owner, qint64 IDOrg, qint64 Current);

#endif // SETTLEMENTS_CLIENTCONTRACTEDITOR_H
