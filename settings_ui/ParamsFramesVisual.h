// Workstation pages of the look and the services: the drawing style of every data grid, the local
// HTTP service and its client, sounds, and the system's notices.
#ifndef SETTINGS_UI_PARAMSFRAMESVISUAL_H
#define SETTINGS_UI_PARAMSFRAMESVISUAL_H

#include "settings_ui/ParamsPage.h"

#include <QSpinBox>

class QLabel;
class QPushButton;

// A spin box that tells when its arrows (or the arrow keys) moved it, as against a typed value.
class TParamsUpDown : public QSpinBox
{
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    void stepBy(int Steps) override;

signals:
    void stepped();
};

// "Общие: Визуальные: Вид таблиц": the process-wide grid style (grid/kmdbGridSaver.h), which
// overrides each grid's own settings. The page edits the style in memory; the settings window
// writes it to the section "GRIDS" after the pages are saved.
class TParamsFrameVisualGrids : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameVisualGrids(QWidget* Parent = nullptr);

    QCheckBox* CheckStrippedLumi = nullptr;
    TParamsUpDown* EditStrippedLumi = nullptr;
    QCheckBox* CheckStrippedRows = nullptr;
    TParamsUpDown* EditStrippedRows = nullptr;
    TkmColorBox* EditLineColor = nullptr;
};

// "Общие: HTTP": the workstation's local HTTP service and its client of another workstation's
// service, with a connection test.
class TParamsFrameHTTP : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameHTTP(QWidget* Parent = nullptr);

    // Writes the page and brings the local service in line with it.
    void Save() override;
    // "Проверить подключение к серверу": saves the page and asks the service named by the client
    // settings for "test".
    void BtnTestClick();
    // The running service's certificate fingerprint, when it speaks HTTPS.
    void ShowFingerprint();

    QPushButton* BtnTest = nullptr;
    QLabel* AddressWarning = nullptr; // the address opens the service to the network
    QLabel* Fingerprint = nullptr;
};

// "Общие: Звуки": the sound files of the marks scanned into an invoice, and the cash desk's sound
// editor.
class TParamsFrameSound : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameSound(QWidget* Parent = nullptr);

    // "Аудиоэффекты": the cash desk's sound editor, modal.
    void BtnSpeakClick();

    QPushButton* BtnSpeak = nullptr;
};

// "Общие: Уведомления": whether the system's notices pop up on this workstation.
class TParamsFrameNotifications : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameNotifications(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESVISUAL_H
