/*
 * Fills in the edit dialogs of services, service templates, ranks and performers without a user,
 * then reads the saved rows back by SQL to check how typed values are stored. A test hands
 * answer() a function before it calls an insert or update; when the dialog comes up, the fixture's
 * modal answerer runs that function on it and turns the result into accept or cancel. The
 * remaining tests build the list forms directly and check their actions under granted and refused
 * rights, and the rows that a filter string leaves.
 */
#include "clients/ClientsRegistration.h"
#include "clients/PerformersUnit.h"
#include "clients/RanksUnit.h"
#include "clients/ServiceJobTypesUnit.h"
#include "clients/ServiceJobsForm.h"
#include "clients/ServiceJobsUnit.h"
#include "clients/tests/ServiceJobsFixture.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>

namespace {

// Member order matters here: next is declared before modal, whose lambda uses it, and appFolder
// before exeName, whose initializer needs the folder's path.
class ServiceJobBooksTest : public ServiceJobsTest
{
protected:
    void SetUp() override
    {
        ServiceJobsTest::SetUp();
        RegisterClients();
    }
    // Runs before the fixture's members are destroyed, so the application's ini file is freed
    // while the temporary folder still exists.
    void TearDown() override
    {
        CloseHints();
        ServiceJobsTest::TearDown();
        FreeAppIniFile();
    }
    // Answers the next dialog: the answer gets the dialog and says whether it accepts.
    void answer(const std::function<bool(QDialog*)>& Answer) { next = Answer; }
    // Walks the table from its first row, so an earlier position does not matter, and leaves it at
    // the end. The texts are sorted to make the comparison independent of the list's own order;
    // two columns read this way therefore do not match up row by row.
    static QStringList names(TDataSet* Table, const char* Column = "NAME")
    {
        QStringList texts;
        for (Table->First(); !Table->Eof(); Table->Next())
            texts << Table->FieldByName(QString::fromLatin1(Column))->AsString();
        texts.sort();
        return texts;
    }

    std::function<bool(QDialog*)> next;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
        // A dialog nobody prepared for fails the test and is cancelled, so the run goes on instead
        // of waiting for input.
        if (!next) {
            ADD_FAILURE() << "an unexpected dialog " << d->metaObject()->className();
            return int(QDialog::Rejected);
        }
        // The exchange empties next before the answer runs. One answer thus serves one dialog, and
        // an answer may itself call answer() for a dialog it opens without that being wiped
        // afterwards.
        const bool ok = std::exchange(next, nullptr)(d);
        return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    }};
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    QObject owner;
};

TEST_F(ServiceJobBooksTest, ServiceValuesAsStored)
{
    auto* e = CreateRefElement<tr7RefElementServiceJobs>(&owner);
    answer([](QDialog* d) {
        auto* f = qobject_cast<TEditServiceJobsForm*>(d);
        f->EditName->setText(QStringLiteral("Массаж"));
        f->EditID->setText(QStringLiteral("4444"));   // a typed key becomes the id
        // Typed with a decimal comma; the stored price must be 1200.5.
        f->EditPrice->setText(QStringLiteral("1200,50"));
        // Typed as a positive percentage but stored with a minus sign, as -15.
        f->EditMaxDiscount->setText(QStringLiteral("15"));
        f->EditPerformerSummary->setText(QStringLiteral("0"));
        f->EditPerformerPercent->setText(QStringLiteral("10"));
        f->CheckIsPersonal->setChecked(true);
        GetElement(f->EditServiceJobType)->SetID(QStringLiteral("301"));
        return true;
    });
    e->ClearValues();
    ASSERT_TRUE(e->InsertDialog());
    // Looking the row up by 4444 also proves that the typed key was used. If there were no such
    // row, value() would give invalid variants, so the name and price checks would fail without
    // reading out of range.
    const QVariantList row = SelectRows(db(), QStringLiteral("select name, price, max_discount_percent, performer_summary, "
                                                             "performer_percent, performer_price, is_personal, "
                                                             "id_service_job_types, id_performer from service_jobs "
                                                             "where id = 4444")).value(0);
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("Массаж"));
    EXPECT_DOUBLE_EQ(row.value(1).toDouble(), 1200.5);
    EXPECT_DOUBLE_EQ(row.value(2).toDouble(), -15);
    EXPECT_TRUE(VarIsNull(row.value(3)));   // a fee of 0 is Null
    EXPECT_DOUBLE_EQ(row.value(4).toDouble(), 10);
    EXPECT_TRUE(VarIsNull(row.value(5)));
    EXPECT_EQ(row.value(6).toInt(), 1);
    EXPECT_EQ(row.value(7).toLongLong(), 301);
    EXPECT_TRUE(VarIsNull(row.value(8)));
    // Shown again: -15 as stored; typed negative it stays -15; cleared it is Null.
    answer([](QDialog* d) {
        auto* f = qobject_cast<TEditServiceJobsForm*>(d);
        // The dialog shows the stored sign and two decimals, while the fee saved as Null comes
        // back as an empty field and not as 0.
        EXPECT_EQ(f->EditMaxDiscount->text(), QStringLiteral("-15.00"));
        EXPECT_TRUE(f->EditPerformerSummary->text().isEmpty());
        // Together with the insert this fixes the sign rule: 15 becomes -15 and -15 stays -15, so
        // saving the shown text again does not flip the sign.
        f->EditMaxDiscount->setText(QStringLiteral("-15"));
        return true;
    });
    // The element still stands on the row it has just inserted, so no id has to be set before the
    // update.
    ASSERT_TRUE(e->UpdateDialog());
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select max_discount_percent from service_jobs where id = 4444")).toDouble(), -15);
    answer([](QDialog* d) {
        qobject_cast<TEditServiceJobsForm*>(d)->EditMaxDiscount->clear();
        return true;
    });
    ASSERT_TRUE(e->UpdateDialog());
    EXPECT_TRUE(VarIsNull(value(QStringLiteral("select max_discount_percent from service_jobs where id = 4444"))));
}

