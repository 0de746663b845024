/* Balance changes that hold when several attachments apply them at once. The balance of a batch
   and of a goods registry was read in one statement and written back in another: under read
   committed a change committed by another attachment in between was overwritten. Now each row is
   locked before its balance is read (WITH LOCK): the value read is the latest committed one, and
   a row another attachment has changed and not committed yet refuses the change with an update
   conflict, which undoes it; the program applies it again in a new transaction. A pending change
   that another attachment applied and committed after this one read it is no longer deleted
   here, and is not applied a second time. */

SET TERM ^ ;

/* Adds a quantity to the registry of goods on a storage (Null: over all storages). */
CREATE OR ALTER PROCEDURE ADD_GOODS_REGISTRY (ID_GOODS BIGINT, ID_STORAGE BIGINT, QUANTITY BIGINT, QUANTITY_DNMR INTEGER)
AS
    DECLARE VARIABLE ID BIGINT;
    DECLARE VARIABLE N BIGINT;
    DECLARE VARIABLE D INTEGER;
BEGIN
    /* One registry per goods and storage (UNQ_GOODS_REGISTRIES). */
    SELECT ID, BALANCE, BALANCE_DNMR FROM GOODS_REGISTRIES
    WHERE ID_GOODS = :ID_GOODS AND ID_STORAGE IS NOT DISTINCT FROM :ID_STORAGE
    WITH LOCK
    INTO :ID, :N, :D;
    EXECUTE PROCEDURE RATIONAL_ADD(:N, :D, :QUANTITY, :QUANTITY_DNMR) RETURNING_VALUES :N, :D;
    IF (ID IS NULL) THEN
        /* Made by another attachment meanwhile: the unique index refuses this one. */
        INSERT INTO GOODS_REGISTRIES (ID_GOODS, ID_STORAGE, BALANCE, BALANCE_DNMR, BALANCE_ISNOT0)
        VALUES (:ID_GOODS, :ID_STORAGE, :N, :D, IIF(:N <> 0, 1, 0));
    ELSE
        UPDATE GOODS_REGISTRIES SET BALANCE = :N, BALANCE_DNMR = :D, BALANCE_ISNOT0 = IIF(:N <> 0, 1, 0)
        WHERE ID = :ID;
END^

/* Applies the pending balance changes of one incoming invoice, one outgoing invoice or, with
   both Null, all of them, in id order, skipping changes locked by other connections: the batch's
   balance and the goods' registries of its storage and of all storages. One row per change. A
   change already applied by another connection is not applied again; a batch or registry that
   another connection holds ends the call with the conflict. */
CREATE OR ALTER PROCEDURE SET_GOODS_BALANCES (
    ID_IN_INVOICES BIGINT = NULL, ID_OUT_INVOICES BIGINT = NULL, CHECKEXISTS SMALLINT = 1,
    CHECKREGISTRIES SMALLINT = 1, CHECKDUBLICATES SMALLINT = 1)
RETURNS (CNT INTEGER, CNT_DUBLICATES INTEGER, ID BIGINT)
AS
    DECLARE VARIABLE ID_ROW BIGINT;
    DECLARE VARIABLE ID_GOODS BIGINT;
    DECLARE VARIABLE ID_STORAGE BIGINT;
    DECLARE VARIABLE Q BIGINT;
    DECLARE VARIABLE QD INTEGER;
    DECLARE VARIABLE N BIGINT;
    DECLARE VARIABLE D INTEGER;
    DECLARE VARIABLE TAKEN SMALLINT;
BEGIN
    CNT = 0;
    CNT_DUBLICATES = 0;
    FOR SELECT C.ID, C.ID_IN_INVOICES_ROWS, C.ID_GOODS, C.ID_STORAGE, C.QUANTITY, C.QUANTITY_DNMR
        FROM GOODS_REG_CURR C
        WHERE (:ID_IN_INVOICES IS NULL OR C.ID_IN_INVOICES = :ID_IN_INVOICES)
          AND (:ID_OUT_INVOICES IS NULL OR C.ID_OUT_INVOICES = :ID_OUT_INVOICES)
        ORDER BY C.ID
        INTO :ID, :ID_ROW, :ID_GOODS, :ID_STORAGE, :Q, :QD
    DO
    BEGIN
        TAKEN = 0;
        BEGIN
            DELETE FROM GOODS_REG_CURR WHERE ID = :ID;
            /* None deleted: applied meanwhile by another connection that has committed. */
            IF (ROW_COUNT > 0) THEN
                TAKEN = 1;
            /* Taken by another connection: left for it. */
            WHEN GDSCODE LOCK_CONFLICT, GDSCODE UPDATE_CONFLICT, GDSCODE DEADLOCK DO
                TAKEN = 0;
        END
        IF (TAKEN = 1) THEN
        BEGIN
            IF (ID_ROW IS NOT NULL AND (COALESCE(CHECKEXISTS, 1) = 0
                                        OR EXISTS (SELECT 1 FROM IN_INVOICES_ROWS WHERE ID = :ID_ROW))) THEN
            BEGIN
                SELECT BALANCE, BALANCE_DNMR FROM IN_INVOICES_ROWS WHERE ID = :ID_ROW
                WITH LOCK
                INTO :N, :D;
                EXECUTE PROCEDURE RATIONAL_ADD(:N, :D, :Q, :QD) RETURNING_VALUES :N, :D;
                UPDATE IN_INVOICES_ROWS SET BALANCE = :N, BALANCE_DNMR = :D WHERE ID = :ID_ROW;
            END
            IF (ID_GOODS IS NOT NULL AND (COALESCE(CHECKEXISTS, 1) = 0
                                          OR EXISTS (SELECT 1 FROM GOODS WHERE ID = :ID_GOODS))) THEN
            BEGIN
                IF (ID_STORAGE IS NOT NULL) THEN
                    EXECUTE PROCEDURE ADD_GOODS_REGISTRY(:ID_GOODS, :ID_STORAGE, :Q, :QD);
                EXECUTE PROCEDURE ADD_GOODS_REGISTRY(:ID_GOODS, NULL, :Q, :QD);
            END
            CNT = CNT + 1;
            SUSPEND;
        END
    END
END^

SET TERM ; ^
