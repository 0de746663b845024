/*
 * Builds two dialogs in code: one picks a report variant, printer and number of copies, the other
 * the style of preview windows. The first dialog's print, preview, edit and cancel buttons end it
 * with a VarCommand code, and the menu entries and a double click on a variant go through those
 * same buttons. The variant tree starts empty and is filled through AddVariant. thRep and
 * VariantFileName are set from outside, before the composite report or a deletion needs them.
 */
#include "reports/VarConfirmUnit.h"

#include "core/Exception.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/report/QuickRep.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/RepoManagerUnit.h"
#include "reports/kmRepoManagerFormUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

TVarConfirmForm::TVarConfirmForm(QWidget* Parent) : QDialog(Parent)
{
    auto* layout = new QVBoxLayout(this);
    // The controls come from a shared builder; the members only point at them, so they must be set
    // before the connections below use them.
    const TRepoChoiceControls controls = BuildRepoChoiceControls(this, layout);
    EditCurrentVariant = controls.Variants;
    ListPrinters = controls.Printers;
    SpinEditCount = controls.Count;
    CheckInOnePaper = controls.InOnePaper;
    BtnStyle = controls.Style;

    auto* buttons = new QHBoxLayout;
    BitBtnPrint = new QPushButton(QStringLiteral("Печать"), this);
    BitBtnPrint->setDefault(true);
    BitBtnPreview = new QPushButton(QStringLiteral("На экран"), this);
    BitBtnEdit = new QPushButton(QStringLiteral("Редактор"), this);
    BitBtnNo = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton* b : {BitBtnPrint, BitBtnPreview, BitBtnEdit, BitBtnNo})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Each button's code becomes the dialog's result. Esc goes through QDialog's own reject and
    // gives 0, not VarCommand::Cancel, which is 2.
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { done(VarCommand::Print); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { done(VarCommand::Preview); });
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { done(VarCommand::Editor); });
    connect(BitBtnNo, &QPushButton::clicked, this, [this] { done(VarCommand::Cancel); });
    connect(BtnStyle, &QPushButton::clicked, this, &TVarConfirmForm::BtnStyleClick);

    PopupMenu = new QMenu(this);
    NPreview = PopupMenu->addAction(QStringLiteral("На экран (предварительный просмотр)"));
    QFont defaultItem = NPreview->font();
    defaultItem.setBold(true);
    NPreview->setFont(defaultItem);
    NPrint = PopupMenu->addAction(QStringLiteral("Печать"));
    PopupMenu->addSeparator();
    NEdit = PopupMenu->addAction(QStringLiteral("Редактировать"));
    NDelete = PopupMenu->addAction(QStringLiteral("Удалить"));
    PopupMenu->addSeparator();
    NCreateQR = PopupMenu->addAction(QStringLiteral("Создать новый отчет QR"));
    NCreateQR->setEnabled(false);
    // The menu clicks the button instead of calling done() itself. A disabled button ignores
    // click(), so a command that is off stays off from the menu too.
    connect(NPreview, &QAction::triggered, BitBtnPreview, &QPushButton::click);
    connect(NPrint, &QAction::triggered, BitBtnPrint, &QPushButton::click);
    connect(NEdit, &QAction::triggered, BitBtnEdit, &QPushButton::click);
    connect(NDelete, &QAction::triggered, this, &TVarConfirmForm::NDeleteClick);
    // The variant under the pointer is selected before the menu opens, so that "Удалить" acts on
    // the one clicked. Over empty space the earlier selection stays.
    connect(EditCurrentVariant, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        if (QTreeWidgetItem* node = EditCurrentVariant->itemAt(At))
            Select(node);
        PopupMenu->popup(EditCurrentVariant->viewport()->mapToGlobal(At));
    });
    // A double click runs NPreview, which clicks BitBtnPreview, so the dialog ends with
    // VarCommand::Preview, 6.
    connect(EditCurrentVariant, &QTreeWidget::itemDoubleClicked, NPreview, &QAction::trigger);

    QRCompositeReport = new TQRCompositeReport(this);
    CascadeOverOpenWindows(this, "TVarConfirmForm");
    FillPrinterList(ListPrinters);
    EditCurrentVariant->clear();
    BitBtnEdit->setEnabled(PrintEditorEnabled());
    NEdit->setEnabled(BitBtnEdit->isEnabled());
}

