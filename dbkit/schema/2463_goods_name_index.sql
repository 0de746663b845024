/* The card file reads its rows by ranges of the goods name, the order it opens in. */
CREATE INDEX IF NOT EXISTS GOODS_NAME ON GOODS (NAME);
