// Functions of the engine's own library that the PascalScript compiler runs directly instead of
// calling them (they take places, types or open arrays, or are worth a fast path). The library
// still declares them, with a callback of the same meaning for the other dialect.
#ifndef PLATFORM_SCRIPT_FSINTRINSICS_H
#define PLATFORM_SCRIPT_FSINTRINSICS_H

#include <QString>

namespace fs {

enum Intrinsic {
    fiNone = 0,
    fiLength, fiCopy, fiPos, fiIntToStr, fiChr, fiOrd, fiInc, fiDec, fiSetLength, fiHigh, fiLow,
    fiAssigned, fiTrunc, fiRound, fiAbs, fiSqr, fiSqrt, fiUpperCase, fiLowerCase, fiTrim,
    fiStrToInt, fiFloatToStr, fiOdd, fiSucc, fiPred, fiInsert, fiDelete, fiInclude, fiExclude,
    fiVarArrayOf
};

// Text routines shared by the intrinsics and the library callbacks. Positions are 1-based.
QString pasCopy(const QString& s, qint64 index, qint64 count);
qint64 pasPos(const QString& sub, const QString& s, qint64 offset = 1);
void pasDelete(QString& s, qint64 index, qint64 count);
void pasInsert(const QString& sub, QString& s, qint64 index);
QString pasTrim(const QString& s);
QString pasTrimLeft(const QString& s);
QString pasTrimRight(const QString& s);
// Raise "'x' не является целым числом" / "... числом с плавающей точкой".
qint64 pasStrToInt(const QString& s, bool wide);
double pasStrToFloat(const QString& s);

} // namespace fs

#endif // PLATFORM_SCRIPT_FSINTRINSICS_H
