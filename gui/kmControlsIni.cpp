/*
 * Turns ini sections into menu items and keeps the placement of control-bar bands between runs.
 * The control-bar routines share one file, whose path comes from GetControlBarsIniFileName, and
 * take the section name from the class of the form that holds the bar. Saving and restoring build
 * the same keys from each band's object name, so a renamed band no longer finds its saved values.
 * The menu routine is independent of these and reads whatever ini object the caller passes.
 */
#include "gui/kmControlsIni.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "gui/kmControls.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>

namespace {

QString ownerSection(QWidget* bar, const char* routine)
{
    const TForm* owner = bar ? OwnerForm(bar->parentWidget()) : nullptr;
    if (!owner)
        throw Exception(QStringLiteral("Функция ") + QString::fromLatin1(routine)
                        + QStringLiteral(" рассчитана на то, что ControlBar имеет предка"));
    // This is the run-time class, so a descendant form gets its own section while two instances of
    // one class share it. With Suffix "_2", a form of class TMainForm uses "TMainForm_2".
    return QString::fromLatin1(owner->metaObject()->className());
}

} // namespace

// Nothing is cleared first, so a second call appends the separator and items again.
void AddMenuItemsFromIni(TCustomIniFile& Ini, const QString& Section, QMenu* ParentItem, QObject* ActionList,
                         const TNotifyProc& Handler)
{
    if (!ParentItem)
        return;
    TStringList lines;
    Ini.ReadSectionValues(Section, lines);
    if (lines.Count() == 0)
        return;
    ParentItem->addSeparator();
    for (int i = 0; i < lines.Count(); ++i) {
        const QString value = lines.ValueFromIndex(i);
        const QString hint = UnquoteString(GetSubstring(value, 1, QStringLiteral(" // ")));
        const QString shortcut = UnquoteString(GetSubstring(value, 2, QStringLiteral(" // ")));
        // QMenu::addAction does not take ownership, so this parent decides how long the item
        // lives.
        auto* item = new QAction(ActionList ? ActionList : static_cast<QObject*>(ParentItem));
        item->setText(lines.Names(i));
        item->setStatusTip(hint);
        item->setToolTip(hint);
        if (!shortcut.isEmpty())
            item->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
        // The lambda holds its own copy of Handler, because the caller's reference may be gone by
        // the time of the click.
        QObject::connect(item, &QAction::triggered, item, [item, Handler] {
            if (Handler)
                Handler(item);
        });
        ParentItem->addAction(item);
    }
}

QString GetControlBarsIniFileName()
{
    const QString folder = GetAppLocalDataFolder();
    const QString name = folder + QStringLiteral("Controlbars.ini");
    const QString older = folder + QStringLiteral("Toolbars.ini");
    // An existing new file wins; the older one is then left untouched.
    if (!QFileInfo::exists(name) && QFileInfo::exists(older))
        QFile::rename(older, name);
    return name;
}

void RestoreControlBar(QWidget* Bar, bool RestoreVisible, const QList<QWidget*>& AlwaysVisible, const QString& Suffix)
{
    const QString section = ownerSection(Bar, "RestoreControlBar") + Suffix;
    TMemIniFile ini(GetControlBarsIniFileName());
    for (QWidget* band : ChildControls(Bar)) {
        const QString name = band->objectName();
        // The current position is the default, so a band without saved keys stays where it is.
        const int left = ini.ReadInteger(section, name + QStringLiteral("_Left"), band->x());
        const int top = ini.ReadInteger(section, name + QStringLiteral("_Top"), band->y());
        // Unlike isVisible, isHidden ignores hidden parents, so bands on a form not yet shown
        // still count as visible.
        bool visible = !band->isHidden();
        // A band in AlwaysVisible is shown even when 0 was saved.
        if (RestoreVisible)
            visible = AlwaysVisible.contains(band) || ini.ReadBool(section, name + QStringLiteral("_Visible"), visible);
        // Only the position is restored; the band keeps its current size.
        band->setGeometry(left, top, band->width(), band->height());
        if (RestoreVisible)
            band->setVisible(visible);
    }
}

void SaveControlBar(QWidget* Bar, const QString& Suffix)
{
    const QString section = ownerSection(Bar, "SaveControlBar") + Suffix;
    TMemIniFile ini(GetControlBarsIniFileName());
    for (QWidget* band : ChildControls(Bar)) {
        const QString name = band->objectName();
        ini.WriteInteger(section, name + QStringLiteral("_Left"), band->x());
        ini.WriteInteger(section, name + QStringLiteral("_Top"), band->y());
        ini.WriteInteger(section, name + QStringLiteral("_Width"), band->width());
        ini.WriteInteger(section, name + QStringLiteral("_Height"), band->height());
        ini.WriteBool(section, name + QStringLiteral("_Visible"), !band->isHidden());
    }
    ini.UpdateFile();
}

void ClearControlBar(QWidget* Bar)
{
    // A bar without a form is ignored here, whereas saving and restoring raise.
    const TForm* owner = Bar ? OwnerForm(Bar->parentWidget()) : nullptr;
    if (!owner)
        return;
    const QString section = QString::fromLatin1(owner->metaObject()->className());
    TMemIniFile ini(GetControlBarsIniFileName());
    if (ini.SectionExists(section)) {
        ini.EraseSection(section);
        ini.UpdateFile();
    }
}
