// The defectura's imports and matching (see DefecturaStore.h).
#include "prices/DefecturaStore.h"

#include "prices/DefecturaFamilyFile.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/PriceRowsRegistration.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/r7RegisterUnit.h"
#include "services/kmFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// The copying needs an open dataset with its fields in place, so a closed defectura is opened
// first. Rows posted on the way pass through BeforePost, which is why the caller sets the matching
// flags beforehand.
void TExtDefectura::ImportDefecturaFromOstrelFile(const QString& FileName, IProgress* Progress)
{
    if (!FCDS->Active())
        Open();
    ImportOstrelDefecturaFile(FileName, GetLocalTempDir(), FCDS, Progress);
}

// QDir::Time sorts newest first, so the first entry is the answer. A folder that does not exist
// gives an empty list and hence an empty string.
QString TExtDefectura::NewestOstrelFile(const QString& Folder)
{
    const QFileInfoList files =
        QDir(Folder).entryInfoList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

// Compares modification times, not names or types: with the imported file stamped 10:00, files of
// 9:50 and 10:00 go and one of 10:05 stays, hidden and system files included. Subfolders are not
// entered. The stamp is read before the loop, since the imported file itself is deleted in it.
void TExtDefectura::RemoveImportedOstrelFiles(const QString& ImportedFile)
{
    const QFileInfo imported(ImportedFile);
    const QDateTime stamp = imported.lastModified();
    const QFileInfoList all = imported.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : all)
        if (f == imported || f.lastModified() <= stamp)
            QFile::remove(f.absoluteFilePath());
}

// Walks on from the current row without going back to the first. Kind 1 takes rows without
// ID_PRODUCERS, the others rows without ID_GOODS. If 3 of 5 rows lack the code and 2 of them are
// matched, the result is {3, 2}.
QPair<int, int> TExtDefectura::RegisterRows(int Kind, TR7Register& Register, const std::function<bool()>& Stop)
{
    int taken = 0, changed = 0;
    TField* goods = FCDS->FieldByName(QStringLiteral("ID_GOODS"));
    TField* producers = FCDS->FieldByName(QStringLiteral("ID_PRODUCERS"));
    const auto text = [this](const char* name) { return FCDS->FieldByName(QString::fromLatin1(name))->AsString(); };
    for (; !FCDS->Eof(); FCDS->Next()) {
        const bool take = Kind == 1 ? producers->IsNull() : goods->IsNull();
        if (take) {
            ++taken;
            // Register is reused for the whole walk, so names left from the previous row are wiped
            // before those for this Kind are filled in.
            Register.NameValue.clear();
            Register.NameProducerValue.clear();
            Register.NameCountryVAlue.clear();
            if (Kind == 1) {
                Register.RegisterType = gtProducer;
                Register.NameProducerValue = text("NAME_PRODUCER");
                Register.NameCountryVAlue = text("NAME_COUNTRY");
            } else {
                Register.RegisterType = gtGoods;
                Register.NameValue = text("NAME");
                Register.NDSValue = text("NDS");
                Register.PriceValue = text("PRICE");
                Register.BarcodeValue = text("BARCODE");
                if (Kind == 2) {
                    Register.NameProducerValue = text("NAME_PRODUCER");
                    Register.NameCountryVAlue = text("NAME_COUNTRY");
                }
            }
            if (Register.Registration() == REGresult::rgStop)
                break;
            if (!Register.ResultCode.isEmpty()) {
                const qint64 code = Register.ResultCode.toLongLong();
                FCDS->Edit();
                if (Kind == 1)
                    producers->SetAsLargeInt(code);
                else {
                    goods->SetAsLargeInt(code);
                    // The producer is taken from the goods record and overwrites one the row
                    // already had, so that the two codes agree.
                    producers->SetAsVariant(DM->QueryValue(QStringLiteral("select id_producers from goods where id = :id"), {code}));
                }
                FCDS->Post();
                ++changed;
            }
        }
        if (Stop && Stop())
            break;
    }
    return {taken, changed};
}

