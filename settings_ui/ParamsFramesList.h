// The settings pages of this library, numbered in the order of the settings window's tree
// (RegisterSettingsUi() hands them to the shell's registry in that order).
#ifndef SETTINGS_UI_PARAMSFRAMESLIST_H
#define SETTINGS_UI_PARAMSFRAMESLIST_H

#include "shell/ParamsFramesUnit.h"

#include <QList>

struct TNumberedParamsFrame
{
    int Number = 0;
    TCustomFrameClass FrameClass = nullptr;
    QString Caption;
};

// Every page, numbered from 1 in the tree's order.
QList<TNumberedParamsFrame> NumberedParamsFrames();

#endif // SETTINGS_UI_PARAMSFRAMESLIST_H
