/*
 * Shows the payments linked to a document, or the documents linked to a payment, in one view class
 * with two modes. SetRow stores the chosen row and calls Open, which builds the query for the mode
 * and loads it in the background; OpenTerminate then shows the rows, sums them and loads again if
 * another row was chosen meanwhile. A non-null FThread marks a running load, so each view runs one
 * at a time. The functions at the end keep one window per mode.
 */
#include "settlements/DocPayments.h"

#include "core/Exception.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/KMCurrencyLabel.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "settlements/SettlementStatement.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The windows delete themselves on closing; QPointer then becomes null, so the next call creates a
// new window instead of using a dead one.
QPointer<TSeeOplatForNaklForm> docPaymentsInstance;
QPointer<TSeeOplatNakladForm> paymentDocsInstance;

// The amount one link assigns to a document: its own sum if it has one, else price times quantity
// divided by quantity_dnmr, with 1 for null. Price 10, quantity 6 and quantity_dnmr 3 give 20. The
// text expects the payment joins under the alias b.
const QString sideLinkAmount = QStringLiteral("coalesce(b.summary,b.price*b.quantity/coalesce(b.quantity_dnmr, 1))");

// The storage is passed as a full expression because it may belong to another table than the
// client: for services the client comes from a, the storage from c.
QString namesOf(const QString& Alias, const QString& Storage)
{
    return QStringLiteral("(select name from orgs where id = %1.id_orgs) as name_org, "
                          "(select name from orgs where id = %2) as name_storage")
        .arg(Alias, Storage);
}

} // namespace

// The code picks both the payment tables and the link column. Client contracts, outgoing invoices
// and services are looked up in the incoming payments, other codes in the outgoing ones.
QString DocPaymentsSQL(int Code)
{
    using namespace StatementRow;
    const QString p = Code == ClientContract || Code == OutInvoice || Code == Service ? QStringLiteral("in")
                                                                                      : QStringLiteral("out");
    // Grouping gives one row per payment however many links it has. A payment of 1000 with links
    // of 300 and 200 to the document shows summary_all 1000 and summary_pay 500.
    QStringList lines{
        QStringLiteral("select a.id,a.date_doc,a.summary as summary_all,sum(") + sideLinkAmount
            + QStringLiteral(") as summary_pay,a.id_storage,a.id_orgs,") + namesOf(QStringLiteral("a"), QStringLiteral("a.id_storage"))
            + QStringLiteral(",cast(' ' as varchar(30)) as code_doc_reason"),
        QStringLiteral("from %1_payments a join %1_payment_joins b on a.id= b.id_%1_payments").arg(p)};
    // Invoices are paid by row, so the rows table is needed to get from a link to its invoice;
    // contracts and services are linked directly.
    if (Code == OutInvoice)
        lines << QStringLiteral(" join out_invoices_rows c  on b.id_out_invoices_rows  = c.id");
    else if (Code == InInvoice)
        lines << QStringLiteral(" join in_invoices_rows c on  b.id_in_invoices_rows = c.id");
    QString where;
    switch (Code) {
    case ClientContract: where = QStringLiteral(" b.id_out_orgs_contracts = :ID"); break;
    case SupplierContract: where = QStringLiteral(" b.id_in_orgs_contracts = :ID"); break;
    case OutInvoice: where = QStringLiteral(" c.id_out_invoices=:ID"); break;
    case InInvoice: where = QStringLiteral(" c.id_in_invoices=:ID"); break;
    case Service: where = QStringLiteral(" b.id_service_job_journal_cl = :ID"); break;
    // An unknown code gives an empty result with the usual columns. The condition still mentions
    // :ID because Open passes that parameter for each code.
    default: where = QStringLiteral("  false and a.id = :ID");
    }
    lines << QStringLiteral(" where") + where;
    lines << QStringLiteral("group by a.id,a.date_doc, a.summary,a.id_storage,a.id_orgs");
    lines << QStringLiteral("order by a.date_doc,a.id");
    return lines.join(QStringLiteral("\r\n"));
}

