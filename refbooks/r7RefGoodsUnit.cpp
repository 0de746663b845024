/*
 * Shows the goods list with its storage, balance and group filters, an annotation under the grid
 * and the goods' pictures beside it. The storage box and the filter controls supply macros and
 * parameters to the query, and changes go through the search timer. Each move in the list passes
 * the current goods id to whichever companion windows are open, with flags keeping that from
 * looping or running during an opening. FormCreate builds the controls before it restores settings
 * or applies rights, as both need them to exist. Documents open the list through ShowRefGoodsForm
 * and receive goods through a destination interface.
 */
#include "refbooks/r7RefGoodsUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/BadSeriesMatch.h"
#include "grid/kmDBGrid.h"
#include "gui/DisabledByDesign.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmDBForms.h"
#include "gui/kmEventHook.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/GetValCheckUnit.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/GetValUnit1.h"
#include "refbooks/R7RefElementGoodsGroupsUnit.h"
#include "refbooks/SelectGoodsGroupsUnit.h"
#include "refbooks/r7GoodsInfoUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefGoodsUnitGroups.h"
#include "refbooks/r7RefGoodsUnitImages.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace r7RefGoodsUnit {
namespace {

// GetAccess is called only when an interface was found, because the || stops at the first true
// operand; otherwise user would still be null.
bool hasAccess(const QString& Key)
{
    IInterfaceUserProgram* user = nullptr;
    // Without a logged-in user (a tool run) nothing is locked.
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// Turns a missing data module into an exception. Callers in this unit call it inside their try
// blocks, so the user gets a hint instead of a null dereference.
TDM& dataModule()
{
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных (r7RefGoodsUnit)"));
    return *DM;
}

// Shared settings of the data module's connection; Default when there is none.
template <class F>
auto sharedSetting(F Read, decltype(Read(std::declval<TMyDBIniFile&>())) Default)
{
    // Default has the type that Read returns, so a call such as the refresh interval with 5000
    // yields the same type with or without a connection. A failing read is logged and also gives
    // Default, which keeps an unreadable setting from blocking the form.
    if (!DM)
        return Default;
    try {
        TMyDBIniFile ini(nullptr, *DM->Ini());
        return Read(ini);
    } catch (const std::exception& e) {
        qWarning().noquote() << "tR7RefGoodsForm: shared setting:" << ExceptionMessage(e);
        return Default;
    }
}

} // namespace
} // namespace r7RefGoodsUnit

// ---- TGoodsImagePanel ------------------------------------------------------------------------------

TGoodsImagePanel::TGoodsImagePanel(QWidget* Parent) : QFrame(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    FLabel = new QLabel(this);
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setWordWrap(true);
    layout->addWidget(FLabel);
}

void TGoodsImagePanel::SetPicture(const QImage& Picture)
{
    // The full-size image is kept, so each resize scales from the original and quality is not lost
    // step by step.
    FPicture = Picture;
    Redraw();
}

void TGoodsImagePanel::SetText(const QString& Text)
{
    // Dropping the image makes Redraw return at once, so a later resize does not paint an old
    // picture over the text.
    FPicture = QImage();
    FLabel->setPixmap(QPixmap());
    FLabel->setText(Text);
}

// Empty while a picture is shown, because a QLabel holds either a text or a pixmap.
QString TGoodsImagePanel::Text() const { return FLabel->text(); }

void TGoodsImagePanel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    Redraw();
}

