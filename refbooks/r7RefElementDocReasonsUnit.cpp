/*
 * Describes document reasons to the reference book framework and moves their many flags, colours
 * and codes between the record and the edit form. The pairs of columns and boxes are kept in
 * shared lists that both OnGetValues and OnSetValues walk, so the two directions cannot drift
 * apart. Both methods first pass the dialog through editForm, which rejects a form of another
 * class. Null stands for no colour in the record and clNone in the colour boxes.
 */
#include "refbooks/r7RefElementDocReasonsUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmInterfaceUnit.h"
#include "grid/GetGridColorsUnit.h"
#include "refbooks/EditDocReasonsUnit.h"
#include "refbooks/r7DocReasonsRefUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <utility>

namespace r7RefElementDocReasonsUnit {
namespace {

// The result is never null: a dialog of another class, or a null one, ends in an exception before
// any value is moved.
TEditDocReasonsForm* editForm(QDialog* Form)
{
    auto* f = qobject_cast<TEditDocReasonsForm*>(Form);
    if (!f)
        throw Exception(QStringLiteral("Форма не является формой TEditDocReasonsForm"));
    return f;
}

// The flag columns and their check boxes.
QList<QPair<const char*, QCheckBox*>> flags(TEditDocReasonsForm* f)
{
    // Both value methods walk this list, so a flag added here is loaded and saved at once. The
    // boxes belong to the form, and the list only points to them.
    return {{"IS_IN", f->EditIsIn},
            {"IS_OUT", f->EditIsOut},
            {"IS_PAY", f->EditIsPay},
            {"IS_AUTO_MONEY", f->EditIsAutoMoney},
            {"IS_MONEY_CLIENT", f->EditIsMoneyClient},
            {"IS_MONEY_SUPPLIER", f->EditIsMoneySupplier},
            {"IS_INVOICE_CL_N_AG", f->EditIsInvoiceClientNeedAgent},
            {"IS_CASH_REASON", f->EditIsCashReason},
            {"MDLP_RR", f->EditMDLPRR},
            {"MDLP_OUT_DISABLED", f->CheckMDLPOutDisabled},
            {"MDLP_OUT_MIX_DISABLED", f->CheckMDLPOutMixDisabled},
            {"MDLP_WITHDRAWAL_WO_KKT", f->EditMDLP_WITHDRAWAL_WO_KKT}};
}

// The code columns and their boxes.
QList<QPair<const char*, QComboBox*>> codes(TEditDocReasonsForm* f)
{
    // The column name does double duty: it names the value in the record, and its beginning tells
    // codeBoxKind which kind of code the box holds.
    return {{"MDLP_WITHDRAWAL_TYPE", f->EditMDLPWithdrawalType},
            {"MDLP_WITHDRAWAL_REASON", f->EditMDLPWithdrawalReason},
            {"MDLP_DESTRUCTION_TYPE", f->EditMDLPDestructionType},
            {"MDLP_DESTRUCTION_REASON", f->EditMDLPDestructionReason},
            {"GISMT_OUT_ACTION", f->EditGISMT_OUT_Action},
            {"GISMT_OUT_DOCUMENT_TYPE", f->EditGISMT_OUT_DOCUMENT_TYPE}};
}

// The colour columns and their boxes.
QList<QPair<const char*, TGridColorBox*>> colours(TEditDocReasonsForm* f)
{
    // These are kept apart from the flags because a colour may be absent, which an integer column
    // can only show by Null.
    return {{"IN_INVOICES_COLOR", f->EditInInvoicesColor}, {"IN_INVOICES_COLOR_FONT", f->EditInInvoicesColorFont}};
}

// Decides by the name's beginning: MDLP_DESTRUCTION_TYPE gives MDLP, and anything else, such as
// GISMT_OUT_ACTION, gives GisMT. A column of a third kind would need its own case here.
TEditDocReasonsForm::TCodeBoxKind codeBoxKind(const char* Column)
{
    return QByteArray(Column).startsWith("MDLP") ? TEditDocReasonsForm::TCodeBoxKind::MDLP
                                                  : TEditDocReasonsForm::TCodeBoxKind::GisMT;
}

} // namespace
} // namespace r7RefElementDocReasonsUnit

QString tr7RefElementDocReasons::SQLText()
{
    // Invoice types outside 0 to 3 get a Null caption, as the case has no else. The user's name
    // comes from a subselect, so a reason without a matching user still appears, with a Null name.
    return QStringLiteral("select a.*,  case invoice_type when 0 then 'Стандартный документ' when 1 then 'Переброс' "
                          "when 2 then 'Возврат' when 3 then 'Архив' end as invoice_type_name, (select name from "
                          "db_users where id = a.id_db_users) as name_user from ") +
           TableName() + QStringLiteral(" a ");
}

