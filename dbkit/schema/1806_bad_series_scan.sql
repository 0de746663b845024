/* The registrations of a series carry its normal series (SERIANORM_BS), so that the look-up of a
   batch ranks the registrations of its goods without reading the wide rows of the series; the
   look-up walks no index on a null group, and the batch scan takes the match without the texts. */

ALTER TABLE BAD_SERIES_REG ADD IF NOT EXISTS SERIANORM_BS VARCHAR(100);

APPLY CONVENTIONS TO BAD_SERIES_REG;

SET TERM ^ ;

/* A registration takes the normal series of its series when written or moved to another series. */
CREATE OR ALTER TRIGGER BAD_SERIES_REG_BIU_NORM FOR BAD_SERIES_REG ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF (INSERTING OR NEW.ID_BAD_SERIES IS DISTINCT FROM OLD.ID_BAD_SERIES) THEN
        NEW.SERIANORM_BS = (SELECT B.SERIANORM FROM BAD_SERIES B WHERE B.ID = NEW.ID_BAD_SERIES);
END^

/* A series passes its normal series on to its registrations. A registration of a deleted series
   keeps its copy: the look-up checks the copy against the series itself. */
CREATE OR ALTER TRIGGER BAD_SERIES_AIU_REG_NORM FOR BAD_SERIES ACTIVE AFTER INSERT OR UPDATE POSITION 10
AS
BEGIN
    IF (INSERTING OR NEW.ID IS DISTINCT FROM OLD.ID OR NEW.SERIANORM IS DISTINCT FROM OLD.SERIANORM) THEN
        UPDATE BAD_SERIES_REG SET SERIANORM_BS = NEW.SERIANORM WHERE ID_BAD_SERIES = NEW.ID;
END^

SET TERM ; ^

UPDATE BAD_SERIES_REG R SET R.SERIANORM_BS = (SELECT B.SERIANORM FROM BAD_SERIES B WHERE B.ID = R.ID_BAD_SERIES);

SET TERM ^ ;

/* The match of FIND_IN_BAD_SERIES alone: its type (0 when nothing is found) and series. The batch
   scan takes this, the caption and the series' own texts are not read. A series with a repeal
   letter still counts while the repeal needs our confirmation (DB_VARS.BS_REPEAL_NEED_CONFIRM = 1)
   and has none. Within a step the series of the latest letter wins. */
CREATE OR ALTER PROCEDURE FIND_IN_BAD_SERIES_ID (
    ID_GOODS BIGINT, ID_PRODUCER BIGINT, SERIA VARCHAR(100),
    NAME VARCHAR(1000) = NULL, BARCODE VARCHAR(100) = NULL, GTIN VARCHAR(100) = NULL)
RETURNS (RESULT_ISBADSERIA SMALLINT, RESULT_ID_BAD_SERIES BIGINT)
AS
    DECLARE VARIABLE R SMALLINT;
    DECLARE VARIABLE G BIGINT;
    DECLARE VARIABLE S VARCHAR(1000);
    DECLARE VARIABLE CODE VARCHAR(100);
    DECLARE VARIABLE K SMALLINT = 0;
    DECLARE VARIABLE T SMALLINT;
    DECLARE VARIABLE ID BIGINT;
    DECLARE VARIABLE W VARCHAR(1000);
    DECLARE VARIABLE PCT NUMERIC(5,2);
    DECLARE VARIABLE M INTEGER;
    DECLARE VARIABLE GID BIGINT;
    DECLARE VARIABLE CAND BIGINT;
    DECLARE VARIABLE CAND_PROD BIGINT;
    DECLARE VARIABLE CAND_NORM VARCHAR(100);
    DECLARE VARIABLE CAND_DATE DATE;
    DECLARE VARIABLE CAND_IN_FORCE SMALLINT;
    DECLARE VARIABLE SAME_PROD SMALLINT;
    DECLARE VARIABLE IS_SIMILAR SMALLINT;
    DECLARE VARIABLE BEST_T SMALLINT;
    DECLARE VARIABLE BEST_DATE DATE;
    DECLARE VARIABLE GOODS_FOUND INTEGER = 0;
    DECLARE GROUP_GOODS CURSOR FOR (SELECT GG.ID FROM GOODS GG WHERE GG.ID_GROUP_BAD_SERIES = :G);
