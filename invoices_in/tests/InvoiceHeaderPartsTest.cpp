// The parts of the invoice header that stand apart from the window: additional fields, the goods
// divider's rules, the duplicate-number check, the calendar and the supplier contracts.
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/CheckID_DOCUnit.h"
#include "invoices_in/DivAmountUnit.h"
#include "invoices_in/GetContractsInUnit.h"
#include "invoices_in/kmCalendarUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/tests/RefDMTest.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Checks the functions and dialogs behind the invoice header by calling them directly on a real
// database, with no invoice window. SetUp gives only two bases, and each test inserts the
// definitions, rules, invoices or contracts it needs. Additional fields live as tool bars on a
// plain widget, where loading, setting and reading them share that widget as their state. Tests
// that open a dialog install an answerer first, which reads the dialog or presses one of its
// buttons.
class InvoiceHeaderPartsTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"IN_INVOICES_ADV_VALUES", "IN_INVOICES_ADV_NAMES", "GOODS_DIVIDE", "IN_ORGS_CONTRACTS", "IN_INVOICES",
                   "DOC_REASONS"});
        // The id and the code are different things here: functions are given the id, such as 5,
        // while the field definitions list codes, such as "05".
        exec("insert into doc_reasons (id, code, name) values (5, '05', 'Приход')");
        exec("insert into doc_reasons (id, code, name) values (2, '02', 'Возврат')");
    }
    void TearDown() override
    {
        CloseHints();
        RefDMTest::TearDown();
    }
    // Joins the texts of all labels, empty ones included. The order follows the dialog's child
    // objects, so callers look for a part of the result and do not compare the whole.
    static QString boxText(QDialog* d)
    {
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>())
            texts << l->text();
        return texts.join(u'|');
    }
    // A borrowed pointer: dm keeps ownership.
    TDM* db() const { return dm.get(); }
};

// Fields of the basis with code 05 come and go with the basis; values stay while the field stays.
TEST_F(InvoiceHeaderPartsTest, AdditionalFieldsFollowTheBasis)
{
    // Field 1 belongs to codes 01 and 05, and field 2, with no codes, to every basis. Field 3 is
    // disabled and must never appear. Field 4 has a type number outside those in use and the code
    // "5", which matches neither basis.
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled, doc_reasons) values (1, 0, 'Склад', 1, '01; 05')");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled, doc_reasons) values (2, 1, 'Срочно', 1, null)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled, doc_reasons) values (3, 3, 'Срок', 0, null)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled, doc_reasons) values (4, 9, 'Прочее', 1, '5')");
    QWidget bar;
    auto ids = [&] {
        QList<qint64> list;
        for (TAdvInfoToolBar* b : AdvInfoToolBars(&bar))
            list << b->ID();
        // Sorted so that the checks depend on which fields exist and not on the order in which the
        // tool bars are found.
        std::sort(list.begin(), list.end());
        return list;
    };
    LoadAdvInfoToolBars(&bar, "in_invoices_adv_names", 5, dm->FibDB());
    EXPECT_EQ(ids(), (QList<qint64>{1, 2})); // codes compared exactly: "5" is not "05"
    EXPECT_EQ(FindAdvInfoToolBar(&bar, 1)->objectName(), QStringLiteral("advToolbar__AdvInfo__1"));
    SetAdvInfoValue(&bar, 1, QStringLiteral("Главный"));
    SetAdvInfoValue(&bar, 2, QStringLiteral("да"));
    // Basis 2 has code 02, which field 1 does not list, so its tool bar goes together with its
    // value. Field 2 stays and keeps the "да" set above, read back as true.
    LoadAdvInfoToolBars(&bar, "in_invoices_adv_names", 2, dm->FibDB());
    EXPECT_EQ(ids(), (QList<qint64>{2}));
    EXPECT_EQ(GetAdvInfoValue(&bar, 2), QVariant(true));
    // Basis 0 lifts the restriction by code, so all enabled fields appear, including 4, which
    // neither basis brought in.
    LoadAdvInfoToolBars(&bar, "in_invoices_adv_names", 0, dm->FibDB());
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 4}));
    EXPECT_TRUE(GetAdvInfoValue(&bar, 1).isNull()) << "a field that went comes back empty";
    // The unknown type 9 is handled as text, so such a field can still be edited.
    EXPECT_EQ(FindAdvInfoToolBar(&bar, 4)->TypeID(), aitString);
    // The stored name is "Срочно", so the search ignores case.
    EXPECT_EQ(FindAdvInfoIDByName(&bar, QStringLiteral("срочно")), 2);
}

