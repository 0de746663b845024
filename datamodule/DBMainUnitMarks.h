// Mark look-ups of the data module: the state of a marking code received on an incoming row (in
// stock, partly or wholly gone out, on an unshipped invoice, switched off), the incoming row of a
// code on a storage, whether a code went out of a storage, the marks of a row, and the tracking
// groups (MDLP, GIS MT, EGAIS) of goods in code and as SQL conditions.
//
// Codes are compared in their printable form (without GS) upper-cased, through the hash the
// database keeps of that form (GET_MARK_HASH), and by SGTIN where a code has one.
#ifndef DATAMODULE_DBMAINUNITMARKS_H
#define DATAMODULE_DBMAINUNITMARKS_H

#include "core/kmRationalUnit.h"

#include <QString>

class TDM;

// What a code is: a full mark, an SGTIN or the SSCC of a box.
enum class TMarkType { mtMark, mtSGTIN, mtSSCC };

// The state of a code; the ordinals travel between workstations.
enum class TMarkStatusType {
    mrsReady,        // in stock, nothing went out
    mrsReadyPartial, // part of it went out
    mrsNotShipped,   // its incoming invoice is not shipped
    mrsIsOut,        // all of it went out
    mrsNotFound,
    mrsDisabled      // its basis is switched off or its row is blocked
};

struct TMarkStatus
{
    qint64 ID_MARK = 0; // the in_invoices_marks row
    qint64 ID_ROW = 0;  // the incoming row asked about
    qint64 ID_GOODS = 0;
    qint16 IO_STATUS = 0;
    TRational QUANTITY_OUT = TRational(0);
    TMarkStatusType Status = TMarkStatusType::mrsNotFound;
};

struct TMDLP_GROUP_RESULT
{
    bool NeedGisMTCheck = false;
    bool NeedIsMarking = false;
    qint64 ID_CAT = 0;
    qint64 ID_GROUP = 0;
};

struct TGisMT_GROUP_RESULT
{
    QString GisMTGroupCode;
    bool NeedGisMTCheck = false;
    bool NeedIsMarking = false;
    qint64 ID_CAT = 0;
    qint64 ID_GROUP = 0;
    bool BLOCK_NOTOWNER = false;
};

// Another workstation's local service answering MarkStatus, used while the workstation setting
// [httpclient] active is on. The program registers its HTTP client (THttpMarkStatusService,
// DBMainUnitHttpClient.h) with TRegistration<IMarkStatusService> (core/ScopedValue.h); while none
// is registered the database is read directly. After a failure MarkStatus reads the database when
// CanUseDirectAccess is on, else answers not found.
class IMarkStatusService
{
public:
    virtual ~IMarkStatusService() = default;
    // Asks the service (CanUseDirectAccess: the service is first probed for an answer). False on
    // failure, the user told; Result is then of no use.
    virtual bool MarkStatus(qint64 ID_ROW, const QString& MARK_BARCODE, TMarkType MarkType, bool CanUseDirectAccess,
                            TMarkStatus& Result) = 0;
};

class TDMMarks
{
public:
    explicit TDMMarks(TDM& DM);

    // The state of a code received on incoming row ID_ROW. ThreadSafe: the call may come from any
    // thread (the local service's), where it runs on that thread's own connection.
    TMarkStatus MarkStatus(qint64 ID_ROW, const QString& MARK_BARCODE, TMarkType MarkType, bool ThreadSafe);
    // The code among the shipped incoming invoices of a storage whose state is known (with
    // OnlyReady: in stock with a balance). A full mark of 27 characters is taken for an SGTIN.
    TMarkStatus MarkFind(qint64 ID_Storage, const QString& MARK_BARCODE, bool OnlyReady, TMarkType MarkType);
    // Whether an outgoing invoice of the storage, shipped or not, holds the code.
    bool MarkFindInOutInvoices(qint64 ID_Storage, const QString& Mark_Barcode);
    int HasMarks(qint64 ID_ROW);
    // Whether the row's batch card is a marked one.
    bool IsMarking(qint64 ID_ROW);

    TMDLP_GROUP_RESULT GetMDLP_GROUP(qint64 ID_GOODS);
    TGisMT_GROUP_RESULT GetGISMT_GROUP(qint64 ID_GOODS);
    // Conditions on a goods id expression: the goods is in an MDLP group / a GIS MT group.
    static QString IDGOODSIsMDLPSQL(const QString& FieldName);
    static QString IDGoodsIsGisMTSQL(const QString& FieldName);
    // The goods filters of the shared settings for EGAIS alcohol and beer (GrList is not used).
    bool IDGOODSInFilterEGAIS(qint64 ID_GOODS);
    bool IDGOODSInFilterEGAISBEER(qint64 ID_GOODS);
    QString IDGOODSInFilterEGAISSQL(const QString& ID_GOODS_FIELD, const QString& GrList, bool NotEmptyResult);
    QString IDGOODSInFilterEGAISBEERSQL(const QString& ID_GOODS_FIELD, const QString& GrList, bool NotEmptyResult);

private:
    TMarkStatus StatusFromDatabase(TMarkStatus Result, const QString& MARK_BARCODE, TMarkType MarkType);
    QString EgaisFilter(bool Beer);

    TDM& FDM;
};

#endif // DATAMODULE_DBMAINUNITMARKS_H
