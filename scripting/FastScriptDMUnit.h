// The data module's user scripts (datamodule/DBMainUnitScripts.h) on the program's script object:
// the program registers one TDMFastScripts at start (app/main.cpp).
#ifndef SCRIPTING_FASTSCRIPTDMUNIT_H
#define SCRIPTING_FASTSCRIPTDMUNIT_H

#include "datamodule/DBMainUnitScripts.h"

class TDMFastScripts final : public IDMScripts
{
public:
    // A TMyFastScript loaded by TMyFastScript::LoadFromFile.
    std::unique_ptr<IDMScript> LoadScript(const QString& FileName) override;
};

#endif // SCRIPTING_FASTSCRIPTDMUNIT_H
