/*
 * Finds the ids of producers, goods and certifying bodies for the names in an import table and
 * writes them into its rows. A pass walks FTable with a row function that leaves settled rows
 * alone, fills the inputs of a TR7Register and acts on its result: rgOk stores the id, rgPass
 * counts the row as skipped or creates a new record, and any other result stops the pass. Stopped,
 * NoDialog and the skip counters are shared members, so a pass resets what it uses and reports
 * before the next one starts. RegArticles works without the register, by a direct query on the
 * article.
 */
#include "import/ImportRegister.h"

#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/FindCodeUnit.h"
#include "refbooks/r7RegisterUnit.h"

#include <memory>

namespace importRegister {
namespace {

const QString noticeHeader = QStringLiteral("Регистрация");

// Restores the row table's display however a walk ends.
class TDisplayFreeze
{
public:
    // FTable stays null when no freeze is wanted, and then both constructor and destructor do
    // nothing. This lets callers declare the object unconditionally.
    TDisplayFreeze(TDataSet* Table, bool Freeze) : FTable(Freeze ? Table : nullptr)
    {
        if (FTable)
            FTable->DisableControls();
    }
    ~TDisplayFreeze()
    {
        if (FTable)
            FTable->EnableControls();
    }
    // A copy would enable the controls a second time, breaking the pairing with DisableControls.
    TDisplayFreeze(const TDisplayFreeze&) = delete;
    TDisplayFreeze& operator=(const TDisplayFreeze&) = delete;

private:
    TDataSet* FTable;
};

} // namespace
} // namespace importRegister

TImportRegistration::TImportRegistration(TDM& Dm, TDataSet* Table, QObject* Owner) : QObject(Owner), FDm(Dm), FTable(Table)
{
}

QString TImportRegistration::SkippedText(int Count)
{
    // A count of 3 gives " (пропущено 3 позиций) "; zero gives an empty string, so the notice
    // carries no remark.
    return Count >= 1 ? QStringLiteral(" (пропущено ") + QString::number(Count) + QStringLiteral(" позиций) ")
                      : QString();
}

bool TImportRegistration::TableOpen() const { return FTable && FTable->Active(); }

void TImportRegistration::Notice(const QString& Text, bool Always)
{
    // Always lets a notice through even when dialogs are switched off.
    if (!NoDialog || Always)
        CreateHint(Text, importRegister::noticeHeader, 3);
}

// The row must already be in edit state; callers do Edit before and Post after.
void TImportRegistration::SetID(const QString& Field, const QVariant& ID)
{
    bool ok = false;
    // Going through text accepts both the register's string codes and numeric ids from queries. "
    // 15 " is stored as 15, while null, "0" and non-numeric text clear the field, so a row never
    // holds 0 as an id from here.
    const qint64 id = ID.toString().trimmed().toLongLong(&ok);
    TField* f = FTable->FieldByName(Field);
    if (ok && id != 0)
        f->SetAsLargeInt(id);
    else
        f->Clear();
}

// Runs Body on each row from first to last. Body returns false to stop the whole walk, which is
// recorded in Stopped; this method never resets that flag, so the caller must do so beforehand.
// The table is left where the walk ended.
void TImportRegistration::Walk(const QString& WaitText, bool ShowWait, const std::function<bool(TR7Register&)>& Body,
                               TR7Register& Register, int Quarter)
{
    std::unique_ptr<IWaitWindow> wait;
    if (ShowWait) {
        wait = CreateWaitWindow(WaitText, false);
        // The window may be null, so each use is checked.
        if (wait)
            wait->SetProgressBounds(0, 100);
    }
    const int count = FTable->RecordCount();
    // Display is frozen only for more than 10 rows; a shorter table visibly follows the walk.
    importRegister::TDisplayFreeze freeze(FTable, count > 10);
    int row = 0;
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        ++row;
        // A negative Quarter uses the whole bar: row 3 of 8 gives 37. Otherwise the walk fills one
        // quarter of it: with Quarter 2, row 10 of 40 gives 50 + 6 = 56.
        if (wait && count > 0)
            wait->SetProgressBarPosition(Quarter < 0 ? row * 100 / count : Quarter * 25 + row * 25 / count);
        if (!Body(Register)) {
            Stopped = true;
            break;
        }
    }
}

