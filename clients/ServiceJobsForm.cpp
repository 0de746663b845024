/*
 * Runs the list window of services, with the templates of the current service in a lower grid. The
 * type edit and three radio buttons form the extra filter: a change starts SearchTimer, and
 * SetFilterMacros turns their state into conditions and parameters of the select. GetFilterString
 * and SetFilterString store and restore the same state as text. Add, update and delete go through
 * handlers that test the edit right. In a dialog a service can be chosen together with one of its
 * templates.
 */
#include "clients/ServiceJobsForm.h"

#include "clients/RanksUnit.h"
#include "clients/ServiceJobTypesUnit.h"
#include "clients/ServiceJobsUnit.h"
#include "core/Exception.h"
#include "dbkit/kmDBDataSet.h"
#include "core/kmStringUtilsLists.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>

namespace {

// Height of the templates pane when no other is stored.
constexpr int templatesDesignHeight = 150;

} // namespace

// The filter widgets are created, and RBAll is checked, before the base FormCreate, so they
// already exist for anything it calls. Steps that rely on the base's own set-up come after it.
void tR7RefServiceJobsForm::FormCreate()
{
    EditServiceJobTypes = new TkmComboEdit(PanelEdits);
    EditServiceJobTypes->setObjectName(QStringLiteral("EditServiceJobTypes"));
    EditServiceJobTypes->setToolTip(QStringLiteral("Фильтр по типу(виду) услуг"));
    // Room for about 20 digits in the current font.
    EditServiceJobTypes->setMinimumWidth(EditServiceJobTypes->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 20);
    RBAll = new QRadioButton(QStringLiteral("Все"), PanelEdits);
    RBIsPersonalNot = new QRadioButton(QStringLiteral("Общие"), PanelEdits);
    RBIsPersonal = new QRadioButton(QStringLiteral("Персональные"), PanelEdits);
    RBAll->setObjectName(QStringLiteral("RBAll"));
    RBIsPersonalNot->setObjectName(QStringLiteral("RBIsPersonalNot"));
    RBIsPersonal->setObjectName(QStringLiteral("RBIsPersonal"));
    // A group of their own keeps these three exclusive among themselves, apart from any other
    // radio button in the panel.
    auto* personalGroup = new QButtonGroup(this);
    for (QRadioButton* rb : {RBAll, RBIsPersonalNot, RBIsPersonal})
        personalGroup->addButton(rb);
    RBAll->setChecked(true);
    if (auto* layout = qobject_cast<QBoxLayout*>(PanelEdits->layout())) {
        layout->addWidget(new QLabel(QStringLiteral("-тип(вид) услуги"), PanelEdits));
        layout->addWidget(EditServiceJobTypes);
        for (QRadioButton* rb : {RBAll, RBIsPersonalNot, RBIsPersonal})
            layout->addWidget(rb);
    }
    for (QRadioButton* rb : {RBAll, RBIsPersonalNot, RBIsPersonal}) {
        rb->setToolTip(QStringLiteral("Фильтр по персонализации"));
        // clicked comes from the user and not from setChecked, so restoring a stored filter does
        // not start a search through the buttons.
        connect(rb, &QRadioButton::clicked, SearchTimer, qOverload<>(&QTimer::start));
    }
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Услуги"));
    // A failure in the steps below is shown as a hint and does not leave FormCreate. The steps
    // after the failing one are then skipped.
    try {
        InitComboEdit<tr7RefElementServiceJobTypes>(EditServiceJobTypes, QString(),
                                                    [this](TkmRefElement*) { SearchTimer->start(); });
        connect(EditServiceJobTypes, &TkmComboEdit::textEdited, SearchTimer, qOverload<>(&QTimer::start));
        ActionRefresh->setEnabled(UserHasAccess(QStringLiteral("REF:SERVICEJOBS")));
        // Drops the triggered connections this form already has. It has to come before the new
        // connects, or it would remove those too, and without it one click could run two handlers.
        for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete})
            disconnect(action, &QAction::triggered, this, nullptr);
        connect(ActionAdd, &QAction::triggered, this, [this] { ActionAddClick(); });
        connect(ActionUpdate, &QAction::triggered, this, [this] { ActionUpdateClick(); });
        connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteClick(); });
        ApplyServiceBookEditRight(this, QStringLiteral("REF:SERVICEJOBS:EDIT"));
        ActionSelectDetail = new QAction(QStringLiteral("Выбрать"), this);
        ActionSelectDetail->setObjectName(QStringLiteral("ActionSelectDetail"));
        // Choosing makes sense when the window was opened as a dialog. There it is also the
        // default action of the menu; otherwise update is.
        ActionSelectDetail->setEnabled(IsDialog());
        connect(ActionSelectDetail, &QAction::triggered, this, [this] { ActionSelectDetailExecute(); });
        auto* popup = new QMenu(GridDetail);
        popup->addActions({ActionAdd, ActionUpdate, ActionDelete, ActionSelectDetail});
        popup->setDefaultAction(IsDialog() ? ActionSelectDetail : ActionUpdate);
        GridDetail->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(GridDetail, &QWidget::customContextMenuRequested, popup,
                [this, popup](const QPoint& p) { popup->popup(GridDetail->mapToGlobal(p)); });
        GridDetail->show();
        const int height = AppIniFile().ReadSplitter(QString::fromLatin1(metaObject()->className()),
                                                     QStringLiteral("splitter1"), templatesDesignHeight, 20, 0);
        // On resizing, the extra height goes to the list, and the templates pane keeps its own.
        Splitter->setStretchFactor(0, 1);
        Splitter->setStretchFactor(1, 0);
        // With a splitter of 600 and a stored height of 150 the panes get 450 and 150. If the
        // splitter is still lower than twice the stored height, both get the same share, so the
        // list is not squeezed out.
        Splitter->setSizes({qMax(Splitter->height() - height, height), height});
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral(" "));
    }
}

