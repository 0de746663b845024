/*
 * Checks the editing of an ini section as a grid: its lines become dataset rows, the rows are
 * edited, and the result is written back. A line has the form name=script // hotkey // barcode //
 * hint. Notices and the file dialog go through replaceable hooks, so the tests can record what
 * would be shown and supply the answers; a replaced hook has to be put back afterwards.
 */
#include "gui/kmIniUnitDBParams.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/NoticeHook.h"
#include "testkit/Printers.h"

#include <QTableView>
#include <gtest/gtest.h>

namespace {

// The walk moves the dataset's own cursor, so a caller that needs a certain row has to locate it
// afterwards.
QStringList rows(TDataSet* ds)
{
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName("name")->AsString() + u'|' + ds->FieldByName("value")->AsString() + u'|'
                + ds->FieldByName("hotkey")->AsString() + u'|' + ds->FieldByName("BARCODE")->AsString() + u'|'
                + ds->FieldByName("HINT")->AsString();
    return out;
}

struct NoticeCatcher
{
    QStringList shown;
    // The hook keeps a pointer to this object, so the object must not be copied or moved. shown is
    // declared first and therefore exists before the hook is installed.
    NoticeFunc old = SetNoticeFunc([this](const QString& m, const QString& h, int, int) { shown << h + u':' + m; });
    ~NoticeCatcher() { SetNoticeFunc(old); }
};

} // namespace

TEST(ParamsGrid, SectionRowsReadEditedAndWrittenBack)
{
    TMemIniFile ini{QString()};
    ini.SetStrings(TStringList{QStringLiteral("[weightscripts]"),
                               QStringLiteral("Весы=scales.pas // F5 // 2000001 // взвесить товар"),
                               QStringLiteral("Короткий=short.pas"), QStringLiteral("Старый=old.pas // F6"),
                               QStringLiteral("[other]"), QStringLiteral("x=1")});
    QTableView view;
    // The section is found regardless of case. The view becomes the dataset's parent, so the
    // dataset isn't deleted here. Lines with fewer parts leave the remaining fields empty.
    TClientDataSet* ds = ReadParamsGrid(ini, QStringLiteral("WeightScripts"), &view);
    ASSERT_EQ(ds->parent(), &view);
    ASSERT_NE(view.model(), nullptr);
    EXPECT_EQ(view.model()->rowCount(), 3);
    EXPECT_EQ(rows(ds), QStringList({"Весы|scales.pas|F5|2000001|взвесить товар", "Короткий|short.pas|||",
                                     "Старый|old.pas|F6||"}));

    NoticeCatcher notices;
    ds->Append();
    ds->FieldByName("value")->SetAsString(QStringLiteral("  "));
    EXPECT_THROW(ds->Post(), EAbort); // a row without a script is refused and stays in editing
    EXPECT_EQ(notices.shown, QStringList({" :Не указан скрипт"}));
    // The refused row is still being edited, so correcting the value and posting again is enough.
    // Its name was left empty, and it is written as "Без имени".
    ds->FieldByName("value")->SetAsString(QStringLiteral("new.pas"));
    ds->Post();
    ASSERT_TRUE(ds->Locate("name", "Старый"));
    ds->Delete();
    ASSERT_TRUE(ds->Locate("name", "Короткий"));
    ds->Edit();
    // The name changes in case alone. The line written below keeps its old spelling "Короткий",
    // while its value is rewritten with the three separators.
    ds->FieldByName("name")->SetAsString(QStringLiteral("КОРОТКИЙ"));
    ds->Post();

    // Writing back has to remove keys too: "Старый", deleted in the grid, must not remain in the
    // section.
    WriteParamsGrid(ini, QStringLiteral("weightscripts"), ds);
    TStringList values;
    ini.ReadSectionValues(QStringLiteral("weightscripts"), values);
    EXPECT_EQ(values.toStringList(),
              QStringList({"Весы=scales.pas // F5 // 2000001 // взвесить товар", "Короткий=short.pas //  //  // ",
                           "Без имени=new.pas //  //  // "}));
    EXPECT_EQ(ini.ReadString("other", "x", ""), QStringLiteral("1"));
}

TEST(ParamsGrid, EllipsisPutsTheChosenFileIntoTheValue)
{
    TMemIniFile ini{QString()};
    QStringList asked;
    QString answer = QStringLiteral("/scripts/first.pas");
    // answer is captured by reference, so later assignments change what the next dialog returns.
    auto old = TMyParamsDatasetHelper::SetFileDialogFunc([&](QWidget*, const QString& title, const QString& start) {
        asked << title + u'|' + start;
        return answer;
    });
    QObject owner;
    TClientDataSet* ds = ReadParamsGrid(ini, QStringLiteral("empty"), &owner);
    TMyParamsDatasetHelper::EditButtonClick(ds, QStringLiteral("hotkey"));
    EXPECT_TRUE(asked.isEmpty()); // only the value column has the ellipsis
    TMyParamsDatasetHelper::EditButtonClick(ds, QStringLiteral("Value"));
    // The section has no lines, so the dataset started empty; choosing a file added a row and gave
    // it a default name.
    EXPECT_EQ(rows(ds), QStringList({"Без имени|/scripts/first.pas|||"}));
    answer = QStringLiteral("/scripts/second.pas");
    TMyParamsDatasetHelper::EditButtonClick(ds, QStringLiteral("VALUE"));
    answer.clear(); // cancelled: nothing changes
    TMyParamsDatasetHelper::EditButtonClick(ds, QStringLiteral("VALUE"));
    EXPECT_EQ(rows(ds), QStringList({"Без имени|/scripts/second.pas|||"}));
    // The dialog starts from the current value. The third entry shows that it was opened for the
    // cancelled call as well.
    EXPECT_EQ(asked, QStringList({"Выберите файл:|", "Выберите файл:|/scripts/first.pas",
                                  "Выберите файл:|/scripts/second.pas"}));
    TMyParamsDatasetHelper::SetFileDialogFunc(old);
}
