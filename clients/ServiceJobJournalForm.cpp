/*
 * Shows the service journal as two linked tables: the entries, loaded by a background thread, and
 * the participants of the current entry, read directly whenever the row changes. Open either
 * starts a full load, which OpenTerminate finishes, or rereads a single row through RefreshRow;
 * each path ends by renewing the totals and the participants. The insert, edit and delete actions
 * serve both tables, and DetailMode decides which one is meant. The filters go into the query
 * through Filter, and some of them are kept in the settings between runs. Changes are made by the
 * editor dialogs and write functions, after which the affected part is read again.
 */
#include "clients/ServiceJobJournalForm.h"

#include "clients/PerformersUnit.h"
#include "clients/ClientsControls.h"
#include "clients/JournalLoad.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/ServiceJobJournalAutoCreate.h"
#include "clients/ServiceJobJournalEditors.h"
#include "clients/ServiceJobJournalWrite.h"
#include "clients/ServiceJobTypesUnit.h"
#include "clients/ServiceJobsUnit.h"
#include "clients/VisitJournalForm.h"
#include "core/Exception.h"
#include "dbkit/kmDBDataSet.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace serviceJobJournalForm {
namespace {

// In the dative case, because it is joined to messages after "запроса по".
const QString what = QStringLiteral("журналу услуг");

// The settings are read and written under this name; another value would make the form ignore what
// users have saved.
const QString section = QStringLiteral("TServiceJobJournalForm");

// One grid column: the dataset field it shows and its caption.
struct TJournalColumn
{
    const char* Field;
    const char* Title;
};
// The field names must match those of the loaded table. Several of them, such as CANCELLED_DT,
// PRICE_SJ and the three client counts, are also read by name in the code below.
const TJournalColumn columns[] = {
    {"DATE_DOC", "Дата"}, {"TIME_START", "Время|старт"}, {"TIME_END", "Время|окончание"},
    {"NAME_SJ", "Наименование"}, {"INFO", "Информация"}, {"NAME_TYPE", "Тип услуги"},
    {"CANCELLED_DT", "Отменено (дата, время)"}, {"IS_PERSONAL_SJ", "Персональная"},
    {"NAME_PERFORMER", "Исполнитель"}, {"PRICE_SJ", "Стоимость услуги станд."},
    {"CLIENTS_COUNT", "Количество клиентов|Заявлено"}, {"REAL_CLIENTS_COUNT", "Количество клиентов|Реальное"},
    {"FIXED_CLIENTS_COUNT", "Количество клиентов|Зафиксировано"}, {"REAL_SUMMARY", "Итоговая сумма"},
    {"NAME_STORAGE", "Внутр.предприятие /склад"},
};
const TJournalColumn clientColumns[] = {
    {"NAME_ORG", "Наименование (ФИО)"}, {"TIME_START", "Прибыл"}, {"TIME_END", "Убыл"},
    {"INFO", "Информация"}, {"SUMMARY", "Сумма"}, {"PAY_DEADLINE", "Срок оплаты"},
};

// Field names are plain ASCII, while the titles hold Cyrillic and must be decoded as UTF-8. The
// count is passed along because the array arrives as a bare pointer.
void addColumns(TkmDBGrid* Grid, const TJournalColumn* Columns, size_t Count)
{
    for (size_t i = 0; i < Count; ++i) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(Columns[i].Field));
        column->Title().SetCaption(QString::fromUtf8(Columns[i].Title));
    }
}

// Formats by the program's default locale with two decimals: in a Russian one 1234.5 becomes 1
// 234,50.
QString money(double Value) { return QLocale().toString(Value, 'f', 2); }

} // namespace
} // namespace serviceJobJournalForm

