/*
 * Links payments to documents through rows of a join table, each holding a part of the payment's
 * amount. SummaryJoin compares the payment with the sum of its links and either spreads the
 * difference over unpaid documents, oldest first, or takes the excess back from the newest links.
 * SummaryJoinDoc brings the links between one payment and one document to a requested total. Both
 * work inside inTransaction and call lockPayment before they read any link, so the sums they act
 * on cannot be changed by another run for the same payment.
 */
#include "settlements/SummaryJoin.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbError.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/script/fsRTTIModule.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <functional>
#include <vector>

namespace {

// Null means the data module's connection is used. The pointer is not owned, so a database set
// here has to stay alive until it is replaced.
std::atomic<TFbDatabase*> joinDatabase{nullptr};
// How long, in milliseconds, lockPayment goes on retrying a locked row.
std::atomic<int> joinLockWaitMs{30000};

const QString noPaymentId = QStringLiteral(
    "Нельзя выполнить процедуру согласования без указания порядкового номера записи в документах оплаты");

// One row from readRows. In placeRemainder it is a document with its unpaid rest, in
// takeBackExcess a link with its own amount; type holds a PayDocKind value.
struct TJoinRow
{
    qint64 id = 0;
    int type = 0;
    Currency amount;
};

// Binds the values by position, in the order the placeholders appear in the text. Gives the first
// column of the first row, or an invalid QVariant when there is no row; the writing callers ignore
// it.
QVariant execValue(TFbTransaction& Tr, const QString& SQL, const QVariantList& Values)
{
    TFbQuery q(&Tr);
    q.setSQL(SQL);
    for (int i = 0; i < Values.size(); ++i)
        q.setParam(i, Values[i]);
    q.execute();
    return q.eof() ? QVariant() : q.value(0);
}

Currency asMoney(const QVariant& v)
{
    // sum() over no rows is null in SQL, so a payment without links counts as zero.
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>();
    // Any other type is read as a whole number of currency units: 5 becomes a raw value of 5 *
    // Scale.
    return Currency::fromRaw(v.toLongLong() * Currency::Scale);
}

// Locks the payment's row in Tr and returns its amount and counterparty; a row another transaction
// holds is tried again until the wait is over.
struct TLockedPayment
{
    // False when no payment has the requested id; the other two fields then keep their defaults.
    bool found = false;
    Currency summary;
    qint64 idOrgs = 0;
};

TLockedPayment lockPayment(TFbTransaction& Tr, const TPayDirection& D, qint64 ID)
{
    TFbQuery q(&Tr);
    // In Firebird "with lock" takes a write lock on the row as it is fetched, although nothing in
    // it is updated.
    q.setSQL(QStringLiteral("select summary, id_orgs from ") + D.Payments() + QStringLiteral(" where id = :id with lock"));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            q.setParam(0, ID);
            q.execute();
            break;
        } catch (const EFbError& e) {
            // Only lock conflicts are retried. The time is checked after a failed attempt, so with
            // 30000 ms the first conflict at or past that point goes to the caller.
            if (!e.isLockConflict() || clock.elapsed() >= joinLockWaitMs.load())
                throw;
        }
        q.close();
        // A random pause of 20 to 79 ms keeps two waiting workstations from retrying in step.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 80));
    }
    TLockedPayment p;
    if (q.eof())
        return p;
    p.found = true;
    p.summary = asMoney(q.value(0));
    p.idOrgs = q.value(1).toLongLong();
    return p;
}

// Expects four columns: a date used only for sorting, the id, the kind and the amount. All rows
// are read into memory first, so the query is over before the callers start changing the links it
// selected.
std::vector<TJoinRow> readRows(TFbTransaction& Tr, const QString& SQL, const QVariant& Param)
{
    TFbQuery q(&Tr);
    q.setSQL(SQL);
    q.setParam(0, Param);
    q.execute();
    std::vector<TJoinRow> rows;
    for (; !q.eof(); q.next())
        rows.push_back({q.value(1).toLongLong(), q.value(2).toInt(), asMoney(q.value(3))});
    return rows;
}

TFbDatabase* mainDatabase()
{
    if (TFbDatabase* db = joinDatabase.load())
        return db;
    if (!DM)
        throw Exception(QStringLiteral("Нет соединения с базой данных"));
    return DM->FibDB();
}

// Body in the caller's transaction, or in a write transaction of its own committed at the end.
void inTransaction(TFbTransaction* Transaction, const std::function<void(TFbTransaction&)>& Body)
{
    // An exception from Body leaves the caller's transaction open with whatever was already
    // written in it, so the caller has to roll back.
    if (Transaction) {
        Transaction->ensureStarted();
        Body(*Transaction);
        return;
    }
    TFbTransaction tr(mainDatabase());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    Body(tr);
    // Reached only when Body returns normally; an exception skips the commit.
    scope.commit();
}

