// The registrar's answers: the code tables of a mark's errors and the reader of a request's status.
#include "mdlp/MDLPRRUtils.h"
#include "mdlp/MDLPUtilsUnit.h"

#include "core/SysUtils.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace TMDLPRRUtils {

// Turns a registrar's JSON answer into a TRRPollAnswer and translates the error codes of a mark
// into Russian text. ParseRRPollAnswer keeps the codes as numbers and does not call the two
// tables, so the text is looked up separately. An answer that lacks a required part raises EMDLP
// with the whole answer in the message.
QString GetRRDeviceErrorText(int Code)
{
    switch (Code) {
    case 1: return QStringLiteral("Нет связи с МБ РВ");
    case 2: return QStringLiteral("Ошибка МБ РВ");
    case 3: return QStringLiteral("Отсутствует МБ РВ");
    case 4: return QStringLiteral("Истек срок использования МБ РВ");
    case 5: return QStringLiteral("МБ РВ блокирован");
    case 6: return QStringLiteral("МБ РВ не функционален");
    case 7: return QStringLiteral("РВ не зарегистрирован");
    case 8: return QStringLiteral("Отсутствует связь с СЭ");
    default: return QString();
    }
}

// Codes outside 1 to 3 give an empty string, and that includes the 0 that the parser stores for a
// value it cannot read as a number.
QString GetRRFlcErrorText(int Code)
{
    switch (Code) {
    case 1: return QStringLiteral("Не допустимое значение идентификатора применения (GS AI) в КМ");
    case 2: return QStringLiteral("Не допустимые символы КМ");
    case 3: return QStringLiteral("Не допустимое количество символов в составе идентификатора применения (GS AI)");
    default: return QString();
    }
}

TRRPollAnswer ParseRRPollAnswer(const QString& Text)
{
    using TMDLPUtils::EMDLP;
    const QString unexpected = QStringLiteral("Неожиданный ответ от РВ: ");
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        throw EMDLP(unexpected + Text);
    // A missing key gives an undefined value, so isObject() refuses an absent results and one of
    // the wrong type alike.
    const QJsonValue results = doc.object().value(QStringLiteral("results"));
    if (!results.isObject())
        throw EMDLP(unexpected + QStringLiteral("не найден тэг results: ") + Text);
    const QJsonObject r = results.toObject();
    if (!r.contains(QStringLiteral("status")))
        throw EMDLP(unexpected + QStringLiteral("не найден тэг results.status: ") + Text);
    TRRPollAnswer answer;
    answer.Status = r.value(QStringLiteral("status")).toVariant().toString();
    // An unfinished request returns early with only Status filled in, so the caller must look at
    // it before using Marks.
    if (answer.Status == QLatin1String("wait") || answer.Status == QLatin1String("inProgress"))
        return answer;
    if (answer.Status == QLatin1String("error")) {
        const QJsonValue error = r.value(QStringLiteral("error"));
        if (!error.isObject())
            throw EMDLP(unexpected + QStringLiteral("не найден тэг results.error: ") + Text);
        if (!error.toObject().contains(QStringLiteral("code")))
            throw EMDLP(unexpected + QStringLiteral("не найден тэг results.error.code: ") + Text);
        if (!error.toObject().contains(QStringLiteral("description")))
            throw EMDLP(unexpected + QStringLiteral("не найден тэг results.error.description: ") + Text);
        answer.ErrorDescription = error.toObject().value(QStringLiteral("description")).toVariant().toString();
        return answer;
    }
    // A status other than the three handled above is taken as finished and must therefore carry
    // results.result.marks.
    const QJsonValue result = r.value(QStringLiteral("result"));
    if (!result.isObject())
        throw EMDLP(QStringLiteral("Не найден тэг results.result: ") + Text);
    const QJsonValue marks = result.toObject().value(QStringLiteral("marks"));
    if (!marks.isObject())
        throw EMDLP(QStringLiteral("Не найден тэг results.result.marks: ") + Text);
    const QJsonObject m = marks.toObject();
    // Marks are keyed 1, 2, 3 and so on, and reading stops at the first absent number: keys 1, 2
    // and 4 yield two marks. An empty object yields none.
    for (int pos = 1; m.contains(QString::number(pos)); ++pos) {
        const QJsonObject entry = m.value(QString::number(pos)).toObject();
        const QString where = QStringLiteral("Не найден тэг results.result.marks.") + QString::number(pos);
        if (!entry.contains(QStringLiteral("deviceError")))
            throw EMDLP(where + QStringLiteral(".deviceError: ") + Text);
        if (!entry.contains(QStringLiteral("flcError")))
            throw EMDLP(where + QStringLiteral(".flcError: ") + Text);
        // Going through text accepts both the number 5 and the string "5" as 5, while null or a
        // word becomes 0. The whole entry is kept as compact JSON beside the codes.
        answer.Marks.append({pos, StrToIntDef(entry.value(QStringLiteral("deviceError")).toVariant().toString(), 0),
                             StrToIntDef(entry.value(QStringLiteral("flcError")).toVariant().toString(), 0),
                             QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact))});
    }
    return answer;
}

} // namespace TMDLPRRUtils
