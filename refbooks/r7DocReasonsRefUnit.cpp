/*
 * Shows the book of document reasons in the shared list window, with readable text in place of
 * stored codes. When the table opens, TableAfterOpen hangs text handlers on the code fields, sets
 * the display format of the flags and gives the columns their captions. The two invoice colour
 * columns go another way: the grid's draw event, set in the constructor, leads to
 * GridDrawColumnCell, which paints a swatch from the field's number.
 */
#include "refbooks/r7DocReasonsRefUnit.h"

#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "services/GisMTUtilsCodes.h"
#include "services/MDLPUtilsCodes.h"

#include <QPainter>
#include <functional>

namespace r7DocReasonsRefUnit {
namespace {

// Captions of the list's columns.
const struct
{
    // Plain ASCII, as it is looked up through fromLatin1.
    const char* field;
    // UTF-8 text, so it must be decoded with fromUtf8; fromLatin1 would garble the Cyrillic.
    const char* caption;
} kDocReasonsCaptions[] = {
    {"ID", "Код"},
    {"CODE", "Симв. код"},
    {"NAME", "Наименование"},
    {"INVOICE_TYPE_NAME", "Тип документа"},
    {"IS_IN", "Приходы"},
    {"IS_OUT", "Расходы"},
    {"IS_PAY", "Форма оплаты"},
    {"IS_AUTO_MONEY", "Автооплата"},
    {"IS_MONEY_CLIENT", "Взаиморасчеты с покупателями"},
    {"IS_MONEY_SUPPLIER", "Взаиморасчеты с поставщиками"},
    {"IS_INVOICE_CL_N_AG", "Расходы - требуется контрагент"},
    {"IS_CASH_REASON", "Чеки ТЗ"},
    {"IN_INVOICES_COLOR", "Цвет приходных накладных"},
    {"IN_INVOICES_COLOR_FONT", "Цвет шрифта приходных накладных"},
    {"NAME_USER", "Пользователь"},
    {"REGDT", "Время создания/изменения"},
    {"MDLP_RR", "МДЛП - регистратор выбытия"},
    {"MDLP_WITHDRAWAL_TYPE", "МДЛП: тип вывода из оборота"},
    {"MDLP_WITHDRAWAL_REASON", "МДЛП: причина вывода из оборота"},
    {"MDLP_DESTRUCTION_TYPE", "МДЛП: причина (тип) передачи на уничтожение"},
    {"MDLP_DESTRUCTION_REASON", "МДЛП: причина (основание) передачи на уничтожение"},
    {"MDLP_OUT_DISABLED", "МДЛП - запрещены в расходах"},
    {"MDLP_OUT_MIX_DISABLED", "МДЛП - запрещены вперемежку"},
    {"MDLP_WITHDRAWAL_WO_KKT", "МДЛП - продажа мимо ККТ"},
    {"GISMT_OUT_ACTION", "ГИС МТ: причина выбытия"},
    {"GISMT_OUT_DOCUMENT_TYPE", "ГИС МТ: тип первичного документа"},
    {"GISMT_OUT_WITHDRAWAL_TYPE", "ГИС МТ: описание вывода из оборота"},
};

// The name of a stored code; Null shows nothing.
void showCode(TDataSet* DataSet, const char* Field, const std::function<QString(const QString&)>& Name)
{
    TField* f = DataSet->FindField(QString::fromLatin1(Field));
    if (!f)
        return;
    // The handler runs after showCode has returned, so it keeps its own copy of Name. Blanks
    // around the stored code are cut off before the lookup.
    f->OnGetText = [Name](TField* Sender, QString& Text, bool) {
        Text = Sender->IsNull() ? QString() : Name(Sender->AsString().trimmed());
    };
}

} // namespace
} // namespace r7DocReasonsRefUnit

TR7DocReasonsRefForm::TR7DocReasonsRefForm(QObject* Owner) : Tr7RefForm(Owner)
{
    SetCaption(QStringLiteral("Справочник оснований приходных и расходных документов"));
    Grid->OnDrawColumnCell = [this](QObject*, QPainter& Canvas, const QRect& Rect, int, TkmColumn* Column,
                                    TGridDrawState) { GridDrawColumnCell(Canvas, Rect, Column); };
}

