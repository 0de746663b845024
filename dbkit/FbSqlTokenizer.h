// The tokens of an SQL text, each with its place in the text: words, quoted names, strings
// ('..' and q'(..)'), comments, named parameters (":ID"), numbers and single punctuation
// characters. Blanks are not tokens. A string, quoted name or comment left open runs to the end
// of the text.
#ifndef DBKIT_FBSQLTOKENIZER_H
#define DBKIT_FBSQLTOKENIZER_H

#include <QString>
#include <QStringView>

enum class TFbSqlTokenKind {
    Word,        // a letter or "_", then letters, digits, "_" and "$"
    QuotedName,  // "name", with "" for a quote inside
    String,      // 'text' with '' for a quote inside, or q'<delimiter>text<delimiter>'
    Comment,     // "-- .." up to the end of the line (without it), or "/* .. */"
    Parameter,   // ":name" not preceded by ":" or a word character ("::" and "a:b" are not)
    Number,      // digits and dots
    Punct,       // any other single character ("?", "(", ",", ";" ...)
};

struct TFbSqlToken
{
    TFbSqlTokenKind kind = TFbSqlTokenKind::Punct;
    qsizetype start = 0;
    qsizetype end = 0;  // exclusive
    QStringView text;   // the token as written

    bool isPunct(QChar c) const { return kind == TFbSqlTokenKind::Punct && text.front() == c; }
};

// Reads the tokens of a text one by one.
class TFbSqlTokenizer
{
public:
    explicit TFbSqlTokenizer(const QString& sql) : m_sql(sql) {}

    // The next token; false at the end of the text.
    bool next(TFbSqlToken& token);

    static bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

private:
    const QString m_sql;  // tokens hold views of this copy
    qsizetype m_pos = 0;
};

#endif // DBKIT_FBSQLTOKENIZER_H
