/*
 * Checks three groups of helpers: texts for HTTP status codes, searches for XML elements by name
 * or path, and validation of an XML file by an XSD schema. The element searches run on one small
 * document, parsed anew for each test with and without namespace processing. The validator is
 * compared with the xmllint program run on the same files, so that test is skipped where the
 * program is not installed.
 */
#include "services/ShowLogUnit.h"

#include "core/kmStringUtilsCodePage.h"
#include "testkit/Printers.h"
#include "testkit/TestPeer.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(HTTPStatusText, NamesAndDescribesTheFortyCodes)
{
    struct Case { int code; const char* english; };
    const Case cases[] = {
        {100, "HTTP_STATUS_CONTINUE:  The request can be continued."},
        {200, "HTTP_STATUS_OK: The request completed successfully."},
        {401, "HTTP_STATUS_DENIED: The requested resource requires user authentication."},
        {404, "HTTP_STATUS_NOT_FOUND: The server has not found anything that matches the requested URI."},
        {449, "HTTP_STATUS_RETRY_WITH: The request should be retried after doing the appropriate action."},
        {503, "HTTP_STATUS_SERVICE_UNAVAIL: The service is temporarily overloaded."},
        {306, ""},
        {418, ""},
        {0, ""},
        {-200, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HTTPStatusText(c.code), QString::fromUtf8(c.english)) << c.code;
        // Both languages must know the same codes; the Russian wording itself is checked for two
        // codes below.
        EXPECT_EQ(HTTPStatusText(c.code, true).isEmpty(), QString::fromUtf8(c.english).isEmpty()) << c.code;
    }
    EXPECT_EQ(HTTPStatusText(200, true), QStringLiteral("Запрос успешно выполнен."));
    EXPECT_EQ(HTTPStatusText(404, true), QStringLiteral("Сервер не нашёл ничего по запрошенному адресу."));

    const QList<int> codes{100, 101, 200, 201, 202, 203, 204, 205, 206, 207, 300, 301, 302, 303,
                           304, 305, 307, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410,
                           411, 412, 413, 414, 415, 449, 500, 501, 502, 503, 504, 505};
    QStringList english;
    QStringList russian;
    // Walking all numbers up to 999 finds a text given to an unlisted code as well as a listed
    // code without one.
    for (int code = 0; code < 1000; ++code) {
        const QString text = HTTPStatusText(code);
        EXPECT_EQ(!text.isEmpty(), codes.contains(code)) << code;
        EXPECT_EQ(!HTTPStatusText(code, true).isEmpty(), codes.contains(code)) << code;
        if (text.isEmpty())
            continue;
        EXPECT_TRUE(text.startsWith(QStringLiteral("HTTP_STATUS_"))) << qPrintable(text);
        EXPECT_TRUE(text.endsWith(u'.')) << qPrintable(text);
        // The constant is the part before the first colon, for example "HTTP_STATUS_OK".
        english << text.section(u':', 0, 0);
        russian << HTTPStatusText(code, true);
    }
    EXPECT_EQ(english.size(), 40);
    // removeDuplicates returns how many entries it removed, so 0 means that all were different.
    EXPECT_EQ(english.removeDuplicates(), 0) << "every code has a constant of its own";
    EXPECT_EQ(russian.removeDuplicates(), 0) << "every code has a description of its own";
}

namespace {

// The same names appear with and without the wb prefix and in different case, and the first Doc
// has no Extra while the second has. The "n" values tell which element was found.
const char* const WaybillXml = R"(<Root xmlns:wb="urn:wb">
  <Doc>
    <wb:WayBill n="w1"><Header n="h1"/></wb:WayBill>
    <WayBill n="w2"><Header n="h2"/><Header n="h3"/></WayBill>
  </Doc>
  <Doc n="d2"><Extra n="e1"/></Doc>
  <item n="i1"/><Other/><ITEM n="i2"/><wb:Item n="i3"/>
</Root>)";

// The "n" attribute of an element, "none" for none.
QString N(const QDomElement& e)
{
    // A found element without the attribute gives an empty text, so "none" stands only for a null
    // element.
    return e.isNull() ? QStringLiteral("none") : e.attribute(QStringLiteral("n"));
}

} // namespace

