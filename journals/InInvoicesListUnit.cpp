/*
 * Builds and serves the form that lists incoming invoices, as a set of overrides on a common
 * invoice list form. The constructor runs FormCreate, and the Build hooks add this register's own
 * filters, totals, actions and settings page to the inherited controls. FillOwnFilter copies the
 * filter choices into the filter record, while EnableCommands and ShowTotals bring the actions and
 * labels up to date. The accepted status and the source of financing are both written to the
 * database for the chosen invoices, but only the second is repeated in the loaded rows. Positions
 * in the combo boxes double as filter and stored values, so their order matters.
 */
#include "journals/InInvoicesListUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Questions.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitStock.h"
#include "datamodule/TaxSummaryUnit.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "journals/InInvoicesListFinance.h"
#include "journals/InvoicesListOps.h"
#include "journals/JournalsRegistration_p.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace inInvoicesListUnit {
namespace {

const QString title = QStringLiteral("Реестр приходных накладных");
const QString accepted = QStringLiteral("\"принято\"");

} // namespace
} // namespace inInvoicesListUnit

// The right codes are matched elsewhere by plain text: OpenInInvoicesList asks for
// REPORTS:ININVOICESLIST and PrintRight returns the one ending in :PRINT. A code changed here must
// be changed there too, or the check would ask for a right that is not registered here.
void RegisterInInvoicesListUnit()
{
    RegisterAccessRight(QStringLiteral("REPORTS:ININVOICESLIST"), inInvoicesListUnit::title,
                        QStringLiteral("Доступ к аналитической форме \"") + inInvoicesListUnit::title + u'"', true, true, 0);
    RegisterAccessRight(QStringLiteral("REPORTS:ININVOICESLIST:PRINT"), inInvoicesListUnit::title + QStringLiteral(": печать"),
                        QStringLiteral("Доступ к печати из формы \"") + inInvoicesListUnit::title + u'"', true, true, 0);
    RegisterFormClass<TInInvoicesListForm>();
}

// FormCreate is called from this body and not left to the base constructor: virtual calls reach
// the overrides of this class only once the base part is finished, and by now FQuery, which
// Query() returns, has been constructed as well.
TInInvoicesListForm::TInInvoicesListForm(QWidget* Owner) : TInvoicesListForm(TInvoicesListKind::In, Owner)
{
    setObjectName(QStringLiteral("InInvoicesListForm"));
    SetCaption(inInvoicesListUnit::title);
    FormCreate();
}

TInInvoicesListForm::~TInInvoicesListForm()
{
    // Runs while the overrides and FQuery still exist; in the base destructor virtual calls would
    // no longer reach this class.
    FormDestroy();
}

void TInInvoicesListForm::BuildOwnGeneral(QGridLayout* G, int& Row)
{
    // The position is the filter value: FillOwnFilter stores currentIndex in F.accepted, so 0
    // means all invoices, 1 the accepted ones and 2 the unconfirmed ones. Reordering the items
    // needs a matching change wherever F.accepted is read.
    EditDTAccepted = AddBox(G, Row, "EditDTAccepted", QStringLiteral("-статус ") + inInvoicesListUnit::accepted,
                            {QStringLiteral("Все"), QStringLiteral("Только принятые"),
                             QStringLiteral("Только не подтвержденные")});
    EditFinance = AddCombo(G, Row, "EditFinance", QStringLiteral("- источник финансирования"));
    InitComboEdit<tr7RefElementOrgs>(EditFinance, QStringLiteral("FilterIsSourceFinance"));
}

void TInInvoicesListForm::BuildOwnAdvanced(QGridLayout*, int&)
{
    auto* page = new QWidget(Pager);
    auto* g = new QGridLayout(page);
    int row = 0;
    EditDBLClickFunc = AddBox(g, row, "EditDBLClickFunc", QStringLiteral("Реакция на двойной клик мышкой:"),
                              {QStringLiteral("Открыть документ"), QStringLiteral("Выделить строку")});
    g->setRowStretch(row, 1);
    g->setColumnStretch(3, 1);
    Pager->addTab(page, QStringLiteral("Действия"));
}