BEGIN
    RESULT_ISBADSERIA = 0;
    IF (ID_GOODS IS NULL AND NAME IS NULL) THEN
    BEGIN
        SUSPEND;
        EXIT;
    END
    SELECT FIRST 1 COALESCE(BS_REPEAL_NEED_CONFIRM, 0), BS_FIND_PERCENT FROM DB_VARS INTO :R, :PCT;
    R = COALESCE(R, 0);
    IF (ID_GOODS IS NOT NULL) THEN
    BEGIN
        SELECT ID_GROUP_BAD_SERIES, NAME_NORM FROM GOODS WHERE ID = :ID_GOODS INTO :G, :NAME;
        GOODS_FOUND = ROW_COUNT;
    END
    ELSE
        NAME = GET_NORMALIZE_NAME_GOODS(NAME);
    S = GET_NORMALIZE_SERIES(SERIA);

    /* Barcode, then the GTIN less its first character: types 7 and 8. */
    WHILE (K < 2 AND ID IS NULL) DO
    BEGIN
        CODE = IIF(K = 0, NULLIF(TRIM(BARCODE), ''), NULLIF(SUBSTRING(TRIM(GTIN) FROM 2), ''));
        IF (CODE IS NOT NULL) THEN
            SELECT FIRST 1 IIF(B.SERIANORM = :S, 7, 8), B.ID
            FROM BAD_SERIES B LEFT JOIN BAD_S_LETTERS L ON L.ID = B.ID_BAD_S_LETTERS
            WHERE B.BARCODE = :CODE
              AND (B.SERIANORM = :S OR B.SERIANORM IN ('-', 'ВСЕ', 'ВСЕСЕРИИ'))
              AND (B.ID_BAD_S_LETTERS_REPEAL IS NULL
                   OR (:R = 1 AND NOT EXISTS (SELECT 1 FROM BAD_SERIES_REPEAL_CHECK C WHERE C.ID = B.ID)))
            ORDER BY 1, L.DATE_DOC DESC NULLS LAST, B.ID DESC
            INTO :T, :ID;
        K = K + 1;
    END

    /* The registrations of the goods or of its synonym group, and the goods put on the series
       itself: types 1 to 5. A registration carries the normal series of its series, so only the
       candidates of some type come out of the statement and the type is known before the wide
       row of the series is read; that row (its letter, whether it is still in force) is read only
       for a candidate that could win. The best type wins, then the latest letter, then the
       highest id. */
    IF (ID IS NULL AND ID_GOODS IS NOT NULL AND GOODS_FOUND = 1) THEN
    BEGIN
        BEST_T = 99;
        /* The goods alone, or each goods of its group (a group is never looked up as null: the
           index would be walked over every goods without a group). */
        GID = ID_GOODS;
        IF (G IS NOT NULL) THEN
            OPEN GROUP_GOODS;
        WHILE (1 = 1) DO
        BEGIN
            IF (G IS NOT NULL) THEN
            BEGIN
                FETCH GROUP_GOODS INTO :GID;
                IF (ROW_COUNT = 0) THEN
                    LEAVE;
            END
            FOR SELECT REG.ID_BAD_SERIES, REG.ID_PRODUCERS, REG.SERIANORM_BS FROM BAD_SERIES_REG REG
                WHERE REG.ID_GOODS = :GID
                  AND (REG.SERIANORM_BS = :S
                       OR (:S <> '' AND (POSITION(:S IN REG.SERIANORM_BS) > 0 OR POSITION(REG.SERIANORM_BS IN :S) > 0))
                       OR (REG.ID_PRODUCERS = :ID_PRODUCER AND REG.SERIANORM_BS IN ('-', 'ВСЕ', 'ВСЕСЕРИИ')))
                UNION ALL
                SELECT BS.ID, BS.ID_PRODUCERS, BS.SERIANORM FROM BAD_SERIES BS
                WHERE BS.ID_GOODS = :GID
                  AND (BS.SERIANORM = :S
                       OR (:S <> '' AND (POSITION(:S IN BS.SERIANORM) > 0 OR POSITION(BS.SERIANORM IN :S) > 0))
                       OR (BS.ID_PRODUCERS = :ID_PRODUCER AND BS.SERIANORM IN ('-', 'ВСЕ', 'ВСЕСЕРИИ')))
                INTO :CAND, :CAND_PROD, :CAND_NORM
            DO
            BEGIN
                SAME_PROD = IIF(ID_PRODUCER IS NOT NULL AND CAND_PROD = ID_PRODUCER, 1, 0);
                IS_SIMILAR = IIF(S <> '' AND (POSITION(S IN CAND_NORM) > 0 OR POSITION(CAND_NORM IN S) > 0), 1, 0);
                T = CASE
                    WHEN SAME_PROD = 1 AND CAND_NORM = S THEN 1
                    WHEN CAND_NORM = S THEN 2
                    WHEN SAME_PROD = 1 AND IS_SIMILAR = 1 THEN 3
                    WHEN IS_SIMILAR = 1 THEN 4
                    WHEN SAME_PROD = 1 AND CAND_NORM IN ('-', 'ВСЕ', 'ВСЕСЕРИИ') THEN 5
                    ELSE 99 END;
                IF (T <= BEST_T AND T < 99) THEN
                BEGIN
                    CAND_IN_FORCE = 0;
                    CAND_DATE = NULL;
                    SELECT L.DATE_DOC,
                           IIF(B.ID_BAD_S_LETTERS_REPEAL IS NULL
                               OR (:R = 1 AND NOT EXISTS (SELECT 1 FROM BAD_SERIES_REPEAL_CHECK C WHERE C.ID = B.ID)), 1, 0)
                    FROM BAD_SERIES B LEFT JOIN BAD_S_LETTERS L ON L.ID = B.ID_BAD_S_LETTERS
                    WHERE B.ID = :CAND AND B.SERIANORM = :CAND_NORM
                    INTO :CAND_DATE, :CAND_IN_FORCE;
                    IF (CAND_IN_FORCE = 1 AND (T < BEST_T
                            OR CAND_DATE > BEST_DATE OR (BEST_DATE IS NULL AND CAND_DATE IS NOT NULL)
                            OR (CAND_DATE IS NOT DISTINCT FROM BEST_DATE AND CAND > ID))) THEN
                    BEGIN
                        BEST_T = T;
                        BEST_DATE = CAND_DATE;
                        ID = CAND;
                    END
                END
            END
            IF (G IS NULL) THEN
                LEAVE;
        END
        IF (G IS NOT NULL) THEN
            CLOSE GROUP_GOODS;
        IF (BEST_T < 99) THEN
            T = BEST_T;
        ELSE
            ID = NULL;
    END

    /* A similar name and the same series: type 6. The series (its index) chooses the candidates,
       the name only filters them. */
    IF (ID IS NULL AND NAME IS NOT NULL AND S IS NOT NULL) THEN
    BEGIN
        NAME = TRIM(NAME);
        IF (COALESCE(PCT, 0) = 0) THEN
        BEGIN
            W = IIF(POSITION(' ' IN NAME) > 0, SUBSTRING(NAME FROM 1 FOR POSITION(' ' IN NAME) - 1), NAME);
            IF (CHAR_LENGTH(W) > 4) THEN
                W = SUBSTRING(W FROM 1 FOR CHAR_LENGTH(W) - 1);
            IF (W <> '') THEN
                SELECT FIRST 1 6, B.ID
                FROM BAD_SERIES B LEFT JOIN BAD_S_LETTERS L ON L.ID = B.ID_BAD_S_LETTERS
                WHERE B.SERIANORM = :S AND B.NAME_NORM || '' STARTING WITH :W
                  AND (B.ID_BAD_S_LETTERS_REPEAL IS NULL
                       OR (:R = 1 AND NOT EXISTS (SELECT 1 FROM BAD_SERIES_REPEAL_CHECK C WHERE C.ID = B.ID)))
                ORDER BY L.DATE_DOC DESC NULLS LAST, B.ID DESC
                INTO :T, :ID;
        END
        ELSE
        BEGIN
            M = MAXVALUE(2, ROUND(PCT * GET_WORDS_CNT(NAME) / 100));
            SELECT FIRST 1 6, B.ID
            FROM BAD_SERIES B LEFT JOIN BAD_S_LETTERS L ON L.ID = B.ID_BAD_S_LETTERS
            WHERE B.SERIANORM = :S AND GET_SIMILAR_CNT(B.NAME_NORM, :NAME) >= :M
              AND (B.ID_BAD_S_LETTERS_REPEAL IS NULL
                   OR (:R = 1 AND NOT EXISTS (SELECT 1 FROM BAD_SERIES_REPEAL_CHECK C WHERE C.ID = B.ID)))
            ORDER BY L.DATE_DOC DESC NULLS LAST, B.ID DESC
            INTO :T, :ID;
        END
    END

    IF (ID IS NOT NULL) THEN
    BEGIN
        RESULT_ISBADSERIA = T;
        RESULT_ID_BAD_SERIES = ID;
    END
    SUSPEND;
