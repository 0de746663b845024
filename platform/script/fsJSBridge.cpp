#include "platform/script/fsJSBridge.h"

#include "platform/script/fsConvert.h"
#include "platform/script/fsEventHandler.h"
#include "platform/script/fsException.h"
#include "platform/script/fsItems.h"
#include "platform/script/fsScript.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/Variants.h"

#include <QDateTime>
#include <QJSEngine>

namespace {

// A default left out of a call: a literal, or a named constant or enumeration value of the script.
QVariant jsParamDefault(const TfsScript* script, const TfsParamInfo& param)
{
    if (param.Default.isValid() || !param.HasDefault || param.DefaultText.isEmpty())
        return param.Default;
    const TfsCustomItem* item = script->Find(param.DefaultText);
    if (item && item->Kind == TfsItemKind::Const)
        return static_cast<const TfsConstItem*>(item)->Value;
    if (item && item->Kind == TfsItemKind::EnumValue)
        return static_cast<const TfsEnumValueItem*>(item)->Ordinal;
    return param.Default;
}

const char* const Helpers = R"JS(
(function (fs) {
  var slice = Array.prototype.slice;
  return {
    fn: function (id) { return function () { return fs.call(id, slice.call(arguments)); }; },
    method: function (id) { return function () { return fs.callMember(id, this.__obj, slice.call(arguments)); }; },
    ctor: function (cls, id) { return function () { return fs.construct(cls, id, slice.call(arguments)); }; },
    index: function (id) { return function () { return fs.getIndex(id, this.__obj, slice.call(arguments)); }; },
    prop: function (proto, name, id, readOnly) {
      Object.defineProperty(proto, name, {
        get: function () { return fs.getProp(id, this.__obj); },
        set: readOnly ? function () { throw new TypeError('Свойство ' + name + ' только для чтения'); }
                      : function (v) { fs.setProp(id, this.__obj, v); },
        configurable: true });
    },
    late: function (target, cls) {
      return new Proxy(target, {
        get: function (t, name) {
          if (typeof name !== 'string' || name in t)
            return t[name];
          return function () { return fs.callLate(cls, t.__obj, name, slice.call(arguments)); };
        }
      });
    },
    event: function (proto, name, id) {
      Object.defineProperty(proto, name, {
        get: function () { return undefined; },
        set: function (f) { fs.setEvent(id, this.__obj, f); },
        configurable: true });
    }
  };
})
)JS";

bool isHolder(const QJSValue& v)
{
    return v.isObject() && !v.isArray() && !v.isDate() && !v.isCallable() && !v.hasProperty(QStringLiteral("__obj"))
        && v.hasOwnProperty(QStringLiteral("value"));
}

} // namespace

TfsJSBridge::TfsJSBridge(QJSEngine* engine, TfsScript* script) : m_engine(engine), m_script(script) {}

int TfsJSBridge::idOf(TfsCustomItem* item)
{
    auto it = m_ids.constFind(item);
    if (it != m_ids.constEnd())
        return it.value();
    const int id = int(m_items.size());
    m_items.push_back(item);
    m_ids.insert(item, id);
    return id;
}

QJSValue TfsJSBridge::prototypeOf(TfsClassVariable* cls)
{
    auto it = m_prototypes.constFind(cls);
    if (it != m_prototypes.constEnd())
        return it.value();
    QJSValue proto = m_engine->newObject();
    if (cls->Parent())
        proto.setPrototype(prototypeOf(cls->Parent()));
    m_prototypes.insert(cls, proto);
    for (TfsCustomItem* m : cls->Members()) {
        if (cls->FindMember(m->UpperName) != m)
            continue;
        const int id = idOf(m);
        switch (m->Kind) {
        case TfsItemKind::Method:
            proto.setProperty(m->Name, m_helpers.property(QStringLiteral("method")).call({id}));
            break;
        case TfsItemKind::Property:
            m_helpers.property(QStringLiteral("prop")).call(
                {proto, m->Name, id, static_cast<TfsPropertyItem*>(m)->ReadOnly()});
            break;
        case TfsItemKind::IndexProperty:
            proto.setProperty(m->Name, m_helpers.property(QStringLiteral("index")).call({id}));
            break;
        case TfsItemKind::Event:
            m_helpers.property(QStringLiteral("event")).call({proto, m->Name, id});
            break;
        default:
            break;
        }
    }
    return proto;
}