void TInInvoicesListForm::BuildOwnTools()
{
    LabSummary = AddTotal("LabSummary", QStringLiteral("На сумму:"));
    LabSummary->setToolTip(QStringLiteral("Итого на сумму:"));
    LabSummaryOut = AddTotal("LabSummaryOut", QStringLiteral("Сумма с наценкой:"));
    LabSummaryIn = AddTotal("LabSummaryIn", QStringLiteral("На сумму (закуп):"));
    LabSummaryMargin = AddTotal("LabSummaryMargin", QStringLiteral("Наценка:"));
    LabQNTDocs = AddTotal("LabQNTDocs", QStringLiteral("Документов:"));
    LabAdvSummary = AddTotal("LabAdvSummary", QStringLiteral("Средняя.сумма:"));
    const QString caption = QStringLiteral("Выставить статус ") + inInvoicesListUnit::accepted + QStringLiteral(" в выделенных накладных");
    ActionSetDTAccepted = new QAction(caption, this);
    ActionSetDTAccepted->setObjectName(QStringLiteral("ActionSetDTAccepted"));
    ActionSetDTAccepted->setToolTip(caption);
    // A database error goes to the application's handler; the statuses stay as they were.
    connect(ActionSetDTAccepted, &QAction::triggered, this, [this] {
        // An exception must not leave the slot, as Qt does not support exceptions passing through
        // its signal dispatch.
        try {
            ActionSetDTAcceptedExecute();
        } catch (const std::exception& e) {
            ApplicationHandleException(this, e);
        }
    });
    // The button keeps its short caption and follows the action's state.
    auto* button = AddToolButton("BtnSetDTAccepted", QStringLiteral("Принято"), caption, nullptr);
    connect(button, &QToolButton::clicked, ActionSetDTAccepted, &QAction::trigger);
    connect(ActionSetDTAccepted, &QAction::changed, button,
            [button, this] { button->setEnabled(ActionSetDTAccepted->isEnabled()); });
    NKart = new QAction(QStringLiteral("Остатки товара по накладной"), this);
    NKart->setObjectName(QStringLiteral("NKart"));
    connect(NKart, &QAction::triggered, this, [this] { NKartClick(); });
    NFinance = new QAction(QStringLiteral("Установить источник финансирования для выделенных накладных"), this);
    NFinance->setObjectName(QStringLiteral("NFinance"));
    connect(NFinance, &QAction::triggered, this, [this] { NFinanceClick(); });
    pmmain->addActions({ActionSetDTAccepted, NKart, NFinance});
    NAddToWayBills->setShortcut(Qt::Key_F6);
    // Done after the connect above, so the changed signal of ActionSetDTAccepted disables its
    // button as well. EnableCommands later decides which of the three to turn on.
    for (QAction* a : {ActionSetDTAccepted, NKart, NFinance})
        a->setEnabled(false);
}

QList<TInvoicesListForm::TScriptMenu> TInInvoicesListForm::ScriptMenus() const
{
    return {{PMAutomationList, QStringLiteral("in_invoices_auto_scripts"), QStringLiteral("defaultInExportPopupIndex")}};
}

void TInInvoicesListForm::FillOwnFilter(TInvoicesListFilter& F) const
{
    F.accepted = EditDTAccepted->currentIndex();
    F.finance = RefOf(EditFinance);
}

QString TInInvoicesListForm::DeleteKindText(bool Many) const
{
    return Many ? QStringLiteral(" приходные накладные") : QStringLiteral(" приходную накладную");
}

int TInInvoicesListForm::BarcodeType() const
{
    return int(TIDType::idtInInvoices);
}

void TInInvoicesListForm::SetGoodsBalances(const QList<qint64>& IDs) const
{
    TDMStock::SetGoodsBalancesThreaded(*Module(), IDs, {}, false);
}

