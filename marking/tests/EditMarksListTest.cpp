// The marks editor on a real incoming invoice window over a real database: real codes typed by the
// keyboard wedge into the editor, its refusals and questions with their texts, the manual-typing
// rule, deleting, and what "Сохранить" and the close question hand back to the window.
#include "marking/EditMarksListUnit.h"
#include "core/kmStringUtilsWords.h"
#include "marking/tests/MarksDatabaseTest.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "services/MDLPUtilsMarks.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

namespace {

// Each test adds rows and marks straight to the datasets of an unsaved invoice, opens the editor
// through the window's own action and feeds it codes. A code goes in as key events to the focused
// window, and the scanner under test runs on a clock the fixture moves by hand, so the end of a
// code does not depend on the machine's speed. Questions are answered from Answers and recorded in
// Asked, and notices are collected from the hint stack. Rows and marks are tied by IDPRIMARY,
// since the rows have no stored id. An editor's changes reach the window's CDSMarks when they are
// saved, not while they are made.
const QString DrugBarcode = QStringLiteral("4601234567890");
const QString DrugGtin = QStringLiteral("04601234567890");
const QString TobaccoBarcode = QStringLiteral("4606203084623");
const QString GS = QString(TMDLPUtils::GS);
// 01 and the 14 digits of DrugGtin, 21 and the 13-character serial 5ABCDEFGHIJKL, then the
// separator and a 93 field. The GTIN is DrugBarcode with a leading zero, so the code fits a row
// made with those two constants.
const QString DrugMark = QStringLiteral("0104601234567890215ABCDEFGHIJKL") + GS + QStringLiteral("93abcd");
// The GTIN and serial of DrugMark without their 01 and 21 prefixes: 14 + 13 = 27 characters.
const QString DrugSgtin = QStringLiteral("046012345678905ABCDEFGHIJKL");
// 18 digits with no prefix, which the editor takes as a box and not as a mark.
const QString Sscc = QStringLiteral("146012345678901234");

class EditMarksListTest : public MarksDatabaseTest
{
protected:
    void SetUp() override
    {
        RegisterInvoicesIn();
        MarksDatabaseTest::SetUp();
        storage = Exec("insert into orgs (name, is_storage) values ('Аптека', 1) returning id");
        supplier = Exec("insert into orgs (name, is_in_orgs) values ('Поставщик', 1) returning id");
        // is_cash_reason makes this a cash basis, which the test of typing a mark by hand depends
        // on.
        reason = Exec("insert into doc_reasons (code, name, invoice_type, is_cash_reason) values ('01', 'Приход', 0, 1) "
                        "returning id");
        // Has no goods group, unlike the two below, so it stands for goods without a marking
        // group.
        drug = Exec("insert into goods (name) values ('Аспирин') returning id");
        tobacco = goodsOfGroup("Сигареты", "tobacco");
        milk = goodsOfGroup("Молоко", "milk");
        scaner.SetScanerType(TScanerType::stKeyboard);
        // Scan moves the clock by 150 after a code, so this must stay below that for the pause to
        // count as the code's end.
        scaner.SetTimeout(100);
        scaner.SetActive(true);
        form.reset(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
        ASSERT_TRUE(form);
        form->SetIDStorage(storage);
        form->SetIDORG(supplier);
        form->SetIDDocReason(reason);
        // The storage, supplier and basis are set before the new invoice is opened, so it starts
        // with them.
        ASSERT_TRUE(form->NewOpen());
    }
    void TearDown() override
    {
        form->SetNoDialog(true);
        form->CloseInvoice(true);
        form.reset();
        MarksDatabaseTest::TearDown();
    }
    // The marking group belongs to a goods group and not to the goods, so it takes three inserts:
    // the goods, a group with its gismt_group, and the reference joining them. Name serves both
    // the goods and the group.
    qint64 goodsOfGroup(const char* Name, const char* Group)
    {
        const qint64 goods = Exec("insert into goods (name) values (?) returning id", {QString::fromUtf8(Name)});
        const qint64 group = Exec("insert into goods_groups (name, id_goods_groups_cat, gismt_group) values (?, 1, ?) "
                                    "returning id",
                                    {QString::fromUtf8(Name), QString::fromLatin1(Group)});
        Exec("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?)", {goods, group});
        return goods;
    }
    // A row of the window; its IDPRIMARY.
    int Row(qint64 Goods, const QString& Barcode, const QString& Gtin, int Quantity)
    {
        TClientDataSet* t = form->Data()->TaThis();
        t->Append();
        t->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(Goods);
        t->FieldByName(QStringLiteral("BARCODE"))->SetValue(Barcode);
        t->FieldByName(QStringLiteral("GTIN"))->SetValue(Gtin);
        t->FieldByName(QStringLiteral("QUANTITY"))->SetValue(Quantity);
        t->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(1);
        t->Post();
        // Read after the Post, when the row is complete. The key is what OwnerMark, Open and List
        // take to name this row.
        return t->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    }
    // Puts a mark straight into the window's dataset, past the editor and its checks. Key must be
    // the IDPRIMARY of a row. Without an Id the field stays unset, as for a mark not stored yet,
    // and an empty Box leaves BOXNUMBER unset.
    void OwnerMark(int Key, const QVariant& Id, const QString& Barcode, const QString& Sgtin, const QString& Box = {})
    {
        TClientDataSet* m = form->Data()->CDSMarks();
        m->Append();
        m->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(Key);
        if (Id.isValid())
            m->FieldByName(QStringLiteral("ID"))->SetValue(Id);
        m->FieldByName(QStringLiteral("BARCODE"))->SetValue(Barcode);
        m->FieldByName(QStringLiteral("SGTIN"))->SetValue(Sgtin);
        if (!Box.isEmpty())
            m->FieldByName(QStringLiteral("BOXNUMBER"))->SetValue(Box);
        m->Post();
    }
    // "Марки" on the row; the editor shown.
    TEditMarksListForm* Open(int Key)
    {
        EXPECT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("IDPRIMARY"), Key));
        form->findChild<QAction*>(QStringLiteral("ActionMarks"))->trigger();
        // Delivers pending deferred deletes, so an editor that has just been replaced is gone
        // before the children are searched.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TEditMarksListForm* editor = nullptr;
        // Chosen by its row and not by being the first child, so an editor still open for another
        // row is not returned by mistake.
        for (TEditMarksListForm* e : form->findChildren<TEditMarksListForm*>(Qt::FindDirectChildrenOnly))
            if (e->IDPrimary() == Key)
                editor = e;
        EXPECT_TRUE(editor);
        // Scan brings this window to the front before it sends keys, so the last editor opened is
        // the one that gets the codes.
        active = editor;
        return editor;
    }
    // The code typed by the wedge at scanner speed into the active editor.
    void Scan(const QString& Code)
    {
        // Keys go to whichever window has the focus. If another one has it, the editor is
        // activated and given up to 2000 ms to take over; with no live editor the current focus
        // window is used.
        if (active && QGuiApplication::focusWindow() != active->windowHandle()) {
            active->activateWindow();
            PumpUntil([this] { return QGuiApplication::focusWindow() == active->windowHandle(); }, 2000);
        }
        QWindow* window = QGuiApplication::focusWindow();
        // A fatal assertion ends Scan alone and the calling test goes on, so the comparison after
        // it will fail as well.
        ASSERT_NE(window, nullptr);
        for (QChar ch : Code) {
            // The key code is that of the upper-case letter, as for a real key, while the text
            // keeps the true case. The case matters: the tobacco serials mix both.
            QKeyEvent press(QEvent::KeyPress, int(ch.toUpper().unicode()), Qt::NoModifier, 0, 0, 0, QString(ch));
            QCoreApplication::sendEvent(window, &press);
            QKeyEvent release(QEvent::KeyRelease, int(ch.toUpper().unicode()), Qt::NoModifier, 0, 0, 0, QString(ch));
            QCoreApplication::sendEvent(window, &release);
        }
        // The characters above were all sent at one clock value, so they have no gap between them.
        // The step of 150 is longer than the timeout of 100, which ends the code.
        now += 150;
        // Taken after the clock has moved, so the read waited for below is one that sees the new
        // time.
        const int reads = clockReads;
        PumpUntil([&] { return clockReads > reads; }, 1000);
    }
    // The list as "BARCODE|SGTIN|BOXNUMBER".
    static QStringList List(TClientDataSet* Marks, int Key = 0)
    {
        // Key 0 takes the whole dataset, as for the editor's own list. Another Key picks one row's
        // marks out of the window's dataset, which holds those of the whole invoice. The dataset
        // is left at its end.
        QStringList out;
        for (Marks->First(); !Marks->Eof(); Marks->Next())
            if (Key == 0 || Marks->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger() == Key)
                out << Marks->FieldByName(QStringLiteral("BARCODE"))->AsString() + u'|'
                        + Marks->FieldByName(QStringLiteral("SGTIN"))->AsString() + u'|'
                        + Marks->FieldByName(QStringLiteral("BOXNUMBER"))->AsString();
        return out;
    }
    // The notices shown since the last call ("header|text").
    QStringList Notices()
    {
        QStringList texts;
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->HeaderText().trimmed() + u'|' + a->MessageText();
        // Emptied after reading, so the next call reports new notices and not these again.
        CloseHints();
        return texts;
    }

