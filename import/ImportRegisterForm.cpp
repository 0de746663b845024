/*
 * Builds the register window of imported invoices and keeps its filters, search boxes, colour
 * rules, grid and settings together. The constructor creates the controls with their defaults,
 * lays the stored settings over them and then hands the colour rules to the grid, and this order
 * matters because each step reads what the one before it left. While the grid paints, the current
 * row is tested against the rules list, and the colours of the matching rules are applied in list
 * order. The loaded table is shared state that may be null, closed or empty, so code here checks
 * it before touching a row. On destruction the settings are saved first, then the table is either
 * left to a running load or closed and deleted with its files.
 */
#include "import/ImportRegisterForm.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBDbf.h"
#include "grid/kmColumsEditorDialogs.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/ToolBars.h"
#include "gui/ToolbarHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmDateEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportAnswers.h"
#include "import/ImportRegisterFormQuery.h"
#include "import/ImportRegisterFormThread.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace importRegisterForm {
namespace {

// Ini section shared by readSettings, writeSettings and the splitter height read in buildControls.
// Renaming it makes the users' saved settings unreachable.
const QString section = QStringLiteral("TImportInvoicesJournalForm");
// Stands for "no date", since a QDateEdit cannot hold a null date. dateEdit shows it as blank and
// dateOf turns it back into a null QDate.
const QDate noDate(1899, 12, 30);
// A system colour: a flag with an index in the low bits, not an RGB value. It has to go through
// TColorToQColor before Qt can use it.
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clSilver = 0xC0C0C0;
// TColor keeps red in the lowest byte and blue in the third, so 0x000080 is red 128 with no green
// or blue. Read as a web colour it would be navy.
constexpr TColor clMaroon = 0x000080;

// Makes a date box that can look empty. Qt shows the special value text when the date equals the
// minimum, so noDate has to be both the minimum and the starting value.
QDateEdit* dateEdit(QWidget* Parent, const QString& Name)
{
    auto* e = new TkmDateEdit(Parent);
    e->setObjectName(Name);
    e->setCalendarPopup(true);
    e->setMinimumDate(noDate);
    // One space, not an empty string: Qt treats an empty special text as none and would show
    // 30.12.1899.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setDate(noDate);
    return e;
}

// Reads a box made by dateEdit, giving a null QDate for a blank one. Calling date() directly would
// pass 30.12.1899 on as a real date.
QDate dateOf(const QDateEdit* E)
{
    return E->date() == noDate ? QDate() : E->date();
}

// The object name doubles as the ini key and the chosen index is the stored value, so renaming a
// box loses its saved choice and reordering Items changes what a saved index means.
QComboBox* combo(QWidget* Parent, const QString& Name, const QStringList& Items, int Default = 0)
{
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    c->addItems(Items);
    c->setCurrentIndex(Default);
    return c;
}

// Here too the object name serves as the ini key. CheckFixMinDate is the exception in form only:
// its key is written out as the same text.
QCheckBox* check(QWidget* Parent, const QString& Name, const QString& Caption, bool Checked)
{
    auto* c = new QCheckBox(Caption, Parent);
    c->setObjectName(Name);
    c->setChecked(Checked);
    return c;
}

// The list's columns: field, caption, width.
struct TRegisterColumn
{
    // Name of a dataset field, ASCII, read with fromLatin1.
    const char* Field;
    // Cyrillic text, so it has to be read with fromUtf8; fromLatin1 would garble it.
    const char* Caption;
    int Width;
};
// The order here is the order of the grid's columns, as buildControls adds them one by one.
// Several of these fields are also read by name in ruleApplies, and ID is the key for selecting
// and locating rows, so a renamed field must be changed there as well.
const TRegisterColumn columns[] = {
    {"DATE_DOC", "Дата накл.", 80},
    {"NUMBER_DOC", "Номер накл.", 100},
    {"NAME_ORG", "Поставщик", 200},
    {"NAME_ORG_INTERNAL", "Поставщик в базе", 180},
    {"NAME_CONSIGNEE", "Грузополучатель", 180},
    {"NAME_CONSIGNEE_INTERNAL", "Склад в базе", 160},
    {"SUMMARY", "Сумма", 90},
    {"ROWS_CNT", "Строк", 50},
    {"IMPORT_DT", "Импорт", 120},
    {"CREATE_INVOICE_DT_CALC", "Принята в базу", 120},
    {"ANSWER_TYPE_TXT", "Ответ", 100},
    {"ANSWER_DT", "Дата ответа", 120},
    {"ANSWER_COMMENT", "Комментарий ответа", 160},
    {"EDO_STATUS", "Статус ЭДО", 120},
    {"EDO_ID", "ID ЭДО", 120},
    {"INFO_PREQ", "Заявка", 100},
    {"DUPLICATES_CNT", "Повторы", 60},
    {"DATE_DELETED", "Удалена", 120},
    {"DATE_REJECTED_ORG", "Отозвана", 120},
    {"EGAIS_WBREGID", "Рег. ЕГАИС", 120},
    {"EGAIS_ANSWER_TICKET1_TXT", "Квитанция 1", 100},
    {"EGAIS_ANSWER_TICKET2_TXT", "Квитанция 2", 100},
    {"SYSTAG", "Источник", 90},
    {"ID", "ID", 60},
};

// Asks the user interface object about a right by its key. The short circuit matters: when the
// lookup fails, user is still null, GetAccess is not called and the result is true.
bool right(const QString& Key)
{
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

} // namespace
} // namespace importRegisterForm

