/*
 * Builds the price register's list window: it turns the filter boxes into SQL conditions, lays out
 * the grid and passes the current row or the listed rows to other parts of the program. Typing in
 * a box or clicking a check box starts SearchTimer, while Enter refreshes at once; SetFilterMacros
 * then reads the boxes into the element's macros and parameters. The controls are created before
 * the base FormCreate and placed after it, so code that can run in between tolerates missing
 * panels. The column table drives both the captions and the column order. The check boxes are read
 * from the ini file on creation and written back on destruction.
 */
#include "registers/RegistryPricesForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/DisabledByDesign.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSet.h"
#include "prices/IPricesReportVars.h"
#include "registers/RegistersRegistration_p.h"
#include "registers/RegistryPricesElement.h"
#include "registers/RegistryPricesImportDialog.h"
#include "registers/RegistryPricesRegistration.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace registryPricesForm {
namespace {

// Shared by the registration below and the UserHasAccess checks, so that both use exactly the same
// key for a right.
const QString kReestrRight = QStringLiteral("REF:PRODUCERREESTR");
const QString kReestrImportRight = QStringLiteral("REF:PRODUCERREESTR:Импорт");
const QString kReestrRegRight = QStringLiteral("REF:PRODUCERREESTR:Регистрация");
const QString kReestrEditRight = QStringLiteral("REF:PRODUCERREESTR:Редактирование реестров цен");

} // namespace
} // namespace registryPricesForm

void RegisterRegistryPricesForm()
{
    RegisterAccessRight(registryPricesForm::kReestrRight, QStringLiteral("Реестр цен производителей"),
                        QStringLiteral("Работа с реестром цен производителей"), true, true, -1);
    RegisterAccessRight(registryPricesForm::kReestrImportRight, QStringLiteral("Импорт реестра цен"),
                        QStringLiteral("Доступ к функциям импорта реестра цен"), true, true, 0);
    RegisterAccessRight(registryPricesForm::kReestrRegRight,
                        QStringLiteral("Регистрации товаров и производителей в реестрах цен"),
                        QStringLiteral("Доступ к функциям регистрации в реестре цен"), true, true, 0);
    RegisterAccessRight(QStringLiteral("REF:PRODUCERREESTR:Глоссарии"), QStringLiteral("Глоссарии в реестре цен"),
                        QStringLiteral("Доступ к глоссариям в реестре цен"), true, true, 0);
    RegisterAccessRight(registryPricesForm::kReestrEditRight, QStringLiteral("Редактирование реестров цен"),
                        QStringLiteral("Доступ к функциям редактирования реестров цен"), true, true, 0);
    RegisterRefFormClass<tR7RefProducerReestrForm>();
}

