/* The money type of computed sums in list queries (the VAT and sum expressions cast to it). */

CREATE DOMAIN TMONEY_NULL AS NUMERIC(18,4);
