/*
 * Builds the edit window of a goods group and that of its mark-up row, with the colour picker and
 * the text and number helpers they share. In the group window the GIS MT combo drives a read-only
 * code field, and accept() goes on to the base form only with at most one marking system set. The
 * mark-up window writes its storage and three of its numbers to the ini file when it is accepted.
 * Its restore button reads the same keys back, so the saving and the restoring side have to change
 * together.
 */
#include "refbooks/r7EditGoodsGroupsUnit.h"

#include "core/Variants.h"
#include "gui/kmComboEdit.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/GisMTUtilsCodes.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

namespace {

// Shared by SaveLastValues() and BtnRestoreStoragesClick(); with another name the values already
// saved would no longer be found.
const QString AttribSection = QStringLiteral("Tr7EditGoodsGroupsAttribForm");

// The edit belongs to Parent, and the order of the calls is the order of the rows in the form.
QLineEdit* GoodsGroupsEdit(QWidget* Parent, const char* Name, QFormLayout* Fields, const QString& Label)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    Fields->addRow(Label, e);
    return e;
}

// The check box carries its own text, so the row gets an empty label and the box lines up with the
// edits above it.
QCheckBox* GoodsGroupsCheck(QWidget* Parent, const char* Name, QFormLayout* Fields, const QString& Text)
{
    auto* c = new QCheckBox(Text, Parent);
    c->setObjectName(QString::fromLatin1(Name));
    Fields->addRow(QString(), c);
    return c;
}

} // namespace

QVariant GoodsGroupsDecimal(const QLineEdit* Edit)
{
    const QString text = Edit->text().trimmed();
    if (text.isEmpty())
        return VarNull();
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    if (!ok)
        return QLocale().toDouble(text);
    return value;
}

// The counterpart of GoodsGroupsDecimal(): Null shows as empty text, and empty text is read back
// as Null.
QString GoodsGroupsText(const QVariant& Value)
{
    return VarIsClear(Value) ? QString() : Value.toString();
}

// Ends by setting Null, so that the button shows its "no colour" state and FValue is defined
// before anyone asks for Value().
TGoodsGroupColorEdit::TGoodsGroupColorEdit(QWidget* Parent) : QWidget(Parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FButton = new QToolButton(this);
    FButton->setMinimumWidth(80);
    FClear = new QToolButton(this);
    FClear->setText(QStringLiteral("×"));
    layout->addWidget(FButton);
    layout->addWidget(FClear);
    layout->addStretch();
    connect(FButton, &QToolButton::clicked, this, [this] {
        // The dialog starts from white when no colour is set. Cancelling it returns an invalid
        // colour, and the old value then stays.
        const QColor c = QColorDialog::getColor(VarIsClear(FValue) ? Qt::white : TColorToQColor(TColor(FValue.toLongLong())), this);
        if (c.isValid())
            SetValue(qint64(QColorToTColor(c)));
    });
    connect(FClear, &QToolButton::clicked, this, [this] { SetValue(VarNull()); });
    SetValue(VarNull());
}

// Brings the value to one of two forms, Null or a 64-bit integer, so readers of Value() need to
// handle no others. The text and the style sheet are set in both branches, because the button
// keeps whatever the previous value left on it.
void TGoodsGroupColorEdit::SetValue(const QVariant& Value)
{
    FValue = VarIsClear(Value) ? VarNull() : QVariant(Value.toLongLong());
    if (VarIsNull(FValue)) {
        FButton->setText(QStringLiteral("нет"));
        FButton->setStyleSheet(QString());
    } else {
        FButton->setText(QString());
        // The number is converted before it becomes a style, as its red part is in the low byte:
        // 255 is pure red and gives "#ff0000".
        FButton->setStyleSheet(QStringLiteral("background-color: %1").arg(TColorToQColor(TColor(FValue.toLongLong())).name()));
    }
}

