// What TfsScript asks of a dialect: compile a text, run it, evaluate expressions, call routines
// and reach variables by name. Each dialect resolves the script's declared items itself.
#ifndef PLATFORM_SCRIPT_FSENGINE_H
#define PLATFORM_SCRIPT_FSENGINE_H

#include <QList>
#include <QString>
#include <QVariant>

class TfsScript;

namespace fs {

// Thrown by Compile and Evaluate for text that does not compile.
struct CompileError
{
    QString message;
    int line = 0;
    int col = 0;
    QString unit;
};

struct SourcePos
{
    int line = 0;
    int col = 0;
    QString unit;
};

// Unwinds a script stopped by Terminate; never caught by the script's own handlers.
struct Terminated
{
};

} // namespace fs

class TfsCustomEngine
{
public:
    explicit TfsCustomEngine(TfsScript* script) : m_script(script) {}
    virtual ~TfsCustomEngine() = default;

    virtual void Compile(const QString& source) = 0;
    // Runs the main block. Errors propagate; LastPosition tells where the run stood.
    virtual void Execute() = 0;
    virtual QVariant Evaluate(const QString& expression) = 0;
    // Calls a routine of the script; var parameters are written back into params.
    virtual QVariant CallFunction(const QString& name, QVariantList& params) = 0;
    virtual bool FindLocal(const QString& name) const = 0;
    // Variables of the compiled text and the declared variables it uses.
    virtual bool GetVariable(const QString& name, QVariant& value) const = 0;
    virtual bool SetVariable(const QString& name, const QVariant& value) = 0;
    // Writes the values of declared variables back into their items.
    virtual void StoreVariables() {}
    virtual void Terminate() = 0;
    virtual QList<int> ExecutableLines(const QString& unit) const = 0;
    virtual fs::SourcePos LastPosition() const = 0;

protected:
    TfsScript* m_script;
};

#endif // PLATFORM_SCRIPT_FSENGINE_H
