/*
 * Modal dialogs that ask for a string, a date, a date with time, a date interval, a number or a
 * password. A common base form builds the label, an empty body for the editors and the two
 * buttons, and lets CanAccept veto closing. The Query functions create a form, fill it from the
 * caller's variables, show it centred, and write the variables back only after acceptance; on
 * cancel they return false and leave them untouched. The forms have no parent, so each function's
 * unique_ptr owns its form and the values must be read before it returns.
 */
#include "scripting/dialogs/QueryDialogsUnit.h"

#include "gui/Forms.h"
#include "gui/kmDateEdit.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString NotEmptyWarning = QStringLiteral("Необходимо ввести непустое значение");

void refuseEmpty() { ShowNotice(NotEmptyWarning, QStringLiteral(" "), -1, nkWarning); }

QDateEdit* newDateEdit(QWidget* parent)
{
    auto* edit = new TkmDateEdit(parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
}

// A caption or label other than "?" replaces the designed text.
void applyTexts(TQueryBaseForm& form, const QString& Caption, const QString& LabCap)
{
    // An empty text is applied as well, unlike in QueryString and QueryFloat, where an empty
    // caption keeps the designed title.
    if (Caption != u"?")
        form.setWindowTitle(Caption);
    if (LabCap != u"?")
        form.Label->setText(LabCap);
}

} // namespace

