/*
 * Registers, builds and runs the form that lists outgoing invoices. The constructor starts the
 * base form's setup; the Build overrides add this form's own filters, totals, buttons and menus,
 * and FillOwnFilter later turns the state of those controls into a TInvoicesListFilter. ShowTotals
 * and EnableCommands bring the labels and buttons into line with the loaded data. The controls are
 * raw pointers set only in the Build overrides, so whatever reads settings, filters or totals has
 * to run after them.
 */
#include "journals/OutInvoicesListUnit.h"

#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitStock.h"
#include "datamodule/TaxSummaryUnit.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "journals/JournalsRegistration_p.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace outInvoicesListUnit {
namespace {

// One text for the window caption, the names and descriptions of both access rights and the
// refusal hint, so a change here shows in all of them.
const QString title = QStringLiteral("Реестр расходных накладных");

} // namespace
} // namespace outInvoicesListUnit

// The right keys are repeated as plain strings elsewhere: OpenOutInvoicesList asks for the first,
// and PrintRight() returns the second. A key changed here has to be changed there too, or the
// check will ask for a right that was not registered.
void RegisterOutInvoicesListUnit()
{
    RegisterAccessRight(QStringLiteral("REPORTS:OUTINVOICESLIST"), outInvoicesListUnit::title,
                        QStringLiteral("Доступ к аналитической форме \"") + outInvoicesListUnit::title + u'"', true, true, 0);
    RegisterAccessRight(QStringLiteral("REPORTS:OUTINVOICESLIST:PRINT"), outInvoicesListUnit::title + QStringLiteral(": печать"),
                        QStringLiteral("Доступ к печати из формы \"") + outInvoicesListUnit::title + u'"', true, true, 0);
    RegisterFormClass<TOutInvoicesListForm>();
}

namespace outInvoicesListUnit {
namespace {

QDoubleSpinBox* spin(QWidget* parent, const char* name)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    // A new QDoubleSpinBox accepts only 0 to 99.99 and would clamp invoice sums, so the range is
    // widened. It reaches below zero as well, which lets the percent field take negative values.
    s->setRange(-1e12, 1e12);
    s->setDecimals(2);
    return s;
}

} // namespace
} // namespace outInvoicesListUnit

TOutInvoicesListForm::TOutInvoicesListForm(QWidget* Owner) : TInvoicesListForm(TInvoicesListKind::Out, Owner)
{
    setObjectName(QStringLiteral("OutInvoicesListForm"));
    SetCaption(outInvoicesListUnit::title);
    // Called from this body and not left to the base constructor: only now do virtual calls such
    // as Section() and Query() reach the overrides of this class, and FQuery is already
    // constructed.
    FormCreate();
}

TOutInvoicesListForm::~TOutInvoicesListForm()
{
    // The mirror of the constructor. Once this body ends, FQuery is destroyed and virtual calls no
    // longer reach this class, so cleanup that needs either has to happen here.
    FormDestroy();
}

// Row is the next free row of the caller's grid and is passed by reference. Each line of controls
// added must advance it by one, or the next control lands in the same cells.
void TOutInvoicesListForm::BuildOwnGeneral(QGridLayout* G, int& Row)
{
    CheckShowGeneratedInInvoices = new QCheckBox(QStringLiteral("Показывать сгенерированные приходы"), G->parentWidget());
    CheckShowGeneratedInInvoices->setObjectName(QStringLiteral("CheckShowGeneratedInInvoices"));
    G->addWidget(CheckShowGeneratedInInvoices, Row++, 1, 1, 2);
}

