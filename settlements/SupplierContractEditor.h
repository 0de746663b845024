// The modal editor of a supplier contract ("Редактор договора") and EditContractIn.
#ifndef SETTLEMENTS_SUPPLIERCONTRACTEDITOR_H
#define SETTLEMENTS_SUPPLIERCONTRACTEDITOR_H

#include "settlements/ClientContract.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDM;
class TkmComboEdit;
struct TContractEditorFields;

class TEditContractInForm : public QDialog
{
    Q_OBJECT
public:
    // Reads and writes through Dm.
    explicit TEditContractInForm(TDM& Dm, QWidget* Owner = nullptr);

    void Prepare(bool OrgEditable, qint64 ID, qint64 ID_ORG);
    TContractValues Values() const;
    // One save attempt after OK; a refused or failed one shows its notice and returns false.
    bool TrySave();
    qint64 ID() const { return FID; }
    void SetIDORGAccount(qint64 Value);
    void SetIDORGAccountStorage(qint64 Value);

    QDateEdit* EditDateDoc = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QLineEdit* EditNumberDoc = nullptr;
    QDateEdit* EditDateStart = nullptr;
    QDateEdit* EditDateEnd = nullptr;
    QLineEdit* EditDaysEnd = nullptr;
    QLineEdit* EditSummary = nullptr;
    QLineEdit* EditDiscount = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    QDateEdit* EditPayDeadline = nullptr;
    QComboBox* EditMDLP_CONTRACT_TYPE = nullptr;
    QComboBox* EditMDLP_SOURCE_TYPE = nullptr;
    QLineEdit* EditID_PUBLIC = nullptr;
    QLineEdit* EditID_PUBLIC1 = nullptr;
    QLineEdit* EditShetAccounts = nullptr;
    QLineEdit* EditShetAccountsStorage = nullptr;
    QPlainTextEdit* EditComments = nullptr;
    QLineEdit* EditBonusPercent = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TContractEditorFields Fields() const;
    TDM& FDm;
    qint64 FID = 0, FIDOrgAccount = 0, FIDOrgAccountStorage = 0;
};

// Shows the editor modally; the saved contract's id, 0 when cancelled.
qint64 EditContractIn(TDM& Dm, bool OrgEditable, qint64 ID, qint64 ID_ORG);

#endif // SETTLEMENTS_SUPPLIERCONTRACTEDITOR_H
