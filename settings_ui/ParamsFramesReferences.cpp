/*
 * Builds the settings pages of three reference books, together with the small widgets they need:
 * buttons with wrapping captions and an edit that picks a book record but exposes its id as plain
 * text. The goods page first creates its controls in screen order and then binds them in saving
 * order, mixing shared settings with database variables that are read and written through the data
 * module's price part. The other two pages rest on AddScriptList from their base class.
 * LoadBindings comes last in each page, after the controls are bound.
 */
#include "settings_ui/ParamsFramesReferences.h"

#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitPrices.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementOrgsUnit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>

namespace referencesFrame {
namespace {

// The caption of a check box or radio button that wraps: a click on it clicks the button.
class TReferencesButtonCaption : public QLabel
{
public:
    // Exists because Qt's check boxes and radio buttons do not wrap their own text. The button is
    // created without text and this label stands beside it.
    TReferencesButtonCaption(const QString& Text, QAbstractButton* Button) : QLabel(Text), FButton(Button)
    {
        setWordWrap(true);
        // The buddy link only serves a keyboard mnemonic in the caption; mouse clicks need the
        // handler below.
        setBuddy(Button);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        // Uses click() and not setChecked() so that the button emits its usual signals and follows
        // its own rules: a check box toggles, while a radio button that is already checked stays
        // checked.
        if (Event->button() == Qt::LeftButton && FButton->isEnabled())
            FButton->click();
        QLabel::mouseReleaseEvent(Event);
    }

private:
    // Not owned; the widget holding the layout owns both the button and this label.
    QAbstractButton* FButton;
};

// A button with a long caption that wraps beside it.
template <class B>
B* wrapped(QBoxLayout* Layout, const QString& Caption, QWidget* Parent = nullptr)
{
    auto* row = new QHBoxLayout;
    // With a null Parent the button is adopted by the widget of Layout when the row is added to it
    // below.
    auto* button = new B(Parent);
    // Top alignment keeps the button level with the first line of a caption of several lines. The
    // caption's stretch of 1 gives it the remaining width to wrap in.
    row->addWidget(button, 0, Qt::AlignTop);
    row->addWidget(new TReferencesButtonCaption(Caption, button), 1);
    Layout->addLayout(row);
    return button;
}

QCheckBox* wrappedCheck(QBoxLayout* Layout, const QString& Caption)
{
    return wrapped<QCheckBox>(Layout, Caption);
}

// A group of radio buttons whose value is the checked one's index, their captions wrapping.
QGroupBox* wrappedRadioGroup(QBoxLayout* Layout, const QString& Title, const QStringList& Items)
{
    auto* group = new QGroupBox(Title);
    auto* column = new QVBoxLayout(group);
    for (const QString& item : Items)
        wrapped<QRadioButton>(column, item, group);
    // Called after the loop, when all the buttons exist as children of the group. Their order is
    // the order of Items, so the first item has index 0.
    MakeRadioGroup(group);
    Layout->addWidget(group);
    return group;
}

// A database variable of a data module property: its reader and writer in the control's form.
TParamBinding& bindGoodsVar(TParamsPage& Page, QWidget* Control, const char* Var, const char* Property,
                            std::function<QVariant(TDMPrices&)> Read, std::function<void(TDMPrices&, const QVariant&)> Write)
{
    // Prices() is fetched anew at each read and write, not when the page is built. Var names the
    // database variable and Property the data module property behind it. The returned reference
    // lets the caller fill in more of the binding, as the storage setting does with Sample.
    return Page.BindCustom(
        Control, TParamStore::DBVar, QString(), QLatin1String(Var),
        [Read] { return Read(TParamsPage::DataModule().Prices()); },
        [Write](const QVariant& V) { Write(TParamsPage::DataModule().Prices(), V); }, QLatin1String(Property));
}

} // namespace
} // namespace referencesFrame

// ---- An edit of a book's record ------------------------------------------------------------------

