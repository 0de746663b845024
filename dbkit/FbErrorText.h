// The database engine's messages as a user reads them: the engine speaks English and names its
// tables, columns and constraints; a user needs to know what happened and what to do. The windows
// pass every text they show through FbUserText; the engine's own text goes to the log.
#ifndef DBKIT_FBERRORTEXT_H
#define DBKIT_FBERRORTEXT_H

#include <QString>

// Text with each message of the engine found in it (whole lines or the end of a line, as the
// client library words them) replaced by its Russian meaning and advice; what the caller wrote
// around it stays. Text without such a message comes back unchanged.
QString FbUserText(const QString& Text);

#endif // DBKIT_FBERRORTEXT_H
