/*
 * Builds the cash desk's dialogs in code: asking for a sum, editing text, a check on a sum without
 * goods, choosing a storage and choosing how to split an underpaid check. A caller shows a dialog
 * modally and then reads its widgets or its result code. The check form also loads its goods names
 * from the settings when it is built and saves them when it is destroyed. Storage choice is
 * wrapped in one function that fills the list, shows it and returns an id.
 */
#include "cash/CashDialogs.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/SettingKeys.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace cashDialogs {
namespace {

// Settings section shared by the constructor and destructor of the check form. Changing it would
// leave already saved names unread.
const QString sumSection = QStringLiteral("TGetSumCashWithoutGoodsForm");

// "Принять" (default, OK) and "Отмена" (cancel) under the layout.
void buttons(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel)
{
    // Both buttons are children of the dialog, which deletes them; the references hand the
    // pointers back for the form's own fields. The row is added last, so callers add their other
    // widgets to the layout first.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("Принять"), dialog);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QDoubleSpinBox* money(QWidget* parent, const char* name)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    e->setDecimals(2);
    // The lower bound of 0 keeps negative sums out, so the direction of a money movement has to
    // come from the caller and not from the sign.
    e->setRange(0, 999999999.99);
    return e;
}

// A whole number of at least 1, shown empty for 0.
QSpinBox* whole(QWidget* parent, const char* name, int value)
{
    auto* e = new QSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    // The minimum is 0 rather than 1 because a spin box shows its special text at the minimum
    // value. That text is a space since Qt treats an empty string as no special text and would
    // show "0".
    e->setRange(0, 999999);
    e->setSpecialValueText(QStringLiteral(" "));
    e->setValue(value);
    return e;
}

QComboBox* list(QWidget* parent, const char* name, const QStringList& items)
{
    auto* e = new QComboBox(parent);
    e->setObjectName(QLatin1String(name));
    e->addItems(items);
    e->setCurrentIndex(0);
    return e;
}

} // namespace
} // namespace cashDialogs

// ---- TGetMoneyForm ---------------------------------------------------------------------------------

TGetMoneyForm::TGetMoneyForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("GetMoneyForm"));
    setWindowTitle(QStringLiteral("Внесение суммы"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Starts at 0, so pressing OK without typing returns 0, which CashMoneyInOut takes as nothing
    // to do.
    EditSumma = cashDialogs::money(this, "EditSumma");
    form->addRow(QStringLiteral("Укажите сумму:"), EditSumma);
    LabDevice = new QLabel(QStringLiteral("Укажите кассу:"), this);
    LabDevice->setObjectName(QStringLiteral("LabDevice"));
    // Starts blank, that is 0, meaning no register was entered, while the section field starts at
    // 1.
    EditDevice = cashDialogs::whole(this, "EditDevice", 0);
    form->addRow(LabDevice, EditDevice);
    EditSection = cashDialogs::whole(this, "EditSection", 1);
    form->addRow(QStringLiteral("Укажите отдел:"), EditSection);
    layout->addLayout(form);
    cashDialogs::buttons(this, layout, BtnOk, BtnCancel);
    // Without device groups there is no register to choose: the label and field are greyed and the
    // value stays 0.
    if (AppIniFile().CashDeviceGroupCount() == 0) {
        LabDevice->setEnabled(false);
        EditDevice->setEnabled(false);
    }
}

// ---- TEditTextForm ---------------------------------------------------------------------------------

TEditTextForm::TEditTextForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditTextForm"));
    auto* layout = new QVBoxLayout(this);
    // The form only holds the text. The caller sets the window title, fills the memo before
    // showing it and reads it back after acceptance.
    EditMemo = new QPlainTextEdit(this);
    EditMemo->setObjectName(QStringLiteral("EditMemo"));
    layout->addWidget(EditMemo, 1);
    cashDialogs::buttons(this, layout, BtnOk, BtnCancel);
    resize(400, 300);
}

// ---- TGetSumCashWithoutGoodsForm -------------------------------------------------------------------

