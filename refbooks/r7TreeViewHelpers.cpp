/*
 * Defines the check trees over the books: each constructor supplies a read transaction, a select
 * statement and, where wanted, grouping levels, then lets InitFull of the base helper finish the
 * setup. The goods-groups tree also turns its checks into SQL conditions: GenCheckedArrays
 * collects the checked ids and codes by category, and GenCheckedSQLFromArrays builds the text from
 * them. The document-reasons tree adds menu items that check rows found by a query.
 */
#include "refbooks/r7TreeViewHelpers.h"

#include "core/Exception.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"

#include <QAction>
#include <QMenu>

namespace {

// A read-committed read transaction of the data module, owned by the helper.
TFbTransaction* bookTreeTransaction(TTreeViewHelper* Helper)
{
    IDMFibInterface* dm = FindDMFibInterface();
    // Stops the constructor at once, so no helper goes on without a transaction.
    if (!dm)
        throw Exception(QStringLiteral("Не найден модуль с интерфейсом IDMFibInterface (r7TreeViewHelpers)"));
    return dm->CreateFibTransaction(Helper, false, false);
}

// These texts are built during static initialisation of this unit, so a helper must not be
// constructed by another unit's static objects, which might run earlier.
const QString kBookTreeCities = QStringLiteral("Города");
const QString kBookTreeNoCity = QStringLiteral("[Город не указан]");
const QString kBookTreeGroup = QStringLiteral("Группа");
const QString kBookTreeNoGroup = QStringLiteral("[Без группы]");
const QString kBookTreeParentOrg = QStringLiteral("Головное предприятие");
const QString kBookTreeInvoiceType = QStringLiteral("Тип контрагента в документах");

// The select list shared by the suppliers' and the clients' trees, up to the type columns.
const QString kBookTreeOrgsColumns = QStringLiteral(
    "select a.id,a.code,a.name,a.id_parent_org as id_parent,a.id_cities,a.id_orgs_groups,a.id_parent_org,"
    "(select name from cities where id = a.id_cities) as name_cities,"
    "(select name from orgs_groups where id = a.id_orgs_groups) as name_orgs_groups,"
    "(select name from orgs where id = a.id_parent_org) as name_parent_org,");

} // namespace

TTreeViewHelperStorages::TTreeViewHelperStorages(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // id_parent_org is selected twice: as id_parent, and under its own name for the group by
    // parent organisation below. The names come from subselects, so a storage without a city or
    // group stays in the list with a null name.
    SQLText = QStringLiteral(
        "select a.id,a.code,a.name,a.id_parent_org as id_parent,a.id_cities,a.id_orgs_groups,a.id_orgs_groups1,"
        "a.id_parent_org,(select name from cities where id = a.id_cities) as name_cities,"
        "(select name from orgs_groups where id = a.id_orgs_groups) as name_orgs_groups,"
        "(select name from orgs_groups where id = a.id_orgs_groups1) as name_orgs_groups1,"
        "(select name from orgs where id = a.id_parent_org) as name_parent_org from orgs a where a.is_storage = 1");
    // A group level takes its caption, the column with the name, the column with the id and, where
    // given, the caption for rows that have no value. The column names must match those of the
    // select above.
    AddGroup(kBookTreeParentOrg, QStringLiteral("name_parent_org"), QStringLiteral("id_parent_org"));
    AddGroup(kBookTreeGroup, QStringLiteral("name_orgs_groups"), QStringLiteral("id_orgs_groups"), kBookTreeNoGroup);
    AddGroup(QStringLiteral("Альт.группа"), QStringLiteral("name_orgs_groups1"), QStringLiteral("id_orgs_groups1"),
             kBookTreeNoGroup);
    AddGroup(kBookTreeCities, QStringLiteral("name_cities"), QStringLiteral("id_cities"), kBookTreeNoCity);
    SetGroupsOrder({0});
    InitFull();
}

