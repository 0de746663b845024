/*
 * Runs the editing window of one commercial offer. FDoc holds the header and the rows;
 * HeaderToControls shows the header, ControlsToHeader reads it back, and HeaderChanged counts the
 * user's edits in FDocIschanged. FLoading is raised while code fills controls or rows, so that the
 * signals this causes are neither read back nor counted as edits. An open document is left through
 * CloseDoc, which may ask to save and can refuse, and its callers then stop. Print and Copy accept
 * only a document with no pending changes.
 */
#include "prices/CommercialOfferUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/CommercialOfferDoc.h"
#include "prices/SelectPricePercentUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefUnit.h"
#include "shell/IniUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace commercialOfferUnit {
namespace {

// Ini section shared by the search flags and the report last printed for each storage.
const QString section = QStringLiteral("TCommercialOfferForm");
// The date boxes show this as empty.
const QDate kNoDate(2000, 1, 1);

// Turns the marker date back into an invalid QDate. As a result 1 January 2000 itself can't be
// entered as a real date: it reads as empty.
QDate dateOf(const QDateEdit* e) { return e->date() == kNoDate ? QDate() : e->date(); }
void setDate(QDateEdit* e, const QDate& d) { e->setDate(d.isValid() ? d : kNoDate); }

// Builds a date box that can look empty, which QDateEdit has no direct way to do.
QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    // Qt shows the special text only when the value equals the minimum, so the minimum must be the
    // same kNoDate that dateOf and setDate compare with or write.
    e->setMinimumDate(kNoDate);
    // A space and not an empty string, because an empty special text switches the feature off and
    // the box would show the marker date.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDate(kNoDate);
    return e;
}

// Gives 0 when the box has no element, so 0 means "not chosen" in the document's header.
qint64 comboID(TkmComboEdit* e)
{
    TkmRefElement* el = GetElement(e, false);
    return el ? el->IDInt() : 0;
}

// The reverse of comboID: 0 is passed on as an empty string and not as "0". A box without an
// element is left alone.
void setComboID(TkmComboEdit* e, qint64 id)
{
    if (TkmRefElement* el = GetElement(e, false))
        el->SetID(id ? QString::number(id) : QString());
}

} // namespace
} // namespace commercialOfferUnit

// The order matters: CreateControls hooks into FDoc, so the document comes first; the search flags
// need the actions made there; NewDocument needs the grid and all the header controls.
TCommercialOfferForm::TCommercialOfferForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("CommercialOfferForm"));
    // The window deletes itself once closed, so a pointer kept by a caller, such as the result of
    // Copy(), is dead after the user closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Коммерческое предложение"));
    SetFormStyle(fsMDIChild);
    FDoc = new TCommercialOfferDoc(*DM, this);
    CreateControls();
    TAppIniFile& ini = AppIniFile();
    SearchByName->setChecked(ini.ReadBool(commercialOfferUnit::section, QStringLiteral("searchbyname"), true));
    SearchByMNN->setChecked(ini.ReadBool(commercialOfferUnit::section, QStringLiteral("searchbymnn"), false));
    SearchByProducer->setChecked(ini.ReadBool(commercialOfferUnit::section, QStringLiteral("searchbyproducer"), false));
    SearchByRegNumber->setChecked(ini.ReadBool(commercialOfferUnit::section, QStringLiteral("searchbyregnumber"), false));
    // A damaged or missing panel layout ends as a hint, and the window still opens with the bars
    // where CreateControls put them or where the restore got to.
    try {
        RestoreControlBar(ControlBar, true, {});
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e), QStringLiteral("Некритическая ошибка при восстановлении панелей"));
    }
    // The restored bars may lie lower than at first. QRect::bottom() is the last row inside the
    // rectangle, hence the + 1: a bar at the top with height 30 has bottom 29 and needs 30.
    ControlBar->setMinimumHeight(ControlBar->childrenRect().bottom() + 1);
    NewDocument();
}

