/*
 * Answers questions about organisations with small queries on the connection that Database()
 * picks, and turns a missing row or an unset column into a fallback value. Inherited settings
 * follow one path: the organisation's own row, then its direct parent's, then the shared settings,
 * then a built-in default. Partner codes are resolved in the database, where the stored code acts
 * as a LIKE pattern for the code received. The chooser part only builds a request and hands it to
 * whatever IDMOrgChooser is registered. No query result is kept between calls, so a change in the
 * tables shows on the next call.
 */
#include "datamodule/DBMainUnitOrgs.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"

namespace {

const QString kOrgsCommon = QStringLiteral("common");

// id, id_parent_org and one more column of an organisation; empty when there is no row.
QVariantList orgWithParent(TFbDatabase* DB, const QString& Column, qint64 ID)
{
    // Column becomes part of the SQL text, so it must be a column name fixed in the code and not a
    // value from outside. Callers rely on the order of the row: [1] is the parent's id, [2] the
    // column asked for.
    return FIBQueryValues(QStringLiteral("select id,id_parent_org,") + Column + QStringLiteral(" from orgs where id = :id"),
                          {QStringLiteral("id")}, {ID}, DB);
}

// Settings are optional here: until SetSettingsIni has been called, FIni is null and Default
// answers.
int orgsSetting(TCustomIniFile* Ini, const QString& Key, int Default)
{
    return Ini ? Ini->ReadInteger(kOrgsCommon, Key, Default) : Default;
}

// atNone, atAllAgents and atChL have no filter of their own and end in the default branch with an
// empty text.
QString orgChooserFilter(TOrgType Type)
{
    switch (Type) {
    case TOrgType::atStorage: return QStringLiteral("FilterIsStorage");
    case TOrgType::atInOrg: return QStringLiteral("FilterIsInOrgs");
    case TOrgType::atOutOrg: return QStringLiteral("FilterIsOutOrgs");
    case TOrgType::atAgent: return QStringLiteral("FilterIsAgent");
    case TOrgType::atFinance: return QStringLiteral("FilterIsSourceFinance");
    case TOrgType::atCashClient: return QStringLiteral("FilterIsCashClient");
    case TOrgType::atParentOrg: return QStringLiteral("FilterIsParentOrg");
    default: return QString();
    }
}

} // namespace

TDMOrgs::TDMOrgs(TFbDatabase* DB) : FDB(DB) {}

// ---- Parameters ----------------------------------------------------------------------------------

QVariant TDMOrgs::GetOrgParamValue(qint64 ID, const QString& ParamName)
{
    const QString name = ParamName.trimmed();
    // A name of blanks only counts as missing, because the test runs on the trimmed text.
    if (name.isEmpty())
        throw Exception(QStringLiteral("Не указано имя параметра"));
    if (ID == 0)
        throw Exception(QStringLiteral("Не указан код организации"));
    TFbTransaction tr(Database());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    // The whole row is selected and the column then looked for in the result, so the name never
    // enters the SQL and an unknown one is no SQL error.
    q.setSQL(QStringLiteral("select * from orgs where id = :id"));
    q.setParam(0, ID);
    q.execute();
    if (q.eof())
        throw Exception(QStringLiteral("Не найдена организация с кодом ") + QString::number(ID));
    const int column = q.fieldIndex(name);
    // The value is taken before the query is closed, as the row can't be read afterwards.
    QVariant result = column >= 0 ? q.value(column) : QVariant();
    q.close();
    tr.commit();
    // An existing column settles the answer even when it is NULL. ORGS_ADV is asked only for names
    // that are not columns of ORGS.
    if (column >= 0)
        return result;
    const QString value = GetOrgAdvVal(ID, ParamName, QString());
    return value.isEmpty() ? VarNull() : QVariant(value);
}

