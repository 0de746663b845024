/*
 * Turns XML menu documents into entries and back, and builds the menu bar's user menus from them.
 * LoadUserMenus removes the entries it made before, recognised by their object-name prefix, then
 * reads the sources in order, checks the entries against the user's rights and inserts the
 * resulting actions at the anchor. An action carries its command line in the status tip and its
 * FreeScript flag in the tag; a click reads both back and passes them to the runner. The folder
 * set by SetUsrMenuFolder is shared state that UsrMenuSources consults on each call.
 */
#include "scripting/forms/UsrMenuUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsLists.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "scripting/FastScriptUnitRunner.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamWriter>

namespace {

// Marks the actions made here. LoadUserMenus deletes whatever it finds on the bar under this
// prefix, so no other action there may use it.
const QString ItemPrefix = QStringLiteral("__usr_mnu_");

// Empty means the local data folder.
QString& usrMenuFolder()
{
    static QString folder;
    return folder;
}

// The text of a document in the encoding its byte-order mark or declaration names; without
// either, UTF-8 when it is valid UTF-8, else windows-1251.
QString decodeDocument(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // The UTF-16 decoder takes the byte order from the mark itself, so both orders share this
    // branch.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16)(bytes);
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // Latin-1 maps every byte to one character, so an ASCII declaration can be read before the
    // real encoding is known. It has to end within the first 200 bytes.
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(bytes.left(200)));
    if (m.hasMatch())
        return TTextEncoding(m.captured(1).toLatin1()).GetString(bytes);
    return Utf8OrAnsiToString(bytes);
}

// Names match in any letter case. A missing attribute and an empty one both give an empty string;
// hasAttribute tells them apart.
QString attribute(const QDomElement& e, const QString& name)
{
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        if (a.name().compare(name, Qt::CaseInsensitive) == 0)
            return a.value();
    }
    return QString();
}

bool hasAttribute(const QDomElement& e, const QString& name)
{
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i)
        if (attrs.item(i).toAttr().name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A boolean as written: a number (0 is false) or "true"/"false".
bool readBool(const QString& text)
{
    const QString t = text.trimmed();
    bool isNumber = false;
    const qlonglong n = t.toLongLong(&isNumber);
    if (isNumber)
        return n != 0;
    // Text that is neither a number nor "false" counts as true, the empty string included.
    return t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// Reads one level and calls itself for the level below. Elements other than "item" are skipped
// together with their content.
TUsrMenuItems readItems(const QDomElement& parent)
{
    TUsrMenuItems items;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName().compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
            continue;
        TUsrMenuItem item;
        item.Name = attribute(e, QStringLiteral("Name"));
        item.Script = attribute(e, QStringLiteral("Script"));
        item.Proc = attribute(e, QStringLiteral("proc"));
        item.AccessGroups = attribute(e, QStringLiteral("accessgroups"));
        // A missing attribute means true, so documents without FreeScript keep their entries free.
        item.FreeScript = !hasAttribute(e, QStringLiteral("FreeScript")) || readBool(attribute(e, QStringLiteral("FreeScript")));
        item.Items = readItems(e);
        items.append(item);
    }
    return items;
}

// The attributes in their written order.
void writeItems(QXmlStreamWriter& xml, const TUsrMenuItems& items)
{
    for (const TUsrMenuItem& item : items) {
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("Name"), item.Name);
        xml.writeAttribute(QStringLiteral("Script"), item.Script);
        xml.writeAttribute(QStringLiteral("proc"), item.Proc);
        xml.writeAttribute(QStringLiteral("accessgroups"), item.AccessGroups);
        // True is written as -1, which readBool takes for true like any other number except 0.
        xml.writeAttribute(QStringLiteral("FreeScript"), item.FreeScript ? QStringLiteral("-1") : QStringLiteral("0"));
        writeItems(xml, item.Items);
        xml.writeEndElement();
    }
}

// The ten random digits merely make equal names unlikely; LoadUserMenus looks at the prefix alone.
QString randomItemName()
{
    QString name = ItemPrefix;
    for (int i = 0; i < 10; ++i)
        name += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    return name;
}

// Whether the current user may see the entry (registering its rights first).
bool entryAllowed(const TUsrMenuItem& item, const QString& word, const QStringList& path)
{
    IInterfaceUserProgram* user = nullptr;
    // Without a user interface there are no rights to check, and the entry is shown.
    if (!FindUserProgramInterface(nullptr, user) || !user)
        return true;
    const QString group = QStringLiteral("Пользовательское меню(") + word + u')';
    // The key is built from names: word "файл" and path "A", "B" give "Пользовательское
    // меню(файл):A:B". Renaming or moving an entry therefore makes a new key, and a right held
    // under the old one does not follow.
    const QString key = group + u':' + path.join(u':');
    // Registered before the administrator's early return, so the rights are also made known when
    // an administrator loads the menu.
    user->CreateAccess(group, group, QString(), true, true, 100000);
    user->CreateAccess(key, item.Name, QString(), true, true, 0);
    if (user->IsAdmin())
        return true;
    if (!user->GetAccess(key))
        return false;
    // The group list narrows the right checked above and does not replace it; an empty list admits
    // every group. Numbers are compared as text, so "05" does not match group 5.
    TStringList groups;
    StringToList(item.AccessGroups, groups, QStringLiteral(";,"));
    if (groups.Count() == 0)
        return true;
    return groups.IndexOf(QString::number(user->GetUserGroup())) >= 0;
}