// Errors while building are caught and shown as a hint, so an exception does not leave the
// constructor.
TImportInvoicesJournalForm::TImportInvoicesJournalForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ImportInvoicesJournalForm"));
    SetCaption(QStringLiteral("Реестр импортируемых накладных"));
    // Child style is taken only when the main form is an MDI form; otherwise the window stays an
    // ordinary one.
    if (ApplicationMainForm() && ApplicationMainForm()->FormStyle() == fsMDIForm)
        SetFormStyle(fsMDIChild);
    // Closing the window deletes the object, which runs the destructor and so saves the settings.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 600);
    new TkmFormSaver(this);
    try {
        // The order is fixed: readSettings uses the controls' present values as defaults, and
        // RegisterRules copies the colours from the editors, so running it before readSettings
        // would give the grid the built-in colours instead of the user's.
        buildControls();
        readSettings();
        RegisterRules();
        Pager->setCurrentIndex(0);
        FAccess = importRegisterForm::right(QStringLiteral("IMPORTINVOICES"));
        // Without the right the window still opens, but its commands are switched off. The action
        // is disabled, not just the button, because the button follows its default action and
        // would be enabled again when the action changes.
        if (!FAccess) {
            for (QToolButton* b : {BtnOpen, BtnView, BtnDelete, BtnSourceData, BtnOpenInvoice, BtnSaveJournal,
                                   BtnCheckStorages, BtnTemplate, BtnPrint, BtnImportEgais, BtnEgaisDocs, BtnAnswerEgais,
                                   BtnEDOConfirm, BtnClearEDOID})
                b->defaultAction()->setEnabled(false);
            CreateHintW(QStringLiteral("Нет доступа к реестру импортируемых накладных"));
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы ") + QString::fromLatin1(metaObject()->className()));
    }
}

// The child controls are still alive here, as QWidget deletes them after this body ends, so their
// values can still be read for saving.
TImportInvoicesJournalForm::~TImportInvoicesJournalForm()
{
    // An exception that leaves a destructor ends the program, so a failed save is reported as a
    // hint and the cleanup below still runs.
    try {
        writeSettings();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при закрытии формы ") + QString::fromLatin1(metaObject()->className()));
    }
    if (FThread) {
        // The running load keeps its table; its end handler deletes the files.
        Grid->SetDataSet(nullptr);
        // The grid was detached first, so it no longer reads a table that the thread goes on
        // using.
        FThread->Terminate();
        // Ownership moves to the thread, so the table lives as long as the thread object does and
        // is not deleted together with this form.
        FTable->setParent(FThread);
        // Makes closeTable below skip closing and deleting, which would pull the table from under
        // the running load.
        FTable = nullptr;
    }
    closeTable();
}

// The form keeps ownership. The result may be null, and closeTable deletes the object, so a caller
// should not hold the pointer across a reload or closing.
TDataSet* TImportInvoicesJournalForm::Table() const
{
    return FTable;
}

