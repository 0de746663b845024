// What a script knows besides its own text: the items that the engine's libraries and the script
// modules declare (functions, classes with their members, types, enumerations, constants,
// variables and objects). Items know nothing of the dialect that uses them; every call reaches
// the declaring module's callback with positional Variant arguments.
#ifndef PLATFORM_SCRIPT_FSITEMS_H
#define PLATFORM_SCRIPT_FSITEMS_H

#include "platform/script/fsDeclaration.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TfsClassVariable;
class TfsScript;

// The arguments of one call, by position from 0; a var parameter is written back by position.
class TfsMethodParams
{
public:
    explicit TfsMethodParams(int count = 0) : m_values(count) {}
    int Count() const { return int(m_values.size()); }
    QVariant& operator[](int index) { return m_values[index]; }
    const QVariant& operator[](int index) const { return m_values[index]; }
    // Empty for a position beyond the arguments given.
    QVariant Value(int index) const { return index < m_values.size() ? m_values[index] : QVariant(); }
    void Resize(int count) { m_values.resize(count); }
    void Append(const QVariant& value) { m_values.append(value); }
    template <class T> void Emplace(T&& value) { m_values.emplace_back(std::forward<T>(value)); }

private:
    QVarLengthArray<QVariant, 8> m_values;
};

// Instance (none for global functions and constructors), the class that declared the member
// (none for global functions), the member's name upper-cased, the arguments.
using TfsCallMethodEvent = std::function<QVariant(QObject* Instance, TfsClassVariable* ClassType,
                                                  const QString& MethodName, TfsMethodParams& Params)>;
using TfsGetValueEvent = std::function<QVariant(QObject* Instance, TfsClassVariable* ClassType,
                                                const QString& PropName)>;
using TfsSetValueEvent = std::function<void(QObject* Instance, TfsClassVariable* ClassType,
                                            const QString& PropName, const QVariant& Value)>;

enum class TfsItemKind {
    Method, Constructor, Property, IndexProperty, Event, Class, Type, Enum, EnumValue, Const,
    Variable, Object
};

// A declared name upper-cased as QString::toUpper does it; a Latin name (nearly all of them) is
// done without the Unicode tables, and one with nothing to change is shared, not copied.
QString fsUpperName(const QString& name);

// Set while a script makes its module instances again over declarations it shares with other
// scripts: what they add to a shared class is there already and is skipped.
extern thread_local bool fsRemakingModules;

class TfsCustomItem
{
public:
    TfsCustomItem(TfsItemKind kind, const QString& name)
        : Kind(kind), Name(name), UpperName(fsUpperName(name)) {}
    TfsCustomItem(TfsItemKind kind, const QString& name, const QString& upperName)
        : Kind(kind), Name(name), UpperName(upperName) {}
    virtual ~TfsCustomItem() = default;

    const TfsItemKind Kind;
    const QString Name;
    const QString UpperName;
    QObject* AddedBy = nullptr;  // who declared it (a module's script AddedBy at the time)
};

// A global function or procedure, a method or a constructor.
class TfsMethodItem : public TfsCustomItem
{
public:
    TfsMethodItem(TfsItemKind kind, std::shared_ptr<const TfsDeclaration> decl, TfsCallMethodEvent onCall,
                  TfsClassVariable* owner)
        : TfsCustomItem(kind, decl->Name, decl->UpperName), Decl(std::move(decl)), OnCall(std::move(onCall)), Owner(owner) {}

    const std::shared_ptr<const TfsDeclaration> Decl;
    const TfsCallMethodEvent OnCall;
    TfsClassVariable* const Owner;
    QString Category;
    QString Description;
    // Set for the functions that the Pascal compiler knows and runs without a call.
    int Intrinsic = 0;

    QVariant Invoke(QObject* instance, TfsMethodParams& params) const;
};

