/*
 * Gives scripts global functions over the data module DM: connections, queries, transactions,
 * stored files, packed fields, database maintenance, login, notifications and register loading.
 * The constructor puts their declarations into the script and binds them to CallMethod, which gets
 * a name and its arguments and offers them to a chain of handlers. A handler reports through Found
 * whether the name was its own, except the factory handler, which is chosen by the name's prefix.
 * Small helpers turn script arguments into the C++ objects DM expects and raise an exception where
 * a needed object is missing. A new function needs both a row in a declaration table and a branch
 * in a handler, with the same parameter positions and defaults in the two places.
 */
#include "scripting/modules/DBMainScriptsUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsDB.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "scripting/modules/DBMainScriptsLookups.h"
#include "scripting/modules/FsFuncArgs.h"
#include "scripting/modules/kmXMLUtils.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/IniUnitScript.h"
#include "shell/RezervUnit.h"

#include <QBuffer>
#include <QSet>

namespace dbMainScriptsUnit {
namespace {

// Category under which the constructor registers its functions, except those of the stored files.
const QString ostrel = QStringLiteral("Ostrel");
// Category of the stored-file functions.
const QString files = QStringLiteral("DBFilesInterface(S)");

// Parameter values: an array of the script (its streams as blob values), or none for anything else.
QVariantList values(const TfsMethodParams& p, int i) { return fs::paramValueList(p, i); }

// Turns each element of a script array into text, keeping the order, because parameter names are
// paired with the values read by values(). An argument that is not an array gives an empty list.
QStringList names(const TfsMethodParams& p, int i)
{
    QStringList names;
    for (const QVariant& v : values(p, i))
        names << AsString(v);
    return names;
}

// Wraps the pointer as a QObject* whatever its real class, so the script receives one uniform kind
// of object value. A null pointer still gives a valid variant, one that holds a null object.
QVariant object(QObject* obj) { return QVariant::fromValue(obj); }

// Null when the argument holds no such transaction; the callers either choose another overload
// then or pass the null on.
TFbTransaction* transaction(const TfsMethodParams& p, int i) { return fs::paramOptional<TFbTransaction>(p, i); }

// The reference is to the list inside the script's own object, so what DM writes into it is at
// once visible to the script. The index counts from 0 but the message counts from 1: a missing
// list at i = 1 is reported as parameter 2.
TStringList& strings(const TfsMethodParams& p, int i)
{
    auto* list = fs::paramOptional<TfsStringList>(p, i);
    if (!list)
        throw Exception(QStringLiteral("Не указан список строк (параметр %1)").arg(i + 1));
    return list->List;
}

// Gives the script's stream itself, not a copy, so reading or writing moves the position the
// script sees. A missing stream raises an exception rather than letting a null reference through.
QIODevice& stream(const TfsMethodParams& p, int i)
{
    QIODevice* device = fs::paramOptional<QIODevice>(p, i);
    if (!device)
        throw Exception(QStringLiteral("Не указан поток (параметр %1)").arg(i + 1));
    return *device;
}

// Two things can be absent here: the script's wrapper object, and the settings object inside it.
// Both are checked before the dereference, and both give the same message.
TCustomIniFile& ini(const TfsMethodParams& p, int i)
{
    auto* ini = fs::paramOptional<TScriptIniFileObject>(p, i);
    if (!ini || !ini->Ini)
        throw Exception(QStringLiteral("Не указан файл настроек (параметр %1)").arg(i + 1));
    return *ini->Ini;
}

// Zero stands for "no date" and becomes a null QDateTime, which matches the FileAge default of 0
// in the file declarations. Any other number is converted to the Qt date it denotes.
QDateTime date(const TfsMethodParams& p, int i)
{
    const double d = fsargs::Date(p, i);
    return d == 0 ? QDateTime() : fs::dateTimeToQt(d);
}

// Maps the script's number to a packing kind by comparing it with the known values, so a number
// outside the enumeration ends as ptNone instead of an invalid enum value. The names registered
// for TPackType in the constructor have to be numbered as the C++ constants are.
TPackType packType(const TfsMethodParams& p, int i)
{
    const int v = fsargs::Int(p, i);
    return v == ptZip ? ptZip : v == ptZLib ? ptZLib : ptNone;
}

// The transaction of a component, or none when it has none.
TFbTransaction* transactionOf(QObject* component)
{
    // The cast gives null both for a component without a transaction and for a transaction of
    // another class. Start, commit and rollback in CallComponent rely on that null to do nothing.
    return qobject_cast<TFbTransaction*>(TDBUnify::GetTransaction(component));
}

// Marked as not returning, so registers() can dereference its pointer after the check without a
// further branch.
[[noreturn]] void unavailable(const QString& name, const QString& what)
{
    throw Exception(QStringLiteral("Функция %1 недоступна: не подключен модуль %2").arg(name, what));
}

// The implementation is looked up at the moment of the call, so a script that mentions a register
// function still runs without that module, and the exception comes only when the function is
// really called. The name is passed in its readable spelling for the message, since the dispatcher
// has it in upper case.
IDBMainScriptsRegisters& registers(const QString& name)
{
    IDBMainScriptsRegisters* r = Registered<IDBMainScriptsRegisters>();
    if (!r)
        unavailable(name, QStringLiteral("реестров"));
    return *r;
}

// One row of a declaration table. The pointers refer to string literals, which live as long as the
// program, so a row owns nothing. The text is read as UTF-8, which the Russian descriptions need.
struct TDecl
{
    const char* Decl;
    const char* Description;
};

} // namespace
} // namespace dbMainScriptsUnit