void TfsJSBridge::Install()
{
    QJSValue global = m_engine->globalObject();
    global.setProperty(QStringLiteral("__fs"), m_engine->newQObject(this));
    m_helpers = m_engine->evaluate(QString::fromUtf8(Helpers), QStringLiteral("fsHelpers")).call({global.property(QStringLiteral("__fs"))});
    for (TfsCustomItem* item : m_script->Items()) {
        if (m_script->Find(item->Name) != item)
            continue;
        switch (item->Kind) {
        case TfsItemKind::Method:
            global.setProperty(item->Name, m_helpers.property(QStringLiteral("fn")).call({idOf(item)}));
            break;
        case TfsItemKind::Class: {
            auto* cls = static_cast<TfsClassVariable*>(item);
            const int classId = idOf(cls);
            TfsCustomItem* create = cls->FindMember(QStringLiteral("CREATE"));
            QJSValue ctor = create && create->Kind == TfsItemKind::Constructor
                ? m_helpers.property(QStringLiteral("ctor")).call({classId, idOf(create)})
                : m_engine->newObject();
            for (const TfsClassVariable* c = cls; c; c = c->Parent())
                for (TfsCustomItem* m : c->Members())
                    if (m->Kind == TfsItemKind::Constructor && !ctor.hasOwnProperty(m->Name))
                        ctor.setProperty(m->Name, m_helpers.property(QStringLiteral("ctor")).call({classId, idOf(m)}));
            ctor.setProperty(QStringLiteral("prototype"), prototypeOf(cls));
            global.setProperty(item->Name, ctor);
            break;
        }
        case TfsItemKind::Const:
            global.setProperty(item->Name, ToJS(static_cast<TfsConstItem*>(item)->Value));
            break;
        case TfsItemKind::EnumValue:
            global.setProperty(item->Name, static_cast<TfsEnumValueItem*>(item)->Ordinal);
            break;
        case TfsItemKind::Variable:
            global.setProperty(item->Name, ToJS(static_cast<TfsVariableItem*>(item)->Value));
            break;
        case TfsItemKind::Object: {
            auto* o = static_cast<TfsObjectItem*>(item);
            global.setProperty(item->Name, Wrap(o->Object.data(), m_script->FindClass(o->ClassName)));
            break;
        }
        default:
            break;
        }
    }
}

QJSValue TfsJSBridge::Wrap(QObject* obj, TfsClassVariable* cls)
{
    if (!obj)
        return QJSValue(QJSValue::NullValue);
    auto it = m_wrappers.constFind(obj);
    if (it != m_wrappers.constEnd())
        return it.value();
    cls = m_script->ClassOfObject(obj, cls);
    QJSEngine::setObjectOwnership(obj, QJSEngine::CppOwnership);
    QJSValue w = m_engine->newObject();
    if (cls)
        w.setPrototype(prototypeOf(cls));
    w.setProperty(QStringLiteral("__obj"), m_engine->newQObject(obj));
    if (TfsClassVariable* late = cls ? cls->LateBound() : nullptr)
        w = m_helpers.property(QStringLiteral("late")).call({w, idOf(late)});
    m_wrappers.insert(obj, w);
    connect(obj, &QObject::destroyed, this, [this, obj] { m_wrappers.remove(obj); });
    return w;
}

QJSValue TfsJSBridge::ToJS(const QVariant& v)
{
    if (VarIsEmpty(v))
        return QJSValue(QJSValue::UndefinedValue);
    if (VarIsNull(v))
        return QJSValue(QJSValue::NullValue);
    const QMetaType mt = v.metaType();
    if (mt.flags() & QMetaType::PointerToQObject)
        return Wrap(qvariant_cast<QObject*>(v));
    switch (mt.id()) {
    case QMetaType::Bool: return QJSValue(v.toBool());
    case QMetaType::Int: return QJSValue(v.toInt());
    case QMetaType::UInt: return QJSValue(double(v.toUInt()));
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return QJSValue(v.toDouble());
    case QMetaType::QString: return QJSValue(v.toString());
    case QMetaType::QDateTime:
    case QMetaType::QDate: return m_engine->toScriptValue(v.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = v.toList();
        QJSValue a = m_engine->newArray(uint(list.size()));
        for (qsizetype k = 0; k < list.size(); ++k)
            a.setProperty(quint32(k), ToJS(list[k]));
        return a;
    }
    default:
        break;
    }
    if (mt == QMetaType::fromType<Currency>())
        return QJSValue(v.value<Currency>().toDouble());
    return m_engine->toScriptValue(v);
}

