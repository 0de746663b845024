// The offline module's status in words and its initialisation with an organisation's token, as
// the settings pages offer them.
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTCashUtils_p.h"

#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "gui/ShowLogUnitForms.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"

#include <QTimeZone>

namespace TGisMTCashUtils {

namespace {

// Makes a raw JSON value comparable: "Ready" in quotes becomes ready without them. The size test
// keeps a lone quote from being taken for both the opening and the closing one.
QString statusValue(const QString& Json)
{
    QString v = Json.trimmed();
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
        v = v.mid(1, v.size() - 2);
    return v.toLower();
}

// The value is a count of milliseconds since 1970, quoted or not. 1700000000999 is cut to
// 1700000000 s and shown as 14 November 2023, 22:13:20.
QString statusDate(const QString& Json)
{
    bool ok = false;
    const qint64 ms = statusValue(Json).toLongLong(&ok);
    // Text that is not a number counts as 0 and shows as 1 January 1970. The date and time parts
    // are then put into a plain value without the UTC mark, so formatting has no zone to convert
    // from.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(ok ? ms / 1000 : 0, QTimeZone::utc());
    // Shown in UTC, in the workstation's date format.
    return DateTimeToStr(QDateTime(at.date(), at.time()));
}

// Gives the explanation that follows the raw value, hence the leading " : ". The field name is
// matched without regard to case. An unknown name, or an unknown value of a field with fixed
// values, gives an empty string, and the line then shows just the name and the value.
QString statusWords(const QString& Name, const QString& Value)
{
    const QString name = Name.toLower(), v = statusValue(Value);
    if (name == u"lastupdate")
        return QStringLiteral(" : Последняя версия запуска одной из действующих репликаций: ") + statusDate(Value);
    if (name == u"lastsync")
        return QStringLiteral(" : Последняя синхронизация данных: ") + statusDate(Value);
    if (name == u"dbversion")
        return QStringLiteral(" : Версия базы \"черного списка\"");
    if (name == u"version")
        return QStringLiteral(" : Версия СПО \"Локальный модуль \"Честный знак\"");
    if (name == u"inst")
        return QStringLiteral(" : Идентификатор экземпляра СПО \"Локальный модуль \"Честный знак\"");
    if (name == u"name")
        return QStringLiteral(" : Наименование программного обеспечения");
    if (name == u"serviceurl")
        return QStringLiteral(" : Адрес сервиса");
    if (name == u"requiresdownload")
        return v == u"false" ? QStringLiteral(" : Загрузка БД не требуется.")
               : v == u"true" ? QStringLiteral(" : Системе требуется загрузка БД!")
                              : QString();
    // Each state the module may report has its own sentence. The final empty return keeps a state
    // not listed here visible through its raw value alone.
    if (name == u"status") {
        if (v == u"ready")
            return QStringLiteral(" : Сервер готов к работе.");
        if (v == u"not_configured")
            return QStringLiteral(" : Сервер не проинициализирован. Требуется запустить инициализацию сервера (доступно в "
                                  "настройках нашей программы).");
        if (v == u"initialization")
            return QStringLiteral(" : Сервер в процессе инициализации, ожидайте. Процедура может длиться до нескольких часов.");
        if (v == u"sync_error")
            return QStringLiteral(" : Сервер выдал ошибку. Обратитесь в техподдерку");
        if (v == u"failure")
            return QStringLiteral(" : Произошла внутренняя ошибка, при которой штатное и корректное функционирование "
                                  "невозможно");
        return QString();
    }
    if (name == u"replicationstatus")
        return QStringLiteral(" : Статус репликации");
    if (name == u"dbstate")
        return QStringLiteral(" : Статус");
    if (name == u"operationmode")
        return v == u"active" ? QStringLiteral(" : Тип режима обслуживания: штатный режим.")
               : v == u"service" ? QStringLiteral(" : Тип режима обслуживания: сервисный режим.")
                                 : QString();
    return QString();
}

} // namespace

// names and values are parallel lists: entry i of one belongs to entry i of the other, so
// OfflineCheckStatus has to fill them to equal length. A status of ready gives the name, the raw
// value and then the sentence from statusWords. The whole answer is added at the end, so fields
// without a wording can still be read.
QString OfflineCheckStatusText()
{
    QString source;
    QStringList names, values;
    OfflineCheckStatus(source, names, values);
    QStringList lines;
    for (qsizetype i = 0; i < names.size(); ++i)
        lines << names[i] + QStringLiteral(" : ") + values[i] + statusWords(names[i], values[i]);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\nСтрока ответа: ") + source;
}

// Errors from the request and from the display both end as a hint, so a caller needs no handler of
// its own.
void OfflineCheckStatusShow()
{
    try {
        QString text;
        {
            // The inner block destroys the wait object before the text is shown, so it covers just
            // the request. The text is declared outside in order to outlive it.
            const TWaitCursor wait;
            text = OfflineCheckStatusText();
        }
        ShowLogText(text, QStringLiteral("Проверка статуса оффлайн-сервера ЧЗ"));
    } catch (const std::exception& e) {
        CreateHintE(GisMTErrorText(e), QStringLiteral("Проверка статуса модуля Оффлайн ЧЗ"));
    }
}

// An organisation of 0 means nothing was chosen, and the dialog ends without a message. The choice
// is made before the try block, so a missing data module is thrown to the caller, while errors of
// the token or the initialisation become hints.
void OfflineInitDialog()
{
    const qint64 org = Internal::CashDM().Orgs().SelectOrg(
        TOrgType::atStorage, QString(), 0, QString(),
        QStringLiteral("Выберите организацию, чей токен требуется применить Оффлайн модуле ЧЗ"));
    if (org == 0)
        return;
    try {
        const QString answer = OfflineInit(GetToken(org));
        // An empty answer is reported as no errors; any other text is shown to the user as it
        // came.
        CreateHint(answer.isEmpty() ? QStringLiteral("Ошибок нет") : answer, QStringLiteral("Инициализация оффлайн-модуля"));
    } catch (const std::exception& e) {
        CreateHintE(GisMTErrorText(e), QStringLiteral("Инициализация оффлайн-модуля"));
    }
}

} // namespace TGisMTCashUtils