// Creates the toolbar, then the tabs in the order settings, data, colours, and connects the
// handlers last, when the widgets they use exist. It needs no table: the grid gets its columns by
// field name and a dataset can be attached later.
void TImportInvoicesJournalForm::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    ToolBar = new TToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->SetShowCaptions(true);
    root->addWidget(ToolBar);
    // Makes an action and its toolbar button, and wires the action to a member function. The
    // lambda captures by reference because it is used only inside this function; the connected
    // handler outlives it and so copies this and Slot.
    auto button = [&](const QString& Name, const QString& Caption, const QString& Hint, void (TImportInvoicesJournalForm::*Slot)()) {
        auto* action = new QAction(Caption, this);
        // Drops the leading "Btn": "BtnOpen" gives "ActionOpen". A name with a prefix of another
        // length would be cut wrongly.
        action->setObjectName(QStringLiteral("Action") + Name.mid(3));
        action->setToolTip(Hint.isEmpty() ? Caption : Hint);
        TToolButton* b = ToolBar->AddButton(action);
        b->setObjectName(Name);
        // A null Slot leaves the action unconnected, for a caller that connects it by hand.
        if (Slot)
            connect(action, &QAction::triggered, this, [this, Slot] {
                // Qt does not support exceptions passing through its event loop, so a failed
                // command ends here as a hint and the window stays usable.
                try {
                    (this->*Slot)();
                } catch (const std::exception& e) {
                    CreateHintE(ExceptionMessage(e));
                }
            });
        return b;
    };
    BtnOpen = button(QStringLiteral("BtnOpen"), QStringLiteral("Открыть/обновить"), QString(), nullptr);
    // Open takes an argument and does not fit the slot type of the helper, hence the null slot
    // above and this separate connection.
    connect(BtnOpen->defaultAction(), &QAction::triggered, this, [this] { Open(0); });
    BtnView = button(QStringLiteral("BtnView"), QStringLiteral("Просмотр/импорт"), QStringLiteral("Просмотр/импорт документа"),
                     &TImportInvoicesJournalForm::ActionViewExecute);
    BtnDelete = button(QStringLiteral("BtnDelete"), QStringLiteral("Удаление"), QStringLiteral("Поменить/снять пометку об удалении"),
                       &TImportInvoicesJournalForm::ActionDeleteExecute);
    BtnSourceData = button(QStringLiteral("BtnSourceData"), QStringLiteral("Исходные данные"),
                           QStringLiteral("Посмотреть исходные данные"), &TImportInvoicesJournalForm::ActionSourceDataExecute);
    BtnOpenInvoice = button(QStringLiteral("BtnOpenInvoice"), QStringLiteral("Открыть сгенерированную накладную"), QString(),
                            &TImportInvoicesJournalForm::ActionOpenInvoiceExecute);
    BtnSaveJournal = button(QStringLiteral("BtnSaveJournal"), QStringLiteral("Журн.нак."), QStringLiteral("Журнал генератора накладных"),
                            &TImportInvoicesJournalForm::ActionSaveJournalExecute);
    BtnCheckStorages = button(QStringLiteral("BtnCheckStorages"), QStringLiteral("Проверить склады"),
                              QStringLiteral("Перепроверить склады для накладных"),
                              &TImportInvoicesJournalForm::ActionCheckStoragesExecute);
    BtnTemplate = button(QStringLiteral("BtnTemplate"), QStringLiteral("Создать шаблон"),
                         QStringLiteral("Создать шаблон для данного поставщика и грузополучателя"),
                         &TImportInvoicesJournalForm::ActionTemplateExecute);
    BtnImportEgais = button(QStringLiteral("BtnImportEgais"), QStringLiteral("Импорт ЕГАИС"), QStringLiteral("Импорт накладных из ЕГАИС"),
                            &TImportInvoicesJournalForm::ActionImportEgaisExecute);
    BtnEgaisDocs = button(QStringLiteral("BtnEgaisDocs"), QStringLiteral("Док-ты в ЕГАИС"),
                          QStringLiteral("Просмотр документов в транспортном модуле ЕГАИС"),
                          &TImportInvoicesJournalForm::ActionEgaisDocsExecute);
    BtnAnswerEgais = button(QStringLiteral("BtnAnswerEgais"), QStringLiteral("Ответ в ЕГАИС"), QString(),
                            &TImportInvoicesJournalForm::ActionAnswerEgaisExecute);
    BtnEDOConfirm = button(QStringLiteral("BtnEDOConfirm"), QStringLiteral("ЭДО-подтв."), QString(),
                           &TImportInvoicesJournalForm::ActionEDOConfirmExecute);
    BtnClearEDOID = button(QStringLiteral("BtnClearEDOID"), QStringLiteral("Удал.ID"), QString(),
                           &TImportInvoicesJournalForm::ActionClearEDOIDExecute);
    // Availability is looked up once, while the window is built; something registered later does
    // not enable the buttons of an open window. The constructor may still disable them afterwards
    // for lack of access.
    BtnImportEgais->defaultAction()->setEnabled(Registered<IImportRegisterEgais>() != nullptr);
    BtnEgaisDocs->defaultAction()->setEnabled(Registered<IImportRegisterEgais>() != nullptr);
    BtnAnswerEgais->defaultAction()->setEnabled(TImportAnswers::EgaisAvailable());
    BtnPrint = button(QStringLiteral("BtnPrint"), QStringLiteral("Печать"), QStringLiteral("Печать списка"),
                      &TImportInvoicesJournalForm::ActionPrintExecute);
    // A row may wrap after any button.
    new TToolbarHelper(ToolBar, false, {}, ToolBar->Buttons());

    Pager = new QTabWidget(this);
    root->addWidget(Pager, 1);
    Pager->addTab(buildFilters(), QStringLiteral("Общие настройки"));

    PageData = new QWidget(Pager);
    auto* data = new QVBoxLayout(PageData);
    data->setContentsMargins(0, 0, 0, 0);
    auto* above = new QHBoxLayout;
    data->addLayout(above);
    above->addWidget(new QLabel(QStringLiteral("-номер накл."), PageData));
    EditNumberDoc = new QLineEdit(PageData);
    EditNumberDoc->setObjectName(QStringLiteral("EditNumberDoc"));
    above->addWidget(EditNumberDoc);
    above->addWidget(new QLabel(QStringLiteral("-статус ЭДО"), PageData));
    EditEDOStatus = new QLineEdit(PageData);
    EditEDOStatus->setObjectName(QStringLiteral("EditEDOStatus"));
    above->addWidget(EditEDOStatus);
    above->addStretch(1);
    above->addWidget(new QLabel(QStringLiteral("Итого на сумму:"), PageData));
    LabSumma = new QLabel(QStringLiteral("0"), PageData);
    LabSumma->setObjectName(QStringLiteral("LabSumma"));
    above->addWidget(LabSumma);
    auto* split = new QSplitter(Qt::Vertical, PageData);
    data->addWidget(split, 1);
    Grid = new TkmDBGrid(split);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    // The columns are made by hand from the table above, so captions and widths are there before
    // data is loaded.
    for (const importRegisterForm::TRegisterColumn& c : importRegisterForm::columns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Caption));
        column->SetWidth(c.Width);
    }
    MemoResult = new QPlainTextEdit(split);
    MemoResult->setObjectName(QStringLiteral("MemoResult"));
    MemoResult->setReadOnly(true);
    // Hidden until there is text to show; SetResultData and AddResultData switch its visibility.
    MemoResult->setVisible(false);
    // Gives the extra height to the grid when the window grows.
    split->setStretchFactor(0, 1);
    // The second size is the memo's stored height, with 60 when nothing is stored and no less than
    // 30: a stored 10 becomes 30. It is read here because the splitter is a local and readSettings
    // cannot reach it.
    split->setSizes({400, qMax(30, AppIniFile().ReadInteger(importRegisterForm::section, QStringLiteral("splitter"), 60))});
    Pager->addTab(PageData, QStringLiteral("Данные"));
    Pager->addTab(buildColours(), QStringLiteral("Цвета"));

    // Rows are marked by their ID and not by position, so CellColours and the Space key pass the
    // ID as a string.
    Selection = new TSelectionRowsHelper(Grid, QStringLiteral("ID"), true);
    // Highlighted cells are left alone, so the grid's own cursor colours are not painted over by
    // the rules.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (!Highlight)
            CellColours(Field, AFont, Background);
    };
    Grid->OnDblClick = [this](QObject*) { ActionViewExecute(); };
    // Both search boxes share one handler; edit and field are copied into it because the loop
    // variables are gone when it runs.
    for (QLineEdit* edit : {EditNumberDoc, EditEDOStatus}) {
        const QString field = edit == EditNumberDoc ? QStringLiteral("NUMBER_DOC") : QStringLiteral("EDO_STATUS");
        connect(edit, &QLineEdit::textChanged, this, [this, edit, field] {
            if (!FTable || !FTable->Active())
                return;
            // The search rules compare cells with the text in the boxes at paint time, so a
            // changed text needs a repaint. This also covers a cleared box, where the cursor stays
            // put but the old marks must go.
            Grid->viewport()->update();
            CheckEditColors();
            if (!edit->text().trimmed().isEmpty())
                LocatePartial(field, edit->text().trimmed());
        });
    }
    // Starts at the settings tab, the one shown first. The mutable handler keeps its own copy,
    // which remembers the last tab between calls.
    int previous = 0;
    connect(Pager, &QTabWidget::currentChanged, this, [this, previous](int) mutable {
        // Colours are passed to the grid on leaving their tab, not on each edit. Going from tab 2
        // to tab 1, widget(2) is PageColors, so the rules are registered, and then previous
        // becomes 1.
        if (Pager->widget(previous) == PageColors)
            RegisterRules();
        previous = Pager->currentIndex();
    });
}

