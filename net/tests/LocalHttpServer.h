#pragma once

// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for the update
// tests: each path answers with a canned response, or misbehaves on request.

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

class LocalHttpServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool contentLength = true;  // announce the length
        qsizetype sendOnly = -1;    // cut the body after this many bytes and close
        bool stall = false;         // send the head and part of the body (sendOnly, or 16 bytes), then nothing
        QByteArray location;        // a redirect target; a path stays on this server
        bool silent = false;        // read the request, never answer
        int delayMs = 0;            // answer this long after the request
        QByteArray extraHead = {};  // more header lines, each ending in "\r\n"
        bool endless = false;       // a chunked body of `body` repeated until the client goes
        QByteArray raw = {};        // the whole answer as it stands, head included
        QByteArray rawRepeat = {};  // after `raw`, sent again and again until the client goes
        bool chunked = false;       // send `body` chunked (pieces of chunkBytes) and end it with the last chunk
        qsizetype chunkBytes = 256;
        bool http10 = false;        // an HTTP/1.0 status line
        // With sendOnly (or raw): once the bytes are out, drop the connection at the
        // socket, never closing it cleanly (over TLS: no close_notify).
        bool dropAtCut = false;
    };

    // With tls, an https server named "localhost" (the certificate is the test's own).
    // `at`: the address it listens on (another one than 127.0.0.1 only in a test's own network namespace).
    explicit LocalHttpServer(const QSslConfiguration* tls = nullptr, const QHostAddress& at = QHostAddress::LocalHost)
        : m_at(at)
    {
        if (tls) {
            auto* secure = new QSslServer;
            secure->setSslConfiguration(*tls);
            m_owned.reset(secure);
        } else {
            m_owned.reset(new QTcpServer);
        }
        m_tls = tls != nullptr;
        m_owned->listen(at, 0);
        // Every connection, an https one once its handshake is done.
        QObject::connect(m_owned.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = m_owned->nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                    const QList<QByteArray> parts = line.split(' ');
                    const QByteArray target = parts.size() > 1 ? parts.at(1) : QByteArray();
                    ++requests;
                    lastTarget = target;
                    lastRequest = buffer->left(buffer->indexOf("\r\n\r\n") + 4);
                    answer(s, target);
                });
            }
        });
    }

    QString base() const
    {
        if (m_at != QHostAddress(QHostAddress::LocalHost))
            return QStringLiteral("%1://%2:%3")
                .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), m_at.toString())
                .arg(m_owned->serverPort());
        return (m_tls ? QStringLiteral("https://localhost:%1") : QStringLiteral("http://127.0.0.1:%1"))
            .arg(m_owned->serverPort());
    }
    quint16 port() const { return m_owned->serverPort(); }
    void route(const QByteArray& pathAndQuery, Response r) { m_routes.insert(pathAndQuery, std::move(r)); }
    void clear() { m_routes.clear(); }

    int requests = 0;
    QByteArray lastTarget;
    QByteArray lastRequest;  // the last request's head
    qint64 rawSent = 0;      // bytes of rawRepeat handed to the socket

private:
    void answer(QTcpSocket* s, const QByteArray& target)
    {
        Response r;
        if (auto it = m_routes.constFind(target); it != m_routes.constEnd()) {
            r = *it;
        } else {
            r.status = 404;
            r.contentType = "text/html";
            r.body = "<html><body><h1>404 Not Found</h1></body></html>";
        }
        if (r.silent)
            return;
        if (r.delayMs > 0) {
            QPointer<QTcpSocket> later(s);
            QTimer::singleShot(r.delayMs, this, [this, later, r]() mutable {
                r.delayMs = 0;
                if (later)
                    send(later, r);
            });
            return;
        }
        send(s, r);
    }

    void send(QTcpSocket* s, Response r)
    {
        if (!r.raw.isEmpty()) {
            s->write(r.raw);
            if (r.rawRepeat.isEmpty()) {
                endConnection(s, r.dropAtCut);
                return;
            }
            const QByteArray again = r.rawRepeat;
            auto more = [this, s, again] {
                while (s->bytesToWrite() < 4 * again.size() + 65536) {
                    s->write(again);
                    rawSent += again.size();
                }
            };
            QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
            more();
            return;
        }
        if (!r.location.isEmpty() && r.location.startsWith('/'))
            r.location = base().toLatin1() + r.location;  // a redirect to another path of this server
        QByteArray head = (r.http10 ? "HTTP/1.0 " : "HTTP/1.1 ") + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Status") + "\r\n";
        head += "Content-Type: " + r.contentType + "\r\nConnection: close\r\n";
        if (!r.location.isEmpty())
            head += "Location: " + r.location + "\r\n";
        if (r.contentLength && !r.endless && !r.chunked)
            head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        if (r.endless || r.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        head += r.extraHead + "\r\n";
        s->write(head);
        if (r.endless) {
            const QByteArray chunk = QByteArray::number(r.body.size(), 16) + "\r\n" + r.body + "\r\n";
            auto more = [s, chunk] {
                while (s->bytesToWrite() < 4 * chunk.size())
                    s->write(chunk);
            };
            QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
            more();
            return;
        }
        if (r.chunked) {
            // The chunks as framed, cut after sendOnly bytes of body when asked.
            QByteArray framed;
            const qsizetype upTo = r.sendOnly >= 0 ? qMin(r.sendOnly, r.body.size()) : r.body.size();
            for (qsizetype at = 0; at < r.body.size(); at += r.chunkBytes) {
                const QByteArray piece = r.body.mid(at, r.chunkBytes);
                framed += QByteArray::number(piece.size(), 16) + "\r\n";
                if (at + piece.size() > upTo) {
                    framed += piece.left(upTo - at);
                    break;
                }
                framed += piece + "\r\n";
            }
            if (upTo == r.body.size())
                framed += "0\r\n\r\n";
            s->write(framed);
            if (!r.stall)
                endConnection(s, r.dropAtCut);
            return;
        }
        if (r.stall) {
            s->write(r.body.left(r.sendOnly >= 0 ? r.sendOnly : qMin<qsizetype>(r.body.size(), 16)));
            return;  // the socket stays open and silent
        }
        s->write(r.sendOnly >= 0 ? r.body.left(r.sendOnly) : r.body);
        endConnection(s, r.dropAtCut);
    }

    // A clean close, or (drop) the connection's end at the socket once every
    // byte is out: the client sees the stream end, over TLS without close_notify.
    static void endConnection(QTcpSocket* s, bool drop)
    {
        if (!drop) {
            s->disconnectFromHost();
            return;
        }
        auto* poll = new QTimer(s);
        QObject::connect(poll, &QTimer::timeout, s, [s, poll] {
            s->flush();
            const auto* secure = qobject_cast<QSslSocket*>(s);
            if (s->bytesToWrite() > 0 || (secure && secure->encryptedBytesToWrite() > 0))
                return;
            poll->stop();
            ::shutdown(int(s->socketDescriptor()), SHUT_RDWR);
            s->abort();
        });
        poll->start(2);
    }

    QHostAddress m_at;
    std::unique_ptr<QTcpServer> m_owned;
    bool m_tls = false;
    QHash<QByteArray, Response> m_routes;
};
