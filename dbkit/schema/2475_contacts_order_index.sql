/* The contacts window reads its rows in its two orders (date, time, id) straight from these
   indexes, so that its first screen comes before the whole period is read. */

CREATE INDEX IF NOT EXISTS CONTACTS_DATE_TIME_ID ON CONTACTS (DATE_DOC, TIME_DOC, ID);
CREATE DESCENDING INDEX IF NOT EXISTS CONTACTS_DATE_TIME_ID_DESC ON CONTACTS (DATE_DOC, TIME_DOC, ID);
COMMIT;
