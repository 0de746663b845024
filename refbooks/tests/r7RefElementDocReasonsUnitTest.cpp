/*
 * Follows a document reason from its DOC_REASONS row through the element into the edit form and
 * back, and checks how the list form displays and filters the same rows. Tests write the row by
 * SQL, let SetID read it, fill the form with OnGetValues, take it back with OnSetValues, save with
 * Update and then compare the row again. Codes that the built-in code tables do not know must
 * survive this trip, and Null must stay apart from an empty text. Pictures of the forms are saved
 * when OST_DOCREASONS_SHOT is set.
 */
#include "refbooks/r7RefElementDocReasonsUnit.h"

#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "grid/GetGridColorsUnit.h"
#include "refbooks/EditDocReasonsUnit.h"
#include "refbooks/r7DocReasonsRefUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "services/GisMTUtilsCodes.h"
#include "services/IniFiles.h"
#include "services/MDLPUtilsCodes.h"
#include "testkit/TempDatabase.h"
#include "refbooks/tests/RefDMTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QApplication>
#include <QTabWidget>
#include <memory>

namespace {

// Starts each test with a table that holds reason 1 alone and an element ready to read it.
class DocReasonsTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Rows already in the table go, so the content of reason 1 is known and the IDs 2 and 3
        // are free for the tests that insert them.
        exec(QStringLiteral("delete from DOC_REASONS"));
        exec(QStringLiteral("insert into DOC_REASONS (ID, NAME) values (1, 'Списание')"));
        ConnectDM();
        e = CreateRefElement<tr7RefElementDocReasons>(&owner);
    }


    // Reason 1 through the edit form and back: read, shown, taken from the form, saved.
    void RoundTrip(const std::function<void(TEditDocReasonsForm&)>& edit = {})
    {
        // Read again on each call, because tests change the row by SQL between rounds and the
        // element would otherwise still hold the earlier values.
        e->SetID(QStringLiteral("1"));
        // A new form for each round, so no choice from an earlier round can hide a value that was
        // not filled in.
        TEditDocReasonsForm form;
        e->OnGetValues(&form, false);
        // The edit runs after the form is filled and before it is read, as a user's typing would.
        // An empty std::function must not be called, since that throws.
        if (edit)
            edit(form);
        // Moves the form's values into the element; Update then writes them, so the order matters.
        e->OnSetValues(&form, false);
        e->Update();
    }

    tr7RefElementDocReasons* e = nullptr;
};

// Turns a code table into variants of the column's type: with integers set, the code "13" becomes
// the number 13, otherwise it stays a text. A code that is not a number would turn into 0, so
// integers suits the numeric lists alone.
QVariantList CodesOf(TCodeNameTable table, bool integers)
{
    QVariantList out;
    for (const TCodeName& c : table)
        out << (integers ? QVariant(c.CODE.toString().toInt()) : QVariant(c.CODE.toString()));
    return out;
}

} // namespace

TEST_F(DocReasonsTest, TheBooksSelectAndDefaultFilter)
{
    EXPECT_EQ(QStringList{QStringLiteral("FILTERISDISABLEDNOT")}, e->GetDefaultSelectFilterActions());
    EXPECT_EQ(QStringLiteral("a"), e->AliasName());
    exec(QStringLiteral("update DOC_REASONS set INVOICE_TYPE = 2 where ID = 1"));
    e->SetID(QStringLiteral("1"));
    // INVOICE_TYPE 2 comes back as a readable name from the element's select. It is trimmed
    // because padding blanks do not matter here.
    EXPECT_EQ(QStringLiteral("Возврат"), e->AsString(QStringLiteral("INVOICE_TYPE_NAME")).trimmed());
    // Tells that the select delivers this column, not what it contains.
    EXPECT_TRUE(e->ValueExists(QStringLiteral("NAME_USER")));
    // A new reason counts in the settlements with suppliers unless told otherwise.
    exec(QStringLiteral("insert into DOC_REASONS (ID, NAME) values (2, 'Новое')"));
    // The insert does not name IS_MONEY_SUPPLIER, so the 1 comes from the database and not from
    // the edit form.
    EXPECT_EQ(1, value(QStringLiteral("select IS_MONEY_SUPPLIER from DOC_REASONS where ID = 2")).toInt());
}

