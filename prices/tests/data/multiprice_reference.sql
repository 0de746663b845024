-- case 0
EXECUTE BLOCK( P1 integer = :P1)
RETURNS (
ID type of column prices_rows.id,
ID_ORG type of column prices_headers.id_orgs,
ID_ORG_CITY type of column cities.id,
PRICE type of column prices_rows.price,
PRICE_DISCOUNT type of column prices_rows.price,
PERCENT_PLUS NUMERIC(10,1),
PERCENT_ONE_PLUS NUMERIC(10,1),
PRICE_FIRST type of column prices_rows.price_first,
PRICE_RTL type of column prices_rows.price_rtl,
ID_GOODS type of column goods.id,
ID_PRODUCERS type of column producers.id,
NAME type of column prices_rows.name_original,
FORM type of column prices_rows.name_original,
NAME_NORM type of column prices_rows.name_norm,
NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer,
NAME_NORM_country type of column prices_rows.name_norm_country,
NAME_PRODUCER type of column prices_rows.name_producer_original,
NAME_COUNTRY type of column prices_rows.name_country_original,
NAME_ORG type of column orgs.name,
SMALLNAME_ORG type of column orgs.smallname,
NAME_ORG_CITY type of column cities.name,
ISLIVENEED type of column goods.isliveneed,
ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed,
ISMARKING type of column prices_rows.ismarking,
GTIN type of column prices_rows.GTIN,
COMMENTS type of column prices_rows.COMMENTS,
ISRECEPTED type of column goods.isrecepted,
ISNEEDRECEPT type of column goods.isneedrecept,
MAXPERCENT type of column goods.MAXPERCENT,
GOODS_NDS type of column goods.nds,
PRICE_NDS type of column prices_rows.nds,
UNITS type of column prices_rows.units,
PLACE_CAP type of column prices_rows.place_cap,
PRICE_REGISTRY type of column prices_rows.price_registry,
PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY,
BARCODE type of column prices_rows.barcode,
SERIA type of column prices_rows.seria,
GOODSCOLORTAG INTEGER,
FORMCOLORTAG INTEGER,
PRODUCERCOLORTAG INTEGER,
MAXPRICE TMONEY,
BALANCE type of column prices_rows_registries.balance,
BALANCE_DNMR type of column prices_rows_registries.balance_dnmr,
BALANCE_DBL TDBL,
BALANCE_STR varchar(50),
PERCENT TMONEY,
PERCENT_ENDS TMONEY,
SHELF_LIFE type of column prices_rows.shelf_life,
SHELF_LIFE_DAYS integer,
CODE type of column prices_rows.code,
CODE_GROUP type of column goods.code,
GROUPCOLORTAG INTEGER,
CODE_original type of column prices_rows.code_goods,
CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer,
CODE_country_original type of column prices_rows.code_country,
ID_ONE_PRICE type of column prices_rows.id,
NAME_ORIGINAL type of column prices_rows.name_original,
NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original,
NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original,
REGDT type of column prices_rows.regdt,
FORMPOS type of column prices_rows.formpos,
MIN_AMOUNT type of column prices_rows.min_amount,
DISCOUNT type of column prices_rows.price_discount,
MNN type of column goods.mnn,
MNN_UPPER type of column goods.mnn,
MNN_RP type of column registry_prices.mnn,
MNN_RP_UPPER type of column registry_prices.mnn,
MNN_P type of column prices_rows.mnn,
MNN_P_UPPER type of column prices_rows.mnn,
ID_GOODS_OX type of column goods_ox.id,
CODE_GOODS_OX type of column goods_ox.code,
ID_PRODUCERS_OX type of column producers_ox.id,
id_countries_ox type of column countries_ox.id,
ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG,
ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG,
ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG,
ID_PRICES_HEADERS type of column prices_headers.id,
CODE_PRICES_HEADERS type of column prices_headers.code,
REGDT_UPDATE_ORG type of column prices_headers_upd.update_org,
REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal,
PRICE_CURRENT type of column goods_registries.price_current,
PRICE_LAST_PREQ type of column prices_rows.price,
DATE_LAST_PREQ DATE,
MIN_PRICE_GROUP type of column prices_rows.price,
MIN_PRICE_GROUP_OTHER type of column prices_rows.price,
PRICE_DIV_GROUP type of column prices_rows.price,
PERCENT_PRICE_GROUP NUMERIC(10,1)
)
AS
declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;
declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;
declare variable CURRENT_NAME type of column prices_rows.name_norm = null;
declare variable CURRENT_FORM type of column prices_rows.name_original = '';
declare variable CURRENT_GROUP type of column goods.code = '';
declare variable CURRENT_PROD_COLOR integer = 0;
declare variable CURRENT_COLOR_TAG integer = 0;
declare variable CURRENT_FORM_COLOR_TAG integer = 0;
declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;
declare variable CURRENT_GROUP_COLOR_TAG integer = 0;
declare variable CURRENT_Price type of column prices_rows.price = null;
declare variable CURRENT_Price1 type of column prices_rows.price = null;
declare variable CURRENT_ID_GOODS TID = null;
declare variable CURRENT_ID_ONE_PRICE TID = null;
declare variable DO_SUSPEND smallint = 1;
declare variable CURRENT_Price_current type of column goods_registries.price_current = null;
declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;
declare variable CURRENT_DATE_last_preq DATE = null;
declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;
begin
  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;
  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;
  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;
  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;
  current_barcode = null;
  FOR select
    pr.id,
    pr.id_GOODS,
    coalesce(tx.name, tx1.name,pr.name_original,'-') as name,
    iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,pr.formpos)) as formpos1,
    pr.name_norm as name_norm,
    pr.name_norm_producer,
    pr.name_norm_country,
    coalesce(px.name,px1.name, pr.name_producer_original,'-') as name_producer,
    coalesce(cx.name,cx1.name,pr.name_country_original,'-') as name_country,
    ph.id_orgs,
    o.id_cities,
    pr.price as price,
    pr.price_discount as price_discount,
    0,
    0,
    0,
    pr.price_first,
    pr.price_rtl,
    o.name as name_org,
    o.smallname,
    (select name from cities where id = o.id_cities),
    tx.isliveneed,
    tx.isrecepted,
    tx.isneedrecept,
    tx.maxpercent,
    tx.nds,
    tx.code as code_group,
    tx.mnn,
    upper(tx.mnn),
    pr.shelf_life-current_date as SHELF_LIFE_DAYS,
    prg.balance,
    prg.balance_dnmr,
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50)),
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as tdbl),
    pr.isliveneed,
    pr.ismarking,
    pr.gtin,
    pr.comments,
    pr.nds,
    pr.units,
    pr.place_cap,
    pr.price_registry,
    pr.barcode,
    pr.seria,
    pr.shelf_life,
    pr.code as code,
    pr.code_goods,
    pr.code_producer,
    pr.code_country,
    pr.name_original,
    pr.name_producer_original,
    pr.name_country_original,
    pr.regdt,
    pr.min_amount,
    ph.discount,
    regp.mnn,
    upper(regp.mnn),
    pr.mnn,
    upper(pr.mnn),
    pr.id_goods_ox,
    pr.id_producers_ox,
    pr.id_countries_ox,
    pr.id_goods_ox_tag,
    pr.id_producers_ox_tag,
    pr.id_countries_ox_tag,
    pr.id_producers,
    ph.id,
    ph.code,
    nullif(regp.price,0) as price_registry_ref,
    tx1.code,
    phu.update_org,
    phu.update_internal
    from prices_rows pr
    join prices_headers ph on pr.id_prices_headers = ph.id
    join ORGS o on o.id = ph.id_orgs
    left join prices_headers_upd phu on pr.id_prices_headers = phu.id
    left join GOODS tx on tx.id = pr.id_GOODS
    left join PRODUCERS px on px.id = pr.id_producers
    left join countries cx on cx.id = pr.id_countries
    left join prices_rows_registries prg on pr.id = prg.id
    left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox
    left join PRODUCERS_OX px1 on px1.id = pr.id_producers_ox
    left join COUNTRIES_OX cx1 on cx1.id = pr.id_countries_ox
    left join get_registry_price(pr.id_goods,pr.id_producers,pr.barcode,null,null,coalesce(tx.isliveneed,pr.isliveneed)) regp on 1=1
    where ph.can_use=1
    order by name_norm,price
    into :ID,:ID_GOODS,:name,:formpos,:name_norm,:name_norm_producer,:name_norm_country,:name_producer,:name_country,:id_org,:id_org_city,:price,:price_discount,:maxprice,:percent,:percent_ends,:price_first,:price_rtl,:name_org,:smallname_org,:name_org_city,:isliveneed,:isrecepted,:isneedrecept,:maxpercent,:goods_nds,:code_group,:mnn,:mnn_upper,:shelf_life_days,:balance,:balance_dnmr,:balance_str,:balance_dbl,:isliveneed_original,:ismarking,:gtin,:comments,:price_nds,:units,:place_cap,:price_registry,:barcode,:seria,:shelf_life,:code,:code_original,:code_producer_original,:code_country_original,:name_original,:name_producer_original,:name_country_original,:regdt,:min_amount,:discount,:mnn_rp,:mnn_rp_upper,:mnn_p,:mnn_p_upper,:id_goods_ox,:id_producers_ox,:id_countries_ox,:id_goods_ox_tag,:id_producers_ox_tag,:id_countries_ox_tag,:id_producers,:id_prices_headers,:code_prices_headers,:price_registry_ref,:code_goods_ox,:regdt_update_org,:regdt_update_internal
  DO
  begin
  if (formpos > 1) then
  begin
    form = substring(name from formpos for 250);
    name = substring(name from 1 for formpos-1); 
  end
  else
    form = '';
  do_suspend = 1;
  if (id_goods is not null) then
  begin
    if (current_id_goods is distinct from id_goods) then
    begin
      current_id_goods = id_goods;
      current_price1 = null; min_price_group = null; min_price_group_other = null;
      price_div_group = null; percent_price_group = null;
      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;
      select first 1 price_current from goods_registries where id_storage is null and id_goods = :current_id_goods into :current_price_current;
    end
  end
  else
  begin
    current_id_goods = null;
    current_id_one_price = null; current_price1 = null; current_price_current = null;
    current_price_last_preq = null; current_date_last_preq = null;
    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;
  end
  price_current = nullif(current_price_current,0);
  price_last_preq = nullif(current_price_last_preq,0);
  date_last_preq = current_date_last_preq;
  id_one_price = current_id_one_price;
  if (name_norm is distinct from current_name) then
  begin
    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;
    current_name = name_norm; current_form = form;
    current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    current_price = price_discount; percent_plus = null;
  end
  else
  begin
    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;
    if (form is distinct from current_form) then
    begin
      if (do_suspend = 1) then current_form_color_tag = 0;
      current_form = form;
    end
    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;
    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from current_name_country) then
    begin
      if (do_suspend = 1) then current_producer_color_tag = 0;
      current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    end
    else if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;
    if (coalesce(current_price,0) <> 0) then
    begin
      if (coalesce(price_discount,0) <> current_price) then
      begin
        percent_plus = round((price_discount  / current_price -1) * 100,1);
        when any do percent_plus = null;
      end
      else
        percent_plus = 0;
    end
  end
  goodscolortag = current_color_tag;
  formcolortag = current_form_color_tag;
  producercolortag = current_producer_color_tag;
  if (current_group <> code_group) then
  begin
    current_group_color_tag = 0;
    current_group = code_group;
  end
  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;
  groupcolortag = current_group_color_tag;
  if(do_suspend=1) then SUSPEND;
  end
