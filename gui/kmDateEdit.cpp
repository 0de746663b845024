/*
 * Edits a date digit by digit over a template of blanks, keeping the typed text apart from the
 * editor's date until it is complete. keyPressEvent sends keys to typeDigit or eraseDigit, and
 * both pass the new text to showTyped, which records it in m_typed and sets m_pending. While that
 * flag is set, validate and fixup leave the text alone and event puts it back when the stock
 * editor overwrites it. takeTyped ends this state by setting the date, or calls refuse and keeps
 * the text.
 */
#include "gui/kmDateEdit.h"

#include "gui/kmMessageUnit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

namespace {

const QString kmDateTemplate = QStringLiteral("__.__.____");

bool wholeTyped(const QString& Text)
{
    return Text.size() == kmDateTemplate.size() && !Text.contains(QLatin1Char('_'));
}

} // namespace

TkmDateEdit::TkmDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
}

QString TkmDateEdit::ShownText() const
{
    return lineEdit()->text();
}

QValidator::State TkmDateEdit::validate(QString& input, int& pos) const
{
    // A typed text the editor has not taken is left as it is, never "corrected".
    if (m_pending)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

void TkmDateEdit::fixup(QString& input) const
{
    if (!m_pending)
        QDateEdit::fixup(input);
}

// Overwrites one place and steps over the dots. With the cursor at 2 in "12.__.____", the digit 3
// lands at index 3 and the cursor ends at 4.
void TkmDateEdit::typeDigit(QChar Digit)
{
    QLineEdit* line = lineEdit();
    QString text = line->text();
    int pos = line->cursorPosition();
    // A selection of the whole text starts a new date; a smaller one only moves the place to write
    // to its start.
    if (line->hasSelectedText() && line->selectedText().size() >= text.trimmed().size()) {
        text = kmDateTemplate;
        pos = 0;
    } else if (line->hasSelectedText()) {
        pos = line->selectionStart();
    }
    if (text.size() != kmDateTemplate.size() || text.at(2) != QLatin1Char('.') || text.at(5) != QLatin1Char('.'))
        text = kmDateTemplate, pos = 0;
    if (pos < text.size() && text.at(pos) == QLatin1Char('.'))
        ++pos;
    if (pos >= text.size())
        return;
    text[pos++] = Digit;
    if (pos < text.size() && text.at(pos) == QLatin1Char('.'))
        ++pos;
    showTyped(text, pos);
    if (wholeTyped(text))
        takeTyped();
}

// Blanks a digit instead of removing it, so the dots stay at 2 and 5. Backspace at 3 in
// "12.__.____" gives "1_.__.____" with the cursor at 1.
void TkmDateEdit::eraseDigit(bool Before)
{
    QLineEdit* line = lineEdit();
    QString text = line->text();
    if (text.size() != kmDateTemplate.size())
        text = kmDateTemplate;
    int pos = line->cursorPosition();
    if (Before) {
        if (pos > 0 && text.at(pos - 1) == QLatin1Char('.'))
            --pos;
        if (pos == 0)
            return;
        --pos;
    } else if (pos < text.size() && text.at(pos) == QLatin1Char('.')) {
        ++pos;
    }
    if (pos >= text.size())
        return;
    text[pos] = QLatin1Char('_');
    showTyped(text, Before ? pos : pos + 1);
}

void TkmDateEdit::showTyped(const QString& Text, int Pos)
{
    m_pending = true;
    m_typed = Text;
    QLineEdit* line = lineEdit();
    // Without the blocker the stock editor would hear of the change and interpret the unfinished
    // text.
    const QSignalBlocker block(line);
    line->setText(Text);
    line->setCursorPosition(Pos);
}

bool TkmDateEdit::event(QEvent* e)
{
    // Read before the stock handling, which may move the cursor when it rewrites the line.
    const int pos = lineEdit()->cursorPosition();
    const bool done = QDateEdit::event(e);
    // The stock editor puts its own date back on many events (the window deactivated, the focus
    // back); a typed text not yet taken stays.
    if (m_pending && lineEdit()->text() != m_typed) {
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(m_typed);
        lineEdit()->setCursorPosition(pos);
    }
    return done;
}

void TkmDateEdit::takeTyped()
{
    const QString text = m_pending ? m_typed : lineEdit()->text();
    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) {
        refuse();
        return;
    }
    const int pos = lineEdit()->cursorPosition();
    // Cleared first, so that the typed text is no longer held once setDate rewrites the line.
    m_pending = false;
    setDate(date);
    lineEdit()->setCursorPosition(pos);
}

void TkmDateEdit::refuse()
{
    // Keeps a second message from opening if takeTyped is reached again while the first is up;
    // focusOutEvent tests the same flag.
    if (m_refusing)
        return;
    m_refusing = true;
    const QString text = m_typed;
    kmMessageError(wholeTyped(text) ? QStringLiteral("'%1' не является датой. Исправьте дату.").arg(text)
                                    : QStringLiteral("Дата набрана не полностью: '%1'. Наберите день, месяц и год.").arg(text));
    m_refusing = false;
    setFocus();
}

void TkmDateEdit::keyPressEvent(QKeyEvent* e)
{
    const QString typed = e->text();
    if (typed.size() == 1 && typed.at(0).isDigit() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        typeDigit(typed.at(0));
        e->accept();
        return;
    }
    if (m_pending) {
        switch (e->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            eraseDigit(e->key() == Qt::Key_Backspace);
            e->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            takeTyped();
            // Still pending means refused, so Enter stops here; after a date was taken it goes on
            // to the stock editor.
            if (m_pending) {
                e->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            // Back to the editor's date.
            m_pending = false;
            setDate(date());
            // Filled directly, so that the typed text goes even if setDate sees no change.
            lineEdit()->setText(textFromDateTime(dateTime()));
            e->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            lineEdit()->event(e);
            return;
        default:
            // The template already holds the dots, so a typed separator is swallowed.
            if (typed == QLatin1String(".") || typed == QLatin1String(",") || typed == QLatin1String("/")) {
                e->accept();
                return;
            }
            break;
        }
    }
    QDateEdit::keyPressEvent(e);
}

void TkmDateEdit::focusOutEvent(QFocusEvent* e)
{
    if (m_pending) {
        // The stock editor would put its last date back; the typed text stays and is refused.
        QWidget::focusOutEvent(e);
        if (m_refusing)
            return;
        // Runs after the focus change is finished. The text may have been taken by then, hence the
        // second test, and the timer is dropped if the editor is deleted first.
        QTimer::singleShot(0, this, [this] {
            if (m_pending)
                takeTyped();
        });
        return;
    }
    QDateEdit::focusOutEvent(e);
}
