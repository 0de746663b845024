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

#include <QDebug>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <climits>

// Declarations made once and shared read-only by every script that starts from them: the engine's
// library alone, or the library with every listed module. The variables and objects declared
// while it was made are each script's own: the index keeps their names (so that the first
// declaration of a name still wins) and a script makes them again.
struct TfsDeclarationLayer
{
    struct Entry
    {
        TfsCustomItem* item;  // none: a variable or an object, the script's own
        int ordinal;          // its place among the declarations as they were made
    };
    struct ModuleRecord
    {
        int start = 0;             // declarations made before the module
        std::vector<int> steps;    // the declarations made after each of its declaring calls
        bool ownEffects = false;   // it adds variables or objects: made with every script
    };

    std::vector<std::unique_ptr<TfsCustomItem>> items;
    QHash<QString, Entry> index;
    QHash<const QMetaObject*, TfsClassVariable*> classesByMeta;
    QList<TfsRTTIModuleEntry> modules;
    std::vector<ModuleRecord> records;
};

namespace fsScriptUnit {
namespace {

thread_local TfsScript* runningScript = nullptr;
// Weak: a script may go on another thread, or while its inner scripts go.
thread_local QPointer<TfsScript> lastModulesScript;

QMutex& layersLock()
{
    static QMutex lock;
    return lock;
}

} // namespace
} // namespace fsScriptUnit

TfsRunningScript::TfsRunningScript(TfsScript* Script) : m_saved(fsScriptUnit::runningScript) { fsScriptUnit::runningScript = Script; }

TfsRunningScript::~TfsRunningScript() { fsScriptUnit::runningScript = m_saved; }

TfsScript* TfsScript::Current() { return fsScriptUnit::runningScript ? fsScriptUnit::runningScript : fsScriptUnit::lastModulesScript.data(); }

TfsRTTIModule* fsRunningModule(const TfsDeclarationLayer* Layer, int Position)
{
    TfsScript* s = TfsScript::Current();
    if (!s || s->m_layer.get() != Layer)
        throw Exception(QStringLiteral("Функция модуля скрипта вызвана вне скрипта, который подключил модуль"));
    return s->ModuleAt(Position);
}

TfsScript::TfsScript(QObject* AOwner) : QObject(AOwner)
{
    SyntaxType = QStringLiteral("PascalScript");
}

TfsScript::TfsScript(LayerTag) : QObject(nullptr)
{
    SyntaxType = QStringLiteral("PascalScript");
    m_mode = DeclareMode::Sharing;
    m_libraryPending = false;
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
    // After the objects: an inner script going makes this one current again.
    if (fsScriptUnit::lastModulesScript == this)
        fsScriptUnit::lastModulesScript = m_previousWithModules.data();
}

void TfsScript::ensureLibrary() const
{
    if (m_libraryPending) {
        m_libraryPending = false;
        const_cast<TfsScript*>(this)->addStandardLibrary();
    }
}

// Over a shared layer only the library's objects are the script's own.
void TfsScript::addStandardLibrary()
{
    QObject* saved = AddedBy;
    AddedBy = this;
    if (!m_layer) {
        fsAddSystemLibrary(this);
        fsAddClassesLibrary(this);
        fsAddStringsLibrary(this);
        fsAddStreamsLibrary(this);
        fsAddDBLibrary(this);
        fsAddGraphicsLibrary(this);
    }
    fsAddLibraryObjects(this);
    AddedBy = saved;
    m_libraryItems = m_items.size();
}