TEditGoodsGroupsForm::TEditGoodsGroupsForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Группа товаров"))
{
    setObjectName(QStringLiteral("EditGoodsGroupsForm"));
    QFormLayout* f = Fields();
    EditName = GoodsGroupsEdit(this, "EditName", f, QStringLiteral("Название:"));
    EditName->setMaxLength(100);
    EditCode = GoodsGroupsEdit(this, "EditCode", f, QStringLiteral("символьный код группы"));
    EditFontColor = new TGoodsGroupColorEdit(this);
    EditFontColor->setObjectName(QStringLiteral("EditFontColor"));
    f->addRow(QStringLiteral("цвет выделения для шрифта"), EditFontColor);
    EditColor = new TGoodsGroupColorEdit(this);
    EditColor->setObjectName(QStringLiteral("EditColor"));
    f->addRow(QStringLiteral("цвет выделения фоном"), EditColor);
    EditMaxPerc = GoodsGroupsEdit(this, "EditMaxPerc", f, QStringLiteral("макс % наценки"));
    EditNDS = GoodsGroupsEdit(this, "EditNDS", f, QStringLiteral("ставка НДС"));
    EditPerc = GoodsGroupsEdit(this, "EditPerc", f, QStringLiteral("% наценки"));
    EditPerc1 = GoodsGroupsEdit(this, "EditPerc1", f, QStringLiteral("% нац.1"));
    EditIsEnabled = GoodsGroupsCheck(this, "EditIsEnabled", f, QStringLiteral("Код активен"));
    CheckIs_MDLP = GoodsGroupsCheck(this, "CheckIs_MDLP", f, QStringLiteral("Работает с МДЛП"));
    CheckGISMT_CHECK = GoodsGroupsCheck(this, "CheckGISMT_CHECK", f, QStringLiteral("Активирован разрешительный режим"));
    CheckNeed_IsMarking = GoodsGroupsCheck(
        this, "CheckNeed_IsMarking", f,
        QStringLiteral("Считается маркируемым только при наличии метки поставщика о маркировке"));
    CheckIs_Egais = GoodsGroupsCheck(this, "CheckIs_Egais", f, QStringLiteral("Активен в ЕГАИС"));
    CheckIs_EGAIS_BEER = GoodsGroupsCheck(this, "CheckIs_EGAIS_BEER", f, QStringLiteral("Активен в ЕГАИС (пиво)"));
    auto* gis = new QHBoxLayout;
    EditGISMT_GROUP_NAME = new QComboBox(this);
    EditGISMT_GROUP_NAME->setObjectName(QStringLiteral("EditGISMT_GROUP_NAME"));
    // The empty item has to stay at index 0: GisMTGroupCode(), SetGisMTGroupCode() and
    // MarkingSystemsCount() take that index as "no group".
    EditGISMT_GROUP_NAME->addItem(QString());
    // Entries without a name are left out; one would add a second blank item that counts as a
    // chosen group.
    for (const auto& entry : TGisMTUtils::GisMTProductGroups)
        if (!entry.NAME.isEmpty())
            EditGISMT_GROUP_NAME->addItem(entry.NAME.toString());
    LabGroupCode = new QLineEdit(this);
    LabGroupCode->setObjectName(QStringLiteral("LabGroupCode"));
    LabGroupCode->setReadOnly(true);
    LabGroupCode->setMaximumWidth(120);
    gis->addWidget(EditGISMT_GROUP_NAME, 1);
    gis->addWidget(LabGroupCode);
    f->addRow(QStringLiteral("Группа ГИС-МТ"), gis);
    // Runs for a choice by the user and for an index set from code alike, but only when the index
    // really changes.
    connect(EditGISMT_GROUP_NAME, &QComboBox::currentIndexChanged, this, [this] { LabGroupCode->setText(GisMTGroupCode()); });
    CheckGisMT_Block_NotOwner = GoodsGroupsCheck(
        this, "CheckGisMT_Block_NotOwner", f,
        QStringLiteral("Разрешительный режим: запретить в чеках розницы продажи марок, не принадлежащих нам"));
    EditID = AddIDField();
    // Has to come after the last row, since the size is fixed from what the layout holds at this
    // moment.
    setFixedSize(sizeHint());
}

// Index -1 (nothing current) is treated like the empty item at 0; otherwise the code is looked up
// by the name shown.
QString TEditGoodsGroupsForm::GisMTGroupCode() const
{
    if (EditGISMT_GROUP_NAME->currentIndex() <= 0)
        return QString();
    return TGisMTUtils::GetCode(TGisMTUtils::GisMTProductGroups, EditGISMT_GROUP_NAME->currentText(), true);
}

// Goes from code to name to combo index. An empty code, a code without a name and a name that is
// not in the list (findText gives -1) all end at index 0, the empty item.
void TEditGoodsGroupsForm::SetGisMTGroupCode(const QString& Code)
{
    const QString name = Code.isEmpty() ? QString() : TGisMTUtils::GetName(TGisMTUtils::GisMTProductGroups, Code, true);
    const int index = name.isEmpty() ? 0 : EditGISMT_GROUP_NAME->findText(name);
    EditGISMT_GROUP_NAME->setCurrentIndex(qMax(0, index));
    // Set by hand as well, because the combo sends no signal when the index stays the same, for
    // example 0 set over 0.
    LabGroupCode->setText(GisMTGroupCode());
}

// Each mark adds 1: MDLP ticked and a GIS MT group chosen give 2, which accept() refuses. A new
// marking system has to be added to this sum to be covered by that check.
int TEditGoodsGroupsForm::MarkingSystemsCount() const
{
    return int(CheckIs_MDLP->isChecked()) + int(CheckIs_Egais->isChecked()) + int(CheckIs_EGAIS_BEER->isChecked()) +
           int(EditGISMT_GROUP_NAME->currentIndex() > 0);
}

