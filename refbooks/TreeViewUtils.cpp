/*
 * Fills a check tree from a SQL query and turns the checked rows into id lists, code lists and SQL
 * conditions. TVirtualStringTree holds the nodes, asks its handlers for text and colours, and
 * carries a user's check down and up. TTreeViewHelper works on the tree that owns it: GenerateList
 * builds group levels and leaves, and the other methods walk those nodes to read or set checks.
 * SQLText, a data source and Groups must be set before GenerateList. The order of the groups lives
 * in a local store between runs.
 */
#include "refbooks/TreeViewUtils.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmBDE.h"
#include "platform/dataset/ClientDataSet.h"
#include "grid/SearchInListUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "refbooks/kmRefElementUnit.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <memory>

// ---------------------------------------------------------------------------------------------
// The tree control

QVariant TTreeNode::data(int column, int role) const
{
    // Answered from the node itself, so it works for a node that is in no tree yet.
    if (role == RadioButtonRole)
        return CheckType == TCheckType::ctRadioButton;
    // The static cast relies on these nodes living in a TVirtualStringTree alone. The pointer is
    // null until the node is added to one.
    auto* tree = static_cast<TVirtualStringTree*>(treeWidget());
    auto* self = const_cast<TTreeNode*>(this);
    if (tree) {
        // Text is not kept in the item but asked from the handler each time, so a change in Data
        // shows at the next repaint. The last argument tells normal text (false) from static text
        // (true).
        if (role == Qt::DisplayRole && tree->OnGetText)
            return tree->OnGetText.Handler(tree, self, column, false);
        // Static text belongs to column 0; the other columns answer with an empty string.
        if (role == StaticTextRole && tree->OnGetText)
            return column == 0 ? tree->OnGetText.Handler(tree, self, column, true) : QString();
        // One handler call fills the whole paint record, though each role takes a single part of
        // it. A value left at its default gives an empty variant, and the view then paints in its
        // own style.
        if ((role == Qt::ForegroundRole || role == Qt::BackgroundRole || role == Qt::FontRole) && tree->OnPaintText) {
            TNodePaint p;
            tree->OnPaintText.Handler(tree, self, column, p);
            if (role == Qt::FontRole) {
                if (!p.Bold)
                    return {};
                QFont f = tree->font();
                f.setBold(true);
                return f;
            }
            const TColor c = role == Qt::ForegroundRole ? p.FontColor : p.Color;
            if (c == clNone)
                return {};
            return TColorToQColor(c);
        }
    }
    // The remaining roles, among them the check state, come from what the item stores.
    return QTreeWidgetItem::data(column, role);
}

bool TTreeNode::operator<(const QTreeWidgetItem& other) const
{
    auto* tree = static_cast<TVirtualStringTree*>(treeWidget());
    // Without a comparer no node is less than another, so a sort sees them all as equal.
    if (!tree || !tree->OnCompareNodes)
        return false;
    auto* a = const_cast<TTreeNode*>(this);
    auto* b = const_cast<TTreeNode*>(static_cast<const TTreeNode*>(&other));
    return tree->OnCompareNodes.Handler(tree, a, b, tree->SortColumn) < 0;
}

TVirtualStringTree::TVirtualStringTree(QWidget* Parent) : QTreeWidget(Parent)
{
    // Without tracking, mouse moves would arrive just while a button is held, and OnGetCursor
    // could not react to hovering.
    setMouseTracking(true);
    connect(this, &QTreeWidget::itemChanged, this, &TVirtualStringTree::ItemChanged);
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { DoColumnClick(Node(item), column); });
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column) { DoHeaderClick(column, Qt::LeftButton); });
}

// Adds a node at the end of Parent's children, or at the top level when Parent is null.
TTreeNode* TVirtualStringTree::AddChild(TTreeNode* Parent)
{
    auto* n = new TTreeNode;
    // Replaces Qt's default flags, which include the user-checkable one; SetCheckType gives that
    // back to nodes that take a check.
    n->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (Parent)
        Parent->addChild(n);
    else
        addTopLevelItem(n);
    // Must follow the adding, since Qt can expand an item only once it is in a tree.
    n->setExpanded(true);
    return n;
}

// Lists the nodes below Parent depth first, a parent ahead of its children; Parent itself is not
// in the list. RowKeys depends on this order.
QList<TTreeNode*> TVirtualStringTree::AllNodes(TTreeNode* Parent) const
{
    QList<TTreeNode*> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
        for (int i = 0; i < it->childCount(); ++i) {
            out.append(Node(it->child(i)));
            walk(it->child(i));
        }
    };
    walk(Parent ? static_cast<QTreeWidgetItem*>(Parent) : invisibleRootItem());
    return out;
}

Qt::CheckState TVirtualStringTree::CheckState(const TTreeNode* Node)
{
    // A missing node and a node without a check both count as unchecked.
    if (!Node || Node->CheckType == TCheckType::ctNone)
        return Qt::Unchecked;
    // Calls the base class directly, as the stored state needs none of the handlers in the
    // override.
    return Qt::CheckState(Node->QTreeWidgetItem::data(0, Qt::CheckStateRole).toInt());
}

void TVirtualStringTree::SetCheckState(TTreeNode* Node, Qt::CheckState State)
{
    if (!Node || Node->CheckType == TCheckType::ctNone)
        return;
    // FChanging makes ItemChanged ignore the signal this call raises; otherwise a check set by
    // code would spread like a user's click. The old value is put back, not false, because
    // SetCheckType calls this with the flag already set.
    const bool old = FChanging;
    FChanging = true;
    Node->setCheckState(0, State);
    FChanging = old;
}

void TVirtualStringTree::SetCheckType(TTreeNode* Node, TCheckType Type, Qt::CheckState State)
{
    const bool old = FChanging;
    FChanging = true;
    // Set ahead of SetCheckState, which does nothing for a node whose type is still ctNone.
    Node->CheckType = Type;
    if (Type == TCheckType::ctNone) {
        Node->setFlags(Node->flags() & ~Qt::ItemIsUserCheckable);
    } else {
        Node->setFlags(Node->flags() | Qt::ItemIsUserCheckable);
        SetCheckState(Node, State);
    }
    FChanging = old;
}

