// The data module's script functions run by real scripts on a database from the schema scripts.
#include "scripting/modules/DBMainScriptsUnit.h"

#include "core/Variants.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/Forms.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/tests/DBScriptsTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/r7UserProgramUnit.h"
#include "testkit/ArchiveTestSupport.h"

#include <QBuffer>
#include <QDialog>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>

namespace {

// Decodes the literal as UTF-8, so the Cyrillic text in the statements, scripts and expected
// values arrives as whole characters. Literals passed through QString::fromLatin1 in this file
// must stay plain ASCII, since that call would turn each byte into a character of its own.
QString stmt(const char* text) { return QString::fromUtf8(text); }

} // namespace

// Adds two tables to the script fixture: SCRIPT_T for the rows the scripts write and SCRIPT_PACK
// for packed files. The tests share SCRIPT_T and do not empty it, so they keep apart by ID: 1 to 3
// for the corpus, 101 to 112 and 200 to 202 for the transaction rule, 300 for the component calls,
// 9001 for the backup. A new test needs numbers of its own.
class DBMainScriptsTest : public DBScriptsTest
{
protected:
    // GoogleTest calls this once per suite, so it runs again for DBMainScriptsShellTest, which
    // inherits it. The create statements have no check for an existing table and would fail if the
    // tables were already there.
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        // ID has no unique key, so one number can be inserted twice. Two tests need that: the
        // corpus inserts 3 once in each dialect, and the nil-transaction check inserts 202 through
        // two functions.
        exec(stmt("create table SCRIPT_T (ID integer not null, NAME varchar(20))"));
        exec(stmt("create table SCRIPT_PACK (ID bigint not null primary key, PACKDATA blob, ANSWERS blob)"));
        // The one row whose blobs the packed-file test fills; the ID 1 passed there to the save
        // and load calls is this row.
        exec(stmt("insert into SCRIPT_PACK (ID) values (1)"));
    }
    // Counts through the suite's own connection, not the script's, so a row shows up here only
    // after the transaction that wrote it has committed. The transaction tests rest on this: 1
    // means committed, 0 means still open or rolled back.
    static int rows(int id) { return value(stmt("select count(*) from SCRIPT_T where ID = ?"), {id}).toInt(); }
};

// Each corpus row holds a name, the PascalScript text, the JScript text and the expected result.
// Where the JScript text is null, the one expression serves both dialects, which is why the
// returning row leaves two records behind.
TEST_F(DBMainScriptsTest, StatementsThroughTheDataModule)
{
    // With the next line, the rows below ID 3 that the corpus counts on: the count for ID < 3 is
    // 2, and the client dataset row gives 2 records with the ID sum 1 + 2 = 3, hence "2:3". Both
    // queries stop below 3 because the returning row adds ID 3 along the way.
    exec(stmt("insert into SCRIPT_T (ID, NAME) values (1, 'один')"));
    exec(stmt("insert into SCRIPT_T (ID, NAME) values (2, 'два')"));
    const CorpusRow rows[] = {
        // A number where the values belong counts as no parameters.
        {"no parameters from a number", "DBQueryValue('select count(*) from SCRIPT_T where ID < 3', 5)", nullptr, "2"},
        {"positional values", "DBQueryValue('select NAME from SCRIPT_T where ID = :ID', [2])", nullptr, "два"},
        {"first row", "DBQueryValues('select ID, NAME from SCRIPT_T where ID between ? and ? order by ID', [1, 2])",
         nullptr, "[1, один]"},
        {"no row", "DBQueryValue('select NAME from SCRIPT_T where ID = -1', [])", nullptr, "Null"},
        {"returning", "DBExecSQL('insert into SCRIPT_T (ID, NAME) values (?, ?) returning ID', [3, 'три'])", nullptr,
         "3"},
        {"a read in a transaction of its own",
         "var Result: Variant;\nbegin\n  Result := DBQueryValueTR('select NAME from SCRIPT_T where ID = 1', [], nil) + "
         "VarToStr(DBQueryValuesTR('select 1, 2 from rdb$database', [], nil)[1]);\nend.",
         "var Result = DBQueryValueTR('select NAME from SCRIPT_T where ID = 1', [], null) + "
         "VarToStr(DBQueryValuesTR('select 1, 2 from rdb$database', [], null)[1]);\n",
         "один2"},
        {"rows into a client dataset",
         "var Result: Variant; C: TClientDataSet; S: Integer;\nbegin\n  C := TClientDataSet.Create(nil);\n"
         "  DBReadQuery(C, 'select ID, NAME from SCRIPT_T where ID < :M order by ID', [3]);\n  S := 0;\n"
         "  while not C.Eof do begin S := S + C.FieldByName('ID').AsInteger; C.Next; end;\n"
         "  Result := IntToStr(C.RecordCount) + ':' + IntToStr(S);\n  C.Free;\nend.",
         "var C = TClientDataSet.Create(null);\n"
         "DBReadQuery(C, 'select ID, NAME from SCRIPT_T where ID < :M order by ID', [3]);\nvar S = 0;\n"
         "while (!C.Eof) { S = S + C.FieldByName('ID').AsInteger; C.Next(); }\n"
         "var Result = C.RecordCount + ':' + S;\nC.Free();\n",
         "2:3"},
    };
    CheckCorpus(rows);
    EXPECT_EQ(2, value(stmt("select count(*) from SCRIPT_T where ID = 3")).toInt());  // once per dialect
}

