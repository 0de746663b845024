/*
 * Offers scripts a set of global routines over local tables and passes their calls on to the C++
 * functions that do the work. The constructor fills the script with the session variable, the
 * rounding constants and the declarations, all bound to one handler. When a script calls a
 * routine, CallMethod finds its branch by the upper-case name, and the helpers at the top turn the
 * arguments, taken by position, into C++ values. A declaration and its branch are tied only by
 * that name and by the parameter order, so both have to change together.
 */
#include "scripting/modules/FsFuncUnitBDE.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmVariants.h"
#include "dbkit/kmBDE.h"
#include "dbkit/kmDBDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsValue.h"

namespace fsFuncUnitBDE {
namespace {

const QString BDECategory = QStringLiteral("BDE /Kimbra");

// The result can be null. Branches with an optional object, such as the session of GetAliasPath or
// the dataset of BDEFlush, hand that null on to the routine; the others go through need().
template <class T> T* obj(const TfsMethodParams& p, int i) { return fs::paramOptional<T>(p, i); }
// A table or dataset the routine cannot do without.
template <class T> T* need(const TfsMethodParams& p, int i, const QString& function)
{
    // Stops the call before the routine runs, since the arguments are worked out first. Indexes
    // count from 0 but the message counts from 1: a missing dataset of TableCopyD, index 1, is
    // reported as parameter 2, after the upper-case name TABLECOPYD.
    T* found = obj<T>(p, i);
    if (!found)
        throw Exception(function + QStringLiteral(": не указана таблица или набор данных (параметр ")
                        + QString::number(i + 1) + u')');
    return found;
}
// A TMyWait argument seen through the IProgress interface. The declarations default it to nil, so
// a null goes to the routine without an error.
IProgress* progress(const TfsMethodParams& p, int i) { return fs::paramOptional<IProgress>(p, i); }

// A script array as the query's parameter values; anything else is no parameters unless required.
QVariantList params(const TfsMethodParams& p, int i, bool required)
{
    // The stored type is tested exactly, with no attempt to convert: a script that passes the
    // single value 5 instead of an array of one element has passed no list. A string list is
    // accepted too, and toList makes a variant of each string.
    const QVariant v = p.Value(i);
    if (v.metaType().id() == QMetaType::QVariantList || v.metaType().id() == QMetaType::QStringList)
        return v.toList();
    // Only BDEExecSQL asks for this. The query functions and BDEReadQuery pass false, so for them
    // a value that is not an array means a query without parameters.
    if (required)
        throw Exception(QStringLiteral("Параметры запроса должны быть массивом"));
    return {};
}

} // namespace
} // namespace fsFuncUnitBDE

