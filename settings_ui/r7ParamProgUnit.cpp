/*
 * Shows the registered settings pages as a tree built from their colon-separated captions and
 * makes a page only when a selection or a search needs it. Pages made stay in one stacked layout,
 * and saving, the check for changes and the notice before closing all go through that list.
 * FInFilterProc steers the search, which pumps events while it runs: it holds back tree selection
 * and closing, and turns a second press of the search button into a request to stop. A page's
 * values are noted when it is made and after a save, and closing compares against them.
 */
#include "settings_ui/r7ParamProgUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "shell/IniUnit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString formSection = QStringLiteral("Tr7ParamProgForm");
const QString splitterKey = QStringLiteral("splitter");
// The size the window is first given, and the base of its minimum size when the form saver holds
// no first size.
constexpr int designWidth = 934;
constexpr int designHeight = 561;
constexpr int leftDesignWidth = 289;
constexpr int leftMinWidth = 200;

// The property of a page holding its values as last saved.
const char* const paramPageSavedKey = "ostSavedValues";

// What a page's editors hold, in their order, for telling whether the user changed any.
QStringList paramPageValues(const QWidget* Page)
{
    // The values are compared by position, so a page that adds an editor after it was opened reads
    // as changed.
    QStringList out;
    for (const QWidget* w : Page->findChildren<QWidget*>()) {
        // A combo's inner line edit is skipped, as the combo gives its current text below. The
        // checks form one chain, so a widget adds at most one entry, and a kind not named here
        // adds none.
        if (auto* edit = qobject_cast<const QLineEdit*>(w); edit && !qobject_cast<const QComboBox*>(w->parentWidget()))
            out << edit->text();
        else if (auto* button = qobject_cast<const QAbstractButton*>(w); button && button->isCheckable())
            out << QString::number(button->isChecked());
        else if (auto* combo = qobject_cast<const QComboBox*>(w))
            out << combo->currentText();
        else if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            out << spin->text();
        else if (auto* text = qobject_cast<const QPlainTextEdit*>(w))
            out << text->toPlainText();
        else if (auto* rich = qobject_cast<const QTextEdit*>(w))
            out << rich->toPlainText();
    }
    return out;
}

QPointer<Tr7ParamProgForm>& instance()
{
    // A QPointer turns null by itself when the window is destroyed, so a caller of Instance() gets
    // either a live window or nullptr.
    static QPointer<Tr7ParamProgForm> form;
    return form;
}

// A level's text: trimmed of blanks and control characters.
QString trimLevel(const QString& S)
{
    // The comparison takes in every code up to the blank, so tabs and line breaks go too, while
    // blanks inside the text stay. A text of blanks alone ends with from == to and gives an empty
    // string.
    int from = 0;
    int to = int(S.size());
    while (from < to && S.at(from) <= u' ')
        ++from;
    while (to > from && S.at(to - 1) <= u' ')
        --to;
    return S.mid(from, to - from);
}

// A line of the bottom strip's legend.
QLabel* legend(const QString& Text, bool Underlined, const QString& Hint)
{
    // Made without a parent: adding it to the strip's layout hands it to the bottom panel.
    auto* label = new QLabel(Text);
    QFont font = label->font();
    font.setUnderline(Underlined);
    label->setFont(font);
    label->setToolTip(Hint);
    return label;
}

// The texts a search looks at in a page: captions of labels, buttons, check boxes, radio
// buttons and groups, and the items of lists.
bool pageHasText(const QWidget* Page, const QString& UpperText)
{
    // UpperText must already be upper case, as only the page's side is converted here: "форм"
    // typed by the user arrives as "ФОРМ" and matches "Форматы".
    const auto has = [&UpperText](const QString& S) { return S.toUpper().contains(UpperText); };
    for (const QObject* child : Page->findChildren<QObject*>()) {
        if (auto* label = qobject_cast<const QLabel*>(child)) {
            if (has(label->text()))
                return true;
        } else if (auto* button = qobject_cast<const QAbstractButton*>(child)) {
            if (has(button->text()))
                return true;
        } else if (auto* group = qobject_cast<const QGroupBox*>(child)) {
            if (has(group->title()))
                return true;
        } else if (auto* combo = qobject_cast<const QComboBox*>(child)) {
            for (int i = 0; i < combo->count(); ++i)
                if (has(combo->itemText(i)))
                    return true;
        }
    }
    return false;
}