// Fills the settings tab. In the filter combos index 0 is "ВСЕ", so a new window starts without
// those filters. The indexes are stored in the ini, so new choices belong at the end of a list.
QWidget* TImportInvoicesJournalForm::buildFilters()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    EditOrg = new TkmComboEdit(page);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditOrg->setToolTip(QStringLiteral("Поставщик в импортируемой накладной"));
    form->addRow(QStringLiteral("-поставщик"), EditOrg);
    EditConsignee = new TkmComboEdit(page);
    EditConsignee->setObjectName(QStringLiteral("EditConsignee"));
    EditConsignee->setToolTip(QStringLiteral("Грузополучатель в импортируемой накладной"));
    form->addRow(QStringLiteral("-получатель"), EditConsignee);
    // Both boxes pick from the same reference book and differ in the filter name, one for
    // suppliers and one for storages.
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsInOrgs"));
    InitComboEdit<tr7RefElementOrgs>(EditConsignee, QStringLiteral("FilterIsStorage"));
    EditFilterHasStorage = importRegisterForm::combo(page, QStringLiteral("EditFilterHasStorage"),
                                         {QStringLiteral("ВСЕ"), QStringLiteral("Склад указан"), QStringLiteral("Склад НЕ указан")});
    form->addRow(QStringLiteral("-фильтр по найденному складу (торговой точке)"), EditFilterHasStorage);
    auto* period = new QHBoxLayout;
    // Has no caption, just a tooltip, as it stands directly before the start date it fixes.
    // readSettings decides by it whether the stored date is used.
    CheckFixMinDate = importRegisterForm::check(page, QStringLiteral("CheckFixMinDate"), QString(), false);
    CheckFixMinDate->setToolTip(QStringLiteral("Зафиксировать начальную дату"));
    EditMinDate = importRegisterForm::dateEdit(page, QStringLiteral("EditMinDate"));
    // Stays blank when the window opens: readSettings sets the start date but not this one.
    EditMaxDate = importRegisterForm::dateEdit(page, QStringLiteral("EditMaxDate"));
    period->addWidget(CheckFixMinDate);
    period->addWidget(EditMinDate);
    period->addWidget(EditMaxDate);
    form->addRow(QStringLiteral("-период"), period);
    const QStringList emptyItems{QStringLiteral("ВСЕ"), QStringLiteral("Пусто"), QStringLiteral("НЕ пусто")};
    EditFilterInfoPreq = importRegisterForm::combo(page, QStringLiteral("EditFilterInfoPreq"), emptyItems);
    form->addRow(QStringLiteral("-интернет-заказы"), EditFilterInfoPreq);
    EditFilterCreateInvoiceDT = importRegisterForm::combo(page, QStringLiteral("EditFilterCreateInvoiceDT"),
                                              {QStringLiteral("ВСЕ"), QStringLiteral("Не принятые в нашу базу"),
                                               QStringLiteral("Принятые в нашу базу")});
    form->addRow(QStringLiteral("-статус импорта в базу"), EditFilterCreateInvoiceDT);
    EditFilterAnswer = importRegisterForm::combo(page, QStringLiteral("EditFilterAnswer"),
                                     {QStringLiteral("ВСЕ"), QStringLiteral("Не было ответа поставщику"),
                                      QStringLiteral("Был ответ поставщику")});
    form->addRow(QStringLiteral("-ответ поставщику"), EditFilterAnswer);
    EditFilterEdoStatus = importRegisterForm::combo(page, QStringLiteral("EditFilterEdoStatus"), emptyItems);
    form->addRow(QStringLiteral("-статус ЭДО"), EditFilterEdoStatus);
    EditFilterEDOID = importRegisterForm::combo(page, QStringLiteral("EditFilterEDOID"),
                                    {QStringLiteral("ВСЕ"), QStringLiteral("Отсутствует"), QStringLiteral("Назначен")});
    form->addRow(QStringLiteral("-ID ЭДО"), EditFilterEDOID);
    // The one "do not show" box that is on by default; rejected invoices and duplicates are shown
    // until the user hides them.
    CheckNotShowDeleted = importRegisterForm::check(page, QStringLiteral("CheckNotShowDeleted"),
                                        QStringLiteral("Не отображать документы, помеченные как удаленные"), true);
    CheckNotShowRejectedOrg = importRegisterForm::check(page, QStringLiteral("CheckNotShowRejectedOrg"),
                                            QStringLiteral("Не отображать документы, помеченные как отмененные поставщиком"), false);
    CheckNotShowDuplicates = importRegisterForm::check(page, QStringLiteral("CheckNotShowDuplicates"),
                                           QStringLiteral("Не отображать документы, помеченные как дубликаты"), false);
    form->addRow(CheckNotShowDeleted);
    form->addRow(CheckNotShowRejectedOrg);
    form->addRow(CheckNotShowDuplicates);
    // The last argument selects index 1, the reverse order of arrival, as the default sorting.
    EditOrder = importRegisterForm::combo(page, QStringLiteral("EditOrder"),
                              {QStringLiteral("Хронология прихода"), QStringLiteral("Хронология прихода (обратный порядок)"),
                               QStringLiteral("Даты накладных"), QStringLiteral("Даты накладных (обратный порядок)")},
                              1);
    form->addRow(QStringLiteral("-сортировка"), EditOrder);
    return page;
}

