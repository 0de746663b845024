// The script modules of the transfer threads: TkmFTPThread with kmFTPGetCount, and
// TkmCopyFilesThread with kmCFGetCount.
#include "core/kmVariants.h"
#include "exchange/CopyThread.h"
#include "exchange/ExchangeRegistration_p.h"
#include "exchange/FtpThread.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"

namespace {

// The settings of both classes, published to scripts: name and script type.
const std::pair<const char*, const char*> TransferProperties[] = {
    {"Directory", "string"},          {"LocalDirectory", "string"},      {"FilesToTransfer", "string"},
    {"WithSubDirs", "boolean"},       {"WorkMode", "TWorkMode"},         {"CanResume", "boolean"},
    {"ShowWaitForm", "boolean"},      {"ShowResultFilesCount", "boolean"}, {"DeleteAfterLoad", "boolean"},
    {"RewriteFiles", "boolean"},      {"UseDateAsSubDir", "boolean"},    {"LockingErrorType", "TLockingErrorType"},
    {"FailIfNotSrcDirExists", "boolean"}, {"RestartOnError", "boolean"}, {"MaxErrorCount", "integer"},
    {"OnTerminateScript", "string"},  {"FreeOnTerminate", "boolean"},    {"ResultFilesCount", "integer"},
    {"StoppedByUser", "boolean"},     {"StoppedByError", "boolean"},
};

// The settings that exist on TkmFTPThread alone, in the same name and type form. The constructor
// registers them with the script engine, while reading and writing go by the upper-case name in
// GetProp and SetProp. A new row therefore needs a branch in GetProp, and one in SetProp unless
// readOnly() lists it; otherwise a script that uses it ends in "property not found".
const std::pair<const char*, const char*> FtpProperties[] = {
    {"Host", "string"},
    {"Port", "string"},
    {"Username", "string"},
    {"Password", "string"},
    {"Passive", "boolean"},
    {"HostAlternative", "string"},
    {"PortAlternative", "string"},
    {"UsernameAlternative", "string"},
    {"PasswordAlternative", "string"},
    {"PassiveAlternative", "boolean"},
    {"Engine", "TFTPEngine"},
    {"ShowHints", "boolean"},
    {"CanUseList", "boolean"},
    {"RestartTimeout", "integer"},
    {"OneThreadPerFile", "boolean"},
    {"Connected", "boolean"},
    {"IsAborted", "boolean"},
};

// Pascal declarations handed to the engine as they stand. CallMethod recognises a call by the
// upper-case name and takes its arguments by position, so a renamed method or a changed parameter
// order has to be followed there. Defaults written here are repeated in CallMethod where the
// argument count is tested, as for Recurse and ADetails.
const char* const FtpMethods[] = {
    "function ExceptionMessage :string",
    "function Connect :boolean",
    "function Size(Filename :string) :int64",
    "function DirSize(const DirName :string; const ASpecifier: string = ''; Recurse :boolean = true) :int64",
    "procedure Delete(Filename :string)",
    "procedure List(ADest: TStrings; const ASpecifier: string = ''; ADetails: Boolean = True)",
    "procedure GetFileList(ADest :tstrings; const ASpecifier :string = '')",
    "procedure GetDirList(ADest :tStrings; const ASpecifier :string = '')",
    "function  FileDate(const AFileName : String; const AsGMT : Boolean = False): TDateTime",
    "procedure MakeDir(const ADirName: string)",
    "procedure ForceDir(const ADirName :string)",
    // A function: the scripts need its answer.
    "function DirExists(const ADirName :string): boolean",
    "procedure RemoveDir(const ADirName: string)",
    "procedure Rename(const ASourceFile, ADestFile: string)",
    "procedure ChangeDir(const ADirName: string)",
    "procedure ChangeDirUp",
    "procedure Noop",
    "procedure Abort",
    "function Terminated :boolean",
    "function GetCurrHost: string",
    "function GetCurrPassive: boolean",
    "function GetCurrPassword: string",
    "function GetCurrPort: string",
    "function GetCurrUsername: string",
    "procedure SetCurrHost(const Value: string)",
    "procedure SetCurrPassive(const Value: boolean)",
    "procedure SetCurrPassword(const Value: string)",
    "procedure SetCurrPort(const Value: string)",
    "procedure SetCurrUsername(const Value: string)",
    "procedure Start",
};

// Names the properties that are registered without a setter. The comparison is case-sensitive, so
// the spelling must equal that of the property tables. Connected is left out on purpose of its
// setter: assigning it calls SetConnected.
bool readOnly(const char* Name)
{
    for (const char* r : {"ResultFilesCount", "StoppedByUser", "StoppedByError", "IsAborted"})
        if (qstrcmp(Name, r) == 0)
            return true;
    return false;
}

// The declarations say TStrings, but the argument is looked up as a TStringList, the concrete
// class that the scripts pass.
TStrings* stringsArg(const TfsMethodParams& Params, int Index) { return fs::paramOptional<TStringList>(Params, Index); }

QString text(const TfsMethodParams& Params, int Index) { return AsString(Params.Value(Index)); }

// Connects a script handler to the end of a thread. Both script classes share it, because
// OnTerminate belongs to their common base TkmTransferThread; an object of another kind is left
// alone.
void bindTerminate(QObject* Obj, TfsEventCall Call)
{
    auto* thread = qobject_cast<TkmTransferThread*>(Obj);
    if (!thread)
        return;
    // An empty call means that the script took its handler away. The old one has to be cleared, or
    // the thread would still call into the script when it ends.
    if (!Call) {
        thread->OnTerminate = {};
        return;
    }
    // The handler runs after this function has returned, so it keeps its own copy of Call. The
    // sender goes in as a plain QObject pointer and as the single parameter, matching the declared
    // "Sender: TObject".
    thread->OnTerminate = [Call](QObject* Sender) {
        TfsMethodParams params;
        params.Append(QVariant::fromValue<QObject*>(Sender));
        Call(params);
    };
}

// Publishes both transfer classes and their two counting functions, in spite of the single class
// in its name. The constructor registers the declarations; after that the engine comes back
// through CallMethod, GetProp and SetProp, which find the real class of the object by casting.
class TCallMethodkmFTPThread : public TfsRTTIModule
{
public:
    explicit TCallMethodkmFTPThread(TfsScript* S) : TfsRTTIModule(S)
    {
        // The enums come first, because the declarations below refer to them: the constructor of
        // TkmFTPThread names both TFTPEngine and its value ftpEnIndy.
        addEnums(S, true);
        const TfsCallMethodEvent call = Method(&TCallMethodkmFTPThread::CallMethod);
        const TfsGetValueEvent get = Getter(&TCallMethodkmFTPThread::GetProp);
        const TfsSetValueEvent set = Setter(&TCallMethodkmFTPThread::SetProp);

        TfsClassVariable* ftp =
            S->AddClass(QStringLiteral("TkmFTPThread"), QStringLiteral("TObject"), &TkmFTPThread::staticMetaObject);
        ftp->AddConstructor(QStringLiteral("constructor Create(pEngine :TFTPEngine = ftpEnIndy)"), call);
        for (const char* m : FtpMethods)
            ftp->AddMethod(QString::fromUtf8(m), call);
        addProperties(ftp, get, set);
        // A null setter is what makes a property read-only for scripts, so SetProp needs no
        // branches for ResultFilesCount, StoppedByUser, StoppedByError and IsAborted.
        for (const auto& [name, type] : FtpProperties)
            ftp->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type), get, readOnly(name) ? nullptr : set);
        ftp->AddEvent(QStringLiteral("OnTerminate"), QStringLiteral("TNotifyEvent"), QStringLiteral("Sender: TObject"),
                      &bindTerminate);
        // Registered on the script and not on a class, so the call arrives in CallMethod with a
        // null ClassType.
        S->AddMethod(QStringLiteral("function kmFTPGetCount :integer"), call, QStringLiteral("CommonUtils /Kimbra"),
                     QStringLiteral("Возвращает количество выполняемых в данный момент задач объектами класса "
                                    "TkmFTPThread"));