// The order matters: the controls are created, the combos are bound to their reference books, the
// saved filters are put in, and only then are the reloading signals connected. The list itself is
// not loaded here; that takes a call of Open.
TServiceJobJournalForm::TServiceJobJournalForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ServiceJobJournalForm"));
    SetCaption(QStringLiteral("Услуги - журнал"));
    // Closing the window destroys it, and the destructor is where the settings are written.
    setAttribute(Qt::WA_DeleteOnClose);
    FTable = new TClientDataSet(this);
    CDSClients = new TClientDataSet(this);
    CreateControls();

    InitComboEdit<tr7RefElementServiceJobs>(EditServiceJob);
    InitComboEdit<tr7RefElementServiceJobTypes>(EditType);
    InitComboEdit<tr7RefElementPerformers>(EditPerformer);
    InitComboEdit<tr7RefElementClubMans>(EditOrg);
    TAppIniFile& ini = AppIniFile();
    // The filter ids are kept as 64-bit numbers.
    SetComboEditID(EditType, ini.ReadInt64(serviceJobJournalForm::section, QStringLiteral("edittype"), 0));
    SetComboEditID(EditPerformer, ini.ReadInt64(serviceJobJournalForm::section, QStringLiteral("editperformer"), 0));
    SetComboEditID(EditServiceJob, ini.ReadInt64(serviceJobJournalForm::section, QStringLiteral("editservicejob"), 0));
    // The stored index is clamped to the two items of the list: 5 becomes 1 and -1 becomes 0.
    EditOrder->setCurrentIndex(qBound(0, ini.ReadInteger(serviceJobJournalForm::section, QStringLiteral("EditOrder"), 0), 1));
    CheckFixMindate->setChecked(ini.ReadBool(serviceJobJournalForm::section, QStringLiteral("CheckFixMindate"), false));
    // The saved start date is used only if the user ticked the box to keep it; otherwise the
    // journal begins at today.
    SetOptionalDate(EditMindate, CheckFixMindate->isChecked()
                                       ? ini.ReadDate(serviceJobJournalForm::section, QStringLiteral("EditMindate"), QDate::currentDate())
                                       : QDate::currentDate());
    CheckFixMaxDate->setChecked(ini.ReadBool(serviceJobJournalForm::section, QStringLiteral("CheckFixMaxDate"), false));
    if (CheckFixMaxDate->isChecked()) {
        QDate max = ini.ReadDate(serviceJobJournalForm::section, QStringLiteral("EditMaxDate"), QDate());
        // The period must not end before it starts: a saved end of 1 May with a start of 10 May
        // becomes 10 May. An invalid date passes through and leaves the end unset.
        if (max.isValid() && max < OptionalDate(EditMindate))
            max = OptionalDate(EditMindate);
        SetOptionalDate(EditMaxDate, max);
    }
    // Without a saved value the list starts with item 1, the active entries.
    EditStatus->setCurrentIndex(qBound(0, ini.ReadInteger(serviceJobJournalForm::section, QStringLiteral("status"), 1), 2));
    FColorDisabled = ini.GetColorDisabledCode();

    ActionRefresh->setEnabled(UserHasAccess(QStringLiteral("JOURNAL:SERVICEJOBJOURNAL")));
    const bool edit = UserHasAccess(QStringLiteral("JOURNAL:SERVICEJOBJOURNAL:EDIT"));
    // The buttons above the participant list need no line of their own: they follow these actions
    // through QAction::changed.
    for (QAction* a : {ActionInsert, ActionEdit, ActionDelete, ActionDisable, ActionAutoCreate})
        a->setEnabled(edit);
    ActionVisitorsJournal->setEnabled(UserHasAccess(QStringLiteral("JOURNAL:VISITJOURNAL")));
    // Connected last, as restoring the saved indexes above would otherwise start a load for each
    // of them.
    connect(EditStatus, &QComboBox::currentIndexChanged, this, [this] { Open(0, true); });
    connect(EditOrder, &QComboBox::currentIndexChanged, this, [this] { Open(0, true); });
}

// Detaches a running load and saves the filters. The client and contract filters are not written,
// so each new window starts without them.
TServiceJobJournalForm::~TServiceJobJournalForm()
{
    if (FThread) {
        // The thread may end after the form is gone, so its end handler, which calls into this
        // object, is removed before the thread is told to stop.
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteInt64(serviceJobJournalForm::section, QStringLiteral("edittype"), ComboEditID(EditType));
        ini.WriteInt64(serviceJobJournalForm::section, QStringLiteral("editperformer"), ComboEditID(EditPerformer));
        ini.WriteInt64(serviceJobJournalForm::section, QStringLiteral("editservicejob"), ComboEditID(EditServiceJob));
        ini.WriteInteger(serviceJobJournalForm::section, QStringLiteral("EditOrder"), EditOrder->currentIndex());
        ini.WriteBool(serviceJobJournalForm::section, QStringLiteral("CheckFixMindate"), CheckFixMindate->isChecked());
        ini.WriteBool(serviceJobJournalForm::section, QStringLiteral("CheckFixMaxDate"), CheckFixMaxDate->isChecked());
        // Both dates are written even when their boxes are not ticked; the constructor then passes
        // over the stored values.
        ini.WriteDate(serviceJobJournalForm::section, QStringLiteral("EditMindate"), OptionalDate(EditMindate));
        ini.WriteDate(serviceJobJournalForm::section, QStringLiteral("EditMaxDate"), OptionalDate(EditMaxDate));
        ini.WriteInteger(serviceJobJournalForm::section, QStringLiteral("status"), EditStatus->currentIndex());
    } catch (...) {
        // An exception must not leave a destructor, as that could end the whole program, so a
        // failed write is only logged.
        LogCurrentException(QStringLiteral("TServiceJobJournalForm: writing the settings"));
    }
}

