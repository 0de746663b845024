// "Заявки поставщикам": the requests' headers above, the rows of the current one below, a settings
// tab with sort orders and filters, and the commands of the requests book (add, edit, delete,
// readiness, sending, printing). The headers are read by a background query on a connection of
// its own; the window's controls stay disabled until its end handler has run.
#ifndef PRICES_R7REFPREQSUNIT_H
#define PRICES_R7REFPREQSUNIT_H

#include "dbkit/DBThreadUnit.h"
#include "gui/Forms.h"
#include "refbooks/kmRefControlInterfaceUnit.h"

#include <QPointer>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QSplitter;
class QTabWidget;
class QToolBar;
class TClientDataSet;
class TMyWait;
class TkmComboEdit;
class TkmDBGrid;
class TkmRefElement;
class tr7RefElementPReq;

// The headers' query; sums PREQ_SUM of every row into ReturnDblValue.
class Tr7SpravPreqsThread : public TDBThread
{
    Q_OBJECT
public:
    using TDBThread::TDBThread;

protected:
    void Execute() override;
};

class Tr7RefPReqsForm : public TForm, public IkmRefControlInterface, public IkmRefControlInterfaceDetail
{
    Q_OBJECT
    Q_INTERFACES(IkmRefControlInterface IkmRefControlInterfaceDetail)
public:
    Q_INVOKABLE explicit Tr7RefPReqsForm(QWidget* Owner = nullptr);
    ~Tr7RefPReqsForm() override;

    // Reads the headers in the background (filters of the settings tab); the rows follow.
    void OpenDoc();
    // True while the headers' query runs.
    bool Opening() const { return FThread != nullptr; }
    // The where clause the filters give, with its parameters (names without ":").
    QString FilterWhere(QVariantMap& Params) const;
    void SortHeaders();
    void SortRows();
    void CheckButtons();
    qint64 CurrentHeaderID() const;
    qint64 CurrentRowID() const;

    void ActionAddPreqExecute();
    void ActionEditPreqExecute();
    void ActionDeletePReqExecute();
    void ActionStatusUseExecute();
    void ActionReOrderExecute();
    void ActionExportPreqExecute();
    void ActionAddPreqDetailExecute();
    void ActionEditPReqDetailExecute();
    void ActionDeletePReqDetailExecute();
    void ActionPrintExecute();
    void ActionPrintOnePreqExecute();

    // ---- IkmRefControlInterface
    QString GetID() override;
    void SetID(const QString& Value) override;
    qint64 GetIDInt() override;
    void SetIDInt(qint64 Value) override;
    void Open() override { OpenDoc(); }
    QString GetElementClassName() override;
    qint64 GetMultiSelectIDCount() override { return 1; }
    QString GetMultiSelectID(qint64 Index) override;
    QString GetFilterString() override { return QString(); }
    void SetFilterString(const QString&) override {}
    bool FindRec(const QString& ID) override;
    void CheckSetIDEvent() override {}
    // Re-reads the one header when it is in the list.
    void RefreshRecord(const QString& ID) override;
    // ---- IkmRefControlInterfaceDetail
    QString GetIDdetail() override;
    void SetIDdetail(const QString& Value) override;
    qint64 GetIDIntDetail() override;
    void SetIDIntDetail(qint64 Value) override;
    bool FindRecDetail(const QString& ID) override;
    void CheckSetIDEventDetail() override {}
    void OpenDetail(const QString& ID) override;

    tr7RefElementPReq* Element() const { return FElement; }
    TClientDataSet* Headers() const { return FHeaders; }
    TClientDataSet* Rows() const { return FRows; }

    QTabWidget* Tabs = nullptr;
    QComboBox* EditSortHeaders = nullptr;
    QComboBox* EditSort = nullptr;
    QComboBox* EditFilterCan_use = nullptr;
    QComboBox* EditFilterSent = nullptr;
    QComboBox* EditStorno = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmRefElement* Orgs = nullptr;
    QDateEdit* EditDateFrom = nullptr;
    QDateEdit* EditDateTo = nullptr;
    TkmDBGrid* GridHeaders = nullptr;
    TkmDBGrid* GridRows = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLabel* LabRowCount = nullptr;
    QLabel* LabSumma = nullptr;
    QToolBar* ToolBar = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionAddPreq = nullptr;
    QAction* ActionEditPreq = nullptr;
    QAction* ActionDeletePReq = nullptr;
    QAction* ActionStatusUse = nullptr;
    QAction* ActionReOrder = nullptr;
    QAction* ActionExportPreq = nullptr;
    QAction* ActionAddPreqDetail = nullptr;
    QAction* ActionEditPReqDetail = nullptr;
    QAction* ActionDeletePReqDetail = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionPrintOnePreq = nullptr;
    QAction* ActionStorno = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void BuildSettingsTab(QWidget* Page);
    void BuildDataTab(QWidget* Page);
    void BuildActions();
    void ThreadTerminate(QObject* Sender);
    void HeadersScrolled();
    void ShowRowCount();
    bool LocateHeader(qint64 ID);
    bool LocateRow(qint64 ID);

    tr7RefElementPReq* FElement = nullptr;
    TClientDataSet* FHeaders = nullptr;
    TClientDataSet* FRows = nullptr;
    QPointer<Tr7SpravPreqsThread> FThread;
    QPointer<TMyWait> FWait;
    qint64 FLastID = 0;
    int FSplitterHeight = 0;  // the remembered upper height until the first show
    QList<QPair<QWidget*, bool>> FDisabled;
};

#endif // PRICES_R7REFPREQSUNIT_H
