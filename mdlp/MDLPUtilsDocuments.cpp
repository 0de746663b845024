// Sending signed documents and fetching documents and tickets.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/kmStringUtilsCoding.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWeb.h"
#include "datamodule/DBMainUnit.h"
#include "mdlp/MDLPJsonWriter.h"
#include "services/kmCertificateEngineUnit.h"
#include "shell/IniUnit.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileDevice>
#include <QJsonDocument>
#include <QJsonObject>

namespace TMDLPUtils {

using Internal::CRLF;

namespace {

// Documents longer than this (in UTF-16 code units, before the placeholders are filled) are
// uploaded raw in three requests.
constexpr qsizetype MaxSmallDocument = 1000000;


// Fills the placeholders, signs the result and sends it in one request or three, returning the
// document_id. The order matters: the signature, the hash and the Base64 body are all made from
// the filled text, so nothing may change it after signing.
QString sendDocument(qint64 ID_ORG, const QString& DocData, const QDateTime& OPER_DT, TMyWait* WaitForm,
                     int Timeout)
{
    const int timeout = Timeout == 0 ? AppIniFile().GetMDLPTimeout() : Timeout;
    // An existing token is reused and a new one created only when there is none. It is needed
    // before the filling, because it also goes into the text in place of {SESSION_UI}.
    QString token = GetCurrentToken(ID_ORG);
    if (token.isEmpty())
        token = CreateToken(ID_ORG, WaitForm);
    const QString thumbPrint = Internal::ThumbPrint(ID_ORG);
    if (thumbPrint.isEmpty())
        throw EMDLP(QStringLiteral("Не указан отпечаток ключа сертификата для данного рабочего места (либо общий для всех "
                                   "рабочих мест в этой базе"));
    // Exactly 1000000 units still go in one request. The bytes sent can be far more: 900000
    // Cyrillic letters make 1800000 bytes in UTF-8 and 2400000 characters in Base64.
    const bool large = DocData.size() > MaxSmallDocument;

    QString filled = DocData;
    const QDateTime operDT = OPER_DT.isValid() ? OPER_DT : QDateTime::currentDateTime();
    filled.replace(QStringLiteral("{OPER_DT}"), DateTimeToUTCString(operDT, true));
    filled.replace(QStringLiteral("{SESSION_UI}"), token);
    filled.replace(QStringLiteral("{VERSION}"), GetVersion());
    const QVariant sysId =
        Internal::MDLPDM().QueryValue(QStringLiteral("select mdlp_sys_id from orgs where id = :id"), QVariantList{ID_ORG});
    // A missing identifier is replaced by an empty text, so the placeholder does not stay in the
    // document.
    filled.replace(QStringLiteral("{SYS_ID_ORG}"), sysId.isNull() ? QString() : sysId.toString());
    const QByteArray bytes = filled.toUtf8();

    TCertificateEngine engine(thumbPrint, -1);
    const QString sign = engine.EncryptData(filled);
    const QString requestId = CreateGUIDString(false);

    if (!large) {
        const QString body = TMDLPJsonWriter()
                                 .Add(QStringLiteral("document"), QString::fromLatin1(bytes.toBase64()))
                                 .Add(QStringLiteral("sign"), sign)
                                 .Add(QStringLiteral("request_id"), requestId)
                                 .Text();
        const QString answer = QueryData(ID_ORG, QStringLiteral("POST"), QStringLiteral("documents/send"), body, {},
                                         QStringLiteral("SENDDOCUMENT"), WaitForm, timeout, false, false);
        const QString id = GetJSONValue(answer, QStringLiteral("document_id"), false);
        if (id.isEmpty())
            throw EMDLP(QStringLiteral("Неожиданный ответ! \"document_id\" не найден:") + CRLF + answer);
        return id;
    }

    // The large upload has three steps: announce the signature and hash, put the text at the
    // returned link, then report completion. Each step needs the id or link from the first, so
    // both are checked before anything is uploaded.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper());
    const QString body = TMDLPJsonWriter()
                             .Add(QStringLiteral("sign"), sign)
                             .Add(QStringLiteral("hash_sum"), hash)
                             .Add(QStringLiteral("request_id"), requestId)
                             .Text();
    const QString answer = QueryData(ID_ORG, QStringLiteral("POST"), QStringLiteral("documents/send_large"), body, {},
                                     QStringLiteral("SENDDOCUMENT1"), WaitForm, timeout, false, false);
    const QString id = GetJSONValue(answer, QStringLiteral("document_id"), false);
    if (id.isEmpty())
        throw EMDLP(QStringLiteral("Неожиданный ответ! \"document_id\" не найден:") + CRLF + answer);
    const QString link = GetJSONValue(answer, QStringLiteral("link"), false);
    if (link.isEmpty())
        throw EMDLP(QStringLiteral("Неожиданный ответ! \"link\" не найден:") + CRLF + answer);
    QueryData(ID_ORG, QStringLiteral("PUT"), link, filled, {QStringLiteral("Content-Type: application/xml; charset=UTF-8")},
              QStringLiteral("SENDDOCUMENT2"), WaitForm, timeout, false, false);
    const QString finished = QueryData(ID_ORG, QStringLiteral("POST"), QStringLiteral("documents/send_finished"),
                                       TMDLPJsonWriter().Add(QStringLiteral("document_id"), id).Text(), {}, QString(),
                                       WaitForm, timeout, false, false);
    // The completion answer is only checked for having a request_id; its value is not compared
    // with the one sent.
    if (GetJSONValue(finished, QStringLiteral("request_id"), false).isEmpty())
        throw EMDLP(QStringLiteral("Неожиданный ответ! request_id не найден:") + CRLF + finished);
    return id;
}

// Succeeds only for a JSON object. Valid JSON of another kind, such as an array, gives false and
// leaves Object empty.
bool parseObject(const QString& Text, QJsonObject& Object)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
    Object = doc.object();
    return error.error == QJsonParseError::NoError && doc.isObject();
}

QString streamText(QIODevice& Stream)
{
    // Reads the whole content from the start and puts the position back, so the caller's stream
    // appears untouched. The device must be readable and seekable.
    const qint64 pos = Stream.pos();
    Stream.seek(0);
    const QString text = QString::fromUtf8(Stream.readAll());
    Stream.seek(pos);
    return text;
}

void emptyStream(QIODevice& Stream)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
        // Clearing the byte array does not move the buffer's position, so it is set back
        // explicitly; otherwise the next write would start beyond the end.
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(&Stream)) {
        file->resize(0);
        file->seek(0);
    } else {
        Stream.seek(0);
    }
}

} // namespace

