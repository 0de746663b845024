#include "invoices_in/InvoiceRowQueries.h"

#include "core/kmRationalUnit.h"
#include "dbkit/FbQuery.h"
#include "platform/dataset/DataSet.h"

namespace InvoiceRowQueries {

namespace {

QVariant rowNullIfEmpty(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

bool rowEmpty(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

const QString& BatchSelect()
{
    static const QString sql = QStringLiteral(
        "select iir.id as row_id, cards.barcode as barcode_cards, cards.gtin as gtin_cards, cards.shelf_life as shelf_life_cards,"
        " cards.shelf_life_certificate as shelf_life_certificate_cards, cards.article_card as article_card_cards,"
        " cards.price_first as price_first_cards, cards.nds as nds_cards, cards.price as price_cards,"
        " cards.seria as seria_cards, cards.certificate as certificate_cards, cards.analize as analize_cards,"
        " cards.price_registry as price_registry_cards, cards.action_lab as action_lab_cards,"
        " cards.ismarking as ismarking_cards, cards.isosu as isosu_cards, cards.individual_order as individual_order_cards,"
        " cards.id_producers as id_producers_cards, cards.id_certifiers as id_certifiers_cards,"
        " cards.id_certifiers_analize as id_certifiers_analize_cards, cards.date_certificate as date_certificate_cards,"
        " cards.date_analize as date_analize_cards, cards.date_producer_out as date_producer_out_cards,"
        " cards.customs_declaration as customs_declaration_cards, cards.passport as passport_cards,"
        " cards.date_passport as date_passport_cards, ci.date_doc as date_doc_cards, ci.number_doc as number_doc_cards,"
        " ci.id_orgs as id_orgs_cards, ci.id_doc_reasons as id_doc_reasons_cards, cards.grade as grade_cards,"
        " cards.gost as gost_cards, cards.reg_number as reg_number_cards, cards.name_original as name_original_cards,"
        " cards.name_producer_original as name_producer_original_cards,"
        " cards.name_certifier_original as name_certifier_original_cards,"
        " cards.name_analizer_original as name_analizer_original_cards,"
        " cards.name_country_original as name_country_original_cards,"
        " (select name from orgs where id = ii.id_orgs_source_of_finance) as name_source_of_finance,"
        " (select name from orgs where id = ci.id_orgs) as name_orgs_sup,"
        " ii.id_orgs_source_of_finance as id_orgs_source_of_finance_ii, ii.id as id_ii,"
        " ii.number_doc_orgs as number_doc_orgs_ii, coalesce(cr.id, iir.id) as id_iir,"
        " coalesce(cr.quantity, iir.quantity) as quantity_iir, coalesce(cr.quantity_dnmr, iir.quantity_dnmr) as quantity_dnmr_iir,"
        " iir.id_goods,"
        " cbs.id_bad_series as id_bs, cbs.id as id_cbs, cbs.bs_type as type_bs, cbs.bs_typename as typename_bs,"
        " bs.seria as seria_bs, bs.name as name_bs, bs.name_producers as name_producers_bs, bsl.name as name_bsl,"
        " bs.param as param_bs, bsl.date_doc as date_doc_bsl, bsl.date_reg as date_reg_bsl, bsl.descr as descr_bsl"
        " from in_invoices_rows iir"
        " join in_invoices ii on iir.id_in_invoices=ii.id"
        " left join cards on iir.id_cards = cards.id"
        " left join in_invoices_rows cr on cr.id = cards.id_in_invoices_rows"
        " left join in_invoices ci on ci.id = cr.id_in_invoices"
        " left join cards_bs cbs on cards.id = cbs.id_cards"
        " left join bad_series bs on bs.id = cbs.id_bad_series"
        " left join bad_s_letters bsl on bsl.id = bs.id_bad_s_letters");
    return sql;
}

void BatchToRow(TDataSet* DS, const QHash<QString, QVariant>& Batch,
                const std::function<QVariantList(qint64)>& ReasonNameCode)
{
    auto v = [&Batch](const char* c) { return Batch.value(QString::fromLatin1(c).toUpper()); };
    auto set = [DS](const char* f, const QVariant& value) {
        if (TField* field = DS->FindField(QLatin1String(f)))
            field->SetValue(value);
    };
    const QHash<QString, QVariant>& origin = Batch;
    set("ID_SUP", v("ID_IIR"));
    for (const char* f : {"BARCODE", "GTIN", "SHELF_LIFE", "SHELF_LIFE_CERTIFICATE", "ARTICLE_CARD", "PRICE_FIRST", "SERIA",
                          "CERTIFICATE", "ANALIZE", "PRICE_REGISTRY", "ACTION_LAB", "ISMARKING", "ISOSU",
                          "INDIVIDUAL_ORDER", "ID_PRODUCERS", "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE", "DATE_CERTIFICATE",
                          "DATE_ANALIZE", "DATE_PRODUCER_OUT", "CUSTOMS_DECLARATION", "PASSPORT", "DATE_PASSPORT", "GRADE",
                          "GOST", "REG_NUMBER", "NAME_ORIGINAL", "NAME_PRODUCER_ORIGINAL", "NAME_CERTIFIER_ORIGINAL",
                          "NAME_ANALIZER_ORIGINAL", "NAME_COUNTRY_ORIGINAL"})
        set(f, origin.value(QString::fromLatin1(f).toUpper() + QStringLiteral("_CARDS")));
    set("NDS_SUP", v("NDS_CARDS"));
    set("PRICE_SUP", v("PRICE_CARDS"));
    set("DATE_DOC_SUP", v("DATE_DOC_CARDS"));
    bool ok = false;
    const int number = v("NUMBER_DOC_CARDS").toString().trimmed().toInt(&ok);
    set("NUMBER_DOC_SUP", ok ? QVariant(number) : QVariant());
    set("ID_ORGS_SUP", v("ID_ORGS_CARDS"));
    set("NAME_ORGS_SUP", v("NAME_ORGS_SUP"));
    set("ID_SOURCE_OF_FINANCE", v("ID_ORGS_SOURCE_OF_FINANCE_II"));
    set("NAME_SOURCE_OF_FINANCE", v("NAME_SOURCE_OF_FINANCE"));
    set("ID_IN_INVOICES_SUP", v("ID_II"));
    set("ID_IN_INVOICES_NUMBER_DOC_ORGS_SUP", v("NUMBER_DOC_ORGS_II"));
    const QVariant reason = v("ID_DOC_REASONS_CARDS");
    const TRational originQuantity(v("QUANTITY_IIR").toLongLong(), qint32(v("QUANTITY_DNMR_IIR").toInt()));
    set("QUANTITY_SUP", originQuantity.Numerator);
    set("QUANTITY_SUP_DNMR", v("QUANTITY_DNMR_IIR"));
    set("QUANTITY_SUP_STRING", rowNullIfEmpty(RationalToString(originQuantity, -1, true)));
    set("ID_BS", v("ID_BS"));
    set("type_bs", v("TYPE_BS"));
    set("TYPENAME_BS", v("TYPENAME_BS"));
    set("SERIA_BS", v("SERIA_BS"));
    set("NAME_BS", v("NAME_BS"));
    set("NAME_PRODUCERS_BS", v("NAME_PRODUCERS_BS"));
    set("NAME_BSL", v("NAME_BSL"));
    set("PARAM_BS", v("PARAM_BS"));
    set("DATE_DOC_BSL", v("DATE_DOC_BSL"));
    set("DESCR_BS", v("DESCR_BSL"));
    set("ID_DOC_REASONS_SUP", reason);
    if (!rowEmpty(reason)) {
        const QVariantList r = ReasonNameCode(reason.toLongLong());
        if (!r.isEmpty()) {
            set("NAME_DOC_REASONS_SUP", r.value(0));
            set("CODE_DOC_REASONS_SUP", r.value(1));
        }
    }
}

QString GoodsSelect(const QList<qint64>& Cats)
{
    QString sql = QStringLiteral(
        // The database's procedure takes the goods id (a code such as "A-11" does not convert).
        " select goods.*,(select result from get_goods_code_groups_nm_list(goods.id)) as GOODS_GROUPS_CODE,"
        " coalesce(ga.box,ga1.box) as box, coalesce(ga.isrequired,ga1.isrequired) as isrequired,"
        " coalesce(ga.min_quantity,ga1.min_quantity) as min_quantity, coalesce(ga.max_price,ga1.max_price) as max_price,"
        " coalesce(ga.min_price,ga1.min_price) as min_price, coalesce(gr.price_avg,gr1.price_avg) as price_avg,"
        " coalesce(gr.abc,gr1.abc) as abc_storage");
    for (qint64 cat : Cats)
        sql += QStringLiteral(",(select result from get_goods_groups_nm_list(goods.id,") + QString::number(cat)
            + QStringLiteral(")) as goods_groups_") + QString::number(cat);
    sql += QStringLiteral(
        " from GOODS"
        " left join goods_attributes ga on ga.id_goods = goods.id and ga.id_storage = :id_storage"
        " left join goods_attributes ga1 on ga1.id_goods = goods.id and ga1.id_storage is null"
        " left join goods_registries gr on gr.id_goods = goods.id and gr.id_storage = :id_storage"
        " left join goods_registries gr1 on gr1.id_goods = goods.id and gr1.id_storage is null"
        );
    return sql;
}

void GoodsToRow(TDataSet* DS, const QHash<QString, QVariant>& Row, const QList<qint64>& Cats)
{
    auto set = [DS, &Row](const char* f, const char* c) {
        if (TField* field = DS->FindField(QLatin1String(f)))
            field->SetValue(Row.value(QString::fromLatin1(c).toUpper()));
    };
    set("ARTICLE_GOODS", "ARTICLE");
    set("NAME", "NAME");
    set("CODE_GOODS", "CODE");
    for (const char* f : {"UNITS", "ISFLOATBARCODE", "ISRECEPTED", "ISNEEDRECEPT", "ISLIVENEED", "ISPRIL", "ISPROTOCOL",
                          "ISNARCOTIC", "ISPRECURSOR", "MNN", "BOX", "ISREQUIRED", "MIN_QUANTITY", "PRICE_AVG",
                          "ABC_STORAGE", "GOODS_GROUPS_CODE"})
        set(f, f);
    set("GOODS_MAX_PRICE", "MAX_PRICE");
    set("GOODS_MIN_PRICE", "MIN_PRICE");
    set("GOODS_DNMR", "DNMR");
    set("IS_PARTIAL_DISCOUNT", "ISPARTIAL_DISCOUNT");
    set("ISPARTIAL_DISCOUNT", "ISPARTIAL_DISCOUNT");
    for (qint64 cat : Cats) {
        const QString name = QStringLiteral("goods_groups_") + QString::number(cat);
        if (TField* field = DS->FindField(name))
            field->SetValue(Row.value(name.toUpper()));
    }
}

const QString& BadSeriesSelect()
{
    static const QString sql =
        QStringLiteral("select * from find_in_bad_series(:id_goods,:id_producer,:seria,:name,:barcode,:gtin)");
    return sql;
}

void ScanBadSeries(TFbQuery& q, TDataSet* ds)
{
    auto text = [ds](const char* f) { return rowNullIfEmpty(ds->FieldByName(QLatin1String(f))->AsString()); };
    q.setParam(0, ds->FieldByName(QStringLiteral("ID_GOODS"))->Value());
    q.setParam(1, ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->Value());
    q.setParam(2, text("SERIA"));
    q.setParam(3, text("NAME"));
    q.setParam(4, text("BARCODE"));
    q.setParam(5, text("GTIN"));
    q.execute();
    if (!q.eof()) {
        const int type = q.value(QStringLiteral("RESULT_ISBADSERIA")).toInt();
        if (type != 0 && type != ds->FieldByName(QStringLiteral("type_bs"))->AsInteger()) {
            auto set = [ds, &q](const char* f, const char* c) { ds->FieldByName(QLatin1String(f))->SetValue(q.value(QLatin1String(c))); };
            set("type_bs", "RESULT_ISBADSERIA");
            set("TYPENAME_BS", "RESULT_TYPENAME");
            set("ID_BS", "RESULT_ID_BAD_SERIES");
            set("NAME_BS", "RESULT_NAME");
            set("NAME_PRODUCERS_BS", "RESULT_NAME_PRODUCERS");
            set("SERIA_BS", "RESULT_SERIA");
            set("PARAM_BS", "RESULT_PARAM");
            set("NAME_BSL", "RESULT_NAME_LETTER");
            set("DATE_DOC_BSL", "RESULT_DATE_DOC_LETTER");
        }
    }
    q.close();
}

QHash<QString, QVariant> ResultRow(TFbQuery& Q)
{
    QHash<QString, QVariant> values;
    for (int i = 0; i < Q.fieldCount(); ++i)
        values.insert(Q.field(i).alias.toUpper(), Q.value(i));
    return values;
}

} // namespace InvoiceRowQueries
