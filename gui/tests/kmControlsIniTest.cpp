/*
 * Exercises the ini-driven menu and control-bar helpers against files written through the fixture.
 * The menu test turns a section into actions and triggers them to see what the handler receives.
 * The control-bar tests move or hide child widgets, call the save, restore and clear functions,
 * and open the settings file separately to check the stored keys.
 */
#include "gui/kmControlsIni.h"

#include "core/Exception.h"
#include "services/IniFiles.h"
#include "testkit/TempAppFolder.h"

#include <QAction>
#include <QMenu>

namespace {

class ControlsIni : public TempAppFolder
{
};

// Its class name is also the section name expected in the settings file, with the suffix appended,
// so renaming it means changing the strings in the tests.
class TBarOwnerForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

} // namespace

TEST_F(ControlsIni, ScriptMenuItemsFromASection)
{
    // The first value carries both parts of an item: the text before the slashes becomes the
    // status tip, the text after them the shortcut. Quotes around the second value are dropped,
    // and its inner space survives.
    writeFile(path("menus.ini"), "\xEF\xBB\xBF[cash_adv_scripts]\nОтчёт=run.pas // Ctrl+F5\nКвоты=\"a b.pas\"\n[empty]\n");
    TMemIniFile ini(path("menus.ini"));
    QMenu menu;
    menu.addAction(QStringLiteral("Своё"));
    QStringList ran;
    const TNotifyProc handler = [&](QObject* sender) { ran.append(static_cast<QAction*>(sender)->statusTip()); };

    // Neither an empty nor an absent section may add even a separator, so the menu keeps its
    // single own item.
    AddMenuItemsFromIni(ini, QStringLiteral("empty"), &menu, nullptr, handler);
    AddMenuItemsFromIni(ini, QStringLiteral("missing"), &menu, nullptr, handler);
    EXPECT_EQ(menu.actions().size(), 1);

    QObject actions;
    AddMenuItemsFromIni(ini, QStringLiteral("cash_adv_scripts"), &menu, &actions, handler);
    const QList<QAction*> items = menu.actions();
    // Four are the item already there, a separator and one action for each of the two lines.
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items.at(1)->isSeparator());
    EXPECT_EQ(items.at(2)->text(), QStringLiteral("Отчёт"));
    EXPECT_EQ(items.at(2)->statusTip(), QStringLiteral("run.pas"));
    EXPECT_EQ(items.at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    EXPECT_EQ(items.at(2)->parent(), &actions);
    EXPECT_EQ(items.at(3)->statusTip(), QStringLiteral("a b.pas"));
    EXPECT_TRUE(items.at(3)->shortcut().isEmpty());
    items.at(2)->trigger();
    items.at(3)->trigger();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("run.pas"), QStringLiteral("a b.pas")}));
}

TEST_F(ControlsIni, ControlBarBandsRoundTrip)
{
    TBarOwnerForm form;
    auto* bar = new QWidget(&form);
    auto* a = new QWidget(bar);
    a->setObjectName(QStringLiteral("BandA"));
    a->setGeometry(0, 0, 50, 20);
    auto* b = new QWidget(bar);
    b->setObjectName(QStringLiteral("BandB"));
    b->setGeometry(60, 0, 50, 20);
    a->move(15, 3);
    b->hide();
    SaveControlBar(bar, QStringLiteral("_1"));
    TMemIniFile saved(GetControlBarsIniFileName());
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("TBarOwnerForm_1"), QStringLiteral("BandA_Left"), -1), 15);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("TBarOwnerForm_1"), QStringLiteral("BandB_Visible"), -1), 0);

    a->move(0, 0);
    b->show();
    RestoreControlBar(bar, true, {}, QStringLiteral("_1"));
    EXPECT_EQ(a->pos(), QPoint(15, 3));
    // The form is not shown, so isVisible() would be false for both bands; isHidden() reports only
    // the explicit hide.
    EXPECT_TRUE(b->isHidden());
    // A listed band ends up shown although its stored flag is 0 and the previous restore hid it,
    // so the list overrides the stored state.
    RestoreControlBar(bar, true, {b}, QStringLiteral("_1"));
    EXPECT_FALSE(b->isHidden());

    ClearControlBar(bar); // the section without suffix: nothing there
    TMemIniFile after(GetControlBarsIniFileName());
    EXPECT_TRUE(after.SectionExists(QStringLiteral("TBarOwnerForm_1")));

    QWidget orphan;
    try {
        SaveControlBar(&orphan);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Функция SaveControlBar рассчитана на то, что ControlBar имеет предка"));
    }
    EXPECT_THROW(RestoreControlBar(&orphan, false, {}), Exception);
}

TEST_F(ControlsIni, OlderToolbarsFileIsMoved)
{
    writeFile(settings() + QStringLiteral("Toolbars.ini"), "[TBarOwnerForm]\nBandA_Left=33\n");
    TBarOwnerForm form;
    auto* bar = new QWidget(&form);
    auto* a = new QWidget(bar);
    a->setObjectName(QStringLiteral("BandA"));
    // The first access both renames the old file and reads from it: the position 33 exists nowhere
    // else.
    RestoreControlBar(bar, false, {});
    EXPECT_EQ(a->x(), 33);
    EXPECT_TRUE(QFileInfo::exists(settings() + QStringLiteral("Controlbars.ini")));
    EXPECT_FALSE(QFileInfo::exists(settings() + QStringLiteral("Toolbars.ini")));
    // Here the section has no suffix, so clearing without one does remove it.
    ClearControlBar(bar);
    TMemIniFile after(GetControlBarsIniFileName());
    EXPECT_FALSE(after.SectionExists(QStringLiteral("TBarOwnerForm")));
}

#include "kmControlsIniTest.moc"