// Follows one field of each type from stored text to typed value and back, including what an empty
// field gives.
TEST_F(InvoiceHeaderPartsTest, ValuesReadAndWriteAsStoredTexts)
{
    // The type numbers used here are 0 for text, 1 for a flag, 2 for a number and 3 for a date.
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Текст', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (2, 1, 'Флаг', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (3, 2, 'Сумма', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (4, 3, 'Дата', 1)");
    QWidget bar;
    LoadAdvInfoToolBars(&bar, "in_invoices_adv_names", 0, dm->FibDB());
    // Empty editors store nothing; a check box always stores "1" or "0".
    EXPECT_EQ(AdvInfoValueTexts(&bar), (QMap<qint64, QString>{{1, ""}, {2, "0"}, {3, ""}, {4, ""}}));
    // Each text is converted by its field's type: "НЕТ" becomes false in capitals too, "12,5" is
    // read with a decimal comma, and "01.02.2024" is day first, so 1 February.
    SetAdvInfoValueTexts(&bar, {{1, "abc"}, {2, "НЕТ"}, {3, "12,5"}, {4, "01.02.2024"}});
    EXPECT_EQ(GetAdvInfoValue(&bar, 1), QVariant(QStringLiteral("abc")));
    EXPECT_EQ(GetAdvInfoValue(&bar, 2), QVariant(false));
    EXPECT_DOUBLE_EQ(GetAdvInfoValue(&bar, 3).toDouble(), 12.5);
    EXPECT_EQ(GetAdvInfoValue(&bar, 4), QVariant(QDate(2024, 2, 1)));
    // Fields 1 and 4 are not in this map, so they must end up empty and not keep "abc" and the
    // date.
    SetAdvInfoValueTexts(&bar, {{2, "1"}, {3, "0"}});
    EXPECT_TRUE(GetAdvInfoValue(&bar, 1).isNull()) << "setting the values clears the others first";
    EXPECT_EQ(AdvInfoValueToText(GetAdvInfoValue(&bar, 2)), QStringLiteral("1"));
    // The number 0 must come back as "0", because an empty text would mean that nothing was
    // entered.
    EXPECT_EQ(AdvInfoValueToText(GetAdvInfoValue(&bar, 3)), QStringLiteral("0")) << "zero is a value";
    ClearAdvInfoValues(&bar);
    EXPECT_EQ(AdvInfoValueTexts(&bar), (QMap<qint64, QString>{{1, ""}, {2, "0"}, {3, ""}, {4, ""}}));
    // These words mean false whatever their case, as does an empty text. Any other text tried
    // below is true, even "x".
    for (const char* f : {"", "0", "-", "false", "Нет", "ЛОЖЬ", "no", "none", "NULL"})
        EXPECT_FALSE(AdvInfoTextToBool(QString::fromUtf8(f))) << f;
    for (const char* t : {"1", "да", "yes", "x"})
        EXPECT_TRUE(AdvInfoTextToBool(QString::fromUtf8(t))) << t;
}

