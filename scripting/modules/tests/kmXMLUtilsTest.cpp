// The XML module from scripts: the finders on a loaded document, the document model (attribute
// order, options, lists and their counts, files in a code page), and the XSD check, whose verdicts
// must agree with xmllint's.
#include "scripting/modules/kmXMLUtils.h"

#include "core/kmStringUtilsCodePage.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"
#include "testkit/TestPeer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives UTF-8, so that results with Cyrillic text compare equal to the literals in this source and
// stay readable in a failure message.
std::string xmlText(const QString& text) { return text.toStdString(); }

// Runs the text with Dir and Doc declared; R afterwards, or the error text.
QString xmlRun(const char* Syntax, const QString& Text, const QString& Dir = QString(),
                  const QString& Doc = QString())
{
    // A new script object for every call, so variables and documents of one run cannot influence
    // the next.
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(Syntax);
    script.Lines = Text.split(u'\n');
    // Both variables are added before Compile because the test scripts use Dir and Doc without
    // declaring them. A script that needs neither leaves them empty. Passing the document as a
    // variable also spares the script text from quoting it.
    script.AddVariable(QStringLiteral("Dir"), QStringLiteral("string"), Dir);
    script.AddVariable(QStringLiteral("Doc"), QStringLiteral("string"), Doc);
    // The two failure kinds get different prefixes, compile: here and error: below, so a
    // comparison with the expected R fails with a text that says at which stage the script
    // stopped.
    if (!script.Compile())
        return QStringLiteral("compile: ") + script.GetErrorString();
    try {
        script.Execute();
    } catch (const std::exception& e) {
        return QStringLiteral("error: ") + ExceptionMessage(e);
    }
    // R is fetched by name after the run, so each script passed to this helper has to declare it
    // at the top level. The corpus rows further down use Result instead, since they do not run
    // through here.
    return script.GetVariable(QStringLiteral("R")).toString();
}

// Returns nothing because ASSERT_TRUE can only be used in a void function. A failed assertion
// leaves this helper alone; the calling test records the failure and continues.
void xmlWrite(const QString& Path, const QByteArray& Data)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The data may still sit in the file's buffer after this line. It reaches the disk when f is
    // destroyed on return, so the script and xmllint, started later, see the whole file.
    f.write(Data);
}

// The details are chosen for the tests below. The attributes stand out of alphabetical order,
// which shows whether order is kept; Item and item differ only in case, with another element
// between them; and of the two a elements only the second contains b, which shows whether a path
// search goes back to try a later sibling.
const char* XmlTestDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<root z="1" a="2" m="3">
  <Item n="1">first</Item>
  <other/>
  <item n="2">second</item>
  <a><x/></a>
  <a><b><c>deep</c></b></a>
</root>)";

// Finding the next element starts from the element found before and looks for the same name among
// its later siblings. From Item it passes over other and reaches item, whose value is second; from
// there nothing is left and the result is nil.
TEST(TCallMethodXML, FindersIgnoreCaseAndFollowPaths)
{
    // The path a;b;c uses the default separator, while a/x names its own as the third argument.
    // The first path is expected to give nil: the search enters the first a, finds only x there
    // and does not go on to the second a, which does hold b and c.
    const QString pascal = QStringLiteral(R"(
var R: string; X: TJclSimpleXML; E: TJclSimpleXMLElem;
begin
  X := TJclSimpleXML.Create;
  X.LoadFromString(Doc);
  E := FindFirstElem(X.Root, 'item');
  R := E.Properties.Value('n') + ';';
  E := FindNextElem(E);
  R := R + E.Value + ';';
  if FindNextElem(E) = nil then R := R + 'last;';
  if FindFirstElemByPath(X.Root, 'a;b;c') = nil then R := R + 'first a only;';
  R := R + FindFirstElemByPath(X.Root, 'a/x', '/').Name + ';';
  if FindFirstElem(nil, 'a') = nil then R := R + 'nil parent;';
  if FindFirstElemByPath(X.Root, '') = nil then R := R + 'empty path';
  X.Free;
end.)");
    // In order: attribute n of the first match, value of the second, no third match, the path that
    // stops at the first a, the path found with a slash, and two nil results for a nil parent and
    // for an empty path. Neither of the last two may raise.
    EXPECT_EQ("1;second;last;first a only;x;nil parent;empty path",
              xmlText(xmlRun("PascalScript", pascal, QString(), QString::fromUtf8(XmlTestDocument))));

    // The name is given in capitals here, so it matches neither spelling in the document exactly.
    // A missing element arrives in this dialect as null, and the comparison with it prints as
    // true.
    const QString js = QStringLiteral(R"(
var x = TJclSimpleXML.Create();
x.LoadFromString(Doc);
var e = FindFirstElem(x.Root, 'ITEM');
var R = e.Value + ';' + FindNextElem(e).Properties.IntValue('n') + ';' + (FindNextElem(FindNextElem(e)) == null);
x.Free();)");
    EXPECT_EQ("first;2;true", xmlText(xmlRun("JScript", js, QString(), QString::fromUtf8(XmlTestDocument))));
}