end
-- case 1
EXECUTE BLOCK( P1 integer = :P1)
RETURNS (
ID type of column prices_rows.id,
ID_ORG type of column prices_headers.id_orgs,
ID_ORG_CITY type of column cities.id,
PRICE type of column prices_rows.price,
PRICE_DISCOUNT type of column prices_rows.price,
PERCENT_PLUS NUMERIC(10,1),
PERCENT_ONE_PLUS NUMERIC(10,1),
PRICE_FIRST type of column prices_rows.price_first,
PRICE_RTL type of column prices_rows.price_rtl,
ID_GOODS type of column goods.id,
ID_PRODUCERS type of column producers.id,
NAME type of column prices_rows.name_original,
FORM type of column prices_rows.name_original,
NAME_NORM type of column prices_rows.name_norm,
NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer,
NAME_NORM_country type of column prices_rows.name_norm_country,
NAME_PRODUCER type of column prices_rows.name_producer_original,
NAME_COUNTRY type of column prices_rows.name_country_original,
NAME_ORG type of column orgs.name,
SMALLNAME_ORG type of column orgs.smallname,
NAME_ORG_CITY type of column cities.name,
ISLIVENEED type of column goods.isliveneed,
ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed,
ISMARKING type of column prices_rows.ismarking,
GTIN type of column prices_rows.GTIN,
COMMENTS type of column prices_rows.COMMENTS,
ISRECEPTED type of column goods.isrecepted,
ISNEEDRECEPT type of column goods.isneedrecept,
MAXPERCENT type of column goods.MAXPERCENT,
GOODS_NDS type of column goods.nds,
PRICE_NDS type of column prices_rows.nds,
UNITS type of column prices_rows.units,
PLACE_CAP type of column prices_rows.place_cap,
PRICE_REGISTRY type of column prices_rows.price_registry,
PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY,
BARCODE type of column prices_rows.barcode,
SERIA type of column prices_rows.seria,
GOODSCOLORTAG INTEGER,
FORMCOLORTAG INTEGER,
PRODUCERCOLORTAG INTEGER,
MAXPRICE TMONEY,
BALANCE type of column prices_rows_registries.balance,
BALANCE_DNMR type of column prices_rows_registries.balance_dnmr,
BALANCE_DBL TDBL,
BALANCE_STR varchar(50),
PERCENT TMONEY,
PERCENT_ENDS TMONEY,
SHELF_LIFE type of column prices_rows.shelf_life,
SHELF_LIFE_DAYS integer,
CODE type of column prices_rows.code,
CODE_GROUP type of column goods.code,
GROUPCOLORTAG INTEGER,
CODE_original type of column prices_rows.code_goods,
CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer,
CODE_country_original type of column prices_rows.code_country,
ID_ONE_PRICE type of column prices_rows.id,
NAME_ORIGINAL type of column prices_rows.name_original,
NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original,
NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original,
REGDT type of column prices_rows.regdt,
FORMPOS type of column prices_rows.formpos,
MIN_AMOUNT type of column prices_rows.min_amount,
DISCOUNT type of column prices_rows.price_discount,
MNN type of column goods.mnn,
MNN_UPPER type of column goods.mnn,
MNN_RP type of column registry_prices.mnn,
MNN_RP_UPPER type of column registry_prices.mnn,
MNN_P type of column prices_rows.mnn,
MNN_P_UPPER type of column prices_rows.mnn,
ID_GOODS_OX type of column goods_ox.id,
CODE_GOODS_OX type of column goods_ox.code,
ID_PRODUCERS_OX type of column producers_ox.id,
id_countries_ox type of column countries_ox.id,
ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG,
ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG,
ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG,
ID_PRICES_HEADERS type of column prices_headers.id,
CODE_PRICES_HEADERS type of column prices_headers.code,
REGDT_UPDATE_ORG type of column prices_headers_upd.update_org,
REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal,
PRICE_CURRENT type of column goods_registries.price_current,
PRICE_LAST_PREQ type of column prices_rows.price,
DATE_LAST_PREQ DATE,
MIN_PRICE_GROUP type of column prices_rows.price,
MIN_PRICE_GROUP_OTHER type of column prices_rows.price,
PRICE_DIV_GROUP type of column prices_rows.price,
PERCENT_PRICE_GROUP NUMERIC(10,1)
)
AS
declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;
declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;
declare variable CURRENT_NAME type of column prices_rows.name_norm = null;
declare variable CURRENT_FORM type of column prices_rows.name_original = '';
declare variable CURRENT_GROUP type of column goods.code = '';
declare variable CURRENT_PROD_COLOR integer = 0;
declare variable CURRENT_COLOR_TAG integer = 0;
declare variable CURRENT_FORM_COLOR_TAG integer = 0;
declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;
declare variable CURRENT_GROUP_COLOR_TAG integer = 0;
declare variable CURRENT_Price type of column prices_rows.price = null;
declare variable CURRENT_Price1 type of column prices_rows.price = null;
declare variable CURRENT_ID_GOODS TID = null;
declare variable CURRENT_ID_ONE_PRICE TID = null;
declare variable DO_SUSPEND smallint = 1;
declare variable CURRENT_Price_current type of column goods_registries.price_current = null;
declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;
declare variable CURRENT_DATE_last_preq DATE = null;
declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;
begin
  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;
  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;
  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;
  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;
  current_barcode = null;
  FOR select
    pr.id,
    pr.id_GOODS,
    coalesce(tx.name, tx1.name,pr.name_original,'-') as name,
    iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,pr.formpos)) as formpos1,
    pr.name_norm as name_norm,
    pr.name_norm_producer,
    pr.name_norm_country,
    coalesce(px.name,px1.name, pr.name_producer_original,'-') as name_producer,
    coalesce(cx.name,cx1.name,pr.name_country_original,'-') as name_country,
    ph.id_orgs,
    o.id_cities,
    pr.price as price,
    pr.price_discount as price_discount,
    0,
    0,
    0,
    pr.price_first,
    pr.price_rtl,
    o.name as name_org,
    o.smallname,
    (select name from cities where id = o.id_cities),
    tx.isliveneed,
    tx.isrecepted,
    tx.isneedrecept,
    tx.maxpercent,
    tx.nds,
    tx.code as code_group,
    tx.mnn,
    upper(tx.mnn),
    pr.shelf_life-current_date as SHELF_LIFE_DAYS,
    prg.balance,
    prg.balance_dnmr,
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50)),
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as tdbl),
    pr.isliveneed,
    pr.ismarking,
    pr.gtin,
    pr.comments,
    pr.nds,
    pr.units,
    pr.place_cap,
    pr.price_registry,
    pr.barcode,
    pr.seria,
    pr.shelf_life,
    pr.code as code,
    pr.code_goods,
    pr.code_producer,
    pr.code_country,
    pr.name_original,
    pr.name_producer_original,
    pr.name_country_original,
    pr.regdt,
    pr.min_amount,
    ph.discount,
    regp.mnn,
    upper(regp.mnn),
    pr.mnn,
    upper(pr.mnn),
    pr.id_goods_ox,
    pr.id_producers_ox,
    pr.id_countries_ox,
    pr.id_goods_ox_tag,
    pr.id_producers_ox_tag,
    pr.id_countries_ox_tag,
    pr.id_producers,
    ph.id,
    ph.code,
    nullif(regp.price,0) as price_registry_ref,
    tx1.code,
    phu.update_org,
    phu.update_internal
    from prices_rows pr
    join prices_headers ph on pr.id_prices_headers = ph.id
    join ORGS o on o.id = ph.id_orgs
    left join prices_headers_upd phu on pr.id_prices_headers = phu.id
    left join GOODS tx on tx.id = pr.id_GOODS
    left join PRODUCERS px on px.id = pr.id_producers
    left join countries cx on cx.id = pr.id_countries
    left join prices_rows_registries prg on pr.id = prg.id
    left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox
    left join PRODUCERS_OX px1 on px1.id = pr.id_producers_ox
    left join COUNTRIES_OX cx1 on cx1.id = pr.id_countries_ox
    left join get_registry_price(pr.id_goods,pr.id_producers,pr.barcode,null,null,coalesce(tx.isliveneed,pr.isliveneed)) regp on 1=1
    where ph.can_use=1
    order by name_norm,4,price
    into :ID,:ID_GOODS,:name,:formpos,:name_norm,:name_norm_producer,:name_norm_country,:name_producer,:name_country,:id_org,:id_org_city,:price,:price_discount,:maxprice,:percent,:percent_ends,:price_first,:price_rtl,:name_org,:smallname_org,:name_org_city,:isliveneed,:isrecepted,:isneedrecept,:maxpercent,:goods_nds,:code_group,:mnn,:mnn_upper,:shelf_life_days,:balance,:balance_dnmr,:balance_str,:balance_dbl,:isliveneed_original,:ismarking,:gtin,:comments,:price_nds,:units,:place_cap,:price_registry,:barcode,:seria,:shelf_life,:code,:code_original,:code_producer_original,:code_country_original,:name_original,:name_producer_original,:name_country_original,:regdt,:min_amount,:discount,:mnn_rp,:mnn_rp_upper,:mnn_p,:mnn_p_upper,:id_goods_ox,:id_producers_ox,:id_countries_ox,:id_goods_ox_tag,:id_producers_ox_tag,:id_countries_ox_tag,:id_producers,:id_prices_headers,:code_prices_headers,:price_registry_ref,:code_goods_ox,:regdt_update_org,:regdt_update_internal
  DO
  begin
  if (formpos > 1) then
  begin
    form = substring(name from formpos for 250);
  end
  else
    form = '';
  do_suspend = 1;
  if (id_goods is not null) then
  begin
    if (current_id_goods is distinct from id_goods) then
    begin
      current_id_goods = id_goods;
      current_price1 = null; min_price_group = null; min_price_group_other = null;
      price_div_group = null; percent_price_group = null;
      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;
      select first 1 price_current from goods_registries where id_storage is null and id_goods = :current_id_goods into :current_price_current;
    end
  end
  else
  begin
    current_id_goods = null;
    current_id_one_price = null; current_price1 = null; current_price_current = null;
    current_price_last_preq = null; current_date_last_preq = null;
    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;
  end
  price_current = nullif(current_price_current,0);
  price_last_preq = nullif(current_price_last_preq,0);
  date_last_preq = current_date_last_preq;
  id_one_price = current_id_one_price;
  if (name_norm is distinct from current_name) then
  begin
    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;
    current_name = name_norm; current_form = form;
    current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    current_price = price_discount; percent_plus = null;
  end
  else
  begin
    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;
    if (form is distinct from current_form) then
    begin
      if (do_suspend = 1) then current_form_color_tag = 0;
      current_form = form;
    end
    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;
    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from current_name_country) then
    begin
      if (do_suspend = 1) then current_producer_color_tag = 0;
      current_name_producer = name_norm_producer; current_name_country = name_norm_country;
      current_price = price_discount; percent_plus = null;
    end
    else
    begin
      if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;
      if (coalesce(current_price,0) <> 0) then
      begin
        if (coalesce(price_discount,0) <> current_price) then
        begin
          percent_plus = round((price_discount  / current_price -1) * 100,1);
          when any do percent_plus = null;
        end
        else
          percent_plus = 0;
      end
    end
  end
  goodscolortag = current_color_tag;
  formcolortag = current_form_color_tag;
  producercolortag = current_producer_color_tag;
  if (current_group <> code_group) then
  begin
    current_group_color_tag = 0;
    current_group = code_group;
  end
  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;
  groupcolortag = current_group_color_tag;
  if(do_suspend=1) then SUSPEND;
  end
