#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/kmUtilsDataSet.h"

#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TClientDataSet> Source(int rows = 3)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftAutoInc);
    ds->FieldDefs().Add(QStringLiteral("BIG"), ftLargeint);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("D"), ftDateTime);
    ds->CreateDataSet();
    for (int i = 1; i <= rows; ++i)
        ds->AppendRecord({VarNull(), qlonglong(i) * 10000000000LL, QStringLiteral("Строка %1").arg(i),
                          QDateTime(QDate(2024, 1, i), QTime(10, 30))});
    return ds;
}

struct TRecordingProgress : IProgress
{
    qint64 max = 0, position = -1;
    QString text;
    void setMax(qint64 m) override { max = m; }
    void setPosition(qint64 p) override { position = p; }
    void setText(const QString& t, const QString&) override { text = t; }
    bool stopRequested() override { return false; }
};

} // namespace

TEST(kmUtilsDataSet, ReadDataSetWithExtraFields)
{
    auto src = Source();
    TClientDataSet dst;
    // A data field: rows copied one by one into the new field set.
    ReadDataSet(&dst, src.get(), {QStringLiteral("EXTRA")}, {ftString}, {fkData}, {50});
    EXPECT_EQ(dst.FieldCount(), 5);
    TField* extra = dst.FieldByName(QStringLiteral("EXTRA"));
    EXPECT_EQ(extra->FieldKind(), fkData);
    EXPECT_EQ(extra->Size(), 50);
    EXPECT_EQ(dst.RecordCount(), 3);
    EXPECT_EQ(dst.RecNo(), 1);
    EXPECT_FALSE(dst.LogChanges());
    dst.Edit();
    extra->SetAsString(QStringLiteral("можно писать"));
    dst.Post();

    // A calculated field: the packet, the field stays calculated.
    TClientDataSet calc;
    ReadDataSet(&calc, src.get(), {QStringLiteral("C")}, {ftFloat}, {fkCalculated}, {});
    EXPECT_EQ(calc.FieldByName(QStringLiteral("C"))->FieldKind(), fkCalculated);
    EXPECT_EQ(calc.RecordCount(), 3);
    EXPECT_EQ(calc.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Строка 1"));

    // No kinds: a data field, yet the rows come as the packet; two names share one type.
    TClientDataSet two;
    ReadDataSet(&two, src.get(), {QStringLiteral("A"), QStringLiteral("B")}, {ftInteger});
    EXPECT_EQ(two.FieldByName(QStringLiteral("A"))->DataType(), ftInteger);
    EXPECT_EQ(two.FieldByName(QStringLiteral("B"))->DataType(), ftInteger);
    EXPECT_EQ(two.FieldByName(QStringLiteral("B"))->FieldKind(), fkData);
    EXPECT_EQ(two.RecordCount(), 3);

    try {
        ReadDataSet(&dst, src.get(), {QStringLiteral("X")}, {});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("В списке типов полей должен быть хотя бы один элемент"));
    }

    // Plain copy of the visible records of a filtered source, in its order.
    src->SetFilter(QStringLiteral("ID > 1"));
    src->SetFiltered(true);
    src->SetIndexFieldNames(QStringLiteral("NAME"));
    src->AddIndex(QStringLiteral("desc"), QStringLiteral("ID"), ixDescending);
    src->SetIndexName(QStringLiteral("desc"));
    TClientDataSet plain;
    ReadDataSet(&plain, src.get());
    ASSERT_EQ(plain.RecordCount(), 2);
    EXPECT_EQ(plain.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
}

TEST(kmUtilsDataSet, CopyDataSetToCDS)
{
    auto src = Source(0);
    TClientDataSet dst;
    EXPECT_EQ(CopyDataSetToCDS(&dst, src.get(), nullptr, false), 0);
    EXPECT_TRUE(dst.Active());
    EXPECT_EQ(dst.RecordCount(), 0);
    EXPECT_EQ(dst.FieldNames(), src->FieldNames());

    auto full = Source(4);
    TRecordingProgress progress;
    EXPECT_EQ(CopyDataSetToCDS(&dst, full.get(), &progress, false), 4);
    EXPECT_EQ(progress.text, QStringLiteral("Идет копирование файлов"));
    EXPECT_EQ(progress.max, 4);
    EXPECT_EQ(progress.position, 4);
    EXPECT_EQ(dst.RecordCount(), 4);

    // By name into an existing structure; a failing record is cancelled, earlier ones stay.
    TClientDataSet byName;
    byName.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    byName.FieldDefs().Add(QStringLiteral("ID"), ftSmallint);
    byName.CreateDataSet();
    full->SetRecNo(3);
    full->Edit();
    full->FieldByName(QStringLiteral("ID"))->SetAsInteger(70000);   // beyond a small integer
    full->Post();
    EXPECT_THROW(CopyDataSetToCDS(&byName, full.get(), nullptr, true), Exception);
    EXPECT_EQ(byName.State(), dsBrowse);
    EXPECT_EQ(byName.RecordCount(), 2);
}

TEST(kmUtilsDataSet, SaveDataSetAsCDSConvertsTypes)
{
    auto src = Source();
    TClientDataSet dst;
    SaveDataSetAsCDS(&dst, src.get(), false, QString(), nullptr, true);
    EXPECT_EQ(dst.FieldByName(QStringLiteral("ID"))->DataType(), ftInteger);
    EXPECT_EQ(dst.FieldByName(QStringLiteral("BIG"))->DataType(), ftFloat);
    EXPECT_EQ(dst.RecordCount(), 3);
    dst.Last();
    EXPECT_EQ(dst.FieldByName(QStringLiteral("BIG"))->AsFloat(), 3e10);

    TRecordingProgress progress;
    SaveDataSetAsCDS(&dst, src.get(), true, QStringLiteral("N"), &progress, true);
    EXPECT_EQ(dst.Fields(0)->FieldName(), QStringLiteral("N"));
    EXPECT_EQ(dst.Fields(0)->DataType(), ftAutoInc);
    EXPECT_EQ(dst.Fields(1)->FieldName(), QStringLiteral("ID"));
    dst.Last();
    EXPECT_EQ(dst.FieldByName(QStringLiteral("N"))->AsInteger(), 3);
    EXPECT_EQ(dst.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Строка 3"));
    EXPECT_EQ(progress.position, 100);
    EXPECT_EQ(progress.text, QStringLiteral("Идет сохранение таблицы..."));
}

TEST(kmUtilsDataSet, Base64PacketRoundTrip)
{
    auto src = Source();
    const QString text = DataSetToBase64(src.get());
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    TClientDataSet dst;
    LoadCDSFromBase64(text, &dst);
    EXPECT_EQ(dst.FieldNames(), src->FieldNames());
    ASSERT_EQ(dst.RecordCount(), 3);
    for (src->First(), dst.First(); !src->Eof(); src->Next(), dst.Next())
        for (int i = 0; i < src->FieldCount(); ++i)
            EXPECT_EQ(dst.Fields(i)->AsString(), src->Fields(i)->AsString());
    EXPECT_THROW(LoadCDSFromBase64(QStringLiteral("это не base64!"), &dst), Exception);
    EXPECT_THROW(LoadCDSFromBase64(QStringLiteral("AAAA"), &dst), Exception);

    // Calculated fields travel as values.
    TClientDataSet withCalc;
    withCalc.AddField(QStringLiteral("A"), ftInteger);
    withCalc.AddField(QStringLiteral("TWICE"), ftInteger, 0, fkCalculated);
    withCalc.OnCalcFields = [](TDataSet* d) {
        d->FieldByName(QStringLiteral("TWICE"))->SetAsInteger(d->FieldByName(QStringLiteral("A"))->AsInteger() * 2);
    };
    withCalc.CreateDataSet();
    withCalc.AppendRecord({21});
    LoadCDSFromBase64(DataSetToBase64(&withCalc), &dst);
    EXPECT_EQ(dst.FieldByName(QStringLiteral("TWICE"))->AsInteger(), 42);
}

TEST(kmUtilsDataSet, RefreshRecordKeepsTheEditState)
{
    auto src = Source();
    src->Edit();
    src->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("правка"));
    RefreshRecord(src.get());
    EXPECT_EQ(src->State(), dsEdit);
    src->Cancel();
    EXPECT_EQ(src->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("правка"));
    RefreshRecord(src.get());
    EXPECT_EQ(src->State(), dsBrowse);
    TClientDataSet closed;
    RefreshRecord(&closed);
}
