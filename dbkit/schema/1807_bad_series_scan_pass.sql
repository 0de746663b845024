/* The batch scan's match in one pass: the incoming batches of a storage (0: of all) and of those
   with stock (ONLY_POSITIVE = 1) are walked in card order (the index of their cards, no sort),
   each card once, and matched as FIND_IN_BAD_SERIES_ID matches one batch, without a procedure
   call or a settings read per batch and without a sort per step. The registrations of a goods are
   looked up by goods and normal series first, and all of them are read only when none of that
   series is in force. */

CREATE INDEX IF NOT EXISTS BAD_SERIES_REG_GOODS_NORM ON BAD_SERIES_REG (ID_GOODS, SERIANORM_BS);

SET TERM ^ ;

CREATE OR ALTER PROCEDURE FIND_IN_BAD_SERIES_CARDS (ID_STORAGE BIGINT = 0, ONLY_POSITIVE SMALLINT = 1)
RETURNS (ID_CARDS BIGINT, RESULT_ISBADSERIA SMALLINT, RESULT_ID_BAD_SERIES BIGINT)
AS
    DECLARE VARIABLE R SMALLINT;
    DECLARE VARIABLE PCT NUMERIC(5,2);
    DECLARE VARIABLE CARD BIGINT;
    DECLARE VARIABLE ID_GOODS BIGINT;
    DECLARE VARIABLE ID_PRODUCER BIGINT;
    DECLARE VARIABLE SERIA VARCHAR(100);
    DECLARE VARIABLE BARCODE VARCHAR(100);
    DECLARE VARIABLE GTIN VARCHAR(100);
    DECLARE VARIABLE G BIGINT;
    DECLARE VARIABLE NAME VARCHAR(1000);
    DECLARE VARIABLE S VARCHAR(1000);
    DECLARE VARIABLE CODE VARCHAR(100);
    DECLARE VARIABLE K SMALLINT;
    DECLARE VARIABLE T SMALLINT;
    DECLARE VARIABLE ID BIGINT;
    DECLARE VARIABLE W VARCHAR(1000);
    DECLARE VARIABLE M INTEGER;
    DECLARE VARIABLE GID BIGINT;
    DECLARE VARIABLE PASS SMALLINT;
    DECLARE VARIABLE PREFIX VARCHAR(1000);
    DECLARE VARIABLE CAND BIGINT;
    DECLARE VARIABLE CAND_PROD BIGINT;
    DECLARE VARIABLE CAND_NORM VARCHAR(100);
    DECLARE VARIABLE CAND_DATE DATE;
    DECLARE VARIABLE SAME_PROD SMALLINT;
    DECLARE VARIABLE IS_SIMILAR SMALLINT;
    DECLARE VARIABLE BEST_T SMALLINT;
    DECLARE VARIABLE BEST_DATE DATE;
    DECLARE GROUP_GOODS CURSOR FOR (SELECT GG.ID FROM GOODS GG WHERE GG.ID_GROUP_BAD_SERIES = :G);
