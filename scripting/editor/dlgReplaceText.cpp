/*
 * Extends the search dialog with a second editable box for the replacement text. It reuses the
 * base class's box factory and history helpers, so both boxes keep their histories by the same
 * rules.
 */
#include "scripting/editor/dlgReplaceText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

TTextReplaceDialog::TTextReplaceDialog(QWidget* AOwner) : TTextSearchDialog(AOwner)
{
    setObjectName(QStringLiteral("TextReplaceDialog"));
    setWindowTitle(QStringLiteral("Замена текста"));
    cbReplaceText = NewTextBox(this);
    cbReplaceText->setObjectName(QStringLiteral("cbReplaceText"));
    auto* label = new QLabel(QStringLiteral("Заменить на:"), this);
    label->setBuddy(cbReplaceText);
    // Row 1 lies under the search text, which the base constructor put in row 0.
    TextsLayout->addWidget(label, 1, 0);
    TextsLayout->addWidget(cbReplaceText, 1, 1);
}

QString TTextReplaceDialog::ReplaceText() const { return cbReplaceText->currentText(); }
void TTextReplaceDialog::SetReplaceText(const QString& Value) { cbReplaceText->setEditText(Value); }
QString TTextReplaceDialog::ReplaceTextHistory() const { return HistoryOf(cbReplaceText); }
void TTextReplaceDialog::SetReplaceTextHistory(const QString& Value) { SetHistoryOf(cbReplaceText, Value); }

// Calls QDialog::accept directly, since the search history is already updated here.
void TTextReplaceDialog::accept()
{
    PutTextOnTop(cbSearchText);
    PutTextOnTop(cbReplaceText);
    QDialog::accept();
}
