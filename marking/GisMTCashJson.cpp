/*
 * Turns the services' JSON text into host names, health figures and result lines, with no state
 * kept between calls. The answer parsers begin with parseObject, and each decides what a text that
 * is not an object means: false for a health answer, an exception for the others.
 * FlattenCheckAnswer picks the object and the array for its form and lets addMembers write the
 * lines, whose values come from JsonValueText. JsonMemberOrder scans the raw text itself, because
 * QJsonObject gives its members sorted by name.
 */
#include "marking/GisMTCashJson.h"

#include "marking/GisMTErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace TGisMTCashUtils {

namespace {

// Broken JSON and a top-level array both give an empty object with IsObject false. The flag is
// what tells them from a valid "{}".
QJsonObject parseObject(const QString& Answer, bool& IsObject)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(Answer.toUtf8(), &error);
    IsObject = error.error == QJsonParseError::NoError && doc.isObject();
    return IsObject ? doc.object() : QJsonObject();
}

// The text of a member read as an integer after trimming; 0 when it is not one.
int intText(const QJsonValue& Value)
{
    // toInt gives 0 for a number that is not whole, so 12.5 reads as 0.
    if (Value.isDouble())
        return Value.toInt();
    bool ok = false;
    const int v = JsonValueText(Value).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The tolerant Boolean of the callers: false for an empty text and the usual words of "no".
bool readsTrue(const QJsonValue& Value)
{
    QString t = JsonValueText(Value).trimmed();
    // JsonValueText leaves the quotes on a string; they are taken off so that the string "no"
    // matches NO just as a bare false matches FALSE. A word outside the list counts as true.
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
        t = t.mid(1, t.size() - 2).trimmed();
    static const QStringList falses = {QString(), QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("FALSE"),
                                       QStringLiteral("НЕТ"), QStringLiteral("ЛОЖЬ"), QStringLiteral("NO"),
                                       QStringLiteral("NONE"), QStringLiteral("NULL")};
    return !falses.contains(t.toUpper());
}

QString plainText(const QJsonValue& Value)
{
    return Value.isString() ? Value.toString() : JsonValueText(Value);
}

// With NestedArrays an array is replaced by the members of its first object, without the array's
// own name: prefix "mark0." and {"a":[{"x":1}]} give "mark0.x=1". An array that is empty or starts
// with something else adds no line. The inner call passes false, so deeper arrays are written as
// JSON text.
void addMembers(const QJsonObject& Object, const QString& Prefix, const QString& Skip, bool NestedArrays,
                QStringList& Lines)
{
    for (auto it = Object.begin(); it != Object.end(); ++it) {
        if (!Skip.isEmpty() && it.key() == Skip)
            continue;
        if (NestedArrays && it.value().isArray()) {
            const QJsonArray inner = it.value().toArray();
            if (!inner.isEmpty() && inner.first().isObject())
                addMembers(inner.first().toObject(), Prefix, QString(), false, Lines);
            continue;
        }
        Lines << Prefix + it.key() + u'=' + JsonValueText(it.value());
    }
}

} // namespace

// A QJsonDocument holds only an array or an object, so the value is wrapped in an array and the
// two brackets are cut off. Strings therefore keep their quotes and escapes.
QString JsonValueText(const QJsonValue& Value)
{
    const QByteArray json = QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QStringList JsonMemberOrder(const QString& Text)
{
    QStringList names;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    auto skipSpace = [&] {
        while (i < n && Text.at(i).isSpace())
            ++i;
    };
    // A string from its opening quote; the text between the quotes, escapes kept.
    auto readString = [&]() -> QString {
        const qsizetype start = ++i;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. This can carry i past the end, hence the qMin below.
        while (i < n && Text.at(i) != u'"')
            i += Text.at(i) == u'\\' ? 2 : 1;
        const QString s = Text.mid(start, qMin(i, n) - start);
        ++i;
        return s;
    };
    skipSpace();
    if (i >= n || Text.at(i) != u'{')
        return {};
    ++i;
    int depth = 1;
    bool expectKey = true;
    while (i < n && depth > 0) {
        skipSpace();
        if (i >= n)
            break;
        const QChar c = Text.at(i);
        if (c == u'"') {
            const QString s = readString();
            skipSpace();
            // A string is a member name only at the top level, where a key is due and a colon
            // follows. In {"a":{"b":1},"c":2} the names are a and c, as b stands at depth 2.
            if (depth == 1 && expectKey && i < n && Text.at(i) == u':') {
                // Parsing the name as a one-element array resolves its escapes, so differently
                // escaped spellings count as the same name.
                const QString name = QJsonDocument::fromJson(QByteArray("[\"") + s.toUtf8() + "\"]").array().first().toString();
                if (!names.contains(name))
                    names << name;
                expectKey = false;
            }
            // readString has already moved past the closing quote; the step at the loop's end
            // would skip a character.
            continue;
        }
        if (c == u'{' || c == u'[')
            ++depth;
        else if (c == u'}' || c == u']')
            --depth;
        else if (c == u',' && depth == 1)
            expectKey = true;
        ++i;
    }
    return names;
}

// One bad element rejects the whole answer. An empty array gives an empty list, and repeated hosts
// are kept.
QStringList ParseHostList(const QString& Answer)
{
    bool isObject = false;
    const QJsonObject o = parseObject(Answer, isObject);
    if (!isObject)
        throw EGISMT_LOGICAL(QStringLiteral("Не распознан ответ от сервера: ") + Answer);
    const QJsonValue hosts = o.value(QStringLiteral("hosts"));
    if (!hosts.isArray())
        throw EGISMT_LOGICAL(QStringLiteral("Неверный ответ от сервера: hosts не является массивом"));
    QStringList result;
    const QJsonArray list = hosts.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            throw EGISMT_LOGICAL(QStringLiteral("Неожиданный тип элемента ") + QString::number(i)
                                 + QStringLiteral(" в массиве HOSTS"));
        const QJsonObject e = list.at(i).toObject();
        if (!e.contains(QStringLiteral("host")))
            throw EGISMT_LOGICAL(QStringLiteral("В выражении JSON не найден элемент host"));
        const QString host = plainText(e.value(QStringLiteral("host")));
        if (host.isEmpty())
            throw EGISMT_LOGICAL(QStringLiteral("Неверное имя сервера в объекте host в элементе ") + QString::number(i)
                                 + QStringLiteral(" в массиве HOSTS"));
        result << host;
    }
    return result;
}

