// The contact editor "Контакт" and the completion-mark dialog "Отметка о выполнении контакта".
#ifndef CLIENTS_EDITCONTACTUNIT_H
#define CLIENTS_EDITCONTACTUNIT_H

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TDM;
class TkmComboEdit;

class TEditContactForm : public QDialog
{
    Q_OBJECT
public:
    // Reads through Dm.
    explicit TEditContactForm(TDM& Dm, QWidget* Owner = nullptr);

    // Accepts only when the date may be edited (the data module warns otherwise).
    void BtnOkClick();
    void EditTimeDocChange();
    void OrgChanged();

    // The time to store: with "время" ticked (and, when ZeroIsNull, not 00:00), else Null.
    QVariant TimeValue(bool ZeroIsNull) const;

    QDateEdit* EditDateDoc = nullptr;
    QTimeEdit* EditTimeDoc = nullptr;
    QCheckBox* CheckTimeDoc = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditManager = nullptr;
    TkmComboEdit* EditContactType = nullptr;
    QPlainTextEdit* EditInfo = nullptr;
    QPlainTextEdit* EditTelephone = nullptr;
    QCheckBox* CheckCloseOld = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    TDM& FDm;
};

class TEditContactCheckForm : public QDialog
{
    Q_OBJECT
public:
    // The answers besides Rejected.
    enum { Accept = 1, RemoveMark = 2 };
    explicit TEditContactCheckForm(QWidget* Owner = nullptr);

    QPlainTextEdit* EditInfo = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// Whether documents of the date may be edited; the data module warns when they may not.
bool ContactDateEditable(TDM& Dm, const QDate& Date, bool ShowWarning);

#endif // CLIENTS_EDITCONTACTUNIT_H
