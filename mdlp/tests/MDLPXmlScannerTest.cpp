/*
 * Tests XML reading at three levels: the token scanner, ParseMDLPXml, which builds a whole tree,
 * and ReadMDLPXml, which hands the elements of one list to a callback and keeps the rest as a
 * tree. Small documents in tables fix which input is accepted, how text and attributes come out
 * and which error ends a bad document. The streaming tests put the handed elements back into their
 * list and require the same tree that ParseMDLPXml gives. So a change in how a tree is built has
 * to hold for both ways of reading.
 */
#include "core/Exception.h"
#include "mdlp/MDLPXmlReader.h"
#include "mdlp/MDLPXmlScanner.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// The parse error of Bytes; empty when it parses.
QString errorOf(QByteArrayView Bytes)
{
    // An empty result means success, so tests can compare it with an empty string. Another kind of
    // exception isn't caught and fails the test.
    try {
        ParseMDLPXml(Bytes);
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

QString nested(int Depth)
{
    // Each level is one element, so Depth is exactly the number of elements open at the deepest
    // point.
    return QStringLiteral("<a>").repeated(Depth) + QStringLiteral("</a>").repeated(Depth);
}

} // namespace

TEST(MDLPXmlScanner, WellFormedDocumentsGiveTheirTree)
{
    struct Case
    {
        QByteArray Xml;
        const char* Path;        // from the document element; "" for itself
        QString Text;
        const char* Attribute;   // of the element at Path
        QString Value;
    };
    // Text is joined from all pieces of the element itself, without its children, and then
    // trimmed: "1<b>2</b>3" gives "13", and a CDATA of one blank gives nothing. CR LF and a single
    // CR become LF. In attributes a literal tab or line break becomes one blank, while &#9; stays
    // a tab: "x&#9;y\tz&lt;\r\nw" reads as x, tab, "y z< w". Paths ignore case but include the
    // prefix, so "NS:X" finds ns:x.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><?pi x?>\n<r a=\"1\" b='2'>\n<x>t</x></r>\n<!-- end -->\n", "",
         QString(), "b", QStringLiteral("2")},
        {"\xEF\xBB\xBF<?xml version='1.0' standalone='yes' ?><r/>", "", QString(), "", QString()},
        {"<r>&lt;&gt;&amp;&apos;&quot;</r>", "", QStringLiteral("<>&'\""), "", QString()},
        {"<r>&#65;&#x42;&#x44f;&#1071;&#x1F600;</r>", "", QStringLiteral("ABяЯ") + QString::fromUcs4(U"\U0001F600"), "", QString()},
        {"<r><![CDATA[<a>&amp;]]></r>", "", QStringLiteral("<a>&amp;"), "", QString()},
        {"<r>a<![CDATA[ b ]]>c<!-- - -->d</r>", "", QStringLiteral("a b cd"), "", QString()},
        {"<r><![CDATA[ ]]></r>", "", QString(), "", QString()},
        {"<ns:r xmlns:ns=\"urn:x\"><ns:x ns:k=\"v\">1</ns:x></ns:r>", "NS:X", QStringLiteral("1"), "ns:k", QStringLiteral("v")},
        {"<r><a/><b /><c></c></r>", "b", QString(), "", QString()},
        {"<r>\n  <a>  x y \n</a>\n</r>", "a", QStringLiteral("x y"), "", QString()},
        {"<r>a\r\nb\rc</r>", "", QStringLiteral("a\nb\nc"), "", QString()},
        {"<?xml version='1.0'?>\r\n<r>\r\n <a>x\r\n</a>\r\n</r>\r\n", "", QString(), "", QString()},
        {"<?xml version='1.0'?>\r\n<r>\r\n <a>x\r\n</a>\r\n</r>\r\n", "a", QStringLiteral("x"), "", QString()},
        {"<r>&#32;<a/>&#13;</r>", "", QString(), "", QString()},
        {"<r a=\"x&#9;y\tz&lt;\r\nw\"/>", "", QString(), "a", QStringLiteral("x\ty z< w")},
        {"<r a='say \"hi\"' b=\"it's\" c = \"&amp;&#x20AC;\"/>", "", QString(), "c", QStringLiteral("&€")},
        {"<Документ вид=\"601\"><Номер>Ж-1 ]] ></Номер></Документ>", "номер", QStringLiteral("Ж-1 ]] >"), "", QString()},
        {"<r><a>1<b>2</b>3</a></r>", "a", QStringLiteral("13"), "", QString()},
        {"<r><?target with ? inside?><a>1</a></r>", "A", QStringLiteral("1"), "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml.toStdString());
        // An empty path stands for the root itself. The result points into the tree, so the tree
        // must be a named variable that outlives it.
        auto at = [&](const TMDLPXmlNode& Root) { return *c.Path ? Root.ByPath(QString::fromUtf8(c.Path)) : &Root; };
        // The input is given as bytes here and as a QString further down; the two overloads must
        // agree.
        const TMDLPXmlNode root = ParseMDLPXml(QByteArrayView(c.Xml));
        const TMDLPXmlNode* n = at(root);
        ASSERT_TRUE(n);
        EXPECT_EQ(c.Text, n->Text);
        // An empty attribute name means that the case checks the text only.
        if (*c.Attribute) {
            EXPECT_EQ(c.Value, n->Attribute(QString::fromUtf8(c.Attribute)));
        }
        // The text form reads the same.
        const TMDLPXmlNode fromText = ParseMDLPXml(QString::fromUtf8(c.Xml));
        ASSERT_TRUE(at(fromText));
        EXPECT_EQ(n->Text, at(fromText)->Text);
    }
    // Names keep their prefixes, and a namespace declaration is an ordinary attribute. The
    // attributes stay in document order, so xmlns:ns comes before k.
    const TMDLPXmlNode r = ParseMDLPXml(QByteArrayView("<ns:r xmlns:ns='u' k='1'><a/><ns:b/></ns:r>"));
    EXPECT_EQ(QStringLiteral("ns:r"), r.Name);
    ASSERT_EQ(2u, r.Children.size());
    EXPECT_EQ(QStringLiteral("ns:b"), r.Children[1].Name);
    ASSERT_EQ(2, r.Attributes.size());
    EXPECT_EQ(QStringLiteral("xmlns:ns"), r.Attributes[0].first);
}

