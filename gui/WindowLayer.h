// The window layer's side of the interfaces that the layers below it declare: the screen's
// cursor (core/Application.h), wait windows (core/WaitWindow.h), the log window
// (core/LogWindow.h), questions (core/Questions.h), the passwords of certificate keys
// (services/kmCertificateEngineUnit.h), desktop notices (core/CoreHints.h,
// services/NoticeHook.h), the values of dialog controls in the settings (services/kmIniUnit.h),
// the script host's windows (services/ActiveScriptUnit.h) and the profiler's result window
// (services/kmProfilerUNit.h). The program (app/main.cpp) and the test executables of the window-level
// libraries hold one for their run; it registers every part and puts back what stood before when
// it goes.
#ifndef GUI_WINDOWLAYER_H
#define GUI_WINDOWLAYER_H

#include <memory>

class TWindowLayer
{
public:
    TWindowLayer();
    ~TWindowLayer();
    TWindowLayer(const TWindowLayer&) = delete;
    TWindowLayer& operator=(const TWindowLayer&) = delete;

private:
    struct TParts;
    std::unique_ptr<TParts> m_parts;
};

#endif // GUI_WINDOWLAYER_H
