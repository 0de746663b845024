// Documents of the EGAIS transport module as the import receives them, made for tests and the
// benchmark: waybills v3/v4 with boxpos/amclist marks, registration cards, histories, tickets,
// rests and barcode replies.
#ifndef MARKING_TESTS_EGAISIMPORTDOCS_H
#define MARKING_TESTS_EGAISIMPORTDOCS_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace EgaisDocs {

// Puts a document body into the common envelope and encodes it as UTF-8, as the XML header
// declares. All namespace prefixes are bound here once, so the builders below write bare prefixes
// such as wb: or oref: and their fragments are valid only inside this envelope. Body is joined in
// as it stands: it must already be escaped and well formed.
inline QByteArray wrap(const QString& Body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<ns:Documents Version=\"1.0\" xmlns:ns=\"http://fsrar.ru/WEGAIS/WB_DOC_SINGLE_01\" "
                           "xmlns:wb=\"http://fsrar.ru/WEGAIS/TTNSingle_v4\" xmlns:oref=\"http://fsrar.ru/WEGAIS/ClientRef_v2\" "
                           "xmlns:pref=\"http://fsrar.ru/WEGAIS/ProductRef_v2\" xmlns:ce=\"http://fsrar.ru/WEGAIS/CommonV3\" "
                           "xmlns:wbr=\"http://fsrar.ru/WEGAIS/TTNInformF2Reg\" xmlns:tc=\"http://fsrar.ru/WEGAIS/Ticket\" "
                           "xmlns:rst=\"http://fsrar.ru/WEGAIS/ReplyRests_v2\" xmlns:bk=\"http://fsrar.ru/WEGAIS/ReplyBarcode\">"
                           "<ns:Owner><ns:FSRAR_ID>030000000001</ns:FSRAR_ID></ns:Owner><ns:Document>")
            + Body + QStringLiteral("</ns:Document></ns:Documents>"))
        .toUtf8();
}

// Settings of a generated waybill. The defaults give 2 positions with 1 box of 2 marks each, 4
// marks in all; a test changes only the field it is about.
struct TWaybill
{
    // Goes only into the element name, so "4" gives WayBill_v4. The namespaces bound by wrap stay
    // the same for every value.
    QString Version = QStringLiteral("4");
    QString Identity = QStringLiteral("WB-1");
    QString Number = QStringLiteral("N-1");
    QString Date = QStringLiteral("2026-12-01");
    QString ShippingDate = QStringLiteral("2026-12-02"); // empty: none
    QString ShipperCode = QStringLiteral("030000111111");
    int Positions = 2;
    int Boxes = 1;        // boxpos elements per position (0: no MarkInfo)
    int MarksPerBox = 2;
    double Capacity = 0.5;
    // Kept as text so that the third decimal reaches the XML exactly as written, with no rounding
    // through a double.
    QString Price = QStringLiteral("100.005");
    // Positions are numbered from 1, so the default 0 matches none of them.
    int NoAmcAt = 0;      // 1-based position whose box has no amc
    QString LongNameAt;   // "n:text": position n gets this full name
};

