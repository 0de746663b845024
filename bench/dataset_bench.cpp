// The dataset layer against an in-memory SQLite table on the same data: a million rows of eight
// fields of mixed types. Prints the time of each operation on both and the ratio ours/SQLite.
#include "core/Exception.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

namespace {

// Generates one fixed set of pseudo-random rows and runs the same seven operations over it twice
// per pass, first on TClientDataSet and then on SQLite. Each Run function brackets an operation
// with OpTimer::start and Done, which append one time and one fault count, so position in those
// vectors is the only link to the name tables. main keeps the smallest time per position over the
// passes. The checksum is carried through both sides and printed, which makes the values read
// count as used. Both sides must receive equal data and keys for the ratios to mean anything.
struct Row
{
    qint64 id;
    QString code;
    QString name;
    qint64 priceRaw;   // ten-thousandths
    double qty;
    QDateTime dateIn;
    qint64 dateMs;     // the same as milliseconds, for SQLite
    bool vital;
    QString note;      // empty: null
};

// The generator is a 64-bit xorshift with a constant nonzero seed, so each run works on the same
// kind of data in the same sequence. Zero would be a dead end for it: every shift and xor of zero
// gives zero again.
std::vector<Row> MakeRows(int count)
{
    static const char16_t* stems[] = {u"Парацетамол", u"Аспирин", u"Анальгин", u"Ибупрофен", u"Цитрамон",
                                      u"Но-шпа", u"Амоксициллин", u"Лоратадин", u"Омепразол", u"Валидол",
                                      u"Корвалол", u"Нурофен", u"Пенталгин", u"Смекта", u"Мезим",
                                      u"Фестал", u"Арбидол", u"Кагоцел", u"Бинт", u"Вата"};
    static const char16_t* forms[] = {u"табл.", u"капс.", u"р-р д/ин.", u"сироп", u"мазь", u"гель", u"пор."};
    quint64 seed = 0x9E3779B97F4A7C15ULL;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    const QDate base(2020, 1, 1);
    for (int i = 0; i < count; ++i) {
        Row r;
        r.id = i + 1;
        // Padded with zeros to eight digits, so 1234 becomes 00001234 and fits the ten characters
        // of CODE.
        r.code = QStringLiteral("%1").arg(next() % 100000000, 8, 10, QLatin1Char('0'));
        r.name = QString::fromUtf16(stems[next() % 20]) + QLatin1Char(' ') + QString::number(next() % 1000)
            + QStringLiteral("мг ") + QString::fromUtf16(forms[next() % 7]) + QStringLiteral(" №") + QString::number(next() % 100);
        // The largest raw value is 99999999, that is 9999.9999.
        r.priceRaw = qint64(next() % 100000000);   // up to 10 000,0000
        r.qty = double(next() % 10000) / 10;
        r.dateIn = QDateTime(base.addDays(qint64(next() % 1500)), QTime(int(next() % 24), int(next() % 60)));
        // Counts milliseconds from Julian day 0, not from 1970, and involves no time zone. The
        // value only has to be an integer of the same information for SQLite; nothing here
        // converts it back.
        r.dateMs = r.dateIn.date().toJulianDay() * 86400000LL + r.dateIn.time().msecsSinceStartOfDay();
        r.vital = next() % 3 == 0;
        // About one row in five keeps an empty note, which both sides then store as null.
        if (next() % 5 != 0)
            r.note = QStringLiteral("Серия %1").arg(next() % 1000000);
        rows.push_back(std::move(r));
    }
    return rows;
}

// Reads the high-water mark of resident memory, in kB. It never falls during the life of the
// process, so the moment of the call decides whose memory it shows. A line such as "VmHWM:   2048
// kB" loses its six-character label and yields 2048; an unreadable file or a missing line yields
// 0.
qint64 PeakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Current resident memory in kB, parsed as in PeakRssKb; unlike the peak it can go down again.
qint64 RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Accepts three codes because it serves both open and prepare, which return SQLITE_OK, and step,
// which returns SQLITE_ROW or SQLITE_DONE. Anything else ends the process with code 2, so callers
// need no error path.
void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(2);
    }
}

void Exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: %s\n%s\n", err, sql);
        std::exit(2);
    }
}

// The order must match the order of the Done calls in RunOurs, and line up entry by entry with
// SqliteOps, since main prints both by the same index.
const char* const OurOps[] = {"append", "sort by NAME", "ordered scan (First..Next)", "10000 locates by ID",
                              "filter PRICE>5000 and VITAL", "save to file", "load from file"};
const char* const SqliteOps[] = {"insert in one transaction", "create index on NAME", "select ... order by NAME",
                                 "index on ID + 10000 selects", "select count(*) where ...", "vacuum into file",
                                 "backup file to memory"};
// Must equal the length of both name tables and the number of Done calls in each Run function;
// main indexes all of them up to this bound.
constexpr int OpCount = 7;

// Faults served without disk reads, counted for the whole process since it started. Only the
// difference of two readings says anything about an operation.
long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Time and page faults of one operation (page faults are what large allocations cost; on some
// virtual machines they cost far more than the work itself).
struct OpTimer
{
    QElapsedTimer t;
    long faults = 0;
    // The fault counter is read before the clock starts, so the system call is not part of the
    // measured time.
    void start()
    {
        faults = MinorFaults();
        t.start();
    }
};

// Takes the clock first, for the same reason. Nanoseconds become milliseconds: 2500000 gives 2.5.
// It does not restart the timer, so every operation needs its own start().
void Done(const OpTimer& t, std::vector<double>& ms, std::vector<long>& faults)
{
    ms.push_back(double(t.t.nsecsElapsed()) / 1e6);
    faults.push_back(MinorFaults() - t.faults);
}

// One pass of our side; times in ms per operation.
std::vector<double> RunOurs(const std::vector<Row>& rows, const std::vector<qint64>& keys, const QString& file,
                            double& memoryMb, qint64& checksum, std::vector<long>& faults)
{
    std::vector<double> ms;
    OpTimer t;
    const int count = int(rows.size());
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
    ds.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 60);
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("QTY"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("DATE_IN"), ftDateTime);
    ds.FieldDefs().Add(QStringLiteral("VITAL"), ftBoolean);
    ds.FieldDefs().Add(QStringLiteral("NOTE"), ftString, 20);
    ds.CreateDataSet();
    // Set before the load, so that the appended rows are not also kept as logged changes.
    ds.SetLogChanges(false);
    // The fields are looked up once, outside the timing; the loops below then work through the
    // pointers and pay for no search by name.
    TField* fId = ds.FieldByName(QStringLiteral("ID"));
    TField* fCode = ds.FieldByName(QStringLiteral("CODE"));
    TField* fName = ds.FieldByName(QStringLiteral("NAME"));
    TField* fPrice = ds.FieldByName(QStringLiteral("PRICE"));
    TField* fQty = ds.FieldByName(QStringLiteral("QTY"));
    TField* fDate = ds.FieldByName(QStringLiteral("DATE_IN"));
    TField* fVital = ds.FieldByName(QStringLiteral("VITAL"));
    TField* fNote = ds.FieldByName(QStringLiteral("NOTE"));

    t.start();
    ds.DisableControls();
    for (const Row& r : rows) {
        ds.Append();
        fId->SetAsLargeInt(r.id);
        fCode->SetAsString(r.code);
        fName->SetAsString(r.name);
        fPrice->SetAsCurrency(Currency::fromRaw(r.priceRaw));
        fQty->SetAsFloat(r.qty);
        fDate->SetAsDateTime(r.dateIn);
        fVital->SetAsBoolean(r.vital);
        // A field left untouched between Append and Post stays null, matching the null bound on
        // the SQLite side.
        if (!r.note.isEmpty())
            fNote->SetAsString(r.note);
        ds.Post();
    }
    ds.EnableControls();
    Done(t, ms, faults);
    // Taken before any index is built, at the same point as SQLite's figure, so both describe the
    // bare table.
    memoryMb = double(ds.Storage()->MemoryUsage()) / 1048576.0;

    t.start();
    ds.SetIndexFieldNames(QStringLiteral("NAME"));
    Done(t, ms, faults);

    t.start();
    ds.DisableControls();
    // Walks in NAME order, because the index set above is still active. The price is added as its
    // raw integer, the same number SQLite's scan adds.
    for (ds.First(); !ds.Eof(); ds.Next())
        checksum += fName->AsString().size() + fPrice->AsCurrency().raw();
    ds.EnableControls();
    Done(t, ms, faults);

    t.start();
    // The NAME order stays on during these searches by ID. Keys lie between 1 and the row count,
    // so each should be found; a miss is reported but does not stop the run.
    for (qint64 key : keys) {
        if (!ds.Locate(QStringLiteral("ID"), QVariant(key)))
            std::fprintf(stderr, "locate failed for %lld\n", key);
        checksum += fName->AsString().size();
    }
    Done(t, ms, faults);

    t.start();
    // PRICE is compared as currency here, while SQLite holds ten-thousandths: 5000 corresponds to
    // 50000000 in its query.
    ds.SetFilter(QStringLiteral("PRICE > 5000 and VITAL = True"));
    ds.SetFiltered(true);
    checksum += ds.RecordCount();
    Done(t, ms, faults);
    // Outside the timing, and before the save, which is meant to write all rows: the count after
    // loading is compared with the full one.
    ds.SetFiltered(false);

    t.start();
    ds.SaveToFile(file);
    Done(t, ms, faults);
    // Closed between two timings, so releasing the old data is charged to neither the save nor the
    // load.
    ds.Close();
    t.start();
    TClientDataSet loaded;
    loaded.LoadFromFile(file);
    Done(t, ms, faults);
    if (loaded.RecordCount() != count)
        std::fprintf(stderr, "loaded %d records\n", loaded.RecordCount());
    return ms;
}

