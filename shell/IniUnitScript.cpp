#include "shell/IniUnitScript.h"

#include "platform/script/fsScript.h"
#include "shell/IniUnit.h"

namespace {

const QString IniCategory = QStringLiteral("Ostrel");
const QString IniValueHint = QStringLiteral("Вернуть одноименный параметр в ini-файле");

} // namespace

TInicallmethodclass::TInicallmethodclass(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    TfsScript* s = AScript;
    TfsClassVariable* cls =
        s->AddClass(QStringLiteral("TCustomIniFile"), QStringLiteral("TObject"), &TScriptIniFileObject::staticMetaObject);
    for (const char* declaration :
         {"function ReadString(const Section, Ident, Default: String): String",
          "procedure WriteString(const Section, Ident, Value: String)",
          "function ReadInteger(const Section, Ident: String; Default: Integer): Integer",
          "procedure WriteInteger(const Section, Ident: String; Value: Integer)",
          "function ReadBool(const Section, Ident: String; Default: Boolean): Boolean",
          "procedure WriteBool(const Section, Ident: String; Value: Boolean)",
          "function ReadFloat(const Section, Name: String; Default: Double): Double",
          "procedure WriteFloat(const Section, Name: String; Value: Double)",
          "function SectionExists(const Section: String): Boolean",
          "function ValueExists(const Section, Ident: String): Boolean",
          "procedure DeleteKey(const Section, Ident: String)",
          "procedure EraseSection(const Section: String)", "procedure UpdateFile"})
        cls->AddMethod(QString::fromLatin1(declaration), Method(&TInicallmethodclass::CallIniMethod));

    s->AddMethod(QStringLiteral("function AppIniFile: TCustomIniFile"), Method(&TInicallmethodclass::CallAppIniFile),
                 IniCategory, QStringLiteral("Вернуть ссылку на локальный ini-файл"));
    for (const char* declaration :
         {"function StdScanDir: string", "function StdScanDirToAll: string", "function StdExportDir: string",
          "function StdScanAddressBook: integer", "function StdScanUseTarvelServer: boolean",
          "function ID_Storage_Current: int64", "function AdvStorages: string", "function Only_Storage_Current: int64"})
        s->AddMethod(QString::fromLatin1(declaration), Method(&TInicallmethodclass::CallMethod), IniCategory,
                     IniValueHint);
}

TInicallmethodclass::~TInicallmethodclass() { delete m_ini; }

QVariant TInicallmethodclass::CallAppIniFile(QObject*, TfsClassVariable*, const QString&, TfsMethodParams&)
{
    if (!m_ini)
        m_ini = new TScriptIniFileObject(&AppIniFile());
    return QVariant::fromValue<QObject*>(m_ini);
}

QVariant TInicallmethodclass::CallMethod(QObject*, TfsClassVariable*, const QString& MethodName, TfsMethodParams&)
{
    const TAppIniFile& ini = AppIniFile();
    if (MethodName == u"STDSCANDIR")
        return ini.GetStdScanDir();
    if (MethodName == u"STDSCANDIRTOALL")
        return ini.GetStdScanDirToAll();
    if (MethodName == u"STDEXPORTDIR")
        return ini.GetStdExportDir();
    if (MethodName == u"STDSCANADDRESSBOOK")
        return qint64(ini.GetStdScanAddressBook());
    if (MethodName == u"STDSCANUSETARVELSERVER")
        return ini.GetStdScanUseTarvelServer();
    if (MethodName == u"ID_STORAGE_CURRENT")
        return qint64(ini.GetCurrentStorage());
    if (MethodName == u"ADVSTORAGES")
        return ini.GetAdvStorages();
    if (MethodName == u"ONLY_STORAGE_CURRENT")
        return ini.GetUseOnlyCurrentStorage();
    return QVariant();
}

QVariant TInicallmethodclass::CallIniMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                           TfsMethodParams& Params)
{
    auto* object = qobject_cast<TScriptIniFileObject*>(Instance);
    if (!object)
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    TCustomIniFile& ini = *object->Ini;
    const QString a = Params.Value(0).toString();
    const QString b = Params.Value(1).toString();
    const QVariant c = Params.Value(2);
    if (MethodName == u"READSTRING")
        return ini.ReadString(a, b, c.toString());
    if (MethodName == u"WRITESTRING")
        ini.WriteString(a, b, c.toString());
    else if (MethodName == u"READINTEGER")
        return ini.ReadInteger(a, b, c.toInt());
    else if (MethodName == u"WRITEINTEGER")
        ini.WriteInteger(a, b, c.toInt());
    else if (MethodName == u"READBOOL")
        return ini.ReadBool(a, b, c.toBool());
    else if (MethodName == u"WRITEBOOL")
        ini.WriteBool(a, b, c.toBool());
    else if (MethodName == u"READFLOAT")
        return ini.ReadFloat(a, b, c.toDouble());
    else if (MethodName == u"WRITEFLOAT")
        ini.WriteFloat(a, b, c.toDouble());
    else if (MethodName == u"SECTIONEXISTS")
        return ini.SectionExists(a);
    else if (MethodName == u"VALUEEXISTS")
        return ini.ValueExists(a, b);
    else if (MethodName == u"DELETEKEY")
        ini.DeleteKey(a, b);
    else if (MethodName == u"ERASESECTION")
        ini.EraseSection(a);
    else if (MethodName == u"UPDATEFILE")
        ini.UpdateFile();
    else
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    return QVariant();
}
