/*
 * Builds the edit form of a producer and gives its name box three conversion buttons. The
 * constructor creates the widgets and adds them row by row to the layout returned by Fields(); it
 * fills in no record values. A click on a name button reads the text of the edit, passes it
 * through one of the NameTo functions and writes the result back into the same edit.
 */
#include "refbooks/r7EditProducersUnit.h"

#include "core/kmStringUtilsRus.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

QString NameToUpper(const QString& Name) { return Name.toUpper(); }

// Capitals inside the name are lost too, as the whole string is lowered first: "АБВ Где" becomes
// "Абв где".
QString NameToLower(const QString& Name)
{
    QString s = Name.toLower();
    // An empty name has no first character to index, so it is returned as it is.
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

QString NameToCyrillic(const QString& Name) { return TransToRusChars(Name, false); }

// The buttons become children of Parent, while Row only places them, after whatever it already
// holds. Parent, Row and Edit must not be null. Callers pick the buttons by position, so the order
// of the items table is part of the contract.
QList<QToolButton*> AddNameCaseButtons(QWidget* Parent, QHBoxLayout* Row, QLineEdit* Edit)
{
    struct Item
    {
        const char* Name;
        QString Text;
        QString Hint;
        QString (*Apply)(const QString&);
    };
    const QList<Item> items = {{"BtnToUpper", QStringLiteral("АА"), QStringLiteral("Перевести в верхний регистр"), NameToUpper},
                               {"BtnToLower", QStringLiteral("Аа"), QStringLiteral("Перевести в нижний регистр"), NameToLower},
                               {"SpeedButton11", QStringLiteral("A→А"), QStringLiteral("Перевести в кириллицу"), NameToCyrillic}};
    QList<QToolButton*> buttons;
    for (const Item& item : items) {
        auto* b = new QToolButton(Parent);
        b->setObjectName(QString::fromLatin1(item.Name));
        b->setText(item.Text);
        b->setToolTip(item.Hint);
        // The pointer is copied because the items table is gone once this function returns, while
        // the click handler lives on.
        const auto apply = item.Apply;
        // Edit is the context object of the connection, so the handler is dropped when the edit is
        // destroyed. setText cuts a result longer than the maximum length of the edit.
        QObject::connect(b, &QToolButton::clicked, Edit, [Edit, apply] { Edit->setText(apply(Edit->text())); });
        Row->addWidget(b);
        buttons << b;
    }
    return buttons;
}

TEditProducersForm::TEditProducersForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Производитель"))
{
    setObjectName(QStringLiteral("EditProducersForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMaxLength(100);
    EditName->setMinimumWidth(360);
    auto* nameRow = new QHBoxLayout;
    // The stretch of 1 gives spare width to the edit, and the buttons keep their own size.
    nameRow->addWidget(EditName, 1);
    const QList<QToolButton*> nameButtons = AddNameCaseButtons(this, nameRow, EditName);
    // These indexes follow the items table in AddNameCaseButtons: upper, lower, Cyrillic.
    BtnToUpper = nameButtons.at(0);
    BtnToLower = nameButtons.at(1);
    SpeedButton11 = nameButtons.at(2);
    Fields()->addRow(QStringLiteral("Название:"), nameRow);
    EditNameEng = new QLineEdit(this);
    EditNameEng->setObjectName(QStringLiteral("EditNameEng"));
    Fields()->addRow(QStringLiteral("-eng"), EditNameEng);
    EditCountry = new TkmComboEdit(this);
    EditCountry->setObjectName(QStringLiteral("EditCountry"));
    Fields()->addRow(QStringLiteral("-cтрана"), EditCountry);
    InitComboEdit<Tr7RefElementCountries>(EditCountry);
    EditParent = new TkmComboEdit(this);
    EditParent->setObjectName(QStringLiteral("EditParent"));
    Fields()->addRow(QStringLiteral("-головное предпр-е /концерн"), EditParent);
    // The parent is itself a producer, so this combo uses the producers book, with a named filter
    // that the country combo does not pass.
    InitComboEdit<tr7RefElementProducers>(EditParent, QStringLiteral("FilterIsParentOrg"));
    EditINN = new QLineEdit(this);
    EditINN->setObjectName(QStringLiteral("EditINN"));
    Fields()->addRow(QStringLiteral("-ИНН"), EditINN);
    EditKPP = new QLineEdit(this);
    EditKPP->setObjectName(QStringLiteral("EditKPP"));
    Fields()->addRow(QStringLiteral("-КПП"), EditKPP);
    EditAddress = new QLineEdit(this);
    EditAddress->setObjectName(QStringLiteral("EditAddress"));
    Fields()->addRow(QStringLiteral("-адрес"), EditAddress);
    EditIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    EditIsEnabled->setObjectName(QStringLiteral("EditIsEnabled"));
    Fields()->addRow(QString(), EditIsEnabled);
    CheckIsParent = new QCheckBox(QStringLiteral("Это головное предприятие"), this);
    CheckIsParent->setObjectName(QStringLiteral("CheckIsParent"));
    Fields()->addRow(QString(), CheckIsParent);
    EditID = AddIDField();
    // This must follow AddIDField, because the label can be found only once the row exists.
    // labelForField returns a plain QWidget, so the text is set as a property, without a cast to
    // QLabel.
    Fields()->labelForField(EditID)->setProperty("text", QStringLiteral("-код"));
}