TEST_F(ServiceJobBooksTest, TemplateValuesAsStored)
{
    auto* e = CreateRefElement<tr7RefElementServiceJobs>(&owner);
    // A template is a detail row of a service. The service has to be chosen first, because its id
    // ends up in the template's id_service_jobs, checked last below.
    e->SetID(QStringLiteral("401"));
    e->ClearValuesDetail();
    answer([](QDialog* d) {
        auto* f = qobject_cast<TEditServiceJobTmplForm*>(d);
        f->EditWEEKDAY->setCurrentIndex(0);          // the empty item
        f->EditStartTime->setTime(QTime(10, 0));     // ticks its box
        EXPECT_TRUE(f->CheckStartTime->isChecked());
        // A duration of 0 is stored as Null, as is the end time, which this answer leaves
        // untouched.
        f->EditDuration->setValue(0);
        f->CheckAutoJournal->setChecked(true);
        GetElement(f->EditID_PERFORMER)->SetID(QStringLiteral("202"));
        return true;
    });
    ASSERT_TRUE(e->InsertDialogdetail());
    const QVariantList row = SelectRows(db(), QStringLiteral("select week_day, time_start, time_end, duration, "
                                                             "id_performer, id_orgs, auto_journal, id_service_jobs "
                                                             "from service_job_tmpl")).value(0);
    // Stops the test here if no template was saved; the plain indexing below would otherwise run
    // past the end of an empty list.
    ASSERT_EQ(row.size(), 8);
    EXPECT_TRUE(VarIsNull(row[0]));
    EXPECT_EQ(row[1].toTime(), QTime(10, 0));
    EXPECT_TRUE(VarIsNull(row[2]));
    EXPECT_TRUE(VarIsNull(row[3]));
    EXPECT_EQ(row[4].toLongLong(), 202);
    EXPECT_TRUE(VarIsNull(row[5]));
    EXPECT_EQ(row[6].toInt(), 1);
    EXPECT_EQ(row[7].toLongLong(), 401);
}

TEST_F(ServiceJobBooksTest, RanksAndPerformersAsStored)
{
    auto* ranks = CreateRefElement<tr7RefElementRanks>(&owner);
    answer([](QDialog* d) {
        auto* f = qobject_cast<TEditRanksForm*>(d);
        f->EditName->setText(QStringLiteral("Первый"));
        // An order of 0 means no order and is saved as Null.
        f->EditOrder->setValue(0);
        return true;
    });
    ranks->ClearValues();
    ASSERT_TRUE(ranks->InsertDialog());
    // The new rank's id is taken from the element after the insert, then captured by value so that
    // the performer's dialog can select it.
    const qint64 rank = ranks->ID().toLongLong();
    EXPECT_TRUE(VarIsNull(value(QStringLiteral("select rank_order from ranks where id = ?"), {rank})));
    // Saved through the performers' book, a row is a performer from then on.
    auto* performers = CreateRefElement<tr7RefElementPerformers>(&owner);
    answer([rank](QDialog* d) {
        auto* f = qobject_cast<TEditPerformersForm*>(d);
        f->EditName->setText(QStringLiteral("Новиков"));
        GetElement(f->EditRank)->SetID(QString::number(rank));
        f->CheckIsCurator->setChecked(true);
        return true;
    });
    performers->ClearValues();
    ASSERT_TRUE(performers->InsertDialog());
    const QString id = performers->ID();
    // The answer never sets is_performer; the 1 must come from saving through the performers'
    // element.
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select is_performer, id_ranks, is_curator from orgs where id = ") + id).value(0),
              (QVariantList{1, rank, 1}));
    std::unique_ptr<tr7RefPerformersForm> list(CreateRefForm<tr7RefPerformersForm>());
    list->Open();
    EXPECT_EQ(names(list->Table()), (QStringList{QStringLiteral("Новиков"), QStringLiteral("Тренер Орлова"),
                                                 QStringLiteral("Тренер Смирнов")}));
    // The two performers without a rank give empty texts, which sort ahead of the new rank's name.
    EXPECT_EQ(names(list->Table(), "NAME_RANK"), (QStringList{QString(), QString(), QStringLiteral("Первый")}));
}

