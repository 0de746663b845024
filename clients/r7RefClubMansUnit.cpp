/*
 * Runs the list of clients: a grid with a filter row, a photo panel and buttons that open other
 * windows for the current row. FormCreate builds the controls first, then applies stored widths,
 * rights and scripts to them. Most filter controls restart SearchTimer when changed, and
 * SetFilterMacros turns their state into conditions and parameters of the element's query.
 * GetFilterString and SetFilterString carry the same controls as nine text lines, so the line
 * order must agree in both. TableAfterScroll redraws the photo, and the button handlers take their
 * client from CurrentClientID, where 0 means that there is none.
 */
#include "clients/r7RefClubMansUnit.h"

#include "clients/ClientsControls.h"
#include "clients/ContactsUnit.h"
#include "clients/r7AdvFindClubManUnit.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/r7RefElementManagersUnit.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "core/kmGraphicsPicture.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControlsIni.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefOrgsUnitScripts.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace refClubMans {
namespace {

// An unset date becomes an empty string, so its line in the filter string stays in place and
// readDate turns it back into an invalid date.
QString shortDate(const QDate& Date)
{
    return Date.isValid() ? DateToStr(Date) : QString();
}

// Blank or unreadable text gives an invalid QDate, which the date filters take as "not set".
QDate readDate(const QString& Text)
{
    return Text.trimmed().isEmpty() ? QDate() : StrToDateProtected(Text.trimmed(), QDate());
}

// Reads a combo box index from a filter string. Text that is no number, a negative value or one
// past the end falls back to 0, the "Все" entry: with Count = 3, "2" gives 2, while "3" and ""
// give 0.
int readIndex(const QString& Text, int Count)
{
    bool ok = false;
    const int n = Text.trimmed().toInt(&ok);
    return ok && n >= 0 && n < Count ? n : 0;
}

// One grid column. Field is read as Latin-1 and Title as UTF-8, so only titles may hold Cyrillic;
// an empty Title makes the grid show the field name instead.
struct TClubMansColumn
{
    const char* Field;
    const char* Title;
    bool Centred;
};
// The order here is the order of the columns in the grid. ICQ has an empty title on purpose of the
// fallback in CreateClientControls, so its heading reads "ICQ".
const TClubMansColumn kClubMansColumns[] = {
    {"name", "Наименование (ФИО)", false}, {"barcode", "Карта", false}, {"type_org_text", "Тип членства", false},
    {"telephone", "Телефоны рабочие", false}, {"telephone_mobile", "Телефоны мобильные", false},
    {"telephone_home", "Телефоны домашние", false}, {"sex_name", "Пол", false}, {"email", "e-mail", false},
    {"skype", "Skype", false}, {"ICQ", "", false}, {"BIRTHDAY", "День рождения", false}, {"name_manager", "Менеджер", false},
    {"name_curator", "Куратор", false}, {"comments", "Комментарий", false}, {"ID", "Код", false}, {"address", "Адрес", false},
    {"date_disabled", "Дата активации/ отключения", false}, {"name_org_type", "Тип контрагента", false},
    {"place_work", "Место работы", false}, {"position_work", "Должность", false},
    {"SOURCE_INFO", "Источник информации", false}, {"is_potential", "Потенциальный клиент", true},
    {"isdisabled", "Отключен", true}, {"common_discount", "Общая скидка", false}, {"name_orgs_groups", "Группа", false},
    {"LastName", "Фамилия", false}, {"FirstName", "Имя", false}, {"MiddleName", "Отчество", false},
    {"regdt_created", "Дата/вр. создания", false},
    {"PERCONAL_DATA_USE_ACCEPT_TEXT", "Согласие на обработку персональных данных", true},
};

// The object name is what findChild and style sheets go by; the tool bar is the parent and so owns
// the button.
QToolButton* button(QToolBar* Bar, const QString& Caption, const char* Name)
{
    auto* b = new QToolButton(Bar);
    b->setObjectName(QLatin1String(Name));
    b->setText(Caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Bar->addWidget(b);
    return b;
}

} // namespace
} // namespace refClubMans

// This title stands until FormCreate finds a caption in the database variables.
tR7RefClubMansForm::tR7RefClubMansForm(QObject* Owner) : Tr7RefForm(Owner)
{
    setWindowTitle(QStringLiteral("Покупатели"));
}

