/*
 * Collects a search text, its options and direction, and keeps a history of earlier texts in the
 * box's drop-down list. The caller sets the values through the setters, shows the dialog and reads
 * them back once it is accepted. Accepting first moves the current text to the top of the list, so
 * the history read afterwards includes it. History travels as one string with a line per entry,
 * and the static helpers that convert it also serve the replace dialog.
 */
#include "scripting/editor/dlgSearchText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TTextSearchDialog::TTextSearchDialog(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("TextSearchDialog"));
    setWindowTitle(QStringLiteral("Поиск:"));
    auto* main = new QVBoxLayout(this);

    // Kept as a member because the replace dialog adds its own row below this one.
    TextsLayout = new QGridLayout;
    cbSearchText = NewTextBox(this);
    cbSearchText->setObjectName(QStringLiteral("cbSearchText"));
    auto* label = new QLabel(QStringLiteral("Искать строку:"), this);
    label->setBuddy(cbSearchText);
    TextsLayout->addWidget(label, 0, 0);
    TextsLayout->addWidget(cbSearchText, 0, 1);
    TextsLayout->setColumnStretch(1, 1);
    main->addLayout(TextsLayout);

    auto* row = new QHBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Опции"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    cbSearchCaseSensitive = new QCheckBox(QStringLiteral("Различать регистры"), options);
    cbSearchWholeWords = new QCheckBox(QStringLiteral("Только целые слова"), options);
    cbSearchFromCursor = new QCheckBox(QStringLiteral("С текущей позиции"), options);
    cbSearchSelectedOnly = new QCheckBox(QStringLiteral("Выделенное только"), options);
    cbRegularExpression = new QCheckBox(QStringLiteral("Регулярные выражения"), options);
    for (QCheckBox* box : {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor, cbSearchSelectedOnly,
                           cbRegularExpression})
        optionsLayout->addWidget(box);
    row->addWidget(options);

    auto* direction = new QGroupBox(QStringLiteral("Направление"), this);
    auto* directionLayout = new QVBoxLayout(direction);
    // Radio buttons with the same parent exclude each other, so checking one clears the other;
    // SetSearchBackwards relies on this.
    rbForward = new QRadioButton(QStringLiteral("Вперед"), direction);
    rbBackward = new QRadioButton(QStringLiteral("Назад"), direction);
    rbForward->setChecked(true);
    directionLayout->addWidget(rbForward);
    directionLayout->addWidget(rbBackward);
    directionLayout->addStretch();
    row->addWidget(direction);
    main->addLayout(row);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(buttons);
    cbSearchText->setFocus();
}

QComboBox* TTextSearchDialog::NewTextBox(QWidget* Parent)
{
    auto* box = new QComboBox(Parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);  // the history is kept by PutTextOnTop
    box->setMinimumWidth(260);
    return box;
}

QString TTextSearchDialog::SearchText() const { return cbSearchText->currentText(); }
void TTextSearchDialog::SetSearchText(const QString& Value) { cbSearchText->setEditText(Value); }

// Joins the entries from the top and stops at SearchHistoryLimit. The box itself may hold more;
// the oldest drop out here, when the history is read.
QString TTextSearchDialog::HistoryOf(const QComboBox* Box)
{
    QStringList lines;
    for (int i = 0; i < Box->count() && i < SearchHistoryLimit; ++i)
        lines << Box->itemText(i);
    return lines.join(u'\n');
}

// Replaces the list but keeps what is typed in the box, since clear and addItems both change the
// edit text. The typed text is therefore saved first and put back last.
void TTextSearchDialog::SetHistoryOf(QComboBox* Box, const QString& Value)
{
    const QString text = Box->currentText();
    Box->clear();
    QStringList lines = Value.split(u'\n');
    // Accepts lines ending in CR LF as well: the split leaves the CR at the end, and an entry
    // keeping it would not match the same text typed again.
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    // A final line break leaves an empty last piece: "a\nb\n" splits into "a", "b" and "". An
    // empty Value splits into one empty piece and so gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Box->addItems(lines);
    Box->setEditText(text);
}

// Moves the current text to the top of the list without duplicating it: with a, b, c in the list
// and c typed, the result is c, a, b. An empty text is not recorded.
void TTextSearchDialog::PutTextOnTop(QComboBox* Box)
{
    const QString text = Box->currentText();
    if (text.isEmpty())
        return;
    // Case counts, so "Foo" and "foo" are separate entries. The result is -1 for a new text.
    const int at = Box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at == 0) {
        Box->setEditText(text);
        return;
    }
    // Removed before the insertion, while the index is still right; inserting first would shift
    // the old entry down by one.
    if (at > 0)
        Box->removeItem(at);
    Box->insertItem(0, text);
    // Removing and inserting entries can alter the edit text, so the typed text is set again.
    Box->setEditText(text);
}

QString TTextSearchDialog::SearchTextHistory() const { return HistoryOf(cbSearchText); }
void TTextSearchDialog::SetSearchTextHistory(const QString& Value) { SetHistoryOf(cbSearchText, Value); }
bool TTextSearchDialog::SearchBackwards() const { return rbBackward->isChecked(); }
void TTextSearchDialog::SetSearchBackwards(bool Value) { (Value ? rbBackward : rbForward)->setChecked(true); }
bool TTextSearchDialog::SearchCaseSensitive() const { return cbSearchCaseSensitive->isChecked(); }
void TTextSearchDialog::SetSearchCaseSensitive(bool Value) { cbSearchCaseSensitive->setChecked(Value); }
bool TTextSearchDialog::SearchWholeWords() const { return cbSearchWholeWords->isChecked(); }
void TTextSearchDialog::SetSearchWholeWords(bool Value) { cbSearchWholeWords->setChecked(Value); }
bool TTextSearchDialog::SearchFromCursor() const { return cbSearchFromCursor->isChecked(); }
void TTextSearchDialog::SetSearchFromCursor(bool Value) { cbSearchFromCursor->setChecked(Value); }
bool TTextSearchDialog::SearchInSelectionOnly() const { return cbSearchSelectedOnly->isChecked(); }
void TTextSearchDialog::SetSearchInSelectionOnly(bool Value) { cbSearchSelectedOnly->setChecked(Value); }
bool TTextSearchDialog::SearchRegularExpression() const { return cbRegularExpression->isChecked(); }
void TTextSearchDialog::SetSearchRegularExpression(bool Value) { cbRegularExpression->setChecked(Value); }

// The history is updated before closing, and only here: a rejected dialog leaves the list as it
// was.
void TTextSearchDialog::accept()
{
    PutTextOnTop(cbSearchText);
    QDialog::accept();
}