QString TDMOrgs::GetOrgAdvVal(qint64 ID_ORG, const QString& ParamName, const QString& DefaultVAlue)
{
    // The name is upper-cased here and in SetOrgAdvVal alike, which is what makes the letter case
    // irrelevant. A row stored under a mixed-case name by other means would not be found.
    const QString value =
        AsString(FIBQueryValue(QStringLiteral("select fvalue from orgs_adv where id_ORGS = :id and name = :name"),
                               {QStringLiteral("id"), QStringLiteral("name")}, {ID_ORG, ParamName.toUpper()},
                               Database()));
    return value.isEmpty() ? DefaultVAlue : value;
}

void TDMOrgs::SetOrgAdvVal(qint64 ID_ORG, const QString& ParamName, const QString& ParamValue)
{
    // The order of these names must match the value lists below. The delete uses only the first
    // two, taken by mid(0, 2).
    const QStringList names{QStringLiteral("id_orgs"), QStringLiteral("name"), QStringLiteral("fvalue")};
    // Matching on (id_orgs,name) rewrites an existing row instead of adding a second one. Deleting
    // on an empty text loses nothing for readers, since GetOrgAdvVal answers its default for an
    // empty value and a missing row alike.
    if (!ParamValue.isEmpty())
        FibExecSQL(QStringLiteral("update or insert into orgs_adv (id_orgs,name,fvalue) "
                                  "values(:id_orgs,:name,:fvalue) matching (id_orgs,name)"),
                   names, {ID_ORG, ParamName.toUpper(), ParamValue}, Database());
    else
        FibExecSQL(QStringLiteral("delete from orgs_adv where id_orgs=:id_orgs and name = :name"), names.mid(0, 2),
                   {ID_ORG, ParamName.toUpper()}, Database());
}

QString TDMOrgs::GetImportInvoicesMethod(qint64 ID_ORG)
{
    // Each step is a query of its own and runs only when the one before gave an empty text, so an
    // organisation with a script costs a single query.
    const QString script = GetOrgAdvVal(ID_ORG, QStringLiteral("ImportInvoicesScript"), QString());
    if (!script.isEmpty())
        return script;
    const QString variant = GetOrgAdvVal(ID_ORG, QStringLiteral("ImportInvoicesVariant"), QString());
    if (!variant.isEmpty())
        return variant;
    if (StrToBoolProtected(GetOrgAdvVal(ID_ORG, QStringLiteral("ImportInvoicesOstrelOstrel"), QString())))
        return QStringLiteral("CHECK_IMPORT_FROM_OSTREL_TAG");
    return QString();
}

// ---- Settings inherited from the parent ------------------------------------------------------------

qint16 TDMOrgs::GetFirstNacenTypeFromOrg(qint64 ID_ORG)
{
    const QString column = QStringLiteral("first_nacen_type");
    const QVariantList org = orgWithParent(Database(), column, ID_ORG);
    if (!org.isEmpty()) {
        // Only a value above 0 counts as set. With 0 here and 3 at the parent the answer is 3;
        // with 0 at both it is the shared setting, or 2 without one.
        if (const int own = AsInteger(org[2]); own > 0)
            return qint16(own);
        // Inheritance goes up one level only: the parent's own parent is never asked.
        if (const qint64 parent = AsInt64(org[1]); parent != 0) {
            const QVariantList up = orgWithParent(Database(), column, parent);
            if (!up.isEmpty() && AsInteger(up[2]) > 0)
                return qint16(AsInteger(up[2]));
        }
    }
    return qint16(orgsSetting(FIni, QStringLiteral("FirstNacenType"), 2));
}

qint16 TDMOrgs::GetFirstPercentFormulaGNVLSFromOrg(qint64 ID_ORG)
{
    const QString column = QStringLiteral("first_perc_formula_gnvls");
    const QVariantList org = orgWithParent(Database(), column, ID_ORG);
    if (!org.isEmpty()) {
        // Unlike in GetFirstNacenTypeFromOrg, 0 is a real choice and only an unset column
        // inherits. With 0 here and 5 at the parent the answer is 0, where the mark-up type would
        // become 5.
        if (!VarIsClear(org[2]))
            return qint16(AsInteger(org[2]));
        if (const qint64 parent = AsInt64(org[1]); parent != 0) {
            const QVariantList up = orgWithParent(Database(), column, parent);
            if (!up.isEmpty() && !VarIsClear(up[2]))
                return qint16(AsInteger(up[2]));
        }
    }
    return qint16(orgsSetting(FIni, QStringLiteral("newfirstpercentformulagnvls"), 0));
}

