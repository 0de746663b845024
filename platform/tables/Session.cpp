#include "platform/tables/Session.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace {

struct Alias
{
    QString name;
    QString driver;
    QString path;
};

QMutex& AliasMutex()
{
    static QMutex m;
    return m;
}

QHash<QString, Alias>& AliasMap()
{
    static QHash<QString, Alias> map;
    return map;
}

QList<TSession*>& SessionList()
{
    static QList<TSession*> list;
    return list;
}

} // namespace

TSession::TSession(QObject* owner) : QObject(owner)
{
    SessionList().append(this);
}

TSession::~TSession()
{
    SessionList().removeAll(this);
}

TSession* TSession::Default()
{
    static TSession* session = [] {
        auto* s = new TSession();
        s->m_name = QStringLiteral("Default");
        return s;
    }();
    return session;
}

QList<TSession*> TSession::Sessions()
{
    Default();
    return SessionList();
}

TSession* TSession::FindSession(const QString& name)
{
    if (name.trimmed().isEmpty())
        return Default();
    for (TSession* s : Sessions())
        if (s->m_name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

void TSession::SetSessionName(const QString& name)
{
    if (m_active)
        throw Exception(QStringLiteral("Нельзя переименовать открытую сессию %1").arg(m_name));
    m_name = name;
}

void TSession::SetPrivateDir(const QString& dir)
{
    m_privateDir = dir;
}

void TSession::SetNetFileDir(const QString& dir)
{
    m_netFileDir = dir;
}

void TSession::Open()
{
    if (m_active)
        return;
    m_active = true;
    if (OnStartup)
        OnStartup(this);
}

void TSession::Close()
{
    m_active = false;
}

void TSession::AddStandardAlias(const QString& name, const QString& path)
{
    QMutexLocker lock(&AliasMutex());
    AliasMap().insert(name.trimmed().toUpper(), Alias{name.trimmed(), QStringLiteral("STANDARD"), path});
}

void TSession::DeleteAlias(const QString& name)
{
    QMutexLocker lock(&AliasMutex());
    AliasMap().remove(name.trimmed().toUpper());
}

int TSession::LoadAliases(const QString& iniFileName)
{
    QFile f(iniFileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    QString section;
    QHash<QString, Alias> read;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (section.isEmpty() || eq < 0)
            continue;
        Alias& a = read[section.toUpper()];
        a.name = section;
        if (a.driver.isEmpty())
            a.driver = QStringLiteral("STANDARD");
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("PATH"))
            a.path = value;
        else if (key == QLatin1String("DRIVER"))
            a.driver = value;
    }
    QMutexLocker lock(&AliasMutex());
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        AliasMap().insert(it.key(), it.value());
    return int(read.size());
}

bool TSession::IsAlias(const QString& name) const
{
    QMutexLocker lock(&AliasMutex());
    return AliasMap().contains(name.trimmed().toUpper());
}

QString TSession::AliasDriver(const QString& name) const
{
    QMutexLocker lock(&AliasMutex());
    auto it = AliasMap().constFind(name.trimmed().toUpper());
    if (it == AliasMap().cend())
        throw Exception(QStringLiteral("Алиас %1 не найден").arg(name));
    return it->driver;
}

QString TSession::AliasPath(const QString& name) const
{
    QMutexLocker lock(&AliasMutex());
    auto it = AliasMap().constFind(name.trimmed().toUpper());
    if (it == AliasMap().cend())
        throw Exception(QStringLiteral("Алиас %1 не найден").arg(name));
    return it->path;
}

QStringList TSession::AliasNames() const
{
    QMutexLocker lock(&AliasMutex());
    QStringList names;
    for (const Alias& a : AliasMap())
        names << a.name;
    names.sort(Qt::CaseInsensitive);
    return names;
}

QList<TDatabase*> TSession::Databases() const
{
    QList<TDatabase*> out;
    for (const QPointer<TDatabase>& d : m_databases)
        if (d)
            out << d.data();
    return out;
}

TDatabase* TSession::FindDatabase(const QString& name) const
{
    for (TDatabase* d : Databases())
        if (d->DatabaseName().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

QString TSession::DatabaseFolder(const QString& databaseName) const
{
    const QString name = databaseName.trimmed();
    if (name.isEmpty())
        return QString();
    if (TDatabase* d = FindDatabase(name))
        return d->Folder();
    if (IsAlias(name))
        return AliasPath(name);
    return name;
}

QStringList TSession::GetTableNames(const QString& databaseName, const QString& pattern) const
{
    const QString folder = DatabaseFolder(databaseName);
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString& e : dir.entryList(QDir::Files))
        if (re.match(e).hasMatch())
            out << e;
    return out;
}

TDatabase::TDatabase(QObject* owner) : QObject(owner)
{
    TSession::Default()->m_databases.append(this);
}

TDatabase::~TDatabase()
{
    for (TSession* s : TSession::Sessions())
        s->m_databases.removeAll(this);
}

void TDatabase::SetSessionName(const QString& name)
{
    for (TSession* s : TSession::Sessions())
        s->m_databases.removeAll(this);
    m_sessionName = name;
    if (TSession* s = TSession::FindSession(name))
        s->m_databases.append(this);
}

TSession* TDatabase::Session() const
{
    return TSession::FindSession(m_sessionName);
}

QString TDatabase::Folder() const
{
    if (!m_directory.isEmpty())
        return m_directory;
    if (!m_aliasName.isEmpty()) {
        TSession* s = Session() ? Session() : TSession::Default();
        return s->AliasPath(m_aliasName);
    }
    return QString();
}

void TDatabase::Open()
{
    const QString folder = Folder();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        throw Exception(QStringLiteral("Папка базы данных %1 не найдена").arg(folder));
    m_connected = true;
}
