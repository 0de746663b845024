/*
 * Shows the contacts in a grid, filled in the background by a loader that writes into CDS. Open
 * builds the statement from the filter controls and starts the loader, RowsArrived shows the first
 * batch and appends later ones, and OpenTerminate takes the rest or drops a failed result.
 * StopLoading abandons a load before a new one or before the window goes. FThread names the one
 * load whose callbacks count, and FFirstScreen tells whether its rows are already on view; the
 * disabled controls and actions are restored according to these two.
 */
#include "clients/ContactsUnit.h"

#include "clients/ClientsControls.h"
#include "clients/ContactsThread.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/r7RefElementContactTypesUnit.h"
#include "clients/r7RefElementManagersUnit.h"
#include "core/Exception.h"
#include "core/WinMessages.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementCuratorsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace contactsUnit {
namespace {

const QString kColorsSection = QStringLiteral("contact_colors");

struct TContactsColumn
{
    const char* Field;
    const char* Title;
    int Align;  // 0 left, taRightJustify, taCenter
};
// The grid's columns stand in this order. The field names must match the aliases of
// ContactsSelectText and of the column lists it takes from the metadata.
const TContactsColumn kContactsColumns[] = {
    {"date_doc", "Дата", 0},
    {"Time_Doc", "Время", 0},
    {"name_org", "Клиент", 0},
    {"name_contact_type", "Тип контакта", 0},
    {"INFO", "Информация", 0},
    {"NAME_MANAGER", "Менеджер|В контакте", 0},
    {"name_manager_org", "Менеджер|У клиента", 0},
    {"name_curator", "Куратор", 0},
    {"regdt_result", "Выполнено|дата/время", 0},
    {"info_result", "Выполнено|результат", 0},
    {"TEXT_PARENT", "Создано из контакта", 0},
    {"date_doc_contract", "Договор|Дата", 0},
    {"date_start_contract", "Договор|Начало действия", 0},
    {"date_end_contract_txt", "Договор|Окончание действия", 0},
    {"time_contract", "Договор|Время", 0},
    {"summary_contract", "Договор|Сумма", taRightJustify},
    {"comments_contract", "Договор|Комментарии", 0},
    {"days_start_contract1", "Договор|Прошло дней со старта", 0},
    {"days_end_contract1", "Договор|Осталось дней до окончания", 0},
    {"IsCommon_Contract_Type", "Договор|Общий тип", taCenter},
    {"telephone", "Телефон", 0},
    {"telephone_home", "Телефон домашний", 0},
    {"telephone_mobile", "Телефон мобильный", 0},
};

// The action has to be added to the window itself for its key to work. The shortcut context limits
// the key to focus inside that window, so several contacts windows can use the same F2 or Delete
// without clashing.
QAction* action(QWidget* Owner, const QString& Caption, const QKeySequence& Key, const QString& Hint)
{
    auto* a = new QAction(Caption, Owner);
    a->setShortcut(Key);
    a->setToolTip(Hint);
    a->setStatusTip(Hint);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Owner->addAction(a);
    return a;
}

QLineEdit* colorEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    // Colours are kept in the edits as decimal numbers. LoadColors takes this text as the default,
    // so without a stored setting the colour stays clNone.
    e->setText(QString::number(clNone));
    return e;
}

// Enter in the grid goes to the in-place edit first.
class TContactsGridKeys : public QObject
{
public:
    TContactsGridKeys(QObject* Parent, std::function<bool(int)> Handler) : QObject(Parent), FHandler(std::move(Handler)) {}
    // The key is swallowed only when the handler reports that it dealt with it; otherwise Enter
    // goes on to the grid as usual.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(Event);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && FHandler(k->key()))
                return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<bool(int)> FHandler;
};

} // namespace
} // namespace contactsUnit

// The controls are created first because the settings are read straight into them. No load starts
// here: the caller sets any further filters and then calls Open.
TContactsForm::TContactsForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ContactsForm"));
    SetCaption(QStringLiteral("Контакты"));
    // Closing destroys the window, so the settings are saved in the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    CDS = new TClientDataSet(this);
    CreateControls();

    // FormCreate
    TAppIniFile& ini = AppIniFile();
    // All contacts windows share this section, so the one destroyed last decides what the next one
    // starts with.
    const QString section = QStringLiteral("TContactsForm");
    InitComboEdit<tr7RefElementManagers>(EditManager, QStringLiteral("FilterIsAgent"));
    SetComboEditID(EditManager, ini.ReadInt64(section, QStringLiteral("Manager"), 0));
    InitComboEdit<tr7RefElementCurators>(EditCurator, QStringLiteral("FilterIsCurator"));
    SetComboEditID(EditCurator, ini.ReadInt64(section, QStringLiteral("Curator"), 0));
    InitComboEdit<tr7RefElementClubMans>(EditOrg);
    InitComboEdit<tr7RefElementContactTypes>(EditContactType);
    SetComboEditID(EditContactType, ini.ReadInt64(section, QStringLiteral("contact_type"), 0));
    ini.ReadComponents({CheckManager, CheckManagerOrg, EditOrder});
    // Without the right these actions stay disabled for the life of the window. A load switches
    // them off and later puts back their remembered state, so it must not simply enable them.
    const bool edit = UserHasAccess(QStringLiteral("OPER:CONTACTS:EDIT"));
    for (QAction* a : {ActionAdd, ActionEdit, ActionDelete, ActionCheckContact, ActionAddParent})
        a->setEnabled(edit);
    LoadDates();
    LoadColors();
    PopupMenu->setDefaultAction(ini.ReadBool(section, QStringLiteral("DefaultOrg"), true) ? NFilter : NFilter1);
    if (TDM* dm = DM) {
        const QDate minSee = TMyDBIniFile(nullptr, *dm->Ini()).CurrentMinDateSeeDoc();
        // Stands after LoadDates: Qt raises a date that lies below a new minimum, so a stored
        // earlier date is brought up to the limit as well.
        if (minSee.isValid())
            EditMindate->setMinimumDate(qMax(NoDateValue(), minSee));
    }
}

