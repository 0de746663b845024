/*
 * Shows the visit journal in one grid and, beside it, the services given to the client of the
 * current visit. Open reads the filter controls and starts a background load into FTable;
 * OpenTerminate takes over when the thread ends, shows the rows and calls OpenDetail, which also
 * runs on each later change of row and fills CDSClients. FThread marks a load under way and
 * FOpenID carries the row to return to across it. The constructor restores the filter from the ini
 * file and the destructor stores it.
 */
#include "clients/VisitJournalForm.h"

#include "clients/ClientsControls.h"
#include "clients/JournalLoad.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "core/Exception.h"
#include "dbkit/kmDBDataSet.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace visitJournalForm {
namespace {

// Put into the messages after "запроса по", hence the dative case.
const QString what = QStringLiteral("журналу посещений");

// The ini section shared by the constructor and the destructor; changing it loses the settings
// users have stored.
const QString section = QStringLiteral("TVisitJournalForm");

} // namespace
} // namespace visitJournalForm

// The stored settings are applied before the signals are connected, so restoring them can't start
// a load. Closing the window deletes it, and that is when the destructor saves the settings.
TVisitJournalForm::TVisitJournalForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("VisitJournalForm"));
    SetCaption(QStringLiteral("Журнал посещений"));
    setAttribute(Qt::WA_DeleteOnClose);
    FTable = new TClientDataSet(this);
    CDSClients = new TClientDataSet(this);

    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    ActionRefresh = tools->addAction(QStringLiteral("Открыть"));
    ActionRefresh->setObjectName(QStringLiteral("ActionRefresh"));
    ActionPrint = tools->addAction(QStringLiteral("Печать"));
    ActionPrint->setObjectName(QStringLiteral("ActionPrint"));
    main->addWidget(tools);
    auto* filters = new QHBoxLayout;
    EditMindate = CreateOptionalDateEdit(this, "EditMindate");
    EditMaxDate = CreateOptionalDateEdit(this, "EditMaxDate");
    CheckFixMindate = new QCheckBox(this);
    CheckFixMindate->setObjectName(QStringLiteral("CheckFixMindate"));
    CheckFixMaxDate = new QCheckBox(this);
    CheckFixMaxDate->setObjectName(QStringLiteral("CheckFixMaxDate"));
    EditOrder = new QComboBox(this);
    EditOrder->setObjectName(QStringLiteral("EditOrder"));
    EditOrder->addItems({QStringLiteral("Дата/Время"), QStringLiteral("Дата/Время- обратное")});
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    filters->addWidget(new QLabel(QStringLiteral("-период"), this));
    filters->addWidget(CheckFixMindate);
    filters->addWidget(EditMindate);
    filters->addWidget(new QLabel(QStringLiteral("..."), this));
    filters->addWidget(CheckFixMaxDate);
    filters->addWidget(EditMaxDate);
    filters->addWidget(new QLabel(QStringLiteral("-сортировка"), this));
    filters->addWidget(EditOrder);
    filters->addWidget(new QLabel(QStringLiteral("-клиент"), this));
    filters->addWidget(EditOrg, 1);
    main->addLayout(filters);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    Grid = new TkmDBGrid(splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("Услуги посетителю в этот день:"), right));
    GridDetail = new TkmDBGrid(right);
    GridDetail->setObjectName(QStringLiteral("GridDetail"));
    GridDetail->SetReadOnly(true);
    rightLayout->addWidget(GridDetail, 1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    main->addWidget(splitter, 1);

    InitComboEdit<tr7RefElementClubMans>(EditOrg);
    TAppIniFile& ini = AppIniFile();
    // Clamped to the two items of the list, so a damaged or outdated ini value can't leave the box
    // without a selection.
    EditOrder->setCurrentIndex(qBound(0, ini.ReadInteger(visitJournalForm::section, QStringLiteral("EditOrder"), 0), 1));
    CheckFixMindate->setChecked(ini.ReadBool(visitJournalForm::section, QStringLiteral("CheckFixMindate"), false));
    // The stored start date counts just while its box is ticked; otherwise the period starts
    // today.
    SetOptionalDate(EditMindate, CheckFixMindate->isChecked()
                                       ? ini.ReadDate(visitJournalForm::section, QStringLiteral("EditMindate"), QDate::currentDate())
                                       : QDate::currentDate());
    CheckFixMaxDate->setChecked(ini.ReadBool(visitJournalForm::section, QStringLiteral("CheckFixMaxDate"), false));
    if (CheckFixMaxDate->isChecked()) {
        QDate max = ini.ReadDate(visitJournalForm::section, QStringLiteral("EditMaxDate"), QDate());
        // Keeps the period from ending before it starts. With the start unticked and so set to
        // today, a stored end from last week is moved up to today.
        if (max.isValid() && max < OptionalDate(EditMindate))
            max = OptionalDate(EditMindate);
        SetOptionalDate(EditMaxDate, max);
    }
    ActionRefresh->setEnabled(UserHasAccess(QStringLiteral("JOURNAL:VISITJOURNAL")));
    connect(ActionRefresh, &QAction::triggered, this, [this] { Open(0); });
    connect(ActionPrint, &QAction::triggered, this, [this] { ActionPrintExecute(); });
    // A new order means a new query, but just for a journal already opened; before that the choice
    // waits for the first Open.
    connect(EditOrder, &QComboBox::currentIndexChanged, this, [this] {
        if (FTable->Active())
            Open(0);
    });
    // While controls are disabled the moves come from code placing the rows, and a query for each
    // would be wasted; OpenTerminate calls OpenDetail itself afterwards.
    connect(FTable, &TDataSet::currentRowChanged, this, [this] {
        if (!FTable->ControlsDisabled())
            OpenDetail(0);
    });
}

