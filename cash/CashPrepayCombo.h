// A combo box bound to integer ids: the helper is a child of the combo box, fills it from its item
// source (optionally with an empty item of id 0 first) and reads and selects items by id. The
// query-filled helper takes its items from the columns ID and name of an SQL text.
#ifndef CASH_CASHPREPAYCOMBO_H
#define CASH_CASHPREPAYCOMBO_H

#include <QList>
#include <QObject>
#include <QString>

class QComboBox;
class TDM;

class TComboBoxHelper : public QObject
{
    Q_OBJECT
public:
    struct TItemRec
    {
        qint64 ID = 0;
        QString Name;
    };
    using TItemRecArr = QList<TItemRec>;

    // AOwner must be a combo box; another owner gets an error notice and no items.
    TComboBoxHelper(QObject* AOwner, bool aWithNulls);

    qint64 GetID() const;
    // Selects the first item of that id, or none.
    void SetID(qint64 Value);
    // The first helper among Owner's children; nullptr, or raises when ExceptionIfNotFound.
    static TComboBoxHelper* GetHelper(QObject* Owner, bool ExceptionIfNotFound);

protected:
    virtual TItemRecArr ItemSource() { return {}; }
    // Empties the combo box and fills it from the item source.
    void Fill();

private:
    QComboBox* FCombo = nullptr;
    bool FWithNulls = false;
};

class TR7ComboBoxHelper : public TComboBoxHelper
{
    Q_OBJECT
public:
    // The items are read by aSQL from Dm (none without it).
    TR7ComboBoxHelper(TDM* Dm, QObject* AOwner, const QString& aSQL, bool aWithNulls);

protected:
    TItemRecArr ItemSource() override;

private:
    TDM* FDm = nullptr;
    QString FSQL;
};

#endif // CASH_CASHPREPAYCOMBO_H