// Adds a new link and never merges it with an existing one. A payment can therefore have several
// links to the same document, which is why the totals are read with sum().
void insertJoin(TFbTransaction& Tr, const TPayDirection& D, const QString& Column, qint64 Payment, qint64 Doc,
                Currency Amount)
{
    execValue(Tr,
              QStringLiteral("insert into ") + D.Joins() + QStringLiteral(" (") + D.JoinPaymentColumn() + u','
                  + Column + QStringLiteral(",SUMMARY) VALUES (:ID1,:ID2,:SUMMARY)"),
              {Payment, Doc, QVariant::fromValue(Amount)});
}

// ID is the link's own id, not that of the payment or the document.
void setJoin(TFbTransaction& Tr, const TPayDirection& D, qint64 ID, Currency Amount)
{
    execValue(Tr, QStringLiteral("update ") + D.Joins() + QStringLiteral(" set summary = :summary where id=:id"),
              {QVariant::fromValue(Amount), ID});
}

void deleteJoin(TFbTransaction& Tr, const TPayDirection& D, qint64 ID)
{
    execValue(Tr, QStringLiteral("delete from ") + D.Joins() + QStringLiteral(" where id=:id"), {ID});
}

// Gives each document as much as it still lacks until the money runs out. With a remainder of 100
// and unpaid rests of 30, 50 and 40, the links are 30, 50 and 20. Money left after the last
// document stays unlinked.
void placeRemainder(TFbTransaction& Tr, const TPayDirection& D, bool IsPayIn, qint64 Payment, qint64 Org,
                    Currency Remainder)
{
    // paid sums the links from all payments, not just this one, so a document covered by other
    // payments is not paid twice.
    QString sql = QStringLiteral("select date_doc, id, type_doc, summary - paid from (\n"
                                 "select a.date_doc, a.id, 2 as type_doc, a.summary,\n"
                                 "  coalesce((select sum(j.summary) from %1 j where j.%2 = a.id), 0) as paid\n"
                                 "from %3 a where a.id_orgs = :ID_ORG and a.summary > 0\n")
                      .arg(D.Joins(), D.JoinContractColumn(), D.Contracts());
    // Services are paid by incoming payments only. Participations that belong to a contract or to
    // a cancelled job are left out.
    if (IsPayIn)
        sql += QStringLiteral(
            "union all\n"
            "select a.date_doc, b.id, 3, b.summary,\n"
            "  coalesce((select sum(j.summary) from in_payment_joins j where j.id_service_job_journal_cl = b.id), 0)\n"
            "from service_job_journal a join service_job_journal_cl b on b.id_service_job_journal = a.id\n"
            "where b.id_orgs = :ID_ORG and b.id_out_orgs_contracts is null and a.cancelled_dt is null and b.summary > 0\n");
    sql += QStringLiteral(") where summary > paid order by 1, 2");
    for (const TJoinRow& doc : readRows(Tr, sql, Org)) {
        if (Remainder <= Currency())
            break;
        const Currency amount = std::min(doc.amount, Remainder);
        insertJoin(Tr, D, doc.type == PayDocKind::Contract ? D.JoinContractColumn() : QStringLiteral("ID_SERVICE_JOB_JOURNAL_CL"),
                   Payment, doc.id, amount);
        Remainder = RoundToCents(Remainder - amount);
    }
}

// Takes back from the latest documents first. With an excess of 60 and links of 40 and then 50,
// the first is deleted and the second is cut to 30.
void takeBackExcess(TFbTransaction& Tr, const TPayDirection& D, bool IsPayIn, qint64 Payment, Currency Excess)
{
    QString sql = QStringLiteral("select a.date_doc, b.id, 2, b.summary from %1 b join %2 a on a.id = b.%3\n"
                                 "where b.%4 = :ID_PAYMENT and a.summary > 0\n")
                      .arg(D.Joins(), D.Contracts(), D.JoinContractColumn(), D.JoinPaymentColumn());
    // Unlike placeRemainder, this has no condition on cancellation or contract, so links to such
    // participations can be taken back as well.
    if (IsPayIn)
        sql += QStringLiteral("union all\n"
                              "select a.date_doc, b.id, 3, b.summary from in_payment_joins b\n"
                              "join service_job_journal_cl c on c.id = b.id_service_job_journal_cl\n"
                              "join service_job_journal a on a.id = c.id_service_job_journal\n"
                              "where b.id_in_payments = :ID_PAYMENT and c.summary > 0\n");
    sql += QStringLiteral("order by 1 desc, 2 desc");
    for (const TJoinRow& link : readRows(Tr, sql, Payment)) {
        if (Excess <= Currency())
            break;
        // A link equal to the excess goes to the other branch and is deleted, so no link of zero
        // is left behind.
        if (link.amount > Excess) {
            setJoin(Tr, D, link.id, RoundToCents(link.amount - Excess));
            Excess = Currency();
        } else {
            deleteJoin(Tr, D, link.id);
            Excess = RoundToCents(Excess - link.amount);
        }
    }
}

} // namespace

// The two prefixes are always opposite: for an incoming payment Joins() is IN_PAYMENT_JOINS and
// Contracts() is OUT_ORGS_CONTRACTS.
TPayDirection TPayDirection::Of(bool IsPayIn)
{
    return IsPayIn ? TPayDirection{QStringLiteral("IN"), QStringLiteral("OUT")}
                   : TPayDirection{QStringLiteral("OUT"), QStringLiteral("IN")};
}

