/*
 * Lets the user filter commercial offers, loads the matching ones in a background thread and shows
 * them in a grid with their total; offers can be opened, created or deleted from here and the list
 * printed. Filter turns the controls into the values that both the query and the report use.
 * SpButtonRefreshClick starts the thread that fills CDS and QueryDone takes over when it ends;
 * FThread is non-null between the two and blocks a second start. Opening, deleting and printing
 * need CDS to be active. Part of the filter settings is kept in the ini file between uses of the
 * form.
 */
#include "prices/CommercialOfferListUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/CommercialOfferDoc.h"
#include "prices/CommercialOfferUnit.h"
#include "prices/IPricesReportVars.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace commercialOfferListUnit {
namespace {

// The constructor reads and the destructor writes under this section, so a new name would drop the
// settings users already have.
const QString section = QStringLiteral("TCommercialOfferListForm");

// The id of the element chosen in the box, or 0 when there is none; Filter then falls back to the
// text in the box.
qint64 comboID(TkmComboEdit* e)
{
    TkmRefElement* el = GetElement(e, false);
    return el ? el->IDInt() : 0;
}

} // namespace
} // namespace commercialOfferListUnit

// Builds the controls with their defaults first and applies the stored settings last, because
// these are set on the finished widgets and use the defaults as fallback.
TCommercialOfferListForm::TCommercialOfferListForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("CommercialOfferListForm"));
    // Closing the window deletes the form, so the destructor runs then and the settings are
    // written.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Реестр коммерческих предложений"));
    SetFormStyle(fsMDIChild);
    CDS = new TClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->addAction(QStringLiteral("Открыть"), this, &TCommercialOfferListForm::SpButtonRefreshClick)->setObjectName(QStringLiteral("SpButtonRefresh"));
    bar->addAction(QStringLiteral("Новый"), this, [this] { ToolButton2Click(); })->setObjectName(QStringLiteral("ToolButton2"));
    bar->addAction(QStringLiteral("Документ"), this, [this] { SpButtonOpenDocClick(); })->setObjectName(QStringLiteral("SpButtonOpenDoc"));
    bar->addAction(QStringLiteral("Удалить"), this, &TCommercialOfferListForm::ToolButton3Click)->setObjectName(QStringLiteral("ToolButton3"));
    QAction* print = bar->addAction(QStringLiteral("Печать"), this, &TCommercialOfferListForm::BtnPrintClick);
    print->setObjectName(QStringLiteral("BtnPrint"));
    print->setToolTip(QStringLiteral("Печать списка"));
    layout->addWidget(bar);

    PageControl = new QTabWidget(this);
    auto* common = new QWidget(PageControl);
    auto* form = new QFormLayout(common);
    EditStorage = new TkmComboEdit(common);
    EditStorage->setObjectName(QStringLiteral("EditStorage"));
    EditOrg = new TkmComboEdit(common);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    form->addRow(QStringLiteral("- наше предприятие"), EditStorage);
    form->addRow(QStringLiteral("- покупатель"), EditOrg);
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgs"));
    auto* period = new QHBoxLayout;
    // The minimum date, 1 January 2000, stands for "no bound": Qt shows the special text instead
    // of the date at the minimum. The text is one space because an empty string would switch this
    // off and show the date itself.
    const auto date = [common](const char* name) {
        auto* e = new QDateEdit(common);
        e->setObjectName(QString::fromLatin1(name));
        e->setCalendarPopup(true);
        e->setMinimumDate(QDate(2000, 1, 1));
        e->setSpecialValueText(QStringLiteral(" "));
        return e;
    };
    EditMinDate = date("EditMinDate");
    EditMaxDate = date("EditMaxDate");
    // By default the period starts one month back and has no end. On 31 March the start becomes
    // the last day of February, as addMonths falls back to a day that exists.
    EditMinDate->setDate(QDate::currentDate().addMonths(-1));
    EditMaxDate->setDate(QDate(2000, 1, 1));
    CheckFixMindate = new QCheckBox(QStringLiteral("Зафиксировать начальную дату"), common);
    CheckFixMindate->setObjectName(QStringLiteral("CheckFixMindate"));
    period->addWidget(EditMinDate);
    period->addWidget(EditMaxDate);
    period->addWidget(CheckFixMindate);
    form->addRow(QStringLiteral("Период:"), period);
    EditFilterActive = new QComboBox(common);
    EditFilterActive->setObjectName(QStringLiteral("EditFilterActive"));
    // The position of an item is the value stored in FilterActive, 0 or 1, so the items can't be
    // reordered without changing the query.
    EditFilterActive->addItems({QStringLiteral("Все"), QStringLiteral("Все не истекшие и не отключенные")});
    form->addRow(QStringLiteral("Показать:"), EditFilterActive);
    EditOrder = new QComboBox(common);
    EditOrder->setObjectName(QStringLiteral("EditOrder"));
    // Positions 0 to 3 are the Order values that the filter documents; new entries must keep them.
    EditOrder->addItems({QStringLiteral("Хронология ввода"), QStringLiteral("Хронология ввода (по убыв.)"), QStringLiteral("Дата"),
                         QStringLiteral("Дата (по убыв.)")});
    form->addRow(QStringLiteral("Порядок:"), EditOrder);
    PageControl->addTab(common, QStringLiteral("Общие"));

    auto* data = new QWidget(PageControl);
    auto* dataLayout = new QVBoxLayout(data);
    Grid = new TkmDBGrid(data);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    const std::pair<const char*, const char*> columns[] = {
        {"ID", "№"},           {"DATE_DOC", "Дата"},       {"DATE_END_CALC", "Действует до"}, {"NAME_ORGS", "Покупатель"},
        {"NAME_STORAGE", "От кого"}, {"NAME_MANAGER", "Менеджер"}, {"CNT_ROWS", "Строк"},  {"SUMMARY", "Сумма"},
    };
    for (const auto& [field, caption] : columns) {
        TkmColumn* c = Grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(field));
        // The captions are Cyrillic and need decoding as UTF-8, while the field names are plain
        // ASCII.
        c->Title().SetCaption(QString::fromUtf8(caption));
        // Columns with names get 30 average characters, the others 12: at 7 pixels a character
        // NAME_ORGS is 210 wide and SUMMARY 84.
        c->SetWidth(Grid->fontMetrics().averageCharWidth() * (QByteArray(field).startsWith("NAME_") ? 30 : 12));
    }
    Grid->OnDblClick = [this](QObject*) { SpButtonOpenDocClick(); };
    dataLayout->addWidget(Grid, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Итого на сумму:"), data));
    LabSummary = new QLabel(data);
    LabSummary->setObjectName(QStringLiteral("LabSummary"));
    bottom->addWidget(LabSummary);
    dataLayout->addLayout(bottom);
    PageControl->addTab(data, QStringLiteral("Данные"));
    layout->addWidget(PageControl, 1);

    TAppIniFile& ini = AppIniFile();
    CheckFixMindate->setChecked(ini.ReadBool(commercialOfferListUnit::section, QStringLiteral("CheckFixMindate"), false));
    // The stored start date counts only when the box is ticked; otherwise the form opens with the
    // default of one month back.
    if (CheckFixMindate->isChecked())
        EditMinDate->setDate(ini.ReadDate(commercialOfferListUnit::section, QStringLiteral("EditMinDate"), EditMinDate->date()));
    // Clamped because a stored number outside the list would leave the box without a selection and
    // Filter would return -1. Here 7 becomes 1, and for the order below it becomes 3.
    EditFilterActive->setCurrentIndex(std::clamp(ini.ReadInteger(commercialOfferListUnit::section, QStringLiteral("EditFilterActive"), 0), 0, 1));
    EditOrder->setCurrentIndex(std::clamp(ini.ReadInteger(commercialOfferListUnit::section, QStringLiteral("EditOrder"), 0), 0, 3));
}

