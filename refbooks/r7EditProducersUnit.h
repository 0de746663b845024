// "Производитель": the edit form of a producer, and the three name buttons that it shares with
// the goods editor.
#ifndef REFBOOKS_R7EDITPRODUCERSUNIT_H
#define REFBOOKS_R7EDITPRODUCERSUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class TkmComboEdit;

// The name upper-cased; lower-cased with its first character upper-cased; Latin letters replaced
// by the Cyrillic letters of the fixed table (TransToRusChars).
QString NameToUpper(const QString& Name);
QString NameToLower(const QString& Name);
QString NameToCyrillic(const QString& Name);
// The buttons "Перевести в верхний регистр", "... в нижний регистр", "... в кириллицу" acting on
// the edit, added to the row; returned in that order.
QList<QToolButton*> AddNameCaseButtons(QWidget* Parent, QHBoxLayout* Row, QLineEdit* Edit);

class TEditProducersForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditProducersForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    QToolButton* BtnToUpper = nullptr;
    QToolButton* BtnToLower = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    QLineEdit* EditNameEng = nullptr;
    TkmComboEdit* EditCountry = nullptr;
    TkmComboEdit* EditParent = nullptr;
    QLineEdit* EditINN = nullptr;
    QLineEdit* EditKPP = nullptr;
    QLineEdit* EditAddress = nullptr;
    QCheckBox* EditIsEnabled = nullptr;
    QCheckBox* CheckIsParent = nullptr;
    QLineEdit* EditID = nullptr;
};

#endif // REFBOOKS_R7EDITPRODUCERSUNIT_H
