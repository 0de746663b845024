/* The counterparty card finds a counterparty's services and contracts through these indexes,
   the contracts of a period within its dates. */

CREATE INDEX IF NOT EXISTS SERVICE_JOB_JOURNAL_CL_ORGS ON SERVICE_JOB_JOURNAL_CL (ID_ORGS);
CREATE INDEX IF NOT EXISTS OUT_ORGS_CONTRACTS_ORGS_DATE ON OUT_ORGS_CONTRACTS (ID_ORGS, DATE_DOC);
CREATE INDEX IF NOT EXISTS IN_ORGS_CONTRACTS_ORGS_DATE ON IN_ORGS_CONTRACTS (ID_ORGS, DATE_DOC);

/* The contracts lists read the contracts in their order (date, number) straight from these
   indexes, both ways, so that their first rows come before the whole list is read; a contract's
   visits are counted within its dates. */
CREATE INDEX IF NOT EXISTS OUT_ORGS_CONTRACTS_DATE_NUMBER ON OUT_ORGS_CONTRACTS (DATE_DOC, NUMBER_DOC);
CREATE DESCENDING INDEX IF NOT EXISTS OUT_ORGS_CONTRACTS_DATE_NUM_D ON OUT_ORGS_CONTRACTS (DATE_DOC, NUMBER_DOC);
CREATE INDEX IF NOT EXISTS VISITORS_ORGS_DT_END ON VISITORS (ID_ORGS, DT_END);
COMMIT;
