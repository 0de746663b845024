/*
 * Reads JSON text into a tree of QObject-based nodes, writes such a tree back as text, and exposes
 * both to scripts. A recursive reader builds the nodes; containers and pairs own their children
 * through QObject parents and track them with guarded pointers, so a child deleted elsewhere drops
 * out of the output. The script module registers classes, methods and properties, then dispatches
 * calls by upper-case class and method name. When a script object goes into a container, the
 * script must first give it up, so that just one side owns it.
 */
#include "scripting/modules/FsFuncJSON.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsWeb.h"
#include "core/kmVariants.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <memory>

namespace fsFuncJSON {
namespace {

const QString JsonCategory = QStringLiteral("CommonUtils /Kimbra");

// Stores the pointer as QObject*, whatever the node's class, so all results leave with one variant
// type. A null pointer still gives a valid variant that holds null.
QVariant obj(QObject* obj) { return QVariant::fromValue<QObject*>(obj); }

template <class T> T* arg(const TfsMethodParams& p, int i) { return fs::paramOptional<T>(p, i); }

[[noreturn]] void outOfRange() { throw Exception(QStringLiteral("Argument out of range")); }

// A JSON text read into the classes; pairs keep their order (and repeated names).
class JsonReader
{
public:
    // Keeps a reference to the text, not a copy, so the string must outlive the reader. Both
    // callers pass a named string rather than a temporary.
    explicit JsonReader(const QString& text, int from = 0) : s(text), at(from) {}

    // Reads one value of any kind, calling itself for nested ones, and leaves the position just
    // after it. The caller owns the result, which has no parent yet. Bad input throws, and text
    // after the value is left for the caller to judge.
    TJSONValue* value()
    {
        blanks();
        if (at >= s.size())
            fail();
        const QChar c = s[at];
        if (c == u'{') {
            auto* obj = new TJSONObject;
            try {
                members(obj);
            } catch (...) {
                // Pairs already read are children of obj, so this one delete frees the whole
                // partial object.
                delete obj;
                throw;
            }
            return obj;
        }
        if (c == u'[') {
            auto* arr = new TJSONArray;
            try {
                ++at;
                blanks();
                // An empty array is settled before the loop, because the loop demands a value each
                // time round. That is also why "[1,]" is refused: after the comma, "]" is tried as
                // a value and fails.
                if (peek(u']')) {
                    ++at;
                    return arr;
                }
                for (;;) {
                    // The element is read before AddElement runs, so a failure in it leaves arr
                    // with complete elements only.
                    arr->AddElement(value());
                    blanks();
                    if (peek(u',')) {
                        ++at;
                        continue;
                    }
                    expect(u']');
                    return arr;
                }
            } catch (...) {
                delete arr;
                throw;
            }
        }
        if (c == u'"')
            return new TJSONString(string());
        if (word(u"true"))
            return new TJSONTrue;
        if (word(u"false"))
            return new TJSONFalse;
        if (word(u"null"))
            return new TJSONNull;
        // The fallback for every other character, so stray input such as "x" is refused inside
        // number(). The matched text is handed on as it stands, without a conversion to double
        // here.
        return new TJSONNumber(number(), nullptr);
    }

    // "{...}" into obj.
    void members(TJSONObject* obj)
    {
        // Also called directly by TJSONObject::Parse, hence its own check for the opening brace.
        // Pairs are appended to what obj already holds, and those read before an error stay in it.
        blanks();
        expect(u'{');
        blanks();
        if (peek(u'}')) {
            ++at;
            return;
        }
        for (;;) {
            blanks();
            // Each round must start with a quoted name, so a trailing comma as in {"a":1,} fails
            // here.
            if (!peek(u'"'))
                fail();
            auto* name = new TJSONString(string());
            blanks();
            TJSONValue* v = nullptr;
            try {
                expect(u':');
                v = value();
            } catch (...) {
                // Until the pair exists nobody owns the name, so it is freed by hand when the
                // colon or the value fails.
                delete name;
                throw;
            }
            // The pair takes over name and value, and obj takes over the pair. A repeated name
            // simply adds another pair.
            obj->AddPair(new TJSONPair(name, v));
            blanks();
            if (peek(u',')) {
                ++at;
                continue;
            }
            expect(u'}');
            return;
        }
    }

