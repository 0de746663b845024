/* Starter books of a new database, added to an older one as well: the VAT rates, the countries
   (ISO 3166 with their Russian short names), the units of measure, the usual document bases with the
   pay forms, and the bases that the cash desk and the inventory take from the shared settings. Each
   is an ordinary row of its book; a row the book already holds (by its codes or by its name) is
   left as it is and not added again, and a shared setting that already names a basis is kept. */

SET TERM ^ ;

/* VAT rates: the enumeration "nds" read by the goods book and the invoice rows. */
EXECUTE BLOCK
AS
    DECLARE VARIABLE V_ID BIGINT;
BEGIN
    V_ID = (SELECT FIRST 1 ID FROM ENUMS WHERE UPPER(NAME) = 'NDS' ORDER BY ID);
    IF (V_ID IS NULL) THEN
        INSERT INTO ENUMS (NAME, FVALUES, FTYPE) VALUES ('nds', '0,10,20,22', 4);
    ELSE
        UPDATE ENUMS SET FVALUES = '0,10,20,22' WHERE ID = :V_ID AND TRIM(COALESCE(FVALUES, '')) = '';
END^

CREATE OR ALTER PROCEDURE STARTER_COUNTRY (CODE_NUM VARCHAR(3), CODE_A2 VARCHAR(2), CODE_A3 VARCHAR(3),
    NAME_RU VARCHAR(255), NAME_EN VARCHAR(255))
AS
BEGIN
    IF (EXISTS (SELECT 1 FROM COUNTRIES C WHERE C.CODE_ISO_NUM = :CODE_NUM OR C.CODE = :CODE_NUM
            OR UPPER(C.CODE_ISO_ALPHA2) = :CODE_A2 OR UPPER(C.CODE_ISO_ALPHA3) = :CODE_A3)) THEN
        EXIT;
    IF (EXISTS (SELECT 1 FROM FIND_ID_COUNTRIES(:NAME_RU) WHERE RESULT IS NOT NULL)
        OR EXISTS (SELECT 1 FROM FIND_ID_COUNTRIES(:NAME_EN) WHERE RESULT IS NOT NULL)) THEN
        EXIT;
    INSERT INTO COUNTRIES (NAME, NAME_ENGLISH, CODE, CODE_ISO_NUM, CODE_ISO_ALPHA2, CODE_ISO_ALPHA3, ISDISABLED)
    VALUES (:NAME_RU, :NAME_EN, :CODE_NUM, :CODE_NUM, :CODE_A2, :CODE_A3, 0);
END^

CREATE OR ALTER PROCEDURE STARTER_UNIT (NAME VARCHAR(255), SHORT_RU VARCHAR(50), CODE_RU VARCHAR(50),
    SHORT_INT VARCHAR(50), CODE_INT VARCHAR(50))
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM UNITS U WHERE UPPER(TRIM(U.NAME)) = UPPER(:NAME)
            OR UPPER(TRIM(U.SMALLNAME_RU)) = UPPER(:SHORT_RU) OR UPPER(TRIM(U.CODENAME_RU)) = UPPER(:CODE_RU))) THEN
        INSERT INTO UNITS (NAME, SMALLNAME_RU, CODENAME_RU, SMALLNAME, CODENAME)
        VALUES (:NAME, :SHORT_RU, :CODE_RU, :SHORT_INT, :CODE_INT);
END^

/* A document basis by its code or name; added when the book has neither. */
CREATE OR ALTER PROCEDURE STARTER_DOC_REASON (CODE VARCHAR(50), NAME VARCHAR(255), INVOICE_TYPE SMALLINT,
    IS_IN SMALLINT, IS_OUT SMALLINT, IS_PAY SMALLINT, IS_CASH_REASON SMALLINT, IS_MONEY_CLIENT SMALLINT,
    IS_MONEY_SUPPLIER SMALLINT, IS_INVOICE_CL_N_AG SMALLINT)
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM DOC_REASONS D WHERE UPPER(TRIM(D.CODE)) = UPPER(:CODE)
            OR UPPER(TRIM(D.NAME)) = UPPER(:NAME))) THEN
        INSERT INTO DOC_REASONS (CODE, NAME, INVOICE_TYPE, IS_IN, IS_OUT, IS_PAY, IS_AUTO_MONEY, IS_CASH_REASON,
            IS_MONEY_CLIENT, IS_MONEY_SUPPLIER, IS_INVOICE_CL_N_AG, ISDISABLED)
        VALUES (:CODE, :NAME, :INVOICE_TYPE, :IS_IN, :IS_OUT, :IS_PAY, 0, :IS_CASH_REASON,
            :IS_MONEY_CLIENT, :IS_MONEY_SUPPLIER, :IS_INVOICE_CL_N_AG, 0);
END^

/* A shared setting that names a basis: set only while it names none. */
CREATE OR ALTER PROCEDURE STARTER_BASIS_SETTING (FSECTION VARCHAR(300), IDENT VARCHAR(300), CODE VARCHAR(50))
AS
    DECLARE VARIABLE V_ID BIGINT;
BEGIN
    IF (EXISTS (SELECT 1 FROM INI I WHERE I.FSECTION = UPPER(:FSECTION) AND I.IDENT = UPPER(:IDENT)
            AND TRIM(COALESCE(I.FVALUE, '')) NOT IN ('', '0'))) THEN
        EXIT;
    V_ID = (SELECT FIRST 1 D.ID FROM DOC_REASONS D WHERE UPPER(TRIM(D.CODE)) = UPPER(:CODE)
            ORDER BY COALESCE(D.ISDISABLED, 0), D.ID);
    IF (V_ID IS NOT NULL) THEN
        UPDATE OR INSERT INTO INI (FSECTION, IDENT, FVALUE) VALUES (UPPER(:FSECTION), UPPER(:IDENT), :V_ID)
        MATCHING (FSECTION, IDENT);
