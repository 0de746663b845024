// The permissive mark checks: online on the best host, in the local offline module and in the
// local ESM module; the offline module's token, status and address; the operator's error texts.
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTCashUtils_p.h"
#include "marking/GisMTCashJson.h"

#include "services/GisMTUtilsCodes.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TGisMTCashUtils {

namespace {

// Adds the quotes without escaping, so the text must already have gone through CheckMarkData.
QString quoted(const QString& Text)
{
    return u'"' + Text + u'"';
}

// A JSON string of a value of ours (names and ids of the client information).
QString jsonString(const QString& Text)
{
    return JsonValueText(QJsonValue(Text));
}

// Judges by form alone: a trimmed length divisible by 4 and characters of the base64 alphabet,
// with inner blanks let through. A mark of 27 characters never passes, as 27 % 4 is 3.
bool readsAsBase64(const QString& Mark)
{
    const QString t = Mark.trimmed();
    if (t.isEmpty() || t.size() % 4 != 0)
        return false;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
                        || u == '/' || u == '=' || c.isSpace();
        if (!ok)
            return false;
    }
    return true;
}

// Brings a mark to a quoted base64 string. Text already in that form is kept, other text is
// encoded, so separators and quotes inside it need no JSON escaping: AB becomes "QUI=" with its
// quotes.
QString esmMark(const QString& Mark)
{
    QString m = Mark;
    if (!readsAsBase64(m)) {
        // The length must be tested before encoding, which changes it.
        if (m.size() == 27)
            m = TGisMTUtils::ExtractCIS(m);
        m = QString::fromLatin1(m.toUtf8().toBase64());
    }
    m = m.trimmed();
    if (!m.startsWith(u'"'))
        m.prepend(u'"');
    // The size test covers an empty mark: after the step above it is a single quote, which both
    // starts and ends with a quote yet still needs the closing one.
    if (m.size() < 2 || !m.endsWith(u'"'))
        m.append(u'"');
    return m;
}

// Expects items that already carry their quotes; it adds none.
QString cisList(const QStringList& Prepared)
{
    QStringList items;
    for (const QString& p : Prepared)
        items << QStringLiteral("{\"cis\": ") + p + u'}';
    return items.join(u',');
}

void debugLog(const char* Name, const QString& Answer)
{
    if (!FlagFileExists(QStringLiteral("DEBUG")))
        return;
    // The lock is shared with the other log writers of this module, such as the one in
    // OfflineCheckStatus, so their writes do not overlap.
    const QMutexLocker lock(&Internal::CashLock());
    TLogFile(QLatin1String(Name), false, 1000000).AddStr(Answer);
}

// Throws when the address or the login is missing, so callers take the header before they build or
// send a request.
QString offlineCredentials()
{
    const QString address = GetOfflineAddress();
    if (address.isEmpty())
        throw EGISMT(QStringLiteral("Не определен адрес оффлайн-модуля Честного Знака"));
    const QString login = GetOfflineLoginAndPassword();
    if (login.isEmpty())
        throw EGISMT(QStringLiteral("Не определены логин и пароль оффлайн-модуля Честного Знака"));
    return QStringLiteral("Authorization: Basic ") + QString::fromLatin1(login.toUtf8().toBase64());
}

// Runs a route; its failure is logged and raised again unchanged.
template <class F>
void route(F&& Work)
{
    try {
        Work();
    } catch (const std::exception& e) {
        WriteCashLog(QStringLiteral("Ошибка: ") + GisMTErrorText(e));
        // A bare throw keeps the exception's own type, so EGISMT_NO_HOSTS reaches the caller as
        // such and not as a general error.
        throw;
    }
}

// Puts a slash between address and tail when the address does not end in one. An empty address
// would become a bare path, which is why QueryMarkInfoESM tests for it first.
QString esmAddress(const QString& Tail)
{
    QString a = GetESMAddress();
    if (!a.endsWith(u'/'))
        a += u'/';
    return CheckHttpPrefix(a + Tail, true);
}

} // namespace

QString CheckMarkData(const QString& MarkValue)
{
    QString m = MarkValue.trimmed();
    m.replace(QChar(29), QStringLiteral("\\u001D"));
    m.replace(u'"', QStringLiteral("\\u0022"));
    return m;
}

// The code is the index into the table, so the order of the texts must not change. Code 0 gives an
// empty text; a code outside the table, such as 12 or -1, gives the number and a question mark.
QString GetErrorMessage(int ErrorCode)
{
    static const char* const texts[] = {
        "",
        "Ошибка валидации КМ",
        "КМ не содержит GTIN",
        "КМ не содержит серийный номер",
        "КМ содержит недопустимые символы",
        "Ошибка валидации крипто-подписи (формат крипто-подписи не соответствует типу КМ)",
        "Ошибка верификации крипто-подписи КМ (крипто-подпись не валидная)",
        "Ошибка верификации крипто-подписи КМ (крипто-ключ не валиден)",
        "КМ не прошел верификацию в стране эмитента",
        "Найденные AI в КМ не поддерживаются",
        "КМ не найден в ГИС МТ",
        "КМ не найден в трангране",
    };
    if (ErrorCode >= 0 && ErrorCode < int(std::size(texts)))
        return QString::fromUtf8(texts[ErrorCode]);
    return QString::number(ErrorCode) + QStringLiteral(" ? ");
}

