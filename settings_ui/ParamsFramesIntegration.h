// The settings pages of outside tools and databases, of the channels that tell administrators
// about errors, of the document exchange script and of the signing engine.
#ifndef SETTINGS_UI_PARAMSFRAMESINTEGRATION_H
#define SETTINGS_UI_PARAMSFRAMESINTEGRATION_H

#include "settings_ui/ParamsPage.h"

class QPushButton;

// "Автоматизация: ЭДО"
class TParamsFrameAUTOEDO : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOEDO(QWidget* Parent = nullptr);
};

// "Автоматизация: Интеграция с программами: Внешние базы"
class TParamsFrameAUTOExternalBases : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOExternalBases(QWidget* Parent = nullptr);
};

// "Автоматизация: Интеграция с программами"
class TParamsFrameAUTOIntegration : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOIntegration(QWidget* Parent = nullptr);
};

// "Автоматизация: Каналы связи"
class TParamsFrameAUTOChannels : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOChannels(QWidget* Parent = nullptr);

    // Both mail buttons: the mail settings of this workstation or of the database, written by the
    // dialog itself.
    void MailEditBtnLocalClick(QObject* Sender);

    QPushButton* MailEditBtnLocal = nullptr;
    QPushButton* MailEditBtnGlobal = nullptr;
};

// "Автоматизация: Цифровые подписи"
class TParamsFrameSignData : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameSignData(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESINTEGRATION_H
