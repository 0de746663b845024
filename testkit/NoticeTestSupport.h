// The desktop notices on screen, as tests compare them.
#ifndef TESTKIT_NOTICETESTSUPPORT_H
#define TESTKIT_NOTICETESTSUPPORT_H

#include "services/kmShowHintAlert.h"
#include "services/kmShowHintUnit.h"

#include <QStringList>

// "header|message" of every notice on screen.
inline QStringList notices()
{
    QStringList texts;
    for (TDesktopAlert* a : HintStack()->Alerts())
        texts << a->HeaderText() + u'|' + a->MessageText();
    return texts;
}

#endif // TESTKIT_NOTICETESTSUPPORT_H
