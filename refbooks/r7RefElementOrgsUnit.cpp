/*
 * Builds the selects for organisations and their bank accounts, moves records to and from the two
 * edit windows, and keeps the print packs bound to an organisation. The organisation's card does
 * its own transfer in LoadFrom and SaveTo, while the account window is filled and read here. SetID
 * and SetDefault_ACC keep the current detail record in step with ID_ACCOUNT_DEFAULT. Database
 * access goes through dataModule(), which throws when DM is not set. The print pack methods run in
 * transactions of their own, apart from the saving of the record.
 */
#include "refbooks/r7RefElementOrgsUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCoding.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefControlInterfaceUnit.h"
#include "refbooks/r7EditOrg_ACCUnit.h"
#include "refbooks/r7EditOrgsUnit.h"
#include "refbooks/r7RefOrgsUnit.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace r7RefElementOrgsUnit {
namespace {

// Columns of ORGS that no list or grid reads.
const QStringList& hiddenColumns()
{
    // A name added here drops out of the select in SQLText, so lists and grids can no longer show
    // that column.
    static const QStringList names{QStringLiteral("MDLP_CLIENT_SECRET")};
    return names;
}

TDM& dataModule()
{
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных (r7RefElementOrgsUnit)"));
    return *DM;
}

} // namespace
} // namespace r7RefElementOrgsUnit

tr7RefElementOrgs::tr7RefElementOrgs(QObject* Owner) : TkmRefElement(Owner) {}