// The list of a drop-down list is no grid of the page.
bool insideCombo(const QObject* View)
{
    // A combo's popup list is itself an item view and turns up among the page's children; its
    // chain of parents tells it apart at whatever depth it sits.
    for (const QObject* p = View->parent(); p; p = p->parent())
        if (qobject_cast<const QComboBox*>(p))
            return true;
    return false;
}

void expandAll(QTreeWidgetItem* Node)
{
    Node->setExpanded(true);
    for (int i = 0; i < Node->childCount(); ++i)
        expandAll(Node->child(i));
}

QString exceptionText()
{
    // Rethrows the exception being handled to learn its type, so this may be called only inside a
    // catch block. An exception of neither type leaves the function as it came.
    try {
        throw;
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

} // namespace

// ---- TEmptyFrame ---------------------------------------------------------------------------------

TEmptyFrame::TEmptyFrame(QWidget* Parent) : QFrame(Parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::NoFrame);
    layout->addWidget(panel);
}

// ---- The window ------------------------------------------------------------------------------------

Tr7ParamProgForm* Tr7ParamProgForm::Instance() { return instance().data(); }

// All parts and connections are made before FormCreate runs at the end: it sets the splitter,
// fills the tree and selects the first node, and that selection opens the first page through the
// signal connected here.
Tr7ParamProgForm::Tr7ParamProgForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("r7ParamProgForm"));
    SetCaption(QStringLiteral("Установки"));
    // An accepted close destroys the window, and its destructor then stores the width of the left
    // panel.
    setAttribute(Qt::WA_DeleteOnClose);
    SetPosition(poScreenCenter);
    resize(designWidth, designHeight);
    instance() = this;

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(6);
    Splitter1->setChildrenCollapsible(false);

    PanelLeft = new QWidget(Splitter1);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setMinimumWidth(leftMinWidth);
    auto* left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(5, 5, 5, 5);
    auto* filterRow = new QHBoxLayout;
    EditFilter = new QLineEdit(PanelLeft);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setToolTip(QStringLiteral("Поиск параметров (по части теста, допускается символ % или *)"));
    BtnFilter = new QPushButton(QStringLiteral(">>"), PanelLeft);
    BtnFilter->setObjectName(QStringLiteral("BtnFilter"));
    BtnFilter->setFixedWidth(30);
    BtnFilter->setToolTip(QStringLiteral("Запустить/Остановить поиск"));
    filterRow->addWidget(EditFilter, 1);
    filterRow->addWidget(BtnFilter);
    left->addLayout(filterRow);
    TreeView = new QTreeWidget(PanelLeft);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setIndentation(23);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setMouseTracking(true);
    left->addWidget(TreeView, 1);

    PanelAll = new QWidget(Splitter1);
    PanelAll->setObjectName(QStringLiteral("PanelAll"));
    auto* right = new QVBoxLayout(PanelAll);
    right->setContentsMargins(5, 5, 5, 5);
    LabPageName = new QLabel(QStringLiteral("Настройки программы"), PanelAll);
    LabPageName->setObjectName(QStringLiteral("LabPageName"));
    right->addWidget(LabPageName);
    auto* headerLine = new QFrame(PanelAll);
    headerLine->setFrameShape(QFrame::HLine);
    right->addWidget(headerLine);
    auto* pages = new QWidget(PanelAll);
    // OpenFrame and showFrame look this widget up by its name and cast its layout to
    // QStackedLayout, so the name and the layout's type must stay as they are.
    pages->setObjectName(QStringLiteral("Pages"));
    new QStackedLayout(pages);
    right->addWidget(pages, 1);
    auto* footLine = new QFrame(PanelAll);
    footLine->setFrameShape(QFrame::HLine);
    right->addWidget(footLine);

    Splitter1->addWidget(PanelLeft);
    Splitter1->addWidget(PanelAll);
    Splitter1->setStretchFactor(1, 1);
    main->addWidget(Splitter1, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("PanelBottom"));
    bottom->setFixedHeight(40);
    auto* strip = new QHBoxLayout(bottom);
    strip->addWidget(legend(QStringLiteral("Общие"), true,
                            QStringLiteral("Таким шрифтом выделяются настройки, являющиеся общими\n"
                                           "для всей базы данных, для каждого рабочего места в ее рамках.")));
    strip->addWidget(legend(QStringLiteral("Локальные"), false,
                            QStringLiteral("Таким шрифтом выделяются настройки, являющиеся\n"
                                           "локальными для каждого рабочего места.")));
    strip->addStretch(1);

    ActionSaveAndClose = new QAction(QStringLiteral("Принять"), this);
    ActionSaveAndClose->setObjectName(QStringLiteral("ActionSaveAndClose"));
    ActionSave = new QAction(QStringLiteral("Сохранить"), this);
    ActionSave->setObjectName(QStringLiteral("ActionSave"));
    ActionClose = new QAction(QStringLiteral("Выход"), this);
    ActionClose->setObjectName(QStringLiteral("ActionClose"));
    connect(ActionSaveAndClose, &QAction::triggered, this, [this] { ActionSaveAndCloseExecute(); });
    connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
    connect(ActionClose, &QAction::triggered, this, [this] { ActionCloseExecute(); });
    // A button only triggers its action, so the buttons and the Esc key share one path.
    auto button = [bottom, strip](const char* Name, const QString& Caption, QAction* Action) {
        auto* b = new QPushButton(Caption, bottom);
        b->setObjectName(QLatin1String(Name));
        QObject::connect(b, &QPushButton::clicked, Action, &QAction::trigger);
        strip->addWidget(b);
    };
    button("BtnSaveAndClose", QStringLiteral("Принять"), ActionSaveAndClose);
    button("BtnSave", QStringLiteral("Сохранить"), ActionSave);
    button("BtnCancel", QStringLiteral("Отмена"), ActionClose);
    main->addWidget(bottom);
    // Esc does what "Отмена" does: ActionClose sets FDiscard, so changed values are dropped
    // without a question.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, ActionClose, &QAction::trigger);

    // The grids' menu: its items take Ins and Del, so those keys neither add nor delete rows there.
    PopupMenuGrids = new QMenu(this);
    PopupMenuGrids->setObjectName(QStringLiteral("PopupMenuGrids"));
    for (const auto& [text, key] : {std::pair{QStringLiteral("Добавить"), Qt::Key_Insert},
                                    std::pair{QStringLiteral("Удалить"), Qt::Key_Delete}}) {
        QAction* a = PopupMenuGrids->addAction(text);
        a->setShortcut(QKeySequence(key));
        // With this context a key acts only while the view carrying the action has the focus;
        // OpenFrame adds these actions to the views of each new page.
        a->setShortcutContext(Qt::WidgetShortcut);
    }

    TimerFilter = new QTimer(this);
    TimerFilter->setObjectName(QStringLiteral("TimerFilter"));
    TimerFilter->setSingleShot(false);
    TimerFilter->setInterval(1000);
    connect(TimerFilter, &QTimer::timeout, this, [this] { TimerFilterTimer(); });
    connect(EditFilter, &QLineEdit::textChanged, this, [this] { EditFilterChange(); });
    connect(BtnFilter, &QPushButton::clicked, this, [this] { RunFilter(); });
    // Ignored while a search runs: RunFilter sets the current item itself and opens its page
    // afterwards, and a click in the tree meanwhile must not replace the blank page.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] {
        if (FInFilterProc == fsNoSearch)
            TreeViewChange();
    });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { FormConstrainedResize(); });

    // Closing waits for a search to end: a running one is asked to stop. A value typed and not
    // saved is asked about, however the window is closed, unless "Отмена" dropped it.
    OnCloseQuery = [this](QObject*, bool& CanClose) {
        CanClose = FInFilterProc == fsNoSearch;
        if (FInFilterProc == fsSearching)
            FInFilterProc = fsStopAsked;
        if (!CanClose || FDiscard || !PagesChanged())
            return;
        // Answer 1 writes the pages and lets the close go on, 5 keeps the window open, and another
        // answer closes without writing.
        const int answer = GetConfirm(QStringLiteral("Сохранить изменения в настройках?"), QStringLiteral("Отменить"));
        if (answer == 5)
            CanClose = false;
        else if (answer == 1)
            writeAll();
    };
    FormSaver = new TkmFormSaver(this);
    FormSaver->setObjectName(QStringLiteral("kmFormSaver1"));
    FormSaver->SetCheckMDI(true);
    FormSaver->SetDefaultSize(true);

    FormCreate();
}