void TGoodsImagePanel::Redraw()
{
    // In text mode there is nothing to scale, and the label keeps its text.
    if (FPicture.isNull())
        return;
    FLabel->setText(QString());
    // Proportional and stretched to the panel, centred.
    FLabel->setPixmap(QPixmap::fromImage(
        FPicture.scaled(FLabel->size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- tR7RefGoodsForm -------------------------------------------------------------------------------

tR7RefGoodsForm::tR7RefGoodsForm(QObject* Owner) : Tr7RefForm(Owner)
{
    setWindowTitle(QStringLiteral("Справочник товаров"));
}

// The settings are written while the child widgets still exist; the QWidget base destroys them
// after this body. The catch keeps a failed write from leaving the destructor.
tR7RefGoodsForm::~tR7RefGoodsForm()
{
    try {
        WriteGoodsSettings();
    } catch (const std::exception& e) {
        qWarning().noquote() << "tR7RefGoodsForm: view settings:" << ExceptionMessage(e);
    }
}

TkmRefElementClass tR7RefGoodsForm::GetElementClass() { return &Tr7RefElementGoods::staticMetaObject; }

void tR7RefGoodsForm::FormCreate()
{
    // The base form comes first, since the grid, tool bar, popup menu and search timer used below
    // are its members.
    Tr7RefForm::FormCreate();
    try {
        CreateGoodsControls();
        {
            // The storage box is silent while the saved settings are applied. StorageChanged is
            // then called once by hand, so the caption and parameter are set whether or not a
            // storage was restored.
            const QSignalBlocker blockStorage(EditStorage);
            ReadGoodsSettings();
        }
        StorageChanged();
        // Prescription and vital drugs: their code columns in colours of their own.
        TAppIniFile& ini = AppIniFile();
        Grid->SetShowColumnProperty(QStringLiteral("ISRECEPTED"), QStringLiteral("ID;CODE"), ini.GetColorRecepted(),
                                    ini.GetColorReceptedBG(), bvUnassigned);
        Grid->SetShowColumnProperty(QStringLiteral("ISLIVENEED"), QStringLiteral("ID;CODE"), ini.GetColorIsliveNeed(),
                                    ini.GetColorIsliveNeedbg(), bvUnassigned);
        // The handler already installed is kept and called first, so this one adds its colours on
        // top of the grid's usual ones.
        const TGetCellParamsEvent framework = Grid->OnGetCellParams;
        Grid->OnGetCellParams = [this, framework](QObject* Sender, TField* Field, TGridFont& Font, TColor& Background,
                                                  bool Highlight) {
            if (framework)
                framework(Sender, Field, Font, Background, Highlight);
            TDataSet* t = Table();
            // Highlighted cells keep the selection colours, and without an open, filled table
            // there are no flags to read.
            if (Highlight || !t || !t->Active() || t->IsEmpty())
                return;
            const auto flag = [t](const char* Name) {
                const TField* f = t->FindField(QString::fromLatin1(Name));
                return f && !f->IsNull() && f->AsInteger() != 0;
            };
            // A prescription item wins: goods that carry both flags get the prescription colours
            // only.
            if (flag("ISRECEPTED"))
                Grid->GetShowColumnProperty(QStringLiteral("ISRECEPTED"), Field, Font, Background);
            else if (flag("ISLIVENEED"))
                Grid->GetShowColumnProperty(QStringLiteral("ISLIVENEED"), Field, Font, Background);
        };
        TimerRefreshBalances = new QTimer(this);
        const int interval =
            int(r7RefGoodsUnit::sharedSetting([](TMyDBIniFile& ini) { return ini.GetAutoRefreshGoodsInterval(); }, 5000));
        // An interval of 0 switches the automatic refresh off. The timer must then not be started,
        // because a QTimer with interval 0 fires on each pass of the event loop.
        TimerRefreshBalances->setInterval(interval);
        connect(TimerRefreshBalances, &QTimer::timeout, this, [this] { RefreshBalancesGoods(); });
        if (interval != 0)
            TimerRefreshBalances->start();

        // Rights; an action switched off here stays off.
        if (!r7RefGoodsUnit::hasAccess(QStringLiteral("REF:GOODS:EDIT"))) {
            // ActionEditField and ToolButton5 are made in CreateGoodsControls, so the rights can
            // only be applied after it.
            for (QAction* action : {ActionUpdate, ActionAdd, ActionDelete, ActionEditField})
                action->setEnabled(false);
            ToolButton5->setEnabled(false);
        }
        ActionClearExternalCodes->setEnabled(true);
        ActionClearExternalCodes->setVisible(true);
        // The glossary needs both the right and a registered window class; with either missing the
        // button is hidden as well as disabled.
        const bool glossary =
            r7RefGoodsUnit::hasAccess(QStringLiteral("REF:GLOSSARY")) && FindFormClass(QStringLiteral("TGlossaryForm"));
        BtnGlossary->setEnabled(glossary);
        BtnGlossary->setVisible(glossary);
        connect(BtnGlossary, &QAction::triggered, this, [this] {
            const qint64 goods = CurrentGoodsID();
            // Without a current row an empty id is passed rather than "0".
            ShowBookGlossary(QStringLiteral("gtGoods"), goods != 0 ? QString::number(goods) : QString());
        });
        UpdateDestinationActions();
        UpdateForeignActions();
        // After the change, not within it: focus moves while a window is being destroyed, and the
        // destinations are looked for among all windows.
        connect(qApp, &QApplication::focusChanged, this, [this] { UpdateDestinationActions(); }, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка инициализации интервала"));
    }
}

void tR7RefGoodsForm::CreateGoodsControls()
{
    auto* row = new QHBoxLayout;
    EditStorage = new TkmComboEdit(this);
    EditStorage->setObjectName(QStringLiteral("EditStorage"));
    BtnFiltOst = new QToolButton(this);
    BtnFiltOst->setText(QStringLiteral("Остатки склада"));
    BtnFiltOst->setToolTip(QStringLiteral("Фильтр остатков по выбранному складу"));
    BtnFiltOst->setCheckable(true);
    BtnRestoreStorage = new QToolButton(this);
    BtnRestoreStorage->setText(QStringLiteral("Запомнить склад"));
    BtnRestoreStorage->setCheckable(true);
    EditFiltOstat = new QComboBox(this);
    EditFiltOstat->addItems({QStringLiteral("Все остатки"), QStringLiteral("Непроданные остатки"),
                             QStringLiteral("Остатки < 0"), QStringLiteral("Остатки = 0")});
    BtnFilterGroups = new QToolButton(this);
    BtnFilterGroups->setText(QStringLiteral("Группы"));
    BtnFilterGroups->setCheckable(true);
    ToolButton5 = new QToolButton(this);
    ToolButton5->setText(QStringLiteral("В группу"));
    ToolButton5->setToolTip(QStringLiteral("Назначить группу выделенным позициям"));
    row->addWidget(new QLabel(QStringLiteral("Склад:"), this));
    row->addWidget(EditStorage, 2);
    row->addWidget(BtnFiltOst);
    row->addWidget(BtnRestoreStorage);
    row->addWidget(EditFiltOstat, 1);
    row->addWidget(BtnFilterGroups);
    row->addWidget(ToolButton5);
    // The row is inserted as the second item of the form's layout, directly after whatever stands
    // first there.
    if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
        main->insertLayout(1, row);
    // The callback runs when another storage is chosen, which renews the caption, the query
    // parameter and the list.
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"),
                                     [this](TkmRefElement*) { StorageChanged(); });
    // The empty qOverload picks start() without arguments. With start(int) the signal's index or
    // checked state would be taken as the timer interval.
    connect(EditFiltOstat, &QComboBox::currentIndexChanged, SearchTimer, qOverload<>(&QTimer::start));
    connect(BtnFiltOst, &QToolButton::clicked, SearchTimer, qOverload<>(&QTimer::start));
    connect(BtnFilterGroups, &QToolButton::clicked, this, [this] { BtnFilterGroupsClick(); });
    connect(ToolButton5, &QToolButton::clicked, this, [this] { ToolButton5Click(); });

    // The annotation under the grid, the pictures at the right.
    auto* main = qobject_cast<QVBoxLayout*>(layout());
    // The new splitter takes the old one's place in the layout while that is still there. Only
    // then is the old one moved into Splitter2, because moving it first would leave the layout
    // nothing to replace.
    SplitterRight1 = new QSplitter(Qt::Horizontal, this);
    if (main)
        delete main->replaceWidget(Splitter, SplitterRight1); // the layout hands back the grid's item
    Splitter2 = new QSplitter(Qt::Vertical, SplitterRight1);
    Splitter2->addWidget(Splitter);
    // A widget created with a splitter as parent is appended to it, so the annotation becomes
    // index 1 under the grid at index 0. The stretch factors below rely on this order and give
    // extra height to the grid.
    MemoInfo = new QPlainTextEdit(Splitter2);
    MemoInfo->setReadOnly(true);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    PanelRight = new QWidget(SplitterRight1);
    auto* right = new QVBoxLayout(PanelRight);
    right->setContentsMargins(0, 0, 0, 0);
    ToolBarImages = new QToolBar(PanelRight);
    right->addWidget(ToolBarImages);
    PanelImages = new QWidget(PanelRight);
    right->addWidget(PanelImages, 1);
    // The pictures are placed by hand and not by a layout, so each resize of their container has
    // to place them again.
    PanelImages->installEventFilter(new TEventHook(PanelImages, QEvent::Resize, [this] {
        if (PanelImages->width() > 0)
            LayoutImages();
    }));
    SplitterRight1->setStretchFactor(0, 1);
    SplitterRight1->setStretchFactor(1, 0);
    // While the picture pane is closed TableAfterScroll loads nothing. Dragging it open therefore
    // loads the pictures here, as long as there is only the placeholder panel with ID 0; otherwise
    // the panels are just laid out anew.
    connect(SplitterRight1, &QSplitter::splitterMoved, this, [this] {
        if (PanelRight->width() > 0 && ImagePanels().size() <= 1 && PanelImage->ID == 0)
            LoadImages();
        LayoutImages();
    });

    ActionAddImage = new QAction(QStringLiteral("Добавить картинку"), this);
    ActionDeleteImage = new QAction(QStringLiteral("Удалить картинку"), this);
    ActionSetImageMain = new QAction(QStringLiteral("Пометить картинку как основную"), this);
    connect(ActionAddImage, &QAction::triggered, this, [this] { ActionAddImageExecute(); });
    connect(ActionDeleteImage, &QAction::triggered, this, [this] { ActionDeleteImageExecute(); });
    connect(ActionSetImageMain, &QAction::triggered, this, [this] { ActionSetImageMainExecute(); });
    ToolBarImages->addAction(ActionAddImage);
    PopupImage = new QMenu(this);
    PopupImage->addActions({ActionAddImage, ActionDeleteImage, ActionSetImageMain});
    // This first panel, with Tag 1, is kept for the life of the form: LoadImages reuses it for the
    // first picture or for the "no photo" text and leaves it out when it deletes panels.
    PanelImage = NewImagePanel(1);
    PanelImage->SetText(QStringLiteral("Нет фото"));

    // Actions of the list.
    ActionOk->setText(QStringLiteral("Выбрать"));
    // The base form's handler is removed, because here the action hands the goods to a document
    // window.
    disconnect(ActionOk, &QAction::triggered, this, nullptr);
    connect(ActionOk, &QAction::triggered, this, [this] { ActionOkExecute(); });
    ActionReturn = new QAction(QStringLiteral("Вернуться"), this);
    ActionReturn->setShortcut(Qt::Key_F6);
    connect(ActionReturn, &QAction::triggered, this, [this] { ActionReturnExecute(); });
    ActionChangeFilterBalances = new QAction(QStringLiteral("Сменить фильтр остатков"), this);
    ActionChangeFilterBalances->setShortcut(Qt::Key_F4);
    connect(ActionChangeFilterBalances, &QAction::triggered, this, [this] { ActionChangeFilterBalancesExecute(); });
    ActionCurrCens = new QAction(QStringLiteral("Текущие карточки"), this);
    // Qt triggers neither of two actions in one window that share a shortcut, so the key has to be
    // taken from the search-mode action as well.
    ActionCurrCens->setShortcut(Qt::Key_F12);
    // F12 is this book's "Текущие карточки"; the search mode is switched by its buttons here.
    NotVisibleActionChangeSearchOpt->setShortcut(QKeySequence());
    connect(ActionCurrCens, &QAction::triggered, this, [this] { ActionCurrCensExecute(); });
    ActionRefreshGroups = new QAction(QStringLiteral("Обновить список групп"), this);
    SetDisabledByDesign(ActionRefreshGroups, QStringLiteral("Список групп обновляется вместе со справочником"));
    ActionManualDefect = new QAction(QStringLiteral("Добавить товар в дефектуру"), this);
    ActionManualDefect->setShortcut(Qt::Key_F7);
    connect(ActionManualDefect, &QAction::triggered, this, [this] {
        // Goods id 0 means no current row, in which case nothing is added to the shortage list.
        if (DM && CurrentGoodsID() != 0)
            DM->Goods().AddToManualDefect(CurrentGoodsID(), StorageID());
    });
    NInfo = new QAction(QStringLiteral("Аннотации (в окне)"), this);
    NInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F11));
    connect(NInfo, &QAction::triggered, this, [this] {
        // Created at the first use and kept afterwards. While it is visible TableAfterScroll
        // passes it each new row.
        if (!GoodsInfoForm)
            GoodsInfoForm = new TTovarInfoForm(this);
        GoodsInfoForm->SetThisID(CurrentGoodsID());
        GoodsInfoForm->show();
    });
    ActionEditGroups = new QAction(QStringLiteral("Редактировать группы"), this);
    connect(ActionEditGroups, &QAction::triggered, this, [] {
        // The goods-groups book, modally.
        QObject holder;
        CreateRefElement<Tr7RefElementGoodsGroups>(&holder)->SelectDialog();
    });
    ActionDvigNN = new QAction(QStringLiteral("Движение по коду"), this);
    ActionDvigNN->setShortcut(Qt::Key_F10);
    connect(ActionDvigNN, &QAction::triggered, this, [this] { ActionDvigNNExecute(); });
    ActionKart = new QAction(QStringLiteral("Полная картотека по коду"), this);
    connect(ActionKart, &QAction::triggered, this, [this] { ActionKartExecute(); });
    // Added to the form itself too, because a shortcut of an action that sits only in a context
    // menu would not work from the grid.
    for (QAction* action : {ActionManualDefect, NInfo, ActionDvigNN})
        addAction(action);
    MainPopup->addActions({ActionManualDefect, NInfo, ActionEditGroups, ActionDvigNN, ActionKart});
    ActionSearchMNN = new QAction(QStringLiteral("Совпадающие по МНН наименования"), this);
    ActionSearchMNN->setShortcut(Qt::Key_F9);
    connect(ActionSearchMNN, &QAction::triggered, this, [this] { ActionSearchMNNExecute(); });
    addAction(ActionSearchMNN);
    MainPopup->addAction(ActionSearchMNN);
    ActionFindInBadSEries = new QAction(QStringLiteral("Поиск в справочнике забракованных серий"), this);
    connect(ActionFindInBadSEries, &QAction::triggered, this, [this] { ActionFindInBadSEriesExecute(); });
    ActionSynonimsBrak = new QAction(QStringLiteral("Синонимы в контексте справочника забракованных серий"), this);
    connect(ActionSynonimsBrak, &QAction::triggered, this, [this] { ActionSynonimsBrakExecute(); });
    ToolButton4 = new QToolButton(ToolBar1);
    ToolButton4->setObjectName(QStringLiteral("ToolButton4"));
    ToolButton4->setText(QStringLiteral("Брак"));
    // The button has no action of its own; a click opens the menu directly.
    ToolButton4->setPopupMode(QToolButton::InstantPopup);
    auto* badSeries = new QMenu(ToolButton4);
    badSeries->addActions({ActionFindInBadSEries, ActionSynonimsBrak});
    ToolButton4->setMenu(badSeries);
    ToolBar1->addWidget(ToolButton4);
    ActionEditField = new QAction(QStringLiteral("Редактировать поле"), this);
    ActionEditField->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F2));
    connect(ActionEditField, &QAction::triggered, this, [this] { ActionEditFieldExecute(); });
    addAction(ActionEditField);
    MainPopup->addAction(ActionEditField);
    for (QAction* action : {ActionReturn, ActionChangeFilterBalances, ActionCurrCens})
        addAction(action);
    ToolBar1->addAction(ActionCurrCens);
    MainPopup->addSeparator();
    MainPopup->addActions({ActionReturn, ActionChangeFilterBalances, ActionCurrCens});
}

