/*
 * Shows a dialog in which the user picks a report variant, a printer and a number of copies, and
 * turns the chosen command into the dialog's result code. Each variant is a tree node that carries
 * its kind as an image index and its storage place as a flag; deleting and cloning rebuild the
 * report's file name from these two and the node's text. The command buttons close the window
 * through done() with a RepoCommand value, and the popup's preview, print and edit entries click
 * the same buttons. Deleting, cloning and choosing the preview style work while the window stays
 * open. The printer list, the common controls and the window placement are free functions, so
 * another dialog can use them too.
 */
#include "reports/kmRepoManagerFormUnit.h"

#include "core/Exception.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "reports/RepoDialogsUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/kmFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The image index is kept beside the icon because a QIcon cannot be turned back into its index,
// and the handlers derive the report's kind from that index.
constexpr int NodeImageRole = Qt::UserRole;
constexpr int NodeDataRole = Qt::UserRole + 1;

// The pictures of the kinds and commands: images 0 QuickReport, 1 on screen, 2 print, 3 edit,
// 5 delete, 6 FastReport, 7 Excel.
QIcon repoImage(int Index)
{
    QStyle* style = QApplication::style();
    switch (Index) {
    case 0:
        return style->standardIcon(QStyle::SP_FileIcon);
    case 1:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case 2:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case 3:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 5:
        return style->standardIcon(QStyle::SP_TrashIcon);
    case 6:
        return style->standardIcon(QStyle::SP_FileDialogInfoView);
    case 7:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    // Index 4 and any other number outside the cases give an empty icon, so a node with such an
    // index still works but shows no picture.
    default:
        return QIcon();
    }
}

} // namespace

QStringList SystemPrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

void FillPrinterList(QComboBox* List)
{
    List->clear();
    // The default entry takes index 0, so printer i of SystemPrinterNames() stands at i + 1. With
    // no printer installed the list still has this one entry.
    List->addItem(QStringLiteral("По умолчанию"));
    List->addItems(SystemPrinterNames());
    List->setCurrentIndex(0);
}

bool CascadeOverOpenWindows(QWidget* Window, const char* ClassName)
{
    const int step = Window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QScreen* screen = Window->screen() ? Window->screen() : QApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The window is not shown yet when it is placed, so its expected size is taken from the
    // layout's hint, raised to the minimum size where that is larger.
    const QSize size = Window->sizeHint().expandedTo(Window->minimumSize());
    // With a screen area 768 high from 0 and a window 400 high this is 184; two open windows of
    // the class and a caption of 24 then give a top of 232.
    const int centreTop = area.top() + (area.height() - size.height()) / 2;
    int top = centreTop;
    // Hidden windows do not count. inherits() compares meta-object names, so windows of derived
    // classes count as well.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != Window && w->isVisible() && w->inherits(ClassName))
            top += step;
    }
    // No other window of the class is open: the position is left alone and the window system
    // places the window.
    if (top == centreTop)
        return false;
    Window->move(area.left() + (area.width() - size.width()) / 2, top);
    return true;
}

// ---- The choice window ------------------------------------------------------------------------