// A register grid shows stored values by the field's display format.
TEST_F(InvoiceHeaderPartsTest, RegisterCellsFollowTheDisplayFormat)
{
    // For a flag the format holds the words for true and false, divided by a semicolon, and an
    // empty text counts as false. With no format the stored "1" is shown as it is, and plain text
    // ignores its format. The number's expected text comes from FormatFloat, so the case does not
    // fix a decimal separator.
    const struct
    {
        const char* text;
        TAdvInfoTypeID type;
        const char* format;
        QString shown;
    } cases[] = {
        {"1", aitBool, "Да;Нет", QStringLiteral("Да")},
        {"0", aitBool, "Да;Нет", QStringLiteral("Нет")},
        {"", aitBool, "Да;Нет", QStringLiteral("Нет")},
        {"2.5", aitDouble, "0.00", FormatFloat(QStringLiteral("0.00"), 2.5)},
        {"15.03.2024", aitDate, "yyyy-mm-dd", QStringLiteral("2024-03-15")},
        {"как есть", aitString, "#", QStringLiteral("как есть")},
        {"1", aitBool, "", QStringLiteral("1")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdvInfoDisplayText(QString::fromUtf8(c.text), c.type, QString::fromUtf8(c.format)), c.shown)
            << c.text << " " << c.format;

    exec("insert into in_invoices_adv_names (id, typeid, name, format, isenabled) values (1, 1, 'Срочно', 'Да;Нет', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (2, 0, 'Склад', 0)");
    TClientDataSet names;
    db()->ReadQuery(&names, QStringLiteral("select * from in_invoices_adv_names order by id"));
    ArrAdvInfoTypes types;
    // With true only the enabled definition is taken, so field 2 is left out.
    FillAdvInfoTypes(&names, true, types);
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0].TypeID, aitBool);
    EXPECT_EQ(types[0].DisplayFormat, QStringLiteral("Да;Нет"));
    FillAdvInfoTypes(&names, false, types);
    // The array is filled anew and not added to: with field 1 still in it from the first call,
    // there would be 3.
    EXPECT_EQ(types.size(), 2);

    TClientDataSet values;
    // A dataset in memory with one text field stands for the register's column, so the display
    // rule is tested without a grid.
    values.AddField(QStringLiteral("FVALUE"), ftString, 100);
    values.CreateDataSet();
    values.Append();
    values.FieldByName(QStringLiteral("FVALUE"))->SetValue(QStringLiteral("1"));
    values.Post();
    // Only the shown text changes: the field still holds "1", and DisplayText turns it into "Да".
    SetAdvInfoFieldDisplay(values.FieldByName(QStringLiteral("FVALUE")), aitBool, QStringLiteral("Да;Нет"));
    EXPECT_EQ(values.FieldByName(QStringLiteral("FVALUE"))->DisplayText(), QStringLiteral("Да"));
}

// Runs template texts over two fields and checks which parts are taken, where a value ends and
// what is ignored.
TEST_F(InvoiceHeaderPartsTest, TemplatesFillFieldsByName)
{
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Склад', 1)");
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (2, 1, 'Срочно', 1)");
    QWidget bar;
    LoadAdvInfoToolBars(&bar, "in_invoices_adv_names", 0, dm->FibDB());
    // In the first text the part after "//" is a comment, so "Комментарий" does not replace
    // "Главный". In the second an unquoted value ends at the space. In the third quotes keep the
    // space, the prefix is found in small letters, and both the unknown field "Нет" and "ЦЕНА" are
    // passed over.
    const struct
    {
        const char* text;
        const char* store;
        bool urgent;
    } cases[] = {
        {"ДОП:Склад=Главный;ДОП:Срочно=1 // ДОП:Склад=Комментарий", "Главный", true},
        {"ДОП:Склад=Главный склад", "Главный", false},
        {"доп:Склад=\"Главный склад\" ДОП:Нет=1 ЦЕНА=5", "Главный склад", false},
    };
    for (const auto& c : cases) {
        // Without this the "Срочно" set by the first case would still be on in the second, which
        // expects it off.
        ClearAdvInfoValues(&bar);
        DoInvoiceTemplate(&bar, QStringLiteral("Т"), QString::fromUtf8(c.text));
        EXPECT_EQ(GetAdvInfoValue(&bar, 1).toString(), QString::fromUtf8(c.store)) << c.text;
        EXPECT_EQ(GetAdvInfoValue(&bar, 2).toBool(), c.urgent) << c.text;
    }
    // No text at all stands for a template that was not found, and the error names the template
    // asked for.
    EXPECT_EQ(message([&] { DoInvoiceTemplate(&bar, QStringLiteral("Нет"), std::nullopt); }),
              QStringLiteral("Шаблон автоматизации накладной под именем \"Нет\" не найден или пуст"));
}

