#include "core/Variants.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DBValues.h"
#include "platform/dataset/DataStorage.h"

#include <QFile>
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// Texts of either stored form: code page 1251 characters at every place of the sixteen-character
// blocks, characters the code page lacks, U+0000 and U+0098, short and long, and longer than an
// arena chunk.
struct TextCase { const char* what; QString text; bool narrow; };

std::vector<TextCase> TextCases()
{
    const QString specials = QStringLiteral("№Ёё«»–—€‰");
    std::vector<TextCase> cases = {
        {"empty", QString(), true},
        {"ascii", QStringLiteral("Aspirin 500"), true},
        {"russian", QStringLiteral("Парацетамол 500мг табл. №10"), true},
        {"specials", specials + QStringLiteral(" «ёлка»"), true},
        {"outside the code page", QStringLiteral("Tablete ā 𝄞 ключ"), false},
        {"nul and 0x98", QStringLiteral("a") + QChar(u'\0') + QChar(u'\x98') + QStringLiteral("b"), true},
        {"126 letters", QString(126, QChar(u'ж')), true},
        {"127 letters", QString(127, QChar(u'ж')), true},
        {"127 wide", QString(126, QChar(u'ж')) + QChar(u'ā'), false},
        {"longer than a chunk", QString(40000, QChar(u'щ')) + QStringLiteral("№"), true},
        {"wide, longer than a chunk", QString(40000, QChar(u'ā')), false},
    };
    // A special character at each place of the first blocks.
    for (int at : {0, 7, 15, 16, 17, 31, 32, 33}) {
        QString t(40, QChar(u'д'));
        t[at] = specials[at % specials.size()];
        cases.push_back({"special in a block", t, true});
        t[at] = QChar(u'ā');
        cases.push_back({"wide in a block", t, false});
    }
    return cases;
}

TFieldDefs OneText()
{
    TFieldDefs defs;
    defs.Add(QStringLiteral("T"), ftString, 50);
    return defs;
}

} // namespace

TEST(DataStorage, TextsKeepTheirValueInEitherFormAndAcrossPages)
{
    const std::vector<TextCase> cases = TextCases();
    TMemoryStorage st(OneText());
    // Slots in the first page and far beyond it, so that copies cross pages.
    st.AppendSlots(70000 + int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const TextCase& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(i));
        const int slot = int(i);
        st.SetString(slot, 0, c.text);
        EXPECT_FALSE(st.IsNull(slot, 0));
        EXPECT_EQ(st.GetString(slot, 0).toString(), c.text);
        EXPECT_EQ(st.GetString(slot, 0).size(), c.text.size());
        EXPECT_EQ(st.GetString(slot, 0).IsNarrow(), c.narrow && !c.text.isEmpty());
        EXPECT_EQ(st.GetVariant(slot, 0), QVariant(c.text));
        // A copy to another page, a copy within the page, and back.
        const int far = 70000 + int(i);
        st.CopySlot(slot, far);
        EXPECT_EQ(st.GetString(far, 0).toString(), c.text);
        EXPECT_TRUE(st.SameValue(slot, far, 0));
        st.CopySlot(far, slot + 1);
        EXPECT_EQ(st.GetString(slot + 1, 0).toString(), c.text);
        // The same text given in the other form compares equal.
        const QString wide = c.text;
        EXPECT_EQ(CompareDBText(st.GetString(far, 0), wide, false), 0);
        EXPECT_TRUE(st.GetString(far, 0) == TStoredText(wide));
    }
    // Every text is still there after the others were written.
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_EQ(st.GetString(70000 + int(i), 0).toString(), cases[i].text) << i;
    st.SetNull(70000, 0);
    EXPECT_TRUE(st.IsNull(70000, 0));
    EXPECT_TRUE(st.GetString(70000, 0).isEmpty());
}

