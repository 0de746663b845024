/*
 * Holds the logged-in user of the process, decides what that user's group may do, and fills
 * database components with the user's connection data. The log-in writes the fields of one shared
 * TFBUserProgram under its CS mutex, and the getters copy them out under the same mutex. A rights
 * question goes from GetAccess to CheckGroupAccess, which answers from a process-wide cache of
 * groups and rules that is filled on first need and emptied by DropAccessCache. A component gets
 * its parameters from SetDBLoginParams, is then connected by the caller, and afterwards takes the
 * user's id through SetDBContextVariables. Scripts reach the same functions through
 * Tcallmethodclass.
 */
#include "shell/r7UserProgramUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFib.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "services/kmStringCrypt.h"
#include "shell/PoliciesUnit.h"
#include "shell/SettingKeys.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>

namespace {

// ---- The secrets of the log-in --------------------------------------------------------------

struct TSecrets
{
    QMutex mutex;
    // This default and the next one are repeated as the fallback arguments in LoadLoginSecrets;
    // change them in both places, or the value will depend on whether the settings have been
    // loaded.
    QString dbPassword = QStringLiteral("vexmarl");
    QString archiveWord = QStringLiteral("вьюга");
};

TSecrets& secrets()
{
    static TSecrets s;
    return s;
}

// ---- The access cache -----------------------------------------------------------------------

struct TGroupRow
{
    bool disabled = false;
    bool admins = false;
};

// Snapshot of two tables. The three data fields belong together and are read and replaced with the
// mutex held.
struct TAccessCache
{
    QMutex mutex;
    // A flag of its own, because empty tables are a valid loaded state and must not cause a new
    // query on each check.
    bool loaded = false;
    QHash<qint64, TGroupRow> groups;
    // (upper-cased key, group) -> enabled
    QHash<QPair<QString, qint64>, bool> rules;
};

TAccessCache& accessCache()
{
    static TAccessCache c;
    return c;
}

// A clear value counts as zero, so a group row without a value in ISDISABLED is enabled and one
// without a value in ADMINS is ordinary.
bool nonZero(const QVariant& v)
{
    return !VarIsClear(v) && v.toLongLong() != 0;
}

// Rows of a two-dimensional result ([field][row]); 0 for no rows.
int rowCount(const QVariant& table)
{
    // The outer list holds the fields, so its size is the number of columns. Three fields of five
    // rows are three lists of five values, and the answer is 5.
    const QVariantList fields = table.toList();
    return fields.isEmpty() ? 0 : int(fields.first().toList().size());
}

// Called with the cache's mutex held. Throws on database errors (the cache stays unloaded).
void loadAccessCache(TAccessCache& c, TFbDatabase* db)
{
    // Both tables are collected in locals and moved into the cache at the end, so a failure in the
    // second query can't leave new groups beside old rules.
    QHash<qint64, TGroupRow> groups;
    QHash<QPair<QString, qint64>, bool> rules;
    const QVariant g = FIBQueryValues2D(QStringLiteral("select ID, ISDISABLED, ADMINS from DB_USERS_GROUPS"),
                                        QVariantList(), db);
    const QVariantList gf = g.toList();
    // With no rows the body doesn't run, which matters because the list of fields may then be
    // empty and gf[0] would be out of range.
    for (int r = 0, n = rowCount(g); r < n; ++r)
        groups.insert(gf[0].toList()[r].toLongLong(), {nonZero(gf[1].toList()[r]), nonZero(gf[2].toList()[r])});
    const QVariant p = FIBQueryValues2D(
        QStringLiteral("select NAME, ID_DB_USERS_GROUPS, ENABLED from db_policies"), QVariantList(), db);
    const QVariantList pf = p.toList();
    for (int r = 0, n = rowCount(p); r < n; ++r) {
        // Here a clear value means enabled, the opposite of nonZero: a rule denies when it holds
        // an explicit 0.
        const QVariant enabled = pf[2].toList()[r];
        // Lookup is an exact hash match, hence the upper case. If two rows of one group differ in
        // letter case alone, the one read later replaces the earlier.
        rules.insert({pf[0].toList()[r].toString().toUpper(), pf[1].toList()[r].toLongLong()},
                     VarIsClear(enabled) || enabled.toLongLong() != 0);
    }
    c.groups = std::move(groups);
    c.rules = std::move(rules);
    c.loaded = true;
}

// A guarded pointer: it turns null when the application deletes the user object. Code that only
// wants to look reads it directly and handles null; FBUserProgram is the one that creates.
QPointer<TFBUserProgram>& instance()
{
    static QPointer<TFBUserProgram> p;
    return p;
}

} // namespace

// ---- TFBUserProgram -----------------------------------------------------------------------------

