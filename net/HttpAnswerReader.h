#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <functional>

// Reads one HTTP/1.x answer from the bytes of a connection, as they come,
// with no I/O of its own. Whatever the server sends, it keeps no more than
// kMaxHeadBytes of head (status line, fields, trailers) and kMaxChunkLineBytes
// of one chunk-size line; body bytes are handed on as they are read and never
// kept. A server that does not finish a line within those bounds has its answer
// refused at once, however slowly or quickly the bytes come.
//
// The body's framing follows the head: "Transfer-Encoding: chunked" (the only
// transfer coding read; any other is refused, since it would have to be
// undone), which wins over a Content-Length sent with it, else Content-Length.
// An answer with neither is refused: its body would run until the connection
// ends, and a connection cut halfway (a reset, a TLS close without the peer's
// close_notify) ends it just the same, so its end could not be told from a cut.
// The reader says Done only when the framing says the body is whole.
class HttpAnswerReader {
public:
    // HeadRead: the head is complete and nothing of the body was read; beginBody() goes on.
    enum class Stage { Head, HeadRead, Body, Done, Failed };
    enum class Error {
        None,
        Malformed,       // not an HTTP answer, or a line that breaks its rules
        HeadTooLarge,    // the head or the trailers do not end within kMaxHeadBytes
        ChunkLineTooLong,  // a chunk-size line (with its extensions) does not end within kMaxChunkLineBytes
        TransferCoding,  // a transfer coding other than chunked alone
        Length,          // a Content-Length that cannot be read, or several that disagree
        Truncated,       // the connection ended before the body did
        Unframed,        // neither Content-Length nor chunked: the body's end could not be told from a cut
    };

    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qsizetype kMaxChunkLineBytes = 4 * 1024;
    static constexpr int kMaxFields = 200;

    using Fields = QList<QPair<QByteArray, QByteArray>>;  // names in lower case, values trimmed

    // Feeds the next bytes and says how many were taken, or -1 once failed. It
    // stops at the end of the head (HeadRead) so that the head can be judged
    // before any body byte is read; body bytes go to onBody as they are read.
    // Bytes after the end of the answer are not taken.
    qsizetype feed(const char* data, qsizetype size, const std::function<void(const char*, qsizetype)>& onBody);
    // After the head: reads the body as its fields frame it; false (failed) when they cannot.
    bool beginBody();
    // The connection ended: an answer whose framing had not yet ended is truncated.
    bool closed();

    Stage stage() const { return m_stage; }
    Error error() const { return m_error; }
    bool headComplete() const { return m_headDone; }
    int status() const { return m_status; }
    const Fields& fields() const { return m_fields; }
    // Every value of the field, joined by ", " as repeated fields are; empty when absent.
    QByteArray field(const QByteArray& lowerName) const;
    int fieldCount(const QByteArray& lowerName) const;
    bool chunked() const { return m_chunked; }
    // The announced body length, or -1 (none, or chunked).
    qint64 length() const { return m_length; }

    static const char* describe(Error e);

private:
    enum class Body { Length, ChunkLine, ChunkData, ChunkDataEnd, Trailers };

    enum class Line { Partial, Complete, TooLong };

    bool fail(Error e);
    bool headLine(QByteArray line);
    bool trailerLine(QByteArray line);
    bool chunkLine(QByteArray line);
    // Moves bytes up to the next LF (taken, not kept) into `into`, which may not
    // grow past `limit`; the line's CR, if any, stays.
    static Line takeLine(const char*& p, const char* end, QByteArray& into, qsizetype limit);
    Line takeHeadLine(const char*& p, const char* end);

    Stage m_stage = Stage::Head;
    Error m_error = Error::None;
    bool m_headDone = false;
    int m_status = -1;
    Fields m_fields;
    QByteArray m_line;
    qsizetype m_headBytes = 0;
    bool m_chunked = false;
    qint64 m_length = -1;
    Body m_body = Body::Length;
    qint64 m_left = 0;  // of the body (Length) or of the current chunk
};
