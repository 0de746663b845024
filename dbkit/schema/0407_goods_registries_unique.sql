/* One registry of goods per storage (and one over all storages). Two attachments applying the
   first changes of the same goods at once each made one; now the second insert conflicts with the
   first, its change stays pending, and a later recalculation applies it to the one registry.
   Registries made twice before are joined first: their balances summed into the oldest. */

SET TERM ^ ;

EXECUTE BLOCK
AS
    DECLARE VARIABLE ID_GOODS BIGINT;
    DECLARE VARIABLE ID_STORAGE BIGINT;
    DECLARE VARIABLE KEEP BIGINT;
    DECLARE VARIABLE ID BIGINT;
    DECLARE VARIABLE N BIGINT;
    DECLARE VARIABLE D INTEGER;
    DECLARE VARIABLE N1 BIGINT;
    DECLARE VARIABLE D1 INTEGER;
BEGIN
    FOR SELECT ID_GOODS, ID_STORAGE, MIN(ID) FROM GOODS_REGISTRIES
        WHERE ID_GOODS IS NOT NULL
        GROUP BY ID_GOODS, ID_STORAGE
        HAVING COUNT(*) > 1
        INTO :ID_GOODS, :ID_STORAGE, :KEEP
    DO
    BEGIN
        SELECT BALANCE, BALANCE_DNMR FROM GOODS_REGISTRIES WHERE ID = :KEEP INTO :N, :D;
        FOR SELECT ID, BALANCE, BALANCE_DNMR FROM GOODS_REGISTRIES
            WHERE ID_GOODS = :ID_GOODS AND ID_STORAGE IS NOT DISTINCT FROM :ID_STORAGE AND ID <> :KEEP
            INTO :ID, :N1, :D1
        DO
        BEGIN
            EXECUTE PROCEDURE RATIONAL_ADD(:N, :D, :N1, :D1) RETURNING_VALUES :N, :D;
            DELETE FROM GOODS_REGISTRIES WHERE ID = :ID;
        END
        UPDATE GOODS_REGISTRIES SET BALANCE = :N, BALANCE_DNMR = :D, BALANCE_ISNOT0 = IIF(:N <> 0, 1, 0)
        WHERE ID = :KEEP;
    END
END^

SET TERM ; ^

COMMIT;

CREATE UNIQUE INDEX UNQ_GOODS_REGISTRIES ON GOODS_REGISTRIES
    COMPUTED BY (ID_GOODS || ':' || COALESCE(ID_STORAGE, ''));
