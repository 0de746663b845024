#include "platform/script/fsScript.h"

#include "platform/script/fsEngine.h"
#include "platform/script/fsEventHandler.h"
#include "platform/script/fsException.h"
#include "platform/script/fsJSEngine.h"
#include "platform/script/fsLibrary.h"
#include "platform/script/fsPascalEngine.h"
#include "platform/script/fsRTTIModule.h"

#include "core/Exception.h"
#include "core/Variants.h"

#include <QMetaMethod>
#include <algorithm>
#include <atomic>

namespace {

// The size of the largest index built so far: a new script reserves it at once.
std::atomic<qsizetype> fsIndexSizeSeen{0};

} // namespace

TfsScript::TfsScript(QObject* AOwner) : QObject(AOwner)
{
    SyntaxType = QStringLiteral("PascalScript");
    const qsizetype seen = fsIndexSizeSeen.load(std::memory_order_relaxed);
    m_index.reserve(seen);
    m_items.reserve(size_t(seen));
    addStandardLibrary();
}

TfsScript::~TfsScript()
{
    for (auto it = m_eventHandlers.begin(); it != m_eventHandlers.end(); ++it)
        delete it.value().data();
    m_eventHandlers.clear();
    m_engine.reset();
    m_modules.clear();
    for (auto it = m_ownedObjects.begin(); it != m_ownedObjects.end(); ++it) {
        QObject* obj = it.value().data();
        if (obj && !obj->parent())
            delete obj;
    }
}

void TfsScript::addStandardLibrary()
{
    QObject* saved = AddedBy;
    AddedBy = this;
    fsAddSystemLibrary(this);
    fsAddClassesLibrary(this);
    fsAddStringsLibrary(this);
    fsAddStreamsLibrary(this);
    fsAddDBLibrary(this);
    fsAddGraphicsLibrary(this);
    AddedBy = saved;
    m_libraryItems = m_items.size();
    noteIndexSize();
}

void TfsScript::noteIndexSize() const
{
    qsizetype seen = fsIndexSizeSeen.load(std::memory_order_relaxed);
    while (m_index.size() > seen && !fsIndexSizeSeen.compare_exchange_weak(seen, m_index.size()))
        ;
}

void TfsScript::AddRegisteredModules()
{
    QObject* saved = AddedBy;
    AddedBy = this;
    for (const TfsRTTIModuleEntry& entry : fsRTTIModules()) {
        std::unique_ptr<TfsRTTIModule> module(entry.Create(this));
        module->m_className = entry.ClassName;
        m_modules.push_back(std::move(module));
    }
    AddedBy = saved;
    // A class may name an ancestor that a module later in the list declares.
    for (const auto& item : m_items) {
        if (item->Kind != TfsItemKind::Class)
            continue;
        auto* cls = static_cast<TfsClassVariable*>(item.get());
        if (!cls->m_parent && !cls->AncestorName.isEmpty()) {
            TfsClassVariable* parent = FindClass(cls->AncestorName);
            if (parent && parent != cls && !parent->InheritsFrom(cls))
                cls->m_parent = parent;
        }
    }
    noteIndexSize();
}

