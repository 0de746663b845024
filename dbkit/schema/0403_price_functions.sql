/* Server functions of prices: the money rounding of the program by its numbered modes, a rational
   quantity as a number, and the registered maximum price with every field of its record. */

SET TERM ^ ;

/* VAL rounded to a multiple of 10^ADIGIT (-2 hundredths, 0 whole units, 1 tens) by the mode
   ROUNDTO: -1 nearest with ties toward zero, 0 nearest with ties to even, 1 nearest with ties away
   from zero, 2 toward zero, 100 the database's default mode (DB_VARS.DEFAULTROUNDPARAM); other
   modes round as 0. The rounding acts on the decimal number the double stands for (1.005 is a tie
   at two decimals), as the program's own rounding does. */
CREATE OR ALTER FUNCTION KMROUNDTO (VAL DOUBLE PRECISION, ADIGIT INTEGER = 0, ROUNDTO SMALLINT = 100)
RETURNS DOUBLE PRECISION
AS
    DECLARE VARIABLE MODE SMALLINT;
    DECLARE VARIABLE P DOUBLE PRECISION;
    DECLARE VARIABLE X DOUBLE PRECISION;
    DECLARE VARIABLE T DOUBLE PRECISION;
    DECLARE VARIABLE AX DOUBLE PRECISION;
    DECLARE VARIABLE A DOUBLE PRECISION;
    DECLARE VARIABLE N DOUBLE PRECISION;

    /* The nearest whole number, ties to even. */
    DECLARE FUNCTION RINT (V DOUBLE PRECISION) RETURNS DOUBLE PRECISION
    AS
        DECLARE VARIABLE R DOUBLE PRECISION;
    BEGIN
        R = FLOOR(V);
        IF (V - R > 0.5 OR (V - R = 0.5 AND R - 2 * FLOOR(R / 2) <> 0)) THEN
            R = R + 1;
        RETURN R;
    END
BEGIN
    IF (VAL IS NULL) THEN
        RETURN NULL;
    MODE = COALESCE(ROUNDTO, 100);
    IF (MODE = 100) THEN
        MODE = COALESCE((SELECT FIRST 1 DEFAULTROUNDPARAM FROM DB_VARS), 0);
    ADIGIT = COALESCE(ADIGIT, 0);
    IF (ABS(ADIGIT) > 308) THEN
        RETURN IIF(ADIGIT > 0, 0, VAL);
    P = POWER(CAST(10 AS DOUBLE PRECISION), ABS(ADIGIT));
    IF (ADIGIT < 0 AND ABS(VAL) >= 1.7976931348623157e308 / P) THEN
        RETURN VAL;
    X = IIF(ADIGIT > 0, VAL / P, VAL * P);
    /* A few units in the last place of VAL, scaled: the tolerance that tells a tie. */
    T = ABS(VAL * 5.481726184209375e-16);
    T = IIF(ADIGIT > 0, T / P, T * P);
    IF (T > 0.25) THEN
        T = 0.25;
    AX = ABS(X);
    IF (AX = FLOOR(AX)) THEN
        N = X;
    ELSE IF (MODE = -1) THEN
        N = SIGN(X) * RINT(AX - T);
    ELSE IF (MODE = 1) THEN
        N = SIGN(X) * RINT(AX + T);
    ELSE IF (MODE = 2) THEN
        N = SIGN(X) * FLOOR(AX + T);
    ELSE
    BEGIN
        A = RINT(X - T);
        IF (A - 2 * FLOOR(A / 2) = 0) THEN
            N = A;
        ELSE
            N = RINT(X + T);
    END
    IF (N = 0) THEN
        RETURN 0;
    RETURN IIF(ADIGIT > 0, N * P, N / P);
END^

/* A rational quantity QUANTITY / DNMR as a number (a denominator of 0 or less counts as 1),
   rounded to ADIGIT by KMROUNDTO when ADIGIT is given. */
CREATE OR ALTER FUNCTION GET_RATIONAL_DBL (QUANTITY BIGINT, DNMR INTEGER, ADIGIT INTEGER = NULL,
                                           ROUNDTO SMALLINT = 100)
RETURNS DOUBLE PRECISION
AS
    DECLARE VARIABLE R DOUBLE PRECISION;
