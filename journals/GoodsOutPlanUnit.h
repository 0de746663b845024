// The header dialog of a revenue plan per goods item ("План выручек поштучно").
#ifndef JOURNALS_GOODSOUTPLANUNIT_H
#define JOURNALS_GOODSOUTPLANUNIT_H

#include <QDialog>

class QDateEdit;
class QPushButton;
class QSpinBox;
class TDM;
class TkmComboEdit;

class TEditRefGoodsOutPlanForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditRefGoodsOutPlanForm(TDM& Dm, QWidget* Owner = nullptr);
    ~TEditRefGoodsOutPlanForm() override;

    qint64 ID() const { return FID; }
    // Shows the stored header (the first day of this month, no period and no counterparty for 0).
    void SetID(qint64 Value);
    // The counterparty of the header.
    void SetOrgID(qint64 Value);
    // "Принять": checks, stores the header and closes with Accepted; false with the warning shown.
    bool Accept();

    QDateEdit* EditDateStart = nullptr;
    QSpinBox* EditMonths = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    qint64 OrgID() const;

    TDM* FDM = nullptr;
    qint64 FID = 0;
};

#endif // JOURNALS_GOODSOUTPLANUNIT_H