bool TDMOrgs::IsWithoutNDS(qint64 ID_ORG, bool IsStorage)
{
    // The default of -1 keeps a missing setting apart from a stored 0, so a storage is not taken
    // to work without VAT just because nothing was configured.
    bool result = IsStorage && orgsSetting(FIni, QStringLiteral("NDSVALUEOUT"), -1) == 0;
    if (ID_ORG == 0)
        return result;
    const QString column = QStringLiteral("main_nds_type");
    const QVariantList org = orgWithParent(Database(), column, ID_ORG);
    if (org.isEmpty())
        return result;
    // Only 1 and 2 decide; other values pass the question on. A storage with 1 therefore answers
    // false even when the shared setting is 0.
    const int own = AsInteger(org[2]);
    if (own == 1 || own == 2)
        return own == 2;
    if (const qint64 parent = AsInt64(org[1]); parent != 0) {
        const QVariantList up = orgWithParent(Database(), column, parent);
        // A parent id without a row is read as 0, undecided, and leaves the answer to the shared
        // setting.
        const int inherited = up.isEmpty() ? 0 : AsInteger(up[2]);
        if (inherited == 1 || inherited == 2)
            return inherited == 2;
    }
    return result;
}

// ---- INN -------------------------------------------------------------------------------------------

QString TDMOrgs::GetOrgINN(qint64 ID)
{
    // With several main storages the lowest id that has an INN is used, so the answer does not
    // change from call to call.
    if (ID == 0)
        return AsString(FIBQueryValue(QStringLiteral("select first 1 inn from orgs where is_storage = 1 "
                                                     "and id_parent_org is null and inn is not null order by id"),
                                      {}, {}, Database()));
    // The left join keeps an organisation without a parent in the result; inn_parent is then
    // simply NULL.
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select o.inn, p.inn as inn_parent from orgs o left join orgs p on p.id = o.id_parent_org "
                       "where o.id = :id"),
        {QStringLiteral("id")}, {ID}, Database());
    if (row.isEmpty())
        return QString();
    const QString own = AsString(row[0]);
    // An INN of blanks only counts as empty and gives way to the parent's, but a filled one is
    // returned as stored, untrimmed.
    return own.trimmed().isEmpty() ? AsString(row[1]) : own;
}

bool TDMOrgs::GetOrgByINN(const QString& INN, qint64& ID, QString& NAME)
{
    const QVariantList row =
        FIBQueryValues(QStringLiteral("select first 1 id, id_parent_org, name from orgs where inn = :inn order by id"),
                       {QStringLiteral("inn")}, {INN}, Database());
    // Both results are reset before the row is checked, so a caller that ignores the false answer
    // can't go on with values from an earlier look-up.
    ID = 0;
    NAME.clear();
    if (row.isEmpty())
        return false;
    const qint64 parent = AsInt64(row[1]);
    // Id and name may belong to different rows: for branch 12 under parent 5, ID becomes 5 while
    // NAME is the name of 12.
    ID = parent != 0 ? parent : AsInt64(row[0]);
    NAME = AsString(row[2]);
    return true;
}

bool TDMOrgs::GetProducerByINN(const QString& INN, qint64& ID, QString& NAME)
{
    ID = 0;
    NAME.clear();
    const QString inn = INN.trimmed();
    // A blank INN is turned away before the query; otherwise it could meet a producer stored with
    // an empty one.
    if (inn.isEmpty())
        return false;
    const QVariantList row =
        FIBQueryValues(QStringLiteral("select first 1 id, name from producers where inn = :inn order by id"),
                       {QStringLiteral("inn")}, {inn}, Database());
    if (row.isEmpty())
        return false;
    ID = AsInt64(row[0]);
    NAME = AsString(row[1]);
    return true;
}

