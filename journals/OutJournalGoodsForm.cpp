/*
 * Shows the sales journal window: pages of filters, a data grid and totals under it. Filter()
 * turns the controls into a plain filter structure, Open() builds the SQL from it and starts a
 * thread that fills a file-based table, and OpenThreadTerminate() connects that table to the grid
 * and shows the sums. FThread and FTable carry the state between these steps, and CloseResult() is
 * where the form frees a result. If the window is destroyed during a load, ownership of the table
 * passes to the thread's end handler.
 */
#include "journals/OutJournalGoodsForm.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmDBDbf.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "journals/OutJournalGoodsGrid.h"
#include "journals/OutJournalGoodsThread.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmFormSaver.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmDateEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/r7RefElementUsersUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace outJournalGoodsForm {
namespace {

const QString section = QStringLiteral("TOutJournalGoodsForm");
// Stands for an empty date in the date edits. dateEdit() makes it the minimum, and date() turns it
// back into an invalid QDate.
const QDate noDate(1899, 12, 30);

QDateEdit* dateEdit(QWidget* parent, const char* name, const QString& hint)
{
    auto* e = new TkmDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinimumDate(noDate);
    // Qt shows the special text when the value equals the minimum date, so an edit holding noDate
    // looks blank. The text is a space because an empty special text would switch this display
    // off.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setToolTip(hint);
    e->setDate(QDate::currentDate());
    return e;
}

QDate date(const QDateEdit* e)
{
    return e->date() == noDate ? QDate() : e->date();
}

QLineEdit* timeEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The mask fixes the shape, digits around a colon, so the text always contains the colon. It
    // does not check the range of hours or minutes.
    e->setInputMask(QStringLiteral("90:00;_"));
    e->setText(QStringLiteral("00:00"));
    e->setMaximumWidth(70);
    return e;
}

QComboBox* box(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

TOutJournalRef ref(TkmComboEdit* e)
{
    TOutJournalRef r;
    // A chosen element wins over the text. With an element whose id is 25 the reference holds 25
    // and no text; with no element, or an id that reads as 0, the trimmed text is passed on
    // instead.
    if (TkmRefElement* el = GetElement(e, false))
        r.id = el->ID();
    if (r.Id() == 0)
        r.text = e->text().trimmed();
    return r;
}

QString money(Currency c)
{
    return FormatFloat(QStringLiteral(",0.00"), c.toDouble());
}

} // namespace
} // namespace outJournalGoodsForm

TOutJournalGoodsForm::TOutJournalGoodsForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("OutJournalGoodsForm"));
    SetCaption(QStringLiteral("Журнал отпуска товаров"));
    // The window deletes itself when closed, even while a load is running. Code that can run later
    // must therefore hold it through a QPointer, as the thread's end handler in Open() does.
    setAttribute(Qt::WA_DeleteOnClose);
    try {
        thSummary = new TSummary(this, QString(), Module());
        (new TkmFormSaver(this))->SetCheckMDI(true);
        auto* main = new QVBoxLayout(this);
        auto* tools = new QToolBar(this);
        tools->setObjectName(QStringLiteral("ToolBar"));
        main->addWidget(tools);
        Pager = new QTabWidget(this);
        Pager->setObjectName(QStringLiteral("Pager"));
        main->addWidget(Pager, 1);
        auto* filters = new QWidget(Pager);
        // The order of the tabs matters: filters become index 0 and data index 1, and
        // OpenThreadTerminate() switches to the data page by that number. The tree pages are added
        // after both.
        BuildFilterPage(filters);
        Pager->addTab(filters, QStringLiteral("Общие"));
        auto* data = new QWidget(Pager);
        BuildDataPage(data);
        Pager->addTab(data, QStringLiteral("Данные"));
        BuildTreePages();
        BuildActions(tools);
        InitGridView();
        Pager->setCurrentIndex(0);
        // Read after BuildFilterPage() has created the box. Without a saved value, index 1 is
        // used, sorting by name.
        EditOrder->setCurrentIndex(AppIniFile().ReadInteger(outJournalGoodsForm::section, QStringLiteral("EditOrder"), 1));
    } catch (const std::exception& e) {
        // The exception is shown and not passed on, so a window can exist with part of its
        // controls missing. This is why the destructor and CloseResult() test their pointers.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при создании формы"));
    }
}

