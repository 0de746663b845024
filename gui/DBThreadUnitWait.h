// The wait window of a background query (TDBThread::SetWaitForm of dbkit/DBThreadUnit.h).
#ifndef GUI_DBTHREADUNITWAIT_H
#define GUI_DBTHREADUNITWAIT_H

#include "gui/kmWaitUnit1.h"

// A plain TMyWait.
class TMyWaitOpening : public TMyWait
{
    Q_OBJECT
public:
    using TMyWait::TMyWait;
};

#endif // GUI_DBTHREADUNITWAIT_H
