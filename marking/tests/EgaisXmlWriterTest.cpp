// The writer of our EGAIS documents: escaping of values, numbers under a comma separator, and the
// three layouts.
#include "marking/EgaisXmlWriter.h"

#include "core/ScopedValue.h"
#include "core/SysUtils.h"

#include <gtest/gtest.h>

TEST(EgaisXmlWriter, EscapesEveryValue)
{
    // The input is taken as plain text, so an "&amp;" in it is escaped once more. Line breaks and
    // tabs become character references, because a parser would turn raw ones in an attribute value
    // into spaces. Characters that XML 1.0 forbids (0x01, 0xFFFF, a lone surrogate) are dropped,
    // while a complete surrogate pair passes unchanged.
    const struct
    {
        QString In, Out;
    } cases[] = {
        {QStringLiteral("ООО \"Ромашка\" & Ко"), QStringLiteral("ООО &quot;Ромашка&quot; &amp; Ко")},
        {QStringLiteral("<a href='x'>"), QStringLiteral("&lt;a href=&apos;x&apos;&gt;")},
        {QStringLiteral("строка\r\nвторая\tтаб"), QStringLiteral("строка&#13;&#10;вторая&#9;таб")},
        {QStringLiteral("a") + QChar(0x01) + QChar(0xFFFF) + QStringLiteral("b"), QStringLiteral("ab")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {QString::fromUtf8("\xF0\x9F\x8D\xB7"), QString::fromUtf8("\xF0\x9F\x8D\xB7")},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Out, TEgaisXmlWriter::Escape(c.In)) << c.In.toStdString();
}

TEST(EgaisXmlWriter, NumbersWithAPointWhateverTheSeparator)
{
    // Taken before the separators change, because FormatSettings is shared state and not a local
    // of this test.
    const TScopedValue formats(FormatSettings);
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u' ';
    EXPECT_EQ(QStringLiteral("0.75"), TEgaisXmlWriter::Number(0.75));
    // Number drops a zero fraction, so 12.0 gives 12; Fixed below pads to the digits asked for.
    // Neither groups the thousands.
    EXPECT_EQ(QStringLiteral("12"), TEgaisXmlWriter::Number(12.0));
    EXPECT_EQ(QStringLiteral("123456.5"), TEgaisXmlWriter::Number(123456.5));
    EXPECT_EQ(QStringLiteral("1234567.00"), TEgaisXmlWriter::Fixed(Currency::fromInt(1234567), 2));
    EXPECT_EQ(QStringLiteral("-350.00"), TEgaisXmlWriter::Fixed(Currency::fromInt(-350), 2));
    // Raw units are ten-thousandths: 5000 / 10000 = 0.5, padded to four digits.
    EXPECT_EQ(QStringLiteral("0.5000"), TEgaisXmlWriter::Fixed(Currency::fromRaw(5000), 4));
}

TEST(EgaisXmlWriter, Layouts)
{
    const auto build = [](TEgaisXmlWriter& W) {
        W.Start(QStringLiteral("r"), {{QStringLiteral("a"), QStringLiteral("1\"2")}});
        W.Start(QStringLiteral("e"));
        // End takes no name and closes the innermost open element, here e. Without content it
        // still gets a separate end tag, unlike b, which Empty closes in place.
        W.End();
        W.Element(QStringLiteral("t"), QStringLiteral("<x>"));
        W.Start(QStringLiteral("p"));
        W.Empty(QStringLiteral("b"), {{QStringLiteral("v"), QStringLiteral("&")}});
        return W.Text(); // closes p and r
    };
    TEgaisXmlWriter indented(TEgaisXmlWriter::TLayout::Indented);
    EXPECT_EQ(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r a=\"1&quot;2\">\r\n  <e></e>\r\n  <t>&lt;x&gt;</t>\r\n"
                             "  <p>\r\n    <b v=\"&amp;\"/>\r\n  </p>\r\n</r>"),
              build(indented));
    TEgaisXmlWriter oneLine(TEgaisXmlWriter::TLayout::OneLine);
    EXPECT_EQ(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"1&quot;2\"><e></e><t>&lt;x&gt;</t><p><b v=\"&amp;\"/></p></r>"),
              build(oneLine));
    // The second argument lands between the declaration and the root; after that the tags break
    // onto new lines without indentation.
    TEgaisXmlWriter lines(TEgaisXmlWriter::TLayout::Lines, QStringLiteral(" "));
    EXPECT_EQ(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <r a=\"1&quot;2\">\r\n<e></e>\r\n<t>&lt;x&gt;</t>\r\n<p>\r\n"
                             "<b v=\"&amp;\"/>\r\n</p>\r\n</r>"),
              build(lines));
}
