// The search dialog of the script editor (also used by other windows that search text): the text
// with its history, the options and the direction. The caller fills it, shows it modally and takes
// the values back.
#ifndef SCRIPTING_EDITOR_DLGSEARCHTEXT_H
#define SCRIPTING_EDITOR_DLGSEARCHTEXT_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;
class QRadioButton;

// At most this many texts travel back in a history.
constexpr int SearchHistoryLimit = 10;

class TTextSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TTextSearchDialog(QWidget* AOwner = nullptr);

    QString SearchText() const;
    void SetSearchText(const QString& Value);
    // The list of the text box as lines; reading gives at most the first ten.
    QString SearchTextHistory() const;
    void SetSearchTextHistory(const QString& Value);
    bool SearchBackwards() const;
    void SetSearchBackwards(bool Value);
    bool SearchCaseSensitive() const;
    void SetSearchCaseSensitive(bool Value);
    bool SearchWholeWords() const;
    void SetSearchWholeWords(bool Value);
    bool SearchFromCursor() const;
    void SetSearchFromCursor(bool Value);
    bool SearchInSelectionOnly() const;
    void SetSearchInSelectionOnly(bool Value);
    bool SearchRegularExpression() const;
    void SetSearchRegularExpression(bool Value);

    QComboBox* cbSearchText = nullptr;
    QCheckBox* cbSearchCaseSensitive = nullptr;
    QCheckBox* cbSearchWholeWords = nullptr;
    QCheckBox* cbSearchFromCursor = nullptr;
    QCheckBox* cbSearchSelectedOnly = nullptr;
    QCheckBox* cbRegularExpression = nullptr;
    QRadioButton* rbForward = nullptr;
    QRadioButton* rbBackward = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Closing with OK puts the text at the top of its history.
    void accept() override;

    // A non-empty text goes to the top of the box's list (moved there when it is in it already)
    // and stays the box's text.
    static void PutTextOnTop(QComboBox* Box);
    static QString HistoryOf(const QComboBox* Box);
    static void SetHistoryOf(QComboBox* Box, const QString& Value);
    static QComboBox* NewTextBox(QWidget* Parent);

protected:
    // The rows of labelled text boxes; a descendant adds its own.
    QGridLayout* TextsLayout = nullptr;
};

#endif // SCRIPTING_EDITOR_DLGSEARCHTEXT_H
