// The FIBPlus and UIB bindings run by real scripts on a database from the schema scripts.
#include "scripting/modules/FsFibRTTIAdv.h"
#include "scripting/modules/FsUibRTTIAdv.h"

#include "core/Variants.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/tests/DBScriptsTest.h"

namespace {

// Runs scripts that use the FIB and UIB classes against a real database and compares the text they
// return. The suite creates one table with one row, and the tests select rows by ID, so the second
// row that the blob test inserts does not disturb the others. Most tests join many small
// observations with "|" into a single expected string, which has to be read position by position.
// The last test works without SQL: it builds a bare script, attaches both modules to classes
// already declared there and calls their handlers directly.
QString sql(const char* text) { return QString::fromUtf8(text); }

} // namespace

// The table is created once for the whole suite and shared by its tests, so a test that changes
// row 1 would change what the others read.
class FsRTTIAdvTest : public DBScriptsTest
{
protected:
    // This static function hides the one in the base class, and GoogleTest calls only the one
    // found on the fixture itself.
    static void SetUpTestSuite()
    {
        // The base setup therefore has to be called by hand, and first, since the statements below
        // need the database it prepares.
        DatabaseTest::SetUpTestSuite();
        // In Firebird sub_type 0 is a binary blob and sub_type 1 a text blob; the blob test needs
        // one of each.
        exec(sql("create table SCRIPT_B (ID integer not null, DT timestamp, N integer, DATA blob sub_type 0, "
                 "MEMO blob sub_type 1)"));
        // The timestamp has a time other than midnight, so a conversion that drops the time part
        // shows up. Both blobs of this row stay null.
        exec(sql("insert into SCRIPT_B (ID, DT, N) values (1, '2024-03-05 14:30:00', 5)"));
    }
};

// FindParam and FindField answer nil for an unknown name, while ParamByName raises, and the last
// script relies on that error coming before its assignment. The middle script changes one
// timestamp parameter in steps: 2024-03-05 14:30 becomes 2025-01-02 14:30 through AsDate, then
// 2025-01-02 08:15 through AsTime, which leaves the date alone.
TEST_F(FsRTTIAdvTest, FibStatementsParametersAndFields)
{
    // In order: no such parameter, one parameter, its name as ID although asked for as 'id', then
    // Bof right after ExecQuery. AsDate and AsDateTime both return the full timestamp. After N and
    // the missing field, one Next passes the only row, so Bof turns False and Eof True.
    EXPECT_EQ(sql("nil|1|ID|True|2024-03-05 14:30:00|2024-03-05 14:30:00|5|True|False|True"),
              run(sql("var Result: Variant; Q: TpFIBQuery; P: TFIBXSQLVAR;\nbegin\n"
                      "  Q := DBCreateFibQuery(nil);\n"
                      "  DBSetSQL(Q, 'select ID, DT, N from SCRIPT_B where ID = :ID');\n"
                      "  if Q.FindParam('NOSUCH') = nil then Result := 'nil' else Result := 'found';\n"
                      "  Result := Result + '|' + IntToStr(Q.ParamCount) + '|' + Q.ParamByName('id').Name;\n"
                      "  Q.ParamByName('ID').AsInteger := 1;\n  Q.ExecQuery;\n"
                      "  Result := Result + '|' + BoolToStr(Q.Bof, true) + '|' +\n"
                      "    FormatDateTime('yyyy-mm-dd hh:nn:ss', Q.FieldByName('DT').AsDate) + '|' +\n"
                      "    FormatDateTime('yyyy-mm-dd hh:nn:ss', Q.FieldByName('dt').AsDateTime) + '|' +\n"
                      "    Q.FieldByName('N').AsString + '|' + BoolToStr(Q.FindField('NOSUCH') = nil, true);\n"
                      "  Q.Next;\n  Result := Result + '|' + BoolToStr(Q.Bof, true) + '|' + BoolToStr(Q.Eof, true);\n"
                      "  Q.Close;\nend.")));
    // Writing the date part keeps the time; the value before the change stays readable.
    EXPECT_EQ(sql("2024-03-05 14:30:00|2025-01-02 14:30:00|2025-01-02 08:15:00|True"),
              run(sql("var Result: Variant; Q: TpFIBQuery; P: TFIBXSQLVAR;\nbegin\n"
                      "  Q := DBCreateFibQuery(nil);\n  DBSetSQL(Q, 'select cast(:D as timestamp) from rdb$database');\n"
                      "  P := Q.ParamByName('D');\n  P.AsDateTime := EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 0, 0);\n"
                      "  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss', P.AsDate);\n"
                      "  P.AsDate := EncodeDate(2025, 1, 2);\n"
                      "  Result := Result + '|' + FormatDateTime('yyyy-mm-dd hh:nn:ss', P.AsDateTime);\n"
                      "  P.AsTime := EncodeTime(8, 15, 0, 0);\n"
                      "  Result := Result + '|' + FormatDateTime('yyyy-mm-dd hh:nn:ss', P.Value) + '|' +\n"
                      "    BoolToStr(P.OldValue <> P.Value, true);\nend.")));
    // A field cannot be written; an unknown parameter is the layer's error.
    EXPECT_EQ(sql("error: Параметр NOSUCH не найден"),
              run(sql("var Result: Variant; Q: TpFIBQuery;\nbegin\n  Q := DBCreateFibQuery(nil);\n"
                      "  DBSetSQL(Q, 'select 1 from rdb$database');\n  Q.ParamByName('NOSUCH').AsInteger := 1;\nend.")));
}