END^

/* Whether goods of a series are rejected: exactly one row, the match of FIND_IN_BAD_SERIES_ID with
   the caption of its type and the texts of the found series and its letter. */
CREATE OR ALTER PROCEDURE FIND_IN_BAD_SERIES (
    ID_GOODS BIGINT, ID_PRODUCER BIGINT, SERIA VARCHAR(100),
    NAME VARCHAR(1000) = NULL, BARCODE VARCHAR(100) = NULL, GTIN VARCHAR(100) = NULL)
RETURNS (RESULT_ISBADSERIA SMALLINT, RESULT_TYPENAME VARCHAR(100), RESULT_ID_BAD_SERIES BIGINT,
         RESULT_NAME VARCHAR(1000), RESULT_FORM VARCHAR(1000), RESULT_NAME_PRODUCERS VARCHAR(1000),
         RESULT_NAME_COUNTRIES VARCHAR(1000), RESULT_SERIA VARCHAR(100), RESULT_BARCODE VARCHAR(100),
         RESULT_PARAM VARCHAR(1000), RESULT_ID_LETTER BIGINT, RESULT_NAME_LETTER VARCHAR(500),
         RESULT_DATE_DOC_LETTER DATE, RESULT_DATE_REG_LETTER DATE, RESULT_WORD_COUNT INTEGER)