// Works in two places: the combo boxes and the percent go into the caller's grid, while the
// goods-group tree and its sum bounds get a new tab of their own on Pager.
void TOutInvoicesListForm::BuildOwnAdvanced(QGridLayout* G, int& Row)
{
    // The order of the choices is part of the filter: FillOwnFilter passes on the bare index, so 0
    // means all, 2 surcharge only and 4 neither surcharge nor discount. Reordering the texts
    // changes what the query receives.
    EditFilterNacen = AddBox(G, Row, "EditFilterNacen", QStringLiteral("Фикс. надбавка/скидка"),
                             {QStringLiteral("Все"), QStringLiteral("Надбавка или скидка"), QStringLiteral("Только надбавка"),
                              QStringLiteral("Только скидка"), QStringLiteral("Без надбавки/скидки")});
    // The label leaves Row as it is and the spin box after it advances it, which puts both on one
    // line.
    G->addWidget(new QLabel(QStringLiteral("% надб/скидки"), G->parentWidget()), Row, 0);
    EditFilterNacenPerc = outInvoicesListUnit::spin(G->parentWidget(), "EditFilterNacenPerc");
    G->addWidget(EditFilterNacenPerc, Row++, 1);
    EditFilterNacenReal = AddBox(G, Row, "EditFilterNacenReal", QStringLiteral("Реальная надбавка/скидка"),
                                 {QStringLiteral("Все"), QStringLiteral("Надбавка или скидка"),
                                  QStringLiteral("Только надбавка"), QStringLiteral("Только скидка"),
                                  QStringLiteral("Без надбавки/скидки")});
    EditUR = AddBox(G, Row, "EditUR", QStringLiteral("-юр.лица"),
                    {QStringLiteral("Все"), QStringLiteral("Только на юр.лица"), QStringLiteral("Только на частные лица")});
    // The goods groups of the additional sum, with its bounds.
    auto* page = new QWidget(Pager);
    auto* v = new QVBoxLayout(page);
    auto* bounds = new QGridLayout;
    int r = 0;
    bounds->addWidget(new QLabel(QStringLiteral("Сумма по доп.выборке от"), page), r, 0);
    EditMinGoodsGroupFilterSummary = outInvoicesListUnit::spin(page, "EditMinGoodsGroupFilterSummary");
    bounds->addWidget(EditMinGoodsGroupFilterSummary, r, 1);
    bounds->addWidget(new QLabel(QStringLiteral("до"), page), r, 2);
    EditMaxGoodsGroupFilterSummary = outInvoicesListUnit::spin(page, "EditMaxGoodsGroupFilterSummary");
    bounds->addWidget(EditMaxGoodsGroupFilterSummary, r, 3);
    v->addLayout(bounds);
    ListAdvGoodsGroups = new TVirtualStringTree(page);
    ListAdvGoodsGroups->setObjectName(QStringLiteral("ListAdvGoodsGroups"));
    v->addWidget(ListAdvGoodsGroups, 1);
    Pager->addTab(page, QStringLiteral("Доп.выборка по группам"));
    // With no data module the groups cannot be listed: the tree stays empty and
    // AdvGoodsGroupsHelper stays null, which FillOwnFilter tests before using it.
    if (Module()) {
        AdvGoodsGroupsHelper = new TTreeViewHelperGoodsGroups(ListAdvGoodsGroups);
        AdvGoodsGroupsHelper->GenerateList();
    }
}

// PMExportInvoice is created in BuildOwnTools, so a call made earlier would hand out a null menu.
QList<TInvoicesListForm::TScriptMenu> TOutInvoicesListForm::ScriptMenus() const
{
    return {{PMAutomationList, QStringLiteral("out_invoices_auto_scripts"), QStringLiteral("defaultExportPopupIndex")},
            {PMExportInvoice, QStringLiteral("export_invoice_scripts"), QStringLiteral("defaultExportInvoiceListIndex")}};
}

// Writes only the fields that belong to this form and leaves the rest of F as the caller set it.
// Spin boxes nobody touched give 0, so a bound left alone and a typed zero look the same to the
// query.
void TOutInvoicesListForm::FillOwnFilter(TInvoicesListFilter& F) const
{
    F.nacen = EditFilterNacen->currentIndex();
    F.nacenPercent = EditFilterNacenPerc->value();
    F.legal = EditUR->currentIndex();
    F.showGenerated = CheckShowGeneratedInInvoices->isChecked();
    // Without the helper, goodsGroups keeps what it held before the call.
    if (AdvGoodsGroupsHelper)
        AdvGoodsGroupsHelper->GenCheckedArrays(&F.goodsGroups);
    F.minGroupsSum = EditMinGoodsGroupFilterSummary->value();
    F.maxGroupsSum = EditMaxGoodsGroupFilterSummary->value();
}

QString TOutInvoicesListForm::DeleteKindText(bool Many) const
{
    // Each text starts with a space and stands in the accusative, ready to be appended to a phrase
    // that ends in a verb.
    return Many ? QStringLiteral(" расходные накладные") : QStringLiteral(" расходную накладную");
}

int TOutInvoicesListForm::BarcodeType() const
{
    return int(TIDType::idtOutInvoices);
}

void TOutInvoicesListForm::SetGoodsBalances(const QList<qint64>& IDs) const
{
    TDMStock::SetGoodsBalancesThreaded(*Module(), {}, IDs, false);
}

