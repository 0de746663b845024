/*
 * Works the commercial offer window and the offers' register window as a user would, with a real
 * database behind them. Rows enter through the interface that the state register's rows are sent
 * to, are edited in the document's dataset and saved by the form; SQL then confirms what was
 * stored. The other tests cover the question asked on closing and the tool bar position kept
 * between windows. The forms have deletion on close switched off wherever the test closes them and
 * still uses or frees them itself.
 */
#include "refbooks/tests/RefDMTest.h"

#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControlsIni.h"
#include "gui/tests/GuiTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/CommercialOfferDoc.h"
#include "prices/CommercialOfferListUnit.h"
#include "prices/CommercialOfferUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QToolBar>
#include <memory>

// Saves a picture of the widget when OST_SHOTS_DIR names a folder.
static void SaveOfferShot(QWidget* Widget, const char* Name)
{
    // An unset variable reads as an empty string, so ordinary runs take no pictures.
    const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    Widget->grab().save(folder + u'/' + QString::fromLatin1(Name));
}

class CommercialOfferWindowTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"commercial_offers_rows", "commercial_offers"});
        customer = FibExecSQL(QStringLiteral("insert into orgs(name, is_out_orgs) values ('ООО Ромашка', 1) returning id"), {},
                              &db())
                       .toLongLong();
    }
    void TearDown() override
    {
        // The ini file is let go before the base class takes the rest of the fixture down.
        FreeAppIniFile();
        RefDMTest::TearDown();
    }
    // The choice is made through the reference element behind the combo, which takes the id as
    // text.
    static void setCombo(TkmComboEdit* e, qint64 id) { GetElement(e)->SetID(QString::number(id)); }
    static void typeRow(TCommercialOfferForm* f, const QString& quantity, double price)
    {
        // Edits the row under the cursor, so it must follow AddRowFromGRLS directly, while the
        // cursor is on the row just added.
        TClientDataSet* rows = f->Doc()->TaThis;
        rows->Edit();
        rows->FieldByName(QStringLiteral("QUANTITY_STRING"))->SetAsString(quantity);
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsFloat(price);
        rows->Post();
    }
    qint64 customer = 0;
};