    void blanks()
    {
        while (at < s.size() && (s[at] == u' ' || s[at] == u'\t' || s[at] == u'\n' || s[at] == u'\r'))
            ++at;
    }
    bool atEnd() const { return at >= s.size(); }
    int pos() const { return int(at); }

private:
    // The reported position is the 0-based index in the reader's text at which reading stopped.
    [[noreturn]] void fail() const
    {
        throw Exception(QStringLiteral("Ошибка разбора JSON в позиции %1").arg(at));
    }
    bool peek(char16_t c) const { return at < s.size() && s[at] == c; }
    void expect(char16_t c)
    {
        if (!peek(c))
            fail();
        ++at;
    }
    // Moves on only when the whole word matches; near the end of the text mid() yields a shorter
    // piece, which does not match. What follows is not checked: for "truex" the rest, "x", is left
    // to the caller, which finds no comma, bracket or end there.
    bool word(const char16_t* w)
    {
        const QStringView v(w);
        if (QStringView(s).mid(at, v.size()) != v)
            return false;
        at += v.size();
        return true;
    }
    // Finds the end of the literal by hand, then leaves decoding to Qt. The position must be on
    // the opening quote.
    QString string()
    {
        const qsizetype start = at;
        ++at;
        while (at < s.size() && s[at] != u'"') {
            // Raw control characters, a line break among them, must be escaped inside a JSON
            // string.
            if (s[at] < u' ')
                fail();
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal. In "a\"b" the scan goes from the backslash at index 2 to b at 4, and the
            // closing quote is found at 5. A backslash at the very end carries the position past
            // the text, which the next check refuses.
            at += s[at] == u'\\' ? 2 : 1;
        }
        if (at >= s.size())
            fail();
        ++at;
        // Qt reads the literal and its escapes.
        const QString literal = s.mid(start, at - start);
        QJsonParseError err;
        // The literal is wrapped as a one-element array so that the document has an array at its
        // top level; the string is then taken from element 0.
        const QJsonDocument doc = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(literal).toUtf8(), &err);
        if (err.error != QJsonParseError::NoError)
            fail();
        return doc.array().at(0).toString();
    }
    QString number()
    {
        // Follows the JSON number grammar: no leading plus and no leading zeros. In "012" only "0"
        // matches, and the "1" after it makes the caller fail.
        static const QRegularExpression re(QStringLiteral("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?"));
        // The match must begin exactly at the current position; without the anchor option the
        // search could skip ahead to a later number.
        const QRegularExpressionMatch m = re.match(s, at, QRegularExpression::NormalMatch,
                                                   QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            fail();
        at += m.capturedLength();
        return m.captured();
    }

    const QString& s;
    qsizetype at;
};

// Borrows Qt's JSON writer for the number format, then cuts off the array brackets: 0.5 becomes
// "[0.5]", five bytes, of which the middle three are kept. Qt writes NaN and infinities as null.
QString numberText(double value)
{
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(json.mid(1, json.size() - 2));
}

} // namespace
} // namespace fsFuncJSON

QString TJSONString::ToJSON() const
{
    return FNull ? QStringLiteral("null") : JSONQuoteString(FValue, false);
}

TJSONNumber::TJSONNumber(double value, QObject* parent) : TJSONString(fsFuncJSON::numberText(value), parent) {}

TJSONNumber::TJSONNumber(int value, QObject* parent) : TJSONString(QString::number(value), parent) {}

// Tries the stored text as an integer first and otherwise cuts the fraction towards zero: "42"
// gives 42, "2.9" gives 2, "-2.9" gives -2 and "1e3" gives 1000.
int TJSONNumber::AsInt() const
{
    bool ok = false;
    const int i = FValue.toInt(&ok);
    return ok ? i : int(std::trunc(AsDouble()));
}

double TJSONNumber::AsDouble() const { return FValue.toDouble(); }

// Goes through the setters so that the pair becomes parent of both parts. Either may be null.
TJSONPair::TJSONPair(TJSONString* name, TJSONValue* value, QObject* parent) : TJSONAncestor(parent)
{
    SetJsonString(name);
    SetJsonValue(value);
}

void TJSONPair::SetJsonString(TJSONString* value)
{
    // Setting the same object again must stop here, or the code below would delete the very object
    // it is about to store.
    if (value == FName)
        return;
    // The old name is deleted only while this pair is still its parent; one that has since been
    // given another parent is left alone.
    if (FName && FName->parent() == this)
        delete FName.data();
    FName = value;
    if (value)
        value->setParent(this);
}

