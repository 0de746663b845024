// The list window of a reference book (caption "Справочник"): a tool bar (add, change, delete,
// refresh, merge, search, print, filters), a search box that refills the list 500 ms after typing,
// a sort choice, a read-only grid over a local copy of the book's select, and a grid of detail rows
// for books with a detail table.
//
// A book derives a window class and names its element class (GetElementClass); most add nothing
// else. The same class is a list window (an MDI child of the main window, owner a widget or the
// application) and a modal chooser (owner: the element whose SelectDialog opens it, which reads
// the chosen ID, multi-selection and detail ID back). Windows are made by CreateRefForm (or the
// makers below), which runs FormCreate once the object is complete.
//
// The list is the book's select itself: a fill shows the first screen of rows at once and the rest
// come in the background (a thread of the dataset's storage, or blocks on idle for a select with
// blobs), the status line counting them; the list's read transaction ends once every row is in.
// A select with a column kept from the lists (a service secret) is copied instead into a local
// table without it; that copy runs in the main thread and processes events every 500 ms, so a
// close during it stops it (the close itself is refused once; a second close closes). After an add
// or a change only that record is read again (single-record mode). Main thread only.
#ifndef REFBOOKS_R7REFUNIT_H
#define REFBOOKS_R7REFUNIT_H

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "refbooks/kmRefControlInterfaceUnit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class TClientDataSet;
class TDataSet;
class TFbDataSet;
class TFbDatabase;
class TFbQuery;
class TFbTransaction;
class TkmDBGrid;
class Tr7RefForm;

// The ID of a list's current row as text; empty for a closed or empty list.
QString RefRowID(TDataSet* Table);

class Tr7RefForm : public TForm, public IkmRefControlInterface, public IkmRefControlInterfaceDetail
{
    Q_OBJECT
    Q_INTERFACES(IkmRefControlInterface IkmRefControlInterfaceDetail)
public:
    // Owner: a widget (nullptr: the application) for a list window; an element for a chooser.
    explicit Tr7RefForm(QObject* Owner = nullptr);
    ~Tr7RefForm() override;

    // Builds the window; run once by the makers after construction. Errors are shown as the
    // notice "Ошибка при открытии формы" and the window stays open.
    void FormCreate();

    // A chooser: the owner is an element, not the application.
    bool IsDialog() const { return !FOwnerElement.isNull(); }
    TkmRefElement* OwnerElement() const { return FOwnerElement; }
    TkmRefElement* Element() const { return FElement; }
    // The local tables shown in the grids (nullptr before FormCreate).
    TDataSet* Table() const;
    TDataSet* TableDetail() const;
    // The list or the detail rows are being filled (until the first screen stands).
    bool Opening() const { return FOpening; }
    // The rows after the first screen are still coming.
    bool LoadingRest() const { return FLoadingRest; }
    // A chooser's answer: mrOk, mrCancel (gui/kmConfirmUnit.h), 0 while open.
    int ModalResult() const { return FModalResult; }

    QString ID() { return GetID(); }
    qint64 IDInt() { return GetIDInt(); }
    QString IDdetail() { return GetIDdetail(); }
    qint64 IDIntDetail() { return GetIDIntDetail(); }
    QString ThSearchBuffer() const { return FThSearchBuffer; }
    void SetThSearchBuffer(const QString& Value);

    // ---- IkmRefControlInterface
    QString GetID() override;
    void SetID(const QString& Value) override;
    qint64 GetIDInt() override;
    void SetIDInt(qint64 Value) override;
    // Fills the list (also ActionRefresh and every SearchTimer tick).
    void Open() override;
    void RefreshRecord(const QString& ID) override;
    bool FindRec(const QString& ID) override;
    void CheckSetIDEvent() override {}
    QString GetElementClassName() override;
    qint64 GetMultiSelectIDCount() override;
    QString GetMultiSelectID(qint64 Index) override;
    // The search text (EditSubText); setting it restarts SearchTimer.
    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    // ---- IkmRefControlInterfaceDetail
    QString GetIDdetail() override;
    void SetIDdetail(const QString& Value) override;
    qint64 GetIDIntDetail() override;
    void SetIDIntDetail(qint64 Value) override;
    void OpenDetail(const QString& ID) override;
    bool FindRecDetail(const QString& ID) override;
    void CheckSetIDEventDetail() override {}

