#!/usr/bin/env python3
"""A local update host that frames its answers badly on purpose, to watch by
hand what the editor makes of them.

    python3 tools/framing_server.py [--port N] [--mode MODE] [--size BYTES]

It answers on 127.0.0.1 (plain http, which the editor accepts only on the
loopback address): the version check with an offer of a newer editor and a
newer firmware, and every other path (the installer, the firmware images)
with BYTES bytes of filler framed as MODE says:

    length       Content-Length, the whole body (the control)
    chunked      chunked, the whole body, ended by its last chunk
    no-length    neither length nor chunks, the whole body, then a clean close
    cut          neither length nor chunks, half the body, then the socket dropped
    http10       an HTTP/1.0 answer without a length, half the body
    short        a Content-Length, half the body, then the socket dropped
    both         a Content-Length of 10 and chunked: chunked must win
    trailers     chunked, then short trailer lines that never end

Point the editor at it in its settings file (see docs/running.md, "Files and
folders"): update_service_host and file_storage_host = http://127.0.0.1:PORT.
Ctrl+C ends it.
"""

import argparse
import http.server
import json
import socket
import socketserver


def filler(size):
    out = bytearray()
    i = 0
    while len(out) < size:
        out += b"echo step %d\n" % i
        i += 1
    return bytes(out[:size])


def chunked(body, piece=256):
    out = b""
    for at in range(0, len(body), piece):
        part = body[at:at + piece]
        out += b"%x\r\n" % len(part) + part + b"\r\n"
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    mode = "length"
    size = 1994

    def log_message(self, fmt, *args):
        print("%s %s" % (self.mode, fmt % args), flush=True)

    def raw(self, data, drop=False):
        self.wfile.write(data)
        self.wfile.flush()
        if drop:
            # The stream ends without a clean close of the answer.
            self.connection.shutdown(socket.SHUT_RDWR)
        self.close_connection = True

    def do_GET(self):
        if "getAppInfo" in self.path:
            body = json.dumps({"code": 200, "data": [{"version": "9.0.0", "fmwr_ver": "9.0.0"}]}).encode()
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                     b"Connection: close\r\n\r\n" % len(body) + body)
            return
        body = filler(self.size)
        half = body[:len(body) // 2]
        head = b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
        m = self.mode
        if m == "length":
            self.raw(head + b"Content-Length: %d\r\n\r\n" % len(body) + body)
        elif m == "chunked":
            self.raw(head + b"Transfer-Encoding: chunked\r\n\r\n" + chunked(body) + b"0\r\n\r\n")
        elif m == "no-length":
            self.raw(head + b"\r\n" + body)
        elif m == "cut":
            self.raw(head + b"\r\n" + half, drop=True)
        elif m == "http10":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + half, drop=True)
        elif m == "short":
            self.raw(head + b"Content-Length: %d\r\n\r\n" % len(body) + half, drop=True)
        elif m == "both":
            self.raw(head + b"Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(body) + b"0\r\n\r\n")
        elif m == "trailers":
            self.wfile.write(head + b"Transfer-Encoding: chunked\r\n\r\n" + chunked(body) + b"0\r\n")
            try:
                while True:
                    self.wfile.write(b"X-T: t\r\n" * 512)
            except OSError:
                pass  # the editor hung up
            self.close_connection = True


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=0, help="port (default: one the system picks)")
    p.add_argument("--mode", default="cut",
                   choices=["length", "chunked", "no-length", "cut", "http10", "short", "both", "trailers"])
    p.add_argument("--size", type=int, default=1994, help="body bytes (default 1994)")
    a = p.parse_args()
    Handler.mode = a.mode
    Handler.size = a.size
    socketserver.ThreadingTCPServer.allow_reuse_address = True
    socketserver.ThreadingTCPServer.daemon_threads = True
    with socketserver.ThreadingTCPServer(("127.0.0.1", a.port), Handler) as server:
        print("serving http://127.0.0.1:%d, mode %s" % (server.server_address[1], a.mode), flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
