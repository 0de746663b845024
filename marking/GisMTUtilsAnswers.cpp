// The readers of the operator's answers about a document and about a box: no network, no
// database.
#include "marking/GisMTUtilsUnit.h"
#include "marking/GisMTUtils_p.h"

#include "core/kmStringUtilsConv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TGisMTUtils {

namespace {

// Reads two of the operator's JSON answers into records: the card of a document and the contents
// of a box. Both readers accept a bare object or an array with exactly one element, look for an
// operator error before they look for data, and turn values into text through Internal::JsonText.
// They differ in how they fail: ParseDocInfo throws, while ParseBoxInfo puts the reason into
// Info.ErrorMessage and returns. Mandatory members of a document go through requiredText, which
// throws when the member is absent but passes a JSON null on as the text "null".
QString requiredText(const QJsonObject& O, const char* Name, const QString& Answer)
{
    if (!O.contains(QLatin1String(Name)))
        throw EGISMT(QStringLiteral("Неожиданный ответ сервера (не найден ") + QLatin1String(Name)
                     + QStringLiteral("): \r\n") + Answer);
    return Internal::JsonText(O.value(QLatin1String(Name)));
}

// A non-array errors member: its text, nothing for null.
QString errorsText(const QJsonValue& V)
{
    const QString text = Internal::JsonText(V);
    // The comparison also catches a string member that holds the word null. An object comes back
    // as compact JSON.
    return text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ? QString() : text;
}

} // namespace

TDocInfoRec ParseDocInfo(const QString& Answer)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw EGISMT_LOGICAL(QStringLiteral("Неожиданный ответ сервера:\r\n") + Answer);
    QJsonValue element;
    if (doc.isArray()) {
        const QJsonArray a = doc.array();
        if (a.size() != 1)
            throw EGISMT(QStringLiteral("Неожиданные ответ сервера (размер массива = ") + QString::number(a.size())
                         + u')');
        element = a.first();
    } else {
        element = doc.object();
    }
    // This catches an array such as [5]; the other branch already yields an object, empty at
    // worst.
    if (!element.isObject())
        throw EGISMT_LOGICAL(QStringLiteral("Неожиданный ответ сервера:\r\n") + Answer);
    const QJsonObject o = element.toObject();
    QString operatorError;
    // Tested before the mandatory members, otherwise an error answer would be reported as a
    // missing number.
    if (Internal::OperatorError(o, operatorError))
        throw EGISMT(QStringLiteral("Сервер вернул ошибку: \r\n") + operatorError);
    TDocInfoRec r;
    r.Number = requiredText(o, "number", Answer);
    r.DT = StrToDateTimeProtected(requiredText(o, "docDate", Answer), QDateTime());
    r.DTReceived = StrToDateTimeProtected(requiredText(o, "receivedAt", Answer), QDateTime());
    r.TypeDoc = requiredText(o, "type", Answer);
    r.Status = requiredText(o, "status", Answer);
    r.SenderINN = requiredText(o, "senderInn", Answer);
    r.SenderName = requiredText(o, "senderName", Answer);
    r.ReceiverInn = requiredText(o, "receiverInn", Answer);
    r.ReceiverName = requiredText(o, "receiverName", Answer);
    r.InvoiceNumber = requiredText(o, "invoiceNumber", Answer);
    r.InvoiceDT = StrToDateTimeProtected(requiredText(o, "invoiceDate", Answer), QDateTime());
    r.RelatedDocID = requiredText(o, "relatedDocId", Answer);
    // JSON true and the string "true" both give true here; "True" or 1 gives false.
    r.IsInputDoc = requiredText(o, "input", Answer) == QLatin1String("true");
    if (o.contains(QLatin1String("body")))
        r.Body = Internal::JsonText(o.value(QLatin1String("body")));
    if (o.contains(QLatin1String("productGroup"))) {
        // An array arrives here as compact JSON, so ["milk"] becomes "milk" still in its quotes
        // after the first cut and bare milk after the second. A plain string has neither wrapper
        // and passes unchanged.
        QString g = Internal::JsonText(o.value(QLatin1String("productGroup"))).trimmed();
        if (g.startsWith(u'[') && g.endsWith(u']'))
            g = g.mid(1, g.size() - 2);
        if (g.size() >= 2 && g.startsWith(u'"') && g.endsWith(u'"'))
            g = g.mid(1, g.size() - 2);
        r.GroupCode = g;
    }
    if (o.contains(QLatin1String("eliminationReason")))
        r.EliminationReason = Internal::JsonText(o.value(QLatin1String("eliminationReason")));
    // commonErrors is read when errors is absent; an errors member holding null still wins and
    // leaves r.Errors empty.
    if (o.contains(QLatin1String("errors"))) {
        const QJsonValue errors = o.value(QLatin1String("errors"));
        if (errors.isArray()) {
            QStringList items;
            for (const QJsonValue& v : errors.toArray())
                items << Internal::JsonText(v);
            r.Errors = items.join(QStringLiteral(", "));
        } else {
            r.Errors = errorsText(errors);
        }
    } else if (o.contains(QLatin1String("commonErrors"))) {
        r.Errors = errorsText(o.value(QLatin1String("commonErrors")));
    }
    return r;
}

