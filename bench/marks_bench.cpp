// Mark look-ups of the data module against the engine on its own, on 1,000,000 marks of 100,000
// incoming rows (60,000 of them sold from 20,000 of the rows): 10,000 MarkStatus calls with full
// scanned codes, against isql-fb running the same selects with the same values as one script.
// Each side is timed three times on a fresh attachment and the best time counts.
// Usage: marks_bench [calls]
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmUIB.h"
#include "services/MDLPUtilsMarks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <zlib.h>

namespace {

// Ids follow from these counts: the rows are numbered 1 to 100,000 and the marks 1 to 1,000,000 in
// row order, so mark m (from 0) of row r has the id (r - 1) * 10 + m + 1. fill and main both rely
// on this numbering.
constexpr int kInvoices = 1000;
constexpr int kRowsPerInvoice = 100;
constexpr int kMarksPerRow = 10;
constexpr int kRows = kInvoices * kRowsPerInvoice;

// Fifty neighbouring rows share one GTIN of 14 digits: row 120 gives 120 / 50 = 2, so
// 04600000000002. fill gives the same rows the goods id r / 50 + 1.
QString gtinOf(int row) { return QStringLiteral("0460%1").arg(row / 50, 10, 10, QLatin1Char('0')); }

// The linear formula keeps serials distinct, and base 36 padded to 13 places gives them a fixed
// length: mark 1 becomes 112648, that is 0000000002EX4.
QString serialOf(qint64 mark) { return QString::number(mark * 7919 + 104729, 36).toUpper().rightJustified(13, u'0'); }

// A full mark as a scanner gives it: GTIN, serial, then the crypto tail behind GS separators.
QString markOf(int row, qint64 mark)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString tail;
    // The tail depends on the mark number alone, so main can rebuild exactly the code that fill
    // stored. The unsigned arithmetic wraps modulo 2^64 by design.
    quint64 x = quint64(mark) * 6364136223846793005ULL + 1442695040888963407ULL;
    for (int i = 0; i < 44; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        // The upper bits choose the letter because the low bits of such a generator repeat after
        // short periods.
        tail += QLatin1Char(alphabet[(x >> 33) % 64]);
    }
    const QString gs(TMDLPUtils::GS);
    return QStringLiteral("01") + gtinOf(row) + QStringLiteral("21") + serialOf(mark) + gs + QStringLiteral("91EE07")
        + gs + QStringLiteral("92") + tail;
}

