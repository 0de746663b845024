/* A row's sums without a function call per inserted row: the arithmetic of GET_RATIONAL_DBL
   (without rounding, a denominator of 0 or less counting as 1) written out, the same values as
   before. Loading many rows (exchange packets) spent a good part of each insert in that call. */
SET TERM ^ ;

CREATE OR ALTER TRIGGER OUT_INVOICES_ROWS_BI_SUMMARY FOR OUT_INVOICES_ROWS ACTIVE BEFORE INSERT POSITION 10
AS
BEGIN
    IF (NEW.SUMMARY_PRICE IS NULL) THEN
        NEW.SUMMARY_PRICE = ROUND(COALESCE(NEW.PRICE, 0) * (CAST(COALESCE(NEW.QUANTITY, 0) AS DOUBLE PRECISION)
            / IIF(COALESCE(NEW.QUANTITY_DNMR, 0) <= 0, 1, NEW.QUANTITY_DNMR)), 2);
    IF (NEW.SUMMARY_NDS IS NULL) THEN
        NEW.SUMMARY_NDS = ROUND(NEW.SUMMARY_PRICE * COALESCE(NEW.NDS, 0) / (100 + COALESCE(NEW.NDS, 0)), 2);
END^

SET TERM ; ^
