/*
 * Checks answering imported invoices, one at a time through a dialog or several in a batch,
 * against a database, a local list and a real script file. The fixture puts the same three
 * documents into the table and the list, and the one numbered 102 has no EDO id. The script's hook
 * appends its arguments to a log file, which shows what was passed, while the database and the
 * list show what was recorded. Dialogs and questions get prepared answers, and notices are read
 * from the shared hint stack.
 */
#include "import/ImportAnswers.h"
#include "import/ImportAnswersForms.h"
#include "import/tests/TableFileTestSupport.h"

#include "core/ScopedValue.h"
#include "core/kmStringUtilsCodePage.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/ScriptedQuestions.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

// A common script whose hook writes its seven arguments into a log, one line a call, and fails
// for the document FailID.
QString RecordingScript(const QString& hook, const QString& log, qint64 failID)
{
    // The log is saved before the check of the ID, so a call that fails is still logged; the batch
    // test relies on this to find 102 there. LoadFromFile needs the log to exist already, which
    // SetUp sees to. Both strings go into one arg() call so that a percent sequence in one is not
    // filled by the other.
    return QStringLiteral(
               "function %1(ID, Answer, Comment, InnOrg, KppOrg, InnCons, KppCons: Variant): Variant;\n"
               "var L: TStringList;\n"
               "begin\n"
               "  L := TStringList.Create;\n"
               "  L.LoadFromFile('%2');\n"
               "  L.Add(VarToStr(ID) + '|' + VarToStr(Answer) + '|' + Comment + '|' + InnOrg + '|' + KppOrg + '|' + InnCons + '|' + KppCons);\n"
               "  L.SaveToFile('%2');\n"
               "  L.Free;\n"
               "  if ID = %3 then raise Exception.Create('operator is down');\n"
               "  Result := True;\n"
               "end;\n"
               "begin\n"
               "end.\n")
        .arg(hook, log)
        .arg(failID);
}

// Reading leaves the alerts on the stack, so a test that checks notices in two stages calls
// CloseHints between them.
QStringList noticesShown()
{
    QStringList texts;
    for (TDesktopAlert* a : HintStack()->Alerts())
        texts << a->HeaderText() + u'|' + a->MessageText();
    return texts;
}

class ImportAnswersTest : public TableFileTest
{
protected:
    void SetUp() override
    {
        TableFileTest::SetUp();
        CloseHints();
        // The rows are inserted under fixed ids, so the table has to be empty first.
        FibExecSQL(QStringLiteral("delete from import_invoices"), {}, &db());
        // Document 102 gets a null EDO id. The INN carries blanks and a trailing slash on purpose:
        // the tests follow how it looks in the dialog and how it reaches the hook.
        for (qint64 id : {101, 102, 103})
            FibExecSQL(QStringLiteral("insert into import_invoices (id, edo_id, edo_status, number_doc, date_doc, "
                                      "edo_inn_org, edo_kpp_org, edo_inn_consignee) values (?, ?, 'Подписан', ?, ?, "
                                      "' 7701/ ', '770101001', '5001')"),
                       {id, id == 102 ? QVariant() : QVariant(QStringLiteral("EDO-%1").arg(id)), QString::number(id),
                        QDate(2026, 12, 1)},
                       &db());
        // The local list has the columns the answers read and update. The answer fields and
        // EGAIS_WBREGID stay empty until a test or an action fills them. Definitions have to come
        // before CreateDataSet, which builds the fields from them.
        list.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        for (const char* text : {"EDO_ID", "EDO_STATUS", "EDO_INN_ORG", "EDO_KPP_ORG", "EDO_INN_CONSIGNEE",
                                 "EDO_KPP_CONSIGNEE", "EGAIS_WBREGID", "NUMBER_DOC"})
            list.FieldDefs().Add(QString::fromLatin1(text), ftString, 250);
        list.FieldDefs().Add(QStringLiteral("ANSWER_DT"), ftDateTime);
        list.FieldDefs().Add(QStringLiteral("ANSWER_TYPE"), ftInteger);
        list.FieldDefs().Add(QStringLiteral("ANSWER_COMMENT"), ftString, 4000);
        list.FieldDefs().Add(QStringLiteral("DATE_DOC"), ftDate);
        list.CreateDataSet();
        for (qint64 id : {101, 102, 103}) {
            list.Append();
            list.FieldByName(QStringLiteral("ID"))->SetValue(id);
            if (id != 102)
                list.FieldByName(QStringLiteral("EDO_ID"))->SetAsString(QStringLiteral("EDO-%1").arg(id));
            list.FieldByName(QStringLiteral("EDO_INN_ORG"))->SetAsString(QStringLiteral(" 7701/ "));
            list.FieldByName(QStringLiteral("EDO_KPP_ORG"))->SetAsString(QStringLiteral("770101001"));
            list.FieldByName(QStringLiteral("EDO_INN_CONSIGNEE"))->SetAsString(QStringLiteral("5001"));
            list.FieldByName(QStringLiteral("NUMBER_DOC"))->SetAsString(QString::number(id));
            list.FieldByName(QStringLiteral("DATE_DOC"))->SetValue(QDate(2026, 12, 1));
            list.Post();
        }
        list.First();
        // An empty log lets the hook's first LoadFromFile succeed and makes logged() return an
        // empty list when the hook was not called.
        writeFile(log(), QByteArray());
    }
    // The hint stack outlives the test, so notices left on it would show up in the next one.
    void TearDown() override { CloseHints(); }