TOutJournalGoodsForm::~TOutJournalGoodsForm()
{
    if (FThread) {
        // The running thread still writes the table: it outlives the window and goes with the
        // thread's end (the end handler sees the window gone).
        FThread->Terminate();
        if (FTable)
            FTable->setParent(nullptr);
        // Clearing the pointer makes CloseResult() below leave the table alone. The end handler
        // has its own copy of the pointer and closes and deletes the table there.
        FTable = nullptr;
    }
    // An exception leaving a destructor would end the program, so a failure to write the settings
    // is just logged.
    try {
        if (EditOrder)
            AppIniFile().WriteInteger(outJournalGoodsForm::section, QStringLiteral("EditOrder"), EditOrder->currentIndex());
        if (PMExport)
            AppIniFile().WriteInteger(outJournalGoodsForm::section, QStringLiteral("defaultPMExportIndex"),
                                      GetDefaultMenuItemIndex(PMExport, true));
    } catch (...) {
        LogCurrentException(QStringLiteral("TOutJournalGoodsForm: writing the settings"));
    }
    CloseResult();
}

TDM* TOutJournalGoodsForm::Module() const
{
    // Can be null: BuildTreePages(), BuildDataPage(), Open() and ShowContractText() test for that
    // and do without the database.
    return DM;
}

