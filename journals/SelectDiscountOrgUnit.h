// The client of the discount programme (an organisation marked as a cash-desk client), found by
// card barcode, number or name words.
#ifndef JOURNALS_SELECTDISCOUNTORGUNIT_H
#define JOURNALS_SELECTDISCOUNTORGUNIT_H

#include <QDialog>

class QAction;
class QLineEdit;
class TDM;
class TFbDataSet;
class TkmBarCodeScanerReceiver;
class TkmDBGrid;

class TSelectDiscountOrgForm : public QDialog
{
    Q_OBJECT
public:
    // Dm: the data module whose connection the search reads.
    explicit TSelectDiscountOrgForm(TDM& Dm, QWidget* Owner = nullptr);
    ~TSelectDiscountOrgForm() override;

    void SetOnlyDiscount(bool Value);
    qint64 SelectedID = 0;

    QLineEdit* EditBarcode = nullptr;
    QLineEdit* EditCode = nullptr;
    QLineEdit* EditName = nullptr;
    TkmDBGrid* Grid = nullptr;
    TFbDataSet* Query = nullptr;
    QAction* ActionENTER = nullptr;
    QAction* ActionESC = nullptr;
    TkmBarCodeScanerReceiver* kmBarCodeScanerReceiver = nullptr;

    // Enter: a search from the edits, a choice from the grid.
    void ActionENTERExecute();
    // Runs the search of the three edits.
    void Search();
    // A scanned card: into the barcode edit, and searched.
    void ScannedCode(const QString& Code);

private:
    TDM* FDM = nullptr;
    bool FOnlyDiscount = false;
};

// The chosen organisation's id; 0 when none was chosen.
qint64 SelectDiscountOrgID(TDM& Dm);

#endif // JOURNALS_SELECTDISCOUNTORGUNIT_H