// The document read with and without namespace processing: names are compared the same way.
class XmlFinders : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // Without namespace processing QDom keeps "wb:WayBill" as a plain tag name and sets no
        // local name, so the finders must drop the prefix in both modes. A failed assertion here
        // keeps the test body from running.
        ASSERT_TRUE(m_doc.setContent(QString::fromUtf8(WaybillXml), GetParam()));
        root = m_doc.documentElement();
    }

    QDomElement root;

private:
    // Kept for the whole test, because root and the elements found from it belong to this
    // document.
    QDomDocument m_doc;
};

TEST_P(XmlFinders, FindFirstElemIgnoresCaseAndPrefix)
{
    // Document order decides, not the closer spelling: "ITEM" finds i1, written "item", before i2,
    // written "ITEM".
    EXPECT_EQ(N(FindFirstElem(root, QStringLiteral("ITEM"))), QStringLiteral("i1"));
    EXPECT_EQ(N(FindFirstElem(FindFirstElem(root, QStringLiteral("doc")), QStringLiteral("waybill"))), QStringLiteral("w1"));
    // The prefix is ignored in the document but not in the name asked for, so a name with a prefix
    // finds nothing.
    EXPECT_EQ(N(FindFirstElem(root, QStringLiteral("wb:Item"))), QStringLiteral("none"));
    EXPECT_EQ(N(FindFirstElem(root, QStringLiteral("Missing"))), QStringLiteral("none"));
    EXPECT_EQ(N(FindFirstElem(root, QString())), QStringLiteral("none"));
    EXPECT_EQ(N(FindFirstElem(QDomElement(), QStringLiteral("Doc"))), QStringLiteral("none"));
    // Only children, not deeper elements.
    EXPECT_EQ(N(FindFirstElem(root, QStringLiteral("Header"))), QStringLiteral("none"));
}

TEST_P(XmlFinders, FindNextElemWalksSiblingsOfTheSameName)
{
    QStringList walked;
    // The next element is sought by the name of the current one, passing over Other, which stands
    // between i1 and i2.
    for (QDomElement e = FindFirstElem(root, QStringLiteral("item")); !e.isNull(); e = FindNextElem(e))
        walked << N(e);
    EXPECT_EQ(walked, QStringList({"i1", "i2", "i3"}));
    const QDomElement w1 = FindFirstElemByPath(root, QStringLiteral("Doc;WayBill"));
    EXPECT_EQ(N(FindNextElem(w1)), QStringLiteral("w2"));
    EXPECT_EQ(N(FindNextElem(FindNextElem(w1))), QStringLiteral("none"));
    EXPECT_EQ(N(FindNextElem(FindFirstElem(root, QStringLiteral("Doc")))), QStringLiteral("d2"));
    // The root has no siblings, and a null element gives a null one, so a loop can end on isNull
    // alone.
    EXPECT_EQ(N(FindNextElem(root)), QStringLiteral("none"));
    EXPECT_EQ(N(FindNextElem(QDomElement())), QStringLiteral("none"));
}

