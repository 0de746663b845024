// The face and the memory of the grouping trees: standard handlers, pop-up menu, group-order
// dialog and the per-window store of checks, colours, widths and sorting.
#include "refbooks/TreeViewUtils.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "grid/GetGridColorsUnit.h"
#include "grid/SearchInListUnit.h"
#include "gui/Forms.h"
#include "refbooks/EditGroupsOrderUnit.h"
#include "services/kmIniUnit.h"

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

namespace {
// Draws column 0's static text after the node's text, one point smaller in the link colour, and
// radio buttons in place of check boxes.
class TTreeStaticTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base or radio drawing must come first, because it fills the cell's background; the
    // static text is painted over it. The static text is asked for under its own role, so the base
    // delegate never sees it and can't lay it out.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == 0 && index.data(RadioButtonRole).toBool())
            PaintRadio(painter, option, index);
        else
            QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != 0)
            return;
        const QString st = index.data(StaticTextRole).toString();
        if (st.isEmpty())
            return;
        // A copy is filled by initStyleOption because the option passed in has neither the node's
        // text nor its font. The width below must be measured with the font the name was really
        // drawn in, for example bold for a group.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        // The static text starts 6 pixels after the end of the name: a name 80 pixels wide puts it
        // 86 pixels from the left edge of the text area.
        const int used = opt.fontMetrics.horizontalAdvance(opt.text) + 6;
        QFont f = opt.font;
        // The lower bound keeps the size positive, which setPointSizeF requires: 9 points become
        // 8, while 1.5 points become 1 and not 0.5.
        f.setPointSizeF(std::max(1.0, f.pointSizeF() - 1));
        painter->save();
        painter->setFont(f);
        painter->setPen(opt.palette.color(QPalette::Link));
        painter->drawText(textRect.adjusted(used, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, st);
        painter->restore();
    }

private:
    // Draws in three layers: the row panel over the full cell, then the item's content shifted
    // right, then the button in the gap. The panel uses the unshifted option so that the selection
    // background also lies under the button.
    void PaintRadio(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        QStyleOptionButton radio;
        radio.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, w);
        // The state flags are cleared first because initStyleOption may already have set one of
        // them for the check box. A partly checked node is drawn as an empty button, since a radio
        // button here has two looks.
        radio.state = opt.state & ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        radio.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        radio.palette = opt.palette;
        // The item without its check box, the radio button where the box would be.
        QStyleOptionViewItem item = opt;
        // Without this flag the style would draw a check box of its own and reserve room for it.
        // The content starts on the first pixel after the button: if the button covers x 20 to 32,
        // the content begins at 33.
        item.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        item.rect.setLeft(radio.rect.right() + 1);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, w);
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, w);
    }
};

// The captions also serve as the keys of the menu: InitMenus finds existing items by them and
// TreeNSelectClick picks its action by them. Changing a text here keeps both in step, but two
// items must not share a caption.
const QString kTreeMenuCheckAll = QStringLiteral("Включить все");
const QString kTreeMenuUncheckAll = QStringLiteral("Отключить все");
const QString kTreeMenuInvert = QStringLiteral("Инвертировать выбор");
const QString kTreeMenuFind = QStringLiteral("Поиск");
const QString kTreeMenuExpand = QStringLiteral("Развернуть все");
const QString kTreeMenuCollapse = QStringLiteral("Свернуть все");
const QString kTreeMenuEditGroups = QStringLiteral("Редактировать группировки");

// The names that the colour picker gives its colours.
QString TreeColorName(TColor Color)
{
    // The table is built on the first call from a temporary colour box and kept for the life of
    // the process, so the first call must come from the GUI thread. Box items without data carry
    // no colour and are skipped.
    static QHash<TColor, QString> names;
    if (names.isEmpty()) {
        TGridColorBox box;
        for (int i = 0; i < box.count(); ++i)
            if (box.itemData(i).isValid())
                names.insert(TColor(box.itemData(i).toInt()), box.itemText(i));
    }
    // A colour the picker doesn't list is shown as its hexadecimal value, so pure red without a
    // name reads #ff0000.
    const auto it = names.constFind(Color);
    if (it != names.constEnd())
        return *it;
    const QColor c = TColorToQColor(Color);
    return c.name(QColor::HexRgb);
}