// The most specific rule wins: producer and supplier, producer, supplier, the goods alone.
TEST_F(InvoiceHeaderPartsTest, GoodsDividerRulePrecedence)
{
    // All four rules are for goods 7 and differ in which of producer and supplier they fix. A null
    // column means that the rule holds for any.
    exec("insert into goods_divide (id, id_goods, id_producers, id_orgs, qnt_multiple, id_goods_to) values (1, 7, null, null, 10, null)");
    exec("insert into goods_divide (id, id_goods, id_producers, id_orgs, qnt_multiple, id_goods_to) values (2, 7, null, 30, 12, null)");
    exec("insert into goods_divide (id, id_goods, id_producers, id_orgs, qnt_multiple, id_goods_to) values (3, 7, 20, null, 5, 8)");
    exec("insert into goods_divide (id, id_goods, id_producers, id_orgs, qnt_multiple, id_goods_to) values (4, 7, 20, 30, 2, null)");
    // Producer 20 with supplier 31 fits rules 3 and 1, and the producer's rule wins. Producer 21
    // with supplier 30 fits 2 and 1, and gives 2. A zero is an unknown party and fits only rules
    // that leave that column null, so 0 with 0 falls to rule 1.
    const struct
    {
        qint64 producer, org, rule;
    } cases[] = {{20, 30, 4}, {20, 31, 3}, {21, 30, 2}, {21, 31, 1}, {0, 0, 1}, {0, 30, 2}, {20, 0, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(FindGoodsDivide(7, c.producer, c.org, dm->FibDB()).ID, c.rule) << c.producer << "/" << c.org;
    // Rule 3 is the one with other goods to turn into, so it shows that the multiple and the
    // target come from the same row.
    const TGoodsDivideRule r = FindGoodsDivide(7, 20, 31, dm->FibDB());
    EXPECT_EQ(r.QntMultiple, 5);
    EXPECT_EQ(r.ID_GOODS_TO, 8);
    // Goods without any rule give a rule with ID 0, which is how a caller tells that nothing was
    // found.
    EXPECT_EQ(FindGoodsDivide(9, 20, 30, dm->FibDB()).ID, 0);
}

// Tries the search for repeated supplier numbers against the limits of period, supplier, letter
// case and the invoice being checked itself.
TEST_F(InvoiceHeaderPartsTest, DuplicateNumbersWithinAYear)
{
    const QDate today = QDate::currentDate();
    // Invoices 1 and 2 lie on either side of the one-year limit, at 11 and 13 months. Invoice 3 is
    // recent but from another supplier, and 4 is of today.
    const struct
    {
        qint64 id;
        int monthsAgo;
        qint64 org;
    } invoices[] = {{1, 11, 30}, {2, 13, 30}, {3, 1, 31}, {4, 0, 30}};
    for (const auto& i : invoices)
        exec("insert into in_invoices (id, number_doc, date_doc, id_orgs, number_doc_orgs) values (?, ?, ?, ?, 'П-15')",
             {i.id, QString::number(i.id), today.addMonths(-i.monthsAgo), i.org});
    // The same number with a small "п". It never appears in the results below, so numbers are
    // compared with their case.
    exec("insert into in_invoices (id, number_doc, date_doc, id_orgs, number_doc_orgs) values (5, '5', ?, 30, 'п-15')",
         {today});
    // 2 is too old, 3 belongs to supplier 31 and 5 differs in case, which leaves 1 and 4. An id of
    // 0 excludes no invoice.
    EXPECT_EQ(FindDuplicateDocNumbers(true, "П-15", 0, 30, dm->FibDB()), (QList<qint64>{1, 4}));
    EXPECT_EQ(FindDuplicateDocNumbers(true, "П-15", 4, 30, dm->FibDB()), (QList<qint64>{1})) << "not itself";
    // Supplier 0 means any supplier, so 3 joins the list, while 2 is still too old.
    EXPECT_EQ(FindDuplicateDocNumbers(true, "П-15", 0, 0, dm->FibDB()), (QList<qint64>{1, 3, 4}));

    QStringList shown;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* grid = d->findChild<QTableWidget*>();
                                                   // A dialog without a table adds nothing, because the
                                                   // null grid ends the loop. Every invoice here has
                                                   // its id as its number, so the "1" collected stands
                                                   // for invoice 1.
                                                   for (int r = 0; grid && r < grid->rowCount(); ++r)
                                                       shown << grid->item(r, 3)->text();
                                                   return int(QDialog::Rejected);
                                               }};
    CheckDuplicateDocNumbers(true, "П-15", 4, 30, dm->FibDB());
    EXPECT_EQ(shown, QStringList{"1"});
    // When nothing is found a notice is shown, and only its last part is compared, as the heading
    // before the bar is not the subject here.
    CheckDuplicateDocNumbers(true, "П-99", 0, 30, dm->FibDB());
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Накладных с данным номером не найдено")));
}

