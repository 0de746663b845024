#include "services/LoginThrottle.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// The throttle on a clock the test moves.
struct TClockedThrottle
{
    explicit TClockedThrottle(const TLoginThrottle::TLimits& Limits = TLoginThrottle::TLimits())
        : throttle(Limits, [this] { return now; })
    {
    }

    // A log-in whose check fails (true) or succeeds; whether it was checked at all.
    bool tryLogIn(const QString& Account, const QString& Source, bool Right)
    {
        TLoginThrottle::TAttempt a = throttle.Begin(Account, Source, 0);
        if (!a.Admitted())
            return false;
        if (Right)
            a.Succeeded();
        else
            a.Failed();
        return true;
    }
    qint64 waitFor(const QString& Account, const QString& Source)
    {
        const TLoginThrottle::TAttempt a = throttle.Begin(Account, Source, 0);
        return a.Admitted() ? 0 : a.WaitMs();
    }

    qint64 now = 1000000;
    TLoginThrottle throttle;
};

} // namespace

// Guesses at one account from a new address each time: the account's pause doubles with each
// failure, up to its cap, and a guess in the pause is not checked.
TEST(LoginThrottle, TheAccountsPauseDoublesWhateverTheAddress)
{
    TClockedThrottle t;
    const qint64 expected[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (int i = 0; i < 8; ++i) {
        const QString from = QStringLiteral("10.0.%1.1").arg(i);
        TLoginThrottle::TAttempt a = t.throttle.Begin(QStringLiteral("Кассир"), from, 0);
        ASSERT_TRUE(a.Admitted()) << i;
        const TLoginThrottle::TFailure f = a.Failed();
        EXPECT_EQ(i + 1, f.AccountFailures);
        EXPECT_EQ(expected[i], f.PauseMs) << i;
        // Another address, the name in other letters: the same account, held.
        EXPECT_EQ(expected[i], t.waitFor(QStringLiteral("КАССИР"), QStringLiteral("10.9.9.9"))) << i;
        t.now += expected[i] - 1;
        EXPECT_EQ(1, t.waitFor(QStringLiteral("кассир"), from));
        t.now += 1;
    }
    // An address that failed holds its other accounts too; another address is not held by it.
    ASSERT_TRUE(t.tryLogIn(QStringLiteral("Гость"), QStringLiteral("10.5.5.5"), false));
    EXPECT_EQ(1000, t.waitFor(QStringLiteral("Директор"), QStringLiteral("10.5.5.5")));
    EXPECT_EQ(0, t.waitFor(QStringLiteral("Директор"), QStringLiteral("10.6.6.6")));
    // Failures quiet long enough are forgotten.
    t.now += 15 * 60000;
    TLoginThrottle::TAttempt fresh = t.throttle.Begin(QStringLiteral("Кассир"), QStringLiteral("10.0.0.1"), 0);
    ASSERT_TRUE(fresh.Admitted());
    EXPECT_EQ(1000, fresh.Failed().PauseMs);
}

// Right passwords sent between guesses do not shorten the pause of the account: the guesses are
// checked no faster than the pauses the failures set, from one address or from two.
TEST(LoginThrottle, RightPasswordsBetweenGuessesDoNotResetTheAccount)
{
    for (const QString& guesser : {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}) {
        TClockedThrottle t;
        const QString user = QStringLiteral("127.0.0.1");
        ASSERT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), user, true));
        qint64 pause = 1000;
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), guesser, false)) << i;
            // The next guess, and the right password from the guesser's address, wait the whole pause.
            EXPECT_FALSE(t.tryLogIn(QStringLiteral("Кассир"), guesser, false)) << i;
            EXPECT_FALSE(t.tryLogIn(QStringLiteral("Кассир"), guesser, true)) << i;
            t.now += pause - 1;
            EXPECT_FALSE(t.tryLogIn(QStringLiteral("Кассир"), guesser, true)) << i;
            t.now += 1;
            EXPECT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), guesser, true)) << i;
            pause *= 2;
        }
    }
}

