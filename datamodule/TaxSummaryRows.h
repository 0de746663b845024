// The mark-up and maximum-price columns of a batch row, computed from the row's prices, rates and
// the storage's settings; the batch lists (the card file, the batch-card picker) fill them alike.
#ifndef DATAMODULE_TAXSUMMARYROWS_H
#define DATAMODULE_TAXSUMMARYROWS_H

class TDataSet;

// Fills PERCENT_IN, PERCENT, PERCENT_FIRST, PERCENT_REGISTRY, MAXPERCENT, MAXPERCENT_OPT,
// MAXPRICE_OUT and MAXPRICE_OUT_REG of Row (in edit) from PRICE_CARDS, PRICE_FIRST_CARDS,
// PRICE_OUT, PRICE_RP, PRICE_REGISTRY_CARDS, NDS_CARDS, NDS_OUT, NDS, the goods' flags and
// MAXPERCENT_GOODS and the storage's columns; columns the row lacks read as 0 or are skipped. The
// shared formula and mark-up type stand in for a storage without its own.
void CalcBatchMarkupColumns(TDataSet* Row, int FirstPercentFormulaGNVLS, int FirstNacenType);

#endif // DATAMODULE_TAXSUMMARYROWS_H