// Creates every widget and then connects the actions. The main actions come first because the
// participant toolbar and the connections at the end refer to them.
void TServiceJobJournalForm::CreateControls()
{
    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    // Without the last argument the key sequence is empty, so the action has no shortcut.
    auto action = [this, tools](const char* name, const QString& text, const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        tools->addAction(a);
        return a;
    };
    ActionRefresh = action("ActionRefresh", QStringLiteral("Открыть"));
    ActionInsert = action("ActionInsert", QStringLiteral("Добавить"), QKeySequence(Qt::Key_Insert));
    ActionEdit = action("ActionEdit", QStringLiteral("Изменить"), QKeySequence(Qt::Key_F2));
    ActionDelete = action("ActionDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    ActionDisable = action("ActionDisable", QStringLiteral("Отменено"));
    ActionAutoCreate = action("ActionAutoCreate", QStringLiteral("Автогенератор"));
    ActionAutoCreate->setToolTip(QStringLiteral("Автоматическое создание по шаблонам"));
    ActionVisitorsJournal = action("ActionVisitorsJournal", QStringLiteral("Посещения"));
    ActionVisitorsJournal->setToolTip(QStringLiteral("Список посещений в этот день"));
    ActionPrint = action("ActionPrint", QStringLiteral("Печать"));
    main->addWidget(tools);

    auto* filters = new QGridLayout;
    auto combo = [this](const char* name, const QString& hint) {
        auto* e = new TkmComboEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setToolTip(hint);
        return e;
    };
    EditServiceJob = combo("EditServiceJob", QStringLiteral("Фильтр по конкретной услуге"));
    EditType = combo("EditType", QStringLiteral("Фильтр по типу услуг"));
    EditPerformer = combo("EditPerformer", QStringLiteral("Фильтр по исполнителю"));
    EditOrg = combo("EditOrg", QStringLiteral("Отобразить только услуги, где участвует выбранный клиент"));
    EditOutContract = new QLineEdit(this);
    EditOutContract->setObjectName(QStringLiteral("EditOutContract"));
    EditOutContract->setReadOnly(true);
    EditOutContract->setToolTip(QStringLiteral("Отобразить только услуги, где участвует выбранный договор"));
    EditMindate = CreateOptionalDateEdit(this, "EditMindate");
    EditMaxDate = CreateOptionalDateEdit(this, "EditMaxDate");
    // The two boxes without captions stand before the dates; a ticked one means that its date is
    // restored the next time the form opens.
    CheckFixMindate = new QCheckBox(this);
    CheckFixMindate->setObjectName(QStringLiteral("CheckFixMindate"));
    CheckFixMaxDate = new QCheckBox(this);
    CheckFixMaxDate->setObjectName(QStringLiteral("CheckFixMaxDate"));
    EditStatus = new QComboBox(this);
    EditStatus->setObjectName(QStringLiteral("EditStatus"));
    // The position of an item is its meaning: the index goes into the filter as the status and
    // into the settings, so reordering or inserting items would change what saved values select.
    EditStatus->addItems({QStringLiteral("Все"), QStringLiteral("Активные"), QStringLiteral("Отмененные")});
    EditOrder = new QComboBox(this);
    EditOrder->setObjectName(QStringLiteral("EditOrder"));
    // Here too the index is the value. Index 1 is the reverse order, which OpenTerminate also
    // hands to ShowJournalTable.
    EditOrder->addItems({QStringLiteral("Дата/Время"), QStringLiteral("Дата/Время- обратное")});
    auto* period = new QHBoxLayout;
    period->addWidget(CheckFixMindate);
    period->addWidget(EditMindate);
    period->addWidget(new QLabel(QStringLiteral("..."), this));
    period->addWidget(CheckFixMaxDate);
    period->addWidget(EditMaxDate);
    filters->addWidget(new QLabel(QStringLiteral("-период"), this), 0, 0);
    filters->addLayout(period, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("статус"), this), 0, 2);
    filters->addWidget(EditStatus, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("сортировка"), this), 0, 4);
    filters->addWidget(EditOrder, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("-услуга"), this), 1, 0);
    filters->addWidget(EditServiceJob, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("-тип"), this), 1, 2);
    filters->addWidget(EditType, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("-исполнитель"), this), 1, 4);
    filters->addWidget(EditPerformer, 1, 5);
    filters->addWidget(new QLabel(QStringLiteral("-клиент"), this), 2, 0);
    filters->addWidget(EditOrg, 2, 1);
    filters->addWidget(new QLabel(QStringLiteral("-договор"), this), 2, 2);
    filters->addWidget(EditOutContract, 2, 3, 1, 3);
    main->addLayout(filters);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    GridMain = new TkmDBGrid(left);
    GridMain->setObjectName(QStringLiteral("GridMain"));
    GridMain->SetReadOnly(true);
    serviceJobJournalForm::addColumns(GridMain, serviceJobJournalForm::columns, std::size(serviceJobJournalForm::columns));
    leftLayout->addWidget(GridMain, 1);
    auto* footer = new QHBoxLayout;
    // Adds a caption and a value label side by side and returns the value label, which ShowSummary
    // fills.
    auto label = [this, footer](const char* name, const QString& caption) {
        footer->addWidget(new QLabel(caption, this));
        auto* l = new QLabel(QStringLiteral("0"), this);
        l->setObjectName(QString::fromLatin1(name));
        footer->addWidget(l);
        return l;
    };
    LabCNT = label("LabCNT", QStringLiteral("Заявлено:"));
    LabCNTReal = label("LabCNTReal", QStringLiteral("Реально:"));
    LabPrice = label("LabPrice", QStringLiteral("Стоимость станд.:"));
    LabSummary = label("LabSummary", QStringLiteral("Итого:"));
    footer->addStretch(1);
    leftLayout->addLayout(footer);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* detailTools = new QToolBar(right);
    // Makes a participant button that borrows a main action. FDetailAction is raised around the
    // trigger, since clicking a toolbar need not give GridDetail the focus. The trigger runs the
    // action to its end, dialogs included, so the flag holds for the whole operation.
    auto detailButton = [this, detailTools](QAction* target, const QString& text, const char* name) {
        auto* a = detailTools->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, target] {
            FDetailAction = true;
            target->trigger();
            FDetailAction = false;
        });
        // Copies the enabled state at each change of the main action, so the access rights set in
        // the constructor reach these buttons as well.
        connect(target, &QAction::changed, a, [a, target] { a->setEnabled(target->isEnabled()); });
        return a;
    };
    detailButton(ActionInsert, QStringLiteral("Добавить"), "BtnInsDetail");
    detailButton(ActionEdit, QStringLiteral("Изменить"), "BtnEditDetail");
    BtnDelDetail = detailButton(ActionDelete, QStringLiteral("Удалить"), "BtnDelDetail");
    rightLayout->addWidget(detailTools);
    GridDetail = new TkmDBGrid(right);
    GridDetail->setObjectName(QStringLiteral("GridDetail"));
    GridDetail->SetReadOnly(true);
    serviceJobJournalForm::addColumns(GridDetail, serviceJobJournalForm::clientColumns, std::size(serviceJobJournalForm::clientColumns));
    rightLayout->addWidget(GridDetail, 1);
    LabSummaryCl = new QLabel(QStringLiteral("0"), right);
    LabSummaryCl->setObjectName(QStringLiteral("LabSummaryCl"));
    rightLayout->addWidget(LabSummaryCl);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    main->addWidget(splitter, 1);

    // Refreshing an open list passes the current entry's id, so that the reload can return to it;
    // otherwise 0 means no particular entry.
    connect(ActionRefresh, &QAction::triggered, this, [this] { Open(ListOpen() ? CurrentID() : 0, true); });
    connect(ActionInsert, &QAction::triggered, this, [this] { ActionInsertExecute(); });
    connect(ActionEdit, &QAction::triggered, this, [this] { ActionEditExecute(); });
    // Both grids trigger the same action on a double click, and DetailMode tells them apart by the
    // focus.
    connect(GridMain, &QAbstractItemView::doubleClicked, ActionEdit, &QAction::trigger);
    connect(GridDetail, &QAbstractItemView::doubleClicked, ActionEdit, &QAction::trigger);
    connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteExecute(); });
    connect(ActionDisable, &QAction::triggered, this, [this] { ActionDisableExecute(); });
    connect(ActionAutoCreate, &QAction::triggered, this, [this] { ActionAutoCreateExecute(); });
    connect(ActionVisitorsJournal, &QAction::triggered, this, [this] { ActionVisitorsJournalExecute(); });
    connect(ActionPrint, &QAction::triggered, this, [this] { ActionPrintExecute(); });
    // Colours cancelled entries, which are those with a cancellation time. The decision uses the
    // current record of FTable, not the field passed in, so it is the same for each cell of a row.
    GridMain->OnGetCellParams = [this](QObject*, TField*, TGridFont& AFont, TColor& Background, bool) {
        if (CurrentValue(QStringLiteral("CANCELLED_DT")).isValid())
            SetCellColors(AFont.Color, Background, FColorDisabled, false, false, clNone, true, true);
    };
    connect(FTable, &TDataSet::currentRowChanged, this, [this] {
        // Code that walks or refills the table disables the controls first. Without this test a
        // pass over 500 rows could query the participants 500 times; such code calls OpenDetail
        // itself when it is done.
        if (!FTable->ControlsDisabled())
            OpenDetail(0);
    });
}

