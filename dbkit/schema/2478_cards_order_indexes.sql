/* The card file reads its rows by ranges of the column that leads its order: the storage's name
   and the change time of the row are found through these indexes. */

CREATE INDEX IF NOT EXISTS ORGS_NAME ON ORGS (NAME);
CREATE INDEX IF NOT EXISTS IN_INVOICES_ROWS_REGDT ON IN_INVOICES_ROWS (REGDT);
COMMIT;