// ---- Partner codes ---------------------------------------------------------------------------------

QString TDMOrgs::GetExternalORGCode(qint64 ID_orgs_Internal, qint64 id_orgs_external)
{
    // The default code when it is not empty, else any code that is not.
    return AsString(FIBQueryValue(
        QStringLiteral("select first 1 code from orgs_codes where id_orgs_external = :external "
                       "and id_orgs_internal is not distinct from :internal and trim(coalesce(code, '')) <> '' "
                       "order by iif(is_default = 1, 0, 1), id"),
        {QStringLiteral("external"), QStringLiteral("internal")},
        {id_orgs_external, AsVarNull_Int64(ID_orgs_Internal)}, Database()));
}

qint64 TDMOrgs::GetIDInternalFromExternalORGCode(qint64 id_orgs_external, const QString& CODE, const QString& CODE1)
{
    if (id_orgs_external == 0)
        throw Exception(QStringLiteral("Не указан контрагент"));
    // CODE is tried against all patterns of the partner before CODE1 gets its turn, so a match of
    // CODE wins even over a pattern with a lower id that only CODE1 would match.
    for (const QString& code : {CODE, CODE1}) {
        const QString wanted = code.trimmed().toUpper();
        // Blank codes must be skipped, because an empty text would still match a stored pattern of
        // "%".
        if (wanted.isEmpty())
            continue;
        // The sides of LIKE are swapped on purpose: the received code stands left and the stored
        // code is the pattern. A stored "12%" thus matches "1234"; an underscore in a stored code
        // matches any single character. Among several matching patterns the lowest row id wins.
        const qint64 id = AsInt64(FIBQueryValue(
            QStringLiteral("select first 1 id_orgs_internal from orgs_codes where id_orgs_external = :external "
                           "and cast(:code as varchar(1000)) like upper(trim(code)) order by id"),
            {QStringLiteral("external"), QStringLiteral("code")}, {id_orgs_external, wanted}, Database()));
        // A row found without an own organisation gives 0 and counts as no match, so the next code
        // is still tried.
        if (id != 0)
            return id;
    }
    return 0;
}

qint64 TDMOrgs::GetIDInternalFromExternalORGCode(const QString& INN_INTERNAL, const QString& KPP_INTERNAL,
                                                 const QString& CODE, const QString& CODE1)
{
    // The organisations of the INN (and KPP) and their branches, when the INN is given; none of
    // them matches nothing.
    const bool byInn = !INN_INTERNAL.trimmed().isEmpty();
    // The KPP only narrows an INN; given alone it is ignored and the codes are not limited at all.
    const bool byKpp = byInn && !KPP_INTERNAL.trimmed().isEmpty();
    // The join drops codes that name no existing own organisation, and lets the conditions added
    // below test the organisation and its parent.
    QString sql = QStringLiteral("select first 1 c.id_orgs_internal from orgs_codes c "
                                 "join orgs on orgs.id = c.id_orgs_internal "
                                 "where c.id_orgs_external is null and cast(:code as varchar(1000)) like upper(trim(c.code))");
    QStringList names{QStringLiteral("code")};
    // The first slot is held for the code and filled anew in the loop, so the same SQL and name
    // list serve both codes. Names and values must stay in step when parameters are added.
    QVariantList values{QVariant()};
    if (byInn) {
        // This subquery goes into the text twice, once for the organisation itself and once for
        // its parent, while inn and kpp are listed once as parameters, by name.
        const QString owners = QStringLiteral("(select i.id from orgs i where i.inn = :inn")
            + (byKpp ? QStringLiteral(" and i.kpp = :kpp)") : QStringLiteral(")"));
        sql += QStringLiteral(" and (orgs.id in ") + owners + QStringLiteral(" or orgs.id_parent_org in ") + owners
            + u')';
        names << QStringLiteral("inn");
        values << INN_INTERNAL;
        if (byKpp) {
            names << QStringLiteral("kpp");
            values << KPP_INTERNAL;
        }
    }
    sql += QStringLiteral(" order by c.id");
    for (const QString& code : {CODE, CODE1}) {
        const QString wanted = code.trimmed().toUpper();
        if (wanted.isEmpty())
            continue;
        values[0] = wanted;
        if (const qint64 id = AsInt64(FIBQueryValue(sql, names, values, Database())); id != 0)
            return id;
    }
    return 0;
}