void TVirtualStringTree::SetNodeEnabled(TTreeNode* Node, bool Value)
{
    const bool old = FChanging;
    FChanging = true;
    // Kept twice: Data.Enabled is what RowUsable and ItemChanged read, the flag is what Qt acts
    // on.
    Node->Data.Enabled = Value;
    Node->setFlags(Value ? Node->flags() | Qt::ItemIsEnabled : Node->flags() & ~Qt::ItemIsEnabled);
    FChanging = old;
}

void TVirtualStringTree::BeginUpdate()
{
    // Calls nest: the outermost pair alone switches repainting. While the count is above 0,
    // ItemChanged ignores changes too.
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TVirtualStringTree::EndUpdate()
{
    // A surplus call finds the count at 0 and does nothing, so the count never goes negative here.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        setUpdatesEnabled(true);
}

// A check the user changed goes down to the children and up to the parents; a radio button
// unchecks the others.
void TVirtualStringTree::ItemChanged(QTreeWidgetItem* Item, int Column)
{
    // Changes made by code and changes inside an update are left alone; just a user's check in
    // column 0 goes on.
    if (FChanging || FUpdateCount > 0 || Column != 0)
        return;
    TTreeNode* n = Node(Item);
    if (n->CheckType == TCheckType::ctNone)
        return;
    const Qt::CheckState st = CheckState(n);
    BeginUpdate();
    if (n->CheckType == TCheckType::ctRadioButton) {
        // Radio buttons form one set over the whole tree, whatever group they stand in.
        if (st == Qt::Checked)
            for (TTreeNode* o : AllNodes())
                if (o != n && o->CheckType == TCheckType::ctRadioButton)
                    SetCheckState(o, Qt::Unchecked);
    } else if (st != Qt::PartiallyChecked) {
        // All levels below take the state, except disabled nodes, which keep theirs. The parent
        // may therefore end up partially checked when CheckGroupChecking runs next.
        for (TTreeNode* c : AllNodes(n))
            if (c->CheckType != TCheckType::ctNone && c->CheckType != TCheckType::ctRadioButton && c->Data.Enabled)
                SetCheckState(c, st);
    }
    // Recomputes the groups from the root, since the change can affect each ancestor of the node.
    TTreeViewHelper::CheckGroupChecking(this, nullptr);
    EndUpdate();
    // Raised after EndUpdate, so the handler sees the final states and a tree that repaints again.
    if (OnChecked)
        OnChecked(this, n);
}

void TVirtualStringTree::SortTree()
{
    if (SortColumn < 0 || !OnCompareNodes)
        return;
    // Qt sorts by operator< (ascending); the direction is the tree's.
    sortItems(SortColumn, SortDirection);
}

void TVirtualStringTree::SetSortColumn(int Column)
{
    // Stored before the sort, because operator< passes the tree's SortColumn to the comparer. A
    // negative column hides the indicator and leaves the rows in their present order.
    SortColumn = Column;
    header()->setSortIndicatorShown(Column >= 0);
    if (Column >= 0)
        header()->setSortIndicator(Column, SortDirection);
    SortTree();
}

void TVirtualStringTree::DoHeaderClick(int Column, Qt::MouseButton Button)
{
    if (OnHeaderClick)
        OnHeaderClick.Handler(this, Column, Button);
}

void TVirtualStringTree::DoColumnClick(TTreeNode* Node, int Column)
{
    if (OnColumnClick)
        OnColumnClick.Handler(this, Node, Column);
}

void TVirtualStringTree::mouseMoveEvent(QMouseEvent* e)
{
    QTreeWidget::mouseMoveEvent(e);
    if (!OnGetCursor)
        return;
    const QPoint p = e->position().toPoint();
    // Beyond the last column columnAt gives -1, and below the last row there is no item, so the
    // handler has to cope with both.
    const Qt::CursorShape shape =
        OnGetCursor.Handler(this, Node(itemAt(p)), columnAt(p.x()));
    // Set on the viewport, the widget that lies under the mouse over the rows.
    viewport()->setCursor(shape);
}

// ---------------------------------------------------------------------------------------------
// The helper: construction

TTreeViewHelper::TTreeViewHelper(QObject* AOwner) : QObject(AOwner)
{
    // The tree is both the QObject parent and the object worked on, so the helper is deleted with
    // it. Another owner is refused.
    FTree = qobject_cast<TVirtualStringTree*>(AOwner);
    if (!FTree)
        throw Exception(QStringLiteral("Owner должен быть элементом класса TVirtualStringTree"));
    // An index of -1 stands for a caption that no column has.
    std::fill(std::begin(FHeaderIndex), std::end(FHeaderIndex), -1);
    SetCodeHeaderName(QStringLiteral("Код"));
    SetIDHeaderName(QStringLiteral("ID"));
    SetID1HeaderName(QStringLiteral("ID"));
    SetDTHeaderName(QStringLiteral("Дата"));
    SetDT1HeaderName(QStringLiteral("?"));
    SetTXTHeaderName(QStringLiteral("?"));
    SetCountHeaderName(QStringLiteral("Записей"));
    SetColorHeaderName(QStringLiteral("Цвет"));
    // The tree going first unhooks the handlers; destroyed() comes while it is still a tree.
    connect(FTree, &QObject::destroyed, this, [this] { FTree = nullptr; });
}

TTreeViewHelper::~TTreeViewHelper()
{
    Groups.clear();
    GroupsOrder.clear();
    ClearEvents();
}

void TTreeViewHelper::SetHeaderName(int Which, const QString& Value)
{
    FHeaderName[Which] = Value;
    // The column is looked up now, by exact caption, and the index is kept. After columns are
    // added or renamed the setter has to be called again. When two columns share a caption, the
    // last one wins.
    FHeaderIndex[Which] = -1;
    if (!FTree)
        return;
    QTreeWidgetItem* h = FTree->headerItem();
    for (int i = 0; h && i < FTree->columnCount(); ++i)
        if (h->text(i) == Value)
            FHeaderIndex[Which] = i;
}

void TTreeViewHelper::SetCodeHeaderName(const QString& Value) { SetHeaderName(hCode, Value); }
void TTreeViewHelper::SetIDHeaderName(const QString& Value) { SetHeaderName(hID, Value); }
void TTreeViewHelper::SetID1HeaderName(const QString& Value) { SetHeaderName(hID1, Value); }
void TTreeViewHelper::SetDTHeaderName(const QString& Value) { SetHeaderName(hDT, Value); }
void TTreeViewHelper::SetDT1HeaderName(const QString& Value) { SetHeaderName(hDT1, Value); }
void TTreeViewHelper::SetTXTHeaderName(const QString& Value) { SetHeaderName(hTXT, Value); }
void TTreeViewHelper::SetCountHeaderName(const QString& Value) { SetHeaderName(hCount, Value); }
void TTreeViewHelper::SetColorHeaderName(const QString& Value) { SetHeaderName(hColor, Value); }

void TTreeViewHelper::AddGroup(const QString& pName, const QString& pFieldName, const QString& pIDFieldName,
                               const QString& pNullText)
{
    Groups.append({pName, pFieldName, pIDFieldName, pNullText});
}

// Finds the helper that belongs to Owner. If there is none, a null Owner included, the result is
// null or an exception, as ExceptionIfNotFound says.
TTreeViewHelper* TTreeViewHelper::GetHelper(QObject* Owner, bool ExceptionIfNotFound)
{
    auto* h = Owner ? qobject_cast<TTreeViewHelper*>(FindComponentOfClass(Owner, {&TTreeViewHelper::staticMetaObject}))
                    : nullptr;
    if (!h && ExceptionIfNotFound)
        throw Exception(QStringLiteral("GetHelper: искомый объект типа TTreeViewHelper не найден"));
    return h;
}

bool TTreeViewHelper::Isolated() const
{
    // One group with an empty Name is enough to make the whole tree isolated; GenerateList then
    // puts the null rows inside such groups instead of one at the top.
    return std::any_of(Groups.begin(), Groups.end(), [](const TGroupRec& g) { return g.Name.isEmpty(); });
}

// ---------------------------------------------------------------------------------------------
// Filling

void TTreeViewHelper::CheckDB() const
{
    // One source is enough, a database name or a transaction, but a query that is not blank is
    // needed with either.
    if ((BDEDatabase.isEmpty() && !FibTransaction) || SQLText.trimmed().isEmpty())
        throw Exception(QStringLiteral("TTreeViewHelper: не проинициализирован доступ к базе данных"));
}

namespace {
// One fetched row, its values in the same order as the column names that GenerateList collects.
struct TreeRow
{
    QVariantList Values;
};

QString TreeValueText(const QVariant& v)
{
    // NULL and an empty string give the same text, so they fall into one group.
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}

qint64 TreeValueInt(const QVariant& v)
{
    // NULL becomes 0, which the id methods treat as having no id.
    return (!v.isValid() || v.isNull()) ? 0 : v.toLongLong();
}

QDateTime TreeValueDT(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // A date without a time becomes midnight of that day, so it can be compared with full
    // date-times.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}
} // namespace

// Rebuilds the tree: takes the rows into memory, sorts them by the group levels, then goes through
// them once and opens a new group node wherever a level's value changes. Old nodes and their
// checks are dropped.
void TTreeViewHelper::GenerateList()
{
    CheckDB();
    TVirtualStringTree* tree = FTree;
    tree->BeginUpdate();
    // Ends the update on each way out, the exceptions below included; otherwise the tree would
    // stay frozen.
    struct EndUpdate
    {
        TVirtualStringTree* t;
        ~EndUpdate() { t->EndUpdate(); }
    } endUpdate{tree};

    // A stored order replaces the one set by the caller, so it has to be read before the levels
    // are checked.
    RestoreGroupsOrder();
    tree->clear();
    const bool isolated = Isolated();
    for (int i = 0; i < GroupsOrder.size(); ++i) {
        // The number may come from the local store and point at a group that is not defined here.
        const int g = GroupsOrder[i];
        if (g < 0 || g >= Groups.size())
            throw Exception(QStringLiteral("GenerateList: Неверное значение элемента GroupOrder[%1]=%2").arg(i).arg(g));
        if (Groups[g].FieldName.isEmpty())
            throw Exception(QStringLiteral("GenerateList: Не указано имя поля, связанного с группой %1").arg(g));
    }

    // The rows and their column names, from the desktop engine or from Firebird.
    QStringList columns;
    std::vector<TreeRow> rows;
    // The database name wins when a transaction is set as well.
    if (!BDEDatabase.isEmpty()) {
        TClientDataSet cds;
        BDEReadQuery(&cds, SQLText, {}, BDEDatabase);
        for (int i = 0; i < cds.FieldCount(); ++i)
            columns.append(cds.Fields(i)->FieldName());
        for (cds.First(); !cds.Eof(); cds.Next()) {
            TreeRow r;
            for (int i = 0; i < cds.FieldCount(); ++i)
                r.Values.append(cds.Fields(i)->AsVariant());
            rows.push_back(std::move(r));
        }
    } else {
        FibTransaction->ensureStarted();
        TFbQuery q(FibTransaction);
        q.setSQL(SQLText);
        q.execute();
        // The alias goes first, so a column renamed with "as" in the query is found under its new
        // name.
        for (int i = 0; i < q.fieldCount(); ++i)
            columns.append(q.field(i).alias.isEmpty() ? q.field(i).name : q.field(i).alias);
        for (; !q.eof(); q.next()) {
            TreeRow r;
            r.Values = q.row();
            rows.push_back(std::move(r));
        }
        q.close();
    }
    // Finds a column regardless of case; -1 means the query does not have it.
    auto column = [&columns](const QString& name) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    QList<int> levelField, levelIDField;
    for (int g : GroupsOrder) {
        const int f = column(Groups[g].FieldName);
        if (f < 0)
            throw Exception(QStringLiteral("GenerateList: поле %1 не найдено в сгенерированной таблице")
                                .arg(Groups[g].FieldName));
        levelField.append(f);
        // A missing id column is tolerated, unlike a missing group column: its index is -1 and the
        // group gets ID 0.
        levelIDField.append(Groups[g].IDFieldName.isEmpty() ? -1 : column(Groups[g].IDFieldName));
    }
    // These columns are optional. For one that is absent, at() yields an empty variant, and the
    // field becomes an empty text, 0 or an invalid date.
    const int fID = column(QStringLiteral("id")), fID1 = column(QStringLiteral("id1")),
              fCode = column(QStringLiteral("code")), fName = column(QStringLiteral("name")),
              fStatic = column(QStringLiteral("static_text")), fParent = column(QStringLiteral("id_parent")),
              fCnt = column(QStringLiteral("cnt")), fDT = column(QStringLiteral("DT")),
              fDT1 = column(QStringLiteral("DT1")), fTxt = column(QStringLiteral("TXT"));
    auto at = [](const TreeRow& r, int f) { return f < 0 ? QVariant() : r.Values[f]; };

    // Ordered on the client by the levels in group order, then by name.
    std::stable_sort(rows.begin(), rows.end(), [&](const TreeRow& a, const TreeRow& b) {
        // Rows of one group must lie side by side, as the loop below opens a new node at each
        // change of value. Values are compared as text, so "10" comes before "9". Rows equal in
        // levels and name keep the query's order.
        for (int f : levelField) {
            const int c = QString::compare(TreeValueText(at(a, f)), TreeValueText(at(b, f)));
            if (c != 0)
                return c < 0;
        }
        return QString::compare(TreeValueText(at(a, fName)), TreeValueText(at(b, fName))) < 0;
    });

    // Adds the row that stands for "no value". It keeps ID 0 and is known by its NullName;
    // GetIDsArr passes the 0 on, and GenSQL turns it into "is null".
    auto addNull = [&](TTreeNode* parent, Qt::CheckState state) {
        TTreeNode* nn = tree->AddChild(parent);
        nn->Data.Name = NullName;
        tree->SetCheckType(nn, RadioCheck ? TCheckType::ctRadioButton : TCheckType::ctCheckBox, state);
    };
    // With radio buttons this row starts checked, while the data rows start unchecked.
    if (!isolated && UseNull)
        addNull(nullptr, RadioCheck ? Qt::Checked : DefaultCheckState);

    const int levels = int(levelField.size());
    // For each level, the value and node of the group now open. A null node means none is open, so
    // the first row opens all levels.
    QStringList last(levels, QStringLiteral("\t"));
    QList<TTreeNode*> current(levels, nullptr);
    for (const TreeRow& r : rows) {
        for (int m = 0; m < levels; ++m) {
            const QString value = TreeValueText(at(r, levelField[m]));
            if (value == last[m] && current[m])
                continue;
            last[m] = value;
            // A change at one level closes the levels below it. With rows (A,x), (A,y), (B,y), the
            // third opens B and then a new y under B, though y was also the last value of that
            // level.
            for (int k = m + 1; k < levels; ++k) {
                last[k] = QStringLiteral("\t");
                current[k] = nullptr;
            }
            const TGroupRec& g = Groups[GroupsOrder[m]];
            TTreeNode* gn = tree->AddChild(m == 0 ? nullptr : current[m - 1]);
            current[m] = gn;
            // In radio mode groups carry no check, since a single row is to be chosen.
            tree->SetCheckType(gn, RadioCheck ? TCheckType::ctNone : TCheckType::ctTriStateCheckBox, DefaultCheckState);
            gn->Data.ID = TreeValueInt(at(r, levelIDField[m]));
            // The name falls back from the value to the group's NullText and then to a fixed mark,
            // so a group never shows blank.
            gn->Data.Name = !value.isEmpty() ? value : !g.NullText.isEmpty() ? g.NullText : QStringLiteral("[-]");
            gn->Data.IsGroup = true;
            gn->Data.Isolated = g.Name.isEmpty();
            if (gn->Data.Isolated && UseNull)
                addNull(gn, DefaultCheckState);
        }
        // Without group levels the rows stand at the top of the tree.
        TTreeNode* leaf = tree->AddChild(levels ? current[levels - 1] : nullptr);
        tree->SetCheckType(leaf, RadioCheck ? TCheckType::ctRadioButton : TCheckType::ctCheckBox,
                           RadioCheck ? Qt::Unchecked : DefaultCheckState);
        NodeDataRec& d = leaf->Data;
        d.ID = TreeValueInt(at(r, fID));
        d.ID1 = TreeValueInt(at(r, fID1));
        d.CODE = TreeValueText(at(r, fCode));
        d.Name = TreeValueText(at(r, fName));
        d.StaticText = TreeValueText(at(r, fStatic));
        d.id_parent = TreeValueInt(at(r, fParent));
        d.Count = int(TreeValueInt(at(r, fCnt)));
        d.DT = TreeValueDT(at(r, fDT));
        d.DT1 = TreeValueDT(at(r, fDT1));
        d.Txt = TreeValueText(at(r, fTxt));
    }

    // Groups sum their children's counts and take their latest dates.
    std::function<void(QTreeWidgetItem*)> values = [&](QTreeWidgetItem* it) {
        for (int i = 0; i < it->childCount(); ++i) {
            TTreeNode* c = TVirtualStringTree::Node(it->child(i));
            if (!c->Data.IsGroup)
                continue;
            // Inner groups come first, because the sums below read their finished counts. Two
            // children with 3 and 4 records give 7.
            values(c);
            c->Data.Count = 0;
            c->Data.DT = c->Data.DT1 = QDateTime();
            for (int k = 0; k < c->childCount(); ++k) {
                const NodeDataRec& d = TVirtualStringTree::Node(c->child(k))->Data;
                c->Data.Count += d.Count;
                // Invalid dates are passed over; a group whose children have none keeps an invalid
                // date.
                if (d.DT.isValid() && (!c->Data.DT.isValid() || d.DT > c->Data.DT))
                    c->Data.DT = d.DT;
                if (d.DT1.isValid() && (!c->Data.DT1.isValid() || d.DT1 > c->Data.DT1))
                    c->Data.DT1 = d.DT1;
            }
        }
    };
    values(tree->invisibleRootItem());
}

// ---------------------------------------------------------------------------------------------
// Reading the checks

QList<TTreeNode*> TTreeViewHelper::Leaves(TTreeNode* ParentNode) const
{
    QList<TTreeNode*> out;
    if (!FTree)
        return out;
    // Gives the data rows and the null rows in tree order. The IsGroup test keeps out a group even
    // if it has no children.
    for (TTreeNode* n : FTree->AllNodes(ParentNode))
        if (n->childCount() == 0 && !n->Data.IsGroup)
            out.append(n);
    return out;
}

bool TTreeViewHelper::RowUsable(const TTreeNode* n, TTreeNode*, bool OnlyEnabled, bool OnlyChecked) const
{
    // Lets through check boxes and radio buttons. Groups have the tri-state type or none, so they
    // do not count as rows; the parent argument plays no part.
    if (n->CheckType != TCheckType::ctCheckBox && n->CheckType != TCheckType::ctRadioButton)
        return false;
    if (OnlyChecked && TVirtualStringTree::CheckState(n) != Qt::Checked)
        return false;
    return !OnlyEnabled || n->Data.Enabled;
}

QList<qint64> TTreeViewHelper::GetIDsArr(TTreeNode* ParentNode, bool OnlyEnabled, bool OnlyChecked) const
{
    QList<qint64> out;
    for (TTreeNode* n : Leaves(ParentNode)) {
        if (!RowUsable(n, ParentNode, OnlyEnabled, OnlyChecked))
            continue;
        // ID 0 is valid for the null row alone; a data row without an id is left out.
        if (n->Data.ID == 0 && n->Data.Name != NullName)
            continue;
        // One id may stand under several groups, yet it is listed once, at its first place in the
        // tree.
        if (!out.contains(n->Data.ID))
            out.append(n->Data.ID);
    }
    return out;
}

QList<qint64> TTreeViewHelper::GetCheckedIDsArr(TTreeNode* ParentNode, bool OnlyEnabled) const
{
    return GetIDsArr(ParentNode, OnlyEnabled, true);
}

static QString JoinTreeIDs(const QList<qint64>& ids)
{
    QStringList s;
    for (qint64 id : ids)
        s.append(QString::number(id));
    return s.join(u',');
}

QString TTreeViewHelper::GetCheckedIDsAsString(TTreeNode* ParentNode, bool OnlyEnabled) const
{
    return JoinTreeIDs(GetCheckedIDsArr(ParentNode, OnlyEnabled));
}

qint64 TTreeViewHelper::GetCheckedIDFirst() const
{
    const QList<qint64> ids = GetCheckedIDsArr();
    // 0 has two meanings: nothing is checked, or the first checked row is the null row.
    return ids.isEmpty() ? 0 : ids.first();
}

QStringList TTreeViewHelper::GetCodesArr(TTreeNode* ParentNode, bool OnlyEnabled, bool OnlyChecked) const
{
    QStringList out;
    for (TTreeNode* n : Leaves(ParentNode)) {
        if (!RowUsable(n, ParentNode, OnlyEnabled, OnlyChecked))
            continue;
        QString code = n->Data.CODE;
        // The null row gives an empty code, which GenSQL for codes turns into "is null". Data rows
        // without a code are skipped, so they cannot be mistaken for it.
        if (n->Data.Name == NullName)
            code.clear();
        else if (code.isEmpty())
            continue;
        if (!out.contains(code, Qt::CaseSensitive))
            out.append(code);
    }
    return out;
}

QStringList TTreeViewHelper::GetCheckedCodesArr(TTreeNode* ParentNode, bool OnlyEnabled) const
{
    return GetCodesArr(ParentNode, OnlyEnabled, true);
}

QString TTreeViewHelper::GetCheckedCodesAsString(TTreeNode* ParentNode, bool OnlyEnabled) const
{
    return GetCheckedCodesArr(ParentNode, OnlyEnabled).join(u',');
}

QStringList TTreeViewHelper::GetNamesArr(TTreeNode* ParentNode, bool OnlyEnabled, bool OnlyChecked) const
{
    QStringList out;
    for (TTreeNode* n : Leaves(ParentNode))
        if (RowUsable(n, ParentNode, OnlyEnabled, OnlyChecked) && !n->Data.Name.isEmpty() && !out.contains(n->Data.Name))
            out.append(n->Data.Name);
    return out;
}

QStringList TTreeViewHelper::GetCheckedNamesArr(TTreeNode* ParentNode, bool OnlyEnabled) const
{
    return GetNamesArr(ParentNode, OnlyEnabled, true);
}

QString TTreeViewHelper::GetCheckedNamesAsString(TTreeNode* ParentNode, bool OnlyEnabled) const
{
    return GetCheckedNamesArr(ParentNode, OnlyEnabled).join(u',');
}

int TTreeViewHelper::CheckedCount(TTreeNode* ParentNode, bool OnlyEnabled) const
{
    int c = 0;
    for (TTreeNode* n : Leaves(ParentNode))
        if (RowUsable(n, ParentNode, OnlyEnabled, true))
            ++c;
    return c;
}

bool TTreeViewHelper::CheckedAll(TTreeNode* ParentNode) const
{
    // Looks at check boxes alone, disabled ones included; radio buttons are passed over. With no
    // rows the answer is true.
    for (TTreeNode* n : Leaves(ParentNode))
        if (n->CheckType == TCheckType::ctCheckBox && TVirtualStringTree::CheckState(n) == Qt::Unchecked)
            return false;
    return true;
}

TTreeNode* TTreeViewHelper::FindNode(qint64 ID, bool IsGroup) const
{
    if (!FTree)
        return nullptr;
    // A group and a row may share an id, so IsGroup picks the kind. The first match in tree order
    // is returned.
    for (TTreeNode* n : FTree->AllNodes())
        if (n->Data.ID == ID && n->Data.IsGroup == IsGroup)
            return n;
    return nullptr;
}

bool TTreeViewHelper::IsChecked(qint64 ID, Qt::CheckState CheckState) const
{
    TTreeNode* n = FindNode(ID, false);
    // An id that is not in the tree gives false, even when Qt::Unchecked is asked for.
    return n && TVirtualStringTree::CheckState(n) == CheckState;
}

// ---------------------------------------------------------------------------------------------
// Changing the checks

void TTreeViewHelper::SetCheckedAll(TTreeNode* ParentNode, TmyCheckType CheckType)
{
    FTree->BeginUpdate();
    // Groups and disabled nodes are changed too, as the type of check is the sole test.
    for (TTreeNode* n : FTree->AllNodes(ParentNode)) {
        if (n->CheckType == TCheckType::ctNone)
            continue;
        const Qt::CheckState st = TVirtualStringTree::CheckState(n);
        switch (CheckType) {
        case TmyCheckType::mctCheck: FTree->SetCheckState(n, Qt::Checked); break;
        case TmyCheckType::mctUncheck: FTree->SetCheckState(n, Qt::Unchecked); break;
        case TmyCheckType::mctInvert:
            // A partially checked group is left as it is: turning round its mixed children leaves
            // them mixed.
            if (st != Qt::PartiallyChecked)
                FTree->SetCheckState(n, st == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            break;
        }
    }
    FTree->EndUpdate();
}

bool TTreeViewHelper::SetSingleCheck(TTreeNode* ParentNode, qint64 ID)
{
    // Runs before the search, so an id that is not found leaves nothing checked under ParentNode
    // and gives false. If several rows carry the id, the first one is checked.
    SetCheckedAll(ParentNode, TmyCheckType::mctUncheck);
    for (TTreeNode* n : Leaves(ParentNode))
        if (n->Data.ID == ID && n->CheckType != TCheckType::ctNone) {
            FTree->SetCheckState(n, Qt::Checked);
            return true;
        }
    return false;
}

void TTreeViewHelper::SynchronizeFrom(QObject* Source)
{
    // Source may be a reference element or a combo edit that has one; another object is ignored.
    TkmRefElement* element = qobject_cast<TkmRefElement*>(Source);
    if (!element && qobject_cast<TkmComboEdit*>(Source))
        element = GetElement(Source, true);
    if (!element)
        return;
    const qint64 id = element->IDInt();
    const QList<qint64> checked = GetCheckedIDsArr();
    // An empty source clears a single check but keeps a choice of several rows, which one element
    // could not have expressed.
    if (id == 0) {
        if (checked.size() == 1)
            SetCheckedAll(TmyCheckType::mctUncheck);
        return;
    }
    // Already the one checked row, so the tree is not touched.
    if (checked.size() == 1 && checked.first() == id)
        return;
    SetSingleCheck(id);
}

void TTreeViewHelper::SetChecked(qint64 ID, Qt::CheckState CheckState)
{
    FTree->BeginUpdate();
    // The same id can appear under several groups, and each of its rows gets the state. Other rows
    // keep theirs.
    for (TTreeNode* n : Leaves(nullptr))
        if (n->Data.ID == ID)
            FTree->SetCheckState(n, CheckState);
    FTree->EndUpdate();
}

void TTreeViewHelper::SetChecked(const QString& CheckedList)
{
    // The list is the complete new choice: boxes whose id is missing from it are unchecked. Spaces
    // are trimmed, so "5; 7" works, and "0" checks the null row.
    QSet<QString> ids;
    for (const QString& s : CheckedList.split(QRegularExpression(QStringLiteral("[;,]"))))
        ids.insert(s.trimmed());
    FTree->BeginUpdate();
    for (TTreeNode* n : Leaves(nullptr))
        if (n->CheckType == TCheckType::ctCheckBox)
            FTree->SetCheckState(n, ids.contains(QString::number(n->Data.ID)) ? Qt::Checked : Qt::Unchecked);
    FTree->EndUpdate();
}

void TTreeViewHelper::SetEnabled(qint64 ID, bool Value)
{
    // Matches by id alone, so a group with this number is switched as well as a row.
    for (TTreeNode* n : FTree->AllNodes())
        if (n->Data.ID == ID)
            FTree->SetNodeEnabled(n, Value);
}

void TTreeViewHelper::SetEnabledAll(bool Value)
{
    for (TTreeNode* n : FTree->AllNodes())
        FTree->SetNodeEnabled(n, Value);
}

void TTreeViewHelper::CheckGroupChecking(TVirtualStringTree* Tree, TTreeNode* Node)
{
    // Works from the bottom up: a group inside is settled before its parent counts it. Only direct
    // children are counted, as their states already sum up what lies below them.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
        int checked = 0, boxes = 0;
        bool mixed = false;
        for (int i = 0; i < it->childCount(); ++i) {
            TTreeNode* c = TVirtualStringTree::Node(it->child(i));
            if (c->childCount() > 0)
                walk(c);
            // Nodes without a check do not count, so they cannot keep a group from being fully
            // checked.
            if (c->CheckType == TCheckType::ctNone)
                continue;
            ++boxes;
            const Qt::CheckState st = TVirtualStringTree::CheckState(c);
            if (st == Qt::PartiallyChecked)
                mixed = true;
            else if (st == Qt::Checked)
                ++checked;
        }
        // The root has no check of its own, and a node without children keeps the state it was
        // given.
        if (it == Tree->invisibleRootItem() || it->childCount() == 0)
            return;
        TTreeNode* n = TVirtualStringTree::Node(it);
        // Of three boxes, two checked give a partial state, three a full one and none an empty
        // one. One partial child is enough to make the parent partial.
        if (mixed || (checked > 0 && checked < boxes))
            Tree->SetCheckState(n, Qt::PartiallyChecked);
        else if (boxes > 0 && checked == boxes)
            Tree->SetCheckState(n, Qt::Checked);
        else
            Tree->SetCheckState(n, Qt::Unchecked);
    };
    // With Node given, its subtree is recomputed and the groups above it stay as they are.
    walk(Node ? static_cast<QTreeWidgetItem*>(Node) : Tree->invisibleRootItem());
}

// ---------------------------------------------------------------------------------------------
// SQL conditions and id sets

static QString TempIdsSubSelect(const QString& TagValue)
{
    // The condition matches nothing unless the ids are in TEMP_IDS under this tag when the query
    // runs.
    return QStringLiteral(" in (select ID from TEMP_IDS where TAGValue = '") + TagValue + QStringLiteral("')");
}

// Builds a condition on one field, where id 0 stands for NULL. For field F, {0,5,7} gives "(F in
// (5,7) or F is null)", {0} gives "F is null", and an empty list gives an empty string, so no
// condition at all.
QString TTreeViewHelper::GenSQL(const QString& FieldName, const QList<qint64>& Arr, const QString& TagValue)
{
    if (Arr.isEmpty())
        return QString();
    const bool hasNull = Arr.contains(0);
    QString r;
    // A long list goes through TEMP_IDS instead of the text of the query. Without a tag it is
    // written inline whatever its length.
    if (Arr.size() > TIDArray::MaxInlineIDs && !TagValue.isEmpty()) {
        r = FieldName + TempIdsSubSelect(TagValue);
        // NULL needs a test of its own, as "in" never matches it. The brackets keep the "or"
        // together when the caller joins conditions with "and".
        if (hasNull)
            r = u'(' + r + QStringLiteral(" or ") + FieldName + QStringLiteral(" is null)");
    } else {
        QList<qint64> ids;
        for (qint64 id : Arr)
            if (id != 0)
                ids.append(id);
        if (ids.isEmpty())
            r = FieldName + QStringLiteral(" is null");
        else {
            r = FieldName + QStringLiteral(" in (") + JoinTreeIDs(ids) + u')';
            if (hasNull)
                r = u'(' + r + QStringLiteral(" or ") + FieldName + QStringLiteral(" is null)");
        }
    }
    return r + QStringLiteral("\r\n");
}

// Fills a caller's template instead of a plain field. With Expression "(F%s%s)", ExpressionNull "
// or F is null" and ids {0,5}, the result is "(F in (5) or F is null)".
QString TTreeViewHelper::GenSQL(const QString& Expression, const QString& ExpressionNull, const QList<qint64>& Arr,
                                const QString& TagValue)
{
    QString inPart;
    if (Arr.size() > TIDArray::MaxInlineIDs && !TagValue.isEmpty())
        inPart = TempIdsSubSelect(TagValue);
    else {
        QList<qint64> ids;
        for (qint64 id : Arr)
            if (id != 0)
                ids.append(id);
        if (!ids.isEmpty())
            inPart = QStringLiteral(" in (") + JoinTreeIDs(ids) + u')';
    }
    const QString nullPart = Arr.contains(0) ? ExpressionNull : QString();
    // Expression takes "%s" twice at most, as a format string: the in-part, then the null-part.
    QString r = Expression;
    const qsizetype first = r.indexOf(QStringLiteral("%s"));
    if (first >= 0) {
        r.replace(first, 2, inPart);
        // The search goes on behind the inserted part, so nothing within it is taken for the
        // second placeholder.
        const qsizetype second = r.indexOf(QStringLiteral("%s"), first + inPart.size());
        if (second >= 0)
            r.replace(second, 2, nullPart);
    }
    if (r.isEmpty())
        return r;
    return r + QStringLiteral("\r\n");
}

// Every code is a quoted literal matched with STARTING WITH, so "%", "_" and "'" are plain
// characters of the code.
QString TTreeViewHelper::GenSQL(const QString& FieldName, const QStringList& Arr)
{
    if (Arr.isEmpty())
        return QString();
    QStringList parts;
    for (const QString& code : Arr) {
        // The empty code of the null row becomes a NULL test, as "starting with ''" would match
        // each code that is not NULL. For field F, an empty code and "AB" give "(F is null or F
        // starting with 'AB')".
        if (code.isEmpty())
            parts.append(FieldName + QStringLiteral(" is null"));
        else
            parts.append(FieldName + QStringLiteral(" starting with '") + QString(code).replace(u'\'', QStringLiteral("''")) +
                         u'\'');
    }
    return u'(' + parts.join(QStringLiteral(" or ")) + QStringLiteral(")\r\n");
}

QString TTreeViewHelper::GenCheckedSQL(const QString& FieldName, TIDArray* IDArr) const
{
    const QList<qint64> ids = GetCheckedIDsArr();
    if (ids.isEmpty())
        return QString();
    const QString name = FTree ? FTree->objectName() : QString();
    // The ids are filed under the tree's object name, the same tag GenSQL puts into the condition.
    // For a list too long to be inline, the caller needs IDArr to get the ids into TEMP_IDS before
    // the query.
    if (IDArr && !name.isEmpty())
        IDArr->Add(0, name, ids);
    return GenSQL(FieldName, ids, name);
}

QString TTreeViewHelper::GenCheckedSQL(const QString& Expression, const QString& ExpressionNull, TIDArray* IDArr) const
{
    const QList<qint64> ids = GetCheckedIDsArr();
    if (ids.isEmpty())
        return QString();
    const QString name = FTree ? FTree->objectName() : QString();
    // Same tag rule as in the overload above: the name given here and the one passed to GenSQL
    // must agree.
    if (IDArr && !name.isEmpty())
        IDArr->Add(0, name, ids);
    return GenSQL(Expression, ExpressionNull, ids, name);
}

void TTreeViewHelper::SaveArray(const QList<qint64>& Arr, const QString& TagValue, TFbTransaction* pTransaction)
{
    if (!pTransaction)
        throw Exception(QStringLiteral("Не указан параметр Transaction в процедуре SaveArray"));
    TIDArray::SaveArray(Arr, TagValue, pTransaction);
}

void TTreeViewHelper::AddToIDArray(TIDArray& IDArr, TVirtualStringTree* TreeView)
{
    if (!TreeView)
        throw Exception(QStringLiteral("В функции TIDArray.add ну указан объект Treeview"));
    // Throws when the tree has no helper, so a tree that was never set up is not taken for an
    // empty choice.
    TTreeViewHelper* h = GetHelper(TreeView, true);
    IDArr.Add(0, TreeView->objectName(), h->GetCheckedIDsArr());
}

// ---------------------------------------------------------------------------------------------
// The local store

TkmIniFile& TTreeViewHelper::IniFile()
{
    // One store is shared by all helpers and stays open between calls.
    static std::unique_ptr<TkmIniFile> ini;
    static QString openName;
    const QString exeBase = QFileInfo(AppExeFileName()).completeBaseName();
    const QString name = UseRegistry() ? LocalSettingsRegistryKey() + QStringLiteral("/TreeViewHelper")
                                       : GetAppLocalDataFolder() + exeBase + QStringLiteral("_TreeViewHelper.ini");
    // The name changes only when the program's folder is moved under it (tests).
    if (!ini || name != openName) {
        // The old store is closed before the next one is opened.
        ini.reset();
        ini = std::make_unique<TkmIniFile>(name, !UseRegistry());
        openName = name;
    }
    return *ini;
}

QString TTreeViewHelper::WindowSection() const
{
    if (!FTree)
        return QString();
    QWidget* owner = FTree->window();
    // The section is the window's class and the tree's name, such as
    // "TSelectGoodsGroupsForm.Tree". A tree that is its own window uses its name for both parts.
    const QString cls = owner && owner != FTree ? QString::fromLatin1(owner->metaObject()->className()) : FTree->objectName();
    return cls + u'.' + FTree->objectName();
}

QString TTreeViewHelper::ParamsSection() const
{
    // With SaveParamsGlobal the section is the helper's class name, so all windows with that
    // helper class share one setting.
    return SaveParamsGlobal ? QString::fromLatin1(metaObject()->className()) : WindowSection();
}

void TTreeViewHelper::SaveGroupsOrder()
{
    // An order of {2,0} is stored as "2,0". An empty order is stored as an empty string, which
    // RestoreGroupsOrder reads as "no grouping".
    QStringList s;
    for (int g : GroupsOrder)
        s.append(QString::number(g));
    IniFile().WriteString(ParamsSection(), QStringLiteral("GroupsOrder1"), s.join(u','));
}

void TTreeViewHelper::RestoreGroupsOrder()
{
    // The default "?" tells "nothing stored" from a stored empty order: the first keeps
    // GroupsOrder as the caller set it, the second clears it.
    const QString stored = IniFile().ReadString(ParamsSection(), QStringLiteral("GroupsOrder1"), QStringLiteral("?"));
    if (stored == QStringLiteral("?"))
        return;
    GroupsOrder.clear();
    if (stored.isEmpty())
        return;
    // A part that is not a number becomes 0, the first group. GenerateList checks the range
    // afterwards.
    for (const QString& s : stored.split(u','))
        GroupsOrder.append(s.trimmed().toInt());
}

void TTreeViewHelper::ClearGroupsOrderIni()
{
    // GroupsOrder in memory is not changed; the next GenerateList finds nothing stored and uses it
    // as it stands.
    IniFile().DeleteKey(ParamsSection(), QStringLiteral("GroupsOrder1"));
}

static QString TreeKeyName(const QString& Name)
{
    // Replaces square brackets in a name used as part of a key, so "[-]" becomes "<->".
    return QString(Name).replace(u'[', u'<').replace(u']', u'>');
}

// Gives each row a text key made from its data, not from its position. Inside isolated groups the
// group's mark goes in front, so the same id under two such groups has two keys: row 15 under
// group 3 is "3:15".
QHash<TTreeNode*, QString> TTreeViewHelper::RowKeys(bool GroupKeys) const
{
    QHash<TTreeNode*, QString> keys;
    if (!FTree)
        return keys;
    QString isolation;
    bool isolated = false;
    // Relies on a group coming before its rows in AllNodes: the mark of the last isolated group
    // holds until the next one replaces it.
    for (TTreeNode* n : FTree->AllNodes()) {
        const NodeDataRec& d = n->Data;
        if (d.IsGroup && d.Isolated) {
            isolated = true;
            // The id is preferred, then the code, then the name, so a group without an id still
            // gets a mark.
            isolation = d.ID != 0 ? QString::number(d.ID) : !d.CODE.isEmpty() ? d.CODE : TreeKeyName(d.Name);
        }
        const QString prefix = isolated ? isolation + u':' : QString();
        if (d.IsGroup) {
            // Group keys carry id, code and name: an isolated group 3 named Name without a code
            // gives "3:3::Name".
            if (GroupKeys)
                keys.insert(n, prefix + QString::number(d.ID) + u':' + d.CODE + u':' + TreeKeyName(d.Name));
        } else
            keys.insert(n, prefix + QString::number(d.ID));
    }
    return keys;
}