// One pack writes what the other reads. The FIB query inserts row 2 and commits, because another
// transaction in Firebird cannot see the row earlier. The UIB query then replaces DATA, commits
// through Close(etmCommit), and reads back both the new DATA and the MEMO that the FIB query
// wrote.
TEST_F(FsRTTIAdvTest, BlobsBothWaysInBothPacks)
{
    // The first three parts are the blob flag, the size and the content of DATA as inserted;
    // 'hello' has 5 bytes. The updated DATA has no part of its own: only when it differs does the
    // script overwrite Result with 'blob: ' and the content found, which fails the comparison and
    // shows the wrong value. The stream is freed and created anew before each use, so nothing from
    // an earlier step is left in it.
    EXPECT_EQ(sql("True|5|hello|True|Привет"),
              run(sql("var Result: Variant; Q: TpFIBQuery; S: TStringStream; U: TUIBQuery; T: TFIBTransaction;\nbegin\n"
                      "  T := DBCreateFibTransaction;\n"
                      "  Q := DBCreateFibQuery1(nil, T);\n"
                      "  DBSetSQL(Q, 'insert into SCRIPT_B (ID, DATA, MEMO) values (2, :DATA, :MEMO)');\n"
                      "  S := TStringStream.Create('hello');\n  Q.ParamByName('DATA').LoadFromStream(S);\n"
                      "  Q.ParamByName('MEMO').AsString := 'Привет';\n  Q.ExecQuery;\n  T.Commit;\n"
                      "  DBSetSQL(Q, 'select DATA, MEMO from SCRIPT_B where ID = 2');\n  Q.ExecQuery;\n"
                      "  S.Free; S := TStringStream.Create('');\n  Q.FieldByName('DATA').SaveToStream(S);\n"
                      "  Result := BoolToStr(Q.FieldByName('DATA').IsBlob, true) + '|' + IntToStr(S.Size) + '|' + S.DataString;\n"
                      "  Q.Close; T.Commit;\n"
                      "  U := DBCreateUIBQuery(nil, true);\n"
                      "  DBSetSQL(U, 'update SCRIPT_B set DATA = :DATA where ID = 2');\n"
                      "  S.Free; S := TStringStream.Create('updated');\n  U.ParamsSetBlob('DATA', S);\n  U.Execute;\n"
                      "  U.Close(etmCommit);\n"
                      "  DBSetSQL(U, 'select DATA, MEMO from SCRIPT_B where ID = 2');\n  U.Open;\n"
                      "  Result := Result + '|' + BoolToStr(U.FieldByNameIsBlobText('MEMO'), true) + '|' +\n"
                      "    U.FieldByNameAsString('MEMO');\n"
                      "  S.Free; S := TStringStream.Create('');\n  U.FieldGetBlob('DATA', S);\n"
                      "  if S.DataString <> 'updated' then Result := 'blob: ' + S.DataString;\n"
                      "  U.Close(etmRollback);\n  S.Free;\nend.")));
}

