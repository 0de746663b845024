/*
 * Turns syntax trees into typed, executable nodes by walking the tree once and settling each name
 * and type on the way. Declarations come first and routine bodies wait in a pending list, so that
 * bodies can call routines declared later. Names are looked up through the open with entries, the
 * scopes and the script's registry, and the operand kinds then choose the most specialized node.
 * The current scope, the with stack and the loop counter are shared state that each body saves and
 * restores. Errors leave by an exception, so a failed compilation is not resumed.
 */
#include "platform/script/fsPascalCompiler.h"

#include "platform/script/fsIntrinsics.h"
#include "platform/script/fsScript.h"

#include "core/Variants.h"

namespace fs::pascal {

using ast::AddrOf;
using ast::Binary;
using ast::ConstDecl;
using ast::Decls;
using ast::ExprPtr;
using ast::FloatLit;
using ast::IntLit;
using ast::Member;
using ast::Name;
using ast::Param;
using ast::Pos;
using ast::StrLit;
using ast::TypeDecl;
using ast::TypeSpec;
using ast::Unary;
using ast::VarDecl;

namespace {

// Keys are in upper case, so a caller must convert the name first. Many names share one type: a
// Byte and an Integer variable are the same to the compiler. Cardinal, LongWord and DWord map to
// Int64 because their upper half, up to 4294967295, does not fit a signed 32-bit integer.
const QHash<QString, const Type*>& builtinTypes()
{
    static const QHash<QString, const Type*> map = {
        {QStringLiteral("INTEGER"), &types::Integer}, {QStringLiteral("LONGINT"), &types::Integer},
        {QStringLiteral("SMALLINT"), &types::Integer}, {QStringLiteral("SHORTINT"), &types::Integer},
        {QStringLiteral("BYTE"), &types::Integer}, {QStringLiteral("WORD"), &types::Integer},
        {QStringLiteral("NATIVEINT"), &types::Integer},
        {QStringLiteral("CARDINAL"), &types::Int64}, {QStringLiteral("LONGWORD"), &types::Int64},
        {QStringLiteral("DWORD"), &types::Int64}, {QStringLiteral("INT64"), &types::Int64},
        {QStringLiteral("UINT64"), &types::Int64}, {QStringLiteral("QWORD"), &types::Int64},
        {QStringLiteral("NATIVEUINT"), &types::Int64}, {QStringLiteral("LARGEINT"), &types::Int64},
        {QStringLiteral("REAL"), &types::Double}, {QStringLiteral("DOUBLE"), &types::Double},
        {QStringLiteral("SINGLE"), &types::Double}, {QStringLiteral("EXTENDED"), &types::Double},
        {QStringLiteral("COMP"), &types::Double}, {QStringLiteral("CURRENCY"), &types::Currency},
        {QStringLiteral("BOOLEAN"), &types::Bool}, {QStringLiteral("BYTEBOOL"), &types::Bool},
        {QStringLiteral("WORDBOOL"), &types::Bool}, {QStringLiteral("LONGBOOL"), &types::Bool},
        {QStringLiteral("BOOL"), &types::Bool},
        {QStringLiteral("CHAR"), &types::Char}, {QStringLiteral("ANSICHAR"), &types::Char},
        {QStringLiteral("WIDECHAR"), &types::Char},
        {QStringLiteral("STRING"), &types::String}, {QStringLiteral("ANSISTRING"), &types::String},
        {QStringLiteral("WIDESTRING"), &types::String}, {QStringLiteral("UNICODESTRING"), &types::String},
        {QStringLiteral("SHORTSTRING"), &types::String}, {QStringLiteral("PCHAR"), &types::String},
        {QStringLiteral("PANSICHAR"), &types::String}, {QStringLiteral("PWIDECHAR"), &types::String},
        {QStringLiteral("TDATETIME"), &types::Date}, {QStringLiteral("TDATE"), &types::Date},
        {QStringLiteral("TTIME"), &types::Date},
        {QStringLiteral("VARIANT"), &types::Variant}, {QStringLiteral("OLEVARIANT"), &types::Variant},
        {QStringLiteral("POINTER"), &types::Variant}, {QStringLiteral("TVARREC"), &types::Variant},
        {QStringLiteral("ARRAY"), &types::VariantArray},
    };
    return map;
}

// Decides whether a value needs a conversion node. Apart from arrays only the kind counts, so two
// different classes or two enumerations are the same here; castExpr has to allow for that when it
// changes the class of an object.
bool sameType(const Type* a, const Type* b)
{
    if (a == b)
        return true;
    if (a->kind != b->kind)
        return false;
    if (a->kind == Kind::Array)
        return a->dynamic == b->dynamic && sameType(a->elem, b->elem);
    return true;
}

// Makes a node with its type already set. The type must be there at once, because the code that
// receives an expression reads its type to choose the next node.
template <class T> std::unique_ptr<T> node(const Type* t)
{
    auto n = std::make_unique<T>();
    n->type = t;
    return n;
}

// Picks how callRoutine hands over a by-value argument, judged by the parameter's type and not by
// the argument's. Kinds without a mode of their own, such as Currency, Variant, arrays and
// objects, take Generic.
ArgMode argModeFor(const Type* t)
{
    switch (t->kind) {
    case Kind::Integer: case Kind::Enum: return ArgMode::Int32;
    case Kind::Int64: return ArgMode::Int64;
    case Kind::Double: case Kind::Date: return ArgMode::Float;
    case Kind::String: return ArgMode::Str;
    case Kind::Bool: return ArgMode::Bool;
    default: return ArgMode::Generic;
    }
}

} // namespace

Compiler::Compiler(Program& prog, TfsScript* script) : m_prog(prog), m_script(script) {}

// Throws, so control does not return to the caller. Functions such as nameExpr and resolveType end
// with this call in place of a return.
void Compiler::fail(const QString& message, const Pos& pos) const { throw CompileFailure{message, pos}; }

// ---------------------------------------------------------------- types

const Type* Compiler::classType(TfsClassVariable* cls)
{
    // Gives one Type per registered class, so that repeated lookups yield the same pointer. A null
    // class is a valid key too: it gets a type named TObject whose cls is null, and users of the
    // type must then look up the TObject class themselves.
    auto it = m_typeCache.constFind(cls);
    if (it != m_typeCache.constEnd())
        return it.value();
    auto t = std::make_unique<Type>();
    t->kind = Kind::Object;
    t->name = cls ? cls->Name : QStringLiteral("TObject");
    t->cls = cls;
    const Type* raw = t.get();
    // The program owns the type; the cache and the nodes hold the raw pointer taken before the
    // move.
    m_prog.ownedTypes.push_back(std::move(t));
    m_typeCache.insert(cls, raw);
    return raw;
}

const Type* Compiler::enumType(TfsEnumItem* e)
{
    auto it = m_typeCache.constFind(e);
    if (it != m_typeCache.constEnd())
        return it.value();
    auto t = std::make_unique<Type>();
    t->kind = Kind::Enum;
    t->name = e->Name;
    t->enumNames = e->Values;
    const Type* raw = t.get();
    m_prog.ownedTypes.push_back(std::move(t));
    // For a set item two types are made: the enumeration of the values and a set over it. The set
    // is what gets cached and returned, so code that wants the type of a single value must go
    // through elem, as nameExpr does.
    if (e->IsSet) {
        auto s = std::make_unique<Type>();
        s->kind = Kind::Set;
        s->name = e->Name;
        s->elem = raw;
        raw = s.get();
        m_prog.ownedTypes.push_back(std::move(s));
    }
    m_typeCache.insert(e, raw);
    return raw;
}

const Type* Compiler::arrayType(const Type* elem, bool dynamic, qint64 low, qint64 high)
{
    // The key joins the address of the element type with the bounds, so equal requests share one
    // Type. Using the address works because the types stay owned by the program or are static. For
    // example, "array of Integer" asked for twice gives the same pointer, and sameType succeeds on
    // its first test.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(quintptr(elem)).arg(dynamic).arg(low).arg(high);
    auto it = m_arrayTypes.constFind(key);
    if (it != m_arrayTypes.constEnd())
        return it.value();
    auto t = std::make_unique<Type>();
    t->kind = Kind::Array;
    t->elem = elem;
    t->dynamic = dynamic;
    t->low = low;
    t->high = high;
    const Type* raw = t.get();
    m_prog.ownedTypes.push_back(std::move(t));
    m_arrayTypes.insert(key, raw);
    return raw;
}

const Type* Compiler::typeOfItemName(const QString& name)
{
    // For type names that come from the registry and not from the script's text: there is no
    // source position to report, so an unknown name becomes Variant.
    return resolveType(name, Pos{}, true);
}

const Type* Compiler::resolveType(const QString& name, const Pos& pos, bool lenient)
{
    // The order of lookup is built-in names, then type names of the scopes, then the registry. A
    // built-in name therefore wins over a script type spelled the same way. The scope test guards
    // lookups made while no scope is set.
    const QString upper = name.toUpper();
    auto b = builtinTypes().constFind(upper);
    if (b != builtinTypes().constEnd())
        return b.value();
    if (m_scope) {
        // A symbol that is not a type, such as a variable, does not end the search; the registry
        // is still asked for the name.
        if (const Symbol* s = m_scope->find(upper))
            if (s->kind == Symbol::TypeName)
                return s->type;
    }
    for (int guard = 0; guard < 16; ++guard) {
        TfsCustomItem* item = m_script->Find(name);
        if (!item)
            break;
        if (item->Kind == TfsItemKind::Class)
            return classType(static_cast<TfsClassVariable*>(item));
        if (item->Kind == TfsItemKind::Enum)
            return enumType(static_cast<TfsEnumItem*>(item));
        // An alias is followed through its base name: a built-in base is returned directly, and
        // another one starts the whole lookup again. An alias that names itself stops here, since
        // it would otherwise recurse without end.
        if (item->Kind == TfsItemKind::Type) {
            const QString base = static_cast<TfsTypeItem*>(item)->BaseType;
            auto bb = builtinTypes().constFind(base.toUpper());
            if (bb != builtinTypes().constEnd())
                return bb.value();
            if (base.compare(name, Qt::CaseInsensitive) == 0)
                break;
            return resolveType(base, pos, lenient);
        }
        break;
    }
    if (upper == u"TOBJECT")
        return classType(m_script->FindClass(QStringLiteral("TObject")));
    if (lenient)
        return &types::Variant;
    fail(QStringLiteral("Неизвестный тип: '%1'").arg(name), pos);
}

const Type* Compiler::typeSpec(TypeSpec* t)
{
    switch (t->kind) {
    case TypeSpec::Named:
        return resolveType(t->name, t->pos, false);
    case TypeSpec::Array: {
        const Type* elem = typeSpec(t->elem.get());
        // A dynamic array has the bounds 0 and -1, which describe an empty range.
        if (t->dims.empty())
            return arrayType(elem, true, 0, -1);
        // Dimensions are wrapped from the last to the first, because each step makes the array
        // built so far the element of the next. "array[1..2, 5..9] of Integer" first becomes an
        // array 5..9 of Integer and then an array 1..2 of that, so the first index written selects
        // the outer array.
        for (auto it = t->dims.rbegin(); it != t->dims.rend(); ++it) {
            const Value lo = constValue(it->low.get(), nullptr);
            const Value hi = constValue(it->high.get(), nullptr);
            // A one-character string serves as a bound by its code, so 'a'..'z' gives 97..122.
            // Other values are read as integers.
            const qint64 l = lo.tag == Tag::String && lo.s.size() == 1 ? lo.s[0].unicode() : intOf(lo);
            const qint64 h = hi.tag == Tag::String && hi.s.size() == 1 ? hi.s[0].unicode() : intOf(hi);
            // A high bound one below the low one is accepted and means an empty array: 1..0
            // passes, 1..-1 fails. The second test limits the distance between the bounds to
            // 100000000.
            if (h < l - 1 || h - l > 100000000)
                fail(QStringLiteral("Неверные границы массива"), t->pos);
            elem = arrayType(elem, false, l, h);
        }
        return elem;
    }
    case TypeSpec::Set: {
        auto s = std::make_unique<Type>();
        s->kind = Kind::Set;
        s->elem = typeSpec(t->elem.get());
        const Type* raw = s.get();
        m_prog.ownedTypes.push_back(std::move(s));
        return raw;
    }
    case TypeSpec::Enum: {
        auto e = std::make_unique<Type>();
        e->kind = Kind::Enum;
        e->enumNames = t->enumNames;
        const Type* raw = e.get();
        m_prog.ownedTypes.push_back(std::move(e));
        // The values of an enumeration become constants of the current scope, numbered from 0:
        // "(Red, Green)" declares Red as 0 and Green as 1. They share the scope's names with
        // variables and routines, so a clash with any of these is an error.
        for (int k = 0; k < t->enumNames.size(); ++k) {
            const QString upper = t->enumNames[k].toUpper();
            if (m_scope->symbols.contains(upper))
                fail(QStringLiteral("Идентификатор уже объявлен: '%1'").arg(t->enumNames[k]), t->pos);
            Symbol s;
            s.kind = Symbol::Const;
            s.type = raw;
            s.value = Value::fromInt(k);
            m_scope->symbols.insert(upper, s);
        }
        return raw;
    }
    }
    return &types::Variant;
}

Value Compiler::constValue(ast::Expr* e, const Type* t)
{
    // Compiles the expression like any other and evaluates it at once. The context has no running
    // routine, which is why the isConst test must come first. A null type leaves the value as it
    // was computed.
    ExprP x = expr(e);
    if (!x->isConst())
        fail(QStringLiteral("Ожидается константное выражение"), e->pos);
    Ctx c;
    c.prog = &m_prog;
    c.slow = &m_prog.slow;
    Value v;
    // An error of the evaluation itself, or of the coercion to the type, is turned into a compile
    // error at the position of the expression.
    try {
        v = x->eval(c);
        if (t)
            coerce(v, t);
    } catch (const std::exception& ex) {
        fail(ExceptionMessage(ex), e->pos);
    }
    return v;
}

ExprP Compiler::convertTo(ExprP e, const Type* t)
{
    // Returns the node unchanged when its type already fits or the target is Variant; otherwise it
    // is wrapped in a Cast that works at run time. Taking the node by value passes its ownership
    // through this function.
    if (sameType(e->type, t) || t->kind == Kind::Variant)
        return e;
    if (e->type->kind == Kind::Void)
        fail(QStringLiteral("Процедура не возвращает значение"), Pos{});
    auto c = node<Cast>(t);
    c->e = std::move(e);
    return c;
}

// ---------------------------------------------------------------- declarations

void Compiler::compileProgram(std::vector<ParsedUnit>& units)
{
    // All units declare into this one global scope, so a name declared in two units is reported as
    // a duplicate, and a later unit sees the names of the earlier ones.
    auto global = std::make_unique<Scope>();
    m_prog.globalScope = global.get();
    m_prog.scopes.push_back(std::move(global));
    m_scope = m_prog.globalScope;
    std::vector<Pending> pending;
    // First pass: declarations of every unit, in order, with routine bodies only queued. Initial
    // values become statements, collected in the order of the units.
    for (ParsedUnit& u : units) {
        std::vector<StmtP> inits;
        declare(u.program->decls, m_scope, pending, inits);
        for (StmtP& s : inits)
            m_prog.initStatements.push_back(std::move(s));
    }
    // Second pass: by now each global name is known, so a body can call a routine that stands
    // later in the text or in another unit.
    for (const Pending& p : pending)
        compileBody(p);
    // A forward heading that found no body would leave a routine with nothing to run. Only level 1
    // is checked here; compileBody checks the routines nested in another one.
    for (const auto& r : m_prog.allRoutines)
        if (r->level == 1 && !r->defined)
            fail(QStringLiteral("Не найдено описание процедуры '%1'").arg(r->name), Pos{r->line, r->col, r->unit});
    // The main blocks come last. The block of the final unit in the list becomes the main body and
    // those before it go to unitBodies, so the caller must put the program's own text at the end
    // of the list.
    for (ParsedUnit& u : units) {
        if (!u.program->body)
            continue;
        m_loops = 0;
        StmtP b = block(u.program->body->body);
        if (&u == &units.back())
            m_prog.mainBody = std::move(b);
        else
            m_prog.unitBodies.push_back(std::move(b));
    }
}

ExprP Compiler::compileStandalone(ast::Expr* e, Scope* scope)
{
    // Compiles one expression against an existing scope. m_scope is left at that scope afterwards,
    // not restored as in the other methods.
    m_scope = scope;
    return expr(e);
}

void Compiler::declare(Decls& decls, Scope* scope, std::vector<Pending>& pending, std::vector<StmtP>& inits)
{
    // Switches m_scope for the time of the declarations, as typeSpec and expr look names up
    // through it. Both inits and pending are filled for the caller: the statements have to run
    // before the body, and the bodies have to be compiled after all the declarations.
    Scope* saved = m_scope;
    m_scope = scope;
    // Follows the order of the text, so a declaration sees what stands before it. Of a routine
    // only the heading is handled here.
    for (const auto& [kind, index] : decls.order) {
        switch (kind) {
        case 'v': declareVar(decls.vars[index].get(), scope, inits); break;
        case 'c': declareConst(decls.consts[index].get(), scope); break;
        case 't': declareType(decls.types[index].get(), scope); break;
        case 'r': declareRoutine(decls.routines[index].get(), scope, pending); break;
        }
    }
    m_scope = saved;
}

void Compiler::declareVar(VarDecl* v, Scope* scope, std::vector<StmtP>& inits)
{
    // The type is worked out once and shared by all the names. For an enumeration written in place
    // this matters, since resolving it twice would declare its values a second time.
    const Type* t = v->type ? typeSpec(v->type.get()) : &types::Variant;
    for (int k = 0; k < v->names.size(); ++k) {
        const QString upper = v->names[k].toUpper();
        if (scope->symbols.contains(upper))
            fail(QStringLiteral("Идентификатор уже объявлен: '%1'").arg(v->names[k]), v->namePos[size_t(k)]);
        Symbol s;
        s.kind = Symbol::Var;
        s.type = t;
        s.level = scope->level;
        // A global variable gets a cell of its own that nodes address directly, and is also
        // published by name in globalVars. A variable of a routine gets a slot number, which is
        // resolved against the frame of the running call.
        if (scope->level == 0) {
            s.global = m_prog.newGlobal(t);
            m_prog.globalVars.insert(upper, GlobalSymbol{s.global, t});
        } else {
            s.slot = scope->routine->addSlot(t);
        }
        scope->symbols.insert(upper, s);
        // The initial value becomes an ordinary assignment that carries the position of the
        // declaration. The symbol was built just above, so the target comes straight from it
        // without a lookup by name.
        if (v->init) {
            auto a = std::make_unique<AssignGeneric>();
            // varNode returns a VarNode in each of its branches, so its result can be taken as an
            // assignable value; release hands the ownership to the new pointer.
            a->target = LValueP(static_cast<LValue*>(varNode(s).release()));
            a->value = convertTo(expr(v->init.get()), t);
            a->line = v->pos.line;
            a->col = v->pos.col;
            a->unit = v->pos.unit;
            inits.push_back(std::move(a));
        }
    }
}

void Compiler::declareConst(ConstDecl* c, Scope* scope)
{
    const QString upper = c->name.toUpper();
    if (scope->symbols.contains(upper))
        fail(QStringLiteral("Идентификатор уже объявлен: '%1'").arg(c->name), c->pos);
    const Type* t = c->type ? typeSpec(c->type.get()) : nullptr;
    // Compiled here to learn the type when none is written; constValue then builds and evaluates
    // the value itself. "const N = 3" becomes an Integer, while "const N: Double = 3" is coerced
    // to Double.
    ExprP x = expr(c->value.get());
    Symbol s;
    s.kind = Symbol::Const;
    s.type = t ? t : x->type;
    s.value = constValue(c->value.get(), t);
    scope->symbols.insert(upper, s);
}

void Compiler::declareType(TypeDecl* t, Scope* scope)
{
    const QString upper = t->name.toUpper();
    if (scope->symbols.contains(upper))
        fail(QStringLiteral("Идентификатор уже объявлен: '%1'").arg(t->name), t->pos);
    // The symbol is entered after its type has been resolved, so the name being declared is not
    // yet visible inside its own definition. The values of an enumeration are entered by typeSpec
    // before the type's own name.
    Symbol s;
    s.kind = Symbol::TypeName;
    s.type = typeSpec(t->type.get());
    scope->symbols.insert(upper, s);
}

Routine* Compiler::declareRoutine(ast::Routine* ar, Scope* scope, std::vector<Pending>& pending)
{
    auto existing = scope->symbols.find(ar->upper);
    // The one repetition allowed is a body that follows its forward heading. The Routine made for
    // the heading is used again, so calls compiled against it stay valid, and the new declaration
    // only supplies the body.
    if (existing != scope->symbols.end()) {
        Routine* r = existing->kind == Symbol::Proc ? existing->routine : nullptr;
        if (r && r->forward && !r->defined && !ar->forward) {
            // Only the number of parameters is compared. Names, types and defaults are kept from
            // the forward heading, and compileBody relies on the equal count when it reads both
            // lists with one index.
            if (r->params.size() != ar->params.size())
                fail(QStringLiteral("Описание '%1' не совпадает с предварительным объявлением").arg(ar->name), ar->pos);
            r->forward = false;
            pending.push_back({ar, r, scope});
            return r;
        }
        fail(QStringLiteral("Идентификатор уже объявлен: '%1'").arg(ar->name), ar->pos);
    }
    auto owned = std::make_unique<Routine>();
    Routine* r = owned.get();
    m_prog.allRoutines.push_back(std::move(owned));
    r->name = ar->name;
    r->upper = ar->upper;
    // Global routines are at level 1 and a routine nested in one of them at level 2. Variable
    // access and calls derive the number of frames to climb from these levels.
    r->level = scope->level + 1;
    r->line = ar->pos.line;
    r->col = ar->pos.col;
    r->unit = ar->pos.unit;
    r->forward = ar->forward;
    Scope* saved = m_scope;
    m_scope = scope;
    // The result slot must be added before the parameters: compileBody and lvalue both address the
    // result as slot 0. A procedure has no such slot, so its parameters begin earlier.
    if (ar->isFunction) {
        r->result = ar->result ? typeSpec(ar->result.get()) : &types::Variant;
        r->addSlot(r->result);
    }
    for (Param& p : ar->params) {
        ParamSpec spec;
        spec.type = p.type ? typeSpec(p.type.get()) : &types::Variant;
        spec.byRef = p.mode == Param::Var || p.mode == Param::Out;
        spec.hasDefault = bool(p.def);
        spec.name = p.name;
        // The default is computed once, here, and coerced to the type of the parameter, so it has
        // to be a constant expression.
        if (p.def)
            spec.def = constValue(p.def.get(), spec.type);
        // A by-reference parameter gets a slot that leads to the caller's variable, and varNode
        // reads it through RefAccess. Mixing up the two kinds of slot would make the body work on
        // the wrong value.
        if (spec.byRef)
            r->addRefSlot(spec.type);
        else
            r->addSlot(spec.type);
        r->params.push_back(std::move(spec));
    }
    m_scope = saved;
    // The name enters the enclosing scope before any body is compiled, which lets a routine call
    // itself and lets routines call one another.
    Symbol s;
    s.kind = Symbol::Proc;
    s.routine = r;
    s.type = r->result ? r->result : &types::Void;
    scope->symbols.insert(ar->upper, s);
    if (r->level == 1)
        m_prog.routines.insert(ar->upper, r);
    if (!ar->forward)
        pending.push_back({ar, r, scope});
    return r;
}

void Compiler::compileBody(const Pending& p)
{
    Routine* r = p.routine;
    ast::Routine* ar = p.decl;
    if (r->defined)
        fail(QStringLiteral("Повторное описание '%1'").arg(r->name), ar->pos);
    // The program keeps the scope after compilation, so the pointer stored in the routine stays
    // valid and later expressions can be compiled against it.
    auto owned = std::make_unique<Scope>();
    Scope* sc = owned.get();
    m_prog.scopes.push_back(std::move(owned));
    sc->parent = p.scope;
    sc->level = r->level;
    sc->routine = r;
    r->scope = sc;
    // Result is an ordinary variable on slot 0. It is entered first, so a parameter of that name
    // is reported as a duplicate.
    if (r->result) {
        Symbol s;
        s.kind = Symbol::Var;
        s.type = r->result;
        s.slot = 0;
        s.level = r->level;
        sc->symbols.insert(QStringLiteral("RESULT"), s);
    }
    // Names come from the routine, that is from the forward heading if there was one. Positions
    // come from the declaration with the body, which has the same number of parameters.
    for (size_t k = 0; k < r->params.size(); ++k) {
        const QString upper = r->params[k].name.toUpper();
        if (sc->symbols.contains(upper))
            fail(QStringLiteral("Идентификатор уже объявлен: '%1'").arg(r->params[k].name), ar->params[k].pos);
        Symbol s;
        s.kind = Symbol::Var;
        s.type = r->params[k].type;
        s.slot = r->paramSlot(int(k));
        s.level = r->level;
        s.byRef = r->params[k].byRef;
        sc->symbols.insert(upper, s);
    }
    // The with entries and the loop counter of the surrounding code must not reach into this body,
    // so it starts with none, and they are put back at the end.
    Scope* savedScope = m_scope;
    std::vector<WithEntry> savedWiths;
    savedWiths.swap(m_withs);
    const int savedLoops = m_loops;
    m_scope = sc;
    m_loops = 0;
    std::vector<Pending> nested;
    std::vector<StmtP> inits;
    declare(ar->decls, sc, nested, inits);
    // Nested routines are compiled after all the local declarations but before this routine's own
    // statements. They can thus use each local variable, including those written after them.
    for (const Pending& n : nested)
        compileBody(n);
    // The symbols of this scope include its nested routines, so a forward heading among them that
    // was not followed by a body is found here.
    for (const auto& sym : sc->symbols)
        if (sym.kind == Symbol::Proc && sym.routine->level == r->level + 1 && !sym.routine->defined)
            fail(QStringLiteral("Не найдено описание процедуры '%1'").arg(sym.routine->name),
                 Pos{sym.routine->line, sym.routine->col, sym.routine->unit});
    auto body = block(ar->body->body);
    // Initial values of local variables go in front of the statements of the body, so they are
    // assigned anew at each call. A body without them keeps its block as it is.
    if (!inits.empty()) {
        auto b = std::make_unique<Block>();
        for (StmtP& s : inits)
            b->body.push_back(std::move(s));
        for (StmtP& s : body->body)
            b->body.push_back(std::move(s));
        body = std::move(b);
    }
    // These are plain pointers to statements that the body owns. They are taken after the initial
    // assignments have been merged in, so they cover them as well.
    for (const StmtP& st : body->body)
        r->bodyStatements.push_back(st.get());
    r->body = std::move(body);
    r->defined = true;
    m_scope = savedScope;
    m_withs.swap(savedWiths);
    m_loops = savedLoops;
}

// ---------------------------------------------------------------- names

TfsCustomItem* Compiler::registryItem(const QString& name) const { return m_script->Find(name); }

ExprP Compiler::varNode(const Symbol& s)
{
    // Chooses the access by where the variable lives: a global by the address of its cell, a local
    // by its slot in the running frame, and one of an enclosing routine by its slot and the number
    // of levels to climb. Read from level 3, a variable of level 1 has 2 hops. A by-reference
    // parameter wraps the same access in RefAccess.
    if (s.global)
        return std::make_unique<VarNode<GlobalAccess>>(GlobalAccess{s.global}, s.type);
    const int hops = m_scope->level - s.level;
    if (!s.byRef) {
        if (hops == 0)
            return std::make_unique<VarNode<LocalAccess>>(LocalAccess{s.slot}, s.type);
        return std::make_unique<VarNode<OuterAccess>>(OuterAccess{s.slot, hops}, s.type);
    }
    if (hops == 0)
        return std::make_unique<VarNode<RefAccess<LocalAccess>>>(RefAccess<LocalAccess>{LocalAccess{s.slot}}, s.type);
    return std::make_unique<VarNode<RefAccess<OuterAccess>>>(RefAccess<OuterAccess>{OuterAccess{s.slot, hops}}, s.type);
}

ExprP Compiler::withTemp(const WithEntry& w)
{
    // Treats the stored object of a with entry like a variable, in a global cell or in a slot of
    // its level, so it also works from varNode's point of view when hops are needed.
    Symbol s;
    s.kind = Symbol::Var;
    s.type = w.type;
    s.global = w.global;
    s.slot = w.slot;
    s.level = w.level;
    return varNode(s);
}

bool Compiler::isResultName(const QString& upper, Routine** routine) const
{
    // Tells whether a name used as an assignment target means the result of a function: in "F :=
    // 1" inside F it does. The walk goes outward, so a function nested in F can set the result of
    // F too. Procedures do not match, as they have no result.
    for (const Scope* s = m_scope; s; s = s->parent) {
        if (s->routine && s->routine->upper == upper && s->routine->result && s->level == s->routine->level) {
            // Only the routine's own scope (or a scope inside it) counts.
            if (s->symbols.contains(upper))
                return false;
            *routine = s->routine;
            return true;
        }
        // A nearer variable or other symbol of the same name hides the function, and the search
        // ends there.
        if (s->symbols.contains(upper))
            return false;
    }
    return false;
}

TfsClassVariable* Compiler::classNamed(ast::Expr* e)
{
    // Answers whether an expression is the plain name of a class, as in "TList.Create" or "x is
    // TList"; null means it has to be treated as a value. It reports no error, so a caller can try
    // it first.
    if (e->kind != ast::Expr::Name)
        return nullptr;
    auto* n = static_cast<Name*>(e);
    if (const Symbol* s = findSymbol(n->upper)) {
        if (s->kind == Symbol::TypeName && s->type->kind == Kind::Object)
            return s->type->cls;
        // A script symbol that is not a class type hides a registered class of the same name.
        return nullptr;
    }
    // A member of an open with object hides the class as well: the name then stands for that
    // member.
    for (auto it = m_withs.rbegin(); it != m_withs.rend(); ++it)
        if (it->cls && it->cls->FindMember(n->upper))
            return nullptr;
    TfsCustomItem* item = registryItem(n->name);
    if (item && item->Kind == TfsItemKind::Class)
        return static_cast<TfsClassVariable*>(item);
    return nullptr;
}

ExprP Compiler::nameExpr(Name* n, std::vector<ExprPtr>* args, bool isCall)
{
    // The innermost with comes first, then the outer ones, then the script's own symbols and last
    // the registry. With two objects that both have a Name, the entry added last wins. args is
    // null when the name stands without parentheses, and isCall is true when it has them.
    for (auto it = m_withs.rbegin(); it != m_withs.rend(); ++it) {
        if (it->cls && it->cls->FindMember(n->upper))
            return memberOf(withTemp(*it), it->cls, n->name, n->upper, args, isCall, n->pos);
    }
    if (const Symbol* s = findSymbol(n->upper)) {
        switch (s->kind) {
        case Symbol::Var:
            if (isCall)
                fail(QStringLiteral("'%1' не является процедурой или функцией").arg(n->name), n->pos);
            return varNode(*s);
        case Symbol::Const:
            if (isCall)
                fail(QStringLiteral("'%1' не является процедурой или функцией").arg(n->name), n->pos);
            return std::make_unique<ConstNode>(s->value, s->type);
        case Symbol::Proc:
            // A routine name alone is already a call, so "x := F" and "x := F()" compile the same
            // way. Assigning to F is settled earlier, in lvalue.
            return callRoutine(s->routine, args, n->pos);
        case Symbol::TypeName:
            if (isCall)
                return castExpr(s->type, args, n->pos);
            fail(QStringLiteral("Ожидается выражение, а не тип '%1'").arg(n->name), n->pos);
        }
    }
    if (TfsCustomItem* item = registryItem(n->name)) {
        switch (item->Kind) {
        case TfsItemKind::Method: {
            auto* m = static_cast<TfsMethodItem*>(item);
            // A function the compiler knows itself is built by intrinsic; the others become a call
            // through the registry.
            if (m->Intrinsic)
                return intrinsic(m->Intrinsic, m, args, n->pos);
            return callRegistered(m, nullptr, nullptr, args, n->pos);
        }
        case TfsItemKind::Const: {
            // Leaving the switch with isCall set leads to the error after it, which says that the
            // name cannot be called.
            if (isCall)
                break;
            auto* c = static_cast<TfsConstItem*>(item);
            const Type* t = typeOfItemName(c->Typ.isEmpty() ? QStringLiteral("Variant") : c->Typ);
            return std::make_unique<ConstNode>(variantToTyped(c->Value, t, m_script), t);
        }
        case TfsItemKind::EnumValue: {
            if (isCall)
                break;
            auto* ev = static_cast<TfsEnumValueItem*>(item);
            const Type* t = enumType(ev->Owner);
            // enumType returns the set for a set item, while one of its values has the type of the
            // element.
            if (t->kind == Kind::Set)
                t = t->elem;
            return std::make_unique<ConstNode>(Value::fromInt(ev->Ordinal), t);
        }
        case TfsItemKind::Variable: {
            if (isCall)
                break;
            auto* v = static_cast<TfsVariableItem*>(item);
            // The first use of a registered variable copies its value into a new cell. Later uses
            // find the cell in boundVars, so the whole program shares one. Compiled code reads and
            // writes this cell, not the item, from then on.
            auto it = m_prog.boundVars.constFind(v->UpperName);
            if (it == m_prog.boundVars.constEnd()) {
                const Type* t = typeOfItemName(v->Typ);
                Value* g = m_prog.newGlobal(t);
                *g = variantToTyped(v->Value, t, m_script);
                it = m_prog.boundVars.insert(v->UpperName, GlobalSymbol{g, t});
            }
            return std::make_unique<VarNode<GlobalAccess>>(GlobalAccess{it->value}, it->type);
        }
        case TfsItemKind::Object: {
            if (isCall)
                break;
            auto* o = static_cast<TfsObjectItem*>(item);
            TfsClassVariable* cls = m_script->ClassOfObject(o->Object.data(), m_script->FindClass(o->ClassName));
            // The object pointer is put into the program as a constant when the name is compiled,
            // so the program keeps working with the object that was registered at that moment.
            return std::make_unique<ConstNode>(Value::fromObject(o->Object.data(), cls), classType(cls));
        }
        case TfsItemKind::Class:
        case TfsItemKind::Type:
        case TfsItemKind::Enum:
            if (isCall)
                return castExpr(resolveType(n->name, n->pos, false), args, n->pos);
            fail(QStringLiteral("Ожидается выражение, а не тип '%1'").arg(n->name), n->pos);
        default:
            break;
        }
        if (isCall)
            fail(QStringLiteral("'%1' не является процедурой или функцией").arg(n->name), n->pos);
    }
    // Built-in type names such as Integer act as a cast when called, but only after the scopes and
    // the registry have had their chance. A script function of that name is therefore called
    // instead.
    if (isCall && builtinTypes().contains(n->upper))
        return castExpr(builtinTypes().value(n->upper), args, n->pos);
    fail(QStringLiteral("Необъявленный идентификатор: '%1'").arg(n->name), n->pos);
}

ExprP Compiler::memberOf(ExprP self, TfsClassVariable* cls, const QString& name, const QString& upper,
                         std::vector<ExprPtr>* args, bool isCall, const Pos& pos)
{
    // A name the class does not know is an error, unless the class is late bound; then the search
    // is left to run time and the result is a Variant. A known member is preferred even in a late
    // bound class.
    TfsCustomItem* item = cls ? cls->FindMember(upper) : nullptr;
    if (!item && cls && cls->LateBound())
        return lateMember(std::move(self), name, upper, args, isCall);
    if (!item)
        fail(QStringLiteral("Необъявленный идентификатор: '%1'").arg(name), pos);
    switch (item->Kind) {
    case TfsItemKind::Method:
        return callRegistered(static_cast<TfsMethodItem*>(item), std::move(self), nullptr, args, pos);
    case TfsItemKind::Constructor:
        // A constructor receives no self: the class is passed as the one to construct, which also
        // makes it the type of the result.
        return callRegistered(static_cast<TfsMethodItem*>(item), nullptr, cls, args, pos);
    case TfsItemKind::Property: {
        // Empty parentheses after a property are accepted and ignored; arguments are not.
        if (isCall && args && !args->empty())
            fail(QStringLiteral("'%1' не является методом").arg(name), pos);
        auto* p = static_cast<TfsPropertyItem*>(item);
        auto r = node<PropRef>(typeOfItemName(p->Typ));
        r->self = std::move(self);
        r->prop = p;
        r->script = m_script;
        return r;
    }
    case TfsItemKind::IndexProperty:
        fail(QStringLiteral("Свойству '%1' нужен индекс").arg(name), pos);
    case TfsItemKind::Event:
        fail(QStringLiteral("Событию '%1' можно только присвоить обработчик").arg(name), pos);
    default:
        fail(QStringLiteral("Необъявленный идентификатор: '%1'").arg(name), pos);
    }
}

ExprP Compiler::memberExpr(Member* m, std::vector<ExprPtr>* args, bool isCall)
{
    // After the name of a class only a constructor may follow, as in "TList.Create". The check
    // comes before the object is compiled, because expr rejects a bare type name.
    if (TfsClassVariable* cls = classNamed(m->object.get())) {
        TfsCustomItem* item = cls->FindMember(m->upper);
        if (item && item->Kind == TfsItemKind::Constructor)
            return callRegistered(static_cast<TfsMethodItem*>(item), nullptr, cls, args, m->pos);
        fail(QStringLiteral("'%1' не является конструктором класса %2").arg(m->name, cls->Name), m->pos);
    }
    ExprP self = expr(m->object.get());
    if (self->type->kind == Kind::Object) {
        // An object type without a class is treated as TObject, so at least the members registered
        // there can be reached.
        TfsClassVariable* cls = self->type->cls ? self->type->cls : m_script->FindClass(QStringLiteral("TObject"));
        return memberOf(std::move(self), cls, m->name, m->upper, args, isCall, m->pos);
    }
    if (self->type->kind == Kind::Variant)
        return lateMember(std::move(self), m->name, m->upper, args, isCall);
    fail(QStringLiteral("Ожидается объект перед '.%1'").arg(m->name), m->pos);
}

ExprP Compiler::lateMember(ExprP self, const QString& name, const QString& upper, std::vector<ExprPtr>* args,
                           bool isCall)
{
    // Nothing is checked here but the arguments, which are compiled in order. isCall is kept so
    // that "V.Name" and "V.Name()" stay distinct at run time.
    auto late = node<LateMember>(&types::Variant);
    late->self = std::move(self);
    late->name = name;
    late->upper = upper;
    late->isCall = isCall;
    late->script = m_script;
    if (args)
        for (ExprPtr& a : *args)
            late->args.push_back(expr(a.get()));
    return late;
}

ExprP Compiler::callExpr(ast::Call* c)
{
    // Passes the arguments on together with the name, as the name alone decides whether this is a
    // call, a cast or an error. Any other callee, such as the result of an index, cannot be
    // called.
    ast::Expr* callee = c->callee.get();
    if (callee->kind == ast::Expr::Name)
        return nameExpr(static_cast<Name*>(callee), &c->args, true);
    if (callee->kind == ast::Expr::Member)
        return memberExpr(static_cast<Member*>(callee), &c->args, true);
    fail(QStringLiteral("Выражение не является процедурой или функцией"), c->pos);
}

ExprP Compiler::callRoutine(Routine* r, std::vector<ExprPtr>* args, const Pos& pos)
{
    const size_t n = args ? args->size() : 0;
    if (n > r->params.size())
        fail(QStringLiteral("Слишком много фактических параметров"), pos);
    // Parameters without an argument must all have a default. For "F(a: Integer; b: Integer = 5)"
    // the call F(1) passes with withDefaults set, and F() fails on a.
    for (size_t k = n; k < r->params.size(); ++k)
        if (!r->params[k].hasDefault)
            fail(QStringLiteral("Недостаточно фактических параметров"), pos);
    auto call = node<CallScript>(r->result ? r->result : &types::Void);
    call->routine = r;
    call->withDefaults = n < r->params.size();
    if (r->level > 1) {
        // The number of levels from the caller up to the scope that declares the routine. A level
        // 1 routine that calls its own nested routine has 1 - (2 - 1) = 0; two nested siblings
        // calling each other have 2 - 1 = 1. A negative number means that the declaring frame is
        // not around the caller.
        call->hops = m_scope->level - (r->level - 1);
        if (call->hops < 0)
            fail(QStringLiteral("Процедура '%1' недоступна здесь").arg(r->name), pos);
    }
    for (size_t k = 0; k < n; ++k) {
        const ParamSpec& p = r->params[k];
        ast::Expr* a = (*args)[k].get();
        if (p.byRef) {
            LValueP lv = lvalue(a);
            // A plain variable of the matching type is passed by direct reference. Anything else
            // that can be assigned, such as a property or a Double given for an Integer parameter,
            // goes through a copy, and copyCount says how many of them the call has.
            const bool direct = lv->isVariable() && sameType(lv->type, p.type);
            call->modes.push_back(direct ? ArgMode::RefDirect : ArgMode::RefCopy);
            call->copyCount += direct ? 0 : 1;
            call->args.push_back(std::move(lv));
            continue;
        }
        // The parser reads "[1, 2]" as a set; for an array parameter it has to be compiled as a
        // list of values instead.
        ExprP e = (p.type->kind == Kind::Array && a->kind == ast::Expr::SetCtor)
            ? arrayCtor(static_cast<ast::SetCtor*>(a)) : expr(a);
        if (e->type->kind == Kind::Void)
            fail(QStringLiteral("Процедура не возвращает значение"), a->pos);
        ArgMode mode = argModeFor(p.type);
        // The Bool mode is kept for arguments that are already Bool; another kind has to take the
        // generic way to be converted.
        if (p.type->kind == Kind::Bool && e->type->kind != Kind::Bool)
            mode = ArgMode::Generic;
        call->modes.push_back(mode);
        call->args.push_back(std::move(e));
    }
    return call;
}

ExprP Compiler::callRegistered(TfsMethodItem* m, ExprP self, TfsClassVariable* constructed,
                               std::vector<ExprPtr>* args, const Pos& pos)
{
    const TfsDeclaration& d = *m->Decl;
    const size_t n = args ? args->size() : 0;
    if (n > size_t(d.Params.size()))
        fail(QStringLiteral("Слишком много фактических параметров"), pos);
    if (int(n) < d.RequiredCount())
        fail(QStringLiteral("Недостаточно фактических параметров"), pos);
    // The type is fixed before the arguments are compiled: the class itself for a constructor,
    // Void without a declared result, otherwise the declared type, or Variant if that is unknown.
    const Type* result = constructed ? classType(constructed)
        : (d.ResultType.isEmpty() ? &types::Void : typeOfItemName(d.ResultType));
    auto call = node<CallReg>(result);
    call->method = m;
    call->constructed = constructed;
    call->self = std::move(self);
    call->script = m_script;
    // modes, args and paramTypes grow together, one entry for each argument given, so a new branch
    // here has to add to all three. A null entry in paramTypes means that there is no target type
    // to convert to.
    for (size_t k = 0; k < n; ++k) {
        const TfsParamInfo& pi = d.Params[int(k)];
        const Type* pt = typeOfItemName(pi.Typ);
        if (pi.IsArray)
            pt = arrayType(pt, true, 0, -1);
        ast::Expr* a = (*args)[k].get();
        if (pi.IsVar()) {
            LValueP lv = lvalue(a);
            call->outs.resize(n, nullptr);
            // outs holds a plain pointer to the node that args owns; moving the owning pointer
            // does not move the node, so it stays valid. Positions of ordinary arguments remain
            // null.
            call->outs[k] = lv.get();
            call->hasOuts = true;
            call->paramTypes.push_back(nullptr);
            call->modes.push_back(RegArg::Raw);
            call->args.push_back(std::move(lv));
            continue;
        }
        ExprP e = ((pi.IsArray || pt->kind == Kind::Array) && a->kind == ast::Expr::SetCtor)
            ? arrayCtor(static_cast<ast::SetCtor*>(a)) : expr(a);
        const Kind ek = e->type->kind;
        if (ek == Kind::Void)
            fail(QStringLiteral("Процедура не возвращает значение"), a->pos);
        const bool plain = pt->kind == Kind::Variant || pt->kind == Kind::Array;
        call->paramTypes.push_back(plain ? nullptr : pt);
        // Starts from the general modes and narrows to a typed one where the argument's kind fits
        // without a full conversion. An integer for a Double parameter becomes Float, while a
        // Currency or a Date for an Integer one stays with Coerce.
        RegArg mode = plain ? RegArg::Raw : RegArg::Coerce;
        if ((pt->kind == Kind::Integer || pt->kind == Kind::Enum) && (isNumeric(ek) || ek == Kind::Enum || ek == Kind::Char))
            mode = ek == Kind::Currency || ek == Kind::Date ? RegArg::Coerce : RegArg::Int32;
        else if (pt->kind == Kind::Int64 && (isIntegral(ek) || ek == Kind::Enum))
            mode = RegArg::Int64;
        else if (pt->kind == Kind::Double && (isIntegral(ek) || ek == Kind::Double))
            mode = RegArg::Float;
        else if (pt->kind == Kind::String && isTextual(ek))
            mode = RegArg::Str;
        else if (pt->kind == Kind::Bool && ek == Kind::Bool)
            mode = RegArg::Bool;
        call->modes.push_back(mode);
        call->args.push_back(std::move(e));
    }
    // Has an entry for each declared parameter, but only those without an argument are filled. A
    // default known only as text is looked up as a registered constant or enumeration value; if
    // nothing is found, it stays an invalid QVariant.
    call->defaults.resize(size_t(d.Params.size()));
    for (int k = int(n); k < d.Params.size(); ++k) {
        const TfsParamInfo& pi = d.Params[k];
        QVariant def = pi.Default;
        if (!def.isValid() && pi.HasDefault && !pi.DefaultText.isEmpty()) {
            TfsCustomItem* item = m_script->Find(pi.DefaultText);
            if (item && item->Kind == TfsItemKind::Const)
                def = static_cast<TfsConstItem*>(item)->Value;
            else if (item && item->Kind == TfsItemKind::EnumValue)
                def = static_cast<TfsEnumValueItem*>(item)->Ordinal;
        }
        call->defaults[size_t(k)] = def;
    }
    // n was checked against the declaration, so this equals the number of declared parameters.
    call->paramCount = int(std::max(n, call->defaults.size()));
    // Marks the simplest calls: no self, no constructor, no var parameters, all arguments given
    // and each of them in a typed mode. One Raw or Coerce argument is enough to clear the flag.
    call->plain = !call->self && !constructed && !call->hasOuts && int(n) == call->paramCount;
    for (RegArg mode : call->modes)
        call->plain = call->plain && mode != RegArg::Raw && mode != RegArg::Coerce;
    return call;
}

ExprP Compiler::castExpr(const Type* t, std::vector<ExprPtr>* args, const Pos& pos)
{
    if (!args || args->size() != 1)
        fail(QStringLiteral("Приведению типа нужен один параметр"), pos);
    ExprP e = expr((*args)[0].get());
    if (e->type->kind == Kind::Void)
        fail(QStringLiteral("Процедура не возвращает значение"), pos);
    // An object cast gets its own node even when both sides are objects. convertTo would see the
    // same kind on both sides and return the node with its old class, so members of the new class
    // would not be found.
    if (t->kind == Kind::Object) {
        auto c = node<Cast>(t);
        c->e = std::move(e);
        return c;
    }
    // Integer(b) on a Bool takes its ordinal through OrdBool instead of the general conversion.
    if (t->kind == Kind::Integer && e->type->kind == Kind::Bool) {
        auto o = node<OrdBool>(&types::Integer);
        o->e = std::move(e);
        return o;
    }
    return convertTo(std::move(e), t);
}

// ---------------------------------------------------------------- other expressions

ExprP Compiler::expr(ast::Expr* e)
{
    switch (e->kind) {
    case ast::Expr::IntLit: {
        const qint64 v = static_cast<IntLit*>(e)->value;
        // A literal is an Integer while it fits 32 bits: 2147483647 is, and 2147483648 becomes
        // Int64, which then widens the arithmetic it takes part in.
        const bool small = v >= INT32_MIN && v <= INT32_MAX;
        return std::make_unique<ConstNode>(small ? Value::fromInt(v) : Value::fromInt64(v),
                                           small ? &types::Integer : &types::Int64);
    }
    case ast::Expr::FloatLit:
        return std::make_unique<ConstNode>(Value::fromDouble(static_cast<FloatLit*>(e)->value), &types::Double);
    case ast::Expr::StrLit:
        return std::make_unique<ConstNode>(Value::fromString(static_cast<StrLit*>(e)->value), &types::String);
    case ast::Expr::Nil:
        // nil has a type of its own, so its kind differs from that of a class object.
        return std::make_unique<ConstNode>(Value::fromObject(nullptr, nullptr), &types::Nil);
    case ast::Expr::Name:
        return nameExpr(static_cast<Name*>(e), nullptr, false);
    case ast::Expr::Member:
        return memberExpr(static_cast<Member*>(e), nullptr, false);
    case ast::Expr::Index:
        return indexExpr(static_cast<ast::Index*>(e));
    case ast::Expr::Call:
        return callExpr(static_cast<ast::Call*>(e));
    case ast::Expr::Unary:
        return unaryExpr(static_cast<Unary*>(e));
    case ast::Expr::Binary:
        return binaryExpr(static_cast<Binary*>(e));
    case ast::Expr::SetCtor:
        return setCtor(static_cast<ast::SetCtor*>(e));
    case ast::Expr::AddrOf: {
        auto* a = static_cast<AddrOf*>(e);
        // "@" is accepted only before the name of a routine declared in the script. The node
        // refers to the routine and does not call it.
        if (a->operand->kind == ast::Expr::Name) {
            const Symbol* s = findSymbol(static_cast<Name*>(a->operand.get())->upper);
            if (s && s->kind == Symbol::Proc) {
                auto p = node<ProcRef>(&types::Proc);
                p->routine = s->routine;
                return p;
            }
        }
        fail(QStringLiteral("Ожидается имя процедуры после '@'"), e->pos);
    }
    }
    fail(QStringLiteral("Ожидается выражение"), e->pos);
}

LValueP Compiler::lvalue(ast::Expr* e)
{
    if (e->kind == ast::Expr::Name) {
        auto* n = static_cast<Name*>(e);
        Routine* r = nullptr;
        // Comes first because expr would compile the name of a function as a call. Slot 0 is the
        // result, as laid out by declareRoutine, and varNode adds the hops if the assignment
        // stands in a nested function.
        if (isResultName(n->upper, &r)) {
            Symbol s;
            s.kind = Symbol::Var;
            s.type = r->result;
            s.slot = 0;
            s.level = r->level;
            return LValueP(static_cast<LValue*>(varNode(s).release()));
        }
        // Checked here for a clearer message: a constant compiles to a node that cannot be
        // assigned and would end in the general error below.
        if (const Symbol* s = findSymbol(n->upper)) {
            if (s->kind == Symbol::Const)
                fail(QStringLiteral("Нельзя присвоить значение константе '%1'").arg(n->name), e->pos);
        }
    }
    ExprP x = expr(e);
    // Any expression node that is also an LValue can be assigned. The first owner has to let go
    // before the new pointer takes over, or the node would be deleted twice.
    if (auto* lv = dynamic_cast<LValue*>(x.get())) {
        x.release();
        return LValueP(lv);
    }
    fail(QStringLiteral("Ожидается переменная"), e->pos);
}

ExprP Compiler::indexExpr(ast::Index* i)
{
    // An indexed property needs its indexes at once, so it is recognized before the object part is
    // compiled; memberOf would reject it without one. base stays null until one of the two forms
    // below matches, and first counts the indexes already used up.
    ExprP base;
    size_t first = 0;
    // An indexed property of an object of "with": Strings[0].
    if (i->object->kind == ast::Expr::Name) {
        auto* n = static_cast<Name*>(i->object.get());
        for (auto it = m_withs.rbegin(); it != m_withs.rend() && !base; ++it) {
            TfsCustomItem* item = it->cls ? it->cls->FindMember(n->upper) : nullptr;
            if (!item)
                continue;
            // The innermost object that has the member decides. If that member is not an indexed
            // property, the search ends and expr resolves the name in the usual way.
            if (item->Kind != TfsItemKind::IndexProperty)
                break;
            auto* p = static_cast<TfsIndexPropertyItem*>(item);
            auto r = node<IndexPropRef>(typeOfItemName(p->Typ));
            r->self = withTemp(*it);
            r->prop = p;
            r->script = m_script;
            // The property takes as many indexes as it declares, at least one, and the rest apply
            // to its value. With two parameters, "P[1, 2, 3]" gives 1 and 2 to the property and
            // indexes the result with 3.
            const size_t need = std::max<size_t>(1, size_t(p->Params.size()));
            if (i->indexes.size() < need)
                fail(QStringLiteral("Недостаточно индексов свойства '%1'").arg(n->name), i->pos);
            for (size_t k = 0; k < need; ++k)
                r->indexes.push_back(expr(i->indexes[k].get()));
            base = std::move(r);
            first = need;
        }
    }
    if (!base && i->object->kind == ast::Expr::Member) {
        auto* m = static_cast<Member*>(i->object.get());
        // "TList.Create[0]" names a class and not an object; it is left to expr below, which
        // builds the constructor call.
        if (!classNamed(m->object.get())) {
            ExprP self = expr(m->object.get());
            TfsClassVariable* cls = self->type->kind == Kind::Object
                ? (self->type->cls ? self->type->cls : m_script->FindClass(QStringLiteral("TObject"))) : nullptr;
            TfsCustomItem* item = cls ? cls->FindMember(m->upper) : nullptr;
            if (item && item->Kind == TfsItemKind::IndexProperty) {
                auto* p = static_cast<TfsIndexPropertyItem*>(item);
                auto r = node<IndexPropRef>(typeOfItemName(p->Typ));
                r->self = std::move(self);
                r->prop = p;
                r->script = m_script;
                const size_t need = std::max<size_t>(1, size_t(p->Params.size()));
                if (i->indexes.size() < need)
                    fail(QStringLiteral("Недостаточно индексов свойства '%1'").arg(m->name), i->pos);
                for (size_t k = 0; k < need; ++k)
                    r->indexes.push_back(expr(i->indexes[k].get()));
                base = std::move(r);
                first = need;
            } else if (self->type->kind == Kind::Object) {
                // self has already been compiled, so these branches go on with that node. Starting
                // again through expr would compile the object part a second time.
                base = memberOf(std::move(self), cls, m->name, m->upper, nullptr, false, m->pos);
            } else if (self->type->kind == Kind::Variant) {
                base = lateMember(std::move(self), m->name, m->upper, nullptr, false);
            } else {
                fail(QStringLiteral("Ожидается объект перед '.%1'").arg(m->name), m->pos);
            }
        }
    }
    if (!base)
        base = expr(i->object.get());
    // Each remaining index wraps the value built so far, so "a[1, 2]" and "a[1][2]" give the same
    // nodes. The type of the new base chooses the node for the next index.
    for (size_t k = first; k < i->indexes.size(); ++k) {
        ast::Expr* ix = i->indexes[k].get();
        const Type* bt = base->type;
        switch (bt->kind) {
        case Kind::String:
        case Kind::Char: {
            auto s = node<StrIndex>(&types::Char);
            // The assignable view is taken before the base is moved and points to the same node,
            // so it stays valid. It is null when the base is just a value, for example the result
            // of a function.
            s->baseLV = dynamic_cast<LValue*>(base.get());
            s->base = std::move(base);
            s->index = expr(ix);
            base = std::move(s);
            break;
        }
        case Kind::Array: {
            auto a = node<ElemRef>(bt->elem ? bt->elem : &types::Variant);
            a->baseLV = dynamic_cast<LValue*>(base.get());
            a->base = std::move(base);
            a->index = expr(ix);
            base = std::move(a);
            break;
        }
        case Kind::Object: {
            TfsClassVariable* cls = bt->cls ? bt->cls : m_script->FindClass(QStringLiteral("TObject"));
            // An object is indexed through the default property of its class, which gets one index
            // here: "List[0]" stands for that property of List.
            TfsIndexPropertyItem* p = cls ? cls->DefaultProperty() : nullptr;
            if (!p)
                fail(QStringLiteral("У класса %1 нет свойства по умолчанию").arg(cls ? cls->Name : QString()), i->pos);
            auto r = node<IndexPropRef>(typeOfItemName(p->Typ));
            r->self = std::move(base);
            r->prop = p;
            r->script = m_script;
            r->indexes.push_back(expr(ix));
            base = std::move(r);
            break;
        }
        case Kind::Variant: {
            auto l = node<LateIndex>(&types::Variant);
            l->baseLV = dynamic_cast<LValue*>(base.get());
            l->base = std::move(base);
            l->index = expr(ix);
            l->script = m_script;
            base = std::move(l);
            break;
        }
        default:
            fail(QStringLiteral("Значение нельзя индексировать"), i->pos);
        }
    }
    return base;
}

ExprP Compiler::unaryExpr(Unary* u)
{
    ExprP e = expr(u->operand.get());
    const Kind k = e->type->kind;
    if (k == Kind::Void)
        fail(QStringLiteral("Процедура не возвращает значение"), u->pos);
    switch (u->op) {
    case Tok::Plus:
        return e;
    case Tok::Minus: {
        // Integers keep their type, so negating an Int64 stays Int64. Currency stays Currency
        // through the Variant routine, and the remaining kinds give a Variant whose value is
        // settled at run time.
        if (isIntegral(k)) {
            auto n = node<IntNeg>(e->type);
            n->e = std::move(e);
            return n;
        }
        if (k == Kind::Double) {
            auto n = node<FloatNeg>(&types::Double);
            n->e = std::move(e);
            return n;
        }
        auto n = node<VarUn>(k == Kind::Currency ? &types::Currency : &types::Variant);
        n->fn = varNeg;
        n->e = std::move(e);
        return n;
    }
    case Tok::KwNot: {
        // One operator with two meanings: logical for a Bool and bitwise for integers, where "not
        // 0" is -1. For other kinds varNot chooses at run time.
        if (k == Kind::Bool) {
            auto n = node<BoolNot>(&types::Bool);
            n->e = std::move(e);
            return n;
        }
        if (isIntegral(k)) {
            auto n = node<IntNot>(e->type);
            n->e = std::move(e);
            return n;
        }
        auto n = node<VarUn>(&types::Variant);
        n->fn = varNot;
        n->e = std::move(e);
        return n;
    }
    default:
        fail(QStringLiteral("Недопустимая операция"), u->pos);
    }
}

namespace {

// Builds a two-operand node and takes over both operands. N is the family of the node and Op the
// operation fixed at compile time.
template <template <class> class N, class Op> ExprP make2(const Type* t, ExprP l, ExprP r)
{
    auto n = std::make_unique<N<Op>>();
    n->type = t;
    n->l = std::move(l);
    n->r = std::move(r);
    return n;
}

// A node N<Op, access> reading the variable l straight from its cell, when l is a variable of the
// program or of the running routine.
template <template <class, class> class N, class Op> ExprP onVariable(const Type* t, Expr* l, qint64 k)
{
    // The access is copied out of the node l, which is left untouched. When l is something else,
    // such as a by-reference parameter or a variable of an outer routine, the result is null and
    // the caller still has l for a general node.
    auto make = [&](auto acc) -> ExprP {
        auto n = std::make_unique<N<Op, decltype(acc)>>();
        n->type = t;
        n->acc = acc;
        n->k = k;
        return n;
    };
    if (auto* g = dynamic_cast<VarNode<GlobalAccess>*>(l))
        return make(g->acc);
    if (auto* v = dynamic_cast<VarNode<LocalAccess>*>(l))
        return make(v->acc);
    return nullptr;
}

template <class Op> ExprP intOp(const Type* t, ExprP l, ExprP r)
{
    // Picks the most direct node for the shapes of the operands. With a local i, "i + 1" gives
    // IntVarBinK, "i * j + 1" IntBinK, "i + j" IntVarBin and "2 * i" the general IntBin, since
    // only a constant on the right is looked for.
    if (auto* k = dynamic_cast<ConstNode*>(r.get()); k && k->v.isIntegral()) {
        // IntDivK exists for div and mod only, hence the test at compile time. A divisor that does
        // not fit falls through to the ordinary constant nodes.
        if constexpr (std::is_same_v<Op, ops::IMod> || std::is_same_v<Op, ops::IDiv>) {
            if (IntDivK<Op>::fits(k->v.i)) {
                auto n = std::make_unique<IntDivK<Op>>();
                n->type = t;
                n->setDivisor(k->v.i);
                n->l = std::move(l);
                return n;
            }
        }
        if (ExprP n = onVariable<IntVarBinK, Op>(t, l.get(), k->v.i))
            return n;
        auto n = std::make_unique<IntBinK<Op>>();
        n->type = t;
        n->k = k->v.i;
        n->l = std::move(l);
        return n;
    }
    // Moves r into the node, so it may run once at most; each use below returns at once.
    auto onVar = [&](auto acc) -> ExprP {
        auto n = std::make_unique<IntVarBin<Op, decltype(acc)>>();
        n->type = t;
        n->acc = acc;
        n->r = std::move(r);
        return n;
    };
    if (auto* g = dynamic_cast<VarNode<GlobalAccess>*>(l.get()))
        return onVar(g->acc);
    if (auto* v = dynamic_cast<VarNode<LocalAccess>*>(l.get()))
        return onVar(v->acc);
    auto n = std::make_unique<IntBin<Op>>();
    n->type = t;
    n->l = std::move(l);
    n->r = std::move(r);
    return n;
}

template <class Op> ExprP intCmp(ExprP l, ExprP r)
{
    // Follows the same plan as intOp: a variable against a constant, as in "i < 10", reads its
    // cell directly, any value against a constant comes next, and two computed operands take the
    // general node. The result is Bool whatever the operands are.
    if (auto* k = dynamic_cast<ConstNode*>(r.get()); k && k->v.isIntegral()) {
        if (ExprP n = onVariable<IntVarCmpK, Op>(&types::Bool, l.get(), k->v.i))
            return n;
        auto n = std::make_unique<IntCmpK<Op>>();
        n->type = &types::Bool;
        n->k = k->v.i;
        n->l = std::move(l);
        return n;
    }
    auto n = std::make_unique<IntCmp<Op>>();
    n->type = &types::Bool;
    n->l = std::move(l);
    n->r = std::move(r);
    return n;
}

ExprP makeIntCmp(Tok op, ExprP l, ExprP r)
{
    // Turns the token into a template argument, so the comparison is chosen while compiling and
    // not at each evaluation. Ge is the default branch; the caller passes nothing but the six
    // comparison tokens.
    switch (op) {
    case Tok::Eq: return intCmp<ops::Eq>(std::move(l), std::move(r));
    case Tok::Ne: return intCmp<ops::Ne>(std::move(l), std::move(r));
    case Tok::Lt: return intCmp<ops::Lt>(std::move(l), std::move(r));
    case Tok::Le: return intCmp<ops::Le>(std::move(l), std::move(r));
    case Tok::Gt: return intCmp<ops::Gt>(std::move(l), std::move(r));
    default: return intCmp<ops::Ge>(std::move(l), std::move(r));
    }
}

template <template <class> class N> ExprP makeCmp(Tok op, ExprP l, ExprP r)
{
    // Does the same for the node families without special forms for constants, such as FloatCmp,
    // StrCmp, BoolCmp and VarCmp.
    switch (op) {
    case Tok::Eq: return make2<N, ops::Eq>(&types::Bool, std::move(l), std::move(r));
    case Tok::Ne: return make2<N, ops::Ne>(&types::Bool, std::move(l), std::move(r));
    case Tok::Lt: return make2<N, ops::Lt>(&types::Bool, std::move(l), std::move(r));
    case Tok::Le: return make2<N, ops::Le>(&types::Bool, std::move(l), std::move(r));
    case Tok::Gt: return make2<N, ops::Gt>(&types::Bool, std::move(l), std::move(r));
    default: return make2<N, ops::Ge>(&types::Bool, std::move(l), std::move(r));
    }
}

ExprP varBin(VarBinFn fn, const Type* t, ExprP l, ExprP r)
{
    // The general node: the operation is a function pointer that works on whatever values turn up
    // at run time, and t is the type the compiler assumes for its result.
    auto n = std::make_unique<VarBin>();
    n->type = t;
    n->fn = fn;
    n->l = std::move(l);
    n->r = std::move(r);
    return n;
}

} // namespace

ExprP ordinalOf(ExprP e)
{
    // Set elements and the value tested by "in" are handled as integers, so a Bool is turned into
    // its ordinal first. Other kinds come back unchanged.
    if (e->type->kind != Kind::Bool)
        return e;
    auto o = std::make_unique<OrdBool>();
    o->type = &types::Integer;
    o->e = std::move(e);
    return o;
}

ExprP Compiler::binaryExpr(Binary* b)
{
    // "in", "is" and "as" leave early because their right side is not an ordinary operand: a set
    // in brackets gets its own nodes, and a class name would be rejected by expr.
    if (b->op == Tok::KwIn)
        return inExpr(b);
    if (b->op == Tok::KwIs || b->op == Tok::KwAs) {
        ExprP l = expr(b->left.get());
        TfsClassVariable* cls = classNamed(b->right.get());
        if (!cls)
            fail(QStringLiteral("Ожидается имя класса"), b->right->pos);
        if (b->op == Tok::KwIs) {
            auto n = node<IsNode>(&types::Bool);
            n->e = std::move(l);
            n->cls = cls;
            n->script = m_script;
            return n;
        }
        // "as" takes the type of the named class, so members of that class can be used on the
        // result, while "is" gives a Bool.
        auto n = node<AsNode>(classType(cls));
        n->e = std::move(l);
        n->cls = cls;
        n->script = m_script;
        return n;
    }
    ExprP l = expr(b->left.get());
    ExprP r = expr(b->right.get());
    const Kind lk = l->type->kind, rk = r->type->kind;
    if (lk == Kind::Void || rk == Kind::Void)
        fail(QStringLiteral("Процедура не возвращает значение"), b->pos);
    const bool ints = isIntegral(lk) && isIntegral(rk);
    // One Int64 operand makes the whole operation Int64; otherwise it stays Integer.
    const Type* intType = (lk == Kind::Int64 || rk == Kind::Int64) ? &types::Int64 : &types::Integer;
    const bool plainNums = isNumeric(lk) && isNumeric(rk) && lk != Kind::Currency && rk != Kind::Currency;
    // Currency holds only while the other side is Currency or an integer. Currency with Double is
    // neither this nor a plain number and ends up as a Variant.
    const bool currency = (lk == Kind::Currency || rk == Kind::Currency)
        && (lk == Kind::Currency || isIntegral(lk)) && (rk == Kind::Currency || isIntegral(rk));
    switch (b->op) {
    case Tok::Plus:
        if (isTextual(lk) && isTextual(rk)) {
            // A chain is gathered in one node: for "a + b + c" the left side is already a
            // concatenation of two parts and just receives c as the third.
            if (auto* sc = dynamic_cast<StrConcat*>(l.get())) {
                sc->parts.push_back(std::move(r));
                return l;
            }
            auto n = node<StrConcat>(&types::String);
            n->parts.push_back(std::move(l));
            n->parts.push_back(std::move(r));
            return n;
        }
        [[fallthrough]];
    case Tok::Minus:
    case Tok::Star: {
        if (ints) {
            if (b->op == Tok::Plus) return intOp<ops::Add>(intType, std::move(l), std::move(r));
            if (b->op == Tok::Minus) return intOp<ops::Sub>(intType, std::move(l), std::move(r));
            return intOp<ops::Mul>(intType, std::move(l), std::move(r));
        }
        if (plainNums) {
            const Type* t = &types::Double;
            // The difference of two dates is a number, Double, while a date plus or minus a number
            // remains a Date: Date + 0.5 is half a day later. Multiplication gives Double in any
            // case.
            if (b->op != Tok::Star && (lk == Kind::Date || rk == Kind::Date))
                t = (b->op == Tok::Minus && lk == Kind::Date && rk == Kind::Date) ? &types::Double : &types::Date;
            if (b->op == Tok::Plus) return make2<FloatBin, ops::Add>(t, std::move(l), std::move(r));
            if (b->op == Tok::Minus) return make2<FloatBin, ops::Sub>(t, std::move(l), std::move(r));
            return make2<FloatBin, ops::Mul>(t, std::move(l), std::move(r));
        }
        const Type* t = currency ? &types::Currency : &types::Variant;
        VarBinFn fn = b->op == Tok::Plus ? varAdd : (b->op == Tok::Minus ? varSub : varMul);
        return varBin(fn, t, std::move(l), std::move(r));
    }
    case Tok::Slash:
        if (plainNums)
            return make2<FloatBin, ops::FDiv>(&types::Double, std::move(l), std::move(r));
        return varBin(varDivide, &types::Variant, std::move(l), std::move(r));
    case Tok::KwDiv:
        if (ints) return intOp<ops::IDiv>(intType, std::move(l), std::move(r));
        return varBin(varIntDiv, &types::Variant, std::move(l), std::move(r));
    case Tok::KwMod:
        if (ints) return intOp<ops::IMod>(intType, std::move(l), std::move(r));
        return varBin(varMod, &types::Variant, std::move(l), std::move(r));
    case Tok::KwShl:
        if (ints) return intOp<ops::Shl>(intType, std::move(l), std::move(r));
        return varBin(varShl, &types::Variant, std::move(l), std::move(r));
    case Tok::KwShr:
        if (ints) return intOp<ops::Shr>(intType, std::move(l), std::move(r));
        return varBin(varShr, &types::Variant, std::move(l), std::move(r));
    case Tok::KwAnd:
    case Tok::KwOr:
    case Tok::KwXor:
        // With Bool on both sides the operators are logical, and with integers on both sides
        // bitwise. A mixture of the two is left to the Variant functions.
        if (lk == Kind::Bool && rk == Kind::Bool) {
            if (b->op == Tok::KwAnd) {
                auto n = node<BoolAnd>(&types::Bool);
                n->l = std::move(l);
                n->r = std::move(r);
                return n;
            }
            if (b->op == Tok::KwOr) {
                auto n = node<BoolOr>(&types::Bool);
                n->l = std::move(l);
                n->r = std::move(r);
                return n;
            }
            auto n = node<BoolXor>(&types::Bool);
            n->l = std::move(l);
            n->r = std::move(r);
            return n;
        }
        if (ints) {
            if (b->op == Tok::KwAnd) return intOp<ops::And>(intType, std::move(l), std::move(r));
            if (b->op == Tok::KwOr) return intOp<ops::Or>(intType, std::move(l), std::move(r));
            return intOp<ops::Xor>(intType, std::move(l), std::move(r));
        }
        return varBin(b->op == Tok::KwAnd ? varAnd : b->op == Tok::KwOr ? varOr : varXor,
                      (lk == Kind::Bool || rk == Kind::Bool) ? &types::Variant : &types::Variant,
                      std::move(l), std::move(r));
    case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge: {
        const bool ordl = isIntegral(lk) || lk == Kind::Enum || lk == Kind::Char;
        const bool ordr = isIntegral(rk) || rk == Kind::Enum || rk == Kind::Char;
        // True when exactly one side is a Char. Its code must not be compared with a number as if
        // both were integers, so the pair goes to the Variant comparison; two Chars go on to the
        // integer one.
        if (ordl && ordr && !(lk == Kind::Char) != !(rk == Kind::Char))
            return makeCmp<VarCmp>(b->op, std::move(l), std::move(r));
        // The tests run from the narrowest kinds to the widest, and the first match decides. Pairs
        // that match none of them, such as a String with a number, are compared as Variants.
        if (ordl && ordr)
            return makeIntCmp(b->op, std::move(l), std::move(r));
        if (plainNums)
            return makeCmp<FloatCmp>(b->op, std::move(l), std::move(r));
        if (isTextual(lk) && isTextual(rk))
            return makeCmp<StrCmp>(b->op, std::move(l), std::move(r));
        if (lk == Kind::Bool && rk == Kind::Bool)
            return makeCmp<BoolCmp>(b->op, std::move(l), std::move(r));
        return makeCmp<VarCmp>(b->op, std::move(l), std::move(r));
    }
    default:
        fail(QStringLiteral("Недопустимая операция"), b->pos);
    }
}

ExprP Compiler::inExpr(Binary* b)
{
    ExprP l = ordinalOf(expr(b->left.get()));
    // Brackets written in place are not built into a set value first. Three forms follow: a bit
    // set for constant elements, a list of ranges for computed ones, and below them a test against
    // a set held by an expression.
    if (b->right->kind == ast::Expr::SetCtor) {
        auto* s = static_cast<ast::SetCtor*>(b->right.get());
        std::vector<SetCtorNode::Element> elements;
        bool allConst = true;
        for (auto& el : s->elements) {
            SetCtorNode::Element x;
            x.low = ordinalOf(expr(el.low.get()));
            if (el.high)
                x.high = ordinalOf(expr(el.high.get()));
            allConst = allConst && x.low->isConst() && (!x.high || x.high->isConst());
            elements.push_back(std::move(x));
        }
        if (allConst) {
            auto n = node<InConstSet>(&types::Bool);
            Ctx c;
            c.prog = &m_prog;
            c.slow = &m_prog.slow;
            for (auto& el : elements) {
                const qint64 lo = el.low->evalInt(c);
                const qint64 hi = el.high ? el.high->evalInt(c) : lo;
                // A range is entered bit by bit, limited to the 256 values from 0 to 255: "[1,
                // 3..5]" sets bits 1, 3, 4 and 5, and -2..1 sets 0 and 1. A range whose end lies
                // below its start sets nothing.
                for (qint64 k = std::max<qint64>(lo, 0); k <= hi && k < 256; ++k)
                    n->bits.set(size_t(k));
            }
            n->e = std::move(l);
            return n;
        }
        auto n = node<InRanges>(&types::Bool);
        n->e = std::move(l);
        n->elements = std::move(elements);
        return n;
    }
    auto n = node<InSetValue>(&types::Bool);
    n->e = std::move(l);
    n->set = expr(b->right.get());
    return n;
}

ExprP Compiler::setCtor(ast::SetCtor* s)
{
    auto n = node<SetCtorNode>(&types::Variant);
    // One static type stands for all sets written in brackets. It has no element type, so the kind
    // is all that later code can rely on.
    static const Type setType{Kind::Set, QStringLiteral("set")};
    n->type = &setType;
    for (auto& el : s->elements) {
        SetCtorNode::Element x;
        x.low = ordinalOf(expr(el.low.get()));
        if (el.high)
            x.high = ordinalOf(expr(el.high.get()));
        n->elements.push_back(std::move(x));
    }
    return n;
}

ExprP Compiler::arrayCtor(ast::SetCtor* s)
{
    auto n = node<ArrayCtor>(&types::VariantArray);
    for (auto& el : s->elements) {
        // A list of values is counted item by item, so "[1..3]" has no meaning here. Each item
        // keeps its own type, which allows "[1, 'a', x]" with different kinds side by side.
        if (el.high)
            fail(QStringLiteral("Диапазон недопустим в списке значений"), el.low->pos);
        ExprP e = expr(el.low.get());
        if (e->type->kind == Kind::Void)
            fail(QStringLiteral("Процедура не возвращает значение"), el.low->pos);
        n->items.push_back(std::move(e));
    }
    return n;
}

} // namespace fs::pascal
