// What JScript code calls to reach the script's declarations: global functions, constructors,
// methods, properties and events of registered classes, by item number. Values cross with the
// Empty/Null convention; objects travel as wrappers whose prototype is their class.
#ifndef PLATFORM_SCRIPT_FSJSBRIDGE_H
#define PLATFORM_SCRIPT_FSJSBRIDGE_H

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <vector>

class QJSEngine;
class TfsScript;
class TfsCustomItem;
class TfsClassVariable;

class TfsJSBridge : public QObject
{
    Q_OBJECT
public:
    TfsJSBridge(QJSEngine* engine, TfsScript* script);

    // Declares everything the script knows in the engine's global object.
    void Install();

    QJSValue ToJS(const QVariant& value);
    QVariant FromJS(const QJSValue& value);
    QJSValue Wrap(QObject* obj, TfsClassVariable* cls = nullptr);

    Q_INVOKABLE QJSValue call(int id, const QJSValue& args);
    Q_INVOKABLE QJSValue callMember(int id, const QJSValue& self, const QJSValue& args);
    // A member that the object's class does not declare (TfsClassVariable::OnLateCall).
    Q_INVOKABLE QJSValue callLate(int classId, const QJSValue& self, const QString& name, const QJSValue& args);
    Q_INVOKABLE QJSValue construct(int classId, int id, const QJSValue& args);
    Q_INVOKABLE QJSValue getProp(int id, const QJSValue& self);
    Q_INVOKABLE void setProp(int id, const QJSValue& self, const QJSValue& value);
    Q_INVOKABLE QJSValue getIndex(int id, const QJSValue& self, const QJSValue& args);
    Q_INVOKABLE void setEvent(int id, const QJSValue& self, const QJSValue& handler);
    // The script's line hook (TfsScript::OnRunLine) for the statement at that position.
    Q_INVOKABLE void runLine(int line, int col);

private:
    int idOf(TfsCustomItem* item);
    QJSValue prototypeOf(TfsClassVariable* cls);
    QObject* objectOf(const QJSValue& self);
    QJSValue invoke(int id, QObject* instance, TfsClassVariable* constructed, const QJSValue& args);
    void raise(const std::exception& e);

    QJSEngine* m_engine;
    TfsScript* m_script;
    QJSValue m_helpers;
    std::vector<TfsCustomItem*> m_items;
    QHash<TfsCustomItem*, int> m_ids;
    QHash<TfsClassVariable*, QJSValue> m_prototypes;
    QHash<QObject*, QJSValue> m_wrappers;
};

#endif // PLATFORM_SCRIPT_FSJSBRIDGE_H