TEST_P(XmlFinders, FindFirstElemByPathTakesTheFirstMatchAtEachStep)
{
    struct Case { const char* path; const char* separators; const char* found; };
    // The separators are a set of characters, each of which splits the path: ";/" cuts
    // "Doc;WayBill/Header" into three names. An empty name at either end finds nothing, and a step
    // that fails is not retried from a later sibling.
    const Case cases[] = {
        {"Doc;WayBill;Header", ";", "h1"},   // the first WayBill (with a prefix), its first Header
        {"doc;WAYBILL;header", ";", "h1"},
        {"Doc;Extra", ";", "none"},          // the first Doc has none, the second one has
        {"Doc/WayBill/Header", "/", "h1"},
        {"Doc;WayBill/Header", ";/", "h1"},
        {"Doc/WayBill/Header", "", "none"}, // no separator given: ";"
        {"Doc;WayBill", "", "w1"},
        {"Doc;WayBill;", ";", "none"},       // an empty last item
        {";Doc", ";", "none"},
        {"Doc ;WayBill", ";", "none"},      // items are not trimmed
        {"item", ";", "i1"},
        {"", ";", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(FindFirstElemByPath(root, QString::fromUtf8(c.path), QString::fromUtf8(c.separators))),
                  QString::fromUtf8(c.found))
            << c.path << " at '" << c.separators << "'";
    EXPECT_EQ(N(FindFirstElemByPath(QDomElement(), QStringLiteral("Doc"))), QStringLiteral("none"));
}

// Runs each test above twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(Namespaces, XmlFinders, ::testing::Bool());

namespace {

// An order needs one id and at least one item, since minOccurs is 1 when not given.
const char* const OrderXsd = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="order"><xs:complexType><xs:sequence>
    <xs:element name="id" type="xs:int"/>
    <xs:element name="item" type="xs:string" maxOccurs="unbounded"/>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";

} // namespace

// The verdicts agree with those of xmllint on the same files, and the reason is libxml2's first
// message, which xmllint prints too.
TEST(ValidateXMLFileWithXSD, AgreesWithXmllint)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not available";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Cyrillic in the folder and in one schema's name checks that such paths reach the parser
    // intact.
    const QString folder = dir.path() + QStringLiteral("/схемы");
    ASSERT_TRUE(QDir().mkpath(folder));
    // EXPECT is used because ASSERT cannot leave a lambda that returns a value. The file is closed
    // when f goes out of scope, so its bytes are on disk before xmllint reads them.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString order = write(QStringLiteral("заказ.xsd"), OrderXsd);
    // Well-formed XML naming a type that does not exist, so it fails later than the cut schema and
    // is expected under another prefix.
    const QString badType = write(QStringLiteral("bad-type.xsd"),
                                  R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">)"
                                  R"(<xs:element name="order" type="xs:nosuch"/></xs:schema>)");
    const QString cutSchema = write(QStringLiteral("cut.xsd"), R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element)");
    const QString valid = write(QStringLiteral("valid.xml"), "<order><id>5</id><item>a</item><item>b</item></order>");
    // The Cyrillic bytes can be read only through the encoding declared in the first line.
    const QString valid1251 = write(QStringLiteral("valid-1251.xml"),
                                    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<order><id>7</id><item>"
                                        + StringToAnsi(QStringLiteral("Аспирин"))
                                        + "</item></order>");
    const QString badValue = write(QStringLiteral("bad-value.xml"), "<order><id>five</id><item>a</item></order>");
    // Well-formed but without the required item; the next file is not even well-formed, as its
    // closing tag does not match.
    const QString missing = write(QStringLiteral("missing.xml"), "<order><id>5</id></order>");
    const QString broken = write(QStringLiteral("broken.xml"), "<order><id>5</id></ord>");
    const QString absent = folder + QStringLiteral("/absent.xml");

    // An empty prefix means that the file is valid and no message is expected.
    struct Case { QString xml; QString xsd; QString prefix; int xmllintCode; };
    const QString xmlFailed = QStringLiteral("Ошибка загрузки XML: ");
    // An invalid document and an unreadable one get the same prefix; only the exit code of
    // xmllint, 3 or 1, separates them.
    const Case cases[] = {
        {valid, order, QString(), 0},
        {valid1251, order, QString(), 0},
        {badValue, order, xmlFailed, 3},
        {missing, order, xmlFailed, 3},
        {broken, order, xmlFailed, 1},
        {absent, order, xmlFailed, 1},
        {valid, badType, QStringLiteral("Ошибка в процедуре ValidateXMLFileWithXSD: "), 5},
        {valid, cutSchema, QStringLiteral("Ошибка загрузки XSD: "), 5},
        {valid, folder + QStringLiteral("/absent.xsd"), QStringLiteral("Ошибка загрузки XSD: "), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(QFileInfo(c.xml).fileName() + u' ' + QFileInfo(c.xsd).fileName()));
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), c.xsd, c.xml});
        // False on a timeout or when the program did not start; no exit code could be compared
        // then.
        ASSERT_TRUE(lint.waitForFinished(TestPeerWaitMs));
        EXPECT_EQ(lint.exitCode(), c.xmllintCode);
        const QString lintSays = QString::fromUtf8(lint.readAllStandardError());

        const QString result = ValidateXMLFileWithXSD(c.xml, c.xsd);
        if (c.prefix.isEmpty()) {
            EXPECT_EQ(result, QString());
            continue;
        }
        // The reason is cut off by the prefix's length, so a different prefix has to stop the test
        // first.
        ASSERT_TRUE(result.startsWith(c.prefix)) << qPrintable(result);
        const QString reason = result.mid(c.prefix.size());
        // Checked separately, because any text contains an empty one and the next comparison would
        // pass.
        EXPECT_FALSE(reason.isEmpty());
        // Only containment is asked for, since xmllint prints more around the message, such as the
        // file and line.
        EXPECT_TRUE(lintSays.contains(reason)) << qPrintable(reason) << "\nxmllint: " << qPrintable(lintSays);
    }
}