// A table that is being loaded counts as closed, so the actions do not work on rows that are about
// to be replaced.
bool TServiceJobJournalForm::ListOpen() const { return FTable->Active() && !Loading(); }

// Gives 0 when there is no current entry, and the callers test for that.
qint64 TServiceJobJournalForm::CurrentID() const
{
    return CurrentValue(QStringLiteral("ID")).toLongLong();
}

// Returns an invalid value for a closed or empty table, an unknown field and NULL alike. Callers
// therefore need no checks of their own: they test isValid or convert and get 0 or an invalid
// date.
QVariant TServiceJobJournalForm::CurrentValue(const QString& FieldName) const
{
    if (!FTable->Active() || FTable->IsEmpty())
        return {};
    const TField* f = FTable->FindField(FieldName);
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// Collects the filter controls for the query. Each combo can filter by a chosen element or by
// typed text: with nothing chosen, the id is 0 and the text is passed on; with a chosen element,
// only its id remains.
TServiceJobJournalFilter TServiceJobJournalForm::Filter() const
{
    TServiceJobJournalFilter f;
    f.org = {ComboEditID(EditOrg), EditOrg->text()};
    f.type = {ComboEditID(EditType), EditType->text()};
    f.serviceJob = {ComboEditID(EditServiceJob), EditServiceJob->text()};
    f.performer = {ComboEditID(EditPerformer), EditPerformer->text()};
    // A chosen id wins: its caption is no typed filter.
    for (TServiceJobFilterEdit* e : {&f.org, &f.type, &f.serviceJob, &f.performer})
        if (e->id != 0)
            e->text.clear();
    f.idContracts = FID_Contracts;
    f.minDate = OptionalDate(EditMindate);
    f.maxDate = OptionalDate(EditMaxDate);
    f.status = EditStatus->currentIndex();
    f.order = EditOrder->currentIndex();
    return f;
}

// Used for both the full query and the single-row query, so that a reread row brings the same
// fields as the loaded table.
QString TServiceJobJournalForm::JobFields() const
{
    return DM->GetFieldsSQL(QStringLiteral("SERVICE_JOBS"), QStringLiteral("sj"), QStringLiteral("sj"), true);
}

// Sets the contract filter and shows the contract's date and number. It does not reload the list,
// so the caller has to call Open afterwards. The id is kept as the filter even if no such contract
// is found, and the text then stays empty.
void TServiceJobJournalForm::SetID_Contracts(qint64 Value)
{
    FID_Contracts = Value;
    EditOutContract->clear();
    if (Value == 0 || !DM)
        return;
    auto rows = DM->ReadQuery(QStringLiteral("select a.* from out_orgs_contracts a\r\nwhere id = :id"),
                              QStringList{QStringLiteral("id")}, QVariantList{Value});
    if (!rows->IsEmpty()) {
        QString text = QStringLiteral("Дата: ") + rows->FieldByName(QStringLiteral("DATE_DOC"))->AsString()
                       + QStringLiteral(", Номер: ") + rows->FieldByName(QStringLiteral("NUMBER_DOC"))->AsString();
        // Looked up with FindField, which may give null, so a table without this column still
        // yields a caption.
        const TField* comments = rows->FindField(QStringLiteral("COMMENTS"));
        if (comments && !comments->AsString().isEmpty())
            text += QStringLiteral(" (") + comments->AsString() + QStringLiteral(")");
        EditOutContract->setText(text);
    }
}

// Brings the list up to date. With an id and no full refresh asked for, an open list has just that
// row reread; otherwise the whole list is loaded by a thread. In the second case the method
// returns before the data has arrived, and the caller must not expect the new rows yet.
void TServiceJobJournalForm::Open(qint64 ID, bool RefreshFULL)
{
    // A call during a running load is dropped, not queued.
    if (Loading())
        return;
    if (!UserHasAccess(QStringLiteral("JOURNAL:SERVICEJOBJOURNAL"))) {
        CreateHintW(QStringLiteral("Нет доступа к журналу услуг"));
        return;
    }
    TDM* dm = DM;
    const QDate min = OptionalDate(EditMindate);
    if (min.isValid() && dm) {
        // The start of the period may be moved to the date allowed for viewing. The edit is
        // changed as well, so the user sees the period that is really used and Filter picks it up.
        const QDate corrected = dm->DocReasons().CorrectMinDateSeeDoc(min.startOfDay()).date();
        if (corrected.isValid() && corrected != min)
            SetOptionalDate(EditMindate, corrected);
    }
    if (ID != 0 && FTable->Active() && !RefreshFULL) {
        try {
            RefreshRow(ID);
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по журналу услуг"));
        }
        return;
    }
    TDBThread* thread = StartJournalLoad(
        RequireDM(dm), this, GridMain, FTable, [this] { return BuildServiceJobJournalSQL(Filter(), JobFields()); },
        QStringLiteral("Просмотр расписания"), serviceJobJournalForm::what, [this] { OpenTerminate(); });
    // Without a thread no load has begun, and the remembered id and thread stay as they were.
    if (!thread)
        return;
    // Both fields are set before the thread starts, because OpenTerminate reads them when it ends.
    FOpenID = ID;
    FThread = thread;
    thread->Start();
}

// Finishes a load: sets the display formats, shows the table, counts the totals and reads the
// participants of the row it stands on.
void TServiceJobJournalForm::OpenTerminate()
{
    TDBThread* thread = FThread;
    // Forgotten before anything else, so that the destructor no longer reaches for a thread that
    // has ended.
    FThread = nullptr;
    // If the load brought no usable result, the rest is skipped.
    if (!JournalLoadEnded(this, thread, FTable, serviceJobJournalForm::what))
        return;
    try {
        // Keeps the row changes below from loading participants; after the controls are enabled
        // again, OpenDetail is called once for the final row.
        FTable->DisableControls();
        // In these formats nn stands for minutes, as mm is the month.
        SetFieldsDisplayFormat(FTable, QStringLiteral("hh:nn"), QStringLiteral("TIME_START;TIME_END"));
        // The sections are for positive, negative and zero values: 1 shows as V and 0 as a blank.
        SetFieldsDisplayFormat(FTable, QStringLiteral("V;; ;"), QStringLiteral("IS_PERSONAL_SJ"));
        SetFieldsDisplayFormat(FTable, QStringLiteral("dd/mm/yyyy hh:nn"), QStringLiteral("CANCELLED_DT"));
        for (const char* f : {"PRICE_SJ", "PRICE_MIN_SJ", "REAL_SUMMARY"})
            SetFieldsDisplayFormat(FTable, QStringLiteral(",#0.00##;; ;"), QString::fromLatin1(f));
        ShowJournalTable(GridMain, FTable, FOpenID, EditOrder->currentIndex() == 1);
        ShowSummary();
        FTable->EnableControls();
        OpenDetail(0);
        GridMain->setFocus();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по ") + serviceJobJournalForm::what);
    }
}

// Replaces one row of the loaded table with its present state in the database, without a full
// load. If the query returns nothing, the row is removed; if the table does not have it yet, it is
// appended.
void TServiceJobJournalForm::RefreshRow(qint64 ID)
{
    const TServiceJobSql s = ServiceJobJournalRowSQL(BuildServiceJobJournalSQL(Filter(), JobFields()), ID);
    TFbTransaction tr(DM->FibDB());
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery query(&tr);
    query.setSQL(s.sql);
    for (int i = 0; i < s.paramNames.size(); ++i)
        query.setParam(s.paramNames[i], s.paramValues[i]);
    query.execute();
    // The table is searched and changed below, and neither should reload the participants in
    // between.
    FTable->DisableControls();
    const bool found = FTable->Locate(QStringLiteral("ID"), ID);
    if (query.eof()) {
        if (found)
            FTable->Delete();
    } else {
        if (found)
            FTable->Edit();
        else
            FTable->Append();
        // Values are matched by column alias, or by name where there is no alias, so the order of
        // the columns does not matter. A column the table does not have is skipped.
        for (int i = 0; i < query.fieldCount(); ++i) {
            const TFbColumn& column = query.field(i);
            if (TField* f = FTable->FindField(column.alias.isEmpty() ? column.name : column.alias))
                f->SetAsVariant(query.value(i));
        }
        FTable->Post();
    }
    scope.commit();
    // Runs while the controls are still disabled and leaves them so; they are enabled once, on the
    // next line.
    ShowSummary();
    FTable->EnableControls();
    OpenDetail(0);
}

// Adds up the loaded rows by walking the whole table, so the totals cover what the filter let in.
// A closed or empty table gives zeros.
void TServiceJobJournalForm::ShowSummary()
{
    double cnt = 0, real = 0, price = 0, summary = 0;
    if (FTable->Active() && !FTable->IsEmpty()) {
        // Remembers whether the caller had already disabled the controls, so that they are enabled
        // here only if they were disabled here.
        const bool disabled = FTable->ControlsDisabled();
        if (!disabled)
            FTable->DisableControls();
        // The walk moves the current record, so its number is kept and the user's row is restored
        // afterwards.
        const int rec = FTable->RecNo();
        auto number = [this](const char* name) {
            const TField* f = FTable->FindField(QString::fromLatin1(name));
            return f && !f->IsNull() ? f->AsVariant().toDouble() : 0.0;
        };
        auto isNull = [this](const char* name) {
            const TField* f = FTable->FindField(QString::fromLatin1(name));
            return !f || f->IsNull();
        };
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            summary += number("REAL_SUMMARY");
            price += number("PRICE_SJ");
            cnt += number("CLIENTS_COUNT");
            // A fixed count replaces the real one whenever it is not NULL. With 8 real clients, a
            // fixed 10 adds 10, a fixed 0 adds 0, and NULL adds 8.
            real += isNull("FIXED_CLIENTS_COUNT") ? number("REAL_CLIENTS_COUNT") : number("FIXED_CLIENTS_COUNT");
        }
        FTable->SetRecNo(rec);
        if (!disabled)
            FTable->EnableControls();
    }
    LabCNT->setText(QString::number(cnt));
    LabCNTReal->setText(QString::number(real));
    LabPrice->setText(serviceJobJournalForm::money(price));
    LabSummary->setText(serviceJobJournalForm::money(summary));
}

