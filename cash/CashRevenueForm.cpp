// The revenue summary window: controls, settings, the background query and the footer.
#include "cash/CashRevenueForm.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmDateEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementUsersUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cashRevenueForm {
namespace {

// Builds the revenue window, turns its controls into query options, runs the query on a background
// thread and shows the rows in a grid with totals below. Open collects the options and starts the
// thread; ThreadTerminate takes over when it ends, fills the footer, sorts the rows and binds the
// grid. CDS is filled by the thread and read by the window, so the grid stays detached during a
// run, and a non-null FThread marks that run. The detail and calculation boxes and the sort order
// are read at construction and written back at destruction.
const QDate noDate(1900, 1, 1);
const QString section = QStringLiteral("TShowRosnSummaryForm");

// SetupGrid decodes field as Latin-1 and title as UTF-8, so Cyrillic text may stand in title but
// not in field.
struct TColumn
{
    const char* field;
    const char* title;
    bool bold;
};
// SetupGrid adds the columns in this order, once, before a query has run. The list therefore does
// not depend on the chosen details.
const TColumn columns[] = {
    {"DATE_DOC", "Дата", false},
    {"name_db_users_create", "Пользователь", false},
    {"summary_type_name", "Тип поступления", false},
    {"SUMMARY", "Сумма", true},
    {"COUNT_DOCS", "Чеков", false},
    {"AVG_COUNT_ROWS", "Средний размер чека", false},
    {"AVG_SUMMARY", "Ср. сумма чека", false},
    {"COUNT_DOCS_VOZ", "Возвраты|Чеков", false},
    {"SUMMARY_VOZ", "Возвраты|На сумму", false},
    {"MIN_TIME_DOC", "Время с:", false},
    {"MAX_TIME_DOC", "Время до:", false},
    {"SUMMARY_ITOG", "Итого касса", false},
    {"SUMMARY_PM", "После полудня|Сумма", false},
    {"COUNT_DOCS_PM", "После полудня|Чеков", false},
    {"COUNT_DOCS_VOZ_PM", "После полудня|Возвраты|Чеков", false},
    {"SUMMARY_VOZ_PM", "После полудня|Возвраты|Сумма", false},
    {"SUMMARY_ITOG_PM", "После полудня|Итого касса", false},
    {"MIN_DATE_DOC", "Первая дата", false},
    {"DAYS_COUNT", "Рабочих дней", false},
    {"SUMMARY_DISCOUNT", "Сумма скидки", false},
    {"SUMMARY_MARGIN", "Наценка", false},
    {"NAME_DOC_REASONS", "Осн.", false},
    {"PAYMENT_NAME", "Вид оплаты", false},
    {"NAME_STORAGE", "Склад", false},
    {"CASH_SERIAL_NUM", "№ кассы", false},
    {"CASH_SESSION", "Сессия в кассе", false},
    {"DT_HOUR", "Час", false},
    {"BOX", "Ящик", false},
    {"CASH_SECTION", "Отдел (секция)", false},
    {"SUMMARY_CONTRACTS", "Контракты|Сумма", false},
    {"QNT_CONTRACTS", "Контракты|Кол-во", false},
    {"SUMMARY_CONTRACTS_BONUS", "Контракты|Сумма бонусов", false},
};

// The totals are double sums, so the value is rounded to hundredths before it becomes a Currency
// and is formatted: 1234.567 is shown as 1234.57.
QString money(double v) { return AppIniFile().MyCurrToStr(Currency::fromDouble(kmRoundTo(v, -2))); }

// Returns 0 both when the editor has no element and when the element holds no choice. Options
// takes 0 as the sign to fall back to the typed text for the cashier and the storage.
qint64 picked(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

// Yields 0 if the interface is not found or is found but null. UserChanged compares against this
// value and writes it into the cashier editor.
qint64 currentUser()
{
    IInterfaceUserProgram* current = nullptr;
    return FindUserProgramInterface(nullptr, current) && current ? current->GetID() : 0;
}

// The minimum date doubles as "no date": Qt shows the special text instead of the date when the
// editor stands at its minimum. The text is one space because Qt ignores an empty special text and
// would show 01.01.1900. Options and AskPeriod turn this date back into "no bound".
QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* d = new TkmDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setMinimumDate(noDate);
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(QDate::currentDate());
    return d;
}

} // namespace
} // namespace cashRevenueForm

TShowRosnSummaryForm::TShowRosnSummaryForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ShowRosnSummaryForm"));
    // Closing the window deletes it, which is also what gets the settings saved, since
    // WriteSettings is called from the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Итого по кассе:"));
    CDS = new TClientDataSet(this);
    // The controls must exist before ReadSettings, which writes straight into the check boxes and
    // the sort list. If reading fails, the user gets a hint and the window still opens with the
    // values set so far.
    BuildControls();
    try {
        ReadSettings();
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка при открытии формы"), -1, mtError);
    }
    // Switched on last: UserChanged returns at once while this is false, so presetting the cashier
    // during construction raises no warning.
    FUserEvents = true;
}

