// The header fields of a waiting EGAIS document, by its kind.
#include "marking/ShowEGAISDocsFields.h"
#include "marking/EgaisTransport.h"

#include "core/Exception.h"
#include "core/kmStringUtilsConv.h"
#include "services/ShowLogUnit.h"

#include <QDomDocument>
#include <cmath>

namespace showEGAISDocsFields {
namespace {

// A missing element and an empty one both give an empty string, so callers need no check of their
// own.
QString elementText(const QDomElement& Root, const QString& Path)
{
    const QDomElement e = FindFirstElemByPath(Root, Path);
    return e.isNull() ? QString() : e.text();
}

// Counts direct child elements whatever their names; text and comments between them are skipped. A
// null element has no children and gives 0, so a missing Content or Products needs no test.
int childCount(const QDomElement& E)
{
    int n = 0;
    for (QDomElement c = E.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        ++n;
    return n;
}

// The first of the waybill's document elements under which Rest exists.
QDomElement wayBillPath(const QDomElement& Root, const QString& Rest)
{
    // The path tried is, for example, "Document;WayBill_v4;Header;Date". The search is made afresh
    // for each field, so a version element that lacks the field is passed over in favour of the
    // next one.
    for (const char* name : {"WayBill", "WayBill_v2", "WayBill_v3", "WayBill_v4"}) {
        const QDomElement e = FindFirstElemByPath(Root, QStringLiteral("Document;") + QLatin1String(name) + u';' + Rest);
        if (!e.isNull())
            return e;
    }
    return {};
}

// Reads a waybill of whichever version, as the version is found from the elements present and not
// from the address.
void readWayBill(const QDomElement& Root, TEgaisDocFields& F)
{
    F.TypeDoc = QStringLiteral("WayBill");
    auto text = [&](const QString& Rest) {
        const QDomElement e = wayBillPath(Root, Rest);
        return e.isNull() ? QString() : e.text();
    };
    F.IdExtern = text(QStringLiteral("Identity"));
    F.DateDoc = text(QStringLiteral("Header;Date"));
    F.NumberDoc = text(QStringLiteral("Header;Number"));
    F.NameOrg = text(QStringLiteral("Header;Shipper;Fullname"));
    F.IdOrgExtern = text(QStringLiteral("Header;Shipper;ClientRegID"));
    const QDomElement content = wayBillPath(Root, QStringLiteral("Content"));
    // Kept as a whole number of ten-thousandths so that rounding errors of fractions do not pile
    // up from position to position.
    qint64 sum = 0; // in 1/10000
    for (QDomElement p = FindFirstElem(content, QStringLiteral("Position")); !p.isNull(); p = FindNextElem(p)) {
        ++F.RecCount;
        const double quantity = StrToFloatProtected(elementText(p, QStringLiteral("Quantity")), 0);
        // The price is cut to four decimals before it is multiplied: 10.12346 counts as 10.1235.
        const double price = std::round(StrToFloatProtected(elementText(p, QStringLiteral("Price")), 0) * 10000) / 10000;
        // Positions of 3 x 10.5 and 0.5 x 1.25 add 315000 and 6250, which makes 321250, that is
        // 32.125.
        const double next = std::round(double(sum) + quantity * price * 10000);
        // The test must come before the cast: converting a double outside the 64-bit range is
        // undefined, and the limit lies a little below that range's end of about 9.22e18.
        // isfinite() also catches a NaN.
        if (!std::isfinite(next) || std::fabs(next) > 9.0e18)
            throw Exception(QStringLiteral("Сумма по документу вне допустимых пределов"));
        sum = qint64(next);
    }
    F.Summary = Currency::fromRaw(sum);
}

} // namespace
} // namespace showEGAISDocsFields

// Parses the text first, then lets the address, not the content, choose which elements are read.
// Fields that a kind does not have keep their defaults.
TEgaisDocFields ReadEgaisDocFields(const QString& Url, const QByteArray& Xml)
{
    TEgaisDocFields f;
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    if (!doc.setContent(Xml, &error, &line, &column))
        throw Exception(QStringLiteral("Ошибка разбора XML (строка %1, позиция %2): %3").arg(line).arg(column).arg(error));
    const QDomElement root = doc.documentElement();
    switch (EgaisDocKind(Url)) {
    case TEgaisDocKind::WayBillV3:
    case TEgaisDocKind::WayBillV4:
        showEGAISDocsFields::readWayBill(root, f);
        break;
    case TEgaisDocKind::Form2RegInfo: {
        f.TypeDoc = QStringLiteral("RegInfo");
        const QString d = QStringLiteral("Document;TTNInformBReg;");
        f.IdExtern = showEGAISDocsFields::elementText(root, d + QStringLiteral("Header;Identity"));
        f.DateDoc = showEGAISDocsFields::elementText(root, d + QStringLiteral("Header;WBDATE"));
        f.NumberDoc = showEGAISDocsFields::elementText(root, d + QStringLiteral("Header;WBNUMBER"));
        f.NameOrg = showEGAISDocsFields::elementText(root, d + QStringLiteral("Header;Shipper;Fullname"));
        f.IdOrgExtern = showEGAISDocsFields::elementText(root, d + QStringLiteral("Header;Shipper;ClientRegID"));
        // Each child of Content is one position here, so they are counted without looking at their
        // names.
        f.RecCount = showEGAISDocsFields::childCount(FindFirstElemByPath(root, d + QStringLiteral("Content")));
        break;
    }
    // A ticket carries no list and no header of goods; the transport's ID is what ties it to a
    // document.
    case TEgaisDocKind::Ticket:
        f.TypeDoc = QStringLiteral("Ticket");
        f.IdExtern = showEGAISDocsFields::elementText(root, QStringLiteral("Document;Ticket;TransportID"));
        break;
    case TEgaisDocKind::ReplyRestsV2:
    case TEgaisDocKind::ReplyRestsShopV2: {
        // Both kinds of rests differ in the name of the wrapping element and in the type shown;
        // the date and the products lie at the same places below it.
        const bool shop = EgaisDocKind(Url) == TEgaisDocKind::ReplyRestsShopV2;
        f.TypeDoc = shop ? QStringLiteral("RestsShop") : QStringLiteral("Rests");
        const QString d = shop ? QStringLiteral("Document;ReplyRestsShop_v2;") : QStringLiteral("Document;ReplyRests_v2;");
        f.DateDoc = showEGAISDocsFields::elementText(root, d + QStringLiteral("RestsDate"));
        f.RecCount = showEGAISDocsFields::childCount(FindFirstElemByPath(root, d + QStringLiteral("Products")));
        break;
    }
    // Other kinds are no error: the row then shows its address and text with an empty type.
    default:
        break;
    }
    return f;
}

QString EgaisDocEntryName(const QString& Url)
{
    QString s = Url;
    // Both kinds of slash separate parts, so "a\b/7" gives "b_7.xml".
    s.replace(u'/', u'\\');
    QStringList parts = s.split(u'\\');
    // value() returns an empty string for an index out of range, so an address of a single part,
    // "7", gives "_7.xml".
    const QString last = parts.value(parts.size() - 1);
    const QString folder = parts.value(parts.size() - 2);
    return folder + u'_' + last + QStringLiteral(".xml");
}
