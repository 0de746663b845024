// The row of a client or supplier contract below the windows: its values, the checks of a save,
// the save itself (the row and, for a new client contract of a type, the type's service lines, in
// one transaction), and the SQL texts of the drug-tracking codes that the contract lists show.
#ifndef SETTLEMENTS_CLIENTCONTRACT_H
#define SETTLEMENTS_CLIENTCONTRACT_H

#include "core/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

class TFbDatabase;
class TFbTransaction;

// Client contracts (tables named from "out") or supplier contracts ("in").
enum class TContractSide { Out, In };
// "out" or "in".
QString ContractWord(TContractSide Side);

struct TContractValues
{
    qint64 id = 0;                    // 0: a new contract
    qint64 idOrgs = 0;
    qint64 idAccount = 0, idAccountStorage = 0;
    QDate dateDoc;
    QString numberDoc, comments;
    QDate dateStart, dateEnd;
    int daysEnd = 0;
    Currency summary;
    std::optional<Currency> discount;  // none: the field is empty
    qint64 idStorage = 0;
    QDate payDeadline;
    int mdlpSourceType = 0, mdlpContractType = 0;  // list positions, 0 for none
    QString idPublic, idPublic1;
    // Client contracts only.
    std::optional<QTime> timeStart, timeEnd;
    qint64 idContractType = 0, idManager = 0;
    int visitorsCount = 0;
    // Supplier contracts only.
    Currency bonusPercent;
};

// The warning that refuses the save, empty when the values may be written.
QString CheckContractValues(TContractSide Side, const TContractValues& Values);
// Writes the contract and returns its id. A new client contract of a type receives the type's
// service lines in the same transaction: either all of it is written or nothing.
qint64 SaveContract(TFbDatabase* db, TContractSide Side, const TContractValues& Values);
// "<number> от <date>", with " (старт: <date>)" when the client contract starts on its date; empty
// when there is no such contract.
QString ClientContractCaption(TFbDatabase* db, qint64 id);
// The name of the contract's client or supplier; nullopt when the contract names none.
std::optional<QString> ContractOrgName(TFbDatabase* db, TContractSide Side, qint64 id);
// Deletes a client contract, committed; the database refuses one that still has service lines.
void DeleteClientContract(TFbDatabase* db, qint64 id);
// The stored contract id (nullopt when there is no such row).
std::optional<TContractValues> ReadContract(TFbDatabase* db, TContractSide Side, qint64 id);

// The drug-tracking lists: contract types (codes 1..8) and financing sources (1..5).
const QStringList& MdlpContractTypeTexts();
const QStringList& MdlpSourceTypeTexts();
// "<column> || ': ' || decode(<column>, 1, '...', ...,'')" as the column's list text.
QString MdlpTextSQL(const QString& Column, const QStringList& Texts);

#endif // SETTLEMENTS_CLIENTCONTRACT_H
