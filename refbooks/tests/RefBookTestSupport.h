// Books of the list-window and dialog tests: a large book (REF_LIST_BOOK, 100,000 rows) and a
// small editable one (REF_LIST_SMALL) with its edit form and chooser, over the data module.
#ifndef REFBOOKS_TESTS_REFBOOKTESTSUPPORT_H
#define REFBOOKS_TESTS_REFBOOKTESTSUPPORT_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

// The book element of the 100,000-row table. A QMetaObject can construct only through constructors
// marked Q_INVOKABLE, and the form below hands this class out as a meta-object, so dropping the
// mark would leave nothing to call.
class TListBookElement : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TListBookElement(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("REF_LIST_BOOK"); }
    QString SQLText() override { return QStringLiteral("select a.* from REF_LIST_BOOK a"); }
};

class TListBookForm : public Tr7RefForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TListBookForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    // The fill looks at its window this often (ms).
    void SetFillCheckInterval(int Ms) { FFillCheckInterval = Ms; }

protected:
    TkmRefElementClass GetElementClass() override { return &TListBookElement::staticMetaObject; }
};

// The edit form of the small book: the code, the name and a note.
class TSmallEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSmallEditForm(QWidget* Owner = nullptr) : QDialog(Owner)
    {
        auto* layout = new QVBoxLayout(this);
        // The loop goes over the addresses of the three member pointers, so each member receives
        // its own editor, and the order of the list is the order on the form. The nullptr
        // initialisers run before the constructor body and do not undo this.
        for (QLineEdit** e : {&EditID, &EditName, &EditNote}) {
            *e = new QLineEdit(this);
            layout->addWidget(*e);
        }
    }
    QLineEdit* EditID = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditNote = nullptr;
};

class TSmallBookElement : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSmallBookElement(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("REF_LIST_SMALL"); }
    QString SQLText() override { return QStringLiteral("select s.* from REF_LIST_SMALL s"); }
    TRefEditFormClass GetEditFormClass() override { return RefEditFormClass<TSmallEditForm>(); }
    // Only declared here: the body names TSmallBookForm, which in turn names this class, so it is
    // defined once both are complete.
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool) override
    {
        // The cast is unchecked and holds because GetEditFormClass names TSmallEditForm. A
        // subclass that names another edit form must override OnGetValues and OnSetValues as well.
        auto* f = static_cast<TSmallEditForm*>(Form);
        f->EditID->setText(AsString(QStringLiteral("ID")));
        f->EditName->setText(AsString(QStringLiteral("NAME")));
        f->EditNote->setText(AsString(QStringLiteral("NOTE")));
    }
    void OnSetValues(QDialog* Form, bool IsInserting) override
    {
        auto* f = static_cast<TSmallEditForm*>(Form);
        // The ID in the form counts only when an existing row is edited. For a new row it is not
        // written from here, and the insert trigger numbers a row whose ID arrives null.
        if (!IsInserting)
            SetValue(QStringLiteral("ID"), f->EditID->text());
        SetValue(QStringLiteral("NAME"), f->EditName->text());
        SetValue(QStringLiteral("NOTE"), f->EditNote->text());
    }
};

// The small book with the default filter of "active" rows.
class TSmallActiveElement : public TSmallBookElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSmallActiveElement(QObject* Owner) : TSmallBookElement(Owner) {}
    // Without this override the inherited one would open TSmallBookForm, whose element adds no
    // default filters.
    TRefSelectFormClass GetSelectFormClass() override;

protected:
    void InitElement() override { AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot;FilterIsSupplier")); }
};

class TSmallBookForm : public Tr7RefForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSmallBookForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}

protected:
    TkmRefElementClass GetElementClass() override { return &TSmallBookElement::staticMetaObject; }
};

class TSmallActiveForm : public Tr7RefForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSmallActiveForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}

protected:
    TkmRefElementClass GetElementClass() override { return &TSmallActiveElement::staticMetaObject; }
};

// The rate of a detail row.
class TRateEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRateEditForm(QWidget* Owner = nullptr) : QDialog(Owner), EditRate(new QLineEdit(this)) {}
    QLineEdit* EditRate;
};

