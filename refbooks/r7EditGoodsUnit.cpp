/*
 * Builds the tabbed goods editor and the behaviour behind its inputs. The constructor first
 * creates the pages and connections, then fills lists, length limits and the group tree from the
 * data module inside a try block, so a failure there still leaves a window, only less filled. The
 * slider under the name marks where the form part begins: it holds pixels, SetFormPos() converts a
 * character position into them, FormPos() converts back and SnapFormPos() moves the bar to a word
 * start. These conversions agree only while they measure with the name edit's own font. The other
 * methods fill the code, barcode and country, and load the MNN list when it is first opened.
 */
#include "refbooks/r7EditGoodsUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/R7RefElementGoodsGroupsUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7EditProducersUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <tuple>

namespace r7EditGoodsUnit {
namespace {

// A combo that tells before its list drops down.
class TEdGoodsDropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // May stay empty; the combo then behaves like a plain one.
    std::function<void()> OnDropDown;
    // The callback runs before the base call, so items it adds are already in the list that opens.
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

// Only white space parts words here, so a piece such as "50mg/10" is one word for SnapFormPos().
const QString kEdGoodsWordSeparators = QStringLiteral(" \t\r\n");

QLineEdit* lineEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

// The validator has no bounds of its own, so it covers the whole int range, negative numbers
// included. It is a child of the edit and is deleted with it.
QLineEdit* intEdit(QWidget* Parent, const char* Name)
{
    QLineEdit* e = lineEdit(Parent, Name);
    e->setValidator(new QIntValidator(e));
    e->setAlignment(Qt::AlignRight);
    return e;
}

// Takes 0 to 1e12 with two decimals. Standard notation is set because the validator's default also
// lets exponents such as "1e5" through.
QLineEdit* priceEdit(QWidget* Parent, const char* Name)
{
    QLineEdit* e = lineEdit(Parent, Name);
    auto* v = new QDoubleValidator(0, 1e12, 2, e);
    v->setNotation(QDoubleValidator::StandardNotation);
    e->setValidator(v);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QCheckBox* checkBox(QWidget* Parent, const char* Name, const QString& Text, bool Checked = false)
{
    auto* c = new QCheckBox(Text, Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setChecked(Checked);
    return c;
}

// The object made here is always a TEdGoodsDropDownCombo, although the return type hides it. The
// constructor's static_cast on EditMNN relies on that.
QComboBox* comboBox(QWidget* Parent, const char* Name, bool Editable)
{
    auto* c = new TEdGoodsDropDownCombo(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setEditable(Editable);
    return c;
}

QToolButton* toolButton(QWidget* Parent, const char* Name, const QString& Text, const QString& Hint)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    return b;
}

// The range is set explicitly, as a QDoubleSpinBox otherwise stops at 99.99.
QDoubleSpinBox* floatSpin(QWidget* Parent, const char* Name, int Decimals)
{
    auto* s = new QDoubleSpinBox(Parent);
    s->setObjectName(QString::fromLatin1(Name));
    s->setDecimals(Decimals);
    s->setRange(0, 1e9);
    return s;
}

// Starts at 1, but 0 can still be entered. Without the range the box would stop at Qt's default of
// 99.
QSpinBox* intSpin(QWidget* Parent, const char* Name)
{
    auto* s = new QSpinBox(Parent);
    s->setObjectName(QString::fromLatin1(Name));
    s->setRange(0, 1000000000);
    s->setValue(1);
    return s;
}

// Tabs appear in the order of these calls, and the returned widget is the parent for the page's
// inputs.
QWidget* page(QTabWidget* Pages, const QString& Caption)
{
    auto* page = new QWidget(Pages);
    Pages->addTab(page, Caption);
    return page;
}

} // namespace
} // namespace r7EditGoodsUnit

TEditGoodsForm::TEditGoodsForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditGoodsForm"));
    setWindowTitle(QStringLiteral("Товар"));
    // Shows the wait cursor until the constructor returns, the queries at its end included.
    const TScreenWaitCursor wait;
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setUsesScrollButtons(false);

