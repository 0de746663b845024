/*
 * Gives scripts routines that read files into datasets, copy between datasets and save them as
 * Excel, text, DBF or arrays. The constructor declares the enums and the routines, bound to one
 * handler; CallMethod then picks a branch by the upper-case name and converts the arguments by
 * position. The ReadTable family does not call its reader directly: the program installs one
 * through SetScriptTableReader, it is kept in a single static object, and those calls fail with an
 * exception until it is there. Var parameters are written back into the argument list after the
 * call.
 */
#include "scripting/modules/FsFuncUnitDB.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmVariants.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBDbf.h"
#include "dbkit/kmDBExport.h"
#include "dbkit/kmDBImport.h"
#include "dbkit/kmUtilsDataSet.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "platform/script/fsValue.h"
#include "platform/tables/Table.h"

#include <memory>

namespace fsFuncUnitDB {
namespace {

const QString DBCategory = QStringLiteral("DB /Kimbra");

// The one reader shared by all scripts. A static inside a function is built on first use, so
// SetScriptTableReader works even when it is called while other static objects are still being set
// up.
TScriptTableReader& tableReader()
{
    static TScriptTableReader reader;
    return reader;
}

// The result can be null; the branches use it through need(), which turns that null into an
// exception.
template <class T> T* obj(const TfsMethodParams& p, int i) { return fs::paramOptional<T>(p, i); }
// Gives a pointer to the script's own list, not a copy, and const so that the routines cannot
// change it. It can be null: the savers declare Fields with a nil default and receive the null as
// it is, while ReadTXTList refuses it.
const TStrings* strings(const TfsMethodParams& p, int i) { return fs::paramOptional<TStringList>(p, i); }
// A dataset the routine cannot do without.
template <class T> T* need(const TfsMethodParams& p, int i, const QString& function)
{
    // The message counts parameters from 1, the index from 0. When ReadDataSet is called without
    // its source, index 1, the text starts with READDATASET and names parameter 2.
    T* found = obj<T>(p, i);
    if (!found)
        throw Exception(function + QStringLiteral(": не указан набор данных (параметр ") + QString::number(i + 1)
                        + u')');
    return found;
}
// The wait form of the savers and of ReadXLS, seen as IProgress. It is nil by default in their
// declarations, and the null is passed on.
IProgress* progress(const TfsMethodParams& p, int i) { return fs::paramOptional<IProgress>(p, i); }

// Returns the shared reader once the function the caller is about to use is known to be set. Pass
// true for ReadTable, which works with a window, and false for ReadTableFromParams, which works
// without one.
const TScriptTableReader& installedReader(bool window)
{
    const TScriptTableReader& reader = tableReader();
    // Only the function in question is tested, so a reader with just one of the two set still
    // serves the calls that need that one.
    if (window ? !reader.ReadTable : !reader.ReadTableFromParams)
        throw Exception(QStringLiteral("Чтение таблиц недоступно: не подключен модуль приема накладных"));
    return reader;
}

} // namespace
} // namespace fsFuncUnitDB

// Replaces the stored reader as a whole: a function left unset in the new one is unset afterwards,
// even if the old one had it. The reader is looked up at each call, so scripts created earlier use
// the new one from their next call on.
void SetScriptTableReader(const TScriptTableReader& Reader) { fsFuncUnitDB::tableReader() = Reader; }

