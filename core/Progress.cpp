#include "core/Progress.h"

#include "core/Exception.h"

void IProgress::checkStopAbort()
{
    if (stopRequested())
        Abort();
}
