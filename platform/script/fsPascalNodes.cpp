/*
 * Runs the node tree of a Pascal-like script. Expression nodes produce a Value or, through their
 * typed variants, a plain number, boolean or string, while statement nodes return a Flow that
 * tells the enclosing loop or routine whether to go on, break or exit. A script call lays out its
 * cells on the machine stack, evaluates the arguments while the caller's frame is still current,
 * and then switches the shared Ctx to the new frame until the body ends. Calls to host classes
 * pass through QVariant parameters and come back typed. Errors travel as C++ exceptions, with the
 * failing statement noted in Program as they unwind; stop requests are polled through one slow
 * flag.
 */
#include "platform/script/fsPascalNodes.h"

#include "platform/script/fsEventHandler.h"
#include "platform/script/fsException.h"
#include "platform/script/fsScript.h"

#include "core/Variants.h"

#include <alloca.h>
#include <algorithm>
#include <cstring>
#include <pthread.h>

namespace fs::pascal {

// Callers rely on this call not returning: objectOf, for one, uses the pointer right after its
// check.
void runtimeError(const QString& message) { throw Exception(message); }

void nilObjectError()
{
    runtimeError(QStringLiteral("Обращение к несуществующему объекту"));
}

// Loops and calls come here when the slow flag is up, so a normal pass costs them a single relaxed
// load.
void loopCheck(Ctx& c)
{
    if (c.prog->terminated.load(std::memory_order_relaxed))
        throw fs::Terminated{};
}

void slowPath(Ctx& c, Stmt* s)
{
    Program* p = c.prog;
    if (p->terminated.load(std::memory_order_relaxed))
        throw fs::Terminated{};
    // Compound statements are not reported, which leaves the hook with the statements inside them.
    if (p->lineHook && !s->compound && p->script->OnRunLine) {
        // While the hook runs, the program's current context is this one. The previous value comes
        // back on both the normal and the throwing path, so a hook entered from within another one
        // leaves the outer one intact.
        Ctx* saved = p->current;
        p->current = &c;
        // The cast makes a negative unit index huge, so one comparison rejects it along with
        // indexes past the end; both give an empty unit name.
        const QString unit = size_t(s->unit) < p->unitNames.size() ? p->unitNames[size_t(s->unit)] : QString();
        try {
            p->script->OnRunLine(p->script, unit, QStringLiteral("%1:%2").arg(s->line).arg(s->col));
        } catch (...) {
            p->current = saved;
            throw;
        }
        p->current = saved;
        // Checked a second time because the hook itself may have asked the program to stop.
        if (p->terminated.load(std::memory_order_relaxed))
            throw fs::Terminated{};
    }
}

void Program::recordError(Ctx& c)
{
    // The first report wins. While an exception unwinds through nested calls each of them reports
    // it, and the innermost one holds the statement that really failed. TryExcept clears the flag
    // once it has caught the error.
    if (!errorRecorded) {
        errorStmt = c.stmt;
        errorRecorded = true;
    }
}

// ---------------------------------------------------------------- helpers

namespace {

QObject* objectOf(const Value& v)
{
    // Follows one reference, so a var parameter holding an object works like the object itself. A
    // value that is no object raises the same error as nil.
    const Value& x = v.tag == Tag::Ref ? *v.ref : v;
    if (x.tag != Tag::Object || !x.o.ptr)
        nilObjectError();
    return x.o.ptr.data();
}

} // namespace

Value variantToTyped(const QVariant& q, const Type* t, TfsScript* script)
{
    Value v = fsVariantToValue(q);
    // The class is settled before the conversion, with the declared class passed along as a hint
    // when the target is an object type.
    if (v.tag == Tag::Object && v.o.ptr)
        v.o.cls = script->ClassOfObject(v.o.ptr.data(), t->kind == Kind::Object ? t->cls : nullptr);
    coerce(v, t);
    return v;
}

namespace {

// Where the machine stack of this thread ends, less the room kept for the engine's own frames
// between two calls of the script and for the functions it calls; null when unknown.
const char* StackFloor()
{
    // Computed at the first call in each thread and kept, since querying the thread attributes for
    // each script call would be costly.
    thread_local const char* floor = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return static_cast<const char*>(nullptr);
        void* base = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attr, &base, &size) == 0;
        pthread_attr_destroy(&attr);
        if (!known || !base)
            return static_cast<const char*>(nullptr);
        // The stack grows down towards base, so the reserve is added above it. A stack of 8 MB
        // keeps 512 KB free, while one of 1 MB keeps a quarter, 256 KB.
        return static_cast<const char*>(base) + std::min<size_t>(size / 4, 512 * 1024);
    }();
    return floor;
}

// A call whose frame takes Bytes more of the machine stack than it has left is refused as a
// recursion too deep, whatever the size of the thread's stack.
void checkStackRoom(size_t Bytes)
{
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    const char* floor = StackFloor();
    // The test for being below the floor comes first: the difference would then be negative and
    // turn into a huge size_t that passes the second test. With Bytes at 0 only the first test can
    // refuse.
    if (floor && (here < floor || size_t(here - floor) < Bytes))
        runtimeError(QStringLiteral("Переполнение стека: слишком глубокая рекурсия"));
}

// Makes a frame current for the lifetime of this object and puts the caller's frame, routine and
// statement back afterwards, also when an exception passes through.
struct FrameSwitch
{
    Ctx& c;
    Frame* frame;
    Routine* routine;
    Stmt* stmt;
    FrameSwitch(Ctx& ctx, Frame* f, Routine* r) : c(ctx), frame(ctx.frame), routine(ctx.routine), stmt(ctx.stmt)
    {
        // Both refusals come before the context is touched. A constructor that throws gets no
        // destructor call, so a change made earlier would stay behind.
        if (c.depth >= c.prog->maxDepth)
            runtimeError(QStringLiteral("Переполнение стека: слишком глубокая рекурсия"));
        checkStackRoom(0);
        c.frame = f;
        c.routine = r;
        ++c.depth;
    }
    ~FrameSwitch()
    {
        c.frame = frame;
        c.routine = routine;
        c.stmt = stmt;
        --c.depth;
    }
};

// Destroys what the cells of a call may own, and the temporaries of var arguments.
struct SlotGuard
{
    Value* cells;
    const Routine* r;
    Value* copies = nullptr;
    int copyCount = 0;
    ~SlotGuard()
    {
        // Only the cells that addSlot listed as possible owners are destroyed. Reference cells are
        // not among them, so the variable of the caller that they point to is left alone.
        for (int k : r->cleanupSlots)
            cells[k].~Value();
        for (int k = 0; k < copyCount; ++k)
            copies[k].~Value();
    }
};

void makeComplexSlots(Value* cells, const Routine* r)
{
    // Arrays and sets live in boxes on the heap, so a bit copy would make all calls share one box.
    // Their blank cells are Empty, own nothing, and can be constructed over.
    for (const auto& cs : r->complexSlots)
        new (&cells[cs.first]) Value(defaultValue(cs.second));
}