class TfsPropertyItem : public TfsCustomItem
{
public:
    TfsPropertyItem(const QString& name, const QString& typ, TfsGetValueEvent onGet, TfsSetValueEvent onSet,
                    TfsClassVariable* owner)
        : TfsCustomItem(TfsItemKind::Property, name), Typ(typ), OnGet(std::move(onGet)),
          OnSet(std::move(onSet)), Owner(owner) {}

    const QString Typ;
    const TfsGetValueEvent OnGet;
    const TfsSetValueEvent OnSet;
    TfsClassVariable* const Owner;
    bool ReadOnly() const { return !OnSet; }
};

// An indexed property: reading calls the callback with "NAME.GET" and the indexes, writing with
// "NAME.SET", the indexes and the value last.
class TfsIndexPropertyItem : public TfsCustomItem
{
public:
    TfsIndexPropertyItem(const QString& name, QList<TfsParamInfo> params, const QString& typ,
                         TfsCallMethodEvent onCall, bool readOnly, TfsClassVariable* owner)
        : TfsCustomItem(TfsItemKind::IndexProperty, name), Params(std::move(params)), Typ(typ),
          OnCall(std::move(onCall)), IsReadOnly(readOnly), Owner(owner),
          GetName(UpperName + QStringLiteral(".GET")), SetName(UpperName + QStringLiteral(".SET")) {}

    const QList<TfsParamInfo> Params;
    const QString Typ;
    const TfsCallMethodEvent OnCall;
    const bool IsReadOnly;
    TfsClassVariable* const Owner;
    const QString GetName;
    const QString SetName;
};

// How an event with parameters of its own reaches a script procedure. The object calls the
// caller with the event's arguments as the procedure's parameters by position; after the call
// the var parameters hold what the procedure left in them, for the object to take back.
using TfsEventCall = std::function<void(TfsMethodParams& Params)>;
// The event class's binding: puts the caller into the object's own event slot; an empty caller
// empties the slot.
using TfsEventBinder = std::function<void(QObject* Obj, TfsEventCall Call)>;

// An event property. A notify event (no binder) is announced by the object's Qt signal of the
// same name, and a script procedure assigned to it is called with the sender. An event with a
// binder is announced through the slot the binder fills, with the parameters Params declares.
class TfsEventItem : public TfsCustomItem
{
public:
    TfsEventItem(const QString& name, const QString& eventClass, TfsClassVariable* owner,
                 QList<TfsParamInfo> params = {}, TfsEventBinder binder = {})
        : TfsCustomItem(TfsItemKind::Event, name), EventClass(eventClass), Owner(owner),
          Params(std::move(params)), Binder(std::move(binder)) {}
    const QString EventClass;
    TfsClassVariable* const Owner;
    const QList<TfsParamInfo> Params;   // empty for a notify event: (Sender: TObject)
    const TfsEventBinder Binder;
    // How many parameters a handler may take.
    int MaxParams() const { return Binder ? int(Params.size()) : 1; }
};

class TfsClassVariable : public TfsCustomItem
{
public:
    TfsClassVariable(const QString& name, const QString& ancestor, const QMetaObject* meta,
                     TfsClassVariable* parent)
        : TfsCustomItem(TfsItemKind::Class, name), AncestorName(ancestor), MetaObject(meta), m_parent(parent) {}

    const QString AncestorName;
    const QMetaObject* const MetaObject;   // the C++ class, when it is a QObject
    TfsClassVariable* Parent() const { return m_parent; }
    bool InheritsFrom(const TfsClassVariable* other) const;

