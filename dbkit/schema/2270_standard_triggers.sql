/* Every table's standard trigger <T>_BIU0 in its present form: the row's storage, user and global
   id are worked out in the trigger itself, the same values as GET_STID, GET_ID_DB_USER and
   GET_GLOBAL_ID give, without a function call for every row written. */
RENEW STANDARD TRIGGERS;
