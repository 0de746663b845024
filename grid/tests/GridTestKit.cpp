/*
 * Implements the in-memory file store and the fixture that the grid tests build on. The store
 * keeps two maps under the same upper-cased name, one for the text and one for the name as
 * written, and both must change together. The fixture builds a dataset and a window with a grid,
 * and reads or writes the layout file in its temporary folder.
 */
#include "grid/tests/GridTestKit.h"

#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {
// The whole mask is escaped first, then each escaped star becomes ".*": "a*.ini" turns into
// "^A.*\.INI$". Upper case matches the keys of the store.
QRegularExpression MaskRegex(const QString& mask)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(mask.toUpper()).replace(QStringLiteral("\\*"), QStringLiteral(".*")) + QStringLiteral("$"));
}
} // namespace

void TMemoryFileStore::DBFileList(const QString& mask, TStringList& list)
{
    list.Clear();
    const QRegularExpression re = MaskRegex(mask);
    for (auto it = Names.cbegin(); it != Names.cend(); ++it)
        if (re.match(it.key()).hasMatch())
            list.Add(it.value());
}

DBFileInfoARR TMemoryFileStore::DbFileList(const QString& mask)
{
    DBFileInfoARR result;
    const QRegularExpression re = MaskRegex(mask);
    for (auto it = Names.cbegin(); it != Names.cend(); ++it)
        if (re.match(it.key()).hasMatch()) {
            TDBFileInfoREC info;
            info.Filename = it.value();
            result.append(info);
        }
    return result;
}

void TMemoryFileStore::DBFileRename(const QString& n, const QString& to)
{
    // The old entry is removed before the new one is inserted, so a rename that changes only the
    // case keeps the file. Renaming a missing name creates an empty file.
    const QString text = Files.take(n.toUpper());
    Names.remove(n.toUpper());
    Files.insert(to.toUpper(), text);
    Names.insert(to.toUpper(), to);
}

void TMemoryFileStore::DBFileToIni(const QString& n, TCustomIniFile& ini)
{
    TStringList s;
    s.SetText(Files.value(n.toUpper()));
    StringsToIni(ini, s);
}

void TMemoryFileStore::DBFileFromIni(const QString& n, TCustomIniFile& ini, const QDateTime&, TPackType pack)
{
    TStringList s;
    IniToStrings(ini, s);
    DBFileFromStrings(n, s, {}, pack);
}

void GridTest::SetUp()
{
    ASSERT_TRUE(Dir.isValid());
}

void GridTest::TearDown()
{
    // The grid saves its layout as the window goes, so this must happen while the temporary folder
    // and the scoped settings still exist.
    delete Form;
    Form = nullptr;
}

std::unique_ptr<TClientDataSet> GridTest::MakeDataSet(int Rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds->CreateDataSet();
    // Every third quantity is negative: row 3 is 3, "Товар 3", 4.5, -3.
    for (int i = 1; i <= Rows; ++i)
        ds->AppendRecord({i, QStringLiteral("Товар %1").arg(i), i * 1.5, i % 3 == 0 ? -i : i});
    ds->First();
    return ds;
}

TkmDBGrid* GridTest::MakeGrid(TDataSet* DataSet, bool Load)
{
    if (!Form)
        Form = new TGridTestForm;
    Form->resize(700, 400);
    auto* grid = new TkmDBGrid(Form);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->resize(700, 400);
    grid->SetDataSet(DataSet);
    // Without Load, the test can prepare the grid further and call Loaded() itself.
    if (Load)
        grid->Loaded();
    return grid;
}

void GridTest::CloseForm()
{
    delete Form;
    Form = nullptr;
}

QString GridTest::ReadLayout() const
{
    TStringList list;
    list.LoadFromFile(LayoutFile());
    return list.Text();
}

void GridTest::WriteLayout(const QString& Text, const QString& FileName)
{
    // A new temporary folder has no grids folder yet.
    QDir().mkpath(GridsFolder());
    TStringList list;
    list.SetText(Text);
    list.SaveToFile(FileName.isEmpty() ? LayoutFile() : FileName, TEncoding::ANSI);
}
