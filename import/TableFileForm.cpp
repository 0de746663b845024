/*
 * Builds the reading window, turns its controls into TReadTableOptions and back, and runs the
 * reading into the window's own table. A file name or a changed option leads to Preview; the open
 * button reads the file through ReadTableFromParams, and accepting needs an active table.
 * ReadTable runs the window modally and copies the accepted table to the caller, and
 * ReadTableToBDETable carries that result on into a table file. The flag m_setting tells the
 * delimiter handlers that code, not the user, is changing the controls.
 */
#include "import/TableFileForm.h"

#include "core/Exception.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmBDE.h"
#include "dbkit/kmUtilsDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "import/ReadTable.h"
#include "import/ReadTableFromParams.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/MainOstPriceUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds the last folder of each caller of ReadTable, one key per session name in the section
// below.
const QString ReadTablesIni = QStringLiteral("readtables.ini");
const QString ReadTablesSection = QStringLiteral("common");

QLabel* Caption(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

QString ReadTablesIniName()
{
    return GetAppLocalDataFolder() + ReadTablesIni;
}

} // namespace

// Controls are made and given their first values before the connections at the end, so building
// the window starts no preview and no handler meets a control that does not exist yet.
// FillVariants and SetPanels come last because they need the finished controls.
TReadTableForm::TReadTableForm(QWidget* Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("ReadTableForm"));
    setWindowTitle(QStringLiteral("Прием файла"));
    resize(980, 640);
    Table = new TClientDataSet(this);

    auto* top = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Caption(QStringLiteral("файл"), this));
    EditFileName = new QLineEdit(this);
    fileRow->addWidget(EditFileName, 1);
    BtnBrowse = new QToolButton(this);
    BtnBrowse->setText(QStringLiteral("..."));
    fileRow->addWidget(BtnBrowse);
    top->addLayout(fileRow);

    auto* varRow = new QHBoxLayout;
    varRow->addWidget(Caption(QStringLiteral("вариант"), this));
    EditVarName = new QComboBox(this);
    EditVarName->setEditable(true);
    EditVarName->setInsertPolicy(QComboBox::NoInsert);
    varRow->addWidget(EditVarName, 1);
    BtnRestore = new QToolButton(this);
    BtnRestore->setText(QStringLiteral("Восстановить"));
    BtnRestore->setToolTip(QStringLiteral("Восстановить вариант набора полей"));
    BtnSave = new QToolButton(this);
    BtnSave->setText(QStringLiteral("Сохранить"));
    BtnSave->setToolTip(QStringLiteral("Сохранить вариант набора полей"));
    BtnDelete = new QToolButton(this);
    BtnDelete->setText(QStringLiteral("Удалить"));
    BtnDelete->setToolTip(QStringLiteral("Удалить вариант набора данных"));
    varRow->addWidget(BtnRestore);
    varRow->addWidget(BtnSave);
    varRow->addWidget(BtnDelete);
    top->addLayout(varRow);

    auto* body = new QHBoxLayout;
    auto* options = new QVBoxLayout;
    auto* common = new QFormLayout;
    EditDriver = new QComboBox(this);
    // The position in the list is the driver's index, as stored in the options. The order of these
    // captions must therefore follow TableFileDrivers, and the same holds for the other lists
    // whose current index Options takes.
    EditDriver->addItems(TableFileDrivers::Captions());
    common->addRow(Caption(QStringLiteral("- драйвер"), this), EditDriver);
    EditDecode = new QComboBox(this);
    EditDecode->addItems({QStringLiteral("ANSI->OEM"), QStringLiteral("Без изменений"), QStringLiteral("OEM->ANSI")});
    // "Без изменений", the middle entry, is the starting choice.
    EditDecode->setCurrentIndex(1);
    LabelDecode = Caption(QStringLiteral("- перекодировать текст вручную"), this);
    common->addRow(LabelDecode, EditDecode);
    options->addLayout(common);

    PanelDBF = new QGroupBox(QStringLiteral("DBF"), this);
    auto* dbf = new QFormLayout(PanelDBF);
    EditDecodeDBF = new QComboBox(PanelDBF);
    EditDecodeDBF->addItems(DbfCodePageCaptions());
    dbf->addRow(Caption(QStringLiteral("- DBF: коррекция заголовка"), PanelDBF), EditDecodeDBF);
    options->addWidget(PanelDBF);

    PanelXlsTxt = new QGroupBox(QStringLiteral("XLS или TXT"), this);
    auto* xlsTxt = new QFormLayout(PanelXlsTxt);
    EditMissRows = new QSpinBox(PanelXlsTxt);
    EditMissRows->setRange(-1, 100000);
    LabelMissRows = Caption(QStringLiteral("пропустить строк"), PanelXlsTxt);
    xlsTxt->addRow(LabelMissRows, EditMissRows);
    EditMissToString = new QLineEdit(PanelXlsTxt);
    xlsTxt->addRow(Caption(QStringLiteral("Пропустить строки до ячейки со значением"), PanelXlsTxt), EditMissToString);
    CheckNoHeader = new QCheckBox(QStringLiteral("Таблица не содержит заголовка"), PanelXlsTxt);
    xlsTxt->addRow(CheckNoHeader);
    EditStopField = new QLineEdit(PanelXlsTxt);
    xlsTxt->addRow(Caption(QStringLiteral("Пустое значение данного поля считать концом таблицы:"), PanelXlsTxt), EditStopField);
    options->addWidget(PanelXlsTxt);

    PanelXls = new QGroupBox(QStringLiteral("XLS"), this);
    auto* xls = new QFormLayout(PanelXls);
    EditUseFormatCells = new QComboBox(PanelXls);
    EditUseFormatCells->addItems({QStringLiteral("По-умолчанию для метода"),
                                  QStringLiteral("Внутреннее представление (не отформатированный вид)"),
                                  QStringLiteral("Отформатированный вид (как видно на экране)")});
    xls->addRow(Caption(QStringLiteral("- брать ячейки отформатированными"), PanelXls), EditUseFormatCells);
    options->addWidget(PanelXls);

    PanelTxt = new QGroupBox(QStringLiteral("TXT"), this);
    auto* txt = new QVBoxLayout(PanelTxt);
    auto* delimiterRow = new QHBoxLayout;
    delimiterRow->addWidget(Caption(QStringLiteral("Разделитель:"), PanelTxt));
    CheckTab = new QCheckBox(QStringLiteral("Табуляция"), PanelTxt);
    // A ticked tab box goes together with an empty delimiter box; the two handlers connected below
    // keep the pair in step while the user edits.
    CheckTab->setChecked(true);
    delimiterRow->addWidget(CheckTab);
    delimiterRow->addWidget(Caption(QStringLiteral("или :"), PanelTxt));
    EditSymb = new QComboBox(PanelTxt);
    EditSymb->setEditable(true);
    EditSymb->setInsertPolicy(QComboBox::NoInsert);
    delimiterRow->addWidget(EditSymb, 1);
    txt->addLayout(delimiterRow);
    CheckNoCSVAlgoritm = new QCheckBox(
        QStringLiteral("Отключить алгоритм расшифрования кавычек, использующийся в форматах Excel"), PanelTxt);
    txt->addWidget(CheckNoCSVAlgoritm);
    auto* nullRow = new QHBoxLayout;
    CheckNullF = new QCheckBox(QStringLiteral("Если поле №"), PanelTxt);
    EditNullFNum = new QSpinBox(PanelTxt);
    EditNullFNum->setRange(1, 1000000);
    nullRow->addWidget(CheckNullF);
    nullRow->addWidget(EditNullFNum);
    nullRow->addWidget(Caption(QStringLiteral("пустое, то воспринимать всю строку как перенос предыдущей строки"), PanelTxt), 1);
    txt->addLayout(nullRow);
    auto* skipRow = new QFormLayout;
    EditNoString = new QLineEdit(PanelTxt);
    skipRow->addRow(Caption(QStringLiteral("Пропустить строки, содержащие строку:"), PanelTxt), EditNoString);
    txt->addLayout(skipRow);
    options->addWidget(PanelTxt);
    options->addStretch(1);
    body->addLayout(options, 2);

    Pages = new QTabWidget(this);
    PagePreview = new QWidget(Pages);
    auto* previewLayout = new QVBoxLayout(PagePreview);
    Memo = new QPlainTextEdit(PagePreview);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    previewLayout->addWidget(Memo);
    Pages->addTab(PagePreview, QStringLiteral("Предварительно"));
    PageData = new QWidget(Pages);
    auto* dataLayout = new QVBoxLayout(PageData);
    Grid = new TkmDBGrid(PageData);
    Grid->SetFieldCaptions(false); // the table's own names
    Grid->SetDataSet(Table);
    Grid->SetReadOnly(true);
    dataLayout->addWidget(Grid);
    LabelStatus = new QLabel(PageData);
    dataLayout->addWidget(LabelStatus);
    Pages->addTab(PageData, QStringLiteral("Данные"));
    body->addWidget(Pages, 3);
    top->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOpen = new QPushButton(QStringLiteral("Открыть/тестовый просмотр"), this);
    BtnAccept = new QPushButton(QStringLiteral("Принять и продолжить"), this);
    BtnAccept->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Both buttons wait for Preview to find an existing file.
    BtnOpen->setEnabled(false);
    BtnAccept->setEnabled(false);
    buttons->addWidget(BtnOpen);
    buttons->addWidget(BtnAccept);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);

    connect(BtnBrowse, &QToolButton::clicked, this, &TReadTableForm::BrowseFile);
    // editingFinished also comes when the box merely loses the focus. The modified flag is set by
    // typing and not by setText, so a preview starts once per edit; it is cleared first so that
    // another loss of focus during the preview finds nothing new.
    connect(EditFileName, &QLineEdit::editingFinished, this, [this] {
        if (EditFileName->isModified()) {
            EditFileName->setModified(false);
            Preview(true);
        }
    });
    // activated reports the user's choice and not setCurrentIndex, so SetOptions and Preview can
    // set these lists without starting another preview. Passing false keeps the driver the user
    // has just picked.
    connect(EditDriver, &QComboBox::activated, this, [this] { Preview(false); });
    connect(EditDecode, &QComboBox::activated, this, [this] { Preview(false); });
    connect(EditDecodeDBF, &QComboBox::activated, this, [this] { Preview(false); });
    connect(EditUseFormatCells, &QComboBox::activated, this, [this] { Preview(false); });
    // Unlike activated, toggled also comes from setChecked in code, hence the test of m_setting.
    // Ticking the tab box empties the delimiter box.
    connect(CheckTab, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !m_setting)
            EditSymb->setEditText(QString());
    });
    // Typing ";" unticks the tab box, and emptying the text ticks it again. The blocker keeps that
    // change from running the toggled handler, which would write into the box being edited.
    connect(EditSymb, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_setting) {
            const QSignalBlocker block(CheckTab);
            CheckTab->setChecked(text.isEmpty());
        }
    });
    connect(EditVarName, &QComboBox::activated, this, [this] { RestoreVariant(); });
    connect(BtnRestore, &QToolButton::clicked, this, &TReadTableForm::RestoreVariant);
    connect(BtnSave, &QToolButton::clicked, this, &TReadTableForm::SaveVariant);
    connect(BtnDelete, &QToolButton::clicked, this, &TReadTableForm::DeleteVariant);
    connect(BtnOpen, &QPushButton::clicked, this, &TReadTableForm::ActionOpenExecute);
    connect(BtnAccept, &QPushButton::clicked, this, &TReadTableForm::ActionAcceptExecute);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Moving through the records and resetting the table both refresh the record counter under the
    // grid.
    connect(Table, &TDataSet::currentRowChanged, this, &TReadTableForm::UpdateStatus);
    connect(Table, &TDataSet::dataSetReset, this, &TReadTableForm::UpdateStatus);

    Pages->setCurrentWidget(PagePreview);
    FillVariants();
    SetPanels();
}