std::unique_ptr<TfsCustomEngine> TfsScript::createEngine()
{
    const QString syntax = SyntaxType.trimmed();
    if (syntax.isEmpty() || syntax.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TfsPascalEngine>(this);
    if (syntax.compare(QLatin1String("JScript"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TfsJSEngine>(this);
    return nullptr;
}

void TfsScript::dropEngine()
{
    if (!m_engine)
        return;
    m_engine->StoreVariables();
    // Handlers call routines of the program that goes away.
    for (auto it = m_eventHandlers.begin(); it != m_eventHandlers.end(); ++it)
        delete it.value().data();
    m_eventHandlers.clear();
    m_engine.reset();
}

void TfsScript::ClearErrors()
{
    ErrorMsg.clear();
    ErrorPos.clear();
    ErrorUnit.clear();
}

void TfsScript::SetRuntimeError(const QString& message)
{
    ErrorMsg = message;
    if (m_engine) {
        const fs::SourcePos pos = m_engine->LastPosition();
        ErrorPos = pos.line ? QStringLiteral("%1:%2").arg(pos.line).arg(pos.col) : QString();
        ErrorUnit = pos.unit;
    }
}

bool TfsScript::Compile()
{
    ClearErrors();
    if (m_running > 0) {
        ErrorMsg = QStringLiteral("Нельзя компилировать выполняющийся скрипт");
        return false;
    }
    dropEngine();
    std::unique_ptr<TfsCustomEngine> engine = createEngine();
    if (!engine) {
        ErrorMsg = QStringLiteral("Синтаксис %1 не поддерживается").arg(SyntaxType);
        return false;
    }
    try {
        engine->Compile(Lines.join(u'\n'));
    } catch (const fs::CompileError& e) {
        ErrorMsg = e.message;
        ErrorPos = QStringLiteral("%1:%2").arg(e.line).arg(e.col);
        ErrorUnit = e.unit;
        return false;
    } catch (const std::exception& e) {
        ErrorMsg = ExceptionMessage(e);
        return false;
    }
    m_engine = std::move(engine);
    return true;
}

void TfsScript::Execute()
{
    if (!m_engine)
        return;
    ClearErrors();
    try {
        m_engine->Execute();
    } catch (const std::exception& e) {
        SetRuntimeError(ExceptionMessage(e));
        throw;
    }
}

bool TfsScript::Run()
{
    if (!Compile())
        return false;
    Execute();
    return true;
}

void TfsScript::Terminate()
{
    if (m_engine)
        m_engine->Terminate();
}

QVariant TfsScript::Evaluate(const QString& Expression)
{
    EvaluteRiseError = false;
    if (!m_engine) {
        std::unique_ptr<TfsCustomEngine> engine = createEngine();
        if (!engine) {
            EvaluteRiseError = true;
            return QStringLiteral("Синтаксис %1 не поддерживается").arg(SyntaxType);
        }
        try {
            engine->Compile(QString());
        } catch (const fs::CompileError& e) {
            EvaluteRiseError = true;
            return e.message;
        }
        m_engine = std::move(engine);
    }
    try {
        return m_engine->Evaluate(Expression);
    } catch (const fs::CompileError& e) {
        EvaluteRiseError = true;
        return e.message;
    } catch (const std::exception& e) {
        SetRuntimeError(ExceptionMessage(e));
        throw;
    }
}

QVariant TfsScript::CallFunction(const QString& Name, const QVariantList& Params)
{
    QVariantList copy = Params;
    return CallFunction1(Name, copy);
}

QVariant TfsScript::CallFunction1(const QString& Name, QVariantList& Params)
{
    if (!m_engine)
        throw Exception(QStringLiteral("Скрипт не откомпилирован"));
    try {
        return m_engine->CallFunction(Name, Params);
    } catch (const std::exception& e) {
        SetRuntimeError(ExceptionMessage(e));
        throw;
    }
}

bool TfsScript::FindLocal(const QString& Name) const { return m_engine && m_engine->FindLocal(Name); }

QVariant TfsScript::GetVariable(const QString& Name) const
{
    QVariant value;
    if (m_engine && m_engine->GetVariable(Name, value))
        return value;
    if (TfsCustomItem* item = Find(Name)) {
        switch (item->Kind) {
        case TfsItemKind::Variable: return static_cast<TfsVariableItem*>(item)->Value;
        case TfsItemKind::Const: return static_cast<TfsConstItem*>(item)->Value;
        case TfsItemKind::Object: return QVariant::fromValue<QObject*>(static_cast<TfsObjectItem*>(item)->Object.data());
        default: break;
        }
    }
    return VarNull();
}

bool TfsScript::HasVariable(const QString& Name) const
{
    QVariant value;
    if (m_engine && m_engine->GetVariable(Name, value))
        return true;
    TfsCustomItem* item = Find(Name);
    return item && item->Kind == TfsItemKind::Variable;
}

void TfsScript::SetVariable(const QString& Name, const QVariant& Value)
{
    TfsCustomItem* item = Find(Name);
    if (item && item->Kind == TfsItemKind::Variable)
        static_cast<TfsVariableItem*>(item)->Value = Value;
    if (m_engine && m_engine->SetVariable(Name, Value))
        return;
    if (!item || item->Kind != TfsItemKind::Variable)
        AddVariable(Name, QStringLiteral("Variant"), Value);
}

// ---------------------------------------------------------------- declarations

template <class T> T* TfsScript::addItem(std::unique_ptr<T> item)
{
    T* raw = item.get();
    raw->AddedBy = AddedBy;
    TfsCustomItem*& slot = m_index[raw->UpperName];
    if (!slot)
        slot = raw;
    m_items.push_back(std::move(item));
    return raw;
}

TfsCustomItem* TfsScript::Find(const QString& Name) const { return m_index.value(fsUpperName(Name)); }

TfsClassVariable* TfsScript::FindClass(const QString& Name) const
{
    TfsCustomItem* item = Find(Name);
    return item && item->Kind == TfsItemKind::Class ? static_cast<TfsClassVariable*>(item) : nullptr;
}

TfsClassVariable* TfsScript::AddClass(const QString& Name, const QString& Ancestor, const QMetaObject* Meta)
{
    if (TfsClassVariable* existing = FindClass(Name))
        return existing;
    auto* cls = addItem(std::make_unique<TfsClassVariable>(Name, Ancestor, Meta, FindClass(Ancestor)));
    if (Meta && !m_classesByMeta.contains(Meta))
        m_classesByMeta.insert(Meta, cls);
    return cls;
}

TfsMethodItem* TfsScript::AddMethod(const QString& Declaration, TfsCallMethodEvent OnCall, const QString& Category,
                                    const QString& Description)
{
    auto decl = TfsDeclaration::Parse(Declaration);
    if (TfsCustomItem* existing = m_index.value(decl->UpperName))
        return existing->Kind == TfsItemKind::Method ? static_cast<TfsMethodItem*>(existing) : nullptr;
    auto* m = addItem(std::make_unique<TfsMethodItem>(TfsItemKind::Method, decl, std::move(OnCall), nullptr));
    m->Category = Category;
    m->Description = Description;
    return m;
}

namespace {

QStringList enumNames(const QString& names)
{
    QStringList list;
    for (const QString& n : names.split(u',', Qt::SkipEmptyParts)) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            list << t;
    }
    return list;
}

} // namespace

TfsEnumItem* TfsScript::AddEnum(const QString& Typ, const QString& Names)
{
    if (TfsCustomItem* existing = Find(Typ))
        return existing->Kind == TfsItemKind::Enum ? static_cast<TfsEnumItem*>(existing) : nullptr;
    const QStringList values = enumNames(Names);
    auto* e = addItem(std::make_unique<TfsEnumItem>(Typ, values, false));
    for (int k = 0; k < values.size(); ++k)
        if (!Find(values[k]))
            addItem(std::make_unique<TfsEnumValueItem>(values[k], e, k));
    return e;
}

TfsEnumItem* TfsScript::AddEnumSet(const QString& Typ, const QString& Names)
{
    if (TfsCustomItem* existing = Find(Typ))
        return existing->Kind == TfsItemKind::Enum ? static_cast<TfsEnumItem*>(existing) : nullptr;
    const QStringList values = enumNames(Names);
    auto* e = addItem(std::make_unique<TfsEnumItem>(Typ, values, true));
    for (int k = 0; k < values.size(); ++k)
        if (!Find(values[k]))
            addItem(std::make_unique<TfsEnumValueItem>(values[k], e, k));
    return e;
}

TfsTypeItem* TfsScript::AddType(const QString& Name, const QString& BaseType)
{
    if (TfsCustomItem* existing = Find(Name))
        return existing->Kind == TfsItemKind::Type ? static_cast<TfsTypeItem*>(existing) : nullptr;
    return addItem(std::make_unique<TfsTypeItem>(Name, BaseType));
}

TfsConstItem* TfsScript::AddConst(const QString& Name, const QString& Typ, const QVariant& Value)
{
    if (TfsCustomItem* existing = Find(Name))
        return existing->Kind == TfsItemKind::Const ? static_cast<TfsConstItem*>(existing) : nullptr;
    return addItem(std::make_unique<TfsConstItem>(Name, Typ, Value));
}

TfsVariableItem* TfsScript::AddVariable(const QString& Name, const QString& Typ, const QVariant& Value)
{
    if (TfsCustomItem* existing = Find(Name)) {
        if (existing->Kind != TfsItemKind::Variable)
            return nullptr;
        auto* v = static_cast<TfsVariableItem*>(existing);
        v->Typ = Typ;
        v->Value = Value;
        if (m_engine)
            m_engine->SetVariable(Name, Value);
        return v;
    }
    return addItem(std::make_unique<TfsVariableItem>(Name, Typ, Value));
}

TfsObjectItem* TfsScript::AddObject(const QString& Name, QObject* Obj)
{
    const QString className = Obj ? QString::fromLatin1(Obj->metaObject()->className()) : QString();
    if (TfsCustomItem* existing = Find(Name)) {
        if (existing->Kind != TfsItemKind::Object)
            return nullptr;
        auto* o = static_cast<TfsObjectItem*>(existing);
        o->Object = Obj;
        o->ClassName = className;
        return o;
    }
    return addItem(std::make_unique<TfsObjectItem>(Name, Obj, className));
}

void TfsScript::AddComponent(QObject* Form)
{
    if (Form && !Form->objectName().isEmpty())
        AddObject(Form->objectName(), Form);
}

void TfsScript::AddForm(QObject* Form)
{
    if (!Form)
        return;
    AddComponent(Form);
    for (QObject* child : Form->findChildren<QObject*>())
        AddComponent(child);
}

void TfsScript::AddCodeLine(const QString& UnitName, const QString& APos)
{
    const int line = APos.section(u':', 0, 0).trimmed().toInt();
    if (line > 0)
        m_extraLines[UnitName.toUpper()].insert(line);
}

TfsClassVariable* TfsScript::ClassOfObject(const QObject* Obj, TfsClassVariable* Declared) const
{
    if (!Obj)
        return Declared;
    if (auto* ex = qobject_cast<const TfsException*>(Obj))
        if (TfsClassVariable* cls = FindClass(ex->ExceptionClass))
            return cls;
    for (const QMetaObject* meta = Obj->metaObject(); meta; meta = meta->superClass()) {
        TfsClassVariable* cls = m_classesByMeta.value(meta);
        if (!cls)
            cls = FindClass(QString::fromLatin1(meta->className()));
        if (cls) {
            // The declared class may know the object better (a class registered without its
            // Qt class, or an alias further down).
            if (Declared && Declared != cls && Declared->InheritsFrom(cls))
                return Declared;
            return cls;
        }
    }
    return Declared;
}

void TfsScript::rebuildIndex()
{
    m_index.clear();
    m_classesByMeta.clear();
    for (const auto& i : m_items) {
        if (!m_index.contains(i->UpperName))
            m_index.insert(i->UpperName, i.get());
        if (i->Kind == TfsItemKind::Class) {
            auto* c = static_cast<TfsClassVariable*>(i.get());
            if (c->MetaObject && !m_classesByMeta.contains(c->MetaObject))
                m_classesByMeta.insert(c->MetaObject, c);
        }
    }
}

// Removing declarations forgets the compiled program, which may refer to them.
void TfsScript::Remove(QObject* Item)
{
    dropEngine();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [Item](const auto& i) {
                                     return i->Kind == TfsItemKind::Object
                                         && static_cast<TfsObjectItem*>(i.get())->Object == Item;
                                 }),
                  m_items.end());
    rebuildIndex();
}

void TfsScript::RemoveItems(QObject* Owner)
{
    dropEngine();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [Owner](const auto& i) { return i->AddedBy == Owner; }),
                  m_items.end());
    rebuildIndex();
}

