// The objects module: registration in its order, and the exceptions, the wait cursor and window,
// the settings files, the string stream and the field's Clear.
#include "scripting/modules/FsFuncUnitObjects.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsDB.h"
#include "platform/script/fsException.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"
#include "platform/script/fsStringList.h"
#include "services/IniFiles.h"
#include "services/kmIniUnit.h"

using namespace fs;

// The base receives the plain pointer before the unique_ptr is moved into m_owned; bases are
// initialised before members, so the pointer is still there to take. The base only uses the
// settings object, while m_owned deletes it together with this wrapper.
TfsIniFile::TfsIniFile(std::unique_ptr<TCustomIniFile> owned) : TScriptIniFileObject(owned.get()), m_owned(std::move(owned))
{
}

// Defined here, where the included headers give the complete type that unique_ptr needs for
// deletion.
TfsIniFile::~TfsIniFile() = default;

// The cursor object is created with the script object and destroyed with it, so its lifetime is
// that of the script's TWaitCursor.
TfsWaitCursor::TfsWaitCursor() : m_cursor(std::make_unique<TWaitCursor>()) {}

TfsWaitCursor::~TfsWaitCursor() = default;

namespace {

// Null-tolerant arguments, as the modules of the function library take them.
QString textOf(const TfsMethodParams& p, int i) { return AsString(p.Value(i)); }
int intOf(const TfsMethodParams& p, int i) { return AsInteger(p.Value(i)); }
bool boolOf(const TfsMethodParams& p, int i) { return AsBoolean(p.Value(i)); }

// Script dates are numbers. These helpers turn the variant into such a number, then into a
// QDateTime, and keep the part they need.
QDate dateOf(const QVariant& v) { return dateTimeToQt(toDate(fsVariantToValue(v))).date(); }
QDateTime dateTimeOf(const QVariant& v) { return dateTimeToQt(toDate(fsVariantToValue(v))); }
QTime timeOf(const QVariant& v) { return dateTimeToQt(toDate(fsVariantToValue(v))).time(); }
// An invalid date becomes 0; a valid one is taken at midnight, so the number has no time fraction.
double fromDate(const QDate& d) { return d.isValid() ? dateTimeFromQt(QDateTime(d, QTime(0, 0))) : 0.0; }
// A time is expressed as a fraction of a day: 06:00 is 21600000 of 86400000 milliseconds, which
// gives 0.25. Midnight and an invalid time both give 0.
double fromTime(const QTime& t)
{
    return t.isValid() ? double(t.msecsSinceStartOfDay()) / (24.0 * 3600 * 1000) : 0.0;
}

// Whether the class itself (not an ancestor) declares the member.
bool declares(const TfsClassVariable* cls, const QString& upperName)
{
    // The name must already be in upper case, since it is compared with UpperName as it stands.
    for (const TfsCustomItem* m : cls->Members())
        if (m->UpperName == upperName)
            return true;
    return false;
}

// Returns the list inside the script's object, not a copy, so whatever is added or cleared shows
// up in the script at once.
TStringList& listArg(const TfsMethodParams& p, int i) { return paramAs<TfsStringList>(p, i)->List; }

// Chooses the settings class by the script class's name, walking up through the ancestors. A class
// derived from one of the three known kinds thus gets the nearest of them.
std::unique_ptr<TCustomIniFile> newIniFile(const TfsClassVariable* cls, const QString& fileName)
{
    for (const TfsClassVariable* c = cls; c; c = c->Parent()) {
        if (c->Name.compare(u"TMemIniFile", Qt::CaseInsensitive) == 0)
            return std::make_unique<TMemIniFile>(fileName);
        if (c->Name.compare(u"TIniFile", Qt::CaseInsensitive) == 0)
            return std::make_unique<TIniFile>(fileName);
        if (c->Name.compare(u"TkmIniFile", Qt::CaseInsensitive) == 0)
            return std::make_unique<TkmIniFile>(fileName);
    }
    // TCustomIniFile itself ends here: neither it nor an ancestor bears one of the three names, so
    // creating it directly raises an exception.
    throw Exception(QStringLiteral("Нельзя создать объект абстрактного класса %1").arg(cls->Name));
}

// The settings classes with 64-bit integers of their own; the others keep them as floats.
bool keepsInt64(TCustomIniFile& ini)
{
    // The test looks at the object's real type, not at the script class. For the other kinds a
    // whole number beyond 2^53 may lose its last digits: 9007199254740993 becomes 9007199254740992
    // as a double.
    return dynamic_cast<TkmIniFile*>(&ini) || dynamic_cast<TFIBDBIniFile*>(&ini);
}

// Carries out the calls of TCustomIniFile and its descendants. Reading functions return straight
// from their branch; the writing and list procedures fall through to the Null at the end.
QVariant iniCall(QObject* instance, TfsClassVariable* cls, const QString& name, TfsMethodParams& p)
{
    // Creation comes before the instance check because there is no object yet. The class decides
    // which kind of file is made.
    if (name == u"CREATE")
        return QVariant::fromValue<QObject*>(new TfsIniFile(newIniFile(cls, textOf(p, 0))));
    // The cast is to the base wrapper, so it accepts holders other than TfsIniFile too. A wrong
    // object or one without a settings file gives Null instead of a failure.
    auto* holder = qobject_cast<TScriptIniFileObject*>(instance);
    if (!holder || !holder->Ini)
        return VarNull();
    TCustomIniFile& ini = *holder->Ini;
    // The list operations take a string list where the others take texts.
    const bool listCall = name.startsWith(u"READSECTION");
    // ReadSections has its list in the first position, so no section text is taken from there.
    const QString section = name == u"READSECTIONS" ? QString() : textOf(p, 0);
    // The READSECTION prefix covers the four list operations, whose second argument is a list or
    // absent. Calls with fewer arguments, such as UpdateFile, pass through these reads as well, so
    // an absent position must read as empty text.
    const QString ident = listCall ? QString() : textOf(p, 1);
    if (name == u"WRITESTRING")
        ini.WriteString(section, ident, textOf(p, 2));
    else if (name == u"READSTRING")
        return ini.ReadString(section, ident, textOf(p, 2));
    else if (name == u"READINTEGER")
        return ini.ReadInteger(section, ident, intOf(p, 2));
    else if (name == u"WRITEINTEGER")
        ini.WriteInteger(section, ident, intOf(p, 2));
    else if (name == u"READBOOL")
        return ini.ReadBool(section, ident, boolOf(p, 2));
    else if (name == u"WRITEBOOL")
        ini.WriteBool(section, ident, boolOf(p, 2));
    else if (name == u"READDATE")
        return fromDate(ini.ReadDate(section, ident, dateOf(p.Value(2))));
    else if (name == u"WRITEDATE")
        ini.WriteDate(section, ident, dateOf(p.Value(2)));
    else if (name == u"READDATETIME")
        return dateTimeFromQt(ini.ReadDateTime(section, ident, dateTimeOf(p.Value(2))));
    else if (name == u"WRITEDATETIME")
        ini.WriteDateTime(section, ident, dateTimeOf(p.Value(2)));
    else if (name == u"READTIME")
        return fromTime(ini.ReadTime(section, ident, timeOf(p.Value(2))));
    else if (name == u"WRITETIME")
        ini.WriteTime(section, ident, timeOf(p.Value(2)));
    else if (name == u"READFLOAT")
        return ini.ReadFloat(section, ident, AsFloat(p.Value(2)));
    else if (name == u"WRITEFLOAT")
        ini.WriteFloat(section, ident, AsFloat(p.Value(2)));
    else if (name == u"READINT64")
        return keepsInt64(ini) ? QVariant(ini.ReadInt64(section, ident, AsInt64(p.Value(2))))
                               : QVariant(ini.ReadFloat(section, ident, AsFloat(p.Value(2))));
    else if (name == u"WRITEINT64") {
        // This is the same test as in READINT64, so a value is read back in the form in which it
        // was written.
        if (keepsInt64(ini))
            ini.WriteInt64(section, ident, AsInt64(p.Value(2)));
        else
            ini.WriteFloat(section, ident, AsFloat(p.Value(2)));
    } else if (name == u"READBINARYSTREAM")
        return ini.ReadBinaryStream(section, ident, paramAs<TfsStream>(p, 2)->Device());
    else if (name == u"WRITEBINARYSTREAM") {
        // The whole stream is stored wherever the script left its position. ReadBinaryStream does
        // no such rewind and uses the stream as it is.
        auto* stream = paramAs<TfsStream>(p, 2);
        stream->SetPosition(0);
        ini.WriteBinaryStream(section, ident, stream->Device());
    } else if (name == u"READSECTIONVALUESEX") {
        // Unlike READSECTIONVALUES, this fills the list with the values alone, without their
        // names.
        TStringList& target = listArg(p, 1);
        // The section is read into a local list first, so an exception while reading leaves the
        // script's list unchanged; only then is the target cleared.
        TStringList lines;
        ini.ReadSectionValues(section, lines);
        target.Clear();
        for (int k = 0; k < lines.Count(); ++k) {
            const QString line = lines.Strings(k);
            // Only the first equals sign separates name from value: "Path=a=b" gives "a=b". A line
            // without one adds an empty string, so the list keeps one item for each line of the
            // section.
            const qsizetype eq = line.indexOf(u'=');
            target.Add(eq < 0 ? QString() : line.mid(eq + 1));
        }
    } else if (name == u"SECTIONEXISTS")
        return ini.SectionExists(section);
    else if (name == u"DELETEKEY")
        ini.DeleteKey(section, ident);
    else if (name == u"VALUEEXISTS")
        return ini.ValueExists(section, ident);
    else if (name == u"READSECTION")
        ini.ReadSection(section, listArg(p, 1));
    else if (name == u"READSECTIONS")
        ini.ReadSections(listArg(p, 0));
    else if (name == u"READSECTIONVALUES")
        ini.ReadSectionValues(section, listArg(p, 1));
    else if (name == u"ERASESECTION")
        ini.EraseSection(section);
    else if (name == u"UPDATEFILE")
        ini.UpdateFile();
    return VarNull();
}

// Creates the wait window or carries out one of its methods. Only the three check functions are
// candidates for a result, and of these CHECKSTOPABORT returns none.
QVariant waitCall(QObject* instance, TfsClassVariable*, const QString& name, TfsMethodParams& p)
{
    // Both constructors lead to the same object; they differ only in the declared type of the last
    // parameter.
    if (name == u"CREATE" || name == u"CREATE1") {
        const QString text = textOf(p, 0);
        // Positions follow waitArgs in the constructor below. The window position is kept within
        // the three enum values, so 7 becomes 2 (wpEdge). Arguments 6 and 7 fall back to true, as
        // their declarations do, while the other flags use the plain conversion.
        return QVariant::fromValue<QObject*>(
            new TMyWait(text, paramObject(p, 1), paramOptional<QWidget>(p, 2), boolOf(p, 3),
                        boolOf(p, 4), tWaitPosition(qBound(0, intOf(p, 5), 2)), AsBoolean(p.Value(6), true),
                        AsBoolean(p.Value(7), true), boolOf(p, 8), short(intOf(p, 9))));
    }
    // qobject_cast returns null both for a missing instance and for an object of another class, so
    // either one ends in Null.
    auto* wait = qobject_cast<TMyWait*>(instance);
    if (!wait)
        return VarNull();
    if (name == u"SETPROGRESSBOUNDS")
        wait->SetProgressBounds(intOf(p, 0), intOf(p, 1));
    else if (name == u"HIDE")
        wait->HIDE();
    else if (name == u"SHOW")
        wait->SHOW(boolOf(p, 0));
    else if (name == u"INCPROGRESS")
        wait->IncProgress();
    else if (name == u"HIDEPROGRESS")
        wait->HideProgress();
    else if (name == u"SHOWPROGRESS")
        wait->ShowProgress();
    else if (name == u"SAVETEXT")
        wait->SaveText();
    else if (name == u"RESTORETEXT")
        wait->RestoreText();
    else if (name == u"CHECKSTOP")
        return wait->CheckStop();
    else if (name == u"CHECKSTOPHINT")
        return wait->CheckStopHint();
    else if (name == u"CHECKSTOPABORT")
        wait->CheckStopAbort();
    return VarNull();
}

// Reads one property of the wait window by its upper-case name. The names here, in waitSet and in
// the constructor's property list belong together: a new property needs an entry in all three.
QVariant waitGet(TMyWait* wait, const QString& name)
{
    if (name == u"PROGRESSBARPOS")
        return wait->ProgressBarPos();
    if (name == u"PROGRESSBARMAX")
        return wait->ProgressBarMax();
    if (name == u"PROGRESSBARMIN")
        return wait->ProgressBarMin();
    if (name == u"TEXT")
        return wait->Text();
    if (name == u"ADVANCEDTEXT")
        return wait->AdvancedText();
    if (name == u"VISIBLEPROGRESS")
        return wait->VisibleProgress();
    if (name == u"CANSTOP")
        return wait->CanStop();
    if (name == u"STOPPED")
        return wait->Stopped();
    // The enum is handed to the script as its number, the form waitSet accepts.
    if (name == u"WAITPOSITION")
        return int(wait->WaitPosition());
    if (name == u"DISABLECONTROLSONPARENT")
        return wait->DisableControlsOnParent();
    if (name == u"STOPKEY")
        return int(wait->StopKey());
    if (name == u"TIMERACTIVE")
        return wait->TimerActive();
    // An unknown name gives an invalid variant, not Null.
    return QVariant();
}

// Writes one property of the wait window, converting the script value to the type each setter
// takes. An unknown name changes nothing.
void waitSet(TMyWait* wait, const QString& name, const QVariant& v)
{
    // Numbers out of range are treated in two ways below: WaitPosition is limited to 0 to 2, while
    // StopKey is cut to 16 bits, so 65537 becomes 1.
    if (name == u"PROGRESSBARPOS")
        wait->SetProgressBarPos(AsInteger(v));
    else if (name == u"PROGRESSBARMAX")
        wait->SetProgressBarMax(AsInteger(v));
    else if (name == u"PROGRESSBARMIN")
        wait->SetProgressBarMin(AsInteger(v));
    else if (name == u"TEXT")
        wait->SetText(AsString(v));
    else if (name == u"ADVANCEDTEXT")
        wait->SetAdvancedText(AsString(v));
    else if (name == u"VISIBLEPROGRESS")
        wait->SetVisibleProgress(AsBoolean(v));
    else if (name == u"CANSTOP")
        wait->SetCanStop(AsBoolean(v));
    else if (name == u"STOPPED")
        wait->SetStopped(AsBoolean(v));
    else if (name == u"WAITPOSITION")
        wait->SetWaitPosition(tWaitPosition(qBound(0, AsInteger(v), 2)));
    else if (name == u"DISABLECONTROLSONPARENT")
        wait->SetDisableControlsOnParent(AsBoolean(v));
    else if (name == u"STOPKEY")
        wait->SetStopKey(quint16(AsInteger(v)));
    else if (name == u"TIMERACTIVE")
        wait->SetTimerActive(AsBoolean(v));
}

} // namespace

