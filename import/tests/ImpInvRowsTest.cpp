/*
 * Checks how the text of an imported invoice becomes marks, typed row fields and header values.
 * The mark cases parse whole multi-line texts and hold the count function to the parser's result,
 * and the writer is checked on its own. The field and row cases work on a client dataset laid out
 * by PrepareImportRowSet, filled either field by field or from tab-separated lines. The header
 * cases fill missing entries from the first row and check the date form the header uses.
 */
#include "import/ImpInvRows.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/MDLPUtilsMarks.h"

#include <gtest/gtest.h>

namespace {

const QString D = MARKS_ARRAY_INTERNAL_DELIMITER;
// A full scanned code: 01 with 14 digits, 21 with the serial, then the group separator and a tail.
// Its SGTIN is the 14 digits and the serial alone, so 04601234567890 and 5ABCDEFGHIJKL are joined
// and everything from the separator on is dropped.
const QString drugMark = QStringLiteral("0104601234567890215ABCDEFGHIJKL") + TMDLPUtils::GS + QStringLiteral("93abcd");

TEST(ImpInvMarksTest, LinesAreSplitCompletedAndBlankLinesSkipped)
{
    struct Case
    {
        QString text;
        QList<TImpInvMark> marks;
    };
    // A bare line of 18 digits is kept as the barcode and also taken as the SSCC. Prefixes match
    // in either letter case and values are trimmed, so " sscc: 123 " gives 123. When a prefix
    // repeats, the last value wins: SGTIN:1 then SGTIN:2 gives 2. A delimiter with nothing after
    // it adds nothing.
    const Case cases[] = {
        {QStringLiteral("CODE") + D + QStringLiteral("SGTIN:04600000000001ABC"),
         {{QStringLiteral("CODE"), QStringLiteral("04600000000001ABC"), QString()}}},
        {QStringLiteral("046012345678901234"),
         {{QStringLiteral("046012345678901234"), QString(), QStringLiteral("046012345678901234")}}},
        {drugMark, {{drugMark, QStringLiteral("046012345678905ABCDEFGHIJKL"), QString()}}},
        {QStringLiteral(" sscc: 123 ") + D + QStringLiteral("sgtin:  X "), {{QString(), QStringLiteral("X"), QStringLiteral("123")}}},
        {QStringLiteral("A") + D + QStringLiteral("SGTIN:1") + D + QStringLiteral("SGTIN:2"),
         {{QStringLiteral("A"), QStringLiteral("2"), QString()}}},
        {QStringLiteral("A\r\n\r\n  \r\nB"), {{QStringLiteral("A"), QString(), QString()}, {QStringLiteral("B"), QString(), QString()}}},
        {QStringLiteral("A") + D, {{QStringLiteral("A"), QString(), QString()}}},
        {QStringLiteral(" \r\n"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QList<TImpInvMark> marks = ParseImpInvMarks(c.text);
        // The sizes must match before the loop, which indexes both lists by the same i.
        ASSERT_EQ(marks.size(), c.marks.size());
        for (qsizetype i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].Barcode, c.marks[i].Barcode);
            EXPECT_EQ(marks[i].SGTIN, c.marks[i].SGTIN);
            EXPECT_EQ(marks[i].SSCC, c.marks[i].SSCC);
        }
        // The count follows the parser and not the line breaks: "A", two blank lines and "B" count
        // as 2.
        EXPECT_EQ(ImpInvMarksCount(c.text), c.marks.size());
    }
}

TEST(ImpInvMarksTest, WritersPutOnlyPresentIdentifiersInTheirOrder)
{
    // A missing part takes its delimiter with it, so the second mark starts straight with SGTIN:.
    // Lines are joined by CR LF with none after the last.
    EXPECT_EQ(ImpInvMarksText({{QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("C")},
                               {QString(), QStringLiteral("S2"), QString()},
                               {QStringLiteral("B3"), QString(), QStringLiteral("C3")}}),
              QStringLiteral("B<DELIM>SGTIN:S<DELIM>SSCC:C\r\nSGTIN:S2\r\nB3<DELIM>SSCC:C3"));
    EXPECT_EQ(ImpInvMarksText({}), QString());
}

TEST(ImpInvFieldTest, TextsAreConvertedByTheFieldType)
{
    TClientDataSet rows;
    PrepareImportRowSet(&rows);
    // The row stays in insert state for the whole table of cases and is never posted, so a later
    // case for the same field overwrites the earlier value.
    rows.Append();
    struct Case
    {
        const char* field;
        QString text;
        QVariant expected;   // invalid: the field stays empty
    };
    // PLACE_CAP1 first gets 4, rounded from 3.6, and then blank text must put 0 over it. PRICE is
    // rounded to four places, QUANTITY accepts a space between thousands and a decimal comma, and
    // ID_GOODS must hold more than 32 bits.
    const Case cases[] = {
        {"PLACE_CAP", QStringLiteral("  12 "), 12},
        {"PLACE_CAP1", QStringLiteral("3.6"), 4},
        {"PLACE_CAP1", QStringLiteral("   "), 0},
        {"NDS", QStringLiteral("abc"), 0},
        {"PRICE", QStringLiteral("10.123456"), 10.1235},
        {"QUANTITY", QStringLiteral("1 234,50"), 1234.5},
        {"QUANTITY", QStringLiteral("много"), 0.0},
        {"SHELF_LIFE", QStringLiteral("не дата"), QVariant()},
        {"SHELF_LIFE", QStringLiteral("15.01.2027"), QDate(2027, 1, 15)},
        {"ID_GOODS", QStringLiteral("9000000000"), qint64(9000000000)},
        {"NAME", QStringLiteral(" как есть "), QStringLiteral(" как есть ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text.toStdString());
        TField* f = rows.FieldByName(QString::fromLatin1(c.field));
        SetImpInvFieldFromText(f, c.text);
        // The type of the expected value picks the getter. Plain int and qint64 values both reach
        // the last branch and are compared as 64-bit integers.
        if (!c.expected.isValid())
            EXPECT_TRUE(f->IsNull());
        else if (c.expected.typeId() == QMetaType::QDate)
            EXPECT_EQ(f->AsDateTime().date(), c.expected.toDate());
        else if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(f->AsFloat(), c.expected.toDouble());
        else if (c.expected.typeId() == QMetaType::QString)
            EXPECT_EQ(f->AsString(), c.expected.toString());
        else
            EXPECT_EQ(f->AsLargeInt(), c.expected.toLongLong());
    }
}

TEST(ImpInvFieldTest, DataLinesWithValuesOutOfRangeLeaveOnlyThoseFieldsEmpty)
{
    TClientDataSet rows;
    PrepareImportRowSet(&rows);
    // The first line names the columns and the next holds the values. The extra column "none" does
    // not keep the row from being added.
    AppendImportDataLines(&rows, TStringList{QStringLiteral("NAME\tPRICE\tPLACE_CAP\tQUANTITY\tnone"),
                                             QStringLiteral("Аспирин\t1e300\t1e300\t2\tx")});
    ASSERT_EQ(rows.RecordCount(), 1);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин"));
    EXPECT_TRUE(rows.FieldByName(QStringLiteral("PRICE"))->IsNull());
    EXPECT_EQ(rows.FieldByName(QStringLiteral("PLACE_CAP"))->AsInteger(), 0);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("QUANTITY"))->AsFloat(), 2.0);
    // A total beyond the money range is refused, not wrapped.
    rows.Edit();
    // SetAsFloat goes round the text conversion, so the huge value gets into the row and the limit
    // is met only when the total is taken.
    rows.FieldByName(QStringLiteral("SUMMARY"))->SetAsFloat(1e300);
    rows.Post();
    try {
        ImportRowSetTotal(&rows);
        // Reached only if the total came back without an exception; the handler below then has
        // nothing to compare.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Сумма накладной вне допустимого диапазона"));
    }
}

TEST(ImpInvHeaderTest, EmptyHeaderValuesComeFromTheFirstRowOnly)
{
    TClientDataSet rows;
    PrepareImportRowSet(&rows);
    rows.Append();
    rows.FieldByName(QStringLiteral("NUMBER_DOC"))->SetAsString(QStringLiteral("N-1"));
    rows.FieldByName(QStringLiteral("DATE_DOC"))->SetAsDateTime(QDate(2026, 5, 6).startOfDay());
    rows.FieldByName(QStringLiteral("CODE_STORAGE"))->SetAsString(QStringLiteral("ТТ-2"));
    rows.Post();
    rows.Append();
    rows.FieldByName(QStringLiteral("FACTURA"))->SetAsString(QStringLiteral("из второй"));
    rows.Post();
    TStringList header;
    // Already filled, so N-1 from the first row must not replace it.
    header.SetValues(ImpInvHeader::NumberDoc, QStringLiteral("есть"));
    FillImportHeaderFromFirstRow(&rows, header);
    EXPECT_EQ(header.Values(ImpInvHeader::NumberDoc), QStringLiteral("есть"));
    EXPECT_EQ(header.Values(ImpInvHeader::DateDoc), QStringLiteral("06.05.2026"));
    EXPECT_EQ(header.Values(ImpInvHeader::Agent2Code), QStringLiteral("ТТ-2"));
    // The entry must be absent, not blank: FACTURA is set only in the second row, and the payment
    // deadline in neither.
    EXPECT_EQ(header.IndexOfName(ImpInvHeader::Factura), -1);
    EXPECT_EQ(header.IndexOfName(ImpInvHeader::PayDeadline), -1);
}

} // namespace

// Header dates are written in one form whatever the program's date format, and read back in it
// or in the forms suppliers write.
TEST(ImpInvHeaderTest, DatesKeepOneFormWhateverTheDateFormat)
{
    // Replaces the process-wide formats for this test and puts them back at the end of the scope,
    // so the dotted form cannot come from the current settings.
    const TScopedValue<TFormatSettings> formats{FormatSettings, TFormatSettings::Invariant()};
    EXPECT_EQ(QStringLiteral("06.05.2026"), ImpInvHeader::DateText(QDate(2026, 5, 6)));
    EXPECT_EQ(QString(), ImpInvHeader::DateText(QDate()));
    // 13.05.2026 settles that the day comes first, since 13 cannot be a month. Empty and
    // unreadable texts both give a null date, and null dates compare equal.
    const struct
    {
        const char* text;
        QDate date;
    } cases[] = {
        {"06.05.2026", QDate(2026, 5, 6)},
        {" 13.05.2026 ", QDate(2026, 5, 13)},
        {"2026-05-06", QDate(2026, 5, 6)},
        {"", QDate()},
        {"не дата", QDate()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.date, ImpInvHeader::DateValue(QString::fromUtf8(c.text))) << c.text;
}
