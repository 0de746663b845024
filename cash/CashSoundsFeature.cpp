// The sounds of a cash window: the switch "Активизированы аудиоэффекты" (kept under the window's
// class name), the editor "Параметры аудио", the periodic sound and the first key of a check.
#include "cash/CashSounds.h"

#include "cash/CashFeatureOrder.h"
#include "cash/CashRegistration_p.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace cashSoundsFeature {
namespace {

// One section serves all cash windows, so they share the switch: the state of the window destroyed
// last is the one the next window starts with.
const QString section = QStringLiteral("TCashForm");

// Lives as a child of its window and is freed with it. The class has no Q_OBJECT, so it cannot be
// looked up by type; CashSpeakCheckStored finds it by its object name and casts.
class TCashSoundsFeature : public QObject
{
public:
    explicit TCashSoundsFeature(TCashForm& Form) : QObject(&Form), FForm(Form)
    {
        setObjectName(QStringLiteral("CashSoundsFeature"));
        CheckSpeak = Form.findChild<QAction*>(QStringLiteral("CheckSpeak"));
        auto* settings = new QAction(QStringLiteral("Параметры аудио"), &Form);
        settings->setObjectName(QStringLiteral("ActionSpeakSettings"));
        // The window may already bring its own CheckSpeak action. Then only the settings item is
        // added, to the menu that is the action's parent or else to the window itself; otherwise
        // the action, its menu and the toolbar button are built here.
        if (!CheckSpeak) {
            CheckSpeak = new QAction(QStringLiteral("Активизированы аудиоэффекты"), &Form);
            CheckSpeak->setObjectName(QStringLiteral("CheckSpeak"));
            CheckSpeak->setCheckable(true);
            auto* menu = new QMenu(&Form);
            menu->addAction(CheckSpeak);
            menu->addAction(settings);
            auto* sound = new QAction(QStringLiteral("Звук"), &Form);
            sound->setObjectName(QStringLiteral("ActionSpeak"));
            sound->setMenu(menu);
            if (Form.ToolBarButtons)
                if (TToolButton* button = Form.ToolBarButtons->AddButton(sound)) {
                    button->setObjectName(QStringLiteral("BtnSpeak"));
                    button->setPopupMode(QToolButton::InstantPopup);
                }
        } else if (auto* menu = qobject_cast<QMenu*>(CheckSpeak->parent())) {
            menu->addAction(settings);
        } else {
            Form.addAction(settings);
        }
        TimerPeriodSpeak = new QTimer(this);
        TimerPeriodSpeak->setObjectName(QStringLiteral("TimerPeriodSpeak"));
        // Minutes to milliseconds: 15 gives 900000, and a stored 0 or less counts as 1 minute. The
        // interval is read once per window, so a changed setting works from the next opened
        // window.
        TimerPeriodSpeak->setInterval(qMax(1, AppIniFile().GetIntervalSpeak()) * 60000);
        connect(TimerPeriodSpeak, &QTimer::timeout, this, &TCashSoundsFeature::TimerPeriodSpeakTimer);
        connect(CheckSpeak, &QAction::toggled, TimerPeriodSpeak, [this](bool on) {
            if (on)
                TimerPeriodSpeak->start();
            else
                TimerPeriodSpeak->stop();
        });
        connect(settings, &QAction::triggered, this, &TCashSoundsFeature::EditSettings);
        // Set after the toggled connection is made, so that restoring a stored "on" also starts
        // the timer.
        CheckSpeak->setChecked(AppIniFile().ReadBool(section, QStringLiteral("CheckSpeak"), false));
        connect(&Form, &TCashForm::formDestroying, this,
                [this] { AppIniFile().WriteBool(section, QStringLiteral("CheckSpeak"), CheckSpeak->isChecked()); });
        Form.installEventFilter(this);
    }

    bool On() const { return CheckSpeak->isChecked(); }

    QAction* CheckSpeak = nullptr;
    QTimer* TimerPeriodSpeak = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == &FForm && Event->type() == QEvent::KeyRelease && On() && FForm.IsFirstKeyUp &&
            AppIniFile().GetCheckNewSpeak()) {
            // The flag is cleared before playing. When the player waits for the end it runs an
            // event loop, and further key releases arriving there would otherwise start the same
            // sound again.
            FForm.IsFirstKeyUp = false;
            PlaySpeak(QString::fromLatin1(CashSounds::PageNew), AppIniFile().GetCheckShowPlayer());
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    void TimerPeriodSpeakTimer()
    {
        // Stopped while the sound plays, because a waiting player keeps processing events and a
        // short interval could fire again inside it. The restart counts the interval from the end
        // of the sound and is skipped when the switch was turned off meanwhile.
        TimerPeriodSpeak->stop();
        try {
            if (AppIniFile().GetCheckPeriodSpeak())
                PlaySpeak(QString::fromLatin1(CashSounds::PagePeriod), AppIniFile().GetCheckShowPlayer());
        } catch (...) {
            CreateHint(CurrentExceptionMessage(), QStringLiteral(" "), 10, mtError);
        }
        if (On())
            TimerPeriodSpeak->start();
    }

    void EditSettings()
    {
        // The dialog writes settings and list in its destructor, that is when this method returns,
        // not when ShowModal ends.
        TSpeakForm form(&FForm);
        ShowModal(&form);
        CreateHint(QStringLiteral("Для того, чтобы изменения вступили в силу,\rнеобходимо перезагрузить форму!"),
                   QStringLiteral(" "), 10, mtError);
    }

    TCashForm& FForm;
};

} // namespace
} // namespace cashSoundsFeature

void RegisterCashSoundsFeature()
{
    RegisterCashFormFeature(CashFeatureOrder::Sounds, [](TCashForm& Form) -> QObject* {
        return new cashSoundsFeature::TCashSoundsFeature(Form);
    });
}

bool CashSpeakCheckStored(TCashForm& Form, Currency Summa)
{
    // The cast relies on the object name alone, so no other direct child of a cash window may be
    // called CashSoundsFeature. The result is null when the feature did not join this window.
    auto* part = static_cast<cashSoundsFeature::TCashSoundsFeature*>(
        Form.findChild<QObject*>(QStringLiteral("CashSoundsFeature"), Qt::FindDirectChildrenOnly));
    TAppIniFile& ini = AppIniFile();
    if (!part || !part->On() || !ini.GetCheckSaveSpeak() || !CashSounds::SaveSoundDue(Summa, ini.GetMinSummaSpeak()))
        return false;
    return PlaySpeak(QString::fromLatin1(CashSounds::PageSave), ini.GetCheckShowPlayer());
}
