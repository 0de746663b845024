/*
 * Browses a Firebird database in one window: opens a table or a query in a grid, runs statements
 * from the editor and logs their times. Table and Query share TransAction, so Commit and Rollback
 * act on the work of both. OpenTable and SpeedButton3Click first go through closeTable, which
 * drops the updater and saves the grid layout, then set new SQL and open the dataset; a table gets
 * a new updater, while a query is shown read-only. The SQL monitor writes to the same log and has
 * to be detached before the form goes.
 */
#include "grid/FBTaSeeUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbMonitor.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTableUpdate.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFibMeta.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmControls.h"
#include "gui/kmEventHook.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmSqlEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

QString seeTime(const QDateTime& At) { return At.toString(QStringLiteral("hh:mm:ss")); }

// Adds the duration to midnight and formats it as a time of day: 3723004 ms gives 01:02:03.004. A
// run of 24 hours or more starts again from zero.
QString seeElapsed(qint64 Ms)
{
    return QTime(0, 0).addMSecs(int(Ms)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

} // namespace

TFBtaSeeForm::TFBtaSeeForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("FBtaSeeForm"));
    // Closing deletes the form, so the destructor is where the monitor is detached and the layout
    // of an open table is saved.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("(KM) - Просмотр данных Firebird"));
    TransAction = new TFbTransaction(nullptr, this);
    TransAction->setParams(true, false, false);
    Table = new TFbDataSet(TransAction, this);
    Table->setObjectName(QStringLiteral("Table"));
    Query = new TFbQuery(TransAction, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QGridLayout;
    FileEdit = new QComboBox(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    FileEdit->setEditable(true);
    FileEdit->setMinimumWidth(220);
    auto button = [this](const QString& Caption) {
        auto* b = new QPushButton(Caption, this);
        // The caption doubles as the object name, so changing a caption also changes the name by
        // which the button can be looked up.
        b->setObjectName(Caption);
        return b;
    };
    BtnOpenTable = button(QStringLiteral("Open Table"));
    SpeedButtonSQL = button(QStringLiteral("Exec SQL"));
    SpeedButton3 = button(QStringLiteral("Open Query"));
    SpeedButton1 = button(QStringLiteral("Fetch ALL"));
    BtnCommit = button(QStringLiteral("Commit"));
    BtnRollback = button(QStringLiteral("Rollback"));
    CheckSQLMonitor = new QCheckBox(QStringLiteral("Включить sql-мониторинг"), this);
    CheckBlobs = new QCheckBox(QStringLiteral("Отображать содержимое BLOB-полей"), this);
    EditFilter = new QLineEdit(this);
    EditRecno = new QLineEdit(this);
    BtnFilter = new QPushButton(QStringLiteral("Go"), this);
    BtnRecno = new QPushButton(QStringLiteral("Go"), this);
    top->addWidget(FileEdit, 0, 0, 1, 2);
    top->addWidget(BtnOpenTable, 0, 2);
    top->addWidget(SpeedButtonSQL, 0, 3);
    top->addWidget(SpeedButton3, 0, 4);
    top->addWidget(SpeedButton1, 0, 5);
    top->addWidget(BtnCommit, 0, 6);
    top->addWidget(BtnRollback, 0, 7);
    top->addWidget(new QLabel(QStringLiteral("Фильтр:"), this), 1, 0);
    top->addWidget(EditFilter, 1, 1, 1, 2);
    top->addWidget(BtnFilter, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Перейти на строку №:"), this), 1, 4);
    top->addWidget(EditRecno, 1, 5);
    top->addWidget(BtnRecno, 1, 6);
    top->addWidget(CheckSQLMonitor, 2, 0, 1, 3);
    top->addWidget(CheckBlobs, 2, 3, 1, 5);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    Memo = new TSqlEdit(split);
    Memo->setObjectName(QStringLiteral("Memo"));
    Pages = new QTabWidget(split);
    DBGrid = new TkmDBGrid(Pages);
    // SpeedButton3Click shows free queries in this grid as well, so the setting holds for their
    // columns too.
    DBGrid->SetFieldCaptions(false); // the table's own names
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->SetDataSet(Table);
    MemoLOG = new QPlainTextEdit(Pages);
    MemoLOG->setObjectName(QStringLiteral("MemoLOG"));
    MemoLOG->setReadOnly(true);
    Pages->addTab(DBGrid, QStringLiteral("Таблица"));
    Pages->addTab(MemoLOG, QStringLiteral("Лог"));
    split->addWidget(Memo);
    split->addWidget(Pages);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    auto* status = new QHBoxLayout;
    StatusLabelRec = new QLabel(this);
    StatusLabel = new QLabel(this);
    ProgressPanel = new QLabel(this);
    // One hook serves the three labels, so a double click on whichever of them switches the
    // messages.
    auto* dblClicks = new TEventHook(this, QEvent::MouseButtonDblClick, [this] { StatusLabelRecDblClick(); }, true);
    for (QLabel* l : {StatusLabelRec, StatusLabel, ProgressPanel}) {
        l->setToolTip(QStringLiteral("Двойной клик - отключить / включить"));
        l->setFrameShape(QFrame::StyledPanel);
        l->installEventFilter(dblClicks);
        status->addWidget(l, l == StatusLabel ? 1 : 0);
    }
    StatusLabelRec->setMinimumWidth(120);
    ProgressPanel->setMinimumWidth(120);
    layout->addLayout(status);
    resize(900, 600);
    kmFormSaver1 = new TkmFormSaver(this);
    kmFormSaver1->SetDefaultSize(true);

    connect(BtnOpenTable, &QPushButton::clicked, this, [this] { OpenTable(); });
    connect(SpeedButtonSQL, &QPushButton::clicked, this, [this] { SpeedButtonSQLClick(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(BtnCommit, &QPushButton::clicked, this, [this] { BtnCommitClick(true); });
    connect(BtnRollback, &QPushButton::clicked, this, [this] { BtnCommitClick(false); });
    connect(BtnFilter, &QPushButton::clicked, this, [this] { BtnFilterClick(); });
    connect(BtnRecno, &QPushButton::clicked, this, [this] { BtnRecnoClick(); });
    // Enter in either edit while the dataset is open.
    connect(EditFilter, &QLineEdit::returnPressed, this, [this] {
        if (Table->Active())
            BtnFilterClick();
    });
    connect(EditRecno, &QLineEdit::returnPressed, this, [this] {
        // BtnRecnoClick warns about an empty box before it looks at the dataset; testing here
        // first keeps Enter silent while nothing is open.
        if (Table->Active())
            BtnRecnoClick();
    });
    connect(CheckBlobs, &QCheckBox::clicked, this, [this] { CheckBlobsClick(); });
    connect(CheckSQLMonitor, &QCheckBox::clicked, this, [this] { CheckSQLMonitorClick(); });
    connect(Table, &TDataSet::stateChanged, this, [this] { updateRecNo(); });
    // Stands last because it uses Pages and, through SetDatabase, FileEdit, which must exist by
    // then.
    FormCreate();
}

// Detaches the monitor first, so statements that closing the table may cause are no longer
// reported to a form on its way out. The table is closed here, while the grid and its saver still
// exist, so that the layout can be saved.
TFBtaSeeForm::~TFBtaSeeForm()
{
    if (m_monitor)
        FbMonitor::Detach(m_monitor);
    if (Table->Active())
        closeTable();
}

void TFBtaSeeForm::FormCreate()
{
    AdjustMDIChildStyle(this);
    // A database already set is kept. If no data module interface is found, the table list stays
    // empty until SetDatabase is called.
    if (!TransAction->database()) {
        if (IDMFibInterface* dm = FindDMFibInterface())
            SetDatabase(dm->GetFibDB());
    }
    Pages->setCurrentIndex(0);
}

void TFBtaSeeForm::SetDatabase(TFbDatabase* Database)
{
    TransAction->setDatabase(Database);
    FileEdit->clear();
    // Table names are read over an open connection; with a null or unconnected database the list
    // is just left empty.
    if (Database && Database->connected())
        FileEdit->addItems(FibGetTableNames(Database, true));
    // Adding items to an empty combo box selects the first one; without this a click on "Open
    // Table" would open a table nobody chose.
    FileEdit->setCurrentIndex(-1);
}

void TFBtaSeeForm::log(const QString& Text) { MemoLOG->appendPlainText(Text); }

// Runs on each state change of the dataset and after the moves and fetches made here. While
// messages are off it leaves the label blank, as StatusLabelRecDblClick cleared it.
void TFBtaSeeForm::updateRecNo()
{
    if (!m_messagesOn)
        return;
    StatusLabelRec->setText(Table->Active() ? QString::number(Table->RecNo()) + QStringLiteral(" / ")
                                                  + QString::number(Table->RecordCount())
                                            : QString());
}

void TFBtaSeeForm::TableBeforeClose()
{
    // The saver is on only after OpenTable, so the layout of a query is not stored. Switching it
    // off after saving keeps the next dataset's columns from being saved under this table's name.
    if (DBGrid->SaverEnabled()) {
        DBGrid->Saver()->SaveGrid();
        DBGrid->SetSaverEnabled(false);
    }
}

void TFBtaSeeForm::closeTable()
{
    // Goes first, even when the dataset is already closed, so that no updater made for the old
    // table is left when other SQL is loaded into Table.
    m_updater.reset();
    if (!Table->Active())
        return;
    // The layout is saved while the dataset is still open, as its columns come from it.
    TableBeforeClose();
    Table->Close();
}

void TFBtaSeeForm::OpenTable()
{
    const QString T = UnquoteString(FileEdit->currentText()).trimmed();
    if (T.isEmpty()) {
        CreateHintW(QStringLiteral("Не указана таблица"));
        return;
    }
    closeTable();
    // The name entered becomes part of the statement: GOODS gives "SELECT * from GOODS A".
    Table->SetSQL(QStringLiteral("SELECT * from ") + T + QStringLiteral(" A"));
    // Switches off a filter left from the previous dataset, which could name fields this table
    // does not have.
    Table->SetFiltered(false);
    Table->Open();
    m_updater = std::make_unique<TFbTableUpdater>(Table, T);
    // Without a primary key a changed row cannot be told from the others for the update, so
    // editing is blocked.
    DBGrid->SetReadOnly(!m_updater->HasKey());
    if (!m_updater->HasKey())
        CreateHintW(QStringLiteral("У таблицы ") + T
                    + QStringLiteral(" нет первичного ключа: изменения в ней не сохраняются, таблица открыта только для просмотра"));
    // The variant must be set before the saver is switched on and the layout restored, because it
    // makes the stored layout belong to this table.
    DBGrid->Saver()->SetThVariant(T);
    DBGrid->SetSaverEnabled(true);
    DBGrid->Saver()->RestoreGrid();
    updateRecNo();
}

void TFBtaSeeForm::SpeedButtonSQLClick()
{
    if (Memo->toPlainText().trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Нет Текста SQL"));
        return;
    }
    const QDateTime start = QDateTime::currentDateTime();
    // The clock time is for the log lines; the duration comes from this timer, so a clock change
    // during a long statement does not distort it.
    QElapsedTimer timer;
    timer.start();
    log(QStringLiteral("ExecSQL: cтарт: ") + seeTime(start));
    Query->close();
    // The statement runs in the shared transaction and nothing here commits it: its changes wait
    // for the Commit or Rollback button. If it throws, the log keeps the start line without a
    // finish line.
    TransAction->ensureStarted();
    Query->setSQL(Memo->toPlainText());
    Query->execute();
    Query->close();
    log(QStringLiteral("ExecSQL: финиш: ") + seeTime(QDateTime::currentDateTime()) + QStringLiteral(",  выполнено за: ")
        + seeElapsed(timer.elapsed()));
    CreateHintI(QStringLiteral("Запрос выполнен"));
}

void TFBtaSeeForm::SpeedButton3Click()
{
    if (Memo->toPlainText().isEmpty()) {
        CreateHintW(QStringLiteral("Нет Текста SQL"));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    log(QStringLiteral("OpenQuery: cтарт: ") + seeTime(QDateTime::currentDateTime()));
    // Also drops the updater of a table opened before, so edits are no longer tied to that table.
    closeTable();
    Table->SetSQL(Memo->toPlainText());
    DBGrid->Saver()->SetThVariant(FileEdit->currentText());
    Table->SetFiltered(false);
    Table->Open();
    // A query has no table to write to.
    DBGrid->SetReadOnly(true);
    updateRecNo();
    log(QStringLiteral("OpenQuery: финиш: ") + seeTime(QDateTime::currentDateTime())
        + QStringLiteral(",  выполнено за: ") + seeElapsed(timer.elapsed()));
}

void TFBtaSeeForm::SpeedButton1Click()
{
    QElapsedTimer timer;
    timer.start();
    log(QStringLiteral("Fetch: cтарт: ") + seeTime(QDateTime::currentDateTime()));
    // The state is tested again before each portion, so the loop ends when the rows run out or the
    // dataset is closed. With no open dataset nothing is fetched, but both log lines are still
    // written.
    while (Table->Active() && Table->CanFetchMore()) {
        Table->FetchMoreRows(16);
        updateRecNo();
    }
    log(QStringLiteral("Fetch: финиш: ") + seeTime(QDateTime::currentDateTime()) + QStringLiteral(",  выполнено за: ")
        + seeElapsed(timer.elapsed()));
}

void TFBtaSeeForm::BtnCommitClick(bool Commit)
{
    // Answers with a hint when there is nothing to end, so commit and rollback are called only on
    // a started transaction.
    if (!TransAction->inTransaction()) {
        CreateHintW(QStringLiteral("Трансакция не была открыта"));
        return;
    }
    if (Commit) {
        TransAction->commit();
        CreateHintI(QStringLiteral("Трансакция подтверждена"));
    } else {
        TransAction->rollback();
        CreateHintI(QStringLiteral("Трансакция отменена"));
    }
}

void TFBtaSeeForm::BtnFilterClick()
{
    if (!Table->Active())
        return;
    // The new text is set before the filter is switched on, so that a filter that was off does not
    // first run with its old text.
    Table->SetFilter(EditFilter->text());
    Table->SetFiltered(true);
    updateRecNo();
}

void TFBtaSeeForm::BtnRecnoClick()
{
    if (EditRecno->text().isEmpty()) {
        CreateHintW(QStringLiteral("Укажите № строки"));
        return;
    }
    if (!Table->Active())
        return;
    try {
        // toInt gives 0 for text that is no number. If the dataset rejects the number with an
        // exception, the user sees it as a hint and the form goes on.
        Table->SetRecNo(EditRecno->text().trimmed().toInt());
        updateRecNo();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void TFBtaSeeForm::CheckBlobsClick() { SetDataSetBlobDisplayFull(Table, CheckBlobs->isChecked()); }

void TFBtaSeeForm::CheckSQLMonitorClick()
{
    // m_monitor is 0 while nothing is attached; testing it together with the box prevents a second
    // attachment, which would log each statement twice.
    if (CheckSQLMonitor->isChecked() && !m_monitor) {
        QPointer<TFBtaSeeForm> self(this);
        m_monitor = FbMonitor::Attach([self](const QDateTime& When, const QString& Text) {
            // Statements may be reported from another thread, but widgets may be used only in
            // their own. Such a report is therefore queued to the form's thread, with the time and
            // text copied into the call.
            if (QThread::currentThread() == self->thread())
                self->FIBSQLMonitorSQL(When, Text);
            else
                QMetaObject::invokeMethod(self, [self, When, Text] {
                    // The form may have been closed between queuing and running the call, in which
                    // case the QPointer is null.
                    if (self)
                        self->FIBSQLMonitorSQL(When, Text);
                }, Qt::QueuedConnection);
        });
    } else if (!CheckSQLMonitor->isChecked() && m_monitor) {
        FbMonitor::Detach(m_monitor);
        // Lets the next tick of the box attach again and keeps the destructor from detaching a
        // second time.
        m_monitor = 0;
    }
}

void TFBtaSeeForm::FIBSQLMonitorSQL(const QDateTime& When, const QString& Text)
{
    log(QStringLiteral("time = ") + DateTimeToStr(When));
    log(Text);
}

void TFBtaSeeForm::StatusLabelRecDblClick()
{
    m_messagesOn = !m_messagesOn;
    if (!m_messagesOn) {
        StatusLabelRec->clear();
        StatusLabel->clear();
    }
    // Does nothing when messages were just switched off; when they were switched on it fills in
    // the record position at once instead of waiting for the next change.
    updateRecNo();
    CreateHint(m_messagesOn ? QStringLiteral("Сообщения активизированы") : QStringLiteral("Сообщения отключены!"));
}
