/*
 * Turns key events of a grid into a search in its current column. InstallGridKeyHandler passes the
 * grid's events to a handler, and the two key functions serve such a handler, working on a buffer
 * that the caller keeps between calls. A press extends the buffer and moves the dataset, a release
 * may end the search.
 */
#include "refbooks/r7GridTypeAhead.h"

#include "core/Exception.h"
#include "core/kmStringUtilsWords.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QKeyEvent>

namespace {

class TGridKeyFilter : public QObject
{
public:
    // metaObject() is virtual: called while the owner's constructor runs, it gives the class whose
    // constructor that is, and the filter then works until that class's part is destroyed.
    TGridKeyFilter(QObject* Parent, std::function<bool(QEvent*)> Handler)
        : QObject(Parent), FHandler(std::move(Handler)), FOwnerType(Parent ? Parent->metaObject() : nullptr)
    {
    }

protected:
    // While the owner is being destroyed its type is no longer the one it had when the handler
    // was installed: the handler, a member of the owner, is not called then (the grid still gets
    // events as it goes).
    bool eventFilter(QObject*, QEvent* e) override
    {
        return (!parent() || !FOwnerType || parent()->metaObject()->inherits(FOwnerType)) && FHandler(e);
    }

private:
    std::function<bool(QEvent*)> FHandler;
    const QMetaObject* FOwnerType;
};

} // namespace

void InstallGridKeyHandler(QWidget* Grid, QObject* Owner, std::function<bool(QEvent*)> Handler)
{
    // Qt drops a destroyed filter object by itself, so no removeEventFilter is needed.
    Grid->installEventFilter(new TGridKeyFilter(Owner, std::move(Handler)));
}

bool GridTypeAheadKeyPress(TkmDBGrid* Grid, QKeyEvent* Event, QString& Buffer)
{
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        return false;
    const QString text = Event->text();
    if (text.size() != 1 || (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    TDataSet* rows = Grid->DataSet();
    TkmColumn* column = Grid->SelectedField();
    TField* field = column ? column->Field() : nullptr;
    if (!field || field->Calculated() || !rows || !rows->Active() || rows->IsEmpty())
        return false;
    // A buffer longer than the field could match no value; a Size() of 0 sets no limit.
    if (field->DataType() == ftString && field->Size() > 0 && Buffer.size() >= field->Size())
        return false;
    const QChar c = text.front();
    if (!IsAlphaDigit(c) && !QStringLiteral(" \"+,-=`").contains(c)) {
        Buffer.clear();
        return false;
    }
    Buffer += c;
    // With "ab" typed on "Abacus" the row stays; a further "d" makes "abd", and Locate runs.
    if (!field->AsString().toUpper().startsWith(Buffer.toUpper())) {
        try {
            TWaitCursor wait;
            rows->Locate(field->FieldName(), Buffer, TLocateOptions(loPartialKey | loCaseInsensitive));
        } catch (const std::exception& ex) {
            CreateHintW(QStringLiteral("Невозможно произвести поиск по данному полю такого текста") + QChar(13)
                            + ExceptionMessage(ex),
                        QStringLiteral("Ошибка поиска"), 10);
        }
    }
    return true;
}

bool GridTypeAheadKeyRelease(QKeyEvent* Event, QString& Buffer)
{
    // Releasing the key of a typed character has to keep the buffer, so that the next press
    // extends it.
    if (!Event->text().isEmpty() || IsCharKey(Event->key()) || Buffer.isEmpty())
        return false;
    Buffer.clear();
    return true;
}
