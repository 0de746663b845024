/*
 * Collects function pointers in a list kept inside a function, so registrations made during static
 * initialisation find it already constructed.
 */
#include "testkit/TestProcessSetUp.h"

#include <vector>

namespace {

std::vector<void (*)()>& setUps()
{
    static std::vector<void (*)()> list;
    return list;
}

} // namespace

bool RegisterTestProcessSetUp(void (*SetUp)())
{
    setUps().push_back(SetUp);
    return true;
}

void RunTestProcessSetUps()
{
    for (void (*setUp)() : setUps())
        setUp();
}