// The cells of a call as it starts: the routine's blank cells, arrays and sets made. Frames are
// small: a loop of cell copies beats a call of memcpy.
inline void initSlots(Value* cells, const Routine* r)
{
    // Copying by words skips the copy constructor of Value. That is valid because blank cells are
    // made by blankCell with a zeroed payload and own nothing; a blank cell with a real string or
    // box in it would end up destroyed once per call.
    struct Raw { quint64 w[sizeof(Value) / 8]; };
    static_assert(sizeof(Raw) == sizeof(Value));
    const Value* src = r->blank.data();
    const size_t n = r->blank.size();
    for (size_t k = 0; k < n; ++k)
        reinterpret_cast<Raw*>(cells)[k] = reinterpret_cast<const Raw*>(src)[k];
    if (!r->complexSlots.empty()) [[unlikely]]
        makeComplexSlots(cells, r);
}

[[noreturn]] void notImplemented(const Routine* r)
{
    runtimeError(QStringLiteral("Процедура %1 объявлена, но не описана").arg(r->name));
}

// Default values of the parameters a call leaves out.
void defaultArgs(Value* cells, const Routine* r, size_t given)
{
    for (size_t k = given; k < r->params.size(); ++k) {
        // Converts a copy, so the declared default stays as it is for the next call.
        Value v = r->params[k].def;
        coerce(v, r->params[k].type);
        cells[r->paramSlot(int(k))] = std::move(v);
    }
}

} // namespace

// ---------------------------------------------------------------- calls

namespace {

// Whether a QVariant holds a T, without a call into Qt.
template <class T> bool holds(const QVariant& v)
{
    // The match is exact: a qlonglong does not count as an int. Callers fall back to a general
    // conversion when this says no.
    return v.data_ptr().type() == QMetaType::fromType<T>();
}

} // namespace

namespace {

// Writes var arguments that went through temporaries back to their places.
void copyBack(Ctx& c, CallScript& call, Value* copies)
{
    // Counts only the RefCopy arguments, in the order in which enter filled them. With modes
    // RefCopy, Int32, RefCopy the first argument uses copies[0] and the third copies[1].
    size_t used = 0;
    for (size_t k = 0; k < call.args.size(); ++k) {
        if (call.modes[k] != ArgMode::RefCopy)
            continue;
        auto* lv = static_cast<LValue*>(call.args[k].get());
        Value v = std::move(copies[used++]);
        // The temporary had the parameter's type, which may differ from that of the caller's
        // variable, so it is converted back before the store.
        coerce(v, lv->type);
        lv->store(c, std::move(v));
    }
}

} // namespace

namespace {
constexpr size_t SmallFrame = 8;  // cells of a frame that need no alloca
}

// Evaluates the arguments into the callee's cells (in the caller's frame) and runs the body in a
// frame of its own; var arguments through temporaries are written back.
[[gnu::always_inline]] inline void CallScript::enter(Ctx& c, Value* cells, Value* copies)
{
    Routine* r = routine;
    // A function keeps its result in cell 0 and its arguments from cell 1 on; a procedure has its
    // first argument in cell 0.
    Value* params = cells + (r->result ? 1 : 0);
    const size_t given = args.size();
    int used = 0;
    for (size_t k = 0; k < given; ++k) {
        Value& slot = params[k];
        Expr* a = args[k].get();
        switch (modes[k]) {
        // Keeps the low 32 bits, so a value out of range wraps instead of failing: 4294967297
        // becomes 1 and 2147483648 becomes -2147483648.
        case ArgMode::Int32: slot.i = qint32(quint32(quint64(a->evalInt(c)))); break;
        case ArgMode::Int64: slot.i = a->evalInt(c); break;
        case ArgMode::Float: slot.d = a->evalFloat(c); break;
        case ArgMode::Bool: slot.b = a->evalBool(c); break;
        case ArgMode::Str: slot.s = a->evalStr(c); break;
        // The callee works on the caller's own cell, so its writes show at once and nothing needs
        // copying back.
        case ArgMode::RefDirect: slot.ref = static_cast<LValue*>(a)->addr(c); break;
        // Used when the variable goes through a temporary: the callee gets a reference to the
        // copy, which already has the parameter's type, and copyBack stores it after the body.
        case ArgMode::RefCopy: {
            Value& tmp = copies[used++];
            tmp = a->eval(c);
            coerce(tmp, r->params[k].type);
            slot.ref = &tmp;
            break;
        }
        case ArgMode::Generic: {
            Value v = a->eval(c);
            coerce(v, r->params[k].type);
            slot = std::move(v);
            break;
        }
        }
    }
    if (withDefaults) [[unlikely]]
        defaultArgs(cells, r, given);

    Frame* outer = nullptr;
    // A nested routine needs the frame of the routine around it. With hops 0 that is the caller's
    // frame itself; with hops 1, as when a nested routine calls itself, it is the one the caller's
    // frame links to.
    if (r->level > 1) {
        outer = c.frame;
        for (int h = hops; h > 0; --h)
            outer = outer->outer;
    }
    Frame f{cells, outer};
    {
        FrameSwitch sw(c, &f, r);
        // Checking at each entry lets a stop request end a recursion that contains no loop.
        if (c.slow->load(std::memory_order_relaxed))
            loopCheck(c);
        try {
            for (Stmt* s : r->bodyStatements)
                if (runStmt(s, c) == Flow::Exit)
                    break;
        } catch (...) {
            // Runs before FrameSwitch puts the caller's statement back, so c.stmt still names the
            // one in this body.
            c.prog->recordError(c);
            throw;
        }
    }
    // The inner block has ended and the caller's frame is current again, which the stores need to
    // find the caller's variables. A body that throws skips this, and the variables behind
    // temporaries keep their old values.
    if (copyCount)
        copyBack(c, *this, copies);
}

// The frame lives on the machine stack: its cells are a bit copy of the routine's blank cells,
// arguments are evaluated straight into them, and nothing is allocated unless a cell needs it.
// A small frame without temporaries takes a buffer of fixed size, the others alloca.
template <class R> [[gnu::always_inline]] inline auto CallScript::call(Ctx& c, R&& result)
{
    Routine* r = routine;
    // Three rare cases share one test to keep the common path short. A missing body is reported by
    // callWide.
    if (r->blank.size() > SmallFrame || copyCount || !r->body) [[unlikely]]
        return callWide(c, std::forward<R>(result));
    alignas(Value) unsigned char small[SmallFrame * sizeof(Value)];
    Value* cells = reinterpret_cast<Value*>(small);
    initSlots(cells, r);
    // Set up after the cells are filled, as its destructor reads them. The value computed by
    // result is complete before the guard runs, so result must move or copy what it needs and not
    // hand out a reference to a cell.
    SlotGuard guard{cells, r};
    enter(c, cells, nullptr);
    return result(cells);
}

