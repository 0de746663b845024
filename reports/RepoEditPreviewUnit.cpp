#include "reports/RepoEditPreviewUnit.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<int> previewStyleFlag{0};

} // namespace

int SetPreviewFormStyleFlag(int Value)
{
    return previewStyleFlag.exchange(Value);
}

int PreviewFormStyleFlag()
{
    return previewStyleFlag.load();
}
