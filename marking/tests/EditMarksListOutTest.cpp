// The marks editor on a stored outgoing invoice opened in the real outgoing window over a real
// database: the marks of a row viewed, a mark checked against the batch the row ships from (absent,
// shipped elsewhere, in stock, the check switched off), one mark deleted and another added, the
// list handed back to the window and saved with the invoice, and the warning of a basis that may
// not carry marks.
#include "marking/EditMarksListUnit.h"
#include "core/kmStringUtilsWords.h"
#include "marking/tests/MarksDatabaseTest.h"

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "services/MDLPUtilsMarks.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// The fixture stocks one batch whose marks are in different states, opens an invoice that ships
// from it, and lets each test work through the editor's own actions. Codes and answers are put
// into Typed and Answers before an action is triggered, because the modal answerer takes them from
// there while the dialog is up. What the editor did is read back from its list, from the questions
// in Asked and from the notices. On saving, the marks go from the editor to the window's CDSMarks,
// and from there to out_invoices_marks when the invoice is saved.
const QString OutGS = QString(TMDLPUtils::GS);

// A drug mark of the GTIN 04601234567890 with the serial "5" + Serial (13 characters), and its SGTIN.
QString drugMark(const char* Serial)
{
    // 01 and the GTIN, 21 and the serial, then the separator and a 93 field. The literal already
    // ends in the serial's first character, 5, so Serial has to bring the other 12.
    return QStringLiteral("0104601234567890215") + QLatin1String(Serial) + OutGS + QStringLiteral("93abcd");
}

QString drugSgtin(const char* Serial)
{
    // 14 digits of GTIN, the 5 and the 12 characters of Serial make 27. It must be given the same
    // Serial as drugMark, or the two no longer describe one mark.
    return QStringLiteral("046012345678905") + QLatin1String(Serial);
}

