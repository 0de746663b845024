/* The moment an incoming invoice was first written, which the register of imported invoices shows
   as the moment its document was accepted. */

SET TERM ^ ;

CREATE OR ALTER TRIGGER IN_INVOICES_BI_CREATED FOR IN_INVOICES ACTIVE BEFORE INSERT POSITION 7
AS
BEGIN
    IF (NEW.REGDT_CREATED IS NULL) THEN
        NEW.REGDT_CREATED = CURRENT_TIMESTAMP;
END^

SET TERM ; ^