// One script goes through reading, options, editing and default values, because the edits need a
// loaded document and their effect shows best in the saved text. The steps depend on each other: a
// changed edit alters the text that is expected at the end.
TEST(TCallMethodXML, DocumentModelKeepsOrderAndCounts)
{
    // The ten options are set and read back as a whole set first, then replaced by the single one
    // that drops the prolog. That second assignment matters for the expected text: without
    // automatic indenting the document is saved on one line. The element new is appended last and
    // then moved from index Count - 1 to 0, so Move is checked together with the append.
    const QString pascal = QStringLiteral(R"(
var R: string; X: TJclSimpleXML; Root, E: TJclSimpleXMLElem; Opts: TJclSimpleXMLOptions; T: string;
begin
  X := TJclSimpleXML.Create;
  X.LoadFromString(Doc);
  Root := X.Root;
  R := IntToStr(Root.Items.Count) + ',' + IntToStr(Root.Items.NamedElems['a'].Count) + ',' +
       IntToStr(Root.Properties.Count) + ',' + Root.Properties.Item[0].Name + Root.Properties.Item[2].Name + ';';
  if X.XMLData = X.SaveToString then R := R + 'same;';
  Opts := [sxoAutoCreate, sxoAutoIndent, sxoAutoEncodeValue, sxoAutoEncodeEntity, sxoDoNotSaveProlog,
           sxoTrimPrecedingTextWhitespace, sxoTrimFollowingTextWhitespace, sxoKeepWhitespace, sxoDoNotSaveBOM,
           sxoCaseSensitive];
  X.Options := Opts;
  if X.Options = Opts then R := R + 'options;';
  X.Options := [sxoDoNotSaveProlog];
  E := Root.Items.Add_Str('new', 'a<b');
  E.Properties.Add_int('k', 5);
  E.Properties.Insert(0, 'first', 'x');
  Root.Items.Move(Root.Items.Count - 1, 0);
  Root.Items.Delete_name('other');
  Root.Items.NamedElems['a'].Delete(0);
  Root.Properties.Delete_name('a');
  R := R + X.SaveToString + ';';
  X.XMLData := '<r><v>12</v><w>x</w></r>';
  R := R + IntToStr(X.Root.Items.IntValue('v', 0)) + ',' + IntToStr(X.Root.Items.IntValue('w')) + ',' +
       IntToStr(X.Root.Items.IntValue('none', 7)) + ',' + X.Root.Items.ItemNamed['w'].Value + ',' +
       IntToStr(X.Root.Items.IndexOf('w')) + ',' + IntToStr(X.Root.GetChildIndex(X.Root.Items[1]));
  X.Free;
end.)");
    // The root has 5 children, as the line breaks between them are not counted, and 2 of them are
    // named a. After the edits new stands first, with its attribute first inserted before k, other
    // and the earlier a are gone, and the root keeps z and m in their order. In the last group v
    // gives 12, w holds x and falls back to -1, and the absent name returns the 7 passed as its
    // default.
    EXPECT_EQ("5,2,3,zm;same;options;"
              "<root z=\"1\" m=\"3\"><new first=\"x\" k=\"5\">a&lt;b</new><Item n=\"1\">first</Item>"
              "<item n=\"2\">second</item><a><b><c>deep</c></b></a></root>;12,-1,7,x,1,1",
              xmlText(xmlRun("PascalScript", pascal, QString(), QString::fromUtf8(XmlTestDocument))));
}