    // "Основные"
    QWidget* main = r7EditGoodsUnit::page(Pages, QStringLiteral("Основные"));
    auto* mainForm = new QFormLayout(main);
    EditCODE = r7EditGoodsUnit::lineEdit(main, "EditCODE");
    // Generated codes run longer than the ten characters typed by hand: the column's length.
    connect(EditCODE, &QLineEdit::textEdited, EditCODE, [this](const QString& t) {
        // setText() moves the cursor to the end, so its place is kept and put back; otherwise
        // typing in the middle of the code would jump. setText() does not emit textEdited, so the
        // handler does not call itself.
        const int pos = EditCODE->cursorPosition();
        EditCODE->setText(t.toUpper());
        EditCODE->setCursorPosition(pos);
    });
    SpeedButtonNewGroup = r7EditGoodsUnit::toolButton(main, "SpeedButtonNewGroup", QStringLiteral("..."),
                                                      QStringLiteral("Выбрать группу"));
    SpeedButtonNewCode = r7EditGoodsUnit::toolButton(main, "SpeedButtonNewCode", QStringLiteral("+"),
                                                     QStringLiteral("Создать новый симв.код"));
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(EditCODE);
    codeRow->addWidget(SpeedButtonNewGroup);
    codeRow->addWidget(SpeedButtonNewCode);
    codeRow->addStretch();
    mainForm->addRow(QStringLiteral("- симв.код"), codeRow);
    EditName = r7EditGoodsUnit::lineEdit(main, "EditName");
    EditName->setMinimumWidth(420);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(EditName, 1);
    // The buttons are taken by position below, so this depends on the helper returning at least
    // three, with upper case first and lower case second.
    const QList<QToolButton*> nameButtons = AddNameCaseButtons(main, nameRow, EditName);
    BtnToUpper = nameButtons.at(0);
    BtnToLower = nameButtons.at(1);
    SpeedButton11 = nameButtons.at(2);
    mainForm->addRow(QStringLiteral("- наименование"), nameRow);
    EditFormPos = new QSlider(Qt::Horizontal, main);
    EditFormPos->setObjectName(QStringLiteral("EditFormPos"));
    // The slider's scale is pixels of the name edit, not characters. The minimum width is only a
    // first value; eventFilter() corrects it when the edit is resized.
    EditFormPos->setMaximum(EditName->minimumWidth());
    // Installed after EditFormPos exists, because the filter uses the slider on the first resize.
    EditName->installEventFilter(this);
    // sliderReleased comes only when the user lets go of the handle, so the setValue() calls in
    // SnapFormPos() do not start it again.
    connect(EditFormPos, &QSlider::sliderReleased, this, &TEditGoodsForm::SnapFormPos);
    auto* formRow = new QHBoxLayout;
    formRow->addWidget(EditFormPos, 1);
    // Leaves the width of three name buttons plus 12 pixels free on the right, so that the slider
    // ends about where the name edit does and the bar stands under the text it marks.
    formRow->addSpacing(BtnToUpper->sizeHint().width() * 3 + 12);
    mainForm->addRow(QStringLiteral("- форма"), formRow);
    EditNDS = r7EditGoodsUnit::comboBox(main, "EditNDS", true);
    mainForm->addRow(QStringLiteral("- ставка НДС(%)"), EditNDS);
    EditED = r7EditGoodsUnit::comboBox(main, "EditED", true);
    mainForm->addRow(QStringLiteral("- единицы  измерения"), EditED);
    EditID = r7EditGoodsUnit::lineEdit(main, "EditID");
    EditID->setReadOnly(true);
    EditID->setMaximumWidth(160);
    mainForm->addRow(QStringLiteral("- код (ID)"), EditID);
    EditArticle = r7EditGoodsUnit::lineEdit(main, "EditArticle");
    EditArticle->setMaxLength(10);
    connect(EditArticle, &QLineEdit::textEdited, EditArticle, [this](const QString& t) {
        const int pos = EditArticle->cursorPosition();
        EditArticle->setText(t.toUpper());
        EditArticle->setCursorPosition(pos);
    });
    mainForm->addRow(QStringLiteral("- артикул"), EditArticle);
    EditVCode = r7EditGoodsUnit::lineEdit(main, "EditVCode");
    mainForm->addRow(QStringLiteral("- код вида продукции"), EditVCode);
    EditEm = r7EditGoodsUnit::intSpin(main, "EditEm");
    mainForm->addRow(QStringLiteral("- емкость места"), EditEm);
    EditDivNum = r7EditGoodsUnit::intSpin(main, "EditDivNum");
    mainForm->addRow(QStringLiteral("- фасовка"), EditDivNum);
    EditMaxDiscount = r7EditGoodsUnit::lineEdit(main, "EditMaxDiscount");
    // Negative values down to -100 pass too. Empty and 0 mean different things, as the hint tells,
    // so an empty input must not be read as 0.
    EditMaxDiscount->setValidator(new QIntValidator(-100, 100, EditMaxDiscount));
    EditMaxDiscount->setToolTip(QStringLiteral("Пусто - без ограничений, 0 - скидка не допускается"));
    mainForm->addRow(QStringLiteral("- макс. % скидки"), EditMaxDiscount);
    EditNNBox_Type = r7EditGoodsUnit::comboBox(main, "EditNNBox_Type", false);
    mainForm->addRow(QStringLiteral("- тип выкладки"), EditNNBox_Type);
    CheckNeedProducerInPreq = r7EditGoodsUnit::checkBox(main, "CheckNeedProducerInPreq",
                                                        QStringLiteral("Автозаявка: требуется производитель"), true);
    CheckIsPartial_Discount =
        r7EditGoodsUnit::checkBox(main, "CheckIsPartial_Discount", QStringLiteral("Участвует в скидках"), true);
    mainForm->addRow(QString(), CheckNeedProducerInPreq);
    mainForm->addRow(QString(), CheckIsPartial_Discount);

