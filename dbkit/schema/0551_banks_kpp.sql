/* The bank's KPP, read with the bank requisites of an organisation's default account. */

ALTER TABLE BANKS ADD IF NOT EXISTS KPP VARCHAR(9);

APPLY CONVENTIONS TO BANKS;