// The prefixes are opposite: an incoming payment (codes from 200) covers outgoing documents, an
// outgoing one incoming documents.
QString PaymentDocsSQL(int Code)
{
    const bool in = Code >= 200;
    const QString d = in ? QStringLiteral("out") : QStringLiteral("in");
    const QString p = in ? QStringLiteral("in") : QStringLiteral("out");
    // For a code that is no payment the condition is false but keeps :ID, which Open sets in any
    // case.
    const QString mine = StatementRow::IsPayment(Code) ? QStringLiteral(" and b.id_%1_payments = :ID").arg(p)
                                                       : QStringLiteral("  and False and :ID = 0");
    // The branches of the union match by position and take their column names from the first, so a
    // column added to one must be added at the same place in the others, including the services
    // branch below. The links of an invoice's rows are summed into one line per invoice.
    QString sql = QStringLiteral(
                      "select a.id, a.date_doc, cast(a.number_doc as varchar(50)) as number_doc, a.id_doc_reasons,"
                      " a.summary_price as summary_all, sum(%3) as summary_pay, a.id_storage, a.id_orgs, a.pay_deadline, %4,"
                      " 1 as type_doc, cast('Накладная' as varchar(300)) as type_doc_name,"
                      " cast(r.name as varchar(255)) as name_doc_reason, cast(r.code as varchar(50)) as code_doc_reason,"
                      " cast(null as bigint) as id_out_orgs_contracts\r\n"
                      "from %1_invoices a join %1_invoices_rows a1 on a1.id_%1_invoices= a.id join %2_payment_joins b on "
                      "a1.id= b.id_%1_invoices_rows left join doc_reasons r on r.id = a.id_doc_reasons\r\n"
                      "where b.id_%1_invoices_rows is not null%5\r\n"
                      "group by a.id, a.date_doc, a.number_doc, a.id_doc_reasons, a.summary_price, a.id_storage, a.id_orgs,"
                      " a.pay_deadline, r.name, r.code\r\n"
                      "union all\r\n"
                      "select a.id, a.date_doc, a.number_doc, null, a.summary, sum(b.summary), a.id_storage, a.id_orgs,"
                      " a.pay_deadline, %6, 2, 'Договор', null, null, null\r\n"
                      "from %1_orgs_contracts a join %2_payment_joins b on a.id= b.id_%1_orgs_contracts\r\n"
                      "where 1=1%5\r\n"
                      "group by a.id, a.date_doc, a.number_doc, a.summary, a.id_storage, a.id_orgs, a.pay_deadline\r\n")
                      .arg(d, p, sideLinkAmount, namesOf(QStringLiteral("a"), QStringLiteral("a.id_storage")), mine,
                           namesOf(QStringLiteral("a"), QStringLiteral("a.id_storage")));
    // Services are added for incoming payments only, and cancelled ones are left out. This is the
    // branch that can fill id_out_orgs_contracts, by which the grid recognises a service belonging
    // to a contract.
    if (in)
        sql += QStringLiteral(
                   "union all\r\n"
                   "select a.id, c.date_doc, null, null, a.summary, sum(b.summary), c.id_storage, a.id_orgs, a.pay_deadline,"
                   " %1, 3, 'Услуга: ' || coalesce(max(s.name), ''), null, null, a.id_out_orgs_contracts\r\n"
                   "from service_job_journal_cl a join service_job_journal c on a.id_service_job_journal=c.id join "
                   "in_payment_joins b on a.id= b.id_service_job_journal_cl left join service_jobs s on s.id = c.id_service_jobs\r\n"
                   "where c.cancelled_dt is null%2\r\n"
                   "group by a.id, c.date_doc, a.summary, c.id_storage, a.id_orgs, a.pay_deadline, a.id_out_orgs_contracts\r\n")
                   .arg(namesOf(QStringLiteral("a"), QStringLiteral("c.id_storage")), mine);
    // Sorts the whole union by date, then by id, using column positions.
    return sql + QStringLiteral(" order by 2,1");
}