QString GetESMCashID()
{
    return QStringLiteral("5D2A7C90-4E1B-4F63-8A27-B0C9D4E6F813");
}

QString GetESMClientToken()
{
    // Hashes the program's own file with SHA-256 once per run; later calls return the stored text.
    // A different executable file therefore gives its own token.
    static const QString token = [] {
        QFile exe(QCoreApplication::applicationFilePath());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (exe.open(QIODevice::ReadOnly))
            hash.addData(&exe);
        return QString::fromLatin1(hash.result().toBase64());
    }();
    return token;
}

QString OfflineAddressChecked()
{
    QString a = CheckHttpPrefix(GetOfflineAddress(), false);
    const qsizetype colon = a.lastIndexOf(u':');
    if (colon >= 0 && a.mid(colon + 1, 1) == QLatin1String("/"))
        a += QStringLiteral(":5995");
    return a;
}

// The arguments are tested before the network is touched, then the hosts are checked, and only
// then is one picked. The outputs are cleared first, so a failure leaves no entries of an earlier
// query.
void QueryMarkInfo(const QString& Token, const QStringList& MarkValues, QString& ResultSource, QStringList& ResultList)
{
    ResultSource.clear();
    ResultList.clear();
    route([&] {
        // 100 marks still pass; 101 are refused as a whole, not split.
        if (MarkValues.size() > 100)
            throw EGISMT(QStringLiteral("Слишком много элементов (") + QString::number(MarkValues.size())
                         + QStringLiteral(" в массиве запрашиваемых на сервере марок"));
        if (Token.isEmpty())
            throw EGISMT(QStringLiteral("Не найден или не указан токен для работы с онлайн-серверами"));
        CheckHosts(Token, false, false);
        QStringList prepared;
        prepared.reserve(MarkValues.size());
        // The caller's order is kept, because GisMTStoreMarkAnswers finds a code's answer by its
        // position.
        for (const QString& m : MarkValues)
            prepared << quoted(CheckMarkData(m));
        const QString host = GetBestHost();
        if (host.isEmpty())
            throw EGISMT_NO_HOSTS();
        // Added before the request, so the list names the host even when the request throws or
        // brings an empty answer.
        ResultList << QStringLiteral("Online=1") << QStringLiteral("Host=") + host;
        WriteCashLog(QStringLiteral("QueryMarkInfo: host: ") + host);
        ResultSource = HTTPMethod(Token, host, QStringLiteral("codes/check"),
                                  QStringLiteral("{\"codes\":[") + prepared.join(u',') + QStringLiteral("]}"));
        if (ResultSource.isEmpty())
            return;
        debugLog("GISMT_QueryMarkInfo", ResultSource);
        FlattenCheckAnswer(ResultSource, TAnswerForm::Online, ResultList);
    });
}

// Sends the marks to the local module without a host choice or an online token. An empty answer is
// no error here: the list then holds just the Offline entry.
void QueryMarkInfoOffline(const QStringList& MarkValues, QString& ResultSource, QStringList& ResultList)
{
    ResultSource.clear();
    ResultList.clear();
    route([&] {
        const QString basic = offlineCredentials();
        // AnalizeMarkResults reads this entry to pick its offline rules.
        ResultList << QStringLiteral("Offline=1");
        QStringList prepared;
        // The code is cut out of the raw mark first; escaping before that would lengthen the text
        // and shift its positions.
        for (const QString& m : MarkValues)
            prepared << quoted(CheckMarkData(TGisMTUtils::ExtractCIS(m)));
        const QString body = QStringLiteral("{\"cis_list\":[") + cisList(prepared) + QStringLiteral("]}");
        const QString address = OfflineAddressChecked() + QStringLiteral("/api/v2/cis/outCheck/");
        WriteCashLog(QStringLiteral("QueryMarkInfoOffline: host: ") + address + QStringLiteral(", postdata: ") + body);
        ResultSource = HTTPMethod(QStringLiteral("?"), QString(), address, body, {basic});
        WriteCashLog(QStringLiteral("QueryMarkInfoOffline: result: ") + ResultSource);
        if (!ResultSource.isEmpty())
            FlattenCheckAnswer(ResultSource, TAnswerForm::Offline, ResultList);
    });
}

