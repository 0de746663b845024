// The objects module's client dataset, edits, data grid, Active Scripting host and console process.
#include "scripting/modules/FsFuncUnitEdits.h"
#include "scripting/modules/FsFuncUnitObjects.h"
#include "scripting/modules/FsFuncUnitProcess.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "core/kmStringUtilsCodePage.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsDB.h"
#include "platform/script/fsGraphics.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"
#include "platform/script/fsStringList.h"
#include "services/ActiveScriptUnit.h"

using namespace fs;

namespace {

// A script array ("array of const") as a list of values; a single value counts as one element.
QVariantList constArray(const QVariant& v)
{
    // Key values reach the dataset as a list. FindKey with the single value 5 searches for [5],
    // while an array [5, 7] passes through as it is. A clear value gives an empty list, not a list
    // holding one empty value.
    if (v.metaType().id() == QMetaType::QVariantList)
        return v.toList();
    return VarIsClear(v) ? QVariantList() : QVariantList{v};
}

// Turns what a script assigned to Data into packet bytes. A byte array goes through untouched,
// which a binary packet needs; anything else is taken as text and encoded to ANSI bytes.
QByteArray packetOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return StringToAnsi(AsString(v));
}

// Null for the procedures and for names it does not know.
QVariant clientDataSetCall(TClientDataSet& ds, const QString& name, TfsMethodParams& p)
{
    // The key buffer holds what a script builds up over several calls: one set of values for the
    // key and one for each end of the range, with Entering telling which of them is being filled.
    // It is fetched anew on each call and is not kept here.
    TfsKeyBuffer* keys = fsKeyBuffer(&ds, true);
    // Starts filling one of the buffers. CheckBrowseMode comes first, so if it raises, the mode
    // and the values stay as they were. The mode is set before Current() is asked for, because
    // Current() takes no argument and has only the mode to go by. The Set calls pass clear = true
    // and start from nothing; the Edit calls pass false and go on from the values already entered.
    auto enter = [&](TfsKeyBuffer::TMode mode, bool clear) {
        ds.CheckBrowseMode();
        keys->Entering = mode;
        if (clear)
            keys->Current()->clear();
    };
    // The mask 0x3F keeps the six low bits, one for each member of the script's TIndexOptions set.
    // A value of 0x45 becomes 0x05, which is ixPrimary with ixDescending. A seventh option would
    // need a wider mask as well as a new name in the set.
    if (name == u"ADDINDEX")
        ds.AddIndex(AsString(p.Value(0)), AsString(p.Value(1)), TIndexOptions::fromInt(AsInteger(p.Value(2)) & 0x3F),
                    AsString(p.Value(3)), AsString(p.Value(4)));
    else if (name == u"APPLYRANGE") {
        // Entering ends before the values are used, so field assignments that follow are no longer
        // meant for the key buffer. Both ends are then taken from what SetRangeStart, SetRangeEnd
        // or their Edit forms collected.
        keys->Entering = TfsKeyBuffer::kmNone;
        ds.SetRange(keys->Values(keys->RangeStart, ds), keys->Values(keys->RangeEnd, ds));
    } else if (name == u"CANCELRANGE") {
        // Only the entering mode is reset here. The start and end values in the buffer are not
        // cleared by this branch, so a later EditRangeStart continues from them, while
        // SetRangeStart begins empty.
        keys->Entering = TfsKeyBuffer::kmNone;
        ds.CancelRange();
    } else if (name == u"CREATEDATASET")
        ds.CreateDataSet();
    else if (name == u"CLONECURSOR") {
        // The source's records and structure, as a copy of its packet.
        auto* source = paramAs<TClientDataSet>(p, 0);
        // Parameter 0 has to be a client dataset. This dataset's contents are replaced by the
        // source's packet before any setting is copied, since the filter and index fields refer to
        // fields which that packet brings.
        ds.SetData(source->Data());
        if (AsBoolean(p.Value(2))) {
            ds.SetFilter(source->Filter());
            ds.SetFiltered(source->Filtered());
            ds.SetIndexFieldNames(source->IndexFieldNames());
        }
    } else if (name == u"DELETEINDEX")
        ds.DeleteIndex(AsString(p.Value(0)));
    else if (name == u"EDITRANGEEND")
        enter(TfsKeyBuffer::kmRangeEnd, false);
    else if (name == u"EDITRANGESTART")
        enter(TfsKeyBuffer::kmRangeStart, false);
    else if (name == u"EMPTYDATASET")
        ds.EmptyDataSet();
    else if (name == u"EXECUTE" || name == u"REFRESHRECORD")
        throw Exception(QStringLiteral("Не задан поставщик данных"));
    else if (name == u"FINDKEY")
        return ds.FindKey(constArray(p.Value(0)));
    else if (name == u"FINDNEAREST")
        ds.FindNearest(constArray(p.Value(0)));
    else if (name == u"GETINDEXNAMES") {
        // The script passes its own string list to be filled. It is cleared first, so the names
        // replace earlier content and a second call does not add them twice.
        TStringList& list = paramAs<TfsStringList>(p, 0)->List;
        list.Clear();
        for (const QString& n : ds.GetIndexNames())
            list.Add(n);
    } else if (name == u"GOTOKEY") {
        // Ends the entering mode and searches with the values collected since SetKey. The search
        // result is returned from here directly, because the script declares GotoKey as a Boolean
        // function; GotoNearest below is a procedure and drops through to the common return.
        keys->Entering = TfsKeyBuffer::kmNone;
        return ds.FindKey(keys->Values(keys->Key, ds));
    } else if (name == u"GOTONEAREST") {
        keys->Entering = TfsKeyBuffer::kmNone;
        ds.FindNearest(keys->Values(keys->Key, ds));
    } else if (name == u"LOADFROMFILE")
        ds.LoadFromFile(AsString(p.Value(0)));
    else if (name == u"LOADFROMSTREAM")
        ds.LoadFromStream(paramAs<TfsStream>(p, 0)->Device());
    else if (name == u"MERGECHANGELOG")
        ds.MergeChangeLog();
    else if (name == u"REVERTRECORD")
        ds.RevertRecord();
    else if (name == u"SAVETOFILE")
        ds.SaveToFile(AsString(p.Value(0)), TDataPacketFormat(qBound(0, AsInteger(p.Value(1)), 2)));
    else if (name == u"SAVETOSTREAM")
        ds.SaveToStream(paramAs<TfsStream>(p, 0)->Device(), TDataPacketFormat(qBound(0, AsInteger(p.Value(1)), 2)));
    else if (name == u"SETKEY")
        enter(TfsKeyBuffer::kmKey, true);
    else if (name == u"SETRANGE") {
        // The range values come straight from the two arrays. The start and end collected in the
        // key buffer are neither used nor updated by this branch, and an entering mode left open
        // by an earlier call is ended.
        keys->Entering = TfsKeyBuffer::kmNone;
        ds.SetRange(constArray(p.Value(0)), constArray(p.Value(1)));
    } else if (name == u"SETRANGEEND")
        enter(TfsKeyBuffer::kmRangeEnd, true);
    else if (name == u"SETRANGESTART")
        enter(TfsKeyBuffer::kmRangeStart, true);
    else if (name == u"UNDOLASTCHANGE") {
        const bool done = ds.UndoLastChange(AsBoolean(p.Value(0)));
        p.Resize(1);
        p[0] = done;
    } else
        return false;
    // Branches without a return of their own end here and give true. A name that matched none of
    // them has already left with false.
    return true;
}

