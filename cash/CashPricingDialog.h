// The mark-up dialog of the cash desk ("  Наценки/скидки"): a percent, the rounding of ordinary
// rows and of vital drugs, rounding up, and the two maximum-price switches. The switches and the
// roundings are kept in the workstation's settings under the dialog's class name.
#ifndef CASH_CASHPRICINGDIALOG_H
#define CASH_CASHPRICINGDIALOG_H

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TNaklNacRosnForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNaklNacRosnForm(QWidget* Owner = nullptr);
    ~TNaklNacRosnForm() override;

    void SetParams(double Nacen, int Rovn, bool RovnUp, int RovnIsLIveneed, bool RovnUpIsLIveneed, bool CheckMaxCena,
                   bool CheckMaxCenaIsLiveneed);
    void GetParams(double& Nacen, int& Rovn, bool& RovnUp, int& RovnIsLIveneed, bool& RovnUpIsLIveneed,
                   bool& CheckMaxCena, bool& CheckMaxCenaIsLiveneed) const;

    QLineEdit* EditNacen = nullptr;
    QComboBox* EditRovn = nullptr;
    QComboBox* EditRovnIsLiveneed = nullptr;
    QCheckBox* EditRovnUp = nullptr;
    QCheckBox* EditRovnUpIsLIveneed = nullptr;
    QCheckBox* CheckmaxCena = nullptr;
    QCheckBox* CheckMaxCenaIsLiveneed = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

class TCashPricing;

// "СК. %": the dialog preset from the check's percent and roundings; on OK its percent (a
// discount) and roundings re-price the check. False when it was cancelled.
bool ExecNacenkaDialog(TCashPricing& Pricing, double CurrentPercent, QWidget* Owner = nullptr);

#endif // CASH_CASHPRICINGDIALOG_H