// The controls can still be read here, since Qt deletes child widgets only in the base destructor,
// after this body.
TCommercialOfferListForm::~TCommercialOfferListForm()
{
    if (FThread)
        FThread->Terminate();
    TAppIniFile& ini = AppIniFile();
    ini.WriteBool(commercialOfferListUnit::section, QStringLiteral("CheckFixMindate"), CheckFixMindate->isChecked());
    // Written even when the box is not ticked; the constructor then ignores it.
    ini.WriteDate(commercialOfferListUnit::section, QStringLiteral("EditMinDate"), EditMinDate->date());
    ini.WriteInteger(commercialOfferListUnit::section, QStringLiteral("EditFilterActive"), EditFilterActive->currentIndex());
    ini.WriteInteger(commercialOfferListUnit::section, QStringLiteral("EditOrder"), EditOrder->currentIndex());
}

// Collects the controls into the record for ComposeSQL and the report.
TCommercialOfferListFilter TCommercialOfferListForm::Filter() const
{
    TCommercialOfferListFilter f;
    f.IDOrgs = commercialOfferListUnit::comboID(EditOrg);
    // The typed text is passed only when no element is chosen, so a filter carries an id or a
    // name, not both.
    f.NameOrgs = f.IDOrgs ? QString() : EditOrg->text();
    f.IDStorage = commercialOfferListUnit::comboID(EditStorage);
    f.NameStorage = f.IDStorage ? QString() : EditStorage->text();
    // Must stay equal to the minimum date set in the constructor; an edit standing on it gives an
    // invalid QDate, meaning no bound on that side.
    const QDate none(2000, 1, 1);
    f.MinDate = EditMinDate->date() == none ? QDate() : EditMinDate->date();
    f.MaxDate = EditMaxDate->date() == none ? QDate() : EditMaxDate->date();
    f.FilterActive = EditFilterActive->currentIndex();
    f.Order = EditOrder->currentIndex();
    return f;
}