TkmDBGrid& gridOf(QObject* obj) { return selfAs<TkmDBGrid>(obj); }

// TOnGetCellParamsEvent: the grid's cell-painting event for a script procedure. The font goes as a
// script TFont, one for the binding; what the procedure changed in it and in Background goes back
// to the cell.
void bindGetCellParams(QObject* obj, TfsEventCall call)
{
    TkmDBGrid& grid = gridOf(obj);
    // An empty call means the script took its handler away, so the grid's event is cleared and
    // does not hold a wrapper around nothing.
    if (!call) {
        grid.OnGetCellParams = nullptr;
        return;
    }
    // The handler's lambda shares ownership of this font, so it lives as long as the binding does.
    // The same object is handed over for each cell: a script that stores AFont in a variable will
    // find the next cell's values in it, not a copy of the old ones.
    auto font = std::make_shared<TfsFont>();
    grid.OnGetCellParams = [call = std::move(call), font](QObject* Sender, TField* Field, TGridFont& AFont,
                                                          TColor& Background, bool Highlight) {
        // Copies of the font and colour as they were before the script ran. The comparisons after
        // the call use them to tell what the procedure really changed.
        const QFont qfont = AFont.ToQFont();
        const QColor color = TColorToQColor(AFont.Color);
        // The shared font is refilled for each cell. Without this, a bold or a colour set for one
        // cell would still be there when the next cell is painted.
        font->Font = qfont;
        font->Color = color;
        // The order of these values must match the declaration in RegisterGrid: Sender 0, Field 1,
        // AFont 2, Background 3, Highlight 4. The read-back below relies on Background being at
        // index 3.
        TfsMethodParams p;
        p.Append(QVariant::fromValue<QObject*>(Sender));
        p.Append(QVariant::fromValue<QObject*>(fsFieldObject(Field)));
        p.Append(QVariant::fromValue<QObject*>(font.get()));
        p.Append(int(Background));
        p.Append(Highlight);
        call(p);
        // Background is declared as var, so its new value is found in the parameter list after the
        // call. If it went in as 16777215 and the script assigned 255, p.Value(3) is now 255; if
        // the script left it alone, the cell gets its own value back.
        Background = TColor(AsInteger(p.Value(3)));
        // Colour is compared apart from the font, since a QFont carries no colour. A script that
        // changes only the colour leaves the cell's name, size and styles unwritten.
        if (font->Color != color)
            AFont.Color = QColorToTColor(font->Color);
        // One difference is enough for all six attributes to be written: turning on bold also
        // writes back the name, the size and the other styles. An untouched font is skipped, which
        // spares the cell a round trip through QFont, where pointSize() is -1 for a font sized in
        // pixels.
        if (font->Font != qfont) {
            AFont.Name = font->Font.family();
            AFont.Size = font->Font.pointSize();
            AFont.Bold = font->Font.bold();
            AFont.Italic = font->Font.italic();
            AFont.Underline = font->Font.underline();
            AFont.StrikeOut = font->Font.strikeOut();
        }
    };
}

