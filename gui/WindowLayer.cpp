#include "gui/WindowLayer.h"

#include "gui/kmIniUnitComponents.h"

void InstallWindowLayer()
{
    static TIniComponents iniComponents;
    SetIniComponents(&iniComponents);
}
