/* The column of the mark look-ups of the data module: batch cards of marked goods. */

ALTER TABLE CARDS ADD IF NOT EXISTS ISMARKING TBOOL;

APPLY CONVENTIONS TO CARDS;