    // "Доп.атрибуты"
    QWidget* attrs = r7EditGoodsUnit::page(Pages, QStringLiteral("Доп.атрибуты"));
    auto* grid = new QGridLayout(attrs);
    LabNameStorage = new QLabel(attrs);
    LabNameStorage->setObjectName(QStringLiteral("LabNameStorage"));
    grid->addWidget(new QLabel(QStringLiteral("Общие:"), attrs), 0, 1);
    auto* storageHead = new QHBoxLayout;
    storageHead->addWidget(new QLabel(QStringLiteral("Склад/торговая точка:"), attrs));
    storageHead->addWidget(LabNameStorage, 1);
    grid->addLayout(storageHead, 0, 2);
    EditBox = r7EditGoodsUnit::lineEdit(attrs, "EditBox");
    EditBoxStorage = r7EditGoodsUnit::lineEdit(attrs, "EditBoxStorage");
    EditMinQuantity = r7EditGoodsUnit::intEdit(attrs, "EditMinQuantity");
    EditMinQuantityStorage = r7EditGoodsUnit::intEdit(attrs, "EditMinQuantityStorage");
    EditMinPrice = r7EditGoodsUnit::priceEdit(attrs, "EditMinPrice");
    EditMinPriceStorage = r7EditGoodsUnit::priceEdit(attrs, "EditMinPriceStorage");
    EditMaxPrice = r7EditGoodsUnit::priceEdit(attrs, "EditMaxPrice");
    EditMaxPriceStorage = r7EditGoodsUnit::priceEdit(attrs, "EditMaxPriceStorage");
    CheckIsRequired = r7EditGoodsUnit::checkBox(attrs, "CheckIsRequired", QString());
    CheckIsRequiredStorage = r7EditGoodsUnit::checkBox(attrs, "CheckIsRequiredStorage", QString());
    EditMinLot = r7EditGoodsUnit::intEdit(attrs, "EditMinLot");
    EditMinLotStorage = r7EditGoodsUnit::intEdit(attrs, "EditMinLotStorage");
    EditMinLotStart = r7EditGoodsUnit::intEdit(attrs, "EditMinLotStart");
    EditMinLotStartStorage = r7EditGoodsUnit::intEdit(attrs, "EditMinLotStartStorage");
    // One row per attribute: caption, the common input, the storage's input. The loop below places
    // them, so a new attribute needs its two inputs and one entry here.
    const QList<std::tuple<QString, QWidget*, QWidget*>> attrRows = {
        {QStringLiteral("- ящик"), EditBox, EditBoxStorage},
        {QStringLiteral("- мин.остаток"), EditMinQuantity, EditMinQuantityStorage},
        {QStringLiteral("- мин.цена"), EditMinPrice, EditMinPriceStorage},
        {QStringLiteral("- макс.цена"), EditMaxPrice, EditMaxPriceStorage},
        {QStringLiteral("- обязательный ассортимент"), CheckIsRequired, CheckIsRequiredStorage},
        {QStringLiteral("- мин.лот"), EditMinLot, EditMinLotStorage},
        {QStringLiteral("- мин.лот - старт"), EditMinLotStart, EditMinLotStartStorage}};
    // Row 0 holds the column headings.
    int r = 1;
    for (const auto& [caption, common, storage] : attrRows) {
        grid->addWidget(new QLabel(caption, attrs), r, 0);
        grid->addWidget(common, r, 1);
        grid->addWidget(storage, r, 2);
        ++r;
    }
    // After seven attributes r is 8, the first free row; giving it the stretch keeps the filled
    // rows together at the top.
    grid->setRowStretch(r, 1);

