// The dialogs of the requests book: the header ("Заявка") and one goods row ("Редактор строки
// заявки"). A row ordered from a price row keeps its goods, producer, country and shelf life.
#ifndef PRICES_EDITPREQUNIT_H
#define PRICES_EDITPREQUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

#include <QDate>

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class TkmComboEdit;
class TkmRefElement;

// A date edit that may stay empty: its minimum shows as a blank and reads as no date.
QDateEdit* NewPReqDateEdit(QWidget* Parent, const char* Name);
QDate PReqDate(const QDateEdit* Edit);
void SetPReqDate(QDateEdit* Edit, const QDate& Value);

class TEditPReqForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditPReqForm(QWidget* Owner = nullptr);

    // "Заявка %s от %s" with the number and the date.
    void UpdateCaption();
    // The date, Null when empty.
    QVariant DateValue() const;

    QLineEdit* edit_NUMBER_DOC = nullptr;
    QDateEdit* edit_DATE_DOC = nullptr;
    QPlainTextEdit* edit_INFO = nullptr;
    TkmComboEdit* edit_ID_ORGS = nullptr;
    TkmComboEdit* Edit_ID_STORAGE = nullptr;
    TkmRefElement* Orgs = nullptr;
    TkmRefElement* Storages = nullptr;
    QCheckBox* check_CAN_USE = nullptr;
    QLineEdit* EditID = nullptr;

private:
    // A switched-off supplier gets a warning; the choice stays.
    void OrgChanged();
};

class TEditPReqDetailForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditPReqDetailForm(QWidget* Owner = nullptr);

    qint64 ID_PRICES_ROWS() const { return FID_PRICES_ROWS; }
    // Not 0: goods, producer, country and shelf life are disabled with their labels.
    void SetID_PRICES_ROWS(qint64 Value);
    QDate ShelfLife() const;
    void SetShelfLife(const QDate& Value);

    TkmComboEdit* EditGoods = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    TkmRefElement* Goods = nullptr;
    TkmRefElement* Producers = nullptr;
    QLineEdit* EditCountry = nullptr;
    QDoubleSpinBox* EditPrice = nullptr;
    QSpinBox* EditQuantity = nullptr;
    QLineEdit* EditComment = nullptr;
    QDateEdit* EditShelfLife = nullptr;

private:
    qint64 FID_PRICES_ROWS = 0;
};

#endif // PRICES_EDITPREQUNIT_H