// Stores the pane height under the name that FormCreate reads. A collapsed pane has size 0 and is
// stored as 20, so it is visible next time. Exceptions are logged here, because one leaving a
// destructor would end the program.
tR7RefServiceJobsForm::~tR7RefServiceJobsForm()
{
    try {
        if (GridDetail)
            AppIniFile().WriteInteger(QString::fromLatin1(metaObject()->className()), QStringLiteral("splitter1"),
                                      qMax(20, Splitter->sizes().value(1, templatesDesignHeight)));
    } catch (const std::exception& e) {
        qWarning().noquote() << "tR7RefServiceJobsForm: writing the splitter:" << ExceptionMessage(e);
    }
}

TkmRefElementClass tR7RefServiceJobsForm::GetElementClass() { return &tr7RefElementServiceJobs::staticMetaObject; }

// The widgets are tested for null, so a call before they exist gives empty filters.
void tR7RefServiceJobsForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    const qint64 type = EditServiceJobTypes ? GetElement(EditServiceJobTypes)->IDInt() : 0;
    const QString typeText = EditServiceJobTypes ? EditServiceJobTypes->text() : QString();
    // Both type macros are emptied first. Otherwise a condition from the last search would stay
    // when the user goes from a chosen type to typed text or to nothing.
    SetParamMacro(QStringLiteral("JobTypeFilter"), QString());
    SetParamMacro(QStringLiteral("JobTypeNameFilter"), QString());
    // A chosen type is compared by id. Typed text is used when there is no id, and it searches in
    // the type's name.
    if (type != 0) {
        SetParamMacro(QStringLiteral("JobTypeFilter"), QStringLiteral("a.id_service_job_types = :id_service_job_types"));
        SetParam(QStringLiteral("id_service_job_types"), QString::number(type));
    } else if (!typeText.isEmpty()) {
        SetParamMacro(QStringLiteral("JobTypeNameFilter"),
                      QStringLiteral("exists(select id from service_job_types where id = a.id_service_job_types and "
                                     "name containing :name_type)"));
        SetParam(QStringLiteral("name_type"), typeText);
    }
    QString personal;
    if (RBIsPersonal && RBIsPersonal->isChecked())
        personal = QStringLiteral("a.Is_Personal=1");
    else if (RBIsPersonalNot && RBIsPersonalNot->isChecked())
        personal = QStringLiteral("a.is_personal=0");
    // Empty when RBAll is checked, which leaves both kinds of services in the list.
    SetParamMacro(QStringLiteral("IsPersonalFilter"), personal);
}