    // "Товарные группы"
    QWidget* groups = r7EditGoodsUnit::page(Pages, QStringLiteral("Товарные группы"));
    auto* groupsLayout = new QVBoxLayout(groups);
    ListGoodsGroups = new TVirtualStringTree(groups);
    ListGoodsGroups->setObjectName(QStringLiteral("ListGoodsGroups"));
    ListGoodsGroups->setHeaderHidden(true);
    groupsLayout->addWidget(ListGoodsGroups);

    // "Аннотация"
    QWidget* info = r7EditGoodsUnit::page(Pages, QStringLiteral("Аннотация"));
    auto* infoLayout = new QVBoxLayout(info);
    EditInfo = new QPlainTextEdit(info);
    EditInfo->setObjectName(QStringLiteral("EditInfo"));
    EditInfo->setToolTip(QStringLiteral("Ctrl+Enter - перенос строки"));
    infoLayout->addWidget(EditInfo);

    // "Фармацевтика"
    QWidget* pharma = r7EditGoodsUnit::page(Pages, QStringLiteral("Фармацевтика"));
    auto* pharmaForm = new QFormLayout(pharma);
    EditTag1162 = r7EditGoodsUnit::lineEdit(pharma, "EditTag1162");
    pharmaForm->addRow(QStringLiteral("- ТЭГ 1162"), EditTag1162);
    EditMNN = r7EditGoodsUnit::comboBox(pharma, "EditMNN", true);
    EditMNN->setToolTip(QStringLiteral("Зарегистрированное в реестре  цен наименование"));
    // The list comes from a query over all goods, so it is loaded when the combo is first opened
    // and not with the window. The cast holds because comboBox() creates this very class.
    static_cast<r7EditGoodsUnit::TEdGoodsDropDownCombo*>(EditMNN)->OnDropDown = [this] { FillMNN(); };
    pharmaForm->addRow(QStringLiteral("-МНН"), EditMNN);
    EditMaxProcent = r7EditGoodsUnit::comboBox(pharma, "EditMaxProcent", true);
    pharmaForm->addRow(QStringLiteral("- макс.% нац"), EditMaxProcent);
    CheckIsLiveNeed = r7EditGoodsUnit::checkBox(pharma, "CheckIsLiveNeed", QStringLiteral("Входит в список жизненно важных"));
    CheckIsNarcotic = r7EditGoodsUnit::checkBox(pharma, "CheckIsNarcotic", QStringLiteral("Наркотические и психотропные"));
    CheckIsRecepted = r7EditGoodsUnit::checkBox(pharma, "CheckIsRecepted", QStringLiteral("Отпускается по рецепту"));
    CheckIsNeedRecept = r7EditGoodsUnit::checkBox(pharma, "CheckIsNeedRecept", QStringLiteral("Розница - требуется рецепт"));
    CheckIsPril = r7EditGoodsUnit::checkBox(pharma, "CheckIsPril", QStringLiteral("Включить в приложение в накл."), true);
    CheckIsProtocol =
        r7EditGoodsUnit::checkBox(pharma, "CheckIsProtocol", QStringLiteral("Включить в протокол согласования"), true);
    CheckIsPrecursor = r7EditGoodsUnit::checkBox(pharma, "CheckIsPrecursor", QStringLiteral("Содержит прекурсоры"));
    for (QCheckBox* c : {CheckIsLiveNeed, CheckIsNarcotic, CheckIsRecepted, CheckIsNeedRecept, CheckIsPril,
                         CheckIsProtocol, CheckIsPrecursor})
        pharmaForm->addRow(QString(), c);