// Stores the panel width and the default script for the next FormCreate. The child widgets still
// exist here, because Qt deletes them only after this body has run. Exceptions are caught and
// logged, since one that left a destructor would end the program.
tR7RefClubMansForm::~tR7RefClubMansForm()
{
    // FormDestroy
    try {
        const QString section = QString::fromLatin1(metaObject()->className());
        if (PanelRight)
            AppIniFile().WriteInteger(section, QStringLiteral("SplitterRight"), PanelRight->width());
        // The position counts separators too, as the check in FormCreate does. With no script
        // chosen, the first entry of a menu that has entries is stored, and -1 is stored for an
        // empty menu.
        int index = PMScripts ? int(PMScripts->actions().indexOf(DefaultScript)) : -1;
        if (index < 0 && PMScripts)
            index = PMScripts->actions().isEmpty() ? -1 : 0;
        AppIniFile().WriteInteger(section, QStringLiteral("defaultPMScriptsIndex"), index);
    } catch (const std::exception& e) {
        qWarning().noquote() << "tR7RefClubMansForm: view settings:" << ExceptionMessage(e);
    }
}

TkmRefElementClass tR7RefClubMansForm::GetElementClass()
{
    return &tr7RefElementClubMans::staticMetaObject;
}

// Takes the name from the same meta-object that GetElementClass returns, so the two cannot differ
// after a rename.
QString tR7RefClubMansForm::GetElementClassName()
{
    return QString::fromLatin1(tr7RefElementClubMans::staticMetaObject.className());
}

// Sets up the form in a fixed order: the base class, then the controls, then the settings that
// need those controls. PanelRight, PMScripts and the buttons come from CreateClientControls, so
// nothing below may move above that call.
void tR7RefClubMansForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    try {
        CreateClientControls();
        const QString section = QString::fromLatin1(metaObject()->className());
        TDM* dm = DM;
        if (dm) {
            const QVariant plural = dm->GET_DB_VARS(QStringLiteral("ORGS_IS_OUT_ORGS_NAME_PL"));
            // A variable that is null, missing or blank leaves the title as it was.
            const QString caption = VarIsNull(plural) || !plural.isValid() ? QString() : ::AsString(plural).trimmed();
            if (!caption.isEmpty())
                SetCaption(caption);
        }
        // The floor of 15 matches the photo label's minimum size, so a stored width of 0 cannot
        // make the panel vanish; 200 is used when nothing has been stored.
        const int width = std::max(15, AppIniFile().ReadInteger(section, QStringLiteral("SplitterRight"), 200));
        PanelRight->resize(width, PanelRight->height());
        // Only the first pane stretches, so when the window grows the grid takes the new space and
        // the photo panel keeps its width.
        Splitter->setStretchFactor(0, 1);
        Splitter->setStretchFactor(Splitter->indexOf(PanelRight), 0);
        // Sizes are given by pane index, and panes other than the first and the photo get 0. With
        // a splitter of 1000 and a width of 200 the result is 800 and 200. With a splitter of 640
        // the first pane still asks for 600, and QSplitter scales both down in proportion.
        QList<int> sizes(Splitter->count(), 0);
        sizes[0] = std::max(600, Splitter->width() - width);
        sizes[Splitter->indexOf(PanelRight)] = width;
        Splitter->setSizes(sizes);

        // Rights
        const bool card = UserHasAccess(QStringLiteral("REF:ORGS:CARD"));
        const bool orgsEdit = UserHasAccess(QStringLiteral("REF:ORGS:EDIT"));
        const bool edit = UserHasAccess(QStringLiteral("REF:CLUBMANS:EDIT"));
        // Opening a card needs REF:CLUBMANS:EDIT together with either the card right or the edit
        // right on ORGS. Adding is stricter: the card right alone does not do.
        ActionUpdate->setEnabled((card || orgsEdit) && edit);
        ActionAdd->setEnabled(orgsEdit && edit);
        ActionDelete->setEnabled(UserHasAccess(QStringLiteral("REF:ORGS:DELETE")) &&
                                 UserHasAccess(QStringLiteral("REF:CLUBMANS:DELETE")));
        // These buttons depend on what the program has registered: without the form class or the
        // payment editor there is nothing to open, so the button stays disabled whatever the
        // user's rights are.
        BtnCard->setEnabled(UserHasAccess(QStringLiteral("MONEYS:CARD")) && FindFormClass(QStringLiteral("TMoneyOrgCardForm")));
        BtnPayDoc->setEnabled(UserHasAccess(QStringLiteral("MONEYS:PAY")) && Registered<IInPaymentEditor>());
        BtnContracts->setEnabled(FindFormClass(QStringLiteral("TContractsOutForm")));
        BtnServiceJobs->setEnabled(FindFormClass(QStringLiteral("TServiceJobJournalForm")));
        BtnVisitJournal->setEnabled(FindFormClass(QStringLiteral("TVisitJournalForm")));

        // Scripts
        if (dm) {
            // The menu entries come from the org_scripts section of the shared settings. They
            // share one handler, which learns from the sender which entry was picked.
            const std::unique_ptr<TFbDBIniFile> ini = ClientsSharedIni(*dm);
            AddMenuItemsFromIni(*ini, QStringLiteral("org_scripts"), PMScripts, this,
                                [this](QObject* Sender) { ScriptActionExecute(qobject_cast<QAction*>(Sender)); });
        }
        QList<QAction*> items;
        for (QAction* a : PMScripts->actions())
            if (!a->isSeparator())
                items << a;
        const int defaultIndex = AppIniFile().ReadInteger(section, QStringLiteral("defaultPMScriptsIndex"), -1);
        // The stored index may be out of date if the script list has changed since, so it is
        // tested against the present size and must not land on a separator. Otherwise
        // DefaultScript is left alone and the button opens the menu.
        if (defaultIndex >= 0 && defaultIndex < PMScripts->actions().size() && !PMScripts->actions()[defaultIndex]->isSeparator())
            DefaultScript = PMScripts->actions()[defaultIndex];
        // Separators do not count here, so a menu made up of nothing else leaves the button
        // disabled.
        BtnScripts->setEnabled(!items.isEmpty());

        // A chooser takes the filters its element asks for.
        if (IsDialog() && OwnerElement()->ID().isEmpty() && OwnerElement()->FilterString().contains(QStringLiteral("\r\n")))
            SetFilterString(OwnerElement()->FilterString());
    } catch (const std::exception& e) {
        // A failure skips the remaining steps of the set-up and is shown as a hint, while the form
        // itself still opens.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы"));
    }
}