Tr7ParamProgForm::~Tr7ParamProgForm()
{
    // The child widgets still exist here, as the base class deletes them only after this body, so
    // the width can be read.
    AppIniFile().WriteInteger(formSection, splitterKey, PanelLeft->width());
    // A window created later may have taken the slot; its entry is then left alone.
    if (instance() == this)
        instance() = nullptr;
}

void Tr7ParamProgForm::FormCreate()
{
    NeedReopen = false;
    FInFilterProc = fsNoSearch;
    FPanelLeftFirstWidth = leftDesignWidth;
    // The left width kept from the last time, with 289 as the default; the pages get the rest of
    // the design width, so 289 leaves 934 - 289 = 645.
    const int width = AppIniFile().ReadSplitter(formSection, splitterKey, leftDesignWidth, leftMinWidth, 0);
    Splitter1->setSizes({width, designWidth - width});

    TreeView->setUpdatesEnabled(false);
    TreeView->clear();
    for (const TParamsFramesRec& rec : ParamsFrames())
        AddCaptionPath(rec.Caption, nullptr);
    TreeView->setUpdatesEnabled(true);
    // Selecting the first node opens its page through currentItemChanged. An empty tree sends no
    // such signal, so the blank page is opened directly.
    if (TreeView->topLevelItemCount() > 0)
        TreeView->setCurrentItem(TreeView->topLevelItem(0));
    else
        OpenFrame(&TEmptyFrame::staticMetaObject, true);
}