// Kept out of line because alloca memory lives until its function returns: inlined into a caller,
// it would pile up there for each call made.
template <class R> [[gnu::noinline]] auto CallScript::callWide(Ctx& c, R&& result)
{
    Routine* r = routine;
    if (!r->body)
        notImplemented(r);
    const size_t n = r->blank.size();
    // Must come before alloca, which has no way to report that the stack is exhausted.
    checkStackRoom(sizeof(Value) * (n + size_t(copyCount)));
    Value* cells = static_cast<Value*>(alloca(sizeof(Value) * (n + size_t(copyCount))));
    initSlots(cells, r);
    // One block holds both parts. With 3 cells and 2 temporaries, cells 0 to 2 belong to the
    // routine and the temporaries are at 3 and 4.
    Value* copies = cells + n;
    // All the temporaries must be constructed before the guard exists, because it destroys every
    // one of them even if evaluating the first argument throws.
    for (int k = 0; k < copyCount; ++k)
        new (&copies[k]) Value();
    SlotGuard guard{cells, r, copies, copyCount};
    enter(c, cells, copies);
    return result(cells);
}

Value CallScript::eval(Ctx& c)
{
    // Moving out of cell 0 saves a copy; the emptied cell is still a proper Value for the guard to
    // destroy.
    return call(c, [this](Value* cells) { return routine->result ? std::move(cells[0]) : Value(); });
}

qint64 CallScript::evalInt(Ctx& c)
{
    return call(c, [this](Value* cells) -> qint64 {
        // Only a reference is taken here. In a procedure cell 0 is a parameter or not there at
        // all, so it is not read until the result check has passed.
        const Value& v = cells[0];
        if (!routine->result)
            return intOf(Value());
        return (v.tag == Tag::Int || v.tag == Tag::Int64) ? v.i : intOf(v);
    });
}

double CallScript::evalFloat(Ctx& c)
{
    return call(c, [this](Value* cells) -> double {
        const Value& v = cells[0];
        if (!routine->result)
            return floatOf(Value());
        return v.tag == Tag::Double ? v.d : floatOf(v);
    });
}

bool CallScript::evalBool(Ctx& c)
{
    return call(c, [this](Value* cells) -> bool {
        if (!routine->result)
            return boolOf(Value());
        return boolOf(cells[0]);
    });
}

// Calls a routine with values that are ready, not with argument nodes. Values are converted in
// place in args, and var parameters point straight into it, so the caller finds their new values
// there afterwards.
Value invokeRoutine(Ctx& c, Routine* r, std::vector<Value>& args)
{
    if (!r->body)
        notImplemented(r);
    if (args.size() > r->params.size())
        runtimeError(QStringLiteral("Слишком много параметров при вызове %1").arg(r->name));
    for (size_t k = args.size(); k < r->params.size(); ++k)
        if (!r->params[k].hasDefault)
            runtimeError(QStringLiteral("Недостаточно параметров при вызове %1").arg(r->name));
    // Matches the size of blank, since addSlot and addRefSlot add to both together; initSlots
    // fills exactly that many cells.
    const int n = r->slotCount;
    checkStackRoom(sizeof(Value) * size_t(n > 0 ? n : 1));
    Value* cells = static_cast<Value*>(alloca(sizeof(Value) * size_t(n > 0 ? n : 1)));
    initSlots(cells, r);
    SlotGuard guard{cells, r};
    for (size_t k = 0; k < r->params.size(); ++k) {
        Value& slot = cells[r->paramSlot(int(k))];
        if (k < args.size()) {
            coerce(args[k], r->params[k].type);
            if (r->params[k].byRef) {
                slot.ref = &args[k];
            } else {
                slot = args[k];
            }
        } else {
            Value v = r->params[k].def;
            coerce(v, r->params[k].type);
            if (r->params[k].byRef) {
                // A var parameter left out needs a cell to point to, so its default is appended to
                // args. The caller must have reserved room for all the parameters: if the vector
                // moved its elements here, the slots set earlier would point to freed memory.
                args.push_back(std::move(v));
                slot.ref = &args.back();
            } else {
                slot = std::move(v);
            }
        }
    }
    Frame f{cells, nullptr};
    {
        FrameSwitch sw(c, &f, r);
        try {
            // The returned Flow is dropped, because an exit from the routine ends here in any
            // case.
            r->body->exec(c);
        } catch (...) {
            c.prog->recordError(c);
            throw;
        }
    }
    if (r->result)
        return std::move(cells[0]);
    return Value();
}

// Stores x in a QVariant, in place when it holds a T already (the argument of the last call).
template <class T> [[gnu::always_inline]] inline void setArg(QVariant& p, T&& x)
{
    using V = std::decay_t<T>;
    const QVariant::Private& d = p.data_ptr();
    // Data held in a shared block may belong to other QVariants too, and writing through it would
    // change them as well. Only a value stored inside this variant, and of exactly this type, is
    // overwritten.
    if (!d.is_shared && d.typeInterface() == QMetaType::fromType<V>().iface())
        *static_cast<V*>(const_cast<void*>(p.constData())) = std::forward<T>(x);
    else
        p = QVariant::fromValue(std::forward<T>(x));
}

// An argument of a plain type.
[[gnu::always_inline]] inline void setPlain(Ctx& c, QVariant& p, RegArg mode, Expr* a)
{
    switch (mode) {
    case RegArg::Int32: setArg(p, int(qint32(quint32(quint64(a->evalInt(c)))))); break;
    case RegArg::Int64: setArg(p, qlonglong(a->evalInt(c))); break;
    case RegArg::Float: setArg(p, a->evalFloat(c)); break;
    case RegArg::Str: setArg(p, a->evalStr(c)); break;
    // Stands for Bool. Coerce and Raw must not reach this function, as they would be read as
    // booleans; invokeWith handles them itself.
    default: setArg(p, a->evalBool(c)); break;
    }
}

QVariant CallReg::invokeWith(Ctx& c, TfsMethodParams& params)
{
    // The object is checked before any argument is evaluated, so a nil object fails without the
    // side effects of the arguments.
    QObject* instance = nullptr;
    if (self)
        instance = objectOf(self->eval(c));
    const size_t n = args.size();
    if (params.Count() != paramCount) [[unlikely]]
        params.Resize(paramCount);
    const ExprP* given = args.data();
    const RegArg* mode = modes.data();
    for (size_t k = 0; k < n; ++k) {
        Expr* a = given[k].get();
        QVariant& p = params[int(k)];
        switch (mode[k]) {
        case RegArg::Int32:
        case RegArg::Int64:
        case RegArg::Float:
        case RegArg::Str:
        case RegArg::Bool:
            setPlain(c, p, mode[k], a);
            break;
        case RegArg::Coerce: {
            // Null reaches the module as Null: the modules read it with their defaults.
            Value v = a->eval(c);
            if (v.tag != Tag::Null)
                coerce(v, paramTypes[k]);
            p = fsValueToVariant(v);
            break;
        }
        case RegArg::Raw: p = fsValueToVariant(a->eval(c)); break;
        }
    }
    // Defaults are indexed by parameter position, so the entries for arguments actually given are
    // passed over. With 1 argument and 3 defaults, positions 1 and 2 are filled.
    for (size_t k = n; k < defaults.size(); ++k)
        params[int(k)] = defaults[k];
    // A constructor call passes the class being created in place of the method's owner, and the
    // two may differ.
    QVariant result = method->OnCall(instance, constructed ? constructed : method->Owner, method->UpperName, params);
    if (hasOuts) {
        // The callback leaves its outputs in params. An empty entry in outs marks a parameter that
        // is not written back; the others are converted to the type of their target first.
        for (size_t k = 0; k < outs.size(); ++k) {
            if (!outs[k])
                continue;
            Value v = variantToTyped(params[int(k)], outs[k]->type, script);
            outs[k]->store(c, std::move(v));
        }
    }
    return result;
}

