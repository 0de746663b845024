// The settings pages of barcodes: the prefixes and generated barcodes shared by all workstations,
// and the workstation's scanner with its test.
#ifndef SETTINGS_UI_PARAMSFRAMESBARCODES_H
#define SETTINGS_UI_PARAMSFRAMESBARCODES_H

#include "settings_ui/ParamsPage.h"

#include <QStringList>

class QComboBox;
class QPushButton;

// "Автоматизация: Штрихкоды"
class TParamsFrameAUTOBarcodes : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOBarcodes(QWidget* Parent = nullptr);
};

// "Автоматизация: Штрихкоды: Оборудование"
class TParamsFrameAUTOBarcodesScaner : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOBarcodesScaner(QWidget* Parent = nullptr);
    // Every value of the page, then the running scanner takes them at once.
    void Save() override;

    // The items of a framing list: an empty one (no character), then "k: HH: name" for 0..255.
    static QStringList FramingItems();

    // "Тестирование работы сканера": saves this page and shows the scanner test window.
    void BtnScanerTestClick();
    // "#": the cash desk's retail scan-code script is read anew at the next scan.
    void Button7Click();

    QComboBox* Header[3] = {};
    QComboBox* Trailer[3] = {};
    QPushButton* BtnScanerTest = nullptr;
    QPushButton* Button7 = nullptr;
};

#endif // SETTINGS_UI_PARAMSFRAMESBARCODES_H