// Builds position N of a waybill. Everything that differs between positions is derived from N, so
// a test can work out the expected values: N = 2 gives identity 2, quantity 4, AlcCode
// 010000000002 and FARegId FA-2.
inline QString position(const TWaybill& W, int N)
{
    QString name = QStringLiteral("Водка \"Тест\" %1").arg(N);
    // Only the first colon separates number from name, so "2:a:b" names position 2 "a:b". A prefix
    // that is not a number converts to 0 and matches no position.
    if (!W.LongNameAt.isEmpty() && W.LongNameAt.section(u':', 0, 0).toInt() == N)
        name = W.LongNameAt.section(u':', 1);
    QString marks;
    // With no boxes the whole InformF2 element is left out, including F2RegId, and not just the
    // mark list.
    if (W.Boxes > 0) {
        marks = QStringLiteral("<wb:InformF2><ce:F2RegId>FB-%1-%2</ce:F2RegId><ce:MarkInfo>").arg(W.Identity).arg(N);
        for (int b = 1; b <= W.Boxes; ++b) {
            marks += QStringLiteral("<ce:boxpos><ce:boxnumber>BOX-%1-%2</ce:boxnumber><ce:amclist>").arg(N).arg(b);
            // At the NoAmcAt position the box and its empty amclist are still written; only the
            // marks are missing. A mark joins waybill, position, box and number, as in
            // WB-1-2-1-1-MARK, so marks differ within a document and between waybills with
            // different identities.
            if (W.NoAmcAt != N)
                for (int m = 1; m <= W.MarksPerBox; ++m)
                    marks += QStringLiteral("<ce:amc>%1-%2-%3-%4-MARK</ce:amc>").arg(W.Identity).arg(N).arg(b).arg(m);
            marks += QStringLiteral("</ce:amclist></ce:boxpos>");
        }
        marks += QStringLiteral("</ce:MarkInfo></wb:InformF2>");
    }
    // The name is escaped because the default one contains quotes. The arg() calls are chained,
    // and each fills the lowest-numbered marker still in the text, including text inserted before
    // it. A name with a percent sign and a digit would therefore take the next value and shift the
    // rest. Marker 1 occurs several times and one call fills them all.
    return QStringLiteral("<wb:Position><wb:Identity>%1</wb:Identity><wb:Product><pref:Type>АП</pref:Type>"
                          "<pref:FullName>%2</pref:FullName><pref:AlcCode>01000000000%1</pref:AlcCode>"
                          "<pref:Capacity>%3</pref:Capacity><pref:AlcVolume>40.000</pref:AlcVolume>"
                          "<pref:ProductVCode>200</pref:ProductVCode><pref:Producer><oref:UL>"
                          "<oref:ClientRegId>010000000777</oref:ClientRegId><oref:INN>7700000001</oref:INN>"
                          "<oref:KPP>770001001</oref:KPP><oref:FullName>Завод</oref:FullName>"
                          "<oref:ShortName>Завод</oref:ShortName><oref:address><oref:Country>643</oref:Country>"
                          "<oref:description>Москва</oref:description></oref:address></oref:UL></pref:Producer>"
                          "</wb:Product><wb:Quantity>%4</wb:Quantity><wb:Price>%5</wb:Price>"
                          "<wb:FARegId>FA-%1</wb:FARegId>%6</wb:Position>")
        .arg(N)
        .arg(name.toHtmlEscaped())
        .arg(W.Capacity)
        .arg(N * 2)
        .arg(W.Price)
        .arg(marks);
}

// Builds a whole waybill from the shipper's side of the data, with positions numbered from 1 to
// W.Positions. The consignee is fixed and has the same registration code as the envelope's owner,
// so the document is addressed to its receiver.
inline QByteArray waybill(const TWaybill& W)
{
    QString content;
    for (int n = 1; n <= W.Positions; ++n)
        content += position(W, n);
    // An empty date removes the element altogether instead of writing an empty one.
    const QString shipping =
        W.ShippingDate.isEmpty() ? QString() : QStringLiteral("<wb:ShippingDate>%1</wb:ShippingDate>").arg(W.ShippingDate);
    // All values go in through a single arg() call, which does not search inserted text for
    // markers, so the content built above is safe from a second substitution. The ampersand in the
    // shipper's short name is written as an entity, so a reader must return it decoded.
    return wrap(QStringLiteral("<ns:WayBill_v%1><wb:Identity>%2</wb:Identity><wb:Header><wb:NUMBER>%3</wb:NUMBER>"
                               "<wb:Date>%4</wb:Date>%5<wb:Type>WBInvoiceFromMe</wb:Type>"
                               "<wb:Shipper><oref:UL><oref:ClientRegId>%6</oref:ClientRegId><oref:INN>7700000002</oref:INN>"
                               "<oref:KPP>770002002</oref:KPP><oref:ShortName>Опт &amp; Ко</oref:ShortName></oref:UL></wb:Shipper>"
                               "<wb:Consignee><oref:UL><oref:ClientRegId>030000000001</oref:ClientRegId>"
                               "<oref:INN>5500000001</oref:INN><oref:KPP>550001001</oref:KPP><oref:ShortName>Магазин</oref:ShortName>"
                               "</oref:UL></wb:Consignee></wb:Header><wb:Content>%7</wb:Content></ns:WayBill_v%1>")
                    .arg(W.Version, W.Identity, W.Number, W.Date, shipping, W.ShipperCode, content));
}