// Fills a slot only when it is free, so a handler set by the window, or by another helper, wins
// over the standard one. Handler is assigned directly because the slot's own operator= would reset
// Installer to nullptr and ClearTreeEvent could no longer recognise the owner.
template <class E, class F>
void InstallTreeEvent(E& Event, const void* Installer, F Handler)
{
    if (Event)
        return;
    Event.Handler = std::move(Handler);
    Event.Installer = Installer;
}

// Empties the slot only if this installer filled it. When a window assigns its own function over a
// standard one, operator= sets Installer to nullptr, so the window's handler survives this call.
template <class E>
void ClearTreeEvent(E& Event, const void* Installer)
{
    if (Event.Installer == Installer && Event.Handler) {
        Event.Handler = nullptr;
        Event.Installer = nullptr;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

void TTreeViewHelper::InitFull()
{
    // Sorting isn't set up here; a window that wants it calls InitSorting separately. The calls
    // can be repeated, because taken slots and existing menu items are left alone.
    InitGetTextFunc();
    InitPaintTextFunc();
    InitColumnClickFunc();
    InitProperties();
    InitMenus();
}

void TTreeViewHelper::InitGetTextFunc()
{
    InstallTreeEvent(FTree->OnGetText, this, [this](TVirtualStringTree*, TTreeNode* n, int c, bool st) {
        return TreeStdGetText(n, c, st);
    });
}

void TTreeViewHelper::InitPaintTextFunc()
{
    // This must be read before the install below, after which the slot is taken either way. A
    // window that paints its texts itself keeps its own delegate too.
    const bool own = !FTree->OnPaintText;
    InstallTreeEvent(FTree->OnPaintText, this,
                     [this](TVirtualStringTree*, TTreeNode* n, int c, TNodePaint& p) { TreeStdPaintText(n, c, p); });
    InstallTreeEvent(FTree->OnGetCursor, this,
                     [this](TVirtualStringTree*, TTreeNode* n, int c) { return TreeStdGetCursor(n, c); });
    // The type test stops a repeated call from stacking up further delegates, as the tree is their
    // parent and would hold them until it is destroyed.
    if (own && !dynamic_cast<TTreeStaticTextDelegate*>(FTree->itemDelegate()))
        FTree->setItemDelegate(new TTreeStaticTextDelegate(FTree));
}

void TTreeViewHelper::InitColumnClickFunc()
{
    InstallTreeEvent(FTree->OnColumnClick, this,
                     [this](TVirtualStringTree*, TTreeNode* n, int c) { TreeStdColumnClick(n, c); });
}

void TTreeViewHelper::InitProperties()
{
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setAllColumnsShowFocus(true);
    // Without tracking Qt reports mouse moves only while a button is held, and the hand cursor
    // over the colour column has to appear on plain hovering.
    FTree->setMouseTracking(true);
    // Qt then takes the height of one row for all of them, which speeds up large trees but
    // requires that no row needs to be taller than the rest.
    FTree->setUniformRowHeights(true);
    // Section 0 must exist before its resize mode can be set, hence the test for columns.
    if (FTree->columnCount() > 0 && FTree->header())
        FTree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
}

void TTreeViewHelper::InitMenus()
{
    // The menu and its request handler are created once; later calls go on to add missing items
    // and refresh the last one. The menu belongs to the tree, and the guarded pointer becomes null
    // if it is deleted, which is why the handler tests it.
    if (!FMenu) {
        FMenu = new QMenu(FTree);
        FTree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
            if (FMenu)
                FMenu->popup(FTree->viewport()->mapToGlobal(p));
        });
    }
    auto find = [this](const QString& caption) -> QAction* {
        for (QAction* a : FMenu->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    };
    // Adding a caption that is already in the menu does nothing, so calling InitMenus again
    // neither duplicates items nor connects them twice.
    auto add = [&](const QString& caption, auto handler, const QKeySequence& key = {}) {
        if (find(caption))
            return;
        QAction* a = FMenu->addAction(caption);
        if (!key.isEmpty()) {
            // A shortcut works through the widgets its action is attached to, so the action is
            // added to the tree as well as to the menu. The context limits Ctrl+F to the time when
            // the tree or one of its children has the focus.
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            FTree->addAction(a);
        }
        connect(a, &QAction::triggered, this, handler);
    };
    add(kTreeMenuCheckAll, [this] { TreeNSelectClick(kTreeMenuCheckAll); });
    add(kTreeMenuUncheckAll, [this] { TreeNSelectClick(kTreeMenuUncheckAll); });
    add(kTreeMenuInvert, [this] { TreeNSelectClick(kTreeMenuInvert); });
    add(kTreeMenuFind, [this] { ShowSearchInList(FTree); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    add(kTreeMenuExpand, [this] { FTree->expandAll(); });
    add(kTreeMenuCollapse, [this] { FTree->collapseAll(); });
    // An existing item follows the current value of AllowEditGroupsOrder, so the flag may change
    // between calls. If it is off from the start, the item isn't created at all.
    if (QAction* a = find(kTreeMenuEditGroups))
        a->setEnabled(AllowEditGroupsOrder);
    else if (AllowEditGroupsOrder)
        add(kTreeMenuEditGroups, [this] { EditGroupsOrder(); });
}

void TTreeViewHelper::InitSorting()
{
    InstallTreeEvent(FTree->OnCompareNodes, this, [this](TVirtualStringTree*, TTreeNode* a, TTreeNode* b, int c) {
        return TreeStdCompareNodes(a, b, c);
    });
    InstallTreeEvent(FTree->OnHeaderClick, this,
                     [this](TVirtualStringTree*, int c, Qt::MouseButton b) { TreeStdHeaderClick(c, b); });
    // The column is cleared while the direction is being loaded, and SetSortColumn comes last so
    // that it works with the handlers and the stored direction already in place. With nothing
    // stored, the present direction stays and no column is chosen.
    FTree->SortColumn = -1;
    TkmIniFile& ini = IniFile();
    const QString s = WindowSection();
    const int dir = ini.ReadInteger(s, QStringLiteral("treeorgsortdirection"),
                                    FTree->SortDirection == Qt::AscendingOrder ? 0 : 1);
    FTree->SortDirection = dir == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    FTree->SetSortColumn(ini.ReadInteger(s, QStringLiteral("treeorgsortcolumn"), -1));
}

void TTreeViewHelper::ClearEvents()
{
    if (!FTree)
        return;
    ClearTreeEvent(FTree->OnGetText, this);
    ClearTreeEvent(FTree->OnPaintText, this);
    ClearTreeEvent(FTree->OnGetCursor, this);
    ClearTreeEvent(FTree->OnColumnClick, this);
    ClearTreeEvent(FTree->OnCompareNodes, this);
    ClearTreeEvent(FTree->OnHeaderClick, this);
    // The view doesn't own its delegate and setItemDelegate doesn't delete the old one. It is
    // therefore remembered, replaced by a plain one and then deleted through the event loop, when
    // no paint call can still be using it.
    if (dynamic_cast<TTreeStaticTextDelegate*>(FTree->itemDelegate())) {
        QAbstractItemDelegate* own = FTree->itemDelegate();
        FTree->setItemDelegate(new QStyledItemDelegate(FTree));
        own->deleteLater();
    }
}

// ---------------------------------------------------------------------------------------------
// The standard handlers

QString TTreeViewHelper::TreeStdGetText(TTreeNode* Node, int Column, bool StaticText) const
{
    const NodeDataRec& d = Node->Data;
    // The node's own static text takes precedence: with 3 children and the text "new" the result
    // is "(3) new". Otherwise the code and the ID are shown here when they have no column of their
    // own, so a leaf with code A1 and ID 17 gives "A1 : 17".
    if (StaticText) {
        if (Column > 0)
            return QString();
        QString s;
        if (Node->childCount() > 0)
            s = u'(' + QString::number(Node->childCount()) + QStringLiteral(") ");
        if (!d.StaticText.isEmpty())
            return s + d.StaticText;
        if (CodeHeaderIndex() < 0 && !d.CODE.isEmpty())
            s = d.CODE;
        if (IDHeaderIndex() < 0 && d.ID != 0)
            s += (s.isEmpty() ? QString() : QStringLiteral(" : ")) + QString::number(d.ID);
        return s;
    }
    // Column 0 always shows the name. Returning here for negative columns as well means that an
    // index of -1, a header that wasn't found, can't match any comparison below.
    if (Column <= 0)
        return d.Name;
    auto dt = [](const QDateTime& v) { return v.isValid() ? QLocale::system().toString(v, QLocale::ShortFormat) : QString(); };
    if (Column == CodeHeaderIndex())
        return d.CODE;
    if (Column == CountHeaderIndex())
        return QString::number(d.Count);
    // An ID of 0 is the record's default and stands for no ID, so the cell stays empty instead of
    // showing a zero.
    if (Column == IDHeaderIndex())
        return d.ID ? QString::number(d.ID) : QString();
    if (Column == ID1HeaderIndex())
        return d.ID1 ? QString::number(d.ID1) : QString();
    if (Column == DTHeaderIndex())
        return dt(d.DT);
    if (Column == DT1HeaderIndex())
        return dt(d.DT1);
    if (Column == TXTHeaderIndex())
        return d.Txt;
    // The text names the font colour alone; the background colour is visible from the way
    // TreeStdPaintText fills this same cell.
    if (Column == ColorHeaderIndex())
        return d.FontColor == clNone ? QStringLiteral("не указан") : TreeColorName(d.FontColor);
    return QString();
}

void TTreeViewHelper::TreeStdPaintText(TTreeNode* Node, int Column, TNodePaint& Paint) const
{
    const NodeDataRec& d = Node->Data;
    // The chosen colours are shown in the colour column as a sample and don't affect the other
    // cells of the row. The early return also keeps this cell free of the group's bold type and
    // fill. The test for a negative column matters when the tree has no colour column, whose index
    // is then -1.
    if (Column >= 0 && Column == ColorHeaderIndex()) {
        Paint.FontColor = d.FontColor;
        Paint.Color = d.Color;
        return;
    }
    Paint.Bold = d.IsGroup;
    if (d.IsGroup && d.Isolated)
        Paint.Color = FTree ? FTree->BorderColor : clNone;
}

Qt::CursorShape TTreeViewHelper::TreeStdGetCursor(TTreeNode*, int Column) const
{
    // Column -1 must not count as a hit when the colour column is missing and its index is -1 too.
    return Column >= 0 && Column == ColorHeaderIndex() ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

int TTreeViewHelper::TreeStdCompareNodes(TTreeNode* Node1, TTreeNode* Node2, int Column) const
{
    const NodeDataRec& a = Node1->Data;
    const NodeDataRec& b = Node2->Data;
    auto cmpDT = [](const QDateTime& x, const QDateTime& y) {
        // An invalid date gets the smallest possible value, so empty dates come before all real
        // ones in ascending order and two empty ones are equal.
        const qint64 vx = x.isValid() ? x.toMSecsSinceEpoch() : LLONG_MIN, vy = y.isValid() ? y.toMSecsSinceEpoch() : LLONG_MIN;
        return vx < vy ? -1 : vx > vy ? 1 : 0;
    };
    if (Column == 0)
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive);
    // This has to stand before the header comparisons, as a missing header has the index -1 and
    // would otherwise match.
    if (Column < 0)
        return 0;
    // The values are compared instead of subtracted, since a difference could overflow.
    if (Column == CountHeaderIndex())
        return a.Count < b.Count ? -1 : a.Count > b.Count ? 1 : 0;
    if (Column == DTHeaderIndex())
        return cmpDT(a.DT, b.DT);
    if (Column == DT1HeaderIndex())
        return cmpDT(a.DT1, b.DT1);
    if (Column == TXTHeaderIndex())
        return QString::compare(a.Txt, b.Txt, Qt::CaseInsensitive);
    return 0;
}

void TTreeViewHelper::TreeStdHeaderClick(int Column, Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton)
        return;
    // A second click on the sorted column turns the direction round; a click on another column
    // keeps the direction in force. After column 2 has been switched to descending, a click on
    // column 0 sorts that descending too.
    if (Column == FTree->SortColumn)
        FTree->SortDirection = FTree->SortDirection == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    FTree->SetSortColumn(Column);
}

void TTreeViewHelper::TreeStdColumnClick(TTreeNode* Node, int Column)
{
    if (!Node || Column < 0 || Column != ColorHeaderIndex())
        return;
    TGetGridColorsForm dlg(FTree);
    dlg.ColorFont->SetSelected(Node->Data.FontColor);
    dlg.ColorBack->SetSelected(Node->Data.Color);
    // No colour is a choice of its own in the picker, so it is selected explicitly after the
    // general call.
    if (Node->Data.FontColor == clNone)
        dlg.ColorFont->SelectNone();
    if (Node->Data.Color == clNone)
        dlg.ColorBack->SelectNone();
    // The size must be final before the position is worked out from the dialog's width and height.
    dlg.adjustSize();
    const QRect cell = FTree->visualItemRect(Node);
    // The lower right corner of the clicked cell, in screen coordinates. The dialog's right edge
    // is lined up with it: a corner at x 900 and a width of 300 put the left edge at 600.
    const QPoint br = FTree->viewport()->mapToGlobal(
        QPoint(FTree->header()->sectionViewportPosition(Column) + FTree->header()->sectionSize(Column), cell.bottom()));
    const QRect screen = FTree->screen() ? FTree->screen()->geometry() : QRect(0, 0, 1024, 768);
    dlg.move(std::min(br.x() - dlg.width(), screen.width() - dlg.width()),
             std::min(br.y(), screen.height() - dlg.height()));
    if (ShowModal(&dlg) != QDialog::Accepted)
        return;
    // The colours change only in the node's record, which the tree doesn't watch, so the repaint
    // is requested by hand. They reach the store when SaveColorField runs.
    Node->Data.FontColor = dlg.ColorFont->Selected();
    Node->Data.Color = dlg.ColorBack->Selected();
    FTree->viewport()->update();
}

void TTreeViewHelper::TreeNSelectClick(const QString& Caption)
{
    if (!FTree)
        return;
    if (Caption == kTreeMenuCheckAll)
        SetCheckedAll(TmyCheckType::mctCheck);
    else if (Caption == kTreeMenuUncheckAll)
        SetCheckedAll(TmyCheckType::mctUncheck);
    else if (Caption == kTreeMenuInvert)
        SetCheckedAll(TmyCheckType::mctInvert);
    else
        return;
    // The window is told once with nullptr, meaning many nodes, after all checks are set. An
    // unknown caption has returned before this point and causes no notice.
    if (FTree->OnChecked)
        FTree->OnChecked(FTree, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Per-window memory

void TTreeViewHelper::SaveCheckedList()
{
    TkmIniFile& ini = IniFile();
    const QString section = WindowSection() + QStringLiteral(".CheckedItems");
    // The old section goes first, otherwise rows that are now unchecked or gone would keep their
    // stored checks.
    ini.EraseSection(section);
    const QHash<TTreeNode*, QString> keys = RowKeys(false);
    for (TTreeNode* n : FTree->AllNodes()) {
        // Group checks aren't stored, because RestoreCheckedList derives them from the rows below
        // them.
        if (n->Data.IsGroup || (n->CheckType != TCheckType::ctCheckBox && n->CheckType != TCheckType::ctRadioButton))
            continue;
        const Qt::CheckState st = TVirtualStringTree::CheckState(n);
        // Rows left out come back with DefaultCheckState. If that is Checked, an unchecked row is
        // remembered only with SaveFullCheckedList on, which writes its 0 as well. The numbers are
        // those of Qt::CheckState: 0 unchecked, 1 partly, 2 checked.
        if (st != Qt::Unchecked || SaveFullCheckedList)
            ini.WriteInteger(section, keys.value(n), int(st));
    }
}

void TTreeViewHelper::RestoreCheckedList()
{
    TStringList list;
    IniFile().ReadSectionValues(WindowSection() + QStringLiteral(".CheckedItems"), list);
    QHash<QString, QString> stored;
    // Keys are lower-cased here and at the lookup, so a difference in case doesn't lose a check.
    // If two keys become equal, the later one counts.
    for (int i = 0; i < list.Count(); ++i)
        stored.insert(list.Names(i).toLower(), list.ValueFromIndex(i));
    const QHash<TTreeNode*, QString> keys = RowKeys(false);
    // The update bracket keeps each single change from spreading to parents and children while the
    // rows are being set one by one.
    FTree->BeginUpdate();
    for (TTreeNode* n : FTree->AllNodes()) {
        if (n->Data.IsGroup || (n->CheckType != TCheckType::ctCheckBox && n->CheckType != TCheckType::ctRadioButton))
            continue;
        const auto it = stored.constFind(keys.value(n).toLower());
        FTree->SetCheckState(n, it == stored.constEnd() ? DefaultCheckState
                                                        : Qt::CheckState(it->trimmed().toInt()));
    }
    // Groups are worked out after all rows have their final state and still inside the bracket, so
    // that one pass is enough.
    CheckGroupChecking(FTree, nullptr);
    FTree->EndUpdate();
}

void TTreeViewHelper::SaveColorField()
{
    TkmIniFile& ini = IniFile();
    const QString bg = WindowSection() + QStringLiteral(".BGColors");
    const QString fg = WindowSection() + QStringLiteral(".FontColors");
    ini.EraseSection(bg);
    ini.EraseSection(fg);
    // Groups can have colours too, so their keys are requested as well. A node without a colour
    // isn't written; after the erasing above, its missing key means no colour.
    const QHash<TTreeNode*, QString> keys = RowKeys(true);
    for (TTreeNode* n : FTree->AllNodes()) {
        if (n->Data.FontColor != clNone)
            ini.WriteInteger(fg, keys.value(n), n->Data.FontColor);
        if (n->Data.Color != clNone)
            ini.WriteInteger(bg, keys.value(n), n->Data.Color);
    }
}

void TTreeViewHelper::RestoreColorField()
{
    TkmIniFile& ini = IniFile();
    const QString bg = WindowSection() + QStringLiteral(".BGColors");
    const QString fg = WindowSection() + QStringLiteral(".FontColors");
    if (!ini.SectionExists(bg) && !ini.SectionExists(fg))
        return;
    TStringList bgList, fgList;
    ini.ReadSectionValues(bg, bgList);
    ini.ReadSectionValues(fg, fgList);
    auto toHash = [](const TStringList& l) {
        QHash<QString, QString> h;
        for (int i = 0; i < l.Count(); ++i)
            h.insert(l.Names(i).toLower(), l.ValueFromIndex(i));
        return h;
    };
    const QHash<QString, QString> bgs = toHash(bgList), fgs = toHash(fgList);
    const QHash<TTreeNode*, QString> keys = RowKeys(true);
    for (TTreeNode* n : FTree->AllNodes()) {
        const QString key = keys.value(n).toLower();
        // A node without a stored key keeps the colour it has now, so this call adds colours but
        // doesn't clear any.
        if (bgs.contains(key))
            n->Data.Color = TColor(bgs.value(key).trimmed().toInt());
        if (fgs.contains(key))
            n->Data.FontColor = TColor(fgs.value(key).trimmed().toInt());
    }
    FTree->viewport()->update();
}

void TTreeViewHelper::SaveGrid()
{
    // A tree without a visible header has no widths set by the user, so the stored ones are left
    // as they are.
    if (!FTree || FTree->isHeaderHidden() || FTree->columnCount() == 0)
        return;
    TkmIniFile& ini = IniFile();
    for (int i = 0; i < FTree->columnCount(); ++i)
        ini.WriteInteger(ParamsSection(), QStringLiteral("Columns%1.width").arg(i), FTree->columnWidth(i));
}

void TTreeViewHelper::RestoreGrid()
{
    TkmIniFile& ini = IniFile();
    // The present width is the default, so a column without a stored value doesn't change.
    for (int i = 0; i < FTree->columnCount(); ++i)
        FTree->setColumnWidth(i, ini.ReadInteger(ParamsSection(), QStringLiteral("Columns%1.width").arg(i),
                                                  FTree->columnWidth(i)));
}

void TTreeViewHelper::SaveSorting()
{
    TkmIniFile& ini = IniFile();
    ini.WriteInteger(WindowSection(), QStringLiteral("treeorgsortcolumn"), FTree->SortColumn);
    ini.WriteInteger(WindowSection(), QStringLiteral("treeorgsortdirection"),
                     FTree->SortDirection == Qt::AscendingOrder ? 0 : 1);
}

// Needs no open window or tree, only their names, and yields key=state lines as SaveCheckedList
// wrote them. An unknown section leaves the list empty, because it is cleared first.
void TTreeViewHelper::GetCheckedListFromIni(const QString& OwnerFormName, const QString& TreeViewName, TStringList& List)
{
    List.Clear();
    IniFile().ReadSectionValues(OwnerFormName + u'.' + TreeViewName + QStringLiteral(".CheckedItems"), List);
}

QString TTreeViewHelper::GetCheckedNodesFromList(const TStringList& List)
{
    QStringList out;
    for (int i = 0; i < List.Count(); ++i) {
        const QString key = List.Names(i);
        // A key with a colon carries more than a bare ID and can't go into a comma-separated list
        // of IDs, so the whole call fails instead of returning part of the list.
        if (key.contains(u':'))
            throw Exception(QStringLiteral(
                "Ошибка обращения к изолируемому списку в GetCheckNodesFromList. Обратитесь в техподдержку!"));
        if (List.ValueFromIndex(i).trimmed() == QStringLiteral("2"))
            out.append(key);
    }
    return out.join(u',');
}

bool TTreeViewHelper::EditGroupsOrder()
{
    TEditGroupsOrderForm dlg(FTree);
    // Groups with an empty name are passed on as well, so that a position in this list is the same
    // as in Groups.
    QStringList names;
    for (const TGroupRec& g : Groups)
        names.append(g.Name);
    dlg.SetLevels(names, GroupsOrder);
    if (ShowModal(&dlg) != QDialog::Accepted)
        return false;
    // The new order must be set before it is saved and before GenerateList builds the tree again
    // from it. Cancelling leaves the order, the store and the tree untouched.
    GroupsOrder = dlg.CheckedOrder();
    SaveGroupsOrder();
    GenerateList();
    return true;
}
