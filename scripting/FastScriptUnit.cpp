#include "scripting/FastScriptUnit.h"

#include "platform/script/fsConvert.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsStringList.h"

#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"

#include <QFileInfo>
#include <algorithm>

TMyFastScript::TMyFastScript(QObject* AOwner) : TfsScript(AOwner)
{
    AddRegisteredModules();
}

QString TMyFastScript::GetErrorString() const
{
    return QStringLiteral("Ошибка : ") + ErrorMsg + QStringLiteral(" в модуле ") + ErrorUnit + QStringLiteral(" (")
        + ErrorPos + u')';
}

void TMyFastScript::RaiseErrorStr() const { throw MyScriptCompilerException(GetErrorString()); }

void TMyFastScript::HintErrorStr() const { ShowNotice(GetErrorString(), QStringLiteral(" "), -1, nkError); }

QString SyntaxTypeByFileName(const QString& FileName)
{
    const QString ext = ExtractFileExt(UnquoteString(FileName)).toUpper();
    if (ext.isEmpty() || ext == u".PAS")
        return QStringLiteral("PascalScript");
    if (ext == u".C" || ext == u".CPP")
        return QStringLiteral("C++Script");
    if (ext == u".VB" || ext == u".VBS" || ext == u".BAS")
        return QStringLiteral("BasicScript");
    if (ext == u".JS")
        return QStringLiteral("JScript");
    return QString();
}

void TMyFastScript::LoadFromFile(const QString& Value)
{
    FileName.clear();
    ScriptName = Value;
    const QString name = UnquoteString(Value);
    if (!name.isEmpty()) {
        SyntaxType = SyntaxTypeByFileName(name);
        IDBFilesInterface* store = IsFullPath(name) ? nullptr : GetDBFilesInterface();
        if (store) {
            const QString folder = QStringLiteral("scripts\\");
            const QString storeName =
                name.startsWith(folder, Qt::CaseInsensitive) ? name : folder + name;
            if (store->DBFileExists(storeName)) {
                TStringList lines;
                store->DBFileToStrings(storeName, lines);
                Lines = lines.toStringList();
                FileName = storeName;
            }
        }
    }
    if (FileName.isEmpty()) {
        if (name.isEmpty() || !QFileInfo(name).isFile())
            throw Exception(QStringLiteral("Скрипт ") + Value + QStringLiteral(" не найден."));
        TStringList lines;
        lines.LoadFromFile(name);
        Lines = lines.toStringList();
        FileName = name;
    }
    const qsizetype slash = std::max(FileName.lastIndexOf(u'\\'), FileName.lastIndexOf(u'/'));
    const QString folder = slash < 0 ? QString() : FileName.left(slash + 1);
    if (!folder.isEmpty() && !IncludePath.contains(folder))
        IncludePath.prepend(folder);
}

QVariant TMyFastScript::Evaluate(const QString& Expression)
{
    const QVariant result = TfsScript::Evaluate(Expression);
    if (EvaluteRiseError)
        throw Exception(QStringLiteral("Ошибка выполнения функции: ") + result.toString());
    return result;
}

void TMyFastScript::SetVariable(const QString& Name, const QString& Typ, const QVariant& Value)
{
    if (HasVariable(Name))
        TfsScript::SetVariable(Name, Value);
    else
        AddVariable(Name, Typ, Value);
}

namespace {

QString str(const TfsMethodParams& p, int i) { return fs::toStr(fs::fsVariantToValue(p.Value(i))); }
bool boolean(const QVariant& v) { return fs::toBool(fs::fsVariantToValue(v)); }
QObject* object(const QVariant& v)
{
    return (v.metaType().flags() & QMetaType::PointerToQObject) ? qvariant_cast<QObject*>(v) : nullptr;
}

// A copy of lines as a string list object that lives with the script object (one per property,
// refreshed on every read).
QVariant linesObject(TfsScript* owner, const QStringList& lines, const QString& name)
{
    auto* list = owner->findChild<TfsStringList*>(name, Qt::FindDirectChildrenOnly);
    if (!list) {
        list = new TfsStringList(owner);
        list->setObjectName(name);
    }
    list->List = TStringList(lines);
    return QVariant::fromValue<QObject*>(list);
}

} // namespace

