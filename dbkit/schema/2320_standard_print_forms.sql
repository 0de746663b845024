/* The standard print forms of a new database, added to an older one as well: report variants made
   for this program (FastReport templates of its own), put into the file store under the variant
   "По умолчанию" of their reports. A form that the store already holds, one a user changed
   included, is kept as it is. */

/* Incoming and outgoing invoices and the invoice-facture of both windows. */
STORE FILE 'RepoEdit\Приходная накладная[По умолчанию].FR3' FROM 'in_invoice.fr3';
STORE FILE 'RepoEdit\Расходная накладная[По умолчанию].FR3' FROM 'out_invoice.fr3';
STORE FILE 'RepoEdit\Счет-фактура[По умолчанию].FR3' FROM 'invoice_facture.fr3';

/* Price tags of the price-tag buffer and the copy of a retail check. */
STORE FILE 'RepoEdit\Ценники[По умолчанию].FR3' FROM 'price_tags.fr3';
STORE FILE 'RepoEdit\Чек розницы[По умолчанию].FR3' FROM 'cash_check.fr3';

/* A request to a supplier, printed from the requests window and attached to a request sent. */
STORE FILE 'RepoEdit\Заявка[По умолчанию].FR3' FROM 'supplier_request.fr3';

/* The lists of the reference books, by their list windows. */
STORE FILE 'RepoEdit\tr7RefCountriesForm[По умолчанию].FR3' FROM 'list_countries.fr3';
STORE FILE 'RepoEdit\tr7RefCitiesForm[По умолчанию].FR3' FROM 'list_cities.fr3';
STORE FILE 'RepoEdit\tR7RefBanksForm[По умолчанию].FR3' FROM 'list_banks.fr3';
STORE FILE 'RepoEdit\tR7RefOrgGroupsForm[По умолчанию].FR3' FROM 'list_org_groups.fr3';
STORE FILE 'RepoEdit\tR7RefOrgsForm[По умолчанию].FR3' FROM 'list_orgs.fr3';
STORE FILE 'RepoEdit\tR7RefProducersForm[По умолчанию].FR3' FROM 'list_producers.fr3';
STORE FILE 'RepoEdit\tR7RefSertifForm[По умолчанию].FR3' FROM 'list_certifiers.fr3';
STORE FILE 'RepoEdit\tR7RefGoodsForm[По умолчанию].FR3' FROM 'list_goods.fr3';
STORE FILE 'RepoEdit\tR7RefGoodsGroupsForm[По умолчанию].FR3' FROM 'list_goods_groups.fr3';
STORE FILE 'RepoEdit\TR7DocReasonsRefForm[По умолчанию].FR3' FROM 'list_doc_reasons.fr3';
STORE FILE 'RepoEdit\TEnumsForm[По умолчанию].FR3' FROM 'list_enums.fr3';
STORE FILE 'RepoEdit\Tr7RefUsersForm[По умолчанию].FR3' FROM 'list_users.fr3';
STORE FILE 'RepoEdit\Tr7RefUserGroupsForm[По умолчанию].FR3' FROM 'list_user_groups.fr3';
STORE FILE 'RepoEdit\tR7RefValutesForm[По умолчанию].FR3' FROM 'list_currencies.fr3';
STORE FILE 'RepoEdit\tr7RefCuratorsForm[По умолчанию].FR3' FROM 'list_curators.fr3';