// Four parts joined by line breaks: the base's string, the type id, the personal choice as 1, 0 or
// 2 for all, and the typed text. SetFilterString reads them by number, so the order must stay the
// same in both.
QString tR7RefServiceJobsForm::GetFilterString()
{
    const QString personal = RBIsPersonal->isChecked() ? QStringLiteral("1")
                             : RBIsPersonalNot->isChecked() ? QStringLiteral("0")
                                                            : QStringLiteral("2");
    return QStringList{Tr7RefForm::GetFilterString(), QString::number(GetElement(EditServiceJobTypes)->IDInt()), personal,
                       EditServiceJobTypes->text()}
        .join(QStringLiteral("\r\n"));
}

void tR7RefServiceJobsForm::SetFilterString(const QString& Value)
{
    Tr7RefForm::SetFilterString(GetSubstring(Value, 1));
    const QString id = GetSubstring(Value, 2);
    // A string without the second part counts as type 0, which clears the choice.
    GetElement(EditServiceJobTypes)->SetID(id.isEmpty() ? QStringLiteral("0") : id);
    // The text is restored just when there is no type id. With an id, the edit is left to its
    // element.
    if (GetElement(EditServiceJobTypes)->IDInt() == 0)
        EditServiceJobTypes->setText(GetSubstring(Value, 4));
    // Anything but 1 or 0, a missing part included, selects RBAll.
    const QString personal = GetSubstring(Value, 3);
    (personal == QStringLiteral("1") ? RBIsPersonal : personal == QStringLiteral("0") ? RBIsPersonalNot : RBAll)
        ->setChecked(true);
}

// The base handler runs first, so the formats set here come on top of its own. The detail handler
// below keeps the same order.
void tR7RefServiceJobsForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    SetFieldsDisplayFormat(DataSet, QStringLiteral("Перс.;; ;"), QStringLiteral("IS_PERSONAL"));
    SetFieldsDisplayFormat(DataSet, QStringLiteral("Откл.;; ;"), QStringLiteral("ISDISABLED"));
    for (const char* f : {"PRICE", "PRICE_MIN", "PERFORMER_PRICE", "PERFORMER_SUMMARY"})
        SetFieldsDisplayFormat(DataSet, QStringLiteral(",0.00;; ;"), QString::fromLatin1(f));
}

void tR7RefServiceJobsForm::TableDetailAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableDetailAfterOpen(DataSet);
    SetFieldsDisplayFormat(DataSet, QStringLiteral("hh:nn"), QStringLiteral("TIME_START;TIME_END"));
    SetFieldsDisplayFormat(DataSet, QStringLiteral("+;; ;"), QStringLiteral("AUTO_JOURNAL"));
}

QString tR7RefServiceJobsForm::CurrentID() const { return RefRowID(Table()); }

// A deleted template reads the list again; an added or changed one the templates of the service.
void tR7RefServiceJobsForm::DetailRowsChanged(QAction* Action)
{
    // After a delete the reread waits for the timer. In the other cases the scroll handler is
    // called directly, as if the current service had just been entered.
    if (Action == ActionDelete)
        SearchTimer->start();
    else
        TableAfterScroll(Table());
}

// The right is tested at the click as well as when the form is set up, so the handler does nothing
// without it even if the action is triggered some other way. Update and delete do the same.
void tR7RefServiceJobsForm::ActionAddClick()
{
    if (UserHasAccess(QStringLiteral("REF:SERVICEJOBS:EDIT")))
        DetailAwareAction(ActionAdd);
}

void tR7RefServiceJobsForm::ActionUpdateClick()
{
    if (UserHasAccess(QStringLiteral("REF:SERVICEJOBS:EDIT")))
        DetailAwareAction(ActionUpdate);
}

void tR7RefServiceJobsForm::ActionDeleteClick()
{
    if (UserHasAccess(QStringLiteral("REF:SERVICEJOBS:EDIT")))
        DetailAwareAction(ActionDelete);
}

// Needs a current service and a current template. If either is absent, the detail id is reset to 0
// and the dialog stays open. Otherwise both ids go to the element before the window closes with
// mrOk, so the caller finds them there.
void tR7RefServiceJobsForm::ActionSelectDetailExecute()
{
    const QString id = CurrentID();
    const QString tmpl = RefRowID(TableDetail());
    if (id.isEmpty() || tmpl.isEmpty()) {
        Element()->SetIDDetail(QStringLiteral("0"));
        return;
    }
    Element()->SetID(id);
    Element()->SetIDDetail(tmpl);
    CloseWithResult(mrOk);
}
