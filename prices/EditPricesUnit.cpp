/*
 * Provides three dialogs: the attributes of a price list, one row of it, and a chooser of import
 * presets opened from the first. The attributes dialog replaces the standard OK action with a
 * check that a supplier is chosen, and takes its import setting from typed text, a script file or
 * the chooser. The row dialog marks where the release form begins in the goods name with a slider
 * measured in pixels of the name's text. Its helpers convert between that bar and a character
 * position counted from 1, so the name has to be filled in before the mark is set. Database errors
 * while lists are being filled are shown as hints, and the dialog still opens.
 */
#include "prices/EditPricesUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace editPricesUnit {
namespace {

// Only blanks and line breaks part words when the mark is snapped. Punctuation belongs to the word
// it touches, so "табл.п/о" counts as one word.
const QString wordSeparators = QStringLiteral(" \t\r\n");

QDoubleSpinBox* spinBox(QWidget* parent, const char* name, int decimals)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setDecimals(decimals);
    // Replaces Qt's default limit of 99.99, to which larger amounts would be cut down. Negative
    // values are excluded, so a field that needs them must set its own range afterwards, as
    // EditDiscount does.
    spin->setRange(0, 1e12);
    return spin;
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace
} // namespace editPricesUnit

// ---- Header dialog ------------------------------------------------------------------------------

TEditPricesHeadersForm::TEditPricesHeadersForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Атрибуты прайс-листа"))
{
    setObjectName(QStringLiteral("EditPricesHeadersForm"));
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    Fields()->addRow(QStringLiteral("Поставщик:"), EditOrg);
    CheckCanUse = new QCheckBox(QStringLiteral("Прайс готов к использованию"), this);
    CheckCanUse->setObjectName(QStringLiteral("CheckCanUse"));
    Fields()->addRow(QString(), CheckCanUse);
    EditDiscount = editPricesUnit::spinBox(this, "EditDiscount", 2);
    // Widens the helper's range below zero, since the field holds either a discount or a
    // surcharge. A value outside the range is clamped on loading: -150 would appear as -100.
    EditDiscount->setRange(-100, 1000);
    Fields()->addRow(QStringLiteral("скидка/надбавка относительно общего прайса"), EditDiscount);
    EditCode = editPricesUnit::lineEdit(this, "EditCode");
    Fields()->addRow(QStringLiteral("код прайс-листа"), EditCode);
    EditComments = new QPlainTextEdit(this);
    EditComments->setObjectName(QStringLiteral("EditComments"));
    EditComments->setMaximumHeight(60);
    Fields()->addRow(QStringLiteral("Комментарии:"), EditComments);
    EditImport = editPricesUnit::lineEdit(this, "EditImport");
    auto* fileButton = new QToolButton(this);
    fileButton->setText(QStringLiteral("..."));
    auto* iniButton = new QToolButton(this);
    iniButton->setObjectName(QStringLiteral("Button1"));
    iniButton->setText(QStringLiteral(".ini"));
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(EditImport, 1);
    importRow->addWidget(fileButton);
    importRow->addWidget(iniButton);
    Fields()->addRow(QStringLiteral("Скрипт либо имя варианта импорта:"), importRow);
    EditPattern = editPricesUnit::lineEdit(this, "EditPattern");
    Fields()->addRow(QStringLiteral("Шаблон имени файла прайс-листов для распознавания:"), EditPattern);
    EditEmail = editPricesUnit::lineEdit(this, "EditEmail");
    Fields()->addRow(QStringLiteral("Электронная почта (либо другой ключ) для отправки заявок:"), EditEmail);
    EditExportScript = editPricesUnit::lineEdit(this, "EditExportScript");
    Fields()->addRow(QStringLiteral("Скрипт экспорта заявки:"), EditExportScript);
    EditReport = new QComboBox(this);
    EditReport->setObjectName(QStringLiteral("EditReport"));
    // In an editable combo box setCurrentText accepts any text. In a fixed one it would only pick
    // an existing item, and no items are added here.
    EditReport->setEditable(true);
    Fields()->addRow(QStringLiteral("Вариант печатной формы для вложения в экспортируемую заявку:"), EditReport);
    EditID = AddIDField();

    // A price list comes from a supplier: the picker offers suppliers first, not the own storages.
    Orgs = InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsInOrgs"));
    // The button must not stay connected to accept, or the dialog would close whether or not a
    // supplier is chosen. BitBtn1Click calls accept itself once its check passes.
    disconnect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnOk, &QPushButton::clicked, this, &TEditPricesHeadersForm::BitBtn1Click);
    connect(iniButton, &QToolButton::clicked, this, &TEditPricesHeadersForm::Button1Click);
    connect(fileButton, &QToolButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), EditImport->text(),
                                                          QStringLiteral("Скрипты (*.pas);;Все файлы (*.*)"));
        // The file dialog returns an empty name when cancelled, and the current setting is then
        // kept.
        if (!name.isEmpty())
            EditImport->setText(name);
    });
}

