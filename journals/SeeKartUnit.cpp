/*
 * Lays out a table of captions and column names as pairs of labels, and refills the value labels
 * whenever the dataset's current row changes. The constructor builds the grid from the table and
 * records each column with its label in FLabels, which Refresh and ValueText then walk. A
 * file-level pointer holds the latest panel for Current until that panel is destroyed or Forget is
 * called.
 */
#include "journals/SeeKartUnit.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>

namespace seeKartUnit {
namespace {

QPointer<TSeeKartForm> panel;

struct TItem
{
    // Caption is read as UTF-8 because it holds Cyrillic text, Column as Latin-1.
    const char* Caption;
    const char* Column;
};

// By rows of the window; the price shown is the sale price, its mark-up over the supplier's price.
const QList<QList<TItem>> rows = {
    {{"Код:", "CODE_GOODS"}, {"Карточка:", "ID_CARDS"}, {"Наименование:", "NAME_GOODS"}},
    {{"Срок хран.:", "SHELF_LIFE_CARDS"}, {"Цена:", "PRICE_OUT"}, {"(%):", "PERCENT"}, {"Ед.Изм.:", "UNITS_GOODS"}},
    {{"Серия:", "SERIA_CARDS"}, {"Цена произв:", "PRICE_FIRST_CARDS"}, {"(%):", "PERCENT_FIRST"}, {"Емкость:", "PLACE_CAP"}},
    {{"Сертификат:", "CERTIFICATE_CARDS"}, {"Цена прод.:", "PRICE_OUT"}, {"Фасовка:", "QUANTITY_DNMR"}},
    {{"№ анализа", "ANALIZE_CARDS"}},
    {{"Приход(дата):", "DATE_DOC_II"}, {"Приход:", "QUANTITY_STRING"}},
    {{"Номер накл.:", "NUMBER_DOC_II"}, {"Остаток:", "BALANCE_STRING"}},
    {{"Склад:", "NAME_STORAGE"}},
    {{"Контрагент:", "NAME_ORGS_FIRST"}},
    {{"Срок сертификата:", "SHELF_LIFE_CERTIFICATE_CARDS"}},
    {{"Наименование сертифицирующего органа:", "NAME_CERTIFIERS"}},
};

} // namespace
} // namespace seeKartUnit

TSeeKartForm::TSeeKartForm(QWidget* Owner, TDataSet* Data) : TForm(Owner), FData(Data)
{
    setObjectName(QStringLiteral("SeeKartForm"));
    SetCaption(QStringLiteral("Параметры карточки"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Closing the window destroys it, which runs the destructor and empties the pointer behind
    // Current.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* g = new QGridLayout(this);
    for (int r = 0; r < seeKartUnit::rows.size(); ++r) {
        // An item takes two grid columns, caption then value, so a row of three items fills
        // columns 0 to 5.
        int c = 0;
        for (const seeKartUnit::TItem& item : seeKartUnit::rows[r]) {
            g->addWidget(new QLabel(QString::fromUtf8(item.Caption), this), r, c++);
            auto* value = new QLabel(this);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            g->addWidget(value, r, c++);
            FLabels.append({QString::fromLatin1(item.Column), value});
        }
    }
    seeKartUnit::panel = this;
    // With the panel as context object, the connection ends when the panel is destroyed.
    if (FData)
        connect(FData, &TDataSet::currentRowChanged, this, [this] { Refresh(); });
    Refresh();
}

TSeeKartForm::~TSeeKartForm()
{
    // A panel that is no longer the current one must not clear the pointer to a newer one.
    // Clearing comes before the signal, so a listener to freed() no longer gets this panel from
    // Current.
    if (seeKartUnit::panel == this)
        seeKartUnit::panel = nullptr;
    emit freed();
}

TSeeKartForm* TSeeKartForm::Current()
{
    return seeKartUnit::panel;
}

void TSeeKartForm::Forget()
{
    // Only the pointer is dropped; an open window stays on screen and keeps following its dataset.
    seeKartUnit::panel = nullptr;
}

QString TSeeKartForm::ValueText(const QString& Column) const
{
    // The match ignores case and the first one wins, which matters for PRICE_OUT, shown twice with
    // the same text. An unknown column gives an empty string, just as an empty label does.
    for (const auto& [column, label] : FLabels)
        if (column.compare(Column, Qt::CaseInsensitive) == 0)
            return label->text();
    return QString();
}

void TSeeKartForm::Refresh()
{
    // Without an open dataset that has rows, all labels are blanked, so the values of an earlier
    // card don't linger.
    const bool rows = FData && FData->Active() && !FData->IsEmpty();
    for (const auto& [column, label] : FLabels) {
        const TField* f = rows ? FData->FindField(column) : nullptr;
        label->setText(f ? f->DisplayText() : QString());
    }
}
