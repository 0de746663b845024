#include "platform/tables/Table.h"

#include "core/Exception.h"
#include "platform/tables/Session.h"

#include <QDir>
#include <QFileInfo>

// ---- TTable

TTable::TTable(QObject* owner) : TFileTable(owner) {}

TTable::~TTable() = default;

void TTable::SetDatabaseName(const QString& name)
{
    if (Active())
        throw Exception(QStringLiteral("Нельзя сменить базу данных открытой таблицы"));
    m_databaseName = name;
}

void TTable::SetTableName(const QString& name)
{
    if (Active())
        throw Exception(QStringLiteral("Нельзя сменить имя открытой таблицы"));
    m_tableName = name;
}

void TTable::SetTableType(TTableType type)
{
    if (Active())
        throw Exception(QStringLiteral("Нельзя сменить тип открытой таблицы"));
    m_tableType = type;
}

void TTable::SetLanguageDriver(const QString& name)
{
    if (Active())
        throw Exception(QStringLiteral("Нельзя сменить языковой драйвер открытой таблицы"));
    if (name.trimmed().isEmpty()) {
        m_langDriver.clear();
        SetLanguageID(0xC9);
        return;
    }
    const TLangDriver* d = FindLangDriver(name);
    if (!d)
        throw Exception(QStringLiteral("Языковой драйвер %1 не найден").arg(name));
    m_langDriver = d->Name;
    SetLanguageID(d->DbfLanguageId ? d->DbfLanguageId : DbfLanguageIdOfCodePage(d->CodePage));
    SetCodePage(d->CodePage);
}

QString TTable::DatabaseFolder() const
{
    TSession* session = TSession::FindSession(m_sessionName);
    if (!session)
        session = TSession::Default();
    return session->DatabaseFolder(m_databaseName);
}

QString TTable::FullFileName() const
{
    QString name = m_tableName.trimmed();
    if (name.isEmpty())
        return QString();
    if (name.size() >= 2 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\'')))
        && name.endsWith(name[0]))
        name = name.mid(1, name.size() - 2);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(name).isRelative()) {
        const QString folder = DatabaseFolder();
        if (!folder.isEmpty())
            name = QDir(folder).filePath(name);
    }
    if (QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.'))) {
        const TTableType t = m_tableType == ttDefault ? ttParadox : m_tableType;
        name += TableTypeExt(t);
    } else if (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
        name += TableTypeExt(m_tableType == ttDefault ? ttParadox : m_tableType);
    }
    return FindFileNoCase(name);
}

TTableType TTable::FileType() const
{
    if (m_tableType != ttDefault)
        return m_tableType;
    const TTableType byExt = TableTypeOfFileName(FullFileName());
    return byExt == ttDefault ? ttParadox : byExt;
}

// ---- TDbf

TDbf::TDbf(QObject* owner) : TFileTable(owner)
{
    SetTableLevel(4);
}

TDbf::~TDbf() = default;

void TDbf::SetFilePath(const QString& path)
{
    if (Active())
        throw Exception(QStringLiteral("Нельзя сменить папку открытой таблицы"));
    m_filePath = path;
}

void TDbf::SetTableName(const QString& name)
{
    if (Active())
        throw Exception(QStringLiteral("Нельзя сменить имя открытой таблицы"));
    m_tableName = name;
}

void TDbf::SetFileType(TTableType type)
{
    if (Active())
        throw Exception(QStringLiteral("Нельзя сменить тип открытой таблицы"));
    m_fileType = type == ttFoxPro ? ttFoxPro : ttDBase;
}

QString TDbf::AbsolutePath() const
{
    QString full = FullFileName();
    if (full.isEmpty()) {
        const QString dir = m_filePath.isEmpty() ? QDir::currentPath() : QFileInfo(m_filePath).absoluteFilePath();
        return QDir::cleanPath(dir) + QLatin1Char('/');
    }
    return QFileInfo(full).absolutePath() + QLatin1Char('/');
}

QString TDbf::FullFileName() const
{
    QString name = m_tableName.trimmed();
    if (name.isEmpty())
        return QString();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(name).isRelative() && !m_filePath.isEmpty())
        name = QDir(m_filePath).filePath(name);
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".dbf");
    return FindFileNoCase(name);
}