namespace registryPricesForm {
namespace {

// Enter in a filter box refreshes the list and goes to the grid; Enter in the grid hands the row on.
class TReestrKeys : public QObject
{
public:
    // The parent passed in is the widget being watched, so Qt deletes the filter together with
    // that widget.
    TReestrKeys(QObject* Parent, std::function<bool()> OnEnter) : QObject(Parent), FOnEnter(std::move(OnEnter)) {}
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // The callback runs for the main and the keypad Enter alone, and its result decides the
        // key's fate: true swallows it, false lets the widget handle it as usual.
        return (key == Qt::Key_Return || key == Qt::Key_Enter) && FOnEnter();
    }

private:
    std::function<bool()> FOnEnter;
};

// The order of the pairs is the order of the grid columns, and a field missing here is hidden.
// Names must be in upper case, because TableAfterOpen upper-cases a field name before looking it
// up in this list.
const QList<QPair<QString, QString>>& columns()
{
    static const QList<QPair<QString, QString>> cols = {
        {"BARCODE", "Штрихкод"}, {"NAME", "Наименование товара"}, {"FORM", "Форма выпуска"},
        {"MNN", "Международное название"}, {"PRICE", "Цена"}, {"NAME_PRODUCER", "Производитель"},
        {"NAME_PRODUCER_COUNTRY", "Производитель -страна"}, {"REG_DATE", "Дата регистрации"},
        {"NAME_SOURCE", "Источник"}, {"NAME_OWNER", "Владелец РУ"}, {"NAME_OWNER_COUNTRY", "Владелец РУ -страна"},
        {"NAME_PACKER", "Упаковщик"}, {"NAME_PACKER_COUNTRY", "Упаковщик -страна"}, {"REG_NUMBER", "№ РУ"},
        {"ORDER_NUMBER", "№ решения"}, {"ATX", "АТХ"}, {"PLACE_CAP", "Кол-во в потреб. упак"},
        {"ISPRIMARY_PACK", "Цена указана для первич. упаковки"}, {"MAX_REG_DATE", "Последняя дата в реестре"},
        {"NAME_PRODUCER_FULL", "Полное название производителя"}, {"NAME_ISSUING_CONTROL", "Выпускающий контроль"},
        {"NAME_ISSUING_CONTROL_COUNTRY", "Вып.контроль -страна"}, {"DATE_START", "Дата начала действия"}};
    return cols;
}

// One text filter: exact (Name) or containing (Name1), the value upper-cased.
void textFilter(TkmRefElement* e, const QString& name, const QString& exactCond, const QString& likeCond,
                   const QLineEdit* edit, const QCheckBox* like)
{
    // A box that does not exist yet counts as an empty one, and surrounding spaces are ignored.
    const QString text = edit ? edit->text().trimmed() : QString();
    // The macro and parameter names are built from the short name: "mnn" gives the macros
    // mnn_filter and mnn1_filter with the parameters mnn_filter_value and mnn1_filter_value. The
    // conditions passed in by SetFilterMacros must use those same parameter names.
    const QString exact = name + QStringLiteral("_filter");
    const QString contains = name + QStringLiteral("1_filter");
    if (text.isEmpty()) {
        // Both variants are cleared, otherwise the condition of an earlier search would stay in
        // force after the box was emptied.
        e->SetParamMacro(exact, QString());
        e->SetParamMacro(contains, QString());
    } else if (like && like->isChecked()) {
        // At most one of the two macros holds a condition, so the other is blanked whenever the
        // user switches between exact and similar search.
        e->SetParamMacro(exact, QString());
        e->SetParamMacro(contains, likeCond);
        // For the input " abc " the text is trimmed first and the bound value becomes "%ABC%".
        e->SetParam(contains + QStringLiteral("_value"), (u'%' + text.toUpper() + u'%').trimmed());
    } else {
        e->SetParamMacro(contains, QString());
        e->SetParamMacro(exact, exactCond);
        e->SetParam(exact + QStringLiteral("_value"), text.toUpper());
    }
}

} // namespace
} // namespace registryPricesForm

IInterfaceProducerReestrRowDestination* FindProducerReestrRowDestination()
{
    for (TForm* form : AllForms()) {
        if (!form->isVisible())
            continue;
        // The cast gives nullptr for a window without the interface, so IsOpened is asked just of
        // real candidates. A visible candidate that is not opened is passed over and the search
        // goes on.
        if (auto* d = qobject_cast<IInterfaceProducerReestrRowDestination*>(form); d && d->IsOpened())
            return d;
    }
    return nullptr;
}

tR7RefProducerReestrForm::~tR7RefProducerReestrForm()
{
    // The boxes are children of the form and still exist here, since QWidget deletes its children
    // after this body has run. They are nullptr if FormCreate was never called. Section and key
    // must match what CreateRegistryControls reads.
    for (QCheckBox* c : SettingChecks())
        if (c)
            AppIniFile().WriteBool(QStringLiteral("tR7RefProducerReestrForm"), c->objectName(), c->isChecked());
}

TkmRefElementClass tR7RefProducerReestrForm::GetElementClass() { return &tr7RefElementProducerReestr::staticMetaObject; }