    qint64 storage = 0, supplier = 0, reason = 0, drug = 0, tobacco = 0, milk = 0;
    qint64 now = 1000000;
    int clockReads = 0;
    // Declared before the scanner, so the clock is in place when the scanner is built and outlives
    // it. Each read is counted, which is how Scan knows that the scanner has looked at the time
    // again.
    const TScopedSetting<TScanerClock> clock{SetScanerClock, [this] {
                                                 ++clockReads;
                                                 return now;
                                             }};
    TkmBarCodeScaner scaner;
    const TEditMarksListRegistration registration;
    std::unique_ptr<TInInvoiceForm> form;
    // Becomes null by itself when the editor is destroyed, so Scan can test it after a close.
    QPointer<TEditMarksListForm> active;
    QStringList Asked;
    QList<int> Answers;
    QString Typed;
    const TScopedSetting<TModalAnswerer> answers{SetModalAnswerer, [this](QDialog* d) {
                                                     if (auto* query = qobject_cast<TQueryStringForm*>(d)) {
                                                         // The window title is recorded for this dialog, so a
                                                         // test can tell from Asked whether the code was
                                                         // asked for at all.
                                                         Asked << query->windowTitle();
                                                         query->ComboBox->setEditText(Typed);
                                                         return int(QDialog::Accepted);
                                                     }
                                                     auto* box = qobject_cast<TConfirmForm1*>(d);
                                                     if (!box)
                                                         return int(QDialog::Rejected);
                                                     Asked << box->LabelText->text();
                                                     // An unprepared question is declined, so a test that
                                                     // forgets an answer changes nothing in the list by
                                                     // accident.
                                                     return Answers.isEmpty() ? mrCancel : Answers.takeFirst();
                                                 }};
};

} // namespace