// A document written in windows-1251 by the script is read back by the script and by xmllint.
TEST(TCallMethodXML, FilesInTheirDeclaredEncoding)
{
    QTemporaryDir dir;
    // The ampersand in the element and the quotation marks in the attribute both need escaping in
    // the file and have to come back unchanged. The encoding is set on the prolog before saving;
    // the second document is not told about it, so it has to take it from the file.
    const QString pascal = QStringLiteral(R"(
var R: string; X, Y: TJclSimpleXML;
begin
  X := TJclSimpleXML.Create;
  X.Root.Name := 'док';
  X.Prolog.Encoding := 'windows-1251';
  X.Root.Items.Add_Str('строка', 'привет & пока');
  X.Root.Properties.Add('атр', '"1"');
  X.SaveToFile(Dir + '/cp.xml');
  Y := TJclSimpleXML.Create;
  Y.LoadFromFile(Dir + '/cp.xml');
  R := Y.Root.Name + ':' + Y.Root.Items.Value('строка') + ':' + Y.Root.Properties.Value('атр') + ':' +
       IntToStr(Y.CodePage);
  X.Free;
  Y.Free;
end.)");
    // The 1251 at the end is the code page the second document found by loading, which shows that
    // the declaration was written and understood.
    EXPECT_EQ("док:привет & пока:\"1\":1251", xmlText(xmlRun("PascalScript", pascal, dir.path())));
    QFile f(dir.filePath(QStringLiteral("cp.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Reading back with the same module could not reveal an error that its writer and reader
    // share. So the raw bytes are searched for the word as StringToAnsi encodes it, and on failure
    // the whole file is printed.
    EXPECT_TRUE(bytes.contains(StringToAnsi(u"привет"))) << bytes.toStdString();
    QProcess lint;
    // With this option xmllint parses the file without printing it, so only errors are written and
    // the exit code carries the verdict.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), f.fileName()});
    // Also fails when xmllint cannot be started, so this test needs the tool installed; unlike the
    // QR decoder test it does not skip.
    ASSERT_TRUE(lint.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(0, lint.exitCode()) << lint.readAllStandardError().toStdString();
}

// The expected verdicts are not written down anywhere: xmllint judges the same files and the
// module has to agree. A case can therefore be added with its text alone.
TEST(TCallMethodXML, XsdVerdictsAgreeWithXmllint)
{
    QTemporaryDir dir;
    const QString xsd = dir.filePath(QStringLiteral("order.xsd"));
    // Requires the attribute id and one or more qty elements, each a whole number above zero, and
    // permits nothing else inside order.
    xmlWrite(xsd, R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="order">
    <xs:complexType>
      <xs:sequence><xs:element name="qty" type="xs:positiveInteger" maxOccurs="unbounded"/></xs:sequence>
      <xs:attribute name="id" type="xs:string" use="required"/>
    </xs:complexType>
  </xs:element>
</xs:schema>)");
    // Each invalid document breaks one thing: -2 is no positive integer, id is left out, price is
    // not declared, and in the last one qty is never closed, so it fails as XML before the schema
    // matters.
    const struct { const char* name; const char* xml; } cases[] = {
        {"valid", R"(<order id="1"><qty>2</qty><qty>5</qty></order>)"},
        {"bad value", R"(<order id="1"><qty>-2</qty></order>)"},
        {"missing attribute", R"(<order><qty>2</qty></order>)"},
        {"unknown element", R"(<order id="1"><qty>2</qty><price/></order>)"},
        {"malformed", R"(<order id="1"><qty>2</order>)"},
    };
    for (const auto& c : cases) {
        // The case name becomes the file name with spaces replaced, so bad value is written to
        // bad_value.xml. Names must stay distinct, or a later case would overwrite an earlier
        // file.
        const QString xml = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".xml"));
        xmlWrite(xml, c.xml);
        // Only the file name is put into the script text; the folder comes in through the Dir
        // variable. An empty R means that the document is valid.
        const QString verdict = xmlRun("PascalScript",
                                          QStringLiteral("var R: string; begin R := ValidateXMLFileWithXSD(Dir + '/%1', Dir + "
                                                         "'/order.xsd'); end.")
                                              .arg(QFileInfo(xml).fileName()),
                                          dir.path());
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, xml});
        ASSERT_TRUE(lint.waitForFinished(TestPeerWaitMs));
        // Compares yes with yes, not code with code: xmllint uses different exit codes for a
        // malformed file and for one that breaks the schema, and here both simply mean not valid.
        EXPECT_EQ(lint.exitCode() == 0, verdict.isEmpty()) << c.name << ": " << xmlText(verdict);
        // The same prefix is expected for a document that breaks the schema and for one that
        // cannot be parsed at all.
        if (!verdict.isEmpty())
            EXPECT_TRUE(verdict.startsWith(QStringLiteral("Ошибка загрузки XML: "))) << c.name << ": " << xmlText(verdict);
    }
    // Uses valid.xml, left in the folder by the first case, so the missing schema is the only
    // thing that can go wrong and the message has to name XSD, not XML.
    const QString noXsd = xmlRun("JScript", QStringLiteral("var R = ValidateXMLFileWithXSD(Dir + '/valid.xml', Dir + "
                                                              "'/none.xsd');"),
                                    dir.path());
    EXPECT_TRUE(noXsd.startsWith(QStringLiteral("Ошибка загрузки XSD: "))) << xmlText(noXsd);
}