// Builds the filter row, tool bar, grid columns and photo panel, and connects the signals last.
// FormCreate calls it once, after the base class.
void tR7RefClubMansForm::CreateClientControls()
{
    // Filter panel
    auto* filters = new QWidget(this);
    auto* row = new QHBoxLayout(filters);
    row->setContentsMargins(2, 0, 2, 0);
    EditManager = new TkmComboEdit(filters);
    EditManager->setObjectName(QStringLiteral("EditManager"));
    EditManager->setToolTip(QStringLiteral("Фильтр по менеджеру, указанному в карточке клиента"));
    row->addWidget(new QLabel(QStringLiteral("-менеджер"), filters));
    row->addWidget(EditManager);
    EditFilterBarcode = new QComboBox(filters);
    EditFilterBarcode->setObjectName(QStringLiteral("EditFilterBarcode"));
    // The index has a meaning outside this list: SetFilterMacros tests for 1 and 2, and the filter
    // string stores the number. New entries belong at the end.
    EditFilterBarcode->addItems({QStringLiteral("Все"), QStringLiteral("Есть карта"), QStringLiteral("Нет карты")});
    row->addWidget(new QLabel(QStringLiteral("-наличие карты"), filters));
    row->addWidget(EditFilterBarcode);
    // These editors can hold "no date". Read them through OptionalDate, which gives an invalid
    // QDate for that state, as SetFilterMacros and GetFilterString do.
    EditMinDateCC = CreateOptionalDateEdit(filters, "EditMinDateCC");
    EditMaxDateCC = CreateOptionalDateEdit(filters, "EditMaxDateCC");
    row->addWidget(new QLabel(QStringLiteral("-даты создания"), filters));
    row->addWidget(EditMinDateCC);
    row->addWidget(EditMaxDateCC);
    EditMinDateBirthday = CreateOptionalDateEdit(filters, "EditMinDateBirthday");
    EditMaxDateBirthday = CreateOptionalDateEdit(filters, "EditMaxDateBirthday");
    row->addWidget(new QLabel(QStringLiteral("-день рождения"), filters));
    row->addWidget(EditMinDateBirthday);
    row->addWidget(EditMaxDateBirthday);
    EditFilterPERCONAL_DATA_USE_ACCEPT = new QComboBox(filters);
    EditFilterPERCONAL_DATA_USE_ACCEPT->setObjectName(QStringLiteral("EditFilterPERCONAL_DATA_USE_ACCEPT"));
    // The order is tied to the stored values: SetFilterMacros compares the field with the index
    // minus 1, so "Не указано" stands for 0, "Есть согласие" for 1 and "Отказ" for 2.
    EditFilterPERCONAL_DATA_USE_ACCEPT->addItems(
        {QStringLiteral("Все"), QStringLiteral("Не указано"), QStringLiteral("Есть согласие"), QStringLiteral("Отказ")});
    row->addWidget(new QLabel(QStringLiteral("- согласие на обработку персональных данных"), filters));
    row->addWidget(EditFilterPERCONAL_DATA_USE_ACCEPT);
    row->addStretch();

    // Tool bar of the client's windows
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBarLeft"));
    BtnContacts = refClubMans::button(bar, QStringLiteral("Контакты"), "BtnContacts");
    BtnContracts = refClubMans::button(bar, QStringLiteral("Договоры"), "BtnContracts");
    BtnServiceJobs = refClubMans::button(bar, QStringLiteral("Услуги"), "BtnServiceJobs");
    BtnCard = refClubMans::button(bar, QStringLiteral("Взаиморасчеты"), "BtnCard");
    BtnPayDoc = refClubMans::button(bar, QStringLiteral("Оплата"), "BtnPayDoc");
    BtnVisitJournal = refClubMans::button(bar, QStringLiteral("Посещения"), "BtnVisitJournal");
    BtnAnketa = refClubMans::button(bar, QStringLiteral("Анкета"), "BtnAnketa");
    // In this mode the main part of the button sends clicked, which prints the form, and only the
    // arrow opens the menu with the edit entry.
    BtnAnketa->setPopupMode(QToolButton::MenuButtonPopup);
    auto* anketaMenu = new QMenu(BtnAnketa);
    NEditAnketa = anketaMenu->addAction(QStringLiteral("Редактировать"));
    BtnAnketa->setMenu(anketaMenu);
    BtnScripts = refClubMans::button(bar, QStringLiteral("Скрипты"), "BtnScripts");
    BtnScripts->setPopupMode(QToolButton::MenuButtonPopup);
    PMScripts = new QMenu(BtnScripts);
    BtnScripts->setMenu(PMScripts);

    // Columns that the grid already has are dropped, so the table above alone decides what is
    // shown.
    Grid->Columns().Clear();
    for (const refClubMans::TClubMansColumn& c : refClubMans::kClubMansColumns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(*c.Title ? QString::fromUtf8(c.Title) : QString::fromLatin1(c.Field));
        column->SetWidth(column->FieldName() == QLatin1String("name") ? 220 : 110);
        if (c.Centred)
            column->SetAlignment(taCenter);
    }
    EditManager->setMinimumWidth(160);

    // Photo panel beside the grid
    PanelRight = new QWidget(this);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    auto* photo = new QVBoxLayout(PanelRight);
    photo->setContentsMargins(2, 1, 2, 1);
    ImagePhoto = new QLabel(PanelRight);
    ImagePhoto->setObjectName(QStringLiteral("ImagePhoto"));
    ImagePhoto->setFrameShape(QFrame::Box);
    ImagePhoto->setAlignment(Qt::AlignCenter);
    ImagePhoto->setMinimumSize(15, 15);
    // The label ignores its size hint, which follows the pixmap. Otherwise a large photo would
    // push the panel wider and the splitter could not shrink it again.
    ImagePhoto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The caption is a child of the photo label and belongs to no layout, so it lies over the
    // picture at a fixed place and takes no room from it.
    LabelPhoto = new QLabel(ImagePhoto);
    LabelPhoto->setObjectName(QStringLiteral("LabelPhoto"));
    LabelPhoto->setGeometry(4, 4, 190, 20);
    photo->addWidget(ImagePhoto, 1);
    SetPhotoCaption(QStringLiteral("Нет фото"));

    // The grid's splitter takes the photo panel as its last pane; the filters and the bar go on top.
    Splitter->setOrientation(Qt::Horizontal);
    // The panel goes in as the last pane, and FormCreate finds it again with indexOf, so it does
    // not rely on how many panes the base class has made.
    Splitter->addWidget(PanelRight);
    if (auto* top = qobject_cast<QVBoxLayout*>(layout())) {
        top->insertWidget(0, bar);
        top->insertWidget(1, filters);
    }

    // Picking a manager and typing text both refresh the list. textEdited fires for the user's
    // typing only, so the setText call in SetFilterString does not set it off.
    InitComboEdit<tr7RefElementManagers>(EditManager, QString(), [this](TkmRefElement*) { FilterChanged(); });
    connect(EditManager, &QLineEdit::textEdited, this, [this] { FilterChanged(); });
    // Connected after the lists are filled, because adding the first entries moves the index from
    // -1 to 0 and would already start a search.
    connect(EditFilterBarcode, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
    // The lower creation date takes effect at the next opening.
    for (QDateEdit* d : {EditMaxDateCC, EditMinDateBirthday, EditMaxDateBirthday})
        connect(d, &QDateEdit::dateChanged, this, [this] { FilterChanged(); });
    connect(EditFilterPERCONAL_DATA_USE_ACCEPT, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
    connect(BtnContacts, &QToolButton::clicked, this, &tR7RefClubMansForm::BtnContactsClick);
    connect(BtnContracts, &QToolButton::clicked, this, &tR7RefClubMansForm::BtnContractsClick);
    connect(BtnServiceJobs, &QToolButton::clicked, this, &tR7RefClubMansForm::BtnServiceJobsClick);
    connect(BtnCard, &QToolButton::clicked, this, &tR7RefClubMansForm::BtnCardClick);
    connect(BtnPayDoc, &QToolButton::clicked, this, &tR7RefClubMansForm::BtnPayDocClick);
    connect(BtnVisitJournal, &QToolButton::clicked, this, &tR7RefClubMansForm::BtnVisitJournalClick);
    connect(BtnAnketa, &QToolButton::clicked, this, [this] { BtnAnketaClick(false); });
    connect(NEditAnketa, &QAction::triggered, this, [this] { BtnAnketaClick(true); });
    connect(BtnScripts, &QToolButton::clicked, this, &tR7RefClubMansForm::BtnScriptsClick);

    kmBarCodeScanerReceiver1 = new TkmBarCodeScanerReceiver(this);
    // The code is passed by reference so that the handler can clear it and the receiver sees the
    // change. The receiver is a child of the form, so the captured pointer does not outlive it.
    kmBarCodeScanerReceiver1->OnScannerEvent = [this](QObject* Sender, QString& ScanCode) {
        kmBarCodeScanerReceiver1ScannerEvent(Sender, ScanCode);
    };
    // "Поиск" opens the search over the clients.
    disconnect(ActionAdvSearch, &QAction::triggered, this, nullptr);
    // The form's earlier connections to this action are removed just above, so a click does not
    // run an inherited search as well.
    connect(ActionAdvSearch, &QAction::triggered, this, [] {
        if (TAdvFindClubManForm* f = AdvFindClubManForm())
            f->show();
    });
}

// Calling start on a running timer begins its interval again, so while the user is typing the
// time-out keeps moving back and the list is not queried for each letter.
void tR7RefClubMansForm::FilterChanged()
{
    SearchTimer->start();
}

// Packs the filters into nine lines: the base filter, manager ID, manager text, card index, four
// dates and consent index. Unset values stay as empty lines, because SetFilterString reads by
// position. For manager 57, clients with a card, no dates and "Отказ", the lines after the first
// two are the manager's name, "1", four empty lines and "3".
QString tR7RefClubMansForm::GetFilterString()
{
    const qint64 manager = ComboEditID(EditManager);
    const QStringList lines = {Tr7RefForm::GetFilterString(),
                               manager == 0 ? QString() : QString::number(manager),
                               EditManager->text(),
                               QString::number(EditFilterBarcode->currentIndex()),
                               refClubMans::shortDate(OptionalDate(EditMinDateCC)),
                               refClubMans::shortDate(OptionalDate(EditMaxDateCC)),
                               refClubMans::shortDate(OptionalDate(EditMinDateBirthday)),
                               refClubMans::shortDate(OptionalDate(EditMaxDateBirthday)),
                               QString::number(EditFilterPERCONAL_DATA_USE_ACCEPT->currentIndex())};
    return lines.join(QStringLiteral("\r\n"));
}

// Puts back what GetFilterString packed. A shorter string is padded with empty lines, so plain
// text such as "abc" becomes the base filter and resets the other filters.
void tR7RefClubMansForm::SetFilterString(const QString& Value)
{
    QStringList lines = Value.split(QStringLiteral("\r\n"));
    while (lines.size() < 9)
        lines << QString();
    Tr7RefForm::SetFilterString(lines[0]);
    bool ok = false;
    const qint64 manager = lines[1].trimmed().toLongLong(&ok);
    SetComboEditID(EditManager, ok ? manager : 0);
    // The text is restored only when there is no ID. It is then a typed part of a name, which
    // SetFilterMacros searches for; with an ID the text plays no part in the query.
    if (!ok || manager == 0)
        EditManager->setText(lines[2]);
    EditFilterBarcode->setCurrentIndex(refClubMans::readIndex(lines[3], EditFilterBarcode->count()));
    QDateEdit* dates[] = {EditMinDateCC, EditMaxDateCC, EditMinDateBirthday, EditMaxDateBirthday};
    for (int i = 0; i < 4; ++i)
        SetOptionalDate(dates[i], refClubMans::readDate(lines[4 + i]));
    EditFilterPERCONAL_DATA_USE_ACCEPT->setCurrentIndex(
        lines[8].isEmpty() ? 0 : refClubMans::readIndex(lines[8], EditFilterPERCONAL_DATA_USE_ACCEPT->count()));
}

// Translates the filter controls into macros of the element's query. An unset filter still sends
// an empty macro, which removes a condition left from an earlier search. A parameter is set only
// along with the condition that names it.
void tR7RefClubMansForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    TkmRefElement* e = Element();
    const qint64 manager = ComboEditID(EditManager);
    const QString managerText = EditManager->text().trimmed();
    // A chosen manager is matched by ID. Typed text counts only when no ID is set, and then finds
    // clients whose manager has that text anywhere in the name.
    e->SetParamMacro(QStringLiteral("ManagerFilter"), manager != 0 ? QStringLiteral("a.id_manager = :ID_MANAGER") : QString());
    if (manager != 0)
        e->SetParam(QStringLiteral("ID_MANAGER"), manager);
    const bool byName = manager == 0 && !managerText.isEmpty();
    e->SetParamMacro(QStringLiteral("ManagerNameFilter"),
                     byName ? QStringLiteral("exists(select id from orgs where id = a.id_manager and name containing :name_man)")
                            : QString());
    if (byName)
        e->SetParam(QStringLiteral("name_man"), managerText);
    const int card = EditFilterBarcode->currentIndex();
    e->SetParamMacro(QStringLiteral("HasBarCodeFilter"), card == 1   ? QStringLiteral("a.barcode is not null")
                                                         : card == 2 ? QStringLiteral("a.barcode is null")
                                                                     : QString());
    // Creation time is cut to its day before comparing, so an upper limit of the 5th keeps a
    // client created on the 5th at 17:30. Birthdays are compared as whole dates, year included:
    // limits within 1990 find people born in 1990.
    const struct { QDateEdit* Edit; const char* Macro; const char* Condition; const char* Param; } dates[] = {
        {EditMinDateCC, "MinDateCC", "cast(regdt_created as date)>=:min_dt_cc", "min_dt_cc"},
        {EditMaxDateCC, "maxDateCC", "cast(regdt_created as date)<=:max_dt_cc", "max_dt_cc"},
        {EditMinDateBirthday, "MinDateBirthDay", "birthday>=:min_dt_birthday", "min_dt_birthday"},
        {EditMaxDateBirthday, "maxDateBirthDay", "birthday<=:max_dt_birthday", "max_dt_birthday"}};
    for (const auto& d : dates) {
        const QDate date = OptionalDate(d.Edit);
        e->SetParamMacro(QLatin1String(d.Macro), date.isValid() ? QLatin1String(d.Condition) : QString());
        if (date.isValid())
            e->SetParam(QLatin1String(d.Param), date);
    }
    const int consent = EditFilterPERCONAL_DATA_USE_ACCEPT->currentIndex();
    // Index 0 sets no condition. For the others the number is the index minus 1: "Не указано"
    // gives 0 and, through coalesce, also finds rows where the field is null, while "Отказ" gives
    // 2.
    e->SetParamMacro(QStringLiteral("HasPERCONAL_DATA_USE_ACCEPTFilter"),
                     consent > 0 ? QStringLiteral(" coalesce(a.PERCONAL_DATA_USE_ACCEPT,0) = ") + QString::number(consent - 1)
                                 : QString());
}

void tR7RefClubMansForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    // The format has sections for positive, negative and zero values, so a flag of 1 shows as "V"
    // and 0 as a blank. ISDISABLED is named apart because it has no underscore and the mask IS_*
    // does not cover it.
    SetFieldsDisplayFormat(DataSet, QStringLiteral("V; ; ;"), QStringLiteral("IS_*;ISDISABLED"), false, true);
}

