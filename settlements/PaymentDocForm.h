// The editors of incoming ("Получение средств") and outgoing ("Выплата средств") payments and the
// operations that show them modally.
#ifndef SETTLEMENTS_PAYMENTDOCFORM_H
#define SETTLEMENTS_PAYMENTDOCFORM_H

#include "settlements/PaymentDocWrite.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TDM;
class TPayDocForm;
class TkmComboEdit;

class TEditPayForm : public QDialog
{
    Q_OBJECT
public:
    // Reads and writes through Dm.
    TEditPayForm(TDM& Dm, bool IsPayIn, QWidget* Parent = nullptr);

    bool IsPayIn() const { return FIsPayIn; }
    // Fills the fields from the payment (nothing when there is no such row).
    void LoadPayment(qint64 ID);
    TPaymentValues Values() const;
    // The next number of the payments' series for today.
    void BtnAddNumClick();
    // One save attempt; the payment's id, 0 when refused or failed (the reason shown).
    qint64 SaveAttempt();
    // "Привязка к документам": the links window of the payment, kept pending when accepted.
    void BtnInvoiceClick();

    qint64 ThisID = 0;
    qint64 ThisDoc = 0;
    int ThisTypeDOc = 0;
    // The accepted links window whose links the save writes; nullptr when none.
    TPayDocForm* thPayForm = nullptr;

    TkmComboEdit* EditOrg = nullptr;
    QComboBox* EditType_Doc = nullptr;
    QDateEdit* EditDate = nullptr;
    QLineEdit* EditSumma = nullptr;
    QLineEdit* EditNumberDoc = nullptr;
    QPushButton* BtnAddNum = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    QLineEdit* EditComment = nullptr;
    QCheckBox* CheckWithoutTovar = nullptr;
    QCheckBox* CheckNotAuto = nullptr;
    QPushButton* BtnInvoice = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void BtnOkClick();
    TDM& FDm;
    bool FIsPayIn;
};

class TEditInPayForm : public TEditPayForm
{
    Q_OBJECT
public:
    explicit TEditInPayForm(TDM& Dm, QWidget* Parent = nullptr) : TEditPayForm(Dm, true, Parent) {}
};

class TEditOutPayForm : public TEditPayForm
{
    Q_OBJECT
public:
    explicit TEditOutPayForm(TDM& Dm, QWidget* Parent = nullptr) : TEditPayForm(Dm, false, Parent) {}
};

// Shows the editor for the payment ID (0: a new one) and returns the id it saved, 0 when
// cancelled. ID_ORG fixes the counterparty; TypeDoc and DocID name the document paid (incoming
// payments only), Summa the amount suggested for a new incoming payment.
qint64 EditInPayment(TDM& Dm, qint64 ID_ORG, qint64 ID, int TypeDoc = 0, qint64 DocID = 0, Currency Summa = {});
qint64 EditOutPayment(TDM& Dm, qint64 ID_ORG, qint64 ID, int TypeDoc = 0, qint64 DocID = 0, Currency Summa = {});

#endif // SETTLEMENTS_PAYMENTDOCFORM_H