TTreeViewHelperParentOrgs::TTreeViewHelperParentOrgs(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // Keeps the storages that some organisation names as its parent: storage 5 is listed only if a
    // row of orgs has id_parent_org = 5. No group levels are added, so the city and group columns
    // are just extra data.
    SQLText = QStringLiteral(
        "select a.id,a.code,a.name,a.id_cities,a.id_orgs_groups,a.id_orgs_groups1,"
        "(select name from cities where id = a.id_cities) as name_cities,"
        "(select name from orgs_groups where id = a.id_orgs_groups) as name_orgs_groups,"
        "(select name from orgs_groups where id = a.id_orgs_groups1) as name_orgs_groups1 "
        "from orgs a where a.is_storage = 1  and exists(select id from orgs where id_parent_org = a.id)");
    InitFull();
}

TTreeViewHelperGoodsGroups::TTreeViewHelperGoodsGroups(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // Makes GenCheckedArrays return the checked ids even when everything is checked, where it
    // would otherwise return an empty list.
    GetSQLAllways = true;
    // FindCatNode and GenCheckedArrays expect the categories at the top level, so the grouping
    // order has to stay fixed.
    AllowEditGroupsOrder = false;
    // A group with code 12 and name X is shown as "12: X". The null test is needed because joining
    // a null code with text would make the whole name null.
    SQLText = QStringLiteral(
        "select a.id,a.code,iif(a.code is null,a.name,a.code||': '||a.name) as name,a.id_goods_groups_cat ,"
        "(select name from goods_groups_cat where id = a.id_goods_groups_cat) as name_goods_groups_cat "
        "from goods_groups a");
    // Groups without a category are gathered under CodeGroupsName. GenCheckedArrays recognises
    // that node by this name and selects its goods by code instead of by group id.
    AddGroup(QString(), QStringLiteral("name_goods_groups_cat"), QStringLiteral("id_goods_groups_cat"), CodeGroupsName);
    SetGroupsOrder({0});
    InitFull();
}

TTreeNode* TTreeViewHelperGoodsGroups::FindCatNode(qint64 ID) const
{
    TVirtualStringTree* tree = TreeView();
    // Looks at the top level only, where the categories are. The loop condition also covers a
    // helper without a tree, which gives null.
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        TTreeNode* n = TVirtualStringTree::Node(tree->topLevelItem(i));
        if (n->Data.IsGroup && n->Data.ID == ID)
            return n;
    }
    return nullptr;
}

TTreeNode* TTreeViewHelperGoodsGroups::FindNode(qint64 ID_CAT, qint64 ID, const QString& CODE) const
{
    TTreeNode* cat = FindCatNode(ID_CAT);
    if (!cat)
        return nullptr;
    // A non-empty CODE decides the search and ID is then ignored. A child matches when its code is
    // the beginning of CODE, and the children are tried from the last to the first: with "1"
    // followed by "12", the code "125" finds "12". No match gives null, without falling back to
    // the id.
    if (!CODE.isEmpty()) {
        for (int i = cat->childCount() - 1; i >= 0; --i) {
            TTreeNode* n = TVirtualStringTree::Node(cat->child(i));
            if (!n->Data.CODE.isEmpty() && CODE.startsWith(n->Data.CODE))
                return n;
        }
        return nullptr;
    }
    for (int i = 0; i < cat->childCount(); ++i) {
        TTreeNode* n = TVirtualStringTree::Node(cat->child(i));
        if (n->Data.ID == ID)
            return n;
    }
    return nullptr;
}

int TTreeViewHelperGoodsGroups::CheckedCatsCount() const
{
    int count = 0;
    TVirtualStringTree* tree = TreeView();
    // Partly checked categories count as well as fully checked ones.
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        if (TVirtualStringTree::CheckState(TVirtualStringTree::Node(tree->topLevelItem(i))) != Qt::Unchecked)
            ++count;
    return count;
}

