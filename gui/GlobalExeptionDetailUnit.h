// The details of an unhandled error: which object raised it, of what class, in which window, and
// the call stack.
#ifndef GUI_GLOBALEXEPTIONDETAILUNIT_H
#define GUI_GLOBALEXEPTIONDETAILUNIT_H

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class TExceptForm;

class TGlobalExceptionDetailsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGlobalExceptionDetailsForm(QWidget* owner = nullptr);

    QLabel* Label8 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LabClass = nullptr;
    QLabel* LabTypExcept = nullptr;
    QLabel* LabParent = nullptr;
    QLabel* LabNameForm = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label7 = nullptr;
    QPlainTextEdit* MemoComment = nullptr;

    // Fills the window from the error window.
    void Fill(const TExceptForm& form);
};

#endif // GUI_GLOBALEXEPTIONDETAILUNIT_H
