/*
 * Turns the filters of the contacts window into one Firebird select and formats two of its
 * computed columns. BuildContactsQuery gathers the condition and its parameters, and
 * TContactsQuery then joins the same pieces into the full list, the background load or a single
 * row. The select text must come from ContactsSelectText, because the conditions rely on its
 * aliases c, o and cc. Names and values of the parameters lie in two lists matched by index, so
 * both must grow together.
 */
#include "clients/ContactsQuery.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"

namespace contactsQuery {
namespace {

bool hasValue(const QVariant& V)
{
    return V.isValid() && !VarIsNull(V);
}

// Brings a time to QTime whether it comes as a time, a date with time or ISO text. A null or
// unreadable value gives an invalid QTime, which the callers test with isValid.
QTime time(const QVariant& V)
{
    if (!hasValue(V))
        return QTime();
    if (V.typeId() == QMetaType::QTime)
        return V.toTime();
    if (V.typeId() == QMetaType::QDateTime)
        return V.toDateTime().time();
    return QTime::fromString(V.toString(), Qt::ISODate);
}

} // namespace
} // namespace contactsQuery

QString TContactsQuery::SQL() const
{
    return Select + QStringLiteral(" where ") + Condition + QStringLiteral("\n") + Order;
}

QString TContactsQuery::LoadSQL() const
{
    if (!Reverse)
        return SQL();
    // Differs from Order only in the direction of the id: contacts 5 and 6 of one date and time
    // come here as 6, 5, where SQL gives 5, 6.
    return Select + QStringLiteral(" where ") + Condition + QStringLiteral("\norder by c.date_doc desc,c.time_doc desc,c.id desc");
}

QString TContactsQuery::SingleRowSQL() const
{
    // The filters stay in force, so a contact that no longer meets them gives no row. The caller
    // binds the condition's own parameters as well as :id.
    return Select + QStringLiteral(" where (") + Condition + QStringLiteral(") and c.id = :id");
}

QString ContactsSelectText(TDM& Dm)
{
    // text_parent and time_contract are selected as nulls only to give the dataset fields of those
    // names; their texts are made at display time. A contract without date_end ends at date_start
    // + days_end, and the days left are counted to that same date. All joins are left joins, so a
    // contact without a client, contract, parent or completion record still comes.
    return QStringLiteral("select c.*,o.name as name_org,cast(null as varchar(1)) as text_parent,\n") +
           Dm.GetFieldsSQL(QStringLiteral("CONTACTS"), QStringLiteral("c1"), QStringLiteral("parent"), false) +
           QStringLiteral(",\n") +
           Dm.GetFieldsSQL(QStringLiteral("OUT_ORGS_CONTRACTS"), QStringLiteral("ooc"), QStringLiteral("contract"), false) +
           QStringLiteral(",\n") +
           Dm.GetFieldsSQL(QStringLiteral("OUT_ORGS_CONTRACT_TYPES"), QStringLiteral("ooct"), QStringLiteral("contract_type"),
                           false) +
           QStringLiteral(
               ",\ncoalesce(ooc.date_end, ooc.date_start + ooc.days_end) as date_end_contract_txt,\n"
               "cast(null as varchar(20)) as time_contract,\n"
               "cast(current_date - ooc.date_start as integer) as days_start_contract1,\n"
               "cast(coalesce(ooc.date_end, ooc.date_start + ooc.days_end) - current_date as integer) as days_end_contract1,\n"
               "(select name from db_users where id = c.id_db_users) as name_db_user,\n"
               "(select name from orgs where id = c.id_manager) as name_manager,\n"
               "(select name from orgs where id = o.id_manager) as name_manager_org,\n"
               "(select name from orgs where id = o.id_curator) as name_curator,\n"
               "(select name from contact_types where id = c.id_contact_types) as name_contact_type,\n"
               "cc.id as id_result, cc.info_result, cc.type_result, cc.regdt as regdt_result,\n"
               "o.telephone, o.telephone_mobile, o.telephone_home\n"
               " from contacts c\n"
               " left join orgs o on o.id = c.id_orgs\n"
               " left join out_orgs_contracts ooc on ooc.id = c.id_out_orgs_contracts\n"
               " left join out_orgs_contract_types ooct on ooct.id = ooc.id_out_orgs_contract_types\n"
               " left join contacts c1 on c1.id = c.id_parent\n"
               " left join contacts_check cc on cc.id = c.id\n");
}