TCommercialOfferForm::~TCommercialOfferForm()
{
    // An exception leaving a destructor would end the program, so a failed layout save becomes a
    // hint and the search flags are still written below.
    try {
        SaveControlBar(ControlBar);
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e), QStringLiteral("Некритическая ошибка при сохранении панелей"));
    }
    TAppIniFile& ini = AppIniFile();
    ini.WriteBool(commercialOfferUnit::section, QStringLiteral("searchbyname"), SearchByName->isChecked());
    ini.WriteBool(commercialOfferUnit::section, QStringLiteral("searchbymnn"), SearchByMNN->isChecked());
    ini.WriteBool(commercialOfferUnit::section, QStringLiteral("searchbyproducer"), SearchByProducer->isChecked());
    ini.WriteBool(commercialOfferUnit::section, QStringLiteral("searchbyregnumber"), SearchByRegNumber->isChecked());
}

void TCommercialOfferForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    ControlBar = new QWidget(this);
    ControlBar->setObjectName(QStringLiteral("ControlBar"));
    auto* bar = new QToolBar(ControlBar);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The handler is a generic parameter because each lambda has its own type. The object name is
    // set on the action, not on the tool button the bar makes for it.
    const auto button = [this, bar](const char* name, const QString& caption, const QString& hint, auto handler) {
        QAction* a = bar->addAction(caption, this, handler);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            a->setToolTip(hint);
        return a;
    };
    button("BtnSave", QStringLiteral("Сохранить"), QString(), [this] { SaveDoc(); });
    // Passing true drops pending changes without the question; the "Закрыть" button calls the same
    // method without it and does ask.
    button("SpButtonCancel", QStringLiteral("Отменить"), QString(), [this] { CloseDoc(true); });
    // A refused close leaves the current document in place, so the new one is started only after
    // CloseDoc returns true.
    button("BtnNew", QStringLiteral("Создать"), QString(), [this] {
        if (CloseDoc())
            NewDocument();
    });
    button("SpButtonOpen", QStringLiteral("Открыть"), QString(), [] {})->setEnabled(false);
    button("ToolButton5", QStringLiteral("Закрыть"), QString(), [this] { CloseDoc(); });
    bar->addSeparator();
    button("SpButtonPrintOtherDoc", QStringLiteral("Печать"), QString(), [this] { Print(); });
    button("ToolButton10", QStringLiteral("Переоценить"), QStringLiteral("Изменить цены во всем документе"), [this] { Revaluation(); });
    button("SpButtonImportExport", QStringLiteral("Экспорт"), QString(), [] {})->setEnabled(false);
    // The form is looked up by class name and made only if none exists, so repeated clicks reuse
    // one window and this unit needs no header of that form.
    QAction* grls = button("ActionGRLSFindForm", QStringLiteral("С сайта"), QString(), [this] {
        if (TForm* f = FindFormByClassName(QStringLiteral("TGRLSFindForm")))
            f->show();
        else if (TForm* created = CreateRegisteredForm(QStringLiteral("TGRLSFindForm")))
            created->show();
    });
    grls->setShortcut(Qt::Key_F7);
    QAction* registry = button("ActionRegistryPrices", QStringLiteral("Реестр"), QString(), [this] { ShowRegistryPrices(); });
    registry->setShortcut(Qt::Key_F8);
    auto* searchMenu = new QMenu(this);
    // These actions have no handler: they only hold flags, which ShowRegistryPrices reads when it
    // runs and the destructor stores.
    const auto check = [searchMenu](const QString& caption) {
        QAction* a = searchMenu->addAction(caption);
        a->setCheckable(true);
        return a;
    };
    SearchByName = check(QStringLiteral("Поиск по наименованию"));
    SearchByMNN = check(QStringLiteral("Поиск по МНН"));
    SearchByProducer = check(QStringLiteral("Поиск по производителю"));
    SearchByRegNumber = check(QStringLiteral("Поиск по № РУ (рег.номеру)"));
    registry->setMenu(searchMenu);
    // Splits the button in two: a click still runs ShowRegistryPrices, and only the arrow opens
    // the menu with the search flags.
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(registry)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    button("ToolButton9", QStringLiteral("Копия"), QStringLiteral("Создать и открыть копию документа"), [this] { Copy(); });
    bar->adjustSize();
    ControlBar->setMinimumHeight(bar->height());
    layout->addWidget(ControlBar);

    auto* header = new QHBoxLayout;
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    CheckIsActive = new QCheckBox(QStringLiteral("Активен"), this);
    CheckIsActive->setObjectName(QStringLiteral("CheckIsActive"));
    left->addRow(CheckIsActive);
    EditDateDoc = commercialOfferUnit::dateEdit(this, "EditDateDoc");
    left->addRow(QStringLiteral("Дата:"), EditDateDoc);
    auto* validity = new QHBoxLayout;
    EditDateEnd = commercialOfferUnit::dateEdit(this, "EditDateEnd");
    EditDaysEnd = new QSpinBox(this);
    EditDaysEnd->setObjectName(QStringLiteral("EditDaysEnd"));
    EditDaysEnd->setRange(0, 3650);
    EditDaysEnd->setSuffix(QStringLiteral(" дн."));
    validity->addWidget(EditDateEnd);
    validity->addWidget(EditDaysEnd);
    left->addRow(QStringLiteral("Действует до:  "), validity);
    const auto combo = [this](const char* name, const QString& hint) {
        auto* e = new TkmComboEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setToolTip(hint);
        e->setMinimumWidth(300);
        return e;
    };
    EditStorage = combo("EditStorage", QStringLiteral("Наша организация. Не обязательно."));
    EditORG = combo("EditORG", QStringLiteral("Клиент"));
    EditManager = combo("EditManager", QString());
    right->addRow(QStringLiteral("От Кого: "), EditStorage);
    right->addRow(QStringLiteral("Кому: "), EditORG);
    right->addRow(QStringLiteral("Менеджер: "), EditManager);
    header->addLayout(left);
    header->addLayout(right, 1);
    layout->addLayout(header);
    // The element passed in is ignored, since HeaderChanged reads the whole header again whichever
    // control was touched.
    const auto changed = [this](TkmRefElement*) { HeaderChanged(); };
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"), changed);
    InitComboEdit<tr7RefElementOrgs>(EditORG, QStringLiteral("FilterIsOutOrgs"), changed);
    InitComboEdit<tr7RefElementOrgs>(EditManager, QStringLiteral("FilterIsAgent"), changed);
    // These signals also fire when code sets a value, not only when the user does. HeaderChanged
    // tells the two apart by FLoading, so new code that fills these controls must raise it too.
    connect(CheckIsActive, &QCheckBox::toggled, this, &TCommercialOfferForm::HeaderChanged);
    connect(EditDateDoc, &QDateEdit::dateChanged, this, &TCommercialOfferForm::HeaderChanged);
    connect(EditDateEnd, &QDateEdit::dateChanged, this, &TCommercialOfferForm::HeaderChanged);
    connect(EditDaysEnd, &QSpinBox::valueChanged, this, &TCommercialOfferForm::HeaderChanged);

    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    const std::pair<const char*, const char*> columns[] = {
        {"RECN", "№"},           {"NAME", "Наименование"},   {"FORM", "Форма выпуска"},   {"NAME_PRODUCER", "Производитель"},
        {"NAME_COUNTRY", "Страна"}, {"MNN", "МНН"},          {"REG_NUMBER", "№ РУ"},      {"BARCODE", "Штрих-код"},
        {"UNITS", "Ед."},        {"QUANTITY_STRING", "Кол-во"}, {"PRICE", "Цена"},        {"NDS", "НДС"},
        {"SUMMARY", "Сумма"},    {"PRICE_FIRST", "Цена реестра"},
    };
    for (const auto& [field, caption] : columns) {
        TkmColumn* c = Grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(field));
        c->Title().SetCaption(QString::fromUtf8(caption));
        const QByteArray f(field);
        // Widths are counted in average characters: 36 for NAME, 5 for RECN and NDS, 12 for the
        // rest. With an average of 7 pixels that gives 252, 35 and 84.
        c->SetWidth(Grid->fontMetrics().averageCharWidth() * (f == "NAME" ? 36 : f == "RECN" || f == "NDS" ? 5 : 12));
        if (f == "RECN" || f == "SUMMARY" || f == "PRICE_FIRST")
            c->SetReadOnly(true);
    }
    layout->addWidget(Grid, 1);
    // Marks are kept by IDPRIMARY. ApplyMarkFilter and Revaluation rely on the same key, so all
    // three places have to change together.
    FSelection = new TSelectionRowsHelper(Grid, QStringLiteral("IDPRIMARY"), false);
    auto* menu = new QMenu(Grid);
    const auto item = [this, menu](const QString& caption, const QKeySequence& key, auto handler) {
        QAction* a = menu->addAction(caption, this, handler);
        a->setShortcut(key);
        // With this context a shortcut works only while the grid has the focus, so Ctrl+A in a
        // header box keeps its usual meaning. It also requires the action to be added to the grid
        // itself, as done next; being in the menu isn't enough.
        a->setShortcutContext(Qt::WidgetShortcut);
        Grid->addAction(a);
        return a;
    };
    item(QStringLiteral("Выделить всё"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { FSelection->SetSelectionAll(TSelectionType::stAll); });
    item(QStringLiteral("Отметить позицию"), QKeySequence(Qt::ALT | Qt::Key_S), [this] { FSelection->InvertSelection(QString()); });
    item(QStringLiteral("Снять все отметки"), QKeySequence(), [this] { FSelection->SetSelectionAll(TSelectionType::stNone); });
    item(QStringLiteral("Инвертировать выделение"), QKeySequence(), [this] { FSelection->SetSelectionAll(TSelectionType::stInvert); });
    ActionFilter = item(QStringLiteral("Фильтровать таблицу"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { ApplyMarkFilter(); });
    // Qt flips the checked state of a checkable action before it emits triggered, so
    // ApplyMarkFilter already sees the new state.
    ActionFilter->setCheckable(true);
    Grid->SetPopupMenu(menu);
    Grid->OnDblClick = [this](QObject*) { FSelection->InvertSelection(QString()); };

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Итого:"), this));
    LabSummary = new QLabel(QStringLiteral("0.00"), this);
    LabSummary->setObjectName(QStringLiteral("LabSummary"));
    bottom->addWidget(LabSummary);
    layout->addLayout(bottom);
    // Row changes refresh the total at once, except during bulk work. Code that raises FLoading
    // therefore has to call ShowSummary itself when it is done.
    FDoc->OnRowsChanged = [this] {
        if (!FLoading)
            ShowSummary();
    };
}

void TCommercialOfferForm::HeaderToControls()
{
    // Without this each setter would fire HeaderChanged in the middle of the fill. Setting the
    // date, for example, would copy the old customer from EditORG over FDoc->IDOrgs before that
    // box had been filled.
    TScopedValue<int> loading(FLoading, FLoading + 1);
    CheckIsActive->setChecked(FDoc->IsActive);
    commercialOfferUnit::setDate(EditDateDoc, FDoc->DateDoc);
    commercialOfferUnit::setDate(EditDateEnd, FDoc->DateEnd);
    EditDaysEnd->setValue(FDoc->DaysEnd);
    commercialOfferUnit::setComboID(EditStorage, FDoc->IDStorage);
    commercialOfferUnit::setComboID(EditORG, FDoc->IDOrgs);
    commercialOfferUnit::setComboID(EditManager, FDoc->IDManager);
}

// Overwrites all seven header fields from the controls, so a value set only in FDoc is lost unless
// HeaderToControls has shown it first.
void TCommercialOfferForm::ControlsToHeader()
{
    FDoc->IsActive = CheckIsActive->isChecked();
    FDoc->DateDoc = commercialOfferUnit::dateOf(EditDateDoc);
    FDoc->DateEnd = commercialOfferUnit::dateOf(EditDateEnd);
    FDoc->DaysEnd = EditDaysEnd->value();
    FDoc->IDStorage = commercialOfferUnit::comboID(EditStorage);
    FDoc->IDOrgs = commercialOfferUnit::comboID(EditORG);
    FDoc->IDManager = commercialOfferUnit::comboID(EditManager);
}

// The handler for every header control. It copies the whole header, then counts the edit;
// CloseDoc, Print and Copy look only at whether the count is above 0.
void TCommercialOfferForm::HeaderChanged()
{
    if (FLoading)
        return;
    ControlsToHeader();
    ++FDoc->FDocIschanged;
}

void TCommercialOfferForm::NewDocument()
{
    // Brings the header in line with the controls before NewDoc runs; HeaderToControls below then
    // shows whatever NewDoc has left there.
    ControlsToHeader();
    {
        TScopedValue<int> loading(FLoading, FLoading + 1);
        FDoc->NewDoc();
        // The grid is bound again here and in Open, after the document has prepared its dataset,
        // with FLoading still raised.
        Grid->SetDataSet(FDoc->TaThis);
    }
    HeaderToControls();
    ShowSummary();
}

// The ID is set only after the old document is closed, because CloseDoc may save it and that save
// must not run under the new ID. Open(0, 0) then takes the ID from FActiveID.
void TCommercialOfferForm::SetActiveID(qint64 ID)
{
    if (!CloseDoc())
        return;
    FDoc->FActiveID = ID;
    Open(0, 0);
}

qint64 TCommercialOfferForm::GetActiveID() { return FDoc->FActiveID; }

bool TCommercialOfferForm::IsOpened() { return FDoc->IsOpened(); }

// ID1 is the document, ID2 a row to stand on; 0 means "not given" for both. Open(0, 0) with
// FActiveID 15 opens document 15, while Open(20, 7) opens 20 and looks for the row with ID 7.
void TCommercialOfferForm::Open(qint64 ID1, qint64 ID2)
{
    // Read before CloseDoc, so that closing the old document can't change which ID is opened
    // again.
    const qint64 keep = FDoc->FActiveID;
    if (FDoc->IsOpened() && !CloseDoc()) {
        CreateHintW(QStringLiteral("Не могу закрыть таблицу, открытие документа невозможно"));
        return;
    }
    const qint64 id = ID1 != 0 ? ID1 : keep;
    // IsOpening() answers true from here until the method returns, by whichever path.
    TScopedValue<bool> opening(FOpening, true);
    {
        TScopedValue<int> loading(FLoading, FLoading + 1);
        ControlsToHeader();
        try {
            // Held in an optional so that it exists only for a real ID and can be ended early:
            // reset() comes before the "not found" hint. On an exception it is destroyed before
            // the handler shows its message.
            std::optional<TMyWait> wait;
            if (id != 0)
                wait.emplace(QStringLiteral("Открытие данных"), this);
            const bool found = FDoc->OpenDoc(id);
            wait.reset();
            if (!found)
                CreateHintW(QStringLiteral("Не могу найти документ с ID = ") + QString::number(id));
        } catch (const std::exception& e) {
            // The error is shown and not passed on. The steps below still run, so the grid and the
            // header show the state FDoc was left in.
            CreateHintE(ExceptionMessage(e), QStringLiteral("Открытие данных"));
        }
        Grid->SetDataSet(FDoc->TaThis);
    }
    // Done after the inner block, also when the document wasn't found, so the controls never keep
    // the values of the previous one.
    HeaderToControls();
    if (ID2 != 0)
        FDoc->TaThis->Locate(QStringLiteral("ID"), ID2);
    // Filling the window is not an edit. The count is cleared after all the steps that might raise
    // it, or closing an untouched document would ask to save it.
    FDoc->FDocIschanged = 0;
    ShowSummary();
}

// Returns true at once when nothing is open, so callers needn't check first. WithoutSave skips the
// question even if there are changes.
bool TCommercialOfferForm::CloseDoc(bool WithoutSave)
{
    if (!FDoc->IsOpened())
        return true;
    if (!WithoutSave && FDoc->FDocIschanged > 0) {
        const int answer = GetConfirm(QStringLiteral("Сохранить изменения в документе?"), QStringLiteral("Отменить"));
        // Answer 5 keeps the document open, 1 saves before closing, and any other answer falls
        // through and closes without saving.
        if (answer == 5)
            return false;
        // A successful SaveDoc is not enough: if changes are still counted afterwards, closing
        // would lose them, so the document stays open.
        if (answer == 1 && (!SaveDoc() || FDoc->FDocIschanged > 0))
            return false;
    }
    // Stays raised to the end of the method. HeaderToControls raises it once more and puts it back
    // to 1, not 0, which is why it is a counter.
    TScopedValue<int> loading(FLoading, FLoading + 1);
    FDoc->CloseDoc();
    HeaderToControls();
    ShowSummary();
    return true;
}

bool TCommercialOfferForm::SaveDoc()
{
    // Takes the header from the controls again, so what is saved is what the window shows.
    ControlsToHeader();
    try {
        TScopedValue<int> loading(FLoading, FLoading + 1);
        // Empty at first; the wait is created only if FDoc reports through OnWriting that it is
        // writing, with the text it gives.
        std::optional<TMyWait> wait;
        FDoc->OnWriting = [this, &wait](const QString& Text) { wait.emplace(Text, this); };
        const auto result = FDoc->SaveDoc();
        FDoc->OnWriting = nullptr;
        // The document was deleted instead of written. That counts as success, so CloseDoc can go
        // on, but the "saved" hint is left out.
        if (result == TCommercialOfferDoc::TSaveResult::Deleted) {
            HeaderToControls();
            ShowSummary();
            return true;
        }
    } catch (const ECommercialOfferWarning& e) {
        // A warning from the document's own checks is shown as a plain hint; other errors go to
        // the application's handler below. Both return false and leave the controls as the user
        // filled them.
        CreateHintW(e.message());
        return false;
    } catch (...) {
        ApplicationHandleCurrentException(this);
        return false;
    }
    HeaderToControls();
    ShowSummary();
    CreateHintC(QStringLiteral("Документ сохранен"));
    return true;
}

void TCommercialOfferForm::ShowSummary()
{
    // A closed document gives a zero total without asking FDoc for a sum.
    const Currency total = FDoc->IsOpened() ? FDoc->Summary() : Currency();
    LabSummary->setText(QLocale().toString(total.toDouble(), 'f', 2));
    // Navy tells the user that the mark filter is on. The pointer is tested because ActionFilter
    // stays null until CreateControls has built the grid menu.
    LabSummary->setStyleSheet(ActionFilter && ActionFilter->isChecked() ? QStringLiteral("color: navy") : QString());
}

void TCommercialOfferForm::ApplyMarkFilter()
{
    TClientDataSet* ds = FDoc->TaThis;
    if (!ds->Active()) {
        // The click has already checked the action, so it is unchecked again. setChecked doesn't
        // emit triggered, so this method isn't entered a second time.
        ActionFilter->setChecked(false);
        return;
    }
    if (ActionFilter->isChecked()) {
        // The handler is in place before filtering starts and, in the other branch, is removed
        // only after filtering stops, so the dataset never filters without it.
        ds->OnFilterRecord = [this](TDataSet* d, bool& Accept) {
            // The key is read from the dataset passed in, which stands on the row being tested,
            // and not from the grid's current row.
            Accept = FSelection->IsSelected(d->FieldByName(QStringLiteral("IDPRIMARY"))->AsString());
        };
        ds->SetFiltered(true);
    } else {
        ds->SetFiltered(false);
        ds->OnFilterRecord = nullptr;
    }
    // The set of visible rows has changed, so row numbers worked out before no longer fit.
    FDoc->InvalidateRowNumbers();
    ShowSummary();
}

void TCommercialOfferForm::Print()
{
    if (!FDoc->IsOpened()) {
        CreateHintW(QStringLiteral("Документ не открыт"));
        return;
    }
    // Refuses unsaved changes, because the report is given the document's ID along with the rows.
    if (FDoc->FDocIschanged > 0) {
        CreateHintW(QStringLiteral("Необходимо сначала сохранить документ"));
        return;
    }
    IPricesReportVars* reports = Registered<IPricesReportVars>();
    if (!reports) {
        CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
        return;
    }
    // The storage's name is added to the ini keys, so each storage remembers its own report. With
    // "Склад" the key is "currentreportСклад"; with no storage it is plain "currentreport".
    const QString storage = EditStorage->text();
    QString report;
    int type = -1;
    TAppIniFile& ini = AppIniFile();
    // A failed read only costs the remembered choice: printing goes on with what was read so far,
    // at worst type -1 and an empty report name.
    try {
        type = ini.ReadInteger(commercialOfferUnit::section, QStringLiteral("currentreporttype") + storage, -1);
        report = ini.ReadString(commercialOfferUnit::section, QStringLiteral("currentreport") + storage, QString());
    } catch (const std::exception& e) {
        CreateHintW(QStringLiteral("Ошибка при загрузке текущего отчета\n") + ExceptionMessage(e) +
                    QStringLiteral("\nОбратитесь в техподдержку!"));
    }
    const QList<QPair<QString, QVariant>> vars = {
        {QStringLiteral("VarID"), FDoc->FActiveID},
        {QStringLiteral("VarDateDoc"), FDoc->DateDoc},
        {QStringLiteral("VarDateEnd"), FDoc->DateEnd.isValid() ? QVariant(FDoc->DateEnd) : QVariant()},
        {QStringLiteral("VarDaysEnd"), FDoc->DaysEnd},
        {QStringLiteral("VarID_STORAGE"), FDoc->IDStorage},
        {QStringLiteral("VarNAME_STORAGE"), storage},
        {QStringLiteral("VarID_ORG"), FDoc->IDOrgs},
        {QStringLiteral("VarNAME_ORG"), EditORG->text()},
    };
    // The choice is stored only after a true result, so a refused or cancelled print leaves the
    // remembered report as it was.
    if (reports->ExecuteReportGroup(this, QStringLiteral("КоммерческоеПредложение"), FDoc->TaThis, vars, report, type)) {
        ini.WriteInteger(commercialOfferUnit::section, QStringLiteral("currentreporttype") + storage, type);
        ini.WriteString(commercialOfferUnit::section, QStringLiteral("currentreport") + storage, report);
    }
}

void TCommercialOfferForm::Revaluation()
{
    if (!FDoc->IsOpened()) {
        CreateHintW(QStringLiteral("Документ не открыт"));
        return;
    }
    if (FDoc->TaThis->IsEmpty()) {
        CreateHintW(QStringLiteral("Документ пуст"));
        return;
    }
    TSelectPricePercentForm dialog(this);
    // Asks again until the percent is not zero; cancelling the dialog is the only other way out,
    // and nothing has been changed by then.
    for (;;) {
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        if (dialog.Percent() != 0)
            break;
        CreateHintW(QStringLiteral("Укажите ненулевую надбавку либо скидку"));
    }
    // Stays empty when neither the marked rows nor the current row was chosen, and goes to
    // Revaluate like that.
    QList<qint64> rows;
    if (dialog.SelType() == TSelectPricePercentForm::stSelected) {
        for (const qint64 id : FSelection->GetSelectionIDInt64Arr())
            rows << id;
        // Must stop here: an empty list is also what Revaluate gets when no restriction to rows
        // was chosen, so going on would not mean "no rows".
        if (rows.isEmpty())
            return;
    } else if (dialog.SelType() == TSelectPricePercentForm::stCurrent) {
        rows << FDoc->TaThis->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt();
    }
    {
        // Keeps OnRowsChanged from computing the total for each changed row; it is computed once,
        // below.
        TScopedValue<int> loading(FLoading, FLoading + 1);
        FDoc->Revaluate(dialog.Percent(), dialog.RoundingType(), rows);
    }
    ShowSummary();
    CreateHintC(QStringLiteral("Переоценка проведена"));
}

TCommercialOfferForm* TCommercialOfferForm::Copy()
{
    if (!FDoc->IsOpened()) {
        CreateHintW(QStringLiteral("Документ не открыт!"));
        return nullptr;
    }
    if (FDoc->TaThis->IsEmpty()) {
        CreateHintW(QStringLiteral("Документ пуст!"));
        return nullptr;
    }
    if (FDoc->FDocIschanged > 0) {
        CreateHintW(QStringLiteral("Необходимо сначала сохранить документ!"));
        return nullptr;
    }
    // Made without an owner, so the copy doesn't depend on this window's life. Its constructor has
    // already run NewDocument, so there is a fresh document for CopyTo to fill.
    auto* copy = new TCommercialOfferForm(nullptr);
    {
        // Raises the counter of the new window, not of this one, because the copy's handlers test
        // their own FLoading.
        TScopedValue<int> loading(copy->FLoading, copy->FLoading + 1);
        FDoc->CopyTo(*copy->FDoc);
    }
    copy->HeaderToControls();
    // Marks the copy as changed, so closing it asks to save. It is set after the fill, so nothing
    // done there can alter it.
    copy->FDoc->FDocIschanged = 1;
    copy->ShowSummary();
    copy->show();
    CreateHintC(QStringLiteral("Операция клонирования завершена"));
    return copy;
}

// FLoading is not raised, so the total follows through OnRowsChanged. Only the document's own
// warnings become hints; other exceptions go on to the caller.
void TCommercialOfferForm::AddRowFromGRLS(const QString& pName, const QString& pForm, bool NewRow, const QString& pNameProducer,
                                          const QString& pNameCountry, const QString& pAddressProducer, const QString& pMNN,
                                          const QString& pRegNumber)
{
    try {
        FDoc->AddRowFromGRLS(pName, pForm, NewRow, pNameProducer, pNameCountry, pAddressProducer, pMNN, pRegNumber);
    } catch (const ECommercialOfferWarning& e) {
        CreateHintW(e.message());
        return;
    }
    CreateHintC(QStringLiteral("Товар из справочника ЛС добавлен в коммерческое предложение"));
}

void TCommercialOfferForm::SetRowFromProducerReestr(bool NewRow, const QString& pBarcode)
{
    bool appended = false;
    try {
        // The document reports what it did: true for a new row, false for data put into the
        // selected one. The hint follows that result and not the NewRow argument.
        appended = FDoc->SetRowFromProducerReestr(NewRow, pBarcode);
    } catch (const ECommercialOfferWarning& e) {
        CreateHintW(e.message());
        return;
    }
    CreateHintC(appended ? QStringLiteral("Товар из реестра цен добавлен в коммерческое предложение")
                         : QStringLiteral("Данные из реестра цен добавлены в выбранную строку в коммерческом предложении"));
}

void TCommercialOfferForm::ShowRegistryPrices()
{
    // An open registry window is reused, and one is created only if there is none. If the class
    // isn't registered either, nothing happens.
    TForm* form = FindFormByClassName(QStringLiteral("tR7RefProducerReestrForm"));
    if (!form)
        form = CreateRegisteredForm(QStringLiteral("tR7RefProducerReestrForm"));
    if (!form)
        return;
    form->show();
    auto* ref = qobject_cast<Tr7RefForm*>(form);
    // The window is already visible at this point; without a current row there is nothing to
    // search by, so its filters stay as they are.
    if (!ref || !FDoc->IsOpened() || FDoc->TaThis->IsEmpty())
        return;
    // Ties each search flag to a filter line of the registry window and to the row field that
    // fills it. With only the name flag set and NAME " Аспирин ", the one call made is
    // SetFilterStringNum(1, "Аспирин").
    const std::tuple<QAction*, int, const char*> lines[] = {
        {SearchByName, 1, "NAME"}, {SearchByMNN, 3, "MNN"}, {SearchByProducer, 4, "NAME_PRODUCER"}, {SearchByRegNumber, 5, "REG_NUMBER"}};
    for (const auto& [action, line, field] : lines) {
        const QString v = FDoc->TaThis->FieldByName(QString::fromLatin1(field))->AsString().trimmed();
        // An unchecked flag or an empty field skips its line and does not clear what stood there.
        if (action->isChecked() && !v.isEmpty())
            ref->SetFilterStringNum(line, v);
    }
}

void TCommercialOfferForm::closeEvent(QCloseEvent* Event)
{
    if (!CloseDoc()) {
        // Ignoring the event keeps the window open, so WA_DeleteOnClose doesn't delete it and the
        // user's changes stay on screen.
        Event->ignore();
        return;
    }
    TForm::closeEvent(Event);
}
