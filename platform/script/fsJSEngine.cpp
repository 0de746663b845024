#include "platform/script/fsJSEngine.h"

#include "platform/script/fsJSBridge.h"
#include "platform/script/fsJSLines.h"
#include "platform/script/fsScript.h"

#include "core/Exception.h"

#include <QJSEngine>
#include <atomic>

namespace {

const QString ScriptFile = QStringLiteral("script");

// Line and column of the innermost frame of the script's own text in an exception's stack trace
// ("function:line:col:file" per frame).
// False when the trace names no place in the text (1:1 then).
bool positionOf(const QStringList& trace, int& line, int& col)
{
    line = 1;
    col = 1;
    for (const QString& frame : trace) {
        const QStringList parts = frame.split(u':');
        if (parts.size() >= 4 && !parts.mid(3).join(u':').endsWith(ScriptFile))
            continue;
        if (parts.size() >= 3) {
            line = std::max(1, parts[1].toInt());
            col = std::max(1, parts[2].toInt());
            return parts[1].toInt() > 0;
        }
        return false;
    }
    return false;
}

} // namespace

struct TfsJSEngine::State
{
    QJSEngine engine;
    std::unique_ptr<TfsJSBridge> bridge;
    QString source;
    fs::SourcePos last;
    std::atomic<bool> terminated{false};
    // Lines that call the line hook; none without a hook.
    QList<int> hookedLines;
};

TfsJSEngine::TfsJSEngine(TfsScript* script) : TfsCustomEngine(script) {}

TfsJSEngine::~TfsJSEngine() = default;

void TfsJSEngine::Compile(const QString& source)
{
    m_state = std::make_unique<State>();
    m_state->bridge = std::make_unique<TfsJSBridge>(&m_state->engine, m_script);
    m_state->bridge->Install();
    // Checked without running it: the text as the body of a function that is never called.
    const QString prefix = QStringLiteral("(function(){");
    const auto check = [&](const QString& text, QStringList* stack) {
        return m_state->engine.evaluate(prefix + text + QStringLiteral("\n})"), ScriptFile, 1, stack);
    };
    QStringList trace;
    const QJSValue r = check(source, &trace);
    if (r.isError()) {
        const QString message = r.property(QStringLiteral("message")).toString();
        int line, col;
        if (!positionOf(trace, line, col)) {
            // The engine names no place for some errors (a text nested too deep): the first line
            // by which the text gives the same error.
            const QStringList lines = source.split(u'\n');
            int lo = 1, hi = int(lines.size());
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                const QJSValue part = check(lines.mid(0, mid).join(u'\n'), nullptr);
                if (part.isError() && part.property(QStringLiteral("message")).toString() == message)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            line = lo;
            col = 1;
        } else if (line == 1) {
            col = std::max(1, col - int(prefix.size()));
        }
        throw fs::CompileError{message, line, col, QString()};
    }
    m_state->source = source;
    if (m_script->OnRunLine) {
        QList<int> lines;
        const QString hooked = InsertLineCalls(source, QStringLiteral("__fs.runLine"), lines);
        // A text the insertion would spoil runs as written.
        if (!m_state->engine.evaluate(prefix + hooked + QStringLiteral("\n})"), ScriptFile).isError()) {
            m_state->source = hooked;
            m_state->hookedLines = lines;
        }
    }
}

QVariant TfsJSEngine::run(const QString& text, bool expression)
{
    State& s = *m_state;
    s.terminated = false;
    s.engine.setInterrupted(false);
    QStringList trace;
    m_script->RunningChanged(1);
    const QJSValue r = s.engine.evaluate(text, ScriptFile, 1, &trace);
    m_script->RunningChanged(-1);
    if (!r.isError())
        return s.bridge->FromJS(r);
    if (s.terminated)
        return QVariant();
    int line, col;
    positionOf(trace, line, col);
    const QString message = r.property(QStringLiteral("message")).toString();
    if (expression && r.property(QStringLiteral("name")).toString() == u"SyntaxError")
        throw fs::CompileError{message, line, col, QString()};
    s.last = fs::SourcePos{line, col, QString()};
    if (r.property(QStringLiteral("name")).toString() == u"EAbort")
        throw EAbort(message);
    throw Exception(message);
}

void TfsJSEngine::Execute()
{
    if (m_state)
        run(m_state->source, false);
}

QVariant TfsJSEngine::Evaluate(const QString& expression)
{
    if (!m_state)
        Compile(QString());
    return run(expression, true);
}

QVariant TfsJSEngine::CallFunction(const QString& name, QVariantList& params)
{
    if (!m_state)
        throw Exception(QStringLiteral("Скрипт не откомпилирован"));
    State& s = *m_state;
    QJSValue fn = s.engine.globalObject().property(name);
    if (!fn.isCallable())
        throw Exception(QStringLiteral("Не найдена процедура или функция %1").arg(name));
    QJSValueList args;
    for (const QVariant& p : params)
        args << s.bridge->ToJS(p);
    s.terminated = false;
    s.engine.setInterrupted(false);
    m_script->RunningChanged(1);
    const QJSValue r = fn.call(args);
    m_script->RunningChanged(-1);
    if (r.isError()) {
        if (s.terminated)
            return QVariant();
        s.last = fs::SourcePos{r.property(QStringLiteral("lineNumber")).toInt(), 1, QString()};
        throw Exception(r.property(QStringLiteral("message")).toString());
    }
    return s.bridge->FromJS(r);
}

bool TfsJSEngine::FindLocal(const QString& name) const
{
    return m_state && m_state->engine.globalObject().hasOwnProperty(name);
}

bool TfsJSEngine::GetVariable(const QString& name, QVariant& value) const
{
    if (!m_state || !m_state->engine.globalObject().hasOwnProperty(name))
        return false;
    value = m_state->bridge->FromJS(m_state->engine.globalObject().property(name));
    return true;
}

bool TfsJSEngine::SetVariable(const QString& name, const QVariant& value)
{
    if (!m_state)
        return false;
    m_state->engine.globalObject().setProperty(name, m_state->bridge->ToJS(value));
    return true;
}

void TfsJSEngine::StoreVariables()
{
    if (!m_state)
        return;
    for (TfsCustomItem* item : m_script->Items())
        if (item->Kind == TfsItemKind::Variable)
            static_cast<TfsVariableItem*>(item)->Value =
                m_state->bridge->FromJS(m_state->engine.globalObject().property(item->Name));
}

void TfsJSEngine::Terminate()
{
    if (!m_state)
        return;
    m_state->terminated = true;
    m_state->engine.setInterrupted(true);
}

QList<int> TfsJSEngine::ExecutableLines(const QString& unit) const
{
    return m_state && unit.isEmpty() ? m_state->hookedLines : QList<int>();
}

fs::SourcePos TfsJSEngine::LastPosition() const { return m_state ? m_state->last : fs::SourcePos{}; }