// Prepares the query and the thread, then returns while the load is still running; the rest of the
// work is done by QueryDone.
void TCommercialOfferListForm::SpButtonRefreshClick()
{
    if (FThread)
        return;
    // Needs its emRestore on both ways out, in the catch below and in QueryDone, or the controls
    // would stay disabled.
    SetChildControlsEnabled(this, emRememberDisable, true);
    // The grid is detached while CDS is closed and refilled; QueryDone attaches it again.
    Grid->SetDataSet(nullptr);
    auto* thread = new TDBThread(*DM, true, enUIB);
    try {
        QStringList names;
        QVariantList values;
        thread->SetSQLText(CommercialOfferList::ComposeSQL(Filter(), names, values));
        // Names and values are parallel lists, so the same index gives a parameter and its value.
        for (int i = 0; i < names.size(); ++i)
            thread->SetParam(names[i], values[i]);
        auto* wait = new TMyWaitOpening(QStringLiteral("Сбор данных.."));
        thread->SetWaitForm(wait);
        thread->SetFreeWaitForm(true);
        thread->SetReturnData(CDS);
        thread->OnTerminate = [this](QObject*) { QueryDone(); };
        CDS->Close();
    } catch (const std::exception& e) {
        // The thread has not been started at this point, so it is deleted by hand; freeing on
        // termination is turned off first so that this is the only delete.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по движению товара"));
        return;
    }
    // Set only once the preparation has succeeded, and before Start, so that QueryDone finds the
    // thread even if the query ends at once.
    FThread = thread;
    thread->Start();
}

