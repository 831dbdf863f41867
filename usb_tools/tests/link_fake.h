#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdint>

#include "usb_tools/VNBytes.h"
#include "usb_tools/testing/LinkWait.h"

// Controls of the stand-in library built from fake_usbtools.cpp.
class LinkFake
{
public:
    // A failed load is not reported here; ask loaded() before using the wrappers.
    explicit LinkFake(const QString& variant = QStringLiteral("full"))
        : m_lib(path(variant))
    {
        m_lib.load();
    }

    // Needs a running QCoreApplication for the directory. "full" gives
    // liblink_fake_usbtools_full.so beside the test program.
    static QString path(const QString& variant)
    {
        return QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(QStringLiteral("liblink_fake_usbtools_%1.so").arg(variant));
    }

    bool loaded() { return m_lib.isLoaded(); }

    // Fn must match the exported function exactly, as the cast checks nothing. The wrappers call
    // the result directly, so the symbol has to exist.
    template <class Fn>
    Fn fn(const char* name)
    {
        return reinterpret_cast<Fn>(m_lib.resolve(name));
    }

    void reset() { fn<void (*)()>("fakeReset")(); }
    void setUnit(const char* name, bool present) { fn<void (*)(const char*, int)>("fakeSetUnit")(name, present); }
    void answerHeartbeat(bool on) { fn<void (*)(int)>("fakeSetAnswerHeartbeat")(on); }
    void setStartUpdateResult(int r) { fn<void (*)(int)>("fakeSetStartUpdateResult")(r); }
    int initCalls() { return fn<int (*)()>("fakeInitCalls")(); }
    bool connected() { return fn<int (*)()>("fakeConnected")() != 0; }
    QString lastDeviceType() { return QString::fromUtf8(fn<const char* (*)()>("fakeLastDeviceType")()); }
    int timerCalls(int type) { return fn<int (*)(int)>("fakeTimerCalls")(type); }
    int disconnects() { return fn<int (*)()>("fakeDisconnects")(); }
    int sentCount() { return fn<int (*)()>("fakeSentCount")(); }

    struct Sent
    {
        int32_t address = 0;
        int32_t flag = 0;
        VNBytes bytes;
    };
    Sent sent(int i)
    {
        Sent s;
        VNBytes buffer(65536);
        const int n = fn<int (*)(int, int32_t*, int32_t*, uint8_t*, int)>("fakeSent")(
            i, &s.address, &s.flag, buffer.data(), static_cast<int>(buffer.size()));
        // A negative count leaves bytes empty; otherwise only the n bytes filled in are copied out
        // of the 64 KiB buffer.
        if (n >= 0)
            s.bytes.assign(buffer.begin(), buffer.begin() + n);
        return s;
    }
    void postData(int32_t address, const VNBytes& bytes)
    {
        fn<void (*)(int32_t, const uint8_t*, int32_t)>("fakePostData")(address, bytes.data(),
                                                                     static_cast<int32_t>(bytes.size()));
    }
    void postProgress(int status, int value, int total)
    {
        fn<void (*)(int32_t, int32_t, int32_t)>("fakePostProgress")(status, value, total);
    }
    void postWithForeignCallback(int64_t callback)
    {
        fn<void (*)(int64_t)>("fakePostWithForeignCallback")(callback);
    }

private:
    // QLibrary does not unload on destruction, so the library's state outlives this object;
    // reset() clears it between tests.
    QLibrary m_lib;
};
