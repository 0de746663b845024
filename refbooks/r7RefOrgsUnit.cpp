/*
 * Shows the organisations list on top of the base list form and adds filters, bank accounts,
 * scripts, the questionnaire and the automation menu. FormCreate lets the base build its window
 * first, then adds controls, rights and saved view settings, each step needing the one before. A
 * typed filter restarts SearchTimer, and SetFilterMacros turns the edits into query conditions,
 * while GetFilterString and SetFilterString carry the same edits as text. Commands on Element()
 * first give it the current row's id. TOrgChooser uses its own element of the same class for a
 * modal choice.
 */
#include "refbooks/r7RefOrgsUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmComboEdit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmControlsIni.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/RefBooksReports.h"
#include "refbooks/r7RefElementOrgGroupsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefOrgsUnitDialogs.h"
#include "refbooks/r7RefOrgsUnitScripts.h"
#include "refbooks/r7RefUserGroupsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace r7RefOrgsUnit {
namespace {

bool hasAccess(const QString& Key)
{
    IInterfaceUserProgram* user = nullptr;
    // Without a logged-in user (a tool run) nothing is locked.
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// Without a logged-in user this is false, the opposite of hasAccess: a tool run has the list's
// rights but not the administrator's automation menu.
bool isAdmin()
{
    IInterfaceUserProgram* user = nullptr;
    return FindUserProgramInterface(nullptr, user) && user->IsAdmin();
}

// The shared settings of the data module's connection.
std::unique_ptr<TFbDBIniFile> sharedIni()
{
    // The missing data module is reported as an exception that the form's callers turn into a
    // hint. Each call makes a new settings object, which the caller owns.
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных (r7RefOrgsUnit)"));
    return std::make_unique<TFbDBIniFile>(DM->FibDB(), QStringLiteral("INI"));
}

// The items of the automation menu that open dialogs of other subsystems: enabled once their
// editor (Editor) or window class (FormClass) is registered.
struct TOrgsForeignItem
{
    // Each row fills exactly one of FormClass and Editor; CreateOrgControls tests Editor first and
    // takes a row without it as a window class.
    const char* Caption;
    const char* FormClass;
    const char* Editor;
};
const TOrgsForeignItem kOrgsForeignItems[] = {
    {"Настройка параметров импорта накладных от данного поставщика", nullptr, "EditOrgImportInvoicesParams"},
    {"Параметры экспорта накладных данному контрагенту", nullptr, "EditOrgExportInvoicesParams"},
    {"Настройка параметров экспорта отказов по заявкам данному покупателю", nullptr, "EditOrgExportRefusalParams"},
    {"Параметры взаимодействия с поставщиком по интернет-заказам", "TEPreqOrgParamsForm", nullptr},
};

QHash<QString, TOrgParamsEditor>& paramsEditors()
{
    // A static inside the function is built on first use, so a subsystem may register its editor
    // during static initialisation, whatever the order of the units.
    static QHash<QString, TOrgParamsEditor> editors;
    return editors;
}

} // namespace
} // namespace r7RefOrgsUnit

// ResultOrg is written only when the user has chosen an organisation; on false it keeps the
// caller's value.
bool TOrgChooser::ChooseOrg(const TOrgChooserRequest& Request, qint64& ResultOrg)
{
    // Owns the element, which therefore lives until the return; the chosen id has to be read
    // before that.
    QObject holder;
    auto* orgs = CreateRefElement<tr7RefElementOrgs>(&holder);
    if (!Request.DefaultFilter.isEmpty())
        orgs->AddDefaultSelectFilterActions(Request.DefaultFilter);
    orgs->SetCaptionDialogForm(Request.Caption);
    // Lines are numbered from one here and follow the layout of GetFilterString: 1 is the search
    // text, 6 is the INN. The values reach the window through FilterString at the end of
    // FormCreate.
    orgs->SetFilterStringNum(1, Request.SearchText);
    orgs->SetFilterStringNum(6, Request.INN);
    // Zero means that there is no current organisation, so the chooser opens without a position.
    if (Request.CurrentID != 0)
        orgs->SetIDInt(Request.CurrentID);
    if (!orgs->SelectDialog() || orgs->IDInt() == 0)
        return false;
    ResultOrg = orgs->IDInt();
    return true;
}