QList<QCheckBox*> tR7RefProducerReestrForm::SettingChecks() const
{
    // A box added here is saved under its object name, so it needs a unique one, and
    // CreateRegistryControls has to read it back as well.
    return {CheckBarcodeLike, CheckMNNLike, CheckProducerLike, CheckRegNumberLike, CheckOnlyLastBarcodes};
}

void tR7RefProducerReestrForm::FormCreate()
{
    // Comes before the base call so that the first fill already sees the restored check boxes.
    CreateRegistryControls();
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Реестр цен ЖНВЛС"));
    // A failure while placing or setting up the controls is reported as a hint and the window
    // stays open with whatever was done up to then.
    try {
        PlaceRegistryControls();
        // Without the editing right the three actions are hidden as well as disabled; import and
        // registration below are merely greyed out.
        const bool edit = UserHasAccess(registryPricesForm::kReestrEditRight);
        for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
            action->setEnabled(edit);
            action->setVisible(edit);
        }
        // Joining rows is switched off here whatever rights the user has.
        ActionJoin->setEnabled(false);
        ActionJoin->setVisible(false);
        ToolButton4->setEnabled(UserHasAccess(registryPricesForm::kReestrImportRight));
        ToolButton5->setEnabled(UserHasAccess(registryPricesForm::kReestrRegRight));
        // Sets the initial state; later changes come through the focus connection below.
        UpdateDestinationActions();
        // After the change, not within it: focus moves while a window is being destroyed, and the
        // destinations are looked for among all windows.
        connect(qApp, &QApplication::focusChanged, this, [this] { UpdateDestinationActions(); }, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы"));
    }
}