// Adds one line to the colours tab and one entry to Rules. Name is the condition that ruleApplies
// knows and the key in the grid's properties; Control builds the object names, which are also the
// ini keys. For "NumberDoc" these are EditColorNumberDoc, EditColorBGNumberDoc and
// EditColorNumberDocFields. Stored set to false keeps the rule out of the ini in both directions.
void TImportInvoicesJournalForm::addRule(QWidget* Page, const QString& Name, const QString& Caption, const QString& Control,
                                         TColor Font, TColor Background, const QString& Fields, bool Stored)
{
    // The cast is unchecked, so Page must already have a grid layout; buildColours sets one before
    // the first rule.
    auto* grid = static_cast<QGridLayout*>(Page->layout());
    const int row = grid->rowCount();
    TColourRule r;
    r.Name = Name;
    r.Stored = Stored;
    r.Font = new TkmColorBox(Page, true, true);
    r.Font->setObjectName(QStringLiteral("EditColor") + Control);
    r.Font->SetSelected(Font);
    r.Background = new TkmColorBox(Page, true, true);
    r.Background->setObjectName(QStringLiteral("EditColorBG") + Control);
    r.Background->SetSelected(Background);
    r.Fields = new QLineEdit(Fields, Page);
    r.Fields->setObjectName(QStringLiteral("EditColor") + Control + QStringLiteral("Fields"));
    grid->addWidget(new QLabel(Caption, Page), row, 0);
    grid->addWidget(r.Font, row, 1);
    grid->addWidget(r.Background, row, 2);
    grid->addWidget(r.Fields, row, 3);
    // The place in the list is the order in which CellColours applies the rules.
    Rules << r;
}

