// The outgoing waybill (WayBill_v4) of an outgoing invoice, put together from the suppliers'
// waybills of the rows' batches and from the invoice.
#include "marking/EgaisOutUnit.h"
#include "marking/EgaisOut_p.h"
#include "marking/EgaisXmlWriter.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "services/ShowLogUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QDomDocument>
#include <QHash>
#include <QTime>

using namespace egaisout;

namespace egaisOutWayBill {
namespace {

// Begins with a space because it is appended directly to an element path or an id in the messages.
const QString notFoundTail = QStringLiteral(" в накладной поставщика");

// One outgoing row and what its batch leads to.
struct TWbRow
{
    // Filled by readRows from the outgoing row and the import row of its batch, then written out
    // by positionBlock.
    qint64 ID = 0;
    // Kept as QVariant so that null can be told from a value. The names with Link hold the
    // reference stored in the referring row, the others the id the join really found; a link that
    // is set beside a null id means the target row is gone.
    QVariant InRow, ImportRowLink, ImportRow, ImportInvoiceLink, ImportInvoice;
    // Quantity is already divided by the row's quantity_dnmr, see readRows.
    double Quantity = 0, Price = 0;
    // The two registration ids have different jobs: BRegID finds the position in the supplier's
    // waybill, InformBRegID is written to the new document as F2RegId.
    QString ProductType, Code, VCode, BRegID, InformBRegID;
    double Capacity = 0, AlcVolume = 0;
    QStringList Marks;
};

// Returns the element at the first path that exists, so the order of Paths is the order of
// preference. Tried is left at the path found or, after a failure, at the last one tested, which
// is the one error messages then name.
QDomElement firstOf(const QDomDocument& Doc, const QStringList& Paths, QString& Tried)
{
    // Paths start at "Document": the root stands above them.
    for (const QString& p : Paths) {
        Tried = p;
        const QDomElement e = FindFirstElemByPath(Doc.documentElement(), p);
        if (!e.isNull())
            return e;
    }
    return {};
}

// A missing element gives an empty string and no error, so paths that must exist have to be
// checked beforehand, as party does.
QString text(const QDomElement& Parent, const QString& Path)
{
    return FindFirstElemByPath(Parent, Path).text();
}

QDomElement firstChild(const QDomElement& E)
{
    return E.firstChildElement();
}

// Cuts the namespace prefix off the tag: "oref:UL" gives "UL", and a tag without a colon comes
// back whole.
QString localName(const QDomElement& E)
{
    const QString name = E.tagName();
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// The party's description under the first existing path, its required children checked.
QDomElement party(const QDomDocument& Doc, const QStringList& Paths)
{
    // The result is the first child of the party element, not the party itself: its tag tells the
    // kind of party, and partyBlock writes it again under that name.
    QString tried;
    const QDomElement party = firstOf(Doc, Paths, tried);
    const QDomElement desc = party.isNull() ? QDomElement() : firstChild(party);
    if (desc.isNull())
        throw Exception(QStringLiteral("Не могу найти элемент ") + tried + notFoundTail);
    // These are the five values partyBlock later reads through text, which would turn a missing
    // one into an empty element. The registration id, INN and KPP are not checked, since the
    // caller supplies them from the database.
    for (const QString& child : {QStringLiteral("FullName"), QStringLiteral("ShortName"), QStringLiteral("Address;Country"),
                                 QStringLiteral("Address;RegionCode"), QStringLiteral("Address;description")})
        if (FindFirstElemByPath(desc, child).isNull())
            throw Exception(QStringLiteral("Не могу найти элемент ") + tried + localName(desc) + child + notFoundTail);
    return desc;
}

// A party element oref:(Kind) of the client reference with its address.
void refBlock(TEgaisXmlWriter& W, const QString& Kind, const QStringList& Values)
{
    // Values must hold eight entries in the order of the two lists: indexes 0 to 4 fill the names,
    // 5 to 7 the address, so Values[5] becomes oref:Country. An entry beyond the end of a shorter
    // list is written as an empty string.
    static const QStringList names = {QStringLiteral("oref:ClientRegId"), QStringLiteral("oref:INN"), QStringLiteral("oref:KPP"),
                                      QStringLiteral("oref:FullName"), QStringLiteral("oref:ShortName")};
    static const QStringList address = {QStringLiteral("oref:Country"), QStringLiteral("oref:RegionCode"),
                                        QStringLiteral("oref:description")};
    W.Start(QStringLiteral("oref:") + Kind);
    for (qsizetype i = 0; i < names.size(); ++i)
        W.Element(names[i], Values.value(i));
    W.Start(QStringLiteral("oref:address"));
    for (qsizetype i = 0; i < address.size(); ++i)
        W.Element(address[i], Values.value(names.size() + i));
    W.End();
    W.End();
}

// Identifiers come from the arguments, names and address from the waybill element Desc. The tag of
// Desc, without its prefix, becomes the kind of the block.
void partyBlock(TEgaisXmlWriter& W, const QDomElement& Desc, const QString& RegID, const QString& Inn, const QString& Kpp)
{
    refBlock(W, localName(Desc),
               {RegID, Inn, Kpp, text(Desc, QStringLiteral("FullName")), text(Desc, QStringLiteral("ShortName")),
                text(Desc, QStringLiteral("Address;Country")), text(Desc, QStringLiteral("Address;RegionCode")),
                text(Desc, QStringLiteral("Address;description"))});
}

// Supplies the closing bracket for messages that end in an open one: row 42 gives "42)".
QString rowTail(qint64 RowID)
{
    return QString::number(RowID) + u')';
}

// The supplier's position of Row in the loaded waybill.
QDomElement position(const QDomDocument& Doc, const TWbRow& Row)
{
    QString tried;
    // Newest format first; tried then holds the path that the messages below quote.
    const QDomElement content = firstOf(Doc,
                                          {QStringLiteral("Document;WayBill_v4;Content"), QStringLiteral("Document;WayBill_v3;Content"),
                                           QStringLiteral("Document;WayBill_v2;Content")},
                                          tried);
    if (content.isNull())
        throw Exception(QStringLiteral("Не могу найти элемент ") + tried + notFoundTail);
    // Positions are compared by F2RegID with the BRegID of the import row, and the first match
    // wins. A position without that element stops the search with an error even if a later one
    // would match; positions after the match are not looked at.
    for (QDomElement p = content.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
        const QDomElement reg = FindFirstElemByPath(p, QStringLiteral("InformF2;F2RegID"));
        if (reg.isNull())
            throw Exception(QStringLiteral("Не могу найти элемент InformF2;F2RegID внутри набора ") + tried + notFoundTail);
        if (reg.text() == Row.BRegID)
            return p;
    }
    throw Exception(QStringLiteral("Не найден товар с регистрационной информаций EGAIS_BREGID = ") + Row.BRegID + notFoundTail);
}

// Demands that the element exists, not that it has text: an empty element passes as an empty
// string. N is the position's number in the outgoing waybill, not in the supplier's, and serves
// only the message.
QString required(const QDomElement& Parent, const QString& Path, int N, const QString& Tail)
{
    const QDomElement e = FindFirstElemByPath(Parent, Path);
    if (e.isNull())
        throw Exception(QStringLiteral("Не найден элемент ") + Path + QStringLiteral(" в позиции ") + QString::number(N) + Tail);
    return e.text();
}

void producer(TEgaisXmlWriter& W, const QDomElement& Position, int N)
{
    const QString tail = QStringLiteral(" производителя накладной");
    const QDomElement producer = FindFirstElemByPath(Position, QStringLiteral("Product;Producer"));
    if (producer.isNull())
        throw Exception(QStringLiteral("Не найден элемент Product;Producer в позиции ") + QString::number(N)
                        + QStringLiteral(" накладной"));
    // As with the parties, the first child carries the data and its tag names the kind of
    // producer.
    const QDomElement desc = firstChild(producer);
    if (desc.isNull())
        throw Exception(QStringLiteral("Не найден подэлемент в элементе Product;Producer в позиции ") + QString::number(N)
                        + QStringLiteral(" накладной"));
    // Checked in this order, written in the reference's.
    const QStringList paths = {QStringLiteral("ClientRegID"), QStringLiteral("FullName"), QStringLiteral("ShortName"),
                               QStringLiteral("INN"), QStringLiteral("KPP"), QStringLiteral("address;Country"),
                               QStringLiteral("address;RegionCode"), QStringLiteral("address;Description")};
    // Collected in the order of paths: 0 ClientRegID, 1 FullName, 2 ShortName, 3 INN, 4 KPP, 5 to
    // 7 the address.
    QStringList v;
    for (const QString& path : paths)
        v << required(desc, path, N, tail);
    // Rearranged into the order refBlock expects, with INN and KPP before the names. A change to
    // paths has to be matched by these indexes.
    refBlock(W, localName(desc), {v[0], v[3], v[4], v[1], v[2], v[5], v[6], v[7]});
}

// Merges two sources: type, codes, capacity, strength, quantity and price come from Row, while
// names, unit type, producer and FARegID are taken from the supplier's Position. An element
// missing there throws and so ends the building of the whole document.
void positionBlock(TEgaisXmlWriter& W, const TWbRow& Row, const QDomElement& Position, int N)
{
    const QString tail = QStringLiteral(" накладной");
    const QString fullName = required(Position, QStringLiteral("Product;FullName"), N, tail);
    const QString shortName = required(Position, QStringLiteral("Product;ShortName"), N, tail);
    const QString unitType = required(Position, QStringLiteral("Product;UnitType"), N, tail);
    W.Start(QStringLiteral("wb:Position"));
    W.Element(QStringLiteral("wb:Identity"), QString::number(N));
    W.Start(QStringLiteral("wb:Product"));
    W.Element(QStringLiteral("pref:Type"), Row.ProductType);
    W.Element(QStringLiteral("pref:FullName"), fullName);
    W.Element(QStringLiteral("pref:ShortName"), shortName);
    W.Element(QStringLiteral("pref:AlcCode"), Row.Code);
    W.Element(QStringLiteral("pref:Capacity"), TEgaisXmlWriter::Number(Row.Capacity));
    W.Element(QStringLiteral("pref:AlcVolume"), TEgaisXmlWriter::Number(Row.AlcVolume));
    W.Element(QStringLiteral("pref:ProductVCode"), Row.VCode);
    W.Element(QStringLiteral("pref:UnitType"), unitType);
    W.Start(QStringLiteral("pref:Producer"));
    producer(W, Position, N);
    W.End();
    W.End();
    // The price is written as stored in the outgoing row; only the quantity has been converted by
    // readRows.
    W.Element(QStringLiteral("wb:Quantity"), TEgaisXmlWriter::Number(Row.Quantity));
    W.Element(QStringLiteral("wb:Price"), TEgaisXmlWriter::Number(Row.Price));
    W.Element(QStringLiteral("wb:FARegId"),
              required(Position, QStringLiteral("FARegID"), N, QStringLiteral(" производителя накладной")));
    W.Start(QStringLiteral("wb:InformF2"));
    W.Element(QStringLiteral("ce:F2RegId"), Row.InformBRegID);
    // The three nested elements are written only for a row with marks, so an unmarked row gets no
    // empty MarkInfo. The three End calls inside belong to them; the two after the block close
    // InformF2 and the position.
    if (!Row.Marks.isEmpty()) {
        W.Start(QStringLiteral("ce:MarkInfo"));
        W.Start(QStringLiteral("ce:boxpos"));
        W.Start(QStringLiteral("ce:amclist"));
        for (const QString& m : Row.Marks)
            W.Element(QStringLiteral("ce:amc"), m);
        W.End();
        W.End();
        W.End();
    }
    W.End();
    W.End();
}

QList<TWbRow> readRows(TFbTransaction& Tr, qint64 ID)
{
    QList<TWbRow> rows;
    // Maps a row id to its index in rows. An index stays valid while the list grows, which a
    // pointer to an element would not.
    QHash<qint64, qsizetype> byID;
    TFbQuery q(&Tr);
    // Left joins keep an outgoing row whose batch or import data is missing. An inner join would
    // drop it silently and send a shorter waybill; this way the caller sees the nulls and refuses.
    q.setSQL(QStringLiteral(
        "select r.id, r.id_in_invoices_rows, ir.id, ir.id_import_invoices_rows, m.id, m.id_import_invoices, ii.id, "
        "r.quantity, r.quantity_dnmr, r.price, m.product_type, m.code, m.capacity, m.alcvolume, m.vcode, m.egais_bregid, "
        "m.egais_informbregid from out_invoices_rows r "
        "left join in_invoices_rows ir on ir.id = r.id_in_invoices_rows "
        "left join import_invoices_rows m on m.id = ir.id_import_invoices_rows "
        "left join import_invoices ii on ii.id = m.id_import_invoices "
        "where r.id_out_invoices = :id order by r.id"));
    q.setParam(0, ID);
    for (q.execute(); !q.eof(); q.next()) {
        TWbRow r;
        r.ID = q.value(0).toLongLong();
        // Column 2 is the id found by the join. Column 1, the reference stored in the outgoing
        // row, is not used, so a dangling reference also shows up as null.
        r.InRow = q.value(2);
        r.ImportRowLink = q.value(3);
        r.ImportRow = q.value(4);
        r.ImportInvoiceLink = q.value(5);
        r.ImportInvoice = q.value(6);
        // Turns a quantity counted in parts into whole units: 24 with a quantity_dnmr of 12 gives
        // 2. Null or zero reads as 0 and, like a negative value, is replaced by 1, so nothing is
        // divided by zero.
        const qint64 dnmr = q.value(8).toLongLong();
        r.Quantity = q.value(7).toDouble() / double(dnmr > 0 ? dnmr : 1);
        r.Price = q.value(9).toDouble();
        r.ProductType = q.value(10).toString();
        r.Code = q.value(11).toString();
        r.Capacity = q.value(12).toDouble();
        r.AlcVolume = q.value(13).toDouble();
        r.VCode = q.value(14).toString();
        r.BRegID = q.value(15).toString();
        r.InformBRegID = q.value(16).toString();
        // Must come before the append: at this moment the size of the list is the index the row is
        // about to get.
        byID.insert(r.ID, rows.size());
        rows << r;
    }
    q.close();
    // Marks are read by a query of their own, because joining them above would repeat a row for
    // each of its marks. Ordering by m.id fixes their sequence within a row.
    q.setSQL(QStringLiteral("select m.id_out_invoices_rows, m.barcode from out_invoices_marks m "
                            "join out_invoices_rows r on r.id = m.id_out_invoices_rows where r.id_out_invoices = :id "
                            "order by m.id"));
    q.setParam(0, ID);
    for (q.execute(); !q.eof(); q.next()) {
        const auto at = byID.constFind(q.value(0).toLongLong());
        // A mark whose row was not read by the first query is passed over.
        if (at != byID.constEnd())
            rows[*at].Marks << q.value(1).toString();
    }
    return rows;
}

// Reads the waybill out of the packdata of the import invoice, under either a versioned file name
// or the plain one.
void load(TDM& Dm, qint64 ImportInvoiceID, QDomDocument& Doc)
{
    Dm.LoadXMLFromPackData(QStringLiteral("import_invoices"), ImportInvoiceID, Doc, QStringLiteral("WayBill_v*.xml;WayBill.xml"),
                           QStringLiteral("packdata"));
}

} // namespace
} // namespace egaisOutWayBill

// The work runs in a fixed order: read the invoice, load the supplier's waybill, build the whole
// XML, and only then insert the register row and upload. A failure while building therefore leaves
// neither a register row nor a sent document behind.
void EgaisSendOutWayBill(TDM& Dm, bool IsReturn, qint64 ID)
{
    if (ID == 0)
        throw Exception(QStringLiteral("Не указан ID накладной"));
    QString number;
    QDate date, shipping;
    QList<egaisOutWayBill::TWbRow> rows;
    QString consigneeInn, consigneeKpp, consigneeID, orgInn, orgKpp, orgID;
    {
        // The block limits the life of this transaction to the two reads. The values are copied
        // out, so nothing below depends on it while waybills are loaded and the upload runs.
        TFbTransaction tr(Dm.FibDB());
        tr.setParams(false, false, false);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select number_doc, date_doc, date_shipping from out_invoices where id = :id"));
        q.setParam(0, ID);
        q.execute();
        if (q.eof())
            throw Exception(QStringLiteral("Не найдена накладная с ID=") + QString::number(ID));
        number = q.value(0).toString();
        date = q.value(1).toDate();
        shipping = q.value(2).toDate();
        q.close();
        rows = egaisOutWayBill::readRows(tr, ID);
    }
    if (rows.isEmpty())
        throw Exception(QStringLiteral("Накладная пуста, передача невозможна"));
    // The first row decides the parties of the whole document: its import invoice provides both
    // shipper and consignee. That is why its links are tested here, ahead of the check of each row
    // further down.
    const egaisOutWayBill::TWbRow& first = rows.first();
    if (first.InRow.isNull())
        throw Exception(QStringLiteral("Не найдена приходная накладная в первой записи расходной накладной"));
    if (first.ImportRowLink.isNull())
        throw Exception(QStringLiteral("Не найдена ссылка на  импортируемую накладную к приходу в первой строке расхода"));
    // Tells which import invoice is held in loaded. The two must change together, as the loop over
    // the rows relies on them to avoid loading again.
    qint64 loadedID = first.ImportInvoiceLink.toLongLong();
    QDomDocument loaded;
    egaisOutWayBill::load(Dm, loadedID, loaded);
    {
        // Registration ids, INN and KPP are taken from the import invoice's columns; partyBlock
        // joins them with names and addresses from the XML.
        const auto r = Dm.ReadQuery(QStringLiteral("select inn_consignee, kpp_consignee, id_consignee_extern, inn_org, kpp_org, "
                                                   "id_org_extern from import_invoices where id = :id"),
                                    QVariantList{loadedID});
        consigneeInn = r->Fields(0)->AsString();
        consigneeKpp = r->Fields(1)->AsString();
        consigneeID = r->Fields(2)->AsString();
        orgInn = r->Fields(3)->AsString();
        orgKpp = r->Fields(4)->AsString();
        orgID = r->Fields(5)->AsString();
    }
    // The roles are turned round: we were the consignee of the supplier's waybill and are the
    // shipper of this one, while its shipper becomes our consignee.
    const QDomElement ourDesc = egaisOutWayBill::party(loaded, {QStringLiteral("Document;WayBill_v4;Header;Consignee"),
                                                 QStringLiteral("Document;WayBill_v3;Header;Consignee"),
                                                 QStringLiteral("Document;WayBill_v2;Header;Consignee")});
    const QDomElement supplierDesc = egaisOutWayBill::party(loaded, {QStringLiteral("Document;WayBill_v4;Header;Shipper"),
                                                      QStringLiteral("Document;WayBill_v3;Header;Shipper"),
                                                      QStringLiteral("Document;WayBill_v2;Header;Shipper"),
                                                      QStringLiteral("Document;WayBill;Header;Shipper")});

    TEgaisXmlWriter w(TEgaisXmlWriter::TLayout::Indented);
    // The prefixes declared here are the ones spelled out in the element names throughout, so
    // renaming one means changing each use, in refBlock and positionBlock too.
    w.Start(QStringLiteral("ns:Documents"), {{QStringLiteral("Version"), QStringLiteral("1.0")},
                                             {QStringLiteral("xmlns:xsi"), XsiUri()},
                                             {QStringLiteral("xmlns:ns"), SchemaUri(QStringLiteral("WB_DOC_SINGLE_01"))},
                                             {QStringLiteral("xmlns:oref"), SchemaUri(QStringLiteral("ClientRef_v2"))},
                                             {QStringLiteral("xmlns:pref"), SchemaUri(QStringLiteral("ProductRef_v2"))},
                                             {QStringLiteral("xmlns:ce"), SchemaUri(QStringLiteral("CommonV3"))},
                                             {QStringLiteral("xmlns:wb"), SchemaUri(QStringLiteral("TTNSingle_v4"))}});
    w.Start(QStringLiteral("ns:Owner"));
    w.Element(QStringLiteral("ns:FSRAR_ID"), TMyDBIniFile(nullptr, *Dm.Ini()).GetEgaisFSRAR_ID());
    w.End();
    w.Start(QStringLiteral("ns:Document"));
    w.Start(QStringLiteral("ns:WayBill_v4"));
    w.Element(QStringLiteral("wb:Identity"), QString::number(ID));
    w.Start(QStringLiteral("wb:Header"));
    w.Element(QStringLiteral("wb:NUMBER"), number);
    w.Element(QStringLiteral("wb:Date"), date.toString(QStringLiteral("yyyy-MM-dd")));
    // An invoice without a shipping date is sent with its document date in this place.
    w.Element(QStringLiteral("wb:ShippingDate"), (shipping.isValid() ? shipping : date).toString(QStringLiteral("yyyy-MM-dd")));
    w.Element(QStringLiteral("wb:Type"), IsReturn ? QStringLiteral("WBReturnFromMe") : QStringLiteral("WBInvoiceFromMe"));
    // Our own side, with the description and the ids we had as consignee in the import invoice.
    w.Start(QStringLiteral("wb:Shipper"));
    egaisOutWayBill::partyBlock(w, ourDesc, consigneeID, consigneeInn, consigneeKpp);
    w.End();
    w.Start(QStringLiteral("wb:Consignee"));
    egaisOutWayBill::partyBlock(w, supplierDesc, orgID, orgInn, orgKpp);
    w.End();
    w.Start(QStringLiteral("wb:Transport"));
    w.Element(QStringLiteral("wb:TRAN_TYPE"), QStringLiteral("Автотранспорт"));
    w.End();
    w.Element(QStringLiteral("wb:Base"), QStringLiteral("Возврат товара"));
    w.Element(QStringLiteral("wb:Note"), QStringLiteral("Возврат товара поставщику"));
    w.End();
    w.Start(QStringLiteral("wb:Content"));
    int n = 0;
    for (const egaisOutWayBill::TWbRow& row : rows) {
        // Numbers positions from 1; the same number is written as the position's wb:Identity and
        // quoted in error messages.
        ++n;
        const QString tail = egaisOutWayBill::rowTail(row.ID);
        // The four tests follow the chain from incoming row to import link, import row and import
        // invoice. Testing in this order makes the message name the first link that is broken,
        // together with the id of the outgoing row.
        if (row.InRow.isNull())
            throw Exception(QStringLiteral("Не найдена приходная накладная в расходной накладной (ID строки расхода: ") + tail);
        if (row.ImportRowLink.isNull())
            throw Exception(QStringLiteral("Не найдена ссылка на  импортируемую накладную к приходу в строке расхода (ID строки расхода: ")
                            + tail);
        if (row.ImportRow.isNull())
            throw Exception(QStringLiteral("Не найдена строка импортируемой накладной к приходу в строке расхода (ID строки расхода: ")
                            + tail);
        if (row.ImportInvoice.isNull())
            throw Exception(QStringLiteral("Не найдена импортируемая накладная по строке расхода (ID строки расхода: ") + tail);
        // The waybill is loaded again only when the import invoice differs from that of the row
        // before. Rows come by id, not grouped by invoice: for invoices A, A, B, A the loop loads
        // B and then A once more, after the A loaded for the header.
        if (row.ImportInvoice.toLongLong() != loadedID) {
            loadedID = row.ImportInvoice.toLongLong();
            // Starts the next waybill from an empty document, so no positions of the previous one
            // can be found in it.
            loaded = QDomDocument();
            egaisOutWayBill::load(Dm, loadedID, loaded);
        }
        egaisOutWayBill::positionBlock(w, row, egaisOutWayBill::position(loaded, row), n);
    }
    // Taken once, so the log copy, the register's pack and the upload all carry the same bytes.
    const QByteArray xml = w.Utf8();

    if (TMyDBIniFile(nullptr, *Dm.Ini()).GetEgaisRTLLogs())
        SaveEgaisLogCopy(QStringLiteral("EgaisWayBills/WayBill") + LogStamp() + QStringLiteral(".xml"), xml);
    TRegisterRow reg;
    // TransportID is not set here, since the module assigns it; CompleteRegisterRow fills it in
    // after acceptance.
    reg.DocType = QStringLiteral("НАКЛАДНАЯ");
    // The register gets the invoice's date but the present time of day. TimeDoc counts only if the
    // date is not null; otherwise InsertRegisterRow uses the server's date and time for both.
    reg.DateDoc = date;
    reg.TimeDoc = QTime::currentTime();
    reg.NumberDoc = number;
    reg.OutInvoiceID = ID;
    reg.PackData = Zip({{QStringLiteral("WayBill.xml"), xml}});
    // Inserted and committed ahead of the upload, so a document the module accepts already has its
    // row even if saving the answer fails.
    const qint64 rowID = InsertRegisterRow(Dm, reg);
    // The returned transport id is not needed here, as it has been stored in the row; a refusal
    // reaches the caller as an exception.
    SendRecorded(Dm, rowID, QStringLiteral("/opt/in/WayBill_v4"), QStringLiteral("WayBill"), xml);
}
