/*
 * Runs a form that works on one dataset at a time out of four: ThisTable, Query, CDS and Dbf1. The
 * alias box and the file edit say what to open, OpenTable picks the dataset by extension, and
 * SpeedButton3Click opens the SQL text of Memo in Query. In both cases the previous datasets are
 * closed first, Show ties the new one to the grid, and Open comes last. FShown links the parts:
 * the filter, the row jump and the row counter work on it, and BeforeClose uses it to decide whose
 * grid layout to save. BeforeClose must run ahead of Close, because it does nothing for a dataset
 * that is already inactive.
 */
#include "grid/MyTaSeeUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmBDE.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmControls.h"
#include "gui/kmEventHook.h"
#include "gui/kmFormSaver.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/MainOstPriceUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Trims before the quotes come off, then takes what follows the last dot in upper case, so that
// case does not matter to the comparisons: Orders.dbf gives DBF, a.b.cds gives CDS. A name without
// a dot gives an empty text, which sends OpenTable to ThisTable.
QString myTaSeeExt(const QString& FileName) { return QFileInfo(UnquoteString(FileName.trimmed())).suffix().toUpper(); }

} // namespace

TMytaSee::TMytaSee(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("MytaSee"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("(KM) - Редактор таблиц в среде BDE"));
    ThisTable = new TTable(this);
    ThisTable->setObjectName(QStringLiteral("ThisTable"));
    Query = new TLocalQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    CDS = new TClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));
    Dbf1 = new TDbf(this);
    Dbf1->setObjectName(QStringLiteral("Dbf1"));
    Dbf1->SetTableLevel(7);
    // The four datasets get the same hooks, so whichever one opens has the BLOB option applied. A
    // row change in one of them refreshes the counter, which is computed from FShown and not from
    // the sender.
    for (TDataSet* d : {static_cast<TDataSet*>(ThisTable), static_cast<TDataSet*>(Query), static_cast<TDataSet*>(CDS),
                        static_cast<TDataSet*>(Dbf1)}) {
        d->AfterOpen = [this](TDataSet* ds) { AfterOpen(ds); };
        connect(d, &TDataSet::currentRowChanged, this, [this] { UpdateRecNo(); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QGridLayout;
    EditAlias = new QComboBox(this);
    EditAlias->setObjectName(QStringLiteral("EditAlias"));
    EditAlias->setEditable(true);
    EditAlias->setMinimumWidth(180);
    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    BtnBrowse = new QToolButton(this);
    BtnBrowse->setText(QStringLiteral("..."));
    LabExists = new QLabel(QStringLiteral("???"), this);
    LabExists->setObjectName(QStringLiteral("LabExists"));
    auto button = [this](const QString& Caption, const char* Name) {
        auto* b = new QPushButton(Caption, this);
        b->setObjectName(QLatin1String(Name));
        return b;
    };
    SpeedButton2 = button(QStringLiteral("Flush"), "SpeedButton2");
    SpeedButtonSQL = button(QStringLiteral("SQL"), "SpeedButtonSQL");
    BtnOpenTable = button(QStringLiteral("Open Table"), "BtnOpenTable");
    SpeedButton3 = button(QStringLiteral("Open Query"), "SpeedButton3");
    BtnList = button(QStringLiteral("Словарь"), "BtnList");
    BtnList->setToolTip(QStringLiteral("Список таблиц, полей, индексов"));
    CheckLifeQuery = new QCheckBox(QStringLiteral("Запрос редактируемый"), this);
    CheckUseTDBF = new QCheckBox(QStringLiteral("Встроенный DBF"), this);
    CheckUseTDBF->setToolTip(QStringLiteral("Для DBF-файла использовать встроенный драйвер"));
    CheckBlobs = new QCheckBox(QStringLiteral("Отображать содержимое BLOB-полей"), this);
    EditFilter = new QLineEdit(this);
    EditRecno = new QLineEdit(this);
    BtnFilter = button(QStringLiteral("Go"), "BtnFilter");
    BtnRecno = button(QStringLiteral("Go"), "BtnRecno");
    top->addWidget(new QLabel(QStringLiteral("Системная рабочая область (BDE):"), this), 0, 0);
    top->addWidget(EditAlias, 0, 1);
    top->addWidget(FileEdit, 0, 2, 1, 3);
    top->addWidget(BtnBrowse, 0, 5);
    top->addWidget(LabExists, 0, 6);
    top->addWidget(BtnOpenTable, 1, 0);
    top->addWidget(SpeedButton3, 1, 1);
    top->addWidget(SpeedButtonSQL, 1, 2);
    top->addWidget(SpeedButton2, 1, 3);
    top->addWidget(BtnList, 1, 4);
    top->addWidget(CheckLifeQuery, 2, 0);
    top->addWidget(CheckUseTDBF, 2, 1);
    top->addWidget(CheckBlobs, 2, 2, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Фильтр:"), this), 3, 0);
    top->addWidget(EditFilter, 3, 1, 1, 2);
    top->addWidget(BtnFilter, 3, 3);
    top->addWidget(new QLabel(QStringLiteral("Перейти на строку №:"), this), 3, 4);
    top->addWidget(EditRecno, 3, 5);
    top->addWidget(BtnRecno, 3, 6);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    Memo = new QPlainTextEdit(split);
    Memo->setObjectName(QStringLiteral("Memo"));
    DBGrid = new TkmDBGrid(split);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    split->addWidget(Memo);
    split->addWidget(DBGrid);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    layout->addWidget(split, 1);

    auto* status = new QHBoxLayout;
    StatusLabelRec = new QLabel(this);
    StatusLabel = new QLabel(this);
    ProgressPanel = new QLabel(this);
    Gauge1 = new QProgressBar(this);
    Gauge1->setMaximumWidth(160);
    Gauge1->setValue(0);
    // One filter serves the three labels. It is asked before the label itself, which matters after
    // StatusLabelRecDblClick has disabled them: a disabled widget drops mouse events in its own
    // handler, and the double click is what switches the messages on again.
    auto* dblClicks = new TEventHook(this, QEvent::MouseButtonDblClick, [this] { StatusLabelRecDblClick(); }, true);
    for (QLabel* l : {StatusLabelRec, StatusLabel, ProgressPanel}) {
        l->setToolTip(QStringLiteral("Двойной клик - отключить / включить"));
        l->setFrameShape(QFrame::StyledPanel);
        l->installEventFilter(dblClicks);
        status->addWidget(l, l == StatusLabel ? 1 : 0);
    }
    StatusLabelRec->setMinimumWidth(120);
    ProgressPanel->setMinimumWidth(120);
    status->addWidget(Gauge1);
    layout->addLayout(status);
    resize(900, 600);
    (new TkmFormSaver(this))->SetDefaultSize(true);

    // The box is editable, so this fires on typed characters as well as on a choice from the list;
    // the first keystroke already closes the open datasets.
    connect(EditAlias, &QComboBox::currentTextChanged, this, [this] { EditAliasChange(); });
    connect(FileEdit, &QLineEdit::textChanged, this, [this] { CheckLabExists(); });
    // The dialog starts in the alias's folder, or in Qt's default place when AliasFolder is empty.
    // Cancel returns an empty name and leaves the edit as it was; a chosen name goes through
    // textChanged and so updates LabExists.
    connect(BtnBrowse, &QToolButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), AliasFolder(),
                                                          QStringLiteral("Все файлы (*.*);;DB (*.db);;DBF (*.dbf);;CDS (*.cds)"));
        if (!name.isEmpty())
            FileEdit->setText(name);
    });
    connect(BtnOpenTable, &QPushButton::clicked, this, [this] { OpenTable(); });
    connect(SpeedButtonSQL, &QPushButton::clicked, this, [this] { SpeedButtonSQLClick(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(BtnList, &QPushButton::clicked, this, [this] { btnListClick(); });
    connect(CheckLifeQuery, &QCheckBox::clicked, this, [this] { CheckLifeQueryClick(); });
    // The click handler deals with Query only. The box itself is read in OpenTable, so a table
    // already on show keeps its dataset until the next open.
    connect(CheckUseTDBF, &QCheckBox::clicked, this, [this] { CheckLifeQueryClick(); });
    connect(BtnFilter, &QPushButton::clicked, this, [this] { BtnFilterClick(); });
    connect(BtnRecno, &QPushButton::clicked, this, [this] { BtnRecnoClick(); });
    // Enter in either edit while the shown dataset is open.
    connect(EditFilter, &QLineEdit::returnPressed, this, [this] {
        if (Shown() && Shown()->Active())
            BtnFilterClick();
    });
    connect(EditRecno, &QLineEdit::returnPressed, this, [this] {
        if (Shown() && Shown()->Active())
            BtnRecnoClick();
    });

    // FormCreate
    AdjustMDIChildStyle(this);
    {
        // Filling an empty combo box selects its first item and would run EditAliasChange for an
        // alias nobody chose. The signals stay blocked until the index is back at -1, and
        // CheckLabExists is then called by hand.
        const QSignalBlocker block(EditAlias);
        EditAlias->addItems(TSession::Default()->AliasNames());
        EditAlias->setCurrentIndex(-1);
    }
    CheckLabExists();
}

TMytaSee::~TMytaSee()
{
    // The edits commit their texts when they lose the focus while the window goes.
    EditAlias->disconnect(this);
    FileEdit->disconnect(this);
    // The datasets are children made before the splitter that holds the grid, so they are
    // destroyed ahead of it. Detaching here keeps the grid from holding a pointer to a deleted
    // dataset.
    DBGrid->SetDataSet(nullptr);
}

// Closing does not reset this pointer: after CloseAll it still names the last dataset given to
// Show. Callers therefore test Active() as well as null.
TDataSet* TMytaSee::Shown() const { return FShown; }

bool TMytaSee::IsCDS(const QString& FileName) { return myTaSeeExt(FileName) == QStringLiteral("CDS"); }

bool TMytaSee::IsDBF(const QString& FileName) { return myTaSeeExt(FileName) == QStringLiteral("DBF"); }

// Gives an empty text when the alias is blank or unknown to the session, and asks for the path
// only after that check. Half-typed aliases are normal here because the box is editable.
QString TMytaSee::AliasFolder() const
{
    const QString alias = EditAlias->currentText().trimmed();
    if (alias.isEmpty() || !TSession::Default()->IsAlias(alias))
        return QString();
    return UnquoteString(GetAliasPath(alias));
}

// Called ahead of each Close in this form; a dataset that is inactive or not on show passes
// through untouched. Switching the saver off after saving means a second call, as when OpenTable
// closes twice, does not write the layout again. OpenTable switches it back on.
void TMytaSee::BeforeClose(TDataSet* DataSet)
{
    if (!DataSet->Active() || DataSet != FShown)
        return;
    if (DBGrid->SaverEnabled()) {
        DBGrid->Saver()->SaveGrid();
        DBGrid->SetSaverEnabled(false);
    }
}

// The box is read at the moment of opening, so ticking it with a table on show takes effect at the
// next open.
void TMytaSee::AfterOpen(TDataSet* DataSet)
{
    if (CheckBlobs->isChecked())
        SetDataSetBlobDisplayFull(DataSet, true);
}

void TMytaSee::CloseAll()
{
    for (TDataSet* d : {static_cast<TDataSet*>(ThisTable), static_cast<TDataSet*>(Query), static_cast<TDataSet*>(CDS),
                        static_cast<TDataSet*>(Dbf1)}) {
        BeforeClose(d);
        d->Close();
    }
}

// Must run again whenever FRequestLive changes, since the grid's read-only state is derived from
// it here. A query is editable only when a live result was requested; the other three datasets
// make the grid writable.
void TMytaSee::Show(TDataSet* DataSet)
{
    FShown = DataSet;
    DBGrid->SetDataSet(DataSet);
    DBGrid->SetReadOnly(DataSet == Query && !FRequestLive);
}

// Shows position and total, such as 12 / 340, and an empty text when nothing is open. With
// messages off it returns before touching the label, which StatusLabelRecDblClick has cleared.
void TMytaSee::UpdateRecNo()
{
    if (!FMessagesOn)
        return;
    StatusLabelRec->setText(FShown && FShown->Active() ? QString::number(FShown->RecNo()) + QStringLiteral(" / ") +
                                                             QString::number(FShown->RecordCount())
                                                       : QString());
}

// Closes the datasets before their database name changes. A text that is not an alias, for example
// one still being typed, leaves the last valid name in ThisTable and Query, and only the existence
// label reacts to it.
void TMytaSee::EditAliasChange()
{
    CloseAll();
    const QString alias = EditAlias->currentText().trimmed();
    if (!alias.isEmpty() && TSession::Default()->IsAlias(alias)) {
        ThisTable->SetDatabaseName(alias);
        Query->SetDatabaseName(alias);
    }
    CheckLabExists();
}

// Runs on every change of the file edit, so a failing lookup has to end as a red mark and not as
// an error box at each keystroke. An empty name is not looked up at all.
void TMytaSee::CheckLabExists()
{
    bool exists = false;
    const QString name = UnquoteString(FileEdit->text().trimmed());
    if (!name.isEmpty()) {
        try {
            exists = BDETableExists(name, EditAlias->currentText().trimmed());
        } catch (const std::exception&) {
            // An unknown alias or a bad name: the table is not there.
            exists = false;
        }
    }
    LabExists->setText(exists ? QStringLiteral("Ok!") : QStringLiteral("??"));
    LabExists->setStyleSheet(exists ? QStringLiteral("color: green") : QStringLiteral("color: red"));
}

// Chooses the dataset by extension: orders.cds goes to CDS, orders.dbf to Dbf1 when the built-in
// driver is ticked and otherwise to ThisTable, as does orders.db. EditAliasChange is called first
// so that the database name matches the box. The name and the dataset are settled before Show and
// Open; the saver follows once the columns of the opened table exist.
void TMytaSee::OpenTable()
{
    EditAliasChange();
    CloseAll();
    const QString text = UnquoteString(FileEdit->text().trimmed());
    TDataSet* shown = nullptr;
    QString variant;
    if (IsCDS(text)) {
        CDS->SetFileName(text);
        shown = CDS;
        variant = QFileInfo(text).fileName();
    } else if (IsDBF(text) && CheckUseTDBF->isChecked()) {
        // A bare name is a file of the alias's folder.
        Dbf1->SetFilePath(QFileInfo(text).isAbsolute() ? QString() : AliasFolder());
        Dbf1->SetTableName(text);
        shown = Dbf1;
        variant = text;
    } else {
        ThisTable->SetTableName(text);
        shown = ThisTable;
        variant = QFileInfo(text).fileName();
    }
    Show(shown);
    // The dataset objects are reused from table to table, so a filter left by BtnFilterClick is
    // switched off before another table opens under it.
    shown->SetFiltered(false);
    shown->Open();
    // The same saver served the previous table. It is given the new variant first, then enabled,
    // and only then asked to restore.
    DBGrid->Saver()->SetThVariant(variant);
    DBGrid->SetSaverEnabled(true);
    DBGrid->Saver()->RestoreGrid();
    UpdateRecNo();
}

// For statements that return no rows: the grid and FShown are left alone. The success hint is
// reached only if ExecSQL returns without throwing.
void TMytaSee::SpeedButtonSQLClick()
{
    Query->SetSQL(Memo->toPlainText());
    Query->ExecSQL();
    CreateHintI(QStringLiteral("Операция выполнена успешно"));
}

// Closes the three table datasets, then Query, and puts the new SQL in while Query is closed.
// Blank text is turned away before anything closes. Unlike OpenTable, it does not enable the
// saver, so the columns of a query result do not overwrite the layout of the table shown before.
void TMytaSee::SpeedButton3Click()
{
    if (Memo->toPlainText().trimmed().isEmpty()) {
        CreateHintE(QStringLiteral("Нет Текста SQL"));
        return;
    }
    for (TDataSet* d : {static_cast<TDataSet*>(ThisTable), static_cast<TDataSet*>(CDS), static_cast<TDataSet*>(Dbf1)}) {
        BeforeClose(d);
        d->Close();
    }
    BeforeClose(Query);
    Query->Close();
    Show(Query);
    Query->SetSQL(Memo->toPlainText());
    Query->SetFiltered(false);
    Query->Open();
    UpdateRecNo();
}

// FRequestLive is changed while Query is closed, and Show comes before Open so that the grid's
// read-only state follows the new value. An open query is run again with the SQL it already holds,
// not with the present text of Memo.
void TMytaSee::CheckLifeQueryClick()
{
    const bool wasOpen = Query->Active();
    BeforeClose(Query);
    Query->Close();
    FRequestLive = CheckLifeQuery->isChecked();
    if (wasOpen) {
        Show(Query);
        Query->Open();
    }
}

// An open query is copied while still active, and the name returned goes into the file edit, so
// the OpenTable at the end shows the copy. With a table open the buffers are flushed and the same
// table is opened again.
void TMytaSee::SpeedButton2Click()
{
    if (Query->Active()) {
        FileEdit->setText(BDEBatchMoveToTMP(Query, QString(), false));
    } else if (ThisTable->Active()) {
        BDEFlush(nullptr);
    }
    CloseAll();
    OpenTable();
}

// The old filter is off while its text changes, and goes on again only for a non-empty text, so
// clearing the edit shows the whole table. The counter is refreshed because the filter can change
// the record total.
void TMytaSee::BtnFilterClick()
{
    if (!FShown || !FShown->Active())
        return;
    FShown->SetFiltered(false);
    FShown->SetFilter(EditFilter->text());
    FShown->SetFiltered(!EditFilter->text().isEmpty());
    UpdateRecNo();
}

// Text that is not a number becomes 0 through toInt and goes to SetRecNo like other values; an
// exception raised there is shown as a hint and does not leave the slot.
void TMytaSee::BtnRecnoClick()
{
    if (EditRecno->text().isEmpty()) {
        CreateHintW(QStringLiteral("Укажите № строки"));
        return;
    }
    if (!FShown || !FShown->Active())
        return;
    try {
        FShown->SetRecNo(EditRecno->text().trimmed().toInt());
        UpdateRecNo();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// Each call makes another window owned by this form, and FDictionary follows the latest; being a
// QPointer it turns null when that window is deleted. The Qt::Window flag makes the child a window
// of its own instead of a part of this form.
void TMytaSee::btnListClick()
{
    const QString alias = EditAlias->currentText().trimmed();
    if (alias.isEmpty()) {
        kmMessage(QStringLiteral("Не указан рабочий алиас"), QStringLiteral("!"));
        return;
    }
    if (!TSession::Default()->IsAlias(alias)) {
        kmMessage(QStringLiteral("Такой алиас не существует"), QStringLiteral("!"));
        return;
    }
    FDictionary = new TMakeDDForm(this);
    FDictionary->setWindowFlag(Qt::Window);
    FDictionary->EditAlias->setEditText(alias);
    FDictionary->EditAliasChange();
    FDictionary->show();
}

// The flag is flipped first because UpdateRecNo depends on it: after switching on, that call fills
// the counter again, after switching off it does nothing and the label stays clear.
void TMytaSee::StatusLabelRecDblClick()
{
    FMessagesOn = !FMessagesOn;
    for (QWidget* w : {static_cast<QWidget*>(StatusLabelRec), static_cast<QWidget*>(StatusLabel),
                       static_cast<QWidget*>(ProgressPanel), static_cast<QWidget*>(Gauge1)})
        w->setEnabled(FMessagesOn);
    if (!FMessagesOn) {
        StatusLabelRec->clear();
        StatusLabel->clear();
    }
    UpdateRecNo();
    kmMessage(FMessagesOn ? QStringLiteral("Сообщения активизированы") : QStringLiteral("Сообщения отключены!"),
              QStringLiteral("!"));
}