void TfsScript::ClearItems(QObject* Owner) { RemoveItems(Owner); }

void TfsScript::Clear()
{
    dropEngine();
    Lines.clear();
    ClearErrors();
    // The engine's library and the modules' declarations stay.
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [this](const auto& i) { return i->AddedBy != this; }),
                  m_items.end());
    rebuildIndex();
}

QList<int> TfsScript::ExecutableLines(const QString& UnitName) const
{
    QList<int> lines = m_engine ? m_engine->ExecutableLines(UnitName) : QList<int>();
    for (int l : m_extraLines.value(UnitName.toUpper()))
        if (!lines.contains(l))
            lines << l;
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool TfsScript::IsExecutableLine(int Line, const QString& UnitName) const
{
    return ExecutableLines(UnitName).contains(Line);
}

void TfsScript::AdoptObject(QObject* Obj)
{
    if (Obj && !Obj->parent())
        m_ownedObjects.insert(Obj, QPointer<QObject>(Obj));
}

void TfsScript::FreeObject(QObject* Obj)
{
    auto it = m_ownedObjects.find(Obj);
    if (it == m_ownedObjects.end())
        return;
    QObject* alive = it.value().data();
    m_ownedObjects.erase(it);
    delete alive;
}

void TfsScript::ForgetObject(QObject* Obj) { m_ownedObjects.remove(Obj); }

void TfsScript::BindEvent(QObject* Obj, const QString& EventName, std::function<void(QObject*)> Handler)
{
    const auto key = qMakePair(Obj, EventName.toUpper());
    if (auto it = m_eventHandlers.find(key); it != m_eventHandlers.end()) {
        delete it.value().data();
        m_eventHandlers.erase(it);
    }
    if (!Handler)
        return;
    const QMetaObject* meta = Obj->metaObject();
    QMetaMethod signal;
    for (int k = 0; k < meta->methodCount(); ++k) {
        const QMetaMethod m = meta->method(k);
        if (m.methodType() == QMetaMethod::Signal
            && QString::fromLatin1(m.name()).compare(EventName, Qt::CaseInsensitive) == 0) {
            signal = m;
            break;
        }
    }
    if (!signal.isValid())
        throw Exception(QStringLiteral("У объекта %1 нет события %2")
                            .arg(QString::fromLatin1(meta->className()), EventName));
    auto* handler = new TfsEventHandler(this, std::move(Handler));
    const QMetaMethod slot = handler->metaObject()->method(handler->metaObject()->indexOfSlot("Fire()"));
    QObject::connect(Obj, signal, handler, slot);
    QObject::connect(Obj, &QObject::destroyed, handler, &QObject::deleteLater);
    m_eventHandlers.insert(key, QPointer<QObject>(handler));
}

bool TfsScript::HasEventHandler(QObject* Obj, const QString& EventName) const
{
    return !m_eventHandlers.value(qMakePair(Obj, EventName.toUpper())).isNull();
}
