// The XML view of the EGAIS documents window.
#include "marking/ShowEGAISDocsEditor.h"

#include "gui/kmSqlEdit.h"

#include <QPainter>
#include <QRegularExpression>

// The formats are set up once here and reused for each line that highlightBlock() colours.
TEgaisXmlHighlighter::TEgaisXmlHighlighter(QTextDocument* Document)
    : QSyntaxHighlighter(Document)
{
    m_tag.setForeground(QColor(0, 0, 160));
    m_tag.setFontWeight(QFont::Bold);
    m_attribute.setForeground(QColor(160, 0, 0));
    m_value.setForeground(QColor(0, 120, 0));
    m_comment.setForeground(Qt::gray);
    m_comment.setFontItalic(true);
}

void TEgaisXmlHighlighter::highlightBlock(const QString& Text)
{
    static const QRegularExpression tag(QStringLiteral(R"(</?[\w:.-]+|/?>|<\?[\w:.-]*|\?>)"));
    static const QRegularExpression attribute(QStringLiteral(R"(([\w:.-]+)\s*=)"));
    static const QRegularExpression value(QStringLiteral(R"("[^"]*"|'[^']*')"));
    // Later passes paint over earlier ones, so the order matters: in a="b=1" the attribute pass
    // also colours the inner b, and the value pass then covers it.
    for (const QRegularExpression* re : {&tag, &attribute, &value}) {
        const QTextCharFormat& format = re == &tag ? m_tag : re == &attribute ? m_attribute : m_value;
        for (auto it = re->globalMatch(Text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Group 1 is the bare name, which leaves the equals sign uncoloured.
            const int group = re == &attribute ? 1 : 0;
            setFormat(int(m.capturedStart(group)), int(m.capturedLength(group)), format);
        }
    }
    // Comments, which may span lines.
    int start = previousBlockState() == 1 ? 0 : int(Text.indexOf(QLatin1String("<!--")));
    // State 1 means that the line ends inside an open comment, and the next line then starts as a
    // comment from its first character. Qt recolours the following line when this state changes.
    setCurrentBlockState(0);
    while (start >= 0) {
        const int end = int(Text.indexOf(QLatin1String("-->"), start));
        if (end < 0) {
            setFormat(start, int(Text.size()) - start, m_comment);
            setCurrentBlockState(1);
            break;
        }
        // In "a <!-- b --> c" start is 2 and end is 9, so 10 characters are painted, the closing
        // sign included. Comments come last and cover the tags inside them.
        setFormat(start, end + 3 - start, m_comment);
        start = int(Text.indexOf(QLatin1String("<!--"), end + 3));
    }
}

namespace {

// The SQL editor with the right edge drawn at column 200.
class TEgaisXmlEdit : public TSqlEdit
{
public:
    using TSqlEdit::TSqlEdit;

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        TSqlEdit::paintEvent(Event);
        // The content offset makes the line follow horizontal scrolling. Measuring 200 letters
        // gives the column because the font is of fixed width.
        const int x = int(contentOffset().x() + document()->documentMargin()
                          + fontMetrics().horizontalAdvance(QString(200, u'x')));
        if (x < viewport()->width()) {
            QPainter painter(viewport());
            painter.setPen(QColor(210, 210, 210));
            painter.drawLine(x, 0, x, viewport()->height());
        }
    }
};

} // namespace

TSqlEdit* CreateEgaisXmlEdit(QWidget* Parent)
{
    auto* edit = new TEgaisXmlEdit(Parent);
    // The SQL highlighting gives way to the XML one.
    edit->Highlighter()->setDocument(nullptr);
    // The document becomes the highlighter's parent and frees it, so no pointer is kept.
    new TEgaisXmlHighlighter(edit->document());
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return edit;
}
