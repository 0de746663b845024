// The late-bound automation call: no Variant holds an automation object, so every call fails with
// the AsDispatch message, and the result is cleared first.
#include "core/kmInvokeDispatch.h"

#include "core/Exception.h"
#include "core/Variants.h"

#include <gtest/gtest.h>

namespace {

TEST(kmInvokeDispatch, EveryCallFailsWithTheAsDispatchMessage)
{
    const QVariant objects[] = {QVariant(42), QVariant(QStringLiteral("Excel.Application")), VarNull(), VarEmpty()};
    for (const QVariant& obj : objects) {
        QVariantList args{1, 2};
        QVariant result = 5;
        try {
            InvokeDispatchMethod(obj, QStringLiteral("Quit"), args, result, {true, false});
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ("IDispatch not found in Variant parameter (function AsDispatch)", e.message().toStdString());
        }
        EXPECT_FALSE(result.isValid()) << "cleared before the call";
        EXPECT_EQ(QVariantList({1, 2}), args) << "arguments untouched";
    }
    QVariantList many(33, 0);
    QVariant result;
    EXPECT_THROW(InvokeDispatchMethod(QVariant(1), QStringLiteral("M"), many, result, {}), Exception);
}

} // namespace