void TEditGoodsGroupsForm::accept()
{
    if (MarkingSystemsCount() >= 2) {
        CreateHintW(QStringLiteral("Нельзя пока одновременно выбрать принадлежность к МДЛП, или ГИС-МТ, или ЕГАИС для "
                                   "одной группы"));
        // Leaving before the base accept() keeps the window open with everything typed still in
        // it.
        return;
    }
    Tr7EditForm::accept();
}

Tr7EditGoodsGroupsAttribForm::Tr7EditGoodsGroupsAttribForm(QWidget* Owner)
    : Tr7EditForm(Owner, QStringLiteral("Редактор процентов нац."))
{
    setObjectName(QStringLiteral("r7EditGoodsGroupsAttribForm"));
    QFormLayout* f = Fields();
    auto* storageRow = new QHBoxLayout;
    EditStorage = new TkmComboEdit(this);
    EditStorage->setObjectName(QStringLiteral("EditStorage"));
    BtnRestoreStorages = new QToolButton(this);
    BtnRestoreStorages->setObjectName(QStringLiteral("BtnRestoreStorages"));
    BtnRestoreStorages->setText(QStringLiteral("↺"));
    BtnRestoreStorages->setToolTip(QStringLiteral("Восстановить последний набор свойств"));
    storageRow->addWidget(EditStorage, 1);
    storageRow->addWidget(BtnRestoreStorages);
    f->addRow(QStringLiteral("Склад:"), storageRow);
    EditPerc = GoodsGroupsEdit(this, "EditPerc", f, QStringLiteral("% наценки"));
    EditPercDisc = GoodsGroupsEdit(this, "EditPercDisc", f, QStringLiteral("отклонение"));
    EditPerc1 = GoodsGroupsEdit(this, "EditPerc1", f, QStringLiteral("% нац.1"));
    EditPercDisc1 = GoodsGroupsEdit(this, "EditPercDisc1", f, QStringLiteral("отклонение"));
    EditMaxPrice = GoodsGroupsEdit(this, "EditMaxPrice", f, QStringLiteral("верхняя цена диапазона"));
    // Save and restore both go through FStorage without a null test, so it is set here, before the
    // restore button is connected.
    FStorage = InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("filterisstorage"));
    connect(BtnRestoreStorages, &QToolButton::clicked, this, [this] { BtnRestoreStoragesClick(); });
}

// Each read passes the current input as its default, so a key that was never saved leaves that
// input as it is. EditPerc1 and EditPercDisc1 take no part in saving or restoring.
void Tr7EditGoodsGroupsAttribForm::BtnRestoreStoragesClick()
{
    TAppIniFile& ini = AppIniFile();
    const qint64 storage = ini.ReadInteger(AttribSection, QStringLiteral("saveeditstorage"), int(FStorage->IDInt()));
    // 0 stands for "no storage", so the element is emptied instead of being pointed at an ID of 0.
    if (storage != 0)
        FStorage->SetIDInt(storage);
    else
        FStorage->SetID(QString());
    RefreshComboEditText(EditStorage);
    // The ini default must be a number, so an empty input goes in as 0. A 0 coming back into an
    // empty input leaves it empty, while over a typed "5" a saved 0 shows as "0"; a saved 12.5
    // shows as "12.5".
    auto restore = [&ini](QLineEdit* Edit, const char* Key) {
        const QVariant current = GoodsGroupsDecimal(Edit);
        const double value = ini.ReadFloat(AttribSection, QString::fromLatin1(Key), VarIsNull(current) ? 0 : current.toDouble());
        Edit->setText(value == 0 && VarIsNull(current) ? QString() : QString::number(value));
    };
    restore(EditMaxPrice, "savemaxprice");
    restore(EditPerc, "saveperc");
    restore(EditPercDisc, "savepercdisc");
    CreateHintI(QStringLiteral("Предыдущие настройки восстановлены"));
}

void Tr7EditGoodsGroupsAttribForm::SaveLastValues()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteInteger(AttribSection, QStringLiteral("saveeditstorage"), int(FStorage->IDInt()));
    ini.WriteFloat(AttribSection, QStringLiteral("savemaxprice"), GoodsGroupsDecimal(EditMaxPrice).toDouble());
    ini.WriteFloat(AttribSection, QStringLiteral("saveperc"), GoodsGroupsDecimal(EditPerc).toDouble());
    ini.WriteFloat(AttribSection, QStringLiteral("savepercdisc"), GoodsGroupsDecimal(EditPercDisc).toDouble());
}

// QDialog's accept() and reject() both end in done(), so the result is tested here and a cancelled
// window leaves the saved values untouched.
void Tr7EditGoodsGroupsAttribForm::done(int Result)
{
    if (Result == Accepted)
        SaveLastValues();
    Tr7EditForm::done(Result);
}
