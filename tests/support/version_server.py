#!/usr/bin/env python3
"""A stand-in for the product web site on 127.0.0.1, for the update-check tests.

GET /<case>/version.txt answers as the case says (usage: version_server.py
INSTALLED_VERSION); the first line printed is
the port, then "request <case>" as each request arrives, before it is
answered. It runs until it is killed."""
import http.server
import socketserver
import sys
import threading
import time

# Newer and older than any release will be, so that a release changes no case;
# "same" answers the version under test, given as the first argument.
REPLIES = {
    "newer": b"99.0.7",
    "newest": b"99.0.8",
    "older": b"0.9.5",
    "minor": b"99.1",
    "spaced": b" 99.0.7\n",
    "vprefix": b"v99.0.7",
    "long": b"99.0.7-release-candidate",
    "empty": b"",
}
HUGE_BYTES = 10 * 1024 * 1024
PRINT_LOCK = threading.Lock()


def say(line):
    # Requests are handled on several threads: one whole line at a time.
    with PRINT_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "base/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        case = parts[0] if len(parts) == 2 and parts[1] == "version.txt" else ""
        say("request " + case)
        if case in REPLIES:
            self.send_body(200, REPLIES[case])
        elif case == "notfound":
            self.send_body(404, b"404")
        elif case == "silent":
            time.sleep(3600)
        elif case == "huge":
            self.send_response(200)
            self.send_header("Content-Type", "base/plain")
            self.send_header("Content-Length", str(HUGE_BYTES))
            self.end_headers()
            chunk = b"9" * 65536
            try:
                for _ in range(HUGE_BYTES // len(chunk)):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
        else:
            self.send_body(404, b"no such case")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    if len(sys.argv) > 1:
        REPLIES["same"] = sys.argv[1].encode()
    server = Server(("127.0.0.1", 0), Handler)
    say(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