// TOnCellClickEvent: the grid's cell-click event for a script procedure, with the column.
void bindCellClick(QObject* obj, TfsEventCall call)
{
    TkmDBGrid& grid = gridOf(obj);
    if (!call) {
        grid.OnCellClick = nullptr;
        return;
    }
    // The script gets the column's lasting script object, not the grid's own column, so it may
    // keep it after the event. A click without a column arrives as nil. The call is moved into the
    // lambda, so the parameter must not be used after this point.
    grid.OnCellClick = [call = std::move(call)](TkmColumn* Column) {
        TfsMethodParams p;
        p.Append(QVariant::fromValue<QObject*>(TfsColumn::Of(Column)));
        call(p);
    };
}

} // namespace

// The grid is the parent of this object and this object is the parent of its title, so Qt deletes
// both along with the grid. Column() and the title's Column() cast parent() without a check, so
// neither object may be given another parent.
TfsColumn::TfsColumn(TkmDBGrid* grid, int id) : QObject(grid), m_id(id), m_title(new TfsColumnTitle(this)) {}

// Finds or makes the script object. Existing ones are searched among the grid's children, so no
// separate list has to be kept in step. Two clicks on the column with id 7 give the same object:
// the first creates it, the second finds it, and a script can compare the two.
TfsColumn* TfsColumn::Of(TkmColumn* column)
{
    if (!column)
        return nullptr;
    TkmDBGrid* grid = column->Grid();
    // The match is by id and not by pointer, because the object stores only the id. The grid has
    // other children too, which qobject_cast filters out.
    for (QObject* child : grid->children())
        if (auto* c = qobject_cast<TfsColumn*>(child); c && c->m_id == column->ID())
            return c;
    return new TfsColumn(grid, column->ID());
}

// The reference is meant for use at once. Callers ask again for each access instead of storing it,
// since the column may be removed between two script statements.
TkmColumn& TfsColumn::Column() const
{
    // A lookup by id still finds the column after it was moved to another position. When the id is
    // gone, the script gets an exception it can handle, where a stored pointer would dangle.
    TkmColumn* column = static_cast<TkmDBGrid*>(parent())->Columns().FindColumnByID(m_id);
    if (!column)
        throw Exception(QStringLiteral("Столбец удалён из таблицы"));
    return *column;
}