TContactsForm::~TContactsForm()
{
    // A load still making the table: it is stopped, and the table goes with it.
    if (FThread && !FFirstScreen) {
        // The grid lets go of the table first. With the form as its parent, CDS would be deleted
        // among the form's children while the loader may still be writing to it.
        Grid->SetDataSet(nullptr);
        CDS->setParent(FThread);
    }
    StopLoading();
    // FormDestroy
    try {
        TAppIniFile& ini = AppIniFile();
        const QString section = QStringLiteral("TContactsForm");
        ini.Writecomponents({EditOrder, CheckManager, CheckManagerOrg});
        ini.WriteInt64(section, QStringLiteral("Manager"), ComboEditID(EditManager));
        ini.WriteInt64(section, QStringLiteral("Curator"), ComboEditID(EditCurator));
        ini.WriteInt64(section, QStringLiteral("contact_type"), ComboEditID(EditContactType));
        // With the client filter on, the dates on screen belong to that view; the user's own were
        // saved when the filter was switched on.
        if (!ActionFilterOrg->isChecked())
            SaveDates();
        ini.WriteBool(section, QStringLiteral("DefaultOrg"), PopupMenu->defaultAction() == NFilter);
    } catch (const std::exception& e) {
        // An exception leaving a destructor would end the program, so a failed save only goes to
        // the log.
        qWarning().noquote() << "TContactsForm: settings:" << ExceptionMessage(e);
    }
}

