// A lost attachment met by anyone's work on it (a window's own statement or transaction as well as
// its owner's) is told to the attachment's owner.
#ifndef DBKIT_FBLOSSWATCH_H
#define DBKIT_FBLOSSWATCH_H

#include <QString>
#include <functional>

class EFbError;
class TFbDatabase;

// Handler is told, with the error's text, when work on DB's attachment failed because the
// attachment is lost: once per attachment, on DB's thread once the failing work has unwound (at the
// next turn of its event loop), and not when DB was closed or connected again meanwhile. An empty
// Handler ends the watch; so does DB's end.
void FbWatchLoss(TFbDatabase* DB, std::function<void(const QString& Message)> Handler);
// The statements and transactions report their failures here.
void FbWorkFailed(TFbDatabase* DB, const EFbError& Error);

#endif // DBKIT_FBLOSSWATCH_H
