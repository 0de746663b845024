// Writes that meet other writers: tried again in a new transaction a bounded number of times.
#ifndef DBKIT_FBWRITETRIES_H
#define DBKIT_FBWRITETRIES_H

#include <functional>

class TFbDatabase;
class TFbTransaction;

// As FbWriteRetrying (dbkit/FbTransaction.h), bounded by a number of tries rather than by time:
// Tries runs at most, each in a new transaction, with a pause that grows with each try; then the
// last error is raised.
void FbWriteTrying(TFbDatabase* db, int tries, const std::function<void(TFbTransaction&)>& body);

#endif // DBKIT_FBWRITETRIES_H