// Builds the actions, the filter panel and the three tabs. The values set here are the starting
// ones, before the constructor reads the settings.
void TContactsForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    ToolBar = new QToolBar(this);
    layout->addWidget(ToolBar);
    ActionRefresh = contactsUnit::action(this, QStringLiteral("Открыть"), Qt::Key_F3, QStringLiteral("Открыть/обновить информацию"));
    ActionPrint = contactsUnit::action(this, QStringLiteral("Печать"), {}, QStringLiteral("Печать"));
    ActionFilterOrg = contactsUnit::action(this, QStringLiteral("Фильтр"), Qt::Key_F5,
                                           QStringLiteral("Открыть окно с фильтрацией только по данному клиенту"));
    // Qt flips the check mark before it sends triggered, so ActionFilterOrgExecute already sees
    // the new state.
    ActionFilterOrg->setCheckable(true);
    ActionFilterOrgInNewWindow = contactsUnit::action(this, QStringLiteral("Фильтр1"), Qt::Key_F6,
                                                      QStringLiteral("Фильтр организации в отдельном окне"));
    ActionAdd = contactsUnit::action(this, QStringLiteral("Добавить"), Qt::Key_Insert, QStringLiteral("Добавить контакт"));
    ActionAddParent = contactsUnit::action(this, QStringLiteral("Копия"), QKeySequence(Qt::CTRL | Qt::Key_Insert),
                                           QStringLiteral("Создать новый контакт из выбранного"));
    ActionEdit = contactsUnit::action(this, QStringLiteral("Изменить"), Qt::Key_F2, QStringLiteral("Изменить контакт"));
    ActionDelete = contactsUnit::action(this, QStringLiteral("Удалить"), Qt::Key_Delete, QStringLiteral("Удалить контакт"));
    ActionCheckContact = contactsUnit::action(this, QStringLiteral("Выполнение"), Qt::Key_F4,
                                              QStringLiteral("Пометка о выполнении контакта (установить/снять)"));
    for (QAction* a : {ActionRefresh, ActionPrint, ActionFilterOrg, ActionFilterOrgInNewWindow, ActionAdd, ActionAddParent,
                       ActionEdit, ActionDelete, ActionCheckContact})
        ToolBar->addAction(a);
    connect(ActionRefresh, &QAction::triggered, this, [this] { ActionRefreshExecute(); });
    connect(ActionPrint, &QAction::triggered, this, [this] { ActionPrintExecute(); });
    connect(ActionFilterOrg, &QAction::triggered, this, [this] { ActionFilterOrgExecute(); });
    connect(ActionFilterOrgInNewWindow, &QAction::triggered, this, [this] { ActionFilterOrgInNewWindowExecute(); });
    connect(ActionAdd, &QAction::triggered, this, [this] { ActionAddExecute(); });
    connect(ActionAddParent, &QAction::triggered, this, [this] { ActionAddParentExecute(); });
    connect(ActionEdit, &QAction::triggered, this, [this] { ActionEditExecute(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteExecute(); });
    connect(ActionCheckContact, &QAction::triggered, this, [this] { ActionCheckContactExecute(); });

    // Filters
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(2, 2, 2, 2);
    EditManager = new TkmComboEdit(top);
    EditManager->setObjectName(QStringLiteral("EditManager"));
    CheckManager = new QCheckBox(top);
    CheckManager->setObjectName(QStringLiteral("CheckManager"));
    CheckManager->setToolTip(QStringLiteral("Фильтр по менеджеру в контактах"));
    CheckManager->setChecked(true);
    CheckManagerOrg = new QCheckBox(top);
    CheckManagerOrg->setObjectName(QStringLiteral("CheckManagerOrg"));
    CheckManagerOrg->setToolTip(QStringLiteral("Фильтр по менеджеру, указанному для члена клуба"));
    CheckManagerOrg->setChecked(true);
    EditCurator = new TkmComboEdit(top);
    EditCurator->setObjectName(QStringLiteral("EditCurator"));
    EditMindate = CreateOptionalDateEdit(top, "EditMindate");
    EditMaxDate = CreateOptionalDateEdit(top, "EditMaxDate");
    CheckFixMindate = new QCheckBox(top);
    CheckFixMindate->setObjectName(QStringLiteral("CheckFixMindate"));
    CheckFixMaxDate = new QCheckBox(top);
    CheckFixMaxDate->setObjectName(QStringLiteral("CheckFixMaxDate"));
    EditStatus = new QComboBox(top);
    EditStatus->setObjectName(QStringLiteral("EditStatus"));
    // The items stand in the order of TContactsStatus, as Filter casts the index straight to it.
    // Index 1, the starting choice, is NotDone.
    EditStatus->addItems({QStringLiteral("Все"), QStringLiteral("Не выполненные"), QStringLiteral("Выполненные")});
    EditStatus->setCurrentIndex(1);
    EditContactType = new TkmComboEdit(top);
    EditContactType->setObjectName(QStringLiteral("EditContactType"));
    EditOrg = new TkmComboEdit(top);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    LabRecCount = new QLabel(top);
    auto* managerRow = new QHBoxLayout;
    managerRow->addWidget(EditManager, 1);
    managerRow->addWidget(CheckManager);
    managerRow->addWidget(CheckManagerOrg);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(CheckFixMindate);
    periodRow->addWidget(EditMindate);
    periodRow->addWidget(CheckFixMaxDate);
    periodRow->addWidget(EditMaxDate);
    grid->addWidget(new QLabel(QStringLiteral("менеджер"), top), 0, 0);
    grid->addLayout(managerRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("куратор"), top), 1, 0);
    grid->addWidget(EditCurator, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("период"), top), 0, 2);
    grid->addLayout(periodRow, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("статус выполнения"), top), 1, 2);
    grid->addWidget(EditStatus, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("тип контакта"), top), 0, 4);
    grid->addWidget(EditContactType, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("клиент"), top), 1, 4);
    grid->addWidget(EditOrg, 1, 5);
    grid->addWidget(LabRecCount, 1, 6, Qt::AlignRight | Qt::AlignBottom);
    layout->addWidget(top);

    PageControl = new QTabWidget(this);
    Grid = new TkmDBGrid(PageControl);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    for (const contactsUnit::TContactsColumn& c : contactsUnit::kContactsColumns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        // Compared in upper case, as the field names above are written in mixed case. So INFO gets
        // 200, name_org gets 150 by its beginning, and telephone gets 90.
        const QString field = column->FieldName().toUpper();
        column->SetWidth(field == QLatin1String("INFO") || field == QLatin1String("INFO_RESULT") || field == QLatin1String("TEXT_PARENT")
                             ? 200
                             : field.startsWith(QLatin1String("NAME")) ? 150 : 90);
        if (c.Align)
            column->SetAlignment(TAlignment(c.Align));
    }
    Grid->installEventFilter(new contactsUnit::TContactsGridKeys(Grid, [this](int Key) { return GridKeyPress(Key); }));
    // A contact with a completion time is drawn by the NotActive rule and the others by Active.
    // LoadColors registers both rules with the grid under these names. Highlighted cells keep
    // their own colours.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight) {
        if (Highlight || !CDS->Active())
            return;
        const TField* done = CDS->FindField(QStringLiteral("REGDT_RESULT"));
        Grid->GetShowColumnProperty(done && !done->IsNull() ? QStringLiteral("NotActive") : QStringLiteral("Active"), Field,
                                    AFont, Background);
    };
    PopupMenu = new QMenu(this);
    NFilter = PopupMenu->addAction(QStringLiteral("Фильтр"), this, [this] {
        PopupMenu->setDefaultAction(NFilter);
        // toggle changes the check mark without sending triggered, so the handler has to be called
        // by hand.
        ActionFilterOrg->toggle();
        ActionFilterOrgExecute();
    });
    NFilter1 = PopupMenu->addAction(QStringLiteral("Фильтр1"), this, [this] {
        PopupMenu->setDefaultAction(NFilter1);
        ActionFilterOrgInNewWindowExecute();
    });
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { PopupMenu->popup(Grid->mapToGlobal(p)); });
    PageControl->addTab(Grid, QStringLiteral("Данные"));

    auto* settings = new QWidget(PageControl);
    auto* sform = new QFormLayout(settings);
    EditOrder = new QComboBox(settings);
    EditOrder->setObjectName(QStringLiteral("EditOrder"));
    // Index 1 means the reverse order, both in Filter and in PlaceRow.
    EditOrder->addItems({QStringLiteral("Дата/Время"), QStringLiteral("Дата/Время- обратное")});
    EditMinDateCC = CreateOptionalDateEdit(settings, "EditMinDateCC");
    EditMaxDateCC = CreateOptionalDateEdit(settings, "EditMaxDateCC");
    auto* cc = new QHBoxLayout;
    cc->addWidget(EditMinDateCC);
    cc->addWidget(EditMaxDateCC);
    sform->addRow(QStringLiteral("сортировка"), EditOrder);
    sform->addRow(QStringLiteral("период выполнения"), cc);
    PageControl->addTab(settings, QStringLiteral("Настройки"));

    auto* colors = new QWidget(PageControl);
    auto* cform = new QFormLayout(colors);
    EditActiveColor = contactsUnit::colorEdit(colors, "EditActiveColor");
    EditActiveColorBG = contactsUnit::colorEdit(colors, "EditActiveColorBG");
    CheckActiveBold = new QCheckBox(QStringLiteral("Выделить жирным шрифтом"), colors);
    EditActiveFields = new QLineEdit(colors);
    EditNotActiveColor = contactsUnit::colorEdit(colors, "EditNotActiveColor");
    EditNotActiveColorBG = contactsUnit::colorEdit(colors, "EditNotActiveColorBG");
    CheckNotActiveBold = new QCheckBox(QStringLiteral("Выделить жирным шрифтом"), colors);
    EditNotActiveFields = new QLineEdit(colors);
    cform->addRow(new QLabel(QStringLiteral("Активные (не закрытые) контакты:"), colors));
    cform->addRow(QStringLiteral("Шрифт:"), EditActiveColor);
    cform->addRow(QStringLiteral("Фон:"), EditActiveColorBG);
    cform->addRow(QString(), CheckActiveBold);
    cform->addRow(QStringLiteral("поля"), EditActiveFields);
    cform->addRow(new QLabel(QStringLiteral("Не активные (закрытые) контакты:"), colors));
    cform->addRow(QStringLiteral("Шрифт:"), EditNotActiveColor);
    cform->addRow(QStringLiteral("Фон:"), EditNotActiveColorBG);
    cform->addRow(QString(), CheckNotActiveBold);
    cform->addRow(QStringLiteral("поля"), EditNotActiveFields);
    auto* apply = new QPushButton(QStringLiteral("Принять"), colors);
    // Loading right after saving is what hands the new rules to the grid. Text that is not a
    // number is stored as 0 and comes back into the edit as 0.
    connect(apply, &QPushButton::clicked, this, [this] {
        SaveColors();
        LoadColors();
    });
    cform->addRow(QString(), apply);
    PageControl->addTab(colors, QStringLiteral("Цвета"));
    layout->addWidget(PageControl, 1);
}