namespace DBMainScriptsUnit {

// Registers the functions table by table. The declared parameter order is a contract with the
// handlers, which read arguments by index: moving a parameter here without changing its handler
// would make the handler read the wrong argument.
Tcallmethodclass::Tcallmethodclass(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // One handler serves all the declarations, so a function is told apart by its name alone.
    const TfsCallMethodEvent call = Method(&Tcallmethodclass::CallMethod);
    // The element count comes as an argument because an array passed to a pointer parameter loses
    // its size.
    auto add = [&](const dbMainScriptsUnit::TDecl* items, size_t count, const QString& category) {
        for (size_t k = 0; k < count; ++k)
            AScript->AddMethod(QString::fromUtf8(items[k].Decl), call, category,
                               QString::fromUtf8(items[k].Description));
    };
    // Served by CallStatement. The forms ending in TR, TRUIB and TRFIB take the transaction as one
    // more, last parameter. DBReadQuery puts the destination first, so its SQL text is argument 1,
    // while in the other query functions it is argument 0.
    static const dbMainScriptsUnit::TDecl connections[] = {
        {"function MainFibDatabase :TPFibDatabase", "Основное подключение к базе данных (FIBPlus)"},
        {"function MainUibDatabase :TUibDatabase", "Основное подключение к базе данных (UIB)"},
        {"function DBIniFile: TCustomIniFile", "Общие настройки, хранящиеся в базе данных (не удалять)"},
        {"function DBQueryValue(const SQL :string; ParamValues :array of variant) :Variant",
         "Значение первого поля первой строки запроса"},
        {"function DBQueryValueTR(const SQL :string; ParamValues :array of variant; Transaction :TFIBTransaction) :Variant",
         "Значение первого поля первой строки запроса в транзакции"},
        {"function DBQueryValues(const SQL :string; ParamValues :array of variant) :Variant",
         "Значения полей первой строки запроса (массив)"},
        {"function DBQueryValuesTR(const SQL :string; ParamValues :array of variant; Transaction :TFIBTransaction) :Variant",
         "Значения полей первой строки запроса в транзакции (массив)"},
        {"procedure DBReadQuery(Destination :TClientDataSet; const SQL :string; ParamValues :array of variant)",
         "Прочитать результат запроса в клиентский набор данных"},
        {"procedure DBReadQueryTR(Destination :TClientDataSet; const SQL :string; ParamValues :array of variant; "
         "Transaction :TFIBTransaction)",
         "Прочитать результат запроса в клиентский набор данных в транзакции"},
        {"function DBExecSQL(const SQL :string; ParamValues :array of variant) :variant",
         "Выполнить запрос в отдельной пишущей транзакции"},
        {"function DBExecSQLTRUIB(const SQL :string; ParamValues :array of variant; Transaction :TUIBTransaction) :variant",
         "Выполнить запрос в транзакции UIB"},
        {"function DBExecSQLTRFIB(const SQL :string; ParamValues :array of variant; Transaction :TFIBTransaction) :variant",
         "Выполнить запрос в транзакции FIBPlus"},
    };
    // Served by CallFactory, which CallMethod picks by the DBCreate prefix, so a new factory must
    // keep that prefix. The Write default is true for a transaction but false for a query or data
    // set, and CallFactory repeats these defaults when it reads the arguments.
    static const dbMainScriptsUnit::TDecl factories[] = {
        {"function DBCreateUIBTransaction(AOwner :tcomponent =nil; Write :boolean = true; SnapShot :boolean = false) "
         ":TUIBTransaction",
         "Создать транзакцию UIB. Удалять самостоятельно"},
        {"function DBCreateUIBQuery(AOwner :tcomponent =nil; Write :boolean = false; Snapshot :boolean =false) :TUibQuery",
         "Создать запрос UIB. Удалять самостоятельно"},
        {"function DBCreateUIBQuery1(AOwner :tcomponent =nil; Transaction : TUibTransaction = nil) :TUibQuery",
         "Создать запрос UIB в транзакции. Удалять самостоятельно"},
        {"function DBCreateUIBDataSet(AOwner :tcomponent =nil; Write :boolean = false; Snapshot :boolean = false) "
         ":TUIBDataSet",
         "Создать набор данных UIB. Удалять самостоятельно"},
        {"function DBCreateUIBDataSet1(AOwner :tcomponent =nil; Transaction : TUibTransaction) :TUIBDataSet",
         "Создать набор данных UIB в транзакции. Удалять самостоятельно"},
        {"function DBCreateDataSet(SQL: string; AOwner :tcomponent = nil) :TDataSet",
         "Создать набор данных с текстом запроса. Удалять самостоятельно"},
        {"function DBCreateDataSet1(const SQL: string; const ParamValues: array of variant; const AOwner: TComponent = "
         "nil) :TDataSet",
         "Создать набор данных с текстом запроса и значениями параметров. Удалять самостоятельно"},
        {"function DBCreateDataSet2(const SQL: string; const ParamNames: array of string; const ParamValues: array of "
         "variant; const AOwner: TComponent = nil) :TDataSet",
         "Создать набор данных с текстом запроса и именованными параметрами. Удалять самостоятельно"},
        {"function DBCreateFibTransaction(AOwner :tcomponent =nil; Write :boolean = true; SnapShot :boolean = false) "
         ":tpfibTransaction",
         "Создать транзакцию FIBPlus. Удалять самостоятельно"},
        {"function DBCreateFibQuery(AOwner :tcomponent =nil; Write :boolean = false; Snapshot :boolean =false) :tpfibQuery",
         "Создать запрос FIBPlus. Удалять самостоятельно"},
        {"function DBCreateFibQuery1(AOwner :tcomponent =nil; Transaction : TFibTransaction = nil) :tpfibQuery",
         "Создать запрос FIBPlus в транзакции. Удалять самостоятельно"},
        {"function DBCreateFibDataSet(AOwner :tcomponent =nil; Write :boolean = false; Snapshot :boolean = false) "
         ":tpfibDataSet",
         "Создать набор данных FIBPlus. Удалять самостоятельно"},
        {"function DBCreateFibDataSet1(AOwner :tcomponent =nil; Transaction : TFibTransaction; UpdateTransaction "
         ":tFibTransaction = nil) :tpfibDataSet",
         "Создать набор данных FIBPlus в транзакции. Удалять самостоятельно"},
        {"function DBCreateQuery(SQL: string; const Write :boolean = false; const Snapshot :boolean = false; const "
         "AOwner: TComponent = nil) :TComponent",
         "Создать запрос с текстом. Удалять самостоятельно"},
    };
    // Each operation has two spellings, with and without the DB prefix, except the two execute
    // forms. They are served by CallComponent and work without a data module; the two
    // SetParamValues spellings are the exception, as CallStatement runs them through DM.
    static const dbMainScriptsUnit::TDecl components[] = {
        {"procedure DBSetParamValues(const Component: TComponent; const ParamNames: array of string; const "
         "ParamValues: array of variant)",
         "Установить значения именованных параметров запроса или набора данных"},
        {"procedure SetParamValues(const Component: TComponent; const ParamNames: array of string; const ParamValues: "
         "array of variant)",
         "Установить значения именованных параметров запроса или набора данных"},
        {"procedure DBSetSQL(const Component: TComponent; const SQLText: string)", "Установить текст запроса компоненты"},
        {"procedure SetSQL(const Component: TComponent; const SQLText: string)", "Установить текст запроса компоненты"},
        {"function DBGetSQL(const Component: TComponent): string", "Текст запроса компоненты"},
        {"function GetSQL(const Component: TComponent): string", "Текст запроса компоненты"},
        {"function DBGetTransaction(const Component: TComponent): TComponent", "Транзакция компоненты"},
        {"function GetTransaction(const Component: TComponent): TComponent", "Транзакция компоненты"},
        {"procedure DBStartTransaction(const Component: TComponent)", "Начать транзакцию компоненты, если она не активна"},
        {"procedure StartTransaction(const Component: TComponent)", "Начать транзакцию компоненты, если она не активна"},
        {"procedure DBCommit(const Component: TComponent)", "Подтвердить транзакцию компоненты, если она активна"},
        {"procedure Commit(const Component: TComponent)", "Подтвердить транзакцию компоненты, если она активна"},
        {"procedure DBRollback(const Component: TComponent)", "Откатить транзакцию компоненты, если она активна"},
        {"procedure Rollback(const Component: TComponent)", "Откатить транзакцию компоненты, если она активна"},
        {"function DBExecute(const Component: TComponent): Variant",
         "Выполнить запрос компоненты; значение первого поля первой строки"},
        {"function DBExecute1(const Component: TComponent; const ParamNames: array of string; const ParamVAlues: array "
         "of variant): Variant",
         "Выполнить запрос компоненты с параметрами; значение первого поля первой строки"},
    };
    // Served by CallStatement. Both flags of GetAdvancedVar default to true, and the handler gives
    // the same default when it reads them.
    static const dbMainScriptsUnit::TDecl locks[] = {
        {"function LockParam(const ParamName: string) :boolean", "Захватить именованную блокировку в базе данных"},
        {"procedure UnLockParam(const ParamName: string; DeleteParam :boolean = false)",
         "Освободить именованную блокировку"},
        {"function GetDBGenerator(const pName :string; WithLock :boolean) :string", "Значение именованного счётчика"},
        {"procedure SetDBGenerator(const pName :string; const pValue :string)", "Записать значение именованного счётчика"},
        {"function GET_DB_VARS(VAR_NAME: string): variant", "Значение переменной базы данных"},
        {"function GetAdvancedVar(VarName: string; DefaultValue: string = ''; UseAppIniFile: Boolean = True; "
         "UseDBIniFile: Boolean = True): string",
         "Значение дополнительной переменной"},
    };
    // VarName and VarValue share one type but are two parameters, so the optional component is
    // argument 2 of the getter and argument 3 of the setter.
    static const dbMainScriptsUnit::TDecl context[] = {
        {"function  GetContextVariable(ContextSpace:TContextSpace; const VarName:string; DBComponent: TComponent = "
         "nil): Variant",
         "Значение контекстной переменной базы данных"},
        {"procedure SetContextVariable(ContextSpace:TContextSpace; const VarName, VarValue:string; DBComponent: "
         "TComponent = nil)",
         "Установить контекстную переменную базы данных"},
    };
    // Served by CallFileStore, which accepts only names that begin with DBFile. The first
    // parameter is the stored file's name, or a mask for DBFileList, and the handler reads it once
    // for the whole group. A FileAge of 0 reaches DM as a null date.
    static const dbMainScriptsUnit::TDecl files[] = {
        {"function  DBFileID(const DbFilename :string) :int64", "ID файла в файловой базе (0, если нет)"},
        {"procedure DbFileCheckExists(const DbFilename :string)", "Проверить наличие файла в файловой базе"},
        {"function  DBFileExists(const DBFilename :string) :boolean", "Есть ли файл в файловой базе"},
        {"function  DBFileSize(const DBFilename :string) :int64", "Размер файла"},
        {"function  DBFileRealSize(const DBFilename :string) :int64", "Размер файла в базе (упакованного)"},
        {"function  DBFileDT(const DBFilename :string) :tdatetime", "Дата файла"},
        {"function  DBFileREGDT(const DBFilename :string) :tdatetime", "Дата записи файла в базу"},
        {"procedure DBFileList(const DBFileMask :string; List :TStrings)", "Список файлов по маске"},
        {"procedure DBFileDelete(const DBFilename :string)", "Удалить файл"},
        {"procedure DBFileRename(const DBFilename :string; NewFilename :string)", "Переименовать файл"},
        {"procedure DBFileCopy(const DBFilename :string; NewFilename :string; ReplaceExisting :boolean = false)",
         "Копировать файл"},
        {"procedure DBFileToStream(const DBFilename :string; Stream :TStream)", "Прочитать файл в поток"},
        {"procedure DBFileFromStream(const DBFilename :string;Stream :TStream; FileAge :tdatetime = 0; PackType "
         ":TPackType = ptNone)",
         "Записать файл из потока"},
        {"procedure DBFileToFile(const DBFilename :string; const OutFileName :string)", "Выгрузить файл на диск"},
        {"procedure DBFileFromFile(const DBFileName :string;const FileName :string; PackType :TPackType = ptNone)",
         "Загрузить файл с диска"},
        {"procedure DBFileToStrings(const DBFileName :string; Strings :TStrings)", "Прочитать файл в список строк"},
        {"procedure DBFileFromStrings(const DBFileName :string; Strings :TStrings; FileAge :tdatetime = 0; PackType "
         ":TPackType = ptNone)",
         "Записать файл из списка строк"},
        {"procedure DBFileToIni(const DBFileName :string; Ini :TCustomIniFile)", "Прочитать файл в файл настроек"},
        {"procedure DBFileFromIni(const DBFileName :string; Ini :TCustomIniFile; FileAge :tdatetime = 0; PackType "
         ":TPackType = ptNone)",
         "Записать файл из файла настроек"},
        {"function DBFileCheckName(const DBFileName :string) :string", "Нормализованное имя файла"},
    };
    // The forms ending in 1 take an open field in place of the table name, record ID and field
    // name, so their later parameters stand one place earlier. The default field name 'packdata'
    // is repeated in CallMain, and the two must stay equal.
    static const dbMainScriptsUnit::TDecl packed[] = {
        {"procedure LoadFileFromPackData(TableName :string; ID :int64; OutStream :TStream; Filemask :string = '';  "
         "PackFieldName :string = 'packdata')",
         "Извлечь файл из упакованного поля записи таблицы в поток"},
        {"procedure LoadFileFromPackData1(PackField :tField; OutStream :TStream; Filemask :string = '')",
         "Извлечь файл из упакованного поля набора данных в поток"},
        {"procedure LoadXMLFromPackData(TableName :string; ID :int64; OutXML :tjclSimpleXML; Filemask :string = '';  "
         "PackFieldName :string = 'packdata')",
         "Извлечь XML из упакованного поля записи таблицы"},
        // Long written with its last quote unclosed, which no parser takes: closed here.
        {"procedure LoadXMLFromPackData1(PackField :tField; OutXML :tjclSimpleXML; Filemask :string = '')",
         "Извлечь XML из упакованного поля набора данных"},
    };
    // Served by CallMain. The ShowForm default of true is repeated there for both backup and
    // restore.
    static const dbMainScriptsUnit::TDecl service[] = {
        {"procedure CheckIndexStatistics", "Пересчитать статистику индексов базы данных"},
        {"procedure RecompileAllProcedures", "Перекомпилировать все процедуры"},
        {"procedure RecompileAllTriggers", "Перекомпилировать все триггеры"},
        {"function BackupDatabase(OutputDir: string;  ShowForm :boolean = true; pArchFilename :string = '') :string",
         "Резервная копия базы данных; пустая строка при успехе, иначе текст ошибки"},
        {"function RestoreDatabase(BackupFile: string; NewDatabase: string = ''; ShowForm :boolean = true) :string",
         "Восстановление базы данных из резервной копии: в новую базу NewDatabase или, если она не указана, вместо "
         "текущей (к ней не должен быть подключен никто другой); пустая строка при успехе, иначе текст ошибки"},
        {"function ConnectToDB(pOnlyAdmins :Boolean = false; pNonStop :Boolean = false; const pUserName :string=''; "
         "const pPassword :string=''; const pDatabase :string = ''; const pServer :string = '') :boolean",
         "Войти в систему и переподключиться к базе данных"},
    };
    // The default atInformation is a name from TNotifyLogTypes, so that enumeration has to be in
    // the script before this row is added.
    static const dbMainScriptsUnit::TDecl notify[] = {
        {"procedure CreateNotify(IDMessage: Integer; Msg: string; Sender: string = ''; Subject: string = ''; "
         "NOtifyLogType: TNotifyLogTypes = atInformation)",
         "Добавить уведомление"},
    };

    // std::size takes the count from the array's type, so a row can be added to a table without
    // changing a number here.
    add(connections, std::size(connections), dbMainScriptsUnit::ostrel);
    add(factories, std::size(factories), dbMainScriptsUnit::ostrel);
    add(components, std::size(components), dbMainScriptsUnit::ostrel);
    add(locks, std::size(locks), dbMainScriptsUnit::ostrel);
    // The enumeration is added only if the script has no such type yet, which avoids a second
    // definition when it has been registered elsewhere. It must come before the context table,
    // whose declarations name the type.
    if (!AScript->Find(QStringLiteral("TContextSpace")))
        AScript->AddEnum(QStringLiteral("TContextSpace"), QStringLiteral("csSystem,csSession,csTransaction"));
    add(context, std::size(context), dbMainScriptsUnit::ostrel);
    // Needed before the file table, where TPackType is a parameter type and ptNone a default
    // value.
    if (!AScript->Find(QStringLiteral("TPackType")))
        AScript->AddEnum(QStringLiteral("TPackType"), QStringLiteral("ptNone,ptZip,ptZLib"));
    add(files, std::size(files), dbMainScriptsUnit::files);
    add(packed, std::size(packed), dbMainScriptsUnit::ostrel);
    add(service, std::size(service), dbMainScriptsUnit::ostrel);
    // Same guard as for the other enumerations. The order of the names fixes their numbers, which
    // CallMain casts straight to the C++ type.
    if (!AScript->Find(QStringLiteral("TNotifyLogTypes")))
        AScript->AddEnum(QStringLiteral("TNotifyLogTypes"),
                         QStringLiteral("atInformation, atError, atALERT, atAnnouncement, atOutput"));
    add(notify, std::size(notify), dbMainScriptsUnit::ostrel);

    // The look-ups get the same handler, so their calls also arrive in CallMethod and are sent on
    // from there.
    DBMainScriptsDeclareLookups(AScript, call);
}

// Defined here, where TScriptIniFileObject is a complete type, as deleting the wrapper held by
// FDBIni requires.
Tcallmethodclass::~Tcallmethodclass() = default;

// Settles who keeps a newly created component. With an owner given, the component is left to that
// owner; without one it is handed to the script through AdoptObject, so it does not stay without a
// keeper. A null component is not adopted and goes back as a null object.
QVariant Tcallmethodclass::Owned(QObject* Component, QObject* Owner)
{
    if (Component && !Owner)
        Script()->AdoptObject(Component);
    return dbMainScriptsUnit::object(Component);
}

// Runs a global function by name. The handlers compare with upper-case literals, so MethodName
// must come in upper case. The order matters: component operations come before the DM check, and
// the first handler to claim a name ends the search.
QVariant Tcallmethodclass::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                      TfsMethodParams& Params)
{
    const QString& N = MethodName;
    // Only global functions are served; a call made on a class goes straight to the error at the
    // end.
    if (!ClassType) {
        // Handed to each handler in turn, and each sets it for itself, so a value left by the
        // previous one does no harm.
        bool found = true;
        // The operations on a component need no data module.
        QVariant result = CallComponent(N, Params, found);
        if (found)
            return result;
        // From here on the handlers use DM without checking it. When it is absent, a name not
        // claimed above gives an empty value rather than an error, even a name that no handler
        // knows.
        if (!DM)
            return QVariant();
        // The prefix alone decides, so no later handler can serve a name that begins with
        // DBCREATE. CallFactory has no Found flag and raises the "not found" error itself.
        if (N.startsWith(u"DBCREATE"))
            return CallFactory(N, Params);
        result = CallStatement(N, Params, found);
        if (found)
            return result;
        result = CallFileStore(N, Params, found);
        if (found)
            return result;
        result = CallMain(N, Params, found);
        if (found)
            return result;
        // Tried last, so a name claimed by a handler above does not reach the look-ups. This call
        // reports success by its return value and puts the answer into result.
        if (DBMainScriptsCallLookup(N, Params, result))
            return result;
    }
    // Reached for a method of a class and for a name that nobody claimed. The function has no
    // return after this line, so the call must not come back.
    RaiseScriptMethodNotFound(this, ClassType, N);
}