TFBUserProgram::TFBUserProgram(QObject* Owner) : QObject(Owner) {}

qint64 TFBUserProgram::GetID()
{
    QMutexLocker lock(&CS);
    return FID;
}

QString TFBUserProgram::GetUserName()
{
    QMutexLocker lock(&CS);
    return FUserName;
}

// Level 0 passes as well as level 1, in line with CheckGroupAccess, which grants everything to
// group 0.
bool TFBUserProgram::IsAdmin()
{
    QMutexLocker lock(&CS);
    return FUserLevel == 0 || FUserLevel == 1;
}

qint64 TFBUserProgram::GetUserGroup()
{
    QMutexLocker lock(&CS);
    return FUserGroup;
}

int TFBUserProgram::GetUserLevel()
{
    QMutexLocker lock(&CS);
    return FUserLevel;
}

// Numeric keys share the text path: 12 is checked as the key "12".
bool TFBUserProgram::GetAccessInt(int Key)
{
    return GetAccess(QString::number(Key));
}

bool TFBUserProgram::GetAccess(const QString& Key)
{
    // CS stays held during the check, so the group can't change half way. This fixes the lock
    // order as CS first, then the cache's mutex; code that holds the cache's mutex must not ask
    // for CS.
    QMutexLocker lock(&CS);
    return CheckGroupAccess(Key, FUserGroup);
}

bool TFBUserProgram::CreateAccess(const QString& KEYName, const QString& MSG, const QString& Hint, bool Checking,
                                  bool DefaultValue, int IndexValue)
{
    QMutexLocker lock(&CS);
    RegisterAccessRight(KEYName, MSG, Hint, Checking, DefaultValue, IndexValue);
    return true;
}

void TFBUserProgram::SetID(qint64 Value)
{
    {
        // The inner block releases CS before the call below, so the registered implementation runs
        // without this lock.
        QMutexLocker lock(&CS);
        FID = Value;
    }
    // Without a registered implementation the id is just stored.
    if (IUserProgramLinks* links = Registered<IUserProgramLinks>())
        links->ApplyUserID(QString::number(Value));
}

void TFBUserProgram::ShowWarning()
{
    ShowNotice(QStringLiteral("Запрещена операция для данной группы пользователей"), QStringLiteral(" "), -1,
               nkWarning);
}

// The return value is copied before the lock is released, so a caller gets its own string even
// while a log-in is rewriting the fields.
#define USERPROGRAM_GETTER(Type, Name, Field) \
    Type TFBUserProgram::Name()              \
    {                                        \
        QMutexLocker lock(&CS);              \
        return Field;                        \
    }
USERPROGRAM_GETTER(QString, Password, FPassword)
USERPROGRAM_GETTER(QString, UserNameLoc, FUserNameLoc)
USERPROGRAM_GETTER(QString, PasswordLoc, FPasswordLoc)
USERPROGRAM_GETTER(QString, RoleName, FROLEName)
USERPROGRAM_GETTER(QString, DatabaseName, FDataBaseName)
USERPROGRAM_GETTER(QString, ServerName, FServerName)
USERPROGRAM_GETTER(QString, CharSet, FCharSet)
USERPROGRAM_GETTER(bool, Logged, Flogged)
#undef USERPROGRAM_GETTER

TFBUserProgram* FBUserProgram()
{
    QPointer<TFBUserProgram>& p = instance();
    // Also true after the application has deleted the earlier object; the new one starts with
    // default fields. The application object has to exist by now, otherwise the user gets no
    // owner.
    if (!p)
        p = new TFBUserProgram(QCoreApplication::instance());
    return p;
}

qint64 CurrentUserID()
{
    // Uses instance() so that asking for the id doesn't create a user object.
    TFBUserProgram* p = instance();
    return p ? p->GetID() : 0;
}

// ---- Rights ---------------------------------------------------------------------------------

