// The read-only XML view of the EGAIS documents window: the SQL editor's line numbers and fixed
// font with XML highlighting (tags and their names, attributes, values, comments, declarations).
#ifndef MARKING_SHOWEGAISDOCSEDITOR_H
#define MARKING_SHOWEGAISDOCSEDITOR_H

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class TSqlEdit;
class QWidget;

class TEgaisXmlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit TEgaisXmlHighlighter(QTextDocument* Document);

protected:
    void highlightBlock(const QString& Text) override;

private:
    QTextCharFormat m_tag, m_attribute, m_value, m_comment;
};

// The editor: read-only, word wrap, line numbers, the right edge at column 200.
TSqlEdit* CreateEgaisXmlEdit(QWidget* Parent);

#endif // MARKING_SHOWEGAISDOCSEDITOR_H