// A transaction the call finds inactive is started, committed and rolled back on failure; an
// active one is left to the script, its work uncommitted.
TEST_F(DBMainScriptsTest, TheTransactionRuleOfTheFunctionsWithATransaction)
{
    // Each function is paired with the factory of its transaction and the class name the script
    // declares T with. DBCreateFibTransaction appears with both TFIBTransaction and
    // TpFIBTransaction, so its result must be assignable to a variable of either type.
    const struct { const char* Function; const char* Factory; const char* Class; } cases[] = {
        {"DBExecSQLTRFIB", "DBCreateFibTransaction", "TFIBTransaction"},
        {"DBExecSQLTRUIB", "DBCreateUIBTransaction", "TUIBTransaction"},
        {"FibExecSQLTr", "DBCreateFibTransaction", "TpFIBTransaction"},
        {"UIBExecSQLTr", "DBCreateUIBTransaction", "TUIBTransaction"},
        {"FIBQueryValue", "DBCreateFibTransaction", "TFIBTransaction"},
        {"UIBQueryValue", "DBCreateUIBTransaction", "TUIBTransaction"},
    };
    // Raised before each use, so the six functions with two cases each take 101 to 112: the first
    // function writes 101 with an inactive transaction and 102 with an active one. With a number
    // per case, a row left by one cannot satisfy the check of another.
    int id = 100;
    for (const auto& c : cases) {
        for (const bool active : {false, true}) {
            ++id;
            // The first arg call fills %1 to %4 together and the second fills the remaining %5
            // with the number. For the inactive case %3 becomes nothing, so T reaches the function
            // created but not started. The returning clause lets the same statement serve the
            // functions that execute and those that query a value.
            const QString text = QStringLiteral("var Result: Variant; T: %1;\nbegin\n  T := %2(nil, true, false);\n"
                                                "  %3\n  %4('insert into SCRIPT_T (ID, NAME) values (?, ''x'') returning ID', [%5], T);\n"
                                                "  Result := T.InTransaction;\nend.")
                                     .arg(QString::fromLatin1(c.Class), QString::fromLatin1(c.Factory),
                                          active ? QStringLiteral("T.StartTransaction;") : QString(),
                                          QString::fromLatin1(c.Function))
                                     .arg(id);
            // Result is T.InTransaction after the call. For 101 it is False and the row is there:
            // the function started, committed and ended the transaction. For 102 it is True and
            // the row count is 0: the function ran inside the script's transaction and left it
            // open.
            EXPECT_EQ(active ? QStringLiteral("True") : QStringLiteral("False"), run(text)) << c.Function;
            EXPECT_EQ(active ? 0 : 1, rows(id)) << c.Function << " active " << active;
            if (active) {
                // T is looked up in the script object kept from the last run, so this has to come
                // before the next run, which replaces that object. The rollback also ends the
                // transaction the script left open; the count stays 0 because nothing had been
                // committed.
                auto* tr = object<TFbTransaction>(QStringLiteral("T"));
                ASSERT_TRUE(tr && tr->inTransaction());
                tr->rollback();
                EXPECT_EQ(0, rows(id));
            }
        }
        // A failing statement in a transaction the call started leaves it inactive.
        const QString failing = QStringLiteral("var Result: Variant; T: %1;\nbegin\n  T := %2(nil, true, false);\n"
                                               "  try %3('insert into NO_SUCH_TABLE values (1)', [], T); except end;\n"
                                               "  Result := T.InTransaction;\nend.")
                                    .arg(QString::fromLatin1(c.Class), QString::fromLatin1(c.Factory),
                                         QString::fromLatin1(c.Function));
        // The script swallows the exception in its own try block, so run() returns Result instead
        // of an error text. False means the function ended the transaction it had started before
        // passing the error on.
        EXPECT_EQ(QStringLiteral("False"), run(failing)) << c.Function;
    }
    // The same in JScript, the object reached by late binding.
    EXPECT_EQ(QStringLiteral("True"),
              run(stmt("var T = DBCreateUIBTransaction(null, true, false);\nT.StartTransaction();\n"
                       "DBExecSQLTRUIB('insert into SCRIPT_T (ID, NAME) values (?, null)', [200], T);\n"
                       "var Result = T.InTransaction;\nT.Rollback();\n"),
                  CorpusDialect::JScript));
    // The script started T itself and rolls it back after the call. A commit inside the function
    // would have put the row beyond that rollback, so 0 shows that the function left the commit to
    // the script.
    EXPECT_EQ(0, rows(200));
    EXPECT_EQ(QStringLiteral("False"),
              run(stmt("var T = DBCreateFibTransaction(null, true, false);\n"
                       "DBExecSQLTRFIB('insert into SCRIPT_T (ID, NAME) values (?, null)', [201], T);\n"
                       "var Result = T.InTransaction;\n"),
                  CorpusDialect::JScript));
    EXPECT_EQ(1, rows(201));
    // Nil: a write transaction of its own on the pack's connection.
    EXPECT_EQ(QStringLiteral("Empty"),
              run(stmt("var Result: Variant;\nbegin\n  Result := DBExecSQLTRUIB('insert into SCRIPT_T (ID) values (202)', [], nil);\n"
                       "  DBExecSQLTRFIB('insert into SCRIPT_T (ID) values (202)', [], nil);\nend.")));
    // One row from each of the two functions, both visible here although the script never commits.
    // The inserts have no returning clause, so the first call's value, kept in Result, is Empty.
    EXPECT_EQ(2, rows(202));
}