bool CheckGroupAccess(const QString& Key, qint64 GroupID)
{
    // Answered before the cache is touched, so a user without a group needs no connection for this
    // check.
    if (GroupID == 0)
        return true;
    const QString name = NormalizeAccessKey(Key);
    // A key that normalises to nothing names no right and is granted before the group is looked
    // at.
    if (name.isEmpty())
        return true;
    const std::optional<TAccessRight> right = FindAccessRight(name);
    // A key missing from the catalogue defaults to granted, so for an enabled group it takes a
    // rule to refuse it.
    const bool defaultValue = right ? right->DefaultValue : true;

    TAccessCache& c = accessCache();
    QMutexLocker lock(&c.mutex);
    // The mutex is held while loading; parallel checks wait here and then find the cache filled.
    if (!c.loaded) {
        // No connection refuses this one check and leaves the cache unloaded, so the next check
        // tries again.
        TFbDatabase* db = PoliciesDatabase(false);
        // Without the groups nothing says the group exists and is enabled.
        if (!db)
            return false;
        loadAccessCache(c, db);
    }
    const auto group = c.groups.constFind(GroupID);
    // Tested before the administrator flag: a disabled administrators' group has no rights.
    if (group == c.groups.constEnd() || group->disabled)
        return false;
    if (group->admins)
        return true;
    QString key = name;
    // Walks from the key up to its root: "A:B:C" is looked up as "A:B:C", then "A:B", then "A". An
    // enabled rule doesn't end the walk, so it can't override a disabled parent.
    for (;;) {
        const auto rule = c.rules.constFind({key, GroupID});
        if (rule != c.rules.constEnd() && !*rule)
            return false;
        const qsizetype colon = key.lastIndexOf(u':');
        if (colon < 0)
            break;
        // Trimming lets "A : B" lead to the parent "A". The key gets shorter with each pass, so
        // the loop ends.
        key = key.left(colon).trimmed();
    }
    return defaultValue;
}

// Call it after the changed rows have been written. If it came earlier, a check in between would
// load the old rows again and keep them.
void DropAccessCache()
{
    TAccessCache& c = accessCache();
    QMutexLocker lock(&c.mutex);
    c.loaded = false;
    c.groups.clear();
    c.rules.clear();
}

void RefreshUserGroup(TFbDatabase* DB)
{
    TFBUserProgram* user = instance();
    // Without a positive id there is no row to read. The pointer comes from instance(), so a
    // refresh doesn't create a user.
    if (!DB || !DB->connected() || !user || !user->Logged() || user->GetID() <= 0)
        return;
    // The flag comes from a subselect, so a user whose group is empty or missing still yields a
    // row, with no value for the flag.
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select u.id_db_users_groups, (select g.admins from db_users_groups g where g.id = u.id_db_users_groups)"
                       " from db_users u where u.id = :id"),
        {user->GetID()}, DB);
    // No row for this id: the group and level known so far stay.
    if (row.size() < 2)
        return;
    const qint64 group = VarIsClear(row[0]) ? 0 : row[0].toLongLong();
    // Locked after the query, so readers of the user don't wait for the database. Group and level
    // change under one lock. The rights cache isn't touched here; a changed group flag also needs
    // DropAccessCache.
    QMutexLocker lock(&user->CS);
    user->FUserGroup = group;
    // No group gives 0, group 5 with the flag set gives 1, and group 5 with the flag 0 or clear
    // gives 2.
    user->FUserLevel = group == 0 ? 0 : (nonZero(row[1]) ? 1 : 2);
}

// ---- Connections ----------------------------------------------------------------------------

void SetDBLoginParams(QObject* DB)
{
    SetDBLoginParams(DB, FBUserProgram());
}

void SetDBLoginParams(QObject* DB, TFBUserProgram* User)
{
    if (!DB)
        throw Exception(QStringLiteral("Не указан параметр базы данных в процедуре SetLoginParams"));
    // A TFbDatabase or a class derived from it is accepted; a query or transaction ends in the
    // exception below, which names its class.
    auto* db = qobject_cast<TFbDatabase*>(DB);
    if (!db)
        throw Exception(QStringLiteral("Неизвестный тип базы данных ") + QString::fromLatin1(DB->metaObject()->className())
                        + QStringLiteral(" в процедуре SetLoginParams"));
    // One lock around the whole transfer, so name, role, password and database come from the same
    // log-in. User must not be null.
    QMutexLocker lock(&User->CS);
    // An open connection is closed before its parameters change, and it stays closed: connecting
    // is left to the caller.
    db->disconnect();
    db->setSqlDialect(3);
    db->setUserName(User->FUserName);
    db->setRole(User->FROLEName);
    db->setPassword(User->FPassword);
    db->setDatabaseName(MakeDatabaseConnectString(User->FServerName, User->FDataBaseName));
    // Text travels as Unicode on every connection of this layer, whatever the database's own
    // character set (FCharSet) is.
    db->setCharSet(QStringLiteral("UTF8"));
}

void SetDBContextVariables(QObject* Component)
{
    if (!Component)
        throw Exception(QStringLiteral("Не указан параметр компонента базы данных в процедуре SetContextParams"));
    // Checked here so that the error can name the class of the wrong component.
    if (!qobject_cast<TFbDatabase*>(Component) && !qobject_cast<TFbTransaction*>(Component)
        && !qobject_cast<TFbQuery*>(Component) && !qobject_cast<TFbDataSet*>(Component))
        throw Exception(QStringLiteral("Неизвестный тип компонента базы данных ")
                        + QString::fromLatin1(Component->metaObject()->className())
                        + QStringLiteral(" в процедуре SetContextParams"));
    // The variable lives as long as the session, so it has to be set again after a reconnection.
    // Without a user object its value is "0".
    FibSetContextParams(Component, csSession, QStringLiteral("ID_DB_USERS"), QString::number(CurrentUserID()));
}