// Two kinds of stream are covered: whole documents and binary values through a memory stream, then
// text read and written by characters on top of such a stream.
TEST(TCallMethodXML, StreamsAndCharacterStreams)
{
    // A memory stream continues from its current position, so each change from writing to reading
    // needs Position set back to 0; without it the loading would start at the end of the data.
    // Clear comes before each reuse so that no bytes of the earlier content remain.
    const QString pascal = QStringLiteral(R"(
var R, B: string; C: Char; X, Y: TJclSimpleXML; M, Bin: TMemoryStream; S: TJclStringStream; E: TJclSimpleXMLElem;
begin
  X := TJclSimpleXML.Create;
  X.LoadFromString('<r><v>ф</v></r>');
  Bin := TMemoryStream.Create;
  Bin.Write('AB', 2);
  Bin.Position := 0;
  X.Root.Items.Add_Stream('bin', Bin);
  M := TMemoryStream.Create;
  X.SaveToStream(M, seUTF8);
  M.Position := 0;
  Y := TJclSimpleXML.Create;
  Y.LoadFromStream(M);
  R := Y.Root.Items.Value('v') + Y.Root.Items.Value('bin') + ';';
  Bin.Clear;
  Y.Root.Items.BinaryValue('bin', Bin);
  R := R + IntToStr(Bin.Size) + ';';

  M.Clear;
  S := TJclStringStream.Create(M);
  R := R + IntToStr(S.WriteBOM) + IntToStr(S.WriteString('xабвy', 2, 3)) + BoolToStr(S.WriteChar('!'), True) + ';';
  M.Position := 0;
  S.Free;
  S := TJclStringStream.Create(M, True);
  R := R + IntToStr(S.SkipBOM) + ';';
  B := '....';
  R := R + IntToStr(S.ReadString(B, 2, 2)) + B + ';';
  if S.PeekChar(C) then R := R + C + IntToStr(S.Position);
  if S.ReadChar(C) and S.ReadChar(C) then R := R + C;
  if not S.ReadChar(C) then R := R + ';end;';
  R := R + IntToStr(S.Seek(1, soBeginning));
  S.Free;
  X.Free;
  Y.Free;
end.)");
    // The bytes AB are stored as hexadecimal text, 4142, and come back as 2 bytes. WriteBOM
    // reports 3 bytes, WriteString 3 characters taken from the second on, and SkipBOM 3 again.
    // ReadString fills two characters from position 2 of the buffer, so four dots become .аб. and
    // the rest stays. Peeking then shows в with the position still at 2, which counts characters
    // and not the bytes of the BOM or the letters. Two reads end on the exclamation mark, and the
    // next one reports the end.
    EXPECT_EQ("ф4142;2;33True;3;2.аб.;в2!;end;1", xmlText(xmlRun("PascalScript", pascal)));
}

// The raised errors come back as the text xmlRun returns. Here R stays unset, as each script stops
// at its faulty statement.
TEST(TCallMethodXML, UnknownMembersAndBadTextRaise)
{
    // In the first text b is still open when a closes. In the second the root has no children, so
    // index 3 lies outside the list and must raise instead of returning nil.
    const struct { const char* name; const char* text; const char* error; } cases[] = {
        {"malformed", "var R: string; X: TJclSimpleXML; begin X := TJclSimpleXML.Create; X.LoadFromString('<a><b></a>'); end.",
         "Ошибка разбора XML"},
        {"bad index", "var R: string; X: TJclSimpleXML; begin X := TJclSimpleXML.Create; X.LoadFromString('<a/>'); "
                      "R := X.Root.Items[3].Name; end.",
         "вне диапазона"},
    };
    // Looks for a fragment only, so the position or the index that a message may add around it is
    // left open.
    for (const auto& c : cases)
        EXPECT_TRUE(xmlRun("PascalScript", QString::fromUtf8(c.text)).contains(QString::fromUtf8(c.error))) << c.name;
}