TQueryBaseForm::TQueryBaseForm(const QString& Caption, const QString& LabelText) : QDialog(nullptr)
{
    setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(this);
    Label = new QLabel(LabelText, this);
    // Forms built without label text, such as the string and number ones, show no gap above the
    // editor.
    Label->setVisible(!LabelText.isEmpty());
    layout->addWidget(Label);
    // Derived constructors add their editors here, which places them between the label and the
    // buttons.
    Body = new QVBoxLayout;
    layout->addLayout(Body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("Принять"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    OkButton->setDefault(true);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    // The slot is virtual, so a click reaches the accept override below and its CanAccept check.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TQueryBaseForm::accept()
{
    // A refusal does not call the base method, so the dialog stays open with the input intact.
    if (CanAccept())
        QDialog::accept();
}

bool TQueryBaseForm::ShowCentred()
{
    // The size must be settled first because the centring uses it. A 400 by 200 dialog on an
    // available area of 1920 by 1040 at the origin lands at 760, 420.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    return ShowModal(this) == QDialog::Accepted;
}

// ---- String

TQueryStringForm::TQueryStringForm() : TQueryBaseForm(QStringLiteral("Ввод данных:"), QString())
{
    ComboBox = new QComboBox(this);
    ComboBox->setEditable(true);
    ComboBox->setMinimumWidth(300);
    Body->addWidget(ComboBox);
    Scaner = new TkmBarCodeScanerReceiver(this);
    // A scan replaces whatever was typed. The code arrives by reference and is emptied, so the
    // receiver gets back an empty string.
    Scaner->OnScannerEvent = [this](QObject*, QString& ScanCode) {
        ComboBox->setEditText(ScanCode);
        ScanCode.clear();
    };
}

bool TQueryStringForm::CanAccept()
{
    // Trimming serves the check alone: blanks count as empty, but an accepted text is returned
    // with its outer spaces.
    if (CheckNotEmptyValue && ComboBox->currentText().trimmed().isEmpty()) {
        refuseEmpty();
        return false;
    }
    return true;
}

bool QueryString(QString& Value, const QString& Caption, bool CheckNotEmptyValue, bool DefaultEnter)
{
    auto form = std::make_unique<TQueryStringForm>();
    if (!Caption.isEmpty())
        form->setWindowTitle(Caption);
    form->CheckNotEmptyValue = CheckNotEmptyValue;
    form->OkButton->setDefault(DefaultEnter);
    // QDialog can turn an auto-default button into the default one when it gets focus, so both
    // properties follow DefaultEnter.
    form->OkButton->setAutoDefault(DefaultEnter);
    form->ComboBox->setEditText(Value);
    if (!form->ShowCentred())
        return false;
    Value = form->ComboBox->currentText();
    return true;
}

// ---- Dates

TQueryDateForm::TQueryDateForm() : TQueryBaseForm(QStringLiteral("Укажите дату:"), QStringLiteral("Введите дату:"))
{
    DateEdit = newDateEdit(this);
    Body->addWidget(DateEdit);
}

TQueryDateTimeForm::TQueryDateTimeForm()
    : TQueryBaseForm(QStringLiteral("Укажите дату:"), QStringLiteral("Введите дату и время:"))
{
    auto* row = new QHBoxLayout;
    DateEdit = newDateEdit(this);
    TimeEdit = new QTimeEdit(this);
    TimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    NowButton = new QPushButton(QStringLiteral("Текущие"), this);
    row->addWidget(DateEdit);
    row->addWidget(TimeEdit);
    row->addWidget(NowButton);
    Body->addLayout(row);
    connect(NowButton, &QPushButton::clicked, this, [this] {
        // The clock is read once, so date and time belong to the same moment even around midnight.
        const QDateTime now = QDateTime::currentDateTime();
        DateEdit->setDate(now.date());
        TimeEdit->setTime(now.time());
    });
}

TQueryDateIntervalForm::TQueryDateIntervalForm()
    : TQueryBaseForm(QStringLiteral("Введите интервал:"), QStringLiteral("Введите даты:"))
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* form = new QFormLayout;
    StartEdit = newDateEdit(this);
    EndEdit = newDateEdit(this);
    form->addRow(QStringLiteral("Начальная:"), StartEdit);
    form->addRow(QStringLiteral("Конечная:"), EndEdit);
    Body->addLayout(form);
}

bool QueryDate(QDateTime& Date, const QString& Caption, const QString& LabCap)
{
    auto form = std::make_unique<TQueryDateForm>();
    applyTexts(*form, Caption, LabCap);
    // QDateEdit ignores an invalid date, so a null Date leaves the editor at its own starting
    // date.
    form->DateEdit->setDate(Date.date());
    if (!form->ShowCentred())
        return false;
    // The time of day passed in is not kept; the result is midnight of the chosen day.
    Date = QDateTime(form->DateEdit->date(), QTime(0, 0));
    return true;
}

bool QueryDateTime(QDateTime& DateTime, const QString& Caption, const QString& LabCap)
{
    auto form = std::make_unique<TQueryDateTimeForm>();
    applyTexts(*form, Caption, LabCap);
    form->DateEdit->setDate(DateTime.date());
    form->TimeEdit->setTime(DateTime.time());
    if (!form->ShowCentred())
        return false;
    DateTime = QDateTime(form->DateEdit->date(), form->TimeEdit->time());
    return true;
}

bool QueryDateInterval(QDateTime& MinDate, QDateTime& MaxDate, const QString& Caption, const QString& LabCap)
{
    auto form = std::make_unique<TQueryDateIntervalForm>();
    applyTexts(*form, Caption, LabCap);
    form->StartEdit->setDate(MinDate.date());
    form->EndEdit->setDate(MaxDate.date());
    if (!form->ShowCentred())
        return false;
    MinDate = QDateTime(form->StartEdit->date(), QTime(0, 0));
    // The end is the start of the last day: choosing 05.03 gives 05.03 00:00, so a caller that
    // wants that whole day must extend the bound.
    MaxDate = QDateTime(form->EndEdit->date(), QTime(0, 0));
    return true;
}

// ---- Number

TQueryFloatForm::TQueryFloatForm(int DecimalPlaces)
    : TQueryBaseForm(QStringLiteral("Ввод данных:"), QString()), FDecimalPlaces(std::max(DecimalPlaces, 0))
{
    Edit = new QLineEdit(this);
    Edit->setAlignment(Qt::AlignRight);
    auto* validator = new QDoubleValidator(Edit);
    // The C locale makes the point the decimal separator whatever the system settings, matching
    // the text SetValue writes and Value parses. No limit on decimals is set, so more places than
    // FDecimalPlaces can be typed and are returned.
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    Body->addWidget(Edit);
    connect(Edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Turns "12,5" into "12.5". setText does not emit textEdited, so the handler does not
        // trigger itself.
        if (text.contains(u','))
            Edit->setText(QString(text).replace(u',', u'.'));
    });
    Edit->setValidator(validator);
}

// Empty or unparsable text gives 0, which CanAccept treats as empty when a value is required.
double TQueryFloatForm::Value() const { return QString(Edit->text()).replace(u',', u'.').trimmed().toDouble(); }

// The text written here is what Value reads back: with 2 places 3.14159 becomes "3.14", and
// accepting it unchanged returns 3.14. With 0 places 5 shows as "5" and 2.5 stays "2.5".
void TQueryFloatForm::SetValue(double Value)
{
    // Whole numbers without decimals; a fraction is kept rather than rounded away.
    if (FDecimalPlaces > 0)
        Edit->setText(QString::number(Value, 'f', FDecimalPlaces));
    else
        Edit->setText(QString::number(Value, 'g', 15));
}

bool TQueryFloatForm::CanAccept()
{
    // The threshold follows the precision: 0.01 for 2 places, 0.000001 when none are given. The
    // sign does not matter, so with 2 places 0.005 is refused and -0.02 accepted.
    const double limit = std::pow(10.0, -(FDecimalPlaces > 0 ? FDecimalPlaces : 6));
    if (CheckNotEmptyValue && std::fabs(Value()) <= limit) {
        refuseEmpty();
        return false;
    }
    return true;
}

bool QueryFloat(double& Value, const QString& Caption, bool CheckNotEmptyValue, int DecimalPlaces)
{
    auto form = std::make_unique<TQueryFloatForm>(DecimalPlaces);
    if (!Caption.isEmpty())
        form->setWindowTitle(Caption);
    form->CheckNotEmptyValue = CheckNotEmptyValue;
    form->SetValue(Value);
    if (!form->ShowCentred())
        return false;
    Value = form->Value();
    return true;
}

// ---- Password

TGetPasswordForm::TGetPasswordForm()
    : TQueryBaseForm(QStringLiteral("Системный пароль"), QStringLiteral("Введите системный пароль:"))
{
    Edit = new QLineEdit(this);
    Edit->setEchoMode(QLineEdit::Password);
    Edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Body->addWidget(Edit);
    Edit->setFocus();
}

QString GetPasswordDialog()
{
    auto form = std::make_unique<TGetPasswordForm>();
    form->Edit->setFocus();
    // Cancelling and accepting an empty field both return an empty string, so a caller cannot tell
    // them apart.
    return form->ShowCentred() ? form->Edit->text() : QString();
}