// The small book with rates as its detail rows.
class TSmallMasterElement : public TSmallBookElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSmallMasterElement(QObject* Owner) : TSmallBookElement(Owner) {}
    QString TableNameDetail() override { return QStringLiteral("REF_LIST_RATES"); }
    TRefEditFormClass GetEditFormClassDetail() override { return RefEditFormClass<TRateEditForm>(); }
    void OnSetValuesDetail(QDialog* Form, bool) override
    {
        SetValueDetail(QStringLiteral("RATE"), static_cast<TRateEditForm*>(Form)->EditRate->text().toDouble());
    }
};

class TSmallMasterForm : public Tr7RefForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSmallMasterForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}

protected:
    TkmRefElementClass GetElementClass() override { return &TSmallMasterElement::staticMetaObject; }
};

// These bodies stand after the forms because they need them as complete types, and are inline so
// that several test files can include the header.
inline TRefSelectFormClass TSmallBookElement::GetSelectFormClass() { return RefSelectFormClass<TSmallBookForm>(); }
inline TRefSelectFormClass TSmallActiveElement::GetSelectFormClass() { return RefSelectFormClass<TSmallActiveForm>(); }

// "header|message" of every notice on screen.
inline QStringList RefTestNotices()
{
    // One string per alert, in the order the stack holds them; with no alert the list is empty. A
    // test can therefore compare the whole list at once.
    QStringList texts;
    for (TDesktopAlert* a : HintStack()->Alerts())
        texts << a->HeaderText() + u'|' + a->MessageText();
    return texts;
}

// The shared database with both books and the data module connected to it.
class RefBookTest : public RefDMTest
{
protected:
    static constexpr int BookRows = 100000;