// Tag is the position of the panel counted from 1. It decides the place in LayoutImages and the
// order in ImagePanels.
TGoodsImagePanel* tR7RefGoodsForm::NewImagePanel(int Tag)
{
    auto* panel = new TGoodsImagePanel(PanelImages);
    panel->Tag = Tag;
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& at) {
        // The menu and its actions are shared by the panels, so the one clicked is remembered
        // before the menu opens. Deleting and marking as main read it from here.
        PopupImagePanel = panel;
        PopupImage->popup(panel->mapToGlobal(at));
    });
    return panel;
}

QList<TGoodsImagePanel*> tR7RefGoodsForm::ImagePanels() const
{
    QList<TGoodsImagePanel*> panels = PanelImages->findChildren<TGoodsImagePanel*>(Qt::FindDirectChildrenOnly);
    // Children come in order of creation, which need not be the order of positions. Sorting by Tag
    // is what lets LoadImages take panel n at index n - 1.
    std::sort(panels.begin(), panels.end(), [](auto* a, auto* b) { return a->Tag < b->Tag; });
    return panels;
}

// ---- Storage and filters ---------------------------------------------------------------------------

qint64 tR7RefGoodsForm::StorageID() const
{
    // Returns 0 when the box or its element does not exist yet, the same value as for no storage
    // chosen.
    TkmRefElement* e = EditStorage ? GetElement(EditStorage, false) : nullptr;
    return e ? e->IDInt() : 0;
}

void tR7RefGoodsForm::SetStorageID(qint64 Value)
{
    // An equal value is left alone, so setting the same storage again causes no new search. 0
    // clears the element through an empty id.
    if (TkmRefElement* e = GetElement(EditStorage, false); e && e->IDInt() != Value) {
        if (Value == 0)
            e->SetID(QString());
        else
            e->SetIDInt(Value);
    }
}

