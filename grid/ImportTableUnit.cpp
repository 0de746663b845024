/*
 * Drives an import from choosing a file to committing its rows. BitBtn1Click has the file read
 * into a temporary table, opens it as taFrom and fills taFields with one mapping row per source
 * field; the user or BtnCopyFieldsClick then names the destination fields. BtnGoClick gathers the
 * mapping and options into parameters and hands them to TImportTableRun, which writes through
 * trWrite. If that transaction is still open afterwards, the commit and rollback buttons become
 * enabled, and their enabled state serves the other methods as the sign of an undecided import.
 */
#include "grid/ImportTableUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/ImportTableRun.h"
#include "dbkit/kmBDE.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFibMeta.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmFormSaver.h"
#include "gui/kmMessageUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString ImportSection = QStringLiteral("TImportTableForm");

} // namespace

TImportTableForm::TImportTableForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ImportTableForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Импорт данных из внешних источников"));
    taFrom = new TTable(this);
    taFrom->SetFilterOptions(foCaseInsensitive);
    // Whenever the source becomes inactive, whoever closed it, its temporary table is deleted, so
    // a plain Close is enough to clean up.
    connect(taFrom, &TDataSet::stateChanged, this, [this] {
        if (!taFrom->Active())
            taFromAfterClose();
    });
    // Only the structure is defined here. The dataset stays inactive until BitBtn1Click creates
    // it, which is why the methods that walk the mapping check Active first.
    taFields = new TClientDataSet(this);
    taFields->AddField(QStringLiteral("FromName"), ftString, 200);
    taFields->AddField(QStringLiteral("ToName"), ftString, 200);
    trWrite = new TFbTransaction(nullptr, this);
    trWrite->setParams(true, false, false);
    // The destructor neither commits nor rolls back, so this default action is what applies to an
    // import still undecided when the window goes away.
    trWrite->setDefaultAction(TFbTransactionAction::Commit);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    EditTableName = new QComboBox(this);
    EditTableName->setEditable(true);
    EditTableName->setMinimumWidth(240);
    CheckClearBefore = new QCheckBox(QStringLiteral("Очистить перед записью"), this);
    CheckAutoCommit = new QCheckBox(QStringLiteral("Сохранять изменения после каждых"), this);
    EditFlushRECCount = new QSpinBox(this);
    EditFlushRECCount->setRange(0, 100000000);
    LabelRecords = new QLabel(QStringLiteral("записей"), this);
    auto button = [this](const QString& Caption, const QString& Hint) {
        auto* b = new QPushButton(Caption, this);
        b->setToolTip(Hint);
        return b;
    };
    BitBtn1 = button(QStringLiteral("Из файла.."), QStringLiteral("Открыть импортируемый файл"));
    BtnCopyFields = button(QStringLiteral(">>"), QStringLiteral("Скопировать все поля вправо"));
    btnClear = button(QStringLiteral("X"), QStringLiteral("Очистить колонку \"копировать в поле\""));
    BtnGo = button(QStringLiteral("Старт"), QStringLiteral("Начать перенос данных"));
    BtnCommitALL = button(QStringLiteral("Commit"), QStringLiteral("Подтвердить все изменения"));
    BtnRollbackALL = button(QStringLiteral("Откат"), QStringLiteral("Откатить все изменения"));
    // Both buttons are switched together and are enabled only while a finished run has left its
    // transaction open.
    BtnCommitALL->setEnabled(false);
    BtnRollbackALL->setEnabled(false);
    top->addWidget(BitBtn1, 0, 0);
    top->addWidget(new QLabel(QStringLiteral("Импорт в таблицу :"), this), 0, 1);
    top->addWidget(EditTableName, 0, 2, 1, 2);
    top->addWidget(BtnCopyFields, 0, 4);
    top->addWidget(btnClear, 0, 5);
    top->addWidget(CheckClearBefore, 1, 0, 1, 2);
    top->addWidget(CheckAutoCommit, 1, 2);
    top->addWidget(EditFlushRECCount, 1, 3);
    top->addWidget(LabelRecords, 1, 4);
    top->addWidget(BtnGo, 2, 0);
    top->addWidget(BtnCommitALL, 2, 1);
    top->addWidget(BtnRollbackALL, 2, 2);
    layout->addLayout(top);

    Pages = new QTabWidget(this);
    Grid = new TkmDBGrid(Pages);
    Grid->SetDataSet(taFields);
    Grid->Columns().Clear(); // the two columns of the mapping, made here
    TkmColumn* fromColumn = Grid->Columns().Add();
    fromColumn->SetFieldName(QStringLiteral("FromName"));
    fromColumn->Title().SetCaption(QStringLiteral("Копируемое поле"));
    fromColumn->SetReadOnly(true);
    fromColumn->SetWidth(220);
    TkmColumn* toColumn = Grid->Columns().Add();
    toColumn->SetFieldName(QStringLiteral("ToName"));
    toColumn->Title().SetCaption(QStringLiteral("Копировать в поле"));
    toColumn->SetWidth(220);
    auto* tablePage = new QWidget(Pages);
    auto* tableLayout = new QVBoxLayout(tablePage);
    auto* filterRow = new QHBoxLayout;
    EditFilter = new QLineEdit(tablePage);
    EditFilter->setToolTip(QStringLiteral("Значок '*' - любое вхождение"));
    SpeedButton1 = new QPushButton(QStringLiteral("Фильтр"), tablePage);
    SpeedButton1->setToolTip(QStringLiteral("Применить этот фильтр"));
    filterRow->addWidget(EditFilter, 1);
    filterRow->addWidget(SpeedButton1);
    tableLayout->addLayout(filterRow);
    GridFrom = new TkmDBGrid(tablePage);
    GridFrom->SetFieldCaptions(false); // the table's own names
    GridFrom->SetDataSet(taFrom);
    tableLayout->addWidget(GridFrom, 1);
    LogText = new QPlainTextEdit(Pages);
    LogText->setReadOnly(true);
    // The order of the tabs matters, because other methods select pages by index: 0 for the
    // mapping after a file is opened, 2 for the log after a run.
    Pages->addTab(Grid, QStringLiteral("Поля"));
    Pages->addTab(tablePage, QStringLiteral("Таблица"));
    Pages->addTab(LogText, QStringLiteral("Лог"));
    layout->addWidget(Pages, 1);
    Status = new QLabel(this);
    layout->addWidget(Status);
    resize(760, 520);
    kmFormSaver1 = new TkmFormSaver(this);
    kmFormSaver1->SetDefaultSize(true);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BtnCopyFields, &QPushButton::clicked, this, [this] { BtnCopyFieldsClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(BtnGo, &QPushButton::clicked, this, [this] { BtnGoClick(); });
    connect(BtnCommitALL, &QPushButton::clicked, this, [this] { BtnCommitALLClick(true); });
    connect(BtnRollbackALL, &QPushButton::clicked, this, [this] { BtnCommitALLClick(false); });
    // clicked is not emitted by setChecked, so FormCreate has to call the handler itself after
    // restoring the saved state.
    connect(CheckAutoCommit, &QCheckBox::clicked, this, [this] { CheckAutoCommitClick(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    // The box is editable, so this fires on typing as well as on choosing from the list: each
    // change of the text rereads the field names and empties the mapping.
    connect(EditTableName, &QComboBox::currentTextChanged, this, [this] { EditTableNameChange(); });
    // Runs last, since it fills and switches widgets that must already exist.
    FormCreate();
}

// Closing the source here, while taFrom and the form's methods are still intact, gets the
// temporary table deleted; the three options are then saved for the next window.
TImportTableForm::~TImportTableForm()
{
    // The pending import is left to the transaction's own ending.
    closeSource();
    TAppIniFile& ini = AppIniFile();
    ini.WriteInteger(ImportSection, QStringLiteral("FlushREC"), EditFlushRECCount->value());
    ini.WriteBool(ImportSection, QStringLiteral("AutoCommit"), CheckAutoCommit->isChecked());
    ini.WriteBool(ImportSection, QStringLiteral("clearbefore"), CheckClearBefore->isChecked());
}

void TImportTableForm::FormCreate()
{
    // Without a data module m_db stays null and the destination list stays empty.
    if (IDMFibInterface* dm = FindDMFibInterface())
        SetDatabase(dm->GetFibDB());
    TAppIniFile& ini = AppIniFile();
    EditFlushRECCount->setValue(ini.ReadInteger(ImportSection, QStringLiteral("FlushREC"), 1000));
    CheckAutoCommit->setChecked(ini.ReadBool(ImportSection, QStringLiteral("AutoCommit"), false));
    CheckClearBefore->setChecked(ini.ReadBool(ImportSection, QStringLiteral("clearbefore"), false));
    CheckAutoCommitClick();
    // With no reader registered there is nothing to open files with, so the button is disabled and
    // its hint says why. BitBtn1Click checks again because it can also be called directly.
    if (!Registered<IReadTableToTemp>()) {
        BitBtn1->setEnabled(false);
        BitBtn1->setToolTip(QStringLiteral("Чтение внешних файлов недоступно в данном проекте"));
    }
}

// Accepts null or an unconnected database; the list of destinations is then left empty.
void TImportTableForm::SetDatabase(TFbDatabase* Database)
{
    m_db = Database;
    trWrite->setDatabase(Database);
    // Refilling the list changes the current text several times; unblocked, each change would run
    // EditTableNameChange, with its field lookup and its clearing of the mapping.
    const QSignalBlocker block(EditTableName);
    EditTableName->clear();
    if (Database && Database->connected())
        EditTableName->addItems(FibGetTableNames(Database, false));
    // Adding items to an empty combo box selects the first one. Resetting the index makes the user
    // choose the destination explicitly.
    EditTableName->setCurrentIndex(-1);
}

void TImportTableForm::CheckAutoCommitClick()
{
    EditFlushRECCount->setEnabled(CheckAutoCommit->isChecked());
    LabelRecords->setEnabled(CheckAutoCommit->isChecked());
}

// An active table is deleted through the stateChanged handler that Close sets off. An inactive one
// sends no such signal, for instance when its file was read but failed to open, so the deletion is
// called directly.
void TImportTableForm::closeSource()
{
    if (taFrom->Active())
        taFrom->Close();
    else
        taFromAfterClose();
}

void TImportTableForm::taFromAfterClose()
{
    // The name is empty until a first file has been chosen, and then there is nothing to delete.
    if (!taFrom->TableName().isEmpty())
        DeleteTableIfExists(taFrom);
}

void TImportTableForm::BitBtn1Click()
{
    // An undecided import is rolled back before the file choice appears, so it is gone even if the
    // user then cancels.
    if (BtnRollbackALL->isEnabled())
        BtnCommitALLClick(false);
    closeSource();
    IReadTableToTemp* reader = Registered<IReadTableToTemp>();
    if (!reader)
        throw Exception(QStringLiteral("Чтение внешних файлов недоступно в данном проекте"));
    const QString name = reader->ReadTableToTemp(GetLocalTempDir());
    // The new name may be set only after closeSource, because taFromAfterClose deletes whichever
    // table the name points to at that moment.
    taFrom->SetTableName(name);
    Status->setText(name);
    if (name.isEmpty() || !BDETableFileExists(taFrom))
        return;
    try {
        taFrom->Open();
        // Closing and recreating the dataset drops the previous file's mapping. A source with
        // fields CODE and NAME then gives two rows, CODE and NAME, each with an empty ToName.
        taFields->Close();
        taFields->CreateDataSet();
        for (int i = 0; i < taFrom->FieldCount(); ++i)
            taFields->AppendRecord({taFrom->Fields(i)->FieldName(), QString()});
        taFields->First();
        // Rebuilds the pick list for a destination that may have been chosen before the file.
        EditTableNameChange();
        Pages->setCurrentIndex(0);
    } catch (const std::exception& e) {
        kmMessageError(QStringLiteral("Ошибка открытии файла:\r") + ExceptionMessage(e));
    }
}

// Rebuilds the list of destination fields. The typed name is trimmed and upper-cased for the
// lookup, so " goods " is looked up as GOODS; an empty name or no database leaves the list empty.
void TImportTableForm::EditTableNameChange()
{
    try {
        ToNamePickList.clear();
        const QString table = EditTableName->currentText().trimmed().toUpper();
        if (m_db && !table.isEmpty()) {
            for (const TableFieldREC& f : FibGetFields(m_db, table))
                ToNamePickList << f.FieldName;
        }
        // Destination names already in the mapping belonged to the previous table, so they are
        // dropped.
        btnClearClick();
    } catch (const std::exception& e) {
        kmMessage(ExceptionMessage(e), QString());
    }
}

void TImportTableForm::btnClearClick()
{
    if (!taFields->Active())
        return;
    for (taFields->First(); !taFields->Eof(); taFields->Next()) {
        taFields->Edit();
        taFields->FieldByName(QStringLiteral("ToName"))->SetAsString(QString());
        taFields->Post();
    }
    taFields->First();
}

void TImportTableForm::BtnCopyFieldsClick()
{
    if (!taFields->Active()) {
        kmMessageWarning(QStringLiteral("Таблица, откуда читать, не указана"));
        return;
    }
    // Both tests are needed: in an editable box the index can still point at GOODS while the text
    // already reads GOODS2. Only text identical to the selected list item is accepted.
    if (EditTableName->currentIndex() < 0 || EditTableName->currentText() != EditTableName->itemText(EditTableName->currentIndex())) {
        kmMessageWarning(QStringLiteral("Таблица, куда надо импортировать, не указана"));
        return;
    }
    for (taFields->First(); !taFields->Eof(); taFields->Next()) {
        const QString from = taFields->FieldByName(QStringLiteral("FromName"))->AsString();
        // The comparison ignores case, and the source's spelling is what gets stored: Code matches
        // CODE and is written as Code. Rows without a match keep the ToName they had.
        if (!ToNamePickList.contains(from, Qt::CaseInsensitive))
            continue;
        taFields->Edit();
        taFields->FieldByName(QStringLiteral("ToName"))->SetAsString(from);
        taFields->Post();
    }
    taFields->First();
}

void TImportTableForm::SpeedButton1Click()
{
    try {
        taFrom->SetFilter(EditFilter->text());
        // Blank text turns filtering off and shows the whole table again.
        taFrom->SetFiltered(!EditFilter->text().trimmed().isEmpty());
    } catch (const std::exception& e) {
        kmMessageError(ExceptionMessage(e));
    }
}

void TImportTableForm::BtnGoClick()
{
    // A cell still being edited is posted first, so that the mapping collected below includes it.
    if (taFields->State() == dsEdit || taFields->State() == dsInsert)
        taFields->Post();
    // An earlier run that was not committed is undone, so its rows do not add up with those of
    // this run.
    if (BtnRollbackALL->isEnabled())
        BtnCommitALLClick(false);
    TImportTableParams params;
    params.Table = EditTableName->currentText();
    for (int i = 0; i < EditTableName->count(); ++i)
        params.Tables << EditTableName->itemText(i);
    // Rows with an empty ToName are passed on as well. With no file opened the field list simply
    // stays empty.
    if (taFields->Active()) {
        for (taFields->First(); !taFields->Eof(); taFields->Next())
            params.Fields.append({taFields->FieldByName(QStringLiteral("FromName"))->AsString(),
                                  taFields->FieldByName(QStringLiteral("ToName"))->AsString()});
    }
    params.ClearBefore = CheckClearBefore->isChecked();
    params.AutoCommit = CheckAutoCommit->isChecked();
    params.FlushCount = EditFlushRECCount->value();
    TImportTableRun run(m_db, trWrite);
    // Appends the run's whole log at once, so each way out of this method calls it once; a second
    // call would repeat the earlier lines.
    auto showLog = [&] { LogText->appendPlainText(run.Log.join(u'\n')); };
    TImportTableResult result = TImportTableResult::Done;
    try {
        result = run.Run(*taFrom, params);
    } catch (const std::exception& e) {
        run.AddLog(QStringLiteral("Финиш"));
        showLog();
        kmMessageError(ExceptionMessage(e));
        Pages->setCurrentIndex(2);
        return;
    }
    // Read back after the run, so the box shows the count that params holds by then.
    EditFlushRECCount->setValue(params.FlushCount);
    if (result == TImportTableResult::NoFields) {
        showLog();
        kmMessage(QStringLiteral("Не указаны поля для переноса"));
        return;
    }
    if (result == TImportTableResult::UnderConstruction)
        kmMessage(QStringLiteral("under construction"));
    // The transaction itself decides: if the run has left nothing open, both buttons stay
    // disabled, otherwise the user has to commit or roll back.
    const bool pending = trWrite->inTransaction();
    BtnCommitALL->setEnabled(pending);
    BtnRollbackALL->setEnabled(pending);
    run.AddLog(QStringLiteral("Финиш"));
    showLog();
    Pages->setCurrentIndex(2);
}

void TImportTableForm::BtnCommitALLClick(bool Commit)
{
    // The two buttons share one state, so testing this one covers both commit and rollback.
    if (!BtnCommitALL->isEnabled())
        return;
    if (trWrite->inTransaction()) {
        if (Commit)
            trWrite->commit();
        else
            trWrite->rollback();
    }
    // Reached only if the call above did not throw; after a failed commit or rollback the buttons
    // stay enabled and the user can try again.
    BtnCommitALL->setEnabled(trWrite->inTransaction());
    BtnRollbackALL->setEnabled(trWrite->inTransaction());
}