std::shared_ptr<const TfsDeclarationLayer> TfsScript::buildLayer()
{
    auto layer = std::make_shared<TfsDeclarationLayer>();
    TfsScript builder{LayerTag{}};
    builder.m_layerBeingMade = layer.get();
    builder.addStandardLibrary();
    {
        layer->modules = fsRTTIModules();
        layer->records.resize(size_t(layer->modules.size()));
        builder.AddedBy = &builder;
        for (qsizetype k = 0; k < layer->modules.size(); ++k) {
            TfsDeclarationLayer::ModuleRecord& record = layer->records[size_t(k)];
            record.start = int(builder.m_items.size());
            builder.m_moduleBeingMade = int(k);
            builder.m_sharingSteps = &record.steps;
            builder.m_ownEffects = false;
            std::unique_ptr<TfsRTTIModule> module(layer->modules[k].Create(&builder));
            module->m_className = layer->modules[k].ClassName;
            builder.m_modules.push_back(std::move(module));
            record.ownEffects = builder.m_ownEffects;
        }
        builder.m_moduleBeingMade = -1;
        builder.m_sharingSteps = nullptr;
        builder.AddedBy = nullptr;
        // A class may name an ancestor that a module later in the list declares.
        for (const auto& item : builder.m_items) {
            if (item->Kind != TfsItemKind::Class)
                continue;
            auto* cls = static_cast<TfsClassVariable*>(item.get());
            if (!cls->m_parent && !cls->AncestorName.isEmpty()) {
                TfsClassVariable* parent = builder.FindClass(cls->AncestorName);
                if (parent && parent != cls && !parent->InheritsFrom(cls))
                    cls->m_parent = parent;
            }
        }
    }
    // The builder's variables and objects stay with it and go when it goes.
    layer->items.reserve(builder.m_items.size());
    layer->index.reserve(builder.m_index.size());
    for (size_t k = 0; k < builder.m_items.size(); ++k) {
        std::unique_ptr<TfsCustomItem>& item = builder.m_items[k];
        const bool own = item->Kind == TfsItemKind::Variable || item->Kind == TfsItemKind::Object;
        if (!layer->index.contains(item->UpperName))
            layer->index.insert(item->UpperName, {own ? nullptr : item.get(), int(k)});
        if (own)
            continue;
        item->AddedBy = nullptr;
        if (item->Kind == TfsItemKind::Class)
            static_cast<TfsClassVariable*>(item.get())->m_shared = true;
        layer->items.push_back(std::move(item));
    }
    layer->classesByMeta = builder.m_classesByMeta;
    builder.m_index.clear();
    builder.m_classesByMeta.clear();
    builder.m_modules.clear();
    return layer;
}

std::shared_ptr<const TfsDeclarationLayer> TfsScript::sharedLayer()
{
    static std::shared_ptr<const TfsDeclarationLayer> slot;
    const qsizetype listed = fsRTTIModules().size();
    {
        QMutexLocker lock(&fsScriptUnit::layersLock());
        // A module listed after the layer was made (a library loaded later) makes it again.
        if (slot && slot->modules.size() == listed)
            return slot;
    }
    // Made outside the lock: a module may make a script of its own while it declares.
    std::shared_ptr<const TfsDeclarationLayer> made = buildLayer();
    QMutexLocker lock(&fsScriptUnit::layersLock());
    if (!slot || slot->modules.size() != made->modules.size())
        slot = std::move(made);
    return slot;
}

void TfsScript::AddRegisteredModules()
{
    if (fsScriptUnit::lastModulesScript != this) {
        m_previousWithModules = fsScriptUnit::lastModulesScript.data();
        fsScriptUnit::lastModulesScript = this;
    }
    if (m_mode == DeclareMode::Own && m_libraryPending && m_modules.empty()) {
        // Nothing came before the modules: the library's and their declarations are shared.
        m_libraryPending = false;
        m_layer = sharedLayer();
        addStandardLibrary();
        m_modules.resize(size_t(m_layer->modules.size()));
        for (size_t k = 0; k < m_modules.size(); ++k)
            if (m_layer->records[k].ownEffects)
                makeModule(int(k));
        return;
    }
    ensureLibrary();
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
}

