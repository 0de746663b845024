#include "platform/script/fsItems.h"

#include "platform/script/fsConvert.h"

#include "core/Exception.h"

#include <QMetaProperty>

thread_local bool fsRemakingModules = false;

QString fsUpperName(const QString& name)
{
    const QChar* const data = name.constData();
    const qsizetype n = name.size();
    bool lower = false;
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = data[k].unicode();
        if (c >= 0x80)
            return name.toUpper();
        lower = lower || (c >= u'a' && c <= u'z');
    }
    if (!lower)
        return name;
    QString upper(n, Qt::Uninitialized);
    QChar* out = upper.data();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = data[k].unicode();
        out[k] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c);
    }
    return upper;
}

QVariant TfsMethodItem::Invoke(QObject* instance, TfsMethodParams& params) const
{
    // Missing trailing arguments take their declared defaults.
    const QList<TfsParamInfo>& declared = Decl->Params;
    if (params.Count() < declared.size()) {
        const int given = params.Count();
        params.Resize(int(declared.size()));
        for (int k = given; k < declared.size(); ++k)
            params[k] = declared[k].Default;
    }
    return OnCall(instance, Owner, UpperName, params);
}

bool TfsClassVariable::InheritsFrom(const TfsClassVariable* other) const
{
    for (const TfsClassVariable* c = this; c; c = c->m_parent)
        if (c == other)
            return true;
    return false;
}

template <class T> T* TfsClassVariable::addMember(std::unique_ptr<T> item)
{
    T* raw = item.get();
    // The first declaration of a name wins, so a member declared twice stays one member.
    TfsCustomItem*& slot = m_index[raw->UpperName];
    if (!slot)
        slot = raw;
    m_members.push_back(std::move(item));
    return raw;
}

bool TfsClassVariable::sealed() const
{
    if (!m_shared)
        return false;
    if (fsRemakingModules)
        return true;
    throw Exception(QStringLiteral("Класс %1 общий для всех скриптов: его члены объявляют модули").arg(Name));
}

TfsMethodItem* TfsClassVariable::AddConstructor(const QString& declaration, TfsCallMethodEvent onCall)
{
    if (sealed())
        return nullptr;
    return addMember(std::make_unique<TfsMethodItem>(TfsItemKind::Constructor, TfsDeclaration::Parse(declaration),
                                                     std::move(onCall), this));
}

TfsMethodItem* TfsClassVariable::AddMethod(const QString& declaration, TfsCallMethodEvent onCall)
{
    if (sealed())
        return nullptr;
    return addMember(std::make_unique<TfsMethodItem>(TfsItemKind::Method, TfsDeclaration::Parse(declaration),
                                                     std::move(onCall), this));
}

TfsPropertyItem* TfsClassVariable::AddProperty(const QString& name, const QString& typ, TfsGetValueEvent onGet,
                                               TfsSetValueEvent onSet)
{
    if (sealed())
        return nullptr;
    return addMember(std::make_unique<TfsPropertyItem>(name, typ, std::move(onGet), std::move(onSet), this));
}

TfsIndexPropertyItem* TfsClassVariable::AddIndexProperty(const QString& name, const QString& params,
                                                         const QString& typ, TfsCallMethodEvent onCall,
                                                         bool readOnly)
{
    if (sealed())
        return nullptr;
    return addMember(std::make_unique<TfsIndexPropertyItem>(name, TfsDeclaration::ParseParams(params), typ,
                                                            std::move(onCall), readOnly, this));
}

TfsIndexPropertyItem* TfsClassVariable::AddDefaultProperty(const QString& name, const QString& params,
                                                           const QString& typ, TfsCallMethodEvent onCall,
                                                           bool readOnly)
{
    if (sealed())
        return nullptr;
    TfsIndexPropertyItem* item = AddIndexProperty(name, params, typ, std::move(onCall), readOnly);
    m_default = item;
    return item;
}

TfsEventItem* TfsClassVariable::AddEvent(const QString& name, const QString& eventClass)
{
    if (sealed())
        return nullptr;
    return addMember(std::make_unique<TfsEventItem>(name, eventClass, this));
}

TfsEventItem* TfsClassVariable::AddEvent(const QString& name, const QString& eventClass, const QString& params,
                                         TfsEventBinder binder)
{
    if (sealed())
        return nullptr;
    return addMember(std::make_unique<TfsEventItem>(name, eventClass, this, TfsDeclaration::ParseParams(params),
                                                    std::move(binder)));
}

namespace {

QString publishedType(const QMetaProperty& prop)
{
    if (prop.isEnumType())
        return QStringLiteral("Integer");
    switch (prop.metaType().id()) {
    case QMetaType::Bool: return QStringLiteral("Boolean");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort: return QStringLiteral("Integer");
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return QStringLiteral("Int64");
    case QMetaType::Double: return QStringLiteral("Double");
    case QMetaType::QString: return QStringLiteral("String");
    case QMetaType::QDateTime: return QStringLiteral("TDateTime");
    default: break;
    }
    return (prop.metaType().flags() & QMetaType::PointerToQObject) ? QStringLiteral("TObject")
                                                                   : QStringLiteral("Variant");
}

} // namespace

void TfsClassVariable::AddPublishedProperties()
{
    if (!MetaObject || sealed())
        return;
    for (int k = 0; k < MetaObject->propertyCount(); ++k) {
        const QMetaProperty prop = MetaObject->property(k);
        const QString name = QString::fromLatin1(prop.name());
        if (!name.at(0).isUpper() || FindMember(fsUpperName(name)))
            continue;
        TfsSetValueEvent onSet;
        if (prop.isWritable())
            onSet = [prop](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
                QVariant value = v;
                if (prop.isEnumType())
                    value = QVariant(int(fs::toInt64(fs::fsVariantToValue(v))));
                else if (prop.metaType().id() == QMetaType::QDateTime)
                    value = fs::dateTimeToQt(fs::toDate(fs::fsVariantToValue(v)));
                if (!value.convert(prop.metaType()) || !prop.write(i, value))
                    throw Exception(QStringLiteral("Неверное значение свойства %1").arg(QString::fromLatin1(prop.name())));
            };
        AddProperty(name, publishedType(prop),
                    [prop](QObject* i, TfsClassVariable*, const QString&) {
                        const QVariant v = prop.read(i);
                        return prop.isEnumType() ? QVariant(v.toInt()) : v;
                    },
                    std::move(onSet));
    }
}

TfsCustomItem* TfsClassVariable::FindMember(const QString& upperName) const
{
    for (const TfsClassVariable* c = this; c; c = c->m_parent) {
        auto it = c->m_index.constFind(upperName);
        if (it != c->m_index.constEnd())
            return it.value();
    }
    return nullptr;
}

TfsClassVariable* TfsClassVariable::LateBound()
{
    for (TfsClassVariable* c = this; c; c = c->m_parent)
        if (c->OnLateCall)
            return c;
    return nullptr;
}

TfsIndexPropertyItem* TfsClassVariable::DefaultProperty() const
{
    for (const TfsClassVariable* c = this; c; c = c->m_parent)
        if (c->m_default)
            return c->m_default;
    return nullptr;
}

QList<TfsCustomItem*> TfsClassVariable::Members() const
{
    QList<TfsCustomItem*> list;
    for (const auto& m : m_members)
        list << m.get();
    return list;
}
