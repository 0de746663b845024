// Helpers of the window tests: pumping events until a condition holds, scoped hooks, and a main
// window stand-in.
#ifndef GUI_TESTS_GUITESTSUPPORT_H
#define GUI_TESTS_GUITESTSUPPORT_H

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "testkit/PumpUntil.h"

#include <QMdiArea>
#include <QVBoxLayout>

// Answers modal dialogs for the lifetime of the object.
class ScopedModalAnswerer
{
public:
    explicit ScopedModalAnswerer(TModalAnswerer answerer) : m_answers(SetModalAnswerer, std::move(answerer)) {}

private:
    const TScopedSetting<TModalAnswerer> m_answers;
};

// Collects what reaches the application's exception handler.
class ScopedExceptionCollector
{
public:
    QStringList messages;

private:
    const TScopedSetting<TApplicationExceptionHandler> m_handler{
        SetApplicationExceptionHandler, [this](QObject*, const std::exception& e) { messages.append(QString::fromUtf8(e.what())); }};
};

// The application's main window for one test: an MDI frame with its area, or a plain window.
class MainFormStandIn
{
public:
    explicit MainFormStandIn(bool Mdi = true)
    {
        if (Mdi) {
            area = new QMdiArea(&main);
            auto* l = new QVBoxLayout(&main);
            l->addWidget(area);
            main.SetMDIArea(area);
        }
        main.resize(800, 600);
        main.show();
    }
    TForm main;
    QMdiArea* area = nullptr;

private:
    const TScopedSetting<TForm*> m_mainForm{SetApplicationMainForm, &main};
};

#endif // GUI_TESTS_GUITESTSUPPORT_H