bool TContactsForm::ListOpen() const
{
    return CDS->Active();
}

// Takes a snapshot of the filter controls. For each reference field the typed text is passed only
// when no element is chosen, so an id and a text never come together.
TContactsFilter TContactsForm::Filter() const
{
    TContactsFilter f;
    f.MinDate = OptionalDate(EditMindate);
    f.MaxDate = OptionalDate(EditMaxDate);
    f.ManagerID = ComboEditID(EditManager);
    f.ManagerText = f.ManagerID == 0 ? EditManager->text() : QString();
    f.CheckManager = CheckManager->isChecked();
    f.CheckManagerOrg = CheckManagerOrg->isChecked();
    f.OrgID = ComboEditID(EditOrg);
    f.OrgText = f.OrgID == 0 ? EditOrg->text() : QString();
    f.CuratorID = ComboEditID(EditCurator);
    f.CuratorText = f.CuratorID == 0 ? EditCurator->text() : QString();
    f.ContactTypeID = ComboEditID(EditContactType);
    f.ContactTypeText = f.ContactTypeID == 0 ? EditContactType->text() : QString();
    // A combo with nothing selected has index -1, which becomes 0, that is All.
    f.Status = TContactsStatus(qBound(0, EditStatus->currentIndex(), 2));
    f.MinDateCC = OptionalDate(EditMinDateCC);
    f.MaxDateCC = OptionalDate(EditMaxDateCC);
    f.OrderReverse = EditOrder->currentIndex() == 1;
    return f;
}

// Gives 0 when there is no current row, and Open takes 0 as no particular contact.
qint64 TContactsForm::CurrentID() const
{
    return CurrentValue(QStringLiteral("ID")).toLongLong();
}