void tR7RefGoodsForm::StorageChanged()
{
    QString caption = QStringLiteral("Справочник товаров");
    if (const qint64 storage = StorageID(); storage != 0 && DM)
        caption += QStringLiteral("(Склад: ")
                   + ::AsString(DM->QueryValue(QStringLiteral("select name from orgs where id = :id"), {storage}))
                   + QStringLiteral(")");
    setWindowTitle(caption);
    // The parameter is set at once and not only in SetFilterMacros, so the element holds the new
    // storage before the timer leads to a query.
    if (TkmRefElement* e = Element())
        e->SetParam(QStringLiteral("ID_STORAGE"), StorageID());
    SearchTimer->start();
}

QString tR7RefGoodsForm::BalanceFilter() const
{
    // The suffix chooses the table alias: "gr" for the balances over all storages, "gr1" for the
    // chosen one. With the button down and no storage chosen the filter falls back to "gr".
    const QString s = BtnFiltOst->isChecked() && StorageID() != 0 ? QStringLiteral("1") : QString();
    const QString gr = QStringLiteral("gr") + s;
    // For example, item 1 with the button down and a storage chosen gives "gr1.balance_isnot0=1
    // and gr1.balance>0". Item 0 gives an empty condition, so the balances do not restrict the
    // list.
    switch (EditFiltOstat->currentIndex()) {
    case 1:
        return gr + QStringLiteral(".balance_isnot0=1 and ") + gr + QStringLiteral(".balance>0");
    case 2:
        return QStringLiteral(" ") + gr + QStringLiteral(".balance_isnot0=1 and ") + gr + QStringLiteral(".balance<0");
    case 3:
        return gr + QStringLiteral(".balance_isnot0=0");
    default:
        return QString();
    }
}

void tR7RefGoodsForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    TkmRefElement* e = Element();
    const qint64 storage = StorageID();
    // ID_STORAGE is supplied twice, as text for places where the query has a macro and as a bound
    // value for the parameter; both must carry the same storage.
    e->SetParamMacro(QStringLiteral("ID_STORAGE"), QString::number(storage));
    e->SetParam(QStringLiteral("ID_STORAGE"), storage);
    e->SetParamMacro(QStringLiteral("BALANCE_FILTER"), BalanceFilter());
    e->SetParamMacro(QStringLiteral("GOODS_GROUPS_FILTER"), GroupCondition);
}

QString tR7RefGoodsForm::GetFilterString()
{
    // Five lines in fixed order: the base filter, the balance item, the storage, the group ids and
    // the group condition. Filter "abc", item 1, storage 7 and no groups give "abc", "1", "7" and
    // two empty lines. No part may contain a line break, as SetFilterString finds the parts by
    // their number.
    return QStringList{Tr7RefForm::GetFilterString(), QString::number(EditFiltOstat->currentIndex()),
                       StorageID() != 0 ? QString::number(StorageID()) : QString(), GroupIDs, GroupCondition}
        .join(QStringLiteral("\r\n"));
}

void tR7RefGoodsForm::SetFilterString(const QString& Value)
{
    Tr7RefForm::SetFilterString(Value);
    const QStringList lines = Value.split(QStringLiteral("\r\n"));
    const auto line = [&lines](int i) { return i < lines.size() ? lines[i] : QString(); };
    // The base may be given a filter before the controls are made; the rest can only be applied
    // afterwards.
    if (!EditFiltOstat)
        return;
    bool ok = false;
    const int item = line(1).toInt(&ok);
    // Text that is no number, or an index outside the box, gives item 0, all balances.
    EditFiltOstat->setCurrentIndex(ok && item >= 0 && item < EditFiltOstat->count() ? item : 0);
    // An empty storage line converts to 0, which clears the storage box.
    SetStorageID(line(2).toLongLong());
    // The ids and the condition describe the same choice, one for reopening the selection dialog
    // and one for the query, so they are set together.
    GroupIDs = line(3);
    GroupCondition = line(4);
}

void tR7RefGoodsForm::ActionChangeFilterBalancesExecute()
{
    // The key switches between all balances and the unsold ones. From either of the last two items
    // it returns to all.
    EditFiltOstat->setCurrentIndex(EditFiltOstat->currentIndex() == 0 ? 1 : 0);
    SearchTimer->start();
}

void tR7RefGoodsForm::BtnFilterGroupsClick()
{
    // The dialog works on copies, so cancelling it leaves both stored parts of the filter
    // untouched.
    QString ids = GroupIDs;
    QString sql;
    if (!SelectGoodsGroups(QStringLiteral("g.ID"), QStringLiteral("g.CODE"), ids,
                           QStringLiteral("Выберите товарные группы для фильтрации в справочнике"), sql))
        return;
    GroupIDs = ids;
    GroupCondition = sql;
    // The button shows whether a filter is in force: choosing no group at all removes the filter
    // and releases it.
    BtnFilterGroups->setChecked(!GroupIDs.isEmpty());
    SearchTimer->start();
}

// ---- The list ----------------------------------------------------------------------------------------