// Creates the colour rules with their default colours and fields. A rule added here also needs a
// branch in ruleApplies, or it will not match a row. The order of the calls sets both the lines on
// the tab and the order of painting.
QWidget* TImportInvoicesJournalForm::buildColours()
{
    PageColors = new QWidget(this);
    new QGridLayout(PageColors);
    addRule(PageColors, QStringLiteral("NUMBER_DOC"), QStringLiteral("Цвет для накладных, номер которых похож на указанный"),
            QStringLiteral("NumberDoc"), clNone, importRegisterForm::clInfoBk, QString());
    addRule(PageColors, QStringLiteral("EDO_STATUS"), QStringLiteral("Цвет для накладных, ЭДО-статус которых похож на указанный"),
            QStringLiteral("EDOStatus"), clNone, importRegisterForm::clInfoBk, QString());
    addRule(PageColors, QStringLiteral("SYSTAGEGAIS"), QStringLiteral("Цвет для накладных, принятых через  ЕГАИС"),
            QStringLiteral("SYSTAGEGAIS"), clNone, clNone, QString());
    addRule(PageColors, QStringLiteral("NULLCREATEINVOICEDT"), QStringLiteral("Цвет для не принятых в базу накладных"),
            QStringLiteral("NotCreateInvoiceDT"), clDefault, clNone, QStringLiteral("date_doc,number_doc"));
    addRule(PageColors, QStringLiteral("NULLANSWERDT"), QStringLiteral("Цвет для накладных без ответа поставщику"),
            QStringLiteral("NullAnswerDT"), clNone, clNone, QString());
    // The control part is "Deleted2" while the rule is DELETED: the two names are independent, and
    // changing the former changes the ini keys.
    addRule(PageColors, QStringLiteral("DELETED"), QStringLiteral("Цвет для удаленных накладных"), QStringLiteral("Deleted2"),
            clNone, importRegisterForm::clSilver, QStringLiteral("import_dt,create_invoice_dt,date_deleted,summary"));
    // Not stored, so its colours start from these defaults in each new window and changes last
    // until it is closed.
    addRule(PageColors, QStringLiteral("NULLEGAISREG"), QStringLiteral("Цвет для накладных, не получивших регистрацию в ЕГАИС"),
            QStringLiteral("NullEGAISREG"), clNone, clNone, QString(), false);
    addRule(PageColors, QStringLiteral("REJECTEDORG"), QStringLiteral("Цвет для накладных, отозванных поставщиком"),
            QStringLiteral("RejectedOrg"), clNone, clNone, QString());
    addRule(PageColors, QStringLiteral("NOEDO_ID"), QStringLiteral("Цвет для накладных, НЕ имеющих код ЭДО"),
            QStringLiteral("NOEDO_ID"), clNone, clNone, QString());
    addRule(PageColors, QStringLiteral("EDO_ID"), QStringLiteral("Цвет для накладных, имеющих код ЭДО"), QStringLiteral("EDO_ID"),
            clGreen, clNone, QStringLiteral("id_org,name_org,id_org_extern,name_org_internal,org_adv"));
    addRule(PageColors, QStringLiteral("DUPLICATES"), QStringLiteral("Цвет для накладных, имеющих повторы"),
            QStringLiteral("Dublicates"), importRegisterForm::clMaroon, clNone,
            QStringLiteral("date_doc,number_doc,import_dt,name_org,name_org_internal"));
    // An empty grid layout already counts one row, so the rules fill rows 1 to 11 and this
    // stretches row 12, the empty one below. The spare height goes there and the rules stay
    // together at the top.
    static_cast<QGridLayout*>(PageColors->layout())->setRowStretch(Rules.size() + 1, 1);
    return PageColors;
}

// Copies the colours and field lists from the editors into the grid's properties under the names
// CellColours asks for. An edit on the colours tab has no effect on the cells until this runs.
void TImportInvoicesJournalForm::RegisterRules()
{
    TShowColumnProperties& p = Grid->ShowColumnProperties();
    const TColor selected = AppIniFile().GetColorSelectedBG();
    // The selection's background is the dedicated colour when one is set; clNone there means none,
    // and the general selection colour takes its place.
    p.SetValue(QStringLiteral("SELECTED"), QString(), clNone, selected != clNone ? selected : AppIniFile().GetColorSelected(),
               bvUnassigned);
    for (const TColourRule& r : Rules)
        p.SetValue(r.Name, r.Fields->text(), r.Font->Selected(), r.Background->Selected(), bvUnassigned);
    Grid->viewport()->update();
}

// Tests one rule on the table's current record, so the table must be open and positioned on the
// row being painted. CellColours checks beforehand that it is open and not empty.
bool TImportInvoicesJournalForm::ruleApplies(const QString& Name) const
{
    auto text = [this](const char* F) {
        TField* f = FTable->FindField(QLatin1String(F));
        return f ? f->AsString() : QString();
    };
    // A missing field, a null and an empty string count alike. If a field is absent from the
    // table, the rules for a missing value therefore match and their opposites do not.
    auto isNull = [this](const char* F) {
        TField* f = FTable->FindField(QLatin1String(F));
        return !f || f->IsNull() || f->AsString().isEmpty();
    };
    // A partial match regardless of case: "12" marks "A-0123". A text equal to CheckedNumberDoc
    // switches the marking off, as does an empty box, which would otherwise match each row.
    if (Name == u"NUMBER_DOC")
        return !EditNumberDoc->text().isEmpty() && EditNumberDoc->text() != CheckedNumberDoc
               && text("NUMBER_DOC").contains(EditNumberDoc->text(), Qt::CaseInsensitive);
    if (Name == u"EDO_STATUS")
        return !EditEDOStatus->text().isEmpty() && EditEDOStatus->text() != CheckedEDOStatus
               && text("EDO_STATUS").contains(EditEDOStatus->text(), Qt::CaseInsensitive);
    if (Name == u"SYSTAGEGAIS")
        return text("SYSTAG") == QStringLiteral("ЕГАИС");
    if (Name == u"NULLCREATEINVOICEDT")
        return isNull("CREATE_INVOICE_DT_CALC");
    if (Name == u"NULLANSWERDT")
        return isNull("ANSWER_DT");
    if (Name == u"DELETED")
        return !isNull("DATE_DELETED");
    if (Name == u"NULLEGAISREG")
        return isNull("EGAIS_WBREGID");
    if (Name == u"REJECTEDORG")
        return !isNull("DATE_REJECTED_ORG");
    if (Name == u"NOEDO_ID")
        return isNull("EDO_ID");
    if (Name == u"EDO_ID")
        return !isNull("EDO_ID");
    // Compared as a number, because a count of 0 is not null and must not mark the row.
    if (Name == u"DUPLICATES") {
        TField* f = FTable->FindField(QStringLiteral("DUPLICATES_CNT"));
        return f && f->AsInteger() > 0;
    }
    return false;
}