QList<QPair<QString, QString>> TInInvoicesListForm::DesignColumns() const
{
    return {{"DATE_DOC", "Дата"}, {"DATE_SHIPPING", "Дата отгрузки"}, {"TIME_DOC", "Время"}, {"NUMBER_DOC", "Номер"},
            {"NUMBER_DOC_ORGS", "№ накл. поставщика"}, {"NUMBER_FACT_ORGS", "№ счет-фактуры"},
            {"CODE_DOC_REASON", "Основание|Симв.код"}, {"NAME_DOC_REASON", "Основание|Наименование"},
            {"INFO_REASON", "Основание|доп-но"}, {"ID_ORGS", "Контрагент|ID"}, {"NAME_ORGS", "Контрагент|Наименование"},
            {"INFO_ORG", "Контрагент|Доп-но"}, {"ID_STORAGE", "Получатель/склад|ID"},
            {"NAME_STORAGE", "Получатель/склад|Наименование"}, {"INFO_STORAGE", "Получатель/склад|Доп-но"},
            {"SUMMARY_PRICE", "Сумма|Учетная"}, {"SUMMARY_PRICE_SUP", "Сумма|Закупочная"},
            {"SUMMARY_PRICE_OUT", "Сумма|В ценах продажи"}, {"SUMMARY_MARGIN", "Наценка|Сумма"}, {"PERCENT", "Наценка|%"},
            {"SUMMARY_NDS", "Сумма НДС|Учетная"}, {"SUMMARY_NDS_SUP", "Сумма НДС|Закупочная"},
            {"SUMMARY_NDS_OUT", "Сумма НДС|Прод."}, {"INN_STORAGE", "ИНН склада"}, {"ROW_CNT", "Строк в документе"},
            {"ID", "ID"}, {"PAY_DEADLINE", "Срок оплаты"}, {"INN_ORG", "ИНН контрагента"}, {"INFO_PREQ", "Заявка"},
            {"NAME_DB_USER", "Пользователь"}, {"NAME_ORGS_AGENT", "Агент /менеджер"},
            {"NAME_SOURCE_OF_FINANCE", "Источник финансирования"},
            {"CASH_SERIAL_NUM", "Кассовый аппарат|Серийный номер"}, {"CASH_SESSION", "Кассовый аппарат|Сессия"},
            {"CASH_NUMBER_DOC", "Кассовый аппарат|Номер чека"}, {"NAME_CONSIGNOR", "Грузоотправитель"},
            {"DATE_DOC_CONTRACT", "Договор|Дата"}, {"NUMBER_DOC_CONTRACT", "Договор|Номер"},
            {"SMALLNAME_ORGS", "Контрагент - укороч."}, {"DATE_DOC_WAYBILL", "Путевой лист|дата"},
            {"NUMBER_DOC_WAYBILL", "Путевой лист|номер"}, {"NAME_STD_WAYBILL", "Путевой лист|Станд. маршрут"},
            {"DT_ACCEPTED", "Принято"}};
}

QList<QPair<QString, QString>> TInInvoicesListForm::RateColumns() const
{
    return {{"SUMMARY_NDS#_SUP", "%|Закупочный"},
            {"SUMMARY_NDS#_OUT", "%|Продажный"},
            {"SUMMARY_NDS#_DIFF", "%|В бюджет"},
            {"SUMMARY_GOODS_NDS#_SUP", "%|Стоимость итого|Закупочная"},
            {"SUMMARY_GOODS_NDS#_OUT", "%|Стоимость итого|Продажная"},
            {"SUMMARY_GOODS_WO_NDS#_SUP", "%|Стоимость без НДС|Закупочная"},
            {"SUMMARY_GOODS_WO_NDS#_OUT", "%|Стоимость без НДС|Продажная"}};
}

// The base sets the common commands first and the lines after it refine the result; called last,
// it could overwrite the state of NDel, which is inherited.
void TInInvoicesListForm::EnableCommands(bool HasRows)
{
    TInvoicesListForm::EnableCommands(HasRows);
    NDel->setEnabled(HasRows && UserHas(QStringLiteral("OPER:IN_INVOICES:EDIT")));
    // Does not depend on HasRows: with the right alone the command stays enabled over an empty
    // table, and ActionSetDTAcceptedExecute answers that case with a hint.
    ActionSetDTAccepted->setEnabled(UserHas(QStringLiteral("OPER:IN_INVOICES:EDIT:DT_ACCEPTED")));
    NKart->setEnabled(HasRows);
    NFinance->setEnabled(HasRows && UserHas(QStringLiteral("OPER:IN_INVOICES:EDIT")));
}

