// Matching of the listed series to own goods and producer codes (columns id_goods and
// id_producers of bad_series): automatic, then row by row in the search dialog.
#include "registers/BadSeriesUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/r7RegisterUnit.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace {

QString KindCaption(TGlossaryTypes Kind) { return Kind == gtGoods ? QStringLiteral("товары") : QStringLiteral("производители"); }
// WriteCode builds the same column name in lower case. It is unquoted in the SQL there, so
// Firebird reads both spellings as one column.
QString KindColumn(TGlossaryTypes Kind) { return QStringLiteral("ID_") + GetGlossaryTableName(Kind); }

// RegisterType must be set before the call, because it decides which fields of the current row are
// read. The callers reuse one register for all rows, so both values of the kind are overwritten
// each time, even with empty text.
void FillRegister(TR7Register& R, TDataSet* Table)
{
    const auto text = [Table](const char* Field) { return Table->FieldByName(QString::fromLatin1(Field))->AsString(); };
    if (R.RegisterType == gtGoods) {
        R.NameValue = text("NAME");
        R.BarcodeValue = text("BARCODE");
    } else {
        R.NameValue = text("NAME_PRODUCERS");
        R.NameCountryVAlue = text("NAME_COUNTRIES");
    }
}

// The update of one row's code in a committed transaction of its own.
void WriteCode(TFbDatabase* DB, TGlossaryTypes Kind, qint64 ID, const QVariant& Code)
{
    TFbTransaction tr(DB);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // A column name cannot be a bound parameter, so it is joined into the text, while the code and
    // the id are bound. The commit follows execute, so an update that throws is not committed.
    q.setSQL(QStringLiteral("update bad_series\r\nset id_") + GetGlossaryTableName(Kind) + QStringLiteral("=:p_code\r\nwhere id = :p_id"));
    q.setParam(QStringLiteral("p_code"), Code);
    q.setParam(QStringLiteral("p_id"), ID);
    q.execute();
    scope.commit();
}

} // namespace

// Walks the table from its first row and returns the number of codes written. Without ClearID only
// rows with a null code are looked up; with it the filled ones are looked up again too. Take codes
// 5, null and 7 whose lookups give 5, 9 and nothing: with ClearID the first row is left alone, the
// second gets 9, the third is set to null, and the result is 1, since emptied codes are not
// counted. Without a data module or an open table the result is 0.
qint64 TbadseriesForm::AutoRegister(TGlossaryTypes RegisterType, bool ClearID)
{
    TDM* dm = FDm;
    if (!dm || !TableOpen())
        return 0;
    const QString caption = QStringLiteral("Автоматические коды-") + KindCaption(RegisterType);
    TMyWaitOpening wait(caption, nullptr, this, true);
    wait.SetProgressBounds(0, FTable->RecordCount());
    TR7Register r(*dm, nullptr);
    r.RegisterType = RegisterType;
    r.NoDialog = true;
    const QString column = KindColumn(RegisterType);
    qint64 count = 0;
    FTable->DisableControls();
    try {
        int row = 0;
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            // The position is raised before a row can be skipped, so the bar follows the rows
            // passed and not the codes found.
            wait.SetProgressBarPosition(++row);
            // A stop ends only the loop: codes written so far are committed already and stay in
            // the count.
            if (wait.CheckStopHint())
                break;
            TField* current = FTable->FieldByName(column);
            if (!ClearID && !current->IsNull())
                continue;
            FillRegister(r, FTable);
            const QString code = r.GetCode();
            const qint64 id = FTable->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            if (!code.isEmpty()) {
                // An unchanged code causes no update and is not counted. A null field reads as
                // empty text, so it differs from a code that was found.
                if (code != current->AsString()) {
                    WriteCode(dm->UIBDB(), RegisterType, id, code.toLongLong());
                    ++count;
                    wait.setText(caption + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")"));
                }
            } else if (ClearID && !current->IsNull()) {
                WriteCode(dm->UIBDB(), RegisterType, id, QVariant::fromValue(nullptr));
            }
        }
    } catch (...) {
        // DisableControls has to be paired on the failure path as well, or the grid would stay
        // frozen after an exception.
        FTable->EnableControls();
        throw;
    }
    FTable->EnableControls();
    return count;
}