tR7RefOrgsForm::tR7RefOrgsForm(QObject* Owner) : Tr7RefForm(Owner)
{
    // The controls are made later, in FormCreate; until then their pointers are null, which is why
    // several methods test them.
    setWindowTitle(QStringLiteral("Организации"));
}

tR7RefOrgsForm::~tR7RefOrgsForm()
{
    // FormDestroy: the accounts grid's height and the default script item.
    try {
        // FormCreate reads the settings under the same class name, so both places must build the
        // section alike. The child widgets still exist here, since Qt deletes them in the base
        // destructors.
        const QString section = QString::fromLatin1(metaObject()->className());
        if (Grid_ACC)
            AppIniFile().WriteInteger(section, QStringLiteral("splitter"), std::max(20, Grid_ACC->height()));
        // The position is saved, not the script's name. With no default script, or one that is not
        // in the menu, indexOf gives -1, which FormCreate reads as no default.
        const int index = PMScripts ? int(PMScripts->actions().indexOf(FDefaultScript)) : -1;
        AppIniFile().WriteInteger(section, QStringLiteral("defaultPMScriptsIndex"), index);
    } catch (const std::exception& e) {
        // An exception that left a destructor would end the program, so a failed save is only
        // logged.
        qWarning().noquote() << "tR7RefOrgsForm: view settings:" << ExceptionMessage(e);
    }
}

// The casts of Element() to tr7RefElementOrgs in this class rely on this choice.
TkmRefElementClass tR7RefOrgsForm::GetElementClass() { return &tr7RefElementOrgs::staticMetaObject; }

void tR7RefOrgsForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    try {
        CreateOrgControls();
        const QString section = QString::fromLatin1(metaObject()->className());
        const int height = std::max(20, AppIniFile().ReadInteger(section, QStringLiteral("splitter"), 150));
        Splitter->setStretchFactor(0, 1);
        Splitter->setStretchFactor(1, 0);
        // The upper list gets the rest of the height but never less than the accounts grid. With a
        // saved height of 150, a splitter of 600 gives 450 and 150, and one of 200 gives 150 and
        // 150.
        Splitter->setSizes({std::max(height, Splitter->height() - height), height});

        // Rights; an action switched off here stays off.
        const bool card = r7RefOrgsUnit::hasAccess(QStringLiteral("REF:ORGS:CARD"));
        const bool edit = r7RefOrgsUnit::hasAccess(QStringLiteral("REF:ORGS:EDIT"));
        // The right to see the card is enough to open it, so change is switched off only when both
        // rights are missing; adding needs the edit right itself.
        if (!card && !edit)
            ActionUpdate->setEnabled(false);
        if (!edit)
            ActionAdd->setEnabled(false);
        if (!r7RefOrgsUnit::hasAccess(QStringLiteral("REF:ORGS:DELETE")))
            ActionDelete->setEnabled(false);
        const bool admin = r7RefOrgsUnit::isAdmin();
        // Items are only switched off here, never on, so an item whose editor or window is not
        // registered stays disabled for an administrator too.
        for (QAction* item : pmAuto->actions()) {
            if (!admin)
                item->setEnabled(false);
        }
        BuildScriptsMenu();
        const int defaultIndex = AppIniFile().ReadInteger(section, QStringLiteral("defaultPMScriptsIndex"), -1);
        // The menu may have become shorter since the index was saved: with 2 items a saved 2 is
        // out of range and leaves no default. This must follow BuildScriptsMenu, which fills the
        // menu.
        if (defaultIndex >= 0 && defaultIndex < PMScripts->actions().size())
            FDefaultScript = PMScripts->actions().at(defaultIndex);
        BtnScripts->setEnabled(!PMScripts->actions().isEmpty() && OrgsScriptsAvailable());
        BtnAnketa->setEnabled(OrgsScriptsAvailable());
        // The glossary button needs both the right and a registered glossary window; otherwise it
        // is hidden as well as disabled.
        const bool glossary =
            r7RefOrgsUnit::hasAccess(QStringLiteral("REF:GLOSSARY")) && FindFormClass(QStringLiteral("TGlossaryForm"));
        BtnGlossary->setEnabled(glossary);
        BtnGlossary->setVisible(glossary);
        connect(BtnGlossary, &QAction::triggered, this, [this] {
            TDataSet* t = Table();
            // With no open table or no rows the glossary gets an empty id instead of a field read
            // from a missing row.
            ShowBookGlossary(QStringLiteral("gtOrg"), t && t->Active() && !t->IsEmpty()
                                                          ? t->FieldByName(QStringLiteral("ID"))->AsString()
                                                          : QString());
        });
        Grid_ACC->Saver()->SetThVariant(QStringLiteral("org_account"));
        // A chooser takes the filters its element asks for (head organisation, group, INN).
        if (IsDialog() && OwnerElement()->FilterString().contains(QStringLiteral("\r\n")))
            SetFilterString(OwnerElement()->FilterString());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы"));
    }
}

