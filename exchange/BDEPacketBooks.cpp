// The reference books of an exchange packet: whole, or the rows changed since the start date
// together with the rows the point's documents refer to.
#include "exchange/BDEPacketBuild.h"

#include "core/kmStringUtilsCodePage.h"
#include "dbkit/FbQuery.h"
#include "services/kmStringCrypt.h"

#include <deque>

namespace {

using C = TPacketCol;

class TBooks
{
public:
    explicit TBooks(TBDEPacketBuild& B) : B(B) {}
    void Run();

private:
    // Rows of the book: all, or those of Changed (a condition on the book's regdt) or Referred.
    QString Where(const QString& Regdt, const QString& Referred, const QString& Always = QString()) const;
    QString Changed(const QString& Regdt) const;
    QString InDocs(const QString& Expr) const;
    QString OutDocs(const QString& Expr) const;
    QString InRows(const QString& Expr) const;
    QString OutRows(const QString& Expr) const;
    int Copy(const char* Name, const std::vector<TPacketColSpec>& Cols, const QString& FromWhere,
             const TPacketRowHook& Row = {});
    QString GoodsWhere() const;
    QString OrgsWhere() const;
    QString OrgsReferred() const;

    TBDEPacketBuild& B;
};

QString TBooks::Changed(const QString& Regdt) const
{
    return QStringLiteral("(%1 >= :DT1TS and %1 > :Regdt_DB_Create)").arg(Regdt);
}

QString TBooks::Where(const QString& Regdt, const QString& Referred, const QString& Always) const
{
    if (B.WholeBooks())
        return Always.isEmpty() ? QString() : QStringLiteral(" where ") + Always;
    QString w = QStringLiteral(" where (") + Changed(Regdt) + QStringLiteral(" or ") + Referred + QStringLiteral(")");
    if (!Always.isEmpty())
        w += QStringLiteral(" and ") + Always;
    return w;
}

QString TBooks::InDocs(const QString& Expr) const
{
    return QStringLiteral("(select %1 ").arg(Expr) + B.DocFrom(true, "2") + " where " + B.DocWhere(true, true, "2") + ")";
}

QString TBooks::OutDocs(const QString& Expr) const
{
    return QStringLiteral("(select %1 ").arg(Expr) + B.DocFrom(false, "2") + " where " + B.DocWhere(false, true, "2") + ")";
}

QString TBooks::InRows(const QString& Expr) const
{
    return QStringLiteral("(select %1 ").arg(Expr) + B.DocFrom(true, "2") +
           " join in_invoices_rows r2 on r2.id_in_invoices = i2.id left join cards c2 on c2.id = r2.id_cards where " +
           B.DocWhere(true, true, "2") + ")";
}

QString TBooks::OutRows(const QString& Expr) const
{
    return QStringLiteral("(select %1 ").arg(Expr) + B.DocFrom(false, "2") +
           " join out_invoices_rows r2 on r2.id_out_invoices = i2.id where " + B.DocWhere(false, true, "2") + ")";
}

int TBooks::Copy(const char* Name, const std::vector<TPacketColSpec>& Cols, const QString& FromWhere,
                 const TPacketRowHook& Row)
{
    const int n = CopyQueryToPacketTable(B.Q, Cols, FromWhere, [this](TFbQuery& q) { B.Bind(q); }, B.Ids, B.Folder,
                                         QString::fromLatin1(Name), B.Wait, Row);
    B.Check();
    return n;
}

QString TBooks::GoodsWhere() const
{
    return Where("g.regdt", "g.id in " + InRows("r2.id_goods") + " or g.id in " + OutRows("r2.id_goods"));
}

QString TBooks::OrgsReferred() const
{
    QStringList refs{"o.id in (select ss3.id_storage from stid_storages ss3 where ss3.id_stid = :STID)"};
    for (const char* c : {"i2.id_orgs", "i2.id_orgs_consignor", "i2.id_orgs_source_of_finance", "i2.id_orgs_agent"})
        refs << "o.id in " + InDocs(c);
    for (const char* c : {"i2.id_orgs", "i2.id_orgs_consignee", "i2.id_orgs_agent"})
        refs << "o.id in " + OutDocs(c);
    return refs.join(" or ");
}

QString TBooks::OrgsWhere() const
{
    return Where("o.regdt", OrgsReferred());
}

QString GoodsAttr(const char* Col)
{
    return QStringLiteral("(select first 1 ga.%1 from goods_attributes ga where ga.id_goods = g.id and ga.id_storage is null)")
        .arg(QLatin1String(Col));
}

QString OrgsDiscount(const char* Col)
{
    return QStringLiteral("(select first 1 d.%1 from orgs_cash_discounts d where d.id_orgs = o.id order by d.id)")
        .arg(QLatin1String(Col));
}

void TBooks::Run()
{
    // Texts that the specs point to must live as long as the specs.
    std::deque<QByteArray> keep;
    auto text = [&keep](const QString& s) { keep.push_back(s.toUtf8()); return keep.back().constData(); };

    // Goods and their free text by lines.
    std::vector<TPacketColSpec> tovar{
        {"NN", C::Copy, "g.code"}, {"ID", C::Legacy, "g.id"}, {"article", C::Copy, "g.article"}, {"ED", C::Copy, "g.units"},
        {"cena", C::EmptyNumber, nullptr}, {"ostat", C::EmptyNumber, nullptr}, {"NDS", C::Copy, "g.nds"},
        {"EM", C::Float, "g.place_cap"}, {"SROK", C::EmptyDate, nullptr}, {"MINKOL", C::Float, text(GoodsAttr("min_quantity"))},
        {"MINCENA", C::Copy, text(GoodsAttr("min_price"))}, {"MAXCENA", C::Copy, text(GoodsAttr("max_price"))},
        {"bron", C::EmptyNumber, nullptr}, {"speed", C::EmptyNumber, nullptr}, {"country", C::EmptyAlpha3, nullptr},
        {"outostat", C::EmptyNumber, nullptr}, {"nalog5", C::EmptyShort, nullptr}, {"Color", C::EmptyLong, nullptr},
        {"FontColor", C::EmptyLong, nullptr}, {"nototgrus", C::EmptyNumber, nullptr}, {"Kurs", C::EmptyLong, nullptr},
        {"SMALLNAME", C::Copy, "g.name_small"}, {"CENAZ", C::EmptyNumber, nullptr}, {"BARCODE", C::Copy, "g.barcode"},
        {"MAXPROCENT", C::Copy, "g.maxpercent"}, {"DAL", C::Copy, "g.litres * 10"}, {"litres", C::Copy, "g.litres"},
        {"MaxJournalNomer", C::EmptyLong, nullptr}, {"NotUsed", C::Copy, "g.isdisabled"}, {"multikart", C::EmptyShort, nullptr},
        {"REQUIRED", C::Copy, text(GoodsAttr("isrequired"))}, {"ISPRIL", C::Copy, "g.ispril"},
        {"FLOATBARCODE", C::Copy, "g.isfloatbarcode"}, {"IsProtocol", C::Copy, "g.isprotocol"}, {"DIVNUM", C::Copy, "g.dnmr"},
        {"PARTDISCOUNT", C::Copy, "g.ispartial_discount"}, {"AKCIS", C::Copy, "g.excise"}};
    static const char* const gr[] = {"gr1", "gr2", "gr3", "gr4", "gr5", "gr6", "gr7"};
    for (int k = 1; k <= 7; ++k)
        tovar.push_back({gr[k - 1], C::Group,
                         text(QStringLiteral("(select first 1 ggr.id_goods_groups from goods_groups_ref ggr join goods_groups "
                                             "ggc on ggc.id = ggr.id_goods_groups where ggr.id_goods = g.id and "
                                             "ggc.id_goods_groups_cat = %1)").arg(k * B.Ids.CntStorages()))});
    const std::vector<TPacketColSpec> tovarTail{
        {"ISLIVENEED", C::Copy, "g.isliveneed"}, {"ISRECEPTED", C::Copy, "g.isrecepted"},
        {"DEFAULT_ID_PRODUCER", C::Legacy, "g.id_producers"}, {"ID_BRAK_SN", C::EmptyLong, nullptr},
        {"withoutbarcode", C::Copy, "g.iswithoutbarcode"}, {"regdt", C::Copy, "g.regdt"}, {"MAXDISCOUNT", C::Copy, "g.maxdiscount"},
        {"INTERNAME", C::Copy, "g.mnn"}, {"NNBOX_TYPE", C::Copy, "g.box_type"},
        {"ABC", C::Copy, "(select first 1 grg.abc from goods_registries grg where grg.id_goods = g.id and grg.id_storage is null)"},
        {"MINLOT", C::Copy, text(GoodsAttr("min_lot"))}, {"MINLOTSTART", C::Copy, text(GoodsAttr("min_lot_start"))},
        {"ISNARCOTIC", C::Copy, "g.isnarcotic"}, {"ALCOHOL", C::Copy, "g.alcohol"}, {"EM1", C::Copy, "g.place_cap1"},
        {"NNBOX", C::Copy, text(GoodsAttr("box"))}, {"TAG1162", C::Copy, "g.tag1162"}, {"NAME", C::Copy, "g.name"},
        {"ISNEEDRECEPT", C::Copy, "g.isneedrecept"}, {"ISPRECURSOR", C::Copy, "g.isprecursor"}, {"OKDP", C::Copy, "g.okdp"},
        {"VCODE", C::Copy, "g.vcode"}, {"INFO", C::Copy, "g.info"}};
    tovar.insert(tovar.end(), tovarTail.begin(), tovarTail.end());
    {
        TPacketTableWriter info(B.Folder, "TOVINFO", {{"NN", ftString, 30}, {"ID", ftInteger, 0}, {"INFO", ftString, 250}});
        const int iInfo = int(tovar.size()) - 1;
        Copy("tovar", tovar, "from goods g" + GoodsWhere() + " order by g.id", [&](QVariantList& v) {
            QString text = PacketText(v[iInfo]);
            if (text.isEmpty())
                return;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
            const QStringList lines = text.split(QLatin1Char('\r'));
            for (int i = 0; i < lines.size(); ++i)
                info.Append({PacketText(v[0]).left(30), i, lines[i].left(250)});
        });
        B.Logged("tovar");
        info.Close();
        B.Logged("tovinfo");
    }

    // Organisations, their accounts and banks.
    const std::vector<TPacketColSpec> agents{
        {"ID", C::Legacy, "o.id"}, {"COMMENT", C::Copy, "o.comments"},
        {"COUNTRY", C::Copy, "(select cn.name from countries cn where cn.id = o.id_countries)"},
        {"GOROD", C::Copy, "(select ct.name from cities ct where ct.id = o.id_cities)"}, {"OKONH", C::Copy, "o.okonh"},
        {"OKPO", C::Copy, "o.okpo"}, {"DefaultShet", C::Legacy, "o.id_account_default"}, {"ID1S", C::Copy, "o.code_1s"},
        {"IDGR1S", C::EmptyAlpha1, nullptr},
        {"group", C::Copy, "(select og.name from orgs_groups og where og.id = o.id_orgs_groups)"},
        {"group1", C::Copy, "(select og1.name from orgs_groups og1 where og1.id = o.id_orgs_groups1)"},
        {"DOGOVOR", C::EmptyAlpha1, nullptr}, {"CODE", C::Copy, "o.code"}, {"CODE1", C::Copy, "o.code1"},
        {"INN", C::Copy, "o.inn"}, {"SMALLNAME", C::Copy, "o.smallname"}, {"ISSKLAD", C::Copy, "o.is_storage"},
        {"ISPOST", C::Copy, "o.is_in_orgs"}, {"ispostnal", C::EmptyShort, nullptr}, {"ispostreal", C::EmptyShort, nullptr},
        {"ispostbeznal", C::EmptyShort, nullptr}, {"ispostbarter", C::EmptyShort, nullptr}, {"ISKLIENT", C::Copy, "o.is_out_orgs"},
        {"isklientnal", C::EmptyShort, nullptr}, {"isklientreal", C::EmptyShort, nullptr},
        {"isklientbeznal", C::EmptyShort, nullptr}, {"isklientbarter", C::EmptyShort, nullptr}, {"IsAgent", C::Copy, "o.is_agent"},
        {"ISFINANCE", C::Copy, "o.is_source_finance"}, {"MAIL", C::Copy, "o.email"}, {"KPP", C::Copy, "o.kpp"},
        {"REGDT", C::Copy, "o.regdt"}, {"ID_TARVEL", C::Copy, "o.id_tarvel"}, {"ISCASHKLIENT", C::Copy, "o.is_cash_client"},
        {"DISCOUNT_CASH", C::Copy, text(OrgsDiscount("discount_percent"))}, {"BARCODE", C::Copy, "o.barcode"},
        {"AGENT_DEFAULT", C::Legacy, "o.id_manager"}, {"ADRES", C::Copy, "o.address"},
        {"CASH_SUMMARY", C::Copy, text(OrgsDiscount("cash_summary"))}, {"PAY_PERIOD_S", C::Copy, "o.pay_period_s"},
        {"PAY_PERIOD_W", C::Copy, "o.pay_period_w"}, {"ID_PARENT", C::Legacy, "o.id_parent_org"},
        {"discount_manual", C::Copy, "o.discount_manual"}, {"DISCOUNT_MG_CASH", C::Copy, text(OrgsDiscount("mg_discount_percent"))},
        {"NAME_DIRECTOR", C::Copy, "o.name_director"}, {"ISWHOLESALE", C::Copy, "o.is_wholesale"}, {"ID_SBIS", C::Copy, "o.edo_id"},
        {"POSTCODE", C::Copy, "o.postcode"}, {"NAME", C::Copy, "o.name"}, {"NAME_BUHGALTER", C::Copy, "o.name_buhgalter"},
        {"IS_CONSIGN", C::Copy, "o.is_consign"}, {"ISNOTSHIPPINGINDOCS", C::Copy, "o.is_notshipping_in_docs"},
        {"MDLP_SYS_ID", C::Copy, "o.mdlp_sys_id"}, {"MDLP_STORAGE_ID", C::Copy, "o.mdlp_storage_id"},
        {"MDLP_CLIENT_ID", C::Copy, "o.mdlp_client_id"}, {"MDLP_CLIENT_SECRET", C::Copy, "o.mdlp_client_secret"},
        {"IS_WITHOUT_NDS", C::EmptyShort, nullptr}, {"MDLP_SENT_TYPE", C::Copy, "o.mdlp_sent_type"},
        {"MDLP_AUTO_ANSWER_TO_415", C::Copy, "o.mdlp_auto_answer_to_415"}, {"MDLP_416_SSCC_ADV", C::Copy, "o.mdlp_416_sscc_adv"},
        {"MDLP_NOTREGISTERED", C::Copy, "o.mdlp_notregistered"}, {"FIRST_NACEN_TYPE", C::Copy, "o.first_nacen_type"},
        {"FIRST_PERC_FORMULA_GNVLS", C::Copy, "o.first_perc_formula_gnvls"}, {"OGRN", C::Copy, "o.ogrn"},
        {"MAIN_NDS_TYPE", C::Copy, "o.main_nds_type"}, {"EGAIS_CLIENTREGID", C::Copy, "o.egais_clientregid"},
        {"EGAIS_TYPE", C::Copy, "o.egais_type"}, {"EGAIS_FULLNAME", C::Copy, "o.egais_fullname"},
        {"EGAIS_SHORTNAME", C::Copy, "o.egais_shortname"}, {"EGAIS_ADDRESS_COUNTRY", C::Copy, "o.egais_address_country"},
        {"EGAIS_ADDRESS_REGIONCODE", C::Copy, "o.egais_address_regioncode"},
        {"EGAIS_ADDRESS_DESCRIPTION", C::Copy, "o.egais_address_description"}, {"FIAS_ADDRESS", C::Copy, "o.fias_address"}};
    Copy("agents", agents, "from orgs o" + OrgsWhere() + " order by o.id");
    B.Logged("agents");
    const QString orgsOfAgents = B.WholeBooks() ? QString()
        : " where oa.id_orgs in (select o.id from orgs o" + OrgsWhere() + ")";
    Copy("s_agents",
         {{"ID", C::Legacy, "oa.id"}, {"ID_AGENT", C::Legacy, "oa.id_orgs"}, {"ID_BANK", C::Legacy, "oa.id_banks"},
          {"SHET", C::Copy, "oa.account"}, {"REGDT", C::Copy, "oa.regdt"}, {"COMMENTS", C::Copy, "oa.comments"}},
         "from orgs_accounts oa" + orgsOfAgents + " order by oa.id");
    B.Logged("s_agents");
    QString orgsReferred = OrgsReferred();
    orgsReferred.replace("o.id in", "oa2.id_orgs in");
    Copy("banks",
         {{"ID", C::Legacy, "b.id"}, {"NAME", C::Copy, "b.name"},
          {"GOROD", C::Copy, "(select ct.name from cities ct where ct.id = b.id_cities)"}, {"BIK", C::Copy, "b.bik"},
          {"INNBANK", C::Copy, "b.inn"}, {"KSHET", C::Copy, "b.corr_account"}, {"REGDT", C::Copy, "b.regdt"}},
         "from banks b" + Where("b.regdt", "b.id in (select oa2.id_banks from orgs_accounts oa2 where " + orgsReferred + ")") +
             " order by b.id");
    B.Logged("banks");

    // Producers, countries, bases, certifiers, users.
    const QString producers = InRows("c2.id_producers");
    Copy("producer",
         {{"ID", C::Legacy, "p.id"}, {"ID_PARENT", C::Legacy, "p.id_parent"}, {"name", C::Copy, "p.name"},
          {"COUNTRY", C::Copy, "(select cn.code from countries cn where cn.id = p.id_countries)"},
          {"id1s", C::EmptyAlpha1, nullptr}, {"REGDT", C::Copy, "p.regdt"}, {"NOTUSED", C::Copy, "p.isdisabled"},
          {"ADDRESS", C::Copy, "p.address"}, {"INN", C::Copy, "p.inn"}, {"KPP", C::Copy, "p.kpp"},
          {"ISPARENT", C::Copy, "p.isparent"}},
         "from producers p" + Where("p.regdt", "p.id in " + producers) + " order by p.id");
    B.Logged("producers");
    Copy("country",
         {{"ID", C::Copy, "c.code"}, {"NAME", C::Copy, "c.name"}, {"REGDT", C::Copy, "c.regdt"},
          {"CODE_ISO_NUM", C::Copy, "c.code_iso_num"}, {"CODE_ISO_ALPHA2", C::Copy, "c.code_iso_alpha2"},
          {"CODE_ISO_ALPHA3", C::Copy, "c.code_iso_alpha3"}},
         "from countries c" + Where("c.regdt", "c.id in (select p2.id_countries from producers p2 where p2.id in " +
                                                   producers + ")") + " order by c.id");
    B.Logged("country");
    Copy("osnov",
         {{"ID", C::Copy, "dr.code"}, {"NAME", C::Copy, "dr.name"}, {"REGDT", C::Copy, "dr.regdt"},
          {"nalog5", C::EmptyShort, nullptr}, {"PrihColor", C::Copy, "dr.in_invoices_color"},
          {"PrihColorFont", C::Copy, "dr.in_invoices_color_font"}, {"ISPR", C::Copy, "dr.is_in"}, {"ISRS", C::Copy, "dr.is_out"},
          {"USER", C::Legacy, "dr.id_db_users"}, {"IsPayform", C::Copy, "dr.is_pay"}, {"AutoMoney", C::Copy, "dr.is_auto_money"},
          {"DoubleKartOk", C::Copy, "dr.is_double_card"}, {"MoneySkladPlus", C::Copy, "dr.is_money_storages_in"},
          {"MoneySkladMinus", C::Copy, "dr.is_money_storages_out"}, {"Moneyclient", C::Copy, "dr.is_money_client"},
          {"NakladClientNeedAgent", C::Copy, "dr.is_invoice_cl_n_ag"}, {"ISCASH", C::Copy, "dr.is_cash_reason"},
          {"inoutnotcheckin", C::EmptyShort, nullptr}, {"inoutnotcheckout", C::EmptyShort, nullptr},
          {"EGAIS_WRITEOFF_TYPE", C::Copy, "dr.egais_writeoff_type"}, {"MDLP_RR", C::Copy, "dr.mdlp_rr"},
          {"MDLP_WITHDRAWAL_TYPE", C::Copy, "dr.mdlp_withdrawal_type"}, {"MDLP_OUT_DISABLED", C::Copy, "dr.mdlp_out_disabled"},
          {"MDLP_OUT_MIX_DISABLED", C::Copy, "dr.mdlp_out_mix_disabled"},
          {"MDLP_WITHDRAWAL_WO_KKT", C::Copy, "dr.mdlp_withdrawal_wo_kkt"},
          {"MDLP_WITHDRAWAL_REASON", C::Copy, "dr.mdlp_withdrawal_reason"},
          {"MDLP_DESTRUCTION_REASON", C::Copy, "dr.mdlp_destruction_reason"},
          {"MDLP_DESTRUCTION_TYPE", C::Copy, "dr.mdlp_destruction_type"}},
         "from doc_reasons dr" + Where("dr.regdt", "dr.id in " + InDocs("i2.id_doc_reasons") + " or dr.id in " +
                                                       OutDocs("i2.id_doc_reasons")) + " order by dr.id");
    B.Logged("osnov");
    Copy("sertif",
         {{"ID", C::Legacy, "ce.id"}, {"name", C::Copy, "ce.name"}, {"REGDT", C::Copy, "ce.regdt"},
          {"SertifStr", C::Copy, "ce.certificate_templates"}, {"AnalizeStr", C::Copy, "ce.analize_templates"}},
         "from certifiers ce" + Where("ce.regdt", "ce.id in " + InRows("c2.id_certifiers") + " or ce.id in " +
                                                      InRows("c2.id_certifiers_analize")) + " order by ce.id");
    B.Logged("sertif");
    // Passwords in the legacy encoding; the plain text goes nowhere else.
    const QString key = UserPasswordKey();
    Copy("users",
         {{"ID", C::Legacy, "u.id"}, {"name", C::Copy, "u.name"}, {"REGDT", C::Copy, "u.regdt"},
          {"Password", C::Copy, "cast(u.pass as varchar(255))"}, {"Level", C::Legacy, "u.id_db_users_groups"},
          {"disabled", C::Copy, "u.isdisabled"}, {"php", C::EmptyShort, nullptr}, {"inn", C::Copy, "u.inn"}},
         "from db_users u" + Where("u.regdt", "u.id in " + InDocs("i2.id_db_users")) + " order by u.id",
         [&key](QVariantList& v) {
             const QByteArray plain = DecryptString(StringToAnsi(PacketText(v[3])), StringToAnsi(key));
             v[3] = AnsiToString(InvertBDEPassword(plain));
         });
    B.Logged("users");

    // Goods groups: by code prefix, and the seven categories.
    const QString goodsOfDocs = "(select g3.code from goods g3 where g3.id in " + InRows("r2.id_goods") + " or g3.id in " +
                                OutRows("r2.id_goods") + ")";
    Copy("nn_group",
         {{"NN", C::Copy, "gg.code"}, {"name", C::Copy, "gg.name"}, {"nds", C::Copy, "gg.nds"}, {"RANG", C::Copy, "gg.rang"},
          {"FontColor", C::Copy, "gg.color_font"}, {"COLOR", C::Copy, "gg.color"}},
         "from goods_groups gg" +
             Where("gg.regdt", "exists (select 1 from goods g4 where g4.code in " + goodsOfDocs +
                                   " and g4.code starting with gg.code)", "gg.code is not null") + " order by gg.id");
    B.Logged("nn_group");
    for (int k = 1; k <= 7; ++k) {
        const qint64 cat = k * B.Ids.CntStorages();
        const QString referred = "gg.id in (select ggr.id_goods_groups from goods_groups_ref ggr where ggr.id_goods in " +
                                 InRows("r2.id_goods") + ") or (gg.code is not null and gg.id in (select ggr.id_goods_groups "
                                 "from goods_groups_ref ggr where ggr.id_goods in " + OutRows("r2.id_goods") + "))";
        QString where = QStringLiteral(" where gg.id_goods_groups_cat = %1").arg(cat);
        if (!B.WholeBooks())
            where += " and (((" + Changed("gg.regdt") + " or exists (select 1 from goods_groups_ref gr5 where "
                     "gr5.id_goods_groups = gg.id and " + Changed("gr5.regdt") + ")) and exists (select 1 from "
                     "goods_groups_ref gr6 where gr6.id_goods_groups = gg.id)) or " + referred + ")";
        Copy(text(QStringLiteral("nn_gr%1").arg(k)),
             {{"id", C::Group, "gg.id"}, {"name", C::Copy, "gg.name"}, {"price_percent", C::Copy, "gg.price_percent"},
              {"price_percent1", C::Copy, "gg.price_percent1"}, {"max_percent", C::Copy, "gg.max_percent"},
              {"maxdiscount", C::Copy, "gg.maxdiscount"}, {"nds", C::Copy, "gg.nds"}, {"FontColor", C::Copy, "gg.color_font"},
              {"COLOR", C::Copy, "gg.color"}, {"gismt_group", C::Copy, "gg.gismt_group"}, {"is_mdlp", C::Copy, "gg.is_mdlp"},
              {"gismt_check", C::Copy, "gg.gismt_check"}, {"need_ismarking", C::Copy, "gg.need_ismarking"},
              {"is_egais", C::Copy, "gg.is_egais"}, {"is_egais_beer", C::Copy, "gg.is_egais_beer"}},
             "from goods_groups gg" + where + " order by gg.id");
        B.Logged(QStringLiteral("nn_gr%1").arg(k));
    }
}

} // namespace

void BuildBDEPacketBooks(TBDEPacketBuild& B)
{
    TBooks(B).Run();
}
