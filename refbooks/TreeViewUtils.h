// Check-box grouping trees: TVirtualStringTree is the tree control (nodes carrying NodeDataRec,
// replaceable event handlers), TTreeViewHelper fills it from one query grouped by chosen levels,
// reads and changes its checks, turns the checked ids into SQL conditions and TEMP_IDS id sets,
// shows it (texts, colours, sorting, pop-up menu) and keeps its state per window in a local store.
#ifndef REFBOOKS_TREEVIEWUTILS_H
#define REFBOOKS_TREEVIEWUTILS_H

#include "dbkit/IDArrayUnit.h"
#include "gui/kmGraphicsDraw.h"

#include <QDateTime>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <functional>

class TFbTransaction;
class TkmIniFile;
class TStringList;
class TTreeViewHelper;
class TVirtualStringTree;

struct NodeDataRec
{
    qint64 ID = 0;
    qint64 ID1 = 0;
    QString CODE;
    QString Name;
    QString StaticText;
    qint64 id_parent = 0;
    bool Isolated = false;
    bool IsGroup = false;
    int Count = 0;
    TColor FontColor = clNone;
    TColor Color = clNone;
    QDateTime DT;
    QDateTime DT1;
    QString Txt;
    bool Enabled = true;
};

enum class TCheckType { ctNone, ctCheckBox, ctTriStateCheckBox, ctRadioButton };
enum class TmyCheckType { mctUncheck, mctCheck, mctInvert };

// The role under which a node tells that its check is a radio button.
constexpr int RadioButtonRole = Qt::UserRole + 0x5E2;

// A node of the tree: its record and its kind of check.
class TTreeNode : public QTreeWidgetItem
{
public:
    TTreeNode() = default;
    NodeDataRec Data;
    TCheckType CheckType = TCheckType::ctNone;
    // The texts, colours and fonts come from the tree's handlers when it has them.
    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem& other) const override;
};

// How a cell is drawn; handlers of OnPaintText change it.
struct TNodePaint
{
    bool Bold = false;
    TColor FontColor = clNone;
    TColor Color = clNone;
};

// A handler slot that remembers who installed it (nullptr: the window itself), so that a helper
// removes only its own handlers.
template <class F>
struct TTreeEvent
{
    F Handler;
    const void* Installer = nullptr;
    explicit operator bool() const { return bool(Handler); }
    TTreeEvent& operator=(F f)
    {
        Handler = std::move(f);
        Installer = nullptr;
        return *this;
    }
};

class TVirtualStringTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TVirtualStringTree(QWidget* Parent = nullptr);

    // StaticText false: the cell's text; true: the grey text drawn after it (column 0 only).
    TTreeEvent<std::function<QString(TVirtualStringTree*, TTreeNode*, int Column, bool StaticText)>> OnGetText;
    TTreeEvent<std::function<void(TVirtualStringTree*, TTreeNode*, int Column, TNodePaint&)>> OnPaintText;
    // Negative, 0 or positive, always ascending; the tree applies SortDirection.
    TTreeEvent<std::function<int(TVirtualStringTree*, TTreeNode*, TTreeNode*, int Column)>> OnCompareNodes;
    TTreeEvent<std::function<void(TVirtualStringTree*, int Column, Qt::MouseButton)>> OnHeaderClick;
    TTreeEvent<std::function<void(TVirtualStringTree*, TTreeNode*, int Column)>> OnColumnClick;
    TTreeEvent<std::function<Qt::CursorShape(TVirtualStringTree*, TTreeNode*, int Column)>> OnGetCursor;
    // A node's check changed by the user (nullptr: many nodes at once).
    std::function<void(TVirtualStringTree*, TTreeNode*)> OnChecked;

    TTreeNode* AddChild(TTreeNode* Parent);
    static TTreeNode* Node(QTreeWidgetItem* Item) { return static_cast<TTreeNode*>(Item); }
    // Nodes in tree order, a node before its children.
    QList<TTreeNode*> AllNodes(TTreeNode* Parent = nullptr) const;

    static Qt::CheckState CheckState(const TTreeNode* Node);
    // Sets a node's state without touching its parents or children.
    void SetCheckState(TTreeNode* Node, Qt::CheckState State);
    void SetCheckType(TTreeNode* Node, TCheckType Type, Qt::CheckState State);
    void SetNodeEnabled(TTreeNode* Node, bool Value);

    // Suspends the user-check propagation and the repaints; counted.
    void BeginUpdate();
    void EndUpdate();

    // The sort column (-1 none) and direction; SortTree orders the nodes by OnCompareNodes.
    int SortColumn = -1;
    Qt::SortOrder SortDirection = Qt::AscendingOrder;
    void SortTree();
    void SetSortColumn(int Column);

    TColor BorderColor = clGray;

    // The same as a click by the mouse (header and cell).
    void DoHeaderClick(int Column, Qt::MouseButton Button);
    void DoColumnClick(TTreeNode* Node, int Column);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void ItemChanged(QTreeWidgetItem* Item, int Column);
    int FUpdateCount = 0;
    bool FChanging = false;
};