void QueryMarkInfoESM(const QStringList& MarkValues, QString& ResultSource, QStringList& ResultList)
{
    ResultSource.clear();
    ResultList.clear();
    route([&] {
        if (GetESMAddress().isEmpty())
            throw EGISMT(QStringLiteral("Не определен адрес ESM-модуля (ТС ПИОТ)"));
        if (GetESMCashID().isEmpty())
            throw EGISMT(QStringLiteral("Не определен ID кассы в ESM (ТС ПИОТ)"));
        // With this entry AnalizeMarkResults does not ask for INST and VERSION.
        ResultList << QStringLiteral("ESM=1");
        QStringList prepared;
        for (const QString& m : MarkValues)
            prepared << esmMark(m);
        // The marks come quoted from esmMark, while the client values get their quotes and escapes
        // from jsonString.
        const QString body = QStringLiteral("{\"codes\":[") + cisList(prepared)
                             + QStringLiteral("],\"client_info\": {\"name\": ")
                             + jsonString(QStringLiteral("KIMBRA-Склад(Острел)")) + QStringLiteral(",\"version\": ")
                             + jsonString(QStringLiteral("6.2")) + QStringLiteral(",\"id\": ") + jsonString(GetESMCashID())
                             + QStringLiteral(",\"token\": ") + jsonString(GetESMClientToken()) + QStringLiteral("}}");
        const QString address = esmAddress(QStringLiteral("api/v3/codes/check"));
        WriteCashLog(QStringLiteral("QueryMarkInfoESM: host: ") + address + QStringLiteral(", postdata: ") + body);
        ResultSource = HTTPMethod(QStringLiteral("?"), QString(), address, body);
        debugLog("GISMT_QueryMarkInfoESM", ResultSource);
        FlattenCheckAnswer(ResultSource, TAnswerForm::ESM, ResultList);
    });
}

// Hands the token to the offline module and returns its raw answer, empty when there was none. An
// empty token is refused before the credentials are looked at.
QString OfflineInit(const QString& Token)
{
    QString answer;
    route([&] {
        if (Token.isEmpty())
            throw EGISMT(QStringLiteral("Токен не указан"));
        const QString basic = offlineCredentials();
        const QString address = OfflineAddressChecked() + QStringLiteral("/api/v2/init");
        // Logs the address alone, unlike the mark checks, because the body of this request carries
        // the token.
        WriteCashLog(QStringLiteral("OfflineInit: host: ") + address);
        answer = Internal::HTTPMethodSecret(QStringLiteral("?"), QString(), address,
                                            QStringLiteral("{\"token\": ") + jsonString(Token) + u'}', {basic}, Token);
        if (!answer.isEmpty())
            WriteCashLog(QStringLiteral("OfflineInit: ") + answer);
    });
    return answer;
}

// Fills two parallel lists, where a name and its value share an index. It does not run through
// route, so a failure is raised without a log entry from here.
void OfflineCheckStatus(QString& ResultSource, QStringList& ResultNames, QStringList& ResultValues)
{
    // Comes before the clearing, so missing credentials leave the caller's outputs untouched.
    const QString basic = offlineCredentials();
    ResultSource.clear();
    ResultNames.clear();
    ResultValues.clear();
    const QString address = OfflineAddressChecked() + QStringLiteral("/api/v2/status/");
    WriteCashLog(QStringLiteral("OfflineCheckStatus: host: ") + address);
    ResultSource = HTTPMethod(QStringLiteral("?"), QString(), address, QString(), {basic});
    if (ResultSource.isEmpty())
        return;
    {
        // The inner block releases the lock before the answer is parsed. Unlike debugLog, this
        // write does not depend on the DEBUG flag file.
        const QMutexLocker lock(&Internal::CashLock());
        TLogFile(QStringLiteral("GISMT_OfflineCheckStatus"), false, 1000000).AddStr(ResultSource);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(ResultSource.toUtf8());
    if (!doc.isObject())
        throw EGISMT(QStringLiteral("Неожиданный ответ на запрос статуса оффлайн-модуля: ") + ResultSource
                     + QStringLiteral(" (GisMTUtils.OfflineCheckStatus)"));
    // In the answer's order.
    const QJsonObject o = doc.object();
    // QJsonObject walks its keys in sorted order, so the order is read from the text:
    // {"b":1,"a":2} gives b, then a. The loop below appends keys that this reading did not list.
    QStringList names = JsonMemberOrder(ResultSource);
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!names.contains(it.key()))
            names << it.key();
    for (const QString& name : names) {
        // A name read from the text but absent from the parsed object is skipped in both lists,
        // which keeps them in step.
        if (!o.contains(name))
            continue;
        ResultNames << name;
        ResultValues << JsonValueText(o.value(name));
    }
}

// Returns a standard exception as text starting with "Ошибка: " instead of raising it, so callers
// get a string to show either way. Version 0 stands for 3, giving "api/v3/info".
QString ESMInfo(int Version)
{
    try {
        return HTTPMethod(QStringLiteral("?"), QString(),
                          esmAddress(QStringLiteral("api/v") + QString::number(Version == 0 ? 3 : Version)
                                     + QStringLiteral("/info")),
                          QStringLiteral("?"));
    } catch (const std::exception& e) {
        // Stays 0 in the text when the engine type cannot be read either.
        int engine = 0;
        try {
            engine = GetHTTPEngineType();
        } catch (...) {
            // The text still names the failure.
        }
        return QStringLiteral("Ошибка: ") + GisMTErrorText(e) + QStringLiteral(", HttpEngineType = ")
               + QString::number(engine);
    }
}

} // namespace TGisMTCashUtils
