// The client of the EGAIS transport module: the list of waiting documents ("/opt/out"), fetching
// and deleting one, and uploading a document as a multipart form with its file part "xml_file".
// Plain HTTP to the module's address ([egais] EgaisUrl of the workstation), one request at a time
// in the caller's thread. An exchange counts as done when it completes, whatever the HTTP status;
// the callers judge what they receive. Failed exchanges go to the log "EgaisTransport"; with the
// flag file DEBUG every request and answer does.
//
// The readers of the module's list and upload answer, the kinds of documents by address, the copies
// under the local data folder's "Logs/" and the items of a `packdata` archive live here as well.
#ifndef MARKING_EGAISTRANSPORT_H
#define MARKING_EGAISTRANSPORT_H

#include "core/Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

class EEgaisTransport : public Exception
{
public:
    using Exception::Exception;
};

// One exchange with the module.
struct TEgaisReply
{
    bool Done = false;   // the exchange completed (any HTTP status)
    long Status = 0;     // the HTTP status when done
    QByteArray Body;     // the answer's bytes
    QString Error;       // why it did not complete
};

class TEgaisTransport
{
public:
    // BaseUrl empty: the workstation setting [egais] EgaisUrl.
    explicit TEgaisTransport(const QString& BaseUrl = QString());

    // The module's address without a trailing "/".
    QString BaseUrl() const { return FBaseUrl; }
    // The address plus Path ("/opt/out"); a Path that is a full address is kept.
    QString Url(const QString& Path) const;
    // Seconds an exchange may take (default 60).
    void SetTimeout(int Seconds) { FTimeoutSeconds = Seconds; }

    // GET of "/opt/out".
    TEgaisReply GetList() const;
    // GET of a document's address (or a path of the module).
    TEgaisReply Get(const QString& UrlOrPath) const;
    // DELETE of a document's address; Done with a 2xx status only counts as deleted (Deleted()).
    TEgaisReply Delete(const QString& UrlOrPath) const;
    // POST of a multipart form: one part "xml_file", file name FileName ("@TTNAct1.xml"),
    // content type "Application/octet-string", holding Xml.
    TEgaisReply Upload(const QString& Path, const QString& FileName, const QByteArray& Xml) const;

    // True when a delete reply means the document left the module.
    static bool Deleted(const TEgaisReply& Reply);

private:
    TEgaisReply perform(const QString& Method, const QString& UrlOrPath, const QString& FileName,
                        const QByteArray& Xml) const;

    QString FBaseUrl;
    int FTimeoutSeconds = 60;
};

// ---- The list of waiting documents -------------------------------------------------------------

// Kinds of documents by their address.
enum class TEgaisDocKind
{
    Unknown,
    WayBillV3,
    WayBillV4,
    Form2RegInfo,
    TTNHistoryF2Reg,
    Ticket,
    ReplyRestsV2,
    ReplyRestsShopV2,
    ReplyBarcode
};

// The kind read from the address upper-cased ("/WAYBILL_V3/" ...).
TEgaisDocKind EgaisDocKind(const QString& Url);

// One child of the list's root.
struct TEgaisListItem
{
    QString Name;     // the element's local name ("url", "ver")
    QString Text;     // its text: the document's address for a "url"
    QString ReplyId;  // the "REPLYID" attribute (first attribute of that name), empty without one
    bool IsUrl() const { return Name.compare(QStringLiteral("url"), Qt::CaseInsensitive) == 0; }
    TEgaisDocKind Kind() const { return IsUrl() ? EgaisDocKind(Text) : TEgaisDocKind::Unknown; }
};

struct TEgaisList
{
    enum TState { Ok, NoRoot, WrongRoot };
    TState State = NoRoot;
    QString RootName;             // local name of the root element
    QList<TEgaisListItem> Items;  // every child element of the root, in document order

    // The "url" children only.
    QList<TEgaisListItem> Urls() const;
    // For NoRoot "Полученные данные имеют формат (не определен ROOT)", for WrongRoot
    // "Полученные данные имеют неверный формат (имя ROOT = " + root + ")"; empty when Ok.
    QString ErrorText() const;
};

// Reads the module's answer to "/opt/out"; never throws. Root "A" (case-insensitive) is Ok.
TEgaisList ParseEgaisList(const QByteArray& Xml);

// "Данные не получены, проверьте функциональность транспортного модуля по адресу: " + address.
QString EgaisNoDataText(const QString& BaseUrl);

// ---- The answer to an upload -------------------------------------------------------------------

struct TEgaisUploadAnswer
{
    bool HasRoot = false;
    bool HasError = false;
    QString Error;   // text of the "error" child
    bool HasUrl = false;
    QString Url;     // text of "url": the transport identifier
    bool HasSign = false;
    QString Sign;    // text of "sign"
    QString Text;    // the whole answer decoded from UTF-8
};

// Reads the answer; never throws.
TEgaisUploadAnswer ParseEgaisUploadAnswer(const QByteArray& Answer);
// The transport identifier of an accepted document; EEgaisTransport otherwise: no root
// "Ошибка: " + text; "error" "UTM вернул ошибку: " + error; no "url" (or no "sign" when NeedSign)
// "Неожиданный ответ от транспортного модуля: " + text.
QString CheckEgaisUploadAnswer(const TEgaisUploadAnswer& Answer, bool NeedSign);

// ---- Copies and archives -------------------------------------------------------------------------

// Writes Data to the local data folder + "Logs/" + RelativeName ("EgaisRests/Rests2026_....xml"),
// making the folders; returns the file's full name. A name that leaves the folder raises Exception.
QString SaveEgaisLogCopy(const QString& RelativeName, const QByteArray& Data);
// The archive Zip (empty: a new one) with Data added as ItemName, replacing an item of that name.
// A Zip that is no zip archive raises Exception (both routines).
QByteArray EgaisPackAdd(const QByteArray& Zip, const QString& ItemName, const QByteArray& Data);
// The item of the archive; empty when missing.
QByteArray EgaisPackItem(const QByteArray& Zip, const QString& ItemName);

#endif // MARKING_EGAISTRANSPORT_H