void tR7RefProducerReestrForm::CreateRegistryControls()
{
    // The pointer is taken by reference, so the lambda fills the form's own field.
    const auto box = [this](QLineEdit*& edit, const char* name) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMinimumWidth(90);
        // textEdited is emitted for the user's typing but not for setText, so SetFilterString can
        // fill the boxes without starting the timer.
        connect(edit, &QLineEdit::textEdited, this, [this] { SearchTimer->start(); });
        // Enter does not wait for the timer. Focus then moves to the grid, where a second Enter
        // hands the row to a document, and returning true keeps the first Enter from going any
        // further.
        edit->installEventFilter(new registryPricesForm::TReestrKeys(edit, [this] {
            ActionRefreshExecute();
            Grid->setFocus();
            return true;
        }));
    };
    const auto like = [this](QCheckBox*& check, const char* name) {
        check = new QCheckBox(QStringLiteral("Похожее"), this);
        check->setObjectName(QString::fromLatin1(name));
        check->setToolTip(QStringLiteral("Выкл: точное совпадение, Вкл: поиск похожих"));
        // The object name is the ini key, so it has to be set before this read. Restoring the
        // state does not start a search, because clicked is not emitted by setChecked.
        check->setChecked(AppIniFile().ReadBool(QStringLiteral("tR7RefProducerReestrForm"), check->objectName(), false));
        connect(check, &QCheckBox::clicked, this, [this] { SearchTimer->start(); });
    };
    box(EditBarCode, "EditBarCode");
    like(CheckBarcodeLike, "CheckBarcodeLike");
    box(EditMNN, "EditMNN");
    like(CheckMNNLike, "CheckMNNLike");
    box(EditProducer, "EditProducer");
    like(CheckProducerLike, "CheckProducerLike");
    box(EditREgNumber, "EditREgNumber");
    like(CheckRegNumberLike, "CheckRegNumberLike");
    // Built without the helper because its caption and tooltip differ, but it is saved and read in
    // the same ini section as the others.
    CheckOnlyLastBarcodes = new QCheckBox(QStringLiteral("Только последние цены"), this);
    CheckOnlyLastBarcodes->setObjectName(QStringLiteral("CheckOnlyLastBarcodes"));
    CheckOnlyLastBarcodes->setToolTip(QStringLiteral("Отобразить только штрихкоды с последними ценами"));
    CheckOnlyLastBarcodes->setChecked(
        AppIniFile().ReadBool(QStringLiteral("tR7RefProducerReestrForm"), QStringLiteral("CheckOnlyLastBarcodes"), false));
    connect(CheckOnlyLastBarcodes, &QCheckBox::clicked, this, [this] { SearchTimer->start(); });

    ActionEnterDestinationRowAdd = new QAction(QStringLiteral("Выбрать"), this);
    ActionEnterDestinationRowAdd->setToolTip(QStringLiteral("Добавить товар из реестра в новую строку документа"));
    ActionEnterDestinationRowEdit = new QAction(QStringLiteral("Выбрать в текущую строку"), this);
    ActionEnterDestinationRowEdit->setToolTip(QStringLiteral("Выбрать товар из реестра в текущую строку документа"));
    // Both actions share one handler; the flag tells the document whether to add a row or to fill
    // its current one.
    connect(ActionEnterDestinationRowAdd, &QAction::triggered, this, [this] { ActionEnterDestinationRowEditExecute(true); });
    connect(ActionEnterDestinationRowEdit, &QAction::triggered, this, [this] { ActionEnterDestinationRowEditExecute(false); });
    ActionCopyBarcode = new QAction(QStringLiteral("Скопировать штрихкоды в буфер обмена"), this);
    ActionCopyBarcode->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // The shortcut works while focus is in this window or one of its children, so two open windows
    // do not compete for it. It needs the addAction call below, since a shortcut is active only
    // for a widget that owns the action.
    ActionCopyBarcode->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(ActionCopyBarcode);
    connect(ActionCopyBarcode, &QAction::triggered, this, [this] { ActionCopyBarcodeExecute(); });
    ToolButton4 = new QAction(QStringLiteral("Импорт"), this);
    ToolButton4->setToolTip(QStringLiteral("Принять новый реестр цен"));
    connect(ToolButton4, &QAction::triggered, this, [this] { ToolButton4Click(); });
    ToolButton6 = new QAction(QStringLiteral("Реестр ЛС"), this);
    ToolButton6->setToolTip(QStringLiteral("Перейти в реестр ЛС, отфильтровав его по выбранному №РУ (рег.номеру)"));
    connect(ToolButton6, &QAction::triggered, this, [this] { ToolButton6Click(); });
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupREG"));
    NAutoReg = popup->addAction(QStringLiteral("Автокоды по всем справочникам"));
    NAutoReReg = popup->addAction(QStringLiteral("Автокоды по всем справочникам с перерегистрацией"));
    popup->addSeparator();
    const QString manual = QStringLiteral("Ручная регистрация по реестру цен производителей не выполняется: коды назначаются автоматически");
    // The manual items stay in the menu but are disabled, with the text above given as the reason.
    SetDisabledByDesign(popup->addAction(QStringLiteral("Ручная регистрация товаров")), manual);
    SetDisabledByDesign(popup->addAction(QStringLiteral("Ручная регистрация производителей")), manual);
    connect(NAutoReg, &QAction::triggered, this, [this] { NAutoReRegClick(false); });
    connect(NAutoReReg, &QAction::triggered, this, [this] { NAutoReRegClick(true); });
    ToolButton5 = new QToolButton(this);
    ToolButton5->setText(QStringLiteral("Регистрация"));
    ToolButton5->setToolTip(QStringLiteral("Регистрация справочников"));
    ToolButton5->setMenu(popup);
    // The button has no action of its own: a click opens the menu straight away.
    ToolButton5->setPopupMode(QToolButton::InstantPopup);
}

