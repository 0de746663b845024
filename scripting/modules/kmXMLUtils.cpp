/*
 * Puts an XML document model within reach of scripts: the constructor declares the classes, their
 * members and four global functions, and the handlers carry out what a script calls. Method calls
 * enter CallMethod, which serves functions and constructors itself and passes most other calls, by
 * the object's runtime class, to a helper such as callElems or callXML. Property reads and writes
 * go through GetProp and SetProp, or through GetDataProp and SetDataProp for the name and value
 * members. Declarations and handlers are tied by upper-case names and parameter positions, so both
 * sides must change together.
 */
#include "scripting/modules/kmXMLUtils.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"
#include "services/ShowLogUnit.h"

#include <algorithm>

namespace {

const QString XmlCategory = QStringLiteral("XML(Kimbra)");

// Fetches an object argument that a script may leave nil. Code here that uses the object itself
// tests the pointer first; elsewhere the pointer is passed on to the model as it is.
template <class T> T* xmlArgOf(const TfsMethodParams& p, int i) { return fs::paramOptional<T>(p, i); }

// Wraps an object as a plain QObject*, so the variant's type does not depend on the class and the
// receiving side can find the class again with qobject_cast. A null pointer becomes a variant that
// holds null.
QVariant xmlObj(QObject* o) { return QVariant::fromValue<QObject*>(o); }
QString xmlStr(const TfsMethodParams& p, int i) { return p.Value(i).toString(); }
// A value without an integer form reads as 0, because the success flag of toInt is not asked for.
int xmlInt(const TfsMethodParams& p, int i) { return p.Value(i).toInt(); }

// The one spelling used when a Boolean is stored as the text of an element or attribute.
QString xmlBoolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

// An invalid or null argument means seAuto. Ordinals outside 0 to 3 are pulled to the nearest end
// before the cast, so 9 becomes 3 and -1 becomes 0.
TJclStringEncoding xmlEncodingArg(const TfsMethodParams& p, int i)
{
    const QVariant v = p.Value(i);
    return v.isValid() && !VarIsNull(v) ? TJclStringEncoding(std::clamp(v.toInt(), 0, 3)) : seAuto;
}

TfsStream* xmlStreamArg(const TfsMethodParams& p, int i) { return fs::paramAs<TfsStream>(p, i); }

TJclStringStream* xmlCharStreamArg(const TfsMethodParams& p, int i) { return fs::paramAs<TJclStringStream>(p, i); }

// The bytes from the stream's position to its end, as the hexadecimal text of an element's value.
QString xmlHexOfRest(TfsStream* stream) { return QString::fromLatin1(stream->ReadBytes(stream->Size() - stream->Position()).toHex().toUpper()); }

// An open array arrives from the script as a variant list. A value that does not convert to a list
// gives an empty result and no error.
QStringList xmlStringArray(const QVariant& v)
{
    QStringList list;
    for (const QVariant& item : v.toList())
        list << item.toString();
    return list;
}

} // namespace