// The module's constructor runs again over the shared declarations: it finds what it found when
// they were made, its declaring calls add nothing but its variables and objects, and what it keeps
// (the classes it declared, say) is what every script shares.
void TfsScript::makeModule(int position)
{
    const TfsDeclarationLayer::ModuleRecord& record = m_layer->records[size_t(position)];
    struct Restore
    {
        TfsScript* s;
        DeclareMode mode = s->m_mode;
        int being = s->m_moduleBeingMade;
        const std::vector<int>* steps = s->m_remakeSteps;
        size_t step = s->m_remakeStep;
        int seen = s->m_remakeSeen;
        QObject* addedBy = s->AddedBy;
        bool remaking = fsRemakingModules;
        ~Restore()
        {
            s->m_mode = mode;
            s->m_moduleBeingMade = being;
            s->m_remakeSteps = steps;
            s->m_remakeStep = step;
            s->m_remakeSeen = seen;
            s->AddedBy = addedBy;
            fsRemakingModules = remaking;
        }
    } restore{this};
    m_mode = DeclareMode::Remaking;
    m_moduleBeingMade = position;
    m_remakeSteps = &record.steps;
    m_remakeStep = 0;
    m_remakeSeen = record.start;
    AddedBy = this;
    fsRemakingModules = true;
    const TfsRTTIModuleEntry& entry = m_layer->modules[position];
    std::unique_ptr<TfsRTTIModule> module(entry.Create(this));
    module->m_className = entry.ClassName;
    m_modules[size_t(position)] = std::move(module);
}

TfsRTTIModule* TfsScript::ModuleAt(int Position) const
{
    if (Position < 0 || size_t(Position) >= m_modules.size())
        throw Exception(QStringLiteral("Модуль скрипта №%1 не подключён").arg(Position));
    if (!m_modules[size_t(Position)])
        const_cast<TfsScript*>(this)->makeModule(Position);
    return m_modules[size_t(Position)].get();
}

const std::vector<std::unique_ptr<TfsRTTIModule>>& TfsScript::Modules() const
{
    for (size_t k = 0; k < m_modules.size(); ++k)
        ModuleAt(int(k));
    return m_modules;
}

std::vector<TfsItemRef> TfsScript::Items() const
{
    ensureLibrary();
    std::vector<TfsItemRef> list;
    list.reserve((m_layer ? m_layer->items.size() : 0) + m_items.size());
    if (m_layer)
        for (const auto& item : m_layer->items)
            list.push_back(item.get());
    for (const auto& item : m_items)
        list.push_back(item.get());
    return list;
}