// The class variable kept in FClientDataSet is what CallData, GetData and SetData compare with to
// recognise their class. Names are declared here in mixed case but compared there in capitals, so
// a new member needs both a declaration here and a branch under its capitalised name.
void TcallmethodclassObjects::RegisterClientDataSet()
{
    TfsScript* s = Script();
    const TfsCallMethodEvent call = Method(&TcallmethodclassObjects::CallMethod);
    const TfsGetValueEvent get = Getter(&TcallmethodclassObjects::GetProp);
    const TfsSetValueEvent set = Setter(&TcallmethodclassObjects::SetProp);
    // The order of these names matters: SaveToFile and SaveToStream turn the script's number
    // directly into the C++ format after limiting it to 0..2. A script that passes 7 gets 2,
    // dfXMLUTF8.
    if (!s->Find(QStringLiteral("TDataPacketFormat")))
        s->AddEnum(QStringLiteral("TDataPacketFormat"), QStringLiteral("dfBinary, dfXML, dfXMLUTF8"));
    // Six members, matching the six bits that AddIndex keeps.
    if (!s->Find(QStringLiteral("TIndexOptions")))
        s->AddEnumSet(QStringLiteral("TIndexOptions"),
                      QStringLiteral("ixPrimary, ixUnique, ixDescending, ixCaseInsensitive,ixExpression, ixNonMaintained"));
    FClientDataSet = s->AddClass(QStringLiteral("TClientDataSet"), QStringLiteral("TDataset"),
                                 &TClientDataSet::staticMetaObject);
    FClientDataSet->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
    // The order of parameters in each declaration fixes the index at which clientDataSetCall reads
    // them: in AddIndex, Name is 0, Fields 1, Options 2, DescFields 3 and CaseInsFields 4.
    for (const char* decl :
         {"procedure AddIndex(const Name, Fields: string; Options: TIndexOptions; const DescFields: string = ''; "
          "const CaseInsFields: string = ''; const GroupingLevel: Integer = 0)",
          "procedure ApplyRange", "procedure CancelRange", "procedure CreateDataSet",
          "procedure CloneCursor(Source: TClientDataSet; Reset: Boolean; KeepSettings: Boolean = False)",
          "procedure DeleteIndex(const Name: string)", "procedure EditRangeEnd", "procedure EditRangeStart",
          "procedure EmptyDataSet", "procedure Execute", "procedure RefreshRecord",
          "function FindKey(const KeyValues: array of const): Boolean",
          "procedure FindNearest(const KeyValues: array of const)", "procedure GetIndexNames(List: TStrings)",
          "function GotoKey: Boolean", "procedure GotoNearest", "procedure LoadFromFile(const FileName: string = '')",
          "procedure LoadFromStream(Stream: TStream)", "procedure MergeChangeLog", "procedure RevertRecord",
          "procedure SaveToFile(const FileName: string = ''; Format: TDataPacketFormat = dfBinary)",
          "procedure SaveToStream(Stream: TStream; Format: TDataPacketFormat = dfBinary)", "procedure SetKey",
          "procedure SetRange(const StartValues, EndValues: array of const)", "procedure SetRangeEnd",
          "procedure SetRangeStart", "function UndoLastChange(FollowChange: Boolean): Boolean"})
        FClientDataSet->AddMethod(QString::fromLatin1(decl), call);
    // A property marked as not writable is added with an empty setter, so ChangeCount,
    // IndexFieldCount and KeySize can only be read. SetData has no branch for these three either.
    const struct { const char* name; const char* typ; bool writable; } props[] = {
        {"ChangeCount", "Integer", false}, {"Data", "OleVariant", true},      {"XMLData", "string", true},
        {"IndexFieldCount", "Integer", false}, {"KeyExclusive", "Boolean", true}, {"KeyFieldCount", "Integer", true},
        {"KeySize", "Word", false},        {"LogChanges", "Boolean", true}};
    for (const auto& prop : props)
        FClientDataSet->AddProperty(QString::fromLatin1(prop.name), QString::fromLatin1(prop.typ), get,
                                    prop.writable ? set : TfsSetValueEvent());
}

void TcallmethodclassObjects::RegisterEdits()
{
    TfsScript* s = Script();
    // The edits' line to TComponent when the engine has no control classes.
    if (!s->FindClass(QStringLiteral("TWinControl")))
        s->AddClass(QStringLiteral("TWinControl"), QStringLiteral("TComponent"));
    FValidateEdit = s->AddClass(QStringLiteral("TJvValidateEdit"), QStringLiteral("TWinControl"),
                                &TJvValidateEdit::staticMetaObject);
    FValidateEdit->AddMethod(QStringLiteral("function IsValid: Boolean"), Method(&TcallmethodclassObjects::CallMethod));
    for (const char* name : {"AsInteger", "AsCurrency", "AsFloat"})
        FValidateEdit->AddProperty(QString::fromLatin1(name),
                                   QString::fromLatin1(name[2] == 'I' ? "Int64" : name[2] == 'C' ? "Currency" : "Double"),
                                   Getter(&TcallmethodclassObjects::GetProp), Setter(&TcallmethodclassObjects::SetProp));
    FValidateEdit->AddPublishedProperties();
    // These four declare no methods or properties handled by this module, so their class variables
    // are not kept and CallData, GetData and SetData have no branch for them.
    for (const auto& [name, meta] : {std::pair{"TJvComboEdit", &TJvComboEdit::staticMetaObject},
                                     std::pair{"TJvFilenameEdit", &TJvFilenameEdit::staticMetaObject},
                                     std::pair{"TJvDirectoryEdit", &TJvDirectoryEdit::staticMetaObject},
                                     std::pair{"TJvDateEdit", &TJvDateEdit::staticMetaObject}})
        s->AddClass(QString::fromLatin1(name), QStringLiteral("TWinControl"), meta)->AddPublishedProperties();
}

