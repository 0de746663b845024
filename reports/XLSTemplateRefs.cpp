/*
 * Computes where the rows of a sheet land once its bands are repeated, and rewrites cell
 * references in formulas, area lists and sheet XML to match. TXRowMap does the arithmetic on
 * template row numbers; its bands have to be complete before text is shifted, since a band still
 * to come would move rows already written. ParseXlsRef and XlsRefText take a reference apart and
 * put it together again. ShiftXlsFormula scans a formula with them, while the ShiftXlsArea
 * functions and ShiftXlsTail work on attribute values found by regular expressions. Text that does
 * not parse as a reference is copied as it stands.
 */
#include "reports/XLSTemplateRefs_p.h"

#include <QRegularExpression>
#include <QStringList>

const TXBand* TXRowMap::BandOf(int Row) const
{
    for (const TXBand& b : Bands)
        if (Row >= b.First && Row <= b.Last)
            return &b;
    return nullptr;
}

// Counts the bands that end above Row, so a band never shifts its own rows. Rows 5..6 in 3 copies
// add (3 - 1) * 2 = 4 to row 7, and nothing to row 6.
int TXRowMap::Before(int Row) const
{
    int shift = 0;
    for (const TXBand& b : Bands)
        if (b.Last < Row)
            shift += (b.Copies - 1) * b.Height();
    return shift;
}

// With rows 5..6 in 3 copies, row 7 maps to 11. Row 6 maps to 6 by default, to 6 + 2 * 2 = 10 as a
// range end, and to 8 for a relative reference from copy 1.
int TXRowMap::Map(int Row, bool RangeEnd, bool Relative, const TXBand* Current, int Copy) const
{
    const TXBand* b = BandOf(Row);
    const int base = Row + Before(Row);
    if (!b)
        return base;
    // Tested before RangeEnd: a relative reference inside the band stays in its own copy even when
    // it ends an area.
    if (b == Current && Relative)
        return base + Copy * b->Height();
    if (RangeEnd)
        return base + (b->Copies - 1) * b->Height();
    return base;
}

// Matched text outside Group is kept, so an expression can carry context around the part it
// replaces; Group 0 replaces the whole match.
QString ReplaceXlsMatches(const QString& Text, const QRegularExpression& Re, int Group,
                          const std::function<QString(const QRegularExpressionMatch&)>& Replace)
{
    QString out;
    qsizetype at = 0;
    for (auto it = Re.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(Text).mid(at, m.capturedStart(Group) - at);
        out += Replace(m);
        at = m.capturedEnd(Group);
    }
    out += QStringView(Text).mid(at);
    return out;
}

