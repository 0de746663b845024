/*
 * Shows the book of rejected series as a form with a filter page and a data page. Open turns the
 * filter widgets into SQL and runs it on a background thread that fills FTable;
 * OpenThreadTerminate then attaches the table to the grid, refreshes the counters and returns to
 * the former row. FThread is set for as long as a query runs and keeps a second one from starting.
 * While the query runs the grid is detached and the controls are disabled, and both Open's error
 * path and the end handler restore them. The last part answers id requests through FElement and
 * finds rows by id.
 */
#include "registers/BadSeriesUnit.h"

#include "core/Exception.h"
#include "core/WinMessages.h"
#include "dbkit/DBThreadUnit.h"
#include "gui/DBThreadUnitWait.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "registers/BadSeriesElement.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace badSeriesUnit {
namespace {

const QString kSortKey = QStringLiteral("Sort");

// Returns 0 when no element is chosen in the edit; Filter takes that as the sign to use the typed
// text instead.
qint64 comboID(TkmComboEdit* Edit)
{
    const TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

// The date edits have no empty state of their own, so their minimum date stands for "not set" and
// becomes an invalid QDate.
QDate dateOf(const QDateEdit* Edit)
{
    return Edit->date() == Edit->minimumDate() ? QDate() : Edit->date();
}

} // namespace
} // namespace badSeriesUnit

// Builds the pages first and touches their widgets after: the sort needs EditSort, and
// UpdateActions ends in the AfterScroll handler, which writes to a label of the data page.
TbadseriesForm::TbadseriesForm(QWidget* Owner) : TForm(Owner), FDm(DM)
{
    setObjectName(QStringLiteral("badseriesForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Забракованные серии"));
    SetFormStyle(fsMDIChild);
    FElement = CreateRefElement<Tr7RefElementBadSeries>(this);
    FTable = new TClientDataSet(this);
    FTable->setObjectName(QStringLiteral("Table"));
    auto* layout = new QVBoxLayout(this);
    BuildActions();
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setDocumentMode(true);
    BuildFilterPage();
    BuildDataPage();
    layout->addWidget(PageControl, 1);
    const int sort = AppIniFile().ReadInteger(QString::fromLatin1(metaObject()->className()), badSeriesUnit::kSortKey, 0);
    // A stored index outside the present list falls back to 0: with five captions, both -1 and 7
    // select the first.
    EditSort->setCurrentIndex(sort >= 0 && sort < EditSort->count() ? sort : 0);
    // Connected after the stored sort is restored, so that restoring it does not count as a user's
    // change. A change runs the query again only if data is already shown.
    connect(EditSort, &QComboBox::currentIndexChanged, this, [this] {
        if (TableOpen())
            Open();
    });
    UpdateActions();
}

TbadseriesForm::~TbadseriesForm()
{
    if (FThread)
        FThread->Terminate();
    CloseTable();
}

TkmRefElementClass TbadseriesForm::GetElementClass() { return &Tr7RefElementBadSeries::staticMetaObject; }

// Saves the sort under the section and key the constructor reads; the section is the class name,
// so renaming the class loses the stored value.
void TbadseriesForm::closeEvent(QCloseEvent* Event)
{
    AppIniFile().WriteInteger(QString::fromLatin1(metaObject()->className()), badSeriesUnit::kSortKey, EditSort->currentIndex());
    TForm::closeEvent(Event);
}