void TOutJournalGoodsForm::BuildFilterPage(QWidget* Page)
{
    auto* grid = new QGridLayout(Page);
    // Shared by the lambdas below. label() writes into column 0 without advancing; the last widget
    // of a line advances with row++. A label therefore has to be added before its widget, or it
    // lands one line too low.
    int row = 0;
    auto label = [&](const QString& text) { grid->addWidget(new QLabel(text, Page), row, 0); };
    EditMinDate = outJournalGoodsForm::dateEdit(Page, "EditMinDate", QStringLiteral("Чтобы убрать фильтр по минимальной дате,\r\nсотрите здесь все,что написано!"));
    EditMaxDate = outJournalGoodsForm::dateEdit(Page, "EditMaxDate", QStringLiteral("Чтобы убрать фильтр по максимальной дате,\r\nсотрите здесь все,что написано!"));
    label(QStringLiteral("-период"));
    grid->addWidget(EditMinDate, row, 1);
    grid->addWidget(EditMaxDate, row++, 2);
    // Takes the member pointers by reference and fills them. A check box is named after its edit
    // with "Check" added, so "EditMinTime" gives "EditMinTimeCheck".
    auto timePair = [&](const QString& caption, QCheckBox*& c1, QLineEdit*& e1, const char* n1, QCheckBox*& c2,
                        QLineEdit*& e2, const char* n2) {
        label(caption);
        auto* h = new QHBoxLayout;
        c1 = new QCheckBox(Page);
        c1->setObjectName(QLatin1String(n1) + QStringLiteral("Check"));
        e1 = outJournalGoodsForm::timeEdit(Page, n1);
        c2 = new QCheckBox(Page);
        c2->setObjectName(QLatin1String(n2) + QStringLiteral("Check"));
        e2 = outJournalGoodsForm::timeEdit(Page, n2);
        h->addWidget(c1);
        h->addWidget(e1);
        h->addWidget(c2);
        h->addWidget(e2);
        h->addStretch(1);
        grid->addLayout(h, row++, 1, 1, 2);
    };
    timePair(QStringLiteral("-точнее"), CheckMinTime, EditMinTime, "EditMinTime", CheckMaxTime, EditMaxTime, "EditMaxTime");
    timePair(QStringLiteral("-почасовой интервал"), CheckMinTimeInterval, EditMinTimeInterval, "EditMinTimeInterval",
             CheckMaxTimeInterval, EditMaxTimeInterval, "EditMaxTimeInterval");
    // A time refines a date, so it can be edited only while that date is set. Both dates start as
    // today, which matches the controls' initial enabled state, so no first call is needed. The
    // hourly interval pair does not depend on the dates.
    const auto syncTimes = [this] {
        CheckMinTime->setEnabled(outJournalGoodsForm::date(EditMinDate).isValid());
        EditMinTime->setEnabled(outJournalGoodsForm::date(EditMinDate).isValid());
        CheckMaxTime->setEnabled(outJournalGoodsForm::date(EditMaxDate).isValid());
        EditMaxTime->setEnabled(outJournalGoodsForm::date(EditMaxDate).isValid());
    };
    connect(EditMinDate, &QDateEdit::dateChanged, this, syncTimes);
    connect(EditMaxDate, &QDateEdit::dateChanged, this, syncTimes);
    label(QStringLiteral("-cортировка"));
    // The position in this list is what Filter() passes as the order and what the settings store.
    // Inserting or moving an entry changes the meaning of saved values and must be matched in the
    // SQL builder.
    EditOrder = outJournalGoodsForm::box(Page, "EditOrder",
                       {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Сроки годности"),
                        QStringLiteral("Даты и номера накладных"), QStringLiteral("Производитель"),
                        QStringLiteral("Даты и время накладных"), QStringLiteral("Даты и время накладных (по убыв.)"),
                        QStringLiteral("Хронология оформления"), QStringLiteral("Хронология оформления (по убыв.)")});
    grid->addWidget(EditOrder, row++, 1, 1, 2);
    auto combo = [&](TkmComboEdit*& e, const char* name, const QString& caption) {
        label(caption);
        e = new TkmComboEdit(Page);
        e->setObjectName(QLatin1String(name));
        grid->addWidget(e, row++, 1, 1, 2);
    };
    combo(EditOrg, "EditOrg", QStringLiteral("-контрагент"));
    combo(EditConsignee, "EditConsignee", QStringLiteral("-грузополучатель"));
    combo(EditUser, "EditUser", QStringLiteral("-пользователь"));
    combo(EditProducer, "EditProducer", QStringLiteral("-производитель"));
    combo(EditProducerParent, "EditProducerParent", QStringLiteral("-производитель\n(головное\nпредприятие)"));
    EditProducerParent->setToolTip(QStringLiteral("Производитель - головное предприятие (концерн)"));
    const QStringList all3{QStringLiteral("Все товары")};
    // In these boxes entry 0 means no restriction, and Filter() passes the bare index on. Captions
    // can be reworded freely, but their order cannot change without the code that reads the
    // filter.
    auto box = [&](QComboBox*& c, const char* name, const QString& caption, const QStringList& items) {
        label(caption);
        c = outJournalGoodsForm::box(Page, name, items);
        grid->addWidget(c, row++, 1, 1, 2);
    };
    box(EditDivNum, "EditDivNum", QStringLiteral("-делимые товары"),
        {QStringLiteral("Все"), QStringLiteral("Без деления"), QStringLiteral("Делимые товары")});
    box(EditInfoPreqIn, "EditInfoPreqIn", QStringLiteral("-заявка в прих. накладной"),
        {QStringLiteral("Все"), QStringLiteral("Непустые"), QStringLiteral("Пустые")});
    box(EditInfoPreq, "EditInfoPreq", QStringLiteral("-заявка в расх. накладной:"),
        {QStringLiteral("Все"), QStringLiteral("Непустые"), QStringLiteral("Пустые")});
    box(StatusCheck, "StatusCheck", QStringLiteral("-статус отгрузки"),
        {QStringLiteral("Все накладные"), QStringLiteral("Только отгруженные"), QStringLiteral("Только не отгруженные")});
    label(QStringLiteral("-№ карточки"));
    EditKart = new QLineEdit(Page);
    EditKart->setObjectName(QStringLiteral("EditKart"));
    // At most 18 digits are accepted, so the number fits a signed 64-bit integer, whose largest
    // value has 19 digits. An empty field is allowed and reads as 0 in Filter().
    EditKart->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,18}")), EditKart));
    grid->addWidget(EditKart, row++, 1);
    box(CheckIsLiveneed, "CheckIsLiveneed", QStringLiteral("-фильтр ЖНВЛС"),
        all3 + QStringList{QStringLiteral("Только ЖНВЛС"), QStringLiteral("НЕ ЖНВЛС")});
    box(CheckIsNarcotic, "CheckIsNarcotic", QStringLiteral("-фильтр наркотических"),
        all3 + QStringList{QStringLiteral("Только наркотические"), QStringLiteral("Остальные")});
    box(EditFloatBarcode, "EditFloatBarcode", QStringLiteral("-весовые"),
        all3 + QStringList{QStringLiteral("Только весовые"), QStringLiteral("Остальные")});
    box(EditIsRecepted, "EditIsRecepted", QStringLiteral("-рецептурные"),
        all3 + QStringList{QStringLiteral("Только рецептурные"), QStringLiteral("Остальные")});
    box(EditIsNeedRecept, "EditIsNeedRecept", QStringLiteral("-розница -требуется рецепт"),
        all3 + QStringList{QStringLiteral("Требуется"), QStringLiteral("Остальные")});
    label(QStringLiteral("-договор"));
    EditOutContract = new QLineEdit(Page);
    EditOutContract->setObjectName(QStringLiteral("EditOutContract"));
    // The text is just a description written by ShowContractText(). The filter uses the id in
    // FID_Contracts, so typing here would have no effect on it.
    EditOutContract->setReadOnly(true);
    auto* contractButton = new QToolButton(Page);
    contractButton->setObjectName(QStringLiteral("EditOutContractButton"));
    contractButton->setText(QStringLiteral("..."));
    // Without a registered picker there is nothing to open, and the button stays grey.
    contractButton->setEnabled(Registered<IOutJournalContractPicker>() != nullptr);
    connect(contractButton, &QToolButton::clicked, this, [this] { EditOutContractButtonClick(); });
    auto* contractRow = new QHBoxLayout;
    contractRow->addWidget(EditOutContract, 1);
    contractRow->addWidget(contractButton);
    grid->addLayout(contractRow, row++, 1, 1, 2);
    box(CheckIsMarking, "CheckIsMarking", QStringLiteral("-пометка о маркировке (от поставщика)"),
        {QStringLiteral("Все"), QStringLiteral("Маркируются"), QStringLiteral("Не помечены")});
    box(CheckIndividualOrder, "CheckIndividualOrder", QStringLiteral("-индивидуальные заказы"),
        {QStringLiteral("Все"), QStringLiteral("Индивидуальные заказы"), QStringLiteral("Нет пометки")});
    box(EditFilterLitres, "EditFilterLitres", QStringLiteral("- литраж в справочнике товаров"),
        {QStringLiteral("Все"), QStringLiteral("Имеется литраж"), QStringLiteral("Литраж не указан")});
    auto text = [&](QLineEdit*& e, const char* name, const QString& caption) {
        label(caption);
        e = new QLineEdit(Page);
        e->setObjectName(QLatin1String(name));
        grid->addWidget(e, row++, 1);
    };
    text(EditFiltNDS, "EditFiltNDS", QStringLiteral("-НДС фактический"));
    text(EditFiltNDSOut, "EditFiltNDSOut", QStringLiteral("-НДС продажи в приходной накл."));
    text(EditFiltNDSIn, "EditFiltNDSIn", QStringLiteral("-НДС закупочный"));
    // After the last row++ the counter points at an unused row, which takes the spare height and
    // keeps the filters at the top. Column 3 does the same for the width.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);

    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgs"));
    InitComboEdit<tr7RefElementOrgs>(EditConsignee, QStringLiteral("FilterIsOutOrgs"));
    InitComboEdit<tr7RefElementusers>(EditUser);
    InitComboEdit<tr7RefElementProducers>(EditProducer);
    InitComboEdit<tr7RefElementProducers>(EditProducerParent);
    // A user without this right sees the journal for their own id: the element is set to the
    // current user and the edit is locked. The edit is disabled even if the current user cannot be
    // found. Filter() reads it regardless of its enabled state, so the restriction reaches the
    // query.
    if (!UserHasAccess(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS"))) {
        IInterfaceUserProgram* current = nullptr;
        if (TkmRefElement* e = GetElement(EditUser, false); e && FindUserProgramInterface(nullptr, current) && current)
            e->SetIDInt(current->GetID());
        EditUser->setEnabled(false);
    }
}