QString XlsColumnName(int Col)
{
    QString name;
    // There is no zero digit, hence the c - 1. Col 27 starts with c = 28, which gives "B", then c
    // = 1, which gives "A": "AB".
    for (int c = Col + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Reads a reference at pos and leaves whatever follows it to the caller, who checks End.
std::optional<TXRef> ParseXlsRef(const QString& s, qsizetype pos)
{
    TXRef ref;
    qsizetype i = pos;
    if (i < s.size() && s[i] == u'$')
        ++i;
    const qsizetype letters = i;
    // A fourth letter is read only to tell that this is no column: a name such as "RATE1" is
    // refused.
    while (i < s.size() && i - letters < 4 && s[i].isLetter() && s[i].unicode() < 128)
        ++i;
    if (i == letters || i - letters > 3)
        return std::nullopt;
    ref.Col = s.mid(pos, i - pos);
    if (i < s.size() && s[i] == u'$') {
        ref.RowAbs = true;
        ++i;
    }
    const qsizetype digits = i;
    // Eight digits at most keep toInt from overflowing; the check below holds the row to the
    // sheet's 1048576.
    while (i < s.size() && s[i].isDigit() && i - digits < 8)
        ++i;
    if (i == digits)
        return std::nullopt;
    ref.Row = s.mid(digits, i - digits).toInt();
    if (ref.Row < 1 || ref.Row > 1048576)
        return std::nullopt;
    ref.End = i;
    return ref;
}

QString XlsRefText(const TXRef& Ref, int Row)
{
    return Ref.Col + (Ref.RowAbs ? QStringLiteral("$") : QString()) + QString::number(Row);
}

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\\';
}

// Moves the reference or area at i of f into out; false (nothing consumed) when none stands there.
bool shiftRefAt(const QString& f, qsizetype& i, QString& out, const TXRowMap& Map, bool Move, const TXBand* Current,
                int Copy)
{
    const qsizetype n = f.size();
    auto ref = ParseXlsRef(f, i);
    // "LOG10(" reads as column LOG, row 10 up to the bracket, and a sheet "Q1!" looks like a cell
    // too. The character after the reference decides.
    if (!ref || (ref->End < n && (isNameChar(f[ref->End]) || f[ref->End] == u'(' || f[ref->End] == u'!')))
        return false;
    // Without Move the reference is still consumed, so that the caller does not read it again as
    // one of its own sheet.
    out += Move ? XlsRefText(*ref, Map.Map(ref->Row, false, !ref->RowAbs, Current, Copy)) : f.mid(i, ref->End - i);
    i = ref->End;
    if (i + 1 < n && f[i] == u':') {
        if (auto end = ParseXlsRef(f, i + 1); end && (end->End == n || !isNameChar(f[end->End]))) {
            out += u':';
            // The end of an area stretches to the band's last copy unless it is a relative row of
            // the copy the formula stands in. With row 5 in 3 copies, C5:D5 in copy 1 becomes
            // C6:D6, but C$5:D$5 becomes C$5:D$7.
            const bool inOwnBand = Current && Map.BandOf(end->Row) == Current && !end->RowAbs;
            out += Move ? XlsRefText(*end, Map.Map(end->Row, !inOwnBand, !end->RowAbs, Current, Copy))
                        : f.mid(i + 1, end->End - i - 1);
            i = end->End;
        }
    }
    return true;
}

// What follows a sheet's name and "!": its reference, moved when the sheet is ours.
void sheetRef(const QString& f, qsizetype& i, QString& out, const TXRowMap& Map, bool Ours)
{
    // No band is passed: a reference that names its sheet does not follow the copy, even when the
    // formula stands in one.
    if (shiftRefAt(f, i, out, Map, Ours, nullptr, 0))
        return;
    while (i < f.size() && (f[i].isLetterOrNumber() || f[i] == u'$' || f[i] == u':' || f[i] == u'_'))
        out += f[i++];
}

} // namespace