// ---- Secrets --------------------------------------------------------------------------------

QString DBAccountUserName()
{
    return QStringLiteral("OSTREL");
}

QString DBAccountPassword()
{
    TSecrets& s = secrets();
    QMutexLocker lock(&s.mutex);
    return s.dbPassword;
}

QString ArchiveOperatorWord()
{
    TSecrets& s = secrets();
    QMutexLocker lock(&s.mutex);
    return s.archiveWord;
}

void LoadLoginSecrets(TCustomIniFile& Ini)
{
    const QString section = QStringLiteral("login");
    // The three settings are read before anything is applied; if a read throws, the earlier values
    // remain in use.
    const QString dbPassword = IniConv::Secret::Read(Ini, section, QStringLiteral("dbpassword"), QStringLiteral("vexmarl"));
    const QString userKey =
        IniConv::Secret::Read(Ini, section, QStringLiteral("userpasswordkey"), QStringLiteral("pwlzneg7"));
    const QString archiveWord =
        IniConv::Secret::Read(Ini, section, QStringLiteral("archiveoperator"), QStringLiteral("вьюга"));
    {
        // Both words are replaced under one lock. A password already copied into a user object's
        // FPassword is not changed by this.
        TSecrets& s = secrets();
        QMutexLocker lock(&s.mutex);
        s.dbPassword = dbPassword;
        s.archiveWord = archiveWord;
    }
    SetUserPasswordKey(userKey);
}

// ---- Script module --------------------------------------------------------------------------

namespace {

QObject* objectArg(const QVariant& v) { return fs::valueAs<QObject>(v); }

} // namespace

namespace r7UserProgramUnit {

Tcallmethodclass::Tcallmethodclass(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const QString category = QStringLiteral("Ostrel");
    // One callback serves the five declarations and CallMethod tells them apart by name, so a new
    // function needs both an AddMethod here and a branch there.
    const auto call = Method(&Tcallmethodclass::CallMethod);
    AScript->AddMethod(QStringLiteral("function UserProgram :string"), call, category,
                       QStringLiteral("Возвращает имя текущего пользователя"));
    AScript->AddMethod(QStringLiteral("function UserProgramID :integer"), call, category,
                       QStringLiteral("Возвращает номер текущего пользователя"));
    AScript->AddMethod(QStringLiteral("function UserProgramINN :string"), call, category,
                       QStringLiteral("Возвращает ИНН текущего пользователя"));
    AScript->AddMethod(QStringLiteral("procedure SetDBLoginParams(DB: TComponent)"), call, category,
                       QStringLiteral("Задает параметры подключяения к указанной базе, определнные в данном "
                                      "экземпляре приложения"));
    AScript->AddMethod(QStringLiteral("procedure SetDBContextVariables(Component: TComponent)"), call, category,
                       QStringLiteral("Задает стандартные контекстные переменные для базы, определенные в данном "
                                      "экземпляре приложения"));
}

QVariant Tcallmethodclass::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                            TfsMethodParams& Params)
{
    TFBUserProgram* user = instance();
    // The names are compared in upper case although they are declared in mixed case; a new branch
    // has to follow this.
    if (MethodName == u"USERPROGRAM")
        return user ? user->UserNameLoc() : QString();
    if (MethodName == u"USERPROGRAMID")
        return user ? user->GetID() : qint64(0);
    if (MethodName == u"USERPROGRAMINN") {
        TFbDatabase* db = PoliciesDatabase(true);
        // A user without a value in this column, like id 0 without a row, gives an empty string.
        const QVariant inn = FIBQueryValue(QStringLiteral("select inn from db_users where id = :id"),
                                           {QStringLiteral("id")}, {CurrentUserID()}, db);
        return VarIsClear(inn) ? QString() : inn.toString();
    }
    if (MethodName == u"SETDBLOGINPARAMS") {
        // Takes the one-argument form, so a script gets the current user's parameters, and its
        // database is left disconnected.
        SetDBLoginParams(objectArg(Params.Value(0)));
        return QVariant();
    }
    if (MethodName == u"SETDBCONTEXTVARIABLES") {
        SetDBContextVariables(objectArg(Params.Value(0)));
        return QVariant();
    }
    // Reached by a name without a branch above. No return follows, so this call has to throw.
    RaiseScriptMethodNotFound(this, ClassType, MethodName);
}

} // namespace r7UserProgramUnit