// Same ownership rules as SetJsonString: the new value becomes a child, the replaced one is
// deleted if still owned, and null clears the field.
void TJSONPair::SetJsonValue(TJSONValue* value)
{
    if (value == FValue)
        return;
    if (FValue && FValue->parent() == this)
        delete FValue.data();
    FValue = value;
    if (value)
        value->setParent(this);
}

// A missing name or value is written as null, so the text keeps both sides of the colon.
QString TJSONPair::ToJSON() const
{
    return (FName ? FName->ToJSON() : QStringLiteral("null")) + u':' + (FValue ? FValue->ToJSON() : QStringLiteral("null"));
}

QString TJSONObject::ToJSON() const
{
    QStringList parts;
    for (const auto& p : FPairs)
        if (p)
            parts << p->ToJSON();
    return u'{' + parts.join(u',') + u'}';
}

// The index is 0-based and throws when out of range, unlike GetByName, which answers null for an
// unknown name.
TJSONPair* TJSONObject::Get(int index) const
{
    if (index < 0 || index >= FPairs.size())
        fsFuncJSON::outOfRange();
    return FPairs[index];
}

// A linear, case-sensitive search; with repeated names the first pair added wins.
TJSONPair* TJSONObject::GetByName(const QString& name) const
{
    for (const auto& p : FPairs)
        if (p && p->Name() == name)
            return p;
    return nullptr;
}

// Takes ownership through the QObject parent. Null is ignored, and names are not checked for
// duplicates.
void TJSONObject::AddPair(TJSONPair* pair)
{
    if (!pair)
        return;
    pair->setParent(this);
    FPairs.append(pair);
    // A pair freed by somebody else leaves the list.
    connect(pair, &QObject::destroyed, this, [this](QObject* gone) {
        // QPointers to a dying object are already null when destroyed is emitted, so the null test
        // finds the entry; comparing addresses alone would miss it.
        FPairs.removeIf([gone](const QPointer<TJSONPair>& p) { return p.isNull() || p.data() == gone; });
    });
}

// Takes out the first pair of that name without deleting it. The caller owns the result, which no
// longer has a parent; an unknown name gives null.
TJSONPair* TJSONObject::RemovePair(const QString& name)
{
    TJSONPair* pair = GetByName(name);
    if (!pair)
        return nullptr;
    FPairs.removeOne(pair);
    // Without this the pair would go on reporting its destruction to an object it has left.
    disconnect(pair, &QObject::destroyed, this, nullptr);
    pair->setParent(nullptr);
    return pair;
}

// Adds the pairs of one "{...}" to this object and throws on bad input, where ParseJSONValue
// answers null. A start equal to the size passes the range check but then fails for lack of a
// brace. Text after the closing brace is not looked at.
int TJSONObject::Parse(const QByteArray& bytes, int pos, int count)
{
    if (pos < 0 || pos > bytes.size())
        fsFuncJSON::outOfRange();
    // A count of zero or less means everything from pos to the end.
    const QByteArray slice = bytes.mid(pos, count > 0 ? count : -1);
    const QString text = AnsiToString(slice);
    fsFuncJSON::JsonReader reader(text);
    reader.members(this);
    // Counted in characters of the decoded slice, from its start: for {"a":1} followed by other
    // text the result is 7.
    return reader.pos();
}

QString TJSONArray::ToJSON() const
{
    QStringList parts;
    for (const auto& v : FItems)
        if (v)
            parts << v->ToJSON();
    return u'[' + parts.join(u',') + u']';
}

TJSONValue* TJSONArray::Get(int index) const
{
    if (index < 0 || index >= FItems.size())
        fsFuncJSON::outOfRange();
    return FItems[index];
}

// Ownership and clean-up work as in TJSONObject::AddPair: the array becomes the parent, null is
// ignored, and an element deleted elsewhere removes itself from the list.
void TJSONArray::AddElement(TJSONValue* value)
{
    if (!value)
        return;
    value->setParent(this);
    FItems.append(value);
    connect(value, &QObject::destroyed, this, [this](QObject* gone) {
        FItems.removeIf([gone](const QPointer<TJSONValue>& v) { return v.isNull() || v.data() == gone; });
    });
}