// Creates the filter widgets that Filter reads. Everything starts empty or at the first item.
void TbadseriesForm::BuildFilterPage()
{
    PageCommon = new QWidget(PageControl);
    PageCommon->setObjectName(QStringLiteral("PageCommon"));
    auto* form = new QFormLayout(PageCommon);
    EditSort = new QComboBox(PageCommon);
    EditSort->setObjectName(QStringLiteral("EditSort"));
    EditSort->addItems(BadSeriesSortCaptions());
    form->addRow(QStringLiteral("-сортировка"), EditSort);
    const auto date = [this](const char* Name) {
        auto* e = new QDateEdit(PageCommon);
        e->setObjectName(QString::fromLatin1(Name));
        e->setCalendarPopup(true);
        // The first of January 1900 doubles as the empty value that dateOf recognises, so that day
        // itself cannot be used as a filter bound.
        e->setMinimumDate(QDate(1900, 1, 1));
        // A space and not an empty string, because Qt treats an empty special text as none and
        // would show the minimum date.
        e->setSpecialValueText(QStringLiteral(" "));
        e->setDate(e->minimumDate());
        return e;
    };
    const auto pair = [&](QWidget* a, QWidget* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        row->addStretch();
        return row;
    };
    EditMinbreakdate = date("EditMinbreakdate");
    EditMaxbreakDate = date("EditMaxbreakDate");
    form->addRow(QStringLiteral("-период забраковки"), pair(EditMinbreakdate, EditMaxbreakDate));
    EditMinInputDate = date("EditMinInputDate");
    EditMaxInputDate = date("EditMaxInputDate");
    form->addRow(QStringLiteral("-период измененных\n и новых записей"), pair(EditMinInputDate, EditMaxInputDate));
    const auto combo = [this](const char* Name) {
        auto* e = new TkmComboEdit(PageCommon);
        e->setObjectName(QString::fromLatin1(Name));
        e->setMinimumWidth(360);
        return e;
    };
    EditLabLetter = combo("EditLabLetter");
    form->addRow(QStringLiteral("-письмо"), EditLabLetter);
    InitLettersComboEdit(EditLabLetter);
    EditLabLetterRepeal = combo("EditLabLetterRepeal");
    form->addRow(QStringLiteral("-письмо отмены"), EditLabLetterRepeal);
    InitLettersComboEdit(EditLabLetterRepeal);
    EditTovar = combo("EditTovar");
    form->addRow(QStringLiteral("-товар"), EditTovar);
    InitComboEdit<Tr7RefElementGoods>(EditTovar);
    EditProducer = combo("EditProducer");
    form->addRow(QStringLiteral("-производитель"), EditProducer);
    InitComboEdit<tr7RefElementProducers>(EditProducer);
    EditStatusReg = new QComboBox(PageCommon);
    EditStatusReg->setObjectName(QStringLiteral("EditStatusReg"));
    // Filter casts the item's position to TBadSeriesRegStatus, so the order here must stay in step
    // with that enum.
    EditStatusReg->addItems({QStringLiteral("Все"), QStringLiteral("Есть регистрация"), QStringLiteral("Без регистрации")});
    form->addRow(QStringLiteral("-статус регистрации"), EditStatusReg);
    EditSeria = new QLineEdit(PageCommon);
    EditSeria->setObjectName(QStringLiteral("EditSeria"));
    CheckLikeSeria = new QCheckBox(QStringLiteral("Похожее"), PageCommon);
    CheckLikeSeria->setObjectName(QStringLiteral("CheckLikeSeria"));
    form->addRow(QStringLiteral("-серия"), pair(EditSeria, CheckLikeSeria));
    EditBarcode = new QLineEdit(PageCommon);
    EditBarcode->setObjectName(QStringLiteral("EditBarcode"));
    CheckLikeBarcode = new QCheckBox(QStringLiteral("Похожее"), PageCommon);
    CheckLikeBarcode->setObjectName(QStringLiteral("CheckLikeBarcode"));
    form->addRow(QStringLiteral("-штрихкод"), pair(EditBarcode, CheckLikeBarcode));
    PageControl->addTab(PageCommon, QStringLiteral("Общие"));
}

