#include "core/kmStringUtilsLists.h"

#include "core/SysUtils.h"
#include "core/kmVariants.h"
#include "core/kmStringUtils_p.h"

#include <algorithm>
#include <vector>

using namespace kmStringUtilsPrivate;

namespace {

void trimAll(QStringList& items)
{
    for (QString& item : items)
        item = Trim(item);
}

QString joinQuoted(const QStringList& items, const QString& delimiter, const QString& quote)
{
    if (items.isEmpty())
        return QString();
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += delimiter;
        out += quote;
        out += items[i];
        out += quote;
    }
    return out;
}

bool sameText(const QString& a, const QString& b, bool ignoreCase)
{
    return ignoreCase ? QString::compare(a, b, Qt::CaseInsensitive) == 0 : a == b;
}

// "*" any run, "?" any one character, everything else itself.
bool wildcardMatch(QStringView mask, QStringView name)
{
    qsizetype m = 0, n = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

// One template of StrInTemplate against the prepared text S.
bool matchesTemplate(const QString& tmpl, const QString& s, QChar symb)
{
    const bool hasSymb = tmpl.contains(symb);
    QStringList pieces = tmpl.split(symb);
    if (pieces.size() > 7)
        pieces.resize(7); // what follows a seventh mark is ignored
    if (std::all_of(pieces.begin(), pieces.end(), [](const QString& p) { return p.isEmpty(); }))
        return false;
    if (!hasSymb && tmpl != s)
        return false;

    const QString& prefix = pieces.front();
    if (!prefix.isEmpty() && !s.startsWith(prefix))
        return false;

    if (pieces.size() > 1) {
        const QString& suffix = pieces.back();
        // From the right; whichever text runs out first ends the comparison successfully.
        for (qsizetype i = s.size() - 1, j = suffix.size() - 1; i >= 0 && j >= 0; --i, --j)
            if (s[i] != suffix[j])
                return false;
    }

    // Middle pieces: each one's first occurrence must lie after the previous one's and not at
    // the last character. An empty piece (two marks in a row) asks for nothing.
    qsizetype p = 1;
    bool anchored = !prefix.isEmpty();
    for (qsizetype k = 1; k + 1 < pieces.size(); ++k) {
        const QString& middle = pieces[k];
        if (middle.isEmpty())
            continue;
        const qsizetype q = s.indexOf(middle) + 1;
        if (q == 0 || q >= s.size())
            return false;
        if (!(q > p || (q == 1 && !anchored)))
            return false;
        p = q;
        anchored = true;
    }
    return true;
}

} // namespace

QStringList StringToArray(const QString& S, const QString& Separators, bool TrimItems)
{
    QStringList items;
    if (S.isEmpty())
        return items;
    if (Separators.isEmpty()) {
        items.append(S);
    } else {
        qsizetype start = 0;
        for (qsizetype i = 0; i < S.size(); ++i) {
            if (Separators.contains(S[i])) {
                items.append(S.mid(start, i - start));
                start = i + 1;
            }
        }
        items.append(S.mid(start));
    }
    if (TrimItems)
        trimAll(items);
    return items;
}

QStringList StringToArrayEx(const QString& S, const QStringList& Separators, bool TrimItems)
{
    QStringList items;
    if (S.isEmpty())
        return items;
    // Each separator in turn cuts the pieces the earlier ones left, so a later separator never
    // matches across an earlier cut.
    items.append(S);
    for (const QString& sep : Separators) {
        if (sep.isEmpty())
            continue;
        QStringList cut;
        for (const QString& piece : std::as_const(items))
            cut.append(piece.split(sep, Qt::KeepEmptyParts, Qt::CaseSensitive));
        items = std::move(cut);
    }
    if (TrimItems)
        trimAll(items);
    return items;
}

void StringToList(const QString& Str, TStrings& List, const QString& Separators, bool AddValues, bool TrimStrings)
{
    const QStringList items =
        StringToArray(Str, Separators.isEmpty() ? QStringLiteral(";") : Separators, TrimStrings);
    if (!AddValues && List.Count() > 0)
        List.Clear();
    List.AddStrings(items);
}