QVariant CallReg::invokeFresh(Ctx& c)
{
    TfsMethodParams fresh;
    return invokeWith(c, fresh);
}

// Reuses the node's own parameter list, so the variants keep their types from call to call and
// setArg can overwrite them in place.
[[gnu::always_inline]] inline QVariant CallReg::invoke(Ctx& c)
{
    // The list is in use when the node is entered again before its call has finished, for instance
    // by an argument whose script function recurses into this same expression. That inner call
    // takes a list of its own, or it would overwrite the outer arguments.
    if (spareBusy) [[unlikely]]
        return invokeFresh(c);
    spareBusy = true;
    // Lowers the flag on a throw as well; otherwise one failed call would send all later ones down
    // the slower path.
    struct Release
    {
        bool& busy;
        ~Release() { busy = false; }
    } release{spareBusy};
    // The short path below passes no instance, defaults or constructed class and writes nothing
    // back, so plain may be set only for calls that need none of these and whose arguments all
    // suit setPlain.
    if (!plain)
        return invokeWith(c, spare);
    if (spare.Count() != paramCount) [[unlikely]]
        spare.Resize(paramCount);
    for (size_t k = 0; k < args.size(); ++k)
        setPlain(c, spare[int(k)], modes[k], args[k].get());
    return method->OnCall(nullptr, method->Owner, method->UpperName, spare);
}


Value CallReg::eval(Ctx& c)
{
    const QVariant result = invoke(c);
    if (constructed) {
        QObject* obj = qvariant_cast<QObject*>(result);
        // The script takes over an object its constructor call produced; a null result has nothing
        // to adopt.
        if (obj)
            script->AdoptObject(obj);
        return Value::fromObject(obj, script->ClassOfObject(obj, constructed));
    }
    // An answer of exactly the declared type is taken straight from the variant. Any other type,
    // such as a qlonglong for an Integer, breaks out to the general conversion at the end.
    switch (type->kind) {
    case Kind::Void:
        return Value();
    case Kind::Integer:
        if (holds<int>(result)) {
            Value v;
            v.tag = Tag::Int;
            v.i = *static_cast<const int*>(result.constData());
            return v;
        }
        break;
    case Kind::Double:
        if (holds<double>(result))
            return Value::fromDouble(*static_cast<const double*>(result.constData()));
        break;
    case Kind::String:
        if (holds<QString>(result))
            return Value::fromString(*static_cast<const QString*>(result.constData()));
        break;
    default:
        break;
    }
    return variantToTyped(result, type, script);
}

namespace {

// A callback's answer. One that holds a number, a boolean or nothing owns no memory and Qt's
// destructor would find nothing to do, so it is not called.
class Answer
{
public:
    template <class F> explicit Answer(F&& make) : m_v(make()) {}
    ~Answer()
    {
        const QVariant::Private& d = m_v.data_ptr();
        const QtPrivate::QMetaTypeInterface* iface = d.typeInterface();
        // A shared block has to be released whatever its type. Otherwise the type's destructor
        // decides, and Qt leaves that pointer null for types with nothing to destroy.
        if (d.is_shared || (iface && iface->dtor))
            m_v.~QVariant();
    }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    const QVariant& operator*() const { return m_v; }

private:
    // Being a union member stops the variant from being destroyed automatically, which leaves the
    // choice to the destructor above.
    union { QVariant m_v; };
};

} // namespace

qint64 CallReg::evalInt(Ctx& c)
{
    // Results of another declared type, and new objects, need the full path through eval. The fast
    // path below is for plain integers.
    if (type->kind != Kind::Integer || constructed)
        return intOf(eval(c));
    const Answer answer([&] { return invoke(c); });
    const QVariant& result = *answer;
    if (holds<int>(result))
        return *static_cast<const int*>(result.constData());
    return intOf(variantToTyped(result, type, script));
}

double CallReg::evalFloat(Ctx& c)
{
    if (type->kind != Kind::Double || constructed)
        return floatOf(eval(c));
    const Answer answer([&] { return invoke(c); });
    const QVariant& result = *answer;
    if (holds<double>(result))
        return *static_cast<const double*>(result.constData());
    return floatOf(variantToTyped(result, type, script));
}

QString CallReg::evalStr(Ctx& c)
{
    if (type->kind != Kind::String || constructed)
        return strOf(eval(c));
    // A string answer owns memory, so an ordinary QVariant with its normal destructor is used here
    // instead of Answer.
    const QVariant result = invoke(c);
    if (holds<QString>(result))
        return *static_cast<const QString*>(result.constData());
    return strOf(variantToTyped(result, type, script));
}

// ---------------------------------------------------------------- members

Value PropRef::eval(Ctx& c)
{
    QObject* obj = objectOf(self->eval(c));
    return variantToTyped(prop->OnGet(obj, prop->Owner, prop->UpperName), type, script);
}

void PropRef::store(Ctx& c, Value&& v)
{
    // A nil object is reported ahead of a read-only property.
    QObject* obj = objectOf(self->eval(c));
    if (!prop->OnSet)
        runtimeError(QStringLiteral("Свойство %1 только для чтения").arg(prop->Name));
    prop->OnSet(obj, prop->Owner, prop->UpperName, fsValueToVariant(v));
}

Value IndexPropRef::eval(Ctx& c)
{
    QObject* obj = objectOf(self->eval(c));
    TfsMethodParams params(int(indexes.size()));
    for (size_t k = 0; k < indexes.size(); ++k)
        params[int(k)] = fsValueToVariant(indexes[k]->eval(c));
    return variantToTyped(prop->OnCall(obj, prop->Owner, prop->GetName, params), type, script);
}

void IndexPropRef::store(Ctx& c, Value&& v)
{
    QObject* obj = objectOf(self->eval(c));
    if (prop->IsReadOnly)
        runtimeError(QStringLiteral("Свойство %1 только для чтения").arg(prop->Name));
    // The setter receives the indexes followed by the new value: for two indexes, parameters 0 and
    // 1 are the indexes and 2 is the value.
    TfsMethodParams params(int(indexes.size()) + 1);
    for (size_t k = 0; k < indexes.size(); ++k)
        params[int(k)] = fsValueToVariant(indexes[k]->eval(c));
    params[int(indexes.size())] = fsValueToVariant(v);
    prop->OnCall(obj, prop->Owner, prop->SetName, params);
}

