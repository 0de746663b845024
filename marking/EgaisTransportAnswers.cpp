// The readers of the EGAIS transport module's answers: the list of waiting documents and the
// answer to an upload.
#include "marking/EgaisTransport.h"

#include "services/ShowLogUnit.h"

#include <QDomDocument>

namespace egaisTransportAnswers {
namespace {

// The root of an XML text; a null element when it does not parse or has none.
QDomElement root(QDomDocument& Doc, const QByteArray& Xml)
{
    // The document belongs to the caller, which keeps the tree behind the returned element alive.
    // No namespace processing is requested, which is why localName() below has to strip prefixes
    // itself.
    if (!Doc.setContent(Xml))
        return {};
    return Doc.documentElement();
}

QString localName(const QDomElement& E)
{
    // Elements parsed without namespace processing have an empty localName(), so the tag name is
    // used and cut after its colon: "ns:url" becomes "url", and "url" stays as it is.
    const QString name = E.localName().isEmpty() ? E.tagName() : E.localName();
    const qsizetype colon = name.indexOf(u':');
    return colon >= 0 ? name.mid(colon + 1) : name;
}

} // namespace
} // namespace egaisTransportAnswers

// ---- The list ------------------------------------------------------------------------------------

TEgaisDocKind EgaisDocKind(const QString& Url)
{
    // Upper-casing the address makes the search case-insensitive, so a mark added to the table has
    // to be in upper case.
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
    // The first mark found wins. The slashes at both ends make a mark match a whole path segment,
    // so "/REPLYRESTS_V2/" is not found in an address with "/REPLYRESTSSHOP_V2/".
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
    // The state starts as NoRoot, so the early return for unreadable XML needs no assignment.
    TEgaisList list;
    QDomDocument doc;
    const QDomElement root = egaisTransportAnswers::root(doc, Xml);
    if (root.isNull())
        return list;
    list.RootName = egaisTransportAnswers::localName(root);
    // The root's name is stored before this test because ErrorText() quotes it for WrongRoot.
    // Items stays empty in that case.
    if (list.RootName.compare(QStringLiteral("A"), Qt::CaseInsensitive) != 0) {
        list.State = TEgaisList::WrongRoot;
        return list;
    }
    list.State = TEgaisList::Ok;
    // Every child, the last one included.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        TEgaisListItem item;
        item.Name = egaisTransportAnswers::localName(e);
        // Trimming removes line breaks and spaces around an address, which would otherwise end up
        // in the request made with it.
        item.Text = e.text().trimmed();
        const QDomNamedNodeMap attrs = e.attributes();
        for (int i = 0; i < attrs.count(); ++i) {
            const QDomAttr a = attrs.item(i).toAttr();
            QString name = a.name();
            // Drops a prefix without a separate test: for "ns:replyId" the colon is at 2 and
            // mid(3) gives "replyId"; without a colon indexOf returns -1 and mid(0) keeps the
            // whole name.
            name = name.mid(name.indexOf(u':') + 1);
            if (name.toUpper() == QLatin1String("REPLYID")) {
                item.ReplyId = a.value().trimmed();
                // Stops at the first match, so a second attribute with the same local name cannot
                // overwrite it.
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
    // Stored before parsing, so that an answer that is not XML can still be quoted in the error
    // message.
    a.Text = QString::fromUtf8(Answer);
    QDomDocument doc;
    const QDomElement root = egaisTransportAnswers::root(doc, Answer);
    if (root.isNull())
        return a;
    a.HasRoot = true;
    // A missing element comes back null and its text() is empty, so the text can be read without a
    // test. The Has flags keep a missing element apart from one that is present but empty.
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
    // The order of the tests decides the message. Without a root the other flags are all false, so
    // that case must come first to be reported as such. "error" is tested before "url", so an
    // answer holding both is a refusal.
    if (!Answer.HasRoot)
        throw EEgaisTransport(QStringLiteral("Ошибка: ") + Answer.Text);
    if (Answer.HasError)
        throw EEgaisTransport(QStringLiteral("UTM вернул ошибку: ") + Answer.Error);
    // An answer with "url" but no "sign" is accepted when NeedSign is false and refused when it is
    // true.
    if (!Answer.HasUrl || (NeedSign && !Answer.HasSign))
        throw EEgaisTransport(QStringLiteral("Неожиданный ответ от транспортного модуля: ") + Answer.Text);
    return Answer.Url;
}

