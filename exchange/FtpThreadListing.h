// The machine listing of a server folder (MLSD, RFC 3659), read by the FTP transfer thread before
// it falls back to the LIST lines of dbkit's parser.
#ifndef EXCHANGE_FTPTHREADLISTING_H
#define EXCHANGE_FTPTHREADLISTING_H

#include "dbkit/SynapseAdvUnitFtp.h"

#include <QString>

// Reads one MLSD line ("type=file;size=12;modify=20240102100000; name"): the facts, one blank and
// the name as it stands. False for a line without both, for a type other than file or dir (the
// folder itself, its parent, links), and for a size or time that is not a number. The time is UTC.
bool ParseMlsdLine(const QString& Line, TFTPListRec& Rec);

#endif // EXCHANGE_FTPTHREADLISTING_H