void TcallmethodclassObjects::RegisterGrid()
{
    TfsScript* s = Script();
    const TfsCallMethodEvent call = Method(&TcallmethodclassObjects::CallMethod);
    if (!s->FindClass(QStringLiteral("TDBGrid")))
        s->AddClass(QStringLiteral("TDBGrid"), QStringLiteral("TWinControl"), &QTableView::staticMetaObject);
    // If the engine already knows TColumn, it is left as it is and FColumn and FColumnTitle stay
    // null, so the column branches of GetData and SetData do not answer for that class.
    if (!s->Find(QStringLiteral("TColumn"))) {
        const TfsGetValueEvent get = Getter(&TcallmethodclassObjects::GetProp);
        const TfsSetValueEvent set = Setter(&TcallmethodclassObjects::SetProp);
        // The title class is added before TColumn, whose Title property names it as its type.
        FColumnTitle = s->AddClass(QStringLiteral("TColumnTitle"), QStringLiteral("TPersistent"),
                                   &TfsColumnTitle::staticMetaObject);
        FColumnTitle->AddProperty(QStringLiteral("Caption"), QStringLiteral("string"), get, set);
        FColumn = s->AddClass(QStringLiteral("TColumn"), QStringLiteral("TPersistent"), &TfsColumn::staticMetaObject);
        // Field and Title hand out objects and cannot be replaced. The caption is changed through
        // the title object, as in Column.Title.Caption, and not through a property of the column.
        const struct { const char* name; const char* typ; bool writable; } props[] = {
            {"FieldName", "string", true}, {"Field", "TField", false},  {"Index", "Integer", true},
            {"Width", "Integer", true},    {"Visible", "Boolean", true}, {"ReadOnly", "Boolean", true},
            {"Color", "TColor", true},     {"Title", "TColumnTitle", false}};
        for (const auto& prop : props)
            FColumn->AddProperty(QString::fromLatin1(prop.name), QString::fromLatin1(prop.typ), get,
                                 prop.writable ? set : TfsSetValueEvent());
    }
    FGrid = s->AddClass(QStringLiteral("TkmDBGrid"), QStringLiteral("TDBGrid"), &TkmDBGrid::staticMetaObject);
    FGrid->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
    for (const char* decl : {"procedure SaveGrid", "procedure RestoreGrid", "procedure Loaded"})
        FGrid->AddMethod(QString::fromLatin1(decl), call);
    // The parameter list here and the order of appending in bindGetCellParams are two halves of
    // one contract and must change together. The word var on Background is what lets the script's
    // assignment come back to the cell.
    FGrid->AddEvent(QStringLiteral("OnGetCellParams"), QStringLiteral("TOnGetCellParamsEvent"),
                    QStringLiteral("Sender: TObject; Field: TField; AFont: TFont; var Background: TColor; "
                                   "Highlight: Boolean"),
                    bindGetCellParams);
    FGrid->AddEvent(QStringLiteral("OnCellClick"), QStringLiteral("TOnCellClickEvent"),
                    QStringLiteral("Column: TColumn"), bindCellClick);
}

// Only UseGlobalException gets a setter. The error message and position are results of the host,
// so scripts can read them but not assign them.
void TcallmethodclassObjects::RegisterActiveScript()
{
    TfsScript* s = Script();
    const TfsCallMethodEvent call = Method(&TcallmethodclassObjects::CallMethod);
    const TfsGetValueEvent get = Getter(&TcallmethodclassObjects::GetProp);
    FActiveScript = s->AddClass(QStringLiteral("TActiveScript"), QStringLiteral("TComponent"),
                                &TActiveScript::staticMetaObject);
    FActiveScript->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
    FActiveScript->AddMethod(QStringLiteral("Procedure ExecScript(ScriptFile: String)"), call);
    FActiveScript->AddMethod(QStringLiteral("Procedure SetVariable(Name: String; Value: Variant)"), call);
    FActiveScript->AddMethod(QStringLiteral("Procedure ShowStatistics"), call);
    FActiveScript->AddProperty(QStringLiteral("UseGlobalException"), QStringLiteral("Boolean"), get,
                               Setter(&TcallmethodclassObjects::SetProp));
    FActiveScript->AddProperty(QStringLiteral("ErrorMSG"), QStringLiteral("string"), get);
    FActiveScript->AddProperty(QStringLiteral("ErrorPOS"), QStringLiteral("string"), get);
}

