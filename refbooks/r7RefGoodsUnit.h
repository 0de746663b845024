// The goods list ("Справочник товаров"): the goods element's list with balances and prices over
// all storages or one chosen storage, a balance filter, a goods-group filter and one column per
// group category, the goods' pictures in a side panel, the annotation under the grid, the batch
// cards of the current goods, group assignment of the selected goods, and the hand-over of goods
// to an open document window.
#ifndef REFBOOKS_R7REFGOODSUNIT_H
#define REFBOOKS_R7REFGOODSUNIT_H

#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "refbooks/r7RefUnit.h"

#include <QFrame>
#include <QImage>
#include <QPointer>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class TkmComboEdit;
class TDM;

// A document window that takes goods from the goods list (the invoice windows, the cash desk).
class IInterfaceRefGoodsDestination
{
public:
    virtual ~IInterfaceRefGoodsDestination() = default;
    // Ready to take goods.
    virtual bool IsOpened() = 0;
    // Brought to front.
    virtual void ShowForm() = 0;
    virtual void AddFromRefGoods(qint64 ID_GOODS) = 0;
};
#define IInterfaceRefGoodsDestination_iid "{6F0B27C1-3C9E-4C43-9B0E-2A51B0C7E7A1}"
Q_DECLARE_INTERFACE(IInterfaceRefGoodsDestination, IInterfaceRefGoodsDestination_iid)

// Search by non-proprietary name (the goods book asks the cash window).
class IInterfaceSetMNN
{
public:
    virtual ~IInterfaceSetMNN() = default;
    virtual void SetMNN(const QString& Value) = 0;
    virtual void SetMNNLike(const QString& Value) = 0;
    virtual bool IsOpened() = 0;
};
#define IInterfaceSetMNN_iid "{9D9E3342-32B5-4801-A638-A424D9C0490C}"
Q_DECLARE_INTERFACE(IInterfaceSetMNN, IInterfaceSetMNN_iid)