// Two nested walks: a defectura row gives a stem, and the stem selects price rows that still have
// no goods code. A stop from Register inside the inner walk returns at once with the count so far.
int TExtDefectura::RegisterSimilarPriceRows(bool Pair, TR7Register& Register, const std::function<bool()>& Stop)
{
    int matched = 0;
    for (; !FCDS->Eof(); FCDS->Next()) {
        const QString stem = TFindCodeForm::GetFirstWordStem(FCDS->FieldByName(QStringLiteral("NAME"))->AsString()).toUpper();
        // An empty prefix would match price rows of whatever name, so the row is passed over.
        if (stem.isEmpty())
            continue;
        const auto rows = DM->ReadQuery(QStringLiteral("select * from prices_rows where id_goods is null and name_norm "
                                                       "starting :name"),
                                        QVariantList{stem});
        const auto text = [&rows](const char* name) {
            TField* f = rows->FindField(QString::fromLatin1(name));
            return f ? f->AsString() : QString();
        };
        for (rows->First(); !rows->Eof(); rows->Next()) {
            Register.RegisterType = gtGoods;
            Register.NameValue = text("NAME_ORIGINAL");
            Register.NameProducerValue = Pair ? text("NAME_PRODUCER_ORIGINAL") : QString();
            Register.NameCountryVAlue = Pair ? text("NAME_COUNTRY_ORIGINAL") : QString();
            Register.NDSValue = text("NDS");
            Register.PlaceCapValue = text("PLACE_CAP");
            Register.PriceValue = text("PRICE");
            Register.BarcodeValue = text("BARCODE");
            if (Register.Registration() == REGresult::rgStop)
                return matched;
            if (!Register.ResultCode.isEmpty()) {
                ReRegisterPriceRow(*DM, rows->FieldByName(QStringLiteral("ID"))->AsLargeInt());
                ++matched;
            }
        }
        if (Stop && Stop())
            break;
    }
    return matched;
}

// A run of rows with one stem is counted once, on its first row; the rest get 0 and add nothing to
// the total. With stems A, A, B and 4 and 2 price rows, the counts are 4, 0, 2 and the total is 6.
// This leans on Open having sorted the rows by NAME.
int TExtDefectura::AnalyzeSimilarNames(const std::function<bool()>& Stop)
{
    int total = 0;
    QString previous;
    bool first = true;
    TField* count = FCDS->FieldByName(QStringLiteral("not_reg_count"));
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        const QString stem = TFindCodeForm::GetFirstWordStem(FCDS->FieldByName(QStringLiteral("NAME"))->AsString()).toUpper();
        int n = 0;
        if (first || stem != previous) {
            n = DM->QueryValue(QStringLiteral("select count(*) from prices_rows where id_goods is null and name_norm "
                                              "starting :name"),
                               {stem})
                    .toInt();
            total += n;
        }
        first = false;
        previous = stem;
        FCDS->Edit();
        count->SetAsInteger(n);
        FCDS->Post();
        if (Stop && Stop())
            break;
    }
    FCDS->First();
    return total;
}

// Condition goes into the text as it is, so it must use the alias g and must not be empty.
QString TExtDefectura::GoodsOfGroupsSQL(const QString& Condition)
{
    return QStringLiteral("select g.id from goods g where ") + Condition;
}

void TExtDefectura::MarkFilterGroup(const QSet<qint64>& Goods)
{
    TField* goods = FCDS->FieldByName(QStringLiteral("ID_GOODS"));
    TField* mark = FCDS->FieldByName(QStringLiteral("filter_group"));
    const bool filtered = FCDS->Filtered();
    // The filter is lifted so that hidden rows are marked too, and so that a row does not drop out
    // of the walk when its mark changes.
    FCDS->SetFiltered(false);
    FCDS->DisableControls();
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        FCDS->Edit();
        mark->SetAsInteger(!goods->IsNull() && Goods.contains(goods->AsLargeInt()) ? 1 : 0);
        FCDS->Post();
    }
    FCDS->SetFiltered(filtered);
    FCDS->EnableControls();
    FCDS->First();
}

// Clear makes the fields null rather than 0. With controls disabled neither the grid nor the
// panel's scroll handler follows the walk.
void TExtDefectura::ClearPreqField()
{
    FCDS->DisableControls();
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        FCDS->Edit();
        for (const char* name : {"PREQ", "CHECKED_DT", "DIALOG_TAG"})
            FCDS->FieldByName(QString::fromLatin1(name))->Clear();
        FCDS->Post();
    }
    FCDS->EnableControls();
    FCDS->First();
}