AS
BEGIN
    RESULT_WORD_COUNT = 0;
    SELECT RESULT_ISBADSERIA, RESULT_ID_BAD_SERIES
    FROM FIND_IN_BAD_SERIES_ID(:ID_GOODS, :ID_PRODUCER, :SERIA, :NAME, :BARCODE, :GTIN)
    INTO :RESULT_ISBADSERIA, :RESULT_ID_BAD_SERIES;
    IF (RESULT_ID_BAD_SERIES IS NOT NULL) THEN
    BEGIN
        SELECT RESULT_NAME FROM GET_TYPENAME_BS(:RESULT_ISBADSERIA) INTO :RESULT_TYPENAME;
        SELECT B.NAME, B.FORM, B.NAME_PRODUCERS, B.NAME_COUNTRIES, B.SERIA, B.BARCODE, B.PARAM,
               L.ID, L.NAME, L.DATE_DOC, L.DATE_REG
        FROM BAD_SERIES B LEFT JOIN BAD_S_LETTERS L ON L.ID = B.ID_BAD_S_LETTERS
        WHERE B.ID = :RESULT_ID_BAD_SERIES
        INTO :RESULT_NAME, :RESULT_FORM, :RESULT_NAME_PRODUCERS, :RESULT_NAME_COUNTRIES, :RESULT_SERIA,
             :RESULT_BARCODE, :RESULT_PARAM, :RESULT_ID_LETTER, :RESULT_NAME_LETTER,
             :RESULT_DATE_DOC_LETTER, :RESULT_DATE_REG_LETTER;
    END
    SUSPEND;
END^

/* The result of the last check of a batch, at most one row per card: -1 deleted (no series
   given), 1 inserted, 2 updated, 0 nothing changed. The card's rows are found by its index, never
   by walking the whole table in id order. */
CREATE OR ALTER PROCEDURE SAVE_CARDS_BS (ID_CARDS BIGINT, ID_BAD_SERIES BIGINT, BS_TYPE SMALLINT,
    BS_TYPENAME VARCHAR(1000) = NULL)
RETURNS (RESULT SMALLINT)
AS
    DECLARE VARIABLE ID BIGINT;
    DECLARE VARIABLE OLD_BS BIGINT;
    DECLARE VARIABLE OLD_TYPE SMALLINT;
    DECLARE VARIABLE OLD_NAME VARCHAR(1000);
BEGIN
    RESULT = 0;
    IF (ID_CARDS IS NULL) THEN
    BEGIN
        SUSPEND;
        EXIT;
    END
    IF (ID_BAD_SERIES IS NULL) THEN
    BEGIN
        DELETE FROM CARDS_BS WHERE ID_CARDS = :ID_CARDS;
        IF (ROW_COUNT > 0) THEN
            RESULT = -1;
        SUSPEND;
        EXIT;
    END
    SELECT FIRST 1 ID, ID_BAD_SERIES, BS_TYPE, BS_TYPENAME FROM CARDS_BS WHERE ID_CARDS = :ID_CARDS ORDER BY ID + 0
    INTO :ID, :OLD_BS, :OLD_TYPE, :OLD_NAME;
    IF (BS_TYPENAME IS NULL AND BS_TYPE IS NOT NULL) THEN
        SELECT FIRST 1 RESULT_NAME FROM GET_TYPENAME_BS(:BS_TYPE) INTO :BS_TYPENAME;
    IF (ID IS NULL) THEN
    BEGIN
        INSERT INTO CARDS_BS (ID_CARDS, ID_BAD_SERIES, BS_TYPE, BS_TYPENAME)
        VALUES (:ID_CARDS, :ID_BAD_SERIES, :BS_TYPE, :BS_TYPENAME);
        RESULT = 1;
    END
    ELSE IF (OLD_BS IS DISTINCT FROM ID_BAD_SERIES OR OLD_TYPE IS DISTINCT FROM BS_TYPE
             OR OLD_NAME IS DISTINCT FROM BS_TYPENAME) THEN
    BEGIN
        UPDATE CARDS_BS SET ID_BAD_SERIES = :ID_BAD_SERIES, BS_TYPE = :BS_TYPE, BS_TYPENAME = :BS_TYPENAME
        WHERE ID = :ID;
        RESULT = 2;
    END
    SUSPEND;
END^

SET TERM ; ^