struct TGroupRec
{
    QString Name;        // caption in the group-order dialog; empty: an isolated level
    QString FieldName;   // column whose text forms the group
    QString IDFieldName; // column whose value is the group node's ID
    QString NullText;    // caption of the group of empty values
};

class TTreeViewHelper : public QObject
{
    Q_OBJECT
public:
    // AOwner must be a TVirtualStringTree.
    explicit TTreeViewHelper(QObject* AOwner);
    ~TTreeViewHelper() override;

    TVirtualStringTree* TreeView() const { return FTree; }

    TFbTransaction* FibTransaction = nullptr;
    // The desktop engine's database (alias or folder); when set the query runs there instead.
    QString BDEDatabase;
    QString SQLText;
    bool UseNull = false;
    bool RadioCheck = false;
    bool SaveParamsGlobal = true;
    bool AllowEditGroupsOrder = true;
    bool GetSQLAllways = false;
    bool SaveFullCheckedList = false;
    Qt::CheckState DefaultCheckState = Qt::Unchecked;
    QString NullName = QStringLiteral("  [Не указано]");

    // Header captions; setting one finds the last header column with that text (-1 none).
    void SetCodeHeaderName(const QString& Value);
    void SetIDHeaderName(const QString& Value);
    void SetID1HeaderName(const QString& Value);
    void SetDTHeaderName(const QString& Value);
    void SetDT1HeaderName(const QString& Value);
    void SetTXTHeaderName(const QString& Value);
    void SetCountHeaderName(const QString& Value);
    void SetColorHeaderName(const QString& Value);
    int CodeHeaderIndex() const { return FHeaderIndex[hCode]; }
    int IDHeaderIndex() const { return FHeaderIndex[hID]; }
    int ID1HeaderIndex() const { return FHeaderIndex[hID1]; }
    int DTHeaderIndex() const { return FHeaderIndex[hDT]; }
    int DT1HeaderIndex() const { return FHeaderIndex[hDT1]; }
    int TXTHeaderIndex() const { return FHeaderIndex[hTXT]; }
    int CountHeaderIndex() const { return FHeaderIndex[hCount]; }
    int ColorHeaderIndex() const { return FHeaderIndex[hColor]; }

    QList<TGroupRec> Groups;
    QList<int> GroupsOrder;
    void AddGroup(const QString& pName, const QString& pFieldName, const QString& pIDFieldName,
                  const QString& pNullText = QString());
    void SetGroupsOrder(const QList<int>& pGroupsOrder) { GroupsOrder = pGroupsOrder; }

    // The first helper owned by the tree.
    static TTreeViewHelper* GetHelper(QObject* Owner, bool ExceptionIfNotFound = true);

    // Fills the tree from SQLText run in FibTransaction (or on BDEDatabase).
    void GenerateList();

    // Reading the checks (ParentNode nullptr: the whole tree).
    QList<qint64> GetIDsArr(TTreeNode* ParentNode, bool OnlyEnabled, bool OnlyChecked) const;
    QList<qint64> GetCheckedIDsArr(TTreeNode* ParentNode = nullptr, bool OnlyEnabled = false) const;
    QString GetCheckedIDsAsString(TTreeNode* ParentNode = nullptr, bool OnlyEnabled = false) const;
    qint64 GetCheckedIDFirst() const;
    QStringList GetCodesArr(TTreeNode* ParentNode, bool OnlyEnabled, bool OnlyChecked) const;
    QStringList GetCheckedCodesArr(TTreeNode* ParentNode = nullptr, bool OnlyEnabled = false) const;
    QString GetCheckedCodesAsString(TTreeNode* ParentNode = nullptr, bool OnlyEnabled = false) const;
    QStringList GetNamesArr(TTreeNode* ParentNode, bool OnlyEnabled, bool OnlyChecked) const;
    QStringList GetCheckedNamesArr(TTreeNode* ParentNode = nullptr, bool OnlyEnabled = false) const;
    QString GetCheckedNamesAsString(TTreeNode* ParentNode = nullptr, bool OnlyEnabled = false) const;
    int CheckedCount(TTreeNode* ParentNode = nullptr, bool OnlyEnabled = false) const;
    bool HasChecked(TTreeNode* ParentNode = nullptr) const { return CheckedCount(ParentNode) > 0; }
    bool CheckedAll(TTreeNode* ParentNode = nullptr) const;
    TTreeNode* FindNode(qint64 ID, bool IsGroup) const;
    bool IsChecked(qint64 ID, Qt::CheckState CheckState = Qt::Checked) const;