// A new offer made in the window from the state register's rows, saved, copied into a new window
// and found in the register by a part of the customer's name, opened from it and deleted.
TEST_F(CommercialOfferWindowTest, OfferFromWindowToRegister)
{
    QPointer<TCommercialOfferForm> form = new TCommercialOfferForm(nullptr);
    // Without this a close would delete the form, and the test uses it afterwards and deletes it
    // at the end.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // The cast asks for the interface and not the class, the way a sender of rows can reach the
    // window without knowing its type.
    auto* grls = qobject_cast<IInterfaceGRLSRowDestination*>(form.data());
    ASSERT_TRUE(grls);
    ASSERT_TRUE(grls->IsOpened());
    grls->AddRowFromGRLS(QStringLiteral("Парацетамол"), QStringLiteral("таб. 500мг"), true, QStringLiteral("Фармстандарт"),
                         QStringLiteral("Россия"), QString(), QStringLiteral("Парацетамол"), QStringLiteral("ЛП-1"));
    typeRow(form, QStringLiteral("2"), 15.5);
    grls->AddRowFromGRLS(QStringLiteral("Бинт"), QString(), true, QString(), QString(), QString(), QString(), QString());
    typeRow(form, QStringLiteral("1/2"), 10);
    // 2 × 15.5 = 31 and "1/2" × 10 = 5, so the label shows 36 in the format of the current locale.
    // The fraction is accepted as typed.
    EXPECT_EQ(form->LabSummary->text(), QLocale().toString(36.0, 'f', 2));
    // The grid's numbers of the rows, the cursor on the first.
    form->Doc()->TaThis->First();
    // Column 0 holds the row number, and the second row must show 2 although the cursor is on the
    // first.
    EXPECT_EQ(form->Grid->model()->index(1, 0).data().toString(), QStringLiteral("2"));
    // No customer: refused, nothing written.
    EXPECT_FALSE(form->SaveDoc());
    setCombo(form->EditORG, customer);
    form->EditDaysEnd->setValue(10);
    form->CheckIsActive->setChecked(true);
    ASSERT_TRUE(form->SaveDoc());
    const qint64 id = form->GetActiveID();
    form->resize(1100, 500);
    form->show();
    SaveOfferShot(form, "x38a-commercial-offer.png");
    ASSERT_NE(id, 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from commercial_offers_rows where id_commercial_offers = :id"), {id}).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("select days_end from commercial_offers where id = :id"), {id}).toInt(), 10);
    EXPECT_TRUE(value(QStringLiteral("select date_disabled from commercial_offers where id = :id"), {id}).isNull());

    // The caller owns the returned form. Closing must not delete it, or the pointer would free it
    // a second time.
    std::unique_ptr<TCommercialOfferForm> copy(form->Copy());
    ASSERT_TRUE(copy);
    copy->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(copy->GetActiveID(), 0);
    EXPECT_EQ(copy->Doc()->TaThis->RecordCount(), 2);
    EXPECT_EQ(copy->EditDaysEnd->value(), 10);
    EXPECT_EQ(copy->LabSummary->text(), form->LabSummary->text());
    // The copy was never saved, and nothing here answers a dialog, so it is closed with true to
    // avoid the question.
    copy->CloseDoc(true);

    // This form lives on the stack, so deletion on close has to be off.
    TCommercialOfferListForm list;
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.EditOrg->setText(QStringLiteral("ромаш"));
    list.SpButtonRefreshClick();
    // The register loads while events are being processed. The dataset may be read only after
    // Opening() turns false; the wait gives up after 30 seconds.
    ASSERT_TRUE(PumpUntil([&] { return !list.Opening(); }, 30000));
    ASSERT_TRUE(list.CDS->Active());
    EXPECT_EQ(list.CDS->RecordCount(), 1);
    // Ten days counted with today as the first end nine days from now.
    EXPECT_EQ(list.CDS->FieldByName(QStringLiteral("DATE_END_CALC"))->AsDateTime().date(), QDate::currentDate().addDays(9));
    EXPECT_EQ(list.LabSummary->text(), QLocale().toString(36.0, 'f', 2));
    list.resize(900, 400);
    list.show();
    SaveOfferShot(&list, "x38a-commercial-offers-register.png");

    std::unique_ptr<TCommercialOfferForm> opened(list.SpButtonOpenDocClick());
    ASSERT_TRUE(opened);
    opened->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(opened->GetActiveID(), id);
    EXPECT_EQ(opened->Doc()->TaThis->RecordCount(), 2);
    EXPECT_TRUE(opened->CheckIsActive->isChecked());
    opened->CloseDoc(true);

    // Deletes the offer under the register's cursor; its rows must go with it. The first form
    // still shows that offer, so it too is closed with true.
    list.ToolButton3Click();
    EXPECT_EQ(value(QStringLiteral("select count(*) from commercial_offers_rows where id_commercial_offers = :id"), {id}).toInt(), 0);
    form->CloseDoc(true);
    delete form.data();
}

// Closing with changes asks: "Отменить" keeps the document and the window, "Да" saves it first,
// "Нет" drops the changes.
TEST_F(CommercialOfferWindowTest, CloseAsksAboutChanges)
{
    QPointer<TCommercialOfferForm> form = new TCommercialOfferForm(nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    setCombo(form->EditORG, customer);
    // Adding a row marks the document as changed, which is what makes closing ask.
    form->AddRowFromGRLS(QStringLiteral("Бинт"), QString(), true, QString(), QString(), QString(), QString(), QString());
    QString asked;
    int button = 0;
    // The lambda holds button by reference, so each assignment below decides the answer to the
    // next dialog: 5 clicks BtnIgnore, 1 clicks BtnOk, and other values click BtnNo. While the
    // object lives, modal dialogs are answered without a user.
    ScopedModalAnswerer answer([&](QDialog* d) {
        auto* box = qobject_cast<TConfirmForm1*>(d);
        asked = box->LabelText->text();
        (button == 5 ? box->BtnIgnore : button == 1 ? box->BtnOk : box->BtnNo)->click();
        return box->result();
    });
    button = 5;
    // close() returns false when the form turns the closing down.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(asked, QStringLiteral("Сохранить изменения в документе?"));
    EXPECT_TRUE(form->IsOpened());
    button = 1;
    EXPECT_TRUE(form->CloseDoc());
    // The document is closed but the form object remains, and it is used again for a new document
    // below.
    EXPECT_FALSE(form->IsOpened());
    EXPECT_EQ(value(QStringLiteral("select count(*) from commercial_offers where id_orgs = :o"), {customer}).toInt(), 1);

    form->NewDocument();
    form->AddRowFromGRLS(QStringLiteral("Вата"), QString(), true, QString(), QString(), QString(), QString(), QString());
    // Neither 5 nor 1, so BtnNo is clicked.
    button = 2;
    EXPECT_TRUE(form->close());
    // The form did close, yet the new row never reached the table.
    EXPECT_EQ(value(QStringLiteral("select count(*) from commercial_offers_rows where name = 'Вата'")).toInt(), 0);
    delete form.data();
}

// The tool bar keeps the place the user gave it.
TEST_F(CommercialOfferWindowTest, ControlBarLayoutIsKept)
{
    auto form = std::make_unique<TCommercialOfferForm>(nullptr);
    auto* bar = form->ControlBar->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    ASSERT_TRUE(bar);
    bar->move(37, 0);
    // The layout is written when the form goes away, so the form must be destroyed before the file
    // is read.
    form.reset();
    QFile ini(GetControlBarsIniFileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[TCommercialOfferForm]"));
    auto again = std::make_unique<TCommercialOfferForm>(nullptr);
    // A second form takes the position from the file: 37 is where the first one's bar was moved.
    EXPECT_EQ(again->ControlBar->findChild<QToolBar*>(QStringLiteral("ToolBar1"))->x(), 37);
}