// The statement names :N twice, yet ParamCount is 2 since a repeated name is one parameter. N has
// to be null by the time the query opens: with the 0 stored at first, neither N = :N nor :N is
// null would hold for the row with N = 5, and nothing would be returned.
TEST_F(FsRTTIAdvTest, UibParametersByName)
{
    EXPECT_EQ(sql("0|True|Null|True:1|False:-7|2|5|5|True|True"),
              run(sql("var Result: Variant; U: TUIBQuery; I: Integer;\nbegin\n"
                      "  U := DBCreateUIBQuery;\n"
                      "  DBSetSQL(U, 'select N, ID from SCRIPT_B where ID = :ID and (N = :N or :N is null)');\n"
                      "  U.SetParamByNameAsInteger('N', Null);\n"
                      "  Result := IntToStr(U.ParamByNameAsInteger('N')) + '|' + BoolToStr(not U.ParamByNameIsNull('N'), true);\n"
                      "  U.SetParamByNameIsNull('N');\n  Result := Result + '|' + VarToStr(U.ParamByNameAsVariant('N'));\n"
                      "  if VarIsNull(U.ParamByNameAsVariant('N')) then Result := Result + 'Null';\n"
                      "  I := -7;\n  Result := Result + '|' + BoolToStr(U.TryGetParamIndex('n', I), true) + ':' + IntToStr(I);\n"
                      "  I := -7;\n  Result := Result + '|' + BoolToStr(U.TryGetParamIndex('NOSUCH', I), true) + ':' + IntToStr(I);\n"
                      "  Result := Result + '|' + IntToStr(U.ParamCount);\n"
                      "  U.SetParamByNameAsInteger('ID', 1);\n  U.Open;\n"
                      "  Result := Result + '|' + IntToStr(U.FieldByNameAsInteger('N')) + '|' + U.FieldByNameAsString('n') + '|' +\n"
                      "    BoolToStr(U.Bof, true);\n  U.Next;\n  Result := Result + '|' + BoolToStr(U.Eof, true);\n"
                      "  U.Close(etmRollback);\nend.")));
}