// Runs the operations that need just the component given as argument 0. Found is settled from the
// name set before any work, so a new operation needs both an entry in the set and a branch below:
// with the entry alone the call would silently give an empty value.
QVariant Tcallmethodclass::CallComponent(const QString& N, TfsMethodParams& P, bool& Found)
{
    // Static, so the set is built once, on the first call, though every global call passes through
    // this test.
    static const QSet<QString> names = {
        QStringLiteral("DBSETSQL"),      QStringLiteral("SETSQL"),     QStringLiteral("DBGETSQL"),
        QStringLiteral("GETSQL"),        QStringLiteral("DBGETTRANSACTION"), QStringLiteral("GETTRANSACTION"),
        QStringLiteral("DBSTARTTRANSACTION"), QStringLiteral("STARTTRANSACTION"), QStringLiteral("DBCOMMIT"),
        QStringLiteral("COMMIT"),        QStringLiteral("DBROLLBACK"), QStringLiteral("ROLLBACK"),
        QStringLiteral("DBEXECUTE"),     QStringLiteral("DBEXECUTE1")};
    Found = names.contains(N);
    if (!Found)
        return QVariant();
    QObject* c = fs::paramObject(P, 0);
    if (N == u"DBSETSQL" || N == u"SETSQL")
        TDBUnify::SetSQL(c, fsargs::Str(P, 1));
    else if (N == u"DBGETSQL" || N == u"GETSQL")
        return TDBUnify::GetSQL(c);
    else if (N == u"DBGETTRANSACTION" || N == u"GETTRANSACTION")
        return dbMainScriptsUnit::object(TDBUnify::GetTransaction(c));
    else if (N == u"DBSTARTTRANSACTION" || N == u"STARTTRANSACTION") {
        // Starts only a transaction that exists and is not running, so a script may call this
        // again without an error and without a second start.
        if (TFbTransaction* tr = dbMainScriptsUnit::transactionOf(c); tr && !tr->inTransaction())
            TDBUnify::StartTransaction(c);
    } else if (N == u"DBCOMMIT" || N == u"COMMIT") {
        // Does nothing unless the transaction is active: of two commits in a row, the second is
        // skipped.
        if (TFbTransaction* tr = dbMainScriptsUnit::transactionOf(c); tr && tr->inTransaction())
            TDBUnify::Commit(c);
    } else if (N == u"DBROLLBACK" || N == u"ROLLBACK") {
        // The same condition makes a rollback after a commit harmless, so a script can put it in
        // its clean-up code.
        if (TFbTransaction* tr = dbMainScriptsUnit::transactionOf(c); tr && tr->inTransaction())
            TDBUnify::Rollback(c);
    } else if (N == u"DBEXECUTE")
        return TDBUnify::ExecSQL(c);
    else if (N == u"DBEXECUTE1")
        return TDBUnify::ExecSQL(c, dbMainScriptsUnit::names(P, 1), dbMainScriptsUnit::values(P, 2));
    // Reached by the operations that have no value, including a start, commit or rollback that was
    // skipped.
    return QVariant();
}