namespace {

[[noreturn]] void unknownMember(const QString& name)
{
    runtimeError(QStringLiteral("Неизвестный метод или свойство '%1'").arg(name));
}

} // namespace

Value LateMember::eval(Ctx& c)
{
    const Value o = self->eval(c);
    if (o.tag != Tag::Object)
        runtimeError(QStringLiteral("Вариант не содержит объект: нет метода или свойства '%1'").arg(name));
    QObject* obj = objectOf(o);
    TfsClassVariable* cls = script->ClassOfObject(obj, o.o.cls);
    TfsCustomItem* item = cls ? cls->FindMember(upper) : nullptr;
    // A declared member takes precedence; late binding is tried only when the class is known and
    // has no member of that name.
    TfsClassVariable* late = !item && cls ? cls->LateBound() : nullptr;
    if (!item && !late)
        unknownMember(name);
    // late is tested first because item is null in that case.
    if (late || item->Kind == TfsItemKind::Method) {
        TfsMethodParams params(int(args.size()));
        // Arguments are evaluated once the member has been found, so an unknown name fails before
        // they have any effect.
        for (size_t k = 0; k < args.size(); ++k)
            params[int(k)] = fsValueToVariant(args[k]->eval(c));
        const QVariant r = late ? late->OnLateCall(obj, late, upper, params)
                                : static_cast<TfsMethodItem*>(item)->Invoke(obj, params);
        Value v = fsVariantToValue(r);
        // There is no declared type to rely on here, so the class comes from the returned object
        // itself.
        if (v.tag == Tag::Object && v.o.ptr)
            v.o.cls = script->ClassOfObject(v.o.ptr.data());
        return v;
    }
    switch (item->Kind) {
    case TfsItemKind::Property: {
        // Empty parentheses after a property name are accepted, but arguments are not.
        if (isCall && !args.empty())
            unknownMember(name);
        auto* p = static_cast<TfsPropertyItem*>(item);
        Value v = fsVariantToValue(p->OnGet(obj, p->Owner, p->UpperName));
        if (v.tag == Tag::Object && v.o.ptr)
            v.o.cls = script->ClassOfObject(v.o.ptr.data());
        return v;
    }
    default:
        unknownMember(name);
    }
}

void LateMember::store(Ctx& c, Value&& v)
{
    const Value o = self->eval(c);
    if (o.tag != Tag::Object)
        runtimeError(QStringLiteral("Вариант не содержит объект: нет свойства '%1'").arg(name));
    QObject* obj = objectOf(o);
    TfsClassVariable* cls = script->ClassOfObject(obj, o.o.cls);
    TfsCustomItem* item = cls ? cls->FindMember(upper) : nullptr;
    if (!item || item->Kind != TfsItemKind::Property)
        unknownMember(name);
    auto* p = static_cast<TfsPropertyItem*>(item);
    if (!p->OnSet)
        runtimeError(QStringLiteral("Свойство %1 только для чтения").arg(p->Name));
    p->OnSet(obj, p->Owner, p->UpperName, fsValueToVariant(v));
}

namespace {

// Finds an element in place. For a write, the cell in av may be given a new box, so av has to be
// the variable itself and not a copy of it.
Value* arrayItem(Value* av, qint64 index, bool forWrite)
{
    if (av->tag == Tag::Ref)
        av = av->ref;
    if (av->tag != Tag::Array)
        runtimeError(QStringLiteral("Значение не является массивом"));
    ArrayBox* box = av->a;
    // Static arrays behave as values: assignments may share one box until somebody writes, and
    // then the writer gets its own copy. Dynamic arrays are references, so a write is meant to be
    // seen by all holders.
    if (forWrite && !box->dynamic && box->refs > 1) {
        auto* copy = new ArrayBox(*box);
        // The copy belongs to this cell alone, whatever count came over with the contents.
        copy->refs = 1;
        box->releaseRef();
        av->a = copy;
        box = copy;
    }
    // Bounds may start anywhere. For an array from 1 to 10, index 3 gives position 2, while index
    // 0 gives -1 and raises the error.
    const qint64 k = index - box->low;
    if (k < 0 || k >= qint64(box->items.size()))
        runtimeError(QStringLiteral("Индекс массива вне диапазона: %1").arg(index));
    return &box->items[size_t(k)];
}

// Reading does not split a shared box. The returned reference points into the box of av0, so the
// caller must keep that value alive while using it.
const Value& arrayItemConst(const Value& av0, qint64 index)
{
    const Value& av = av0.tag == Tag::Ref ? *av0.ref : av0;
    if (av.tag != Tag::Array)
        runtimeError(QStringLiteral("Значение не является массивом"));
    const ArrayBox* box = av.a;
    const qint64 k = index - box->low;
    if (k < 0 || k >= qint64(box->items.size()))
        runtimeError(QStringLiteral("Индекс массива вне диапазона: %1").arg(index));
    return box->items[size_t(k)];
}

[[noreturn]] void stringIndexError(qint64 index)
{
    runtimeError(QStringLiteral("Индекс строки вне диапазона: %1").arg(index));
}

} // namespace

Value ElemRef::eval(Ctx& c)
{
    // When the array can be addressed its element is read in place; otherwise the whole array
    // value is evaluated first and held in a local while the element is copied out.
    if (baseLV) {
        if (Value* av = baseLV->addr(c)) {
            const qint64 i = index->evalInt(c);
            return arrayItemConst(*av, i);
        }
    }
    const Value av = base->eval(c);
    return arrayItemConst(av, index->evalInt(c));
}

qint64 ElemRef::evalInt(Ctx& c)
{
    if (baseLV) {
        if (Value* av = baseLV->addr(c)) {
            const qint64 i = index->evalInt(c);
            return intOf(arrayItemConst(*av, i));
        }
    }
    return intOf(eval(c));
}

double ElemRef::evalFloat(Ctx& c)
{
    if (baseLV) {
        if (Value* av = baseLV->addr(c)) {
            const qint64 i = index->evalInt(c);
            return floatOf(arrayItemConst(*av, i));
        }
    }
    return floatOf(eval(c));
}

QString ElemRef::evalStr(Ctx& c)
{
    if (baseLV) {
        if (Value* av = baseLV->addr(c)) {
            const qint64 i = index->evalInt(c);
            return strOf(arrayItemConst(*av, i));
        }
    }
    return strOf(eval(c));
}

Value* ElemRef::addr(Ctx& c)
{
    if (!baseLV)
        return nullptr;
    Value* av = baseLV->addr(c);
    if (!av)
        return nullptr;
    const qint64 i = index->evalInt(c);
    // The address may be written through, for example by a var parameter, so a shared static array
    // is split here and not at the later write.
    return arrayItem(av, i, true);
}

