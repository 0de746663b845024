/*
 * Drives the import window and its source dialog as a user would, with each modal dialog answered
 * by the next function in a queue. The long test follows one table from the regulator's workbook
 * through a row broken on purpose to the report, the database, the mail sink and back to the
 * window. The workbook and the mail settings must be in place before the window reads and stores,
 * and the old series must be in the book before replace mode has anything to delete.
 */
#include "registers/BadSeriesImportForm.h"

#include "grid/kmDBGrid.h"
#include "gui/kmConfirmUnit.h"
#include "registers/BadSeriesImport.h"
#include "registers/BadSeriesImportDialogs.h"
#include "registers/BadSeriesSourcesDialog.h"
#include "registers/BadSeriesWebDialog.h"
#include "registers/tests/BadSeriesWebStandIn.h"
#include "testkit/ModalAnswers.h"
#include "testkit/TestSmtpServer.h"
#include "testkit/WindowShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

namespace {

class BadSeriesImportFormTest : public BadSeriesWebTest
{
};

TEST_F(BadSeriesImportFormTest, SourceDialogRemembersTheLastSource)
{
    {
        // The inner scope destroys this dialog before the next one is built, so the choice has to
        // survive outside the object.
        TImportBadSeriesTypesForm first;
        EXPECT_TRUE(first.CheckOther->isChecked());
        first.CheckFromMedZakaz->setChecked(true);
    }
    TImportBadSeriesTypesForm next;
    EXPECT_TRUE(next.CheckFromMedZakaz->isChecked());
    EXPECT_EQ(next.Checked(), 2);
}

// The window reads the regulator's answer, one row fails, replace mode keeps the old series and
// says so; the failed row is mailed zipped and shown again.
TEST_F(BadSeriesImportFormTest, ReadStoreAndMailTheRowsInError)
{
    workbook = MakeAnswerWorkbook(appFolder.path(), true);
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    useMailSink(sink.Port());
    TClientDataSet old;
    fillTable(old, {{QStringLiteral("Старый"), QStringLiteral("S1"), QStringLiteral("Старое")}});
    ImportBadSeries(&db(), &old, false, true, nullptr);

    auto* form = new TGetBadSeriesFileForm(nullptr);
    // Becomes null if the import deletes the window, which a plain pointer could not show.
    QPointer<TGetBadSeriesFileForm> alive(form);
    {
        // The answers are used in order: the first dialog gets its source by the radio button's
        // object name, the second is accepted as it stands.
        TModalAnswers answers({[](QDialog* d) {
                                   d->findChild<QRadioButton*>(QStringLiteral("CheckFromRoszdravnadzor"))->setChecked(true);
                                   return int(QDialog::Accepted);
                               },
                               [](QDialog*) { return int(QDialog::Accepted); }});
        form->SpButtonReadFileClick();
        EXPECT_EQ(answers.Asked, 2);
    }
    ASSERT_EQ(form->Table->RecordCount(), 3);
    EXPECT_TRUE(form->SpButtonImportRegister->isEnabled());
    // Without MESS the last row has no letter to go under, so of the three rows two are stored and
    // one fails.
    form->Table->Last();
    form->Table->Edit();
    form->Table->FieldByName(QStringLiteral("MESS"))->Clear();
    form->Table->Post();
    form->EditInputMethod->setCurrentIndex(1);
    form->show();
    saveShot(form, "b53b-import.png");
    {
        TModalAnswers answers({[](QDialog*) { return int(mrOk); },
                               [](QDialog* d) {
                                   auto* report = qobject_cast<TConfirmBadIMportBrakReportForm*>(d);
                                   EXPECT_EQ(report->LabBadRecC->text(), QStringLiteral("1"));
                                   EXPECT_EQ(report->LabAllRecC->text(), QStringLiteral("3"));
                                   EXPECT_EQ(report->LabAddedCnt->text(), QStringLiteral("2"));
                                   // Replace mode: the old series goes although a row failed.
                                   EXPECT_EQ(report->LabDeletedCnt->text(), QStringLiteral("1"));
                                   report->EditAddress->setText(QStringLiteral("lab@example.org"));
                                   report->CheckSendMail->setChecked(true);
                                   report->CheckShowErrors->setChecked(true);
                                   return int(QDialog::Accepted);
                               }});
        form->SpButtonImportRegisterClick();
        EXPECT_EQ(answers.Asked, 2);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series where seria = 'S1'")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 2);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(form->isVisible());
    // Only the failed row is left in the table, and the grid must still be attached to that same
    // table.
    EXPECT_EQ(form->Table->RecordCount(), 1);
    EXPECT_EQ(form->Grid->DataSet(), form->Table);
    ASSERT_EQ(sink.Messages().size(), 1);
    EXPECT_EQ(sink.Messages().first().To, QStringList{QStringLiteral("lab@example.org")});
    // The zipped attachment must not stay behind once the mail is sent.
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();
    delete form;
}

} // namespace