QVariant TfsJSBridge::FromJS(const QJSValue& v)
{
    if (v.isUndefined())
        return QVariant();
    if (v.isNull())
        return VarNull();
    if (v.isBool())
        return v.toBool();
    if (v.isNumber()) {
        const double d = v.toNumber();
        if (d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX)
            return int(d);
        return d;
    }
    if (v.isString())
        return v.toString();
    if (v.isDate())
        return v.toDateTime();
    if (v.isArray()) {
        QVariantList list;
        const int n = v.property(QStringLiteral("length")).toInt();
        for (int k = 0; k < n; ++k)
            list << FromJS(v.property(quint32(k)));
        return list;
    }
    if (v.isObject() && v.hasProperty(QStringLiteral("__obj")))
        return QVariant::fromValue<QObject*>(v.property(QStringLiteral("__obj")).toQObject());
    if (v.isQObject())
        return QVariant::fromValue<QObject*>(v.toQObject());
    return v.toVariant();
}

QObject* TfsJSBridge::objectOf(const QJSValue& self)
{
    QObject* obj = self.toQObject();
    if (!obj)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    return obj;
}

void TfsJSBridge::raise(const std::exception& e)
{
    QJSValue err = m_engine->newErrorObject(QJSValue::GenericError, ExceptionMessage(e));
    err.setProperty(QStringLiteral("name"), fs::exceptionClassName(e));
    m_engine->throwError(err);
}

QJSValue TfsJSBridge::invoke(int id, QObject* instance, TfsClassVariable* constructed, const QJSValue& args)
{
    auto* m = static_cast<TfsMethodItem*>(m_items[size_t(id)]);
    const int n = args.property(QStringLiteral("length")).toInt();
    const QList<TfsParamInfo>& declared = m->Decl->Params;
    if (n > declared.size())
        throw Exception(QStringLiteral("Слишком много фактических параметров: %1").arg(m->Name));
    if (n < m->Decl->RequiredCount())
        throw Exception(QStringLiteral("Недостаточно фактических параметров: %1").arg(m->Name));
    TfsMethodParams params;
    for (int k = 0; k < n; ++k) {
        const QJSValue a = args.property(quint32(k));
        params.Emplace(FromJS(declared[k].IsVar() && isHolder(a) ? a.property(QStringLiteral("value")) : a));
    }
    for (int k = n; k < declared.size(); ++k)
        params.Emplace(jsParamDefault(m_script, declared[k]));
    const QVariant result = m->OnCall(instance, constructed ? constructed : m->Owner, m->UpperName, params);
    for (int k = 0; k < n; ++k) {
        const QJSValue a = args.property(quint32(k));
        if (declared[k].IsVar() && isHolder(a)) {
            QJSValue holder = a;
            holder.setProperty(QStringLiteral("value"), ToJS(params[k]));
        }
    }
    if (constructed) {
        QObject* obj = qvariant_cast<QObject*>(result);
        m_script->AdoptObject(obj);
        return Wrap(obj, constructed);
    }
    return ToJS(result);
}

void TfsJSBridge::runLine(int line, int col)
{
    if (!m_script->OnRunLine)
        return;
    try {
        m_script->OnRunLine(m_script, QString(), QStringLiteral("%1:%2").arg(line).arg(col));
    } catch (const std::exception& e) {
        raise(e);
    }
}

QJSValue TfsJSBridge::call(int id, const QJSValue& args)
{
    try {
        return invoke(id, nullptr, nullptr, args);
    } catch (const std::exception& e) {
        raise(e);
        return QJSValue();
    }
}

