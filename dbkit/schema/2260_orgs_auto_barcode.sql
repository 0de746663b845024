/* While the database variable ORGS_AUTO_CREATE_BARCODE is set, an organisation inserted without a
   barcode gets its id as its barcode (after ORGS_BIU0 has given it the id). */

SET TERM ^ ;

CREATE OR ALTER TRIGGER ORGS_BI_AUTO_BARCODE FOR ORGS ACTIVE BEFORE INSERT POSITION 2
AS
BEGIN
    IF (COALESCE(TRIM(NEW.BARCODE), '') = ''
        AND EXISTS (SELECT 1 FROM DB_VARS WHERE ORGS_AUTO_CREATE_BARCODE = 1)) THEN
        NEW.BARCODE = NEW.ID;
END^

SET TERM ; ^
