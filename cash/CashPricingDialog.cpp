/*
 * Lets the cashier enter a discount percent and the roundings, and hands them to the pricing
 * object when the dialog is accepted. The constructor builds the widgets and reads the kept check
 * boxes; ExecNacenkaDialog then presets the fields through SetParams, shows the form, reads it
 * back through GetParams and calls DoNacenkaFromDialog. The destructor writes the settings, so
 * they are kept after a cancel too.
 */
#include "cash/CashPricingDialog.h"

#include "cash/CashCheck.h"
#include "cash/CashPricing.h"
#include "core/kmMath.h"
#include "gui/Forms.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString NaklNacSection = QStringLiteral("TNaklNacRosnForm");

// The position in the list is the value that SetParams and GetParams exchange with the check, so
// the order given by GetRoundingMoneyVariants must not be changed here. The parent owns the box.
QComboBox* roundingBox(QWidget* Parent, const char* Name)
{
    auto* box = new QComboBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    QStringList items;
    GetRoundingMoneyVariants(items);
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

QCheckBox* checkBox(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(QString::fromLatin1(Name));
    return box;
}

// Takes a comma or a point as the decimal sign: " 12,5 " gives 12.5. Text that is not a number, an
// empty field included, gives 0. Text comes by value because it is altered here.
double percentText(QString Text)
{
    Text = Text.trimmed();
    Text.replace(u',', u'.');
    bool ok = false;
    const double value = Text.toDouble(&ok);
    return ok ? value : 0;
}

} // namespace

TNaklNacRosnForm::TNaklNacRosnForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("NaklNacRosnForm"));
    setWindowTitle(QStringLiteral("  Наценки/скидки"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditNacen = new QLineEdit(this);
    EditNacen->setObjectName(QStringLiteral("EditNacen"));
    auto* validator = new QDoubleValidator(-1000, 1000, 2, EditNacen);
    validator->setNotation(QDoubleValidator::StandardNotation);
    EditNacen->setValidator(validator);
    // A negative entry becomes its absolute value while it is typed.
    connect(EditNacen, &QLineEdit::textEdited, this, [this](const QString& Text) {
        // Typing "-5" leaves "5". setText does not emit textEdited, so the handler does not call
        // itself again.
        if (Text.contains(u'-'))
            EditNacen->setText(QString(Text).remove(u'-'));
    });
    EditRovn = roundingBox(this, "EditRovn");
    EditRovnIsLiveneed = roundingBox(this, "EditRovnIsLiveneed");
    EditRovnUp = checkBox(this, "EditRovnUp", QStringLiteral("Округлять вверх"));
    EditRovnUpIsLIveneed = checkBox(this, "EditRovnUpIsLIveneed", QStringLiteral("Округлять вверх"));
    CheckmaxCena = checkBox(this, "CheckmaxCena", QStringLiteral("Ограничить по максимальной цене"));
    CheckMaxCenaIsLiveneed = checkBox(this, "CheckMaxCenaIsLiveneed", QStringLiteral("ЖНВЛС - также от цены реестра"));
    form->addRow(QStringLiteral("Скидка (%)"), EditNacen);
    form->addRow(QStringLiteral("Округление"), EditRovn);
    form->addRow(QString(), EditRovnUp);
    form->addRow(QStringLiteral("Округление ЖНВЛС"), EditRovnIsLiveneed);
    form->addRow(QString(), EditRovnUpIsLIveneed);
    form->addRow(QString(), CheckmaxCena);
    form->addRow(QString(), CheckMaxCenaIsLiveneed);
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

    // The widgets must exist by now, since the kept values go straight into them. SetParams may
    // replace these values later.
    TAppIniFile& ini = AppIniFile();
    CheckmaxCena->setChecked(ini.ReadBool(NaklNacSection, QStringLiteral("MaxCena"), false));
    CheckMaxCenaIsLiveneed->setChecked(ini.ReadBool(NaklNacSection, QStringLiteral("MaxCenaIsLiveneed"), false));
    EditRovnUp->setChecked(ini.ReadBool(NaklNacSection, QStringLiteral("rovnup"), false));
    EditRovnUpIsLIveneed->setChecked(ini.ReadBool(NaklNacSection, QStringLiteral("rovnupisliveneed"), false));
}

TNaklNacRosnForm::~TNaklNacRosnForm()
{
    // An exception must not leave a destructor, so a failed write ends in the log and the dialog
    // still closes.
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteBool(NaklNacSection, QStringLiteral("MaxCena"), CheckmaxCena->isChecked());
        ini.WriteBool(NaklNacSection, QStringLiteral("MaxCenaIsLiveneed"), CheckMaxCenaIsLiveneed->isChecked());
        ini.WriteBool(NaklNacSection, QStringLiteral("rovnup"), EditRovnUp->isChecked());
        ini.WriteBool(NaklNacSection, QStringLiteral("rovnupisliveneed"), EditRovnUpIsLIveneed->isChecked());
        ini.WriteInteger(NaklNacSection, QStringLiteral("rovn"), EditRovn->currentIndex());
        ini.WriteInteger(NaklNacSection, QStringLiteral("rovnisliveneed"), EditRovnIsLiveneed->currentIndex());
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the mark-up dialog"));
    }
}

