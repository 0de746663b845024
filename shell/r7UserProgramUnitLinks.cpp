// Kept apart from r7UserProgramUnit.cpp: the data module's header and the settings' key header
// both declare the numbering periods.
#include "datamodule/DBMainUnit.h"
#include "shell/r7UserProgramUnit.h"

void InstallUserProgramLinks()
{
    DMLinks().SetDBLoginParams = [](TFbDatabase* DB) { SetDBLoginParams(DB); };
    DMLinks().SetDBContextVariables = [](TFbDatabase* DB) { SetDBContextVariables(DB); };
}