// Moves day, month and year one at a time and checks that a combination that is no date is undone
// in the control just changed.
TEST_F(InvoiceHeaderPartsTest, CalendarRefusesADateThatDoesNotExist)
{
    QStringList boxes;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   boxes << boxText(d);
                                                   return int(QDialog::Accepted);
                                               }};
    // The form is used without being run as a dialog, so the only boxes counted are its own
    // refusals.
    TCalendarForm form;
    form.SetDate(QDate(2024, 2, 10));
    // 31 February is refused with a message and the day goes back to 10. The date itself never
    // takes the wrong value.
    form.SpinEditDay->setValue(31);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Нет такой даты!")));
    EXPECT_EQ(form.SpinEditDay->value(), 10);
    EXPECT_EQ(form.Date(), QDate(2024, 2, 10));
    // 2024 is a leap year, so 29 February is accepted without a box.
    form.SpinEditDay->setValue(29);
    form.ComboBoxMonth->setCurrentIndex(3); // April
    EXPECT_EQ(form.Date(), QDate(2024, 4, 29));
    EXPECT_EQ(form.SpinEditMonth->value(), 4);
    EXPECT_EQ(form.ThCalendar->selectedDate(), QDate(2024, 4, 29));
    // The order matters: 29 April 2023 exists, so the year is taken. The month then asks for 29
    // February 2023 and is put back to 4, while the year stays at 2023.
    form.SpinEditYear->setValue(2023);
    form.SpinEditMonth->setValue(2);
    EXPECT_EQ(boxes.size(), 2) << "29 February 2023 is no date either";
    EXPECT_EQ(form.SpinEditMonth->value(), 4);
    EXPECT_EQ(form.Date(), QDate(2023, 4, 29));
}

