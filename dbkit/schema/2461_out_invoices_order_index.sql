/* The register of outgoing invoices reads its documents in its default order (date, number)
   straight from this index, so that its first page comes before the whole period is read. */

CREATE INDEX IF NOT EXISTS OUT_INVOICES_DATE_NUMBER ON OUT_INVOICES (DATE_DOC, NUMBER_DOC);
COMMIT;