// The mode is fixed for the life of the window; it decides the object name, the captions, the
// columns and later the query.
TDocPaymentsView::TDocPaymentsView(bool PaymentsOfDocument, QWidget* Owner)
    : TForm(Owner), FPaymentsOfDocument(PaymentsOfDocument)
{
    setObjectName(PaymentsOfDocument ? QStringLiteral("SeeOplatForNaklForm") : QStringLiteral("SeeOplatNakladForm"));
    SetCaption(PaymentsOfDocument ? QStringLiteral("Список оплат к документу") : QStringLiteral("Список оплаченных документов"));
    // Closing destroys the window, so a plain pointer to it must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    FTable = new TClientDataSet(this);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    LabSummaryDoc = AddMoneyLabel(this, top, QStringLiteral("Сумма документа:"), "LabSummaryDoc");
    top->addStretch();
    main->addLayout(top);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    if (PaymentsOfDocument)
        SetSettlementColumns(Grid, {{"DATE_DOC", "Дата", 80}, {"SUMMARY_ALL", "Сумма оплаты", 100},
                                    {"SUMMARY_PAY", "К документу", 100}, {"NAME_ORG", "Контрагент", 160},
                                    {"NAME_STORAGE", "Предприятие", 130}, {"ID", "ID", 70}});
    else
        SetSettlementColumns(Grid, {{"TYPE_DOC_NAME", "Документ", 140}, {"DATE_DOC", "Дата", 80},
                                    {"NUMBER_DOC", "Номер", 80}, {"SUMMARY_ALL", "Сумма документа", 100},
                                    {"SUMMARY_PAY", "Оплачено", 100}, {"NAME_ORG", "Контрагент", 160},
                                    {"NAME_DOC_REASON", "Основание", 120}, {"PAY_DEADLINE", "Срок оплаты", 80},
                                    {"ID", "ID", 70}});
    main->addWidget(Grid, 1);
    auto* totals = new QHBoxLayout;
    LabSummaryPay = AddMoneyLabel(this, totals,
                              PaymentsOfDocument ? QStringLiteral("Оплачено по документу:") : QStringLiteral("Оплачено:"),
                              "LabSummaryPay");
    LabSummary = AddMoneyLabel(this, totals,
                           PaymentsOfDocument ? QStringLiteral("Всего по оплатам:") : QStringLiteral("Сумма документов:"),
                           "LabSummary");
    totals->addStretch();
    main->addLayout(totals);
    auto* cancel = new QAction(this);
    cancel->setObjectName(QStringLiteral("ActionCancel"));
    cancel->setShortcut(Qt::Key_Escape);
    addAction(cancel);
    connect(cancel, &QAction::triggered, this, &QWidget::close);
    // Marks rows of another client than the chosen one, and services that belong to a contract. A
    // CurrID_Org of 0 turns the client check off. The contract column is looked up with FindField
    // because the payments query doesn't have it. The values come from the table's current record,
    // so the handler relies on the table standing on the row being drawn.
    Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& AFont, TColor&, bool) {
        if (!FTable->Active() || FTable->IsEmpty())
            return;
        const qint64 org = FTable->FieldByName(QStringLiteral("ID_ORGS"))->AsVariant().toLongLong();
        const TField* covered = FTable->FindField(QStringLiteral("ID_OUT_ORGS_CONTRACTS"));
        if ((CurrID_Org != 0 && org != CurrID_Org) || (covered && !covered->IsNull())) {
            AFont.Color = 0x0000FF;
            AFont.Bold = true;
        }
    };
    resize(700, 300);
}

