// Running a piece of a test on a thread of its own with a machine stack of a given size: deep
// input must be refused by the code, not by the stack of the thread that happens to run it.
#ifndef TESTKIT_STACKTHREAD_H
#define TESTKIT_STACKTHREAD_H

#include "core/Sanitizers.h"

#include <QThread>
#include <functional>
#include <memory>

inline constexpr uint OneMegabyteStack = 1024 * 1024;
inline constexpr uint EightMegabyteStack = 8 * 1024 * 1024;

// The address sanitizer puts guard zones around every local of a frame, which makes the frames of
// a recursive parser several times larger; the stack grows with them.
inline constexpr uint SanitizerStackFactor = AddressSanitizerBuild ? 4 : 1;

// Runs job on a new thread whose stack holds StackBytes (times SanitizerStackFactor) and waits for
// it to end. The job reports through what it captures; it must not throw.
inline void RunWithStack(uint StackBytes, const std::function<void()>& Job)
{
    std::unique_ptr<QThread> thread(QThread::create(Job));
    thread->setStackSize(StackBytes * SanitizerStackFactor);
    thread->start();
    thread->wait();
}

#endif // TESTKIT_STACKTHREAD_H