// The enums are added before the methods because the declarations use them as parameter types and
// take defaults such as ctNone and xfcDefault from them.
TcallmethodclassDB::TcallmethodclassDB(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // ReadTXT's conversions, when no module before this one declared them.
    if (!AScript->Find(QStringLiteral("ConversionTypes")))
        AScript->AddEnum(QStringLiteral("ConversionTypes"),
                         QStringLiteral("ctAnsi2OEM, ctNone, ctOem2ANSI, ctAnsi2Koi8, ctKoi82Ansi, ctAnsi2UTF8, ctUTF82Ansi, "
                                        "ctUTF82String, ctString2UTF8"));
    // CallMethod casts the script's number straight to the C++ enum, here and for ConversionTypes
    // above, so the names have to stand in the order of the C++ values. A name put in the middle
    // of one list only would shift the meaning of those after it.
    if (!AScript->Find(QStringLiteral("TXLSFormatCells")))
        AScript->AddEnum(QStringLiteral("TXLSFormatCells"), QStringLiteral("xfcDefault,xfcNoFormat,xfcFormat"));
    const TfsCallMethodEvent call = Method(&TcallmethodclassDB::CallMethod);
    // Joins the pieces of the three long declarations below into one text of several lines.
    const QString crlf = QStringLiteral("\r\n");
    // Two parameters bear the name FieldNames: the boolean at index 3 and the string at index 12.
    // CallMethod reads by position, so the shared name does not matter to it, but a parameter
    // inserted before the last one moves the indexes in the READTXT branch. The default delimiter
    // #09 is the tab.
    const QStringList readTxt = {
        QStringLiteral("function ReadTXT(const Destination :TDataset;"), QStringLiteral("const SourceFileName: string;"),
        QStringLiteral("const Delimiter: string = #09; const FieldNames: boolean = True;"),
        QStringLiteral("const MissStrings: string = '';"), QStringLiteral("const Conversion: ConversionTypes = ctNone;"),
        QStringLiteral("const NullF: Boolean = false;"), QStringLiteral("const NullFNum: Integer = 1;"),
        QStringLiteral("const NoCSVAlgoritm: boolean = false;"), QStringLiteral("const MissRows: integer = 0;"),
        QStringLiteral("const MissRowsToString :string = '';"), QStringLiteral("const StopField :string = '';"),
        QStringLiteral("const FieldNames: string = ''): boolean")};
    // The same list as for ReadTXT except for index 1, which is a list of lines in place of a file
    // name. The indexes from 2 to 12 therefore mean the same in both branches.
    const QStringList readTxtList = {
        QStringLiteral("function ReadTXTList(const Destination :TDataset;"), QStringLiteral("const SourceData: TStrings;"),
        QStringLiteral("const Delimiter: string = #09;"), QStringLiteral("const FieldNames: boolean = True;"),
        QStringLiteral("const MissStrings: string = '';"), QStringLiteral("const Conversion: ConversionTypes = ctNone;"),
        QStringLiteral("const NullF: Boolean = false;"), QStringLiteral("const NullFNum: Integer = 1;"),
        QStringLiteral("const NoCSVAlgoritm: boolean = false;"), QStringLiteral("const MissRows: integer = 0;"),
        QStringLiteral("const MissRowsToString :string = '';"), QStringLiteral("const StopField :string = '';"),
        QStringLiteral("const FieldNames: string = ''): boolean")};
    // Fourteen parameters, indexes 0 to 13. The order differs from ReadTXT: the skipped rows are
    // at 4, the stop field at 7, and the field names come last, after the sheet name.
    const QStringList readXls = {
        QStringLiteral("function ReadXLS(const Destination :TDataset;"), QStringLiteral("const SourceFileName: string;"),
        QStringLiteral("UseOLE :Boolean = false;"), QStringLiteral("UseFirstRowAsFieldNames :Boolean = true;"),
        QStringLiteral("MissRows :integer = 0;"), QStringLiteral("UseOLDMethodForOLE :boolean = false;"),
        QStringLiteral("const MissRowsToString :string = '';"), QStringLiteral("const StopField :string = '';"),
        QStringLiteral("ShowWait :boolean = true;"), QStringLiteral("WaitForm :TmyWait = nil;"),
        QStringLiteral("CanStop :boolean = false;"), QStringLiteral("UseFormatCells :TXLSFormatCells = xfcDefault;"),
        QStringLiteral("SheetName :string = '';"), QStringLiteral("const FieldNames: string = ''): boolean")};
    // The declarations are QString because three of them are joined at run time. Defaults stand
    // only here and differ between related routines: p0AsNull is false when saving to a text file
    // and true when saving to a string. The savers ending in 1 take Fields as one string instead
    // of a list, and ReadTable1 takes the variant's name as a var parameter.
    const struct { QString decl; const char* description; } items[] = {
        {QStringLiteral("function ReadTable(pCDS :TClientDataset; const pFileName: string = ''; const pIDFieldName: string "
                        "= ''; const pDopFieldName :string = '';const SessionVarName :string=''; const StoredVariantName "
                        ":string = ''): boolean"),
         "Прочитать таблицу из файла"},
        {QStringLiteral("function ReadTable1(pCDS :TClientDataset; const pFileName: string; const pIDFieldName: string; "
                        "const pDopFieldName :string;const SessionVarName :string; var StoredVariantName :string): "
                        "boolean"),
         "Прочитать таблицу из файла"},
        {QStringLiteral("function ReadTableFromParams(pCDS :TclientDataset; pFilename :string; StoredVariantName :string; "
                        "pIDFieldName :string = ''; pDopFieldName :string = ''; pDriver :integer = 0; pDecode :integer = "
                        "0; pDecodeDBF : integer = 0; pNoHeader :boolean = false; pMissRows :integer = 0; "
                        "pMissRowsToString :string = ''; pCheckTab :boolean = false; pDelimiter :string = '';  "
                        "pNoCSVAlgoritm :boolean = false; pNullF :boolean = false; pNullFNum :integer = 0; pNoString "
                        ":string = ''; pStopField :string = ''; UseFormatCells :TXLSFormatCells = xfcDefault) :boolean"),
         "Прочитать таблицу из файла без диалога (если указан вариант, параметры берутся из него)"},
        {QStringLiteral("function CopyTab2Tab(pSource: TDataSet; pDestination: TComponent;Mappings :TStrings; ClearBefore "
                        ":Boolean;  var StoredVariant :string): boolean"),
         "Скопировать таблицу в таблицу"},
        {QStringLiteral("procedure SaveDatasetToExcel(FileName: string; Dataset: TDataSet; Fields :TStrings = nil; WF: "
                        "TMyWait = nil; ShowResult :boolean = false; p0asNULL :boolean = False; UseOle :Boolean = false; "
                        "UseOldNativeMethod :boolean = false)"),
         "Сохранить набор данных в Excel"},
        {QStringLiteral("procedure SaveDatasetToExcel1(FileName: string; Dataset: TDataSet; Fields :string; WF: TMyWait = "
                        "nil; ShowResult :boolean = false; p0asNULL :boolean = False; UseOle :Boolean = false; "
                        "UseOldNativeMethod :boolean = false)"),
         "Сохранить набор данных в Excel"},
        {QStringLiteral("procedure SaveDatasetToTxt(FileName: string; Dataset: TDataSet; Fields :TStrings = nil; "
                        "p0AsNull: Boolean = false; Delimiter :string=''; ShowDialog :Boolean = False; WF :TMyWait = nil)"),
         "Сохранить набор данных в текстовый файл"},
        {QStringLiteral("procedure SaveDatasetToTxt1(FileName: string; Dataset: TDataSet; Fields :string; p0AsNull: "
                        "Boolean = false; Delimiter :string=''; ShowDialog :Boolean = False; WF :TMyWait = nil)"),
         "Сохранить набор данных в текстовый файл"},
        {QStringLiteral("function SaveDatasetToString(Dataset: TDataSet; Fields :TStrings = nil; p0AsNull: Boolean = "
                        "true; Delimiter :string=''; ShowDialog :Boolean = False; WF :TMyWait = nil) :string"),
         "Сохранить набор данных в строку"},
        {QStringLiteral("function SaveDatasetToString1(Dataset: TDataSet; Fields :string; p0AsNull: Boolean = true; "
                        "Delimiter :string=''; ShowDialog :Boolean = False; WF :TMyWait = nil) :string"),
         "Сохранить набор данных в строку"},
        {QStringLiteral("function ReadDataSetToArray(SourceDataset :TDataSet;ColumnsFirst :Boolean=true;  const Fields "
                        ":string = '') :Variant"),
         "Прочитать набор данных в массив"},
        {QStringLiteral("procedure ReadDataSet(DestinationCDS :TClientDataSet; SourceDataSet :TDataSet; UseGetRecords "
                        ":boolean = false)"),
         "Прочитать набор данных в клиентский набор данных"},
        {QStringLiteral("procedure TableAppend(ResultTable: Tdataset; Source: TDataSet; p0asNULL: boolean = False; "
                        "Fields: string=''; UseProgress :Boolean =false; KeyFields: string='')"),
         "Добавить записи набора данных в таблицу"},
        {readTxt.join(crlf), "Прочитать текстовый файл в набор данных"},
        {readTxtList.join(crlf), "Прочитать список строк в набор данных"},
        {readXls.join(crlf), "Прочитать лист Excel в набор данных"},
        {QStringLiteral("procedure ReadDataSetToDBF(DestinationDBF :TDBF; SourceDataSet :TDataSet; ClearFields :boolean = "
                        "true)"),
         "Прочитать набор данных в таблицу DBF"},
        {QStringLiteral("function DeleteDBF(DBF :TDBF) :boolean"), "Удалить таблицу DBF"},
    };
    // The Cyrillic descriptions are narrow literals and have to be decoded as UTF-8; the
    // declarations are QString already.
    for (const auto& item : items)
        AScript->AddMethod(item.decl, call, fsFuncUnitDB::DBCategory, QString::fromUtf8(item.description));
}

