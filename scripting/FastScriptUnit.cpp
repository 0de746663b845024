#include "scripting/FastScriptUnit.h"

#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsStringList.h"

#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <utility>

namespace {

const QString StoreScripts = QStringLiteral("scripts\\");

QMutex& scriptFoldersLock()
{
    static QMutex lock;
    return lock;
}

QString& scriptFoldersValue()
{
    static QString folders = AppExeFolder() + QStringLiteral("scripts/");
    return folders;
}

QString withSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// A disk name is full when it begins with "/" or a drive letter.
bool isFullName(const QString& name)
{
    return IsFullPath(name) || (name.size() >= 2 && name[1] == u':' && name[0].isLetter());
}

// The existing file of that disk name, its folders and name matched without regard to case;
// empty when there is none.
QString findFileIgnoringCase(const QString& name)
{
    const QString path = QDir::fromNativeSeparators(name);
    if (QFileInfo(path).isFile())
        return path;
    const QStringList parts = path.split(u'/');
    QString found = path.startsWith(u'/') ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty())
            continue;
        const QString base = found.isEmpty() ? QStringLiteral(".") : found;
        const QString exact = (found.isEmpty() || found.endsWith(u'/') ? found : found + u'/') + part;
        QString next;
        if (QFileInfo::exists(exact)) {
            next = exact;
        } else {
            const QStringList entries = QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = (found.isEmpty() || found.endsWith(u'/') ? found : found + u'/') + entry;
                    break;
                }
            }
        }
        if (next.isEmpty())
            return QString();
        found = next;
    }
    return QFileInfo(found).isFile() ? found : QString();
}

QStringList readDiskText(const QString& path)
{
    TStringList lines;
    lines.LoadFromFile(path);
    return lines.toStringList();
}

QStringList readStoreText(IDBFilesInterface* store, const QString& name)
{
    TStringList lines;
    store->DBFileToStrings(name, lines);
    return lines.toStringList();
}

// A store name under "scripts\" (no second one for a name that has it).
QString storeScriptName(const QString& name)
{
    return name.startsWith(StoreScripts, Qt::CaseInsensitive) ? name : StoreScripts + name;
}

QStringList scriptFolderList()
{
    TStringList list;
    StringToList(ScriptFolders(), list);
    QStringList folders;
    for (const QString& folder : list.toStringList())
        if (!folder.trimmed().isEmpty())
            folders << withSlash(folder.trimmed());
    return folders;
}

} // namespace

QString ScriptFolders()
{
    const QMutexLocker locker(&scriptFoldersLock());
    return scriptFoldersValue();
}

QString SetScriptFolders(const QString& Folders)
{
    const QMutexLocker locker(&scriptFoldersLock());
    return std::exchange(scriptFoldersValue(), Folders);
}

void AddScriptFolder(const QString& Folder)
{
    const QString folder = withSlash(Folder.trimmed());
    if (folder.isEmpty())
        return;
    const QMutexLocker locker(&scriptFoldersLock());
    QString& folders = scriptFoldersValue();
    for (const QString& known : folders.split(u';'))
        if (withSlash(known.trimmed()) == folder)
            return;
    folders = folders.isEmpty() ? folder : folders + u';' + folder;
}

TMyFastScript::TMyFastScript(QObject* AOwner) : TfsScript(AOwner)
{
    OnGetUnit = &TMyFastScript::ResolveUsesUnit;
    AddRegisteredModules();
}

QString TMyFastScript::GetErrorString() const
{
    return QStringLiteral("Ошибка : ") + ErrorMsg + QStringLiteral(" в модуле ") + ErrorUnit + QStringLiteral(" (")
        + ErrorPos + u')';
}

void TMyFastScript::RaiseErrorStr() const { throw MyScriptCompilerException(GetErrorString()); }

void TMyFastScript::HintErrorStr() const { ShowNotice(GetErrorString(), QStringLiteral(" "), -1, nkError); }

void TMyFastScript::ShowErrorStr() const
{
    ShowNotice(GetErrorString(), QStringLiteral("Ошибка в ") + QString::fromLatin1(TMyFastScript::staticMetaObject.className()),
               -1, nkError);
}