TDocPaymentsView::~TDocPaymentsView()
{
    // The handler is removed before the thread is told to stop, so that it can't run against a
    // destroyed view.
    if (FThread) {
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
}

// The values are stored before Open reads them. During a running load they just replace the
// earlier ones, while the document's sum on the label changes at once.
void TDocPaymentsView::SetRow(qint64 ID_Org, qint64 ID, int Code, Currency Summary)
{
    CurrID_Org = ID_Org;
    CurrID = ID;
    CurrTYPE = Code;
    LabSummaryDoc->SetValue(Summary.toDouble());
    Open();
}

void TDocPaymentsView::Open()
{
    // A request during a load is remembered, not queued: if rows 6 and 7 are chosen while 5 is
    // loading, 7 is loaded next and 6 is skipped.
    if (Loading()) {
        NeedNewRefresh = true;
        return;
    }
    NeedNewRefresh = false;
    FThread = StartSettlementsLoad(
        *DM, this, Grid, FTable, FPaymentsOfDocument ? DocPaymentsSQL(CurrTYPE) : PaymentDocsSQL(CurrTYPE),
        {{QStringLiteral("ID"), CurrID}},
        FPaymentsOfDocument ? QStringLiteral("Просмотр оплат к документу") : QStringLiteral("Просмотр оплачиваемых документов"),
        QStringLiteral("Ошибка при генерации запроса по оплатам к данному документу"), [this] { OpenTerminate(); });
    // Started after FThread is assigned, so the end handler finds the pointer set. If the load
    // couldn't be made, FThread stays null and the next SetRow can try again.
    if (FThread)
        FThread->Start();
}

void TDocPaymentsView::OpenTerminate()
{
    // Cleared first, because the Open at the end of this method would otherwise take the finished
    // load for a running one and merely set the flag again.
    TDBThread* thread = FThread;
    FThread = nullptr;
    // The grid gets the table back after a successful load; after a failed one it isn't attached
    // here, but the totals and a waiting refresh are still dealt with.
    if (SettlementsLoadEnded(this, thread, FTable, QStringLiteral("Ошибка при завершении запроса по оплатам для документа"))) {
        SetFieldsDisplayFormat(FTable, kSettlementMoneyFormat, QStringLiteral("%SUMMARY%"), false, true);
        Grid->SetDataSet(FTable);
        FitSettlementColumns(Grid);
    }
    ShowSummary();
    if (NeedNewRefresh)
        Open();
}

// SUMMARY_ALL is the full sum of each row, so the second total can exceed the first: payments of
// 1000 with 300 for the document and 500 with 500 give 800 and 1500. A closed or empty table gives
// zeros.
void TDocPaymentsView::ShowSummary()
{
    Currency pay, all;
    if (FTable->Active() && !FTable->IsEmpty()) {
        // Summing moves the table's cursor. The controls are detached so the grid doesn't follow,
        // and the old row is restored before they are attached again.
        const int at = FTable->RecNo();
        FTable->DisableControls();
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            pay += FTable->FieldByName(QStringLiteral("SUMMARY_PAY"))->AsCurrency();
            all += FTable->FieldByName(QStringLiteral("SUMMARY_ALL"))->AsCurrency();
        }
        FTable->SetRecNo(at);
        FTable->EnableControls();
    }
    LabSummaryPay->SetValue(pay.toDouble());
    LabSummary->SetValue(all.toDouble());
}

// Null while no such window exists; unlike the Show functions, these two don't create one.
TSeeOplatForNaklForm* SeeOplatForNaklForm() { return docPaymentsInstance.data(); }
TSeeOplatNakladForm* SeeOplatNakladForm() { return paymentDocsInstance.data(); }

TSeeOplatForNaklForm* ShowSeeOplatForNaklForm()
{
    // Created at the first call and again after the window was closed; an open one is reused. No
    // row is passed here, so the caller has to supply it through SetRow.
    if (!docPaymentsInstance)
        docPaymentsInstance = new TSeeOplatForNaklForm;
    docPaymentsInstance->show();
    return docPaymentsInstance.data();
}

TSeeOplatNakladForm* ShowSeeOplatNakladForm()
{
    // Kept apart from the other mode's window, so both can be open side by side.
    if (!paymentDocsInstance)
        paymentDocsInstance = new TSeeOplatNakladForm;
    paymentDocsInstance->show();
    return paymentDocsInstance.data();
}
