#include "platform/script/fsPascalEngine.h"

#include "core/kmStringUtilsCodePage.h"
#include "platform/script/fsPascalCompiler.h"
#include "platform/script/fsPascalParser.h"
#include "platform/script/fsScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

using namespace fs;
using namespace fs::pascal;

namespace {

QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    return Utf8OrAnsiToString(bytes);
}

struct CurrentGuard
{
    Program* p;
    Ctx* saved;
    TfsScript* script;
    CurrentGuard(Program* prog, Ctx* c) : p(prog), saved(prog->current), script(prog->script)
    {
        p->current = c;
        script->RunningChanged(1);
    }
    ~CurrentGuard()
    {
        p->current = saved;
        script->RunningChanged(-1);
    }
};

// A fresh context for a run started from outside; nested in a run that is going on.
Ctx outsideContext(Program* p)
{
    Ctx c;
    c.prog = p;
    c.slow = &p->slow;
    if (p->current) {
        c.depth = p->current->depth;
    } else {
        p->terminated.store(false);
        p->errorRecorded = false;
        p->errorStmt = nullptr;
    }
    p->updateSlowFlag();
    return c;
}

} // namespace

namespace fs::pascal {

Value callFromOutside(Program* prog, Routine* r, std::vector<Value>& args)
{
    Ctx c = outsideContext(prog);
    const bool nested = prog->current != nullptr;
    CurrentGuard guard(prog, &c);
    try {
        return invokeRoutine(c, r, args);
    } catch (const fs::Terminated&) {
        if (nested)
            throw;
        return Value();
    } catch (...) {
        prog->recordError(c);
        throw;
    }
}

} // namespace fs::pascal

TfsPascalEngine::TfsPascalEngine(TfsScript* script) : TfsCustomEngine(script) {}

TfsPascalEngine::~TfsPascalEngine() = default;

QString TfsPascalEngine::unitText(const QString& name)
{
    QString text;
    if (m_script->OnGetUnit && m_script->OnGetUnit(m_script, name, text))
        return text;
    QStringList dirs = m_script->IncludePath;
    dirs << QString();
    for (const QString& dir : dirs) {
        const QString path = dir.isEmpty() ? name : QDir(dir).filePath(name);
        if (QFileInfo(path).isFile()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                return decodeText(f.readAll());
        }
    }
    throw Exception(QStringLiteral("Модуль %1 не найден").arg(name));
}

void TfsPascalEngine::Compile(const QString& source)
{
    m_prog = std::make_unique<Program>(m_script);
    Program& p = *m_prog;
    p.unitNames.push_back(QString());
    QSet<QString> defines;
    for (const QString& m : m_script->Macros)
        defines.insert(m.trimmed().toUpper());
    auto includes = [this](const QString& name) { return unitText(name); };
    auto unitName = [&p](int unit) {
        return size_t(unit) < p.unitNames.size() ? p.unitNames[size_t(unit)] : QString();
    };
    try {
        std::vector<ParsedUnit> units;
        QSet<QString> loaded;
        Lexer lexer(source, 0, defines, m_script->ExtendedCharset, includes, &p.unitNames);
        Parser parser(lexer.tokenize());
        ParsedUnit main;
        main.program = parser.parseProgram();
        main.unit = 0;
        // The used units, each before the units that use it and the main text last; walked with a
        // stack of our own, so that a long chain of units does not take the machine stack.
        struct Using
        {
            ParsedUnit unit;
            size_t next = 0;  // its uses item to load next
        };
        std::vector<Using> open;
        open.push_back({std::move(main), 0});
        while (!open.empty()) {
            Using& top = open.back();
            if (top.next == top.unit.program->uses.size()) {
                units.push_back(std::move(top.unit));
                open.pop_back();
                continue;
            }
            const ast::UsesItem u = top.unit.program->uses[top.next++];
            const QString key = u.name.toUpper();
            if (loaded.contains(key))
                continue;
            loaded.insert(key);
            QString text;
            try {
                text = unitText(u.name);
            } catch (const std::exception& e) {
                throw CompileFailure{ExceptionMessage(e), u.pos};
            }
            const int index = int(p.unitNames.size());
            p.unitNames.push_back(u.name);
            Lexer unitLexer(text, index, defines, m_script->ExtendedCharset, includes, &p.unitNames);
            Parser unitParser(unitLexer.tokenize());
            ParsedUnit pu;
            pu.program = unitParser.parseProgram();
            pu.unit = index;
            open.push_back({std::move(pu), 0});
        }
        Compiler compiler(p, m_script);
        compiler.compileProgram(units);
    } catch (const LexError& e) {
        throw CompileError{e.message, e.line, e.col, unitName(e.unit)};
    } catch (const ParseError& e) {
        throw CompileError{e.message, e.pos.line, e.pos.col, unitName(e.pos.unit)};
    } catch (const CompileFailure& e) {
        throw CompileError{e.message, e.pos.line, e.pos.col, unitName(e.pos.unit)};
    }
    // Initial values of variables are set once, when the text is compiled.
    if (!p.initStatements.empty()) {
        Ctx c = outsideContext(&p);
        CurrentGuard guard(&p, &c);
        for (const StmtP& s : p.initStatements) {
            try {
                runStmt(s.get(), c);
            } catch (const std::exception& e) {
                throw CompileError{ExceptionMessage(e), s->line, s->col, unitName(s->unit)};
            }
        }
    }
}