// Registers the classes and keeps their descriptors in fields, which CallMethod, GetProp and
// SetProp later compare with the class of a call. A base class or enum has to be registered before
// whatever refers to it by name.
TcallmethodclassObjects::TcallmethodclassObjects(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // The same three events serve the members registered directly in this constructor; the class
    // and the name passed with each call select the action.
    const TfsCallMethodEvent call = Method(&TcallmethodclassObjects::CallMethod);
    const TfsGetValueEvent get = Getter(&TcallmethodclassObjects::GetProp);
    const TfsSetValueEvent set = Setter(&TcallmethodclassObjects::SetProp);
    // Parses the declaration just to learn the name and adds the method only if the class has no
    // such member. A member registered earlier thus keeps its own handler.
    auto addMethod = [&](TfsClassVariable* cls, const char* decl) {
        const QString d = QString::fromUtf8(decl);
        if (!cls->FindMember(TfsDeclaration::Parse(d)->Name.toUpper()))
            cls->AddMethod(d, call);
    };
    // Skips existing members in the same way. A property that is not writable gets an empty setter
    // event.
    auto addProperty = [&](TfsClassVariable* cls, const char* name, const char* typ, bool writable) {
        if (!cls->FindMember(QString::fromLatin1(name).toUpper()))
            cls->AddProperty(QString::fromLatin1(name), QString::fromLatin1(typ), get,
                             writable ? set : TfsSetValueEvent());
    };

    FException = AScript->AddClass(QStringLiteral("Exception"), QStringLiteral("TObject"),
                                   &TfsException::staticMetaObject);
    // Only the class's own members count, so a Create that comes from an ancestor does not keep
    // this constructor from being added.
    if (!declares(FException, QStringLiteral("CREATE")))
        FException->AddConstructor(QStringLiteral("constructor Create(const MSG: string)"), call);
    // GetProp and SetProp hold the branches for both properties, so a further one needs a branch
    // in each.
    addProperty(FException, "HelpContext", "Integer", true);
    addProperty(FException, "Message", "string", true);

    FWaitCursor = AScript->AddClass(QStringLiteral("TWaitCursor"), QStringLiteral("TObject"),
                                    &TfsWaitCursor::staticMetaObject);
    FWaitCursor->AddConstructor(QStringLiteral("constructor Create"), call);

    // The enum is registered before the constructors because their WaitPos parameter uses its type
    // and its wpDefault value.
    if (!AScript->Find(QStringLiteral("TWaitPosition")))
        AScript->AddEnum(QStringLiteral("TWaitPosition"), QStringLiteral("wpDefault,wpCenter,wpEdge"));
    FMyWait = AScript->AddClass(QStringLiteral("TMyWait"), QStringLiteral("TObject"), &TMyWait::staticMetaObject);
    // The %1 stands for the type of the form kind, filled in once for Create and once for Create1.
    // The order of these parameters is the order of positions read in waitCall.
    const QString waitArgs = QStringLiteral(
        "(const MSG: string; aOwner :TComponent=nil; AParent :TWinControl=nil; pCanStop :boolean = false; "
        "pDisableControlsOnParent :boolean = false; WaitPos :tWaitPosition = wpDefault; pWaitCursor: boolean = true; "
        "pTimerActive :boolean = true; pActivateForm :boolean = false; pFormType: %1 = 0)");
    FMyWait->AddConstructor(QStringLiteral("constructor Create") + waitArgs.arg(QStringLiteral("Integer")), call);
    FMyWait->AddConstructor(QStringLiteral("constructor Create1") + waitArgs.arg(QStringLiteral("smallint")), call);
    // These methods are added without a check for existing members, unlike those of the settings
    // classes below.
    for (const char* decl : {"procedure SetProgressBounds(MinValue: integer; MaxValue: integer)", "procedure HIDE",
                             "procedure SHOW(pActivate :boolean = false)", "procedure IncProgress",
                             "procedure HIDEProgress", "procedure SHOWProgress", "procedure SaveText",
                             "procedure RestoreText", "function CheckStop: boolean", "function CheckStopHint: boolean",
                             "procedure CheckStopAbort"})
        FMyWait->AddMethod(QString::fromLatin1(decl), call);
    // Each of these properties is registered with both the getter and the setter, so none of them
    // is read-only.
    for (const auto& [name, typ] : {std::pair{"ProgressBarPos", "Integer"}, std::pair{"ProgressBarMax", "Integer"},
                                    std::pair{"ProgressBarMin", "Integer"}, std::pair{"Text", "string"},
                                    std::pair{"AdvancedText", "string"}, std::pair{"VisibleProgress", "boolean"},
                                    std::pair{"CanStop", "boolean"}, std::pair{"Stopped", "boolean"},
                                    std::pair{"WaitPosition", "TWaitPosition"},
                                    std::pair{"DisableControlsOnParent", "boolean"}, std::pair{"StopKey", "word"},
                                    std::pair{"TimerActive", "boolean"}})
        FMyWait->AddProperty(QString::fromLatin1(name), QString::fromLatin1(typ), get, set);

    RegisterClientDataSet();
    RegisterEdits();

    // An existing TCustomIniFile is used as it is, and only the members it lacks are added below.
    FIniFile = AScript->FindClass(QStringLiteral("TCustomIniFile"));
    if (!FIniFile)
        FIniFile = AScript->AddClass(QStringLiteral("TCustomIniFile"), QStringLiteral("TObject"),
                                     &TScriptIniFileObject::staticMetaObject);
    if (!declares(FIniFile, QStringLiteral("CREATE")))
        FIniFile->AddConstructor(QStringLiteral("constructor Create(const FileName: String)"), call);
    // The text before the parameters decides the branch in iniCall, and the parameter order
    // decides the positions read there; a declaration added here does nothing until that function
    // has a branch for its name.
    for (const char* decl : {
             "procedure WriteString(const Section, Ident, Value: String)",
             "function ReadString(const Section, Ident, Default: String): String;",
             "function ReadInteger(const Section, Ident: String; Default: LongInt): LongInt",
             "procedure WriteInteger(const Section, Ident: String; Value: LongInt)",
             "function ReadBool(const Section, Ident: String; Default: Boolean): Boolean",
             "procedure WriteBool(const Section, Ident: String; Value: Boolean)",
             "function ReadDate(const Section, Name: String; Default: TDateTime): TDateTime",
             "procedure WriteDate(const Section, Name: String; Value: TDateTime)",
             "function ReadDateTime(const Section, Name: String; Default: TDateTime): TDateTime",
             "procedure WriteDateTime(const Section, Name: String; Value: TDateTime)",
             "function ReadFloat(const Section, Name: String; Default: Double): Double",
             "procedure WriteFloat(const Section, Name: String; Value: Double)",
             "function ReadInt64(const Section, Name: String; Default: Int64): Int64",
             "procedure WriteInt64(const Section, Name: String; Value: Int64)",
             "function ReadTime(const Section, Name: String; Default: TDateTime): TDateTime",
             "procedure WriteTime(const Section, Name: String; Value: TDateTime);",
             "function ReadBinaryStream(const Section, Name: String; Value: TStream): Integer",
             "procedure WriteBinaryStream(const Section, Name: String; Value: TStream)",
             "procedure ReadSectionValuesEx(const Section: String; Strings: TStrings)",
             "function SectionExists(const Section: String): Boolean",
             "procedure DeleteKey(const Section, Ident: String)",
             "function ValueExists(const Section, Ident: String): Boolean",
             "procedure ReadSection(const Section: String; Strings: TStrings)",
             "procedure ReadSections(Strings: TStrings)",
             "procedure ReadSectionValues(const Section: String; Strings: TStrings)",
             "procedure EraseSection(const Section: String)"})
        addMethod(FIniFile, decl);
    // The kinds a script creates: the settings file in memory until UpdateFile, the one that writes
    // through, and the program's own.
    addMethod(FIniFile, "procedure UpdateFile");
    // The three kinds get no members of their own and inherit those of TCustomIniFile, which has
    // to exist by now. Their names are significant: newIniFile compares against them to choose the
    // settings class.
    for (const char* kind : {"TMemIniFile", "TIniFile", "TkmIniFile"})
        AScript->AddClass(QString::fromLatin1(kind), QStringLiteral("TCustomIniFile"));

    RegisterActiveScript();

    // The field class is only extended, never created here. Clear is added when the script already
    // knows TField.
    FField = AScript->FindClass(QStringLiteral("TField"));
    if (FField)
        addMethod(FField, "procedure Clear");

    // If the class is already there it is extended; otherwise it is created on top of
    // TMemoryStream.
    FStringStream = AScript->FindClass(QStringLiteral("TStringStream"));
    if (!FStringStream)
        FStringStream = AScript->AddClass(QStringLiteral("TStringStream"), QStringLiteral("TMemoryStream"),
                                          &TfsStringStream::staticMetaObject);
    // Looks at the class's own members only, since the text and code page arguments belong to this
    // class and an inherited Create would not serve.
    if (!declares(FStringStream, QStringLiteral("CREATE")))
        FStringStream->AddConstructor(
            QStringLiteral("constructor Create(AString :string = ''; ACodePage :integer = 1251 {CP_UTF8 = 65001})"),
            call);
    addMethod(FStringStream, "function ReadString(Count :integer) :string");
    addMethod(FStringStream, "procedure WriteString(const AString :string)");
    // The data text can only be read; SetProp has no branch for it either.
    addProperty(FStringStream, "DataString", "string", false);

    RegisterConsoleProcess();
    RegisterGrid();
}