TEST_F(ServiceJobBooksTest, EditRightsHideTheActions)
{
    struct Case { const char* right; std::function<Tr7RefForm*()> make; };
    const Case cases[] = {
        {"REF:PERFORMERS:EDIT", [] { return CreateRefForm<tr7RefPerformersForm>(); }},
        {"REF:RANKS:EDIT", [] { return CreateRefForm<tr7RefRanksForm>(); }},
        {"REF:SERVICEJOBS:EDIT", [] { return CreateRefForm<tR7RefServiceJobsForm>(); }},
    };
    for (const Case& c : cases)
        for (const bool right : {true, false}) {
            SCOPED_TRACE(std::string(c.right) + (right ? " granted" : " refused"));
            // The refusal is set before the form is made, because the actions are examined
            // straight after construction, with no Open() in between.
            user.Refused = right ? QStringList() : QStringList{QString::fromLatin1(c.right)};
            std::unique_ptr<Tr7RefForm> list(c.make());
            for (QAction* action : {list->ActionAdd, list->ActionUpdate, list->ActionDelete}) {
                EXPECT_EQ(right, action->isEnabled()) << action->text().toStdString();
                EXPECT_EQ(right, action->isVisible()) << action->text().toStdString();
            }
            // With the right refused, joining must be hidden too; with it granted, this line
            // demands nothing of the action.
            EXPECT_TRUE(!right ? !list->ActionJoin->isVisible() : true);
        }
    // These rights must be registered and granted by default, so a user has them until they are
    // refused. The ASSERT guards the access to the optional that follows it.
    for (const char* key : {"JOURNAL:SERVICEJOBJOURNAL:EDIT", "JOURNAL:VISITJOURNAL", "REF:SERVICEJOBS:EDIT",
                            "REF:PERFORMERS:EDIT", "REF:RANKS:EDIT", "JOURNAL:SERVICEJOBJOURNAL"}) {
        const auto right = FindAccessRight(QString::fromLatin1(key));
        ASSERT_TRUE(right.has_value()) << key;
        EXPECT_TRUE(right->DefaultValue) << key;
    }
    // Without the right a template cannot be deleted either.
    exec(QStringLiteral("insert into service_job_tmpl (id, id_service_jobs, week_day) values (501, 401, 1)"));
    user.Refused = QStringList{QStringLiteral("REF:SERVICEJOBS:EDIT")};
    std::unique_ptr<tR7RefServiceJobsForm> list(CreateRefForm<tR7RefServiceJobsForm>());
    list->Open();
    // Focus goes to the detail grid so that the deletion is aimed at the template and not at the
    // service.
    list->GridDetail->setFocus();
    // The handler is called directly, past the hidden action, so the refusal has to hold inside it
    // as well. No answer is prepared either: a dialog reaching the answerer would fail the test.
    list->ActionDeleteClick();
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_tmpl")), 1);
}

TEST_F(ServiceJobBooksTest, ServiceListFilters)
{
    exec(QStringLiteral("update service_jobs set is_personal = 1 where id = 402"));
    std::unique_ptr<tR7RefServiceJobsForm> list(CreateRefForm<tR7RefServiceJobsForm>());
    struct Case { const char* filter; QStringList expected; };
    // After an empty first line the filter holds the service type (0 for any), the personal flag
    // (1 personal, 0 not, 2 both) and a search text. The text "групп" finds Йога although that
    // name does not contain it, so the search covers more than the service's name.
    const Case cases[] = {
        {"\r\n0\r\n2\r\n", {QStringLiteral("Бассейн"), QStringLiteral("Йога")}},
        {"\r\n0\r\n1\r\n", {QStringLiteral("Бассейн")}},
        {"\r\n0\r\n0\r\n", {QStringLiteral("Йога")}},
        {"\r\n301\r\n2\r\n", {QStringLiteral("Йога")}},
        {"\r\n0\r\n2\r\nгрупп", {QStringLiteral("Йога")}},
        {"\r\n0\r\n2\r\nнет такого", {}},
    };
    // One form serves all the cases, so each filter must fully replace the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        list->SetFilterString(QString::fromUtf8(c.filter));
        list->Open();
        EXPECT_EQ(names(list->Table()), c.expected);
        // The filter must read back as it was set, with one exception: for type 301 the form fills
        // in the type's name as the last line. In the other cases the replacement finds nothing to
        // change.
        EXPECT_EQ(list->GetFilterString(), QString::fromUtf8(c.filter).replace(QStringLiteral("\r\n301\r\n2\r\n"),
                                                                                QStringLiteral("\r\n301\r\n2\r\nГрупповые")));
    }
}

} // namespace