void TTreeViewHelperGoodsGroups::GenCheckedArrays(TIDArray* IDArr) const
{
    if (!IDArr)
        throw Exception(QStringLiteral("Не определен параметр IDArr в объекте класса TTreeViewHeperGoodsGroups"));
    // Cleared before any early return, so a caller never sees the contents of an earlier call.
    IDArr->Clear();
    // An empty result stands for "no condition". It is returned when nothing is checked and,
    // unless GetSQLAllways is set, when everything is.
    if (!HasChecked() || (CheckedAll() && !GetSQLAllways))
        return;
    TVirtualStringTree* tree = TreeView();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        TTreeNode* cat = TVirtualStringTree::Node(tree->topLevelItem(i));
        // The same rule for a single category: one without checks adds no condition, and a fully
        // checked one is left out only when GetSQLAllways is off.
        if (!cat->Data.Isolated || !HasChecked(cat) || (!GetSQLAllways && CheckedAll(cat)))
            continue;
        if (cat->Data.Name != CodeGroupsName) {
            // The name is a tag such as GGCAT7 for category 7. GenCheckedSQLFromArrays compares it
            // with TagValue in temp_ids, which keeps the ids of several categories apart.
            IDArr->Add(cat->Data.ID, QStringLiteral("GGCAT") + QString::number(cat->Data.ID), GetCheckedIDsArr(cat));
            continue;
        }
        // Every checked code group, an empty code too (it matches goods without a code).
        QStringList codes;
        for (TTreeNode* n : tree->AllNodes(cat))
            if (!n->Data.IsGroup && n->CheckType == TCheckType::ctCheckBox &&
                TVirtualStringTree::CheckState(n) == Qt::Checked)
                codes.append(n->Data.Name == NullName ? QString() : n->Data.CODE);
        // The codes go into the text array and the id array stays empty; a non-empty text array is
        // what selects the search by code later.
        IDArr->Add(0, QString(), {}, codes);
    }
}

QString TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(const QString& FieldName, const QString& FieldCodeName,
                                                            const TIDArray& IDArr, bool NoTMPTables)
{
    QStringList parts;
    // Each record gives one condition, and they are joined by "and", so goods have to satisfy
    // every category that has checks. Within a category, one matching group is enough.
    for (int i = 0; i < IDArr.Count(); ++i) {
        const TIDRecord r = IDArr.GetItem(i);
        QString part;
        if (!r.StrArr.isEmpty()) {
            part = GenSQL(FieldCodeName, r.StrArr);
        } else {
            // A list longer than MaxInlineIDs is not written into the statement but joined from
            // temp_ids. This function does not fill that table: the ids must be there under the
            // tag r.Name before the statement runs. NoTMPTables forces the inline form for any
            // length.
            if (!NoTMPTables && r.Arr.size() > TIDArray::MaxInlineIDs) {
                part = FieldName +
                       QStringLiteral(" in (select ggf.id_goods from goods_groups_ref ggf join temp_ids ti on "
                                      "ggf.id_goods_groups = ti.id where ti.TagValue = '") +
                       r.Name + QStringLiteral("')");
            } else {
                QStringList ids;
                // Id 0 is no real group; it stands for goods without a group in this category and
                // is handled below.
                for (qint64 id : r.Arr)
                    if (id != 0)
                        ids.append(QString::number(id));
                if (!ids.isEmpty())
                    part = FieldName + QStringLiteral(" in (select id_goods from goods_groups_ref where id_goods_groups in (") +
                           ids.join(u',') + QStringLiteral("))");
            }
            // With ids 0, 3 and 5 in category 7 the result is "(F in (… 3,5 …) or F not in (…
            // cat=7))", F being the field name: goods in group 3 or 5, or in no group of category
            // 7. With 0 alone only the "not in" part remains, without brackets.
            if (r.Arr.contains(0)) {
                const QString without =
                    FieldName +
                    QStringLiteral(" not in (select ggr.id_goods from goods_groups_ref ggr join goods_groups gg on "
                                   "ggr.id_goods_groups = gg.id  where gg.id_goods_groups_cat=") +
                    QString::number(r.ID) + u')';
                part = part.isEmpty() ? without : u'(' + part + QStringLiteral(" or ") + without + u')';
            }
        }
        // A record that gives no text is skipped, which keeps a stray "and" out of the result.
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(" and "));
}