// Accepts exactly one value with optional blanks around it, and the caller owns the result. Empty
// input gives null.
TJSONValue* ParseJSONValue(const QString& Data)
{
    try {
        fsFuncJSON::JsonReader reader(Data);
        std::unique_ptr<TJSONValue> v(reader.value());
        reader.blanks();
        // Anything left after the value, as in "1 2", makes the whole text invalid; the unique_ptr
        // then frees the tree already built.
        return reader.atEnd() ? v.release() : nullptr;
    } catch (const Exception&) {
        return nullptr; // not JSON: the function answers nil
    }
}

// Moves a script object into a container: the script forgets it before the container becomes its
// parent, so the two do not both claim it. Null passes through, which lets callers hand over an
// absent argument unchecked.
template <class T> T* TCallMethodJSon::adopt(T* child, QObject* container)
{
    if (child) {
        Script()->ForgetObject(child);
        child->setParent(container);
    }
    return child;
}

namespace fsFuncJSON {
namespace {

// The name in a declaration: the word after "function", "procedure" or "constructor".
QString declaredName(const QString& decl)
{
    static const QRegularExpression re(QStringLiteral("^\\s*\\w+\\s+(\\w+)"));
    return re.match(decl).captured(1);
}

} // namespace
} // namespace fsFuncJSON

