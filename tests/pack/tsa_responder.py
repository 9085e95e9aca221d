#!/usr/bin/env python3
"""tsa_responder.py CONFIG PORT-FILE LOG-FILE

A time-stamp authority for tests, on the loopback address only: each POST of
an RFC 3161 time-stamp query is answered by `openssl ts -reply` with the
authority that CONFIG describes. A POST to /broken gets HTTP 500, as an
authority that fails. Writes the port it listens on to PORT-FILE and one line
per request to LOG-FILE. Ends by itself after 60 seconds or 20 requests, so a
test that dies never leaves it running for long."""
import http.server
import os
import subprocess
import sys
import tempfile
import time

config, port_file, log_file = sys.argv[1:4]
served = 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        global served
        served += 1
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(log_file, "a") as log:
            log.write("%s %s %d bytes\n" % (self.path, self.headers.get("Content-Type"), len(query)))
        if self.path == "/broken":
            try:
                self.send_error(500, "broken on purpose")
            except BrokenPipeError:  # the client may stop reading at the status line
                pass
            return
        with tempfile.TemporaryDirectory() as work:
            request, reply = os.path.join(work, "request.tsq"), os.path.join(work, "reply.tsr")
            with open(request, "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", request, "-out", reply],
                                  capture_output=True)
            if made.returncode != 0:
                with open(log_file, "a") as log:
                    log.write("openssl ts -reply failed: %s\n" % made.stderr.decode(errors="replace"))
                self.send_error(500, "openssl ts -reply failed")
                return
            with open(reply, "rb") as f:
                body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".partial", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".partial", port_file)
server.timeout = 1
deadline = time.monotonic() + 60
while served < 20 and time.monotonic() < deadline:
    server.handle_request()
