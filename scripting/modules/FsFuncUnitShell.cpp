// The general module's shell functions: command lines and programs, the computer, the user and
// the environment, processes from /proc, libraries by handle, keys and windows of the X display,
// signing with the certificate engine, and the WMI queries this system does not have.
#include "scripting/modules/FsFuncUnitGeneral.h"

#include "core/Exception.h"
#include "core/kmKeysUnit.h"
#include "core/kmShellUnit.h"
#include "gui/kmMessageUnit.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "scripting/FastScriptUnitRunner.h"
#include "scripting/modules/FsFuncArgs.h"
#include "services/kmCertificateEngineUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMutex>
#include <QSysInfo>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace {

using namespace fsargs;

const QString ShellCategory = QStringLiteral("Shell /Kimbra");

// Returns a reference into the script's own list object, so what the callers add is seen by the
// script at once. A missing argument or one of another type raises the exception instead of
// reaching a null pointer.
TStringList& shellListArg(const TfsMethodParams& p, int i)
{
    auto* list = fs::paramOptional<TfsStringList>(p, i);
    if (!list)
        throw Exception(QStringLiteral("Не указан список List"));
    return list->List;
}

// Loaded libraries by small integer handles: a pointer does not fit the scripts' LongWord.
struct LibraryTable
{
    // Guards both the map and the counter; every function that touches them holds it for the whole
    // operation.
    QMutex mutex;
    QHash<quint32, void*> handles;
    // Numbering starts at 1 because loadLibrary returns 0 for failure.
    quint32 next = 1;
};

LibraryTable& libraries()
{
    // Built on first use, and C++ makes that initialisation happen once even when several threads
    // arrive together.
    static LibraryTable table;
    return table;
}

// Each successful call gives a new id, even for a library that is already loaded. dlopen counts
// its references, so each id needs its own freeLibrary before the library can go.
quint32 loadLibrary(const QString& name)
{
    // RTLD_NOW resolves function symbols during loading, so an unresolved one makes this call fail
    // rather than a later call into the library. RTLD_LOCAL keeps its symbols from satisfying
    // libraries loaded afterwards.
    void* handle = dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return 0;
    LibraryTable& t = libraries();
    QMutexLocker lock(&t.mutex);
    const quint32 id = t.next++;
    t.handles.insert(id, handle);
    return id;
}

bool freeLibrary(quint32 id)
{
    LibraryTable& t = libraries();
    QMutexLocker lock(&t.mutex);
    // Taking the entry out makes a second call with the same id find null and return false,
    // instead of closing the library twice. The id is gone even when dlclose reports an error.
    void* handle = t.handles.take(id);
    return handle && dlclose(handle) == 0;
}

// The lock is held through dlsym, so another thread cannot free the library during the lookup. An
// unknown id and a missing symbol both give 0.
qlonglong procAddress(quint32 id, const QString& name)
{
    LibraryTable& t = libraries();
    QMutexLocker lock(&t.mutex);
    void* handle = t.handles.value(id);
    return handle ? qlonglong(quintptr(dlsym(handle, name.toLatin1().constData()))) : 0;
}

// Adds one item per process without clearing the list, so several instances of a program appear
// several times. False means only that there is no /proc; a process that ends during the walk and
// can no longer be read is skipped.
bool runningProcesses(TStringList& list, bool fullPath)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return false;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Processes are the directories with numeric names, such as 1234; others, such as sys, are
        // passed over.
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QString path = QFileInfo(proc.filePath(entry) + QStringLiteral("/exe")).symLinkTarget();
        if (path.isEmpty()) {
            // Another user's process: its command name is all there is to read.
            QFile comm(proc.filePath(entry) + QStringLiteral("/comm"));
            if (!comm.open(QIODevice::ReadOnly))
                continue;
            path = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        if (!path.isEmpty())
            list.Add(fullPath ? path : QFileInfo(path).fileName());
    }
    return true;
}

// Adds each file mapped into the process once, so data files can appear beside libraries. False
// means the map could not be opened, for example because the process is gone or belongs to another
// user.
bool loadedModules(TStringList& list, qint64 pid, bool handlesOnly)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    QStringList seen;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The columns before the path (addresses, permissions, offset, device, inode) hold no
        // slash, so the first one starts the path. Lines without it, such as anonymous memory or
        // [heap], name no file.
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash)).trimmed();
        // A library is normally mapped in several segments, each with its own line; only the first
        // one counts.
        if (seen.contains(path))
            continue;
        seen << path;
        // The handle is the start address of the file's first mapping, written in decimal: a line
        // beginning 00400000-0040b000 gives 4194304.
        list.Add(handlesOnly ? QString::number(line.left(line.indexOf('-')).toULongLong(nullptr, 16)) : path);
    }
    return true;
}

