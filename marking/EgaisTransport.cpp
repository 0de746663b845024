// The EGAIS transport module's client and the readers of its answers.
#include "marking/EgaisTransport.h"

#include "core/kmZIPUnit.h"
#include "services/CurlTransfer.h"
#include "services/LogFileUnit.h"
#include "services/ShowLogUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString LogName = QStringLiteral("EgaisTransport");

void logExchange(const QString& Method, const QString& Url, const TEgaisReply& Reply, bool Always)
{
    if (!Always && !FlagFileExists(QStringLiteral("DEBUG")))
        return;
    QString line = Method + u' ' + Url + QStringLiteral(": ");
    if (Reply.Done)
        line += QString::number(Reply.Status) + u'\n' + QString::fromUtf8(Reply.Body);
    else
        line += Reply.Error;
    SaveToLog(LogName, line);
}

// The root of an XML text; a null element when it does not parse or has none.
QDomElement parseRoot(QDomDocument& Doc, const QByteArray& Xml)
{
    if (!Doc.setContent(Xml, QDomDocument::ParseOption::UseNamespaceProcessing))
        return {};
    return Doc.documentElement();
}

QString localName(const QDomElement& E)
{
    const QString name = E.localName().isEmpty() ? E.tagName() : E.localName();
    const qsizetype colon = name.indexOf(u':');
    return colon >= 0 ? name.mid(colon + 1) : name;
}

} // namespace

// ---- TEgaisTransport -------------------------------------------------------------------------------

TEgaisTransport::TEgaisTransport(const QString& BaseUrl)
    : FBaseUrl(BaseUrl.isEmpty() ? AppIniFile().GetEgaisUrl() : BaseUrl)
{
    while (FBaseUrl.endsWith(u'/'))
        FBaseUrl.chop(1);
}

QString TEgaisTransport::Url(const QString& Path) const
{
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
    return Reply.Done && Reply.Status >= 200 && Reply.Status < 300;
}

TEgaisReply TEgaisTransport::perform(const QString& Method, const QString& UrlOrPath, const QString& FileName,
                                     const QByteArray& Xml) const
{
    const QString url = Url(UrlOrPath);
    TEgaisReply reply;
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        reply.Error = QStringLiteral("Неверный адрес транспортного модуля: ") + url;
        logExchange(Method, url, reply, true);
        return reply;
    }
    TCurlTransfer transfer;
    transfer.SetUrl(url);
    TCurlTimeouts timeouts;
    timeouts.ConnectMs = 10000;
    timeouts.StallSeconds = 0;
    timeouts.TotalMs = qint64(FTimeoutSeconds) * 1000;
    transfer.SetTimeouts(timeouts);
    CURL* h = transfer.Handle();
    curl_mime* mime = nullptr;
    if (Method == QLatin1String("POST")) {
        mime = curl_mime_init(h);
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, "xml_file");
        curl_mime_filename(part, FileName.toUtf8().constData());
        curl_mime_type(part, "Application/octet-string");
        curl_mime_data(part, Xml.constData(), size_t(Xml.size()));
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        transfer.SetList(CURLOPT_HTTPHEADER, {QByteArrayLiteral("Expect:")});
    } else if (Method == QLatin1String("DELETE")) {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
    }
    const TCurlResult result = transfer.Perform();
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
    logExchange(Method, url, reply, !reply.Done);
    return reply;
}

// ---- The list ------------------------------------------------------------------------------------

TEgaisDocKind EgaisDocKind(const QString& Url)
{
    const QString u = Url.toUpper();
    static const std::pair<const char*, TEgaisDocKind> kinds[] = {
        {"/WAYBILL_V3/", TEgaisDocKind::WayBillV3},
        {"/WAYBILL_V4/", TEgaisDocKind::WayBillV4},
        {"/FORM2REGINFO/", TEgaisDocKind::Form2RegInfo},
        {"/TTNHISTORYF2REG/", TEgaisDocKind::TTNHistoryF2Reg},
        {"/TICKET/", TEgaisDocKind::Ticket},
        {"/REPLYRESTS_V2/", TEgaisDocKind::ReplyRestsV2},
        {"/REPLYRESTSSHOP_V2/", TEgaisDocKind::ReplyRestsShopV2},
        {"/REPLYBARCODE/", TEgaisDocKind::ReplyBarcode},
    };
    for (const auto& [mark, kind] : kinds) {
        if (u.contains(QLatin1String(mark)))
            return kind;
    }
    return TEgaisDocKind::Unknown;
}

QList<TEgaisListItem> TEgaisList::Urls() const
{
    QList<TEgaisListItem> out;
    for (const TEgaisListItem& item : Items) {
        if (item.IsUrl())
            out.append(item);
    }
    return out;
}

