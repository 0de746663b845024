#include "fsTestModule.h"

#include "platform/script/fsConvert.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

#include "core/Exception.h"

QString& fsTestOutput()
{
    static QString out;
    return out;
}

namespace {

fs::Value arg(const TfsMethodParams& p, int i) { return fs::fsVariantToValue(p.Value(i)); }

class TfsTestModule : public TfsRTTIModule
{
public:
    explicit TfsTestModule(TfsScript* script) : TfsRTTIModule(script)
    {
        script->AddMethod(QStringLiteral("procedure WriteLn(const S: Variant = '')"), Method(&TfsTestModule::CallMethod),
                          QStringLiteral("Test"), QStringLiteral("Строка в вывод теста"));
        script->AddMethod(QStringLiteral("procedure Write(const S: Variant)"), Method(&TfsTestModule::CallMethod),
                          QStringLiteral("Test"));
        script->AddMethod(QStringLiteral("function TestAdd(A, B: Integer): Integer"),
                          Method(&TfsTestModule::CallMethod), QStringLiteral("Test"));
        script->AddMethod(QStringLiteral("procedure TestIncBy(var X: Integer; N: Integer = 1)"),
                          Method(&TfsTestModule::CallMethod), QStringLiteral("Test"));
        script->AddMethod(QStringLiteral("procedure TestSplit(S: String; var Left, Right: String)"),
                          Method(&TfsTestModule::CallMethod), QStringLiteral("Test"));
        script->AddMethod(QStringLiteral("function TestFail(Msg: String): Integer"),
                          Method(&TfsTestModule::CallMethod), QStringLiteral("Test"));
        script->AddMethod(QStringLiteral("function TestArgs(A: Integer; W: Int64; F: Double; S: String; B: Boolean): String"),
                          Method(&TfsTestModule::CallMethod), QStringLiteral("Test"));
        TfsClassVariable* cls = script->AddClass(QStringLiteral("TTestObject"), QStringLiteral("TComponent"),
                                                 &TTestObject::staticMetaObject);
        cls->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), Method(&TfsTestModule::CallMethod));
        cls->AddMethod(QStringLiteral("procedure FireChange"), Method(&TfsTestModule::CallMethod));
        cls->AddMethod(QStringLiteral("function Twice(X: Integer): Integer"), Method(&TfsTestModule::CallMethod));
        cls->AddProperty(QStringLiteral("Value"), QStringLiteral("Integer"), Getter(&TfsTestModule::GetProp),
                         Setter(&TfsTestModule::SetProp));
        cls->AddProperty(QStringLiteral("Doubled"), QStringLiteral("Integer"), Getter(&TfsTestModule::GetProp));
        cls->AddEvent(QStringLiteral("OnChange"), QStringLiteral("TfsNotifyEvent"));
    }

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params)
    {
        if (!ClassType) {
            if (MethodName == u"WRITELN") {
                fsTestOutput() += fs::varToStr(arg(Params, 0)) + u'\n';
                return {};
            }
            if (MethodName == u"WRITE") {
                fsTestOutput() += fs::varToStr(arg(Params, 0));
                return {};
            }
            if (MethodName == u"TESTADD")
                return int(fs::toInt64(arg(Params, 0)) + fs::toInt64(arg(Params, 1)));
            if (MethodName == u"TESTINCBY") {
                Params[0] = int(fs::toInt64(arg(Params, 0)) + fs::toInt64(arg(Params, 1)));
                return {};
            }
            if (MethodName == u"TESTSPLIT") {
                const QString s = fs::toStr(arg(Params, 0));
                const qsizetype k = s.indexOf(u'=');
                Params[1] = k < 0 ? s : s.left(k);
                Params[2] = k < 0 ? QString() : s.mid(k + 1);
                return {};
            }
            if (MethodName == u"TESTFAIL")
                throw Exception(fs::toStr(arg(Params, 0)));
            if (MethodName == u"TESTARGS") {
                // The types as they came, then the arguments spoilt: the next call must not see them.
                QString seen;
                for (int k = 0; k < Params.Count(); ++k)
                    seen += QString::fromLatin1(Params[k].typeName()) + u'=' + Params[k].toString() + u' ';
                for (int k = 0; k < Params.Count(); ++k)
                    Params[k] = k % 2 ? QVariant(QStringLiteral("x")) : QVariant(k);
                return seen.trimmed();
            }
        } else if (ClassType->Name == u"TTestObject") {
            if (MethodName == u"CREATE") {
                QObject* owner = qvariant_cast<QObject*>(Params.Value(0));
                return QVariant::fromValue<QObject*>(new TTestObject(owner));
            }
            auto* obj = qobject_cast<TTestObject*>(Instance);
            if (MethodName == u"FIRECHANGE") {
                obj->FireChange();
                return {};
            }
            if (MethodName == u"TWICE")
                return int(fs::toInt64(arg(Params, 0)) * 2);
        }
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }

    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
    {
        auto* obj = qobject_cast<TTestObject*>(Instance);
        if (PropName == u"VALUE")
            return obj->Value;
        if (PropName == u"DOUBLED")
            return obj->Value * 2;
        RaiseScriptPropertyNotFound(this, ClassType, PropName);
    }

    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value)
    {
        auto* obj = qobject_cast<TTestObject*>(Instance);
        if (PropName == u"VALUE") {
            obj->Value = int(fs::toInt64(fs::fsVariantToValue(Value)));
            return;
        }
        RaiseScriptPropertyNotFound(this, ClassType, PropName);
    }
};

} // namespace

FS_REGISTER_RTTI_MODULE(TfsTestModule)
