#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "usb_tools/VNBytes.h"

// One array the library posted, as the UI thread receives it. The payload of a
// Data array was copied on the posting thread, before the library could reuse
// its receive buffer.
struct VNPostedArray
{
    std::vector<int64_t> elements;
    VNBytes payload;

    int kind() const { return elements.empty() ? -1 : static_cast<int>(elements[0]); }
    int64_t at(std::size_t i) const { return i < elements.size() ? elements[i] : 0; }
};

// A receive port: a 64-bit number the library posts arrays to from any thread;
// the arrays reach the handler on the port's (UI) thread in posting order.
// Arrays posted after the port closed, or to a number no open port has, are
// dropped.
class VNReceivePort : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const VNPostedArray&)>;

    explicit VNReceivePort(QObject* parent = nullptr);
    ~VNReceivePort() override;

    int64_t portNumber() const { return m_number; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void close();
    bool isOpen() const;

    // Thread-safe entry of the host posting function. Returns false when no
    // open port has that number.
    static bool post(int64_t portNumber, VNPostedArray array);

protected:
    void customEvent(QEvent* event) override;

private:
    // Hands the oldest waiting array to the handler; one per event-loop turn,
    // so the arrays of a port keep their order and nothing else waits long.
    void deliverNext();

    int64_t m_number = 0;
    Handler m_handler;
    // The arrays cross threads here, under our own lock, not inside Qt's event:
    // the posting thread appends, the port's thread takes.
    std::mutex m_queueLock;
    std::deque<VNPostedArray> m_queue;
    bool m_wakePending = false;
};