TParamsBookEdit::TParamsBookEdit(TkmRefElementClass ElementClass, const QString& Actions, QWidget* Parent)
    : QWidget(Parent)
    , FEdit(new TkmComboEdit(this))
    , FID(new QLineEdit(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(FEdit);
    // Hidden and left out of the layout: it only carries the id for the bindings, while the user
    // works with the combo edit.
    FID->hide();
    // Has to precede the two connections, which use FElement as sender and in their handlers.
    FElement = InitComboEdit(FEdit, ElementClass, Actions);
    // First half of the two-way link. The comparison ends the echo: setting the text to "7" calls
    // SetID("7"), the element's signal comes back, finds the text already equal and stops.
    connect(FID, &QLineEdit::textChanged, this, [this](const QString& Text) {
        if (FElement->ID() != Text.trimmed())
            FElement->SetID(Text);
    });
    // Second half: when a choice in the combo edit changes the element's id, the hidden text
    // follows. That raises textChanged, where the ids now match, so SetID is not called again.
    connect(FElement, &TkmRefElement::OnSetID, this, [this] {
        if (FID->text() != FElement->ID())
            FID->setText(FElement->ID());
    });
}

// ---- Справочники: Товары -------------------------------------------------------------------------

TParamsFrameReferencesGoods::TParamsFrameReferencesGoods(QWidget* Parent) : TParamsPage(Parent)
{
    // The pointers are kept in local variables because binding happens only after the whole page
    // is laid out.
    QCheckBox* uniqueArticle = referencesFrame::wrappedCheck(
        Current(), QStringLiteral("Проверять уникальность артикула в справочнике товаров при сохранении"));
    QCheckBox* uniqueNN = referencesFrame::wrappedCheck(
        Current(), QStringLiteral("Требовать уникальность символьного кода в справочнике товаров, а также создавать "
                                  "симв.код, если он не указан (требуется для совместимости с версией Ostrel-BDE в "
                                  "торговых точках)"));
    uniqueNN->setToolTip(QStringLiteral(
        "Если флаг установлен (по-умолчанию), то символьный код обязательно должен присутствовать, он должен быть "
        "уникален для всего справочника товаров,\n"
        "и если он не указан при создании товарного когда, то будет сгенерирован автоматически. \n"
        "\n"
        "Если флаг снят, то символьный код может быть не указан вовсе, либо содержать только код символьной группы, \n"
        "поддержка уникальности символьного кода для всего справочника товаров больше не требуется.\n"
        "\n"
        "Данная опция включена по-умолчанию и требуется для совместимости с Ostrel-BDE, \n"
        "установленным в торговых точках. После перевода торговых точек под управление Ostrel-FB данную опцию можно "
        "выключать."));
    // The position of an item is the number written to the database: 0 for first receipt, 1 for
    // last receipt, 2 for lowest and 3 for highest price. Reordering the items would change the
    // meaning of values already stored.
    QGroupBox* priority = AddRadioGroup(QStringLiteral("Приоритет цен в справочнике товаров"),
                                        {QStringLiteral("По первому приходу (FIFO)"),
                                         QStringLiteral("По последнему приходу (LIFO)"),
                                         QStringLiteral("По минимальной цене"), QStringLiteral("По максимальной цене")});
    QLabel* storageCaption = AddLabel(
        QStringLiteral("Фильтрация цены и сроков годности в справочнике товаров только по складу\n"
                       "(если заметно значительное замедление расчета остатков, и если у нас много торговых точек, \n"
                       "то следует выбрать здесь какой-нибудь склад):"));
    // A storage of the system's own: the chooser offers the storages.
    EditOnlyStorage = new TParamsBookEdit(&tr7RefElementOrgs::staticMetaObject, QStringLiteral("FilterIsStorage"));
    // The buddy is the hidden id edit and not the visible combo edit, since the id edit is the
    // control bound below.
    storageCaption->setBuddy(EditOnlyStorage->IDEdit());
    Current()->addWidget(EditOnlyStorage);
    QCheckBox* registriesAuto = referencesFrame::wrappedCheck(
        Current(),
        QStringLiteral("Автоматически пересчитывать цены и сроки годности для справочника товаров (если убратьь эту "
                       "опцию, то пересчет остатков сильно ускорится, но  цены и сроки годности в справочнике не будут "
                       "выставлены в текущие значения, согласно настройкам приоритетов, и тогда восстанавливать их "
                       "можно будет с помощью процедуры пересчета атрибутов справочников в меню \"Администратор\")"));
    QSpinBox* interval = AddSpin(QStringLiteral("Интервал (сек) автоматического обновления справочника товаров \n"
                                                "(требуется для своевременного обновления остатков в справочнике)"),
                                 2, 10);
    QGroupBox* engine = referencesFrame::wrappedRadioGroup(
        Current(), QStringLiteral(" Для отображения справочников товаров использовать движок: "),
        {QStringLiteral("Таблица на диске (TDBF)"),
         QStringLiteral("Таблица в памяти (TClientDataSet - большой расход памяти, использовать в случае проблем с TDBF)")});
    // Layout ends here; from this point on the constructor only binds.
    AddStretch();

    // The table in the order of saving; each database variable is written by its own statement.
    PARAM_SHARED(uniqueArticle, NeedUniqueArticle);
    PARAM_SHARED(uniqueNN, NeedUniqueNN);
    // No storage (0, an empty or a foreign id) is kept as null.
    referencesFrame::bindGoodsVar(
        *this, EditOnlyStorage->IDEdit(), "GOODS_PRICES_ONLY_STORAGE", "GoodsPricesOnlyStorage",
        [](TDMPrices& P) -> QVariant {
            // An id of 0 becomes an empty string, the form in which the id edit holds no record; 7
            // becomes "7".
            const qint64 id = P.GoodsPricesOnlyStorage();
            return id == 0 ? QString() : QString::number(id);
        },
        [](TDMPrices& P, const QVariant& V) {
            // Text that is not a whole number ends as 0: "12" gives 12, while "" and "abc" give 0.
            // The reset after a failed parse means the result does not depend on what the parser
            // left in id.
            qint64 id = 0;
            if (!TryStrToInt64(V.toString().trimmed(), id))
                id = 0;
            P.SetGoodsPricesOnlyStorage(id);
        })
        .Sample = QStringLiteral("7");
    referencesFrame::bindGoodsVar(
        *this, priority, "GOODS_PRICES_CARDS_PRIORITY", "GoodsPricesCardsPriority",
        [](TDMPrices& P) -> QVariant { return int(P.GoodsPricesCardsPriority()); },
        [](TDMPrices& P, const QVariant& V) { P.SetGoodsPricesCardsPriority(qint16(V.toInt())); });
    // The user sees seconds, the setting is a thousand times larger: 5 in the spin box corresponds
    // to 5000.
    PARAM_SHARED(interval, AutoRefreshGoodsInterval, Scaled(1000));
    referencesFrame::bindGoodsVar(
        *this, registriesAuto, "GOODS_REGISTRIES_AUTO", "GoodsRegistriesAuto",
        [](TDMPrices& P) -> QVariant { return P.GoodsRegistriesAuto(); },
        [](TDMPrices& P, const QVariant& V) { P.SetGoodsRegistriesAuto(V.toBool()); });
    // Kept as the index of the checked button, 0 for the table on disk and 1 for the table in
    // memory, so the item order above must not change.
    PARAM_SHARED(engine, RefGoodsTableEngine);
    LoadBindings();
}

// ---- Справочники: Планы продаж поштучно ------------------------------------------------------------

TParamsFrameReferencesGoodsOutPlan::TParamsFrameReferencesGoodsOutPlan(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    // A hotkey title is passed, so this list has a third column for hotkeys.
    AddScriptList(QStringLiteral("Скрипты автоматизации"), QStringLiteral("goods_out_plan_scripts"),
                  QStringLiteral("Гор.клав."), ScriptFilesHint());
    LoadBindings();
}

// ---- Справочники: Организации ------------------------------------------------------------------------

TParamsFrameReferencesOrgs::TParamsFrameReferencesOrgs(QWidget* Parent) : TParamsScriptsPage(Parent)
{
    AddScriptList(QStringLiteral("Скрипты для справочника организаций"), QStringLiteral("org_scripts"),
                  QStringLiteral("Гор.клав."), QStringLiteral("Скрипты автоматизации в справочнике контрагентов"));
    // Acted on by the database: an organisation inserted without a barcode gets its id.
    BindDBVar(AddCheck(QStringLiteral("Штрихкоды (коды карт): генерировать автоматически из кода карты, если не "
                                      "определено.")),
              QStringLiteral("ORGS_AUTO_CREATE_BARCODE"));
    BeginRow();
    // One text serves two kinds of target, a script name or a print form name; the page stores it
    // as typed and does not check which one it is.
    QLineEdit* anketa = AddEdit(QStringLiteral("имя скрипта или имя печ.формы \nанкеты клиента (в справочнике организаций)"));
    anketa->setMinimumWidth(260);
    PARAM_SHARED(anketa, OrgsAnketaScript);
    EndRow();
    LoadBindings();
}
