/*
 * Lays out the edit form of a bank on the Tr7EditForm base. The constructor adds the rows in the
 * order they appear, gives each editor it makes an object name equal to its member name, and ties
 * the city editor to the cities book.
 */
#include "refbooks/r7EditBanksUnit.h"

#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementCitiesUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

TEditBanksForm::TEditBanksForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Банк"))
{
    setObjectName(QStringLiteral("EditBanksForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditBIK = new QLineEdit(this);
    EditBIK->setObjectName(QStringLiteral("EditBIK"));
    Fields()->addRow(QStringLiteral("БИК:"), EditBIK);
    EditINN = new QLineEdit(this);
    EditINN->setObjectName(QStringLiteral("EditINN"));
    Fields()->addRow(QStringLiteral("ИНН:"), EditINN);
    EditKSHET = new QLineEdit(this);
    EditKSHET->setObjectName(QStringLiteral("EditKSHET"));
    Fields()->addRow(QStringLiteral("Корр. счет:"), EditKSHET);
    EditCity = new TkmComboEdit(this);
    EditCity->setObjectName(QStringLiteral("EditCity"));
    Fields()->addRow(QStringLiteral("Город:"), EditCity);
    EditEnabled = new QCheckBox(this);
    EditEnabled->setObjectName(QStringLiteral("EditEnabled"));
    EditEnabled->setText(QStringLiteral("Активен"));
    // The check box carries its own text, so the label column of its row stays empty.
    Fields()->addRow(QString(), EditEnabled);
    EditID = AddIDField();
    InitComboEdit<Tr7RefElementCities>(EditCity);
}
