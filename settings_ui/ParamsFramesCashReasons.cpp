// The document bases of sale and return checks.
#include "settings_ui/ParamsFramesCash.h"

#include "core/SysUtils.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace cashReasonsFrame {
namespace {

// One line of a page. Kind and Mode serve both as arguments of the settings' accessors and as
// pieces of the stored key: Kind "Diskont" with Mode "BN" reads and writes "DiskontosnovBN", so
// changing either string cuts the row off from values already saved.
struct TCashReasonRow
{
    const char* Caption;
    // Kind and Mode go through QLatin1String, so they must stay plain Latin text; only the caption
    // is decoded as UTF-8.
    const char* Kind;
    // Empty in the rows that need no suffix; the key of the edit then ends in "osnov".
    const char* Mode;
};

// The sale page shows the rows in this order. No pair of Kind and Mode occurs twice; a repeated
// pair would put two edits on one key.
const TCashReasonRow SaleReasons[] = {
    {"Основание для наличного расчета:", "Default", ""},
    {"Основание для безналичных чеков:", "BN", ""},
    {"Основание для банковских карт:", "BN1", ""},
    {"Основание для сертификатов:", "Sert", ""},
    {"Основание для дисконтных карт (нал):", "Diskont", ""},
    {"Дисконтные карты (безнал):", "Diskont", "BN"},
    {"Дисконтные карты (банк. карта):", "Diskont", "BN1"},
    {"Дисконтные карты (сертификаты):", "Diskont", "Sert"},
    {"Пенсионные удостоверения (нал):", "Pension", ""},
    {"Пенсионные удостоверения (безнал):", "Pension", "BN"},
    {"Пенсионные удостоверения (банк.карта):", "Pension", "BN1"},
    {"Пенсионные удостоверения (серт):", "Pension", "Sert"},
    {"Основание для VIP (нал):", "VIP", ""},
    {"VIP (безнал):", "VIP", "BN"},
    {"VIP (банк.карта):", "VIP", "BN1"},
    {"VIP (сертификат):", "VIP", "Sert"},
    {"Страховые полисы (нал):", "Insurance", ""},
    {"Страховые полисы (безнал):", "Insurance", "BN"},
    {"Страховые полисы (банк.карта):", "Insurance", "BN1"},
    {"Страховые полисы (сертификаты):", "Insurance", "Sert"},
    {"Накопительный дисконт (нал):", "Diskont1", ""},
    {"Накопительный дисконт (безнал):", "Diskont1", "BN"},
    {"Накопительный дисконт (банк.карта):", "Diskont1", "BN1"},
    {"Накопительный дисконт (сертифик):", "Diskont1", "Sert"},
    {"Заказы (нал):", "Preq", ""},
    {"Заказы (безнал):", "Preq", "BN"},
    {"Заказы (банк.карта):", "Preq", "BN1"},
    {"Заказы (сертификаты):", "Preq", "Sert"},
};

// Mode is empty in all four rows and the return page doesn't read it: the accessors for returns
// take the Kind alone.
const TCashReasonRow ReturnReasons[] = {
    {"Основание для наличного расчета:", "Default", ""},
    {"Основание для безналичных чеков:", "BN", ""},
    {"Основание для кредитных карт:", "BN1", ""},
    {"Основание для сертификатов:", "Sert", ""},
};

// A pick-list edit of the document bases usable for checks.
TkmComboEdit* reasonEdit()
{
    auto* edit = new TkmComboEdit;
    edit->setMinimumWidth(260);
    InitComboEdit<tr7RefElementDocReasons>(edit, QStringLiteral("FilterIsCashReason"));
    return edit;
}

// The basis id as the edit's element takes it, and back: an empty or non-numeric id is 0.
QVariant reasonToEdit(qint64 ID) { return ID == 0 ? QString() : QString::number(ID); }
// Spaces round the id are dropped first, so " 15 " gives 15. The 0 of a cleared edit is what
// reasonToEdit shows as blank again.
qint64 reasonFromEdit(const QVariant& V) { return StrToInt64Def(V.toString().trimmed(), 0); }

} // namespace
} // namespace cashReasonsFrame

