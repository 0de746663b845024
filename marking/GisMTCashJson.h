// The permissive-mode answers read from JSON: the host list of "cdn/info", a host's health answer,
// and the flattening of a check's answer into Name=Value lines. Pure functions over the answer's
// text; a text that breaks the expected form raises EGISMT or EGISMT_LOGICAL.
#ifndef MARKING_GISMTCASHJSON_H
#define MARKING_GISMTCASHJSON_H

#include <QByteArray>
#include <QString>
#include <QStringList>

class QJsonValue;

namespace TGisMTCashUtils {

// The hosts of a "cdn/info" answer in its order.
QStringList ParseHostList(const QString& Answer);

struct THealthAnswer
{
    int Code = 0;
    int AvgTime = 0;
    QString Description;
};
// A health answer; EGISMT_LOGICAL "В выражении JSON не найден элемент " for a missing member;
// false when the text is not a JSON object.
bool ParseHealthAnswer(const QString& Answer, THealthAnswer& Result);

// The members of Object as lines, then "marks_count" and "mark<i>.<member>" lines for the
// elements of its array ArrayName; NestedArrays: a member whose value is an array stands for its
// first element (the offline module's form). A member's value is its JSON text.
enum class TAnswerForm { Online, Offline, ESM };
// Adds the answer's lines to ResultList; raises EGISMT with ErrorText + answer + Where when the
// answer has not the form the route expects.
void FlattenCheckAnswer(const QString& Answer, TAnswerForm Form, QStringList& ResultList);

// The names of the members of a JSON object text in the order they stand (a repeated name once, at
// its first place); empty when the text is not an object. Nested values are skipped.
QStringList JsonMemberOrder(const QString& Text);

// The JSON text of a value as the result lines write it.
QString JsonValueText(const QJsonValue& Value);

} // namespace TGisMTCashUtils

#endif // MARKING_GISMTCASHJSON_H
