// The JScript dialect on QJSEngine: the script's declared functions, classes, constants,
// variables and objects are reachable by the same names; a var parameter is passed as a holder
// object whose "value" property is read before and written after the call.
#ifndef PLATFORM_SCRIPT_FSJSENGINE_H
#define PLATFORM_SCRIPT_FSJSENGINE_H

#include "platform/script/fsEngine.h"

#include <memory>


class TfsJSEngine : public TfsCustomEngine
{
public:
    explicit TfsJSEngine(TfsScript* script);
    ~TfsJSEngine() override;

    void Compile(const QString& source) override;
    void Execute() override;
    QVariant Evaluate(const QString& expression) override;
    QVariant CallFunction(const QString& name, QVariantList& params) override;
    bool FindLocal(const QString& name) const override;
    bool GetVariable(const QString& name, QVariant& value) const override;
    bool SetVariable(const QString& name, const QVariant& value) override;
    void StoreVariables() override;
    void Terminate() override;
    QList<int> ExecutableLines(const QString& unit) const override;
    fs::SourcePos LastPosition() const override;

private:
    struct State;
    QVariant run(const QString& text, bool expression);

    std::unique_ptr<State> m_state;
};

#endif // PLATFORM_SCRIPT_FSJSENGINE_H
