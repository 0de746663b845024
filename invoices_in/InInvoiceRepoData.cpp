// The report data of the incoming invoice window: the variables its print forms see (header,
// the supplier, storage and consignor blocks, the total in words, the additional header fields)
// and the print copy of its rows.
#include "invoices_in/InInvoiceUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsRus.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmUtilsDataSet.h"
#include "gui/kmComboEdit.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "platform/dataset/ClientDataSet.h"
#include "reports/RepoManagerUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

using namespace ininvoice_p;

namespace {

using TRepoVars = QList<QPair<QString, QVariant>>;

// A date box as a report date: the zero date (null) when it is empty.
QVariant repoDate(const QDateEdit* Edit)
{
    const QDate d = dateOf(Edit);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

qint64 elementID(const TkmRefElement* Element)
{
    bool ok = false;
    const qint64 id = Element ? Element->ID().trimmed().toLongLong(&ok) : 0;
    return ok ? id : 0;
}

QString elementText(const TkmRefElement* Element, const char* Field)
{
    return Element ? Element->AsString(QString::fromLatin1(Field)) : QString();
}

qint64 elementInt64(const TkmRefElement* Element, const char* Field)
{
    return Element ? Element->AsInt64(QString::fromLatin1(Field)) : 0;
}

QString nameOf(const char* Table, qint64 ID)
{
    const QVariant v = FIBQueryValue(QStringLiteral("select name from %1 where id =:id").arg(QString::fromLatin1(Table)),
                                     {ID}, DM->FibDB());
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// The organisation block of one role; Suffix "_ORG", "_STORAGE" or "_ORG2".
void addOrgBlock(TRepoVars& Vars, const TkmRefElement* Element, const QString& Suffix)
{
    const auto add = [&Vars, &Suffix](const char* Name, const QVariant& Value) {
        Vars << qMakePair(QString::fromLatin1(Name) + Suffix, Value);
    };
    add("VARID", elementID(Element));
    add("VARNAME", elementText(Element, "NAME"));
    add("VARINN", elementText(Element, "INN"));
    add("VARKPP", elementText(Element, "KPP"));
    add("VAROKPO", elementText(Element, "OKPO"));
    add("VAROKONH", elementText(Element, "OKONH"));
    const qint64 country = elementInt64(Element, "ID_COUNTRIES");
    add("VARID_COUNTRY", country);
    add("VARNAME_COUNTRY", nameOf("countries", country));
    const qint64 city = elementInt64(Element, "ID_CITIES");
    add("VARID_CITIES", city);
    add("VARNAME_CITY", nameOf("cities", city));
    add("VARADDRESS", elementText(Element, "ADDRESS"));
    const qint64 account = elementInt64(Element, "ID_ACCOUNT_DEFAULT");
    add("VARDEFAULT_ID_ACCOUNT", account);
    const QVariantList bank = FIBQueryValues(
        QStringLiteral("select a.account,b.id as ID_BANK,b.name,b.inn,b.kpp,b.bik,b.corr_account,b.id_cities,(select "
                       "name from cities where id = b.id_cities) as name_city from orgs_accounts a left join banks b on "
                       "a.id_banks = b.id where a.id = :id"),
        {account}, DM->FibDB());
    const auto text = [&bank](int i) { return bank.value(i).isNull() ? QString() : bank.value(i).toString(); };
    // The consignor's account number has a name of its own in this window's templates.
    Vars << qMakePair(Suffix == QLatin1String("_ORG2") ? QStringLiteral("VARACCOUNT_DEFAULT_ORG2")
                                                       : QStringLiteral("VARDEFAULT_ACCOUNT") + Suffix,
                      QVariant(text(0)));
    add("VARDEFAULT_CORR_ACCOUNT", text(6));
    add("VARDEFAULT_ID_BANK", bank.value(1).toLongLong());
    add("VARDEFAULT_NAME_BANK", text(2));
    add("VARDEFAULT_NAME_CITY", text(8));
    add("VARDEFAULT_ID_CITY", bank.value(7).toLongLong());
    add("VARDEFAULT_INN_BANK", text(3));
    add("VARDEFAULT_BIK_BANK", text(5));
}

} // namespace

QList<QPair<QString, QVariant>> TInInvoiceForm::RepoVariables()
{
    TRepoVars vars;
    const auto add = [&vars](const char* Name, const QVariant& Value) { vars << qMakePair(QString::fromLatin1(Name), Value); };
    const TInInvoiceHeader& h = FData->Header;
    add("VARDATE_DOC", QDateTime(GetDateDoc(), QTime(0, 0)));
    add("VARTIME_DOC", DoubleToDateTime(TimeToDouble(h.TimeDoc)));
    add("VARNUMBER_DOC", EditNumberDoc->text());
    add("VARID", GetActiveID());
    add("VARID_USER_OLD", h.IdDbUsers);
    const QVariant user = FIBQueryValue(QStringLiteral("select name from db_users where id = :id"), {h.IdDbUsers}, DM->FibDB());
    add("VARNAME_USER_OLD", user.isValid() && !user.isNull() ? user.toString() : QString());
    add("VARNUMBER_DOC_ORGS", EditNumberDocOrg->text());
    add("VARNUMBER_FACT_ORGS", EditNumberFactOrg->text());
    add("VARINFOPREQ", EditInfoPreq->text());
    add("VARID_CONTRACTS", FID_CONTRACTS);
    for (const char* role : {"SUBAGENT", "MANAGER"}) {
        vars << qMakePair(QStringLiteral("VARID_") + QString::fromLatin1(role), QVariant(elementID(ManagerElement)));
        vars << qMakePair(QStringLiteral("VARNAME_") + QString::fromLatin1(role), QVariant(elementText(ManagerElement, "NAME")));
    }
    add("VARID_FINANCE", elementID(FinanceElement));
    add("VARNAME_FINANCE", elementText(FinanceElement, "NAME"));
    add("VARPAY_DEADLINE", repoDate(SROKEdit));
    add("VARISPRIHOD", 1);
    add("VARISINPUT", 1);
    add("VARISOUTPUT", 0);
    add("VARDATE_DOC_ORGS", repoDate(EditDatePost));
    add("VARDATE_FACT_ORGS", repoDate(EditDateFacturaPost));
    addOrgBlock(vars, OrgElement, QStringLiteral("_ORG"));
    add("VARMDLPSentTypeORG", LabSentTypeORG->text());
    add("VARMDLPSentTypeInvoice", RowsView->LabSentTypeInvoice->text());
    add("VARCntMarking", RowsView->LabCntMarking->text());
    add("VARCntMarkingRows", RowsView->LabCNTMarkingRows->text());
    add("VARCntMarks", RowsView->LabCntMarks->text());
    addOrgBlock(vars, StorageElement, QStringLiteral("_STORAGE"));
    addOrgBlock(vars, ConsignorElement, QStringLiteral("_ORG2"));
    add("VARID_DOC_REASON", elementID(DocReasonElement));
    add("VARNAME_DOC_REASON", elementText(DocReasonElement, "NAME"));
    add("VARADV_ORG", EditOrgAdv->text());
    add("VARADV_STORAGE", EditStorageAdv->text());
    add("VARADV_DOC_REASON", EditDocReasonAdv->text());
    const Currency total = RowsView->ThSummary->GetSummarySup(-1, -1);
    add("VARSUMMARY_INVOICE_IN_WORDS", MoneyText(total.toDouble()));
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
        vars << qMakePair(QStringLiteral("VARAdvInfo_") + QString::number(bar->ID()), value);
    }
    return vars;
}

void TInInvoiceForm::NeedRepoData(QObject* Sender)
{
    if (!CDSPrint) {
        CDSPrint = new TClientDataSet(this);
        CDSPrint->setObjectName(QStringLiteral("CDSPrint"));
    }
    ReadDataSet(CDSPrint, FData->TaThis());
    CDSPrint->SetLogChanges(false);
    CDSPrint->First();
    auto* manager = Sender ? qobject_cast<TRepoManager*>(Sender->parent()) : nullptr;
    if (!manager)
        throw Exception(QStringLiteral("Не найден диспетчер печати"));
    for (const auto& [name, value] : RepoVariables())
        manager->SetVariable(name, value);
}