QString SyntaxTypeByFileName(const QString& FileName)
{
    const QString ext = ExtractFileExt(QDir::fromNativeSeparators(UnquoteString(FileName))).toUpper();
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
    const bool full = isFullName(name);
    if (!name.isEmpty()) {
        SyntaxType = SyntaxTypeByFileName(name);
        if (IDBFilesInterface* store = full ? nullptr : GetDBFilesInterface()) {
            const QString storeName = storeScriptName(name);
            if (store->DBFileExists(storeName)) {
                Lines = readStoreText(store, storeName);
                FileName = storeName;
            }
        }
        if (FileName.isEmpty() && !full) {
            for (const QString& folder : scriptFolderList()) {
                const QString path = findFileIgnoringCase(folder + name);
                if (!path.isEmpty()) {
                    Lines = readDiskText(path);
                    FileName = path;
                    break;
                }
            }
        }
    }
    if (FileName.isEmpty()) {
        const QString path = name.isEmpty() ? QString() : findFileIgnoringCase(name);
        if (path.isEmpty())
            throw Exception(QStringLiteral("Скрипт ") + Value + QStringLiteral(" не найден."));
        Lines = readDiskText(path);
        FileName = path;
    }
    QString folder;
    if (FileName.startsWith(StoreScripts, Qt::CaseInsensitive))
        folder = FileName.left(FileName.lastIndexOf(u'\\') + 1);
    else
        folder = withSlash(QFileInfo(FileName).absolutePath());
    if (!folder.isEmpty() && !IncludePath.contains(folder))
        IncludePath.prepend(folder);
    for (const QString& scriptFolder : scriptFolderList())
        if (!IncludePath.contains(scriptFolder))
            IncludePath.append(scriptFolder);
}

bool TMyFastScript::ResolveUsesUnit(TfsScript* Sender, const QString& UnitName, QString& UnitText)
{
    const QString diskName = QDir::fromNativeSeparators(UnitName);
    auto fromDisk = [&UnitText](const QString& path) {
        UnitText = readDiskText(path).join(u'\n');
        return true;
    };
    const qsizetype slash = diskName.lastIndexOf(u'/');
    if (slash >= 0 && isFullName(diskName.left(slash + 1))) {
        const QString path = findFileIgnoringCase(diskName);
        if (!path.isEmpty())
            return fromDisk(path);
    }
    const QStringList includePath = Sender ? Sender->IncludePath : QStringList();
    for (const QString& entry : includePath) {
        if (!isFullName(entry))
            continue;
        const QString path = findFileIgnoringCase(withSlash(QDir::fromNativeSeparators(entry)) + diskName);
        if (!path.isEmpty())
            return fromDisk(path);
    }
    if (!isFullName(UnitName)) {
        if (IDBFilesInterface* store = GetDBFilesInterface()) {
            QStringList candidates;
            for (const QString& entry : includePath) {
                if (isFullName(entry))
                    continue;
                QString folder = entry;
                if (!folder.endsWith(u'\\'))
                    folder += u'\\';
                candidates << storeScriptName(folder) + UnitName;
            }
            candidates << storeScriptName(UnitName);
            for (const QString& candidate : candidates) {
                if (store->DBFileExists(candidate)) {
                    UnitText = readStoreText(store, candidate).join(u'\n');
                    return true;
                }
            }
        }
    }
    throw Exception(QStringLiteral("Модуль ") + UnitName + QStringLiteral(" не найден скриптом!"));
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
QObject* object(const QVariant& v) { return fs::valueAs<QObject>(v); }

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
                 "procedure LoadFromFile(const Value: string)",
                 "function  GetErrorString :string",
                 "procedure ShowErrorStr",
                 "procedure HintErrorStr",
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
        cls->AddProperty(QStringLiteral("FileName"), QStringLiteral("string"), get, set);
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
        if (MethodName == u"LOADFROMFILE" || MethodName == u"SHOWERRORSTR" || MethodName == u"HINTERRORSTR") {
            // The script engine's own object has no file or error texts of the system's form.
            if (!own)
                RaiseScriptMethodNotFound(this, ClassType, MethodName);
            if (MethodName == u"LOADFROMFILE")
                own->LoadFromFile(str(Params, 0));
            else if (MethodName == u"SHOWERRORSTR")
                own->ShowErrorStr();
            else
                own->HintErrorStr();
            return {};
        }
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
        if (PropName == u"FILENAME") {
            if (!own)
                RaiseScriptPropertyNotFound(this, ClassType, PropName);
            own->LoadFromFile(fs::toStr(fs::fsVariantToValue(Value)));
        } else if (PropName == u"SCRIPTVARNAME") {
            if (own)
                own->ScriptVarName = fs::toStr(fs::fsVariantToValue(Value));
        } else if (PropName == u"LINES") {
            auto* list = fs::valueAs<TfsStringList>(Value);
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

TfsRTTIModule* CreateFastScriptUnitScripts(TfsScript* Script) { return new TCallMethodClassFS(Script); }