TShowRosnSummaryForm::~TShowRosnSummaryForm()
{
    // CDS is a child of the window and would be deleted with it while the thread is still writing
    // to it, so it has to lose its parent before the base destructor runs. Once the window is
    // gone, the guarded pointer in OnTerminate is null and that callback deletes the dataset
    // instead.
    if (FThread) {
        // The running query still fills the result: it outlives the window and goes with the thread.
        CDS->setParent(nullptr);
        FThread->Terminate();
    }
    // The check boxes are still alive here, as child widgets are deleted later by the base class.
    // An exception leaving a destructor would end the program, so a failed save is only logged.
    try {
        WriteSettings();
    } catch (...) {
        LogCurrentException(QStringLiteral("TShowRosnSummaryForm"));
    }
}

void TShowRosnSummaryForm::BuildControls()
{
    auto* main = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    auto button = [&](const QString& caption, const QString& hint, const char* name) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    SpButtonRefresh = button(QStringLiteral("Открыть"), QStringLiteral("Открыть / Обновить"), "SpButtonRefresh");
    SpButtonPrint = button(QStringLiteral("Печать"), QStringLiteral("Печать"), "SpButtonPrint");
    BtnPrihOrd = button(QStringLiteral("Приходник"), QStringLiteral("Сформировать приходный кассовый ордер на сумму"),
                        "BtnPrihOrd");
    connect(SpButtonRefresh, &QToolButton::clicked, this, &TShowRosnSummaryForm::Open);
    connect(SpButtonPrint, &QToolButton::clicked, this, &TShowRosnSummaryForm::Print);
    connect(BtnPrihOrd, &QToolButton::clicked, this, &TShowRosnSummaryForm::PrihOrd);
    main->addWidget(bar);

    auto* top = new QHBoxLayout;
    auto* filters = new QGridLayout;
    EditMinDate = cashRevenueForm::dateEdit(this, "EditMinDate");
    EditMaxDate = cashRevenueForm::dateEdit(this, "EditMaxDate");
    CheckMinTime = new QCheckBox(this);
    CheckMaxTime = new QCheckBox(this);
    EditMinTimeInterval = new QTimeEdit(QTime(0, 0), this);
    EditMaxTimeInterval = new QTimeEdit(QTime(23, 59), this);
    // The time editors start disabled and follow their check boxes. Options reads a time only when
    // its box is ticked, so the initial 00:00 and 23:59 do not limit the query by themselves.
    for (QTimeEdit* t : {EditMinTimeInterval, EditMaxTimeInterval}) {
        t->setDisplayFormat(QStringLiteral("HH:mm"));
        t->setEnabled(false);
    }
    connect(CheckMinTime, &QCheckBox::toggled, EditMinTimeInterval, &QWidget::setEnabled);
    connect(CheckMaxTime, &QCheckBox::toggled, EditMaxTimeInterval, &QWidget::setEnabled);
    filters->addWidget(new QLabel(QStringLiteral("Период с:"), this), 0, 0);
    filters->addWidget(EditMinDate, 0, 1);
    filters->addWidget(CheckMinTime, 0, 2);
    filters->addWidget(EditMinTimeInterval, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("по:"), this), 1, 0);
    filters->addWidget(EditMaxDate, 1, 1);
    filters->addWidget(CheckMaxTime, 1, 2);
    filters->addWidget(EditMaxTimeInterval, 1, 3);
    EditSklad = new TkmComboEdit(this);
    EditParentOrg = new TkmComboEdit(this);
    EditUser = new TkmComboEdit(this);
    auto* labSklad = new QLabel(QStringLiteral("Склад:"), this);
    filters->addWidget(labSklad, 2, 0);
    filters->addWidget(EditSklad, 2, 1, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("Головное:"), this), 3, 0);
    filters->addWidget(EditParentOrg, 3, 1, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("Кассир:"), this), 4, 0);
    filters->addWidget(EditUser, 4, 1, 1, 3);
    EditOrder = new QComboBox(this);
    // The position of an item is its meaning: SortCashRevenue receives the index, and the settings
    // store it under "order". Inserting an item in the middle would change what a saved number
    // selects.
    EditOrder->addItems({QStringLiteral("По-умолчанию"), QStringLiteral("Пользователи"), QStringLiteral("Склад"),
                         QStringLiteral("Сумма"), QStringLiteral("Сумма (по убыв.)")});
    filters->addWidget(new QLabel(QStringLiteral("Сортировка:"), this), 5, 0);
    filters->addWidget(EditOrder, 5, 1, 1, 3);
    top->addLayout(filters);

    auto* details = new QGroupBox(QStringLiteral("Детализация"), this);
    auto* dl = new QGridLayout(details);
    auto check = [&](QWidget* parent, const QString& caption, const char* name) {
        auto* c = new QCheckBox(caption, parent);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    // Runs parallel to detailNames below, entry by entry, and both must match the loop's 10. The
    // table holds the addresses of the member pointers because the boxes do not exist yet; the
    // loop creates each one and stores it through its address.
    QCheckBox** detailBoxes[] = {&CheckDetailDates,
                                 &CheckDetailHours,
                                 &CheckDetailUsers,
                                 &CheckDetailStorages,
                                 &CheckDetailReasons,
                                 &CheckDetailPayment,
                                 &CheckDetailCashSerialNumber,
                                 &CheckDetailCashSession,
                                 &CheckDetailNNBox,
                                 &CheckDetailCashSection};
    const char* detailNames[][2] = {{"CheckDetailDates", "Даты"},
                                    {"CheckDetailHours", "Час"},
                                    {"CheckDetailUsers", "Пользователи"},
                                    {"CheckDetailStorages", "Склады"},
                                    {"CheckDetailReasons", "Основания"},
                                    {"CheckDetailPayment", "Вид оплаты"},
                                    {"CheckDetailCashSerialNumber", "№ кассы"},
                                    {"CheckDetailCashSession", "№ сессии"},
                                    {"CheckDetailNNBox", "Ящик"},
                                    {"CheckDetailCashSection", "№ отдела"}};
    for (int i = 0; i < 10; ++i) {
        *detailBoxes[i] = check(details, QString::fromUtf8(detailNames[i][1]), detailNames[i][0]);
        // Five rows by two columns: box 7 goes to row 7 % 5 = 2 and column 7 / 5 = 1. Rows 5 to 7
        // stay free for the wide boxes below, so an eleventh detail box would open a third column.
        dl->addWidget(*detailBoxes[i], i % 5, i / 5);
    }
    CheckCallSummPM = check(details, QStringLiteral("Рассчитать суммы после полудня"), "CheckCallSummPM");
    CheckCallSummContracts = check(details, QStringLiteral("Рассчитать суммы по контрактам"), "CheckCallSummContracts");
    CheckCallPayments = check(details, QStringLiteral("Рассчитать выплаты/предоплаты"), "CheckCallPayments");
    dl->addWidget(CheckCallSummPM, 5, 0, 1, 2);
    dl->addWidget(CheckCallSummContracts, 6, 0, 1, 2);
    dl->addWidget(CheckCallPayments, 7, 0, 1, 2);
    // The footer rows do not exist yet when these connections are made. That works because the
    // boxes are first toggled in ReadSettings, after BuildFooter has filled FFooterRows.
    connect(CheckCallSummPM, &QCheckBox::toggled, this, &TShowRosnSummaryForm::FooterHeight);
    connect(CheckCallSummContracts, &QCheckBox::toggled, this, &TShowRosnSummaryForm::FooterHeight);
    top->addWidget(details);

    auto* bases = new QGroupBox(QStringLiteral("Основания"), this);
    auto* bl = new QGridLayout(bases);
    for (int m = 0; m < CashRevenueBases::ModeCount; ++m)
        for (int t = 0; t < CashRevenueBases::PayTypeCount; ++t) {
            const QString name = QStringLiteral("CheckFilterOsn") + CashRevenueBases::BoxName(m, t);
            // The Latin-1 buffer is a temporary that lives until the end of this statement. That
            // is long enough, because check copies the name into a QString and keeps no pointer to
            // it.
            CheckFilterOsn[m][t] = check(bases, CashRevenueBases::BoxCaption(m, t), name.toLatin1().constData());
            // A row holds one client mode and a column one pay type, the same [mode][pay type]
            // order as Boxes in the options and Sale in the bases.
            bl->addWidget(CheckFilterOsn[m][t], m, t);
        }
    top->addWidget(bases);
    top->addStretch();
    main->addLayout(top);

    Grid1 = new TkmDBGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    SetupGrid();
    main->addWidget(Grid1, 1);
    LabRecords = new QLabel(this);
    main->addWidget(LabRecords);
    // Must follow the details group: BuildFooter ends with FooterHeight, which reads two of the
    // check boxes created there.
    BuildFooter(this);
    main->addWidget(PanelFooter);

    auto* period = new QAction(QStringLiteral("Фильтровать период"), this);
    period->setObjectName(QStringLiteral("ActionPeriod"));
    period->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    connect(period, &QAction::triggered, this, &TShowRosnSummaryForm::AskPeriod);
    addAction(period);
    auto* popup = new QMenu(this);
    popup->addAction(period);
    Grid1->SetPopupMenu(popup);
    // Connected after the items were added, so the change of index from -1 to 0 caused by filling
    // the list does not reach EditOrderChange.
    connect(EditOrder, &QComboBox::currentIndexChanged, this, &TShowRosnSummaryForm::EditOrderChange);

    InitComboEdit<tr7RefElementOrgs>(EditSklad, QStringLiteral("FilterIsStorage"));
    InitComboEdit<tr7RefElementOrgs>(EditParentOrg, QStringLiteral("FilterIsParentOrg"));
    // Only the cashier editor gets a callback, because only its choice is restricted by an access
    // right.
    InitComboEdit<tr7RefElementusers>(EditUser, QString(), [this](TkmRefElement*) { UserChanged(); });
    // Without this right the window starts with the user's own sales. The user may still clear the
    // editor to see all cashiers; UserChanged undoes a choice of somebody else.
    if (!UserHasAccess(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS")))
        if (TkmRefElement* e = GetElement(EditUser, false))
            e->SetIDInt(cashRevenueForm::currentUser());
    // The storage is put in first and then locked. Options reads it through picked, which does not
    // look at the enabled state, so the locked value still filters the query.
    if (AppIniFile().GetUseOnlyCurrentStorage()) {
        if (TkmRefElement* e = GetElement(EditSklad, false))
            e->SetIDInt(AppIniFile().GetCurrentStorage());
        EditSklad->setEnabled(false);
        EditParentOrg->setEnabled(false);
    }
    // Placed after the block above, which may have disabled the editor, so that the label is
    // greyed together with it.
    labSklad->setEnabled(EditSklad->isEnabled());
}

void TShowRosnSummaryForm::SetupGrid()
{
    Grid1->SetReadOnly(true);
    Grid1->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                      dgAlwaysShowSelection | dgMultiSelect);
    Grid1->StartLayout();
    for (const cashRevenueForm::TColumn& c : cashRevenueForm::columns) {
        TkmColumn* col = Grid1->Columns().Add();
        col->SetFieldName(QString::fromLatin1(c.field));
        col->Title().SetCaption(QString::fromUtf8(c.title));
        // The name is compared in upper case because the table mixes cases: "name_db_users_create"
        // counts as NAME_ and gets 130. PAYMENT_NAME does not begin with the prefix and stays at
        // 90.
        col->SetWidth(
            QByteArray(c.field).toUpper().startsWith("NAME_") || QByteArray(c.field) == "summary_type_name" ? 130 : 90);
        if (c.bold) {
            // f is a copy, so the bold flag takes effect only when the font is handed back with
            // SetFont.
            TGridFont f = col->Font();
            f.Bold = true;
            col->SetFont(f);
        }
    }
    Grid1->StopLayout();
}

void TShowRosnSummaryForm::BuildFooter(QWidget* Parent)
{
    PanelFooter = new QWidget(Parent);
    PanelFooter->setObjectName(QStringLiteral("PanelFooter"));
    auto* v = new QVBoxLayout(PanelFooter);
    v->setContentsMargins(0, 0, 0, 0);
    // Builds one footer line. The labels come as addresses of member pointers because they are
    // created in here and stored through them. The index is the place in FFooterRows by which
    // FooterHeight later shows or hides the line.
    auto row = [&](int index, const QString& title, const QList<std::pair<QString, QLabel**>>& labels) {
        auto* w = new QWidget(PanelFooter);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(2, 0, 2, 0);
        auto* t = new QLabel(title, w);
        t->setMinimumWidth(110);
        h->addWidget(t);
        for (const auto& [caption, label] : labels) {
            // An empty caption adds no label, so the value stands directly after the row title or
            // the value before it.
            if (!caption.isEmpty())
                h->addWidget(new QLabel(caption, w));
            *label = new QLabel(w);
            QFont f = (*label)->font();
            f.setBold(true);
            (*label)->setFont(f);
            (*label)->setMinimumWidth(70);
            h->addWidget(*label);
        }
        h->addStretch();
        v->addWidget(w);
        FFooterRows[index] = w;
    };
    row(0, QStringLiteral("Итого:"),
        {{QString(), &LabSumma},
         {QStringLiteral("Скидка:"), &LabSummaNacen},
         {QStringLiteral("Чеков:"), &LabKol},
         {QStringLiteral("Ср. чек:"), &LabAVGSumma},
         {QStringLiteral("Ср. размер:"), &LabAVGRowsCount},
         {QStringLiteral("Возвраты:"), &LabSummaVoz},
         {QStringLiteral("Итого касса:"), &LabSummaItog},
         {QStringLiteral("Уникальные:"), &LabKolUTM},
         {QString(), &LabAVGSummaUTM},
         {QString(), &LabAVGRowsCountUTM}});
    row(1, QStringLiteral("После полудня:"),
        {{QString(), &LabSummaPM},
         {QStringLiteral("Скидка:"), &LabSummaNacenPM},
         {QStringLiteral("Чеков:"), &LabKOlPM},
         {QStringLiteral("Ср. чек:"), &LabAVGSummaPM},
         {QStringLiteral("Ср. размер:"), &LabAvgRowsCountPM},
         {QStringLiteral("Возвраты:"), &LabSummaVozPM},
         {QStringLiteral("Итого касса:"), &LabSummaItogPM}});
    row(2, QStringLiteral("Контрактные:"),
        {{QString(), &LabSummaContracts}, {QStringLiteral("Бонусы:"), &LabSummaryContractsBonus}});
    FooterHeight();
}

// Runs once from BuildFooter and then on each toggle of the two boxes. Ticking only the afternoon
// box shows row 1; ticking only the contracts box shows rows 1 and 2. Row 0 is never touched and
// stays visible.
void TShowRosnSummaryForm::FooterHeight()
{
    const bool contracts = CheckCallSummContracts->isChecked();
    FFooterRows[1]->setVisible(contracts || CheckCallSummPM->isChecked());
    FFooterRows[2]->setVisible(contracts);
}

// ReadSettings and WriteSettings share this list, so a box added here is both restored and saved.
// The strings are keys of stored settings and differ in places from the object names, for example
// "CheckDetailcashsession"; changing one loses the user's saved choice. The basis boxes and the
// filters are not listed and so are not kept between windows.
QList<std::pair<QCheckBox*, const char*>> TShowRosnSummaryForm::SettingBoxes() const
{
    return {{CheckDetailDates, "CheckDetailDates"},
            {CheckDetailHours, "CheckDetailHours"},
            {CheckDetailUsers, "CheckDetailUsers"},
            {CheckDetailStorages, "CheckDetailStorages"},
            {CheckDetailReasons, "CheckDetailReasons"},
            {CheckDetailPayment, "CheckDetailPayment"},
            {CheckDetailCashSerialNumber, "CheckDetailcashserialnumber"},
            {CheckDetailCashSession, "CheckDetailcashsession"},
            {CheckDetailNNBox, "CheckDetailNNBox"},
            {CheckDetailCashSection, "CheckDetailcashsection"},
            {CheckCallSummPM, "callsummpm"},
            {CheckCallSummContracts, "callsummcontracts"},
            {CheckCallPayments, "callpayments"}};
}

void TShowRosnSummaryForm::ReadSettings()
{
    TAppIniFile& ini = AppIniFile();
    // A key that was never saved reads as unticked. Ticking a box here emits toggled, which brings
    // the footer rows in line without a further call.
    for (const auto& [box, key] : SettingBoxes())
        box->setChecked(ini.ReadBool(cashRevenueForm::section, QString::fromLatin1(key), false));
    // A stored index may be out of range, so it is clamped to the list: with five items a stored 9
    // becomes 4 and a stored -1 becomes 0.
    EditOrder->setCurrentIndex(
        qBound(0, ini.ReadInteger(cashRevenueForm::section, QStringLiteral("order"), 0), EditOrder->count() - 1));
}

void TShowRosnSummaryForm::WriteSettings()
{
    TAppIniFile& ini = AppIniFile();
    for (const auto& [box, key] : SettingBoxes())
        ini.WriteBool(cashRevenueForm::section, QString::fromLatin1(key), box->isChecked());
    ini.WriteInteger(cashRevenueForm::section, QStringLiteral("order"), EditOrder->currentIndex());
}

void TShowRosnSummaryForm::UserChanged()
{
    // Besides the construction phase, the flag covers the correction below, where this method
    // itself changes the cashier.
    if (!FUserEvents || UserHasAccess(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS")))
        return;
    TkmRefElement* e = GetElement(EditUser, false);
    const qint64 self = cashRevenueForm::currentUser();
    // Two choices are allowed without the right: 0, which stands for all cashiers, and the user's
    // own id. Anything else is reported and replaced by the own id.
    if (!e || e->IDInt() == 0 || e->IDInt() == self)
        return;
    CreateHint(QStringLiteral("Настройками программы разрешено выбирать либо всех пользователей, либо самого себя."),
               QStringLiteral(" "), -1, mtWarning);
    // SetIDInt may call back into this method; with the flag off such a nested call returns at
    // once.
    FUserEvents = false;
    e->SetIDInt(self);
    FUserEvents = true;
}

// Takes a snapshot of the controls as plain values. Open calls it before it disables the window,
// and the query builder works from the copy without touching a widget.
TCashRevenueOptions TShowRosnSummaryForm::Options() const
{
    TCashRevenueOptions o;
    // For the placeholder date o.MinDate stays a default QDate, which is invalid and means "no
    // bound". The upper date and both times follow the same rule.
    if (EditMinDate->date() != cashRevenueForm::noDate)
        o.MinDate = EditMinDate->date();
    if (EditMaxDate->date() != cashRevenueForm::noDate)
        o.MaxDate = EditMaxDate->date();
    if (CheckMinTime->isChecked())
        o.MinTime = EditMinTimeInterval->time();
    if (CheckMaxTime->isChecked())
        o.MaxTime = EditMaxTimeInterval->time();
    o.IdUser = cashRevenueForm::picked(EditUser);
    // The typed text counts only when nothing is chosen from the reference book, so the id and the
    // text are never both set. The storage works alike, while the head organization has no text
    // form and is used by id alone.
    if (o.IdUser == 0)
        o.UserText = EditUser->text().trimmed();
    o.IdStorage = cashRevenueForm::picked(EditSklad);
    if (o.IdStorage == 0)
        o.StorageText = EditSklad->text().trimmed();
    o.IdParentOrg = cashRevenueForm::picked(EditParentOrg);
    o.DetailDates = CheckDetailDates->isChecked();
    o.DetailHours = CheckDetailHours->isChecked();
    o.DetailUsers = CheckDetailUsers->isChecked();
    o.DetailStorages = CheckDetailStorages->isChecked();
    o.DetailReasons = CheckDetailReasons->isChecked();
    o.DetailPayment = CheckDetailPayment->isChecked();
    o.DetailCashSerialNumber = CheckDetailCashSerialNumber->isChecked();
    o.DetailCashSession = CheckDetailCashSession->isChecked();
    o.DetailNNBox = CheckDetailNNBox->isChecked();
    o.DetailCashSection = CheckDetailCashSection->isChecked();
    o.CallSummPM = CheckCallSummPM->isChecked();
    o.CallSummContracts = CheckCallSummContracts->isChecked();
    o.CallPayments = CheckCallPayments->isChecked();
    for (int m = 0; m < CashRevenueBases::ModeCount; ++m)
        for (int t = 0; t < CashRevenueBases::PayTypeCount; ++t)
            o.Boxes[m][t] = CheckFilterOsn[m][t]->isChecked();
    return o;
}

void TShowRosnSummaryForm::Open()
{
    TDM* dm = DM;
    // A non-null FThread means a query is still running; a second start would let two threads fill
    // the same CDS, so the call is dropped without a message.
    if (FThread || !dm)
        return;
    // The start date may come back changed. It is written into the editor before Options reads it,
    // so the query, the screen and the printed report use the same date. An empty start date is
    // not passed through this correction.
    if (EditMinDate->date() != cashRevenueForm::noDate)
        EditMinDate->setDate(dm->DocReasons().CorrectMinDateSeeDoc(EditMinDate->date().startOfDay()).date());
    // Until Start is called the thread belongs to this method. Everything that can fail happens
    // inside the try block, and the handler deletes the thread again.
    auto* thread = new TDBThread(*dm, true, enUIB);
    try {
        TMyDBIniFile shared(nullptr, *dm->Ini());
        // The bases are read afresh for each run, so a change in the shared settings takes effect
        // at the next refresh without reopening the window.
        const TCashRevenueQuery q = BuildCashRevenueQuery(Options(), TCashRevenueBases::Read(shared));
        thread->SetSQLText(q.SQL);
        // ParamNames and ParamValues are parallel lists: entry i of one belongs to entry i of the
        // other.
        for (int i = 0; i < q.ParamNames.size(); ++i)
            thread->SetParam(q.ParamNames[i], q.ParamValues[i]);
        // Must be matched by emRestore on each way out: the handler below does it for a failed
        // start, ThreadTerminate for a finished run. A path without it would leave the window
        // locked.
        SetChildControlsEnabled(this, emRememberDisable, true);
        // The grid lets go of the dataset before it is closed and handed to the thread; otherwise
        // it could paint rows while they are being written. ThreadTerminate attaches it again.
        Grid1->SetDataSet(nullptr);
        CDS->Close();
        thread->SetReturnData(CDS);
        thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Идет сбор итогов по кассам")));
        thread->SetFreeWaitForm(true);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(metaObject()->className()));
        // Both pointers are guarded because the window can be closed during a run. If it still
        // exists, it handles the result; if not, the dataset that the destructor detached has no
        // owner left and is deleted here.
        thread->OnTerminate = [self = QPointer<TShowRosnSummaryForm>(this),
                               cds = QPointer<TClientDataSet>(CDS)](QObject*) {
            if (self)
                self->ThreadTerminate();
            else if (cds)
                cds->deleteLater();
        };
    } catch (...) {
        // Self-deletion is turned off first, so that the explicit delete on the next line is the
        // only one.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(this, emRestore, true);
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка при генерации запроса итогов по кассам"), -1,
                   mtError);
        return;
    }
    // Set only after the preparation succeeded, so a failed attempt leaves FThread null and the
    // user can try again. It must also come before Start, because ThreadTerminate picks the thread
    // up from this field.
    FThread = thread;
    FStarted.start();
    thread->Start();
}

void TShowRosnSummaryForm::ClearFooter()
{
    for (QLabel* l : {LabSumma, LabSummaNacen, LabKol, LabAVGSumma, LabAVGRowsCount, LabSummaVoz, LabSummaItog,
                      LabSummaPM, LabSummaNacenPM, LabKOlPM, LabAVGSummaPM, LabAvgRowsCountPM, LabSummaVozPM,
                      LabSummaItogPM, LabSummaContracts, LabSummaryContractsBonus})
        l->clear();
}

void TShowRosnSummaryForm::ThreadTerminate()
{
    TDBThread* thread = FThread;
    // Cleared before anything else, so that Open works again, even when called by a receiver of
    // opened(), and the destructor no longer sees a running query.
    FThread = nullptr;
    SetChildControlsEnabled(this, emRestore, true);
    // Emptied before the outcome is known: after a cancelled or failed run the footer must not
    // show the sums of the previous result.
    ClearFooter();
    // Logs the run time in seconds, counted from just before Start: 1530 ms are written as 1.53 s
    // with three decimals.
    SaveToLog(QStringLiteral("CheckTimes"), QString::fromLatin1(metaObject()->className()) + QStringLiteral(": ") +
                                                FormatFloat(QStringLiteral(",0.000"), FStarted.elapsed() / 1000.0) +
                                                QStringLiteral("с."));
    try {
        // The cases without a usable result share one exit: no thread, cancelled, failed, or the
        // dataset not open. Only a failure that was not a cancellation is reported to the user.
        if (!thread || thread->Terminated() || thread->FatalException() || !CDS->Active()) {
            if (thread && thread->FatalException() && !thread->Terminated()) {
                try {
                    // The exception was caught in the thread and kept as a pointer. Throwing it
                    // again makes it the current one, which CurrentExceptionMessage needs to get
                    // its text.
                    std::rethrow_exception(thread->FatalException());
                } catch (...) {
                    CreateHint(CurrentExceptionMessage(),
                               QStringLiteral("Ошибка при генерации запроса итогов по кассам"), -1, mtError);
                }
            }
            CDS->Close();
            // The early return skips the signal at the end of the method, so it is sent here as
            // well; a receiver waiting for the end of a run is told about failures too.
            emit opened();
            return;
        }
        const TCashRevenueTotals t = TCashRevenueTotals::Of(*CDS);
        LabSumma->setText(cashRevenueForm::money(t.Summa));
        LabSummaVoz->setText(cashRevenueForm::money(t.SummaVoz));
        // Itog is sales minus returns: 1000 sold and 150 returned give 850. The afternoon figure
        // is formed the same way from its own two sums.
        LabSummaItog->setText(cashRevenueForm::money(t.Itog()));
        LabSummaPM->setText(cashRevenueForm::money(t.SummaPM));
        LabSummaVozPM->setText(cashRevenueForm::money(t.SummaVozPM));
        LabSummaItogPM->setText(cashRevenueForm::money(t.ItogPM()));
        LabSummaContracts->setText(cashRevenueForm::money(t.Contracts));
        LabSummaryContractsBonus->setText(cashRevenueForm::money(t.ContractsBonus));
        LabSummaNacen->setText(cashRevenueForm::money(t.Discount));
        LabSummaNacenPM->setText(cashRevenueForm::money(t.DiscountPM));
        LabKol->setText(QString::number(t.CountDocs));
        LabKOlPM->setText(QString::number(t.CountDocsPM));
        // 1000 over 4 receipts gives 250. A count of 0 is divided as 1, so an empty result shows 0
        // instead of failing on the division.
        LabAVGSumma->setText(cashRevenueForm::money(t.AvgSumma()));
        LabAVGRowsCount->setText(FormatFloat(QStringLiteral("0.0"), t.AvgRows()));
        LabAVGSummaPM->setText(cashRevenueForm::money(t.AvgSummaPM()));
        LabAvgRowsCountPM->setText(FormatFloat(QStringLiteral("0.0"), t.AvgRowsPM()));
        SortCashRevenue(*CDS, EditOrder->currentIndex());
        for (int i = 0; i < CDS->FieldCount(); ++i) {
            TField* f = CDS->Fields(i);
            const QString name = f->FieldName().toUpper();
            // The tests go by parts of the upper-case name, and the first match wins: SUMMARY_VOZ
            // and AVG_SUMMARY contain SUMMA and get two decimals, QNT_CONTRACTS at most one,
            // MIN_TIME_DOC hours and minutes. In these Delphi-style formats the third section is
            // for zero, here a space, so zero sums look blank; "nn" means minutes, as "mm" is the
            // month.
            if (name.contains(QStringLiteral("SUMMA")) || name.contains(QStringLiteral("PRICE")))
                f->SetDisplayFormat(QStringLiteral(",0.00;; ;"));
            else if (name.contains(QStringLiteral("PERCENT")) || name.contains(QStringLiteral("QNT")))
                f->SetDisplayFormat(QStringLiteral(",0.#;; ;"));
            else if (name.contains(QStringLiteral("TIME_DOC")))
                f->SetDisplayFormat(QStringLiteral("hh:nn"));
        }
        // The cursor goes to the first row while the grid is still detached, so the grid opens at
        // the top and does not follow the steps before.
        CDS->First();
        Grid1->SetDataSet(CDS);
        LabRecords->setText(QStringLiteral("Записей: ") + QString::number(CDS->RecordCount()));
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка при завершении запроса по контактам"), -1,
                   mtError);
    }
    emit opened();
}

