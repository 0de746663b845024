// The replace dialog: the search dialog with the replacement text and its history.
#ifndef SCRIPTING_EDITOR_DLGREPLACETEXT_H
#define SCRIPTING_EDITOR_DLGREPLACETEXT_H

#include "scripting/editor/dlgSearchText.h"

class TTextReplaceDialog : public TTextSearchDialog
{
    Q_OBJECT
public:
    explicit TTextReplaceDialog(QWidget* AOwner = nullptr);

    QString ReplaceText() const;
    void SetReplaceText(const QString& Value);
    // At most the first ten entries, as lines.
    QString ReplaceTextHistory() const;
    void SetReplaceTextHistory(const QString& Value);

    QComboBox* cbReplaceText = nullptr;

    // Both histories, the search text's first.
    void accept() override;
};

#endif // SCRIPTING_EDITOR_DLGREPLACETEXT_H