TGetSumCashWithoutGoodsForm::TGetSumCashWithoutGoodsForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("GetSumCashWithoutGoodsForm"));
    setWindowTitle(QStringLiteral("Пробить чек на сумму..."));
    auto* layout = new QVBoxLayout(this);
    LabAdvText = new QLabel(this);
    LabAdvText->setObjectName(QStringLiteral("LabAdvText"));
    layout->addWidget(LabAdvText);
    auto* form = new QFormLayout;
    EditSum = cashDialogs::money(this, "EditSum");
    form->addRow(QStringLiteral("-сумма"), EditSum);
    EditSection = new QSpinBox(this);
    EditSection->setObjectName(QStringLiteral("EditSection"));
    EditSection->setRange(1, 100);
    EditSection->setValue(1);
    form->addRow(QStringLiteral("-отдел"), EditSection);
    EditCheckType = cashDialogs::list(this, "EditCheckType",
                           {QStringLiteral("Наличные"), QStringLiteral("Безнал"), QStringLiteral("Банковская карта"),
                            QStringLiteral("Сертификат")});
    form->addRow(QStringLiteral("-тип продажи"), EditCheckType);
    EditTaxTypeNum = cashDialogs::list(this, "EditTaxTypeNum",
                            {QStringLiteral("По-умолчанию"), QStringLiteral("Основной"), QStringLiteral("Дополнительный")});
    form->addRow(QStringLiteral("-тип налога"), EditTaxTypeNum);
    auto* names = new QHBoxLayout;
    EditGoodsName = new QComboBox(this);
    EditGoodsName->setObjectName(QStringLiteral("EditGoodsName"));
    // Editable, so a name can be typed that is not among the stored variants. Typing one does not
    // add it to them; EditVariants does that.
    EditGoodsName->setEditable(true);
    BtnVariants = new QToolButton(this);
    BtnVariants->setObjectName(QStringLiteral("BtnVariants"));
    BtnVariants->setText(QStringLiteral("..."));
    connect(BtnVariants, &QToolButton::clicked, this, &TGetSumCashWithoutGoodsForm::EditVariants);
    names->addWidget(EditGoodsName, 1);
    names->addWidget(BtnVariants);
    form->addRow(QStringLiteral("-наименование товара"), names);
    EditAgent = new TkmComboEdit(this);
    EditAgent->setObjectName(QStringLiteral("EditAgent"));
    EditAgent->setToolTip(QStringLiteral("Номер дисконта, имя покупателя"));
    EditAgent->SetClickKey(Qt::Key_Down);
    if (EditAgent->Button())
        EditAgent->Button()->setToolTip(QStringLiteral("Выбрать из списка (Down)"));
    form->addRow(QStringLiteral("-покупатель"), EditAgent);
    layout->addLayout(form);
    cashDialogs::buttons(this, layout, BtnOk, BtnCancel);

    LabAdvText->clear();
    // A failure to bind the buyer field is logged and the form still opens, so a check can be made
    // without a buyer.
    try {
        InitComboEdit<tr7RefElementOrgs>(EditAgent, QStringLiteral("FilterIsOutOrgs"));
    } catch (...) {
        LogCurrentException(QStringLiteral("binding the buyer of a check on a sum"));
    }
    TAppIniFile& ini = AppIniFile();
    // The variants are stored as one text with a line for each name. Skipping empty parts makes an
    // empty setting give an empty list.
    SetVariants(IniConv::Lines::Read(ini, cashDialogs::sumSection, QStringLiteral("memolist"), QString())
                    .split(u'\n', Qt::SkipEmptyParts));
    // The last text is kept under its own key because it need not be one of the variants.
    EditGoodsName->setEditText(ini.ReadString(cashDialogs::sumSection, QStringLiteral("memovar"), QString()));
}

