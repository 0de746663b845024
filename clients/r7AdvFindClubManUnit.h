// "Поиск в списке клиентов": a search of the organisations by a name fragment and a phone fragment
// that moves the clients list to the match picked. One window per application; the searched texts
// are kept in "FindOptions.ini" (names) and "FindOptions1.ini" (phones), 20 each.
#ifndef CLIENTS_R7ADVFINDCLUBMANUNIT_H
#define CLIENTS_R7ADVFINDCLUBMANUNIT_H

#include "gui/Forms.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QVariantList>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class TFbDataSet;
class TFbTransaction;
class TkmDBGrid;
class Tr7RefForm;

// The select of a search over Table with the name condition of the mode and, when asked, the phone
// condition; the parameters where_subname and where_telephone.
struct TClubManSearch
{
    QString SQL;
    QStringList ParamNames;
    QVariantList ParamValues;
};
TClubManSearch ClubManSearchQuery(const QString& Table, const QString& Name, const QString& Phone, bool Containing);
// The phone with every "+", "-" and blank removed.
QString ClubManStripPhone(const QString& Phone);
// The first 20 entries: what a history keeps.
QStringList ClubManHistoryCut(const QStringList& Entries);

class TAdvFindClubManForm : public TForm
{
    Q_OBJECT
public:
    explicit TAdvFindClubManForm(QWidget* Owner = nullptr);
    ~TAdvFindClubManForm() override;

    // The first reference-book list window open; nullptr when none.
    Tr7RefForm* GeTr7RefForm() const;
    void BitBtnFindClick();
    void BitBtnOkClick();
    void NREturnClick();
    // Moves the list window to the current result; true when done.
    bool Find();
    void BtnDoStartingClick();
    void InvisibleF12ActionExecute();

    static QString NameHistoryFile();
    static QString PhoneHistoryFile();

    QComboBox* EditText = nullptr;
    QComboBox* EditTelephone = nullptr;
    QToolButton* BtnDoStarting = nullptr;
    QToolButton* BtnDoContaining = nullptr;
    QPushButton* BitBtnFind = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtnCancel = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabRecNo = nullptr;
    QLabel* LabFetched = nullptr;
    QTimer* Timer1 = nullptr;
    TFbDataSet* Query = nullptr;
    QString TableName;

private:
    void CreateControls();
    TFbTransaction* FTransaction = nullptr;
    QElapsedTimer FStart;
};

// The single window, made (owner the application) when there is none.
TAdvFindClubManForm* AdvFindClubManForm();

#endif // CLIENTS_R7ADVFINDCLUBMANUNIT_H
