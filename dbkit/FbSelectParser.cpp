/*
 * Finds and edits parts of a SELECT statement by scanning tokens and counting parentheses, with no
 * full grammar. Subselects, function arguments and named selects lie deeper than level 0 and are
 * passed over. Tokens carry offsets into the source, so results are cut from the caller's own text
 * and an edit leaves the rest as written. One path reads the column list and first source, which
 * the bracket expansion uses; another locates WHERE and ORDER BY for the getters and setters. Each
 * call scans its text anew, so no offsets outlive an edit.
 */
#include "dbkit/FbSelectParser.h"

#include "dbkit/FbSqlTokenizer.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

enum class Tok { Ident, Quoted, String, Number, Param, Open, Close, Comma, Dot, Other };

// The offsets are half-open and only fit the string that was tokenized; the text itself is not
// stored, so functions that need it take the SQL alongside the tokens.
struct Token
{
    Tok kind;
    qsizetype start;
    qsizetype end;
    // Left empty for the other kinds, so a quoted name such as "FROM" can never pass for a
    // keyword.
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
            // Goes on with the while loop, not just the switch: comments yield no token, so tests
            // on neighbouring tokens see straight across them.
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
    // Without END here, CASE WHEN A THEN B END would read as the expression CASE WHEN A THEN B
    // with the alias END.
    static const QStringList words = {"END", "NULL", "TRUE", "FALSE", "UNKNOWN", "FROM", "DISTINCT", "ALL"};
    return t.kind == Tok::Ident && words.contains(t.upper);
}

QString nameOf(const QString& sql, const Token& t)
{
    const QString text = sql.mid(t.start, t.end - t.start);
    // Outer quotes are dropped and doubled ones halved: "A""B" becomes A"B. Unquoted names keep
    // their case, so callers compare them without regard to it.
    if (t.kind == Tok::Quoted)
        return text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return text;
}

// Reads one list item from the token range [from, to). The alias is sought from the end backwards:
// T.A B gives the name B and the expression T.A, while A + B has an operator before its last name,
// so it gets no alias and its name stays empty.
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
        // With AS, both the word and the alias leave the expression; without it only the alias
        // does, and the token before must be able to end an expression. A dot cannot, so T.A is
        // not split.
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

// The alias of a source whose name ends before toks[j]: past the arguments of a procedure and an
// AS, a name that is not a keyword of the clauses around it; empty when there is none.
QString aliasAfterSource(const QString& sql, const QList<Token>& toks, int j)
{
    // Unquoted words that may directly follow a source. Without the list, FROM T WHERE would yield
    // the alias WHERE; a quoted name is accepted whatever it spells.
    static const QStringList notAliases = {"WHERE", "JOIN", "LEFT", "RIGHT", "FULL", "INNER", "OUTER", "CROSS",
        "NATURAL", "GROUP", "ORDER", "HAVING", "PLAN", "UNION", "ROWS", "FOR", "WITH", "ON", "USING", "WINDOW",
        "FETCH", "OFFSET"};
    if (j < toks.size() && toks[j].kind == Tok::Open) {
        // Stops on the parenthesis matching the first one, nested pairs included. If it is
        // missing, j runs past the end and the bounds checks below give an empty alias.
        for (int d = 0; j < toks.size(); ++j) {
            if (toks[j].kind == Tok::Open)
                ++d;
            else if (toks[j].kind == Tok::Close && --d == 0)
                break;
        }
        ++j;
    }
    if (j < toks.size() && isKeyword(toks[j], "AS"))
        ++j;
    if (j < toks.size() && ((toks[j].kind == Tok::Ident && !notAliases.contains(toks[j].upper))
                            || toks[j].kind == Tok::Quoted))
        return nameOf(sql, toks[j]);
    return QString();
}

} // namespace