// Translates the CmdShow number of the ShellExec functions. Their default of 1 and any number
// without a case here give a normal window.
TExecState showCommandState(int cmdShow)
{
    switch (cmdShow) {
    case 0: return esHidden;
    case 2:
    case 6:
    case 7: return esMinimized;
    case 3: return esMaximized;
    default: return esNormal;
    }
}

// A script can pass any integer, so one outside esNormal to esHidden becomes esNormal before the
// cast. A state placed outside these two bounds would be replaced the same way.
TExecState execState(const TfsMethodParams& p, int i)
{
    const int state = Int(p, i);
    return state >= esNormal && state <= esHidden ? TExecState(state) : esNormal;
}

// Reads its arguments by position: data at 0, thumbprint at 1, DeleteEol at 2. GETCERTIFICATE has
// no Detached, so its last two options sit one place earlier than in the other calls. A name that
// matches no branch ends in DecryptData, so a new function of this family needs its own branch
// above that line.
QString certificateCall(const QString& name, const TfsMethodParams& p)
{
    TCertificateEngine engine(Str(p, 1));
    engine.DeleteEol = Bool(p, 2, true);
    if (name == u"GETCERTIFICATE") {
        engine.CanUseLocalMachineStore = Bool(p, 3);
        engine.OID = Str(p, 4);
        return engine.GetCertificate();
    }
    engine.Detached = Bool(p, 3);
    engine.CanUseLocalMachineStore = Bool(p, 4);
    engine.OID = Str(p, 5);
    if (name == u"CERTIFICATEENCRYPTSTRING")
        return engine.EncryptData(Str(p, 0));
    if (name == u"CERTIFICATEENCRYPTSTRINGBASE64")
        return engine.EncryptDataBase64(Str(p, 0));
    if (name == u"CERTIFICATEENCRYPTSTREAM") {
        QIODevice* stream = fs::paramOptional<QIODevice>(p, 0);
        if (!stream)
            throw Exception(QStringLiteral("Не указан поток Stream"));
        return engine.EncryptData(*stream);
    }
    return engine.DecryptData(Str(p, 0));
}

// An arrow key goes to the focused control as a key message, not through the keyboard.
void sendArrowKey(int vk, bool up)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
    // The index is valid only for vk from 37 to 40, which the SENDKEY branch checks before
    // calling: 38 gives index 1, the up arrow.
    QKeyEvent event(up ? QEvent::KeyRelease : QEvent::KeyPress, keys[vk - 37], Qt::NoModifier);
    // sendEvent delivers the event before it returns, which is why an event on the stack is
    // enough.
    QCoreApplication::sendEvent(target, &event);
}

const QString NoWmi = QStringLiteral("Запросы WMI в этой системе не поддерживаются");

} // namespace