TReadTableForm::~TReadTableForm()
{
    // The table is a child, closed by QWidget's destructor after this object's own part is gone:
    // its reset must not reach UpdateStatus then.
    if (Table)
        Table->disconnect(this);
}

// setText does not emit editingFinished, so the preview has to be started here.
void TReadTableForm::SetFileName(const QString& FileName)
{
    EditFileName->setText(FileName);
    EditFileName->setModified(false);
    Preview(true);
}

// List positions go into the options as numbers, without translation. The two field names have no
// control: they are the values that the caller put into the form's fields.
TReadTableOptions TReadTableForm::Options() const
{
    TReadTableOptions o;
    o.FileName = EditFileName->text();
    o.IDFieldName = idFieldName;
    o.DopFieldName = DopFieldName;
    o.Driver = EditDriver->currentIndex();
    o.Decode = EditDecode->currentIndex();
    o.DecodeDBF = EditDecodeDBF->currentIndex();
    o.NoHeader = CheckNoHeader->isChecked();
    o.MissRows = EditMissRows->value();
    o.MissRowsToString = EditMissToString->text();
    o.StopField = EditStopField->text();
    o.CheckTab = CheckTab->isChecked();
    o.Delimiter = EditSymb->currentText();
    o.NoCSVAlgoritm = CheckNoCSVAlgoritm->isChecked();
    o.NullF = CheckNullF->isChecked();
    o.NullFNum = EditNullFNum->value();
    o.NoString = EditNoString->text();
    o.UseFormatCells = EditUseFormatCells->currentIndex();
    return o;
}

