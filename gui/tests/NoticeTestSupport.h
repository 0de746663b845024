// The desktop notices on screen, as tests compare them.
#ifndef GUI_TESTS_NOTICETESTSUPPORT_H
#define GUI_TESTS_NOTICETESTSUPPORT_H

#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"

#include <QStringList>

// "header|message" of every notice on screen.
inline QStringList notices()
{
    QStringList texts;
    for (TDesktopAlert* a : HintStack()->Alerts())
        texts << a->HeaderText() + u'|' + a->MessageText();
    return texts;
}

#endif // GUI_TESTS_NOTICETESTSUPPORT_H