end
-- case 2
EXECUTE BLOCK( P1 integer = :P1)
RETURNS (
ID type of column prices_rows.id,
ID_ORG type of column prices_headers.id_orgs,
ID_ORG_CITY type of column cities.id,
PRICE type of column prices_rows.price,
PRICE_DISCOUNT type of column prices_rows.price,
PERCENT_PLUS NUMERIC(10,1),
PERCENT_ONE_PLUS NUMERIC(10,1),
PRICE_FIRST type of column prices_rows.price_first,
PRICE_RTL type of column prices_rows.price_rtl,
ID_GOODS type of column goods.id,
ID_PRODUCERS type of column producers.id,
NAME type of column prices_rows.name_original,
FORM type of column prices_rows.name_original,
NAME_NORM type of column prices_rows.name_norm,
NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer,
NAME_NORM_country type of column prices_rows.name_norm_country,
NAME_PRODUCER type of column prices_rows.name_producer_original,
NAME_COUNTRY type of column prices_rows.name_country_original,
NAME_ORG type of column orgs.name,
SMALLNAME_ORG type of column orgs.smallname,
NAME_ORG_CITY type of column cities.name,
ISLIVENEED type of column goods.isliveneed,
ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed,
ISMARKING type of column prices_rows.ismarking,
GTIN type of column prices_rows.GTIN,
COMMENTS type of column prices_rows.COMMENTS,
ISRECEPTED type of column goods.isrecepted,
ISNEEDRECEPT type of column goods.isneedrecept,
MAXPERCENT type of column goods.MAXPERCENT,
GOODS_NDS type of column goods.nds,
PRICE_NDS type of column prices_rows.nds,
UNITS type of column prices_rows.units,
PLACE_CAP type of column prices_rows.place_cap,
PRICE_REGISTRY type of column prices_rows.price_registry,
PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY,
BARCODE type of column prices_rows.barcode,
SERIA type of column prices_rows.seria,
GOODSCOLORTAG INTEGER,
FORMCOLORTAG INTEGER,
PRODUCERCOLORTAG INTEGER,
MAXPRICE TMONEY,
BALANCE type of column prices_rows_registries.balance,
BALANCE_DNMR type of column prices_rows_registries.balance_dnmr,
BALANCE_DBL TDBL,
BALANCE_STR varchar(50),
PERCENT TMONEY,
PERCENT_ENDS TMONEY,
SHELF_LIFE type of column prices_rows.shelf_life,
SHELF_LIFE_DAYS integer,
CODE type of column prices_rows.code,
CODE_GROUP type of column goods.code,
GROUPCOLORTAG INTEGER,
CODE_original type of column prices_rows.code_goods,
CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer,
CODE_country_original type of column prices_rows.code_country,
ID_ONE_PRICE type of column prices_rows.id,
NAME_ORIGINAL type of column prices_rows.name_original,
NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original,
NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original,
REGDT type of column prices_rows.regdt,
FORMPOS type of column prices_rows.formpos,
MIN_AMOUNT type of column prices_rows.min_amount,
DISCOUNT type of column prices_rows.price_discount,
MNN type of column goods.mnn,
MNN_UPPER type of column goods.mnn,
MNN_RP type of column registry_prices.mnn,
MNN_RP_UPPER type of column registry_prices.mnn,
MNN_P type of column prices_rows.mnn,
MNN_P_UPPER type of column prices_rows.mnn,
ID_GOODS_OX type of column goods_ox.id,
CODE_GOODS_OX type of column goods_ox.code,
ID_PRODUCERS_OX type of column producers_ox.id,
id_countries_ox type of column countries_ox.id,
ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG,
ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG,
ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG,
ID_PRICES_HEADERS type of column prices_headers.id,
CODE_PRICES_HEADERS type of column prices_headers.code,
REGDT_UPDATE_ORG type of column prices_headers_upd.update_org,
REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal,
PRICE_CURRENT type of column goods_registries.price_current,
PRICE_LAST_PREQ type of column prices_rows.price,
DATE_LAST_PREQ DATE,
MIN_PRICE_GROUP type of column prices_rows.price,
MIN_PRICE_GROUP_OTHER type of column prices_rows.price,
PRICE_DIV_GROUP type of column prices_rows.price,
PERCENT_PRICE_GROUP NUMERIC(10,1)
)
AS
declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;
declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;
declare variable CURRENT_NAME type of column prices_rows.name_norm = null;
declare variable CURRENT_FORM type of column prices_rows.name_original = '';
declare variable CURRENT_GROUP type of column goods.code = '';
declare variable CURRENT_PROD_COLOR integer = 0;
declare variable CURRENT_COLOR_TAG integer = 0;
declare variable CURRENT_FORM_COLOR_TAG integer = 0;
declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;
declare variable CURRENT_GROUP_COLOR_TAG integer = 0;
declare variable CURRENT_Price type of column prices_rows.price = null;
declare variable CURRENT_Price1 type of column prices_rows.price = null;
declare variable CURRENT_ID_GOODS TID = null;
declare variable CURRENT_ID_ONE_PRICE TID = null;
declare variable DO_SUSPEND smallint = 1;
declare variable CURRENT_Price_current type of column goods_registries.price_current = null;
declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;
declare variable CURRENT_DATE_last_preq DATE = null;
declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;
begin
  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;
  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;
  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;
  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;
  current_barcode = null;
  FOR select
    pr.id,
    pr.id_GOODS,
    coalesce(tx.name, tx1.name,pr.name_original,'-') as name,
    iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,pr.formpos)) as formpos1,
    pr.name_norm as name_norm,
    pr.name_norm_producer,
    pr.name_norm_country,
    coalesce(px.name,px1.name, pr.name_producer_original,'-') as name_producer,
    coalesce(cx.name,cx1.name,pr.name_country_original,'-') as name_country,
    ph.id_orgs,
    o.id_cities,
    pr.price as price,
    pr.price_discount as price_discount,
    0,
    0,
    0,
    pr.price_first,
    pr.price_rtl,
    o.name as name_org,
    o.smallname,
    (select name from cities where id = o.id_cities),
    tx.isliveneed,
    tx.isrecepted,
    tx.isneedrecept,
    tx.maxpercent,
    tx.nds,
    tx.code as code_group,
    tx.mnn,
    upper(tx.mnn),
    pr.shelf_life-current_date as SHELF_LIFE_DAYS,
    prg.balance,
    prg.balance_dnmr,
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50)),
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as tdbl),
    pr.isliveneed,
    pr.ismarking,
    pr.gtin,
    pr.comments,
    pr.nds,
    pr.units,
    pr.place_cap,
    pr.price_registry,
    pr.barcode,
    pr.seria,
    pr.shelf_life,
    pr.code as code,
    pr.code_goods,
    pr.code_producer,
    pr.code_country,
    pr.name_original,
    pr.name_producer_original,
    pr.name_country_original,
    pr.regdt,
    pr.min_amount,
    ph.discount,
    regp.mnn,
    upper(regp.mnn),
    pr.mnn,
    upper(pr.mnn),
    pr.id_goods_ox,
    pr.id_producers_ox,
    pr.id_countries_ox,
    pr.id_goods_ox_tag,
    pr.id_producers_ox_tag,
    pr.id_countries_ox_tag,
    pr.id_producers,
    ph.id,
    ph.code,
    nullif(regp.price,0) as price_registry_ref,
    tx1.code,
    phu.update_org,
    phu.update_internal
    from prices_rows pr
    join prices_headers ph on pr.id_prices_headers = ph.id
    join ORGS o on o.id = ph.id_orgs
    left join prices_headers_upd phu on pr.id_prices_headers = phu.id
    left join GOODS tx on tx.id = pr.id_GOODS
    left join PRODUCERS px on px.id = pr.id_producers
    left join countries cx on cx.id = pr.id_countries
    left join prices_rows_registries prg on pr.id = prg.id
    left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox
    left join PRODUCERS_OX px1 on px1.id = pr.id_producers_ox
    left join COUNTRIES_OX cx1 on cx1.id = pr.id_countries_ox
    left join get_registry_price(pr.id_goods,pr.id_producers,pr.barcode,null,null,coalesce(tx.isliveneed,pr.isliveneed)) regp on 1=1
    where ph.can_use=1
    order by name_norm,price_discount
    into :ID,:ID_GOODS,:name,:formpos,:name_norm,:name_norm_producer,:name_norm_country,:name_producer,:name_country,:id_org,:id_org_city,:price,:price_discount,:maxprice,:percent,:percent_ends,:price_first,:price_rtl,:name_org,:smallname_org,:name_org_city,:isliveneed,:isrecepted,:isneedrecept,:maxpercent,:goods_nds,:code_group,:mnn,:mnn_upper,:shelf_life_days,:balance,:balance_dnmr,:balance_str,:balance_dbl,:isliveneed_original,:ismarking,:gtin,:comments,:price_nds,:units,:place_cap,:price_registry,:barcode,:seria,:shelf_life,:code,:code_original,:code_producer_original,:code_country_original,:name_original,:name_producer_original,:name_country_original,:regdt,:min_amount,:discount,:mnn_rp,:mnn_rp_upper,:mnn_p,:mnn_p_upper,:id_goods_ox,:id_producers_ox,:id_countries_ox,:id_goods_ox_tag,:id_producers_ox_tag,:id_countries_ox_tag,:id_producers,:id_prices_headers,:code_prices_headers,:price_registry_ref,:code_goods_ox,:regdt_update_org,:regdt_update_internal
  DO
  begin
  if (formpos > 1) then
  begin
    form = substring(name from formpos for 250);
    name = substring(name from 1 for formpos-1); 
  end
  else
    form = '';
  do_suspend = 1;
  if (id_goods is not null) then
  begin
    if (current_id_goods is distinct from id_goods) then
    begin
      current_id_goods = id_goods;
      current_price1 = null; min_price_group = null; min_price_group_other = null;
      price_div_group = null; percent_price_group = null;
      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;
      select first 1 price_current from goods_registries where id_storage is null and id_goods = :current_id_goods into :current_price_current;
    end
  end
  else
  begin
    current_id_goods = null;
    current_id_one_price = null; current_price1 = null; current_price_current = null;
    current_price_last_preq = null; current_date_last_preq = null;
    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;
  end
  price_current = nullif(current_price_current,0);
  price_last_preq = nullif(current_price_last_preq,0);
  date_last_preq = current_date_last_preq;
  id_one_price = current_id_one_price;
  if (name_norm is distinct from current_name) then
  begin
    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;
    current_name = name_norm; current_form = form;
    current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    current_price = price_discount; percent_plus = null;
  end
  else
  begin
    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;
    if (form is distinct from current_form) then
    begin
      if (do_suspend = 1) then current_form_color_tag = 0;
      current_form = form;
    end
    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;
    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from current_name_country) then
    begin
      if (do_suspend = 1) then current_producer_color_tag = 0;
      current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    end
    else if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;
    if (coalesce(current_price,0) <> 0) then
    begin
      if (coalesce(price_discount,0) <> current_price) then
      begin
        percent_plus = round((price_discount  / current_price -1) * 100,1);
        when any do percent_plus = null;
      end
      else
        percent_plus = 0;
    end
  end
  goodscolortag = current_color_tag;
  formcolortag = current_form_color_tag;
  producercolortag = current_producer_color_tag;
  if (current_group <> code_group) then
  begin
    current_group_color_tag = 0;
    current_group = code_group;
  end
  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;
  groupcolortag = current_group_color_tag;
  if( percent_plus is not null and percent_plus > 5) then do_suspend = 0;
  if(do_suspend=1) then SUSPEND;
  end