void TcallmethodclassObjects::RegisterConsoleProcess()
{
    TfsScript* s = Script();
    // All or nothing: when the component class is already known, none of the names below are
    // registered and FCreateProcess stays null.
    if (s->Find(QStringLiteral("TjvComponent")))
        return;
    const TfsCallMethodEvent call = Method(&TcallmethodclassObjects::CallMethod);
    const TfsGetValueEvent get = Getter(&TcallmethodclassObjects::GetProp);
    s->AddClass(QStringLiteral("TJvComponent"), QStringLiteral("TComponent"));
    s->AddEnum(QStringLiteral("TJvCPSState"), QStringLiteral("psReady, psRunning, psWaiting"));
    // The enumeration and the set are built from one string, so a flag's place in the set cannot
    // drift from its number in the enumeration. The console options below are handled the same
    // way.
    const QString flags = QStringLiteral("cfDefaultErrorMode, cfNewConsole, cfNewProcGroup, cfSeparateWdm, "
                                         "cfSharedWdm, cfSuspended, cfUnicode, cfDetached");
    s->AddEnum(QStringLiteral("TJvCPSFlag"), flags);
    s->AddEnumSet(QStringLiteral("TJvCPSFlags"), flags);
    s->AddEnum(QStringLiteral("TJvProcessPriority"),
               QStringLiteral("ppIdle, ppNormal, ppHigh, ppRealTime, ppBelowNormal, ppAboveNormal"));
    const QString options = QStringLiteral("coOwnerData, coRedirect, coSeparateError");
    s->AddEnum(QStringLiteral("TJvConsoleOption"), options);
    s->AddEnumSet(QStringLiteral("TJvConsoleOptions"), options);
    s->AddEnum(QStringLiteral("TJvCPSShowWindow"), QStringLiteral("swHide, swMinimize, swMaximize, swNormal"));
    // These two are declared by name only, without members. The reader type is needed by
    // InputReader and ErrorReader, which GetData answers with nil.
    s->AddClass(QStringLiteral("TJvCPSStartupInfo"), QStringLiteral("TPersistent"));
    s->AddClass(QStringLiteral("TJvBaseReader"), QStringLiteral("TObject"));

    FCreateProcess = s->AddClass(QStringLiteral("TJvCreateProcess"), QStringLiteral("TjvComponent"),
                                 &TJvCreateProcess::staticMetaObject);
    for (const char* decl : {"function CloseApplication(SendQuit: Boolean = False): Boolean", "procedure CloseWrite",
                             "procedure Run", "procedure StopWaiting", "procedure Terminate",
                             "procedure TerminateTree", "function Write(const S: String): Boolean",
                             "function WriteLn(const S: String): Boolean"})
        FCreateProcess->AddMethod(QString::fromLatin1(decl), call);
    // Each of these is added without a setter, and SetData has no branch for the process class.
    for (const auto& [name, typ] : {std::pair{"ProcessInfoHProcess", "integer"}, std::pair{"ProcessInfoHThread", "integer"},
                                    std::pair{"ProcessInfodwProcessId", "integer"},
                                    std::pair{"ProcessInfodwThreadId", "integer"}, std::pair{"State", "TJvCPSState"},
                                    std::pair{"ConsoleOutput", "TStrings"}, std::pair{"InputReader", "TJvBaseReader"},
                                    std::pair{"ErrorReader", "TJvBaseReader"}})
        FCreateProcess->AddProperty(QString::fromLatin1(name), QString::fromLatin1(typ), get);
    FCreateProcess->AddPublishedProperties();
}

// Returning true means that the class belongs to this part of the module, not that the method did
// something: an unknown name or an instance of another type also gives true and leaves Result as
// it was. Only a class that is not handled here gives false, so the caller can look further.
bool TcallmethodclassObjects::CallData(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                       TfsMethodParams& Params, QVariant& Result)
{
    if (ClassType == FClientDataSet) {
        // Create is tested before Instance is looked at, because a constructor call has no
        // finished object to work on. Parameter 0 is the owner and is passed to the new dataset,
        // which goes back to the script as a plain QObject pointer.
        if (MethodName == u"CREATE") {
            Result = QVariant::fromValue<QObject*>(new TClientDataSet(paramObject(Params, 0)));
            return true;
        }
        if (auto* ds = qobject_cast<TClientDataSet*>(Instance))
            Result = clientDataSetCall(*ds, MethodName, Params);
        return true;
    }
    if (ClassType == FGrid) {
        if (MethodName == u"CREATE") {
            // A widget needs a widget as its parent. When the owner is some other component, the
            // cast gives null and the grid is created without a parent.
            Result = QVariant::fromValue<QObject*>(new TkmDBGrid(qobject_cast<QWidget*>(paramObject(Params, 0))));
        } else if (auto* grid = qobject_cast<TkmDBGrid*>(Instance)) {
            // Saving and restoring depend on the grid's saver being enabled. With it disabled,
            // both calls do nothing and raise no error, so a script can make them unconditionally.
            // Loaded does not depend on the saver.
            if (MethodName == u"SAVEGRID" && grid->Saver()->Enabled())
                grid->Saver()->SaveGrid();
            else if (MethodName == u"RESTOREGRID" && grid->Saver()->Enabled())
                grid->Saver()->RestoreGrid();
            else if (MethodName == u"LOADED")
                grid->Loaded();
        }
        return true;
    }
    if (ClassType == FValidateEdit) {
        if (auto* edit = qobject_cast<TJvValidateEdit*>(Instance); edit && MethodName == u"ISVALID")
            Result = edit->IsValid();
        return true;
    }
    if (ClassType == FActiveScript) {
        if (MethodName == u"CREATE") {
            Result = QVariant::fromValue<QObject*>(new TActiveScript(paramObject(Params, 0)));
        } else if (auto* host = qobject_cast<TActiveScript*>(Instance)) {
            if (MethodName == u"EXECSCRIPT")
                host->ExecScript(AsString(Params.Value(0)));
            else if (MethodName == u"SETVARIABLE")
                host->SetVariable(AsString(Params.Value(0)), Params.Value(1));
            else if (MethodName == u"SHOWSTATISTICS")
                host->ShowStatistics();
        }
        return true;
    }
    if (ClassType == FCreateProcess) {
        auto* process = qobject_cast<TJvCreateProcess*>(Instance);
        // Without a process object the call is still reported as handled, with Result left unset,
        // and no other handler is tried for this class.
        if (!process)
            return true;
        if (MethodName == u"CLOSEAPPLICATION")
            Result = process->CloseApplication(AsBoolean(Params.Value(0)));
        else if (MethodName == u"CLOSEWRITE")
            process->CloseWrite();
        else if (MethodName == u"RUN")
            process->Run();
        else if (MethodName == u"STOPWAITING")
            process->StopWaiting();
        else if (MethodName == u"TERMINATE")
            process->Terminate();
        else if (MethodName == u"TERMINATETREE")
            process->TerminateTree();
        else if (MethodName == u"WRITE")
            Result = process->Write(AsString(Params.Value(0)));
        else if (MethodName == u"WRITELN")
            Result = process->WriteLn(AsString(Params.Value(0)));
        return true;
    }
    return false;
}

