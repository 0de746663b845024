#include "invoices_out/OutInvoiceDivide.h"

#include "invoices_in/InInvoiceRowsWalk.h"
#include "invoices_in/InInvoiceSplit.h"

#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitStock.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <memory>

namespace {

// The header columns copied into a new invoice (NUMBER_DOC and NUMBER_FACT are given anew).
const char* const OutSplitHeaderColumns[] = {
    "NUMBER_DOC_EXT", "DATE_DOC", "ID_STORAGE", "ID_DOC_REASONS", "DISCOUNT_PERCENT", "PAY_DEADLINE", "ID_ORGS",
    "ID_ORGS_CONSIGNEE", "ID_ORGS_AGENT", "DATE_SHIPPING", "INFO_ORG", "INFO_STORAGE", "INFO_REASON", "CAN_EXPORT",
    "NAME_ORG", "ID_OUT_ORGS_CONTRACTS", "ID_ORGS_ACCOUNTS", "CASH_SERIAL_NUM", "CASH_SESSION", "CASH_NUMBER_DOC",
    "INFO_PREQ"};

const char* const OutSplitRowColumns[] = {"id_in_invoices_rows", "id_goods", "quantity", "quantity_dnmr", "place_cap",
                                          "place_cap1", "price", "nds", "summary_price", "summary_nds",
                                          "summary_price_manual", "summary_nds_manual", "comments", "cash_section"};

qint64 outSplitNumber(TDataSet* DS, const char* Field)
{
    TField* f = DS->FindField(QLatin1String(Field));
    return f ? f->AsLargeInt() : 0;
}

} // namespace

TOutInvoiceSplit::TOutInvoiceSplit(TDM& DM, TClientDataSet* Rows, qint64 InvoiceID)
    : FDM(DM), FRows(Rows), FInvoiceID(InvoiceID)
{
    IsGisMTGoods = [this](qint64 Goods) { return FDM.Marks().GetGISMT_GROUP(Goods).ID_GROUP != 0; };
}

QList<int> TOutInvoiceSplit::RowsTaken(int DivideType, const QSet<int>& Selected, const QList<qint64>& Bases)
{
    QList<int> taken;
    if (!FRows->Active())
        return taken;
    const TInRowsWalk walk(FRows, true);
    for (FRows->First(); !FRows->Eof(); FRows->Next()) {
        const int key = FRows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
        bool take = false;
        switch (DivideType) {
        case TInInvoiceSplit::dtSelect:
            take = Selected.contains(key);
            break;
        case TInInvoiceSplit::dtKolDiv:
            take = outSplitNumber(FRows, "QUANTITY_DIV_INVOICE") != 0;
            break;
        case TInInvoiceSplit::dtLiveNeed:
            take = outSplitNumber(FRows, "ISLIVENEED") != 0;
            break;
        case TInInvoiceSplit::dtIsMarking:
            take = outSplitNumber(FRows, "ISMARKING") != 0 || (IsMarkingIfHasMarks && outSplitNumber(FRows, "MARKS_COUNT_IN") > 0);
            break;
        case TInInvoiceSplit::dtNarcoticOrPrecursor:
            // As the incoming window: narcotic, psychotropic and precursor drugs.
            take = outSplitNumber(FRows, "ISNARCOTIC") != 0 || outSplitNumber(FRows, "ISPRECURSOR") != 0;
            break;
        case TInInvoiceSplit::dtOsnov:
            take = Bases.contains(outSplitNumber(FRows, "ID_DOC_REASONS_SUP"));
            break;
        case TInInvoiceSplit::dtGisMT:
            take = IsGisMTGoods && IsGisMTGoods(outSplitNumber(FRows, "ID_GOODS"));
            break;
        default:
            break;
        }
        if (take)
            taken << key;
    }
    return taken;
}