END^

SET TERM ; ^

/* Countries: code by the national classification (the ISO 3166 numeric code), ISO codes, names. */
EXECUTE PROCEDURE STARTER_COUNTRY('036', 'AU', 'AUS', 'Австралия', 'Australia');
EXECUTE PROCEDURE STARTER_COUNTRY('040', 'AT', 'AUT', 'Австрия', 'Austria');
EXECUTE PROCEDURE STARTER_COUNTRY('031', 'AZ', 'AZE', 'Азербайджан', 'Azerbaijan');
EXECUTE PROCEDURE STARTER_COUNTRY('008', 'AL', 'ALB', 'Албания', 'Albania');
EXECUTE PROCEDURE STARTER_COUNTRY('012', 'DZ', 'DZA', 'Алжир', 'Algeria');
EXECUTE PROCEDURE STARTER_COUNTRY('016', 'AS', 'ASM', 'Американское Самоа', 'American Samoa');
EXECUTE PROCEDURE STARTER_COUNTRY('660', 'AI', 'AIA', 'Ангвилла', 'Anguilla');
EXECUTE PROCEDURE STARTER_COUNTRY('024', 'AO', 'AGO', 'Ангола', 'Angola');
EXECUTE PROCEDURE STARTER_COUNTRY('020', 'AD', 'AND', 'Андорра', 'Andorra');
EXECUTE PROCEDURE STARTER_COUNTRY('010', 'AQ', 'ATA', 'Антарктида', 'Antarctica');
EXECUTE PROCEDURE STARTER_COUNTRY('028', 'AG', 'ATG', 'Антигуа и Барбуда', 'Antigua and Barbuda');
EXECUTE PROCEDURE STARTER_COUNTRY('032', 'AR', 'ARG', 'Аргентина', 'Argentina');
EXECUTE PROCEDURE STARTER_COUNTRY('051', 'AM', 'ARM', 'Армения', 'Armenia');
EXECUTE PROCEDURE STARTER_COUNTRY('533', 'AW', 'ABW', 'Аруба', 'Aruba');
EXECUTE PROCEDURE STARTER_COUNTRY('004', 'AF', 'AFG', 'Афганистан', 'Afghanistan');
EXECUTE PROCEDURE STARTER_COUNTRY('044', 'BS', 'BHS', 'Багамы', 'Bahamas');
EXECUTE PROCEDURE STARTER_COUNTRY('050', 'BD', 'BGD', 'Бангладеш', 'Bangladesh');
EXECUTE PROCEDURE STARTER_COUNTRY('052', 'BB', 'BRB', 'Барбадос', 'Barbados');
EXECUTE PROCEDURE STARTER_COUNTRY('048', 'BH', 'BHR', 'Бахрейн', 'Bahrain');
EXECUTE PROCEDURE STARTER_COUNTRY('112', 'BY', 'BLR', 'Беларусь', 'Belarus');
EXECUTE PROCEDURE STARTER_COUNTRY('084', 'BZ', 'BLZ', 'Белиз', 'Belize');
EXECUTE PROCEDURE STARTER_COUNTRY('056', 'BE', 'BEL', 'Бельгия', 'Belgium');
EXECUTE PROCEDURE STARTER_COUNTRY('204', 'BJ', 'BEN', 'Бенин', 'Benin');
EXECUTE PROCEDURE STARTER_COUNTRY('060', 'BM', 'BMU', 'Бермуды', 'Bermuda');
EXECUTE PROCEDURE STARTER_COUNTRY('100', 'BG', 'BGR', 'Болгария', 'Bulgaria');
EXECUTE PROCEDURE STARTER_COUNTRY('068', 'BO', 'BOL', 'Боливия', 'Bolivia, Plurinational State of');
EXECUTE PROCEDURE STARTER_COUNTRY('535', 'BQ', 'BES', 'Бонэйр, Синт-Эстатиус и Саба', 'Bonaire, Sint Eustatius and Saba');
EXECUTE PROCEDURE STARTER_COUNTRY('070', 'BA', 'BIH', 'Босния и Герцеговина', 'Bosnia and Herzegovina');
EXECUTE PROCEDURE STARTER_COUNTRY('072', 'BW', 'BWA', 'Ботсвана', 'Botswana');
EXECUTE PROCEDURE STARTER_COUNTRY('076', 'BR', 'BRA', 'Бразилия', 'Brazil');
EXECUTE PROCEDURE STARTER_COUNTRY('086', 'IO', 'IOT', 'Британская территория в Индийском океане', 'British Indian Ocean Territory');
EXECUTE PROCEDURE STARTER_COUNTRY('096', 'BN', 'BRN', 'Бруней-Даруссалам', 'Brunei Darussalam');
EXECUTE PROCEDURE STARTER_COUNTRY('854', 'BF', 'BFA', 'Буркина-Фасо', 'Burkina Faso');
EXECUTE PROCEDURE STARTER_COUNTRY('108', 'BI', 'BDI', 'Бурунди', 'Burundi');
EXECUTE PROCEDURE STARTER_COUNTRY('064', 'BT', 'BTN', 'Бутан', 'Bhutan');
EXECUTE PROCEDURE STARTER_COUNTRY('548', 'VU', 'VUT', 'Вануату', 'Vanuatu');
EXECUTE PROCEDURE STARTER_COUNTRY('348', 'HU', 'HUN', 'Венгрия', 'Hungary');
EXECUTE PROCEDURE STARTER_COUNTRY('862', 'VE', 'VEN', 'Венесуэла', 'Venezuela, Bolivarian Republic of');
EXECUTE PROCEDURE STARTER_COUNTRY('092', 'VG', 'VGB', 'Виргинские острова (Британские)', 'Virgin Islands, British');
EXECUTE PROCEDURE STARTER_COUNTRY('850', 'VI', 'VIR', 'Виргинские острова (США)', 'Virgin Islands, U.S.');
EXECUTE PROCEDURE STARTER_COUNTRY('704', 'VN', 'VNM', 'Вьетнам', 'Viet Nam');
EXECUTE PROCEDURE STARTER_COUNTRY('266', 'GA', 'GAB', 'Габон', 'Gabon');
EXECUTE PROCEDURE STARTER_COUNTRY('332', 'HT', 'HTI', 'Гаити', 'Haiti');
EXECUTE PROCEDURE STARTER_COUNTRY('328', 'GY', 'GUY', 'Гайана', 'Guyana');
EXECUTE PROCEDURE STARTER_COUNTRY('270', 'GM', 'GMB', 'Гамбия', 'Gambia');
EXECUTE PROCEDURE STARTER_COUNTRY('288', 'GH', 'GHA', 'Гана', 'Ghana');
EXECUTE PROCEDURE STARTER_COUNTRY('312', 'GP', 'GLP', 'Гваделупа', 'Guadeloupe');
EXECUTE PROCEDURE STARTER_COUNTRY('320', 'GT', 'GTM', 'Гватемала', 'Guatemala');
EXECUTE PROCEDURE STARTER_COUNTRY('324', 'GN', 'GIN', 'Гвинея', 'Guinea');
EXECUTE PROCEDURE STARTER_COUNTRY('624', 'GW', 'GNB', 'Гвинея-Бисау', 'Guinea-Bissau');
EXECUTE PROCEDURE STARTER_COUNTRY('276', 'DE', 'DEU', 'Германия', 'Germany');
EXECUTE PROCEDURE STARTER_COUNTRY('831', 'GG', 'GGY', 'Гернси', 'Guernsey');
EXECUTE PROCEDURE STARTER_COUNTRY('292', 'GI', 'GIB', 'Гибралтар', 'Gibraltar');
EXECUTE PROCEDURE STARTER_COUNTRY('340', 'HN', 'HND', 'Гондурас', 'Honduras');
EXECUTE PROCEDURE STARTER_COUNTRY('344', 'HK', 'HKG', 'Гонконг', 'Hong Kong');
EXECUTE PROCEDURE STARTER_COUNTRY('308', 'GD', 'GRD', 'Гренада', 'Grenada');
EXECUTE PROCEDURE STARTER_COUNTRY('304', 'GL', 'GRL', 'Гренландия', 'Greenland');
EXECUTE PROCEDURE STARTER_COUNTRY('300', 'GR', 'GRC', 'Греция', 'Greece');
EXECUTE PROCEDURE STARTER_COUNTRY('268', 'GE', 'GEO', 'Грузия', 'Georgia');
EXECUTE PROCEDURE STARTER_COUNTRY('316', 'GU', 'GUM', 'Гуам', 'Guam');
EXECUTE PROCEDURE STARTER_COUNTRY('208', 'DK', 'DNK', 'Дания', 'Denmark');
EXECUTE PROCEDURE STARTER_COUNTRY('832', 'JE', 'JEY', 'Джерси', 'Jersey');
EXECUTE PROCEDURE STARTER_COUNTRY('262', 'DJ', 'DJI', 'Джибути', 'Djibouti');
EXECUTE PROCEDURE STARTER_COUNTRY('212', 'DM', 'DMA', 'Доминика', 'Dominica');
EXECUTE PROCEDURE STARTER_COUNTRY('214', 'DO', 'DOM', 'Доминиканская Республика', 'Dominican Republic');
EXECUTE PROCEDURE STARTER_COUNTRY('818', 'EG', 'EGY', 'Египет', 'Egypt');
EXECUTE PROCEDURE STARTER_COUNTRY('894', 'ZM', 'ZMB', 'Замбия', 'Zambia');
EXECUTE PROCEDURE STARTER_COUNTRY('732', 'EH', 'ESH', 'Западная Сахара', 'Western Sahara');
EXECUTE PROCEDURE STARTER_COUNTRY('716', 'ZW', 'ZWE', 'Зимбабве', 'Zimbabwe');
EXECUTE PROCEDURE STARTER_COUNTRY('376', 'IL', 'ISR', 'Израиль', 'Israel');
EXECUTE PROCEDURE STARTER_COUNTRY('356', 'IN', 'IND', 'Индия', 'India');
EXECUTE PROCEDURE STARTER_COUNTRY('360', 'ID', 'IDN', 'Индонезия', 'Indonesia');
EXECUTE PROCEDURE STARTER_COUNTRY('400', 'JO', 'JOR', 'Иордания', 'Jordan');
EXECUTE PROCEDURE STARTER_COUNTRY('368', 'IQ', 'IRQ', 'Ирак', 'Iraq');
EXECUTE PROCEDURE STARTER_COUNTRY('364', 'IR', 'IRN', 'Иран', 'Iran, Islamic Republic of');
EXECUTE PROCEDURE STARTER_COUNTRY('372', 'IE', 'IRL', 'Ирландия', 'Ireland');
EXECUTE PROCEDURE STARTER_COUNTRY('352', 'IS', 'ISL', 'Исландия', 'Iceland');
EXECUTE PROCEDURE STARTER_COUNTRY('724', 'ES', 'ESP', 'Испания', 'Spain');
EXECUTE PROCEDURE STARTER_COUNTRY('380', 'IT', 'ITA', 'Италия', 'Italy');
EXECUTE PROCEDURE STARTER_COUNTRY('887', 'YE', 'YEM', 'Йемен', 'Yemen');
EXECUTE PROCEDURE STARTER_COUNTRY('132', 'CV', 'CPV', 'Кабо-Верде', 'Cabo Verde');
EXECUTE PROCEDURE STARTER_COUNTRY('398', 'KZ', 'KAZ', 'Казахстан', 'Kazakhstan');
EXECUTE PROCEDURE STARTER_COUNTRY('116', 'KH', 'KHM', 'Камбоджа', 'Cambodia');
EXECUTE PROCEDURE STARTER_COUNTRY('120', 'CM', 'CMR', 'Камерун', 'Cameroon');
EXECUTE PROCEDURE STARTER_COUNTRY('124', 'CA', 'CAN', 'Канада', 'Canada');
EXECUTE PROCEDURE STARTER_COUNTRY('634', 'QA', 'QAT', 'Катар', 'Qatar');
EXECUTE PROCEDURE STARTER_COUNTRY('404', 'KE', 'KEN', 'Кения', 'Kenya');
EXECUTE PROCEDURE STARTER_COUNTRY('196', 'CY', 'CYP', 'Кипр', 'Cyprus');
EXECUTE PROCEDURE STARTER_COUNTRY('417', 'KG', 'KGZ', 'Киргизия', 'Kyrgyzstan');
EXECUTE PROCEDURE STARTER_COUNTRY('296', 'KI', 'KIR', 'Кирибати', 'Kiribati');
EXECUTE PROCEDURE STARTER_COUNTRY('156', 'CN', 'CHN', 'Китай', 'China');
EXECUTE PROCEDURE STARTER_COUNTRY('166', 'CC', 'CCK', 'Кокосовые (Килинг) острова', 'Cocos (Keeling) Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('170', 'CO', 'COL', 'Колумбия', 'Colombia');
EXECUTE PROCEDURE STARTER_COUNTRY('174', 'KM', 'COM', 'Коморы', 'Comoros');
EXECUTE PROCEDURE STARTER_COUNTRY('178', 'CG', 'COG', 'Конго', 'Congo');
EXECUTE PROCEDURE STARTER_COUNTRY('180', 'CD', 'COD', 'Конго, Демократическая Республика', 'Congo, The Democratic Republic of the');
EXECUTE PROCEDURE STARTER_COUNTRY('408', 'KP', 'PRK', 'Корея, Народно-Демократическая Республика', 'Korea, Democratic People''s Republic of');
EXECUTE PROCEDURE STARTER_COUNTRY('410', 'KR', 'KOR', 'Корея, Республика', 'Korea, Republic of');
EXECUTE PROCEDURE STARTER_COUNTRY('188', 'CR', 'CRI', 'Коста-Рика', 'Costa Rica');
EXECUTE PROCEDURE STARTER_COUNTRY('384', 'CI', 'CIV', 'Кот д''Ивуар', 'Cote d''Ivoire');
EXECUTE PROCEDURE STARTER_COUNTRY('192', 'CU', 'CUB', 'Куба', 'Cuba');
EXECUTE PROCEDURE STARTER_COUNTRY('414', 'KW', 'KWT', 'Кувейт', 'Kuwait');
EXECUTE PROCEDURE STARTER_COUNTRY('531', 'CW', 'CUW', 'Кюрасао', 'Curacao');
EXECUTE PROCEDURE STARTER_COUNTRY('418', 'LA', 'LAO', 'Лаосская Народно-Демократическая Республика', 'Lao People''s Democratic Republic');
EXECUTE PROCEDURE STARTER_COUNTRY('428', 'LV', 'LVA', 'Латвия', 'Latvia');
EXECUTE PROCEDURE STARTER_COUNTRY('426', 'LS', 'LSO', 'Лесото', 'Lesotho');
EXECUTE PROCEDURE STARTER_COUNTRY('430', 'LR', 'LBR', 'Либерия', 'Liberia');
EXECUTE PROCEDURE STARTER_COUNTRY('422', 'LB', 'LBN', 'Ливан', 'Lebanon');
EXECUTE PROCEDURE STARTER_COUNTRY('434', 'LY', 'LBY', 'Ливия', 'Libya');
EXECUTE PROCEDURE STARTER_COUNTRY('440', 'LT', 'LTU', 'Литва', 'Lithuania');
EXECUTE PROCEDURE STARTER_COUNTRY('438', 'LI', 'LIE', 'Лихтенштейн', 'Liechtenstein');
EXECUTE PROCEDURE STARTER_COUNTRY('442', 'LU', 'LUX', 'Люксембург', 'Luxembourg');
EXECUTE PROCEDURE STARTER_COUNTRY('480', 'MU', 'MUS', 'Маврикий', 'Mauritius');
EXECUTE PROCEDURE STARTER_COUNTRY('478', 'MR', 'MRT', 'Мавритания', 'Mauritania');
EXECUTE PROCEDURE STARTER_COUNTRY('450', 'MG', 'MDG', 'Мадагаскар', 'Madagascar');
EXECUTE PROCEDURE STARTER_COUNTRY('175', 'YT', 'MYT', 'Майот', 'Mayotte');
EXECUTE PROCEDURE STARTER_COUNTRY('446', 'MO', 'MAC', 'Макао', 'Macao');
EXECUTE PROCEDURE STARTER_COUNTRY('454', 'MW', 'MWI', 'Малави', 'Malawi');
EXECUTE PROCEDURE STARTER_COUNTRY('458', 'MY', 'MYS', 'Малайзия', 'Malaysia');
EXECUTE PROCEDURE STARTER_COUNTRY('466', 'ML', 'MLI', 'Мали', 'Mali');
EXECUTE PROCEDURE STARTER_COUNTRY('581', 'UM', 'UMI', 'Малые Тихоокеанские отдаленные острова Соединенных Штатов', 'United States Minor Outlying Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('462', 'MV', 'MDV', 'Мальдивы', 'Maldives');
EXECUTE PROCEDURE STARTER_COUNTRY('470', 'MT', 'MLT', 'Мальта', 'Malta');
EXECUTE PROCEDURE STARTER_COUNTRY('504', 'MA', 'MAR', 'Марокко', 'Morocco');
EXECUTE PROCEDURE STARTER_COUNTRY('474', 'MQ', 'MTQ', 'Мартиника', 'Martinique');
EXECUTE PROCEDURE STARTER_COUNTRY('584', 'MH', 'MHL', 'Маршалловы острова', 'Marshall Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('484', 'MX', 'MEX', 'Мексика', 'Mexico');
EXECUTE PROCEDURE STARTER_COUNTRY('583', 'FM', 'FSM', 'Микронезия, Федеративные Штаты', 'Micronesia, Federated States of');
EXECUTE PROCEDURE STARTER_COUNTRY('508', 'MZ', 'MOZ', 'Мозамбик', 'Mozambique');
EXECUTE PROCEDURE STARTER_COUNTRY('498', 'MD', 'MDA', 'Молдова, Республика', 'Moldova, Republic of');
EXECUTE PROCEDURE STARTER_COUNTRY('492', 'MC', 'MCO', 'Монако', 'Monaco');
EXECUTE PROCEDURE STARTER_COUNTRY('496', 'MN', 'MNG', 'Монголия', 'Mongolia');
EXECUTE PROCEDURE STARTER_COUNTRY('500', 'MS', 'MSR', 'Монтсеррат', 'Montserrat');
EXECUTE PROCEDURE STARTER_COUNTRY('104', 'MM', 'MMR', 'Мьянма', 'Myanmar');
EXECUTE PROCEDURE STARTER_COUNTRY('516', 'NA', 'NAM', 'Намибия', 'Namibia');
EXECUTE PROCEDURE STARTER_COUNTRY('520', 'NR', 'NRU', 'Науру', 'Nauru');
EXECUTE PROCEDURE STARTER_COUNTRY('524', 'NP', 'NPL', 'Непал', 'Nepal');
EXECUTE PROCEDURE STARTER_COUNTRY('562', 'NE', 'NER', 'Нигер', 'Niger');
EXECUTE PROCEDURE STARTER_COUNTRY('566', 'NG', 'NGA', 'Нигерия', 'Nigeria');
EXECUTE PROCEDURE STARTER_COUNTRY('528', 'NL', 'NLD', 'Нидерланды', 'Netherlands');
EXECUTE PROCEDURE STARTER_COUNTRY('558', 'NI', 'NIC', 'Никарагуа', 'Nicaragua');
EXECUTE PROCEDURE STARTER_COUNTRY('570', 'NU', 'NIU', 'Ниуэ', 'Niue');
EXECUTE PROCEDURE STARTER_COUNTRY('554', 'NZ', 'NZL', 'Новая Зеландия', 'New Zealand');
EXECUTE PROCEDURE STARTER_COUNTRY('540', 'NC', 'NCL', 'Новая Каледония', 'New Caledonia');
EXECUTE PROCEDURE STARTER_COUNTRY('578', 'NO', 'NOR', 'Норвегия', 'Norway');
EXECUTE PROCEDURE STARTER_COUNTRY('784', 'AE', 'ARE', 'Объединенные Арабские Эмираты', 'United Arab Emirates');
EXECUTE PROCEDURE STARTER_COUNTRY('512', 'OM', 'OMN', 'Оман', 'Oman');
EXECUTE PROCEDURE STARTER_COUNTRY('074', 'BV', 'BVT', 'Остров Буве', 'Bouvet Island');
EXECUTE PROCEDURE STARTER_COUNTRY('833', 'IM', 'IMN', 'Остров Мэн', 'Isle of Man');
EXECUTE PROCEDURE STARTER_COUNTRY('574', 'NF', 'NFK', 'Остров Норфолк', 'Norfolk Island');
EXECUTE PROCEDURE STARTER_COUNTRY('162', 'CX', 'CXR', 'Остров Рождества', 'Christmas Island');
EXECUTE PROCEDURE STARTER_COUNTRY('334', 'HM', 'HMD', 'Остров Херд и острова Макдональд', 'Heard Island and McDonald Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('136', 'KY', 'CYM', 'Острова Кайман', 'Cayman Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('184', 'CK', 'COK', 'Острова Кука', 'Cook Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('796', 'TC', 'TCA', 'Острова Теркс и Кайкос', 'Turks and Caicos Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('586', 'PK', 'PAK', 'Пакистан', 'Pakistan');
EXECUTE PROCEDURE STARTER_COUNTRY('585', 'PW', 'PLW', 'Палау', 'Palau');
EXECUTE PROCEDURE STARTER_COUNTRY('275', 'PS', 'PSE', 'Палестина, Государство', 'Palestine, State of');
EXECUTE PROCEDURE STARTER_COUNTRY('591', 'PA', 'PAN', 'Панама', 'Panama');
EXECUTE PROCEDURE STARTER_COUNTRY('336', 'VA', 'VAT', 'Папский престол (Государство - город Ватикан)', 'Holy See (Vatican City State)');
EXECUTE PROCEDURE STARTER_COUNTRY('598', 'PG', 'PNG', 'Папуа - Новая Гвинея', 'Papua New Guinea');
EXECUTE PROCEDURE STARTER_COUNTRY('600', 'PY', 'PRY', 'Парагвай', 'Paraguay');
EXECUTE PROCEDURE STARTER_COUNTRY('604', 'PE', 'PER', 'Перу', 'Peru');
EXECUTE PROCEDURE STARTER_COUNTRY('612', 'PN', 'PCN', 'Питкерн', 'Pitcairn');
EXECUTE PROCEDURE STARTER_COUNTRY('616', 'PL', 'POL', 'Польша', 'Poland');
EXECUTE PROCEDURE STARTER_COUNTRY('620', 'PT', 'PRT', 'Португалия', 'Portugal');
EXECUTE PROCEDURE STARTER_COUNTRY('630', 'PR', 'PRI', 'Пуэрто-Рико', 'Puerto Rico');
EXECUTE PROCEDURE STARTER_COUNTRY('638', 'RE', 'REU', 'Реюньон', 'Reunion');
EXECUTE PROCEDURE STARTER_COUNTRY('643', 'RU', 'RUS', 'Россия', 'Russian Federation');
EXECUTE PROCEDURE STARTER_COUNTRY('646', 'RW', 'RWA', 'Руанда', 'Rwanda');
EXECUTE PROCEDURE STARTER_COUNTRY('642', 'RO', 'ROU', 'Румыния', 'Romania');
EXECUTE PROCEDURE STARTER_COUNTRY('222', 'SV', 'SLV', 'Сальвадор', 'El Salvador');
EXECUTE PROCEDURE STARTER_COUNTRY('882', 'WS', 'WSM', 'Самоа', 'Samoa');
EXECUTE PROCEDURE STARTER_COUNTRY('674', 'SM', 'SMR', 'Сан-Марино', 'San Marino');
EXECUTE PROCEDURE STARTER_COUNTRY('678', 'ST', 'STP', 'Сан-Томе и Принсипи', 'Sao Tome and Principe');
EXECUTE PROCEDURE STARTER_COUNTRY('682', 'SA', 'SAU', 'Саудовская Аравия', 'Saudi Arabia');
EXECUTE PROCEDURE STARTER_COUNTRY('654', 'SH', 'SHN', 'Святая Елена, остров Вознесения, Тристан-да-Кунья', 'Saint Helena, Ascension and Tristan da Cunha');
EXECUTE PROCEDURE STARTER_COUNTRY('807', 'MK', 'MKD', 'Северная Македония', 'North Macedonia');
EXECUTE PROCEDURE STARTER_COUNTRY('580', 'MP', 'MNP', 'Северные Марианские острова', 'Northern Mariana Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('690', 'SC', 'SYC', 'Сейшелы', 'Seychelles');
EXECUTE PROCEDURE STARTER_COUNTRY('652', 'BL', 'BLM', 'Сен-Бартелеми', 'Saint Barthelemy');
EXECUTE PROCEDURE STARTER_COUNTRY('534', 'SX', 'SXM', 'Сен-Мартен (нидерландская часть)', 'Sint Maarten (Dutch part)');
EXECUTE PROCEDURE STARTER_COUNTRY('663', 'MF', 'MAF', 'Сен-Мартен (французская часть)', 'Saint Martin (French part)');
EXECUTE PROCEDURE STARTER_COUNTRY('666', 'PM', 'SPM', 'Сен-Пьер и Микелон', 'Saint Pierre and Miquelon');
EXECUTE PROCEDURE STARTER_COUNTRY('686', 'SN', 'SEN', 'Сенегал', 'Senegal');
EXECUTE PROCEDURE STARTER_COUNTRY('670', 'VC', 'VCT', 'Сент-Винсент и Гренадины', 'Saint Vincent and the Grenadines');
EXECUTE PROCEDURE STARTER_COUNTRY('659', 'KN', 'KNA', 'Сент-Китс и Невис', 'Saint Kitts and Nevis');
EXECUTE PROCEDURE STARTER_COUNTRY('662', 'LC', 'LCA', 'Сент-Люсия', 'Saint Lucia');
EXECUTE PROCEDURE STARTER_COUNTRY('688', 'RS', 'SRB', 'Сербия', 'Serbia');
EXECUTE PROCEDURE STARTER_COUNTRY('702', 'SG', 'SGP', 'Сингапур', 'Singapore');
EXECUTE PROCEDURE STARTER_COUNTRY('760', 'SY', 'SYR', 'Сирийская Арабская Республика', 'Syrian Arab Republic');
EXECUTE PROCEDURE STARTER_COUNTRY('703', 'SK', 'SVK', 'Словакия', 'Slovakia');
EXECUTE PROCEDURE STARTER_COUNTRY('705', 'SI', 'SVN', 'Словения', 'Slovenia');
EXECUTE PROCEDURE STARTER_COUNTRY('826', 'GB', 'GBR', 'Соединенное Королевство', 'United Kingdom');
EXECUTE PROCEDURE STARTER_COUNTRY('840', 'US', 'USA', 'Соединенные Штаты', 'United States');
EXECUTE PROCEDURE STARTER_COUNTRY('090', 'SB', 'SLB', 'Соломоновы острова', 'Solomon Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('706', 'SO', 'SOM', 'Сомали', 'Somalia');
EXECUTE PROCEDURE STARTER_COUNTRY('729', 'SD', 'SDN', 'Судан', 'Sudan');
EXECUTE PROCEDURE STARTER_COUNTRY('740', 'SR', 'SUR', 'Суринам', 'Suriname');
EXECUTE PROCEDURE STARTER_COUNTRY('694', 'SL', 'SLE', 'Сьерра-Леоне', 'Sierra Leone');
EXECUTE PROCEDURE STARTER_COUNTRY('762', 'TJ', 'TJK', 'Таджикистан', 'Tajikistan');
EXECUTE PROCEDURE STARTER_COUNTRY('764', 'TH', 'THA', 'Таиланд', 'Thailand');
EXECUTE PROCEDURE STARTER_COUNTRY('158', 'TW', 'TWN', 'Тайвань (Китай)', 'Taiwan, Province of China');
EXECUTE PROCEDURE STARTER_COUNTRY('834', 'TZ', 'TZA', 'Танзания, Объединенная Республика', 'Tanzania, United Republic of');
EXECUTE PROCEDURE STARTER_COUNTRY('626', 'TL', 'TLS', 'Тимор-Лесте', 'Timor-Leste');
EXECUTE PROCEDURE STARTER_COUNTRY('768', 'TG', 'TGO', 'Того', 'Togo');
EXECUTE PROCEDURE STARTER_COUNTRY('772', 'TK', 'TKL', 'Токелау', 'Tokelau');
EXECUTE PROCEDURE STARTER_COUNTRY('776', 'TO', 'TON', 'Тонга', 'Tonga');
EXECUTE PROCEDURE STARTER_COUNTRY('780', 'TT', 'TTO', 'Тринидад и Тобаго', 'Trinidad and Tobago');
EXECUTE PROCEDURE STARTER_COUNTRY('798', 'TV', 'TUV', 'Тувалу', 'Tuvalu');
EXECUTE PROCEDURE STARTER_COUNTRY('788', 'TN', 'TUN', 'Тунис', 'Tunisia');
EXECUTE PROCEDURE STARTER_COUNTRY('795', 'TM', 'TKM', 'Туркменистан', 'Turkmenistan');
EXECUTE PROCEDURE STARTER_COUNTRY('792', 'TR', 'TUR', 'Турция', 'Turkiye');
EXECUTE PROCEDURE STARTER_COUNTRY('800', 'UG', 'UGA', 'Уганда', 'Uganda');
EXECUTE PROCEDURE STARTER_COUNTRY('860', 'UZ', 'UZB', 'Узбекистан', 'Uzbekistan');
EXECUTE PROCEDURE STARTER_COUNTRY('804', 'UA', 'UKR', 'Украина', 'Ukraine');
EXECUTE PROCEDURE STARTER_COUNTRY('876', 'WF', 'WLF', 'Уоллис и Футуна', 'Wallis and Futuna');
EXECUTE PROCEDURE STARTER_COUNTRY('858', 'UY', 'URY', 'Уругвай', 'Uruguay');
EXECUTE PROCEDURE STARTER_COUNTRY('234', 'FO', 'FRO', 'Фарерские острова', 'Faroe Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('242', 'FJ', 'FJI', 'Фиджи', 'Fiji');
EXECUTE PROCEDURE STARTER_COUNTRY('608', 'PH', 'PHL', 'Филиппины', 'Philippines');
EXECUTE PROCEDURE STARTER_COUNTRY('246', 'FI', 'FIN', 'Финляндия', 'Finland');
EXECUTE PROCEDURE STARTER_COUNTRY('238', 'FK', 'FLK', 'Фолклендские острова (Мальвинские)', 'Falkland Islands (Malvinas)');
EXECUTE PROCEDURE STARTER_COUNTRY('250', 'FR', 'FRA', 'Франция', 'France');
EXECUTE PROCEDURE STARTER_COUNTRY('254', 'GF', 'GUF', 'Французская Гвиана', 'French Guiana');
EXECUTE PROCEDURE STARTER_COUNTRY('258', 'PF', 'PYF', 'Французская Полинезия', 'French Polynesia');
EXECUTE PROCEDURE STARTER_COUNTRY('260', 'TF', 'ATF', 'Французские Южные территории', 'French Southern Territories');
EXECUTE PROCEDURE STARTER_COUNTRY('191', 'HR', 'HRV', 'Хорватия', 'Croatia');
EXECUTE PROCEDURE STARTER_COUNTRY('140', 'CF', 'CAF', 'Центрально-Африканская Республика', 'Central African Republic');
EXECUTE PROCEDURE STARTER_COUNTRY('148', 'TD', 'TCD', 'Чад', 'Chad');
EXECUTE PROCEDURE STARTER_COUNTRY('499', 'ME', 'MNE', 'Черногория', 'Montenegro');
EXECUTE PROCEDURE STARTER_COUNTRY('203', 'CZ', 'CZE', 'Чехия', 'Czechia');
EXECUTE PROCEDURE STARTER_COUNTRY('152', 'CL', 'CHL', 'Чили', 'Chile');
EXECUTE PROCEDURE STARTER_COUNTRY('756', 'CH', 'CHE', 'Швейцария', 'Switzerland');
EXECUTE PROCEDURE STARTER_COUNTRY('752', 'SE', 'SWE', 'Швеция', 'Sweden');
EXECUTE PROCEDURE STARTER_COUNTRY('744', 'SJ', 'SJM', 'Шпицберген и Ян Майен', 'Svalbard and Jan Mayen');
EXECUTE PROCEDURE STARTER_COUNTRY('144', 'LK', 'LKA', 'Шри-Ланка', 'Sri Lanka');
EXECUTE PROCEDURE STARTER_COUNTRY('218', 'EC', 'ECU', 'Эквадор', 'Ecuador');
EXECUTE PROCEDURE STARTER_COUNTRY('226', 'GQ', 'GNQ', 'Экваториальная Гвинея', 'Equatorial Guinea');
EXECUTE PROCEDURE STARTER_COUNTRY('248', 'AX', 'ALA', 'Эландские острова', 'Aland Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('232', 'ER', 'ERI', 'Эритрея', 'Eritrea');
EXECUTE PROCEDURE STARTER_COUNTRY('748', 'SZ', 'SWZ', 'Эсватини', 'Eswatini');
EXECUTE PROCEDURE STARTER_COUNTRY('233', 'EE', 'EST', 'Эстония', 'Estonia');
EXECUTE PROCEDURE STARTER_COUNTRY('231', 'ET', 'ETH', 'Эфиопия', 'Ethiopia');
EXECUTE PROCEDURE STARTER_COUNTRY('710', 'ZA', 'ZAF', 'Южная Африка', 'South Africa');
EXECUTE PROCEDURE STARTER_COUNTRY('239', 'GS', 'SGS', 'Южная Джорджия и Южные Сандвичевы острова', 'South Georgia and the South Sandwich Islands');
EXECUTE PROCEDURE STARTER_COUNTRY('728', 'SS', 'SSD', 'Южный Судан', 'South Sudan');
EXECUTE PROCEDURE STARTER_COUNTRY('388', 'JM', 'JAM', 'Ямайка', 'Jamaica');
EXECUTE PROCEDURE STARTER_COUNTRY('392', 'JP', 'JPN', 'Япония', 'Japan');

/* Units of measure: name, national symbol and letter code, international symbol and letter code. */
EXECUTE PROCEDURE STARTER_UNIT('Штука', 'шт', 'ШТ', 'pc', 'PCE');
EXECUTE PROCEDURE STARTER_UNIT('Упаковка', 'упак', 'УПАК', 'pack', 'NMP');
EXECUTE PROCEDURE STARTER_UNIT('Пачка', 'пач', 'ПАЧ', 'pack', 'NMB');
EXECUTE PROCEDURE STARTER_UNIT('Флакон', 'флак', 'ФЛАК', 'vial', 'VI');
EXECUTE PROCEDURE STARTER_UNIT('Ампула', 'ампул', 'АМПУЛ', 'amp', 'AMP');
EXECUTE PROCEDURE STARTER_UNIT('Бутылка', 'бут', 'БУТ', 'bot', 'BO');
EXECUTE PROCEDURE STARTER_UNIT('Рулон', 'рул', 'РУЛ', 'roll', 'NPL');
EXECUTE PROCEDURE STARTER_UNIT('Набор', 'набор', 'НАБОР', 'set', 'SET');
EXECUTE PROCEDURE STARTER_UNIT('Комплект', 'компл', 'КОМПЛ', 'set', 'SET');
EXECUTE PROCEDURE STARTER_UNIT('Пара', 'пар', 'ПАР', 'pr', 'NPR');
EXECUTE PROCEDURE STARTER_UNIT('Грамм', 'г', 'Г', 'g', 'GRM');
EXECUTE PROCEDURE STARTER_UNIT('Килограмм', 'кг', 'КГ', 'kg', 'KGM');
EXECUTE PROCEDURE STARTER_UNIT('Миллилитр', 'мл', 'МЛ', 'ml', 'MLT');
EXECUTE PROCEDURE STARTER_UNIT('Литр', 'л', 'Л', 'l', 'LTR');
EXECUTE PROCEDURE STARTER_UNIT('Метр', 'м', 'М', 'm', 'MTR');

/* Document bases: code, name, kind (0 document, 1 transfer, 2 return), incoming, outgoing, pay form,
   retail check, settlements with buyers, with suppliers, an outgoing document needs a counterparty.
   The supplier's delivery comes first: a new incoming invoice starts with it. */
EXECUTE PROCEDURE STARTER_DOC_REASON('ПОСТУПЛЕНИЕ', 'Поступление от поставщика', 0, 1, 0, 0, 0, 0, 1, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('ВВОД_ОСТАТКОВ', 'Ввод начальных остатков', 0, 1, 0, 0, 0, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('ВОЗВРАТ_ПОКУПАТЕЛЯ', 'Возврат от покупателя', 2, 1, 0, 0, 0, 1, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('ИЗЛИШКИ', 'Излишки по инвентаризации', 0, 1, 0, 0, 0, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('ПЕРЕМЕЩЕНИЕ', 'Внутреннее перемещение', 1, 1, 1, 0, 0, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('ОТГРУЗКА', 'Отгрузка покупателю', 0, 0, 1, 0, 0, 1, 0, 1);
EXECUTE PROCEDURE STARTER_DOC_REASON('ВОЗВРАТ_ПОСТАВЩИКУ', 'Возврат поставщику', 2, 0, 1, 0, 0, 0, 1, 1);
EXECUTE PROCEDURE STARTER_DOC_REASON('СПИСАНИЕ', 'Списание', 0, 0, 1, 0, 0, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('НЕДОСТАЧА', 'Недостача по инвентаризации', 0, 0, 1, 0, 0, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('РОЗНИЦА_НАЛ', 'Розничная продажа (наличные)', 0, 0, 1, 0, 1, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('РОЗНИЦА_КАРТА', 'Розничная продажа (банковская карта)', 0, 0, 1, 0, 1, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('РОЗНИЦА_БЕЗНАЛ', 'Розничная продажа (безналичный расчет)', 0, 0, 1, 0, 1, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('РОЗНИЦА_ВОЗВРАТ', 'Возврат розничной продажи', 2, 1, 0, 0, 1, 0, 0, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('НАЛИЧНЫЕ', 'Наличные', 0, 0, 0, 1, 0, 1, 1, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('БЕЗНАЛИЧНЫЕ', 'Безналичный расчет', 0, 0, 0, 1, 0, 1, 1, 0);
EXECUTE PROCEDURE STARTER_DOC_REASON('КАРТА', 'Банковская карта', 0, 0, 0, 1, 0, 1, 1, 0);

/* The bases of retail checks by pay type (cash, cashless, bank card), of their returns, and of the
   documents of an inventory. */
EXECUTE PROCEDURE STARTER_BASIS_SETTING('common', 'Defaultosnov', 'РОЗНИЦА_НАЛ');
EXECUTE PROCEDURE STARTER_BASIS_SETTING('common', 'BNosnov', 'РОЗНИЦА_БЕЗНАЛ');
EXECUTE PROCEDURE STARTER_BASIS_SETTING('common', 'BN1osnov', 'РОЗНИЦА_КАРТА');
EXECUTE PROCEDURE STARTER_BASIS_SETTING('common', 'Defaultosnovreturn', 'РОЗНИЦА_ВОЗВРАТ');
EXECUTE PROCEDURE STARTER_BASIS_SETTING('common', 'BNosnovreturn', 'РОЗНИЦА_ВОЗВРАТ');
EXECUTE PROCEDURE STARTER_BASIS_SETTING('common', 'BN1osnovreturn', 'РОЗНИЦА_ВОЗВРАТ');
EXECUTE PROCEDURE STARTER_BASIS_SETTING('Inventar', 'inventarprosnov', 'ИЗЛИШКИ');
EXECUTE PROCEDURE STARTER_BASIS_SETTING('Inventar', 'inventarrsosnov', 'НЕДОСТАЧА');

COMMIT;

DROP PROCEDURE STARTER_COUNTRY;
DROP PROCEDURE STARTER_UNIT;
DROP PROCEDURE STARTER_DOC_REASON;
DROP PROCEDURE STARTER_BASIS_SETTING;
