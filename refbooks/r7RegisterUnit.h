// Matching of outside names (a price-list row, an invoice row, a letter) to the codes of a book:
// the database look-up FIND_ID_<TABLE> first, then the code-search dialog, whose choice is
// remembered in the book's glossary through SAVE_GLOSSARY_<TABLE>. A caller makes one register
// for a run over many names and calls Registration once a name; the dialog is made on the first
// name that needs it and kept for the run.
#ifndef REFBOOKS_R7REGISTERUNIT_H
#define REFBOOKS_R7REGISTERUNIT_H

#include "refbooks/r7GlossaryUtils.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TDM;
class TFbQuery;
class TFindCodeForm;

// The answer of one Registration.
enum class REGresult {
    rgOk,   // a code is in ResultCode
    rgNone, // the dialog closed with no known answer
    rgPass, // skipped: nothing to search, NoDialog, or "Пропуск (ESC)"
    rgMiss, // put on the exclusion list
    rgBad,  // rejected; the comment is in IsBadCommentResult
    rgStop  // the user stopped the run
};

class TR7Register : public QObject
{
    Q_OBJECT
public:
    // On the program's data module.
    explicit TR7Register(QObject* AOwner);
    TR7Register(TDM& Dm, QObject* AOwner);
    ~TR7Register() override;

    // The data module of the look-ups, the glossary writes and the dialog.
    TDM& DataModule() const { return FDm; }

    // Look-ups of the dialog's new records. The goods name in its normalised form (the words'
    // search); the producer of a name and country (Country may be empty) and the country of a
    // name, each by its book's normalised name or its glossary: the id, else null.
    QString NormalizedGoodsName(const QString& Name) const;
    QVariant FindProducerID(const QString& Name, const QString& Country) const;
    QVariant FindCountryID(const QString& Name) const;

    // The one call per name.
    REGresult Registration();
    // The database look-up alone; sets ResultCode (also when the look-up fails) and returns it.
    QString GetCode();
    // Stores the shown name (with producer and country for goods, country for producers) and
    // ResultCode in the kind's glossary, in a committed transaction of its own.
    void SaveInGlossary();

    // The dialog while it exists.
    TFindCodeForm* FindForm() const { return FFindForm; }
    // The name to show and to store: NameValue, for producers falling back to NameProducerValue,
    // for countries to NameCountryVAlue; trimmed.
    QString ShownName() const;

    // The statements of the look-up and of the glossary write of a kind.
    static QString GetCodeSQL(TGlossaryTypes Kind);
    static QString SaveInGlossarySQL(TGlossaryTypes Kind);

    QString NameValue;
    QString NameProducerValue;
    QString NameCountryVAlue;
    QString NDSValue; // carried for the caller
    QString PlaceCapValue;
    QString PriceValue;
    QString BarcodeValue;
    QString GTINValue;
    QString ResultCode;
    bool CanMiss = false;
    bool CanBad = false;
    bool NoDialog = false;
    TGlossaryTypes RegisterType = gtGoods;
    REGresult DialogResult = REGresult::rgNone;
    bool ResultIsAutoOk = false;
    QString IsBadCommentResult;
    qint64 MissedValue = 0;

private:
    TDM& FDm;
    QPointer<TFindCodeForm> FFindForm;
    TFbQuery* QRead = nullptr;
    TFbQuery* QWrite = nullptr;
};

#endif // REFBOOKS_R7REGISTERUNIT_H