// Each factory call is made in a script, and the transaction behind the returned object is then
// inspected from C++. The script arguments after the owner are the write flag and the snapshot
// flag, in that order.
TEST_F(DBMainScriptsTest, FactoriesGiveTheirWriteAndSnapshotSettings)
{
    // Fib tells which connection is expected, Write and Snapshot the flags. The calls without
    // arguments pin the defaults, and these differ: the transaction factories give a write
    // transaction, DBCreateFibQuery a read-only one.
    struct { const char* Call; bool Fib, Write, Snapshot; } cases[] = {
        {"DBCreateFibTransaction", true, true, false},
        {"DBCreateFibTransaction(nil, false, true)", true, false, true},
        {"DBCreateUIBTransaction", false, true, false},
        {"DBCreateUIBTransaction(nil, true, true)", false, true, true},
        {"DBCreateFibQuery", true, false, false},
        {"DBCreateFibQuery(nil, true, true)", true, true, true},
        {"DBCreateUIBQuery(nil, true)", false, true, false},
        {"DBCreateFibDataSet(nil, false, true)", true, false, true},
        {"DBCreateUIBDataSet(nil, true, false)", false, true, false},
    };
    for (const auto& c : cases) {
        // The script never assigns Result, so Empty says only that it compiled and ran; the object
        // itself is read from O afterwards. This is an ASSERT because the checks below would
        // otherwise work on an O that was never set.
        ASSERT_EQ(QStringLiteral("Empty"),
                  run(QStringLiteral("var Result, O: Variant;\nbegin\n  O := %1;\nend.").arg(QString::fromLatin1(c.Call))))
            << c.Call;
        QObject* o = qvariant_cast<QObject*>(script->GetVariable(QStringLiteral("O")));
        // The factory may have returned a transaction, a query or a dataset. qobject_cast gives
        // null for the wrong type, so tr is either the object itself or is taken from the query or
        // dataset that runs on it.
        TFbTransaction* tr = qobject_cast<TFbTransaction*>(o);
        if (auto* q = qobject_cast<TFbQuery*>(o))
            tr = q->transaction();
        if (auto* ds = qobject_cast<TFbDataSet*>(o))
            tr = ds->Transaction();
        ASSERT_TRUE(tr) << c.Call;
        EXPECT_EQ(c.Write, tr->isWrite()) << c.Call;
        EXPECT_EQ(c.Snapshot, tr->isSnapshot()) << c.Call;
        // Holds for every factory, whatever its arguments: a statement that meets a lock conflict
        // fails at once instead of waiting for the other transaction.
        EXPECT_FALSE(tr->isWait()) << c.Call;
        EXPECT_EQ(c.Fib ? dm->FibDB() : dm->UIBDB(), tr->database()) << c.Call;
    }
    // On a transaction the script gives; with an owner, freed with it.
    EXPECT_EQ(QStringLiteral("True|True|select 1 from rdb$database"),
              run(stmt("var Result: Variant; T: TFIBTransaction; Q: TpFIBQuery; D: TDataSet;\nbegin\n"
                       "  T := DBCreateFibTransaction;\n  Q := DBCreateFibQuery1(T, T);\n"
                       "  D := DBCreateDataSet('select 1 from rdb$database', T);\n"
                       "  Result := BoolToStr(DBGetTransaction(Q) = T, true) + '|' + BoolToStr(Q.Owner = T, true) + '|' + DBGetSQL(D);\n"
                       "  T.Free;\nend.")));
}

// The four fields follow one transaction through its life. DBCommit and DBRollback on an idle
// query neither fail nor start anything (False); DBStartTransaction starts it (True); a second
// start keeps the same TransactionID, where a restart would have brought a new one (True); Commit
// ends it (False).
TEST_F(DBMainScriptsTest, CommitAndStartOfAComponentActOnlyWhenTheyHaveTo)
{
    EXPECT_EQ(QStringLiteral("False|True|True|False"),
              run(stmt("var Result: Variant; Q: TpFIBQuery; T: TFIBTransaction; Id: Integer;\nbegin\n"
                       "  Q := DBCreateFibQuery(nil, true);\n  T := GetTransaction(Q);\n"
                       "  DBCommit(Q); DBRollback(Q);\n  Result := BoolToStr(T.InTransaction, true);\n"
                       "  DBStartTransaction(Q); Id := T.TransactionID;\n  StartTransaction(Q);\n"
                       "  Result := Result + '|' + BoolToStr(T.InTransaction, true) + '|' + BoolToStr(T.TransactionID = Id, true);\n"
                       "  DBSetSQL(Q, 'insert into SCRIPT_T (ID) values (:ID) returning ID');\n"
                       "  DBExecute1(Q, ['ID'], [300]);\n  Commit(Q);\n"
                       "  Result := Result + '|' + BoolToStr(T.InTransaction, true);\nend.")));
    // Tells the commit from a rollback, since either would have left InTransaction False.
    EXPECT_EQ(1, rows(300));
}