// Declares everything a script can name from this module. A class is registered after the one it
// derives from, so the base is known by then; member types such as TJclSimpleXMLElem, by contrast,
// appear in declarations before their own class is registered. A method added here also needs a
// branch in the matching handler, spelled in upper case, or calling it ends as method not found.
TCallMethodXML::TCallMethodXML(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TCallMethodXML::CallMethod);
    const TfsGetValueEvent get = Getter(&TCallMethodXML::GetProp);
    const TfsSetValueEvent set = Setter(&TCallMethodXML::SetProp);
    // Registers a batch of declarations that are all served by CallMethod. The leading word
    // decides between constructor and ordinary method, and the test is case-sensitive, so a
    // constructor's declaration has to start with that word in lower case.
    auto methods = [&call](TfsClassVariable* c, std::initializer_list<const char*> decls) {
        for (const char* d : decls) {
            const QString decl = QString::fromLatin1(d);
            if (decl.startsWith(QLatin1String("constructor")))
                c->AddConstructor(decl, call);
            else
                c->AddMethod(decl, call);
        }
    };
    // A read-only property gets an empty setter. Otherwise both directions go through GetProp and
    // SetProp, which recognise the object by its class and the property by its upper-case name.
    auto props = [&](TfsClassVariable* c, std::initializer_list<std::pair<const char*, const char*>> list, bool writable) {
        for (const auto& [name, typ] : list)
            c->AddProperty(QString::fromLatin1(name), QString::fromLatin1(typ), get, writable ? set : TfsSetValueEvent());
    };

    // The order is a contract: the script passes the ordinal and xmlEncodingArg casts it to the
    // C++ enum. In this list seAuto is number 3, the upper end of the range allowed there.
    AScript->AddEnum(QStringLiteral("TJclStringEncoding"), QStringLiteral("seAnsi, seUTF8, seUTF16, seAuto"));
    TfsClassVariable* stringStream = AScript->AddClass(QStringLiteral("TJclStringStream"), QStringLiteral("TObject"),
                                                       &TJclStringStream::staticMetaObject);
    // Positions in these declarations are the indexes that CallMethod reads. The var and out
    // Buffer parameters stand at position 0 and are written back there after the call.
    methods(stringStream, {"constructor Create(AStream: TStream; AOwnsStream: Boolean = False)", "procedure Flush",
                           "function ReadString(var Buffer: string; Start, Count: Longint): Longint",
                           "function Seek(const Offset: Int64; Origin: TSeekOrigin): Int64",
                           "function WriteString(const Buffer: string; Start, Count: Longint): Longint",
                           "function PeekChar(out Buffer: Char): Boolean", "function ReadChar(out Buffer: Char): Boolean",
                           "function WriteChar(Value: Char): Boolean", "function SkipBOM: LongInt",
                           "function WriteBOM: Longint"});
    // BufferSize alone can be set: SetProp has a branch for it and none for the position and
    // stream properties of this class.
    props(stringStream, {{"BufferSize", "Longint"}}, true);
    props(stringStream, {{"PeekPosition", "Int64"}, {"Position", "Int64"}, {"Stream", "TStream"}, {"OwnStream", "boolean"}},
          false);
    // The type may already be declared in the script, and is then left as it is. Seek receives the
    // origin as an ordinal: 0, 1 or 2 in the order given here.
    if (!AScript->Find(QStringLiteral("TSeekOrigin")))
        AScript->AddEnum(QStringLiteral("TSeekOrigin"), QStringLiteral("soBeginning, soCurrent, soEnd"));
    AScript->AddEnumSet(QStringLiteral("TJclSimpleXMLOptions"),
                        QStringLiteral("sxoAutoCreate, sxoAutoIndent, sxoAutoEncodeValue,sxoAutoEncodeEntity, "
                                       "sxoDoNotSaveProlog, sxoTrimPrecedingTextWhitespace,sxoTrimFollowingTextWhitespace, "
                                       "sxoKeepWhitespace, sxoDoNotSaveBOM, sxoCaseSensitive"));

    TfsClassVariable* item = AScript->AddClass(QStringLiteral("TJclSimpleItem"), QStringLiteral("TObject"),
                                               &TJclSimpleItem::staticMetaObject);
    // Name and the value properties sit on the base classes shared by elements, attributes and
    // plain data objects. They have their own pair of handlers, which raise an error for a name
    // they cannot serve, where GetProp would answer with an empty value.
    const TfsGetValueEvent dataGet = Getter(&TCallMethodXML::GetDataProp);
    const TfsSetValueEvent dataSet = Setter(&TCallMethodXML::SetDataProp);
    item->AddProperty(QStringLiteral("Name"), QStringLiteral("string"), dataGet, dataSet);

    TfsClassVariable* data = AScript->AddClass(QStringLiteral("TJclSimpleData"), QStringLiteral("TJclSimpleItem"),
                                               &TJclSimpleData::staticMetaObject);
    methods(data, {"constructor Create(const AName :string = ''; const AValue :string = '')"});
    // Four typed forms of the value. The same two handlers serve them all, and the property name
    // picks the conversion.
    for (const auto& [name, typ] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Value", "string"}, {"IntValue", "int64"}, {"BoolValue", "boolean"}, {"FloatValue", "Extended"}})
        data->AddProperty(QString::fromLatin1(name), QString::fromLatin1(typ), dataGet, dataSet);

    TfsClassVariable* xmlData = AScript->AddClass(QStringLiteral("TJclSimpleXMLData"), QStringLiteral("TJclSimpleData"),
                                                  &TJclSimpleXMLData::staticMetaObject);
    // FullName is declared once for elements and attributes. CallMethod answers it before it
    // reaches the helpers for single classes, which have no branch for it.
    methods(xmlData, {"function FullName:string"});
    props(xmlData, {{"NameSpace", "string"}}, true);

    TfsClassVariable* named = AScript->AddClass(QStringLiteral("TJclSimpleXMLNamedElems"), QStringLiteral("TJclSimpleItem"),
                                                &TJclSimpleXMLNamedElems::staticMetaObject);
    // The suffixes _str, _int, _bool and _stream give each form of Add a name of its own, because
    // the handlers choose by name and not by argument type. The element name is fixed when the
    // object is made, so Add takes a value at most.
    methods(named, {"constructor Create(AElems: TJclSimpleXMLElems; const AName: string)",
                    "function Add: TJclSimpleXMLElemClassic",
                    "function Add_str(const Value: string): TJclSimpleXMLElemClassic",
                    "function Add_int(const Value: Int64): TJclSimpleXMLElemClassic",
                    "function Add_bool(const Value: Boolean): TJclSimpleXMLElemClassic",
                    "function Add_stream(Value: TStream): TJclSimpleXMLElemClassic",
                    "function AddFirst: TJclSimpleXMLElemClassic",
                    "function AddComment(const Value: string): TJclSimpleXMLElemComment",
                    "function AddCData(const Value: string): TJclSimpleXMLElemCData",
                    "function AddText(const Value: string): TJclSimpleXMLElemText", "procedure Clear; virtual",
                    "procedure Delete(const Index: Integer)", "procedure Move(const CurIndex, NewIndex: Integer)",
                    "function IndexOf(const Value: string): Integer",
                    "function IndexOf_XML(const Value: TJclSimpleXMLElem): Integer"});
    props(named, {{"Elems", "TJclSimpleXMLElems"}, {"Count", "integer"}}, false);
    // Reading the default property reaches callNamed as the method ITEM.GET, with the index at
    // position 0.
    named->AddDefaultProperty(QStringLiteral("Item"), QStringLiteral("Index: Integer"), QStringLiteral("TJclSimpleXMLElem"),
                              call, true);

    TfsClassVariable* elems = AScript->AddClass(QStringLiteral("TJclSimpleXMLElems"), QStringLiteral("TObject"),
                                                &TJclSimpleXMLElems::staticMetaObject);
    // Children can be addressed by index, by name or by object, and the suffixes _name and _XML
    // keep those forms apart. The defaults written here, such as -1 for IntValue and True for
    // BoolValue, are what a script gets when no child bears the name, because callElems falls back
    // on parameter 1 in that case.
    methods(elems, {"constructor Create(AParent: TJclSimpleXMLElem)",
                    "function Add(const Name: string): TJclSimpleXMLElemClassic",
                    "function Add_Str(const Name, Value: string): TJclSimpleXMLElemClassic",
                    "function Add_Int(const Name: string; const Value: Int64): TJclSimpleXMLElemClassic",
                    "function Add_Bool(const Name: string; const Value: Boolean): TJclSimpleXMLElemClassic",
                    "function Add_Stream(const Name: string; Value: TStream; BufferSize: Integer = 0): TJclSimpleXMLElemClassic",
                    "function Add_XML(Value: TJclSimpleXMLElem): TJclSimpleXMLElem",
                    "function AddFirst(const Name: string): TJclSimpleXMLElemClassic",
                    "function AddFirst_XML(Value: TJclSimpleXMLElem): TJclSimpleXMLElem",
                    "function AddComment(const Name: string; const Value: string): TJclSimpleXMLElemComment",
                    "function AddCData(const Name: string; const Value: string): TJclSimpleXMLElemCData",
                    "function AddText(const Name: string; const Value: string): TJclSimpleXMLElemText",
                    "function Insert(const Name: string; Index: Integer): TJclSimpleXMLElemClassic",
                    "function Insert_XML(Value: TJclSimpleXMLElem; Index: Integer): TJclSimpleXMLElem", "procedure Clear",
                    "procedure Delete(const Index: Integer)", "procedure Delete_name(const Name: string)",
                    "function Remove(Value: TJclSimpleXMLElem): Integer",
                    "procedure Move(const CurIndex, NewIndex: Integer)", "function IndexOf(const Name: string): Integer",
                    "function IndexOf_XML(const Value: TJclSimpleXMLElem): Integer",
                    "function Value(const Name: string; const Default: string = ''): string",
                    "function IntValue(const Name: string; const Default: Int64 = -1): Int64",
                    "function FloatValue(const Name: string; const Default: Extended = 0): Extended",
                    "function BoolValue(const Name: string; Default: Boolean = True): Boolean",
                    "procedure BinaryValue(const Name: string; Stream: TStream)",
                    "procedure LoadFromStringStream(StringStream: TJclStringStream)",
                    "procedure SaveToStringStream(StringStream: TJclStringStream; const Level: string = '')",
                    "procedure Sort"});
    props(elems, {{"Parent", "TJclSimpleXMLElem"}, {"Count", "integer"}}, false);
    elems->AddDefaultProperty(QStringLiteral("Item"), QStringLiteral("Index: Integer"), QStringLiteral("TJclSimpleXMLElem"),
                              call, true);
    // Both indexed properties take a name and reach callElems, as ITEMNAMED.GET and
    // NAMEDELEMS.GET. The first yields a single element, the second a list object bound to that
    // name.
    elems->AddIndexProperty(QStringLiteral("ItemNamed"), QStringLiteral("Name: string"), QStringLiteral("TJclSimpleXMLElem"),
                            call, true);
    elems->AddIndexProperty(QStringLiteral("NamedElems"), QStringLiteral("Name: string"),
                            QStringLiteral("TJclSimpleXMLNamedElems"), call, true);

    TfsClassVariable* prop = AScript->AddClass(QStringLiteral("TJclSimpleXMLProp"), QStringLiteral("TJclSimpleXMLData"),
                                               &TJclSimpleXMLProp::staticMetaObject);
    methods(prop, {"constructor Create(AParent: TJclSimpleXMLElem; const AName, AValue: string)",
                   "procedure SaveToStringStream(StringStream: TJclStringStream)"});
    props(prop, {{"Parent", "TJclSimpleXMLElem"}, {"SimpleXML", "TJclSimpleXML"}}, false);

    TfsClassVariable* propList = AScript->AddClass(QStringLiteral("TJclSimpleXMLProps"), QStringLiteral("TObject"),
                                                   &TJclSimpleXMLProps::staticMetaObject);
    // In the Insert forms the index comes first, which moves name and value to positions 1 and 2;
    // the Add forms have them at 0 and 1. callProps reads them by these positions.
    methods(propList, {"constructor Create(AParent: TJclSimpleXMLElem)",
                       "procedure SortProperties(const Order: array of string)",
                       "function Add(const Name, Value: string): TJclSimpleXMLProp",
                       "function Add_int(const Name: string; const Value: Int64): TJclSimpleXMLProp",
                       "function Add_bool(const Name: string; const Value: Boolean): TJclSimpleXMLProp",
                       "function Insert(const Index: Integer; const Name, Value: string): TJclSimpleXMLProp",
                       "function Insert_int(const Index: Integer; const Name: string; const Value: Int64): TJclSimpleXMLProp",
                       "function Insert_bool(const Index: Integer; const Name: string; const Value: Boolean): TJclSimpleXMLProp",
                       "procedure Clear", "procedure Delete(const Index: Integer)",
                       "procedure Delete_name(const Name: string)",
                       "function Value(const Name: string; const Default: string = ''): string",
                       "function IntValue(const Name: string; const Default: Int64 = -1): Int64",
                       "function BoolValue(const Name: string; Default: Boolean = True): Boolean",
                       "function FloatValue(const Name: string; const Default: Extended = 0): Extended",
                       "procedure LoadFromStringStream(StringStream: TJclStringStream)",
                       "procedure SaveToStringStream(StringStream: TJclStringStream)"});
    propList->AddDefaultProperty(QStringLiteral("Item"), QStringLiteral("Index: Integer"), QStringLiteral("TJclSimpleXMLProp"),
                                 call, true);
    propList->AddIndexProperty(QStringLiteral("ItemNamed"), QStringLiteral("Name: string"),
                               QStringLiteral("TJclSimpleXMLProp"), call, true);
    props(propList, {{"Count", "Integer"}, {"Parent", "TJclSimpleXMLElem"}}, false);

    TfsClassVariable* elem = AScript->AddClass(QStringLiteral("TJclSimpleXMLElem"), QStringLiteral("TJclSimpleXMLData"),
                                               &TJclSimpleXMLElem::staticMetaObject);
    // callElem serves these for an element of any kind, except the two string stream methods,
    // which go to callStringStream.
    methods(elem, {"constructor Create(ASimpleXML: TJclSimpleXML)", "procedure Assign(Value: TJclSimpleXMLElem)",
                   "procedure Clear", "procedure LoadFromStringStream(StringStream: TJclStringStream)",
                   "procedure SaveToStringStream(StringStream: TJclStringStream; const Level: string = '')",
                   "procedure LoadFromString(const Value: string)", "function SaveToString: string",
                   "procedure GetBinaryValue(Stream: TStream; BufferSize: Integer = 0)",
                   "function GetChildIndex(const AChild: TJclSimpleXMLElem): Integer",
                   "function GetNamedIndex(const AChild: TJclSimpleXMLElem): Integer"});
    elem->AddProperty(QStringLiteral("SimpleXML"), QStringLiteral("TJclSimpleXML"), get, set);
    // The published properties of an element, read-only.
    props(elem, {{"Parent", "TJclSimpleXMLElem"}, {"ChildsCount", "Integer"}, {"ItemCount", "Integer"},
                 {"PropertyCount", "Integer"}, {"HasItems", "Boolean"}, {"HasProperties", "Boolean"},
                 {"Items", "TJclSimpleXMLElems"}, {"Properties", "TJclSimpleXMLProps"}},
          false);

    // The order of the rows matters: the processing instruction stands before the sheet and
    // application kinds that name it as their parent, so it is registered when the loop reaches
    // them.
    const struct { const char* name; const QMetaObject* meta; const char* parent; } elemKinds[] = {
        {"TJclSimpleXMLElemComment", &TJclSimpleXMLElemComment::staticMetaObject, "TJclSimpleXMLElem"},
        {"TJclSimpleXMLElemDocType", &TJclSimpleXMLElemDocType::staticMetaObject, "TJclSimpleXMLElem"},
        {"TJclSimpleXMLElemProcessingInstruction", &TJclSimpleXMLElemProcessingInstruction::staticMetaObject,
         "TJclSimpleXMLElem"},
        {"TJclSimpleXMLElemSheet", &TJclSimpleXMLElemSheet::staticMetaObject, "TJclSimpleXMLElemProcessingInstruction"},
        {"TJclSimpleXMLElemMSOApplication", &TJclSimpleXMLElemMSOApplication::staticMetaObject,
         "TJclSimpleXMLElemProcessingInstruction"},
        {"TJclSimpleXMLElemClassic", &TJclSimpleXMLElemClassic::staticMetaObject, "TJclSimpleXMLElem"},
    };
    for (const auto& k : elemKinds) {
        TfsClassVariable* c = AScript->AddClass(QString::fromLatin1(k.name), QString::fromLatin1(k.parent), k.meta);
        // Just the kinds directly under TJclSimpleXMLElem get the stream methods declared again;
        // the sheet and application kinds have the processing instruction as parent and take them
        // from there. qstrcmp returns 0 for equal texts.
        if (qstrcmp(k.parent, "TJclSimpleXMLElem") == 0)
            methods(c, {"procedure LoadFromStringStream(StringStream: TJclStringStream)",
                        "procedure SaveToStringStream(StringStream: TJclStringStream; const Level: string = '')"});
    }

    TfsClassVariable* prolog = AScript->AddClass(QStringLiteral("TJclSimpleXMLElemsProlog"), QStringLiteral("TObject"),
                                                 &TJclSimpleXMLElemsProlog::staticMetaObject);
    methods(prolog, {"constructor Create(ASimpleXML: TJclSimpleXML)",
                     "function AddComment(const AValue: string): TJclSimpleXMLElemComment",
                     "function AddDocType(const AValue: string): TJclSimpleXMLElemDocType", "procedure Clear",
                     "function AddStyleSheet(const AType, AHRef: string): TJclSimpleXMLElemSheet",
                     "function AddMSOApplication(const AProgId : string): TJclSimpleXMLElemMSOApplication",
                     "procedure LoadFromStringStream(StringStream: TJclStringStream)",
                     "procedure SaveToStringStream(StringStream: TJclStringStream)"});
    props(prolog, {{"Count", "Integer"}, {"SimpleXML", "TJclSimpleXML"}}, false);
    props(prolog, {{"Encoding", "string"}, {"Standalone", "Boolean"}}, true);
    // Assigning Version is accepted and changes nothing.
    prolog->AddProperty(QStringLiteral("Version"), QStringLiteral("string"), get, set);

    TfsClassVariable* xml = AScript->AddClass(QStringLiteral("TJclSimpleXML"), QStringLiteral("TObject"),
                                              &TJclSimpleXML::staticMetaObject);
    // LoadFromResourceName can be compiled against, but a call ends in an exception from callXML.
    // Where an encoding has a default, leaving it out means automatic detection with code page 0.
    methods(xml, {"constructor Create", "procedure LoadFromString(const Value: string)",
                  "procedure LoadFromFile(const FileName: string; Encoding: TJclStringEncoding = seAuto; CodePage: Word = 0)",
                  "procedure LoadFromStream(Stream: TStream; Encoding: TJclStringEncoding = seAuto; CodePage: Word = 0)",
                  "procedure LoadFromStringStream(StringStream: TJclStringStream)",
                  "procedure LoadFromResourceName(Instance: integer; const ResName: string; Encoding: TJclStringEncoding = "
                  "seAuto; CodePage: Word = 0)",
                  "procedure SaveToFile(const FileName: string; Encoding: TJclStringEncoding = seAuto; CodePage: Word = 0)",
                  "procedure SaveToStream(Stream: TStream; Encoding: TJclStringEncoding = seAuto; CodePage: Word = 0)",
                  "procedure SaveToStringStream(StringStream: TJclStringStream)", "function SaveToString: string",
                  "function SaveToStringEncoding(Encoding: TJclStringEncoding; CodePage: Word = 0): string"});
    props(xml, {{"CodePage", "Word"}}, false);
    // XMLData is no stored string: assigning it parses the text into the document, and each read
    // serialises the document anew. A script that needs the text several times does better to keep
    // a copy.
    props(xml, {{"Prolog", "TJclSimpleXMLElemsProlog"}, {"Root", "TJclSimpleXMLElemClassic"}, {"XMLData", "string"},
                {"BaseIndentString", "string"}, {"IndentString", "string"}, {"Options", "TJclSimpleXMLOptions"}},
          true);

    // These four functions belong to no class, and that is how CallMethod tells them apart:
    // ClassType is null for them.
    AScript->AddMethod(QStringLiteral("function FindFirstElem(ParentElem :tjclSimpleXMLElem; Name :string) :tjclSimpleXMLElem"),
                       call, XmlCategory, QStringLiteral("Найти первый дочерний элемент с именем Name"));
    AScript->AddMethod(QStringLiteral("function FindNextElem(LastElem :TjclSimpleXMLElem) :tjclSimpleXMLElem"), call,
                       XmlCategory, QStringLiteral("Найти следующий элемент с тем же именем"));
    AScript->AddMethod(QStringLiteral("function FindFirstElemByPath(ParentElem :TjclSimpleXMLElem; FullPath :string; "
                                      "Separators :string = ';') :TjclSimpleXMLElem"),
                       call, XmlCategory,
                       QStringLiteral("Найти элемент по пути. В пути указывается всё дерево, имена через точку с запятой"));
    AScript->AddMethod(QStringLiteral("function ValidateXMLFileWithXSD(const XMLFileName, XSDFileName: string): string"),
                       call, XmlCategory, QStringLiteral("Проверить XML-файл по XSD-схеме; пустая строка - файл верен"));
}

