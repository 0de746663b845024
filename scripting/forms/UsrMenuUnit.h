// User menus: entries of the main window's menu bar that administrators describe in small XML
// files (windows-1251, root "usrmenu", nested "item" elements), kept in the user-menu folder or in
// the root of the database file store, in a main and an additional variant. Each entry runs its
// command line through the file runner and is an access right of its own; a list of user groups
// may restrict it further.
#ifndef SCRIPTING_FORMS_USRMENUUNIT_H
#define SCRIPTING_FORMS_USRMENUUNIT_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenuBar;
class IDBFilesInterface;

// One entry of a menu file with its sub-entries.
struct TUsrMenuItem
{
    QString Name;   // "-" is a separator
    QString Script; // the command line's file part
    QString Proc;   // what follows the "?"
    QString AccessGroups;
    bool FreeScript = true;
    QList<TUsrMenuItem> Items;

    // Script, with "?" and Proc when Proc is not empty.
    QString CommandLine() const;
    // All fields, the sub-entries too.
    bool operator==(const TUsrMenuItem& other) const;
};
using TUsrMenuItems = QList<TUsrMenuItem>;

// The folder of the user-menu files (with a trailing "/"): the program's local data folder until
// the shared folder replaces it.
QString UsrMenuFolder();
void SetUsrMenuFolder(const QString& Folder);

// The four places of the menus, in the order they are built: main file, additional file, main
// store entry, additional store entry.
struct TUsrMenuSource
{
    QString Word;     // "файл", "файл(1)", "база", "база(1)"
    QString FileName; // a path on disk, or a stored name
    bool InStore = false;
};
QList<TUsrMenuSource> UsrMenuSources();

// The entries of a menu document; raises on a document that is not XML. Attributes are matched
// without regard to case; the encoding is found from the document.
TUsrMenuItems ReadUsrMenu(const QByteArray& Document);
// The document of the entries, in windows-1251.
QByteArray WriteUsrMenu(const TUsrMenuItems& Items);
// The entries of a source; none when the file or the store entry is missing (or the store is).
TUsrMenuItems LoadUsrMenuSource(const TUsrMenuSource& Source, IDBFilesInterface* Store);
// Writes the entries to a source (a store entry packed, a file after making its folder).
void SaveUsrMenuSource(const TUsrMenuSource& Source, IDBFilesInterface* Store, const TUsrMenuItems& Items);

// Rebuilds the user menus of the menu bar: removes the top items named "__usr_mnu_..." and adds
// the entries of the four sources together, before (or after) BeforeItem, or at the end without it.
// Entries hidden from the current user are left out.
void LoadUserMenus(QMenuBar* MainMenu, QAction* BeforeItem, bool InsertBefore);

// The click of every user-menu entry: runs its command line; a problem it reports is a warning
// notice "Проблема при исполнении команды".
class TMenuItemClickHelper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void MenuItemClick(QObject* Sender);
};
TMenuItemClickHelper* MenuItemClickHelper();

#endif // SCRIPTING_FORMS_USRMENUUNIT_H