    // "Алк."
    QWidget* alc = r7EditGoodsUnit::page(Pages, QStringLiteral("Алк."));
    auto* alcForm = new QFormLayout(alc);
    EditExcise = r7EditGoodsUnit::floatSpin(alc, "EditExcise", 2);
    EditAlcohol = r7EditGoodsUnit::floatSpin(alc, "EditAlcohol", 2);
    EditLitres = r7EditGoodsUnit::floatSpin(alc, "EditLitres", 3);
    alcForm->addRow(QStringLiteral("- ставка акциза"), EditExcise);
    alcForm->addRow(QStringLiteral("- крепость(%)"), EditAlcohol);
    alcForm->addRow(QStringLiteral("- литраж"), EditLitres);

    // "Весы"
    QWidget* scales = r7EditGoodsUnit::page(Pages, QStringLiteral("Весы"));
    auto* scalesForm = new QFormLayout(scales);
    EditCODE_FLOAT = r7EditGoodsUnit::lineEdit(scales, "EditCODE_FLOAT");
    scalesForm->addRow(QStringLiteral("- код товара на весах"), EditCODE_FLOAT);
    CheckIsFloatBarCODE = r7EditGoodsUnit::checkBox(scales, "CheckIsFloatBarCODE", QStringLiteral("Весовой товар"));
    scalesForm->addRow(QString(), CheckIsFloatBarCODE);

    // "Производитель"
    QWidget* producer = r7EditGoodsUnit::page(Pages, QStringLiteral("Производитель"));
    auto* producerForm = new QFormLayout(producer);
    EditProducer = new TkmComboEdit(producer);
    EditProducer->setObjectName(QStringLiteral("EditProducer"));
    EditProducer->SetDirectInput(false);
    producerForm->addRow(QStringLiteral("- производитель"), EditProducer);
    EditCountry = r7EditGoodsUnit::lineEdit(producer, "EditCountry");
    EditCountry->setReadOnly(true);
    producerForm->addRow(QStringLiteral("- страна"), EditCountry);
    EditBarcode = r7EditGoodsUnit::lineEdit(producer, "EditBarcode");
    producerForm->addRow(QStringLiteral("- штрихкод"), EditBarcode);

    // "Доп.наименования"
    QWidget* names = r7EditGoodsUnit::page(Pages, QStringLiteral("Доп.наименования"));
    auto* namesForm = new QFormLayout(names);
    EditNameEng = r7EditGoodsUnit::lineEdit(names, "EditNameEng");
    namesForm->addRow(QStringLiteral("- англ. наименование"), EditNameEng);
    EditName_SMALL = r7EditGoodsUnit::lineEdit(names, "EditName_SMALL");
    BtnCopyName = r7EditGoodsUnit::toolButton(names, "BtnCopyName", QStringLiteral("<<"),
                                              QStringLiteral("Скопировать наименование"));
    connect(BtnCopyName, &QToolButton::clicked, this, [this] { EditName_SMALL->setText(EditName->text()); });
    auto* smallRow = new QHBoxLayout;
    smallRow->addWidget(EditName_SMALL, 1);
    smallRow->addWidget(BtnCopyName);
    namesForm->addRow(QStringLiteral("-укороченное"), smallRow);

