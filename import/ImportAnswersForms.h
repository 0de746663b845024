// The answer dialogs of the register of imported invoices: the EDO answer (confirm or refuse, a
// comment and both sides' INN and KPP) and the EGAIS acceptance act (the answer type and a comment).
#ifndef IMPORT_IMPORTANSWERSFORMS_H
#define IMPORT_IMPORTANSWERSFORMS_H

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TEDOAnswerDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEDOAnswerDialogForm(QWidget* Owner = nullptr);

    // 1 confirm, 2 refuse.
    int Answer() const;
    // "Принять": both INNs are required.
    void BtnOkClick();
    // The "..." buttons: a supplier (or a buyer) chosen in the organisations book fills its side.
    void SelectOrg(bool Buyer);
    // An organisation's INN and KPP; an INN written "INN/KPP" with no KPP of its own is split.
    static void SplitInnKpp(QString& Inn, QString& Kpp);

    QRadioButton* RadioConfirm = nullptr;
    QRadioButton* RadioRefuse = nullptr;
    QLineEdit* EditComment = nullptr;
    QLineEdit* EditInnOrg = nullptr;
    QLineEdit* EditKppOrg = nullptr;
    QToolButton* BtnSelectOrg = nullptr;
    QLineEdit* EditInnConsignee = nullptr;
    QLineEdit* EditKppConsignee = nullptr;
    QToolButton* BtnSelectConsignee = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

class TEgaisAnswerDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEgaisAnswerDialogForm(QWidget* Owner = nullptr);

    // 1 whole invoice, 3 with a discrepancy act, 2 full refusal, 4 withdrawal.
    int AnswerType() const;

    QRadioButton* RadioConfirm = nullptr;
    QRadioButton* RadioDiscrepancy = nullptr;
    QRadioButton* RadioRefuse = nullptr;
    QRadioButton* RadioWithdraw = nullptr;
    QLineEdit* EditComment = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // IMPORT_IMPORTANSWERSFORMS_H
