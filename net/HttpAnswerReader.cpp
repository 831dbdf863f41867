/*
 * Parses one HTTP/1.x answer as a state machine that can pause at any byte. feed() switches on
 * m_stage, and inside the body on m_body; an unfinished line waits in m_line for the next call, so
 * it does not matter how the bytes were split. At the end of the head it stops in HeadRead, and
 * the caller has to call beginBody(), which picks the framing from the stored fields, before more
 * is taken. closed() judges what was read once the connection ends. Errors go through fail(),
 * which leaves the reader in Failed for good.
 */
#include "net/HttpAnswerReader.h"

#include <cstring>

namespace {
bool isTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // strchr() counts the terminating NUL as part of the string, so without the second test a NUL
    // byte would pass as a token character.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Takes off one CR at most, so a line ended by a bare LF reads the same as one ended by CRLF. A
// second CR stays and makes splitField() refuse the line.
void chopCr(QByteArray& line)
{
    if (line.endsWith('\r'))
        line.chop(1);
}

// A field line of the head or of the trailers: "name: value", the name a
// token, the value free of NUL and of a CR that ends no line (either would let
// two readers of the same bytes see two different fields). Folded lines are
// obsolete for the same reason.
bool splitField(const QByteArray& line, QByteArray* name, QByteArray* value)
{
    if (line.isEmpty() || line.at(0) == ' ' || line.at(0) == '\t')
        return false;
    const qsizetype colon = line.indexOf(':');
    // Refuses a line without a colon (-1) and one with an empty name (0).
    if (colon <= 0)
        return false;
    // A space is no token character, so "name : value" fails here too.
    for (qsizetype i = 0; i < colon; ++i)
        if (!isTokenChar(line.at(i)))
            return false;
    for (qsizetype i = colon + 1; i < line.size(); ++i)
        if (line.at(i) == '\0' || line.at(i) == '\r')
            return false;
    *name = line.left(colon).toLower();
    *value = line.mid(colon + 1).trimmed();
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

// Keeps the first error: a later call, such as closed() after a refused line, does not overwrite
// it. Returns false so that callers can fail and return in one statement.
bool HttpAnswerReader::fail(Error e)
{
    if (m_stage != Stage::Failed) {
        m_stage = Stage::Failed;
        m_error = e;
    }
    m_line.clear();
    // Gives back the buffer, which may have grown to nearly kMaxHeadBytes.
    m_line.squeeze();
    return false;
}

// A line of the head or of the trailers: both draw on one budget of
// kMaxHeadBytes, and a line past it fails the answer as HeadTooLarge.
HttpAnswerReader::Line HttpAnswerReader::takeHeadLine(const char*& p, const char* end)
{
    const char* const from = p;
    // m_headBytes already includes the unfinished part in m_line, and takeLine() counts that part
    // again, so it is added back to the limit. With 100 bytes taken, 20 of them in m_line, the
    // limit is 65536 - 80 = 65456, which leaves room for 65436 more.
    const Line l = takeLine(p, end, m_line, kMaxHeadBytes - (m_headBytes - m_line.size()));
    m_headBytes += p - from;
    if (l == Line::TooLong)
        fail(Error::HeadTooLarge);
    return l;
}

HttpAnswerReader::Line HttpAnswerReader::takeLine(const char*& p, const char* end, QByteArray& into, qsizetype limit)
{
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = lf ? lf : end;
    // Tested before anything is appended, so on TooLong neither `into` nor p has changed. The LF
    // itself is not counted.
    if (into.size() + (stop - p) > limit)
        return Line::TooLong;
    into.append(p, stop - p);
    p = lf ? lf + 1 : end;
    return lf ? Line::Complete : Line::Partial;
}

QByteArray HttpAnswerReader::field(const QByteArray& lowerName) const
{
    QByteArray out;
    for (const auto& [name, value] : m_fields) {
        if (name != lowerName)
            continue;
        // Two Content-Length fields of "5" become "5, 5", which beginBody() splits again.
        if (!out.isEmpty())
            out += ", ";
        out += value;
    }
    return out;
}

// Tells a field sent with an empty value from one not sent; field() returns an empty array for
// both.
int HttpAnswerReader::fieldCount(const QByteArray& lowerName) const
{
    int n = 0;
    for (const auto& f : m_fields)
        n += f.first == lowerName ? 1 : 0;
    return n;
}

bool HttpAnswerReader::headLine(QByteArray line)
{
    chopCr(line);
    // A negative status means that the status line is still to come, at the start or after an
    // interim answer.
    if (m_status < 0) {
        // "HTTP/1.x NNN reason"
        if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(7) < '0' || line.at(7) > '9' ||
            line.at(8) != ' ')
            return fail(Error::Malformed);
        int status = 0;
        // The code sits at positions 9 to 11: "HTTP/1.1 404 Not Found" gives 4, 40, then 404.
        for (int i = 9; i < 12; ++i) {
            const char c = line.at(i);
            if (c < '0' || c > '9')
                return fail(Error::Malformed);
            status = status * 10 + (c - '0');
        }
        // Refuses codes such as "099", and a fourth character that is not a space, as in "2000".
        if (status < 100 || (line.size() > 12 && line.at(12) != ' '))
            return fail(Error::Malformed);
        m_status = status;
        return true;
    }
    if (line.isEmpty()) {
        // An interim answer (100 Continue and the like) is followed by the real one.
        if (m_status >= 100 && m_status < 200 && m_status != 101) {
            // Back to waiting for a status line. m_headBytes is not reset, so a run of interim
            // answers shares one budget and cannot go on without end.
            m_status = -1;
            m_fields.clear();
            return true;
        }
        m_headDone = true;
        m_stage = Stage::HeadRead;
        return true;
    }
    QByteArray name, value;
    if (!splitField(line, &name, &value))
        return fail(Error::Malformed);
    // Tested before appending: the 200th field is kept, the 201st fails the answer.
    if (m_fields.size() >= kMaxFields)
        return fail(Error::HeadTooLarge);
    m_fields.append({name, value});
    return true;
}

// Trailers are checked as head fields are, and not kept: nothing reads them.
bool HttpAnswerReader::trailerLine(QByteArray line)
{
    chopCr(line);
    if (line.isEmpty()) {
        m_stage = Stage::Done;
        return true;
    }
    QByteArray name, value;
    return splitField(line, &name, &value) || fail(Error::Malformed);
}

// Has work to do in HeadRead alone. A repeated call in Body or Done changes nothing and returns
// true; in Head or Failed it returns false.
bool HttpAnswerReader::beginBody()
{
    if (m_stage != Stage::HeadRead)
        return m_stage == Stage::Body || m_stage == Stage::Done;
    // Looked at before Content-Length, which is how chunked framing wins when both are sent. The
    // fields are joined, so "chunked" sent twice reads "chunked, chunked" and is refused.
    if (fieldCount("transfer-encoding") > 0) {
        // Chunked alone: a coding below it would reach the file still applied.
        if (field("transfer-encoding").trimmed().toLower() != "chunked")
            return fail(Error::TransferCoding);
        m_chunked = true;
        m_length = -1;
        m_body = Body::ChunkLine;
        m_stage = Stage::Body;
        return true;
    }
    const QByteArray cl = field("content-length");
    if (fieldCount("content-length") > 0) {
        qint64 length = -1;
        for (const QByteArray& piece : cl.split(',')) {
            const QByteArray v = piece.trimmed();
            // 18 digits stay below 2^63, so toLongLong() cannot overflow. An empty field gives one
            // empty piece and fails here.
            if (v.isEmpty() || v.size() > 18)
                return fail(Error::Length);
            for (char c : v)
                if (c < '0' || c > '9')
                    return fail(Error::Length);
            const qint64 n = v.toLongLong();
            // Repeated lengths have to agree: "5, 5" is read as 5, "5, 6" fails.
            if (length >= 0 && n != length)
                return fail(Error::Length);
            length = n;
        }
        m_length = length;
        m_left = length;
        m_body = Body::Length;
        // With a length of 0 no further byte need come, and feed() changes stage only while it has
        // bytes, so Done has to be set here.
        m_stage = length == 0 ? Stage::Done : Stage::Body;
        return true;
    }
    // Only the connection's end would end this body, and a cut ends it the same way.
    return fail(Error::Unframed);
}

bool HttpAnswerReader::chunkLine(QByteArray line)
{
    chopCr(line);
    // The size, then extensions after ";", which are not read.
    qsizetype end = line.indexOf(';');
    if (end < 0)
        end = line.size();
    // Drops blanks before the ";": for "1a ; x=1" end goes from 3 to 2, and "1a" gives 1 * 16 + 10
    // = 26.
    while (end > 0 && (line.at(end - 1) == ' ' || line.at(end - 1) == '\t'))
        --end;
    if (end == 0)
        return fail(Error::Malformed);
    qint64 size = 0;
    int digits = 0;  // past leading zeros; 15 keep the size within 60 bits
    for (qsizetype i = 0; i < end; ++i) {
        const int d = hexDigit(line.at(i));
        if (d < 0)
            return fail(Error::Malformed);
        // Leading zeros do not use up the digit allowance; "000" leaves size at 0, the last chunk.
        if (size == 0 && d == 0)
            continue;
        if (++digits > 15)
            return fail(Error::Malformed);
        size = size * 16 + d;
    }
    // A chunk of size 0 ends the data; trailer lines follow up to an empty line, even when there
    // are no trailers.
    if (size == 0) {
        m_body = Body::Trailers;
    } else {
        m_left = size;
        m_body = Body::ChunkData;
    }
    return true;
}

qsizetype HttpAnswerReader::feed(const char* data, qsizetype size,
                                 const std::function<void(const char*, qsizetype)>& onBody)
{
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        switch (m_stage) {
        case Stage::Failed:
            return -1;
        // Bytes past this point are left to the caller, who sees from the count where they begin.
        case Stage::HeadRead:
        case Stage::Done:
            return p - data;
        case Stage::Head: {
            const Line l = takeHeadLine(p, end);
            if (l == Line::TooLong)
                return -1;
            if (l == Line::Complete) {
                // headLine() takes its line by value, so it keeps its own copy when fail() clears
                // m_line under it.
                const bool ok = headLine(m_line);
                m_line.clear();
                if (!ok)
                    return -1;
            }
            break;
        }
        case Stage::Body:
            switch (m_body) {
            case Body::Length:
            case Body::ChunkData: {
                // m_left may exceed what has arrived; the smaller of the two fits qsizetype
                // because it is bounded by end - p.
                const qsizetype n = qsizetype(qMin<qint64>(m_left, end - p));
                onBody(p, n);
                p += n;
                m_left -= n;
                if (m_left == 0) {
                    if (m_body == Body::Length)
                        m_stage = Stage::Done;
                    else
                        m_body = Body::ChunkDataEnd;
                }
                break;
            }
            case Body::ChunkDataEnd: {
                // The limit of 1 leaves room for a CR before the LF. Other bytes here mean that
                // the chunk was not as long as its size line said.
                const Line l = takeLine(p, end, m_line, 1);
                if (l == Line::TooLong || (l == Line::Complete && m_line != "\r" && !m_line.isEmpty()))
                    return fail(Error::Malformed), -1;
                if (l == Line::Complete) {
                    m_line.clear();
                    m_body = Body::ChunkLine;
                }
                break;
            }
            case Body::ChunkLine: {
                const Line l = takeLine(p, end, m_line, kMaxChunkLineBytes);
                if (l == Line::TooLong)
                    return fail(Error::ChunkLineTooLong), -1;
                if (l == Line::Complete) {
                    const bool ok = chunkLine(m_line);
                    m_line.clear();
                    if (!ok)
                        return -1;
                }
                break;
            }
            case Body::Trailers: {
                const Line l = takeHeadLine(p, end);
                if (l == Line::TooLong)
                    return -1;
                if (l == Line::Complete) {
                    const bool ok = trailerLine(m_line);
                    m_line.clear();
                    if (!ok)
                        return -1;
                }
                break;
            }
            }
            break;
        }
    }
    // The loop does not run for size 0, so a failed reader has to be reported here as well.
    return m_stage == Stage::Failed ? -1 : p - data;
}

bool HttpAnswerReader::closed()
{
    if (m_stage == Stage::Done)
        return true;
    if (m_stage == Stage::HeadRead)
        return true;  // the head is all there is to judge
    // Nothing read at all counts as Malformed; an ending inside the head or body is Truncated.
    // After an earlier failure fail() keeps the first error.
    return fail(m_stage == Stage::Head && m_headBytes == 0 ? Error::Malformed : Error::Truncated);
}

const char* HttpAnswerReader::describe(Error e)
{
    switch (e) {
    case Error::None: return "none";
    case Error::Malformed: return "not a well-formed HTTP answer";
    case Error::HeadTooLarge: return "head or trailers too large";
    case Error::ChunkLineTooLong: return "chunk-size line too long";
    case Error::TransferCoding: return "a transfer coding other than chunked";
    case Error::Length: return "conflicting or unreadable Content-Length";
    case Error::Truncated: return "the connection ended before the answer did";
    case Error::Unframed: return "neither a length nor chunked framing: the end could not be told from a cut";
    }
    return "";
}
