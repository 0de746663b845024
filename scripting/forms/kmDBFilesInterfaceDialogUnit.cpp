/*
 * Shows the files kept inside the database as a tree of virtual folders and lets the user add,
 * copy, rename, delete, export or pick them. The store knows only flat names such as
 * "Reports\a.fr3"; InitRoot reads the list and AddFileNode builds the folder nodes from the name
 * parts, adding sizes, counts and dates up into the folders. Commands take their target from the
 * tree selection, call the store through DBFiles, and then either rebuild the tree or patch the
 * one node. The same form serves as a window of its own and, inside a QDialog made by
 * SelectDBFile, as a picker. Column widths, sorting and the last imported file are kept in one ini
 * section that both uses share.
 */
#include "scripting/forms/kmDBFilesInterfaceDialogUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/ToolBars.h"
#include "gui/ToolbarHelperUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmFormSaver.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <functional>

namespace {

// Result of the "no choice" button. It only has to differ from mrOk: SelectDBFile answers false
// with an empty name for it, just as for a cancel.
constexpr int mrNoChoice = 7;
const QString SettingsSection = QStringLiteral("TkmDBFilesInterfaceDialogForm");
// Case matters in Qt date formats: MM is the month, mm the minutes.
const QString DateFormat = QStringLiteral("dd/MM/yyyy hh:mm");
// Pixel widths in column order, used until the ini has its own. The column count 6 is also written
// out in the loops of FormCreate, FormDestroy and BuildControls and in setColumnCount, and the
// column numbers in TDBFileNode::data and operator<, so a new column has to be added in all of
// them.
const int DesignWidths[6] = {416, 145, 109, 103, 132, 128};

// Texts compared with only the letters a to z folded.
int compareAsciiNoCase(const QString& a, const QString& b)
{
    // Compares code units over the common length, then lets the shorter text come first: "ab"
    // against "ABC" is equal for two letters and gives -1. Cyrillic letters are not folded, so
    // names that differ only in the case of such letters count as different here.
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString sizeText(qint64 size) { return FormatFloat(QStringLiteral(",#.;;;"), double(size)); }

// An invalid date gives an empty cell, as for a new folder that has no files yet.
QString dateText(const QDateTime& dt) { return dt.isValid() && !dt.isNull() ? dt.toString(DateFormat) : QString(); }

// The part after the last "\" or ":", and the part before it.
qsizetype lastDelimiter(const QString& name)
{
    // With neither character present both searches give -1, so the result is -1 and mid(result +
    // 1) is the whole name. For "Reports\Sales:main.fr3" it is 13: the folder is "Reports\Sales"
    // and the last part "main.fr3".
    return qMax(name.lastIndexOf(u'\\'), name.lastIndexOf(u':'));
}

// A stored name that would leave the export folder: a part "..".
bool leavesFolder(const QString& name)
{
    // Both other separators are turned into "\" first, and whole parts are compared: "a:..\b"
    // splits into "a", "..", "b" and matches, while a name like "a..b" stays one part and does
    // not.
    const QStringList parts = QString(name).replace(u':', u'\\').replace(u'/', u'\\').split(u'\\');
    return parts.contains(QStringLiteral(".."));
}

// Column 0: the name, then for a folder the file count, one point smaller in the hot-light colour.
class TNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The standard cell is painted first and the count is drawn over it, to the right of the
        // name. The count comes from TDBFileNode::data under Qt::UserRole + 1, which is empty for
        // files, so their cells end here.
        QStyledItemDelegate::paint(painter, option, index);
        const QString extra = index.data(Qt::UserRole + 1).toString();
        if (extra.isEmpty())
            return;
        // The option handed to paint does not yet carry the text, icon and font of this row;
        // initStyleOption fills them into the copy, and both the text rectangle and the width of
        // the name are measured from it.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        const QStyle* style = w ? w->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        // The name's width in its own font, which is bold for a folder with children, plus a gap
        // of 8 pixels.
        const int used = opt.fontMetrics.horizontalAdvance(opt.text) + 8;
        QFont small = opt.font;
        small.setBold(false);
        // A font sized in pixels reports -1 points, and Qt accepts only sizes above zero, so the
        // result is held at 1 or more.
        small.setPointSizeF(qMax(1.0, small.pointSizeF() - 1));
        painter->save();
        painter->setFont(small);
        painter->setPen(opt.palette.color(QPalette::Link));
        painter->drawText(textRect.adjusted(used, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, extra);
        painter->restore();
    }
};

} // namespace

