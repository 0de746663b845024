// A command a window shows that has nothing to do on this system: it stays disabled, its tip
// gives the reason, and it carries the mark the program's wiring check reads (a marked command
// must stay unconnected). Main thread only.
#ifndef GUI_DISABLEDBYDESIGN_H
#define GUI_DISABLEDBYDESIGN_H

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// Disables the action or widget (a button) for good, with Reason as its tool tip and status tip.
void SetDisabledByDesign(QAction* Action, const QString& Reason);
void SetDisabledByDesign(QWidget* Control, const QString& Reason);
// The reason given by SetDisabledByDesign; empty for a control without the mark.
QString DisabledByDesignReason(const QObject* Control);

// Makes the reasons seen: every menu of the application shows its items' tool tips, and a disabled
// item of a menu, which Qt gives no status tip, puts its status tip on the status line of the
// window the menu belongs to while it is hovered. The window layer holds one for the application.
class TDisabledReasonTips : public QObject
{
public:
    TDisabledReasonTips();
    ~TDisabledReasonTips() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void hover(QMenu* Menu, QAction* Action);

    QPointer<QAction> FShown; // the disabled item whose reason is on the status line
};

#endif // GUI_DISABLEDBYDESIGN_H
