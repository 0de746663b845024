// The grouping trees of the books: one TTreeViewHelper per kind of filter tree that the windows
// put beside their grids. Each constructor takes the tree control as owner, gives the helper a
// read-committed transaction of the data module, its query, its levels and the first level as the
// initial group order, and installs the standard display (InitFull).
#ifndef REFBOOKS_R7TREEVIEWHELPERS_H
#define REFBOOKS_R7TREEVIEWHELPERS_H

#include "refbooks/TreeViewUtils.h"

// Own storages by parent organisation, group, alternative group and city.
class TTreeViewHelperStorages : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperStorages(QObject* AOwner);
};

// Storages to which other organisations belong; a flat list.
class TTreeViewHelperParentOrgs : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperParentOrgs(QObject* AOwner);
};

// Goods groups isolated by category; the groups without a category are groups on character codes.
class TTreeViewHelperGoodsGroups : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperGoodsGroups(QObject* AOwner);

    static inline const QString CodeGroupsName = QStringLiteral("[Группы на символьных кодах]");

    // The category node of that id; nullptr when none.
    TTreeNode* FindCatNode(qint64 ID) const;
    // Within the category: with a CODE the last group whose non-empty code begins CODE, else the
    // first group of that id.
    TTreeNode* FindNode(qint64 ID_CAT, qint64 ID, const QString& CODE) const;
    // Categories checked or mixed.
    int CheckedCatsCount() const;
    // One record per category with checks: "GGCAT" + category id and its checked group ids (0 for
    // its checked null node); the code groups as one record of codes.
    void GenCheckedArrays(TIDArray* IDArr) const;
    // The conditions of the records joined with " and "; FieldName is the goods id column,
    // FieldCodeName the goods code column.
    static QString GenCheckedSQLFromArrays(const QString& FieldName, const QString& FieldCodeName,
                                           const TIDArray& IDArr, bool NoTMPTables);
    // The condition of the checks; the records go into IDArr (when given) for TIDArray::Save.
    QString GenCheckedSQL(const QString& FieldName, const QString& FieldCodeName, TIDArray* IDArr) const;
};

// Usable price lists of active suppliers by city; a new price list starts checked.
class TTreeViewHelperPricesHeaders : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperPricesHeaders(QObject* AOwner);
};

// Suppliers and storages by counterparty type, city, group and parent organisation.
class TTreeViewHelperSuppliers : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperSuppliers(QObject* AOwner);
};

// Buyers and storages by counterparty type, parent organisation, group and city.
class TTreeViewHelperClients : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperClients(QObject* AOwner);
};

// Document reasons by incoming/outgoing and transfer/return; AddIn false leaves out the incoming
// reasons, AddOut false the outgoing ones. Its menu checks reasons by kind.
class TTreeViewHelperDocReasons : public TTreeViewHelper
{
    Q_OBJECT
public:
    TTreeViewHelperDocReasons(QObject* AOwner, bool AddIn, bool AddOut);

    // Each checks the reasons of the kind (Value) or of every other kind (not Value); the checks
    // already made stay.
    void SelectCashReasons(bool Value);
    void SelectTransferReasons(bool Value);
    void SelectReturnReasons(bool Value);

private:
    void CheckReasons(const QString& SQL, const QVariantList& Values);
};

// Assortment groups; a flat list.
class TTreeViewHelperAssortGroups : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperAssortGroups(QObject* AOwner);
};

// Active outgoing contract types by their group.
class TTreeViewHelperOutOrgsContractTypes : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperOutOrgsContractTypes(QObject* AOwner);
};

// Active database users by their group.
class TTreeViewHelperDBUsers : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperDBUsers(QObject* AOwner);
};

// Organisation groups; a flat list (the parent is kept in the nodes).
class TTreeViewHelperORGGroups : public TTreeViewHelper
{
    Q_OBJECT
public:
    explicit TTreeViewHelperORGGroups(QObject* AOwner);
};

#endif // REFBOOKS_R7TREEVIEWHELPERS_H