    static void SetUpTestSuite()
    {
        // This static method hides the one of the base class, so the base has to be called by
        // name, and first, since the statements below need its database. The tables are made once
        // per suite, while SetUp refills only the small ones: a change to REF_LIST_BOOK would stay
        // for the tests that follow.
        DatabaseTest::SetUpTestSuite();
        exec(QStringLiteral("create table REF_LIST_BOOK (ID bigint not null primary key, NAME varchar(60), ISDISABLED smallint)"));
        // One statement fills the book on the server instead of 100,000 separate inserts. mod(:i,
        // 2) disables the odd rows: 1 is disabled, 2 is not, which makes 50,000 of either kind.
        exec(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                            "insert into REF_LIST_BOOK (ID, NAME, ISDISABLED) values (:i, 'Запись ' || :i, mod(:i, 2)); "
                            "i = i + 1; end end")
                 .arg(BookRows));
        exec(QStringLiteral("create table REF_LIST_SMALL (ID bigint not null primary key, "
                            "NAME varchar(60), NOTE varchar(60), ISDISABLED smallint default 0, IS_IN_ORGS smallint default 1, "
                            "MDLP_CLIENT_SECRET varchar(40) default 'пароль')"));
        // Starts well above the IDs 1 to 9 that SetUp assigns, so generated IDs do not meet them.
        // The rates draw on the same sequence and nobody resets it, so the numbers keep rising
        // from test to test and a test should not expect a fixed one.
        exec(QStringLiteral("create sequence REF_LIST_SMALL_SEQ start with 100"));
        exec(QStringLiteral("create trigger REF_LIST_SMALL_BI for REF_LIST_SMALL before insert as "
                            "begin if (new.ID is null) then new.ID = next value for REF_LIST_SMALL_SEQ; end"));
        exec(QStringLiteral("create table REF_LIST_RATES (ID bigint not null primary key, ID_REF_LIST_SMALL bigint, "
                            "RATE double precision)"));
        exec(QStringLiteral("create trigger REF_LIST_RATES_BI for REF_LIST_RATES before insert as "
                            "begin if (new.ID is null) then new.ID = next value for REF_LIST_SMALL_SEQ; end"));
        exec(QStringLiteral("create table REF_LIST_SMALL_CODES (ID bigint not null primary key, ID_REF_LIST_SMALL bigint)"));
        // The foreign key has no delete rule, so the database refuses to delete a small-book row
        // while a row here refers to it.
        exec(QStringLiteral("create table REF_LIST_USE (ID bigint not null primary key, "
                            "ID_REF_LIST_SMALL bigint references REF_LIST_SMALL (ID))"));
        exec(QStringLiteral("create exception REF_LIST_KEEP 'Эту запись удалять нельзя'"));
        // Refuses by name, not by ID. A row whose NAME is null passes, because the comparison is
        // then not true; SetUp relies on this.
        exec(QStringLiteral("create trigger REF_LIST_SMALL_BD for REF_LIST_SMALL before delete as "
                            "begin if (old.NAME = 'Вечная') then exception REF_LIST_KEEP; end"));
        // Moves the references first and deletes the old row second; the other way round the
        // foreign key would refuse the delete. For example, with OLD_ID 5 and NEW_ID 1 the row of
        // REF_LIST_USE ends up pointing to 1 and row 5 is gone.
        exec(QStringLiteral("create procedure CHANGE_ID_REF_LIST_SMALL (OLD_ID bigint, NEW_ID bigint) as begin "
                            "update REF_LIST_USE set ID_REF_LIST_SMALL = :NEW_ID where ID_REF_LIST_SMALL = :OLD_ID; "
                            "delete from REF_LIST_SMALL where ID = :OLD_ID; end"));
    }

    void SetUp() override
    {
        // The referring rows go first, otherwise the foreign key would stop the delete from
        // REF_LIST_SMALL.
        exec(QStringLiteral("delete from REF_LIST_USE"));
        exec(QStringLiteral("delete from REF_LIST_RATES"));
        exec(QStringLiteral("delete from REF_LIST_SMALL_CODES"));
        // Takes away the name that the delete trigger guards, so that the next statement can empty
        // the table.
        exec(QStringLiteral("update REF_LIST_SMALL set NAME = null where NAME = 'Вечная'"));
        exec(QStringLiteral("delete from REF_LIST_SMALL"));
        // The columns are ID, NAME, ISDISABLED and IS_IN_ORGS. Row 6 is the only disabled one, row
        // 3 the only one with IS_IN_ORGS 0, and row 7 carries the name that cannot be deleted.
        const QList<QVariantList> rows = {
            {1, "Один", 0, 1},    {2, "Два", 0, 1},  {3, "Три", 0, 0},       {4, "Четыре", 0, 1},
            {5, "Пять", 0, 1},    {6, "Шесть", 1, 1}, {7, "Вечная", 0, 1},   {8, "Восемь", 0, 1},
            {9, "Двадцать", 0, 1},
        };
        for (const QVariantList& r : rows)
            exec(QStringLiteral("insert into REF_LIST_SMALL (ID, NAME, ISDISABLED, IS_IN_ORGS) values (?, ?, ?, ?)"), r);
        // Makes row 5 the one that is in use.
        exec(QStringLiteral("insert into REF_LIST_USE (ID, ID_REF_LIST_SMALL) values (1, 5)"));
        // Row 2 gets two rates, row 3 one and the others none. The ID is left out, so the trigger
        // numbers the rates.
        for (const QVariantList& r : QList<QVariantList>{{2, 1.5}, {2, 2.5}, {3, 3.5}})
            exec(QStringLiteral("insert into REF_LIST_RATES (ID_REF_LIST_SMALL, RATE) values (?, ?)"), r);
        ConnectDM();
        // Clears notices left from before, so that RefTestNotices does not report them in this
        // test.
        CloseHints();
    }
    // Runs before the fixture's members are destroyed, so the data module and the ini file are let
    // go while appFolder still exists.
    void TearDown() override
    {
        CloseHints();
        dm.reset();
        FreeAppIniFile();
    }

    // The windows keep their view settings beside a program of their own.
    QTemporaryDir appFolder;
    // Must stay below appFolder: members are built in the order of declaration and this one reads
    // its path. They are destroyed in reverse, so this goes before the folder does.
    TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
};

#endif // REFBOOKS_TESTS_REFBOOKTESTSUPPORT_H
