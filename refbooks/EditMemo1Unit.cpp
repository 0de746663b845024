/*
 * A comment editor with a list of numbered phrases that can be put into the text. The constructor
 * loads the list from the settings, and done writes it back. Phrases reach the text by a double
 * click (AppendPhrase) or by typing their number (DigitShortcut, called from the event filter).
 * List lines have the form "number) phrase"; AddPhrase and DeletePhrase keep the numbers in step
 * with the rows, and PhraseOf strips them before insertion.
 */
#include "refbooks/EditMemo1Unit.h"

#include "core/TStringList.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmIniUnitDB.h"

#include <QAction>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The section and key under which the phrases are stored; changing either makes lists already
// saved unreachable.
const QString MemoSection = QStringLiteral("TEditMemo1Form");
const QString MemoKey = QStringLiteral("FAST_LIST");
const QString PhraseSeparator = QStringLiteral(") ");

// Loading and saving both start from this list, so the delimiter and quote character match in the
// two directions.
TStringList PhraseStrings()
{
    TStringList list;
    list.SetDelimiter(u'|');
    list.SetQuoteChar(u'"');
    return list;
}

// Cuts at the first separator only, so "3) a) b" gives "a) b"; a line without one is returned
// whole.
QString PhraseOf(const QString& Line)
{
    const qsizetype at = Line.indexOf(PhraseSeparator);
    return at < 0 ? Line : Line.mid(at + PhraseSeparator.size());
}

} // namespace

TEditMemo1Form::TEditMemo1Form(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditMemo1Form"));
    setWindowTitle(QStringLiteral("Комментарий"));
    resize(520, 360);
    auto* main = new QVBoxLayout(this);
    EditMemo = new QPlainTextEdit(this);
    EditMemo->setObjectName(QStringLiteral("EditMemo"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    main->addWidget(EditMemo, 1);
    main->addWidget(ListBox1, 1);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Добавить"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Удалить"), this);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BitBtn2);
    main->addLayout(buttons);
    // Push buttons in a QDialog are auto-default, so a plain Enter could press one of them;
    // accepting by keyboard is left to Ctrl+Enter.
    for (QPushButton* b : {BitBtn1, BitBtn3, BtnOk, BitBtn2})
        b->setAutoDefault(false);

    auto* ctrlEnter = new QAction(this);
    ctrlEnter->setObjectName(QStringLiteral("CTRLENTERAction"));
    // Return on the main keyboard and Enter on the keypad are different keys in Qt, so both are
    // listed.
    ctrlEnter->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    ctrlEnter->setShortcutContext(Qt::WindowShortcut);
    addAction(ctrlEnter);
    connect(ctrlEnter, &QAction::triggered, BtnOk, &QPushButton::click);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { AppendPhrase(ListBox1->row(item)); });
    // Key events go to the widget that has the focus, so the filter is installed on each of these
    // controls and not just on the dialog.
    for (QWidget* w : {static_cast<QWidget*>(EditMemo), static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(BitBtn1),
                       static_cast<QWidget*>(BitBtn3), static_cast<QWidget*>(BtnOk), static_cast<QWidget*>(BitBtn2)})
        w->installEventFilter(this);

    if (DM && DM->Ini()) {
        TStringList list = PhraseStrings();
        // The stored lines already include their numbers, so they are added as they are and not
        // through AddPhrase, which would number them again.
        list.SetDelimitedText(DM->Ini()->ReadString(MemoSection, MemoKey, QString()));
        for (int i = 0; i < list.Count(); ++i)
            ListBox1->addItem(list[i]);
    }
}

QStringList TEditMemo1Form::Lines() const
{
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines << ListBox1->item(i)->text();
    return lines;
}

// The number is the new line's row plus one; an empty phrase is ignored.
void TEditMemo1Form::AddPhrase(const QString& Text)
{
    if (!Text.isEmpty())
        ListBox1->addItem(QString::number(ListBox1->count() + 1) + PhraseSeparator + Text);
}

void TEditMemo1Form::DeletePhrase(int Row)
{
    if (Row < 0 || Row >= ListBox1->count())
        return;
    // takeItem hands the item over to the caller, hence the delete. The rows are then renumbered:
    // removing the first of "1) a", "2) b" leaves "1) b", so the number still matches what
    // DigitShortcut looks up.
    delete ListBox1->takeItem(Row);
    for (int i = 0; i < ListBox1->count(); ++i)
        ListBox1->item(i)->setText(QString::number(i + 1) + PhraseSeparator + PhraseOf(ListBox1->item(i)->text()));
}

void TEditMemo1Form::AppendPhrase(int Row)
{
    if (Row < 0 || Row >= ListBox1->count())
        return;
    const QString line = ListBox1->item(Row)->text();
    if (EditMemo->toPlainText().contains(line))
        return;
    EditMemo->setPlainText(EditMemo->toPlainText() + PhraseOf(line) + u' ');
    // setPlainText puts the cursor at the start, so it is moved back to the end for further
    // typing.
    EditMemo->moveCursor(QTextCursor::End);
}

// Replaces a digit at the end of the text with the phrase of that number. With "2) later" in the
// second row, "call 2" becomes "call later " including the trailing space. The digit is read from
// the text, not from the key, and only 1 to 9 count, so rows past the ninth are reached by double
// click.
void TEditMemo1Form::DigitShortcut()
{
    QString text = EditMemo->toPlainText();
    if (text.isEmpty())
        return;
    const QChar last = text.back();
    if (last < u'1' || last > u'9')
        return;
    const int number = last.unicode() - u'0';
    // A number with no line in the list stays in the text as an ordinary digit.
    if (ListBox1->count() < number)
        return;
    text.chop(1);
    EditMemo->setPlainText(text + PhraseOf(ListBox1->item(number - 1)->text()) + u' ');
    EditMemo->moveCursor(QTextCursor::End);
}

void TEditMemo1Form::BitBtn1Click()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("Добавление строки"), QStringLiteral("Строка:"), QLineEdit::Normal,
                              QString(), &ok);
    // Cancelling the input box leaves the list unchanged.
    if (ok)
        AddPhrase(text);
}

void TEditMemo1Form::BitBtn3Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    if (QMessageBox::question(this, QStringLiteral("Внимание!!!"), QStringLiteral("Удалить строку?"),
                              QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
        DeletePhrase(row);
}

bool TEditMemo1Form::eventFilter(QObject* Watched, QEvent* Event)
{
    // Acts on release because at the press the digit has not yet been put into the text, where
    // DigitShortcut looks for it. The event is still passed on to the base class.
    if (Event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key >= Qt::Key_1 && key <= Qt::Key_9)
            DigitShortcut();
    }
    return QDialog::eventFilter(Watched, Event);
}

// Writes the lines with their numbers, the form in which the constructor reads them. Without a
// settings object nothing is saved.
void TEditMemo1Form::SaveList()
{
    if (!DM || !DM->Ini())
        return;
    TStringList list = PhraseStrings();
    for (const QString& line : Lines())
        list.Add(line);
    DM->Ini()->WriteString(MemoSection, MemoKey, list.DelimitedText());
}

// Both accept and reject end here, so changes to the phrase list are kept even when the comment
// itself is cancelled.
void TEditMemo1Form::done(int Result)
{
    SaveList();
    QDialog::done(Result);
}