// The transactions are crossed on purpose: a TFIBTransaction is passed to UIB functions and a
// TUIBTransaction to FIB ones, and either has to be accepted. After the value functions have run,
// InTransaction is expected to be False, so they leave no transaction open on the object they were
// given.
TEST_F(FsRTTIAdvTest, GlobalFunctionsAndLateBoundMembersInBothDialects)
{
    // A query without rows yields an array with high bound -1, and adding 1 gives the size 0. In
    // the 2D result the column comes first: V[1][0] is column N of row 0, which is 5. The two
    // counts of 1 stand side by side as "11", as do the two parameter counts in the last row.
    // Reading into the same dataset again replaces its fields, so N2 is 5 * 2 = 10.
    const CorpusRow rows[] = {
        {"no row gives an array of size 0",
         "var Result: Variant; T: TFIBTransaction;\nbegin\n  T := DBCreateFibTransaction(nil, false);\n"
         "  Result := IntToStr(VarArrayHighBound(FIBQueryValues('select 1 from rdb$database where 1 = 0', [], T), 1) + 1) + '|' +\n"
         "    IntToStr(VarArrayHighBound(UIBQueryValues('select 1 from rdb$database where 1 = 0', 5, T), 1) + 1) + '|' +\n"
         "    IntToStr(VarArrayHighBound(FIBQueryValuesRows('select 1 from rdb$database where 1 = 0', [], T), 1) + 1);\n"
         "  T.Free;\nend.",
         "var T = DBCreateFibTransaction(null, false);\n"
         "var Result = (VarArrayHighBound(FIBQueryValues('select 1 from rdb$database where 1 = 0', [], T), 1) + 1) + '|' +\n"
         "  (VarArrayHighBound(UIBQueryValues('select 1 from rdb$database where 1 = 0', 5, T), 1) + 1) + '|' +\n"
         "  (VarArrayHighBound(FIBQueryValuesRows('select 1 from rdb$database where 1 = 0', [], T), 1) + 1);\nT.Free();\n",
         "0|0|0"},
        {"values, rows and the whole result",
         "var Result: Variant; T: TUIBTransaction; V: Variant;\nbegin\n  T := DBCreateUIBTransaction(nil, false);\n"
         "  V := UIBQueryValues2D('select ID, N from SCRIPT_B where ID = ?', [1], T);\n"
         "  Result := VarToStr(FIBQueryValue('select N from SCRIPT_B where ID = :ID', [1], T)) + '|' +\n"
         "    VarToStr(UIBQueryValuesRows('select N from SCRIPT_B where ID = 1', [], T)[0]) + '|' + VarToStr(V[1][0]) + '|' +\n"
         "    VarToStr(FibExecSQL('select count(*) from SCRIPT_B where ID = 1', [], MainFibDatabase)) +\n"
         "    VarToStr(UIBExecSQL('select count(*) from SCRIPT_B where ID = 1', [], MainUibDatabase)) + '|' +\n"
         "    BoolToStr(T.InTransaction, true);\n  T.Free;\nend.",
         "var T = DBCreateUIBTransaction(null, false);\nvar V = UIBQueryValues2D('select ID, N from SCRIPT_B where ID = ?', [1], T);\n"
         "var Result = VarToStr(FIBQueryValue('select N from SCRIPT_B where ID = :ID', [1], T)) + '|' +\n"
         "  VarToStr(UIBQueryValuesRows('select N from SCRIPT_B where ID = 1', [], T)[0]) + '|' + VarToStr(V[1][0]) + '|' +\n"
         "  VarToStr(FibExecSQL('select count(*) from SCRIPT_B where ID = 1', [], MainFibDatabase())) +\n"
         "  VarToStr(UIBExecSQL('select count(*) from SCRIPT_B where ID = 1', [], MainUibDatabase())) + '|' +\n"
         "  BoolToStr(T.InTransaction, true);\n"
         "T.Free();\n",
         "5|5|5|11|False"},
        {"rows into client datasets",
         "var Result: Variant; T: TFIBTransaction; C: TClientDataSet;\nbegin\n  T := DBCreateFibTransaction(nil, false);\n"
         "  C := TClientDataSet.Create(nil);\n  FIBReadQuery(C, 'select ID, N from SCRIPT_B where ID = :ID', [1], T);\n"
         "  Result := C.FieldByName('N').AsString;\n"
         "  UIBReadQuery(C, 'select N * 2 as N2 from SCRIPT_B where ID = 1', [], T);\n"
         "  Result := Result + '|' + C.FieldByName('N2').AsString;\n  C.Free; T.Free;\nend.",
         "var T = DBCreateFibTransaction(null, false);\nvar C = TClientDataSet.Create(null);\n"
         "FIBReadQuery(C, 'select ID, N from SCRIPT_B where ID = :ID', [1], T);\nvar Result = C.FieldByName('N').AsString;\n"
         "UIBReadQuery(C, 'select N * 2 as N2 from SCRIPT_B where ID = 1', [], T);\n"
         "Result = Result + '|' + C.FieldByName('N2').AsString;\nC.Free(); T.Free();\n",
         "5|10"},
        // One statement class of ours under both packs' names: the members of either are reached
        // from a variable of no class.
        {"members of both packs late",
         "var Result, U, F, D: Variant;\nbegin\n  U := DBCreateUIBQuery(nil);\n"
         "  DBSetSQL(U, 'select N from SCRIPT_B where ID = :ID');\n  U.SetParamByNameAsInteger('ID', 1);\n  U.Open;\n"
         "  F := DBCreateFibQuery(nil);\n  DBSetSQL(F, 'select N from SCRIPT_B where ID = :ID');\n"
         "  F.ParamByName('ID').AsInteger := 1;\n  F.ExecQuery;\n  D := DBCreateUIBDataSet(nil);\n"
         "  DBSetSQL(D, 'select 1 from rdb$database where 1 = :X');\n"
         "  Result := IntToStr(U.FieldByNameAsInteger('N')) + '|' + F.FieldByName('N').AsString + '|' +\n"
         "    IntToStr(D.ParamCount) + IntToStr(F.ParamCount) + '|' + BoolToStr(U.Eof, true);\n"
         "  U.Free; F.Free; D.Free;\nend.",
         "var U = DBCreateUIBQuery(null);\nDBSetSQL(U, 'select N from SCRIPT_B where ID = :ID');\n"
         "U.SetParamByNameAsInteger('ID', 1);\nU.Open();\n"
         "var F = DBCreateFibQuery(null);\nDBSetSQL(F, 'select N from SCRIPT_B where ID = :ID');\n"
         "F.ParamByName('ID').AsInteger = 1;\nF.ExecQuery();\nvar D = DBCreateUIBDataSet(null);\n"
         "DBSetSQL(D, 'select 1 from rdb$database where 1 = :X');\n"
         "var Result = U.FieldByNameAsInteger('N') + '|' + F.FieldByName('N').AsString + '|' +\n"
         "  D.ParamCount() + F.ParamCount() + '|' + BoolToStr(U.Eof, true);\nU.Free(); F.Free(); D.Free();\n",
         "5|5|11|False"},
    };
    // Pascal calls a function without arguments by its bare name, while the JScript texts need
    // parentheses, as in MainFibDatabase(). Properties such as InTransaction and Eof take none in
    // either language.
    CheckCorpus(rows);
}