    CheckIsEnabled = r7EditGoodsUnit::checkBox(this, "CheckIsEnabled", QStringLiteral("Код активен"), true);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckIsEnabled);
    bottom->addStretch();
    bottom->addWidget(BtnOk);
    bottom->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(bottom);
    // Keeps the dialog at the size its layout asks for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(SpeedButtonNewCode, &QToolButton::clicked, this, &TEditGoodsForm::NewCode);
    connect(SpeedButtonNewGroup, &QToolButton::clicked, this, &TEditGoodsForm::ChooseCodeGroup);
    Pages->setCurrentIndex(0);
    EditName->setFocus();

    // Everything above works without the database. An exception in this block ends the filling at
    // that step and is shown as a notice, while the window stays usable with what was loaded so
    // far. GoodsGroupsHelper may then not have been created, which CheckedGroupIDs() tests for.
    try {
        // The blank entry comes first, so a goods item can be left without a unit.
        EditED->addItem(QString());
        // Added in the order 0, 1, 2, so the combo's index is the box type number; an item put in
        // between would shift it.
        EditNNBox_Type->addItems({GetBoxTypeName(0), GetBoxTypeName(1), GetBoxTypeName(2)});
        EditNDS->addItem(QStringLiteral("0"));
        EditMaxProcent->addItem(QStringLiteral("0"));
        InitComboEdit<tr7RefElementProducers>(EditProducer, QString(),
                                              [this](TkmRefElement* Sender) { ProducerChanged(Sender); });
        // Thrown into the handler below, so a missing data module ends in the same notice as a
        // failed query.
        if (!DM)
            throw Exception(QStringLiteral("Не найден модуль данных (r7EditGoodsUnit)"));
        // Each unit shows the first of its five names that is not null, the short Russian one
        // before the others, and units with the same result are merged.
        for (const QVariant& unit : DM->QueryValuesRows(QStringLiteral(
                 "select distinct coalesce(smallname_ru,smallname,codename_ru,codename,name) from units order by 1"))) {
            // A unit with all five names null comes back as a null row and is left out.
            if (!VarIsNull(unit))
                EditED->addItem(::AsString(unit));
        }
        // Done after the list is filled. The combo is editable, so the text is shown even if the
        // units table has no such entry.
        EditED->setCurrentText(QStringLiteral("ШТ"));
        // "0" stands first; a value the enumeration repeats is not offered twice.
        for (const auto& [combo, name] : {std::pair{EditNDS, QStringLiteral("NDS")},
                                          std::pair{EditMaxProcent, QStringLiteral("MAXPERCENT")}})
            for (const QString& value : DM->GetEnumArr(name))
                if (combo->findText(value.trimmed()) < 0)
                    combo->addItem(value.trimmed());
        // The limit follows the database column. A length of 0 or less is taken as unknown and
        // leaves the edit's default limit in place.
        const TableFieldREC code = DM->GetField(QStringLiteral("GOODS"), QStringLiteral("CODE"));
        if (code.CharacterLength > 0)
            EditCODE->setMaxLength(code.CharacterLength);
        // One column's length limits both the common and the storage input.
        const TableFieldREC box = DM->GetField(QStringLiteral("GOODS_ATTRIBUTES"), QStringLiteral("BOX"));
        if (box.CharacterLength > 0) {
            EditBox->setMaxLength(box.CharacterLength);
            EditBoxStorage->setMaxLength(box.CharacterLength);
        }
        // The two options are set before GenerateList(), so that they already apply when the tree
        // is built.
        GoodsGroupsHelper = new TTreeViewHelperGoodsGroups(ListGoodsGroups);
        GoodsGroupsHelper->UseNull = true;
        GoodsGroupsHelper->RadioCheck = true;
        GoodsGroupsHelper->GenerateList();
        // The code groups follow the goods code; links are kept for categorised groups only.
        if (TTreeNode* codeGroups = GoodsGroupsHelper->FindCatNode(0))
            codeGroups->setHidden(true);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии окна редактора товара"));
    }
}