void TOutJournalGoodsForm::BuildTreePages()
{
    auto treePage = [this](const QString& caption, TVirtualStringTree*& tree, const char* name, TkmComboEdit** edit,
                           const char* editName) {
        auto* page = new QWidget(Pager);
        auto* v = new QVBoxLayout(page);
        // A page without a linked edit passes null here and gets just the tree.
        if (edit) {
            *edit = new TkmComboEdit(page);
            (*edit)->setObjectName(QLatin1String(editName));
            v->addWidget(*edit);
        }
        tree = new TVirtualStringTree(page);
        tree->setObjectName(QLatin1String(name));
        v->addWidget(tree, 1);
        Pager->addTab(page, caption);
    };
    treePage(QStringLiteral("Склады"), ListStorages, "ListStorages", &EditStorage, "EditStorage");
    treePage(QStringLiteral("Головные предприятия"), ListParentOrgs, "ListParentOrgs", nullptr, nullptr);
    treePage(QStringLiteral("Основания"), ListDocReasons, "ListDocReasons", &EditDocReason, "EditDocReason");
    treePage(QStringLiteral("Товарные группы"), ListGoodsGroups, "ListGoodsGroups", nullptr, nullptr);
    // An edit and its tree follow each other: a chosen element checks its node alone; exactly one
    // checked node sets the edit, any other checks clear it.
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"), [this](TkmRefElement* e) {
        // The callback is attached before the helpers are created further down, and without a
        // module they are not created here, so it has to check. The same holds for the reasons
        // tree.
        if (StoragesHelper)
            e->SynchronizeTo(ListStorages);
    });
    InitComboEdit<tr7RefElementDocReasons>(EditDocReason, QStringLiteral("FilterIsOutDocReason"), [this](TkmRefElement* e) {
        if (DocReasonsHelper)
            e->SynchronizeTo(ListDocReasons);
    });
    // The helpers are passed as addresses of the members because the members are not filled yet.
    // Capturing their present value would leave the handler with a pointer that never sees the
    // helper created later.
    for (auto [tree, edit, helper] : {std::tuple{ListStorages, EditStorage, &StoragesHelper},
                                      std::tuple{ListDocReasons, EditDocReason, &DocReasonsHelper}})
        tree->OnChecked = [edit, helper](TVirtualStringTree*, TTreeNode*) {
            TkmRefElement* e = GetElement(edit, false);
            if (!e || !*helper)
                return;
            const QList<qint64> checked = (*helper)->GetCheckedIDsArr();
            // One checked node with id 7 gives "7". No node, two nodes such as 7 and 9, or a
            // single node with id 0 give an empty string, which clears the edit.
            const QString id = checked.size() == 1 && checked.first() != 0 ? QString::number(checked.first()) : QString();
            // Setting the edit can check nodes in the tree, which can call this handler again.
            // Comparing first ends that circle once both sides agree.
            if (e->ID() != id)
                e->SetID(id);
        };
    // On a workstation tied to one storage, both the edit and the tree are locked so that neither
    // can choose another. This stands before the module test, so it applies without a database
    // too.
    if (AppIniFile().GetUseOnlyCurrentStorage()) {
        if (TkmRefElement* e = GetElement(EditStorage, false))
            e->SetIDInt(qint64(AppIniFile().GetCurrentStorage()));
        EditStorage->setEnabled(false);
        ListStorages->setEnabled(false);
    }
    // The trees stay empty without a database. The helpers remain unset, and Filter() then leaves
    // the matching lists at their defaults.
    if (!Module())
        return;
    ParentOrgsHelper = new TTreeViewHelperParentOrgs(ListParentOrgs);
    // Set before the loop below calls GenerateList(), so that the option is in place when the list
    // is built. Keep it that way for the reasons helper as well.
    ParentOrgsHelper->UseNull = true;
    StoragesHelper = new TTreeViewHelperStorages(ListStorages);
    DocReasonsHelper = new TTreeViewHelperDocReasons(ListDocReasons, true, true);
    DocReasonsHelper->UseNull = true;
    GoodsGroupsHelper = new TTreeViewHelperGoodsGroups(ListGoodsGroups);
    // The list needs one common element type. GoodsGroupsHelper is declared with its own type,
    // which Filter() needs for GenCheckedArrays(), so it is cast here. Each list is generated
    // before its saved state is restored.
    for (TTreeViewHelper* h : {ParentOrgsHelper, StoragesHelper, DocReasonsHelper,
                               static_cast<TTreeViewHelper*>(GoodsGroupsHelper)}) {
        h->GenerateList();
        h->RestoreGrid();
    }
    auto* codes = new QWidget(Pager);
    auto* v = new QVBoxLayout(codes);
    // The frame comes from a registered provider. Without one the tab is still added but stays
    // empty, and Filter() adds no code condition.
    if (IOutJournalCodeSets* sets = Registered<IOutJournalCodeSets>()) {
        CodeSetsFrame = sets->CreateFrame(codes);
        v->addWidget(CodeSetsFrame);
    }
    Pager->addTab(codes, QStringLiteral("Фильтры по кодам"));
}