TEST_F(DocReasonsTest, TheFormListsTheCodeTables)
{
    TEditDocReasonsForm form;
    EXPECT_EQ(QStringLiteral("Основание для документов"), form.windowTitle());
    EXPECT_EQ(0, form.PageControl->currentIndex());
    struct Case
    {
        QComboBox* box;
        // Includes the empty item at index 0 that stands for Null: 23 is 22 withdrawal types plus
        // that one.
        int count;
        QString first;
    };
    const QList<Case> cases = {
        {form.EditMDLPWithdrawalType, 23, "6: Выборочный контроль"},
        {form.EditMDLPWithdrawalReason, 17, "1: Выведен из оборота по причине списания"},
        {form.EditMDLPDestructionType, 4, "1: По решению владельца"},
        {form.EditMDLPDestructionReason, 8, "1: Недоброкачественный ЛП"},
        {form.EditGISMT_OUT_Action, 50, "Аннулирование неиспользованных КМ по истечении срока"},
        {form.EditGISMT_OUT_DOCUMENT_TYPE, 15, "Сертификат соответствия"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.count, c.box->count()) << c.first.toStdString();
        EXPECT_EQ(QString(), c.box->itemText(0));
        EXPECT_EQ(c.first, c.box->itemText(1));
    }
    // The three items "Утрата" tell their codes in their tips.
    QStringList lost;
    // The tips are gathered in item order, the same order by which TheChosenItemsCodeIsSaved picks
    // the first, second and third "Утрата".
    for (int i = 0; i < form.EditGISMT_OUT_Action->count(); ++i)
        if (form.EditGISMT_OUT_Action->itemText(i) == QStringLiteral("Утрата"))
            lost << form.EditGISMT_OUT_Action->itemData(i, Qt::ToolTipRole).toString();
    EXPECT_EQ((QStringList{"DAMAGE_LOSS", "KM_LOST", "LOSS"}), lost);
}

// Every code of every list, a code of no list and Null come back from a save as they were.
TEST_F(DocReasonsTest, EveryCodeIsSavedBackUnchanged)
{
    // Each list is extended with one code its table does not contain, such as 25 or NEW_ACTION, so
    // that values from outside the tables are tried as well.
    const struct
    {
        const char* column;
        QVariantList codes;
    } columns[] = {
        {"MDLP_WITHDRAWAL_TYPE", CodesOf(TMDLPUtils::WithdrawalTypes, true) << 25},
        {"MDLP_WITHDRAWAL_REASON", CodesOf(TMDLPUtils::WithdrawalReasons, true) << 17},
        {"MDLP_DESTRUCTION_TYPE", CodesOf(TMDLPUtils::DestructionTypes, true) << 4},
        {"MDLP_DESTRUCTION_REASON", CodesOf(TMDLPUtils::DestructionReasons, true) << 9},
        {"GISMT_OUT_ACTION", CodesOf(TGisMTUtils::GisMTWithdrawReasons, false) << QStringLiteral("NEW_ACTION")},
        {"GISMT_OUT_DOCUMENT_TYPE", CodesOf(TGisMTUtils::GisMTDocumentTypes, false) << QStringLiteral("NEW_DOC")},
    };
    int checked = 0;
    for (const auto& c : columns) {
        const QString column = QString::fromLatin1(c.column);
        // Null goes last, as one more value to keep.
        const QVariantList codes = QVariantList(c.codes) << VarNull();
        for (const QVariant& code : codes) {
            // The column name is put in as text because SQL parameters can stand for values but
            // not for names; the code itself is bound.
            exec(QStringLiteral("update DOC_REASONS set %1 = ? where ID = 1").arg(column), {code});
            RoundTrip();
            const QVariant saved = value(QStringLiteral("select %1 from DOC_REASONS where ID = 1").arg(column));
            // Compared on its own because Null and an empty text both give an empty toString, and
            // the next check could not tell them apart.
            EXPECT_EQ(VarIsNull(code), VarIsNull(saved)) << c.column << ' ' << code.toString().toStdString();
            EXPECT_EQ(code.toString(), saved.toString()) << c.column;
            ++checked;
        }
    }
    // 111 table codes plus 12, an unknown code and Null for each of the six columns, make 123. The
    // fixed sum catches a table that lost entries, which the loop alone would accept silently.
    EXPECT_EQ(22 + 16 + 3 + 7 + 49 + 14 + 12, checked);
}