// Routes a call by its class to the matching helper or handles it here. The comparison is exact
// for the classes registered above, except that the settings classes are matched through
// inheritance.
QVariant TcallmethodclassObjects::CallMethod(QObject* Instance, TfsClassVariable* ClassType,
                                             const QString& MethodName, TfsMethodParams& Params)
{
    QVariant result = VarNull();
    if (ClassType == FException) {
        // The script class's name goes into the exception object along with the message.
        if (MethodName == u"CREATE")
            result = QVariant::fromValue<QObject*>(new TfsException(textOf(Params, 0), ClassType->Name));
    } else if (ClassType == FWaitCursor) {
        if (MethodName == u"CREATE")
            result = QVariant::fromValue<QObject*>(new TfsWaitCursor);
    } else if (ClassType == FMyWait) {
        result = waitCall(Instance, ClassType, MethodName, Params);
    } else if (ClassType == FIniFile || (ClassType && ClassType->InheritsFrom(FIniFile))) {
        // The descendants TMemIniFile, TIniFile and TkmIniFile arrive here with their own class,
        // which iniCall needs for creation. A call without a class must not reach InheritsFrom,
        // hence the null test in the condition.
        result = iniCall(Instance, ClassType, MethodName, Params);
    } else if (ClassType == FField) {
        // Clear needs a field object; without an instance the call does nothing and returns Null.
        if (MethodName == u"CLEAR" && Instance)
            fsFieldOf(Instance).Clear();
    } else if (ClassType == FStringStream) {
        if (MethodName == u"CREATE") {
            // A clear code page argument is passed on as 0. The declaration itself gives 1251 as
            // the default.
            const int codePage = VarIsClear(Params.Value(1)) ? 0 : AsInteger(Params.Value(1));
            result = QVariant::fromValue<QObject*>(new TfsStringStream(textOf(Params, 0), codePage));
        } else if (auto* s = qobject_cast<TfsStringStream*>(Instance)) {
            // These two need an existing stream object, so they are tried only after the cast
            // succeeds; otherwise the result stays Null.
            if (MethodName == u"READSTRING")
                result = s->ReadString(AsInteger(Params.Value(0)));
            else if (MethodName == u"WRITESTRING")
                s->WriteString(textOf(Params, 0));
        }
    } else {
        // Classes not matched above go to CallData, which gets the result by reference and so may
        // leave it Null.
        CallData(Instance, ClassType, MethodName, Params, result);
    }
    return result;
}

