/*
 * Writes the journal's select statement piece by piece into a database thread, without running it.
 * The text grows strictly in order: select list, joins, conditions, sort. The joins end in "where
 * 1=1", so each condition written here can open with "and" and an unused filter leaves no trace.
 * Numbers are written into the text, while typed names, dates and times become parameters set on
 * the same thread, which also receives large id sets. The columns picked from the field lists and
 * the conditions rely on the same table aliases, so an alias can't be renamed in one place alone.
 */
#include "journals/InJournalGoodsQuery.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "refbooks/TreeViewUtils.h"

namespace {

// Serves two aliases: ii, the row's own document, and ii_sup, the document through which the batch
// first came in. A name added here therefore adds a column for both.
const QStringList kInInvoicesFields = {
    "NUMBER_DOC", "NUMBER_DOC_ORGS", "DATE_DOC", "DATE_DOC_ORGS", "DATE_FACT_ORGS", "NUMBER_FACT_ORGS",
    "ID_STORAGE", "ID_DOC_REASONS", "PAY_DEADLINE", "ID_DB_USERS", "ID_ORGS", "ID_ORGS_CONSIGNOR",
    "ID_ORGS_SOURCE_OF_FINANCE", "ID_ORGS_AGENT", "DATE_SHIPPING", "INFO_ORG", "INFO_STORAGE", "INFO_REASON",
    "TIME_DOC", "DOC_STATUS", "SUMMARY_PRICE", "SUMMARY_PRICE_OUT", "SUMMARY_NDS", "SUMMARY_NDS_OUT",
    "ID_IN_ORGS_CONTRACTS", "CASH_SERIAL_NUM", "CASH_SESSION", "ID_IMPORT_INVOICES", "ID_DB_USERS_CREATE",
    "CASH_NUMBER_DOC", "REGDT_CREATED", "INFO_PREQ"};
const QStringList kInCardsFields = {
    "ID_IN_INVOICES_ROWS", "SERIA", "PRICE_FIRST", "PRICE_REGISTRY", "CERTIFICATE", "ANALIZE", "ID_PRODUCERS",
    "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE", "DATE_CERTIFICATE", "DATE_ANALIZE", "CUSTOMS_DECLARATION",
    "DATE_PASSPORT", "PASSPORT", "GOST", "GRADE", "ARTICLE_CARD", "REG_NUMBER", "ID_DB_USERS", "ACTION_LAB",
    "SHELF_LIFE", "SHELF_LIFE_CERTIFICATE", "PRICE", "ID_ORGS", "NDS", "DATE_DOC", "ID_DOC_REASONS", "BARCODE",
    "GTIN", "NUMBER_DOC", "ID_STORAGE", "ISMARKING", "DATE_PRODUCER_OUT"};
const QStringList kInGoodsFields = {
    "CODE", "NAME", "NDS", "UNITS", "ISLIVENEED", "ISRECEPTED", "ISNEEDRECEPT", "MAXPERCENT", "DNMR", "PLACE_CAP",
    "ID_CURRENCIES", "ISPRIL", "ISPROTOCOL", "FORMPOS", "ID_GROUP_BAD_SERIES", "ID_GROUP_ASSORT", "MNN",
    "ISDISABLED", "OKDP", "ARTICLE", "BARCODE", "ISFLOATBARCODE", "ISPARTIAL_DISCOUNT", "ID_PRODUCERS",
    "ISWITHOUTBARCODE", "NAME_SMALL", "ISNARCOTIC", "BOX_TYPE", "MAXDISCOUNT", "VCODE", "EXCISE", "ALCOHOL",
    "LITRES", "PLACE_CAP1", "CODE_FLOAT"};
// Used for iir_sup only, the incoming row that the batch card points back to. The journal row
// itself, alias a, has its columns written out in the select text, so a new column for it belongs
// there.
const QStringList kInRowsFields = {
    "ID_IN_INVOICES", "ID_CARDS", "ID_GOODS", "QUANTITY", "QUANTITY_DNMR", "PLACE_CAP", "PRICE", "PRICE_OUT", "NDS",
    "NDS_OUT", "ID_IMPORT_INVOICES_ROWS", "PLACE_CAP1", "COMMENTS", "CASH_SECTION"};
// Output columns of the procedure GET_REGISTRY_PRICE, which is joined under the alias rp like a
// table.
const QStringList kRegistryPriceFields = {"PRICE", "ID", "REG_DATE", "INPUT_DATE"};

// The id of a picked element: its text read as a number, 0 when it is none.
qint64 refID(const TInJournalRefFilter& r)
{
    bool ok = false;
    // "42" gives 42; an empty text, "12a" or a number too large for 64 bits gives 0. Callers take
    // 0 as "nothing picked" and go on to the typed name, so 0 can't serve as an id to filter by.
    const qint64 id = r.IDText.trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

// A reference-book edit's conditions: by id, by a typed name (bound), else by its tree.
struct TInJournalEditRule
{
    // Points into the caller's filter, so a rule must not outlive it.
    const TInJournalRefFilter* edit;
    // Ends in "= " because the id is appended right after it; a condition that needs text behind
    // the number doesn't fit this rule.
    const char* byId;
    const char* byName;
    // Must name the same parameter as the placeholder inside byName; the two differ in letter case
    // only.
    const char* param;
    // Null, together with treeField and tag, for an edit that has no tree.
    const QList<qint64>* tree;
    const char* treeField;
    const char* tag;
};

} // namespace

// Expects a thread with no statement begun, since the text appended first is the opening "select".
// The sets that F.GoodsGroupsSQL refers to must be registered in the thread by the caller; those
// of the other trees are added here.
void BuildInJournalGoodsSQL(TDM& Dm, TDBThread* Th, const TInJournalGoodsFilter& F)
{
    Th->AddSQL(QStringLiteral(
        "select a.id,a.id_IN_invoices,A.ID_CARDS,a.id_goods,a.quantity,a.quantity_dnmr,A.PLACE_CAP,A.PRICE,A.PRICE_OUT,"
        "A.NDS,A.NDS_OUT,A.SUMMARY_PRICE,A.SUMMARY_NDS,A.SUMMARY_PRICE_OUT,A.SUMMARY_NDS_OUT,A.SUMMARY_PRICE_MANUAL,"
        "A.SUMMARY_NDS_MANUAL,A.ID_IMPORT_INVOICES_ROWS,A.PLACE_CAP1,A.COMMENTS,A.CASH_SECTION"));
    // Each alias must be one that the from clause below defines. IN_INVOICES appears twice because
    // the row's own document and the supplier's document are separate joins.
    const struct { const char* source; const QStringList* fields; const char* alias; } lists[] = {
        {"IN_INVOICES", &kInInvoicesFields, "ii"}, {"CARDS", &kInCardsFields, "cards"},
        {"GOODS", &kInGoodsFields, "goods"}, {"IN_INVOICES", &kInInvoicesFields, "ii_sup"},
        {"IN_INVOICES_ROWS", &kInRowsFields, "iir_sup"}, {"GET_REGISTRY_PRICE", &kRegistryPriceFields, "rp"}};
    for (const auto& l : lists) {
        const QString alias = QString::fromLatin1(l.alias);
        const QString fields = Dm.GetFieldsSQL(QString::fromLatin1(l.source), *l.fields, {}, alias, alias, true);
        // The comma goes in only with a non-empty list; otherwise two commas would meet and break
        // the select list.
        if (!fields.isEmpty())
            Th->AddSQL(u',' + fields);
    }
    Th->AddSQL(QStringLiteral(",get_rational_norm_string(a.quantity,a.quantity_dnmr,1,0) as QUANTITY_STRING"));
    // Priced by the batch card, not by the row's own price, so a row without a card gets null
    // here.
    Th->AddSQL(QStringLiteral(",(get_rational_dbl(a.quantity,a.quantity_dnmr) * cards.price) as SUMMARY_sup"));
    Th->AddSQL(QStringLiteral(
        ",bs.id as ID_BS,cbs.id as ID_CBS,cbs.bs_type as TYPE_BS,cbs.bs_typename as TYPENAME_BS,bs.seria as SERIA_BS,"
        "bs.name as NAME_BS,bs.name_producers as NAME_PRODUCERS_BS,bsl.name as NAME_BSL,bs.param as PARAM_BS,"
        "bsl.date_doc as DATE_DOC_BSL,bsl.date_reg as DATE_REG_BSL,bsl.descr as DESCR_BSL"));
    Th->AddSQL(QStringLiteral(",st.name as name_storage"));
    // The names are looked up by scalar subqueries: a missing organisation leaves the name null
    // and the journal row stays in the result.
    Th->AddSQL(QStringLiteral(",(select name from orgs where id = ii.id_orgs) as name_org"));
    Th->AddSQL(QStringLiteral(",(select name from orgs where id = ii.id_orgs_consignor) as name_consignor"));
    Th->AddSQL(QStringLiteral(",(select name from orgs where id = ii_sup.id_orgs) as name_org_ii_sup"));
    // The storage's own setting wins; only when it is null is the value of its parent organisation
    // taken.
    Th->AddSQL(QStringLiteral(
        ",st.is_wholesale as IS_WHOLESALE_STORAGE,st.id_parent_org as ID_PARENT_ORG_STORAGE"
        ",coalesce(st.first_nacen_type,(select first_nacen_type from orgs where id = st.id_parent_org)) as FIRST_NACEN_TYPE"
        ",coalesce(st.first_perc_formula_gnvls,(select first_perc_formula_gnvls from orgs where id = st.id_parent_org)) "
        "as FIRST_PERC_FORMULA_GNVLS"));
    Th->AddSQL(QStringLiteral(",(select name from doc_reasons where id = ii.id_doc_reasons) as name_doc_reason"));
    Th->AddSQL(QStringLiteral(",(select name from producers where id = cards.id_producers) as name_producer"));
    // The entry with a null storage holds the class for the goods as a whole; the next column
    // reads the one for the document's storage.
    Th->AddSQL(QStringLiteral(",(select abc from goods_registries where id_goods=goods.id and id_storage is null) as abc"));
    Th->AddSQL(QStringLiteral(
        ",(select abc from goods_registries where id_goods = goods.id and id_storage = ii.id_storage) as abc_storage"));
    Th->AddSQL(QStringLiteral(",(select name from db_users where id = ii.id_db_users) as name_user"));
    // Concatenating a null would make the whole text null, hence the coalesce around each part:
    // contract 15 without a date still shows its number.
    Th->AddSQL(QStringLiteral(
        ",cast((select coalesce(NUMBER_DOC,'') || ' от ' || coalesce(DATE_DOC,'') from in_orgs_contracts "
        "where id = ii.id_in_orgs_contracts) as varchar(300)) as IN_CONTRACT_TEXT"));
    // No comma is added here, so a non-empty text must bring its own leading one.
    if (!F.GoodsGroupsColumns.isEmpty())
        Th->AddSQL(F.GoodsGroupsColumns);
    Th->AddSQL(QStringLiteral(", iir_b.isenabled as BlockIsEnabled,iir_b.regdt as block_regdt"));
    // The cast comes before the division so that whole numbers don't divide as integers: quantity
    // 3 with dnmr 2 and 0.5 litres gives 1.5 * 0.5 = 0.75, not 1 * 0.5. A null dnmr counts as 1.
    Th->AddSQL(QStringLiteral(",cast(a.quantity as tdbl)/coalesce(a.quantity_dnmr,1) * goods.litres as LITRES_VOLUME"));

    // Order matters: a join may use only aliases introduced before it, and Get_Registry_price
    // takes arguments from a, cards, ii and goods. Cards are left-joined, so rows without a card
    // appear, but a filter that compares a cards column drops them.
    for (const char* line :
         {"from in_invoices ii", "join in_invoices_rows a on a.id_in_invoices = ii.id",
          "join goods on  a.id_goods = goods.id", "left join orgs st on ii.id_storage = st.id",
          "left join cards on  cards.id = a.id_cards",
          "left join in_invoices_rows iir_sup on  iir_sup.id = cards.id_in_invoices_rows",
          "left join in_invoices ii_sup on  ii_sup.id = iir_sup.id_in_invoices",
          "left join cards_bs cbs on cbs.id_cards=cards.id ", "left join bad_series bs on bs.id = cbs.id_bad_series",
          "left join bad_s_letters bsl on bsl.id = bs.id_bad_s_letters",
          "left join Get_Registry_price(a.id_goods,cards.id_producers,cards.barcode,cards.gtin,"
          "coalesce(cards.date_producer_out,cards.date_doc,ii.date_doc),goods.isliveneed) rp on 1=1",
          "left join in_invoices_rows_block iir_b on a.id = iir_b.id", " where 1=1"})
        Th->AddSQL(QString::fromUtf8(line));

    // A tree's ids: inline up to 100, else a TEMP_IDS set of the thread.
    auto treeSQL = [Th](const QString& field, const QList<qint64>& ids, const QString& tag) {
        // 100 ids stay inline, 101 go to the set. The set and the condition get the same tag, and
        // each tree has its own tag so that sets in one thread stay apart. Callers check for an
        // empty list first.
        if (ids.size() > TIDArray::MaxInlineIDs)
            Th->IDArr().Add(0, tag, ids);
        return TTreeViewHelper::GenSQL(field, ids, tag).trimmed();
    };

    // 1. Marking
    if (F.FilterIsMarking == 1)
        Th->AddSQL(QStringLiteral("and (cards.ismarking =1") +
                   (F.MarkingIfHasMarks ? QStringLiteral(" or exists(select id from import_invoices_marks where "
                                                         "id_import_invoices_rows = a.id)")
                                        : QString()) +
                   u')');
    else if (F.FilterIsMarking == 2)
        Th->AddSQL(QStringLiteral("and (cards.ismarking = 0") +
                   (F.MarkingIfHasMarks ? QStringLiteral(" and not exists(select id from import_invoices_marks where "
                                                         "id_import_invoices_rows = a.id) ")
                                        : QString()) +
                   u')');
    // 2. Head organisations
    if (!F.ParentOrgs.isEmpty())
        Th->AddSQL(QStringLiteral("and ii.id_storage in (select id from orgs where ") +
                   treeSQL(QStringLiteral("id_parent_org"), F.ParentOrgs, QStringLiteral("INJ_PARENTORGS")) + u')');
    // 3. Contract
    if (F.IDContracts != 0)
        Th->AddSQL(QStringLiteral("and ii.id_in_orgs_contracts=") + QString::number(F.IDContracts));
    // 4. Requests
    if (F.InfoPreq == 1 || F.InfoPreq == 2)
        Th->AddSQL(QStringLiteral("and coalesce(ii.info_preq,ii_sup.info_preq) is ") +
                   (F.InfoPreq == 1 ? QStringLiteral("not") : QString()) + QStringLiteral(" null"));
    // 5. Reference-book edits, with their trees when neither id nor text is given.
    const TInJournalEditRule edits[] = {
        {&F.Org, " and ii.id_orgs = ",
         "and exists(select id from orgs where id = ii.id_orgs and name containing :name_org)", "NAME_ORG", &F.Orgs,
         "ii.id_orgs", "INJ_ORGS"},
        {&F.Supplier, " and cards.id_orgs = ",
         "and exists(select id from orgs where id = cards.id_orgs and name containing :name_org_first)",
         "NAME_ORG_FIRST", &F.Suppliers, "cards.id_orgs", "INJ_SUPPLIERS"},
        {&F.Consignor, " and ii.id_orgs_consignor = ",
         "and exists(select id from orgs where id = ii.id_orgs_consignor and name containing :name_consignor)",
         "NAME_CONSIGNOR", nullptr, nullptr, nullptr},
        {&F.Storage, " and ii.id_storage = ",
         "and exists(select id from orgs where id = ii.id_storage and name containing :name_storage)", "NAME_STORAGE",
         &F.Storages, "ii.id_storage", "INJ_STORAGES"},
        {&F.User, " and ii.id_db_users = ",
         "and exists(select id from db_users where id = ii.id_db_users and name containing :name_user)", "NAME_USER",
         nullptr, nullptr, nullptr},
    };
    // At most one of the three sources applies. With IDText "42" the organisation edit adds "and
    // ii.id_orgs = 42" and ignores both the typed name and the tree; without an id the name is
    // used, and the tree counts only when both are blank.
    auto applyEdit = [&](const TInJournalEditRule& e) {
        if (const qint64 id = refID(*e.edit); id != 0) {
            Th->AddSQL(QString::fromLatin1(e.byId) + QString::number(id));
        } else if (!e.edit->Text.isEmpty()) {
            // "containing" is Firebird's case-insensitive substring match, so part of a name is
            // enough.
            Th->AddSQL(QString::fromLatin1(e.byName));
            Th->SetParam(QString::fromLatin1(e.param), e.edit->Text);
        } else if (e.tree && !e.tree->isEmpty()) {
            Th->AddSQL(QStringLiteral("and  ") +
                       treeSQL(QString::fromLatin1(e.treeField), *e.tree, QString::fromLatin1(e.tag)));
        }
    };
    for (const auto& e : edits)
        applyEdit(e);
    // 6. Dates and times
    if (!F.MinDate.isNull()) {
        // The time limits only the first day: from the 5th at 14:00, a document of the 5th at
        // 13:59 is left out and one of the 6th at 08:00 is kept. On the first day a document with
        // a null time is left out too.
        if (F.MinTime.isValid()) {
            Th->AddSQL(QStringLiteral("and (ii.date_doc>:p_mindate"));
            // Closes the bracket opened in the line before; without the pair, the "or" would let
            // rows escape the other filters. "And" binds tighter than "or", so the day and time
            // need no brackets of their own.
            Th->AddSQL(QStringLiteral("or ii.date_doc=:p_mindate  and ii.time_doc>=:p_mintime)"));
            Th->SetParam(QStringLiteral("P_MINTIME"), F.MinTime);
        } else {
            Th->AddSQL(QStringLiteral("and ii.date_doc>=:p_mindate"));
        }
        Th->SetParam(QStringLiteral("P_MINDATE"), F.MinDate);
    }
    if (!F.MaxDate.isNull()) {
        // Mirror of the lower bound: earlier days count in full, the last day only up to the given
        // time.
        if (F.MaxTime.isValid()) {
            Th->AddSQL(QStringLiteral("and (ii.date_doc<:p_maxdate"));
            Th->AddSQL(QStringLiteral("or ii.date_doc=:p_maxdate  and ii.time_doc<=:p_maxtime)"));
            Th->SetParam(QStringLiteral("P_MAXTIME"), F.MaxTime);
        } else {
            Th->AddSQL(QStringLiteral("and ii.date_doc<=:p_maxdate"));
        }
        Th->SetParam(QStringLiteral("P_MAXDATE"), F.MaxDate);
    }
    // Applies to every day of the period, unlike the times above: 09:00 to 18:00 over a week keeps
    // those hours of each day. Both limits must hold at once.
    if (F.MinTimeInterval.isValid()) {
        Th->AddSQL(QStringLiteral("and ii.time_doc>=:p_min_time_interval"));
        Th->SetParam(QStringLiteral("P_MIN_TIME_INTERVAL"), F.MinTimeInterval);
    }
    if (F.MaxTimeInterval.isValid()) {
        Th->AddSQL(QStringLiteral("and ii.time_doc<=:p_max_time_interval"));
        Th->SetParam(QStringLiteral("P_MAX_TIME_INTERVAL"), F.MaxTimeInterval);
    }
    // 7. Status and card
    if (F.StatusCheck == 1)
        Th->AddSQL(QStringLiteral("and ii.date_shipping is not NULL"));
    else if (F.StatusCheck == 2)
        Th->AddSQL(QStringLiteral("and ii.date_shipping is NULL"));
    if (F.Kart != 0)
        Th->AddSQL(QStringLiteral("and cards.id = ") + QString::number(F.Kart));
    // 8. Three-way boxes
    const struct { int value; const char* item1; const char* item2; } boxes[] = {
        {F.IsLiveneed, "and goods.isliveneed = 1", "and goods.isliveneed = 0"},
        {F.IsNarcotic, "and goods.isnarcotic = 1", "and goods.isnarcotic = 0"},
        {F.DivNum, "and goods.dnmr is null", "and goods.dnmr is not null"},
        {F.IsRecepted, "and goods.isrecepted = 1", "and goods.isrecepted = 0"},
        {F.IsNeedRecept, "and goods.isneedrecept = 1", "and goods.isneedrecept = 0"},
        {F.FloatBarcode, "and goods.isfloatbarcode = 1", "and goods.isfloatbarcode = 0"},
        {F.FilterLitres, "and coalesce(goods.litres,0) <> 0", "and coalesce(goods.litres,0) = 0"},
    };
    // Any value but 1 and 2 adds no condition. A null flag matches neither choice, while null
    // litres count as 0. For DivNum, 1 selects goods without a dnmr.
    for (const auto& b : boxes)
        if (b.value == 1 || b.value == 2)
            Th->AddSQL(QString::fromLatin1(b.value == 1 ? b.item1 : b.item2));
    // 9. Reasons
    const TInJournalEditRule reason{&F.DocReason, " and ii.id_doc_reasons = ",
             "and exists(select id from doc_reasons where id = ii.id_doc_reasons and name containing :name_doc_reason)",
             "NAME_DOC_REASON", &F.DocReasons, "ii.id_doc_reasons", "INJ_DOCREASONS"};
    applyEdit(reason);
    // 10. Producers, goods groups, code sets
    applyEdit({&F.Producer, " and cards.id_producers = ",
               "and exists(select id from producers where id = cards.id_producers and name containing :name_producer)",
               "NAME_PRODUCER", nullptr, nullptr, nullptr});
    // Written out instead of using applyEdit, because the number must be followed by a closing
    // bracket.
    if (const qint64 id = refID(F.ProducerParent); id != 0) {
        Th->AddSQL(QStringLiteral("and exists(select id from producers where id=cards.id_producers and id_parent = ") +
                   QString::number(id) + u')');
    } else if (!F.ProducerParent.Text.isEmpty()) {
        // Inside this subquery a is the producer and hides the outer a, the journal row; b is its
        // parent. A producer without a parent never matches.
        Th->AddSQL(QStringLiteral("and exists(select a.id from producers a join producers b on a.id_parent = b.id "
                                  "where a.id = cards.id_producers and b.name containing :name_producer_parent)"));
        Th->SetParam(QStringLiteral("NAME_PRODUCER_PARENT"), F.ProducerParent.Text);
    }
    // The "and" is added here, so the condition must come without one, and an "or" at its top
    // level must already be in brackets.
    if (!F.GoodsGroupsSQL.trimmed().isEmpty())
        Th->AddSQL(QStringLiteral("and ") + F.GoodsGroupsSQL.trimmed());
    AddNNVarsFilter(Th, F.CodeSets);

    // The sort has to stay last, after every condition. Order 0 and any unknown value sort by
    // code; for shelf life, "nulls last" moves rows with no date or no card to the end.
    switch (F.Order) {
    case 1: Th->AddSQL(QStringLiteral(" order by goods.name")); break;
    case 2: Th->AddSQL(QStringLiteral(" order by cards.shelf_life nulls last")); break;
    case 3: Th->AddSQL(QStringLiteral(" order by ii.date_doc,ii.number_doc")); break;
    default: Th->AddSQL(QStringLiteral(" order by goods.code")); break;
    }
}
