/*
 * Turns the XML documents of EGAIS into plain structures and does no database work.
 * ParseEgaisDocument builds the tree, then the reader for that kind of document walks it through
 * the small path helpers and returns a filled structure. A missing mandatory element ends in an
 * Exception, while an optional one is left as an empty string. The barcode reader differs: it
 * returns the marks read so far together with an error text. No data is carried from one call to
 * the next, so the readers depend on nothing but their arguments.
 */
#include "marking/EgaisImportXml.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "services/ShowLogUnit.h"

#include <cmath>

namespace {

QString q(const QString& S) { return u'"' + S + u'"'; }

QDomElement at(const QDomElement& Base, const QString& Path) { return FindFirstElemByPath(Base, Path); }

// A missing element and an empty one both give an empty string. Code that has to tell them apart
// calls at() and tests isNull().
QString textAt(const QDomElement& Base, const QString& Path)
{
    const QDomElement e = at(Base, Path);
    return e.isNull() ? QString() : e.text();
}

// The organisation under Elem: its first child element when it has one, else Elem.
QDomElement orgElement(const QDomElement& Elem)
{
    if (Elem.isNull())
        return Elem;
    // The fields are expected one level below Elem, inside a child whose name may vary. An Elem
    // without child elements is returned itself, and lookups in it then give empty strings.
    const QDomElement child = Elem.firstChildElement();
    return child.isNull() ? Elem : child;
}

// Nothing is mandatory here; the caller decides. ReadEgaisWaybill insists on the shipper's
// ClientRegID but accepts a consignee with no fields at all.
TEgaisOrg readOrg(const QDomElement& Elem)
{
    TEgaisOrg org;
    const QDomElement e = orgElement(Elem);
    if (e.isNull())
        return org;
    org.ShortName = textAt(e, QStringLiteral("ShortName"));
    org.ClientRegID = textAt(e, QStringLiteral("ClientRegID"));
    org.INN = textAt(e, QStringLiteral("INN"));
    org.KPP = textAt(e, QStringLiteral("KPP"));
    return org;
}

// A number of digits at 1-based Pos, Len long; -1 when they are not digits.
int digitsAt(const QString& S, int Pos, int Len)
{
    // mid() counts from 0, hence the minus one: for "2024-03-15" with Pos 6 and Len 2 it takes
    // "03" and the result is 3. A text that ends too early yields fewer characters and so gives
    // -1.
    const QString digits = S.mid(Pos - 1, Len);
    if (digits.size() != Len)
        return -1;
    for (QChar c : digits)
        if (!c.isDigit())
            return -1;
    return digits.toInt();
}

// "YYYY-MM-DD": an invalid date and the reason when the text is no such date.
QDate isoDate(const QString& S, QString& Error)
{
    // The parts are taken by position and anything after the tenth character is ignored, so
    // ReadEgaisTicket can pass a date with a time: "2024-03-15T10:20:30" gives 2024, 3 and 15.
    // Error is not cleared on success, so callers pass in an empty string.
    const int y = digitsAt(S, 1, 4), m = digitsAt(S, 6, 2), d = digitsAt(S, 9, 2);
    const QDate date(y, m, d);
    if (y < 0 || m < 0 || d < 0 || !date.isValid())
        Error = QStringLiteral("неверная дата: ") + S.left(10);
    return date;
}

// The date of E written "YYYY-MM-DD": Bad for a text of another length, Bad + Reason + why for a
// date that does not exist.
QDate needIsoDate(const QDomElement& E, const QString& Bad, const QString& Reason)
{
    // The length is tested first because isoDate ignores whatever follows the date;
    // "2024-03-15T00:00:00" is refused here.
    if (E.text().size() != 10)
        throw Exception(Bad);
    QString error;
    const QDate date = isoDate(E.text(), error);
    if (!date.isValid())
        throw Exception(Bad + Reason + error);
    return date;
}

// The children of the list or content element E whose name is Name.
QList<QDomElement> children(const QDomElement& E, const QString& Name)
{
    // Document order is kept, and ReadEgaisWaybill relies on it when it pairs elements with
    // positions by index. No match gives an empty list: the waybill reader accepts that, while the
    // card, rests and barcode readers throw.
    QList<QDomElement> list;
    for (QDomElement c = FindFirstElem(E, Name); !c.isNull(); c = FindNextElem(c))
        list << c;
    return list;
}

// Counts child elements of any name, unlike children(), which filters by name.
int childCount(const QDomElement& E)
{
    int n = 0;
    for (QDomElement c = E.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        ++n;
    return n;
}

} // namespace

QDomDocument ParseEgaisDocument(const QByteArray& Data, const QString& Address)
{
    QDomDocument doc;
    QString error;
    int line = 0;
    // The bytes are decoded as UTF-8 here, so the parser receives text and does not choose an
    // encoding itself. A document without a root element is refused as well, which lets the
    // readers start from documentElement() without a test.
    if (!doc.setContent(QString::fromUtf8(Data), &error, &line) || doc.documentElement().isNull())
        throw Exception(QStringLiteral("Ошибка: документ ") + Address + QStringLiteral(" не разобран как XML: ") + error
                        + QStringLiteral(" (строка %1)").arg(line));
    return doc;
}

// Goes over the positions twice. The first pass checks quantity and price and builds the total,
// the second reads product, producer and marks, so a bad total is reported before any fault in the
// marks. The identifier, the date and the shipper code are mandatory because StoreWayBill looks
// for duplicates by them.
TEgaisWaybill ReadEgaisWaybill(const QDomDocument& Doc, const QString& Address)
{
    TEgaisWaybill wb;
    // The version comes from the address, not from the XML: an address without "/WAYBILL_V3/", in
    // whatever letter case, is read as version 4. The digit selects the root element below and
    // names the pack entry in StoreWayBill.
    wb.Version = Address.toUpper().contains(QStringLiteral("/WAYBILL_V3/")) ? QStringLiteral("3") : QStringLiteral("4");
    const QDomElement base = at(Doc.documentElement(), QStringLiteral("Document;WayBill_v") + wb.Version);
    const QDomElement header = at(base, QStringLiteral("Header"));
    wb.Number = textAt(header, QStringLiteral("Number"));
    wb.IdExtern = textAt(base, QStringLiteral("Identity"));
    // The number stands in when Identity is missing or empty. Whichever is used becomes the
    // id_extern of the stored waybill.
    if (wb.IdExtern.isEmpty())
        wb.IdExtern = wb.Number;
    if (wb.IdExtern.isEmpty())
        throw Exception(QStringLiteral("Ошибка: в накладной ") + Address
                        + QStringLiteral(" не указан идентификатор (Identity) или номер (Number). Номер необходим для "
                                         "идентификации накладной в базе."));
    const QDomElement date = at(header, QStringLiteral("Date"));
    if (date.isNull())
        throw Exception(QStringLiteral("Ошибка: в накладной ") + Address
                        + QStringLiteral(" не указана дата, либо была неправильно интерпретирована. Она необходима для "
                                         "идентификации накладной в базе."));
    const QString message = QStringLiteral(", Сообщение: ");
    wb.Date = needIsoDate(date,
                          QStringLiteral("Ошибка: неправильный формат даты в накладной ") + Address
                              + QStringLiteral(", ожидается YYYY-MM-DD, текст: ") + q(date.text()),
                          message);
    const QDomElement shipping = at(header, QStringLiteral("ShippingDate"));
    // Only this date is allowed to be wrong. The message becomes a warning, ShippingDate stays
    // invalid, and StoreWayBill writes null for it.
    if (!shipping.isNull()) {
        try {
            wb.ShippingDate = needIsoDate(shipping,
                                          QStringLiteral("Ошибка: неправильный формат даты отгрузки в накладной ") + Address
                                              + QStringLiteral(", ожидается YYYY-MM-DD, текст: ") + q(shipping.text()),
                                          message);
        } catch (const Exception& e) {
            wb.Warnings << e.message();
        }
    }

    wb.Shipper = readOrg(at(header, QStringLiteral("Shipper")));
    if (wb.Shipper.ClientRegID.isEmpty())
        throw Exception(QStringLiteral("Ошибка: в накладной ") + Address
                        + QStringLiteral(" не указан внешний код организации. Он необходим для идентификации накладной "
                                         "в базе."));
    wb.Consignee = readOrg(at(header, QStringLiteral("Consignee")));

    const QDomElement content = at(base, QStringLiteral("Content"));
    if (content.isNull())
        throw Exception(QStringLiteral("Ошибка: Не найден состав документа ") + Address
                        + QStringLiteral(", ожидается тэг ") + q(QStringLiteral("Content")));
    const QList<QDomElement> positions = children(content, QStringLiteral("Position"));
    const QString path = QStringLiteral("Document/WayBill_v") + wb.Version + QStringLiteral("/Content/Position/");
    double sum = 0;
    for (const QDomElement& p : positions) {
        // This tests presence only, since textAt below would turn a missing field into an empty
        // text without a word.
        for (const char* field : {"Quantity", "Price"})
            if (at(p, QLatin1String(field)).isNull())
                throw Exception(QStringLiteral("Ошибка: Неожиданный формат состава документа ") + Address
                                + QStringLiteral(", не найдено поле ") + q(path + QLatin1String(field)));
        TEgaisWaybillPosition pos;
        pos.Quantity = StrToFloatProtected(textAt(p, QStringLiteral("Quantity")));
        pos.Price = StrToFloatProtected(textAt(p, QStringLiteral("Price")));
        // The total is kept in whole ten-thousandths and rounded after each position, so binary
        // fractions do not pile up. With quantity 3 and price 10.12344 the price becomes 10.1234
        // and the sum grows by 303702, which stands for 30.3702.
        const double price = std::round(pos.Price * 10000) / 10000;
        sum = std::round(sum + pos.Quantity * price * 10000);
        wb.Positions << pos;
    }
    // A sum the register's money column cannot hold is no sum of a real waybill.
    if (!std::isfinite(sum) || std::abs(sum) >= 1e18)
        throw Exception(QStringLiteral("Ошибка: Неожиданный формат состава документа ") + Address
                        + QStringLiteral(", сумма накладной вне допустимых пределов"));
    wb.SummaryRaw = qint64(sum);

    const QString posError = QStringLiteral("Ошибка при сохранении состава документа ") + Address + QStringLiteral(": ");
    // Index i is valid for both lists because the first pass appended exactly one position per
    // element, in the same order.
    for (int i = 0; i < positions.size(); ++i) {
        const QDomElement& p = positions[i];
        TEgaisWaybillPosition& pos = wb.Positions[i];
        pos.ProductType = textAt(p, QStringLiteral("Product;type"));
        pos.FullName = textAt(p, QStringLiteral("Product;FullName"));
        pos.AlcCode = textAt(p, QStringLiteral("Product;AlcCode"));
        pos.VCode = textAt(p, QStringLiteral("Product;ProductVCode"));
        pos.Capacity = StrToFloatProtected(textAt(p, QStringLiteral("Product;Capacity")));
        pos.AlcVolume = StrToFloatProtected(textAt(p, QStringLiteral("Product;AlcVolume")));
        const QDomElement producer = orgElement(at(p, QStringLiteral("Product;Producer")));
        // Without a producer its six fields stay empty, and the position is still accepted.
        if (!producer.isNull()) {
            pos.InnProducer = textAt(producer, QStringLiteral("INN"));
            pos.KppProducer = textAt(producer, QStringLiteral("kpp"));
            pos.CodeProducer = textAt(producer, QStringLiteral("ClientRegID"));
            pos.NameProducer = textAt(producer, QStringLiteral("ShortName"));
            pos.Country = textAt(producer, QStringLiteral("address;country"));
            pos.AddressDescription = textAt(producer, QStringLiteral("address;description"));
        }
        pos.FARegId = textAt(p, QStringLiteral("FARegid"));
        pos.F2RegId = textAt(p, QStringLiteral("InformF2;F2Regid"));
        const QDomElement markInfo = at(p, QStringLiteral("InformF2;MarkInfo"));
        // Marks are optional for a position, but once MarkInfo exists it must hold at least one
        // boxpos, and each boxpos at least one amc.
        if (markInfo.isNull())
            continue;
        const QList<QDomElement> boxes = children(markInfo, QStringLiteral("boxpos"));
        if (boxes.isEmpty())
            throw Exception(posError + QStringLiteral("Неожиданный формат состава документа: не найдено поле MarkInfo/boxpos"));
        for (const QDomElement& box : boxes) {
            const QDomElement boxNumber = at(box, QStringLiteral("boxnumber"));
            const QDomElement first = at(box, QStringLiteral("amclist;amc"));
            if (first.isNull())
                throw Exception(posError
                                + QStringLiteral("Неожиданный формат состава документа: не найдено поле "
                                                 "MarkInfo/boxpos/amclist/amc"));
            // The list of marks is flat, so the box number is repeated in each of them: a box "A1"
            // with two amc elements gives two entries with BoxNumber "A1". A box without a number
            // gives an empty one, which StoreWayBill passes through EgaisTextOrNull.
            for (QDomElement amc = first; !amc.isNull(); amc = FindNextElem(amc))
                pos.Marks << TEgaisMark{amc.text().trimmed(), boxNumber.isNull() ? QString() : boxNumber.text().trimmed()};
        }
    }
    return wb;
}

// Reads the registration card of a waybill: the identifier, date and shipper code that point to
// the waybill, the registration data given to it, and the InformF2RegId for each position number.
TEgaisCard ReadEgaisCard(const QDomDocument& Doc, const QString& Address)
{
    TEgaisCard card;
    const QDomElement base = at(Doc.documentElement(), QStringLiteral("Document;TTNInformF2Reg"));
    const QDomElement header = at(base, QStringLiteral("Header"));
    const QString prefix = QStringLiteral("Ошибка: в рег.карточке к накладной ") + Address;
    card.Identity = textAt(header, QStringLiteral("Identity"));
    // The fallback mirrors the one in ReadEgaisWaybill, where the number replaces a missing
    // Identity.
    if (card.Identity.isEmpty())
        card.Identity = textAt(header, QStringLiteral("WBNUMBER"));
    if (card.Identity.isEmpty())
        throw Exception(QStringLiteral("Ошибка: в регистрационной карточке к накладной ") + Address
                        + QStringLiteral(" не указан номер (Number), либо идентификатор (Identity). Номер необходим для "
                                         "идентификации накладной в базе."));
    const QDomElement date = at(header, QStringLiteral("WBDate"));
    if (date.isNull())
        throw Exception(QStringLiteral("Ошибка: в регистрационной карточке к наклданой ") + Address
                        + QStringLiteral(" не указана дата, либо была неправильно интерпретирована. Она необходима для "
                                         "идентификации накладной в базе."));
    card.Date = needIsoDate(date,
                            QStringLiteral("Ошибка: неправильный формат даты в рег.карточке к накладной ") + Address
                                + QStringLiteral(", ожидается YYYY-MM-DD, текст: ") + q(date.text()),
                            QStringLiteral(", Сообщение: "));
    // The code is taken one level down, the same way readOrg does it, so that it is comparable
    // with the shipper code of the waybill.
    card.ShipperCode = textAt(orgElement(at(header, QStringLiteral("Shipper"))), QStringLiteral("ClientRegID"));
    if (card.ShipperCode.isEmpty())
        throw Exception(prefix + QStringLiteral(" не указан внешний код организации. Он необходим для идентификации "
                                                "накладной в базе."));
    const QDomElement regId = at(header, QStringLiteral("WBRegId"));
    // Only the presence of WBRegId is required, and the same holds for EgaisFixNumber below; an
    // element with empty text is accepted.
    if (regId.isNull())
        throw Exception(prefix + QStringLiteral(" не найден WBRegID"));
    card.WBRegId = regId.text();
    const QDomElement fixNumber = at(header, QStringLiteral("EgaisFixNumber"));
    if (fixNumber.isNull())
        throw Exception(prefix + QStringLiteral(" не найден параметр EgaisFixNumber"));
    card.FixNumber = fixNumber.text();
    const QDomElement fixDate = at(header, QStringLiteral("EgaisFixDate"));
    // The fixing date may be absent. One that is present but has the wrong length refuses the
    // whole card, unlike the shipping date of a waybill, which only gives a warning.
    if (!fixDate.isNull())
        card.FixDate = needIsoDate(
            fixDate, prefix + QStringLiteral(" неправильный формат даты фиксации накладной в ЕГАИС, ожидается YYYY-MM-DD."),
            QStringLiteral(" Сообщение: "));
    const QDomElement content = at(base, QStringLiteral("Content"));
    if (content.isNull())
        throw Exception(QStringLiteral("Ошибка: Не найден состав рег.карточки к накладной ") + Address
                        + QStringLiteral(", ожидается тэг ") + q(QStringLiteral("Content")));
    // This counts all child elements of Content, whatever their name, so it can be larger than the
    // number of positions read below.
    card.ContentCount = childCount(content);
    const QList<QDomElement> positions = children(content, QStringLiteral("Position"));
    if (positions.isEmpty())
        throw Exception(QStringLiteral("Ошибка: не найден элемент Position"));
    for (const QDomElement& p : positions) {
        const QDomElement identity = at(p, QStringLiteral("Identity"));
        if (identity.isNull())
            throw Exception(QStringLiteral("Ошибка: не найден элемент Identity для строки в рег.карточке ") + Address);
        // Unreadable text falls back to 0 and qMax lifts negative numbers to 0, so the single test
        // below refuses "abc", "-3" and "0" alike. Position numbers in the result therefore start
        // at 1.
        const int n = qMax(0, StrToIntProtected(identity.text().trimmed(), 0));
        if (n == 0)
            throw Exception(QStringLiteral("Ошибка: элемент Identity для строки в рег.карточке ") + Address
                            + QStringLiteral(" имеет неверное значение: ") + identity.text());
        const QDomElement inform = at(p, QStringLiteral("InformF2RegId"));
        if (inform.isNull())
            throw Exception(QStringLiteral("Ошибка: не найден элемент InformF2REgID для строки в рег.карточке ") + Address);
        card.Positions << TEgaisCard::Position{n, inform.text()};
    }
    return card;
}

QString ReadEgaisHistoryRegId(const QDomDocument& Doc, const QString& Address)
{
    // The path is followed in one call, so a break at any level gives the same error. A WBRegId
    // that exists but is empty is returned as an empty string.
    const QDomElement e = at(Doc.documentElement(), QStringLiteral("Document;TTNHistoryF2Reg;Header;WBRegId"));
    if (e.isNull())
        throw Exception(QStringLiteral("Ошибка: в файле истории к накладной ") + Address
                        + QStringLiteral(" не найден параметр WBRegID"));
    return e.text();
}

// Reads the date first, then lets DocType decide three things: which pair of elements holds the
// result and its comment, which Target the ticket belongs to, and under what name its XML enters
// the pack. ImportTicket relies on these to choose the table and the columns.
TEgaisTicket ReadEgaisTicket(const QDomDocument& Doc, const QString& Address)
{
    TEgaisTicket t;
    const QDomElement ticket = at(Doc.documentElement(), QStringLiteral("Document;Ticket"));
    const QDomElement date = at(ticket, QStringLiteral("TicketDAte"));
    if (date.isNull())
        throw Exception(QStringLiteral("Ошибка: неожиданный формат тикета, не найдена дата тикета (Document/Ticket/TicketDAte) "
                                       "документ проигнорирован"));
    // Upper case lets the search below find a small "t" separator too; the error message still
    // quotes the original text.
    const QString text = date.text().toUpper();
    QString error;
    const QDate day = isoDate(text, error);
    // A date without a time part is accepted and means midnight.
    QTime time(0, 0);
    const qsizetype tPos = text.indexOf(u'T');
    // The time is looked at only after a valid date, so an error about the date is not replaced by
    // one about the time.
    if (day.isValid() && tPos >= 0) {
        const QString tail = text.mid(tPos + 1);
        // Hours, minutes and seconds sit at positions 1, 4 and 7 of the tail, so "10:20:30.5Z"
        // gives 10:20:30 and the rest is ignored. With "10:20" the seconds come back as -1, the
        // time is invalid and the ticket is refused.
        time = QTime(digitsAt(tail, 1, 2), digitsAt(tail, 4, 2), digitsAt(tail, 7, 2));
        if (!time.isValid())
            error = QStringLiteral("неверное время: ") + tail;
    }
    if (!error.isEmpty())
        throw Exception(QStringLiteral("Ошибка: неправильный формат даты в тикете ") + Address
                        + QStringLiteral(", ожидается YYYY-MM-DD, либо YYYY-MM-DDTHH:NN:SS.Z текст: ") + q(date.text())
                        + QStringLiteral(", Сообщение: ") + error);
    t.Date = QDateTime(day, time);

    const QDomElement docType = at(ticket, QStringLiteral("DocType"));
    if (docType.isNull())
        throw Exception(QStringLiteral("Ошибка: неожиданный формат тикета, документ проигнорирован"));
    // The type is compared with capitals from here on, so its letter case in the XML does not
    // matter.
    t.DocType = docType.text().toUpper();
    const QString dt = t.DocType;
    const QString ignored = QStringLiteral(", документ проигнорирован");
    const QString resultPath = QStringLiteral("Document/Ticket/Result/Conclusion");
    const QString commentPath = QStringLiteral("Document/Ticket/Result/Comments");
    const QString operationPath = QStringLiteral("Document/Ticket/OperationResult/OperationResult");
    auto field = [&](const QString& Path, const QString& Named, const QString& Shown) {
        // The 16 characters removed are "Document/Ticket/", because the lookup starts at the
        // Ticket element. "Document/Ticket/Result/Conclusion" becomes "Result;Conclusion", so a
        // path passed in must begin with that prefix.
        const QDomElement e = at(ticket, QString(Path).remove(0, 16).replace(u'/', u';'));
        if (e.isNull())
            throw Exception(QStringLiteral("Ошибка: неожиданный формат тикета ") + q(Shown)
                            + QStringLiteral(", не найдено поле ") + Named + ignored);
        return e.text();
    };
    // Both lambdas below fill this pair, and either element missing ends in an exception. The
    // comment lookup passes the result as the text to quote, so the error shows what the
    // conclusion was.
    QString result, comment;
    auto byResult = [&] {
        result = field(resultPath, resultPath, dt);
        comment = field(commentPath, commentPath, result);
    };
    auto byOperation = [&] {
        result = field(operationPath, operationPath, dt);
        comment = field(QStringLiteral("Document/Ticket/OperationResult/OperationComment"), operationPath, result);
    };
    // These types are matched whole. That is why WAYBILL_V3 belongs to the export documents while
    // plain WAYBILL, handled in its own branch, belongs to the import ones.
    static const QStringList exportTypes = {
        QStringLiteral("TRANSFERTOSHOP"), QStringLiteral("ACTWRITEOFF"), QStringLiteral("ACTWRITEOFF_V3"),
        QStringLiteral("ACTWRITEOFFSHOP"), QStringLiteral("ACTWRITEOFFSHOP_V2"), QStringLiteral("ACTCHARGEONSHOP_V2"),
        QStringLiteral("WAYBILL_V3")};
    if (dt == u"WAYBILLACT_V3" || dt == u"WAYBILLACT_V4") {
        byResult();
        t.Target = TEgaisTicketTarget::ImportTicket1;
        // The last character of the type is its version: WAYBILLACT_V4 gives the entry
        // WaybillAct_v4Ticket1.xml.
        t.EntryName = QStringLiteral("WaybillAct_v") + dt.right(1) + QStringLiteral("Ticket1.xml");
    } else if (dt == u"WAYBILL") {
        byOperation();
        t.Target = TEgaisTicketTarget::ImportTicket2;
        t.EntryName = QStringLiteral("WaybillActTicket2.xml");
    } else if (exportTypes.contains(dt)) {
        // The same type can arrive with either kind of result, so the elements present decide.
        // OperationResult is tried first: a ticket that holds both counts as the second ticket.
        if (!at(ticket, QStringLiteral("OperationResult;OperationResult")).isNull()) {
            byOperation();
            t.Target = TEgaisTicketTarget::ExportTicket2;
        } else if (!at(ticket, QStringLiteral("Result;Conclusion")).isNull()) {
            byResult();
            t.Target = TEgaisTicketTarget::ExportTicket1;
        } else {
            throw Exception(QStringLiteral("Ошибка: неожиданный формат тикета ") + q(dt)
                            + QStringLiteral(", не найдено поле Document/Ticket/OperationResult/OperationResult или "
                                             "Document/Ticket/Result/Conclusion")
                            + ignored);
        }
        // Target is already set in both branches by the time TicketNo() is asked. The entry name
        // is common to all of exportTypes and differs only in the number.
        t.EntryName = QStringLiteral("Ticket%1_TransferToShop.xml").arg(t.TicketNo());
    } else if (dt == u"QUERYRESTS_V2" || dt == u"QUERYRESTSSHOP_V2") {
        byResult();
        t.Target = TEgaisTicketTarget::ExportRests;
        t.EntryName = QStringLiteral("Ticket1_QueryRests.xml");
    } else {
        throw Exception(QStringLiteral("Ошибка: неожиданный тип тикета ") + q(dt) + ignored);
    }
    const QString upper = result.toUpper();
    // ACCEPTED gives 1, REJECTED gives 2 and any other conclusion a null type, while the text
    // keeps the wording in each case. "Accepted" with the comment "ok" is stored as type 1 and
    // "Accepted: ok".
    t.Type = upper == u"ACCEPTED" ? QVariant(1) : upper == u"REJECTED" ? QVariant(2) : QVariant::fromValue(nullptr);
    t.Text = result + QStringLiteral(": ") + comment;
    return t;
}

// RegId selects one of two layouts: 2 reads ReplyRestsShop_v2 with ShopPosition elements, 1 reads
// ReplyRests_v2 with StockPosition. The result is complete or there is none, since a position
// without a mandatory field throws.
TEgaisRests ReadEgaisRests(const QDomDocument& Doc, const QString& Address, int RegId)
{
    TEgaisRests rests;
    rests.RegId = RegId;
    const QString shop = RegId == 2 ? QStringLiteral("Shop") : QString();
    const QDomElement base = at(Doc.documentElement(), QStringLiteral("Document;ReplyRests") + shop + QStringLiteral("_v2"));
    const QDomElement date = at(base, QStringLiteral("RestsDate"));
    if (date.isNull())
        throw Exception(QStringLiteral("Ошибка: в файле остатков ") + Address + QStringLiteral(" не найдена дата"));
    const QString text = date.text();
    const qsizetype tPos = text.indexOf(u'T', 0, Qt::CaseInsensitive);
    // Unlike in a ticket, the time part is mandatory here.
    if (tPos < 0)
        throw Exception(QStringLiteral("Ошибка: в файле остатков ") + Address
                        + QStringLiteral(" неожиданный формат даты : ") + text);
    const QString tail = text.mid(tPos + 1);
    auto number = [](const QString& S) { return StrToIntProtected(S.trimmed(), 0); };
    const QDate day(digitsAt(text, 1, 4), digitsAt(text, 6, 2), digitsAt(text, 9, 2));
    // The hour has to be two digits, while minutes, seconds and fraction fall back to 0. The
    // fraction is taken as milliseconds: "10:20:30.125" gives 10:20:30 and 125 ms.
    const QTime time(digitsAt(tail, 1, 2), number(tail.mid(3, 2)), number(tail.mid(6, 2)), number(tail.mid(9)));
    rests.Date = QDateTime(day, time);
    if (!day.isValid() || !time.isValid())
        throw Exception(QStringLiteral("Ошибка: в файле остатков ") + Address
                        + QStringLiteral(" неожиданный результат разбора даты даты : ") + text);
    const QDomElement products = at(base, QStringLiteral("Products"));
    if (products.isNull())
        throw Exception(QStringLiteral("Ошибка: Не найден состав остатков ") + Address);
    const QList<QDomElement> positions =
        children(products, RegId == 2 ? QStringLiteral("ShopPosition") : QStringLiteral("StockPosition"));
    if (positions.isEmpty())
        throw Exception(QStringLiteral("Ошибка: не найден элемент StockPosition"));
    const QString posError = QStringLiteral("Ошибка при сохранении состава остатков ") + Address
                             + QStringLiteral(": Неожиданный формат состава документа: не найдено поле ");
    rests.Positions.reserve(positions.size());
    for (const QDomElement& p : positions) {
        // Base and the path shown are separate because the producer's fields are searched from its
        // inner element, whose name varies; the message then shows ".." at that level.
        auto need = [&](const QDomElement& Base, const QString& Path, const QString& Shown) {
            const QDomElement e = at(Base, Path);
            if (e.isNull())
                throw Exception(posError + Shown);
            return e.text();
        };
        auto needAt = [&](const QString& Path) { return need(p, Path, Path); };
        TEgaisRestsPosition r;
        r.Quantity = StrToFloatProtected(needAt(QStringLiteral("Quantity")));
        // The two registration ids are mandatory only for register 1. For the shop they may be
        // missing, and ImportRests passes them through EgaisTextOrNull.
        if (RegId == 1) {
            r.InformF1RegID = needAt(QStringLiteral("InformF1RegId"));
            r.InformF2RegID = needAt(QStringLiteral("InformF2RegId"));
        } else {
            r.InformF1RegID = textAt(p, QStringLiteral("InformF1RegId"));
            r.InformF2RegID = textAt(p, QStringLiteral("InformF2RegId"));
        }
        r.FullName = needAt(QStringLiteral("Product;FullName"));
        r.AlcCode = needAt(QStringLiteral("Product;AlcCode"));
        r.Capacity = StrToFloatProtected(needAt(QStringLiteral("Product;Capacity")));
        r.UnitType = needAt(QStringLiteral("Product;UnitType"));
        r.AlcVolume = StrToFloatProtected(needAt(QStringLiteral("Product;AlcVolume")));
        r.ProductVCode = needAt(QStringLiteral("Product;ProductVCode"));
        const QDomElement producerElem = at(p, QStringLiteral("Product;Producer"));
        if (producerElem.isNull())
            throw Exception(posError + QStringLiteral("Product;Producer"));
        const QDomElement producer = orgElement(producerElem);
        // The producer's type is the name of its inner element without the namespace prefix:
        // "ns:Abc" gives "Abc", and a name without a colon is taken whole.
        r.ProducerType = producer.tagName().section(u':', -1);
        r.ProducerClientRegID = need(producer, QStringLiteral("ClientRegID"), QStringLiteral("Product;..;ClientRegID"));
        r.ProducerFullName = need(producer, QStringLiteral("FullName"), QStringLiteral("Product;..;FullName"));
        r.ProducerINN = textAt(producer, QStringLiteral("INN"));
        r.ProducerKPP = textAt(producer, QStringLiteral("KPP"));
        r.ProducerShortName = textAt(producer, QStringLiteral("ShortName"));
        r.ProducerCountry = textAt(producer, QStringLiteral("address;country"));
        r.ProducerRegionCode = textAt(producer, QStringLiteral("address;regioncode"));
        r.ProducerDescription = textAt(producer, QStringLiteral("address;description"));
        rests.Positions << r;
    }
    return rests;
}

// Missing Marks or an empty list throws, but a mark with a missing field does not: it is reported
// through Error, so that the caller can still store the marks read before it.
TEgaisBarcodes ReadEgaisBarcodes(const QDomDocument& Doc, const QString& Address)
{
    TEgaisBarcodes result;
    const QDomElement marks = at(Doc.documentElement(), QStringLiteral("Document;ReplyBarcode;Marks"));
    if (marks.isNull())
        throw Exception(QStringLiteral("Ошибка: Не найден состав таблицы штрихкодов ") + Address);
    const QList<QDomElement> list = children(marks, QStringLiteral("Mark"));
    if (list.isEmpty())
        throw Exception(QStringLiteral("Ошибка: не найден элемент Mark"));
    for (const QDomElement& m : list) {
        TEgaisBarcodeMark mark;
        // The table ties each element name to the field it fills. Its pointers lead into the local
        // mark, so it has to be built anew for each one.
        const std::pair<const char*, QString*> fields[] = {
            {"TYPE", &mark.Type}, {"RANK", &mark.Rank}, {"NUMBEr", &mark.Number}, {"BARCODE", &mark.Barcode}};
        for (const auto& [name, value] : fields) {
            const QDomElement e = at(m, QLatin1String(name));
            // Returning here drops the incomplete mark and those after it. Result.Marks therefore
            // holds complete marks only, and a caller has to look at Error to know whether the
            // list was cut short.
            if (e.isNull()) {
                result.Error = QStringLiteral("Ошибка при сохранении состава штрихкодов ") + Address
                               + QStringLiteral(": Неожиданный формат состава документа: не найдено поле ")
                               + QLatin1String(name);
                return result;
            }
            *value = e.text();
        }
        result.Marks << mark;
    }
    return result;
}

// Reads characters 4 to 19 of the barcode as a base 36 number and writes it as 19 decimal digits.
// If they are fifteen zeros and a "Z", the value is 35 and the result is seventeen zeros followed
// by 35.
QString EgaisAlcCodeFromBarcode(const QString& Barcode)
{
    // Leading zeros carry no value; the rest must fit the 64-bit reader.
    QString digits = Barcode.mid(3, 16);
    while (digits.startsWith(u'0'))
        digits.remove(0, 1);
    // Letters of either case are accepted. Other characters are refused before the conversion,
    // with the whole barcode in the message.
    for (QChar c : digits)
        if (!c.isDigit() && !(c.toUpper() >= u'A' && c.toUpper() <= u'Z'))
            throw Exception(QStringLiteral("Неверный штрихкод: ") + Barcode);
    qint64 value = 0;
    try {
        // Sixteen base 36 digits can exceed a qint64; up to 12 of them always fit. A failed
        // conversion is reported with the same message as a wrong character.
        value = Base36ToInt64(digits);
    } catch (const std::exception&) {
        throw Exception(QStringLiteral("Неверный штрихкод: ") + Barcode);
    }
    // The largest qint64 has 19 decimal digits, so the padding always has room for the value.
    return StrPad(QString::number(value), 19, QStringLiteral("0"), true);
}