TEST_F(DBMainScriptsTest, ANamedLockHeldByAnotherAttachmentIsRefused)
{
    // The lock is taken over a second attachment, so the script's own connection meets a name that
    // somebody else holds.
    const std::unique_ptr<TFbDatabase> other = database().connect();
    ASSERT_TRUE(TDBUnify::LockParam(other.get(), QStringLiteral("script lock")));
    EXPECT_EQ(QStringLiteral("False"), run(stmt("var Result: Variant;\nbegin\n  Result := LockParam('script lock');\nend.")));
    // Has to come before the next run: while the other attachment holds the name, the script's
    // LockParam returns False, as just checked.
    TDBUnify::UnLockparam(other.get(), QStringLiteral("script lock"), false);
    EXPECT_EQ(QStringLiteral("True"),
              run(stmt("var Result: Variant;\nbegin\n  Result := LockParam('script lock');\n"
                       "  UnLockParam('script lock', true);\nend.")));
    // The script unlocked with True as the second argument, after which no row for the name is
    // left in LOCKERS.
    EXPECT_EQ(0, value(stmt("select count(*) from LOCKERS where NAME = 'script lock'")).toInt());
}

TEST_F(DBMainScriptsTest, CountersDatabaseVariablesAndTheThreeContextSpaces)
{
    // "update or insert ... matching (NAME)" overwrites a row of that name if there is one, so the
    // statement does not depend on what the table already holds. GET_DB_VARS must find this row
    // from the script's side.
    exec(stmt("update or insert into DB_VARS_EXTENDED (NAME, FVALUE) values ('SCRIPT_VAR', 'из таблицы') matching (NAME)"));
    // SetDBGenerator stores the number as given, and GetDBGenerator returns it unchanged with
    // either value of its second argument: 41 is read back with false, then 42 with true.
    EXPECT_EQ(QStringLiteral("41|42|1000|из таблицы"),
              run(stmt("var Result: Variant;\nbegin\n  SetDBGenerator('scripts\\counter', '41');\n"
                       "  Result := GetDBGenerator('scripts\\counter', false);\n"
                       "  SetDBGenerator('scripts\\counter', '42');\n"
                       "  Result := Result + '|' + GetDBGenerator('scripts\\counter', true) + '|' +\n"
                       "    VarToStr(GET_DB_VARS('CNT_STORAGES')) + '|' + GET_DB_VARS('SCRIPT_VAR');\nend.")));
    // The shared settings object is the data module's own.
    EXPECT_EQ(QStringLiteral("общая"),
              run(stmt("var Result: Variant;\nbegin\n  DBIniFile.WriteString('Scripts', 'Key', 'общая');\n"
                       "  Result := DBIniFile.ReadString('scripts', 'key', '');\nend.")));
    // Written by the script as Scripts/Key, read there as scripts/key and here as SCRIPTS/KEY, so
    // sections and keys must be matched without regard to case.
    EXPECT_EQ(QStringLiteral("общая"), dm->Ini()->ReadString(QStringLiteral("SCRIPTS"), QStringLiteral("KEY"), QString()));
    // A transaction variable belongs to the transaction it was set in. Read without T it is
    // missing, and VarToStr makes that an empty field; read with T it gives its value. T has to be
    // active for this, hence the explicit start. An unknown session name is an empty field too.
    // The last field is the first character of the engine version, so the test needs a Firebird 3
    // engine.
    EXPECT_EQ(QStringLiteral("сессия||в транзакции||3"),
              run(stmt("var Result: Variant; T: TFIBTransaction;\nbegin\n"
                       "  SetContextVariable(csSession, 'SCRIPT_S', 'сессия');\n"
                       "  T := DBCreateFibTransaction(nil, false); T.StartTransaction;\n"
                       "  SetContextVariable(csTransaction, 'SCRIPT_T', 'в транзакции', T);\n"
                       "  Result := GetContextVariable(csSession, 'SCRIPT_S') + '|' +\n"
                       "    VarToStr(GetContextVariable(csTransaction, 'SCRIPT_T')) + '|' +\n"
                       "    GetContextVariable(csTransaction, 'SCRIPT_T', T) + '|' +\n"
                       "    VarToStr(GetContextVariable(csSession, 'NO_SUCH')) + '|' +\n"
                       "    Copy(GetContextVariable(csSystem, 'ENGINE_VERSION'), 1, 1);\n  T.Rollback;\nend.")));
}

