/*
 * Builds the query that selects payments by a filter and sums up the loaded payments by day.
 * PaymentsListSQL appends one condition per filter that is set, binding dates, IDs and typed names
 * as parameters and inserting the tree conditions as text. BuildPaymentDays runs later, on the
 * rows such a query returned. The two functions share no state.
 */
#include "settlements/PaymentsList.h"

#include "core/Currency.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QLocale>
#include <QMap>

TPaymentsListQuery PaymentsListSQL(const TPaymentsListFilter& F)
{
    TPaymentsListQuery q;
    // A name from orgs wins; when the ID finds none, the name is put together from the payment's
    // own name and extension fields. "where true" lets every filter below start with "and",
    // whichever of them comes first.
    QStringList lines{
        QStringLiteral("select a.id,a.date_doc,a.number_doc,a.type_doc,a.id_orgs,a.id_storage,a.id_db_users,a.regdt,a.summary,a.comments"),
        QStringLiteral(",coalesce((select name from orgs where id = a.id_orgs),coalesce(nm_org,'')||iif(ext_org is not null,' '||ext_org,'')) as NAME_ORG"),
        QStringLiteral(",coalesce((select name from orgs where id = a.id_storage),coalesce(nm_storage,'')||iif(ext_storage is not null,' '||ext_storage,'')) as NAME_STORAGE"),
        QStringLiteral(",get_payment_type_doc_name(a.type_doc) as type_doc_name"),
        QStringLiteral("from ") + (F.In ? QStringLiteral("IN") : QStringLiteral("OUT")) + QStringLiteral("_payments a"),
        QStringLiteral("where true")};
    if (F.MinDate.isValid()) {
        lines << QStringLiteral("and a.date_doc>=:p_mindate");
        q.Params.append({QStringLiteral("p_mindate"), F.MinDate});
    }
    if (F.MaxDate.isValid()) {
        lines << QStringLiteral("and a.date_doc<=:p_maxdate");
        q.Params.append({QStringLiteral("p_maxdate"), F.MaxDate});
    }
    // Type 0 is a valid type, so only a negative value means no condition.
    if (F.TypeDoc >= 0) {
        lines << QStringLiteral("and a.type_doc = :p_type_doc");
        q.Params.append({QStringLiteral("p_type_doc"), F.TypeDoc});
    }
    // A chosen ID beats typed text. Firebird's "containing" looks for the text anywhere in the
    // name, ignoring case.
    if (F.IDStorage != 0) {
        lines << QStringLiteral("and a.id_STORAGE=:p_id_storage");
        q.Params.append({QStringLiteral("p_id_storage"), F.IDStorage});
    } else if (!F.StorageText.isEmpty()) {
        lines << QStringLiteral("and exists(select id from orgs where id = a.id_storage and name containing :name_pay_storage)");
        q.Params.append({QStringLiteral("name_pay_storage"), F.StorageText});
    }
    if (F.IDOrg != 0) {
        lines << QStringLiteral("and a.id_orgs = :p_id_org");
        q.Params.append({QStringLiteral("p_id_org"), F.IDOrg});
    } else if (!F.OrgText.isEmpty()) {
        lines << QStringLiteral("and a.id_orgs in (select id from orgs where name containing :name_org)");
        q.Params.append({QStringLiteral("name_org"), F.OrgText});
    } else if (!F.OrgsCondition.isEmpty()) {
        // The tree's condition counts only when no counterparty was chosen or typed.
        lines << QStringLiteral("and  ") + F.OrgsCondition.trimmed();
    }
    // A payment passes if either group column matches. Both conditions must be filled together: an
    // empty second one would leave "or" with nothing after it.
    if (!F.GroupsCondition.isEmpty())
        lines << QStringLiteral("and exists(select id from orgs where id = a.id_orgs and (") + F.GroupsCondition.trimmed()
                     + QStringLiteral(" or ") + F.Groups1Condition.trimmed() + QStringLiteral("))");
    // No order is given; the caller appends its own.
    q.SQL = lines.join(QStringLiteral("\r\n"));
    return q;
}

Currency BuildPaymentDays(TDataSet* Detail, TClientDataSet* Days)
{
    Days->Close();
    Days->FieldDefs().Clear();
    Days->FieldDefs().Add(QStringLiteral("DATE_DOC"), ftDate);
    Days->FieldDefs().Add(QStringLiteral("DATE_DAY_NAME"), ftString, 20);
    Days->FieldDefs().Add(QStringLiteral("CNT"), ftInteger);
    Days->FieldDefs().Add(QStringLiteral("SUMMARY"), ftCurrency);
    Days->CreateDataSet();
    struct TDay
    {
        int count = 0;
        Currency sum;
    };
    // QMap keeps its keys sorted, which gives the day rows their date order. A day's first payment
    // creates a zeroed entry.
    QMap<QDate, TDay> days;
    Currency total;
    if (Detail->Active()) {
        Detail->DisableControls();
        for (Detail->First(); !Detail->Eof(); Detail->Next()) {
            const TField* s = Detail->FieldByName(QStringLiteral("SUMMARY"));
            // An empty sum adds nothing but is still counted: 100 and null on one day and 50 on
            // the next give rows (2, 100) and (1, 50) and a total of 150.
            const Currency amount = s->IsNull() ? Currency() : s->AsCurrency();
            TDay& d = days[Detail->FieldByName(QStringLiteral("DATE_DOC"))->AsVariant().toDate()];
            ++d.count;
            d.sum += amount;
            total += amount;
        }
        Detail->First();
        Detail->EnableControls();
    }
    // The program's weekday names are Russian whatever the system's language.
    const QLocale locale(QLocale::Russian, QLocale::Russia);
    // The name is cut to 20 characters, the size of DATE_DAY_NAME.
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        Days->AppendRecord({it.key(), locale.dayName(it.key().dayOfWeek(), QLocale::LongFormat).left(20), it->count,
                            QVariant::fromValue(it->sum)});
    Days->First();
    return total;
}
