/*
 * Checks which kind of marking an SQL highlighter gives at chosen places of a text, and that an
 * editor's line number margin grows with its line count. The highlighter test fills a document,
 * forces a pass and compares a table of positions with what kindAt reads back from the character
 * formats.
 */
#include "gui/kmSqlEdit.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

enum class TKind { Plain, Keyword, String, Name, Number, Comment };

// Works back from the look to the kind, testing italic first, then bold, then the three colours; a
// format that matches none counts as Plain. A change of the highlighter's colours or fonts has to
// be repeated here.
TKind kindAt(const QTextDocument& Doc, int Line, int Column)
{
    const QTextCharFormat f = TSqlHighlighter::FormatAt(Doc.findBlockByNumber(Line), Column);
    if (f.fontItalic())
        return TKind::Comment;
    if (f.fontWeight() == QFont::Bold)
        return TKind::Keyword;
    if (f.foreground().color() == QColor(0, 0, 255))
        return TKind::String;
    if (f.foreground().color() == QColor(128, 0, 128))
        return TKind::Name;
    if (f.foreground().color() == QColor(0, 128, 128))
        return TKind::Number;
    return TKind::Plain;
}

} // namespace

TEST(TSqlHighlighter, MarksWordsStringsNamesNumbersAndCommentsAcrossLines)
{
    QTextDocument doc;
    TSqlHighlighter highlighter(&doc);
    doc.setPlainText(QStringLiteral("select 'it''s -- no' , \"Name\" from t1 where n = 42 -- tail\n"
                                    "/* one\n"
                                    "two */ commit"));
    highlighter.rehighlight(); // the first pass is otherwise left to the event loop
    // Lines and columns count from 0: column 7 of the first line is the opening quote, so 8 is the
    // first letter of the string.
    struct Case { int line, column; TKind kind; };
    const Case cases[] = {
        {0, 0, TKind::Keyword},  // select
        {0, 8, TKind::String},   // inside a string with a doubled quote
        {0, 15, TKind::String},  // "--" inside the string is no comment
        {0, 24, TKind::Name},    // "Name"
        {0, 30, TKind::Keyword}, // from
        {0, 35, TKind::Plain},   // t1
        {0, 48, TKind::Number},  // 42
        {0, 54, TKind::Comment}, // -- tail
        {1, 3, TKind::Comment},  // block comment
        {2, 1, TKind::Comment},  // its second line
        {2, 8, TKind::Keyword},  // commit after it
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(c.kind), int(kindAt(doc, c.line, c.column))) << c.line << ":" << c.column;
}

TEST(TSqlEdit, LineNumbersWidenWithTheLineCount)
{
    TSqlEdit edit;
    const int narrow = edit.LineNumberWidth();
    // The trailing line break makes 1201 lines, so the numbers need four digits instead of one.
    edit.setPlainText(QString(QStringLiteral("select 1;\n")).repeated(1200));
    EXPECT_GT(edit.LineNumberWidth(), narrow);
}