// The hash the schema keeps of a mark (GET_MARK_HASH): CRC32 of the printable form upper-cased.
qint64 markHash(const QString& mark)
{
    const QByteArray bytes = TMDLPUtils::GetPrintableMark(mark).toUpper().toLatin1();
    // The CRC is unsigned, so it is widened to 64 bits and never turns negative.
    return qint64(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// Quotes inside the value are doubled, so a'b becomes 'a''b'. The replacement works on a copy and
// leaves the argument as it was.
QString literal(const QString& s) { return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\''; }

// Fills the tables in one transaction through prepared inserts, with explicit ids throughout. The
// order is parents first: invoices, then each row, its marks and the shipped copies of those
// marks.
void fill(TFbDatabase& db)
{
    FibExecSQL(QStringLiteral("insert into doc_reasons (id, code) values (1, '01')"), {}, &db);
    // While the two triggers are off, barcode_hash and sgtin hold just what the inserts below
    // supply, so both must be computed here for each mark.
    FibExecSQL(QStringLiteral("alter trigger in_invoices_marks_biu1 inactive"), {}, &db);
    FibExecSQL(QStringLiteral("alter trigger out_invoices_marks_biu1 inactive"), {}, &db);
    TFbTransaction tr(&db);
    tr.setParams(true, false, false);
    TFbQuery invoice(&tr), row(&tr), inMark(&tr), outRow(&tr), outMark(&tr);
    invoice.setSQL(QStringLiteral("insert into in_invoices (id, id_storage, date_doc, date_shipping, id_doc_reasons) "
                                  "values (?, 1, '2024-01-10', '2024-01-10', 1)"));
    row.setSQL(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, balance) "
                              "values (?, ?, ?, 10, 7)"));
    inMark.setSQL(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, barcode, barcode_hash, sgtin) "
                                 "values (?, ?, ?, ?, ?)"));
    outRow.setSQL(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, "
                                 "quantity) values (?, 1, ?, ?, 3)"));
    outMark.setSQL(QStringLiteral("insert into out_invoices_marks (id, id_out_invoices_rows, barcode, barcode_hash, "
                                  "sgtin, quantity, quantity_dnmr) values (?, ?, ?, ?, ?, 1, 1)"));
    // One outgoing invoice with id 1 carries all the shipped rows. It is inserted in the same
    // transaction, as the rows that refer to it are.
    FibExecSQLTr(QStringLiteral("insert into out_invoices (id, id_storage, date_doc, date_shipping) "
                                "values (1, 1, '2024-02-01', '2024-02-01')"),
                 {}, &tr);
    qint64 markId = 0, outId = 0;
    for (int i = 1; i <= kInvoices; ++i) {
        invoice.setParam(0, i);
        invoice.execute();
    }
    for (int r = 1; r <= kRows; ++r) {
        row.setParam(0, r);
        // Row ids start at 1, hence the shift before dividing: row 100 belongs to invoice 1, row
        // 101 to invoice 2.
        row.setParam(1, (r - 1) / kRowsPerInvoice + 1);
        row.setParam(2, r / 50 + 1);
        row.execute();
        for (int m = 0; m < kMarksPerRow; ++m) {
            // The increment happens here, before the serial on the next line is taken, so the code
            // and the sgtin describe the same mark.
            const QString code = markOf(r, ++markId);
            const QString sgtin = gtinOf(r) + serialOf(markId);
            inMark.setParam(0, markId);
            inMark.setParam(1, r);
            inMark.setParam(2, code);
            inMark.setParam(3, markHash(code));
            inMark.setParam(4, sgtin);
            inMark.execute();
            // Every fifth row sold three of its codes.
            if (r % 5 == 0 && m < 3) {
                ++outId;
                // Each sold mark gets a shipped row of its own, and outId serves as the id of
                // both: 20,000 rows with three marks make 60,000 of each.
                outRow.setParam(0, outId);
                outRow.setParam(1, r);
                outRow.setParam(2, r / 50 + 1);
                outRow.execute();
                outMark.setParam(0, outId);
                outMark.setParam(1, outId);
                outMark.setParam(2, code);
                outMark.setParam(3, markHash(code));
                outMark.setParam(4, sgtin);
                outMark.execute();
            }
        }
    }
    tr.commit();
    // The triggers are switched back on only after the commit, so the look-ups run against the
    // schema in its usual state.
    FibExecSQL(QStringLiteral("alter trigger in_invoices_marks_biu1 active"), {}, &db);
    FibExecSQL(QStringLiteral("alter trigger out_invoices_marks_biu1 active"), {}, &db);
    // Index statistics as a working database has them.
    for (const QVariant& index : FIBQueryValuesRows(
             QStringLiteral("select trim(rdb$index_name) from rdb$indices where rdb$relation_name in "
                            "('IN_INVOICES', 'IN_INVOICES_ROWS', 'IN_INVOICES_MARKS', 'OUT_INVOICES_ROWS', "
                            "'OUT_INVOICES_MARKS')"),
             {}, &db))
        FibExecSQL(QStringLiteral("set statistics index ") + FibQuotedName(index.toString()), {}, &db);
    // Compares a sample of the hashes computed here with the schema's own function. If they
    // differed, a search by hash would miss the marks and the timing would mean little; the run
    // only warns and goes on.
    const qint64 wrong = FIBQueryValue(QStringLiteral("select count(*) from (select first 1000 barcode, barcode_hash "
                                                      "from in_invoices_marks) where get_mark_hash(barcode) <> barcode_hash"),
                                       {}, &db)
                             .toLongLong();
    if (wrong != 0)
        std::printf("warning: %lld of 1000 hashes differ from the schema's\n", wrong);
}

// One look-up, prepared before the timing starts: the incoming row's id and the full code with its
// separators.
struct TCall
{
    int row;
    QString code;
};

