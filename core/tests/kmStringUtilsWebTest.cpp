#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsWeb.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

TEST(URLEncoding, PercentEncodesAllButUnreservedInUtf8)
{
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {QStringLiteral("a b/ж"), QStringLiteral("a%20b%2F%D0%B6")},
        {QStringLiteral("a-Z_9.~"), QStringLiteral("a-Z_9.~")},
        // Signs that mean something in a URL never pass through.
        {QStringLiteral("1+1&x=#?%"), QStringLiteral("1%2B1%26x%3D%23%3F%25")},
        {QStringLiteral("€"), QStringLiteral("%E2%82%AC")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLString(c.in), c.out) << c.in.toStdString();
    // URLEncodeAnsi takes the bytes of an 8-bit text as they are.
    EXPECT_EQ(URLEncodeAnsi(AnsiToString("\xD0\x96 &")), QStringLiteral("%D0%96%20%26"));
    EXPECT_EQ(URLEncodeAnsi(QStringLiteral("a-Z_9")), QStringLiteral("a-Z_9"));
}

TEST(URLEncoding, EncodedValuesReadBackThroughAQueryParser)
{
    const QString value = QStringLiteral("Аспирин + С & co #1 ? 100%/=ё\t");
    const QUrl url(QStringLiteral("https://example.org/find?name=") + URLString(value) + QStringLiteral("&page=2"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), value);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
}

TEST(URLEncoding, OlderFormKeepsItsAsciiAndEncodesTheRestInUtf8)
{
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {QStringLiteral("a&b ё"), QStringLiteral("a%26b+%D1%91")},
        {QStringLiteral("А"), QStringLiteral("%D0%90")},
        {QStringLiteral("\"#%&'*+<>\r\n"), QStringLiteral("%22%23%25%26%27%2A%2B%3C%3E%0D%0A")},
        {QStringLiteral("01(21)x/=:;?,"), QStringLiteral("01(21)x/=:;?,")},
        {QStringLiteral("01\x1D" "93"), QStringLiteral("01%1D93")}, // group separator of a mark code
        {QStringLiteral("\U0001F600"), QStringLiteral("%F0%9F%98%80")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLEncodeStr(c.in), c.out) << c.in.toStdString();
}

TEST(URLEncoding, HostToIdna)
{
    EXPECT_EQ(URLToIDNA(QStringLiteral("https://пример.рф/путь?q=ж")),
              QStringLiteral("https://xn--e1afmkfd.xn--p1ai/путь?q=ж"));
    EXPECT_EQ(URLToIDNA(QStringLiteral("http://user:pw@пример.рф:8080/")),
              QStringLiteral("http://user:pw@xn--e1afmkfd.xn--p1ai:8080/"));
    EXPECT_EQ(URLToIDNA(QStringLiteral("https://example.org/a")), QStringLiteral("https://example.org/a"));
}