// Handles one level per call and reuses a sibling with the same text: "Общие: Форматы" and then
// "Общие: Печать" give one "Общие" with two children. The comparison is exact, so a difference in
// case makes a second node.
void Tr7ParamProgForm::AddCaptionPath(const QString& Caption, QTreeWidgetItem* Parent)
{
    const int colon = int(Caption.indexOf(u':'));
    const QString level = trimLevel(colon < 0 ? Caption : Caption.left(colon));
    const QString rest = colon < 0 ? QString() : trimLevel(Caption.mid(colon + 1));
    QTreeWidgetItem* node = nullptr;
    const int count = Parent ? Parent->childCount() : TreeView->topLevelItemCount();
    for (int i = 0; i < count && !node; ++i) {
        QTreeWidgetItem* child = Parent ? Parent->child(i) : TreeView->topLevelItem(i);
        if (child->text(0) == level)
            node = child;
    }
    if (!node) {
        node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(TreeView);
        node->setText(0, level);
    }
    if (colon >= 0)
        AddCaptionPath(rest, node);
}

// Climbs from the node to its root and joins the levels with ": ". A registered caption must have
// exactly this form for FindFrameClass to match it.
QString Tr7ParamProgForm::GetNodePath(const QTreeWidgetItem* Node)
{
    QString path = Node->text(0);
    for (const QTreeWidgetItem* p = Node->parent(); p; p = p->parent())
        path = p->text(0) + QStringLiteral(": ") + path;
    return path;
}

QTreeWidgetItem* Tr7ParamProgForm::FindNode(const QString& Path) const
{
    // The iterator also visits collapsed and disabled nodes, so a path is found even when the last
    // search greyed it out.
    QTreeWidgetItemIterator it(TreeView);
    for (; *it; ++it)
        if (GetNodePath(*it) == NormalizeFrameCaption(Path))
            return *it;
    return nullptr;
}

// Gives nullptr for no node and for a level that only groups others: TreeViewChange then shows the
// blank page, and FilterNode goes by the caption and the children alone.
TCustomFrameClass Tr7ParamProgForm::FindFrameClass(const QTreeWidgetItem* Node) const
{
    if (!Node)
        return nullptr;
    const QString path = GetNodePath(Node);
    for (const TParamsFramesRec& rec : ParamsFrames())
        if (rec.Caption == path)
            return rec.FrameClass;
    return nullptr;
}