// The statements MarkStatus runs for a shipped row of an enabled basis, with the call's values.
QString isqlScript(const QList<TCall>& calls)
{
    const QString in = QStringLiteral(
        "select a.id, a.id_in_invoices_rows, a.barcode, a.sgtin, a.boxnumber, a.io_status, c.date_shipping, "
        "c.id_doc_reasons, d.code as code_doc_reasons, b.id_goods from in_invoices_marks a "
        "join in_invoices_rows b on a.id_in_invoices_rows = b.id join in_invoices c on b.id_in_invoices = c.id "
        "left join doc_reasons d on d.id = c.id_doc_reasons where b.id = %1");
    const QString out = QStringLiteral(
        "select a.id, a.barcode, a.sgtin, a.boxnumber, a.quantity, a.quantity_dnmr, b.id_goods from out_invoices_marks a "
        "join out_invoices_rows b on a.id_out_invoices_rows = b.id where b.id_in_invoices_rows = %1");
    QString script;
    for (const TCall& c : calls) {
        // The mark is matched by hash or by SGTIN. Both statements name their marks table a, so
        // one condition serves the two. It is joined on after the row id is filled in, so its text
        // is not searched for placeholders.
        const QString condition = QStringLiteral(" and (a.barcode_hash = get_mark_hash(%1) or a.sgtin = %2);\n")
                                      .arg(literal(TMDLPUtils::GetPrintableMark(c.code).toUpper()),
                                           literal(TMDLPUtils::ExtractSGTIN(c.code)));
        script += in.arg(c.row) + condition;
        script += QStringLiteral("select isenabled from in_invoices_rows_block where id = %1;\n").arg(c.row);
        script += out.arg(c.row) + condition;
    }
    return script;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marks.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db);
        // The file is released before the first round, because isql-fb has to open it from another
        // process.
        db.disconnect();
    }
    std::printf("marks: %d in %d rows, filled in %.1f s\n", kRows * kMarksPerRow, kRows, seconds(t));

    QList<TCall> work;
    // The fixed seed makes every run ask for the same marks in the same order.
    QRandomGenerator random(27);
    qint64 sold = 0;
    for (int i = 0; i < calls; ++i) {
        const int row = int(random.bounded(kRows)) + 1;
        const int m = int(random.bounded(kMarksPerRow));
        // Repeats the rule by which fill sold marks, to give the expected count: a fifth of the
        // rows times three marks of ten, so about 600 of 10,000 calls.
        sold += row % 5 == 0 && m < 3;
        work.append({row, markOf(row, qint64(row - 1) * kMarksPerRow + m + 1)});
    }
    const QString script = isqlScript(work);

    double isqlEmpty = 1e9, ours = 1e9;

    TIsqlAndFloor isqlAll;
    int ready = 0, out = 0;
    for (int round = 0; round < 3; ++round) {
        // A trivial select measures what starting isql-fb and attaching cost, which is later
        // subtracted from the script's time.
        isqlEmpty = std::min(isqlEmpty, runIsql(path, QStringLiteral("select 1 from rdb$database;\n"), dir.path()));
        isqlAll.Run(path, script, dir.path());
        // The data module lives for one round only and is created after isql-fb has finished, so
        // the two do not hold the database at once and each round starts on a new attachment.
        TDM dm;
        dm.UIBDB()->setDatabaseName(path);
        dm.FibDB()->setDatabaseName(path);
        dm.Connect(false);
        // The counts start again each round, so the printed figures are those of the last round
        // and not a sum of three.
        ready = out = 0;
        // The clock starts after Connect, so our side is timed without attaching; the second ratio
        // printed below is therefore the closer comparison.
        t.restart();
        for (const TCall& c : work) {
            const TMarkStatus s = dm.Marks().MarkStatus(c.row, c.code, TMarkType::mtMark, false);
            // A call with any other status enters neither count, so a sum below the number of
            // calls shows marks that were not found as expected.
            ready += s.Status == TMarkStatusType::mrsReady;
            out += s.Status == TMarkStatusType::mrsIsOut;
        }
        ours = std::min(ours, seconds(t));
    }
    std::printf("%d MarkStatus calls (%d in stock, %d sold; %lld expected sold): %.2f s\n", calls, ready, out, sold,
                ours);
    // The factor 3 is the number of selects isqlScript writes for each call and must change with
    // it.
    std::printf("isql-fb, the same %d selects: %.2f s (%.2f s without its start-up)\n", calls * 3, isqlAll.Isql,
                isqlAll.Isql - isqlEmpty);
    std::printf("ratio MarkStatus / isql-fb %.2f, without its start-up %.2f (goal < 1.5)\n", ours / isqlAll.Isql,
                ours / (isqlAll.Isql - isqlEmpty));
    isqlAll.Report("MarkStatus", ours);
    return 0;
}