// ---- Other look-ups --------------------------------------------------------------------------------

QList<qint64> TDMOrgs::MDLPGetMainOrgs()
{
    QList<qint64> ids;
    // The query has a single column, and each element of the result is used directly as an id.
    const QVariantList rows = FIBQueryValuesRows(
        QStringLiteral("select o.id from orgs o where o.is_storage = 1 and o.mdlp_sys_id is not null "
                       "and exists (select 1 from orgs c where c.id_parent_org = o.id) order by o.id"),
        {}, {}, Database());
    for (const QVariant& id : rows)
        ids << AsInt64(id);
    return ids;
}

bool TDMOrgs::IsMainDB()
{
    // The comparison is made by the database itself; it gives NULL, not true, when either of the
    // two ids is NULL.
    return AsBoolean(FIBQueryValue(QStringLiteral("select stid = stid_main from db_vars"), {}, {}, Database()));
}

// ---- Choosing an organisation --------------------------------------------------------------------

TOrgChooserRequest TDMOrgs::OrgChooserRequest(TOrgType pOrgType, const QString& pCurrName, qint64 pCurrentID,
                                              const QString& pCurrentINN, const QString& pCaption)
{
    TOrgChooserRequest request;
    request.OrgType = pOrgType;
    request.DefaultFilter = orgChooserFilter(pOrgType);
    request.Caption = pCaption;
    if (!pCurrName.isEmpty()) {
        request.Caption = (pCaption.isEmpty() ? QStringLiteral("Поиск контрагента") : pCaption)
            + QStringLiteral(" : ") + pCurrName;
        // The delimiters are blanks only, so a comma can stay at the end of the word and is cut
        // below: "Alfa," becomes "Alfa". The search line gets this one word, while the caption
        // shows the full name.
        QString word = GetWord(pCurrName, QStringLiteral(" \t\r\n")).Text;
        if (word.endsWith(u','))
            word.chop(1);
        request.SearchText = word;
    }
    request.INN = pCurrentINN;
    request.CurrentID = pCurrentID;
    return request;
}

bool TDMOrgs::SelectOrg(TOrgType pOrgType, const QString& pCurrName, qint64 pCurrentID, const QString& pCurrentINN,
                        const QString& pCaption, qint64& ResultOrg)
{
    ResultOrg = 0;
    IDMOrgChooser* chooser = Registered<IDMOrgChooser>();
    if (!chooser)
        return false;
    // The dialog writes into a local variable, so an id left there by a cancelled dialog does not
    // reach ResultOrg, which stays 0.
    qint64 chosen = 0;
    if (!chooser->ChooseOrg(OrgChooserRequest(pOrgType, pCurrName, pCurrentID, pCurrentINN, pCaption), chosen))
        return false;
    ResultOrg = chosen;
    return true;
}

qint64 TDMOrgs::SelectOrg(TOrgType pOrgType, const QString& pCurrName, qint64 pCurrentID, const QString& pCurrentINN,
                          const QString& pCaption)
{
    qint64 id = 0;
    // A caller of this overload can't tell a cancelled dialog or a missing chooser apart; it sees
    // 0 for both.
    return SelectOrg(pOrgType, pCurrName, pCurrentID, pCurrentINN, pCaption, id) ? id : 0;
}