void tR7RefGoodsForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    const auto format = [DataSet](const QString& Format, const QString& Names, bool Templates = false) {
        SetFieldsDisplayFormat(DataSet, Format, Names, false, Templates);
    };
    format(QStringLiteral("ЖВ;; ;"), QStringLiteral("IsLiveneed"));
    format(QStringLiteral("Рецепт;; ;"), QStringLiteral("IsREcepted"));
    format(QStringLiteral("V;; ;"), QStringLiteral("IsDisabled;IsWithoutBarcode;IsFloatBarcode;IsNarcotic;"
                                                  "IsPartial_Discount;IsNeedRecept;IsPrecursor;need_producer_in_preq"));
    format(QStringLiteral(",#0.00;; ;"), QStringLiteral("%SUMMA%;%PRICE%"), true);
    format(QStringLiteral(",V;; ;"), QStringLiteral("ISREQUIRED%"), true);
    // The goods' own columns but the main ones are hidden (the annotation shows under the grid);
    // long texts are cut so that the balances, prices and groups stay in sight.
    static const QStringList goodsShown = {QStringLiteral("ID"),      QStringLiteral("CODE"),
                                           QStringLiteral("NAME"),    QStringLiteral("MNN"),
                                           QStringLiteral("BARCODE"), QStringLiteral("NDS"),
                                           QStringLiteral("ISLIVENEED"), QStringLiteral("ISRECEPTED")};
    static const QStringList hidden = {QStringLiteral("BALANCE"), QStringLiteral("BALANCE_DNMR"),
                                       QStringLiteral("BALANCE_STORAGE"), QStringLiteral("BALANCE_STORAGE_DNMR")};
    // The names of the table's own columns come from the database, so a column added to GOODS is
    // hidden without any change here. Without a data module the list stays empty and only the four
    // raw balance columns are hidden.
    QStringList goodsColumns;
    if (DM)
        for (const TableFieldREC& f : DM->GetFields(QStringLiteral("GOODS")))
            goodsColumns << f.FieldName.toUpper();
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields(i);
        const QString name = f->FieldName().toUpper();
        if (hidden.contains(name) || (goodsColumns.contains(name) && !goodsShown.contains(name)))
            f->SetVisible(false);
        // The limits are 40 for the name, 20 for names beginning with NAME_ and 14 for the rest.
        // They only narrow: a column of width 8 keeps its 8.
        const int width = name == QStringLiteral("NAME") ? 40 : name.startsWith(QStringLiteral("NAME_")) ? 20 : 14;
        if (f->DisplayWidth() > width)
            f->SetDisplayWidth(width);
    }
    static const QList<QPair<QString, QString>> captions = {
        {QStringLiteral("ID"), QStringLiteral("Код")},
        {QStringLiteral("CODE"), QStringLiteral("Симв.код")},
        {QStringLiteral("NAME"), QStringLiteral("Наименование")},
        {QStringLiteral("MNN"), QStringLiteral("МНН")},
        {QStringLiteral("BARCODE"), QStringLiteral("Штрихкод")},
        {QStringLiteral("NDS"), QStringLiteral("НДС")},
        {QStringLiteral("ISLIVENEED"), QStringLiteral("ЖВ")},
        {QStringLiteral("ISRECEPTED"), QStringLiteral("Рецепт")},
        {QStringLiteral("NAME_PRODUCER"), QStringLiteral("Производитель")},
        {QStringLiteral("NAME_COUNTRY"), QStringLiteral("Страна")},
        {QStringLiteral("BALANCE_STRING"), QStringLiteral("Остаток|Все")},
        {QStringLiteral("BALANCE_STORAGE_STRING"), QStringLiteral("Остаток|Склад")},
        {QStringLiteral("PRICE_CURRENT"), QStringLiteral("Цена|Все")},
        {QStringLiteral("PRICE_CURRENT_STORAGE"), QStringLiteral("Цена|Склад")},
        {QStringLiteral("PRICE_IN_CURRENT"), QStringLiteral("Цена прихода|Все")},
        {QStringLiteral("PRICE_IN_CURRENT_STORAGE"), QStringLiteral("Цена прихода|Склад")},
        {QStringLiteral("SHELF_LIFE_CURRENT"), QStringLiteral("Срок годности|Все")},
        {QStringLiteral("SHELF_LIFE_CURRENT_STORAGE"), QStringLiteral("Срок годности|Склад")},
        {QStringLiteral("GOODS_GROUPS_CODE"), QStringLiteral("Группы|Коды")},
    };
    for (const auto& [name, caption] : captions) {
        if (TField* f = DataSet->FindField(name))
            f->SetDisplayLabel(caption);
    }
    static const QList<QPair<QString, QString>> attributes = {
        {QStringLiteral("BOX"), QStringLiteral("Ящик")},
        {QStringLiteral("MIN_QUANTITY"), QStringLiteral("Мин.остаток")},
        {QStringLiteral("MIN_PRICE"), QStringLiteral("Мин.цена")},
        {QStringLiteral("MAX_PRICE"), QStringLiteral("Макс.цена")},
        {QStringLiteral("ISREQUIRED"), QStringLiteral("Обяз.ассортимент")},
        {QStringLiteral("MIN_LOT"), QStringLiteral("Мин.лот")},
        {QStringLiteral("MIN_LOT_START"), QStringLiteral("Мин.лот - старт")},
    };
    // Each attribute may come twice, as the common value and as that of the chosen storage: BOX is
    // titled "Ящик|Все" and BOX_STORAGE "Ящик|Склад". Columns not in the query are passed over.
    for (const auto& [name, caption] : attributes) {
        if (TField* f = DataSet->FindField(name))
            f->SetDisplayLabel(caption + QStringLiteral("|Все"));
        if (TField* f = DataSet->FindField(name + QStringLiteral("_STORAGE")))
            f->SetDisplayLabel(caption + QStringLiteral("|Склад"));
    }
    // One column per group category, titled by the category, after the code groups' column.
    if (DM && DataSet->FindField(QStringLiteral("GOODS_GROUPS_CODE"))) {
        const QVariantList cats =
            DM->QueryValues2D(QStringLiteral("select id, name from goods_groups_cat order by id"), {}).toList();
        // The result is arranged by column, so element 0 holds the ids and element 1 the names,
        // with equal index for one category. An empty result gives two empty lists and the loop
        // does not run.
        const QVariantList ids = cats.value(0).toList();
        const QVariantList names = cats.value(1).toList();
        for (int i = 0; i < ids.size(); ++i) {
            // The column's name is built from the category id: category 12 belongs to
            // GOODS_GROUPS_12.
            if (TField* f = DataSet->FindField(QStringLiteral("GOODS_GROUPS_") + ::AsString(ids[i])))
                f->SetDisplayLabel(QStringLiteral("Группы|") + ::AsString(names.value(i)));
        }
    }
}

void tR7RefGoodsForm::TableAfterScroll(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterScroll(DataSet);
    // The field is read although its column may be hidden in the grid, because visibility does not
    // affect the data.
    const TField* info = DataSet && DataSet->Active() ? DataSet->FindField(QStringLiteral("INFO")) : nullptr;
    MemoInfo->setPlainText(info ? info->AsString() : QString());
    // While the table is being opened the row is not final yet, so neither companion windows nor
    // pictures are brought up to date.
    if (Opening())
        return;
    if (GoodsInfoForm && GoodsInfoForm->isVisible())
        GoodsInfoForm->SetThisID(CurrentGoodsID());
    // Only an existing, visible picker is followed; scrolling does not create one.
    if (TGetNNKartForm* picker = ExistingGetNNKartForm(); picker && picker->isVisible()) {
        picker->thID_STORAGE = StorageID();
        picker->SetID_GOODS(CurrentGoodsID());
    }
    // Open rejected-series windows follow the goods: the search only in a goods box already used.
    // The search moves this list in turn; that move is not handed back.
    if (!FFollowingBadSeries) {
        // The flag goes back by itself when the block is left, also by an exception, so following
        // cannot stay switched off.
        const TScopedValue<bool> following(FFollowingBadSeries, true);
        ShowSearchInBadSeriesWindow(false, false, QString(), CurrentGoodsID(), 0);
    }
    if (!IsDialog())
        if (TForm* synonyms = FindFormByClassName(QStringLiteral("TSynonimsBrakForm")))
            QMetaObject::invokeMethod(synonyms, "SetThisNN", Q_ARG(QString, QString::number(CurrentGoodsID())));
    // With the picture pane closed the pictures are not read at all, which keeps moving through
    // the list quick.
    if (PanelRight->width() > 0)
        LoadImages();
}

// The current row's id, or 0 when the table is closed, empty or has no ID column. Callers use 0 as
// the sign of no goods.
qint64 tR7RefGoodsForm::CurrentGoodsID() const
{
    TDataSet* t = Table();
    if (!t || !t->Active() || t->IsEmpty())
        return 0;
    const TField* id = t->FindField(QStringLiteral("ID"));
    return id ? id->AsLargeInt() : 0;
}

