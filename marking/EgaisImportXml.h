// Readers of the documents the EGAIS transport module hands the import: incoming waybills (v3, v4)
// with their marks, registration cards, histories, tickets, rests and barcode replies. Each reader
// takes the parsed document and its address and either returns the values the import stores or
// throws Exception whose message is the run's log line. Nothing here touches the database or
// the network.
#ifndef MARKING_EGAISIMPORTXML_H
#define MARKING_EGAISIMPORTXML_H

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QList>
#include <QString>
#include <QVariant>

// A document parsed as UTF-8; throws "Ошибка: документ <address> не разобран как XML: ...".
QDomDocument ParseEgaisDocument(const QByteArray& Data, const QString& Address);

struct TEgaisOrg
{
    QString ShortName, ClientRegID, INN, KPP;
};

struct TEgaisMark
{
    QString Barcode;
    QString BoxNumber; // empty: none
};

struct TEgaisWaybillPosition
{
    double Quantity = 0, Price = 0;
    QString ProductType, FullName, AlcCode, VCode;
    double Capacity = 0, AlcVolume = 0;
    QString InnProducer, KppProducer, CodeProducer, NameProducer, Country, AddressDescription;
    QString FARegId, F2RegId;
    QList<TEgaisMark> Marks;
};

struct TEgaisWaybill
{
    QString Version; // "3" or "4"
    QString IdExtern, Number;
    QDate Date;
    QDate ShippingDate;   // invalid when missing or unreadable
    QStringList Warnings; // log lines that do not stop the waybill (a bad shipping date)
    TEgaisOrg Shipper, Consignee;
    qint64 SummaryRaw = 0; // the sum in 1/10000
    QList<TEgaisWaybillPosition> Positions;
};

// A whole waybill, positions and marks included: a position's fault refuses the waybill before
// anything is stored ("Ошибка при сохранении состава документа ...").
TEgaisWaybill ReadEgaisWaybill(const QDomDocument& Doc, const QString& Address);

struct TEgaisCard
{
    QString Identity, ShipperCode, WBRegId, FixNumber;
    QDate Date, FixDate; // FixDate invalid: none
    int ContentCount = 0;
    struct Position
    {
        int Row = 0; // 1-based row of the waybill
        QString InformF2RegId;
    };
    QList<Position> Positions;
};

// A registration card; every fault, of a position too, refuses it whole.
TEgaisCard ReadEgaisCard(const QDomDocument& Doc, const QString& Address);
// The WBRegId of a history.
QString ReadEgaisHistoryRegId(const QDomDocument& Doc, const QString& Address);

enum class TEgaisTicketTarget { ImportTicket1, ImportTicket2, ExportTicket1, ExportTicket2, ExportRests };

struct TEgaisTicket
{
    QString DocType; // upper-cased
    TEgaisTicketTarget Target = TEgaisTicketTarget::ImportTicket1;
    QDateTime Date;
    QVariant Type; // 1 accepted, 2 rejected, null otherwise
    QString Text;  // result ": " comment
    QString EntryName;
    bool ForImport() const
    {
        return Target == TEgaisTicketTarget::ImportTicket1 || Target == TEgaisTicketTarget::ImportTicket2;
    }
    int TicketNo() const
    {
        return Target == TEgaisTicketTarget::ImportTicket2 || Target == TEgaisTicketTarget::ExportTicket2 ? 2 : 1;
    }
};

TEgaisTicket ReadEgaisTicket(const QDomDocument& Doc, const QString& Address);

struct TEgaisRestsPosition
{
    double Quantity = 0, Capacity = 0, AlcVolume = 0;
    QString InformF1RegID, InformF2RegID, FullName, AlcCode, UnitType, ProductVCode;
    QString ProducerType, ProducerClientRegID, ProducerINN, ProducerKPP, ProducerFullName, ProducerShortName;
    QString ProducerCountry, ProducerRegionCode, ProducerDescription;
};

struct TEgaisRests
{
    int RegId = 1; // 1 warehouse, 2 shop
    QDateTime Date;
    QList<TEgaisRestsPosition> Positions;
};

// RegId 2 reads ReplyRestsShop_v2 with ShopPosition elements. A fault of any position refuses
// the whole reply.
TEgaisRests ReadEgaisRests(const QDomDocument& Doc, const QString& Address, int RegId);

struct TEgaisBarcodeMark
{
    QString Type, Rank, Number, Barcode;
};

// The marks of a barcode reply; a mark without one of its fields ends the list there and sets
// Error to the log line (the marks before it are still handed back).
struct TEgaisBarcodes
{
    QList<TEgaisBarcodeMark> Marks;
    QString Error;
};
TEgaisBarcodes ReadEgaisBarcodes(const QDomDocument& Doc, const QString& Address);

// The alcohol code of an excise stamp: characters 4 to 19 read as base 36, in decimal, padded
// with "0" to 19 digits. Throws when they are no base-36 number of that size.
QString EgaisAlcCodeFromBarcode(const QString& Barcode);

#endif // MARKING_EGAISIMPORTXML_H