// A closed or empty table, an unknown field and a null all give the same invalid value, so callers
// cannot tell them apart.
QVariant TContactsForm::CurrentValue(const QString& FieldName) const
{
    if (!CDS->Active() || CDS->IsEmpty())
        return QVariant();
    const TField* f = CDS->FindField(FieldName);
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// A date is restored only if its box was ticked when saved. Otherwise the start becomes today,
// while the end is left as it stands in the control. Also called when the client filter is
// switched off, to bring back the user's period.
void TContactsForm::LoadDates()
{
    TAppIniFile& ini = AppIniFile();
    ini.ReadComponents({CheckFixMindate, CheckFixMaxDate});
    if (CheckFixMindate->isChecked())
        ini.ReadComponent(EditMindate);
    else
        EditMindate->setDate(QDate::currentDate());
    if (CheckFixMaxDate->isChecked()) {
        ini.ReadComponent(EditMaxDate);
        const QDate max = OptionalDate(EditMaxDate);
        // A stored end may lie before a start that has just become today. It is then raised to the
        // start, so that the period is not turned inside out.
        if (max.isValid() && max < OptionalDate(EditMindate))
            EditMaxDate->setDate(EditMindate->date());
    }
}

void TContactsForm::SaveDates()
{
    AppIniFile().Writecomponents({CheckFixMindate, CheckFixMaxDate, EditMindate, EditMaxDate});
}

// Reads both colour rules into the edits and passes them to the grid. What an edit already shows
// serves as the default for a missing setting.
void TContactsForm::LoadColors()
{
    TAppIniFile& ini = AppIniFile();
    // The key is the prefix plus a suffix: "notactive" and "colorbg" give "notactivecolorbg".
    // SaveColors writes these keys out in full, so a change has to be made in both places.
    const struct { QLineEdit* Color; QLineEdit* ColorBG; QCheckBox* Bold; QLineEdit* Fields; const char* Prefix; const char* Rule; }
        kinds[] = {{EditActiveColor, EditActiveColorBG, CheckActiveBold, EditActiveFields, "active", "Active"},
                   {EditNotActiveColor, EditNotActiveColorBG, CheckNotActiveBold, EditNotActiveFields, "notactive", "NotActive"}};
    for (const auto& k : kinds) {
        const QString p = QLatin1String(k.Prefix);
        k.Color->setText(QString::number(ini.ReadInteger(contactsUnit::kColorsSection, p + QStringLiteral("color"), k.Color->text().toInt())));
        k.ColorBG->setText(
            QString::number(ini.ReadInteger(contactsUnit::kColorsSection, p + QStringLiteral("colorbg"), k.ColorBG->text().toInt())));
        k.Bold->setChecked(ini.ReadBool(contactsUnit::kColorsSection, p + QStringLiteral("bold"), k.Bold->isChecked()));
        k.Fields->setText(ini.ReadString(contactsUnit::kColorsSection, p + QStringLiteral("fields"), k.Fields->text()));
        Grid->SetShowColumnProperty(QLatin1String(k.Rule), k.Fields->text(), k.Color->text().toInt(),
                                    k.ColorBG->text().toInt(), k.Bold->isChecked());
    }
}

void TContactsForm::SaveColors()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteInteger(contactsUnit::kColorsSection, QStringLiteral("activecolor"), EditActiveColor->text().toInt());
    ini.WriteInteger(contactsUnit::kColorsSection, QStringLiteral("activecolorbg"), EditActiveColorBG->text().toInt());
    ini.WriteBool(contactsUnit::kColorsSection, QStringLiteral("activebold"), CheckActiveBold->isChecked());
    ini.WriteString(contactsUnit::kColorsSection, QStringLiteral("activefields"), EditActiveFields->text());
    ini.WriteInteger(contactsUnit::kColorsSection, QStringLiteral("notactivecolor"), EditNotActiveColor->text().toInt());
    ini.WriteInteger(contactsUnit::kColorsSection, QStringLiteral("notactivecolorbg"), EditNotActiveColorBG->text().toInt());
    ini.WriteBool(contactsUnit::kColorsSection, QStringLiteral("notactivebold"), CheckNotActiveBold->isChecked());
    ini.WriteString(contactsUnit::kColorsSection, QStringLiteral("notactivefields"), EditNotActiveFields->text());
}

void TContactsForm::StartLoad(TDBThread* Thread)
{
    Thread->Start();
}

// Reloads the list, or only one contact when an ID is given, the list is open, no load is running
// and RefreshFULL is off. After a full load the window stands on the contact ID, or with 0 on the
// row that PlaceRow picks. The call does nothing while an earlier load has not yet shown its first
// rows.
void TContactsForm::Open(qint64 ID, bool RefreshFULL)
{
    // Until the first screen the loader still makes the table.
    if (Loading() && !FFirstScreen)
        return;
    TDM* dm = DM;
    if (dm) {
        const QDate min = OptionalDate(EditMindate);
        if (min.isValid()) {
            // The start date may be moved by the document viewing rules. The control is changed
            // before Filter reads it, so the statement and the screen show the same period.
            const QDate corrected = dm->DocReasons().CorrectMinDateSeeDoc(min.startOfDay()).date();
            if (corrected.isValid() && corrected != min)
                EditMindate->setDate(corrected);
        }
    }
    if (ID != 0 && ListOpen() && !RefreshFULL && !Loading()) {
        RefreshRow(ID);
        return;
    }
    // A refresh while rows come starts anew.
    StopLoading();
    // Comes after StopLoading, which puts back what the previous load had switched off. Otherwise
    // those temporary states would be remembered as the real ones.
    SetChildControlsEnabled(this, emRememberDisable, true);
    TDBContactsThread* thread = nullptr;
    try {
        if (!dm)
            throw Exception(QStringLiteral("Не найден модуль данных"));
        thread = new TDBContactsThread(*dm);
        const TContactsQuery q = BuildContactsQuery(Filter(), ContactsSelectText(*dm));
        // The grid is detached before the table is closed and handed over, because the loader
        // builds it in another thread. The old field definitions are cleared so that the new
        // statement sets its own.
        Grid->SetDataSet(nullptr);
        CDS->Close();
        CDS->FieldDefs().Clear();
        thread->SetReturnData(CDS);
        // Goes together with LoadSQL: in the reverse order that statement gives equal times by
        // falling id, and the loader must know to turn them around.
        thread->SetReverse(q.Reverse);
        thread->SetSQLText(q.LoadSQL());
        for (int i = 0; i < q.ParamNames.size(); ++i)
            thread->SetParam(q.ParamNames[i], q.ParamValues[i]);
        FWait = new TMyWaitOpening(QStringLiteral("Просмотр новых контактов"));
        thread->SetWaitForm(FWait);
        // The thread frees the wait window, so the form only sets FWait to null and never deletes
        // it.
        thread->SetFreeWaitForm(true);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(metaObject()->className()));
        // The window may be gone or loading anew by the end.
        thread->OnTerminate = [self = QPointer<TContactsForm>(this), thread](QObject*) {
            if (self && self->FThread == thread)
                self->OpenTerminate();
        };
        // Queued, so the rows are taken in the window's own thread. A call already in the queue
        // can still arrive after its load was abandoned, hence the check inside.
        connect(thread, &TDBThread::rowsReady, this, [this, thread] {
            if (FThread == thread)
                RowsArrived();
        }, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        if (thread) {
            // The thread was never started and so has no end at which to free itself; it is
            // deleted here instead.
            thread->SetFreeOnTerminate(false);
            delete thread;
        }
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по контактам"));
        return;
    }
    FOpenID = ID;
    FStartTick = GetTickCount64();
    FThread = thread;
    // False from here until the first batch is on view. While it is false the loader owns the
    // table and the window's controls are disabled.
    FFirstScreen = false;
    FPlacedRecNo = 0;
    // Started only after the fields above are set, since the callbacks ignore a thread that is not
    // FThread.
    StartLoad(thread);
}