void tR7RefGoodsForm::RefreshBalancesGoods()
{
    TDataSet* t = Table();
    // The automatic refresh gives way while the list is closed, empty, being opened or has its
    // grid disabled.
    if (!t || !t->Active() || t->IsEmpty() || Opening() || !Grid->isEnabled())
        return;
    const bool timer = TimerRefreshBalances && TimerRefreshBalances->isActive();
    // Stopped for the length of the refresh, so that reading the rows slowly cannot lead to a
    // second refresh inside the first. It is started again only if it was running before.
    if (timer)
        TimerRefreshBalances->stop();
    try {
        // The rows in the grid's sight, read again one by one; the active row stays active.
        const QString active = QString::number(CurrentGoodsID());
        // Before any row is laid out rowAt gives -1, which is raised to 0.
        const int first = std::max(0, Grid->rowAt(0));
        int last = Grid->rowAt(Grid->viewport()->height() - 1);
        // -1 at the bottom means that the rows end above the lower edge, so the last record is
        // taken.
        if (last < 0)
            last = t->RecordCount() - 1;
        QStringList ids;
        const int recNo = t->RecNo();
        for (int row = first; row <= last && row < t->RecordCount(); ++row) {
            // Record numbers start at 1 and grid rows at 0: rows 10 to 24 in sight mean records 11
            // to 25.
            t->SetRecNo(row + 1);
            if (const TField* id = t->FindField(QStringLiteral("ID")))
                ids << id->AsString();
        }
        // The position is restored before any record is read again. The ids are gathered first, so
        // the second loop does not depend on positions in the table.
        t->SetRecNo(recNo);
        for (const QString& id : std::as_const(ids))
            RefreshRecord(id);
        FindRec(active);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
    // Outside the try block, so an error during one refresh does not end the automatic refreshing.
    if (timer)
        TimerRefreshBalances->start();
}

// ---- Destination windows --------------------------------------------------------------------------------

IInterfaceRefGoodsDestination* FindRefGoodsDestination(QObject* Preferred)
{
    // A window counts only if it is visible, offers the interface and reports itself opened. A
    // null object fails the first cast and gives null, so Preferred may be null.
    auto ready = [](QObject* o) -> IInterfaceRefGoodsDestination* {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isVisible())
            return nullptr;
        auto* d = qobject_cast<IInterfaceRefGoodsDestination*>(o);
        return d && d->IsOpened() ? d : nullptr;
    };
    // The window that asked for the goods comes before the others, even if another one lies in
    // front of it.
    if (IInterfaceRefGoodsDestination* d = ready(Preferred))
        return d;
    // Front to back: the document the user worked in last, not the one opened first.
    for (QWidget* form : ScreenForms())
        if (IInterfaceRefGoodsDestination* d = ready(form))
            return d;
    return nullptr;
}

IInterfaceRefGoodsDestination* tR7RefGoodsForm::GoodsDestination() const
{
    return FindRefGoodsDestination(Destination);
}

void tR7RefGoodsForm::UpdateDestinationActions()
{
    // A dialog returns its choice to its caller, so these two actions are switched off and hidden
    // there.
    const bool can = !IsDialog() && GoodsDestination() != nullptr;
    for (QAction* action : {ActionOk, ActionReturn}) {
        action->setEnabled(can);
        action->setVisible(can);
    }
}

