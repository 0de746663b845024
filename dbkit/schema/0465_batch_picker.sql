/* What the batch picker reads besides the goods book's columns: the registry price of an incoming
   row, and the incoming rows of a card. */

ALTER TABLE IN_INVOICES_ROWS ADD IF NOT EXISTS PRICE_REGISTRY NUMERIC(18,4);
CREATE INDEX IF NOT EXISTS IN_INVOICES_ROWS_ID_CARDS ON IN_INVOICES_ROWS (ID_CARDS);

APPLY CONVENTIONS TO IN_INVOICES_ROWS;
