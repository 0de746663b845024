// TNNVariantsFrame ("Набор кодов для фильтрации"): edits the saved goods-code sets and holds the
// list that the embedding window's query uses (journals/GoodsCodeSets.h gives its condition).
// The goods book adds goods to it through IInterfaceRefGoodsDestination.
#ifndef JOURNALS_GOODSCODESETSFRAME_H
#define JOURNALS_GOODSCODESETSFRAME_H

#include "refbooks/r7RefGoodsUnit.h"

#include <QFrame>

class QComboBox;
class QMenu;
class QToolButton;
class TClientDataSet;
class TDM;
class TkmDBGrid;

class TNNVariantsFrame : public QFrame, public IInterfaceRefGoodsDestination
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceRefGoodsDestination)
public:
    // Dm: the data module the sets are stored in.
    explicit TNNVariantsFrame(TDM& Dm, QWidget* Owner = nullptr);

    // A frame placed in ParentControl (owned by it) and shown.
    static TNNVariantsFrame* CreateNNVars(TDM& Dm, QWidget* ParentControl);
    // The list of the first frame within Owner; raises "Не найден компонент TNNVariantsForm в
    // функции GetNNVarsDataset" when there is none.
    static TClientDataSet* GetNNVarsDataset(QObject* Owner);

    bool IsOpened() override;
    void ShowForm() override;
    void AddFromRefGoods(qint64 ID_GOODS) override;

    // The commands, callable without their buttons.
    void LoadVariant();
    // Adds Name as an unsaved variant and selects it; false when a set of that name exists.
    bool NewVariant(const QString& Name);
    // Saves the list as the selected variant; an empty first item asks a name (AskName) first.
    void SaveVariant();
    void DeleteVariant();
    void FillVariants(qint64 SelectID);

    QComboBox* EditNNVariants = nullptr;
    TkmDBGrid* GridNNVars = nullptr;
    TClientDataSet* CDS = nullptr;
    QToolButton* BtnNew = nullptr;
    QToolButton* BtnRestore = nullptr;
    QToolButton* BtnSave = nullptr;
    QToolButton* BtnDelete = nullptr;
    QMenu* PopupMenu = nullptr;
    // The name asked for a new variant (QueryString by default); false: cancelled.
    std::function<bool(QString& Name)> AskName;

private:
    qint64 SelectedID() const;
    void AddCodeFromRefGoods();

    TDM& FDm;
};

#endif // JOURNALS_GOODSCODESETSFRAME_H