    // ---- The element's parameters and macros, passed through
    QVariant GetParam(const QString& Name) const;
    void SetParam(const QString& Name, const QVariant& Value);
    void AddParamValue(const QString& Name, const QVariant& Value);
    bool ParamExists(const QString& Name) const;
    QString GetParamMacro(const QString& Name) const;
    void SetParamMacro(const QString& Name, const QString& Value);
    void AddParamMacroValue(const QString& Name, const QString& Value);
    // Line Index (from 1) of FilterString.
    QString GetFilterStringNum(int Index);
    void SetFilterStringNum(int Index, const QString& Value);

    // ---- Query preparation
    // Builds the final select of the list and gives the query its parameter values.
    void PrepareQuery();
    // The select of the list: the last one prepared in normal mode, else the element's SQLText,
    // else "select * from " + TableName + " a".
    QString GetSQL();
    void SetSQL(const QString& Value);
    QString GetSQLDetail();
    void SetSQLDetail(const QString& Value);
    // The statement the list was last read with (single-record mode included).
    QString PreparedSQL() const { return FPreparedSQL; }

    // ---- Action handlers
    void ActionAddExecute();
    void ActionUpdateExecute();
    void ActionDeleteExecute();
    void ActionRefreshExecute() { Open(); }
    void ActionSelectExecute();
    // Whether the detail rows' grid has the focus.
    bool DetailFocused() const;
    // Add, change or delete: on the current record's detail rows while their grid has the focus
    // (a change with no detail row adds one), else on the records.
    void DetailAwareAction(QAction* Action);
    void ActionNOViborExecute();
    void ActionCancelExecute();
    void ActionSelectALLExecute();
    void ActionJoinExecute();
    void ActionClearExternalCodesExecute();
    void ActionAdvSearchExecute();
    void ActionFilterButtonExecute();
    void ActionPrintExecute();
    void NotVisibleActionChangeSearchOptExecute();
    void SearchTimerTimer();
    void ClearSearchTimerTimer();

    // ---- Controls
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButtonFilter = nullptr;
    QAction* BtnGlossary = nullptr;
    QWidget* PanelOrderFields = nullptr;
    QWidget* PanelEdits = nullptr;
    QLineEdit* EditSubText = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QToolButton* BtnDoStarting = nullptr;
    QToolButton* BtnDoContaining = nullptr;
    QComboBox* EditIndexFieldName = nullptr;
    QLabel* LabFetched = nullptr;
    QLabel* DBStatusLabel1 = nullptr;
    QSplitter* Splitter = nullptr;
    TkmDBGrid* Grid = nullptr;
    TkmDBGrid* GridDetail = nullptr;
    QWidget* PanelSelect = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btnNoVibor = nullptr;
    QPushButton* BitBtnCancel = nullptr;
    QLabel* BufferText = nullptr;
    QMenu* PopupMenuBufferText = nullptr;
    QTimer* SearchTimer = nullptr;
    QTimer* ClearSearchTimer = nullptr;
    QMenu* FilterPopup = nullptr;
    QMenu* MainPopup = nullptr;

    QAction* ActionAdd = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionUpdate = nullptr;
    QAction* ActionSelect = nullptr;
    QAction* ActionCancel = nullptr;
    QAction* ActionNOVibor = nullptr;
    QAction* ActionJoin = nullptr;
    QAction* ActionAdvSearch = nullptr;
    QAction* NotVisibleActionChangeSearchOpt = nullptr;
    QAction* ActionSelectALL = nullptr;
    QAction* ActionClearExternalCodes = nullptr;
    QAction* ActionFilterButton = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionOk = nullptr;

protected:
    // After a detail action: the list is read again.
    virtual void DetailRowsChanged(QAction* Action);
    // ---- Overridables of the books
    // The local table was a dBASE file in the former system; ours is always in memory.
    virtual bool UseDBFTable() { return false; }
    virtual TkmRefElementClass GetElementClass() = 0;
    // A click of a standard filter item (the item has toggled its check).
    virtual void FilterMenuItemClick(QAction* Item);
    // Turns the checked standard filters and the search text into the macros "p_filter" and
    // "sub_text" (and the parameter "sub_text") before each fill.
    virtual void SetFilterMacros();
    // The column the search text searches: the element's AliasName + ".NAME".
    virtual QString GetSearchFieldName();
    virtual void TableAfterOpen(TDataSet* DataSet);
    virtual void TableAfterScroll(TDataSet* DataSet);
    virtual void TableDetailAfterOpen(TDataSet* DataSet);
    virtual void BeforeInsertDialog() {}
    virtual void BeforeUpdateDialog() {}

