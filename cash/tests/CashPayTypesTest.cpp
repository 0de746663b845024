/*
 * Checks how client mode, pay type and time of day together decide a check's discount percents,
 * basis and cash section. Settings go into the fixture's shared and local stores, and a test then
 * sets the mode and pay type on the `modes` object, which was built over the same check.
 * ApplyModePercent writes its percents into that check, while bases and sections come back from
 * getters. The check and the stores last through a whole test, so later expectations depend on
 * what earlier lines left there.
 */
#include "cash/tests/CashPricingFixture.h"

#include <gtest/gtest.h>

namespace {

QTime hm(int h, int m = 0)
{
    return QTime(h, m);
}

} // namespace

class CashPayTypesTest : public CashPricingFixture
{
protected:
    // Stores the hours in which the discount named by the word applies. A start later than the end
    // runs across midnight: 22 to 2 takes in both 23:00 and 01:00, while 22 to 0 leaves 01:00 out.
    void window(const char* word, const QTime& from, const QTime& to)
    {
        shared().SetTimeMinDiscountFor(QString::fromLatin1(word), from);
        shared().SetTimeMaxDiscountFor(QString::fromLatin1(word), to);
    }
};

TEST_F(CashPayTypesTest, PercentPerClientModeAndPayTypeInsideOutsideAndAcrossMidnight)
{
    setting("PensionProcent", QStringLiteral("5"));
    setting("PensionProcentBN", QStringLiteral("7"));
    setting("VIPProcent", QStringLiteral("10"));
    setting("VIPProcentIsLiveneed", QStringLiteral("4"));
    setting("DiskontProcentBN1", QStringLiteral("-4"));  // read as its absolute value
    setting("InsuranceProcentSert", QStringLiteral("12"));
    setting("BNProcent", QStringLiteral("2"));
    setting("SertProcent", QStringLiteral("6"));
    window("Pension", hm(9), hm(18));
    window("VIP", hm(22), hm(2));
    window("BN", hm(22), hm(0));
    exec("insert into orgs(id, name) values (7001, 'Клиент')");
    // The 7.6 comes out as a whole percent, -8, and the 20 as -20 in MG. Client 7002 has no row,
    // so that case falls back to the cashless 2 percent.
    exec("insert into orgs_cash_discounts(id, id_orgs, discount_percent, mg_discount_percent) values (7001, 7001, 7.6, 20)");

    using M = TClientMode;
    using T = TTypeClose;
    const struct
    {
        const char* Name;
        M Mode;
        T Pay;
        QTime Now;
        // Base is the percent already on the check. The larger discount wins: base -3 against 5
        // gives -5, and base -15 against 12 stays -15. With PensionAdd they are summed, -3 and -5
        // making -8. Outside its hours a discount leaves 0, so the base is lost too.
        double Base, N, L, MG;
        const char* Notice;
        bool PensionAdd = false;
        qint64 Client = 0;
    } cases[] = {
        {"pension max", M::cmPension, T::tcNal, hm(12), -3, -5, -5, 0, nullptr},
        {"pension add", M::cmPension, T::tcNal, hm(12), -3, -8, -8, 0, nullptr, true},
        {"pension cashless", M::cmPension, T::tcBeznal, hm(12), -3, -7, -7, 0, nullptr},
        {"pension outside", M::cmPension, T::tcNal, hm(19), -3, 0, 0, 0, "Скидки для пенсионеров отключены в это время"},
        {"vip at 23:00", M::cmVIP, T::tcNal, hm(23), 0, -10, -4, 0, nullptr},
        {"vip at 01:00", M::cmVIP, T::tcNal, hm(1), 0, -10, -4, 0, nullptr},
        {"vip at noon", M::cmVIP, T::tcNal, hm(12), -3, 0, 0, 0, "Скидки для VIP отключены в это время"},
        {"discount card by card", M::cmDiskont, T::tcKredit, hm(12), -1, -4, -4, 0, nullptr},
        {"insurance by certificate", M::cmInsurance, T::tcSert, hm(12), -15, -15, -15, 0, nullptr},
        {"order zeroes", M::cmPreq, T::tcNal, hm(12), -3, 0, 0, 0, nullptr},
        {"cashless without mode", M::cmNone, T::tcBeznal, hm(23), -1, -2, -2, 0, nullptr},
        {"cashless after midnight", M::cmNone, T::tcBeznal, hm(1), -1, 0, 0, 0, "Скидки по безналу отключены в это время"},
        {"certificate without mode", M::cmNone, T::tcSert, hm(12), 0, -6, -6, 0, nullptr},
        {"cash keeps base", M::cmNone, T::tcNal, hm(12), -3, -3, -3, 0, nullptr},
        {"accumulative client", M::cmDiskont1, T::tcNal, hm(12), -3, -8, -8, -20, nullptr, false, 7001},
        {"accumulative without row", M::cmDiskont1, T::tcBeznal, hm(23), -1, -2, -2, 0, nullptr, false, 7002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written for each case, so that the true of "pension add" does not carry over to the
        // cases after it.
        shared().WriteBool(QStringLiteral("common"), QStringLiteral("CheckSkidkiPensionAdd"), c.PensionAdd);
        CloseHints();
        modes->Reset();
        modes->Mode = c.Mode;
        modes->PayType = c.Pay;
        modes->ClientId = c.Client;
        check->ResetMarkups();
        // Both percents start equal, so a difference between N and L comes from the mode's
        // settings: VIP has a separate 4 for the second and ends at -10 and -4.
        check->ActiveNakladNacenka = check->ActiveNakladNacenkaIsLiveneed = c.Base;
        modes->ApplyModePercent(c.Now, &db());
        EXPECT_DOUBLE_EQ(check->ActiveNakladNacenka, c.N);
        EXPECT_DOUBLE_EQ(check->ActiveNakladNacenkaIsLiveneed, c.L);
        EXPECT_DOUBLE_EQ(check->ActiveNakladNacenkaMG, c.MG);
        const QStringList shown = hints();
        if (c.Notice) {
            // Stops the test before shown[0] is read from an empty list.
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].endsWith(QStringLiteral(": ") + QString::fromUtf8(c.Notice))) << shown[0].toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        }
    }
}

