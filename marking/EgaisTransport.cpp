// The EGAIS transport module's client and the readers of its answers.
#include "marking/EgaisTransport.h"

#include "core/kmZIPUnit.h"
#include "services/CurlTransfer.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace egaisTransport {
namespace {

const QString EgaisLogName = QStringLiteral("EgaisTransport");

// Always bypasses the DEBUG flag file, which is how failures get logged on every workstation. A
// completed exchange is logged with its status and whole body, a failed one with its error text
// alone.
void logExchange(const QString& Method, const QString& Url, const TEgaisReply& Reply, bool Always)
{
    if (!Always && !FlagFileExists(QStringLiteral("DEBUG")))
        return;
    QString line = Method + u' ' + Url + QStringLiteral(": ");
    if (Reply.Done)
        line += QString::number(Reply.Status) + u'\n' + QString::fromUtf8(Reply.Body);
    else
        line += Reply.Error;
    SaveToLog(EgaisLogName, line);
}

} // namespace
} // namespace egaisTransport

// ---- TEgaisTransport -------------------------------------------------------------------------------

TEgaisTransport::TEgaisTransport(const QString& BaseUrl)
    : FBaseUrl(BaseUrl.isEmpty() ? AppIniFile().GetEgaisUrl() : BaseUrl)
{
    // Strips repeated slashes too, so "host//" becomes "host" and Url() can join a path with
    // exactly one slash.
    while (FBaseUrl.endsWith(u'/'))
        FBaseUrl.chop(1);
}

QString TEgaisTransport::Url(const QString& Path) const
{
    // Addresses taken from the module's list are already complete, so they can be given to Get and
    // Delete unchanged. Otherwise "opt/out" and "/opt/out" both yield the same address.
    if (Path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || Path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return Path;
    return Path.startsWith(u'/') ? FBaseUrl + Path : FBaseUrl + u'/' + Path;
}

TEgaisReply TEgaisTransport::GetList() const
{
    return Get(QStringLiteral("/opt/out"));
}

TEgaisReply TEgaisTransport::Get(const QString& UrlOrPath) const
{
    return perform(QStringLiteral("GET"), UrlOrPath, QString(), QByteArray());
}

TEgaisReply TEgaisTransport::Delete(const QString& UrlOrPath) const
{
    return perform(QStringLiteral("DELETE"), UrlOrPath, QString(), QByteArray());
}

TEgaisReply TEgaisTransport::Upload(const QString& Path, const QString& FileName, const QByteArray& Xml) const
{
    return perform(QStringLiteral("POST"), Path, FileName, Xml);
}

bool TEgaisTransport::Deleted(const TEgaisReply& Reply)
{
    // Done alone is not enough: a 404 is a completed exchange, yet the document does not count as
    // deleted.
    return Reply.Done && Reply.Status >= 200 && Reply.Status < 300;
}

// The common path of GET, DELETE and POST. A transfer error is reported in the reply's Error with
// Done left false, so callers have to look at Done before Status or Body. FileName and Xml matter
// for POST only.
TEgaisReply TEgaisTransport::perform(const QString& Method, const QString& UrlOrPath, const QString& FileName,
                                     const QByteArray& Xml) const
{
    const QString url = Url(UrlOrPath);
    TEgaisReply reply;
    // Catches an empty or scheme-less base address before a transfer is set up. The early return
    // has to log for itself, since it skips the logging at the end.
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        reply.Error = QStringLiteral("Неверный адрес транспортного модуля: ") + url;
        egaisTransport::logExchange(Method, url, reply, true);
        return reply;
    }
    TCurlTransfer transfer;
    transfer.SetUrl(url);
    TCurlTimeouts timeouts;
    timeouts.ConnectMs = 10000;
    timeouts.StallSeconds = 0;
    // Widening before the multiplication keeps it out of int range limits: 60 seconds become 60000
    // ms, while an int product would overflow above 2147483 seconds.
    timeouts.TotalMs = qint64(FTimeoutSeconds) * 1000;
    transfer.SetTimeouts(timeouts);
    CURL* h = transfer.Handle();
    curl_mime* mime = nullptr;
    if (Method == QLatin1String("POST")) {
        mime = curl_mime_init(h);
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, "xml_file");
        // libcurl copies the names, the type and the data of a part, so the temporary from
        // toUtf8() may vanish right after the call.
        curl_mime_filename(part, FileName.toUtf8().constData());
        curl_mime_type(part, "Application/octet-string");
        curl_mime_data(part, Xml.constData(), size_t(Xml.size()));
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        // A header name with nothing after the colon tells libcurl to drop that header, so the
        // body is sent without waiting for a "100 Continue".
        transfer.SetList(CURLOPT_HTTPHEADER, {QByteArrayLiteral("Expect:")});
    } else if (Method == QLatin1String("DELETE")) {
        // Only the verb is replaced; GET needs no branch because it is libcurl's default.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
    }
    const TCurlResult result = transfer.Perform();
    // The form must live until Perform has returned. It is detached from the handle before it is
    // freed, so the handle keeps no pointer to released memory.
    if (mime) {
        curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);
        curl_mime_free(mime);
    }
    if (result.Ok()) {
        reply.Done = true;
        reply.Status = result.ResponseCode;
        reply.Body = transfer.TakeBody();
    } else {
        reply.Error = result.ErrorText;
    }
    egaisTransport::logExchange(Method, url, reply, !reply.Done);
    return reply;
}