void TOutJournalGoodsForm::BuildDataPage(QWidget* Page)
{
    auto* v = new QVBoxLayout(Page);
    Grid = new TkmDBGrid(Page);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    AddOutJournalGoodsColumns(Grid);
    // The goods categories become extra grid columns, so the column set depends on the table's
    // contents. All columns must exist before RestoreGrid() below applies the saved layout to
    // them.
    if (Module()) {
        QList<QPair<qint64, QString>> categories;
        std::unique_ptr<TClientDataSet> cats = Module()->ReadQuery(QStringLiteral("select * from goods_groups_cat order by id"));
        for (cats->First(); !cats->Eof(); cats->Next())
            categories.append({cats->FieldByName(QStringLiteral("ID"))->AsLargeInt(),
                               cats->FieldByName(QStringLiteral("NAME"))->AsString()});
        AddOutJournalGoodsGroupColumns(Grid, categories);
    }
    (new TDBGridSaver(Grid))->RestoreGrid();
    v->addWidget(Grid, 1);
    auto* totals = new QHBoxLayout;
    // Holds the addresses of the label members, so the loop can store each new label in its member
    // for OpenThreadTerminate() to fill.
    for (auto [lab, name, caption] : {std::tuple{&LabSumma, "LabSumma", "Итого в стоимости продажи:"},
                                      std::tuple{&LabInpSumma, "LabInpSumma", "Итого (первичные приходы):"},
                                      std::tuple{&LabInpLastSumma, "LabInpLastSumma", "Итого (вторичные приходы):"}}) {
        totals->addWidget(new QLabel(QString::fromUtf8(caption), Page));
        *lab = new QLabel(QStringLiteral("0"), Page);
        (*lab)->setObjectName(QLatin1String(name));
        totals->addWidget(*lab);
    }
    totals->addStretch(1);
    v->addLayout(totals);
    // Tracks selected rows by the ID field, so a selection belongs to one loaded result; Open()
    // clears it before loading another.
    FSelection = new TSelectionRowsHelper(Grid, QStringLiteral("ID"), false);
}

