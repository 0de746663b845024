#include "dbkit/FbSqlParams.h"

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The first words of the statement, upper-cased, skipping comments.
QStringList leadingWords(const QString& s, int count)
{
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && words.size() < count) {
        const qsizetype skipped = (s[i] == u'-' || s[i] == u'/') ? FbSkipSqlLiteral(s, i) : i;
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        if (!isIdentStart(s[i]))
            break;
        qsizetype j = i;
        while (j < n && isIdentChar(s[j]))
            ++j;
        words << s.mid(i, j - i).toUpper();
        i = j;
    }
    return words;
}

enum class Mode { All, BlockHeader, None };

Mode modeOf(const QString& sql)
{
    const QStringList w = leadingWords(sql, 4);
    if (w.size() >= 2 && w[0] == u"EXECUTE" && w[1] == u"BLOCK")
        return Mode::BlockHeader;
    if (w.isEmpty())
        return Mode::All;
    if (w[0] == u"CREATE" || w[0] == u"ALTER" || w[0] == u"RECREATE") {
        int k = 1;
        if (w.size() >= 3 && w[1] == u"OR" && w[2] == u"ALTER")
            k = 3;
        if (k < w.size()) {
            const QString& what = w[k];
            if (what == u"PROCEDURE" || what == u"TRIGGER" || what == u"FUNCTION"
                || what == u"PACKAGE")
                return Mode::None;
        }
    }
    return Mode::All;
}

} // namespace

qsizetype FbSkipSqlLiteral(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == u'\'' || c == u'"') {
        for (qsizetype j = i + 1; j < n; ++j) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        }
        return n;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const qsizetype eol = s.indexOf(u'\n', i);
        return eol < 0 ? n : eol + 1;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    if ((c == u'q' || c == u'Q') && i + 2 < n && s[i + 1] == u'\''
        && (i == 0 || !isIdentChar(s[i - 1]))) {
        QChar close = s[i + 2];
        if (close == u'(') close = u')';
        else if (close == u'[') close = u']';
        else if (close == u'{') close = u'}';
        else if (close == u'<') close = u'>';
        for (qsizetype j = i + 3; j + 1 < n; ++j) {
            if (s[j] == close && s[j + 1] == u'\'')
                return j + 2;
        }
        return n;
    }
    return i;
}


TFbParsedSql FbParseParams(const QString& sql)
{
    TFbParsedSql out;
    const Mode mode = modeOf(sql);
    if (mode == Mode::None) {
        out.sql = sql;
        return out;
    }
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    int depth = 0;
    bool inBody = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const qsizetype skipped = inBody ? i : FbSkipSqlLiteral(sql, i);
        if (inBody || skipped != i) {
            const qsizetype end = inBody ? n : skipped;
            out.sql += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (isIdentStart(c)) {
            qsizetype j = i;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            out.sql += word;
            if (mode == Mode::BlockHeader && depth == 0
                && word.compare(u"AS", Qt::CaseInsensitive) == 0)
                inBody = true;
            i = j;
            continue;
        } else if (c == u'?') {
            out.positions << int(out.names.size());
            out.names << QString();
            out.sql += c;
            ++i;
            continue;
        } else if (c == u':' && i + 1 < n && isIdentStart(sql[i + 1])
                   && !(i > 0 && (sql[i - 1] == u':' || isIdentChar(sql[i - 1])))) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int index = -1;
            for (int k = 0; k < out.names.size(); ++k) {
                if (!out.names[k].isEmpty()
                    && out.names[k].compare(name, Qt::CaseInsensitive) == 0) {
                    index = k;
                    break;
                }
            }
            if (index < 0) {
                index = int(out.names.size());
                out.names << name;
            }
            out.positions << index;
            out.sql += u'?';
            i = j;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}