// Works through the cases in a fixed order: global functions, constructors, FullName, the string
// stream, the stream methods shared by several classes, and last the helper for the object's
// class. RaiseScriptMethodNotFound has to throw: after its first use the code goes on to
// dereference ClassType, and at the end of the method no value is returned.
QVariant TCallMethodXML::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                    TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (!ClassType) {
        // The finders work on QDomElement, while scripts hold wrapper objects. The document of the
        // element from which the search started supplies the wrapper for the node found. A null
        // node or a missing start element gives the script a null object.
        auto elemOf = [](const QDomElement& found, TJclSimpleXMLElem* near) {
            return xmlObj(found.isNull() || !near ? nullptr : near->SimpleXML()->ElemOf(found));
        };
        // A nil parent skips the search and passes a null QDomElement on, so the script gets nil
        // and no exception.
        if (MethodName == u"FINDFIRSTELEM") {
            auto* parent = xmlArgOf<TJclSimpleXMLElem>(P, 0);
            return elemOf(parent ? FindFirstElem(parent->Node().toElement(), xmlStr(P, 1)) : QDomElement(), parent);
        }
        // The last element found is the only input, so a script loops by feeding each result back
        // in until it gets nil. Passing nil is harmless and yields nil again.
        if (MethodName == u"FINDNEXTELEM") {
            auto* last = xmlArgOf<TJclSimpleXMLElem>(P, 0);
            return elemOf(last ? FindNextElem(last->Node().toElement()) : QDomElement(), last);
        }
        if (MethodName == u"FINDFIRSTELEMBYPATH") {
            auto* parent = xmlArgOf<TJclSimpleXMLElem>(P, 0);
            return elemOf(parent ? FindFirstElemByPath(parent->Node().toElement(), xmlStr(P, 1), xmlStr(P, 2)) : QDomElement(),
                          parent);
        }
        if (MethodName == u"VALIDATEXMLFILEWITHXSD")
            return ValidateXMLFileWithXSD(xmlStr(P, 0), xmlStr(P, 1));
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }
    const QString cls = ClassType->UpperName;
    // A constructor has no instance to inspect, so the class name alone selects the branch. A
    // class without a branch here falls through to the instance test below and, having no
    // instance, ends as method not found.
    if (MethodName.startsWith(u"CREATE")) {
        if (cls == u"TJCLSTRINGSTREAM")
            return xmlObj(new TJclStringStream(xmlStreamArg(P, 0), AsBoolean(P.Value(1))));
        if (cls == u"TJCLSIMPLEXML")
            return xmlObj(new TJclSimpleXML);
        if (cls == u"TJCLSIMPLEDATA")
            return xmlObj(new TJclSimpleData(xmlStr(P, 0), xmlStr(P, 1)));
        if (cls == u"TJCLSIMPLEXMLELEM") {
            auto* owner = xmlArgOf<TJclSimpleXML>(P, 0);
            // The node of an element is created by a document, so there is nothing to build it
            // with when the owner is nil.
            if (!owner)
                throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
            // Qt answers an empty tag name with a null element, so the node is created under a
            // placeholder name that is blanked afterwards. The result is a nameless element that
            // belongs to the document but has no place in its tree yet; the script still has to
            // name and insert it.
            QDomElement made = owner->Document().createElement(QStringLiteral("elem"));
            made.setTagName(QString());
            return xmlObj(owner->ElemOf(made));
        }
        // No new list is made here: the script receives the list that the parent element itself
        // supplies, and nil for a nil parent. The attribute list and the named list below are
        // obtained from their parent in the same way.
        if (cls == u"TJCLSIMPLEXMLELEMS") {
            auto* parent = xmlArgOf<TJclSimpleXMLElem>(P, 0);
            return xmlObj(parent ? parent->Items() : nullptr);
        }
        if (cls == u"TJCLSIMPLEXMLPROPS") {
            auto* parent = xmlArgOf<TJclSimpleXMLElem>(P, 0);
            return xmlObj(parent ? parent->Properties() : nullptr);
        }
        if (cls == u"TJCLSIMPLEXMLNAMEDELEMS") {
            auto* list = xmlArgOf<TJclSimpleXMLElems>(P, 0);
            return xmlObj(list ? list->NamedElems(xmlStr(P, 1)) : nullptr);
        }
        // Unlike the lists, an attribute is a new object. The parent pointer is handed to it even
        // when it is nil.
        if (cls == u"TJCLSIMPLEXMLPROP")
            return xmlObj(new TJclSimpleXMLProp(xmlArgOf<TJclSimpleXMLElem>(P, 0), xmlStr(P, 1), xmlStr(P, 2)));
        // The owner may be nil here. callStringStream allows for a prolog without a document when
        // it saves one.
        if (cls == u"TJCLSIMPLEXMLELEMSPROLOG") {
            auto* owner = xmlArgOf<TJclSimpleXML>(P, 0);
            return xmlObj(new TJclSimpleXMLElemsProlog(owner));
        }
    }
    // From here on the branches work on an object, so a call without one stops now and the casts
    // below need no null test of their own.
    if (!Instance)
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    if (cls == u"TJCLSIMPLEXMLDATA" && MethodName == u"FULLNAME") {
        if (auto* d = qobject_cast<TJclSimpleXMLData*>(Instance))
            return d->FullName();
    }
    // The string stream is handled in place, before the XML classes. Flush is accepted and does
    // nothing; a name without a branch raises at the end of the block and does not reach the later
    // casts.
    if (auto* ss = qobject_cast<TJclStringStream*>(Instance)) {
        if (MethodName == u"FLUSH")
            return QVariant();
        // Buffer is a var parameter: the script's text goes in, ReadString works on a local copy,
        // and the new text is put back into Params[0]. P is a const view of the same list, so the
        // write has to go through Params. The script's result is the number that ReadString
        // returns.
        if (MethodName == u"READSTRING") {
            QString buffer = P.Value(0).toString();
            const int n = ss->ReadString(buffer, xmlInt(P, 1), xmlInt(P, 2));
            Params[0] = buffer;
            return n;
        }
        // The offset is read as 64 bits, so positions beyond the int range keep their value; the
        // origin is the ordinal of TSeekOrigin.
        if (MethodName == u"SEEK")
            return ss->Seek(AsInt64(P.Value(0)), xmlInt(P, 1));
        if (MethodName == u"WRITESTRING")
            return ss->WriteString(xmlStr(P, 0), xmlInt(P, 1), xmlInt(P, 2));
        // The out parameter is written in both outcomes: after a failed read it holds an empty
        // text and not the caller's old character. The Boolean result is what tells the two apart.
        if (MethodName == u"PEEKCHAR" || MethodName == u"READCHAR") {
            QChar c;
            const bool ok = MethodName == u"PEEKCHAR" ? ss->PeekChar(c) : ss->ReadChar(c);
            Params[0] = ok ? QString(c) : QString();
            return ok;
        }
        if (MethodName == u"WRITECHAR") {
            // A Char arrives as text. An empty text has no first character to take and raises a
            // range error; of a longer one just the first character is written, so 'ab' writes
            // 'a'.
            const QString v = xmlStr(P, 0);
            if (v.isEmpty())
                throw ERangeError();
            ss->WriteChar(v[0]);
            return true;
        }
        if (MethodName == u"SKIPBOM")
            return ss->SkipBOM();
        if (MethodName == u"WRITEBOM")
            return ss->WriteBOM();
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }
    // These two names exist on several classes, and the helpers below have no branch for them, so
    // this test has to come before the dispatch by class.
    if (MethodName == u"LOADFROMSTRINGSTREAM" || MethodName == u"SAVETOSTRINGSTREAM")
        return callStringStream(Instance, MethodName, Params);
    if (auto* e = qobject_cast<TJclSimpleXMLElems*>(Instance))
        return callElems(*e, MethodName, Params);
    if (auto* n = qobject_cast<TJclSimpleXMLNamedElems*>(Instance))
        return callNamed(*n, MethodName, Params);
    if (auto* p = qobject_cast<TJclSimpleXMLProps*>(Instance))
        return callProps(*p, MethodName, Params);
    // The cast also matches the comment, sheet and other kinds derived from the element class, so
    // callElem serves them too.
    if (auto* e = qobject_cast<TJclSimpleXMLElem*>(Instance))
        return callElem(*e, MethodName, Params);
    if (auto* x = qobject_cast<TJclSimpleXML*>(Instance))
        return callXML(*x, MethodName, Params);
    if (auto* p = qobject_cast<TJclSimpleXMLElemsProlog*>(Instance))
        return callProlog(*p, MethodName, Params);
    RaiseScriptMethodNotFound(this, ClassType, MethodName);
}