// The result stays invalid when no SELECT stands outside parentheses. A select without FROM is
// still valid, with columns but no table or alias.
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
        // The count is one token or a parenthesized expression, and the loop takes the options in
        // any order: FIRST (5 + 1) SKIP 10 DISTINCT A leaves A as the first field.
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
    // Only level 0 counts: COALESCE(A, B), C makes two items, and the FROM inside EXTRACT(YEAR
    // FROM D) does not end the list.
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
    // The last item has no comma after it to trigger the read above. For an empty list nothing is
    // added.
    if (itemStart < fieldsTo)
        parts.columns << readColumn(sql, toks, itemStart, fieldsTo);
    parts.valid = true;
    // The range covers the field list alone, so FIRST, SKIP and DISTINCT lie outside it.
    if (fieldsFrom < fieldsTo) {
        parts.fieldsStart = toks[fieldsFrom].start;
        parts.fieldsLength = toks[fieldsTo - 1].end - parts.fieldsStart;
    }
    if (from < 0)
        return parts;
    // First source: name [ (arguments) ] [ AS ] [ alias ], or (derived table) [ AS ] alias.
    int j = from + 1;
    // For a derived table the token here is a parenthesis: the table name stays empty, and the
    // alias search skips the inner select just as it skips procedure arguments.
    if (j < toks.size() && (toks[j].kind == Tok::Ident || toks[j].kind == Tok::Quoted)) {
        parts.mainTable = nameOf(sql, toks[j]);
        ++j;
    }
    parts.mainAlias = aliasAfterSource(sql, toks, j);
    return parts;
}

namespace {

// Positions of the main select's clauses in the text.
struct TFbMainClauses
{
    qsizetype whereKeyword = -1;   // start of "where"
    qsizetype whereStart = -1;     // just after "where"
    qsizetype whereEnd = -1;       // where the condition ends
    qsizetype whereInsertAt = -1;  // where a new WHERE goes when there is none
    qsizetype orderKeyword = -1;   // start of "order" of "order by"
    qsizetype orderStart = -1;     // just after "by"
    qsizetype orderEnd = -1;       // where the list ends
    qsizetype orderInsertAt = -1;  // where a new ORDER BY goes when there is none
};

// On return both insertion points are set, and a clause that was found has its end set too, so
// callers need only test the start for -1.
TFbMainClauses findMainClauses(const QString& sql)
{
    static const QStringList whereEnders = {"GROUP", "HAVING", "PLAN", "ORDER", "ROWS", "UNION", "FOR",
                                            "WITH", "FETCH", "OFFSET", "WINDOW"};
    static const QStringList orderEnders = {"ROWS", "FOR", "WITH", "FETCH", "OFFSET"};
    TFbMainClauses r;
    const QList<Token> toks = tokenize(sql);
    qsizetype lastEnd = 0;  // end of the statement's last token (a trailing comment stays behind)
    int depth = 0;
    bool seenFrom = false;
    for (int i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind == Tok::Open)
            ++depth;
        else if (t.kind == Tok::Close)
            --depth;
        // Leaves before lastEnd moves, so a clause added at the end goes in front of the
        // semicolon.
        if (depth == 0 && t.kind == Tok::Other && sql[t.start] == u';')
            break;  // the statement ends here
        lastEnd = t.end;
        // A word glued to a number ("1from") is no keyword.
        if (t.kind != Tok::Ident || depth != 0 || (t.start > 0 && TFbSqlTokenizer::isWordChar(sql[t.start - 1])))
            continue;
        if (t.upper == u"FROM") {
            seenFrom = true;
            continue;
        }
        // Keeps the WITH that opens a list of named selects from being taken for the end of a
        // WHERE clause.
        if (!seenFrom)
            continue;
        // Once another clause or a UNION has set the insertion point, a later WHERE is not the
        // first select's. In "select A from T union select A from U where B = 1" no condition is
        // found, and a new one goes before the union.
        if (t.upper == u"WHERE" && r.whereKeyword < 0 && r.whereInsertAt < 0) {
            r.whereKeyword = t.start;
            r.whereStart = t.end;
            continue;
        }
        if (whereEnders.contains(t.upper)) {
            if (r.whereStart >= 0 && r.whereEnd < 0)
                r.whereEnd = t.start;
            if (r.whereInsertAt < 0)
                r.whereInsertAt = t.start;
        }
        if (t.upper == u"UNION") {
            // The sort of a union follows its last select.
            r.orderInsertAt = -1;
        } else if (t.upper == u"ORDER" && i + 1 < toks.size() && toks[i + 1].upper == u"BY" && r.orderKeyword < 0) {
            r.orderKeyword = t.start;
            r.orderStart = toks[i + 1].end;
            // BY is consumed here, so lastEnd must be moved by hand; otherwise a statement ending
            // in a bare "order by" would get an orderEnd before its orderStart.
            ++i;
            lastEnd = toks[i].end;
        } else if (orderEnders.contains(t.upper)) {
            if (r.orderStart >= 0 && r.orderEnd < 0)
                r.orderEnd = t.start;
            // A new sort has to precede these words, so the first of them after the last UNION
            // marks the place.
            if (r.orderInsertAt < 0)
                r.orderInsertAt = t.start;
        }
    }
    // A block comment at the end belongs to the last clause (the closing marker of a macro block).
    for (;;) {
        // Takes in any number of closed block comments separated only by white space. Line
        // comments, unclosed blocks and a semicolon stop it.
        qsizetype q = lastEnd;
        while (q < sql.size() && sql[q].isSpace())
            ++q;
        if (!QStringView(sql).mid(q).startsWith(u"/*"))
            break;
        const qsizetype close = sql.indexOf(QLatin1String("*/"), q + 2);
        if (close < 0)
            break;
        lastEnd = close + 2;
    }
    // A clause that no later keyword closed runs to the end of the statement.
    if (r.whereStart >= 0 && r.whereEnd < 0)
        r.whereEnd = lastEnd;
    if (r.whereInsertAt < 0)
        r.whereInsertAt = lastEnd;
    if (r.orderStart >= 0 && r.orderEnd < 0)
        r.orderEnd = lastEnd;
    if (r.orderInsertAt < 0)
        r.orderInsertAt = lastEnd;
    return r;
}