// Registers base classes ahead of the classes derived from them. Overloads get numbered names such
// as Create1 or AddPair3, because CallMethod tells them apart by name alone; a declaration added
// here needs a matching branch there.
TCallMethodJSon::TCallMethodJSon(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TCallMethodJSon::CallMethod);
    const TfsGetValueEvent get = Getter(&TCallMethodJSon::GetProp);
    const TfsSetValueEvent set = Setter(&TCallMethodJSon::SetProp);
    // A class the script already knows is reused and extended, not declared again.
    auto cls = [AScript](const QString& name, const QString& parent, const QMetaObject* meta) {
        TfsClassVariable* c = AScript->FindClass(name);
        return c ? c : AScript->AddClass(name, parent, meta);
    };
    // Adds a method only if the class has no member of that name yet. The lookup uses the
    // upper-case name: "function Get(const I :integer)" is searched for as GET.
    auto method = [&call](TfsClassVariable* c, const char* decl) {
        const QString d = QString::fromLatin1(decl);
        if (!c->FindMember(fsFuncJSON::declaredName(d).toUpper()))
            c->AddMethod(d, call);
    };
    // A read-only property is given an empty setter event.
    auto property = [&](TfsClassVariable* c, const char* name, const char* typ, bool writable) {
        const QString n = QString::fromLatin1(name);
        if (!c->FindMember(n.toUpper()))
            c->AddProperty(n, QString::fromLatin1(typ), get, writable ? set : TfsSetValueEvent());
    };

    TfsClassVariable* ancestor = cls(QStringLiteral("TJSONAncestor"), QStringLiteral("TObject"), &TJSONAncestor::staticMetaObject);
    method(ancestor, "function Value :string");
    property(ancestor, "Null", "boolean", false);
    ancestor->AddConstructor(QStringLiteral("constructor Create"), call);

    cls(QStringLiteral("TJSONValue"), QStringLiteral("TJSONAncestor"), &TJSONValue::staticMetaObject);

    TfsClassVariable* str = cls(QStringLiteral("TJSONString"), QStringLiteral("TJSONValue"), &TJSONString::staticMetaObject);
    str->AddConstructor(QStringLiteral("constructor Create"), call);
    str->AddConstructor(QStringLiteral("constructor Create1(const Value: string)"), call);

    cls(QStringLiteral("TJSONTrue"), QStringLiteral("TJSONValue"), &TJSONTrue::staticMetaObject);
    cls(QStringLiteral("TJSONFalse"), QStringLiteral("TJSONValue"), &TJSONFalse::staticMetaObject);

    TfsClassVariable* num = cls(QStringLiteral("TJSONNumber"), QStringLiteral("TJSONstring"), &TJSONNumber::staticMetaObject);
    num->AddConstructor(QStringLiteral("constructor Create"), call);
    num->AddConstructor(QStringLiteral("constructor Create1(const Value: Double)"), call);
    num->AddConstructor(QStringLiteral("constructor Create2(const Value: Integer)"), call);
    property(num, "AsInt", "integer", false);
    property(num, "AsDouble", "double", false);

    TfsClassVariable* pair = cls(QStringLiteral("TJSONPair"), QStringLiteral("TJSONAncestor"), &TJSONPair::staticMetaObject);
    pair->AddConstructor(QStringLiteral("constructor Create"), call);
    pair->AddConstructor(QStringLiteral("constructor Create1(const Str: TJSONString; const Value: TJSONValue)"), call);
    pair->AddConstructor(QStringLiteral("constructor Create2(const Str: String; const Value: TJSONValue)"), call);
    pair->AddConstructor(QStringLiteral("constructor Create3(const Str: String; const Value: string)"), call);
    property(pair, "JSONString", "TJSONString", true);
    property(pair, "JSONValue", "TJSONValue", true);

    TfsClassVariable* obj = cls(QStringLiteral("TJSONObject"), QStringLiteral("TJSONValue"), &TJSONObject::staticMetaObject);
    method(obj, "function Get(const I :integer) :TJSonPair");
    method(obj, "function GetByName(const PairName :string) :TJSonPair");
    method(obj, "function Size :integer");
    method(obj, "function RemovePair(const PairName: String): TJSONPair");
    method(obj, "function AddPair(const Str: String; const Val: String): TJSONObject");
    method(obj, "function AddPair1(const Pair: TJSONPair): TJSONObject");
    method(obj, "function AddPair2(const Str: TJSONString; const Val: TJSONValue): TJSONObject");
    method(obj, "function AddPair3(const Str: String; const Val: TJSONValue): TJSONObject");
    method(obj, "function Parse(const Data: string; const Pos: Integer=0; const Count :integer =0): Integer");
    obj->AddConstructor(QStringLiteral("constructor Create"), call);
    obj->AddConstructor(QStringLiteral("constructor Create1(const Pair: TJSONPair)"), call);

    TfsClassVariable* arr = cls(QStringLiteral("TJSONArray"), QStringLiteral("TJSONValue"), &TJSONArray::staticMetaObject);
    method(arr, "function Size :integer");
    method(arr, "function Get(const I :integer) :TJSonValue");
    arr->AddConstructor(QStringLiteral("constructor Create"), call);
    method(arr, "procedure AddElement(const Element: TJSONValue)");
    method(arr, "function AddOBJ(const Element: TJSONObject): TJSONArray");
    method(arr, "function AddARRAY(const Element: TJSONArray): TJSONArray");
    method(arr, "function AddSTRING(const Element: String): TJSONArray");
    method(arr, "function AddInteger(const Element: integer): TJSONArray");
    method(arr, "function AddDouble(const Element: Double): TJSONArray");
    method(arr, "function AddBoolean(const Element: Boolean): TJSONArray");

    // These functions belong to no class, so their calls arrive in CallMethod without a class
    // name.
    AScript->AddMethod(QStringLiteral("function ParseJSONValue(const Data: String): TJSONValue"), call, fsFuncJSON::JsonCategory,
                       QStringLiteral("Парсит строку и возвращает ссылку на JSON-объект"));
    AScript->AddMethod(QStringLiteral("function EscapeJSonString(const Value: string; DeleteBrackets :boolean = True): string"),
                       call, fsFuncJSON::JsonCategory, QStringLiteral("Экранирует строку JSON с помощью TJSONString"));
    AScript->AddMethod(QStringLiteral("function EscapeString(const Value: string): string"), call, fsFuncJSON::JsonCategory,
                       QStringLiteral("Экранирует строку JSON вручную"));
}