TEST(MDLPXmlScanner, MalformedInputEndsWithItsError)
{
    struct Case
    {
        QByteArray Xml;
        QString Error;   // a part of the message
    };
    // Positions count from 1 and point at the start of the faulty tag: in "<a><b></a>" the closing
    // tag begins at 7. Closing tags and entity names are matched with case, unlike paths. The
    // UTF-8 rows cover a bad second byte, a surrogate, an overlong form, a value above U+10FFFF
    // and cut sequences. The row with a zero byte gives its length, 8, because the literal would
    // otherwise end at that byte.
    const Case cases[] = {
        {"", QStringLiteral("нет корневого элемента")},
        {"  \n", QStringLiteral("нет корневого элемента")},
        {"Сервис недоступен", QStringLiteral("текст вне корневого элемента")},
        {"<a></a>x", QStringLiteral("текст вне корневого элемента")},
        {"&amp;<a/>", QStringLiteral("текст вне корневого элемента")},
        {"<a/><b/>", QStringLiteral("второй корневой элемент")},
        {"<a><b></a>", QStringLiteral("(строка 1, позиция 7): закрывающий тег </a> не соответствует открытому <b>")},
        {"<a>\n<b></c></a>", QStringLiteral("(строка 2, позиция 4)")},
        {"<a><B></b></a>", QStringLiteral("не соответствует")},
        {"</a>", QStringLiteral("лишний закрывающий тег </a>")},
        {"<a>", QStringLiteral("не закрыт элемент <a>")},
        {"<a><b>text", QStringLiteral("не закрыт элемент <b>")},
        {"<a b='1", QStringLiteral("неожиданный конец документа")},
        {"<a", QStringLiteral("неожиданный конец документа")},
        {"<", QStringLiteral("неожиданный конец документа")},
        {"<a>&foo;</a>", QStringLiteral("неизвестная ссылка на сущность &foo")},
        {"<a>&amp</a>", QStringLiteral("неизвестная ссылка на сущность &amp")},
        {"<a>&AMP;</a>", QStringLiteral("неизвестная ссылка на сущность &AMP")},
        {"<a>& b</a>", QStringLiteral("неизвестная ссылка на сущность")},
        {"<a>&#0;</a>", QStringLiteral("недопустимая ссылка на символ")},
        {"<a>&#xD800;</a>", QStringLiteral("недопустимая ссылка на символ")},
        {"<a>&#xFFFE;</a>", QStringLiteral("недопустимая ссылка на символ")},
        {"<a>&#x110000;</a>", QStringLiteral("недопустимая ссылка на символ")},
        {"<a>&#99999999999999999999;</a>", QStringLiteral("недопустимая ссылка на символ")},
        {"<a>&#;</a>", QStringLiteral("недопустимая ссылка на символ")},
        {"<a>&#X41;</a>", QStringLiteral("недопустимая ссылка на символ")},
        {"<a>&#65</a>", QStringLiteral("недопустимая ссылка на символ")},
        {"<a b='&bad;'/>", QStringLiteral("неизвестная ссылка на сущность &bad")},
        {"<a>\xC3\x28</a>", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a>\xED\xA0\x80</a>", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a>\xC0\xAF</a>", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a>\xF4\x90\x80\x80</a>", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a>\xE2\x82</a>", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a>\xE2", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a b='\xFF'/>", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a\xFF/>", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a><!-- \x80 --></a>", QStringLiteral("недопустимая последовательность UTF-8")},
        {"<a>\xEF\xBF\xBF</a>", QStringLiteral("недопустимый символ U+FFFF")},
        {QByteArray("<a>\x00</a>", 8), QStringLiteral("недопустимый символ U+0000")},
        {"<a>\x01</a>", QStringLiteral("недопустимый символ U+0001")},
        {"<a b='\x1F'/>", QStringLiteral("недопустимый символ U+001F")},
        {"<a>x]]>y</a>", QStringLiteral("последовательность ]]> в тексте")},
        {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", QStringLiteral("DOCTYPE не допускается")},
        {"<a><!DOCTYPE a></a>", QStringLiteral("DOCTYPE не допускается")},
        {"<a><!ELEMENT a></a>", QStringLiteral("недопустимая разметка")},
        {"<a b='1' b='2'/>", QStringLiteral("повторный атрибут b")},
        {"<a b='<'/>", QStringLiteral("символ < в значении атрибута")},
        {"<a b=1/>", QStringLiteral("ожидалась кавычка")},
        {"<a b/>", QStringLiteral("ожидался знак = после b")},
        {"<a b='1'c='2'/>", QStringLiteral("ожидался пробел")},
        {"<a / >", QStringLiteral("ожидался знак >")},
        {"<1a/>", QStringLiteral("ожидалось имя")},
        {"< a/>", QStringLiteral("ожидалось имя")},
        {"<a><!-- x -- y --></a>", QStringLiteral("«--» внутри комментария")},
        {"<a><!-- x", QStringLiteral("не закрыт комментарий")},
        {"<a><?pi x", QStringLiteral("не закрыта инструкция обработки")},
        {"<a><![CDATA[x</a>", QStringLiteral("не закрыт раздел CDATA")},
        {"<![CDATA[x]]><a/>", QStringLiteral("CDATA вне корневого элемента")},
        {" <?xml version='1.0'?><a/>", QStringLiteral("объявление XML не в начале документа")},
        {"<a><?xml version='1.0'?></a>", QStringLiteral("объявление XML не в начале документа")},
        {"<?xml encoding='UTF-8'?><a/>", QStringLiteral("недопустимое объявление XML")},
        {"<?xml version='1.0' bogus='1'?><a/>", QStringLiteral("недопустимое объявление XML")},
        {"<?xml version='2.0'?><a/>", QStringLiteral("неподдерживаемая версия XML")},
        {"<?xml version='1.0'", QStringLiteral("неожиданный конец документа")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml.toStdString());
        const QString error = errorOf(QByteArrayView(c.Xml));
        // The common start with the line number is required of every error in the table; the case
        // adds only the part that tells the faults apart.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка разбора XML (строка "))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.Error)) << error.toStdString();
    }
}

TEST(MDLPXmlScanner, NestingLimitStaysAt200Elements)
{
    EXPECT_EQ(QString(), errorOf(QByteArrayView(nested(200).toUtf8())));
    // This message has a form of its own, without the usual start, so it can't be a row of the
    // table above.
    EXPECT_EQ(QStringLiteral("Слишком глубокая вложенность элементов XML (строка 1)"), errorOf(QByteArrayView(nested(201).toUtf8())));
}

TEST(MDLPXmlScanner, TokensOfAnElement)
{
    // One document gives the main token changes: text with a reference, then CDATA, then blanks,
    // then an empty element.
    TMDLPXmlScanner s(QByteArrayView("<r k='a&amp;b'>x&lt;<![CDATA[&]]>\n<e/></r>"));
    using T = TMDLPXmlScanner::TToken;
    ASSERT_EQ(T::StartElement, s.Next());
    EXPECT_EQ(QByteArrayView("r"), s.Name());
    ASSERT_EQ(1, s.AttributeCount());
    EXPECT_EQ(QByteArrayView("k"), s.AttributeName(0));
    // References are already resolved in the value, while names come back as raw bytes.
    EXPECT_EQ(QStringLiteral("a&b"), s.AttributeValue(0));
    ASSERT_EQ(T::Text, s.Next());
    EXPECT_EQ(QStringLiteral("x<"), s.Text());
    EXPECT_FALSE(s.IsCData());
    // CDATA is a token of its own and isn't joined to the text before it; a caller that wants the
    // full text has to append. Its "&" is taken literally.
    ASSERT_EQ(T::Text, s.Next());
    EXPECT_TRUE(s.IsCData());
    EXPECT_EQ(QStringLiteral("&"), s.Text());
    ASSERT_EQ(T::Text, s.Next());
    // The line break between elements is reported too, so a reader that doesn't want it must ask
    // IsWhitespace.
    EXPECT_TRUE(s.IsWhitespace());
    ASSERT_EQ(T::StartElement, s.Next());
    EXPECT_EQ(0, s.AttributeCount());
    // <e/> has no closing tag but still gives an EndElement, so starts and ends pair up in any
    // well-formed document.
    ASSERT_EQ(T::EndElement, s.Next());
    EXPECT_EQ(QByteArrayView("e"), s.Name());
    ASSERT_EQ(T::EndElement, s.Next());
    EXPECT_EQ(QByteArrayView("r"), s.Name());
    EXPECT_EQ(T::EndDocument, s.Next());
    // The end is a lasting state: asking again gives EndDocument once more and no error.
    EXPECT_EQ(T::EndDocument, s.Next());
}

TEST(MDLPXmlScanner, RepeatedTextsKeepTheirOwnValues)
{
    // Equal texts of one name share their copy; a change or an append touches no other element.
    const TMDLPXmlNode r = ParseMDLPXml(QByteArrayView(
        "<r><c>1</c><c>1</c><c>2</c><c>1</c><c> 1 </c><c>&#49;</c><c>1<x/>2</c><c>1</c><c><![CDATA[1]]></c><d>1</d></r>"));
    QStringList texts;
    for (const TMDLPXmlNode& c : r.Children)
        texts << c.Text;
    // The blanks in " 1 " are trimmed, &#49; and the CDATA both give "1", and "1<x/>2" gives "12".
    // The "1" right after "12" shows that appending the 2 changed only its own element.
    EXPECT_EQ(QStringList({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"),
                           QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}),
              texts);
}

namespace {

bool sameTree(const TMDLPXmlNode& A, const TMDLPXmlNode& B)
{
    // Names and texts are compared exactly and attributes in order. The sizes are compared here
    // too, so the loop can index both lists with one counter.
    if (A.Name != B.Name || A.Text != B.Text || A.Attributes != B.Attributes || A.Children.size() != B.Children.size())
        return false;
    for (size_t i = 0; i < A.Children.size(); ++i)
        if (!sameTree(A.Children[i], B.Children[i]))
            return false;
    return true;
}

// The tree of the streamed reading with the elements handed over put back in place.
TMDLPXmlNode streamed(QByteArrayView Xml, QStringView Path, std::vector<TMDLPXmlNode>* Handed = nullptr)
{
    std::vector<TMDLPXmlNode> handed;
    // The callback gets a reference it may change, so it moves the element out and the reader's
    // copy is left empty.
    TMDLPXmlNode tree = ReadMDLPXml(Xml, Path, [&](TMDLPXmlNode& N) { handed.push_back(std::move(N)); });
    // ByPath gives a const pointer, but the tree is a local that isn't const, so the cast may be
    // used to fill the list again.
    if (TMDLPXmlNode* list = const_cast<TMDLPXmlNode*>(tree.ByPath(Path))) {
        // The elements handed over must not stay in the tree as well, or a large list would take
        // up memory twice.
        EXPECT_TRUE(list->Children.empty());
        // A copy and not a move, because the caller may still want the elements through Handed.
        list->Children = handed;
    } else {
        // When the path leads nowhere the callback must not have been called at all.
        EXPECT_TRUE(handed.empty());
    }
    if (Handed)
        *Handed = std::move(handed);
    return tree;
}

} // namespace

TEST(MDLPXmlScanner, LargeListStreamsTheSameElementsAsTheTree)
{
    // A shipment of thousands of positions of every kind, with blanks, CR LF and references.
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<documents version=\"1.38\"><move_order_notification "
                   "action_id=\"601\"><subject_id>SUP-1</subject_id><doc_num>A&amp;1</doc_num><Order_Details>\r\n";
    // The expected totals are summed while the text is written, from the same numbers, and
    // compared later with what the reading gives.
    qint64 costCents = 0;
    int sgtins = 0, boxes = 0, lines = 0;
    for (int i = 0; i < 6000; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The part after the point runs from 10 to 99, so it always has two digits and can be
        // added as cents. For i = 0 the cost is "100.10", which is 10010 cents.
        const QByteArray cost = QByteArray::number(100 + i % 997) + '.' + QByteArray::number(10 + i % 90);
        // Of the 6000 positions 3000 are unions with an SGTIN, 1500 are boxes with two details
        // each, and 1500 stand without a union, half of them an sgtin element and half an SSCC in
        // CDATA.
        switch (i % 4) {
        case 0:
        case 1:
            x += "<union><sgtin>04607028394287SN" + n + "</sgtin><cost> " + cost + " </cost><vat_value>1.5</vat_value></union>\r\n";
            costCents += (100 + i % 997) * 100 + 10 + i % 90;
            ++sgtins;
            break;
        case 2:
            x += "<union><sscc_detail><sscc>1460702839428" + n + "</sscc><detail><gtin>04607028394287</gtin>"
                 "<series_number>S&#49;</series_number></detail><detail><gtin>04600000000001</gtin></detail></sscc_detail></union>";
            ++boxes;
            lines += 2;
            break;
        default:
            x += i % 8 == 3 ? "<sgtin>04607028394287SN" + n + "</sgtin>" : "<SSCC><![CDATA[1460702839428" + n + "]]></SSCC>";
            break;
        }
    }
    // The second list differs from the first in case and would match the path too, which is what
    // the last check relies on.
    x += "</Order_Details><order_details><union/></order_details></move_order_notification></documents>\r\n";

    const TMDLPXmlNode tree = ParseMDLPXml(QByteArrayView(x));
    std::vector<TMDLPXmlNode> handed;
    // The blank after the semicolon is ignored, and the lower-case step finds Order_Details.
    const TMDLPXmlNode back = streamed(QByteArrayView(x), u"move_order_notification; order_details", &handed);
    EXPECT_TRUE(sameTree(tree, back));
    // The records as a shipment reads them: counts and the sum of the SGTINs' costs.
    ASSERT_EQ(size_t(6000), handed.size());
    int readSgtins = 0, readBoxes = 0, readLines = 0;
    qint64 readCents = 0;
    for (const TMDLPXmlNode& p : handed) {
        // A bare sgtin element has no child of that name and isn't counted, just as it was left
        // out of the totals above.
        if (p.Child(u"sgtin") && p.Name == QLatin1String("union")) {
            ++readSgtins;
            // A decimal amount is rarely exact as a double, so the product is rounded to whole
            // cents before it is added. The blanks around the cost were trimmed by the parser.
            readCents += qRound64(p.TextAt(u"cost").toDouble() * 100);
        }
        if (const TMDLPXmlNode* d = p.ByPath(u"sscc_detail")) {
            ++readBoxes;
            // The first child is the sscc and the others are details, so three children make two
            // lines.
            readLines += int(d->Children.size()) - 1;
            // The step takes the first detail, the one with a series number; its S&#49; reads as
            // "S1".
            EXPECT_EQ(QStringLiteral("S1"), d->TextAt(u"detail;series_number"));
        }
    }
    EXPECT_EQ(sgtins, readSgtins);
    EXPECT_EQ(boxes, readBoxes);
    EXPECT_EQ(lines, readLines);
    EXPECT_EQ(costCents, readCents);
    // Only the first list of that name streams; the second stays in the tree.
    EXPECT_EQ(size_t(1), back.Child(u"move_order_notification")->Children.back().Children.size());
}

TEST(MDLPXmlScanner, StreamedReadingKeepsTheTreeAroundItsList)
{
    struct Case
    {
        QByteArray Xml;
        const char16_t* Path;
        // The number of elements the callback must get. It counts the direct children of the list
        // and not what lies deeper in them.
        size_t Handed;
    };
    const Case cases[] = {
        // The path is missing, or a step names an element further down: nothing streams.
        {"<d><n><x><l><a/></l></x></n></d>", u"n;l", 0},
        {"<d><n/></d>", u"n;l", 0},
        {"<d/>", u"n;l", 0},
        // Only the first element of each step counts, even when a later one holds a list.
        {"<d><n><m/></n><n><l><a/><a/></l></n></d>", u"n;l", 0},
        {"<d><n><l><a>1</a><b>2<c/></b></l><l><a/></l></n></d>", u"n;l", 2},
        // An element of the list's name deeper inside the list is an item's child.
        {"<d><l><l><a/></l><l/></l></d>", u"l", 2},
        // Text of the list itself and attributes of its items stay.
        {"<d><l>t<a k='v'>1</a>u</l></d>", u"L", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml.toStdString());
        std::vector<TMDLPXmlNode> handed;
        // An equal tree alone wouldn't prove any streaming, since a list left in place would give
        // it too; the count in the next line does.
        EXPECT_TRUE(sameTree(ParseMDLPXml(QByteArrayView(c.Xml)), streamed(QByteArrayView(c.Xml), c.Path, &handed)));
        EXPECT_EQ(c.Handed, handed.size());
    }
    // A fault after the list still raises, after its elements were handed over.
    int seen = 0;
    // The receiver gets its elements before the rest of the document has been checked. It must be
    // able to undo or drop them when the reading ends in an exception.
    EXPECT_THROW(ReadMDLPXml(QByteArrayView("<d><l><a/><a/></l><x></d>"), u"l", [&](TMDLPXmlNode&) { ++seen; }), Exception);
    EXPECT_EQ(2, seen);
    // A failure of the receiver ends the reading with it.
    EXPECT_THROW(ReadMDLPXml(QByteArrayView("<d><l><a/><a/></l></d>"), u"l", [](TMDLPXmlNode&) { throw Exception(QStringLiteral("стоп")); }),
                 Exception);
}