QString DBFileTypeName(const QString& FileName)
{
    // The extension is looked for only in the last name part, so a dot in a folder does not count:
    // "v1.2\readme" has no extension and gives an empty type. "a.tar.gz" gives "GZ", since an
    // extension without a case below is returned in capitals as it is.
    const QString base = FileName.mid(lastDelimiter(FileName) + 1);
    const qsizetype dot = base.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? base.mid(dot + 1).toUpper() : QString();
    if (ext == u"EXE")
        return QStringLiteral("Приложение");
    if (ext == u"QRS" || ext == u"QRSA")
        return QStringLiteral("Отчет QuickReport");
    if (ext == u"FRF" || ext == u"FR3")
        return QStringLiteral("Отчет FastReport");
    if (ext == u"XLS")
        return QStringLiteral("Отчет Excel");
    if (ext == u"PAS")
        return QStringLiteral("Скрипт PAS");
    return ext;
}

// ---- Nodes

QVariant TDBFileNode::data(int column, int role) const
{
    // The cell texts are made from Data each time the view asks, so totals that AddFileNode adds
    // to a folder later need no setText. Roles not handled here, such as the icon set by setIcon,
    // go to the base class.
    if (role == Qt::DisplayRole) {
        switch (column) {
        case 0:
            return Data.DisplayName;
        case 1:
            return Data.TypeName;
        case 2:
            return sizeText(Data.Filesize);
        case 3:
            return sizeText(Data.Realsize);
        case 4:
            return dateText(Data.DT);
        case 5:
            return dateText(Data.REGDT);
        default:
            return QVariant();
        }
    }
    // Read by TNameDelegate, not by Qt itself. The count covers files at every depth below the
    // folder, because AddFileNode raises it in all the ancestors.
    if (role == Qt::UserRole + 1 && column == 0 && !Data.IsFile)
        return QStringLiteral("файлов: ") + QString::number(Data.FilesCNT);
    // Only a folder that already has children is bold; one just made by ActionCreateDirExecute
    // stays plain until something is put in it.
    if (role == Qt::FontRole && column == 0 && childCount() > 0) {
        QFont bold = treeWidget() ? treeWidget()->font() : QFont();
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::TextAlignmentRole && (column == 2 || column == 3))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QTreeWidgetItem::data(column, role);
}

bool TDBFileNode::operator<(const QTreeWidgetItem& other) const
{
    // The cast relies on every item of the tree being a TDBFileNode; an item of another type must
    // not be added to it.
    const TFilePropREC& b = static_cast<const TDBFileNode&>(other).Data;
    const QTreeWidget* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : -1;
    if (column < 0)
        return false;
    // Qt sorts a descending column by "greater": folders first in both directions.
    if (Data.IsFile != b.IsFile) {
        // For descending order Qt asks whether the right item is less than the left one. To keep a
        // folder ahead of a file, "file < folder" must then be true, which is the reverse of the
        // ascending answer.
        const bool descending = tree->header()->sortIndicatorOrder() == Qt::DescendingOrder;
        return descending ? Data.IsFile : !Data.IsFile;
    }
    switch (column) {
    case 0:
        // The full names are compared rather than the shown ones; siblings share the same folder
        // part, so the last part decides.
        return compareAsciiNoCase(Data.Filename, b.Filename) < 0;
    case 1:
        return compareAsciiNoCase(Data.TypeName, b.TypeName) < 0;
    case 2:
        return Data.Filesize < b.Filesize;
    case 3:
        return Data.Realsize < b.Realsize;
    case 4:
        return Data.DT < b.DT;
    case 5:
        return Data.REGDT < b.REGDT;
    default:
        return false;
    }
}

// ---- The window

TkmDBFilesInterfaceDialogForm::TkmDBFilesInterfaceDialogForm(QWidget* Owner) : TkmDBFilesInterfaceDialogForm(Owner, false)
{
}

TkmDBFilesInterfaceDialogForm::TkmDBFilesInterfaceDialogForm(QWidget* Owner, bool AsDialog)
    : TForm(Owner), FIsDialog(AsDialog)
{
    // The standalone window frees itself when closed. In dialog mode the form belongs to the
    // QDialog of SelectDBFile, which still reads the selection after it has closed, so it must not
    // delete itself then.
    setObjectName(QStringLiteral("kmDBFilesInterfaceDialogForm"));
    SetCaption(QStringLiteral("Встроенный в базу каталог файлов"));
    if (!AsDialog)
        setAttribute(Qt::WA_DeleteOnClose);
    FormCreate();
}

TkmDBFilesInterfaceDialogForm::~TkmDBFilesInterfaceDialogForm()
{
    // The child widgets are still alive here, as the base class deletes them later, so the column
    // widths can be read from Tree.
    FormDestroy();
}