// Lays out three columns (caption, edit, switch), where the return page needs only captions and
// edits.
TParamsFrameDocsInvoicesCashReasons::TParamsFrameDocsInvoicesCashReasons(QWidget* Parent) : TParamsPage(Parent)
{
    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    auto* header = new QLabel(QStringLiteral("Отключить \nфиксиров.\nоснования:"));
    // Heads the check boxes of column 2 and takes row 0, which is why the reasons are counted from
    // row 1.
    grid->addWidget(header, 0, 2);
    AddControl(QString(), table);
    const QString checkHint = QStringLiteral(
        "Отключить фиксированные основания: \nОтключение оснований, указываемых\n"
        "в фиксированных скидках для данного типа чеков.\nЕсли установить флаг, то к товару будет применено основание, \n"
        "выбранное здесь. Если снять флаг, то к товару будет применено\nфиксированное основание.");

    int row = 1;
    for (const cashReasonsFrame::TCashReasonRow& r : cashReasonsFrame::SaleReasons) {
        // Kind and Mode become strings of their own because the lambdas below keep copies of them
        // and outlive this pass of the loop.
        const QString kind = QLatin1String(r.Kind);
        const QString mode = QLatin1String(r.Mode);
        auto* caption = new QLabel(QString::fromUtf8(r.Caption));
        TkmComboEdit* edit = cashReasonsFrame::reasonEdit();
        caption->setBuddy(edit);
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        BindCustom(
            edit, TParamStore::Shared, QStringLiteral("common"), kind + QStringLiteral("osnov") + mode,
            [this, kind, mode]() -> QVariant { return cashReasonsFrame::reasonToEdit(Shared().GetDocReasonFor(kind, mode)); },
            [this, kind, mode](const QVariant& V) { Shared().SetDocReasonFor(kind, mode, cashReasonsFrame::reasonFromEdit(V)); });
        // The row of Default with an empty Mode is the one without a switch; the other 27 rows get
        // one.
        if (kind != QLatin1String("Default") || !mode.isEmpty()) {
            auto* box = new QCheckBox;
            box->setToolTip(checkHint);
            grid->addWidget(box, row, 2, Qt::AlignHCenter);
            // A label has one buddy, so the first box made takes it: the box of the "BN" row, as
            // the row above has none.
            if (!header->buddy())
                header->setBuddy(box);
            // This key spells "Osnov" with a capital: Kind "VIP" with Mode "Sert" gives
            // "DisableFixOsnForVIPOsnovSert", beside "VIPosnovSert" for the edit.
            BindCustom(
                box, TParamStore::Shared, QStringLiteral("common"),
                QStringLiteral("DisableFixOsnFor") + kind + QStringLiteral("Osnov") + mode,
                [this, kind, mode]() -> QVariant { return Shared().GetDisableFixDocReasonFor(kind, mode); },
                [this, kind, mode](const QVariant& V) { Shared().SetDisableFixDocReasonFor(kind, mode, V.toBool()); });
        }
        ++row;
    }
    // Column 3 holds nothing and takes the spare width, which keeps the captions, edits and boxes
    // together.
    grid->setColumnStretch(3, 1);
    AddStretch();
    LoadBindings();
}

TParamsFrameDocsInvoicesCashReasonsReturn::TParamsFrameDocsInvoicesCashReasonsReturn(QWidget* Parent)
    : TParamsPage(Parent)
{
    auto* table = AddControl(QString(), new TCaptionTable);
    for (const cashReasonsFrame::TCashReasonRow& r : cashReasonsFrame::ReturnReasons) {
        const QString kind = QLatin1String(r.Kind);
        TkmComboEdit* edit = table->Add(QString::fromUtf8(r.Caption), cashReasonsFrame::reasonEdit());
        // The fixed ending, as in "BN1osnovreturn", keeps the return bases on keys apart from
        // those of the sale bases.
        BindCustom(
            edit, TParamStore::Shared, QStringLiteral("common"), kind + QStringLiteral("osnovreturn"),
            [this, kind]() -> QVariant { return cashReasonsFrame::reasonToEdit(Shared().GetDocReasonReturnFor(kind)); },
            [this, kind](const QVariant& V) { Shared().SetDocReasonReturnFor(kind, cashReasonsFrame::reasonFromEdit(V)); });
    }
    AddStretch();
    LoadBindings();
}
