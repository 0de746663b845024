// The fixture of the tests that walk a pharmacy's days as a new user does: a new database made by
// the program's own creation routine, the main window, and the steps every day needs (books filled
// through their edit dialogs, windows opened from the main menu, cells typed as a user types them,
// documents printed to PDF and read back). Only the user's answers to modal dialogs are given by
// the test; a dialog no step expects is named in the failure and cancelled. With OST_SHOTS_DIR set,
// a picture of each step goes there.
#ifndef APP_TESTS_PHARMACYWALK_H
#define APP_TESTS_PHARMACYWALK_H

#include "app/ProgramWiring.h"
#include "app/tests/ProgramSession.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7EditGoodsUnit.h"
#include "refbooks/r7EditOrgsUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/FirstStartUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PdfExport.h"
#include "testkit/PumpUntil.h"
#include "testkit/TypeKeys.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// A dialog answered as the user does, when it is of class T; any other dialog is named in the
// failure and cancelled.
template <class T>
std::function<int(QDialog*)> As(std::function<int(T*)> Answer)
{
    return [Answer](QDialog* d) {
        if (auto* t = qobject_cast<T*>(d))
            return Answer(t);
        ADD_FAILURE() << "unexpected dialog " << d->metaObject()->className() << " «" << d->windowTitle().toStdString()
                      << "»";
        return int(QDialog::Rejected);
    };
}

inline QString joined(const QStringList& List) { return List.join(u'\n'); }
// Lists compared as text, so that a failure shows them readably.
inline std::string listText(const QStringList& List) { return List.join(QStringLiteral(" / ")).toStdString(); }

// What an organisation is in the book.
struct TOrgRoles
{
    bool Storage = false;
    bool Supplier = false;
    bool Buyer = false;
};

class TPharmacyWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_session = std::make_unique<TProgramSession>(m_dir.path());
        CloseHints();
    }
    void TearDown() override
    {
        closeChildren();
        mainWindow.reset();
        PumpEvents();
        m_session->End();
    }

    QString path(const QString& Name) const { return m_dir.filePath(Name); }

    // The program's first start: the database and its first administrator, then the log-in and the
    // main window.
    void createDatabaseAndLogIn(const QString& Password)
    {
        database = path(QStringLiteral("data/ostprice.fdb"));
        CreateFirstDatabase(database, QStringLiteral("Админ"), Password);
        ASSERT_TRUE(QFileInfo::exists(database));
        dm = m_session->LogIn(database);
        mainWindow = std::make_unique<TMainOstPriceForm>();
        mainWindow->resize(1600, 1000);
        mainWindow->show();
        QApplication::setActiveWindow(mainWindow.get());
        PumpEvents();
    }

    QVariant value(const QString& Sql, const QVariantList& Values = {}) { return FIBQueryValue(Sql, Values, dm->FibDB()); }
    QList<QVariantList> rows(const QString& Sql) { return SelectRows(*dm->FibDB(), Sql); }

    // Every window but the main one goes, without questions.
    void closeChildren()
    {
        if (!mainWindow)
            return;
        for (TForm* f : AllForms())
            if (f != mainWindow.get() && f->Owner() == nullptr)
                delete f;
        PumpEvents();
    }

    // The window of the class that a main-menu command opens.
    template <class T>
    T* openFromMenu(const char* Action, const char* ClassName)
    {
        QAction* a = mainWindow->Action(QLatin1String(Action));
        EXPECT_TRUE(a && a->isEnabled()) << Action;
        if (!a)
            return nullptr;
        a->trigger();
        const QString target = QLatin1String(ClassName);
        EXPECT_TRUE(PumpUntil([&] { return FindFormByClassName(target, nullptr, true) != nullptr; })) << ClassName;
        return qobject_cast<T*>(FindFormByClassName(target, nullptr, true));
    }

    // A picture of the window for the road's record.
    static void shot(QWidget* Window, const char* Name)
    {
        if (!Window)
            return;
        PumpEvents();
        saveShot(Window, Name);
    }

    // The text a grid shows in the cell of Field in its dataset's current row.
    static QString shown(TkmDBGrid* Grid, const QString& Field)
    {
        for (int i = 0; i < Grid->Columns().Count(); ++i)
            if (Grid->Columns().Items(i)->FieldName().compare(Field, Qt::CaseInsensitive) == 0)
                return Grid->model()->index(Grid->DataSet()->CurrentRow(), i).data(Qt::DisplayRole).toString();
        ADD_FAILURE() << "no column " << Field.toStdString();
        return QString();
    }
    // Every row of the grid as the text of its cells, " | " between them.
    static QStringList rowTexts(TkmDBGrid* Grid)
    {
        QStringList out;
        QAbstractItemModel* m = Grid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data(Qt::DisplayRole).toString();
            out << cells.join(QStringLiteral(" | "));
        }
        return out;
    }
    static bool selectColumn(TkmDBGrid* Grid, const QString& Field)
    {
        for (int i = 0; i < Grid->Columns().Count(); ++i)
            if (Grid->Columns().Items(i)->FieldName().compare(Field, Qt::CaseInsensitive) == 0) {
                Grid->SetSelectedIndex(i);
                return true;
            }
        ADD_FAILURE() << "no column " << Field.toStdString();
        return false;
    }

    // Typed into the current row's cell of Field: the first key opens the cell's editor (a dialog
    // or the grid's own editor), the rest follow, Enter closes it.
    void typeCell(TkmDBGrid* Grid, const QString& Field, const QString& Text)
    {
        SCOPED_TRACE(Field.toStdString() + " " + Text.toStdString());
        if (!selectColumn(Grid, Field))
            return;
        TTyped seen;
        TModalAnswers answers({TypeIntoDialog(Text.mid(1), {Qt::Key_Return}, &seen)});
        QTest::keyClicks(Grid, Text.left(1));
        if (answers.Asked == 1) {
            EXPECT_EQ(seen.Before, Text);
            return;
        }
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : Grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_TRUE(editor) << "no editor opened";
        QTest::keyClicks(editor, Text.mid(1));
        EXPECT_EQ(editor->text(), Text);
        QTest::keyClick(editor, Qt::Key_Return);
        PumpEvents();
    }

    // An organisation added through the book's edit dialog.
    qint64 addOrg(const QString& Name, const QString& Inn, const TOrgRoles& Roles)
    {
        QObject owner;
        auto* orgs = CreateRefElement<tr7RefElementOrgs>(&owner);
        orgs->SetID(QString());
        orgs->ClearValues();
        TModalAnswers answers({As<TEditOrgsForm>([&](TEditOrgsForm* f) {
            f->EditName->setText(Name);
            f->EditINN->setText(Inn);
            f->CheckIsStorage->setChecked(Roles.Storage);
            f->CheckIsInOrgs->setChecked(Roles.Supplier);
            f->CheckIsOutOrgs->setChecked(Roles.Buyer);
            f->EditAddress->setText(QStringLiteral("г. Москва, ул. Садовая, 1"));
            return int(QDialog::Accepted);
        })});
        EXPECT_TRUE(orgs->InsertDialog()) << joined(notices()).toStdString();
        EXPECT_EQ(1, answers.Asked);
        return orgs->IDInt();
    }
    // A goods item added through the book's edit dialog, at the VAT rate Vat.
    qint64 addGoods(const QString& Name, const QString& Code, const QString& Barcode, const QString& Units,
                    const QString& Vat = QStringLiteral("10"))
    {
        QObject owner;
        auto* goods = CreateRefElement<Tr7RefElementGoods>(&owner);
        goods->SetID(QString());
        goods->ClearValues();
        TModalAnswers answers({As<TEditGoodsForm>([&](TEditGoodsForm* f) {
            f->EditName->setText(Name);
            f->EditCODE->setText(Code);
            f->EditBarcode->setText(Barcode);
            f->EditED->setCurrentText(Units);
            const int vat = f->EditNDS->findText(Vat);
            EXPECT_GE(vat, 0) << "the VAT rates offered: " << f->EditNDS->count();
            f->EditNDS->setCurrentIndex(vat);
            return int(QDialog::Accepted);
        })});
        EXPECT_TRUE(goods->InsertDialog()) << joined(notices()).toStdString();
        EXPECT_EQ(1, answers.Asked);
        return goods->IDInt();
    }

    // A print command answered as the user exports: the variant "По умолчанию" to a PDF; its text.
    QString printToPdf(QAction* Command, const QString& Name)
    {
        const QString pdf = path(Name + QStringLiteral(".pdf"));
        TModalAnswers answers({ChooseVariantAndExport(QStringLiteral("По умолчанию")), SaveAs(pdf)});
        Command->trigger();
        EXPECT_EQ(2, answers.Asked) << Name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(pdf)) << Name.toStdString() << " " << joined(notices()).toStdString();
        return PdfText(pdf);
    }

    TDM* dm = nullptr;
    std::unique_ptr<TMainOstPriceForm> mainWindow;
    QString database;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TProgramSession> m_session;
    // What the program registers at its start.
    const TProgramWiring m_wiring;
    // A dialog no step expects is named in the failure and cancelled.
    const TScopedSetting<TModalAnswerer> m_unexpected{SetModalAnswerer, [](QDialog* d) {
        ADD_FAILURE() << "unexpected dialog " << d->metaObject()->className() << " «" << d->windowTitle().toStdString() << "»";
        return int(QDialog::Rejected);
    }};
};

#endif // APP_TESTS_PHARMACYWALK_H