TkmRefElement* TEditGoodsForm::ProducerElement() const { return GetElement(EditProducer, false); }

// Returns the checked groups as a comma list such as "12,15". The result is empty both when
// nothing is checked and when the tree's helper was never created.
QString TEditGoodsForm::CheckedGroupIDs() const
{
    QStringList ids;
    if (!GoodsGroupsHelper)
        return QString();
    for (int i = 0; i < ListGoodsGroups->topLevelItemCount(); ++i) {
        TTreeNode* cat = TVirtualStringTree::Node(ListGoodsGroups->topLevelItem(i));
        // Category 0 holds the code groups, the node the constructor hides, so its checks must not
        // get into the list. An item without a node is passed over too.
        if (!cat || cat->Data.ID == 0)
            continue;
        // An ID of 0 names no group and is dropped.
        for (qint64 id : GoodsGroupsHelper->GetCheckedIDsArr(cat))
            if (id != 0)
                ids << QString::number(id);
    }
    return ids.join(u',');
}

// Pixel width of the first Count characters in the name edit's font. The lower bound matters
// because QString::left() returns the whole string for a negative count: SetFormPos(0) asks for -1
// characters and has to get width 0.
int TEditGoodsForm::TextWidth(int Count) const
{
    return QFontMetrics(EditName->font()).horizontalAdvance(EditName->text().left(std::max(0, Count)));
}

// Value is the 1-based position of the form part's first character. The bar goes 2 pixels past the
// text before it, inside that character, so FormPos() finds the same position again. With
// characters 8 pixels wide, 6 gives 5 * 8 + 2 = 42; five characters reach only 40 and six reach
// 48, so 6 comes back.
void TEditGoodsForm::SetFormPos(int Value)
{
    const int px = TextWidth(Value - 1) + 2;
    // A slider cuts a value down to its maximum, so the maximum has to be raised first or the bar
    // would land on an earlier character.
    if (EditFormPos->maximum() < px)
        EditFormPos->setMaximum(px);
    EditFormPos->setValue(px);
}

namespace r7EditGoodsUnit {
namespace {

// The fewest characters of the name whose width reaches the bar; -1 beyond the end of the name.
int formPosCount(const QString& Name, const QFontMetrics& Metrics, int Bar)
{
    // Measures every prefix as a whole, so kerning is counted. With characters 8 pixels wide a bar
    // at 20 gives 3, as two reach 16 and three reach 24. An empty name never enters the loop and
    // gives -1.
    for (int n = 1; n <= Name.size(); ++n) {
        if (Metrics.horizontalAdvance(Name.left(n)) >= Bar)
            return n;
    }
    return -1;
}

} // namespace
} // namespace r7EditGoodsUnit

// Positions 1 and 2 and the -1 for a bar beyond the name all become 0, "no form part"; the
// earliest form part therefore starts at the third character.
int TEditGoodsForm::FormPos() const
{
    const int n = r7EditGoodsUnit::formPosCount(EditName->text(), QFontMetrics(EditName->font()), EditFormPos->value());
    return n <= 2 ? 0 : n;
}

// Moves a released bar back to the start of the word it stands in, so that the form part begins
// with a whole word. In "ASPIRIN TAB" a bar over the last A gives 10; with the word start at 9,
// SetFormPos(9) puts it on the T.
void TEditGoodsForm::SnapFormPos()
{
    const int n = r7EditGoodsUnit::formPosCount(EditName->text(), QFontMetrics(EditName->font()), EditFormPos->value());
    // A bar beyond the end of the name stays there: no form part.
    if (n < 0)
        return;
    const int start = GetWordStartPos(EditName->text(), n, r7EditGoodsUnit::kEdGoodsWordSeparators);
    // A word at the very start of the name leaves no form part. 2 pixels is also where
    // SetFormPos(1) puts the bar, and FormPos() reads it as 0 when the first two characters
    // together are at least that wide.
    if (start <= 2)
        EditFormPos->setValue(2);
    else
        SetFormPos(start);
}