// The first part writes one file per packing type and reads it back. The later parts build on the
// files left behind, so their order matters: the table is queried while ptZip.txt still has its
// name, and only then is it renamed.
TEST_F(DBMainScriptsTest, TheFileStoreKeepsWhatItIsGivenInEveryPacking)
{
    for (const char* pack : {"ptNone", "ptZip", "ptZLib"}) {
        // The packing type's name serves as the argument and as the file name, so %1 is filled in
        // three places. The list is cleared before reading back, and the reading uses a lower-case
        // name, so the look-up must ignore case. The script does not rewind S between
        // DBFileToStream and DBFileFromStream, yet the copy must come out complete.
        const QString text = QStringLiteral(
            "var Result: Variant; L: TStringList; S: TMemoryStream; I: TMemIniFile; n: string;\nbegin\n"
            "  n := 'Scripts\\Test\\%1.txt';\n  L := TStringList.Create;\n"
            "  L.Add('Строка первая'); L.Add('second line ' + StringOfChar('x', 200));\n"
            "  DBFileFromStrings(n, L, EncodeDate(2024, 3, 5), %1);\n  L.Clear;\n"
            "  DBFileToStrings(AnsiLowerCase(n), L);\n"
            "  Result := IntToStr(L.Count) + L[0] + '|' + IntToStr(DBFileSize(n)) + '|' +\n"
            "    BoolToStr(DBFileExists(n), true) + '|' + FormatDateTime('yyyy-mm-dd', DBFileDT(n)) + '|' +\n"
            "    BoolToStr(DBFileID(n) > 0, true);\n"
            "  S := TMemoryStream.Create;\n  DBFileToStream(n, S);\n"
            "  DBFileFromStream(n + '.copy', S, 0, %1);\n"
            "  Result := Result + '|' + IntToStr(DBFileSize(n + '.copy'));\n"
            "  DBFileDelete(n + '.copy');\n  Result := Result + '|' + BoolToStr(DBFileExists(n + '.copy'), true);\n"
            "  S.Free; L.Free;\nend.")
                                 .arg(QString::fromLatin1(pack));
        // 229 is the unpacked size, the same for each packing: 13 characters of the first line and
        // 12 + 200 of the second, at one byte each, plus two line ends of two bytes: 13 + 212 + 4.
        // In UTF-8 the Cyrillic line alone would take 25 bytes.
        EXPECT_EQ(QStringLiteral("2Строка первая|229|True|2024-03-05|True|229|False"), run(text)) << pack;
    }
    // Stored unpacked, packed as a zip archive and as a zlib stream.
    const QList<QVariantList> stored = SelectRows(
        db(), stmt("select FILENAME from DB_FILES where upper(FILENAME) like 'SCRIPTS\\TEST\\PT%' "
                   "order by PACKED_TYPE"));
    // Three rows, as the scripts deleted their copies. The order by PACKED_TYPE means the stored
    // type numbers must rise from ptNone through ptZip to ptZLib. The names keep the case they
    // were written in, although they are found in any case.
    EXPECT_EQ(stmt("[[Scripts\\Test\\ptNone.txt], [Scripts\\Test\\ptZip.txt], [Scripts\\Test\\ptZLib.txt]]"),
              CorpusText(QVariant(QVariantList(stored.begin(), stored.end()))));
    // The exception leaves the script uncaught, and run() hands it back as text behind "error: ".
    EXPECT_EQ(QStringLiteral("error: Файл 'нет\\такого.txt' не найден в файловой базе"),
              run(stmt("var Result: Variant;\nbegin\n  DbFileCheckExists('нет\\такого.txt');\nend.")));
    // The mask finds ptZip.txt from the loop above, although it is written in lower case. After
    // the rename one name matches a*, and A.TXT exists, which gives "1True". The ini file then
    // goes into the store with ptZLib and comes back into a new, empty object, so section x and
    // its value 1 can only come from the stored file.
    EXPECT_EQ(QStringLiteral("Scripts\\Test\\ptZip.txt|1True|[x]|1"),
              run(stmt("var Result: Variant; L: TStringList; I: TMemIniFile;\nbegin\n  L := TStringList.Create;\n"
                       "  DBFileList('scripts\\test\\*zip*', L);\n  Result := L.Text;\n"
                       "  DBFileRename('Scripts\\Test\\ptZip.txt', 'Scripts\\Test\\a.txt');\n"
                       "  L.Clear; DBFileList('scripts\\test\\a*', L);\n"
                       "  Result := Trim(Result) + '|' + IntToStr(L.Count) + BoolToStr(DBFileExists('scripts\\test\\A.TXT'), true);\n"
                       "  I := TMemIniFile.Create('');\n  I.WriteString('x', 'k', '1');\n"
                       "  DBFileFromIni('Scripts\\Test\\s.ini', I, 0, ptZLib);\n  I.Free;\n"
                       "  I := TMemIniFile.Create('');\n  DBFileToIni('Scripts\\Test\\s.ini', I);\n"
                       "  L.Clear; I.ReadSections(L);\n"
                       "  Result := Result + '|[' + Trim(L.Text) + ']|' + I.ReadString('x', 'k', '');\n"
                       "  I.Free; L.Free;\nend.")));
}