// A class an earlier module declared keeps its declaration and gets the members; a member name
// the handlers do not know does nothing.
TEST_F(FsRTTIAdvTest, MembersJoinAClassAnEarlierModuleDeclared)
{
    // The script object is built by hand, with no module attached yet, so the test decides who
    // declares the classes first.
    TfsScript s;
    // These declarations have to come before the two modules are constructed below; otherwise the
    // modules would not meet an existing class.
    TfsClassVariable* fib = s.AddClass(QStringLiteral("TFIBQuery"), QStringLiteral("TObject"));
    TfsClassVariable* uib = s.AddClass(QStringLiteral("TUIBQuery"), QStringLiteral("TObject"));
    TfsClassVariable* tr = s.AddClass(QStringLiteral("TUIBTransaction"), QStringLiteral("TObject"));
    // Constructing a module is enough to add its members to the script it is given.
    FsFibRTTIAdv::TCallMethodRTTIADV fibModule(&s);
    FsUibRTTIAdv::TCallMethodRTTIADV uibModule(&s);
    // Comparing pointers shows that the class was kept and not replaced by a second one of the
    // same name.
    EXPECT_EQ(fib, s.FindClass(QStringLiteral("TFIBQuery")));
    EXPECT_EQ(uib, s.FindClass(QStringLiteral("TUIBQuery")));
    // The ancestor given in the first declaration must survive the joining as well.
    EXPECT_EQ(QStringLiteral("TObject"), fib->AncestorName);
    EXPECT_TRUE(fib->FindMember(QStringLiteral("EXECQUERY")));
    EXPECT_TRUE(uib->FindMember(QStringLiteral("SETPARAMBYNAMEASINTEGER")));
    EXPECT_TRUE(uib->FindMember(QStringLiteral("FETCHALL")));
    EXPECT_TRUE(tr->FindMember(QStringLiteral("INTRANSACTION")));

    // The query has no database or SQL, which is enough here because an unknown name must not lead
    // to any work on it.
    TFbQuery q;
    TfsMethodParams none;
    EXPECT_FALSE(fibModule.CallMethod(&q, fib, QStringLiteral("NOSUCHMEMBER"), none).isValid());
    EXPECT_FALSE(uibModule.CallMethod(&q, uib, QStringLiteral("NOSUCHMEMBER"), none).isValid());
    // A null object and class is how a global function reaches the handler, so the unknown name is
    // tried on that path too.
    EXPECT_FALSE(uibModule.CallMethod(nullptr, nullptr, QStringLiteral("NOSUCHFUNCTION"), none).isValid());
    // FETCHALL was found as a member above, but it is a method, so asking for it as a property
    // must give no value.
    EXPECT_FALSE(uibModule.GetProp(&q, uib, QStringLiteral("FETCHALL")).isValid());
    // EOF is asked for with no object behind it; the handler has to return an invalid value and
    // not use the null pointer.
    EXPECT_FALSE(fibModule.GetProp(nullptr, fib, QStringLiteral("EOF")).isValid());
}