int TfsScript::Count() const
{
    ensureLibrary();
    return int((m_layer ? m_layer->items.size() : 0) + m_items.size());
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
    const TfsRunningScript running(this);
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
    const TfsRunningScript running(this);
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
    const TfsRunningScript running(this);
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
    const TfsRunningScript running(this);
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

// After each declaring call: a layer being made notes how many declarations there are now; a
// module made again sees as many of the shared ones as it saw then.
void TfsScript::declared()
{
    if (m_mode == DeclareMode::Sharing) {
        if (m_sharingSteps)
            m_sharingSteps->push_back(int(m_items.size()));
    } else if (m_mode == DeclareMode::Remaking) {
        m_remakeSeen = m_remakeStep < m_remakeSteps->size() ? (*m_remakeSteps)[m_remakeStep++] : INT_MAX;
    }
}

// The shared declaration of a name; none for a name that is the script's own (or one that a
// module being made again had not seen yet).
TfsCustomItem* TfsScript::findShared(const QString& upperName) const
{
    if (!m_layer)
        return nullptr;
    const auto it = m_layer->index.constFind(upperName);
    if (it == m_layer->index.constEnd())
        return nullptr;
    if (m_mode == DeclareMode::Remaking && it->ordinal >= m_remakeSeen)
        return nullptr;
    return it->item;
}

TfsCustomItem* TfsScript::Find(const QString& Name) const
{
    ensureLibrary();
    const QString upper = fsUpperName(Name);
    if (TfsCustomItem* shared = findShared(upper))
        return shared;
    return m_index.value(upper);
}

TfsClassVariable* TfsScript::FindClass(const QString& Name) const
{
    TfsCustomItem* item = Find(Name);
    return item && item->Kind == TfsItemKind::Class ? static_cast<TfsClassVariable*>(item) : nullptr;
}

TfsClassVariable* TfsScript::AddClass(const QString& Name, const QString& Ancestor, const QMetaObject* Meta)
{
    if (m_mode == DeclareMode::Remaking) {
        declared();
        if (TfsClassVariable* shared = FindClass(Name))
            return shared;
        qWarning().noquote() << "Модуль скрипта объявил класс, которого не было в общих объявлениях:" << Name;
    }
    if (TfsClassVariable* existing = FindClass(Name)) {
        declared();
        return existing;
    }
    auto* cls = addItem(std::make_unique<TfsClassVariable>(Name, Ancestor, Meta, FindClass(Ancestor)));
    if (Meta && !m_classesByMeta.contains(Meta) && !(m_layer && m_layer->classesByMeta.contains(Meta)))
        m_classesByMeta.insert(Meta, cls);
    if (m_mode != DeclareMode::Remaking)
        declared();
    return cls;
}

TfsMethodItem* TfsScript::AddMethod(const QString& Declaration, TfsCallMethodEvent OnCall, const QString& Category,
                                    const QString& Description)
{
    if (m_mode == DeclareMode::Remaking) {
        declared();
        return nullptr;
    }
    auto decl = TfsDeclaration::Parse(Declaration);
    TfsMethodItem* result = nullptr;
    if (TfsCustomItem* existing = Find(decl->UpperName)) {
        result = existing->Kind == TfsItemKind::Method ? static_cast<TfsMethodItem*>(existing) : nullptr;
    } else {
        result = addItem(std::make_unique<TfsMethodItem>(TfsItemKind::Method, decl, std::move(OnCall), nullptr));
        result->Category = Category;
        result->Description = Description;
    }
    declared();
    return result;
}

namespace fsScriptUnit {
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

template <class T> T* itemOfKind(TfsCustomItem* item, TfsItemKind kind)
{
    return item && item->Kind == kind ? static_cast<T*>(item) : nullptr;
}

} // namespace
} // namespace fsScriptUnit

TfsEnumItem* TfsScript::AddEnum(const QString& Typ, const QString& Names)
{
    if (m_mode == DeclareMode::Remaking) {
        declared();
        return fsScriptUnit::itemOfKind<TfsEnumItem>(Find(Typ), TfsItemKind::Enum);
    }
    TfsEnumItem* e = nullptr;
    if (TfsCustomItem* existing = Find(Typ)) {
        e = fsScriptUnit::itemOfKind<TfsEnumItem>(existing, TfsItemKind::Enum);
    } else {
        const QStringList values = fsScriptUnit::enumNames(Names);
        e = addItem(std::make_unique<TfsEnumItem>(Typ, values, false));
        for (int k = 0; k < values.size(); ++k)
            if (!Find(values[k]))
                addItem(std::make_unique<TfsEnumValueItem>(values[k], e, k));
    }
    declared();
    return e;
}

TfsEnumItem* TfsScript::AddEnumSet(const QString& Typ, const QString& Names)
{
    if (m_mode == DeclareMode::Remaking) {
        declared();
        return fsScriptUnit::itemOfKind<TfsEnumItem>(Find(Typ), TfsItemKind::Enum);
    }
    TfsEnumItem* e = nullptr;
    if (TfsCustomItem* existing = Find(Typ)) {
        e = fsScriptUnit::itemOfKind<TfsEnumItem>(existing, TfsItemKind::Enum);
    } else {
        const QStringList values = fsScriptUnit::enumNames(Names);
        e = addItem(std::make_unique<TfsEnumItem>(Typ, values, true));
        for (int k = 0; k < values.size(); ++k)
            if (!Find(values[k]))
                addItem(std::make_unique<TfsEnumValueItem>(values[k], e, k));
    }
    declared();
    return e;
}

TfsTypeItem* TfsScript::AddType(const QString& Name, const QString& BaseType)
{
    if (m_mode == DeclareMode::Remaking) {
        declared();
        return fsScriptUnit::itemOfKind<TfsTypeItem>(Find(Name), TfsItemKind::Type);
    }
    TfsCustomItem* existing = Find(Name);
    TfsTypeItem* t = existing ? fsScriptUnit::itemOfKind<TfsTypeItem>(existing, TfsItemKind::Type)
                              : addItem(std::make_unique<TfsTypeItem>(Name, BaseType));
    declared();
    return t;
}