TContactsQuery BuildContactsQuery(const TContactsFilter& F, const QString& SelectText)
{
    TContactsQuery q;
    q.Select = SelectText;
    // The constant first term lets each filter begin with " and " without asking whether it is the
    // first.
    QString w = QStringLiteral("1=1");
    auto param = [&q](const char* Name, const QVariant& Value) {
        q.ParamNames << QLatin1String(Name);
        q.ParamValues << Value;
    };
    if (F.MinDate.isValid()) {
        w += QStringLiteral(" and c.date_doc>=:min_date_doc");
        param("min_date_doc", F.MinDate);
    }
    if (F.MaxDate.isValid()) {
        w += QStringLiteral(" and c.date_doc<=:max_date_doc");
        param("max_date_doc", F.MaxDate);
    }
    // A chosen manager is matched by id, and typed text is used only when there is no id. With
    // neither of them the two check boxes have no effect.
    if (F.ManagerID != 0 || !F.ManagerText.isEmpty()) {
        QString own, org;
        if (F.ManagerID != 0) {
            own = QStringLiteral(" c.id_Manager = ") + QString::number(F.ManagerID);
            org = QStringLiteral(" o.id_Manager = ") + QString::number(F.ManagerID);
        } else {
            own = QStringLiteral(" exists(select name from orgs where id = c.id_manager and name containing :name_manager)");
            org = QStringLiteral(" exists(select name from orgs where id = o.id_manager and name containing :name_manager)");
            // Added once even when both conditions below name it, since a parameter is bound by
            // name.
            param("name_manager", F.ManagerText);
        }
        QStringList parts;
        // Both boxes off works as both on, which keeps the brackets from ever being empty. Own on
        // and client off gives only c.id_manager; own off and client on gives only o.id_manager.
        if (F.CheckManager || !F.CheckManagerOrg)
            parts << own;
        if (F.CheckManagerOrg || !F.CheckManager)
            parts << org;
        w += QStringLiteral(" and ( ") + parts.join(QStringLiteral(" or ")) + u')';
    }
    if (F.OrgID != 0) {
        w += QStringLiteral(" and c.id_orgs = ") + QString::number(F.OrgID);
    } else if (!F.OrgText.isEmpty()) {
        w += QStringLiteral(" and o.name containing :name_org");
        param("name_org", F.OrgText);
    }
    if (F.CuratorID != 0) {
        w += QStringLiteral(" and o.id_curator = ") + QString::number(F.CuratorID);
    } else if (!F.CuratorText.isEmpty()) {
        w += QStringLiteral(" and exists(select name from orgs where id = o.id_curator  and name containing :name_curator)");
        param("name_curator", F.CuratorText);
    }
    if (F.ContactTypeID != 0) {
        w += QStringLiteral(" and c.id_contact_types = ") + QString::number(F.ContactTypeID);
    } else if (!F.ContactTypeText.isEmpty()) {
        w += QStringLiteral(" and exists(select name from contact_types where id = c.id_contact_types  and name containing "
                            ":name_contact_type)");
        param("name_contact_type", F.ContactTypeText);
    }
    // contacts_check is left joined, so a null cc.ID means the contact has no completion record.
    // The status All adds no condition.
    if (F.Status == TContactsStatus::NotDone)
        w += QStringLiteral(" and cc.ID is null");
    else if (F.Status == TContactsStatus::Done)
        w += QStringLiteral(" and cc.ID is not null");
    // regdt is cut to its date, so a contact completed at 15:00 on the last day of the period
    // still counts. A contact without a completion record has a null regdt and drops out as soon
    // as either bound is set.
    if (F.MinDateCC.isValid()) {
        w += QStringLiteral(" and cast(cc.regdt as date)>=:min_date_cc");
        param("min_date_cc", F.MinDateCC);
    }
    if (F.MaxDateCC.isValid()) {
        w += QStringLiteral(" and cast(cc.regdt as date)<=:max_date_cc");
        param("max_date_cc", F.MaxDateCC);
    }
    q.Condition = w;
    q.Reverse = F.OrderReverse;
    q.Order = F.OrderReverse ? QStringLiteral("order by c.date_doc desc,c.time_doc desc,c.id")
                             : QStringLiteral("order by c.date_doc,c.time_doc,c.id");
    return q;
}

// Joins the parts that are present: date, 14:30 and "call back" give the date, then " 14:30: call
// back". A time of 00:00 counts as not given, and without a parent id the text is empty whatever
// the other values are.
QString ContactParentText(const QVariant& IDParent, const QVariant& DateParent, const QVariant& TimeParent,
                          const QVariant& InfoParent)
{
    if (!contactsQuery::hasValue(IDParent))
        return QString();
    QString s = contactsQuery::hasValue(DateParent) ? AsDateTime(DateParent).date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    const QTime t = contactsQuery::time(TimeParent);
    if (t.isValid() && t != QTime(0, 0))
        s += u' ' + t.toString(QStringLiteral("hh:mm"));
    const QString info = contactsQuery::hasValue(InfoParent) ? InfoParent.toString() : QString();
    if (!info.isEmpty())
        s += QStringLiteral(": ") + info;
    return s;
}

// One missing end leaves its side blank: 09:00 and null give "09:00 - ". Midnight is shown here as
// 00:00, unlike in ContactParentText.
QString ContactTimeContractText(const QVariant& TimeStart, const QVariant& TimeEnd)
{
    const QTime s = contactsQuery::time(TimeStart), e = contactsQuery::time(TimeEnd);
    const QString st = s.isValid() ? s.toString(QStringLiteral("hh:mm")) : QString();
    const QString et = e.isValid() ? e.toString(QStringLiteral("hh:mm")) : QString();
    if (st.isEmpty() && et.isEmpty())
        return QString();
    return st + QStringLiteral(" - ") + et;
}
