// How the groups of the data module's services (queries, metadata, variables, maintenance) reach
// its connections: the connection of the calling thread, and the guard around work on one.
#ifndef DATAMODULE_DBMAINUNITCONNECTIONS_H
#define DATAMODULE_DBMAINUNITCONNECTIONS_H

#include <exception>

class TFbDatabase;
class TUIBPreparedDS;
class TUIBPreparedQ;

class IDMConnections
{
public:
    virtual ~IDMConnections() = default;

    // The module's own two connections.
    virtual TFbDatabase* FibDB() const = 0;
    virtual TFbDatabase* UIBDB() const = 0;
    // The connection of the calling thread: the module's own (FibDB or UIBDB) on the module's
    // thread, else a connection of that thread's own.
    virtual TFbDatabase* ModuleDB(bool Fib) = 0;
    // ModuleDB of the access pack of DefaultEngineType; raises EDBEngineExcept for one without.
    virtual TFbDatabase* EngineDB() = 0;
    // The statement caches over UIBDB (the module's thread only); nullptr while the module goes.
    virtual TUIBPreparedQ* PreparedQ() const = 0;
    virtual TUIBPreparedDS* PreparedDS() const = 0;
    // The statement cache over DB: PreparedQ() for UIBDB, the calling thread's own for its own
    // connection (kept with it, gone with it); nullptr for any other.
    virtual TUIBPreparedQ* PreparedQ(TFbDatabase* DB) = 0;

    // Before work on DB: a lost module connection is restored first.
    virtual void BeforeWork(TFbDatabase* DB) = 0;
    // The work on DB failed with E: a lost module connection closes both and tells the user, a
    // thread's own connection is only closed (the next call opens it again).
    virtual void WorkFailed(TFbDatabase* DB, const std::exception& E) = 0;
};

// Runs Work on DB's behalf between BeforeWork and WorkFailed; the error itself always reaches the
// caller.
template <class F>
auto DMGuarded(IDMConnections& Connections, TFbDatabase* DB, F&& Work) -> decltype(Work())
{
    Connections.BeforeWork(DB);
    try {
        return Work();
    } catch (const std::exception& e) {
        Connections.WorkFailed(DB, e);
        throw;
    }
}

#endif // DATAMODULE_DBMAINUNITCONNECTIONS_H