void tR7RefClubMansForm::SetPhotoCaption(const QString& Text)
{
    LabelPhoto->setText(Text);
    LabelPhoto->setToolTip(Text);
}

// Shows the photo of the row just reached. Without a row, an IMAGE field or a value in it, the
// panel is cleared and says "Нет фото".
void tR7RefClubMansForm::TableAfterScroll(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterScroll(DataSet);
    // The table may scroll before CreateClientControls has made the label.
    if (!ImagePhoto)
        return;
    TField* image = DataSet && DataSet->Active() && !DataSet->IsEmpty() ? DataSet->FindField(QStringLiteral("IMAGE")) : nullptr;
    if (!image || image->IsNull()) {
        ImagePhoto->clear();
        SetPhotoCaption(QStringLiteral("Нет фото"));
        return;
    }
    try {
        TField* name = DataSet->FindField(QStringLiteral("IMAGE_FILENAME"));
        TField* packed = DataSet->FindField(QStringLiteral("IMAGE_PACKED_TYPE"));
        // A missing or null packing type counts as 0. Below, only ptZip and ptZLib are passed on
        // and other numbers become ptNone, so the loader never gets a value outside those three.
        const int packedType = packed && !packed->IsNull() ? int(packed->AsVariant().toLongLong()) : 0;
        QImage picture;
        LoadPictureFromBlob(picture, image->AsBytes(), name ? QFileInfo(name->AsString()).suffix() : QString(),
                            TPackType(packedType == ptZip || packedType == ptZLib ? packedType : ptNone));
        // Two pixels are taken off each dimension for the box frame, one on each side. The
        // proportions are kept, so the picture may leave empty strips.
        ImagePhoto->setPixmap(QPixmap::fromImage(
            picture.scaled(ImagePhoto->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        SetPhotoCaption(QString());
    } catch (const std::exception& e) {
        // Without this the previous client's photo would stay beside the new row.
        ImagePhoto->clear();
        SetPhotoCaption(QStringLiteral("Фото не загружено! Ошибка: ") + ExceptionMessage(e));
    }
}

// Gives 0 for a missing, closed or empty table, for a missing ID field and for a null ID, so
// callers need only one test.
qint64 tR7RefClubMansForm::CurrentClientID()
{
    TDataSet* t = Table();
    if (!t || !t->Active() || t->IsEmpty())
        return 0;
    TField* id = t->FindField(QStringLiteral("ID"));
    return id ? id->AsVariant().toLongLong() : 0;
}

// Opens the contacts with this client as filter and both date limits cleared, so that older
// contacts are not cut off. The filters are set before Open, which loads by them.
void tR7RefClubMansForm::BtnContactsClick()
{
    auto* contacts = new TContactsForm(nullptr);
    SetComboEditID(contacts->EditOrg, CurrentClientID());
    contacts->EditStatus->setCurrentIndex(0);
    SetOptionalDate(contacts->EditMindate, QDate());
    SetOptionalDate(contacts->EditMaxDate, QDate());
    contacts->show();
    contacts->Open(0, true);
}

// Opens a journal known only by its class name, so this unit need not include it. SetOrgAlways
// passes the client on even when it is 0; otherwise the journal's own EditOrg is left alone when
// no client is current.
void tR7RefClubMansForm::OpenClientJournal(const char* ClassName, bool SetOrgAlways, bool RefreshFull)
{
    TForm* form = CreateRegisteredForm(QLatin1String(ClassName));
    if (!form)
        return;
    const qint64 id = CurrentClientID();
    if (SetOrgAlways || id != 0)
        if (auto* org = form->findChild<TkmComboEdit*>(QStringLiteral("EditOrg")))
            SetComboEditID(org, id);
    form->show();
    // Open is looked up by name at run time. The argument types must match an invokable
    // Open(qint64, bool) exactly; the compiler does not check this, and on a mismatch the window
    // shows but Open does not run.
    QMetaObject::invokeMethod(form, "Open", Q_ARG(qint64, 0), Q_ARG(bool, RefreshFull));
}

void tR7RefClubMansForm::BtnContractsClick()
{
    OpenClientJournal("TContractsOutForm", true, true);
}

void tR7RefClubMansForm::BtnServiceJobsClick()
{
    OpenClientJournal("TServiceJobJournalForm", true, true);
}

void tR7RefClubMansForm::BtnVisitJournalClick()
{
    // Unlike the two journals above, this one keeps its own client filter when the list has no
    // current row.
    OpenClientJournal("TVisitJournalForm", false, false);
}

void tR7RefClubMansForm::BtnCardClick()
{
    // The right is tested here as well as in FormCreate, so the handler does not depend on the
    // state of the button.
    if (!UserHasAccess(QStringLiteral("MONEYS:CARD"))) {
        CreateHintW(QStringLiteral("Запрещена операция для данной группы пользователей"));
        return;
    }
    if (CurrentClientID() == 0) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    TForm* form = CreateRegisteredForm(QStringLiteral("TMoneyOrgCardForm"));
    if (!form)
        return;
    // The object name here is EditORG, not EditOrg as in the journals; findChild distinguishes
    // case. Open also takes three arguments in this window, which is why OpenClientJournal cannot
    // serve it.
    if (auto* org = form->findChild<TkmComboEdit*>(QStringLiteral("EditORG")))
        SetComboEditID(org, CurrentClientID());
    form->show();
    QMetaObject::invokeMethod(form, "Open", Q_ARG(qint64, 0), Q_ARG(int, -1), Q_ARG(bool, false));
}

void tR7RefClubMansForm::BtnPayDocClick()
{
    if (!UserHasAccess(QStringLiteral("MONEYS:PAY"))) {
        CreateHintW(QStringLiteral("Запрещена операция для данной группы пользователей"));
        return;
    }
    if (CurrentClientID() == 0) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    // Without a registered payment editor the click does nothing.
    if (IInPaymentEditor* editor = Registered<IInPaymentEditor>())
        editor->EditInPayment(0, CurrentClientID());
}

// Prints the client's form or, with Edit, opens its template. The file name in the settings
// decides the way: the suffix FR3 in either case goes to the report manager, anything else is
// treated as a script.
void tR7RefClubMansForm::BtnAnketaClick(bool Edit)
{
    try {
        TDM* dm = DM;
        if (!dm)
            throw Exception(QStringLiteral("Не найден модуль данных"));
        const QString script = TMyDBIniFile(nullptr, *dm->Ini()).GetOrgsAnketaScript().trimmed();
        if (script.isEmpty()) {
            CreateHintW(QStringLiteral("Необходимо указать имя скрипта или печатной формы в настройках программы"));
            return;
        }
        if (QFileInfo(script).suffix().compare(QStringLiteral("FR3"), Qt::CaseInsensitive) == 0) {
            const TWaitCursor wait;
            TRepoManager manager(this);
            manager.SetReportFileName(script);
            // The report receives the client as the variable ID, so templates have to use that
            // name.
            manager.SetVariable(QStringLiteral("ID"), QVariant::fromValue<qint64>(CurrentClientID()));
            manager.Execute(Edit ? 3 : 2);
            return;
        }
        if (Edit) {
            // The script editor is a registered window of the scripting layer.
            if (TForm* editor = CreateRegisteredForm(QStringLiteral("TFastScriptEditorForm"))) {
                // The file is loaded before the window is shown. OpenFile is found by name and
                // needs a QString argument, as Open does in the journals.
                QMetaObject::invokeMethod(editor, "OpenFile", Q_ARG(QString, script));
                editor->show();
            }
            return;
        }
        const TWaitCursor wait;
        OrgsRunAnketaScript(script, CurrentClientID());
    } catch (const EAbort&) {
        // the engine has already shown why
    }
}

// Repeats the last script used, or opens the menu when there is none yet.
void tR7RefClubMansForm::BtnScriptsClick()
{
    if (DefaultScript)
        ScriptActionExecute(DefaultScript);
    else
        BtnScripts->showMenu();
}

void tR7RefClubMansForm::ScriptActionExecute(QAction* Item)
{
    if (!Item)
        return;
    // Remembered before the run, so a script that fails also becomes the default one; the
    // destructor stores its position.
    DefaultScript = Item;
    const TWaitCursor wait;
    try {
        // The menu entry carries the script in its status tip and the caption in its text, so
        // changing the status tip would change what is run.
        OrgsRunScript(Item->statusTip(), CurrentClientID(), Item->text());
    } catch (const EAbort&) {
        // the engine has already shown why
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"));
    }
}

// Finds the scanned card's owner and moves the list to that row. An unknown code leaves ScanCode
// untouched for the receiver; a known one is cleared to mark it as handled.
void tR7RefClubMansForm::kmBarCodeScanerReceiver1ScannerEvent(QObject* Sender, QString& ScanCode)
{
    Q_UNUSED(Sender)
    TDM* dm = DM;
    if (ScanCode.isEmpty() || !dm)
        return;
    const qint64 id = dm->Goods().GetIDByBarcode(ScanCode, TIDType::idtOrg).ID;
    if (id == 0) {
        CreateHintW(QStringLiteral("Штрихкод ") + ScanCode + QStringLiteral(" не опознался в справочнике клиентов"));
        return;
    }
    ScanCode.clear();
    TDataSet* t = Table();
    // Locate looks only through the rows now loaded, so a client hidden by the filters ends in the
    // warning below although the card was recognised.
    if (t && t->Active() && t->Locate(QStringLiteral("ID"), id)) {
        TField* name = t->FindField(QStringLiteral("NAME"));
        CreateHint(QStringLiteral("Найден: ") + (name ? name->AsString() : QString()));
    } else {
        CreateHintW(QStringLiteral("Не найдено клиента с ID = ") + QString::number(id));
    }
}
