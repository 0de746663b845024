#include "shell/AppParamStrUnitScript.h"

#include "platform/script/fsScript.h"

namespace {

const QString Category = QStringLiteral("Shell /Kimbra");

} // namespace

TCallMethodAppParamStr::TCallMethodAppParamStr(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    TfsScript* s = AScript;
    if (!s->Find(QStringLiteral("ParamStr")))
        s->AddMethod(QStringLiteral("function ParamStr(Index: Integer): string"), Method(&TCallMethodAppParamStr::CallMethod),
                     Category, QStringLiteral("Возвращает параметр командной строки под номером Index"));
    if (!s->Find(QStringLiteral("ParamCount")))
        s->AddMethod(QStringLiteral("function ParamCount :integer"), Method(&TCallMethodAppParamStr::CallMethod),
                     Category, QStringLiteral("Возвращает количество параметров командной строки приложения"));

    TfsClassVariable* cls =
        s->AddClass(QStringLiteral("TAppParamStr"), QStringLiteral("TObject"), &TAppParamStrObject::staticMetaObject);
    cls->AddConstructor(QStringLiteral("constructor Create"), Method(&TCallMethodAppParamStr::CallMethod));
    for (const char* name : {"UserName", "Password", "Database", "Server", "MainScriptLog", "AppPath"})
        cls->AddProperty(QString::fromLatin1(name), QStringLiteral("String"), Getter(&TCallMethodAppParamStr::GetProp));
    for (const char* name : {"Terminate", "NoSave"})
        cls->AddProperty(QString::fromLatin1(name), QStringLiteral("boolean"), Getter(&TCallMethodAppParamStr::GetProp));
    cls->AddProperty(QStringLiteral("Count"), QStringLiteral("integer"), Getter(&TCallMethodAppParamStr::GetProp));
    for (const char* declaration :
         {"function Values(Index :String) :String", "function MainScript(Index :integer=0) :String",
          "function MainScriptByNumber(Num :integer) :String", "function Find(ParamName :String) :Boolean",
          "function GetAllParams :string", "procedure Check"})
        cls->AddMethod(QString::fromLatin1(declaration), Method(&TCallMethodAppParamStr::CallMethod));
}

QVariant TCallMethodAppParamStr::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                            TfsMethodParams& Params)
{
    if (!ClassType) {
        const QStringList args = AppCommandLine();
        if (MethodName == u"PARAMSTR") {
            const int index = Params.Value(0).toInt();
            return index >= 0 && index < args.size() ? args.at(index) : QString();
        }
        if (MethodName == u"PARAMCOUNT")
            return int(args.size()) - 1;
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }
    if (MethodName == u"CREATE")
        return QVariant::fromValue<QObject*>(new TAppParamStrObject);
    auto* object = qobject_cast<TAppParamStrObject*>(Instance);
    if (!object)
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    TAppParamStr& p = object->Params;
    if (MethodName == u"VALUES")
        return p.Values(Params.Value(0).toString());
    if (MethodName == u"MAINSCRIPT")
        return p.MainScript(Params.Count() > 0 && Params.Value(0).isValid() ? Params.Value(0).toInt() : 0);
    if (MethodName == u"MAINSCRIPTBYNUMBER")
        return p.MainScriptByNUMBER(Params.Value(0).toInt());
    if (MethodName == u"FIND")
        return p.Find(Params.Value(0).toString());
    if (MethodName == u"GETALLPARAMS")
        return p.GetAllParams();
    if (MethodName == u"CHECK") {
        p.Check();
        return QVariant();
    }
    RaiseScriptMethodNotFound(this, ClassType, MethodName);
}

QVariant TCallMethodAppParamStr::GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
{
    auto* object = qobject_cast<TAppParamStrObject*>(Instance);
    if (!object)
        RaiseScriptPropertyNotFound(this, ClassType, PropName);
    const TAppParamStr& p = object->Params;
    if (PropName == u"USERNAME")
        return p.UserName();
    if (PropName == u"PASSWORD")
        return p.Password();
    if (PropName == u"DATABASE")
        return p.Database();
    if (PropName == u"SERVER")
        return p.Server();
    if (PropName == u"MAINSCRIPTLOG")
        return p.MainScriptLog();
    if (PropName == u"APPPATH")
        return p.AppPath();
    if (PropName == u"TERMINATE" || PropName == u"HASTERMINATE")
        return p.Terminate();
    if (PropName == u"NOSAVE")
        return p.NoSave();
    if (PropName == u"COUNT")
        return p.Count();
    RaiseScriptPropertyNotFound(this, ClassType, PropName);
}
