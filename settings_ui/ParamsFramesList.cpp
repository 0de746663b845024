#include "settings_ui/ParamsFramesList.h"

#include <QMutex>
#include <algorithm>

namespace {

struct List
{
    QMutex lock;
    QList<TNumberedParamsFrame> frames;
};

List& list()
{
    static List l;
    return l;
}

} // namespace

bool AddParamsFrame(int Number, TCustomFrameClass FrameClass, const char* Caption)
{
    QMutexLocker locker(&list().lock);
    list().frames.append({Number, FrameClass, QString::fromUtf8(Caption)});
    return true;
}

QList<TNumberedParamsFrame> NumberedParamsFrames()
{
    QList<TNumberedParamsFrame> frames;
    {
        QMutexLocker locker(&list().lock);
        frames = list().frames;
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const TNumberedParamsFrame& A, const TNumberedParamsFrame& B) { return A.Number < B.Number; });
    return frames;
}

void RegisterAllParamsFrames()
{
    for (const TNumberedParamsFrame& f : NumberedParamsFrames())
        RegisterParamsFrame(f.FrameClass, f.Caption);
}
