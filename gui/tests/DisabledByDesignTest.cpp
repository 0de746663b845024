// The reason of a command disabled by design reaches the user: menus show tool tips, and hovering
// the disabled item of a menu puts its reason on the status line of the window the menu belongs to.
#include "gui/DisabledByDesign.h"

#include "testkit/PumpUntil.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window that keeps the status tips it is sent, as a window with a status line shows them.
class TStatusWindow : public QWidget
{
public:
    QStringList Tips;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::StatusTip) {
            Tips << static_cast<QStatusTipEvent*>(e)->tip();
            return true;
        }
        return QWidget::event(e);
    }
};

void moveOver(QMenu& Menu, QAction* Action)
{
    const QPoint at = Menu.actionGeometry(Action).center();
    QMouseEvent move(QEvent::MouseMove, at, Menu.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Menu, &move);
}

} // namespace

TEST(DisabledByDesign, MenusShowTheReasonAsToolTipAndOnTheStatusLine)
{
    TStatusWindow window;
    window.resize(400, 300);
    window.show();
    QMenu menu(&window);
    QAction* open = menu.addAction(QStringLiteral("Открыть"));
    open->setStatusTip(QStringLiteral("Открыть документ"));
    QAction* off = menu.addAction(QStringLiteral("О системе..."));
    SetDisabledByDesign(off, QStringLiteral("Причина, по которой команды нет"));
    QAction* plain = menu.addAction(QStringLiteral("Без причины"));
    plain->setEnabled(false);
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(PumpUntil([&] { return menu.isVisible(); }));

    // The window layer of the tests makes every menu show its items' tool tips.
    EXPECT_TRUE(menu.toolTipsVisible());
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(off->toolTip(), QStringLiteral("Причина, по которой команды нет"));

    moveOver(menu, off);
    ASSERT_FALSE(window.Tips.isEmpty());
    EXPECT_EQ(window.Tips.last(), QStringLiteral("Причина, по которой команды нет"));
    // Staying on it sends nothing more; a disabled item without a reason clears the line.
    const qsizetype sent = window.Tips.size();
    moveOver(menu, off);
    EXPECT_EQ(window.Tips.size(), sent);
    moveOver(menu, plain);
    EXPECT_EQ(window.Tips.last(), QString());
    moveOver(menu, off);
    EXPECT_EQ(window.Tips.last(), QStringLiteral("Причина, по которой команды нет"));
    // Closing the menu clears it too.
    menu.close();
    PumpEvents();
    EXPECT_EQ(window.Tips.last(), QString());
}
