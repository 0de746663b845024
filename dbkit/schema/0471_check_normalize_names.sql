/* The check of the normalised names: stored normalised texts that differ from what the normalisers
   give now are written again (glossary entries that would then repeat another are deleted), price
   rows with stale normalised names are left to the matching trigger, and every stored text that a
   normaliser would still change is reported. Tables written by later scripts (the ordering
   system's catalogue, the price rows' columns) are reached by dynamic SQL and skipped while they
   are missing. */

SET TERM ^ ;

/* 1 when the table has the column (or, for an empty column name, when the table exists). */
CREATE OR ALTER FUNCTION CHECK_NORMALIZE_HAS (TABLE_NAME VARCHAR(63), COLUMN_NAME VARCHAR(63)) RETURNS SMALLINT
AS
BEGIN
    IF (COALESCE(COLUMN_NAME, '') = '') THEN
        RETURN IIF(EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :TABLE_NAME), 1, 0);
    RETURN IIF(EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS
                       WHERE RDB$RELATION_NAME = :TABLE_NAME AND RDB$FIELD_NAME = :COLUMN_NAME), 1, 0);
END^

/* One repair step: the ids of TABLE_NAME meeting COND are gathered in TEMP_IDS and each row is
   updated by SETS; with CAN_DELETE an update that would repeat another entry deletes the row. */
CREATE OR ALTER PROCEDURE CHECK_NORMALIZE_REPAIR (
    STEP INTEGER, TITLE VARCHAR(200), TABLE_NAME VARCHAR(63), NEEDED_COLUMN VARCHAR(63),
    SETS VARCHAR(2000), COND VARCHAR(4000), CAN_DELETE SMALLINT)
RETURNS (RESULT VARCHAR(8000), CHANGED INTEGER, DELETED INTEGER)
AS
    DECLARE VARIABLE PREFIX VARCHAR(20);
    DECLARE VARIABLE CNT INTEGER = 0;
    DECLARE VARIABLE DONE INTEGER = 0;
    DECLARE VARIABLE ID BIGINT;
BEGIN
    CHANGED = 0;
    DELETED = 0;
    PREFIX = STEP || '/22';
    DELETE FROM TEMP_IDS;
    IF (CHECK_NORMALIZE_HAS(TABLE_NAME, NEEDED_COLUMN) = 1) THEN
    BEGIN
        EXECUTE STATEMENT ('insert into TEMP_IDS (TAGVALUE, ID) select ''CHECKNORM'', ID from ' || TABLE_NAME
                           || ' where ' || COND);
        CNT = (SELECT COUNT(*) FROM TEMP_IDS WHERE TAGVALUE = 'CHECKNORM');
    END
    RESULT = PREFIX || TITLE || ' /' || CNT;
    SUSPEND;
    FOR SELECT ID FROM TEMP_IDS WHERE TAGVALUE = 'CHECKNORM' ORDER BY ID INTO :ID DO
    BEGIN
        IF (CAN_DELETE = 1) THEN
        BEGIN
            EXECUTE STATEMENT ('update ' || TABLE_NAME || ' set ' || SETS || ' where ID = ?') (:ID);
            CHANGED = CHANGED + 1;
            WHEN SQLCODE -803, EXCEPTION EXCEPTION_UNIQUE_GOODS_GLOSSARY, EXCEPTION EXCEPTION_UNIQUE_GLOSSARY DO
            BEGIN
                EXECUTE STATEMENT ('delete from ' || TABLE_NAME || ' where ID = ?') (:ID);
                DELETED = DELETED + 1;
            END
        END
        ELSE
        BEGIN
            EXECUTE STATEMENT ('update ' || TABLE_NAME || ' set ' || SETS || ' where ID = ?') (:ID);
            CHANGED = CHANGED + 1;
        END
        DONE = DONE + 1;
        IF (MOD(DONE, 100) = 0) THEN
        BEGIN
            RESULT = PREFIX || TITLE || DONE || '/' || CNT;
            SUSPEND;
        END
    END
    IF (DELETED > 0) THEN
    BEGIN
        RESULT = PREFIX || TITLE || ' удал:' || DELETED;
        SUSPEND;
    END
    DELETE FROM TEMP_IDS WHERE TAGVALUE = 'CHECKNORM';
    /* The last row carries the totals. */
    RESULT = NULL;
    SUSPEND;
END^

/* Stored texts of one column that the normaliser FUNC would still change. */
CREATE OR ALTER PROCEDURE CHECK_NORMALIZE_FUNC (TABLE_NAME VARCHAR(63), COLUMN_NAME VARCHAR(63), FUNC VARCHAR(63))
RETURNS (RESULT VARCHAR(8000))
AS
    DECLARE VARIABLE S_OLD VARCHAR(1000);
    DECLARE VARIABLE S_NEW VARCHAR(1000);
