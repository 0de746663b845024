// The stand-alone windows of a contract's lines: goods lines (client or supplier contract)
// and service lines (client contract). One window of each kind exists at a time.
#ifndef SETTLEMENTS_CONTRACTSPECFORMS_H
#define SETTLEMENTS_CONTRACTSPECFORMS_H

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"

class QAction;
class QComboBox;
class TClientDataSet;
class TDBThread;
class TkmDBGrid;

// What both windows share: the contract, the side, the caption, the list and its background load.
class TOrgsSpecWindow : public TForm
{
    Q_OBJECT
public:
    explicit TOrgsSpecWindow(QWidget* Owner, const QString& SettingsSection);
    ~TOrgsSpecWindow() override;

    qint64 ID() const { return FID; }
    void SetID(qint64 Value);
    bool IsIn() const { return FIsIn; }
    void SetIsIn(bool Value);
    bool Loading() const { return FThread != nullptr; }
    bool FindRecord(const QString& FName, const QString& FValue);
    TClientDataSet* MainDS() const { return CDS; }
    qint64 CurrentLineID() const;

    QComboBox* EditOrder = nullptr;
    TkmDBGrid* Grid = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionDelete = nullptr;

protected:
    // Loads SQL (parameter ID: the contract) in the background and makes LineID current.
    void StartLoad(const QString& SQL, qint64 Contract, qint64 LineID);
    void UpdateCaption();
    void DeleteLine(const std::function<void(qint64)>& Delete);
    virtual void EditLine(bool Change) = 0;
    TClientDataSet* CDS = nullptr;

private:
    void LoadEnded();
    QString FSection;
    qint64 FID = 0;
    bool FIsIn = true;
    TDBThread* FThread = nullptr;
    qint64 FLocateID = 0;
};

class TOrgsSpecGOODSForm : public TOrgsSpecWindow
{
    Q_OBJECT
public:
    explicit TOrgsSpecGOODSForm(QWidget* Owner = nullptr);
    ~TOrgsSpecGOODSForm() override;
    // Reloads the lines and makes IDDetail current when it is not 0.
    Q_INVOKABLE void Open(qint64 IDDetail);

protected:
    void EditLine(bool Change) override;
};

class TOrgsSpecSJForm : public TOrgsSpecWindow, public IInterfaceOpen
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceOpen)
public:
    explicit TOrgsSpecSJForm(QWidget* Owner = nullptr);
    ~TOrgsSpecSJForm() override;
    // The lines of contract ID1 (the window's own when 0), ID2 current when it is not 0.
    void Open(qint64 ID1, qint64 ID2) override;
    bool IsOpened() override;
    bool IsOpening() override { return Loading(); }

protected:
    void EditLine(bool Change) override;
};

// The single window of each kind, made when there is none, switched to contract ID and loaded.
TOrgsSpecGOODSForm* ShowOrgsSpecGoods(bool IsIn, qint64 ID);
TOrgsSpecSJForm* ShowOrgsSpecSJ(bool IsIn, qint64 ID);
// The open windows; nullptr when there is none.
TOrgsSpecGOODSForm* OrgsSpecGoodsWindow();
TOrgsSpecSJForm* OrgsSpecSJWindow();

#endif // SETTLEMENTS_CONTRACTSPECFORMS_H