void TCommercialOfferListForm::QueryDone()
{
    // The member is cleared before any check, so a new refresh is possible after a failed or
    // cancelled load too.
    TDBThread* thread = FThread;
    FThread = nullptr;
    SetChildControlsEnabled(this, emRestore, true);
    Grid->SetDataSet(CDS);
    // After a cancelled or failed query, or when CDS did not open, the total is not computed and
    // the current tab stays in front.
    if (!thread || thread->Terminated() || thread->FatalException() || !thread->ExceptionMessage().isEmpty() || !CDS->Active())
        return;
    try {
        Currency total;
        if (TField* sum = CDS->FindField(QStringLiteral("SUMMARY"))) {
            sum->SetDisplayFormat(QStringLiteral(",0.00##"));
            // Lives to the end of this block, so it covers both the walk over the rows and the
            // return to the first one.
            TControlsOff off(CDS);
            for (CDS->First(); !CDS->Eof(); CDS->Next())
                total += sum->AsCurrency();
            CDS->First();
        }
        // The label always shows two decimals in the user's locale, while the column format allows
        // up to four: a sum of 0.1250 appears as 0.125 in the grid.
        LabSummary->setText(QLocale().toString(total.toDouble(), 'f', 2));
        PageControl->setCurrentIndex(1);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по картотеке"));
    }
}

TCommercialOfferForm* TCommercialOfferListForm::ToolButton2Click()
{
    auto* form = new TCommercialOfferForm(nullptr);
    form->show();
    return form;
}

TCommercialOfferForm* TCommercialOfferListForm::SpButtonOpenDocClick()
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return nullptr;
    }
    if (CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return nullptr;
    }
    // Created without an owner, so it isn't deleted along with the register.
    auto* form = new TCommercialOfferForm(nullptr);
    form->SetActiveID(CDS->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    // The offer may have been deleted since the list was loaded, as its row stays in CDS until the
    // next refresh; a form that did not open it is opened with Open(0, 0) before it is shown.
    if (!form->IsOpened())
        form->Open(0, 0);
    form->show();
    return form;
}

// Deletes the stored offer of the current row. CDS is left as it is, so the row and the total
// remain until a refresh, which the closing hint asks for.
void TCommercialOfferListForm::ToolButton3Click()
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста!"));
        return;
    }
    try {
        TCommercialOfferDoc::DeleteDoc(DM->FibDB(), CDS->FieldByName(QStringLiteral("ID"))->AsLargeInt());
    } catch (...) {
        ApplicationHandleCurrentException(this);
        return;
    }
    CreateHintC(QStringLiteral("Документ удален.\r\nОбновите набор данных, чтобы изменения отразились в отчете."));
}

void TCommercialOfferListForm::BtnPrintClick()
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    // The report module is looked up at run time and may not be registered in a project; printing
    // then ends with a hint.
    IPricesReportVars* reports = Registered<IPricesReportVars>();
    if (!reports) {
        CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
        return;
    }
    const TCommercialOfferListFilter f = Filter();
    // The names come straight from the boxes, since Filter leaves them empty when an id is chosen.
    // A missing date bound goes to the report as an empty variant.
    const QList<QPair<QString, QVariant>> vars = {
        {QStringLiteral("VARID_STORAGE"), f.IDStorage},
        {QStringLiteral("VARNAME_STORAGE"), EditStorage->text()},
        {QStringLiteral("VARID_ORGS"), f.IDOrgs},
        {QStringLiteral("VARNAME_ORGS"), EditOrg->text()},
        {QStringLiteral("VARMIN_DATE"), f.MinDate.isValid() ? QVariant(f.MinDate) : QVariant()},
        {QStringLiteral("VARMAX_DATE"), f.MaxDate.isValid() ? QVariant(f.MaxDate) : QVariant()},
        {QStringLiteral("VARFILTER_ACTIVE_INDEX"), f.FilterActive},
        {QStringLiteral("VARFILTER_ACTIVE_NAME"), EditFilterActive->currentText()},
        {QStringLiteral("VARORDER_INDEX"), f.Order},
        {QStringLiteral("VARORDER_NAME"), EditOrder->currentText()},
    };
    QString report;
    int type = -1;
    reports->ExecuteReportGroup(this, QStringLiteral("РеестрКоммерческихПредложений"), CDS, vars, report, type);
}