// Reads a property by class and upper-case name. It starts from an invalid variant, where
// CallMethod starts from Null, and an instance of the wrong type leaves it that way.
QVariant TcallmethodclassObjects::GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
{
    QVariant result;
    if (ClassType == FException) {
        // HelpContext is kept as a Qt property under its name rather than in a field such as
        // Message. If no such property exists, property() gives an invalid variant and toInt turns
        // that into 0.
        if (auto* e = qobject_cast<TfsException*>(Instance)) {
            if (PropName == u"MESSAGE")
                result = e->Message;
            else if (PropName == u"HELPCONTEXT")
                result = e->property("HelpContext").toInt();
        }
    } else if (ClassType == FMyWait) {
        if (auto* wait = qobject_cast<TMyWait*>(Instance))
            result = waitGet(wait, PropName);
    } else if (ClassType == FStringStream) {
        // The name is tested together with the cast because DataString is the one property
        // registered for this class here.
        if (auto* s = qobject_cast<TfsStringStream*>(Instance); s && PropName == u"DATASTRING")
            result = s->DataString();
    } else {
        // Properties of the other classes are left to GetData, the counterpart of CallData and
        // SetData.
        GetData(Instance, ClassType, PropName, result);
    }
    return result;
}

// Mirrors GetProp: the same classes are tested in the same order, apart from the string stream,
// whose only property cannot be written. Nothing is reported when the instance has another type;
// the value is simply not stored.
void TcallmethodclassObjects::SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName,
                                      const QVariant& Value)
{
    if (ClassType == FException) {
        // Both values are converted before they are stored. The HelpContext name must match the
        // one GetProp reads, letter for letter, because Qt property names are case-sensitive.
        if (auto* e = qobject_cast<TfsException*>(Instance)) {
            if (PropName == u"MESSAGE")
                e->Message = AsString(Value);
            else if (PropName == u"HELPCONTEXT")
                e->setProperty("HelpContext", AsInteger(Value));
        }
    } else if (ClassType == FMyWait) {
        if (auto* wait = qobject_cast<TMyWait*>(Instance))
            waitSet(wait, PropName, Value);
    } else {
        SetData(Instance, ClassType, PropName, Value);
    }
}