TkmRefElementClass TR7DocReasonsRefForm::GetElementClass() { return &tr7RefElementDocReasons::staticMetaObject; }

void TR7DocReasonsRefForm::TableAfterOpen(TDataSet* DataSet)
{
    // The base handler runs first, so the texts, formats and captions set below are applied on top
    // of its work.
    Tr7RefForm::TableAfterOpen(DataSet);
    r7DocReasonsRefUnit::showCode(DataSet, "MDLP_WITHDRAWAL_TYPE",
                                  [](const QString& c) { return TMDLPUtils::GetWithdrawalTypeName(c, true); });
    r7DocReasonsRefUnit::showCode(DataSet, "MDLP_WITHDRAWAL_REASON",
                       [](const QString& c) { return TMDLPUtils::GetWithdrawalReasonName(c, true); });
    r7DocReasonsRefUnit::showCode(DataSet, "MDLP_DESTRUCTION_TYPE",
                                  [](const QString& c) { return TMDLPUtils::GetDESTRUCTIONTypeName(c, true); });
    r7DocReasonsRefUnit::showCode(DataSet, "MDLP_DESTRUCTION_REASON",
                       [](const QString& c) { return TMDLPUtils::GetDestructionReasonName(c, true); });
    r7DocReasonsRefUnit::showCode(DataSet, "GISMT_OUT_ACTION",
                       [](const QString& c) { return TGisMTUtils::GetName(TGisMTUtils::GisMTWithdrawReasons, c, true); });
    r7DocReasonsRefUnit::showCode(DataSet, "GISMT_OUT_DOCUMENT_TYPE",
                       [](const QString& c) { return TGisMTUtils::GetName(TGisMTUtils::GisMTDocumentTypes, c, true); });
    SetFieldsDisplayFormat(DataSet, QStringLiteral("V;; ;"), QStringLiteral("IS_*"), false, true);
    // These flags do not begin with IS_, so the mask of the previous call misses them and they are
    // listed by name.
    SetFieldsDisplayFormat(DataSet, QStringLiteral("V;; ;"),
                           QStringLiteral("MDLP_RR;MDLP_OUT_DISABLED;MDLP_OUT_MIX_DISABLED;MDLP_WITHDRAWAL_WO_KKT"));
    // A caption whose field is not in the opened table is skipped.
    for (const auto& c : r7DocReasonsRefUnit::kDocReasonsCaptions)
        if (TField* f = DataSet->FindField(QString::fromLatin1(c.field)))
            f->SetDisplayLabel(QString::fromUtf8(c.caption));
}

void TR7DocReasonsRefForm::GridDrawColumnCell(QPainter& Canvas, const QRect& Rect, TkmColumn* Column)
{
    if (!Column || (Column->FieldName().compare(QStringLiteral("IN_INVOICES_COLOR"), Qt::CaseInsensitive) != 0 &&
                    Column->FieldName().compare(QStringLiteral("IN_INVOICES_COLOR_FONT"), Qt::CaseInsensitive) != 0))
        return;
    TField* f = Column->Field();
    const QColor grid = TColorToQColor(Grid->Color());
    Canvas.fillRect(Rect, grid);
    const QRect frame = Rect.adjusted(2, 2, -2, -2);
    // The frame is a filled black box that the last fill covers except for one pixel on each side:
    // a 60 by 20 cell gives a 56 by 16 box and a 54 by 14 swatch.
    Canvas.fillRect(frame, Qt::black);
    bool number = false;
    // A null or non-numeric value leaves number false and shows the grid's colour, while a stored
    // 0 is a number and is painted as a colour of its own.
    const int value = f && !f->IsNull() ? f->AsString().trimmed().toInt(&number) : 0;
    Canvas.fillRect(frame.adjusted(1, 1, -1, -1), number ? TColorToQColor(value) : grid);
}