// Serves the child list of an element, reading parameters at the positions declared in the
// constructor. Branches with a result return at once; plain procedures fall through to the empty
// QVariant at the end. An unmatched name raises an error that carries the class name.
QVariant TCallMethodXML::callElems(TJclSimpleXMLElems& E, const QString& M, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (M == u"ITEM.GET")
        return xmlObj(E.Item(xmlInt(P, 0)));
    if (M == u"ITEMNAMED.GET")
        return xmlObj(E.ItemNamed(xmlStr(P, 0)));
    if (M == u"NAMEDELEMS.GET")
        return xmlObj(E.NamedElems(xmlStr(P, 0)));
    if (M == u"ADD")
        return xmlObj(E.Add(xmlStr(P, 0)));
    if (M == u"ADD_STR")
        return xmlObj(E.Add(xmlStr(P, 0), xmlStr(P, 1)));
    // The number is stored as decimal text. It is read as 64 bits, so 5000000000, which does not
    // fit an int, keeps all its digits.
    if (M == u"ADD_INT")
        return xmlObj(E.Add(xmlStr(P, 0), QString::number(AsInt64(P.Value(1)))));
    if (M == u"ADD_BOOL")
        return xmlObj(E.Add(xmlStr(P, 0), xmlBoolText(AsBoolean(P.Value(1)))));
    // If bytes 10 and 255 remain in the stream, the element's text becomes 0AFF. Bytes before the
    // current position are not included, so a script that has just filled the stream must rewind
    // it first.
    if (M == u"ADD_STREAM")
        return xmlObj(E.Add(xmlStr(P, 0), xmlHexOfRest(xmlStreamArg(P, 1))));
    if (M == u"BINARYVALUE") {
        // When no child has the name, nothing is written to the stream and no error is raised, so
        // a script cannot tell a missing child from an empty one by this call.
        const TJclSimpleXMLElem* e = E.Find(xmlStr(P, 0));
        TfsStream* stream = xmlStreamArg(P, 1);
        if (e)
            stream->WriteBytes(e->BinaryValue());
        return QVariant();
    }
    if (M == u"ADD_XML")
        return xmlObj(E.AddXML(xmlArgOf<TJclSimpleXMLElem>(P, 0)));
    // AddFirst is an insertion at index 0 and returns the new element; AddFirst_XML below passes
    // an existing element with the same index.
    if (M == u"ADDFIRST")
        return xmlObj(E.Insert(xmlStr(P, 0), 0));
    if (M == u"ADDFIRST_XML")
        return xmlObj(E.AddXML(xmlArgOf<TJclSimpleXMLElem>(P, 0), 0));
    // The name at position 0 is not read: comments, CDATA sections and text nodes carry no tag
    // name in XML, so the value at position 1 is all that these three branches need.
    if (M == u"ADDCOMMENT")
        return xmlObj(E.AddComment(xmlStr(P, 1)));
    if (M == u"ADDCDATA")
        return xmlObj(E.AddCData(xmlStr(P, 1)));
    if (M == u"ADDTEXT")
        return xmlObj(E.AddText(xmlStr(P, 1)));
    if (M == u"INSERT")
        return xmlObj(E.Insert(xmlStr(P, 0), xmlInt(P, 1)));
    if (M == u"INSERT_XML")
        return xmlObj(E.AddXML(xmlArgOf<TJclSimpleXMLElem>(P, 0), xmlInt(P, 1)));
    // The model overloads Delete, and the conversion picks the version: AsInteger removes by
    // index, AsString by name. Delete_name with the number 3 therefore looks for a child called 3,
    // not for the one at index 3. Remove and the two IndexOf forms return a number to the script.
    if (M == u"CLEAR")
        E.Clear();
    else if (M == u"DELETE")
        E.Delete(AsInteger(P.Value(0)));
    else if (M == u"DELETE_NAME")
        E.Delete(AsString(P.Value(0)));
    else if (M == u"REMOVE")
        return E.Remove(xmlArgOf<TJclSimpleXMLElem>(P, 0));
    else if (M == u"MOVE")
        E.Move(xmlInt(P, 0), xmlInt(P, 1));
    else if (M == u"INDEXOF")
        return E.IndexOf(xmlStr(P, 0));
    else if (M == u"INDEXOF_XML")
        return E.IndexOf(xmlArgOf<TJclSimpleXMLElem>(P, 0));
    else if (M == u"VALUE")
        return E.Value(xmlStr(P, 0), xmlStr(P, 1));
    else if (M == u"INTVALUE") {
        // Find separates a missing child from one that is present: the default at position 1
        // counts only when there is no child, and otherwise the child's own conversion decides.
        // With the declared default a missing child yields -1.
        const TJclSimpleXMLElem* e = E.Find(xmlStr(P, 0));
        return e ? e->IntValue() : AsInt64(P.Value(1));
    } else if (M == u"FLOATVALUE") {
        const TJclSimpleXMLElem* e = E.Find(xmlStr(P, 0));
        return e ? e->FloatValue() : AsFloat(P.Value(1));
    } else if (M == u"BOOLVALUE") {
        // The declared default is True, so a missing child reads as True unless the script passes
        // False.
        const TJclSimpleXMLElem* e = E.Find(xmlStr(P, 0));
        return e ? e->BoolValue() : AsBoolean(P.Value(1));
    } else if (M == u"SORT")
        E.Sort();
    else
        RaiseScriptMethodNotFound(this, nullptr, QStringLiteral("TJclSimpleXMLElems.") + M);
    return QVariant();
}

