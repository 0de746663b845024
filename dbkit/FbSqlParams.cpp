/*
 * Turns named parameters into "?" markers and records which name each marker stands for. The
 * leading words of the statement first decide how much of it may hold parameters: all of it, only
 * the header of an EXECUTE BLOCK, or nothing. One pass over the tokens then copies the text
 * between parameters unchanged and fills the names and positions.
 */
#include "dbkit/FbSqlParams.h"

#include "dbkit/FbSqlTokenizer.h"

namespace {

// The first words of the statement, upper-cased, skipping comments.
QStringList leadingWords(const QString& s, int count)
{
    QStringList words;
    TFbSqlTokenizer tokens(s);
    TFbSqlToken t;
    while (words.size() < count && tokens.next(t)) {
        if (t.kind == TFbSqlTokenKind::Comment)
            continue;
        // Any other token ends the list, so a text that opens with a bracket yields no words and
        // modeOf answers All.
        if (t.kind != TFbSqlTokenKind::Word)
            break;
        words << t.text.toString().toUpper();
    }
    return words;
}

enum class Mode { All, BlockHeader, None };

Mode modeOf(const QString& sql)
{
    // Four words are enough to reach the object kind in the longest form, CREATE OR ALTER
    // PROCEDURE.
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

TFbParsedSql FbParseParams(const QString& sql)
{
    TFbParsedSql out;
    const Mode mode = modeOf(sql);
    if (mode == Mode::None) {
        out.sql = sql;
        return out;
    }
    out.sql.reserve(sql.size());
    // Bracket depth tells the AS before the block's body from one inside the header: in "execute
    // block (a int = cast(:x as int)) as begin" the first "as" is at depth 2 and the second at 0.
    int depth = 0;
    qsizetype copied = 0;
    TFbSqlTokenizer tokens(sql);
    TFbSqlToken t;
    while (tokens.next(t)) {
        if (t.isPunct(u'(')) {
            ++depth;
        } else if (t.isPunct(u')')) {
            --depth;
        } else if (t.kind == TFbSqlTokenKind::Word) {
            // The body of an EXECUTE BLOCK takes no parameters.
            if (mode == Mode::BlockHeader && depth == 0 && t.text.compare(u"AS", Qt::CaseInsensitive) == 0)
                break;
        } else if (t.isPunct(u'?')) {
            out.positions << int(out.names.size());
            out.names << QString();
        } else if (t.kind == TFbSqlTokenKind::Parameter) {
            const QStringView name = t.text.mid(1);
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
                out.names << name.toString();
            }
            // For "a = :ID or b = ? or c = :id" the names are "ID" and an empty one, and the
            // positions 0, 1, 0: the first spelling is kept.
            out.positions << index;
            out.sql += QStringView(sql).mid(copied, t.start - copied);
            out.sql += u'?';
            copied = t.end;
        }
    }
    // Copies what follows the last parameter, including the body of an EXECUTE BLOCK, where the
    // loop stopped early.
    out.sql += QStringView(sql).mid(copied);
    return out;
}
