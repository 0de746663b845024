/* The standard print forms of the day's sales, in a new database and at the upgrade of an older
   one: the cash total, the sales statement and the sales journal. A form that the store already
   holds, one a user changed included, is kept as it is. */

STORE FILE 'RepoEdit\Итог по кассе[По умолчанию].FR3' FROM 'cash_total.fr3';
STORE FILE 'RepoEdit\ВедомостьРеализацииТоваров[По умолчанию].FR3' FROM 'sales_statement.fr3';
STORE FILE 'RepoEdit\Журнал продаж[По умолчанию].FR3' FROM 'sales_journal.fr3';
