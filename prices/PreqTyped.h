// Typed orders of the multi-price window: one row per price row with a quantity per own branch
// (fields "PREQ_FLD" for branch 0, "PREQ_FLD_<id>" otherwise), kept in "preq3.cds" in the local
// data folder so that an unsent order survives a restart, and turned into requests to suppliers
// (OUT_PREQ with OUT_PREQ_ROWS) by "Оформить".
#ifndef PRICES_PREQTYPED_H
#define PRICES_PREQTYPED_H

#include "platform/dataset/DataSet.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

class TClientDataSet;
class TDM;
class TFbDatabase;

class TPreqTyped : public QObject
{
    Q_OBJECT
public:
    // Dm: the data module the requests are written through; MainDS: the query's result, whose
    // fields the typed orders copy.
    TPreqTyped(TDM& Dm, TDataSet* MainDS, QObject* Parent = nullptr);
    ~TPreqTyped() override;

    static QString GetPreqFieldName(qint64 Branch);
    static qint64 GetID_BranchFromFieldName(const QString& FieldName);
    // The stored list "0,12": an empty text is "0", a non-number item 0.
    static QList<qint64> BranchesFromText(const QString& Text);
    static QString BranchesToText(const QList<qint64>& Branches);
    // "preq3.cds" in the local data folder.
    static QString FileName();

    QList<qint64> BranchesList = {0};
    // While set SaveTypedOrders does nothing (the auto-order).
    bool FCheckPreqDTDisabled = false;
    TClientDataSet* cdsMultiPricePreq() const { return FCDS; }
    TDataSet* MainDS() const { return FMainDS; }

    // Sum of the row's order fields over the branches (missing fields count 0).
    double GetSumPreqFields(TDataSet* DataSet = nullptr) const;
    // Writes one branch's quantity of Source's current row (MainDS when null) and saves; the
    // branch's quantity before.
    qint64 AddPReqToCDS(qint64 Branch, qint64 Quantity, bool Add, TDataSet* Source = nullptr);
    void ClearPreqbyORG(qint64 Branch, qint64 Supplier);
    // Σ quantity × PRICE of the branch; -1: all branches.
    double GetTypedOrderSum(qint64 Branch) const;
    // The order fields and SUMM, SUMM_DISCOUNT of DataSet's current row from the typed orders.
    void CalcRow(TDataSet* DataSet) const;

    // The preliminary list: every typed order's values (order fields aside) once per branch with a
    // quantity, with ID_BRANCH and that quantity in PREQ_FLD, ordered by branch and supplier.
    void BuildPrintData(TClientDataSet* CDSPrint) const;

    bool RestoreTypedOrders(bool Confirm);
    void RecreateTypedOrders();
    void SaveTypedOrders();

    // One written request: its id, whether rows went into an open request, and the price rows
    // written.
    struct TWritten
    {
        qint64 IDPreq = 0;
        bool Added = false;
        bool CanUse = false;
        QList<qint64> Rows;
    };
    // Writes the rows of Rows with a quantity for the branch into a new request or into today's
    // open request of the supplier, price list and branch ([RTL] AddToEditablePreq).
    TWritten WriteSupplierRequest(const QString& Info, int CanUse, TDataSet* Rows, const QTime& Time,
                                  const QDate& Date, qint64 User, qint64 Branch, qint64 Supplier, qint64 PriceList);
    // "Оформить" over the totals: a request per checked, enabled row with a sum; clears the
    // quantities written. The requests written.
    QList<TWritten> MakePreqs(TDataSet* Totals);
    // After "Оформить": asks to send the ready requests and sends them through IPreqSender;
    // the outcome text (empty when nothing was asked or sent).
    QString SendAfterMake(const QList<TWritten>& Written);

signals:
    // The typed orders changed: the total label follows.
    void totalChanged();

private:
    TFbDatabase* db() const;
    void CopyRow(TDataSet* Source);
    void EnsureFields();

    QPointer<TDataSet> FMainDS;
    TClientDataSet* FCDS = nullptr;
    TDM& FDm;
};

#endif // PRICES_PREQTYPED_H