void tR7RefOrgsForm::CreateOrgControls()
{
    // A second row under the tool bar: the filters and the organisations' own buttons.
    auto* row = new QHBoxLayout;
    EditParentOrg = new TkmComboEdit(this);
    EditParentOrg->setObjectName(QStringLiteral("EditParentOrg"));
    EditOrgGroups = new TkmComboEdit(this);
    EditOrgGroups->setObjectName(QStringLiteral("EditOrgGroups"));
    EditINN = new QLineEdit(this);
    EditINN->setObjectName(QStringLiteral("EditINN"));
    EditINN->setMaximumWidth(140);
    row->addWidget(new QLabel(QStringLiteral("Головное предприятие:"), this));
    row->addWidget(EditParentOrg, 2);
    row->addWidget(new QLabel(QStringLiteral("Группа:"), this));
    row->addWidget(EditOrgGroups, 1);
    row->addWidget(new QLabel(QStringLiteral("ИНН:"), this));
    row->addWidget(EditINN);
    if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
        main->insertLayout(1, row);
    // Choosing an element restarts the same timer as typing does, so both kinds of filter change
    // take one path to the new query.
    const auto restart = [this](TkmRefElement*) { SearchTimer->start(); };
    InitComboEdit<tr7RefElementOrgs>(EditParentOrg, QStringLiteral("FilterIsParentOrg"), restart);
    InitComboEdit<tr7RefElementOrgGroups>(EditOrgGroups, QString(), restart);
    // textEdited fires for the user's typing and not for setText, so text restored by
    // SetFilterString does not start the timer through this connection. Each key restarts the
    // timer, which joins quick typing into one search.
    for (QLineEdit* typed : {static_cast<QLineEdit*>(EditParentOrg), static_cast<QLineEdit*>(EditOrgGroups), EditINN})
        connect(typed, &QLineEdit::textEdited, SearchTimer, qOverload<>(&QTimer::start));

    // The accounts grid.
    Grid_ACC = GridDetail;
    // Bold marks the default account: the detail row's id is compared with ID_ACCOUNT_DEFAULT of
    // the current organisation. An empty account id is ruled out first, or it would match an
    // organisation without a default.
    Grid_ACC->OnGetCellParams = [this](QObject*, TField*, TGridFont& AFont, TColor&, bool) {
        TField* def = Table() && Table()->Active() ? Table()->FindField(QStringLiteral("ID_ACCOUNT_DEFAULT")) : nullptr;
        const QString account = RefRowID(TableDetail());
        if (def && !account.isEmpty() && def->AsString() == account)
            AFont.Bold = true;
    };
    PopupACC = new QMenu(this);
    auto* accAdd = PopupACC->addAction(QStringLiteral("Добавить"));
    auto* accEdit = PopupACC->addAction(QStringLiteral("Изменить"));
    ActionSetDefaultACC = PopupACC->addAction(QStringLiteral("Сделать счет используемым по-умолчанию"));
    auto* accDelete = PopupACC->addAction(QStringLiteral("Удалить"));
    Grid_ACC->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid_ACC, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupACC->popup(Grid_ACC->viewport()->mapToGlobal(p)); });
    connect(accAdd, &QAction::triggered, this, [this] {
        // The focus goes to the grid first because AccountAction decides by focus; without it the
        // command would act on the organisation.
        Grid_ACC->setFocus();
        AccountAction(ActionAdd);
    });
    connect(accEdit, &QAction::triggered, this, [this] {
        Grid_ACC->setFocus();
        AccountAction(ActionUpdate);
    });
    connect(accDelete, &QAction::triggered, this, [this] {
        Grid_ACC->setFocus();
        AccountAction(ActionDelete);
    });
    connect(ActionSetDefaultACC, &QAction::triggered, this, [this] { ActionSetDefaultACCExecute(); });
    // Add, change and delete look where the focus is.
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
        // Removes the connections of this action that have the form as receiver, so that a command
        // inherited from the base does not run beside AccountAction.
        disconnect(action, &QAction::triggered, this, nullptr);
        connect(action, &QAction::triggered, this, [this, action] { AccountAction(action); });
    }

    // Tool buttons.
    BtnAuto = new QToolButton(this);
    BtnAuto->setText(QStringLiteral("Автомат."));
    BtnAuto->setPopupMode(QToolButton::InstantPopup);
    pmAuto = new QMenu(BtnAuto);
    // Wraps a command of the menu: the organisation is checked at the click, not when the menu is
    // built, and an exception from Run, including a failed Save, becomes a hint instead of leaving
    // the Qt slot.
    const auto addOwn = [this](const QString& Caption, const std::function<void()>& Run) {
        QAction* action = pmAuto->addAction(Caption);
        connect(action, &QAction::triggered, this, [this, Run] {
            if (CurrentOrgID() == 0) {
                CreateHintW(QStringLiteral("Таблица не активна или пуста"));
                return;
            }
            try {
                Run();
            } catch (const std::exception& e) {
                CreateHintE(ExceptionMessage(e));
            }
        });
        return action;
    };
    for (const r7RefOrgsUnit::TOrgsForeignItem& item : r7RefOrgsUnit::kOrgsForeignItems) {
        const QString caption = QString::fromUtf8(item.Caption);
        if (item.Editor) {
            const QString editor = QString::fromLatin1(item.Editor);
            QAction* action = addOwn(caption, [this, editor] {
                // An unregistered name gives an empty function, which is tested before the call.
                if (const TOrgParamsEditor edit = r7RefOrgsUnit::paramsEditors().value(editor))
                    edit(this, CurrentOrgID());
            });
            action->setObjectName(editor);
            // The state is taken once, while the window is being created, so an editor has to be
            // registered before that to be enabled here.
            action->setEnabled(OrgParamsEditorRegistered(editor));
            continue;
        }
        QAction* action = pmAuto->addAction(caption);
        const QString formClass = QString::fromLatin1(item.FormClass);
        action->setEnabled(FindFormClass(formClass) != nullptr);
        connect(action, &QAction::triggered, this, [this, formClass] {
            if (TForm* form = CreateRegisteredForm(formClass, this)) {
                // The window learns the organisation through IInterfaceID; one without this
                // interface is still shown, but gets no id.
                if (auto* open = qobject_cast<IInterfaceID*>(form))
                    open->SetActiveID(CurrentOrgID());
                form->show();
            }
        });
    }
    addOwn(QStringLiteral("Параметры экспорта заявки данному поставщику"), [this] {
        // The dialog works on the shared element, so the element must point at the current row
        // before the form is made. Save runs only after the user accepts.
        Element()->SetIDInt(CurrentOrgID());
        TOrgsExportPreqForm form(*static_cast<tr7RefElementOrgs*>(Element()), this);
        if (ShowModal(&form) == QDialog::Accepted)
            form.Save();
    });
    addOwn(QStringLiteral("Ограничения отгрузки данному контрагенту"), [this] {
        TOrgsShippingForm form(TOrgsShippingForm::TKind::Organisation, CurrentOrgID(), this);
        if (ShowModal(&form) == QDialog::Accepted)
            form.Save();
    });
    // Uses the same dialog as the item above; only the kind differs, and the current row's id is
    // then taken as the source of finance.
    addOwn(QStringLiteral("Ограничения отгрузки для данного источника финансирования"), [this] {
        TOrgsShippingForm form(TOrgsShippingForm::TKind::SourceFinance, CurrentOrgID(), this);
        if (ShowModal(&form) == QDialog::Accepted)
            form.Save();
    });
    addOwn(QStringLiteral("Параметры пакетной печати для данного контрагента"), [this] { PrintPackClick(); });
    BtnAuto->setMenu(pmAuto);
    row->addWidget(BtnAuto);

    BtnScripts = new QToolButton(this);
    BtnScripts->setText(QStringLiteral("Скрипты"));
    // With this mode the button itself runs the default script and its arrow opens the menu,
    // whereas the automation button opens its menu at once.
    BtnScripts->setPopupMode(QToolButton::MenuButtonPopup);
    PMScripts = new QMenu(BtnScripts);
    BtnScripts->setMenu(PMScripts);
    connect(BtnScripts, &QToolButton::clicked, this, [this] { BtnScriptsClick(); });
    row->addWidget(BtnScripts);

    BtnAnketa = new QToolButton(this);
    BtnAnketa->setText(QStringLiteral("Анкета"));
    BtnAnketa->setPopupMode(QToolButton::MenuButtonPopup);
    auto* anketaMenu = new QMenu(BtnAnketa);
    NEditAnketa = anketaMenu->addAction(QStringLiteral("Редактировать"));
    BtnAnketa->setMenu(anketaMenu);
    connect(BtnAnketa, &QToolButton::clicked, this, [this] { BtnAnketaClick(false); });
    connect(NEditAnketa, &QAction::triggered, this, [this] { BtnAnketaClick(true); });
    NEditAnketa->setEnabled(false);
    row->addWidget(BtnAnketa);
}