TEST_F(DBMainScriptsTest, PackedFilesOfATableRowByMaskAndColumn)
{
    // Saves one named file into a blob column of row 1. QBuffer takes a pointer to a byte array it
    // could modify and does not copy it, so the constant argument is first copied to data, which
    // is declared before the buffer and outlives it.
    auto put = [this](const char* name, const QByteArray& bytes, const char* column) {
        QByteArray data = bytes;
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        dm->SaveFileToPackDAta(stmt("SCRIPT_PACK"), 1, b, QString::fromUtf8(name), QString::fromUtf8(column));
    };
    // A file the masks below do not match; a load that ignored its mask could return this text
    // instead of the XML.
    put("readme.txt", "not this one", "packdata");
    put("doc.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><doc n=\"7\"/>", "packdata");
    put("answer.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><answer/>", "answers");
    // The first two loads use the same mask and differ only in the column, so the default must be
    // PACKDATA: doc comes from there, answer from ANSWERS. Copy starts two characters after the
    // position of "?>" and so drops the XML declaration. X is loaded twice, and the second load
    // must replace the first document's root.
    EXPECT_EQ(QStringLiteral("<doc n=\"7\"/>|<answer/>|doc|answer"),
              run(stmt("var Result: Variant; S: TStringStream; X: TJclSimpleXML;\nbegin\n"
                       "  S := TStringStream.Create('');\n"
                       "  LoadFileFromPackData('script_pack', 1, S, '*.xml');\n"
                       "  Result := Copy(S.DataString, Pos('?>', S.DataString) + 2, 100);\n"
                       "  S.Free; S := TStringStream.Create('');\n"
                       "  LoadFileFromPackData('script_pack', 1, S, '*.xml', 'ANSWERS');\n"
                       "  Result := Result + '|' + Copy(S.DataString, Pos('?>', S.DataString) + 2, 100);\n"
                       "  X := TJclSimpleXML.Create;\n"
                       "  LoadXMLFromPackData('script_pack', 1, X, 'doc.*');\n  Result := Result + '|' + X.Root.Name;\n"
                       "  LoadXMLFromPackData('script_pack', 1, X, '', 'answers');\n  Result := Result + '|' + X.Root.Name;\n"
                       "  S.Free; X.Free;\nend.")));
}

TEST_F(DBMainScriptsTest, NotificationsServiceAndWhatIsLeftToLaterModules)
{
    // The check below expects exactly two rows, so whatever was logged in this database before has
    // to go.
    exec(stmt("delete from NOTIFY_LOGS"));
    EXPECT_EQ(QStringLiteral("Empty"),
              run(stmt("var Result: Variant;\nbegin\n  CreateNotify(0, 'Остаток мал', '', 'Склад', atError);\n"
                       "  CreateNotify(5, 'Второе', 'Робот');\nend.")));
    // The notification created with message number 0 is stored with Null there. The coalesce sorts
    // it as 0, ahead of the one with 5, which fixes which row is logs[0] and which is logs[1].
    const QList<QVariantList> logs = SelectRows(
        db(), stmt("select ID_MAIL_MESSAGES, NOTIFY_LOG_TYPE, MSG, SENDER, SUBJECT from NOTIFY_LOGS "
                   "order by coalesce(ID_MAIL_MESSAGES, 0)"));
    ASSERT_EQ(2, logs.size());
    // CorpusText gives a list as "[a, b]"; the brackets are cut off and the separators replaced by
    // bars. This works as long as no value contains a comma followed by a space. atError is stored
    // as type 1, and the empty sender as Null.
    EXPECT_EQ(stmt("Null|1|Остаток мал|Null|Склад"), CorpusText(logs[0]).mid(1).chopped(1).replace(QStringLiteral(", "), QStringLiteral("|")));
    // The call stops after the sender, so this row shows the defaults: type 0 and no subject.
    EXPECT_EQ(stmt("5|0|Второе|Робот|Null"), CorpusText(logs[1]).mid(1).chopped(1).replace(QStringLiteral(", "), QStringLiteral("|")));

    EXPECT_EQ(QStringLiteral("Empty"), run(stmt("var Result: Variant;\nbegin\n  RecompileAllProcedures;\nend.")));
    // The fixture's hook collects notices in a list that starts empty for each test, so the
    // comparison also says that this was the only one, with none from CreateNotify.
    EXPECT_EQ(QStringList{stmt("На данный момент процедура в разработке!")}, notices);

    // The registers and the invoice export raise until their units register them; a client
    // dataset as the first argument reaches them.
    const QString import = stmt("var Result: Variant; C: TClientDataSet; A, D, E: Integer;\nbegin\n"
                                "  C := TClientDataSet.Create(nil); A := 9; D := 9; E := 9;\n"
                                "  ImportBadSeries(C, True, False, A, D, E);\n"
                                "  Result := IntToStr(A) + ' ' + IntToStr(D) + ' ' + IntToStr(E);\n  C.Free;\nend.");
    // Must run before the registration below, which makes the very same script succeed.
    EXPECT_EQ(stmt("error: Функция ImportBadSeries недоступна: не подключен модуль реестров"), run(import));
    // A minimal implementation of the interface. Only ImportBadSeries does anything; the other
    // overrides are empty.
    struct TRegisters : IDBMainScriptsRegisters
    {
        void LoadRegistryFromRosminzdrav(bool, QObject*) override {}
        void ImportBadSeries(TClientDataSet* Table, bool DelOld, bool, int& A, int& D, int& E, IProgress*) override
        {
            // 3 needs both a dataset that arrived as an object and True for DelOld, so it checks
            // the passing of the first two arguments. The script presets its variables to 9, so
            // one that was not written back would show up as 9 instead of 3, 2 or 0.
            A = Table && DelOld ? 3 : 0;
            D = 2;
            E = 0;  // written back even when 0
        }
        void LoadBadSeriesFile(TClientDataSet*, QObject*) override {}
        void LoadBadSeriesFileFromFN(TClientDataSet*) override {}
        void LoadBadSeriesFileFromMZ(TClientDataSet*) override {}
        void LoadBadSeriesFileFromRZND(TClientDataSet*, bool, const QString&, const QDateTime&, const QDateTime&,
                                       const QString&, const QString&, const QString&, const QString&) override {}
        void LoadBadSeriesFromRZNDDialog() override {}
        void LoadBadSeriesFromRZNDDays(int) override {}
    } registers;
    // Declared after registers and so destroyed before it: the registration holding the pointer
    // never outlives the object pointed to.
    const TRegistration<IDBMainScriptsRegisters> registered{&registers};
    EXPECT_EQ(stmt("3 2 0"), run(import));

    // A name neither this module nor its look-ups know.
    TMyFastScript s;
    // The module is picked out of a fresh script object's modules by its type. That object keeps
    // ownership, so the pointer is good only as long as s lives.
    DBMainScriptsUnit::Tcallmethodclass* found = nullptr;
    for (const auto& m : s.Modules())
        if (auto* own = dynamic_cast<DBMainScriptsUnit::Tcallmethodclass*>(m.get()))
            found = own;
    ASSERT_TRUE(found);
    TfsMethodParams none;
    DBMainScriptsUnit::Tcallmethodclass& module = *found;
    try {
        module.CallMethod(nullptr, nullptr, QStringLiteral("NOSUCHFUNCTION"), none);
        // Reached only if CallMethod returns normally. ADD_FAILURE records the failure and does
        // not throw, so the handler below is not entered because of it.
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(stmt("В модуле Tcallmethodclass не найдено: процедура или функция NOSUCHFUNCTION"), ExceptionMessage(e));
    }
}

