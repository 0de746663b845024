/*
 * Offers two dialogs built on check trees: one sets attributes on many goods at once, the other
 * picks storages. EditGoodsAttributesMass drives the first: it can preselect a group and a
 * storage, shows the dialog until CheckInput accepts it or the user cancels, then hands the
 * entered values, an SQL condition for the checked groups and the checked storage IDs to
 * EditGoodsAttributesMassRun. TGetStorageListForm works on its own and saves its tree's state when
 * destroyed, so that its restore button can bring back the last choice.
 */
#include "refbooks/r7EditGoodsAttrUnit.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/IDArrayUnit.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

std::optional<int> GoodsAttrNumber(const QLineEdit* Edit)
{
    const QString text = Edit->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return int(std::lround(value));
}

QPushButton* GoodsAttrButton(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* b = new QPushButton(Text, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

} // namespace

TEditGoodsAttrForm::TEditGoodsAttrForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditGoodsAttrForm"));
    setWindowTitle(QStringLiteral("Массовое изменение атрибутов справочника товаров"));
    resize(620, 560);
    auto* main = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    auto* storagesPage = new QWidget(PageControl);
    auto* storagesLayout = new QVBoxLayout(storagesPage);
    TreeStorages = new TVirtualStringTree(storagesPage);
    TreeStorages->setObjectName(QStringLiteral("TreeStorages"));
    auto* note = new QLabel(QStringLiteral("Если склады не указаны, значения записываются в данные, общие для всех "
                                           "складов; если указаны - в собственные данные каждого выбранного склада."),
                            storagesPage);
    note->setWordWrap(true);
    storagesLayout->addWidget(TreeStorages, 1);
    storagesLayout->addWidget(note);
    PageControl->addTab(storagesPage, QStringLiteral("Склады"));
    auto* groupsPage = new QWidget(PageControl);
    auto* groupsLayout = new QVBoxLayout(groupsPage);
    TreeGoodsGroups = new TVirtualStringTree(groupsPage);
    TreeGoodsGroups->setObjectName(QStringLiteral("TreeGoodsGroups"));
    groupsLayout->addWidget(TreeGoodsGroups);
    PageControl->addTab(groupsPage, QStringLiteral("Товарные группы"));
    main->addWidget(PageControl, 1);

    auto* fields = new QFormLayout;
    EditNDS = new QLineEdit(this);
    EditNDS->setObjectName(QStringLiteral("EditNDS"));
    fields->addRow(QStringLiteral("ставка НДС"), EditNDS);
    EditIsRequired = new QComboBox(this);
    EditIsRequired->setObjectName(QStringLiteral("EditIsRequired"));
    // Values() relies on this order: item 0 leaves the value unset, and the others are stored as
    // their index less one.
    EditIsRequired->addItems({QStringLiteral("Не определено"), QStringLiteral("Не является обязательным"),
                              QStringLiteral("Обязательный")});
    fields->addRow(QStringLiteral("обязательный ассортимент"), EditIsRequired);
    EditMinKol = new QLineEdit(this);
    EditMinKol->setObjectName(QStringLiteral("EditMinKol"));
    fields->addRow(QStringLiteral("минимум"), EditMinKol);
    EditMinLot = new QLineEdit(this);
    EditMinLot->setObjectName(QStringLiteral("EditMinLot"));
    fields->addRow(QStringLiteral("минимальная партия"), EditMinLot);
    EditMinLotStart = new QLineEdit(this);
    EditMinLotStart->setObjectName(QStringLiteral("EditMinLotStart"));
    fields->addRow(QStringLiteral("порог минимальной партии"), EditMinLotStart);
    main->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    BtnOk = GoodsAttrButton(this, "BtnOk", QStringLiteral("Внести изменения"));
    BtnCancel = GoodsAttrButton(this, "BtnCancel", QStringLiteral("Отмена"));
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    main->addLayout(buttons);
    // Accepting does not check the input; EditGoodsAttributesMass calls CheckInput after the
    // dialog closes.
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A failure while filling the trees is reported, but the window can still be shown. If the
    // storages fail, the groups helper is not made, which is why later code tests the helpers for
    // null.
    try {
        StoragesHelper = new TTreeViewHelperStorages(TreeStorages);
        StoragesHelper->GenerateList();
        GroupsHelper = new TTreeViewHelperGoodsGroups(TreeGoodsGroups);
        GroupsHelper->GenerateList();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при создании формы"));
    }
}

TGoodsAttrMassValues TEditGoodsAttrForm::Values() const
{
    TGoodsAttrMassValues v;
    v.Nds = GoodsAttrNumber(EditNDS);
    // Index 0 leaves the value unset, 1 gives 0 and 2 gives 1.
    if (EditIsRequired->currentIndex() > 0)
        v.IsRequired = EditIsRequired->currentIndex() - 1;
    v.MinQuantity = GoodsAttrNumber(EditMinKol);
    v.MinLot = GoodsAttrNumber(EditMinLot);
    v.MinLotStart = GoodsAttrNumber(EditMinLotStart);
    return v;
}

