#include "core/kmUtils.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {
// The platform's field kinds, in their order.
enum TKind { kData, kCalculated, kLookup };
} // namespace

TEST(kmUtils, TCommonOverEnumerations)
{
    EXPECT_EQ(TCommon<TKind>::Coalesce(kData, kLookup, kData), kLookup);
    EXPECT_EQ(TCommon<TKind>::Coalesce(kCalculated, kLookup, kData), kCalculated);
    EXPECT_EQ(TCommon<TKind>::Coalesce({kData, kData}, kData), kData);
    EXPECT_EQ(TCommon<TKind>::Coalesce({kData, kLookup, kCalculated}, kData), kLookup);
    EXPECT_EQ(TCommon<TKind>::Coalesce(QList<TKind>{}, kCalculated), kCalculated);
    EXPECT_FALSE(TCommon<TKind>::ValueBetween(kLookup, kData, kCalculated));
    EXPECT_TRUE(TCommon<TKind>::ValueBetween(kCalculated, kData, kCalculated));
    EXPECT_EQ(TCommon<TKind>::IndexOf(kLookup, {kData, kLookup, kLookup}), 1);
    EXPECT_EQ(TCommon<TKind>::IndexOf({kData}, kLookup), -1);
    EXPECT_TRUE(TCommon<TKind>::ValueInSet({kData, kCalculated}, kCalculated));
    EXPECT_EQ(TCommon<int>::IfThen(false, 1, 2), 2);
}

TEST(kmUtils, TCommonFindsObjectsOnlyByIdentity)
{
    QObject a, b;
    a.setObjectName(QStringLiteral("same"));
    b.setObjectName(QStringLiteral("same"));
    EXPECT_TRUE(TCommon<QObject*>::ValueInSet(&a, {&b, &a}));
    EXPECT_FALSE(TCommon<QObject*>::ValueInSet(&a, {&b}));
    EXPECT_EQ(TCommon<QObject*>::IndexOf(QList<QObject*>{&a, &b}, &b), 1);
    EXPECT_EQ(TCommon<QObject*>::Coalesce(nullptr, &a, nullptr), &a);
}