void tR7RefProducerReestrForm::PlaceRegistryControls()
{
    auto* filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("PanelFilter"));
    auto* rows = new QGridLayout(filters);
    rows->setContentsMargins(0, 0, 0, 0);
    PanelFilter1 = new QWidget(filters);
    PanelFilter1->setObjectName(QStringLiteral("PanelFilter1"));
    auto* row1 = new QHBoxLayout(PanelFilter1);
    row1->setContentsMargins(0, 0, 0, 0);
    row1->addWidget(new QLabel(QStringLiteral("-Штрих-код"), PanelFilter1));
    // Adding a box to the row's layout also moves it from the form to the panel as its parent.
    row1->addWidget(EditBarCode);
    row1->addWidget(CheckBarcodeLike);
    row1->addWidget(new QLabel(QStringLiteral("-МНН"), PanelFilter1));
    row1->addWidget(EditMNN);
    row1->addWidget(CheckMNNLike);
    row1->addWidget(new QLabel(QStringLiteral("-Производитель"), PanelFilter1));
    row1->addWidget(EditProducer);
    row1->addWidget(CheckProducerLike);
    PanelFilter2 = new QWidget(filters);
    PanelFilter2->setObjectName(QStringLiteral("PanelFilter2"));
    auto* row2 = new QHBoxLayout(PanelFilter2);
    row2->setContentsMargins(0, 0, 0, 0);
    row2->addWidget(new QLabel(QStringLiteral("-рег.номер"), PanelFilter2));
    row2->addWidget(EditREgNumber);
    row2->addWidget(CheckRegNumberLike);
    row2->addWidget(CheckOnlyLastBarcodes);
    rows->addWidget(PanelFilter1, 0, 0);
    // The rows start side by side; FormResize moves the second one when the width calls for it.
    rows->addWidget(PanelFilter2, 0, 1);
    PanelProducerREestrBtns = new QWidget(this);
    PanelProducerREestrBtns->setObjectName(QStringLiteral("PanelProducerREestrBtns"));
    auto* btns = new QHBoxLayout(PanelProducerREestrBtns);
    btns->setContentsMargins(0, 0, 0, 0);
    btns->addWidget(new QLabel(QStringLiteral("Выбрать в документ:"), this));
    for (QAction* a : {ActionEnterDestinationRowAdd, ActionEnterDestinationRowEdit}) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        btns->addWidget(b);
    }
    btns->addStretch();
    if (auto* main = qobject_cast<QVBoxLayout*>(layout())) {
        // Positions 1 and 2 put the filters, then the document buttons, directly after the first
        // item of the base window's layout.
        main->insertWidget(1, filters);
        main->insertWidget(2, PanelProducerREestrBtns);
    }
    ToolBar1->addSeparator();
    ToolBar1->addAction(ToolButton4);
    ToolBar1->addWidget(ToolButton5);
    ToolBar1->addAction(ToolButton6);
    if (MainPopup)
        MainPopup->addAction(ActionCopyBarcode);
    // The action that adds a row is tried first, so with both enabled a double click creates a new
    // document row.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActionEnterDestinationRowAdd->isEnabled())
            ActionEnterDestinationRowAdd->trigger();
        else if (ActionEnterDestinationRowEdit->isEnabled())
            ActionEnterDestinationRowEdit->trigger();
    });
    // Enter follows the same choice as the double click. If neither action is enabled the callback
    // returns false and the grid keeps its normal handling of the key.
    Grid->installEventFilter(new registryPricesForm::TReestrKeys(Grid, [this] {
        if (ActionEnterDestinationRowAdd->isEnabled())
            ActionEnterDestinationRowAdd->trigger();
        else if (ActionEnterDestinationRowEdit->isEnabled())
            ActionEnterDestinationRowEdit->trigger();
        else
            return false;
        return true;
    }));
}

void tR7RefProducerReestrForm::resizeEvent(QResizeEvent* Event)
{
    Tr7RefForm::resizeEvent(Event);
    FormResize();
}

