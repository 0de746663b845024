#include "shell/PoliciesUnit.h"

#include "core/Exception.h"
#include "core/kmZIPUnit.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmDmUIBInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/script/fsScript.h"
#include "services/kmFiles.h"
#include "shell/r7UserProgramUnit.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>

namespace {

const QString PackageName = QStringLiteral("policies.zip");
const QString PackageItem = QStringLiteral("policies.cds");

struct TCatalogue
{
    QMutex mutex;
    QMap<QString, TAccessRight> rights;
    bool standardRegistered = false;
};

TCatalogue& catalogue()
{
    static TCatalogue c;
    return c;
}

void put(TCatalogue& c, const QString& KEYName, const QString& MSG, const QString& Hint, bool Checking,
         bool DefaultValue, int IndexValue)
{
    TAccessRight r;
    r.Name = NormalizeAccessKey(KEYName);
    r.MSG = MSG;
    r.HINT = Hint.isEmpty() ? MSG : Hint;
    r.Checking = Checking;
    r.DefaultValue = DefaultValue;
    r.IndexValue = IndexValue;
    c.rights.insert(r.Name, r);
}

// The program's own keys go in before anything else is registered or looked up. Called with the
// catalogue's mutex held.
void ensureStandard(TCatalogue& c)
{
    if (c.standardRegistered)
        return;
    c.standardRegistered = true;
#define ACCESS_RIGHT(Unit, Key, Caption, Hint, Checking, Default, Index) \
    put(c, QStringLiteral(Key), QStringLiteral(Caption), QStringLiteral(Hint), Checking, Default, Index);
#include "shell/PoliciesUnitKeys.def"
#undef ACCESS_RIGHT
}

[[noreturn]] void raiseNoDataModule()
{
    throw Exception(QStringLiteral("Не найден модуль с интерфейсом IDMInterface (policiesunit)"));
}

} // namespace

QString NormalizeAccessKey(const QString& Key)
{
    QString s = Key.toUpper();
    while (s.contains(QLatin1String(" :")) || s.contains(QLatin1String(": "))) {
        s.replace(QLatin1String(" :"), QLatin1String(":"));
        s.replace(QLatin1String(": "), QLatin1String(":"));
    }
    return s.trimmed();
}

void RegisterAccessRight(const QString& KEYName, const QString& MSG, const QString& Hint, bool Checking,
                         bool DefaultValue, int IndexValue)
{
    TCatalogue& c = catalogue();
    QMutexLocker lock(&c.mutex);
    ensureStandard(c);
    put(c, KEYName, MSG, Hint, Checking, DefaultValue, IndexValue);
}

QList<TAccessRight> AccessRightsCatalogue()
{
    TCatalogue& c = catalogue();
    QMutexLocker lock(&c.mutex);
    ensureStandard(c);
    return c.rights.values();
}

std::optional<TAccessRight> FindAccessRight(const QString& Key)
{
    const QString name = NormalizeAccessKey(Key);
    TCatalogue& c = catalogue();
    QMutexLocker lock(&c.mutex);
    ensureStandard(c);
    const auto it = c.rights.constFind(name);
    if (it == c.rights.constEnd())
        return std::nullopt;
    return *it;
}

TFbDatabase* PoliciesDatabase(bool Required)
{
    QObject* module = nullptr;
    if (FindScreenDataModule<IDMInterface>(&module)) {
        if (auto* uib = qobject_cast<IDMUIBInterface*>(module))
            return uib->GetDB();
        if (auto* fib = qobject_cast<IDMFibInterface*>(module))
            return fib->GetFibDB();
    }
    if (Required)
        raiseNoDataModule();
    return nullptr;
}

TFbDatabase* RequirePoliciesDatabase(TFbDatabase* DB)
{
    if (!DB)
        raiseNoDataModule();
    return DB;
}

void SaveGroupPolicy(TFbDatabase* DB, const QString& Key, bool Enabled, qint64 GroupID)
{
    if (!DB)
        return;
    FibExecSQL(QStringLiteral("update or insert into db_policies (name, id_db_users_groups, enabled) "
                              "values (:name, :id_group, :enabled) matching (name, id_db_users_groups)"),
               {QStringLiteral("name"), QStringLiteral("id_group"), QStringLiteral("enabled")},
               {NormalizeAccessKey(Key), GroupID, Enabled ? 1 : 0}, DB);
    DropAccessCache();
}

void DenyAllRights(TFbTransaction& Tr, qint64 GroupID)
{
    for (const TAccessRight& right : AccessRightsCatalogue()) {
        if (!right.Checking)
            continue;
        FibExecSQLTr(QStringLiteral("update or insert into db_policies (name, id_db_users_groups, enabled) "
                                    "values (:name, :id_group, 0) matching (name, id_db_users_groups)"),
                     {QStringLiteral("name"), QStringLiteral("id_group")}, {right.Name, GroupID}, &Tr);
    }
    DropAccessCache();
}