// Variables and constants are added only under free names, so what the script already holds under
// such a name stays as it is. The methods are added without that check.
TcallmethodclassBDE::TcallmethodclassBDE(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // The default session is stored as a plain QObject pointer, the form in which the script holds
    // objects. The script gets the program's own session here, not a new one.
    if (!AScript->Find(QStringLiteral("Session")))
        AScript->AddVariable(QStringLiteral("Session"), QStringLiteral("TSession"),
                             QVariant::fromValue<QObject*>(TSession::Default()));
    // RoundSQLto's rounding modes, when no module before this one declared them.
    const std::pair<const char*, int> roundModes[] = {
        {"rpDown", rpDown}, {"rpNearest", rpNearest}, {"rpUp", rpUp}, {"rpTruncate", rpTruncate}, {"rpDefault", rpDefault}};
    // Each name is looked up by itself, so a script that already has rpUp alone still gets the
    // other four. The values are those of the C++ constants, which lets CallMethod pass
    // RoundSQLto's third argument on as a plain integer.
    for (const auto& [name, value] : roundModes)
        if (!AScript->Find(QString::fromLatin1(name)))
            AScript->AddConst(QString::fromLatin1(name), QStringLiteral("Integer"), value);
    // One event serves the whole table below, which is why CallMethod has to tell the routines
    // apart by name.
    const TfsCallMethodEvent call = Method(&TcallmethodclassBDE::CallMethod);
    // The default values stand only in these texts; CallMethod has none of its own. BDELockTable's
    // TimeOut of 20, for one, is written nowhere else in this code. Where two routines differ by a
    // final 1, as ChangeLevel and ChangeLevel1 do, the first takes a table object and the second
    // the table's name with its database.
    const struct { const char* decl; const char* description; } items[] = {
        {"procedure BDEDeletetable(ptable: string; pDatabaseName: string = ''; pSessionName :string = '')",
         "Удалить таблицу, если она существует"},
        {"function BDELockTable(Table: TTable; TimeOut: Integer = 20; ConfirmExit: Boolean=true): boolean",
         "Заблокировать таблицу"},
        {"procedure BDEUnlockTable(Table: TTable)", "Разблокировать таблицу"},
        {"procedure CheckUniqueSessionName(Session :TSession = nil; pPrivateDir :string = '')",
         "Дать сессии уникальное имя и личный каталог"},
        {"procedure SetTableLangDriver(table: TTable; DriverName: string)",
         "Установить драйвер языка таблицы (cyrr,db866ru0,DBWINUS0)"},
        {"procedure CheckDBFCP(TableName :string;CP :Byte; ChangeAllways :boolean=false)",
         "Проверить и установить кодовую страницу DBF (38 - 866 DOS Russian, 87 - 1251 Win Russian)"},
        {"function GetAliasPath(const AliasName :string; pSession :TSession = nil ) :string", "Получить путь алиаса"},
        {"function BDEBatchMoveToTMP(DATAset: TDBDataSet; p_tableName: string = ''; WaitPrompt: boolean = false): string",
         "Скопировать набор данных во временную таблицу"},
        {"function BDEBatchMoveToTMPSQL(pDATABASEName: string; pSQL: string; p_tableName: string = ''; pSessionName: "
         "string =  ''; WaitPrompt: boolean = false): string",
         "Скопировать результат запроса во временную таблицу"},
        {"procedure BDEExecSQL(const SQL :string; ParamValues :array of variant; const DatabaseName :string = ''; const "
         "SessionName :string = '')",
         "Выполнить запрос"},
        {"function BDEQueryValue(const SQL :string; ParamValues :array of variant; const DatabaseName :string = ''; "
         "const SessionName :string = '') :Variant",
         "Получить значение первого поля первой записи запроса"},
        {"function BDEQueryValues(const SQL :string; ParamValues :array of variant; const DatabaseName :string = ''; "
         "const SessionName :string = '') :Variant",
         "Получить значения полей первой записи запроса"},
        {"function BDEQueryValuesRows(const SQL :string; ParamValues :array of variant; const DatabaseName :string = "
         "''; const SessionName :string = '') :Variant",
         "Получить значения первого поля всех записей запроса"},
        {"function BDEQueryValues2D(const SQL :string; ParamValues :array of variant; const DatabaseName :string = ''; "
         "const SessionName :string = '') :Variant",
         "Получить все значения запроса двумерным массивом"},
        {"procedure BDEReadQuery(Destination :TClientDataset; const SQL :string; ParamValues :array of variant; const "
         "DatabaseName :String = ''; const SessionName :string = '')",
         "Прочитать запрос в клиентский набор данных"},
        {"procedure BDERefresh", "Обновить открытые таблицы"},
        {"procedure BDEFlush(DataSet: TDataSet = nil)", "Записать изменения таблиц на диск"},
        {"procedure BDECheckPrimaryIndex(Table: TTable; Fields: string; WF: TMyWait = nil)",
         "Проверить первичный индекс таблицы"},
        {"procedure BDECheckPrimaryIndex1(const TableName, DatabaseName : string; Fields: string; WF: TMyWait = nil)",
         "Проверить первичный индекс таблицы"},
        {"procedure BDECheckIndex(Table: TTable; Fields: string; wf: tmywait = nil; CheckInsensitive: Boolean = "
         "False;CheckUnique: Boolean = False; CheckDescending :Boolean = False; FIndexName :string = '')",
         "Проверить индекс таблицы"},
        {"procedure BDEPackTable(Table: TTable)", "Упаковать таблицу"},
        {"procedure BDEReindexTable(Table: TTable)", "Перестроить индексы таблицы"},
        {"procedure ChangeLevel(Table: TTAble; newlevel: integer)", "Сменить уровень таблицы"},
        {"procedure ChangeLevel1(ptable: string; NewLevel: integer; pDatabaseName: string = ''; pSessionName :string = "
         "'')",
         "Сменить уровень таблицы"},
        {"procedure TableCopyD(ResultName: string; DataSet: TDataSet; p0asNULL: boolean = False; IDFieldName: string = "
         "''; UseProgress :Boolean = true; BCDAsFloat: Boolean = False)",
         "Скопировать набор данных в таблицу"},
        {"procedure TableCopy(ResultName, Source: string; p0asNULL: boolean = False; IDFieldName: string = ''; "
         "UseProgress :Boolean = true; BCDAsFloat: Boolean = False)",
         "Скопировать таблицу"},
        {"function RoundSQLto(Value: string; n: integer = 0; RoundTo: integer = rpDEFAULT "
         "{rpDown,rpNearest,rpUp,rpTruncate,rpDefault}): string",
         "Выражение SQL с округлением"},
    };
    // The descriptions are Cyrillic literals, so they are decoded as UTF-8; read as Latin-1 they
    // would come out garbled.
    for (const auto& item : items)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, fsFuncUnitBDE::BDECategory, QString::fromUtf8(item.description));
}