bool ParseHealthAnswer(const QString& Answer, THealthAnswer& Result)
{
    bool isObject = false;
    const QJsonObject o = parseObject(Answer, isObject);
    if (!isObject)
        return false;
    // All three members are checked before Result is written, so a false return or an exception
    // leaves it unchanged.
    for (const char* name : {"code", "description", "avgTimeMs"})
        if (!o.contains(QLatin1String(name)))
            throw EGISMT_LOGICAL(QStringLiteral("В выражении JSON не найден элемент ") + QLatin1String(name));
    Result.Code = intText(o.value(QStringLiteral("code")));
    Result.AvgTime = intText(o.value(QStringLiteral("avgTimeMs")));
    Result.Description = plainText(o.value(QStringLiteral("description")));
    return true;
}

void FlattenCheckAnswer(const QString& Answer, TAnswerForm Form, QStringList& ResultList)
{
    bool isObject = false;
    QJsonObject o = parseObject(Answer, isObject);
    const QString arrayName = Form == TAnswerForm::Offline ? QStringLiteral("results") : QStringLiteral("codes");
    if (Form == TAnswerForm::ESM) {
        const QJsonValue response = o.value(QStringLiteral("codesResponse"));
        if (!isObject || !response.isArray() || response.toArray().isEmpty() || !response.toArray().first().isObject())
            throw EGISMT(QStringLiteral("Неожиданный ответ на запрос данных по марке: ") + Answer
                         + QStringLiteral(" (GisMTUtils.QueryMarkInfoESM)"));
        // From here the inner object is treated like an online answer.
        o = response.toArray().first().toObject();
    } else if (!isObject) {
        if (Form == TAnswerForm::Offline)
            throw EGISMT(QStringLiteral("Неожиданный ответ на запрос марки в оффлайн-модуле: ") + Answer
                         + QStringLiteral(" (GisMTUtils.QueryMarkInfoOffline)"));
        throw EGISMT(QStringLiteral("Неожиданный ответ на запрос данных по марке: ") + Answer
                     + QStringLiteral(" (GisMTUtils.QueryMarkInfo)"));
    }
    // The marks array is left out here because its elements get their own prefixed lines below.
    addMembers(o, QString(), arrayName, false, ResultList);
    // The name is searched without regard to case, which value() cannot do. "Offline=1" is added
    // beside the member's own line, at most once.
    if (Form == TAnswerForm::ESM)
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key().compare(QLatin1String("isCheckedOffline"), Qt::CaseInsensitive) == 0 && readsTrue(it.value())) {
                ResultList << QStringLiteral("Offline=1");
                break;
            }
    const QJsonValue marks = o.value(arrayName);
    // An answer without the array gets no marks_count line, while an empty array gives
    // "marks_count=0".
    if (!marks.isArray())
        return;
    const QJsonArray list = marks.toArray();
    ResultList << QStringLiteral("marks_count=") + QString::number(list.size());
    // An element that is not an object is skipped but still counted, and the numbering keeps its
    // place: [{"a":1},5,{"a":2}] gives marks_count=3, mark0.a=1 and mark2.a=2.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).isObject())
            addMembers(list.at(i).toObject(), QStringLiteral("mark%1.").arg(i), QString(), Form == TAnswerForm::Offline,
                       ResultList);
}

} // namespace TGisMTCashUtils
