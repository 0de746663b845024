/* The flag of suppliers that sell without VAT, which invoice generation reads. */

ALTER TABLE ORGS ADD IF NOT EXISTS IS_WITHOUT_NDS TBOOL;