// Reads the participants of the current entry and chooses the row to stand on. The argument is a
// participant's id, not an entry's; 0 means no wish, and the row is then chosen by the client
// filter.
void TServiceJobJournalForm::OpenDetail(qint64 ID)
{
    // The grid is detached while its table is closed and refilled, and attached again at the end.
    // Without a current entry it stays detached and the sum shows zero.
    GridDetail->SetDataSet(nullptr);
    CDSClients->Close();
    const qint64 entry = CurrentID();
    if (entry == 0 || !DM) {
        LabSummaryCl->setText(serviceJobJournalForm::money(0));
        return;
    }
    // The old field definitions are dropped so that the query result defines the structure anew.
    CDSClients->FieldDefs().Clear();
    DM->ReadQuery(CDSClients, ServiceJobJournalClientsSQL(), QStringList{QStringLiteral("ID")}, QVariantList{entry});
    SetFieldsDisplayFormat(CDSClients, QStringLiteral("hh:nn"), QStringLiteral("TIME_START;TIME_END"));
    SetFieldsDisplayFormat(CDSClients, QStringLiteral(",#0.00##;; ;"), QStringLiteral("SUMMARY"));
    double sum = 0;
    for (CDSClients->First(); !CDSClients->Eof(); CDSClients->Next())
        sum += CDSClients->FieldByName(QStringLiteral("SUMMARY"))->AsVariant().toDouble();
    LabSummaryCl->setText(serviceJobJournalForm::money(sum));
    const qint64 org = ComboEditID(EditOrg);
    // Tries the wanted participant first, then the client chosen in the filter. Each Locate that
    // succeeds leaves the table on its row, so the block below runs only when both have failed or
    // do not apply.
    if (!(ID != 0 && CDSClients->Locate(QStringLiteral("ID"), ID))
        && !(org != 0 && CDSClients->Locate(QStringLiteral("ID_ORGS"), org))) {
        CDSClients->First();
        // Looks for the first name that contains the filter's text, in any letter case: "ива"
        // stops at "Иванов".
        if (!EditOrg->text().isEmpty())
            for (; !CDSClients->Eof(); CDSClients->Next())
                if (CDSClients->FieldByName(QStringLiteral("NAME_ORG"))->AsString().contains(EditOrg->text(), Qt::CaseInsensitive))
                    break;
        // Reaching the end means that no name matched, so the first participant is taken.
        if (CDSClients->Eof())
            CDSClients->First();
    }
    GridDetail->SetDataSet(CDSClients);
}