// Works on the elements of one name within a list. The name is held by the object, so values begin
// at position 0, one place earlier than in callElems. Indexes given to Item, Delete and Move are
// passed to the named list and not to the full child list.
QVariant TCallMethodXML::callNamed(TJclSimpleXMLNamedElems& N, const QString& M, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (M == u"ITEM.GET")
        return xmlObj(N.Item(xmlInt(P, 0)));
    if (M == u"ADD")
        return xmlObj(N.Add());
    if (M == u"ADD_STR")
        return xmlObj(N.Add(xmlStr(P, 0)));
    if (M == u"ADD_INT")
        return xmlObj(N.Add(QString::number(AsInt64(P.Value(0)))));
    if (M == u"ADD_BOOL")
        return xmlObj(N.Add(xmlBoolText(AsBoolean(P.Value(0)))));
    if (M == u"ADD_STREAM")
        return xmlObj(N.Add(xmlHexOfRest(xmlStreamArg(P, 0))));
    if (M == u"ADDFIRST")
        return xmlObj(N.AddFirst());
    // Comments, CDATA sections and text have no tag name that could match, so these three go to
    // the full list behind the named one, reached through Elems.
    if (M == u"ADDCOMMENT")
        return xmlObj(N.Elems()->AddComment(xmlStr(P, 0)));
    if (M == u"ADDCDATA")
        return xmlObj(N.Elems()->AddCData(xmlStr(P, 0)));
    if (M == u"ADDTEXT")
        return xmlObj(N.Elems()->AddText(xmlStr(P, 0)));
    if (M == u"CLEAR")
        N.Clear();
    else if (M == u"DELETE")
        N.Delete(xmlInt(P, 0));
    else if (M == u"MOVE")
        N.Move(xmlInt(P, 0), xmlInt(P, 1));
    else if (M == u"INDEXOF")
        return N.IndexOf(xmlStr(P, 0));
    else if (M == u"INDEXOF_XML")
        return N.IndexOf(xmlArgOf<TJclSimpleXMLElem>(P, 0));
    else
        RaiseScriptMethodNotFound(this, nullptr, QStringLiteral("TJclSimpleXMLNamedElems.") + M);
    return QVariant();
}

