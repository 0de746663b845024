/* Fewer writes and reads per price row: the rows of a header are found through the index on
   (ID_PRICES_HEADERS, HASHCODE), whose leading column serves every search by header, and a
   global id reads the storage settings once. */

DROP INDEX PRICES_ROWS_ID_PRICES_HEADERS;

SET TERM ^ ;

CREATE OR ALTER FUNCTION GET_GLOBAL_ID (LOCAL_ID BIGINT) RETURNS BIGINT
AS
BEGIN
    RETURN (SELECT FIRST 1 :LOCAL_ID * CNT_STORAGES + STID FROM DB_VARS);
END^

SET TERM ; ^

COMMIT;
