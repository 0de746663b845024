// Small modal dialogs that ask the user for one value: a string (also from a barcode scanner), a
// date, a date with time, a date interval, a number or the system password. Each is owned by the
// application, centred on the screen, freed after use, with the buttons "Принять" (default) and
// "Отмена". Cancel never changes the caller's variables. Main thread.
#ifndef SCRIPTING_DIALOGS_QUERYDIALOGSUNIT_H
#define SCRIPTING_DIALOGS_QUERYDIALOGSUNIT_H

#include <QDateTime>
#include <QDialog>
#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QVBoxLayout;
class TkmBarCodeScanerReceiver;

// The frame of every dialog: a body and the two buttons. Accept goes through CanAccept.
class TQueryBaseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TQueryBaseForm(const QString& Caption, const QString& LabelText);

    QLabel* Label = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void accept() override;
    // Centres the dialog on the screen, shows it modally; true on "Принять".
    bool ShowCentred();

protected:
    // The widgets between the label and the buttons.
    QVBoxLayout* Body = nullptr;
    virtual bool CanAccept() { return true; }
};

class TQueryStringForm : public TQueryBaseForm
{
    Q_OBJECT
public:
    TQueryStringForm();
    QComboBox* ComboBox = nullptr;
    TkmBarCodeScanerReceiver* Scaner = nullptr;
    bool CheckNotEmptyValue = false;

protected:
    bool CanAccept() override;
};

class TQueryDateForm : public TQueryBaseForm
{
    Q_OBJECT
public:
    TQueryDateForm();
    QDateEdit* DateEdit = nullptr;
};

class TQueryDateTimeForm : public TQueryBaseForm
{
    Q_OBJECT
public:
    TQueryDateTimeForm();
    QDateEdit* DateEdit = nullptr;
    QTimeEdit* TimeEdit = nullptr;
    // "Текущие": both edits to now.
    QPushButton* NowButton = nullptr;
};

class TQueryDateIntervalForm : public TQueryBaseForm
{
    Q_OBJECT
public:
    TQueryDateIntervalForm();
    QDateEdit* StartEdit = nullptr;
    QDateEdit* EndEdit = nullptr;
};

class TQueryFloatForm : public TQueryBaseForm
{
    Q_OBJECT
public:
    explicit TQueryFloatForm(int DecimalPlaces);
    QLineEdit* Edit = nullptr;
    bool CheckNotEmptyValue = false;
    // The number typed ("," or "." before the decimals); 0 for a text that is none.
    double Value() const;
    void SetValue(double Value);

protected:
    bool CanAccept() override;

private:
    int FDecimalPlaces = 0;
};

class TGetPasswordForm : public TQueryBaseForm
{
    Q_OBJECT
public:
    TGetPasswordForm();
    QLineEdit* Edit = nullptr;
};

// The new value on "Принять" (untrimmed); an empty Caption keeps "Ввод данных:". With
// CheckNotEmptyValue a blank text gives the warning notice "Необходимо ввести непустое значение"
// and the dialog stays. A scan replaces the text.
bool QueryString(QString& Value, const QString& Caption = QString(), bool CheckNotEmptyValue = false,
                 bool DefaultEnter = true);
// A caption or label "?" keeps the designed text. QueryDate gives the whole day, QueryDateTime the
// date and the time; the interval's dates come back as chosen, in any order.
bool QueryDate(QDateTime& Date, const QString& Caption = QStringLiteral("?"), const QString& LabCap = QStringLiteral("?"));
bool QueryDateTime(QDateTime& DateTime, const QString& Caption = QStringLiteral("?"),
                   const QString& LabCap = QStringLiteral("?"));
bool QueryDateInterval(QDateTime& MinDate, QDateTime& MaxDate, const QString& Caption = QStringLiteral("?"),
                       const QString& LabCap = QStringLiteral("?"));
// DecimalPlaces above 0 shows that many decimals, else whole numbers. With CheckNotEmptyValue a
// value whose absolute value is at most 10^-DecimalPlaces (10^-6 for 0) is refused like a blank
// string.
bool QueryFloat(double& Value, const QString& Caption = QString(), bool CheckNotEmptyValue = false,
                int DecimalPlaces = 0);
// The text typed on "Принять", else empty.
QString GetPasswordDialog();

#endif // SCRIPTING_DIALOGS_QUERYDIALOGSUNIT_H