// The attribute counterpart of callElems, with the same treatment of numbers, Booleans and
// defaults and the same split between Delete by index and by name. Values are text in the end:
// Add_bool with True stores the text True, and Add_int with 7 stores 7.
QVariant TCallMethodXML::callProps(TJclSimpleXMLProps& L, const QString& M, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (M == u"ITEM.GET")
        return xmlObj(L.Item(xmlInt(P, 0)));
    if (M == u"ITEMNAMED.GET")
        return xmlObj(L.ItemNamed(xmlStr(P, 0)));
    if (M == u"SORTPROPERTIES")
        L.SortProperties(xmlStringArray(P.Value(0)));
    else if (M == u"ADD")
        return xmlObj(L.Add(xmlStr(P, 0), xmlStr(P, 1)));
    else if (M == u"ADD_INT")
        return xmlObj(L.Add(xmlStr(P, 0), QString::number(AsInt64(P.Value(1)))));
    else if (M == u"ADD_BOOL")
        return xmlObj(L.Add(xmlStr(P, 0), xmlBoolText(AsBoolean(P.Value(1)))));
    else if (M == u"INSERT")
        return xmlObj(L.Insert(xmlInt(P, 0), xmlStr(P, 1), xmlStr(P, 2)));
    else if (M == u"INSERT_INT")
        return xmlObj(L.Insert(xmlInt(P, 0), xmlStr(P, 1), QString::number(AsInt64(P.Value(2)))));
    else if (M == u"INSERT_BOOL")
        return xmlObj(L.Insert(xmlInt(P, 0), xmlStr(P, 1), xmlBoolText(AsBoolean(P.Value(2)))));
    else if (M == u"CLEAR")
        L.Clear();
    else if (M == u"DELETE")
        L.Delete(AsInteger(P.Value(0)));
    else if (M == u"DELETE_NAME")
        L.Delete(AsString(P.Value(0)));
    else if (M == u"VALUE")
        return L.Value(xmlStr(P, 0), xmlStr(P, 1));
    else if (M == u"INTVALUE") {
        // As with elements, the default at position 1 applies to a missing attribute. A present
        // one is converted by its own method, whatever its text.
        const TJclSimpleXMLProp* p = L.Find(xmlStr(P, 0));
        return p ? p->IntValue() : AsInt64(P.Value(1));
    } else if (M == u"BOOLVALUE") {
        const TJclSimpleXMLProp* p = L.Find(xmlStr(P, 0));
        return p ? p->BoolValue() : AsBoolean(P.Value(1));
    } else if (M == u"FLOATVALUE") {
        const TJclSimpleXMLProp* p = L.Find(xmlStr(P, 0));
        return p ? p->FloatValue() : AsFloat(P.Value(1));
    } else
        RaiseScriptMethodNotFound(this, nullptr, QStringLiteral("TJclSimpleXMLProps.") + M);
    return QVariant();
}

// Covers operations on one element; its children and attributes are reached through the Items and
// Properties objects. GetBinaryValue hands all bytes over in a single write, so the declared
// BufferSize has no influence. The two index methods pass a nil child on to the element.
QVariant TCallMethodXML::callElem(TJclSimpleXMLElem& E, const QString& M, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (M == u"ASSIGN")
        E.Assign(xmlArgOf<TJclSimpleXMLElem>(P, 0));
    else if (M == u"CLEAR")
        E.Clear();
    else if (M == u"LOADFROMSTRING")
        E.LoadFromString(xmlStr(P, 0));
    else if (M == u"SAVETOSTRING")
        return E.SaveToString();
    else if (M == u"GETBINARYVALUE")
        xmlStreamArg(P, 0)->WriteBytes(E.BinaryValue());
    else if (M == u"GETCHILDINDEX")
        return E.GetChildIndex(xmlArgOf<TJclSimpleXMLElem>(P, 0));
    else if (M == u"GETNAMEDINDEX")
        return E.GetNamedIndex(xmlArgOf<TJclSimpleXMLElem>(P, 0));
    else
        RaiseScriptMethodNotFound(this, nullptr, QStringLiteral("TJclSimpleXMLElem.") + M);
    return QVariant();
}

