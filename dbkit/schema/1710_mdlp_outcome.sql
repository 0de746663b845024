/* The name of an additional header field of outgoing invoices, by which the destruction scheme
   finds its act number and date. */

ALTER TABLE OUT_INVOICES_ADV_NAMES ADD IF NOT EXISTS NAME VARCHAR(255);

APPLY CONVENTIONS TO OUT_INVOICES_ADV_NAMES;