void tR7RefProducerReestrForm::FormResize()
{
    // Resize events can arrive before PlaceRegistryControls has made the panels.
    if (!PanelFilter1 || !PanelFilter2)
        return;
    auto* rows = qobject_cast<QGridLayout*>(PanelFilter1->parentWidget()->layout());
    if (!rows)
        return;
    // The second row goes below the first when the two do not fit side by side.
    const bool below = PanelFilter1->parentWidget()->width()
                       < PanelFilter1->sizeHint().width() + PanelFilter2->sizeHint().width() + 10;
    // The panel leaves its present cell and goes to row 1, column 0 or to row 0, column 1. With
    // size hints of 600 and 300, a width of 909 puts it below, while 910 keeps it beside the
    // first.
    rows->removeWidget(PanelFilter2);
    rows->addWidget(PanelFilter2, below ? 1 : 0, below ? 0 : 1, Qt::AlignLeft);
}

void tR7RefProducerReestrForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    // FormCreate of the base fills the list once before the boxes are placed: they exist already.
    TkmRefElement* e = Element();
    // The barcode column is compared as stored; the three other filters wrap the column in upper()
    // to match the upper-cased value, which makes them ignore case.
    registryPricesForm::textFilter(e, QStringLiteral("barcode"), QStringLiteral("(a.barcode = :barcode_filter_value)"),
                  QStringLiteral("(a.barcode like :barcode1_filter_value)"), EditBarCode, CheckBarcodeLike);
    registryPricesForm::textFilter(e, QStringLiteral("mnn"), QStringLiteral("(upper(a.mnn) = :mnn_filter_value)"),
                  QStringLiteral("(upper(a.mnn) like :mnn1_filter_value)"), EditMNN, CheckMNNLike);
    registryPricesForm::textFilter(
        e, QStringLiteral("reg_number"), QStringLiteral("(upper(a.reg_number) = :reg_number_filter_value)"),
        QStringLiteral("(upper(a.reg_number) like :reg_number1_filter_value)"), EditREgNumber, CheckRegNumberLike);
    registryPricesForm::textFilter(
        e, QStringLiteral("producer"), QStringLiteral("(upper(a.name_producer) = :producer_filter_value)"),
        QStringLiteral("(upper(a.name_producer) like :producer1_filter_value)"), EditProducer, CheckProducerLike);
    // The latest date is taken per barcode and place_cap together. If one barcode has prices of 1
    // March and 1 June for a pack of 10 and of 1 April for a pack of 20, the June and April rows
    // remain. Rows sharing the latest date all stay.
    e->SetParamMacro(QStringLiteral("last_barcodes_filter"),
                     CheckOnlyLastBarcodes && CheckOnlyLastBarcodes->isChecked()
                         ? QStringLiteral("(a.reg_date = (select max(reg_date) from registry_prices where barcode = "
                                          "a.barcode and place_cap = a.place_cap))")
                         : QString());
}

void tR7RefProducerReestrForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    // Read as a Delphi-style format with sections for positive, negative and zero, this shows a V
    // for a set flag and a blank for zero.
    if (TField* f = DataSet->FindField(QStringLiteral("ISPRIMARY_PACK")))
        f->SetDisplayFormat(QStringLiteral("V; ; ;"));
    if (TField* f = DataSet->FindField(QStringLiteral("PRICE"))) {
        // In the same notation 12.5 appears as 12.50 and 12.3456 keeps its four decimals, while a
        // zero price is left blank.
        f->SetDisplayFormat(QStringLiteral(",0.00##;; ;"));
        f->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (const char* centred : {"REG_DATE", "PLACE_CAP", "ISPRIMARY_PACK"})
        if (TField* f = DataSet->FindField(QString::fromLatin1(centred)))
            f->SetAlignment(Qt::AlignCenter);
    QSet<QString> shown;
    for (const auto& [name, caption] : registryPricesForm::columns()) {
        shown.insert(name);
        if (TField* f = DataSet->FindField(name)) {
            f->SetDisplayLabel(caption);
            // Widths are set for string fields alone: 30 for the name and the form, 18 for the
            // rest.
            if (f->DataType() == ftString)
                f->SetDisplayWidth(name == QLatin1String("NAME") || name == QLatin1String("FORM") ? 30 : 18);
        }
    }
    // Hiding affects the display only. ID, for one, is not in the list but NAutoReRegClick still
    // reads it from the table.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (TField* f = DataSet->Fields(i); !shown.contains(f->FieldName().toUpper()))
            f->SetVisible(false);
}