// Builds the grid, the footer and the scroll handler. No columns are taken from the query: the
// list below names the fields, so a new query field shows only once it is added here.
void TbadseriesForm::BuildDataPage()
{
    PageData = new QWidget(PageControl);
    PageData->setObjectName(QStringLiteral("PageData"));
    auto* layout = new QVBoxLayout(PageData);
    Grid = new TkmDBGrid(PageData);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Rows are not edited in place; a double click goes to ActionEditExecute.
    Grid->SetReadOnly(true);
    const std::pair<const char*, const char*> columns[] = {
        {"CODE", "Код общий"},
        {"BARCODE", "Штрихкод"},
        {"ID_GOODS", "Код товара"},
        {"SERIA", "Серия"},
        {"LETTER_NAME", "Письмо"},
        {"LETTER_DATE_DOC", "Дата письма"},
        {"NAME", "Наименование товара"},
        {"FORM", "Форма выпуска"},
        {"CURR_NAME_GOODS", "Наименование товара в нашем справочнике"},
        {"ID_PRODUCERS", "Код производителя"},
        {"NAME_PRODUCERS", "Наименование производителя"},
        {"NAME_COUNTRIES", "Наименование страны произвоидителя"},
        {"NAME_POST", "Поставщик"},
        {"CURR_NAME_PRODUCER", "Наименование производителя в нашем справочнике"},
        {"CURR_NAME_COUNTRY", "Страна производителя в нашем справочнике"},
        {"NAME_PACKER", "Наименование упаковщика"},
        {"PARAM", "Основание забраковки"},
        {"DATEINPUT", "Дата поступ. в базу"},
        {"DATESERIA", "Дата выдачи серии"},
        {"LETTER_ORGAN_TYPE_NAME", "Орган, фигурирующий в письме"},
        {"LETTER_REPEAL_ORGAN_TYPE_NAME", "Письмо отмены|Орган"},
        {"LETTER_REPEAL_DATE_DOC", "Письмо отмены|Дата письма"},
        {"LETTER_REPEAL_NAME", "Письмо отмены|Номер"},
        {"LETTER_REPEAL_CHECKED", "Письмо отмены|Наше подтверждение"},
    };
    // Widths follow the grid's font and not fixed pixels: with an average character of 7 pixels a
    // wide column gets 210 and a narrow one 84.
    const int ch = Grid->fontMetrics().averageCharWidth();
    for (const auto& [field, caption] : columns) {
        TkmColumn* c = Grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(field));
        c->Title().SetCaption(QString::fromUtf8(caption));
        // Width is chosen by field name: LETTER_NAME and CURR_NAME_GOODS contain NAME and get 30
        // characters, SERIA gets 12.
        const bool wide = QByteArray(field).contains("NAME") || QByteArray(field) == "PARAM";
        c->SetWidth(ch * (wide ? 30 : 12));
    }
    // Series with a repeal letter are drawn in green. A highlighted row is left alone and keeps
    // its selection colour.
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& Font, TColor&, bool Highlight) {
        if (Highlight || !TableOpen())
            return;
        // FindField gives null for an absent field, so a result without this column is merely left
        // uncoloured.
        if (TField* repeal = FTable->FindField(QStringLiteral("ID_BAD_S_LETTERS_REPEAL")); repeal && !repeal->IsNull())
            Font.Color = clGreen;
    };
    Grid->OnDblClick = [this](QObject*) { ActionEditExecute(); };
    layout->addWidget(Grid, 1);
    auto* footer = new QHBoxLayout;
    // Adds an optional caption and a value label to the footer, so the order of the calls is the
    // order on screen; together they read like "НЕ зарегистрировано: 5 = 2,5 %".
    const auto counter = [&](const QString& Caption, const char* Name) {
        if (!Caption.isEmpty())
            footer->addWidget(new QLabel(Caption, PageData));
        auto* l = new QLabel(QStringLiteral("0"), PageData);
        l->setObjectName(QString::fromLatin1(Name));
        footer->addWidget(l);
        return l;
    };
    LabRecNo = counter(QString(), "LabRecNo");
    footer->addStretch();
    LabAll = counter(QStringLiteral("Всего записей:"), "LabAll");
    LabNotReg = counter(QStringLiteral("НЕ зарегистрировано:"), "LabNotReg");
    LabPercent = counter(QStringLiteral("="), "LabPercent");
    footer->addWidget(new QLabel(QStringLiteral("%"), PageData));
    LabNoGoods = counter(QStringLiteral("Без кодов товаров:"), "LabNoGoods");
    LabNoProducers = counter(QStringLiteral("Без производителей:"), "LabNoProducers");
    layout->addLayout(footer);
    PageControl->addTab(PageData, QStringLiteral("Данные"));
    // Shows position and total, such as "3:120", or nothing for a closed or empty table.
    // UpdateActions also calls it directly, so it must cope with a closed table.
    FTable->AfterScroll = [this](TDataSet*) {
        LabRecNo->setText(TableOpen() && !FTable->IsEmpty()
                              ? QString::number(FTable->RecNo()) + QLatin1Char(':') + QString::number(FTable->RecordCount())
                              : QString());
        PointGlossary();
    };
}

bool TbadseriesForm::TableOpen() const { return FTable && FTable->Active(); }