// Runs one routine and returns its value. The instance is ignored, because the routines are
// global. Exceptions from need(), params() or the routine itself are not caught here and reach the
// caller.
QVariant TcallmethodclassBDE::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                         TfsMethodParams& Params)
{
    // Set first so that a branch which calls a procedure need not assign anything.
    QVariant result = VarNull();
    // A class type means a call on some class's member. This module declares no classes, so such a
    // call ends here even when the member's name equals one of the routines below.
    if (ClassType)
        return result;
    const TfsMethodParams& P = Params;
    const QString& N = MethodName;
    // The comparison is case-sensitive, so a new routine needs its name here in capitals, whatever
    // the case in its declaration. Three branches do more than pass arguments on. CheckDBFCP's
    // code page is cut to one byte: 38 stays 38, while 294 also becomes 38 (294 - 256).
    // SetTableLangDriver's driver name goes through the ANSI conversion and back. BDEReadQuery
    // takes its dataset first, so its SQL and parameter array sit at 1 and 2, not at 0 and 1 as in
    // the other queries.
    if (N == u"BDEDELETETABLE")
        BDEDeletetable(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramStr(P, 2));
    else if (N == u"BDELOCKTABLE")
        result = BDELockTable(fsFuncUnitBDE::need<TTable>(P, 0, N), fs::paramInt(P, 1), fs::paramBool(P, 2));
    else if (N == u"BDEUNLOCKTABLE")
        BDEUnlockTable(fsFuncUnitBDE::need<TTable>(P, 0, N));
    else if (N == u"CHECKUNIQUESESSIONNAME")
        CheckUniqueSessionName(fsFuncUnitBDE::obj<TSession>(P, 0), fs::paramStr(P, 1));
    else if (N == u"SETTABLELANGDRIVER")
        SetTableLangDriver(fsFuncUnitBDE::need<TTable>(P, 0, N), AnsiToString(StringToAnsi(fs::paramStr(P, 1))));
    else if (N == u"CHECKDBFCP")
        CheckDBFCP(fs::paramStr(P, 0), quint8(fs::paramInt(P, 1)), fs::paramBool(P, 2));
    else if (N == u"GETALIASPATH")
        result = GetAliasPath(fs::paramStr(P, 0), fsFuncUnitBDE::obj<TSession>(P, 1));
    else if (N == u"BDEBATCHMOVETOTMP")
        result = BDEBatchMoveToTMP(fsFuncUnitBDE::need<TDataSet>(P, 0, N), fs::paramStr(P, 1), fs::paramBool(P, 2));
    else if (N == u"BDEBATCHMOVETOTMPSQL")
        result = BDEBatchMoveToTMPSQL(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramStr(P, 2), fs::paramStr(P, 3), fs::paramBool(P, 4));
    else if (N == u"BDEEXECSQL")
        BDEExecSQL(fs::paramStr(P, 0), fsFuncUnitBDE::params(P, 1, true), fs::paramStr(P, 2), fs::paramStr(P, 3));
    else if (N == u"BDEQUERYVALUE")
        result = BDEQueryValue(fs::paramStr(P, 0), fsFuncUnitBDE::params(P, 1, false), fs::paramStr(P, 2), fs::paramStr(P, 3));
    else if (N == u"BDEQUERYVALUES")
        result = BDEQueryValues(fs::paramStr(P, 0), fsFuncUnitBDE::params(P, 1, false), fs::paramStr(P, 2), fs::paramStr(P, 3));
    else if (N == u"BDEQUERYVALUESROWS")
        result = BDEQueryValuesRows(fs::paramStr(P, 0), fsFuncUnitBDE::params(P, 1, false), fs::paramStr(P, 2), fs::paramStr(P, 3));
    else if (N == u"BDEQUERYVALUES2D")
        result = BDEQueryValues2D(fs::paramStr(P, 0), fsFuncUnitBDE::params(P, 1, false), fs::paramStr(P, 2), fs::paramStr(P, 3));
    else if (N == u"BDEREADQUERY")
        BDEReadQuery(fsFuncUnitBDE::need<TClientDataSet>(P, 0, N), fs::paramStr(P, 1), fsFuncUnitBDE::params(P, 2, false), AsString(P.Value(3)),
                     AsString(P.Value(4)));
    else if (N == u"BDEREFRESH")
        BDERefresh();
    else if (N == u"BDEFLUSH")
        BDEFlush(fsFuncUnitBDE::obj<TDataSet>(P, 0));
    else if (N == u"BDECHECKPRIMARYINDEX")
        BDECheckPrimaryIndex(fsFuncUnitBDE::need<TTable>(P, 0, N), fs::paramStr(P, 1), fsFuncUnitBDE::progress(P, 2));
    else if (N == u"BDECHECKPRIMARYINDEX1")
        BDECheckPrimaryIndex1(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramStr(P, 2), fsFuncUnitBDE::progress(P, 3));
    else if (N == u"BDECHECKINDEX")
        BDECheckIndex(fsFuncUnitBDE::need<TTable>(P, 0, N), fs::paramStr(P, 1), fsFuncUnitBDE::progress(P, 2), fs::paramBool(P, 3), fs::paramBool(P, 4),
                      fs::paramBool(P, 5), fs::paramStr(P, 6));
    else if (N == u"BDEPACKTABLE")
        BDEPackTable(fsFuncUnitBDE::need<TTable>(P, 0, N));
    else if (N == u"BDEREINDEXTABLE")
        BDEReindexTable(fsFuncUnitBDE::need<TTable>(P, 0, N));
    else if (N == u"CHANGELEVEL")
        ChangeLevel(fsFuncUnitBDE::need<TTable>(P, 0, N), fs::paramInt(P, 1));
    else if (N == u"CHANGELEVEL1")
        ChangeLevel1(fs::paramStr(P, 0), fs::paramInt(P, 1), fs::paramStr(P, 2), fs::paramStr(P, 3));
    else if (N == u"TABLECOPYD")
        TableCopyD(fs::paramStr(P, 0), fsFuncUnitBDE::need<TDataSet>(P, 1, N), fs::paramBool(P, 2), fs::paramStr(P, 3), fs::paramBool(P, 4), fs::paramBool(P, 5));
    else if (N == u"TABLECOPY")
        TableCopy(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramBool(P, 2), fs::paramStr(P, 3), fs::paramBool(P, 4), fs::paramBool(P, 5));
    else if (N == u"ROUNDSQLTO")
        result = RoundSQLto(fs::paramStr(P, 0), fs::paramInt(P, 1), fs::paramInt(P, 2));
    return result;
}