// ---- Matching passes ----------------------------------------------------------------------------

namespace importRegister {
namespace {

QString textOf(TDataSet* T, const char* Name) { return T->FieldByName(QString::fromLatin1(Name))->AsString(); }
// Null and 0 both count as no id.
bool idEmpty(TDataSet* T, const char* Name)
{
    TField* f = T->FieldByName(QString::fromLatin1(Name));
    return f->IsNull() || f->AsLargeInt() == 0;
}

} // namespace
} // namespace importRegister

bool TImportRegistration::ProducerNeeded()
{
    // A blank name can't be matched, so such a row is left alone. A row with an id still needs
    // work when NAME_PRODUCER_THIS is empty.
    return !importRegister::textOf(FTable, "NAME_PRODUCER").trimmed().isEmpty()
           && (importRegister::idEmpty(FTable, "ID_PRODUCERS") || importRegister::textOf(FTable, "NAME_PRODUCER_THIS").isEmpty());
}

void TImportRegistration::SetProducerInputs(TR7Register& R)
{
    R.RegisterType = gtProducer;
    R.NameValue = importRegister::textOf(FTable, "NAME_PRODUCER");
    R.NameCountryVAlue = importRegister::textOf(FTable, "NAME_COUNTRY");
    // The register object is reused from row to row, so inputs that don't belong to this kind are
    // cleared rather than left from an earlier use.
    R.NameProducerValue.clear();
}

void TImportRegistration::AcceptProducer(const QString& Code)
{
    FTable->Edit();
    SetID(QStringLiteral("ID_PRODUCERS"), Code);
    // The id must be set before this query, which reads it back from the field to fetch the
    // producer's country. The country thus comes from the books and not from the import text.
    FTable->FieldByName(QStringLiteral("ID_COUNTRIES"))
        ->SetAsVariant(FDm.QueryValue(QStringLiteral("select id_countries from producers where id = :id"),
                                      {FTable->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsVariant()}));
    FTable->Post();
}

void TImportRegistration::SetBodyInputs(TR7Register& R, TBody Kind)
{
    R.RegisterType = Kind == TBody::Certif ? gtCertif : gtCertifAnalize;
    R.NameValue = importRegister::textOf(FTable, Kind == TBody::Certif ? "NAME_CERTIFICATE" : "NAME_ANALIZE");
    // Clears the producer and country, which a goods walk on the same register may have left
    // behind.
    R.NameProducerValue.clear();
    R.NameCountryVAlue.clear();
}

void TImportRegistration::PostID(const QString& Field, const QVariant& ID)
{
    FTable->Edit();
    SetID(Field, ID);
    FTable->Post();
}

// Same test as ProducerNeeded, on the fields of the chosen kind: a name is present, and either the
// id or the matched name is missing.
bool TImportRegistration::BodyNeeded(TBody Kind)
{
    const bool certif = Kind == TBody::Certif;
    return !importRegister::textOf(FTable, certif ? "NAME_CERTIFICATE" : "NAME_ANALIZE").trimmed().isEmpty()
           && (importRegister::idEmpty(FTable, certif ? "ID_CERTIFIERS" : "ID_CERTIFIERS_ANALIZE")
               || importRegister::textOf(FTable, certif ? "NAME_CERTIFICATE_THIS" : "NAME_ANALIZE_THIS").isEmpty());
}

bool TImportRegistration::ProducerRow(TR7Register& R)
{
    if (!ProducerNeeded())
        return true;
    SetProducerInputs(R);
    // A pass is counted and the walk goes on; a result other than rgOk and rgPass ends it.
    switch (R.Registration()) {
    case REGresult::rgOk:
        AcceptProducer(R.ResultCode);
        return true;
    case REGresult::rgPass:
        ++PassProducerC;
        return true;
    default:
        return false;
    }
}