QList<TOutInvoiceSplit::TMove> TOutInvoiceSplit::plan(int DivideType, const QList<int>& Taken)
{
    QList<TMove> moves;
    const TInRowsWalk walk(FRows, true);
    for (const int key : Taken) {
        if (!FRows->Locate(QStringLiteral("IDPRIMARY"), key))
            continue;
        TMove m;
        m.RowID = outSplitNumber(FRows, "ID");
        if (m.RowID == 0)
            continue;
        if (DivideType == TInInvoiceSplit::dtKolDiv) {
            const qint64 dnmr = outSplitNumber(FRows, "QUANTITY_DNMR");
            const TRational quantity(outSplitNumber(FRows, "QUANTITY"), qint32(dnmr > 0 ? dnmr : 1));
            const qint64 partDnmr = outSplitNumber(FRows, "QUANTITY_DIV_INVOICE_DNMR");
            TRational part(outSplitNumber(FRows, "QUANTITY_DIV_INVOICE"), qint32(partDnmr > 0 ? partDnmr : 1));
            // A rest below zero would ship goods the row does not hold.
            if (part < TRational(0) || part > quantity)
                throw EInInvoiceSplitRefused(QStringLiteral("Количество на разделение больше количества в позиции \"")
                                             + FRows->FieldByName(QStringLiteral("NAME"))->AsString()
                                             + QStringLiteral("\". Разделение невозможно."));
            if (part != quantity) {
                TRational rest = quantity - part;
                rest.Normalize();
                part.Normalize();
                m.Whole = false;
                m.Quantity = part.Numerator;
                m.QuantityDnmr = part.Denominator;
                m.Rest = rest.Numerator;
                m.RestDnmr = rest.Denominator;
            }
        }
        moves << m;
    }
    return moves;
}

QList<qint64> TOutInvoiceSplit::Split(int DivideType, const QSet<int>& Selected, const QList<qint64>& Bases, bool ManyNakl)
{
    if (!FRows->Active())
        throw EInInvoiceSplitRefused(QStringLiteral("Накладная не открыта!"));
    if (FInvoiceID <= 0)
        throw EInInvoiceSplitRefused(QStringLiteral("Не найдена данная накладная в реестре накладных!"));
    // The plans first: a refused quantity makes no invoice at all.
    QList<QList<TMove>> plans;
    if (DivideType == TInInvoiceSplit::dtOsnov && ManyNakl && !Bases.isEmpty()) {
        for (const qint64 basis : Bases) {
            const QList<TMove> moves = plan(DivideType, RowsTaken(DivideType, Selected, {basis}));
            if (!moves.isEmpty())
                plans << moves;
        }
    } else {
        const QList<TMove> moves = plan(DivideType, RowsTaken(DivideType, Selected, Bases));
        if (!moves.isEmpty())
            plans << moves;
    }
    if (plans.isEmpty())
        throw EInInvoiceSplitRefused(QStringLiteral("Нет позиций, которые можно выделить в отдельную накладную. "
                                                    "Новая накладная не создана."));
    QList<qint64> made;
    for (const QList<TMove>& moves : plans)
        made << write(moves);
    if (!FDM.Stock().SetGoodsBalances({}, QList<qint64>{FInvoiceID} + made, true, nullptr))
        FDM.Stock().EnableTimerSetGoodsBalances();
    return made;
}

