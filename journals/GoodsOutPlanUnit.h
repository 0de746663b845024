// Revenue plans per goods item ("План выручек поштучно"): the header dialog, and the rows a sales
// statement's lines become.
#ifndef JOURNALS_GOODSOUTPLANUNIT_H
#define JOURNALS_GOODSOUTPLANUNIT_H

#include <QDialog>
#include <QSet>

class IProgress;
class QDateEdit;
class QPushButton;
class QSpinBox;
class TDM;
class TDataSet;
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

// Inserts one plan row per line of Table (only the lines whose IDPRIMARY is in Selected when it is
// not empty) under Header in one transaction: ID_GOODS, PRICE, and QUANTITY_DBL as a rational of at
// most six decimals (the denominator null when 1). Returns the rows written; nothing is written
// when a row fails.
int FillGoodsOutPlan(TDM* Dm, qint64 Header, TDataSet* Table, const QSet<qint64>& Selected, IProgress* Progress);

#endif // JOURNALS_GOODSOUTPLANUNIT_H
