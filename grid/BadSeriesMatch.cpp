/*
 * Turns the type number of a rejected series into cell colours, a caption and a checkable menu
 * item, and passes search requests on to a window known here by its class name. Painting goes from
 * the type to a settings index, from the index to two colours in the settings, and from there into
 * the caller's font and background. Menu items carry the type number in their object name; the
 * check and set functions find them again by that name, so no separate list is kept.
 */
#include "grid/BadSeriesMatch.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>

namespace {

const QString kBadSeriaItem = QStringLiteral("BadSeriaItem");

// The settings index of a type: 1..6 (and their hundreds), 7 for 7 and 8 (700, 800); 0 for none.
int BadSeriesColorIndex(int Type)
{
    // Whole hundreds fold onto the base types: 300 becomes 3 and 800 becomes 8, while 350 stays as
    // it is and ends as 0.
    if (Type >= 100 && Type % 100 == 0)
        Type /= 100;
    if (Type >= 1 && Type <= 6)
        return Type;
    if (Type == 7 || Type == 8)
        return 7;
    return 0;
}

QAction* BadSeriesTypeItem(QMenu* Menu, int Type)
{
    const QString name = kBadSeriaItem + QString::number(Type);
    for (QAction* a : Menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

} // namespace

TBadSeriesCellStyle GetBadSeriesCellStyle(int BadSeriesType)
{
    TBadSeriesCellStyle r;
    const int n = BadSeriesColorIndex(BadSeriesType);
    // Leaves before the settings are read, with all flags false, so ApplyBadSeriesCellStyle
    // changes nothing for such a row.
    if (n == 0)
        return r;
    TAppIniFile& ini = AppIniFile();
    const TColor font = ini.GetColorBadSeriaFactor(n);
    if (!IsColorNone(font, true)) {
        r.FontColorSet = true;
        r.Bold = true;
        r.FontColor = font;
    }
    const TColor bg = ini.GetColorBadSeriaFactorBG(n);
    if (!IsColorNone(bg, true)) {
        r.BackgroundSet = true;
        r.Background = bg;
    }
    return r;
}

void ApplyBadSeriesCellStyle(int BadSeriesType, bool SeriesColumn, TGridFont& Font, TColor& Background)
{
    const TBadSeriesCellStyle s = GetBadSeriesCellStyle(BadSeriesType);
    if (s.FontColorSet)
        Font.Color = s.FontColor;
    if (s.BackgroundSet)
        Background = s.Background;
    if (s.Bold && SeriesColumn)
        Font.Bold = true;
}

int GetBadSeriesTypeCount(TDM& Dm)
{
    return Dm.QueryValue(QStringLiteral("select count(*) from GET_TYPENAME_BS"), QVariantList{}).toInt();
}

QString GetBadSeriesTypeName(TDM& Dm, int BadSeriesType)
{
    // Types outside the range cost no query.
    if (BadSeriesType < 1 || BadSeriesType > 8)
        return QString();
    return Dm
        .QueryValue(QStringLiteral("select result_name from GET_TYPENAME_BS(:TYPE_BS)"), QStringList{QStringLiteral("TYPE_BS")},
                    QVariantList{BadSeriesType})
        .toString();
}

void AddBadSeriesTypeMenuItems(TDM& Dm, QMenu* Menu, int Index, const std::function<void(QAction* Sender)>& Handler)
{
    const int count = GetBadSeriesTypeCount(Dm);
    for (int n = 1; n <= count; ++n) {
        auto* item = new QAction(GetBadSeriesTypeName(Dm, n), Menu);
        item->setObjectName(kBadSeriaItem + QString::number(n));
        item->setCheckable(true);
        item->setData(n);
        // The menu is the context object and also the item's parent, so the connection and the
        // captured item end with it.
        if (Handler)
            QObject::connect(item, &QAction::triggered, Menu, [item, Handler] { Handler(item); });
        const QList<QAction*> actions = Menu->actions();
        // The menu grows by one with each insertion, so the target moves along: with Index 2 and
        // five actions, types 1 and 2 land at positions 3 and 4. A position outside the menu gives
        // nullptr, which appends.
        const int pos = Index + n;
        Menu->insertAction(pos >= 0 && pos < actions.size() ? actions[pos] : nullptr, item);
    }
}

bool IsBadSeriesTypeMenuChecked(QMenu* Menu, int BadSeriesType)
{
    if (BadSeriesType != 0) {
        QAction* a = BadSeriesTypeItem(Menu, BadSeriesType);
        return a && a->isChecked();
    }
    for (QAction* a : Menu->actions())
        if (a->objectName().startsWith(kBadSeriaItem) && a->isChecked())
            return true;
    return false;
}

void SetBadSeriesTypeMenuChecked(QMenu* Menu, int BadSeriesType, bool Value)
{
    if (BadSeriesType != 0) {
        QAction* a = BadSeriesTypeItem(Menu, BadSeriesType);
        if (!a)
            throw Exception(QStringLiteral("Не найден пункт меню для типа забраковок: ") + QString::number(BadSeriesType));
        // setChecked does not emit triggered, so the Handler given to AddBadSeriesTypeMenuItems is
        // not run by this.
        a->setChecked(Value);
        return;
    }
    for (QAction* a : Menu->actions())
        if (a->objectName().startsWith(kBadSeriaItem))
            a->setChecked(Value);
}

bool ShowSearchInBadSeriesWindow(bool ShowForm, bool Overwrite, const QString& Seria, qint64 IDGoods,
                                 qint64 IDProducer, QWidget* ProxyOwner)
{
    const QString name = QStringLiteral("TSearchInBadSeriesForm");
    // A given ProxyOwner skips the lookup, because the factory has to run again to set it even
    // when the window exists.
    TForm* form = ProxyOwner && ShowForm ? nullptr : FindFormByClassName(name);
    // The registered factory hands out the one window and sets its ProxyOwner.
    if (!form && ShowForm)
        form = CreateRegisteredForm(name, ProxyOwner);
    if (!form)
        return false;
    // Bound by name at run time: the method name and the argument types must match the window's
    // invokable method, or the call returns false.
    return QMetaObject::invokeMethod(form, "ShowSearchInBadSeries", Q_ARG(bool, ShowForm), Q_ARG(bool, Overwrite),
                                     Q_ARG(QString, Seria), Q_ARG(qint64, IDGoods), Q_ARG(qint64, IDProducer));
}
