// What the edit forms and list windows of the small books share: the edit form's button row, text
// lengths from the columns, the "active" check box over ISDISABLED, the record's id field, the
// current user's rights.
#ifndef REFBOOKS_R7SMALLBOOKSUNIT_H
#define REFBOOKS_R7SMALLBOOKSUNIT_H

#include <QDialog>
#include <QVariant>

class QBoxLayout;
class QCheckBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

class Tr7EditForm : public QDialog
{
    Q_OBJECT
public:
    explicit Tr7EditForm(QWidget* Owner, const QString& Caption);

    // The row of fields above the buttons.
    QFormLayout* Fields() const { return FFields; }
    // A disabled, right-aligned numeric edit of the record's "id", added as the last field.
    QLineEdit* AddIDField();

    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    QFormLayout* FFields;
};

// Limits the edit to the character length of the column (the data module's column list); a
// column of unknown length leaves it as it is.
void SetColumnMaxLength(QLineEdit* Edit, const QString& TableName, const QString& FieldName);
// The "active" check box: checked when ISDISABLED reads false; written back as 1 when unchecked.
void SetIsEnabledCheck(QCheckBox* Check, const QVariant& IsDisabled);
int IsDisabledValue(const QCheckBox* Check);
// An id field's text; Null when empty.
QVariant IDFieldValue(const QLineEdit* Edit);
// Whether the current user holds the right; false when nobody is logged in.
bool UserHasAccess(const QString& Key);
// The glossary window's unit registered its class ("TGlossaryForm") and the user holds
// "REF:GLOSSARY".
bool BookGlossaryAvailable();
// Shows the single glossary window (made when none is open) on a book's record: GlossaryType
// names the kind ("gtCountry", "gtCertif"), ID the record. Nothing without the window's class.
void ShowBookGlossary(const QString& GlossaryType, const QString& ID);

#endif // REFBOOKS_R7SMALLBOOKSUNIT_H