BEGIN
    IF (CHECK_NORMALIZE_HAS(TABLE_NAME, COLUMN_NAME) = 0) THEN
        EXIT;
    FOR EXECUTE STATEMENT ('select distinct ' || COLUMN_NAME || ', ' || FUNC || '(' || COLUMN_NAME || ') from '
                           || TABLE_NAME || ' where ' || COLUMN_NAME || ' is not null and ' || COLUMN_NAME
                           || ' is distinct from ' || FUNC || '(' || COLUMN_NAME || ')')
        INTO :S_OLD, :S_NEW
    DO
    BEGIN
        RESULT = S_OLD || ' -> ' || S_NEW;
        SUSPEND;
    END
END^

CREATE OR ALTER PROCEDURE CHECK_NORMALIZENAMES
RETURNS (RESULT VARCHAR(8000))
AS
    DECLARE VARIABLE STEP INTEGER = 0;
    DECLARE VARIABLE TABLE_NAME VARCHAR(63);
    DECLARE VARIABLE FUNC VARCHAR(63);
    DECLARE VARIABLE TITLE VARCHAR(200);
    DECLARE VARIABLE KIND VARCHAR(20);
    DECLARE VARIABLE SETS VARCHAR(2000);
    DECLARE VARIABLE COND VARCHAR(4000);
    DECLARE VARIABLE NEEDED VARCHAR(63);
    DECLARE VARIABLE IS_GLOSSARY SMALLINT;
    DECLARE VARIABLE C INTEGER;
    DECLARE VARIABLE D INTEGER;
    DECLARE VARIABLE CHANGED INTEGER = 0;
    DECLARE VARIABLE DELETED INTEGER = 0;
    DECLARE VARIABLE FOUND_ALL INTEGER = 0;
    DECLARE VARIABLE FOUND INTEGER;
    DECLARE VARIABLE I INTEGER;
    DECLARE VARIABLE S VARCHAR(8000);