QString TTreeViewHelperGoodsGroups::GenCheckedSQL(const QString& FieldName, const QString& FieldCodeName,
                                                  TIDArray* IDArr) const
{
    TIDArray arrays;
    GenCheckedArrays(&arrays);
    // Nothing to restrict: the text is empty and the caller's IDArr is not touched.
    if (arrays.Count() == 0)
        return QString();
    // Temporary tables are allowed here, so the text may refer to temp_ids. The arrays are handed
    // over through IDArr so that the caller has the ids and tags the statement relies on.
    const QString sql = GenCheckedSQLFromArrays(FieldName, FieldCodeName, arrays, false);
    if (IDArr)
        IDArr->Add(&arrays);
    return sql;
}

TTreeViewHelperPricesHeaders::TTreeViewHelperPricesHeaders(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    SaveFullCheckedList = true;
    // This tree starts with its rows checked, so the user unchecks what is not wanted.
    DefaultCheckState = Qt::Checked;
    // The row's id is that of the price header, and the organisation's id comes as id1. The left
    // join keeps headers that have no update record, with null dates, while disabled organisations
    // and headers with can_use other than 1 are left out.
    SQLText = QStringLiteral(
        "select ph.id,o.id as id1,ph.code,o.name,ph.code as static_text,"
        "(select count(*) from prices_rows where id_prices_headers=ph.id) as cnt,"
        "(select name from cities where id = o.id_cities) as name_cities,o.telephone as txt, "
        "phu.update_org as dt1,phu.update_internal as DT,o.id_cities from orgs o  join prices_headers ph on "
        "o.id=ph.id_orgs left join prices_headers_upd phu on ph.id = phu.id where o.isdisabled = 0 and ph.can_use = 1");
    AddGroup(kBookTreeCities, QStringLiteral("name_cities"), QStringLiteral("id_cities"), kBookTreeNoCity);
    SetGroupsOrder({0});
    InitFull();
}

TTreeViewHelperSuppliers::TTreeViewHelperSuppliers(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // Completes the shared column list, which ends with a comma, so these columns must follow it
    // directly. The type id packs two flags, is_storage + is_in_orgs*10: 1 is a storage, 10 a
    // supplier, 11 both, and each combination forms its own group. The where clause requires at
    // least one of the flags.
    SQLText = kBookTreeOrgsColumns + QStringLiteral(
        "cast( get_delete_spaces(iif(is_storage=1,'Склады','') ||' '|| iif(is_in_orgs=1,'Поставщики','')) "
        "as varchar(100)) as NAME_TYPE_INVOICE,cast(Is_storage + Is_In_ORGs*10 as smallint) as ID_TYPE_INVOICE "
        "from orgs a where (a.is_in_orgs = 1 or a.is_storage=1)");
    AddGroup(kBookTreeInvoiceType, QStringLiteral("name_type_invoice"), QStringLiteral("id_type_invoice"),
             QStringLiteral("[Не участвует в накладных]"));
    AddGroup(kBookTreeCities, QStringLiteral("name_cities"), QStringLiteral("id_cities"), kBookTreeNoCity);
    AddGroup(kBookTreeGroup, QStringLiteral("name_orgs_groups"), QStringLiteral("id_orgs_groups"), kBookTreeNoGroup);
    // The query also yields the parent organisation: the fourth level groups by it.
    AddGroup(kBookTreeParentOrg, QStringLiteral("name_parent_org"), QStringLiteral("id_parent_org"));
    SetGroupsOrder({0});
    InitFull();
}

TTreeViewHelperClients::TTreeViewHelperClients(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // The same scheme as in the suppliers' tree, with is_out_orgs as the tens digit: 1 is a
    // storage, 10 a buyer, 11 both. The type name is put together from the same flags, so name and
    // id must change together.
    SQLText = kBookTreeOrgsColumns + QStringLiteral(
        "cast( get_delete_spaces(iif(is_storage=1,'Склады','') ||' '|| iif(is_out_orgs=1,'Покупатели','')) "
        "as varchar(100)) as NAME_TYPE_INVOICE,cast(Is_storage + Is_Out_ORGs*10 as smallint) as ID_TYPE_INVOICE "
        "from orgs a where (a.is_out_orgs = 1 or a.is_storage=1)");
    AddGroup(kBookTreeInvoiceType, QStringLiteral("name_type_invoice"), QStringLiteral("id_type_invoice"),
             QStringLiteral("[Не указан]"));
    AddGroup(kBookTreeParentOrg, QStringLiteral("name_parent_org"), QStringLiteral("id_parent_org"));
    AddGroup(kBookTreeGroup, QStringLiteral("name_orgs_groups"), QStringLiteral("id_orgs_groups"), kBookTreeNoGroup);
    AddGroup(kBookTreeCities, QStringLiteral("name_cities"), QStringLiteral("id_cities"), kBookTreeNoCity);
    SetGroupsOrder({0});
    InitFull();
}

