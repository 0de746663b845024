/*
 * A modal dialog that asks which rows to take, with a date and a comment, and hands the answers
 * back through the caller's references. QueryBadSeriesReportParams fills the controls from these
 * values, runs the dialog and reads the controls back only after acceptance. The constructor
 * builds the widgets and guards the OK button: while Choice() gives 0, a hint appears and the
 * dialog stays open.
 */
#include "journals/QueryBadSRepUnit.h"

#include "gui/Forms.h"
#include "gui/kmDateEdit.h"
#include "gui/kmShowHintUnit.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TQueryBadSRepForm::TQueryBadSRepForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("QueryBadSRepForm"));
    setWindowTitle(QStringLiteral("Укажите параметры вставки данных в отчет"));
    auto* v = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    group->setExclusive(false);
    // The three buttons share this dialog as their parent, and Qt's auto-exclusivity works among
    // siblings, so checking one unchecks the others.
    for (auto [button, name, caption] :
         {std::tuple{&RadioOne, "RadioOne", "Выбрать одну запись"},
          std::tuple{&RadioSelected, "RadioSelected", "Выбрать все выделенные записи"},
          std::tuple{&RadioAll, "RadioAll", "Выбрать все записи"}}) {
        *button = new QRadioButton(QString::fromUtf8(caption), this);
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setAutoExclusive(true);
        v->addWidget(*button);
    }
    auto* form = new QFormLayout;
    EditDate = new TkmDateEdit(this);
    EditDate->setDate(QDate::currentDate());
    EditDate->setObjectName(QStringLiteral("EditDate"));
    EditDate->setCalendarPopup(true);
    EditComments = new QLineEdit(this);
    EditComments->setObjectName(QStringLiteral("EditComments"));
    form->addRow(QStringLiteral("Дата отчета:"), EditDate);
    form->addRow(QStringLiteral("Комментарий:"), EditComments);
    v->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("BtnOk"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Choice() == 0) {
            CreateHintW(QStringLiteral("Необходимо указать тип выбора записей"));
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

int TQueryBadSRepForm::Choice() const
{
    return RadioOne->isChecked() ? 1 : RadioSelected->isChecked() ? 2 : RadioAll->isChecked() ? 3 : 0;
}

bool QueryBadSeriesReportParams(QDate& Date, QString& Comment, int& Choice, QWidget* Parent)
{
    // Choice 2 and 3 preselect their own buttons and any other value, 0 included, falls to
    // RadioOne, so the dialog opened from here starts with a choice made.
    TQueryBadSRepForm f(Parent);
    (Choice == 2 ? f.RadioSelected : Choice == 3 ? f.RadioAll : f.RadioOne)->setChecked(true);
    // An invalid date leaves today's date, set by the constructor.
    if (Date.isValid())
        f.EditDate->setDate(Date);
    f.EditComments->setText(Comment);
    if (ShowModal(&f) != QDialog::Accepted)
        return false;
    Choice = f.Choice();
    Date = f.EditDate->date();
    Comment = f.EditComments->text();
    return true;
}
