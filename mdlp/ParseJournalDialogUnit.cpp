/*
 * Builds a dialog that asks which documents to process and from what date. The public constructor
 * hands its texts to the protected one, which creates the widgets and the layout, so a derived
 * dialog can differ in wording alone. An empty date is held as emptyDate, the field's minimum, and
 * DateStart() and SetDateStart() translate between that and an invalid QDate.
 */
#include "mdlp/ParseJournalDialogUnit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The value of an empty date field.
const QDate emptyDate(1899, 12, 30);

} // namespace

TParseJournalDialogForm::TParseJournalDialogForm(QWidget* Parent)
    : TParseJournalDialogForm(QStringLiteral("Запрос параметров обработки документов:"),
                              QStringLiteral("Обработать только документы, помеченные как не обработанные"),
                              QStringLiteral("Заново проверить все документы в базе"), Parent)
{
}

TParseJournalDialogForm::TParseJournalDialogForm(const QString& Caption, const QString& OnlyNew, const QString& All,
                                                 QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("ParseJournalDialogForm"));
    setWindowTitle(Caption);
    // Set before the dialog is shown, since changing the window flags hides a visible widget.
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    CheckOnlyNew = new QRadioButton(OnlyNew, this);
    CheckOnlyNew->setObjectName(QStringLiteral("CheckOnlyNew"));
    // Both radio buttons share this dialog as parent, so Qt lets one be checked at a time.
    CheckOnlyNew->setChecked(true);
    CheckAll = new QRadioButton(All, this);
    CheckAll->setObjectName(QStringLiteral("CheckAll"));
    EditDAteStart = new QDateEdit(this);
    EditDAteStart->setObjectName(QStringLiteral("EditDAteStart"));
    EditDAteStart->setCalendarPopup(true);
    EditDAteStart->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EditDAteStart->setMinimumDate(emptyDate);
    // Shown in place of the date while the field stands at its minimum; a blank, because Qt takes
    // an empty string as no special text.
    EditDAteStart->setSpecialValueText(QStringLiteral(" "));
    EditDAteStart->setDate(emptyDate);
    LabelDateStart = new QLabel(QStringLiteral("-начиная с даты"), this);
    ButtonOK = new QPushButton(QStringLiteral("Принять"), this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(CheckOnlyNew, 0, 0, 1, 2);
    grid->addWidget(CheckAll, 1, 0, 1, 2);
    grid->addWidget(EditDAteStart, 2, 0);
    grid->addWidget(LabelDateStart, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addStretch();
    main->addLayout(buttons);
    setMinimumWidth(480);
    adjustSize();
}

QDate TParseJournalDialogForm::DateStart() const
{
    const QDate d = EditDAteStart->date();
    // 30.12.1899 picked by hand also reads as empty.
    return d == emptyDate ? QDate() : d;
}

void TParseJournalDialogForm::SetDateStart(const QDate& Value)
{
    // An invalid date clears the field.
    EditDAteStart->setDate(Value.isValid() ? Value : emptyDate);
}
