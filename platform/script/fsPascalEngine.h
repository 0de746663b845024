// The PascalScript dialect: compiles the text (with its units) into a tree once and runs it.
#ifndef PLATFORM_SCRIPT_FSPASCALENGINE_H
#define PLATFORM_SCRIPT_FSPASCALENGINE_H

#include "platform/script/fsEngine.h"

#include <memory>

namespace fs::pascal {
class Program;
}

class TfsPascalEngine : public TfsCustomEngine
{
public:
    explicit TfsPascalEngine(TfsScript* script);
    ~TfsPascalEngine() override;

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
    QString unitText(const QString& name);

    std::unique_ptr<fs::pascal::Program> m_prog;
};

#endif // PLATFORM_SCRIPT_FSPASCALENGINE_H
