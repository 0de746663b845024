/*
 * Cuts one token per call from the text, starting where the previous call stopped. The first
 * character, with a look at its neighbours, picks the kind, and the matching branch moves the end
 * of the token forward. The order of the branches matters where two could match.
 */
#include "dbkit/FbSqlTokenizer.h"

bool TFbSqlTokenizer::next(TFbSqlToken& token)
{
    const QString& s = m_sql;
    const qsizetype n = s.size();
    qsizetype i = m_pos;
    while (i < n && s[i].isSpace())
        ++i;
    if (i >= n) {
        m_pos = n;
        return false;
    }
    const qsizetype start = i;
    const QChar c = s[i];
    TFbSqlTokenKind kind = TFbSqlTokenKind::Punct;
    if (c == u'\'' || c == u'"') {
        kind = c == u'"' ? TFbSqlTokenKind::QuotedName : TFbSqlTokenKind::String;
        // The end of the text is the default for a missing closing quote. A doubled quote is
        // stepped over: 'it''s' is one token of 7 characters.
        i = n;
        for (qsizetype j = start + 1; j < n; ++j) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    ++j;
                    continue;
                }
                i = j + 1;
                break;
            }
        }
    } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        kind = TFbSqlTokenKind::Comment;
        const qsizetype eol = s.indexOf(u'\n', i);
        i = eol < 0 ? n : eol;
    } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        kind = TFbSqlTokenKind::Comment;
        const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
        i = close < 0 ? n : close + 2;
    } else if ((c == u'q' || c == u'Q') && i + 2 < n && s[i + 1] == u'\''
               && (i == 0 || !isWordChar(s[i - 1]))) {
        // Tested before words, else the q would become a word of its own. Only the closing
        // delimiter followed by a quote ends the string, so q'[it's]' is one token.
        kind = TFbSqlTokenKind::String;
        QChar close = s[i + 2];
        if (close == u'(') close = u')';
        else if (close == u'[') close = u']';
        else if (close == u'{') close = u'}';
        else if (close == u'<') close = u'>';
        i = n;
        for (qsizetype j = start + 3; j + 1 < n; ++j) {
            if (s[j] == close && s[j + 1] == u'\'') {
                i = j + 2;
                break;
            }
        }
    } else if (isWordStart(c)) {
        kind = TFbSqlTokenKind::Word;
        while (i < n && isWordChar(s[i]))
            ++i;
    } else if (c == u':' && i + 1 < n && isWordStart(s[i + 1])
               && !(i > 0 && (s[i - 1] == u':' || isWordChar(s[i - 1])))) {
        kind = TFbSqlTokenKind::Parameter;
        ++i;
        while (i < n && isWordChar(s[i]))
            ++i;
    } else if (c.isDigit()) {
        // An exponent is not part of the number: "1e5" gives the number "1" and the word "e5".
        kind = TFbSqlTokenKind::Number;
        while (i < n && (s[i].isDigit() || s[i] == u'.'))
            ++i;
    } else {
        ++i;
    }
    token.kind = kind;
    token.start = start;
    token.end = i;
    token.text = QStringView(s).mid(start, i - start);
    // Every branch takes at least one character, so a loop over next comes to an end.
    m_pos = i;
    return true;
}