// Text with [from, to) replaced by Middle set off by blanks.
QString spliceClause(const QString& sql, qsizetype from, qsizetype to, const QString& middle)
{
    // The blanks keep words apart where the source had none: setting B = 2 in "where(A = 1)order
    // by A" gives "where B = 2 order by A".
    return sql.left(from) + u' ' + middle + u' ' + sql.mid(to);
}

// Sets one main clause: its text replaced, the clause dropped for an empty text, or the clause
// added at its insertion point when missing.
QString setMainClause(const QString& sql, int keyword, int start, int end, int insertAt, const QString& name,
                      const QString& text)
{
    const QString value = text.trimmed();
    // Dropping cuts from the keyword, replacing from just after it, so an existing keyword keeps
    // its spelling. Clearing a clause that is not there returns the text unchanged.
    if (start >= 0)
        return value.isEmpty() ? spliceClause(sql, keyword, end, QString()) : spliceClause(sql, start, end, value);
    return value.isEmpty() ? sql : spliceClause(sql, insertAt, insertAt, name + u' ' + value);
}

} // namespace

// An empty result means either no WHERE or one without a condition. Comments inside the clause are
// returned with it.
QString FbGetMainWhereClause(const QString& sql)
{
    const TFbMainClauses c = findMainClauses(sql);
    return c.whereStart < 0 ? QString() : sql.mid(c.whereStart, c.whereEnd - c.whereStart).trimmed();
}

// The condition comes without the word "where"; an empty one removes the clause. For "select A
// from T order by A" a new condition lands before "order by".
QString FbSetMainWhereClause(const QString& sql, const QString& where)
{
    const TFbMainClauses c = findMainClauses(sql);
    return setMainClause(sql, c.whereKeyword, c.whereStart, c.whereEnd, c.whereInsertAt, QStringLiteral("where"), where);
}