end
-- case 3
EXECUTE BLOCK( P1 integer = :P1)
RETURNS (
ID type of column prices_rows.id,
ID_ORG type of column prices_headers.id_orgs,
ID_ORG_CITY type of column cities.id,
PRICE type of column prices_rows.price,
PRICE_DISCOUNT type of column prices_rows.price,
PERCENT_PLUS NUMERIC(10,1),
PERCENT_ONE_PLUS NUMERIC(10,1),
PRICE_FIRST type of column prices_rows.price_first,
PRICE_RTL type of column prices_rows.price_rtl,
ID_GOODS type of column goods.id,
ID_PRODUCERS type of column producers.id,
NAME type of column prices_rows.name_original,
FORM type of column prices_rows.name_original,
NAME_NORM type of column prices_rows.name_norm,
NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer,
NAME_NORM_country type of column prices_rows.name_norm_country,
NAME_PRODUCER type of column prices_rows.name_producer_original,
NAME_COUNTRY type of column prices_rows.name_country_original,
NAME_ORG type of column orgs.name,
SMALLNAME_ORG type of column orgs.smallname,
NAME_ORG_CITY type of column cities.name,
ISLIVENEED type of column goods.isliveneed,
ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed,
ISMARKING type of column prices_rows.ismarking,
GTIN type of column prices_rows.GTIN,
COMMENTS type of column prices_rows.COMMENTS,
ISRECEPTED type of column goods.isrecepted,
ISNEEDRECEPT type of column goods.isneedrecept,
MAXPERCENT type of column goods.MAXPERCENT,
GOODS_NDS type of column goods.nds,
PRICE_NDS type of column prices_rows.nds,
UNITS type of column prices_rows.units,
PLACE_CAP type of column prices_rows.place_cap,
PRICE_REGISTRY type of column prices_rows.price_registry,
PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY,
BARCODE type of column prices_rows.barcode,
SERIA type of column prices_rows.seria,
GOODSCOLORTAG INTEGER,
FORMCOLORTAG INTEGER,
PRODUCERCOLORTAG INTEGER,
MAXPRICE TMONEY,
BALANCE type of column prices_rows_registries.balance,
BALANCE_DNMR type of column prices_rows_registries.balance_dnmr,
BALANCE_DBL TDBL,
BALANCE_STR varchar(50),
PERCENT TMONEY,
PERCENT_ENDS TMONEY,
SHELF_LIFE type of column prices_rows.shelf_life,
SHELF_LIFE_DAYS integer,
CODE type of column prices_rows.code,
CODE_GROUP type of column goods.code,
code_group970001 TID,
GROUPCOLORTAG INTEGER,
CODE_original type of column prices_rows.code_goods,
CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer,
CODE_country_original type of column prices_rows.code_country,
ID_ONE_PRICE type of column prices_rows.id,
NAME_ORIGINAL type of column prices_rows.name_original,
NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original,
NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original,
REGDT type of column prices_rows.regdt,
FORMPOS type of column prices_rows.formpos,
MIN_AMOUNT type of column prices_rows.min_amount,
DISCOUNT type of column prices_rows.price_discount,
MNN type of column goods.mnn,
MNN_UPPER type of column goods.mnn,
MNN_RP type of column registry_prices.mnn,
MNN_RP_UPPER type of column registry_prices.mnn,
MNN_P type of column prices_rows.mnn,
MNN_P_UPPER type of column prices_rows.mnn,
ID_GOODS_OX type of column goods_ox.id,
CODE_GOODS_OX type of column goods_ox.code,
ID_PRODUCERS_OX type of column producers_ox.id,
id_countries_ox type of column countries_ox.id,
ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG,
ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG,
ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG,
ID_PRICES_HEADERS type of column prices_headers.id,
CODE_PRICES_HEADERS type of column prices_headers.code,
REGDT_UPDATE_ORG type of column prices_headers_upd.update_org,
REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal,
PRICE_CURRENT type of column goods_registries.price_current,
PRICE_LAST_PREQ type of column prices_rows.price,
DATE_LAST_PREQ DATE,
MIN_PRICE_GROUP type of column prices_rows.price,
MIN_PRICE_GROUP_OTHER type of column prices_rows.price,
PRICE_DIV_GROUP type of column prices_rows.price,
PERCENT_PRICE_GROUP NUMERIC(10,1)
)
AS
declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;
declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;
declare variable CURRENT_NAME type of column prices_rows.name_norm = null;
declare variable CURRENT_FORM type of column prices_rows.name_original = '';
declare variable CURRENT_GROUP type of column goods.code = '';
declare variable CURRENT_PROD_COLOR integer = 0;
declare variable CURRENT_COLOR_TAG integer = 0;
declare variable CURRENT_FORM_COLOR_TAG integer = 0;
declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;
declare variable CURRENT_GROUP_COLOR_TAG integer = 0;
declare variable CURRENT_Price type of column prices_rows.price = null;
declare variable CURRENT_Price1 type of column prices_rows.price = null;
declare variable CURRENT_ID_GOODS TID = null;
declare variable CURRENT_ID_ONE_PRICE TID = null;
declare variable DO_SUSPEND smallint = 1;
declare variable CURRENT_Price_current type of column goods_registries.price_current = null;
declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;
declare variable CURRENT_DATE_last_preq DATE = null;
declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;
declare variable current_code_group970001 TID = null;
begin
  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;
  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;
  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;
  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;
  current_barcode = null;
  FOR select
    pr.id,
    pr.id_GOODS,
    coalesce(tx.name, tx1.name,pr.name_original,'-') as name,
    iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,pr.formpos)) as formpos1,
    pr.name_norm as name_norm,
    pr.name_norm_producer,
    pr.name_norm_country,
    coalesce(px.name,px1.name, pr.name_producer_original,'-') as name_producer,
    coalesce(cx.name,cx1.name,pr.name_country_original,'-') as name_country,
    ph.id_orgs,
    o.id_cities,
    pr.price as price,
    pr.price_discount as price_discount,
    0,
    0,
    0,
    pr.price_first,
    pr.price_rtl,
    o.name as name_org,
    o.smallname,
    (select name from cities where id = o.id_cities),
    tx.isliveneed,
    tx.isrecepted,
    tx.isneedrecept,
    tx.maxpercent,
    tx.nds,
    tx.code as code_group,
    tx.mnn,
    upper(tx.mnn),
    pr.shelf_life-current_date as SHELF_LIFE_DAYS,
    prg.balance,
    prg.balance_dnmr,
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50)),
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as tdbl),
    pr.isliveneed,
    pr.ismarking,
    pr.gtin,
    pr.comments,
    pr.nds,
    pr.units,
    pr.place_cap,
    pr.price_registry,
    pr.barcode,
    pr.seria,
    pr.shelf_life,
    pr.code as code,
    pr.code_goods,
    pr.code_producer,
    pr.code_country,
    pr.name_original,
    pr.name_producer_original,
    pr.name_country_original,
    pr.regdt,
    pr.min_amount,
    ph.discount,
    regp.mnn,
    upper(regp.mnn),
    pr.mnn,
    upper(pr.mnn),
    pr.id_goods_ox,
    pr.id_producers_ox,
    pr.id_countries_ox,
    pr.id_goods_ox_tag,
    pr.id_producers_ox_tag,
    pr.id_countries_ox_tag,
    pr.id_producers,
    ph.id,
    ph.code,
    nullif(regp.price,0) as price_registry_ref,
    tx1.code,
    phu.update_org,
    phu.update_internal
    from prices_rows pr
    join prices_headers ph on pr.id_prices_headers = ph.id
    join ORGS o on o.id = ph.id_orgs
    left join prices_headers_upd phu on pr.id_prices_headers = phu.id
    left join GOODS tx on tx.id = pr.id_GOODS
    left join PRODUCERS px on px.id = pr.id_producers
    left join countries cx on cx.id = pr.id_countries
    left join prices_rows_registries prg on pr.id = prg.id
    left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox
    left join PRODUCERS_OX px1 on px1.id = pr.id_producers_ox
    left join COUNTRIES_OX cx1 on cx1.id = pr.id_countries_ox
    left join get_registry_price(pr.id_goods,pr.id_producers,pr.barcode,null,null,coalesce(tx.isliveneed,pr.isliveneed)) regp on 1=1
    where ph.can_use=1
    order by tx.code,name_norm,price_discount
    into :ID,:ID_GOODS,:name,:formpos,:name_norm,:name_norm_producer,:name_norm_country,:name_producer,:name_country,:id_org,:id_org_city,:price,:price_discount,:maxprice,:percent,:percent_ends,:price_first,:price_rtl,:name_org,:smallname_org,:name_org_city,:isliveneed,:isrecepted,:isneedrecept,:maxpercent,:goods_nds,:code_group,:mnn,:mnn_upper,:shelf_life_days,:balance,:balance_dnmr,:balance_str,:balance_dbl,:isliveneed_original,:ismarking,:gtin,:comments,:price_nds,:units,:place_cap,:price_registry,:barcode,:seria,:shelf_life,:code,:code_original,:code_producer_original,:code_country_original,:name_original,:name_producer_original,:name_country_original,:regdt,:min_amount,:discount,:mnn_rp,:mnn_rp_upper,:mnn_p,:mnn_p_upper,:id_goods_ox,:id_producers_ox,:id_countries_ox,:id_goods_ox_tag,:id_producers_ox_tag,:id_countries_ox_tag,:id_producers,:id_prices_headers,:code_prices_headers,:price_registry_ref,:code_goods_ox,:regdt_update_org,:regdt_update_internal
  DO
  begin
  if (formpos > 1) then
  begin
    form = substring(name from formpos for 250);
    name = substring(name from 1 for formpos-1); 
  end
  else
    form = '';
  do_suspend = 1;
  if (id_goods is not null) then
  begin
    if (current_id_goods is distinct from id_goods) then
    begin
      current_id_goods = id_goods;
      current_price1 = null; min_price_group = null; min_price_group_other = null;
      price_div_group = null; percent_price_group = null;
      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;
      current_code_group970001 = null;
      select first 1 price_current from goods_registries where id_storage is null and id_goods = :current_id_goods into :current_price_current;
      select first 1 gg.id from goods_groups gg join goods_groups_ref ggr on gg.id=ggr.id_goods_groups where ggr.id_goods = :id_goods and gg.id_goods_groups_cat=970001 into :current_code_group970001;
    end
  end
  else
  begin
    current_id_goods = null;
    current_id_one_price = null; current_price1 = null; current_price_current = null;
    current_price_last_preq = null; current_date_last_preq = null;
    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;
    current_code_group970001 = null;
  end
  price_current = nullif(current_price_current,0);
  price_last_preq = nullif(current_price_last_preq,0);
  date_last_preq = current_date_last_preq;
  id_one_price = current_id_one_price;
  code_group970001 = current_code_group970001;
  if (name_norm is distinct from current_name) then
  begin
    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;
    current_name = name_norm; current_form = form;
    current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    current_price = price_discount; percent_plus = null;
  end
  else
  begin
    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;
    if (form is distinct from current_form) then
    begin
      if (do_suspend = 1) then current_form_color_tag = 0;
      current_form = form;
    end
    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;
    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from current_name_country) then
    begin
      if (do_suspend = 1) then current_producer_color_tag = 0;
      current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    end
    else if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;
    if (coalesce(current_price,0) <> 0) then
    begin
      if (coalesce(price_discount,0) <> current_price) then
      begin
        percent_plus = round((price_discount  / current_price -1) * 100,1);
        when any do percent_plus = null;
      end
      else
        percent_plus = 0;
    end
  end
  goodscolortag = current_color_tag;
  formcolortag = current_form_color_tag;
  producercolortag = current_producer_color_tag;
  if (current_group <> code_group) then
  begin
    current_group_color_tag = 0;
    current_group = code_group;
  end
  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;
  groupcolortag = current_group_color_tag;
  if(do_suspend=1) then SUSPEND;
  end
