/* The goods lists' group names, planned whatever the index statistics say: a goods' groups found from its
   own few links, its code groups by one code lookup for each prefix of its code. */

SET TERM ^ ;

CREATE OR ALTER FUNCTION GET_GOODS_GROUPS_NAMES (ID_GOODS BIGINT, ID_CAT BIGINT)
RETURNS VARCHAR(300)
AS
    DECLARE VARIABLE N TYPE OF COLUMN GOODS_GROUPS.NAME;
    DECLARE VARIABLE R VARCHAR(300);
BEGIN
    /* The left join keeps the links first; the condition on the group drops the rows it extends. */
    FOR SELECT GG.NAME FROM GOODS_GROUPS_REF GGR LEFT JOIN GOODS_GROUPS GG ON GG.ID = GGR.ID_GOODS_GROUPS
        WHERE GGR.ID_GOODS = :ID_GOODS AND GG.ID_GOODS_GROUPS_CAT = :ID_CAT
        INTO :N
    DO
        IF (N IS NOT NULL) THEN
            R = IIF(R IS NULL, N, R || ', ' || N);
    RETURN R;
END^

CREATE OR ALTER FUNCTION GET_GOODS_CODE_GROUPS_NAMES (CODE_GOODS VARCHAR(1000))
RETURNS VARCHAR(300)
AS
    DECLARE VARIABLE N TYPE OF COLUMN GOODS_GROUPS.NAME;
    DECLARE VARIABLE R VARCHAR(300);
    DECLARE VARIABLE K INTEGER = 0;
    DECLARE VARIABLE L INTEGER;
BEGIN
    /* Shortest prefix first is the order of the codes. The length test keeps a code that ends in spaces
       from matching a shorter prefix, as equality pads; "+ 0" keeps the category index out of each lookup. */
    L = CHAR_LENGTH(CODE_GOODS);
    WHILE (K <= L) DO
    BEGIN
        FOR SELECT NAME FROM GOODS_GROUPS
            WHERE CODE = LEFT(:CODE_GOODS, :K) AND CHAR_LENGTH(CODE) = :K
                AND ID_GOODS_GROUPS_CAT + 0 IS NULL AND ISDISABLED = 0
            INTO :N
        DO
            IF (N IS NOT NULL) THEN
                R = IIF(R IS NULL, N, R || '->' || N);
        K = K + 1;
    END
    RETURN R;
END^

SET TERM ; ^
COMMIT;