QJSValue TfsJSBridge::callMember(int id, const QJSValue& self, const QJSValue& args)
{
    try {
        return invoke(id, objectOf(self), nullptr, args);
    } catch (const std::exception& e) {
        raise(e);
        return QJSValue();
    }
}

QJSValue TfsJSBridge::callLate(int classId, const QJSValue& self, const QString& name, const QJSValue& args)
{
    try {
        auto* cls = static_cast<TfsClassVariable*>(m_items[size_t(classId)]);
        TfsMethodParams params;
        const int n = args.property(QStringLiteral("length")).toInt();
        for (int k = 0; k < n; ++k)
            params.Emplace(FromJS(args.property(quint32(k))));
        return ToJS(cls->OnLateCall(objectOf(self), cls, name.toUpper(), params));
    } catch (const std::exception& e) {
        raise(e);
        return QJSValue();
    }
}

QJSValue TfsJSBridge::construct(int classId, int id, const QJSValue& args)
{
    try {
        return invoke(id, nullptr, static_cast<TfsClassVariable*>(m_items[size_t(classId)]), args);
    } catch (const std::exception& e) {
        raise(e);
        return QJSValue();
    }
}

QJSValue TfsJSBridge::getProp(int id, const QJSValue& self)
{
    try {
        auto* p = static_cast<TfsPropertyItem*>(m_items[size_t(id)]);
        return ToJS(p->OnGet(objectOf(self), p->Owner, p->UpperName));
    } catch (const std::exception& e) {
        raise(e);
        return QJSValue();
    }
}

void TfsJSBridge::setProp(int id, const QJSValue& self, const QJSValue& value)
{
    try {
        auto* p = static_cast<TfsPropertyItem*>(m_items[size_t(id)]);
        if (!p->OnSet)
            throw Exception(QStringLiteral("Свойство %1 только для чтения").arg(p->Name));
        p->OnSet(objectOf(self), p->Owner, p->UpperName, FromJS(value));
    } catch (const std::exception& e) {
        raise(e);
    }
}

QJSValue TfsJSBridge::getIndex(int id, const QJSValue& self, const QJSValue& args)
{
    try {
        auto* p = static_cast<TfsIndexPropertyItem*>(m_items[size_t(id)]);
        TfsMethodParams params;
        const int n = args.property(QStringLiteral("length")).toInt();
        for (int k = 0; k < n; ++k)
            params.Emplace(FromJS(args.property(quint32(k))));
        return ToJS(p->OnCall(objectOf(self), p->Owner, p->GetName, params));
    } catch (const std::exception& e) {
        raise(e);
        return QJSValue();
    }
}

void TfsJSBridge::setEvent(int id, const QJSValue& self, const QJSValue& handler)
{
    try {
        auto* ev = static_cast<TfsEventItem*>(m_items[size_t(id)]);
        QObject* obj = objectOf(self);
        if (!handler.isCallable()) {
            fsBindEvent(m_script, obj, ev, {});
            return;
        }
        QPointer<TfsJSBridge> bridge(this);
        QJSValue fn = handler;
        // A var parameter reaches the function as a holder { value: x }, as for the registered
        // functions; what the function leaves in value goes back to the event.
        fsBindEvent(m_script, obj, ev, [bridge, fn, ev](TfsMethodParams& params) mutable {
            if (!bridge)
                return;
            QJSValueList args;
            for (int k = 0; k < params.Count(); ++k) {
                QJSValue a = bridge->ToJS(params[k]);
                if (k < ev->Params.size() && ev->Params[k].IsVar()) {
                    QJSValue holder = bridge->m_engine->newObject();
                    holder.setProperty(QStringLiteral("value"), a);
                    a = holder;
                }
                args << a;
            }
            const QJSValue r = fn.call(args);
            if (r.isError())
                throw Exception(r.property(QStringLiteral("message")).toString());
            for (int k = 0; k < params.Count(); ++k)
                if (k < ev->Params.size() && ev->Params[k].IsVar())
                    params[k] = bridge->FromJS(args[k].property(QStringLiteral("value")));
        });
    } catch (const std::exception& e) {
        raise(e);
    }
}