    // Changing the checks.
    void SetCheckedAll(TTreeNode* ParentNode, TmyCheckType CheckType);
    void SetCheckedAll(TmyCheckType CheckType) { SetCheckedAll(nullptr, CheckType); }
    bool SetSingleCheck(TTreeNode* ParentNode, qint64 ID);
    bool SetSingleCheck(qint64 ID) { return SetSingleCheck(nullptr, ID); }
    // Follows the record of a combo edit or an element: its row becomes the only one checked; no
    // record unchecks a single check.
    void SynchronizeFrom(QObject* Source);
    void SetChecked(qint64 ID, Qt::CheckState CheckState);
    void SetChecked(const QString& CheckedList);
    void SetEnabled(qint64 ID, bool Value);
    void SetEnabledAll(bool Value);
    // A group becomes mixed, checked or unchecked after its children (Node nullptr: the root).
    static void CheckGroupChecking(TVirtualStringTree* Tree, TTreeNode* Node = nullptr);

    // SQL conditions; a non-empty one ends with CR LF.
    static QString GenSQL(const QString& FieldName, const QList<qint64>& Arr, const QString& TagValue);
    static QString GenSQL(const QString& Expression, const QString& ExpressionNull, const QList<qint64>& Arr,
                          const QString& TagValue);
    static QString GenSQL(const QString& FieldName, const QStringList& Arr);
    QString GenCheckedSQL(const QString& FieldName, TIDArray* IDArr = nullptr) const;
    QString GenCheckedSQL(const QString& Expression, const QString& ExpressionNull, TIDArray* IDArr) const;
    static void SaveArray(const QList<qint64>& Arr, const QString& TagValue, TFbTransaction* pTransaction);
    // The checked ids of the tree's helper under the tree's name.
    static void AddToIDArray(TIDArray& IDArr, TVirtualStringTree* TreeView);

    // The local store shared by every tree of the process.
    static TkmIniFile& IniFile();
    QString WindowSection() const;
    QString ParamsSection() const;
    void SaveGroupsOrder();
    void RestoreGroupsOrder();
    void ClearGroupsOrderIni();

    // Keys of the leaf rows in the store with the isolation prefix; with GroupKeys also the keys of
    // the group nodes (id:code:name).
    QHash<TTreeNode*, QString> RowKeys(bool GroupKeys) const;

    // Display and memory of the tree.
    void InitFull();
    void InitGetTextFunc();
    void InitPaintTextFunc();
    void InitColumnClickFunc();
    void InitProperties();
    void InitMenus();
    void InitSorting();
    void ClearEvents();
    void SaveCheckedList();
    void RestoreCheckedList();
    void SaveColorField();
    void RestoreColorField();
    void SaveGrid();
    void RestoreGrid();
    void SaveSorting();
    static void GetCheckedListFromIni(const QString& OwnerFormName, const QString& TreeViewName, TStringList& List);
    static QString GetCheckedNodesFromList(const TStringList& List);
    // The group-order dialog; true when the user accepted it.
    bool EditGroupsOrder();

    // The standard handlers.
    QString TreeStdGetText(TTreeNode* Node, int Column, bool StaticText) const;
    void TreeStdPaintText(TTreeNode* Node, int Column, TNodePaint& Paint) const;
    int TreeStdCompareNodes(TTreeNode* Node1, TTreeNode* Node2, int Column) const;
    void TreeStdHeaderClick(int Column, Qt::MouseButton Button);
    void TreeStdColumnClick(TTreeNode* Node, int Column);
    Qt::CursorShape TreeStdGetCursor(TTreeNode* Node, int Column) const;
    void TreeNSelectClick(const QString& Caption);

    QMenu* PopupMenu() const { return FMenu; }

private:
    enum { hCode, hID, hID1, hDT, hDT1, hTXT, hCount, hColor, hCount_ };
    void SetHeaderName(int Which, const QString& Value);
    void CheckDB() const;
    bool Isolated() const;
    bool RowUsable(const TTreeNode* n, TTreeNode* ParentNode, bool OnlyEnabled, bool OnlyChecked) const;
    QList<TTreeNode*> Leaves(TTreeNode* ParentNode) const;

    QPointer<TVirtualStringTree> FTree;
    QString FHeaderName[hCount_];
    int FHeaderIndex[hCount_];
    QPointer<QMenu> FMenu;
};

#endif // REFBOOKS_TREEVIEWUTILS_H
