// The statements part of the compiler: assignments (with their typed and in-place forms),
// calls, loops, case, try, with and exit.
#include "platform/script/fsPascalCompiler.h"

#include "platform/script/fsScript.h"

namespace fs::pascal {

using ast::AddrOf;
using ast::AssignStmt;
using ast::Binary;
using ast::CaseStmt;
using ast::Compound;
using ast::ExitStmt;
using ast::ForStmt;
using ast::IfStmt;
using ast::Member;
using ast::Name;
using ast::Pos;
using ast::RepeatStmt;
using ast::TryStmt;
using ast::WhileStmt;
using ast::WithStmt;

namespace {

// Follows the left operands of a chain of '+' down to its first term: for (s + a) + b it goes from
// the outer sum to s + a and then to s. An expression that is no sum comes back as it is, and the
// walk stops at another operator, so s * 2 + a gives the product.
ast::Expr* leftmostOfSum(ast::Expr* e)
{
    while (e->kind == ast::Expr::Binary && static_cast<Binary*>(e)->op == Tok::Plus)
        e = static_cast<Binary*>(e)->left.get();
    return e;
}

} // namespace

// Blocks get a position like other statements but add no executable line, in keeping with
// Stmt::compound: they take no line hook, so a stop on such a line would not be reached.
void Compiler::markLine(Stmt* s, const Pos& pos)
{
    s->line = pos.line;
    s->col = pos.col;
    s->unit = pos.unit;
    if (!s->compound)
        m_prog.executableLines[pos.unit].insert(pos.line);
}

// Wraps stmtInner() so that the node carries the position of its syntax node, which runtime errors
// and the line hook rely on. Gives null for an empty statement, so callers either test the result
// or store a null body.
StmtP Compiler::stmt(ast::Stmt* s)
{
    StmtP n = stmtInner(s);
    if (n)
        markLine(n.get(), s->pos);
    return n;
}

std::unique_ptr<Block> Compiler::block(std::vector<ast::StmtPtr>& list)
{
    auto b = std::make_unique<Block>();
    for (auto& s : list)
        if (StmtP n = stmt(s.get()))
            b->body.push_back(std::move(n));
    return b;
}

// Compiles by the kind of the syntax node and leaves the position to stmt(). Null means that there
// is nothing to run. Nested statements go back through stmt(), not through this method, or they
// would miss their line.
StmtP Compiler::stmtInner(ast::Stmt* s)
{
    switch (s->kind) {
    case ast::Stmt::Empty:
        return nullptr;
    case ast::Stmt::Assign:
        return assign(static_cast<AssignStmt*>(s));
    case ast::Stmt::CallStmt:
        return callStmt(static_cast<ast::CallStmt*>(s));
    case ast::Stmt::Compound: {
        auto b = block(static_cast<Compound*>(s)->body);
        return b;
    }
    case ast::Stmt::If: {
        auto* i = static_cast<IfStmt*>(s);
        auto n = std::make_unique<IfNode>();
        // The type is known once the condition is compiled, so a procedure call used as a
        // condition is refused here and not during the run.
        ExprP c = expr(i->cond.get());
        if (c->type->kind == Kind::Void)
            fail(QStringLiteral("Процедура не возвращает значение"), i->cond->pos);
        n->cond = std::move(c);
        if (i->then)
            n->then = stmt(i->then.get());
        if (i->otherwise)
            n->otherwise = stmt(i->otherwise.get());
        return n;
    }
    case ast::Stmt::Case:
        return caseStmt(static_cast<CaseStmt*>(s));
    case ast::Stmt::For:
        return forStmt(static_cast<ForStmt*>(s));
    case ast::Stmt::While: {
        auto* w = static_cast<WhileStmt*>(s);
        auto n = std::make_unique<WhileNode>();
        n->cond = expr(w->cond.get());
        // A count and not a flag: after an inner loop it drops from 2 to 1, so a Break that
        // follows in the outer loop is still accepted. It is raised around the body alone and must
        // be lowered again on leaving it.
        ++m_loops;
        if (w->body)
            n->body = stmt(w->body.get());
        --m_loops;
        return n;
    }
    case ast::Stmt::Repeat: {
        auto* r = static_cast<RepeatStmt*>(s);
        auto n = std::make_unique<RepeatNode>();
        ++m_loops;
        for (auto& x : r->body)
            if (StmtP st = stmt(x.get()))
                n->body.push_back(std::move(st));
        --m_loops;
        n->cond = expr(r->cond.get());
        return n;
    }
    case ast::Stmt::Break:
        // Whether a loop encloses the statement is settled here, by the count of loop bodies being
        // compiled.
        if (!m_loops)
            fail(QStringLiteral("BREAK вне цикла"), s->pos);
        return std::make_unique<BreakNode>();
    case ast::Stmt::Continue:
        if (!m_loops)
            fail(QStringLiteral("CONTINUE вне цикла"), s->pos);
        return std::make_unique<ContinueNode>();
    case ast::Stmt::Exit:
        return exitStmt(static_cast<ExitStmt*>(s));
    case ast::Stmt::Try:
        return tryStmt(static_cast<TryStmt*>(s));
    case ast::Stmt::Raise: {
        auto* r = static_cast<ast::RaiseStmt*>(s);
        auto n = std::make_unique<RaiseNode>();
        n->script = m_script;
        // A bare raise leaves value null, which is how the node tells it from a raise with an
        // expression.
        if (r->value)
            n->value = expr(r->value.get());
        return n;
    }
    case ast::Stmt::With:
        return withStmt(static_cast<WithStmt*>(s));
    }
    return nullptr;
}

// Tries the special forms first and the general one last: an event handler, an append in place, a
// typed store to a variable, then AssignGeneric. The order matters, since an event target must be
// caught before lvalue() treats it as an ordinary place, and the append must be recognised from
// the syntax tree before the value is compiled as a plain expression.
StmtP Compiler::assign(AssignStmt* a)
{
    // Event handlers.
    if (a->target->kind == ast::Expr::Member) {
        auto* m = static_cast<Member*>(a->target.get());
        if (!classNamed(m->object.get())) {
            // Resolve the member without building the value twice.
            ast::Expr* objAst = m->object.get();
            bool isEvent = false;
            ExprP self;
            TfsEventItem* ev = nullptr;
            {
                // The object part has to be compiled to learn its class. For an event the node
                // moves into EventAssign; otherwise it is dropped at the end of this block and
                // lvalue() below compiles the whole target from the tree again.
                self = expr(objAst);
                if (self->type->kind == Kind::Object) {
                    // An object type without a class of its own is looked up as TObject, so the
                    // members known there are still found.
                    TfsClassVariable* cls = self->type->cls ? self->type->cls
                                                            : m_script->FindClass(QStringLiteral("TObject"));
                    TfsCustomItem* item = cls ? cls->FindMember(m->upper) : nullptr;
                    if (item && item->Kind == TfsItemKind::Event) {
                        isEvent = true;
                        ev = static_cast<TfsEventItem*>(item);
                    }
                }
            }
            if (isEvent) {
                auto n = std::make_unique<EventAssign>();
                n->self = std::move(self);
                n->event = ev;
                n->script = m_script;
                ast::Expr* h = a->value.get();
                // The address operator is optional: OnClick := @Handler and OnClick := Handler
                // give the same node.
                if (h->kind == ast::Expr::AddrOf)
                    h = static_cast<AddrOf*>(h)->operand.get();
                if (h->kind == ast::Expr::Nil) {
                    n->handler = std::make_unique<ConstNode>(Value(), &types::Nil);
                } else if (h->kind == ast::Expr::Name) {
                    const Symbol* s = findSymbol(static_cast<Name*>(h)->upper);
                    // A nested routine (level 2 and deeper) reaches its enclosing routine's cells
                    // through Frame::outer, and no such frame need exist when the event fires.
                    // Hence level 1 alone is accepted.
                    if (!s || s->kind != Symbol::Proc || s->routine->level != 1)
                        fail(QStringLiteral("Ожидается процедура-обработчик события"), h->pos);
                    // Without a Binder the handler may have no parameter or one. MaxParams() then
                    // caps the count with or without a Binder; a handler with fewer parameters
                    // than the event offers is accepted.
                    if (!ev->Binder && s->routine->params.size() > 1)
                        fail(QStringLiteral("Обработчик события принимает не больше одного параметра (Sender)"), h->pos);
                    if (s->routine->params.size() > size_t(ev->MaxParams()))
                        fail(QStringLiteral("Слишком много параметров у обработчика события %1").arg(ev->Name), h->pos);
                    auto p = std::make_unique<ProcRef>();
                    p->type = &types::Proc;
                    p->routine = s->routine;
                    n->handler = std::move(p);
                } else {
                    fail(QStringLiteral("Ожидается процедура-обработчик события"), h->pos);
                }
                return n;
            }
        }
    }

    LValueP target = lvalue(a->target.get());
    // A property without a setter can still be read, so lvalue() yields a node for it, and the
    // refusal has to come from the assignment. Indexed properties carry their own read-only mark.
    if (auto* p = dynamic_cast<PropRef*>(target.get()); p && !p->prop->OnSet)
        fail(QStringLiteral("Свойство '%1' только для чтения").arg(p->prop->Name), a->target->pos);
    if (auto* p = dynamic_cast<IndexPropRef*>(target.get()); p && p->prop->IsReadOnly)
        fail(QStringLiteral("Свойство '%1' только для чтения").arg(p->prop->Name), a->target->pos);
    const Type* t = target->type;

    // s := s + a + b appends in place.
    if (t->kind == Kind::String && target->isVariable() && a->target->kind == ast::Expr::Name
        && a->value->kind == ast::Expr::Binary && static_cast<Binary*>(a->value.get())->op == Tok::Plus) {
        // For s := s + a + b the leftmost term is the target itself. The concatenation then has
        // the parts s, a, b; part 0 is dropped and AppendStr receives a and b, so the existing
        // text of s need not be copied.
        ast::Expr* leftmost = leftmostOfSum(a->value.get());
        if (leftmost->kind == ast::Expr::Name
            && static_cast<Name*>(leftmost)->upper == static_cast<Name*>(a->target.get())->upper) {
            ExprP value = expr(a->value.get());
            auto* sc = dynamic_cast<StrConcat*>(value.get());
            if (sc && sc->parts.size() >= 2 && dynamic_cast<LValue*>(sc->parts[0].get())) {
                // A script routine called by a later part could assign the target. In s := s + F,
                // where F changes s, the sum must start from the text s had before the call, while
                // an append would build on the changed one. Such a value stays a full
                // concatenation.
                bool safe = true;
                for (size_t k = 1; k < sc->parts.size(); ++k)
                    safe = safe && !sc->parts[k]->callsScript();
                if (safe) {
                    auto n = std::make_unique<AppendStr>();
                    n->target = std::move(target);
                    for (size_t k = 1; k < sc->parts.size(); ++k)
                        n->parts.push_back(std::move(sc->parts[k]));
                    // Tells whether the parts may be written straight into the target. With s =
                    // 'x' and a = 'y', doing so for s + a + s would give 'xyxy' instead of 'xyx',
                    // because the last s is read after a was added. The loop checks the right
                    // operands from the last to the first and stops before the leftmost s itself.
                    n->direct = true;
                    const QString& upper = static_cast<Name*>(a->target.get())->upper;
                    for (ast::Expr* e = a->value.get(); e != leftmost; e = static_cast<Binary*>(e)->left.get())
                        n->direct = n->direct && !mayReadString(static_cast<Binary*>(e)->right.get(), upper);
                    return n;
                }
            }
            // The value is already compiled, so it is used here as it is; going on to the code
            // below would compile the same expression a second time.
            auto n = std::make_unique<AssignGeneric>();
            n->target = std::move(target);
            n->value = std::move(value);
            return n;
        }
    }

    ExprP value = expr(a->value.get());
    if (value->type->kind == Kind::Void)
        fail(QStringLiteral("Процедура не возвращает значение"), a->value->pos);
    const Kind vk = value->type->kind;
    // Integer and float variables of the program or of the running routine.
    if ((t->kind == Kind::Integer || t->kind == Kind::Enum) && vk != Kind::Bool && vk != Kind::Char) {
        if (auto* g = dynamic_cast<VarNode<GlobalAccess>*>(target.get())) {
            auto n = std::make_unique<AssignInt32To<GlobalAccess>>();
            n->acc = g->acc;
            n->value = std::move(value);
            return n;
        }
        if (auto* l = dynamic_cast<VarNode<LocalAccess>*>(target.get())) {
            auto n = std::make_unique<AssignInt32To<LocalAccess>>();
            n->acc = l->acc;
            n->value = std::move(value);
            return n;
        }
    }
    // Sources other than numbers and variants, a string for example, fall through to
    // AssignGeneric. The value is moved only once a form has matched, so a failed attempt leaves
    // it intact for the next one.
    if (t->kind == Kind::Double && (isNumeric(vk) || vk == Kind::Variant)) {
        if (auto* g = dynamic_cast<VarNode<GlobalAccess>*>(target.get())) {
            auto n = std::make_unique<AssignFloatTo<GlobalAccess>>();
            n->acc = g->acc;
            n->value = std::move(value);
            return n;
        }
        if (auto* l = dynamic_cast<VarNode<LocalAccess>*>(target.get())) {
            auto n = std::make_unique<AssignFloatTo<LocalAccess>>();
            n->acc = l->acc;
            n->value = std::move(value);
            return n;
        }
    }
    // Integer, Enum and Double targets whose source suits the forms above get here only if their
    // access is neither GlobalAccess nor LocalAccess. They store through the target node instead
    // of a copied access.
    if (target->isVariable()) {
        switch (t->kind) {
        case Kind::Integer:
        case Kind::Enum:
            if (vk != Kind::Bool && vk != Kind::Char) {
                auto n = std::make_unique<AssignInt32>();
                n->target = std::move(target);
                n->value = std::move(value);
                return n;
            }
            break;
        case Kind::Int64:
            if (vk != Kind::Bool && vk != Kind::Char) {
                auto n = std::make_unique<AssignInt64>();
                n->target = std::move(target);
                n->value = std::move(value);
                return n;
            }
            break;
        case Kind::Double:
            if (isNumeric(vk) || vk == Kind::Variant) {
                auto n = std::make_unique<AssignFloat>();
                n->target = std::move(target);
                n->value = std::move(value);
                return n;
            }
            break;
        case Kind::Bool:
            // A Bool variable takes this form from a Bool expression alone; a Variant source goes
            // to AssignGeneric.
            if (vk == Kind::Bool) {
                auto n = std::make_unique<AssignBool>();
                n->target = std::move(target);
                n->value = std::move(value);
                return n;
            }
            break;
        case Kind::String:
            if (isTextual(vk)) {
                auto n = std::make_unique<AssignStr>();
                n->target = std::move(target);
                n->value = std::move(value);
                return n;
            }
            break;
        default:
            break;
        }
    }
    // Takes what is left: places that are not plain variables, such as properties, and pairs of
    // types without a form of their own.
    auto n = std::make_unique<AssignGeneric>();
    n->target = std::move(target);
    n->value = std::move(value);
    return n;
}

// Answers from the syntax tree whether evaluating e could read the string of the variable target,
// given by its upper name. It leans towards true: a needless true merely turns off the direct
// append, while a wrong false would corrupt the text.
bool Compiler::mayReadString(ast::Expr* e, const QString& target) const
{
    switch (e->kind) {
    case ast::Expr::Name: {
        const QString& upper = static_cast<Name*>(e)->upper;
        if (upper == target)
            return true;
        const Symbol* t = findSymbol(target);
        // Shared means that another name may stand for the same storage, so comparing names is not
        // enough.
        const bool shared = !t || t->byRef;  // a var parameter, or a variable of the script
        const Symbol* s = findSymbol(upper);
        // A name outside the compiled scopes can be an alias only of a shared target.
        if (!s)
            return shared;
        // Two different names can meet in one string when either is a var parameter. With a plain
        // local s as the target, another plain local string t gives false, but a var parameter t
        // gives true.
        return s->kind == Symbol::Var && s->type->kind == Kind::String && (s->byRef || shared);
    }
    case ast::Expr::Member:
        return mayReadString(static_cast<Member*>(e)->object.get(), target);
    case ast::Expr::Index: {
        auto* i = static_cast<ast::Index*>(e);
        bool any = mayReadString(i->object.get(), target);
        for (auto& x : i->indexes)
            any = any || mayReadString(x.get(), target);
        return any;
    }
    case ast::Expr::Call: {
        auto* c = static_cast<ast::Call*>(e);
        // A routine's name only calls it.
        bool any = c->callee->kind != ast::Expr::Name && mayReadString(c->callee.get(), target);
        for (auto& x : c->args)
            any = any || mayReadString(x.get(), target);
        return any;
    }
    case ast::Expr::Unary:
        return mayReadString(static_cast<ast::Unary*>(e)->operand.get(), target);
    case ast::Expr::Binary:
        return mayReadString(static_cast<Binary*>(e)->left.get(), target)
            || mayReadString(static_cast<Binary*>(e)->right.get(), target);
    // Both bounds of a range count: in [a..b] either may read the target.
    case ast::Expr::SetCtor:
        for (auto& el : static_cast<ast::SetCtor*>(e)->elements)
            if (mayReadString(el.low.get(), target) || (el.high && mayReadString(el.high.get(), target)))
                return true;
        return false;
    default:
        return false;
    }
}

// Accepts a name, a call or a member, compiles it and then rejects results that do nothing as a
// statement, since the syntax alone does not tell a procedure's name from a variable's.
StmtP Compiler::callStmt(ast::CallStmt* c)
{
    ast::Expr* e = c->call.get();
    ExprP x;
    switch (e->kind) {
    case ast::Expr::Name: x = nameExpr(static_cast<Name*>(e), nullptr, false); break;
    case ast::Expr::Call: x = callExpr(static_cast<ast::Call*>(e)); break;
    case ast::Expr::Member: x = memberExpr(static_cast<Member*>(e), nullptr, true); break;
    default: fail(QStringLiteral("Ожидается оператор"), e->pos);
    }
    // A variable or property standing alone is no statement. LateMember is an LValue too but is
    // let through, as a member written without arguments may be a call.
    if (dynamic_cast<LValue*>(x.get()) && !dynamic_cast<LateMember*>(x.get()))
        fail(QStringLiteral("Ожидается оператор"), e->pos);
    if (dynamic_cast<ConstNode*>(x.get()))
        fail(QStringLiteral("Ожидается оператор"), e->pos);
    auto n = std::make_unique<ExprStmt>();
    n->e = std::move(x);
    return n;
}

// The variable must be a plain one because its storage has to stay put while the body runs script
// routines. The bounds are compiled before the loop count is raised; an absent or empty body is
// passed on as null.
StmtP Compiler::forStmt(ForStmt* f)
{
    LValueP var = lvalue(f->var.get());
    if (!var->isVariable())
        fail(QStringLiteral("Переменная цикла должна быть простой переменной"), f->var->pos);
    const Kind k = var->type->kind;
    if (!isOrdinal(k) && k != Kind::Variant)
        fail(QStringLiteral("Переменная цикла должна быть порядкового типа"), f->var->pos);
    ExprP from = ordinalOf(expr(f->from.get()));
    ExprP to = ordinalOf(expr(f->to.get()));
    ++m_loops;
    StmtP body = f->body ? stmt(f->body.get()) : nullptr;
    --m_loops;
    if (isIntegral(k)) {
        auto n = std::make_unique<ForInt>();
        n->var = std::move(var);
        n->from = std::move(from);
        n->to = std::move(to);
        n->down = f->down;
        // Int64 variables share the node with Integer ones; this flag makes the difference.
        n->wide = k == Kind::Int64;
        n->body = std::move(body);
        return n;
    }
    auto n = std::make_unique<ForOrdinal>();
    n->var = std::move(var);
    n->from = std::move(from);
    n->to = std::move(to);
    n->down = f->down;
    n->body = std::move(body);
    return n;
}

// Picks one of three nodes: ranges of integers for an ordinal selector with constant labels, a
// hash for a String selector with constant labels and no ranges, and otherwise CaseGeneric, which
// keeps the labels as expressions. A Variant selector therefore takes the general form even if its
// labels are constant.
StmtP Compiler::caseStmt(CaseStmt* cs)
{
    ExprP sel = expr(cs->selector.get());
    const Kind k = sel->type->kind;
    std::vector<StmtP> branches;
    std::vector<std::vector<std::pair<ExprP, ExprP>>> labels;
    for (auto& b : cs->branches) {
        std::vector<std::pair<ExprP, ExprP>> ls;
        for (auto& l : b.labels)
            ls.push_back({expr(l.low.get()), l.high ? expr(l.high.get()) : nullptr});
        labels.push_back(std::move(ls));
        // An empty branch is stored as null and not skipped: labels refer to branches by index, so
        // leaving one out would shift those after it.
        branches.push_back(b.body ? stmt(b.body.get()) : nullptr);
    }
    StmtP otherwise;
    // An else without statements still gives an empty block, while null means that there is no
    // else.
    if (cs->hasElse)
        otherwise = block(cs->otherwise);
    bool allConst = true;
    bool ranges = false;
    for (auto& ls : labels)
        for (auto& l : ls) {
            allConst = allConst && l.first->isConst() && (!l.second || l.second->isConst());
            ranges = ranges || l.second;
        }
    // A context just for evaluating constant labels during compilation. It has no frame, so a node
    // that reads a local variable must not be evaluated with it; the allConst test before both
    // uses sees to that.
    Ctx c;
    c.prog = &m_prog;
    c.slow = &m_prog.slow;
    auto ordinal = [&](Expr* e) -> qint64 {
        if (e->type->kind == Kind::Bool)
            return e->evalBool(c) ? 1 : 0;
        return e->evalInt(c);
    };
    if (allConst && (isOrdinal(k))) {
        auto n = std::make_unique<CaseOrdinal>();
        n->selector = ordinalOf(std::move(sel));
        // Converting a constant label to an integer can throw. The exception becomes a compile
        // error at the position of the case.
        try {
            for (size_t b = 0; b < labels.size(); ++b)
                for (auto& l : labels[b]) {
                    const qint64 lo = ordinal(l.first.get());
                    // A single label is a range of one value: 5 becomes {5, 5, b} and 1..3 becomes
                    // {1, 3, b}.
                    n->ranges.push_back({lo, l.second ? ordinal(l.second.get()) : lo, b});
                }
        } catch (const std::exception& ex) {
            fail(ExceptionMessage(ex), cs->pos);
        }
        n->branches = std::move(branches);
        n->otherwise = std::move(otherwise);
        return n;
    }
    if (allConst && !ranges && k == Kind::String) {
        auto n = std::make_unique<CaseString>();
        n->selector = std::move(sel);
        for (size_t b = 0; b < labels.size(); ++b)
            for (auto& l : labels[b]) {
                const QString key = l.first->evalStr(c);
                // The first of equal labels wins: if 'a' stands in branches 0 and 2, the hash
                // keeps 0.
                if (!n->labels.contains(key))
                    n->labels.insert(key, b);
            }
        n->branches = std::move(branches);
        n->otherwise = std::move(otherwise);
        return n;
    }
    auto n = std::make_unique<CaseGeneric>();
    n->selector = std::move(sel);
    for (size_t b = 0; b < labels.size(); ++b)
        for (auto& l : labels[b])
            n->labels.push_back({std::move(l.first), std::move(l.second), b});
    n->branches = std::move(branches);
    n->otherwise = std::move(otherwise);
    return n;
}

// Reserves storage that the text cannot name, as no symbol is added to a scope. Inside a routine
// it is a slot of the frame, so each call has its own; at program level it is a global cell. A
// non-null entry receives the same place, so that a with block can build nodes for it later.
LValueP Compiler::hiddenVar(const Type* t, WithEntry* entry)
{
    Symbol s;
    s.kind = Symbol::Var;
    s.type = t;
    s.level = m_scope->level;
    if (m_scope->routine && m_scope->level > 0)
        s.slot = m_scope->routine->addSlot(t);
    else
        s.global = m_prog.newGlobal(t);
    if (entry) {
        entry->type = t;
        entry->global = s.global;
        entry->slot = s.slot;
        entry->level = s.level;
    }
    return LValueP(static_cast<LValue*>(varNode(s).release()));
}

// A try has either a finally part or an except part. Handler classes are looked up now, so an
// unknown class name is a compile error, and handlers keep the order of the text.
StmtP Compiler::tryStmt(TryStmt* t)
{
    if (t->isFinally) {
        auto n = std::make_unique<TryFinally>();
        n->body = block(t->body);
        n->final = block(t->finallyBody);
        return n;
    }
    auto n = std::make_unique<TryExcept>();
    n->script = m_script;
    n->body = block(t->body);
    for (auto& h : t->handlers) {
        TryExcept::Handler x;
        x.cls = m_script->FindClass(h.className);
        if (!x.cls)
            fail(QStringLiteral("Неизвестный класс исключения: '%1'").arg(h.className), h.classPos);
        Scope* saved = m_scope;
        std::unique_ptr<Scope> inner;
        // A handler without a variable name gets neither a hidden variable nor a scope, and x.var
        // stays null.
        if (!h.var.isEmpty()) {
            x.var = hiddenVar(classType(x.cls), nullptr);
            inner = std::make_unique<Scope>();
            inner->parent = m_scope;
            // Level and routine are those of the surrounding scope: the handler runs in the same
            // frame, and code in it, Exit with a value included, must still see its routine.
            inner->level = m_scope->level;
            inner->routine = m_scope->routine;
            Symbol s;
            s.kind = Symbol::Var;
            s.type = x.var->type;
            // The named symbol has to point to the very cell that x.var stores the exception in,
            // so the place is copied from the node and no second one is reserved.
            s.level = m_scope->level;
            // The hidden variable's place: ask the node it was built from.
            if (auto* g = dynamic_cast<VarNode<GlobalAccess>*>(x.var.get()))
                s.global = g->acc.p;
            else if (auto* l = dynamic_cast<VarNode<LocalAccess>*>(x.var.get()))
                s.slot = l->acc.idx;
            inner->symbols.insert(h.var.toUpper(), s);
            // The raw pointer is taken before the move empties inner. The program keeps the scope
            // from then on, so it outlives the compilation of this handler.
            m_scope = inner.get();
            m_prog.scopes.push_back(std::move(inner));
        }
        if (h.body)
            x.body = stmt(h.body.get());
        // Ends the visibility of the exception variable, so the next handler and the else part do
        // not see it.
        m_scope = saved;
        n->handlers.push_back(std::move(x));
    }
    // An except part with neither handlers nor statements still counts as catching: try ... except
    // end gets an empty otherwise block. With handlers and no further statements the flag is left
    // unset.
    if (!t->exceptBody.empty() || !t->hasHandlers) {
        n->hasOtherwise = true;
        n->otherwise = block(t->exceptBody);
    }
    return n;
}

// Stores the objects in hidden variables, so the body reads the saved object and does not evaluate
// the expression again at each member.
StmtP Compiler::withStmt(WithStmt* w)
{
    auto n = std::make_unique<WithNode>();
    const size_t depth = m_withs.size();
    for (auto& o : w->objects) {
        ExprP e = expr(o.get());
        if (e->type->kind != Kind::Object)
            fail(QStringLiteral("Ожидается объект"), o->pos);
        WithEntry entry{};
        entry.cls = e->type->cls ? e->type->cls : m_script->FindClass(QStringLiteral("TObject"));
        LValueP tmp = hiddenVar(e->type, &entry);
        n->temps.push_back({std::move(tmp), std::move(e)});
        // Pushed after its own expression is compiled and before the next one: in with A, B do, B
        // may be a member of A, but A is not looked up in itself.
        m_withs.push_back(entry);
    }
    if (w->body)
        n->body = stmt(w->body.get());
    // Removes the entries added here and keeps those of enclosing with statements.
    m_withs.resize(depth);
    return n;
}

// Exit with a value is an assignment to the function's result followed by leaving. Without a value
// both result and value stay null.
StmtP Compiler::exitStmt(ExitStmt* e)
{
    auto n = std::make_unique<ExitNode>();
    if (e->value) {
        Routine* r = m_scope->routine;
        if (!r || !r->result)
            fail(QStringLiteral("Exit со значением допустим только в функции"), e->pos);
        Symbol s;
        s.kind = Symbol::Var;
        s.type = r->result;
        // In a function slot 0 is the result and the parameters start at 1, as in
        // Routine::paramSlot(). The level is the routine's own, so the node addresses the running
        // frame and not an enclosing one.
        s.slot = 0;
        s.level = r->level;
        n->result = LValueP(static_cast<LValue*>(varNode(s).release()));
        n->value = expr(e->value.get());
    }
    return n;
}

} // namespace fs::pascal