// One picture of the side panel: the picture (proportional, centred) or a text in its place.
class TGoodsImagePanel : public QFrame
{
    Q_OBJECT
public:
    explicit TGoodsImagePanel(QWidget* Parent);
    // Row number of the picture (1 for the first panel).
    int Tag = 0;
    qint64 ID = 0;
    qint64 ID_GOODS = 0;
    void SetPicture(const QImage& Picture);
    void SetText(const QString& Text);
    QString Text() const;
    bool HasPicture() const { return !FPicture.isNull(); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Redraw();
    QLabel* FLabel = nullptr;
    QImage FPicture;
};

class tR7RefGoodsForm : public Tr7RefForm, public IInterfaceRefreshBalancesGoods
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceRefreshBalancesGoods)
public:
    Q_INVOKABLE explicit tR7RefGoodsForm(QObject* Owner = nullptr);
    ~tR7RefGoodsForm() override;

    // The base's creation, then the goods' own controls, settings and rights.
    void FormCreate();

    // Five lines: search text, balance filter item, storage ID, group-ID list, group condition.
    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    // The chosen storage; 0 for none.
    qint64 StorageID() const;
    void SetStorageID(qint64 Value);
    // The balance filter's condition on the register rows (gr: all storages, gr1: the storage).
    QString BalanceFilter() const;
    qint64 CurrentGoodsID() const;
    // The window that opened the list: while it is visible and ready it takes the goods chosen.
    QPointer<QObject> Destination;
    // The window that takes the goods chosen here; nullptr when none.
    IInterfaceRefGoodsDestination* GoodsDestination() const;

    void ActionOkExecute();
    void ActionReturnExecute();
    void ActionChangeFilterBalancesExecute();
    // Alt+F2: the attribute of the grid's column typed over its cell and saved.
    void ActionEditFieldExecute();
    void ActionCurrCensExecute();
    void ActionDvigNNExecute();
    void ActionKartExecute();
    // F9: the cash window searches the goods of the row's non-proprietary name.
    void ActionSearchMNNExecute();
    void ActionFindInBadSEriesExecute();
    void ActionSynonimsBrakExecute();
    void ActionAddImageExecute();
    void ActionDeleteImageExecute();
    void ActionSetImageMainExecute();
    // Assigns the chosen group to the selected rows (the current one when none is selected).
    void ToolButton5Click();
    void AssignGroup(qint64 ID_GROUP);
    void BtnFilterGroupsClick();
    // The rows in the grid's sight read again (also every tick of TimerRefreshBalances).
    void RefreshBalancesGoods() override;
    // Reloads the current goods' pictures into the panel.
    void LoadImages();
    // Places the picture panels one under another.
    void LayoutImages();
    // The panel whose pop-up menu is used by the picture actions.
    TGoodsImagePanel* PopupImagePanel = nullptr;
    QList<TGoodsImagePanel*> ImagePanels() const;

    TkmComboEdit* EditStorage = nullptr;
    QComboBox* EditFiltOstat = nullptr;
    QToolButton* BtnFiltOst = nullptr;
    QToolButton* BtnRestoreStorage = nullptr;
    QToolButton* BtnFilterGroups = nullptr;
    QToolButton* ToolButton5 = nullptr;
    // "Брак": the rejected-series search and the synonyms of the current goods.
    QToolButton* ToolButton4 = nullptr;
    QPlainTextEdit* MemoInfo = nullptr;
    QWidget* PanelRight = nullptr;
    QWidget* PanelImages = nullptr;
    TGoodsImagePanel* PanelImage = nullptr;
    QToolBar* ToolBarImages = nullptr;
    QSplitter* SplitterRight1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QTimer* TimerRefreshBalances = nullptr;
    QMenu* PopupImage = nullptr;

    QAction* ActionReturn = nullptr;
    QAction* ActionChangeFilterBalances = nullptr;
    QAction* ActionCurrCens = nullptr;
    QAction* ActionAddImage = nullptr;
    QAction* ActionDeleteImage = nullptr;
    QAction* ActionSetImageMain = nullptr;
    QAction* ActionEditGroups = nullptr;
    QAction* ActionRefreshGroups = nullptr;
    QAction* ActionEditField = nullptr;
    QAction* ActionManualDefect = nullptr;
    QAction* NInfo = nullptr;
    QAction* ActionDvigNN = nullptr;
    QAction* ActionKart = nullptr;
    QAction* ActionSearchMNN = nullptr;
    QAction* ActionFindInBadSEries = nullptr;
    QAction* ActionSynonimsBrak = nullptr;

    // The chosen goods groups ("," list of ids) and their condition.
    QString GroupIDs;
    QString GroupCondition;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void TableAfterScroll(TDataSet* DataSet) override;

private:
    void CreateGoodsControls();
    void StorageChanged();
    void UpdateDestinationActions();
    void UpdateForeignActions();
    TGoodsImagePanel* NewImagePanel(int Tag);
    void ReadGoodsSettings();
    void WriteGoodsSettings();
    bool FFollowingBadSeries = false;
};

// Writes one attribute of goods for a storage (Null: all storages) into its GOODS_ATTRIBUTES row,
// made when missing; Column is one of the attribute columns, anything else raises.
void SaveGoodsAttribute(TDM& Dm, qint64 ID_GOODS, const QVariant& ID_STORAGE, const QString& Column,
                        const QVariant& Value);

// Finds the open goods list or makes one, gives it the storage and shows it; without "REF:GOODS"
// the warning "Нет доступа для данного рабочего места к справочнику товаров". Destination: the
// window the goods chosen go to (nullptr: the first one ready).
tR7RefGoodsForm* ShowRefGoodsForm(qint64 ID_STORAGE, QObject* Destination = nullptr);
// Preferred when it is visible and ready, else the first visible window that takes goods and is
// ready, the last active first; nullptr when none.
IInterfaceRefGoodsDestination* FindRefGoodsDestination(QObject* Preferred = nullptr);

#endif // REFBOOKS_R7REFGOODSUNIT_H