// Follows the same convention as CallData: true when the class is handled here, even if the name
// is unknown or the instance has another type, in which case Result is left untouched.
bool TcallmethodclassObjects::GetData(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName,
                                      QVariant& Result)
{
    if (ClassType == FClientDataSet) {
        auto* ds = qobject_cast<TClientDataSet*>(Instance);
        if (!ds)
            return true;
        if (PropName == u"CHANGECOUNT")
            Result = qint64(ds->ChangeCount());
        else if (PropName == u"DATA")
            Result = ds->Data();
        else if (PropName == u"XMLDATA")
            Result = ds->XMLData();
        else if (PropName == u"INDEXFIELDCOUNT")
            Result = ds->IndexFieldCount();
        else if (PropName == u"KEYEXCLUSIVE")
            Result = ds->KeyExclusive();
        else if (PropName == u"KEYFIELDCOUNT")
            Result = fsKeyBuffer(ds, true)->KeyFieldCount;
        else if (PropName == u"KEYSIZE") {
            // Adds up the sizes of the current index's fields, counting each as at least 8. A text
            // field of size 20 with an integer field of size 0 gives 20 + 8 = 28. Without index
            // fields the result is 0.
            int size = 0;
            for (int k = 0; k < ds->IndexFieldCount(); ++k)
                size += qMax(ds->IndexFields(k)->Size(), 8);
            Result = size;
        } else if (PropName == u"LOGCHANGES")
            Result = ds->LogChanges();
        return true;
    }
    if (ClassType == FColumn) {
        if (auto* object = qobject_cast<TfsColumn*>(Instance)) {
            // The column is looked up before the property name is examined, so reading any
            // property of a removed column raises the exception, even Title, which needs only the
            // script object.
            const TkmColumn& c = object->Column();
            if (PropName == u"FIELDNAME")
                Result = c.FieldName();
            else if (PropName == u"FIELD")
                Result = QVariant::fromValue<QObject*>(fsFieldObject(c.Field()));
            else if (PropName == u"INDEX")
                Result = c.Index();
            else if (PropName == u"WIDTH")
                Result = c.Width();
            else if (PropName == u"VISIBLE")
                Result = c.Visible();
            else if (PropName == u"READONLY")
                Result = c.ReadOnly();
            else if (PropName == u"COLOR")
                Result = int(c.Color());
            else if (PropName == u"TITLE")
                Result = QVariant::fromValue<QObject*>(object->Title());
        }
        return true;
    }
    if (ClassType == FColumnTitle) {
        // The title stores nothing itself. It goes through its parent to the grid's column, so a
        // title kept after its column was removed raises the same exception.
        if (auto* title = qobject_cast<TfsColumnTitle*>(Instance); title && PropName == u"CAPTION")
            Result = title->Column().Title().Caption();
        return true;
    }
    if (ClassType == FValidateEdit) {
        if (auto* edit = qobject_cast<TJvValidateEdit*>(Instance)) {
            if (PropName == u"ASINTEGER")
                Result = edit->AsInteger();
            else if (PropName == u"ASCURRENCY")
                Result = edit->AsCurrency();
            else if (PropName == u"ASFLOAT")
                Result = edit->AsFloat();
        }
        return true;
    }
    if (ClassType == FActiveScript) {
        if (auto* host = qobject_cast<TActiveScript*>(Instance)) {
            if (PropName == u"USEGLOBALEXCEPTION")
                Result = host->UseGlobalException();
            else if (PropName == u"ERRORMSG")
                Result = host->ErrorMsg();
            else if (PropName == u"ERRORPOS")
                Result = host->ErrorPos();
        }
        return true;
    }
    if (ClassType == FCreateProcess) {
        if (auto* process = qobject_cast<TJvCreateProcess*>(Instance)) {
            // The prefix test answers the four ProcessInfo properties together: the two handles,
            // the process id and the thread id each give the process id.
            if (PropName.startsWith(u"PROCESSINFO"))
                Result = int(process->ProcessId());
            else if (PropName == u"STATE")
                Result = int(process->State());
            else if (PropName == u"CONSOLEOUTPUT")
                Result = QVariant::fromValue<QObject*>(process->ConsoleOutput());
            else if (PropName == u"INPUTREADER" || PropName == u"ERRORREADER")
                Result = QVariant::fromValue<QObject*>(nullptr);
        }
        return true;
    }
    return false;
}