// Creates a transaction, query or data set through DM and passes it through Owned. DM gets the
// same owner that Owned is told about; if the two differed, the component could end with two
// keepers or none.
QVariant Tcallmethodclass::CallFactory(const QString& N, TfsMethodParams& P)
{
    // The forms with the SQL text first take the owner last.
    const bool sqlFirst = N == u"DBCREATEDATASET" || N == u"DBCREATEDATASET1" || N == u"DBCREATEDATASET2"
                          || N == u"DBCREATEQUERY";
    // In the forms that begin with the SQL text argument 0 is not an object, so the owner stays
    // null here and the branch reads it later from its own position: 1, 2 or 3.
    QObject* owner = sqlFirst ? nullptr : fs::paramObject(P, 0);
    // Write is read with the default true, as declared, so a call without arguments asks for a
    // writing transaction without a snapshot.
    if (N == u"DBCREATEUIBTRANSACTION")
        return Owned(DM->CreateTransaction(owner, fsargs::Bool(P, 1, true), fsargs::Bool(P, 2)), owner);
    if (N == u"DBCREATEUIBQUERY")
        return Owned(DM->CreateUIBQuery(owner, fsargs::Bool(P, 1), fsargs::Bool(P, 2)), owner);
    if (N == u"DBCREATEUIBQUERY1") {
        // Without a transaction the plain form is used with Write and Snapshot both false, the
        // same as DBCreateUIBQuery called with its defaults.
        TFbTransaction* tr = dbMainScriptsUnit::transaction(P, 1);
        return Owned(tr ? DM->CreateUIBQuery(owner, tr) : DM->CreateUIBQuery(owner, false, false), owner);
    }
    if (N == u"DBCREATEUIBDATASET")
        return Owned(DM->CreateUIBDataSet(owner, fsargs::Bool(P, 1), fsargs::Bool(P, 2)), owner);
    if (N == u"DBCREATEUIBDATASET1") {
        // Same fallback as for the query: no transaction means a data set with Write and Snapshot
        // false.
        TFbTransaction* tr = dbMainScriptsUnit::transaction(P, 1);
        return Owned(tr ? DM->CreateUIBDataSet(owner, tr) : DM->CreateUIBDataSet(owner, false, false), owner);
    }
    if (N == u"DBCREATEFIBTRANSACTION")
        return Owned(DM->CreateFibTransaction(owner, fsargs::Bool(P, 1, true), fsargs::Bool(P, 2)), owner);
    if (N == u"DBCREATEFIBQUERY")
        return Owned(DM->CreateFibQuery(owner, fsargs::Bool(P, 1), fsargs::Bool(P, 2)), owner);
    if (N == u"DBCREATEFIBQUERY1") {
        // As in the UIB form, a missing transaction leads to the overload that takes the two
        // flags.
        TFbTransaction* tr = dbMainScriptsUnit::transaction(P, 1);
        return Owned(tr ? DM->CreateFibQuery(owner, tr) : DM->CreateFibQuery(owner, false, false), owner);
    }
    if (N == u"DBCREATEFIBDATASET")
        return Owned(DM->CreateFibDataSet(owner, fsargs::Bool(P, 1), fsargs::Bool(P, 2)), owner);
    if (N == u"DBCREATEFIBDATASET1") {
        // The first transaction chooses the overload; the update transaction is read only when the
        // first is present, and may itself be null.
        TFbTransaction* tr = dbMainScriptsUnit::transaction(P, 1);
        // CreateFIBDataSet and CreateFibDataSet differ in letter case and are two separate
        // methods: the first takes transactions, the second takes flags.
        return Owned(tr ? DM->CreateFIBDataSet(owner, tr, dbMainScriptsUnit::transaction(P, 2))
                        : DM->CreateFibDataSet(owner, false, false),
                     owner);
    }
    // From here on only the forms with the SQL text first remain.
    const QString sql = fsargs::Str(P, 0);
    if (N == u"DBCREATEDATASET") {
        owner = fs::paramObject(P, 1);
        return Owned(DM->CreateDataSet(sql, owner), owner);
    }
    // The values come without names here, in the order of the array, which moves the owner to
    // argument 2.
    if (N == u"DBCREATEDATASET1") {
        owner = fs::paramObject(P, 2);
        return Owned(DM->CreateDataSet(sql, dbMainScriptsUnit::values(P, 1), owner), owner);
    }
    // Names and values are two arrays matched by position, so the owner becomes argument 3.
    if (N == u"DBCREATEDATASET2") {
        owner = fs::paramObject(P, 3);
        return Owned(DM->CreateDataSet(sql, dbMainScriptsUnit::names(P, 1), dbMainScriptsUnit::values(P, 2), owner), owner);
    }
    // The owner stands after the two flags, at argument 3. Both flags default to false, which asks
    // for a query that neither writes nor uses a snapshot.
    if (N == u"DBCREATEQUERY") {
        owner = fs::paramObject(P, 3);
        return Owned(DM->CreateQuery(sql, fsargs::Bool(P, 1), fsargs::Bool(P, 2), owner), owner);
    }
    // A name with the right prefix that matches no factory ends here with an error.
    RaiseScriptMethodNotFound(this, nullptr, N);
}