BEGIN
    SELECT FIRST 1 COALESCE(BS_REPEAL_NEED_CONFIRM, 0), BS_FIND_PERCENT FROM DB_VARS INTO :R, :PCT;
    R = COALESCE(R, 0);
    ID_STORAGE = COALESCE(ID_STORAGE, 0);
    ONLY_POSITIVE = COALESCE(ONLY_POSITIVE, 0);
    FOR SELECT C.ID, IIR.ID_GOODS, C.ID_PRODUCERS, C.SERIA, C.BARCODE, C.GTIN, GD.ID_GROUP_BAD_SERIES, GD.NAME_NORM
        FROM CARDS C
        JOIN IN_INVOICES_ROWS IIR ON IIR.ID_CARDS = C.ID
        JOIN GOODS GD ON GD.ID = IIR.ID_GOODS
        WHERE C.SERIA IS NOT NULL
          AND (:ID_STORAGE = 0
               OR EXISTS (SELECT 1 FROM IN_INVOICES II WHERE II.ID = IIR.ID_IN_INVOICES AND II.ID_STORAGE = :ID_STORAGE))
          AND (:ONLY_POSITIVE = 0
               OR EXISTS (SELECT 1 FROM IN_INVOICES_ROWS_REG BAL WHERE BAL.ID_IN_INVOICES_ROWS = IIR.ID AND BAL.BALANCE > 0))
        ORDER BY C.ID
        INTO :CARD, :ID_GOODS, :ID_PRODUCER, :SERIA, :BARCODE, :GTIN, :G, :NAME
    DO
    BEGIN
        IF (CARD IS DISTINCT FROM ID_CARDS) THEN
        BEGIN
            ID_CARDS = CARD;
            ID = NULL;
            T = NULL;
            /* A series of Latin letters and digits, with blanks and dashes between them, comes out
               of GET_NORMALIZE_SERIES upper-cased less its blanks and dashes: taken so without the
               call; any other series goes through the call. */
            S = REPLACE(REPLACE(UPPER(SERIA), '-', ''), ' ', '');
            IF (S NOT SIMILAR TO '[[:ALNUM:]]*') THEN
                S = GET_NORMALIZE_SERIES(SERIA);

            /* Barcode, then the GTIN less its first character: types 7 and 8; the best type wins,
               then the latest letter, then the highest id. */
            K = 0;
            WHILE (K < 2 AND ID IS NULL) DO
            BEGIN
                CODE = IIF(K = 0, NULLIF(TRIM(BARCODE), ''), NULLIF(SUBSTRING(TRIM(GTIN) FROM 2), ''));
                IF (CODE IS NOT NULL) THEN
                BEGIN
                    BEST_T = 99;
                    FOR SELECT IIF(B.SERIANORM = :S, 7, 8), B.ID, L.DATE_DOC
                        FROM BAD_SERIES B LEFT JOIN BAD_S_LETTERS L ON L.ID = B.ID_BAD_S_LETTERS
                        WHERE B.BARCODE = :CODE
                          AND (B.SERIANORM = :S OR B.SERIANORM IN ('-', 'ВСЕ', 'ВСЕСЕРИИ'))
                          AND (B.ID_BAD_S_LETTERS_REPEAL IS NULL
                               OR (:R = 1 AND NOT EXISTS (SELECT 1 FROM BAD_SERIES_REPEAL_CHECK C WHERE C.ID = B.ID)))
                        INTO :T, :CAND, :CAND_DATE
                    DO
                        IF (T < BEST_T OR (T = BEST_T
                                AND (CAND_DATE > BEST_DATE OR (BEST_DATE IS NULL AND CAND_DATE IS NOT NULL)
                                     OR (CAND_DATE IS NOT DISTINCT FROM BEST_DATE AND CAND > ID)))) THEN
                        BEGIN
                            BEST_T = T;
                            BEST_DATE = CAND_DATE;
                            ID = CAND;
                        END
                    T = BEST_T;
                END
                K = K + 1;
            END

            /* The registrations of the goods or of its synonym group, and the goods put on the
               series itself: types 1 to 5, ranked as FIND_IN_BAD_SERIES_ID ranks them. The first
               pass reads the registrations whose normal series starts with the batch's; when one
               of the same series is in force (type 1 or 2) no other can win, else the second
               pass reads them all. */
            IF (ID IS NULL) THEN
            BEGIN
                BEST_T = 99;
                BEST_DATE = NULL;
                PASS = 0;
                WHILE (PASS < 2 AND BEST_T > 2) DO
                BEGIN
                    PREFIX = IIF(PASS = 0, S, '');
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
                            WHERE REG.ID_GOODS = :GID AND REG.SERIANORM_BS STARTING WITH :PREFIX
                              AND (REG.SERIANORM_BS = :S
                                   OR (:S <> '' AND IIF(CHAR_LENGTH(REG.SERIANORM_BS) > CHAR_LENGTH(:S),
                                                        POSITION(:S IN REG.SERIANORM_BS), POSITION(REG.SERIANORM_BS IN :S)) > 0)
                                   OR (REG.ID_PRODUCERS = :ID_PRODUCER AND REG.SERIANORM_BS IN ('-', 'ВСЕ', 'ВСЕСЕРИИ')))
                            UNION ALL
                            SELECT BS.ID, BS.ID_PRODUCERS, BS.SERIANORM FROM BAD_SERIES BS
                            WHERE BS.ID_GOODS = :GID
                              AND (BS.SERIANORM = :S
                                   OR (:S <> '' AND IIF(CHAR_LENGTH(BS.SERIANORM) > CHAR_LENGTH(:S),
                                                        POSITION(:S IN BS.SERIANORM), POSITION(BS.SERIANORM IN :S)) > 0)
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
                                /* The series itself: still the registration's, still in force. */
                                FOR SELECT L.DATE_DOC FROM BAD_SERIES B LEFT JOIN BAD_S_LETTERS L ON L.ID = B.ID_BAD_S_LETTERS
                                    WHERE B.ID = :CAND AND B.SERIANORM = :CAND_NORM
                                      AND (B.ID_BAD_S_LETTERS_REPEAL IS NULL
                                           OR (:R = 1 AND NOT EXISTS (SELECT 1 FROM BAD_SERIES_REPEAL_CHECK C WHERE C.ID = B.ID)))
                                    INTO :CAND_DATE
                                DO
                                    IF (T < BEST_T
                                            OR CAND_DATE > BEST_DATE OR (BEST_DATE IS NULL AND CAND_DATE IS NOT NULL)
                                            OR (CAND_DATE IS NOT DISTINCT FROM BEST_DATE AND CAND > ID)) THEN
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
                    /* An empty series has read them all already. */
                    PASS = PASS + IIF(PREFIX = '', 2, 1);
                END
                IF (BEST_T < 99) THEN
                    T = BEST_T;
                ELSE
                    ID = NULL;
            END

            /* A similar name and the same series: type 6, the latest letter, then the highest id. */
            IF (ID IS NULL AND NAME IS NOT NULL AND S IS NOT NULL) THEN
            BEGIN
                NAME = TRIM(NAME);
                W = NULL;
                M = NULL;
                IF (COALESCE(PCT, 0) = 0) THEN
                BEGIN
                    W = IIF(POSITION(' ' IN NAME) > 0, SUBSTRING(NAME FROM 1 FOR POSITION(' ' IN NAME) - 1), NAME);
                    IF (CHAR_LENGTH(W) > 4) THEN
                        W = SUBSTRING(W FROM 1 FOR CHAR_LENGTH(W) - 1);
                    IF (W = '') THEN
                        W = NULL;
                END
                ELSE
                    M = MAXVALUE(2, ROUND(PCT * GET_WORDS_CNT(NAME) / 100));
                IF (W IS NOT NULL OR M IS NOT NULL) THEN
                    FOR SELECT B.ID, L.DATE_DOC
                        FROM BAD_SERIES B LEFT JOIN BAD_S_LETTERS L ON L.ID = B.ID_BAD_S_LETTERS
                        WHERE B.SERIANORM = :S
                          AND ((:W IS NOT NULL AND B.NAME_NORM || '' STARTING WITH :W)
                               OR (:M IS NOT NULL AND GET_SIMILAR_CNT(B.NAME_NORM, :NAME) >= :M))
                          AND (B.ID_BAD_S_LETTERS_REPEAL IS NULL
                               OR (:R = 1 AND NOT EXISTS (SELECT 1 FROM BAD_SERIES_REPEAL_CHECK C WHERE C.ID = B.ID)))
                        INTO :CAND, :CAND_DATE
                    DO
                        IF (ID IS NULL OR CAND_DATE > BEST_DATE OR (BEST_DATE IS NULL AND CAND_DATE IS NOT NULL)
                                OR (CAND_DATE IS NOT DISTINCT FROM BEST_DATE AND CAND > ID)) THEN
                        BEGIN
                            T = 6;
                            BEST_DATE = CAND_DATE;
                            ID = CAND;
                        END
            END

            RESULT_ISBADSERIA = IIF(ID IS NULL, 0, T);
            RESULT_ID_BAD_SERIES = ID;
            SUSPEND;
        END
    END
END^

SET TERM ; ^