// Works out the font and background of one cell. Both are passed by reference from rule to rule,
// so a later match works on what earlier ones left, and the selection colour goes in first.
void TImportInvoicesJournalForm::CellColours(TField* Field, TGridFont& AFont, TColor& Background)
{
    if (!FTable || !FTable->Active() || FTable->IsEmpty())
        return;
    TShowColumnProperties& p = Grid->ShowColumnProperties();
    if (Selection->IsSelected(FTable->FieldByName(QStringLiteral("ID"))->AsString()))
        p.GetValue(QStringLiteral("SELECTED"), Field, AFont, Background);
    for (const TColourRule& r : Rules)
        if (ruleApplies(r.Name))
            p.GetValue(r.Name, Field, AFont, Background);
}

// Colours the invoice number box like the cells it marks, under the same text conditions as the
// NUMBER_DOC rule. The colours come straight from the editors, not from those last registered in
// the grid.
void TImportInvoicesJournalForm::CheckEditColors()
{
    const TColourRule* rule = nullptr;
    for (const TColourRule& r : Rules)
        if (r.Name == u"NUMBER_DOC")
            rule = &r;
    QPalette pal = EditNumberDoc->palette();
    const bool highlight = !EditNumberDoc->text().isEmpty() && EditNumberDoc->text() != CheckedNumberDoc;
    // Starts from the form's palette and not the box's own, so the colours of an earlier highlight
    // are undone when the text is cleared.
    QPalette base = palette();
    pal.setColor(QPalette::Text, base.color(QPalette::WindowText));
    pal.setColor(QPalette::Base, base.color(QPalette::Base));
    if (highlight && rule) {
        const TColor font = rule->Font->Selected(), bg = rule->Background->Selected();
        // clNone, clBlack and clDefault count as "no colour of its own" and keep the normal one.
        // With the rule's defaults the font is clNone, so the text stays normal while the
        // background is tinted.
        if (font != clNone && font != clBlack && font != clDefault)
            pal.setColor(QPalette::Text, TColorToQColor(font));
        if (bg != clNone && bg != clBlack && bg != clDefault)
            pal.setColor(QPalette::Base, TColorToQColor(bg));
    }
    EditNumberDoc->setPalette(pal);
}

// Puts the cursor on the first row, from the top, whose field contains Text in either case. As the
// walk restarts at the top, repeating it finds the same row and not the next one.
bool TImportInvoicesJournalForm::LocatePartial(const QString& FieldName, const QString& Text)
{
    if (!FTable || !FTable->Active() || FTable->IsEmpty())
        return false;
    // Taken before First moves the cursor, since it is the way back when nothing matches.
    const qint64 before = currentID();
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        TField* f = FTable->FindField(FieldName);
        if (f && f->AsString().contains(Text, Qt::CaseInsensitive))
            return true;
    }
    FTable->Locate(QStringLiteral("ID"), before);
    return false;
}

