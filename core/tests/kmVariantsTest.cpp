#include "core/kmVariants.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"
#include "ConvTestSupport.h"
#include "testkit/Printers.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

QVariant S(const char* text) { return QVariant(QString::fromUtf8(text)); }

class VariantsUnderDecimals : public ::testing::TestWithParam<DecimalCase>
{
protected:
    void SetUp() override { m_guard = std::make_unique<FormatSettingsGuard>(GetParam().settings); }
    void TearDown() override { m_guard.reset(); }
    QString L(const char* text) const { return Localized(QString::fromUtf8(text), FormatSettings); }

private:
    std::unique_ptr<FormatSettingsGuard> m_guard;
};

INSTANTIATE_TEST_SUITE_P(Decimals, VariantsUnderDecimals, ::testing::Values(CommaDecimals(), PointDecimals()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(VariantsUnderDecimals, ReadersGiveTheDefaultOnlyForEmptyAndNull)
{
    struct IntCase { QVariant value; int nullValue; int expected; };
    const IntCase ints[] = {
        {VarNull(), -1, -1},          {VarEmpty(), -1, -1},       {S(" 42 "), -1, 42},
        {S("x"), -1, 0},              {QVariant(2.6), -1, 3},     {QVariant(2.5), -1, 2},  // ties to even
        {QVariant(-3.5), 0, -4},      {QVariant(true), 0, 1},     {QVariant(qint64(7)), 0, 7},
        {QVariant::fromValue(Currency::fromRaw(25000)), 0, 2},   // 2.5 -> 2
        {QVariant(QByteArray("17")), 0, 17},
        {QVariant(QDateTime(QDate(2021, 1, 15), QTime(18, 0))), 0, 44212},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(AsInteger(c.value, c.nullValue), c.expected) << c.value.typeName();
    EXPECT_THROW(AsInteger(QVariant(qint64(1) << 40)), EVariantError);
    EXPECT_THROW(AsInteger(QVariant(QVariantList{1, 2})), EVariantError);
    EXPECT_EQ(AsInt64(QVariant(qint64(1) << 40)), qint64(1) << 40);
    EXPECT_EQ(AsInt64Value(S("9223372036854775807")), INT64_MAX);
    EXPECT_THROW(AsInt64(QVariant(1e300)), EVariantError);

    EXPECT_DOUBLE_EQ(AsFloat(S("1 234,5 руб.")), 1234.5);
    EXPECT_DOUBLE_EQ(AsFloat(VarNull(), -1), -1);
    EXPECT_DOUBLE_EQ(AsFloat(S("abc"), -1), 0);
    EXPECT_DOUBLE_EQ(AsFloat(QVariant::fromValue(Currency::fromRaw(15))), 0.0015);

    EXPECT_EQ(AsCurrency(S("12,345")), Currency::fromRaw(123450));
    EXPECT_EQ(AsCurrency(S("12.345")), Currency::fromRaw(123450));
    EXPECT_EQ(AsCurrency(S("0,00005")), Currency::fromRaw(0));   // ties to even
    EXPECT_EQ(AsCurrency(S("abc"), Currency::fromInt(9)), Currency());
    EXPECT_EQ(AsCurrency(VarNull(), Currency::fromInt(9)), Currency::fromInt(9));
    EXPECT_EQ(AsCurrency(QVariant(3)), Currency::fromInt(3));
    EXPECT_EQ(AsCurrency(QVariant(0.1 + 0.2)), Currency::fromRaw(3000));
    EXPECT_THROW(AsCurrency(QVariant(1e300)), EVariantError);

    struct BoolCase { QVariant value; bool expected; };
    const BoolCase bools[] = {{S(" нет "), false}, {S("да"), true}, {QVariant(0.0), false}, {QVariant(2), true},
                              {QVariant(false), false}, {VarNull(), true}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(AsBoolean(c.value, true), c.expected) << c.value.typeName();
}

TEST_P(VariantsUnderDecimals, TextForms)
{
    EXPECT_EQ(AsString(VarEmpty(), QStringLiteral("n/a")), QString());
    EXPECT_EQ(AsString(VarNull(), QStringLiteral("n/a")), QStringLiteral("n/a"));
    EXPECT_EQ(AsString(QVariant(12.5)), L("12,5"));
    EXPECT_EQ(AsString(QVariant::fromValue(Currency::fromRaw(12345000))), L("1234,5"));
    EXPECT_EQ(AsString(QVariant(-7)), QStringLiteral("-7"));
    EXPECT_EQ(AsString(QVariant(true)), QStringLiteral("True"));
    EXPECT_EQ(AsString(QVariant(QDate(2021, 1, 15))), QStringLiteral("15.01.2021"));
    EXPECT_EQ(AsString(QVariant(QDateTime(QDate(2021, 1, 15), QTime(10, 30)))), QStringLiteral("15.01.2021 10:30:00"));
    EXPECT_EQ(AsString(QVariant(StringToAnsi(u"Цена"))), QStringLiteral("Цена")); // 8-bit text is Windows-1251
    EXPECT_THROW(AsString(VarFromStream(nullptr)), EVariantError);

    EXPECT_EQ(AsChar(S("abc")), u'a');
    EXPECT_EQ(AsChar(S(""), u'?'), u'?');
    EXPECT_EQ(AsChar(VarNull(), u'?'), u'?');
    EXPECT_EQ(AsChar(QVariant(12.5)), u'1');
}

TEST(kmVariants, DatesReadAsLocalTimeInEveryZone)
{
    for (const char* zone : {"Europe/Moscow", "America/New_York"}) {
        TimeZoneGuard tz(zone);
        const QDateTime utc(QDate(2021, 1, 15), QTime(7, 30), Qt::UTC);
        EXPECT_EQ(AsDateTime(S("2021-01-15T07:30:00Z")), utc) << zone;
        EXPECT_EQ(AsDateTime(S("2021-01-15T07:30:00Z")).timeSpec(), Qt::LocalTime) << zone;
        EXPECT_EQ(AsDateTime(S("15.01.2021 10:30")), QDateTime(QDate(2021, 1, 15), QTime(10, 30))) << zone;
        EXPECT_EQ(AsDateTime(QVariant(44211.5)), QDateTime(QDate(2021, 1, 15), QTime(12, 0))) << zone;
        EXPECT_EQ(AsDateTime(QVariant(QDate(2021, 1, 15))), QDateTime(QDate(2021, 1, 15), QTime(0, 0))) << zone;
    }
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(AsDateTime(VarNull(), def), def);
    EXPECT_TRUE(AsDateTime(S("не дата"), def).isNull());
    EXPECT_TRUE(AsDateTime(QVariant(0)).isNull());
}

TEST(kmVariants, WritersGiveNullForTheNoValueMarker)
{
    EXPECT_TRUE(VarIsNull(AsVarNull_Integer(0)));
    EXPECT_EQ(AsVarNull_Integer(5).metaType().id(), QMetaType::Int);
    EXPECT_TRUE(VarIsNull(AsVarNull_Integer(-1, -1)));
    EXPECT_EQ(AsVarNull_Int64(0, -1).metaType().id(), QMetaType::LongLong);
    EXPECT_TRUE(VarIsNull(AsVarNull_Double(0.0)));
    EXPECT_EQ(AsVarNull_Double(1e-300).toDouble(), 1e-300);
    EXPECT_TRUE(VarIsNull(AsVarNull_DT(QDateTime())));
    const QDateTime dt(QDate(2021, 1, 15), QTime(10, 30));
    EXPECT_EQ(AsVarNull_DT(dt).toDateTime(), dt);
    EXPECT_TRUE(VarIsNull(AsVarNull_DT(dt, dt)));
    EXPECT_TRUE(VarIsNull(AsVarNull_String(QStringLiteral(" "), QString(), true)));
    EXPECT_EQ(AsVarNull_String(QStringLiteral(" ")), QVariant(QStringLiteral(" ")));
    EXPECT_EQ(AsVarNull_String(QStringLiteral(" x "), QStringLiteral("X"), true), QVariant(QStringLiteral(" x ")));
    EXPECT_TRUE(VarIsNull(AsVarNull_String(QString())));
    EXPECT_TRUE(VarIsNull(AsVarNull_Bool(false)));
    EXPECT_EQ(AsVarNull_Bool(true).metaType().id(), QMetaType::Int);
    EXPECT_EQ(AsVarNull_Bool(true).toInt(), 1);
}

TEST(kmVariants, SamenessAndCoalescing)
{
    FormatSettingsGuard guard;
    struct Case { QVariant a, b; bool same; };
    const Case cases[] = {
        {QVariant(5), S("5"), true},
        {S("5,0"), QVariant(5.0), true},
        {QVariant(5), QVariant(5.0), true},
        {QVariant(5), QVariant::fromValue(Currency::fromInt(5)), true},
        {QVariant(qulonglong(5)), QVariant(5), true},
        {QVariant(-1), QVariant(qulonglong(UINT64_MAX)), false},
        {S("a"), S("A"), false},
        {S("abc"), QVariant(0), false},     // unreadable text is not the same as a number
        {VarNull(), VarNull(), true},
        {VarEmpty(), VarEmpty(), true},
        {VarEmpty(), VarNull(), false},
        {VarNull(), QVariant(0), false},
        {S(""), VarEmpty(), false},
        {QVariant(true), QVariant(1), true},
        {QVariant(QDate(2021, 1, 15)), QVariant(QDateTime(QDate(2021, 1, 15), QTime(0, 0))), true},
        {QVariant(QDate(2021, 1, 15)), S("15.01.2021"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarSameValue(c.a, c.b), c.same) << c.a.typeName() << " " << c.b.typeName();
        EXPECT_EQ(VarSameValue(c.b, c.a), c.same) << c.b.typeName() << " " << c.a.typeName();
    }

    EXPECT_EQ(NullIf(QVariant(5), S("5")), QVariant(0));
    EXPECT_TRUE(VarIsNull(NullIf(QVariant(5), QVariant(5), VarNull())));
    EXPECT_EQ(NullIf(VarNull(), VarNull(), QVariant(-1)), QVariant(-1));
    EXPECT_TRUE(VarIsEmpty(NullIf(VarEmpty(), VarNull())));
    EXPECT_EQ(NullIf(QVariant(6), QVariant(5)), QVariant(6));

    EXPECT_EQ(ReplaceIfInArray(QVariant(2), {S("1"), S("2")}, S("x")), S("x"));
    EXPECT_EQ(ReplaceIfInArray(QVariant(3), {S("1"), S("2")}, S("x")), QVariant(3));
    EXPECT_TRUE(VarIsNull(NullIfInArray(S(""), {VarNull(), S("")})));

    EXPECT_EQ(CoalesceVariant(VarNull(), QVariant(2)), QVariant(2));
    EXPECT_EQ(CoalesceVariant(QVariant(0), QVariant(2)), QVariant(0));
    EXPECT_EQ(Coalesce_Var({VarNull(), VarEmpty(), QVariant(0)}), QVariant(0)); // zero is a value
    EXPECT_TRUE(VarIsNull(Coalesce_Var({VarNull(), VarEmpty()})));
    EXPECT_TRUE(VarIsNull(Coalesce_Var({})));
}

TEST(kmVariants, StreamVariantsCarryAPointerOnly)
{
    QBuffer buffer;
    const QVariant v = VarFromStream(&buffer);
    EXPECT_EQ(VarToStream(v), &buffer);
    QBuffer other;
    EXPECT_EQ(VarToStream(QVariant(5), &other), &other);
    // A device pointer stored for another reason is not a stream Variant.
    EXPECT_EQ(VarToStream(QVariant::fromValue<QObject*>(&buffer), nullptr), nullptr);

    TVarListObject item(QVariant(12.5));
    const QVariant held = QVariant::fromValue(item);
    EXPECT_EQ(held.value<TVarListObject>().Value, QVariant(12.5));
}

TEST(kmVariants, CopyOleStreamCopiesTheWholeSourceFromItsStart)
{
    // More than one block, so the copy runs in several reads.
    QByteArray content(2 * 1048576 + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    QBuffer source(&content);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(source.seek(1000)); // the copy starts at the beginning anyway

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("head");
    CopyOleStreamToStream(VarFromStream(&source), file);
    file.seek(0);
    EXPECT_EQ(file.readAll(), QByteArray("head") + content);

    // A device given as a plain object pointer is taken too.
    QBuffer target;
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    CopyOleStreamToStream(QVariant::fromValue<QObject*>(&source), target);
    EXPECT_EQ(target.data().size(), content.size());

    EXPECT_THROW(CopyOleStreamToStream(QVariant(5), target), EVariantError);
    EXPECT_THROW(CopyOleStreamToStream(VarEmpty(), target), EVariantError);
    QBuffer closed;
    EXPECT_THROW(CopyOleStreamToStream(VarFromStream(&closed), target), Exception);
    QBuffer readOnlyTarget;
    ASSERT_TRUE(readOnlyTarget.open(QIODevice::ReadOnly));
    EXPECT_THROW(CopyOleStreamToStream(VarFromStream(&source), readOnlyTarget), Exception);
}

} // namespace
