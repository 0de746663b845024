/*
 * Asks by which criterion rows are split off into a new invoice and remembers the answer between
 * runs. The constructor builds the radio buttons, restores the saved choice and then loads the
 * tree of bases; the destructor writes the choices back, after a cancel as well as after an
 * accept. The button ids in FGroup are at once the result of ItemIndex and the number kept in the
 * settings. FReasons can be null, so the code that uses it later checks it first.
 */
#include "invoices_in/DivNaklDialogUnit.h"

#include "invoices_in/DialogButtons.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace divNaklDialog {
namespace {

const QString section = QStringLiteral("TDivNaklDialog");

} // namespace
} // namespace divNaklDialog

TDivNaklDialog::TDivNaklDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("DivNaklDialog"));
    setWindowTitle(QStringLiteral("Дробление накладной"));
    auto* layout = new QVBoxLayout(this);
    FGroup = new QButtonGroup(this);
    // Id is stored in the settings, so renumbering a button would change the meaning of choices
    // already saved. The order on screen follows the calls and not the ids: 6 stands above 5.
    auto radio = [&](QRadioButton*& Button, const char* Name, const QString& Caption, int Id) {
        Button = new QRadioButton(Caption, this);
        Button->setObjectName(QString::fromLatin1(Name));
        FGroup->addButton(Button, Id);
        layout->addWidget(Button);
    };
    radio(CheckSelect, "CheckSelect", QStringLiteral("Выбрать в отдельную накладную выделенный товар"), 0);
    radio(CheckKolDiv, "CheckKolDiv",
          QStringLiteral("Выбрать в отдельную накладную товар из колонки \"отобрать на разделение\""), 1);
    radio(CheckLiveNeed, "CheckLiveNeed", QStringLiteral("Выбрать в отдельную накладную жизненно-важные препараты"), 2);
    radio(CheckIsMarking, "CheckIsMarking", QStringLiteral("Выбрать в отдельную накладную маркируемые товары"), 3);
    radio(CheckIsNarcoticorPrecursor, "CheckIsNarcoticorPrecursor",
          QStringLiteral("Выбрать в отдельную накладную наркотические, психотропные и прекурсоры"), 4);
    radio(CheckGisMT, "CheckGisMT", QStringLiteral("Выбрать в отдельную накладную товары ГИС-МТ"), 6);
    radio(CheckOsnov, "CheckOsnov", QStringLiteral("Выбрать по основаниям прихода"), 5);
    PanelOsnov = new QWidget(this);
    PanelOsnov->setObjectName(QStringLiteral("PanelOsnov"));
    auto* osnov = new QVBoxLayout(PanelOsnov);
    osnov->setContentsMargins(16, 0, 0, 0);
    ListDocReasons = new TVirtualStringTree(PanelOsnov);
    ListDocReasons->setObjectName(QStringLiteral("ListDocReasons"));
    ListDocReasons->setMinimumHeight(180);
    osnov->addWidget(ListDocReasons);
    CheckManyNakl = new QCheckBox(QStringLiteral("Каждое основание - в отдельную накладную"), PanelOsnov);
    CheckManyNakl->setObjectName(QStringLiteral("CheckManyNakl"));
    osnov->addWidget(CheckManyNakl);
    layout->addWidget(PanelOsnov);
    AddAcceptCancelButtons(this, layout, BtnOk, BtnCancel);

    TAppIniFile& ini = AppIniFile();
    CheckManyNakl->setChecked(ini.ReadBool(divNaklDialog::section, QStringLiteral("CheckManyNakl"), true));
    SetItemIndex(ini.ReadInteger(divNaklDialog::section, QStringLiteral("CheckSelectIndex"), 0));
    // A failure to load the bases is shown as a hint and the dialog still opens with the other
    // criteria. If the helper's constructor throws, FReasons stays null and the bases count as an
    // empty list.
    try {
        FReasons = new TTreeViewHelperDocReasons(ListDocReasons, true, true);
        FReasons->UseNull = true;
        FReasons->GenerateList();
        FReasons->RestoreCheckedList();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при создании формы"));
    }
}

TDivNaklDialog::~TDivNaklDialog()
{
    // An exception leaving a destructor would end the program, so errors are only logged. The
    // widgets can still be read here, because Qt deletes the children later, in the base class
    // destructor.
    try {
        if (FReasons)
            FReasons->SaveCheckedList();
        TAppIniFile& ini = AppIniFile();
        ini.WriteBool(divNaklDialog::section, QStringLiteral("CheckManyNakl"), CheckManyNakl->isChecked());
        ini.WriteInteger(divNaklDialog::section, QStringLiteral("CheckSelectIndex"), ItemIndex());
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the split dialog"));
    }
}

int TDivNaklDialog::ItemIndex() const
{
    // checkedId gives -1 when no button is checked; 5 is the same fallback that SetItemIndex uses
    // for an unknown number.
    const int id = FGroup->checkedId();
    return id < 0 ? 5 : id;
}

void TDivNaklDialog::SetItemIndex(int Value)
{
    QAbstractButton* b = FGroup->button(Value);
    (b ? b : CheckOsnov)->setChecked(true);
}

void TDivNaklDialog::SetEnabledCheckOsnov(bool Value)
{
    if (!Value) {
        // CheckSelect replaces whatever was chosen or restored before, so a hidden CheckOsnov
        // can't remain the answer.
        CheckSelect->setChecked(true);
        CheckOsnov->setVisible(false);
        // isVisibleTo also holds while the dialog itself is not yet shown, when isVisible would be
        // false. A second call finds the panel hidden and doesn't shrink the dialog again.
        if (PanelOsnov->isVisibleTo(this)) {
            const int h = PanelOsnov->sizeHint().height();
            PanelOsnov->setVisible(false);
            // With a height of 520 and a panel hint of 230 the dialog becomes 290 high, or as high
            // as minimumSizeHint if that is more.
            resize(width(), qMax(minimumSizeHint().height(), height() - h));
            // The shorter dialog is centred vertically again and keeps its x. With the screen's
            // centre at 500 and a height of 290, y becomes 355.
            if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
                move(x(), s->availableGeometry().center().y() - height() / 2);
        }
    } else {
        CheckOsnov->setVisible(true);
        PanelOsnov->setVisible(true);
    }
}

void TDivNaklDialog::EnableBases(const QList<qint64>& IDs)
{
    if (!FReasons)
        return;
    // Everything is disabled first, so bases enabled by an earlier call don't linger and an empty
    // IDs leaves none to choose.
    FReasons->SetEnabledAll(false);
    for (const qint64 id : IDs)
        FReasons->SetEnabled(id, true);
    // A disabled group disables its items in the tree: the groups above an enabled basis open for
    // the user, while they stay out of the checked bases.
    for (TTreeNode* n : ListDocReasons->AllNodes())
        if (n->Data.Enabled && n->CheckType != TCheckType::ctNone)
            for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) {
                TTreeNode* group = TVirtualStringTree::Node(p);
                // A group that is enabled in its own right keeps its flag, but the climb goes on
                // to the groups above it.
                if (group->Data.Enabled)
                    continue;
                ListDocReasons->SetNodeEnabled(group, true);
                // With the flag back at false, the outer loop doesn't take the opened group for an
                // enabled basis. A group with several enabled items is simply opened again for
                // each of them.
                group->Data.Enabled = false;
            }
}

QList<qint64> TDivNaklDialog::CheckedBases() const
{
    return FReasons ? FReasons->GetCheckedIDsArr(nullptr, true) : QList<qint64>();
}