void tR7RefProducerReestrForm::Open()
{
    Tr7RefForm::Open();
    // The register's order of columns, once the grid has its columns.
    TkmDBGridColumns& columns = Grid->Columns();
    // Counts the columns already in place. From ID, NAME, BARCODE the first pass moves BARCODE to
    // 0 and the second moves NAME from 2 to 1, which leaves ID last. A listed column the grid
    // lacks does not advance the count, so no gap arises.
    int at = 0;
    for (const auto& column : registryPricesForm::columns())
        if (TkmColumn* c = columns.FindColumnByFieldName(column.first)) {
            if (c->Index() != at)
                columns.Move(c->Index(), at);
            ++at;
        }
}

QString tR7RefProducerReestrForm::GetFilterString()
{
    // A missing box still contributes an empty line, which keeps the later values at their fixed
    // positions.
    const auto text = [](const QLineEdit* e) { return e ? e->text() : QString(); };
    return QStringList{Tr7RefForm::GetFilterString(), text(EditBarCode), text(EditMNN), text(EditProducer),
                       text(EditREgNumber)}
        .join(QStringLiteral("\r\n"));
}

void tR7RefProducerReestrForm::SetFilterString(const QString& Value)
{
    const QStringList lines = Value.split(QStringLiteral("\r\n"));
    // A shorter string, such as one holding just the search text, yields empty values for the
    // missing lines and so clears those boxes.
    const auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    // One test covers the four boxes, as CreateRegistryControls makes them together. They are
    // filled before the base takes its line, so a refresh started there would already see the new
    // values.
    if (EditBarCode) {
        EditBarCode->setText(line(1));
        EditMNN->setText(line(2));
        EditProducer->setText(line(3));
        EditREgNumber->setText(line(4));
    }
    Tr7RefForm::SetFilterString(line(0));
}

void tR7RefProducerReestrForm::UpdateDestinationActions()
{
    // A window opened as a dialog does not offer the hand-over, even when a document window could
    // take the row.
    const bool can = !IsDialog() && FindProducerReestrRowDestination() != nullptr;
    if (PanelProducerREestrBtns)
        PanelProducerREestrBtns->setVisible(can);
    for (QAction* a : {ActionEnterDestinationRowAdd, ActionEnterDestinationRowEdit})
        if (a)
            a->setEnabled(can);
}

void tR7RefProducerReestrForm::ActionCopyBarcodeExecute()
{
    TDataSet* t = Table();
    // The order matters: the table must exist and be open before it is asked for rows or fields.
    if (!t || !t->Active() || t->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица не открыта или пуста"));
        return;
    }
    const QString barcode = t->FieldByName(QStringLiteral("BARCODE"))->AsString();
    if (barcode.isEmpty()) {
        CreateHintW(QStringLiteral("Штрихкод в этой строке пуст"));
        return;
    }
    QGuiApplication::clipboard()->setText(barcode);
    CreateHint(QStringLiteral("Штрихкод ") + barcode + QStringLiteral(" сохранен в буфере обмена"));
}

void tR7RefProducerReestrForm::ActionEnterDestinationRowEditExecute(bool NewRow)
{
    TDataSet* t = Table();
    if (!t || !t->Active() || t->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица в реестре цен не открыта или пуста"));
        return;
    }
    const QString barcode = t->FieldByName(QStringLiteral("BARCODE"))->AsString();
    if (barcode.isEmpty()) {
        CreateHintW(QStringLiteral("Штрихкод пуст!"));
        return;
    }
    // The destination is looked up again at this moment, because the document may have been closed
    // since the buttons were last updated; in that case nothing happens. Just the barcode is
    // passed on, which is why an empty one is refused above.
    if (IInterfaceProducerReestrRowDestination* d = FindProducerReestrRowDestination())
        d->SetRowFromProducerReestr(NewRow, barcode);
}