class EditMarksListOutTest : public MarksDatabaseTest
{
protected:
    void SetUp() override
    {
        // The window is created by its class name at the end of SetUp, so it has to be registered
        // before that point.
        RegisterInvoicesOut();
        MarksDatabaseTest::SetUp();
        const qint64 storage = Exec("insert into orgs (name, is_storage) values ('Аптека', 1) returning id");
        const qint64 supplier = Exec("insert into orgs (name, is_in_orgs) values ('Поставщик', 1) returning id");
        const qint64 customer = Exec("insert into orgs (name, is_out_orgs) values ('Больница', 1) returning id");
        const qint64 income = Exec("insert into doc_reasons (code, name, invoice_type) values ('01', 'Приход', 0) returning id");
        sale = Exec("insert into doc_reasons (code, name, invoice_type) values ('11', 'Продажа', 0) returning id");
        noMarks = Exec("insert into doc_reasons (code, name, invoice_type, mdlp_out_disabled) values ('12', 'Списание', 0, 1) "
                       "returning id");
        const qint64 drug = Exec("insert into goods (name, nds) values ('Аспирин', 10) returning id");
        // The batch came in shipped, with four marks.
        const qint64 in = Exec("insert into in_invoices (number_doc, date_doc, date_shipping, id_storage, id_orgs, "
                               "id_doc_reasons, doc_status) values ('1', current_date, current_date, ?, ?, ?, 1) returning id",
                               {storage, supplier, income});
        batch = Exec("insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr, balance, balance_dnmr, "
                     "price, price_out, barcode, gtin) values (?, ?, 10, 1, 10, 1, 80, 100, '4601234567890', "
                     "'04601234567890') returning id",
                     {in, drug});
        // The batch row and its card refer to each other. The row is inserted first, the inner
        // Exec then creates the card with the row's id, and the update writes the card's id back
        // into the row.
        Exec("update in_invoices_rows set id_cards = ? where id = ?",
             {Exec("insert into cards (id_goods, id_in_invoices_rows, price, nds, seria, barcode, gtin) values (?, ?, 100, 10, "
                   "'S1', '4601234567890', '04601234567890') returning id",
                   {drug, batch}),
              batch});
        // A will sit on the invoice under test, B on an earlier one, and D stays free. C is left
        // out on purpose: the tests use it as a mark the batch does not hold.
        for (const char* serial : {"AAAAAAAAAAAA", "BBBBBBBBBBBB", "DDDDDDDDDDDD"})
            Exec("insert into in_invoices_marks (id_in_invoices_rows, barcode, sgtin) values (?, ?, ?) returning id",
                 {batch, drugMark(serial), drugSgtin(serial)});
        // The mark B went out on another invoice before.
        const qint64 earlier = Exec("insert into out_invoices (number_doc, date_doc, id_storage, id_orgs, id_doc_reasons) "
                                    "values ('3', current_date, ?, ?, ?) returning id",
                                    {storage, customer, sale});
        // This row ships from the same batch row, which is what ties the earlier shipment of B to
        // the batch being checked.
        const qint64 earlierRow = Exec("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, id_goods, quantity, "
                                       "quantity_dnmr, price) values (?, ?, ?, 1, 1, 100) returning id",
                                       {earlier, batch, drug});
        Exec("insert into out_invoices_marks (id_out_invoices_rows, barcode, sgtin) values (?, ?, ?) returning id",
             {earlierRow, drugMark("BBBBBBBBBBBB"), drugSgtin("BBBBBBBBBBBB")});
        // The invoice under test ships two units of the batch, one mark A stored with it.
        invoice = Exec("insert into out_invoices (number_doc, date_doc, id_storage, id_orgs, id_doc_reasons) "
                       "values ('4', current_date, ?, ?, ?) returning id",
                       {storage, customer, sale});
        // The card is looked up from the batch row, so the invoice row and the batch agree on it.
        // The quantity of 2 is what the editor later shows as units.
        row = Exec("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, id_goods, id_cards, quantity, "
                   "quantity_dnmr, price) values (?, ?, ?, (select id_cards from in_invoices_rows where id = ?), 2, 1, 100) "
                   "returning id",
                   {invoice, batch, drug, batch});
        // The id is kept so that the tests can find A again, and io_status is 1 so that there is
        // an exchange state to show.
        storedA = Exec("insert into out_invoices_marks (id_out_invoices_rows, barcode, sgtin, io_status) values (?, ?, ?, 1) "
                       "returning id",
                       {row, drugMark("AAAAAAAAAAAA"), drugSgtin("AAAAAAAAAAAA")});
        // The cast is unchecked, so the name given here must be the one registered for
        // TOutInvoiceForm.
        form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
        ASSERT_TRUE(form);
        form->SetActiveID(invoice);
        ASSERT_TRUE(form->IsOpened());
    }
    void TearDown() override
    {
        // The window was the last thing SetUp made and is the first to go, before the base fixture
        // is torn down.
        form->SetNoDialog(true);
        form->CloseInvoice(true);
        form.reset();
        MarksDatabaseTest::TearDown();
    }
    // "Марки" on the invoice's row; the editor shown.
    TEditMarksListForm* Open()
    {
        // The action takes the current row of the invoice, so the dataset is placed on it first.
        EXPECT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("ID"), row));
        form->ActionMarks->trigger();
        // Objects given to deleteLater go away when their deferred delete is delivered. Delivering
        // it here keeps an editor that is already closed from being counted among the window's
        // children below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<TEditMarksListForm*> editors = form->findChildren<TEditMarksListForm*>(Qt::FindDirectChildrenOnly);
        EXPECT_EQ(editors.size(), 1);
        return editors.isEmpty() ? nullptr : editors.first();
    }
    // "Добавить" with the code typed.
    void Type(TEditMarksListForm* Editor, const QString& Code)
    {
        // This has to come before the trigger: the query dialog opens inside it, and the answerer
        // copies Typed into the dialog's box at that moment.
        Typed = Code;
        Editor->ActionAdd->trigger();
    }
    // Walks the dataset itself and leaves it at the end, so a caller that needs a current row must
    // position it again.
    static QStringList Sgtins(TClientDataSet* Marks)
    {
        QStringList out;
        for (Marks->First(); !Marks->Eof(); Marks->Next())
            out << Marks->FieldByName(QStringLiteral("SGTIN"))->AsString();
        return out;
    }
    QStringList Notices()
    {
        QStringList texts;
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->HeaderText().trimmed() + u'|' + a->MessageText();
        // Closing the alerts after reading them means each call returns what appeared since the
        // previous one. A call whose result is dropped just clears the stack before the next step.
        CloseHints();
        return texts;
    }

    qint64 sale = 0, noMarks = 0, batch = 0, invoice = 0, row = 0, storedA = 0;
    TestUser user{QCoreApplication::instance()};
    const TEditMarksListRegistration registration;
    std::unique_ptr<TOutInvoiceForm> form;
    QStringList Asked;
    QList<int> Answers;
    QString Typed;
    // Declared last, so it is destroyed before the Typed, Asked and Answers its lambda uses.
    // Dialogs other than the two kinds handled here are rejected.
    const TScopedSetting<TModalAnswerer> answers{SetModalAnswerer, [this](QDialog* d) {
                                                     if (auto* query = qobject_cast<TQueryStringForm*>(d)) {
                                                         query->ComboBox->setEditText(Typed);
                                                         return int(QDialog::Accepted);
                                                     }
                                                     auto* box = qobject_cast<TConfirmForm1*>(d);
                                                     if (!box)
                                                         return int(QDialog::Rejected);
                                                     Asked << box->LabelText->text();
                                                     // With no answer prepared the question is declined,
                                                     // and its text is still in Asked, so an unexpected
                                                     // question shows up in the comparison.
                                                     return Answers.isEmpty() ? mrCancel : Answers.takeFirst();
                                                 }};
};

} // namespace