// Gives 0 when there is no current row, so callers can ask without checking the table first.
qint64 TImportInvoicesJournalForm::currentID() const
{
    if (!FTable || !FTable->Active() || FTable->IsEmpty())
        return 0;
    return FTable->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

// The order matters: the grid lets go of the table before it goes, the table is closed before its
// files are deleted, and DeleteDBF needs the object, so it precedes delete.
void TImportInvoicesJournalForm::closeTable()
{
    Grid->SetDataSet(nullptr);
    if (FTable) {
        FTable->Close();
        DeleteDBF(FTable);
        delete FTable;
        // Other methods test this pointer for a loaded table, and a repeated call then just
        // detaches the grid.
        FTable = nullptr;
    }
}

QString TImportInvoicesJournalForm::ResultData() const
{
    return MemoResult->toPlainText();
}

// Replaces the whole text; an empty Value also hides the memo, giving its space back to the grid.
void TImportInvoicesJournalForm::SetResultData(const QString& Value)
{
    MemoResult->setPlainText(Value);
    MemoResult->setVisible(!Value.isEmpty());
}

// Adds Value as a new paragraph below the text already there.
void TImportInvoicesJournalForm::AddResultData(const QString& Value)
{
    MemoResult->appendPlainText(Value);
    MemoResult->setVisible(!Value.isEmpty());
}

// Handles the window's own keys and returns without the base class for those it uses. A key
// arrives here when the focused child has not consumed it, as Qt passes ignored keys up to the
// parent.
void TImportInvoicesJournalForm::keyPressEvent(QKeyEvent* e)
{
    // The focus test keeps Delete, and Space below, from acting on the list while the user is in
    // another control.
    if (e->key() == Qt::Key_Delete && Grid->hasFocus()) {
        ActionDeleteExecute();
        return;
    }
    if (e->key() == Qt::Key_Space && Grid->hasFocus() && FTable && FTable->Active() && !FTable->IsEmpty()) {
        Selection->InvertSelection(FTable->FieldByName(QStringLiteral("ID"))->AsString());
        return;
    }
    // Return and the keypad's Enter are different keys in Qt. Typing has already moved the cursor;
    // this brings it back to the first match after the user has moved away, without changing the
    // text.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && (EditNumberDoc->hasFocus() || EditEDOStatus->hasFocus())) {
        const bool number = EditNumberDoc->hasFocus();
        const QString text = (number ? EditNumberDoc : EditEDOStatus)->text().trimmed();
        if (!text.isEmpty())
            LocatePartial(number ? QStringLiteral("NUMBER_DOC") : QStringLiteral("EDO_STATUS"), text);
        return;
    }
    TForm::keyPressEvent(e);
}

// Passes each control's present value as the default, so a missing key leaves what buildControls
// set. Keys and controls must match those in writeSettings.
void TImportInvoicesJournalForm::readSettings()
{
    TAppIniFile& ini = AppIniFile();
    // The stored start date counts only when the user has fixed it; otherwise the period starts
    // three days back, so opening on the 10th gives the 7th.
    CheckFixMinDate->setChecked(ini.ReadBool(importRegisterForm::section, QStringLiteral("CheckFixMinDate"), false));
    if (CheckFixMinDate->isChecked())
        EditMinDate->setDate(ini.ReadDate(importRegisterForm::section, QStringLiteral("EditMinDate"), QDate::currentDate().addDays(-3)));
    else
        EditMinDate->setDate(QDate::currentDate().addDays(-3));
    for (QComboBox* c : {EditOrder, EditFilterCreateInvoiceDT, EditFilterAnswer, EditFilterEdoStatus, EditFilterEDOID,
                         EditFilterInfoPreq, EditFilterHasStorage})
        c->setCurrentIndex(ini.ReadInteger(importRegisterForm::section, c->objectName(), c->currentIndex()));
    for (QCheckBox* c : {CheckNotShowDeleted, CheckNotShowRejectedOrg, CheckNotShowDuplicates})
        c->setChecked(ini.ReadBool(importRegisterForm::section, c->objectName(), c->isChecked()));
    for (TColourRule& r : Rules) {
        if (!r.Stored)
            continue;
        // TColor is kept as a plain integer, so system colours and clNone keep their meaning and
        // are not reduced to RGB.
        r.Font->SetSelected(TColor(ini.ReadInteger(importRegisterForm::section, r.Font->objectName(), r.Font->Selected())));
        r.Background->SetSelected(TColor(ini.ReadInteger(importRegisterForm::section, r.Background->objectName(), r.Background->Selected())));
        r.Fields->setText(ini.ReadString(importRegisterForm::section, r.Fields->objectName(), r.Fields->text()));
    }
}

// The counterpart of readSettings: a new setting has to be added to both under one key. The start
// date is written even when it is not fixed, but is then not read back.
void TImportInvoicesJournalForm::writeSettings()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteBool(importRegisterForm::section, QStringLiteral("CheckFixMinDate"), CheckFixMinDate->isChecked());
    ini.WriteDate(importRegisterForm::section, QStringLiteral("EditMinDate"), importRegisterForm::dateOf(EditMinDate));
    for (QComboBox* c : {EditOrder, EditFilterCreateInvoiceDT, EditFilterAnswer, EditFilterEdoStatus, EditFilterEDOID,
                         EditFilterInfoPreq, EditFilterHasStorage})
        ini.WriteInteger(importRegisterForm::section, c->objectName(), c->currentIndex());
    for (QCheckBox* c : {CheckNotShowDeleted, CheckNotShowRejectedOrg, CheckNotShowDuplicates})
        ini.WriteBool(importRegisterForm::section, c->objectName(), c->isChecked());
    for (const TColourRule& r : Rules) {
        if (!r.Stored)
            continue;
        ini.WriteInteger(importRegisterForm::section, r.Font->objectName(), r.Font->Selected());
        ini.WriteInteger(importRegisterForm::section, r.Background->objectName(), r.Background->Selected());
        ini.WriteString(importRegisterForm::section, r.Fields->objectName(), r.Fields->text());
    }
    // A hidden memo has no height worth keeping, so the earlier stored value stays until a window
    // is closed with the memo showing.
    if (MemoResult->isVisible())
        ini.WriteInteger(importRegisterForm::section, QStringLiteral("splitter"), MemoResult->height());
}