TVisitJournalForm::~TVisitJournalForm()
{
    if (FThread) {
        // Detached before the thread is told to stop, since the callback would otherwise run
        // OpenTerminate on a form that is being destroyed.
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
    // An exception leaving a destructor ends the program, so a failed write is just logged.
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteInteger(visitJournalForm::section, QStringLiteral("EditOrder"), EditOrder->currentIndex());
        // Opened with the caller's dates the stored ticks stay unless ticked here.
        if (FSaveDt || CheckFixMindate->isChecked())
            ini.WriteBool(visitJournalForm::section, QStringLiteral("CheckFixMindate"), CheckFixMindate->isChecked());
        if (FSaveDt || CheckFixMaxDate->isChecked())
            ini.WriteBool(visitJournalForm::section, QStringLiteral("CheckFixMaxDate"), CheckFixMaxDate->isChecked());
        ini.WriteDate(visitJournalForm::section, QStringLiteral("EditMindate"), OptionalDate(EditMindate));
        ini.WriteDate(visitJournalForm::section, QStringLiteral("EditMaxDate"), OptionalDate(EditMaxDate));
    } catch (...) {
        LogCurrentException(QStringLiteral("TVisitJournalForm: writing the settings"));
    }
}

// False is for a form opened with the caller's dates: both boxes are unticked, and the destructor
// then leaves the stored ticks alone unless the user ticks a box again.
void TVisitJournalForm::SetSaveDt(bool Value)
{
    FSaveDt = Value;
    if (!Value) {
        CheckFixMindate->setChecked(false);
        CheckFixMaxDate->setChecked(false);
    }
}

TVisitJournalFilter TVisitJournalForm::Filter() const
{
    TVisitJournalFilter f;
    f.org.id = ComboEditID(EditOrg);
    // The typed text is used for the search just when no client was picked from the book; a picked
    // ID wins.
    if (f.org.id == 0)
        f.org.text = EditOrg->text();
    f.minDate = OptionalDate(EditMindate);
    f.maxDate = OptionalDate(EditMaxDate);
    f.order = EditOrder->currentIndex();
    return f;
}

// Returns 0 when there is no current row; Open and OpenDetail both rely on that meaning.
qint64 TVisitJournalForm::CurrentID() const
{
    if (!FTable->Active() || FTable->IsEmpty())
        return 0;
    return FTable->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong();
}

// Starts a load and returns at once; the rows arrive in OpenTerminate. An ID of 0 asks to stay on
// the current row, and a call during a running load is ignored.
void TVisitJournalForm::Open(qint64 ID)
{
    if (Loading())
        return;
    // Checked here as well as on the button, because a change of order also leads here without
    // passing through the action.
    if (!UserHasAccess(QStringLiteral("JOURNAL:VISITJOURNAL"))) {
        CreateHintW(QStringLiteral("Нет доступа к журналу посещений"));
        return;
    }
    TDM* dm = DM;
    const QDate min = OptionalDate(EditMindate);
    if (min.isValid() && dm) {
        const QDate corrected = dm->DocReasons().CorrectMinDateSeeDoc(min.startOfDay()).date();
        // The corrected date goes back into the control before the load is started, so the user
        // sees the period in effect and Filter picks it up.
        if (corrected.isValid() && corrected != min)
            SetOptionalDate(EditMindate, corrected);
    }
    // Taken before the load starts, while FTable still holds the old rows and knows the current
    // one.
    if (ID == 0)
        ID = CurrentID();
    TDBThread* thread = StartJournalLoad(
        RequireDM(dm), this, Grid, FTable,
        [this, dm] { return BuildVisitJournalSQL(Filter(), dm->GetFieldsSQL(QStringLiteral("ORGS"), QString(), QString(), true)); },
        QStringLiteral("Просмотр журнала посещений"), visitJournalForm::what, [this] { OpenTerminate(); });
    // Nothing was started, so FThread and FOpenID keep their values.
    if (!thread)
        return;
    // Both fields are set before Start, because OpenTerminate reads them once the thread has
    // ended.
    FOpenID = ID;
    FThread = thread;
    thread->Start();
}

