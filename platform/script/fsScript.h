// The script: its text and dialect, what it knows (the engine's own library and the declarations
// of the script modules), compile and run, variables by name, the error triple, the unit request
// and per-line events. PascalScript (the default) runs on the engine's own interpreter, JScript on
// QJSEngine; both see the same declarations.
#ifndef PLATFORM_SCRIPT_FSSCRIPT_H
#define PLATFORM_SCRIPT_FSSCRIPT_H

#include "platform/script/fsItems.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TfsCustomEngine;
class TfsRTTIModule;
struct TfsDeclarationLayer;

// Makes a script the running one of this thread while it lives, and the one before it running
// again after: what the script's code calls reaches the script's module instances.
class TfsRunningScript
{
public:
    explicit TfsRunningScript(TfsScript* Script);
    ~TfsRunningScript();
    TfsRunningScript(const TfsRunningScript&) = delete;
    TfsRunningScript& operator=(const TfsRunningScript&) = delete;

private:
    TfsScript* m_saved;
};

// One declaration as TfsScript::Items lists it.
class TfsItemRef
{
public:
    TfsItemRef(TfsCustomItem* item) : m_item(item) {}
    TfsCustomItem* get() const { return m_item; }
    TfsCustomItem* operator->() const { return m_item; }
    operator TfsCustomItem*() const { return m_item; }

private:
    TfsCustomItem* m_item;
};

class TfsScript : public QObject
{
    Q_OBJECT
public:
    explicit TfsScript(QObject* AOwner = nullptr);
    ~TfsScript() override;

    // Text and dialect.
    QStringList Lines;
    // "PascalScript" (also when empty) or "JScript".
    QString SyntaxType;
    QStringList IncludePath;
    // Symbols defined for {$IFDEF}.
    QStringList Macros;
    bool ExtendedCharset = true;
    bool MainProg = true;
    QObject* AddedBy = nullptr;

    // The error of the last compile or run: message, "line:col" and unit.
    QString ErrorMsg;
    QString ErrorPos;
    QString ErrorUnit;
    // The last Evaluate did not compile; its result is then the error text.
    bool EvaluteRiseError = false;
    bool IsRunning() const { return m_running > 0; }

    // Asked for the text of a unit named in "uses" or {$I}; answers true with the text, or throws
    // an exception whose message becomes the compile error. Without a handler, or when it
    // answers false, the unit is looked for in IncludePath on disk.
    std::function<bool(TfsScript* Sender, const QString& UnitName, QString& UnitText)> OnGetUnit;
    // Called before each statement while set (line and column as "line:col"). JScript: set it
    // before Compile, which then puts the calls into the text (fsJSLines.h).
    std::function<void(TfsScript* Sender, const QString& UnitName, const QString& SourcePos)> OnRunLine;

    bool Compile();
    void Execute();
    bool Run();
    void Terminate();
    QVariant Evaluate(const QString& Expression);
    QVariant CallFunction(const QString& Name, const QVariantList& Params);
    // The same; changed var parameters are written back into Params.
    QVariant CallFunction1(const QString& Name, QVariantList& Params);
    // A routine or a variable of the compiled text.
    bool FindLocal(const QString& Name) const;
    bool IsCompiled() const { return m_engine != nullptr; }

    // Variables by name: those of the text, then the declared ones. Null when there is none.
    QVariant GetVariable(const QString& Name) const;
    bool HasVariable(const QString& Name) const;
    // Sets a variable; a missing one is declared with type Variant.
    void SetVariable(const QString& Name, const QVariant& Value);

    // Declarations. A name already known keeps its first declaration.
    TfsClassVariable* AddClass(const QString& Name, const QString& Ancestor, const QMetaObject* Meta = nullptr);
    TfsMethodItem* AddMethod(const QString& Declaration, TfsCallMethodEvent OnCall,
                             const QString& Category = QString(), const QString& Description = QString());
    TfsEnumItem* AddEnum(const QString& Typ, const QString& Names);
    TfsEnumItem* AddEnumSet(const QString& Typ, const QString& Names);
    TfsTypeItem* AddType(const QString& Name, const QString& BaseType);
    TfsConstItem* AddConst(const QString& Name, const QString& Typ, const QVariant& Value);
    TfsVariableItem* AddVariable(const QString& Name, const QString& Typ, const QVariant& Value);
    TfsObjectItem* AddObject(const QString& Name, QObject* Obj);
    void Add(const QString& Name, QObject* Item) { AddObject(Name, Item); }
    // The component under its object name; a form with every named component it owns.
    void AddComponent(QObject* Form);
    void AddForm(QObject* Form);
    void AddCodeLine(const QString& UnitName, const QString& APos);

