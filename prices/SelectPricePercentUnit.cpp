/*
 * Asks for the parameters of a bulk price change and hands them back through three read-only
 * getters. The constructor builds the widgets, fills both lists and then restores the saved
 * rounding and scope. OK and Cancel merely end the dialog, so the caller reads the getters after
 * acceptance, while the dialog still exists. The destructor stores the two lists again, whichever
 * button was pressed.
 */
#include "prices/SelectPricePercentUnit.h"

#include "core/kmMath.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

TSelectPricePercentForm::TSelectPricePercentForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("SelectPricePercentForm"));
    setWindowTitle(QStringLiteral("Изменение цен:"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditNacen = new QLineEdit(this);
    EditNacen->setObjectName(QStringLiteral("EditNacen"));
    auto* validator = new QDoubleValidator(-100000, 100000, 2, EditNacen);
    validator->setNotation(QDoubleValidator::StandardNotation);
    EditNacen->setValidator(validator);
    EditRovn = new QComboBox(this);
    EditRovn->setObjectName(QStringLiteral("EditRovn"));
    QStringList modes;
    GetRoundingMoneyVariants(modes);
    EditRovn->addItems(modes);
    EditSelType = new QComboBox(this);
    EditSelType->setObjectName(QStringLiteral("EditSelType"));
    EditSelType->addItems({QStringLiteral("Все строки"), QStringLiteral("Выделенные строки"), QStringLiteral("Текущая строка")});
    form->addRow(QStringLiteral("надбавка, скидка (%)"), EditNacen);
    form->addRow(QStringLiteral("Округлять:"), EditRovn);
    form->addRow(QStringLiteral("Область применения:"), EditSelType);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    BtnOk->setDefault(true);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes after both lists have their items, so that a restored choice has an entry to land on.
    // EditNacen is left out, which is why the percentage is not carried over.
    AppIniFile().ReadComponents({EditRovn, EditSelType});
}

TSelectPricePercentForm::~TSelectPricePercentForm()
{
    // The child widgets are still alive in this body. An exception leaving a destructor would
    // terminate the program, so a failed write is logged instead.
    try {
        AppIniFile().Writecomponents({EditRovn, EditSelType});
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the price-change dialog"));
    }
}

double TSelectPricePercentForm::Percent() const
{
    QString text = EditNacen->text().trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0;
}

// A list without a current item reports -1, which becomes mode 0.
int TSelectPricePercentForm::RoundingType() const { return qMax(0, EditRovn->currentIndex()); }

TSelectPricePercentForm::TSelType TSelectPricePercentForm::SelType() const
{
    // Index 0 and the "nothing chosen" index -1 both mean all rows. The numbers follow the order
    // of the items added in the constructor.
    const int i = EditSelType->currentIndex();
    return i == 1 ? stSelected : i == 2 ? stCurrent : stAll;
}