// Gives up the current load without finishing it; with no load it does nothing. Rows already shown
// stay in the table, and it is up to the caller to close or refill it.
void TContactsForm::StopLoading()
{
    TDBContactsThread* thread = FThread;
    if (!thread)
        return;
    // Cleared before the thread is stopped, so that its end and any queued batch no longer count
    // as this window's.
    FThread = nullptr;
    FWait = nullptr;
    disconnect(thread, nullptr, this, nullptr);
    // A stop asked here is no news to the user.
    thread->SetExceptionProcessed(true);
    // The remembered states are put back rather than true, so an action without the edit right
    // stays disabled.
    thread->Terminate();
    for (auto it = FOffWhileLoading.constBegin(); it != FOffWhileLoading.constEnd(); ++it)
        it.key()->setEnabled(it.value());
    FOffWhileLoading.clear();
    // After the first screen the controls have already been restored by RowsArrived, so they are
    // restored here only if that did not happen.
    if (!FFirstScreen)
        SetChildControlsEnabled(this, emRestore, true);
    FFirstScreen = false;
}

// Runs for each announced batch. Only the first goes past the early return: it frees the controls,
// hides the wait window and shows the grid while the loader goes on.
void TContactsForm::RowsArrived()
{
    try {
        // On the first batch FFirstScreen is still false, so AppendRows leaves the search for the
        // wanted contact to the Locate below.
        AppendRows(FThread->TakeRows());
        if (FFirstScreen)
            return;
        FFirstScreen = true;
        SetChildControlsEnabled(this, emRestore, true);
        // Printing and editing wait for the complete list. Their states are remembered after the
        // controls are restored; taken earlier, they would all read as disabled and stay so after
        // the load.
        for (QAction* a : {ActionPrint, ActionAdd, ActionAddParent, ActionEdit, ActionDelete, ActionCheckContact}) {
            FOffWhileLoading.insert(a, a->isEnabled());
            a->setEnabled(false);
        }
        // Only hidden: the window still belongs to the running thread.
        if (IWaitWindow* w = FThread->WaitForm())
            if (auto* wait = qobject_cast<TMyWait*>(w->WaitObject()))
                wait->HIDE();
        ShowFirstScreen();
        // The contact asked for, else the first row, until the rest is in.
        if (FOpenID == 0 || !CDS->Locate(QStringLiteral("ID"), FOpenID))
            CDS->First();
        // Marks the row chosen by the window. A different RecNo later means that the user has
        // moved, and then the position is left alone.
        FPlacedRecNo = CDS->RecNo();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по контактам"));
    }
}

// Adds a batch at the end of the table and keeps the current row, except when the contact asked
// for by Open arrives and the user has not moved yet.
void TContactsForm::AppendRows(const QList<QVariantList>& Rows)
{
    if (Rows.isEmpty() || !CDS->Active())
        return;
    // The position, the count and the current id are read before the append, as the steps below
    // compare with the state before it.
    int recNo = CDS->RecNo();
    const int before = CDS->RecordCount();
    const qint64 current = CurrentID();
    CDS->DisableControls();
    // Controls are enabled again on every way out, an exception included; otherwise the grid would
    // stop following the table.
    struct TEnable
    {
        TDataSet* Ds;
        ~TEnable() { Ds->EnableControls(); }
    } enable{CDS};
    TDBThread::AppendTakenRows(CDS, Rows);
    // The contact asked for, once it comes, while the user stays on the row the window chose.
    const TField* key = CDS->FindField(QStringLiteral("ID"));
    if (FFirstScreen && FOpenID != 0 && recNo == FPlacedRecNo && key && current != FOpenID)
        for (int i = 0; i < Rows.size(); ++i)
            if (Rows[i].value(key->Index()).toLongLong() == FOpenID) {
                // Record numbers start at 1: with 100 rows before and the contact at i = 4 the row
                // is 105. FPlacedRecNo moves along, so the jump is not taken for a move by the
                // user.
                recNo = FPlacedRecNo = before + i + 1;
                break;
            }
    // Rows go after the others: the current row keeps its place.
    if (recNo > 0)
        CDS->SetRecNo(recNo);
    ShowCount();
}

// Called once per load, from RowsArrived or, if no batch was shown before the end, from
// OpenTerminate. The display handlers are attached before the grid gets the table, so that its
// first drawing already has the computed texts.
void TContactsForm::ShowFirstScreen()
{
    AttachDisplay();
    Grid->SetDataSet(CDS);
    ShowCount();
    PageControl->setCurrentIndex(0);
}

// Without a contact to find, it goes to the latest one: first in the reverse order, last in the
// forward order.
void TContactsForm::PlaceRow()
{
    if (FOpenID != 0)
        LocateID(FOpenID);
    else if (EditOrder->currentIndex() == 1)
        CDS->First();
    else
        CDS->Last();
}

