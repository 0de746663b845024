// Script modules: what a unit offers to scripts. A module class derives from TfsRTTIModule,
// declares everything in its constructor through the script passed to it, and points every
// declaration to its own dispatcher. The unit lists the class once in the process-wide module
// list (FS_REGISTER_RTTI_MODULE in its .cpp); every script that adds the registered modules
// has one instance of each, so two scripts never share a module instance.
//
// The declarations are made once per process and shared: a callback bound by Method, Getter or
// Setter reaches the instance of the module that belongs to the running script. A script makes
// its instance when it first reaches one of the module's declarations (at once when the
// constructor adds variables or objects); the constructor then runs again, its declaring calls
// skipped, so a constructor declares the same things every time and keeps per script only what
// the script owns (its variables, objects and the module's own state).
//
// FS_REGISTER_RTTI_MODULE lists a class from the unit's static initialisation instead, which runs
// only when the unit's object file is part of the program.
#ifndef PLATFORM_SCRIPT_FSRTTIMODULE_H
#define PLATFORM_SCRIPT_FSRTTIMODULE_H

#include "platform/script/fsItems.h"

#include <QList>
#include <QString>
#include <list>
#include <functional>

class TfsScript;
struct TfsDeclarationLayer;
class TfsRTTIModule;

// The instance of the module at that list position that belongs to the script running now.
TfsRTTIModule* fsRunningModule(const TfsDeclarationLayer* Layer, int Position);

class TfsRTTIModule
{
public:
    explicit TfsRTTIModule(TfsScript* AScript);
    virtual ~TfsRTTIModule() = default;
    TfsRTTIModule(const TfsRTTIModule&) = delete;
    TfsRTTIModule& operator=(const TfsRTTIModule&) = delete;

    TfsScript* Script() const { return m_script; }
    // The module's class name as listed (without namespaces), for the not-found messages.
    const QString& ClassName() const { return m_className; }

protected:
    // Binds a member function of the module as a callback.
    // The binding is kept by the module; what it hands out refers to it by address, so the copy
    // in every declaration stays small enough to need no allocation.
    template <class M>
    TfsCallMethodEvent Method(QVariant (M::*fn)(QObject*, TfsClassVariable*, const QString&, TfsMethodParams&))
    {
        if (const Binding b = binding(); b.kind == Binding::Skipped)
            return {};
        else if (b.kind == Binding::Running)
            return [layer = b.layer, position = m_position, fn](QObject* i, TfsClassVariable* c, const QString& n,
                                                                 TfsMethodParams& p) {
                return (static_cast<M*>(fsRunningModule(layer, position))->*fn)(i, c, n, p);
            };
        M* self = static_cast<M*>(this);
        const TfsCallMethodEvent* bound = &m_methods.emplace_back(
            [self, fn](QObject* i, TfsClassVariable* c, const QString& n, TfsMethodParams& p) {
                return (self->*fn)(i, c, n, p);
            });
        return [bound](QObject* i, TfsClassVariable* c, const QString& n, TfsMethodParams& p) {
            return (*bound)(i, c, n, p);
        };
    }
    template <class M>
    TfsGetValueEvent Getter(QVariant (M::*fn)(QObject*, TfsClassVariable*, const QString&))
    {
        if (const Binding b = binding(); b.kind == Binding::Skipped)
            return {};
        else if (b.kind == Binding::Running)
            return [layer = b.layer, position = m_position, fn](QObject* i, TfsClassVariable* c, const QString& n) {
                return (static_cast<M*>(fsRunningModule(layer, position))->*fn)(i, c, n);
            };
        M* self = static_cast<M*>(this);
        const TfsGetValueEvent* bound = &m_getters.emplace_back(
            [self, fn](QObject* i, TfsClassVariable* c, const QString& n) { return (self->*fn)(i, c, n); });
        return [bound](QObject* i, TfsClassVariable* c, const QString& n) { return (*bound)(i, c, n); };
    }
    template <class M>
    TfsSetValueEvent Setter(void (M::*fn)(QObject*, TfsClassVariable*, const QString&, const QVariant&))
    {
        if (const Binding b = binding(); b.kind == Binding::Skipped)
            return {};
        else if (b.kind == Binding::Running)
            return [layer = b.layer, position = m_position, fn](QObject* i, TfsClassVariable* c, const QString& n,
                                                                 const QVariant& v) {
                (static_cast<M*>(fsRunningModule(layer, position))->*fn)(i, c, n, v);
            };
        M* self = static_cast<M*>(this);
        const TfsSetValueEvent* bound = &m_setters.emplace_back(
            [self, fn](QObject* i, TfsClassVariable* c, const QString& n, const QVariant& v) {
                (self->*fn)(i, c, n, v);
            });
        return [bound](QObject* i, TfsClassVariable* c, const QString& n, const QVariant& v) {
            (*bound)(i, c, n, v);
        };
    }

private:
    friend class TfsScript;
    // How a callback made now is bound: to this instance; to the running script's instance (the
    // declarations are being made to be shared); not at all (they are shared already).
    struct Binding
    {
        enum Kind { Own, Running, Skipped } kind;
        const TfsDeclarationLayer* layer;
    };
    Binding binding() const;

    TfsScript* m_script;
    int m_position;  // in the module list, while the script makes its modules; -1 else
    QString m_className;
    // Lists: an element keeps its address while more are added.
    std::list<TfsCallMethodEvent> m_methods;
    std::list<TfsGetValueEvent> m_getters;
    std::list<TfsSetValueEvent> m_setters;
};

using TfsRTTIModuleFactory = std::function<TfsRTTIModule*(TfsScript*)>;

struct TfsRTTIModuleEntry
{
    QString ClassName;
    TfsRTTIModuleFactory Create;
};

// Adds a module class to the process-wide list; called from a library's Register…() function.
void fsRegisterRTTIModule(const char* className, TfsRTTIModuleFactory factory);
// The same for a class that another unit can name: className without namespaces, made by new M.
template <class M>
void fsRegisterRTTIModule(const char* className)
{
    fsRegisterRTTIModule(className, [](TfsScript* s) -> TfsRTTIModule* { return new M(s); });
}
// The listed module classes in the order they were listed.
QList<TfsRTTIModuleEntry> fsRTTIModules();

// "В модуле <module> не найдено: процедура или функция [<class>.]<NAME>".
[[noreturn]] void RaiseScriptMethodNotFound(const TfsRTTIModule* Module, const TfsClassVariable* ClassType,
                                            const QString& MethodName);
[[noreturn]] void RaiseScriptMethodNotFound(const QString& ModuleClassName, const TfsClassVariable* ClassType,
                                            const QString& MethodName);
// The same for properties, with the word "cвойство" (its first letter a Latin c).
[[noreturn]] void RaiseScriptPropertyNotFound(const TfsRTTIModule* Module, const TfsClassVariable* ClassType,
                                              const QString& PropName);

#define FS_RTTI_CONCAT2(a, b) a##b
#define FS_RTTI_CONCAT(a, b) FS_RTTI_CONCAT2(a, b)
#define FS_REGISTER_RTTI_MODULE(Class)                                                              \
    namespace {                                                                                     \
    const bool FS_RTTI_CONCAT(fsRttiModuleListed_, __LINE__) =                                      \
        (fsRegisterRTTIModule(#Class, [](TfsScript* s) -> TfsRTTIModule* { return new Class(s); }), \
         true);                                                                                     \
    }

#endif // PLATFORM_SCRIPT_FSRTTIMODULE_H
