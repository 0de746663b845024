/* The additional header values are found by their invoice through IN_INVOICES_ADV_VALUES_IDX_DOC;
   the second index on the same column goes where an older database has it. */

SET TERM ^ ;

EXECUTE BLOCK AS
BEGIN
    IF (EXISTS(SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IN_INVOICES_ADV_VALUES_DOC')) THEN
        EXECUTE STATEMENT 'DROP INDEX IN_INVOICES_ADV_VALUES_DOC';
END^

SET TERM ; ^