TEST_F(EditMarksListTest, ScannedDrugMarksBoxesAndTheirRefusals)
{
    const int row = Row(drug, DrugBarcode, DrugGtin, 2);
    // A second row of the same goods. It holds a mark of its own, so a code can be refused for
    // being elsewhere in the invoice, and saving can be seen to leave another row alone.
    const int other = Row(drug, DrugBarcode, DrugGtin, 5);
    const QString otherMark = QStringLiteral("0104601234567890215OTHERSERIAL1") + GS + QStringLiteral("93ffff");
    OwnerMark(other, QVariant(), otherMark, QStringLiteral("046012345678905OTHERSERIAL1"));
    TEditMarksListForm* editor = Open(row);
    ASSERT_TRUE(editor);
    EXPECT_EQ(QStringLiteral("Список марок к данной позиции:"), editor->windowTitle());
    EXPECT_EQ(QStringLiteral("2"), editor->LabelUnits->text());
    EXPECT_EQ(QStringLiteral("Аспирин"), editor->LabelGoods->text());
    EXPECT_EQ(QStringLiteral("Нет"), editor->LabelMarking->text());

    // The cases build on one another in a single editor. The row has 2 units and the box counts as
    // one mark, so after the drug mark and the box the list is full. The next code would make 3
    // and is asked about. In the last case that question comes first, and the repeated SSCC is
    // refused after it was accepted.
    const struct
    {
        QString Code;
        QList<int> Answers;
        QStringList List;     // after the code
        QString Notice;       // "header|text" shown, empty: none
        QString Asked;        // the question, empty: none
    } cases[] = {
        // A drug mark of the row's GTIN: no question, the 27-character SGTIN.
        {DrugMark, {}, {DrugMark + u'|' + DrugSgtin + u'|'}, {}, {}},
        {DrugMark, {}, {DrugMark + u'|' + DrugSgtin + u'|'}, QStringLiteral("Внимание|Данный SGTIN уже внесён в текущий список!"), {}},
        {otherMark, {}, {DrugMark + u'|' + DrugSgtin + u'|'},
         QStringLiteral("Внимание|Данный SGTIN уже найден в других товарах в накладной!"), {}},
        {QStringLiteral("0104601234567"), {}, {DrugMark + u'|' + DrugSgtin + u'|'},
         QStringLiteral("Внимание|Слишком маленький код для марки!\r\nОтсканируйте товарную марку"), {}},
        // A box: its SSCC only.
        {Sscc, {}, {DrugMark + u'|' + DrugSgtin + u'|', QStringLiteral("||") + Sscc}, {}, {}},
        // Two units, two marks: the third is asked about first; declined.
        {QStringLiteral("0104601234567890215NEWSERIAL001") + GS + QStringLiteral("93aaaa"), {mrCancel},
         {DrugMark + u'|' + DrugSgtin + u'|', QStringLiteral("||") + Sscc}, {},
         QStringLiteral("Количество марок будет превышать количество единиц товара\r\nПродолжить?")},
        {Sscc, {mrOk}, {DrugMark + u'|' + DrugSgtin + u'|', QStringLiteral("||") + Sscc},
         QStringLiteral("Внимание|Данный SSCC уже внесен в текущий список"),
         QStringLiteral("Количество марок будет превышать количество единиц товара\r\nПродолжить?")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code.toStdString());
        Answers = c.Answers;
        Asked.clear();
        Scan(c.Code);
        EXPECT_EQ(c.List, List(editor->Marks()));
        // Taken once into a variable, because reading the notices also clears them.
        const QStringList shown = Notices();
        EXPECT_EQ(c.Notice.isEmpty() ? QStringList() : QStringList{c.Notice}, shown);
        EXPECT_EQ(c.Asked.isEmpty() ? QStringList() : QStringList{ShownLineBreaks(c.Asked)}, Asked);
    }
    EXPECT_EQ(QStringLiteral("2"), editor->LabelCount->text());
    EXPECT_TRUE(editor->IsDataChanged());
    // With OST_SHOTS_DIR set, the editor is saved as a picture there (for a look under a display).
    if (const QString shots = qEnvironmentVariable("OST_SHOTS_DIR"); !shots.isEmpty())
        editor->grab().save(shots + QStringLiteral("/g45b-marks-editor.png"));

    // Saved into the window: the row's marks and count; the other row untouched.
    QPointer<TEditMarksListForm> alive(editor);
    // Nothing was written to the window until now; the click hands the list over and closes the
    // editor.
    editor->ButtonSave->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    // The box is kept as an entry with an empty barcode and SGTIN, and MARKS_COUNT below includes
    // it: one mark and one box give 2.
    EXPECT_EQ((QStringList{DrugMark + u'|' + DrugSgtin + u'|', QStringLiteral("||") + Sscc}), List(form->Data()->CDSMarks(), row));
    EXPECT_EQ(QStringList{otherMark + QStringLiteral("|046012345678905OTHERSERIAL1|")}, List(form->Data()->CDSMarks(), other));
    ASSERT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("IDPRIMARY"), row));
    EXPECT_EQ(2, form->Data()->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger());
}

