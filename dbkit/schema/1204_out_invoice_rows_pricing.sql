/* What prices an outgoing row and must outlive the window: the fixed discount applied to it (so
   that pricing the saved invoice again does not apply it twice) and the contract line that priced it. */

ALTER TABLE OUT_INVOICES_ROWS ADD IF NOT EXISTS FIXEDDISCOUNT DOUBLE PRECISION;
ALTER TABLE OUT_INVOICES_ROWS ADD IF NOT EXISTS FIXEDDISCOUNT_SUMMARY DOUBLE PRECISION;
ALTER TABLE OUT_INVOICES_ROWS ADD IF NOT EXISTS ID_SPEC TID;