TEST_F(DocReasonsTest, TheBoxesShowTheStoredCodesName)
{
    struct Case
    {
        const char* column;
        QVariant code;
        QString shown;
    };
    // An unknown text code is shown as itself with a question mark, an unknown number in the "25:
    // ?" pattern, and Null as an empty box.
    const QList<Case> cases = {
        {"GISMT_OUT_ACTION", "KM_LOST", "Утрата"},
        {"GISMT_OUT_ACTION", "RECALL", "Отзыв с рынка"},
        {"GISMT_OUT_ACTION", "NEW_ACTION", "NEW_ACTION ?"},
        {"GISMT_OUT_DOCUMENT_TYPE", "UTD", "Универсальный передаточный документ"},
        {"MDLP_WITHDRAWAL_TYPE", 25, "25: ?"},
        {"MDLP_WITHDRAWAL_REASON", 5, "5: Выведен из оборота в результате выдачи для оказания мед. помощи"},
        {"MDLP_DESTRUCTION_REASON", VarNull(), ""},
    };
    for (const Case& c : cases) {
        exec(QStringLiteral("update DOC_REASONS set %1 = ? where ID = 1").arg(QString::fromLatin1(c.column)), {c.code});
        e->SetID(QStringLiteral("1"));
        TEditDocReasonsForm form;
        e->OnGetValues(&form, false);
        // The texts of the six boxes are joined, so a case passes when its own box shows the name
        // and the other five stay empty. A name that lands in the wrong column's box together with
        // the right one therefore fails too.
        QString shown;
        for (QComboBox* b : {form.EditMDLPWithdrawalType, form.EditMDLPWithdrawalReason, form.EditMDLPDestructionType,
                             form.EditMDLPDestructionReason, form.EditGISMT_OUT_Action, form.EditGISMT_OUT_DOCUMENT_TYPE})
            shown += b->currentText();
        EXPECT_EQ(c.shown, shown) << c.column;
        // Cleared again, or this code would appear in the joined text of the next case.
        exec(QStringLiteral("update DOC_REASONS set %1 = null where ID = 1").arg(QString::fromLatin1(c.column)));
    }
}