TOutJournalGoodsFilter TOutJournalGoodsForm::Filter() const
{
    TOutJournalGoodsFilter f;
    f.minDate = outJournalGoodsForm::date(EditMinDate);
    f.maxDate = outJournalGoodsForm::date(EditMaxDate);
    // The date is tested as well as the check box, because a box that was ticked and then disabled
    // by clearing the date stays ticked.
    f.minTimeChecked = f.minDate.isValid() && CheckMinTime->isChecked();
    f.maxTimeChecked = f.maxDate.isValid() && CheckMaxTime->isChecked();
    f.minTime = EditMinTime->text();
    f.maxTime = EditMaxTime->text();
    f.minIntervalChecked = CheckMinTimeInterval->isChecked();
    f.maxIntervalChecked = CheckMaxTimeInterval->isChecked();
    f.minInterval = EditMinTimeInterval->text();
    f.maxInterval = EditMaxTimeInterval->text();
    f.order = EditOrder->currentIndex();
    f.org = outJournalGoodsForm::ref(EditOrg);
    f.consignee = outJournalGoodsForm::ref(EditConsignee);
    f.storage = outJournalGoodsForm::ref(EditStorage);
    f.user = outJournalGoodsForm::ref(EditUser);
    f.docReason = outJournalGoodsForm::ref(EditDocReason);
    f.producer = outJournalGoodsForm::ref(EditProducer);
    f.producerParent = outJournalGoodsForm::ref(EditProducerParent);
    f.nds = EditFiltNDS->text();
    f.ndsOut = EditFiltNDSOut->text();
    f.ndsIn = EditFiltNDSIn->text();
    f.contract = FID_Contracts;
    if (ParentOrgsHelper)
        f.parentOrgs = ParentOrgsHelper->GetCheckedIDsArr();
    // Besides the checked ids, a flag tells whether all storages are checked, so the SQL builder
    // can tell a full selection from a partial one.
    if (StoragesHelper) {
        f.storages = StoragesHelper->GetCheckedIDsArr();
        f.storagesAll = StoragesHelper->CheckedAll();
    }
    if (DocReasonsHelper)
        f.docReasons = DocReasonsHelper->GetCheckedIDsArr();
    if (GoodsGroupsHelper)
        GoodsGroupsHelper->GenCheckedArrays(&f.goodsGroups);
    f.infoPreq = EditInfoPreq->currentIndex();
    f.infoPreqIn = EditInfoPreqIn->currentIndex();
    f.status = StatusCheck->currentIndex();
    // An empty card number converts to 0.
    f.kart = EditKart->text().trimmed().toLongLong();
    f.liveneed = CheckIsLiveneed->currentIndex();
    f.narcotic = CheckIsNarcotic->currentIndex();
    f.divNum = EditDivNum->currentIndex();
    f.recepted = EditIsRecepted->currentIndex();
    f.needRecept = EditIsNeedRecept->currentIndex();
    f.floatBarcode = EditFloatBarcode->currentIndex();
    f.marking = CheckIsMarking->currentIndex();
    f.individualOrder = CheckIndividualOrder->currentIndex();
    f.litres = EditFilterLitres->currentIndex();
    // The column names passed here must match the goods alias in the journal query, since the
    // returned condition becomes part of it. The provider puts the values for its parameters into
    // codeSetsParams.
    if (IOutJournalCodeSets* sets = Registered<IOutJournalCodeSets>(); sets && CodeSetsFrame)
        f.codeSetsCondition = sets->FilterSQL(CodeSetsFrame, QStringLiteral("goods.id"), QStringLiteral("goods.code"),
                                              QStringLiteral("goods.name"), f.codeSetsParams);
    f.pow10AsDecimal = AppIniFile().GetPow10AsDecimal();
    return f;
}

