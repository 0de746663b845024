/*
 * Merges the invoices of a packet into the stored incoming or outgoing documents. A packet head is
 * matched to a stored document by date, number, storage and basis, then inserted or compared; its
 * rows and marks are matched by value, so that unchanged ones keep their ids. Run gives each
 * document a savepoint, and a refusal undoes that document alone. Documents written to are
 * collected in a list, which sets their final state before the commit and selects the balances to
 * recompute in a second transaction. One class serves both directions, with the table names and
 * SQL that differ held in a constant description.
 */
#include "exchange/BDEPacketMerge.h"

#include "core/Progress.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "core/kmStringUtilsConv.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/IDArrayUnit.h"
#include "exchange/BDEPacketRowInserter.h"
#include "exchange/r7LoadBDEPacketsUnit.h"
#include "services/LogFileUnit.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <cmath>
#include <unordered_map>

namespace {

// A document refused: logged, its writes rolled back, the next one follows.
class ERefused : public Exception
{
public:
    using Exception::Exception;
};

// Prepared statements of one step, each prepared once.
class TStatements
{
public:
    explicit TStatements(TFbTransaction& Tr) : m_tr(Tr) {}
    TFbQuery& operator()(const QString& Sql)
    {
        // The map owns the queries through pointers, so a reference handed out earlier stays valid
        // when the map grows. The SQL text is the key: texts that differ only in case or spacing
        // are prepared separately.
        auto& q = m_items[Sql];
        if (!q) {
            q = std::make_unique<TFbQuery>(&m_tr);
            q->setSQL(Sql);
        }
        // One text has one cursor, so asking for it again ends the reading in progress; the same
        // statement must not be nested in itself. This also closes a cursor that a refusal left
        // open, as when no basis is found in Document.
        q->close();
        return *q;
    }
    void Exec(const QString& Sql)
    {
        TFbQuery& q = (*this)(Sql);
        q.execute();
        q.close();
    }

private:
    TFbTransaction& m_tr;
    std::unordered_map<QString, std::unique_ptr<TFbQuery>> m_items;
};

// Values compared after the rule "0, empty and none are the same".
QVariant Norm(const QVariant& V)
{
    if (!V.isValid() || V.isNull() || V.metaType().id() == QMetaType::Nullptr)
        return QVariant();
    switch (V.metaType().id()) {
    case QMetaType::QString: {
        const QString s = V.toString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case QMetaType::QDate: return V.toDate().isValid() ? V : QVariant();
    case QMetaType::QDateTime: return V.toDateTime().isValid() ? V : QVariant();
    // Midnight stays a value here, so it does not equal a missing time, whereas a numeric 0 equals
    // a missing number.
    case QMetaType::QTime: return V;
    default: {
        bool ok = false;
        const double d = V.toDouble(&ok);
        if (!ok)
            return V;
        // Numbers are compared in whole ten-thousandths, which hides the noise of floating point:
        // 12.5 becomes 125000, whether it came as a double or as a decimal field.
        if (d == 0)
            return QVariant();
        // A number beyond money's range is compared as it is.
        const std::optional<qint64> money = CheckedRound<qint64>(d * 10000);
        return money ? QVariant(*money) : QVariant(d);
    }
    }
}

bool SameValue(const QVariant& A, const QVariant& B)
{
    const QVariant a = Norm(A), b = Norm(B);
    // Once normalised, two missing values are equal and a missing one differs from any present
    // one.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // If one side is a plain date and the other a date with time, both are compared as date-times,
    // the date standing for its midnight.
    if (a.metaType().id() == QMetaType::QDateTime || b.metaType().id() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    return a == b;
}

// Global returns 0 for an absent reference; storing NULL instead keeps a 0 out of the reference
// columns.
QVariant Id(qint64 V) { return V ? QVariant(V) : QVariant(); }
QVariant Text(const QString& V) { return V.isEmpty() ? QVariant() : QVariant(V); }
QVariant Date(const QDate& V) { return V.isValid() ? QVariant(V) : QVariant(); }
// The one date singled out here is treated as no shipping date, just like an invalid one.
QVariant Shipping(const QDate& V) { return V.isValid() && V != QDate(1000, 1, 1) ? QVariant(V) : QVariant(); }
// A packet's number that is not one the books can hold refuses its document.
[[noreturn]] void OutOfRange(const QString& Field, const QVariant& V)
{
    throw ERefused(Field + QStringLiteral(" = ") + V.toString()
                   + QStringLiteral(": значение вне допустимого диапазона"));
}

// A price rounded to four decimals; none stays none.
QVariant Round4(const QVariant& V, const QString& Field)
{
    if (!V.isValid() || V.isNull() || V.metaType().id() == QMetaType::Nullptr)
        return QVariant();
    // Rounding before the row is compared and stored makes both sides carry the same four
    // decimals: 12.34567 becomes 123457 ten-thousandths, that is 12.3457. A price that does not
    // fit 64 bits in that unit refuses the document.
    const std::optional<qint64> money = CheckedRound<qint64>(V.toDouble() * 10000);
    if (!money)
        OutOfRange(Field, V);
    return QVariant(double(*money) / 10000);
}

// A whole number of the packet (places); none for 0.
QVariant Places(const QVariant& V, const QString& Field)
{
    const std::optional<int> n = CheckedRound<int>(PacketFloat(V));
    if (!n)
        OutOfRange(Field, V);
    return *n ? QVariant(qint64(*n)) : QVariant();
}

// One header column with its part in the merge. A difference in a Compared column causes the
// update of a stored document. The update then writes all Written columns except the InsertOnly
// ones, so a column with neither Compared nor InsertOnly is refreshed only when some other column
// differs. With Written false a column is left out of both statements but can still be compared.
struct THeaderColumn
{
    QString Name;
    QVariant Value;
    bool Compared = false;
    bool InsertOnly = false;
    bool Written = true;
    QString Expr;   // the value's SQL expression, ":<Name>" when empty
};

// What differs between the incoming and the outgoing step.
struct TDirection
{
    // Besides choosing tables, this flag decides which header columns, row key parts and mark
    // columns are used, so the names below and the branches on In must agree.
    bool In;
    QString Heads, Dop, Cash, Cash1, Rows, Comments, Marks, MarkRowField;
    QString DocTable, RowTable, MarkTable, RowFk, MarkFk, Tag, Title, BalanceSql;
};

const TDirection& InDirection()
{
    // Filled by position: the order must follow the members of TDirection. Nearly all of them are
    // strings, so a swapped pair would still compile and send data to the wrong table.
    static const TDirection d{true, "pr_nakl", "pr_dop", "cashprsn", "cashprsn1", "pr_tovar", "pr_t_c", "pr_t_m",
        "ID_PR_TOVAR", "in_invoices", "in_invoices_rows", "in_invoices_marks", "ID_IN_INVOICES", "ID_IN_INVOICES_ROWS",
        "IN_INVOICES", QStringLiteral("Приходные накладные"),
        "select * from temp_ids left join set_goods_balances(temp_ids.id) on true where temp_ids.tagvalue = :tagvalue "
        "order by temp_ids.id"};
    return d;
}

const TDirection& OutDirection()
{
    // The balance procedure takes the outgoing document as its second argument, with null in the
    // first place, where the incoming step passes its own id.
    static const TDirection d{false, "rs_nakl", "rs_dop", "cashrssn", "cashrssn1", "rs_tovar", "rs_t_c", "rs_t_m",
        "ID_RS_TOVAR", "out_invoices", "out_invoices_rows", "out_invoices_marks", "ID_OUT_INVOICES",
        "ID_OUT_INVOICES_ROWS", "OUT_INVOICES", QStringLiteral("Расходные накладные"),
        "select * from temp_ids left join set_goods_balances(null,temp_ids.id) on true where temp_ids.tagvalue = "
        ":tagvalue order by temp_ids.id"};
    return d;
}

// Record numbers of a table by the integer value of one field.
QHash<qint64, QList<int>> IndexBy(const TPacketTable& T, const QString& Field)
{
    // Record numbers are appended in ascending order, so first() on a list gives the earliest
    // record of that key. Records with 0 in the field are gathered under key 0.
    QHash<qint64, QList<int>> r;
    for (int i = 0; i < T.Count(); ++i)
        r[T.Int(i, Field)].append(i);
    return r;
}

class TMerge
{
public:
    TMerge(TBDEMergeContext& Ctx, const TDirection& D)
        : C(Ctx), D(D), S(Ctx.Tr), T(Ctx.Tables), H(T[D.Heads]), R(T[D.Rows]), Dop(T[D.Dop]),
          Cash(T[D.Cash]), Cash1(T[D.Cash1]), Comm(T[D.Comments]), MarksT(T[D.Marks])
    {
    }

    void Run();

private:
    void Document(int h);
    std::vector<THeaderColumn> HeaderColumns(int h, qint64 basis);
    QString DopValue(qint64 Doc, const QString& Name) const;
    QString CashValue(const TPacketTable& Table, const QHash<qint64, QList<int>>& Index, qint64 Doc,
                      const QString& Field) const;
    void Touch(qint64 Doc, bool& Touched);
    // The goods of a code (0 for none), looked up once per code.
    qint64 GoodsByCode(const QString& Code);
    // A stored document whose body changes passes through state 2.
    void Rewriting(qint64 Doc, bool& Touched);
    void Rows(int h, qint64 Doc, bool Known, bool& Touched);
    // A new row of the packet: its number there and its column values.
    struct TNewRow { qint64 PacketRow; QVariantList Values; };
    // Inserts the rows, then the marks of each.
    void WriteRows(std::vector<TNewRow>& Rows);
    void InsertMarks(qint64 PacketRow, qint64 RowId);
    void MergeMarks(qint64 PacketRow, qint64 RowId);
    QVariantList MarkValues(int m) const;
    void Fixation();
    void Check() { if (C.Wait) C.Wait->checkStopAbort(); }

    TBDEMergeContext& C;
    const TDirection& D;
    TStatements S;
    // Must stay declared ahead of the table references below: members are initialised in
    // declaration order, and those references are looked up through T.
    const TBDEPacketTables& T;
    const TPacketTable &H, &R, &Dop, &Cash, &Cash1, &Comm, &MarksT;
    QHash<qint64, QList<int>> rowsByDoc, cashIdx, cash1Idx, commIdx, marksByRow, mcIdx, prTovarIdx;
    QHash<QPair<qint64, QString>, QString> dopIdx;
    // Holds 0 for codes already found missing, so they are not queried again. It may survive a
    // refused document, because the merge does not write to goods.
    QHash<QString, qint64> goodsIds;
    // The list keeps the order of touching, which lets Run drop the newest entries after a
    // refusal; the set beside it answers whether an id is already listed. The two must change
    // together.
    QList<qint64> touched;
    QSet<qint64> touchedSet;
    // Created with the first new row and then used for the rest of the run.
    std::unique_ptr<TPacketRowInserter> inserter;
};

void TMerge::Run()
{
    // Without heads or without a rows table nothing is logged or opened. A missing rows table must
    // not pass for empty documents, since Rows would then delete the stored rows.
    if (!H.Present() || !R.Present() || H.Count() == 0)
        return;
    std::vector<int> heads;
    // Incoming heads with a zero or negative ID are left out, while outgoing ones are all taken.
    for (int i = 0; i < H.Count(); ++i)
        if (!D.In || H.Int(i, "ID") > 0)
            heads.push_back(i);
    // Documents go in ascending packet ID; the stable sort keeps heads with equal IDs in record
    // order.
    std::stable_sort(heads.begin(), heads.end(), [&](int a, int b) { return H.Int(a, "ID") < H.Int(b, "ID"); });
    rowsByDoc = IndexBy(R, "ID_NAKL");
    cashIdx = IndexBy(Cash, "ID");
    cash1Idx = IndexBy(Cash1, "ID");
    commIdx = IndexBy(Comm, "ID");
    marksByRow = IndexBy(MarksT, D.MarkRowField);
    // Only outgoing documents need these: rs_t_mc adds check data to marks, and pr_tovar leads
    // from an outgoing row to the incoming row it was taken from.
    if (!D.In) {
        mcIdx = IndexBy(T["rs_t_mc"], "ID");
        prTovarIdx = IndexBy(T["pr_tovar"], "ID");
    }
    // A repeated pair of document and name overwrites the earlier value, so the last record wins
    // here, unlike the record lists, where the first one is used.
    for (int i = 0; i < Dop.Count(); ++i)
        dopIdx.insert({Dop.Int(i, "ID_NAKL"), Dop.Text(i, "NAME").trimmed()}, Dop.Text(i, "Value").trimmed());

    C.Log.AddStr(D.Title);
    if (C.Wait)
        C.Wait->setAdvancedText(D.Title);
    TFbTransactionScope scope(C.Tr);
    QElapsedTimer start, shown;
    start.start();
    shown.start();
    int counter = 0, sinceShown = 0;
    for (int h : heads) {
        ++counter;
        ++sinceShown;
        // The window is refreshed at most about once a second. The count shown is counter - 1, as
        // the current document is not finished yet; the first rate covers the time since the last
        // refresh: 30 documents in 1500 ms show as 20.0 per second.
        if (C.Wait && shown.elapsed() > 1000) {
            const QLocale ru(QLocale::Russian);
            C.Wait->setAdvancedText(QStringLiteral("Дата: %1, Принято док.: %2, ск.: %3/c., всего: %4/c.")
                                        .arg(H.Date(h, "data").toString("dd.MM.yyyy")).arg(counter - 1)
                                        .arg(ru.toString(sinceShown * 1000.0 / shown.elapsed(), 'f', 1))
                                        .arg(ru.toString((counter - 1) * 1000.0 / qMax<qint64>(1, start.elapsed()), 'f', 1)));
            C.Wait->setPosition(qint64(counter) * 100 / qMax<size_t>(1, heads.size()));
            shown.restart();
            sinceShown = 0;
        }
        S.Exec("SAVEPOINT BDE_DOC");
        // The list's length marks where this document's entries begin. An id that an earlier head
        // had already touched lies before the mark and stays listed after a refusal, as the
        // earlier writes stay too.
        const int touchedBefore = touched.size();
        try {
            // Only ERefused is handled per document. Any other exception, a database error for
            // example, leaves Run before the commit and so ends the whole step.
            Document(h);
            S.Exec("RELEASE SAVEPOINT BDE_DOC ONLY");
        } catch (const ERefused& e) {
            // The refused document keeps nothing of what it wrote.
            S.Exec("ROLLBACK TO SAVEPOINT BDE_DOC");
            // Rolling back to a savepoint undoes the work but keeps the savepoint itself, so it
            // still has to be released before the next document sets one of the same name.
            S.Exec("RELEASE SAVEPOINT BDE_DOC ONLY");
            while (touched.size() > touchedBefore)
                touchedSet.remove(touched.takeLast());
            C.Log.AddStr(QStringLiteral("Ошибка: ") + e.message());
        }
    }
    // The final state is set in the transaction that wrote the documents, so the commit never
    // publishes them in the intermediate states 0 or 2.
    Fixation();
    scope.commit();
    // Balances: the commit emptied TEMP_IDS.
    TFbTransactionScope scope2(C.Tr);
    // From here on the documents are already committed: a stop or an error during the balances
    // does not take them back.
    TIDArray::SaveArray(touched, D.Tag, &C.Tr);
    C.Log.AddStr(D.Title + QStringLiteral(" - остатки"));
    if (C.Wait)
        C.Wait->setAdvancedText(D.Title + QStringLiteral(" - остатки"));
    Check();
    TFbQuery& b = S(D.BalanceSql);
    b.setParam("tagvalue", D.Tag);
    b.execute();
    // The procedure does its work while its rows are fetched, so the cursor is read to the end
    // although the values are not used. The check on each row lets the user stop in between.
    for (bool more = !b.eof(); more; more = b.next())
        Check();
    b.close();
    scope2.commit();
}

void TMerge::Fixation()
{
    C.Log.AddStr(D.Title + QStringLiteral(" - фиксация"));
    if (C.Wait)
        C.Wait->setAdvancedText(D.Title + QStringLiteral(" - фиксация"));
    // The ids travel through TEMP_IDS under the direction's tag, which spares one statement per
    // document.
    TIDArray::SaveArray(touched, D.Tag, &C.Tr);
    Check();
    // Brings new documents (state 0) and rewritten ones (state 2) to state 1. The test "is
    // distinct from" also catches a NULL state and skips rows that already have 1, so these are
    // not updated for nothing. Documents that were not touched are not in TEMP_IDS and keep their
    // state.
    TFbQuery& q = S(QStringLiteral(
        "execute block (T varchar(255) = :T) as declare variable ID bigint; begin\n"
        "  for select id from temp_ids where tagvalue = :T into :ID do\n"
        "    update %1 set doc_status = 1 where id = :ID and doc_status is distinct from 1;\n"
        "end").arg(D.DocTable));
    q.setParam("T", D.Tag);
    q.execute();
    q.close();
}

QString TMerge::DopValue(qint64 Doc, const QString& Name) const
{
    // An absent name gives an empty string, which Text turns into NULL in the header columns.
    return dopIdx.value({Doc, Name});
}

QString TMerge::CashValue(const TPacketTable& Table, const QHash<qint64, QList<int>>& Index, qint64 Doc,
                          const QString& Field) const
{
    // If a document has several cash records, the earliest in the table counts.
    const QList<int> rows = Index.value(Doc);
    return rows.isEmpty() ? QString() : Table.Text(rows.first(), Field).trimmed();
}

// Builds the columns that Document compares and writes. Names and flags depend only on the
// direction, never on the head's data, so the insert and update texts come out the same for each
// document and their prepared statements are reused. Name is at once column, parameter and key
// into the stored record, so it must be in upper case.
std::vector<THeaderColumn> TMerge::HeaderColumns(int h, qint64 basis)
{
    const auto& ids = C.Ids;
    const qint64 doc = H.Int(h, "ID");
    std::vector<THeaderColumn> c;
    auto add = [&](const QString& name, const QVariant& v, bool compared, bool insertOnly = false) {
        c.push_back({name, v, compared, insertOnly, true, QString()});
    };
    // These four are the key by which Document looks for a stored document. On a match they are
    // equal already, hence InsertOnly.
    add("DATE_DOC", Date(H.Date(h, "data")), false, true);
    add("NUMBER_DOC", H.Value(h, "nomer"), false, true);
    add("ID_STORAGE", Id(ids.Global(H.Int(h, "sklad"))), false, true);
    add("ID_DOC_REASONS", basis, false, true);
    QVariant regdt = H.DateTime(h, "REGDT_CREATED");
    // Without a creation stamp, the document's date and timedoc make one. A timedoc that is
    // neither a time nor a date-time counts as midnight, and without a valid date the column stays
    // NULL.
    if (!regdt.isValid()) {
        const QVariant t = H.Value(h, "timedoc");
        QTime time = t.metaType().id() == QMetaType::QTime ? t.toTime()
                   : t.metaType().id() == QMetaType::QDateTime ? t.toDateTime().time() : QTime(0, 0);
        regdt = H.Date(h, "data").isValid() ? QVariant(QDateTime(H.Date(h, "data"), time)) : QVariant();
    }
    add("REGDT_CREATED", regdt, false, true);
    // A changed time alone rewrites an outgoing document but not an incoming one.
    add("TIME_DOC", H.Value(h, "timedoc"), !D.In);
    add("DATE_SHIPPING", Shipping(H.Date(h, "OTGRUSKA")), true);
    add("PAY_DEADLINE", H.Value(h, "SROK"), true);
    // The subselect yields NULL when the user is not in db_users, so an unknown user does not hold
    // up the document.
    c.push_back({"ID_DB_USERS", Id(ids.Global(H.Int(h, "ID_USER"))), false, false, true,
                 "(select id from db_users where id = :ID_DB_USERS)"});
    add("ID_ORGS", Id(ids.Global(H.Int(h, "Agent"))), true);
    add("ID_ORGS_AGENT", Id(ids.Global(H.Int(h, "SubAgent"))), true);
    if (D.In) {
        // The supplier's invoice number comes from Facturapost, and factura serves only when that
        // is empty.
        const QString fact = H.Text(h, "Facturapost").isEmpty() ? H.Text(h, "factura") : H.Text(h, "Facturapost");
        add("NUMBER_FACT_ORGS", Text(fact), true);
        add("ID_ORGS_SOURCE_OF_FINANCE", Id(ids.Global(H.Int(h, "finance"))), true);
        add("DATE_DOC_ORGS", Date(H.Date(h, "DATEPOST")), true);
        add("DATE_FACT_ORGS", Date(H.Date(h, "DATEFACTURAPOST")), true);
        add("ID_ORGS_CONSIGNOR", Id(ids.Global(H.Int(h, "ID_AGENT2"))), true);
        add("INFO_PREQ", Text(H.Text(h, "INFO_PREQ")), true);
        add("DT_ACCEPTED", H.DateTime(h, "DT_ACCEPTED"), true);
        // These four are not compared for incoming documents, so a change in them alone is not
        // written to a stored document.
        add("NUMBER_DOC_ORGS", Text(DopValue(doc, QStringLiteral("Код документа"))), false);
        add("INFO_ORG", Text(DopValue(doc, QStringLiteral("Доп.Кто"))), false);
        add("INFO_STORAGE", Text(DopValue(doc, QStringLiteral("Доп.Кому"))), false);
        add("INFO_REASON", Text(DopValue(doc, QStringLiteral("Доп.Строка"))), false);
    } else {
        add("ID_ORGS_CONSIGNEE", Id(ids.Global(H.Int(h, "ID_AGENT2"))), true);
        add("CASH_PAY_TYPE", H.Value(h, "CASH_PAY_TYPE"), true);
        add("CASH_CLIENT_TYPE", H.Value(h, "CASH_CLIENT_TYPE"), true);
        c.push_back({"NAME_ORG", Text(DopValue(doc, QStringLiteral("Контрагент"))), true, false, false, QString()});
        add("NUMBER_DOC_EXT", Text(DopValue(doc, QStringLiteral("Код документа"))), true);
        // The two are crossed against the incoming step: here "Доп.Кому" fills INFO_ORG and
        // "Доп.Кто" fills INFO_STORAGE.
        add("INFO_ORG", Text(DopValue(doc, QStringLiteral("Доп.Кому"))), true);
        add("INFO_STORAGE", Text(DopValue(doc, QStringLiteral("Доп.Кто"))), true);
        add("INFO_REASON", Text(DopValue(doc, QStringLiteral("Доп.Строка"))), true);
        add("RECEPT_SERIA", Text(DopValue(doc, QStringLiteral("Рецепт:Серия"))), true);
        add("RECEPT_NUMBER", Text(DopValue(doc, QStringLiteral("Рецепт:Номер"))), true);
        const QDateTime rd = StrToDateTimeProtected(DopValue(doc, QStringLiteral("Рецепт:Дата")), QDateTime());
        add("RECEPT_DATE", rd.isValid() ? QVariant(rd.date()) : QVariant(), true);
        add("INFO_PREQ", Text(DopValue(doc, QStringLiteral("Заявка"))), true);
    }
    // The cash register data is written on insert and together with other changes, but does not
    // cause an update by itself.
    add("CASH_SERIAL_NUM", Text(CashValue(Cash, cashIdx, doc, "cashserialnum")), false);
    add("CASH_SESSION", Text(CashValue(Cash, cashIdx, doc, "cashsession")), false);
    add("CASH_NUMBER_DOC", Text(CashValue(Cash, cashIdx, doc, "cashnumberdoc")), false);
    add("CASH_SERIAL_NUMBER_FN", Text(CashValue(Cash1, cash1Idx, doc, "cashserialnumfn")), false);
    add("CASH_REG_NUMBER_FN", Text(CashValue(Cash1, cash1Idx, doc, "cashregnumfn")), false);
    add("CASH_NUMBER_DOC_FN", Text(CashValue(Cash1, cash1Idx, doc, "cashnumberdocfn")), false);
    add("CASH_SIGN_DOC_FN", Text(CashValue(Cash1, cash1Idx, doc, "cashsigndocfn")), false);
    return c;
}

// Takes one head through its checks, finds or creates the stored document, and hands over to Rows.
// The checks that can refuse early come before the first write; later refusals from Rows rely on
// the savepoint set in Run.
void TMerge::Document(int h)
{
    const qint64 doc = H.Int(h, "ID");
    const QString osnov = H.Text(h, "osnov");
    const QString prefix = (D.In ? QStringLiteral("pr_nakl.ID = ") : QStringLiteral("rs_nakl.ID = ")) + QString::number(doc);
    // An incoming document is accepted only if its basis code begins with the Cyrillic capital "В"
    // (U+0412) or "П" (U+041F). The character codes keep these from being confused with similar
    // Latin letters.
    if (D.In && !osnov.startsWith(QChar(0x0412)) && !osnov.startsWith(QChar(0x041F)))
        throw ERefused(prefix + QStringLiteral(": Основание первичных приходов, импорт запрещен: ") + osnov);
    TFbQuery& qb = S(D.In ? "select id /*,inoutnotcheckin*/ from doc_reasons where code = :code"
                          : "select id /*,inoutnotcheckout*/ from doc_reasons where code = :code");
    qb.setParam("code", osnov);
    qb.execute();
    if (qb.eof())
        throw ERefused(prefix + QStringLiteral(": не найдено основание с кодом: ") + osnov);
    const qint64 basis = qb.value(0).toLongLong();
    qb.close();

    const qint64 storage = C.Ids.Global(H.Int(h, "sklad"));
    TFbQuery& qd = S(QStringLiteral("select a.* from %1 a where a.date_doc = :date_doc and a.number_doc = :number_doc "
                                    "and a.id_storage = :id_storage and a.id_doc_reasons = :id_doc_reasons")
                         .arg(D.DocTable));
    // A missing date, number or storage is bound as NULL. In SQL a comparison with NULL matches
    // nothing, so such a document is always taken as new.
    qd.setParam("date_doc", Date(H.Date(h, "data")));
    qd.setParam("number_doc", H.Value(h, "nomer"));
    qd.setParam("id_storage", Id(storage));
    qd.setParam("id_doc_reasons", basis);
    qd.execute();
    QList<QVariantMap> found;
    // Two records are enough to know that the match is ambiguous, so reading stops there.
    for (bool more = !qd.eof(); more && found.size() < 2; more = qd.next()) {
        QVariantMap m;
        // Keys are put in upper case to agree with the names in HeaderColumns. A name that
        // differed would read as a missing value and look like a change.
        for (int i = 0; i < qd.fieldCount(); ++i)
            m.insert(qd.field(i).alias.toUpper(), qd.isNull(i) ? QVariant() : qd.value(i));
        found << m;
    }
    qd.close();
    if (found.size() > 1)
        throw ERefused(QStringLiteral("Найдено более одной накладной с параметрами: Дата: %1, Номер: %2, Склад: %3(*%4), Основание: %5")
                           .arg(H.Date(h, "data").toString("dd.MM.yyyy"), H.Text(h, "nomer"))
                           .arg(H.Int(h, "sklad")).arg(C.Ids.CntStorages() + C.Ids.Stid()).arg(basis));

    const std::vector<THeaderColumn> cols = HeaderColumns(h, basis);
    qint64 id = 0;
    bool touchedDoc = false;
    if (found.isEmpty()) {
        QStringList names, values;
        for (const auto& c : cols)
            if (c.Written) {
                names << c.Name;
                values << (c.Expr.isEmpty() ? ":" + c.Name : c.Expr);
            }
        // State 0 marks the document as unfinished until Fixation sets 1, after its rows and marks
        // are in.
        TFbQuery& qi = S(QStringLiteral("insert into %1 (%2, DOC_STATUS) values (%3, 0) returning id")
                             .arg(D.DocTable, names.join(", "), values.join(", ")));
        for (const auto& c : cols)
            if (c.Written)
                qi.setParam(c.Name, c.Value);
        qi.execute();
        id = qi.value(0).toLongLong();
        qi.close();
        Touch(id, touchedDoc);
    } else {
        const QVariantMap& stored = found.first();
        id = stored.value("ID").toLongLong();
        bool same = true;
        for (const auto& c : cols)
            if (c.Compared && !SameValue(stored.value(c.Name), c.Value))
                same = false;
        // When the header is equal, no statement is run and touchedDoc stays false; Rows may still
        // find differences in the body.
        if (!same) {
            QStringList sets;
            for (const auto& c : cols)
                if (c.Written && !c.InsertOnly)
                    sets << c.Name + " = " + (c.Expr.isEmpty() ? ":" + c.Name : c.Expr);
            // State 2 is set by the same update that writes the header, so Rows finds the document
            // already open and does not call Rewriting.
            TFbQuery& qu = S(QStringLiteral("update %1 set DOC_STATUS = 2, %2 where ID = :ID_DOC")
                                 .arg(D.DocTable, sets.join(", ")));
            for (const auto& c : cols)
                if (c.Written && !c.InsertOnly)
                    qu.setParam(c.Name, c.Value);
            qu.setParam("ID_DOC", id);
            qu.execute();
            qu.close();
            touchedDoc = false;
            Touch(id, touchedDoc);
        }
    }
    Rows(h, id, !found.isEmpty(), touchedDoc);
}

void TMerge::Rewriting(qint64 Doc, bool& Touched)
{
    // Only a document in state 1 is moved; one in another state is left as it is, but is still
    // touched and so reaches state 1 in Fixation. This has to run before the first change to the
    // document's rows.
    TFbQuery& q = S(QStringLiteral("update %1 set DOC_STATUS = 2 where ID = :ID and DOC_STATUS = 1").arg(D.DocTable));
    q.setParam("ID", Doc);
    q.execute();
    q.close();
    Touch(Doc, Touched);
}

qint64 TMerge::GoodsByCode(const QString& Code)
{
    auto it = goodsIds.constFind(Code);
    if (it != goodsIds.cend())
        return it.value();
    TFbQuery& q = S("select id from goods where code = :code");
    q.setParam("code", Code);
    q.execute();
    const qint64 id = q.eof() ? 0 : q.value(0).toLongLong();
    q.close();
    goodsIds.insert(Code, id);
    return id;
}

void TMerge::Touch(qint64 Doc, bool& Touched)
{
    // The flag covers the document in hand, the set covers the whole run. Two heads that resolve
    // to the same stored document thus list it once, and its balances are computed once.
    Touched = true;
    if (!touchedSet.contains(Doc)) {
        touchedSet.insert(Doc);
        touched.append(Doc);
    }
}

void TMerge::WriteRows(std::vector<TNewRow>& Rows)
{
    if (Rows.empty())
        return;
    // The column order here must be the order of the values that Rows collects for each direction,
    // as the two are joined only by position.
    if (!inserter)
        inserter = std::make_unique<TPacketRowInserter>(C.Tr, D.RowTable, D.In
            ? QStringList{"ID_IN_INVOICES", "ID_CARDS", "ID_GOODS", "QUANTITY", "QUANTITY_DNMR", "PLACE_CAP",
                          "PLACE_CAP1", "PRICE", "PRICE_OUT", "NDS", "NDS_OUT", "COMMENTS", "CASH_SECTION", "ID_EXTERN_BDE"}
            : QStringList{"ID_OUT_INVOICES", "ID_IN_INVOICES_ROWS", "ID_GOODS", "QUANTITY", "QUANTITY_DNMR",
                          "PLACE_CAP", "PLACE_CAP1", "PRICE", "NDS", "COMMENTS", "CASH_SECTION"}, C.Ids);
    std::vector<QVariantList> values;
    values.reserve(Rows.size());
    // Only the values are moved out; PacketRow stays usable for the marks below.
    for (TNewRow& r : Rows)
        values.push_back(std::move(r.Values));
    const std::vector<qint64> ids = inserter->Insert(values);
    // Marks need the id of their stored row, so they can only follow the insert. The pairing
    // relies on ids coming back in the order of the rows.
    if (MarksT.Present())
        for (size_t i = 0; i < Rows.size(); ++i)
            InsertMarks(Rows[i].PacketRow, ids[i]);
    // Leaves the caller's vector empty, so it can be filled again and a later call does not insert
    // the same rows twice.
    Rows.clear();
}

namespace {

// Joins normalised values into one text for comparison. Goods 15, quantity 2, no denominator,
// price 12.5 and NDS 10 give "150000|20000||125000|100000": a missing part keeps its place, so
// values cannot slide into a neighbouring column.
QString RowKey(const QVariantList& Parts)
{
    QStringList s;
    for (const QVariant& v : Parts) {
        const QVariant n = Norm(v);
        s << (n.isValid() ? n.toString() : QString());
    }
    return s.join(QLatin1Char('|'));
}

} // namespace

// Brings the stored rows in line with the packet. Packet rows equal to a stored row keep it, the
// others are inserted, and stored rows that no packet row claimed are deleted. No row is updated
// in place, so a changed price means a new row with a new id.
void TMerge::Rows(int h, qint64 Doc, bool Known, bool& Touched)
{
    const qint64 packetDoc = H.Int(h, "ID");
    struct TStored { qint64 Id; QString Key; bool Claimed = false; };
    std::vector<TStored> stored;
    if (Known) {
        TFbQuery& q = S(QStringLiteral("select a.* ,cast(1 as smallint) as ToDelete from %1 a where %2 = :ID_INVOICE")
                            .arg(D.RowTable, D.RowFk.toLower()));
        q.setParam("ID_INVOICE", Doc);
        q.execute();
        for (bool more = !q.eof(); more; more = q.next()) {
            QVariantList k;
            // Same parts in the same order as the key built from the packet row further down; a
            // change in one place needs the same change in the other.
            if (D.In)
                k = {q.value("ID_CARDS"), q.value("ID_GOODS"), q.value("QUANTITY"), q.value("QUANTITY_DNMR"),
                     q.value("PRICE"), q.value("PRICE_OUT"), q.value("NDS"), q.value("NDS_OUT")};
            else
                k = {q.value("ID_GOODS"), q.value("QUANTITY"), q.value("QUANTITY_DNMR"), q.value("PRICE"), q.value("NDS")};
            stored.push_back({q.value("ID").toLongLong(), RowKey(k)});
        }
        q.close();
    }
    // Fields by number: the names are looked up once, not for every row.
    const int fId = R.FieldIndex("ID"), fKart = R.FieldIndex("KART"), fNN = R.FieldIndex("NN"),
              fPr = R.FieldIndex("id_pr"), fKol = R.FieldIndex("kol"), fCena = R.FieldIndex("cena"),
              fRsCena = R.FieldIndex("rs_cena"), fNds = R.FieldIndex("NDS"), fNdsOut = R.FieldIndex("NDSOUT"),
              fEm = R.FieldIndex("em"), fEm1 = R.FieldIndex("em1"), fExt = R.FieldIndex("ID_EXTERN"),
              fCash = R.FieldIndex("CASH_SECTION");
    std::vector<std::pair<qint64, int>> rows;
    for (int r : rowsByDoc.value(packetDoc))
        rows.push_back({PacketInt(R.At(r, fId)), r});
    // Rows go in ascending packet ID, and equal IDs keep their record order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TNewRow> fresh;
    const QString table = D.In ? QStringLiteral("pr_tovar") : QStringLiteral("rs_tovar");
    for (const auto& [rowId, r] : rows) {
        QVariant card;
        QVariant link;
        if (D.In) {
            TFbQuery& qc = S("select id from cards where id = :id");
            qc.setParam("id", PacketInt(R.At(r, fKart)));
            qc.execute();
            if (!qc.eof())
                card = qc.value(0);
            qc.close();
            // A missing card is only logged and the row goes in with a NULL ID_CARDS, whereas a
            // missing goods code below refuses the whole document.
            if (!card.isValid())
                C.Log.AddStr(QStringLiteral("Замечание: не найден ID_CARDS для накладной: с ID = %1, ТЗ: ID = %2, PR_TOVAR.ID = %3, PR_TOVAR.KART = %4")
                                 .arg(Doc).arg(packetDoc).arg(rowId).arg(PacketInt(R.At(r, fKart))));
        }
        const QString code = PacketText(R.At(r, fNN));
        const qint64 goods = GoodsByCode(code);
        if (!goods)
            throw ERefused(table + ".NN = " + code + QStringLiteral(": символьный код товара не найден в справочнике товаров"));
        if (!D.In) {
            // An outgoing row names its packet batch row in id_pr, and that record's ID_EXTERN_NEW
            // proposes a stored incoming row. The link is set only if that row exists with the
            // same goods and the same card; otherwise it stays NULL without a message.
            const qint64 idPr = PacketInt(R.At(r, fPr));
            const QList<int> pr = idPr ? prTovarIdx.value(idPr) : QList<int>();
            if (!pr.isEmpty()) {
                const TPacketTable& prT = T["pr_tovar"];
                const qint64 batch = prT.Int(pr.first(), "KART");
                const qint64 candidate = prT.Int(pr.first(), "ID_EXTERN_NEW");
                if (candidate) {
                    TFbQuery& ql = S("select id,id_goods,id_cards from in_invoices_rows where id =:ID");
                    ql.setParam("ID", candidate);
                    ql.execute();
                    if (!ql.eof() && ql.value(1).toLongLong() == goods && ql.value(2).toLongLong() == batch)
                        link = candidate;
                    ql.close();
                }
            }
        }
        TRational q;
        // Turns a failed conversion into a refusal, so that one bad quantity costs one document
        // and not the whole step.
        try {
            q = ParseFloatToRational(PacketFloat(R.At(r, fKol)), -6);
        } catch (const Exception&) {   // beyond a quantity's 64 bits, or not a number
            OutOfRange(table + QStringLiteral(".kol"), R.At(r, fKol));
        }
        // The quantity is kept as a fraction: 1/2 is stored as 1 and 2, while a whole 3 is stored
        // as 3 with a NULL denominator. A zero numerator becomes NULL.
        const QVariant num = q.Numerator ? QVariant(q.Numerator) : QVariant();
        const QVariant den = q.Denominator > 1 ? QVariant(q.Denominator) : QVariant();
        const QVariant price = Round4(R.At(r, fCena), table + QStringLiteral(".cena"));
        const QVariant priceOut = Round4(R.At(r, fRsCena), table + QStringLiteral(".rs_cena"));
        const QVariant& nds = R.At(r, fNds);
        // Card, goods, quantity, prices and NDS identify a row. Places, comment, cash section and
        // the batch link are not in the key, so a difference in these alone keeps the stored row
        // as it is.
        if (!stored.empty()) {
            const QString key = D.In ? RowKey({card, goods, num, den, price, priceOut, nds, R.At(r, fNdsOut)})
                                     : RowKey({goods, num, den, price, nds});
            // A stored row can be claimed once, so equal rows pair off one to one: two such rows
            // in the packet against one stored keep that one and insert one more.
            auto it = std::find_if(stored.begin(), stored.end(),
                                   [&](const TStored& s) { return !s.Claimed && s.Key == key; });
            if (it != stored.end()) {
                it->Claimed = true;
                // A kept row still has its marks brought up to date. MergeMarks does not get the
                // Touched flag, so changed marks alone neither move the document through state 2
                // nor list it for the balances.
                if (MarksT.Present())
                    MergeMarks(rowId, it->Id);
                continue;
            }
        }
        // Before the first new row, and once per document: inserted documents and those with a
        // changed header arrive here already touched.
        if (!Touched)
            Rewriting(Doc, Touched);
        const QList<int> comm = commIdx.value(rowId);
        const QString comment = comm.isEmpty() ? QString() : Comm.Text(comm.first(), "comments").trimmed();
        // Checked only for rows about to be inserted, so an out-of-range number of places in a
        // kept row does not refuse the document.
        const QVariant emV = Places(R.At(r, fEm), table + QStringLiteral(".em"));
        const QVariant em1V = Places(R.At(r, fEm1), table + QStringLiteral(".em1"));
        // Values in the order of the column list in WriteRows.
        if (D.In)
            fresh.push_back({rowId, {Doc, card, goods, num, den, emV, em1V, price, priceOut, nds, R.At(r, fNdsOut),
                                     Text(comment), R.At(r, fCash), Id(PacketInt(R.At(r, fExt)))}});
        else
            fresh.push_back({rowId, {Doc, link, goods, num, den, emV, em1V, price, nds, Text(comment), R.At(r, fCash)}});
        // A stored document's new rows go in one by one, in turn with the marks of its kept rows.
        if (Known)
            WriteRows(fresh);
    }
    // For a new document this inserts all rows in one go; for a stored one the vector is already
    // empty and the call returns at once.
    WriteRows(fresh);
    // Rows still unclaimed are absent from the packet. If the packet has no rows for a stored
    // document, that means all of its rows.
    bool left = false;
    for (const TStored& s : stored)
        left |= !s.Claimed;
    if (left) {
        if (!Touched)
            Rewriting(Doc, Touched);
        for (const TStored& s : stored)
            if (!s.Claimed) {
                TFbQuery& qd = S(QStringLiteral("delete from %1 where id = :id").arg(D.RowTable));
                qd.setParam("id", s.Id);
                qd.execute();
                qd.close();
            }
    }
}

QVariantList TMerge::MarkValues(int m) const
{
    // The order is that of the placeholders in InsertMarks after the first one, which takes the
    // row id.
    QVariantList v{Text(MarksT.Text(m, "BARCODE")), Text(MarksT.Text(m, "BOXNUMBER")), Text(MarksT.Text(m, "SGTIN")),
                   MarksT.Value(m, "SENT_TYPE"), MarksT.Value(m, "IO_STATUS"), MarksT.DateTime(m, "IO_STATUS_DT")};
    // Outgoing marks have one more column, looked up by the mark's ID; without a record it is
    // NULL, so that the number of values stays the same.
    if (!D.In) {
        const QList<int> mc = mcIdx.value(MarksT.Int(m, "ID"));
        v << (mc.isEmpty() ? QVariant() : Text(T["rs_t_mc"].Text(mc.first(), "GISMT_CHECKDATA")));
    }
    return v;
}

void TMerge::InsertMarks(qint64 PacketRow, qint64 RowId)
{
    QList<int> marks = marksByRow.value(PacketRow);
    // Marks go in by record number, which keeps their order in the packet.
    std::stable_sort(marks.begin(), marks.end());
    TFbQuery& q = S(D.In
        ? QStringLiteral("insert into in_invoices_marks (ID_IN_INVOICES_ROWS, BARCODE, BOXNUMBER, SGTIN, SENT_TYPE, "
                         "IO_STATUS, IO_STATUS_DT) values (?, ?, ?, ?, ?, ?, ?)")
        : QStringLiteral("insert into out_invoices_marks (ID_OUT_INVOICES_ROWS, BARCODE, BOXNUMBER, SGTIN, SENT_TYPE, "
                         "IO_STATUS, IO_STATUS_DT, GISMT_CHECKDATA) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int m : marks) {
        const QVariantList v = MarkValues(m);
        // Parameter 0 is the owning row, so value i goes to parameter i + 1: six values for an
        // incoming mark, seven for an outgoing one.
        q.setParam(0, RowId);
        for (int i = 0; i < v.size(); ++i)
            q.setParam(i + 1, v[i]);
        q.execute();
        q.close();
    }
}

// Does for the marks of a kept row what Rows does for rows: matches, inserts the new ones and
// deletes the ones left over. A matched mark keeps its stored fields, its status included, as
// nothing is updated.
void TMerge::MergeMarks(qint64 PacketRow, qint64 RowId)
{
    struct TMark { qint64 Id; QString Barcode, Sgtin, Box; bool Claimed = false; };
    std::vector<TMark> stored;
    TFbQuery& q = S(QStringLiteral("select a.*,cast(1 as smallint) as ToDelete from %1 a where %2 = :%3")
                        .arg(D.MarkTable, D.MarkFk.toLower(), D.MarkFk));
    q.setParam(D.MarkFk, RowId);
    q.execute();
    for (bool more = !q.eof(); more; more = q.next())
        stored.push_back({q.value("ID").toLongLong(), PacketText(q.value("BARCODE")), PacketText(q.value("SGTIN")),
                          PacketText(q.value("BOXNUMBER"))});
    q.close();
    QList<int> marks = marksByRow.value(PacketRow);
    std::stable_sort(marks.begin(), marks.end());
    QList<int> fresh;
    for (int m : marks) {
        const QString b = MarksT.Text(m, "BARCODE"), s = MarksT.Text(m, "SGTIN"), x = MarksT.Text(m, "BOXNUMBER");
        auto it = std::find_if(stored.begin(), stored.end(), [&](const TMark& t) {
            if (t.Claimed)
                return false;
            // The first identifier the packet mark has decides alone: with a barcode, SGTIN and
            // box are not looked at even if the barcode finds nothing. A mark with all three empty
            // matches no stored mark and is inserted.
            if (!b.isEmpty())
                return t.Barcode == b;
            if (!s.isEmpty())
                return t.Sgtin == s;
            return !x.isEmpty() && t.Box == x;
        });
        if (it != stored.end())
            it->Claimed = true;
        else
            fresh << m;
    }
    if (!fresh.isEmpty()) {
        // InsertMarks takes its marks from marksByRow only, so the list is lent to it under a key
        // that is removed right afterwards.
        marksByRow[-1] = fresh;   // the unclaimed marks go in as for a new row
        InsertMarks(-1, RowId);
        marksByRow.remove(-1);
    }
    // Only marks read before the insert are in this list, so the newly added ones cannot be
    // deleted here.
    for (const TMark& t : stored)
        if (!t.Claimed) {
            TFbQuery& qd = S(QStringLiteral("delete from %1 where id = :id").arg(D.MarkTable));
            qd.setParam("id", t.Id);
            qd.execute();
            qd.close();
        }
}

} // namespace

void MergeBDEInInvoices(TBDEMergeContext& Ctx)
{
    // The object lives for this one call, and with it go its prepared statements, indexes and
    // goods cache.
    TMerge(Ctx, InDirection()).Run();
}

void MergeBDEOutInvoices(TBDEMergeContext& Ctx)
{
    // Works mainly from the rs_ tables, but also reads pr_tovar of the same packet to link rows to
    // their batches.
    TMerge(Ctx, OutDirection()).Run();
}
