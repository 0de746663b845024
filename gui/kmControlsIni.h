// The routines of the control helpers (gui/kmControls.h) that read and write ini files: script
// menu items from an ini section, and the bands of control bars remembered in "Controlbars.ini"
// in the settings folder. Main thread only.
#ifndef GUI_KMCONTROLSINI_H
#define GUI_KMCONTROLSINI_H

#include "gui/Forms.h"

#include <QList>
#include <QString>

class QMenu;
class QObject;
class QWidget;
class TCustomIniFile;

// Appends to ParentItem a separator and one item per Name=Value line of the section (nothing when
// the section is empty): the caption is Name; the value is cut at " // " and each part loses one
// pair of quotes: the first becomes the hint (the item's status tip), the second the shortcut
// ("Ctrl+F5"). With ActionList the item is a new action owned by it; Handler runs with the item
// as sender and reads its hint to know what to run.
void AddMenuItemsFromIni(TCustomIniFile& Ini, const QString& Section, QMenu* ParentItem, QObject* ActionList,
                         const TNotifyProc& Handler);

// The full name of "Controlbars.ini", moving the older "Toolbars.ini" to it first when needed.
QString GetControlBarsIniFileName();
// Bar: a container whose child controls are bands placed freely; its owner is the form it is on.
// The section is the owner's class name and Suffix; keys "<band>_Left", "_Top", "_Width",
// "_Height", "_Visible" (1 or 0).
void RestoreControlBar(QWidget* Bar, bool RestoreVisible, const QList<QWidget*>& AlwaysVisible,
                       const QString& Suffix = QString());
void SaveControlBar(QWidget* Bar, const QString& Suffix = QString());
// Erases the owner's section (without suffix).
void ClearControlBar(QWidget* Bar);

#endif // GUI_KMCONTROLSINI_H