// The script object for scripts: the class TMyFastScript and the functions SelfScript and
// ScriptFilename.
class TCallMethodClassFS : public TfsRTTIModule
{
public:
    explicit TCallMethodClassFS(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        TfsClassVariable* cls = AScript->AddClass(QStringLiteral("TMyFastScript"), QStringLiteral("TComponent"),
                                                  &TMyFastScript::staticMetaObject);
        const TfsCallMethodEvent call = Method(&TCallMethodClassFS::CallMethod);
        cls->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
        for (const char* decl : {
                 "function  GetErrorString :string",
                 "procedure RaiseErrorStr",
                 "function GetVariable(VariableName :string) :variant",
                 "procedure SetVariable(VariableName :string; VariableValue :variant)",
                 "procedure Add(const Name: String; Item: TObject)",
                 "procedure AddCodeLine(const UnitName, APos: String)",
                 "procedure Remove(Item: TObject)",
                 "procedure RemoveItems(Owner: TObject)",
                 "procedure Clear",
                 "procedure ClearItems(Owner: TObject)",
                 "function Count: Integer",
                 "procedure AddConst(const Name, Typ: String; const Value: Variant)",
                 "procedure AddEnum(const Typ, Names: String)",
                 "procedure AddEnumSet(const Typ, Names: String)",
                 "procedure AddComponent(Form: TComponent)",
                 "procedure AddForm(Form: TComponent)",
                 "procedure AddObject(const Name: String; Obj: TObject)",
                 "procedure AddVariable(const Name, Typ: String; const Value: Variant)",
                 "function CallFunction(const Name: String; const Params: Variant): Variant",
                 "function CallFunction1(const Name: String; var Params: Variant): Variant",
                 "function Compile: Boolean",
                 "procedure Execute",
                 "function Run: Boolean",
                 "procedure Terminate",
                 "procedure Clear",
                 "function Evaluate(const Expression: String): Variant"})
            cls->AddMethod(QString::fromLatin1(decl), call);
        const TfsGetValueEvent get = Getter(&TCallMethodClassFS::GetProp);
        const TfsSetValueEvent set = Setter(&TCallMethodClassFS::SetProp);
        cls->AddProperty(QStringLiteral("FileName"), QStringLiteral("string"), get);
        cls->AddProperty(QStringLiteral("ScriptVarName"), QStringLiteral("string"), get, set);
        cls->AddProperty(QStringLiteral("Lines"), QStringLiteral("TStrings"), get, set);
        cls->AddProperty(QStringLiteral("SyntaxType"), QStringLiteral("string"), get, set);
        cls->AddProperty(QStringLiteral("AddedBy"), QStringLiteral("TObject"), get, set);
        cls->AddProperty(QStringLiteral("ErrorMSG"), QStringLiteral("string"), get, set);
        cls->AddProperty(QStringLiteral("ErrorPos"), QStringLiteral("string"), get, set);
        cls->AddProperty(QStringLiteral("ErrorUnit"), QStringLiteral("string"), get, set);
        cls->AddProperty(QStringLiteral("ExtendedCharset"), QStringLiteral("boolean"), get, set);
        cls->AddProperty(QStringLiteral("IsRunning"), QStringLiteral("boolean"), get);
        cls->AddProperty(QStringLiteral("Macros"), QStringLiteral("TStrings"), get);
        cls->AddProperty(QStringLiteral("MainProg"), QStringLiteral("boolean"), get, set);
        cls->AddProperty(QStringLiteral("IncludePath"), QStringLiteral("TStrings"), get);

        AScript->AddMethod(QStringLiteral("function SelfScript: TMyFastScript"), Method(&TCallMethodClassFS::SelfScript),
                           QStringLiteral("CommonUtils /Kimbra"), QStringLiteral("Вернёт ссылку на выполняемый скрипт"));
        AScript->AddMethod(QStringLiteral("function ScriptFilename: string"), call,
                           QStringLiteral("CommonUtils /Kimbra"), QStringLiteral("Вернет имя выполняемого скрипта"));
    }

