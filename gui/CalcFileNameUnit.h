// The dialog that asks for the calculator program when it cannot be started.
#ifndef GUI_CALCFILENAMEUNIT_H
#define GUI_CALCFILENAMEUNIT_H

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TCalcFileNameForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCalcFileNameForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* FileEdit = nullptr;
    QToolButton* FileEditButton = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // The file dialog of FileEdit.
    void FileEditButtonClick();
};

#endif // GUI_CALCFILENAMEUNIT_H