// Runs the connection, query, parameter, lock, counter and variable functions, mostly as a direct
// call of the DM method with converted arguments.
QVariant Tcallmethodclass::CallStatement(const QString& N, TfsMethodParams& P, bool& Found)
{
    // Set in advance so that a branch can return at once. A branch that does not return would run
    // down to the end and report its name as not found, which is why the branches without a result
    // return an empty value explicitly.
    Found = true;
    // The first argument is the statement's text in most of these.
    auto sql = [&P] { return fsargs::Str(P, 0); };
    if (N == u"MAINFIBDATABASE")
        return dbMainScriptsUnit::object(DM->FibDB());
    if (N == u"MAINUIBDATABASE")
        return dbMainScriptsUnit::object(DM->UIBDB());
    if (N == u"DBINIFILE") {
        // The wrapper is kept between calls and rebuilt only when DM's settings object is no
        // longer the one it wraps, so repeated calls give the script the same object. The module
        // keeps ownership; the script receives a plain pointer.
        if (!FDBIni || FDBIni->Ini != DM->Ini())
            FDBIni = std::make_unique<TScriptIniFileObject>(DM->Ini());
        return dbMainScriptsUnit::object(FDBIni.get());
    }
    if (N == u"DBQUERYVALUE")
        return DM->QueryValue(sql(), dbMainScriptsUnit::values(P, 1));
    // The transaction is passed on as it was read, so when the script gave none DM gets a null
    // pointer.
    if (N == u"DBQUERYVALUETR")
        return DM->QueryValue(sql(), dbMainScriptsUnit::values(P, 1), dbMainScriptsUnit::transaction(P, 2));
    if (N == u"DBQUERYVALUES")
        return DM->QueryValues(sql(), dbMainScriptsUnit::values(P, 1));
    if (N == u"DBQUERYVALUESTR")
        return DM->QueryValues(sql(), dbMainScriptsUnit::values(P, 1), dbMainScriptsUnit::transaction(P, 2));
    if (N == u"DBREADQUERY" || N == u"DBREADQUERYTR") {
        // The destination is checked before the query is run, so a call without a data set costs
        // no database work.
        auto* cds = fs::paramOptional<TClientDataSet>(P, 0);
        if (!cds)
            throw Exception(QStringLiteral("Не указан клиентский набор данных в ") + N);
        if (N == u"DBREADQUERY")
            DM->ReadQuery(cds, fsargs::Str(P, 1), dbMainScriptsUnit::values(P, 2));
        else
            DM->ReadQuery(cds, fsargs::Str(P, 1), dbMainScriptsUnit::values(P, 2), dbMainScriptsUnit::transaction(P, 3));
        return QVariant();
    }
    if (N == u"DBEXECSQL")
        return DM->ExecSQL(sql(), dbMainScriptsUnit::values(P, 1));
    if (N == u"DBEXECSQLTRFIB")
        return DM->ExecSQL(sql(), dbMainScriptsUnit::values(P, 1), dbMainScriptsUnit::transaction(P, 2));
    if (N == u"DBEXECSQLTRUIB") {
        // Without a transaction the statement runs through FibExecSQL on the UIB connection,
        // whereas the FIB form above hands the null transaction to DM.
        TFbTransaction* tr = dbMainScriptsUnit::transaction(P, 2);
        return tr ? DM->ExecSQL(sql(), dbMainScriptsUnit::values(P, 1), tr) : FibExecSQL(sql(), dbMainScriptsUnit::values(P, 1), DM->UIBDB());
    }
    // Stands here and not in CallComponent because the work is done by DM. Names and values are
    // paired by position.
    if (N == u"DBSETPARAMVALUES" || N == u"SETPARAMVALUES") {
        DM->SetParamValues(fs::paramObject(P, 0), dbMainScriptsUnit::names(P, 1), dbMainScriptsUnit::values(P, 2));
        return QVariant();
    }
    if (N == u"LOCKPARAM")
        return DM->LockParam(sql());
    // The second flag, read as false when omitted, asks for the parameter to be deleted along with
    // the release.
    if (N == u"UNLOCKPARAM") {
        DM->UnLockparam(sql(), fsargs::Bool(P, 1));
        return QVariant();
    }
    if (N == u"GETDBGENERATOR")
        return DM->GetDBGenerator(sql(), fsargs::Bool(P, 1));
    if (N == u"SETDBGENERATOR") {
        DM->SetDBGenerator(sql(), fsargs::Str(P, 1));
        return QVariant();
    }
    if (N == u"GET_DB_VARS")
        return DM->GET_DB_VARS(sql());
    // Both flags read as true when omitted, so GetAdvancedVar('X') has an empty default text and
    // uses both settings sources.
    if (N == u"GETADVANCEDVAR")
        return DM->GetAdvancedVar(sql(), fsargs::Str(P, 1), fsargs::Bool(P, 2, true), fsargs::Bool(P, 3, true));
    // Reached only when no branch matched; the dispatcher then goes on to the file store.
    Found = false;
    return QVariant();
}