TEST_F(CashPayTypesTest, BasisSectionAndPayTypeOfBasis)
{
    setting("Defaultosnov", QStringLiteral("10"));
    setting("BNosnov", QStringLiteral("11"));
    setting("BN1osnov", QStringLiteral("12"));
    setting("Sertosnov", QStringLiteral(" x "));  // not a number: not configured
    setting("Diskontosnov", QStringLiteral("20"));
    setting("DiskontosnovBN", QStringLiteral("21"));
    setting("Pensionosnov", QStringLiteral("30"));
    setting("PreqosnovSert", QStringLiteral("40"));

    using M = TClientMode;
    using T = TTypeClose;
    modes->PayType = T::tcBeznal;
    EXPECT_EQ(modes->GetOsnov(), 11);
    // Concerns the cashless pay type alone: cash still gives 10 below. It also gives way to a
    // mode's own basis, as the 21 for cmDiskont shows while 99 is still set.
    check->AdvOsnovBN = 99;
    EXPECT_EQ(modes->GetOsnov(T::tcBeznal), 99);  // the script's basis first
    EXPECT_EQ(modes->GetOsnov(T::tcNal), 10);
    EXPECT_EQ(modes->GetOsnov(T::tcSert), 0);
    modes->Mode = M::cmDiskont;
    EXPECT_EQ(modes->GetOsnov(), 21);
    // The mode has no basis for card payment, and neither its cash basis 20 nor the general card
    // basis 12 is taken instead.
    EXPECT_EQ(modes->GetOsnov(T::tcKredit), 0);

    // The pay type a basis belongs to: only the bases of the pay type that is on count.
    EXPECT_EQ(modes->GetTypeClose(0), T::tcBeznal);
    EXPECT_EQ(modes->GetTypeClose(11), T::tcBeznal);
    EXPECT_EQ(modes->GetTypeClose(21), T::tcBeznal);
    EXPECT_EQ(modes->GetTypeClose(20), T::tcNal);
    EXPECT_EQ(modes->GetTypeClose(12345), T::tcNal);
    modes->PayType = T::tcSert;
    modes->Mode = M::cmNone;
    // 40 was configured for a mode that is not on, so the search covers other modes' bases as
    // well.
    EXPECT_EQ(modes->GetTypeClose(40), T::tcSert);

    // Which buttons may be on.
    modes->PayType = T::tcNal;
    modes->Mode = M::cmDiskont;
    // A button depends on a configured basis: the discount mode has 21 for cashless payment and
    // none for card. Likewise pensioners have a cash basis, 30, and VIP has none.
    EXPECT_TRUE(modes->PayTypeEnabled(T::tcBeznal));
    EXPECT_FALSE(modes->PayTypeEnabled(T::tcKredit));
    EXPECT_TRUE(modes->ModeEnabled(M::cmPension));
    EXPECT_FALSE(modes->ModeEnabled(M::cmVIP));

    // Sections.
    modes->Reset();
    check->ResetAdvOsnov();
    EXPECT_EQ(modes->GetSection(), 1);  // nothing configured
    local.WriteInteger(QStringLiteral("common"), QStringLiteral("OtdelDefault"), 2);
    local.WriteInteger(QStringLiteral("common"), QStringLiteral("OtdelDefaultSk"), 5);
    local.WriteInteger(QStringLiteral("common"), QStringLiteral("OtdelBN1"), 3);
    local.WriteInteger(QStringLiteral("common"), QStringLiteral("OtdelPension"), 4);
    local.WriteInteger(QStringLiteral("common"), QStringLiteral("OtdelPensionBN"), 6);
    setting("DefaultSKProcent", QStringLiteral("7"));
    EXPECT_EQ(modes->GetSection(), 2);
    // The configured 7 with its sign turned: a check at this percent counts as having the hard
    // discount.
    check->ActiveNakladNacenka = -7;
    EXPECT_EQ(modes->GetSection(), 5);  // the hard discount
    modes->PayType = T::tcKredit;
    EXPECT_EQ(modes->GetSection(), 3);
    modes->PayType = T::tcBeznal;
    EXPECT_EQ(modes->GetSection(), 5);  // no OtdelBN: the hard discount's section
    modes->Mode = M::cmPension;
    EXPECT_EQ(modes->GetSection(), 6);
    modes->PayType = T::tcKredit;
    // Pensioners have no section for card payment, so the mode's general section 4 is taken, ahead
    // of the card section 3.
    EXPECT_EQ(modes->GetSection(), 4);
    modes->Mode = M::cmVIP;
    check->AdvSection = 9;
    EXPECT_EQ(modes->GetSection(), 9);  // the script's section is the start value
}
