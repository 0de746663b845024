#include "import/CheckBDE.h"

#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportRegistration.h"
#include "shell/MainOstPriceUnit.h"
#include "testkit/ModalAnswers.h"

#include <gtest/gtest.h>

namespace {

QStringList shownHints()
{
    QStringList texts;
    for (TDesktopAlert* a : HintStack()->Alerts())
        texts << a->MessageText();
    CloseHints();
    return texts;
}

// The built-in engine is usable: true without a question or a message, asked or not.
TEST(CheckBDE, TheBuiltInEngineAnswersWithoutMessages)
{
    RegisterImport();
    CloseHints();
    TModalAnswers dialogs({});
    EXPECT_TRUE(CheckBDE(false));
    EXPECT_TRUE(CheckBDE(true));
    EXPECT_EQ(0, dialogs.Asked);
    EXPECT_EQ(QStringList(), shownHints());
}

// The main window's "Проверка библиотеки BDE" asks the check and says when it passed.
TEST(CheckBDE, TheMainWindowsActionReportsSuccess)
{
    RegisterImport();
    CloseHints();
    ASSERT_TRUE(MainCommandRegistered(QStringLiteral("ActionBDE")));
    TModalAnswers dialogs({});
    MainCommands().value(QStringLiteral("ActionBDE"))(nullptr);
    EXPECT_EQ(0, dialogs.Asked);
    EXPECT_EQ(QStringList{QStringLiteral("Проверка пройдена успешно")}, shownHints());
}

} // namespace