void TShowRosnSummaryForm::EditOrderChange()
{
    // Sorts the loaded rows without a new query. With no open result nothing is done here; the
    // index stays in the list and ThreadTerminate applies it when the rows arrive.
    if (CDS->Active())
        SortCashRevenue(*CDS, EditOrder->currentIndex());
}

void TShowRosnSummaryForm::AskPeriod()
{
    // A blank editor is passed on as an invalid QDate, which makes the whole QDateTime invalid, so
    // the dialog does not receive the year 1900 as a real bound.
    QDateTime min(EditMinDate->date() == cashRevenueForm::noDate ? QDate() : EditMinDate->date(), QTime(0, 0));
    QDateTime max(EditMaxDate->date() == cashRevenueForm::noDate ? QDate() : EditMaxDate->date(), QTime(0, 0));
    if (!QueryDateInterval(min, max))
        return;
    // The way back: a bound left invalid by the dialog becomes the placeholder date, which the
    // editor shows as blank.
    EditMinDate->setDate(min.date().isValid() ? min.date() : cashRevenueForm::noDate);
    EditMaxDate->setDate(max.date().isValid() ? max.date() : cashRevenueForm::noDate);
    // The period is applied at once only if a result is already on screen; otherwise the dates
    // wait for the user to press the refresh button.
    if (CDS->Active())
        Open();
}