// The user's choice is saved as the chosen item's own code, also where names repeat.
TEST_F(DocReasonsTest, TheChosenItemsCodeIsSaved)
{
    // Starts from an unknown number and from the last of the three equal names, so the first
    // choices have to replace both kinds.
    exec(QStringLiteral("update DOC_REASONS set MDLP_WITHDRAWAL_TYPE = 25, GISMT_OUT_ACTION = 'LOSS' where ID = 1"));
    struct Case
    {
        const char* column;
        QString item;  // the item's text
        // Counted from 0 in item order.
        int occurrence; // which of the items of that text
        QVariant saved;
    };
    // The cases share one row and build on each other: each trip starts from the code saved by the
    // one before. Two neighbouring cases with the same text but different codes show that the
    // item's own code is saved and not the first one with that name.
    const QList<Case> cases = {
        {"GISMT_OUT_ACTION", "Утрата", 0, "DAMAGE_LOSS"},
        {"GISMT_OUT_ACTION", "Утрата", 1, "KM_LOST"},
        {"GISMT_OUT_ACTION", "Утрата", 2, "LOSS"},
        {"GISMT_OUT_ACTION", "Истечение срока годности", 1, "EXPIRY"},
        {"GISMT_OUT_ACTION", "Уничтожение", 1, "KM_DESTROYED"},
        {"GISMT_OUT_ACTION", "", 0, VarNull()},
        {"MDLP_WITHDRAWAL_TYPE", "6: Выборочный контроль", 0, 6},
        {"MDLP_WITHDRAWAL_TYPE", "", 0, VarNull()},
        {"MDLP_WITHDRAWAL_REASON", "4: Выведен из оборота в результате выдачи для оказания мед. помощи", 0, 4},
    };
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.column);
        RoundTrip([&](TEditDocReasonsForm& form) {
            // Columns other than the two named here fall through to the withdrawal reason box.
            QComboBox* box = column == QStringLiteral("GISMT_OUT_ACTION")        ? form.EditGISMT_OUT_Action
                             : column == QStringLiteral("MDLP_WITHDRAWAL_TYPE") ? form.EditMDLPWithdrawalType
                                                                                : form.EditMDLPWithdrawalReason;
            // seen grows only when the text matches, thanks to the short circuit. For occurrence 1
            // of "Утрата" the first match compares 0 with 1 and moves on, the second compares 1
            // with 1 and selects KM_LOST. If nothing matched, the earlier code would stay and the
            // check below would fail.
            int seen = 0;
            for (int i = 0; i < box->count(); ++i)
                if (box->itemText(i) == c.item && seen++ == c.occurrence)
                    box->setCurrentIndex(i);
        });
        const QVariant saved = value(QStringLiteral("select %1 from DOC_REASONS where ID = 1").arg(column));
        EXPECT_EQ(c.saved.toString(), saved.toString()) << c.column << ' ' << c.item.toStdString();
        // The empty item must save Null, not an empty text.
        EXPECT_EQ(VarIsNull(c.saved), VarIsNull(saved)) << c.column;
    }
}

TEST_F(DocReasonsTest, TextsFlagsAndColoursThroughTheForm)
{
    exec(QStringLiteral("update DOC_REASONS set CODE = 'R1', INVOICE_TYPE = 3, IS_IN = 1, IS_OUT = 1, IS_PAY = 1, "
                        "IS_AUTO_MONEY = 1, IS_MONEY_CLIENT = 1, IS_MONEY_SUPPLIER = 0, IS_INVOICE_CL_N_AG = 1, "
                        "IS_CASH_REASON = 1, MDLP_RR = 1, MDLP_OUT_DISABLED = 1, MDLP_OUT_MIX_DISABLED = 1, "
                        "MDLP_WITHDRAWAL_WO_KKT = 1, IN_INVOICES_COLOR = 255, IN_INVOICES_COLOR_FONT = null, "
                        "GISMT_OUT_WITHDRAWAL_TYPE = 'Акт', ISDISABLED = 1, IS_DOUBLE_CARD = 1, "
                        "EGAIS_WRITEOFF_TYPE = 'Потери' where ID = 1"));
    // A missing colour reads as -1 through coalesce, which keeps it apart from black, whose value
    // is 0.
    const QString row = QStringLiteral(
        "select CODE, INVOICE_TYPE, IS_IN, IS_OUT, IS_PAY, IS_AUTO_MONEY, IS_MONEY_CLIENT, IS_MONEY_SUPPLIER, "
        "IS_INVOICE_CL_N_AG, IS_CASH_REASON, MDLP_RR, MDLP_OUT_DISABLED, MDLP_OUT_MIX_DISABLED, MDLP_WITHDRAWAL_WO_KKT, "
        "coalesce(IN_INVOICES_COLOR, -1), coalesce(IN_INVOICES_COLOR_FONT, -1), GISMT_OUT_WITHDRAWAL_TYPE, ISDISABLED, "
        "IS_DOUBLE_CARD, EGAIS_WRITEOFF_TYPE from DOC_REASONS where ID = 1");
    // Puts the row on one line. Null is spelled out, so it differs from an empty text in the
    // comparison.
    auto read = [&] {
        QStringList out;
        for (const QVariant& v : FIBQueryValues(row, {}, &db()))
            out << (VarIsNull(v) ? QStringLiteral("null") : v.toString());
        return out.join(u',');
    };
    // Checked against a literal first, so a later mismatch points at the form and not at the seed.
    const QString stored = read();
    EXPECT_EQ(QStringLiteral("R1,3,1,1,1,1,1,0,1,1,1,1,1,1,255,-1,Акт,1,1,Потери"), stored);
    // Nothing is edited here; the form shows the opposite of ISDISABLED, so a stored 1 leaves the
    // box unchecked.
    RoundTrip([](TEditDocReasonsForm& form) {
        EXPECT_FALSE(form.EditIsEnabled->isChecked());
        EXPECT_EQ(QStringLiteral("1"), form.EditID->text());
    });
    EXPECT_EQ(stored, read());

    struct Case
    {
        std::function<void(TEditDocReasonsForm&)> edit;
        QString row;
    };
    // The edits add up: the second case starts from the row the first one saved, which is why its
    // CODE is still null.
    const QList<Case> cases = {
        {[](TEditDocReasonsForm& f) {
             // An emptied code is stored as Null, and blanks around a text are cut off.
             f.EditCODE->setText(QString());
             f.EditGISMT_OUT_WITHDRAWAL_TYPE->setText(QStringLiteral("  Акт списания  "));
         },
         "null,3,1,1,1,1,1,0,1,1,1,1,1,1,255,-1,Акт списания,1,1,Потери"},
        {[](TEditDocReasonsForm& f) {
             // Blanks alone count as empty, so this too becomes Null.
             f.EditGISMT_OUT_WITHDRAWAL_TYPE->setText(QStringLiteral("   "));
             f.EditIsEnabled->setChecked(true);
             f.EditInvoiceType->setCurrentIndex(1);
             f.EditIsIn->setChecked(false);
             f.EditIsMoneySupplier->setChecked(true);
             // No colour is stored as Null and read as -1, while 0x00FF00 is read as 65280.
             f.EditInInvoicesColor->SelectNone();
             f.EditInInvoicesColorFont->SetSelected(0x00FF00);
         },
         "null,1,0,1,1,1,1,1,1,1,1,1,1,1,-1,65280,null,0,1,Потери"},
    };
    for (const Case& c : cases) {
        RoundTrip(c.edit);
        EXPECT_EQ(c.row, read());
    }
}