void TfsPascalEngine::Execute()
{
    if (!m_prog)
        return;
    Program* p = m_prog.get();
    const bool nested = p->current != nullptr;
    Ctx c = outsideContext(p);
    CurrentGuard guard(p, &c);
    try {
        for (const StmtP& b : p->unitBodies)
            b->exec(c);
        if (p->mainBody)
            p->mainBody->exec(c);
    } catch (const fs::Terminated&) {
        if (nested)
            throw;
    } catch (...) {
        p->recordError(c);
        throw;
    }
}

QVariant TfsPascalEngine::Evaluate(const QString& expression)
{
    if (!m_prog)
        Compile(QString());
    Program* p = m_prog.get();
    ExprP node;
    try {
        std::vector<QString> names{QString()};
        Lexer lexer(expression, 0, {}, m_script->ExtendedCharset, [](const QString& name) -> QString {
            throw Exception(QStringLiteral("Модуль %1 не найден").arg(name));
        }, &names);
        Parser parser(lexer.tokenize());
        std::unique_ptr<ast::Expr> tree = parser.parseExpressionOnly();
        Scope* scope = p->globalScope;
        if (p->current && p->current->routine && p->current->routine->scope)
            scope = p->current->routine->scope;
        Compiler compiler(*p, m_script);
        node = compiler.compileStandalone(tree.get(), scope);
    } catch (const LexError& e) {
        throw CompileError{e.message, e.line, e.col, QString()};
    } catch (const ParseError& e) {
        throw CompileError{e.message, e.pos.line, e.pos.col, QString()};
    } catch (const CompileFailure& e) {
        throw CompileError{e.message, e.pos.line, e.pos.col, QString()};
    }
    const bool nested = p->current != nullptr;
    Ctx c = outsideContext(p);
    if (nested) {
        c.frame = p->current->frame;
        c.routine = p->current->routine;
        c.stmt = p->current->stmt;
    }
    CurrentGuard guard(p, &c);
    try {
        return fsValueToVariant(node->eval(c));
    } catch (const fs::Terminated&) {
        if (nested)
            throw;
        return QVariant();
    } catch (...) {
        p->recordError(c);
        throw;
    }
}

QVariant TfsPascalEngine::CallFunction(const QString& name, QVariantList& params)
{
    if (!m_prog)
        throw Exception(QStringLiteral("Скрипт не откомпилирован"));
    Routine* r = m_prog->routines.value(name.toUpper());
    if (!r)
        throw Exception(QStringLiteral("Не найдена процедура или функция %1").arg(name));
    std::vector<Value> args;
    args.reserve(size_t(params.size()) + r->params.size());
    for (const QVariant& v : params)
        args.push_back(fsVariantToValue(v));
    Value result = callFromOutside(m_prog.get(), r, args);
    for (qsizetype k = 0; k < params.size() && size_t(k) < r->params.size(); ++k)
        if (r->params[size_t(k)].byRef)
            params[k] = fsValueToVariant(args[size_t(k)]);
    return fsValueToVariant(result);
}

bool TfsPascalEngine::FindLocal(const QString& name) const
{
    if (!m_prog)
        return false;
    const QString upper = name.toUpper();
    return m_prog->routines.contains(upper) || m_prog->globalVars.contains(upper);
}

bool TfsPascalEngine::GetVariable(const QString& name, QVariant& value) const
{
    if (!m_prog)
        return false;
    const QString upper = name.toUpper();
    auto it = m_prog->globalVars.constFind(upper);
    if (it == m_prog->globalVars.constEnd()) {
        it = m_prog->boundVars.constFind(upper);
        if (it == m_prog->boundVars.constEnd())
            return false;
    }
    value = fsValueToVariant(*it->value);
    return true;
}

bool TfsPascalEngine::SetVariable(const QString& name, const QVariant& value)
{
    if (!m_prog)
        return false;
    const QString upper = name.toUpper();
    auto it = m_prog->globalVars.find(upper);
    if (it == m_prog->globalVars.end()) {
        it = m_prog->boundVars.find(upper);
        if (it == m_prog->boundVars.end())
            return false;
    }
    *it->value = variantToTyped(value, it->type, m_script);
    return true;
}

void TfsPascalEngine::StoreVariables()
{
    if (!m_prog)
        return;
    for (auto it = m_prog->boundVars.cbegin(); it != m_prog->boundVars.cend(); ++it) {
        TfsCustomItem* item = m_script->Find(it.key());
        if (item && item->Kind == TfsItemKind::Variable)
            static_cast<TfsVariableItem*>(item)->Value = fsValueToVariant(*it->value);
    }
}

void TfsPascalEngine::Terminate()
{
    if (!m_prog)
        return;
    m_prog->terminated.store(true);
    m_prog->slow.store(true);
}

QList<int> TfsPascalEngine::ExecutableLines(const QString& unit) const
{
    QList<int> lines;
    if (!m_prog)
        return lines;
    for (size_t k = 0; k < m_prog->unitNames.size(); ++k) {
        if (m_prog->unitNames[k].compare(unit, Qt::CaseInsensitive) != 0)
            continue;
        for (int line : m_prog->executableLines.value(int(k)))
            lines << line;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

fs::SourcePos TfsPascalEngine::LastPosition() const
{
    fs::SourcePos pos;
    if (!m_prog || !m_prog->errorStmt)
        return pos;
    const Stmt* s = m_prog->errorStmt;
    pos.line = s->line;
    pos.col = s->col;
    pos.unit = size_t(s->unit) < m_prog->unitNames.size() ? m_prog->unitNames[size_t(s->unit)] : QString();
    return pos;
}
