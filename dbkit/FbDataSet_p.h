// Opening a dataset over a statement with a first chunk of the caller's size.
#ifndef DBKIT_FBDATASET_P_H
#define DBKIT_FBDATASET_P_H

class TFbDataSet;

// Opens DataSet holding the first Rows rows (fewer when the statement has fewer) rather than the
// block an open reads by itself; the rest are fetched as usual. Rows below 1: a plain Open.
void OpenFbDataSetFirstRows(TFbDataSet& DataSet, int Rows);

#endif // DBKIT_FBDATASET_P_H
