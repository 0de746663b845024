/*
 * Generates the incoming invoice that mirrors an outgoing one, or brings an existing one into
 * agreement with it. CheckPairInInvoice looks for the pair in the database and then in the open
 * windows, settles the parties and options, opens or creates the incoming window and fills its
 * header. It then calls agreeRows, which matches rows through ID_OUT_INVOICES_ROWS. FTarget must
 * be set before agreeRows runs, and FChanged collects the changes of both, deciding at the end
 * whether the incoming invoice is marked changed, saved or closed.
 */
#include "invoices_out/OutInvoicePaired.h"

#include "core/kmMath.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/kmFib.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InInvoiceUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QDateEdit>
#include <QHash>
#include <QLineEdit>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace outInvoicePaired {
namespace {

const QString section = QStringLiteral("TOutInvoiceForm");
const QString header = QStringLiteral("Генерация прихода");

QVariant fieldOf(TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QString::fromLatin1(Name))->AsVariant();
}

// The amount is a fraction held in two fields, numerator and denominator, so they have to be read
// together: 1 and 2 mean half a pack.
TRational quantity(TDataSet* DS)
{
    return TRational(DS->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                     qint32(DS->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger()));
}

double doubleOf(const QVariant& V)
{
    return V.metaType() == QMetaType::fromType<Currency>() ? V.value<Currency>().toDouble() : V.toDouble();
}

bool numeric(TFieldType Type)
{
    switch (Type) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftFloat: case ftCurrency: case ftBCD:
    case ftFMTBcd: case ftShortint: case ftByte: case ftLongWord: case ftSingle: case ftExtended:
        return true;
    default:
        return false;
    }
}

// Sets the field when the value differs (numbers compared as numbers); true when it did.
bool setIfDiffers(TField* Field, const QVariant& Value)
{
    // Null and 0 are different values here: a null field given 0 is written and counts as a
    // change, while null against null does not.
    const bool oldNull = Field->IsNull();
    const bool newNull = !Value.isValid() || Value.isNull();
    if (oldNull && newNull)
        return false;
    if (!oldNull && !newNull) {
        // Numbers are compared with a tolerance because the same price may arrive as Currency on
        // one side and as a double on the other; an exact comparison could report a change on
        // every run.
        const bool same = numeric(Field->DataType()) ? std::abs(Field->AsFloat() - doubleOf(Value)) < 1e-9
                                                         : Field->AsVariant() == Value;
        if (same)
            return false;
    }
    if (newNull)
        Field->Clear();
    else
        Field->SetValue(Value);
    return true;
}

// 30.12.1899 is day zero of the Delphi date type and stands for an empty date. Values of other
// types, nulls among them, return false and go on to the ordinary comparison.
bool isZeroDate(const QVariant& V)
{
    if (V.typeId() == QMetaType::QDate)
        return !V.toDate().isValid() || V.toDate() == QDate(1899, 12, 30);
    if (V.typeId() == QMetaType::QDateTime)
        return !V.toDateTime().isValid() || V.toDateTime().date() == QDate(1899, 12, 30);
    return false;
}

// The additional purchase price of an outgoing row: PRICE_SUP without its VAT, "#.00##".
QString advPrice(TDataSet* Out)
{
    // For example PRICE_SUP 110 with NDS_SUP 10 gives 110 / 1.1 = 100, written "100.00". The comma
    // is replaced so that the stored text does not depend on the decimal separator of the
    // workstation.
    const double price = Out->FieldByName(QStringLiteral("PRICE_SUP"))->AsFloat();
    const double nds = Out->FieldByName(QStringLiteral("NDS_SUP"))->AsFloat();
    return kmFormatFloat(QStringLiteral("#.00##"), price / (1 + nds / 100)).replace(u',', u'.');
}

} // namespace
} // namespace outInvoicePaired

TOutInvoicePaired::TOutInvoicePaired(TDM* Dm, const TPairSource& Source, QObject* Parent)
    : QObject(Parent), FDM(Dm), FSource(Source)
{
}

TInInvoiceForm* TOutInvoicePaired::Target() const
{
    return static_cast<TInInvoiceForm*>(FTarget.data());
}

