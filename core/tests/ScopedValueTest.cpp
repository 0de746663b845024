#include "core/ScopedValue.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

struct ILinks
{
    virtual ~ILinks() = default;
    virtual QString Name() const = 0;
};

struct NamedLinks final : ILinks
{
    explicit NamedLinks(QString n) : name(std::move(n)) {}
    QString Name() const override { return name; }
    QString name;
};

QString registeredName()
{
    ILinks* links = Registered<ILinks>();
    return links ? links->Name() : QStringLiteral("-");
}

QString setting;
QString setSetting(const QString& Value) { return std::exchange(setting, Value); }

} // namespace

// Scopes that nest give back what stood before each of them, the outermost last.
TEST(ScopedValue, NestedScopesRestoreInTurn)
{
    NamedLinks app(QStringLiteral("app")), test(QStringLiteral("test"));
    EXPECT_EQ(QStringLiteral("-"), registeredName());
    {
        const TRegistration<ILinks> outer(&app);
        EXPECT_EQ(QStringLiteral("app"), registeredName());
        {
            const TRegistration<ILinks> inner(&test);
            EXPECT_EQ(QStringLiteral("test"), registeredName());
            {
                const TRegistration<ILinks> none(nullptr);
                EXPECT_EQ(QStringLiteral("-"), registeredName());
            }
            EXPECT_EQ(QStringLiteral("test"), registeredName());
        }
        EXPECT_EQ(QStringLiteral("app"), registeredName());
    }
    EXPECT_EQ(QStringLiteral("-"), registeredName());

    setting = QStringLiteral("start");
    {
        const TScopedSetting first(setSetting, QStringLiteral("first"));
        {
            const TScopedSetting second(setSetting, QStringLiteral("second"));
            EXPECT_EQ(QStringLiteral("second"), setting);
        }
        EXPECT_EQ(QStringLiteral("first"), setting);
    }
    EXPECT_EQ(QStringLiteral("start"), setting);
}

// A value changed inside the scope, not through it, is put back too; an atomic as a variable.
TEST(ScopedValue, ChangesMadeInsideTheScopeGoBack)
{
    int plain = 1;
    std::atomic<bool> flag{true};
    {
        const TScopedValue keep(plain);
        const TScopedValue off(flag, false);
        EXPECT_FALSE(flag.load());
        plain = 5;
        flag = true;
    }
    EXPECT_EQ(1, plain);
    EXPECT_TRUE(flag.load());
}

// An unset variable comes back unset, one set to an empty value comes back set.
TEST(ScopedValue, EnvironmentVariablesKeepSetAndUnsetApart)
{
    const char* name = "OST_SCOPED_VALUE_TEST";
    qunsetenv(name);
    {
        const TScopedEnv env(name, "x");
        EXPECT_EQ(QByteArray("x"), qgetenv(name));
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet(name));

    qputenv(name, "");
    {
        const TScopedEnv env(name, QByteArray());
        EXPECT_FALSE(qEnvironmentVariableIsSet(name));
    }
    EXPECT_TRUE(qEnvironmentVariableIsSet(name));
    qunsetenv(name);
}