    QVariant SelfScript(QObject*, TfsClassVariable*, const QString&, TfsMethodParams&)
    {
        return QVariant::fromValue<QObject*>(Script());
    }

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params)
    {
        if (!ClassType) {
            if (MethodName == u"SCRIPTFILENAME") {
                if (auto* own = qobject_cast<TMyFastScript*>(Script()))
                    return own->FileName;
            }
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        }
        if (MethodName == u"CREATE")
            return QVariant::fromValue<QObject*>(new TMyFastScript(object(Params.Value(0))));
        auto* s = qobject_cast<TfsScript*>(Instance);
        if (!s)
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        auto* own = qobject_cast<TMyFastScript*>(s);
        if (MethodName == u"GETERRORSTRING")
            return own ? own->GetErrorString()
                       : QStringLiteral("Ошибка : ") + s->ErrorMsg + QStringLiteral(" в модуле ") + s->ErrorUnit
                    + QStringLiteral(" (") + s->ErrorPos + u')';
        if (MethodName == u"RAISEERRORSTR") {
            if (own)
                own->RaiseErrorStr();
            throw MyScriptCompilerException(QStringLiteral("Ошибка : ") + s->ErrorMsg);
        }
        if (MethodName == u"GETVARIABLE")
            return s->GetVariable(str(Params, 0));
        if (MethodName == u"SETVARIABLE") {
            s->SetVariable(str(Params, 0), Params.Value(1));
            return {};
        }
        if (MethodName == u"ADD" || MethodName == u"ADDOBJECT") {
            s->AddObject(str(Params, 0), object(Params.Value(1)));
            return {};
        }
        if (MethodName == u"ADDCODELINE") {
            s->AddCodeLine(str(Params, 0), str(Params, 1));
            return {};
        }
        if (MethodName == u"REMOVE") {
            s->Remove(object(Params.Value(0)));
            return {};
        }
        if (MethodName == u"REMOVEITEMS" || MethodName == u"CLEARITEMS") {
            s->RemoveItems(object(Params.Value(0)));
            return {};
        }
        if (MethodName == u"CLEAR") {
            s->Clear();
            return {};
        }
        if (MethodName == u"COUNT")
            return s->Count();
        if (MethodName == u"ADDCONST") {
            s->AddConst(str(Params, 0), str(Params, 1), Params.Value(2));
            return {};
        }
        if (MethodName == u"ADDENUM") {
            s->AddEnum(str(Params, 0), str(Params, 1));
            return {};
        }
        if (MethodName == u"ADDENUMSET") {
            s->AddEnumSet(str(Params, 0), str(Params, 1));
            return {};
        }
        if (MethodName == u"ADDCOMPONENT") {
            s->AddComponent(object(Params.Value(0)));
            return {};
        }
        if (MethodName == u"ADDFORM") {
            s->AddForm(object(Params.Value(0)));
            return {};
        }
        if (MethodName == u"ADDVARIABLE") {
            s->AddVariable(str(Params, 0), str(Params, 1), Params.Value(2));
            return {};
        }
        if (MethodName == u"CALLFUNCTION")
            return s->CallFunction(str(Params, 0), Params.Value(1).toList());
        if (MethodName == u"CALLFUNCTION1") {
            QVariantList list = Params.Value(1).toList();
            const QVariant result = s->CallFunction1(str(Params, 0), list);
            Params[1] = list;
            return result;
        }
        if (MethodName == u"COMPILE")
            return s->Compile();
        if (MethodName == u"EXECUTE") {
            s->Execute();
            return {};
        }
        if (MethodName == u"RUN")
            return s->Run();
        if (MethodName == u"TERMINATE") {
            s->Terminate();
            return {};
        }
        if (MethodName == u"EVALUATE") {
            if (own)
                return own->Evaluate(str(Params, 0));
            const QVariant result = s->Evaluate(str(Params, 0));
            if (s->EvaluteRiseError)
                throw Exception(QStringLiteral("Ошибка выполнения функции: ") + result.toString());
            return result;
        }
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }

    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
    {
        auto* s = qobject_cast<TfsScript*>(Instance);
        auto* own = qobject_cast<TMyFastScript*>(Instance);
        if (!s)
            RaiseScriptPropertyNotFound(this, ClassType, PropName);
        if (PropName == u"FILENAME")
            return own ? own->FileName : QString();
        if (PropName == u"SCRIPTVARNAME")
            return own ? own->ScriptVarName : QString();
        if (PropName == u"LINES")
            return linesObject(s, s->Lines, QStringLiteral("Lines"));
        if (PropName == u"SYNTAXTYPE")
            return s->SyntaxType;
        if (PropName == u"ADDEDBY")
            return QVariant::fromValue<QObject*>(s->AddedBy);
        if (PropName == u"ERRORMSG")
            return s->ErrorMsg;
        if (PropName == u"ERRORPOS")
            return s->ErrorPos;
        if (PropName == u"ERRORUNIT")
            return s->ErrorUnit;
        if (PropName == u"EXTENDEDCHARSET")
            return s->ExtendedCharset;
        if (PropName == u"ISRUNNING")
            return s->IsRunning();
        if (PropName == u"MACROS")
            return linesObject(s, s->Macros, QStringLiteral("Macros"));
        if (PropName == u"MAINPROG")
            return s->MainProg;
        if (PropName == u"INCLUDEPATH")
            return linesObject(s, s->IncludePath, QStringLiteral("IncludePath"));
        RaiseScriptPropertyNotFound(this, ClassType, PropName);
    }

    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value)
    {
        auto* s = qobject_cast<TfsScript*>(Instance);
        auto* own = qobject_cast<TMyFastScript*>(Instance);
        if (!s)
            RaiseScriptPropertyNotFound(this, ClassType, PropName);
        if (PropName == u"SCRIPTVARNAME") {
            if (own)
                own->ScriptVarName = fs::toStr(fs::fsVariantToValue(Value));
        } else if (PropName == u"LINES") {
            auto* list = qobject_cast<TfsStringList*>(object(Value));
            s->Lines = list ? list->List.toStringList() : QStringList();
        } else if (PropName == u"SYNTAXTYPE") {
            s->SyntaxType = fs::toStr(fs::fsVariantToValue(Value));
        } else if (PropName == u"ADDEDBY") {
            s->AddedBy = object(Value);
        } else if (PropName == u"ERRORMSG") {
            s->ErrorMsg = fs::toStr(fs::fsVariantToValue(Value));
        } else if (PropName == u"ERRORPOS") {
            s->ErrorPos = fs::toStr(fs::fsVariantToValue(Value));
        } else if (PropName == u"ERRORUNIT") {
            s->ErrorUnit = fs::toStr(fs::fsVariantToValue(Value));
        } else if (PropName == u"EXTENDEDCHARSET") {
            s->ExtendedCharset = boolean(Value);
        } else if (PropName == u"MAINPROG") {
            s->MainProg = boolean(Value);
        } else {
            RaiseScriptPropertyNotFound(this, ClassType, PropName);
        }
    }
};

FS_REGISTER_RTTI_MODULE(TCallMethodClassFS)
