/*
 * Compares the engine's reported version with a minimum of 500; a failed query shows a warning and
 * leaves 0, which counts as unusable.
 */
#include "import/CheckBDE.h"

#include "core/Exception.h"
#include "dbkit/kmBDE.h"
#include "services/NoticeHook.h"

namespace {
constexpr int MinEngineVersion = 500;
}

bool BDEVersionUsable()
{
    int version = 0;
    try {
        version = GetBDEVersion();
    } catch (...) {
        ShowNotice(QStringLiteral("Ошибка при проверке номера версии: ") + CurrentExceptionMessage(), QStringLiteral(" "), -1,
                   nkWarning);
    }
    return version >= MinEngineVersion;
}
