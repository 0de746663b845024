// The document viewer: a text file in a plain editor where it can be changed, saved, emptied or
// printed.
#ifndef GUI_KMSEEDOCUNIT_H
#define GUI_KMSEEDOCUNIT_H

#include "core/TStringList.h"
#include "gui/Forms.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QStatusBar;
class QToolButton;

class TSeeDocForm : public TForm
{
    Q_OBJECT
public:
    explicit TSeeDocForm(QWidget* AOwner = nullptr);
    ~TSeeDocForm() override;

    // The text of EditName without one pair of enclosing quotes.
    QString FileName() const;
    void SetFileName(const QString& Value);

    void SpButtonOpenClick();
    void SpeedButtonSaveClick();
    void SpeedButtonClearClick();
    void SpButtonPrintClick();
    void SpeedButton3Click();
    // The print job itself (after the print dialog).
    void PrintTo(QPrinter& Printer);

    QWidget* Panel1 = nullptr;
    QToolButton* SpButtonOpen = nullptr;
    QToolButton* SpeedButtonClear = nullptr;
    QToolButton* SpeedButtonSave = nullptr;
    QToolButton* SpButtonPrint = nullptr;
    QLabel* LabelFile = nullptr;
    QLineEdit* EditName = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QPlainTextEdit* Editor = nullptr;
    QStatusBar* StatusBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The file's own code page, kept for saving.
    TEncoding m_encoding = TEncoding::ANSI;
    bool m_bom = false; // the file began with a byte order mark
};

#endif // GUI_KMSEEDOCUNIT_H