// Pairs a field name of the select with its column caption. The part before a bar is a group
// heading, and captions with the same group stand next to each other; a new column of a group
// belongs beside its neighbours.
QList<QPair<QString, QString>> TOutInvoicesListForm::DesignColumns() const
{
    return {{"DATE_DOC", "Дата"}, {"DATE_SHIPPING", "Дата отгрузки"}, {"TIME_DOC", "Время"}, {"NUMBER_DOC", "Номер"},
            {"NUMBER_DOC_EXT", "№ накл. доп."}, {"NUMBER_FACT", "№ счет-фактуры"},
            {"CODE_DOC_REASON", "Основание|Симв.код"}, {"NAME_DOC_REASON", "Основание|Наименование"},
            {"INFO_REASON", "Основание|Доп-но"}, {"ID_ORGS", "Контрагент|ID"}, {"NAME_ORGS", "Контрагент|Наименование"},
            {"INFO_ORG", "Контрагент|Доп-но"}, {"ID_STORAGE", "Отправитель/склад|ID"},
            {"NAME_STORAGE", "Отправитель/склад|Наименование"}, {"INFO_STORAGE", "Отправитель/склад|Доп-но"},
            {"SUMMARY_PRICE", "Сумма|ИТОГО"}, {"SUMMARY_PRICE_IN", "Сумма|В учетных ценах"},
            {"SUMMARY_PRICE_SUP", "Сумма|Закупочная"}, {"SUMMARY_SURCHARGE", "Сумма|Надбавка/Скидка"},
            {"SUMMARY_MARGIN", "Наценка|Сумма"}, {"PERCENT", "Наценка|%"}, {"SUMMARY_NDS", "НДС"},
            {"SUMMARY_NDS_IN", "НДС (учетн.)"}, {"SUMMARY_NDS_SUP", "НДС (закуп.)"}, {"SUMMARY_NDS_OUT", "НДС прод."},
            {"INN_STORAGE", "ИНН склада"}, {"ROW_CNT", "Строк в документе"}, {"ID", "ID"},
            {"INN_ORG", "ИНН контрагента"}, {"PAY_DEADLINE", "Срок оплаты"}, {"NAME_DB_USER", "Пользователь"},
            {"NAME_ORGS_AGENT", "Агент /менеджер"}, {"CASH_SERIAL_NUM", "Кассовый аппарат|Серийный номер"},
            {"CASH_SESSION", "Кассовый аппарат|Сессия"}, {"CASH_NUMBER_DOC", "Кассовый аппарат|Номер чека"},
            {"NAME_CONSIGNEE", "Грузополучатель"}, {"DATE_DOC_CONTRACT", "Договор|Дата"},
            {"NUMBER_DOC_CONTRACT", "Договор|Номер"}, {"SMALLNAME_ORGS", "Контрагент - укороч."},
            {"DATE_DOC_WAYBILL", "Путевой лист|дата"}, {"NUMBER_DOC_WAYBILL", "Путевой лист|номер"},
            {"NAME_STD_WAYBILL", "Путевой лист|Станд. маршрут"}, {"INFO_PREQ", "Заявка"},
            {"SUMMARY_ADV_GOODS_GROUPS", "Сумма по доп.выборке"}, {"GEN_IN_INVOICES", "Сгенерированы приходы"}};
}

// Patterns, not finished columns: # marks the place of the rate in the field name, and each
// caption opens with the same % group, so the columns of one rate come under one heading.
QList<QPair<QString, QString>> TOutInvoicesListForm::RateColumns() const
{
    return {{"SUMMARY_NDS#_SUP", "%|Закупочный"},
            {"SUMMARY_NDS#", "%|Продажный"},
            {"SUMMARY_NDS#_DIFF", "%|В бюджет"},
            {"SUMMARY_GOODS_NDS#_SUP", "%|Стоимость итого|Закупочная"},
            {"SUMMARY_GOODS_NDS#", "%|Стоимость итого|Продажная"},
            {"SUMMARY_GOODS_WO_NDS#_SUP", "%|Стоимость без НДС|Закупочная"},
            {"SUMMARY_GOODS_WO_NDS#", "%|Стоимость без НДС|Продажная"}};
}

void TOutInvoicesListForm::EnableCommands(bool HasRows)
{
    // Has to come first: the next line copies the state of BtnInvoice, which would otherwise still
    // be that of the previous data.
    TInvoicesListForm::EnableCommands(HasRows);
    BtnExport->setEnabled(BtnInvoice->isEnabled());
    // Stays false when no user interface is found, so printing cash receipts needs both a
    // confirmed administrator and at least one row.
    bool admin = false;
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user) && user)
        admin = user->IsAdmin();
    NPrintCash->setEnabled(admin && HasRows);
}