TEST_F(EditMarksListTest, TobaccoAndMilkCodes)
{
    const int cigarettes = Row(tobacco, TobaccoBarcode, QString(), 10);
    TEditMarksListForm* editor = Open(cigarettes);
    ASSERT_TRUE(editor);
    EXPECT_EQ(QStringLiteral("Табачная продукция"), editor->LabelGroup->text());
    // 29 characters, of which the first 21 are kept as the SGTIN: the 14-digit GTIN and the 7
    // characters -%5bXf8. The remaining 8 stay in BARCODE alone.
    const QString pack = QStringLiteral("04606203084623-%5bXf8AAAA8m4o");
    // Already just 21 characters, 14 and 7, so it is stored as the SGTIN and BARCODE stays empty.
    const QString bare = QStringLiteral("04606203084623>AbCdEf");
    Scan(pack);
    Scan(bare);
    EXPECT_EQ((QStringList{pack + QStringLiteral("|04606203084623-%5bXf8|"), QStringLiteral("|") + bare + u'|'}),
              List(editor->Marks()));
    // One notice for the two scans together, since they are read here for the first time.
    EXPECT_EQ(QStringList{QStringLiteral("Маркированные товары|Марка добавлена в список")}, Notices());
    EXPECT_TRUE(Asked.isEmpty());
    // Another tobacco pack of a different barcode asks; declined, nothing added.
    Answers = {mrCancel};
    // The GTIN in this code gives the barcode 4600000000017 once its leading zero is dropped, and
    // the row's is 4606203084623, hence the question.
    Scan(QStringLiteral("04600000000017-ABCDEFAAAA8m4o"));
    EXPECT_EQ(QStringList{ShownLineBreaks(QStringLiteral("Штрихкод в выбираемой позиции (4606203084623) и штрихкод в табачной марке "
                                                         "(4600000000017) не совпадают\r\nПродолжить?"))},
              Asked);
    EXPECT_EQ(2, editor->Marks()->RecordCount());
    // Lets the editor close without saving, so the two packs do not reach the window and the
    // editor for the milk row can open.
    Answers = {mrIgnore};
    editor->close();

    // Milk: a 27-character SGTIN is kept with a warning about 26.
    const int bottles = Row(milk, DrugBarcode, DrugGtin, 10);
    editor = Open(bottles);
    ASSERT_TRUE(editor);
    // Clears what opening the editor may have shown, so the SGTIN warning is compared alone.
    Notices();
    // The drug code serves here because the row was given the same barcode and GTIN. Its SGTIN of
    // 14 + 13 = 27 characters is one over the 26 named in the notice, and the mark is added all
    // the same.
    Scan(DrugMark);
    EXPECT_EQ(QStringList{DrugMark + u'|' + DrugSgtin + u'|'}, List(editor->Marks()));
    EXPECT_EQ(QStringList{QStringLiteral("Внимание!|Внимание: некорректный SGTIN для молочки, размер = 27, должно быть 26 символов")},
              Notices());
}