void TkmDBFilesInterfaceDialogForm::FormCreate()
{
    // Everything else needs the store, so its absence ends the construction. A constructor that
    // throws does not get its destructor run, so FormDestroy is not reached with Tree still unset.
    DBFiles = GetDBFilesInterface();
    if (!DBFiles)
        throw Exception(QStringLiteral("В приложении не найден интерфейс внутреннего хранения файлов\n"
                                       "Продолжение работы невозможно"));
    BuildControls();
    PanelBottom->setVisible(FIsDialog);
    resize(1000, 560);
    if (!FIsDialog) {
        FormSaver = new TkmFormSaver(this);
        FormSaver->setObjectName(QStringLiteral("kmFormSaver1"));
        FormSaver->SetCheckMDI(true);
    }
    new TToolbarHelper(ToolBar1);
    // Without an ini or saved values the tree is sorted by name, ascending. A direction of 0 means
    // ascending and anything else descending, matching the 0 and 1 that FormDestroy writes.
    int sortColumn = 0;
    int sortDirection = 0;
    if (TkmIniFile* ini = DefaultIniFile()) {
        for (int i = 0; i < 6; ++i)
            Tree->setColumnWidth(i, ini->ReadInteger(SettingsSection, QStringLiteral("treeviewwidth") + QString::number(i),
                                                     DesignWidths[i]));
        sortColumn = ini->ReadInteger(SettingsSection, QStringLiteral("treeviewsortcolumn"), 0);
        sortDirection = ini->ReadInteger(SettingsSection, QStringLiteral("treeviewsortdirection"), 0);
    }
    // The sorting must be set before InitRoot, which reads the current column and direction from
    // the tree and puts them back after filling it.
    Tree->sortByColumn(sortColumn, sortDirection == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    InitRoot(QString());
}

void TkmDBFilesInterfaceDialogForm::FormDestroy()
{
    // The window and the picker write the same keys, so the one destroyed last decides what the
    // next one opens with.
    if (TkmIniFile* ini = DefaultIniFile()) {
        for (int i = 0; i < 6; ++i)
            ini->WriteInteger(SettingsSection, QStringLiteral("treeviewwidth") + QString::number(i), Tree->columnWidth(i));
        ini->WriteInteger(SettingsSection, QStringLiteral("treeviewsortcolumn"), Tree->sortColumn());
        ini->WriteInteger(SettingsSection, QStringLiteral("treeviewsortdirection"),
                          Tree->header()->sortIndicatorOrder() == Qt::AscendingOrder ? 0 : 1);
    }
}

void TkmDBFilesInterfaceDialogForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new TToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    layout->addWidget(ToolBar1);

    // An action whose handler's exceptions reach the application's error handling.
    auto makeAction = [this](const char* name, const QString& caption, const QString& hint, QStyle::StandardPixmap icon,
                             std::function<void()> handler) {
        auto* a = new QAction(style()->standardIcon(icon), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        // The form is the context object, so the connection ends with it. The exception is caught
        // here because Qt does not support exceptions leaving a slot and passing through its event
        // loop.
        connect(a, &QAction::triggered, this, [this, handler] {
            try {
                handler();
            } catch (const std::exception& e) {
                ApplicationHandleException(this, e);
            }
        });
        return a;
    };
    // The empty name makes InitRoot go back to the node that is current now.
    ActionRefresh = makeAction("ActionRefresh", QStringLiteral("Обновить"),
                               QStringLiteral("Открыть/обновить данные. Несохраненные изменения будут утеряны."),
                               QStyle::SP_BrowserReload, [this] { InitRoot(QString()); });
    ActionCreateDir = makeAction("ActionCreateDir", QStringLiteral("Создать папку"),
                                 QStringLiteral("Создать новую папку (папки сохраняются только с вложенными в них файлами)"),
                                 QStyle::SP_FileDialogNewFolder, [this] { ActionCreateDirExecute(); });
    ActionAddFiles = makeAction("ActionAddFiles", QStringLiteral("Добавить файлы"), QStringLiteral("Добавить файлы в базу"),
                                QStyle::SP_FileIcon, [this] { ActionAddFilesExecute(); });
    ActionAddDir = makeAction("ActionAddDir", QStringLiteral("Добавить каталог"),
                              QStringLiteral("Добавить весь каталог в базу"), QStyle::SP_DirIcon,
                              [this] { ActionAddDirExecute(); });
    ActionCopy = makeAction("ActionCopy", QStringLiteral("Скопировать"), QStringLiteral("Скопировать файл"),
                            QStyle::SP_FileDialogDetailedView, [this] { ActionCopyExecute(); });
    ActionRename = makeAction("ActionRename", QStringLiteral("Переименовать"), QStringLiteral("Переименовать файл"),
                              QStyle::SP_FileDialogContentsView, [this] { ActionRenameExecute(); });
    ActionDeleteFiles = makeAction("ActionDeleteFiles", QStringLiteral("Удалить"),
                                   QStringLiteral("Удалить выделенные файлы из базы"), QStyle::SP_TrashIcon,
                                   [this] { ActionDeleteFilesExecute(); });
    ActionExport = makeAction("ActionExport", QStringLiteral("Экспорт"), QStringLiteral("Экспорт файлов из базы на диск"),
                              QStyle::SP_DialogSaveButton, [this] { ActionExportExecute(); });

    ToolBar1->addAction(ActionRefresh);
    ToolBar1->AddSeparator();
    // The list feeds both the toolbar and the context menu of the tree, which Qt builds from the
    // widget's own actions under ActionsContextMenu. Refresh is on the toolbar only.
    const QList<QAction*> commands = {ActionCreateDir, ActionAddFiles, ActionAddDir, ActionCopy,
                                      ActionRename,    ActionDeleteFiles, ActionExport};
    for (QAction* a : commands)
        ToolBar1->addAction(a);

    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setColumnCount(6);
    Tree->setHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Тип"), QStringLiteral("Размер"),
                           QStringLiteral("Размер реальный"), QStringLiteral("Дата файла"),
                           QStringLiteral("Дата фиксации в базе")});
    Tree->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    Tree->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    for (int i = 0; i < 6; ++i)
        Tree->setColumnWidth(i, DesignWidths[i]);
    Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tree->setRootIsDecorated(true);
    Tree->setUniformRowHeights(true);
    // A view does not take ownership of its delegate; having Tree as the parent frees it together
    // with the tree.
    Tree->setItemDelegateForColumn(0, new TNameDelegate(Tree));
    Tree->setSortingEnabled(true);
    Tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    Tree->addActions(commands);
    layout->addWidget(Tree, 1);
    // A double click picks a file in dialog mode only; on a folder it does nothing here and leaves
    // the tree's own opening and closing. FDialog is set by SelectDBFile after the constructor has
    // finished, hence the test for null.
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (FIsDialog && FDialog && item && static_cast<TDBFileNode*>(item)->Data.IsFile)
            FDialog->done(mrOk);
    });

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->addStretch(1);
    BtnSelect = new QPushButton(QStringLiteral("Выбор"), PanelBottom);
    BtnNoSelect = new QPushButton(QStringLiteral("Без выбора"), PanelBottom);
    BtnClose = new QPushButton(QStringLiteral("Закрыть"), PanelBottom);
    bottom->addWidget(BtnSelect);
    bottom->addWidget(BtnNoSelect);
    bottom->addWidget(BtnClose);
    layout->addWidget(PanelBottom);
    connect(BtnSelect, &QPushButton::clicked, this, [this] { if (FDialog) FDialog->done(mrOk); });
    connect(BtnNoSelect, &QPushButton::clicked, this, [this] { if (FDialog) FDialog->done(mrNoChoice); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { if (FDialog) FDialog->done(mrCancel); });
}