TEST_F(DocReasonsTest, TheEditorShowsAStoredReason)
{
    exec(QStringLiteral("update DOC_REASONS set CODE = 'SPIS', INVOICE_TYPE = 0, IS_OUT = 1, IS_MONEY_SUPPLIER = 0, "
                        "IN_INVOICES_COLOR = 13421823, IN_INVOICES_COLOR_FONT = 128, MDLP_RR = 1, "
                        "MDLP_WITHDRAWAL_TYPE = 13, MDLP_WITHDRAWAL_REASON = 1, MDLP_DESTRUCTION_TYPE = 1, "
                        "MDLP_DESTRUCTION_REASON = 4, GISMT_OUT_ACTION = 'KM_LOST', GISMT_OUT_DOCUMENT_TYPE = 'DESTRUCTION_ACT', "
                        "GISMT_OUT_WITHDRAWAL_TYPE = 'Акт списания' where ID = 1"));
    e->SetID(QStringLiteral("1"));
    TEditDocReasonsForm form;
    e->OnGetValues(&form, false);
    QStringList pages;
    for (int i = 0; i < form.PageControl->count(); ++i)
        pages << form.PageControl->tabText(i);
    // The picture loop below and the form's users rely on these three pages in this order.
    EXPECT_EQ((QStringList{"Основные", "МДЛП", "ГИС МТ"}), pages);
    EXPECT_EQ(255, form.EditName->maxLength());
    EXPECT_EQ(50, form.EditCODE->maxLength());
    EXPECT_EQ(QStringLiteral("Утрата"), form.EditGISMT_OUT_Action->currentText());
    EXPECT_EQ(QStringLiteral("13: Списание без передачи на уничтожение"), form.EditMDLPWithdrawalType->currentText());

    form.show();
    // Names the picture file. When it is unset the loop does not run; with "x.png" the pages go to
    // x-1.png, x-2.png and x-3.png. A name without ".png" gets no number, and each page would
    // overwrite the one before.
    const QByteArray path = qgetenv("OST_DOCREASONS_SHOT");
    for (int i = 0; i < form.PageControl->count() && !path.isEmpty(); ++i) {
        form.PageControl->setCurrentIndex(i);
        EXPECT_TRUE(form.grab().toImage().save(
            QString::fromLocal8Bit(path).replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(i + 1))));
    }
}

