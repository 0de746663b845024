/*
 * Implements the book of organisation codes: the element that loads and stores a row, the form
 * that edits it and the window that lists the rows. The element and the edit form exchange values
 * through OnGetValues and OnSetValues, while the list window narrows its query by the
 * organisations chosen in its two pickers. All of them share one convention: an organisation that
 * is not chosen is id 0 in the code and NULL in the table. The picker helpers and codeOrNull
 * translate between the two, so new code should go through them.
 */
#include "import/OrgsCodesUnit.h"

#include "core/Variants.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace orgsCodesUnit {
namespace {

// Builds an organisation picker for both the edit form and the list window. OnSetID is optional:
// the edit form passes none, the list window uses it to refresh its rows.
TkmComboEdit* picker(QWidget* Parent, const char* Name, const TRefNotifyEvent& OnSetID = {})
{
    auto* edit = new TkmComboEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    InitComboEdit<tr7RefElementOrgs>(edit, QString(), OnSetID);
    edit->SetDirectInput(false);
    // The minimum width is 24 digits in the widget's own font, so it grows with the font size.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
    return edit;
}

// Id 0 is passed on as an empty string rather than "0", so the picker ends up with no organisation
// instead of looking for one numbered 0. Nothing happens when the picker has no element.
void setPickerID(TkmComboEdit* Edit, qint64 ID)
{
    if (TkmRefElement* e = GetElement(Edit, false))
        e->SetID(ID == 0 ? QString() : QString::number(ID));
}

// Keeps 0 out of the table, where a missing organisation is NULL: 0 becomes NULL and 12 stays 12.
QVariant codeOrNull(qint64 ID) { return ID == 0 ? VarNull() : QVariant(ID); }

} // namespace
} // namespace orgsCodesUnit

qint64 OrgCodesPickerID(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    // A picker without an element counts as "not chosen", the same as id 0.
    return e ? e->IDInt() : 0;
}

bool CreateOrgCodeTemplate(qint64 ID_ORG_EXTERNAL, qint64 ID_ORG_INTERNAL, const QString& Code)
{
    QObject owner;
    auto* element = CreateRefElement<tr7RefElementOrgCodes>(&owner);
    // Old values are cleared before the three known ones are set, so the dialog opens with just
    // these filled in; OnGetValues carries them to the form.
    element->ClearValues();
    element->SetValue(QStringLiteral("ID_ORGS_EXTERNAL"), orgsCodesUnit::codeOrNull(ID_ORG_EXTERNAL));
    element->SetValue(QStringLiteral("ID_ORGS_INTERNAL"), orgsCodesUnit::codeOrNull(ID_ORG_INTERNAL));
    element->SetValue(QStringLiteral("CODE"), Code);
    return element->InsertDialog();
}

// ---- The element ---------------------------------------------------------------------------------

QString tr7RefElementOrgCodes::SQLText()
{
    // The joins are left joins because either organisation may be NULL, and an inner join would
    // drop such rows. A row without our organisation shows '{Общий}' as its name, while its
    // address and tax columns stay NULL. The orgs table is joined three times: b is our
    // organisation, c the partner and b1 the parent of b. TableAfterOpen finds the columns by
    // these aliases, so rename them in both places.
    return QStringLiteral(
        "select a.*,coalesce(b.name,'{Общий}') as name_orgs_internal,c.Name as name_orgs_external,"
        "b.address as address_orgs_internal,b.inn as inn_orgs_internal,b.kpp as kpp_orgs_internal,"
        "b1.inn as inn_parent_org_internal,b1.kpp as kpp_parent_org_internal,b1.name as name_parent_org_internal "
        "from orgs_codes a "
        "left join orgs b on a.id_orgs_internal = b.id "
        "left join orgs c on a.id_orgs_external = c.id "
        "left join orgs b1 on b1.id = b.id_parent_org");
}

QStringList tr7RefElementOrgCodes::GetOrderFieldArr()
{
    // The name is sorted through upper, so letter case does not matter. The sort uses b.name
    // itself and not the '{Общий}' substitute, so common codes are ordered as NULLs.
    return {QStringLiteral("Наименование = upper(b.name)"), QStringLiteral("ID = a.ID")};
}

TRefEditFormClass tr7RefElementOrgCodes::GetEditFormClass() { return RefEditFormClass<TEditOrgCodesForm>(); }

TRefSelectFormClass tr7RefElementOrgCodes::GetSelectFormClass() { return RefSelectFormClass<Tr7RefOrgCodesForm>(); }

