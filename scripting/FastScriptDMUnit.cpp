#include "scripting/FastScriptDMUnit.h"

#include "core/Exception.h"
#include "scripting/FastScriptUnit.h"

namespace {

class TDMFastScript final : public IDMScript
{
public:
    explicit TDMFastScript(const QString& FileName) { FScript.LoadFromFile(FileName); }

    bool Compile() override { return FScript.Compile(); }
    void HintErrorStr() override { FScript.HintErrorStr(); }
    void SetVariable(const QString& Name, const QVariant& Value) override { FScript.SetVariable(Name, Value); }
    QVariant GetVariable(const QString& Name) override { return FScript.GetVariable(Name); }
    void SetScriptVarName(const QString& Name) override { FScript.ScriptVarName = Name; }
    void Execute() override
    {
        FScript.Execute();
        if (!FScript.ErrorMsg.isEmpty())
            throw Exception(FScript.ErrorMsg);
    }

private:
    TMyFastScript FScript;
};

} // namespace

std::unique_ptr<IDMScript> TDMFastScripts::LoadScript(const QString& FileName)
{
    return std::make_unique<TDMFastScript>(FileName);
}