TEST_F(DocReasonsTest, TheListShowsNamesMarksAndSwatches)
{
    // Mixes known codes with two unknown ones, 25 and NEW_DOC, to see how the list treats both.
    exec(QStringLiteral("update DOC_REASONS set CODE = 'SPIS', IS_IN = 1, IS_OUT = 0, MDLP_RR = 1, MDLP_WITHDRAWAL_TYPE = 13, "
                        "MDLP_WITHDRAWAL_REASON = 25, GISMT_OUT_ACTION = 'KM_LOST', GISMT_OUT_DOCUMENT_TYPE = 'NEW_DOC', "
                        "IN_INVOICES_COLOR = 255 where ID = 1"));
    exec(QStringLiteral("insert into DOC_REASONS (ID, NAME, IS_OUT, IN_INVOICES_COLOR) values (2, 'Продажа', 1, 65280)"));
    auto* form = CreateRefForm<TR7DocReasonsRefForm>();
    // Owns the form, so it is freed even when an ASSERT leaves the test early.
    std::unique_ptr<TR7DocReasonsRefForm> owned(form);
    EXPECT_EQ(QStringLiteral("Справочник оснований приходных и расходных документов"), form->windowTitle());
    // Stopped so that a timeout during processEvents below cannot act on the form while rows and
    // pixels are read.
    form->SearchTimer->stop();
    form->resize(900, 300);
    form->show();
    form->Open();
    TDataSet* t = form->Table();
    ASSERT_EQ(2, t->RecordCount());
    // The order of the rows is not assumed, so the cursor is put on reason 1 by its ID.
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), 1, {}));
    struct Case
    {
        const char* field;
        QString text;
    };
    // An unknown number keeps its "25: ?" text, while an unknown document type is shown as empty.
    // Flags read as "V" when set and as a single blank when not.
    const QList<Case> cases = {
        {"MDLP_WITHDRAWAL_TYPE", "13: Списание без передачи на уничтожение"},
        {"MDLP_WITHDRAWAL_REASON", "25: ?"},
        {"MDLP_DESTRUCTION_TYPE", ""},
        {"GISMT_OUT_ACTION", "Утрата"},
        {"GISMT_OUT_DOCUMENT_TYPE", ""},
        {"IS_IN", "V"},
        {"IS_OUT", " "},
        {"MDLP_RR", "V"},
        {"MDLP_OUT_DISABLED", " "},
        {"CODE", "SPIS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, t->FieldByName(QString::fromLatin1(c.field))->DisplayText()) << c.field;
    EXPECT_EQ(QStringLiteral("Симв. код"), t->FieldByName(QStringLiteral("CODE"))->DisplayLabel());
    EXPECT_EQ(QStringLiteral("Код"), t->FieldByName(QStringLiteral("ID"))->DisplayLabel());

    // The colour columns are swatches: a black frame around the reason's colour; no colour, the
    // grid's colour.
    QApplication::processEvents();
    TkmDBGrid* grid = form->Grid;
    // Looked up by field name on each call, because moving a column shifts the positions of the
    // others.
    auto index = [grid](const char* field) {
        return grid->Columns().IndexOf(grid->Columns().FindColumnByFieldName(QString::fromLatin1(field)));
    };
    ASSERT_GE(index("IN_INVOICES_COLOR"), 0);
    // Both in sight, first.
    grid->Columns().Move(index("IN_INVOICES_COLOR"), 0);
    grid->Columns().Move(index("IN_INVOICES_COLOR_FONT"), 1);
    // Lets the grid repaint with the new column order before its picture is taken.
    QApplication::processEvents();
    const int colour = index("IN_INVOICES_COLOR"), font = index("IN_INVOICES_COLOR_FONT");
    // One picture serves both rows. visualRect answers in viewport coordinates, so the viewport is
    // grabbed and not the whole form with its headers.
    const QImage image = grid->viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, colour));
        // Record numbers start at 1, grid rows at 0.
        t->SetRecNo(row + 1);
        // Chosen by ID and not by row number, as the order is open. The low byte is red: 255 shows
        // as red, 65280 (0x00FF00) as green.
        const QColor expected = t->FieldByName(QStringLiteral("ID"))->AsString() == QStringLiteral("1") ? QColor(Qt::red)
                                                                                                      : QColor(Qt::green);
        EXPECT_EQ(expected, image.pixelColor(cell.center())) << row;
        // Two pixels in from the left edge at half height lies on the frame, not on the colour
        // inside it.
        EXPECT_EQ(QColor(Qt::black), image.pixelColor(cell.left() + 2, cell.center().y())) << row;
        // Neither row has a font colour, so this column shows the fallback in both.
        const QRect none = grid->visualRect(grid->model()->index(row, font));
        EXPECT_EQ(TColorToQColor(grid->Color()), image.pixelColor(none.center())) << row;
    }
    const QByteArray path = qgetenv("OST_DOCREASONS_SHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(form->grab().toImage().save(
            QString::fromLocal8Bit(path).replace(QStringLiteral(".png"), QStringLiteral("-list.png"))));
    }
}