// Loads and saves the whole document. The encoding and code page follow the file name or stream at
// positions 1 and 2; SaveToStringEncoding has no such target, so there they move to positions 0
// and 1. For LoadFromResourceName the message quotes position 1, since position 0 is the module
// instance.
QVariant TCallMethodXML::callXML(TJclSimpleXML& X, const QString& M, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (M == u"LOADFROMSTRING")
        X.LoadFromString(xmlStr(P, 0));
    else if (M == u"LOADFROMFILE")
        X.LoadFromFile(xmlStr(P, 0), xmlEncodingArg(P, 1), xmlInt(P, 2));
    else if (M == u"SAVETOFILE")
        X.SaveToFile(xmlStr(P, 0), xmlEncodingArg(P, 1), xmlInt(P, 2));
    else if (M == u"SAVETOSTRING")
        return X.SaveToString();
    else if (M == u"LOADFROMSTREAM") {
        // Reading starts at the stream's current position, which lets a script skip a header: at
        // position 20 of 100 bytes, the remaining 80 are parsed. A stream that has just been
        // written must be rewound first.
        TfsStream* stream = xmlStreamArg(P, 0);
        X.LoadFromBytes(stream->ReadBytes(stream->Size() - stream->Position()), xmlEncodingArg(P, 1), xmlInt(P, 2));
    } else if (M == u"SAVETOSTREAM")
        xmlStreamArg(P, 0)->WriteBytes(X.SaveToBytes(xmlEncodingArg(P, 1), xmlInt(P, 2)));
    else if (M == u"SAVETOSTRINGENCODING")
        return X.SaveToStringEncoding(xmlEncodingArg(P, 0), xmlInt(P, 1));
    else if (M == u"LOADFROMRESOURCENAME")
        throw Exception(QStringLiteral("Ресурс не найден: ") + xmlStr(P, 1));
    else
        RaiseScriptMethodNotFound(this, nullptr, QStringLiteral("TJclSimpleXML.") + M);
    return QVariant();
}

// The Add forms return the new item as an object, so a script can go on working with it. Encoding,
// Standalone and Version are properties and are served by GetProp and SetProp instead.
QVariant TCallMethodXML::callProlog(TJclSimpleXMLElemsProlog& L, const QString& M, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (M == u"ADDCOMMENT")
        return xmlObj(L.AddComment(xmlStr(P, 0)));
    if (M == u"ADDDOCTYPE")
        return xmlObj(L.AddDocType(xmlStr(P, 0)));
    if (M == u"CLEAR")
        L.Clear();
    else if (M == u"ADDSTYLESHEET")
        return xmlObj(L.AddStyleSheet(xmlStr(P, 0), xmlStr(P, 1)));
    else if (M == u"ADDMSOAPPLICATION")
        return xmlObj(L.AddMSOApplication(xmlStr(P, 0)));
    else
        RaiseScriptMethodNotFound(this, nullptr, QStringLiteral("TJclSimpleXMLElemsProlog.") + M);
    return QVariant();
}

// Moves XML text between an object and a character stream. A bare fragment is not a document, so
// lists, attributes and prologs are loaded by parsing the text inside a temporary document and
// carrying the parts over. Saving writes the fragment without that wrapper.
QVariant TCallMethodXML::callStringStream(QObject* Instance, const QString& M, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    TJclStringStream* ss = xmlCharStreamArg(P, 0);
    // CallMethod sends just two names here, so whatever is not the load name is a save.
    const bool load = M == u"LOADFROMSTRINGSTREAM";
    // The indentation level is used when an element or a list is saved; the other branches leave
    // it aside.
    const QString level = xmlStr(P, 1);
    // A document and a single element are complete units of XML, so their own string methods do
    // the work and no wrapper is needed.
    if (auto* x = qobject_cast<TJclSimpleXML*>(Instance)) {
        if (load)
            x->LoadFromString(ss->ReadAll());
        else
            ss->Write(x->SaveToString());
    } else if (auto* e = qobject_cast<TJclSimpleXMLElem*>(Instance)) {
        if (load)
            e->LoadFromString(ss->ReadAll());
        else
            ss->Write(e->SaveToString(level));
    } else if (auto* l = qobject_cast<TJclSimpleXMLElems*>(Instance)) {
        if (load) {
            // The elements of the text become children of the list's element.
            TJclSimpleXML* x = l->Parent()->SimpleXML();
            // XML allows one root, while the text may hold several siblings. Elements a and b side
            // by side are therefore parsed as the children of a temporary root r.
            TJclSimpleXML holder;
            // The options are copied before parsing, so the fragment is read under the same
            // settings as the target document. Set after the load, they would come too late for
            // it.
            holder.Options = x->Options;
            holder.LoadFromString(QStringLiteral("<r>") + ss->ReadAll() + QStringLiteral("</r>"));
            // The list is not cleared beforehand, so loading adds to the children that are already
            // there.
            for (TJclSimpleXMLElem* child : holder.Root()->Items()->List())
                l->AddXML(child);
        } else {
            // The siblings are written one after another with no enclosing element, which is the
            // form that the load branch accepts.
            for (TJclSimpleXMLElem* child : l->List())
                ss->Write(child->SaveToString(level));
        }
    } else if (auto* p = qobject_cast<TJclSimpleXMLProps*>(Instance)) {
        if (load) {
            // Attributes can stand only inside a tag, so the text is placed in the tag of an empty
            // element r. With a="1" b="2" in the stream, r gets two attributes, and these are then
            // added to the target list, which is not emptied first.
            TJclSimpleXML holder;
            holder.LoadFromString(QStringLiteral("<r ") + ss->ReadAll() + QStringLiteral("/>"));
            TJclSimpleXMLProps* read = holder.Root()->Properties();
            // FullName is copied and not Name, so a namespace prefix goes along with the
            // attribute.
            for (int k = 0; k < read->Count(); ++k)
                p->Add(read->Item(k)->FullName(), read->Item(k)->Value());
        } else {
            ss->Write(p->ToXML());
        }
    } else if (auto* p = qobject_cast<TJclSimpleXMLProp*>(Instance)) {
        // The leading space separates the attribute from whatever precedes it in the tag. Loading
        // is not declared for a single attribute, and a load request would leave it unchanged.
        if (!load)
            ss->Write(u' ' + p->ToXML());
    } else if (auto* l = qobject_cast<TJclSimpleXMLElemsProlog*>(Instance)) {
        if (load) {
            // A prolog alone is no well-formed document, so an empty root is put after it. The
            // parse comes before Clear: if it throws, the old prolog is still intact.
            TJclSimpleXML holder;
            holder.LoadFromString(ss->ReadAll() + QStringLiteral("<r/>"));
            l->Clear();
            // Encoding and Standalone are fields of the prolog and not items, so the loop below
            // would not bring them over.
            l->Encoding = holder.Prolog()->Encoding;
            l->Standalone = holder.Prolog()->Standalone;
            for (int k = 0; k < holder.Prolog()->Count(); ++k) {
                const TJclSimpleXMLElem* e = holder.Prolog()->Item(k);
                // The items belong to the temporary document, which ends with this block, so each
                // is rebuilt in the target according to its kind. Whatever is neither a comment
                // nor a document type, a style sheet for example, is created again as a processing
                // instruction from its name and value.
                if (qobject_cast<const TJclSimpleXMLElemComment*>(e))
                    l->AddComment(e->Value());
                else if (qobject_cast<const TJclSimpleXMLElemDocType*>(e))
                    l->AddDocType(e->Value());
                else
                    l->AddInstruction(e->Name(), e->Value());
            }
        } else {
            // A prolog may have no document and thus no options to ask; it is then saved without
            // indentation. The null test has to stay in front of the option test.
            ss->Write(l->SaveToString(l->SimpleXML() && (l->SimpleXML()->Options & sxoAutoIndent)));
        }
    } else {
        RaiseScriptMethodNotFound(this, nullptr, M);
    }
    return QVariant();
}