void TImportRegistration::SetGoodsInputs(TR7Register& R, bool WithProducer)
{
    R.RegisterType = gtGoods;
    // Trimming removes the joining space when either part is empty: "Syrup" with no form stays
    // "Syrup".
    R.NameValue = (importRegister::textOf(FTable, "NAME") + u' ' + importRegister::textOf(FTable, "Form")).trimmed();
    R.NDSValue = importRegister::textOf(FTable, "NDS_OUT");
    R.PlaceCapValue = importRegister::textOf(FTable, "PLACE_CAP");
    R.PriceValue = importRegister::textOf(FTable, "PRICE");
    R.NameProducerValue = WithProducer ? importRegister::textOf(FTable, "NAME_PRODUCER").trimmed() : QString();
    R.NameCountryVAlue = WithProducer ? importRegister::textOf(FTable, "NAME_COUNTRY").trimmed() : QString();
    R.BarcodeValue = importRegister::textOf(FTable, "BARCODE");
    R.GTINValue = importRegister::textOf(FTable, "GTIN");
}

bool TImportRegistration::GoodsRow(TR7Register& R)
{
    if (!importRegister::idEmpty(FTable, "ID_GOODS") && !importRegister::textOf(FTable, "NAME_THIS").isEmpty())
        return true;
    SetGoodsInputs(R, true);
    // The first attempt is silent and uses the producer and country. It is set on every row
    // because the second attempt may have turned the dialog on for the row before.
    R.NoDialog = true;
    REGresult result = R.Registration();
    if (result == REGresult::rgPass) {
        // With no producer given, the second attempt would repeat the same inputs, so the row is
        // counted as skipped at once.
        if (R.NameProducerValue.isEmpty()) {
            ++PassNNC;
            return true;
        }
        // Without the producer and country, now with the dialog when the window allows one.
        R.NameProducerValue.clear();
        R.NameCountryVAlue.clear();
        R.NoDialog = NoDialog;
        result = R.Registration();
    }
    // Judges the last attempt made, whichever that was, so a row is counted as skipped at most
    // once.
    switch (result) {
    case REGresult::rgOk:
        PostID(QStringLiteral("ID_GOODS"), R.ResultCode);
        return true;
    case REGresult::rgPass:
        ++PassNNC;
        return true;
    default:
        return false;
    }
}

bool TImportRegistration::BodyRow(TR7Register& R, TBody Kind, bool Create)
{
    const bool certif = Kind == TBody::Certif;
    const QString id = QString::fromLatin1(certif ? "ID_CERTIFIERS" : "ID_CERTIFIERS_ANALIZE");
    if (!BodyNeeded(Kind))
        return true;
    SetBodyInputs(R, Kind);
    switch (R.Registration()) {
    case REGresult::rgOk:
        PostID(id, R.ResultCode);
        return true;
    case REGresult::rgPass:
        // Both kinds of body are kept in the certifiers table. With Create the new record's id
        // goes straight into the row, and the skip counters stay unchanged.
        if (Create)
            PostID(id, FDm.ExecSQL(QStringLiteral("insert into certifiers (name) values (:name) returning (id)"),
                                   {R.NameValue.trimmed()}));
        else
            ++(certif ? PassSertifC : PassAnalizeC);
        return true;
    default:
        return false;
    }
}

void TImportRegistration::RegProducers()
{
    if (!TableOpen())
        return;
    // Reset for each run, because the notice below and RegAll both judge this pass by it.
    Stopped = false;
    PassProducerC = 0;
    TR7Register reg(this);
    reg.NoDialog = NoDialog;
    Walk(QStringLiteral("Регистрация производителей"), !NoDialog, [this](TR7Register& R) { return ProducerRow(R); }, reg);
    if (!Stopped)
        Notice(QStringLiteral("Регистрация производителей завершена") + SkippedText(PassProducerC));
}

void TImportRegistration::RegGoods()
{
    if (!TableOpen())
        return;
    Stopped = false;
    PassNNC = 0;
    TR7Register reg(this);
    // NoDialog isn't set on the register here, since GoodsRow sets it before each attempt.
    Walk(QStringLiteral("Регистрация товаров"), !NoDialog, [this](TR7Register& R) { return GoodsRow(R); }, reg);
    if (!Stopped)
        Notice(QStringLiteral("Регистрация товаров завершена") + SkippedText(PassNNC));
}