void Tr7ParamProgForm::TreeViewChange()
{
    TCustomFrameClass cls = FindFrameClass(TreeView->currentItem());
    OpenFrame(cls ? cls : &TEmptyFrame::staticMetaObject, true);
}

QList<QWidget*> Tr7ParamProgForm::Frames() const
{
    QList<QWidget*> result;
    // A page destroyed elsewhere leaves a null entry, which is passed over. The list returned is a
    // copy, so a page made while a caller loops over it does not disturb the loop.
    for (const QPointer<QWidget>& f : FFrames)
        if (f)
            result.append(f.data());
    return result;
}

QWidget* Tr7ParamProgForm::CurrentFrame() const { return FCurrent.data(); }

void Tr7ParamProgForm::showFrame(QWidget* Frame)
{
    auto* stack = static_cast<QStackedLayout*>(PanelAll->findChild<QWidget*>(QStringLiteral("Pages"))->layout());
    stack->setCurrentWidget(Frame);
    Frame->raise();
    FCurrent = Frame;
}

QWidget* Tr7ParamProgForm::OpenFrame(TCustomFrameClass FrameClass, bool Show)
{
    try {
        for (QWidget* frame : Frames()) {
            // Keeps one page per class, so nodes registered with the same class share it. An open
            // page of a derived class also answers a request for its base.
            if (frame->metaObject()->inherits(FrameClass)) {
                if (Show)
                    showFrame(frame);
                return frame;
            }
        }
        auto* pages = PanelAll->findChild<QWidget*>(QStringLiteral("Pages"));
        // The constructor is found through the meta-object, so a page class needs a Q_INVOKABLE
        // one taking a QWidget*. Without it the result is null, and the exception thrown below
        // ends as the error notice.
        QObject* made = FrameClass->newInstance(Q_ARG(QWidget*, pages));
        auto* frame = qobject_cast<QWidget*>(made);
        if (!frame) {
            delete made;
            throw Exception(QStringLiteral("Страница настроек %1 не создается").arg(QLatin1String(FrameClass->className())));
        }
        for (QAbstractItemView* view : frame->findChildren<QAbstractItemView*>()) {
            if (qobject_cast<QTreeWidget*>(view) || insideCombo(view))
                continue;
            if (auto* grid = qobject_cast<TkmDBGrid*>(view)) {
                // A grid that brings its own menu keeps it and gets neither the shared menu nor
                // its Ins and Del actions.
                if (grid->PopupMenu())
                    continue;
                grid->SetPopupMenu(PopupMenuGrids);
            }
            view->addActions(PopupMenuGrids->actions());
        }
        // The state PagesChanged compares with. It is taken right after construction, so a page
        // must fill its editors in its constructor: values loaded later would count as the user's
        // changes.
        frame->setProperty(paramPageSavedKey, paramPageValues(frame));
        FFrames.append(frame);
        static_cast<QStackedLayout*>(pages->layout())->addWidget(frame);
        // A page made for the search stays behind: the one shown before is put in front again.
        if (Show)
            showFrame(frame);
        else if (FCurrent)
            showFrame(FCurrent);
        return frame;
    } catch (...) {
        CreateHintE(exceptionText(), QStringLiteral("Ошибка при открытии параметров"));
        return nullptr;
    }
}

// ---- Saving and closing ------------------------------------------------------------------------------

void Tr7ParamProgForm::ActionSaveExecute() { save(); }

bool Tr7ParamProgForm::save()
{
    if (GetConfirm(QStringLiteral(" Сохранить изменения?")) != 1)
        return false;
    writeAll();
    return true;
}

// Asks nothing itself, as the close question calls it as well. The settings file is updated again
// after the pages and the grid options, so that what they wrote is taken in. The database steps
// need an open connection and are passed over without one.
void Tr7ParamProgForm::writeAll()
{
    TWaitCursor wait;
    AppIniFile().UpdateFile();
    if (TDM* dm = DM; dm && dm->FibDB() && dm->FibDB()->connected()) {
        dm->CheckTimerProperties();
        dm->Prices().UpdateGNVLS();
    }
    SaveAllFrames();
    WriteGlobalGridOptions(AppIniFile());
    AppIniFile().UpdateFile();
    if (NeedReopen) {
        CreateHintI(QStringLiteral("После смены некоторых параметров необходимо перезагрузить программу!"),
                    QStringLiteral("Внимание!"));
        ApplicationTerminate();
    }
    // Taken after the saving, so the close that follows in ActionSaveAndCloseExecute finds nothing
    // changed and does not ask a second time.
    for (QWidget* frame : Frames())
        frame->setProperty(paramPageSavedKey, paramPageValues(frame));
}