// The percent is shown without its sign, so -5 becomes "5.00". A rounding index outside the list
// is moved to the nearest entry: -1, a rounding not set, selects the first one.
void TNaklNacRosnForm::SetParams(double Nacen, int Rovn, bool RovnUp, int RovnIsLIveneed, bool RovnUpIsLIveneed,
                                 bool CheckMaxCena, bool CheckMaxCenaIsLiveneedValue)
{
    EditNacen->setText(QString::number(std::fabs(Nacen), 'f', 2));
    EditRovn->setCurrentIndex(qBound(0, Rovn, EditRovn->count() - 1));
    EditRovnUp->setChecked(RovnUp);
    EditRovnIsLiveneed->setCurrentIndex(qBound(0, RovnIsLIveneed, EditRovnIsLiveneed->count() - 1));
    EditRovnUpIsLIveneed->setChecked(RovnUpIsLIveneed);
    CheckmaxCena->setChecked(CheckMaxCena);
    CheckMaxCenaIsLiveneed->setChecked(CheckMaxCenaIsLiveneedValue);
}

// The percent comes back without a sign as the user typed it; turning it into a discount is left
// to the caller's side. A box with nothing selected reports -1, which is returned as 0.
void TNaklNacRosnForm::GetParams(double& Nacen, int& Rovn, bool& RovnUp, int& RovnIsLIveneed, bool& RovnUpIsLIveneed,
                                 bool& CheckMaxCena, bool& CheckMaxCenaIsLiveneedValue) const
{
    Nacen = percentText(EditNacen->text());
    Rovn = qMax(0, EditRovn->currentIndex());
    RovnUp = EditRovnUp->isChecked();
    RovnIsLIveneed = qMax(0, EditRovnIsLiveneed->currentIndex());
    RovnUpIsLIveneed = EditRovnUpIsLIveneed->isChecked();
    CheckMaxCena = CheckmaxCena->isChecked();
    CheckMaxCenaIsLiveneedValue = CheckMaxCenaIsLiveneed->isChecked();
}

// The form lives on the stack, so its destructor writes the settings on both ways out.
bool ExecNacenkaDialog(TCashPricing& Pricing, double CurrentPercent, QWidget* Owner)
{
    TNaklNacRosnForm form(Owner);
    const TCashCheck& check = Pricing.Check();
    form.SetParams(CurrentPercent, check.CurrRovnParam, check.CurrRovnparamUp, check.CurrRovnParamIsLiveneed,
                   check.CurrRovnParamUpIsLiveneed, true, true);
    // A cancel returns before Pricing is touched, so the check keeps its percents and prices.
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    double nacen = 0;
    int rovn = 0, rovnVital = 0;
    bool up = false, upVital = false, maxCena = false, maxCenaVital = false;
    form.GetParams(nacen, rovn, up, rovnVital, upVital, maxCena, maxCenaVital); // the maximum-price switches are kept only
    // Sets the percent and both roundings on the check and re-prices its rows in one call.
    Pricing.DoNacenkaFromDialog(nacen, rovn, up, rovnVital, upVital);
    return true;
}