// Exceptions end here, because Qt does not support throwing out of a slot.
void clicked(QAction* action)
{
    try {
        MenuItemClickHelper()->MenuItemClick(action);
    } catch (const std::exception& e) {
        ApplicationHandleException(action, e);
    }
}

// The menu object of an entry with its sub-entries; nullptr when the user may not see it.
QAction* buildEntry(const TUsrMenuItem& item, const QString& word, QStringList path, QWidget* owner)
{
    // The path is this call's own copy, so siblings do not see each other's names. A refused entry
    // returns before its sub-entries are looked at and takes the whole branch with it.
    path.append(item.Name);
    if (!entryAllowed(item, word, path))
        return nullptr;
    QAction* action = nullptr;
    if (item.Items.isEmpty()) {
        action = new QAction(item.Name, owner);
        if (item.Name == u"-")
            action->setSeparator(true);
    } else {
        // The sub-entries get this menu as owner, so deleting the top menu deletes the whole
        // branch.
        auto* menu = new QMenu(item.Name, owner);
        for (const TUsrMenuItem& sub : item.Items) {
            if (QAction* child = buildEntry(sub, word, path, menu))
                menu->addAction(child);
        }
        action = menu->menuAction();
    }
    action->setObjectName(randomItemName());
    // More than a hint: MenuItemClick takes the command line from the status tip, so changing this
    // text changes what a click runs.
    action->setStatusTip(item.CommandLine());
    action->setToolTip(item.CommandLine());
    SetComponentTag(action, item.FreeScript ? 1 : 0);
    // With the action as context, the connection ends when the action is deleted.
    QObject::connect(action, &QAction::triggered, action, [action] { clicked(action); });
    return action;
}

} // namespace

// Script "a.txt" with Proc "Main" gives "a.txt?Main"; without Proc the script stands alone.
QString TUsrMenuItem::CommandLine() const
{
    return Proc.isEmpty() ? Script : Script + u'?' + Proc;
}

// Compares whole trees, so the same sub-entries in another order are unequal.
bool TUsrMenuItem::operator==(const TUsrMenuItem& other) const
{
    if (Name != other.Name || Script != other.Script || Proc != other.Proc || AccessGroups != other.AccessGroups
        || FreeScript != other.FreeScript || Items.size() != other.Items.size())
        return false;
    for (qsizetype i = 0; i < Items.size(); ++i)
        if (!(Items[i] == other.Items[i]))
            return false;
    return true;
}

QString UsrMenuFolder()
{
    QString folder = usrMenuFolder().isEmpty() ? GetAppLocalDataFolder() : usrMenuFolder();
    // UsrMenuSources appends the file name directly and relies on the closing slash.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Takes effect at the next UsrMenuSources call; menus already on the bar stay until LoadUserMenus
// runs again. An empty Folder restores the default.
void SetUsrMenuFolder(const QString& Folder)
{
    usrMenuFolder() = Folder;
}

QList<TUsrMenuSource> UsrMenuSources()
{
    const QString base = ExtractFileNameWithoutExt(QCoreApplication::applicationFilePath()) + QStringLiteral(".usrmenu");
    const QString folder = UsrMenuFolder();
    // The order here is the order on the menu bar. The word also goes into the access keys, so
    // changing it would cut entries off from rights already given.
    return {
        {QStringLiteral("файл"), folder + base + QStringLiteral(".xml"), false},
        {QStringLiteral("файл(1)"), folder + base + QStringLiteral("1.xml"), false},
        {QStringLiteral("база"), base + QStringLiteral(".xml"), true},
        {QStringLiteral("база(1)"), base + QStringLiteral("1.xml"), true},
    };
}

TUsrMenuItems ReadUsrMenu(const QByteArray& Document)
{
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    // The parser gets decoded text, so the encoding was settled beforehand. A document that cannot
    // be parsed throws with its position and does not pass for an empty menu.
    if (!doc.setContent(decodeDocument(Document), &error, &line, &column))
        throw Exception(QStringLiteral("Ошибка разбора меню (строка %1, позиция %2): %3").arg(line).arg(column).arg(error));
    return readItems(doc.documentElement());
}

QByteArray WriteUsrMenu(const TUsrMenuItems& Items)
{
    // Written by hand because the writer fills a string and knows no byte encoding. It has to name
    // the encoding used in the last line, as decodeDocument chooses its decoder by it.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n");
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("usrmenu"));
    writeItems(xml, Items);
    xml.writeEndElement();
    return Encoding1251().GetBytes(text);
}

