// The cash desk killed in a child process: the child (this test executable running a disabled test
// of CashCloseKillTest.cpp) sells or recovers a sale on the parent's database and program folder
// and dies with SIGKILL at a numbered point, a durable file write (each system call of it) or a
// device call. The parent, on a Firebird server of its own, counts what the devices did (the calls
// file the child appends to as they act) and what was stored.
//
// A kill walk: a sale killed at a point of its first run, restarted with one of the cashier's
// answers and killed again at a point of the restart (or not), then recovered with an answer; after
// the last recovery the card is charged at most once, the check printed at most once, the sale
// stored exactly when it was printed or charged, and no temporary file is left.
#ifndef CASH_TESTS_CASHKILLFIXTURE_H
#define CASH_TESTS_CASHKILLFIXTURE_H

#include "cash/CashPrintState.h"
#include "cash/CashSession.h"
#include "core/ScopedValue.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/FirebirdServer.h"
#include "testkit/TestPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace cashkill {

inline const char* const ChildDb = "OST_CASH_CHILD_DB";
inline const char* const ChildExe = "OST_CASH_CHILD_EXE";
inline const char* const ChildMode = "OST_CASH_CHILD_MODE";
inline const char* const ChildCalls = "OST_CASH_CHILD_CALLS";
inline const char* const ChildKillAt = "OST_CASH_CHILD_KILL_AT";
inline const char* const ChildPoints = "OST_CASH_CHILD_POINTS";

inline void AppendLine(const QString& File, const QString& Line)
{
    QFile f(File);
    if (f.open(QIODevice::Append))
        f.write(Line.toUtf8() + '\n');
}

inline QStringList LinesOf(const QString& File)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The step of the sale a journal state stands at, for the table.
inline QString JournalStep(const TCashPrintState& S)
{
    if (!S.StoredRows.isEmpty())
        return QStringLiteral("stored in part");
    if (S.CardPaying)
        return QStringLiteral("card paying");
    for (const TCashGroupState& g : S.Groups)
        if (g.State != TCashGroupPrint::Committed)
            return g.State == TCashGroupPrint::Printing ? QStringLiteral("printing") : QStringLiteral("printed");
    if (!S.Groups.isEmpty())
        return QStringLiteral("committed");
    if (!S.KeptChequeString.isEmpty())
        return S.KeptChequeDone ? QStringLiteral("receipt done") : QStringLiteral("card paid");
    return S.IsEmpty() ? QStringLiteral("none") : QStringLiteral("guid");
}

// The step a journal line (whole or not) would write.
inline QString JournalStepOfLine(const QByteArray& Line)
{
    const QByteArray json = TCashPrintState::LastJournalState(Line.trimmed() + '\n');
    return json.isEmpty() ? QStringLiteral("?") : JournalStep(TCashPrintState::FromJson(json));
}

// The component name of the child's cash window and its files.
inline QString SessionFile()
{
    return TCashSession::FileNameFor(QStringLiteral("CashForm"));
}
inline QString JournalFile()
{
    return TCashPrintState::FileNameFor(SessionFile());
}

// The files that writes cut short left in the folder of the unsaved-check files.
inline QStringList StrayFiles()
{
    const QDir folder = QFileInfo(SessionFile()).dir();
    const QRegularExpression stray(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    QStringList found;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (stray.match(name).hasMatch())
            found << name;
    return found;
}

} // namespace cashkill