void TVisitJournalForm::OpenTerminate()
{
    TDBThread* thread = FThread;
    // Cleared before the outcome is examined, so that after a failed load too the destructor
    // doesn't terminate a thread that has already ended.
    FThread = nullptr;
    if (!JournalLoadEnded(this, thread, FTable, visitJournalForm::what))
        return;
    try {
        // Keeps the row handler quiet while ShowJournalTable works on the rows, so the services
        // are read once, by the OpenDetail below.
        FTable->DisableControls();
        SetFieldsDisplayFormat(FTable, QStringLiteral("dd/mm/yy hh:nn"), QStringLiteral("DT_START;DT_END"));
        ShowJournalTable(Grid, FTable, FOpenID, EditOrder->currentIndex() == 1);
        FTable->EnableControls();
        OpenDetail(0);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по ") + visitJournalForm::what);
    }
}

// Reads the services for the current visit again from scratch. A nonzero ID asks for that service
// to be made current; if it is 0 or not found, the first one is. Without a current visit the right
// grid stays empty.
void TVisitJournalForm::OpenDetail(qint64 ID)
{
    // The grid is detached before the dataset closes and attached again at the end, so it doesn't
    // follow the rebuilding in between.
    GridDetail->SetDataSet(nullptr);
    CDSClients->Close();
    TDM* dm = DM;
    if (CurrentID() == 0 || !dm)
        return;
    // A missing or Null field gives an invalid QVariant, which converts to 0 for the client and to
    // an invalid date for the times.
    auto value = [this](const char* name) {
        const TField* f = FTable->FindField(QString::fromLatin1(name));
        return f && !f->IsNull() ? f->AsVariant() : QVariant();
    };
    const TServiceJobSql s = VisitServicesSQL(
        dm->GetFieldsSQL(QStringLiteral("SERVICE_JOB_JOURNAL_CL"), QStringLiteral("b"), QStringLiteral("cl"), true),
        value("ID_ORGS").toLongLong(), value("DT_START").toDateTime(), value("DT_END").toDateTime());
    CDSClients->FieldDefs().Clear();
    dm->ReadQuery(CDSClients, s.sql, s.paramNames, s.paramValues);
    for (const char* f : {"TIME_START", "TIME_END", "TIME_START_CL", "TIME_END_CL"})
        SetFieldsDisplayFormat(CDSClients, QStringLiteral("hh:nn"), QString::fromLatin1(f));
    // The third section, a single space, is the format for zero, so services without a sum show a
    // blank instead of 0.00.
    SetFieldsDisplayFormat(CDSClients, QStringLiteral(",0.00;; ;"), QStringLiteral("SUMMARY_CL"));
    if (!(ID != 0 && CDSClients->Locate(QStringLiteral("ID"), ID)))
        CDSClients->First();
    GridDetail->SetDataSet(CDSClients);
}

// Prints what is loaded, without a new query. The second dataset holds the services of the current
// visit alone, so the row selected affects the report's data.
void TVisitJournalForm::ActionPrintExecute()
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("ЖурналПосещений");
    manager.SetDataSet(FTable);
    manager.SetSubDataSet(CDSClients);
    // The period, client and order are read from the controls at the moment of printing, not
    // remembered from the last load.
    manager.SetVariable(QStringLiteral("VAR_MINDATE"), OptionalDate(EditMindate));
    manager.SetVariable(QStringLiteral("VAR_MAXDATE"), OptionalDate(EditMaxDate));
    manager.SetVariable(QStringLiteral("VAR_ID_ORG"), ComboEditID(EditOrg));
    manager.SetVariable(QStringLiteral("VAR_NAME_ORG"), EditOrg->text());
    manager.SetVariable(QStringLiteral("VAR_ORDER"), EditOrder->currentIndex());
    manager.SetVariable(QStringLiteral("VAR_ORDER_NAME"), EditOrder->currentText());
    manager.Execute(0);
}
