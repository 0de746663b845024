/*
 * Checks the code tables of TMDLPUtils against lists written out by hand, then the functions that
 * turn a code into text, and last the SQL expressions that do the same inside a query. The
 * hand-written lists come from codeRange, and the four reason tables share MDLPReasonLists with
 * the test that reads a code back from its item. The SQL is compared twice: as text, and by
 * running it on the server through the DatabaseTest fixture, where its result is held against the
 * C++ functions.
 */
#include "services/MDLPUtilsCodes.h"

#include "core/Variants.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QSet>
#include <climits>
#include <gtest/gtest.h>

namespace mc = TMDLPUtils;

namespace {

// The literals hold Cyrillic in UTF-8, so they are decoded explicitly. An empty literal compares
// equal to a null QString, which lets the tables write "" for no text.
QString mdlpText(const char* text) { return QString::fromUtf8(text); }

using TMDLPNameFunction = QString (*)(const QString&, bool);

// The four lists that a document reason stores codes of, with their name functions.
struct TMDLPReasonList
{
    const char* name;
    TCodeNameTable list;
    TMDLPNameFunction function;
    // Written by hand and not read from the list, so a code lost from the table still gets asked
    // for.
    QList<int> codes;
};

// Both ends are included: codeRange(1, 3) gives 1, 2, 3. A start above the end gives an empty
// list.
QList<int> codeRange(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

// Withdrawal types have a gap at 25: the range 6 to 24 gives 19 codes, and 26, 27 and 28 make 22.
const TMDLPReasonList MDLPReasonLists[] = {
    {"WithdrawalTypes", mc::WithdrawalTypes, mc::GetWithdrawalTypeName, codeRange(6, 24) + QList<int>{26, 27, 28}},
    {"WithdrawalReasons", mc::WithdrawalReasons, mc::GetWithdrawalReasonName, codeRange(1, 16)},
    {"DestructionTypes", mc::DestructionTypes, mc::GetDESTRUCTIONTypeName, codeRange(1, 3)},
    {"DestructionReasons", mc::DestructionReasons, mc::GetDestructionReasonName, codeRange(1, 7)},
};

} // namespace

// The codes are compared as ordered lists, so a missing, extra, repeated or misplaced code fails
// alike.
TEST(MDLPUtilsCodes, ListsHoldTheirCodesOnceInOrder)
{
    const struct
    {
        const char* name;
        TCodeNameTable list;
        QList<int> codes;
    } numbered[] = {
        {"WithdrawalTypes", mc::WithdrawalTypes, codeRange(6, 24) + QList<int>{26, 27, 28}},
        {"WithdrawalReasons", mc::WithdrawalReasons, codeRange(1, 16)},
        {"EmissionTypes", mc::EmissionTypes, codeRange(1, 3)},
        {"DestructionTypes", mc::DestructionTypes, codeRange(1, 3)},
        {"DestructionReasons", mc::DestructionReasons, codeRange(1, 7)},
        {"SentTypes", mc::SentTypes, codeRange(0, 3)},
        {"DocIOStatuses", mc::DocIOStatuses, codeRange(1, 8)},
        {"ExitTypes", mc::ExitTypes, codeRange(1, 5)},
    };
    for (const auto& l : numbered) {
        QList<int> codes;
        for (const TCodeName& e : l.list) {
            // Text that is not a number becomes 0 here, which breaks the comparison wherever 0 is
            // not expected; of these lists only SentTypes begins with 0.
            codes << e.CODE.toString().toInt();
            EXPECT_FALSE(e.NAME.isEmpty()) << l.name;
        }
        EXPECT_EQ(codes, l.codes) << l.name;
    }
    // SGTIN statuses are words, not numbers, so distinct codes are counted through a set and three
    // positions are pinned: the first, one in the middle and index 53.
    QSet<QString> statuses;
    for (const TCodeName& e : mc::SGTINStatuses)
        statuses << e.CODE.toString();
    EXPECT_EQ(statuses.size(), 54);
    EXPECT_EQ(mc::SGTINStatuses[0].CODE.toString(), QStringLiteral("marked"));
    EXPECT_EQ(mc::SGTINStatuses[30].CODE.toString(), QStringLiteral("emission"));
    EXPECT_EQ(mc::SGTINStatuses[53].CODE.toString(), QStringLiteral("in_partial_dispensing_by_document"));
}

// The code is passed as text, and the functions differ in how strictly they read it. The
// withdrawal type must match exactly, so " 6" and "06" are unknown, while the emission type
// accepts a space before or after the 2.
TEST(MDLPUtilsCodes, NamesOfReasonCodes)
{
    struct Case
    {
        TMDLPNameFunction function;
        const char* code;
        bool typeAndName;
        const char* expected;
    };
    // A code that is not in the list comes back as "25: ?" whatever the flag says, so the flag
    // matters only for known codes. The typed text is kept as it was, spaces included, as in " 2:
    // Контрактное производство".
    const Case cases[] = {
        {mc::GetWithdrawalTypeName, "6", false, "Выборочный контроль"},
        {mc::GetWithdrawalTypeName, "6", true, "6: Выборочный контроль"},
        {mc::GetWithdrawalTypeName, "28", true, "28: Cамостоятельное уничтожение"},
        {mc::GetWithdrawalTypeName, "25", true, "25: ?"},
        {mc::GetWithdrawalTypeName, "25", false, "25: ?"},
        {mc::GetWithdrawalTypeName, " 6", false, " 6: ?"},
        {mc::GetWithdrawalTypeName, "06", true, "06: ?"},
        {mc::GetWithdrawalTypeName, "", true, ": ?"},
        {mc::GetWithdrawalReasonName, "4", false, "Выведен из оборота в результате выдачи для оказания мед. помощи"},
        {mc::GetWithdrawalReasonName, "5", true, "5: Выведен из оборота в результате выдачи для оказания мед. помощи"},
        {mc::GetWithdrawalReasonName, "17", false, "17: ?"},
        {mc::GetDESTRUCTIONTypeName, "3", true, "3: По решению суда"},
        {mc::GetDESTRUCTIONTypeName, "0", true, "0: ?"},
        {mc::GetDestructionReasonName, "7", false, "ЛП, исключенный из Государственного реестра лекарственных средств"},
        {mc::GetDestructionReasonName, "8", false, "8: ?"},
        {mc::GetEmissionTypeName, " 2", true, " 2: Контрактное производство"},
        {mc::GetEmissionTypeName, "2 ", false, "Контрактное производство"},
        {mc::GetEmissionTypeName, "3", true, "3: Иностранное производство"},
        {mc::GetEmissionTypeName, "4", true, "4: ?"},
        {mc::GetEmissionTypeName, "0", false, "0: ?"},
        {mc::GetEmissionTypeName, "два", false, "два: ?"},
        {mc::GetEmissionTypeName, "", true, ": ?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.function(mdlpText(c.code), c.typeAndName), mdlpText(c.expected)) << c.code;
}

// An editor offers "code: name" items and stores the code: every code of the four lists is read
// back from its item unchanged, the two withdrawal reasons of one name included.
TEST(MDLPUtilsCodes, EveryReasonCodeComesBackFromItsItem)
{
    for (const TMDLPReasonList& l : MDLPReasonLists) {
        SCOPED_TRACE(l.name);
        QSet<QString> items;
        for (int code : l.codes) {
            const QString text = QString::number(code);
            const QString item = l.function(text, true);
            items << item;
            // Only the part before the first ": " is taken, so "6: Выборочный контроль" gives "6"
            // and a further ": " inside a name would do no harm.
            EXPECT_EQ(item.section(QStringLiteral(": "), 0, 0), text);
            EXPECT_EQ(item, text + QStringLiteral(": ") + l.function(text, false));
            EXPECT_FALSE(item.endsWith(QStringLiteral(": ?"))) << item.toStdString();
        }
        // Items must differ even where names do not: withdrawal reasons 4 and 5 share a name, and
        // only the number in front keeps them apart.
        EXPECT_EQ(items.size(), l.codes.size());
    }
}

TEST(MDLPUtilsCodes, StatusAndKindTexts)
{
    // Statuses are matched exactly, by case and without trimming, and an unknown one is returned
    // unchanged. Two codes, "emission" and "emitted", share one text.
    const struct
    {
        const char* status;
        const char* text;
    } statuses[] = {
        {"in_sale", "Продан в розницу"},
        {"emission", "Эмитирован"},
        {"emitted", "Эмитирован"},
        {"moved_to_warehouse", "Принят на склад из ЗТК"},
        {"in_partial_dispensing_by_document", "Частично выдан по документам"},
        {"IN_SALE", "IN_SALE"},
        {"in_sale ", "in_sale "},
    };
    for (const auto& c : statuses)
        EXPECT_EQ(mc::GetStatusSGTINText(mdlpText(c.status)), mdlpText(c.text)) << c.status;
    EXPECT_EQ(mc::GetStatusSGTINText(QString()), QString());

    // The three functions treat unlisted values differently. The sent type shows the number but is
    // empty for -1, the exchange status is empty for each unlisted value here, and the exit type
    // shows the number, -1 included.
    const struct
    {
        int value;
        const char* sent;
        const char* io;
        const char* exit;
    } cases[] = {
        {-2, "-2", "", "-2"},
        {-1, "", "", "-1"},
        {0, "Прямой акцепт", "", "0"},
        {1, "Обратный акцепт", "Запрос получен", "Выбыл по документу"},
        {2, "Вывод через ККМ", "Запрос отправлен", "Продан в розницу"},
        {3, "Вывод через РВ", "Отказ получен", "Выбыл через РВ"},
        {4, "4", "Отказ отправлен", "Выбыл для оказания мед.помощи"},
        {5, "5", "Подтверждение получено", "Выбыл по льготному рецепту"},
        {6, "6", "Подтверждено нами", "6"},
        {7, "7", "Разукомплектовано", "7"},
        {8, "8", "Извлечено из SSCC", "8"},
        {9, "9", "", "9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mc::GetSentTypeText(c.value), mdlpText(c.sent)) << c.value;
        EXPECT_EQ(mc::GetDOCIOStatusText(c.value), mdlpText(c.io)) << c.value;
        EXPECT_EQ(mc::GetExitTypeText(c.value), mdlpText(c.exit)) << c.value;
    }
}

TEST(MDLPUtilsCodes, SQLTexts)
{
    // The whole text is pinned, leading space included. The last argument of decode is the column
    // itself, so a value without a name is shown as it is.
    EXPECT_EQ(mc::GetSentTypeTextSQL(mdlpText("m.accept_type")),
              mdlpText(" decode(m.accept_type,0,'Прямой акцепт',1,'Обратный акцепт',2,'Вывод через ККМ',"
                       "3,'Вывод через РВ',m.accept_type)"));
    EXPECT_EQ(mc::GetDocIOStatusTextSQL(mdlpText("io_status")),
              mdlpText(" decode(io_status,1,'Запрос получен',2,'Запрос отправлен',3,'Отказ получен',"
                       "4,'Отказ отправлен',5,'Подтверждение получено',6,'Подтверждено нами',"
                       "7,'Разукомплектовано',8,'Извлечено из SSCC',io_status)"));
}

// Runs an expression on the server over literal values, so no table has to be filled first. The
// expression must call its column v.
class MDLPUtilsCodesDB : public DatabaseTest
{
protected:
    // Each value (INT_MIN: NULL) as a smallint column, the mark's column type, and the expression.
    static QList<QVariantList> decodeOnServer(const QString& expression, const QList<int>& values)
    {
        QStringList rows;
        // rdb$database has exactly one row, so each select yields one value, and "union all" keeps
        // repeated values.
        for (int v : values)
            rows << QStringLiteral("select cast(%1 as smallint) as v from rdb$database")
                        .arg(v == INT_MIN ? QStringLiteral("null") : QString::number(v));
        return SelectRows(db(), QStringLiteral("select v,") + expression + QStringLiteral(" from (")
                                    + rows.join(QStringLiteral(" union all ")) + u')');
    }
};

// The server gives the function's text for every listed value and shows any other value as itself.
TEST_F(MDLPUtilsCodesDB, SQLTextsOnTheServer)
{
    const struct
    {
        const char* what;
        QString expression;
        QString (*function)(int);
        // Outside these values the function and the SQL may part: GetSentTypeText(-1) is empty,
        // while the SQL gives -1.
        QList<int> listed;
    } columns[] = {
        {"sent type", mc::GetSentTypeTextSQL(mdlpText("v")), mc::GetSentTypeText, codeRange(0, 3)},
        {"exchange status", mc::GetDocIOStatusTextSQL(mdlpText("v")), mc::GetDOCIOStatusText, codeRange(1, 8)},
    };
    // Sixteen values: -2 to 10 go past both ends of each list, then come the two limits of
    // smallint and NULL.
    const QList<int> values = codeRange(-2, 10) + QList<int>{32767, -32768, INT_MIN};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.what);
        const QList<QVariantList> rows = decodeOnServer(c.expression, values);
        // Rows and values are read by the same index below, so a different count has to stop the
        // test.
        ASSERT_EQ(rows.size(), values.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const int v = values[i];
            // NULL matches no listed value, so decode falls to its last argument, the column,
            // which is NULL too.
            if (v == INT_MIN) {
                EXPECT_TRUE(VarIsNull(rows[i][1]));
                continue;
            }
            // Confirms that the row belongs to this value before its text is judged.
            ASSERT_EQ(rows[i][0].toInt(), v);
            // For the sent type, 2 must give "Вывод через ККМ" and 4 must give "4".
            EXPECT_EQ(rows[i][1].toString(), c.listed.contains(v) ? c.function(v) : QString::number(v)) << v;
        }
    }
}
