#include "invoices_in/InInvoiceSplit.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceMarks.h"
#include "invoices_in/InInvoiceRowsWalk.h"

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

// The header columns copied into the new invoice (NUMBER_DOC is given anew).
const char* const SplitHeaderColumns[] = {
    "NUMBER_DOC_ORGS", "DATE_DOC", "DATE_DOC_ORGS", "DATE_FACT_ORGS", "NUMBER_FACT_ORGS", "ID_STORAGE",
    "ID_DOC_REASONS", "PAY_DEADLINE", "ID_ORGS", "ID_ORGS_CONSIGNOR", "ID_ORGS_AGENT", "DATE_SHIPPING", "INFO_ORG",
    "INFO_STORAGE", "INFO_REASON", "ID_IN_ORGS_CONTRACTS", "CASH_SERIAL_NUM", "CASH_SESSION", "CASH_NUMBER_DOC",
    "ID_IMPORT_INVOICES", "INFO_PREQ", "ID_ORGS_SOURCE_OF_FINANCE"};

const char* const SplitRowColumns[] = {
    "id_cards", "id_goods", "quantity", "quantity_dnmr", "place_cap", "place_cap1", "price", "price_out", "nds",
    "nds_out", "summary_price", "summary_nds", "summary_price_out", "summary_nds_out", "summary_price_manual",
    "summary_nds_manual", "id_import_invoices_rows", "comments", "cash_section"};

qint64 splitNumber(TDataSet* DS, const char* Field)
{
    return DS->FieldByName(QLatin1String(Field))->AsLargeInt();
}

} // namespace

TInInvoiceSplit::TInInvoiceSplit(TInInvoiceData* Data) : FData(Data)
{
    IsGisMTGoods = [this](qint64 Goods) { return FData->DM()->Marks().GetGISMT_GROUP(Goods).ID_GROUP != 0; };
}

QList<int> TInInvoiceSplit::RowsTaken(int DivideType, const QSet<int>& Selected)
{
    QList<int> taken;
    TClientDataSet* rows = FData->TaThis();
    if (!rows->Active())
        return taken;
    // The criterion is the invoice's, whatever the grid's filter shows.
    const TInRowsWalk walk(rows, true);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const int key = rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
        bool take = false;
        switch (DivideType) {
        case dtSelect:
            take = Selected.contains(key);
            break;
        case dtKolDiv:
            take = splitNumber(rows, "QUANTITY_DIV_INVOICE") != 0;
            break;
        case dtLiveNeed:
            take = splitNumber(rows, "ISLIVENEED") != 0;
            break;
        case dtIsMarking:
            take = splitNumber(rows, "ISMARKING") != 0 || (IsMarkingIfHasMarks && splitNumber(rows, "MARKS_COUNT") > 0);
            break;
        case dtNarcoticOrPrecursor:
            take = splitNumber(rows, "ISNARCOTIC") != 0 || splitNumber(rows, "ISPRECURSOR") != 0;
            break;
        case dtGisMT:
            take = IsGisMTGoods && IsGisMTGoods(splitNumber(rows, "ID_GOODS"));
            break;
        default:
            break;
        }
        if (take)
            taken << key;
    }
    return taken;
}

