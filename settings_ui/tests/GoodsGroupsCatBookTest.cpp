// The book of goods-group categories: codes from the database or typed, the name's length, the
// list window the main window opens by its class name.
#include "gui/kmFormRegistry.h"
#include "platform/dataset/DataSet.h"
#include "settings_ui/SettingsUiRegistration.h"
#include "settings_ui/r7EditGoodsGroupsCatUnit.h"
#include "settings_ui/r7RefElementGoodsGroupCatUnit.h"
#include "settings_ui/r7RefGoodsGroupsCatUnit.h"
#include "settings_ui/tests/ParamsPageFixture.h"
#include "testkit/ModalAnswers.h"

#include <QLineEdit>

using GoodsGroupsCatBookTest = ParamsPageTest;

// Drives the book of categories through its dialogs and its list, and checks the results in the
// database. This first test inserts one record with an empty code and one with a typed code, then
// changes the second through the same element. The other test opens the list window from its
// registered class name and checks its columns and search. The dialogs are modal, so their answers
// are prepared in TModalAnswers before the call that opens them.
TEST_F(GoodsGroupsCatBookTest, AnEmptyCodeTakesTheGeneratorATypedCodeIsKept)
{
    exec(QStringLiteral("delete from goods_groups_cat"));
    // Read from the system tables in characters, not bytes, so the expected length follows the
    // column if its definition changes.
    const int nameLength =
        value(QStringLiteral("select f.rdb$character_length from rdb$relation_fields r join rdb$fields f on "
                             "f.rdb$field_name = r.rdb$field_source where r.rdb$relation_name = 'GOODS_GROUPS_CAT' and "
                             "r.rdb$field_name = 'NAME'"))
            .toInt();
    QObject owner;
    auto* element = CreateRefElement<Tr7RefElementGoodsGroupCat>(&owner);
    for (const auto& [name, code] : QList<std::pair<QString, QString>>{{QStringLiteral("Жаропонижающие"), QString()},
                                                                     {QStringLiteral("Витамины"), QStringLiteral("4242")}}) {
        // A step of 0 reads the generator without moving it, and adding 1 gives the value the next
        // insert will draw. It must be read before the dialog is run and again in each round.
        const qint64 next = value(QStringLiteral("select gen_id(GEN_GOODS_GROUPS_CAT_ID, 0) + 1 from rdb$database")).toLongLong();
        int maxLength = 0;
        // The handler runs while InsertDialog waits on its window: it notes the limit of the edit,
        // types the values and accepts.
        TModalAnswers answers({[&](QDialog* d) {
            auto* f = qobject_cast<TEditGoodsGroupsCatForm*>(d);
            maxLength = f->EditName->maxLength();
            f->EditName->setText(name);
            f->EditID->setText(code);
            saveShot(f, "TEditGoodsGroupsCatForm.png");
            return int(QDialog::Accepted);
        }});
        ASSERT_TRUE(element->InsertDialog()) << name.toStdString();
        // An empty code expects the predicted number passed through get_global_id; a typed code is
        // expected unchanged, here 4242.
        const qint64 expected = code.isEmpty()
                                    ? value(QStringLiteral("select get_global_id(?) from rdb$database"), {next}).toLongLong()
                                    : code.toLongLong();
        const QVariantList row = FIBQueryValues(QStringLiteral("select id, id_global from goods_groups_cat where name = ?"),
                                                {name}, &db());
        ASSERT_EQ(row.size(), 2) << name.toStdString();
        EXPECT_EQ(row[0].toLongLong(), expected) << name.toStdString();
        // The global id is derived from the code actually stored, for a typed code just as for a
        // generated one.
        EXPECT_EQ(row[1].toLongLong(),
                  value(QStringLiteral("select get_global_id(?) from rdb$database"), {expected}).toLongLong());
        // The element must stand on the new record, since the UpdateDialog after the loop relies
        // on it to open 4242.
        EXPECT_EQ(element->IDInt(), expected);
        // The name's edit takes what the column holds, not the form's 100.
        EXPECT_EQ(maxLength, nameLength);
    }
    // With a column of exactly 100 characters the comparison in the loop could not tell the
    // column's length from the form's own.
    EXPECT_GT(nameLength, 100);

    // A change shows the stored name and code.
    QString shownName, shownCode;
    TModalAnswers answers({[&](QDialog* d) {
        auto* f = qobject_cast<TEditGoodsGroupsCatForm*>(d);
        shownName = f->EditName->text();
        shownCode = f->EditID->text();
        f->EditName->setText(QStringLiteral("Витамины и минералы"));
        return int(QDialog::Accepted);
    }});
    ASSERT_TRUE(element->UpdateDialog());
    EXPECT_EQ(shownName, QStringLiteral("Витамины"));
    EXPECT_EQ(shownCode, QStringLiteral("4242"));
    // Looking the row up by 4242 shows that the change went into the existing record and left its
    // code alone.
    EXPECT_EQ(value(QStringLiteral("select name from goods_groups_cat where id = 4242")).toString(),
              QStringLiteral("Витамины и минералы"));
}

// Creates the window through the form registry, as a caller that knows only the name would, then
// checks what the open list shows.
TEST_F(GoodsGroupsCatBookTest, TheMainWindowOpensTheListByItsClassName)
{
    exec(QStringLiteral("delete from goods_groups_cat"));
    for (const auto& [id, name] : {std::pair{1, "Жаропонижающие"}, std::pair{2, "Витамины"}, std::pair{3, "Витамины детские"}})
        exec(QStringLiteral("insert into goods_groups_cat (id, name) values (?, ?)"), {id, QString::fromUtf8(name)});
    RegisterSettingsUi();
    // The class can be found only after the registration above has run.
    const TFormClass* registered = FindFormClass(QStringLiteral("tR7RefGoodsGroupsCatForm"));
    ASSERT_NE(registered, nullptr);
    std::unique_ptr<TForm> made(registered->Create(nullptr));
    auto* form = qobject_cast<tR7RefGoodsGroupsCatForm*>(made.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Справочник категорий групп товаров"));
    form->Open();
    ASSERT_EQ(form->Table()->RecordCount(), 3);
    QStringList columns;
    // Hidden fields are left out, so the comparison covers what a user sees, each as name and
    // title, for example "ID=Код".
    for (int i = 0; i < form->Table()->FieldCount(); ++i)
        if (TField* f = form->Table()->Fields(i); f->Visible())
            columns << f->FieldName().toUpper() + u'=' + f->DisplayLabel();
    EXPECT_EQ(columns, QStringList({QStringLiteral("ID=Код"), QStringLiteral("NAME=Наименование")}));
    // The search of the book.
    form->EditSubText->setText(QStringLiteral("витамин"));
    // The text takes effect when the list is opened again. The lower-case "витамин" finds
    // "Витамины" and "Витамины детские", so part of a name is enough and case does not matter: 2
    // rows of 3.
    form->Open();
    EXPECT_EQ(form->Table()->RecordCount(), 2);
    form->resize(640, 400);
    form->show();
    saveShot(form, "tR7RefGoodsGroupsCatForm.png");
}