// The parent: a Firebird server with the cash desk's stock and settings, and children started on it.
class CashCloseKillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + QStringLiteral("/bin"));
        exe = std::make_unique<TScopedSetting<QString>>(SetAppExeFileName, dir.path() + QStringLiteral("/bin/ostprice"));
        // No unsaved check, print state or sale header of an earlier run.
        QDir(GetAppLocalDataFolder() + QStringLiteral("cashtmp")).removeRecursively();
        server = std::make_unique<FirebirdServer>();
        server->copyTemplateDatabase(QStringLiteral("cash.fdb"));
        db = server->sysdbaDatabase(QStringLiteral("cash.fdb"));
        db->connect();
        for (const char* sql : {"insert into orgs (id, name) values (11, 'Аптека 1')",
                                "insert into goods (id, code, name, nds) values (71, '1201', 'Аспирин', 10)",
                                "insert into in_invoices (id, date_doc, id_storage) values (81, '2024-02-20', 11)",
                                "insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, "
                                "price, price_out, nds, nds_out, balance, balance_dnmr) values (91, 81, 71, 5, 1, 80, "
                                "100, 10, 10, 5, 1)",
                                "insert into doc_reasons (id, code, name) values (601, 'N', 'Наличные')",
                                "insert into doc_reasons (id, code, name) values (603, 'K', 'Карта')",
                                "insert into discount_coupon_types (id, min_summary_use) values (1, 0)",
                                "insert into discount_coupons (id, guid, id_discount_coupon_types) values (601, 'USED', 1)"})
            exec(sql);
        TMyDBIniFile shared(nullptr, db.get());
        shared.WriteString(QStringLiteral("common"), QStringLiteral("Defaultosnov"), QStringLiteral("601"));
        shared.WriteString(QStringLiteral("common"), QStringLiteral("BN1osnov"), QStringLiteral("603"));
        shared.WriteBool(QStringLiteral("common"), QStringLiteral("CashCanDivideOther"), true);
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetCashPrintDelay(0);
        calls = dir.filePath(QStringLiteral("calls.txt"));
    }
    void TearDown() override
    {
        db.reset();
        server.reset();
        FreeAppIniFile();
        exe.reset();
    }
    void exec(const char* sql) { FibExecSQL(QString::fromUtf8(sql), {}, db.get()); }
    // Starts the child cash desk in a mode: "walk:<kind>" and "recover:<kind>:<answer>" run the
    // kill points' sale, the others the cash desk of CashCloseChild.DISABLED_CashDesk.
    void start(QProcess& child, const QString& mode, QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        env.insert(QString::fromLatin1(cashkill::ChildDb), server->databaseName(QStringLiteral("cash.fdb")));
        env.insert(QString::fromLatin1(cashkill::ChildExe), AppExeFileName());
        env.insert(QString::fromLatin1(cashkill::ChildMode), mode);
        env.insert(QString::fromLatin1(cashkill::ChildCalls), calls);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString test = mode.startsWith(QStringLiteral("walk:")) || mode.count(u':') == 2
                                 ? QStringLiteral("CashCloseChild.DISABLED_KillPoints")
                                 : QStringLiteral("CashCloseChild.DISABLED_CashDesk");
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
        ASSERT_TRUE(child.waitForStarted(10000));
    }
    int callsOf(const char* entry) const
    {
        QFile f(calls);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(f.readAll()).split(u'\n').count(QString::fromLatin1(entry)));
    }
    qint64 count(const char* sql) { return FIBQueryValue(QString::fromUtf8(sql), QVariantList{}, db.get()).toLongLong(); }

    QTemporaryDir dir;
    std::unique_ptr<TScopedSetting<QString>> exe;
    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<TFbDatabase> db;
    QString calls;
};

// A point a child may be killed at: its name and the durable state it leaves (the journal's step,
// the unsaved-check file gone, the sale stored).
struct TKillPoint
{
    QString Name, State;
};

// The kill walks of a cash sale and a card sale ("cash", "card").
class CashKillWalkTest : public CashCloseKillTest
{
protected:
    // A kill point, 1-based (0: none), and its name for the table.
    struct TKill
    {
        int At = 0;
        QString Name;
    };

    void SetUp() override;
    // The database and the program folder as before the sale.
    void reset();
    // Runs a child killed at the point KillAt (0: none), its points written to Points (empty:
    // none); true when it was killed.
    bool run(const QString& Mode, int KillAt, const QString& Points = QString());
    QList<TKillPoint> pointsOf(const QString& File) const;
    // The answers the cashier may be asked for after the last kill: "truth" (what the devices
    // show; a kept receipt printed and the sale goes on), "later" (a device step in doubt or a
    // kept receipt: not now), "slip" (a kept receipt printed and the sale stopped) and "decline"
    // (the rows offered, nothing done on them yet).
    QStringList answersNow();
    // The sale of Kind killed at First in its first run, restarted with FirstAnswer and killed at
    // Second (At 0: not killed), then recovered with SecondAnswer (and once more with "truth"
    // when the answer stopped the sale); checked after the last recovery, its line added to the
    // table. Points of the restart (Second.At 0) go to RestartPoints.
    void pair(const QString& Kind, const TKill& First, const QString& FirstAnswer, const TKill& Second,
              const QString& SecondAnswer, const QString& RestartPoints = QString());
    // The files a kill left (the folder of the unsaved-check files, the calls file), kept under a
    // key when it stored nothing, and put back in place of the run that would leave them again.
    void keepKill(const QString& Key);
    bool restoreKill(const QString& Key);
    // Every point of the sale's first run, with its state.
    QList<TKillPoint> walkPoints(const QString& Kind);
    // The index (1-based) of the first point of each state, in the walk's order.
    static QList<int> firstOfEachState(const QList<TKillPoint>& Points);
    // The pairs of the first-run points Firsts of All (all when empty): each restarted with every
    // answer it may be given (only "truth" when Covering) and killed at every point of its restart
    // (only the first point of each state when Covering), each recovered with every answer.
    void walkPairs(const QString& Kind, const QList<TKillPoint>& All, const QList<int>& Firsts, bool Covering);
    // The table so far, printed. (Each line goes to the file OST_KILL_WALK_TABLE names, when set,
    // as its pair ends.)
    void printTable();

    QString points1, points2;
    // The answers the last pair's first kill allowed, and its second.
    QStringList answersAfterFirst, answersAfterSecond;
    QStringList table;
    int pairs = 0;
    using TKillFiles = QMap<QString, QByteArray>;
    QHash<QString, TKillFiles> kills;
};

#endif // CASH_TESTS_CASHKILLFIXTURE_H