// Both texts perform the same steps and must build one identical string, so they have to be
// changed together. The dialects differ in form: JScript sets Options as the number 16 where
// Pascal writes the set, reaches indexed properties by a call such as N.Item(1), and receives
// output parameters in the value field of an object. Where two numbers meet it adds an empty
// string between them, as 7 and 4 would otherwise be summed to 11 instead of joined as 74.
const CorpusRow XmlRows[] = {
    {"document model, character streams and finders", R"XML(var Result, B: string; Ch: Char; X, Y: TJclSimpleXML; R, E, F, E2: TJclSimpleXMLElem; L: TJclSimpleXMLElems;
  N: TJclSimpleXMLNamedElems; P: TJclSimpleXMLProps; Q: TJclSimpleXMLProp; D: TJclSimpleData; M: TMemoryStream;
  S: TJclStringStream; Pr: TJclSimpleXMLElemsProlog; I: TJclSimpleItem; XD: TJclSimpleXMLData;
  EC: TJclSimpleXMLElemComment; ET: TJclSimpleXMLElemDocType; EP: TJclSimpleXMLElemProcessingInstruction;
  ES: TJclSimpleXMLElemSheet; EM: TJclSimpleXMLElemMSOApplication; EK: TJclSimpleXMLElemClassic;
begin
  X := TJclSimpleXML.Create;
  X.Options := [sxoDoNotSaveProlog];
  X.IndentString := ' ';
  X.BaseIndentString := '';
  X.LoadFromString('<r a="1"><i>1</i><i>2</i><j/></r>');
  R := X.Root;
  L := R.Items;
  N := L.NamedElems['i'];
  Result := IntToStr(N.Count) + N.Item[1].Value + IntToStr(N.Elems.Count) + ';';
  N.Add_str('3');
  N.Add_int(4);
  N.Add_bool(True);
  N.Add;
  E := N.AddFirst;
  N.AddComment('c');
  N.AddCData('d');
  N.AddText('t');
  Result := Result + IntToStr(N.Count) + IntToStr(N.IndexOf('4')) + IntToStr(N.IndexOf_XML(E)) + ';';
  N.Move(0, 1);
  N.Delete(1);
  N.Clear;
  Result := Result + IntToStr(L.Count) + R.Value + ';';
  E := L.Add('e');
  L.Add_Str('s', 'v');
  L.Add_Int('n', 5);
  L.Add_Bool('b', False);
  M := TMemoryStream.Create;
  M.Write('AB', 2);
  M.Position := 0;
  L.Add_Stream('h', M);
  F := L.AddFirst('first');
  L.Insert('ins', 1);
  Y := TJclSimpleXML.Create;
  Y.LoadFromString('<o><z/></o>');
  L.Add_XML(Y.Root.Items[0]);
  L.AddFirst_XML(Y.Root);
  E2 := TJclSimpleXMLElem.Create(X);
  E2.Name := 'un';
  L.Insert_XML(E2, 2);
  L.AddComment('x', 'cm');
  L.AddCData('x', 'cd');
  L.AddText('x', 'tx');
  Result := Result + IntToStr(L.IntValue('n')) + BoolToStr(L.BoolValue('b'), True) + L.Value('s') +
    IntToStr(Round(L.FloatValue('n'))) + IntToStr(L.IndexOf('first')) + IntToStr(L.IndexOf_XML(F)) + ';';
  L.Move(0, 1);
  L.Delete(0);
  L.Delete_name('ins');
  L.Remove(E);
  L.Sort;
  M.Clear;
  L.BinaryValue('h', M);
  Result := Result + IntToStr(M.Size) + ';';
  P := R.Properties;
  P.Add('p1', 'v1');
  P.Add_int('p2', 2);
  P.Add_bool('p3', True);
  P.Insert(0, 'p0', 'x');
  P.Insert_int(0, 'pi', 7);
  P.Insert_bool(0, 'pb', False);
  Result := Result + IntToStr(P.Count) + P.Item[0].Name + P.ItemNamed['p1'].Value + P.Value('a') +
    IntToStr(P.IntValue('p2')) + BoolToStr(P.BoolValue('p3'), True) + IntToStr(Round(P.FloatValue('pi'))) + ';';
  P.SortProperties(['a', 'p1']);
  P.Delete(0);
  P.Delete_name('p1');
  Q := TJclSimpleXMLProp.Create(R, 'q', 'w');
  Result := Result + IntToStr(P.Count) + Q.Value + Q.Parent.Name + BoolToStr(Q.SimpleXML = X, True) +
    BoolToStr(P.Parent = R, True) + ';';
  D := TJclSimpleData.Create('dn', '12');
  Result := Result + D.Name + IntToStr(D.IntValue) + BoolToStr(D.BoolValue, True);
  D.Value := '1.5';
  Result := Result + IntToStr(Round(D.FloatValue * 10)) + ';';
  D.IntValue := 3;
  D.BoolValue := True;
  D.FloatValue := 2;
  XD := R;
  Result := Result + XD.FullName + XD.NameSpace + ';';
  R.NameSpace := 'ns';
  Result := Result + R.FullName + ';';
  R.NameSpace := '';
  I := R;
  I.Name := 'root';
  Result := Result + R.Name + IntToStr(R.ChildsCount) + IntToStr(R.ItemCount) + IntToStr(R.PropertyCount) +
    BoolToStr(R.HasItems and R.HasProperties, True) + IntToStr(R.Items.Count - R.Properties.Count) + ';';
  E := L.ItemNamed['n'];
  Result := Result + IntToStr(R.GetChildIndex(E)) + IntToStr(R.GetNamedIndex(E)) + BoolToStr(E.Parent = R, True) +
    BoolToStr(L.Parent = R, True) + BoolToStr(E.SimpleXML = X, True) + ';';
  E.Clear;
  F := L.ItemNamed['z'];
  F.Assign(L.ItemNamed['j']);
  F.LoadFromString('<k a="1">t</k>');
  M.Clear;
  F.GetBinaryValue(M);
  Result := Result + F.SaveToString + IntToStr(M.Size) + ';';
  Pr := X.Prolog;
  EC := Pr.AddComment('pc');
  ET := Pr.AddDocType('r');
  ES := Pr.AddStyleSheet('text/xsl', 's.xsl');
  EM := Pr.AddMSOApplication('Excel.Sheet');
  Pr.Encoding := 'windows-1251';
  Pr.Standalone := True;
  Pr.Version := '1.1';
  Result := Result + IntToStr(Pr.Count) + Pr.Encoding + BoolToStr(Pr.Standalone, True) + Pr.Version +
    BoolToStr(Pr.SimpleXML = X, True) + ';';
  Pr.Clear;
  X.Prolog := TJclSimpleXMLElemsProlog.Create(X);
  X.Options := [];
  M.Clear;
  X.SaveToStream(M, seUTF8);
  try
    X.LoadFromFile('/nonexistent/x.xml');
  except
    Result := Result + 'nofile;';
  end;
  try
    X.SaveToFile('/nonexistent/folder/x.xml');
  except
    Result := Result + 'nosave;';
  end;
  try
    X.LoadFromResourceName(0, 'NONE');
  except
    Result := Result + 'nores;';
  end;
  M.Position := 0;
  Y.LoadFromStream(M);
  Result := Result + Y.Root.Name + IntToStr(Y.CodePage) + ';';
  Y.XMLData := '<a><b/></a>';
  Result := Result + BoolToStr(Pos('windows-1251', Y.SaveToStringEncoding(seAnsi)) > 0, True) +
    BoolToStr(Pos('<b/>', Y.XMLData) > 0, True) + ';';
  M.Clear;
  S := TJclStringStream.Create(M);
  S.BufferSize := 10;
  S.WriteBOM;
  Y.SaveToStringStream(S);
  Y.Root.SaveToStringStream(S, '');
  Y.Root.Items.SaveToStringStream(S, '');
  Y.Root.Properties.SaveToStringStream(S);
  Y.Prolog.SaveToStringStream(S);
  S.Flush;
  Result := Result + IntToStr(S.BufferSize) + BoolToStr(S.OwnStream, True) + BoolToStr(S.Stream = M, True) +
    IntToStr(S.PeekPosition - S.Position) + ';';
  S.Free;
  M.Position := 0;
  S := TJclStringStream.Create(M);
  S.SkipBOM;
  S.Seek(0, soBeginning);
  B := '';
  S.ReadString(B, 1, 5);
  S.PeekChar(Ch);
  S.ReadChar(Ch);
  S.WriteChar('x');
  S.WriteString('abc', 1, 3);
  Result := Result + B + Ch + ';';
  S.Free;
  M.Clear;
  S := TJclStringStream.Create(M);
  S.WriteString('<q><w/></q>', 1, 11);
  S.Free;
  M.Position := 0;
  S := TJclStringStream.Create(M);
  Y.LoadFromStringStream(S);
  S.Free;
  M.Clear;
  S := TJclStringStream.Create(M);
  S.WriteString('<u/><v/>', 1, 8);
  S.Free;
  M.Position := 0;
  S := TJclStringStream.Create(M);
  Y.Root.Items.LoadFromStringStream(S);
  S.Free;
  M.Clear;
  S := TJclStringStream.Create(M);
  S.WriteString('k="1"', 1, 5);
  S.Free;
  M.Position := 0;
  S := TJclStringStream.Create(M);
  Y.Root.Properties.LoadFromStringStream(S);
  S.Free;
  M.Clear;
  S := TJclStringStream.Create(M);
  S.WriteString('<x1/>', 1, 5);
  S.Free;
  M.Position := 0;
  S := TJclStringStream.Create(M);
  EK := TJclSimpleXMLElemClassic(Y.Root.Items[0]);
  EK.LoadFromStringStream(S);
  S.Free;
  M.Clear;
  S := TJclStringStream.Create(M);
  S.WriteString('<!--c-->', 1, 8);
  S.Free;
  M.Position := 0;
  S := TJclStringStream.Create(M, True);
  Y.Prolog.LoadFromStringStream(S);
  S.Free;
  Result := Result + Y.Root.Name + IntToStr(Y.Root.Items.Count) + Y.Root.Properties.Value('k') +
    Y.Root.Items[0].Name + IntToStr(Y.Prolog.Count) + ';';
  if FindNextElem(FindFirstElem(Y.Root, 'V')) = nil then
    Result := Result + FindFirstElem(Y.Root, 'V').Name + FindFirstElemByPath(Y.Root, 'u').Name +
      Copy(ValidateXMLFileWithXSD('/nonexistent.xml', '/nonexistent.xsd'), 1, 20);
  X.Free;
  Y.Free;
end.
)XML",
     R"XML(var X = TJclSimpleXML.Create();
X.Options = 16;
X.IndentString = ' ';
X.BaseIndentString = '';
X.LoadFromString('<r a="1"><i>1</i><i>2</i><j/></r>');
var R = X.Root;
var L = R.Items;
var N = L.NamedElems('i');
var Result = N.Count + N.Item(1).Value + N.Elems.Count + ';';
N.Add_str('3');
N.Add_int(4);
N.Add_bool(true);
N.Add();
var E = N.AddFirst();
N.AddComment('c');
N.AddCData('d');
N.AddText('t');
Result += N.Count + '' + N.IndexOf('4') + N.IndexOf_XML(E) + ';';
N.Move(0, 1);
N.Delete(1);
N.Clear();
Result += L.Count + R.Value + ';';
E = L.Add('e');
L.Add_Str('s', 'v');
L.Add_Int('n', 5);
L.Add_Bool('b', false);
var M = TMemoryStream.Create();
M.Write('AB', 2);
M.Position = 0;
L.Add_Stream('h', M);
var F = L.AddFirst('first');
L.Insert('ins', 1);
var Y = TJclSimpleXML.Create();
Y.LoadFromString('<o><z/></o>');
L.Add_XML(Y.Root.Items.Item(0));
L.AddFirst_XML(Y.Root);
var E2 = TJclSimpleXMLElem.Create(X);
E2.Name = 'un';
L.Insert_XML(E2, 2);
L.AddComment('x', 'cm');
L.AddCData('x', 'cd');
L.AddText('x', 'tx');
Result += L.IntValue('n') + (L.BoolValue('b') ? 'True' : 'False') + L.Value('s') + Math.round(L.FloatValue('n')) +
  L.IndexOf('first') + L.IndexOf_XML(F) + ';';
L.Move(0, 1);
L.Delete(0);
L.Delete_name('ins');
L.Remove(E);
L.Sort();
M.Clear();
L.BinaryValue('h', M);
Result += M.Size + ';';
var P = R.Properties;
P.Add('p1', 'v1');
P.Add_int('p2', 2);
P.Add_bool('p3', true);
P.Insert(0, 'p0', 'x');
P.Insert_int(0, 'pi', 7);
P.Insert_bool(0, 'pb', false);
Result += P.Count + P.Item(0).Name + P.ItemNamed('p1').Value + P.Value('a') + P.IntValue('p2') +
  (P.BoolValue('p3') ? 'True' : 'False') + Math.round(P.FloatValue('pi')) + ';';
P.SortProperties(['a', 'p1']);
P.Delete(0);
P.Delete_name('p1');
var Q = TJclSimpleXMLProp.Create(R, 'q', 'w');
Result += P.Count + Q.Value + Q.Parent.Name + (Q.SimpleXML == X ? 'True' : 'False') + (P.Parent == R ? 'True' : 'False') + ';';
var D = TJclSimpleData.Create('dn', '12');
Result += D.Name + D.IntValue + (D.BoolValue ? 'True' : 'False');
D.Value = '1.5';
Result += Math.round(D.FloatValue * 10) + ';';
D.IntValue = 3;
D.BoolValue = true;
D.FloatValue = 2;
Result += R.FullName() + R.NameSpace + ';';
R.NameSpace = 'ns';
Result += R.FullName() + ';';
R.NameSpace = '';
R.Name = 'root';
Result += R.Name + R.ChildsCount + R.ItemCount + R.PropertyCount + (R.HasItems && R.HasProperties ? 'True' : 'False') +
  (R.Items.Count - R.Properties.Count) + ';';
E = L.ItemNamed('n');
Result += R.GetChildIndex(E) + '' + R.GetNamedIndex(E) + (E.Parent == R ? 'True' : 'False') +
  (L.Parent == R ? 'True' : 'False') + (E.SimpleXML == X ? 'True' : 'False') + ';';
E.Clear();
F = L.ItemNamed('z');
F.Assign(L.ItemNamed('j'));
F.LoadFromString('<k a="1">t</k>');
M.Clear();
F.GetBinaryValue(M);
Result += F.SaveToString() + M.Size + ';';
var Pr = X.Prolog;
Pr.AddComment('pc');
Pr.AddDocType('r');
Pr.AddStyleSheet('text/xsl', 's.xsl');
Pr.AddMSOApplication('Excel.Sheet');
Pr.Encoding = 'windows-1251';
Pr.Standalone = true;
Pr.Version = '1.1';
Result += Pr.Count + Pr.Encoding + (Pr.Standalone ? 'True' : 'False') + Pr.Version + (Pr.SimpleXML == X ? 'True' : 'False') + ';';
Pr.Clear();
X.Prolog = TJclSimpleXMLElemsProlog.Create(X);
X.Options = 0;
M.Clear();
X.SaveToStream(M, seUTF8);
try { X.LoadFromFile('/nonexistent/x.xml'); } catch (e) { Result += 'nofile;'; }
try { X.SaveToFile('/nonexistent/folder/x.xml'); } catch (e) { Result += 'nosave;'; }
try { X.LoadFromResourceName(0, 'NONE'); } catch (e) { Result += 'nores;'; }
M.Position = 0;
Y.LoadFromStream(M);
Result += Y.Root.Name + Y.CodePage + ';';
Y.XMLData = '<a><b/></a>';
Result += (Y.SaveToStringEncoding(seAnsi).indexOf('windows-1251') >= 0 ? 'True' : 'False') +
  (Y.XMLData.indexOf('<b/>') >= 0 ? 'True' : 'False') + ';';
M.Clear();
var S = TJclStringStream.Create(M);
S.BufferSize = 10;
S.WriteBOM();
Y.SaveToStringStream(S);
Y.Root.SaveToStringStream(S, '');
Y.Root.Items.SaveToStringStream(S, '');
Y.Root.Properties.SaveToStringStream(S);
Y.Prolog.SaveToStringStream(S);
S.Flush();
Result += S.BufferSize + (S.OwnStream ? 'True' : 'False') + (S.Stream == M ? 'True' : 'False') + (S.PeekPosition - S.Position) + ';';
S.Free();
M.Position = 0;
S = TJclStringStream.Create(M);
S.SkipBOM();
S.Seek(0, soBeginning);
var B = { value: '' };
S.ReadString(B, 1, 5);
var Ch = { value: '' };
S.PeekChar(Ch);
S.ReadChar(Ch);
S.WriteChar('x');
S.WriteString('abc', 1, 3);
Result += B.value + Ch.value + ';';
S.Free();
function load(text, target) {
  M.Clear();
  var W = TJclStringStream.Create(M);
  W.WriteString(text, 1, text.length);
  W.Free();
  M.Position = 0;
  var T = TJclStringStream.Create(M);
  target.LoadFromStringStream(T);
  T.Free();
}
load('<q><w/></q>', Y);
load('<u/><v/>', Y.Root.Items);
load('k="1"', Y.Root.Properties);
load('<x1/>', Y.Root.Items.Item(0));
load('<!--c-->', Y.Prolog);
Result += Y.Root.Name + Y.Root.Items.Count + Y.Root.Properties.Value('k') + Y.Root.Items.Item(0).Name + Y.Prolog.Count + ';';
if (FindNextElem(FindFirstElem(Y.Root, 'V')) == null)
  Result += FindFirstElem(Y.Root, 'V').Name + FindFirstElemByPath(Y.Root, 'u').Name +
    ValidateXMLFileWithXSD('/nonexistent.xml', '/nonexistent.xsd').substring(0, 20);
X.Free();
Y.Free();
)XML",
     "223;740;3t;5Falsev511;2;7pbv112True7;5wrTrueTrue;dn12True15;r;ns:r;root12125True7;70TrueTrueTrue;"
     "<k a=\"1\">t</k>0;4windows-1251True1.0True;nofile;nosave;nores;root65001;TrueTrue;10FalseTrue0;<?xml ;q31x11;"
     "vuОшибка загрузки XSD:"},
};

// How to read the start of the expected text: 223 is two elements named i, the second with value
// 2, in a list of three. In 740 the five additions make seven, the comment, CDATA and text not
// counted; the value 4 is at index 4 and the element added first at 0. In 7pbv112True7 seven
// attributes begin with pb, because three inserts at index 0 leave the last one in front. Two
// deletions then give 5, and the separately created q does not raise that count.
TEST(TCallMethodXML, CorpusReachesEveryDeclaration)
{
    // Near the end, q31x11 is the root q with three children, since loading u and v into the list
    // keeps w. Then comes k with value 1, the first child turned into x1 by loading over it, and
    // one comment in the prolog. The closing message names XSD although both files are missing, so
    // the schema is loaded first; it is cut to 20 characters, which ends it at the colon.
    CheckCorpus(XmlRows);
    // Comparing with an empty list makes a failure show which declared names no row uses. Adding a
    // member to the module therefore means using it in XmlRows too.
    EXPECT_EQ(QStringList(), CorpusUnreached(CorpusDeclaredNames(QStringLiteral("TCallMethodXML")), XmlRows));
}

} // namespace