// toLongLong returns 0 for empty or non-numeric text, so both cases count as no supplier.
// OnSetValues stores the same number that BitBtn1Click checks.
qint64 TEditPricesHeadersForm::SupplierID() const
{
    return Orgs ? Orgs->ID().trimmed().toLongLong() : 0;
}

void TEditPricesHeadersForm::BitBtn1Click()
{
    if (SupplierID() == 0) {
        CreateHintW(QStringLiteral("Необходимо выбрать поставщика прайс-листов из списка контрагентов"));
        return;
    }
    accept();
}

void TEditPricesHeadersForm::Button1Click()
{
    TGetVarListForm form(EditImport->text(), this);
    if (ShowModal(&form) == QDialog::Accepted)
        EditImport->setText(form.Selected());
}

// ---- Preset chooser -----------------------------------------------------------------------------

TGetVarListForm::TGetVarListForm(const QString& Current, QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("GetVarListForm"));
    setWindowTitle(QStringLiteral("Выбор варианта:"));
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    auto* ok = new QPushButton(QStringLiteral("Принять"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(List, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addLayout(buttons);
    // The names are collected and sorted before any of them is added to the widget. If reading the
    // presets fails, the list stays empty, the error appears as a hint and the dialog can still be
    // cancelled.
    try {
        TStringList presets;
        ListTab2TabVariants(presets);
        QStringList names;
        for (int i = 0; i < presets.Count(); ++i)
            names << presets[i];
        names.sort();
        List->addItems(names);
    } catch (const Exception& e) {
        CreateHintE(e.message());
    }
    // The import setting holds either a script file or a preset name, and the extension tells them
    // apart. "import.pas" has the suffix "pas" and is skipped, while a plain name is looked up in
    // the list and selected if an item matches it exactly.
    if (!Current.isEmpty() && QFileInfo(Current).suffix().isEmpty()) {
        const QList<QListWidgetItem*> found = List->findItems(Current, Qt::MatchExactly);
        if (!found.isEmpty())
            List->setCurrentItem(found.first());
    }
}

QString TGetVarListForm::Selected() const
{
    const QList<QListWidgetItem*> items = List->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// ---- Row dialog ---------------------------------------------------------------------------------

TEditPriceForm::TEditPriceForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Редактор прайс-листов"))
{
    setObjectName(QStringLiteral("EditPriceForm"));
    EditName = editPricesUnit::lineEdit(this, "EditName");
    EditName->setMinimumWidth(420);
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditFormPos = new QSlider(Qt::Horizontal, this);
    EditFormPos->setObjectName(QStringLiteral("EditFormPos"));
    // The slider counts pixels of the name's text, not characters, so its first range is the
    // minimum width of the name editor. SetFormPos extends it when a mark lies further right.
    EditFormPos->setMaximum(EditName->minimumWidth());
    // Snapping waits until the user lets go of the handle. Tied to valueChanged it would fight the
    // drag, and it would also be triggered by the values it sets itself.
    connect(EditFormPos, &QSlider::sliderReleased, this, &TEditPriceForm::SnapFormPos);
    Fields()->addRow(QStringLiteral("- форма"), EditFormPos);
    EditProducer = editPricesUnit::lineEdit(this, "EditProducer");
    Fields()->addRow(QStringLiteral("Производитель:"), EditProducer);
    EditCountry = editPricesUnit::lineEdit(this, "EditCountry");
    Fields()->addRow(QStringLiteral("Страна:"), EditCountry);
    EditCodeGoods = editPricesUnit::lineEdit(this, "EditCodeGoods");
    Fields()->addRow(QStringLiteral("Код товара:"), EditCodeGoods);
    EditCodeProducer = editPricesUnit::lineEdit(this, "EditCodeProducer");
    Fields()->addRow(QStringLiteral("Код производителя:"), EditCodeProducer);
    EditCodeCountry = editPricesUnit::lineEdit(this, "EditCodeCountry");
    Fields()->addRow(QStringLiteral("Код страны:"), EditCodeCountry);
    EditCode = editPricesUnit::lineEdit(this, "EditCode");
    Fields()->addRow(QStringLiteral("Код:"), EditCode);
    EditPrice = editPricesUnit::spinBox(this, "EditPrice", 2);
    Fields()->addRow(QStringLiteral("Цена (в т.ч. НДС):"), EditPrice);
    EditPriceRtl = editPricesUnit::spinBox(this, "EditPriceRtl", 2);
    Fields()->addRow(QStringLiteral("Рекоменд. розн. цена:"), EditPriceRtl);
    EditPriceFirst = editPricesUnit::spinBox(this, "EditPriceFirst", 2);
    Fields()->addRow(QStringLiteral("Цена произв.:"), EditPriceFirst);
    EditNDS = new QComboBox(this);
    EditNDS->setObjectName(QStringLiteral("EditNDS"));
    // Editable so that a stored rate missing from the list can still be shown by setCurrentText,
    // and so that the field works when the list below could not be loaded.
    EditNDS->setEditable(true);
    Fields()->addRow(QStringLiteral("НДС %:"), EditNDS);
    EditUnits = editPricesUnit::lineEdit(this, "EditUnits");
    Fields()->addRow(QStringLiteral("Ед. изм.:"), EditUnits);
    // Five decimals because the spin box rounds to its precision: with two, a rate of 0.01234
    // would turn into 0.01.
    EditExRate = editPricesUnit::spinBox(this, "EditExRate", 5);
    Fields()->addRow(QStringLiteral("Курс валюты:"), EditExRate);
    EditMinAmount = editPricesUnit::spinBox(this, "EditMinAmount", 0);
    Fields()->addRow(QStringLiteral("Минимальный заказ:"), EditMinAmount);
    // The check box says whether there is a shelf life at all, since a date editor by itself
    // always holds some date.
    CheckShelfLife = new QCheckBox(this);
    EditShelfLife = new QDateEdit(this);
    EditShelfLife->setObjectName(QStringLiteral("EditShelfLife"));
    EditShelfLife->setCalendarPopup(true);
    auto* shelfRow = new QHBoxLayout;
    shelfRow->addWidget(CheckShelfLife);
    shelfRow->addWidget(EditShelfLife, 1);
    Fields()->addRow(QStringLiteral("Срок годности:"), shelfRow);
    EditPlaceCap = editPricesUnit::spinBox(this, "EditPlaceCap", 0);
    Fields()->addRow(QStringLiteral("Емкость места:"), EditPlaceCap);
    CheckLiveneed = new QCheckBox(QStringLiteral("ЖНВЛС"), this);
    CheckLiveneed->setObjectName(QStringLiteral("CheckLiveneed"));
    CheckMarking = new QCheckBox(QStringLiteral("Маркируется"), this);
    CheckMarking->setObjectName(QStringLiteral("CheckMarking"));
    auto* flags = new QHBoxLayout;
    flags->addWidget(CheckLiveneed);
    flags->addWidget(CheckMarking);
    flags->addStretch();
    Fields()->addRow(QString(), flags);
    EditPriceRegistry = editPricesUnit::spinBox(this, "EditPriceRegistry", 2);
    Fields()->addRow(QStringLiteral("Цена реестра:"), EditPriceRegistry);
    EditBarcode = editPricesUnit::lineEdit(this, "EditBarcode");
    Fields()->addRow(QStringLiteral("Штрихкод:"), EditBarcode);
    EditSeria = editPricesUnit::lineEdit(this, "EditSeria");
    Fields()->addRow(QStringLiteral("Серия:"), EditSeria);
    // Without a data module the form is still built, only with no rates to pick from. A failed
    // query ends the same way, with a hint added.
    if (DM) {
        try {
            TStringList nds;
            DM->GetEnumList(QStringLiteral("NDS"), nds);
            for (int i = 0; i < nds.Count(); ++i)
                EditNDS->addItem(nds[i]);
        } catch (const Exception& e) {
            CreateHintE(e.message(), QStringLiteral("Ошибка при создании формы"));
        }
    }
}

// Width in pixels of the first Chars characters in the name editor's font. The clamp to 0 matters
// because QString::left returns the whole string for a negative count, and SetFormPos(0) asks for
// -1 characters. Counts beyond the end measure the whole name.
int TEditPriceForm::TextWidth(int Chars) const
{
    return QFontMetrics(EditName->font()).horizontalAdvance(EditName->text().left(std::max(0, Chars)));
}

void TEditPriceForm::SetFormPos(int Value)
{
    // The bar goes two pixels into the marked character so that FormPos reads the same position
    // back. With characters 8 pixels wide, position 10 gives 9 * 8 + 2 = 74, and the first prefix
    // at least that wide has 10 characters. Without the 2 the bar would be at 72, which 9
    // characters already reach, and the mark would slip back by one each time a row is loaded and
    // saved.
    const int px = TextWidth(Value - 1) + 2;
    // A QSlider cuts values down to its maximum, so the range has to grow before the value is set.
    // It is never reduced here.
    if (EditFormPos->maximum() < px)
        EditFormPos->setMaximum(px);
    EditFormPos->setValue(px);
}

namespace {

// The fewest characters of the name whose width reaches the bar; past the end of the name, the
// position after it.
int PriceFormPosCount(const QString& Name, const QFontMetrics& Metrics, int Bar)
{
    // Whole prefixes are measured, as TextWidth does, so that spacing between letters affects both
    // directions alike. An empty name skips the loop and gives 1.
    for (int n = 1; n <= Name.size(); ++n)
        if (Metrics.horizontalAdvance(Name.left(n)) >= Bar)
            return n;
    return int(Name.size()) + 1;
}

} // namespace

int TEditPriceForm::FormPos() const
{
    const int n = PriceFormPosCount(EditName->text(), QFontMetrics(EditName->font()), EditFormPos->value());
    // Positions 1 and 2 count as no mark. This is also how 0 survives a round trip: SetFormPos(0)
    // leaves the bar at 2 pixels, which normally reads as position 1 and so becomes 0 again.
    return n <= 2 ? 0 : n;
}

void TEditPriceForm::SnapFormPos()
{
    const int n = PriceFormPosCount(EditName->text(), QFontMetrics(EditName->font()), EditFormPos->value());
    // The count may be one past the end of the name, so it is limited to the last character, and a
    // bar dragged too far snaps to the last word. In "Аспирин табл." a bar inside the second word
    // moves to position 9.
    const int start = GetWordStartPos(EditName->text(), std::min<int>(n, int(EditName->text().size())), editPricesUnit::wordSeparators);
    // The same threshold as in FormPos, so a mark that would be saved as 0 is also drawn at the
    // far left.
    if (start <= 2)
        EditFormPos->setValue(0);
    else
        SetFormPos(start);
}