end
-- case 4
EXECUTE BLOCK( P1 integer = :P1)
RETURNS (
ID type of column prices_rows.id,
ID_ORG type of column prices_headers.id_orgs,
ID_ORG_CITY type of column cities.id,
PRICE type of column prices_rows.price,
PRICE_DISCOUNT type of column prices_rows.price,
PERCENT_PLUS NUMERIC(10,1),
PERCENT_ONE_PLUS NUMERIC(10,1),
PRICE_FIRST type of column prices_rows.price_first,
PRICE_RTL type of column prices_rows.price_rtl,
ID_GOODS type of column goods.id,
ID_PRODUCERS type of column producers.id,
NAME type of column prices_rows.name_original,
FORM type of column prices_rows.name_original,
NAME_NORM type of column prices_rows.name_norm,
NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer,
NAME_NORM_country type of column prices_rows.name_norm_country,
NAME_PRODUCER type of column prices_rows.name_producer_original,
NAME_COUNTRY type of column prices_rows.name_country_original,
NAME_ORG type of column orgs.name,
SMALLNAME_ORG type of column orgs.smallname,
NAME_ORG_CITY type of column cities.name,
ISLIVENEED type of column goods.isliveneed,
ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed,
ISMARKING type of column prices_rows.ismarking,
GTIN type of column prices_rows.GTIN,
COMMENTS type of column prices_rows.COMMENTS,
ISRECEPTED type of column goods.isrecepted,
ISNEEDRECEPT type of column goods.isneedrecept,
MAXPERCENT type of column goods.MAXPERCENT,
GOODS_NDS type of column goods.nds,
PRICE_NDS type of column prices_rows.nds,
UNITS type of column prices_rows.units,
PLACE_CAP type of column prices_rows.place_cap,
PRICE_REGISTRY type of column prices_rows.price_registry,
PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY,
BARCODE type of column prices_rows.barcode,
SERIA type of column prices_rows.seria,
GOODSCOLORTAG INTEGER,
FORMCOLORTAG INTEGER,
PRODUCERCOLORTAG INTEGER,
MAXPRICE TMONEY,
BALANCE type of column prices_rows_registries.balance,
BALANCE_DNMR type of column prices_rows_registries.balance_dnmr,
BALANCE_DBL TDBL,
BALANCE_STR varchar(50),
PERCENT TMONEY,
PERCENT_ENDS TMONEY,
SHELF_LIFE type of column prices_rows.shelf_life,
SHELF_LIFE_DAYS integer,
CODE type of column prices_rows.code,
CODE_GROUP type of column goods.code,
GROUPCOLORTAG INTEGER,
CODE_original type of column prices_rows.code_goods,
CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer,
CODE_country_original type of column prices_rows.code_country,
ID_ONE_PRICE type of column prices_rows.id,
NAME_ORIGINAL type of column prices_rows.name_original,
NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original,
NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original,
REGDT type of column prices_rows.regdt,
FORMPOS type of column prices_rows.formpos,
MIN_AMOUNT type of column prices_rows.min_amount,
DISCOUNT type of column prices_rows.price_discount,
MNN type of column goods.mnn,
MNN_UPPER type of column goods.mnn,
MNN_RP type of column registry_prices.mnn,
MNN_RP_UPPER type of column registry_prices.mnn,
MNN_P type of column prices_rows.mnn,
MNN_P_UPPER type of column prices_rows.mnn,
ID_GOODS_OX type of column goods_ox.id,
CODE_GOODS_OX type of column goods_ox.code,
ID_PRODUCERS_OX type of column producers_ox.id,
id_countries_ox type of column countries_ox.id,
ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG,
ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG,
ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG,
ID_PRICES_HEADERS type of column prices_headers.id,
CODE_PRICES_HEADERS type of column prices_headers.code,
REGDT_UPDATE_ORG type of column prices_headers_upd.update_org,
REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal,
PRICE_CURRENT type of column goods_registries.price_current,
PRICE_LAST_PREQ type of column prices_rows.price,
DATE_LAST_PREQ DATE,
MIN_PRICE_GROUP type of column prices_rows.price,
MIN_PRICE_GROUP_OTHER type of column prices_rows.price,
PRICE_DIV_GROUP type of column prices_rows.price,
PERCENT_PRICE_GROUP NUMERIC(10,1)
)
AS
declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;
declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;
declare variable CURRENT_NAME type of column prices_rows.name_norm = null;
declare variable CURRENT_FORM type of column prices_rows.name_original = '';
declare variable CURRENT_GROUP type of column goods.code = '';
declare variable CURRENT_PROD_COLOR integer = 0;
declare variable CURRENT_COLOR_TAG integer = 0;
declare variable CURRENT_FORM_COLOR_TAG integer = 0;
declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;
declare variable CURRENT_GROUP_COLOR_TAG integer = 0;
declare variable CURRENT_Price type of column prices_rows.price = null;
declare variable CURRENT_Price1 type of column prices_rows.price = null;
declare variable CURRENT_ID_GOODS TID = null;
declare variable CURRENT_ID_ONE_PRICE TID = null;
declare variable DO_SUSPEND smallint = 1;
declare variable CURRENT_Price_current type of column goods_registries.price_current = null;
declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;
declare variable CURRENT_DATE_last_preq DATE = null;
declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;
begin
  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;
  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;
  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;
  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;
  current_barcode = null;
  FOR select
    pr.id,
    pr.id_GOODS,
    coalesce(tx.name, tx1.name,pr.name_original,'-') as name,
    iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,pr.formpos)) as formpos1,
    pr.name_norm as name_norm,
    pr.name_norm_producer,
    pr.name_norm_country,
    coalesce(px.name,px1.name, pr.name_producer_original,'-') as name_producer,
    coalesce(cx.name,cx1.name,pr.name_country_original,'-') as name_country,
    ph.id_orgs,
    o.id_cities,
    pr.price as price,
    pr.price_discount as price_discount,
    0,
    0,
    0,
    pr.price_first,
    pr.price_rtl,
    o.name as name_org,
    o.smallname,
    (select name from cities where id = o.id_cities),
    tx.isliveneed,
    tx.isrecepted,
    tx.isneedrecept,
    tx.maxpercent,
    tx.nds,
    tx.code as code_group,
    tx.mnn,
    upper(tx.mnn),
    pr.shelf_life-current_date as SHELF_LIFE_DAYS,
    prg.balance,
    prg.balance_dnmr,
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50)),
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as tdbl),
    pr.isliveneed,
    pr.ismarking,
    pr.gtin,
    pr.comments,
    pr.nds,
    pr.units,
    pr.place_cap,
    pr.price_registry,
    pr.barcode,
    pr.seria,
    pr.shelf_life,
    pr.code as code,
    pr.code_goods,
    pr.code_producer,
    pr.code_country,
    pr.name_original,
    pr.name_producer_original,
    pr.name_country_original,
    pr.regdt,
    pr.min_amount,
    ph.discount,
    regp.mnn,
    upper(regp.mnn),
    pr.mnn,
    upper(pr.mnn),
    pr.id_goods_ox,
    pr.id_producers_ox,
    pr.id_countries_ox,
    pr.id_goods_ox_tag,
    pr.id_producers_ox_tag,
    pr.id_countries_ox_tag,
    pr.id_producers,
    ph.id,
    ph.code,
    nullif(regp.price,0) as price_registry_ref,
    tx1.code,
    phu.update_org,
    phu.update_internal
    from prices_rows pr
    join prices_headers ph on pr.id_prices_headers = ph.id
    join ORGS o on o.id = ph.id_orgs
    left join prices_headers_upd phu on pr.id_prices_headers = phu.id
    left join GOODS tx on tx.id = pr.id_GOODS
    left join PRODUCERS px on px.id = pr.id_producers
    left join countries cx on cx.id = pr.id_countries
    left join prices_rows_registries prg on pr.id = prg.id
    left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox
    left join PRODUCERS_OX px1 on px1.id = pr.id_producers_ox
    left join COUNTRIES_OX cx1 on cx1.id = pr.id_countries_ox
    left join get_registry_price(pr.id_goods,pr.id_producers,pr.barcode,null,null,coalesce(tx.isliveneed,pr.isliveneed)) regp on 1=1
    where ph.can_use=1
    order by name_norm,price
    into :ID,:ID_GOODS,:name,:formpos,:name_norm,:name_norm_producer,:name_norm_country,:name_producer,:name_country,:id_org,:id_org_city,:price,:price_discount,:maxprice,:percent,:percent_ends,:price_first,:price_rtl,:name_org,:smallname_org,:name_org_city,:isliveneed,:isrecepted,:isneedrecept,:maxpercent,:goods_nds,:code_group,:mnn,:mnn_upper,:shelf_life_days,:balance,:balance_dnmr,:balance_str,:balance_dbl,:isliveneed_original,:ismarking,:gtin,:comments,:price_nds,:units,:place_cap,:price_registry,:barcode,:seria,:shelf_life,:code,:code_original,:code_producer_original,:code_country_original,:name_original,:name_producer_original,:name_country_original,:regdt,:min_amount,:discount,:mnn_rp,:mnn_rp_upper,:mnn_p,:mnn_p_upper,:id_goods_ox,:id_producers_ox,:id_countries_ox,:id_goods_ox_tag,:id_producers_ox_tag,:id_countries_ox_tag,:id_producers,:id_prices_headers,:code_prices_headers,:price_registry_ref,:code_goods_ox,:regdt_update_org,:regdt_update_internal
  DO
  begin
  if (formpos > 1) then
  begin
    form = substring(name from formpos for 250);
    name = substring(name from 1 for formpos-1); 
  end
  else
    form = '';
  do_suspend = 1;
  percent_one_plus = null;
  if (id_goods is not null) then
  begin
    if (current_id_goods is distinct from id_goods) then
    begin
      current_id_goods = id_goods;
      current_price1 = null; min_price_group = null; min_price_group_other = null;
      price_div_group = null; percent_price_group = null;
      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;
      current_id_one_price = null;
      select first 1 price_current from goods_registries where id_storage is null and id_goods = :current_id_goods into :current_price_current;
      select first 1 a.id,a.price_discount from prices_rows a join prices_headers b on a.id_prices_headers = b.id where b.id_orgs =970004 and a.id_goods = :current_id_goods into :current_id_one_price, :current_price1;
    end
  end
  else
  begin
    current_id_goods = null;
    current_id_one_price = null; current_price1 = null; current_price_current = null;
    current_price_last_preq = null; current_date_last_preq = null;
    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;
  end
  price_current = nullif(current_price_current,0);
  price_last_preq = nullif(current_price_last_preq,0);
  date_last_preq = current_date_last_preq;
  id_one_price = current_id_one_price;
  if (coalesce(current_price1,0) <> 0 and coalesce(price_discount,0) > coalesce(current_price1,0)) then
    percent_one_plus = round((price_discount  / current_price1 -1) * 100,1);
  else if (coalesce(price_discount,0) <> 0 and coalesce(price_discount,0) < coalesce(current_price1,0)) then
    percent_one_plus = (-1) * round((current_price1 / price_discount  -1) * 100,1);
  if( id_org <>  970004 and percent_one_plus > -5) then do_suspend = 0;
  if(current_id_one_price is null) then do_suspend = 0; 
  if (name_norm is distinct from current_name) then
  begin
    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;
    current_name = name_norm; current_form = form;
    current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    current_price = price_discount; percent_plus = null;
  end
  else
  begin
    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;
    if (form is distinct from current_form) then
    begin
      if (do_suspend = 1) then current_form_color_tag = 0;
      current_form = form;
    end
    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;
    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from current_name_country) then
    begin
      if (do_suspend = 1) then current_producer_color_tag = 0;
      current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    end
    else if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;
    if (coalesce(current_price,0) <> 0) then
    begin
      if (coalesce(price_discount,0) <> current_price) then
      begin
        percent_plus = round((price_discount  / current_price -1) * 100,1);
        when any do percent_plus = null;
      end
      else
        percent_plus = 0;
    end
  end
  goodscolortag = current_color_tag;
  formcolortag = current_form_color_tag;
  producercolortag = current_producer_color_tag;
  if (current_group <> code_group) then
  begin
    current_group_color_tag = 0;
    current_group = code_group;
  end
  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;
  groupcolortag = current_group_color_tag;
  if(do_suspend=1) then SUSPEND;
  end
