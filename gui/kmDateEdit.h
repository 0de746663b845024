// A date editor that takes a typed date as typed: digits fill "dd.MM.yyyy" in place, a complete
// valid date becomes the editor's date, and a date that does not exist (31.02.2026) is refused
// in words while the typed text stays for the user to mend. The stock editor would quietly put
// another day in its place.
#ifndef GUI_KMDATEEDIT_H
#define GUI_KMDATEEDIT_H

#include <QDateEdit>

class TkmDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit TkmDateEdit(QWidget* parent = nullptr);

    // True while the text shown is a typed date not yet taken (incomplete or not a date).
    bool TypedPending() const { return m_pending; }
    QString ShownText() const;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    void typeDigit(QChar Digit);
    void eraseDigit(bool Before);
    // Takes the shown text when it is a whole date; refuses it when it is whole and no date.
    void takeTyped();
    void showTyped(const QString& Text, int Pos);
    void refuse();

    bool m_pending = false;
    bool m_refusing = false;
    QString m_typed;
};

#endif // GUI_KMDATEEDIT_H