// Finds a saved pair only. The first linked incoming row decides the invoice, and no link gives a
// null value, which turns into 0.
qint64 TOutInvoicePaired::FindPairedInvoice(TDM* Dm, qint64 OutInvoiceID)
{
    if (OutInvoiceID == 0)
        return 0;
    // Through the invoice's id: an IN list of every row id would pass the server's limit.
    return FIBQueryValue(QStringLiteral("select first 1 b.id_in_invoices from out_invoices_rows d "
                                        "join in_invoices_rows_join c on c.id_out_invoices_rows = d.id "
                                        "join in_invoices_rows b on b.id = c.id_in_invoices_rows "
                                        "where d.id_out_invoices = :id"),
                         {OutInvoiceID}, Dm->UIBDB())
        .toLongLong();
}

TInInvoiceForm* TOutInvoicePaired::FindInInvoiceFormByID(qint64 ID)
{
    for (TInInvoiceForm* f = FindFormByClass<TInInvoiceForm>(); f; f = FindFormByClass<TInInvoiceForm>(f))
        if (f->GetActiveID() == ID)
            return f;
    return nullptr;
}

// Looks for an incoming window whose rows point at one of the given outgoing rows. This finds a
// pair that has no saved link yet, which FindPairedInvoice cannot see. Windows with closed rows
// are skipped.
TInInvoiceForm* TOutInvoicePaired::FindFormWithRows(const QSet<qint64>& OutRowIDs)
{
    for (TInInvoiceForm* f = FindFormByClass<TInInvoiceForm>(); f; f = FindFormByClass<TInInvoiceForm>(f)) {
        TClientDataSet* rows = f->Data()->TaThis();
        if (!rows || !rows->Active())
            continue;
        TField* link = rows->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"));
        for (int row = 0; row < rows->RowCount(); ++row) {
            const TDataSet::TRowScope scope(rows, row);
            if (scope.Valid() && !link->IsNull() && OutRowIDs.contains(link->AsLargeInt()))
                return f;
        }
    }
    return nullptr;
}

