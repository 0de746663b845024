/* The organisations' upper-cased name that invoice generation finds suppliers by, and the flag of
   suppliers that sell without VAT. */

ALTER TABLE ORGS ADD IF NOT EXISTS IS_WITHOUT_NDS TBOOL;
ALTER TABLE ORGS ADD IF NOT EXISTS UPPERNAME COMPUTED BY (UPPER(NAME));