// Returns 0 when there is no current row, so 0 cannot be told from a real id.
qint64 TbadseriesForm::CurrentRowID() const
{
    if (!TableOpen() || FTable->IsEmpty())
        return 0;
    return FTable->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

void TbadseriesForm::CloseTable()
{
    if (FTable && FTable->Active())
        FTable->Close();
}

// Collects the widgets into one value that serves both the main query and the counters. In the
// four combo edits a chosen element wins: its id is passed and the text stays empty; the typed
// text is used only when the id is 0.
TBadSeriesFilter TbadseriesForm::Filter() const
{
    TBadSeriesFilter f;
    f.Sort = EditSort->currentIndex();
    f.MinBreakDate = badSeriesUnit::dateOf(EditMinbreakdate);
    f.MaxBreakDate = badSeriesUnit::dateOf(EditMaxbreakDate);
    f.MinInputDate = badSeriesUnit::dateOf(EditMinInputDate);
    f.MaxInputDate = badSeriesUnit::dateOf(EditMaxInputDate);
    f.LetterID = badSeriesUnit::comboID(EditLabLetter);
    f.LetterText = f.LetterID ? QString() : EditLabLetter->text();
    f.LetterRepealID = badSeriesUnit::comboID(EditLabLetterRepeal);
    f.LetterRepealText = f.LetterRepealID ? QString() : EditLabLetterRepeal->text();
    f.GoodsID = badSeriesUnit::comboID(EditTovar);
    f.GoodsText = f.GoodsID ? QString() : EditTovar->text();
    f.ProducerID = badSeriesUnit::comboID(EditProducer);
    f.ProducerText = f.ProducerID ? QString() : EditProducer->text();
    // An index of -1, which a combo box has with nothing selected, becomes 0, "Все".
    f.RegStatus = TBadSeriesRegStatus(qBound(0, EditStatusReg->currentIndex(), 2));
    f.Seria = EditSeria->text();
    f.LikeSeria = CheckLikeSeria->isChecked();
    f.Barcode = EditBarcode->text();
    f.LikeBarcode = CheckLikeBarcode->isChecked();
    return f;
}

// Starts the query and returns at once; the result arrives in OpenThreadTerminate. A call made
// while a query is running does nothing.
void TbadseriesForm::Open()
{
    if (FThread)
        return;
    // Remembers each control's state while disabling it, so that emRestore can bring back exactly
    // that state.
    SetChildControlsEnabled(this, emRememberDisable, true);
    TDM* dm = FDm;
    auto* thread = new TDBThread(RequireDM(dm), true, enFibPlus);
    try {
        auto* wait = new TMyWaitOpening(QStringLiteral("Идет просмотр"), nullptr, this, true);
        thread->SetWaitForm(wait);
        thread->SetFreeWaitForm(true);
        // The current id must be read before the table is closed below. It travels as a thread
        // parameter, so the end handler can return to the same row.
        if (TableOpen() && !FTable->IsEmpty())
            thread->SetParam(QStringLiteral("ID"), CurrentRowID());
        // The grid lets go of the table before it is closed and handed to the thread to fill, and
        // gets it back only after a successful end.
        Grid->SetDataSet(nullptr);
        CloseTable();
        thread->SetReturnData(FTable);
        const TBadSeriesSql s = BuildBadSeriesSQL(Filter());
        thread->SetSQLText(s.Sql);
        // Names and values are parallel lists; index i in both belongs to the same parameter.
        for (int i = 0; i < s.ParamNames.size(); ++i)
            thread->SetParam(s.ParamNames[i], s.ParamValues[i]);
        // The form deletes itself on closing and may be gone when the thread ends; the guarded
        // pointer is then null and the handler does nothing.
        thread->OnTerminate = [self = QPointer<TbadseriesForm>(this)](QObject*) {
            if (self)
                self->OpenThreadTerminate();
        };
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(metaObject()->className()));
    } catch (...) {
        // The thread was never started, so it is deleted by hand, with self-deletion switched off
        // first. FThread is still unset at this point, so a later Open is not blocked.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при генерации запроса по картотеке"));
        return;
    }
    // Set before Start, so that the end handler finds the thread even if the query finishes at
    // once.
    FThread = thread;
    thread->Start();
}