    // The fill processes events and looks for a close this often (ms).
    int FFillCheckInterval = 500;

    // Closes a chooser with the result (mrOk, mrCancel) or closes the list window.
    void CloseWithResult(int Result);
    // A window being created or destroyed does not react to focus changes.
    void UpdateMode();

    void closeEvent(QCloseEvent* e) override;

private:
    void CreateControls();
    void CreateActions();
    void BuildFilterMenu();
    void ApplyDefaultFilters();
    void UpdateActions();
    TFbDatabase* Database() const;
    // Rebuilds Table from the executed query's columns and copies its rows; false when stopped by
    // a close.
    bool FillTable(TFbQuery& Query, TClientDataSet* Table, bool ShowProgress);
    // Opens the list's select in the query table with the first screen of rows.
    void OpenQueryTable();
    // Ends the fetching of the list's rows and its read transaction.
    void StopLoadingRest();
    // The status line while the rest comes; the end of it once every row is in.
    void ShowRowsArrived();
    // Moves to the record of the ID: among the rows at hand first, then (FetchFurther) fetching
    // further ones while it is not found.
    bool LocateRow(const QString& ID, bool FetchFurther = true);
    // The row being painted is switched off (isDisabled, Disabled, IsEnabled, Enabled, CAN_USE).
    bool CurrentRowDisabled() const;
    // Incremental search in the current column; true when the key was used.
    bool GridKeyPress(QKeyEvent* e);
    bool GridKeyEvent(QEvent* e);
    void SaveViewSettings();
    void ReadViewSettings();

    QPointer<TkmRefElement> FOwnerElement;
    TkmRefElement* FElement = nullptr;
    std::unique_ptr<TFbTransaction> FReadTransaction;
    std::unique_ptr<TFbQuery> FQueryDS;       // the list's select, forward only
    QStringList FColumns;                     // the list's columns (filter items that fit them)
    // The list: FQueryTable, or FLocalTable for a select with a secret column.
    TDataSet* FTable = nullptr;
    TFbDataSet* FQueryTable = nullptr;
    TClientDataSet* FLocalTable = nullptr;
    std::unique_ptr<TFbTransaction> FListTransaction;   // the query table's reading
    QElapsedTimer FFillTook;
    bool FLoadingRest = false;
    QString FPendingID;     // the record current before a fill, looked for among the rows to come
    int FPendingFrom = 0;   // rows looked through for it
    TClientDataSet* FTableDetail = nullptr;
    QString FSQL;            // the select of the last fill in normal mode
    QString FSQLDetail;
    QString FPreparedSQL;    // the statement of the last read
    bool FOpening = false;
    bool FOpeningDetail = false;
    bool FNeedClose = false;
    bool FCreated = false;
    bool FDestroying = false;
    int FModalResult = 0;
    QString FThSearchBuffer;
    QString FSettingsSection;  // the book window's class name
};

// A new window of the book (Owner: a widget or nullptr for a list window, an element for a
// chooser), FormCreate run.
template <class T>
T* CreateRefForm(QObject* Owner = nullptr)
{
    auto* form = new T(Owner);
    form->FormCreate();
    return form;
}
// The chooser class of a book, for TkmRefElement::GetSelectFormClass.
template <class T>
TRefSelectFormClass RefSelectFormClass()
{
    return {&T::staticMetaObject, [](TkmRefElement* OwnerElement) -> TForm* { return CreateRefForm<T>(OwnerElement); }};
}
// Registers the book's window class so that the main window opens it by name.
template <class T>
void RegisterRefFormClass()
{
    RegisterFormClass(TFormClass{&T::staticMetaObject, [](QWidget* Owner) -> TForm* { return CreateRefForm<T>(Owner); }});
}

#endif // REFBOOKS_R7REFUNIT_H