qint64 TOutInvoiceSplit::write(const QList<TMove>& Moves)
{
    TFbTransaction tr(FDM.FibDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    std::vector<std::unique_ptr<TFbQuery>> statements;
    auto st = [&](const QString& SQL) -> TFbQuery& {
        statements.push_back(std::make_unique<TFbQuery>(&tr));
        statements.back()->setSQL(SQL);
        return *statements.back();
    };
    TFbQuery& header = st(QStringLiteral("select * from out_invoices where id =:id"));
    header.setParam(0, FInvoiceID);
    header.execute();
    if (header.eof())
        throw Exception(QStringLiteral("Не найдена накладная с ID = ") + QString::number(FInvoiceID));
    TFbQuery& hold = st(QStringLiteral("update out_invoices set doc_status = 2 where id = :id"));
    hold.setParam(0, FInvoiceID);
    hold.execute();

    TFbQuery& insert = st(QStringLiteral(
        "insert into out_invoices( NUMBER_DOC,NUMBER_DOC_EXT,DATE_DOC,NUMBER_FACT ,ID_STORAGE,ID_DOC_REASONS,DISCOUNT_PERCENT,"
        "PAY_DEADLINE,ID_ORGS,ID_ORGS_CONSIGNEE ,ID_ORGS_AGENT,DATE_SHIPPING,INFO_ORG,INFO_STORAGE,INFO_REASON,TIME_DOC,"
        "DOC_STATUS ,CAN_EXPORT ,NAME_ORG ,ID_OUT_ORGS_CONTRACTS,ID_ORGS_ACCOUNTS,CASH_SERIAL_NUM,CASH_SESSION,"
        "CASH_NUMBER_DOC,INFO_PREQ) values ( :NUMBER_DOC,:NUMBER_DOC_EXT,:DATE_DOC,:NUMBER_FACT ,:ID_STORAGE,"
        ":ID_DOC_REASONS,:DISCOUNT_PERCENT,:PAY_DEADLINE,:ID_ORGS,:ID_ORGS_CONSIGNEE ,:ID_ORGS_AGENT,:DATE_SHIPPING,"
        ":INFO_ORG,:INFO_STORAGE,:INFO_REASON,cast(current_timestamp as time),:DOC_STATUS ,:CAN_EXPORT ,:NAME_ORG ,"
        ":ID_OUT_ORGS_CONTRACTS,:ID_ORGS_ACCOUNTS,:CASH_SERIAL_NUM,:CASH_SESSION,:CASH_NUMBER_DOC,:INFO_PREQ) "
        "returning (ID)"));
    for (const char* column : OutSplitHeaderColumns)
        insert.setParam(QLatin1String(column), header.value(QLatin1String(column)));
    insert.setParam(QStringLiteral("DOC_STATUS"), 0);
    const qint64 storage = header.value(QStringLiteral("ID_STORAGE")).toLongLong();
    const QDate date = header.value(QStringLiteral("DATE_DOC")).toDate();
    const qint64 basis = header.value(QStringLiteral("ID_DOC_REASONS")).toLongLong();
    const QString number = FDM.GetNewDocNumber(&tr, TDocumentType::dtOutInvoice, storage, date, basis);
    insert.setParam(QStringLiteral("NUMBER_DOC"), number);
    insert.setParam(QStringLiteral("NUMBER_FACT"),
                    ParallelFactura ? number
                                    : FDM.GetNewDocNumber(nullptr, TDocumentType::dtOutInvoiceFactura, storage, date, basis));
    header.close();
    insert.execute();
    const qint64 newId = insert.value(0).toLongLong();
    insert.close();

    QStringList names, params;
    for (const char* c : OutSplitRowColumns) {
        names << QLatin1String(c);
        params << QLatin1Char(':') + QLatin1String(c);
    }
    TFbQuery& insertRow = st(QStringLiteral("insert into out_invoices_rows(id_out_invoices,") + names.join(u',')
                             + QStringLiteral(") values(:id_out_invoices,") + params.join(u',') + QStringLiteral(") returning(id)"));
    TFbQuery& deleteRow = st(QStringLiteral("delete from out_invoices_rows where id = :id"));
    TFbQuery& restRow = st(QStringLiteral("update out_invoices_rows set quantity = :quantity,quantity_dnmr=:quantity_dnmr where id = :id"));
    TFbQuery& readRow = st(QStringLiteral("select * from out_invoices_rows where id = :id"));
    // The marks of a row that moves whole go with it before the old row is deleted.
    TFbQuery& moveMarks = st(QStringLiteral("update out_invoices_marks set id_out_invoices_rows = :new where id_out_invoices_rows = :old"));
    for (const TMove& m : Moves) {
        readRow.setParam(0, m.RowID);
        readRow.execute();
        if (readRow.eof()) {
            readRow.close();
            continue;
        }
        for (const char* c : OutSplitRowColumns)
            insertRow.setParam(QLatin1String(c), readRow.value(QLatin1String(c)));
        readRow.close();
        insertRow.setParam(QStringLiteral("id_out_invoices"), newId);
        if (!m.Whole) {
            insertRow.setParam(QStringLiteral("quantity"), m.Quantity);
            insertRow.setParam(QStringLiteral("quantity_dnmr"), TRational(m.Quantity, m.QuantityDnmr).DenominatorAsVariant());
        }
        insertRow.execute();
        const qint64 copy = insertRow.value(0).toLongLong();
        insertRow.close();
        if (m.Whole || m.Rest == 0) {
            moveMarks.setParam(QStringLiteral("new"), copy);
            moveMarks.setParam(QStringLiteral("old"), m.RowID);
            moveMarks.execute();
            deleteRow.setParam(0, m.RowID);
            deleteRow.execute();
        } else {
            restRow.setParam(QStringLiteral("quantity"), m.Rest);
            restRow.setParam(QStringLiteral("quantity_dnmr"), TRational(m.Rest, m.RestDnmr).DenominatorAsVariant());
            restRow.setParam(QStringLiteral("id"), m.RowID);
            restRow.execute();
        }
    }
    TFbQuery& done = st(QStringLiteral("update out_invoices set doc_status = 1 where id = :id"));
    for (const qint64 id : {FInvoiceID, newId}) {
        done.setParam(0, id);
        done.execute();
    }
    statements.clear();
    scope.commit();
    return newId;
}
