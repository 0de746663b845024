/*
 * Drives the variant choice dialog through its own widgets and handlers, and checks the result
 * code it closes with, deletion of a variant's file, the preview style flag and the joining of
 * copies into one composite report. Each test builds its own form; where a variant matters, it is
 * put into the tree with AddVariant and made current with Select. Dialogs that the form opens are
 * answered by the steps queued in TDialogAnswers, so the steps must be queued before the click
 * that needs them.
 */
#include "reports/VarConfirmUnit.h"

#include "platform/report/QRPages.h"
#include "platform/report/QuickRep.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/tests/ReportsTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

class VarConfirmTest : public ReportsTest
{
};

TEST_F(VarConfirmTest, CommandsCloseWithTheRunnersResults)
{
    struct Case
    {
        std::function<void(TVarConfirmForm&)> Press;
        int Result;
    } cases[] = {
        {[](TVarConfirmForm& f) { f.BitBtnPrint->click(); }, 1},
        {[](TVarConfirmForm& f) { f.BitBtnPreview->click(); }, 6},
        {[](TVarConfirmForm& f) { f.BitBtnEdit->click(); }, 4},
        {[](TVarConfirmForm& f) { f.BitBtnNo->click(); }, 2},
        {[](TVarConfirmForm& f) { f.NPreview->trigger(); }, 6},
        {[](TVarConfirmForm& f) { f.NPrint->trigger(); }, 1},
        {[](TVarConfirmForm& f) { f.NEdit->trigger(); }, 4},
        {[](TVarConfirmForm& f) { f.EditCurrentVariant->itemDoubleClicked(f.Selected(), 0); }, 6},
    };
    // A new form for each case keeps the result of one command from passing for that of the next.
    // open() returns at once, so the press can follow it here.
    for (const Case& c : cases) {
        TVarConfirmForm form;
        form.Select(form.AddVariant(QStringLiteral("Узкий")));
        EXPECT_FALSE(form.NCreateQR->isEnabled());
        EXPECT_EQ(form.ListPrinters->itemText(0), QStringLiteral("По умолчанию"));
        form.open();
        c.Press(form);
        EXPECT_EQ(form.result(), c.Result);
    }
    // The right is withdrawn before the form is built, because the buttons are checked right after
    // construction with no refresh in between.
    const TScopedValue<std::atomic<bool>> noRight(DMAccessFlags().PrintEdit, false);
    TVarConfirmForm form;
    EXPECT_FALSE(form.BitBtnEdit->isEnabled());
    EXPECT_FALSE(form.NEdit->isEnabled());
}

TEST_F(VarConfirmTest, DeleteRemovesTheRunnersFileAfterConfirmation)
{
    putLocal(QStringLiteral("TBill[Узкий].qrsa"));
    TVarConfirmForm form;
    // Gives the path of the file put above: "Узкий" becomes TBill[Узкий].qrsa in the local reports
    // folder.
    form.VariantFileName = [](const QString& Variant) { return GetLocalReportsDir() + QStringLiteral("TBill[%1].qrsa").arg(Variant); };
    QTreeWidgetItem* def = form.AddVariant(QStringLiteral("- Вариант по умолчанию -"));
    QTreeWidgetItem* narrow = form.AddVariant(QStringLiteral("Узкий"));
    TDialogAnswers answers;
    form.NDeleteClick();
    form.Select(def);
    form.NDeleteClick();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Не выбран вариант, который нужно удалить"),
                                       QStringLiteral("Нельзя удалить вариант QuickReport по умолчанию")}));
    // 2 declines and 1 confirms: the first attempt must leave the file, the second removes the
    // file and its node, so only the default variant remains.
    answers.Steps << [](QDialog*) { return 2; } << [](QDialog*) { return 1; };
    form.Select(narrow);
    form.NDeleteClick();
    EXPECT_TRUE(QFile::exists(GetLocalReportsDir() + QStringLiteral("TBill[Узкий].qrsa")));
    form.NDeleteClick();
    EXPECT_FALSE(QFile::exists(GetLocalReportsDir() + QStringLiteral("TBill[Узкий].qrsa")));
    EXPECT_EQ(form.EditCurrentVariant->topLevelItemCount(), 1);
}

TEST_F(VarConfirmTest, StyleDialogSetsThePreviewFlag)
{
    const TScopedSetting<int> flag(SetPreviewFormStyleFlag, 0);
    TVarConfirmForm form;
    TDialogAnswers answers;
    int shown = -1;
    // The first answer picks MDI and accepts, moving the flag from 0 to 1. The second picks the
    // normal style but returns 2, so the flag must stay 1.
    answers.Steps << [&shown](QDialog* d) {
        auto* style = qobject_cast<TVarFormStyleForm*>(d);
        shown = style->ItemIndex();
        style->ItemMDI->setChecked(true);
        return 1;
    } << [&shown](QDialog* d) {
        auto* style = qobject_cast<TVarFormStyleForm*>(d);
        shown = style->ItemIndex();
        style->ItemNormal->setChecked(true);
        return 2;
    };
    form.BtnStyle->click();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(PreviewFormStyleFlag(), 1);
    form.BtnStyle->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(PreviewFormStyleFlag(), 1) << "cancelled";
}

TEST_F(VarConfirmTest, CopiesOnOneSheetRunTheReportOneAfterAnother)
{
    auto goods = MakeGoods(3, 10);
    auto report = MakeGroupedReport(goods.get());
    TVarConfirmForm form;
    form.thRep = report.get();
    form.SpinEditCount->setValue(3);
    form.QRCompositeReport->TakeSettingsFrom(*report);
    // The count of 3 in the spin box turns into three entries in Reports, with thRep as the
    // source.
    form.QRCompositeReportAddReports();
    ASSERT_EQ(form.QRCompositeReport->Reports.size(), 3);
    TQRPreparedPages pages;
    form.QRCompositeReport->Prepare(pages);
    ASSERT_EQ(pages.Count(), 1);
    int titles = 0;
    // The title is counted on the single prepared page: three titles there mean that the copies
    // share the sheet.
    for (const TQRPageItem& item : pages.Page(0).Items)
        titles += item.Text == QStringLiteral("Отчет по товарам") ? 1 : 0;
    EXPECT_EQ(titles, 3);
}