    QString log() const { return path("edo.log"); }
    // Writes the script over the same file at each call and returns its path. By default document
    // 102 is the one that fails.
    QString script(const QString& hook = QStringLiteral("EDO_CONFIRM_DOC"), qint64 failID = 102)
    {
        const QString name = path("edo_common.pas");
        writeFile(name, RecordingScript(hook, log(), failID).toUtf8());
        return name;
    }
    QStringList logged() const
    {
        // Splitting on the line feed leaves a carriage return at the end of a line, and trimming
        // removes it.
        QStringList lines = Utf8OrAnsiToString(readFile(log())).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        return lines;
    }
    // answer_dt set or not, answer_type and answer_comment as text ("<null>" for null).
    QStringList stored(qint64 id)
    {
        // Reads the database, not the local list, so a test can compare the two. value() gives a
        // null variant past the end of a list, so an empty result reads as no answer.
        const QVariantList row = FIBQueryValues(
            QStringLiteral("select answer_dt, answer_type, answer_comment from import_invoices where id = ?"), {id}, &db());
        const auto text = [](const QVariant& v) { return v.isNull() ? QStringLiteral("<null>") : v.toString(); };
        return {row.value(0).isNull() ? QStringLiteral("no time") : QStringLiteral("time"), text(row.value(1)), text(row.value(2))};
    }
    // Moves the list's cursor. An action called with an empty list of ids works on this current
    // row.
    bool goTo(qint64 id) { return list.Locate(QStringLiteral("ID"), id); }

    TClientDataSet list;
};

// One document through the dialog: the comment with quotes reaches the hook as typed, the INN and
// KPP trimmed; the answer is stored in the database and in the local row.
TEST_F(ImportAnswersTest, OneDocumentPassesAQuotedCommentIntact)
{
    TImportAnswers answers(&db(), &list);
    answers.EDOScript = script();
    // Pasted into script source, these quotes, the bracket and the // would end the string or the
    // call early, so the comment arrives whole only if it is passed as a value.
    const QString comment = QStringLiteral("Отказ: 'битая' упаковка, \"см. акт\" ');  x := 1; //");
    // The dialog shows the INN as stored, blanks included; trimming happens on the way to the
    // hook. The KPP typed here with blanks must arrive as 500101001.
    TModalAnswers dialogs({[&](QDialog* d) {
        auto* dialog = qobject_cast<TEDOAnswerDialogForm*>(d);
        EXPECT_EQ(QStringLiteral(" 7701/ "), dialog->EditInnOrg->text());
        dialog->RadioRefuse->setChecked(true);
        dialog->EditComment->setText(comment);
        dialog->EditKppConsignee->setText(QStringLiteral(" 500101001 "));
        return int(QDialog::Accepted);
    }});
    ASSERT_TRUE(goTo(101));
    answers.ActionEDOConfirm({});
    // 2 stands for the refusal chosen in the dialog. The INN loses its blanks but keeps the slash,
    // as its KPP is already filled and nothing is split off.
    EXPECT_EQ(QStringList{QStringLiteral("101|2|") + comment + QStringLiteral("|7701/|770101001|5001|500101001")}, logged());
    EXPECT_EQ((QStringList{QStringLiteral("time"), QStringLiteral("2"), comment}), stored(101));
    EXPECT_EQ(2, list.FieldByName(QStringLiteral("ANSWER_TYPE"))->AsInteger());
    EXPECT_EQ(comment, list.FieldByName(QStringLiteral("ANSWER_COMMENT"))->AsString());
    EXPECT_TRUE(noticesShown().contains(
        QStringLiteral("Отправлено успешно.|Дождитесь смены статуса документа в реестре документов.")));

    // Answered once: the next answer asks first, and a "no" stops it.
    const TScriptedQuestions questions({2});
    // The only prepared dialog is used up, so this call has to end at the question. The log still
    // holding one line shows that the hook was not called again.
    answers.ActionEDOConfirm({});
    EXPECT_EQ(QStringList{QStringLiteral("Подтверждение уже выполнялось!\rВы уверены?")}, questions.Asked());
    EXPECT_EQ(1, logged().size());
}