QString SendDocument(qint64 ID_ORG, const QString& DocData, const QDateTime& OPER_DT, TMyWait* WaitForm,
                     int Timeout)
{
    return Internal::WithPrefix(QStringLiteral("Ошибка в MDLPSendDocument: "),
                                [&] { return sendDocument(ID_ORG, DocData, OPER_DT, WaitForm, Timeout); });
}

// Takes two requests: the first returns JSON with a link, the second reads the document from that
// link into ResultStream.
void GetDocument(qint64 ID_ORG, const QString& DocumentID, QIODevice& ResultStream, TMyWait* WaitForm,
                 int Timeout)
{
    Internal::WithPrefix(QStringLiteral("Ошибка в GetDocument: "), [&] {
        const int timeout = Timeout == 0 ? AppIniFile().GetMDLPTimeout() : Timeout;
        const QString answer = QueryData(ID_ORG, QStringLiteral("GET"), QStringLiteral("documents/download/") + DocumentID,
                                         QString(), {}, QStringLiteral("GETDOCUMENT"), WaitForm, timeout, false, false);
        QJsonObject o;
        if (!parseObject(answer, o))
            throw EMDLP(QStringLiteral("Неожиданный результат запроса документа: ") + CRLF + answer);
        if (!o.contains(QStringLiteral("link")))
            throw EMDLP(QStringLiteral("Неожиданный результат запроса документа (не найден link):") + CRLF + answer);
        // Comparing with the earlier size rather than with zero lets the stream hold data
        // beforehand: if it had 100 bytes and still has 100, nothing was received.
        const qint64 start = ResultStream.size();
        QueryData(ID_ORG, QStringLiteral("GET"), o.value(QStringLiteral("link")).toString(), QString(), ResultStream, {},
                  QStringLiteral("GETDOCUMENTDATA"), WaitForm, timeout, false, false);
        if (ResultStream.size() == start)
            throw EMDLP(QStringLiteral("Получены пустые данные!"));
    });
}