void ElemRef::store(Ctx& c, Value&& v)
{
    // The value is stored just as it arrives: no conversion to the element type happens here.
    Value* p = addr(c);
    if (!p)
        runtimeError(QStringLiteral("Нельзя присвоить значение элементу этого массива"));
    *p = std::move(v);
}

char16_t StrIndex::charAt(Ctx& c)
{
    if (baseLV) {
        if (Value* sv = baseLV->addr(c)) {
            const qint64 i = index->evalInt(c);
            const Value& v = sv->tag == Tag::Ref ? *sv->ref : *sv;
            if (v.tag == Tag::String) {
                // String positions start at 1: in a string of 3 characters, indexes 1 to 3 are
                // valid, and 0 or 4 raises the error.
                if (i < 1 || i > v.s.size())
                    stringIndexError(i);
                return v.s[qsizetype(i - 1)].unicode();
            }
        }
    }
    const QString s = base->evalStr(c);
    const qint64 i = index->evalInt(c);
    if (i < 1 || i > s.size())
        stringIndexError(i);
    return s[qsizetype(i - 1)].unicode();
}

void StrIndex::store(Ctx& c, Value&& v)
{
    Value* sv = baseLV ? baseLV->addr(c) : nullptr;
    if (!sv)
        runtimeError(QStringLiteral("Нельзя изменить символ этой строки"));
    if (sv->tag == Tag::Ref)
        sv = sv->ref;
    const qint64 i = index->evalInt(c);
    if (sv->tag != Tag::String)
        runtimeError(QStringLiteral("Значение не является строкой"));
    if (i < 1 || i > sv->s.size())
        stringIndexError(i);
    sv->s[qsizetype(i - 1)] = QChar(toChar(v));
}

// The type of the base is not known until it has been evaluated, so the meaning of the index is
// chosen here: a character, an array element or the default property of an object.
Value LateIndex::eval(Ctx& c)
{
    const Value b = base->eval(c);
    const Value& v = b.tag == Tag::Ref ? *b.ref : b;
    // A single character counts as a string of length 1, so 1 is its only valid index.
    if (v.tag == Tag::String || v.tag == Tag::Char) {
        const QString s = strOf(v);
        const qint64 i = index->evalInt(c);
        if (i < 1 || i > s.size())
            stringIndexError(i);
        return Value::fromChar(s[qsizetype(i - 1)].unicode());
    }
    if (v.tag == Tag::Array)
        return arrayItemConst(v, index->evalInt(c));
    if (v.tag == Tag::Object) {
        QObject* obj = objectOf(v);
        TfsClassVariable* cls = script->ClassOfObject(obj, v.o.cls);
        TfsIndexPropertyItem* p = cls ? cls->DefaultProperty() : nullptr;
        if (!p)
            runtimeError(QStringLiteral("У класса %1 нет свойства по умолчанию").arg(cls ? cls->Name : QString()));
        TfsMethodParams params(1);
        // The index is passed on with its own type and not forced to an integer, so a default
        // property may take a string, for example.
        params[0] = fsValueToVariant(index->eval(c));
        Value r = fsVariantToValue(p->OnCall(obj, p->Owner, p->GetName, params));
        if (r.tag == Tag::Object && r.o.ptr)
            r.o.cls = script->ClassOfObject(r.o.ptr.data());
        return r;
    }
    runtimeError(QStringLiteral("Значение нельзя индексировать"));
}

Value* LateIndex::addr(Ctx& c)
{
    Value* bv = baseLV ? baseLV->addr(c) : nullptr;
    if (!bv)
        return nullptr;
    if (bv->tag == Tag::Ref)
        bv = bv->ref;
    // Only array elements have a cell to point to. Null for the rest is returned before the index
    // is evaluated, so the caller can take another route without evaluating it twice.
    if (bv->tag != Tag::Array)
        return nullptr;
    return arrayItem(bv, index->evalInt(c), true);
}

void LateIndex::store(Ctx& c, Value&& v)
{
    Value* bv = baseLV ? baseLV->addr(c) : nullptr;
    if (bv && bv->tag == Tag::Ref)
        bv = bv->ref;
    if (bv && bv->tag == Tag::Array) {
        *arrayItem(bv, index->evalInt(c), true) = std::move(v);
        return;
    }
    if (bv && bv->tag == Tag::String) {
        const qint64 i = index->evalInt(c);
        if (i < 1 || i > bv->s.size())
            stringIndexError(i);
        bv->s[qsizetype(i - 1)] = QChar(toChar(v));
        return;
    }
    // Reached when the base has no address or holds neither an array nor a string. An object needs
    // no address, since its property setter does the writing.
    const Value b = base->eval(c);
    if (b.tag == Tag::Object) {
        QObject* obj = objectOf(b);
        TfsClassVariable* cls = script->ClassOfObject(obj, b.o.cls);
        TfsIndexPropertyItem* p = cls ? cls->DefaultProperty() : nullptr;
        if (!p || p->IsReadOnly)
            runtimeError(QStringLiteral("Нельзя присвоить значение по индексу"));
        TfsMethodParams params(2);
        params[0] = fsValueToVariant(index->eval(c));
        params[1] = fsValueToVariant(v);
        p->OnCall(obj, p->Owner, p->SetName, params);
        return;
    }
    runtimeError(QStringLiteral("Значение нельзя индексировать"));
}

bool IsNode::evalBool(Ctx& c)
{
    const Value v = e->eval(c);
    // Nil belongs to no class, so the answer is false and not an error.
    if (v.tag != Tag::Object || !v.o.ptr)
        return false;
    TfsClassVariable* actual = script->ClassOfObject(v.o.ptr.data(), v.o.cls);
    return actual && actual->InheritsFrom(cls);
}

Value AsNode::eval(Ctx& c)
{
    Value v = e->eval(c);
    // Nil passes through the cast and comes out as nil of the requested class. A value that is no
    // object is treated the same way.
    if (v.tag != Tag::Object || !v.o.ptr)
        return Value::fromObject(nullptr, cls);
    TfsClassVariable* actual = script->ClassOfObject(v.o.ptr.data(), v.o.cls);
    if (!actual || !actual->InheritsFrom(cls))
        runtimeError(QStringLiteral("Неверное приведение типа класса: %1 к %2")
                         .arg(actual ? actual->Name : QStringLiteral("?"), cls->Name));
    // The result carries the object's actual class, which may be a descendant of the one named in
    // the cast.
    return Value::fromObject(v.o.ptr.data(), actual);
}

// ---------------------------------------------------------------- sets

Value SetCtorNode::eval(Ctx& c)
{
    auto* box = new SetBox;
    // Wrapped before the elements are evaluated, so that the Value holds the box if one of them
    // throws.
    Value result = Value::fromSet(box);
    for (const auto& el : elements) {
        const qint64 low = el.low->evalInt(c);
        const qint64 high = el.high ? el.high->evalInt(c) : low;
        // Only 0 to 255 can be members and the rest is dropped silently: -5..2 sets 0, 1 and 2,
        // and 250..300 sets 250 to 255. A range with low above high adds nothing.
        for (qint64 k = std::max<qint64>(low, 0); k <= high && k < 256; ++k)
            box->bits.set(size_t(k));
    }
    return result;
}