QObject* tR7RefProducerReestrForm::NAutoReRegClick(bool ReReg)
{
    // Checked here as well as on the button, since the method is public and can be called
    // directly.
    if (!UserHasAccess(registryPricesForm::kReestrRegRight)) {
        CreateHintW(QStringLiteral("Нет прав на регистрацию в реестре цен"));
        return nullptr;
    }
    TDataSet* t = Table();
    // The table has to be open but may be empty; the thread then starts with an empty list of IDs.
    if (!t || !t->Active()) {
        CreateHintE(QStringLiteral("Не открыты данные"));
        return nullptr;
    }
    auto* wait = new TMyWaitOpening(QStringLiteral("Идет авторегистрация"), nullptr, nullptr, true);
    // The IDs of the rows now in the table are copied into a separate data set, so what gets
    // registered is the list as currently loaded, and the thread is given this copy instead of the
    // grid's own table.
    auto* ids = new TClientDataSet;
    try {
        ids->FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        ids->CreateDataSet();
        // The walk below moves the current row, so its number is kept and restored afterwards.
        const int current = t->RecNo();
        {
            // The inner braces end this guard right after the position is restored, so the grid
            // does not follow the walk through the rows.
            TControlsOff noControls(t);
            for (t->First(); !t->Eof(); t->Next()) {
                ids->Append();
                ids->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(t->FieldByName(QStringLiteral("ID"))->AsLargeInt());
                ids->Post();
            }
            t->SetRecNo(current);
        }
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка при создании массива данных для регистрации"));
        // No thread exists yet to take over the two objects, so they are freed here.
        delete ids;
        delete wait;
        return nullptr;
    }
    TDM* dm = DM;
    auto* thread = new ProducerReestr::TMyRegistryThread(RequireDM(dm), true, enUIB);
    thread->ReReg = ReReg;
    thread->SetWaitForm(wait);
    // From here on the wait window is the thread's to free, so this method must not delete it.
    thread->SetFreeWaitForm(true);
    wait->setText(QString(), QStringLiteral("Копирование данных"));
    thread->SetReturnData(ids);
    // Comes last, because the flag, the wait window and the IDs must be in place before the thread
    // begins to work.
    thread->Start();
    return thread;
}

void tR7RefProducerReestrForm::ToolButton4Click()
{
    // The list is re-read through the timer only if the import dialog reports success.
    if (ProducerReestr::ImportRegistryDialog(this))
        SearchTimer->start();
}

void tR7RefProducerReestrForm::ToolButton6Click()
{
    // An already existing window is reused. It is found by class name, and its controls below by
    // object name, so renaming any of them there breaks this link without a compile error.
    TForm* form = FindFormByClassName(QStringLiteral("TGRLSFindForm"));
    if (!form)
        form = CreateRegisteredForm(QStringLiteral("TGRLSFindForm"));
    if (!form)
        return;
    form->show();
    // Lets the newly shown window process its pending events before its controls are filled.
    QCoreApplication::processEvents();
    TDataSet* t = Table();
    const QString reg = t && t->Active() && !t->IsEmpty() ? t->FieldByName(QStringLiteral("REG_NUMBER"))->AsString().trimmed()
                                                           : QString();
    // Without a registration number the other window is just shown, with its filters left as they
    // were.
    if (reg.isEmpty())
        return;
    // Old filters are cleared first so that they do not narrow the search by number. EditReg is
    // filled after this, since it may itself lie on the panel.
    if (QWidget* top = form->findChild<QWidget*>(QStringLiteral("PanelTop")))
        for (QLineEdit* e : top->findChildren<QLineEdit*>())
            e->clear();
    if (auto* edit = form->findChild<QLineEdit*>(QStringLiteral("EditReg")))
        edit->setText(reg);
    // Must follow setText: click() runs the button's handlers immediately, as if the user had
    // pressed it.
    if (auto* open = form->findChild<QAbstractButton*>(QStringLiteral("BtnOpen")))
        open->click();
}