// A document without an EDO id cannot be answered singly but goes to the script in a batch; the
// failing second call is recorded as failed, the others as confirmed.
TEST_F(ImportAnswersTest, BatchRecordsEachDocumentsOutcome)
{
    TImportAnswers answers(&db(), &list);
    answers.EDOScript = script();
    ASSERT_TRUE(goTo(102));
    // An empty list of ids means the current row, here 102. It is refused before the script runs,
    // so the log stays empty.
    answers.ActionEDOConfirm({});
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_TRUE(noticesShown().first().startsWith(
        QStringLiteral("Ошибка подтверждения документа в ЭДО|Документу не выставлен идентификатор системы ЭДО.")));

    CloseHints();
    // 1 answers yes to the one question a batch asks before it starts.
    const TScriptedQuestions questions({1});
    answers.ActionEDOConfirm({101, 102, 103});
    // A batch shows no dialog, so each document gets answer 1 with an empty comment, INN and KPP.
    // 102 is logged although its call then fails.
    EXPECT_EQ((QStringList{QStringLiteral("101|1|||||"), QStringLiteral("102|1|||||"), QStringLiteral("103|1|||||")}),
              logged());
    const QStringList confirmed{QStringLiteral("time"), QStringLiteral("1"), QStringLiteral("<null>")};
    EXPECT_EQ(confirmed, stored(101));
    // A failure leaves the time and the type null and puts the error text into the comment after a
    // fixed mark, so the document does not count as answered.
    const QStringList failed = stored(102);
    EXPECT_EQ(QStringLiteral("no time"), failed[0]);
    EXPECT_EQ(QStringLiteral("<null>"), failed[1]);
    EXPECT_TRUE(failed[2].startsWith(QStringLiteral("!!!Ошибка: "))) << failed[2].toStdString();
    EXPECT_TRUE(failed[2].contains(QStringLiteral("operator is down")));
    // 103 comes after the failing document: one failure does not stop the batch.
    EXPECT_EQ(confirmed, stored(103));
    EXPECT_EQ(102, list.FieldByName(QStringLiteral("ID"))->AsLargeInt());   // the previous row again
    // One result line for the whole batch of three documents, of which one failed.
    EXPECT_EQ(1, answers.ResultLines.size());
    EXPECT_TRUE(noticesShown().contains(QStringLiteral("Отправлено с ошибками|Дождитесь смены статуса документа в "
                                                       "реестре документов и обновите данные в таблице")));
}

// The old hook's name serves both ways; a script that does not compile fails the answer with its
// own error text.
TEST_F(ImportAnswersTest, OldHookNameAndBrokenScript)
{
    TImportAnswers answers(&db(), &list);
    // No document has the id 0, so every call of this hook succeeds.
    answers.EDOScript = script(QStringLiteral("SBIS_CONFIRM_DOC"), 0);
    ASSERT_TRUE(goTo(103));
    TModalAnswers dialogs({[](QDialog*) { return int(QDialog::Accepted); }});
    answers.ActionEDOConfirm({});
    {
        // The inner scope ends these prepared answers before the next set is made below.
        const TScriptedQuestions questions({1});
        answers.ActionEDOConfirm({101});
    }
    // The single answer passes the INN and KPP from the dialog, accepted unchanged with type 1.
    // The batch passes them empty.
    EXPECT_EQ((QStringList{QStringLiteral("103|1||7701/|770101001|5001|"), QStringLiteral("101|1|||||")}), logged());

    // Overwrites the file that answers already points to; the next answer must work from this new
    // text. The parameter list is broken, so it cannot compile.
    writeFile(answers.EDOScript, "function EDO_CONFIRM_DOC(: Variant;\nbegin\nend.\n");
    TModalAnswers again({[](QDialog*) { return int(QDialog::Accepted); }});
    // 103 was answered above, so the question comes first and needs a yes before the dialog opens.
    const TScriptedQuestions questions({1});
    ASSERT_TRUE(goTo(103));
    answers.ActionEDOConfirm({});
    // The failed repeat also wipes the earlier success: 103 had a time from its first answer and
    // now has none, in the database and in the list.
    const QStringList row = stored(103);
    EXPECT_EQ(QStringLiteral("no time"), row[0]);
    EXPECT_TRUE(row[2].startsWith(QStringLiteral("!!!Ошибка: Ошибка"))) << row[2].toStdString();
    EXPECT_TRUE(list.FieldByName(QStringLiteral("ANSWER_DT"))->IsNull());
}