// Tests the elements directly without building a set, so it is not limited to 0..255: 1000 is
// found in 500..2000. It stops at the first match, and elements after that are not evaluated.
bool InRanges::evalBool(Ctx& c)
{
    const qint64 x = e->evalInt(c);
    for (const auto& el : elements) {
        const qint64 low = el.low->evalInt(c);
        if (el.high) {
            if (x >= low && x <= el.high->evalInt(c))
                return true;
        } else if (x == low) {
            return true;
        }
    }
    return false;
}

bool InSetValue::evalBool(Ctx& c)
{
    const qint64 x = e->evalInt(c);
    static const Type setType{Kind::Set, QStringLiteral("set")};
    Value s = set->eval(c);
    // A value that is not a set yet, such as one held in a variant, is converted first, because
    // the test below reads the set box directly.
    if (s.tag != Tag::Set)
        coerce(s, &setType);
    // A number outside 0..255 cannot be a member, so it yields false and the bits are not
    // consulted.
    return x >= 0 && x < 256 && s.set->bits.test(size_t(x));
}

Value ArrayCtor::eval(Ctx& c)
{
    auto* box = new ArrayBox;
    Value result = Value::fromArray(box);
    box->items.reserve(items.size());
    for (const auto& item : items)
        box->items.push_back(item->eval(c));
    return result;
}

// ---------------------------------------------------------------- statements

