// The contacts window "Контакты": the contacts of a period filtered by manager, curator, client,
// contact type, completion status and completion period; a full reload runs in a background query
// that hands its rows over to the window's local table: the first screen shows at once, the rest is
// appended as it comes. An edited contact is read again alone. The editing actions are in
// ContactsUnitActions.cpp.
#ifndef CLIENTS_CONTACTSUNIT_H
#define CLIENTS_CONTACTSUNIT_H

#include "clients/ContactsQuery.h"
#include "gui/Forms.h"

#include <QHash>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;
class TClientDataSet;
class TDBContactsThread;
class TDBThread;
class TField;
class TMyWaitOpening;
class TkmComboEdit;
class TkmDBGrid;

class TContactsForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TContactsForm(QWidget* Owner = nullptr);
    ~TContactsForm() override;

    // With a non-zero ID, an open list and RefreshFULL false: reads that contact alone; otherwise
    // reloads the list in the background and makes row ID current afterwards.
    Q_INVOKABLE void Open(qint64 ID, bool RefreshFULL);
    bool Loading() const { return FThread != nullptr; }
    // The first screen is shown and the rest of the rows still come.
    bool LoadingRest() const { return FThread != nullptr && FFirstScreen; }
    bool ListOpen() const;
    TContactsFilter Filter() const;
    TClientDataSet* Table() const { return CDS; }
    qint64 CurrentID() const;
    QVariant CurrentValue(const QString& FieldName) const;

    void LoadDates();
    void SaveDates();
    void LoadColors();
    void SaveColors();

    void ActionRefreshExecute() { Open(0, true); }
    void ActionPrintExecute();
    void ActionFilterOrgExecute();
    void ActionFilterOrgInNewWindowExecute();
    // Editing (ContactsUnitActions.cpp)
    void ActionAddExecute();
    void ActionAddParentExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();
    void ActionCheckContactExecute();
    // The in-place edit of INFO or INFO_RESULT; true when the key was used.
    bool GridKeyPress(int Key);
    // Writes the typed text of the in-place edit (after the right and date checks).
    bool SaveInPlaceText(const QString& FieldName, qint64 ID, const QString& Text);

    TkmComboEdit* EditManager = nullptr;
    QCheckBox* CheckManager = nullptr;
    QCheckBox* CheckManagerOrg = nullptr;
    TkmComboEdit* EditCurator = nullptr;
    QDateEdit* EditMindate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckFixMindate = nullptr;
    QCheckBox* CheckFixMaxDate = nullptr;
    QComboBox* EditStatus = nullptr;
    TkmComboEdit* EditContactType = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QComboBox* EditOrder = nullptr;
    QDateEdit* EditMinDateCC = nullptr;
    QDateEdit* EditMaxDateCC = nullptr;
    QLineEdit* EditActiveColor = nullptr;
    QLineEdit* EditActiveColorBG = nullptr;
    QCheckBox* CheckActiveBold = nullptr;
    QLineEdit* EditActiveFields = nullptr;
    QLineEdit* EditNotActiveColor = nullptr;
    QLineEdit* EditNotActiveColorBG = nullptr;
    QCheckBox* CheckNotActiveBold = nullptr;
    QLineEdit* EditNotActiveFields = nullptr;
    QLabel* LabRecCount = nullptr;
    QTabWidget* PageControl = nullptr;
    QToolBar* ToolBar = nullptr;
    TkmDBGrid* Grid = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionFilterOrg = nullptr;
    QAction* ActionFilterOrgInNewWindow = nullptr;
    QAction* ActionAdd = nullptr;
    QAction* ActionAddParent = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionCheckContact = nullptr;
    QAction* NFilter = nullptr;
    QAction* NFilter1 = nullptr;
    TClientDataSet* CDS = nullptr;

protected:
    // Tests run the load on their own terms.
    virtual void StartLoad(TDBThread* Thread);

private:
    void CreateControls();
    void OpenTerminate();
    // The loader's rows so far: the first screen opens on them, later ones are appended.
    void RowsArrived();
    void AppendRows(const QList<QVariantList>& Rows);
    void ShowFirstScreen();
    // The row current once every row is in (the one the load was asked for, else the latest contact).
    void PlaceRow();
    // Stops the running loader; its rows are dropped.
    void StopLoading();
    void ShowCount();
    void RefreshRow(qint64 ID);
    void AttachDisplay();
    void LocateID(qint64 ID);
    bool CheckHasRows();
    // The editor prefilled from the current row (copy and edit).
    void FillEditorFromRow(class TEditContactForm& Form, bool Copy);

    TDBContactsThread* FThread = nullptr;
    TMyWaitOpening* FWait = nullptr;
    qint64 FOpenID = 0;
    bool FFirstScreen = false;
    // The row the window made current on the first screen; another one is the user's and stays.
    int FPlacedRecNo = 0;
    // Commands that change rows or print the list: off while rows come, their state kept.
    QHash<QAction*, bool> FOffWhileLoading;
    qint64 FStartTick = 0;
};

#endif // CLIENTS_CONTACTSUNIT_H