BEGIN
    IF (QUANTITY IS NULL) THEN
        RETURN NULL;
    IF (COALESCE(DNMR, 0) <= 0) THEN
        DNMR = 1;
    R = CAST(QUANTITY AS DOUBLE PRECISION) / DNMR;
    IF (ADIGIT IS NOT NULL) THEN
        R = KMROUNDTO(R, ADIGIT, ROUNDTO);
    RETURN R;
END^

/* The registered maximum price of goods: the row registered to the goods (and producer when
   given), else the row of its barcode or GTIN, in force at the date; no row when none. Every field
   of the program's record of a registered price is answered; those the register's tables do not
   keep are Null. */
CREATE OR ALTER PROCEDURE GET_REGISTRY_PRICE (
    ID_GOODS BIGINT, ID_PRODUCERS BIGINT, BARCODE VARCHAR(100), GTIN VARCHAR(100),
    CURR_DATE TIMESTAMP, ISLIVENEED SMALLINT)
RETURNS (PRICE NUMERIC(18,4), NAME VARCHAR(1000), FORM VARCHAR(1000), NAME_PRODUCER VARCHAR(1000),
         NAME_PRODUCER_COUNTRY VARCHAR(1000), MNN VARCHAR(1000), ID BIGINT, CODE VARCHAR(100),
         REG_DATE DATE, REG_NUMBER VARCHAR(100), DATE_START DATE, DATE_END DATE,
         NAME_OWNER VARCHAR(1000), NAME_OWNER_COUNTRY VARCHAR(1000), NAME_PACKER VARCHAR(1000),
         NAME_PACKER_COUNTRY VARCHAR(1000), NAME_ISSUING_CONTROL VARCHAR(1000),
         NAME_ISSUING_CONTROL_COUNTRY VARCHAR(1000), PLACE_CAP INTEGER, ORDER_NUMBER VARCHAR(100),
         NAME_SOURCE VARCHAR(1000), INPUT_DATE DATE, ISPRIMARY_PACK SMALLINT, ID_OSTEX BIGINT)
AS
BEGIN
    CURR_DATE = COALESCE(CURR_DATE, CURRENT_TIMESTAMP);
    NAME_OWNER = NULL;
    NAME_OWNER_COUNTRY = NULL;
    NAME_PACKER = NULL;
    NAME_PACKER_COUNTRY = NULL;
    NAME_ISSUING_CONTROL = NULL;
    NAME_ISSUING_CONTROL_COUNTRY = NULL;
    PLACE_CAP = NULL;
    ORDER_NUMBER = NULL;
    NAME_SOURCE = NULL;
    INPUT_DATE = NULL;
    ISPRIMARY_PACK = NULL;
    ID_OSTEX = NULL;
    FOR SELECT FIRST 1 P.PRICE, P.NAME, P.FORM, P.NAME_PRODUCER, P.NAME_PRODUCER_COUNTRY, P.MNN, P.ID, P.CODE,
               P.REG_DATE, P.REG_NUMBER, P.DATE_START, P.DATE_END
        FROM REGISTRY_PRICES P
        WHERE (EXISTS (SELECT 1 FROM REGISTRY_PRICES_REG G
                       WHERE G.ID_REGISTRY_PRICES = P.ID AND G.ID_GOODS = :ID_GOODS
                         AND (:ID_PRODUCERS IS NULL OR G.ID_PRODUCERS IS NULL OR G.ID_PRODUCERS = :ID_PRODUCERS))
               OR (:BARCODE IS NOT NULL AND P.BARCODE = :BARCODE)
               OR (:GTIN IS NOT NULL AND P.GTIN = :GTIN))
          AND (P.DATE_START IS NULL OR P.DATE_START <= :CURR_DATE)
          AND (P.DATE_END IS NULL OR P.DATE_END >= CAST(:CURR_DATE AS DATE))
          AND (:ISLIVENEED IS NULL OR COALESCE(P.ISLIVENEED, 0) = :ISLIVENEED)
        ORDER BY P.DATE_START DESC NULLS LAST, P.ID DESC
        INTO :PRICE, :NAME, :FORM, :NAME_PRODUCER, :NAME_PRODUCER_COUNTRY, :MNN, :ID, :CODE,
             :REG_DATE, :REG_NUMBER, :DATE_START, :DATE_END
    DO
        SUSPEND;
END^

SET TERM ; ^