// Compares contents, not edits: a field changed from 5 to 6 and back to 5 counts as unchanged.
bool Tr7ParamProgForm::PagesChanged() const
{
    for (QWidget* frame : Frames())
        if (frame->property(paramPageSavedKey).toStringList() != paramPageValues(frame))
            return true;
    return false;
}

void Tr7ParamProgForm::SaveAllFrames()
{
    try {
        for (QWidget* frame : Frames()) {
            if (auto* save = qobject_cast<IInterfaceParamsSave*>(frame))
                save->Save();
            // Asked after the page's own Save, so the answer may depend on what was just saved.
            // One page saying yes is enough, and a later page does not clear the flag.
            if (auto* reopen = qobject_cast<IInterfaceParamsSaveNeedReopen*>(frame); reopen && reopen->NeedReopen())
                NeedReopen = true;
        }
    } catch (...) {
        CreateHintE(exceptionText(), QStringLiteral("Ошибка при сохранении параметров"));
    }
}

void Tr7ParamProgForm::ActionSaveAndCloseExecute()
{
    // A declined confirmation keeps the window open.
    if (save())
        close();
}

// FDiscard makes OnCloseQuery skip its question. When the close is refused, as during a search,
// the flag is taken back, so a later close from the title bar asks again.
void Tr7ParamProgForm::ActionCloseExecute()
{
    FDiscard = true;
    if (!close())
        FDiscard = false;
}

void Tr7ParamProgForm::closeEvent(QCloseEvent* e)
{
    // The base class settles first whether the window may close; the pages are told only of an
    // accepted close, so a refused one leaves them as they were.
    TForm::closeEvent(e);
    if (e->isAccepted())
        BeforeCloseAllFrames();
}

void Tr7ParamProgForm::BeforeCloseAllFrames()
{
    try {
        for (QWidget* frame : Frames())
            if (auto* before = qobject_cast<IInterfaceParamsBeforeClose*>(frame))
                before->DoBeforeClose();
    } catch (...) {
        CreateHintE(exceptionText(), QStringLiteral("Ошибка при закрытии страниц настроек"));
    }
}

// Raises the minimum width by as much as the left panel has grown, so the pages keep their room.
// With a first width of 934 and the panel dragged from 289 to 389, the minimum is 934 + 389 - 289
// = 1034.
void Tr7ParamProgForm::FormConstrainedResize()
{
    const int firstWidth = FormSaver->FirstWidth() > 0 ? FormSaver->FirstWidth() : designWidth;
    const int firstHeight = FormSaver->FirstHeight() > 0 ? FormSaver->FirstHeight() : designHeight;
    QSize minimum(qMax(0, firstWidth + PanelLeft->width() - FPanelLeftFirstWidth), firstHeight);
    // Never more than the room the window has (the MDI area, or the screen's work area), less its
    // frame: a wide left panel may not push the window off the screen.
    QSize room;
    if (QMdiSubWindow* sub = SubWindow(); sub && sub->mdiArea())
        room = sub->mdiArea()->viewport()->size();
    else if (const QScreen* s = screen())
        room = s->availableGeometry().size();
    // The minimum is for the client area, so the frame comes off the room: 1000 x 700 less a frame
    // of 16 x 39 leaves 984 x 661, and a minimum of 1034 x 561 becomes 984 x 561.
    if (room.isValid())
        minimum = minimum.boundedTo(room - (Frame()->frameGeometry().size() - size()));
    // Room smaller than the frame would give a negative size, which is raised to 0 here.
    setMinimumSize(minimum.expandedTo(QSize(0, 0)));
}

// ---- Search ------------------------------------------------------------------------------------------

void Tr7ParamProgForm::EditFilterChange()
{
    // Every change starts the second anew, so typing at 0, 0.4 and 0.8 s brings the search at 1.8
    // s.
    TimerFilter->stop();
    TimerFilter->start();
}