bool TEditGoodsAttrForm::CheckInput() const
{
    if (Values().IsEmpty()) {
        CreateHintW(QStringLiteral("Вы не указали ни одного параметра, который нужно выставить"));
        return false;
    }
    // Checked goods groups are required; storages are not tested, since none checked is a valid
    // choice meaning the shared data.
    if (!GroupsHelper || !GroupsHelper->HasChecked()) {
        CreateHintW(QStringLiteral("Вы не указали ни одной товарной группы"));
        return false;
    }
    return true;
}

void EditGoodsAttributesMass(qint64 IDGoodsGroup, qint64 IDStorage)
{
    TEditGoodsAttrForm form;
    // An ID of 0 means nothing is preselected.
    if (IDStorage != 0 && form.StoragesHelper)
        form.StoragesHelper->SetSingleCheck(nullptr, IDStorage);
    if (IDGoodsGroup != 0 && form.GroupsHelper)
        form.GroupsHelper->SetSingleCheck(nullptr, IDGoodsGroup);
    // The same form is shown again after a refused input, so what was typed and checked is still
    // there; only a dialog that is not accepted ends the function here.
    do {
        if (ShowModal(&form) != QDialog::Accepted)
            return;
    } while (!form.CheckInput());
    TIDArray ids;
    // GroupsHelper cannot be null here, since CheckInput passed. The condition refers to the alias
    // g, which the query that takes it has to define; ids goes along with it by address and must
    // live until the run ends.
    const QString condition = form.GroupsHelper->GenCheckedSQL(QStringLiteral("g.id"), QStringLiteral("g.code"), &ids);
    const QList<qint64> storages = form.StoragesHelper ? form.StoragesHelper->GetCheckedIDsArr() : QList<qint64>{};
    std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет изменение данных"), true);
    TGoodsAttrMassResult result;
    try {
        result = EditGoodsAttributesMassRun(DM->FibDB(), form.Values(), condition, &ids, storages, wait.get());
    } catch (const std::exception& e) {
        // The wait window goes before the message appears, so the two are not on screen together.
        wait.reset();
        CreateHintE(ExceptionMessage(e), QStringLiteral("Не могу завершить транзакцию в (EditGoodsAttr)"));
        return;
    }
    wait.reset();
    // A stopped run ends without the completion message.
    if (!result.Stopped)
        CreateHintI(QStringLiteral("Операция изменения данных завершена. Найдено ") + QString::number(result.Found) +
                    QStringLiteral(" позиций, изменено ") + QString::number(result.Changed) + QStringLiteral(" позиций."));
}

TGetStorageListForm::TGetStorageListForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("GetStorageListForm"));
    setWindowTitle(QStringLiteral("Список складов"));
    resize(480, 520);
    auto* main = new QVBoxLayout(this);
    TreeStorages = new TVirtualStringTree(this);
    TreeStorages->setObjectName(QStringLiteral("TreeStorages"));
    main->addWidget(TreeStorages, 1);
    auto* buttons = new QHBoxLayout;
    BtnRestoreStorages = new QToolButton(this);
    BtnRestoreStorages->setObjectName(QStringLiteral("BtnRestoreStorages"));
    BtnRestoreStorages->setText(QStringLiteral("↺"));
    BtnRestoreStorages->setToolTip(QStringLiteral("Восстановить последний список складов"));
    BtnOk = GoodsAttrButton(this, "BtnOk", QStringLiteral("Принять"));
    BtnCancel = GoodsAttrButton(this, "BtnCancel", QStringLiteral("Отмена"));
    buttons->addWidget(BtnRestoreStorages);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    main->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnRestoreStorages, &QToolButton::clicked, this, [this] { BtnRestoreStoragesClick(); });
    try {
        StoragesHelper = new TTreeViewHelperStorages(TreeStorages);
        StoragesHelper->GenerateList();
        // RestoreCheckedList is not called here; the user asks for it with the restore button.
        StoragesHelper->RestoreGrid();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при создании формы"));
    }
}

// Runs however the dialog ended, so the checked list is saved after a cancel too. The tree is
// still alive, as Qt deletes child widgets only after this body; an exception may not leave a
// destructor, so it is logged.
TGetStorageListForm::~TGetStorageListForm()
{
    if (!StoragesHelper)
        return;
    try {
        StoragesHelper->SaveCheckedList();
        StoragesHelper->SaveGrid();
    } catch (const std::exception& e) {
        qWarning().noquote() << "TGetStorageListForm: the storage list was not saved:" << ExceptionMessage(e);
    }
}

void TGetStorageListForm::BtnRestoreStoragesClick()
{
    if (!StoragesHelper)
        return;
    StoragesHelper->RestoreCheckedList();
    CreateHintI(QStringLiteral("Предыдущие настройки восстановлены"));
}

void TGetStorageListForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Done at each showing, so the keyboard works in the tree at once, wherever the focus was
    // before.
    TreeStorages->setFocus();
}