void ExportPolicies(TFbDatabase* DB, const QString& OutputDirs)
{
    TFbDatabase* db = RequirePoliciesDatabase(DB);
    TClientDataSet rules;
    FIBReadQuery(&rules, QStringLiteral("select * from db_policies"), QVariantList(), db);
    if (!rules.Active())
        return;
    QBuffer packet;
    packet.open(QIODevice::ReadWrite);
    rules.SaveToStream(packet, dfBinary);
    packet.seek(0);

    const QString temp = QDir(GetLocalTempDir()).filePath(PackageName);
    struct TRemove
    {
        QString name;
        ~TRemove() { QFile::remove(name); }
    } removeTemp{temp};
    QFile::remove(temp);
    ZipAddStream(temp, atZip, packet, PackageItem);

    for (const QString& entry : OutputDirs.split(u';')) {
        const QString folder = entry.trimmed();
        if (folder.isEmpty())
            continue;
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("Не удалось создать каталог ") + folder);
        const QString target = QDir(folder).filePath(PackageName);
        if (QFileInfo::exists(target) && !QFile::remove(target))
            throw Exception(QStringLiteral("Не удалось заменить файл ") + target);
        if (!QFile::copy(temp, target))
            throw Exception(QStringLiteral("Не удалось записать файл ") + target);
    }
}

void ImportPolicies(TFbDatabase* DB, const QString& FileName)
{
    TFbDatabase* db = RequirePoliciesDatabase(DB);
    if (!QFileInfo::exists(FileName))
        throw Exception(QStringLiteral("Файл ") + FileName + QStringLiteral(" не найден."));

    // The package is read whole before the rules are touched.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + FileName);
    QBuffer zip;
    zip.setData(file.readAll());
    file.close();
    zip.open(QIODevice::ReadOnly);
    TZipStreamList items;
    ZipExtractAllSL(zip, atZip, items);
    TZipStream* item = FindZipStream(&items, PackageItem);
    if (!item)
        throw Exception(QStringLiteral("Не найден файл policies.cds"));
    item->seek(0);
    TClientDataSet rules;
    rules.LoadFromStream(*item);
    rules.Open();

    // Every rule is replaced in one transaction: any failure rolls it back whole.
    TFbTransaction tr(db);
    FibSetTransactionParams(&tr, true, false, false);
    TFbTransactionScope scope(tr);
    FibExecSQLTr(QStringLiteral("delete from db_policies"), QVariantList(), &tr);
    const QStringList names{QStringLiteral("ID_DB_USERS_GROUPS"), QStringLiteral("NAME"), QStringLiteral("ENABLED")};
    TField* group = rules.FieldByName(names[0]);
    TField* name = rules.FieldByName(names[1]);
    TField* enabled = rules.FieldByName(names[2]);
    for (rules.First(); !rules.Eof(); rules.Next())
        FibExecSQLTr(QStringLiteral("insert into db_policies (ID_DB_USERS_GROUPS,NAME,ENABLED) "
                                    "values (:ID_DB_USERS_GROUPS,:NAME,:ENABLED)"),
                     names, {group->AsVariant(), name->AsVariant(), enabled->AsVariant()}, &tr);
    scope.commit();
    DropAccessCache();
}

void ImportPoliciesFromDir(TFbDatabase* DB, const QString& InputDir)
{
    QStringList packages;
    for (const QString& entry : InputDir.split(u';')) {
        const QString folder = entry.trimmed();
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().compare(PackageName, Qt::CaseInsensitive) == 0)
                packages << QFileInfo(path).absoluteFilePath();
        }
    }
    for (const QString& package : packages) {
        ImportPolicies(DB, package);
        QFile::remove(package);
    }
}

// ---- Script module ---------------------------------------------------------------------------

TCallMethodPolicies::TCallMethodPolicies(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const QString category = QStringLiteral("Ostrel");
    AScript->AddMethod(QStringLiteral("procedure ExportPolicies(Const OutputDirs :string)"),
                       Method(&TCallMethodPolicies::CallMethod), category,
                       QStringLiteral("Сгенерировать zip-пакет со списком правил доступа групп пользователей "
                                      "(policies.zip) в каталогах OutputDirs, перечисленных через \";\""));
    AScript->AddMethod(QStringLiteral("procedure ImportPolicies(Const FileName :string)"),
                       Method(&TCallMethodPolicies::CallMethod), category,
                       QStringLiteral("Принять список правил из zip-пакета в файле FileName."));
    AScript->AddMethod(QStringLiteral("procedure ImportPoliciesFromDir(Const InputDir :string)"),
                       Method(&TCallMethodPolicies::CallMethod), category,
                       QStringLiteral("Принять список правил из zip-пакетов в каталогах InputDirs, перечисленных через "
                                      "\";\" (пакеты после приема удаляются)"));
}

QVariant TCallMethodPolicies::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                         TfsMethodParams& Params)
{
    const QString arg = Params.Value(0).toString();
    if (MethodName == u"EXPORTPOLICIES")
        ExportPolicies(PoliciesDatabase(false), arg);
    else if (MethodName == u"IMPORTPOLICIES")
        ImportPolicies(PoliciesDatabase(false), arg);
    else if (MethodName == u"IMPORTPOLICIESFROMDIR")
        ImportPoliciesFromDir(PoliciesDatabase(false), arg);
    else
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    return QVariant();
}