void tR7RefGoodsForm::ActionOkExecute()
{
    try {
        // Looked up again at the click, because the window found when the action was enabled may
        // have been closed since.
        if (IInterfaceRefGoodsDestination* d = GoodsDestination())
            d->AddFromRefGoods(CurrentGoodsID());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefGoodsForm::ActionReturnExecute()
{
    if (IInterfaceRefGoodsDestination* d = GoodsDestination())
        d->ShowForm();
}

void tR7RefGoodsForm::ActionCurrCensExecute()
{
    TGetNNKartForm* picker = GetNNKartForm();
    // The storage is assigned before the goods id, in the same order as in TableAfterScroll, so
    // the picker already has the storage when the goods change.
    picker->thID_STORAGE = StorageID();
    picker->SetID_GOODS(CurrentGoodsID());
    picker->show();
    picker->raise();
}

// ---- Windows of other subsystems, made by class name ------------------------------------------------------

void tR7RefGoodsForm::UpdateForeignActions()
{
    // The goods movement and the card file register their classes when their units are linked.
    const bool dvig = FindFormClass(QStringLiteral("TDvigNNForm")) != nullptr;
    ActionDvigNN->setVisible(dvig);
    ActionDvigNN->setEnabled(dvig);
    const bool kart = FindFormClass(QStringLiteral("TCardsForm")) != nullptr;
    ActionKart->setVisible(kart);
    ActionKart->setEnabled(kart);
    // The rejected-series windows come with the registers.
    const bool search = FindFormClass(QStringLiteral("TSearchInBadSeriesForm")) != nullptr;
    ActionFindInBadSEries->setEnabled(search);
    const bool synonyms = FindFormClass(QStringLiteral("TSynonimsBrakForm")) != nullptr;
    ActionSynonimsBrak->setEnabled(synonyms);
    // The menu button stays usable as long as one of its two entries is.
    ToolButton4->setEnabled(search || synonyms);
}

void tR7RefGoodsForm::ActionSearchMNNExecute()
{
    try {
        TDataSet* t = Table();
        const TField* mnn = t && t->Active() && !t->IsEmpty() ? t->FindField(QStringLiteral("MNN")) : nullptr;
        if (!mnn || mnn->AsString().isEmpty())
            return;
        // The first window that offers the interface ends the search. If it is not opened, nothing
        // is passed on and no other window is tried.
        for (TForm* form : AllForms())
            if (auto* target = qobject_cast<IInterfaceSetMNN*>(form)) {
                if (target->IsOpened())
                    target->SetMNN(mnn->AsString());
                return;
            }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefGoodsForm::ActionFindInBadSEriesExecute()
{
    try {
        // Unlike the call in TableAfterScroll, this one is asked for by the user and passes true
        // for both flags and this form as the last argument.
        ShowSearchInBadSeriesWindow(true, true, QString(), CurrentGoodsID(), 0, this);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefGoodsForm::ActionSynonimsBrakExecute()
{
    try {
        // The registered factory shows the one synonyms window (ShowSynonimsBrak).
        if (TForm* synonyms = CreateRegisteredForm(QStringLiteral("TSynonimsBrakForm")))
            QMetaObject::invokeMethod(synonyms, "SetThisNN", Q_ARG(QString, QString::number(CurrentGoodsID())));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefGoodsForm::ActionDvigNNExecute()
{
    try {
        TForm* form = CreateRegisteredForm(QStringLiteral("TDvigNNForm"));
        if (!form)
            return;
        IInterfaceIDGoods* goods = nullptr;
        // Each interface is optional, so a window that lacks one simply does not receive that
        // value. The pointer is used only after the check has succeeded.
        if (SupportsInterfaceIDGoods(form, goods))
            goods->SetIDGoods(CurrentGoodsID());
        IInterfaceIDStorage* storage = nullptr;
        if (SupportsInterfaceIDStorage(form, storage))
            storage->SetIDStorage(StorageID());
        IInterfaceOpen* open = nullptr;
        // Goods and storage are already set at this point. With automatic opening switched off the
        // window waits with these values, and the hint tells the user to start it.
        if (AppIniFile().GetAutoOpenDvig()) {
            if (GetInterfaceOpen(form, open))
                open->Open(CurrentGoodsID(), StorageID());
        } else {
            CreateHint(QStringLiteral("Уточните параметры и нажмите кнопку \"открыть/обновить\""));
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefGoodsForm::ActionKartExecute()
{
    // The right is checked at the click, because UpdateForeignActions judges only by whether the
    // window class exists.
    if (!r7RefGoodsUnit::hasAccess(QStringLiteral("REPORTS:CARDS")) || CurrentGoodsID() == 0)
        return;
    try {
        TForm* form = CreateRegisteredForm(QStringLiteral("TCardsForm"));
        if (!form)
            return;
        IInterfaceIDGoods* goods = nullptr;
        if (SupportsInterfaceIDGoods(form, goods))
            goods->SetIDGoods(CurrentGoodsID());
        IInterfaceIDStorage* storage = nullptr;
        // With no storage chosen the window keeps the storage it has; Open below still receives 0.
        if (StorageID() != 0 && SupportsInterfaceIDStorage(form, storage))
            storage->SetIDStorage(StorageID());
        IInterfaceOpen* open = nullptr;
        if (GetInterfaceOpen(form, open))
            open->Open(CurrentGoodsID(), StorageID());
        form->show();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// ---- Group assignment ------------------------------------------------------------------------------------

void tR7RefGoodsForm::ToolButton5Click()
{
    // Owns the element for the length of the call, so it is freed on each way out.
    QObject holder;
    auto* groups = CreateRefElement<Tr7RefElementGoodsGroups>(&holder);
    // Ends without a change when the dialog is cancelled, and also when it is confirmed with no
    // group chosen.
    if (!groups->SelectDialog() || groups->IDInt() == 0)
        return;
    AssignGroup(groups->IDInt());
}

void tR7RefGoodsForm::AssignGroup(qint64 ID_GROUP)
{
    QList<qint64> goods;
    // The marked rows are used if there are any, otherwise the current one. Three marked rows give
    // three ids, and the current row is added only when none is marked.
    for (qint64 i = 0, n = GetMultiSelectIDCount(); i < n; ++i)
        goods << GetMultiSelectID(i).toLongLong();
    if (goods.isEmpty() && CurrentGoodsID() != 0)
        goods << CurrentGoodsID();
    if (goods.isEmpty())
        return;
    try {
        const TWaitCursor wait;
        AddGoodsToGroup(r7RefGoodsUnit::dataModule(), goods, ID_GROUP);
        // The rows are read again one by one, so the group columns show the change while the list
        // keeps its order and position.
        for (const qint64 id : goods)
            RefreshRecord(QString::number(id));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

// ---- Attributes typed into the grid -------------------------------------------------------------------

void SaveGoodsAttribute(TDM& Dm, qint64 ID_GOODS, const QVariant& ID_STORAGE, const QString& Column,
                        const QVariant& Value)
{
    // The column name becomes part of the statement's text, since a name cannot be bound as a
    // parameter. Only the names in this list get that far.
    static const QStringList columns{QStringLiteral("MIN_QUANTITY"), QStringLiteral("MIN_PRICE"),
                                     QStringLiteral("MAX_PRICE"),    QStringLiteral("MIN_LOT"),
                                     QStringLiteral("MIN_LOT_START"), QStringLiteral("ISREQUIRED"),
                                     QStringLiteral("BOX")};
    const QString column = Column.toUpper();
    if (!columns.contains(column))
        throw Exception(QStringLiteral("Поле ") + Column + QStringLiteral(" не редактируется"));
    // Only the one column is written, so the other attributes of an existing row keep their
    // values; if there is no row, one is added. A null storage addresses the row common to all
    // storages, which Firebird matches as null equal to null. "min_lot" gives
    // goods_attributes(id_goods,id_storage,MIN_LOT) with the three values bound in that order.
    Dm.ExecSQL(QStringLiteral("update or insert into goods_attributes(id_goods,id_storage,") + column + QStringLiteral(")")
                   + QStringLiteral(" values (:id_goods,:id_storage,:") + column + QStringLiteral(")")
                   + QStringLiteral(" matching(id_goods,id_storage)"),
               {ID_GOODS, ID_STORAGE, Value});
}

void tR7RefGoodsForm::ActionEditFieldExecute()
{
    const qint64 goods = CurrentGoodsID();
    TkmColumn* column = Grid->SelectedField();
    if (goods == 0 || !column || !Table()->FindField(column->FieldName()))
        return;
    const QString field = column->FieldName().toUpper();
    const bool forStorage = field.endsWith(QStringLiteral("_STORAGE"));
    // The suffix "_STORAGE" is 8 characters long: MIN_PRICE_STORAGE becomes MIN_PRICE for the
    // chosen storage, while plain MIN_PRICE is edited for all storages. BALANCE_STORAGE becomes
    // BALANCE, which no branch below accepts.
    const QString name = forStorage ? field.chopped(8) : field;
    // A storage column cannot be edited without a storage, since the value would have no row of
    // its own to go to.
    if (forStorage && StorageID() == 0)
        return;
    const TField* current = Table()->FindField(column->FieldName());
    const QRect cell = Grid->visualRect(Grid->currentIndex());
    QVariant value;
    int key = 0;
    static const QStringList numbers{QStringLiteral("MIN_QUANTITY"), QStringLiteral("MIN_PRICE"),
                                     QStringLiteral("MAX_PRICE"), QStringLiteral("MIN_LOT"),
                                     QStringLiteral("MIN_LOT_START")};
    if (numbers.contains(name)) {
        TGetVal1Form dialog(this);
        dialog.SetCoord(Grid->viewport(), cell, true, false);
        dialog.SetValue(current->AsFloat());
        dialog.seltext = true;
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        // The key that closed the editor is kept for the end of the method, where it decides
        // whether the grid moves on.
        key = dialog.LastKey();
        // An empty box stores null, so a value can be removed and not only set to 0. Prices are
        // rounded to two decimals, 12.347 to 12.35; quantities and lots to whole numbers, 2.6 to
        // 3.
        if (dialog.EditValue->text().trimmed().isEmpty())
            value = VarNull();
        else if (name.contains(QStringLiteral("PRICE")))
            value = qRound64(dialog.Value() * 100) / 100.0;
        else
            value = qRound64(dialog.Value());
    } else if (name == QStringLiteral("ISREQUIRED")) {
        TGetValCheckForm dialog(this);
        dialog.SetCoord(Grid->viewport(), cell, true, false);
        dialog.EditValue->setChecked(current->AsInteger() != 0);
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        key = dialog.LastKey();
        value = dialog.EditValue->isChecked() ? 1 : 0;
    } else if (name == QStringLiteral("BOX")) {
        TGetValStringForm dialog(this);
        dialog.SetCoord(Grid->viewport(), cell, true, false);
        dialog.Edit->setText(current->AsString());
        dialog.SelText = true;
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        key = dialog.LastKey();
        value = dialog.Edit->text().isEmpty() ? VarNull() : QVariant(dialog.Edit->text());
    } else {
        return;
    }
    try {
        // The null storage stands for the column without the suffix, matching the split into field
        // and name above.
        SaveGoodsAttribute(r7RefGoodsUnit::dataModule(), goods, forStorage ? QVariant(StorageID()) : VarNull(), name, value);
        RefreshRecord(QString::number(goods));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        // After a failed save the grid stays on the row, so the user sees which value was not
        // stored.
        return;
    }
    // Typing goes on in the next row.
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // The arrow key that ended the editing is passed on to the grid, which then moves one row
        // down or up in its usual way.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(Grid, &press);
    }
}

// ---- Pictures --------------------------------------------------------------------------------------------

void tR7RefGoodsForm::LoadImages()
{
    try {
        const qint64 goods = CurrentGoodsID();
        const QList<TGoodsImage> images =
            goods != 0 ? LoadGoodsImages(r7RefGoodsUnit::dataModule(), goods) : QList<TGoodsImage>();
        // The setting's value 0 selects loading through a temporary file; without a readable
        // setting the default 1 applies and no such file is asked for.
        const bool useTmpFile = r7RefGoodsUnit::sharedSetting([](TMyDBIniFile& ini) { return ini.GetLoadPictureType(); }, 1) == 0;
        QList<TGoodsImagePanel*> panels = ImagePanels();
        for (int n = 1; n <= images.size(); ++n) {
            const TGoodsImage& image = images[n - 1];
            // Existing panels are reused and only missing ones are made. With one panel and three
            // pictures, the first panel is filled again and panels 2 and 3 are created.
            TGoodsImagePanel* panel = n <= panels.size() ? panels[n - 1] : NewImagePanel(n);
            panel->ID = image.ID;
            panel->ID_GOODS = image.ID_GOODS;
            QImage picture;
            // An empty text means that the picture was loaded; otherwise the text is shown in its
            // place, so one unreadable picture does not hold up the others.
            const QString text = LoadGoodsImagePicture(image, picture, useTmpFile);
            if (text.isEmpty())
                panel->SetPicture(picture);
            else
                panel->SetText(text);
        }
        if (images.isEmpty()) {
            // The cleared ids make the delete and main actions refuse the placeholder, and tell
            // the splitter handler that nothing is loaded.
            PanelImage->ID = PanelImage->ID_GOODS = 0;
            PanelImage->SetText(QStringLiteral("Нет фото"));
        }
        // Removes panels left from goods with more pictures: after three pictures, goods with one
        // lose panels 2 and 3. The list is fetched anew so that it includes the panels just made.
        for (TGoodsImagePanel* panel : ImagePanels()) {
            if (panel != PanelImage && panel->Tag > images.size())
                delete panel;
        }
        LayoutImages();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при загрузке картинок в справочнике товаров"));
    }
}

void tR7RefGoodsForm::LayoutImages()
{
    const int width = PanelImages->width() - 2;
    if (width <= 0)
        return;
    const int top = 2;
    for (TGoodsImagePanel* panel : ImagePanels()) {
        // Each panel is a square as wide as the container allows, with gaps of 2. At a container
        // width of 202 the side is 200, panel 1 starts at y 2 and panel 2 at 204.
        panel->setGeometry(2, top + (width + 2) * (panel->Tag - 1), width, width);
        // Needed for new panels: a child widget added to a window already on screen stays hidden
        // until it is shown.
        panel->show();
    }
}

void tR7RefGoodsForm::ActionAddImageExecute()
{
    const qint64 goods = CurrentGoodsID();
    if (goods == 0) {
        CreateHintW(QStringLiteral("Таблица товаров не открыта или пуста"));
        return;
    }
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Выберите файл с фотографией:"));
    if (file.isEmpty())
        return;
    try {
        AddGoodsImage(r7RefGoodsUnit::dataModule(), goods, file);
        // Read again from the database, so the new picture appears in the position the query gives
        // it.
        LoadImages();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Не могу загрузить картинку"));
    }
}

void tR7RefGoodsForm::ActionDeleteImageExecute()
{
    try {
        if (!PopupImagePanel)
            throw Exception(QStringLiteral("Не найден компонент удаляемой картинки, обратитесь в техподдержку."));
        // The placeholder has ID 0 and no record behind it. The exceptions thrown here are caught
        // below and reach the user as hints.
        if (PopupImagePanel->ID == 0)
            throw Exception(QStringLiteral("Не указан ID записи, обратитесь в техподдержку"));
        if (GetConfirm(QStringLiteral("Удалить картинку из базы данных?")) != 1)
            return;
        DeleteGoodsImage(r7RefGoodsUnit::dataModule(), PopupImagePanel->ID);
        LoadImages();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefGoodsForm::ActionSetImageMainExecute()
{
    try {
        if (!PopupImagePanel || PopupImagePanel->ID == 0)
            throw Exception(QStringLiteral("Не указан ID записи"));
        // The goods id comes from the panel and not from the current row, so the mark goes to the
        // goods that the picture belongs to.
        SetGoodsImageMain(r7RefGoodsUnit::dataModule(), PopupImagePanel->ID, PopupImagePanel->ID_GOODS);
        LoadImages();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// ---- Settings ---------------------------------------------------------------------------------------------

void tR7RefGoodsForm::ReadGoodsSettings()
{
    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(metaObject()->className());
    BtnRestoreStorage->setChecked(ini.ReadBool(section, QStringLiteral("restorestorage"), false));
    // The saved storage is applied only if the user asked for it to be remembered; otherwise the
    // storage box stays as it is.
    if (BtnRestoreStorage->isChecked())
        SetStorageID(ini.ReadInt64(section, QStringLiteral("storage"), 0));
    BtnFiltOst->setChecked(ini.ReadBool(section, QStringLiteral("filtost"), false));
    const int filter = ini.ReadInteger(section, QStringLiteral("filterbalances"), 0);
    // An index outside the box, for instance from an edited settings file, falls back to all
    // balances.
    EditFiltOstat->setCurrentIndex(filter >= 0 && filter < EditFiltOstat->count() ? filter : 0);
    const int memo = ini.ReadInteger(section, QStringLiteral("thsplitter2"), 60);
    // The annotation gets its saved height and the grid the rest, but at least 100: a height of
    // 500 with the default 60 gives 440 and 60.
    Splitter2->setSizes({std::max(100, Splitter2->height() - memo), std::max(0, memo)});
    const int pictures = ini.ReadInteger(section, QStringLiteral("SplitterRight1"), 0);
    // The default 0 leaves the picture pane closed, so no pictures are read until the user opens
    // it.
    SplitterRight1->setSizes({std::max(100, SplitterRight1->width() - pictures), std::max(0, pictures)});
}

void tR7RefGoodsForm::WriteGoodsSettings()
{
    // The destructor calls this even if the controls were never made; there is then nothing to
    // save and the stored values stay as they are.
    if (!EditStorage)
        return;
    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(metaObject()->className());
    ini.WriteBool(section, QStringLiteral("restorestorage"), BtnRestoreStorage->isChecked());
    ini.WriteBool(section, QStringLiteral("filtost"), BtnFiltOst->isChecked());
    // Written whatever the state of the remember button, since ReadGoodsSettings checks that
    // button before using the value.
    ini.WriteInt64(section, QStringLiteral("storage"), StorageID());
    ini.WriteInteger(section, QStringLiteral("filterbalances"), EditFiltOstat->currentIndex());
    ini.WriteInteger(section, QStringLiteral("thsplitter2"), MemoInfo->height());
    // isHidden tells whether the pane itself was hidden. isVisible would also be false for a pane
    // in a closed window, and the width would be lost at each closing.
    ini.WriteInteger(section, QStringLiteral("SplitterRight1"), !PanelRight->isHidden() ? PanelRight->width() : 0);
}

// ---- Opening from documents ----------------------------------------------------------------------------

tR7RefGoodsForm* ShowRefGoodsForm(qint64 ID_STORAGE, QObject* Destination)
{
    if (!r7RefGoodsUnit::hasAccess(QStringLiteral("REF:GOODS"))) {
        CreateHintW(QStringLiteral("Нет доступа для данного рабочего места к справочнику товаров"), QStringLiteral(" "));
        return nullptr;
    }
    // One list window is reused by the documents, so a second call changes its storage and
    // destination instead of opening another.
    auto* form = FindFormByClass<tR7RefGoodsForm>();
    if (!form)
        form = CreateRefForm<tR7RefGoodsForm>(nullptr);
    if (form->StorageID() != ID_STORAGE)
        form->SetStorageID(ID_STORAGE);
    // Set before the form comes to the front, because the change of focus leads to
    // UpdateDestinationActions, which looks for this window first.
    form->Destination = Destination;
    BringFormToFront(form);
    // Setting the focus makes sense only for a grid that can take it, so a disabled or hidden one
    // is left alone.
    if (form->Grid->isEnabled() && form->Grid->isVisible())
        form->Grid->setFocus();
    return form;
}
