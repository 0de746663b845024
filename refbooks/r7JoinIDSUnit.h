// The joining window ("Объединение кодов"): moves the data of one code of a book onto another
// through the element's merge procedure.
#ifndef REFBOOKS_R7JOINIDSUNIT_H
#define REFBOOKS_R7JOINIDSUNIT_H

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TkmRefElement;

class TJoinIDsForm : public QDialog
{
    Q_OBJECT
public:
    // ListElement: the list window's element (merges and is left on the new code); ID: the code
    // whose data moves.
    TJoinIDsForm(TkmRefElement* ListElement, const QString& ID, QWidget* Parent = nullptr);

    QLineEdit* EditID = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditNewID = nullptr;
    QLineEdit* EditNewName = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

    void accept() override;

private:
    void ShowName(QLineEdit* Code, QLineEdit* Name);

    TkmRefElement* FListElement;
    TkmRefElement* FElement;  // an element of the same class for the names
};

// Runs the window until the user cancels (false) or a merge succeeds (true).
bool RunJoinIDsDialog(TkmRefElement* ListElement, const QString& ID);

#endif // REFBOOKS_R7JOINIDSUNIT_H