end
-- case 5
EXECUTE BLOCK( P1 integer = :P1)
RETURNS (
ID type of column prices_rows.id,
ID_ORG type of column prices_headers.id_orgs,
ID_ORG_CITY type of column cities.id,
PRICE type of column prices_rows.price,
PRICE_DISCOUNT type of column prices_rows.price,
PERCENT_PLUS NUMERIC(10,1),
PERCENT_ONE_PLUS NUMERIC(10,1),
PRICE_FIRST type of column prices_rows.price_first,
PRICE_RTL type of column prices_rows.price_rtl,
ID_GOODS type of column goods.id,
ID_PRODUCERS type of column producers.id,
NAME type of column prices_rows.name_original,
FORM type of column prices_rows.name_original,
NAME_NORM type of column prices_rows.name_norm,
NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer,
NAME_NORM_country type of column prices_rows.name_norm_country,
NAME_PRODUCER type of column prices_rows.name_producer_original,
NAME_COUNTRY type of column prices_rows.name_country_original,
NAME_ORG type of column orgs.name,
SMALLNAME_ORG type of column orgs.smallname,
NAME_ORG_CITY type of column cities.name,
ISLIVENEED type of column goods.isliveneed,
ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed,
ISMARKING type of column prices_rows.ismarking,
GTIN type of column prices_rows.GTIN,
COMMENTS type of column prices_rows.COMMENTS,
ISRECEPTED type of column goods.isrecepted,
ISNEEDRECEPT type of column goods.isneedrecept,
MAXPERCENT type of column goods.MAXPERCENT,
GOODS_NDS type of column goods.nds,
PRICE_NDS type of column prices_rows.nds,
UNITS type of column prices_rows.units,
PLACE_CAP type of column prices_rows.place_cap,
PRICE_REGISTRY type of column prices_rows.price_registry,
PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY,
BARCODE type of column prices_rows.barcode,
SERIA type of column prices_rows.seria,
GOODSCOLORTAG INTEGER,
FORMCOLORTAG INTEGER,
PRODUCERCOLORTAG INTEGER,
MAXPRICE TMONEY,
BALANCE type of column prices_rows_registries.balance,
BALANCE_DNMR type of column prices_rows_registries.balance_dnmr,
BALANCE_DBL TDBL,
BALANCE_STR varchar(50),
PERCENT TMONEY,
PERCENT_ENDS TMONEY,
SHELF_LIFE type of column prices_rows.shelf_life,
SHELF_LIFE_DAYS integer,
CODE type of column prices_rows.code,
CODE_GROUP type of column goods.code,
GROUPCOLORTAG INTEGER,
CODE_original type of column prices_rows.code_goods,
CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer,
CODE_country_original type of column prices_rows.code_country,
ID_ONE_PRICE type of column prices_rows.id,
NAME_ORIGINAL type of column prices_rows.name_original,
NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original,
NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original,
REGDT type of column prices_rows.regdt,
FORMPOS type of column prices_rows.formpos,
MIN_AMOUNT type of column prices_rows.min_amount,
DISCOUNT type of column prices_rows.price_discount,
MNN type of column goods.mnn,
MNN_UPPER type of column goods.mnn,
MNN_RP type of column registry_prices.mnn,
MNN_RP_UPPER type of column registry_prices.mnn,
MNN_P type of column prices_rows.mnn,
MNN_P_UPPER type of column prices_rows.mnn,
ID_GOODS_OX type of column goods_ox.id,
CODE_GOODS_OX type of column goods_ox.code,
ID_PRODUCERS_OX type of column producers_ox.id,
id_countries_ox type of column countries_ox.id,
ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG,
ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG,
ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG,
ID_PRICES_HEADERS type of column prices_headers.id,
CODE_PRICES_HEADERS type of column prices_headers.code,
REGDT_UPDATE_ORG type of column prices_headers_upd.update_org,
REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal,
PRICE_CURRENT type of column goods_registries.price_current,
PRICE_LAST_PREQ type of column prices_rows.price,
DATE_LAST_PREQ DATE,
MIN_PRICE_GROUP type of column prices_rows.price,
MIN_PRICE_GROUP_OTHER type of column prices_rows.price,
PRICE_DIV_GROUP type of column prices_rows.price,
PERCENT_PRICE_GROUP NUMERIC(10,1)
)
AS
declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;
declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;
declare variable CURRENT_NAME type of column prices_rows.name_norm = null;
declare variable CURRENT_FORM type of column prices_rows.name_original = '';
declare variable CURRENT_GROUP type of column goods.code = '';
declare variable CURRENT_PROD_COLOR integer = 0;
declare variable CURRENT_COLOR_TAG integer = 0;
declare variable CURRENT_FORM_COLOR_TAG integer = 0;
declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;
declare variable CURRENT_GROUP_COLOR_TAG integer = 0;
declare variable CURRENT_Price type of column prices_rows.price = null;
declare variable CURRENT_Price1 type of column prices_rows.price = null;
declare variable CURRENT_ID_GOODS TID = null;
declare variable CURRENT_ID_ONE_PRICE TID = null;
declare variable DO_SUSPEND smallint = 1;
declare variable CURRENT_Price_current type of column goods_registries.price_current = null;
declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;
declare variable CURRENT_DATE_last_preq DATE = null;
declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;
begin
  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;
  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;
  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;
  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;
  current_barcode = null;
  FOR select
    pr.id,
    pr.id_GOODS,
    coalesce(tx.name, tx1.name,pr.name_original,'-') as name,
    iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,pr.formpos)) as formpos1,
    pr.name_norm as name_norm,
    pr.name_norm_producer,
    pr.name_norm_country,
    coalesce(px.name,px1.name, pr.name_producer_original,'-') as name_producer,
    coalesce(cx.name,cx1.name,pr.name_country_original,'-') as name_country,
    ph.id_orgs,
    o.id_cities,
    pr.price as price,
    pr.price_discount as price_discount,
    0,
    0,
    0,
    pr.price_first,
    pr.price_rtl,
    o.name as name_org,
    o.smallname,
    (select name from cities where id = o.id_cities),
    tx.isliveneed,
    tx.isrecepted,
    tx.isneedrecept,
    tx.maxpercent,
    tx.nds,
    tx.code as code_group,
    tx.mnn,
    upper(tx.mnn),
    pr.shelf_life-current_date as SHELF_LIFE_DAYS,
    prg.balance,
    prg.balance_dnmr,
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50)),
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as tdbl),
    pr.isliveneed,
    pr.ismarking,
    pr.gtin,
    pr.comments,
    pr.nds,
    pr.units,
    pr.place_cap,
    pr.price_registry,
    pr.barcode,
    pr.seria,
    pr.shelf_life,
    pr.code as code,
    pr.code_goods,
    pr.code_producer,
    pr.code_country,
    pr.name_original,
    pr.name_producer_original,
    pr.name_country_original,
    pr.regdt,
    pr.min_amount,
    ph.discount,
    regp.mnn,
    upper(regp.mnn),
    pr.mnn,
    upper(pr.mnn),
    pr.id_goods_ox,
    pr.id_producers_ox,
    pr.id_countries_ox,
    pr.id_goods_ox_tag,
    pr.id_producers_ox_tag,
    pr.id_countries_ox_tag,
    pr.id_producers,
    ph.id,
    ph.code,
    nullif(regp.price,0) as price_registry_ref,
    tx1.code,
    phu.update_org,
    phu.update_internal
    from prices_rows pr
    join prices_headers ph on pr.id_prices_headers = ph.id
    join ORGS o on o.id = ph.id_orgs
    left join prices_headers_upd phu on pr.id_prices_headers = phu.id
    left join GOODS tx on tx.id = pr.id_GOODS
    left join PRODUCERS px on px.id = pr.id_producers
    left join countries cx on cx.id = pr.id_countries
    left join prices_rows_registries prg on pr.id = prg.id
    left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox
    left join PRODUCERS_OX px1 on px1.id = pr.id_producers_ox
    left join COUNTRIES_OX cx1 on cx1.id = pr.id_countries_ox
    left join get_registry_price(pr.id_goods,pr.id_producers,pr.barcode,null,null,coalesce(tx.isliveneed,pr.isliveneed)) regp on 1=1
    where ph.can_use=1
    order by name_norm,price_discount
    into :ID,:ID_GOODS,:name,:formpos,:name_norm,:name_norm_producer,:name_norm_country,:name_producer,:name_country,:id_org,:id_org_city,:price,:price_discount,:maxprice,:percent,:percent_ends,:price_first,:price_rtl,:name_org,:smallname_org,:name_org_city,:isliveneed,:isrecepted,:isneedrecept,:maxpercent,:goods_nds,:code_group,:mnn,:mnn_upper,:shelf_life_days,:balance,:balance_dnmr,:balance_str,:balance_dbl,:isliveneed_original,:ismarking,:gtin,:comments,:price_nds,:units,:place_cap,:price_registry,:barcode,:seria,:shelf_life,:code,:code_original,:code_producer_original,:code_country_original,:name_original,:name_producer_original,:name_country_original,:regdt,:min_amount,:discount,:mnn_rp,:mnn_rp_upper,:mnn_p,:mnn_p_upper,:id_goods_ox,:id_producers_ox,:id_countries_ox,:id_goods_ox_tag,:id_producers_ox_tag,:id_countries_ox_tag,:id_producers,:id_prices_headers,:code_prices_headers,:price_registry_ref,:code_goods_ox,:regdt_update_org,:regdt_update_internal
  DO
  begin
  if (formpos > 1) then
  begin
    form = substring(name from formpos for 250);
    name = substring(name from 1 for formpos-1); 
  end
  else
    form = '';
  do_suspend = 1;
  if (id_goods is not null) then
  begin
    if (current_id_goods is distinct from id_goods) then
    begin
      current_id_goods = id_goods;
      current_price1 = null; min_price_group = null; min_price_group_other = null;
      price_div_group = null; percent_price_group = null;
      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;
      select first 1 price_current from goods_registries where id_storage is null and id_goods = :current_id_goods into :current_price_current;
      select min(iif(c.id_orgs_groups =970001,a.price_discount,null)),min(iif(c.id_orgs_groups =970001,null,a.price_discount)) from prices_rows a join prices_headers b on a.id_prices_headers = b.id join  orgs c on b.id_orgs = c.id where a.id_goods = :current_id_goods into :min_price_group,:min_price_group_other;
      if (min_price_group is not null and min_price_group_other is not null) then
      begin
        price_div_group = min_price_group - min_price_group_other;
        percent_price_group = (:min_price_group/nullif(:min_price_group_other,0)-1)*100;
      end
    end
  end
  else
  begin
    current_id_goods = null;
    current_id_one_price = null; current_price1 = null; current_price_current = null;
    current_price_last_preq = null; current_date_last_preq = null;
    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;
  end
  price_current = nullif(current_price_current,0);
  price_last_preq = nullif(current_price_last_preq,0);
  date_last_preq = current_date_last_preq;
  id_one_price = current_id_one_price;
  if (do_suspend=1) then begin

   if(do_suspend=1 and (min_price_group is null or min_price_group_other is null)) then do_suspend=0;
    if(:do_suspend=1  and :id_goods is not null and (:percent_price_group)>50) then do_suspend=0;
  end
  if (name_norm is distinct from current_name) then
  begin
    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;
    current_name = name_norm; current_form = form;
    current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    current_price = price_discount; percent_plus = null;
  end
  else
  begin
    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;
    if (form is distinct from current_form) then
    begin
      if (do_suspend = 1) then current_form_color_tag = 0;
      current_form = form;
    end
    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;
    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from current_name_country) then
    begin
      if (do_suspend = 1) then current_producer_color_tag = 0;
      current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    end
    else if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;
    if (coalesce(current_price,0) <> 0) then
    begin
      if (coalesce(price_discount,0) <> current_price) then
      begin
        percent_plus = round((price_discount  / current_price -1) * 100,1);
        when any do percent_plus = null;
      end
      else
        percent_plus = 0;
    end
  end
  goodscolortag = current_color_tag;
  formcolortag = current_form_color_tag;
  producercolortag = current_producer_color_tag;
  if (current_group <> code_group) then
  begin
    current_group_color_tag = 0;
    current_group = code_group;
  end
  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;
  groupcolortag = current_group_color_tag;
  if(do_suspend=1) then SUSPEND;
  end