// Ends what Open began. Errors are caught and shown as a hint, so none of them leaves the handler.
void TbadseriesForm::OpenThreadTerminate()
{
    TDBThread* thread = FThread;
    // Cleared before anything that can fail; otherwise an error below would leave Open blocked for
    // good.
    FThread = nullptr;
    try {
        SetChildControlsEnabled(this, emRestore, true);
        if (thread) {
            // Milliseconds become seconds with three decimals for the log: 1530 ms is 1.530 before
            // locale formatting.
            const double sec = double(GetTickCount64() - thread->GetParam(QStringLiteral("StartTC")).toLongLong()) / 1000.0;
            SaveToLog(QStringLiteral("CheckTimes"), QString::fromLatin1(metaObject()->className()) + QStringLiteral(": ")
                                                        + QLocale().toString(sec, 'f', 3) + QStringLiteral("с."));
        }
        // A stopped or failed query may leave partial rows in the table, so it is closed and not
        // shown.
        if (!thread || thread->Terminated() || thread->FatalException() || !thread->ExceptionMessage().isEmpty()) {
            CloseTable();
        } else if (TableOpen()) {
            Grid->SetDataSet(FTable);
            RefreshCounters();
            const QVariant id = thread->GetParam(QStringLiteral("ID"));
            // The ID parameter is missing when no row was current before. In that case, or when
            // the new filter no longer includes the row, the first record is selected.
            if (!thread->ParamExists(QStringLiteral("ID")) || !FTable->Locate(QStringLiteral("ID"), id))
                FTable->First();
            PageControl->setCurrentWidget(PageData);
            Grid->setFocus();
        }
        UpdateActions();
    } catch (...) {
        // The buttons must match the table's state after an error too.
        UpdateActions();
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка при завершении запроса по забракованным сериям"));
    }
}

// Row actions need a current record, while appending needs only an open table, so an empty result
// still allows a new entry.
void TbadseriesForm::UpdateActions()
{
    const bool open = TableOpen();
    const bool row = open && !FTable->IsEmpty();
    for (QAction* a : {ActionEdit, Actiondel, ActionDelLetter, ActionCheckRepeal})
        a->setEnabled(row);
    ActionAppend->setEnabled(open);
    // Opening or closing the table need not scroll it, so the handler is called by hand to keep
    // the position label up to date.
    if (FTable->AfterScroll)
        FTable->AfterScroll(FTable);
}

// Counts with a query of its own from the same filter, not from the loaded rows. Without a data
// module the old figures stay.
void TbadseriesForm::RefreshCounters()
{
    TDM* dm = FDm;
    if (!dm)
        return;
    const TBadSeriesCounters c = CountBadSeries(dm->FibDB(), Filter());
    FCounters = c;
    LabAll->setText(QString::number(c.All));
    LabNotReg->setText(QString::number(c.NotRegistered));
    LabPercent->setText(QLocale().toString(c.Percent(), 'f', 1));
    LabNoGoods->setText(QString::number(c.WithoutGoods));
    LabNoProducers->setText(QString::number(c.WithoutProducers));
    // Red marks a figure that needs attention; an empty style sheet takes the colour away once the
    // count is back at zero.
    for (QLabel* l : {LabNotReg, LabNoGoods, LabNoProducers})
        l->setStyleSheet(l->text() != QStringLiteral("0") ? QStringLiteral("color: red") : QString());
}

// ---- IkmRefControlInterface

QString TbadseriesForm::GetID() { return FElement->ID(); }
void TbadseriesForm::SetID(const QString& Value) { FElement->SetID(Value); }
// An empty or non-numeric id gives 0 and not an error.
qint64 TbadseriesForm::GetIDInt()
{
    bool ok = false;
    const qint64 v = FElement->ID().trimmed().toLongLong(&ok);
    return ok ? v : 0;
}
void TbadseriesForm::SetIDInt(qint64 Value) { FElement->SetIDInt(Value); }
QString TbadseriesForm::GetElementClassName() { return QString::fromLatin1(FElement->metaObject()->className()); }

// Searches only the rows already loaded, so an id outside the current filter is not found. Text
// that is not a number is looked up as 0.
bool TbadseriesForm::FindRec(const QString& ID)
{
    if (!TableOpen() || ID.trimmed().isEmpty())
        return false;
    return FTable->Locate(QStringLiteral("ID"), ID.trimmed().toLongLong());
}