// Runs the stored-file functions. One prefix test turns other names away before any argument is
// read, and a name with the prefix but no branch resets Found at the end so that the search can go
// on.
QVariant Tcallmethodclass::CallFileStore(const QString& N, TfsMethodParams& P, bool& Found)
{
    if (!N.startsWith(u"DBFILE")) {
        Found = false;
        return QVariant();
    }
    Found = true;
    // Read before the name is matched, since each function of the group takes it as argument 0.
    // For DBFILELIST it is a mask, not a file name.
    const QString name = fsargs::Str(P, 0);
    if (N == u"DBFILEID")
        return DM->DBFileID(name);
    // Branches with a value return it; the others fall to the empty value at the end. Dates are
    // converted in both directions: DM's Qt dates become script numbers in the two date functions,
    // and FileAge goes the other way through date(). For example, DBFileFromStream('a', s) with
    // its defaults of 0 and ptNone reaches DM with a null date and no packing.
    if (N == u"DBFILECHECKEXISTS")
        DM->DbFileCheckExists(name);
    else if (N == u"DBFILEEXISTS")
        return DM->DBFileExists(name);
    else if (N == u"DBFILESIZE")
        return DM->DBFileSize(name);
    else if (N == u"DBFILEREALSIZE")
        return DM->DBFileRealSize(name);
    else if (N == u"DBFILEDT")
        return fsargs::DateResult(fs::dateTimeFromQt(DM->DBFileDT(name)));
    else if (N == u"DBFILEREGDT")
        return fsargs::DateResult(fs::dateTimeFromQt(DM->DBFileREGDT(name)));
    else if (N == u"DBFILELIST")
        DM->DBFileList(name, dbMainScriptsUnit::strings(P, 1));
    else if (N == u"DBFILEDELETE")
        DM->DBFileDelete(name);
    else if (N == u"DBFILERENAME")
        DM->DBFileRename(name, fsargs::Str(P, 1));
    else if (N == u"DBFILECOPY")
        DM->DBFileCopy(name, fsargs::Str(P, 1), fsargs::Bool(P, 2));
    else if (N == u"DBFILETOSTREAM")
        DM->DBFileToStream(name, dbMainScriptsUnit::stream(P, 1));
    else if (N == u"DBFILEFROMSTREAM")
        DM->DBFileFromStream(name, dbMainScriptsUnit::stream(P, 1), dbMainScriptsUnit::date(P, 2), dbMainScriptsUnit::packType(P, 3));
    else if (N == u"DBFILETOFILE")
        DM->DBFileToFile(name, fsargs::Str(P, 1));
    else if (N == u"DBFILEFROMFILE")
        DM->DBFileFromFile(name, fsargs::Str(P, 1), dbMainScriptsUnit::packType(P, 2));
    else if (N == u"DBFILETOSTRINGS")
        DM->DBFileToStrings(name, dbMainScriptsUnit::strings(P, 1));
    else if (N == u"DBFILEFROMSTRINGS")
        DM->DBFileFromStrings(name, dbMainScriptsUnit::strings(P, 1), dbMainScriptsUnit::date(P, 2), dbMainScriptsUnit::packType(P, 3));
    else if (N == u"DBFILETOINI")
        DM->DBFileToIni(name, dbMainScriptsUnit::ini(P, 1));
    else if (N == u"DBFILEFROMINI")
        DM->DBFileFromIni(name, dbMainScriptsUnit::ini(P, 1), dbMainScriptsUnit::date(P, 2), dbMainScriptsUnit::packType(P, 3));
    else if (N == u"DBFILECHECKNAME")
        return DM->DBFileCheckName(name);
    else
        Found = false;
    return QVariant();
}

