/*
 * Gives scripts a URL download and a set of dial-up functions. The constructor registers a table
 * of declarations against one handler, and CallMethod converts the script arguments and forwards
 * them by upper-case name. The download streams a transfer's body straight into a file that
 * replaces the destination only at the very end.
 */
#include "scripting/modules/FsFuncUnitInternet.h"

#include "core/Variants.h"
#include "core/kmRAS.h"
#include "core/kmVariants.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "services/CurlTransfer.h"

#include <QSaveFile>

namespace {

const QString InternetCategory = QStringLiteral("Internet /Kimbra");

} // namespace

// An HTTP answer of 404 returns 404 and leaves an earlier DestinationFile untouched. Curl's own
// codes lie far below 400, so a caller can tell the two kinds apart.
int URLDownloadToFileSimple(const QString& URL, const QString& DestinationFile)
{
    // QSaveFile writes to a temporary file and renames it on commit. Each early return below
    // destroys it uncommitted, which discards the partial data.
    QSaveFile file(DestinationFile);
    if (!file.open(QIODevice::WriteOnly))
        return int(CURLE_WRITE_ERROR);
    TCurlTransfer transfer;
    transfer.SetUrl(URL);
    // Without this a redirect such as 302 would pass the status check, and its own body would be
    // saved as the file.
    curl_easy_setopt(transfer.Handle(), CURLOPT_FOLLOWLOCATION, 1L);
    // A short write, for instance on a full disk, returns false, so the transfer learns that the
    // data was not stored.
    transfer.SetBodyFunc([&file](const char* Data, size_t Size) { return file.write(Data, qint64(Size)) == qint64(Size); });
    const TCurlResult result = transfer.Perform();
    if (!result.Ok())
        return int(result.Code);
    // Only HTTP has statuses that are no success.
    if (result.ResponseCode >= 400 && URL.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return int(result.ResponseCode);
    // The rename can still fail after a complete transfer, and that counts as a write error too.
    return file.commit() ? 0 : int(CURLE_WRITE_ERROR);
}

TcallmethodclassInternet::TcallmethodclassInternet(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TcallmethodclassInternet::CallMethod);
    // The descriptions are Russian, so the table is decoded as UTF-8 when it is registered.
    const struct { const char* decl; const char* description; } items[] = {
        {"function URLDownloadToFileSimple( URL: string; DestinationFile: String): integer", "Сохранить URL в файл."},
        {"function RASCONNECTED: Boolean", "Проверяем, есть ли коннект"},
        {"procedure RASDisconnect", "Отключить все коннекты"},
        {"procedure RASRefreshPhonebook(Phonebook: tstrings)", "Получить список коннектов"},
        {"function HangUp(Connection: integer): Boolean", "Разорвать коннект с кодом Connection"},
        {"function ShellRasDial(Const EntryName: String; hwndOwner:integer): Boolean", "Приконнектиться"},
        {"procedure RASConnect(Const EntryName: String; hwndOwner:integer)", "Приконнектиться"},
        {"function RasGetConnection(ConStr: String): integer", "Получить код соединения"},
        {"function DeleteUrlCacheEntry(UrlName: string): BOOL",
         "Удаляет файл, связанный с именем источника, из кэша, если файл существует"},
    };
    for (const auto& item : items)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, InternetCategory, QString::fromUtf8(item.description));
}

QVariant TcallmethodclassInternet::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                              TfsMethodParams& Params)
{
    QVariant result = VarNull();
    if (ClassType)
        return result;
    // Connection and window handles are read as 64-bit numbers before the cast to their handle
    // types, and RasGetConnection returns its handle as 64-bit, so the value can go back into
    // HangUp.
    const TfsMethodParams& P = Params;
    if (MethodName == u"URLDOWNLOADTOFILESIMPLE")
        result = URLDownloadToFileSimple(AsString(P.Value(0)), AsString(P.Value(1)));
    else if (MethodName == u"RASCONNECTED")
        result = RASCONNECTED();
    else if (MethodName == u"RASDISCONNECT")
        RASDisconnect();
    else if (MethodName == u"RASREFRESHPHONEBOOK") {
        RASRefreshPhonebook(fs::paramOptional<TStringList>(P, 0));
    } else if (MethodName == u"HANGUP")
        result = HangUp(HRASCONN(AsInt64(P.Value(0))));
    else if (MethodName == u"SHELLRASDIAL")
        result = ShellRasDial(AsString(P.Value(0)), HWND(AsInt64(P.Value(1))));
    else if (MethodName == u"RASCONNECT")
        RASConnect(AsString(P.Value(0)), HWND(AsInt64(P.Value(1))));
    else if (MethodName == u"RASGETCONNECTION")
        result = qint64(RasGetConnection(AsString(P.Value(0))));
    else if (MethodName == u"DELETEURLCACHEENTRY")
        result = false; // no system-wide URL cache here
    // The procedures set nothing, so they arrive here with Null, as does an unknown name.
    return result;
}