QString GetDocument(qint64 ID_ORG, const QString& DocumentID, TMyWait* WaitForm, int Timeout)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    GetDocument(ID_ORG, DocumentID, b, WaitForm, Timeout);
    return QString::fromUtf8(b.data());
}

// The first answer is written to ResultStream too and then read back as JSON, so the stream must
// be empty at the call and open for both reading and writing. On success it holds only the ticket.
void GetTicket(qint64 ID_ORG, const QString& DocumentID, QIODevice& ResultStream, TMyWait* WaitForm,
               int Timeout, bool WaitFor404)
{
    Internal::WithPrefix(QStringLiteral("Ошибка в GetTicket: "), [&] {
        const int timeout =
            Timeout == 0 ? qMax(AppIniFile().GetMDLPTicketTimeout(), AppIniFile().GetMDLPTimeout()) : Timeout;
        QueryData(ID_ORG, QStringLiteral("GET"), QStringLiteral("documents/") + DocumentID + QStringLiteral("/ticket"),
                  QString(), ResultStream, {}, QStringLiteral("GETTICKET"), WaitForm, timeout, false, WaitFor404);
        if (ResultStream.size() == 0)
            throw EMDLP(QStringLiteral("Получены пустые данные!"));
        const QString text = streamText(ResultStream);
        QJsonObject o;
        if (!parseObject(text, o))
            throw EMDLP(QStringLiteral("Неожиданный результат запроса документа: ") + CRLF + text);
        if (o.contains(QStringLiteral("link"))) {
            // The JSON with the link has to go first; otherwise it would stay in front of the
            // ticket, and the size check below could not detect an empty download.
            emptyStream(ResultStream);
            QueryData(ID_ORG, QStringLiteral("GET"), o.value(QStringLiteral("link")).toString(), QString(), ResultStream,
                      {}, QStringLiteral("GETDOCUMENTDATA"), WaitForm, timeout, false, false);
            if (ResultStream.size() == 0)
                throw EMDLP(QStringLiteral("Получены пустые данные!"));
            return;
        }
        // Going through QVariant turns a number or a boolean into text as well, where a plain
        // toString() would give an empty string.
        if (o.contains(QStringLiteral("error_description")))
            throw EMDLP(QStringLiteral("Вместо ссылки на тикет получен ответ с текстом ошибки:")
                        + o.value(QStringLiteral("error_description")).toVariant().toString());
        throw EMDLP(QStringLiteral("Вместо ссылки на тикет получен нераспознанный ответ:") + text);
    });
}

QString GetTicket(qint64 ID_ORG, const QString& DocumentID, TMyWait* WaitForm, int Timeout, bool WaitFor404)
{
    QBuffer b;
    // ReadWrite is required, because the stream overload reads the first answer back from this
    // buffer.
    b.open(QIODevice::ReadWrite);
    GetTicket(ID_ORG, DocumentID, b, WaitForm, Timeout, WaitFor404);
    return QString::fromUtf8(b.data());
}

} // namespace TMDLPUtils