// A registration card of a waybill; InformF2RegIds one per position (empty: the element missing).
inline QByteArray card(const TWaybill& W, const QStringList& InformF2RegIds, const QString& WBRegId,
                       const QString& FixDate = QStringLiteral("2026-12-03"))
{
    // The number of positions comes from the list and not from W.Positions, so a card can cover
    // fewer or more positions than its waybill. Identities are i + 1, which lines them up with the
    // identities that position() writes.
    QString content;
    for (int i = 0; i < InformF2RegIds.size(); ++i) {
        content += QStringLiteral("<wbr:Position><wbr:Identity>%1</wbr:Identity>").arg(i + 1);
        // An empty entry keeps the position and its identity but omits the id element.
        if (!InformF2RegIds[i].isEmpty())
            content += QStringLiteral("<wbr:InformF2RegId>%1</wbr:InformF2RegId>").arg(InformF2RegIds[i]);
        content += QStringLiteral("</wbr:Position>");
    }
    // An empty date drops only EGAISFixDate; the fix number is still written.
    const QString fix = FixDate.isEmpty() ? QString() : QStringLiteral("<wbr:EGAISFixDate>%1</wbr:EGAISFixDate>").arg(FixDate);
    // The header repeats the waybill's identity, number, date and shipper code, so passing the
    // same TWaybill to waybill() and card() gives a matching pair. The fix number is built from
    // the identity, as in FIX-WB-1.
    return wrap(QStringLiteral("<ns:TTNInformF2Reg><wbr:Header><wbr:Identity>%1</wbr:Identity><wbr:WBRegId>%2</wbr:WBRegId>"
                               "<wbr:EGAISFixNumber>FIX-%1</wbr:EGAISFixNumber>%3<wbr:WBNUMBER>%4</wbr:WBNUMBER>"
                               "<wbr:WBDate>%5</wbr:WBDate><wbr:Shipper><oref:UL><oref:ClientRegId>%6</oref:ClientRegId>"
                               "</oref:UL></wbr:Shipper></wbr:Header><wbr:Content>%7</wbr:Content></ns:TTNInformF2Reg>")
                    .arg(W.Identity, WBRegId, fix, W.Number, W.Date, W.ShipperCode, content));
}

// The history carries no identity or number of the waybill. Its only link is WBRegId, so pass the
// value that was given to card().
inline QByteArray history(const QString& WBRegId)
{
    return wrap(QStringLiteral("<ns:TTNHistoryF2Reg><wbr:Header><wbr:WBRegId>%1</wbr:WBRegId></wbr:Header>"
                               "<wbr:PositionHistory/></ns:TTNHistoryF2Reg>")
                    .arg(WBRegId));
}

// A ticket; Result empty: the operation form (OperationResult) with Operation as its result.
inline QByteArray ticket(const QString& DocType, const QString& Date, const QString& Result,
                         const QString& Operation = QString())
{
    // The date fills the first marker and the type the second, the reverse of the parameter order.
    // The two blocks below are independent: with both Result and Operation set the ticket holds
    // both, Result first, and with neither it holds only the date and type.
    QString body = QStringLiteral("<tc:Ticket><tc:TicketDate>%1</tc:TicketDate><tc:DocType>%2</tc:DocType>").arg(Date, DocType);
    if (!Result.isEmpty())
        body += QStringLiteral("<tc:Result><tc:Conclusion>%1</tc:Conclusion><tc:Comments>Комментарий</tc:Comments>"
                               "</tc:Result>")
                    .arg(Result);
    if (!Operation.isEmpty())
        body += QStringLiteral("<tc:OperationResult><tc:OperationResult>%1</tc:OperationResult>"
                               "<tc:OperationComment>Проведено</tc:OperationComment></tc:OperationResult>")
                    .arg(Operation);
    return wrap(body + QStringLiteral("</tc:Ticket>"));
}

