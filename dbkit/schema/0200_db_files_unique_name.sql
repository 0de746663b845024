/* One row per file name of the file store: names are compared upper-cased, and two writers of
   one name could make two rows. Rows that repeat a name keep the one written last. */

DELETE FROM DB_FILES F
WHERE EXISTS (SELECT 1 FROM DB_FILES G
              WHERE UPPER(G.FILENAME) = UPPER(F.FILENAME)
                AND (COALESCE(G.REGDT, TIMESTAMP '1900-01-01') > COALESCE(F.REGDT, TIMESTAMP '1900-01-01')
                     OR (COALESCE(G.REGDT, TIMESTAMP '1900-01-01') = COALESCE(F.REGDT, TIMESTAMP '1900-01-01')
                         AND G.ID > F.ID)));

COMMIT;

DROP INDEX DB_FILES_FILENAME_UPPER;

CREATE UNIQUE INDEX UNQ_DB_FILES_FILENAME ON DB_FILES COMPUTED BY (UPPER(FILENAME));
