// Shared by the units that process incoming MDLP notifications: the state of one call, the
// mark look-ups over our invoices and the recording of a tied mark.
#ifndef MDLP_MDLPUTILSINCOME_P_H
#define MDLP_MDLPUTILSINCOME_P_H

#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPXmlReader.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>

class TClientDataSet;

namespace TMDLPUtils::Internal {

struct TIncomeDoc
{
    qint64 ID = 0;
    qint64 IdOrgs = 0;
    QString DocType, Sender, Receiver, DocumentId, RequestId, Data;
    QDateTime DateMdlp;
    const TMDLPXmlNode* N = nullptr;   // the notification element
    QString NName;
    QString DocNum;
    QDate DocDate;
    QDateTime OperDate;
    int Processed = 0;
    QString Unprocessed;

    // CR LF and the whole document, the tail of the processing errors.
    QString D() const;
    void NotTied(const QString& Code);
};

// A money value of a position (cost, vat_value) in ten-thousandths; 0 when missing.
// A sum of a position; throws Exception when the books cannot hold it.
Currency PositionMoney(const TMDLPXmlNode& Parent, const QString& Name);
// Why the books cannot hold a position's code (longer than their column); empty when they can.
QString CodeRefusal(const QString& Code);
// The mark look-ups of all our invoices by SGTIN or box.
std::unique_ptr<TClientDataSet> IncomeMarks(bool Box, const QString& Code);
std::unique_ptr<TClientDataSet> OutcomeMarks(bool Box, const QString& Code);
// Party tests of a mark row found by the look-ups against the notification's sender and receiver.
bool IncomeShipperIs(TClientDataSet& M, const QString& Sender, bool ConsignorWhenSet);
bool OutcomeBuyerIs(TClientDataSet& M, const QString& Sender);
bool StorageIs(TClientDataSet& M, const QString& Receiver);
bool IsTopLevelBox(TClientDataSet& M);
// The event of the notification for the mark, after its acceptance type, price and VAT when
// SentType is not -1.
void TieMark(const TIncomeDoc& Doc, bool IsOut, qint64 MarkId, int SentType, Currency Cost, Currency Vat);

// A position of an incoming notification: an SGTIN or a box, with a shipment box's details when it
// has them.
struct TIncomePosition
{
    bool Box = false;
    QString Code;
    Currency Cost, Vat;
    std::shared_ptr<const TMDLPXmlNode> Detail;   // sscc_detail of a box
};

// The positions of a shipment notification, taken one at a time while the document is read, so
// that no tree of all of them is built. A position that cannot be read keeps its error for
// ParseIncome601, which raises it after the header checks, where the tree's reading raised it.
struct TShipmentPositions
{
    QList<TIncomePosition> List;
    qsizetype Count = 0;   // positions, and the further detail lines of boxes
    QString Error;         // the first position's error (EMDLP)
    QStringList Refused;   // positions the books cannot hold, each with its reason

    void Add(const TIncomeDoc& Doc, TMDLPXmlNode& Position);

private:
    void readPosition(const TIncomeDoc& Doc, TMDLPXmlNode& P, const QString& Name, TIncomePosition& Pos);
};

// The positions of a receipt (602) or acceptance (607) notification, taken while the document is
// read. A position that cannot be read ends the list with its error, raised once the positions
// before it are processed, where the walk over the tree raised it.
struct TCodePositions
{
    QList<TIncomePosition> List;
    qsizetype Count = 0;   // the positions read, processed or not
    QString Error;         // the error of the position that ended the list
    QStringList Refused;   // positions the books cannot hold, each with its reason

    void Add602(const TIncomeDoc& Doc, const TMDLPXmlNode& Position);
    void Add607(const TIncomeDoc& Doc, const TMDLPXmlNode& Position);
};

// A notification's text read: the document, and the positions of its kind.
struct TIncomeRead
{
    TMDLPXmlNode Xml;
    bool Is601 = false;   // a shipment (601, 612): Shipment, else Codes
    TShipmentPositions Shipment;
    TCodePositions Codes;
};

// Reads Doc.Data as a notification of Doc.DocType, without the database: finds its element (Doc.N,
// within Read.Xml) and checks its header (Doc.DocNum, DocDate, OperDate set), its positions taken
// into Read. A document that cannot be read or whose header does not hold raises Except1 (EMDLP
// for an empty number of a 602) with the reason.
void ReadIncomeDoc(TIncomeDoc& Doc, TIncomeRead& Read);

void ParseIncome601(TIncomeDoc& Doc, const TShipmentPositions& Positions);
void ParseIncome602(TIncomeDoc& Doc, const TCodePositions& Positions);

} // namespace TMDLPUtils::Internal

#endif // MDLP_MDLPUTILSINCOME_P_H