TEST_F(EditMarksListOutTest, AMarkOfTheRowViewedCheckedAgainstItsBatchCorrectedAndSaved)
{
    TEditMarksListForm* editor = Open();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->IsOutgoing());
    EXPECT_EQ(editor->LabelDoc->text(), QStringLiteral("Расход"));
    EXPECT_EQ(editor->LabelUnits->text(), QStringLiteral("2"));
    // The stored mark with its exchange state.
    TClientDataSet* list = editor->Marks();
    EXPECT_EQ(Sgtins(list), QStringList{drugSgtin("AAAAAAAAAAAA")});
    list->First();
    EXPECT_EQ(list->FieldByName(QStringLiteral("ID"))->AsLargeInt(), storedA);
    EXPECT_EQ(list->FieldByName(QStringLiteral("IO_STATUS"))->AsInteger(), 1);
    EXPECT_FALSE(list->FieldByName(QStringLiteral("IO_STATUS_TEXT"))->AsString().isEmpty());
    // A is stored on an outgoing invoice, the one being edited, and still no invoice text is shown
    // for it.
    EXPECT_TRUE(list->FieldByName(QStringLiteral("OUT_INVOICE_TEXT"))->IsNull());
    // Drops whatever opening the editor showed, so the first case sees its own notices alone.
    Notices();

    // The cases share one editor and run in order, so each List is the state after the cases
    // before it. A stays through the two failed attempts, and D then joins it, which makes two
    // marks for the row's two units.
    const struct
    {
        QString Code;
        QList<int> Answers;
        QStringList List;
        QString Notice;
        QString Asked;
    } cases[] = {
        // Not a mark of the batch: refused.
        {drugMark("CCCCCCCCCCCC"), {}, {drugSgtin("AAAAAAAAAAAA")},
         QStringLiteral("Внимание!|Не найдена марка в данной карточке. Отгрузка невозможна!"), {}},
        // Shipped on another invoice already: asked, declined.
        {drugMark("BBBBBBBBBBBB"), {mrCancel}, {drugSgtin("AAAAAAAAAAAA")}, {},
         QStringLiteral("Данная марка найдена в карточке, но она уже отгружалась.\r\nДобавить марку в данную позицию?")},
        // In stock: added without a word.
        {drugMark("DDDDDDDDDDDD"), {}, {drugSgtin("AAAAAAAAAAAA"), drugSgtin("DDDDDDDDDDDD")}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code.toStdString());
        // Set afresh for each case, so an answer left unused by one case cannot reach the next.
        Answers = c.Answers;
        Asked.clear();
        Type(editor, c.Code);
        EXPECT_EQ(Sgtins(list), c.List);
        EXPECT_EQ(Notices(), c.Notice.isEmpty() ? QStringList() : QStringList{c.Notice});
        // The box's label holds the text with its line breaks converted, so the expected question
        // goes through the same ShownLineBreaks.
        EXPECT_EQ(Asked, c.Asked.isEmpty() ? QStringList() : QStringList{ShownLineBreaks(c.Asked)});
    }
    if (!qEnvironmentVariable("OST_SHOTS_DIR").isEmpty()) {
        editor->show();
        QApplication::processEvents();
        saveShot(editor, "invcmds-out-marks-editor.png");
    }

    // The stored mark A deleted; the list handed back and saved with the invoice.
    ASSERT_TRUE(list->Locate(QStringLiteral("ID"), storedA));
    Answers = {mrOk};
    Asked.clear();
    // Deletes the current mark. Reading the list with Sgtins left it at the end, which is why it
    // was first placed on A by its id.
    editor->ActionDelete->trigger();
    EXPECT_EQ(Asked, QStringList{QStringLiteral("Вы хотите удалить марку из списка?")});
    EXPECT_EQ(Sgtins(list), QStringList{drugSgtin("DDDDDDDDDDDD")});
    QPointer<TEditMarksListForm> alive(editor);
    editor->ButtonSave->click();
    // The editor is destroyed by a deferred delete after the click; without this call the pointer
    // would still be set at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(Sgtins(form->Data()->CDSMarks()), QStringList{drugSgtin("DDDDDDDDDDDD")});
    ASSERT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("ID"), row));
    // The count follows the list handed back: A and D less A leaves 1.
    EXPECT_EQ(form->Data()->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger(), 1);
    ASSERT_TRUE(form->DocIsChanged());
    form->SetNoDialog(true);
    ASSERT_TRUE(form->Save()) << form->Data()->MSGResult.toStdString();
    // Asks the table and not the window's dataset, so it proves both that the stored A was removed
    // and that D was inserted.
    EXPECT_EQ(FIBQueryValues(QStringLiteral("select sgtin from out_invoices_marks where id_out_invoices_rows = ?"), {row},
                             &base.db()),
              QVariantList{drugSgtin("DDDDDDDDDDDD")});
}

