// The settings pages of this library, each registered by its unit with its number: the tree of
// the settings window is built in the order of registration, and units are loaded in no fixed
// order, so the pages are handed to the registry of the shell (shell/ParamsFramesUnit.h) in the
// order of their numbers, once, when the program starts.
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

// Called from a unit's static initialiser:
//   const bool registered = AddParamsFrame(2, &TParamsFrameMainFormats::staticMetaObject, "Общие: Форматы");
bool AddParamsFrame(int Number, TCustomFrameClass FrameClass, const char* Caption);
// The pages added so far, by number.
QList<TNumberedParamsFrame> NumberedParamsFrames();
// Hands every added page to RegisterParamsFrame in the order of the numbers (the program's start;
// tests that clear the registry call it again).
void RegisterAllParamsFrames();

#endif // SETTINGS_UI_PARAMSFRAMESLIST_H
