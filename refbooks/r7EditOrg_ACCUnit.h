// The edit form of an organisation's bank account: the account, its bank (chosen from the banks
// book, which fills the bank's correspondent account and BIK) and a comment. It closes with OK
// only when a bank is chosen.
#ifndef REFBOOKS_R7EDITORG_ACCUNIT_H
#define REFBOOKS_R7EDITORG_ACCUNIT_H

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TkmRefElement;
class TkmComboEdit;

class TEditOrg_ACCForm : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditOrg_ACCForm(QWidget* AOwner = nullptr);

    void EditBankSetID(TkmRefElement* Sender);
    void BtnOkClick();

    QLineEdit* EditShet = nullptr;
    TkmComboEdit* EditBank = nullptr;
    QLineEdit* EditCOR = nullptr;
    QLineEdit* EditBik = nullptr;
    QPlainTextEdit* EditComment = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TkmRefElement* FBank = nullptr;
};

#endif // REFBOOKS_R7EDITORG_ACCUNIT_H