// Returns false when nothing was agreed: no rows, a refusal, a cancelled dialog or a window that
// did not open. True means the rows were gone through, even if nothing differed.
bool TOutInvoicePaired::CheckPairInInvoice(bool ConfirmQuery, int Mode)
{
    TClientDataSet* out = FSource.Rows;
    // Reset for each run, since the code below and agreeRows only ever set it to true.
    FChanged = false;
    if (!out || !out->Active()) {
        CreateHintW(QStringLiteral("Накладная не открыта"), outInvoicePaired::header);
        return false;
    }
    if (out->IsEmpty()) {
        CreateHintW(QStringLiteral("Накладная пуста"), outInvoicePaired::header);
        return false;
    }
    // Settles an edit still open in the outgoing rows before they are read.
    out->CheckBrowseMode();
    const bool transfer = FDM->DocReasons().IsTransfer(FSource.DocReason);
    if (transfer && FSource.DisableP2p)
        return false;
    // Local copies, because the parties dialog works on these variables and FSource has to keep
    // what the outgoing invoice says. The receiving side is the consignee, or the counterparty
    // when there is none.
    qint64 kto = FSource.Storage;
    qint64 komu = FSource.Consignee != 0 ? FSource.Consignee : FSource.Org;
    qint64 docReason = FSource.DocReason;

    qint64 pairedID = FindPairedInvoice(FDM, FSource.InvoiceID);
    qint64 pairedStorage = 0;
    TInInvoiceForm* window = nullptr;
    if (pairedID != 0) {
        pairedStorage = FIBQueryValue(QStringLiteral("select id_storage from in_invoices where id = :id"), {pairedID},
                                      FDM->UIBDB())
                            .toLongLong();
    } else {
        // A pair made by an earlier run and not saved yet lives only in its window.
        QSet<qint64> ids;
        TField* id = out->FieldByName(QStringLiteral("ID"));
        for (int row = 0; row < out->RowCount(); ++row) {
            const TDataSet::TRowScope scope(out, row);
            if (scope.Valid() && !id->IsNull())
                ids.insert(id->AsLargeInt());
        }
        window = FindFormWithRows(ids);
        if (window)
            pairedStorage = window->GetIDStorage();
    }
    // From here on "paired" covers both the saved pair and the one that exists only in a window;
    // in the second case pairedID stays 0.
    const bool paired = pairedID != 0 || window;

    TAppIniFile& local = AppIniFile();
    // Transfers keep their own answers, for example "GenerateInInvoiceSave:Transfer" beside
    // "GenerateInInvoiceSave".
    const QString suffix = transfer ? QStringLiteral(":Transfer") : QString();
    bool save = local.ReadBool(outInvoicePaired::section, QStringLiteral("GenerateInInvoiceSave") + suffix, false);
    bool close = local.ReadBool(outInvoicePaired::section, QStringLiteral("GenerateInInvoiceClose") + suffix, false);
    // Without the question the stored answers apply. Any reply but 1 leaves before the options are
    // written back, so a cancel does not change them.
    if (ConfirmQuery && ConfirmCheckPerebros(!paired, save, close) != 1)
        return false;
    // An existing pair must already lie in the receiving storage. Its storage is not rewritten
    // further down, so a mismatch has to stop the run here.
    if (paired && pairedStorage != komu) {
        CreateHintW(QStringLiteral("В сгенерированном ранее приходе указан другой склад, согласование невозможно. "
                                   "Удалите приходную накладную и сгенерируйте заново."),
                    QStringLiteral("Согласование приходной накладной"));
        return false;
    }
    if (!transfer && !paired) {
        // Mode 1 forces the parties dialog, 255 leaves it to the shared setting, and any other
        // value skips it. Transfers and existing pairs do not come here at all.
        const bool show = Mode == 1
                          || (Mode == 255
                              && !TMyDBIniFile(nullptr, *FDM->Ini()).GetGenerateInInvoicesForExternalDocReasonsWithoutParamDialog());
        if (show && !ShowGetOrgsDialog(FDM, kto, komu, docReason, FSource.DocReason, false, true, true))
            return false;
    }
    local.WriteBool(outInvoicePaired::section, QStringLiteral("GenerateInInvoiceSave") + suffix, save);
    local.WriteBool(outInvoicePaired::section, QStringLiteral("GenerateInInvoiceClose") + suffix, close);

    // A saved pair may already be open; its window is reused so that one invoice is not edited in
    // two windows.
    if (pairedID != 0 && !window)
        window = FindInInvoiceFormByID(pairedID);
    if (!window) {
        window = static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"), nullptr, true));
        if (!window)
            return false;
        if (auto* here = qobject_cast<QWidget*>(parent()))
            TInInvoiceForm::IncPos(window, here->x(), here->y());
        if (pairedID != 0) {
            window->SetActiveID(pairedID);
        } else {
            // The roles turn over: the sender of the outgoing invoice becomes the supplier here,
            // and the receiver becomes the storage.
            window->SetIDORG(kto);
            window->SetIDStorage(komu);
            window->SetDateDoc(FSource.DateDoc);
            window->State().SetText(TInHeaderText::NumberDocOrgs, FSource.NumberDoc);
            if (docReason != 0)
                window->SetIDDocReason(docReason);
            window->NewOpen();
            window->SetDateDoc(FSource.DateDoc);
            FChanged = true;
        }
    } else if (!window->IsOpened() && pairedID != 0) {
        window->SetActiveID(pairedID);
    }
    // agreeRows takes its window from Target(), which reads this pointer, so it must be set before
    // that call.
    FTarget = window;
    if (!window->IsOpened())
        return false;

    // A new window got its basis and date above; an existing pair is corrected here, and only
    // where it differs, so that an unchanged invoice is not marked as changed. The basis is
    // carried over for transfers only.
    if (paired) {
        if (transfer && docReason != 0 && window->GetIDDocReason() != docReason) {
            window->SetIDDocReason(docReason);
            FChanged = true;
        }
        if (window->GetDateDoc() != FSource.DateDoc) {
            window->SetDateDoc(FSource.DateDoc);
            FChanged = true;
        }
    }
    TInInvoiceState& state = window->State();
    // The header texts are written for new and existing pairs alike; SetText reports whether the
    // text really changed.
    for (const auto& [which, text] : {std::pair{TInHeaderText::NumberDocOrgs, FSource.NumberDoc},
                                      std::pair{TInHeaderText::InfoPreq, FSource.InfoPreq},
                                      std::pair{TInHeaderText::InfoReason, FSource.DocReasonAdv},
                                      std::pair{TInHeaderText::InfoOrg, FSource.OrgAdv},
                                      std::pair{TInHeaderText::InfoStorage, FSource.StorageAdv}})
        if (state.SetText(which, text))
            FChanged = true;
    if (window->InvoiceDateShipping() != FSource.DateShipping) {
        window->SetInvoiceDateShipping(FSource.DateShipping);
        FChanged = true;
    }
    agreeRows(paired, transfer, kto);
    if (window->RowsView())
        window->RowsView()->ShowSummary();

    // Unsaved edits the user already had in that window count too, so a run that finds no
    // difference does not clear their mark.
    window->SetDocIsChanged(FChanged || window->DocIsChanged());
    if (save && window->DocIsChanged())
        window->ActionSaveExecute();
    // Closes only when nothing is left unsaved. If saving was not asked for, or the invoice is
    // still changed after it, the window is shown even with the close option on.
    if (!window->DocIsChanged() && close)
        window->close();
    else
        window->ShowForm();
    return true;
}