TEST_F(DBMainScriptsTest, IndexStatisticsAreRecomputed)
{
    // An index made on an empty table keeps its selectivity 0 until it is recomputed.
    exec(stmt("create table SCRIPT_S (ID integer not null)"));
    // Has to precede the inserts: an index created on a filled table gets its statistics at once,
    // and there would be nothing left to recompute.
    exec(stmt("create index SCRIPT_S_ID on SCRIPT_S (ID)"));
    // Inserts 0 to 49, each once, so there are 50 distinct values and the recomputed selectivity
    // is 1 / 50 = 0.02.
    exec(stmt("execute block as declare i integer = 0; begin while (i < 50) do begin "
              "insert into SCRIPT_S values (:i); i = i + 1; end end"));
    const QString sql = stmt("select rdb$statistics from rdb$indices where rdb$index_name = 'SCRIPT_S_ID'");
    // Confirms the starting point, so that the value found after the script is the work of
    // CheckIndexStatistics and not of the inserts.
    ASSERT_DOUBLE_EQ(0.0, value(sql).toDouble());
    EXPECT_EQ(QStringLiteral("Empty"), run(stmt("var Result: Variant;\nbegin\n  CheckIndexStatistics;\nend.")));
    EXPECT_NEAR(0.02, value(sql).toDouble(), 1e-6);  // one in the number of distinct values
}

TEST_F(DBMainScriptsTest, WithoutADataModuleTheFunctionsGiveNothing)
{
    // Drops the data module that SetUp connected, before the script is created, so the functions
    // find none when they are called.
    dm.reset();
    // The functions must return nothing rather than raise, CreateNotify included, or run() would
    // give an error text. The last "Empty" is a word the script appends itself: VarToStr of the
    // missing variable adds nothing, and the VarIsEmpty test then adds the word.
    EXPECT_EQ(QStringLiteral("True|True|Empty"),
              run(stmt("var Result: Variant;\nbegin\n  Result := BoolToStr(MainFibDatabase = nil, true) + '|' +\n"
                       "    BoolToStr(VarIsEmpty(DBQueryValue('select 1 from rdb$database', [])), true);\n"
                       "  CreateNotify(0, 'x');\n  Result := Result + '|' + VarToStr(GET_DB_VARS('DB_VERSION'));\n"
                       "  if VarIsEmpty(GET_DB_VARS('DB_VERSION')) then Result := Result + 'Empty';\nend.")));
}

// The backup and the log-in run on a workstation of their own: settings in a temporary folder and
// the current user logged in to the suite's database.
class DBMainScriptsShellTest : public DBMainScriptsTest
{
protected:
    // The base connects the data module first; then the current user is described as logged in to
    // the same database file, with no server name. The fields are written under the user object's
    // own mutex, held to the end of the method. FUserNameLoc is the name the log-in test later
    // passes to ConnectToDB.
    void SetUp() override
    {
        DBMainScriptsTest::SetUp();
        TFBUserProgram* u = FBUserProgram();
        QMutexLocker lock(&u->CS);
        u->FUserName = QStringLiteral("SYSDBA");
        u->FUserNameLoc = QStringLiteral("Админ");
        u->FDataBaseName = database().path();
        u->FServerName.clear();
        u->Flogged = true;
    }
    void TearDown() override
    {
        // Done here and not in a destructor: the fixture's members are destroyed only after
        // TearDown, so the temporary folder and the path settings still exist when the settings
        // object is released.
        FreeAppIniFile();
        DBMainScriptsTest::TearDown();
    }