// Presses the three buttons in turn and checks both the result and what becomes of the date passed
// by reference.
TEST_F(InvoiceHeaderPartsTest, CalendarDialogAnswers)
{
    QString press;
    // Clicks the button whose text is in press and returns the result that the dialog then set
    // itself. If no button matches, the result stays at QDialog's initial Rejected.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   for (QPushButton* b : d->findChildren<QPushButton*>())
                                                       if (b->text() == press) {
                                                           b->click();
                                                           break;
                                                       }
                                                   return d->result();
                                               }};
    QDate date(2024, 5, 6);
    press = QStringLiteral("Очистить");
    // Clearing counts as an answer: the call returns true with an invalid date, which sets it
    // apart from a cancelled dialog.
    EXPECT_TRUE(ShowCalendarDialog(date));
    EXPECT_FALSE(date.isValid());
    // The date is set again because clearing has just emptied it. Otherwise the check after
    // "Отмена" could not show that the date is left alone.
    date = QDate(2024, 5, 6);
    press = QStringLiteral("Отмена");
    EXPECT_FALSE(ShowCalendarDialog(date));
    EXPECT_EQ(date, QDate(2024, 5, 6));
    press = QStringLiteral("Принять");
    EXPECT_TRUE(ShowCalendarDialog(date));
    EXPECT_EQ(date, QDate(2024, 5, 6));
}

// Covers the text shown for a contract and the choice dialog's three ways out, with and without a
// current contract.
TEST_F(InvoiceHeaderPartsTest, ContractChoice)
{
    exec("insert into orgs (id, name, is_in_orgs) values (30, 'Поставщик', 1)");
    // Contract 11 has a comment and 12 has none, to show both forms of the text. Contract 13
    // belongs to another supplier and must stay out of the list.
    exec("insert into in_orgs_contracts (id, id_orgs, number_doc, date_doc, comments) values (11, 30, '15', '2024-02-01', 'поставка 2')");
    exec("insert into in_orgs_contracts (id, id_orgs, number_doc, date_doc) values (12, 30, '16', '2024-03-01')");
    exec("insert into in_orgs_contracts (id, id_orgs, number_doc, date_doc) values (13, 31, '17', '2024-04-01')");
    EXPECT_EQ(ContractInText(11, dm->FibDB()),
              QStringLiteral("15 (поставка 2) от ") + DateToStr(QDate(2024, 2, 1)));
    EXPECT_EQ(ContractInText(12, dm->FibDB()),
              QStringLiteral("16 от ") + DateToStr(QDate(2024, 3, 1)));
    // An id with no contract gives an empty text and not an error.
    EXPECT_EQ(ContractInText(99, dm->FibDB()), QString());

    QString press;
    QList<qint64> listed;
    qint64 current = 0;
    // Records the ids in the first column and the row the form stands on before pressing a button,
    // so the checks see the dialog as it opened.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* form = qobject_cast<TGetContractsInForm*>(d);
                                                   listed.clear();
                                                   for (int r = 0; r < form->Grid->rowCount(); ++r)
                                                       listed << form->Grid->item(r, 0)->text().toLongLong();
                                                   current = form->CurrentID();
                                                   // The supplier was fixed by the caller, so its
                                                   // editor is locked and the list cannot be turned to
                                                   // another one.
                                                   EXPECT_FALSE(form->EditOrg->isEnabled());
                                                   for (QPushButton* b : d->findChildren<QPushButton*>())
                                                       if (b->text() == press)
                                                           b->click();
                                                   return d->result();
                                               }};
    press = QStringLiteral("Выбрать");
    EXPECT_EQ(GetContractInID(false, 30, 11, dm->FibDB()), 11);
    EXPECT_EQ(listed, (QList<qint64>{12, 11})) << "the supplier's contracts, newest first";
    EXPECT_EQ(current, 11);
    press = QStringLiteral("Отмена");
    // Cancelling gives back the id that was passed in, so a caller can store the result without
    // asking how the dialog ended.
    EXPECT_EQ(GetContractInID(false, 30, 11, dm->FibDB()), 11);
    press = QStringLiteral("Без выбора");
    // "Без выбора" returns 0, which drops the contract, unlike "Отмена" above, which keeps it.
    EXPECT_EQ(GetContractInID(false, 30, 11, dm->FibDB()), 0);
    press = QStringLiteral("Выбрать");
    EXPECT_EQ(GetContractInID(false, 30, 0, dm->FibDB()), 12) << "the first row when none is current";
}

} // namespace
