// The marks editor's steps for one scanned or typed code: classified, refused when too short,
// when the database forbids a bare SGTIN (incoming), when the batch an outgoing row ships does not
// hold it or the user declines its state there, when the user declines going past the row's units
// or a barcode that differs, or when it is in the list or on another row already; else added.
#include "marking/EditMarksListUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_out/OutInvoiceMarks.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/MDLPUtilsMarks.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

namespace {

const QString scanLineBreak = QStringLiteral("\r\n");

void playMarkSound(const char* Name)
{
    AppIniFile().PlaySound(QLatin1String(Name));
}

bool confirmedWithSound(const QString& Text)
{
    playMarkSound("InvoiceMarkConfirm");
    return GetConfirm(Text) == 1;
}

// The bare, tobacco and ordinary paths of addCode share this one set of flags, so all three
// correct a barcode the same way before comparing it with FBarcode.
QString correctedBarcode(const QString& Code)
{
    return CorrectBarCode(Code, false, false, false, false);
}

} // namespace

// ScanCode is a reference and is emptied only after the mark has been added, so a refused code
// stays with the caller. The refresh keeps the new mark current: appendMark leaves the cursor on
// it and the refresh finds the row again by KEY_LOCAL.
void TEditMarksListForm::kmBarCodeScanerReceiver1ScannerEvent(QString& ScanCode)
{
    try {
        if (!FOwnerMarks || !addCode(ScanCode))
            return;
        ActionRefreshExecute();
        setChanged(true);
        fillLabels();
        ScanCode.clear();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// Returns true only once a row has been posted; a refusal comes before any append and leaves the
// list as it was.
bool TEditMarksListForm::addCode(const QString& Code)
{
    if (Code.size() <= 14) {
        playMarkSound("InvoiceMarkError");
        CreateHintW(QStringLiteral("Слишком маленький код для марки!\r\nОтсканируйте товарную марку"));
        return false;
    }
    const bool tobacco = gisMTGroup().compare(QLatin1String("tobacco"), Qt::CaseInsensitive) == 0;
    QString sgtin = TMDLPUtils::ExtractSGTIN(Code);
    const QString gtin = TMDLPUtils::ExtractGTIN(Code);
    const QString sscc = TMDLPUtils::ExtractSSCC(Code);
    // With nothing extracted, a code of 27 characters, or 21 for tobacco, is itself the SGTIN. The
    // later test sgtin == Code recognises this case, so the value must be the whole Code.
    if (sgtin.isEmpty() && sscc.isEmpty() && (Code.size() == 27 || (Code.size() == 21 && tobacco)))
        sgtin = Code;

    if (!FOutgoing && !FDM->Goods().CheckScanCodeBlockInputCleanSGTIN(Code, true))
        return false;
    if (FOutgoing && TMyDBIniFile(nullptr, *FDM->Ini()).GetMDLPNeedCheckMarksOutInvoices()
        && !batchAllows(Code, sgtin, sscc))
        return false;
    // The count is taken before the new mark goes in, so equality already means one too many: with
    // 10 units and 10 marks the eleventh asks, while with 2.5 units the third is added and the
    // fourth asks.
    if (FQuantity <= TRational(CDSMarks->RecordCount())
        && !confirmedWithSound(QStringLiteral("Количество марок будет превышать количество единиц товара\r\nПродолжить?")))
        return false;

    if (!sscc.isEmpty()) {
        if (duplicate(QStringLiteral("BOXNUMBER"), sscc, QStringLiteral("Данный SSCC уже внесен в текущий список"),
                      QStringLiteral("Данный SSCC уже найден в других товарах в накладной")))
            return false;
    } else if (!sgtin.isEmpty()) {
        if (duplicate(QStringLiteral("SGTIN"), sgtin, QStringLiteral("Данный SGTIN уже внесён в текущий список!"),
                      QStringLiteral("Данный SGTIN уже найден в других товарах в накладной!")))
            return false;
    } else if (duplicate(QStringLiteral("BARCODE"), Code, QStringLiteral("Данная марка уже внесена в текущий список!"),
                         QStringLiteral("Данная марка уже найдена в других товарах в наклданой!"))) {
        return false;
    }

    if (!sscc.isEmpty()) {
        appendMark(QString(), QString(), sscc);
        return true;
    }
    // A bare SGTIN starts with the 14 characters of its GTIN, and the barcode is those without the
    // first: 04601234567893 gives 4601234567893. BARCODE stays empty, since there is no fuller
    // code than the SGTIN.
    if (!sgtin.isEmpty() && sgtin == Code) {
        const QString ownGtin = Code.left(14);
        if (!confirmBarcodes(correctedBarcode(ownGtin.right(13)), ownGtin))
            return false;
        appendMark(QString(), sgtin, QString());
        return true;
    }
    // Codes without an SGTIN are sorted by kind only for goods neither flagged as marked nor in an
    // MDLP group. For other goods they go on to the GTIN comparison and the length warning below.
    if (sgtin.isEmpty() && !FIsMarking && !inMDLPGroup()) {
        if (tobacco) {
            // Codes of 21 or 27 characters became an SGTIN above, so other lengths arrive here.
            // One of 18 gives a second part of 4 characters and is questioned, as is a first part
            // that is not a number or is all zeros.
            const QString first = Code.left(14), second = Code.mid(14, 7);
            bool number = false;
            const qint64 value = first.toLongLong(&number);
            if ((first.size() != 14 || second.size() != 7 || !number || value == 0)
                && !confirmedWithSound(QStringLiteral("Код не опознан как код табачного изделия.\r\nПродолжить?")))
                return false;
            const QString barcode = correctedBarcode(first.mid(1));
            if (barcode != FBarcode
                && !confirmedWithSound(QStringLiteral("Штрихкод в выбираемой позиции (") + FBarcode
                                       + QStringLiteral(") и штрихкод в табачной марке (") + barcode
                                       + QStringLiteral(") не совпадают") + scanLineBreak + QStringLiteral("Продолжить?")))
                return false;
            appendMark(Code, first + second, QString());
            insertedNotice(QStringLiteral("Маркированные товары"), 1);
        } else if (FDM->Marks().IDGOODSInFilterEGAIS(FIDGoods) || FDM->Marks().IDGOODSInFilterEGAISBEER(FIDGoods)) {
            // This branch and the next store the same row, with the whole code in BARCODE; they
            // differ only in the header of the notice.
            appendMark(Code, QString(), QString());
            insertedNotice(QStringLiteral("Вино-водочные изделия"), -1);
        } else {
            appendMark(Code, QString(), QString());
            insertedNotice(QStringLiteral("Неопознанный тип товара"), -1);
        }
        return true;
    }
    if (!confirmBarcodes(correctedBarcode(gtin.mid(1)), gtin))
        return false;
    appendMark(Code, sgtin, QString());
    const bool milk = gisMTGroup().compare(QLatin1String("milk"), Qt::CaseInsensitive) == 0;
    const int length = int(sgtin.size());
    // The check follows the append, so a wrong length only warns and the mark stays in the list.
    // An empty SGTIN is reported as size 0.
    if (length != (milk ? 26 : 27)) {
        playMarkSound("InvoiceMarkDoubleError");
        CreateHintW((milk ? QStringLiteral("Внимание: некорректный SGTIN для молочки, размер = ")
                          : QStringLiteral("Внимание: некорректный SGTIN, размер = "))
                        + QString::number(length) + QStringLiteral(", должно быть ") + QString::number(milk ? 26 : 27)
                        + QStringLiteral(" символов"),
                    QStringLiteral("Внимание!"), 3);
    }
    return true;
}

bool TEditMarksListForm::batchAllows(const QString& Code, const QString& Sgtin, const QString& Sscc)
{
    const TMarkType type = !Sgtin.isEmpty() ? TMarkType::mtSGTIN : !Sscc.isEmpty() ? TMarkType::mtSSCC : TMarkType::mtMark;
    const QString code = !Sgtin.isEmpty() ? Sgtin : !Sscc.isEmpty() ? Sscc : Code;
    // The batch comes from the invoice window's row, and MarkStatusReaction turns the status found
    // into one of three outcomes. Only Ask leaves the decision to the user.
    const TMarkStatusReaction reaction =
        MarkStatusReaction(FDM->Marks().MarkStatus(FOwnerMarks->RowBatch(FIDPrimary), code, type, false).Status);
    switch (reaction.Kind) {
    case TMarkStatusReaction::TKind::Add:
        return true;
    case TMarkStatusReaction::TKind::Ask:
        return GetConfirm(reaction.Text) == 1;
    case TMarkStatusReaction::TKind::Refuse:
        CreateHintW(reaction.Text, QStringLiteral("Внимание!"), 5);
        return false;
    }
    return false;
}

// Looks first in this list, then in the invoice window's marks, and picks the text for the place
// that held the value. The second search skips rows with this FIDPrimary, so a mark just deleted
// from the list can be scanned again before saving.
bool TEditMarksListForm::duplicate(const QString& Field, const QString& Value, const QString& InList,
                                   const QString& InInvoice)
{
    bool found = false, inList = false;
    {
        const TControlsOff off(CDSMarks);
        const TBookmark here = CDSMarks->GetBookmark();
        TField* f = CDSMarks->FieldByName(Field);
        // The loop steps once more after a match, so the cursor does not stay on the found row;
        // the bookmark returns it to where it was.
        for (CDSMarks->First(); !CDSMarks->Eof() && !found; CDSMarks->Next())
            found = inList = f->AsString() == Value;
        if (!here.IsEmpty())
            CDSMarks->GotoBookmark(here);
    }
    if (!found) {
        // The row's own marks in the window are this list's former state.
        TClientDataSet* owner = FOwnerMarks->InvoiceMarks();
        const TControlsOff off(owner);
        const TBookmark here = owner->GetBookmark();
        TField* f = owner->FieldByName(Field);
        TField* row = owner->FieldByName(QStringLiteral("IDPRIMARY"));
        for (owner->First(); !owner->Eof() && !found; owner->Next())
            found = row->AsInteger() != FIDPrimary && f->AsString() == Value;
        if (!here.IsEmpty())
            owner->GotoBookmark(here);
    }
    if (!found)
        return false;
    playMarkSound("InvoiceMarkDoubleError");
    CreateHintW(inList ? InList : InInvoice);
    return true;
}

bool TEditMarksListForm::confirmBarcodes(const QString& Barcode, const QString& Gtin)
{
    // One match is enough: a differing GTIN is not mentioned when the barcode agrees, nor the
    // reverse. The question comes up only when both differ.
    if (FBarcode == Barcode || FGTIN == Gtin)
        return true;
    return confirmedWithSound(QStringLiteral("Штрихкод в выбираемой позиции (") + FBarcode + QStringLiteral(") и штрихкод товара (")
                              + Barcode + QStringLiteral("),") + scanLineBreak + QStringLiteral("а также GTIN (") + FGTIN
                              + QStringLiteral(") и GTIN товара (") + Gtin + QStringLiteral(") - не совпадают") + scanLineBreak
                              + QStringLiteral("Продолжить?"));
}

void TEditMarksListForm::appendMark(const QString& Barcode, const QString& Sgtin, const QString& Box)
{
    CDSMarks->Append();
    // The key comes from the same counter as in loadMarks, so keys do not repeat within the
    // window. ID is left unset, which makes the refresh pass the row by.
    CDSMarks->FieldByName(QStringLiteral("KEY_LOCAL"))->SetValue(++FNextKey);
    CDSMarks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(FIDPrimary);
    for (const auto& [name, value] : {std::pair{"BARCODE", Barcode}, std::pair{"SGTIN", Sgtin}, std::pair{"BOXNUMBER", Box}}) {
        TField* f = CDSMarks->FieldByName(QLatin1String(name));
        // An empty part is stored as null, not as an empty string, so the grid handler does not
        // colour a missing SGTIN red.
        if (value.isEmpty())
            f->Clear();
        else
            f->SetValue(value);
    }
    CDSMarks->Post();
}

void TEditMarksListForm::insertedNotice(const QString& Header, int Seconds)
{
    playMarkSound("InvoiceMarkInserted");
    CreateHint(QStringLiteral("Марка добавлена в список"), Header, Seconds);
}