namespace FsFuncUnit {

// Declares the functions to the script engine, all with the same Call handler. Each one needs a
// branch in CallShell under its upper-case name, and the positions and defaults read there must
// agree with the declaration here.
void Tcallmethodclass::AddShell(TfsScript* AScript, const TfsCallMethodEvent& Call)
{
    // The shared end of four declarations. It puts the options at positions 1 to 5, where
    // certificateCall reads them, so reordering the parameters means changing the indices there as
    // well.
    const char* const certificateTail =
        "const ThumbPrint: string; DeleteEol: Boolean = True; Detached: Boolean = False; CanUseLocalMachineStore: Boolean = False; "
        "OID: string = ''): string";
    const QString tail = QString::fromLatin1(certificateTail);
    const QString items[][2] = {
        {QStringLiteral("function DoCommandLine(const CommandLine :string; const CommandType :integer = 0; const FreeOnTerminate :boolean = true):string"),
         QStringLiteral("Выполнить командную строку. CommandType: 1 - bat-файл, любая командная строка или файл во внешнем редакторе; "
                        "2 - скрипт Active Scripting; 3 - скрипт или процедура скрипта после знака ?; 4 - печатная форма; "
                        "0 или -1 - автоматически")},
        {QStringLiteral("function GetLocalComputerName: string"), QStringLiteral("Имя компьютера")},
        {QStringLiteral("function GetLocalUserName: string"), QStringLiteral("Имя пользователя")},
        {QStringLiteral("function GetEnvironmentVariable(const Name: string): string"), QStringLiteral("Значение переменной окружения")},
        {QStringLiteral("function RunningProcessesList(const List: TStrings; FullPath: Boolean = True): Boolean"),
         QStringLiteral("Список запущенных процессов")},
        {QStringLiteral("function LoadedModulesList(const List: TStrings; ProcessID: DWORD; HandlesOnly: Boolean = False): Boolean"),
         QStringLiteral("Список модулей, загруженных процессом")},
        {QStringLiteral("function GetTasksList(const List: TStrings): Boolean"), QStringLiteral("Список окон задач")},
        {QStringLiteral("function LoadLibrary(ModuleName: PChar): longword"), QStringLiteral("Загрузить библиотеку")},
        {QStringLiteral("function FreeLibrary(Module: LongWord): LongBool"), QStringLiteral("Выгрузить библиотеку")},
        {QStringLiteral("function GetProcAddress(Module: LongWord; Proc: PChar): Pointer"), QStringLiteral("Адрес функции библиотеки")},
        {QStringLiteral("function CertificateEncryptString(const Value: string; ") + tail, QStringLiteral("Подписать строку сертификатом")},
        {QStringLiteral("function CertificateEncryptStringBase64(const ValueBase64: string; ") + tail,
         QStringLiteral("Подписать данные в Base64 сертификатом")},
        {QStringLiteral("function CertificateEncryptStream(const Stream: TStream; ") + tail, QStringLiteral("Подписать поток сертификатом")},
        {QStringLiteral("function CertificateDecryptData(const EncryptedBase64: string; ") + tail,
         QStringLiteral("Расшифровать данные сертификатом")},
        {QStringLiteral("function GetCertificate(const ThumbPrint: string; DeleteEol: Boolean = True; CanUseLocalMachineStore: Boolean = False; "
                        "OID: string = ''): string"),
         QStringLiteral("Сертификат в Base64")},
        {QStringLiteral("function FileExecute(const CommandLine :string; InitialState :TExecState): cardinal"),
         QStringLiteral("Запустить программу")},
        {QStringLiteral("function ShellExecEx(const FileName: string; const Parameters: string = ''; const Verb: string = '';  "
                        "CmdShow: Integer = 1 {SW_SHOWNORMAL}): Boolean"),
         QStringLiteral("Открыть файл")},
        {QStringLiteral("function FileExecuteWait(const CommandLine :string; InitialState :TExecState): cardinal"),
         QStringLiteral("Запустить программу и дождаться ее завершения")},
        {QStringLiteral("function ShellExecAndWait(const FileName: string; const Parameters: string = ''; const Verb: string = ''; "
                        "CmdShow: Integer = 1 {SW_SHOWNORMAL}; const Directory: string = ''): Boolean"),
         QStringLiteral("Открыть файл и дождаться завершения")},
        {QStringLiteral("function SysErrorMessage(ErrCode :cardinal) :string"), QStringLiteral("Текст системной ошибки")},
        {QStringLiteral("function GetSysErrorMessage(ErrCode :cardinal) :string"), QStringLiteral("Текст системной ошибки")},
        {QStringLiteral("function GetLastError :cardinal"), QStringLiteral("Код последней системной ошибки")},
        {QStringLiteral("function SendKeys(SendKeysString : string; Wait : Boolean) : Boolean"), QStringLiteral("Эмуляция нажатия клавиш")},
        {QStringLiteral("procedure SendKey(Vk :Integer; ScanCode :Integer; KeyState: TKeyState)"), QStringLiteral("Эмуляция нажатия клавиши")},
        {QStringLiteral("function AppActivate(WindowName : string) : boolean"), QStringLiteral("Активировать окно")},
        {QStringLiteral("function MagWmiGetOneQ(const Arg, Prop: string ; var ResStr: string): integer"),
         QStringLiteral("Запрос WMI (оставлен для совместимости)")},
        {QStringLiteral("function ICSWmiGetOneQ(const Arg, Prop: string ; var ResStr: string; var ErrInfo: string): integer"),
         QStringLiteral("Запрос WMI")},
        {QStringLiteral("procedure GetLocalUserList(List: TStrings)"), QStringLiteral("Список пользователей компьютера")},
    };
    for (const auto& item : items)
        AScript->AddMethod(item[0], Call, ShellCategory, item[1]);
}

// Runs the function named M and returns true; false means the name is not handled here, and result
// is then left as it was. The procedures SENDKEY and GETLOCALUSERLIST do not set result either.
// Params is writable because the WMI calls return text through var parameters.
bool Tcallmethodclass::CallShell(const QString& M, TfsMethodParams& Params, QVariant& result)
{
    const TfsMethodParams& P = Params;
    if (M == u"DOCOMMANDLINE")
        result = DoCommandLine(Str(P, 0), Int(P, 1), Bool(P, 2, true));
    else if (M == u"GETLOCALCOMPUTERNAME")
        result = QSysInfo::machineHostName();
    else if (M == u"GETLOCALUSERNAME") {
        // Looks up the effective user. The lookup gives null when the user database has no entry
        // for the id, and then the USER variable is used.
        const passwd* pw = getpwuid(geteuid());
        result = pw ? QString::fromLocal8Bit(pw->pw_name) : qEnvironmentVariable("USER");
    } else if (M == u"GETENVIRONMENTVARIABLE")
        result = qEnvironmentVariable(Str(P, 0).toLocal8Bit().constData());
    else if (M == u"RUNNINGPROCESSESLIST")
        result = runningProcesses(shellListArg(P, 0), Bool(P, 1, true));
    else if (M == u"LOADEDMODULESLIST")
        result = loadedModules(shellListArg(P, 0), Int64(P, 1), Bool(P, 2));
    else if (M == u"GETTASKSLIST") {
        // Each title is stored with its window handle as the item's object, so a script can get
        // from a line to the window.
        TStringList& list = shellListArg(P, 0);
        QList<TTaskWindow> windows;
        const bool ok = GetTaskWindows(windows);
        for (const TTaskWindow& w : windows)
            list.AddObject(w.Title, qulonglong(w.Handle));
        result = ok;
    } else if (M == u"LOADLIBRARY")
        result = qlonglong(loadLibrary(Str(P, 0)));
    else if (M == u"FREELIBRARY")
        result = freeLibrary(quint32(Int64(P, 0)));
    else if (M == u"GETPROCADDRESS")
        result = procAddress(quint32(Int64(P, 0)), Str(P, 1));
    else if (M.startsWith(u"CERTIFICATE") || M == u"GETCERTIFICATE") {
        if (M == u"GETCERTIFICATE") {
            // The thumbprint comes first here.
            TfsMethodParams shifted;
            // The empty value stands in for the data argument, moving the thumbprint from position
            // 0 to 1 and the OID from 3 to 4, as certificateCall expects.
            shifted.Append(QVariant());
            for (int k = 0; k < P.Count(); ++k)
                shifted.Append(P.Value(k));
            result = certificateCall(M, shifted);
        } else
            result = certificateCall(M, P);
    } else if (M == u"FILEEXECUTE")
        result = qlonglong(FileExecute(Str(P, 0), execState(P, 1)));
    else if (M == u"FILEEXECUTEWAIT")
        result = qlonglong(FileExecuteWait(Str(P, 0), execState(P, 1)));
    else if (M == u"SHELLEXECEX")
        result = ShellExecuteFile(Str(P, 0), Str(P, 1), QString(), showCommandState(Int(P, 3, 1))) > 32;
    else if (M == u"SHELLEXECANDWAIT") {
        // The script learns whether the file was started, not how it ended: the return value of
        // the waiting call is dropped.
        bool started = false;
        ShellExecuteFileWait(Str(P, 0), Str(P, 1), Str(P, 4), showCommandState(Int(P, 3, 1)), &started);
        result = started;
    } else if (M == u"SYSERRORMESSAGE" || M == u"GETSYSERRORMESSAGE")
        result = QString::fromLocal8Bit(strerror(int(quint32(Int64(P, 0)))));
    else if (M == u"GETLASTERROR")
        result = qlonglong(quint32(errno));
    else if (M == u"SENDKEYS")
        result = SendKeys(Str(P, 0), Bool(P, 1), [](const QString& text) { kmMessage(text); });
    else if (M == u"SENDKEY") {
        // A code of -1 is derived from the other one: 65 and -1 keep vk 65 and look up its scan
        // code, while -1 and 30 look up the key for scan code 30. Two negative codes, or one below
        // -1, turn both into 0.
        int vk = Int(P, 0);
        int scan = Int(P, 1);
        if (vk == -1 && scan >= 0)
            vk = VirtualKeyOfScanCode(scan);
        else if (scan == -1 && vk >= 0)
            scan = ScanCodeOfVirtualKey(vk);
        else if (vk < 0 || scan < 0)
            vk = scan = 0;
        // Only KeyState 1 means release; every other value is a press.
        const bool up = Int(P, 2) == 1;
        if (vk >= 37 && vk <= 40)
            sendArrowKey(vk, up);
        else
            SendKeyEvent(vk, scan, up);
    } else if (M == u"APPACTIVATE")
        result = AppActivate(Str(P, 0));
    else if (M == u"MAGWMIGETONEQ") {
        Params[2] = QString();
        result = -1;
    } else if (M == u"ICSWMIGETONEQ") {
        // Positions 2 and 3 are the var parameters ResStr and ErrInfo. The script gets an empty
        // answer, the reason as text and -1, instead of an exception.
        Params[2] = QString();
        Params[3] = NoWmi;
        result = -1;
    } else if (M == u"GETLOCALUSERLIST")
        GetLocalUserList(shellListArg(P, 0));
    else
        return false;
    return true;
}

} // namespace FsFuncUnit
