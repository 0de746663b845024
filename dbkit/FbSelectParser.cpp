#include "dbkit/FbSelectParser.h"

#include "dbkit/FbSqlTokenizer.h"

#include <QStringList>

namespace {

enum class Tok { Ident, Quoted, String, Number, Param, Open, Close, Comma, Dot, Other };

struct Token
{
    Tok kind;
    qsizetype start;
    qsizetype end;
    QString upper;  // identifiers: upper-cased text
};

QList<Token> tokenize(const QString& s)
{
    QList<Token> out;
    TFbSqlTokenizer tokens(s);
    TFbSqlToken t;
    while (tokens.next(t)) {
        Tok kind = Tok::Other;
        switch (t.kind) {
        case TFbSqlTokenKind::Comment:
            continue;
        case TFbSqlTokenKind::Word: kind = Tok::Ident; break;
        case TFbSqlTokenKind::QuotedName: kind = Tok::Quoted; break;
        case TFbSqlTokenKind::String: kind = Tok::String; break;
        case TFbSqlTokenKind::Number: kind = Tok::Number; break;
        case TFbSqlTokenKind::Parameter: kind = Tok::Param; break;
        case TFbSqlTokenKind::Punct:
            if (t.isPunct(u'('))
                kind = Tok::Open;
            else if (t.isPunct(u')'))
                kind = Tok::Close;
            else if (t.isPunct(u','))
                kind = Tok::Comma;
            else if (t.isPunct(u'.'))
                kind = Tok::Dot;
            break;
        }
        out.append({kind, t.start, t.end, kind == Tok::Ident ? t.text.toString().toUpper() : QString()});
    }
    return out;
}

bool isKeyword(const Token& t, const char* word) { return t.kind == Tok::Ident && t.upper == QLatin1String(word); }

// Words that end an expression but are never an alias.
bool notAlias(const Token& t)
{
    static const QStringList words = {"END", "NULL", "TRUE", "FALSE", "UNKNOWN", "FROM", "DISTINCT", "ALL"};
    return t.kind == Tok::Ident && words.contains(t.upper);
}

QString nameOf(const QString& sql, const Token& t)
{
    const QString text = sql.mid(t.start, t.end - t.start);
    if (t.kind == Tok::Quoted)
        return text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return text;
}

TFbSelectColumn readColumn(const QString& sql, const QList<Token>& toks, int from, int to)
{
    TFbSelectColumn col;
    if (from >= to)
        return col;
    int exprEnd = to;  // exclusive token index
    const Token& last = toks[to - 1];
    const bool lastIsName = (last.kind == Tok::Ident && !notAlias(last)) || last.kind == Tok::Quoted;
    if (lastIsName && to - from >= 2) {
        const Token& before = toks[to - 2];
        if (isKeyword(before, "AS")) {
            col.name = nameOf(sql, last);
            exprEnd = to - 2;
        } else if (before.kind == Tok::Ident || before.kind == Tok::Quoted || before.kind == Tok::Close
                   || before.kind == Tok::String || before.kind == Tok::Number || before.kind == Tok::Param) {
            col.name = nameOf(sql, last);
            exprEnd = to - 1;
        }
    }
    if (exprEnd > from)
        col.expression = sql.mid(toks[from].start, toks[exprEnd - 1].end - toks[from].start).trimmed();
    if (col.name.isEmpty()) {
        // A plain column, qualified or not, is known by its own name.
        const int count = exprEnd - from;
        if (count == 1 && (toks[from].kind == Tok::Ident || toks[from].kind == Tok::Quoted))
            col.name = nameOf(sql, toks[from]);
        else if (count == 3 && toks[from + 1].kind == Tok::Dot
                 && (toks[from + 2].kind == Tok::Ident || toks[from + 2].kind == Tok::Quoted))
            col.name = nameOf(sql, toks[from + 2]);
    }
    return col;
}

} // namespace

TFbSelectParts FbParseSelect(const QString& sql)
{
    TFbSelectParts parts;
    const QList<Token> toks = tokenize(sql);
    // The main SELECT: the first at depth 0 (after a WITH list of named selects).
    int depth = 0;
    int select = -1;
    for (int i = 0; i < toks.size(); ++i) {
        if (toks[i].kind == Tok::Open)
            ++depth;
        else if (toks[i].kind == Tok::Close)
            --depth;
        else if (depth == 0 && isKeyword(toks[i], "SELECT")) {
            select = i;
            break;
        }
    }
    if (select < 0)
        return parts;
    int i = select + 1;
    // FIRST n / SKIP n / DISTINCT / ALL
    for (;;) {
        if (i < toks.size() && (isKeyword(toks[i], "FIRST") || isKeyword(toks[i], "SKIP"))) {
            ++i;
            if (i < toks.size() && toks[i].kind == Tok::Open) {
                int d = 0;
                for (; i < toks.size(); ++i) {
                    if (toks[i].kind == Tok::Open)
                        ++d;
                    else if (toks[i].kind == Tok::Close && --d == 0)
                        break;
                }
            }
            ++i;
            continue;
        }
        if (i < toks.size() && (isKeyword(toks[i], "DISTINCT") || isKeyword(toks[i], "ALL"))) {
            ++i;
            continue;
        }
        break;
    }
    const int fieldsFrom = i;
    int from = -1;
    depth = 0;
    int itemStart = fieldsFrom;
    for (; i < toks.size(); ++i) {
        if (toks[i].kind == Tok::Open) {
            ++depth;
        } else if (toks[i].kind == Tok::Close) {
            --depth;
        } else if (depth == 0 && toks[i].kind == Tok::Comma) {
            parts.columns << readColumn(sql, toks, itemStart, i);
            itemStart = i + 1;
        } else if (depth == 0 && isKeyword(toks[i], "FROM")) {
            from = i;
            break;
        }
    }
    const int fieldsTo = from < 0 ? int(toks.size()) : from;
    if (itemStart < fieldsTo)
        parts.columns << readColumn(sql, toks, itemStart, fieldsTo);
    parts.valid = true;
    if (fieldsFrom < fieldsTo) {
        parts.fieldsStart = toks[fieldsFrom].start;
        parts.fieldsLength = toks[fieldsTo - 1].end - parts.fieldsStart;
    }
    if (from < 0)
        return parts;
    // First source: name [ (arguments) ] [ AS ] [ alias ], or (derived table) [ AS ] alias.
    int j = from + 1;
    if (j < toks.size() && (toks[j].kind == Tok::Ident || toks[j].kind == Tok::Quoted)) {
        parts.mainTable = nameOf(sql, toks[j]);
        ++j;
    }
    if (j < toks.size() && toks[j].kind == Tok::Open) {
        int d = 0;
        for (; j < toks.size(); ++j) {
            if (toks[j].kind == Tok::Open)
                ++d;
            else if (toks[j].kind == Tok::Close && --d == 0)
                break;
        }
        ++j;
    }
    if (j < toks.size() && isKeyword(toks[j], "AS"))
        ++j;
    static const QStringList notAliases = {"WHERE", "JOIN", "LEFT", "RIGHT", "FULL", "INNER", "OUTER",
        "CROSS", "NATURAL", "GROUP", "ORDER", "HAVING", "PLAN", "UNION", "ROWS", "FOR", "WITH", "ON"};
    if (j < toks.size() && ((toks[j].kind == Tok::Ident && !notAliases.contains(toks[j].upper))
                            || toks[j].kind == Tok::Quoted))
        parts.mainAlias = nameOf(sql, toks[j]);
    return parts;
}