    // Must stay the first of these members. The ones below build their paths from it in their
    // initializers, and destruction runs in reverse, so the environment and the program name are
    // restored before the folder is removed. All of them are in place before SetUp runs.
    QTemporaryDir appDir;
    const TScopedEnv dataHome{"XDG_DATA_HOME", QFile::encodeName(appDir.path() + QStringLiteral("/data"))};
    const TScopedEnv configHome{"XDG_CONFIG_HOME", QFile::encodeName(appDir.path() + QStringLiteral("/config"))};
    const TScopedSetting<QString> exeName{SetAppExeFileName, appDir.path() + QStringLiteral("/bin/ostprice")};
};

TEST_F(DBMainScriptsShellTest, ABackupFromAScriptRestoresToTheSameDatabase)
{
    // Marks the content: isql later prints max(NAME), and this text has to appear in it.
    exec(stmt("insert into SCRIPT_T (ID, NAME) values (9001, 'в копии')"));
    const QString out = appDir.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    // A successful backup returns an empty text and a refused one its message, so the expected
    // value begins with the bar. The second call is refused for want of a folder.
    EXPECT_EQ(QStringLiteral("|Не указан каталог для сохранения резервной копии"),
              run(QStringLiteral("var Result: Variant;\nbegin\n  Result := BackupDatabase('%1', false, 'x/night.fbk') + '|' +\n"
                                 "    BackupDatabase('', false);\nend.")
                      .arg(out)));
    // The script asked for x/night.fbk, and the file is expected directly in the out folder: only
    // the last part of the given name is used.
    const QString file = out + QStringLiteral("/night.fbk");
    ASSERT_TRUE(QFileInfo::exists(file));
    // The restore of the same window, into a new database; an existing one is refused.
    const QString copy = appDir.path() + QStringLiteral("/copy.fdb");
    const QString restore = QStringLiteral("var Result: Variant;\nbegin\n  Result := RestoreDatabase('%1', '%2', false);\nend.")
                                .arg(file, copy);
    EXPECT_EQ(QString(), run(restore));
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The same script a second time: the first run created copy.fdb, so now the target exists and
    // the restore must be refused.
    EXPECT_TRUE(run(restore).contains(QStringLiteral("База данных уже существует")));
    const QString restored = appDir.path() + QStringLiteral("/restored.fdb");
    // Restores the backup with Firebird's own tool as well, so the file is judged independently of
    // RestoreDatabase. The -c switch creates a new database, which is why the target differs from
    // copy.fdb.
    const archivetest::RunResult r = archivetest::run(archivetest::tool(QStringLiteral("gbak")),
        {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), file, restored});
    ASSERT_EQ(0, r.exitCode) << r.output.toStdString();
    // The data module has its own connections to the database file, so closing the suite's
    // connection alone would not release it.
    dm.reset();
    db().disconnect();  // isql-fb is another engine instance
    // Feeds the two queries to isql on standard input and returns all it printed. The check inside
    // is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    auto isql = [](const QString& path) {
        const archivetest::RunResult q = archivetest::run(archivetest::tool(QStringLiteral("isql-fb")),
            {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-ch"), QStringLiteral("UTF8"), path},
            QString(), QByteArrayLiteral("select count(*), max(NAME) from SCRIPT_T; select count(*) from DB_FILES;\n"));
        EXPECT_EQ(0, q.exitCode) << q.output.toStdString();
        return QString::fromUtf8(q.output);
    };
    const QString original = isql(database().path());
    // Checked before the comparison, because two outputs that were equal but held no data would
    // pass it.
    EXPECT_TRUE(original.contains(QStringLiteral("в копии"))) << original.toStdString();
    EXPECT_EQ(original, isql(restored));
}

TEST_F(DBMainScriptsShellTest, ACancelledLogInKeepsTheConnections)
{
    // The attachment numbers identify the connections: an unchanged number means the connection
    // was kept, a different one that the data module connected again.
    const qint64 fib = dm->FibDB()->attachmentId();
    const qint64 uib = dm->UIBDB()->attachmentId();
    int shown = 0;
    // Stands in for the user at modal dialogs: counts each one and cancels it. It stays in force
    // to the end of the test, so a dialog in the second log-in would be counted too.
    const TScopedSetting<TModalAnswerer> answers{SetModalAnswerer, [&](QDialog*) {
                                                     ++shown;
                                                     return int(QDialog::Rejected);
                                                 }};
    EXPECT_EQ(QStringLiteral("False"), run(stmt("var Result: Variant;\nbegin\n  Result := ConnectToDB;\nend.")));
    EXPECT_EQ(1, shown);
    EXPECT_EQ(fib, dm->FibDB()->attachmentId());
    EXPECT_EQ(uib, dm->UIBDB()->attachmentId());
    EXPECT_TRUE(FBUserProgram()->Logged());
    // The same user again logs in at once, and the data module connects anew.
    EXPECT_EQ(QStringLiteral("True"), run(stmt("var Result: Variant;\nbegin\n  Result := ConnectToDB(false, false, 'Админ');\nend.")));
    // Still 1 from the cancelled attempt, so the second log-in asked nothing.
    EXPECT_EQ(1, shown);
    EXPECT_NE(fib, dm->FibDB()->attachmentId());
    EXPECT_NE(uib, dm->UIBDB()->attachmentId());
}