QString FbGetOrderClause(const QString& sql)
{
    const TFbMainClauses c = findMainClauses(sql);
    return c.orderStart < 0 ? QString() : sql.mid(c.orderStart, c.orderEnd - c.orderStart).trimmed();
}

// Takes the list without "order by". To set both clauses, pass the result of one setter to the
// other, since positions are found afresh in the text given.
QString FbSetOrderClause(const QString& sql, const QString& order)
{
    const TFbMainClauses c = findMainClauses(sql);
    return setMainClause(sql, c.orderKeyword, c.orderStart, c.orderEnd, c.orderInsertAt, QStringLiteral("order by"),
                         order);
}

// Searches the FROM clause outside parentheses and answers for the first match: in FROM T A JOIN T
// B, table T gives A. Empty means either that the table has no alias or that it was not found.
QString FbGetTableAlias(const QString& sql, const QString& table)
{
    const QList<Token> toks = tokenize(sql);
    const QString wanted = table.trimmed();
    int depth = 0;
    bool inFrom = false;
    for (int i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind == Tok::Open) {
            ++depth;
            continue;
        }
        if (t.kind == Tok::Close) {
            --depth;
            continue;
        }
        if (depth != 0)
            continue;
        if (isKeyword(t, "FROM")) {
            inFrom = true;
            continue;
        }
        if (!inFrom)
            continue;
        if (isKeyword(t, "WHERE") || isKeyword(t, "GROUP") || isKeyword(t, "ORDER") || isKeyword(t, "UNION")
            || isKeyword(t, "PLAN") || isKeyword(t, "HAVING"))
            break;
        // A source follows FROM, JOIN or a comma.
        const Token& before = toks[i - 1];
        // The previous token exists, because inFrom is set only after a FROM has been passed. The
        // test also keeps an alias spelled like the wanted table from matching, as in FROM X T
        // when T is sought.
        const bool source = isKeyword(before, "FROM") || isKeyword(before, "JOIN") || before.kind == Tok::Comma;
        if (!source || (t.kind != Tok::Ident && t.kind != Tok::Quoted))
            continue;
        if (nameOf(sql, t).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        return aliasAfterSource(sql, toks, i + 1);
    }
    return QString();
}

// Turns [Name] into the expression of the select's column of that name, or else into the name
// qualified by the main source. With "select T.ID, T.NAME N from TAB T", the conditions "[N] = 'x'
// and [CODE] = 2" become "T.NAME = 'x' and T.CODE = 2".
QString ExpandBracketFields(const QString& sql, const QString& conditions)
{
    const TFbSelectParts parts = FbParseSelect(sql);
    // The alias comes first because SQL hides a table's own name once it has an alias.
    const QString prefix = parts.mainAlias.isEmpty() ? parts.mainTable : parts.mainAlias;
    static const QRegularExpression bracketed(QStringLiteral("\\[([^\\]]*)\\]"));
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& m : bracketed.globalMatch(conditions)) {
        const QString name = m.captured(1).trimmed();
        QString expression = name;
        for (const TFbSelectColumn& column : parts.columns) {
            // A column whose expression opens with a parenthesis, such as a subselect, is not
            // substituted; the bracketed name itself is kept and goes on to the prefix test.
            if (column.name.compare(name, Qt::CaseInsensitive) == 0 && !column.expression.trimmed().startsWith(u'(')) {
                expression = column.expression.trimmed();
                break;
            }
        }
        // Only a bare identifier gets the prefix; qualified names, calls, calculations and quoted
        // names stay as they are.
        if (!expression.contains(u'.') && !prefix.isEmpty() && plainName.match(expression).hasMatch())
            expression = prefix + u'.' + expression;
        out += conditions.mid(last, m.capturedStart() - last) + expression;
        last = m.capturedEnd();
    }
    return out + conditions.mid(last);
}
