// "Укажите параметры вставки данных в отчет": which rows go into the report of rejected series
// found, with the report's date and comment.
#ifndef JOURNALS_QUERYBADSREPUNIT_H
#define JOURNALS_QUERYBADSREPUNIT_H

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QRadioButton;

class TQueryBadSRepForm : public QDialog
{
    Q_OBJECT
public:
    explicit TQueryBadSRepForm(QWidget* Parent = nullptr);
    QRadioButton* RadioOne = nullptr;
    QRadioButton* RadioSelected = nullptr;
    QRadioButton* RadioAll = nullptr;
    QDateEdit* EditDate = nullptr;
    QLineEdit* EditComments = nullptr;
    // 1, 2, 3 by the checked button; 0 when none.
    int Choice() const;
};

// Cancel: false, nothing changed. OK without a choice warns and shows the dialog again.
bool QueryBadSeriesReportParams(QDate& Date, QString& Comment, int& Choice, QWidget* Parent = nullptr);

#endif // JOURNALS_QUERYBADSREPUNIT_H