void TkmDBFilesInterfaceDialogForm::InitRoot(const QString& CurrentFilename)
{
    // The name is copied before the tree is cleared, as the node it is read from is deleted with
    // it. A name is kept rather than a pointer so that the entry can be found again among the new
    // nodes.
    QString current = CurrentFilename;
    if (current.isEmpty()) {
        if (auto* focused = static_cast<TDBFileNode*>(Tree->currentItem()))
            current = focused->Data.Filename;
    }
    Tree->setUpdatesEnabled(false);
    const int sortColumn = Tree->sortColumn();
    const Qt::SortOrder sortOrder = Tree->header()->sortIndicatorOrder();
    // Sorting stays off during the filling: AddFileNode puts a node into the tree before its sizes
    // and dates are known, so a live sort would place it by empty values and repeat the work for
    // each file.
    Tree->setSortingEnabled(false);
    Tree->clear();
    // The hash points into the nodes just deleted and has to be emptied with the tree, or
    // AddFileNode would return dead nodes. The hashes of the subfolders go with their nodes.
    FTopByName.clear();
    // The icon list and the extension cache, which GetFileIconIndex receives together, are emptied
    // together. The folder icon must be the first one added, because AddFileNode uses index 0 for
    // folders.
    FImages.clear();
    FCacheExt.Clear();
    FImages.append(QFileIconProvider().icon(QFileIconProvider::Folder));
    try {
        const TWaitCursor wait;
        const DBFileInfoARR files = DBFiles->DbFileList(QString());
        // Folders arise only from the names of stored files, so a folder created by hand that
        // received no file is gone after this.
        for (const TDBFileInfoREC& info : files)
            AddFileNode(info.Filename, true, &info);
    } catch (...) {
        // Sorting and repainting are switched back on before the exception goes on; otherwise the
        // tree would stay frozen. The nodes added up to then remain.
        Tree->setSortingEnabled(true);
        Tree->sortByColumn(sortColumn, sortOrder);
        Tree->setUpdatesEnabled(true);
        throw;
    }
    Tree->setSortingEnabled(true);
    Tree->sortByColumn(sortColumn, sortOrder);
    Tree->setUpdatesEnabled(true);
    // When the entry no longer exists, FindNode gives null and FocusNode ignores it, so nothing is
    // selected.
    if (!current.isEmpty())
        FocusNode(FindNode(current));
}