int TVarConfirmForm::GetCount() const
{
    return SpinEditCount->value();
}

void TVarConfirmForm::QRCompositeReportAddReports()
{
    // The list is rebuilt on each call, or the copies of an earlier run would add up. With 3
    // copies it holds the same thRep three times.
    QRCompositeReport->Reports.clear();
    for (int i = 0; i < GetCount(); ++i)
        QRCompositeReport->Add(thRep);
}

QTreeWidgetItem* TVarConfirmForm::AddVariant(const QString& Text)
{
    // The tree is the item's parent: it shows the item at the top level and owns it.
    return new QTreeWidgetItem(EditCurrentVariant, {Text});
}

QTreeWidgetItem* TVarConfirmForm::Selected() const
{
    // Goes by the selection, not the current item, so the result is null after Select(nullptr).
    const QList<QTreeWidgetItem*> items = EditCurrentVariant->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void TVarConfirmForm::Select(QTreeWidgetItem* Node)
{
    EditCurrentVariant->clearSelection();
    if (Node) {
        EditCurrentVariant->setCurrentItem(Node);
        Node->setSelected(true);
    }
}

void TVarConfirmForm::NDeleteClick()
{
    QTreeWidgetItem* node = Selected();
    if (!node) {
        CreateHintW(QStringLiteral("Не выбран вариант, который нужно удалить"));
        return;
    }
    // The default variant is recognised by its text alone, so that text must stay equal to
    // DefaultQRVariant().
    if (node->text(0) == DefaultQRVariant()) {
        CreateHintW(QStringLiteral("Нельзя удалить вариант QuickReport по умолчанию"));
        return;
    }
    if (GetConfirm(QStringLiteral("Удалить данный вариант?")) != 1)
        return;
    // The file goes first and the tree entry last, so a failed removal leaves the variant in the
    // list. A file that does not exist is no error, and without VariantFileName only the entry is
    // removed.
    if (VariantFileName) {
        const QString file = VariantFileName(node->text(0));
        if (QFile::exists(file) && !QFile::remove(file)) {
            CreateHintE(QStringLiteral("Ошибка: Не удалось удалить файл ") + file);
            return;
        }
    }
    // Deleting the item also takes it out of its tree.
    delete node;
}

void TVarConfirmForm::BtnStyleClick()
{
    TVarFormStyleForm dialog(this);
    dialog.SetItemIndex(PreviewFormStyleFlag());
    // 1 is what BtnOk passes to done(); with another result the stored style stays as it was.
    if (ShowModal(&dialog) == 1)
        SetPreviewFormStyleFlag(dialog.ItemIndex());
}

// ---- The preview style dialog of the runner ---------------------------------------------------

TVarFormStyleForm::TVarFormStyleForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Стиль окна просмотра"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    auto* items = new QVBoxLayout(box);
    EditStyle = new QButtonGroup(this);
    ItemNormal = new QRadioButton(QStringLiteral("Обычное окно"), box);
    ItemMDI = new QRadioButton(QStringLiteral("Внутри главного окна"), box);
    // The button ids double as the style flag's values: BtnStyleClick loads and stores them
    // unchanged, so they must not be renumbered.
    EditStyle->addButton(ItemNormal, 0);
    EditStyle->addButton(ItemMDI, 1);
    items->addWidget(ItemNormal);
    items->addWidget(ItemMDI);
    layout->addWidget(box);
    auto* row = new QHBoxLayout;
    row->addStretch();
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    row->addWidget(BtnOk);
    row->addWidget(BtnCancel);
    layout->addLayout(row);
    connect(BtnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

int TVarFormStyleForm::ItemIndex() const
{
    // Gives -1 while neither button is checked.
    return EditStyle->checkedId();
}

void TVarFormStyleForm::SetItemIndex(int Index)
{
    // An index other than 0 or 1 has no button and leaves the choice unchanged.
    if (QAbstractButton* b = EditStyle->button(Index))
        b->setChecked(true);
}
