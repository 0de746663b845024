/*
 * Lets the user pick a date from a calendar, from separate day, month and year editors, or from
 * buttons for today and for no date. FDate holds the choice and all the widgets mirror it. A
 * change in any of them goes to partChanged or the paging handler, which works out a date and
 * passes it to SetDate; showDate then brings the other widgets into line. FUpdating keeps the
 * signals raised by that step from being taken for user input.
 */
#include "invoices_in/kmCalendarUnit.h"

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "gui/kmMessageUnit.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TCalendarForm::TCalendarForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("CalendarForm"));
    setWindowTitle(QStringLiteral("Календарь"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    ThCalendar = new QCalendarWidget(this);
    ThCalendar->setFirstDayOfWeek(Qt::Monday);
    layout->addWidget(ThCalendar);
    auto* parts = new QHBoxLayout;
    SpinEditDay = new QSpinBox(this);
    // The range does not follow the month; a day the month lacks is caught in partChanged.
    SpinEditDay->setRange(1, 31);
    SpinEditMonth = new QSpinBox(this);
    SpinEditMonth->setRange(1, 12);
    ComboBoxMonth = new QComboBox(this);
    ComboBoxMonth->addItems({QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                             QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
                             QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                             QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")});
    SpinEditYear = new QSpinBox(this);
    SpinEditYear->setRange(1, 9999);
    parts->addWidget(SpinEditDay);
    parts->addWidget(SpinEditMonth);
    parts->addWidget(ComboBoxMonth);
    parts->addWidget(SpinEditYear);
    layout->addLayout(parts);
    auto* buttons = new QHBoxLayout;
    BitBtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BitBtnOk->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Очистить"), this);
    BitBtnNOW = new QPushButton(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat), this);
    for (QPushButton* b : {BitBtnOk, BitBtnCancel, BitBtn1, BitBtnNOW})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(BitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Clearing is an accepted result with an invalid date, which differs from a cancel.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        FDate = QDate();
        accept();
    });
    // Reads the clock again, so the date is right even if the day has changed since the caption
    // was made.
    connect(BitBtnNOW, &QPushButton::clicked, this, [this] {
        SetDate(QDate::currentDate());
        accept();
    });
    connect(ThCalendar, &QCalendarWidget::activated, this, &QDialog::accept);
    connect(ThCalendar, &QCalendarWidget::selectionChanged, this, [this] { partChanged(ThCalendar); });
    // From 31 January, paging to February 2023 gives min(31, 28), the 28th, without the error
    // message that the month editors would bring.
    connect(ThCalendar, &QCalendarWidget::currentPageChanged, this, [this](int Year, int Month) {
        if (FUpdating)
            return;
        // Paging the calendar keeps the day where the month has it.
        const QDate d(Year, Month, qMin(FDate.isValid() ? FDate.day() : 1, QDate(Year, Month, 1).daysInMonth()));
        SetDate(d);
    });
    for (QSpinBox* s : {SpinEditDay, SpinEditMonth, SpinEditYear})
        connect(s, &QSpinBox::valueChanged, this, [this, s] { partChanged(s); });
    connect(ComboBoxMonth, &QComboBox::currentIndexChanged, this, [this] { partChanged(ComboBoxMonth); });
    SetDate(QDate::currentDate());
}

void TCalendarForm::SetDate(const QDate& Value)
{
    FDate = Value;
    showDate();
}

void TCalendarForm::showDate()
{
    // Without the guard, half-changed editors would be read as input: going from 28 February to 31
    // March sets the day first, and 31 February would raise the error message.
    TScopedValue<int> guard(FUpdating, FUpdating + 1);
    // With no date set the widgets show today, but FDate stays invalid until the user changes
    // something.
    const QDate d = FDate.isValid() ? FDate : QDate::currentDate();
    if (ThCalendar->selectedDate() != d)
        ThCalendar->setSelectedDate(d);
    if (SpinEditDay->value() != d.day())
        SpinEditDay->setValue(d.day());
    if (SpinEditMonth->value() != d.month())
        SpinEditMonth->setValue(d.month());
    if (ComboBoxMonth->currentIndex() != d.month() - 1)
        ComboBoxMonth->setCurrentIndex(d.month() - 1);
    if (SpinEditYear->value() != d.year())
        SpinEditYear->setValue(d.year());
}

void TCalendarForm::partChanged(QObject* Sender)
{
    if (FUpdating)
        return;
    QDate d;
    if (Sender == ThCalendar) {
        d = ThCalendar->selectedDate();
    } else {
        // Two editors hold the month, and the one not touched still shows the old value, so the
        // sender decides. Picking March in the list gives 2 + 1 = 3.
        const int month = Sender == ComboBoxMonth ? ComboBoxMonth->currentIndex() + 1 : SpinEditMonth->value();
        d = QDate(SpinEditYear->value(), month, SpinEditDay->value());
    }
    // Changing the month of 31 January to 2 ends here: FDate is untouched, and showDate puts the
    // editors back to it.
    if (!d.isValid()) {
        kmMessageError(QStringLiteral("Нет такой даты!"));
        showDate(); // back to the calendar's date
        return;
    }
    SetDate(d);
}

// Date is both the starting value and the result. It is left as it was on a cancel, and it may
// come back invalid with true when the user cleared it, so callers must check for that.
bool ShowCalendarDialog(QDate& Date)
{
    TCalendarForm form;
    form.SetDate(Date);
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    Date = form.Date();
    return true;
}
