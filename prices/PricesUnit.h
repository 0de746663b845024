// "Прайс-листы": the suppliers' price-list headers above, the rows of the selected list (or of
// all lists) below with their matching to goods, producers and countries, the counters of the
// matched rows, the loads, and the registration of unmatched rows: by re-running the database's
// matching on a row, or in bulk in the background (PriceRowsRegistration.h).
#ifndef PRICES_PRICESUNIT_H
#define PRICES_PRICESUNIT_H

#include "gui/Forms.h"
#include "refbooks/kmRefControlInterfaceUnit.h"

#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class TElementPrices;
class TFbDataSet;
class TFbTransaction;
class TkmDBGrid;

class TPricesForm : public TForm, public IkmRefControlInterface, public IkmRefControlInterfaceDetail
{
    Q_OBJECT
    Q_INTERFACES(IkmRefControlInterface IkmRefControlInterfaceDetail)
public:
    explicit TPricesForm(QWidget* Owner = nullptr);
    ~TPricesForm() override;

    // Reopens both lists, positioned on the header (0: the current one).
    void OpenDoc(qint64 ID = 0);
    void OpenDetail();
    qint64 CurrentHeaderID() const;
    qint64 CurrentRowID() const;
    // Locates a header or a row by id.
    bool FindRec(qint64 ID);
    bool FindRecDetail(qint64 ID);

    // The registration filter's condition for its index (the macro FILTER_REGISTERED).
    static QString RegisteredFilter(int Index);

    // Re-runs the matching of the current row.
    void ActionAutoReRegExecute();
    // Registration through the code-search dialog from the current row on: Kind 0 goods,
    // 1 producers, 2 the pair goods and producer. The stop action or the dialog's "СТОП" ends it.
    void RegisterByDialog(int Kind);
    // Registers the row's goods anew without the ordering system's catalogue link (F5).
    void ActionDelOXAndRegOneGoodsExecute();
    // The bulk registration: Scope 0 the rows of the open dataset, 1 every row of the current
    // price list, 2 all price lists; Total re-matches matched rows too.
    void AutoRegister(int Scope, bool Total);
    // The two loads of the current header.
    void ImportManual();
    void ImportAuto();
    // Clears InFunction (the stop action).
    void ActionSTopInFunctionExecute();
    bool InFunction() const { return FInFunction; }
    // Headers and rows.
    void DeleteHeader();
    void ClearHeader();
    void DeleteRow();

    // Counters below the rows: each label's text.
    QStringList CounterTexts() const;

    // The glossary window on the row's goods.
    void NGlossaryGoodsClick();
    // The producers' barcodes book on the row's barcode.
    void N10Click();
    // Re-reads the current row (Ctrl+R).
    void N5Click();
    // The rows grid's type-ahead buffer.
    QString SearchBuffer() const { return FSearchBuffer; }

    // ---- IkmRefControlInterface: the current header, set through the element
    QString GetID() override;
    void SetID(const QString& Value) override;
    qint64 GetIDInt() override { return CurrentHeaderID(); }
    void SetIDInt(qint64 Value) override;
    // Reopens the header list keeping the position, or everything when it is closed.
    void Open() override;
    QString GetElementClassName() override;
    qint64 GetMultiSelectIDCount() override { return 1; }
    QString GetMultiSelectID(qint64 Index) override;
    QString GetFilterString() override { return QString(); }
    void SetFilterString(const QString&) override {}
    bool FindRec(const QString& ID) override;
    void CheckSetIDEvent() override {}
    // Re-reads the header when it is in the list, else reopens the lists positioned on it.
    void RefreshRecord(const QString& ID) override;
    // ---- IkmRefControlInterfaceDetail: the current row
    QString GetIDdetail() override;
    void SetIDdetail(const QString& Value) override;
    qint64 GetIDIntDetail() override { return CurrentRowID(); }
    void SetIDIntDetail(qint64 Value) override;
    bool FindRecDetail(const QString& ID) override;
    void CheckSetIDEventDetail() override {}
    void OpenDetail(const QString& ID) override;

    QComboBox* EditSort = nullptr;
    QComboBox* EditFilterDetail = nullptr;
    QComboBox* EditFilterRegistered = nullptr;
    TkmDBGrid* GridR1 = nullptr;
    TkmDBGrid* GridDetail1 = nullptr;
    QLabel* LabRows = nullptr;
    QLabel* LabGoods = nullptr;
    QLabel* LabProducers = nullptr;
    QLabel* LabPairs = nullptr;
    QToolButton* BtnRefresh = nullptr;
    QToolButton* BtnImport = nullptr;
    QToolButton* BtnReg = nullptr;
    QAction* actionRefresh = nullptr;
    QAction* actionSTopInFunction = nullptr;
    QAction* NGlossaryGoods = nullptr;
    QAction* N10 = nullptr;
    QAction* N5 = nullptr;
    QLabel* BufferText = nullptr;
    QLabel* LabFetched = nullptr;
    QSplitter* Splitter1 = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void CheckButtons();
    void UpdateCounters();
    void SetInFunction(bool Value);
    void HeadersScrolled();
    // Re-reads one record of a list by the list's own select limited to that id; false when the
    // record is gone.
    bool RereadRecord(TFbDataSet* DataSet, const QString& SQL, qint64 ID);
    QString RowsSQL(const QString& MasterCondition) const;
    void SetSearchBuffer(const QString& Value);
    void ShowFetched();
    void CreateRowCommands();
    // Type-ahead in the rows grid (GridDetail1KeyPress and its key release).
    bool GridDetail1KeyEvent(QEvent* Event);

    TElementPrices* Element = nullptr;
    TFbTransaction* FTransaction = nullptr;
    TFbDataSet* QueryHeaders = nullptr;
    TFbDataSet* QueryPRices = nullptr;
    bool FInFunction = false;
    bool FOpening = false;
    QList<QWidget*> FButtons;
    QList<QAction*> FDialogItems;
    QList<QPair<QAction*, QWidget*>> FPopupItems;  // popup items and the buttons they follow
    QString FSearchBuffer;
    int FSplitterHeight = -1;  // the remembered upper height until the first show
    QTimer* FClearBufferTimer = nullptr;
};

#endif // PRICES_PRICESUNIT_H
