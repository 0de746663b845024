// The program's script objects for sending requests and internet-order statuses
// (prices/PreqExportLinks.h): registered at start (app/main.cpp).
#ifndef SCRIPTING_PREQSCRIPTSUNIT_H
#define SCRIPTING_PREQSCRIPTSUNIT_H

#include "prices/PreqExportLinks.h"

class TPreqScripts final : public IPreqScripts
{
public:
    // A TMyFastScript.
    TfsScript* CreateScript(QObject* Owner) override;
    // TMyFastScript::LoadFromFile; the script must be one CreateScript made.
    void LoadScript(TfsScript* Script, const QString& FileName) override;
};

#endif // SCRIPTING_PREQSCRIPTSUNIT_H