TEST_F(DocReasonsTest, TheListOffersTheFiltersOfReasons)
{
    // Reason 1 is incoming and of the returns type, 2 is an outgoing cash reason, and 3 is
    // outgoing but disabled. Reason 3 shows whether the default filter keeps working under the
    // others.
    exec(QStringLiteral("update DOC_REASONS set IS_IN = 1, INVOICE_TYPE = 2 where ID = 1"));
    exec(QStringLiteral("insert into DOC_REASONS (ID, NAME, IS_OUT, IS_CASH_REASON) values (2, 'Продажа', 1, 1)"));
    exec(QStringLiteral("insert into DOC_REASONS (ID, NAME, IS_OUT, ISDISABLED) values (3, 'Старая продажа', 1, 1)"));
    std::unique_ptr<TR7DocReasonsRefForm> form(CreateRefForm<TR7DocReasonsRefForm>());
    form->SearchTimer->stop();
    form->Open();
    auto item = [&](const char* name) { return form->FilterPopup->findChild<QAction*>(QString::fromLatin1(name)); };
    // Walks the table and sorts the IDs as texts, so the result does not depend on the list's
    // order. No rows give an empty string.
    auto ids = [&] {
        QStringList out;
        TDataSet* t = form->Table();
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(QStringLiteral("ID"))->AsString();
        out.sort();
        return out.join(u',');
    };
    // Only the active reasons by default.
    EXPECT_EQ(QStringLiteral("1,2"), ids());
    struct Case
    {
        const char* filter;
        QString ids;
    };
    // The outgoing filter gives "2" and not "2,3", because the filter for active reasons stays on.
    // Empty expectations mean that no seeded reason passes.
    const QList<Case> cases = {
        {"FilterIsInDocReason", "1"}, {"FilterIsOutDocReason", "2"}, {"FilterIsPayDocReason", ""},
        {"FilterIsCashReason", "2"},  {"FilterIsTransfer", ""},      {"FilterIsReturn", "1"},
    };
    for (const Case& c : cases) {
        QAction* a = item(c.filter);
        // Ends the test here if the action is missing, since the lines below use the pointer.
        ASSERT_NE(nullptr, a) << c.filter;
        EXPECT_TRUE(a->isVisible()) << c.filter;
        a->setChecked(true);
        // The checked action takes effect when the table is opened again.
        form->Open();
        EXPECT_EQ(c.ids, ids()) << c.filter;
        // Unchecked before the next case, so the filters are tried one at a time and do not narrow
        // each other.
        a->setChecked(false);
    }
}