void TReadTableForm::SetOptions(const TReadTableOptions& o)
{
    // Without the flag the delimiter handlers would rewrite the pair while it is being set: a
    // CheckTab of true with the delimiter ";" would lose its tick as soon as the text arrived.
    m_setting = true;
    // Indexes outside a list are clamped to its ends: with three decode entries, 5 becomes 2 and
    // -1 becomes 0. The spin boxes clamp to their own ranges in the same way, so a NullFNum of 0
    // is shown as 1.
    EditDriver->setCurrentIndex(qBound(0, o.Driver, EditDriver->count() - 1));
    EditDecode->setCurrentIndex(qBound(0, o.Decode, EditDecode->count() - 1));
    EditDecodeDBF->setCurrentIndex(qBound(0, o.DecodeDBF, EditDecodeDBF->count() - 1));
    CheckNoHeader->setChecked(o.NoHeader);
    EditMissRows->setValue(o.MissRows);
    EditMissToString->setText(o.MissRowsToString);
    EditStopField->setText(o.StopField);
    CheckTab->setChecked(o.CheckTab);
    EditSymb->setEditText(o.Delimiter);
    CheckNoCSVAlgoritm->setChecked(o.NoCSVAlgoritm);
    CheckNullF->setChecked(o.NullF);
    EditNullFNum->setValue(o.NullFNum);
    EditNoString->setText(o.NoString);
    EditUseFormatCells->setCurrentIndex(qBound(0, o.UseFormatCells, EditUseFormatCells->count() - 1));
    // Neither the preview nor the panels follow from setting the controls; a caller that changes
    // the driver here has to call Preview or SetPanels afterwards.
    m_setting = false;
}