end
-- case 6
EXECUTE BLOCK( P1 integer = :P1, FILTER_NAME varchar(100) = :FILTER_NAME )
RETURNS (
ID type of column prices_rows.id,
ID_ORG type of column prices_headers.id_orgs,
ID_ORG_CITY type of column cities.id,
PRICE type of column prices_rows.price,
PRICE_DISCOUNT type of column prices_rows.price,
PERCENT_PLUS NUMERIC(10,1),
PERCENT_ONE_PLUS NUMERIC(10,1),
PRICE_FIRST type of column prices_rows.price_first,
PRICE_RTL type of column prices_rows.price_rtl,
ID_GOODS type of column goods.id,
ID_PRODUCERS type of column producers.id,
NAME type of column prices_rows.name_original,
FORM type of column prices_rows.name_original,
NAME_NORM type of column prices_rows.name_norm,
NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer,
NAME_NORM_country type of column prices_rows.name_norm_country,
NAME_PRODUCER type of column prices_rows.name_producer_original,
NAME_COUNTRY type of column prices_rows.name_country_original,
NAME_ORG type of column orgs.name,
SMALLNAME_ORG type of column orgs.smallname,
NAME_ORG_CITY type of column cities.name,
ISLIVENEED type of column goods.isliveneed,
ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed,
ISMARKING type of column prices_rows.ismarking,
GTIN type of column prices_rows.GTIN,
COMMENTS type of column prices_rows.COMMENTS,
ISRECEPTED type of column goods.isrecepted,
ISNEEDRECEPT type of column goods.isneedrecept,
MAXPERCENT type of column goods.MAXPERCENT,
GOODS_NDS type of column goods.nds,
PRICE_NDS type of column prices_rows.nds,
UNITS type of column prices_rows.units,
PLACE_CAP type of column prices_rows.place_cap,
PRICE_REGISTRY type of column prices_rows.price_registry,
PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY,
BARCODE type of column prices_rows.barcode,
SERIA type of column prices_rows.seria,
GOODSCOLORTAG INTEGER,
FORMCOLORTAG INTEGER,
PRODUCERCOLORTAG INTEGER,
MAXPRICE TMONEY,
BALANCE type of column prices_rows_registries.balance,
BALANCE_DNMR type of column prices_rows_registries.balance_dnmr,
BALANCE_DBL TDBL,
BALANCE_STR varchar(50),
PERCENT TMONEY,
PERCENT_ENDS TMONEY,
SHELF_LIFE type of column prices_rows.shelf_life,
SHELF_LIFE_DAYS integer,
CODE type of column prices_rows.code,
CODE_GROUP type of column goods.code,
GROUPCOLORTAG INTEGER,
CODE_original type of column prices_rows.code_goods,
CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer,
CODE_country_original type of column prices_rows.code_country,
ID_ONE_PRICE type of column prices_rows.id,
NAME_ORIGINAL type of column prices_rows.name_original,
NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original,
NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original,
REGDT type of column prices_rows.regdt,
FORMPOS type of column prices_rows.formpos,
MIN_AMOUNT type of column prices_rows.min_amount,
DISCOUNT type of column prices_rows.price_discount,
MNN type of column goods.mnn,
MNN_UPPER type of column goods.mnn,
MNN_RP type of column registry_prices.mnn,
MNN_RP_UPPER type of column registry_prices.mnn,
MNN_P type of column prices_rows.mnn,
MNN_P_UPPER type of column prices_rows.mnn,
ID_GOODS_OX type of column goods_ox.id,
CODE_GOODS_OX type of column goods_ox.code,
ID_PRODUCERS_OX type of column producers_ox.id,
id_countries_ox type of column countries_ox.id,
ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG,
ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG,
ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG,
ID_PRICES_HEADERS type of column prices_headers.id,
CODE_PRICES_HEADERS type of column prices_headers.code,
REGDT_UPDATE_ORG type of column prices_headers_upd.update_org,
REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal,
PRICE_CURRENT type of column goods_registries.price_current,
PRICE_LAST_PREQ type of column prices_rows.price,
DATE_LAST_PREQ DATE,
MIN_PRICE_GROUP type of column prices_rows.price,
MIN_PRICE_GROUP_OTHER type of column prices_rows.price,
PRICE_DIV_GROUP type of column prices_rows.price,
PERCENT_PRICE_GROUP NUMERIC(10,1)
)
AS
declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;
declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;
declare variable CURRENT_NAME type of column prices_rows.name_norm = null;
declare variable CURRENT_FORM type of column prices_rows.name_original = '';
declare variable CURRENT_GROUP type of column goods.code = '';
declare variable CURRENT_PROD_COLOR integer = 0;
declare variable CURRENT_COLOR_TAG integer = 0;
declare variable CURRENT_FORM_COLOR_TAG integer = 0;
declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;
declare variable CURRENT_GROUP_COLOR_TAG integer = 0;
declare variable CURRENT_Price type of column prices_rows.price = null;
declare variable CURRENT_Price1 type of column prices_rows.price = null;
declare variable CURRENT_ID_GOODS TID = null;
declare variable CURRENT_ID_ONE_PRICE TID = null;
declare variable DO_SUSPEND smallint = 1;
declare variable CURRENT_Price_current type of column goods_registries.price_current = null;
declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;
declare variable CURRENT_DATE_last_preq DATE = null;
declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;
begin
  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;
  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;
  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;
  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;
  current_barcode = null;
  FOR select
    pr.id,
    pr.id_GOODS,
    coalesce(tx.name, tx1.name,pr.name_original,'-') as name,
    iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,pr.formpos)) as formpos1,
    pr.name_norm as name_norm,
    pr.name_norm_producer,
    pr.name_norm_country,
    coalesce(px.name,px1.name, pr.name_producer_original,'-') as name_producer,
    coalesce(cx.name,cx1.name,pr.name_country_original,'-') as name_country,
    ph.id_orgs,
    o.id_cities,
    pr.price as price,
    pr.price_discount as price_discount,
    0,
    0,
    0,
    pr.price_first,
    pr.price_rtl,
    o.name as name_org,
    o.smallname,
    (select name from cities where id = o.id_cities),
    tx.isliveneed,
    tx.isrecepted,
    tx.isneedrecept,
    tx.maxpercent,
    tx.nds,
    tx.code as code_group,
    tx.mnn,
    upper(tx.mnn),
    pr.shelf_life-current_date as SHELF_LIFE_DAYS,
    prg.balance,
    prg.balance_dnmr,
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50)),
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as tdbl),
    pr.isliveneed,
    pr.ismarking,
    pr.gtin,
    pr.comments,
    pr.nds,
    pr.units,
    pr.place_cap,
    pr.price_registry,
    pr.barcode,
    pr.seria,
    pr.shelf_life,
    pr.code as code,
    pr.code_goods,
    pr.code_producer,
    pr.code_country,
    pr.name_original,
    pr.name_producer_original,
    pr.name_country_original,
    pr.regdt,
    pr.min_amount,
    ph.discount,
    regp.mnn,
    upper(regp.mnn),
    pr.mnn,
    upper(pr.mnn),
    pr.id_goods_ox,
    pr.id_producers_ox,
    pr.id_countries_ox,
    pr.id_goods_ox_tag,
    pr.id_producers_ox_tag,
    pr.id_countries_ox_tag,
    pr.id_producers,
    ph.id,
    ph.code,
    nullif(regp.price,0) as price_registry_ref,
    tx1.code,
    phu.update_org,
    phu.update_internal
    from prices_rows pr
    join prices_headers ph on pr.id_prices_headers = ph.id
    join ORGS o on o.id = ph.id_orgs
    left join prices_headers_upd phu on pr.id_prices_headers = phu.id
    left join GOODS tx on tx.id = pr.id_GOODS
    left join PRODUCERS px on px.id = pr.id_producers
    left join countries cx on cx.id = pr.id_countries
    left join prices_rows_registries prg on pr.id = prg.id
    left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox
    left join PRODUCERS_OX px1 on px1.id = pr.id_producers_ox
    left join COUNTRIES_OX cx1 on cx1.id = pr.id_countries_ox
    left join get_registry_price(pr.id_goods,pr.id_producers,pr.barcode,null,null,coalesce(tx.isliveneed,pr.isliveneed)) regp on 1=1
    where (ph.can_use=1 and  ph.id in (970001,970002,970004)) and  (upper(tx.name) LIKE  :FILTER_NAME or  upper(pr.name_original) like :FILTER_NAME) 
    order by name_norm,price
    into :ID,:ID_GOODS,:name,:formpos,:name_norm,:name_norm_producer,:name_norm_country,:name_producer,:name_country,:id_org,:id_org_city,:price,:price_discount,:maxprice,:percent,:percent_ends,:price_first,:price_rtl,:name_org,:smallname_org,:name_org_city,:isliveneed,:isrecepted,:isneedrecept,:maxpercent,:goods_nds,:code_group,:mnn,:mnn_upper,:shelf_life_days,:balance,:balance_dnmr,:balance_str,:balance_dbl,:isliveneed_original,:ismarking,:gtin,:comments,:price_nds,:units,:place_cap,:price_registry,:barcode,:seria,:shelf_life,:code,:code_original,:code_producer_original,:code_country_original,:name_original,:name_producer_original,:name_country_original,:regdt,:min_amount,:discount,:mnn_rp,:mnn_rp_upper,:mnn_p,:mnn_p_upper,:id_goods_ox,:id_producers_ox,:id_countries_ox,:id_goods_ox_tag,:id_producers_ox_tag,:id_countries_ox_tag,:id_producers,:id_prices_headers,:code_prices_headers,:price_registry_ref,:code_goods_ox,:regdt_update_org,:regdt_update_internal
  DO
  begin
  if (formpos > 1) then
  begin
    form = substring(name from formpos for 250);
    name = substring(name from 1 for formpos-1); 
  end
  else
    form = '';
  do_suspend = 1;
  if (id_goods is not null) then
  begin
    if (current_id_goods is distinct from id_goods) then
    begin
      current_id_goods = id_goods;
      current_price1 = null; min_price_group = null; min_price_group_other = null;
      price_div_group = null; percent_price_group = null;
      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;
      select first 1 price_current from goods_registries where id_storage is null and id_goods = :current_id_goods into :current_price_current;
    end
  end
  else
  begin
    current_id_goods = null;
    current_id_one_price = null; current_price1 = null; current_price_current = null;
    current_price_last_preq = null; current_date_last_preq = null;
    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;
  end
  price_current = nullif(current_price_current,0);
  price_last_preq = nullif(current_price_last_preq,0);
  date_last_preq = current_date_last_preq;
  id_one_price = current_id_one_price;
  if (name_norm is distinct from current_name) then
  begin
    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;
    current_name = name_norm; current_form = form;
    current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    current_price = price_discount; percent_plus = null;
  end
  else
  begin
    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;
    if (form is distinct from current_form) then
    begin
      if (do_suspend = 1) then current_form_color_tag = 0;
      current_form = form;
    end
    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;
    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from current_name_country) then
    begin
      if (do_suspend = 1) then current_producer_color_tag = 0;
      current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    end
    else if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;
    if (coalesce(current_price,0) <> 0) then
    begin
      if (coalesce(price_discount,0) <> current_price) then
      begin
        percent_plus = round((price_discount  / current_price -1) * 100,1);
        when any do percent_plus = null;
      end
      else
        percent_plus = 0;
    end
  end
  goodscolortag = current_color_tag;
  formcolortag = current_form_color_tag;
  producercolortag = current_producer_color_tag;
  if (current_group <> code_group) then
  begin
    current_group_color_tag = 0;
    current_group = code_group;
  end
  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;
  groupcolortag = current_group_color_tag;
  if(do_suspend=1) then SUSPEND;
  end