TTreeViewHelperDocReasons::TTreeViewHelperDocReasons(QObject* AOwner, bool AddIn, bool AddOut)
    : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // The direction id is is_in + is_out*10, so 1 is incoming, 10 outgoing and 11 both. "where
    // 1=1" lets the optional conditions below start with "and" in any combination.
    SQLText = QStringLiteral(
        "select a.*,cast( get_delete_spaces(iif(is_in=1,'Приходные','') ||' '|| iif(is_out=1,'Расходные','')) "
        "as varchar(100)) as IN_OUT_TYPE_NAME,cast(is_in+is_out*10 as smallint) as IN_OUT_TYPE_ID,"
        "cast( case invoice_type when 1 then 'Внутр.перемещение/Переброс' when 2 then 'Возврат' else NULL end "
        "as varchar(100)) as INVOICE_TYPE_NAME from doc_reasons a where 1=1");
    // Switching a direction off removes each reason that has its flag, even if the reason also has
    // the other one. With both off, only reasons with neither flag remain.
    if (!AddIn)
        SQLText += QStringLiteral(" and Is_in=0");
    if (!AddOut)
        SQLText += QStringLiteral(" and Is_Out=0");
    // The invoice type has a name for 1 and 2 only; for other values the name column is null, and
    // "Разное" is the caption for such rows.
    AddGroup(QStringLiteral("Приход/расход"), QStringLiteral("IN_OUT_TYPE_NAME"), QStringLiteral("IN_OUT_TYPE_ID"));
    AddGroup(QStringLiteral("Перебросы/Возвраты"), QStringLiteral("INVOICE_TYPE_NAME"), QStringLiteral("INVOICE_TYPE"),
             QStringLiteral("Разное"));
    SetGroupsOrder({0});
    InitFull();

    QMenu* menu = PopupMenu();
    // The method pointer and the value are captured by copy, because the parameters of this lambda
    // are gone by the time the menu item is triggered.
    auto add = [this, menu](const QString& caption, void (TTreeViewHelperDocReasons::*select)(bool), bool value) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, select, value] { (this->*select)(value); });
    };
    add(QStringLiteral("Выделить все основания, являющиеся чеками ТЗ"), &TTreeViewHelperDocReasons::SelectCashReasons, true);
    add(QStringLiteral("Выделить все основания, НЕ являющиеся чеками ТЗ"), &TTreeViewHelperDocReasons::SelectCashReasons,
        false);
    add(QStringLiteral("Выделить все основания-перебросы"), &TTreeViewHelperDocReasons::SelectTransferReasons, true);
    add(QStringLiteral("Выделить все основания, НЕ являющиеся перебросами"),
        &TTreeViewHelperDocReasons::SelectTransferReasons, false);
    add(QStringLiteral("Выделить все основания-возвраты"), &TTreeViewHelperDocReasons::SelectReturnReasons, true);
    add(QStringLiteral("Выделить все основания, НЕ являющеся возвратам"), &TTreeViewHelperDocReasons::SelectReturnReasons,
        false);
}

