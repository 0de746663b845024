// Small dialogs of the cash desk, one question each: a sum put into or taken out of the register,
// a check on a sum without goods, the storage of the retail check, and the pay type of the rest
// of a divided check. Their callers check and use the answers.
#ifndef CASH_CASHDIALOGS_H
#define CASH_CASHDIALOGS_H

#include <QDialog>
#include <QList>
#include <QString>
#include <utility>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TDM;
class QSpinBox;
class QToolButton;
class TkmComboEdit;

// "Внесение суммы" (the caller sets its caption).
class TGetMoneyForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetMoneyForm(QWidget* Owner = nullptr);
    QDoubleSpinBox* EditSumma = nullptr;
    QLabel* LabDevice = nullptr;
    QSpinBox* EditDevice = nullptr;
    QSpinBox* EditSection = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// A memo of lines with "Принять" and "Отмена".
class TEditTextForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditTextForm(QWidget* Owner = nullptr);
    QPlainTextEdit* EditMemo = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// "Пробить чек на сумму...": the variants of goods names and the last name typed are kept in the
// workstation settings, section "TGetSumCashWithoutGoodsForm", however the dialog closes.
class TGetSumCashWithoutGoodsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetSumCashWithoutGoodsForm(QWidget* Owner = nullptr);
    ~TGetSumCashWithoutGoodsForm() override;

    QLabel* LabAdvText = nullptr;
    QDoubleSpinBox* EditSum = nullptr;
    QSpinBox* EditSection = nullptr;
    QComboBox* EditCheckType = nullptr;
    QComboBox* EditTaxTypeNum = nullptr;
    QComboBox* EditGoodsName = nullptr;
    QToolButton* BtnVariants = nullptr;
    TkmComboEdit* EditAgent = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

    // The remembered variants of goods names.
    QStringList Variants() const;
    void SetVariants(const QStringList& Value);
    // "...": the variants edited one per line.
    void EditVariants();
    // The buyer's id, 0 when none.
    qint64 AgentID() const;
};

// "Выбрать склад:": the storages of the retail check.
class TGetRosnStorageForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetRosnStorageForm(QWidget* Owner = nullptr);
    ~TGetRosnStorageForm() override;
    QListWidget* EditStorages = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    // The id of an item.
    qint64 ItemID(int Row) const;
};

// The current storage, then the additional ones (ids split at ";" and ","; what is not a number
// counts as 0), each with its name from orgs of Dm or "- Склад не найден -" (every one without Dm).
QList<std::pair<qint64, QString>> RosnStorageItems(TDM* Dm);

// The storage chosen for the check: Preselected when the dialog is cancelled or nothing is
// chosen.
qint64 PickRosnStorage(TDM* Dm, qint64 Preselected);

// "Укажите параметры деления чека:": results 100 cash, 101 card, 102 cashless, 2 cancel.
class TConfirmDivideCashOsnovForm : public QDialog
{
    Q_OBJECT
public:
    enum { mrNal = 100, mrKredit = 101, mrBeznal = 102 };
    // The buttons' captions from the shared settings of Dm (the designed ones without it).
    explicit TConfirmDivideCashOsnovForm(TDM* Dm, QWidget* Owner = nullptr);
    QLabel* LabText = nullptr;
    QPushButton* BtnNal = nullptr;
    QPushButton* BtnKredit = nullptr;
    QPushButton* BtnBeznal = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // CASH_CASHDIALOGS_H