TRepoChoiceControls BuildRepoChoiceControls(QDialog* Dialog, QVBoxLayout* Layout)
{
    Dialog->setWindowTitle(QStringLiteral("  Диспетчер печати"));
    Dialog->setProperty("HelpContext", 10111);
    // The controls are children of Dialog and are freed with it; the struct carries plain pointers
    // that are valid only as long as the dialog lives.
    TRepoChoiceControls c;
    c.Variants = new QTreeWidget(Dialog);
    c.Variants->setHeaderHidden(true);
    c.Variants->setRootIsDecorated(false);
    c.Variants->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The nodes stand in the order of their text whatever the order of adding, so an index given
    // to Node() is a place in the sorted list and can change when a variant is added.
    c.Variants->setSortingEnabled(true);
    c.Variants->sortByColumn(0, Qt::AscendingOrder);
    // Makes the tree emit customContextMenuRequested, which the form's constructor connects to its
    // popup; under the default policy that signal would not come.
    c.Variants->setContextMenuPolicy(Qt::CustomContextMenu);
    c.Variants->setMinimumSize(320, 180);
    Layout->addWidget(c.Variants);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Принтер:"), Dialog), 0, 0);
    c.Printers = new QComboBox(Dialog);
    grid->addWidget(c.Printers, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Копий :"), Dialog), 1, 0);
    c.Count = new QSpinBox(Dialog);
    // The lower bound guarantees that GetCount() gives at least one copy.
    c.Count->setRange(1, 1000);
    c.Count->setValue(1);
    QFont bold = c.Count->font();
    bold.setBold(true);
    c.Count->setFont(bold);
    grid->addWidget(c.Count, 1, 1);
    c.InOnePaper = new QCheckBox(QStringLiteral("на 1 листе"), Dialog);
    c.InOnePaper->setToolTip(QStringLiteral("Данная опция выдаст распечатку нескольких копий\n"
                                            "одного отчета без разрыва листа, то есть сплошным\n"
                                            "потоком, что даст возможность печати нескольких\n"
                                            "документов на листе, если они размером в 1/2 листа."));
    grid->addWidget(c.InOnePaper, 1, 2);
    c.Style = new QPushButton(Dialog);
    c.Style->setIcon(Dialog->style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    c.Style->setToolTip(QStringLiteral("Настроить внешний вид \nпредварительного просмотра \nи редактора"));
    grid->addWidget(c.Style, 1, 3);
    Layout->addLayout(grid);
    return c;
}

TkmRepoManagerForm::TkmRepoManagerForm(TRepoManager* Manager, QWidget* Parent) : QDialog(Parent), FManager(Manager)
{
    auto* layout = new QVBoxLayout(this);
    const TRepoChoiceControls controls = BuildRepoChoiceControls(this, layout);
    // The members copy the struct's pointers before the connections below, which dereference them
    // at once.
    EditCurrentVariant = controls.Variants;
    ListPrinters = controls.Printers;
    SpinEditCount = controls.Count;
    CheckInOnePaper = controls.InOnePaper;
    BtnStyle = controls.Style;

    auto* buttons = new QHBoxLayout;
    BitBtnPrint = new QPushButton(repoImage(2), QStringLiteral("Печать"), this);
    // Enter prints, unless another push button of the dialog has the focus and takes over as the
    // default.
    BitBtnPrint->setDefault(true);
    BitBtnPreview = new QPushButton(repoImage(1), QStringLiteral("На экран"), this);
    BitBtnExport = new QPushButton(QStringLiteral("Экспорт"), this);
    BitBtnEdit = new QPushButton(repoImage(3), QStringLiteral("Редактор"), this);
    BitBtnNo = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton* b : {BitBtnPrint, BitBtnPreview, BitBtnExport, BitBtnEdit, BitBtnNo})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { done(RepoCommand::Print); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { done(RepoCommand::Preview); });
    connect(BitBtnExport, &QPushButton::clicked, this, [this] {
        // Cleared before the window closes, so that whoever handles RepoCommand::Export finds no
        // file name kept from an earlier export.
        FManager->ExportFileName.clear();
        done(RepoCommand::Export);
    });
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { done(RepoCommand::Editor); });
    // Escape goes through QDialog::reject() and gives 0 rather than RepoCommand::Cancel, so a
    // caller can meet either value when nothing was chosen.
    connect(BitBtnNo, &QPushButton::clicked, this, [this] { done(RepoCommand::Cancel); });
    connect(BtnStyle, &QPushButton::clicked, this, &TkmRepoManagerForm::BtnStyleClick);

    kmPopupMenu1 = new QMenu(this);
    N1 = kmPopupMenu1->addAction(repoImage(1), QStringLiteral("На экран (предварительный просмотр)"));
    // Bold marks the entry that a double click on a variant triggers, as connected further down.
    QFont defaultItem = N1->font();
    defaultItem.setBold(true);
    N1->setFont(defaultItem);
    N2 = kmPopupMenu1->addAction(repoImage(2), QStringLiteral("Печать"));
    kmPopupMenu1->addSeparator();
    NEdit = kmPopupMenu1->addAction(repoImage(3), QStringLiteral("Редактировать"));
    NDelete = kmPopupMenu1->addAction(repoImage(5), QStringLiteral("Удалить"));
    kmPopupMenu1->addSeparator();
    NCloneReport = kmPopupMenu1->addAction(QStringLiteral("Создать копию выбранного отчета"));
    NConverterQR2FR = kmPopupMenu1->addAction(QStringLiteral("Конвертировать QuickReport в FastReport"));
    kmPopupMenu1->addSeparator();
    NCreateFR = kmPopupMenu1->addAction(repoImage(6), QStringLiteral("Создать новый отчет FastReport"));
    NCreateXLS = kmPopupMenu1->addAction(repoImage(7), QStringLiteral("Создать новый отчет Excel"));
    NCreateQR = kmPopupMenu1->addAction(repoImage(0), QStringLiteral("Создать новый отчет QuickReport"));
    // click() does nothing on a disabled button, so these entries obey the state of their buttons
    // as well as their own.
    connect(N1, &QAction::triggered, BitBtnPreview, &QPushButton::click);
    connect(N2, &QAction::triggered, BitBtnPrint, &QPushButton::click);
    connect(NEdit, &QAction::triggered, BitBtnEdit, &QPushButton::click);
    connect(NDelete, &QAction::triggered, this, &TkmRepoManagerForm::NDeleteClick);
    connect(NCloneReport, &QAction::triggered, this, &TkmRepoManagerForm::NCloneReportClick);
    // Converting and creating only end the dialog with a code; the work itself is left to the code
    // that opened it.
    connect(NConverterQR2FR, &QAction::triggered, this, [this] { done(RepoCommand::ConvertQR2FR); });
    connect(NCreateFR, &QAction::triggered, this, [this] { done(RepoCommand::NewFR); });
    connect(NCreateXLS, &QAction::triggered, this, [this] { done(RepoCommand::NewXLS); });
    connect(NCreateQR, &QAction::triggered, this, [this] { done(RepoCommand::NewQR); });
    connect(kmPopupMenu1, &QMenu::aboutToShow, this, &TkmRepoManagerForm::kmPopupMenu1Popup);
    connect(EditCurrentVariant, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // A right click on a node selects it first, so the menu acts on the node under the mouse.
        // On empty space this handler leaves the selection as it was.
        if (QTreeWidgetItem* node = EditCurrentVariant->itemAt(At))
            Select(node);
        // The signal of a scroll area gives its position in viewport coordinates, hence the
        // mapping through viewport() and not through the tree itself.
        kmPopupMenu1->popup(EditCurrentVariant->viewport()->mapToGlobal(At));
    });
    connect(EditCurrentVariant, &QTreeWidget::itemDoubleClicked, N1, &QAction::trigger);

    const bool editor = PrintEditorEnabled();
    // The permission is read once for the life of the window; NCloneReport alone asks again, each
    // time the popup opens.
    for (QAction* a : {NEdit, NDelete, NCloneReport, NCreateFR, NCreateXLS, NCreateQR})
        a->setEnabled(editor);
    BitBtnEdit->setEnabled(editor);

    // Comes after the layouts are filled, because the placement reads the window's size hint.
    CascadeOverOpenWindows(this, "TkmRepoManagerForm");
    FillPrinterList(ListPrinters);
}