BEGIN
    /* Repair steps 1..15: books, their glossaries and the ordering system's catalogue. */
    WHILE (STEP < 15) DO
    BEGIN
        STEP = STEP + 1;
        IS_GLOSSARY = 0;
        NEEDED = 'NAME_NORM';
        IF (STEP = 1) THEN BEGIN TABLE_NAME = 'COUNTRIES'; FUNC = 'GET_NORMALIZE_NAME_COUNTRY'; TITLE = ' нормализации в странах '; END
        IF (STEP = 2) THEN BEGIN TABLE_NAME = 'COUNTRIES_GLOSSARY'; FUNC = 'GET_NORMALIZE_NAME_COUNTRY'; TITLE = ' глоссарии в странах '; IS_GLOSSARY = 1; END
        IF (STEP = 3) THEN BEGIN TABLE_NAME = 'COUNTRIES_OX'; FUNC = 'GET_NORMALIZE_NAME_COUNTRY'; TITLE = ' нормализации в странах ostex '; END
        IF (STEP = 4) THEN BEGIN TABLE_NAME = 'ORGS'; FUNC = 'GET_NORMALIZE_NAME_ORG'; TITLE = ' нормализации в организациях '; END
        IF (STEP = 5) THEN BEGIN TABLE_NAME = 'ORGS_GLOSSARY'; FUNC = 'GET_NORMALIZE_NAME_ORG'; TITLE = ' глоссарии в организациях '; IS_GLOSSARY = 1; END
        IF (STEP = 6) THEN BEGIN TABLE_NAME = 'BANKS'; FUNC = 'GET_NORMALIZE_NAME'; TITLE = ' нормализации в банках '; END
        IF (STEP = 7) THEN BEGIN TABLE_NAME = 'CITIES'; FUNC = 'GET_NORMALIZE_NAME'; TITLE = ' нормализации в городах '; END
        IF (STEP = 8) THEN BEGIN TABLE_NAME = 'PRODUCERS'; FUNC = 'GET_NORMALIZE_NAME_PRODUCER'; TITLE = ' нормализации в производителях '; END
        IF (STEP = 9) THEN BEGIN TABLE_NAME = 'PRODUCERS_GLOSSARY'; FUNC = 'GET_NORMALIZE_NAME_PRODUCER'; TITLE = ' глоссарии в производителях '; IS_GLOSSARY = 1; END
        IF (STEP = 10) THEN BEGIN TABLE_NAME = 'PRODUCERS_OX'; FUNC = 'GET_NORMALIZE_NAME_PRODUCER'; TITLE = ' нормализации в производителях ostex '; END
        IF (STEP = 11) THEN BEGIN TABLE_NAME = 'CERTIFIERS'; FUNC = 'GET_NORMALIZE_NAME_CERTIF'; TITLE = ' нормализации в органах сертификации '; END
        IF (STEP = 12) THEN BEGIN TABLE_NAME = 'CERTIFIERS_GLOSSARY'; FUNC = 'GET_NORMALIZE_NAME_CERTIF'; TITLE = ' глоссарии в органах сертификации '; IS_GLOSSARY = 1; END
        IF (STEP = 13) THEN BEGIN TABLE_NAME = 'GOODS'; FUNC = 'GET_NORMALIZE_NAME_GOODS'; TITLE = ' нормализации в товарах '; END
        IF (STEP = 14) THEN BEGIN TABLE_NAME = 'GOODS_GLOSSARY'; FUNC = 'GET_NORMALIZE_NAME_GOODS'; TITLE = ' глоссарии в товарах '; IS_GLOSSARY = 1; END
        IF (STEP = 15) THEN BEGIN TABLE_NAME = 'GOODS_OX'; FUNC = 'GET_NORMALIZE_NAME_GOODS'; TITLE = ' нормализации в товарах ostex '; END
        IF (IS_GLOSSARY = 1) THEN
        BEGIN
            NEEDED = 'NAME';
            SETS = 'NAME = ' || FUNC || '(NAME)';
            COND = 'NAME is distinct from ' || FUNC || '(NAME)';
            IF (CHECK_NORMALIZE_HAS(TABLE_NAME, 'NAME_PRODUCER') = 1) THEN
            BEGIN
                SETS = SETS || ', NAME_PRODUCER = nullif(GET_NORMALIZE_NAME_PRODUCER(NAME_PRODUCER), ''-'')';
                COND = COND || ' or NAME_PRODUCER is distinct from nullif(GET_NORMALIZE_NAME_PRODUCER(NAME_PRODUCER), ''-'')';
            END
            IF (CHECK_NORMALIZE_HAS(TABLE_NAME, 'NAME_COUNTRY') = 1) THEN
            BEGIN
                SETS = SETS || ', NAME_COUNTRY = nullif(GET_NORMALIZE_NAME_COUNTRY(NAME_COUNTRY), ''-'')';
                COND = COND || ' or NAME_COUNTRY is distinct from nullif(GET_NORMALIZE_NAME_COUNTRY(NAME_COUNTRY), ''-'')';
            END
        END
        ELSE
        BEGIN
            SETS = 'NAME_NORM = ' || FUNC || '(NAME)';
            COND = 'NAME_NORM is distinct from ' || FUNC || '(NAME)';
        END
        FOR SELECT RESULT, CHANGED, DELETED
            FROM CHECK_NORMALIZE_REPAIR(:STEP, :TITLE, :TABLE_NAME, :NEEDED, :SETS, :COND, :IS_GLOSSARY)
            INTO :S, :C, :D
        DO
        BEGIN
            IF (S IS NOT NULL) THEN
            BEGIN
                RESULT = S;
                SUSPEND;
            END
            ELSE
            BEGIN
                CHANGED = CHANGED + C;
                DELETED = DELETED + D;
            END
        END
    END

    /* Step 16: price rows whose normalised names are stale get them cleared for the matching
       trigger, which fills them again. */
    STEP = 16;
    COND = '(NAME_NORM is distinct from GET_NORMALIZE_NAME_GOODS(NAME_ORIGINAL) and not exists (select 1 from GOODS G'
        || ' where G.ID = PRICES_ROWS.ID_GOODS and G.NAME_NORM = PRICES_ROWS.NAME_NORM))'
        || ' or (coalesce(NAME_NORM_PRODUCER, ''-'') <> GET_NORMALIZE_NAME_PRODUCER(NAME_PRODUCER_ORIGINAL) and not exists'
        || ' (select 1 from PRODUCERS P where P.ID = PRICES_ROWS.ID_PRODUCERS and P.NAME_NORM = PRICES_ROWS.NAME_NORM_PRODUCER))'
        || ' or (coalesce(NAME_NORM_COUNTRY, ''-'') <> GET_NORMALIZE_NAME_COUNTRY(NAME_COUNTRY_ORIGINAL) and not exists'
        || ' (select 1 from COUNTRIES C where C.ID = PRICES_ROWS.ID_COUNTRIES and C.NAME_NORM = PRICES_ROWS.NAME_NORM_COUNTRY))';
    IF (CHECK_NORMALIZE_HAS('PRICES_ROWS', 'NAME_ORIGINAL') = 0 OR CHECK_NORMALIZE_HAS('PRICES_ROWS', 'NAME_PRODUCER_ORIGINAL') = 0
        OR CHECK_NORMALIZE_HAS('PRICES_ROWS', 'NAME_COUNTRY_ORIGINAL') = 0) THEN
        NEEDED = 'NAME_ORIGINAL_MISSING';
    ELSE
        NEEDED = 'NAME_NORM_COUNTRY';
    FOR SELECT RESULT, CHANGED, DELETED
        FROM CHECK_NORMALIZE_REPAIR(16, ' нормализации в прайс-листах ', 'PRICES_ROWS', :NEEDED,
                                    'NAME_NORM = null, NAME_NORM_PRODUCER = null, NAME_NORM_COUNTRY = null', :COND, 0)
        INTO :S, :C, :D
    DO
    BEGIN
        IF (S IS NOT NULL) THEN
        BEGIN
            RESULT = S;
            SUSPEND;
        END
        ELSE
            CHANGED = CHANGED + C;
    END

    /* Steps 17..22: what each normaliser would still change in the texts it made. */
    WHILE (STEP < 22) DO
    BEGIN
        STEP = STEP + 1;
        FOUND = 0;
        I = 0;
        IF (STEP = 17) THEN BEGIN KIND = 'name'; FUNC = 'GET_NORMALIZE_NAME'; END
        IF (STEP = 18) THEN BEGIN KIND = 'country'; FUNC = 'GET_NORMALIZE_NAME_COUNTRY'; END
        IF (STEP = 19) THEN BEGIN KIND = 'certif'; FUNC = 'GET_NORMALIZE_NAME_CERTIF'; END
        IF (STEP = 20) THEN BEGIN KIND = 'org'; FUNC = 'GET_NORMALIZE_NAME_ORG'; END
        IF (STEP = 21) THEN BEGIN KIND = 'producer'; FUNC = 'GET_NORMALIZE_NAME_PRODUCER'; END
        IF (STEP = 22) THEN BEGIN KIND = 'goods'; FUNC = 'GET_NORMALIZE_NAME_GOODS'; END
        WHILE (I < 4) DO
        BEGIN
            I = I + 1;
            TABLE_NAME = NULL;
            NEEDED = 'NAME_NORM';
            IF (STEP = 17 AND I = 1) THEN TABLE_NAME = 'BANKS';
            IF (STEP = 17 AND I = 2) THEN TABLE_NAME = 'CITIES';
            IF (STEP = 18 AND I = 1) THEN TABLE_NAME = 'COUNTRIES';
            IF (STEP = 18 AND I = 2) THEN BEGIN TABLE_NAME = 'COUNTRIES_GLOSSARY'; NEEDED = 'NAME'; END
            IF (STEP = 18 AND I = 3) THEN TABLE_NAME = 'COUNTRIES_OX';
            IF (STEP = 19 AND I = 1) THEN TABLE_NAME = 'CERTIFIERS';
            IF (STEP = 19 AND I = 2) THEN BEGIN TABLE_NAME = 'CERTIFIERS_GLOSSARY'; NEEDED = 'NAME'; END
            IF (STEP = 20 AND I = 1) THEN TABLE_NAME = 'ORGS';
            IF (STEP = 20 AND I = 2) THEN BEGIN TABLE_NAME = 'ORGS_GLOSSARY'; NEEDED = 'NAME'; END
            IF (STEP = 21 AND I = 1) THEN TABLE_NAME = 'PRODUCERS';
            IF (STEP = 21 AND I = 2) THEN BEGIN TABLE_NAME = 'PRODUCERS_GLOSSARY'; NEEDED = 'NAME'; END
            IF (STEP = 21 AND I = 3) THEN TABLE_NAME = 'PRODUCERS_OX';
            IF (STEP = 21 AND I = 4) THEN BEGIN TABLE_NAME = 'GOODS_GLOSSARY'; NEEDED = 'NAME_PRODUCER'; END
            IF (STEP = 22 AND I = 1) THEN TABLE_NAME = 'GOODS';
            IF (STEP = 22 AND I = 2) THEN BEGIN TABLE_NAME = 'GOODS_GLOSSARY'; NEEDED = 'NAME'; END
            IF (STEP = 22 AND I = 3) THEN TABLE_NAME = 'GOODS_OX';
            IF (TABLE_NAME IS NOT NULL) THEN
                FOR SELECT RESULT FROM CHECK_NORMALIZE_FUNC(:TABLE_NAME, :NEEDED, :FUNC) INTO :S DO
                BEGIN
                    FOUND = FOUND + 1;
                    RESULT = S;
                    SUSPEND;
                END
        END
        FOUND_ALL = FOUND_ALL + FOUND;
        RESULT = STEP || '/22 Проверка корректности функции get_normalizename_' || KIND || ': ' || FOUND || ' найдено. ';
        SUSPEND;
    END

    RESULT = 'Операция проверки нормализованных строк завершена, изменено строк: ' || CHANGED
        || ', удалено в глоссариях: ' || DELETED || ', ошибок нормализации: ' || FOUND_ALL;
    SUSPEND;
END^

SET TERM ; ^