// The return value has the meaning it has in GetData. Names that are known but read-only, such as
// ChangeCount, match no branch and change nothing.
bool TcallmethodclassObjects::SetData(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName,
                                      const QVariant& Value)
{
    if (ClassType == FClientDataSet) {
        auto* ds = qobject_cast<TClientDataSet*>(Instance);
        if (!ds)
            return true;
        // Data accepts a byte array or a string, as packetOf explains, while XMLData is always
        // taken as text. KeyFieldCount is stored in the key buffer and not in the dataset, the
        // same place GetData reads it from.
        if (PropName == u"DATA")
            ds->SetData(packetOf(Value));
        else if (PropName == u"XMLDATA")
            ds->SetXMLData(AsString(Value));
        else if (PropName == u"KEYEXCLUSIVE")
            ds->SetKeyExclusive(AsBoolean(Value));
        else if (PropName == u"KEYFIELDCOUNT")
            fsKeyBuffer(ds, true)->KeyFieldCount = AsInteger(Value);
        else if (PropName == u"LOGCHANGES")
            ds->SetLogChanges(AsBoolean(Value));
        return true;
    }
    if (ClassType == FColumn) {
        if (auto* object = qobject_cast<TfsColumn*>(Instance)) {
            // Raises if the column has been removed, before anything is assigned. Setting Index
            // moves the column, yet the script's object stays attached to it, since it goes by id
            // and not by position.
            TkmColumn& c = object->Column();
            if (PropName == u"FIELDNAME")
                c.SetFieldName(AsString(Value));
            else if (PropName == u"INDEX")
                c.SetIndex(AsInteger(Value));
            else if (PropName == u"WIDTH")
                c.SetWidth(AsInteger(Value));
            else if (PropName == u"VISIBLE")
                c.SetVisible(AsBoolean(Value));
            else if (PropName == u"READONLY")
                c.SetReadOnly(AsBoolean(Value));
            else if (PropName == u"COLOR")
                c.SetColor(TColor(AsInteger(Value)));
        }
        return true;
    }
    if (ClassType == FColumnTitle) {
        if (auto* title = qobject_cast<TfsColumnTitle*>(Instance); title && PropName == u"CAPTION")
            title->Column().Title().SetCaption(AsString(Value));
        return true;
    }
    if (ClassType == FValidateEdit) {
        if (auto* edit = qobject_cast<TJvValidateEdit*>(Instance)) {
            // The value is read as 64 bits to match the Int64 type declared in RegisterEdits. A
            // number such as 3000000000 lies beyond the 32-bit limit of 2147483647 and would not
            // fit through AsInteger.
            if (PropName == u"ASINTEGER")
                edit->SetAsInteger(AsInt64(Value));
            else if (PropName == u"ASCURRENCY")
                edit->SetAsCurrency(AsFloat(Value));
            else if (PropName == u"ASFLOAT")
                edit->SetAsFloat(AsFloat(Value));
        }
        return true;
    }
    if (ClassType == FActiveScript) {
        // The one property of the host that scripts may set. An assignment to another name, or on
        // an instance of another type, is accepted without effect.
        if (auto* host = qobject_cast<TActiveScript*>(Instance); host && PropName == u"USEGLOBALEXCEPTION")
            host->SetUseGlobalException(AsBoolean(Value));
        return true;
    }
    // The grid and the console process also end here, as neither has a branch in this method.
    return false;
}
