/* The VAT rate of 22 % joins the starter list of rates; a list a user has changed stays as it is. */

UPDATE ENUMS SET FVALUES = '0,10,20,22' WHERE UPPER(NAME) = 'NDS' AND TRIM(FVALUES) = '0,10,20';
COMMIT;