void TInInvoicesListForm::ShowTotals()
{
    TSummary* s = thSummary();
    const Currency in = s->GetSummaryIn(-1, -1), out = s->GetSummaryOut(-1, -1), sup = s->GetSummarySup(-1, -1);
    LabSummary->setText(Money(in.toDouble()));
    LabSummaryOut->setText(Money(out.toDouble()));
    LabSummaryIn->setText(Money(sup.toDouble()));
    QString margin = Money(s->GetSummaryMargin(-1, -1).toDouble());
    // The percentage is put in front only when the selling and the purchase sums are both
    // non-zero, giving "(percent%) amount"; otherwise the amount stands alone.
    if (!out.isZero() && !sup.isZero())
        margin = u'(' + FormatFloat(QStringLiteral("#.##"), s->GetSummaryPercent(-1, -1).toDouble()) + QStringLiteral("%) ")
                 + margin;
    LabSummaryMargin->setText(margin);
    // The average of the first total per document: 1000 over 4 documents shows 250. With no
    // documents it shows 0 and no division takes place.
    LabAdvSummary->setText(Money(QNTDocs() > 0 ? Currency::fromDouble(in.toDouble() / QNTDocs()).toDouble() : 0.0));
}

void TInInvoicesListForm::ReadOwnSettings()
{
    // A missing key reads as 0, and a stored number other than 1 also falls back to 0, so a value
    // such as 7 cannot select an item that does not exist. DblClickSelects relies on 1 meaning row
    // selection.
    const int click = AppIniFile().ReadInteger(Section(), QStringLiteral("EditDBLClickFunc"), 0);
    EditDBLClickFunc->setCurrentIndex(click == 1 ? 1 : 0);
}

void TInInvoicesListForm::WriteOwnSettings()
{
    AppIniFile().WriteInteger(Section(), QStringLiteral("EditDBLClickFunc"), EditDBLClickFunc->currentIndex());
}

bool TInInvoicesListForm::DblClickSelects() const
{
    return EditDBLClickFunc->currentIndex() == 1;
}

// Checks the table and the chosen ids, asks, then writes. Database errors are not caught here; the
// lambda connected to the action handles them, so another caller has to do the same.
void TInInvoicesListForm::ActionSetDTAcceptedExecute()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    const QList<qint64> ids = ChosenIDs();
    if (ids.isEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    if (AskConfirm(QStringLiteral("Вы хотите выставить статус ") + inInvoicesListUnit::accepted + QStringLiteral(" в выделенных накладных?"))
        != 1)
        return;
    {
        // The braces end the life of the wait object right after the write, before the closing
        // hint appears, and also when the write throws.
        TMyWait wait(QStringLiteral("Идет расстановка статуса \"Принято\""));
        SetInvoicesAccepted(*Module(), ids);
    }
    CreateHintI(QStringLiteral("Статусы изменены. Обновите данные в отчете для отражения новой информации"),
                QStringLiteral("статус \"Принято\""));
}

// Prepares the list for the dialog and passes the answer to ApplySourceOfFinance, which also deals
// with a cancelled choice. There is no early return after the dialog, so a filter switched on here
// is switched off again whatever the answer; one the user had already set stays on.
void TInInvoicesListForm::NFinanceClick()
{
    if (!TableOpen() || CurrentID() == 0) {
        CreateHint(QStringLiteral("Таблица пуста"));
        return;
    }
    // With a selection the list shows only the chosen rows meanwhile, from the first one.
    const bool filterFor = HasSelection() && !NSelFilter->isChecked();
    if (filterFor) {
        NSelFilter->setChecked(true);
        NSelFilterClick();
    }
    if (HasSelection())
        MainTable()->First();
    // The dialog starts from the source of the current row; a missing field or NULL gives 0,
    // meaning no source.
    const TField* f = MainTable()->FindField(QStringLiteral("ID_ORGS_SOURCE_OF_FINANCE"));
    const std::optional<qint64> chosen = SelectSourceOfFinanceEx(f && !f->IsNull() ? f->AsLargeInt() : 0);
    ApplySourceOfFinance(chosen);
    if (filterFor) {
        NSelFilter->setChecked(false);
        NSelFilterClick();
    }
}

