// A command a window shows that has nothing to do on this system: it stays disabled, its tip
// gives the reason, and it carries the mark the program's wiring check reads (a marked command
// must stay unconnected). Main thread only.
#ifndef GUI_DISABLEDBYDESIGN_H
#define GUI_DISABLEDBYDESIGN_H

#include <QString>

class QAction;
class QObject;
class QWidget;

// Disables the action or widget (a button) for good, with Reason as its tool tip and status tip.
void SetDisabledByDesign(QAction* Action, const QString& Reason);
void SetDisabledByDesign(QWidget* Control, const QString& Reason);
// The reason given by SetDisabledByDesign; empty for a control without the mark.
QString DisabledByDesignReason(const QObject* Control);

#endif // GUI_DISABLEDBYDESIGN_H
