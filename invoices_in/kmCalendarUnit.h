// The date dialog "Календарь": a month calendar kept equal to day, month and year spin edits and
// a month list; a value that makes no date is refused with "Нет такой даты!".
#ifndef INVOICES_IN_KMCALENDARUNIT_H
#define INVOICES_IN_KMCALENDARUNIT_H

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QComboBox;
class QPushButton;
class QSpinBox;

class TCalendarForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCalendarForm(QWidget* Parent = nullptr);

    // Invalid: no date ("Очистить").
    QDate Date() const { return FDate; }
    void SetDate(const QDate& Value);

    QCalendarWidget* ThCalendar = nullptr;
    QSpinBox* SpinEditDay = nullptr;
    QSpinBox* SpinEditMonth = nullptr;
    QSpinBox* SpinEditYear = nullptr;
    QComboBox* ComboBoxMonth = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtnCancel = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtnNOW = nullptr;

private:
    // Day, month and year as the editors hold them, with Sender's new value.
    void partChanged(QObject* Sender);
    void showDate();

    QDate FDate;
    int FUpdating = 0;
};

// True and the chosen date (invalid for "Очистить") when the user accepted.
bool ShowCalendarDialog(QDate& Date);

#endif // INVOICES_IN_KMCALENDARUNIT_H