// A rests reply of Count positions; Shop: ReplyRestsShop_v2. NoAlcCodeAt: a 1-based position
// without its AlcCode.
inline QByteArray rests(int Count, bool Shop, const QString& Date = QStringLiteral("2026-12-05T10:15:30.123"),
                        int NoAlcCodeAt = 0)
{
    // Both names are used for the opening and the closing tags, so the two kinds of reply share
    // one loop and stay well formed.
    const QString kind = Shop ? QStringLiteral("ReplyRestsShop_v2") : QStringLiteral("ReplyRests_v2");
    const QString pos = Shop ? QStringLiteral("ShopPosition") : QStringLiteral("StockPosition");
    QString body = QStringLiteral("<ns:%1><rst:RestsDate>%2</rst:RestsDate><rst:Products>").arg(kind, Date);
    for (int i = 1; i <= Count; ++i) {
        // The quantity is the position number with .5 after it: 1.5, 2.5 and so on, fractional and
        // different in each position.
        body += QStringLiteral("<rst:%1><rst:Quantity>%2.5</rst:Quantity>").arg(pos).arg(i);
        // Shop rests have no F1 and F2 ids; in the other kind they follow the position number, as
        // in F1-3 and F2-3.
        if (!Shop)
            body += QStringLiteral("<rst:InformF1RegId>F1-%1</rst:InformF1RegId><rst:InformF2RegId>F2-%1</rst:InformF2RegId>").arg(i);
        body += QStringLiteral("<rst:Product><pref:FullName>Вино %1</pref:FullName>").arg(i);
        // The default 0 never equals i, so every position then has its code.
        if (i != NoAlcCodeAt)
            body += QStringLiteral("<pref:AlcCode>0200000000%1</pref:AlcCode>").arg(i);
        // The producer is written as oref:FO, while the waybill positions use oref:UL, so the two
        // builders together cover both forms of a producer.
        body += QStringLiteral("<pref:Capacity>0.750</pref:Capacity><pref:UnitType>Packed</pref:UnitType>"
                               "<pref:AlcVolume>12</pref:AlcVolume><pref:ProductVCode>400</pref:ProductVCode>"
                               "<pref:Producer><oref:FO><oref:ClientRegId>050000000001</oref:ClientRegId>"
                               "<oref:FullName>Шато</oref:FullName><oref:ShortName>Шато</oref:ShortName>"
                               "<oref:address><oref:Country>250</oref:Country><oref:RegionCode>77</oref:RegionCode>"
                               "<oref:description>Бордо</oref:description></oref:address></oref:FO></pref:Producer>"
                               "</rst:Product></rst:%1>")
                    .arg(pos);
    }
    return wrap(body + QStringLiteral("</rst:Products></ns:%1>").arg(kind));
}

// One mark of a barcode reply. The field order matters to callers that fill it with a braced list.
struct TBarcodeMark
{
    QString Type, Rank, Number, Barcode;
};

// Writes the marks in list order; an empty list gives an empty Marks element. The four values are
// inserted unescaped, so they must not contain & or <, but a percent sign is harmless because they
// go in through one arg() call.
inline QByteArray barcodes(const QList<TBarcodeMark>& Marks)
{
    QString body = QStringLiteral("<ns:ReplyBarcode><bk:QueryId>1</bk:QueryId><bk:Marks>");
    for (const TBarcodeMark& m : Marks)
        body += QStringLiteral("<bk:Mark><bk:Type>%1</bk:Type><bk:Rank>%2</bk:Rank><bk:Number>%3</bk:Number>"
                               "<bk:Barcode>%4</bk:Barcode></bk:Mark>")
                    .arg(m.Type, m.Rank, m.Number, m.Barcode);
    return wrap(body + QStringLiteral("</bk:Marks></ns:ReplyBarcode>"));
}

} // namespace EgaisDocs

#endif // MARKING_TESTS_EGAISIMPORTDOCS_H
