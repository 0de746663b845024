// The validating and button edits that script forms and report dialogs use (TJvValidateEdit and
// the combo, file name, directory and date edits). Their Qt properties are what scripts see.
#ifndef SCRIPTING_MODULES_FSFUNCUNITEDITS_H
#define SCRIPTING_MODULES_FSFUNCUNITEDITS_H

#include <QDateTime>
#include <QLineEdit>

// Display formats in the platform's order; the number formats are checked, the others take any text.
namespace JvValidate {
enum TDisplayFormat {
    dfAlphabetic, dfAlphaNumeric, dfBinary, dfCheckChars, dfCurrency, dfCustom, dfFloat, dfHex, dfInteger,
    dfNonCheckChars, dfNone, dfOctal, dfPercent, dfScientific, dfYear
};
} // namespace JvValidate

class TJvValidateEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(int DisplayFormat MEMBER DisplayFormat)
    Q_PROPERTY(int DecimalPlaces MEMBER DecimalPlaces)
    Q_PROPERTY(double MinValue MEMBER MinValue)
    Q_PROPERTY(double MaxValue MEMBER MaxValue)
    Q_PROPERTY(bool HasMinValue MEMBER HasMinValue)
    Q_PROPERTY(bool HasMaxValue MEMBER HasMaxValue)
public:
    Q_INVOKABLE explicit TJvValidateEdit(QObject* owner = nullptr);

    int DisplayFormat = JvValidate::dfInteger;
    int DecimalPlaces = 0;
    double MinValue = 0;
    double MaxValue = 0;
    bool HasMinValue = false;
    bool HasMaxValue = false;

    // The text is a number of the display format (integer or decimal) within the set bounds.
    bool IsValid() const;
    // The edited value; 0 when the text is no number.
    qint64 AsInteger() const;
    void SetAsInteger(qint64 Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    // Rounded to four decimals.
    double AsCurrency() const;
    void SetAsCurrency(double Value);

private:
    bool number(double& value) const;
};

// An edit with a button beside it.
class TJvComboEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    Q_INVOKABLE explicit TJvComboEdit(QObject* owner = nullptr);
};

class TJvFilenameEdit : public TJvComboEdit
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ text WRITE setText)
    Q_PROPERTY(QString Filter MEMBER Filter)
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
public:
    Q_INVOKABLE explicit TJvFilenameEdit(QObject* owner = nullptr) : TJvComboEdit(owner) {}
    QString Filter;
    QString InitialDir;
};

class TJvDirectoryEdit : public TJvComboEdit
{
    Q_OBJECT
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
public:
    Q_INVOKABLE explicit TJvDirectoryEdit(QObject* owner = nullptr) : TJvComboEdit(owner) {}
    QString InitialDir;
};

// A date as "dd.MM.yyyy" text; an empty or unreadable text is no date.
class TJvDateEdit : public TJvComboEdit
{
    Q_OBJECT
    Q_PROPERTY(QDateTime Date READ Date WRITE SetDate)
public:
    Q_INVOKABLE explicit TJvDateEdit(QObject* owner = nullptr) : TJvComboEdit(owner) {}
    QDateTime Date() const;
    void SetDate(const QDateTime& Value);
};

#endif // SCRIPTING_MODULES_FSFUNCUNITEDITS_H