// A client whose last log-in succeeded is not locked out by guesses from another address; after a
// failure of its own it waits like anyone else.
TEST(LoginThrottle, AClientThatLoggedInIsNotLockedOutByAnotherAddress)
{
    TClockedThrottle t({10000, 600000, 15 * 60000, 10000});
    ASSERT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), QStringLiteral("192.168.1.5"), true));
    ASSERT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), QStringLiteral("192.168.1.66"), false));
    EXPECT_GT(t.waitFor(QStringLiteral("Кассир"), QStringLiteral("192.168.1.7")), 0);
    EXPECT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), QStringLiteral("192.168.1.5"), true));
    EXPECT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), QStringLiteral("192.168.1.5"), false));
    EXPECT_EQ(20000, t.waitFor(QStringLiteral("Кассир"), QStringLiteral("192.168.1.5")));
    // A source given as empty (one client only) is the account alone.
    TClockedThrottle local;
    ASSERT_TRUE(local.tryLogIn(QStringLiteral("admin"), QString(), false));
    EXPECT_EQ(1000, local.waitFor(QStringLiteral("ADMIN"), QString()));
}

// One check of an account at a time: a log-in asked while another is being checked waits for it,
// then sees the pause its failure set; other accounts go on meanwhile.
TEST(LoginThrottle, ChecksOfOneAccountRunOneAfterAnother)
{
    TClockedThrottle t;
    TLoginThrottle::TAttempt first = t.throttle.Begin(QStringLiteral("Кассир"), QStringLiteral("10.0.0.1"), 0);
    ASSERT_TRUE(first.Admitted());
    EXPECT_FALSE(t.throttle.Begin(QStringLiteral("кассир"), QStringLiteral("10.0.0.2"), 0).Admitted());
    EXPECT_TRUE(t.tryLogIn(QStringLiteral("Гость"), QStringLiteral("10.0.0.2"), false));

    bool secondAdmitted = true;
    qint64 secondWait = 0;
    std::thread second([&] {
        const TLoginThrottle::TAttempt a = t.throttle.Begin(QStringLiteral("Кассир"), QStringLiteral("10.0.0.3"), 600000);
        secondAdmitted = a.Admitted();
        secondWait = a.WaitMs();
    });
    first.Failed();
    second.join();
    EXPECT_FALSE(secondAdmitted);
    EXPECT_EQ(1000, secondWait);

    // A check that could not be made (dropped) lets the next one in and counts nothing.
    t.now += 1000;
    {
        const TLoginThrottle::TAttempt dropped = t.throttle.Begin(QStringLiteral("Кассир"), QStringLiteral("10.0.0.4"), 0);
        ASSERT_TRUE(dropped.Admitted());
    }
    TLoginThrottle::TAttempt next = t.throttle.Begin(QStringLiteral("Кассир"), QStringLiteral("10.0.0.4"), 0);
    ASSERT_TRUE(next.Admitted());
    EXPECT_EQ(2, next.Failed().AccountFailures);
}

// A flood of failures under new names and addresses fills the tables to their bound and no
// further, and cannot push out the failures of the account it aims at.
TEST(LoginThrottle, AFloodOfNewNamesDoesNotWipeOutAnAccountsFailures)
{
    TClockedThrottle t({1000, 60000, 15 * 60000, 100});
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), QStringLiteral("10.0.0.1"), false));
        t.now += t.waitFor(QStringLiteral("Кассир"), QStringLiteral("10.0.0.1"));
    }
    ASSERT_TRUE(t.tryLogIn(QStringLiteral("Кассир"), QStringLiteral("10.0.0.1"), false));
    for (int i = 0; i < 5000; ++i) {
        t.tryLogIn(QStringLiteral("имя%1").arg(i), QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250), false);
        t.now += 3;
    }
    // 15 s passed: the account's pause of 32 s still holds, from any address.
    EXPECT_EQ(32000 - 15000, t.waitFor(QStringLiteral("Кассир"), QStringLiteral("10.7.7.7")));
}
