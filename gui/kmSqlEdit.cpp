#include "gui/kmSqlEdit.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextLayout>
#include <QPaintEvent>

namespace {

// Built once, on first use. The entries must be in upper case, because highlightBlock looks words
// up through toUpper.
const QSet<QString>& sqlKeywords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"ACTIVE", "ADD", "ALL", "ALTER", "AND", "AS", "ASC", "AUTODDL", "BEFORE", "AFTER",
                              "BEGIN", "BETWEEN", "BIGINT", "BLOB", "BY", "CASE", "CAST", "CHAR", "CHARACTER",
                              "CHECK", "COALESCE", "COLUMN", "COMMIT", "COMPUTED", "CONSTRAINT", "COUNT", "CREATE",
                              "DATABASE", "DATE", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DESC", "DISTINCT",
                              "DO", "DOMAIN", "DOUBLE", "DROP", "ELSE", "END", "EXCEPTION", "EXECUTE", "EXISTS",
                              "EXIT", "EXTERNAL", "FIRST", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION",
                              "GENERATOR", "GRANT", "GROUP", "HAVING", "IF", "IN", "INACTIVE", "INDEX", "INNER",
                              "INSERT", "INTEGER", "INTO", "IS", "JOIN", "KEY", "LEFT", "LIKE", "MATCHING", "MAX",
                              "MERGE", "MIN", "NAMES", "NOT", "NULL", "NUMERIC", "OF", "ON", "OR", "ORDER",
                              "OUTER", "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE",
                              "REFERENCES", "RETURNING", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROWS",
                              "SELECT", "SEQUENCE", "SET", "SKIP", "SMALLINT", "SQL", "DIALECT", "SUM",
                              "SUSPEND", "TABLE", "TERM", "THEN", "TIME", "TIMESTAMP", "TO", "TRIGGER", "UNION",
                              "UNIQUE", "UPDATE", "USING", "VALUES", "VARCHAR", "VARIABLE", "VIEW", "WHEN",
                              "WHERE", "WHILE", "WITH", "WORK"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// With _ and $ counted as word characters, a name such as TAX$DATE is looked up whole and its DATE
// is not coloured as a keyword.
bool isSqlWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

} // namespace

TSqlHighlighter::TSqlHighlighter(QTextDocument* Document) : QSyntaxHighlighter(Document)
{
    m_keyword.setForeground(QColor(0, 0, 128));
    m_keyword.setFontWeight(QFont::Bold);
    m_string.setForeground(QColor(0, 0, 255));
    m_name.setForeground(QColor(128, 0, 128));
    m_number.setForeground(QColor(0, 128, 128));
    m_comment.setForeground(QColor(0, 128, 0));
    m_comment.setFontItalic(true);
}

// Reads the colours the highlighter left in the block's layout; they are not part of the
// document's own character formats. A range covers start up to but not including start + length: 0
// and 6 cover positions 0 to 5. Outside all ranges the result is an empty format.
QTextCharFormat TSqlHighlighter::FormatAt(const QTextBlock& Block, int Position)
{
    for (const QTextLayout::FormatRange& r : Block.layout()->formats()) {
        if (Position >= r.start && Position < r.start + r.length)
            return r.format;
    }
    return {};
}