// Mirrors RunOurs step by step: seven operations in the same order, with the same outputs. Table
// creation, most statement preparation and finalizing stay outside the timings.
std::vector<double> RunSqlite(const std::vector<Row>& rows, const std::vector<qint64>& keys, const QString& file,
                              double& memoryMb, qint64& checksum, std::vector<long>& faults)
{
    std::vector<double> ms;
    OpTimer t;
    // VACUUM INTO refuses a target that already has content, and the previous pass left its file
    // under this name.
    QFile::remove(file);
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db, "open");
    // ID is deliberately a plain column here, not a primary key: it has no index until the search
    // step creates one inside its own timing.
    Exec(db, "create table t (ID integer not null, CODE text, NAME text, PRICE integer, QTY real, "
             "DATE_IN integer, VITAL integer, NOTE text)");
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(db, "insert into t values (?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
    t.start();
    // Without an explicit transaction each insert would commit on its own.
    Exec(db, "begin");
    for (const Row& r : rows) {
        sqlite3_bind_int64(ins, 1, r.id);
        // Lengths are in bytes, two per UTF-16 unit, so an eight-character code passes 16.
        // SQLITE_STATIC means SQLite does not copy the buffer; that holds because the row lives
        // unchanged until the step has run.
        sqlite3_bind_text16(ins, 2, r.code.utf16(), int(r.code.size() * 2), SQLITE_STATIC);
        sqlite3_bind_text16(ins, 3, r.name.utf16(), int(r.name.size() * 2), SQLITE_STATIC);
        sqlite3_bind_int64(ins, 4, r.priceRaw);
        sqlite3_bind_double(ins, 5, r.qty);
        sqlite3_bind_int64(ins, 6, r.dateMs);
        sqlite3_bind_int(ins, 7, r.vital ? 1 : 0);
        if (r.note.isEmpty())
            sqlite3_bind_null(ins, 8);
        else
            sqlite3_bind_text16(ins, 8, r.note.utf16(), int(r.note.size() * 2), SQLITE_STATIC);
        Check(sqlite3_step(ins), db, "insert");
        // A stepped statement must be reset before new values can be bound. The reset keeps the
        // old bindings, which is why the note is bound explicitly even when it is null.
        sqlite3_reset(ins);
    }
    Exec(db, "commit");
    Done(t, ms, faults);
    sqlite3_finalize(ins);
    // This counter covers all SQLite memory in the process, so it is read while this is the only
    // open database.
    memoryMb = double(sqlite3_memory_used()) / 1048576.0;

    t.start();
    Exec(db, "create index t_name on t (NAME)");
    Done(t, ms, faults);

    sqlite3_stmt* scan = nullptr;
    // Prepared after the index exists, so the planner can take it into account.
    Check(sqlite3_prepare_v2(db, "select NAME, PRICE from t order by NAME", -1, &scan, nullptr), db, "prepare");
    t.start();
    while (sqlite3_step(scan) == SQLITE_ROW) {
        // The column's buffer is valid only until the next step, so the text is copied into a
        // QString. The byte count is halved to get UTF-16 units.
        const QString name = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(scan, 0)),
                                                sqlite3_column_bytes16(scan, 0) / 2);
        checksum += name.size() + sqlite3_column_int64(scan, 1);
    }
    Done(t, ms, faults);
    sqlite3_finalize(scan);

    // Creating the index and preparing the select are both part of this timing, as the operation's
    // name says.
    t.start();
    Exec(db, "create index t_id on t (ID)");
    sqlite3_stmt* sel = nullptr;
    Check(sqlite3_prepare_v2(db, "select NAME from t where ID = ?", -1, &sel, nullptr), db, "prepare");
    for (qint64 key : keys) {
        sqlite3_bind_int64(sel, 1, key);
        if (sqlite3_step(sel) == SQLITE_ROW) {
            const QString name = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(sel, 0)),
                                                    sqlite3_column_bytes16(sel, 0) / 2);
            checksum += name.size();
        }
        sqlite3_reset(sel);
    }
    Done(t, ms, faults);
    sqlite3_finalize(sel);

    sqlite3_stmt* cnt = nullptr;
    Check(sqlite3_prepare_v2(db, "select count(*) from t where PRICE > 50000000 and VITAL = 1", -1, &cnt, nullptr),
          db, "prepare");
    t.start();
    sqlite3_step(cnt);
    checksum += sqlite3_column_int(cnt, 0);
    Done(t, ms, faults);
    sqlite3_finalize(cnt);

    t.start();
    // Writes the whole database, including the two indexes built above, so the file size printed
    // at the end contains them.
    Exec(db, QStringLiteral("vacuum into '%1'").arg(file).toUtf8().constData());
    Done(t, ms, faults);
    sqlite3_close(db);

    t.start();
    sqlite3* disk = nullptr;
    sqlite3* mem = nullptr;
    Check(sqlite3_open(file.toUtf8().constData(), &disk), disk, "open file");
    Check(sqlite3_open(":memory:", &mem), mem, "open memory");
    // The destination comes first: pages go from the disk file into the empty memory database. The
    // step with -1 copies all of them in one call.
    sqlite3_backup* backup = sqlite3_backup_init(mem, "main", disk, "main");
    sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    Done(t, ms, faults);
    sqlite3_close(disk);
    sqlite3_close(mem);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);   // figures go out as they are measured
    // Freed memory stays in the process for both sides, as SQLite's small page blocks do anyway:
    // otherwise every pass pays the kernel again for the big column arrays it gave back, which on
    // a virtual machine with costly page faults outweighs the work measured.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // With this, glibc returns the free top of the heap to the system only once it exceeds 1 GiB.
    // Both settings must precede the large allocations below.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // Each side runs this many times and the best time of each operation counts (the machine may
    // be busy with other work meanwhile).
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int locates = 10000;
    QTemporaryDir dir;
    std::printf("Preparing %d rows...\n", count);
    const std::vector<Row> rows = MakeRows(count);
    std::vector<qint64> keys(locates);
    // Spreads the keys over the whole table without random numbers, always within 1 to count. With
    // 1000000 rows, i = 0 gives 1, i = 1 gives 435762 and i = 2 gives 871523. The 64-bit product
    // cannot overflow for 10000 keys.
    for (int i = 0; i < locates; ++i)
        keys[size_t(i)] = qint64((quint64(i) * 2654435761ULL) % quint64(count)) + 1;
    qint64 checksum = 0;
    // Starts far above any real time, so the first pass always replaces it.
    std::vector<double> ours(OpCount, 1e300), theirs(OpCount, 1e300);
    double oursMb = 0, sqliteMb = 0;
    std::vector<long> oursFaults, sqliteFaults;   // of the last pass
    // Read after the rows and keys exist, so it is the baseline the peak is compared with.
    const qint64 rssBefore = RssKb();
    qint64 peakOurs = 0;
    const QString ourFile = dir.filePath(QStringLiteral("bench.cds"));
    const QString sqliteFile = dir.filePath(QStringLiteral("bench.sqlite"));
    for (int pass = 0; pass < passes; ++pass) {
        std::printf("Pass %d of %d...\n", pass + 1, passes);
        std::fflush(stdout);
        // The Run functions append, so without clearing the printed indexes would keep showing the
        // first pass.
        oursFaults.clear();
        sqliteFaults.clear();
        const std::vector<double> a = RunOurs(rows, keys, ourFile, oursMb, checksum, oursFaults);
        // Only at this point has SQLite not yet run; a later reading of the peak would include its
        // memory.
        if (pass == 0)
            peakOurs = PeakRssKb();
        const std::vector<double> b = RunSqlite(rows, keys, sqliteFile, sqliteMb, checksum, sqliteFaults);
        // The minimum is taken for each operation separately, so one column can combine times from
        // different passes.
        for (int i = 0; i < OpCount; ++i) {
            ours[size_t(i)] = std::min(ours[size_t(i)], a[size_t(i)]);
            theirs[size_t(i)] = std::min(theirs[size_t(i)], b[size_t(i)]);
        }
    }

    std::printf("\n%d rows x 8 fields, best of %d passes\n", count, passes);
    std::printf("%-30s %10s %8s   %-30s %10s %8s %7s\n", "dataset", "ms", "faults", "SQLite (in memory)", "ms",
                "faults", "ratio");
    bool allBelow = true;
    for (int i = 0; i < OpCount; ++i) {
        // Below 1.0 ours is faster: 250 ms against 500 ms gives 0.50. One operation at 1.0 or more
        // turns the final answer to "no", but the exit code stays 0.
        const double ratio = ours[size_t(i)] / theirs[size_t(i)];
        allBelow = allBelow && ratio < 1.0;
        std::printf("%-30s %10.1f %8ld   %-30s %10.1f %8ld %7.2f\n", OurOps[i], ours[size_t(i)], oursFaults[size_t(i)],
                    SqliteOps[i], theirs[size_t(i)], sqliteFaults[size_t(i)], ratio);
    }
    std::printf("\nFiles: ours %.1f MB, SQLite %.1f MB\n", double(QFileInfo(ourFile).size()) / 1048576.0,
                double(QFileInfo(sqliteFile).size()) / 1048576.0);
    std::printf("Table memory: ours %.1f MB (storage), SQLite %.1f MB (sqlite3_memory_used after insert)\n",
                oursMb, sqliteMb);
    std::printf("Process peak RSS after our first pass: %.1f MB (%.1f MB before: the test data)\n",
                double(peakOurs) / 1024.0, double(rssBefore) / 1024.0);
    std::printf("Every ratio below 1.0: %s (checksum %lld)\n", allBelow ? "yes" : "no", checksum);
    return 0;
}
