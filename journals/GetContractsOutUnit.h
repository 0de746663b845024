// "Договоры с покупателями": one customer contract of an organisation.
#ifndef JOURNALS_GETCONTRACTSOUTUNIT_H
#define JOURNALS_GETCONTRACTSOUTUNIT_H

#include <QDialog>

class QPushButton;
class TDM;
class TFbDataSet;
class TkmComboEdit;
class TkmDBGrid;
class TkmRefElement;

class TGetContractsOutForm : public QDialog
{
    Q_OBJECT
public:
    // "Без выбора" closes with this result.
    static constexpr int NoChoice = 7;

    explicit TGetContractsOutForm(TDM& Dm, QWidget* Owner = nullptr);

    // The contracts of the organisation chosen in EditOrg, newest first; every contract without one.
    void CheckDAta();
    void SetOrgID(qint64 ID);
    qint64 OrgID() const;
    // "Выбрать": the current contract, or the notice "Таблица договоров пуста" on an empty list.
    void BtnSelectClick();

    TkmComboEdit* EditOrg = nullptr;
    TkmRefElement* OrgElement = nullptr;
    TkmDBGrid* Grid = nullptr;
    TFbDataSet* Query = nullptr;
    QPushButton* BtnSelect = nullptr;
    QPushButton* BtnNone = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TDM* FDM = nullptr;
};

// The chosen contract's id; 0 for "Без выбора"; ContractID when cancelled.
qint64 GetContractOutID(TDM& Dm, bool EnableOrg, qint64 ContractID, qint64 OrgID);

#endif // JOURNALS_GETCONTRACTSOUTUNIT_H