// ---- Copies and archives -------------------------------------------------------------------------

QString SaveEgaisLogCopy(const QString& RelativeName, const QByteArray& Data)
{
    QString rel = RelativeName;
    // Backslashes are turned first, so that cleanPath below sees each folder step and can resolve
    // "..".
    rel.replace(u'\\', u'/');
    const QString base = QDir::cleanPath(GetAppLocalStateFolder() + QStringLiteral("Logs"));
    const QString file = QDir::cleanPath(base + u'/' + rel);
    // The test runs on the cleaned path and before any folder is made. A name such as "../x.xml"
    // resolves outside base and is refused; the slash after base also keeps out a sibling folder
    // whose name merely begins with "Logs".
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) || !file.startsWith(base + u'/'))
        throw Exception(QStringLiteral("Недопустимое имя файла журнала: ") + RelativeName);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw Exception(QStringLiteral("Не могу создать папку ") + QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves no half-written copy under the final name.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(Data) != Data.size() || !out.commit())
        throw Exception(QStringLiteral("Не могу записать файл ") + file);
    return file;
}

namespace egaisTransport {
namespace {

// A stored archive that is not a zip is refused rather than replaced or read as empty.
void checkPack(QBuffer& Zip)
{
    if (Zip.size() > 0 && ArchiveTypeBySignature(Zip) != atZip)
        throw Exception(QStringLiteral("Архив документов ЕГАИС поврежден (не zip-архив)"));
}

} // namespace
} // namespace egaisTransport

QByteArray EgaisPackAdd(const QByteArray& Zip, const QString& ItemName, const QByteArray& Data)
{
    // The buffer edits its byte array in place, so it works on a local copy and the caller's
    // archive stays unchanged. The buffer must be open before checkPack, which reads the
    // signature, and empty bytes pass that check as a new archive.
    QByteArray zipBytes = Zip;
    QBuffer zip(&zipBytes);
    zip.open(QIODevice::ReadWrite);
    egaisTransport::checkPack(zip);
    QByteArray dataBytes = Data;
    QBuffer source(&dataBytes);
    source.open(QIODevice::ReadOnly);
    ZipAddStream(zip, atZip, source, ItemName);
    zip.close();
    return zipBytes;
}

QByteArray EgaisPackItem(const QByteArray& Zip, const QString& ItemName)
{
    // No archive at all is treated like a missing item, not as an error.
    if (Zip.isEmpty())
        return {};
    QByteArray zipBytes = Zip;
    QBuffer zip(&zipBytes);
    zip.open(QIODevice::ReadOnly);
    egaisTransport::checkPack(zip);
    QByteArray out;
    QBuffer item(&out);
    item.open(QIODevice::WriteOnly);
    // An item that is not found gives empty bytes, the same as an item of zero length, so the
    // result alone does not tell the two apart.
    if (!ZipExtractSS(zip, item, ItemName, atZip))
        return {};
    return out;
}
