// The SQL editor: a plain-text editor in a fixed-pitch font with line numbers and highlighting of
// Firebird SQL (key words, strings, quoted names, numbers and comments; a block comment may span
// lines).
#ifndef GUI_KMSQLEDIT_H
#define GUI_KMSQLEDIT_H

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class TSqlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit TSqlHighlighter(QTextDocument* Document);

    // The format that the text at Position (0-based) of Block got; for tests.
    static QTextCharFormat FormatAt(const QTextBlock& Block, int Position);

protected:
    void highlightBlock(const QString& Text) override;

private:
    QTextCharFormat m_keyword, m_string, m_name, m_number, m_comment;
};

class TSqlEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TSqlEdit(QWidget* Parent = nullptr);

    TSqlHighlighter* Highlighter() const { return m_highlighter; }
    int LineNumberWidth() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void paintLineNumbers(QPaintEvent* Event);
    void updateNumbersArea(const QRect& Rect, int Dy);

    TSqlHighlighter* m_highlighter = nullptr;
    QWidget* m_numbers = nullptr;
    friend class TSqlEditNumbers;
};

#endif // GUI_KMSQLEDIT_H