void tR7RefOrgsForm::BuildScriptsMenu()
{
    PMScripts->clear();
    const std::unique_ptr<TFbDBIniFile> ini = r7RefOrgsUnit::sharedIni();
    AddMenuItemsFromIni(*ini, QStringLiteral("org_scripts"), PMScripts, this,
                        [this](QObject* Sender) { RunScriptItem(qobject_cast<QAction*>(Sender)); });
    // The separator that leads the items is no script.
    for (QAction* a : PMScripts->actions()) {
        // actions() returns a copy of the list, so removing an item does not disturb the loop. The
        // removal also keeps separators out of the saved default index and out of the test for an
        // empty menu.
        if (a->isSeparator())
            PMScripts->removeAction(a);
    }
}

void tR7RefOrgsForm::RunScriptItem(QAction* Item)
{
    if (!Item)
        return;
    // The item becomes the default before the organisation is checked, so a choice made on an
    // empty list is still remembered for the next click of the button.
    FDefaultScript = Item;
    if (CurrentOrgID() == 0)
        return;
    const TWaitCursor wait;
    try {
        // The menu item carries its script in the status tip; its visible text goes along as the
        // third argument.
        OrgsRunScript(Item->statusTip(), CurrentOrgID(), Item->text());
    } catch (const EAbort&) {
        // the engine has already shown why
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefOrgsForm::BtnScriptsClick()
{
    if (FDefaultScript)
        RunScriptItem(FDefaultScript);
    else
        BtnScripts->showMenu();
}

// The configured file's extension picks the way: .FR3 in any letter case goes to the report
// service, anything else to the script engine. Edit opens the designer or the script editor
// instead of running the file.
void tR7RefOrgsForm::BtnAnketaClick(bool Edit)
{
    try {
        if (!DM)
            throw Exception(QStringLiteral("Не найден модуль данных (r7RefOrgsUnit)"));
        const QString script = TMyDBIniFile(nullptr, *DM->Ini()).GetOrgsAnketaScript().trimmed();
        if (script.isEmpty()) {
            CreateHintW(QStringLiteral("Необходимо настроить скрипты  работы с анкетой, обратитесь в техподдержку"));
            return;
        }
        if (script.endsWith(QStringLiteral(".FR3"), Qt::CaseInsensitive)) {
            // The report service is optional and looked up by its interface, so its absence gives
            // a hint that names the file.
            IRefBooksReports* reports = Registered<IRefBooksReports>();
            if (!reports) {
                CreateHintW(QStringLiteral("Отчёты в этой сборке программы недоступны: ") + script);
                return;
            }
            TRefBookReport report;
            report.ReportFileName = script;
            report.Variables = {{QStringLiteral("ID"), QVariant::fromValue<qint64>(CurrentOrgID())}};
            report.Mode = Edit ? TRefBookReportMode::Design : TRefBookReportMode::Preview;
            reports->ExecuteReport(this, report);
            return;
        }
        if (Edit) {
            // The script editor is a registered window of the scripting layer.
            if (TForm* editor = CreateRegisteredForm(QStringLiteral("TFastScriptEditorForm"))) {
                // The call goes by method name, so this unit needs no header of the editor;
                // OpenFile has to be invokable with one QString.
                QMetaObject::invokeMethod(editor, "OpenFile", Q_ARG(QString, script));
                editor->show();
            }
            return;
        }
        OrgsRunAnketaScript(script, CurrentOrgID());
    } catch (const EAbort&) {
        // the engine has already shown why
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefOrgsForm::PrintPackClick()
{
    Element()->SetIDInt(CurrentOrgID());
    TOrgsPrintPackForm form(*static_cast<tr7RefElementOrgs*>(Element()), this);
    if (ShowModal(&form) == QDialog::Accepted)
        form.Save();
}

void RegisterOrgParamsEditor(const QString& Name, TOrgParamsEditor Editor)
{
    // A second registration under the same name replaces the first.
    r7RefOrgsUnit::paramsEditors().insert(Name, std::move(Editor));
}

bool OrgParamsEditorRegistered(const QString& Name)
{
    return r7RefOrgsUnit::paramsEditors().contains(Name);
}

// An id that is empty or not a number converts to 0, which the commands here treat as no
// organisation.
qint64 tR7RefOrgsForm::CurrentOrgID() const { return RefRowID(Table()).toLongLong(); }

bool tR7RefOrgsForm::AccountsFocused() const
{
    // The form's own focusWidget is used, which Qt keeps even while another window is active. A
    // child of the grid, such as a cell editor, counts as the grid.
    QWidget* focus = focusWidget();
    return Grid_ACC && focus && (focus == Grid_ACC || Grid_ACC->isAncestorOf(focus));
}

// Serves the tool bar actions and the accounts' popup menu. Outside the accounts grid it passes
// the command on to the base's handlers for organisations.
void tR7RefOrgsForm::AccountAction(QAction* Action)
{
    if (!AccountsFocused()) {
        if (Action == ActionAdd)
            ActionAddExecute();
        else if (Action == ActionUpdate)
            ActionUpdateExecute();
        else
            ActionDeleteExecute();
        return;
    }
    const qint64 org = CurrentOrgID();
    // The popup items call this directly, so the action's enabled state is checked here; otherwise
    // they would get round the rights set in FormCreate.
    if (org == 0 || !Action->isEnabled())
        return;
    try {
        const QString account = RefRowID(TableDetail());
        // The element needs the owning organisation before any work on its accounts.
        Element()->SetIDInt(org);
        // Change on an empty accounts grid adds an account, after the detail values have been
        // cleared. Delete without an account does nothing.
        if (Action == ActionAdd || (Action == ActionUpdate && account.isEmpty())) {
            Element()->ClearValuesDetail();
            Element()->InsertDialogdetail();
        } else if (Action == ActionUpdate) {
            Element()->SetIDDetail(account);
            Element()->UpdateDialogDetail();
        } else if (!account.isEmpty()) {
            Element()->DeleteDetail(account);
            // Reloads the list through the usual delayed search after the deletion.
            SearchTimer->start();
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void tR7RefOrgsForm::ActionSetDefaultACCExecute()
{
    const QString account = RefRowID(TableDetail());
    if (CurrentOrgID() == 0 || account.isEmpty())
        return;
    try {
        Element()->SetIDInt(CurrentOrgID());
        static_cast<tr7RefElementOrgs*>(Element())->SetDefault_ACC(account);
        // The bold font is chosen while cells are painted, so the grid has to be repainted.
        Grid_ACC->viewport()->update();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

QString tR7RefOrgsForm::GetFilterString()
{
    // An edit without a chosen element writes 0 as its id, and its text is kept apart. Head
    // organisation 15, no group and INN 77 give the lines: search text, 15, 0, head text, group
    // text, 77.
    TkmRefElement* parent = EditParentOrg ? GetElement(EditParentOrg, false) : nullptr;
    TkmRefElement* group = EditOrgGroups ? GetElement(EditOrgGroups, false) : nullptr;
    const QStringList lines = {
        Tr7RefForm::GetFilterString(),
        parent ? QString::number(parent->IDInt()) : QStringLiteral("0"),
        group ? QString::number(group->IDInt()) : QStringLiteral("0"),
        EditParentOrg ? EditParentOrg->text() : QString(),
        EditOrgGroups ? EditOrgGroups->text() : QString(),
        EditINN ? EditINN->text().trimmed() : QString(),
    };
    return lines.join(QStringLiteral("\r\n"));
}

void tR7RefOrgsForm::SetFilterString(const QString& Value)
{
    // Lines that the value lacks leave their edits as they are.
    const QStringList lines = Value.split(QStringLiteral("\r\n"));
    const auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    Tr7RefForm::SetFilterString(line(0));
    // A value of one line is a plain search text and leaves the other filters alone.
    if (lines.size() < 2)
        return;
    const auto restore = [](TkmComboEdit* Edit, const QString& ID, const QString& Text) {
        if (!Edit)
            return;
        TkmRefElement* e = GetElement(Edit, false);
        const qint64 id = ID.trimmed().toLongLong();
        // A nonzero id wins and the saved text is ignored. With 0 the earlier choice is cleared
        // first, since SetFilterMacros would prefer it to the text, and the typed text is set
        // last.
        if (e && id != 0) {
            e->SetIDInt(id);
            return;
        }
        if (e && !e->ID().isEmpty())
            e->SetID(QString());
        Edit->setText(Text);
    };
    restore(EditParentOrg, line(1), line(3));
    restore(EditOrgGroups, line(2), line(4));
    if (EditINN && lines.size() > 5)
        EditINN->setText(line(5));
}

void tR7RefOrgsForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    TkmRefElement* e = Element();
    // A chosen element filters by exact id; otherwise typed text filters by part of the name; with
    // neither, the macro is emptied so that an earlier condition does not stay in the query. Head
    // organisation 15 gives a.id_parent_org = 15, while typed text searches the parents' names.
    const auto comboFilter = [e](TkmComboEdit* Edit, const QString& Macro, const QString& ByID, const QString& IDParam,
                                 const QString& ByName, const QString& NameParam) {
        TkmRefElement* chosen = Edit ? GetElement(Edit, false) : nullptr;
        const QString text = Edit ? Edit->text() : QString();
        if (chosen && chosen->IDInt() != 0) {
            e->SetParamMacro(Macro, ByID);
            e->SetParam(IDParam, chosen->IDInt());
        } else if (!text.isEmpty()) {
            e->SetParamMacro(Macro, ByName);
            // The text travels as a parameter, so quotes in it cannot break the SQL.
            e->SetParam(NameParam, text);
        } else {
            e->SetParamMacro(Macro, QString());
        }
    };
    comboFilter(EditParentOrg, QStringLiteral("parent_org_filter"), QStringLiteral("(a.id_parent_org = :id_parent_org)"),
                QStringLiteral("id_parent_org"),
                QStringLiteral(" exists(select id from orgs where id =a.id_parent_org and name containing :nm_parent)"),
                QStringLiteral("nm_parent"));
    comboFilter(EditOrgGroups, QStringLiteral("org_groups_filter"), QStringLiteral("(a.id_orgs_groups = :id_orgs_groups)"),
                QStringLiteral("id_orgs_groups"),
                QStringLiteral(" exists(select id from orgs_groups where id = a.id_orgs_groups and name containing :nm_org_group)"),
                QStringLiteral("nm_org_group"));
    const QString inn = EditINN ? EditINN->text().trimmed() : QString();
    // Part of an INN is enough, since containing matches anywhere in the value; spaces around the
    // typed text are dropped.
    if (!inn.isEmpty()) {
        e->SetParamMacro(QStringLiteral("inn_filter"), QStringLiteral("a.inn containing :inn_f"));
        e->SetParam(QStringLiteral("INN_F"), inn);
    } else {
        e->SetParamMacro(QStringLiteral("inn_filter"), QString());
    }
}

void tR7RefOrgsForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    if (!DM)
        return;
    for (const TableFieldREC& f : DM->GetFields(QStringLiteral("ORGS"))) {
        // Flag columns are found by their TBOOL source in the table's description, so a new flag
        // needs no change here. The query may lack a column of the table, hence the test by
        // FindField.
        if (f.Source.compare(QStringLiteral("TBOOL"), Qt::CaseInsensitive) != 0)
            continue;
        if (DataSet->FindField(f.FieldName))
            ShowFlagColumn(DataSet, f.FieldName);
    }
    // Long texts would push the other columns out of sight; the main columns get captions; the
    // roles that no card edits and the system columns are hidden.
    static const QList<QPair<QString, QString>> captions = {
        {QStringLiteral("ID"), QStringLiteral("Код")},
        {QStringLiteral("NAME"), QStringLiteral("Наименование")},
        {QStringLiteral("NAME_ORG_TYPE"), QStringLiteral("Тип")},
        {QStringLiteral("INN"), QStringLiteral("ИНН")},
        {QStringLiteral("KPP"), QStringLiteral("КПП")},
        {QStringLiteral("NAME_ORG_PARENT"), QStringLiteral("Головное предприятие")},
        {QStringLiteral("NAME_ORGS_GROUPS"), QStringLiteral("Группа")},
        {QStringLiteral("NAME_CITY"), QStringLiteral("Город")},
        {QStringLiteral("TELEPHONE"), QStringLiteral("Телефон")},
        {QStringLiteral("MAIN_NDS_TYPE"), QStringLiteral("НДС")},
    };
    static const QStringList hidden = {QStringLiteral("IS_SUPPLIER"), QStringLiteral("IS_CLIENT"),
                                       QStringLiteral("IS_PRODUCER"), QStringLiteral("ID_DB_USERS"),
                                       QStringLiteral("STID"), QStringLiteral("SID")};
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields(i);
        if (f->DisplayWidth() > 30)
            f->SetDisplayWidth(30);
        // Runs after the flag columns are set up, so a role such as IS_SUPPLIER ends up hidden
        // even if it is a flag.
        if (hidden.contains(f->FieldName(), Qt::CaseInsensitive))
            f->SetVisible(false);
    }
    for (const auto& [name, caption] : captions) {
        if (TField* f = DataSet->FindField(name))
            f->SetDisplayLabel(caption);
    }
    if (TField* nds = DataSet->FindField(QStringLiteral("MAIN_NDS_TYPE"))) {
        nds->OnGetText = [](TField* Sender, QString& Text, bool) {
            static const QStringList names = {QString(), QStringLiteral("С НДС"), QStringLiteral("Без НДС")};
            // Null becomes -1 and shows as blank, as do 0 and values outside the list; 1 shows "С
            // НДС" and 2 shows "Без НДС".
            const int v = Sender->IsNull() ? -1 : Sender->AsVariant().toInt();
            Text = v >= 0 && v < names.size() ? names[v] : QString();
        };
    }
}

void tR7RefOrgsForm::TableDetailAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableDetailAfterOpen(DataSet);
    static const QList<QPair<QString, QString>> shown = {
        {QStringLiteral("ACCOUNT"), QStringLiteral("Счет")},
        {QStringLiteral("NAME_BANK"), QStringLiteral("Банк")},
        {QStringLiteral("CORR_ACCOUNT"), QStringLiteral("Корр. счет")},
        {QStringLiteral("NAME_BANK_CITY"), QStringLiteral("В городе")},
    };
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields(i);
        auto it = std::find_if(shown.begin(), shown.end(),
                               [&](const auto& s) { return s.first.compare(f->FieldName(), Qt::CaseInsensitive) == 0; });
        // Only the listed columns are visible, so a field added to the accounts query stays hidden
        // until it gets a caption above.
        f->SetVisible(it != shown.end());
        if (it != shown.end())
            f->SetDisplayLabel(it->second);
        if (f->DisplayWidth() > 25)
            f->SetDisplayWidth(25);
    }
}
