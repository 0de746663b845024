// Registration of the import window's rows in our books: the supplier's names of goods,
// producers (with countries), certifying and analysing bodies are matched to codes by the name
// matcher (TR7Register), or created in the books, or goods are found by the supplier's article.
// The matched ids go into the rows' id fields; each write is a post of the row, so the row table's
// owner refreshes the names our books hold for them before the post.
#ifndef IMPORT_IMPORTREGISTER_H
#define IMPORT_IMPORTREGISTER_H

#include <QObject>
#include <QString>
#include <functional>

class TDataSet;
class TDM;
class TR7Register;

class TImportRegistration : public QObject
{
    Q_OBJECT
public:
    // Dm: the data module of the books; Table: the import window's row table (its fields named
    // as in the window).
    TImportRegistration(TDM& Dm, TDataSet* Table, QObject* Owner = nullptr);

    // "Анализ наименований производителей", "... товаров", "Анализ сертиф. органов" (certifying,
    // then analysing bodies).
    void RegProducers();
    void RegGoods();
    void RegCertifiers();
    // "Анализ всех справочников последовательно": producers, goods, bodies, until one stops.
    void RegAll();
    // The same with NoDialog on for the run.
    void RegAllWithoutDialog();
    // "Создать новые коды всех справочников автоматически".
    void NewCodes();
    // "Регистрация товаров по артикулу".
    void RegArticles();

    // Work without wait windows, dialogs and notices.
    bool NoDialog = false;
    // The last pass ended because the user stopped it.
    bool Stopped = false;
    // Rows skipped by the last pass of each book.
    int PassNNC = 0;
    int PassProducerC = 0;
    int PassSertifC = 0;
    int PassAnalizeC = 0;

    // " (пропущено N позиций) ", or nothing when N is 0.
    static QString SkippedText(int Count);

private:
    enum class TBody { Certif, Analize };
    bool TableOpen() const;
    // One walk over the rows; Body returns false to stop the walk.
    void Walk(const QString& WaitText, bool ShowWait, const std::function<bool(TR7Register&)>& Body,
              TR7Register& Register, int Quarter = -1);
    // Whether the current row needs matching in the book, and the matcher's inputs for it.
    bool ProducerNeeded();
    void SetProducerInputs(TR7Register& R);
    // The producer's code and its country into the row, posted.
    void AcceptProducer(const QString& Code);
    bool BodyNeeded(TBody Kind);
    void SetBodyInputs(TR7Register& R, TBody Kind);
    // The row edited, the id set and posted.
    void PostID(const QString& Field, const QVariant& ID);
    bool ProducerRow(TR7Register& R);
    bool GoodsRow(TR7Register& R);
    // Create: a body the matcher does not know is added to the book instead of being counted.
    bool BodyRow(TR7Register& R, TBody Kind, bool Create);
    bool NewProducerRow(TR7Register& R);
    bool NewGoodsRow(TR7Register& R);
    void SetGoodsInputs(TR7Register& R, bool WithProducer);
    void SetID(const QString& Field, const QVariant& ID);
    void Notice(const QString& Text, bool Always = false);

    TDM& FDm;
    TDataSet* FTable;
};

#endif // IMPORT_IMPORTREGISTER_H