TRefEditFormClass tr7RefElementDocReasons::GetEditFormClass() { return RefEditFormClass<TEditDocReasonsForm>(); }

TRefSelectFormClass tr7RefElementDocReasons::GetSelectFormClass() { return RefSelectFormClass<TR7DocReasonsRefForm>(); }

void tr7RefElementDocReasons::InitElement()
{
    TkmRefElement::InitElement();
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

// Form must be a TEditDocReasonsForm, otherwise editForm throws. New and existing records are
// filled alike.
void tr7RefElementDocReasons::OnGetValues(QDialog* Form, bool)
{
    TEditDocReasonsForm* f = r7RefElementDocReasonsUnit::editForm(Form);
    // The text boxes take their columns' lengths.
    if (IDMInterface* dm = FindDMInterface()) {
        for (const auto& [column, edit] : {std::pair{"NAME", f->EditName}, std::pair{"CODE", f->EditCODE}}) {
            const int length = dm->GetField(TableName(), QString::fromLatin1(column)).CharacterLength;
            // A length of zero or less sets no limit, since a maximum of 0 would stop all typing.
            if (length > 0)
                edit->setMaxLength(length);
        }
    }
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
    f->EditCODE->setText(AsString(QStringLiteral("CODE")));
    // The stored number is the position in the list, so the items must keep the order of the
    // captions in SQLText: position 2 is 'Возврат'. Reordering them would change the meaning of
    // saved records.
    f->EditInvoiceType->setCurrentIndex(AsInteger(QStringLiteral("INVOICE_TYPE")));
    for (const auto& [column, box] : r7RefElementDocReasonsUnit::flags(f))
        box->setChecked(AsInteger(QString::fromLatin1(column)) != 0);
    for (const auto& [column, box] : r7RefElementDocReasonsUnit::colours(f)) {
        // Null is tested first because 0 is a colour in its own right and must not be mistaken for
        // none.
        if (IsNull(QString::fromLatin1(column)))
            box->SelectNone();
        else
            box->SetSelected(TColor(AsInteger(QString::fromLatin1(column))));
    }
    // Unlike the flags, a code is passed on as a raw variant, so a Null reaches SelectCode
    // unchanged.
    for (const auto& [column, box] : r7RefElementDocReasonsUnit::codes(f))
        TEditDocReasonsForm::SelectCode(box, r7RefElementDocReasonsUnit::codeBoxKind(column),
                                        GetValue(QString::fromLatin1(column)));
    f->EditGISMT_OUT_WITHDRAWAL_TYPE->setText(AsString(QStringLiteral("GISMT_OUT_WITHDRAWAL_TYPE")));
    // The column holds the opposite of the box: ISDISABLED 0 ticks it, and saving a ticked box
    // writes 0 again.
    f->EditIsEnabled->setChecked(!AsBool(QStringLiteral("ISDISABLED")));
}

// Takes back what OnGetValues showed, using the same column lists.
void tr7RefElementDocReasons::OnSetValues(QDialog* Form, bool)
{
    TEditDocReasonsForm* f = r7RefElementDocReasonsUnit::editForm(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    // Spaces around the ID are dropped first, so an ID of spaces alone counts as empty and becomes
    // Null.
    SetValue(QStringLiteral("ID"), AsVarNull_String(f->EditID->text().trimmed()));
    SetValue(QStringLiteral("CODE"), AsVarNull_String(f->EditCODE->text()));
    SetValue(QStringLiteral("INVOICE_TYPE"), f->EditInvoiceType->currentIndex());
    for (const auto& [column, box] : r7RefElementDocReasonsUnit::flags(f))
        SetValue(QString::fromLatin1(column), box->isChecked() ? 1 : 0);
    for (const auto& [column, box] : r7RefElementDocReasonsUnit::colours(f)) {
        const TColor c = box->Selected();
        // Mirrors the loading: clNone is saved as Null, any other colour as its integer.
        SetValue(QString::fromLatin1(column), c == clNone ? VarNull() : QVariant(int(c)));
    }
    // The kind of code matters only when a box is being set; SelectedCode reads the choice from
    // the box alone.
    for (const auto& [column, box] : r7RefElementDocReasonsUnit::codes(f))
        SetValue(QString::fromLatin1(column), TEditDocReasonsForm::SelectedCode(box));
    SetValue(QStringLiteral("GISMT_OUT_WITHDRAWAL_TYPE"),
             AsVarNull_String(f->EditGISMT_OUT_WITHDRAWAL_TYPE->text().trimmed()));
    SetValue(QStringLiteral("ISDISABLED"), f->EditIsEnabled->isChecked() ? 0 : 1);
}