void TTreeViewHelperDocReasons::CheckReasons(const QString& SQL, const QVariantList& Values)
{
    // The query shares the helper's own transaction, which may not be running when a menu item is
    // chosen.
    FibTransaction->ensureStarted();
    TFbQuery q(FibTransaction);
    q.setSQL(SQL);
    // Parameters are bound by position, so Values must follow the order of the markers in SQL; an
    // empty list suits a statement without any.
    for (int i = 0; i < Values.size(); ++i)
        q.setParam(i, Values[i]);
    q.execute();
    TVirtualStringTree* tree = TreeView();
    tree->BeginUpdate();
    // Rows are only ever checked here, never unchecked. Choosing one menu item after another
    // therefore adds to the selection: cash reasons followed by transfers leaves both checked.
    for (; !q.eof(); q.next())
        SetChecked(q.value(0).toLongLong(), Qt::Checked);
    q.close();
    // Called once after the loop, when the rows already have their final state, and still inside
    // the update block.
    CheckGroupChecking(tree);
    tree->EndUpdate();
    tree->viewport()->update();
}

void TTreeViewHelperDocReasons::SelectCashReasons(bool Value)
{
    // A comparison with null is not true in SQL, so a reason whose is_cash_reason is null is found
    // by neither of the two menu items.
    CheckReasons(QStringLiteral("select id from doc_reasons where is_cash_reason =:is_cash_reason"),
                 {Value ? QStringLiteral("1") : QStringLiteral("0")});
}

void TTreeViewHelperDocReasons::SelectTransferReasons(bool Value)
{
    // "is distinct from" also returns reasons whose invoice_type is null; a plain "<>" would leave
    // them out of the "not a transfer" choice. The two choices together thus cover the whole
    // table.
    CheckReasons(QStringLiteral("select id from doc_reasons where invoice_type ") +
                     (Value ? QStringLiteral("=") : QStringLiteral(" is distinct from ")) + QStringLiteral(" 1"),
                 {});
}

void TTreeViewHelperDocReasons::SelectReturnReasons(bool Value)
{
    // Works as for transfers, but with type 2. Reasons of type 1 and those without a type both
    // count as "not a return".
    CheckReasons(QStringLiteral("select id from doc_reasons where invoice_type ") +
                     (Value ? QStringLiteral("=") : QStringLiteral(" is distinct from ")) + QStringLiteral(" 2"),
                 {});
}

TTreeViewHelperAssortGroups::TTreeViewHelperAssortGroups(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // No group levels and no filter: the tree shows the table as it is.
    SQLText = QStringLiteral("select * from assort_groups a");
    InitFull();
}

TTreeViewHelperOutOrgsContractTypes::TTreeViewHelperOutOrgsContractTypes(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // The left join keeps contract types without a group; they appear under "[Без типа]". Disabled
    // types are left out.
    SQLText = QStringLiteral(
        "select a.id,a.name, a.id_out_orgs_contract_types_gr, b.name as NAME_OUT_ORGS_CONTRACT_TYPES_GR  "
        "from out_orgs_contract_types a  left join OUT_ORGS_CONTRACT_TYPES_GR b on "
        "a.ID_OUT_ORGS_CONTRACT_TYPES_GR = b.id where a.isdisabled=0");
    AddGroup(kBookTreeGroup, QStringLiteral("name_out_orgs_contract_types_gr"),
             QStringLiteral("id_out_orgs_contract_types_gr"), QStringLiteral("[Без типа]"));
    SetGroupsOrder({0});
    InitFull();
}

TTreeViewHelperDBUsers::TTreeViewHelperDBUsers(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // Only users that are not disabled are listed. The subselect gives a null group name for a
    // user without a group, who then falls under the "no group" caption.
    SQLText = QStringLiteral(
        "select a.id,a.name,a.inn,a.id_db_users_groups,(select name from db_users_groups where id = "
        "a.id_db_users_groups) as name_users_groups from db_users a where isdisabled=0");
    AddGroup(kBookTreeGroup, QStringLiteral("name_users_groups"), QStringLiteral("id_db_users_groups"), kBookTreeNoGroup);
    SetGroupsOrder({0});
    InitFull();
}

TTreeViewHelperORGGroups::TTreeViewHelperORGGroups(QObject* AOwner) : TTreeViewHelper(AOwner)
{
    FibTransaction = bookTreeTransaction(this);
    // The nesting rests on the table's own id_parent column, so no group levels are added.
    SQLText = QStringLiteral("select a.id,a.name,a.id_parent from orgs_groups a");
    InitFull();
}
