// Scope objects for the process-wide values and registrations: what one sets holds until the end
// of its scope, then the value before comes back, also when scopes nest. main() holds the
// application's registrations in them; a test replaces one for its own time.
//
//   TScopedValue formats(FormatSettings, TFormatSettings::Russian());  // a variable or an atomic
//   TScopedSetting exe(SetAppExeFileName, path);  // a setter that returns the value it replaces
//   TRegistration<IAppIniLinks> links(&myLinks);  // the implementation Registered<IAppIniLinks>() gives
//   TScopedEnv data("XDG_DATA_HOME", path);  // an environment variable
#ifndef CORE_SCOPEDVALUE_H
#define CORE_SCOPEDVALUE_H

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

// A variable of the process; without a value it only puts the current one back at the end.
template <class T>
class TScopedValue
{
public:
    explicit TScopedValue(T& Variable) : m_variable(Variable), m_saved(Variable) {}
    TScopedValue(T& Variable, T Value) : m_variable(Variable), m_saved(std::exchange(Variable, std::move(Value))) {}
    ~TScopedValue() { m_variable = std::move(m_saved); }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

private:
    T& m_variable;
    T m_saved;
};

// An atomic of the process.
template <class V>
class TScopedValue<std::atomic<V>>
{
public:
    explicit TScopedValue(std::atomic<V>& Variable) : m_variable(Variable), m_saved(Variable.load()) {}
    TScopedValue(std::atomic<V>& Variable, V Value) : m_variable(Variable), m_saved(Variable.exchange(Value)) {}
    ~TScopedValue() { m_variable.store(m_saved); }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

private:
    std::atomic<V>& m_variable;
    V m_saved;
};

template <class V>
TScopedValue(std::atomic<V>&) -> TScopedValue<std::atomic<V>>;
template <class V, class U>
TScopedValue(std::atomic<V>&, U) -> TScopedValue<std::atomic<V>>;

// A value kept behind a setter that returns the value it replaces.
template <class T>
class TScopedSetting
{
public:
    template <class Setter>
    TScopedSetting(Setter Set, T Value) : m_set(std::move(Set)), m_saved(m_set(std::move(Value)))
    {
    }
    ~TScopedSetting() { m_set(std::move(m_saved)); }
    TScopedSetting(const TScopedSetting&) = delete;
    TScopedSetting& operator=(const TScopedSetting&) = delete;

private:
    std::function<T(T)> m_set;
    T m_saved;
};

template <class R, class A, class V>
TScopedSetting(R (*)(A), V) -> TScopedSetting<R>;

// An environment variable of the process; a null value unsets it.
class TScopedEnv
{
public:
    TScopedEnv(const char* Name, const QByteArray& Value)
        : m_name(Name), m_wasSet(qEnvironmentVariableIsSet(Name)), m_saved(qgetenv(Name))
    {
        set(Value.isNull() ? std::nullopt : std::optional<QByteArray>(Value));
    }
    ~TScopedEnv() { set(m_wasSet ? std::optional<QByteArray>(m_saved) : std::nullopt); }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    void set(const std::optional<QByteArray>& Value) const
    {
        if (Value)
            qputenv(m_name, *Value);
        else
            qunsetenv(m_name);
    }

    const char* m_name;
    bool m_wasSet;
    QByteArray m_saved;
};

// The one implementation of an interface registered for the process; nullptr while none is.
template <class Interface>
std::atomic<Interface*>& RegistrationSlot()
{
    static std::atomic<Interface*> slot{nullptr};
    return slot;
}

template <class Interface>
Interface* Registered()
{
    return RegistrationSlot<Interface>().load();
}

// Registers an implementation for its lifetime (nullptr: none); the one before comes back after.
template <class Interface>
class TRegistration
{
public:
    explicit TRegistration(Interface* Implementation) : m_scope(RegistrationSlot<Interface>(), Implementation) {}

private:
    TScopedValue<std::atomic<Interface*>> m_scope;
};

#endif // CORE_SCOPEDVALUE_H