// Gives the VAT rate of the retail price. A transfer keeps the row's rate. Otherwise the sign of
// the shared setting chooses the way, 0 leaving the result at 0, and CheckFixNDSOut has the last
// word on the rate.
int TOutInvoicePaired::ndsOut(bool Transfer, int Nds, qint64 Goods, const QString& Barcode, qint64 Kto)
{
    if (Transfer)
        return Nds;
    TMyDBIniFile shared(nullptr, *FDM->Ini());
    const int setting = shared.GetNDSValueOut();
    int result = 0;
    // A positive setting is the rate itself, but only for goods that carry VAT: with setting 10,
    // goods at 20 get 10 and goods at 0 get 0.
    if (setting > 0) {
        result = FIBQueryValue(QStringLiteral("select nds from goods where id = :id"), {Goods}, FDM->UIBDB()).toInt() != 0
                     ? setting
                     : 0;
    } else if (setting < 0) {
        // The purchase rate is repeated if the setting asks for equal rates and either the
        // supplier works with VAT or the row has a rate of its own. Otherwise the rate is derived
        // from the barcode and the rate of the goods.
        if (shared.GetEqualNDS() && (!FDM->Orgs().IsWithoutNDS(Kto, false) || Nds != 0))
            result = Nds;
        else
            result = FDM->Helpers().GetNDSFromProducerBarcodes(
                Barcode, FIBQueryValue(QStringLiteral("select nds from goods where id = :id"), {Goods}, FDM->UIBDB()).toInt());
    }
    return FDM->Helpers().CheckFixNDSOut(result);
}