void TOutInvoicesListForm::ShowTotals()
{
    TSummary* s = thSummary();
    const Currency out = s->GetSummaryOut(-1, -1), sup = s->GetSummarySup(-1, -1);
    LabSummary->setText(Money(out.toDouble()));
    LabSummaryIn->setText(Money(sup.toDouble()));
    QString margin = Money(s->GetSummaryMargin(-1, -1).toDouble());
    // The percent is put in front only when both the sale and the purchase sums are non-zero;
    // otherwise the label shows the money alone. A margin of 12 percent gives "(12%)  " followed
    // by the sum.
    if (!out.isZero() && !sup.isZero())
        margin = u'(' + FormatFloat(QStringLiteral(",0.##"), s->GetSummaryPercent(-1, -1).toDouble()) + QStringLiteral("%)  ")
                 + margin;
    LabSummaryMargin->setText(margin);
    const Currency surcharge = s->GetSummarySurcharge(-1, -1);
    QString sur = Money(surcharge.toDouble());
    if (!surcharge.isZero())
        sur = u'(' + FormatFloat(QStringLiteral("#.##"), s->GetSummarySurchargePercent(-1, -1).toDouble())
              + QStringLiteral("%)  ") + sur;
    LabSummarySurcharge->setText(sur);
    // The average per document, with zero shown for an empty list so that nothing is divided by
    // zero. A total of 1000 over 4 documents gives 250.
    LabAdvSummary->setText(Money(QNTDocs() > 0 ? Currency::fromDouble(out.toDouble() / QNTDocs()).toDouble() : 0.0));
}

// The labels made here are written by ShowTotals and the buttons are switched by EnableCommands,
// so neither may run before this method. The two menus are created empty and belong to the form.
void TOutInvoicesListForm::BuildOwnTools()
{
    LabSummary = AddTotal("LabSummary", QStringLiteral("На сумму:"));
    LabSummaryIn = AddTotal("LabSummaryIn", QStringLiteral("Закуп.стоимость:"));
    LabSummaryMargin = AddTotal("LabSummaryMargin", QStringLiteral("Наценка:"));
    LabSummarySurcharge = AddTotal("LabSummarySurcharge", QStringLiteral("Надбавка /скидка:"));
    LabSummarySurcharge->setToolTip(QStringLiteral("Отклонение от продажной стоимости в карточке"));
    LabQNTDocs = AddTotal("LabQNTDocs", QStringLiteral("Документов:"));
    LabAdvSummary = AddTotal("LabAdvSummary", QStringLiteral("Средняя.сумма:"));
    PMPrintCash = new QMenu(this);
    PMPrintCash->setObjectName(QStringLiteral("PMPrintCash"));
    NPrintCash = AddToolButton("NPrintCash", QStringLiteral("Касс.чек"), QStringLiteral("Печать кассовых чеков"), PMPrintCash);
    PMExportInvoice = new QMenu(this);
    PMExportInvoice->setObjectName(QStringLiteral("PMExportInvoice"));
    BtnExport = AddToolButton("BtnExport", QStringLiteral("Экспорт"), QStringLiteral("Экспорт накладных"), PMExportInvoice);
    N14 = new QAction(QStringLiteral("Автоэкспорт накладных"), this);
    N14->setObjectName(QStringLiteral("N14"));
    pmmain->addAction(N14);
    // No rows are known at this point, so both buttons start disabled and wait for EnableCommands.
    NPrintCash->setEnabled(false);
    BtnExport->setEnabled(false);
}

// Needs the check box from BuildOwnGeneral. Section and key must match those in WriteOwnSettings,
// or the saved state is not found again; with nothing saved the box is cleared.
void TOutInvoicesListForm::ReadOwnSettings()
{
    CheckShowGeneratedInInvoices->setChecked(
        AppIniFile().ReadBool(Section(), QStringLiteral("CheckShowGeneratedInInvoices"), false));
}

void TOutInvoicesListForm::WriteOwnSettings()
{
    AppIniFile().WriteBool(Section(), QStringLiteral("CheckShowGeneratedInInvoices"),
                           CheckShowGeneratedInInvoices->isChecked());
}

// Read from the ini file object at each call, under a fixed section and not under Section(). Only
// the value 1 makes a double click select; a missing key counts as 0 and gives false.
bool TOutInvoicesListForm::DblClickSelects() const
{
    return AppIniFile().ReadInteger(QStringLiteral("out_invoices_list"), QStringLiteral("DblClickFunc"), 0) == 1;
}

// A private person typed into the invoice: its name in italics.
void TOutInvoicesListForm::OwnCellParams(TField* Field, TGridFont& Font, int&) const
{
    if (Field->FieldName().compare(QLatin1String("NAME_ORG"), Qt::CaseInsensitive) != 0)
        return;
    const TField* org = Field->DataSet()->FindField(QStringLiteral("ID_ORGS"));
    if (!org || org->IsNull())
        Font.Italic = true;
}

TOutInvoicesListForm* OpenOutInvoicesList(QWidget* Owner)
{
    IInterfaceUserProgram* user = nullptr;
    // The refusal needs a user interface that is found and denies the right. When none is found,
    // no right is asked and the form opens.
    if (FindUserProgramInterface(nullptr, user) && user && !user->GetAccess(QStringLiteral("REPORTS:OUTINVOICESLIST"))) {
        CreateHintW(QStringLiteral("Нет доступа к форме \"") + outInvoicesListUnit::title + u'"');
        return nullptr;
    }
    return CreateAndShowForm<TOutInvoicesListForm>(Owner);
}