int TkmRepoManagerForm::GetCount() const
{
    return SpinEditCount->value();
}

QTreeWidgetItem* TkmRepoManagerForm::AddVariant(const QString& Text, int ImageIndex, int Data)
{
    // Constructing the item with the tree as its parent inserts it and gives the tree its
    // ownership.
    auto* node = new QTreeWidgetItem(EditCurrentVariant, {Text});
    node->setIcon(0, repoImage(ImageIndex));
    node->setData(0, NodeImageRole, ImageIndex);
    node->setData(0, NodeDataRole, Data);
    // Underlining shows the user which variants are kept in the database; a variant kept as a file
    // on disk has Data 0 and stays plain.
    if (Data == 1) {
        QFont f = node->font(0);
        f.setUnderline(true);
        node->setFont(0, f);
    }
    return node;
}

int TkmRepoManagerForm::NodeImage(const QTreeWidgetItem* Node)
{
    // No node gives -1, which none of the pictures uses.
    return Node ? Node->data(0, NodeImageRole).toInt() : -1;
}

int TkmRepoManagerForm::NodeData(const QTreeWidgetItem* Node)
{
    // No node gives 0, the same as a variant on disk, so a caller that must tell them apart checks
    // the node first, as the delete and clone handlers do.
    return Node ? Node->data(0, NodeDataRole).toInt() : 0;
}

