// The pictures of the main window's actions: the desktop theme's by their freedesktop names, ours
// where the theme has none.
#include "shell/MainOstPriceUnit.h"
#include "shell/MainOstPriceUnit_p.h"

#include "gui/DMSharedUnit.h"
#include "shell/tests/LoginFixture.h"
#include "testkit/ScopedIconTheme.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using namespace MainOstPrice;

namespace {

// Draws an icon at a fixed 20x20, with a scale of 1.0 and in one pixel format, so that two images
// compare pixel by pixel whatever the screen's scale.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(QSize(20, 20), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Every command of the menus, sub-menus included.
void commandsOf(const QList<QAction*>& actions, QList<QAction*>& out)
{
    // An entry that opens a sub-menu is not counted itself, only what its menu holds; separators
    // are dropped. An action met twice is listed twice.
    for (QAction* a : actions) {
        if (a->menu())
            commandsOf(a->menu()->actions(), out);
        else if (!a->isSeparator())
            out << a;
    }
}

using MainActionPicturesTest = LoginTest;

} // namespace

TEST_F(MainActionPicturesTest, WithoutAThemeEveryActionShowsOurDrawing)
{
    // Made before the form, so it is in force while the form sets its pictures, and it goes after
    // the form.
    const TScopedIconTheme noTheme;
    TMainOstPriceForm form;
    for (const TActionDef& d : ActionDefs()) {
        const QString name = QLatin1String(d.Name);
        SCOPED_TRACE(name.toStdString());
        const TActionPicture p = ActionPicture(name);
        // OwnName is tested by its first character, so it must never be null; when it is empty,
        // our drawing bears the theme's name.
        const QString own = QLatin1String(*p.OwnName ? p.OwnName : p.ThemeName);
        ASSERT_FALSE(own.isEmpty());
        // Checked apart from the comparison below, because two null images compare equal and would
        // hide a missing drawing.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/gui/icons/") + own + QStringLiteral(".svg")));
        EXPECT_TRUE(imageOf(form.Action(name)->icon()) == imageOf(OwnIcon(own)));
    }
    QList<QAction*> commands;
    commandsOf(form.MainMenu->actions(), commands);
    commandsOf(form.BtnToolbar->actions(), commands);
    EXPECT_GT(commands.size(), 50);
    for (QAction* a : commands)
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_TRUE(imageOf(form.windowIcon()) == imageOf(OwnIcon(QStringLiteral("ostprice"))));
}

TEST_F(MainActionPicturesTest, TheThemesPicturesWhereItHasThem)
{
    const QColor red(255, 0, 0);
    // Every theme picture is plain red, so the one pixel at (10, 10), the middle of 20x20, tells
    // whose picture is shown.
    const TScopedIconTheme theme({{QStringLiteral("accessories-calculator"), red}, {QStringLiteral("document-send"), red},
                                  {QStringLiteral("mail-forward"), red}});
    TMainOstPriceForm form;
    for (const char* name : {"ActionCalc", "ActionSyncInvoiceRTL", "ActionSyncDefectRTL", "ActionSyncRefusalRTL"})
        EXPECT_EQ(imageOf(form.Action(QLatin1String(name))->icon()).pixelColor(10, 10), red) << name;
    // Not in the theme, or a command of ours only.
    EXPECT_TRUE(imageOf(form.Action(QStringLiteral("ActionTestEvent"))->icon()) == imageOf(OwnIcon(QStringLiteral("mail-send"))));
    EXPECT_TRUE(imageOf(form.Action(QStringLiteral("ActionMultiPrice"))->icon())
                == imageOf(OwnIcon(QStringLiteral("ost-multiprice"))));
}