// Tries global functions first, then constructors by class name, then methods by the real type of
// Instance. Names are compared in upper case, and an unknown combination gives an empty variant.
QVariant TCallMethodJSon::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                     TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    const QString cls = ClassType ? ClassType->UpperName : QString();
    if (cls.isEmpty()) {
        if (MethodName == u"PARSEJSONVALUE")
            return fsFuncJSON::obj(::ParseJSONValue(AsString(P.Value(0))));
        // The fallback true repeats the default declared for DeleteBrackets.
        if (MethodName == u"ESCAPEJSONSTRING")
            return ::EscapeJSonString(AsString(P.Value(0)), AsBoolean(P.Value(1), true));
        if (MethodName == u"ESCAPESTRING")
            return ::EscapeString(AsString(P.Value(0)));
        return QVariant();
    }
    if (MethodName == u"CREATE") {
        if (cls == u"TJSONANCESTOR")
            return fsFuncJSON::obj(new TJSONAncestor);
        // A plain TJSONValue is created as a TJSONNull; the other names build the C++ class of the
        // same name.
        if (cls == u"TJSONVALUE")
            return fsFuncJSON::obj(new TJSONNull);
        if (cls == u"TJSONTRUE")
            return fsFuncJSON::obj(new TJSONTrue);
        if (cls == u"TJSONFALSE")
            return fsFuncJSON::obj(new TJSONFalse);
        if (cls == u"TJSONSTRING")
            return fsFuncJSON::obj(new TJSONString);
        if (cls == u"TJSONNUMBER")
            return fsFuncJSON::obj(new TJSONNumber);
        if (cls == u"TJSONPAIR")
            return fsFuncJSON::obj(new TJSONPair);
        if (cls == u"TJSONOBJECT")
            return fsFuncJSON::obj(new TJSONObject);
        if (cls == u"TJSONARRAY")
            return fsFuncJSON::obj(new TJSONArray);
        return QVariant();
    }
    if (cls == u"TJSONSTRING" && MethodName == u"CREATE1")
        return fsFuncJSON::obj(new TJSONString(AsString(P.Value(0))));
    if (cls == u"TJSONNUMBER" && MethodName == u"CREATE1")
        return fsFuncJSON::obj(new TJSONNumber(AsFloat(P.Value(0))));
    if (cls == u"TJSONNUMBER" && MethodName == u"CREATE2")
        return fsFuncJSON::obj(new TJSONNumber(AsInteger(P.Value(0))));
    if (cls == u"TJSONPAIR") {
        // The pair is built before its parts because adopt needs it as the new parent. If the name
        // matches none of the constructors, it is deleted again.
        auto* pair = new TJSONPair;
        if (MethodName == u"CREATE1") {
            pair->SetJsonString(adopt(fsFuncJSON::arg<TJSONString>(P, 0), pair));
            pair->SetJsonValue(adopt(fsFuncJSON::arg<TJSONValue>(P, 1), pair));
        } else if (MethodName == u"CREATE2") {
            pair->SetJsonString(new TJSONString(AsString(P.Value(0))));
            pair->SetJsonValue(adopt(fsFuncJSON::arg<TJSONValue>(P, 1), pair));
        } else if (MethodName == u"CREATE3") {
            pair->SetJsonString(new TJSONString(AsString(P.Value(0))));
            pair->SetJsonValue(new TJSONString(AsString(P.Value(1))));
        } else {
            delete pair;
            return QVariant();
        }
        return fsFuncJSON::obj(pair);
    }
    if (cls == u"TJSONOBJECT" && MethodName == u"CREATE1") {
        auto* obj = new TJSONObject;
        // With a null argument AddPair does nothing, and the new object stays empty.
        obj->AddPair(adopt(fsFuncJSON::arg<TJSONPair>(P, 0), obj));
        return fsFuncJSON::obj(obj);
    }

    // Handled ahead of the container branches, since those return for every name they do not know
    // and would swallow Value.
    if (auto* a = qobject_cast<TJSONAncestor*>(Instance); a && MethodName == u"VALUE")
        return a->Value();
    if (auto* obj = qobject_cast<TJSONObject*>(Instance)) {
        if (MethodName == u"GET")
            return fsFuncJSON::obj(obj->Get(AsInteger(P.Value(0))));
        if (MethodName == u"GETBYNAME")
            return fsFuncJSON::obj(obj->GetByName(AsString(P.Value(0))));
        if (MethodName == u"SIZE")
            return obj->Size();
        if (MethodName == u"REMOVEPAIR") {
            TJSONPair* pair = obj->RemovePair(AsString(P.Value(0)));
            // RemovePair has left the pair without a parent, so it is passed to the script, the
            // reverse of what adopt does.
            Script()->AdoptObject(pair);
            return fsFuncJSON::obj(pair);
        }
        if (MethodName == u"ADDPAIR")
            obj->AddPair(new TJSONPair(new TJSONString(AsString(P.Value(0))), new TJSONString(AsString(P.Value(1)))));
        else if (MethodName == u"ADDPAIR1")
            obj->AddPair(adopt(fsFuncJSON::arg<TJSONPair>(P, 0), obj));
        else if (MethodName == u"ADDPAIR2" || MethodName == u"ADDPAIR3") {
            // Name and value are parented to obj only for a moment; the TJSONPair constructor then
            // makes both its own children.
            TJSONString* name = MethodName == u"ADDPAIR2" ? adopt(fsFuncJSON::arg<TJSONString>(P, 0), obj)
                                                           : new TJSONString(AsString(P.Value(0)));
            obj->AddPair(new TJSONPair(name, adopt(fsFuncJSON::arg<TJSONValue>(P, 1), obj)));
        } else if (MethodName == u"PARSE")
            return obj->Parse(StringToAnsi(AsString(P.Value(0))), AsInteger(P.Value(1)), AsInteger(P.Value(2)));
        else
            return QVariant();
        // The adding methods answer the object itself, so script calls can be chained. Parse has
        // already returned its position.
        return fsFuncJSON::obj(obj);
    }
    if (auto* arr = qobject_cast<TJSONArray*>(Instance)) {
        if (MethodName == u"SIZE")
            return arr->Size();
        if (MethodName == u"GET")
            return fsFuncJSON::obj(arr->Get(AsInteger(P.Value(0))));
        if (MethodName == u"ADDELEMENT") {
            // Declared as a procedure, so it gives no result, unlike the typed Add functions
            // below, which answer the array.
            arr->AddElement(adopt(fsFuncJSON::arg<TJSONValue>(P, 0), arr));
            return QVariant();
        }
        if (MethodName == u"ADDOBJ")
            arr->AddElement(adopt(fsFuncJSON::arg<TJSONObject>(P, 0), arr));
        else if (MethodName == u"ADDARRAY")
            arr->AddElement(adopt(fsFuncJSON::arg<TJSONArray>(P, 0), arr));
        else if (MethodName == u"ADDSTRING")
            arr->AddElement(new TJSONString(AsString(P.Value(0))));
        else if (MethodName == u"ADDINTEGER")
            arr->AddElement(new TJSONNumber(AsInteger(P.Value(0))));
        else if (MethodName == u"ADDDOUBLE")
            arr->AddElement(new TJSONNumber(AsFloat(P.Value(0))));
        else if (MethodName == u"ADDBOOLEAN")
            arr->AddElement(AsBoolean(P.Value(0)) ? static_cast<TJSONValue*>(new TJSONTrue) : new TJSONFalse);
        else
            return QVariant();
        return fsFuncJSON::obj(arr);
    }
    return QVariant();
}

