/*
 * Scans a script once from left to right, copies it to the output and puts a hook call before code
 * that begins a statement at the start of a line. Comments, strings and regular expressions are
 * copied whole, so their contents are not taken for code. The last token and a stack of open
 * brackets carry the state: both feed the test for a statement start, and the last token also
 * tells a division from a regular expression.
 */
#include "platform/script/fsJSLines.h"

#include <QSet>
#include <vector>

namespace {

// Digits count too, so a number such as 0x1F is scanned as one word and leaves the same state as a
// name: a "/" after it divides.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// After these words a "/" begins a regular expression.
bool regexAfterWord(const QString& word)
{
    static const QSet<QString> words = {
        QStringLiteral("return"), QStringLiteral("typeof"), QStringLiteral("case"), QStringLiteral("do"),
        QStringLiteral("else"), QStringLiteral("in"), QStringLiteral("of"), QStringLiteral("new"),
        QStringLiteral("delete"), QStringLiteral("void"), QStringLiteral("throw")};
    return words.contains(word);
}

// A line beginning with these words continues a statement.
bool continuesStatement(const QString& word)
{
    static const QSet<QString> words = {QStringLiteral("else"), QStringLiteral("catch"), QStringLiteral("finally"),
                                        QStringLiteral("case"), QStringLiteral("default")};
    return words.contains(word);
}

} // namespace

QString InsertLineCalls(const QString& Source, const QString& Call, QList<int>& Lines)
{
    Lines.clear();
    QString out;
    out.reserve(Source.size() + Source.size() / 4);
    // Open brackets: 'b' a block, 'o' an object literal or class body, '(' and '['.
    std::vector<char> open;
    QChar prevChar;       // the last punctuation of the code; null after a word, number or string
    QString prevWord;     // the last word when the last token was one
    bool prevArrow = false; // the last punctuation was "=>"
    bool anyToken = false;
    bool lineStart = true;
    int line = 1;
    int col = 1;
    const qsizetype n = Source.size();
    auto startsStatement = [&](qsizetype i) {
        // Inside parentheses, an index, an object literal or a class body a call with ";" would
        // break the syntax.
        if (!open.empty() && open.back() != 'b')
            return false;
        // Without a ";", "{" or "}" before it the line may go on with the statement above. After
        // "if (x)" a call put here would itself become the body of the if, so such a line gets
        // none.
        if (anyToken && !(prevChar == u';' || prevChar == u'{' || prevChar == u'}'))
            return false;
        const QChar c = Source[i];
        if (c == u'}' || c == u')' || c == u']' || c == u'.' || c == u',')
            return false;
        if (c == u'/' && i + 1 < n && (Source[i + 1] == u'/' || Source[i + 1] == u'*'))
            return false;
        qsizetype j = i;
        while (j < n && isIdentChar(Source[j]))
            ++j;
        return !continuesStatement(Source.mid(i, j - i));
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = Source[i];
        if (c == u'\n') {
            out += c;
            ++i;
            ++line;
            col = 1;
            lineStart = true;
            continue;
        }
        if (c.isSpace()) {
            out += c;
            ++i;
            ++col;
            continue;
        }
        if (lineStart) {
            lineStart = false;
            if (startsStatement(i)) {
                out += QStringLiteral("%1(%2,%3);").arg(Call).arg(line).arg(col);
                Lines << line;
            }
        }
        // Copies Source[i, end) and keeps the line count.
        auto copy = [&](qsizetype end) {
            for (; i < end; ++i) {
                out += Source[i];
                if (Source[i] == u'\n') {
                    ++line;
                    col = 1;
                } else {
                    ++col;
                }
            }
        };
        if (c == u'/' && i + 1 < n && Source[i + 1] == u'/') {
            qsizetype end = Source.indexOf(u'\n', i);
            copy(end < 0 ? n : end);
            continue;
        }
        if (c == u'/' && i + 1 < n && Source[i + 1] == u'*') {
            const qsizetype end = Source.indexOf(QStringLiteral("*/"), i + 2);
            copy(end < 0 ? n : end + 2);
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            // A backslash skips the next character, so an escaped quote does not end the string. A
            // text in backticks may run over several lines; the other two kinds stop at a line
            // end.
            qsizetype j = i + 1;
            while (j < n && Source[j] != c) {
                if (Source[j] == u'\\')
                    ++j;
                else if (c != u'`' && Source[j] == u'\n')
                    break;
                ++j;
            }
            copy(std::min(n, j + 1));
            prevChar = QChar();
            prevWord.clear();
            anyToken = true;
            continue;
        }
        if (c == u'/') {
            // After a name, number, string, ")" or "]" the slash divides, as in "a / b"; at the
            // start of the text, after an operator or after a word such as return it opens a
            // regular expression.
            const bool regex = !anyToken || (!prevChar.isNull() && QStringLiteral("(,=:[!&|?{};+-*%<>~^").contains(prevChar))
                || (prevChar.isNull() && regexAfterWord(prevWord));
            if (regex) {
                qsizetype j = i + 1;
                bool inClass = false;
                // A "/" inside "[...]" does not close the expression, so "/[/]/" is read to its
                // last slash.
                while (j < n && Source[j] != u'\n' && (inClass || Source[j] != u'/')) {
                    if (Source[j] == u'\\')
                        ++j;
                    else if (Source[j] == u'[')
                        inClass = true;
                    else if (Source[j] == u']')
                        inClass = false;
                    ++j;
                }
                ++j;
                while (j < n && isIdentChar(Source[j]))
                    ++j;
                copy(std::min(n, j));
                prevChar = QChar();
                prevWord.clear();
                anyToken = true;
                continue;
            }
        }
        if (isIdentChar(c)) {
            qsizetype j = i;
            while (j < n && isIdentChar(Source[j]))
                ++j;
            prevWord = Source.mid(i, j - i);
            prevChar = QChar();
            anyToken = true;
            copy(j);
            continue;
        }
        // Punctuation.
        if (c == u'{') {
            static const QSet<QString> blockWords = {QStringLiteral("else"), QStringLiteral("try"),
                                                     QStringLiteral("finally"), QStringLiteral("do")};
            const bool arrow = prevChar == u'>' && prevArrow;
            // "if (x) {" and "=> {" open a block, where lines may get calls. "x = {" and "class A
            // {" open an 'o', where none are put, since their lines hold members and not
            // statements.
            const bool block = !anyToken || prevChar == u';' || prevChar == u'{' || prevChar == u'}'
                || prevChar == u')' || arrow || (prevChar.isNull() && blockWords.contains(prevWord));
            open.push_back(block ? 'b' : 'o');
        } else if (c == u'(' || c == u'[') {
            open.push_back(char(c.unicode()));
        } else if ((c == u'}' || c == u')' || c == u']') && !open.empty()) {
            open.pop_back();
        }
        prevArrow = c == u'>' && i > 0 && Source[i - 1] == u'=';
        prevChar = c;
        prevWord.clear();
        anyToken = true;
        copy(i + 1);
    }
    return out;
}