TEST_F(EditMarksListTest, StoredMarksDeletedAndTheCloseQuestion)
{
    const int row = Row(drug, DrugBarcode, DrugGtin, 3);
    // Three stored marks of a stored row of another invoice stand for the row's saved marks.
    const qint64 invoice = Exec("insert into in_invoices (number_doc, date_doc, id_storage, id_orgs, id_doc_reasons) "
                                  "values ('1', current_date, ?, ?, ?) returning id",
                                  {storage, supplier, reason});
    // Marks in the table need a stored row to hang on, and the window's row is not saved, so they
    // are stored here and linked to the window by their ids.
    const qint64 stored = Exec("insert into in_invoices_rows (id_in_invoices, id_goods) values (?, ?) returning id",
                                 {invoice, drug});
    QList<qint64> ids;
    for (int i = 1; i <= 3; ++i) {
        // 14 digits, SERIAL, the number and six letters make 27 characters, so left(27) cuts
        // nothing off.
        const QString sgtin = QStringLiteral("04601234567890SERIAL%1AAAAAA").arg(i).left(27);
        ids << Exec("insert into in_invoices_marks (id_in_invoices_rows, sgtin, io_status) values (?, ?, 1) returning id",
                      {stored, sgtin});
        // The id is what marks these as stored, so the editor can show their exchange state and
        // outgoing invoice.
        OwnerMark(row, ids.last(), QString(), sgtin);
    }
    // The first one went out on an outgoing invoice.
    const qint64 out = Exec("insert into out_invoices (number_doc, date_doc) values ('5', current_date) returning id");
    // Refers to the same stored row the marks hang on; with the SGTIN inserted next, this
    // identifies the first mark as shipped.
    const qint64 outRow = Exec("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows) values (?, ?) returning id",
                               {out, stored});
    Exec("insert into out_invoices_marks (id_out_invoices_rows, sgtin) values (?, ?) returning id",
         {outRow, QStringLiteral("04601234567890SERIAL1AAAAAA")});
    TEditMarksListForm* editor = Open(row);
    ASSERT_TRUE(editor);
    TClientDataSet* list = editor->Marks();
    ASSERT_EQ(3, list->RecordCount());
    list->First();
    // Built from the number 5 and the current date used in the insert above.
    EXPECT_EQ(QStringLiteral("№5 от ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")),
              list->FieldByName(QStringLiteral("OUT_INVOICE_TEXT"))->AsString());
    EXPECT_EQ(1, list->FieldByName(QStringLiteral("IO_STATUS"))->AsInteger());
    EXPECT_FALSE(list->FieldByName(QStringLiteral("IO_STATUS_TEXT"))->AsString().isEmpty());
    // Filling the list on opening does not count as a change; otherwise closing an untouched
    // editor would raise the question.
    EXPECT_FALSE(editor->IsDataChanged());

    // The second mark deleted; "СТОП" keeps the window, "Не сохранять" drops the change.
    list->Next();
    Answers = {mrOk};
    // The list was moved from the first mark to the second just before, and the delete takes the
    // current one.
    editor->ActionDelete->trigger();
    EXPECT_EQ(QStringList{QStringLiteral("Вы хотите удалить марку из списка?")}, Asked);
    EXPECT_EQ(2, list->RecordCount());
    Asked.clear();
    Answers = {mrCancel};
    QPointer<TEditMarksListForm> alive(editor);
    // The cancelled question stops the close, so the same editor and its pending deletion are
    // still there for the second attempt.
    editor->close();
    EXPECT_TRUE(alive);
    EXPECT_EQ(QStringList{ShownLineBreaks(QStringLiteral("Данные по маркам изменены!\r\nСохранить данные?"))}, Asked);

    // "Сохранить" in the close question: two marks of the row stay, with their ids.
    Answers = {mrOk};
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    TClientDataSet* marks = form->Data()->CDSMarks();
    QList<qint64> kept;
    for (marks->First(); !marks->Eof(); marks->Next())
        kept << marks->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // The first and third marks come back with the ids they were stored under, so they are still
    // the same marks and not new ones.
    EXPECT_EQ((QList<qint64>{ids[0], ids[2]}), kept);
    ASSERT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("IDPRIMARY"), row));
    EXPECT_EQ(2, form->Data()->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger());
}