// Fills the form from the row. A NULL organisation converts to 0, which the setters show as an
// empty picker, and a NULL IS_DEFAULT leaves the box unchecked.
void tr7RefElementOrgCodes::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditOrgCodesForm*>(Form);
    f->SetOrgInternal(GetValue(QStringLiteral("ID_ORGS_INTERNAL")).toLongLong());
    f->SetOrgExternal(GetValue(QStringLiteral("ID_ORGS_EXTERNAL")).toLongLong());
    f->EditCode->setText(AsString(QStringLiteral("CODE")));
    // The input limit comes from the CODE column of the table, so it follows the column's size
    // without a number kept here.
    SetColumnMaxLength(f->EditCode, TableName(), QStringLiteral("CODE"));
    f->CheckIsDefault->setChecked(GetValue(QStringLiteral("IS_DEFAULT")).toInt() == 1);
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

// The reverse of OnGetValues: an empty picker is written as NULL, and the check box as 1 or 0. A
// field added to one of the two methods is needed in the other as well.
void tr7RefElementOrgCodes::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditOrgCodesForm*>(Form);
    SetValue(QStringLiteral("ID_ORGS_INTERNAL"), orgsCodesUnit::codeOrNull(f->OrgInternal()));
    SetValue(QStringLiteral("ID_ORGS_EXTERNAL"), orgsCodesUnit::codeOrNull(f->OrgExternal()));
    SetValue(QStringLiteral("CODE"), f->EditCode->text());
    SetValue(QStringLiteral("IS_DEFAULT"), f->CheckIsDefault->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}

// ---- The edit form -------------------------------------------------------------------------------

TEditOrgCodesForm::TEditOrgCodesForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Редактор внешних кодов"))
{
    setObjectName(QStringLiteral("EditOrgCodesForm"));
    EditOrgInternal = orgsCodesUnit::picker(this, "EditOrgInternal");
    Fields()->addRow(QStringLiteral("Наша организация (склад, торговая точка),\n(если общий, то не указывать): "),
                     EditOrgInternal);
    EditOrgExternal = orgsCodesUnit::picker(this, "EditOrgExternal");
    Fields()->addRow(QStringLiteral("Контрагент\n(если общий для торговой точки, то не указывать): "), EditOrgExternal);
    EditCode = new QLineEdit(this);
    EditCode->setObjectName(QStringLiteral("EditCode"));
    Fields()->addRow(QStringLiteral("Код организации в справочнике контрагента: "), EditCode);
    Fields()->addRow(QString(), new QLabel(QStringLiteral("можно указать шаблон с помощью символов '%'"), this));
    CheckIsDefault = new QCheckBox(QStringLiteral("Используется по-умолчанию"), this);
    CheckIsDefault->setObjectName(QStringLiteral("CheckIsDefault"));
    Fields()->addRow(QString(), CheckIsDefault);
    EditID = AddIDField();
    BtnOk->setText(QStringLiteral("Принять"));
    BtnCancel->setText(QStringLiteral("Отмена"));
}

qint64 TEditOrgCodesForm::OrgInternal() const { return OrgCodesPickerID(EditOrgInternal); }

void TEditOrgCodesForm::SetOrgInternal(qint64 ID) { orgsCodesUnit::setPickerID(EditOrgInternal, ID); }

qint64 TEditOrgCodesForm::OrgExternal() const { return OrgCodesPickerID(EditOrgExternal); }

void TEditOrgCodesForm::SetOrgExternal(qint64 ID) { orgsCodesUnit::setPickerID(EditOrgExternal, ID); }

// Closes the form only when both checks pass; otherwise a hint is shown and the form stays open
// with its input, since the base accept is not reached. One organisation is enough: partner 12
// with no organisation of ours is valid, but the same entry with a code of spaces stops at the
// second check.
void TEditOrgCodesForm::accept()
{
    if (OrgInternal() == 0 && OrgExternal() == 0) {
        CreateHintW(QStringLiteral("Необходимо указать код контрагента, либо код нашей организации"));
        return;
    }
    if (EditCode->text().trimmed().isEmpty()) {
        CreateHintW(QStringLiteral("Необходимо указать внешний код"));
        return;
    }
    Tr7EditForm::accept();
}

// ---- The list window -----------------------------------------------------------------------------