// Runs one routine; the instance is not used, and exceptions go through to the caller. Unlike a
// plain pass-through, some branches change Params, because the script's var parameters get their
// new values that way. ReadDataSet, ReadDataSetToDBF and DeleteDBF, like the others, check their
// datasets with need() before the routine starts.
QVariant TcallmethodclassDB::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                        TfsMethodParams& Params)
{
    // Null stands for "no value" and is what procedures such as TableAppend and the Excel and text
    // file savers leave in place.
    QVariant result = VarNull();
    // Only global routines are declared here, so a call that comes with a class is not for this
    // module, whatever the name.
    if (ClassType)
        return result;
    // A read-only name for the same list, not a copy. Writing back a var parameter has to go
    // through Params.
    const TfsMethodParams& P = Params;
    const QString& N = MethodName;
    // Names are compared case-sensitively and in capitals. A routine added to the constructor's
    // table needs a branch here too, or calling it just gives Null.
    if (N == u"READTABLE") {
        QString variant; // the window starts with no reading variant
        // Whatever the window leaves in the variant is dropped here, since ReadTable declares that
        // parameter without var. A script that wants it back calls ReadTable1.
        result = fsFuncUnitDB::installedReader(true).ReadTable(fsFuncUnitDB::need<TClientDataSet>(P, 0, N), fs::paramStr(P, 1), fs::paramStr(P, 2), fs::paramStr(P, 3),
                                                 fs::paramStr(P, 4), variant);
    } else if (N == u"READTABLE1") {
        // The script's value goes in as the starting variant, where ReadTable starts from an empty
        // one.
        QString variant = fs::paramStr(P, 5);
        result = fsFuncUnitDB::installedReader(true).ReadTable(fsFuncUnitDB::need<TClientDataSet>(P, 0, N), fs::paramStr(P, 1), fs::paramStr(P, 2), fs::paramStr(P, 3),
                                                 fs::paramStr(P, 4), variant);
        // Done after the call, so the script sees the variant the window left. If the reader
        // throws, this line is not reached and the script's variable keeps its old value.
        Params[5] = variant;
    } else if (N == u"READTABLEFROMPARAMS") {
        // Gathers the eighteen arguments after the dataset. The fields are filled in the order of
        // the declaration, index 1 to 18, so a parameter added in the middle shifts all the
        // numbers below it.
        TReadTableOptions o;
        o.FileName = fs::paramStr(P, 1);
        o.StoredVariantName = fs::paramStr(P, 2);
        o.IDFieldName = fs::paramStr(P, 3);
        o.DopFieldName = fs::paramStr(P, 4);
        // Driver and the two decode settings are handed over as the plain integers the script
        // gave, with no range check here.
        o.Driver = fs::paramInt(P, 5);
        o.Decode = fs::paramInt(P, 6);
        o.DecodeDBF = fs::paramInt(P, 7);
        o.NoHeader = fs::paramBool(P, 8);
        o.MissRows = fs::paramInt(P, 9);
        o.MissRowsToString = fs::paramStr(P, 10);
        o.CheckTab = fs::paramBool(P, 11);
        o.Delimiter = fs::paramStr(P, 12);
        o.NoCSVAlgoritm = fs::paramBool(P, 13);
        o.NullF = fs::paramBool(P, 14);
        o.NullFNum = fs::paramInt(P, 15);
        o.NoString = fs::paramStr(P, 16);
        o.StopField = fs::paramStr(P, 17);
        // Stays an integer in the options, while the READXLS branch casts the same kind of
        // argument to TXLSFormatCells.
        o.UseFormatCells = fs::paramInt(P, 18);
        // The options go to the reader in full even when a stored variant is named; choosing
        // between the two is left to the reader.
        result = fsFuncUnitDB::installedReader(false).ReadTableFromParams(fsFuncUnitDB::need<TClientDataSet>(P, 0, N), o);
    } else if (N == u"COPYTAB2TAB") {
        // A var parameter, treated as in ReadTable1: read before the call, written back after it.
        QString variant = fs::paramStr(P, 4);
        // The source has to be a dataset, but the destination is taken as any object, since it is
        // declared as TComponent. The mappings may be null.
        result = CopyTab2Tab(fsFuncUnitDB::need<TDataSet>(P, 0, N), fs::paramObject(P, 1), fsFuncUnitDB::strings(P, 2), fs::paramBool(P, 3), variant);
        Params[4] = variant;
    } else if (N == u"SAVEDATASETTOEXCEL")
        SaveDatasetToExcel(fs::paramStr(P, 0), fsFuncUnitDB::need<TDataSet>(P, 1, N), fsFuncUnitDB::strings(P, 2), fsFuncUnitDB::progress(P, 3), fs::paramBool(P, 4),
                           fs::paramBool(P, 5), fs::paramBool(P, 6), fs::paramBool(P, 7));
    else if (N == u"SAVEDATASETTOEXCEL1")
        SaveDatasetToExcel1(fs::paramStr(P, 0), fsFuncUnitDB::need<TDataSet>(P, 1, N), fs::paramStr(P, 2), fsFuncUnitDB::progress(P, 3), fs::paramBool(P, 4),
                            fs::paramBool(P, 5), fs::paramBool(P, 6), fs::paramBool(P, 7));
    else if (N == u"SAVEDATASETTOTXT")
        SaveDatasetToTxt(fs::paramStr(P, 0), fsFuncUnitDB::need<TDataSet>(P, 1, N), fsFuncUnitDB::strings(P, 2), fs::paramBool(P, 3), fs::paramStr(P, 4), fs::paramBool(P, 5),
                         fsFuncUnitDB::progress(P, 6));
    else if (N == u"SAVEDATASETTOTXT1")
        SaveDatasetToTxt1(fs::paramStr(P, 0), fsFuncUnitDB::need<TDataSet>(P, 1, N), fs::paramStr(P, 2), fs::paramBool(P, 3), fs::paramStr(P, 4), fs::paramBool(P, 5),
                          fsFuncUnitDB::progress(P, 6));
    else if (N == u"SAVEDATASETTOSTRING")
        result = SaveDatasetToString(fsFuncUnitDB::need<TDataSet>(P, 0, N), fsFuncUnitDB::strings(P, 1), fs::paramBool(P, 2), fs::paramStr(P, 3), fs::paramBool(P, 4),
                                     fsFuncUnitDB::progress(P, 5));
    else if (N == u"SAVEDATASETTOSTRING1") {
        // The Excel and text file savers have their own functions for fields given as a string.
        // For this one the string is turned into a list here and the list version is called.
        const QString fields = fs::paramStr(P, 1);
        // Lives on the stack until the end of the branch, so the pointer passed below stays valid
        // for the whole call.
        TStringList list;
        if (!fields.isEmpty())
            StringToList(fields, list, QStringLiteral(";,"));
        // An empty string becomes a null pointer, not an empty list. That is the same argument
        // SaveDatasetToString gets from its nil default, so both routines behave alike when no
        // fields are named.
        result = SaveDatasetToString(fsFuncUnitDB::need<TDataSet>(P, 0, N), fields.isEmpty() ? nullptr : &list, fs::paramBool(P, 2),
                                     fs::paramStr(P, 3), fs::paramBool(P, 4), fsFuncUnitDB::progress(P, 5));
    } else if (N == u"READDATASETTOARRAY") {
        result = ReadDataSetToArray(fsFuncUnitDB::need<TDataSet>(P, 0, N), fs::paramBool(P, 1), fs::paramStr(P, 2));
        // An invalid variant is turned into Null, so the script gets the same "no value" as from
        // the rest of the module.
        if (!result.isValid())
            result = VarNull();
    } else if (N == u"READDATASET")
        ReadDataSet(fsFuncUnitDB::need<TClientDataSet>(P, 0, N), fsFuncUnitDB::need<TDataSet>(P, 1, N), {}, {}, {}, {}, AsBoolean(P.Value(2), false));
    else if (N == u"TABLEAPPEND") {
        // UseProgress decides whether there is a window at all. The pointer owns it, so it is
        // destroyed when the branch ends, also when a missing dataset or TableAppend itself
        // throws.
        const std::unique_ptr<IWaitWindow> wait = fs::paramBool(P, 4) ? CreateWaitWindow() : nullptr;
        // Without progress wait.get() is null. Index 4 was used up by the flag above, so the key
        // fields come from 5.
        TableAppend(fsFuncUnitDB::need<TDataSet>(P, 0, N), fsFuncUnitDB::need<TDataSet>(P, 1, N), fs::paramBool(P, 2), fs::paramStr(P, 3), wait.get(), fs::paramStr(P, 5));
    }
    else if (N == u"READTXT")
        result = ReadTXT(fsFuncUnitDB::need<TDataSet>(P, 0, N), fs::paramStr(P, 1), fs::paramStr(P, 2), fs::paramBool(P, 3), fs::paramStr(P, 4),
                         ConversionTypes(fs::paramInt(P, 5)), fs::paramBool(P, 6), fs::paramInt(P, 7), fs::paramBool(P, 8), fs::paramInt(P, 9),
                         fs::paramStr(P, 10), fs::paramStr(P, 11), fs::paramStr(P, 12));
    else if (N == u"READTXTLIST") {
        // Checked before the dataset, so when both are missing the script hears about the list.
        // The check is needed because the list is passed by reference and a null cannot be
        // dereferenced.
        const TStrings* lines = fsFuncUnitDB::strings(P, 1);
        if (!lines)
            throw Exception(QStringLiteral("ReadTXTList: не указан список строк"));
        result = ReadTXTList(fsFuncUnitDB::need<TDataSet>(P, 0, N), *lines, fs::paramStr(P, 2), fs::paramBool(P, 3), fs::paramStr(P, 4),
                             ConversionTypes(fs::paramInt(P, 5)), fs::paramBool(P, 6), fs::paramInt(P, 7), fs::paramBool(P, 8), fs::paramInt(P, 9),
                             fs::paramStr(P, 10), fs::paramStr(P, 11), fs::paramStr(P, 12));
    } else if (N == u"READXLS")
        result = ReadXLS(fsFuncUnitDB::need<TDataSet>(P, 0, N), fs::paramStr(P, 1), fs::paramBool(P, 2), fs::paramBool(P, 3), fs::paramInt(P, 4), fs::paramBool(P, 5),
                         fs::paramStr(P, 6), fs::paramStr(P, 7), fs::paramBool(P, 8), fsFuncUnitDB::progress(P, 9), fs::paramBool(P, 10),
                         TXLSFormatCells(fs::paramInt(P, 11)), fs::paramStr(P, 12), fs::paramStr(P, 13));
    else if (N == u"READDATASETTODBF")
        ReadDataSetToDBF(fsFuncUnitDB::need<TDbf>(P, 0, N), fsFuncUnitDB::need<TDataSet>(P, 1, N), AsBoolean(P.Value(2), false));
    else if (N == u"DELETEDBF")
        result = DeleteDBF(fsFuncUnitDB::need<TDbf>(P, 0, N));
    return result;
}