TEST_F(EditMarksListOutTest, TheBatchCheckFollowsItsSettingAndABasisWithoutMarksIsWarnedOf)
{
    // With the check switched off a mark the batch does not hold is taken.
    TMyDBIniFile(nullptr, &base.db()).WriteBool(QStringLiteral("mdlp"), QStringLiteral("MDLPNeedCheckMarksOutInvoices"), false);
    // The setting is written before the editor opens. C is the code the other test sees refused
    // with the check on.
    TEditMarksListForm* editor = Open();
    ASSERT_TRUE(editor);
    Notices();
    Type(editor, drugMark("CCCCCCCCCCCC"));
    EXPECT_EQ(Sgtins(editor->Marks()), QStringList({drugSgtin("AAAAAAAAAAAA"), drugSgtin("CCCCCCCCCCCC")}));
    EXPECT_TRUE(Notices().isEmpty());
    // Closing with this answer does not hand C over: the marks compared at the end of the test are
    // A and D.
    Answers = {5};
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A basis whose invoices may not carry marks: the editor warns on opening and on saving.
    form->SetIDDocReason(noMarks);
    // Opened anew because the basis was changed while no editor was open, and the warning is
    // expected on opening.
    editor = Open();
    ASSERT_TRUE(editor);
    const QString warning = QStringLiteral("Внимание|Расходным накладным с данным основанием запрещено иметь в наличии марки, "
                                           "сохранение накладной будет невозможно");
    EXPECT_EQ(Notices(), QStringList{warning});
    Type(editor, drugMark("DDDDDDDDDDDD"));
    // Clears the stack, so the warning compared after the click can come from the saving alone.
    Notices();
    editor->ButtonSave->click();
    EXPECT_EQ(Notices(), QStringList{warning});
    // The warning does not hold the marks back: D reaches the window together with A.
    EXPECT_EQ(Sgtins(form->Data()->CDSMarks()), QStringList({drugSgtin("AAAAAAAAAAAA"), drugSgtin("DDDDDDDDDDDD")}));
}