Currency RoundToCents(Currency Value) { return kmRoundTo(Value, -2); }

TFbDatabase* SetSummaryJoinDatabase(TFbDatabase* Database) { return joinDatabase.exchange(Database); }

void SummaryJoin(bool IsPayIn, qint64 ID_PAYMENT, TFbTransaction* Transaction)
{
    if (ID_PAYMENT == 0)
        throw Exception(noPaymentId);
    const TPayDirection D = TPayDirection::Of(IsPayIn);
    inTransaction(Transaction, [&](TFbTransaction& tr) {
        const TLockedPayment p = lockPayment(tr, D, ID_PAYMENT);
        if (!p.found)
            throw Exception(QStringLiteral("Не удается найти указанную запись в документах оплаты (!")
                            + QString::number(ID_PAYMENT));
        const Currency joined = asMoney(execValue(
            tr, QStringLiteral("select sum(summary) from ") + D.Joins() + QStringLiteral(" where ") + D.JoinPaymentColumn()
                    + QStringLiteral(" = :id"),
            {ID_PAYMENT}));
        // A payment of 1000 with 700 linked has 300 to place; with 1200 linked, 200 is taken back.
        // When both are equal nothing is written.
        const Currency r = RoundToCents(p.summary - joined);
        if (r > Currency())
            placeRemainder(tr, D, IsPayIn, ID_PAYMENT, p.idOrgs, r);
        else if (r < Currency())
            takeBackExcess(tr, D, IsPayIn, ID_PAYMENT, -r);
    });
}

// SUMMARY is the total the pair should end up with, not an amount to add. If 80 is linked, asking
// for 100 adds a link of 20, and asking for 50 takes 30 back.
void SummaryJoinDoc(bool IsPayIn, qint64 ID_PAYMENT, int TYPE_DOC, qint64 ID_DOC, Currency SUMMARY,
                    TFbTransaction* Transaction)
{
    if (ID_PAYMENT == 0)
        throw Exception(noPaymentId);
    if (!IsPayIn && TYPE_DOC == PayDocKind::Service)
        throw Exception(QStringLiteral("НЕ может быть типа документа \"услуга\" для исходящих выплат"));
    if (TYPE_DOC == PayDocKind::Goods)
        throw Exception(QStringLiteral("Привязка к товарам накладных пока в разработке."));
    const TPayDirection D = TPayDirection::Of(IsPayIn);
    const QString column =
        TYPE_DOC == PayDocKind::Contract ? D.JoinContractColumn() : QStringLiteral("ID_SERVICE_JOB_JOURNAL_CL");
    const QString where =
        QStringLiteral(" where ") + D.JoinPaymentColumn() + QStringLiteral("=:ID1 and ") + column + QStringLiteral(" = :ID2");
    const Currency s = RoundToCents(SUMMARY);
    inTransaction(Transaction, [&](TFbTransaction& tr) {
        lockPayment(tr, D, ID_PAYMENT);
        // A total of zero, after rounding, removes every link between the payment and the
        // document.
        if (s.isZero()) {
            execValue(tr, QStringLiteral("delete from ") + D.Joins() + where, {ID_PAYMENT, ID_DOC});
            return;
        }
        const Currency t =
            RoundToCents(asMoney(execValue(tr, QStringLiteral("select sum(summary) from ") + D.Joins() + where,
                                           {ID_PAYMENT, ID_DOC})));
        if (s > t) {
            insertJoin(tr, D, column, ID_PAYMENT, ID_DOC, s - t);
            return;
        }
        Currency excess = RoundToCents(t - s);
        if (excess.isZero())
            return;
        TFbQuery q(&tr);
        // All the rows belong to one payment and share its date, so in effect the link with the
        // highest id comes first.
        q.setSQL(QStringLiteral("select a.date_doc,b.ID,b.SUMMARY from ") + D.Payments() + QStringLiteral(" a join ")
                 + D.Joins() + QStringLiteral(" b on a.id=b.") + D.JoinPaymentColumn() + QStringLiteral(" where b.")
                 + D.JoinPaymentColumn() + QStringLiteral("=:ID1 and b.") + column
                 + QStringLiteral(" = :ID2 order by a.date_doc desc,b.id desc"));
        q.setParam(0, ID_PAYMENT);
        q.setParam(1, ID_DOC);
        q.execute();
        std::vector<std::pair<qint64, Currency>> links;
        for (; !q.eof(); q.next())
            links.emplace_back(q.value(1).toLongLong(), asMoney(q.value(2)));
        // The links are in memory by now; the query is closed before its rows are deleted or
        // updated.
        q.close();
        for (const auto& [id, amount] : links) {
            if (excess <= Currency())
                break;
            // With an excess of 30 and links of 20 and then 60, the first is deleted, leaving 10,
            // and the second is set to 50.
            if (amount <= excess) {
                deleteJoin(tr, D, id);
                excess = RoundToCents(excess - amount);
            } else {
                setJoin(tr, D, id, RoundToCents(amount - excess));
                break;
            }
        }
    });
}