QString TEgaisList::ErrorText() const
{
    switch (State) {
    case NoRoot:
        return QStringLiteral("Полученные данные имеют формат (не определен ROOT)");
    case WrongRoot:
        return QStringLiteral("Полученные данные имеют неверный формат (имя ROOT = ") + RootName + u')';
    default:
        return QString();
    }
}

TEgaisList ParseEgaisList(const QByteArray& Xml)
{
    TEgaisList list;
    QDomDocument doc;
    const QDomElement root = parseRoot(doc, Xml);
    if (root.isNull())
        return list;
    list.RootName = localName(root);
    if (list.RootName.compare(QStringLiteral("A"), Qt::CaseInsensitive) != 0) {
        list.State = TEgaisList::WrongRoot;
        return list;
    }
    list.State = TEgaisList::Ok;
    // Every child, the last one included.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        TEgaisListItem item;
        item.Name = localName(e);
        item.Text = e.text().trimmed();
        const QDomNamedNodeMap attrs = e.attributes();
        for (int i = 0; i < attrs.count(); ++i) {
            const QDomAttr a = attrs.item(i).toAttr();
            const QString name = a.localName().isEmpty() ? a.name() : a.localName();
            if (name.toUpper() == QLatin1String("REPLYID")) {
                item.ReplyId = a.value().trimmed();
                break;
            }
        }
        list.Items.append(item);
    }
    return list;
}

QString EgaisNoDataText(const QString& BaseUrl)
{
    return QStringLiteral("Данные не получены, проверьте функциональность транспортного модуля по адресу: ") + BaseUrl;
}

// ---- The answer to an upload ---------------------------------------------------------------------

TEgaisUploadAnswer ParseEgaisUploadAnswer(const QByteArray& Answer)
{
    TEgaisUploadAnswer a;
    a.Text = QString::fromUtf8(Answer);
    QDomDocument doc;
    const QDomElement root = parseRoot(doc, Answer);
    if (root.isNull())
        return a;
    a.HasRoot = true;
    const QDomElement error = FindFirstElem(root, QStringLiteral("error"));
    a.HasError = !error.isNull();
    a.Error = error.text();
    const QDomElement url = FindFirstElem(root, QStringLiteral("url"));
    a.HasUrl = !url.isNull();
    a.Url = url.text().trimmed();
    const QDomElement sign = FindFirstElem(root, QStringLiteral("sign"));
    a.HasSign = !sign.isNull();
    a.Sign = sign.text().trimmed();
    return a;
}

QString CheckEgaisUploadAnswer(const TEgaisUploadAnswer& Answer, bool NeedSign)
{
    if (!Answer.HasRoot)
        throw EEgaisTransport(QStringLiteral("Ошибка: ") + Answer.Text);
    if (Answer.HasError)
        throw EEgaisTransport(QStringLiteral("UTM вернул ошибку: ") + Answer.Error);
    if (!Answer.HasUrl || (NeedSign && !Answer.HasSign))
        throw EEgaisTransport(QStringLiteral("Неожиданный ответ от транспортного модуля: ") + Answer.Text);
    return Answer.Url;
}

// ---- Copies and archives -------------------------------------------------------------------------

QString SaveEgaisLogCopy(const QString& RelativeName, const QByteArray& Data)
{
    QString rel = RelativeName;
    rel.replace(u'\\', u'/');
    const QString base = QDir::cleanPath(GetAppLocalDataFolder() + QStringLiteral("Logs"));
    const QString file = QDir::cleanPath(base + u'/' + rel);
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) || !file.startsWith(base + u'/'))
        throw Exception(QStringLiteral("Недопустимое имя файла журнала: ") + RelativeName);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw Exception(QStringLiteral("Не могу создать папку ") + QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(Data) != Data.size() || !out.commit())
        throw Exception(QStringLiteral("Не могу записать файл ") + file);
    return file;
}

QByteArray EgaisPackAdd(const QByteArray& Zip, const QString& ItemName, const QByteArray& Data)
{
    QByteArray zipBytes = Zip;
    QBuffer zip(&zipBytes);
    zip.open(QIODevice::ReadWrite);
    QByteArray dataBytes = Data;
    QBuffer source(&dataBytes);
    source.open(QIODevice::ReadOnly);
    ZipAddStream(zip, atZip, source, ItemName);
    zip.close();
    return zipBytes;
}

QByteArray EgaisPackItem(const QByteArray& Zip, const QString& ItemName)
{
    if (Zip.isEmpty())
        return {};
    QByteArray zipBytes = Zip;
    QBuffer zip(&zipBytes);
    zip.open(QIODevice::ReadOnly);
    QByteArray out;
    QBuffer item(&out);
    item.open(QIODevice::WriteOnly);
    if (!ZipExtractSS(zip, item, ItemName, atZip))
        return {};
    return out;
}