void TImportRegistration::RegCertifiers()
{
    if (!TableOpen())
        return;
    Stopped = false;
    PassSertifC = 0;
    PassAnalizeC = 0;
    TR7Register reg(this);
    reg.NoDialog = NoDialog;
    Walk(QStringLiteral("Анализ данных"), !NoDialog, [this](TR7Register& R) { return BodyRow(R, TBody::Certif, false); }, reg);
    // A stop among the certificate bodies also cancels the walk over the analysis bodies.
    if (Stopped)
        return;
    Notice(QStringLiteral("Регистрация ") + QStringLiteral("сертиф.органов") + SkippedText(PassSertifC)
           + QStringLiteral(" завершена."));
    // The second walk starts with Stopped still false, as the return above guarantees.
    Walk(QStringLiteral("Анализ данных"), !NoDialog, [this](TR7Register& R) { return BodyRow(R, TBody::Analize, false); }, reg);
    if (!Stopped)
        Notice(QStringLiteral("Регистрация ") + QStringLiteral("анализ.органов") + SkippedText(PassAnalizeC)
               + QStringLiteral(" завершена."));
}

void TImportRegistration::RegAll()
{
    // Needed for a closed table: the passes then return before their own reset, and an old stop
    // would otherwise remain.
    Stopped = false;
    RegProducers();
    // Each pass clears Stopped when it starts, so it has to be checked between the passes; a stop
    // in an earlier one would be lost afterwards.
    if (!Stopped)
        RegGoods();
    if (!Stopped)
        RegCertifiers();
}

void TImportRegistration::RegAllWithoutDialog()
{
    // NoDialog is lent to the run and given back on both ways out, so an exception can't leave the
    // window silent. While it is true, the passes show no wait window and no ordinary notices.
    const bool old = NoDialog;
    NoDialog = true;
    try {
        RegAll();
    } catch (...) {
        NoDialog = old;
        throw;
    }
    NoDialog = old;
}

// ---- Creating missing codes ---------------------------------------------------------------------

bool TImportRegistration::NewProducerRow(TR7Register& R)
{
    if (!ProducerNeeded())
        return true;
    SetProducerInputs(R);
    // NewCodes has made the register silent, so an unknown producer comes back as rgPass and is
    // created below.
    const REGresult result = R.Registration();
    if (result == REGresult::rgOk) {
        AcceptProducer(R.ResultCode);
        return true;
    }
    if (result != REGresult::rgPass)
        return false;
    // A new country and its producer are written together, or neither.
    const bool newCountry = !importRegister::textOf(FTable, "NAME_COUNTRY").isEmpty() && importRegister::idEmpty(FTable, "ID_COUNTRIES");
    // Without a new country the producer gets the id already in the row, which may be null.
    QVariant country = FTable->FieldByName(QStringLiteral("ID_COUNTRIES"))->AsVariant();
    TFbTransaction tr(FDm.FibDB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    // Both inserts use the same transaction, so the producer can refer to a country that isn't
    // committed yet.
    if (newCountry)
        country = FDm.ExecSQL(QStringLiteral("insert into countries (name) values (:name) returning (id)"),
                              {importRegister::textOf(FTable, "NAME_COUNTRY")}, &tr);
    const QVariant producer =
        FDm.ExecSQL(QStringLiteral("insert into producers (name,id_countries) values (:name,:id_countries) returning (id)"),
                    {importRegister::textOf(FTable, "NAME_PRODUCER"), country}, &tr);
    scope.commit();
    // The row is changed only after the commit. If an insert fails, the exception leaves the row
    // without ids of records that were never stored.
    FTable->Edit();
    if (newCountry)
        SetID(QStringLiteral("ID_COUNTRIES"), country);
    SetID(QStringLiteral("ID_PRODUCERS"), producer);
    FTable->Post();
    return true;
}

bool TImportRegistration::NewGoodsRow(TR7Register& R)
{
    if (!((!importRegister::textOf(FTable, "NAME").isEmpty() && importRegister::idEmpty(FTable, "ID_GOODS")) || importRegister::textOf(FTable, "NAME_THIS").isEmpty()))
        return true;
    SetGoodsInputs(R, true);
    REGresult result = R.Registration();
    // As in GoodsRow, the second attempt drops the producer and country, but here it stays silent
    // as well.
    if (result == REGresult::rgPass && !R.NameProducerValue.isEmpty()) {
        R.NameProducerValue.clear();
        R.NameCountryVAlue.clear();
        result = R.Registration();
    }
    if (result == REGresult::rgOk) {
        PostID(QStringLiteral("ID_GOODS"), R.ResultCode);
        return true;
    }
    if (result != REGresult::rgPass)
        return false;
    bool ok = false;
    // Text that isn't a whole number gives a rate of 0: "20" is stored as 20, an empty field as 0.
    int nds = importRegister::textOf(FTable, "NDS").trimmed().toInt(&ok);
    if (!ok)
        nds = 0;
    PostID(QStringLiteral("ID_GOODS"), FDm.ExecSQL(QStringLiteral("insert into goods (name,nds) values (:name,:nds) returning (id)"),
                                                   {importRegister::textOf(FTable, "NAME"), nds}));
    return true;
}

void TImportRegistration::NewCodes()
{
    if (!TableOpen())
        return;
    Stopped = false;
    // The row functions used here create records instead of counting skips, so the counters stay
    // at zero through this run.
    PassNNC = PassProducerC = PassSertifC = PassAnalizeC = 0;
    std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Авторегистрация всех данных в автосозданием кодов"), false);
    if (wait)
        wait->SetProgressBounds(0, 100);
    TR7Register reg(this);
    reg.NoDialog = true;
    // The position in this array is also the quarter of the progress bar, so the order and the
    // number of walks are tied to the loop below.
    const std::function<bool(TR7Register&)> walks[] = {
        [this](TR7Register& R) { return NewProducerRow(R); },
        [this](TR7Register& R) { return NewGoodsRow(R); },
        [this](TR7Register& R) { return BodyRow(R, TBody::Certif, true); },
        [this](TR7Register& R) { return BodyRow(R, TBody::Analize, true); },
    };
    // The outer wait window shows the quarters; the walks show none of their own.
    const int count = FTable->RecordCount();
    for (int quarter = 0; quarter < 4 && !Stopped; ++quarter) {
        // Scoped to one quarter, so the display comes back between the walks and also when a walk
        // stops or throws.
        importRegister::TDisplayFreeze freeze(FTable, count > 10);
        int row = 0;
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            ++row;
            // In the second walk, row 20 of 40 gives 25 + 12 = 37.
            if (wait && count > 0)
                wait->SetProgressBarPosition(quarter * 25 + row * 25 / count);
            if (!walks[quarter](reg)) {
                Stopped = true;
                break;
            }
        }
    }
    // Returns to the first row whether the run finished or was stopped.
    FTable->First();
    // The notice is forced, so a completed run is reported even with NoDialog set.
    if (!Stopped)
        Notice(QStringLiteral("Регистрация с автоматическтими добавлениями кодов завершена."), true);
}

