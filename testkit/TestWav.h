// A small WAV file for the sound tests: half a second of silence, 16-bit mono PCM at 8000 Hz.
#ifndef TESTKIT_TESTWAV_H
#define TESTKIT_TESTWAV_H

#include <QByteArray>
#include <QFile>
#include <QString>

inline bool WriteSilentWav(const QString& FileName)
{
    const quint32 samples = 4000;
    QByteArray data;
    auto u32 = [&](quint32 v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { data.append(reinterpret_cast<const char*>(&v), 2); };
    data.append("RIFF");
    u32(36 + samples * 2);
    data.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    data.append("data");
    u32(samples * 2);
    data.append(QByteArray(int(samples * 2), '\0'));
    QFile f(FileName);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

#endif // TESTKIT_TESTWAV_H
