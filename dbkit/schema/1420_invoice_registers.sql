/* Columns the registers of outgoing and incoming invoices read: the outgoing header's VAT sum, the
   incoming header's user, the waybill's standard route and the route's name. Other scripts may add
   the same columns: every statement is guarded. */

ALTER TABLE OUT_INVOICES ADD IF NOT EXISTS SUMMARY_NDS NUMERIC(18,4);
ALTER TABLE IN_INVOICES ADD IF NOT EXISTS ID_DB_USERS TID;
ALTER TABLE WAYBILLS ADD IF NOT EXISTS ID_STD_WAYBILLS TID;
ALTER TABLE STD_WAYBILLS ADD IF NOT EXISTS NAME VARCHAR(200);

APPLY CONVENTIONS TO OUT_INVOICES, IN_INVOICES, WAYBILLS, STD_WAYBILLS;
