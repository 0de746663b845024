// The small pages of the retail cash desk: notices, analogues and their colours, check division,
// prices and the captions of the modifier buttons.
#include "settings_ui/ParamsFramesCash.h"

#include "core/SysUtils.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmColumsEditorDialogs.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmIniUnitDBParams.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <climits>

namespace cashFrame {
namespace {

// The multi-line texts come back with "\r\n" breaks; the memo holds "\n".
TParamConv memoLines()
{
    // The first function converts a value on its way from the store to the control, the second on
    // its way back. Only the first is given: "a\r\nb" is shown as "a\nb", while a single "\n"
    // passes unchanged. The empty second one means that this conversion does nothing of its own on
    // saving.
    return {[](const QVariant& V) -> QVariant { return V.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")); },
            {}};
}

// Makes an edit with no parent yet; callers pass it straight to AddControl, which places it on the
// page. The height limit keeps several of these texts on one page.
QPlainTextEdit* memo()
{
    auto* edit = new QPlainTextEdit;
    edit->setMaximumHeight(64);
    return edit;
}

} // namespace
} // namespace cashFrame

QStringList CashDepartmentItems()
{
    // The position equals the department number: item 0 stands for no department and item 7 is "7
    // отдел". Keep the order and the leading item, or an index taken as a number will point to
    // another department. There are 21 items in all.
    QStringList items{QStringLiteral("Отдел не указан")};
    for (int i = 1; i <= 20; ++i)
        items << QString::number(i) + QStringLiteral(" отдел");
    return items;
}

// FileEdit must already have a parent widget, and Free must hold a function, since calling an
// empty std::function throws. The caller gets the button back but doesn't own it; the edit's
// parent does.
QToolButton* AddFreeScriptButton(QLineEdit* FileEdit, const std::function<void()>& Free)
{
    auto* button = new QToolButton(FileEdit->parentWidget());
    button->setText(QStringLiteral("#"));
    button->setToolTip(QStringLiteral("Выгрузить скрипт из памяти сейчас, если загружен"));
    // The button joins the row only if the parent's layout is a QHBoxLayout. With another layout,
    // or none, the cast gives null and the button remains a child of the parent without a place in
    // a layout.
    if (auto* row = qobject_cast<QHBoxLayout*>(FileEdit->parentWidget()->layout()))
        row->addWidget(button);
    // Free is copied into the lambda, so the caller's function object may be gone by the time of
    // the click. The button is also the context of the connection, which therefore ends together
    // with it.
    QObject::connect(button, &QToolButton::clicked, button, [Free] { Free(); });
    return button;
}

// Adds its five columns to those the grid already has and doesn't clear any, so call it once for
// each grid. The data set is attached last, when the columns and their field names are in place.
void ShowParamsGrid(TkmDBGrid* Grid, TDataSet* DataSet)
{
    Grid->setFixedHeight(150);
    // Paired with StopLayout below: the columns are added and set up between the two calls, and an
    // early exit from the loop would leave the layout open.
    Grid->StartLayout();
    // One row for each column, shown in this order. Field has to match a field name of the data
    // set, while Title is only what the user sees.
    const struct
    {
        const char* Field;
        const char* Title;
        int Width;
    } columns[] = {{"name", "Наименование", 140}, {"value", "Скрипт", 200}, {"hotkey", "Горячая клавиша", 90},
                   {"BARCODE", "Штрихкод", 100}, {"HINT", "Подсказка", 200}};
    for (const auto& column : columns) {
        TkmColumn* c = Grid->Columns().Add();
        // Field names are plain ASCII, so Latin-1 is enough for them. The titles are Cyrillic in
        // UTF-8 and need fromUtf8; read as Latin-1, each letter would turn into two wrong
        // characters.
        c->SetFieldName(QString::fromLatin1(column.Field));
        c->Title().SetCaption(QString::fromUtf8(column.Title));
        c->SetWidth(column.Width);
    }
    Grid->StopLayout();
    Grid->SetDataSet(DataSet);
}

// ---- Уведомления -------------------------------------------------------------------------------------

TParamsFrameDocsInvoicesCashNotifies::TParamsFrameDocsInvoicesCashNotifies(QWidget* Parent) : TParamsPage(Parent)
{
    // The memo is made, captioned and bound in one expression, so no pointer to it is kept. Each
    // of the four memos on this page needs memoLines, otherwise its line breaks would arrive in
    // the stored "\r\n" form.
    PARAM_SHARED(AddControl(QStringLiteral("сообщение при выборе рецептурного товара"), cashFrame::memo()), CheckReceptWarning,
                 cashFrame::memoLines());
    PARAM_SHARED(AddControl(QStringLiteral("сообщение об остатке <= минимального"), cashFrame::memo()), CheckMinQuantityWarning,
                 cashFrame::memoLines());
    PARAM_SHARED(AddControl(QStringLiteral("сообщение о заканчивающемся товаре из обязательного ассортимента"), cashFrame::memo()),
                 CheckRequiredWarning, cashFrame::memoLines());
    BeginRow();
    // The lower bound of INT_MIN + 1 lets a negative minimum be entered; a bound of 0 would forbid
    // it.
    PARAM_SHARED(AddIntEdit(QStringLiteral("минимальный остаток для активации уведомления"), INT_MIN + 1),
                 CheckRequiredMinValue);
    EndRow();
    PARAM_SHARED(AddControl(QStringLiteral(
                                "сообщение для блокировки продажи в нуль товаров из обязательного ассортимента"),
                            cashFrame::memo()),
                 CheckRequiredBlock, cashFrame::memoLines());
    PARAM_SHARED(AddCheck(QStringLiteral("Автоматические уведомления в чеке розницы при пробитии чека\n"
                                         "(по настройкам в справочнике \"Уведомления в чеках розницы\")")),
                 CashMessagesAuto);
    AddStretch();
    LoadBindings();
}

// ---- Аналоги -----------------------------------------------------------------------------------------

TParamsFrameDocsInvoicesCashAnalogue::TParamsFrameDocsInvoicesCashAnalogue(QWidget* Parent) : TParamsPage(Parent)
{
    // Kept in a variable because the same text goes to the edit here and to its caption label
    // further down.
    const QString categoryHint = QStringLiteral(
        "Если выбрать категорию товарных групп, по которой должны предлагаться аналоги,\n"
        "то показе предложений для выбора товара будут также показаны все товары в наличии из той же товарной группы,\n"
        "интерпретируемые как аналоги по терапевтической группе");
    EditCategory = AddControl(
        QStringLiteral("- предлагать вместе с выбранным товаров аналоги, имеющие ту же группу в категории"),
        new TkmComboEdit);
    EditCategory->setToolTip(categoryHint);
    // The categories book is bound by the name its unit registers.
    if (TkmRefElementClass categories = FindRefElementClass(QStringLiteral("Tr7RefElementGoodsGroupCat")))
        InitComboEdit(EditCategory, categories);
    // Bound by hand because the store keeps a number while the edit holds text in which zero has
    // to look empty. A stored 7 is shown as "7" and a stored 0 as an empty edit. On saving, the
    // text is trimmed, and an empty or non-numeric text becomes 0, which means no category.
    BindCustom(
        EditCategory, TParamStore::Shared, QStringLiteral("cashAnalogue"), QStringLiteral("groupcategory"),
        [this]() -> QVariant {
            const qint64 id = Shared().GetCashAnalogueGroupCategory();
            return id == 0 ? QString() : QString::number(id);
        },
        [this](const QVariant& V) { Shared().SetCashAnalogueGroupCategory(StrToInt64Def(V.toString().trimmed(), 0)); },
        QStringLiteral("CashAnalogueGroupCategory"))
        .Sample = QStringLiteral("7");
    // AddControl returns the edit and not the label it makes for the caption, so the label is
    // found through its buddy. If no label has this edit as its buddy, the loop changes nothing
    // and only the edit shows the hint.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == EditCategory)
            label->setToolTip(categoryHint);

    PARAM_SHARED(AddCheck(QStringLiteral("Включить расчет наличия данного товара в спецификациях контрактов\n"
                                         "с поставщиками (по штрихкоду) (для всех товаров)")),
                 CashUseContracts);
    PARAM_SHARED(AddList(QStringLiteral("- метод сортировки аналогов в окне предложения позиций"),
                         {QStringLiteral("Аналоги в конце списка"), QStringLiteral("После каждого товара - его аналог")}),
                 CashAnalogueOrder);
    AddStretch();
    LoadBindings();
}

// ---- Аналоги: Цвета ----------------------------------------------------------------------------------

TParamsFrameDocsInvoicesCashAnalogueColors::TParamsFrameDocsInvoicesCashAnalogueColors(QWidget* Parent)
    : TParamsPage(Parent)
{
    AddLabel(QStringLiteral("- выделение аналогов в предложениях"));
    BeginRow();
    TkmColorBox* font = AddColor(QStringLiteral("Шрифт"), false, true);
    TkmColorBox* background = AddColor(QStringLiteral("Фон"), false, true);
    // Limits the width of both boxes so that they and the check box added before EndRow fit into
    // one row.
    for (TkmColorBox* box : {font, background})
        box->setMaximumWidth(180);
    // The colours and the bold mark go to the local store, unlike the other cash pages here, which
    // bind to the shared one. One workstation's colours therefore don't replace another's.
    PARAM_LOCAL(font, ColorCashAnalogue);
    PARAM_LOCAL(background, ColorCashAnalogueBG);
    PARAM_LOCAL(AddCheck(QStringLiteral("Выделить жирным")), ColorCashAnalogueBold);
    EndRow();
    AddStretch();
    LoadBindings();
}

// ---- Деление чеков -----------------------------------------------------------------------------------

TParamsFrameDocInvoicesCashDivide::TParamsFrameDocInvoicesCashDivide(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_SHARED(AddList(QStringLiteral("- чеки розницы с модификатором оплаты \"Сертификаты\":\n"
                                        "  метод для чеков, суммы которых превышают сумму оплаты"),
                         {QStringLiteral("Запретить"), QStringLiteral("Деление чека на две накладные"),
                          QStringLiteral("Добавлять оплату к чеку на данного покупателя")}),
                 CashDivideSertMethod);
    // Held in a variable, as is the next check box, because a tooltip has to be set on it before
    // it is bound.
    QCheckBox* other = AddCheck(QStringLiteral("Чеки розницы с модификатором оплаты, отличным от \"сертификаты\":\n"
                                               "разрешать и предлагать деление чека, если сумма \"оплачено\" меньше "
                                               "суммы чека"));
    other->setToolTip(QStringLiteral(
        "Если оплата не покрывает сумму чека, предлагается физически разделить чек на два:\n"
        "второй чек печатается отдельно с предложенным модификатором оплаты, товары по возможности\n"
        "распределяются между чеками."));
    PARAM_SHARED(other, CashCanDivideOther);
    QCheckBox* byOsn = AddCheck(QStringLiteral("Чек розницы: делить чек по фиксированным основаниям и типам налогов"));
    byOsn->setToolTip(QStringLiteral(
        "При сохранении в базу чек делится на несколько документов, по одному на каждое основание,\n"
        "заданное фиксированными надбавками и скидками товаров или товарных групп.\n"
        "Деление на фискальном регистраторе происходит в любом случае."));
    PARAM_SHARED(byOsn, RosnDivideByOsn);
    AddStretch();
    LoadBindings();
}

// ---- Цены --------------------------------------------------------------------------------------------

TParamsFrameDocsInvoicesCashPrices::TParamsFrameDocsInvoicesCashPrices(QWidget* Parent) : TParamsPage(Parent)
{
    // The grid isn't bound like the other controls of this page. Its rows are read into
    // PriceScripts here and written back by Save, so LoadBindings and SaveBindings don't carry
    // them.
    auto* grid = AddControl(QStringLiteral("Общие скрипты расценки в чеке:"), new TkmDBGrid);
    grid->setToolTip(QStringLiteral(
        "Скрипты общей расценки чека, как скрипты расценки накладных. Имена файлов общие для всех рабочих мест,\n"
        "поэтому пути должны быть универсальными; $(SHAREDDIR) - общий каталог.\n"
        "Кассе передаются переменные: Dataset, EqualPercentFormula, ReestrDop60, FirstPercentType, IsOutput (true),\n"
        "CurrentDocPercent (может быть изменен скриптом) и CurrentOsnov (основание чека по-умолчанию, может быть изменено)."));
    // The section name must stay the same as in Save, or edited scripts would be written to a
    // place from which they aren't read. PriceScripts is a member because Save needs the data set
    // after the constructor has ended.
    PriceScripts = ReadParamsGrid(Shared().IniFile(), QStringLiteral("pricecashscripts"), grid);
    ShowParamsGrid(grid, PriceScripts);
    // With no binding to declare the grid shared, its caption has to be marked by a call of its
    // own.
    MarkSharedCaption(grid);

    PARAM_SHARED(AddList(QStringLiteral("Ограничение продаж для товаров\nс превышением процента наценки:"),
                         {QStringLiteral("Нет ограничений"), QStringLiteral("Предупреждать о превышении"),
                          QStringLiteral("Запрет продажи")}),
                 RosnbadFirstPercent);
    PARAM_SHARED(AddCheck(QStringLiteral("Разрешить прямое редактирование цены")), RosnCanChangePrice);
    PARAM_SHARED(AddCheck(QStringLiteral("Разрешить прямое редактирование цены, если товар без ссылки на карточку")),
                 RosnCanChangePriceIfNullIDPR);
    QCheckBox* skRovn = AddCheck(QStringLiteral("Округлять сумму до 10 копеек при скидках"));
    skRovn->setToolTip(QStringLiteral("Подбивать сумму с огруглением до 10 копеек.\n(Корректируется цена в последней строчке чека)"));
    PARAM_SHARED(skRovn, DefaultSkRovn);
    BeginRow();
    // The bounds hold the setting to 2, 3 or 4 digits, the same values the tooltip of the caption
    // names.
    QSpinBox* digits = AddSpin(QStringLiteral("Округление цены при скидках (знаков)"), 2, 4);
    EndRow();
    digits->setToolTip(QStringLiteral("Округлять цену при скидках до указанного количества знаков."));
    // The caption gets a different hint from the spin box: the label lists the permitted values,
    // the box tells what the number does. The label is again found through its buddy.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == digits)
            label->setToolTip(QStringLiteral("Разрешены округления 2, 3, 4 знака. 2 знака - целые копейки."));
    PARAM_SHARED(digits, CenaDigits);
    PARAM_SHARED(AddCheck(QStringLiteral("Запрет всех округлений чеках не за наличный расчет")), DisableRoundForCashPay);

    // A bound that may stay empty: the edit shows the value while the bound is on; an empty edit
    // turns it off and keeps 0.
    using TGetFlag = bool (TMyDBIniFile::*)();
    using TSetFlag = void (TMyDBIniFile::*)(const bool&);
    using TGetValue = int (TMyDBIniFile::*)();
    using TSetValue = void (TMyDBIniFile::*)(const int&);
    // Ties one edit to two stored values, a flag and a number, reached through pointers to the
    // store's accessors. The flag and number accessors differ in type, so confusing them doesn't
    // compile. Accessors taken from two different bounds do compile, so check that all four in a
    // call belong together.
    auto bound = [this](const QString& Caption, const QString& Hint, const QString& Key, const QString& Property,
                        TGetFlag GetFlag, TSetFlag SetFlag, TGetValue GetValue, TSetValue SetValue) {
        BeginRow();
        // Negative bounds can be entered, since the lower limit lies far below zero.
        QLineEdit* edit = AddIntEdit(Caption, INT_MIN + 1);
        EndRow();
        edit->setToolTip(Hint);
        BindCustom(
            edit, TParamStore::Shared, QStringLiteral("common"), Key,
            [this, GetFlag, GetValue]() -> QVariant {
                // The number is shown only while the flag is on. With 15 stored and the flag off
                // the edit is empty, and the next write through this binding then replaces the 15
                // with 0.
                const int value = (Shared().*GetValue)();
                return (Shared().*GetFlag)() ? QString::number(value) : QString();
            },
            [this, SetFlag, SetValue](const QVariant& V) {
                // An empty edit and a zero are different: "0" stores 0 with the flag on, a real
                // bound of zero, while an empty or blank text stores 0 with the flag off. "15"
                // stores 15 and turns the flag on. The number is written before the flag, so the
                // bound isn't switched on over an old number.
                const QString text = V.toString().trimmed();
                (Shared().*SetValue)(text.isEmpty() ? 0 : StrToInt(text));
                (Shared().*SetFlag)(!text.isEmpty());
            },
            Property);
    };
    bound(QStringLiteral("Минимальная допустимая коммерческая наценка при скидках"),
          QStringLiteral("Оставить поле пустым,\nесли контроль минимально допустимой наценки не нужен."),
          QStringLiteral("DiscountsPositiveNacenVal"), QStringLiteral("DiscountsPositiveNacenval"),
          &TMyDBIniFile::GetDiscountsPositiveNacen, &TMyDBIniFile::SetDiscountsPositiveNacen,
          &TMyDBIniFile::GetDiscountsPositiveNacenval, &TMyDBIniFile::SetDiscountsPositiveNacenval);
    bound(QStringLiteral("Максимальная допустимая скидка для товаров"),
          QStringLiteral("Оставить поле пустым,\nесли контроль максимально допустимой скидки не нужен."),
          QStringLiteral("maxrosndiscountsval"), QStringLiteral("MaxRosnDiscountsval"), &TMyDBIniFile::GetMaxRosnDiscounts,
          &TMyDBIniFile::SetMaxRosnDiscounts, &TMyDBIniFile::GetMaxRosnDiscountsval, &TMyDBIniFile::SetMaxRosnDiscountsval);
    // A separate bound with its own flag and number; filling or clearing it leaves the general
    // discount limit above as it is.
    bound(QStringLiteral("ЖВНЛС"), QStringLiteral("Оставить поле пустым,"), QStringLiteral("maxrosndiscountsisliveneedval"),
          QStringLiteral("MaxRosnDiscountsIsliveneedval"), &TMyDBIniFile::GetMaxRosnDiscountsIsliveneed,
          &TMyDBIniFile::SetMaxRosnDiscountsIsliveneed, &TMyDBIniFile::GetMaxRosnDiscountsIsliveneedval,
          &TMyDBIniFile::SetMaxRosnDiscountsIsliveneedval);
    AddStretch();
    LoadBindings();
}

// The scripts need this second step because they have no binding. Without it, changes made in the
// grid would be lost while the rest of the page was saved.
void TParamsFrameDocsInvoicesCashPrices::Save()
{
    SaveBindings();
    WriteParamsGrid(Shared().IniFile(), QStringLiteral("pricecashscripts"), PriceScripts);
}

// ---- Наименования кнопок модификаторов чека --------------------------------------------------------

TParamsFrameDocsInvoicesCashButtons::TParamsFrameDocsInvoicesCashButtons(QWidget* Parent) : TParamsPage(Parent)
{
    // Caption is UTF-8 text for the user and may be reworded freely. Key names the stored value,
    // so changing it cuts the page off from captions saved under the old key.
    struct TButton
    {
        const char* Caption;
        const char* Key;
    };
    auto group = [this](const QString& Title, std::initializer_list<TButton> Buttons) {
        BeginGroup(Title);
        auto* table = AddControl(QString(), new TCaptionTable);
        for (const TButton& b : Buttons) {
            // Copied into a QString that both lambdas capture by value. They run long after the
            // list of buttons passed to the group has gone, so they must not refer to b.
            const QString key = QLatin1String(b.Key);
            auto* edit = table->Add(QString::fromUtf8(b.Caption), new QLineEdit);
            edit->setMinimumWidth(220);
            // Reading and writing use the same key as the binding itself. The text is trimmed on
            // saving: " НАЛ " is stored as "НАЛ", and a caption of spaces alone is stored as an
            // empty text.
            BindCustom(
                edit, TParamStore::Shared, QStringLiteral("CASHBTNCAPTION"), key,
                [this, key]() -> QVariant { return Shared().GetCashBtnCaption(key); },
                [this, key](const QVariant& V) { Shared().SetCashBtnCaption(key, V.toString().trimmed()); });
        }
        EndGroup();
    };
    // "Bn1" is the bank card and "Bn" the cashless payment. The two are easy to confuse, and
    // swapping them would exchange the captions of two buttons.
    group(QStringLiteral("Переопределение названий кнопок модификаторов оплаты в чеке розницы:"),
          {{"- наличный расчет (НАЛ)", "Default"},
           {"- банковская карта (БК)", "Bn1"},
           {"- безналичный расчет (БН)", "Bn"},
           {"- сертификаты (СЕ)", "Sert"}});
    // Both groups write to the same section, so a key used here must not repeat one of the payment
    // keys above; otherwise two edits would overwrite each other's caption.
    group(QStringLiteral("Переопределение названий кнопок модификаторов типа чека в чеке розницы:"),
          {{"- дисконтная карта (ДИ)", "Diskont"},
           {"- накопительный дисконт (ДИ1)", "Diskont1"},
           {"- пенсионные удостоверения (ПН)", "Pension"},
           {"- VIP - карты (VIP)", "VIP"},
           {"- страховые полисы (СТ.)", "Insurance"},
           {"- заказы (ЗАК)", "Preq"}});
    AddStretch();
    LoadBindings();
}