end
-- case 7
EXECUTE BLOCK( P1 integer = :P1)
RETURNS (
ID type of column prices_rows.id,
ID_ORG type of column prices_headers.id_orgs,
ID_ORG_CITY type of column cities.id,
PRICE type of column prices_rows.price,
PRICE_DISCOUNT type of column prices_rows.price,
PERCENT_PLUS NUMERIC(10,1),
PERCENT_ONE_PLUS NUMERIC(10,1),
PRICE_FIRST type of column prices_rows.price_first,
PRICE_RTL type of column prices_rows.price_rtl,
ID_GOODS type of column goods.id,
ID_PRODUCERS type of column producers.id,
NAME type of column prices_rows.name_original,
FORM type of column prices_rows.name_original,
NAME_NORM type of column prices_rows.name_norm,
NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer,
NAME_NORM_country type of column prices_rows.name_norm_country,
NAME_PRODUCER type of column prices_rows.name_producer_original,
NAME_COUNTRY type of column prices_rows.name_country_original,
NAME_ORG type of column orgs.name,
SMALLNAME_ORG type of column orgs.smallname,
NAME_ORG_CITY type of column cities.name,
ISLIVENEED type of column goods.isliveneed,
ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed,
ISMARKING type of column prices_rows.ismarking,
GTIN type of column prices_rows.GTIN,
COMMENTS type of column prices_rows.COMMENTS,
ISRECEPTED type of column goods.isrecepted,
ISNEEDRECEPT type of column goods.isneedrecept,
MAXPERCENT type of column goods.MAXPERCENT,
GOODS_NDS type of column goods.nds,
PRICE_NDS type of column prices_rows.nds,
UNITS type of column prices_rows.units,
PLACE_CAP type of column prices_rows.place_cap,
PRICE_REGISTRY type of column prices_rows.price_registry,
PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY,
BARCODE type of column prices_rows.barcode,
SERIA type of column prices_rows.seria,
GOODSCOLORTAG INTEGER,
FORMCOLORTAG INTEGER,
PRODUCERCOLORTAG INTEGER,
MAXPRICE TMONEY,
BALANCE type of column prices_rows_registries.balance,
BALANCE_DNMR type of column prices_rows_registries.balance_dnmr,
BALANCE_DBL TDBL,
BALANCE_STR varchar(50),
PERCENT TMONEY,
PERCENT_ENDS TMONEY,
SHELF_LIFE type of column prices_rows.shelf_life,
SHELF_LIFE_DAYS integer,
CODE type of column prices_rows.code,
CODE_GROUP type of column goods.code,
GROUPCOLORTAG INTEGER,
CODE_original type of column prices_rows.code_goods,
CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer,
CODE_country_original type of column prices_rows.code_country,
ID_ONE_PRICE type of column prices_rows.id,
NAME_ORIGINAL type of column prices_rows.name_original,
NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original,
NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original,
REGDT type of column prices_rows.regdt,
FORMPOS type of column prices_rows.formpos,
MIN_AMOUNT type of column prices_rows.min_amount,
DISCOUNT type of column prices_rows.price_discount,
MNN type of column goods.mnn,
MNN_UPPER type of column goods.mnn,
MNN_RP type of column registry_prices.mnn,
MNN_RP_UPPER type of column registry_prices.mnn,
MNN_P type of column prices_rows.mnn,
MNN_P_UPPER type of column prices_rows.mnn,
ID_GOODS_OX type of column goods_ox.id,
CODE_GOODS_OX type of column goods_ox.code,
ID_PRODUCERS_OX type of column producers_ox.id,
id_countries_ox type of column countries_ox.id,
ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG,
ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG,
ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG,
ID_PRICES_HEADERS type of column prices_headers.id,
CODE_PRICES_HEADERS type of column prices_headers.code,
REGDT_UPDATE_ORG type of column prices_headers_upd.update_org,
REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal,
PRICE_CURRENT type of column goods_registries.price_current,
PRICE_LAST_PREQ type of column prices_rows.price,
DATE_LAST_PREQ DATE,
MIN_PRICE_GROUP type of column prices_rows.price,
MIN_PRICE_GROUP_OTHER type of column prices_rows.price,
PRICE_DIV_GROUP type of column prices_rows.price,
PERCENT_PRICE_GROUP NUMERIC(10,1)
)
AS
declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;
declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;
declare variable CURRENT_NAME type of column prices_rows.name_norm = null;
declare variable CURRENT_FORM type of column prices_rows.name_original = '';
declare variable CURRENT_GROUP type of column goods.code = '';
declare variable CURRENT_PROD_COLOR integer = 0;
declare variable CURRENT_COLOR_TAG integer = 0;
declare variable CURRENT_FORM_COLOR_TAG integer = 0;
declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;
declare variable CURRENT_GROUP_COLOR_TAG integer = 0;
declare variable CURRENT_Price type of column prices_rows.price = null;
declare variable CURRENT_Price1 type of column prices_rows.price = null;
declare variable CURRENT_ID_GOODS TID = null;
declare variable CURRENT_ID_ONE_PRICE TID = null;
declare variable DO_SUSPEND smallint = 1;
declare variable CURRENT_Price_current type of column goods_registries.price_current = null;
declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;
declare variable CURRENT_DATE_last_preq DATE = null;
declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;
begin
  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;
  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;
  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;
  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;
  current_barcode = null;
  FOR select
    pr.id,
    pr.id_GOODS,
    coalesce(tx.name, tx1.name,pr.name_original,'-') as name,
    iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,pr.formpos)) as formpos1,
    pr.name_norm as name_norm,
    pr.name_norm_producer,
    pr.name_norm_country,
    coalesce(px.name,px1.name, pr.name_producer_original,'-') as name_producer,
    coalesce(cx.name,cx1.name,pr.name_country_original,'-') as name_country,
    ph.id_orgs,
    o.id_cities,
    pr.price as price,
    pr.price_discount as price_discount,
    0,
    0,
    0,
    pr.price_first,
    pr.price_rtl,
    o.name as name_org,
    o.smallname,
    (select name from cities where id = o.id_cities),
    tx.isliveneed,
    tx.isrecepted,
    tx.isneedrecept,
    tx.maxpercent,
    tx.nds,
    tx.code as code_group,
    tx.mnn,
    upper(tx.mnn),
    pr.shelf_life-current_date as SHELF_LIFE_DAYS,
    prg.balance,
    prg.balance_dnmr,
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50)),
    cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as tdbl),
    pr.isliveneed,
    pr.ismarking,
    pr.gtin,
    pr.comments,
    pr.nds,
    pr.units,
    pr.place_cap,
    pr.price_registry,
    pr.barcode,
    pr.seria,
    pr.shelf_life,
    pr.code as code,
    pr.code_goods,
    pr.code_producer,
    pr.code_country,
    pr.name_original,
    pr.name_producer_original,
    pr.name_country_original,
    pr.regdt,
    pr.min_amount,
    ph.discount,
    regp.mnn,
    upper(regp.mnn),
    pr.mnn,
    upper(pr.mnn),
    pr.id_goods_ox,
    pr.id_producers_ox,
    pr.id_countries_ox,
    pr.id_goods_ox_tag,
    pr.id_producers_ox_tag,
    pr.id_countries_ox_tag,
    pr.id_producers,
    ph.id,
    ph.code,
    nullif(regp.price,0) as price_registry_ref,
    tx1.code,
    phu.update_org,
    phu.update_internal
    from prices_rows pr
    join prices_headers ph on pr.id_prices_headers = ph.id
    join ORGS o on o.id = ph.id_orgs
    left join prices_headers_upd phu on pr.id_prices_headers = phu.id
    left join GOODS tx on tx.id = pr.id_GOODS
    left join PRODUCERS px on px.id = pr.id_producers
    left join countries cx on cx.id = pr.id_countries
    left join prices_rows_registries prg on pr.id = prg.id
    left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox
    left join PRODUCERS_OX px1 on px1.id = pr.id_producers_ox
    left join COUNTRIES_OX cx1 on cx1.id = pr.id_countries_ox
    left join get_registry_price(pr.id_goods,pr.id_producers,pr.barcode,null,null,coalesce(tx.isliveneed,pr.isliveneed)) regp on 1=1
    where (ph.can_use=1) and  (tx.id is null or tx.code starting with '01')
    order by name_norm,4,price
    into :ID,:ID_GOODS,:name,:formpos,:name_norm,:name_norm_producer,:name_norm_country,:name_producer,:name_country,:id_org,:id_org_city,:price,:price_discount,:maxprice,:percent,:percent_ends,:price_first,:price_rtl,:name_org,:smallname_org,:name_org_city,:isliveneed,:isrecepted,:isneedrecept,:maxpercent,:goods_nds,:code_group,:mnn,:mnn_upper,:shelf_life_days,:balance,:balance_dnmr,:balance_str,:balance_dbl,:isliveneed_original,:ismarking,:gtin,:comments,:price_nds,:units,:place_cap,:price_registry,:barcode,:seria,:shelf_life,:code,:code_original,:code_producer_original,:code_country_original,:name_original,:name_producer_original,:name_country_original,:regdt,:min_amount,:discount,:mnn_rp,:mnn_rp_upper,:mnn_p,:mnn_p_upper,:id_goods_ox,:id_producers_ox,:id_countries_ox,:id_goods_ox_tag,:id_producers_ox_tag,:id_countries_ox_tag,:id_producers,:id_prices_headers,:code_prices_headers,:price_registry_ref,:code_goods_ox,:regdt_update_org,:regdt_update_internal
  DO
  begin
  if (formpos > 1) then
  begin
    form = substring(name from formpos for 250);
    name = substring(name from 1 for formpos-1); 
  end
  else
    form = '';
  do_suspend = 1;
  percent_one_plus = null;
  if (id_goods is not null) then
  begin
    if (current_id_goods is distinct from id_goods) then
    begin
      current_id_goods = id_goods;
      current_price1 = null; min_price_group = null; min_price_group_other = null;
      price_div_group = null; percent_price_group = null;
      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;
      current_id_one_price = null;
      select first 1 price_current from goods_registries where id_storage is null and id_goods = :current_id_goods into :current_price_current;
      select first 1 opr.price,op.date_doc from out_preq_rows opr join out_preq op on opr.id_out_preq=op.id where opr.id_goods = :current_id_goods order by op.date_doc desc into :current_price_last_preq,:current_date_last_preq;
      select first 1 a.id,a.price_discount from prices_rows a join prices_headers b on a.id_prices_headers = b.id where b.id_orgs =970004 and a.id_goods = :current_id_goods into :current_id_one_price, :current_price1;
    end
  end
  else
  begin
    current_id_goods = null;
    current_id_one_price = null; current_price1 = null; current_price_current = null;
    current_price_last_preq = null; current_date_last_preq = null;
    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;
  end
  price_current = nullif(current_price_current,0);
  price_last_preq = nullif(current_price_last_preq,0);
  date_last_preq = current_date_last_preq;
  id_one_price = current_id_one_price;
  if (coalesce(current_price1,0) <> 0 and coalesce(price_discount,0) <> coalesce(current_price1,0)) then
    percent_one_plus = round((price_discount  / current_price1 -1) * 100,1);
  if( id_org = 970004) then do_suspend = 0; 
  if (name_norm is distinct from current_name) then
  begin
    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;
    current_name = name_norm; current_form = form;
    current_name_producer = name_norm_producer; current_name_country = name_norm_country;
    current_price = price_discount; percent_plus = null;
  end
  else
  begin
    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;
    if (form is distinct from current_form) then
    begin
      if (do_suspend = 1) then current_form_color_tag = 0;
      current_form = form;
    end
    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;
    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from current_name_country) then
    begin
      if (do_suspend = 1) then current_producer_color_tag = 0;
      current_name_producer = name_norm_producer; current_name_country = name_norm_country;
      current_price = price_discount; percent_plus = null;
    end
    else
    begin
      if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;
      if (coalesce(current_price,0) <> 0) then
      begin
        if (coalesce(price_discount,0) <> current_price) then
        begin
          percent_plus = round((price_discount  / current_price -1) * 100,1);
          when any do percent_plus = null;
        end
        else
          percent_plus = 0;
      end
    end
  end
  goodscolortag = current_color_tag;
  formcolortag = current_form_color_tag;
  producercolortag = current_producer_color_tag;
  if (current_group <> code_group) then
  begin
    current_group_color_tag = 0;
    current_group = code_group;
  end
  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;
  groupcolortag = current_group_color_tag;
  if(do_suspend=1) then SUSPEND;
  end
end
