// Typing into the incoming invoice's grid as a user types: every key of a value reaches its cell,
// a value that is not a number is refused with a word and the cell keeps what it had, and goods
// entered into a row bring their name, unit and VAT from the goods book.
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/TestUser.h"
#include "testkit/TypeKeys.h"
#include "testkit/WindowShots.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class InInvoiceTypingTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterInvoicesIn();
        ConnectDM({"GOODS_GROUPS_REF", "GOODS_GROUPS", "GOODS_GROUPS_CAT", "CARDS_PRICES_IN", "CARDS", "IN_INVOICES_ROWS",
                   "IN_INVOICES", "DOC_REASONS", "GOODS_REGISTRIES", "GOODS", "ORGS"});
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_in_orgs) values (1003, 'Поставщик', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '7', ?, 1001, 1003, 5, 1)",
             {QDate::currentDate()});
        exec("insert into goods (id, code, name, units, nds) values (1, 'A-1', 'Аспирин таб. №10', 'уп', 10)");
        exec("insert into goods (id, code, name, units, nds) values (2, 'B-2', 'Бинт стерильный', 'шт', 20)");
    }
    void TearDown() override
    {
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // The invoice with one row of goods 1: quantity 1, price 50.
    TInInvoiceForm* openForm(bool withRow = true)
    {
        form.reset(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
        form->SetActiveID(101);
        form->resize(1400, 500);
        form->show();
        QApplication::processEvents();
        if (withRow) {
            TClientDataSet* ds = rows();
            form->Data()->Rows()->GoodsEntry->SetIDGoods(1);
            ds->Edit();
            ds->FieldByName(QStringLiteral("QUANTITY"))->SetValue(1);
            ds->FieldByName(QStringLiteral("PRICE"))->SetValue(50);
            ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(60);
            ds->Post();
        }
        QApplication::processEvents();
        return form.get();
    }
    TClientDataSet* rows() const { return form->Data()->TaThis(); }
    TInInvoiceRowsView* view() const { return form->findChild<TInInvoiceRowsView*>(); }
    TkmDBGrid* grid() const { return view()->Grid(); }
    void selectColumn(const QString& Field)
    {
        for (int i = 0; i < grid()->Columns().Count(); ++i)
            if (grid()->Columns().Items(i)->FieldName().compare(Field, Qt::CaseInsensitive) == 0)
                grid()->SetSelectedIndex(i);
        ASSERT_EQ(grid()->SelectedField()->FieldName().toUpper(), Field.toUpper());
        grid()->viewport()->repaint();
    }
    // The first key goes to the grid, the rest to the editor it opens, then the closing keys.
    TTyped type(const QString& Field, const QString& Text, QList<Qt::Key> Close = {Qt::Key_Return})
    {
        selectColumn(Field);
        TTyped seen;
        TModalAnswers answers({TypeIntoDialog(Text.mid(1), Close, &seen)});
        QTest::keyClicks(grid(), Text.left(1));
        EXPECT_EQ(answers.Asked, 1) << Field.toStdString();
        return seen;
    }
    // Typed into the grid's own in-place editor: the first key opens it, the rest go to it.
    void typeInPlace(const QString& Field, const QString& Text)
    {
        selectColumn(Field);
        QTest::keyClicks(grid(), Text.left(1));
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_TRUE(editor) << Field.toStdString();
        QTest::keyClicks(editor, Text.mid(1));
        EXPECT_EQ(editor->text(), Text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // Pixels of the current row's cell of Field that stand out from the cell's own background.
    int readablePixels(const QString& Field)
    {
        int column = -1;
        for (int i = 0; i < grid()->Columns().Count(); ++i)
            if (grid()->Columns().Items(i)->FieldName().compare(Field, Qt::CaseInsensitive) == 0)
                column = i;
        const QImage image = grid()->viewport()->grab().toImage();
        const QRect r = grid()->visualRect(grid()->model()->index(rows()->CurrentRow(), column)).adjusted(1, 1, -3, -2);
        // The cell's background is its commonest colour.
        QHash<QRgb, int> counts;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb commonest = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(commonest))
                commonest = it.key();
        const QColor back = QColor::fromRgb(commonest);
        // A contrast ratio of 2.5 or more against the background (the edges of the letters are softer).
        const auto luminance = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
        const double b = luminance(back);
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const double l = luminance(image.pixelColor(x, y));
                count += (qMax(l, b) + 0.05) / (qMin(l, b) + 0.05) >= 2.5;
            }
        return count;
    }
    QString text(const char* Field) const { return rows()->FieldByName(QLatin1String(Field))->AsString(); }
    double number(const char* Field) const { return rows()->FieldByName(QLatin1String(Field))->AsFloat(); }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TInInvoiceForm> form;
};

// Every key typed reaches the cell: the first opens the cell's editor with it and the caret after
// it, the next ones follow; "," and "." both separate decimals.
TEST_F(InInvoiceTypingTest, EveryTypedKeyReachesTheCell)
{
    openForm();
    const struct { const char* field; const char* typed; const char* stored; double value; } cases[] = {
        {"BarCode", "4601234567890", "BARCODE", 0},
        {"GTIN", "04601234567890", "GTIN", 0},
        {"SUMMARY", "55,00", "PRICE", 55},
        {"SUMMARY", "36.69", "PRICE", 36.69},
        {"PRICE_OUT_DNMR", "48,5", "PRICE_OUT", 48.5},
        {"PERCENT", "25", "PRICE_OUT", 45.86},  // 36.69 + 25 %
        {"QUANTITY_STRING", "12", "QUANTITY", 12},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const TTyped seen = type(QString::fromLatin1(c.field), typed);
        EXPECT_EQ(seen.Shown, typed.left(1));
        EXPECT_EQ(seen.Before, typed);
        if (c.value == 0)
            EXPECT_EQ(text(c.stored), typed);
        else
            EXPECT_DOUBLE_EQ(number(c.stored), c.value);
        if (rows()->State() != dsBrowse)
            rows()->Post();
    }
}

// A value that cannot be read is refused with a word: the editor stays open, Esc leaves it and
// the cell keeps what it had.
TEST_F(InInvoiceTypingTest, AnUnreadableValueIsRefusedAndTheCellKeepsItsValue)
{
    openForm();
    const struct { const char* field; const char* typed; const char* stored; const char* message; } cases[] = {
        {"SUMMARY", "3a6,69", "PRICE", "«3a6,69» — не число"},
        {"PRICE_OUT_DNMR", "4,5,6", "PRICE_OUT", "«4,5,6» — не число"},
        {"ID_GOODS", "2x", "ID_GOODS", "«2x» — здесь вводятся только цифры"},
        {"QUANTITY_STRING", "5/0", "QUANTITY_STRING",
         "Количество «5/0» не записано: знаменатель дроби должен быть целым числом больше нуля"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString before = text(c.stored);
        const int count = rows()->RecordCount();
        const TTyped seen = type(QString::fromLatin1(c.field), QString::fromUtf8(c.typed), {Qt::Key_Return, Qt::Key_Escape});
        EXPECT_TRUE(seen.StayedOpen);
        EXPECT_EQ(seen.Before, QString::fromUtf8(c.typed));
        EXPECT_EQ(text(c.stored), before);
        EXPECT_EQ(rows()->RecordCount(), count);
        ASSERT_FALSE(notices().isEmpty());
        EXPECT_TRUE(notices().last().contains(QString::fromUtf8(c.message))) << notices().last().toStdString();
        CloseHints();
    }
}

// Goods typed into a row by their id or code, or chosen in the code finder of the id cell, fill
// the row from the goods book: name, unit and VAT; a new invoice without rows takes them too.
TEST_F(InInvoiceTypingTest, GoodsEnteredIntoARowBringTheirNameUnitAndVat)
{
    openForm(false);
    ASSERT_TRUE(rows()->IsEmpty());
    TTyped seen = type(QStringLiteral("ID_GOODS"), QStringLiteral("2"));
    ASSERT_EQ(rows()->RecordCount(), 1);
    EXPECT_EQ(text("NAME"), QStringLiteral("Бинт стерильный"));
    EXPECT_EQ(text("UNITS"), QStringLiteral("шт"));
    EXPECT_EQ(number("NDS"), 20);
    EXPECT_EQ(number("NDS_OUT"), 22);  // the sale VAT through the fixed rates ("20=22")

    seen = type(QStringLiteral("CODE_GOODS"), QStringLiteral("A-1"));
    ASSERT_EQ(rows()->RecordCount(), 2);
    EXPECT_EQ(text("NAME"), QStringLiteral("Аспирин таб. №10"));
    EXPECT_EQ(text("UNITS"), QStringLiteral("уп"));
    EXPECT_EQ(number("NDS"), 10);

    // The finder of the id cell's «…» puts other goods into the current row.
    selectColumn(QStringLiteral("ID_GOODS"));
    ASSERT_TRUE(view()->EllipsisButton && view()->EllipsisButton->isVisible());
    TModalAnswers answers({[](QDialog* d) {
        auto* finder = qobject_cast<TFindCodeForm*>(d);
        if (!finder)
            return int(QDialog::Rejected);
        finder->FID = QStringLiteral("2");
        return 1;
    }});
    QTest::mouseClick(view()->EllipsisButton, Qt::LeftButton);
    EXPECT_EQ(answers.Asked, 1);
    ASSERT_EQ(rows()->RecordCount(), 2);
    EXPECT_EQ(rows()->State(), dsBrowse);
    EXPECT_EQ(number("ID_GOODS"), 2);
    EXPECT_EQ(text("NAME"), QStringLiteral("Бинт стерильный"));
    EXPECT_EQ(text("UNITS"), QStringLiteral("шт"));
}

// The grid's own editor (columns without a dialog) keeps every key too; a text that is not a
// number is refused with a word and the cell keeps its value.
TEST_F(InInvoiceTypingTest, TheGridsOwnEditorKeepsEveryKey)
{
    openForm();
    typeInPlace(QStringLiteral("PRICE"), QStringLiteral("55,00"));
    EXPECT_DOUBLE_EQ(number("PRICE"), 55);
    typeInPlace(QStringLiteral("SERIA"), QStringLiteral("A123"));
    EXPECT_EQ(text("SERIA"), QStringLiteral("A123"));
    typeInPlace(QStringLiteral("NDS"), QStringLiteral("10"));
    EXPECT_EQ(number("NDS"), 10);
    typeInPlace(QStringLiteral("PRICE"), QStringLiteral("3a6,69"));
    EXPECT_DOUBLE_EQ(number("PRICE"), 55);
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().contains(QStringLiteral("3a6,69")) && notices().last().contains(QStringLiteral("не является числом")))
        << notices().last().toStdString();
}

// Rows stay readable whatever warning colours they take: goods entered, VAT set apart from the
// sale VAT (the whole row is coloured), and after the save.
TEST_F(InInvoiceTypingTest, RowsStayReadableWithTheirWarningColours)
{
    openForm(false);
    type(QStringLiteral("ID_GOODS"), QStringLiteral("1"));
    type(QStringLiteral("ID_GOODS"), QStringLiteral("2"));
    rows()->First();
    type(QStringLiteral("QUANTITY_STRING"), QStringLiteral("3"));
    typeInPlace(QStringLiteral("PRICE"), QStringLiteral("12,50"));
    rows()->Next();
    type(QStringLiteral("QUANTITY_STRING"), QStringLiteral("2"));
    typeInPlace(QStringLiteral("PRICE"), QStringLiteral("40"));
    typeInPlace(QStringLiteral("NDS_OUT"), QStringLiteral("10"));  // the sale VAT apart: the row is coloured
    ASSERT_NE(number("NDS"), number("NDS_OUT"));
    selectColumn(QStringLiteral("NAME"));
    rows()->First();
    QApplication::processEvents();
    saveShot(form.get(), "invoice-rows-entered.png");
    for (int row = 0; row < 2; ++row) {
        rows()->SetRecNo(row + 1);
        for (const char* f : {"NAME", "UNITS", "NDS"})
            EXPECT_GT(readablePixels(QLatin1String(f)), 5) << "row " << row << " " << f;
    }
    rows()->First();
    EXPECT_EQ(text("NAME"), QStringLiteral("Аспирин таб. №10"));

    QStringList asked;
    {
        const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                       QStringList texts{QString::fromLatin1(d->metaObject()->className())};
                                                       for (QLabel* l : d->findChildren<QLabel*>())
                                                           texts << l->text();
                                                       asked << texts.join(u'|');
                                                       return int(QDialog::Rejected);
                                                   }};
        ASSERT_TRUE(form->Save()) << form->MSGResult().toStdString() << asked.join(u'\n').toStdString();
    }
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
    QApplication::processEvents();
    saveShot(form.get(), "invoice-rows-saved.png");
    ASSERT_EQ(rows()->RecordCount(), 2);
    for (int row = 0; row < 2; ++row) {
        rows()->SetRecNo(row + 1);
        EXPECT_FALSE(text("NAME").isEmpty());
        EXPECT_FALSE(text("UNITS").isEmpty());
        for (const char* f : {"NAME", "UNITS", "NDS"})
            EXPECT_GT(readablePixels(QLatin1String(f)), 5) << "saved row " << row << " " << f;
    }
}

} // namespace
