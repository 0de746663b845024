// The comment dialog: a memo with a numbered list of ready phrases shared by all workstations
// (shared setting "TEditMemo1Form"/"FAST_LIST"). A double click or a digit typed after the text
// appends a phrase; Ctrl+Enter accepts. The list is saved however the dialog closes.
#ifndef REFBOOKS_EDITMEMO1UNIT_H
#define REFBOOKS_EDITMEMO1UNIT_H

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

class TEditMemo1Form : public QDialog
{
    Q_OBJECT
public:
    explicit TEditMemo1Form(QWidget* Owner = nullptr);

    QPlainTextEdit* EditMemo = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn3 = nullptr;

    // "N) text" lines of the list.
    QStringList Lines() const;
    // Appends the phrase as the next numbered line.
    void AddPhrase(const QString& Text);
    // Deletes the line and numbers the rest again.
    void DeletePhrase(int Row);
    // The phrase of the line (the text after its first ") ") and a blank go after the comment,
    // unless the comment holds the whole line already.
    void AppendPhrase(int Row);
    // The comment ends in a digit 1..9 naming a line: the digit gives way to that line's phrase.
    void DigitShortcut();

    void BitBtn1Click();
    void BitBtn3Click();
    void done(int Result) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SaveList();
};

#endif // REFBOOKS_EDITMEMO1UNIT_H