// Keeps the slider's pixel scale equal to the visible width of the name edit. The event is only
// observed and still goes to the base class.
bool TEditGoodsForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == EditName && Event->type() == QEvent::Resize)
        EditFormPos->setMaximum(std::max(EditName->contentsRect().width(), EditFormPos->value()));
    return QDialog::eventFilter(Watched, Event);
}

// An empty scan keeps the barcode already entered.
void TEditGoodsForm::ScanBarcode(const QString& Code)
{
    if (Code.isEmpty())
        return;
    EditBarcode->setText(Code);
    // The page is found through the edit's parent, so tabs may be reordered freely, but
    // EditBarcode has to stay a direct child of its page.
    Pages->setCurrentIndex(Pages->indexOf(EditBarcode->parentWidget()));
}

// Replaces the code with the next one of its series. An empty input starts from "AUTO", which is
// then also the whole prefix, 4 characters long. Otherwise the data module derives the group's
// prefix from the typed code. Without a data module nothing happens.
void TEditGoodsForm::NewCode()
{
    if (!DM)
        return;
    QString code = EditCODE->text().trimmed();
    QString prefix;
    if (code.isEmpty()) {
        code = QStringLiteral("AUTO");
        prefix = code;
    } else {
        prefix = DM->Goods().GetGoodsGroupCodeFromCode(code);
    }
    // Only the prefix's length is passed on, so the prefix is expected to be the beginning of the
    // code handed over with it.
    EditCODE->setText(TDMGoods::GetNextCodeGoods(code, int(prefix.size())));
}

// Called by the producer combo's element. No element or an empty ID clears the country, so that
// the previous producer's does not stay on screen.
void TEditGoodsForm::ProducerChanged(TkmRefElement* Sender)
{
    EditCountry->setText(Sender && !Sender->ID().isEmpty() ? Sender->AsString(QStringLiteral("NAME_COUNTRY")) : QString());
}

// Runs at each opening of the list but queries only once per window; names added to the goods
// table later are not seen until a new window is made.
void TEditGoodsForm::FillMNN()
{
    if (FMNNFilled || !DM)
        return;
    const TScreenWaitCursor wait;
    // Adding the first item to an empty combo makes it current and would overwrite what is typed,
    // so the text is kept and put back after the loop.
    const QString current = EditMNN->currentText();
    for (const QVariant& mnn :
         DM->QueryValuesRows(QStringLiteral("select distinct mnn from goods where mnn is not null order by upper(mnn)")))
        EditMNN->addItem(::AsString(mnn));
    EditMNN->setCurrentText(current);
    // Set last, so a query that throws leaves it false and the next opening tries again.
    FMNNFilled = true;
}

// Takes the goods code from a chosen group. Cancelling ends the loop and leaves EditCODE as it
// was.
void TEditGoodsForm::ChooseCodeGroup()
{
    // The code groups until one with a code is chosen or the chooser is cancelled.
    std::unique_ptr<Tr7RefElementGoodsGroups> groups(CreateRefElement<Tr7RefElementGoodsGroups>(nullptr));
    // Category 0 is the same one the constructor hides in the group tree: its groups are chosen
    // here, through the code.
    groups->SetIDGoodsGroupsCat(0);
    while (groups->SelectDialog()) {
        const QString code = groups->AsString(QStringLiteral("CODE")).trimmed();
        if (!code.isEmpty()) {
            // setText() does not emit textEdited, so the group's code goes in as stored, trimmed
            // but not turned to upper case.
            EditCODE->setText(code);
            return;
        }
        CreateHintW(QStringLiteral("Нужно выбрать символьный код"));
    }
}