QString ShiftXlsFormula(const QString& f, const TXRowMap& Map, const QString& SheetName, bool Own,
                        const TXBand* Current, int Copy)
{
    // Without bands no row moves, so the text is returned untouched.
    if (Map.Bands.empty())
        return f;
    QString out;
    out.reserve(f.size() + 8);
    const qsizetype n = f.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = f[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype start = i++;
            while (i < n) {
                if (f[i] == c) {
                    // A doubled quote is a quote inside the text, not its end.
                    if (i + 1 < n && f[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out += f.mid(start, i - start);
            if (c == u'\'' && i < n && f[i] == u'!') {
                // The slice drops the outer quotes, and the doubled ones become single: 'It''s' is
                // compared as It's.
                const QString name = f.mid(start + 1, i - start - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
                out += f[i++];
                sheetRef(f, i, out, Map, name.compare(SheetName, Qt::CaseInsensitive) == 0);
            }
            continue;
        }
        // What stands in brackets is copied up to the first "]", so a column title like A1 is not
        // moved; without a "]" the rest of the formula is copied.
        if (c == u'[') {
            const qsizetype close = f.indexOf(u']', i);
            const qsizetype end = close < 0 ? n : close + 1;
            out += f.mid(i, end - i);
            i = end;
            continue;
        }
        // A letter right after a name character starts no reference: in 1E5 the E follows a digit,
        // so the number stays whole.
        if ((c == u'$' || c.isLetter()) && (i == 0 || !isNameChar(f[i - 1]))) {
            if (shiftRefAt(f, i, out, Map, Own, Current, Copy))
                continue;
            // A name, a function or a sheet: copied whole.
            const qsizetype start = i;
            // Takes at least the character at i, so the scan moves on.
            while (i < n && (isNameChar(f[i]) || f[i] == u'$'))
                out += f[i++];
            if (i < n && f[i] == u'!') {
                const bool ours = f.mid(start, i - start).compare(SheetName, Qt::CaseInsensitive) == 0;
                out += f[i++];
                sheetRef(f, i, out, Map, ours);
            }
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Rows count as relative even with a "$", unlike in formulas. With row 5 in 3 copies, "A5:C5"
// becomes "A5:C7", or "A6:C6" for copy 1.
QString ShiftXlsAreas(const QString& Areas, const TXRowMap& Map, const TXBand* Current, int Copy)
{
    QStringList parts = Areas.split(u' ', Qt::SkipEmptyParts);
    for (QString& area : parts) {
        const qsizetype colon = area.indexOf(u':');
        const QString first = colon < 0 ? area : area.left(colon);
        auto a = ParseXlsRef(first, 0);
        if (!a || a->End != first.size())
            continue;
        QString mapped = XlsRefText(*a, Map.Map(a->Row, false, true, Current, Copy));
        if (colon >= 0) {
            const QString second = area.mid(colon + 1);
            auto b = ParseXlsRef(second, 0);
            // The part keeps its old text, since area is assigned only at the end.
            if (!b || b->End != second.size())
                continue;
            const bool inOwnBand = Current && Map.BandOf(b->Row) == Current;
            mapped += u':' + XlsRefText(*b, Map.Map(b->Row, !inOwnBand, true, Current, Copy));
        }
        area = mapped;
    }
    return parts.join(u' ');
}

QString ShiftXlsAreaAttributes(const QString& Text, const TXRowMap& Map)
{
    if (Map.Bands.empty())
        return Text;
    // Merged areas are ShiftXlsTail's.
    static const QRegularExpression attr(QStringLiteral("(?<!mergeCell)(\\s(?:ref|sqref)=\")([^\"]*)(\")"));
    return ReplaceXlsMatches(Text, attr, 2, [&](const QRegularExpressionMatch& m) { return ShiftXlsAreas(m.captured(2), Map); });
}

QString ShiftXlsTail(const QString& Text, const TXRowMap& Map)
{
    if (Map.Bands.empty())
        return Text;
    static const QRegularExpression merge(QStringLiteral("<((?:\\w+:)?)mergeCell\\s+ref=\"([^\"]*)\"\\s*/>"));
    int added = 0;
    QString out = ReplaceXlsMatches(Text, merge, 0, [&](const QRegularExpressionMatch& m) {
        const QString area = m.captured(2);
        const qsizetype colon = area.indexOf(u':');
        auto a = ParseXlsRef(area, 0);
        auto b = colon < 0 ? std::nullopt : ParseXlsRef(area, colon + 1);
        const TXBand* band = a && b ? Map.BandOf(a->Row) : nullptr;
        // Exactly one space before ref: the lookbehind in ShiftXlsAreaAttributes knows a merged
        // area by it, and would otherwise move it a second time.
        const QString element = u'<' + m.captured(1) + QStringLiteral("mergeCell ref=\"");
        // An area that is outside the bands or crosses a band's edge stays one area, moved or
        // stretched.
        if (!band || Map.BandOf(b->Row) != band)
            return element + ShiftXlsAreas(area, Map) + QStringLiteral("\"/>");
        QString copies;
        for (int k = 0; k < band->Copies; ++k)
            copies += element + ShiftXlsAreas(area, Map, band, k) + QStringLiteral("\"/>");
        added += band->Copies - 1;
        return copies;
    });
    out = ShiftXlsAreaAttributes(out, Map);
    // The count must agree with the elements written: 2 areas, one of them in a band of 3 copies,
    // give 2 + 2 = 4.
    if (added != 0) {
        static const QRegularExpression count(QStringLiteral("(<(?:\\w+:)?mergeCells\\s+count=\")(\\d+)(\")"));
        const QRegularExpressionMatch m = count.match(out);
        if (m.hasMatch())
            out.replace(m.capturedStart(2), m.capturedLength(2), QString::number(m.captured(2).toInt() + added));
    }
    return out;
}
