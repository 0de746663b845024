// The XML module from scripts: the finders on a loaded document, the document model (attribute
// order, options, lists and their counts, files in a code page), and the XSD check, whose verdicts
// must agree with xmllint's.
#include "scripting/modules/kmXMLUtils.h"

#include "core/kmStringUtilsCodePage.h"
#include "scripting/FastScriptUnit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string xmlText(const QString& text) { return text.toStdString(); }

// Runs the text with Dir and Doc declared; R afterwards, or the error text.
QString xmlRun(const char* Syntax, const QString& Text, const QString& Dir = QString(),
                  const QString& Doc = QString())
{
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(Syntax);
    script.Lines = Text.split(u'\n');
    script.AddVariable(QStringLiteral("Dir"), QStringLiteral("string"), Dir);
    script.AddVariable(QStringLiteral("Doc"), QStringLiteral("string"), Doc);
    if (!script.Compile())
        return QStringLiteral("compile: ") + script.GetErrorString();
    try {
        script.Execute();
    } catch (const std::exception& e) {
        return QStringLiteral("error: ") + ExceptionMessage(e);
    }
    return script.GetVariable(QStringLiteral("R")).toString();
}

void xmlWrite(const QString& Path, const QByteArray& Data)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

const char* Document = R"(<?xml version="1.0" encoding="UTF-8"?>
<root z="1" a="2" m="3">
  <Item n="1">first</Item>
  <other/>
  <item n="2">second</item>
  <a><x/></a>
  <a><b><c>deep</c></b></a>
</root>)";

TEST(TCallMethodXML, FindersIgnoreCaseAndFollowPaths)
{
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
    EXPECT_EQ("1;second;last;first a only;x;nil parent;empty path",
              xmlText(xmlRun("PascalScript", pascal, QString(), QString::fromUtf8(Document))));

    const QString js = QStringLiteral(R"(
var x = TJclSimpleXML.Create();
x.LoadFromString(Doc);
var e = FindFirstElem(x.Root, 'ITEM');
var R = e.Value + ';' + FindNextElem(e).Properties.IntValue('n') + ';' + (FindNextElem(FindNextElem(e)) == null);
x.Free();)");
    EXPECT_EQ("first;2;true", xmlText(xmlRun("JScript", js, QString(), QString::fromUtf8(Document))));
}

TEST(TCallMethodXML, DocumentModelKeepsOrderAndCounts)
{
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
    EXPECT_EQ("5,2,3,zm;same;options;"
              "<root z=\"1\" m=\"3\"><new first=\"x\" k=\"5\">a&lt;b</new><Item n=\"1\">first</Item>"
              "<item n=\"2\">second</item><a><b><c>deep</c></b></a></root>;12,-1,7,x,1,1",
              xmlText(xmlRun("PascalScript", pascal, QString(), QString::fromUtf8(Document))));
}

// A document written in windows-1251 by the script is read back by the script and by xmllint.
TEST(TCallMethodXML, FilesInTheirDeclaredEncoding)
{
    QTemporaryDir dir;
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
    EXPECT_EQ("док:привет & пока:\"1\":1251", xmlText(xmlRun("PascalScript", pascal, dir.path())));
    QFile f(dir.filePath(QStringLiteral("cp.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(StringToAnsi(u"привет"))) << bytes.toStdString();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), f.fileName()});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(0, lint.exitCode()) << lint.readAllStandardError().toStdString();
}

TEST(TCallMethodXML, XsdVerdictsAgreeWithXmllint)
{
    QTemporaryDir dir;
    const QString xsd = dir.filePath(QStringLiteral("order.xsd"));
    xmlWrite(xsd, R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="order">
    <xs:complexType>
      <xs:sequence><xs:element name="qty" type="xs:positiveInteger" maxOccurs="unbounded"/></xs:sequence>
      <xs:attribute name="id" type="xs:string" use="required"/>
    </xs:complexType>
  </xs:element>
</xs:schema>)");
    const struct { const char* name; const char* xml; } cases[] = {
        {"valid", R"(<order id="1"><qty>2</qty><qty>5</qty></order>)"},
        {"bad value", R"(<order id="1"><qty>-2</qty></order>)"},
        {"missing attribute", R"(<order><qty>2</qty></order>)"},
        {"unknown element", R"(<order id="1"><qty>2</qty><price/></order>)"},
        {"malformed", R"(<order id="1"><qty>2</order>)"},
    };
    for (const auto& c : cases) {
        const QString xml = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".xml"));
        xmlWrite(xml, c.xml);
        const QString verdict = xmlRun("PascalScript",
                                          QStringLiteral("var R: string; begin R := ValidateXMLFileWithXSD(Dir + '/%1', Dir + "
                                                         "'/order.xsd'); end.")
                                              .arg(QFileInfo(xml).fileName()),
                                          dir.path());
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, xml});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode() == 0, verdict.isEmpty()) << c.name << ": " << xmlText(verdict);
        if (!verdict.isEmpty())
            EXPECT_TRUE(verdict.startsWith(QStringLiteral("Ошибка загрузки XML: "))) << c.name << ": " << xmlText(verdict);
    }
    const QString noXsd = xmlRun("JScript", QStringLiteral("var R = ValidateXMLFileWithXSD(Dir + '/valid.xml', Dir + "
                                                              "'/none.xsd');"),
                                    dir.path());
    EXPECT_TRUE(noXsd.startsWith(QStringLiteral("Ошибка загрузки XSD: "))) << xmlText(noXsd);
}

TEST(TCallMethodXML, StreamsAndCharacterStreams)
{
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
    EXPECT_EQ("ф4142;2;33True;3;2.аб.;в2!;end;1", xmlText(xmlRun("PascalScript", pascal)));
}

TEST(TCallMethodXML, UnknownMembersAndBadTextRaise)
{
    const struct { const char* name; const char* text; const char* error; } cases[] = {
        {"malformed", "var R: string; X: TJclSimpleXML; begin X := TJclSimpleXML.Create; X.LoadFromString('<a><b></a>'); end.",
         "Ошибка разбора XML"},
        {"bad index", "var R: string; X: TJclSimpleXML; begin X := TJclSimpleXML.Create; X.LoadFromString('<a/>'); "
                      "R := X.Root.Items[3].Name; end.",
         "вне диапазона"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(xmlRun("PascalScript", QString::fromUtf8(c.text)).contains(QString::fromUtf8(c.error))) << c.name;
}

} // namespace
