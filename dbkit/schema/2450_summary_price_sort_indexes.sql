/* The summary price list reads the offers in the order of its two sorts by name and price
   (offers equal in both in the order of their ids) straight from these indexes, without
   sorting them. */

CREATE INDEX IF NOT EXISTS PRICES_ROWS_NORM_PRICE ON PRICES_ROWS (NAME_NORM, PRICE, ID);
CREATE INDEX IF NOT EXISTS PRICES_ROWS_NORM_PRICE_DISC ON PRICES_ROWS (NAME_NORM, PRICE_DISCOUNT, ID);
COMMIT;