TDBFileNode* TkmDBFilesInterfaceDialogForm::FindNode(const QString& FileName) const
{
    // Walks all nodes in tree order, closed folders included, and returns the first match. Unlike
    // the exact keys in AddFileNode, the Latin letters may differ in case.
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        auto* node = static_cast<TDBFileNode*>(*it);
        if (compareAsciiNoCase(node->Data.Filename, FileName) == 0)
            return node;
    }
    return nullptr;
}

TDBFileNode* TkmDBFilesInterfaceDialogForm::AddFileNode(const QString& Name, bool IsFile, const TDBFileInfoREC* Info)
{
    if (Name.isEmpty())
        return nullptr;
    // The parents are made first by recursion: "A\B\c.txt" asks for "A\B", which asks for "A",
    // which has no delimiter and becomes a top item. With the delimiter at position 0 there is no
    // folder name before it, so the node is a top item too.
    const qsizetype cut = lastDelimiter(Name);
    TDBFileNode* parent = cut > 0 ? AddFileNode(Name.left(cut), false) : nullptr;
    // Each level has its own hash, keyed by the full name in its exact spelling. A name already
    // present returns its node unchanged and ignores Info, so its size is not added to the folders
    // a second time.
    QHash<QString, TDBFileNode*>& siblings = parent ? parent->ChildByName : FTopByName;
    if (TDBFileNode* existing = siblings.value(Name))
        return existing;

    auto* node = new TDBFileNode;
    node->Data.Filename = Name;
    node->Data.DisplayName = Name.mid(cut + 1);
    node->Data.IsFile = IsFile;
    siblings.insert(Name, node);
    if (parent)
        parent->addChild(node);
    else
        Tree->addTopLevelItem(node);
    if (!IsFile) {
        node->Data.TypeName = QStringLiteral("Виртуальная папка");
        node->Data.ImageIndex = 0;
        node->setIcon(0, FImages.value(0));
        return node;
    }
    node->Data.TypeName = DBFileTypeName(Name);
    node->Data.ImageIndex = GetFileIconIndex(node->Data.DisplayName, FImages, FCacheExt);
    node->setIcon(0, FImages.value(node->Data.ImageIndex));
    // InitRoot passes the record it already has from the list; ActionRenameExecute passes none,
    // and the values are then asked from the store one by one.
    if (Info) {
        node->Data.Filesize = Info->FileSize;
        node->Data.Realsize = Info->RealSize;
        node->Data.DT = Info->DT;
        node->Data.REGDT = Info->REGDT;
    } else {
        node->Data.Filesize = DBFiles->DBFileSize(Name);
        node->Data.Realsize = DBFiles->DBFileRealSize(Name);
        node->Data.DT = DBFiles->DBFileDT(Name);
        node->Data.REGDT = DBFiles->DBFileREGDT(Name);
    }
    // Each new file is added to all the folders above it. Files of 100 and 50 bytes in "A\B" give
    // both "B" and "A" a size of 150 and a count of 2, with the latest of the dates. A new folder
    // has no valid date yet, so it takes the first one offered.
    for (auto* up = static_cast<TDBFileNode*>(node->parent()); up; up = static_cast<TDBFileNode*>(up->parent())) {
        up->Data.Filesize += node->Data.Filesize;
        up->Data.Realsize += node->Data.Realsize;
        ++up->Data.FilesCNT;
        if (node->Data.DT > up->Data.DT || !up->Data.DT.isValid())
            up->Data.DT = node->Data.DT;
        if (node->Data.REGDT > up->Data.REGDT || !up->Data.REGDT.isValid())
            up->Data.REGDT = node->Data.REGDT;
    }
    return node;
}

void TkmDBFilesInterfaceDialogForm::CollectNodeFiles(QTreeWidgetItem* Node, QStringList& List) const
{
    auto* node = static_cast<TDBFileNode*>(Node);
    if (!node)
        return;
    // A folder is replaced by the files at every depth below it; an empty one adds nothing. When a
    // folder and a file inside it are both selected, that file enters the list twice.
    if (node->Data.IsFile) {
        List.append(node->Data.Filename);
        return;
    }
    for (int i = 0; i < node->childCount(); ++i)
        CollectNodeFiles(node->child(i), List);
}

TDBFileNode* TkmDBFilesInterfaceDialogForm::SelectedNode() const
{
    const QList<QTreeWidgetItem*> selected = Tree->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // The first selected in tree order.
    for (QTreeWidgetItemIterator it(Tree, QTreeWidgetItemIterator::Selected); *it; ++it)
        return static_cast<TDBFileNode*>(*it);
    return static_cast<TDBFileNode*>(selected.first());
}

QString TkmDBFilesInterfaceDialogForm::TargetFolder() const
{
    // A selected folder is the target itself, a selected file stands for the folder it lies in,
    // and no selection or a top-level file gives the root. The result is empty or ends in "\", so
    // callers can append a name directly: with "Reports\a.fr3" selected it is "Reports\".
    TDBFileNode* node = SelectedNode();
    QString target;
    if (node)
        target = node->Data.IsFile ? (node->parent() ? static_cast<TDBFileNode*>(node->parent())->Data.Filename : QString())
                                   : node->Data.Filename;
    if (!target.isEmpty())
        target += u'\\';
    return target;
}

