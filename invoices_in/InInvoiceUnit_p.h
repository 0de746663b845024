// Helpers shared by the units of the incoming invoice window.
#ifndef INVOICES_IN_ININVOICEUNIT_P_H
#define INVOICES_IN_ININVOICEUNIT_P_H

#include "datamodule/DBMainUnit.h"
#include "gui/kmDateEdit.h"
#include "gui/ToolBars.h"
#include "refbooks/kmRefElementUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QDate>
#include <QDateEdit>
#include <algorithm>
#include <memory>

namespace ininvoice_p {

inline const QString formSection = QStringLiteral("TInInvoiceForm");
// The date that stands for "no date" in the date editors.
inline const QDate inNoDate(1899, 12, 30);

inline QDateEdit* newDateEdit(QWidget* Parent, const QString& Name)
{
    auto* edit = new TkmDateEdit(Parent);
    edit->setObjectName(Name);
    edit->setCalendarPopup(true);
    edit->setMinimumDate(inNoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setDate(inNoDate);
    return edit;
}

inline QDate dateOf(const QDateEdit* Edit)
{
    return Edit->date() == inNoDate ? QDate() : Edit->date();
}

inline void setDateOf(QDateEdit* Edit, const QDate& Value)
{
    const QDate d = Value.isValid() ? Value : inNoDate;
    if (Edit->date() != d)
        Edit->setDate(d);
}

// The shared settings through the data module's cached store.
inline std::unique_ptr<TMyDBIniFile> sharedIni(TDM& Dm)
{
    return std::make_unique<TMyDBIniFile>(nullptr, *Dm.Ini());
}

// Wraps the button bar to the window's width, moving the bands below it along.
inline void fitButtonBar(TToolBar* bar, int WindowWidth)
{
    // Before the window is laid out the bar is as wide as the window.
    const int available = std::max(bar->isVisible() ? bar->width() : WindowWidth, 200) - 5;
    int running = 0;
    TToolButton* previous = nullptr;
    for (TToolButton* b : bar->Buttons()) {
        if (b->isHidden())
            continue;
        const int w = b->sizeHint().width();
        if (previous && running + w > available) {
            previous->SetWrap(true);
            running = 0;
        } else if (previous) {
            previous->SetWrap(false);
        }
        running += w;
        previous = b;
    }
    if (previous)
        previous->SetWrap(false);
    bar->Relayout();
}

inline qint64 idOf(const TkmRefElement* Element)
{
    return Element ? Element->ID().trimmed().toLongLong() : 0;
}

} // namespace ininvoice_p

#endif // INVOICES_IN_ININVOICEUNIT_P_H