// An empty choice clears the source (NULL) of the chosen invoices after a confirmation, never
// writing the id 0.
int TInInvoicesListForm::ApplySourceOfFinance(std::optional<qint64> Chosen)
{
    if (!Chosen || !TableOpen())
        return 0;
    const qint64 id = *Chosen;
    if (id == 0
        && AskConfirm(QStringLiteral("Источник финансирования не указан. Очистить источник финансирования в выбранных "
                                     "накладных?"))
               != 1)
        return 0;
    TDbf* t = MainTable();
    QList<qint64> list;
    // Looks at the row t stands on and keeps only an invoice whose source would really change.
    // With id 12, rows holding 12, 7 and NULL yield the last two. With id 0 a NULL row counts as 0
    // and is skipped, and a missing field is treated like NULL.
    const auto add = [&] {
        const TField* f = t->FindField(QStringLiteral("ID_ORGS_SOURCE_OF_FINANCE"));
        const qint64 current = f && !f->IsNull() ? f->AsLargeInt() : 0;
        if (current != id)
            list << t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    };
    // A selection wins over the cursor: rows are matched by their ID as text, and the current row
    // is used only when nothing is selected.
    if (HasSelection()) {
        for (int row = 0; row < t->RowCount(); ++row) {
            TDataSet::TRowScope scope(t, row);
            if (Selection()->IsSelected(t->FieldByName(QStringLiteral("ID"))->AsString()))
                add();
        }
    } else
        add();
    if (list.isEmpty())
        return 0;
    try {
        // Written before the loaded rows are touched, so a failure returns 0 with the table still
        // showing the old source.
        SetInvoicesSourceOfFinance(*Module(), list, id);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при замене источника финансирования в выбранных накладных"));
        return 0;
    }
    // The local rows repeat the change instead of a reload.
    const QVariant name = id == 0 ? QVariant() : Module()->QueryValue(QStringLiteral("select name from orgs where id = :id"), {id});
    const TBookmark place = t->GetBookmark();
    for (qint64 changed : list) {
        // The database already holds the change, so a row not found in the table is passed over
        // but still counted in the result. Locate moves the cursor, hence the bookmark around the
        // loop.
        if (!t->Locate(QStringLiteral("ID"), changed))
            continue;
        t->Edit();
        if (TField* f = t->FindField(QStringLiteral("ID_ORGS_SOURCE_OF_FINANCE")))
            id == 0 ? f->Clear() : f->SetValue(id);
        if (TField* f = t->FindField(QStringLiteral("NAME_SOURCE_OF_FINANCE")))
            name.isValid() && !name.isNull() ? f->SetValue(name) : f->Clear();
        t->Post();
    }
    if (t->BookmarkValid(place))
        t->GotoBookmark(place);
    return int(list.size());
}

void TInInvoicesListForm::NKartClick()
{
    const qint64 id = CurrentID();
    if (!TableOpen() || id == 0) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    TForm* f = CreateRegisteredForm(QStringLiteral("TCardsForm"));
    if (!f)
        return;
    f->show();
    // The id is handed over before Open, so the form already has the invoice when it opens. A form
    // without this interface is shown without one.
    if (auto* cards = qobject_cast<IInterfaceIDInInvoice*>(f))
        cards->SetIDInInvoice(id);
    IInterfaceOpen* open = nullptr;
    if (GetInterfaceOpen(f, open) && open && !open->IsOpened())
        open->Open(0, 0);
}

TInInvoicesListForm* OpenInInvoicesList(QWidget* Owner)
{
    IInterfaceUserProgram* user = nullptr;
    // A refused right ends the call here, before a form is created.
    if (FindUserProgramInterface(nullptr, user) && user && !user->GetAccess(QStringLiteral("REPORTS:ININVOICESLIST"))) {
        CreateHintW(QStringLiteral("Нет доступа к форме \"") + inInvoicesListUnit::title + u'"');
        return nullptr;
    }
    return CreateAndShowForm<TInInvoicesListForm>(Owner);
}
