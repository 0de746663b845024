// Fetching the rest of a large result without holding up the window: the first rows show at once.
#ifndef REFBOOKS_R7IDLEFETCH_H
#define REFBOOKS_R7IDLEFETCH_H

class QObject;
class TDataSet;

// Fetches the rows of DataSet not fetched yet: on a thread of the storage's own where it can,
// otherwise in blocks of 100 rows for up to 50 ms each time the event loop is idle. The rows arrive
// with the dataset's rowsInserted signal; the fetching ends with Context or when the dataset closes.
void FetchRestInBackground(TDataSet* DataSet, QObject* Context);

#endif // REFBOOKS_R7IDLEFETCH_H