Flow ForInt::exec(Ctx& c)
{
    // Both bounds are evaluated once, before the loop variable is touched, so the body cannot move
    // the end of the loop.
    const qint64 a = from->evalInt(c);
    const qint64 b = to->evalInt(c);
    Value* v = var->addr(c);
    if (v->tag == Tag::Ref)
        v = v->ref;
    Stmt* s = body.get();
    if (!down) {
        // An empty range leaves the loop variable with its old value.
        if (a > b)
            return Flow::Normal;
        // The private counter k decides the number of passes, so assigning to the loop variable in
        // the body does not change it. Ending on k == b, and not on k > b, avoids overflow when b
        // is the largest qint64. From 1 to 3 the body runs three times, and the variable is left
        // at 3.
        for (qint64 k = a;; ++k) {
            // Only the payload is written, so the cell must already carry an integer tag; this is
            // what makes this loop cheaper than ForOrdinal.
            v->i = wide ? k : qint32(quint32(quint64(k)));
            // Outside the test for a body, so that a loop with an empty body can be stopped too.
            if (c.slow->load(std::memory_order_relaxed))
                loopCheck(c);
            if (s) {
                const Flow f = runStmt(s, c);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
            if (k == b)
                break;
        }
    } else {
        if (a < b)
            return Flow::Normal;
        for (qint64 k = a;; --k) {
            v->i = wide ? k : qint32(quint32(quint64(k)));
            if (c.slow->load(std::memory_order_relaxed))
                loopCheck(c);
            if (s) {
                const Flow f = runStmt(s, c);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
            if (k == b)
                break;
        }
    }
    return Flow::Normal;
}

// The general form of the loop: it writes through store, so the variable needs no address, and
// builds a value of the variable's declared kind on each pass.
Flow ForOrdinal::exec(Ctx& c)
{
    const qint64 a = from->evalInt(c);
    const qint64 b = to->evalInt(c);
    const Kind kind = var->type->kind;
    auto valueOf = [kind](qint64 k) {
        switch (kind) {
        case Kind::Char: return Value::fromChar(char16_t(k));
        case Kind::Bool: return Value::fromBool(k != 0);
        case Kind::Int64: return Value::fromInt64(k);
        default: return Value::fromInt(k);
        }
    };
    const qint64 step = down ? -1 : 1;
    if (down ? a < b : a > b)
        return Flow::Normal;
    for (qint64 k = a;; k += step) {
        var->store(c, valueOf(k));
        if (c.slow->load(std::memory_order_relaxed))
            loopCheck(c);
        if (body) {
            const Flow f = runStmt(body.get(), c);
            if (f == Flow::Break) break;
            if (f == Flow::Exit) return f;
        }
        // Tested before the step, so k does not move past the last bound.
        if (k == b)
            break;
    }
    return Flow::Normal;
}

Flow CaseOrdinal::exec(Ctx& c)
{
    const qint64 x = selector->evalInt(c);
    // The first range that contains x wins. A matching branch without a statement does nothing and
    // does not fall through to the else part.
    for (const Range& r : ranges)
        if (x >= r.low && x <= r.high)
            return branches[r.branch] ? runStmt(branches[r.branch].get(), c) : Flow::Normal;
    return otherwise ? runStmt(otherwise.get(), c) : Flow::Normal;
}

Flow CaseString::exec(Ctx& c)
{
    const QString x = selector->evalStr(c);
    auto it = labels.constFind(x);
    if (it != labels.constEnd())
        return branches[it.value()] ? runStmt(branches[it.value()].get(), c) : Flow::Normal;
    return otherwise ? runStmt(otherwise.get(), c) : Flow::Normal;
}

Flow CaseGeneric::exec(Ctx& c)
{
    const Value x = selector->eval(c);
    for (const Label& l : labels) {
        const Value low = l.low->eval(c);
        bool hit;
        // The upper bound is evaluated only if x reaches the lower one, and labels after the first
        // hit are not evaluated at all.
        if (l.high)
            hit = varCompare(x, low) >= 0 && varCompare(x, l.high->eval(c)) <= 0;
        else
            hit = varEquals(x, low);
        if (hit)
            return branches[l.branch] ? runStmt(branches[l.branch].get(), c) : Flow::Normal;
    }
    return otherwise ? runStmt(otherwise.get(), c) : Flow::Normal;
}

Flow TryFinally::exec(Ctx& c)
{
    Flow f;
    try {
        f = body->exec(c);
    } catch (...) {
        // Noted now, while c.stmt still points to the failing statement; running the finally part
        // will change it.
        c.prog->recordError(c);
        // The finally part may contain a try of its own that clears or replaces the record. Saving
        // and restoring it keeps the report on the error that is still on its way. If the finally
        // part throws, its exception replaces this one.
        const bool recorded = c.prog->errorRecorded;
        Stmt* where = c.prog->errorStmt;
        final->exec(c);
        c.prog->errorRecorded = recorded;
        c.prog->errorStmt = where;
        throw;
    }
    const Flow g = final->exec(c);
    // A break or exit inside the finally part overrides the outcome of the body. With a Normal
    // finish, an Exit from the body is still carried out after the cleanup.
    return g != Flow::Normal ? g : f;
}

Flow TryExcept::exec(Ctx& c)
{
    Frame* frame = c.frame;
    Routine* routine = c.routine;
    const int depth = c.depth;
    try {
        return body->exec(c);
    } catch (const fs::Terminated&) {
        // This clause stands ahead of the general one so that no script handler can swallow a
        // request to stop.
        throw;
    } catch (const std::exception& e) {
        c.frame = frame;
        c.routine = routine;
        c.depth = depth;
        // The error counts as caught, so one raised inside the handler can be recorded with a
        // place of its own.
        c.prog->errorRecorded = false;
        QString className = exceptionClassName(e);
        TfsClassVariable* ecls = script->FindClass(className);
        // An exception whose class the script does not know is treated as Exception, so handlers
        // for that class still match it.
        if (!ecls) {
            className = QStringLiteral("Exception");
            ecls = script->FindClass(className);
        }
        if (!handlers.empty()) {
            for (Handler& h : handlers) {
                // Handlers are tried in order and one without a class matches everything, so a
                // general handler hides the more specific ones after it.
                if (h.cls && !(ecls && ecls->InheritsFrom(h.cls)))
                    continue;
                // Owned by this block and destroyed when the handler finishes, so the script
                // variable refers to a living object only while the handler runs.
                std::unique_ptr<TfsException> obj;
                if (h.var) {
                    obj = std::make_unique<TfsException>(ExceptionMessage(e), className);
                    h.var->store(c, Value::fromObject(obj.get(), ecls));
                }
                return h.body ? runStmt(h.body.get(), c) : Flow::Normal;
            }
            // Kept separate from the otherwise pointer because an else part with no statements
            // still swallows the error, while a missing one passes it on.
            if (!hasOtherwise)
                throw;
        }
        return otherwise ? otherwise->exec(c) : Flow::Normal;
    }
}

Flow RaiseNode::exec(Ctx& c)
{
    if (!value) {
        // Works because TryExcept runs handlers inside its C++ catch clause, where the caught
        // exception is still current. Elsewhere there is none and an error is raised.
        std::exception_ptr current = std::current_exception();
        if (!current)
            runtimeError(QStringLiteral("Повторно возбудить исключение можно только в его обработчике"));
        std::rethrow_exception(current);
    }
    const Value v = value->eval(c);
    QString message;
    QString className = QStringLiteral("Exception");
    if (v.tag == Tag::Object) {
        QObject* obj = objectOf(v);
        // An exception object supplies its own message and class name. Any other object supplies
        // just its class name, and the message stays empty.
        if (auto* ex = qobject_cast<TfsException*>(obj)) {
            message = ex->Message;
            className = ex->ExceptionClass;
        } else {
            TfsClassVariable* cls = script->ClassOfObject(obj, v.o.cls);
            className = cls ? cls->Name : QString::fromLatin1(obj->metaObject()->className());
        }
        // Message and class name have been copied out by now; the C++ exception carries them on
        // without the object.
        script->FreeObject(obj);
    } else {
        message = strOf(v);
    }
    // EAbort is thrown as a C++ type of its own, so that host code can tell it from an ordinary
    // script error; the name matches in any letter case, as Pascal names do.
    if (className.compare(QLatin1String("EAbort"), Qt::CaseInsensitive) == 0)
        throw EAbort(message);
    throw ScriptException(message, className);
}

Flow EventAssign::exec(Ctx& c)
{
    QObject* obj = objectOf(self->eval(c));
    const Value h = handler->eval(c);
    // Anything that is not a procedure, such as nil, removes the binding by passing an empty
    // handler.
    if (h.tag != Tag::Proc) {
        fsBindEvent(script, obj, event, {});
        return Flow::Normal;
    }
    Program* prog = c.prog;
    auto* routine = static_cast<Routine*>(h.proc);
    // The closure keeps bare pointers, so the program and the routine must outlive the binding.
    fsBindEvent(script, obj, event, [prog, routine](TfsMethodParams& params) {
        // The routine takes the event's first parameters; its var ones go back by position.
        const size_t n = qMin(size_t(params.Count()), routine->params.size());
        std::vector<Value> args;
        // Room for all the declared parameters, not just those the event supplies, because
        // defaults may be appended during the call while slots already point at earlier elements.
        args.reserve(routine->params.size());
        for (size_t k = 0; k < n; ++k) {
            const QVariant& p = params[int(k)];
            // Objects are converted here and not in the general branch, so that the value also
            // carries its script class.
            if (p.metaType().flags() & QMetaType::PointerToQObject) {
                QObject* obj = qvariant_cast<QObject*>(p);
                args.push_back(Value::fromObject(obj, prog->script->ClassOfObject(obj)));
            } else {
                args.push_back(fsVariantToValue(p));
            }
        }
        callFromOutside(prog, routine, args);
        for (size_t k = 0; k < n; ++k)
            if (routine->params[k].byRef)
                params[int(k)] = fsValueToVariant(args[k]);
    });
    return Flow::Normal;
}

Program::~Program()
{
    // Nodes go first: they may refer to globals.
    initStatements.clear();
    unitBodies.clear();
    mainBody.reset();
    allRoutines.clear();
}

// The address is handed out while more globals may still be added, so the container must not move
// its elements when it grows.
Value* Program::newGlobal(const Type* t)
{
    globals.push_back(defaultValue(t));
    return &globals.back();
}

// Has to run again after the hook or the stop flag changes: running code looks at slow alone and
// would not notice the change otherwise.
void Program::updateSlowFlag()
{
    lineHook = bool(script->OnRunLine);
    slow.store(lineHook || terminated.load(), std::memory_order_relaxed);
}

namespace {

Value blankCell(Tag tag)
{
    Value v;
    // The whole payload is zeroed because initSlots copies these bits into each new frame, where
    // they must form a valid empty value for the tag.
    std::memset(static_cast<void*>(&v.i), 0, Value::PayloadSize);
    v.tag = tag;
    return v;
}

} // namespace

int Routine::addSlot(const Type* t)
{
    const int k = slotCount++;
    const bool complex = t->kind == Kind::Array || t->kind == Kind::Set;
    const Tag tag = t->kind == Kind::Object ? Tag::Object : initialTag(t);
    // Arrays and sets start as Empty, and makeComplexSlots builds the real value for each call.
    blank.push_back(blankCell(complex ? Tag::Empty : tag));
    slotTypes.push_back(t);
    if (complex)
        complexSlots.push_back({k, t});
    // Relies on the order of the tags: those that may own something must not come before String. A
    // Variant is listed whatever its first tag, since it can receive a string later, while an
    // Integer slot is left out and costs nothing on return.
    if (tag >= Tag::String || t->kind == Kind::Variant || complex)
        cleanupSlots.push_back(k);
    return k;
}

int Routine::addRefSlot(const Type* t)
{
    const int k = slotCount++;
    // Left out of cleanupSlots on purpose, because the cell only points at a value that belongs to
    // somebody else.
    blank.push_back(blankCell(Tag::Ref));
    slotTypes.push_back(t);
    return k;
}

} // namespace fs::pascal