// One pass from left to right in which each branch consumes a whole token, so a keyword or --
// inside a string or comment is not seen as such.
void TSqlHighlighter::highlightBlock(const QString& Text)
{
    const int n = int(Text.size());
    int i = 0;
    setCurrentBlockState(0);
    if (previousBlockState() == 1) {
        const int end = int(Text.indexOf(QStringLiteral("*/")));
        if (end < 0) {
            setFormat(0, n, m_comment);
            setCurrentBlockState(1);
            return;
        }
        setFormat(0, end + 2, m_comment);
        i = end + 2;
    }
    while (i < n) {
        const QChar c = Text[i];
        if (c == u'-' && i + 1 < n && Text[i + 1] == u'-') {
            // The state stays 0, as this kind of comment ends with its line.
            setFormat(i, n - i, m_comment);
            return;
        }
        if (c == u'/' && i + 1 < n && Text[i + 1] == u'*') {
            const int end = int(Text.indexOf(QStringLiteral("*/"), i + 2));
            if (end < 0) {
                setFormat(i, n - i, m_comment);
                setCurrentBlockState(1);
                return;
            }
            setFormat(i, end + 2 - i, m_comment);
            i = end + 2;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n) {
                if (Text[j] == c) {
                    // A doubled quote is part of the text: in 'it''s' the pair at 3 and 4 is
                    // skipped, and the quote at 6 ends the string.
                    if (j + 1 < n && Text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j equals n, so the length is limited to the end of the line;
            // an open string does not carry over to the next block. Double quotes enclose names in
            // SQL and get their own colour.
            setFormat(i, std::min(j + 1, n) - i, c == u'\'' ? m_string : m_name);
            i = j + 1;
            continue;
        }
        if (isSqlWordChar(c)) {
            int j = i;
            while (j < n && isSqlWordChar(Text[j]))
                ++j;
            const QString word = Text.mid(i, j - i);
            if (c.isDigit()) {
                // Only words made up entirely of digits count: 12 is coloured and 12ab is not. In
                // 3.14 the parts 3 and 14 are coloured separately, as the dot is no word
                // character.
                bool number = true;
                for (QChar d : word)
                    number = number && d.isDigit();
                if (number)
                    setFormat(i, j - i, m_number);
            } else if (sqlKeywords().contains(word.toUpper())) {
                setFormat(i, j - i, m_keyword);
            }
            i = j;
            continue;
        }
        ++i;
    }
}

// Only a surface to paint on: the block geometry it would need is protected in QPlainTextEdit, so
// the editor does the drawing. As the editor's child it does not outlive m_edit.
class TSqlEditNumbers : public QWidget
{
public:
    explicit TSqlEditNumbers(TSqlEdit* Edit) : QWidget(Edit), m_edit(Edit) {}
    QSize sizeHint() const override { return QSize(m_edit->LineNumberWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* Event) override { m_edit->paintLineNumbers(Event); }

private:
    TSqlEdit* m_edit;
};

TSqlEdit::TSqlEdit(QWidget* Parent) : QPlainTextEdit(Parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Courier New is tried first, and the system's fixed font stands in where it is missing.
    font.setFamilies({QStringLiteral("Courier New"), font.family()});
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    m_highlighter = new TSqlHighlighter(document());
    m_numbers = new TSqlEditNumbers(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(LineNumberWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &TSqlEdit::updateNumbersArea);
    // Needed once by hand, as the signal reports only later changes in the block count.
    setViewportMargins(LineNumberWidth(), 0, 0, 0);
}

int TSqlEdit::LineNumberWidth() const
{
    const int digits = int(QString::number(std::max(1, blockCount())).size());
    return 8 + fontMetrics().horizontalAdvance(u'9') * std::max(2, digits);
}

void TSqlEdit::resizeEvent(QResizeEvent* Event)
{
    QPlainTextEdit::resizeEvent(Event);
    const QRect r = contentsRect();
    // Placed by hand, because the column lies in the viewport margin, outside the area the base
    // class lays out.
    m_numbers->setGeometry(QRect(r.left(), r.top(), LineNumberWidth(), r.height()));
}

void TSqlEdit::updateNumbersArea(const QRect& Rect, int Dy)
{
    // When scrolling, the painted numbers are moved and only the uncovered strip is drawn again;
    // otherwise just the rows of Rect are repainted.
    if (Dy)
        m_numbers->scroll(0, Dy);
    else
        m_numbers->update(0, Rect.y(), m_numbers->width(), Rect.height());
}

void TSqlEdit::paintLineNumbers(QPaintEvent* Event)
{
    QPainter painter(m_numbers);
    painter.fillRect(Event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid).darker(150));
    QTextBlock block = firstVisibleBlock();
    // contentOffset turns the document position into a viewport position. From here on the tops
    // are carried forward by adding block heights.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    // Stops at the first block below the area to be painted, so the cost depends on the visible
    // lines and not on the length of the text.
    while (block.isValid() && top <= Event->rect().bottom()) {
        // Hidden blocks and those above the area get no number but still pass through the sums
        // below. Block numbers count from 0, hence the 1.
        if (block.isVisible() && bottom >= Event->rect().top())
            painter.drawText(0, top, m_numbers->width() - 4, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}