TEST(DataStorage, TextComparisonIsTheSameForEitherForm)
{
    // The order of the one-byte form against the UTF-16 form and UTF-16 against itself.
    const QStringList texts = {QString(), QStringLiteral("а"), QStringLiteral("А"), QStringLiteral("б"),
                               QStringLiteral("е"), QStringLiteral("ё"), QStringLiteral("Ё"), QStringLiteral("ж"),
                               QStringLiteral("№1"), QStringLiteral("z"), QStringLiteral("Z"), QStringLiteral("ā"),
                               QStringLiteral("еж"), QStringLiteral("ёж"), QStringLiteral("Ежик"), QStringLiteral("ёжик")};
    TMemoryStorage st(OneText());
    st.AppendSlots(int(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        st.SetString(i, 0, texts[i]);
    for (int a = 0; a < texts.size(); ++a) {
        for (int b = 0; b < texts.size(); ++b) {
            for (bool ci : {false, true}) {
                const int expected = CompareDBText(QStringView(texts[a]), QStringView(texts[b]), ci);
                EXPECT_EQ(CompareDBText(st.GetString(a, 0), st.GetString(b, 0), ci), expected)
                    << texts[a].toStdString() << " / " << texts[b].toStdString() << " ci " << ci;
                EXPECT_EQ(CompareDBText(st.GetString(a, 0), texts[b], ci), expected);
                EXPECT_EQ(CompareDBText(texts[a], st.GetString(b, 0), ci), expected);
            }
        }
    }
}

TEST(DataStorage, RewrittenTextsLeaveNoGrowingArena)
{
    // Texts rewritten again and again: the dead ones are dropped, the live ones stay.
    TMemoryStorage st(OneText());
    st.AppendSlots(300);
    QStringList last(300);
    for (int round = 0; round < 200; ++round) {
        for (int s = 0; s < 300; ++s) {
            last[s] = QStringLiteral("Товар %1, правка %2 ").arg(s).arg(round) + QString(s % 90, QChar(u'я'));
            if (s % 7 == 3)
                last[s] += QChar(u'ā');
            st.SetString(s, 0, last[s]);
        }
        // Copies share a text within a page; dropping one keeps the other.
        st.CopySlot(5, 6);
        last[6] = last[5];
        st.SetString(5, 0, QStringLiteral("x"));
        last[5] = QStringLiteral("x");
    }
    // One slot rewritten on its own: the arena is rebuilt under the others.
    for (int k = 0; k < 30000; ++k)
        st.SetString(0, 0, QStringLiteral("Снова и снова, раз %1").arg(k));
    last[0] = QStringLiteral("Снова и снова, раз 29999");
    for (int s = 0; s < 300; ++s)
        ASSERT_EQ(st.GetString(s, 0).toString(), last[s]) << s;
    EXPECT_LT(st.MemoryUsage(), qint64(2) << 20);
}

TEST(DataStorage, IntegersWidenWhenAValueNeedsIt)
{
    TFieldDefs defs;
    defs.Add(QStringLiteral("I"), ftLargeint);
    defs.Add(QStringLiteral("M"), ftCurrency);
    TMemoryStorage st(defs);
    st.AppendSlots(70000);
    for (int s = 0; s < 70000; s += 7)
        st.SetInt(s, 0, -s);
    st.SetNull(14, 0);
    st.SetInt(69993, 0, Q_INT64_C(1) << 40);
    st.SetInt(7, 1, Q_INT64_C(-9223372036854775807));
    for (int s = 0; s < 70000; s += 7) {
        if (s == 14) {
            EXPECT_TRUE(st.IsNull(s, 0));
            EXPECT_EQ(st.GetInt(s, 0), 0);
        } else {
            ASSERT_EQ(st.GetInt(s, 0), s == 69993 ? Q_INT64_C(1) << 40 : -s) << s;
        }
    }
    EXPECT_EQ(st.GetInt(7, 1), Q_INT64_C(-9223372036854775807));
    EXPECT_TRUE(st.IsNull(8, 1));

    // Bulk loads widen too; nulls read as zero whatever the packet held.
    TMemoryStorage loaded(defs);
    loaded.AppendSlots(3);
    const qint64 values[3] = {5, Q_INT64_C(5000000000), 77};
    const uchar nulls[1] = {0x4};
    loaded.LoadFixedColumn(0, 3, reinterpret_cast<const char*>(values), nulls);
    EXPECT_EQ(loaded.GetInt(0, 0), 5);
    EXPECT_EQ(loaded.GetInt(1, 0), Q_INT64_C(5000000000));
    EXPECT_TRUE(loaded.IsNull(2, 0));
    EXPECT_EQ(loaded.GetInt(2, 0), 0);
}

TEST(DataStorage, ReadsPacketsOfTheFirstBinaryVersion)
{
    // Written by the first version, whose texts were all UTF-16.
    TClientDataSet ds;
    ds.LoadFromFile(QStringLiteral(OST_TEST_DATA_DIR "/texts-v1.cds"));
    const QStringList names = {QStringLiteral("Анальгин №5 «ёж» — Ёлка"), QString(), QStringLiteral("ключ 𝄞"),
                               QStringLiteral("plain ascii"), QString(300, QChar(u'щ')) + QStringLiteral("ā")};
    ASSERT_EQ(ds.RecordCount(), names.size());
    int i = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++i) {
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), i + 1);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->IsNull(), i == 1);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), names[i]);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("NOTE"))->AsString(), i == 3 ? QString() : QString(200 + i, QChar(u'ы')));
    }
    // Found by key in either form, with and without case, by scanning and (with more records) by
    // the hash look-up.
    for (int more : {0, 100}) {
        for (int k = 0; k < more; ++k)
            ds.AppendRecord({1000 + k, QStringLiteral("Другой %1").arg(k), VarNull()});
        EXPECT_TRUE(ds.Locate(QStringLiteral("NAME"), QStringLiteral("анальгин №5 «ЁЖ» — ёлка"), loCaseInsensitive));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
        EXPECT_FALSE(ds.Locate(QStringLiteral("NAME"), QStringLiteral("анальгин №5 «ЁЖ» — ёлка"), {}));
        EXPECT_TRUE(ds.Locate(QStringLiteral("NAME"), QStringLiteral("КЛЮЧ 𝄞"), loCaseInsensitive));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
        EXPECT_TRUE(ds.Locate(QStringLiteral("NAME"), QStringLiteral("Plain"), loPartialKey | loCaseInsensitive));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 4);
    }
}

TEST(DataStorage, IndexOrderMixesBothForms)
{
    // Enough records for the sort on several threads; texts of both forms with shared prefixes.
    const QStringList pieces{QStringLiteral("Ёж"), QStringLiteral("еж"), QStringLiteral("ā"), QStringLiteral("A"),
                             QStringLiteral("a"), QStringLiteral("№"), QStringLiteral("Парацетамол 500мг "),
                             QStringLiteral("𝄞"), QString()};
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("S"), ftString, 100);
    ds.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    quint32 seed = 777;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
    std::vector<std::pair<QString, int>> rows;
    for (int i = 0; i < 120000; ++i) {
        QString s;
        for (int k = 0, parts = int(next() % 5); k < parts; ++k)
            s += pieces[qsizetype(next() % pieces.size())];
        rows.emplace_back(s, i);
        ds.AppendRecord({s, i});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return CompareDBText(a.first, b.first, false) < 0;
    });
    ds.SetIndexFieldNames(QStringLiteral("S"));
    size_t i = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++i)
        ASSERT_EQ(ds.FieldByName(QStringLiteral("N"))->AsInteger(), rows[i].second) << i;
    EXPECT_EQ(i, rows.size());
}