// Null is answered for any node; the other properties depend on the real type of Instance. An
// unmatched name gives an empty variant.
QVariant TCallMethodJSon::GetProp(QObject* Instance, TfsClassVariable*, const QString& PropName)
{
    if (PropName == u"NULL") {
        auto* a = qobject_cast<TJSONAncestor*>(Instance);
        return a ? QVariant(a->IsNull()) : QVariant();
    }
    if (auto* num = qobject_cast<TJSONNumber*>(Instance)) {
        if (PropName == u"ASINT")
            return num->AsInt();
        if (PropName == u"ASDOUBLE")
            return num->AsDouble();
    }
    if (auto* pair = qobject_cast<TJSONPair*>(Instance)) {
        if (PropName == u"JSONSTRING")
            return fsFuncJSON::obj(pair->JsonString());
        if (PropName == u"JSONVALUE")
            return fsFuncJSON::obj(pair->JsonValue());
    }
    return QVariant();
}

// Only the two parts of a pair can be written; other instances and names are ignored.
void TCallMethodJSon::SetProp(QObject* Instance, TfsClassVariable*, const QString& PropName, const QVariant& Value)
{
    auto* pair = qobject_cast<TJSONPair*>(Instance);
    if (!pair)
        return;
    // The value is wrapped in a parameter list so that the same typed lookup as for method
    // arguments can be used on it.
    TfsMethodParams p;
    p.Append(Value);
    // The new part leaves the script's hands before the setter stores it, and the setter deletes
    // the part it replaces if the pair still owns it.
    if (PropName == u"JSONSTRING")
        pair->SetJsonString(adopt(fsFuncJSON::arg<TJSONString>(p, 0), pair));
    else if (PropName == u"JSONVALUE")
        pair->SetJsonValue(adopt(fsFuncJSON::arg<TJSONValue>(p, 0), pair));
}