void TReadTableForm::SetPanels()
{
    // Driver 3 shows just the DBF panel, driver 5 the shared panel and the TXT one, driver 8 the
    // shared panel and the XLS one, and driver 0 none of the four. Hidden and disabled controls
    // keep their values, and Options still reports them.
    const int d = EditDriver->currentIndex();
    PanelDBF->setVisible(TableFileDrivers::IsDbfDriver(d));
    PanelXlsTxt->setVisible(d == TableFileDrivers::Text || TableFileDrivers::IsXlsDriver(d));
    PanelXls->setVisible(TableFileDrivers::IsXlsDriver(d));
    PanelTxt->setVisible(d == TableFileDrivers::Text);
    const bool decode = !TableFileDrivers::IsXlsDriver(d);
    EditDecode->setEnabled(decode);
    LabelDecode->setEnabled(decode);
    const bool rows = d == TableFileDrivers::AsciiBDE || d == TableFileDrivers::Text || TableFileDrivers::IsXlsDriver(d);
    EditMissRows->setEnabled(rows);
    LabelMissRows->setEnabled(rows);
    CheckNoHeader->setEnabled(rows);
}

void TReadTableForm::BrowseFile()
{
    // A remembered folder goes before the folder of the file now in the box.
    const QString start = !InitialDir.isEmpty() ? InitialDir : QFileInfo(EditFileName->text()).absolutePath();
    QFileDialog dialog(this, QString(), start,
                       QStringLiteral("Файлы импорта (*.dbf *.db *.txt *.xls *.csv *.xml *.cds *.xlsx);;Все файлы (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("dbf"));
    // Cancelling leaves the file name, the folder and the preview as they were.
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // ReadTable writes this folder to readtables.ini once the window is accepted.
    InitialDir = QFileInfo(file).absolutePath();
    SetFileName(file);
}

void TReadTableForm::showEvent(QShowEvent* Event)
{
    // Decided at each showing, because modality can be set after construction. The form in
    // ReadTable lives on the stack, and deleting it on close would be an error; being modal, it is
    // left to its scope.
    setAttribute(Qt::WA_DeleteOnClose, !isModal());
    QDialog::showEvent(Event);
}

void TReadTableForm::UpdateStatus()
{
    // A closed table has no record number, so the label is emptied.
    LabelStatus->setText(Table->Active() ? QStringLiteral("Запись %1 из %2").arg(Table->RecNo()).arg(Table->RecordCount())
                                         : QString());
}

void TReadTableForm::ActionOpenExecute()
{
    // A failed reading becomes a hint and the window stays open, so the user can change the
    // options and try again. Success is judged by whether the table is open, not by the returned
    // value.
    try {
        ReadTableFromParams(Table, Options());
        if (Table->Active()) {
            // Reading may leave the cursor elsewhere; the grid should start at the first record.
            Table->First();
            Pages->setCurrentWidget(PageData);
        }
    } catch (...) {
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка"), 20);
    }
    UpdateStatus();
}

void TReadTableForm::ActionAcceptExecute()
{
    // A table that is already open is accepted as it stands, without a second reading. Otherwise
    // the file is read now, and when that fails the table stays closed, the hint explains why and
    // the window does not close.
    if (!Table->Active())
        ActionOpenExecute();
    if (Table->Active())
        accept();
}

// ---- Callers --------------------------------------------------------------------------------------

bool ReadTable(TClientDataSet* pCDS, const QString& pFileName, const QString& pIDFieldName,
               const QString& pDopFieldName, const QString& SessionVarName, QString& StoredVariantName)
{
    // The form and its table live until the function returns, which is why the data is copied out
    // at the end.
    TReadTableForm form;
    TMemIniFile ini(ReadTablesIniName());
    // The session name "prices" gives the key "varprices"; callers with an empty name share the
    // key "var".
    const QString key = QStringLiteral("var") + SessionVarName;
    form.InitialDir = ini.ReadString(ReadTablesSection, key, QString());
    form.idFieldName = pIDFieldName;
    form.DopFieldName = pDopFieldName;
    // The file comes before the variant: its preview picks a driver and, while no variant is
    // named, default delimiters, and the variant's stored options must be able to replace these.
    if (!pFileName.isEmpty())
        form.SetFileName(pFileName);
    // A name that is not listed is still put into the box, so it returns to the caller unless the
    // user changes it.
    if (!StoredVariantName.isEmpty() && !form.SelectVariant(StoredVariantName))
        form.EditVarName->setEditText(StoredVariantName);
    form.setModal(true);   // shown for the call only: never frees itself
    // On this way out the caller's data set and variant name and the stored folder are left
    // untouched.
    if (ShowModal(&form) != QDialog::Accepted || !form.Table->Active())
        return false;
    StoredVariantName = form.EditVarName->currentText();
    // Failing to remember the folder is logged and no more, since the accepted data must still
    // reach the caller.
    try {
        ini.WriteString(ReadTablesSection, key, form.InitialDir);
        ini.UpdateFile();
    } catch (...) {
        LogCurrentException(QStringLiteral("ReadTable: keeping the folder in readtables.ini"));
    }
    ReadDataSet(pCDS, form.Table);
    return true;
}

void ReadTableToBDETable(const QString& Folder, const QString& pFileName, const QString& pIDFieldName,
                         const QString& pDopFieldName, const QString& SessionVarName, QString& StoredVariantName,
                         QString& TableName)
{
    // An empty name tells the caller that nothing was written. It is filled in after the copy has
    // succeeded, so an exception on the way leaves it empty too.
    TableName.clear();
    TClientDataSet cds;
    if (!ReadTable(&cds, pFileName, pIDFieldName, pDopFieldName, SessionVarName, StoredVariantName))
        return;
    const QDir dir(Folder);
    QString name;
    // Draws names from km_0 to km_99998 until one is free. A file with any extension counts as
    // taking the name: km_4711.mdx alone rules out km_4711, because the new table could otherwise
    // meet another table's companion files.
    do {
        name = QStringLiteral("km_") + QString::number(QRandomGenerator::global()->bounded(99999));
    } while (!dir.entryList({name + QStringLiteral(".*")}, QDir::Files).isEmpty());
    TTable table;
    table.SetDatabaseName(Folder);
    table.SetTableName(name);
    TableCopyT(&table, &cds, false, false, true);
    TableName = name;
}

QString TReadTableToTemp::ReadTableToTemp(const QString& TempDir)
{
    // With every name empty, the window opens without a file or variant and uses the shared key
    // "var".
    QString variant, name;
    ReadTableToBDETable(TempDir, QString(), QString(), QString(), QString(), variant, name);
    // The result is the folder joined with the bare table name, for instance TempDir/km_4711 with
    // no extension added, or an empty string when the user cancelled.
    return name.isEmpty() ? QString() : QDir(TempDir).filePath(name);
}
