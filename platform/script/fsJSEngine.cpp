#include "platform/script/fsJSEngine.h"

#include "core/Exception.h"

class TfsJSBridge
{
};

TfsJSEngine::TfsJSEngine(TfsScript* script) : TfsCustomEngine(script) {}
TfsJSEngine::~TfsJSEngine() = default;
void TfsJSEngine::Compile(const QString&) { throw fs::CompileError{QStringLiteral("JScript пока не поддерживается"), 1, 1, {}}; }
void TfsJSEngine::Execute() {}
QVariant TfsJSEngine::Evaluate(const QString&) { return {}; }
QVariant TfsJSEngine::CallFunction(const QString&, QVariantList&) { return {}; }
bool TfsJSEngine::FindLocal(const QString&) const { return false; }
bool TfsJSEngine::GetVariable(const QString&, QVariant&) const { return false; }
bool TfsJSEngine::SetVariable(const QString&, const QVariant&) { return false; }
void TfsJSEngine::StoreVariables() {}
void TfsJSEngine::Terminate() {}
QList<int> TfsJSEngine::ExecutableLines(const QString&) const { return {}; }
fs::SourcePos TfsJSEngine::LastPosition() const { return {}; }