// Saves however the dialog was closed, so variants edited before a Cancel are kept as well. The
// exceptions are caught because one leaving a destructor would terminate the program.
TGetSumCashWithoutGoodsForm::~TGetSumCashWithoutGoodsForm()
{
    try {
        TAppIniFile& ini = AppIniFile();
        IniConv::Lines::Write(ini, cashDialogs::sumSection, QStringLiteral("memolist"), Variants().join(u'\n'));
        ini.WriteString(cashDialogs::sumSection, QStringLiteral("memovar"), EditGoodsName->currentText());
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the goods name variants"));
    }
}

QStringList TGetSumCashWithoutGoodsForm::Variants() const
{
    QStringList out;
    for (int i = 0; i < EditGoodsName->count(); ++i)
        out << EditGoodsName->itemText(i);
    return out;
}

// Replaces the list but keeps what is typed in the field: clearing and refilling the combo box
// changes its edit text, so the text is saved first and put back last. Entries are trimmed and
// blank ones dropped, while duplicates stay: " Tea ", "" and "Tea" give two "Tea" entries.
void TGetSumCashWithoutGoodsForm::SetVariants(const QStringList& Value)
{
    const QString text = EditGoodsName->currentText();
    EditGoodsName->clear();
    for (const QString& s : Value)
        if (!s.trimmed().isEmpty())
            EditGoodsName->addItem(s.trimmed());
    EditGoodsName->setEditText(text);
}

void TGetSumCashWithoutGoodsForm::EditVariants()
{
    TEditTextForm editor(this);
    editor.setWindowTitle(QStringLiteral("Укажите варианты для выбора товаров:"));
    editor.EditMemo->setPlainText(Variants().join(u'\n'));
    // Cancel leaves the list as it was. Accepting an emptied text clears it, since SetVariants
    // drops the blank line that the split returns. The settings are written later, by the
    // destructor.
    if (ShowModal(&editor) == QDialog::Accepted)
        SetVariants(editor.EditMemo->toPlainText().split(u'\n'));
}

qint64 TGetSumCashWithoutGoodsForm::AgentID() const
{
    // Gives 0 both when no buyer element is available and when its id is not a number, so 0 stands
    // for no buyer.
    if (TkmRefElement* el = GetElement(EditAgent, false))
        return StrToInt64Def(el->ID().trimmed(), 0);
    return 0;
}

// ---- Storages ---------------------------------------------------------------------------------------