// ---- Goods by article ---------------------------------------------------------------------------

void TImportRegistration::RegArticles()
{
    if (!TableOpen())
        return;
    std::unique_ptr<IWaitWindow> wait = NoDialog ? nullptr : CreateWaitWindow(QStringLiteral("Анализ данных"), false);
    if (wait)
        wait->SetProgressBounds(0, 100);
    const int count = FTable->RecordCount();
    {
        // The block ends the freeze before the closing notice is shown.
        importRegister::TDisplayFreeze freeze(FTable, count > 10);
        int row = 0;
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            ++row;
            if (wait && count > 0)
                wait->SetProgressBarPosition(row * 100 / count);
            const QString article = importRegister::textOf(FTable, "Article").trimmed();
            // Rows without an article can't be looked up, and rows with both an id and a name are
            // left as they are.
            if (article.isEmpty() || (!importRegister::idEmpty(FTable, "ID_GOODS") && !importRegister::textOf(FTable, "NAME").isEmpty()))
                continue;
            const QVariantList found = FDm.QueryValues(
                QStringLiteral("select first 1 id, id_producers from goods where article = :article"), {article});
            // An article that isn't found leaves the row unedited, so its present ids survive.
            if (found.size() < 2 || VarIsNull(found.at(0)) || !found.at(0).isValid())
                continue;
            FTable->Edit();
            SetID(QStringLiteral("ID_GOODS"), found.at(0));
            // Goods and producer are taken from the same record and posted together; SetID clears
            // the producer when that record names none.
            SetID(QStringLiteral("ID_PRODUCERS"), found.at(1));
            FTable->Post();
        }
    }
    Notice(QStringLiteral("Регистрация по товарным артикулам") + QStringLiteral(" завершена."));
}