    TfsMethodItem* AddConstructor(const QString& declaration, TfsCallMethodEvent onCall);
    TfsMethodItem* AddMethod(const QString& declaration, TfsCallMethodEvent onCall);
    TfsPropertyItem* AddProperty(const QString& name, const QString& typ, TfsGetValueEvent onGet,
                                 TfsSetValueEvent onSet = {});
    TfsIndexPropertyItem* AddIndexProperty(const QString& name, const QString& params, const QString& typ,
                                           TfsCallMethodEvent onCall, bool readOnly = false);
    // The index property used by "Obj[Index]".
    TfsIndexPropertyItem* AddDefaultProperty(const QString& name, const QString& params, const QString& typ,
                                             TfsCallMethodEvent onCall, bool readOnly = false);
    TfsEventItem* AddEvent(const QString& name, const QString& eventClass);
    // An event with parameters ("Sender: TObject; var Background: TColor") reached through the
    // object's event slot that binder fills.
    TfsEventItem* AddEvent(const QString& name, const QString& eventClass, const QString& params,
                           TfsEventBinder binder);
    // The published properties of the class's C++ class: its Qt properties (its own and inherited)
    // named with a capital letter as the platform names them (Qt's own are lower-case), each one
    // that no declared member names yet; read-only where the Qt property has no writer.
    void AddPublishedProperties();

    // Called for a member that neither the class nor its ancestors declare, with the member's
    // name upper-cased and the call's arguments: objects whose methods are known by name only when
    // called (a host's dispatch objects). Unset for ordinary classes.
    TfsCallMethodEvent OnLateCall;
    // The class of this one's line (itself or the nearest ancestor) that has OnLateCall; none.
    TfsClassVariable* LateBound();

    // A member of this class or of an ancestor; upper-cased name.
    TfsCustomItem* FindMember(const QString& upperName) const;
    TfsIndexPropertyItem* DefaultProperty() const;
    // The members declared on this class, in declaration order.
    QList<TfsCustomItem*> Members() const;
    // Declared by the library or a module: shared by every script, no longer changed.
    bool IsShared() const { return m_shared; }

private:
    friend class TfsScript;
    template <class T> T* addMember(std::unique_ptr<T> item);
    // A shared class takes no more members: skipped while modules are made again, refused else.
    bool sealed() const;

    TfsClassVariable* m_parent;
    std::vector<std::unique_ptr<TfsCustomItem>> m_members;
    QHash<QString, TfsCustomItem*> m_index;
    TfsIndexPropertyItem* m_default = nullptr;
    bool m_shared = false;
};

// A type alias ("DWORD" = "Integer").
class TfsTypeItem : public TfsCustomItem
{
public:
    TfsTypeItem(const QString& name, const QString& baseType)
        : TfsCustomItem(TfsItemKind::Type, name), BaseType(baseType) {}
    const QString BaseType;
};

class TfsEnumItem : public TfsCustomItem
{
public:
    TfsEnumItem(const QString& name, const QStringList& values, bool isSet)
        : TfsCustomItem(TfsItemKind::Enum, name), Values(values), IsSet(isSet) {}
    const QStringList Values;
    const bool IsSet;     // registered by "add enumeration set": the set type of the values
};

class TfsEnumValueItem : public TfsCustomItem
{
public:
    TfsEnumValueItem(const QString& name, TfsEnumItem* owner, int ordinal)
        : TfsCustomItem(TfsItemKind::EnumValue, name), Owner(owner), Ordinal(ordinal) {}
    TfsEnumItem* const Owner;
    const int Ordinal;
};

class TfsConstItem : public TfsCustomItem
{
public:
    TfsConstItem(const QString& name, const QString& typ, const QVariant& value)
        : TfsCustomItem(TfsItemKind::Const, name), Typ(typ), Value(value) {}
    const QString Typ;
    const QVariant Value;
};

// A variable declared from outside the script text. A compiled program keeps its own copy while
// it runs; TfsScript reads and writes through the program when there is one.
class TfsVariableItem : public TfsCustomItem
{
public:
    TfsVariableItem(const QString& name, const QString& typ, const QVariant& value)
        : TfsCustomItem(TfsItemKind::Variable, name), Typ(typ), Value(value) {}
    QString Typ;
    QVariant Value;
};

class TfsObjectItem : public TfsCustomItem
{
public:
    TfsObjectItem(const QString& name, QObject* object, const QString& className)
        : TfsCustomItem(TfsItemKind::Object, name), Object(object), ClassName(className) {}
    QPointer<QObject> Object;
    QString ClassName;
};

#endif // PLATFORM_SCRIPT_FSITEMS_H
