// Corpus rows of the file utilities, dataset, BDE, DBF and QR-code modules, run in PascalScript
// and JScript; each module's declarations are all reached by some row.
#include "scripting/modules/tests/ScriptCorpus.h"

namespace {

// A row whose statement fails: the script catches the error and gives its message.
#define CATCH_PAS(stmt)                                                                            \
    "var Result: Variant; s: string;\nbegin\n  try\n    " stmt ";\n  except\n"                     \
    "    on E: Exception do Result := 'error: ' + E.Message;\n  end;\nend."
// The JScript counterpart of CATCH_PAS. The statement must be a string literal, since it is joined
// to its neighbours by the preprocessor. If it raises nothing, Result holds no error text and the
// row fails. Here s is an object with a value field, where the Pascal text declares a string; rows
// pass it as the last argument of ReadTable1 and CopyTab2Tab.
#define CATCH_JS(stmt) "var Result; var s = { value: '' };\ntry {\n  " stmt ";\n} catch (e) {\n  Result = 'error: ' + e.message;\n}\n"

// Each row is a title, a Pascal text, a JScript text and the one result both must give; rows with
// nullptr in third place hold a bare expression instead of a whole script. The DOS date 1483042301
// splits into 22629 and 28157. 22629 is 44*512 + 3*32 + 5, which is 5 March of 1980 + 44; 28157 is
// 13*2048 + 47*32 + 29, which is 13:47 and 29 two-second steps, so 58 seconds. Zero has month 0
// and day 0, which is no date, hence the error row.
const CorpusRow FileRows[] = {
    {"file name parts",
     "ExtractFilePath('/a/b/c.txt') + '|' + ExtractFileDir('/a/b/c.txt') + '|' + ExtractFileDrive('C:/a/c.txt') + '|' + "
     "ExtractFileName('/a.b/c') + '|' + ExtractFileExt('/a/c.tar.gz') + '|' + ExtractFileNameWithoutExt('/a/c.dbf', true) + "
     "'|' + ChangeFilePath('/a/c.dbf', '/t') + '|' + ChangeFileExt('/a.b/c', '.txt') + '|' + "
     "GetRelativePath('/a/b', '/a/c/d.txt') + '|' + CorrectFilename('a:b?c.txt') + '|' + CorrectFilename('/a:b', true)",
     nullptr, "/a/b/|/a/b|C:|c|.gz|/a/c|/t/c.dbf|/a.b/c.txt|../c/d.txt|a_b_c.txt|/a:b"},
    {"full and relative paths",
     "BoolToStr(IsFullPath('C:/dir/f.txt'), true) + BoolToStr(IsFullPath('/x'), true) + BoolToStr(IsFullPath('f.txt'), true) + "
     "BoolToStr(IsFullPath(''), true) + BoolToStr(IsRelativePath('dir/f'), true)",
     nullptr, "TrueTrueFalseFalseTrue"},
    {"masks",
     "BoolToStr(MatchesMask('Price.DBF', '*.dbf'), true) + BoolToStr(MatchesMask('price1.txt', 'price?.t[a-x]t'), true) + "
     "BoolToStr(MatchesMask('price1.txt', 'price?.t[!a-x]t'), true) + BoolToStr(MatchesMask('price12.txt', 'price?.txt'), true)",
     nullptr, "TrueTrueFalseFalse"},
    {"dos date-time", "FileDateToDateTime(1483042301)", nullptr, "2024-03-05 13:47:58"},
    {"dos date-time of no date", CATCH_PAS("Result := FileDateToDateTime(0)"), CATCH_JS("Result = FileDateToDateTime(0)"),
     "error: Invalid argument to date encode"},
    {"folders of the program",
     "var Result: Variant;\nbegin\n  Result := BoolToStr(DirectoryExists(GetTempDir), true) + BoolToStr(DirectoryExists(GetLocalTempDir), true) + "
     "BoolToStr(DirectoryExists(GetCurrentDir), true) + Copy(GetAppLocalDataFolder, Length(GetAppLocalDataFolder), 1);\nend.",
     "var Result = BoolToStr(DirectoryExists(GetTempDir()), true) + BoolToStr(DirectoryExists(GetLocalTempDir()), true) + "
     "BoolToStr(DirectoryExists(GetCurrentDir()), true) + Copy(GetAppLocalDataFolder(), Length(GetAppLocalDataFolder()), 1);\n",
     "TrueTrueTrue/"},
    {"file handles",
     "var Result: Variant; d, f: string; h: Integer;\n"
     "begin\n"
     "  d := CreateUniqueDir(GetTempDir, 'corpus', ntNumber); f := d + '/a.bin';\n"
     "  h := FileCreate(f);\n"
     "  Result := IntToStr(FileWrite(h, 'hello', 10)) + '|' + IntToStr(FileWriteString(h, 'Яд', wst866)) + '|' +\n"
     "    IntToStr(FileSeek(h, 0, 2)) + '|' + IntToStr(FileSize(h));\n"
     "  FileSeek(h, 0, 0);\n"
     "  Result := Result + '|' + FileRead(h, 10) + '|' + BoolToStr(FileGetDate(h) = FileAge(f), true);\n"
     "  FileClose(h);\n"
     "  h := FileOpen(f, 0); FileSeek(h, 0, 2);\n"
     "  Result := Result + '|' + IntToStr(GetFileSize(f)) + '|' +\n"
     "    BoolToStr(FileDateTime(f) > 0, true);\n"
     "  FileClose(h);\n"
     "  Result := Result + '|' + BoolToStr(DeleteDir(d), true);\n"
     "end.",
     "var d = CreateUniqueDir(GetTempDir(), 'corpus', ntNumber); var f = d + '/a.bin';\n"
     "var h = FileCreate(f);\n"
     "var Result = FileWrite(h, 'hello', 10) + '|' + FileWriteString(h, 'Яд', wst866) + '|' + FileSeek(h, 0, 2) + '|' +\n"
     "  FileSize(h);\n"
     "FileSeek(h, 0, 0);\n"
     "Result = Result + '|' + FileRead(h, 10) + '|' + BoolToStr(FileGetDate(h) == FileAge(f), true);\n"
     "FileClose(h);\n"
     "h = FileOpen(f, 0); FileSeek(h, 0, 2);\n"
     "Result = Result + '|' + GetFileSize(f) + '|' + BoolToStr(FileDateTime(f) > 0, true);\n"
     "FileClose(h);\n"
     "Result = Result + '|' + BoolToStr(DeleteDir(d), true);\n",
     "10|2|12|12|hello|True|12|True|True"},
    {"copying, moving and deleting",
     "var Result: Variant; d: string;\n"
     "begin\n"
     "  d := CreateUniqueDir(GetTempDir, 'corpus');\n"
     "  StringToFile(d + '/a.txt', 'Цена'); ForceDirectories(d + '/sub/x');\n"
     "  CopyFile(d + '/a.txt', d + '/b.txt', false); MoveFile(d + '/b.txt', d + '/c.txt');\n"
     "  Result := BoolToStr(FileCopy(d + '/a.txt', d + '/sub'), true) + BoolToStr(FileCopy(d + '/a.txt', d + '/c.txt'), true) +\n"
     "    BoolToStr(FileMove(d + '/c.txt', d + '/a.txt'), true) + BoolToStr(FileMove(d + '/c.txt', d + '/a.txt', true), true) +\n"
     "    BoolToStr(RenameFile(d + '/a.txt', d + '/e.txt'), true) + '|' + FileToString(d + '/e.txt') + '|' +\n"
     "    IntToStr(GetDirSize(d)) + '|' + BoolToStr(FileExists(d + '/sub/a.txt'), true) +\n"
     "    BoolToStr(DirectoryExists(d + '/sub/x'), true) + BoolToStr(FileDelete(d + '/sub'), true) +\n"
     "    BoolToStr(DeleteFile(d + '/sub/a.txt'), true) + BoolToStr(CanExclusiveOpen(d + '/e.txt'), true) +\n"
     "    BoolToStr(ClearDir(d), true) + BoolToStr(DeleteDir(d), true);\n"
     "end.",
     "var d = CreateUniqueDir(GetTempDir(), 'corpus');\n"
     "StringToFile(d + '/a.txt', 'Цена'); ForceDirectories(d + '/sub/x');\n"
     "CopyFile(d + '/a.txt', d + '/b.txt', false); MoveFile(d + '/b.txt', d + '/c.txt');\n"
     "var Result = BoolToStr(FileCopy(d + '/a.txt', d + '/sub'), true) + BoolToStr(FileCopy(d + '/a.txt', d + '/c.txt'), true) +\n"
     "  BoolToStr(FileMove(d + '/c.txt', d + '/a.txt'), true) + BoolToStr(FileMove(d + '/c.txt', d + '/a.txt', true), true) +\n"
     "  BoolToStr(RenameFile(d + '/a.txt', d + '/e.txt'), true) + '|' + FileToString(d + '/e.txt') + '|' +\n"
     "  GetDirSize(d) + '|' + BoolToStr(FileExists(d + '/sub/a.txt'), true) +\n"
     "  BoolToStr(DirectoryExists(d + '/sub/x'), true) + BoolToStr(FileDelete(d + '/sub'), true) +\n"
     "  BoolToStr(DeleteFile(d + '/sub/a.txt'), true) + BoolToStr(CanExclusiveOpen(d + '/e.txt'), true) +\n"
     "  BoolToStr(ClearDir(d), true) + BoolToStr(DeleteDir(d), true);\n",
     "TrueFalseFalseTrueTrue|Цена|8|TrueTrueFalseTrueTrueTrueTrue"},
    {"lists and unique names",
     "var Result: Variant; d, n: string; l: TStringList;\n"
     "begin\n"
     "  d := CreateUniqueDir(GetTempDir, 'corpus', ntSysDateTime);\n"
     "  n := GetUniqueFileName1(d, 'p', '.txt', ntNumber); StringToFile(n, 'x');\n"
     "  StringToFile(GetUniqueFileName(d, 'q.dat'), 'y');\n"
     "  ForceDirectories(GetUniqueDirName(d, 'sub', ntGUID));\n"
     "  l := TStringList.Create;\n"
     "  GetFileList(d, l, '*.txt'); Result := IntToStr(l.Count);\n"
     "  GetFileList1(d, l, '*', '*.txt'); Result := Result + IntToStr(l.Count);\n"
     "  GetDirList(d, l); Result := Result + IntToStr(l.Count);\n"
     "  GetDirList1(d, l, '*', 'sub*'); Result := Result + IntToStr(l.Count);\n"
     "  l.Free;\n"
     "  ClearAndDelDirsThreaded(d + '/none', 5);\n"
     "  Result := Result + '|' + Copy(ExtractFileName(n), 1, 1) + ExtractFileExt(n) + '|' +\n"
     "    BoolToStr(ClearAndDelDirs(d, 1, true, true), true) + BoolToStr(DeleteDir(d), true);\n"
     "end.",
     "var d = CreateUniqueDir(GetTempDir(), 'corpus', ntSysDateTime);\n"
     "var n = GetUniqueFileName1(d, 'p', '.txt', ntNumber); StringToFile(n, 'x');\n"
     "StringToFile(GetUniqueFileName(d, 'q.dat'), 'y');\n"
     "ForceDirectories(GetUniqueDirName(d, 'sub', ntGUID));\n"
     "var l = TStringList.Create();\n"
     "GetFileList(d, l, '*.txt'); var Result = '' + l.Count;\n"
     "GetFileList1(d, l, '*', '*.txt'); Result = Result + l.Count;\n"
     "GetDirList(d, l); Result = Result + l.Count;\n"
     "GetDirList1(d, l, '*', 'sub*'); Result = Result + l.Count;\n"
     "l.Free();\n"
     "ClearAndDelDirsThreaded(d + '/none', 5);\n"
     "Result = Result + '|' + Copy(ExtractFileName(n), 1, 1) + ExtractFileExt(n) + '|' +\n"
     "  BoolToStr(ClearAndDelDirs(d, 1, true, true), true) + BoolToStr(DeleteDir(d), true);\n",
     "1110|p.txt|FalseTrue"},
    {"a list is required", CATCH_PAS("GetFileList('/tmp', nil)"), CATCH_JS("GetFileList('/tmp', null)"),
     "error: параметр List не проинициализирован или не указан в GetFileList"},
};

TEST(TcallmethodclassFileUtils, CorpusRowsRunInBothDialects) { CheckCorpus(FileRows); }

// Keeps the corpus complete: a function added to the module without a row that uses it fails here
// by name.
TEST(TcallmethodclassFileUtils, EveryDeclarationIsReachedByTheCorpus)
{
    // The list is asked for by the name of the module's class and is not kept by hand in this
    // test.
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TcallmethodclassFileUtils"));
    // Guards the next check, which would pass on an empty list without having compared anything.
    // The bound is a minimum, so new declarations do not disturb it.
    EXPECT_GE(declared.size(), 50);
    // Joined into one string, so a failure names the functions still without a row.
    EXPECT_EQ("", CorpusUnreached(declared, FileRows).join(u',').toStdString());
}

// A dBASE table of two goods in a new folder, open: Pascal and JScript preambles.
#define GOODS_PAS                                                                                   \
    "  d := CreateUniqueDir(GetTempDir, 'corpus');\n"                                               \
    "  t := TDbf.Create(nil); t.FilePath := d; t.TableName := 'goods.dbf';\n"                       \
    "  t.FieldDefs.Add('ID', ftInteger); t.FieldDefs.Add('NAME', ftString, 20);\n"                  \
    "  t.CreateTable; t.Open; t.AppendRecord([1, 'Йод']); t.AppendRecord([2, 'Вата']);\n"
// Builds the same table as GOODS_PAS, and the two must stay alike, because a row has one expected
// result for both dialects. It declares d and t itself, whereas a Pascal row has to declare them
// before begin. It leaves t open with the records 1 Йод and 2 Вата; the row then has to free t and
// delete the folder d.
#define GOODS_JS                                                                                    \
    "var d = CreateUniqueDir(GetTempDir(), 'corpus');\n"                                            \
    "var t = TDbf.Create(null); t.FilePath = d; t.TableName = 'goods.dbf';\n"                       \
    "t.FieldDefs.Add('ID', ftInteger); t.FieldDefs.Add('NAME', ftString, 20);\n"                    \
    "t.CreateTable(); t.Open(); t.AppendRecord([1, 'Йод']); t.AppendRecord([2, 'Вата']);\n"

// ReadDataSetToArray gives one array per field by default, [[1, 2], [Йод, Вата]]; with False as
// second argument it gives one per record, so [1][0] over NAME;ID is Вата. Field lists may be
// split by a comma or a semicolon. The result True2ВатаTrue1IDTrue24 reads: text file loaded, 2
// records, standing on Вата; workbook loaded, 1 field named ID; list loaded, 2 records under its
// header line, then 4 after two more are appended.
const CorpusRow DBRows[] = {
    {"dataset to strings and arrays",
     "var Result: Variant; d: string; t: TDbf; l: TStringList;\n"
     "begin\n" GOODS_PAS
     "  l := TStringList.Create; l.Add('NAME');\n"
     "  Result := SaveDatasetToString1(t, 'NAME;ID', false, ';') + '|' + SaveDatasetToString(t, l, true, ';') + '|' +\n"
     "    BoolToStr(SaveDatasetToString1(t, 'NAME,ID', false, ';') = SaveDatasetToString1(t, 'NAME;ID', false, ';'), true);\n"
     "  Result := Result + '|' + VarToStr(ReadDataSetToArray(t, false, 'NAME;ID')[1][0]);\n"
     "  l.Free; t.Free; DeleteDir(d);\n"
     "end.",
     "var Result;\n" GOODS_JS
     "var l = TStringList.Create(); l.Add('NAME');\n"
     "Result = SaveDatasetToString1(t, 'NAME;ID', false, ';') + '|' + SaveDatasetToString(t, l, true, ';') + '|' +\n"
     "  BoolToStr(SaveDatasetToString1(t, 'NAME,ID', false, ';') == SaveDatasetToString1(t, 'NAME;ID', false, ';'), true);\n"
     "Result = Result + '|' + VarToStr(ReadDataSetToArray(t, false, 'NAME;ID')[1][0]);\n"
     "l.Free(); t.Free(); DeleteDir(d);\n",
     "NAME;ID\r\nЙод;1\r\nВата;2\r\n|NAME\r\nЙод\r\nВата\r\n|True|Вата"},
    {"a dataset as an array",
     "var Result: Variant; d: string; t: TDbf;\nbegin\n" GOODS_PAS "  Result := ReadDataSetToArray(t); t.Free; DeleteDir(d);\nend.",
     "var Result;\n" GOODS_JS "Result = ReadDataSetToArray(t); t.Free(); DeleteDir(d);\n", "[[1, 2], [Йод, Вата]]"},
    {"files written and read back",
     "var Result: Variant; d: string; t, u, w: TDbf; l: TStringList;\n"
     "begin\n" GOODS_PAS
     "  SaveDatasetToTxt(d + '/g.txt', t, nil, false, ';'); SaveDatasetToTxt1(d + '/h.txt', t, 'NAME', false, ';');\n"
     "  SaveDatasetToExcel(d + '/g.xlsx', t); SaveDatasetToExcel1(d + '/h.xlsx', t, 'ID');\n"
     "  u := TDbf.Create(nil); u.FilePath := d; u.TableName := 'read.dbf';\n"
     "  Result := BoolToStr(ReadTXT(u, d + '/g.txt', ';'), true) + IntToStr(u.RecordCount) + u.FieldByName('NAME').AsString;\n"
     "  Result := Result + BoolToStr(ReadXLS(u, d + '/h.xlsx', false, true, 0, false, '', '', false), true) +\n"
     "    IntToStr(u.FieldCount) + u.Fields[0].FieldName;\n"
     "  l := TStringList.Create; l.Text := 'A' + #9 + 'B' + #13#10 + '1' + #9 + '2' + #13#10 + '3' + #9 + '4';\n"
     "  Result := Result + BoolToStr(ReadTXTList(u, l), true) + IntToStr(u.RecordCount);\n"
     "  w := TDbf.Create(nil); w.FilePath := d; w.TableName := 'more.dbf'; ReadTXTList(w, l);\n"
     "  TableAppend(u, w); Result := Result + IntToStr(u.RecordCount) + '|' + FileToString(d + '/h.txt');\n"
     "  l.Free; w.Free; u.Free; t.Free; DeleteDir(d);\n"
     "end.",
     "var Result;\n" GOODS_JS
     "SaveDatasetToTxt(d + '/g.txt', t, null, false, ';'); SaveDatasetToTxt1(d + '/h.txt', t, 'NAME', false, ';');\n"
     "SaveDatasetToExcel(d + '/g.xlsx', t); SaveDatasetToExcel1(d + '/h.xlsx', t, 'ID');\n"
     "var u = TDbf.Create(null); u.FilePath = d; u.TableName = 'read.dbf';\n"
     "Result = BoolToStr(ReadTXT(u, d + '/g.txt', ';'), true) + u.RecordCount + u.FieldByName('NAME').AsString;\n"
     "Result = Result + BoolToStr(ReadXLS(u, d + '/h.xlsx', false, true, 0, false, '', '', false), true) +\n"
     "  u.FieldCount + u.Fields(0).FieldName;\n"
     "var l = TStringList.Create(); l.Text = 'A\\tB\\r\\n1\\t2\\r\\n3\\t4';\n"
     "Result = Result + BoolToStr(ReadTXTList(u, l), true) + u.RecordCount;\n"
     "var w = TDbf.Create(null); w.FilePath = d; w.TableName = 'more.dbf'; ReadTXTList(w, l);\n"
     "TableAppend(u, w); Result = Result + u.RecordCount + '|' + FileToString(d + '/h.txt');\n"
     "l.Free(); w.Free(); u.Free(); t.Free(); DeleteDir(d);\n",
     "True2ВатаTrue1IDTrue24|NAME\r\nЙод\r\nВата\r\n"},
    {"a dBASE copy of a dataset and its deletion",
     "var Result: Variant; d: string; t, v: TDbf;\n"
     "begin\n" GOODS_PAS
     "  v := TDbf.Create(nil); v.FilePath := d; v.TableName := 'copy.dbf';\n"
     "  ReadDataSetToDBF(v, t);\n"
     "  Result := IntToStr(v.RecordCount) + BoolToStr(FileExists(d + '/copy.dbf'), true) + BoolToStr(DeleteDBF(v), true) +\n"
     "    BoolToStr(FileExists(d + '/copy.dbf'), true) + BoolToStr(DeleteDBF(v), true);\n"
     "  v.Free; t.Free; DeleteDir(d);\n"
     "end.",
     "var Result;\n" GOODS_JS
     "var v = TDbf.Create(null); v.FilePath = d; v.TableName = 'copy.dbf';\n"
     "ReadDataSetToDBF(v, t);\n"
     "Result = v.RecordCount + BoolToStr(FileExists(d + '/copy.dbf'), true) + BoolToStr(DeleteDBF(v), true) +\n"
     "  BoolToStr(FileExists(d + '/copy.dbf'), true) + BoolToStr(DeleteDBF(v), true);\n"
     "v.Free(); t.Free(); DeleteDir(d);\n",
     "2TrueTrueFalseFalse"},
    {"a client dataset takes a dataset's records",
     "var Result: Variant; d: string; t: TDbf; c: TClientDataSet;\nbegin\n" GOODS_PAS
     "  c := TClientDataSet.Create(nil); ReadDataSet(c, t); c.Last;\n"
     "  Result := IntToStr(c.RecordCount) + c.FieldByName('NAME').AsString; c.Free; t.Free; DeleteDir(d);\nend.",
     "var Result;\n" GOODS_JS
     "var c = TClientDataSet.Create(null); ReadDataSet(c, t); c.Last();\n"
     "Result = c.RecordCount + c.FieldByName('NAME').AsString; c.Free(); t.Free(); DeleteDir(d);\n",
     "2Вата"},
    {"the table reader comes with the invoice import", CATCH_PAS("ReadTable(nil)"), CATCH_JS("ReadTable(null)"),
     "error: Чтение таблиц недоступно: не подключен модуль приема накладных"},
    {"the table reader by variant", CATCH_PAS("ReadTable1(nil, '', '', '', '', s)"), CATCH_JS("ReadTable1(null, '', '', '', '', s)"),
     "error: Чтение таблиц недоступно: не подключен модуль приема накладных"},
    {"the table reader by options", CATCH_PAS("ReadTableFromParams(nil, 'a.txt', '')"),
     CATCH_JS("ReadTableFromParams(null, 'a.txt', '')"), "error: Чтение таблиц недоступно: не подключен модуль приема накладных"},
    {"copying by a mapping needs a source", CATCH_PAS("CopyTab2Tab(nil, nil, nil, false, s)"),
     CATCH_JS("CopyTab2Tab(null, null, null, false, s)"), "error: COPYTAB2TAB: не указан набор данных (параметр 1)"},
    {"reading a dataset needs a client dataset", CATCH_PAS("ReadDataSet(nil, nil)"), CATCH_JS("ReadDataSet(null, null)"),
     "error: READDATASET: не указан набор данных"},
};

// In the copy row the first DeleteDBF gives True and removes the file; the second finds nothing
// and gives False without raising. The three table-reader rows expect the message that the invoice
// module is not connected, so they hold only while this test program runs without it. The last two
// rows pass nil datasets and expect an error that names the function, not a crash.
TEST(TcallmethodclassDB, CorpusRowsRunInBothDialects) { CheckCorpus(DBRows); }

// Compares the declarations of the dataset module with the rows above; error rows count as uses
// too, which is how the table readers are covered.
TEST(TcallmethodclassDB, EveryDeclarationIsReachedByTheCorpus)
{
    // Taken from the module at run time, so a renamed function turns up here under its new name.
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TcallmethodclassDB"));
    // The count is exact: adding or removing a declaration fails this line and prints the whole
    // list, and both the number and the rows then have to follow.
    EXPECT_EQ(18, declared.size()) << declared.join(u',').toStdString();
    // An empty string means that each declared name is used by at least one row.
    EXPECT_EQ("", CorpusUnreached(declared, DBRows).join(u',').toStdString());
}

// In the query row the array [2, 99] has one value more than the statement has parameters; the
// surplus is ignored and the answer is Вата. When no record matches, BDEQueryValue and
// BDEQueryValues2D give Null but BDEQueryValues an empty array. BDEQueryValuesRows gives [2],
// since record 1 was deleted from copy2 just before, while copy stays whole. The two-dimensional
// result has one array per field. Queries accept Null or 0 for no parameters; BDEExecSQL insists
// on an array, as a later row shows.
const CorpusRow BDERows[] = {
    {"local SQL with parameter arrays",
     "var Result: Variant; d: string; t: TDbf;\n"
     "begin\n" GOODS_PAS
     "  t.Close;\n"
     "  TableCopyD(d + '/copy', t, false, '', false); TableCopy(d + '/copy2', d + '/goods.dbf', false, '', false);\n"
     "  BDEExecSQL('delete from copy2 where ID = :id', [1], d);\n"
     "  Result := VarArrayCreate([0, 8], varVariant);\n"
     "  Result[0] := BDEQueryValue('select NAME from copy where ID = :id', [2, 99], d);\n"
     "  Result[1] := BDEQueryValue('select NAME from copy where ID = :id', [42], d);\n"
     "  Result[2] := BDEQueryValue('select NAME from copy', Null, d);\n"
     "  Result[3] := BDEQueryValues('select * from copy where ID = :id', [1], d);\n"
     "  Result[4] := BDEQueryValues('select * from copy where ID = 5', 0, d);\n"
     "  Result[5] := BDEQueryValuesRows('select ID from copy2', Null, d);\n"
     "  Result[6] := BDEQueryValues2D('select ID, NAME from copy', Null, d);\n"
     "  Result[7] := BDEQueryValues2D('select ID from copy where ID = 7', Null, d);\n"
     "  Result[8] := RoundSQLto('PRICE', 2, 1) <> '';\n"
     "  t.Free; DeleteDir(d);\n"
     "end.",
     "var Result;\n" GOODS_JS
     "t.Close();\n"
     "TableCopyD(d + '/copy', t, false, '', false); TableCopy(d + '/copy2', d + '/goods.dbf', false, '', false);\n"
     "BDEExecSQL('delete from copy2 where ID = :id', [1], d);\n"
     "Result = [BDEQueryValue('select NAME from copy where ID = :id', [2, 99], d),\n"
     "  BDEQueryValue('select NAME from copy where ID = :id', [42], d), BDEQueryValue('select NAME from copy', null, d),\n"
     "  BDEQueryValues('select * from copy where ID = :id', [1], d), BDEQueryValues('select * from copy where ID = 5', 0, d),\n"
     "  BDEQueryValuesRows('select ID from copy2', null, d), BDEQueryValues2D('select ID, NAME from copy', null, d),\n"
     "  BDEQueryValues2D('select ID from copy where ID = 7', null, d), RoundSQLto('PRICE', 2, 1) != ''];\n"
     "t.Free(); DeleteDir(d);\n",
     "[Вата, Null, Йод, [1, Йод], [], [2], [[1, 2], [Йод, Вата]], Null, True]"},
    {"tables: locks, indexes, levels, drivers and temporary copies",
     "var Result: Variant; d: string; t: TDbf; tb: TTable;\n"
     "begin\n" GOODS_PAS
     "  t.Close; TableCopy(d + '/copy2', d + '/goods.dbf', false, '', false);\n"
     "  tb := TTable.Create(nil); tb.DatabaseName := d; tb.TableName := 'goods.dbf'; tb.Open;\n"
     "  Result := BoolToStr(BDELockTable(tb, 1, false), true); BDEUnlockTable(tb); BDEFlush(tb); BDEFlush; BDERefresh;\n"
     "  BDECheckPrimaryIndex(tb, 'ID'); BDECheckIndex(tb, 'NAME'); if not tb.Active then tb.Open;\n  BDEReindexTable(tb); BDEPackTable(tb);\n"
     "  Result := Result + IntToStr(tb.RecordCount); tb.Close;\n"
     "  BDECheckPrimaryIndex1('copy2', d, 'ID');\n"
     "  ChangeLevel(tb, 7); ChangeLevel1('copy2', 7, d); SetTableLangDriver(tb, 'db866ru0');\n"
     "  CheckDBFCP(d + '/goods.dbf', 38); CheckUniqueSessionName(Session);\n"
     "  Result := Result + '|' + BoolToStr(BDEBatchMoveToTMP(t) <> BDEBatchMoveToTMP(t), true) +\n"
     "    BoolToStr(BDEBatchMoveToTMPSQL(d, 'select * from copy2') <> '', true);\n"
     "  BDEDeletetable('copy2', d); BDEDeletetable('copy2', d);\n"
     "  Result := Result + BoolToStr(FileExists(d + '/copy2.DB'), true); tb.Free; t.Free; DeleteDir(d);\n"
     "end.",
     "var Result;\n" GOODS_JS
     "t.Close(); TableCopy(d + '/copy2', d + '/goods.dbf', false, '', false);\n"
     "var tb = TTable.Create(null); tb.DatabaseName = d; tb.TableName = 'goods.dbf'; tb.Open();\n"
     "Result = BoolToStr(BDELockTable(tb, 1, false), true); BDEUnlockTable(tb); BDEFlush(tb); BDEFlush(); BDERefresh();\n"
     "BDECheckPrimaryIndex(tb, 'ID'); BDECheckIndex(tb, 'NAME'); if (!tb.Active) tb.Open();\n"
     "BDEReindexTable(tb); BDEPackTable(tb);\n"
     "Result = Result + tb.RecordCount; tb.Close();\n"
     "BDECheckPrimaryIndex1('copy2', d, 'ID');\n"
     "ChangeLevel(tb, 7); ChangeLevel1('copy2', 7, d); SetTableLangDriver(tb, 'db866ru0');\n"
     "CheckDBFCP(d + '/goods.dbf', 38); CheckUniqueSessionName(Session);\n"
     "Result = Result + '|' + BoolToStr(BDEBatchMoveToTMP(t) != BDEBatchMoveToTMP(t), true) +\n"
     "  BoolToStr(BDEBatchMoveToTMPSQL(d, 'select * from copy2') != '', true);\n"
     "BDEDeletetable('copy2', d); BDEDeletetable('copy2', d);\n"
     "Result = Result + BoolToStr(FileExists(d + '/copy2.DB'), true); tb.Free(); t.Free(); DeleteDir(d);\n",
     "True2|TrueTrueFalse"},
    {"a client dataset takes a query's result",
     "var Result: Variant; d: string; t: TDbf; q: TClientDataSet;\nbegin\n" GOODS_PAS
     "  t.Close; TableCopyD(d + '/copy', t, false, '', false);\n"
     "  q := TClientDataSet.Create(nil); BDEReadQuery(q, 'select NAME from copy where ID = :id', [2], d);\n"
     "  Result := IntToStr(q.RecordCount) + q.FieldByName('NAME').AsString; q.Free; t.Free; DeleteDir(d);\nend.",
     "var Result;\n" GOODS_JS
     "t.Close(); TableCopyD(d + '/copy', t, false, '', false);\n"
     "var q = TClientDataSet.Create(null); BDEReadQuery(q, 'select NAME from copy where ID = :id', [2], d);\n"
     "Result = q.RecordCount + q.FieldByName('NAME').AsString; q.Free(); t.Free(); DeleteDir(d);\n",
     "1Вата"},
    {"an unknown alias", CATCH_PAS("GetAliasPath('nosuchalias')"), CATCH_JS("GetAliasPath('nosuchalias')"),
     "error: Функция GetAliasPath, алиас: nosuchalias"},
    {"BDEExecSQL wants an array", CATCH_PAS("BDEExecSQL('delete from x', Null, '/tmp')"),
     CATCH_JS("BDEExecSQL('delete from x', null, '/tmp')"), "error: Параметры запроса должны быть массивом"},
    {"reading a query needs a client dataset", CATCH_PAS("BDEReadQuery(nil, 'select * from x', Null)"),
     CATCH_JS("BDEReadQuery(null, 'select * from x', null)"), "error: BDEREADQUERY: не указана таблица или набор данных (параметр 1)"},
};

// The rows close t before its file is copied, as the preamble leaves it open. In the table row the
// index checks may leave tb closed, so it is reopened only if needed before reindexing and
// packing. Its result True2|TrueTrueFalse says: locked, 2 records after packing, two temporary
// copies with different names, a temporary copy made from a query, and copy2 gone. BDEDeletetable
// is called twice to show that deleting an absent table raises nothing.
TEST(TcallmethodclassBDE, CorpusRowsRunInBothDialects) { CheckCorpus(BDERows); }

// Covers the table and query functions; those with no useful return value, such as BDEFlush or
// BDERefresh, are reached simply by being called in the table row.
TEST(TcallmethodclassBDE, EveryDeclarationIsReachedByTheCorpus)
{
    // Held in a variable because both checks below use it, and the first also prints it.
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TcallmethodclassBDE"));
    // Exact as in the dataset module's test: a changed number of declarations has to be matched
    // here and in BDERows.
    EXPECT_EQ(27, declared.size()) << declared.join(u',').toStdString();
    // Prints the unused names on failure, separated by commas.
    EXPECT_EQ("", CorpusUnreached(declared, BDERows).join(u',').toStdString());
}

// In the first row u is created with t as its owner, so only t is freed. 866DB866RU00False is the
// code page, the driver name, 0 records after Zap and a GotoKey that finds nothing. The code is 21
// modules wide. At scale 1 each bitmap line takes 3 bytes, padded to 4, so 21*4 plus 62 bytes of
// headers and palette is 146. Scale 2 gives 42*8 + 62 = 398 and scale 3 gives 63*8 + 62 = 566. The
// variant with colours has 24 bits a pixel: 84*252 + 54 = 21222.
const CorpusRow DbfAndQRRows[] = {
    {"the dBASE table class",
     "var Result: Variant; d: string; t, u: TDbf;\n"
     "begin\n" GOODS_PAS
     "  u := TDbf.Create(t); u.CopyFrom(t, d + '/copy.dbf', true, 4); u.LanguageID := 38;\n"
     "  Result := IntToStr(u.CodePage) + u.LanguageStr; u.CreateTable; t.Delete;\n"
     "  t.IndexFieldNames := 'ID'; t.GotoNearest; t.PackTable; t.EmptyTable; t.Zap;\n"
     "  Result := Result + IntToStr(t.RecordCount) + BoolToStr(t.GotoKey, true); t.Free; DeleteDir(d);\n"
     "end.",
     "var Result;\n" GOODS_JS
     "var u = TDbf.Create(t); u.CopyFrom(t, d + '/copy.dbf', true, 4); u.LanguageID = 38;\n"
     "Result = u.CodePage + u.LanguageStr; u.CreateTable(); t.Delete();\n"
     "t.IndexFieldNames = 'ID'; t.GotoNearest(); t.PackTable(); t.EmptyTable(); t.Zap();\n"
     "Result = Result + t.RecordCount + BoolToStr(t.GotoKey(), true); t.Free(); DeleteDir(d);\n",
     "866DB866RU00False"},
    {"QR codes into files and streams",
     "var Result: Variant; f: string; s: TMemoryStream; b: TBitmap;\n"
     "begin\n"
     "  f := GetUniqueFileName1(GetTempDir, 'qr', '.bmp');\n"
     "  GenerateQRCodeToFile('4601234567893', f); Result := IntToStr(GetFileSize(f));\n"
     "  GenerateQRCodeToFile('4601234567893', f, 4, 0, clBlack, clWhite); Result := Result + '|' + IntToStr(GetFileSize(f));\n"
     "  s := TMemoryStream.Create; GenerateQRCodeToStream('4601234567893', s, 2);\n"
     "  Result := Result + '|' + IntToStr(s.Size); s.Free; DeleteFile(f);\n"
     "  b := TBitmap.Create; GenerateQRCodeToBMP('4601234567893', b, 3); b.SaveToFile(f);\n"
     "  Result := Result + '|' + IntToStr(b.Width) + 'x' + IntToStr(b.Height) + '|' + IntToStr(GetFileSize(f)); b.Free; DeleteFile(f);\n"
     "end.",
     "var f = GetUniqueFileName1(GetTempDir(), 'qr', '.bmp');\n"
     "GenerateQRCodeToFile('4601234567893', f); var Result = '' + GetFileSize(f);\n"
     "GenerateQRCodeToFile('4601234567893', f, 4, 0, clBlack, clWhite); Result = Result + '|' + GetFileSize(f);\n"
     "var s = TMemoryStream.Create(); GenerateQRCodeToStream('4601234567893', s, 2);\n"
     "Result = Result + '|' + s.Size; s.Free(); DeleteFile(f);\n"
     "var b = TBitmap.Create(); GenerateQRCodeToBMP('4601234567893', b, 3); b.SaveToFile(f);\n"
     "Result = Result + '|' + b.Width + 'x' + b.Height + '|' + GetFileSize(f); b.Free(); DeleteFile(f);\n",
     "146|21222|398|63x63|566"},
};

// The sizes in the QR row pin down the default scale, the absent margin and the colour depth, so a
// change to one of them shows as a different number even though no picture is decoded.
TEST(TDBFCallMethodClass, CorpusRowsRunInBothDialects) { CheckCorpus(DbfAndQRRows); }

// One set of rows serves two modules, and each module is checked against it separately.
TEST(TDBFCallMethodClass, EveryDeclarationIsReachedByTheCorpus)
{
    // The class names of the two modules; a further module tested by these rows would be added
    // here.
    for (const char* module : {"TDBFCallMethodClass", "TCallMethodQRCode"}) {
        const QStringList declared = CorpusDeclaredNames(QString::fromLatin1(module));
        // An empty list would let the next check pass with nothing compared. The module name is
        // printed, as the loop would otherwise hide which one failed.
        EXPECT_FALSE(declared.isEmpty()) << module;
        // Names used for the other module do no harm: only declared names that no row uses are
        // listed.
        EXPECT_EQ("", CorpusUnreached(declared, DbfAndQRRows).join(u',').toStdString()) << module;
    }
}

} // namespace
