#include "shell/ParamsFramesUnit.h"

#include <QMutex>

namespace {

struct Registry
{
    QMutex lock;
    QList<TParamsFramesRec> frames;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

QString NormalizeFrameCaption(const QString& S)
{
    QString result = S;
    result.replace(QStringLiteral(": "), QStringLiteral(":"));
    result.replace(QStringLiteral(": "), QStringLiteral(":"));
    result.replace(QStringLiteral(":"), QStringLiteral(": "));
    return result;
}

void RegisterParamsFrame(TCustomFrameClass FrameClass, const QString& Caption)
{
    QMutexLocker locker(&registry().lock);
    registry().frames.append({FrameClass, NormalizeFrameCaption(Caption)});
}

QList<TParamsFramesRec> ParamsFrames()
{
    QMutexLocker locker(&registry().lock);
    return registry().frames;
}

TCustomFrameClass FindParamsFrame(const QString& Caption)
{
    const QString caption = NormalizeFrameCaption(Caption);
    QMutexLocker locker(&registry().lock);
    for (const TParamsFramesRec& rec : registry().frames) {
        if (rec.Caption == caption)
            return rec.FrameClass;
    }
    return nullptr;
}

void ClearParamsFrames()
{
    QMutexLocker locker(&registry().lock);
    registry().frames.clear();
}