void TShowRosnSummaryForm::Print()
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Итог по кассе");
    manager.SetDataSet(CDS);
    // A bound left blank reaches the report as 01.01.1900, the placeholder date, and not as an
    // empty value.
    manager.SetVariable(QStringLiteral("VarMinData"), EditMinDate->date());
    manager.SetVariable(QStringLiteral("VarMaxData"), EditMaxDate->date());
    manager.SetVariable(QStringLiteral("VarUserName"), EditUser->text());
    // The report has its own spelling of these names, "VarOsnDiskontBN" against the control's
    // "DiskontBn", so they must come from VariableName and not from BoxName.
    for (int m = 0; m < CashRevenueBases::ModeCount; ++m)
        for (int t = 0; t < CashRevenueBases::PayTypeCount; ++t)
            manager.SetVariable(CashRevenueBases::VariableName(m, t), CheckFilterOsn[m][t]->isChecked());
    const qint64 storage = cashRevenueForm::picked(EditSklad);
    TkmRefElement* e = GetElement(EditSklad, false);
    // The id is 0 when no storage was chosen from the reference book. The name and address below
    // are then empty strings, and e, which may be null, is not used.
    manager.SetVariable(QStringLiteral("VarStorageID"), storage);
    manager.SetVariable(QStringLiteral("VarStorageNAME"),
                        storage && e ? e->GetValue(QStringLiteral("NAME")) : QVariant(QString()));
    manager.SetVariable(QStringLiteral("VarStorageADDRESS"),
                        storage && e ? e->GetValue(QStringLiteral("ADDRESS")) : QVariant(QString()));
    manager.Execute(0);
}