// A source that does not exist, or a store that is absent, gives an empty menu, so any variant may
// be missing. A file that exists but cannot be opened throws.
TUsrMenuItems LoadUsrMenuSource(const TUsrMenuSource& Source, IDBFilesInterface* Store)
{
    if (Source.InStore) {
        if (!Store || !Store->DBFileExists(Source.FileName))
            return {};
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        Store->DBFileToStream(Source.FileName, buffer);
        // data() returns the whole content wherever the stream position stands, so no rewind is
        // needed.
        return ReadUsrMenu(buffer.data());
    }
    QFile file(Source.FileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + Source.FileName + QStringLiteral(": ")
                        + file.errorString());
    return ReadUsrMenu(file.readAll());
}

void SaveUsrMenuSource(const TUsrMenuSource& Source, IDBFilesInterface* Store, const TUsrMenuItems& Items)
{
    QByteArray document = WriteUsrMenu(Items);
    if (Source.InStore) {
        // Loading treats an absent store as empty, but saving must throw, or the entries would be
        // lost without a word.
        if (!Store)
            throw Exception(QStringLiteral("В приложении не найден интерфейс внутреннего хранения файлов"));
        // The buffer works on document itself, which has to outlive it.
        QBuffer buffer(&document);
        buffer.open(QIODevice::ReadOnly);
        Store->DBFileFromStream(Source.FileName, buffer, QDateTime(), ptZLib);
        return;
    }
    QDir().mkpath(QFileInfo(Source.FileName).absolutePath());
    // QSaveFile replaces the target at commit, so a failed write leaves the former menu intact. A
    // folder that could not be made shows up as a failed open.
    QSaveFile file(Source.FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        throw Exception(QStringLiteral("Не удалось записать файл ") + Source.FileName + QStringLiteral(": ")
                        + file.errorString());
}

void LoadUserMenus(QMenuBar* MainMenu, QAction* BeforeItem, bool InsertBefore)
{
    if (!MainMenu)
        return;
    // actions() returns a copy of the list, so removing from the bar inside the loop does not
    // disturb it.
    for (QAction* a : MainMenu->actions()) {
        if (!a->objectName().startsWith(ItemPrefix))
            continue;
        MainMenu->removeAction(a);
        // A menu owns its menuAction, so the menu is what gets deleted; a plain entry is deleted
        // itself.
        if (QMenu* menu = a->menu())
            delete menu;
        else
            delete a;
    }
    // Every entry goes before `next`: the anchor, or what follows it, or the end.
    QAction* next = nullptr;
    if (BeforeItem) {
        // Looked up after the removal, so old entries cannot serve as the following item. On a bar
        // A, B, C with anchor B and InsertBefore false, next is C, and entries x and y give A, B,
        // x, y, C.
        const QList<QAction*> actions = MainMenu->actions();
        const qsizetype at = actions.indexOf(BeforeItem);
        if (InsertBefore || at < 0)
            next = at < 0 ? nullptr : BeforeItem;
        else
            next = at + 1 < actions.size() ? actions.at(at + 1) : nullptr;
    }
    IDBFilesInterface* store = GetDBFilesInterface();
    for (const TUsrMenuSource& source : UsrMenuSources()) {
        for (const TUsrMenuItem& item : LoadUsrMenuSource(source, store)) {
            // Inserting before a fixed item keeps the entries in reading order; a null next
            // appends them.
            if (QAction* entry = buildEntry(item, source.Word, {}, MainMenu))
                MainMenu->insertAction(next, entry);
        }
    }
}

void TMenuItemClickHelper::MenuItemClick(QObject* Sender)
{
    auto* item = qobject_cast<QAction*>(Sender);
    // Separators and plain submenus usually carry no command, and a click on them ends here.
    if (!item || item->statusTip().isEmpty())
        return;
    const QString commandLine = item->statusTip();
    const QString result = DoCommandLine(commandLine, CommandKind::ckAuto, ComponentTag(item) != 0);
    if (result.isEmpty())
        return;
    // A program started through the shell answers its shell code: above 32 it started.
    const int kind = ParseCommandLine(commandLine, CommandKind::ckAuto).Kind;
    // For scripts and reports any returned text is shown, even a number. For the other kinds "42"
    // is silent, while "2" or plain text raises the notice.
    if (kind != CommandKind::ckActiveScript && kind != CommandKind::ckScript && kind != CommandKind::ckReport) {
        bool isNumber = false;
        const int code = result.toInt(&isNumber);
        if (isNumber && code > 32)
            return;
    }
    CreateHint(result, QStringLiteral("Проблема при исполнении команды"), 0, mtWarning);
}

// One static object serves all clicks; callers must not delete it.
TMenuItemClickHelper* MenuItemClickHelper()
{
    static TMenuItemClickHelper helper;
    return &helper;
}
