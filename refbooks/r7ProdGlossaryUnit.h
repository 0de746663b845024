// The glossary window: the foreign names that a book's glossary maps to one record of the book,
// for one kind of name at a time. A single window, on top, made on demand; holders of
// "REF:GLOSSARY:EDIT" delete entries from it. The list windows find it by class name and set its
// properties GlossaryType ("gtProducer" or the kind's number) and ID.
#ifndef REFBOOKS_R7PRODGLOSSARYUNIT_H
#define REFBOOKS_R7PRODGLOSSARYUNIT_H

#include "gui/Forms.h"
#include "refbooks/r7GlossaryUtils.h"

class QAction;
class TFbDataSet;
class TkmDBGrid;

class TGlossaryForm : public TForm
{
    Q_OBJECT
    Q_PROPERTY(QString GlossaryType READ GlossaryTypeName WRITE SetGlossaryTypeName)
    Q_PROPERTY(QString ID READ ID WRITE SetID)
public:
    Q_INVOKABLE explicit TGlossaryForm(QWidget* Owner = nullptr);
    ~TGlossaryForm() override;

    TGlossaryTypes GlossaryType() const { return FGlossaryType; }
    // A changed kind closes the list.
    void SetGlossaryType(TGlossaryTypes Value);
    // "gtGoods" ... "gtCountry" or the kind's number.
    QString GlossaryTypeName() const;
    void SetGlossaryTypeName(const QString& Value);
    QString ID() const { return FID; }
    // Lists the entries of the record (none for an empty ID) and names it in the caption.
    void SetID(const QString& Value);

    // The list's select for a kind.
    static QString SelectSQL(TGlossaryTypes Kind);

    // "Удалить": after confirmation, the current entry alone goes.
    void ActionDeleteExecute();

    TkmDBGrid* Grid = nullptr;
    TFbDataSet* Query = nullptr;
    QAction* ActionDelete = nullptr;

private:
    QString FID;
    TGlossaryTypes FGlossaryType = gtProducer;
};

// Raises "Запрещен доступ к глоссариям для данного пользователя" without the right "REF:GLOSSARY";
// returns the single glossary window, made and shown when there is none.
TGlossaryForm* CreateGlossaryForm();
// The single glossary window, or nullptr.
TGlossaryForm* GlossaryForm();

#endif // REFBOOKS_R7PRODGLOSSARYUNIT_H
