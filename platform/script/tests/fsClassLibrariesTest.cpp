// The engine's stream and data-access classes against real files: what a script writes is read
// back from C++, and what C++ wrote is read by the script, in both dialects.
#include "fsTestModule.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsDB.h"
#include "platform/script/fsScript.h"
#include "platform/tables/Table.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the text with the variable Dir set to the folder; the output, then "Ошибка: <message>" when
// the run failed.
QString run(const QString& syntax, const QString& text, const QString& dir)
{
    fsTestOutput().clear();
    TfsScript s;
    s.AddRegisteredModules();
    s.SyntaxType = syntax;
    s.AddVariable(QStringLiteral("Dir"), QStringLiteral("String"), dir + u'/');
    s.Lines = text.split(u'\n');
    if (!s.Compile())
        return QStringLiteral("Ошибка компиляции: %1 (%2)").arg(s.ErrorMsg, s.ErrorPos);
    try {
        s.Execute();
    } catch (const std::exception& e) {
        fsTestOutput() += QStringLiteral("Ошибка: ") + ExceptionMessage(e);
    }
    return fsTestOutput();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

TEST(TfsStreamsLibrary, FileStreamWritesAnsiBytesAndReadsThemBack)
{
    QTemporaryDir dir;
    const QString pascal = QStringLiteral(
        "var f: TFileStream; s: string;\n"
        "begin\n"
        "  f := TFileStream.Create(Dir + 'a.bin', fmCreate);\n"
        "  f.Write('Жук-1', 5);\n"
        "  f.Free;\n"
        "  f := TFileStream.Create(Dir + 'a.bin', fmOpenReadWrite);\n"
        "  f.Seek(4, soFromBeginning);\n"
        "  f.Write('2', 1);\n"
        "  f.Position := 0;\n"
        "  f.Read(s, 100);\n"
        "  WriteLn(s + ' ' + IntToStr(f.Size));\n"
        "  f.Free;\n"
        "  f := TFileStream.Create(Dir + 'missing.bin', fmOpenRead);\n"
        "end.");
    const QString out = run(QStringLiteral("PascalScript"), pascal, dir.path());
    EXPECT_TRUE(out.startsWith(QStringLiteral("Жук-2 5\nОшибка: Не удается открыть файл"))) << out.toStdString();
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("a.bin"))), StringToAnsi(u"Жук-2"));

    // A memory stream saved by JScript is the file's bytes; loading it back gives the same size.
    const QString js = QStringLiteral(
        "var s = TStringStream.Create('Ёж', 65001);\n"
        "s.SaveToFile(Dir + 'u.txt');\n"
        "var m = TMemoryStream.Create();\n"
        "m.LoadFromFile(Dir + 'u.txt');\n"
        "WriteLn(m.Size);\n");
    EXPECT_EQ(run(QStringLiteral("JScript"), js, dir.path()).toStdString(), "4\n");
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("u.txt"))), QByteArray("Ёж"));
}

TEST(TfsDBLibrary, TableFilesThroughDatasetsFieldsAndQueries)
{
    QTemporaryDir dir;
    // The script creates a DBF table, fills it and reads it through the dataset's members.
    const QString pascal = QStringLiteral(
        "var t: TDbf; q: TQuery; f: TField; n: Integer;\n"
        "begin\n"
        "  t := TDbf.Create(nil);\n"
        "  t.FilePath := Dir;\n"
        "  t.TableName := 'goods';\n"
        "  t.FieldDefs.Add('ID', ftInteger);\n"
        "  t.FieldDefs.Add('NAME', ftString, 20);\n"
        "  t.CreateTable;\n"
        "  t.Open;\n"
        "  t.AppendRecord([1, 'Мыло']);\n"
        "  t.Append;\n"
        "  t.FieldByName('ID').AsInteger := 2;\n"
        "  t['NAME'] := 'Соль';\n"
        "  t.Post;\n"
        "  t.AppendRecord([3, 'Сода']);\n"
        "  WriteLn(IntToStr(t.RecordCount) + ' ' + IntToStr(t.FieldCount) + ' ' + t.Fields[1].FieldName);\n"
        "  t.First;\n"
        "  while not t.Eof do begin Write(t.FieldByName('NAME').AsString + ';'); t.Next; end;\n"
        "  WriteLn('');\n"
        "  WriteLn(t.Locate('NAME', 'соль', [loCaseInsensitive]));\n"
        "  f := t.FieldByName('ID');\n"
        "  WriteLn(IntToStr(f.AsInteger) + ' ' + BoolToStr(f = t.Fields[0], True));\n"
        "  t.Close;\n"
        "  q := TQuery.Create(nil);\n"
        "  q.DatabaseName := Dir;\n"
        "  q.SQL.Text := 'delete from goods.dbf where ID = :ID';\n"
        "  q.ParamByName('id').AsInteger := 1;\n"
        "  q.ExecSQL;\n"
        "  WriteLn(IntToStr(q.RowsAffected) + ' ' + IntToStr(q.ParamCount) + ' ' + q.Params[0].Name);\n"
        "  q.SQL.Clear;\n"
        "  q.SQL.Add('select NAME from goods.dbf');\n"
        "  q.Open;\n"
        "  WriteLn(IntToStr(q.RecordCount) + ' ' + q.FieldValues['NAME']);\n"
        "  WriteLn(t.FieldByName('NOPE').AsString);\n"
        "end.");
    EXPECT_EQ(run(QStringLiteral("PascalScript"), pascal, dir.path()).toStdString(),
              "3 2 NAME\nМыло;Соль;Сода;\nTrue\n2 True\n1 1 ID\n2 Соль\nОшибка: Поле 'NOPE' не найдено");

    // What the script left is what C++ reads from the file.
    TDbf check;
    check.SetFilePath(dir.path());
    check.SetTableName(QStringLiteral("goods"));
    check.Open();
    ASSERT_EQ(check.RecordCount(), 2);
    EXPECT_EQ(check.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Соль"));
    check.Close();

    // JScript reaches the same members; the field's value written there is in the file.
    const QString js = QStringLiteral(
        "var t = TDbf.Create(null);\n"
        "t.FilePath = Dir; t.TableName = 'goods'; t.Open();\n"
        "t.Last(); t.Edit(); t.FieldByName('NAME').Value = 'Сахар'; t.Post();\n"
        "WriteLn(t.RecordCount + ' ' + t.FieldValues('NAME') + ' ' + t.Fields(0).AsInteger);\n"
        "t.Close();\n");
    EXPECT_EQ(run(QStringLiteral("JScript"), js, dir.path()).toStdString(), "2 Сахар 3\n");
    check.Open();
    check.Last();
    EXPECT_EQ(check.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Сахар"));
}

} // namespace

// The script object of a field that left its dataset stays (a script may hold it) and raises on
// use; the dataset's other fields still get their own objects.
TEST(TfsDBLibrary, FieldObjectsOutliveARemovedField)
{
    TClientDataSet ds;
    TField* a = ds.AddField(QStringLiteral("A"), ftInteger);
    TField* b = ds.AddField(QStringLiteral("B"), ftString, 10);
    QObject* gone = fsFieldObject(b);
    ds.RemoveField(b);
    QObject* objectA = fsFieldObject(a);
    EXPECT_EQ(a, &fsFieldOf(objectA));
    EXPECT_EQ(objectA, fsFieldObject(a));
    EXPECT_THROW(fsFieldOf(gone), Exception);
}