void TOutJournalGoodsForm::CloseResult()
{
    // The grid lets go of the table first, so it cannot draw from a table being freed. Then the
    // table is closed, its file deleted while the object still exists, and the object freed. A
    // repeated call finds FTable null and stops, which lets Open(), the failure paths and the
    // destructor all call this freely.
    if (Grid)
        Grid->SetDataSet(nullptr);
    if (!FTable)
        return;
    FTable->Close();
    DeleteDBF(FTable);
    delete FTable;
    FTable = nullptr;
}

bool TOutJournalGoodsForm::TableOpen() const
{
    // During a load the thread is still writing the table, so it does not count as open even if it
    // is already active.
    return FTable && FTable->Active() && !Loading();
}

void TOutJournalGoodsForm::Open()
{
    if (Loading() || !Module())
        return;
    if (FSelection)
        FSelection->Clear();
    // An earlier or empty minimum date moves to the earliest date the user may see.
    const QDate min = outJournalGoodsForm::date(EditMinDate);
    const QDate corrected =
        Module()->DocReasons().CorrectMinDateSeeDoc(min.isValid() ? min.startOfDay() : QDateTime()).date();
    // This happens before Filter() reads the controls, so the query uses the corrected date, and
    // the user sees it in the edit. An invalid result leaves the edit as it was.
    if (corrected.isValid() && corrected != min)
        EditMinDate->setDate(corrected);
    // Shared ownership keeps the timer alive in the end handler, which runs after this method has
    // returned.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto* thread = new TOutJournalGoodsThread(*Module(), true);
    // Remembers and disables the controls for the length of the load. Each way out must restore
    // them: the catch block below does so on a failed start, OpenThreadTerminate() after a run.
    SetChildControlsEnabled(this, emRememberDisable, true);
    CloseResult();
    try {
        FTable = new TDbf(this);
        // A long journal is read from its file as the grid needs it.
        FTable->SetOnDemand(true);
        thread->SetReturnData(FTable);
        // These columns are not filled by the query. They are declared as calculated fields before
        // the load, and get their values from the OnCalcFields handler set in
        // OpenThreadTerminate().
        for (const char* name : {"PERCENT", "PERCENT_FIRST", "PERCENT_IN", "PERCENT_REGISTRY", "MAXPERCENT",
                                 "MAXPERCENT_OPT", "MAXPRICE_OUT", "MAXPRICE_OUT_REG"})
            thread->AddField(QString::fromLatin1(name), ftFloat, 0, fkCalculated);
        thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Просмотр журнала продаж")));
        thread->SetFreeWaitForm(true);
        // Disabled controls still return their values, so Filter() can be read after the controls
        // were locked.
        TOutJournalGoodsSql s = BuildOutJournalGoodsSQL(Filter(), Module());
        for (const QString& line : s.lines)
            thread->AddSQL(line);
        for (const auto& [name, value] : s.params)
            thread->SetParam(name, value);
        thread->IDArr().Add(&s.ids);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(outJournalGoodsForm::section);
        // The window may be gone when the thread ends. The QPointer then reads as null, and the
        // handler frees the table through its own copy of the pointer, in the same order as
        // CloseResult(). The load time is logged in both cases; 2500 milliseconds are written as
        // 2.5 seconds.
        thread->OnTerminate = [self = QPointer<TOutJournalGoodsForm>(this), table = FTable, timer](QObject*) {
            SaveToLog(QStringLiteral("CheckTimes"), outJournalGoodsForm::section + QStringLiteral(": ")
                                                        + FormatFloat(QStringLiteral(",0.000"), timer->elapsed() / 1000.0)
                                                        + QStringLiteral("с."));
            if (self) {
                self->OpenThreadTerminate();
                return;
            }
            table->Close();
            DeleteDBF(table);
            delete table;
        };
    } catch (const std::exception& e) {
        // The thread has not been started, so no end handler will run and it must be deleted here.
        // Automatic freeing is switched off first so that it cannot be freed twice.
        thread->SetFreeOnTerminate(false);
        delete thread;
        CloseResult();
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по журналу продаж"));
        return;
    }
    // Set before Start(), so that even a very short run finds FThread in place when its end
    // handler calls OpenThreadTerminate().
    FThread = thread;
    thread->Start();
}

