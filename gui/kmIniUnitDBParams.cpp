/*
 * Turns an ini section of named scripts into an editable dataset and writes the edited rows back.
 * ReadParamsGrid splits each line into fields and only then attaches ParamsDatasetBeforePost,
 * which guards later posts, including the one made by EditButtonClick. WriteParamsGrid joins the
 * fields in the same order and removes keys whose rows are gone. The replaceable file dialog is
 * the one piece of state shared across calls.
 */
#include "gui/kmIniUnitDBParams.h"

#include "core/Exception.h"
#include "core/kmStringUtilsLists.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetModel.h"
#include "services/NoticeHook.h"

#include <QAbstractItemView>
#include <QFileDialog>

namespace {

const QString ParamsSeparator = QStringLiteral(" // ");
// This order is the storage order for both reading and writing; changing it would put saved values
// into the wrong fields. The reading loop's limit of 4 must match the number of entries.
const char* const ParamsFields[] = {"value", "hotkey", "BARCODE", "HINT"};

TMyParamsDatasetHelper::FileDialogFunc& fileDialog()
{
    static TMyParamsDatasetHelper::FileDialogFunc f;
    return f;
}

} // namespace

TClientDataSet* ReadParamsGrid(TCustomIniFile& Ini, const QString& Section, QObject* Grid)
{
    auto* dataSet = new TClientDataSet(Grid);
    dataSet->FieldDefs().Add(QStringLiteral("name"), ftString, 100);
    dataSet->FieldDefs().Add(QStringLiteral("value"), ftString, 200);
    dataSet->FieldDefs().Add(QStringLiteral("hotkey"), ftString, 50);
    dataSet->FieldDefs().Add(QStringLiteral("BARCODE"), ftString, 50);
    dataSet->FieldDefs().Add(QStringLiteral("HINT"), ftString, 200);
    dataSet->CreateDataSet();
    dataSet->SetLogChanges(false);

    TStringList values;
    Ini.ReadSectionValues(Section, values);
    for (int i = 0; i < values.Count(); ++i) {
        const QString line = values[i];
        // Only the first equals sign separates, so a script may contain more: "Run=a=b // F5"
        // gives name "Run", value "a=b" and hotkey "F5". Fields missing at the end are left unset,
        // and a line without the sign fills only the name.
        const qsizetype eq = line.indexOf(u'=');
        const QStringList parts = StringToArrayEx(eq < 0 ? QString() : line.mid(eq + 1), {ParamsSeparator});
        dataSet->Append();
        dataSet->FieldByName(QStringLiteral("name"))->SetAsString(eq < 0 ? line : line.left(eq));
        for (int k = 0; k < 4 && k < parts.size(); ++k)
            dataSet->FieldByName(QString::fromLatin1(ParamsFields[k]))->SetAsString(parts[k]);
        dataSet->Post();
    }
    // Rows read from the section are taken as they are; the check is for the user's edits.
    dataSet->BeforePost = &TMyParamsDatasetHelper::ParamsDatasetBeforePost;
    dataSet->First();

    if (auto* view = qobject_cast<QAbstractItemView*>(Grid); view && !view->model()) {
        auto* model = new TDataSetModel(Grid);
        model->SetDataSet(dataSet);
        view->setModel(model);
    }
    return dataSet;
}

void WriteParamsGrid(TCustomIniFile& Ini, const QString& Section, TDataSet* DataSet)
{
    if (!DataSet)
        return;
    // Settles a row still being edited before the loop below moves the cursor.
    DataSet->CheckBrowseMode();
    // Starts with the stored keys and loses each name that a row writes, so what remains has no
    // row: keys A, B, C with rows A and C leave B. The deletions come after the loop, so a failure
    // while writing removes nothing.
    TStringList left;
    left.SetCaseSensitive(false);
    left.SetSorted(true);
    Ini.ReadSection(Section, left);
    const int recNo = DataSet->RecNo();
    DataSet->DisableControls();
    try {
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            const QString name = DataSet->FieldByName(QStringLiteral("name"))->AsString();
            QStringList parts;
            for (const char* field : ParamsFields)
                parts << DataSet->FieldByName(QString::fromLatin1(field))->AsString();
            Ini.WriteString(Section, name, parts.join(ParamsSeparator));
            const int at = left.IndexOf(name);
            if (at >= 0)
                left.Delete(at);
        }
        if (recNo > 0)
            DataSet->SetRecNo(recNo);
    } catch (...) {
        // Without this the grid's controls would stay disabled after a failed write.
        DataSet->EnableControls();
        throw;
    }
    DataSet->EnableControls();
    for (int i = 0; i < left.Count(); ++i)
        Ini.DeleteKey(Section, left[i]);
}

TMyParamsDatasetHelper::FileDialogFunc TMyParamsDatasetHelper::SetFileDialogFunc(FileDialogFunc Func)
{
    // The previous function is returned so that a caller can put it back afterwards.
    return std::exchange(fileDialog(), std::move(Func));
}

void TMyParamsDatasetHelper::EditButtonClick(TDataSet* DataSet, const QString& SelectedFieldName, QWidget* Parent)
{
    if (!DataSet || SelectedFieldName.toUpper() != u"VALUE")
        return;
    QString start;
    // A failure to read the old value costs only the starting path; the notice is shown and the
    // dialog still opens.
    try {
        if (!DataSet->IsEmpty())
            start = DataSet->FieldByName(QStringLiteral("value"))->AsString();
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Диалог выбора файла"), -1, nkError);
    }
    const QString title = QStringLiteral("Выберите файл:");
    const QString chosen = fileDialog() ? fileDialog()(Parent, title, start)
                                        : QFileDialog::getOpenFileName(Parent, title, start);
    if (chosen.isEmpty())
        return;
    // A row already being edited or inserted is used as it stands, so its pending changes are
    // posted together with the chosen file.
    if (DataSet->IsEmpty())
        DataSet->Append();
    else if (DataSet->State() != dsEdit && DataSet->State() != dsInsert)
        DataSet->Edit();
    DataSet->FieldByName(QStringLiteral("value"))->SetAsString(chosen);
    DataSet->Post();
}

void TMyParamsDatasetHelper::ParamsDatasetBeforePost(TDataSet* DataSet)
{
    if (DataSet->FieldByName(QStringLiteral("value"))->AsString().trimmed().isEmpty()) {
        ShowNotice(QStringLiteral("Не указан скрипт"), QStringLiteral(" "), -1, nkError);
        // Stops the post after the notice. The script is checked before the name, so a refused row
        // does not get the substitute name.
        Abort();
    }
    TField* name = DataSet->FieldByName(QStringLiteral("name"));
    if (name->AsString().trimmed().isEmpty())
        name->SetAsString(QStringLiteral("Без имени"));
}