QTreeWidgetItem* TkmRepoManagerForm::Selected() const
{
    // Reads the selection and not the current item, because Qt can keep a current item while
    // nothing is selected.
    const QList<QTreeWidgetItem*> items = EditCurrentVariant->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void TkmRepoManagerForm::Select(QTreeWidgetItem* Node)
{
    // Clearing first means that a null Node leaves nothing selected, and Selected() then returns
    // null.
    EditCurrentVariant->clearSelection();
    if (Node) {
        EditCurrentVariant->setCurrentItem(Node);
        Node->setSelected(true);
    }
}

int TkmRepoManagerForm::NodeCount() const
{
    return EditCurrentVariant->topLevelItemCount();
}

QTreeWidgetItem* TkmRepoManagerForm::Node(int Index) const
{
    return EditCurrentVariant->topLevelItem(Index);
}

void TkmRepoManagerForm::kmPopupMenu1Popup()
{
    QTreeWidgetItem* node = Selected();
    const bool qr = node && NodeImage(node) == ReportTypeImageIndex(TReportTypes::rtQR);
    const bool qrDefault = qr && node->text(0) == DefaultQRVariant();
    // With editing allowed, the default QuickReport variant turns both entries off, another
    // QuickReport variant turns both on, and a variant of another kind allows cloning only. With
    // no selection cloning stays on and its handler shows a hint instead.
    NCloneReport->setEnabled(PrintEditorEnabled() && !(node && qrDefault));
    NConverterQR2FR->setEnabled(qr && !qrDefault);
}

void TkmRepoManagerForm::NDeleteClick()
{
    QTreeWidgetItem* node = Selected();
    if (!node) {
        CreateHintW(QStringLiteral("Не выбран вариант, который нужно удалить"));
        return;
    }
    const TReportTypes type = ReportTypeFromImageIndex(NodeImage(node));
    // The popup does not disable deleting for the default variant, so it is refused here. Both
    // kind and name must match: a variant of another kind may bear the same name.
    if (type == TReportTypes::rtQR && node->text(0) == DefaultQRVariant()) {
        CreateHintW(QStringLiteral("Нельзя удалить вариант QuickReport по умолчанию"));
        return;
    }
    if (GetConfirm(QStringLiteral("Удалить данный вариант?")) != 1)
        return;
    try {
        // The node's flag picks the place to delete from, and the last argument of
        // GetReportFileName follows it, so that the name fits that place.
        if (NodeData(node) == 1) {
            IDBFilesInterface* store = GetDBFilesInterface();
            if (!store)
                throw Exception(QStringLiteral("Не найдено хранилище файлов базы данных"));
            store->DBFileDelete(FManager->GetReportFileName(type, node->text(0), true, true));
        } else {
            const QString file = FManager->GetReportFileName(type, node->text(0), true, false);
            // A file that is already gone counts as deleted, so its stale node can still be
            // removed from the list.
            if (QFile::exists(file) && !QFile::remove(file))
                throw Exception(QStringLiteral("Не удалось удалить файл ") + file);
        }
    } catch (const std::exception& e) {
        CreateHintE(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
        return;
    }
    // Reached only when the stored report is gone; after an error the node stays in the list.
    // Deleting the item also takes it out of the tree.
    delete node;
}

void TkmRepoManagerForm::NCloneReportClick()
{
    QTreeWidgetItem* node = Selected();
    if (!node) {
        CreateHintW(QStringLiteral("Не выбран вариант, который нужно клонировать"));
        return;
    }
    const TReportTypes type = ReportTypeFromImageIndex(NodeImage(node));
    IDBFilesInterface* store = GetDBFilesInterface();
    TSaveDialogForm dialog(this);
    dialog.CheckUseCompression->setEnabled(type == TReportTypes::rtFR);
    // Each continue shows the same dialog again with the name still typed in, so the user can
    // correct it. Any result other than 1 ends without a copy.
    while (ShowModal(&dialog) == 1) {
        const QString name = dialog.EditName->text();
        if (name.isEmpty()) {
            CreateHintW(QStringLiteral("Не указано имя варианта"));
            continue;
        }
        // Refused also when a character would have to be replaced: such a name cannot name the
        // variant's file, and brackets would end the variant name early.
        if (CorrectFilename(name).isEmpty() || CorrectFilename(name) != name || name.contains(u'[')
            || name.contains(u']')) {
            CreateHintW(QStringLiteral("Недопустимые символы в имени файла"));
            continue;
        }
        // The default variant is recognised by kind and name alone, so a clone with this name
        // would be taken for it and could be neither deleted nor converted.
        if (type == TReportTypes::rtQR && name == DefaultQRVariant()) {
            CreateHintW(QStringLiteral("Недопустимое имя отчета QR (по умолчанию)"));
            continue;
        }
        // The copy goes to the database store whenever there is one, while the source is read from
        // where its node says it is. A variant on disk is therefore imported into the store by
        // cloning it.
        const bool sourceInStore = store && NodeData(node) == 1;
        const QString source = FManager->GetReportFileName(type, node->text(0), true, sourceInStore);
        const QString target = FManager->GetReportFileName(type, name, true, store != nullptr);
        try {
            if (store) {
                if (store->DBFileExists(target)) {
                    CreateHintW(QStringLiteral("Вариант с таким именем уже существует во внутренней файловой системе базы"));
                    continue;
                }
                if (sourceInStore)
                    store->DBFileCopy(source, target, false);
                else
                    store->DBFileFromFile(target, source, ptZLib);
            } else {
                // QFile::copy never overwrites, so an existing file would fail anyway; the test
                // gives the user the real reason.
                if (QFile::exists(target)) {
                    CreateHintW(QStringLiteral("Вариант с таким именем существует"));
                    continue;
                }
                if (!QFile::copy(source, target))
                    throw Exception(QStringLiteral("Не удалось скопировать файл %1 в %2").arg(source, target));
            }
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e));
            continue;
        }
        // The clone keeps the kind of its source, but its flag tells where the copy was written: a
        // clone of a disk variant is underlined when a store exists.
        Select(AddVariant(name, NodeImage(node), store ? 1 : 0));
        return;
    }
}

