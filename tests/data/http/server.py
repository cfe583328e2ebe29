#!/usr/bin/env python3
"""The HTTP(S) server of the tests: prints its port, then serves until stdin
closes. The paths /known, /chunked, /redirect, /slow and /missing have fixed
answers; every other request gets the answer last set on stdin. Every request
is kept, head and body, for the test to read back.

Commands on stdin, each answered on stdout:
  "answer <status> <length> [<location length>]" + body [+ location]  ->  "ok"
                  (a location not empty is sent as the Location header)
  "requests"  ->  "<count>", then per request "<head length> <body length>",
                  the head (request line and headers) and the body."""
import http.server
import ssl
import sys
import threading
import time

BODY = b"0123456789" * 1000

LOCK = threading.Lock()
ANSWER = [200, b"", b""]
REQUESTS = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def keep(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        head = "\r\n".join([self.requestline] + ["%s: %s" % item for item in self.headers.items()])
        with LOCK:
            REQUESTS.append((head.encode("utf-8", "surrogateescape"), body))

    def answer(self):
        with LOCK:
            status, body, location = ANSWER
        self.send_response(status)
        if location:
            self.send_header("Location", location.decode("utf-8", "surrogateescape"))
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_POST(self):
        self.keep()
        self.answer()

    def do_GET(self):
        self.keep()
        if self.path == "/known":
            self.send_response(200)
            self.send_header("Content-Length", str(len(BODY)))
            self.end_headers()
            self.wfile.write(BODY)
        elif self.path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(BODY), 1000):
                part = BODY[i:i + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        elif self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/known")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(BODY) * 100))
            self.end_headers()
            try:
                for _ in range(100 * 10):
                    self.wfile.write(BODY[:1000])
                    self.wfile.flush()
                    time.sleep(0.05)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif self.path == "/missing":
            self.send_response(404)
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"not found")
        else:
            self.answer()


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    commands, out = sys.stdin.buffer, sys.stdout.buffer
    for line in commands:
        words = line.split()
        if words[:1] == [b"answer"]:
            body = commands.read(int(words[2]))
            location = commands.read(int(words[3])) if len(words) > 3 else b""
            with LOCK:
                ANSWER[:] = [int(words[1]), body, location]
            out.write(b"ok\n")
        elif words[:1] == [b"requests"]:
            with LOCK:
                kept = list(REQUESTS)
            out.write(b"%d\n" % len(kept))
            for head, body in kept:
                out.write(b"%d %d\n" % (len(head), len(body)) + head + body)
        out.flush()


if __name__ == "__main__":
    main()