TEST(JSON, ValueOfTopLevelMember)
{
    const QString text = QStringLiteral(R"({"a":"x\"y","b":5,"big":9007199254740993,"f":1.25,"t":true,"n":null,"o":{"b":1},"arr":[1]})");
    struct Case { const char* name; QString value; };
    const Case cases[] = {
        {"a", QStringLiteral("x\"y")}, {"b", QStringLiteral("5")}, {"big", QStringLiteral("9007199254740993")},
        {"f", QStringLiteral("1.25")}, {"t", QStringLiteral("true")}, {"n", QStringLiteral("null")},
        {"o", QString()}, {"arr", QString()}, {"c", QString()}, {"B", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetJSONValue(text, QString::fromLatin1(c.name), true), c.value) << c.name;

    EXPECT_EQ(GetJSONValue(QStringLiteral("not json"), QStringLiteral("a"), false), QString());
    try {
        GetJSONValue(QStringLiteral("not json"), QStringLiteral("a"), true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка парсинга выражения JSON"));
    }
    // A scalar or an array is JSON without members.
    EXPECT_EQ(GetJSONValue(QStringLiteral("5"), QStringLiteral("a"), true), QString());
    EXPECT_EQ(GetJSONValue(QStringLiteral("[{\"a\":1}]"), QStringLiteral("a"), true), QString());
}

TEST(JSON, PairValueRaisesOnlyWhenAsked)
{
    const QJsonValue v(QJsonObject{{QStringLiteral("a"), 1}});
    EXPECT_EQ(GetJSONPairValue(&v, QStringLiteral("a"), true), QStringLiteral("1"));
    EXPECT_EQ(GetJSONPairValue(&v, QStringLiteral("z"), false), QString());
    EXPECT_EQ(GetJSONPairValue(nullptr, QStringLiteral("a"), false), QString());
    struct Case { const QJsonValue* value; const char* message; };
    const Case cases[] = {
        {nullptr, "Объект JSON не проинициализирован"},
        {&v, "В выражении JSON не найден элемент z"},
    };
    for (const Case& c : cases) {
        try {
            GetJSONPairValue(c.value, QStringLiteral("z"), true);
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(JSON, Escaping)
{
    EXPECT_EQ(EscapeString(QStringLiteral("a\tb") + QChar(1) + QStringLiteral("\"/\\\b\f\n\rж")),
              QStringLiteral("a\\tb\\u0001\\\"\\/\\\\\\b\\f\\n\\rж"));
    EXPECT_EQ(EscapeString(QString(QChar(0x1F))), QStringLiteral("\\u001F"));
    EXPECT_EQ(JSONQuoteString(QStringLiteral("a\"b\\ж\n"), false), QStringLiteral("\"a\\\"b\\\\ж\\n\""));
    // Stripping takes the quotes only: the blanks belong to the value.
    EXPECT_EQ(JSONQuoteString(QStringLiteral(" x "), true), QStringLiteral(" x "));
    EXPECT_EQ(JSONQuoteString(QString(), true), QString());
}

TEST(EMail, DecodeAddressLists)
{
    const QString text = QStringLiteral(
        "Иван Петров <ivan@example.ru>, \"Smith, John\" <john.smith@mail.example.com>; plain@x.org,"
        " bob@y.net (Bob B.), ");
    TStringList addresses, names, users, domains;
    addresses.Add(QStringLiteral("old line"));
    DecodeEMailAddresses(text, &addresses, &names, &users, &domains);
    EXPECT_EQ(addresses.toStringList(), QStringList({QStringLiteral("ivan@example.ru"), QStringLiteral("john.smith@mail.example.com"),
                                                     QStringLiteral("plain@x.org"), QStringLiteral("bob@y.net")}));
    EXPECT_EQ(names.toStringList(), QStringList({QStringLiteral("Иван Петров"), QStringLiteral("Smith, John"), QString(),
                                                 QStringLiteral("Bob B.")}));
    EXPECT_EQ(users.toStringList(), QStringList({QStringLiteral("ivan"), QStringLiteral("john.smith"), QStringLiteral("plain"),
                                                 QStringLiteral("bob")}));
    EXPECT_EQ(domains.toStringList(), QStringList({QStringLiteral("example.ru"), QStringLiteral("mail.example.com"),
                                                   QStringLiteral("x.org"), QStringLiteral("y.net")}));
    // Only the address list is required.
    DecodeEMailAddresses(text, &addresses);
    EXPECT_EQ(addresses.Count(), 4);
    try {
        DecodeEMailAddresses(text, nullptr, &names);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не указан параметр Addresses в функции DecodeEMailAddresses"));
    }
}

TEST(EMail, PartsOfOneAddress)
{
    const QString text = QStringLiteral("Склад №1 <sklad1@apteka.ru>");
    EXPECT_EQ(EMailAddressGetDomain(text), QStringLiteral("apteka.ru"));
    EXPECT_EQ(EMailAddressGetUser(text), QStringLiteral("sklad1"));
    EXPECT_EQ(EMailAddressGetName(text), QStringLiteral("Склад №1"));
    EXPECT_EQ(EMailAddressGetAddress(text), QStringLiteral("sklad1@apteka.ru"));
    EXPECT_EQ(EMailAddressGetAddress(text, 1), QString());
    QString name = QStringLiteral("x"), address = QStringLiteral("x"), user = QStringLiteral("x"), domain = QStringLiteral("x");
    EMailAddressDecode1(text, name, address, user, domain, 1);
    EXPECT_EQ(name + address + user + domain, QString());
    EMailAddressDecode(QStringLiteral("a@b.c, d@e.f"), name, address, 1);
    EXPECT_EQ(address, QStringLiteral("d@e.f"));
    EXPECT_EQ(name, QString());
}

TEST(EMail, EncodeSplitAndMerge)
{
    EXPECT_EQ(EMailAddressEncode(QString(), QStringLiteral("a@b.ru")), QStringLiteral("a@b.ru"));
    EXPECT_EQ(EMailAddressEncode(QStringLiteral("Аптека"), QStringLiteral("a@b.ru")), QStringLiteral("Аптека <a@b.ru>"));
    EXPECT_EQ(EMailAddressEncode(QStringLiteral("Smith, J. \"Jr\""), QStringLiteral("a@b.ru")),
              QStringLiteral("\"Smith, J. \\\"Jr\\\"\" <a@b.ru>"));
    EXPECT_EQ(EMailAddressEncode1(QStringLiteral("Аптека"), QStringLiteral("b.ru"), QStringLiteral("a")),
              QStringLiteral("Аптека <a@b.ru>"));

    TStringList list;
    list.Add(QStringLiteral("stale"));
    EMailAddressesSplit(QStringLiteral("\"Smith, John\" <js@x.com>, a@b.ru"), list);
    EXPECT_EQ(list.toStringList(), QStringList({QStringLiteral("\"Smith, John\" <js@x.com>"), QStringLiteral("a@b.ru")}));
    list.Add(QString());
    list.Add(QStringLiteral("Петров <p@c.ru>"));
    const QString merged = EMailAddressesMerge(list);
    EXPECT_EQ(merged, QStringLiteral("\"Smith, John\" <js@x.com>, a@b.ru, Петров <p@c.ru>"));
    // What merge writes, decode reads back.
    EXPECT_EQ(EMailAddressGetName(merged), QStringLiteral("Smith, John"));
    EXPECT_EQ(EMailAddressGetAddress(merged, 2), QStringLiteral("p@c.ru"));
}