TEST_F(ImportAnswersTest, ClearingTheEdoId)
{
    TImportAnswers answers(&db(), &list);
    // 102 has no EDO id, so the action stops with a notice and no answer to a question is
    // prepared.
    ASSERT_TRUE(goTo(102));
    answers.ActionClearEDOID();
    EXPECT_TRUE(noticesShown().join(u'\n').contains(QStringLiteral("|ID ЭДО документа чист, операция отменена")));
    ASSERT_TRUE(goTo(101));
    const TScriptedQuestions questions({1});
    answers.ActionClearEDOID();
    // The id and the status are cleared together in the database, the id also in the local row,
    // and 103 keeps its own.
    EXPECT_TRUE(FIBQueryValue(QStringLiteral("select edo_id from import_invoices where id = 101"), {}, &db()).isNull());
    EXPECT_TRUE(FIBQueryValue(QStringLiteral("select edo_status from import_invoices where id = 101"), {}, &db()).isNull());
    EXPECT_TRUE(list.FieldByName(QStringLiteral("EDO_ID"))->IsNull());
    EXPECT_FALSE(FIBQueryValue(QStringLiteral("select edo_id from import_invoices where id = 103"), {}, &db()).isNull());
}

// The EGAIS answer: refused without a registration number, else the act goes out with the chosen
// type and comment and the row is read again.
TEST_F(ImportAnswersTest, EgaisAnswerThroughTheRegisteredUnit)
{
    struct TEgaisStandIn : IEgaisInvoiceConfirm
    {
        QList<QVariantList> Calls;
        TFbDatabase* DB = nullptr;
        bool ExportEGAISInvoiceConfirm(qint64 ID, int AnswerType, const QString& Comment, QString& ResultText) override
        {
            Calls << QVariantList{ID, AnswerType, Comment};
            // Writes the answer to the database itself, as the caller reads the row again
            // afterwards. DB must be set before the first call.
            FibExecSQL(QStringLiteral("update import_invoices set answer_type = ?, answer_dt = current_timestamp where id = ?"),
                       {AnswerType, ID}, DB);
            ResultText = QStringLiteral("принято");
            return true;
        }
    } egais;
    egais.DB = &db();
    TImportAnswers answers(&db(), &list);
    ASSERT_TRUE(goTo(101));
    EXPECT_FALSE(TImportAnswers::EgaisAvailable());
    const TRegistration<IEgaisInvoiceConfirm> registration(&egais);
    EXPECT_TRUE(TImportAnswers::EgaisAvailable());
    // The row has no EGAIS_WBREGID yet, so the call must end before the dialog and before the
    // unit.
    answers.ActionEgaisAnswer();
    EXPECT_TRUE(egais.Calls.isEmpty());

    list.Edit();
    list.FieldByName(QStringLiteral("EGAIS_WBREGID"))->SetAsString(QStringLiteral("TTN-1"));
    list.Post();
    // The comment is filled in beforehand from the row's number and date. Choosing the discrepancy
    // button gives answer type 3.
    TModalAnswers dialogs({[](QDialog* d) {
        auto* dialog = qobject_cast<TEgaisAnswerDialogForm*>(d);
        EXPECT_EQ(QStringLiteral("Накладная № 101 от 01.12.2026"), dialog->EditComment->text());
        dialog->RadioDiscrepancy->setChecked(true);
        return int(QDialog::Accepted);
    }});
    answers.ActionEgaisAnswer();
    ASSERT_EQ(1, egais.Calls.size());
    EXPECT_EQ((QVariantList{101, 3, QStringLiteral("Накладная № 101 от 01.12.2026")}), egais.Calls[0]);
    EXPECT_EQ(QStringLiteral("принято"), answers.ResultData);
    EXPECT_EQ(3, list.FieldByName(QStringLiteral("ANSWER_TYPE"))->AsInteger());
    EXPECT_FALSE(list.FieldByName(QStringLiteral("ANSWER_DT"))->IsNull());
}

TEST_F(ImportAnswersTest, InnWithKppAfterASlashIsSplit)
{
    struct Case
    {
        QString inn, kpp, wantInn, wantKpp;
    };
    // The text after the slash moves to the KPP only when the KPP is empty, and both parts lose
    // the blanks around the slash. With a KPP of "1" the INN keeps its slash and tail.
    for (const Case& c : {Case{QStringLiteral("7701 / 770101001"), QString(), QStringLiteral("7701"), QStringLiteral("770101001")},
                          Case{QStringLiteral("7701/770101001"), QStringLiteral("1"), QStringLiteral("7701/770101001"), QStringLiteral("1")},
                          Case{QStringLiteral("7701"), QString(), QStringLiteral("7701"), QString()}}) {
        // SplitInnKpp changes its arguments in place, so it gets copies of the case's values.
        QString inn = c.inn, kpp = c.kpp;
        TEDOAnswerDialogForm::SplitInnKpp(inn, kpp);
        EXPECT_EQ(c.wantInn, inn);
        EXPECT_EQ(c.wantKpp, kpp);
    }
}

} // namespace