// Runs the automatic pass over the whole table first, then the dialog for rows whose code field is
// null. FromCurrentRow shifts only the start of the dialog pass. The right to change is checked
// before either pass can write.
void TbadseriesForm::ManualRegister(TGlossaryTypes RegisterType, bool ClearID, bool FromCurrentRow)
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"), QStringLiteral(" "));
        return;
    }
    if (!CheckChangeRight())
        return;
    TDM* dm = FDm;
    if (!dm)
        return;
    // The id has to be taken before AutoRegister, whose loop moves the cursor of the same table.
    // Zero stands for a start at the first row.
    const qint64 keep = FromCurrentRow ? CurrentRowID() : 0;
    const qint64 automatic = AutoRegister(RegisterType, ClearID);
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"), QStringLiteral(" "));
        return;
    }
    TMyWaitOpening wait(QStringLiteral("Идет согласование кодов в справочниках"), nullptr, this, true);
    wait.SetProgressBounds(0, FTable->RecordCount());
    TR7Register r(*dm, this);
    r.RegisterType = RegisterType;
    const QString column = KindColumn(RegisterType);
    qint64 manual = 0;
    bool reachedEnd = true;
    // The first row is also the fallback when the remembered id can no longer be found; a
    // successful Locate leaves the cursor on that row.
    if (keep == 0 || !FTable->Locate(QStringLiteral("ID"), keep))
        FTable->First();
    for (; !FTable->Eof(); FTable->Next()) {
        wait.SetProgressBarPosition(FTable->RecNo());
        if (!FTable->FieldByName(column)->IsNull())
            continue;
        FillRegister(r, FTable);
        // rgOk stores the chosen code at once, rgNone and rgStop end the pass, and with another
        // result the row keeps its null and the loop goes on. After an early end the message omits
        // the sentence about completion but still gives both counts.
        const REGresult result = r.Registration();
        if (result == REGresult::rgOk) {
            WriteCode(dm->UIBDB(), RegisterType, FTable->FieldByName(QStringLiteral("ID"))->AsLargeInt(), r.ResultCode.toLongLong());
            ++manual;
        } else if (result == REGresult::rgNone || result == REGresult::rgStop) {
            reachedEnd = false;
            break;
        }
    }
    kmMessage((reachedEnd ? QStringLiteral("Согласование справочников окончено.\r") : QString()) + QStringLiteral("Согласовано ")
                  + QString::number(manual) + QStringLiteral(" позиций вручную ") + QStringLiteral("и ") + QString::number(automatic)
                  + QStringLiteral(" позиций на автомате"),
              QStringLiteral("!"));
    // The codes went to the database through separate updates and not through FTable, so the list
    // is opened again after a full pass and after a stop alike.
    Open();
}

namespace {

// "Регистрация кодов": the re-check of matched codes and the start at the current row.
bool AskCodesOptions(QWidget* Owner, bool& ClearID, bool& FromCurrent)
{
    QDialog d(Owner);
    d.setWindowTitle(QStringLiteral("Регистрация кодов"));
    auto* layout = new QVBoxLayout(&d);
    auto* clear = new QCheckBox(QStringLiteral("Перепроверить ранее согласованные коды"), &d);
    clear->setObjectName(QStringLiteral("CheckCLEAR_ID"));
    auto* current = new QCheckBox(QStringLiteral("Начать ручное сканирование с текущей строки"), &d);
    current->setObjectName(QStringLiteral("CheckCurrRecord"));
    layout->addWidget(clear);
    layout->addWidget(current);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(buttons);
    // On Cancel both output arguments keep the values the caller gave them.
    if (d.exec() != QDialog::Accepted)
        return false;
    ClearID = clear->isChecked();
    FromCurrent = current->isChecked();
    return true;
}

} // namespace

// The table is checked before the options are asked, so that nobody fills in the dialog in vain.
// Cancelling it starts neither pass.
void TbadseriesForm::NimportTovarClick()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"), QStringLiteral(" "));
        return;
    }
    bool clear = false, current = false;
    if (AskCodesOptions(this, clear, current))
        ManualRegister(gtGoods, clear, current);
}

// Same steps with gtProducer: the lookup then uses the producer and country names of the row
// instead of the goods name and barcode.
void TbadseriesForm::NImportProducerClick()
{
    if (!TableOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"), QStringLiteral(" "));
        return;
    }
    bool clear = false, current = false;
    if (AskCodesOptions(this, clear, current))
        ManualRegister(gtProducer, clear, current);
}