// The flag covers the participant toolbar, the focus covers shortcuts and double clicks. Ask
// before opening a dialog, since the focus moves away once one is shown.
bool TServiceJobJournalForm::DetailMode() const
{
    return FDetailAction || (GridDetail->hasFocus());
}

// Common precondition of the actions on a current entry: the list is loaded and stands on a row.
// It tells the user what is missing, so callers simply return on false.
bool TServiceJobJournalForm::CheckOpenEntry(const QString& NoEntryText)
{
    if (!ListOpen()) {
        CreateHintW(QStringLiteral("Необходимо открыть журнал"));
        return false;
    }
    if (CurrentID() == 0) {
        CreateHintW(NoEntryText);
        return false;
    }
    return true;
}

// Adds an entry or, in detail mode, a participant to the current entry. Errors from the editors
// end here as a hint.
void TServiceJobJournalForm::ActionInsertExecute()
{
    try {
        TDM& dm = *DM;
        if (!DetailMode()) {
            // The chosen filters serve as defaults, so a list narrowed to one service or performer
            // gives new entries of the same kind. A filtered client becomes the fixed automatic
            // participant.
            const qint64 id = EditServiceJobJournal(dm, 0, ComboEditID(EditServiceJob), ComboEditID(EditOrg), 0, 0,
                                                    ComboEditID(EditPerformer));
            if (id != 0)
                Open(id, true);
            return;
        }
        if (!CheckOpenEntry(QStringLiteral("Необходимо указать услугу в журнале, к которой создается участник")))
            return;
        // The entry's standard price is proposed as the amount, and its date together with the
        // configured number of days gives the payment deadline.
        const qint64 id = EditServiceJobJournalClient(dm, 0, CurrentID(), ComboEditID(EditOrg),
                                                      CurrentValue(QStringLiteral("PRICE_SJ")).toDouble(),
                                                      CurrentValue(QStringLiteral("DATE_DOC")).toDate(),
                                                      TMyDBIniFile(nullptr, *dm.Ini()).GetServiceJobsDefaultDaysPayDeadline());
        if (id != 0)
            OpenDetail(id);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

// Edits the current entry or participant. After an entry is saved only its row is reread, while a
// saved participant has the participant list read again.
void TServiceJobJournalForm::ActionEditExecute()
{
    try {
        TDM& dm = *DM;
        // Kept in a variable so that the message and the branch below rest on the same answer.
        const bool detail = DetailMode();
        if (!CheckOpenEntry(detail ? QStringLiteral("Необходимо указать услугу в журнале, к которой создается участник")
                                   : QStringLiteral("Необходимо выбрать услугу")))
            return;
        if (!detail) {
            const qint64 id = EditServiceJobJournal(dm, CurrentID(), 0, 0, 0, 0, 0);
            if (id != 0)
                Open(id, false);
            return;
        }
        if (!CDSClients->Active()) {
            CreateHintW(QStringLiteral("Не открыт список участников, обратитесь в техподдержку"));
            return;
        }
        // With no participant to edit, the action becomes an insertion. The flag is raised so that
        // ActionInsertExecute adds a participant even if the focus is elsewhere.
        if (CDSClients->IsEmpty()) {
            FDetailAction = true;
            ActionInsertExecute();
            FDetailAction = false;
            return;
        }
        // The zeros and the empty date are placeholders: for a stored participant the editor takes
        // the entry and its date from the database.
        const qint64 id = EditServiceJobJournalClient(
            dm, CDSClients->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong(), 0, 0, 0, QDate());
        if (id != 0)
            OpenDetail(id);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

// Deletes the current participant or the whole entry. All checks, including the one on the entry's
// date, come before the question, so the user is asked only when the deletion may go ahead.
void TServiceJobJournalForm::ActionDeleteExecute()
{
    const bool detail = DetailMode();
    if (!CheckOpenEntry(detail ? QStringLiteral("Необходимо указать услугу в журнале, к которой создается участник")
                               : QStringLiteral("Необходимо указать удаляемую услугу в журнале")))
        return;
    if (detail) {
        if (!CDSClients->Active()) {
            CreateHintW(QStringLiteral("Не открыт список участников, обратитесь в техподдержку"));
            return;
        }
        if (CDSClients->IsEmpty()) {
            CreateHintW(QStringLiteral("Таблица участников пуста"));
            return;
        }
    }
    TDM& dm = *DM;
    if (!dm.DocReasons().CheckMinDateDocsEdit(CurrentValue(QStringLiteral("DATE_DOC")).toDate().startOfDay(), true))
        return;
    // The entry's id is taken before anything is deleted; it is needed again to reread the row.
    const qint64 entry = CurrentID();
    if (detail) {
        if (GetConfirm(QStringLiteral("Удалить участника из списка?")) != mrOk)
            return;
        DeleteServiceJobJournalClient(dm.FibDB(), CDSClients->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong());
        // Rereads the entry's row, which also renews the totals and the participant list after the
        // removal.
        Open(entry, false);
    } else {
        if (GetConfirm(QStringLiteral("Удалить мероприятие из списка?")) != mrOk)
            return;
        DeleteServiceJobJournal(dm.FibDB(), entry);
        // The entry is gone, so there is no row to return to, and the list is loaded anew.
        Open(0, true);
    }
}

// Switches the current entry between cancelled and active, under the same date check as a
// deletion.
void TServiceJobJournalForm::ActionDisableExecute()
{
    if (!CheckOpenEntry(QStringLiteral("Необходимо указать услугу в журнале, к которой создается участник")))
        return;
    TDM& dm = *DM;
    if (!dm.DocReasons().CheckMinDateDocsEdit(CurrentValue(QStringLiteral("DATE_DOC")).toDate().startOfDay(), true))
        return;
    // A cancellation time means the entry is cancelled now, so the question offers to resume it
    // and the opposite state is written.
    const bool cancelled = CurrentValue(QStringLiteral("CANCELLED_DT")).isValid();
    if (GetConfirm(cancelled ? QStringLiteral("Возобновить данное мероприятие?")
                             : QStringLiteral("Отменить данное мероприятие?")) != mrOk)
        return;
    const qint64 entry = CurrentID();
    SetServiceJobJournalCancelled(dm.FibDB(), entry, !cancelled);
    // Loads the whole list, so the status filter is applied again to the changed entry.
    Open(entry, true);
}

// Asks for the period, generates entries for it and reloads the list. The reload follows even when
// the generation was stopped, as some entries may have been added by then.
void TServiceJobJournalForm::ActionAutoCreateExecute()
{
    QDate from, to;
    if (!RunServiceJobJournalAutoCreate(this, from, to))
        return;
    RunServiceJobJournalGeneration(DM->FibDB(), from, to);
    Open(0, true);
}

// Opens the visits journal for the day of the current entry, or for today when there is none.
void TServiceJobJournalForm::ActionVisitorsJournalExecute()
{
    QDate day = CurrentValue(QStringLiteral("DATE_DOC")).toDate();
    if (!day.isValid())
        day = QDate::currentDate();
    auto* visits = CreateAndShowForm<TVisitJournalForm>();
    visits->SetSaveDt(false);
    // The same day at both ends gives a period of one day. The filters are set before Open, which
    // is the call that loads by them.
    SetOptionalDate(visits->EditMindate, day);
    SetOptionalDate(visits->EditMaxDate, day);
    if (const qint64 org = ComboEditID(EditOrg); org != 0)
        SetComboEditID(visits->EditOrg, org);
    visits->Open(0);
}

// Hands the loaded tables to the report manager, so the report shows the list as filtered and
// sorted on screen.
void TServiceJobJournalForm::ActionPrintExecute()
{
    if (!ListOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("ЖурналУслуг");
    manager.SetDataSet(FTable);
    // This table holds the participants of the current entry only, and the row-change handler
    // refills it when FTable moves with its controls enabled.
    manager.SetSubDataSet(CDSClients);
    manager.Execute(0);
}