void TkmDBFilesInterfaceDialogForm::FocusNode(QTreeWidgetItem* Node)
{
    if (!Node)
        return;
    // The old selection is dropped first, because the commands work on the selected nodes and not
    // on the current one.
    Tree->clearSelection();
    Tree->setCurrentItem(Node);
    Node->setSelected(true);
    Tree->scrollToItem(Node);
}

QString TkmDBFilesInterfaceDialogForm::LastLoadedFile() const
{
    TkmIniFile* ini = DefaultIniFile();
    return ini ? ini->ReadString(SettingsSection, QStringLiteral("LastLoadedFile"), QString()) : QString();
}

void TkmDBFilesInterfaceDialogForm::SetLastLoadedFile(const QString& FileName)
{
    if (TkmIniFile* ini = DefaultIniFile())
        ini->WriteString(SettingsSection, QStringLiteral("LastLoadedFile"), FileName);
}

QString TkmDBFilesInterfaceDialogForm::ChooseFolder(const QString& Title, const QString& Start)
{
    QFileDialog dialog(this, Title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!Start.isEmpty())
        dialog.setDirectory(Start);
    // An empty result means that no folder was chosen, and the callers stop on it.
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// ---- Commands

void TkmDBFilesInterfaceDialogForm::ActionCreateDirExecute()
{
    QString name;
    if (!QueryString(name, QStringLiteral("Укажите имя виртуальной папки")) || name.isEmpty())
        return;
    // The folder exists in the tree only and nothing is written to the store. It is focused so
    // that the add commands, which ask TargetFolder, put their files into it. A name containing
    // "\" creates the nested folders as well.
    FocusNode(AddFileNode(TargetFolder() + name, false));
}

void TkmDBFilesInterfaceDialogForm::ActionAddFilesExecute()
{
    QFileDialog dialog(this, QStringLiteral("Добавить файлы в базу"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QString last = LastLoadedFile();
    if (!last.isEmpty())
        dialog.setDirectory(QFileInfo(last).absolutePath());
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return;
    const QString target = TargetFolder();
    QString lastStored;
    {
        // The block ends the wait object's life before the tree is rebuilt and the final message
        // is shown.
        TMyWait wait(QStringLiteral("Идет копирование файлов в базу"), nullptr, nullptr, true);
        wait.SetProgressBarMax(int(chosen.size()));
        for (const QString& file : chosen) {
            if (QFileInfo::exists(file)) {
                // Only the file's own name is kept, so files land directly in the target folder.
                // lastStored stays empty when none of the files exists, and the tree is then not
                // rebuilt.
                lastStored = target + QFileInfo(file).fileName();
                DBFiles->DBFileFromFile(lastStored, file, ptZLib);
            } else {
                CreateHintW(QStringLiteral("Файл \"") + file + QStringLiteral("\" не найден"));
            }
            wait.IncProgress();
            if (wait.CheckStop()) {
                CreateHintW(QStringLiteral("Операция остановлена пользователем"));
                return;
            }
        }
    }
    SetLastLoadedFile(chosen.constLast());
    if (!lastStored.isEmpty())
        InitRoot(DBFiles->DBFileCheckName(lastStored));
    CreateHint(QStringLiteral("Операция копирования файлов в базу завершена. Скопировано файлов: ")
               + QString::number(chosen.size()));
}

void TkmDBFilesInterfaceDialogForm::ActionAddDirExecute()
{
    const QString last = LastLoadedFile();
    const QString folder = ChooseFolder(QStringLiteral("Укажите каталог с файлами"),
                                        last.isEmpty() ? QString() : QFileInfo(last).absolutePath());
    if (folder.isEmpty())
        return;
    bool createFolder = true;
    if (!GetDBFilesImportParams(createFolder))
        return;
    TStringList files;
    GetFileList(folder, &files, QString(), false, true);
    // With "Reports" selected, a chosen folder "Forms" and the folder option on, the target is
    // "Reports\Forms\", and "sub/a.pas" is stored as "Reports\Forms\sub\a.pas". With the option
    // off it would be "Reports\sub\a.pas".
    const QString target = TargetFolder() + (createFolder ? QDir(folder).dirName() + u'\\' : QString());
    QString lastStored, lastLocal;
    {
        TMyWait wait(QStringLiteral("Идет импорт каталога"), nullptr, nullptr, true);
        wait.SetProgressBarMax(files.Count());
        for (int i = 0; i < files.Count(); ++i) {
            // A copy is needed since replace changes the string in place, and the local path must
            // be formed before that, while the name still has the "/" of the disk.
            QString relative = files[i];
            lastLocal = QDir(folder).filePath(relative);
            lastStored = target + relative.replace(u'/', u'\\');
            DBFiles->DBFileFromFile(lastStored, lastLocal, ptZLib);
            wait.IncProgress();
            if (wait.CheckStop()) {
                CreateHintW(QStringLiteral("Операция остановлена пользователем"));
                return;
            }
        }
    }
    // An empty folder leaves lastLocal empty, and the path remembered from an earlier import is
    // kept.
    if (!lastLocal.isEmpty())
        SetLastLoadedFile(lastLocal);
    InitRoot(lastStored.isEmpty() ? QString() : DBFiles->DBFileCheckName(lastStored));
    CreateHint(QStringLiteral("Операция завершена. Добавлено файлов: ") + QString::number(files.Count()));
}

void TkmDBFilesInterfaceDialogForm::ActionCopyExecute()
{
    TDBFileNode* node = SelectedNode();
    if (!node) {
        CreateHintW(QStringLiteral("Необходимо выделить копируемый файл"));
        return;
    }
    if (!node->Data.IsFile) {
        CreateHintW(QStringLiteral("Выделяемый объект должен быть файлом."));
        return;
    }
    const QString source = node->Data.Filename;
    QString name = source;
    if (!QueryString(name, QStringLiteral("Укажите имя нового файла:")))
        return;
    // The name is passed through the store's check first, so that the comparison, the existence
    // test, the copy and the search in the tree all use the same spelling. The toUpper comparison
    // folds Cyrillic letters too, which compareAsciiNoCase does not.
    name = DBFiles->DBFileCheckName(name);
    // Any spelling of the source's own name is the source.
    if (name.toUpper() == source.toUpper()) {
        CreateHintW(QStringLiteral("Нельзя копировать файл в самого себя"));
        return;
    }
    if (DBFiles->DBFileExists(name)
        && GetConfirm(QStringLiteral("Файл с именем ") + name + QStringLiteral(" уже существует в базе. Заменить данным?")) != mrOk)
        return;
    DBFiles->DBFileCopy(source, name, true);
    InitRoot(name);
}

void TkmDBFilesInterfaceDialogForm::ActionRenameExecute()
{
    TDBFileNode* node = SelectedNode();
    if (!node) {
        CreateHintW(QStringLiteral("Необходимо выделить переименовываемый файл"));
        return;
    }
    if (!node->Data.IsFile) {
        CreateHintW(QStringLiteral("Выделяемый объект должен быть файлом. Каталоги являются виртуальными. Перенести файл "
                                   "в другой каталог можно, если сменить каталог в полном имени файла"));
        return;
    }
    QString name = node->Data.Filename;
    if (!QueryString(name, QStringLiteral("Укажите новое имя файла")) || name.isEmpty())
        return;
    name = DBFiles->DBFileCheckName(name);
    if (DBFiles->DBFileExists(name)) {
        CreateHintW(QStringLiteral("Файл с именем \"") + name + QStringLiteral("\" существует"));
        return;
    }
    // The store is changed first: if it throws, the tree still shows the old name, which is still
    // the stored one.
    DBFiles->DBFileRename(node->Data.Filename, name);
    // The node has to leave its hash before it is deleted, while its name can still be read;
    // otherwise a later AddFileNode for the old name would return a dead pointer.
    auto* parent = static_cast<TDBFileNode*>(node->parent());
    (parent ? parent->ChildByName : FTopByName).remove(node->Data.Filename);
    delete node;
    // The new name may lie in another folder, so the node is built anew, with any folders it
    // needs, rather than retitled. A folder left without files stays visible until the next
    // refresh.
    FocusNode(AddFileNode(name, true));
}

void TkmDBFilesInterfaceDialogForm::ActionDeleteFilesExecute()
{
    if (GetConfirm(QStringLiteral("Удалить выделенные файлы?")) != mrOk)
        return;
    QStringList list;
    {
        TMyWait wait(QStringLiteral("Идет удаление файлов из базы"), nullptr, nullptr, true);
        // The names are gathered before anything is deleted.
        for (QTreeWidgetItemIterator it(Tree, QTreeWidgetItemIterator::Selected); *it; ++it)
            CollectNodeFiles(*it, list);
        wait.SetProgressBarMax(int(list.size()));
        for (const QString& name : std::as_const(list)) {
            // A file selected together with its folder is listed twice; the second time it is
            // already gone and is passed over.
            if (DBFiles->DBFileExists(name))
                DBFiles->DBFileDelete(name);
            wait.IncProgress();
            if (wait.CheckStop()) {
                CreateHintW(QStringLiteral("Операция прервана пользователем"));
                return;
            }
        }
    }
    InitRoot(QString());
    CreateHint(QStringLiteral("Операция завершена, удалено файлов: ") + QString::number(list.size()));
}

void TkmDBFilesInterfaceDialogForm::ActionExportExecute()
{
    if (Tree->selectedItems().isEmpty()) {
        CreateHintW(QStringLiteral("Необходимо выбрать файлы или каталоги"));
        return;
    }
    const QString folder = ChooseFolder(QStringLiteral("Укажите каталог для экспорта:"), QString());
    if (folder.isEmpty())
        return;
    TMyWait wait(QStringLiteral("Идет экспорт файлов из базы"), nullptr, nullptr, true);
    QStringList list;
    for (QTreeWidgetItemIterator it(Tree, QTreeWidgetItemIterator::Selected); *it; ++it)
        CollectNodeFiles(*it, list);
    wait.SetProgressBarMax(int(list.size()));
    for (const QString& name : std::as_const(list)) {
        // A name with a ".." part would be written outside the chosen folder.
        if (leavesFolder(name))
            CreateHintW(QStringLiteral("Файл \"") + name
                        + QStringLiteral("\" не выгружен: имя файла указывает за пределы каталога экспорта"));
        else
            DBFiles->DBFileToFile(name, QDir(folder).filePath(QString(name).replace(u'\\', u'/')));
        wait.IncProgress();
        if (wait.CheckStop()) {
            CreateHintW(QStringLiteral("Операция прервана пользователем"));
            return;
        }
    }
    CreateHint(QStringLiteral("Операция завершена, скопировано файлов: ") + QString::number(list.size()));
}

// ---- Selection

bool TkmDBFilesInterfaceDialogForm::SelectDBFile(const QString& StartFolder, QString& FileName)
{
    // Cleared at the start, so the caller has an empty name whenever the result is false.
    FileName.clear();
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Встроенный в базу каталог файлов"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The form is a child of the dialog on the stack and is deleted with it. FDialog must be set
    // before the dialog is shown, since the buttons and the double click close the dialog through
    // it.
    auto* form = new TkmDBFilesInterfaceDialogForm(&dialog, true);
    form->FDialog = &dialog;
    form->SetParentControl(&dialog);
    layout->addWidget(form);
    dialog.resize(form->size());
    if (!StartFolder.isEmpty()) {
        // "Reports" and "Reports\" are treated alike. The first node lying directly in that folder
        // is focused, be it a file or a subfolder; a ":" before the last part is matched as "\".
        // Top items have no folder part and are skipped.
        const QString start = StartFolder.endsWith(u'\\') ? StartFolder : StartFolder + u'\\';
        for (QTreeWidgetItemIterator it(form->Tree); *it; ++it) {
            const QString& name = static_cast<TDBFileNode*>(*it)->Data.Filename;
            const qsizetype cut = lastDelimiter(name);
            if (cut >= 0 && compareAsciiNoCase(name.left(cut) + u'\\', start) == 0) {
                form->FocusNode(*it);
                break;
            }
        }
    }
    // An accepted dialog without a selection shows a notice and opens again; the form is kept
    // between the rounds, with its tree as it was.
    for (;;) {
        if (ShowModal(&dialog) != mrOk)
            return false;
        const QList<QTreeWidgetItem*> selected = form->Tree->selectedItems();
        if (selected.isEmpty()) {
            CreateHintW(QStringLiteral("Необходимо выделить выбираемый файл"));
            continue;
        }
        TDBFileNode* node = form->SelectedNode();
        if (!node) {
            CreateHintW(QStringLiteral("Не найдены данные по выделенному файлу"));
            continue;
        }
        FileName = node->Data.Filename;
        return true;
    }
}

bool TkmDBFilesInterfaceDialogForm::GetDBFilesImportParams(bool& CreateFolder)
{
    TGetDBFilesInterfaceDialogImportParamsForm dialog;
    // On a cancel CreateFolder is left untouched, and the caller has to go by the result.
    if (ShowModal(&dialog) != QDialog::Accepted)
        return false;
    CreateFolder = dialog.RadioCreateFolder->isChecked();
    return true;
}

TGetDBFilesInterfaceDialogImportParamsForm::TGetDBFilesInterfaceDialogImportParamsForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("GetDBFilesInterfaceDialogImportParamsForm"));
    setWindowTitle(QStringLiteral("Укажите параметры копирования:"));
    auto* layout = new QVBoxLayout(this);
    RadioCreateFolder = new QRadioButton(QStringLiteral("Создать каталог с именем выбранного"), this);
    RadioToRoot = new QRadioButton(QStringLiteral("Все файлы поместить в корень выбранного каталога"), this);
    // Radio buttons with the same parent exclude each other, so setting one is enough, and only
    // RadioCreateFolder is read afterwards.
    RadioCreateFolder->setChecked(true);
    layout->addWidget(RadioCreateFolder);
    layout->addWidget(RadioToRoot);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnAccept = new QPushButton(QStringLiteral("Принять"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnAccept->setDefault(true);
    buttons->addWidget(BtnAccept);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}
