// The main window's action table.
#ifndef SHELL_MAINOSTPRICEUNIT_P_H
#define SHELL_MAINOSTPRICEUNIT_P_H

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

namespace MainOstPrice {

enum TEffect {
    efNothing,   // a handler that does nothing: disabled by design, its reason in the tips
    efNoHandler, // no handler: disabled by design, its reason in the tips
    efForm,      // opens the registered window class Target (one instance)
    efNewForm,   // opens a new window of the registered class Target each time
    efCommand,   // runs the command registered under the action's name
    efOwn,       // a handler of the main window
};

enum TFlag : unsigned {
    fNone = 0,
    fDisabled = 1, // designed disabled
    fHidden = 2,   // designed hidden
};

struct TActionDef
{
    const char* Name;
    const char* Caption;
    const char* Category;
    TEffect Effect;
    const char* Target;
    unsigned Flags;
};

const QList<TActionDef>& ActionDefs();
const TActionDef* FindActionDef(const QString& Name);

// The gates by the user's rights.
struct TRights
{
    bool HasUser = false;
    bool Admin = false;
    int Level = 0;
};

// Actions open to levels 0 and 1 only.
const QList<const char*>& LevelGatedActions();
// Actions open to administrators only.
const QList<const char*>& AdminGatedActions();
// Actions gated by an access right, with the key.
const QList<std::pair<const char*, const char*>>& AccessGatedActions();

// The colours of the main window's background (kept apart from the settings' own colour names).
// The application-workspace system colour.
QColor WorkspaceColor();
bool IsWorkspaceColor(qint32 Color);
qint32 WorkspaceColorValue();
QColor MainColorToQColor(qint32 Color);
qint32 QColorToMainColor(const QColor& Color);
// The picture of an action: its name in the desktop's icon theme ("": none, ours only) and the
// drawing of ours that stands in for it ("": the one of the theme name); both empty for an
// action without a picture.
struct TActionPicture
{
    const char* ThemeName;
    const char* OwnName;
};
TActionPicture ActionPicture(const QString& ActionName);
QIcon ActionIcon(const QString& ActionName);
// TDM.CheckIndexStatistics of the first TDM of the screen's list of data modules; false without one.
bool CheckIndexStatisticsOfDM();

} // namespace MainOstPrice

#endif // SHELL_MAINOSTPRICEUNIT_P_H