void TkmRepoManagerForm::BtnStyleClick()
{
    TRepoManagerFormStyleForm dialog(this);
    // Any style other than fsNormal is shown as the window inside the main one.
    const bool normal = FManager->PreviewFormStyle == fsNormal;
    dialog.RBSTD->setChecked(normal);
    dialog.RBMDI->setChecked(!normal);
    // Radio buttons with one parent exclude each other, so reading one is enough. A cancelled
    // dialog leaves the manager's style unchanged.
    if (ShowModal(&dialog) == 1)
        FManager->PreviewFormStyle = dialog.RBSTD->isChecked() ? fsNormal : fsMDIChild;
}

// ---- The preview style dialog -----------------------------------------------------------------

TRepoManagerFormStyleForm::TRepoManagerFormStyleForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Стиль окна просмотра"));
    auto* layout = new QVBoxLayout(this);
    RBSTD = new QRadioButton(QStringLiteral("Стандартное окно"), this);
    RBSTD->setChecked(true);
    RBMDI = new QRadioButton(QStringLiteral("Внутри главного окна приложения"), this);
    layout->addWidget(RBSTD);
    layout->addWidget(RBMDI);
    auto* row = new QHBoxLayout;
    row->addStretch();
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    row->addWidget(BtnOk);
    row->addWidget(BtnCancel);
    layout->addLayout(row);
    // 1 is the result BtnStyleClick accepts; 2 here, like the 0 of Escape, discards the choice.
    connect(BtnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(2); });
}
