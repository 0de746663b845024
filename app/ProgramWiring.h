// The program's wiring: the lower libraries' Register…() calls (script modules, windows, commands)
// and the scheduler's start, every implementation the subsystems above the shell register with the
// layers below them (TRegistration), the features they add to the cash window, the settings pages,
// the report runners and the script table reader. main() holds one for the program's life; the
// wiring test holds the same, so it sees exactly what the program runs with. Made after the
// application and the window layer; main thread only.
#ifndef APP_PROGRAMWIRING_H
#define APP_PROGRAMWIRING_H

#include <memory>

// The libraries' script modules, windows, rights and commands, in the order of the program's
// libraries; once per process. The wiring makes them first; tests that open the libraries' windows
// without the wiring call it.
void RegisterProgramLibraries();

class TProgramWiring
{
public:
    TProgramWiring();
    ~TProgramWiring();
    TProgramWiring(const TProgramWiring&) = delete;
    TProgramWiring& operator=(const TProgramWiring&) = delete;

private:
    struct TRegistrations;
    std::unique_ptr<TRegistrations> FRegistrations;
};

#endif // APP_PROGRAMWIRING_H