void tr7RefElementOrgs::InitElement()
{
    TkmRefElement::InitElement();
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementOrgs::GetEditFormClass() { return RefEditFormClass<TEditOrgsForm>(); }

TRefEditFormClass tr7RefElementOrgs::GetEditFormClassDetail() { return RefEditFormClass<TEditOrg_ACCForm>(); }

TRefSelectFormClass tr7RefElementOrgs::GetSelectFormClass() { return RefSelectFormClass<tR7RefOrgsForm>(); }

void tr7RefElementOrgs::OnGetValues(QDialog* Form, bool)
{
    // A window of another class makes the cast return null, and nothing is loaded.
    if (auto* form = qobject_cast<TEditOrgsForm*>(Form))
        form->LoadFrom(*this);
}

void tr7RefElementOrgs::OnSetValues(QDialog* Form, bool)
{
    if (auto* form = qobject_cast<TEditOrgsForm*>(Form))
        form->SaveTo(*this);
}

void tr7RefElementOrgs::OnGetValuesDetail(QDialog* Form, bool)
{
    auto* form = qobject_cast<TEditOrg_ACCForm*>(Form);
    if (!form)
        return;
    const TableFieldREC account = r7RefElementOrgsUnit::dataModule().GetField(TableNameDetail(), QStringLiteral("ACCOUNT"));
    // The limit is applied only when the column reports a length: a line edit limited to 0
    // characters would accept no text.
    if (account.CharacterLength > 0)
        form->EditShet->setMaxLength(account.CharacterLength);
    form->EditShet->setText(DetailAsString(QStringLiteral("ACCOUNT")));
    form->EditComment->setPlainText(DetailAsString(QStringLiteral("COMMENTS")));
    // An account without a bank passes an empty id, so the combo does not keep a bank chosen
    // earlier.
    if (TkmRefElement* bank = GetElement(form->EditBank, false))
        bank->SetID(DetailIsNull(QStringLiteral("ID_BANKS")) ? QString() : DetailAsString(QStringLiteral("ID_BANKS")));
}

void tr7RefElementOrgs::OnSetValuesDetail(QDialog* Form, bool)
{
    auto* form = qobject_cast<TEditOrg_ACCForm*>(Form);
    if (!form)
        return;
    SetValueDetail(QStringLiteral("ACCOUNT"), form->EditShet->text());
    SetValueDetail(QStringLiteral("COMMENTS"), AsVarNull_String(form->EditComment->toPlainText()));
    // Without an element in the combo ID_BANKS is not written at all and keeps the value it had.
    if (TkmRefElement* bank = GetElement(form->EditBank, false))
        SetValueDetail(QStringLiteral("ID_BANKS"), AsVarNull_Int64(bank->IDInt()));
}

QString tr7RefElementOrgs::SQLText()
{
    TDM& dm = r7RefElementOrgsUnit::dataModule();
    QStringList columns;
    // The columns come from the data module's description of ORGS, so a column added to the table
    // joins the select without a change here unless it is named in hiddenColumns().
    for (const TableFieldREC& f : dm.GetFields(QStringLiteral("ORGS"))) {
        if (!r7RefElementOrgsUnit::hiddenColumns().contains(f.FieldName, Qt::CaseInsensitive))
            columns << f.FieldName;
    }
    // The alias A given to GetFieldsSQL must match "from ORGS A", because the subqueries refer to
    // the outer row by it. Each linked name is a scalar subquery, so an organisation without a
    // city, for example, stays in the list with a Null name_city. The case has no else: a
    // MDLP_SENT_TYPE other than 0 or 1 gives a Null name.
    return QStringLiteral("select ")
           + dm.GetFieldsSQL(QStringLiteral("ORGS"), columns, r7RefElementOrgsUnit::hiddenColumns(), QStringLiteral("A"),
                             QStringLiteral(" "), false)
           + QStringLiteral("\n  ,(select name  from countries where id = a.id_countries) as name_country"
                            "\n  ,(select name from cities where id = a.id_cities) as name_city"
                            "\n  ,(select name from orgs_groups where id = a.id_orgs_groups) as name_orgs_groups"
                            "\n  ,(select name from orgs_groups where id = a.id_orgs_groups1) as name_orgs_groups1"
                            "\n  ,(select name from orgs where id = a.id_parent_org) as name_org_parent"
                            "\n  ,(select name from orgs where id = a.id_manager) as name_manager"
                            "\n  ,get_orgs_type_name(a.id) as name_org_type"
                            "\n  ,case MDLP_SENT_TYPE when 0 then 'Прямой акцепт' when 1 then 'Обратный акцепт' end "
                            "as MDLP_SENT_TYPE_NAME"
                            "\n from ORGS A ");
}

QString tr7RefElementOrgs::SQLTextDetail()
{
    // The left join keeps an account whose bank has no city, with a Null name_bank_city; the join
    // on banks needs a matching bank. The parameter id_master limits the rows to one organisation.
    return QStringLiteral("select a.*,b.name as name_bank, b.corr_account,c.name as name_bank_city  from orgs_accounts a "
                          "join banks b on  a.id_banks = b.id  left join cities c on b.id_cities = c.id  "
                          "where a.id_ORGs=:id_master");
}

void tr7RefElementOrgs::SetID(const QString& Value)
{
    // The old id is read before the base call and compared with ID() after it. Setting the
    // organisation that is already current therefore leaves the chosen account alone; a real
    // change moves to the default account, or to an empty id when there is none.
    const QString old = ID();
    TkmRefElement::SetID(Value);
    if (ID() != old)
        SetIDDetail(IsNull(QStringLiteral("ID_ACCOUNT_DEFAULT")) ? QString()
                                                                 : AsString(QStringLiteral("ID_ACCOUNT_DEFAULT")));
}

void tr7RefElementOrgs::SetDefault_ACC(const QString& IDDetail)
{
    const QString account = IDDetail.trimmed();
    // An empty id stores Null and so removes the default. Other text must be a decimal number, as
    // toLongLong returns 0 for anything else.
    SetValue(QStringLiteral("ID_ACCOUNT_DEFAULT"), account.isEmpty() ? VarNull() : QVariant(account.toLongLong()));
    // Update tells a list window to show the record again.
    Update();
    // The organisation's id has not changed, so SetID would not move the detail record; it has to
    // be moved here.
    SetIDDetail(account);
    // With controls disabled the record and the current account are already up to date; only the
    // redrawing of the owner is left out.
    if (ControlsDisabled())
        return;
    if (auto* combo = qobject_cast<TkmComboEdit*>(parent()))
        RefreshComboEditText(combo);
    // The owner may show the details of another book, so it is told to open the account only when
    // its element class is this object's own.
    auto* detail = qobject_cast<IkmRefControlInterfaceDetail*>(parent());
    if (detail && detail->GetElementClassName() == QString::fromLatin1(metaObject()->className()))
        detail->OpenDetail(account);
}

QVariant tr7RefElementOrgs::MDLPSysIDValue(const QString& Text)
{
    const QString value = Text.trimmed();
    if (value.isEmpty())
        return VarNull();
    if (!IsGUIDString(value))
        throw Exception(QStringLiteral("Неверный формат SYS_ID (должен быть корректный UUID)"));
    // The UUID is kept as typed apart from the trimming; its letter case is not changed.
    return value;
}

QVariant tr7RefElementOrgs::MDLPStorageIDValue(const QString& Text)
{
    const QString value = Text.trimmed();
    if (value.isEmpty())
        return VarNull();
    // "123" becomes "00000000000123". The second trim matters when the cut falls just after a
    // space: "1234567890123 45" is cut to 13 digits and a space, and becomes "01234567890123".
    const QString padded = value.left(14).trimmed().rightJustified(14, u'0');
    qint64 number = 0;
    // The digit test is needed besides the conversion because a signed number also reads as an
    // integer: "-1234567890123" fills the 14 characters but is refused for its minus.
    if (!TryStrToInt64(padded, number)
        || std::any_of(padded.begin(), padded.end(), [](QChar c) { return !c.isDigit(); }))
        throw Exception(QStringLiteral("Неправильный формат целого"));
    return padded;
}

QList<TOrgPrintPack> tr7RefElementOrgs::PrintPacks(int InvoiceType)
{
    QList<TOrgPrintPack> packs;
    TFbTransaction tr(r7RefElementOrgsUnit::dataModule().FibDB());
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id, name from INVOICES_PRINT_PACK where Invoice_Type = :invoice_type order by name"));
    q.setParam(QStringLiteral("INVOICE_TYPE"), InvoiceType);
    // The leading :: picks the free conversion functions; the plain names would find the element's
    // own AsInt64 and AsString, which take a column name.
    for (q.execute(); !q.eof(); q.next())
        packs.append({::AsInt64(q.value(0)), ::AsString(q.value(1))});
    // The query is closed before the commit because it reads inside that transaction.
    q.close();
    scope.commit();
    return packs;
}

qint64 tr7RefElementOrgs::GetPrintPack(int InvoiceType)
{
    return ::AsInt64(r7RefElementOrgsUnit::dataModule().QueryValue(
        QStringLiteral("select id_invoices_print_pack from invoices_print_pack_orgs where invoice_type = :invoice_type "
                       "and id_orgs = :id_orgs"),
        {QStringLiteral("INVOICE_TYPE"), QStringLiteral("ID_ORGS")}, {InvoiceType, IDInt()}));
}

namespace r7RefElementOrgsUnit {
namespace {

// Replaces the binding of one organisation and kind inside the caller's transaction; the commit is
// left to the caller. From pack 5 to 5 nothing runs and the result is false; from 5 to 0 the row
// is only deleted; from 0 to 7 the delete finds no binding to remove and the insert adds pack 7.
bool writePrintPack(TDM& dm, TFbTransaction& Tr, qint64 Org, int InvoiceType, qint64 OldPack, qint64 NewPack)
{
    if (OldPack == NewPack)
        return false;
    // The delete names no pack, so it removes whatever is bound to this organisation and kind;
    // OldPack serves only for the comparison above.
    dm.ExecSQL(QStringLiteral("delete from invoices_print_pack_orgs where id_orgs = :id1 and invoice_type = :invoice_type"),
               {QStringLiteral("ID1"), QStringLiteral("INVOICE_TYPE")}, {Org, InvoiceType}, &Tr);
    if (NewPack != 0)
        dm.ExecSQL(QStringLiteral("insert into invoices_print_pack_orgs(ID_invoices_print_pack,id_orgs,invoice_type) "
                                  "values (:id_invoices_print_pack,:id_orgs,:invoice_type)"),
                   {QStringLiteral("ID_INVOICES_PRINT_PACK"), QStringLiteral("ID_ORGS"), QStringLiteral("INVOICE_TYPE")},
                   {NewPack, Org, InvoiceType}, &Tr);
    return true;
}

} // namespace
} // namespace r7RefElementOrgsUnit

bool tr7RefElementOrgs::SetPrintPack(int InvoiceType, qint64 OldPack, qint64 NewPack)
{
    TDM& dm = r7RefElementOrgsUnit::dataModule();
    TFbTransaction tr(dm.FibDB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    const bool wrote = r7RefElementOrgsUnit::writePrintPack(dm, tr, IDInt(), InvoiceType, OldPack, NewPack);
    scope.commit();
    return wrote;
}

void tr7RefElementOrgs::SetPrintPacks(qint64 OldIn, qint64 NewIn, qint64 OldOut, qint64 NewOut)
{
    TDM& dm = r7RefElementOrgsUnit::dataModule();
    TFbTransaction tr(dm.FibDB());
    tr.setParams(true, false, false);
    // Both writes share this transaction and its single commit, so an exception from either one
    // leaves the method before anything is committed.
    TFbTransactionScope scope(tr);
    r7RefElementOrgsUnit::writePrintPack(dm, tr, IDInt(), 0, OldIn, NewIn);
    r7RefElementOrgsUnit::writePrintPack(dm, tr, IDInt(), 1, OldOut, NewOut);
    scope.commit();
}