void Tr7ParamProgForm::TimerFilterTimer()
{
    // The timer repeats and the search pumps events: left running, it would fire during the
    // search, and RunFilter would take that as a request to stop.
    TimerFilter->stop();
    RunFilter();
}

// The button stays enabled while busy, as it is then the way to stop. The filter edit is disabled,
// so its text cannot be changed by typing during the search.
void Tr7ParamProgForm::SetFilterState(qint16 State)
{
    FInFilterProc = State;
    const bool busy = State != fsNoSearch;
    BtnFilter->setText(State == fsSearching ? QStringLiteral("X") : State == fsStopAsked ? QStringLiteral("..")
                                                                                           : QStringLiteral(">"));
    EditFilter->setEnabled(!busy);
    for (QWidget* w : {static_cast<QWidget*>(EditFilter), static_cast<QWidget*>(TreeView), PanelAll}) {
        if (busy)
            w->setCursor(Qt::WaitCursor);
        else
            w->unsetCursor();
    }
    // Shows the new state at once, but also delivers waiting clicks, so the state may already
    // differ when this returns.
    QCoreApplication::processEvents();
}

// One entry for three cases: idle starts a search, searching asks it to stop, and a stop already
// asked for is ignored. The nested call only sets the state; the outer one notices it and
// finishes.
void Tr7ParamProgForm::RunFilter()
{
    if (FInFilterProc == fsStopAsked)
        return;
    if (FInFilterProc == fsSearching) {
        SetFilterState(fsStopAsked);
        return;
    }
    // Events run during the search and could destroy the window, so members are used after the
    // loop only while this pointer is set.
    QPointer<Tr7ParamProgForm> self(this);
    try {
        SetFilterState(fsSearching);
        OpenFrame(&TEmptyFrame::staticMetaObject, true);
        repaint();
        const QString text = EditFilter->text().trimmed().toUpper();
        QTreeWidgetItem* first = nullptr;
        for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = TreeView->topLevelItem(i);
            if (FilterNode(root, text) && !first)
                first = root;
            QCoreApplication::processEvents();
            // After a stop the roots not yet reached keep their earlier state, and a match already
            // found is still opened below.
            if (!self || FInFilterProc == fsStopAsked)
                break;
        }
        if (!self)
            return;
        TreeView->viewport()->repaint();
        if (first) {
            // The tree's signal is ignored in this state, so the page is opened by the explicit
            // call below. That also covers a root that was current already, for which no signal
            // comes. With no match the blank page stays.
            TreeView->setCurrentItem(first);
            expandAll(first);
            TreeViewChange();
        }
    } catch (...) {
        if (self)
            ApplicationHandleCurrentException(this);
    }
    // Reached after a normal end, a stop and an exception alike; otherwise the tree would stay
    // unresponsive and the window could not be closed.
    if (self)
        SetFilterState(fsNoSearch);
}

// Disables a node unless it, its page or a node below it matches. For "ФОРМ", a child "Форматы"
// matches and so keeps its parent "Общие" enabled too. Text must be upper case.
bool Tr7ParamProgForm::FilterNode(QTreeWidgetItem* Node, const QString& Text)
{
    QCoreApplication::processEvents();
    if (FInFilterProc == fsStopAsked)
        return false;
    // An empty text matches every node, so searching for nothing enables the whole tree again.
    bool result = Text.isEmpty() || Node->text(0).toUpper().contains(Text);
    if (!result) {
        // The page is looked at only when the caption does not match, and is made hidden if
        // needed. Pages made this way count among Frames(), so a later save writes them too.
        if (TCustomFrameClass cls = FindFrameClass(Node))
            if (QWidget* page = OpenFrame(cls, false))
                result = pageHasText(page, Text);
    }
    for (int i = 0; i < Node->childCount(); ++i) {
        // The recursive call stands before the ||, so children are visited even when the result is
        // already true; the other way round they would keep the state of an earlier search.
        result = FilterNode(Node->child(i), Text) || result;
        // On a stop the node keeps its earlier state, as not all of its children have been
        // checked.
        if (FInFilterProc != fsSearching)
            return result;
    }
    Node->setDisabled(!result);
    return result;
}