void Tr7RefOrgCodesForm::FormCreate()
{
    // The partner refreshes the list at once; our organisation restarts the delayed search.
    EditOrgInternal = orgsCodesUnit::picker(PanelEdits, "EditOrgInternal", [this](TkmRefElement*) { SearchTimer->start(); });
    EditOrgExternal = orgsCodesUnit::picker(PanelEdits, "EditOrgExternal", [this](TkmRefElement*) { Open(); });
    // PanelEdits must already exist with its box layout at this point. The stretch of 1 lets the
    // two pickers share the spare width while the labels keep their own size.
    if (auto* layout = qobject_cast<QBoxLayout*>(PanelEdits->layout())) {
        layout->addWidget(new QLabel(QStringLiteral("наша организация"), PanelEdits));
        layout->addWidget(EditOrgInternal, 1);
        layout->addWidget(new QLabel(QStringLiteral("контрагент"), PanelEdits));
        layout->addWidget(EditOrgExternal, 1);
    }
    // Called once both pickers exist, because SetFilterMacros reads them whenever the list's
    // filter is built.
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Внешние коды справочников контрагентов"));
    const bool edit = UserHasAccess(QStringLiteral("REF:ORGCODES:EDIT"));
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete})
        action->setEnabled(edit);
    // Unlike the three actions above, which simply follow the right, joining stays disabled if the
    // base form has disabled it, even for a user who may edit.
    ActionJoin->setEnabled(ActionJoin->isEnabled() && edit);
}

TkmRefElementClass Tr7RefOrgCodesForm::GetElementClass() { return &tr7RefElementOrgCodes::staticMetaObject; }

// Each picker controls one condition of the query. When an organisation is chosen, its macro gets
// the condition and the parameter is set; otherwise the macro is empty and the parameter is left
// alone, as the text does not mention it. With partner 12 and no organisation of ours, only
// a.id_orgs_external = 12 applies. Choosing our organisation also hides the common codes, because
// their NULL never equals an id.
void Tr7RefOrgCodesForm::SetFilterMacros()
{
    Tr7RefForm::SetFilterMacros();
    const qint64 external = OrgCodesPickerID(EditOrgExternal);
    SetParamMacro(QStringLiteral("par_org_ext"), external ? QStringLiteral("a.id_orgs_external = :id_orgs_external") : QString());
    if (external)
        SetParam(QStringLiteral("id_orgs_external"), external);
    const qint64 internal = OrgCodesPickerID(EditOrgInternal);
    SetParamMacro(QStringLiteral("par_org_int"), internal ? QStringLiteral("a.id_orgs_internal = :id_orgs_internal") : QString());
    if (internal)
        SetParam(QStringLiteral("id_orgs_internal"), internal);
}

void Tr7RefOrgCodesForm::TableAfterOpen(TDataSet* DataSet)
{
    Tr7RefForm::TableAfterOpen(DataSet);
    static const std::pair<const char*, const char*> captions[] = {
        {"NAME_ORGS_INTERNAL", "Наша организация (склад, торговая точка)|Наименование"},
        {"ADDRESS_ORGS_INTERNAL", "Наша организация (склад, торговая точка)|Адрес нашей организации"},
        {"INN_ORGS_INTERNAL", "Наша организация (склад, торговая точка)|ИНН"},
        {"KPP_ORGS_INTERNAL", "Наша организация (склад, торговая точка)|КПП"},
        {"NAME_PARENT_ORG_INTERNAL", "Наша организация (склад, торговая точка)|Головное|Наименование"},
        {"INN_PARENT_ORG_INTERNAL", "Наша организация (склад, торговая точка)|Головное|ИНН"},
        {"KPP_PARENT_ORG_INTERNAL", "Наша организация (склад, торговая точка)|Головное|КПП"},
        {"NAME_ORGS_EXTERNAL", "Контрагент"},
        {"CODE", "Внешний код (привязка общая или контрагента к нашей точке)"},
        {"ID", "ID"},
        {"IS_DEFAULT", "По-умолчанию"},
    };
    // Everything is hidden first, because the query selects a.* and so also brings raw columns
    // such as the organisation ids. Only fields named in the table above become visible again, so
    // a new query column stays hidden until it gets a caption there.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        DataSet->Fields(i)->SetVisible(false);
    for (const auto& [name, caption] : captions) {
        if (TField* f = DataSet->FindField(QLatin1String(name))) {
            f->SetVisible(true);
            f->SetDisplayLabel(QString::fromUtf8(caption));
        }
    }
    if (TField* f = DataSet->FindField(QStringLiteral("IS_DEFAULT")))
        f->SetDisplayFormat(QStringLiteral("V;; ;"));
    if (TField* f = DataSet->FindField(QStringLiteral("CODE")))
        f->SetDisplayWidth(30);
}

// A new code starts with the partner chosen in the list's filter, or NULL when none is chosen. Our
// organisation is not carried over from its picker.
void Tr7RefOrgCodesForm::BeforeInsertDialog()
{
    const qint64 external = OrgCodesPickerID(EditOrgExternal);
    Element()->SetValue(QStringLiteral("ID_orgs_external"), orgsCodesUnit::codeOrNull(external));
}