// Info must come in fresh, since ErrorMessage and DownArr are not cleared here. A failure midway
// leaves the members read so far in place, so a caller has to look at ErrorMessage before it uses
// the rest.
void ParseBoxInfo(const QString& Answer, TBoxInfo& Info)
{
    // Stored first so that the raw answer is at hand after a failure as well.
    Info.Info = Answer;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        Info.ErrorMessage = QStringLiteral("Ошибка парсинга");
        return;
    }
    QJsonValue element;
    if (doc.isArray()) {
        if (doc.array().size() != 1) {
            Info.ErrorMessage = QStringLiteral("Размер массива = ") + QString::number(doc.array().size())
                                + QStringLiteral(", должно быть 1");
            return;
        }
        element = doc.array().first();
    } else {
        element = doc.object();
    }
    // toObject gives an empty object for another type, so an answer like [5] ends below as a
    // missing cisInfo.
    const QJsonObject o = element.toObject();
    QString text;
    if (Internal::OperatorError(o, text)) {
        Info.ErrorMessage = text;
        return;
    }
    if (!o.contains(QLatin1String("cisInfo"))) {
        Info.ErrorMessage = QStringLiteral("Не найден cisInfo");
        return;
    }
    const QJsonObject info = o.value(QLatin1String("cisInfo")).toObject();
    if (!info.contains(QLatin1String("generalPackageType"))) {
        Info.ErrorMessage = QStringLiteral("Не найден generalPackageType");
        return;
    }
    Info.GeneralPackageType = Internal::JsonText(info.value(QLatin1String("generalPackageType")));
    if (!info.contains(QLatin1String("status"))) {
        Info.ErrorMessage = QStringLiteral("Не найден Status");
        return;
    }
    Info.Status = Internal::JsonText(info.value(QLatin1String("status")));
    if (!info.contains(QLatin1String("child"))) {
        Info.ErrorMessage = QStringLiteral("Не найден child");
        return;
    }
    const QJsonValue child = info.value(QLatin1String("child"));
    if (!child.isArray()) {
        Info.ErrorMessage = QStringLiteral("Неожиданный тип child");
        return;
    }
    const QJsonArray items = child.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Codes may come as strings or numbers. With ["a", null] the code a is already in DownArr
        // when element 1 is refused.
        if (!items[i].isString() && !items[i].isDouble()) {
            Info.ErrorMessage = QStringLiteral("Неожиданный тип элемента ") + QString::number(i)
                                + QStringLiteral(" в массиве \"child\"");
            return;
        }
        Info.DownArr << Internal::JsonText(items[i]);
    }
}

} // namespace TGisMTUtils