TfsConstItem* TfsScript::AddConst(const QString& Name, const QString& Typ, const QVariant& Value)
{
    if (m_mode == DeclareMode::Remaking) {
        declared();
        return fsScriptUnit::itemOfKind<TfsConstItem>(Find(Name), TfsItemKind::Const);
    }
    TfsCustomItem* existing = Find(Name);
    TfsConstItem* c = existing ? fsScriptUnit::itemOfKind<TfsConstItem>(existing, TfsItemKind::Const)
                               : addItem(std::make_unique<TfsConstItem>(Name, Typ, Value));
    declared();
    return c;
}

// Variables and objects are each script's own, also those of the library and the modules.
TfsVariableItem* TfsScript::AddVariable(const QString& Name, const QString& Typ, const QVariant& Value)
{
    m_ownEffects = true;
    TfsVariableItem* v = nullptr;
    if (TfsCustomItem* existing = Find(Name)) {
        if (existing->Kind == TfsItemKind::Variable) {
            v = static_cast<TfsVariableItem*>(existing);
            v->Typ = Typ;
            v->Value = Value;
            if (m_engine)
                m_engine->SetVariable(Name, Value);
        }
    } else {
        v = addItem(std::make_unique<TfsVariableItem>(Name, Typ, Value));
    }
    declared();
    return v;
}

TfsObjectItem* TfsScript::AddObject(const QString& Name, QObject* Obj)
{
    m_ownEffects = true;
    const QString className = Obj ? QString::fromLatin1(Obj->metaObject()->className()) : QString();
    TfsObjectItem* o = nullptr;
    if (TfsCustomItem* existing = Find(Name)) {
        if (existing->Kind == TfsItemKind::Object) {
            o = static_cast<TfsObjectItem*>(existing);
            o->Object = Obj;
            o->ClassName = className;
        }
    } else {
        o = addItem(std::make_unique<TfsObjectItem>(Name, Obj, className));
    }
    declared();
    return o;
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

TfsClassVariable* TfsScript::ClassOfMeta(const QMetaObject* Meta) const
{
    if (!Meta)
        return nullptr;
    ensureLibrary();
    TfsClassVariable* cls = m_layer ? m_layer->classesByMeta.value(Meta) : nullptr;
    if (!cls)
        cls = m_classesByMeta.value(Meta);
    if (!cls)
        cls = FindClass(QString::fromLatin1(Meta->className()));
    return cls;
}

TfsClassVariable* TfsScript::ClassOfObject(const QObject* Obj, TfsClassVariable* Declared) const
{
    if (!Obj)
        return Declared;
    ensureLibrary();
    if (auto* ex = qobject_cast<const TfsException*>(Obj))
        if (TfsClassVariable* cls = FindClass(ex->ExceptionClass))
            return cls;
    for (const QMetaObject* meta = Obj->metaObject(); meta; meta = meta->superClass()) {
        if (TfsClassVariable* cls = ClassOfMeta(meta)) {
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
            if (c->MetaObject && !m_classesByMeta.contains(c->MetaObject)
                && !(m_layer && m_layer->classesByMeta.contains(c->MetaObject)))
                m_classesByMeta.insert(c->MetaObject, c);
        }
    }
}

// Removing declarations forgets the compiled program, which may refer to them.
void TfsScript::Remove(QObject* Item)
{
    ensureLibrary();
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
    ensureLibrary();
    dropEngine();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [Owner](const auto& i) { return i->AddedBy == Owner; }),
                  m_items.end());
    rebuildIndex();
}

void TfsScript::ClearItems(QObject* Owner) { RemoveItems(Owner); }

void TfsScript::Clear()
{
    ensureLibrary();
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
    m_ownEffects = true;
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
    m_ownEffects = true;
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