QList<TInInvoiceSplit::TMove> TInInvoiceSplit::plan(int DivideType, const QSet<int>& Selected)
{
    QList<TMove> moves;
    const QList<int> taken = RowsTaken(DivideType, Selected);
    TClientDataSet* rows = FData->TaThis();
    const TInRowsWalk walk(rows, true);
    for (const int key : taken) {
        if (!rows->Locate(QStringLiteral("IDPRIMARY"), key))
            continue;
        TMove m;
        m.RowID = splitNumber(rows, "ID");
        if (m.RowID == 0)
            continue;
        const TRational quantity = TInInvoiceMarks::RowQuantity(rows);
        if (DivideType == dtKolDiv) {
            TRational part(splitNumber(rows, "QUANTITY_DIV_INVOICE"), qint32(splitNumber(rows, "QUANTITY_DIV_INVOICE_DNMR")));
            // A rest below zero would be goods that never came.
            if (part < TRational(0) || part > quantity)
                throw EInInvoiceSplitRefused(QStringLiteral("Количество на разделение больше количества в позиции \"")
                                             + rows->FieldByName(QStringLiteral("NAME"))->AsString()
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

qint64 TInInvoiceSplit::Split(int DivideType, const QSet<int>& Selected)
{
    if (!FData->IsOpened())
        throw EInInvoiceSplitRefused(QStringLiteral("Накладная не открыта!"));
    const qint64 oldId = FData->ActiveID();
    if (oldId == 0)
        throw EInInvoiceSplitRefused(QStringLiteral("Не найдена данная накладная в реестре накладных!"));
    const QList<TMove> moves = plan(DivideType, Selected);
    if (moves.isEmpty())
        throw EInInvoiceSplitRefused(QStringLiteral("Нет позиций, которые можно выделить в отдельную накладную. "
                                                    "Новая накладная не создана."));
    TDM* dm = FData->DM();
    TFbTransaction tr(FData->DB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    std::vector<std::unique_ptr<TFbQuery>> statements;
    auto st = [&](const QString& SQL) -> TFbQuery& {
        statements.push_back(std::make_unique<TFbQuery>(&tr));
        statements.back()->setSQL(SQL);
        return *statements.back();
    };
    TFbQuery& header = st(QStringLiteral("select * from in_invoices where id =:id"));
    header.setParam(0, oldId);
    header.execute();
    if (header.eof())
        throw Exception(QStringLiteral("Не найдена накладная с ID = ") + QString::number(oldId));
    TFbQuery& hold = st(QStringLiteral("update in_invoices set doc_status = 2 where id = :id"));
    hold.setParam(0, oldId);
    hold.execute();

    TFbQuery& insert = st(QStringLiteral(
        "insert into in_invoices( NUMBER_DOC,NUMBER_DOC_ORGS ,DATE_DOC,DATE_DOC_ORGS,DATE_FACT_ORGS ,NUMBER_FACT_ORGS ,ID_STORAGE,"
        "ID_DOC_REASONS,PAY_DEADLINE,ID_ORGS,ID_ORGS_CONSIGNOR ,ID_ORGS_AGENT ,DATE_SHIPPING,INFO_ORG,INFO_STORAGE,INFO_REASON ,"
        "TIME_DOC ,DOC_STATUS ,ID_IN_ORGS_CONTRACTS,CASH_SERIAL_NUM,CASH_SESSION,CASH_NUMBER_DOC,ID_IMPORT_INVOICES,INFO_PREQ,"
        "ID_ORGS_SOURCE_OF_FINANCE) values ( :NUMBER_DOC,:NUMBER_DOC_ORGS ,:DATE_DOC,:DATE_DOC_ORGS,:DATE_FACT_ORGS ,"
        ":NUMBER_FACT_ORGS ,:ID_STORAGE,:ID_DOC_REASONS,:PAY_DEADLINE,:ID_ORGS,:ID_ORGS_CONSIGNOR ,:ID_ORGS_AGENT ,"
        ":DATE_SHIPPING ,:INFO_ORG,:INFO_STORAGE,:INFO_REASON ,cast(current_timestamp as time) ,0 ,:ID_IN_ORGS_CONTRACTS,"
        ":CASH_SERIAL_NUM,:CASH_SESSION,:CASH_NUMBER_DOC,:ID_IMPORT_INVOICES,:INFO_PREQ,:ID_ORGS_SOURCE_OF_FINANCE) "
        "returning (ID)"));
    for (const char* column : SplitHeaderColumns)
        insert.setParam(QLatin1String(column), header.value(QLatin1String(column)));
    // The supplier's number stays the old invoice's: it names the supplier's paper.
    insert.setParam(QStringLiteral("NUMBER_DOC"),
                    dm->GetNewDocNumber(&tr, TDocumentType::dtInInvoice, header.value(QStringLiteral("ID_STORAGE")).toLongLong(),
                                        header.value(QStringLiteral("DATE_DOC")).toDate(),
                                        header.value(QStringLiteral("ID_DOC_REASONS")).toLongLong()));
    header.close();
    insert.execute();
    const qint64 newId = insert.value(0).toLongLong();
    insert.close();

    QStringList names, params;
    for (const char* c : SplitRowColumns) {
        names << QLatin1String(c);
        params << QLatin1Char(':') + QLatin1String(c);
    }
    TFbQuery& insertRow = st(QStringLiteral("insert into in_invoices_rows(id_in_invoices,") + names.join(u',')
                             + QStringLiteral(") values(:id_in_invoices,") + params.join(u',') + QStringLiteral(") returning(id)"));
    TFbQuery& deleteRow = st(QStringLiteral("delete from in_invoices_rows where id = :id"));
    TFbQuery& restRow = st(QStringLiteral("update in_invoices_rows set quantity = :quantity,quantity_dnmr=:quantity_dnmr where id = :id"));
    TFbQuery& readRow = st(QStringLiteral("select * from in_invoices_rows where id = :id"));
    // What points at a row that moves whole goes to its copy before the old row is deleted.
    TFbQuery& moveMarks = st(QStringLiteral("update in_invoices_marks set id_in_invoices_rows = :new where id_in_invoices_rows = :old"));
    TFbQuery& moveJoins = st(QStringLiteral("update in_invoices_rows_join set id_in_invoices_rows = :new where id_in_invoices_rows = :old"));
    TFbQuery& moveCard = st(QStringLiteral("update cards set id_in_invoices_rows = :new where id_in_invoices_rows = :old"));
    TFbQuery& moveBlock = st(QStringLiteral("update in_invoices_rows_block set id = :new where id = :old"));
    TFbQuery& moveShipped = st(QStringLiteral("update out_invoices_rows set id_in_invoices_rows = :new where id_in_invoices_rows = :old"));
    for (const TMove& m : moves) {
        readRow.setParam(0, m.RowID);
        readRow.execute();
        if (readRow.eof()) {
            readRow.close();
            continue;
        }
        for (const char* c : SplitRowColumns)
            insertRow.setParam(QLatin1String(c), readRow.value(QLatin1String(c)));
        readRow.close();
        insertRow.setParam(QStringLiteral("id_in_invoices"), newId);
        if (!m.Whole) {
            insertRow.setParam(QStringLiteral("quantity"), m.Quantity);
            insertRow.setParam(QStringLiteral("quantity_dnmr"), TRational(m.Quantity, m.QuantityDnmr).DenominatorAsVariant());
        }
        insertRow.execute();
        const qint64 copy = insertRow.value(0).toLongLong();
        insertRow.close();
        if (m.Whole || m.Rest == 0) {
            for (TFbQuery* q : {&moveMarks, &moveJoins, &moveCard, &moveBlock, &moveShipped}) {
                q->setParam(QStringLiteral("new"), copy);
                q->setParam(QStringLiteral("old"), m.RowID);
                q->execute();
            }
            deleteRow.setParam(0, m.RowID);
            deleteRow.execute();
        } else {
            restRow.setParam(QStringLiteral("quantity"), m.Rest);
            restRow.setParam(QStringLiteral("quantity_dnmr"), TRational(m.Rest, m.RestDnmr).DenominatorAsVariant());
            restRow.setParam(QStringLiteral("id"), m.RowID);
            restRow.execute();
        }
    }
    TFbQuery& done = st(QStringLiteral("update in_invoices set doc_status = 1 where id = :id"));
    for (const qint64 id : {oldId, newId}) {
        done.setParam(0, id);
        done.execute();
    }
    statements.clear();
    scope.commit();
    if (!dm->Stock().SetGoodsBalances({oldId, newId}, {}, true, nullptr))
        dm->Stock().EnableTimerSetGoodsBalances();
    return newId;
}
