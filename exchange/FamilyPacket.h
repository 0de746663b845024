// The family's invoice package: header.txt (key=value lines) and the body table "naklad" of one
// invoice, in the family's layout (six file types) or the accounting program's (FoxPro), packed
// into one zip or left as two files in the local temporary folder.
#ifndef EXCHANGE_FAMILYPACKET_H
#define EXCHANGE_FAMILYPACKET_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

class TDM;
class TClientDataSet;
class TDataSet;

// What the header is written from: the invoice and the names and codes of its books.
struct TInvoiceExportState
{
    qint64 FCurrID = 0;
    bool FCurrIsPRihod = false;
    qint32 FCurrNaklNomer = 0;
    QString FCurrNaklID_DOC;
    QDateTime FCurrNaklDATE;
    qint64 FCurrOsnov = 0;
    QString FCurrOsnovCode, FCurrOsnovName, FCurrOsnovAdv;
    qint32 FCurrNomerFactura = 0;
    qint64 FCurrClient = 0;
    QString FCurrCLIENTName, FCurrClientCode, FCurrClientAdv;
    qint64 FCurrClient2 = 0;
    QString FCurrCLIENT2Name, FCurrCLIENT2Code;
    qint64 FCurrNaklSklad = 0;
    QString FCurrSkladName, FCurrSkladAdv;
};

// File types of the family body, by index.
enum class TPacketFileType { Paradox = 0, FoxPro = 1, DBase = 2, Text = 3, Csv = 4, Xml = 5 };
// The captions of the six types, in index order.
QStringList PacketFileTypeCaptions();

struct TPacketOptions
{
    int FileType = 0;             // family layout only
    QString LangDriver;           // empty: the default
    bool UseZip = true;
    bool AddHeader = true;
    bool UseNumberAsFilename = false;   // accounting layout only
    QString TempDir;              // empty: the local temporary folder
};

// Reads the invoice's header and look-ups; throws "Расходная накладная с ID ... не найдена в базе
// данных" (or "Приходная ...") when there is no such invoice.
TInvoiceExportState LoadInvoiceExportState(TDM& Dm, qint64 ID, bool IsInputDoc);
// The row query of the package (parameter :p_id); WithGtin adds the card's gtin (script export).
QString InvoiceRowsSQL(bool IsInputDoc, bool OrderByName, bool WithGtin);
std::unique_ptr<TClientDataSet> ReadInvoiceRows(TDM& Dm, qint64 ID, bool IsInputDoc, bool OrderByName,
                                                bool WithGtin);
// header.txt's bytes (Windows-1251, CRLF); Accounting leaves out the three "ДОП" lines.
QByteArray InvoiceHeaderText(const TInvoiceExportState& State, bool Accounting);
// The zip's name: number, "_", the date in the short date format, ".zip".
QString PacketZipName(const TInvoiceExportState& State);

// The package in the family's layout: the zip's path, or the body's path, ";" and header.txt's.
QString MakeFamilyPacket(const TInvoiceExportState& State, TDataSet* Rows, const TPacketOptions& Options);
// The package in the accounting program's layout. StorageShortName: the storage's short name of
// the workstation's "dbkassa" agents, empty for the storage's name.
QString MakeAccountingPacket(const TInvoiceExportState& State, TDataSet* Rows, const TPacketOptions& Options,
                             const QString& StorageShortName);

#endif // EXCHANGE_FAMILYPACKET_H