    // A script that adds the registered modules before anything else shares the declarations of
    // the engine's library and of the modules, made once per process, with every such script;
    // what it or its host adds afterwards, and the variables and objects that the library and
    // the modules add, are its own. Another script declares the library for itself.
    TfsCustomItem* Find(const QString& Name) const;
    TfsClassVariable* FindClass(const QString& Name) const;
    // The registered class of an object: the nearest class by the object's Qt class chain.
    TfsClassVariable* ClassOfObject(const QObject* Obj, TfsClassVariable* Declared = nullptr) const;
    // The class registered for that Qt class itself (not its ancestors); none.
    TfsClassVariable* ClassOfMeta(const QMetaObject* Meta) const;
    // Every declaration in declaration order: the shared ones, then the script's own.
    std::vector<TfsItemRef> Items() const;
    int Count() const;
    void Remove(QObject* Item);
    void RemoveItems(QObject* Owner);
    void ClearItems(QObject* Owner);
    // Forgets the compiled program, the text and every declaration but the engine's own library.
    void Clear();

    // One instance of every listed module, in list order. Over the shared declarations an
    // instance is made when the script first reaches one of the module's declarations, or at once
    // when the module adds variables or objects of its own; no two scripts share an instance.
    void AddRegisteredModules();
    // Every module instance, in list order (the ones not made yet are made now).
    const std::vector<std::unique_ptr<TfsRTTIModule>>& Modules() const;
    // The instance of the module at that position of the list; made on first use.
    TfsRTTIModule* ModuleAt(int Position) const;

    // The script whose code runs on this thread (set by Compile, Execute, Evaluate, CallFunction
    // and event handlers, and restored after them); outside any run the script of this thread
    // that added the registered modules last; none.
    static TfsScript* Current();

    // Lines (1-based) where a statement starts, in the main text (empty unit) or a unit.
    QList<int> ExecutableLines(const QString& UnitName = QString()) const;
    bool IsExecutableLine(int Line, const QString& UnitName = QString()) const;

    // Objects created by the script without an owner are freed with it (or by FreeObject).
    void AdoptObject(QObject* Obj);
    void FreeObject(QObject* Obj);
    void ForgetObject(QObject* Obj);
    // Connects the object's event (a Qt signal of that name) to a handler; an empty handler
    // disconnects. Throws when the object has no such event.
    void BindEvent(QObject* Obj, const QString& EventName, std::function<void(QObject* Sender)> Handler);
    bool HasEventHandler(QObject* Obj, const QString& EventName) const;

    // For the engines.
    void RunningChanged(int delta) { m_running += delta; }
    void SetRuntimeError(const QString& message);
    void ClearErrors();

    // How declarations are made: into the script itself; into a layer being built to be shared
    // (callbacks then reach the running script's module instance); or again over a shared layer
    // that has them already (only the variables and objects are made).
    enum class DeclareMode { Own, Sharing, Remaking };
    DeclareMode DeclaringMode() const { return m_mode; }
    int ModuleBeingMade() const { return m_moduleBeingMade; }
    // The layer whose declarations are being made (sharing mode).
    const TfsDeclarationLayer* LayerBeingMade() const { return m_layerBeingMade; }

private:
    friend struct TfsDeclarationLayer;
    friend TfsRTTIModule* fsRunningModule(const TfsDeclarationLayer* Layer, int Position);
    struct LayerTag {};
    TfsScript(LayerTag);
    template <class T> T* addItem(std::unique_ptr<T> item);
    void declared();
    TfsCustomItem* findShared(const QString& upperName) const;
    static std::shared_ptr<const TfsDeclarationLayer> sharedLayer();
    static std::shared_ptr<const TfsDeclarationLayer> buildLayer();
    void ensureLibrary() const;
    void makeModule(int position);
    void rebuildIndex();
    void addStandardLibrary();
    std::unique_ptr<TfsCustomEngine> createEngine();
    void dropEngine();

    std::shared_ptr<const TfsDeclarationLayer> m_layer;
    std::vector<std::unique_ptr<TfsCustomItem>> m_items;
    QHash<QString, TfsCustomItem*> m_index;
    QHash<const QMetaObject*, TfsClassVariable*> m_classesByMeta;
    size_t m_libraryItems = 0;
    // The library is declared when the script is first used, unless the modules come first.
    mutable bool m_libraryPending = true;
    mutable std::vector<std::unique_ptr<TfsRTTIModule>> m_modules;
    DeclareMode m_mode = DeclareMode::Own;
    int m_moduleBeingMade = -1;
    // While remaking a module: the declarations of the layer that module saw at that point.
    const std::vector<int>* m_remakeSteps = nullptr;
    size_t m_remakeStep = 0;
    int m_remakeSeen = 0;
    // While building a layer: where the module being made records its steps.
    TfsDeclarationLayer* m_layerBeingMade = nullptr;
    std::vector<int>* m_sharingSteps = nullptr;
    bool m_ownEffects = false;
    // The thread's script with modules before this one, current again when this one goes.
    QPointer<TfsScript> m_previousWithModules;
    std::unique_ptr<TfsCustomEngine> m_engine;
    QHash<QString, QSet<int>> m_extraLines;
    QHash<QObject*, QPointer<QObject>> m_ownedObjects;
    QHash<QPair<QObject*, QString>, QPointer<QObject>> m_eventHandlers;
    int m_running = 0;
};

#endif // PLATFORM_SCRIPT_FSSCRIPT_H