void StringToListEx(const QString& S, TStrings& List, const QStringList& Separators, bool TrimItems, bool AddValues)
{
    const QStringList items = StringToArrayEx(S, Separators, TrimItems);
    if (!AddValues && List.Count() > 0)
        List.Clear();
    List.AddStrings(items);
}

QList<int> StringToIntArray(const QString& S, const QString& Separators)
{
    QList<int> out;
    const QStringList items = StringToArray(S, Separators, false);
    out.reserve(items.size());
    for (const QString& item : items) {
        out.append(StrToIntDef(Trim(item), 0));
    }
    return out;
}

QList<qint64> StringToInt64Array(const QString& S, const QString& Separators)
{
    QList<qint64> out;
    const QStringList items = StringToArray(S, Separators, false);
    out.reserve(items.size());
    for (const QString& item : items)
        out.append(StrToInt64Def(Trim(item), 0));
    return out;
}

QVariantList StringToVariantArray(const QString& S, const QString& Separators)
{
    QVariantList out;
    const QStringList items = StringToArray(S, Separators, false);
    out.reserve(items.size());
    for (const QString& item : items)
        out.append(QVariant(item));
    return out;
}

QString StrArrayToString(const QStringList& Arr, const QString& Delimiter, const QString& QuoteWith)
{
    return joinQuoted(Arr, Delimiter, QuoteWith);
}

QString IntArrayToString(const QList<int>& Arr, const QString& Delimiter, const QString& QuoteWith)
{
    QStringList items;
    items.reserve(Arr.size());
    for (int v : Arr)
        items.append(QString::number(v));
    return joinQuoted(items, Delimiter, QuoteWith);
}

QString Int64ArrayToString(const QList<qint64>& Arr, const QString& Delimiter, const QString& QuoteWith)
{
    QStringList items;
    items.reserve(Arr.size());
    for (qint64 v : Arr)
        items.append(QString::number(v));
    return joinQuoted(items, Delimiter, QuoteWith);
}

QString ArrayToString(const QVariantList& Arr, const QString& Delimiter, const QString& QuoteWith)
{
    QStringList items;
    items.reserve(Arr.size());
    for (const QVariant& v : Arr)
        items.append(AsString(v));
    return joinQuoted(items, Delimiter, QuoteWith);
}

QString ListToString(const TStrings& List, const QString& Separator, const QString& QuoteWith)
{
    return joinQuoted(List.toStringList(), Separator, QuoteWith);
}

QString CheckStringValues(const QString& Value, const QString& Separator, const QString& SeparatorCheckValues,
                          const QString& QuoteValuesWith, bool TrimValues)
{
    return StrArrayToString(StringToArray(Value, SeparatorCheckValues, TrimValues), Separator, QuoteValuesWith);
}

QString GetSubstring(const QString& Value, int Index, const QString& Delimiter)
{
    if (Index < 1)
        return QString();
    if (Delimiter.isEmpty())
        return Index == 1 ? Value : QString();
    qsizetype start = 0;
    for (int part = 1; part < Index; ++part) {
        const qsizetype at = Value.indexOf(Delimiter, start);
        if (at < 0)
            return QString();
        start = at + Delimiter.size();
    }
    const qsizetype end = Value.indexOf(Delimiter, start);
    return end < 0 ? Value.mid(start) : Value.mid(start, end - start);
}

void SetSubstring(QString& StrValue, int Index, const QString& SubstrValue, const QString& Delimiter)
{
    if (Index < 1)
        return;
    QStringList parts = StringToArrayEx(StrValue, QStringList{Delimiter}, false);
    while (parts.size() < Index)
        parts.append(QString());
    parts[Index - 1] = SubstrValue;
    StrValue = parts.join(Delimiter);
}

QString SetSubstring1(const QString& StrValue, int Index, const QString& SubstrValue, const QString& Delimiter)
{
    QString out = StrValue;
    SetSubstring(out, Index, SubstrValue, Delimiter);
    return out;
}

QString SetListValue(const QString& S, const QString& Name, const QString& Value, const QString& Separator)
{
    const QString separator = Separator.isEmpty() ? QStringLiteral(";") : Separator;
    TStringList list;
    StringToList(S, list, separator);
    list.SetValues(Name, Value);
    return ListToString(list, separator);
}