void TOutJournalGoodsForm::OpenThreadTerminate()
{
    TOutJournalGoodsThread* thread = FThread;
    // Cleared at once so that the form no longer counts as loading. The local pointer is used
    // below for the outcome and the summary.
    FThread = nullptr;
    try {
        // The sums are reset before the outcome is known, so a cancelled or failed load does not
        // leave the previous journal's totals on screen.
        LabSumma->setText(QStringLiteral("0"));
        LabInpSumma->setText(QStringLiteral("0"));
        LabInpLastSumma->setText(QStringLiteral("0"));
        SetChildControlsEnabled(this, emRestore, true);
        // A cancelled thread counts as failed too: its table may hold part of the rows, so it is
        // dropped and the user stays on the filter page.
        const bool failed = !thread || thread->Terminated() || thread->FatalException()
                            || !thread->ExceptionMessage().isEmpty();
        if (failed) {
            CloseResult();
            return;
        }
        if (!FTable || !FTable->Active())
            return;
        int nacenType = 0, formula = 0;
        {
            // Both settings are read once here and copied into the handler below, so calculating a
            // row does not go back to the database.
            TMyDBIniFile shared(nullptr, *Module()->Ini());
            nacenType = shared.GetFirstNacenType();
            formula = shared.GetFirstPercentFormulaGNVLS();
        }
        // Installed before the grid gets the table, so the first rows drawn already have their
        // calculated values. While controls are disabled, as in a pass over the whole table, the
        // calculation is skipped to save time.
        FTable->OnCalcFields = [nacenType, formula](TDataSet* ds) {
            if (!ds->ControlsDisabled())
                CalcOutJournalGoodsFields(ds, nacenType, formula);
        };
        Grid->SetDataSet(FTable);
        SetOutJournalGoodsDisplayFormats(FTable);
        FTable->First();
        // The sums are copied into the form's own object, because the thread's summary does not
        // outlive the thread.
        thread->Summary()->AssignTo(thSummary);
        LabSumma->setText(outJournalGoodsForm::money(thSummary->GetSummaryOut(-1, -1)));
        LabInpSumma->setText(outJournalGoodsForm::money(thSummary->GetSummarySup(-1, -1)));
        LabInpLastSumma->setText(outJournalGoodsForm::money(thSummary->GetSummaryIn(-1, -1)));
        Pager->setCurrentIndex(1);
        Grid->setFocus();
    } catch (const std::exception& e) {
        // The loaded table is kept after an error here; the next Open() or the destructor frees
        // it.
        CreateHintE(ExceptionMessage(e));
    }
}

void TOutJournalGoodsForm::EditOutContractButtonClick()
{
    // The picker receives the contract chosen so far and the id of the chosen organisation, which
    // is 0 when the edit holds just typed text. Its return value replaces the current contract
    // whatever it is, 0 included.
    if (IOutJournalContractPicker* picker = Registered<IOutJournalContractPicker>())
        SetID_Contracts(picker->GetContractOutID(*Module(), FID_Contracts, outJournalGoodsForm::ref(EditOrg).Id()));
}

void TOutJournalGoodsForm::SetID_Contracts(qint64 Value)
{
    // Change the contract through this method, not by writing the field, so that the id used by
    // the filter and the text shown stay together.
    FID_Contracts = Value;
    ShowContractText();
}

void TOutJournalGoodsForm::ShowContractText()
{
    // Clearing first means that the early returns below, for no contract, no module or no such
    // row, leave an empty field instead of the previous contract's text.
    EditOutContract->clear();
    if (FID_Contracts == 0 || !Module())
        return;
    std::unique_ptr<TClientDataSet> ds =
        Module()->ReadQuery(QStringLiteral("select a.* from out_orgs_contracts a where id = :id"), QVariantList{FID_Contracts});
    if (!ds || ds->IsEmpty())
        return;
    QString text = QStringLiteral("Дата: ") + ds->FieldByName(QStringLiteral("DATE_DOC"))->AsString()
                   + QStringLiteral(", Номер: ") + ds->FieldByName(QStringLiteral("NUMBER_DOC"))->AsString();
    // The comment is looked up with FindField, so a result without that column is accepted, while
    // the date and number columns are required. A contract numbered 15 with the comment "main"
    // ends in "Номер: 15 (main)"; without a comment the brackets are left out.
    const TField* c = ds->FindField(QStringLiteral("COMMENTS"));
    const QString comments = c ? c->AsString() : QString();
    if (!comments.isEmpty())
        text += QStringLiteral(" (") + comments + u')';
    EditOutContract->setText(text);
}
