// The report variables of the outgoing invoice against a short golden list, and the print copy
// of the rows taken when the report is prepared.
#include "invoices_out/OutInvoiceRepoData.h"

#include "invoices_in/tests/InInvoicePrintTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

// Checks the variable list that OutInvoiceRepoVariables builds from a filled TOutRepoInput, and
// the row copying done by RefillPrintCopy. The class adds nothing to its base fixture, which
// supplies the owner object and the data module, so it serves to give these tests a suite of their
// own. The first test reads the returned pairs in two ways: as a list of names for their order and
// as a hash for their values. The second works on two datasets in memory and makes no use of the
// data module.
class OutInvoiceRepoDataTest : public InInvoicePrintFixture
{
};

TEST_F(OutInvoiceRepoDataTest, VariablesOfAnInvoiceWithoutConsignee)
{
    // The elements get nothing but an id. Texts expected below, such as 7701234567 or Склад А, are
    // not in the input, so they must come from the data behind these ids.
    TkmRefElement* org = CreateRefElement(&tr7RefElementOrgs::staticMetaObject, &owner);
    TkmRefElement* storage = CreateRefElement(&tr7RefElementOrgs::staticMetaObject, &owner);
    TkmRefElement* reason = CreateRefElement(&tr7RefElementDocReasons::staticMetaObject, &owner);
    org->SetIDInt(1003);
    storage->SetIDInt(1001);
    reason->SetIDInt(5);
    TOutRepoInput in;
    in.DateDoc = QDate(2026, 3, 2);
    in.NumberDoc = QStringLiteral("15");
    // Larger than a 32-bit integer can hold, so an id cut to int on the way would not match the
    // golden value.
    in.ID = 5000000001LL;
    in.NumberDocExt = QStringLiteral("EXT-7");
    in.NumberFact = QStringLiteral("СФ-3");
    in.InfoPreq = QStringLiteral("заявка");
    in.OrgsAccount = 41;
    in.Contracts = 9;
    in.Org = org;
    in.Storage = storage;
    in.DocReason = reason;
    in.CntMarks = QStringLiteral("4");
    in.SummaryOut = Currency::fromDouble(1234.5);

    const TRepoVars vars = OutInvoiceRepoVariables(in, dm->FibDB());
    QStringList names;
    QHash<QString, QVariant> values;
    // The list keeps the order and any repeats; the hash keeps one value for a name, the last one
    // inserted.
    for (const auto& [name, value] : vars) {
        names << name;
        values.insert(name, value);
    }
    // The header's order, up to the customer block.
    const QStringList head{"VARDATE_DOC", "VARTIME_DOC", "VARNUMBER_DOC", "VARID", "VARID_USER_OLD", "VARNAME_USER_OLD",
                           "VARNUMBER_DOC_ORGS", "VARNUMBER_FACT_ORGS", "VARID_ORGS_ACCOUNTS", "VARID_CONTRACTS",
                           "VARID_SUBAGENT", "VARNAME_SUBAGENT", "VARID_MANAGER", "VARNAME_MANAGER", "VARPAY_DEADLINE",
                           "VARISPRIHOD", "VARISINPUT", "VARISOUTPUT", "VARNUMBER_FACT", "VARINFOPREQ", "VARID_ORG"};
    // Compares just the leading 21 names, so variables added after VARID_ORG do not break this
    // check.
    EXPECT_EQ(head, names.mid(0, head.size()));
    for (const char* absent : {"VARID_FINANCE", "VARNAME_FINANCE", "VARDATE_DOC_ORGS", "VARDATE_FACT_ORGS",
                               "VARACCOUNT_DEFAULT_ORG2"})
        EXPECT_FALSE(values.contains(QString::fromLatin1(absent))) << absent;
    // With no consignee the ORG2 variables are still present, as 0 or empty text. Note that
    // VARDEFAULT_ACCOUNT_ORG2 must exist while the similar VARACCOUNT_DEFAULT_ORG2 above must not.
    const std::pair<const char*, QVariant> golden[] = {
        {"VARID", 5000000001LL},
        {"VARNUMBER_DOC_ORGS", QStringLiteral("EXT-7")},
        {"VARNUMBER_FACT_ORGS", QStringLiteral("СФ-3")},
        {"VARNUMBER_FACT", QStringLiteral("СФ-3")},
        {"VARISINPUT", 0},
        {"VARISOUTPUT", 1},
        {"VARID_ORGS_ACCOUNTS", 41},
        {"VARID_ORG", 1003},
        {"VARINN_ORG", QStringLiteral("7701234567")},
        {"VARDEFAULT_ACCOUNT_ORG", QStringLiteral("40702810000000000001")},
        {"VARNAME_STORAGE", QStringLiteral("Склад А")},
        {"VARID_ORG2", 0},
        {"VARNAME_ORG2", QString()},
        {"VARDEFAULT_ACCOUNT_ORG2", QString()},
        {"VARID_DOC_REASON", 5},
        {"VARCntMarks", QStringLiteral("4")},
    };
    for (const auto& [name, value] : golden) {
        SCOPED_TRACE(name);
        // Needed before the comparison: a missing name yields an invalid QVariant, whose text is
        // empty and would pass for an expected empty string.
        ASSERT_TRUE(values.contains(QString::fromLatin1(name)));
        // Compared as text, so 41 held as int or as a 64-bit number counts as equal.
        EXPECT_EQ(value.toString(), values.value(QString::fromLatin1(name)).toString());
    }
    EXPECT_TRUE(values.value(QStringLiteral("VARSUMMARY_INVOICE_IN_WORDS")).toString().startsWith(QStringLiteral("Одна тысяча")))
        << values.value(QStringLiteral("VARSUMMARY_INVOICE_IN_WORDS")).toString().toStdString();
}

TEST_F(OutInvoiceRepoDataTest, PrintCopyIsASnapshotOfTheRows)
{
    TClientDataSet rows(&owner), print(&owner);
    rows.AddField(QStringLiteral("NAME"), ftString, 50);
    rows.AddField(QStringLiteral("QUANTITY"), ftLargeint);
    rows.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        rows.Append();
        rows.FieldByName(QStringLiteral("NAME"))->SetValue(QStringLiteral("Товар %1").arg(i));
        rows.FieldByName(QStringLiteral("QUANTITY"))->SetValue(i);
        rows.Post();
    }
    // The test gives print no fields of its own, so the refill has to create its structure as well
    // as its rows.
    RefillPrintCopy(&print, &rows);
    // Appending left the cursor on the third row; the edit is meant for the first, whose quantity
    // is 1.
    rows.First();
    rows.Edit();
    rows.FieldByName(QStringLiteral("QUANTITY"))->SetValue(99);
    rows.Post();
    EXPECT_EQ(3, print.RecordCount());
    // Still 1 after the source became 99. The cursor is not moved here, so the copy must stand on
    // its first row after a refill.
    EXPECT_EQ(1, print.FieldByName(QStringLiteral("QUANTITY"))->AsInteger());
    RefillPrintCopy(&print, &rows);
    EXPECT_EQ(99, print.FieldByName(QStringLiteral("QUANTITY"))->AsInteger());
}

} // namespace