// Name is looked up on the item base class and the other properties on the data class. That is why
// a named list answers Name but raises an error for Value. A failed cast also ends in that error,
// so a null instance is reported as a missing property.
QVariant TCallMethodXML::GetDataProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
{
    if (PropName == u"NAME") {
        if (auto* i = qobject_cast<TJclSimpleItem*>(Instance))
            return i->Name();
    } else if (auto* d = qobject_cast<TJclSimpleData*>(Instance)) {
        if (PropName == u"VALUE")
            return d->Value();
        if (PropName == u"INTVALUE")
            return d->IntValue();
        if (PropName == u"BOOLVALUE")
            return d->BoolValue();
        if (PropName == u"FLOATVALUE")
            return d->FloatValue();
    }
    RaiseScriptPropertyNotFound(this, ClassType, PropName);
}

void TCallMethodXML::SetDataProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName,
                                 const QVariant& Value)
{
    if (PropName == u"NAME") {
        if (auto* i = qobject_cast<TJclSimpleItem*>(Instance)) {
            i->SetName(Value.toString());
            return;
        }
    } else if (auto* d = qobject_cast<TJclSimpleData*>(Instance)) {
        if (PropName == u"VALUE")
            return d->SetValue(Value.toString());
        if (PropName == u"INTVALUE")
            return d->SetIntValue(Value.toLongLong());
        if (PropName == u"BOOLVALUE")
            return d->SetBoolValue(Value.toBool());
        if (PropName == u"FLOATVALUE")
            return d->SetFloatValue(Value.toDouble());
    }
    RaiseScriptPropertyNotFound(this, ClassType, PropName);
}

// Finds the class of the object by casts and then the property by name. A name that the class does
// not have yields an empty QVariant and no error, so a property declared in the constructor but
// forgotten here shows up as an empty value in the script.
QVariant TCallMethodXML::GetProp(QObject* Instance, TfsClassVariable*, const QString& PropName)
{
    if (auto* ss = qobject_cast<TJclStringStream*>(Instance)) {
        if (PropName == u"BUFFERSIZE") return ss->BufferSize;
        if (PropName == u"PEEKPOSITION") return ss->PeekPosition();
        if (PropName == u"POSITION") return ss->Position();
        if (PropName == u"STREAM") return xmlObj(ss->Stream());
        if (PropName == u"OWNSTREAM") return ss->OwnStream();
        return QVariant();
    }
    if (auto* x = qobject_cast<TJclSimpleXML*>(Instance)) {
        if (PropName == u"CODEPAGE") return int(x->CodePage());
        if (PropName == u"PROLOG") return xmlObj(x->Prolog());
        if (PropName == u"ROOT") return xmlObj(x->Root());
        if (PropName == u"XMLDATA") return x->SaveToString();
        if (PropName == u"BASEINDENTSTRING") return x->BaseIndentString;
        if (PropName == u"INDENTSTRING") return x->IndentString;
        // Bits outside the mask are kept from the script here, just as SetProp drops them on the
        // way in.
        if (PropName == u"OPTIONS") return x->Options & SimpleXMLOptionsMask;
        return QVariant();
    }
    // NameSpace belongs to the common base of elements and attributes. It has to be tested before
    // their blocks, because those return for any name, known or not, and would answer it with an
    // empty value.
    if (auto* d = qobject_cast<TJclSimpleXMLData*>(Instance); d && PropName == u"NAMESPACE")
        return d->NameSpace();
    if (auto* e = qobject_cast<TJclSimpleXMLElem*>(Instance)) {
        if (PropName == u"SIMPLEXML") return xmlObj(e->SimpleXML());
        if (PropName == u"PARENT") return xmlObj(e->Parent());
        if (PropName == u"CHILDSCOUNT") return e->ChildsCount();
        if (PropName == u"ITEMCOUNT") return e->ItemCount();
        if (PropName == u"PROPERTYCOUNT") return e->PropertyCount();
        if (PropName == u"HASITEMS") return e->HasItems();
        if (PropName == u"HASPROPERTIES") return e->HasProperties();
        if (PropName == u"ITEMS") return xmlObj(e->Items());
        if (PropName == u"PROPERTIES") return xmlObj(e->Properties());
        return QVariant();
    }
    if (auto* p = qobject_cast<TJclSimpleXMLProp*>(Instance)) {
        if (PropName == u"PARENT") return xmlObj(p->ParentElem());
        if (PropName == u"SIMPLEXML") return xmlObj(p->SimpleXML());
        return QVariant();
    }
    if (auto* l = qobject_cast<TJclSimpleXMLElems*>(Instance)) {
        if (PropName == u"PARENT") return xmlObj(l->Parent());
        if (PropName == u"COUNT") return l->Count();
        return QVariant();
    }
    if (auto* n = qobject_cast<TJclSimpleXMLNamedElems*>(Instance)) {
        if (PropName == u"ELEMS") return xmlObj(n->Elems());
        if (PropName == u"COUNT") return n->Count();
        return QVariant();
    }
    if (auto* l = qobject_cast<TJclSimpleXMLProps*>(Instance)) {
        if (PropName == u"COUNT") return l->Count();
        if (PropName == u"PARENT") return xmlObj(l->Parent());
        return QVariant();
    }
    if (auto* l = qobject_cast<TJclSimpleXMLElemsProlog*>(Instance)) {
        if (PropName == u"COUNT") return l->Count();
        if (PropName == u"ENCODING") return l->Encoding;
        if (PropName == u"SIMPLEXML") return xmlObj(l->SimpleXML());
        if (PropName == u"STANDALONE") return l->Standalone;
        if (PropName == u"VERSION") return l->Version;
    }
    return QVariant();
}

// Stores the writable properties. A name without a branch is ignored and raises nothing, in
// contrast to SetDataProp.
void TCallMethodXML::SetProp(QObject* Instance, TfsClassVariable*, const QString& PropName, const QVariant& Value)
{
    if (auto* ss = qobject_cast<TJclStringStream*>(Instance); ss && PropName == u"BUFFERSIZE") {
        ss->BufferSize = AsInteger(Value);
        return;
    }
    if (auto* x = qobject_cast<TJclSimpleXML*>(Instance)) {
        // The value is put into a parameter list of one entry, so xmlArgOf can turn it into an
        // object just as it does for a method argument. A nil prolog is ignored, whereas a nil
        // root is passed on to SetRoot.
        TfsMethodParams p;
        p.Append(Value);
        if (PropName == u"PROLOG") {
            if (auto* prolog = xmlArgOf<TJclSimpleXMLElemsProlog>(p, 0))
                x->SetProlog(prolog);
        } else if (PropName == u"ROOT")
            x->SetRoot(xmlArgOf<TJclSimpleXMLElem>(p, 0));
        else if (PropName == u"XMLDATA")
            x->LoadFromString(Value.toString());
        else if (PropName == u"BASEINDENTSTRING")
            x->BaseIndentString = Value.toString();
        else if (PropName == u"INDENTSTRING")
            x->IndentString = Value.toString();
        else if (PropName == u"OPTIONS")
            x->Options = Value.toInt() & SimpleXMLOptionsMask;
        return;
    }
    // As in GetProp, the base class covers elements and attributes together; the property name is
    // part of the test, so other names go on to the prolog check.
    if (auto* d = qobject_cast<TJclSimpleXMLData*>(Instance); d && PropName == u"NAMESPACE")
        return d->SetNameSpace(Value.toString());
    if (auto* l = qobject_cast<TJclSimpleXMLElemsProlog*>(Instance)) {
        if (PropName == u"ENCODING")
            l->Encoding = Value.toString();
        else if (PropName == u"STANDALONE")
            l->Standalone = Value.toBool();
    }
    // SimpleXML of an element and Version of a prolog are accepted and change nothing.
}
