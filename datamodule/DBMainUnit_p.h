// Private to the data module's units: how a call on a connection notices a lost attachment.
#ifndef DATAMODULE_DBMAINUNIT_P_H
#define DATAMODULE_DBMAINUNIT_P_H

#include "datamodule/DBMainUnit.h"

// The module's own connections are restored before the work when they were lost, and a loss that
// the work meets closes both and tells the user; a thread's own connection is only closed, the
// next call opens it again. The error itself always reaches the caller.
template <class F>
auto TDM::Guarded(TFbDatabase* DB, F&& Work) -> decltype(Work())
{
    const bool own = DB && (DB == FFibDB || DB == FUIBDB);
    if (own)
        EnsureRestored();
    try {
        return Work();
    } catch (const std::exception& e) {
        if (DB && IsLostConnectionError(e, false)) {
            if (own)
                NoticeLost(DB);
            else if (DB->connected())
                DB->closeLost();
        }
        throw;
    }
}

#endif // DATAMODULE_DBMAINUNIT_P_H