// Three passes over the rows: index the incoming rows by their link, update or append one for each
// outgoing row, then for an existing pair delete those whose outgoing row is gone.
void TOutInvoicePaired::agreeRows(bool Paired, bool Transfer, qint64 Kto)
{
    TInInvoiceForm* window = Target();
    TInInvoiceData* data = window->Data();
    TClientDataSet* in = data->TaThis();
    TClientDataSet* inMarks = data->CDSMarks();
    TClientDataSet* out = FSource.Rows;
    if (!in->Active())
        return;
    // With this setting a transfer takes price and VAT from PRICE_SUP and NDS_SUP instead of PRICE
    // and NDS.
    const bool postCens = Transfer && TMyDBIniFile(nullptr, *FDM->Ini()).GetPerebrosPostCens();
    const bool autoSumma = window->GetAutoShowSumma();
    // Totals, calculated fields and controls are held back while the rows change; the guard below
    // gives them back on every way out, so new returns can be added after it.
    window->SetAutoShowSumma(false);
    data->Rows()->DisableCalcFields();
    in->DisableControls();
    out->DisableControls();
    const TBookmark outHere = out->GetBookmark();
    // An unfinished edit is cancelled first, so a half-filled incoming row is not left behind. The
    // outgoing cursor returns to its row before the controls are enabled again.
    const auto restore = qScopeGuard([&] {
        if (in->State() == dsEdit || in->State() == dsInsert)
            in->Cancel();
        if (!outHere.IsEmpty() && out->BookmarkValid(outHere))
            out->GotoBookmark(outHere);
        out->EnableControls();
        in->EnableControls();
        data->Rows()->EnableCalcFields();
        window->SetAutoShowSumma(autoSumma);
    });

    // The incoming rows by the outgoing row they were made from.
    QHash<qint64, TBookmark> byOut;
    TField* inLink = in->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"));
    // Rows without a link stay out of the index. If two rows share a link, the later one replaces
    // the earlier.
    for (in->First(); !in->Eof(); in->Next())
        if (!inLink->IsNull())
            byOut.insert(inLink->AsLargeInt(), in->GetBookmark());

    // The outgoing marks by their row.
    QMultiHash<int, int> marksByRow;
    TClientDataSet* outMarks = FSource.Marks;
    if (outMarks && outMarks->Active()) {
        TField* key = outMarks->FieldByName(QStringLiteral("IDPRIMARY"));
        // Stores row numbers, not values; the marks are read by these numbers further down, so the
        // outgoing marks must not be changed in between.
        for (int row = 0; row < outMarks->RowCount(); ++row) {
            const TDataSet::TRowScope scope(outMarks, row);
            if (scope.Valid())
                marksByRow.insert(key->AsInteger(), row);
        }
    }
    // Fields the general copy must not touch: keys that belong to one side, fields set separately
    // for the new row, and the old quantity and mark count, which do not carry over.
    static const QSet<QString> notCopied{QStringLiteral("ID_GOODS"), QStringLiteral("PRICE"), QStringLiteral("PRICE_FIRST"),
                                         QStringLiteral("PRICE_RP"), QStringLiteral("PRICE_OUT"), QStringLiteral("ID"),
                                         QStringLiteral("ID_IN_INVOICES_ROWS"), QStringLiteral("NDS_OUT"),
                                         QStringLiteral("NDS"), QStringLiteral("BARCODE"), QStringLiteral("GTIN"),
                                         QStringLiteral("QUANTITY_OLD"), QStringLiteral("QUANTITY_OLD_DNMR"),
                                         QStringLiteral("IDPRIMARY"), QStringLiteral("MARKS_COUNT")};
    QSet<qint64> outIDs;
    {
        for (out->First(); !out->Eof(); out->Next()) {
            const qint64 outID = out->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            // Remembered for the last pass, which deletes incoming rows whose link is not in this
            // set.
            outIDs.insert(outID);
            const QVariant price = postCens ? outInvoicePaired::fieldOf(out, "PRICE_SUP") : outInvoicePaired::fieldOf(out, "PRICE");
            const int nds = (postCens ? outInvoicePaired::fieldOf(out, "NDS_SUP") : outInvoicePaired::fieldOf(out, "NDS")).toInt();
            const qint64 goods = out->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
            const QString barcode = out->FieldByName(QStringLiteral("BARCODE"))->AsString();
            // Rounded to two decimals, so 12.346 becomes 12.35. It is taken from PRICE even if the
            // purchase price comes from PRICE_SUP.
            const double priceOut = kmRoundTo(out->FieldByName(QStringLiteral("PRICE"))->AsFloat(), -2);
            if (Paired && byOut.contains(outID)) {
                in->GotoBookmark(byOut.value(outID));
                in->Edit();
                bool changed = outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("ID_GOODS")), outInvoicePaired::fieldOf(out, "ID_GOODS"));
                // Numerator and denominator are compared as one fraction and written together, so
                // the row does not end up with a mix of old and new.
                if (outInvoicePaired::quantity(in) != outInvoicePaired::quantity(out)) {
                    in->FieldByName(QStringLiteral("QUANTITY"))->SetValue(outInvoicePaired::fieldOf(out, "QUANTITY"));
                    in->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(outInvoicePaired::fieldOf(out, "QUANTITY_DNMR"));
                    changed = true;
                }
                // The card is carried over only in a transfer; the copy for new rows below makes
                // the same exception.
                if (Transfer)
                    changed |= outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("ID_CARDS")), outInvoicePaired::fieldOf(out, "ID_CARDS"));
                changed |= outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("PRICE")), price);
                changed |= outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("NDS")), nds);
                if (Transfer)
                    changed |= outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("PRICE_OUT")), priceOut);
                changed |= outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("NDS_OUT")),
                                        ndsOut(Transfer, outInvoicePaired::fieldOf(out, "NDS").toInt(), goods, barcode, Kto));
                if (!Transfer) {
                    TField* adv = in->FieldByName(QStringLiteral("ADVPRICESIN"));
                    const QString text = outInvoicePaired::advPrice(out);
                    // The field is a list separated by semicolons. The price is added only if it
                    // differs from the last one: after "100.00;105.50" another 105.50 adds
                    // nothing, while 100.00 is added again.
                    const QStringList items = adv->AsString().split(u';', Qt::SkipEmptyParts);
                    if (items.isEmpty() || items.last() != text) {
                        QString list = adv->AsString();
                        IncStr(list, text, QStringLiteral(";"));
                        adv->SetValue(list);
                        changed = true;
                    }
                }
                // The row was put into edit before it was known whether anything differs. Without
                // a difference the edit is cancelled, so the row and the invoice stay unmarked.
                if (changed) {
                    in->Post();
                    FChanged = true;
                } else {
                    in->Cancel();
                }
                continue;
            }
            FChanged = true;
            in->Append();
            in->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(goods);
            outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("PRICE")), price);
            in->FieldByName(QStringLiteral("NDS"))->SetValue(nds);
            outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("PRICE_REGISTRY")), outInvoicePaired::fieldOf(out, "PRICE_REGISTRY"));
            in->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(priceOut);
            // This link is what the next run, FindFormWithRows and the delete pass recognise the
            // row by.
            in->FieldByName(QStringLiteral("ID_OUT_INVOICES_ROWS"))->SetValue(outID);
            in->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(ndsOut(Transfer, nds, goods, barcode, Kto));
            outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("BARCODE")), outInvoicePaired::fieldOf(out, "BARCODE"));
            outInvoicePaired::setIfDiffers(in->FieldByName(QStringLiteral("GTIN")), outInvoicePaired::fieldOf(out, "GTIN"));
            // Copies the remaining fields by name, so a stored field present in both datasets
            // travels without being listed here. Calculated and read-only targets are skipped.
            for (int i = 0; i < out->FieldCount(); ++i) {
                TField* f = out->Fields(i);
                const QString name = f->FieldName().toUpper();
                if (f->FieldKind() != fkData || notCopied.contains(name) || (name == u"ID_CARDS" && !Transfer))
                    continue;
                TField* target = in->FindField(name);
                if (!target || target->FieldKind() != fkData || target->ReadOnly())
                    continue;
                const QVariant v = f->AsVariant();
                // An empty date is not copied, which leaves the field of the new row as it was.
                if (outInvoicePaired::isZeroDate(v))
                    continue;
                outInvoicePaired::setIfDiffers(target, v);
            }
            if (!Transfer) {
                TField* adv = in->FieldByName(QStringLiteral("ADVPRICESIN"));
                QString list = adv->AsString();
                IncStr(list, outInvoicePaired::advPrice(out), QStringLiteral(";"));
                adv->SetValue(list);
            }
            data->Rows()->SetRecord();
            in->Post();
            // Both keys are the rows' local numbers in their own datasets: marks are looked up by
            // the outgoing one and attached to the incoming one.
            const int key = in->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
            const int outKey = out->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
            QList<int> markRows = marksByRow.values(outKey);
            // QMultiHash returns the latest insertion first, so the row numbers are sorted to keep
            // the marks in their original order.
            std::sort(markRows.begin(), markRows.end());
            int added = 0;
            for (int row : markRows) {
                QVariantList v;
                {
                    // The values are taken out while the scope holds the source row, and written
                    // after it has ended.
                    const TDataSet::TRowScope scope(outMarks, row);
                    v = {outInvoicePaired::fieldOf(outMarks, "BARCODE"), outInvoicePaired::fieldOf(outMarks, "BOXNUMBER"), outInvoicePaired::fieldOf(outMarks, "SGTIN")};
                }
                inMarks->Append();
                inMarks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(key);
                outInvoicePaired::setIfDiffers(inMarks->FieldByName(QStringLiteral("BARCODE")), v[0]);
                outInvoicePaired::setIfDiffers(inMarks->FieldByName(QStringLiteral("BOXNUMBER")), v[1]);
                outInvoicePaired::setIfDiffers(inMarks->FieldByName(QStringLiteral("SGTIN")), v[2]);
                inMarks->Post();
                ++added;
            }
            // The count is set from the marks really added, since MARKS_COUNT is not copied from
            // the outgoing row.
            if (added > 0) {
                in->Edit();
                in->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(added);
                in->Post();
            }
        }
        // Rows with no link or a link of 0 are deleted as well, so a row entered by hand in the
        // paired invoice does not survive the agreement.
        if (Paired) {
            for (in->First(); !in->Eof();) {
                if (inLink->IsNull() || inLink->AsLargeInt() == 0 || !outIDs.contains(inLink->AsLargeInt())) {
                    // No Next here: the deletion brings the following row under the cursor, and a
                    // further step would skip it.
                    data->DeleteCurrentRow();
                    FChanged = true;
                } else {
                    in->Next();
                }
            }
        }
        in->First();
    }
}
