// The string unit: every part of it, split by concern.
#ifndef CORE_KMSTRINGUTILS_H
#define CORE_KMSTRINGUTILS_H

#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsCoding.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsKeyboard.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsRus.h"
#include "core/kmStringUtilsWeb.h"
#include "core/kmStringUtilsWords.h"

#endif // CORE_KMSTRINGUTILS_H
