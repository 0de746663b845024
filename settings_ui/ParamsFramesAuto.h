// The settings pages of automatic work: the periodic reconnection, the ABC analysis, the binding of
// lost sales to goods batches, the contract reminders in contacts, the document-number counters,
// the exchange packets, the watched folders and the loading of weight goods.
#ifndef SETTINGS_UI_PARAMSFRAMESAUTO_H
#define SETTINGS_UI_PARAMSFRAMESAUTO_H

#include "settings_ui/ParamsPage.h"

#include <QStringList>
#include <functional>

class QPushButton;
class QToolButton;
class TClientDataSet;
class TField;
class TkmDBGrid;

// "Автоматизация"
class TParamsFrameAUTO : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTO(QWidget* Parent = nullptr);
    // The reconnection timer takes the saved interval at once.
    void Save() override;
};

// "Автоматизация: Дефектура: ABC-анализ"
class TParamsFrameAUTOABC : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOABC(QWidget* Parent = nullptr);
};

// "Автоматизация: Авторасчеты"
class TParamsFrameAUTOCards : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOCards(QWidget* Parent = nullptr);
};

// "Автоматизация: Напоминания в контактах для редактируемых договоров"
class TParamsFrameAUTOContactDog : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOContactDog(QWidget* Parent = nullptr);
};

// "Автоматизация: Генераторы"
class TParamsFrameAUTOGenerators : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOGenerators(QWidget* Parent = nullptr);

    // "Обнулить счетчики номеров": after the confirmation the data module clears the document
    // counters at once (administrators only; it tells the user either way).
    void Button2Click();

    QPushButton* Button2 = nullptr;
};

// "Автоматизация: Репликации"
class TParamsFrameAUTOReplications : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOReplications(QWidget* Parent = nullptr);
    // The package timer takes the saved interval at once.
    void Save() override;
};

// An ellipsis button over the current cell of a grid's chosen columns.
class TGridEllipsis : public QObject
{
    Q_OBJECT
public:
    // Click gets the field name of the column whose cell was clicked.
    TGridEllipsis(TkmDBGrid* Grid, const QStringList& Fields, std::function<void(const QString&)> Click);
    QToolButton* Button() const { return FButton; }
    // The field of the current column when it has the ellipsis; empty otherwise.
    QString CurrentField() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void place();

    TkmDBGrid* FGrid;
    QStringList FFields;
    QToolButton* FButton;
};

// "Автоматизация: Сканирование каталогов"
class TParamsFrameAUTOScanDir : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOScanDir(QWidget* Parent = nullptr);
    // The delay, then the folder list into its file, then the watcher rebuilt; an error here is
    // shown by the page and does not stop the window's saving.
    void Save() override;

    // The action types of the pick list, by their stored numbers.
    static QStringList DirCommandItems();
    void CDSAutoScanDirAfterOpen();
    void CDSAutoScanDirDirCommandGetText(TField* Sender, QString& Text, bool DisplayText);
    void CDSAutoScanDirDirCommandSetText(TField* Sender, const QString& Text);
    void GridScanDirEditButtonClick(const QString& FieldName);

    TClientDataSet* CDSAutoScanDir = nullptr;
    TkmDBGrid* GridScanDir = nullptr;
    TGridEllipsis* Ellipsis = nullptr;
};

// "Автоматизация: Весовые товары"
class TParamsFrameAUTOWeightGoods : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAUTOWeightGoods(QWidget* Parent = nullptr);
    // The check boxes, then the variants into section "weightscripts" (keys of removed rows go).
    void Save() override;

    TClientDataSet* Variants = nullptr;
    TkmDBGrid* GridVariants = nullptr;
    TGridEllipsis* Ellipsis = nullptr;
};

#endif // SETTINGS_UI_PARAMSFRAMESAUTO_H
