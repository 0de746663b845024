#include "services/ShowLogUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsLists.h"

#include <QFile>
#include <exception>
#include <memory>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

namespace {

struct THTTPStatus
{
    int Code;
    const char* Name;
    const char* English;
    const char* Russian;
};

// The descriptions of the HTTP client's status constants (two blanks after the colon for 100).
const THTTPStatus HTTPStatuses[] = {
    {100, "HTTP_STATUS_CONTINUE", " The request can be continued.", "Запрос может быть продолжен."},
    {101, "HTTP_STATUS_SWITCH_PROTOCOLS", "The server has switched protocols in an upgrade header.",
     "Сервер сменил протокол по заголовку Upgrade."},
    {200, "HTTP_STATUS_OK", "The request completed successfully.", "Запрос успешно выполнен."},
    {201, "HTTP_STATUS_CREATED", "The request has been fulfilled and resulted in the creation of a new resource.",
     "Запрос выполнен, создан новый ресурс."},
    {202, "HTTP_STATUS_ACCEPTED", "The request has been accepted for processing, but the processing has not been completed.",
     "Запрос принят к обработке, но обработка ещё не завершена."},
    {203, "HTTP_STATUS_PARTIAL",
     "The returned meta information in the entity-header is not the definitive set available from the origin server.",
     "Полученные в заголовке метаданные не совпадают с полным набором исходного сервера."},
    {204, "HTTP_STATUS_NO_CONTENT", "The server has fulfilled the request, but there is no new information to send back.",
     "Сервер выполнил запрос, но новых данных в ответе нет."},
    {205, "HTTP_STATUS_RESET_CONTENT",
     "The request has been completed, and the client program should reset the document view that caused the request "
     "to be sent to allow the user to easily initiate another input action.",
     "Запрос выполнен; программе следует очистить форму, отправившую запрос, чтобы пользователь мог начать новый ввод."},
    {206, "HTTP_STATUS_PARTIAL_CONTENT", "The server has fulfilled the partial GET request for the resource.",
     "Сервер выполнил запрос части ресурса."},
    {207, "HTTP_STATUS_WEBDAV_MULTI_STATUS",
     "During a World Wide Web Distributed Authoring and Versioning (WebDAV) operation, this indicates multiple status "
     "codes for a single response. The response body contains Extensible Markup Language (XML) that describes the "
     "status codes. For more information, see HTTP Extensions for Distributed Authoring.",
     "Ответ операции WebDAV содержит несколько кодов состояния; они описаны в теле ответа в формате XML."},
    {300, "HTTP_STATUS_AMBIGUOUS", "The requested resource is available at one or more locations.",
     "Запрошенный ресурс доступен по нескольким адресам."},
    {301, "HTTP_STATUS_MOVED",
     "The requested resource has been assigned to a new permanent Uniform Resource Identifier (URI), and any future "
     "references to this resource should be done using one of the returned URIs.",
     "Запрошенный ресурс перемещён навсегда; дальше к нему следует обращаться по одному из возвращённых адресов."},
    {302, "HTTP_STATUS_REDIRECT", "The requested resource resides temporarily under a different URI.",
     "Запрошенный ресурс временно находится по другому адресу."},
    {303, "HTTP_STATUS_REDIRECT_METHOD",
     "The response to the request can be found under a different URI and should be retrieved using a GET HTTP verb "
     "on that resource.",
     "Ответ на запрос находится по другому адресу, его следует получить запросом GET."},
    {304, "HTTP_STATUS_NOT_MODIFIED", "The requested resource has not been modified.",
     "Запрошенный ресурс не изменился."},
    {305, "HTTP_STATUS_USE_PROXY", "The requested resource must be accessed through the proxy given by the location field.",
     "Запрошенный ресурс доступен только через прокси-сервер, указанный в ответе."},
    {307, "HTTP_STATUS_REDIRECT_KEEP_VERB", "The redirected request keeps the same HTTP verb. HTTP/1.1 behavior.",
     "Запрос перенаправлен по другому адресу с тем же методом HTTP."},
    {400, "HTTP_STATUS_BAD_REQUEST", "The request could not be processed by the server due to invalid syntax.",
     "Сервер не может обработать запрос: неверный синтаксис."},
    {401, "HTTP_STATUS_DENIED", "The requested resource requires user authentication.",
     "Для доступа к ресурсу нужна авторизация пользователя."},
    {402, "HTTP_STATUS_PAYMENT_REQ", "Not implemented in the HTTP protocol.",
     "Требуется оплата (в протоколе HTTP не используется)."},
    {403, "HTTP_STATUS_FORBIDDEN", "The server understood the request, but cannot fulfill it.",
     "Сервер понял запрос, но отказывается его выполнить."},
    {404, "HTTP_STATUS_NOT_FOUND", "The server has not found anything that matches the requested URI.",
     "Сервер не нашёл ничего по запрошенному адресу."},
    {405, "HTTP_STATUS_BAD_METHOD", "The HTTP verb used is not allowed.", "Метод HTTP не разрешён."},
    {406, "HTTP_STATUS_NONE_ACCEPTABLE", "No responses acceptable to the client were found.",
     "Нет ответа в виде, приемлемом для клиента."},
    {407, "HTTP_STATUS_PROXY_AUTH_REQ", "Proxy authentication required.", "Нужна авторизация на прокси-сервере."},
    {408, "HTTP_STATUS_REQUEST_TIMEOUT", "The server timed out waiting for the request.",
     "Истекло время ожидания запроса сервером."},
    {409, "HTTP_STATUS_CONFLICT",
     "The request could not be completed due to a conflict with the current state of the resource. The user should "
     "resubmit with more information.",
     "Запрос не выполнен из-за конфликта с текущим состоянием ресурса; повторите его с дополнительными сведениями."},
    {410, "HTTP_STATUS_GONE",
     "The requested resource is no longer available at the server, and no forwarding address is known.",
     "Запрошенный ресурс удалён с сервера, новый адрес неизвестен."},
    {411, "HTTP_STATUS_LENGTH_REQUIRED", "The server cannot accept the request without a defined content length.",
     "Сервер не принимает запрос без указания длины содержимого."},
    {412, "HTTP_STATUS_PRECOND_FAILED",
     "The precondition given in one or more of the request header fields evaluated to false when it was tested on "
     "the server.",
     "Условие в заголовках запроса не выполнено на сервере."},
    {413, "HTTP_STATUS_REQUEST_TOO_LARGE",
     "The server cannot process the request because the request entity is larger than the server is able to process.",
     "Сервер не может обработать запрос: слишком большой объём данных."},
    {414, "HTTP_STATUS_URI_TOO_LONG",
     "The server cannot service the request because the request URI is longer than the server can interpret.",
     "Сервер не может обработать запрос: слишком длинный адрес."},
    {415, "HTTP_STATUS_UNSUPPORTED_MEDIA",
     "The server cannot service the request because the entity of the request is in a format not supported by the "
     "requested resource for the requested method.",
     "Сервер не может обработать запрос: формат данных не поддерживается."},
    {449, "HTTP_STATUS_RETRY_WITH", "The request should be retried after doing the appropriate action.",
     "Запрос следует повторить после выполнения нужного действия."},
    {500, "HTTP_STATUS_SERVER_ERROR",
     "The server encountered an unexpected condition that prevented it from fulfilling the request.",
     "Внутренняя ошибка сервера: запрос не выполнен."},
    {501, "HTTP_STATUS_NOT_SUPPORTED", "The server does not support the functionality required to fulfill the request.",
     "Сервер не поддерживает действие, нужное для выполнения запроса."},
    {502, "HTTP_STATUS_BAD_GATEWAY",
     "The server, while acting as a gateway or proxy, received an invalid response from the upstream server it "
     "accessed in attempting to fulfill the request.",
     "Сервер, работая шлюзом или прокси, получил неверный ответ от следующего сервера."},
    {503, "HTTP_STATUS_SERVICE_UNAVAIL", "The service is temporarily overloaded.", "Сервис временно перегружен."},
    {504, "HTTP_STATUS_GATEWAY_TIMEOUT", "The request was timed out waiting for a gateway.",
     "Истекло время ожидания ответа от шлюза."},
    {505, "HTTP_STATUS_VERSION_NOT_SUP",
     "The server does not support the HTTP protocol version that was used in the request message.",
     "Сервер не поддерживает версию протокола HTTP, указанную в запросе."},
};

// The element's name without a namespace prefix.
QString XmlLocalName(const QDomElement& Elem)
{
    const QString local = Elem.localName();
    return local.isEmpty() ? Elem.tagName().section(u':', -1) : local;
}

bool XmlNameIs(const QDomElement& Elem, const QString& Name)
{
    return XmlLocalName(Elem).compare(Name, Qt::CaseInsensitive) == 0;
}

#if LIBXML_VERSION >= 21200
using TXmlErrorArg = const xmlError*;
#else
using TXmlErrorArg = xmlErrorPtr;
#endif

QString XmlErrorText(TXmlErrorArg Error)
{
    return Error && Error->message ? QString::fromUtf8(Error->message).trimmed() : QString();
}

// Keeps the first error a schema context reports; its warnings are no failures.
void KeepFirstXmlError(void* Data, TXmlErrorArg Error)
{
    auto* first = static_cast<QString*>(Data);
    if (first->isEmpty() && Error && Error->level >= XML_ERR_ERROR)
        *first = XmlErrorText(Error);
}

// Keeps the first message of a parser (a file that cannot be read is only a warning to it) in the
// text its _private points to.
void KeepFirstParserError(void* Parser, TXmlErrorArg Error)
{
    auto* first = static_cast<QString*>(static_cast<xmlParserCtxt*>(Parser)->_private);
    if (first->isEmpty())
        *first = XmlErrorText(Error);
}

struct TXmlDocFree { void operator()(xmlDoc* Doc) const { xmlFreeDoc(Doc); } };
struct TXmlParserFree { void operator()(xmlParserCtxt* Ctxt) const { xmlFreeParserCtxt(Ctxt); } };
struct TXmlSchemaParserFree { void operator()(xmlSchemaParserCtxt* Ctxt) const { xmlSchemaFreeParserCtxt(Ctxt); } };
struct TXmlSchemaFree { void operator()(xmlSchema* Schema) const { xmlSchemaFree(Schema); } };
struct TXmlValidFree { void operator()(xmlSchemaValidCtxt* Ctxt) const { xmlSchemaFreeValidCtxt(Ctxt); } };

// Reads a file into a tree; on failure Error gets the parser's reason.
std::unique_ptr<xmlDoc, TXmlDocFree> ReadXmlFile(const QString& FileName, QString& Error)
{
    static const bool initialised = (xmlInitParser(), true);
    Q_UNUSED(initialised)
    const std::unique_ptr<xmlParserCtxt, TXmlParserFree> parser(xmlNewParserCtxt());
    if (!parser)
        throw Exception(QStringLiteral("Недостаточно памяти"));
    Error.clear();
    parser->_private = &Error;
    parser->sax->serror = KeepFirstParserError;
    std::unique_ptr<xmlDoc, TXmlDocFree> doc(xmlCtxtReadFile(parser.get(), QFile::encodeName(FileName).constData(),
                                                             nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || !parser->wellFormed) {
        if (Error.isEmpty())
            Error = XmlErrorText(xmlCtxtGetLastError(parser.get()));
        doc.reset();
    }
    return doc;
}

} // namespace

QString HTTPStatusText(int Code, bool Russian)
{
    for (const THTTPStatus& s : HTTPStatuses)
        if (s.Code == Code)
            return Russian ? QString::fromUtf8(s.Russian)
                           : QString::fromLatin1(s.Name) + u':' + u' ' + QString::fromLatin1(s.English);
    return QString();
}

QDomElement FindFirstElem(const QDomElement& ParentElem, const QString& Name)
{
    if (ParentElem.isNull())
        return QDomElement();
    for (QDomElement e = ParentElem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (XmlNameIs(e, Name))
            return e;
    return QDomElement();
}

QDomElement FindNextElem(const QDomElement& LastElem)
{
    if (LastElem.isNull() || !LastElem.parentNode().isElement())
        return QDomElement();
    const QString name = XmlLocalName(LastElem);
    for (QDomElement e = LastElem.nextSiblingElement(); !e.isNull(); e = e.nextSiblingElement())
        if (XmlNameIs(e, name))
            return e;
    return QDomElement();
}

QDomElement FindFirstElemByPath(const QDomElement& ParentElem, const QString& FullPath, const QString& Separators)
{
    if (ParentElem.isNull() || FullPath.isEmpty())
        return QDomElement();
    TStringList names;
    StringToList(FullPath, names, Separators);
    QDomElement e = ParentElem;
    for (int i = 0; i < names.Count() && !e.isNull(); ++i)
        e = FindFirstElem(e, names[i]);
    return names.IsEmpty() ? QDomElement() : e;
}

QString ValidateXMLFileWithXSD(const QString& XMLFileName, const QString& XSDFileName)
{
    try {
        QString xsdError;
        const auto xsd = ReadXmlFile(XSDFileName, xsdError);
        if (!xsd)
            return QStringLiteral("Ошибка загрузки XSD: ") + xsdError;

        const std::unique_ptr<xmlSchemaParserCtxt, TXmlSchemaParserFree> schemaParser(xmlSchemaNewDocParserCtxt(xsd.get()));
        if (!schemaParser)
            throw Exception(QStringLiteral("Недостаточно памяти"));
        QString schemaError;
        xmlSchemaSetParserStructuredErrors(schemaParser.get(), KeepFirstXmlError, &schemaError);
        const std::unique_ptr<xmlSchema, TXmlSchemaFree> schema(xmlSchemaParse(schemaParser.get()));
        if (!schema)
            throw Exception(schemaError);

        QString xmlError;
        const auto xml = ReadXmlFile(XMLFileName, xmlError);
        if (!xml)
            return QStringLiteral("Ошибка загрузки XML: ") + xmlError;
        const std::unique_ptr<xmlSchemaValidCtxt, TXmlValidFree> validator(xmlSchemaNewValidCtxt(schema.get()));
        if (!validator)
            throw Exception(QStringLiteral("Недостаточно памяти"));
        QString validError;
        xmlSchemaSetValidStructuredErrors(validator.get(), KeepFirstXmlError, &validError);
        if (xmlSchemaValidateDoc(validator.get(), xml.get()) != 0)
            return QStringLiteral("Ошибка загрузки XML: ") + validError;
        return QString();
    } catch (const std::exception& e) {
        return QStringLiteral("Ошибка в процедуре ValidateXMLFileWithXSD: ") + ExceptionMessage(e);
    }
}
