/*
 * Connects the performers, a marked subset of the ORGS table, to the general reference book
 * machinery. The element supplies the query and copies values between the current row and the edit
 * form, OnGetValues on the way in and OnSetValues on the way out; the list window names that
 * element class and applies the edit right. Both copy methods must stay in step, so that an empty
 * rank or date comes back as Null and not as a made-up value.
 */
#include "clients/PerformersUnit.h"

#include "clients/RanksUnit.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>

// The rank's name comes from a subselect and not from a join, so a performer without a rank stays
// in the list with a null name_rank. The filter on is_performer keeps the other ORGS rows out.
QString tr7RefElementPerformers::SQLText()
{
    return QStringLiteral("select a.*,(select name from ranks where id = a.id_ranks) as name_rank from ") + TableName()
           + QStringLiteral(" a where a.is_performer=1");
}

void tr7RefElementPerformers::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementPerformers::GetEditFormClass() { return RefEditFormClass<TEditPerformersForm>(); }
TRefSelectFormClass tr7RefElementPerformers::GetSelectFormClass() { return RefSelectFormClass<tr7RefPerformersForm>(); }

void tr7RefElementPerformers::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPerformersForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    // A null ID_RANKS converts to 0, so the box is given the id "0"; OnSetValues hands the id back
    // through AsVarNull_Int64.
    GetElement(f->EditRank)->SetID(QString::number(qRound64(GetValue(QStringLiteral("ID_RANKS")).toDouble())));
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->CheckIsCurator->setChecked(GetValue(QStringLiteral("IS_CURATOR")).toInt() == 1);
    const QDate date = AsDateTime(QStringLiteral("DATE_DISABLED")).date();
    // A missing date is put on the box's minimum, 30.12.1899, which shows blank. OnSetValues
    // recognises that same date and stores Null, so opening and saving a row without a date leaves
    // it without one.
    f->EditDateDisabled->setDate(date.isValid() ? date : f->EditDateDisabled->minimumDate());
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementPerformers::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPerformersForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    // Written on each save: without the mark a new row would land in ORGS but not pass the filter
    // of SQLText.
    SetValue(QStringLiteral("IS_PERFORMER"), 1);
    SetValue(QStringLiteral("ID_RANKS"), AsVarNull_Int64(GetElement(f->EditRank)->IDInt()));
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->CheckIsEnabled));
    const QDate date = f->EditDateDisabled->date();
    SetValue(QStringLiteral("DATE_DISABLED"),
             date == f->EditDateDisabled->minimumDate() ? VarNull() : AsVarNull_DT(date.startOfDay()));
    // Stored as 1 or 0, never Null; when reading, anything but 1 leaves the box unticked.
    SetValue(QStringLiteral("IS_CURATOR"), f->CheckIsCurator->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}

TEditPerformersForm::TEditPerformersForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Исполнитель"))
{
    setObjectName(QStringLiteral("EditPerformersForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("ФИО:"), EditName);
    EditRank = new TkmComboEdit(this);
    EditRank->setObjectName(QStringLiteral("EditRank"));
    Fields()->addRow(QStringLiteral("разряд"), EditRank);
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    CheckIsEnabled->setObjectName(QStringLiteral("CheckIsEnabled"));
    Fields()->addRow(QString(), CheckIsEnabled);
    EditDateDisabled = new QDateEdit(this);
    EditDateDisabled->setObjectName(QStringLiteral("EditDateDisabled"));
    EditDateDisabled->setToolTip(QStringLiteral("Дата активации/дезактивации"));
    EditDateDisabled->setMinimumDate(QDate(1899, 12, 30));  // the least date stands for none
    EditDateDisabled->setSpecialValueText(QStringLiteral(" "));
    EditDateDisabled->setCalendarPopup(true);
    Fields()->addRow(QStringLiteral("Дата:"), EditDateDisabled);
    CheckIsCurator = new QCheckBox(QStringLiteral("Куратор"), this);
    CheckIsCurator->setObjectName(QStringLiteral("CheckIsCurator"));
    Fields()->addRow(QString(), CheckIsCurator);
    EditID = AddIDField();
    // Binds the ranks book to the box. OnGetValues and OnSetValues reach the rank through
    // GetElement on it, so this has to happen before either runs.
    InitComboEdit<tr7RefElementRanks>(EditRank);
}

void tr7RefPerformersForm::FormCreate()
{
    // The base set-up goes first, so that the caption and the action states set below are the last
    // word.
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Исполнители"));
    ApplyServiceBookEditRight(this, QStringLiteral("REF:PERFORMERS:EDIT"));
}

TkmRefElementClass tr7RefPerformersForm::GetElementClass() { return &tr7RefElementPerformers::staticMetaObject; }