TEST_F(EditMarksListTest, TheMarksOfABoxAreSelectedAndDeletedTogether)
{
    const int row = Row(drug, DrugBarcode, DrugGtin, 3);
    // The first and third marks share a box and the one between them has another, so a selection
    // that took neighbours instead of comparing the box would be caught.
    OwnerMark(row, QVariant(), QString(), QStringLiteral("046012345678905AAAAAAAAAAAA"), Sscc);
    OwnerMark(row, QVariant(), QString(), QStringLiteral("046012345678905BBBBBBBBBBBB"), QStringLiteral("146012345678900000"));
    OwnerMark(row, QVariant(), QString(), QStringLiteral("046012345678905CCCCCCCCCCCC"), Sscc);
    TEditMarksListForm* editor = Open(row);
    ASSERT_TRUE(editor);
    // The current mark decides which box is selected; on the second one the selection would hold a
    // single mark.
    editor->Marks()->First();
    editor->ActionSelectSSCC->trigger();
    EXPECT_EQ(2, editor->Selection->SelectionCount());
    Answers = {mrOk};
    // With several marks selected the question speaks of the selected ones, and one answer covers
    // them together.
    editor->ActionDelete->trigger();
    EXPECT_EQ(QStringList{QStringLiteral("Вы хотите удалить выделенные марки из списка?")}, Asked);
    EXPECT_EQ(QStringList{QStringLiteral("|046012345678905BBBBBBBBBBBB|146012345678900000")}, List(editor->Marks()));
    EXPECT_TRUE(editor->IsDataChanged());
    // An empty list has nothing to delete.
    Answers = {mrOk};
    editor->ActionDelete->trigger();
    // Removes any notice from deleting the last mark, so the one compared next belongs to the
    // attempt on the empty list.
    Notices();
    editor->ActionDelete->trigger();
    EXPECT_EQ(QStringList{QStringLiteral("Внимание|Таблица пуста")}, Notices());
}