// Runs the remaining functions: context variables, packed fields, maintenance, backup, login,
// notifications and the register loaders. The loaders go through registers(), so they raise an
// exception when no module provides them.
QVariant Tcallmethodclass::CallMain(const QString& N, TfsMethodParams& P, bool& Found)
{
    // Assumed true and reset only in the last else, so a new branch belongs before that else.
    Found = true;
    if (N == u"GETCONTEXTVARIABLE") {
        // The script's number is cast without a range check, so csSystem, csSession and
        // csTransaction must be numbered alike in the script and in C++.
        const auto space = TContextSpace(fsargs::Int(P, 0));
        // A component given by the script selects the overload that takes it; otherwise DM is
        // asked without one.
        if (QObject* component = fs::paramObject(P, 2))
            return DM->GetContextVariable(component, space, fsargs::Str(P, 1));
        return DM->GetContextVariable(space, fsargs::Str(P, 1));
    }
    if (N == u"SETCONTEXTVARIABLE") {
        const auto space = TContextSpace(fsargs::Int(P, 0));
        // Argument 3, one further than in the getter, because the new value takes argument 2.
        if (QObject* component = fs::paramObject(P, 3))
            DM->SetContextVariable(component, space, fsargs::Str(P, 1), fsargs::Str(P, 2));
        else
            DM->SetContextVariable(space, fsargs::Str(P, 1), fsargs::Str(P, 2));
    } else if (N == u"LOADFILEFROMPACKDATA")
        DM->LoadFileFromPackData(fsargs::Str(P, 0), fsargs::Int64(P, 1), dbMainScriptsUnit::stream(P, 2), fsargs::Str(P, 3),
                                 P.Count() > 4 ? fsargs::Str(P, 4) : QStringLiteral("packdata"));
    else if (N == u"LOADFILEFROMPACKDATA1")
        DM->LoadFileFromPackData(fs::paramAs<TField>(P, 0), dbMainScriptsUnit::stream(P, 1), fsargs::Str(P, 2));
    else if (N == u"LOADXMLFROMPACKDATA" || N == u"LOADXMLFROMPACKDATA1") {
        // The last character of the name tells the two forms apart and with it the document's
        // position: in (field, xml) it is argument 1, in (table, id, xml) argument 2.
        const bool byField = N.endsWith(u'1');
        auto* xml = fs::paramOptional<TJclSimpleXML>(P, byField ? 1 : 2);
        // Checked before unpacking, so that no data is read from the database when there is
        // nowhere to put it.
        if (!xml)
            throw Exception(QStringLiteral("Не указан документ XML в ") + N);
        // Through the document's own loader, which keeps its element objects in step.
        QBuffer buffer;
        // Opened for writing, so that the unpacked file can go into it, and for reading, should
        // the unpacking look back at what it wrote.
        buffer.open(QIODevice::ReadWrite);
        // The field form has its mask at argument 2, the table form at argument 3. The table form
        // uses the field name "packdata" unless at least five arguments came, because the field
        // name is the fifth.
        if (byField)
            DM->LoadFileFromPackData(fs::paramAs<TField>(P, 0), buffer, fsargs::Str(P, 2));
        else
            DM->LoadFileFromPackData(fsargs::Str(P, 0), fsargs::Int64(P, 1), buffer, fsargs::Str(P, 3),
                                     P.Count() > 4 ? fsargs::Str(P, 4) : QStringLiteral("packdata"));
        // data() gives the whole content whatever the buffer's position is, so no rewind is needed
        // after the writing.
        xml->LoadFromBytes(buffer.data());
    } else if (N == u"CHECKINDEXSTATISTICS")
        DM->CheckIndexStatistics();
    else if (N == u"RECOMPILEALLPROCEDURES")
        DM->RecompileAllProcedures();
    else if (N == u"RECOMPILEALLTRIGGERS")
        DM->RecompileAllTriggers();
    else if (N == u"BACKUPDATABASE")
        return BackupDatabase(fsargs::Str(P, 0), fsargs::Bool(P, 1, true), fsargs::Str(P, 2));
    else if (N == u"RESTOREDATABASE")
        return RestoreDatabase(DM, fsargs::Str(P, 0), fsargs::Str(P, 1), fsargs::Bool(P, 2, true));
    else if (N == u"CONNECTTODB") {
        // The two flags come first, then user name, password, database and server, in the order of
        // the declaration. The closing false is fixed here and cannot be set by a script.
        const bool logged = LoginUserProgram(fsargs::Bool(P, 0), fsargs::Bool(P, 1), fsargs::Str(P, 2),
                                             fsargs::Str(P, 3), fsargs::Str(P, 4), fsargs::Str(P, 5), false);
        // DM reconnects only after a successful login; on a refusal Connect is not called and the
        // script gets false.
        if (logged)
            DM->Connect(true);
        return logged;
    } else if (N == u"CREATENOTIFY")
        DM->CreateNotify(fsargs::Int(P, 0), fsargs::Str(P, 1), fsargs::Str(P, 2), fsargs::Str(P, 3),
                         TNotifyLogTypes(fsargs::Int(P, 4)));
    else if (N == u"LOADREGISTRYFROMROSMINZDRAV")
        dbMainScriptsUnit::registers(QStringLiteral("LoadRegistryFromRosminzdrav"))
            .LoadRegistryFromRosminzdrav(fsargs::Bool(P, 0, true), fs::paramObject(P, 1));
    else if (N == u"IMPORTBADSERIES") {
        // The loader fills these counters by reference, and they start at 0 so that a counter it
        // leaves alone reads as 0.
        int added = 0, deleted = 0, errors = 0;
        // The counters are the script's arguments 3 to 5, so the optional progress object is
        // argument 6. If the import raises an exception, the lines below are not reached and the
        // script's arguments keep their old values.
        dbMainScriptsUnit::registers(QStringLiteral("ImportBadSeries"))
            .ImportBadSeries(fs::paramOptional<TClientDataSet>(P, 0), fsargs::Bool(P, 1), fsargs::Bool(P, 2), added,
                             deleted, errors, fs::paramOptional<IProgress>(P, 6));
        // Makes room for indexes 3 to 5 before they are written, and never shortens the list: 3
        // arguments grow to 6, while 7 stay 7 and keep the progress object.
        P.Resize(qMax(P.Count(), 6));
        // The results go back through the argument list, in the order added, deleted, errors, as
        // the function itself gives an empty value.
        P[3] = added;
        P[4] = deleted;
        P[5] = errors;
    } else if (N == u"LOADBADSERIESFILE")
        dbMainScriptsUnit::registers(QStringLiteral("LoadBadSeriesFile"))
            .LoadBadSeriesFile(fs::paramOptional<TClientDataSet>(P, 0), fs::paramObject(P, 1));
    else if (N == u"LOADBADSERIESFILEFROMFN")
        dbMainScriptsUnit::registers(QStringLiteral("LoadBadSeriesFileFromFN")).LoadBadSeriesFileFromFN(fs::paramOptional<TClientDataSet>(P, 0));
    else if (N == u"LOADBADSERIESFILEFROMMZ")
        dbMainScriptsUnit::registers(QStringLiteral("LoadBadSeriesFileFromMZ")).LoadBadSeriesFileFromMZ(fs::paramOptional<TClientDataSet>(P, 0));
    else if (N == u"LOADBADSERIESFILEFROMRZND")
        dbMainScriptsUnit::registers(QStringLiteral("LoadBadSeriesFileFromRZND"))
            .LoadBadSeriesFileFromRZND(fs::paramOptional<TClientDataSet>(P, 0), fsargs::Bool(P, 1), fsargs::Str(P, 2),
                                       dbMainScriptsUnit::date(P, 3), dbMainScriptsUnit::date(P, 4), fsargs::Str(P, 5), fsargs::Str(P, 6),
                                       fsargs::Str(P, 7), fsargs::Str(P, 8));
    else if (N == u"LOADBADSERIESFROMRZNDDIALOG")
        dbMainScriptsUnit::registers(QStringLiteral("LoadBadSeriesFromRZNDDialog")).LoadBadSeriesFromRZNDDialog();
    else if (N == u"LOADBADSERIESFROMRZNDDAYS")
        dbMainScriptsUnit::registers(QStringLiteral("LoadBadSeriesFromRZNDDays")).LoadBadSeriesFromRZNDDays(fsargs::Int(P, 0));
    else
        Found = false;
    // Shared end of the branches without a value and of an unknown name; Found tells the
    // dispatcher which of the two it was.
    return QVariant();
}

} // namespace DBMainScriptsUnit