        // The copying class shares the callbacks and the common properties with the FTP class. Its
        // own additions are few: three methods, counting the constructor, and SendBufferSize.
        TfsClassVariable* copy = S->AddClass(QStringLiteral("TkmCopyFilesThread"), QStringLiteral("TObject"),
                                             &TkmCopyFilesThread::staticMetaObject);
        copy->AddConstructor(QStringLiteral("constructor Create"), call);
        copy->AddMethod(QStringLiteral("function ExceptionMessage :string"), call);
        copy->AddMethod(QStringLiteral("procedure Start"), call);
        addProperties(copy, get, set);
        copy->AddProperty(QStringLiteral("SendBufferSize"), QStringLiteral("int64"), get, set);
        copy->AddEvent(QStringLiteral("OnTerminate"), QStringLiteral("TNotifyEvent"), QStringLiteral("Sender: TObject"),
                       &bindTerminate);
        S->AddMethod(QStringLiteral("function kmCFGetCount :integer"), call, QStringLiteral("CommonUtils /Kimbra"),
                     QStringLiteral("Возвращает количество выполняемых в данный момент задач объектами класса "
                                    "TkmCopyFilesThread"));
    }

private:
    // Adds an enum only if the script has no such name yet, so a type registered earlier stays as
    // it is. The order of the values matters: scripts hand them over as numbers, and SetProp takes
    // 1 as wmWrite and limits the other two enums to 0..2.
    static void addEnums(TfsScript* S, bool Ftp)
    {
        if (!S->Find(QStringLiteral("TWorkMode")))
            S->AddEnum(QStringLiteral("TWorkMode"), QStringLiteral("wmRead, wmWrite"));
        if (!S->Find(QStringLiteral("TLockingErrorType")))
            S->AddEnum(QStringLiteral("TLockingErrorType"), QStringLiteral("letNoErrors,letWarning,letException"));
        if (Ftp && !S->Find(QStringLiteral("TFTPEngine")))
            S->AddEnum(QStringLiteral("TFTPEngine"), QStringLiteral("ftpEnIndy,ftpEnSynapse,ftpEnICS"));
    }

    static void addProperties(TfsClassVariable* Class, const TfsGetValueEvent& Get, const TfsSetValueEvent& Set)
    {
        for (const auto& [name, type] : TransferProperties)
            Class->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type), Get, readOnly(name) ? nullptr : Set);
    }

    // Dispatches by upper-case name in widening steps: functions without a class, constructors,
    // methods of the common base, and last the FTP methods. The order counts, since each step
    // relies on the checks before it. A name that no branch knows ends in
    // RaiseScriptMethodNotFound.
    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& Params)
    {
        if (!ClassType) {
            if (Name == u"KMFTPGETCOUNT")
                return kmFTPGetCount();
            if (Name == u"KMCFGETCOUNT")
                return int(kmCFGetCount());
            // Control must not come back from this call: the code below reads ClassType, which is
            // null here. The same holds for the failed casts further down, whose pointers are used
            // right after the check.
            RaiseScriptMethodNotFound(this, ClassType, Name);
        }
        // Handled before the casts, because a constructor call has no object to cast yet. Unlike
        // the method name, the class name is compared in its declared spelling.
        if (Name == u"CREATE") {
            if (ClassType->Name == u"TkmCopyFilesThread")
                return QVariant::fromValue<QObject*>(new TkmCopyFilesThread);
            return QVariant::fromValue<QObject*>(new TkmFTPThread(TFTPEngine(AsInteger(Params.Value(0)))));
        }
        auto* base = qobject_cast<TkmTransferThread*>(Instance);
        if (!base)
            RaiseScriptMethodNotFound(this, ClassType, Name);
        // These calls need just the base class, so they stand before the cast to TkmFTPThread and
        // work for a TkmCopyFilesThread too.
        if (Name == u"EXCEPTIONMESSAGE")
            return base->ExceptionMessage();
        if (Name == u"START") {
            base->Start();
            return {};
        }
        if (Name == u"TERMINATED")
            return base->StopRequested();
        // From here on the methods are FTP only; a copying thread stops at this check.
        auto* t = qobject_cast<TkmFTPThread*>(Instance);
        if (!t)
            RaiseScriptMethodNotFound(this, ClassType, Name);
        if (Name == u"CONNECT")
            return t->Connect();
        if (Name == u"SIZE")
            return t->Size(text(Params, 0));
        // A left-out third argument counts as true, as declared: with DirSize('/in', '*.xml') the
        // count is 2, so the test ends before Params.Value(2) is read.
        if (Name == u"DIRSIZE")
            return t->DirSize(text(Params, 0), text(Params, 1), Params.Count() < 3 || AsBoolean(Params.Value(2), true));
        if (Name == u"DELETE")
            t->Delete(text(Params, 0));
        else if (Name == u"LIST")
            t->List(stringsArg(Params, 0), text(Params, 1), Params.Count() < 3 || AsBoolean(Params.Value(2), true));
        else if (Name == u"GETFILELIST")
            t->GetFileList(stringsArg(Params, 0), text(Params, 1));
        else if (Name == u"GETDIRLIST")
            t->GetDirList(stringsArg(Params, 0), text(Params, 1));
        else if (Name == u"FILEDATE") {
            // An invalid time is given to the script as the number 0, the zero of a Pascal
            // TDateTime, so a script can compare the answer with 0 to see that there is no date.
            const QDateTime time = t->FileDate(text(Params, 0), AsBoolean(Params.Value(1)));
            return time.isValid() ? QVariant(time) : QVariant(0);
        } else if (Name == u"MAKEDIR")
            t->MakeDir(text(Params, 0));
        else if (Name == u"FORCEDIR")
            t->ForceDir(text(Params, 0));
        else if (Name == u"DIREXISTS")
            return t->DirExists(text(Params, 0));
        else if (Name == u"REMOVEDIR")
            t->RemoveDir(text(Params, 0));
        else if (Name == u"RENAME")
            t->Rename(text(Params, 0), text(Params, 1));
        else if (Name == u"CHANGEDIR")
            t->ChangeDir(text(Params, 0));
        else if (Name == u"CHANGEDIRUP")
            t->ChangeDirUp();
        else if (Name == u"NOOP")
            t->Noop();
        else if (Name == u"ABORT")
            t->Abort();
        else if (Name == u"GETCURRHOST")
            return t->GetCurrHost();
        else if (Name == u"GETCURRPASSIVE")
            return t->GetCurrPassive();
        else if (Name == u"GETCURRPASSWORD")
            return t->GetCurrPassword();
        else if (Name == u"GETCURRPORT")
            return t->GetCurrPort();
        else if (Name == u"GETCURRUSERNAME")
            return t->GetCurrUsername();
        else if (Name == u"SETCURRHOST")
            t->SetCurrHost(text(Params, 0));
        else if (Name == u"SETCURRPASSIVE")
            t->SetCurrPassive(AsBoolean(Params.Value(0)));
        else if (Name == u"SETCURRPASSWORD")
            t->SetCurrPassword(text(Params, 0));
        else if (Name == u"SETCURRPORT")
            t->SetCurrPort(text(Params, 0));
        else if (Name == u"SETCURRUSERNAME")
            t->SetCurrUsername(text(Params, 0));
        else
            RaiseScriptMethodNotFound(this, ClassType, Name);
        // Reached by the procedures of the chain above; an empty value stands for "no result".
        // Functions have returned their answer already.
        return {};
    }

    // Looks in three places, from the general to the special: the common settings, SendBufferSize
    // of the copying thread, then the FTP settings. Names arrive in upper case.
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& Name)
    {
        auto* b = qobject_cast<TkmTransferThread*>(Instance);
        if (!b)
            RaiseScriptPropertyNotFound(this, ClassType, Name);
        const QVariant base = baseProperty(*b, Name);
        // An invalid QVariant means "not a common setting". A setting that is merely empty still
        // gives a valid QVariant, so an empty Directory is returned here and does not fall through
        // to the FTP names.
        if (base.isValid())
            return base;
        // For an FTP thread the cast fails, the name matches nothing below either, and the script
        // gets "property not found".
        if (auto* c = qobject_cast<TkmCopyFilesThread*>(Instance); c && Name == u"SENDBUFFERSIZE")
            return c->SendBufferSize;
        auto* t = qobject_cast<TkmFTPThread*>(Instance);
        if (!t)
            RaiseScriptPropertyNotFound(this, ClassType, Name);
        // clang-format off
        if (Name == u"HOST") return t->Host;
        if (Name == u"PORT") return t->Port;
        if (Name == u"USERNAME") return t->Username;
        if (Name == u"PASSWORD") return t->Password;
        if (Name == u"PASSIVE") return t->Passive;
        if (Name == u"HOSTALTERNATIVE") return t->HostAlternative;
        if (Name == u"PORTALTERNATIVE") return t->PortAlternative;
        if (Name == u"USERNAMEALTERNATIVE") return t->UsernameAlternative;
        if (Name == u"PASSWORDALTERNATIVE") return t->PasswordAlternative;
        if (Name == u"PASSIVEALTERNATIVE") return t->PassiveAlternative;
        // Enums go out as plain numbers, here and in baseProperty, to match the script enums from
        // addEnums.
        if (Name == u"ENGINE") return int(t->Engine());
        if (Name == u"SHOWHINTS") return t->ShowHints;
        if (Name == u"CANUSELIST") return t->CanUseList;
        if (Name == u"RESTARTTIMEOUT") return t->RestartTimeout;
        if (Name == u"ONETHREADPERFILE") return t->OneThreadPerFile;
        if (Name == u"CONNECTED") return t->Connected();
        if (Name == u"ISABORTED") return t->IsAborted();
        // clang-format on
        RaiseScriptPropertyNotFound(this, ClassType, Name);
    }

    // Reads the settings that both classes inherit. It needs no module state and raises no error
    // itself: for an unknown name it returns an invalid value and leaves the decision to GetProp.
    static QVariant baseProperty(const TkmTransferThread& b, const QString& Name)
    {
        // clang-format off
        if (Name == u"DIRECTORY") return b.Directory;
        if (Name == u"LOCALDIRECTORY") return b.LocalDirectory;
        if (Name == u"FILESTOTRANSFER") return b.FilesToTransfer;
        if (Name == u"WITHSUBDIRS") return b.WithSubDirs;
        if (Name == u"WORKMODE") return int(b.WorkMode);
        if (Name == u"CANRESUME") return b.CanResume;
        if (Name == u"SHOWWAITFORM") return b.ShowWaitForm;
        if (Name == u"SHOWRESULTFILESCOUNT") return b.ShowResultFilesCount;
        if (Name == u"DELETEAFTERLOAD") return b.DeleteAfterLoad;
        if (Name == u"REWRITEFILES") return b.RewriteFiles;
        if (Name == u"USEDATEASSUBDIR") return b.UseDateAsSubDir;
        if (Name == u"LOCKINGERRORTYPE") return int(b.LockingErrorType);
        if (Name == u"FAILIFNOTSRCDIREXISTS") return b.FailIfNotSrcDirExists;
        if (Name == u"RESTARTONERROR") return b.RestartOnError;
        if (Name == u"MAXERRORCOUNT") return b.MaxErrorCount;
        if (Name == u"ONTERMINATESCRIPT") return b.OnTerminateScript;
        if (Name == u"FREEONTERMINATE") return b.FreeOnTerminate;
        if (Name == u"RESULTFILESCOUNT") return b.ResultFilesCount();
        if (Name == u"STOPPEDBYUSER") return b.StoppedByUser();
        if (Name == u"STOPPEDBYERROR") return b.StoppedByError();
        // clang-format on
        return {};
    }

    // Writes one setting through a single chain of branches. The casts sit inside the chain
    // because their order matters: common settings first, then SendBufferSize, then the check that
    // rejects an object which is no FTP thread. Each branch below that check may use t. Engine and
    // Connected go through setter methods, the others are plain fields.
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& Name, const QVariant& V)
    {
        auto* b = qobject_cast<TkmTransferThread*>(Instance);
        if (!b)
            RaiseScriptPropertyNotFound(this, ClassType, Name);
        // All three conversions run for each assignment, whatever the property, so a host name
        // also passes through AsBoolean and AsInteger. They must therefore accept text that is
        // neither a Boolean nor a number.
        const QString s = AsString(V);
        const bool f = AsBoolean(V);
        // Serves the enums as well. LockingErrorType and Engine are limited to 0..2, so 7 becomes
        // 2 and -1 becomes 0; WorkMode takes 1 as wmWrite and any other number as wmRead.
        // SendBufferSize is converted anew with AsInt64, because a 64-bit size may not fit in this
        // int.
        const int i = AsInteger(V);
        // clang-format off
        if (Name == u"DIRECTORY") b->Directory = s;
        else if (Name == u"LOCALDIRECTORY") b->LocalDirectory = s;
        else if (Name == u"FILESTOTRANSFER") b->FilesToTransfer = s;
        else if (Name == u"WITHSUBDIRS") b->WithSubDirs = f;
        else if (Name == u"WORKMODE") b->WorkMode = i == 1 ? TWorkMode::wmWrite : TWorkMode::wmRead;
        else if (Name == u"CANRESUME") b->CanResume = f;
        else if (Name == u"SHOWWAITFORM") b->ShowWaitForm = f;
        else if (Name == u"SHOWRESULTFILESCOUNT") b->ShowResultFilesCount = f;
        else if (Name == u"DELETEAFTERLOAD") b->DeleteAfterLoad = f;
        else if (Name == u"REWRITEFILES") b->RewriteFiles = f;
        else if (Name == u"USEDATEASSUBDIR") b->UseDateAsSubDir = f;
        else if (Name == u"LOCKINGERRORTYPE") b->LockingErrorType = TLockingErrorType(std::clamp(i, 0, 2));
        else if (Name == u"FAILIFNOTSRCDIREXISTS") b->FailIfNotSrcDirExists = f;
        else if (Name == u"RESTARTONERROR") b->RestartOnError = f;
        else if (Name == u"MAXERRORCOUNT") b->MaxErrorCount = i;
        else if (Name == u"ONTERMINATESCRIPT") b->OnTerminateScript = s;
        else if (Name == u"FREEONTERMINATE") b->FreeOnTerminate = f;
        else if (auto* c = qobject_cast<TkmCopyFilesThread*>(Instance); c && Name == u"SENDBUFFERSIZE") c->SendBufferSize = AsInt64(V);
        else if (auto* t = qobject_cast<TkmFTPThread*>(Instance); !t) RaiseScriptPropertyNotFound(this, ClassType, Name);
        else if (Name == u"HOST") t->Host = s;
        else if (Name == u"PORT") t->Port = s;
        else if (Name == u"USERNAME") t->Username = s;
        else if (Name == u"PASSWORD") t->Password = s;
        else if (Name == u"PASSIVE") t->Passive = f;
        else if (Name == u"HOSTALTERNATIVE") t->HostAlternative = s;
        else if (Name == u"PORTALTERNATIVE") t->PortAlternative = s;
        else if (Name == u"USERNAMEALTERNATIVE") t->UsernameAlternative = s;
        else if (Name == u"PASSWORDALTERNATIVE") t->PasswordAlternative = s;
        else if (Name == u"PASSIVEALTERNATIVE") t->PassiveAlternative = f;
        else if (Name == u"ENGINE") t->SetEngine(TFTPEngine(std::clamp(i, 0, 2)));
        else if (Name == u"SHOWHINTS") t->ShowHints = f;
        else if (Name == u"CANUSELIST") t->CanUseList = f;
        else if (Name == u"RESTARTTIMEOUT") t->RestartTimeout = i;
        else if (Name == u"ONETHREADPERFILE") t->OneThreadPerFile = f;
        else if (Name == u"CONNECTED") t->SetConnected(f);
        else RaiseScriptPropertyNotFound(this, ClassType, Name);
        // clang-format on
    }
};

} // namespace

// Creating the module is enough: its constructor registers both classes and the counting functions
// with Script.
TfsRTTIModule* CreateTransferThreadsScriptModule(TfsScript* Script) { return new TCallMethodkmFTPThread(Script); }