TEST_F(EditMarksListTest, TypingAMarkOnACashBasisNeedsTheRight)
{
    const int row = Row(drug, DrugBarcode, DrugGtin, 3);
    TestUser user{QCoreApplication::instance()};
    // Takes this one right away from the test user. It matters here because the fixture's basis is
    // a cash one.
    user.Refused << QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:MANUAL_MARKS_FOR_TZ");
    TEditMarksListForm* editor = Open(row);
    ASSERT_TRUE(editor);
    Notices();
    editor->ActionAdd->trigger();
    EXPECT_EQ(QStringList{QStringLiteral("Внимание|Для данного рабочего места запрещен ручной ввод марки")}, Notices());
    EXPECT_EQ(0, editor->Marks()->RecordCount());
    // The refusal comes before the code is asked for: no dialog was opened and the list is
    // unchanged.
    EXPECT_TRUE(Asked.isEmpty());
    // With the right the typed mark runs the scanned code's steps.
    user.Refused.clear();
    Typed = DrugMark;
    // The same editor now accepts the typing, so the right is looked up at each attempt and not
    // remembered from the opening.
    editor->ActionAdd->trigger();
    EXPECT_EQ(QStringList{QStringLiteral("Введите код марки")}, Asked);
    // The result equals that of a scan of the same code, with the SGTIN taken out of it.
    EXPECT_EQ(QStringList{DrugMark + u'|' + DrugSgtin + u'|'}, List(editor->Marks()));
}

TEST_F(EditMarksListTest, OpeningForAnotherRowReplacesTheEditor)
{
    // Both rows have the same goods, barcode and quantity, so nothing but the key can tell their
    // editors apart.
    const int first = Row(drug, DrugBarcode, DrugGtin, 3);
    const int second = Row(drug, DrugBarcode, DrugGtin, 3);
    QPointer<TEditMarksListForm> editor = Open(first);
    ASSERT_TRUE(editor);
    // The same row again: the same window.
    EXPECT_EQ(editor.data(), Open(first));
    EXPECT_EQ(1, form->findChildren<TEditMarksListForm*>(Qt::FindDirectChildrenOnly).size());
    // Gives the first editor an unsaved change, without which there would be no question on
    // leaving it.
    Scan(DrugMark);
    // Another row while unsaved: "СТОП" keeps the first one.
    Answers = {mrCancel};
    form->Data()->TaThis()->Locate(QStringLiteral("IDPRIMARY"), second);
    // Triggered directly and not through Open, which would fail because no editor for the second
    // row is expected to appear.
    form->findChild<QAction*>(QStringLiteral("ActionMarks"))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor);
    EXPECT_EQ(1, form->findChildren<TEditMarksListForm*>(Qt::FindDirectChildrenOnly).size());
    // "Не сохранять": replaced, the first row's marks unchanged.
    Answers = {mrIgnore};
    // Open also delivers the deferred delete, so the first editor is really gone when its pointer
    // is checked on the next line.
    TEditMarksListForm* next = Open(second);
    EXPECT_FALSE(editor);
    ASSERT_TRUE(next);
    EXPECT_EQ(second, next->IDPrimary());
    // The scanned mark lived in the dropped editor's own list, so the window has none for the
    // first row.
    EXPECT_TRUE(List(form->Data()->CDSMarks(), first).isEmpty());
}
