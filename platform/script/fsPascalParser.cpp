#include "platform/script/fsPascalParser.h"

namespace fs::pascal {

using namespace ast;

namespace {

template <class T> std::unique_ptr<T> make(const Pos& p)
{
    auto n = std::make_unique<T>();
    n->pos = p;
    return n;
}

} // namespace

void Parser::fail(const QString& message) const { throw ParseError{message, pos()}; }

void Parser::failExpected(const QString& what) const
{
    fail(QStringLiteral("Ожидается %1").arg(what));
}

Parser::Nest::Nest(Parser& p) : m_parser(p)
{
    if (++m_parser.m_depth > MaxNesting) {
        --m_parser.m_depth;
        m_parser.failNesting();
    }
}

void Parser::failNesting() const
{
    fail(QStringLiteral("Слишком глубокая вложенность (более %1 уровней)").arg(MaxNesting));
}

void Parser::holds(Expr& e, const Expr* child)
{
    if (!child || child->height < e.height)
        return;
    e.height = child->height + 1;
    if (m_depth + e.height > MaxNesting)
        failNesting();
}

void Parser::expect(Tok k)
{
    if (!accept(k))
        failExpected(tokenText(k));
}

QString Parser::identifier()
{
    if (!is(Tok::Ident))
        fail(QStringLiteral("Ожидается идентификатор"));
    QString name = cur().text;
    next();
    return name;
}

std::unique_ptr<Program> Parser::parseProgram()
{
    auto prog = make<Program>(pos());
    if (accept(Tok::KwProgram) || accept(Tok::KwUnit)) {
        identifier();
        expect(Tok::Semicolon);
    }
    parseDecls(prog->decls, true, &prog->uses);
    if (is(Tok::KwBegin)) {
        prog->body = parseCompound();
        if (!accept(Tok::Dot) && !is(Tok::End))
            failExpected(tokenText(Tok::Dot));
        return prog;  // text after "end." is ignored
    }
    if (accept(Tok::KwInitialization)) {
        auto body = make<Compound>(pos());
        parseStatementList(body->body, {Tok::KwEnd});
        body->endPos = pos();
        expect(Tok::KwEnd);
        accept(Tok::Dot);
        prog->body = std::move(body);
        return prog;
    }
    if (accept(Tok::KwEnd)) {
        accept(Tok::Dot);
        return prog;
    }
    if (!is(Tok::End))
        fail(QStringLiteral("Ожидается 'begin'"));
    return prog;
}

ExprPtr Parser::parseExpressionOnly()
{
    ExprPtr e = parseExpr();
    if (!is(Tok::End))
        fail(QStringLiteral("Лишний текст после выражения"));
    return e;
}

void Parser::parseUses(std::vector<UsesItem>& uses)
{
    do {
        UsesItem item;
        item.pos = pos();
        if (is(Tok::String)) {
            item.name = cur().text;
            next();
        } else {
            item.name = identifier();
            while (accept(Tok::Dot))
                item.name += u'.' + identifier();
            if (accept(Tok::KwIn)) {
                if (!is(Tok::String))
                    failExpected(tokenText(Tok::String));
                item.name = cur().text;
                next();
            } else {
                item.name += QStringLiteral(".pas");
            }
        }
        uses.push_back(item);
    } while (accept(Tok::Comma));
    expect(Tok::Semicolon);
}

void Parser::parseDecls(Decls& decls, bool topLevel, std::vector<UsesItem>* uses)
{
    for (;;) {
        if (is(Tok::KwUses) && uses) {
            next();
            parseUses(*uses);
        } else if (is(Tok::KwVar)) {
            next();
            parseVarSection(decls);
        } else if (is(Tok::KwConst)) {
            next();
            parseConstSection(decls);
        } else if (is(Tok::KwType)) {
            next();
            parseTypeSection(decls);
        } else if (is(Tok::KwProcedure) || is(Tok::KwFunction)) {
            decls.order.push_back({'r', decls.routines.size()});
            decls.routines.push_back(parseRoutine());
        } else if (topLevel && (is(Tok::KwInterface) || is(Tok::KwImplementation))) {
            next();
        } else {
            return;
        }
    }
}

void Parser::parseVarSection(Decls& decls)
{
    while (is(Tok::Ident)) {
        auto v = make<VarDecl>(pos());
        do {
            v->namePos.push_back(pos());
            v->names << identifier();
        } while (accept(Tok::Comma));
        if (accept(Tok::Colon))
            v->type = parseType();
        if (accept(Tok::Eq))
            v->init = parseExpr();
        expect(Tok::Semicolon);
        decls.order.push_back({'v', decls.vars.size()});
        decls.vars.push_back(std::move(v));
    }
}

void Parser::parseConstSection(Decls& decls)
{
    while (is(Tok::Ident)) {
        auto c = make<ConstDecl>(pos());
        c->name = identifier();
        if (accept(Tok::Colon))
            c->type = parseType();
        expect(Tok::Eq);
        c->value = parseExpr();
        expect(Tok::Semicolon);
        decls.order.push_back({'c', decls.consts.size()});
        decls.consts.push_back(std::move(c));
    }
}

void Parser::parseTypeSection(Decls& decls)
{
    while (is(Tok::Ident)) {
        auto t = make<TypeDecl>(pos());
        t->name = identifier();
        expect(Tok::Eq);
        t->type = parseType();
        expect(Tok::Semicolon);
        decls.order.push_back({'t', decls.types.size()});
        decls.types.push_back(std::move(t));
    }
}

std::unique_ptr<TypeSpec> Parser::parseType()
{
    const Nest nest(*this);
    auto t = make<TypeSpec>(pos());
    if (accept(Tok::KwArray)) {
        t->kind = TypeSpec::Array;
        if (accept(Tok::LBracket)) {
            do {
                TypeSpec::Range r;
                r.low = parseSimple();
                expect(Tok::DotDot);
                r.high = parseSimple();
                t->dims.push_back(std::move(r));
            } while (accept(Tok::Comma));
            expect(Tok::RBracket);
        }
        expect(Tok::KwOf);
        if (accept(Tok::KwConst)) {
            t->elem = make<TypeSpec>(pos());
            t->elem->name = QStringLiteral("Variant");
        } else {
            t->elem = parseType();
        }
        return t;
    }
    if (accept(Tok::KwSet)) {
        t->kind = TypeSpec::Set;
        expect(Tok::KwOf);
        t->elem = parseType();
        return t;
    }
    if (accept(Tok::LParen)) {
        t->kind = TypeSpec::Enum;
        do {
            t->enumNames << identifier();
        } while (accept(Tok::Comma));
        expect(Tok::RParen);
        return t;
    }
    if (is(Tok::Ident) && peekTok().kind != Tok::DotDot) {
        t->name = identifier();
        // "string[20]": the length is ignored.
        if (t->name.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0 && accept(Tok::LBracket)) {
            parseExpr();
            expect(Tok::RBracket);
        }
        return t;
    }
    if (is(Tok::Int) || is(Tok::Minus) || is(Tok::Ident) || is(Tok::String)) {
        // A subrange such as 1..10 or 'a'..'z'.
        ExprPtr low = parseSimple();
        expect(Tok::DotDot);
        parseSimple();
        t->name = low->kind == Expr::StrLit ? QStringLiteral("Char") : QStringLiteral("Integer");
        return t;
    }
    fail(QStringLiteral("Ожидается тип"));
}

std::unique_ptr<Routine> Parser::parseRoutine()
{
    const Nest nest(*this);
    auto r = make<Routine>(pos());
    r->isFunction = is(Tok::KwFunction);
    next();
    r->pos = pos();
    r->name = identifier();
    r->upper = r->name.toUpper();
    if (accept(Tok::LParen)) {
        if (!is(Tok::RParen)) {
            do {
                Param::Mode mode = Param::Value;
                if (accept(Tok::KwVar)) mode = Param::Var;
                else if (accept(Tok::KwConst)) mode = Param::Const;
                else if (accept(Tok::KwOut)) mode = Param::Out;
                std::vector<std::pair<QString, Pos>> names;
                do {
                    const Pos p = pos();
                    names.push_back({identifier(), p});
                } while (accept(Tok::Comma));
                std::unique_ptr<TypeSpec> type;
                if (accept(Tok::Colon))
                    type = parseType();
                ExprPtr def;
                if (accept(Tok::Eq))
                    def = parseExpr();
                for (size_t k = 0; k < names.size(); ++k) {
                    Param p;
                    p.name = names[k].first;
                    p.pos = names[k].second;
                    p.mode = mode;
                    if (type) {
                        // Each name of a group gets its own copy of the type.
                        if (k + 1 == names.size()) {
                            p.type = std::move(type);
                        } else {
                            p.type = std::make_unique<TypeSpec>();
                            p.type->pos = type->pos;
                            p.type->kind = type->kind;
                            p.type->name = type->name;
                            if (type->kind != TypeSpec::Named)
                                fail(QStringLiteral("Используйте имя типа для нескольких параметров"));
                        }
                    }
                    if (def && k + 1 == names.size())
                        p.def = std::move(def);
                    r->params.push_back(std::move(p));
                }
            } while (accept(Tok::Semicolon));
        }
        expect(Tok::RParen);
    }
    if (r->isFunction) {
        if (accept(Tok::Colon))
            r->result = parseType();
    }
    expect(Tok::Semicolon);
    for (;;) {
        if (isWord("FORWARD")) {
            next();
            expect(Tok::Semicolon);
            r->forward = true;
            return r;
        }
        if (isWord("OVERLOAD") || isWord("STDCALL") || isWord("REGISTER") || isWord("CDECL")) {
            next();
            expect(Tok::Semicolon);
            continue;
        }
        break;
    }
    parseDecls(r->decls, false, nullptr);
    if (!is(Tok::KwBegin))
        fail(QStringLiteral("Ожидается 'begin'"));
    r->body = parseCompound();
    expect(Tok::Semicolon);
    return r;
}

std::unique_ptr<Compound> Parser::parseCompound()
{
    auto c = make<Compound>(pos());
    expect(Tok::KwBegin);
    parseStatementList(c->body, {Tok::KwEnd});
    c->endPos = pos();
    expect(Tok::KwEnd);
    return c;
}

void Parser::parseStatementList(std::vector<StmtPtr>& out, std::initializer_list<Tok> terminators)
{
    auto atTerminator = [&] {
        for (Tok t : terminators)
            if (is(t))
                return true;
        return false;
    };
    for (;;) {
        if (atTerminator())
            return;
        if (is(Tok::End))
            failExpected(tokenText(*terminators.begin()));
        StmtPtr s = parseStatement();
        if (s->kind != Stmt::Empty)
            out.push_back(std::move(s));
        if (accept(Tok::Semicolon))
            continue;
        if (atTerminator())
            return;
        failExpected(tokenText(Tok::Semicolon));
    }
}

StmtPtr Parser::parseStatement()
{
    const Nest nest(*this);
    const Pos p = pos();
    switch (cur().kind) {
    case Tok::KwBegin: return parseCompound();
    case Tok::KwIf: return parseIf();
    case Tok::KwCase: return parseCase();
    case Tok::KwFor: return parseFor();
    case Tok::KwWhile: return parseWhile();
    case Tok::KwRepeat: return parseRepeat();
    case Tok::KwTry: return parseTry();
    case Tok::KwWith: return parseWith();
    case Tok::KwRaise: {
        next();
        auto r = make<RaiseStmt>(p);
        if (!is(Tok::Semicolon) && !is(Tok::KwEnd) && !is(Tok::KwElse) && !is(Tok::KwUntil)
            && !is(Tok::KwExcept) && !is(Tok::KwFinally))
            r->value = parseExpr();
        return r;
    }
    case Tok::Semicolon:
    case Tok::KwEnd:
    case Tok::KwElse:
    case Tok::KwUntil:
    case Tok::KwExcept:
    case Tok::KwFinally:
        return make<EmptyStmt>(p);
    case Tok::Ident: {
        const Tok after = peekTok().kind;
        if (after != Tok::Assign && after != Tok::Dot && after != Tok::LBracket) {
            if (cur().upper == u"BREAK" && after != Tok::LParen) {
                next();
                return make<BreakStmt>(p);
            }
            if (cur().upper == u"CONTINUE" && after != Tok::LParen) {
                next();
                return make<ContinueStmt>(p);
            }
            if (cur().upper == u"EXIT") {
                next();
                auto e = make<ExitStmt>(p);
                if (accept(Tok::LParen)) {
                    if (!is(Tok::RParen))
                        e->value = parseExpr();
                    expect(Tok::RParen);
                }
                return e;
            }
        }
        break;
    }
    case Tok::LParen:
        break;
    default:
        fail(QStringLiteral("Ожидается оператор"));
    }
    ExprPtr target = parseDesignator();
    if (accept(Tok::Assign)) {
        auto a = make<AssignStmt>(p);
        a->target = std::move(target);
        a->value = parseExpr();
        return a;
    }
    if (is(Tok::Eq))
        failExpected(tokenText(Tok::Assign));
    auto c = make<CallStmt>(p);
    c->call = std::move(target);
    return c;
}

StmtPtr Parser::parseIf()
{
    auto s = make<IfStmt>(pos());
    next();
    s->cond = parseExpr();
    expect(Tok::KwThen);
    s->then = parseStatement();
    if (accept(Tok::KwElse))
        s->otherwise = parseStatement();
    return s;
}

StmtPtr Parser::parseCase()
{
    auto s = make<CaseStmt>(pos());
    next();
    s->selector = parseExpr();
    expect(Tok::KwOf);
    while (!is(Tok::KwEnd) && !is(Tok::KwElse) && !isWord("OTHERWISE")) {
        CaseStmt::Branch b;
        do {
            CaseStmt::Label l;
            l.low = parseExpr();
            if (accept(Tok::DotDot))
                l.high = parseExpr();
            b.labels.push_back(std::move(l));
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        b.body = parseStatement();
        s->branches.push_back(std::move(b));
        if (!accept(Tok::Semicolon))
            break;
    }
    if (accept(Tok::KwElse) || (isWord("OTHERWISE") && (next(), true))) {
        s->hasElse = true;
        parseStatementList(s->otherwise, {Tok::KwEnd});
    }
    expect(Tok::KwEnd);
    return s;
}

StmtPtr Parser::parseFor()
{
    auto s = make<ForStmt>(pos());
    next();
    const Pos varPos = pos();
    auto name = make<Name>(varPos);
    name->name = identifier();
    name->upper = name->name.toUpper();
    s->var = std::move(name);
    expect(Tok::Assign);
    s->from = parseExpr();
    if (accept(Tok::KwDownto))
        s->down = true;
    else
        expect(Tok::KwTo);
    s->to = parseExpr();
    expect(Tok::KwDo);
    s->body = parseStatement();
    return s;
}

StmtPtr Parser::parseWhile()
{
    auto s = make<WhileStmt>(pos());
    next();
    s->cond = parseExpr();
    expect(Tok::KwDo);
    s->body = parseStatement();
    return s;
}

StmtPtr Parser::parseRepeat()
{
    auto s = make<RepeatStmt>(pos());
    next();
    parseStatementList(s->body, {Tok::KwUntil});
    expect(Tok::KwUntil);
    s->cond = parseExpr();
    return s;
}

StmtPtr Parser::parseTry()
{
    auto s = make<TryStmt>(pos());
    next();
    parseStatementList(s->body, {Tok::KwExcept, Tok::KwFinally});
    if (accept(Tok::KwFinally)) {
        s->isFinally = true;
        parseStatementList(s->finallyBody, {Tok::KwEnd});
        expect(Tok::KwEnd);
        return s;
    }
    expect(Tok::KwExcept);
    if (isWord("ON")) {
        s->hasHandlers = true;
        while (isWord("ON")) {
            next();
            TryStmt::Handler h;
            if (peekTok().kind == Tok::Colon) {
                h.var = identifier();
                next();
            }
            h.classPos = pos();
            h.className = identifier();
            expect(Tok::KwDo);
            h.body = parseStatement();
            s->handlers.push_back(std::move(h));
            if (!accept(Tok::Semicolon))
                break;
        }
        if (accept(Tok::KwElse))
            parseStatementList(s->exceptBody, {Tok::KwEnd});
    } else {
        parseStatementList(s->exceptBody, {Tok::KwEnd});
    }
    expect(Tok::KwEnd);
    return s;
}

StmtPtr Parser::parseWith()
{
    auto s = make<WithStmt>(pos());
    next();
    do {
        s->objects.push_back(parseExpr());
    } while (accept(Tok::Comma));
    expect(Tok::KwDo);
    s->body = parseStatement();
    return s;
}

ExprPtr Parser::parseExpr()
{
    const Nest nest(*this);
    ExprPtr left = parseSimple();
    for (;;) {
        const Tok k = cur().kind;
        if (k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Gt || k == Tok::Le || k == Tok::Ge
            || k == Tok::KwIn || k == Tok::KwIs) {
            auto b = make<Binary>(pos());
            b->op = k;
            next();
            b->left = std::move(left);
            b->right = parseSimple();
            holds(*b, b->left.get());
            holds(*b, b->right.get());
            left = std::move(b);
            continue;
        }
        return left;
    }
}

ExprPtr Parser::parseSimple()
{
    ExprPtr left;
    if (is(Tok::Minus) || is(Tok::Plus)) {
        auto u = make<Unary>(pos());
        u->op = cur().kind;
        next();
        u->operand = parseTerm();
        holds(*u, u->operand.get());
        left = std::move(u);
    } else {
        left = parseTerm();
    }
    for (;;) {
        const Tok k = cur().kind;
        if (k == Tok::Plus || k == Tok::Minus || k == Tok::KwOr || k == Tok::KwXor) {
            auto b = make<Binary>(pos());
            b->op = k;
            next();
            b->left = std::move(left);
            b->right = parseTerm();
            holds(*b, b->left.get());
            holds(*b, b->right.get());
            left = std::move(b);
            continue;
        }
        return left;
    }
}

ExprPtr Parser::parseTerm()
{
    ExprPtr left = parseFactor();
    for (;;) {
        const Tok k = cur().kind;
        if (k == Tok::Star || k == Tok::Slash || k == Tok::KwDiv || k == Tok::KwMod || k == Tok::KwAnd
            || k == Tok::KwShl || k == Tok::KwShr || k == Tok::KwAs) {
            auto b = make<Binary>(pos());
            b->op = k;
            next();
            b->left = std::move(left);
            b->right = parseFactor();
            holds(*b, b->left.get());
            holds(*b, b->right.get());
            left = std::move(b);
            continue;
        }
        return left;
    }
}

ExprPtr Parser::parseFactor()
{
    const Pos p = pos();
    switch (cur().kind) {
    case Tok::Int: {
        auto e = make<IntLit>(p);
        e->value = cur().intValue;
        next();
        return e;
    }
    case Tok::Float: {
        auto e = make<FloatLit>(p);
        e->value = cur().floatValue;
        next();
        return e;
    }
    case Tok::String: {
        auto e = make<StrLit>(p);
        e->value = cur().text;
        next();
        return e;
    }
    case Tok::KwNil:
        next();
        return make<NilLit>(p);
    case Tok::KwNot:
    case Tok::Minus:
    case Tok::Plus: {
        const Nest nest(*this);
        auto u = make<Unary>(p);
        u->op = cur().kind;
        next();
        u->operand = parseFactor();
        holds(*u, u->operand.get());
        return u;
    }
    case Tok::At: {
        auto a = make<AddrOf>(p);
        next();
        a->operand = parseDesignator();
        holds(*a, a->operand.get());
        return a;
    }
    case Tok::LBracket:
        return parseSetCtor();
    case Tok::Ident:
    case Tok::LParen:
        return parseDesignator();
    default:
        fail(QStringLiteral("Ожидается выражение"));
    }
}

ExprPtr Parser::parseSetCtor()
{
    auto s = make<SetCtor>(pos());
    expect(Tok::LBracket);
    if (!is(Tok::RBracket)) {
        do {
            SetCtor::Element el;
            el.low = parseExpr();
            if (accept(Tok::DotDot))
                el.high = parseExpr();
            holds(*s, el.low.get());
            holds(*s, el.high.get());
            s->elements.push_back(std::move(el));
        } while (accept(Tok::Comma));
    }
    expect(Tok::RBracket);
    return s;
}

std::vector<ExprPtr> Parser::parseArgs(Tok closing)
{
    std::vector<ExprPtr> args;
    if (!is(closing)) {
        do {
            args.push_back(parseExpr());
        } while (accept(Tok::Comma));
    }
    expect(closing);
    return args;
}

ExprPtr Parser::parseDesignator()
{
    ExprPtr e;
    const Pos p = pos();
    if (accept(Tok::LParen)) {
        e = parseExpr();
        expect(Tok::RParen);
    } else {
        auto n = make<Name>(p);
        n->name = identifier();
        n->upper = n->name.toUpper();
        e = std::move(n);
    }
    for (;;) {
        const Pos q = pos();
        if (accept(Tok::Dot)) {
            auto m = make<Member>(q);
            m->object = std::move(e);
            if (!is(Tok::Ident) && cur().kind >= Tok::KwAnd) {
                // Keywords may name members ("Obj.Type").
                m->name = cur().text;
                next();
            } else {
                m->name = identifier();
            }
            m->upper = m->name.toUpper();
            holds(*m, m->object.get());
            e = std::move(m);
        } else if (is(Tok::LBracket)) {
            next();
            auto i = make<Index>(q);
            i->object = std::move(e);
            i->indexes = parseArgs(Tok::RBracket);
            holds(*i, i->object.get());
            for (const ExprPtr& x : i->indexes)
                holds(*i, x.get());
            e = std::move(i);
        } else if (is(Tok::LParen)) {
            next();
            auto c = make<Call>(q);
            c->callee = std::move(e);
            c->args = parseArgs(Tok::RParen);
            holds(*c, c->callee.get());
            for (const ExprPtr& x : c->args)
                holds(*c, x.get());
            e = std::move(c);
        } else if (accept(Tok::Caret)) {
            continue;
        } else {
            return e;
        }
    }
}

} // namespace fs::pascal