void TShowRosnSummaryForm::PrihOrd()
{
    CreateHint(QStringLiteral("Пока не реализовано. Обратитесь в техподдержку"), QStringLiteral(" "), -1, mtCustom);
    if (!CDS->Active() || CDS->IsEmpty()) {
        CreateHint(QStringLiteral("Таблица не открыта или пуста"), QStringLiteral(" "), -1, mtError);
        return;
    }
    // The receipt order window opens once its unit is registered.
    if (!FindFormClass(QStringLiteral("TPrihOrdForm")))
        return;
    if (TForm* order = CreateRegisteredForm(QStringLiteral("TPrihOrdForm"), this, false)) {
        order->setProperty("ThisID", 0);
        order->setProperty("Summary", CDS->FieldByName(QStringLiteral("SUMMARY"))->AsFloat());
        order->setProperty("IniSection", QString::fromLatin1(metaObject()->className()));
        order->show();
    }
}

TShowRosnSummaryForm* TShowRosnSummaryForm::ShowToday(QWidget* Owner)
{
    // The window comes from the form registry by class name. The cast gives null if nothing was
    // created or another class was returned, and the caller then gets null too.
    auto* form = qobject_cast<TShowRosnSummaryForm*>(
        CreateRegisteredForm(QString::fromLatin1(staticMetaObject.className()), Owner, true));
    if (!form)
        return nullptr;
    form->show();
    // Both dates are set before Open, which reads them from the editors. The returned window
    // deletes itself when closed, so a caller must not delete it or keep the bare pointer beyond
    // that.
    form->EditMinDate->setDate(QDate::currentDate());
    form->EditMaxDate->setDate(QDate::currentDate());
    form->Open();
    return form;
}