TGetRosnStorageForm::TGetRosnStorageForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("GetRosnStorageForm"));
    setWindowTitle(QStringLiteral("Выбрать склад:"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Выберите текущий склад для чека розницы:"), this));
    EditStorages = new QListWidget(this);
    EditStorages->setObjectName(QStringLiteral("EditStorages"));
    layout->addWidget(EditStorages, 1);
    cashDialogs::buttons(this, layout, BtnOk, BtnCancel);
    // A double click on a storage works like selecting it and pressing OK.
    connect(EditStorages, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(400, 300);
}

TGetRosnStorageForm::~TGetRosnStorageForm() = default;

qint64 TGetRosnStorageForm::ItemID(int Row) const
{
    // item() returns null for a row outside the list, which gives 0. A storage whose own id is 0
    // gives the same answer.
    const QListWidgetItem* item = EditStorages->item(Row);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

QList<std::pair<qint64, QString>> RosnStorageItems(TDM* Dm)
{
    TAppIniFile& ini = AppIniFile();
    // The current storage always comes first. With current storage 5 and the setting "7; 9,x" the
    // ids are 5, 7, 9 and 0, because text that is not a number becomes 0. Repeated ids are not
    // merged.
    QList<qint64> ids{ini.GetCurrentStorage()};
    for (const QString& part : ini.GetAdvStorages().split(QRegularExpression(QStringLiteral("[;,]"))))
        ids << StrToInt64Def(part.trimmed(), 0);
    // Splitting an empty string still yields one empty part, which was added as 0. Cutting the
    // list to one entry leaves just the current storage.
    if (ini.GetAdvStorages().isEmpty())
        ids.resize(1);
    QList<std::pair<qint64, QString>> out;
    for (qint64 id : ids) {
        QString name;
        // An id of 0 or a missing data module skips the query. The entry still appears with its id
        // and the "not found" caption, as does one whose query returns no name.
        if (id != 0 && Dm)
            name = Dm->QueryValue(QStringLiteral("select name from orgs where id = :id"), {id}).toString();
        out.append({id, name.isEmpty() ? QStringLiteral("- Склад не найден -") : name});
    }
    return out;
}

qint64 PickRosnStorage(TDM* Dm, qint64 Preselected)
{
    TGetRosnStorageForm dialog;
    try {
        // The wait cursor lives inside the try block, so it is gone before the error notice or the
        // dialog appears.
        TWaitCursor wait;
        for (const auto& [id, name] : RosnStorageItems(Dm)) {
            // Passing the list as parent adds the item to it and gives it ownership. The id
            // travels in the item's user data, where ItemID and the final return read it.
            auto* item = new QListWidgetItem(name, dialog.EditStorages);
            item->setData(Qt::UserRole, id);
        }
    } catch (...) {
        // The items are collected before the first one is added, so a failed query leaves the list
        // empty. The dialog is shown anyway, and accepting it without a selection returns
        // Preselected.
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Открытие формы выбора складов"), 10, mtError);
    }
    dialog.EditStorages->setFocus();
    // Selects the first row with the given id. An id of 0 is not searched for, because storages
    // that could not be read also carry 0.
    if (Preselected != 0)
        for (int i = 0; i < dialog.EditStorages->count(); ++i)
            if (dialog.ItemID(i) == Preselected) {
                dialog.EditStorages->setCurrentRow(i);
                break;
            }
    // Cancel returns the id that was passed in, so the caller cannot tell it from choosing the
    // same storage again.
    if (ShowModal(&dialog) != QDialog::Accepted)
        return Preselected;
    const QList<QListWidgetItem*> chosen = dialog.EditStorages->selectedItems();
    return chosen.isEmpty() ? Preselected : chosen.first()->data(Qt::UserRole).toLongLong();
}

// ---- TConfirmDivideCashOsnovForm --------------------------------------------------------------------

TConfirmDivideCashOsnovForm::TConfirmDivideCashOsnovForm(TDM* Dm, QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("ConfirmDivideCashOsnovForm"));
    setWindowTitle(QStringLiteral("Укажите параметры деления чека:"));
    auto* layout = new QVBoxLayout(this);
    LabText = new QLabel(QStringLiteral("Сумма оплаты меньше суммы чека. \n\nПодогнать необходимую часть товаров под оплату, \n"
                                        "остальное вынести в отдельный чек с выбранным типом оплаты:"),
                         this);
    LabText->setObjectName(QStringLiteral("LabText"));
    layout->addWidget(LabText);
    // Captions may come from the settings kept in the database. Without a connected data module
    // the pointer stays empty and the buttons show their designed captions; an empty stored
    // caption has the same effect.
    std::unique_ptr<TMyDBIniFile> shared;
    if (Dm && Dm->FibDB())
        shared = std::make_unique<TMyDBIniFile>(nullptr, *Dm->Ini());
    // Creates a payment button that closes the dialog with its own result code, so the caller
    // learns the pay type from the result and no widget is read. The code is captured by value
    // because the click comes after this constructor has returned.
    auto button = [&](const char* name, const QString& designed, const char* key, int result) {
        QString caption = shared ? shared->GetCashBtnCaption(QString::fromLatin1(key)) : QString();
        auto* b = new QPushButton(caption.isEmpty() ? designed : caption, this);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    BtnNal = button("BtnNal", QStringLiteral("Наличный расчет"), "Default", mrNal);
    BtnKredit = button("BtnKredit", QStringLiteral("Платежная карта"), "BN1", mrKredit);
    BtnBeznal = button("BtnBeznal", QStringLiteral("Безналичный расчет"), "BN", mrBeznal);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    layout->addWidget(BtnCancel);
    // Closes with 2, which is neither Accepted (1) nor Rejected (0), so this button is distinct
    // from QDialog's own reject, for example on Escape, which gives 0.
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(2); });
}