void TContactsForm::ShowCount()
{
    // "…" while rows still come.
    LabRecCount->setText(QString::number(CDS->RecordCount()) + (Loading() ? QStringLiteral("…") : QString()));
}

// Ends the current load, whether it finished, failed or was stopped. It runs from the thread's
// OnTerminate, after the check that the thread is still this window's.
void TContactsForm::OpenTerminate()
{
    // The state is copied and cleared at once: the code below still needs the thread and the
    // stage, while ShowCount must already see no load and leave out its "…". A batch signal still
    // in the queue is ignored from here on.
    TDBContactsThread* thread = FThread;
    const bool firstScreen = FFirstScreen;
    FThread = nullptr;
    FWait = nullptr;
    FFirstScreen = false;
    for (auto it = FOffWhileLoading.constBegin(); it != FOffWhileLoading.constEnd(); ++it)
        it.key()->setEnabled(it.value());
    FOffWhileLoading.clear();
    if (!firstScreen)
        SetChildControlsEnabled(this, emRestore, true);
    try {
        // Ticks are milliseconds, so 2345 is logged as 2.345. The time runs from Open to the end
        // of the load, not to the first screen.
        SaveToLog(QStringLiteral("CheckTimes"), QString::fromLatin1(metaObject()->className()) + QStringLiteral(": ") +
                                                    QString::number((GetTickCount64() - FStartTick) / 1000.0, 'f', 3) +
                                                    QStringLiteral("с."));
        const bool stopped = !thread || thread->Terminated() || thread->FatalException();
        if (stopped || !CDS->Active()) {
            if (thread && !thread->ExceptionMessage().isEmpty())
                CreateHintE(thread->ExceptionMessage(), QStringLiteral("Ошибка при завершении запроса по контактам"));
            // Rows already on view are dropped too, so that a part of the list cannot pass for the
            // whole.
            Grid->SetDataSet(nullptr);
            CDS->Close();
            if (firstScreen)
                LabRecCount->clear();
            return;
        }
        // The rows not yet taken; a user who moved on the first screen keeps the row.
        const bool userRow = firstScreen && CDS->RecNo() != FPlacedRecNo;
        // Rows may have been read since the last handled signal, or no signal handled at all; they
        // are taken here, because later signals are ignored.
        AppendRows(thread->TakeRows());
        if (!firstScreen)
            ShowFirstScreen();
        // If the user has moved, AppendRows has kept that row, and placing again would pull the
        // user away from it.
        if (!userRow)
            PlaceRow();
        ShowCount();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по контактам"));
    }
}

// Gives the two null columns their texts, made from other fields of the current record each time
// they are shown. The handlers look fields up by name on each call and so hold no pointers into a
// table that the next load rebuilds.
void TContactsForm::AttachDisplay()
{
    if (TField* parent = CDS->FindField(QStringLiteral("TEXT_PARENT"))) {
        parent->OnGetText = [this](TField*, QString& Text, bool) {
            auto v = [this](const char* Name) {
                const TField* f = CDS->FindField(QLatin1String(Name));
                return f && !f->IsNull() ? f->AsVariant() : QVariant();
            };
            Text = ContactParentText(v("ID_PARENT"), v("DATE_DOC_PARENT"), v("TIME_DOC_PARENT"), v("INFO_PARENT"));
        };
    }
    if (TField* time = CDS->FindField(QStringLiteral("TIME_CONTRACT"))) {
        time->OnGetText = [this](TField*, QString& Text, bool) {
            const TField* s = CDS->FindField(QStringLiteral("TIME_START_CONTRACT"));
            const TField* e = CDS->FindField(QStringLiteral("TIME_END_CONTRACT"));
            Text = ContactTimeContractText(s && !s->IsNull() ? s->AsVariant() : QVariant(),
                                           e && !e->IsNull() ? e->AsVariant() : QVariant());
        };
    }
    SetFieldsDisplayFormat(CDS, QStringLiteral("hh:nn"), QStringLiteral("TIME_DOC"));
    SetFieldsDisplayFormat(CDS, QStringLiteral(",#0.00;; ;"), QStringLiteral("SUMMA*;PRICE*"), false, true);
    SetFieldsDisplayFormat(CDS, QStringLiteral("V;; ;"), QStringLiteral("IsCommon_Contract_Type"));
}

void TContactsForm::LocateID(qint64 ID)
{
    CDS->Locate(QStringLiteral("ID"), ID);
}

// Reads one contact again and brings its row in line: changed if present, appended if new, deleted
// if the query gives nothing. That also removes a contact that still exists but no longer meets
// the filters, for example one just completed while only those not done are shown. The filters are
// read from the controls at this moment.
void TContactsForm::RefreshRow(qint64 ID)
{
    TDM& dm = *DM;
    const TContactsQuery q = BuildContactsQuery(Filter(), ContactsSelectText(dm));
    TFbTransaction tr(dm.FibDB());
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery query(&tr);
    query.setSQL(q.SingleRowSQL());
    for (int i = 0; i < q.ParamNames.size(); ++i)
        query.setParam(q.ParamNames[i], q.ParamValues[i]);
    // Bound apart from the filters, as :id occurs only in the single row statement.
    query.setParam(QStringLiteral("id"), ID);
    query.execute();
    CDS->DisableControls();
    // Looked up before the query's result is tested, because both branches need to know whether
    // the list already has the row.
    const bool found = CDS->Locate(QStringLiteral("ID"), ID);
    if (query.eof()) {
        if (found)
            CDS->Delete();
    } else {
        if (found)
            CDS->Edit();
        else
            CDS->Append();
        for (int i = 0; i < query.fieldCount(); ++i) {
            const TFbColumn& column = query.field(i);
            // Matched by alias, or by column name when there is none, so the order of the columns
            // does not matter. A column unknown to the table is skipped.
            if (TField* f = CDS->FindField(column.alias.isEmpty() ? column.name : column.alias))
                f->SetAsVariant(query.value(i));
        }
        CDS->Post();
    }
    CDS->EnableControls();
    scope.commit();
    ShowCount();
}