void IncStr(QString& Value, const QString& AddValue, const QString& Delimiter)
{
    if (AddValue.isEmpty())
        return;
    if (!Value.isEmpty())
        Value += Delimiter;
    Value += AddValue;
}

bool AllStringsEmpty(const QStringList& Arr, bool TrimFirst)
{
    return std::all_of(Arr.begin(), Arr.end(), [TrimFirst](const QString& s) {
        return TrimFirst ? Trim(s).isEmpty() : s.isEmpty();
    });
}

bool AllPartsEmpty(const QString& S, const QString& Separators, bool TrimItems)
{
    return AllStringsEmpty(StringToArray(S, Separators, TrimItems), TrimItems);
}

int IndexOfStr(const QString& S, const QStringList& Values, bool IgnoreCase)
{
    for (qsizetype i = 0; i < Values.size(); ++i)
        if (sameText(Values[i], S, IgnoreCase))
            return int(i);
    return -1;
}

bool StrInArray(const QString& S, const QStringList& Values, bool IgnoreCase)
{
    return IndexOfStr(S, Values, IgnoreCase) >= 0;
}

bool StringInList(const QString& Value, const QString& ListValue, const QString& Separators, bool TrimStrings,
                  bool IgnoreCase)
{
    return StrInArray(Value, StringToArray(ListValue, Separators, TrimStrings), IgnoreCase);
}

bool StringInList1(const QString& Value, const QString& ListValue, const QStringList& Separators, bool TrimStrings,
                   bool IgnoreCase)
{
    return StrInArray(Value, StringToArrayEx(ListValue, Separators, TrimStrings), IgnoreCase);
}

int LastPos(const QString& Substr, const QString& SourceString)
{
    if (Substr.isEmpty())
        return 0;
    return int(SourceString.lastIndexOf(Substr)) + 1;
}

int CharIndexInText(QChar Ch, QStringView P)
{
    for (qsizetype i = 0; i < P.size() && !P[i].isNull(); ++i)
        if (P[i] == Ch)
            return int(i);
    return -1;
}

bool StrInTemplate(const QString& TempStr, const QString& pStr, bool CaseSensitive, QChar Symb, QChar Delimiter)
{
    QString s = Trim(pStr);
    if (s.isEmpty())
        return false;
    QString t = TempStr;
    if (!CaseSensitive) {
        s = UpperText(s);
        t = UpperText(t);
    }
    while (!t.isEmpty()) {
        const qsizetype at = Delimiter.isNull() ? -1 : t.indexOf(Delimiter);
        const QString current = at < 0 ? t : t.left(at);
        t = at < 0 ? QString() : t.mid(at + 1);
        if (matchesTemplate(Trim(current), s, Symb))
            return true;
    }
    return false;
}

bool StrInTemplateList(const TStrings& List, const QString& Str, bool CaseSensitive, QChar Symb)
{
    for (int i = 0; i < List.Count(); ++i)
        if (StrInTemplate(List[i], Str, CaseSensitive, Symb, QChar(0)))
            return true;
    return false;
}

bool NameMatchesMasks(const QString& Masks, const QString& Name, int Index)
{
    if (Masks == u"*")
        return true;
    const QStringView name = QStringView(Name).sliced(std::clamp<qsizetype>(Index - 1, 0, Name.size()));
    const QStringList masks = StringToArray(Masks, QStringLiteral(";"), false);
    return std::any_of(masks.begin(), masks.end(), [name](const QString& m) { return wildcardMatch(m, name); });
}

int LeveDist(const QString& Value1, const QString& Value2)
{
    const qsizetype m = Value1.size(), n = Value2.size();
    if (m == 0)
        return int(n);
    if (n == 0)
        return int(m);
    std::vector<int> prev(n + 1), cur(n + 1);
    for (qsizetype j = 0; j <= n; ++j)
        prev[j] = int(j);
    for (qsizetype i = 1; i <= m; ++i) {
        cur[0] = int(i);
        for (qsizetype j = 1; j <= n; ++j) {
            const int cost = Value1[i - 1] == Value2[j - 1] ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
        }
        std::swap(prev, cur);
    }
    return prev[n];
}

int LeveDist1(const QString& Value1, const QString& Value2)
{
    return LeveDist(Value1.left(199), Value2.left(199));
}
