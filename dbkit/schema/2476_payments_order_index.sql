/* The payments list reads its rows in its order (date, id) straight from these indexes, so that
   its first screen comes before the whole period is read. */

CREATE INDEX IF NOT EXISTS IN_PAYMENTS_DATE_ID ON IN_PAYMENTS (DATE_DOC, ID);
CREATE INDEX IF NOT EXISTS OUT_PAYMENTS_DATE_ID ON OUT_PAYMENTS (DATE_DOC, ID);
COMMIT;
