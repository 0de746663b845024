#include "invoices_in/InvoiceRepoBlocks.h"

#include "dbkit/kmFib.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>

namespace invoiceRepoBlocks {
namespace {

qint64 elementInt64(const TkmRefElement* Element, const char* Field)
{
    return Element ? Element->AsInt64(QString::fromLatin1(Field)) : 0;
}

QString nameOf(const char* Table, qint64 ID, TFbDatabase* DB)
{
    const QVariant v = FIBQueryValue(QStringLiteral("select name from %1 where id =:id").arg(QString::fromLatin1(Table)),
                                     {ID}, DB);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace
} // namespace invoiceRepoBlocks

qint64 RepoElementID(const TkmRefElement* Element)
{
    bool ok = false;
    const qint64 id = Element ? Element->ID().trimmed().toLongLong(&ok) : 0;
    return ok ? id : 0;
}

QString RepoElementText(const TkmRefElement* Element, const char* Field)
{
    return Element ? Element->AsString(QString::fromLatin1(Field)) : QString();
}

void AddRepoOrgBlock(TRepoVars& Vars, const TkmRefElement* Element, const QString& Suffix, const QString& AccountName,
                     TFbDatabase* DB)
{
    const auto add = [&Vars, &Suffix](const char* Name, const QVariant& Value) {
        Vars << qMakePair(QString::fromLatin1(Name) + Suffix, Value);
    };
    add("VARID", RepoElementID(Element));
    add("VARNAME", RepoElementText(Element, "NAME"));
    add("VARINN", RepoElementText(Element, "INN"));
    add("VARKPP", RepoElementText(Element, "KPP"));
    add("VAROKPO", RepoElementText(Element, "OKPO"));
    add("VAROKONH", RepoElementText(Element, "OKONH"));
    const qint64 country = invoiceRepoBlocks::elementInt64(Element, "ID_COUNTRIES");
    add("VARID_COUNTRY", country);
    add("VARNAME_COUNTRY", invoiceRepoBlocks::nameOf("countries", country, DB));
    const qint64 city = invoiceRepoBlocks::elementInt64(Element, "ID_CITIES");
    add("VARID_CITIES", city);
    add("VARNAME_CITY", invoiceRepoBlocks::nameOf("cities", city, DB));
    add("VARADDRESS", RepoElementText(Element, "ADDRESS"));
    const qint64 account = invoiceRepoBlocks::elementInt64(Element, "ID_ACCOUNT_DEFAULT");
    add("VARDEFAULT_ID_ACCOUNT", account);
    const QVariantList bank = FIBQueryValues(
        QStringLiteral("select a.account,b.id as ID_BANK,b.name,b.inn,b.kpp,b.bik,b.corr_account,b.id_cities,(select "
                       "name from cities where id = b.id_cities) as name_city from orgs_accounts a left join banks b on "
                       "a.id_banks = b.id where a.id = :id"),
        {account}, DB);
    const auto text = [&bank](int i) { return bank.value(i).isNull() ? QString() : bank.value(i).toString(); };
    Vars << qMakePair(AccountName, QVariant(text(0)));
    add("VARDEFAULT_CORR_ACCOUNT", text(6));
    add("VARDEFAULT_ID_BANK", bank.value(1).toLongLong());
    add("VARDEFAULT_NAME_BANK", text(2));
    add("VARDEFAULT_NAME_CITY", text(8));
    add("VARDEFAULT_ID_CITY", bank.value(7).toLongLong());
    add("VARDEFAULT_INN_BANK", text(3));
    add("VARDEFAULT_BIK_BANK", text(5));
}

void AddRepoAdvInfo(TRepoVars& Vars, QWidget* ControlBar)
{
    for (TAdvInfoToolBar* bar : AdvInfoToolBars(ControlBar)) {
        QVariant value;
        QWidget* editor = bar->Editor();
        if (auto* check = qobject_cast<QCheckBox*>(editor)) {
            value = check->isChecked();
        } else if (qobject_cast<QDateEdit*>(editor)) {
            const QVariant d = GetAdvInfoValue(ControlBar, bar->ID());
            value = d.isNull() || !d.isValid() ? QDateTime() : QDateTime(d.toDate(), QTime(0, 0));
        } else if (bar->TypeID() == aitDouble) {
            value = GetAdvInfoValue(ControlBar, bar->ID());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            value = u'\'' + QString(edit->text()).replace(u'\'', QStringLiteral("''")) + u'\'';
        } else {
            continue;
        }
        Vars << qMakePair(QStringLiteral("VARAdvInfo_") + QString::number(bar->ID()), value);
    }
}