// Tells a closed table from an empty one, so that the hint fits. The closed state must be tested
// first.
bool TContactsForm::CheckHasRows()
{
    if (!ListOpen()) {
        CreateHintW(QStringLiteral("Необходимо сначала открыть таблицу"));
        return false;
    }
    if (CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return false;
    }
    return true;
}

// Prints the rows already in CDS and runs no query of its own. The filter controls go along as
// report variables, read at the moment of printing.
void TContactsForm::ActionPrintExecute()
{
    if (!ListOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    // Gives a name only for a chosen element. Text merely typed into the filter leaves the name
    // variable empty and the id variable 0.
    auto name = [](TkmComboEdit* Edit) {
        TkmRefElement* e = GetElement(Edit, false);
        return e && e->IDInt() != 0 ? e->AsString(QStringLiteral("NAME")) : QString();
    };
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Контакты");
    manager.SetDataSet(CDS);
    manager.SetVariable(QStringLiteral("VAR_ID_MANAGER"), ComboEditID(EditManager));
    manager.SetVariable(QStringLiteral("VAR_NAME_MANAGER"), name(EditManager));
    manager.SetVariable(QStringLiteral("VAR_CHECK_MANAGER"), CheckManager->isChecked());
    manager.SetVariable(QStringLiteral("VAR_CHECK_MANAGER_ORG"), CheckManagerOrg->isChecked());
    manager.SetVariable(QStringLiteral("VAR_ID_CURATOR"), ComboEditID(EditCurator));
    manager.SetVariable(QStringLiteral("VAR_NAME_CURATOR"), name(EditCurator));
    manager.SetVariable(QStringLiteral("VAR_ID_CONTACT_TYPE"), ComboEditID(EditContactType));
    manager.SetVariable(QStringLiteral("VAR_NAME_CONTACT_TYPE"), name(EditContactType));
    manager.SetVariable(QStringLiteral("VAR_ORDER"), EditOrder->currentIndex());
    manager.SetVariable(QStringLiteral("VAR_ORDER_NAME"), EditOrder->currentText());
    manager.SetVariable(QStringLiteral("VAR_STATUS"), EditStatus->currentIndex());
    manager.SetVariable(QStringLiteral("VAR_STATUS_NAME"), EditStatus->currentText());
    const QDate min = OptionalDate(EditMindate), max = OptionalDate(EditMaxDate);
    // An empty date is passed as the number 0, so the report has to test for 0 and not for null.
    manager.SetVariable(QStringLiteral("VAR_MINDATE"), min.isValid() ? QVariant(min) : QVariant(0));
    manager.SetVariable(QStringLiteral("VAR_FIXMINDATE"), CheckFixMindate->isChecked());
    manager.SetVariable(QStringLiteral("VAR_MAXDATE"), max.isValid() ? QVariant(max) : QVariant(0));
    manager.SetVariable(QStringLiteral("VAR_FIXMAXDATE"), CheckFixMaxDate->isChecked());
    manager.Execute(0);
}

// Narrows the list to the client of the current contact, or returns to the general view. The check
// mark has already changed when this runs, so unchecked means that the filter was just switched
// off.
void TContactsForm::ActionFilterOrgExecute()
{
    // Read first, because Open closes the table; with it both views come back to the same contact
    // if it is among their rows.
    const qint64 id = CurrentID();
    if (!ActionFilterOrg->isChecked()) {
        SetComboEditID(EditOrg, 0);
        EditOrg->clear();
        EditStatus->setCurrentIndex(1);
        // Brings back the period that SaveDates stored when the filter was switched on.
        LoadDates();
        Open(id, true);
        return;
    }
    if (!ListOpen() || CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    // Must come before the client's view opens: switching the filter off reads these dates back,
    // and the destructor does not save them while it is on.
    SaveDates();
    SetComboEditID(EditOrg, CurrentValue(QStringLiteral("ID_ORGS")).toLongLong());
    // Index 0 is All, so the client's completed contacts are listed too.
    EditStatus->setCurrentIndex(0);
    Open(id, true);
}

// Leaves this window as it is and shows the client's contacts in a second one, for the same period
// and with any status. Manager, curator and contact type there come from the stored settings, not
// from this window's filters.
void TContactsForm::ActionFilterOrgInNewWindowExecute()
{
    // It gets this window's parent and not this window, so closing this one does not take it
    // along. It deletes itself when closed.
    auto* form = new TContactsForm(parentWidget());
    SetComboEditID(form->EditOrg, CurrentValue(QStringLiteral("ID_ORGS")).toLongLong());
    form->EditStatus->setCurrentIndex(0);
    form->EditMindate->setDate(EditMindate->date());
    form->EditMaxDate->setDate(EditMaxDate->date());
    form->show();
    // Opened only after the filters are set, as Open reads them from the controls. With ID 0 the
    // row is chosen by the sort order.
    form->Open(0, true);
}
