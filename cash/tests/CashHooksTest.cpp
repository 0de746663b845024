// The kept script objects of the cash-desk hooks: created once, kept after a failure, run again
// without reloading, freed by their reset.
#include "cash/CashHooks.h"
#include "scripting/FastScriptUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeScript(const QString& path, const char* text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(CashHooks, KeptUntilResetAndTheCardScriptRunsOnceOnLoad)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("card.pas"));
    writeScript(file, "var Runs: Integer;\nbegin Runs := Runs + 1; end.\n");
    TMyFastScript* card = GetCashHookScript(TCashHook::RtlCreditCard, file);
    EXPECT_EQ(card->GetVariable(QStringLiteral("Runs")).toInt(), 1);
    EXPECT_EQ(GetCashHookScript(TCashHook::RtlCreditCard, file), card);
    card->Execute();  // its globals keep their values between firings
    EXPECT_EQ(card->GetVariable(QStringLiteral("Runs")).toInt(), 2);

    // Another hook of the same file is an object of its own, not run on load.
    TMyFastScript* afterSave = GetCashHookScript(TCashHook::RtlAfterSave, file);
    EXPECT_NE(afterSave, card);
    EXPECT_EQ(afterSave->GetVariable(QStringLiteral("Runs")).toInt(), 0);

    ResetRtlCreditCardScript();
    writeScript(file, "var Runs: Integer;\nbegin Runs := 10; end.\n");
    EXPECT_EQ(GetCashHookScript(TCashHook::RtlCreditCard, file)->GetVariable(QStringLiteral("Runs")).toInt(), 10);
    ResetRtlCreditCardScript();
    ResetRtlAfterSaveScript();
}

TEST(CashHooks, AMissingOrBrokenScriptRaisesOnceAndStaysKept)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.pas"));
    EXPECT_THROW(GetCashHookScript(TCashHook::RtlAfterSelectGood, missing), std::exception);
    EXPECT_NO_THROW(GetCashHookScript(TCashHook::RtlAfterSelectGood, missing));
    ResetRtlAfterSelectGoodScript();

    const QString broken = dir.filePath(QStringLiteral("broken.pas"));
    writeScript(broken, "begin x := ; end.\n");
    try {
        GetCashHookScript(TCashHook::EgaisQRPrint, broken);
        ADD_FAILURE() << "a broken script compiled";
    } catch (const MyScriptCompilerException& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Ошибка : "))) << e.what();
    }
    ResetEgaisQRPrintScript();
}
